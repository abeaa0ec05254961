// Numbering, acknowledgement, re-sending and the held list of one
// connection, including ids across the wrap from 65535 to 1; and what one
// peer can cost: the re-send back-off, the round-trip estimate it starts
// from, the window, the caps and the give-up, alone and on a host over
// loopback.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "NetTestSupport.h"
#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "events/types/NetworkEvents.h"
#include "networking/Connection.h"
#include "networking/NetworkManager.h"
#include "networking/PacketIds.h"
#include "support/Harness.h"

using namespace Networking;
using namespace NetTest;

namespace {

Packet Reliable() {
    Packet p(0);
    p.AddIndexedEvent(std::make_shared<EventTypes::EventUpdateDeleteActor>(1));
    return p;
}

// A reliable packet filled with creation reports up to about a kilobyte.
Packet FullReliable() {
    Packet p(0);
    auto create = std::make_shared<EventTypes::EventUpdateCreateActor>(
        7, Geometry::Vector3(1, 2, 3), Geometry::Quaternion(1, 0, 0, 0), Geometry::Vector3(1, 1, 1),
        GameLogicView::ObjectState{}, 1, Geometry::Vector3(1, 1, 1), "Block", EventSystem::HashEventName("Block"));
    while (p.AddIndexedEvent(create)) {
    }
    return p;
}

Packet Unreliable() {
    Packet p(0);
    p.AddIndexedEvent(std::make_shared<EventTypes::EventUpdateJump>(1));
    return p;
}

std::vector<uint16_t> Ids(const std::list<Packet>& l) {
    std::vector<uint16_t> ids;
    for (const Packet& p : l) ids.push_back(p.id);
    return ids;
}

std::vector<uint16_t> Ids(const std::deque<Connection::Unacked>& l) {
    std::vector<uint16_t> ids;
    for (const Connection::Unacked& u : l) ids.push_back(u.packet.id);
    return ids;
}

// A connection whose socket sends to nobody who listens.
struct ConnectionFixture : ::testing::Test {
    UdpSocket sink;
    UdpSocket sending;
    Connection c{sending.fd, sink.Address()};
};

}  // namespace

TEST(PacketIdsTest, OrderHoldsAcrossTheWrap) {
    struct Case {
        uint16_t a, b;
        bool before;
    };
    const Case cases[] = {
        {1, 2, true},         {2, 1, false},      {5, 5, false},      {65535, 1, true},  {1, 65535, false},
        {65534, 3, true},     {3, 65534, false},  {0, 1, true},       {0, 65535, true},  {1, 0, false},
        {0, 0, false},        {100, 32000, true}, {100, 40000, false}, {40000, 100, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IdBefore(c.a, c.b), c.before) << c.a << " before " << c.b;
}

TEST(PacketIdsTest, RecentIdsTellsDuplicatesAcrossTheWrap) {
    RecentIds seen;
    EXPECT_TRUE(seen.Mark(65534));
    EXPECT_TRUE(seen.Mark(1));  // two ahead, across the wrap
    EXPECT_TRUE(seen.Mark(65535));
    EXPECT_FALSE(seen.Mark(65535));
    EXPECT_FALSE(seen.Mark(1));
    EXPECT_TRUE(seen.Mark(3));
    EXPECT_TRUE(seen.Mark(2));
    EXPECT_FALSE(seen.Mark(0));
    // Far behind the newest counts as seen.
    EXPECT_TRUE(seen.Mark(5000));
    EXPECT_FALSE(seen.Mark(3000));
}

TEST_F(ConnectionFixture, NumbersRunFromOneAndWrapPastZero) {
    Packet first = Reliable();
    c.QueuePacket(first, 0);
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.previousReliableId, 0);
    EXPECT_EQ(first.ack, 0);

    c.lastPacketId = 65534;
    EXPECT_EQ(c.NextPacketId(), 65535);
    EXPECT_EQ(c.NextPacketId(), 1);
}

TEST_F(ConnectionFixture, ReliablePacketsChainThroughTheUnreliableOnesBetween) {
    c.lastPacketId = 65533;
    Packet a = Reliable(), u = Unreliable(), b = Reliable();
    c.QueuePacket(a, 0);
    c.QueuePacket(u, 0);
    c.QueuePacket(b, 0);
    EXPECT_EQ(a.id, 65534);
    EXPECT_EQ(u.id, 65535);
    EXPECT_EQ(b.id, 1);
    EXPECT_EQ(u.previousReliableId, 65534);
    EXPECT_EQ(b.previousReliableId, 65534);
    c.SendPending(0);
    EXPECT_EQ(Ids(c.unacknowledged), (std::vector<uint16_t>{65534, 1}));
    EXPECT_EQ(c.InFlight(), 2u);
    EXPECT_EQ(c.datagramsSent, 3u);
}

TEST_F(ConnectionFixture, ReSendCarriesItsOwnIdsAndTheAckOfNow) {
    Packet p = Reliable();
    c.QueuePacket(p, 10);
    c.SendPending(10);
    c.lastReliableReceived = 44;
    c.ResendReliablePackets(10 + Connection::kInitialResendMs);
    ASSERT_EQ(Ids(c.pending), (std::vector<uint16_t>{1}));
    const Packet& again = c.pending.back();
    EXPECT_EQ(again.id, 1);
    EXPECT_EQ(again.previousReliableId, 0);
    EXPECT_EQ(again.ack, 44);
    EXPECT_EQ(again.Data()[10], 44);  // the header carries the new ack
    c.SendPending(10 + Connection::kInitialResendMs);
    EXPECT_EQ(c.unacknowledged.size(), 1u);  // a re-send does not enter twice
    EXPECT_EQ(c.InFlight(), 1u);
    EXPECT_EQ(c.unacknowledged.front().sends, 2u);
}

TEST_F(ConnectionFixture, AckRetiresUpToItInSendOrder) {
    struct Case {
        const char* what;
        std::vector<uint16_t> unacked;
        uint16_t ack;
        std::vector<uint16_t> left;
    };
    const Case cases[] = {
        {"the example", {5, 7, 9, 11}, 9, {11}},
        {"ack between two ids", {5, 7, 9, 11}, 8, {9, 11}},
        {"ack 0 retires nothing", {5, 7}, 0, {5, 7}},
        {"old ack", {5, 7}, 3, {5, 7}},
        {"ack of everything", {5, 7}, 7, {}},
        {"ack past what was sent is ignored", {5, 7}, 9, {5, 7}},
        {"wrap: ack 65535", {65533, 65535, 2, 4}, 65535, {2, 4}},
        {"wrap: ack 2", {65533, 65535, 2, 4}, 2, {4}},
        {"wrap: ack 65534", {65533, 65535, 2, 4}, 65534, {65535, 2, 4}},
        {"wrap: high ack does not retire low ids", {1, 3}, 65535, {1, 3}},
    };
    for (const Case& k : cases) {
        Connection fresh(sending.fd, sink.Address());
        for (uint16_t id : k.unacked) {
            fresh.lastPacketId = static_cast<uint16_t>(id - 1);
            Packet p = Reliable();
            fresh.QueuePacket(p, 0);
        }
        fresh.SendPending(0);
        fresh.ProcessAck(k.ack, 30);
        EXPECT_EQ(Ids(fresh.unacknowledged), k.left) << k.what;
        EXPECT_EQ(fresh.InFlight(), k.left.size()) << k.what;
    }
}

TEST_F(ConnectionFixture, ReliableArrivalsAreDeliveredHeldOrDroppedAcrossTheWrap) {
    using A = Connection::Arrival;
    struct Case {
        uint16_t last, prev;
        A expected;
    };
    const Case cases[] = {
        {3, 3, A::Deliver},    {3, 5, A::Hold},        {7, 3, A::Drop},        {0, 0, A::Deliver},
        {0, 9, A::Hold},       {9, 0, A::Drop},        {65535, 65535, A::Deliver}, {65535, 2, A::Hold},
        {2, 65535, A::Drop},   {65000, 64000, A::Drop},
    };
    for (const Case& k : cases) {
        c.lastReliableReceived = k.last;
        Packet p = Reliable();
        p.previousReliableId = k.prev;
        EXPECT_EQ(c.ClassifyReliable(p), k.expected) << k.last << " / " << k.prev;
    }
}

TEST_F(ConnectionFixture, HeldListKeepsEachIdOnceStaysBoundedAndDeliversInChainOrder) {
    c.lastReliableReceived = 65533;
    auto make = [](uint16_t id, uint16_t prev) {
        Packet p = Reliable();
        p.id = id;
        p.previousReliableId = prev;
        return p;
    };
    // Arrived in the order 3, 1 (twice), with 65535 missing.
    EXPECT_TRUE(c.Hold(make(3, 1)));
    EXPECT_TRUE(c.Hold(make(1, 65535)));
    EXPECT_FALSE(c.Hold(make(1, 65535)));
    EXPECT_EQ(c.held.size(), 2u);
    Packet out;
    EXPECT_FALSE(c.TakeNextHeld(out));
    c.lastReliableReceived = 65535;  // 65535 delivered on arrival
    ASSERT_TRUE(c.TakeNextHeld(out));
    EXPECT_EQ(out.id, 1);
    ASSERT_TRUE(c.TakeNextHeld(out));
    EXPECT_EQ(out.id, 3);
    EXPECT_EQ(c.lastReliableReceived, 3);
    EXPECT_TRUE(c.held.empty());

    // A held packet whose turn has passed is let go.
    EXPECT_TRUE(c.Hold(make(9, 7)));
    c.lastReliableReceived = 11;
    EXPECT_FALSE(c.TakeNextHeld(out));
    EXPECT_TRUE(c.held.empty());

    for (uint16_t i = 0; i < Connection::kMaxHeld; ++i) EXPECT_TRUE(c.Hold(make(100 + 2 * i, 99 + 2 * i)));
    EXPECT_FALSE(c.Hold(make(5000, 4999)));
    EXPECT_EQ(c.held.size(), Connection::kMaxHeld);
}

// ---- what one peer can cost ----------------------------------------------------

namespace {

// Queues a reliable packet at `sent`, transmits it, and acknowledges it at
// `acked`: one clean round-trip sample.
void RoundTrip(Connection& c, uint32_t sent, uint32_t acked) {
    Packet p = Reliable();
    c.QueuePacket(p, sent);
    c.SendPending(sent);
    c.ProcessAck(c.lastReliableSent, acked);
}

// Reads everything waiting: the datagrams, and their bytes.
size_t DrainCount(const UdpSocket& s, size_t* bytes = nullptr) {
    size_t n = 0;
    for (Bytes got = s.Receive(0); !got.empty(); got = s.Receive(0)) {
        ++n;
        if (bytes) *bytes += got.size();
    }
    return n;
}

}  // namespace

TEST_F(ConnectionFixture, ReSendsBackOffToTheCeilingWhileNothingIsAcknowledged) {
    Packet p = Reliable();
    c.QueuePacket(p, 0);
    c.SendPending(0);
    std::vector<uint32_t> at;
    for (uint32_t t = 1; t <= 8000; ++t) {
        const uint64_t before = c.resends;
        c.ResendReliablePackets(t);
        c.SendPending(t);
        if (c.resends != before) at.push_back(t);
    }
    // The first interval twice, then doubling up to the ceiling.
    EXPECT_EQ(at, (std::vector<uint32_t>{100, 200, 400, 800, 1600, 2600, 3600, 4600, 5600, 6600, 7600}));
    EXPECT_EQ(DrainCount(sink), 1 + at.size());  // every copy went out on the socket
    ASSERT_EQ(c.unacknowledged.size(), 1u);
    EXPECT_EQ(c.unacknowledged.front().sends, 1 + at.size());
}

TEST_F(ConnectionFixture, ResendIntervalFollowsTheMeasuredRoundTrip) {
    struct Case {
        const char* what;
        std::vector<uint32_t> samples;
        uint32_t low, high;
    };
    const Case cases[] = {
        {"no sample yet", {}, Connection::kInitialResendMs, Connection::kInitialResendMs},
        {"one sample: the round trip and half of it again", {40}, 60, 60},
        {"steady samples: the round trip itself", std::vector<uint32_t>(60, 40), 40, 41},
        {"jitter widens it", {40, 120, 40, 120, 40, 120, 40, 120}, 110, 160},
        {"never below the floor", std::vector<uint32_t>(30, 2), Connection::kMinResendMs, Connection::kMinResendMs},
        {"never above the ceiling", {5000}, Connection::kMaxResendMs, Connection::kMaxResendMs},
    };
    for (const Case& k : cases) {
        Connection fresh(sending.fd, sink.Address());
        uint32_t t = 0;
        for (uint32_t rtt : k.samples) {
            RoundTrip(fresh, t, t + rtt);
            t += rtt + 1;
        }
        EXPECT_EQ(fresh.roundTripSamples, k.samples.size()) << k.what;
        EXPECT_GE(fresh.ResendInterval(), k.low) << k.what;
        EXPECT_LE(fresh.ResendInterval(), k.high) << k.what;
        // A packet sent now waits that long before its first re-send.
        Packet p = Reliable();
        fresh.QueuePacket(p, t);
        fresh.SendPending(t);
        EXPECT_EQ(fresh.unacknowledged.back().interval, fresh.ResendInterval()) << k.what;
    }
    DrainCount(sink);
}

TEST_F(ConnectionFixture, AnAckOfAReSentPacketGivesNoSample) {
    RoundTrip(c, 0, 50);
    ASSERT_EQ(c.roundTripSamples, 1u);
    const uint32_t interval = c.ResendInterval();
    // Which copy the ack answers is unknown: neither the first nor the
    // second send time is taken.
    Packet p = Reliable();
    c.QueuePacket(p, 100);
    c.SendPending(100);
    c.ResendReliablePackets(100 + interval);
    c.SendPending(100 + interval);
    c.ProcessAck(p.id, 100 + interval + 5);
    EXPECT_TRUE(c.unacknowledged.empty());
    EXPECT_EQ(c.roundTripSamples, 1u);
    EXPECT_EQ(c.ResendInterval(), interval);
}

TEST_F(ConnectionFixture, TheWindowHoldsLaterReliablePacketsUntilAcksMakeRoom) {
    struct Case {
        const char* what;
        Packet (*make)();
        size_t queued;
        size_t window;
    };
    const Case cases[] = {
        {"small packets: the count", Reliable, 200, Connection::kWindowPackets},
        {"full packets: the bytes", FullReliable, 100, Connection::kWindowBytes / FullReliable().DatagramSize()},
    };
    for (const Case& k : cases) {
        Connection fresh(sending.fd, sink.Address());
        for (size_t i = 0; i < k.queued; ++i) {
            Packet p = k.make();
            fresh.QueuePacket(p, 0);
        }
        fresh.SendPending(0);
        EXPECT_EQ(fresh.InFlight(), k.window) << k.what;
        EXPECT_EQ(DrainCount(sink), k.window) << k.what;
        EXPECT_EQ(fresh.UnackedPackets(), k.queued) << k.what;

        // An ack of a packet still waiting names nothing the peer can have
        // seen.
        fresh.ProcessAck(static_cast<uint16_t>(k.window + 5), 10);
        EXPECT_EQ(fresh.InFlight(), k.window) << k.what;
        // An ack of the first ten makes room for ten more, which carry the
        // ack of when they leave.
        fresh.ProcessAck(10, 20);
        EXPECT_EQ(fresh.InFlight(), k.window - 10) << k.what;
        fresh.lastReliableReceived = 77;
        fresh.SendPending(20);
        EXPECT_EQ(fresh.InFlight(), k.window) << k.what;
        size_t n = 0;
        for (Bytes got = sink.Receive(0); !got.empty(); got = sink.Receive(0), ++n) {
            EXPECT_EQ(got[6] | (got[7] << 8), static_cast<int>(k.window + 1 + n)) << k.what;
            EXPECT_EQ(got[10], 77) << k.what;
        }
        EXPECT_EQ(n, 10u) << k.what;
        // Waiting packets are not re-sent: only what is on the wire.
        fresh.ResendReliablePackets(5000);
        EXPECT_EQ(fresh.pending.size(), k.window) << k.what;
        fresh.SendPending(5000);
        DrainCount(sink);
    }
}

TEST_F(ConnectionFixture, PastTheCapsTheConnectionFailsAndNumbersNothingMore) {
    struct Case {
        const char* what;
        Packet (*make)();
        size_t fit;
    };
    const Case cases[] = {
        {"small packets: the count", Reliable, Connection::kMaxUnackedPackets},
        {"full packets: the bytes", FullReliable, Connection::kMaxUnackedBytes / FullReliable().DatagramSize()},
    };
    for (const Case& k : cases) {
        Connection fresh(sending.fd, sink.Address());
        for (size_t i = 0; i < k.fit; ++i) {
            Packet p = k.make();
            fresh.QueuePacket(p, 0);
            fresh.SendPending(0);
        }
        EXPECT_FALSE(fresh.HasFailed(0)) << k.what;
        const uint16_t last = fresh.lastReliableSent;
        Packet over = k.make();
        fresh.QueuePacket(over, 0);
        EXPECT_NE(fresh.Failure(0).find("cannot keep up"), std::string::npos) << k.what;
        EXPECT_EQ(over.id, 0) << k.what;
        EXPECT_EQ(fresh.lastReliableSent, last) << k.what;
        EXPECT_EQ(fresh.UnackedPackets(), k.fit) << k.what;
        // It stays failed even when acks come later: the peer is to go.
        fresh.ProcessAck(last, 10);
        EXPECT_TRUE(fresh.HasFailed(10)) << k.what;
        DrainCount(sink);
    }
}

TEST_F(ConnectionFixture, TheOldestUnacknowledgedPacketOlderThanTheLimitFailsTheConnection) {
    Packet p = Reliable();
    c.QueuePacket(p, 1000);
    c.SendPending(1000);
    EXPECT_FALSE(c.HasFailed(1000 + Connection::kGiveUpMs));
    EXPECT_NE(c.Failure(1001 + Connection::kGiveUpMs).find("unacknowledged for"), std::string::npos);
    c.ProcessAck(p.id, 1001 + Connection::kGiveUpMs);
    EXPECT_FALSE(c.HasFailed(100000));
}

// ---- on a host, over loopback ----------------------------------------------------

namespace {

class HostCostTest : public ::testing::Test {
protected:
    void SetUp() override { TestSupport::ResetSingletons(); }
    void TearDown() override { TestSupport::ResetSingletons(); }

    // A host with the peer socket joined in slot 1, its player actor 12.
    std::unique_ptr<NetworkManager> Host() {
        auto m = std::make_unique<NetworkManager>(true, Loopback(), &incoming);
        Connection* c = m->OpenPeer(1, peer.Address());
        c->actorId = 12;
        c->team = 1;
        m->SetConnectedCount(1);
        return m;
    }

    // The peer's keep-alive: reliable, in its own chain, acknowledging
    // nothing.
    void KeepAlive(const NetworkManager& m) {
        Packet p(1);
        p.AddIndexedEvent(std::make_shared<EventClientIsAlive>(1));
        p.id = ++m_peerId;
        p.previousReliableId = m_peerReliable;
        m_peerReliable = p.id;
        p.ack = 0;
        p.WriteHeader();
        peer.SendTo(m.GetBoundPort(), Bytes(p.Data(), p.Data() + p.DatagramSize()));
    }

    UdpSocket peer;
    NetworkManager::EventList incoming;
    uint16_t m_peerId = 0;
    uint16_t m_peerReliable = 0;
};

}  // namespace

// The peer says it is alive twice a second but acknowledges nothing, while
// the host's game sends it a reliable event every frame. The host's
// datagrams to it stay bounded (the window, the back-off) instead of growing
// with everything unacknowledged, and at the limit it is dropped and its
// player handed to a bot, although it never went silent.
TEST_F(HostCostTest, APeerThatNeverAcknowledgesGetsBoundedTrafficAndIsDroppedAtTheLimit) {
    auto host = Host();
    TestSupport::EventRecorder rec;
    rec.Listen<EventClientToBot>();
    constexpr uint32_t kFrame = 16;
    std::map<uint32_t, size_t> perSecond;
    uint32_t droppedAt = 0;
    for (uint32_t t = kFrame; t <= 14000; t += kFrame) {
        if (t % 500 < kFrame) KeepAlive(*host);
        host->SendEvent(std::make_shared<EventTypes::EventUpdateDeleteActor>(static_cast<int16_t>(t / kFrame)));
        host->Update(kFrame);
        perSecond[t / 1000] += DrainCount(peer);
        if (!droppedAt && !host->GetPeer(1)) droppedAt = t;
    }
    // Dropped once its first packet (sent at the first frame) went
    // unacknowledged past the limit, not before.
    EXPECT_GT(droppedAt, Connection::kGiveUpMs);
    EXPECT_LE(droppedAt, Connection::kGiveUpMs + 3 * kFrame);
    EventSystem::ProcessEventQueue();
    ASSERT_EQ(rec.Count<EventClientToBot>(), 1u);
    EXPECT_EQ(rec.Of<EventClientToBot>()[0]->GetPayload()->actorId, 12);

    size_t total = 0;
    for (const auto& [second, n] : perSecond) {
        total += n;
        // The first seconds: a packet a frame and its early re-sends.
        EXPECT_LE(n, 400u) << "second " << second;
        // Once the window is full and backed off: each packet on the wire
        // about once a second, plus the acks of the keep-alives.
        if (second >= 5 && second < 10) {
            EXPECT_LE(n, Connection::kWindowPackets + 8) << "second " << second;
        }
        if (second >= 11) {
            EXPECT_EQ(n, 0u) << "second " << second;
        }
    }
    // Each frame's packet re-sent every few frames until the end would have
    // been well over 100,000 datagrams.
    EXPECT_LE(total, 2500u);
    std::printf("never-acknowledging peer: %zu datagrams from the host, dropped at %u ms\n", total, droppedAt);
}

// A burst of reliable data larger than the window (a snapshot for a joining
// machine) reaches an honest peer whole and in order; the same burst past
// the caps to a peer that acknowledges nothing drops that peer at once,
// having sent it no more than the window.
TEST_F(HostCostTest, ABurstPastTheWindowArrivesWholeAndOnePastTheCapsDropsThePeer) {
    auto makeBurst = [](NetworkManager& m, int events) {
        for (int i = 0; i < events; ++i)
            m.SendEvent(std::make_shared<EventTypes::EventUpdateCreateActor>(
                static_cast<int16_t>(i), Geometry::Vector3(1, 2, 3), Geometry::Quaternion(1, 0, 0, 0),
                Geometry::Vector3(1, 1, 1), GameLogicView::ObjectState{}, 1, Geometry::Vector3(1, 1, 1), "Block",
                EventSystem::HashEventName("Block")));
    };
    {
        NetworkManager::EventList clientIn;
        NetworkManager host(true, Loopback(), &incoming);
        NetworkManager client(false, Loopback(), &clientIn);
        host.OpenPeer(1, LoopbackAddress(client.GetBoundPort()));
        client.OpenPeer(0, LoopbackAddress(host.GetBoundPort()));
        client.SetOwnId(1);
        const int events = 1500;  // about 130 full packets, twice the window's bytes
        makeBurst(host, events);
        int next = 0;
        bool inOrder = true;
        for (int frame = 0; frame < 100 && next < events; ++frame) {
            host.Update(16);
            client.Update(16);
            for (const auto& e : clientIn)
                if (auto* c = dynamic_cast<const EventTypes::EventUpdateCreateActor*>(e.get()))
                    inOrder = inOrder && c->GetPayload()->actorId == next++;
            clientIn.clear();
            ASSERT_NE(host.GetPeer(1), nullptr) << "frame " << frame;
        }
        EXPECT_TRUE(inOrder);
        EXPECT_EQ(next, events);
        EXPECT_EQ(host.GetPeer(1)->resends, 0u);
    }
    auto host = Host();
    makeBurst(*host, 4000);  // about 350 full packets: past the byte cap
    host->Update(16);
    size_t bytes = 0;
    DrainCount(peer, &bytes);
    EXPECT_LE(bytes, Connection::kWindowBytes);
    host->Update(16);
    EXPECT_EQ(host->GetPeer(1), nullptr);
    EXPECT_EQ(DrainCount(peer), 0u);
}
