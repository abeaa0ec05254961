/*
 * Keeps the view's picture of each player in step with the logic's reports. ViewPlayerMan
 * registers for actor, block, flag and command events, finds the ViewPlayer by actor id, and
 * drives its animation, its hand and pouch of blocks, and, for the local player, the HUD. Each
 * ViewPlayer floats its actor around a base position that move and spawn reports set, and its halo
 * follows a model bone through a draw callback. Timed work runs as processes on the manager handed
 * to StartFloat: the float of all players, the local highlight, and one replaceable slot per
 * player for a respawn countdown or a spawn's block hand-out. Processes are attached only once
 * StartFloat has given that manager.
 */
#include "gameviews/ViewPlayer.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <string>

#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/FlagEvents.h"
#include "events/types/ViewEvents.h"
#include "gamelogic/LogicSettings.h"
#include "gameviews/HudPouch.h"
#include "gameviews/HudScreen.h"
#include "gameviews/ViewActor.h"
#include "gameviews/ViewBlock.h"
#include "gamelogic/GlobalGameState.h"
#include "gfx/Camera.h"
#include "gfx/DrawObjActorAnimated.h"
#include "gfx/DrawScreen.h"
#include "gfx/GfxEngine.h"
#include "gfx/StateMan.h"
#include "ini/IniFile.h"
#include "screens/LocalPlayer.h"
#include "screens/TextMan.h"
#include "screens/TextObj.h"

namespace GameLogicView {

using Geometry::Vector3;

namespace {

// The id for no player and no block. Id() returns it for a player without an actor, and the
// selection falls back to it when nothing is highlighted.
constexpr uint16_t kNone = 0xFFFF;

// The view's own settings. The rules' timings (the respawn delay, the
// invincibility) come from the logic's settings: one set of defaults and
// limits, so a missing or clamped key cannot make the countdown or the
// flicker disagree with when the logic respawns a player or ends the
// invincibility.
struct PlayerSettings {
    // When the key is missing, pouchSize is 0, so IsPouchFull holds for every pouch (size >= 0).
    // The two fade values are the wait before a dead player's fade and the fade's length, passed
    // to WaitProcess and FadeActorProcess.
    int pouchSize;
    unsigned fadeDelay, fadeTime;
};

// The pouch size as the logic holds it (a missing key counts every pouch as
// full), so the view's full-pouch test agrees with the logic's pick-ups.
int PouchSize() {
    // Reads the config only to see whether the key is present. The value itself comes from the
    // logic's settings, so the logic's clamping applies to the view too.
    const Utility::IniFile config(Utility::kGameConfigFile);
    if (!config.HasKey(Utility::Key("PouchSize"), Utility::Section("LOGIC"))) return 0;
    return static_cast<int>(GameLogicView::GetLogicSettings().pouchSize);
}

// Read once, at the first use in the run.
const PlayerSettings& Settings() {
    // A function-local static, so it is built on the first call and kept for the run. Edits to the
    // file later in the run are not seen. Both fade values default to 100 when their keys are
    // missing.
    static const PlayerSettings s{PouchSize(), Utility::ReadConfig<unsigned>("VIEW", "DeadPlayerDelayFadeTime", 100u),
                                  Utility::ReadConfig<unsigned>("VIEW", "DeadPlayerFadeTime", 100u)};
    return s;
}

using EventSystem::PayloadOf;

// Queues an event instead of making the effect here, so the effect appears when the event queue is
// processed.
void Effect(const char* name, const Vector3& position, const Vector3& direction, uint8_t overlay = 0) {
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventCreateEffect>(name, position, direction, overlay));
}

void Cue(const char* name, uint8_t team) {
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventCreateCue>(name, 0xFFFF, team));
}

// Null when there is no draw screen or it has no active camera. Callers then fall back to the
// actor's own axes or skip the camera work.
std::shared_ptr<Gfx::Camera> ActiveCamera() {
    Gfx::DrawScreen* ds = Gfx::DrawScreen::Instance();
    return ds ? ds->GetActiveCamera() : nullptr;
}

// Bobs every player, every update of the view's process list.
class PlayerFloat : public ProcessSystem::IProcess {
public:
    explicit PlayerFloat(ViewPlayerMan* players) : IProcess(0), m_players(players) {}
    // Passes the step in milliseconds. UpdateFloats turns it into seconds for each player.
    void OnUpdate(int ms) override { m_players->UpdateFloats(ms); }

private:
    ViewPlayerMan* m_players;
};

// The local player's respawn countdown in whole seconds.
class PlayerRespawnProc : public ProcessSystem::IProcess {
public:
    // ms is the whole respawn delay. The process counts it down with the steps it is given.
    PlayerRespawnProc(const std::shared_ptr<ViewPlayer>& player, int ms)
        : IProcess(0), m_player(player), m_remaining(ms) {}
    void OnUpdate(int ms) override {
        // The weak pointer ends the countdown once the player is gone, without keeping the player
        // alive.
        if (m_player.expired()) return Kill();
        m_remaining -= ms;
        if (m_remaining <= 0) return Kill();
        // Rounds up, so 2500 ms left shows 3, 1001 shows 2 and 1 shows 1. At zero or below the
        // process has already ended, so 0 is never shown.
        const int seconds = (m_remaining + 999) / 1000;
        // New text is made only when the whole-second number changes, about once a second, not on
        // every update.
        if (seconds == m_lastShown) return;
        auto text = CreateTextObjWithEffect("SpawnCountdown");
        if (text) {
            text->SetFontId(8);
            text->AddFormat(1);
            text->SetShadowOffset(Geometry::Vector2(0.003f, 0.003f));
            text->SetShadowColor(Gfx::Color4(0, 0, 0, 0.6f));
            text->SetText(std::to_string(seconds));
            text->BuildText();
        }
        // m_lastShown starts at -1, so the first number shows without the effect. Each later
        // change plays it.
        if (m_lastShown > 0) Effect("SpawnCountdown", Vector3(0, 0, 0), Vector3(0, 1, 0));
        m_lastShown = seconds;
    }
    int LastShown() const { return m_lastShown; }

private:
    std::weak_ptr<ViewPlayer> m_player;
    int m_remaining;
    int m_lastShown = -1;
};

// Hands a spawned player its first blocks as their views appear. The
// logic's hand holds the first of them, so they come into the view's hand
// from the last to the first, the first ending in the hand.
class SpawnInitBlocksProccess : public ProcessSystem::IProcess {
public:
    SpawnInitBlocksProccess(ViewPlayerMan* players, uint16_t id, uint16_t first, uint16_t last)
        : IProcess(0), m_players(players), m_id(id), m_first(first), m_next(last) {
        // With both ids zero, m_next becomes -1, which is below m_first (0), so the loop never
        // runs and the process ends at its first update. With first 5 and last 7, it hands out 7,
        // 6 and then 5.
        if (first == 0 && last == 0) m_next = -1;  // no blocks were made
    }
    void OnUpdate(int) override {
        // At most as many as a hand and pouch can show: ids from a report
        // never walk an unbounded range.
        while (m_next >= m_first && m_next != kNone && m_taken < 64) {
            // Looked up on every pass because the player or the block view may not exist yet.
            // Returning without Kill leaves the process attached, so the next update tries the
            // same block again.
            auto player = m_players->FindPlayer(m_id);
            auto block = m_players->Blocks() ? m_players->Blocks()->FindBlock(static_cast<uint16_t>(m_next)) : nullptr;
            if (!player || !block) return;
            // The local id here comes from PublishedLocalActor, not from the manager's m_local.
            const bool local = static_cast<uint16_t>(PublishedLocalActor()) == m_id;
            block->OnPickedUp(local);
            player->TakeBlock(block);
            if (local && m_players->GetHud()) m_players->GetHud()->AddBlockToPouch(true, block->Actor());
            // Moves toward m_first. The loop ends once m_next drops below it, reaches kNone, or 64
            // blocks have been handed out.
            --m_next;
            ++m_taken;
        }
        // Reached only when the range is done or the cap is hit. A missing player or block returns
        // above instead and keeps the process alive.
        Kill();
    }

private:
    ViewPlayerMan* m_players;
    uint16_t m_id;
    int m_first, m_next;
    int m_taken = 0;
};

// The see-through flicker after a respawn.
class InvincibleFxProc : public ProcessSystem::IProcess {
public:
    explicit InvincibleFxProc(const std::shared_ptr<ViewPlayer>& player) : IProcess(0), m_player(player) {
        // Compared against elapsed milliseconds. It comes from the logic settings, so the flicker
        // stops when the logic's invincibility ends.
        m_duration = static_cast<unsigned>(GetLogicSettings().invincible);
        // Read at every spawn, so a changed file shows at the next respawn.
        m_period = Utility::ReadConfig<int>("VIEW", "InvincibleFlickerTime", 250);
        m_transparency = Utility::ReadConfig<float>("VIEW", "InvincibleTransparency", 0.5f);
        // The material tag is set only when an engine with a state manager exists. Otherwise a
        // default GfxState is pushed as the layer.
        Gfx::GfxState st;
        if (Gfx::GfxEngine::Instance() && Gfx::GfxEngine::Instance()->GetStateMan())
            st.SetMaterialTag(player->Actor()->team == 0 ? 22 : 23);
        // The layer index is kept to change its alpha and to remove it. The destructor also
        // removes it if the process ends early.
        m_layer = player->Actor()->PushLayer(st);
    }
    ~InvincibleFxProc() override {
        if (auto p = m_player.lock()) p->Actor()->RemoveLayer(m_layer);
    }
    void OnUpdate(int ms) override {
        auto p = m_player.lock();
        if (!p) return Kill();
        m_elapsed += ms;
        m_accumulator += ms;
        // Toggles only after more than m_period ms have gathered. With 250 ms and updates of 100
        // ms, it toggles every third update (300 > 250), and the extra 50 ms is dropped by the
        // reset to 0.
        if (m_accumulator > m_period) {
            m_opaque = !m_opaque;
            p->Actor()->SetLayerAlpha(m_layer, m_opaque ? 1.0f : m_transparency);
            m_accumulator = 0;
        }
        // Counts total time since spawn, apart from the flicker's accumulator, so the end does not
        // depend on the toggles.
        if (m_elapsed > static_cast<int>(m_duration)) {
            p->Actor()->RemoveLayer(m_layer);
            Kill();
        }
    }

private:
    std::weak_ptr<ViewPlayer> m_player;
    int m_layer = -1;
    bool m_opaque = true;
    float m_transparency = 0.5f;
    int m_elapsed = 0;
    unsigned m_duration = 0;
    int m_accumulator = 0;
    int m_period = 250;
};

// Keeps the highlight on the block the local player's pick-up would take.
class SelectBlockProc : public ProcessSystem::IProcess {
public:
    SelectBlockProc(const std::shared_ptr<ViewPlayer>& player, ViewBlockMan* blocks)
        : IProcess(0), m_player(player), m_blocks(blocks) {}
    ~SelectBlockProc() override { Clear(); }
    void OnUpdate(int) override {
        auto p = m_player.lock();
        // Without a player, block manager or actor, nothing is done and any current highlight
        // stays.
        if (!p || !m_blocks || !p->Actor()) return;
        // A flag carrier or a dead player picks nothing up, so its highlight is removed.
        if (p->carriesFlag || p->dead) return Clear();
        Vector3 dir;
        // Looks along the camera's forward (the negated back axis) when there is a camera.
        // Otherwise it uses the actor's +z turned by its orientation.
        if (auto cam = ActiveCamera())
            dir = -cam->GetBack();
        else
            dir = p->Actor()->orientation.Rotate(Vector3(0, 0, 1));
        ViewBlock* hit = m_blocks->PickBlock(p->base, dir);
        // A second pick keeps the horizontal part of the direction but points down, to find a
        // block at the player's feet.
        if (!hit) hit = m_blocks->PickBlock(p->base, Vector3(dir.x, -1.0f, dir.z));
        if (!hit) return Clear();
        auto current = m_blocks->FindBlock(m_selected);
        // A thrown block cannot be picked up, so it is never highlighted.
        if (hit->thrown) return Clear();
        const bool full = p->IsPouchFull();
        // Same block and same fullness means nothing to redraw. A change of fullness alone redraws
        // the block in the other highlight style.
        if (current && current.get() == hit && full == m_full) return;
        if (current) current->RemoveHighlight();
        if (full)
            hit->HighlightFull();
        else
            hit->Highlight();
        m_selected = hit->Id();
        m_full = full;
    }
    uint16_t Selected() const { return m_selected; }

private:
    // Removes the highlight only if the selected block still exists, then forgets it.
    void Clear() {
        if (auto current = m_blocks ? m_blocks->FindBlock(m_selected) : nullptr) current->RemoveHighlight();
        m_selected = kNone;
    }
    std::weak_ptr<ViewPlayer> m_player;
    ViewBlockMan* m_blocks;
    uint16_t m_selected = kNone;
    bool m_full = false;
};

}  // namespace

// ------------------------------------------------------------- player

ViewPlayer::ViewPlayer(const std::shared_ptr<ViewActor>& actor) : m_actor(actor) {
    // base is the point the float bobs around. Move and spawn reports replace it later.
    if (m_actor) base = m_actor->position;
    AttachEffects();
    // Sets the looping stand animation, which TakeBlock and NextBlock later switch between holding
    // and empty-handed.
    Stand(kStand);
}

ViewPlayer::~ViewPlayer() {
    // The draw object may outlive this player in the scene: it must not
    // call back into it.
    if (m_actor)
        if (auto* a = dynamic_cast<Gfx::DrawObjActorAnimated*>(m_actor->GetDrawObj().get())) a->ClearCallbacks();
}

void ViewPlayer::AttachEffects() {
    // Makes the call idempotent. Only DetachEffects clears the flag again.
    if (effectsAttached) return;
    // Low detail: none now, and none until a death and respawn bring the
    // player back in normal detail.
    effectsAttached = true;
    const GlobalGameState* state = GlobalGameState::Instance();
    if (!m_actor || (state && state->IsLowDetail())) return;
    if (m_actor->team == 0) {
        // Only team 0 gets a halo. Its index is kept so the bone callback and the float can move
        // it.
        m_haloIndex = m_actor->AddParticleEffect(Vector3(0, 1.38f, 0), kHaloEffect, Vector3(0, -1, 0.4f));
        m_haloOnBone = false;
        // Out of sight until the model's first drawn frame puts it on its bone.
        m_actor->PlaceParticleEffect(m_haloIndex, m_actor->orientation, m_actor->position + Vector3(0, -1000.0f, 0));
        if (auto* a = dynamic_cast<Gfx::DrawObjActorAnimated*>(m_actor->GetDrawObj().get())) {
            const int halo = m_haloIndex;
            // Captures this and the halo index. The destructor and DetachEffects clear the
            // callbacks, so a draw object that outlives the player never calls into it.
            a->SetCallback([this, halo](const Geometry::Matrix4x4& bone) { OnBoneMatrix(bone, halo); });
        }
    }
    // Both teams get a feet effect, chosen by team.
    m_actor->AddParticleEffect(Vector3(0, -1.35f, 0), m_actor->team == 0 ? kAngelFeetEffect : kDemonFeetEffect,
                               Vector3(0, -1, 0));
}

void ViewPlayer::DetachEffects() {
    // Clearing the flag lets AttachEffects, through ResetVisual at the next spawn, add the effects
    // again.
    effectsAttached = false;
    m_haloIndex = -1;
    m_haloOnBone = false;
    if (!m_actor) return;
    // Removes both the halo and the feet effect.
    m_actor->RemoveParticleEffects();
    if (auto* a = dynamic_cast<Gfx::DrawObjActorAnimated*>(m_actor->GetDrawObj().get())) a->ClearCallbacks();
}

void ViewPlayer::OnBoneMatrix(const Geometry::Matrix4x4& bone, int effectIndex) {
    // Runs from the draw object's callback, once per drawn frame of the model. It is ignored after
    // DetachEffects or without an actor.
    if (!effectsAttached || !m_actor) return;
    // The point of our character models the halo bone carries, chosen so
    // that with the effect's own offset (1.38 along the bone's up) it sits
    // on the halo ring; and the turn from the model's axes (z up) to the
    // effect's.
    static const Vector3 kHaloPoint(-5.600015f, -0.000038f, -57.98655f - 1.38f);
    constexpr float kHalfPi = 1.5707963f;
    const Vector3 point = Geometry::TransformCoord(kHaloPoint, bone);
    const Geometry::Quaternion turn =
        Geometry::Quaternion::FromMatrix(bone) * Geometry::Quaternion::FromEuler(kHalfPi, 0.0f, kHalfPi);
    m_actor->PlaceParticleEffect(effectIndex, turn, point);
    // Remembered against the actor: a move report between two drawn frames
    // puts the halo back on the offset above the actor, the float puts it
    // back on the bone.
    if (effectIndex == m_haloIndex) {
        m_haloOnBone = true;
        m_haloFromActor = point - m_actor->position;
        m_haloTurn = turn;
    }
}
// kNone when the player has no actor.
uint16_t ViewPlayer::Id() const { return m_actor ? m_actor->id : kNone; }

void ViewPlayer::Stand(int animation) {
    // standing records the looping base animation, and played (in Play) records the last one-shot.
    standing = animation;
    if (m_actor) m_actor->SetAnimation(animation);
}

void ViewPlayer::Play(int animation, float speed, bool loop) {
    played = animation;
    if (m_actor) m_actor->PlayAnimation(animation, speed, loop);
}

// Run at spawn. fadeGeneration changes on every reset. The fade layer is removed only when the
// player was marked faded at death. Effects are attached again, so a respawned player is opaque
// with its halo and feet.
void ViewPlayer::ResetVisual() {
    if (m_actor) ++m_actor->fadeGeneration;
    if (faded) {
        faded = false;
        if (m_actor && m_actor->fadeLayer >= 0) {
            m_actor->RemoveLayer(m_actor->fadeLayer);
            m_actor->fadeLayer = -1;
        }
    }
    AttachEffects();
}

// dt is in seconds, so one bob cycle takes 2π, about 6.28 s. Dead players do not move, and their
// phase stays at the 0 that Die set.
void ViewPlayer::UpdateFloat(float dt) {
    if (dead || !m_actor) return;
    phase += dt;
    const float s = std::sin(phase);
    // The actor rides between 0.15 (s = -1) and 0.55 (s = 1) above base.
    const float bob = 0.2f * s + 0.35f;
    m_actor->SetPosition(base + Vector3(0, bob, 0));
    m_actor->SetOrientation(m_actor->orientation);
    // Between drawn frames the halo keeps its last offset from the actor, so it moves with the bob
    // instead of lagging a frame.
    if (m_haloOnBone && effectsAttached)
        m_actor->PlaceParticleEffect(m_haloIndex, m_haloTurn, m_actor->position + m_haloFromActor);
    // The held block's height above base is 0.17·s - 0.02, so it swings a little less than the
    // actor. For example, at s = 1 it sits at 0.15, and at s = -1 at -0.19.
    if (m_held) m_held->PlaceHeld(Vector3(base.x, base.y + bob - (0.03f * s + 0.37f), base.z), m_actor->orientation);
}

// The new block goes to the hand. The previously held one is pushed onto the back of the pouch, so
// the pouch works as a stack that NextBlock pops.
void ViewPlayer::TakeBlock(const std::shared_ptr<ViewBlock>& block) {
    if (!block) return;
    // A block already in the hand or the pouch is shown once.
    if (block == m_held) return;
    for (const auto& b : m_pouch)
        if (b == block) return;
    Stand(kStandHolding);
    // The pick-up animation depends on whether something was already held.
    Play(m_held ? kPickUpHolding : kPickUp, 0.7f, false);
    if (m_held) {
        m_held->HideInPouch();
        m_pouch.push_back(m_held);
    }
    m_held = block;
}

// After a throw, the last pouched block comes to hand. With an empty pouch the hand empties and
// the plain stand resumes. The throw animation plays either way.
void ViewPlayer::NextBlock() {
    if (!m_pouch.empty()) {
        m_held = m_pouch.back();
        m_pouch.pop_back();
        m_held->Restore();
    } else {
        m_held.reset();
        Stand(kStand);
    }
    Play(kThrow, 0.85f, false);
}

// Pops from the back, restoring each block's look before releasing it.
void ViewPlayer::ClearPouch() {
    while (!m_pouch.empty()) {
        m_pouch.back()->Restore();
        m_pouch.back()->Release();
        m_pouch.pop_back();
    }
}

// A pouched block is thrown straight from the pouch and the hand stays as it is. Anything else
// throws whatever is held and brings the next block up. Even with a null block and an empty hand,
// NextBlock still plays the throw animation.
void ViewPlayer::ThrowBlock(const std::shared_ptr<ViewBlock>& block, uint8_t team) {
    auto inPouch = block ? std::find(m_pouch.begin(), m_pouch.end(), block) : m_pouch.end();
    if (!block || block == m_held || inPouch == m_pouch.end()) {
        // The held block (or one the view does not know): as the hand shows.
        if (m_held) m_held->OnThrown(team);
        NextBlock();
        return;
    }
    m_pouch.erase(inPouch);
    block->Restore();
    block->OnThrown(team);
    Play(kThrow, 0.85f, false);
}

// Only a block already in the pouch can be brought up. The block it replaces goes onto the back of
// the pouch.
void ViewPlayer::BringToHand(const std::shared_ptr<ViewBlock>& block) {
    if (!block || block == m_held) return;
    auto inPouch = std::find(m_pouch.begin(), m_pouch.end(), block);
    if (inPouch == m_pouch.end()) return;
    m_pouch.erase(inPouch);
    block->Restore();
    if (m_held) {
        m_held->HideInPouch();
        m_pouch.push_back(m_held);
    }
    m_held = block;
    Stand(kStandHolding);
}

// Only the pouch counts, not the hand. With pouchSize 3, the pouch is full at three pouched
// blocks.
bool ViewPlayer::IsPouchFull() const { return static_cast<int>(m_pouch.size()) >= Settings().pouchSize; }

// Releases the held block and forgets it. The pouch is untouched.
void ViewPlayer::DropHeld() {
    if (m_held) m_held->Release();
    m_held.reset();
}

// The pouch is cleared before the hand. Blocks for the new life come later from
// SpawnInitBlocksProccess.
void ViewPlayer::SpawnReset() {
    dead = false;
    Stand(kStandHolding);
    ClearPouch();
    DropHeld();
}

// The death animation loops. phase goes back to 0, so the bob restarts at its middle height after
// respawn.
void ViewPlayer::Die() {
    Stand(kStandHolding);
    Play(kDeath, 1.0f, true);
    DropHeld();
    ClearPouch();
    dead = true;
    phase = 0.0f;
}

// ------------------------------------------------------------ manager

ViewPlayerMan::ViewPlayerMan() {
    // Every handler below returns false in every case, whether or not it acted on the event.
    auto& r = m_registry;
    r.Register(EventTypes::EventUpdateJump::GetStaticType(), this, &ViewPlayerMan::OnJump);
    r.Register(EventTypes::EventUpdateExplosion::GetStaticType(), this, &ViewPlayerMan::OnExplosion);
    r.Register(EventTypes::EventUpdatePickUpBlock::GetStaticType(), this, &ViewPlayerMan::OnPickUp);
    r.Register(EventTypes::EventUpdateThrowBlock::GetStaticType(), this, &ViewPlayerMan::OnThrow);
    r.Register(EventTypes::EventUpdateActorDeath::GetStaticType(), this, &ViewPlayerMan::OnDeath);
    r.Register(EventTypes::EventUpdateActorSpawn::GetStaticType(), this, &ViewPlayerMan::OnSpawn);
    r.Register(EventTypes::EventUpdateActorMove::GetStaticType(), this, &ViewPlayerMan::OnMove);
    r.Register(EventTypes::EventCommandActorTurn::GetStaticType(), this, &ViewPlayerMan::OnTurn);
    r.Register(EventTypes::EventUpdateFlagGrabbed::GetStaticType(), this, &ViewPlayerMan::OnFlagGrabbed);
    r.Register(EventTypes::EventUpdateFlagDropped::GetStaticType(), this, &ViewPlayerMan::OnFlagDropped);
    r.Register(EventTypes::EventUpdateFlagCaptured::GetStaticType(), this, &ViewPlayerMan::OnFlagCaptured);
    r.Register(EventTypes::EventUpdateTeamVictory::GetStaticType(), this, &ViewPlayerMan::OnTeamVictory);
    r.Register(EventTypes::EventUpdateHeldBlocks::GetStaticType(), this, &ViewPlayerMan::OnHeldBlocks);
    r.Register(EventTypes::EventCommandThrowBlock::GetStaticType(), this, &ViewPlayerMan::OnThrowCommand);
    r.Register(EventTypes::EventCommandPickUpBlock::GetStaticType(), this, &ViewPlayerMan::OnPickUpCommand);
}

ViewPlayerMan::~ViewPlayerMan() {
    // Unregistering first means no event reaches a handler while processes are being torn down.
    m_registry.UnregisterAll();
    // The process manager may still hold these processes, so Kill is called before the pointers
    // are dropped.
    for (auto* p : {&m_selection, &m_float}) {
        if (*p) (*p)->Kill();
        p->reset();
    }
    // Countdowns and spawn hand-outs hold only weak or raw pointers back, so they are killed here
    // as well.
    for (auto& [id, proc] : m_playerProcesses)
        if (proc) proc->Kill();
}

// Stores the process manager every later Attach in this class uses.
void ViewPlayerMan::StartFloat(ProcessSystem::ProcessManager* processes) {
    m_processes = processes;
    m_float = std::make_shared<PlayerFloat>(this);
    if (m_processes) m_processes->Attach(m_float);
}

// If the player is not known yet, AddPlayer starts the selection when that id arrives.
void ViewPlayerMan::SetLocalPlayer(uint16_t id) {
    m_local = id;
    if (m_players.count(id)) StartSelection();
}

// Returns true for an id already known, without making a second view. Returns false only for a
// null actor or kNone.
bool ViewPlayerMan::AddPlayer(const std::shared_ptr<ViewActor>& actor) {
    if (!actor || actor->id == kNone) return false;
    if (!m_players.count(actor->id)) {
        auto player = std::make_shared<ViewPlayer>(actor);
        m_players.emplace(actor->id, player);
        if (actor->id == m_local) StartSelection();
        if (m_hud) m_hud->AddTeammateMarker(player);
    }
    return true;
}

std::shared_ptr<ViewPlayer> ViewPlayerMan::FindPlayer(uint16_t id) const {
    auto it = m_players.find(id);
    return it == m_players.end() ? nullptr : it->second;
}

// kNone when there is no selection process or nothing is highlighted.
uint16_t ViewPlayerMan::SelectedBlock() const {
    auto* s = dynamic_cast<SelectBlockProc*>(m_selection.get());
    return s ? s->Selected() : kNone;
}

void ViewPlayerMan::StartSelection() {
    // Only one selection runs at a time. When the local player is not found, the new process holds
    // an empty weak pointer and does nothing.
    if (m_selection) m_selection->Kill();
    m_selection = std::make_shared<SelectBlockProc>(FindPlayer(m_local), m_blocks);
    if (m_processes) m_processes->Attach(m_selection);
}

// operator[] makes an empty slot for a new id. Passing nullptr only kills what was there.
void ViewPlayerMan::ReplacePlayerProcess(uint16_t id, const std::shared_ptr<ProcessSystem::IProcess>& process) {
    auto& slot = m_playerProcesses[id];
    if (slot) slot->Kill();
    slot = process;
    if (slot && m_processes) m_processes->Attach(slot);
}

void ViewPlayerMan::UpdateFloats(int ms) {
    // 16 ms becomes a step of 0.016 s.
    for (auto& [id, p] : m_players) p->UpdateFloat(static_cast<float>(ms) / 1000.0f);
}

bool ViewPlayerMan::OnJump(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventUpdateJump>(event);
    if (!d) return false;
    auto p = FindPlayer(static_cast<uint16_t>(d->actorId));
    if (!p) return false;
    // The effect is placed 1.32 below base. The local player gets a second effect at the same
    // point.
    const Vector3 at = p->base - Vector3(0, 1.32f, 0);
    Effect("Jump", at, Vector3(0, -1, 0));
    if (p->Id() == m_local) Effect("JumpSelf", at, Vector3(0, -1, 0));
    const int anim = p->GetHeldBlock() ? ViewPlayer::kJumpHolding : ViewPlayer::kJump;
    // Equivalent to Play with speed 0.44 and no loop, with the animation chosen by whether a block
    // is held.
    p->played = anim;
    if (p->Actor()) p->Actor()->PlayAnimation(anim, 0.44f, false);
    return false;
}

bool ViewPlayerMan::OnExplosion(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventUpdateExplosion>(event);
    if (!d) return false;
    // The kNone check keeps an unset local id from matching an owner id of kNone.
    if (static_cast<uint16_t>(d->ownerId) == m_local && m_local != kNone)
        Effect("SelfBombExplode", d->position, Vector3(0, 1, 0));
    // Every explosion shakes the camera, whoever caused it.
    if (auto cam = ActiveCamera()) cam->AddShake(d->position);
    return false;
}

bool ViewPlayerMan::OnPickUp(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventUpdatePickUpBlock>(event);
    if (!d || !m_blocks) return false;
    auto p = FindPlayer(static_cast<uint16_t>(d->actorId));
    auto b = m_blocks->FindBlock(static_cast<uint16_t>(d->blockId));
    if (!p || !b) return false;
    // The HUD hears of the pick-up before the view's hand takes the block.
    if (p->Id() == m_local && m_hud) m_hud->AddBlockToPouch(false, b->Actor());
    p->TakeBlock(b);
    b->OnPickedUp(p->Id() == m_local);
    return false;
}

bool ViewPlayerMan::OnThrow(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventUpdateThrowBlock>(event);
    if (!d) return false;
    auto p = FindPlayer(static_cast<uint16_t>(d->actorId));
    if (!p) return false;
    // 255 when the thrower has no actor.
    const uint8_t team = p->Actor() ? p->Actor()->team : 255;
    auto block = m_blocks ? m_blocks->FindBlock(static_cast<uint16_t>(d->blockId)) : nullptr;
    // heldBlockId -1 means the logic reports no block in hand after the throw.
    auto next = m_blocks && d->heldBlockId != -1 ? m_blocks->FindBlock(static_cast<uint16_t>(d->heldBlockId)) : nullptr;
    // Taken before the throw, because ThrowBlock may empty the hand. The HUD pouch throws only if
    // something was held.
    const bool held = p->GetHeldBlock() != nullptr;
    p->ThrowBlock(block, team);
    if (held && p->Id() == m_local && m_hud) m_hud->Pouch().ThrowBlock();
    // The hand the logic reports wins over the view's guess.
    if (next) p->BringToHand(next);
    return false;
}

bool ViewPlayerMan::OnDeath(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventUpdateActorDeath>(event);
    if (!d) return false;
    const uint16_t victim = static_cast<uint16_t>(d->actorId);
    auto p = FindPlayer(victim);
    if (!p) return false;
    p->Die();
    // The victim's team, used for the local player's "Killed" cue.
    const uint8_t team = p->Actor() ? p->Actor()->team : 255;
    if (victim == m_local) {
        Cue("Killed", team);
        if (m_hud) m_hud->Pouch().Clear();
        Effect("SelfDeath", Vector3(0.5f, 0.5f, 0), Vector3(1, 0, 0), 1);
        Effect("SelfDeathCue", Vector3(0, 0, 0), Vector3(0, 1, 0));
    } else if (static_cast<uint16_t>(d->killerId) == m_local && m_local != kNone) {
        Cue("KilledSomeone", PublishedLocalTeam());
        Effect("KilledSomeoneCue", Vector3(0, 0, 0), Vector3(0, 1, 0));
    }
    // Only the local player gets a countdown. For anyone else the slot is cleared, which also
    // stops a spawn hand-out still waiting for blocks.
    if (victim == m_local)
        ReplacePlayerProcess(victim, std::make_shared<PlayerRespawnProc>(p, GetLogicSettings().respawnDelay));
    else
        ReplacePlayerProcess(victim, nullptr);
    // faded lets ResetVisual remove the fade layer at the next spawn. Effects go now, before the
    // fade starts.
    p->faded = true;
    p->DetachEffects();
    if (m_processes && p->Actor()) {
        // The wait and the fade run as a chain, attached only when there is a process manager.
        auto wait = std::make_shared<ProcessSystem::WaitProcess>(static_cast<int>(Settings().fadeDelay));
        wait->SetNext(std::make_shared<FadeActorProcess>(p->Actor(), Settings().fadeTime));
        m_processes->Attach(wait);
    }
    return false;
}

bool ViewPlayerMan::OnSpawn(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventUpdateActorSpawn>(event);
    if (!d) return false;
    const uint16_t id = static_cast<uint16_t>(d->actorId);
    if (id == m_local && m_local != kNone)
        // The camera looks where the player now faces: the forward axis (+z)
        // turned by the spawn orientation.
        if (auto cam = ActiveCamera()) cam->FaceAlong(d->orientation.Rotate(Vector3(0, 0, 1)));
    // A spawn starts the pouch afresh: a player brought back from outside
    // the level has no death report to empty the HUD's, and the spawn's
    // blocks would join the ones it had.
    if (id == m_local && m_local != kNone && m_hud) m_hud->Pouch().Clear();
    // Even when the player is unknown, the hand-out below is started. It keeps waiting until the
    // player and its blocks exist.
    auto p = FindPlayer(id);
    if (p) {
        p->SpawnReset();
        p->base = d->position;
        if (p->Actor()) p->Actor()->SetOrientation(d->orientation);
        // The first call moves the actor to the new base before ResetVisual attaches effects at
        // its position. The second runs with the effects attached.
        p->UpdateFloat(0.0f);
        p->ResetVisual();
        p->UpdateFloat(0.0f);
    }
    // The ids are cast to uint16_t, so a -1 becomes kNone, which the hand-out loop stops on.
    ReplacePlayerProcess(id, std::make_shared<SpawnInitBlocksProccess>(this, id,
                                                                      static_cast<uint16_t>(d->firstPouchBlockId),
                                                                      static_cast<uint16_t>(d->lastPouchBlockId)));
    if (p && p->Actor() && m_processes) m_processes->Attach(std::make_shared<InvincibleFxProc>(p));
    return false;
}

bool ViewPlayerMan::OnMove(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventUpdateActorMove>(event);
    // A move for kNone is ignored.
    if (!d || static_cast<uint16_t>(d->actorId) == kNone) return false;
    if (auto p = FindPlayer(static_cast<uint16_t>(d->actorId))) {
        p->base = d->position;
        // A zero step re-places the actor, halo and held block at the new base without advancing
        // the bob.
        p->UpdateFloat(0.0f);
    }
    return false;
}

bool ViewPlayerMan::OnTurn(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventCommandActorTurn>(event);
    if (!d) return false;
    // Re-places the player at its current phase. The orientation itself is not changed here.
    if (auto p = FindPlayer(static_cast<uint16_t>(d->actorId))) p->UpdateFloat(0.0f);
    return false;
}

bool ViewPlayerMan::OnFlagGrabbed(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventUpdateFlagGrabbed>(event);
    if (!d) return false;
    auto p = FindPlayer(static_cast<uint16_t>(d->actorId));
    if (!p) return false;
    // Cleared again by a drop or a capture. SelectBlockProc stops highlighting while it is set.
    p->carriesFlag = true;
    // Carrying a flag, the local player is shown the way home instead.
    if (p->Id() == m_local && m_hud && m_hud->goalsHidden) {
        m_hud->HideFlagMarkers();
        m_hud->ShowGoalMarkers();
    }
    return false;
}

bool ViewPlayerMan::OnFlagDropped(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventUpdateFlagDropped>(event);
    // A drop reported for kNone is ignored.
    if (!d || static_cast<uint16_t>(d->actorId) == kNone) return false;
    auto p = FindPlayer(static_cast<uint16_t>(d->actorId));
    if (!p) return false;
    p->carriesFlag = false;
    if (p->Id() == m_local && m_hud && !m_hud->goalsHidden) {
        m_hud->ShowFlagMarkers();
        m_hud->HideGoalMarkers();
    }
    return false;
}

bool ViewPlayerMan::OnFlagCaptured(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventUpdateFlagCaptured>(event);
    if (!d) return false;
    auto p = FindPlayer(static_cast<uint16_t>(d->actorId));
    if (!p) return false;
    // Empty hands, or a block that is not the flag: nothing to let go of.
    const auto& held = p->GetHeldBlock();
    if (held && held->Id() != static_cast<uint16_t>(d->flagId)) return false;
    // Reached with an empty hand too: the markers still switch back, and only the release below is
    // skipped.
    const bool local = p->Id() == m_local;
    if (local && m_hud && !m_hud->goalsHidden) {
        m_hud->ShowFlagMarkers();
        m_hud->HideGoalMarkers();
    }
    if (!held) return false;
    // The flag leaves the hand as if thrown. The next pouched block comes up, and the HUD pouch
    // steps the same way.
    held->Release();
    p->NextBlock();
    if (local && m_hud) m_hud->Pouch().ThrowBlock();
    p->carriesFlag = false;
    return false;
}

bool ViewPlayerMan::OnTeamVictory(const EventSystem::IEvent& event) {
    if (const auto* d = PayloadOf<EventTypes::EventUpdateTeamVictory>(event)) Cue("Win", d->team);
    return false;
}

bool ViewPlayerMan::OnHeldBlocks(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventUpdateHeldBlocks>(event);
    if (!d) return false;
    const uint16_t id = static_cast<uint16_t>(d->actorId);
    // The local player is skipped, because its hand and pouch follow its own pick-up and throw
    // reports.
    if (id == m_local) return false;
    auto p = FindPlayer(id);
    if (!p) return false;
    // Empties the pouch. NextBlock, now with an empty pouch, then empties the hand and plays the
    // throw animation.
    p->ClearPouch();
    p->NextBlock();
    if (!m_blocks) return false;
    // A block named twice is shown once, where it is first named: the
    // first listed ends in the hand.
    std::vector<std::shared_ptr<ViewBlock>> listed;
    // For ids 4, 7, 4 the list is 4, 7. Taking them in reverse leaves 4 in the hand and 7 in the
    // pouch.
    for (int16_t raw : d->blockIds) {
        auto b = m_blocks->FindBlock(static_cast<uint16_t>(raw));
        if (b && std::find(listed.begin(), listed.end(), b) == listed.end()) listed.push_back(b);
    }
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
        p->TakeBlock(*it);
        (*it)->OnPickedUp(false);
    }
    return false;
}

bool ViewPlayerMan::OnThrowCommand(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventCommandThrowBlock>(event);
    // Only the local player's commands give this feedback.
    if (!d || static_cast<uint16_t>(d->actorId) != m_local) return false;
    auto p = FindPlayer(m_local);
    // Only the pouch is checked, not the hand.
    if (p && p->Pouch().empty()) Effect("ThrowBlockEmptyPouch", Vector3(0, 0, 0), Vector3(0, 1, 0));
    return false;
}

bool ViewPlayerMan::OnPickUpCommand(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventCommandPickUpBlock>(event);
    if (!d || static_cast<uint16_t>(d->actorId) != m_local) return false;
    auto p = FindPlayer(m_local);
    // Plays when the pouch is full and either there is no selection process or a block is
    // highlighted, so a full pouch with nothing in reach stays silent.
    if (p && p->IsPouchFull() && (!m_selection || SelectedBlock() != kNone))
        Effect("AddBlockToFullPouch", Vector3(0, 0, 0), Vector3(0, 1, 0));
    return false;
}

}  // namespace GameLogicView
