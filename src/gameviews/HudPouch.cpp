/*
 * Shows the local player's carried blocks as small spinning models gliding along a screen-space
 * path read from a points file, kept oldest first in a vector of icons. Adding or throwing a block
 * changes the icon list and then calls Layout. Layout gives every icon a target distance along the
 * path, and Update moves each icon towards it every frame, turning the icon and sizing and fading
 * it by how far along the path it is. The width scale stretches the path's x coordinates for the
 * current screen shape. Settings are read once from the config, and LoadSpline must build the path
 * before the icons have any length to move over.
 */
#include "gameviews/HudPouch.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "events/EventManager.h"
#include "events/types/ViewEvents.h"
#include "gamelogic/GlobalGameState.h"
#include "gamelogic/LogicSettings.h"
#include "gameviews/ViewActor.h"
#include "gfx/DrawObj.h"
#include "gfx/DrawScreen.h"
#include "gfx/ParticleMan.h"
#include "gfx/ParticleSystem.h"
#include "gfx/Resources.h"
#include "gfx/Spatial.h"
#include "ini/IniFile.h"
#include "screens/Button.h"
#include "screens/HudParts.h"
#include "utility/Console.h"

namespace GameLogicView {

namespace {

constexpr int kPouchEffectTag = 3;
constexpr int kPouchTechniqueTag = 3;
constexpr int kPickUpSparkle = 16;
constexpr size_t kMaxPathPoints = 64;

}  // namespace

// ------------------------------------------------------------------ icon

void HudBlockIcon::Advance(const HudPouch& pouch, float seconds, float depth) {
    // A step that would reach or pass the target snaps to it and stops. For example, distance 0.2,
    // target 0.3, speed 0.5 and 0.25 s gives next 0.325, so the icon lands on 0.3 with speed 0.
    const float next = distance + speed * seconds;
    if ((speed > 0.0f && next >= target) || (speed <= 0.0f && target >= next)) {
        speed = 0.0f;
        distance = target;
    } else {
        distance = next;
    }
    position = pouch.PointAt(distance);
    // Depth comes from the caller: Update passes -k/n, so icons further back in the vector are
    // drawn at more negative depths.
    if (object) object->SetPosition(Geometry::Vector3(position.x, position.y, depth));
}

void HudBlockIcon::SetScaleFactor(float factor) {
    scaleFactor = factor;
    if (object) object->SetScale(baseScale * factor);
}

void HudBlockIcon::SetAlpha(float a) {
    // Interpolated alphas outside 0..1 come in from Update; clamping keeps the draw state in
    // range.
    alpha = std::clamp(a, 0.0f, 1.0f);
    if (object) object->TopState().alpha = alpha;
}

void HudBlockIcon::SetTarget(float d, float moveTime) {
    target = d;
    // A move time of 0 (or less) jumps: the next advance lands on the target.
    speed = moveTime > 0.0f ? (target - distance) / moveTime : 0.0f;
}

void HudBlockIcon::SetDistance(float d) {
    distance = target = d;
    speed = 0.0f;
}

// ----------------------------------------------------------------- pouch

const HudPouch::Settings& HudPouch::ConfigSettings() {
    // The lambda runs only on the first call, so config changes made after that are not seen.
    static const Settings s = [] {
        Settings v;
        v.pointsFile = Utility::ReadConfig<std::string>("VIEW", "HudBlockPts", "");
        v.moveTime = Utility::ReadConfig<float>("VIEW", "HudBlockMoveTime", 1.0f);
        v.startScale = Utility::ReadConfig<float>("VIEW", "HudBlockStartScale", 1.0f);
        v.endScale = Utility::ReadConfig<float>("VIEW", "HudBlockEndScale", 1.0f);
        v.startAlpha = Utility::ReadConfig<float>("VIEW", "HudBlockStartAlpha", 1.0f);
        v.endAlpha = Utility::ReadConfig<float>("VIEW", "HudBlockEndAlpha", 1.0f);
        v.rotationSpeed = Utility::ReadConfig<float>("VIEW", "HudBlockRotationSpeed", 1.0f);
        v.movingRotationSpeed = Utility::ReadConfig<float>("VIEW", "HudBlockMovingRotationSpeed", 1.0f);
        // As many places as the logic lets a pouch hold (its default and
        // its limit, whatever the file says).
        v.pouchSize = static_cast<int>(GetLogicSettings().pouchSize);
        return v;
    }();
    return s;
}

HudPouch::HudPouch(const Settings& settings) : m_settings(settings), m_widthScale(HudWidthScale()) {
    // The console entry is keyed by this pouch, which lets the destructor remove it before the
    // object goes away.
    Utility::RegisterConsoleFunction("reload_hud_blocks", [this] { LoadSpline(); }, this);
}

HudPouch::~HudPouch() {
    Utility::Console::Unregister(this);
    Clear();
}

float HudPouch::PathFraction(float distance) const {
    // A path without control points has no length: every icon counts as at
    // its start rather than dividing by zero.
    const float length = m_path.totalLength;
    // For example, length 10 and distance 2.5 give 0.25. Distances past the end give more than 1,
    // since nothing clamps them here.
    return length > 0.0f && std::isfinite(length) ? distance / length : 0.0f;
}

Geometry::Vector2 HudPouch::PointAt(float distance) const {
    Geometry::Vector2 p = m_path.GetPointAtDistance(distance);
    p.x *= m_widthScale;
    return p;
}

// The fixed point is in 4:3 layout units; only x follows the width scale, as PointAt does.
Geometry::Vector3 HudPouch::EntryPoint() const { return Geometry::Vector3(0.09f * m_widthScale, 0.73f, 0.5f); }

void HudPouch::SetWidthScale(float widthScale) {
    m_widthScale = widthScale;
    // Resting icons are placed again at once; moving ones on their way.
    for (HudBlockIcon& icon : m_icons) {
        // Moving icons get a new position on their next Advance anyway; this line repositions
        // resting ones, which are placed only when Advance runs.
        icon.position = PointAt(icon.distance);
        if (icon.object) icon.object->SetPosition(Geometry::Vector3(icon.position.x, icon.position.y, icon.object->GetPosition().z));
    }
}

void HudPouch::LoadSpline() {
    // The path is cleared and built even without a file, so an empty points setting leaves a path
    // of no length and Layout sends every icon to 0.
    m_path.Clear();
    if (!m_settings.pointsFile.empty()) {
        std::ifstream in(m_settings.pointsFile);
        // A path of more points than any screen needs is cut short.
        m_path.ReadPoints(in, kMaxPathPoints);
    }
    m_path.Build();
    Layout();
}

void HudPouch::Layout() {
    const size_t n = m_icons.size();
    // A path of no length, or of a non-finite length, lays every icon out at distance 0.
    const float length = m_path.totalLength > 0.0f && std::isfinite(m_path.totalLength) ? m_path.totalLength : 0.0f;
    // The layout constant is at least 1, so a pouch size of 0 (or less)
    // still gives a positive denominator for every icon.
    const float p = static_cast<float>(std::max(1, m_settings.pouchSize));
    for (size_t i = 0; i < n; ++i) {
        const float j = static_cast<float>(n - i);
        // The newest icon (j = 1) always targets 0. With n = 3, p = 5 and length L, the oldest
        // targets 2L/4.27 ≈ 0.47L and the middle one L/4.12 ≈ 0.24L. The 0.03·j² term makes each
        // further icon's step a little shorter.
        m_icons[i].SetTarget(length * (j - 1.0f) / (0.03f * j * j + p - 1.0f), m_settings.moveTime);
    }
}

void HudPouch::AddBlock(bool quiet, const std::shared_ptr<ViewActor>& block) {
    if (!block) return;
    HudBlockIcon icon;
    icon.block = block;
    Gfx::GfxState state;
    // The block's current draw state supplies material and other state; without a draw object the
    // state starts from its defaults.
    if (auto source = block->GetDrawObj()) state = source->TopState();
    state.alpha = 1.0f;
    // Drawn on its own in screen space, never through the world's batches.
    state.flags = 0;
    state.SetEffectTag(kPouchEffectTag);
    state.SetTechniqueTag(kPouchTechniqueTag);
    icon.objectId = NextUIObjectId();
    if (Gfx::DrawScreen* screen = Gfx::DrawScreen::Instance())
        icon.object = screen->CreateUIObject(icon.objectId, Geometry::Vector3(0, 0, 0), Geometry::Vector3(1, 1, 1), state);
    // With distance and target both 0, this places the new object at the path's start before it is
    // ever updated.
    icon.Advance(*this, 0.0f, 0.0f);

    const Geometry::Vector3 e = block->extent;
    const float r = e.Length();
    // The longest extent is mapped to k, from r/1.5 kept within 0.8..1.15. Extent (1,1,1) has r ≈
    // 1.73, so k = 1.15 and each axis scales by about 0.66. A zero extent becomes a cube with
    // diagonal 0.8.
    const float k = std::clamp(r / 1.5f, 0.8f, 1.15f);
    icon.baseScale = r > 0.0f ? e * (k / r) : Geometry::Vector3(1.0f, 1.0f, 1.0f) * (k / std::sqrt(3.0f));
    icon.SetScaleFactor(m_settings.startScale);
    icon.baseOrientation = block->orientation;
    if (icon.object) icon.object->SetOrientation(icon.baseOrientation);
    m_icons.push_back(std::move(icon));
    // The new icon is last in the vector, so Layout gives it target 0 and moves every older icon
    // further along the path.
    Layout();

    if (!GlobalGameState::Instance()->IsLowDetail())
        if (Gfx::DrawScreen* screen = Gfx::DrawScreen::Instance()) {
            const int id = screen->AddParticleEffect(kPickUpSparkle, EntryPoint(),
                                                     Geometry::Vector3(1.0f, 0.0f, 0.0f), Geometry::Quaternion(), true);
            std::shared_ptr<Gfx::ParticleEffect> effect;
            Gfx::Spatial* store = SceneStore();
            const auto& material = m_icons.back().object ? m_icons.back().object->TopState().material : nullptr;
            if (id >= 0 && store && store->GetParticleMan() && material &&
                store->GetParticleMan()->GetParticleEffect(id, effect) && effect && !effect->systems.empty() &&
                effect->systems[0].system) {
                // The sparkle takes the colour of the block picked up.
                const Geometry::Vector4 c(material->diffuse.x, material->diffuse.y, material->diffuse.z, 1.0f);
                effect->systems[0].system->Data().minColor = c;
                effect->systems[0].system->Data().maxColor = c;
            }
        }
    if (!quiet)
        EventSystem::QueueEvent(new EventTypes::EventCreateEffect("AddBlockToPouch", Geometry::Vector3(0, 0, 0),
                                                                  Geometry::Vector3(0, 1, 0), 0));
}

void HudPouch::RemoveLastBlock() {
    if (m_icons.empty()) return;
    // Only the draw object is destroyed here; callers pop the icon themselves afterwards.
    if (Gfx::Spatial* store = SceneStore()) store->DestroyUIObject(m_icons.back().objectId);
}

void HudPouch::ThrowBlock() {
    if (m_icons.empty()) return;
    RemoveLastBlock();
    m_icons.pop_back();
    Layout();
    EventSystem::QueueEvent(new EventTypes::EventCreateEffect("ThrowBlockSelf", EntryPoint(),
                                                              Geometry::Vector3(1.0f, 0.0f, 0.0f), 1));
}

void HudPouch::Clear() {
    while (!m_icons.empty()) {
        RemoveLastBlock();
        m_icons.pop_back();
    }
}

void HudPouch::Update(float dt) {
    const size_t n = m_icons.size();
    // Icons are visited newest first. With n = 4, depths run -0.75, -0.5, -0.25 and 0 from the
    // newest to the oldest.
    for (size_t k = n; k-- > 0;) {
        HudBlockIcon& icon = m_icons[k];
        // A speed of exactly 0 means the icon is at rest, so the resting rotation speed applies.
        icon.angle += dt * (icon.speed == 0.0f ? m_settings.rotationSpeed : m_settings.movingRotationSpeed);
        const float s = std::sin(icon.angle / 2.0f) * 0.5f;
        // Turns the icon about the (1,1,1) direction by its accumulated angle, and this turn is
        // combined with the block's own orientation.
        const Geometry::Quaternion q(std::cos(icon.angle / 2.0f), s, s, s);
        if (icon.object) icon.object->SetOrientation(q * icon.baseOrientation);
        icon.Advance(*this, dt, -static_cast<float>(k) / static_cast<float>(n));
        const float u = PathFraction(icon.distance);
        // Scale follows the path fraction linearly. For example, startScale 1, endScale 0.5 and u
        // = 0.4 give 0.8.
        icon.SetScaleFactor(m_settings.startScale + (m_settings.endScale - m_settings.startScale) * u);
        // Clamped and carried on: a negative alpha of one icon does not
        // freeze the older icons behind it.
        icon.SetAlpha(m_settings.startAlpha + (m_settings.endAlpha - m_settings.startAlpha) * u);
    }
}

}  // namespace GameLogicView
