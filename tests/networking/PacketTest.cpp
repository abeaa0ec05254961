// The wire registry and the packet format: indices, the exact bytes of a
// packet, what fits, and reading that never passes the received bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "NetTestSupport.h"
#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/FlagEvents.h"
#include "events/types/NetworkEvents.h"
#include "networking/Connection.h"
#include "networking/EventRegistry.h"
#include "networking/Packet.h"

using namespace Networking;
using namespace NetTest;
using EventSystem::HashEventName;
using Geometry::Quaternion;
using Geometry::Vector3;

namespace {

// Copies only the first `used` bytes, so comparisons see what was written and not the rest of the
// buffer.
Bytes Used(const Packet& p) { return Bytes(p.Data(), p.Data() + p.used); }

// The ReadHeader result is not checked. Each test judges the packet by what its later reads
// return, and ResetCursor makes the first ReadEvent start at the first event.
Packet Received(const Bytes& datagram) {
    Packet p;
    p.ReadHeader(datagram.data(), static_cast<uint32_t>(datagram.size()));
    p.ResetCursor();
    return p;
}

}  // namespace

TEST(EventRegistryTest, IndicesFollowTheTableAndTheLaterOfTwoRegistrationsSends) {
    EventRegistry* r = EventRegistry::Instance();
    // There are 40 registered types at indices 0 to 39, which is why GetPrototype(40) returns null
    // further down.
    EXPECT_EQ(r->GetCount(), 40u);
    // An expected index of 0xFF means the hash has no index to send with.
    const std::pair<const char*, int> cases[] = {
        {"ServerBroadcast", 0},        {"ClientIsAlive", 3},          {"LtVJoinConfirmed", 4},
        {"LtVUpdateActorMove", 6},     {"VtLCommandPickUpBlock", 24}, {"LtoVCommandThrowBlock", 26},
        {"LtVCollision", 15},          {"LtVUpdateJump", 32},         {"LtVBotFollowPlyaer", 36},
        {"EventTest", 37},             {"LtVForcedActorUpdate", 0xFF}, {"EventConnectToServer", 0xFF},
        {"LtVEventUpdateServerList", 0xFF}, {"LtVCapPtCreated", 38},
        {"ClientLeaving", 39},
    };
    // Streaming the name into the failure message identifies which case broke.
    for (const auto& c : cases) EXPECT_EQ(r->GetIndex(HashEventName(c.first)), c.second) << c.first;
    // Every prototype is its index's type, and the earlier of a doubled
    // registration still reads.
    for (uint8_t i = 0; i < r->GetCount(); ++i) {
        ASSERT_NE(r->GetPrototype(i), nullptr);
        const uint8_t sendIndex = r->GetIndex(r->GetPrototype(i)->GetTypeHash());
        // Indices 11 and 12 hold the same types as 24 and 26. A hash lookup returns the later
        // registration, so those two prototypes map to 24 and 26 instead of back to themselves.
        if (i == 11 || i == 12) {
            EXPECT_EQ(sendIndex, i == 11 ? 24 : 26);
        } else {
            EXPECT_EQ(sendIndex, i);
        }
    }
    EXPECT_EQ(r->GetPrototype(40), nullptr);
    EXPECT_EQ(r->GetPrototype(0xFF), nullptr);

    // The registry is rebuilt from scratch, and a lookup after re-creation still gives the table's
    // index.
    EventRegistry::DestroyInstance();
    EventRegistry::CreateInstance();
    EXPECT_EQ(EventRegistry::Instance()->GetIndex(HashEventName("LtVFlagStatus")), 34);
}

TEST(EventRegistryTest, IndexElevenReadsAsAPickUpCommand) {
    // Both the earlier index 11 and the sending index 24 must decode to the pick-up command.
    for (uint8_t index : {11, 24}) {
        Packet p;
        // This follows the layout checked in HeaderNeedsMagicAndFourteenBytes. After the magic
        // come reliable 0, id 1, previous reliable 0, ack 0, sender 0 and an event count of 1. The
        // index byte and a little-endian actor id follow, so 2A 00 reads as 42.
        Bytes datagram = Hex("4D 69 72 61 76 00 01 00 00 00 00 00 00 01");
        datagram.push_back(index);
        datagram.push_back(0x2A);
        datagram.push_back(0x00);
        p = Received(datagram);
        auto e = std::dynamic_pointer_cast<EventTypes::EventCommandPickUpBlock>(p.ReadEvent());
        ASSERT_TRUE(e) << int(index);
        EXPECT_EQ(e->GetPayload()->actorId, 42);
    }
}

TEST(PacketTest, UnreliableJumpFromTheHostIsTheSeventeenBytesOfTheExample) {
    UdpSocket receiver;
    UdpSocket sending;
    // These counter values give each header field a distinct value. The id is lastPacketId + 1 =
    // 5, previousReliableId is lastReliableSent = 3, and ack is lastReliableReceived = 2.
    Connection c(sending.fd, receiver.Address());
    c.lastPacketId = 4;
    c.lastReliableSent = 3;
    c.lastReliableReceived = 2;
    Packet p(0);
    ASSERT_TRUE(p.AddIndexedEvent(std::make_shared<EventTypes::EventUpdateJump>(7)));
    c.QueuePacket(p, 0);
    ASSERT_EQ(c.pending.size(), 1u);
    // The header is followed by index 0x20 (32, the jump) and actor 07 00: 14 + 3 = 17 bytes.
    EXPECT_EQ(Used(c.pending.front()), Hex("4D 69 72 61 76 00 05 00 03 00 02 00 00 01 20 07 00"));
    c.SendPending(0);
    // An unreliable packet is not kept for re-sending.
    EXPECT_TRUE(c.unacknowledged.empty());
    // One byte more than `used` goes on the wire, the same 25-to-26 step as DatagramSize.
    EXPECT_EQ(receiver.Receive().size(), 18u);
}

TEST(PacketTest, AnnouncementIsTwentyFiveBytesUsedAndTwentySixSent) {
    Packet p(0);
    ASSERT_TRUE(p.AddIndexedEvent(std::make_shared<EventServerBroadcast>("Mirav", 0, 1, 1)));
    p.WriteHeader();
    // After the 14-byte header come index 00, a string length of 05 00, the five name bytes and
    // three one-byte fields (0, 1, 1): 14 + 1 + 2 + 5 + 3 = 25.
    EXPECT_EQ(Used(p), Hex("4D 69 72 61 76 00 00 00 00 00 00 00 00 01  00 05 00 4D 69 72 61 76 00 01 01"));
    EXPECT_EQ(p.DatagramSize(), 26u);
}

TEST(PacketTest, AnEventThatDoesNotFitLeavesThePacketAsItWas) {
    Packet p(0);
    auto create = std::make_shared<EventTypes::EventUpdateCreateActor>(
        1, Vector3(1, 2, 3), Quaternion(1, 0, 0, 0), Vector3(1, 1, 1), GameLogicView::ObjectState{}, 0,
        Vector3(1, 1, 1), "Player", HashEventName("Player"));
    int added = 0;
    while (p.AddIndexedEvent(create)) ++added;
    const uint16_t used = p.used;
    const uint8_t count = p.eventCount;
    EXPECT_EQ(count, added);
    EXPECT_LE(used, Packet::kMaxSize);
    EXPECT_FALSE(p.AddIndexedEvent(create));
    // A failed add must not advance the cursor or the count.
    EXPECT_EQ(p.used, used);
    EXPECT_EQ(p.eventCount, count);
    // The creation events make the packet reliable, and the jump added afterwards does not change
    // that.
    EXPECT_EQ(p.reliable, 1);
    // A smaller event still fits into what is left, where the cursor stayed.
    EXPECT_TRUE(p.AddIndexedEvent(std::make_shared<EventTypes::EventUpdateJump>(9)));
    p.WriteHeader();
    Packet r = Received(Used(p));
    for (int i = 0; i < added; ++i) ASSERT_TRUE(r.ReadEvent());
    auto jump = std::dynamic_pointer_cast<EventTypes::EventUpdateJump>(r.ReadEvent());
    ASSERT_TRUE(jump);
    EXPECT_EQ(jump->GetPayload()->actorId, 9);
}

TEST(PacketTest, FullPacketTravelsAsA1025ByteDatagram) {
    UdpSocket receiver;
    UdpSocket sending;
    Connection c(sending.fd, receiver.Address());
    Packet p(0);
    // A jump, 32 indexed moves of 31 bytes, then one-byte signals up to
    // exactly 1010 payload bytes.
    ASSERT_TRUE(p.AddIndexedEvent(std::make_shared<EventTypes::EventUpdateJump>(1)));
    auto move = std::make_shared<EventTypes::EventUpdateActorMove>(5, Vector3(1, 2, 3), Quaternion(1, 0, 0, 0));
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(p.AddIndexedEvent(move));
    while (p.used < Packet::kMaxSize)
        if (!p.AddIndexedEvent(std::make_shared<EventTypes::EventUpdateStartGame>())) break;
    ASSERT_EQ(p.used, Packet::kMaxSize);
    c.QueuePacket(p, 0);
    c.SendPending(0);
    Bytes got = receiver.Receive();
    ASSERT_EQ(got.size(), 1025u);
    Packet r = Received(got);
    int read = 0;
    while (read < r.eventCount && r.ReadEvent()) ++read;
    EXPECT_EQ(read, p.eventCount);
    EXPECT_FALSE(r.HasFailed());
}

TEST(PacketTest, CountStopsAt255Events) {
    Packet p(0);
    int added = 0;
    while (p.AddIndexedEvent(std::make_shared<EventTypes::EventUpdateStartGame>())) ++added;
    // 255 one-byte events need only 14 + 255 bytes, so the one-byte count is the limit here, not
    // the size.
    EXPECT_EQ(added, 255);
    EXPECT_EQ(p.eventCount, 255);
}

TEST(PacketTest, UnregisteredTypeIsWrittenWithIndexFF) {
    Packet p(0);
    ASSERT_TRUE(p.AddIndexedEvent(std::make_shared<EventTypes::EventUpdateGameOver>(1, 0)));
    ASSERT_TRUE(p.AddIndexedEvent(std::make_shared<EventConnectToServer>(3, sockaddr_in{})));
    // The game-over event takes bytes 14 to 16, so byte 17 is the second event's index. It is 0xFF
    // because that type is not registered.
    EXPECT_EQ(p.Data()[14 + 3], 0xFF);
}

TEST(PacketTest, SingleIndexedMoveReadsLikeAMovePacket) {
    auto move = std::make_shared<EventTypes::EventUpdateActorMove>(5, Vector3(1, 2, 3), Quaternion(1, 0, 0, 0));
    Packet indexed(0);
    ASSERT_TRUE(indexed.AddIndexedEvent(move));
    Packet bare(0);
    // WriteMoveIndex writes the move's index once, and AddBareEvent writes the payload without an
    // index. The test requires exactly the same bytes as one indexed move.
    bare.WriteMoveIndex();
    ASSERT_TRUE(bare.AddBareEvent(move));
    indexed.WriteHeader();
    bare.WriteHeader();
    EXPECT_EQ(Used(indexed), Used(bare));
    Packet r = Received(Used(bare));
    ASSERT_TRUE(r.IsMovePacket());
    auto got = std::dynamic_pointer_cast<EventTypes::EventUpdateActorMove>(r.ReadBareMove());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->GetPayload()->actorId, 5);
    EXPECT_EQ(got->GetPayload()->position.y, 2.0f);
}

// Bad input stops the reading; what was read before stays read.
TEST(PacketTest, ReadingStopsAtTheFirstEventTheBytesDoNotHold) {
    // The header is 13 bytes, with id 1 and unreliable. Each case's body supplies the count byte.
    const Bytes header = Hex("4D 69 72 61 76 00 01 00 00 00 00 00 00");
    struct Case {
        const char* what;
        Bytes body;  // count byte, then payload
        int readable;
    };
    const Case cases[] = {
        {"index past the table", Hex("02 20 07 00 26 01 00"), 1},
        {"index FF", Hex("02 FF 07 00 20 01 00"), 0},
        {"payload cut short", Hex("02 20 07 00 20 01"), 1},
        {"count beyond the payload", Hex("FF 20 07 00 20 08 00"), 2},
        {"string longer than the datagram", Hex("01 00 FF FF 4D 69"), 0},
        {"move count beyond the moves", Hex("03 06 01 00 00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 3F 00 00 00 00 "
                                            "00 00 00 00 00 00 00 00"),
         1},
        {"no payload at all", Hex("04"), 0},
    };
    for (const Case& c : cases) {
        Bytes datagram = header;
        datagram.insert(datagram.end(), c.body.begin(), c.body.end());
        Packet p = Received(datagram);
        // Packets that start with the move index are read with ReadBareMove, all others with
        // ReadEvent.
        const bool moves = p.IsMovePacket();
        int read = 0;
        for (int i = 0; i < p.eventCount; ++i) {
            if (!(moves ? p.ReadBareMove() : p.ReadEvent())) break;
            ++read;
        }
        EXPECT_EQ(read, c.readable) << c.what;
        // Stopping early must leave the packet marked failed, not merely out of events.
        EXPECT_TRUE(p.HasFailed()) << c.what;
        EXPECT_FALSE(p.ReadEvent()) << c.what;  // failure is for good
    }
}

TEST(PacketTest, HeaderNeedsMagicAndFourteenBytes) {
    Packet p;
    // The fields are the magic (0 to 4), reliable (5), id (6 to 7), previous reliable id (8 to 9),
    // ack (10 to 11), sender (12) and the event count (13), with multi-byte fields little-endian.
    const Bytes good = Hex("4D 69 72 61 76 01 02 00 01 00 09 00 03 00");
    EXPECT_TRUE(p.ReadHeader(good.data(), static_cast<uint32_t>(good.size())));
    EXPECT_EQ(p.reliable, 1);
    EXPECT_EQ(p.id, 2);
    EXPECT_EQ(p.previousReliableId, 1);
    EXPECT_EQ(p.ack, 9);
    EXPECT_EQ(p.senderId, 3);
    Bytes bad = good;
    bad[4] = 'w';
    EXPECT_FALSE(p.ReadHeader(bad.data(), static_cast<uint32_t>(bad.size())));
    // The right bytes cut to 13 are still refused, because the count byte is part of the header.
    EXPECT_FALSE(p.ReadHeader(good.data(), 13));
    // An empty receive (no datagram came) is no header either.
    EXPECT_FALSE(p.ReadHeader(Bytes().data(), 0));
    // A refused empty header leaves `received` at zero.
    EXPECT_EQ(p.received, 0);
}
