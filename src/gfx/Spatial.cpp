/*
 * Keeps the scene's draw objects by id: a world map, an animated subset of it, a UI map with a set
 * of hidden ids, plus a sky box and a cursor. Each frame it turns them into render queue entries.
 * Update advances particle effects (unless paused) and the animated objects. Cull then tests each
 * world object against the camera frustum, marks it visible and picks its bucket by alpha and
 * effect. Under a follow camera, objects standing between eye and target are faded into the
 * see-through bucket. It owns the particle manager and, only when a device exists, the text
 * manager.
 */
#include "gfx/Spatial.h"

#include "gfx/Camera.h"
#include "gfx/D3D9Core.h"
#include "gfx/DrawObj.h"
#include "gfx/Effect.h"
#include "gfx/Frustum.h"
#include "gfx/GfxEngine.h"
#include "gfx/ParticleMan.h"
#include "gfx/RenderQueue.h"
#include "gfx/TextMan.h"
#include "utility/HtmlLogger.h"

namespace Gfx {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kOccluderFar = 100.0f;
}  // namespace

Spatial::Spatial(const std::string& particleConfig) : m_particleMan(std::make_unique<ParticleMan>(particleConfig)) {
    // The occluder frustum starts at a 60-degree field of view, a 4:3 aspect, a near plane of 0.5
    // and a far plane of 100.
    CreateFrustum(kPi / 3.0f, 4.0f / 3.0f, 0.5f);
    // The text manager draws through GL: only with a device.
    GfxEngine* engine = GfxEngine::Instance();
    D3D9Core* core = engine ? engine->GetCore() : nullptr;
    if (core && core->GetDevice()) m_textMan = std::make_unique<TextMan>(core);
    GfxLog.Log(HtmlLogger::LOG_ALLOC, "Spatial class created");
}

Spatial::~Spatial() {
    m_particleMan.reset();
    m_textMan.reset();
    GfxLog.Log(HtmlLogger::LOG_ALLOC, "Spatial class destroyed");
}

void Spatial::CreateFrustum(float fov, float aspect, float nearZ) {
    m_occluder = std::make_shared<Frustum>(fov, aspect, nearZ, kOccluderFar);
}

void Spatial::AddObject(const std::shared_ptr<IDrawObj>& obj) {
    // A new object whose id is already present replaces the old one.
    if (obj) m_world[obj->GetId()] = obj;
}

void Spatial::AddAnimatedObject(const std::shared_ptr<IDrawObj>& obj) {
    if (!obj) return;
    m_world[obj->GetId()] = obj;
    // Animated objects are in both maps, so destroying one removes it from both.
    m_animated[obj->GetId()] = obj;
}

void Spatial::AddUIObject(const std::shared_ptr<IDrawObj>& obj) {
    if (obj) m_ui[obj->GetId()] = obj;
}

bool Spatial::GetObject(int id, std::shared_ptr<IDrawObj>& out) const {
    auto it = m_world.find(id);
    if (it == m_world.end()) {
        GfxLog.Log(HtmlLogger::LOG_WARNING, "Spatial::GetObject: Cannot find object with id: %i", id);
        return false;
    }
    out = it->second;
    return true;
}

bool Spatial::GetUIObject(int id, std::shared_ptr<IDrawObj>& out) const {
    auto it = m_ui.find(id);
    if (it == m_ui.end()) {
        GfxLog.Log(HtmlLogger::LOG_WARNING, "Spatial::GetUIObject: Cannot find UI object with id: %i", id);
        return false;
    }
    out = it->second;
    return true;
}

bool Spatial::DestroyObject(int id) {
    m_animated.erase(id);
    if (m_world.erase(id) == 0) {
        GfxLog.Log(HtmlLogger::LOG_WARNING, "Spatial::DestroyObject: Could not find object with id: %i", id);
        return false;
    }
    return true;
}

bool Spatial::Holds(const std::shared_ptr<IDrawObj>& obj) const {
    if (!obj) return false;
    auto it = m_world.find(obj->GetId());
    // Compares pointers, so a different object that reuses the same id gives false.
    return it != m_world.end() && it->second == obj;
}

bool Spatial::DestroyUIObject(int id) {
    m_hiddenUI.erase(id);
    if (m_ui.erase(id) == 0) {
        GfxLog.Log(HtmlLogger::LOG_WARNING, "Spatial::DestroyUIObject: Could not find ui object with id: %i", id);
        return false;
    }
    return true;
}

bool Spatial::SetObjectPosition(int id, const Geometry::Vector3& p) {
    std::shared_ptr<IDrawObj> obj;
    if (!GetObject(id, obj)) return false;
    obj->SetPosition(p);
    return true;
}

bool Spatial::SetObjectOrientation(int id, const Geometry::Quaternion& q) {
    std::shared_ptr<IDrawObj> obj;
    if (!GetObject(id, obj)) return false;
    obj->SetOrientation(q);
    return true;
}

void Spatial::SetUIObjectHidden(int id, bool hidden) {
    // Hiding an id that is not in the UI map is ignored; unhiding always erases the id.
    if (hidden && m_ui.count(id))
        m_hiddenUI.insert(id);
    else if (!hidden)
        m_hiddenUI.erase(id);
}

bool Spatial::SetUIObjectTransform(int id, const Geometry::Vector3& position, const Geometry::Vector3& scale) {
    std::shared_ptr<IDrawObj> obj;
    if (!GetUIObject(id, obj)) return false;
    obj->SetPosition(position);
    // Orientation is reset to a default-constructed quaternion, so a UI object is placed only by
    // position and scale.
    obj->SetOrientation(Geometry::Quaternion());
    obj->SetScale(scale);
    return true;
}

// Running particle effects and the text manager are left untouched.
void Spatial::Clear() {
    m_world.clear();
    m_animated.clear();
    m_ui.clear();
    m_hiddenUI.clear();
    m_cursor.reset();
    m_skyBox.reset();
}

void Spatial::Update(float dt, bool notPaused) {
    // Paused effects stand still but are still drawn.
    if (notPaused && m_particleMan) m_particleMan->Update(dt);
    for (auto& kv : m_animated) kv.second->AdvanceTime(dt);
}

void Spatial::Cull(const Camera& camera, RenderQueue& queue, int frame) {
    // The occluder test applies only to a follow camera with an occluder frustum.
    const bool follow = camera.GetMode() == Camera::kFollow && m_occluder;
    const Geometry::Vector3 eye = camera.GetEye();
    const Geometry::Vector3 lookAt = camera.GetLookAt();
    if (follow) {
        // The occluder planes are rebuilt each frame at the look-at point from the camera's axes,
        // with the camera distance as depth.
        m_occluder->BuildPlanes(lookAt, -camera.GetBack(), -camera.GetSide(), camera.GetUp(), m_occluder->nearZ,
                                camera.GetDistance(), m_occluder->aspect);
    }
    queue.SetViewPoint(eye, lookAt - eye);
    // Compared squared to avoid a square root. If the target is 10 away (100), an object 6 from
    // the eye (36) counts as nearer.
    const float targetDist2 = (lookAt - eye).LengthSquared();
    const Frustum* frustum = camera.GetFrustum().get();
    for (auto& kv : m_world) {
        IDrawObj& obj = *kv.second;
        const GfxState& top = obj.TopState();
        // Nearly invisible objects are skipped before the frustum test and are never marked
        // visible.
        if (top.alpha < kInvisibleAlpha) continue;
        const float r = obj.GetBoundingBox().radius;
        // Without a camera frustum, nothing is culled by it.
        if (frustum && frustum->TestSphere(obj.GetPosition(), r) == Frustum::kOutside) continue;
        obj.MarkVisible(frame);
        // An object is faded only when all of these hold: the camera follows, the object is not
        // flagged as an opaque occluder, it touches the occluder frustum, and it is nearer to the
        // eye than the target is.
        if (follow && !(top.flags & kStateOpaqueOccluder) &&
            m_occluder->TestSphere(obj.GetPosition(), r) != Frustum::kOutside &&
            targetDist2 > (obj.GetPosition() - eye).LengthSquared()) {
            GfxState faded;
            faded.alpha = kSeeThroughAlpha;
            // The pushed state stays until Render pops it after drawing bucket 4.
            obj.PushState(faded);
            queue.Submit(RenderQueue::kSeeThrough, kv.second);
            continue;
        }
        if (top.alpha < 1.0f) {
            // Translucent objects drawn with the blended effect go to the unsorted bucket; the
            // rest are depth-sorted.
            const bool blended = top.effect && top.effect->Tag() == kBlendedEffectTag;
            queue.Submit(blended ? RenderQueue::kBlended : RenderQueue::kTranslucent, kv.second);
        } else {
            queue.Submit(RenderQueue::kOpaque, kv.second);
        }
    }
    // UI objects skip the frustum test; only their alpha and the hidden set decide.
    for (auto& kv : m_ui)
        if (kv.second->TopState().alpha >= kInvisibleAlpha && !m_hiddenUI.count(kv.first))
            queue.Submit(RenderQueue::kUI, kv.second);
    // The sky box and cursor are submitted every frame without any test, with tags taken from
    // their top states.
    if (m_skyBox) queue.Submit(RenderQueue::kSky, m_skyBox);
    if (m_cursor) queue.Submit(RenderQueue::kCursor, m_cursor);
}

}  // namespace Gfx
