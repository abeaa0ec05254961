/*
 * The view side of game actors: each ViewActor builds its draw object from the creation record's
 * state ids, moves it with the logic's transforms and drags its attached particle effects along.
 * It also keeps a list of render-state layers that mirrors the draw object's state stack above its
 * base state. ViewActorMan holds actors by id and applies move events to them. FadeActorProcess
 * pushes its own layer on an actor and lowers that layer's alpha to zero over its duration. A
 * change to any layer below the top rebuilds the whole stack, because the draw object can only
 * push and pop.
 */
#include "gameviews/ViewActor.h"

#include "events/types/ActorEvents.h"
#include "gamelogic/Actor.h"
#include "gfx/DrawObj.h"
#include "gfx/DrawObjActorAnimated.h"
#include "gfx/DrawScreen.h"
#include "gfx/GfxEngine.h"
#include "gfx/ParticleMan.h"
#include "gfx/Spatial.h"
#include "gfx/StateMan.h"

namespace GameLogicView {

namespace {

// Effect id whose actors get an animated draw object instead of a plain one.
constexpr int kAnimatedEffect = 12;

}  // namespace

// The scene's spatial store, or null when there is no draw screen.
Gfx::Spatial* SceneStore() {
    Gfx::DrawScreen* ds = Gfx::DrawScreen::Instance();
    return ds ? ds->GetSpatial() : nullptr;
}

Gfx::ParticleMan* SceneParticles() {
    Gfx::Spatial* s = SceneStore();
    return s ? s->GetParticleMan() : nullptr;
}

ViewActor::ViewActor(const EventTypes::EventUpdateCreateActorData& r)
    : id(static_cast<uint16_t>(r.actorId)),
      team(r.team),
      position(r.position),
      scale(r.scale),
      orientation(r.orientation),
      objectState(r.objectState),
      actorType(r.typeHash),
      extent(r.extents) {
    // The ground plane always stands at the origin.
    if (actorType == ActorTypes::Hash(ActorTypes::kPlane)) position = Geometry::Vector3(0, 0, 0);
    // An alpha of -1 in the record means unset, so the actor keeps its default alpha.
    if (objectState.alpha != -1.0f) m_alpha = objectState.alpha;
    Gfx::DrawScreen* ds = Gfx::DrawScreen::Instance();
    Gfx::GfxEngine* engine = Gfx::GfxEngine::Instance();
    // Without a screen, an engine or a state manager the actor gets no draw object, so every later
    // call checks m_drawObj first.
    if (!ds || !engine || !engine->GetStateMan()) return;

    // The record's ids over the state it names: the logic has merged its
    // table already, the state file fills what the record leaves open.
    Gfx::GfxState st;
    engine->GetStateMan()->RequestState(objectState.stateId, st);
    st.flags |= objectState.flags;
    // Each field left at -1 keeps the value from the state file.
    if (objectState.modelId != -1) st.SetModelTag(objectState.modelId);
    if (objectState.materialId != -1) st.SetMaterialTag(objectState.materialId);
    if (objectState.effectId != -1) st.SetEffectTag(objectState.effectId);
    if (objectState.textureId != -1) st.SetTextureTag(objectState.textureId);
    if (objectState.alpha != -1.0f) st.alpha = objectState.alpha;
    if (objectState.techniqueId != -1) st.SetTechniqueTag(objectState.techniqueId);
    if (objectState.effectId == kAnimatedEffect)
        m_drawObj = ds->CreateAnimatedObject(id, position, orientation, scale, st);
    else
        m_drawObj = ds->CreateObject(id, position, orientation, scale, st);
}

// The draw object is shared, so any callbacks set on an animated one are cleared here.
ViewActor::~ViewActor() {
    LeaveScene();
    // Nothing the actor started outlives it.
    RemoveParticleEffects();
    if (auto* a = dynamic_cast<Gfx::DrawObjActorAnimated*>(m_drawObj.get())) a->ClearCallbacks();
}

void ViewActor::LeaveScene() {
    // Only our own object, and only while the scene still holds it: a later
    // actor with the same id keeps its own, and a scene cleared at the end
    // of a match has none left.
    if (!m_drawObj) return;
    if (Gfx::Spatial* s = SceneStore())
        if (s->Holds(m_drawObj)) s->DestroyObject(id);
}

// Each effect sits at its offset rotated by the actor's orientation, then added to its position:
// with an identity q, offset (0,1,0) and p (5,0,0), the effect lands at (5,1,0).
void ViewActor::SetTransform(const Geometry::Vector3& p, const Geometry::Quaternion& q) {
    SetPosition(p);
    SetOrientation(q);
    for (auto& e : m_effects) {
        if (auto effect = e.effect.lock()) {
            effect->position = q.Rotate(e.offset) + p;
            effect->orientation = q;
        }
    }
}

// The returned index is kept even when no particle manager exists or the instance is not found;
// that entry's weak pointer is then empty and later calls skip it. The index stays valid only
// until StopParticleEffects or RemoveParticleEffects clears the list.
int ViewActor::AddParticleEffect(const Geometry::Vector3& offset, int effectTag, const Geometry::Vector3& direction) {
    AttachedEffect entry;
    entry.offset = offset;
    if (Gfx::ParticleMan* pm = SceneParticles()) {
        const int instance = pm->AddParticleEffect(effectTag, position + offset, direction, Geometry::Quaternion(), false);
        auto it = pm->RunningEffects().find(instance);
        if (it != pm->RunningEffects().end()) {
            entry.effect = it->second;
            entry.instanceId = instance;
        }
    }
    m_effects.push_back(std::move(entry));
    return static_cast<int>(m_effects.size()) - 1;
}

// Like SetTransform for a single effect, but placed around a caller-given base instead of the
// actor's position.
void ViewActor::PlaceParticleEffect(int index, const Geometry::Quaternion& q, const Geometry::Vector3& base) {
    if (index < 0 || static_cast<size_t>(index) >= m_effects.size()) return;
    AttachedEffect& e = m_effects[static_cast<size_t>(index)];
    if (auto effect = e.effect.lock()) {
        effect->position = q.Rotate(e.offset) + base;
        effect->orientation = q;
    }
}

// Lets each effect run down on its own, unlike RemoveParticleEffects, which cuts them off. Both
// empty the list, so earlier indices become invalid.
void ViewActor::StopParticleEffects() {
    Gfx::ParticleMan* pm = SceneParticles();
    for (auto& e : m_effects) {
        auto effect = e.effect.lock();
        if (!effect) continue;
        bool undying = false;
        for (auto& entry : effect->systems) {
            Gfx::ParticleSystemData& d = entry.system->Data();
            // No new particle, not even a burst still to come. A system that
            // keeps its particles topped up would never count as finished
            // with nothing to top up, so it becomes a plain one: done once
            // its live particles have died.
            d.spawnRate = 0.0f;
            d.numParticles = 0;
            if (d.spawnMethod == Gfx::ParticleSystemData::kPermanent)
                d.spawnMethod = Gfx::ParticleSystemData::kContinuous;
            // One system with permanent particles is enough for the whole effect to be removed
            // outright.
            undying = undying || d.permanentParticles;
        }
        // Particles that never die would keep the effect forever.
        if (undying && pm) pm->RemoveParticleEffect(e.instanceId);
    }
    m_effects.clear();
}

void ViewActor::RemoveParticleEffects() {
    Gfx::ParticleMan* pm = SceneParticles();
    for (auto& e : m_effects) {
        // An effect that ended by itself is no longer running: nothing to remove.
        auto effect = e.effect.lock();
        if (!effect || !pm) continue;
        // The id must still map to this very effect, so a different effect running under the same
        // id is left alone.
        auto it = pm->RunningEffects().find(e.instanceId);
        if (it != pm->RunningEffects().end() && it->second == effect) pm->RemoveParticleEffect(e.instanceId);
    }
    m_effects.clear();
}

void ViewActor::SetPosition(const Geometry::Vector3& p) {
    position = p;
    if (m_drawObj) m_drawObj->SetPosition(p);
}

void ViewActor::SetOrientation(const Geometry::Quaternion& q) {
    orientation = q;
    if (m_drawObj) m_drawObj->SetOrientation(q);
}

bool ViewActor::IsAnimated() const { return dynamic_cast<Gfx::DrawObjActorAnimated*>(m_drawObj.get()) != nullptr; }

void ViewActor::SetAnimation(int animation) {
    if (auto* a = dynamic_cast<Gfx::DrawObjActorAnimated*>(m_drawObj.get())) a->SetAnimation(animation, 1.0f, 1.0f);
}

void ViewActor::PlayAnimation(int animation, float speed, bool loop) {
    if (auto* a = dynamic_cast<Gfx::DrawObjActorAnimated*>(m_drawObj.get()))
        a->PlayAnimation(animation, speed, 1.0f, loop);
}

// Handles only increase, so a removed layer's handle is never reused on this actor. The new layer
// goes on top of the stack.
int ViewActor::PushLayer(const Gfx::GfxState& state) {
    const int handle = m_nextHandle++;
    m_layers.push_back({handle, state});
    if (m_drawObj) m_drawObj->PushState(state);
    return handle;
}

bool ViewActor::RemoveLayer(int handle) {
    for (auto it = m_layers.begin(); it != m_layers.end(); ++it) {
        if (it->handle != handle) continue;
        // Whether the layer is the top one is checked before the erase invalidates the iterator.
        const bool top = (it + 1) == m_layers.end();
        m_layers.erase(it);
        // Removing the top layer takes a single pop; removing a lower one needs a rebuild.
        if (top) {
            if (m_drawObj) m_drawObj->PopState();
        } else {
            RebuildLayers();
        }
        return true;
    }
    return false;
}

bool ViewActor::SetLayerAlpha(int handle, float alpha) {
    for (auto& layer : m_layers) {
        if (layer.handle != handle) continue;
        // An unchanged alpha needs no work on the draw object.
        if (layer.state.alpha == alpha) return true;
        layer.state.alpha = alpha;
        if (&layer == &m_layers.back()) {
            // More than one state means a layer sits over the base, so the top state is this
            // layer's copy and can be changed in place.
            if (m_drawObj && m_drawObj->StateCount() > 1) m_drawObj->TopState().alpha = alpha;
        } else {
            RebuildLayers();
        }
        return true;
    }
    return false;
}

bool ViewActor::HasLayer(int handle) const {
    for (const auto& layer : m_layers)
        if (layer.handle == handle) return true;
    return false;
}

// The top layer decides what is shown; with no layers it is the actor's own alpha.
float ViewActor::ShownAlpha() const { return m_layers.empty() ? m_alpha : m_layers.back().state.alpha; }

// Pops down to the base state (a count of 1), then pushes every layer again, bottom first.
void ViewActor::RebuildLayers() {
    if (!m_drawObj) return;
    while (m_drawObj->StateCount() > 1) m_drawObj->PopState();
    for (const auto& layer : m_layers) m_drawObj->PushState(layer.state);
}

std::shared_ptr<Gfx::IDrawObj> GetViewActorDrawObj(const std::shared_ptr<ViewActor>& actor) {
    return actor ? actor->GetDrawObj() : nullptr;
}

bool IsActorType(const ViewActor& actor, const char* typeName) { return actor.actorType == ActorTypes::Hash(typeName); }

// ------------------------------------------------------------ manager

ViewActorMan::ViewActorMan() {
    m_registry.Register(EventTypes::EventUpdateActorMove::GetStaticType(), this, &ViewActorMan::OnActorMove);
}

ViewActorMan::~ViewActorMan() { m_registry.UnregisterAll(); }

void ViewActorMan::AddActor(const std::shared_ptr<ViewActor>& actor) {
    // emplace leaves an actor already stored under the same id in place and drops the new one.
    if (actor) m_actors.emplace(actor->id, actor);
}

std::shared_ptr<ViewActor> ViewActorMan::FindActor(uint16_t id) const {
    auto it = m_actors.find(id);
    return it == m_actors.end() ? nullptr : it->second;
}

void ViewActorMan::RemoveActor(uint16_t id) { m_actors.erase(id); }

// Returns false in every case, even after moving an actor.
bool ViewActorMan::OnActorMove(const EventSystem::IEvent& event) {
    const auto* e = dynamic_cast<const EventTypes::EventUpdateActorMove*>(&event);
    if (!e || !e->GetPayload()) return false;
    const auto& d = *e->GetPayload();
    const uint16_t id = static_cast<uint16_t>(d.actorId);
    // The kNoActor id never names an actor and is ignored.
    if (id == ViewActor::kNoActor) return false;
    if (auto actor = FindActor(id)) actor->SetTransform(d.position, d.orientation);
    return false;
}

// --------------------------------------------------------------- fade

FadeActorProcess::FadeActorProcess(const std::shared_ptr<ViewActor>& actor, uint32_t durationMs)
    : IProcess(0), m_actor(actor), m_generation(actor ? actor->fadeGeneration : 0), m_duration(durationMs) {}

// A fade created before the actor's fadeGeneration changed pushes no layer.
void FadeActorProcess::OnInitialize() {
    auto actor = m_actor.lock();
    if (!actor || actor->fadeGeneration != m_generation) return;
    // A fresh layer: the fade starts opaque whatever the actor's alpha.
    if (actor->fadeLayer >= 0) actor->RemoveLayer(actor->fadeLayer);
    // The handle is recorded on both sides, so a newer fade that removes this layer makes this
    // process kill itself at its next update.
    m_layer = actor->fadeLayer = actor->PushLayer(Gfx::GfxState());
}

void FadeActorProcess::OnUpdate(int ms) {
    auto actor = m_actor.lock();
    // Also stops when the layer is gone, for example after a newer fade replaced it.
    if (!actor || !actor->HasLayer(m_layer)) {
        Kill();
        return;
    }
    // A zero length finishes at once.
    const float progress = m_duration == 0 ? 1.0f : static_cast<float>(m_elapsed) / static_cast<float>(m_duration);
    if (progress >= 1.0f) {
        actor->SetLayerAlpha(m_layer, 0.0f);
        Kill();
        return;
    }
    actor->SetLayerAlpha(m_layer, 1.0f - progress);
    // A negative frame time counts as zero.
    m_elapsed += static_cast<uint32_t>(ms > 0 ? ms : 0);
}

}  // namespace GameLogicView
