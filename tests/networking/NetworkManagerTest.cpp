// The network manager on loopback: what one flush packs, what the receive
// path does with whole, duplicated, foreign and oversized datagrams, the
// silence rule, and carrying on after socket failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "NetTestSupport.h"
#include "gamelogic/GlobalGameState.h"
#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/FlagEvents.h"
#include "events/types/NetworkEvents.h"
#include "networking/BaseEventHandler.h"
#include "networking/Connection.h"
#include "networking/NetworkManager.h"
#include "networking/Packet.h"
#include "support/Harness.h"
#include "utility/Diagnostics.h"
#include "support/TempPath.h"

using namespace Networking;
using namespace NetTest;
using Geometry::Quaternion;
using Geometry::Vector3;

namespace {

// Builds a move update for one actor at (x, 0, 0) with a fixed rotation; x lets a test tell two
// moves of the same actor apart, as the flush test does with x = 1 and x = 2 for actor 9.
std::shared_ptr<EventSystem::IEvent> MoveCommand(int16_t actor, float x = 0) {
    return std::make_shared<EventTypes::EventUpdateActorMove>(actor, Vector3(x, 0, 0), Quaternion(1, 0, 0, 0));
}

// Wraps a collision report between actors a and b, with the given normal speed, in the
// client-bound collision event; the flush test sends (3,5), (5,3) and (3,5) with speeds 1, 2 and 3
// to see which reports survive a flush.
std::shared_ptr<EventSystem::IEvent> Hit(int16_t a, int16_t b, float speed) {
    EventTypes::EventUpdateCollisionData report;
    report.actorIdA = a;
    report.actorIdB = b;
    report.normalSpeed = speed;
    return std::make_shared<EventTypes::EventUpdateCollisionToClient>(report);
}

// Reads every event of a queued packet back.
std::vector<std::shared_ptr<EventSystem::IEvent>> EventsOf(const Packet& queued) {
    // A fresh packet parses the header from the queued bytes up to used, and its cursor is reset
    // before the events are read.
    Packet p;
    p.ReadHeader(queued.Data(), queued.used);
    p.ResetCursor();
    // The header decides once how every event is read: move packets hold moves in their bare form
    // and go through ReadBareMove, all others through ReadEvent; eventCount from the header bounds
    // the loop.
    const bool moves = p.IsMovePacket();
    std::vector<std::shared_ptr<EventSystem::IEvent>> out;
    for (int i = 0; i < p.eventCount; ++i) out.push_back(moves ? p.ReadBareMove() : p.ReadEvent());
    return out;
}

// Outgoing handler that returns true only for jump events, so the consumed-events test can check
// that an event the handler takes is not packed.
class ConsumeJumps : public BasicEventHandler {
public:
    using BasicEventHandler::BasicEventHandler;
    bool HandleOutgoingEvent(const std::shared_ptr<EventSystem::IEvent>& e) override {
        return e->GetTypeHash() == EventTypes::EventUpdateJump::GetStaticType().hash;
    }
};

// Shared singletons are reset both before and after each test, so queued events or flags set by
// one test cannot reach the next.
class NetworkManagerTest : public ::testing::Test {
protected:
    void SetUp() override { TestSupport::ResetSingletons(); }
    void TearDown() override { TestSupport::ResetSingletons(); }

    // A host manager with one peer (a plain socket) in slot 1.
    std::unique_ptr<NetworkManager> Host() {
        auto m = std::make_unique<NetworkManager>(true, Loopback(), &incoming);
        m->OpenPeer(1, peer.Address());
        return m;
    }

    // Sends a datagram from the peer's socket and lets the manager read it.
    void Deliver(NetworkManager& m, const Packet& p) {
        // Only DatagramSize bytes are sent, and ReceivePackets runs right after, so the tests rely
        // on the loopback datagram already being readable when it is called.
        peer.SendTo(m.GetBoundPort(), Bytes(p.Data(), p.Data() + p.DatagramSize()));
        m.ReceivePackets();
    }

    // WriteHeader comes last so the header carries the id, previous reliable id and ack set just
    // above; e.g. From(1, 7, 5, 0, …) is a packet from slot 1 with id 7 that follows reliable
    // packet 5.
    Packet From(uint8_t sender, uint16_t id, uint16_t prev, uint16_t ack,
                std::vector<std::shared_ptr<EventSystem::IEvent>> events) {
        Packet p(sender);
        for (auto& e : events) p.AddIndexedEvent(e);
        p.id = id;
        p.previousReliableId = prev;
        p.ack = ack;
        p.WriteHeader();
        return p;
    }

    // Actor ids of the delete events delivered so far, in arrival order, so a test can check both
    // the order of release and that duplicates were not delivered again.
    std::vector<int16_t> DeletedIds() const {
        std::vector<int16_t> ids;
        for (const auto& e : incoming)
            if (auto d = std::dynamic_pointer_cast<EventTypes::EventUpdateDeleteActor>(e))
                ids.push_back(d->GetPayload()->actorId);
        return ids;
    }

    // The peer socket is rebuilt for each test and its address is what Host opens slot 1 with.
    UdpSocket peer;
    NetworkManager::EventList incoming;
};

}  // namespace

// The period is 1000 / framerate truncated: 60 gives 16.67 → 16, 30 gives 33, 0.5 gives 2000;
// zero, negative and NaN fall back to 16, a huge rate still gives 1, and tiny rates stop at 60000.
TEST(FlushPeriodTest, FramerateGivesTruncatedPeriodAndNonsenseGivesTheDefault) {
    const std::pair<float, uint32_t> cases[] = {{60, 16}, {30, 33}, {100, 10}, {0, 16},
                                                {-5, 16}, {1e9f, 1}, {std::nanf(""), 16}, {0.5f, 2000},
                                                {1e-30f, 60000}, {1e-45f, 60000}};
    for (const auto& c : cases) EXPECT_EQ(FlushPeriodForFramerate(c.first), c.second) << c.first;
}

// The file has a valid port and announcement address but a bind address with an octet over 255;
// only that value keeps its default and exactly one problem is reported.
TEST(NetworkSettingsTest, ReadsPortAndAddressesAndKeepsDefaultsForBadValues) {
    const std::string file = TestSupport::TempPath("net_settings.ini");
    FILE* f = fopen(file.c_str(), "w");
    fputs("[NETWORK]\nPort = 9123\nAnnouncementAddress = 127.0.0.255\nBindAddress = 300.1.1.1\n", f);
    fclose(f);
    std::vector<std::string> problems;
    // The sink captures the local vector by reference, so it is cleared at the next step before
    // the vector goes out of scope.
    Utility::SetProblemSink([&](Utility::Severity, const std::string& m) { problems.push_back(m); });
    NetworkSettings s = LoadNetworkSettings(file);
    Utility::SetProblemSink(nullptr);
    EXPECT_EQ(s.port, 9123);
    EXPECT_EQ(s.announcementAddress, "127.0.0.255");
    EXPECT_EQ(s.bindAddress, "0.0.0.0");
    EXPECT_EQ(problems.size(), 1u);
    // The shipped file is opened by a relative path, so this check depends on the working
    // directory the tests run from.
    NetworkSettings shipped = LoadNetworkSettings("Config/Networking.ini");
    EXPECT_EQ(shipped.port, 8003);
    EXPECT_EQ(shipped.announcementAddress, "255.255.255.255");
    std::remove(file.c_str());
}

// Ten events in, two packets out: a reliable one and then an unreliable move packet.
TEST_F(NetworkManagerTest, FlushKeepsTheLatestMovePerActorInActorOrderAndReliableEventsFirst) {
    auto m = Host();
    m->SendEvent(MoveCommand(9, 1));
    m->SendEvent(std::make_shared<EventTypes::EventUpdateJump>(4));
    m->SendEvent(MoveCommand(2, 1));
    m->SendEvent(MoveCommand(9, 2));
    m->SendEvent(std::make_shared<EventTypes::EventUpdateDeleteActor>(5));
    m->SendEvent(Hit(3, 5, 1));
    m->SendEvent(Hit(5, 3, 2));
    m->SendEvent(Hit(3, 5, 3));
    m->SendEvent(std::make_shared<EventTypes::EventUpdateBlockActive>(8));
    m->SendEvent(std::make_shared<EventTypes::EventUpdateBlockActive>(8));
    m->PackOutgoingEvents();
    Connection* c = m->GetPeer(1);
    ASSERT_EQ(c->pending.size(), 2u);

    const Packet& normal = c->pending.front();
    EXPECT_EQ(normal.reliable, 1);
    auto events = EventsOf(normal);
    ASSERT_EQ(events.size(), 5u);
    // The delete comes first although the jump was sent before it, and the two identical block
    // events for actor 8 appear only once.
    EXPECT_STREQ(events[0]->GetTypeName(), "LtVEventUpdateDeleteActor");
    EXPECT_STREQ(events[1]->GetTypeName(), "LtVBlockInactive");
    EXPECT_STREQ(events[2]->GetTypeName(), "LtVUpdateJump");
    // Reports (3,5) were sent twice and only the later one, speed 3, is kept; (5,3) counts as a
    // different pair and stays.
    auto hit1 = std::dynamic_pointer_cast<EventTypes::EventUpdateCollisionToClient>(events[3]);
    auto hit2 = std::dynamic_pointer_cast<EventTypes::EventUpdateCollisionToClient>(events[4]);
    ASSERT_TRUE(hit1 && hit2);
    EXPECT_EQ(hit1->GetPayload()->actorIdA, 3);
    EXPECT_EQ(hit1->GetPayload()->normalSpeed, 3.0f);
    EXPECT_EQ(hit2->GetPayload()->actorIdA, 5);

    const Packet& moves = c->pending.back();
    EXPECT_EQ(moves.reliable, 0);
    auto moved = EventsOf(moves);
    ASSERT_EQ(moved.size(), 2u);
    // Moves come out in actor order, 2 before 9, and actor 9 keeps only its latest move, x = 2.
    auto first = std::dynamic_pointer_cast<EventTypes::EventUpdateActorMove>(moved[0]);
    auto second = std::dynamic_pointer_cast<EventTypes::EventUpdateActorMove>(moved[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetPayload()->actorId, 2);
    EXPECT_EQ(second->GetPayload()->actorId, 9);
    EXPECT_EQ(second->GetPayload()->position.x, 2.0f);
}

// An empty flush queues nothing; 34 moves split into 33 and 1, the first packet using 14 + 1 + 33
// × 30 = 1005 bytes.
TEST_F(NetworkManagerTest, ThirtyFourMovesMakeTwoMovePacketsAndNothingMakesNone) {
    auto m = Host();
    m->PackOutgoingEvents();
    EXPECT_TRUE(m->GetPeer(1)->pending.empty());
    for (int16_t a = 0; a < 34; ++a) m->SendEvent(MoveCommand(a));
    m->PackOutgoingEvents();
    const auto& pending = m->GetPeer(1)->pending;
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending.front().eventCount, 33);
    EXPECT_EQ(pending.front().used, 14 + 1 + 33 * 30);
    EXPECT_EQ(pending.back().eventCount, 1);
    // Both move packets carry the same byte at offset 14.
    for (const Packet& p : pending) EXPECT_EQ(p.Data()[14], 6);
}

// The jump is taken by the handler and the physics collision has no wire form, so nothing is
// queued; an event packed while slot 1 is closed is not queued for the peer reopened later.
TEST_F(NetworkManagerTest, ConsumedEventsAreNotPackedAndWithoutPeersNothingIsQueued) {
    auto m = Host();
    m->SetHandler(std::make_unique<ConsumeJumps>(*m));
    m->SendEvent(std::make_shared<EventTypes::EventUpdateJump>(4));
    // The physics report shares the collision's type name but has no wire form.
    m->SendEvent(std::make_shared<EventTypes::EventUpdateCollision>(0, 1.0f, Vector3(), Vector3(0, 1, 0), 3, 1.0f, 5,
                                                                    1.0f));
    m->PackOutgoingEvents();
    EXPECT_TRUE(m->GetPeer(1)->pending.empty());
    m->ClosePeer(1);
    m->SendEvent(std::make_shared<EventTypes::EventUpdateDeleteActor>(5));
    m->PackOutgoingEvents();
    m->OpenPeer(1, peer.Address());
    m->PackOutgoingEvents();
    EXPECT_TRUE(m->GetPeer(1)->pending.empty());
}

TEST_F(NetworkManagerTest, PacksOncePerPeriodAndFramesOfAPeriodPackEveryFrame) {
    auto m = Host();
    const uint32_t period = NetworkManager::FlushPeriod();
    // A period of at least 2 keeps period - 1 a positive update shorter than the period.
    ASSERT_GE(period, 2u);
    m->SendEvent(std::make_shared<EventTypes::EventUpdateJump>(4));
    m->Update(period - 1);  // less than the period: nothing packed
    EXPECT_TRUE(peer.Receive(50).empty());
    m->Update(1);
    const Bytes got = peer.Receive();
    ASSERT_EQ(got.size(), 18u);
    EXPECT_EQ(got[14], 32);

    // Frames a millisecond short of the period and a millisecond over it, a
    // late one and the short one after it, as a game's frames come: every
    // frame packs what it was handed (the time over is kept)...
    const uint32_t frames[] = {period, period + 1, period - 1, period, 5 * period, 1, period};
    int packed = 0, frame = 0;
    auto step = [&](uint32_t ms) {
        m->SendEvent(std::make_shared<EventTypes::EventUpdateJump>(static_cast<int16_t>(frame++)));
        m->Update(ms);
        while (!peer.Receive(5).empty()) ++packed;
    };
    for (uint32_t ms : frames) step(ms);
    // Seven frames, seven packets: time over a period is carried over rather than lost, so a frame
    // just short of the period still flushes.
    EXPECT_EQ(packed, 7);
    // ... but a long stall is not owed whole: updates of 1 ms after it pack
    // once a period, plus the few packings owed.
    m->Update(100 * period);
    while (!peer.Receive(5).empty()) {
    }
    packed = 0;
    // After the stall is drained, 20 periods of 1 ms updates give 20 period flushes plus at most
    // kMaxOwedFlushes packings owed from the stall.
    for (uint32_t i = 0; i < 20 * period; ++i) step(1);
    EXPECT_GE(packed, 20);
    EXPECT_LE(packed, 20 + static_cast<int>(NetworkManager::kMaxOwedFlushes));

    // A reliable event does not wait for the period: it goes with the next
    // update, and the moves waiting then go with it.
    while (!peer.Receive(5).empty()) {
    }
    // The old manager is destroyed before a new one is built on the same peer socket.
    m.reset();
    m = Host();
    m->SendEvent(MoveCommand(3));
    m->Update(1);
    EXPECT_TRUE(peer.Receive(20).empty()) << "a move waits for the period";
    m->SendEvent(std::make_shared<EventTypes::EventUpdateDeleteActor>(8));
    m->Update(1);
    const Bytes reliable = peer.Receive();
    ASSERT_FALSE(reliable.empty());
    // Offset 5 is 1 here, matching the reliable flag that the ack test reads as 0 for an
    // unreliable packet.
    EXPECT_EQ(reliable[5], 1);
    EXPECT_FALSE(peer.Receive().empty()) << "the waiting move";
}

TEST_F(NetworkManagerTest, HeldPacketIsDeliveredAfterItsPredecessorAndDuplicatesAreDropped) {
    auto m = Host();
    using EventTypes::EventUpdateDeleteActor;
    // With 3 already received, a (id 5, after 3) is next in line, while b (id 7, after 5) must
    // wait for a.
    m->GetPeer(1)->lastReliableReceived = 3;
    const Packet a = From(1, 5, 3, 0, {std::make_shared<EventUpdateDeleteActor>(50)});
    const Packet b = From(1, 7, 5, 0, {std::make_shared<EventUpdateDeleteActor>(70)});
    Deliver(*m, b);
    EXPECT_TRUE(incoming.empty());
    EXPECT_EQ(m->GetPeer(1)->held.size(), 1u);
    Deliver(*m, b);  // its re-send is not held twice
    EXPECT_EQ(m->GetPeer(1)->held.size(), 1u);
    Deliver(*m, a);
    // Delivering a releases the held b right after it, so the ids arrive as 50 then 70 and the
    // last reliable id becomes 7.
    EXPECT_EQ(DeletedIds(), (std::vector<int16_t>{50, 70}));
    EXPECT_EQ(m->GetPeer(1)->lastReliableReceived, 7);
    Deliver(*m, a);
    Deliver(*m, b);
    EXPECT_EQ(DeletedIds().size(), 2u);
    EXPECT_TRUE(m->GetPeer(1)->held.empty());
}

TEST_F(NetworkManagerTest, UnreliablePacketIsDeliveredOnceAndItsAckCounts) {
    auto m = Host();
    Connection* c = m->GetPeer(1);
    Packet mine(0);
    mine.AddIndexedEvent(std::make_shared<EventTypes::EventUpdateDeleteActor>(1));
    // Queued and sent so one packet waits in unacknowledged; the peer's copy is drained so later
    // receives start empty.
    c->QueuePacket(mine, 0);
    c->SendPending(0);
    ASSERT_EQ(c->unacknowledged.size(), 1u);
    peer.Receive();

    // An unreliable packet from the peer whose ack of 1 is expected to clear the waiting packet;
    // sent twice, its jump is delivered once.
    const Packet jump = From(1, 900, 12, 1, {std::make_shared<EventTypes::EventUpdateJump>(3)});
    Deliver(*m, jump);
    Deliver(*m, jump);
    EXPECT_EQ(incoming.size(), 1u);
    EXPECT_TRUE(c->unacknowledged.empty());
}

TEST_F(NetworkManagerTest, PacketsFromNoPeerOnlyGoUpWhenUnreliable) {
    auto m = Host();
    using EventTypes::EventUpdateDeleteActor;
    // Sender 2 names an empty slot; sender 1 names a peer at another address.
    Deliver(*m, From(2, 1, 0, 0, {std::make_shared<EventUpdateDeleteActor>(20)}));
    EXPECT_TRUE(incoming.empty());
    EXPECT_TRUE(m->GetPeer(1)->held.empty());
    UdpSocket stranger;
    const Packet spoof = From(1, 1, 0, 0, {std::make_shared<EventUpdateDeleteActor>(21)});
    // Right slot number but a different source address: dropped, and slot 1's reliable counter
    // stays at 0.
    stranger.SendTo(m->GetBoundPort(), Bytes(spoof.Data(), spoof.Data() + spoof.DatagramSize()));
    m->ReceivePackets();
    EXPECT_TRUE(incoming.empty());
    EXPECT_EQ(m->GetPeer(1)->lastReliableReceived, 0);
    // Unreliable: delivered whoever sent it (the handshake relies on it).
    Deliver(*m, From(7, 1, 0, 0, {std::make_shared<EventClientConnect>(1)}));
    ASSERT_EQ(incoming.size(), 1u);
    EXPECT_STREQ(incoming[0]->GetTypeName(), "ClientConnectionAttempt");
}

TEST_F(NetworkManagerTest, OversizedAndForeignDatagramsAreDroppedAndTheNextOneStillArrives) {
    auto m = Host();
    // A 2000-byte datagram whose first bytes are a valid packet, followed by two short byte
    // strings; all three count as dropped, and the valid packet after them is still delivered.
    Bytes big(2000, 0);
    const Packet ok = From(1, 1, 0, 0, {std::make_shared<EventTypes::EventUpdateJump>(3)});
    std::copy(ok.Data(), ok.Data() + ok.used, big.begin());  // a valid head on a datagram too long
    peer.SendTo(m->GetBoundPort(), big);
    peer.SendTo(m->GetBoundPort(), Hex("4D 69 72"));
    peer.SendTo(m->GetBoundPort(), Hex("4E 69 72 61 76 00 01 00 00 00 00 00 01 01 20 03 00"));
    Deliver(*m, From(1, 2, 0, 0, {std::make_shared<EventTypes::EventUpdateJump>(4)}));
    ASSERT_EQ(incoming.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<EventTypes::EventUpdateJump>(incoming[0])->GetPayload()->actorId, 4);
    EXPECT_EQ(m->GetStats().dropped, 3u);
}

TEST_F(NetworkManagerTest, KeepAlivesHoldAPeerAndSilenceDropsIt) {
    auto m = Host();
    TestSupport::EventRecorder rec;
    rec.Listen<EventClientToBot>();
    // The peer is given an actor and team so that dropping it has an actor to hand to a bot.
    m->SetConnectedCount(1);
    m->GetPeer(1)->actorId = 12;
    m->GetPeer(1)->team = 1;
    m->Update(6000);
    Deliver(*m, From(1, 1, 0, 0, {std::make_shared<EventClientIsAlive>(1)}));
    EXPECT_TRUE(incoming.empty());  // the keep-alive is the network's own
    // 6000 ms after the keep-alive the peer is still there, so the keep-alive reset its silence;
    // 4001 ms more, 10001 in all, drops it.
    m->Update(6000);
    ASSERT_NE(m->GetPeer(1), nullptr);
    m->Update(4001);
    EXPECT_EQ(m->GetPeer(1), nullptr);
    // Dropping the peer queues a bot hand-over for actor 12, which the recorder sees once the
    // event queue is processed, and the machines flag becomes 1.
    EventSystem::ProcessEventQueue();
    ASSERT_EQ(rec.Count<EventClientToBot>(), 1u);
    EXPECT_EQ(rec.Of<EventClientToBot>()[0]->GetPayload()->actorId, 12);
    EXPECT_EQ(GameLogicView::GlobalGameState::Instance()->GetFlag(GameLogicView::GlobalGameState::kMachines), 1);
}

TEST_F(NetworkManagerTest, ATakenPortIsLoggedAndTheManagerCarriesOn) {
    auto first = Host();
    NetworkSettings same = Loopback();
    same.port = first->GetBoundPort();
    // Binding the taken port fails; the manager reports port 0 yet still sends, and three 17 ms
    // updates get the jump out to the peer.
    NetworkManager second(false, same, &incoming);
    EXPECT_EQ(second.GetBoundPort(), 0);  // not bound
    second.OpenPeer(0, peer.Address());
    second.SendEvent(std::make_shared<EventTypes::EventUpdateJump>(4));
    for (int i = 0; i < 3; ++i) second.Update(17);
    EXPECT_EQ(peer.Receive().size(), 18u);  // sending still works
}

TEST_F(NetworkManagerTest, ReliablePacketIsAcknowledgedByAnEmptyPacketWhenNothingElseGoes) {
    auto m = Host();
    Deliver(*m, From(1, 4, 0, 0, {std::make_shared<EventTypes::EventUpdateDeleteActor>(1)}));
    ASSERT_EQ(incoming.size(), 1u);
    // Reliable packet 4 is owed an acknowledgement; with nothing else to send, the next update
    // sends a bare 15-byte packet carrying ack 4.
    m->Update(1);
    const Bytes ack = peer.Receive();
    ASSERT_EQ(ack.size(), 15u);  // a bare header and the trailing byte
    EXPECT_EQ(ack[5], 0);        // not reliable
    EXPECT_EQ(ack[10], 4);       // acknowledges packet 4
    EXPECT_EQ(ack[13], 0);       // no events
    // Owed once: the next update sends nothing.
    m->Update(1);
    EXPECT_TRUE(peer.Receive(50).empty());
    // When an event goes anyway, it carries the acknowledgement alone.
    Deliver(*m, From(1, 6, 4, 0, {std::make_shared<EventTypes::EventUpdateDeleteActor>(2)}));
    m->SendEvent(std::make_shared<EventTypes::EventUpdateJump>(3));
    // Reliable packet 6 arrives and a jump goes out after more than a period; the jump's packet
    // carries ack 6, and no separate empty packet follows it.
    m->Update(NetworkManager::FlushPeriod() + 1);
    const Bytes jump = peer.Receive();
    ASSERT_EQ(jump.size(), 18u);
    EXPECT_EQ(jump[10], 6);
    EXPECT_TRUE(peer.Receive(50).empty());
}
