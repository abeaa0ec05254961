/*
 * Runs a joining machine's game logic on the shared network manager. The constructor adopts or
 * creates the process-wide manager and points its incoming queue here, then registers listeners
 * that copy each local command and connection event into the manager's outgoing queue. Each update
 * runs the base logic, lets the manager receive and send, queues what arrived, then emits
 * keep-alives.
 */
#include "networking/NetworkClientLogic.h"

#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/NetworkEvents.h"
#include "gamelogic/GlobalGameState.h"
#include "networking/ClientEventHandler.h"
#include "networking/NetworkManager.h"
#include "utility/Profiler.h"

namespace GameLogicView {

// One timer for the whole process, so its count carries over when one client logic replaces
// another.
uint32_t& NetworkClientLogic::KeepAliveTimer() {
    static uint32_t timer = 0;
    return timer;
}

template <class E>
void NetworkClientLogic::Forward() {
    m_registry->Register(E::GetStaticType(), [this](const EventSystem::IEvent& e) {
        // The cast skips an event whose type id matches but whose class does not; only a copy is
        // handed to the manager.
        if (const auto* typed = dynamic_cast<const E*>(&e)) m_manager->SendEvent(typed->Copy());
        return false;
    });
}

NetworkClientLogic::NetworkClientLogic(GameRunner* runner)
    : BaseGameLogic(runner), m_registry(std::make_unique<EventSystem::EventRegistry>()) {
    using namespace EventTypes;
    using Networking::NetworkManager;
    NetworkManager::SetHostFlag(false);
    // An existing manager is adopted rather than rebuilt; only its incoming queue is redirected
    // here.
    if (NetworkManager* existing = NetworkManager::Instance()) {
        existing->SetIncoming(&m_incoming);
        m_manager = existing;
    } else {
        m_manager = NetworkManager::CreateInstance(&m_incoming);
    }
    Forward<Networking::EventClientIsAlive>();
    Forward<EventCommandActorMove>();
    Forward<EventCommandActorJump>();
    Forward<EventCommandActorTurn>();
    Forward<EventCommandPickUpBlock>();
    Forward<EventCommandThrowBlock>();
    Forward<EventCommandPlaceBlock>();
    Forward<EventCommandWhistle>();
    Forward<EventHackActorView>();
    Forward<Networking::EventClientConnect>();
    Forward<Networking::EventConnectToServer>();
    m_registry->Register(EventUpdateGameIDs::GetStaticType(), this, &NetworkClientLogic::OnJoinConfirmed);
}

NetworkClientLogic::~NetworkClientLogic() {
    // Listeners go first, so nothing is forwarded while the manager is being torn down.
    m_registry.reset();
    // The manager is destroyed only while it still feeds this object; one taken over by another
    // owner is left alone.
    if (Networking::NetworkManager::Instance() == m_manager && m_manager->GetIncoming() == &m_incoming) {
        // The host frees our slot at once instead of after its silence limit.
        if (auto* handler = dynamic_cast<Networking::ClientEventHandler*>(m_manager->GetHandler())) handler->SayLeaving();
        Networking::NetworkManager::DestroyInstance();
    }
}

bool NetworkClientLogic::OnJoinConfirmed(const EventSystem::IEvent&) {
    EventSystem::QueueEvent(std::make_shared<Networking::EventClientIsAlive>(m_manager->GetOwnId()));
    return false;
}

void NetworkClientLogic::ProcessIncomingEvents() {
    std::vector<std::shared_ptr<EventSystem::IEvent>> received;
    // Swapping empties the queue before the events are queued, so the manager's next receive
    // starts on an empty list.
    received.swap(m_incoming);
    for (auto& e : received) EventSystem::QueueEvent(std::move(e));
}

void NetworkClientLogic::OnUpdate(int ms) {
    {
        ProfileSection section("UPDATE_BASE_LOGIC");
        UpdateBase(ms, true);
    }
    {
        ProfileSection section("NET_MAN");
        m_manager->Update(static_cast<uint32_t>(ms));
    }
    {
        ProfileSection section("NET_PROCESS_INCOMING");
        ProcessIncomingEvents();
    }
    const GlobalGameState* state = GlobalGameState::Instance();
    uint32_t& timer = KeepAliveTimer();
    timer += static_cast<uint32_t>(ms);
    // Between the game ids being assigned and the start, a keep-alive goes out every frame instead
    // of once per period.
    const bool waitingForStart = state->GetFlag(GlobalGameState::kClientIdAssigned) == 1 &&
                                 state->GetFlag(GlobalGameState::kGameStarted) == 0;
    if (timer >= kKeepAliveMs || waitingForStart) {
        timer = 0;
        EventSystem::QueueEvent(std::make_shared<Networking::EventClientIsAlive>(m_manager->GetOwnId()));
    }
}

}  // namespace GameLogicView
