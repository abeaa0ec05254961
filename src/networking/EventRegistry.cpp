/*
 * Gives each network event type a one-byte wire index, which is its place in registration order,
 * and keeps a default-built instance of each type at that index. A sender looks up the index by
 * the type's hash with GetIndex, and a receiver turns an index back into its prototype with
 * GetPrototype. One registry is shared through Instance, which builds it on first use.
 * DestroyInstance frees it, and a later Instance call builds a new registry with the same indices.
 */
#include "networking/EventRegistry.h"

#include "events/Event.h"
#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/FlagEvents.h"
#include "events/types/NetworkEvents.h"

namespace Networking {

namespace {
// Only CreateInstance sets this and only DestroyInstance frees it.
EventRegistry* g_registry = nullptr;
}

void EventRegistry::CreateInstance() {
    if (!g_registry) g_registry = new EventRegistry();
}

EventRegistry* EventRegistry::Instance() {
    CreateInstance();
    return g_registry;
}

// After this g_registry is null, so a second call deletes nothing and the next Instance() builds a
// fresh registry.
void EventRegistry::DestroyInstance() {
    delete g_registry;
    g_registry = nullptr;
}

EventRegistry::EventRegistry() { RegisterEvents(); }

EventRegistry::~EventRegistry() = default;

template <class E>
void EventRegistry::RegisterEvent() {
    // Taken before the push, so the index equals the prototype's position in m_prototypes.
    const auto index = static_cast<uint8_t>(m_prototypes.size());
    // A type registered twice keeps its later index for sending; the earlier
    // one still reads.
    m_indices[E::GetStaticType().hash] = index;
    m_prototypes.push_back(std::make_unique<E>());
}

// A type's wire index is its position in this list, so both ends must register the same list in
// the same order for an index to mean the same event.
void EventRegistry::RegisterEvents() {
    using namespace EventTypes;
    RegisterEvent<EventServerBroadcast>();            // 0
    RegisterEvent<EventClientConnect>();              // 1
    RegisterEvent<EventAssignClientID>();             // 2
    RegisterEvent<EventClientIsAlive>();              // 3
    RegisterEvent<EventUpdateGameIDs>();              // 4
    RegisterEvent<EventUpdateCreateActor>();          // 5
    RegisterEvent<EventUpdateActorMove>();            // 6
    RegisterEvent<EventUpdatePlaceBlock>();           // 7
    RegisterEvent<EventCommandActorMove>();           // 8
    RegisterEvent<EventCommandActorJump>();           // 9
    RegisterEvent<EventCommandActorTurn>();           // 10
    RegisterEvent<EventCommandPickUpBlock>();         // 11
    RegisterEvent<EventCommandThrowBlock>();          // 12
    RegisterEvent<EventCommandPlaceBlock>();          // 13
    RegisterEvent<EventUpdateDeleteActor>();          // 14
    RegisterEvent<EventUpdateCollisionToClient>();    // 15
    RegisterEvent<EventUpdateExplosion>();            // 16
    RegisterEvent<EventUpdateStartGame>();            // 17
    RegisterEvent<EventHackActorView>();              // 18
    RegisterEvent<EventUpdateFlagGrabbed>();          // 19
    RegisterEvent<EventUpdateFlagDropped>();          // 20
    RegisterEvent<EventUpdateFlagCaptured>();         // 21
    RegisterEvent<EventUpdateFlagRecovered>();        // 22
    RegisterEvent<EventUpdatePickUpBlock>();          // 23
    // Second registration of the pick-up command: m_indices now maps it to 24, so it is sent as
    // 24, while a received 11 still yields a prototype of the same type.
    RegisterEvent<EventCommandPickUpBlock>();         // 24
    RegisterEvent<EventUpdateThrowBlock>();           // 25
    // Likewise the throw command is sent as 26, and a received 12 still reads as a throw.
    RegisterEvent<EventCommandThrowBlock>();          // 26
    RegisterEvent<EventUpdateActorSpawn>();           // 27
    RegisterEvent<EventUpdateActorDeath>();           // 28
    RegisterEvent<EventUpdateBlockActive>();          // 29
    RegisterEvent<EventUpdateGameOver>();             // 30
    RegisterEvent<EventUpdateTeamVictory>();          // 31
    RegisterEvent<EventUpdateJump>();                 // 32
    RegisterEvent<EventUpdateHeldBlocks>();           // 33
    RegisterEvent<EventUpdateFlagStatus>();           // 34
    RegisterEvent<EventCommandWhistle>();             // 35
    RegisterEvent<EventUpdateBotFollowPlayer>();      // 36
    RegisterEvent<TestEvent>();                       // 37
    // A joining machine loads no level, so the host tells it where the
    // capture points stand; appended so every earlier index stays as it was.
    RegisterEvent<EventUpdateCapPtCreated>();         // 38
    // Appended likewise: a host of an earlier version cannot read it and
    // drops the rest of that datagram, which holds nothing else.
    RegisterEvent<EventClientLeaving>();              // 39
}

// An unknown hash gives kUnregistered rather than an index, so a caller can tell an event that
// cannot be sent.
uint8_t EventRegistry::GetIndex(uint32_t typeHash) const {
    auto it = m_indices.find(typeHash);
    return it == m_indices.end() ? kUnregistered : it->second;
}

// An index from the wire past the last registered type gives nullptr.
EventSystem::IEvent* EventRegistry::GetPrototype(uint8_t index) const {
    return index < m_prototypes.size() ? m_prototypes[index].get() : nullptr;
}

// Looked up once, on the first call (building the registry if none exists), and kept for the rest
// of the program; with the list above it is 6.
uint8_t EventRegistry::MoveIndex() {
    static const uint8_t index = Instance()->GetIndex(EventTypes::EventUpdateActorMove::GetStaticType().hash);
    return index;
}

}  // namespace Networking
