// The roles on loopback: what a host lets through from joined machines and
// strangers, slots and refusals, announcements and the joining machine's
// side of the handshake.
#include <gtest/gtest.h>

#include <thread>

#include "NetTestSupport.h"
#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/FlagEvents.h"
#include "events/types/NetworkEvents.h"
#include "gamelogic/GlobalGameState.h"
#include "networking/ClientEventHandler.h"
#include "networking/Connection.h"
#include "networking/NetworkClientLogic.h"
#include "networking/NetworkManager.h"
#include "networking/Packet.h"
#include "networking/ServerEventHandler.h"
#include "support/Harness.h"

using namespace Networking;
using namespace NetTest;
using Geometry::Quaternion;
using Geometry::Vector3;
using GameLogicView::GlobalGameState;

namespace {

using EventPtr = std::shared_ptr<EventSystem::IEvent>;

// One datagram as a machine would send it.
Bytes Datagram(uint8_t sender, uint16_t id, const EventPtr& event, bool reliable = false, uint16_t ack = 0) {
    Packet p(sender);
    if (event) p.AddIndexedEvent(event);
    p.reliable = reliable ? 1 : 0;
    p.id = id;
    p.ack = ack;
    p.WriteHeader();
    return Bytes(p.Data(), p.Data() + p.DatagramSize());
}

// The host's challenge as a machine reads it: the cookie (its packet id) and
// the slot offered; false when the datagram is none.
bool ReadChallenge(const Bytes& got, uint16_t& cookie, int& slot) {
    Packet p;
    if (!p.ReadHeader(got.data(), static_cast<uint32_t>(got.size())) || p.reliable != 1) return false;
    p.ResetCursor();
    auto e = p.ReadEvent();
    auto* assign = dynamic_cast<EventAssignClientID*>(e.get());
    if (!assign) return false;
    cookie = p.id;
    slot = assign->GetPayload()->clientId;
    return true;
}

EventPtr Move(int16_t actor) { return std::make_shared<EventTypes::EventCommandActorMove>(actor, Vector3(1, 0, 0)); }

// Lets the host read what loopback has for it.
void Pump(NetworkManager& m, int rounds = 5) {
    for (int i = 0; i < rounds; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        m.ReceivePackets();
    }
}

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TestSupport::ResetSingletons();
        host = std::make_unique<NetworkManager>(true, Loopback(), &incoming);
        auto h = std::make_unique<ServerEventHandler>(*host);
        handler = h.get();
        host->SetHandler(std::move(h));
    }
    void TearDown() override {
        host.reset();
        TestSupport::ResetSingletons();
    }
    // A machine asks to join from its socket and echoes the host's
    // challenge as a joining machine does (its next datagram acknowledges
    // it, under the slot it names); returns the slot it got, -1 when none.
    int Join(const UdpSocket& machine, uint16_t id) {
        machine.SendTo(host->GetBoundPort(), Datagram(0, id, std::make_shared<EventClientConnect>(0)));
        Pump(*host);
        uint16_t cookie = 0;
        int offered = -1;
        if (!ReadChallenge(machine.Receive(300), cookie, offered)) return -1;
        machine.SendTo(host->GetBoundPort(), Datagram(static_cast<uint8_t>(offered), static_cast<uint16_t>(id + 1),
                                                      nullptr, false, cookie));
        Pump(*host);
        return handler->SlotOfAddress(machine.Address());
    }

    // What the machine at that socket acknowledges once it has taken our
    // traffic: our last reliable packet to it (0 for a machine with no slot).
    uint16_t AckFor(const UdpSocket& m) const {
        const int slot = handler->SlotOfAddress(m.Address());
        return slot >= 0 ? host->GetPeer(static_cast<uint8_t>(slot))->lastReliableSent : 0;
    }

    NetworkManager::EventList incoming;
    std::unique_ptr<NetworkManager> host;
    ServerEventHandler* handler = nullptr;
};

// A joining machine's network manager and handler on loopback, with no host
// of its own: the tests play the host from plain sockets.
class ClientFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TestSupport::ResetSingletons();
        GlobalGameState::Instance()->SetFlag(GlobalGameState::kJoiningMachine, 1);
        client = std::make_unique<NetworkManager>(false, Loopback(), &in);
        auto h = std::make_unique<ClientEventHandler>(*client);
        handler = h.get();
        client->SetHandler(std::move(h));
    }
    void TearDown() override {
        forward.UnregisterAll();
        client.reset();
        TestSupport::ResetSingletons();
    }
    // Asks the host at that socket to join.
    void Connect(const UdpSocket& host) {
        client->SendEvent(std::make_shared<EventConnectToServer>(client->GetSocket(), host.Address()));
        client->PackOutgoingEvents();
    }
    // Lets the machine read what loopback has for it.
    void Receive() {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        client->ReceivePackets();
    }
    // The client network logic's part: a join attempt goes through the event
    // queue back to the manager.
    void ForwardAttempts() {
        forward.Register(EventClientConnect::GetStaticType(), [this](const EventSystem::IEvent& e) {
            client->SendEvent(e.Copy());
            return false;
        });
    }

    EventSystem::EventRegistry forward;
    NetworkManager::EventList in;
    std::unique_ptr<NetworkManager> client;
    ClientEventHandler* handler = nullptr;
};

// Settings of a host of our own on 127.0.0.2, on a port the system gives
// free on 127.0.0.1 (a joining machine of the test uses that port too).
NetworkSettings SecondAddressHost() {
    NetworkSettings s = Loopback();
    {
        UdpSocket probe;
        s.port = probe.port;
    }
    s.bindAddress = "127.0.0.2";
    return s;
}

}  // namespace

TEST_F(HostFixture, ForgedAndForeignDatagramsChangeNothing) {
    UdpSocket a, b, stranger;
    ASSERT_EQ(Join(a, 1), 0);
    ASSERT_EQ(Join(b, 1), 1);
    ASSERT_EQ(incoming.size(), 2u);  // the two attempts, for the server view
    incoming.clear();
    host->GetPeer(0)->actorId = 5;  // as the confirmations set them
    host->GetPeer(1)->actorId = 6;
    host->GetPeer(1)->silence = 700;

    struct Case {
        const char* name;
        const UdpSocket* from;
        uint8_t sender;
        EventPtr event;
        bool reliable;
    };
    const Case forged[] = {
        {"command naming another machine's actor", &a, 0, Move(6), false},
        {"reliable command naming another machine's actor", &a, 0,
         std::make_shared<EventTypes::EventCommandThrowBlock>(6, Vector3(0, 0, 1)), true},
        {"jump for the host's own actor", &b, 1, std::make_shared<EventTypes::EventCommandActorJump>(1), false},
        {"host-only report: start of game", &a, 0, std::make_shared<EventTypes::EventUpdateStartGame>(), false},
        {"host-only report: actor moved", &b, 1,
         std::make_shared<EventTypes::EventUpdateActorMove>(6, Vector3(9, 9, 9), Quaternion(1, 0, 0, 0)), false},
        {"host-only: a client id", &a, 0, std::make_shared<EventAssignClientID>(2), false},
        {"host-only report: actor deleted", &b, 1, std::make_shared<EventTypes::EventUpdateDeleteActor>(5), false},
        {"unknown address, no handshake", &stranger, 1, Move(6), false},
        {"unknown address, keep-alive", &stranger, 1, std::make_shared<EventClientIsAlive>(1), false},
        {"sender id 0 from the machine in slot 1", &b, 0, Move(6), false},
        {"keep-alive naming another machine's slot", &a, 0, std::make_shared<EventClientIsAlive>(1), false},
    };
    uint16_t id = 10;
    for (const Case& c : forged) {
        c.from->SendTo(host->GetBoundPort(), Datagram(c.sender, id++, c.event, c.reliable, AckFor(*c.from)));
        Pump(*host);
        EXPECT_TRUE(incoming.empty()) << c.name;
        incoming.clear();
    }
    EXPECT_EQ(host->GetConnectedCount(), 2);
    EXPECT_EQ(host->GetPeer(2), nullptr);
    EXPECT_EQ(host->GetPeer(1)->silence, 700u);
    // Each reached the handler and was refused there.
    EXPECT_EQ(handler->GetRefusedCount(), 11u);
    EXPECT_EQ(host->GetStats().readErrors, 0u);

    // What each machine may say arrives.
    a.SendTo(host->GetBoundPort(), Datagram(0, id++, Move(5), false, AckFor(a)));
    b.SendTo(host->GetBoundPort(), Datagram(1, id++, Move(6), false, AckFor(b)));
    b.SendTo(host->GetBoundPort(), Datagram(1, id++, std::make_shared<EventClientIsAlive>(1), true, AckFor(b)));
    Pump(*host);
    ASSERT_EQ(incoming.size(), 2u);
    EXPECT_EQ(host->GetPeer(1)->silence, 0u);
}

// Ids are 16-bit numbers carried in int16 fields: one past 32767 reads
// negative there and is still a player, not "none".
TEST_F(HostFixture, APeersCommandsArriveWhateverItsActorsId) {
    UdpSocket a;
    ASSERT_EQ(Join(a, 1), 0);
    incoming.clear();
    uint16_t seq = 10;
    for (const uint16_t actor : {uint16_t{3}, uint16_t{32767}, uint16_t{32768}, uint16_t{40000}, uint16_t{65534}}) {
        const auto wire = static_cast<int16_t>(actor);
        host->GetPeer(0)->actorId = wire;
        a.SendTo(host->GetBoundPort(), Datagram(0, seq++, Move(wire), false, AckFor(a)));
        Pump(*host);
        ASSERT_EQ(incoming.size(), 1u) << actor;
        incoming.clear();
    }
    // A peer whose player was never confirmed commands nobody.
    host->GetPeer(0)->actorId = -1;
    a.SendTo(host->GetBoundPort(), Datagram(0, seq++, Move(-1), false, AckFor(a)));
    Pump(*host);
    EXPECT_TRUE(incoming.empty());
}

TEST_F(HostFixture, SlotsAreGivenOnceAndAFullHostRefusesWhole) {
    UdpSocket m[4];
    GlobalGameState::Instance()->SetFlag(GlobalGameState::kMachines, 1);
    EXPECT_EQ(Join(m[0], 1), 0);
    // A duplicated attempt keeps the one slot: its challenge goes to the
    // joined machine, which does not echo it.
    m[0].SendTo(host->GetBoundPort(), Datagram(0, 1, std::make_shared<EventClientConnect>(0)));
    Pump(*host);
    EXPECT_FALSE(m[0].Receive(300).empty());
    EXPECT_EQ(handler->SlotOfAddress(m[0].Address()), 0);
    EXPECT_EQ(Join(m[1], 1), 1);
    EXPECT_EQ(Join(m[2], 1), 2);
    EXPECT_EQ(host->GetConnectedCount(), 3);
    EXPECT_EQ(GlobalGameState::Instance()->GetFlag(GlobalGameState::kMachines), 4);
    // A full host refuses whole: not even a challenge.
    EXPECT_EQ(Join(m[3], 1), -1);
    EXPECT_EQ(host->GetConnectedCount(), 3);
    EXPECT_EQ(GlobalGameState::Instance()->GetFlag(GlobalGameState::kMachines), 4);
    EXPECT_TRUE(m[3].Receive(100).empty());
    // The joined machines' slots were their challenges' only traffic until
    // the host has something for them.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(m[i].Receive(20).empty()) << i;
}

TEST_F(HostFixture, AnnouncesEveryFiveSecondsWhileASlotIsFree) {
    UdpSocket listener;
    NetworkSettings s = Loopback();
    s.port = listener.port;
    s.announcementAddress = "127.0.0.1, 127.0.0.1";  // a list: each address hears it
    NetworkManager announcing(true, s, nullptr);
    // The configured port is the listener's; the host then could not bind it.
    auto h = std::make_unique<ServerEventHandler>(announcing);
    ServerEventHandler* handler = h.get();
    announcing.SetHandler(std::move(h));
    EXPECT_EQ(handler->GetAnnouncementAddresses().size(), 2u);
    GlobalGameState* state = GlobalGameState::Instance();
    state->SetFlag(GlobalGameState::kGameMode, 0);
    state->SetFlag(GlobalGameState::kLevel, 1);
    state->SetFlag(GlobalGameState::kMachines, 1);

    int heard = 0;
    std::vector<uint32_t> at;
    for (uint32_t t = 0; t < 12000; t += 1) {
        announcing.Update(1);
        while (!listener.Receive(0).empty()) {
            ++heard;
            at.push_back(announcing.GetClock());
        }
    }
    // Raised at clock 5001 and 10002, each sent to both addresses by the
    // next flush.
    ASSERT_EQ(heard, 4);
    const uint32_t flush = NetworkManager::FlushPeriod() + 1;
    EXPECT_GE(at[0], 5001u);
    EXPECT_LE(at[0], 5001u + flush);
    EXPECT_EQ(at[1], at[0]);
    EXPECT_GE(at[2], 10002u);
    EXPECT_LE(at[2], 10002u + flush);

    // The datagram: "Mirav" header, one event: index 0, "Mirav", mode, level, players.
    for (uint8_t slot = 0; slot < 3; ++slot) announcing.OpenPeer(slot, LoopbackAddress(9));
    announcing.SetConnectedCount(3);
    for (int i = 0; i < 6000; ++i) announcing.Update(1);
    EXPECT_TRUE(listener.Receive(50).empty()) << "a full host stays silent";
    announcing.SetConnectedCount(2);
    for (uint32_t i = 0; i <= NetworkManager::FlushPeriod(); ++i) announcing.Update(1);
    const Bytes got = listener.Receive(200);
    EXPECT_EQ(got, Hex("4d 69 72 61 76 00 00 00 00 00 00 00 00 01 00 05 00 4d 69 72 61 76 00 01 01 00"));
}

// The joining machine's side, against a host of our own on another loopback
// address and the same port.
TEST(JoiningMachine, ListsTheHostJoinsAndHoldsCommandsUntilTheGameStarts) {
    TestSupport::ResetSingletons();
    NetworkSettings hostSettings = SecondAddressHost();
    const uint16_t port = hostSettings.port;
    hostSettings.announcementAddress = "127.0.0.1";
    NetworkManager::EventList hostIn;
    NetworkManager host(true, hostSettings, &hostIn);
    ASSERT_EQ(host.GetBoundPort(), port);
    host.SetHandler(std::make_unique<ServerEventHandler>(host));

    NetworkSettings clientSettings = Loopback();
    clientSettings.port = port;
    UseNetworkSettings(clientSettings);
    GlobalGameState::Instance()->SetFlag(GlobalGameState::kTeam, 1);
    TestSupport::EventRecorder rec;
    rec.Listen<EventUpdateServerList, EventTypes::EventUpdateStartGame>();
    {
        GameLogicView::NetworkClientLogic client;
        auto* handler = dynamic_cast<ClientEventHandler*>(client.GetManager()->GetHandler());
        ASSERT_TRUE(handler);
        auto frame = [&] {
            host.Update(16);
            client.OnUpdate(16);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        for (int i = 0; i < 400 && rec.Count<EventUpdateServerList>() == 0; ++i) frame();
        ASSERT_EQ(rec.Count<EventUpdateServerList>(), 1u);
        const auto* row = rec.Of<EventUpdateServerList>()[0]->GetPayload();
        EXPECT_EQ(row->gameName, "Mirav");
        EXPECT_EQ(ntohl(row->address.sin_addr.s_addr), 0x7F000002u);
        EXPECT_EQ(ntohs(row->address.sin_port), port);

        EventSystem::QueueEvent(std::make_shared<EventConnectToServer>(row->socket, row->address));
        for (int i = 0; i < 100 && !(handler->IsConnected() && host.GetPeer(0)); ++i) frame();
        ASSERT_TRUE(handler->IsConnected());
        EXPECT_EQ(client.GetManager()->GetOwnId(), 0);  // the first slot
        EXPECT_EQ(GlobalGameState::Instance()->GetFlag(GlobalGameState::kClientIdAssigned), 1);
        ASSERT_TRUE(host.GetPeer(0));
        EXPECT_TRUE(host.GetPeer(0)->awaitingJoin);
        // The attempt named the player's team; the server view gets it.
        bool attempt = false;
        for (const auto& e : hostIn)
            if (auto* c = dynamic_cast<EventClientConnect*>(e.get())) attempt = c->GetPayload()->team == 1;
        EXPECT_TRUE(attempt);
        hostIn.clear();

        // Before the start the machine's commands stay home; keep-alives go
        // every frame and keep its slot on the host.
        EventSystem::QueueEvent(Move(7));
        for (int i = 0; i < 30; ++i) frame();
        EXPECT_TRUE(hostIn.empty());
        EXPECT_LT(host.GetPeer(0)->silence, 200u);

        // The host confirms the player: snapshot and start.
        host.SendEvent(std::make_shared<EventTypes::EventUpdateGameIDs>(0, 7, 1));
        for (int i = 0; i < 30 && rec.Count<EventTypes::EventUpdateStartGame>() == 0; ++i) frame();
        ASSERT_EQ(rec.Count<EventTypes::EventUpdateStartGame>(), 1u);
        EXPECT_EQ(host.GetPeer(0)->actorId, 7);
        EventSystem::QueueEvent(Move(7));
        for (int i = 0; i < 10 && hostIn.empty(); ++i) frame();
        ASSERT_EQ(hostIn.size(), 1u);
        EXPECT_EQ(hostIn[0]->GetTypeHash(), EventTypes::EventCommandActorMove::GetStaticType().hash);
        EXPECT_EQ(host.GetStats().dropped, 0u);
    }
    TestSupport::ResetSingletons();
}

// A host that never answers: after the silence limit the attempt ends, the
// game-over goes to the views, and the machine lists hosts again.
TEST_F(ClientFixture, AnUnansweredAttemptTimesOutAndHostsAreListedAgain) {
    TestSupport::EventRecorder rec;
    rec.Listen<EventTypes::EventUpdateGameOver, EventUpdateServerList>();
    UdpSocket silentHost;

    Connect(silentHost);
    EXPECT_TRUE(handler->IsConnecting());
    for (int i = 0; i < 10; ++i) client->Update(1000);
    EXPECT_TRUE(handler->IsConnecting());  // 10000 ms is not more than the limit
    client->Update(1);
    client->Update(1);
    EXPECT_FALSE(handler->IsConnecting());
    EXPECT_FALSE(handler->IsConnected());
    EXPECT_EQ(handler->GetFailedAttempts(), 1u);
    EXPECT_EQ(client->GetPeer(0), nullptr);
    EventSystem::ProcessEventQueue();
    ASSERT_EQ(rec.Count<EventTypes::EventUpdateGameOver>(), 1u);
    EXPECT_EQ(rec.Of<EventTypes::EventUpdateGameOver>()[0]->GetPayload()->winningTeam, 255);

    // An announcement is listed again.
    silentHost.SendTo(client->GetBoundPort(), Datagram(0, 0, std::make_shared<EventServerBroadcast>("Mirav", 0, 0, 1)));
    Receive();
    EventSystem::ProcessEventQueue();
    EXPECT_EQ(rec.Count<EventUpdateServerList>(), 1u);
}

// On a joined machine only its host is heard: datagrams from other
// addresses (sender id 0 or not) and from the host's address under another
// sender id change nothing, however host-like their events.
TEST_F(ClientFixture, OnlyTheChosenHostIsHeard) {
    TestSupport::EventRecorder rec;
    rec.Listen<EventUpdateServerList>();
    UdpSocket host, stranger;
    Connect(host);
    host.SendTo(client->GetBoundPort(), Datagram(0, 1, std::make_shared<EventAssignClientID>(2), true));
    Receive();
    ASSERT_TRUE(handler->IsConnected());
    ASSERT_EQ(client->GetOwnId(), 2);
    in.clear();

    struct Case {
        const char* name;
        const UdpSocket* from;
        uint8_t sender;
        EventPtr event;
    };
    const Case forged[] = {
        {"stranger: game over", &stranger, 0, std::make_shared<EventTypes::EventUpdateGameOver>(1, 0)},
        {"stranger: actor moved", &stranger, 0,
         std::make_shared<EventTypes::EventUpdateActorMove>(3, Vector3(9, 9, 9), Quaternion(1, 0, 0, 0))},
        {"stranger: start of game", &stranger, 0, std::make_shared<EventTypes::EventUpdateStartGame>()},
        {"stranger: another client id", &stranger, 0, std::make_shared<EventAssignClientID>(1)},
        {"stranger: an announcement while joined", &stranger, 0,
         std::make_shared<EventServerBroadcast>("Mirav", 0, 0, 1)},
        {"host's address, another sender id: game over", &host, 1,
         std::make_shared<EventTypes::EventUpdateGameOver>(1, 0)},
    };
    uint16_t id = 10;
    for (const Case& c : forged) {
        c.from->SendTo(client->GetBoundPort(), Datagram(c.sender, id++, c.event));
        Receive();
        EXPECT_TRUE(in.empty()) << c.name;
        in.clear();
    }
    EventSystem::ProcessEventQueue();
    EXPECT_EQ(rec.Count<EventUpdateServerList>(), 0u);
    EXPECT_EQ(client->GetOwnId(), 2);
    EXPECT_EQ(GlobalGameState::Instance()->GetFlag(GlobalGameState::kGameStarted), 0);
    EXPECT_FALSE(client->IsGameStarted());

    // The host itself is heard.
    host.SendTo(client->GetBoundPort(), Datagram(0, id++, std::make_shared<EventTypes::EventUpdateGameOver>(1, 0)));
    Receive();
    EXPECT_EQ(in.size(), 1u);
}

TEST_F(HostFixture, AForcedMoveGoesReliablyToTheNamedMachineOnly) {
    UdpSocket a, b;
    ASSERT_EQ(Join(a, 1), 0);
    ASSERT_EQ(Join(b, 1), 1);
    host->FlushOutgoing(0);
    while (!a.Receive(20).empty()) {
    }
    while (!b.Receive(20).empty()) {
    }
    EventTypes::EventUpdateActorMove move(9, Vector3(1, 2, 3), Quaternion(1, 0, 0, 0));
    host->SendEvent(std::make_shared<EventTypes::EventForcedActorUpdate>(move, 1));
    host->PackOutgoingEvents();
    host->FlushOutgoing(0);
    EXPECT_TRUE(a.Receive(100).empty());
    const Bytes got = b.Receive(500);
    Packet p;
    ASSERT_TRUE(p.ReadHeader(got.data(), static_cast<uint32_t>(got.size())));
    EXPECT_EQ(p.reliable, 1);
    p.ResetCursor();
    // One indexed move reads the same as a move packet of one move.
    ASSERT_TRUE(p.IsMovePacket());
    auto e = p.ReadBareMove();
    auto* m = dynamic_cast<EventTypes::EventUpdateActorMove*>(e.get());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetPayload()->actorId, 9);
    EXPECT_FLOAT_EQ(m->GetPayload()->position.z, 3.0f);
}

// ---- the challenge, the rate limit and rejoins ----------------------------------

namespace {

// What a machine reads from its socket for a while: every datagram.
std::vector<Bytes> Drain(const UdpSocket& s, int firstWaitMs = 50) {
    std::vector<Bytes> out;
    for (Bytes d = s.Receive(firstWaitMs); !d.empty(); d = s.Receive(5)) out.push_back(d);
    return out;
}

}  // namespace

// An attempt is answered by one datagram no bigger than itself, and nothing
// is taken before its challenge comes back: an echo from elsewhere, a wrong
// echo or an echo under another slot gives nothing; the right one gives the
// slot, and the host's reliable chain to the machine goes on from the cookie.
TEST_F(HostFixture, OnlyTheEchoOfTheChallengeGivesASlot) {
    UdpSocket m, other;
    const Bytes attempt = Datagram(0, 7, std::make_shared<EventClientConnect>(1));
    m.SendTo(host->GetBoundPort(), attempt);
    Pump(*host);
    const std::vector<Bytes> answers = Drain(m, 300);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_LE(answers[0].size(), attempt.size() + 1);
    uint16_t cookie = 0;
    int slot = -1;
    ASSERT_TRUE(ReadChallenge(answers[0], cookie, slot));
    EXPECT_EQ(slot, 0);
    EXPECT_NE(cookie, 0);
    EXPECT_EQ(handler->SlotOfAddress(m.Address()), -1);
    EXPECT_EQ(host->GetConnectedCount(), 0);
    EXPECT_TRUE(incoming.empty());

    struct Case {
        const char* name;
        const UdpSocket* from;
        uint8_t sender;
        uint16_t ack;
    };
    const Case wrong[] = {
        {"the cookie from another port", &other, 0, cookie},
        {"another cookie", &m, 0, static_cast<uint16_t>(cookie == 1 ? 2 : cookie - 1)},
        {"nothing acknowledged yet", &m, 0, 0},
    };
    uint16_t id = 8;
    for (const Case& c : wrong) {
        c.from->SendTo(host->GetBoundPort(), Datagram(c.sender, id++, nullptr, false, c.ack));
        Pump(*host);
        EXPECT_EQ(host->GetConnectedCount(), 0) << c.name;
        EXPECT_EQ(handler->SlotOfAddress(c.from->Address()), -1) << c.name;
    }
    m.SendTo(host->GetBoundPort(), Datagram(0, id++, nullptr, false, cookie));
    Pump(*host);
    ASSERT_EQ(handler->SlotOfAddress(m.Address()), 0);
    EXPECT_EQ(host->GetConnectedCount(), 1);
    // The server view hears of the attempt once, with its team.
    ASSERT_EQ(incoming.size(), 1u);
    auto* joined = dynamic_cast<EventClientConnect*>(incoming[0].get());
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->GetPayload()->team, 1);
    EXPECT_EQ(handler->GetJoinStats().admitted, 1u);

    // The next reliable packet to it follows the challenge in the chain.
    host->SendEvent(std::make_shared<EventClientIsAlive>(0));
    host->PackOutgoingEvents();
    host->FlushOutgoing(0);
    const Bytes next = m.Receive(300);
    Packet p;
    ASSERT_TRUE(p.ReadHeader(next.data(), static_cast<uint32_t>(next.size())));
    EXPECT_EQ(p.reliable, 1);
    EXPECT_EQ(p.previousReliableId, cookie);
    EXPECT_NE(p.id, cookie);
}

// A flood of attempts, fresh and replayed, from many addresses that never
// echo: each address gets a few small answers at most, no slot is taken,
// the tables stay bounded, and real machines join meanwhile.
TEST_F(HostFixture, AFloodOfAttemptsTakesNoSlotAndLocksNobodyOut) {
    std::vector<std::unique_ptr<UdpSocket>> flooders;
    for (int i = 1; i <= 24; ++i)
        flooders.push_back(std::make_unique<UdpSocket>(("127.0.7." + std::to_string(i)).c_str()));
    UdpSocket honestA("127.0.8.1"), honestB("127.0.8.2");
    const Bytes replayed = Datagram(0, 1, std::make_shared<EventClientConnect>(0));
    uint64_t sent = 0;
    auto flood = [&](int rounds) {
        for (int r = 0; r < rounds; ++r) {
            for (auto& f : flooders) {
                f->SendTo(host->GetBoundPort(), Datagram(0, static_cast<uint16_t>(100 + r), std::make_shared<EventClientConnect>(1)));
                f->SendTo(host->GetBoundPort(), replayed);
                sent += 2;
            }
            Pump(*host, 1);
        }
    };
    flood(20);
    EXPECT_EQ(Join(honestA, 1), 0);
    flood(20);
    EXPECT_EQ(Join(honestB, 1), 1);
    flood(10);
    Pump(*host);

    size_t answers = 0;
    for (auto& f : flooders) {
        const size_t got = Drain(*f, 20).size();
        // All within about a second: the burst and a refill or two.
        EXPECT_LE(got, JoinGate::kBurst + 3u);
        answers += got;
    }
    EXPECT_LT(answers, sent / 10);
    EXPECT_EQ(host->GetConnectedCount(), 2);
    EXPECT_EQ(host->GetPeer(2), nullptr);
    EXPECT_LE(handler->GetJoinGate().PendingCount(), JoinGate::kMaxPending);
    EXPECT_LE(handler->GetJoinGate().SourceCount(), JoinGate::kMaxSources);
    EXPECT_GT(handler->GetJoinStats().rateLimited, 0u);
}

// A joined machine that says it leaves frees its slot at once (its player
// goes to a bot) and can join again; one that comes back from the same
// address and port as a new connection (it echoes a new challenge) gets a
// fresh slot in place of the old; a duplicated attempt of a joined machine,
// which it does not echo, changes nothing.
TEST_F(HostFixture, LeavingOrComingBackAsANewConnectionGivesAFreshSlot) {
    TestSupport::EventRecorder bots;
    bots.Listen<EventClientToBot>();
    UdpSocket m;
    auto confirm = [&](int16_t actor) {
        host->SendEvent(std::make_shared<EventTypes::EventUpdateGameIDs>(0, actor, 0));
        host->PackOutgoingEvents();
        host->FlushOutgoing(0);
        Drain(m, 20);
        EXPECT_EQ(host->GetPeer(0)->actorId, actor);
    };
    ASSERT_EQ(Join(m, 1), 0);
    confirm(5);

    // Leaving, then joining again at once.
    // Unreliable, it could come from anyone; in the machine's reliable chain
    // it counts.
    m.SendTo(host->GetBoundPort(), Datagram(0, 3, std::make_shared<EventClientLeaving>(0), false, AckFor(m)));
    Pump(*host);
    ASSERT_TRUE(host->GetPeer(0));
    m.SendTo(host->GetBoundPort(), Datagram(0, 4, std::make_shared<EventClientLeaving>(0), true, AckFor(m)));
    Pump(*host);
    EXPECT_EQ(host->GetPeer(0), nullptr);
    EXPECT_EQ(host->GetConnectedCount(), 0);
    EventSystem::ProcessEventQueue();
    ASSERT_EQ(bots.Count<EventClientToBot>(), 1u);
    EXPECT_EQ(bots.Of<EventClientToBot>()[0]->GetPayload()->actorId, 5);
    ASSERT_EQ(Join(m, 10), 0);
    EXPECT_EQ(host->GetPeer(0)->actorId, -1);  // fresh: no player until confirmed
    confirm(6);

    // A duplicated attempt: challenged, but the joined machine answers with
    // its own chain's acknowledgement.
    m.SendTo(host->GetBoundPort(), Datagram(0, 10, std::make_shared<EventClientConnect>(0)));
    Pump(*host);
    ASSERT_EQ(Drain(m).size(), 1u);
    m.SendTo(host->GetBoundPort(), Datagram(0, 12, nullptr, false, AckFor(m)));
    Pump(*host);
    EXPECT_EQ(host->GetPeer(0)->actorId, 6);
    EventSystem::ProcessEventQueue();
    EXPECT_EQ(bots.Count<EventClientToBot>(), 1u);

    // The machine's game ended without a word and a new one asks from the
    // same address and port: its echo replaces the old connection.
    const uint16_t oldChain = host->GetPeer(0)->lastReliableSent;
    ASSERT_EQ(Join(m, 1), 0);
    EXPECT_NE(host->GetPeer(0)->lastReliableSent, oldChain);  // a chain of its own, from its challenge
    EXPECT_EQ(host->GetPeer(0)->actorId, -1);
    EXPECT_EQ(host->GetConnectedCount(), 1);
    EventSystem::ProcessEventQueue();
    ASSERT_EQ(bots.Count<EventClientToBot>(), 2u);
    EXPECT_EQ(bots.Of<EventClientToBot>()[1]->GetPayload()->actorId, 6);
    EXPECT_EQ(handler->GetJoinStats().replaced, 1u);

    // Nobody leaves in another's name.
    UdpSocket n;
    ASSERT_EQ(Join(n, 1), 1);
    n.SendTo(host->GetBoundPort(), Datagram(1, 3, std::make_shared<EventClientLeaving>(0), true, AckFor(n)));
    m.SendTo(host->GetBoundPort(), Datagram(1, 30, std::make_shared<EventClientLeaving>(1), true, AckFor(m)));
    Pump(*host);
    EXPECT_TRUE(host->GetPeer(0));
    EXPECT_TRUE(host->GetPeer(1));
}

// A machine whose attempts crossed the host's answer: it asked twice before
// the challenge reached it, and once more after it held its slot. That late
// attempt draws a second challenge; an echo of it in the machine's name after
// the machine went on acknowledging our traffic (its own late echo, one of
// its acknowledgements naming the cookie by chance, or a forger's guess: the
// host cannot tell them apart) leaves its slot, player and chain alone. Only
// an echo after silence since the challenge is a new game of the machine.
TEST_F(HostFixture, AJoinedMachineIsReplacedOnlyByAnEchoAfterItFellSilent) {
    TestSupport::EventRecorder bots;
    bots.Listen<EventClientToBot>();
    UdpSocket m;
    m.SendTo(host->GetBoundPort(), Datagram(0, 1, std::make_shared<EventClientConnect>(0)));
    m.SendTo(host->GetBoundPort(), Datagram(0, 2, std::make_shared<EventClientConnect>(0)));
    Pump(*host);
    const std::vector<Bytes> crossed = Drain(m, 300);
    ASSERT_EQ(crossed.size(), 2u);
    uint16_t cookie = 0, again = 0;
    int slot = -1, slotAgain = -1;
    ASSERT_TRUE(ReadChallenge(crossed[0], cookie, slot));
    ASSERT_TRUE(ReadChallenge(crossed[1], again, slotAgain));
    EXPECT_EQ(again, cookie);
    EXPECT_EQ(slotAgain, slot);
    m.SendTo(host->GetBoundPort(), Datagram(static_cast<uint8_t>(slot), 3, nullptr, false, cookie));
    Pump(*host);
    ASSERT_EQ(handler->SlotOfAddress(m.Address()), 0);
    host->SendEvent(std::make_shared<EventTypes::EventUpdateGameIDs>(0, 5, 0));
    host->PackOutgoingEvents();
    host->FlushOutgoing(0);
    Drain(m, 20);
    ASSERT_EQ(host->GetPeer(0)->actorId, 5);

    // The late attempt, packed after the slot came: in the machine's name,
    // acknowledging its chain. Returns the cookie of the challenge it draws.
    uint16_t id = 4;
    auto lateAttempt = [&] {
        m.SendTo(host->GetBoundPort(), Datagram(0, id++, std::make_shared<EventClientConnect>(0), false, AckFor(m)));
        Pump(*host);
        const std::vector<Bytes> got = Drain(m);
        uint16_t c = 0;
        int s = -1;
        EXPECT_EQ(got.size(), 1u);
        EXPECT_TRUE(!got.empty() && ReadChallenge(got.back(), c, s) && s == 0);
        return c;
    };

    const uint16_t second = lateAttempt();
    const uint16_t chain = host->GetPeer(0)->lastReliableSent;
    m.SendTo(host->GetBoundPort(), Datagram(0, id++, nullptr, false, AckFor(m)));
    m.SendTo(host->GetBoundPort(), Datagram(0, id++, nullptr, false, second));
    Pump(*host);
    ASSERT_TRUE(host->GetPeer(0));
    EXPECT_EQ(host->GetPeer(0)->actorId, 5);
    EXPECT_EQ(host->GetPeer(0)->lastReliableSent, chain);
    EXPECT_EQ(host->GetConnectedCount(), 1);
    EXPECT_EQ(handler->GetJoinStats().replaced, 0u);
    EXPECT_EQ(handler->GetJoinStats().keptLive, 1u);
    EXPECT_EQ(handler->GetJoinStats().admitted, 1u);
    // Its commands still count.
    incoming.clear();
    m.SendTo(host->GetBoundPort(), Datagram(0, id++, Move(5), false, AckFor(m)));
    Pump(*host);
    ASSERT_EQ(incoming.size(), 1u);
    EXPECT_TRUE(dynamic_cast<EventTypes::EventCommandActorMove*>(incoming[0].get()));
    EventSystem::ProcessEventQueue();
    EXPECT_EQ(bots.Count<EventClientToBot>(), 0u);

    // Silent since the challenge: a new game from that address and port,
    // which takes the slot over.
    const uint16_t third = lateAttempt();
    m.SendTo(host->GetBoundPort(), Datagram(0, 1, nullptr, false, third));
    Pump(*host);
    ASSERT_TRUE(host->GetPeer(0));
    EXPECT_EQ(host->GetPeer(0)->actorId, -1);
    EXPECT_EQ(host->GetPeer(0)->lastReliableSent, third);
    EXPECT_EQ(handler->GetJoinStats().replaced, 1u);
    EventSystem::ProcessEventQueue();
    ASSERT_EQ(bots.Count<EventClientToBot>(), 1u);
    EXPECT_EQ(bots.Of<EventClientToBot>()[0]->GetPayload()->actorId, 5);
}

// A joining machine asks again about once a second until the host answers,
// then stops; its first answer is acknowledged by its next datagram.
TEST_F(ClientFixture, AnUnansweredAttemptIsSentAgainEverySecondUntilAnswered) {
    UdpSocket host;
    ForwardAttempts();
    Connect(host);
    EventSystem::ProcessEventQueue();
    std::vector<uint32_t> at;
    auto heard = [&] {
        for (const Bytes& d : Drain(host, 2)) {
            Packet p;
            if (!p.ReadHeader(d.data(), static_cast<uint32_t>(d.size()))) continue;
            p.ResetCursor();
            auto e = p.ReadEvent();
            if (dynamic_cast<EventClientConnect*>(e.get())) at.push_back(client->GetClock());
        }
    };
    for (int i = 0; i < 35; ++i) {
        client->Update(100);
        heard();
    }
    ASSERT_GE(at.size(), 4u);
    EXPECT_LE(at.size(), 5u);
    for (size_t i = 1; i < at.size(); ++i) {
        EXPECT_GE(at[i] - at[i - 1], 900u) << i;
        EXPECT_LE(at[i] - at[i - 1], 1200u) << i;
    }
    EXPECT_EQ(handler->GetAttemptsSent(), at.size());

    host.SendTo(client->GetBoundPort(), Datagram(0, 4242, std::make_shared<EventAssignClientID>(1), true));
    Receive();
    ASSERT_TRUE(handler->IsConnected());
    at.clear();
    uint16_t acked = 0;
    for (int i = 0; i < 20; ++i) {
        client->Update(100);
        for (const Bytes& d : Drain(host, 2)) {
            Packet p;
            if (!p.ReadHeader(d.data(), static_cast<uint32_t>(d.size()))) continue;
            if (!acked) acked = p.ack;
            EXPECT_EQ(p.senderId, 1);
            p.ResetCursor();
            auto e = p.ReadEvent();
            if (dynamic_cast<EventClientConnect*>(e.get())) at.push_back(client->GetClock());
        }
    }
    EXPECT_TRUE(at.empty()) << "attempts after the answer";
    EXPECT_EQ(acked, 4242);
}

// Frames shorter than the packing period: a retry queued in one waits for
// the next packing, and the host's answer may come in before it. Once the
// machine holds its slot that attempt stays home; it would only draw another
// challenge to the joined machine.
TEST_F(ClientFixture, AnAttemptQueuedBeforeTheAnswerDoesNotLeaveAfterIt) {
    UdpSocket host;
    ForwardAttempts();
    Connect(host);
    EventSystem::ProcessEventQueue();
    auto attempts = [&](uint16_t* ack = nullptr, int waitMs = 2) {
        size_t n = 0;
        for (const Bytes& d : Drain(host, waitMs)) {
            Packet p;
            if (!p.ReadHeader(d.data(), static_cast<uint32_t>(d.size()))) continue;
            if (ack) *ack = p.ack;
            p.ResetCursor();
            if (dynamic_cast<EventClientConnect*>(p.ReadEvent().get())) ++n;
        }
        return n;
    };
    while (handler->GetAttemptsSent() < 2 && client->GetClock() < 3000) client->Update(1);
    ASSERT_EQ(handler->GetAttemptsSent(), 2u);
    ASSERT_EQ(attempts(nullptr, 20), 1u) << "the retry left in the frame it was made (packing period "
                        << NetworkManager::FlushPeriod() << " ms divides the retry time)";

    host.SendTo(client->GetBoundPort(), Datagram(0, 4242, std::make_shared<EventAssignClientID>(1), true));
    Receive();
    ASSERT_TRUE(handler->IsConnected());
    uint16_t ack = 0;
    for (int i = 0; i < 3 * static_cast<int>(NetworkManager::FlushPeriod()); ++i) {
        client->Update(1);
        EXPECT_EQ(attempts(&ack), 0u) << "an attempt left after the answer, at " << client->GetClock();
    }
    EXPECT_EQ(ack, 4242);
}

// A player leaves a host and joins it again at once, from the same address
// and port (the game binds its configured port): the host has freed the slot
// on its word and gives a fresh one. A game that ended without a word (its
// process gone) and comes back is a new connection and gets the slot too.
// Each rejoin takes less than two seconds.
TEST(JoiningMachine, LeavesAndJoinsTheSameHostAgainWithinTwoSeconds) {
    TestSupport::ResetSingletons();
    NetworkSettings hostSettings = SecondAddressHost();
    const uint16_t port = hostSettings.port;
    NetworkManager::EventList hostIn;
    NetworkManager host(true, hostSettings, &hostIn);
    ASSERT_EQ(host.GetBoundPort(), port);
    auto h = std::make_unique<ServerEventHandler>(host);
    ServerEventHandler* hostHandler = h.get();
    host.SetHandler(std::move(h));
    sockaddr_in hostAddress{};
    MakeAddress("127.0.0.2", port, hostAddress);

    NetworkSettings clientSettings = Loopback();
    clientSettings.port = port;
    UseNetworkSettings(clientSettings);
    TestSupport::EventRecorder rec;
    rec.Listen<EventClientToBot>();
    GlobalGameState* state = GlobalGameState::Instance();

    std::unique_ptr<GameLogicView::NetworkClientLogic> client;
    auto frame = [&] {
        host.Update(16);
        if (client) client->OnUpdate(16);
        EventSystem::ProcessEventQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // A new game on this machine joins the host; true when it has its slot
    // and the host has confirmed its player.
    auto join = [&](int16_t actor) {
        state->SetFlag(GlobalGameState::kClientIdAssigned, 0);
        state->SetFlag(GlobalGameState::kGameStarted, 0);
        client = std::make_unique<GameLogicView::NetworkClientLogic>();
        EventSystem::QueueEvent(std::make_shared<EventConnectToServer>(client->GetManager()->GetSocket(), hostAddress));
        auto* handler = dynamic_cast<ClientEventHandler*>(client->GetManager()->GetHandler());
        auto admitted = [&] { return handler->IsConnected() && host.GetPeer(0) && host.GetPeer(0)->awaitingJoin; };
        for (int i = 0; i < 200 && !admitted(); ++i) frame();
        if (!admitted()) {
            const auto& st = hostHandler->GetJoinStats();
            ADD_FAILURE() << "not admitted: connected=" << handler->IsConnected() << " peer=" << (host.GetPeer(0) != nullptr)
                          << " attempts=" << st.attempts << " challenges=" << st.challenges << " limited=" << st.rateLimited
                          << " admitted=" << st.admitted << " stale=" << st.staleAcks << " pending=" << hostHandler->GetJoinGate().PendingCount();
            return false;
        }
        host.SendEvent(std::make_shared<EventTypes::EventUpdateGameIDs>(0, actor, 0));
        for (int i = 0; i < 50 && host.GetPeer(0)->actorId != actor; ++i) frame();
        EXPECT_EQ(host.GetPeer(0)->actorId, actor);
        EXPECT_EQ(host.GetConnectedCount(), 1);
        return host.GetPeer(0)->actorId == actor && host.GetConnectedCount() == 1;
    };
    using Clock = std::chrono::steady_clock;

    ASSERT_TRUE(join(7));
    const uint16_t clientPort = ntohs(host.GetPeer(0)->address.sin_port);
    EXPECT_EQ(clientPort, port);

    // Leaving says so: the slot is free at once, its player goes to a bot.
    auto left = Clock::now();
    client.reset();
    for (int i = 0; i < 20 && host.GetPeer(0); ++i) frame();
    EXPECT_EQ(host.GetPeer(0), nullptr);
    EXPECT_EQ(hostHandler->GetJoinStats().left, 1u);
    ASSERT_EQ(rec.Count<EventClientToBot>(), 1u);
    EXPECT_EQ(rec.Of<EventClientToBot>()[0]->GetPayload()->actorId, 7);
    ASSERT_TRUE(join(8));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - left).count(), 2.0);
    EXPECT_EQ(ntohs(host.GetPeer(0)->address.sin_port), port);

    // Gone without a word (the network torn down under the game), then back.
    left = Clock::now();
    NetworkManager::DestroyInstance();
    client.reset();
    ASSERT_TRUE(host.GetPeer(0));
    ASSERT_TRUE(join(9));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - left).count(), 2.0);
    EXPECT_EQ(hostHandler->GetJoinStats().replaced, 1u);
    EXPECT_EQ(host.GetConnectedCount(), 1);
    ASSERT_EQ(rec.Count<EventClientToBot>(), 2u);
    EXPECT_EQ(rec.Of<EventClientToBot>()[1]->GetPayload()->actorId, 8);

    // And the joined game is heard: its keep-alives hold the slot.
    host.GetPeer(0)->silence = 5000;
    for (int i = 0; i < 80; ++i) frame();
    EXPECT_LT(host.GetPeer(0)->silence, 2000u);
    client.reset();
    TestSupport::ResetSingletons();
}

// Two machines asking at the same moment are offered different slots (each
// takes the slot of the challenge it receives, so a shared offer would leave
// the slower one waiting for nothing), and both get in, a flood's
// challenges out or not; a later attempt
// from one of them keeps the team of its first (a forger of its address
// cannot change it).
TEST_F(HostFixture, MachinesAskingAtOnceAreOfferedDifferentSlots) {
    // Even while a flood's challenges (never echoed) are out for every slot.
    std::vector<std::unique_ptr<UdpSocket>> flood;
    for (int i = 1; i <= 10; ++i) {
        flood.push_back(std::make_unique<UdpSocket>(("127.0.9." + std::to_string(i)).c_str()));
        flood.back()->SendTo(host->GetBoundPort(), Datagram(0, 1, std::make_shared<EventClientConnect>(0)));
    }
    Pump(*host);
    UdpSocket a, b;
    a.SendTo(host->GetBoundPort(), Datagram(0, 1, std::make_shared<EventClientConnect>(1)));
    b.SendTo(host->GetBoundPort(), Datagram(0, 1, std::make_shared<EventClientConnect>(0)));
    Pump(*host);
    a.SendTo(host->GetBoundPort(), Datagram(0, 2, std::make_shared<EventClientConnect>(0)));
    Pump(*host);
    uint16_t cookieA = 0, cookieB = 0;
    int slotA = -1, slotB = -1;
    ASSERT_TRUE(ReadChallenge(a.Receive(300), cookieA, slotA));
    ASSERT_TRUE(ReadChallenge(b.Receive(300), cookieB, slotB));
    EXPECT_NE(slotA, slotB);
    uint16_t again = 0;
    int slotAgain = -1;
    ASSERT_TRUE(ReadChallenge(a.Receive(300), again, slotAgain));
    EXPECT_EQ(again, cookieA);  // the same challenge again
    EXPECT_EQ(slotAgain, slotA);
    b.SendTo(host->GetBoundPort(), Datagram(static_cast<uint8_t>(slotB), 3, nullptr, false, cookieB));
    a.SendTo(host->GetBoundPort(), Datagram(static_cast<uint8_t>(slotA), 3, nullptr, false, cookieA));
    Pump(*host);
    EXPECT_EQ(handler->SlotOfAddress(a.Address()), slotA);
    EXPECT_EQ(handler->SlotOfAddress(b.Address()), slotB);
    ASSERT_EQ(incoming.size(), 2u);
    EXPECT_EQ(dynamic_cast<EventClientConnect*>(incoming[0].get())->GetPayload()->team, 0);  // b's
    EXPECT_EQ(dynamic_cast<EventClientConnect*>(incoming[1].get())->GetPayload()->team, 1);  // a's first
}

// A slot offered and answered, but the host never sends the game (another
// machine got that slot first): after a while the machine asks again as a
// new connection, and takes the slot of the next challenge; a host that
// keeps talking keeps it.
TEST_F(ClientFixture, AnOfferThatComesToNothingIsAskedForAgain) {
    UdpSocket host;
    Connect(host);
    host.SendTo(client->GetBoundPort(), Datagram(0, 4242, std::make_shared<EventAssignClientID>(1), true));
    Receive();
    ASSERT_TRUE(handler->IsConnected());
    Drain(host, 5);
    std::vector<Packet> asked;
    for (int i = 0; i < 35 && asked.empty(); ++i) {
        client->Update(100);
        for (const Bytes& d : Drain(host, 2)) {
            Packet p;
            if (!p.ReadHeader(d.data(), static_cast<uint32_t>(d.size()))) continue;
            p.ResetCursor();
            auto e = p.ReadEvent();
            if (dynamic_cast<EventClientConnect*>(e.get())) asked.push_back(p);
        }
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_GE(client->GetClock(), ClientEventHandler::kUnconfirmedMs);
    EXPECT_EQ(asked[0].senderId, 0);
    EXPECT_EQ(asked[0].ack, 0);  // a new connection: nothing taken yet
    EXPECT_TRUE(handler->IsConnecting());
    EXPECT_FALSE(handler->IsConnected());
    EXPECT_EQ(handler->GetRestarts(), 1u);
    EXPECT_EQ(GlobalGameState::Instance()->GetFlag(GlobalGameState::kClientIdAssigned), 0);

    // The next challenge gives slot 2, and this time the host talks on.
    host.SendTo(client->GetBoundPort(), Datagram(0, 777, std::make_shared<EventAssignClientID>(2), true));
    Receive();
    ASSERT_TRUE(handler->IsConnected());
    EXPECT_EQ(client->GetOwnId(), 2);
    for (int i = 0; i < 60; ++i) {
        if (i % 5 == 0) host.SendTo(client->GetBoundPort(), Datagram(0, static_cast<uint16_t>(800 + i), nullptr, false, 777));
        client->Update(100);
        Drain(host, 1);
    }
    EXPECT_TRUE(handler->IsConnected());
    EXPECT_EQ(handler->GetRestarts(), 1u);
}

// The logic confirms players in the order their machines were admitted; each
// confirmation (and its snapshot) goes to the machine whose player it is,
// whatever the slots' order.
TEST_F(HostFixture, ConfirmationsGoToTheMachinesInTheOrderTheyWereAdmitted) {
    UdpSocket first, second, third;
    ASSERT_EQ(Join(first, 1), 0);
    ASSERT_EQ(Join(second, 1), 1);
    // The first leaves before it is confirmed; the third gets its slot.
    first.SendTo(host->GetBoundPort(), Datagram(0, 5, std::make_shared<EventClientLeaving>(0), true, AckFor(first)));
    Pump(*host);
    ASSERT_EQ(host->GetPeer(0), nullptr);
    ASSERT_EQ(Join(third, 1), 0);
    host->SendEvent(std::make_shared<EventTypes::EventUpdateGameIDs>(0, 11, 1));  // the second's player
    host->PackOutgoingEvents();
    host->SendEvent(std::make_shared<EventTypes::EventUpdateGameIDs>(0, 12, 0));  // the third's
    host->PackOutgoingEvents();
    EXPECT_EQ(host->GetPeer(1)->actorId, 11);
    EXPECT_EQ(host->GetPeer(0)->actorId, 12);
}
