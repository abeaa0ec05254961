// The host's network view on a running match: what a newly confirmed
// machine is sent, and the host's keep-alive.
#include <gtest/gtest.h>

#include <thread>

#include "NetTestSupport.h"
#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/FlagEvents.h"
#include "events/types/NetworkEvents.h"
#include "gamelogic/CapMan.h"
#include "gamelogic/GlobalGameState.h"
#include "gamelogic/MiravGameLogic.h"
#include "networking/Connection.h"
#include "networking/NetworkManager.h"
#include "networking/NetworkServerView.h"
#include "networking/Packet.h"
#include "support/Harness.h"

using namespace Networking;
using namespace NetTest;
using GameLogicView::GlobalGameState;

namespace {

using EventPtr = std::shared_ptr<EventSystem::IEvent>;

// Decodes one datagram into its events so a test can inspect what a machine received. A datagram
// whose header does not read gives an empty list. Move packets hold bare moves and the others hold
// full events, so the kind of read is chosen once from the header. Reading stops at the first
// event that fails to decode, so a cut-short packet yields only the events before the break.
std::vector<EventPtr> EventsIn(const Bytes& datagram) {
    Packet p;
    std::vector<EventPtr> out;
    if (!p.ReadHeader(datagram.data(), static_cast<uint32_t>(datagram.size()))) return out;
    p.ResetCursor();
    const bool moves = p.IsMovePacket();
    for (int i = 0; i < p.eventCount; ++i) {
        EventPtr e = moves ? p.ReadBareMove() : p.ReadEvent();
        if (!e) break;
        out.push_back(e);
    }
    return out;
}

// Matches an event by type hash rather than by dynamic_cast. The pointer must not be null;
// EventsIn never stores a null event.
template <class E>
bool Is(const EventPtr& e) {
    return e->GetTypeHash() == E::GetStaticType().hash;
}

class ServerViewTest : public ::testing::Test {
protected:
    // KeepAliveTimer() returns a counter that is shared by every view and outlives each test, so
    // it is set back to 0 here. Without that, the keep-alive test's count of 63 updates would
    // start partway through.
    void SetUp() override {
        TestSupport::ResetSingletons();
        UseNetworkSettings(Loopback());
        GameLogicView::NetworkServerView::KeepAliveTimer() = 0;
    }
    // The view is dropped before the logic because it was built from logic.get() and holds that
    // raw pointer. Singletons are reset last so that the next test starts from nothing.
    void TearDown() override {
        view.reset();
        logic.reset();
        TestSupport::ResetSingletons();
    }
    // A host's logic of two players a team, without the tutorial, and its
    // network view.
    void MakeHost() {
        GlobalGameState::Instance()->SetFlag(GlobalGameState::kSkipTutorial, 1);
        // The team size is set before the view is attached, so the match has two players on each
        // team. The count of four held-block events below depends on this.
        logic = std::make_shared<GameLogicView::MiravGameLogic>(nullptr);
        logic->SetTeamSizeOverride(2);
        view = std::make_shared<GameLogicView::NetworkServerView>(logic.get());
        logic->AddGameView(view);
        // The manager is owned by the view. This raw pointer is valid only until the view is
        // reset.
        host = view->GetManager();
    }
    std::shared_ptr<GameLogicView::MiravGameLogic> logic;
    std::shared_ptr<GameLogicView::NetworkServerView> view;
    NetworkManager* host = nullptr;
};

}  // namespace

TEST_F(ServerViewTest, AConfirmedMachineGetsTheGameInOrderWithoutRemovedActors) {
    MakeHost();
    TestSupport::LogicStepper step(*logic);
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateInitializeGameLogic>(0));
    // Steps the logic at most 200 frames until the host reports the game started, then runs five
    // more frames so that actors build up.
    ASSERT_TRUE(step.Until([&] { return host->IsGameStarted(); }, 200));
    step.Frames(5);

    // An actor the logic has since removed stays out of the snapshot.
    ASSERT_GT(host->CreatedActors().size(), 4u);
    // The most recent creation is the one removed. The check that more than four actors exist
    // guarantees there is one to take.
    const auto* victim = dynamic_cast<EventTypes::EventUpdateCreateActor*>(host->CreatedActors().back().get());
    const int16_t removed = victim->GetPayload()->actorId;
    logic->DeleteActor(static_cast<uint16_t>(removed));
    // Two frames let the deletion reach the host's list of created actors before any machine
    // joins.
    step.Frames(2);

    UdpSocket machine;
    // The connect attempt is stamped with slot 0 because no slot has been offered yet. It asks for
    // team 1, which the peer's team is checked against below.
    Packet attempt(0);
    attempt.AddIndexedEvent(std::make_shared<EventClientConnect>(1));
    attempt.id = 1;
    attempt.WriteHeader();
    machine.SendTo(host->GetBoundPort(), Bytes(attempt.Data(), attempt.Data() + attempt.DatagramSize()));
    // The host's challenge, echoed as a joining machine does: its next
    // datagram acknowledges it under the slot it offers.
    Bytes challenge;
    // Waits up to 20 frames for the challenge, stepping the host between short receives so that it
    // can answer.
    for (int i = 0; i < 20 && challenge.empty(); ++i) {
        step.Frame();
        challenge = machine.Receive(5);
    }
    Packet offered;
    ASSERT_TRUE(offered.ReadHeader(challenge.data(), static_cast<uint32_t>(challenge.size())));
    // A slot exists only once the challenge is acknowledged. The first datagram alone must not
    // open one.
    EXPECT_FALSE(host->GetPeer(0)) << "no slot before the echo";
    Packet echo(0);
    echo.id = 2;
    // The acknowledgement carries the challenge's packet id. This echo is the whole of the joining
    // handshake's second step.
    echo.ack = offered.id;
    echo.WriteHeader();
    machine.SendTo(host->GetBoundPort(), Bytes(echo.Data(), echo.Data() + echo.DatagramSize()));
    std::vector<EventPtr> got;
    // Runs 60 frames and drains every datagram each frame, so the snapshot and the start arrive in
    // the order they were sent.
    for (int i = 0; i < 60; ++i) {
        step.Frame();
        for (Bytes d = machine.Receive(1); !d.empty(); d = machine.Receive(1))
            for (auto& e : EventsIn(d)) got.push_back(e);
    }
    ASSERT_TRUE(host->GetPeer(0));
    EXPECT_FALSE(host->GetPeer(0)->awaitingJoin);
    EXPECT_GE(host->GetPeer(0)->actorId, 0);
    EXPECT_EQ(host->GetPeer(0)->team, 1);

    // From the confirmation to the start: creations, held blocks, flags.
    size_t i = 0;
    while (i < got.size() && !Is<EventTypes::EventUpdateGameIDs>(got[i])) ++i;
    ASSERT_LT(i, got.size()) << "no confirmation";
    EXPECT_EQ(dynamic_cast<EventTypes::EventUpdateGameIDs*>(got[i].get())->GetPayload()->actorId,
              host->GetPeer(0)->actorId);
    // Tracks the snapshot's order. Stage 0 holds creations and capture points, stage 1 holds held
    // blocks, and stage 2 holds flags. A creation or capture point after stage 0, or a held block
    // after a flag, fails. Any other event type fails at once.
    int stage = 0, creates = 0, held = 0, flags = 0;
    std::vector<std::pair<uint8_t, Geometry::Vector3>> capturePoints;
    for (++i; i < got.size() && !Is<EventTypes::EventUpdateStartGame>(got[i]); ++i) {
        const EventPtr& e = got[i];
        if (Is<EventTypes::EventUpdateCreateActor>(e)) {
            EXPECT_EQ(stage, 0);
            ++creates;
            EXPECT_NE(dynamic_cast<EventTypes::EventUpdateCreateActor*>(e.get())->GetPayload()->actorId, removed);
        } else if (Is<EventTypes::EventUpdateCapPtCreated>(e)) {
            // After every creation, before the players' and flags' state.
            EXPECT_EQ(stage, 0);
            const auto* d = dynamic_cast<EventTypes::EventUpdateCapPtCreated*>(e.get())->GetPayload();
            capturePoints.emplace_back(d->team, d->position);
        } else if (Is<EventTypes::EventUpdateHeldBlocks>(e)) {
            if (stage == 0) {
                EXPECT_FALSE(capturePoints.empty()) << "capture points before held blocks";
            }
            EXPECT_LE(stage, 1);
            stage = 1;
            ++held;
        } else if (Is<EventTypes::EventUpdateFlagStatus>(e)) {
            stage = 2;
            ++flags;
        } else {
            ADD_FAILURE() << "unexpected " << e->GetTypeName() << " inside the snapshot";
        }
    }
    ASSERT_LT(i, got.size()) << "no start";
    // Every actor of the match then (more came since), each player once.
    EXPECT_GT(creates, 100);
    EXPECT_LE(static_cast<size_t>(creates), host->CreatedActors().size());
    EXPECT_EQ(held, 4);  // two per team; the joining player took over a bot
    EXPECT_GE(flags, 6);
    // The capture points the host's logic holds, each once with its team.
    std::vector<std::pair<uint8_t, Geometry::Vector3>> expected;
    // Builds the expected points team 0 first, then team 1, in the order the capture manager keeps
    // them. The comparison below is order-sensitive and uses exact float equality.
    for (uint8_t team = 0; team < 2; ++team)
        if (const auto* points = logic->GetCapMan()->GetCapturePoints(team))
            for (const auto& p : *points) expected.emplace_back(team, p);
    ASSERT_GE(expected.size(), 2u);
    ASSERT_EQ(capturePoints.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(capturePoints[k].first, expected[k].first) << k;
        EXPECT_EQ(capturePoints[k].second.x, expected[k].second.x) << k;
        EXPECT_EQ(capturePoints[k].second.y, expected[k].second.y) << k;
        EXPECT_EQ(capturePoints[k].second.z, expected[k].second.z) << k;
    }
    // The host's own list must also have dropped the removed actor, not only the snapshot.
    for (const auto& e : host->CreatedActors())
        EXPECT_NE(dynamic_cast<EventTypes::EventUpdateCreateActor*>(e.get())->GetPayload()->actorId, removed);

    // Detaching the view from the logic and dropping the test's pointer destroys the view and its
    // manager. The singleton instance must then be gone.
    logic->RemoveGameView(view->GetViewId());
    view.reset();
    EXPECT_EQ(NetworkManager::Instance(), nullptr);
}

TEST_F(ServerViewTest, KeepAliveEvery63UpdatesAndTheHostsOwnConfirmationStaysHome) {
    GameLogicView::NetworkServerView view(nullptr);
    TestSupport::EventRecorder rec;
    rec.Listen<EventClientIsAlive>();
    // With the timer at 0, 62 updates send nothing. The 63rd sends one keep-alive for client 0 and
    // sets the shared timer back to 0.
    for (int i = 0; i < 62; ++i) view.OnUpdate(16);
    EventSystem::ProcessEventQueue();
    EXPECT_EQ(rec.Count<EventClientIsAlive>(), 0u);
    view.OnUpdate(16);
    EventSystem::ProcessEventQueue();
    ASSERT_EQ(rec.Count<EventClientIsAlive>(), 1u);
    EXPECT_EQ(rec.Of<EventClientIsAlive>()[0]->GetPayload()->clientId, 0);
    EXPECT_EQ(GameLogicView::NetworkServerView::KeepAliveTimer(), 0u);

    // A new view starts out ignoring one join confirmation. The first GameIDs event built with 0
    // as its first argument uses that up and clears the flag.
    EXPECT_TRUE(view.GetIgnoreNextJoinConfirmation());
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateGameIDs>(0, 3, 0));
    EventSystem::ProcessEventQueue();
    EXPECT_FALSE(view.GetIgnoreNextJoinConfirmation());
}

TEST_F(ServerViewTest, OnlyTheJoinedMachinesClassOfCollisionTravels) {
    GameLogicView::NetworkServerView view(nullptr);
    UdpSocket machine;
    // Slot 0 is opened straight onto the test socket with no handshake, so the view has a peer to
    // send to.
    view.GetManager()->OpenPeer(0, machine.Address());
    // The physics report and the report for joined machines share a name.
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateCollision>(
        0, 9.0f, Geometry::Vector3(1, 2, 3), Geometry::Vector3(0, 1, 0), 4, 1.0f, 5, 2.0f));
    EventTypes::EventUpdateCollisionData report;
    report.actorIdA = 6;
    report.actorIdB = 7;
    report.normalSpeed = 3.0f;
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateCollisionToClient>(report));
    EventSystem::ProcessEventQueue();
    // Three updates give the view time to flush its outgoing queue. Receiving then waits longer
    // for the first datagram and briefly for each one after it.
    for (int i = 0; i < 3; ++i) view.OnUpdate(16);
    std::vector<EventPtr> got;
    for (Bytes d = machine.Receive(200); !d.empty(); d = machine.Receive(20))
        for (auto& e : EventsIn(d)) got.push_back(e);
    // Of the two collision reports queued, only the one built for clients reaches the machine. Its
    // payload arrives intact, and the host counted no read errors.
    ASSERT_EQ(got.size(), 1u);
    auto* hit = dynamic_cast<EventTypes::EventUpdateCollisionToClient*>(got[0].get());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->GetPayload()->actorIdA, 6);
    EXPECT_EQ(view.GetManager()->GetStats().readErrors, 0u);
}

// Machines may be admitted before the host's game has started (one that
// joins by the host's address can come while the level still loads). Each
// gets a player of its own team once the game starts, and its own
// confirmation: none waits for ever while another takes its player.
TEST_F(ServerViewTest, MachinesAdmittedBeforeTheStartGetTheirOwnPlayersWhenItComes) {
    MakeHost();
    TestSupport::LogicStepper step(*logic);

    // One joining machine: the team it asks for, its socket, the slot the host offers (-1 until
    // the challenge names it) and every event it receives.
    struct Machine {
        explicit Machine(uint8_t t) : team(t) {}
        uint8_t team;
        UdpSocket socket;
        int slot = -1;
        std::vector<EventPtr> got;
    };
    // Team 1 connects first and team 0 second, so slot order and team order differ.
    Machine machines[2] = {Machine(1), Machine(0)};
    for (Machine& m : machines) {
        Packet attempt(0);
        attempt.AddIndexedEvent(std::make_shared<EventClientConnect>(m.team));
        attempt.id = 1;
        attempt.WriteHeader();
        m.socket.SendTo(host->GetBoundPort(), Bytes(attempt.Data(), attempt.Data() + attempt.DatagramSize()));
        Bytes challenge;
        for (int i = 0; i < 20 && challenge.empty(); ++i) {
            step.Frame();
            challenge = m.socket.Receive(5);
        }
        Packet offered;
        ASSERT_TRUE(offered.ReadHeader(challenge.data(), static_cast<uint32_t>(challenge.size())));
        // The slot is taken from the challenge's EventAssignClientID. Each echo is then stamped
        // with that slot, not with 0 as in the single-join test.
        for (auto& e : EventsIn(challenge))
            if (const auto* id = dynamic_cast<EventAssignClientID*>(e.get())) m.slot = id->GetPayload()->clientId;
        ASSERT_GE(m.slot, 0);
        Packet echo(static_cast<uint8_t>(m.slot));
        echo.id = 2;
        echo.ack = offered.id;
        echo.WriteHeader();
        m.socket.SendTo(host->GetBoundPort(), Bytes(echo.Data(), echo.Data() + echo.DatagramSize()));
        // Two frames let the host admit the machine before the next one connects, and all this
        // happens before the game is started.
        step.Frames(2);
        ASSERT_TRUE(host->GetPeer(static_cast<uint8_t>(m.slot))) << "admitted";
    }
    ASSERT_NE(machines[0].slot, machines[1].slot);
    EXPECT_FALSE(host->IsGameStarted());

    EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateInitializeGameLogic>(0));
    ASSERT_TRUE(step.Until([&] { return host->IsGameStarted(); }, 200));
    for (int i = 0; i < 60; ++i) {
        step.Frame();
        for (Machine& m : machines)
            for (Bytes d = m.socket.Receive(0); !d.empty(); d = m.socket.Receive(0))
                for (auto& e : EventsIn(d)) m.got.push_back(e);
    }
    for (Machine& m : machines) {
        SCOPED_TRACE(static_cast<int>(m.team));
        const Connection* peer = host->GetPeer(static_cast<uint8_t>(m.slot));
        ASSERT_TRUE(peer);
        EXPECT_FALSE(peer->awaitingJoin);
        EXPECT_EQ(peer->team, m.team);
        ASSERT_GE(peer->actorId, 0);
        std::vector<const EventTypes::EventUpdateGameIDsData*> ids;
        for (auto& e : m.got)
            if (const auto* c = dynamic_cast<EventTypes::EventUpdateGameIDs*>(e.get())) ids.push_back(c->GetPayload());
        ASSERT_FALSE(ids.empty()) << "no confirmation";
        // The first confirmation must already name the peer's current actor and team. A
        // confirmation sent for a player that was then handed to the other machine fails here.
        EXPECT_EQ(ids.front()->actorId, peer->actorId);
        EXPECT_EQ(ids.front()->team, m.team);
        auto actor = logic->GetActor(static_cast<uint16_t>(peer->actorId));
        ASSERT_TRUE(actor);
        EXPECT_EQ(actor->GetTeam(), m.team);
    }
    EXPECT_NE(host->GetPeer(static_cast<uint8_t>(machines[0].slot))->actorId,
              host->GetPeer(static_cast<uint8_t>(machines[1].slot))->actorId);
}
