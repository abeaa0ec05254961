// Every event class in one table, checked against the classes the headers
// declare: built with sample values, serialised to the exact wire layout its
// fields have on the network (spelled out here field by field), read back
// through a prototype and compared field by field; its reliability; and every
// shortened payload refused.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <cxxabi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <typeinfo>

#include "WireImage.h"
#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/FlagEvents.h"
#include "events/types/InputEvents.h"
#include "events/types/NetworkEvents.h"
#include "events/types/ViewEvents.h"

using namespace WireImage;
using EventSystem::IEvent;
using Geometry::Quaternion;
using Geometry::Vector3;
using EvPtr = std::shared_ptr<IEvent>;

namespace {

// ---- field comparison -------------------------------------------------------
void ExpectSame(float a, float b, const std::string& what) {
    // Compares the float's bits, not its value, so 0.0 and -0.0 count as different and a NaN
    // matches only the same NaN bits; a round trip must give back exactly the bits that were
    // written.
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << what << ": " << a << " vs " << b;
}
// Each component is checked on its own so a failure names the axis, for example "field #1.y".
void ExpectSame(const Vector3& a, const Vector3& b, const std::string& what) {
    ExpectSame(a.x, b.x, what + ".x");
    ExpectSame(a.y, b.y, what + ".y");
    ExpectSame(a.z, b.z, what + ".z");
}
// Components are checked in w, x, y, z order, each through the bitwise float check above.
void ExpectSame(const Quaternion& a, const Quaternion& b, const std::string& what) {
    ExpectSame(a.w, b.w, what + ".w");
    ExpectSame(a.x, b.x, what + ".x");
    ExpectSame(a.y, b.y, what + ".y");
    ExpectSame(a.z, b.z, what + ".z");
}
void ExpectSame(const sockaddr_in& a, const sockaddr_in& b, const std::string& what) {
    // The whole structure is compared with memcmp, so padding and sin_zero count too; the sample
    // addresses are zero-initialised for that reason.
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << what;
}
// Used when a payload member is itself an EventUpdateActorMove, the move inside
// EventForcedActorUpdate. The nested payloads are compared member by member with the same checks
// as any other field.
void ExpectSame(const EventTypes::EventUpdateActorMove& a, const EventTypes::EventUpdateActorMove& b,
                const std::string& what) {
    ASSERT_NE(a.GetPayload(), nullptr) << what;
    ASSERT_NE(b.GetPayload(), nullptr) << what;
    EXPECT_EQ(a.GetPayload()->actorId, b.GetPayload()->actorId) << what;
    ExpectSame(a.GetPayload()->position, b.GetPayload()->position, what + ".position");
    ExpectSame(a.GetPayload()->orientation, b.GetPayload()->orientation, what + ".orientation");
}
// Fallback for every other member type, such as integers, strings and object state, which must
// provide ==. The non-template overloads above are chosen first for floats, vectors, quaternions,
// addresses and nested moves.
template <class T>
void ExpectSame(const T& a, const T& b, const std::string& what) {
    EXPECT_TRUE(a == b) << what;
}

using Compare = std::function<void(const IEvent& expected, const IEvent& actual)>;

// Builds the comparison for class E from a list of pointers to payload members. Both events must
// be of class E and must carry a payload. Each ASSERT failure returns only from this lambda. The
// label number is the member's place in this list, not its place on the wire.
template <class E, class... Ms>
Compare Fields(Ms... members) {
    return [=](const IEvent& expected, const IEvent& actual) {
        const auto* a = dynamic_cast<const E*>(&expected);
        const auto* b = dynamic_cast<const E*>(&actual);
        ASSERT_TRUE(a && b) << "wrong class";
        ASSERT_TRUE(a->GetPayload() && b->GetPayload()) << "missing payload";
        const auto& da = *a->GetPayload();
        const auto& db = *b->GetPayload();
        // Label counter for the fold below: a comma fold runs left to right, so the first listed
        // member is "field #0", the next "field #1", and so on.
        int i = 0;
        (ExpectSame(da.*members, db.*members, "field #" + std::to_string(i++)), ...);
    };
}

// Members that never travel: null after a read, whatever the sender held.
template <class E, class... Ms>
Compare NullAfterRead(Compare fields, Ms... members) {
    // Runs the ordinary field comparison first, then requires each listed pointer member of the
    // received payload to be null. An ASSERT failing inside fields ends only that inner lambda, so
    // the null checks still run.
    return [=](const IEvent& expected, const IEvent& actual) {
        fields(expected, actual);
        const auto* b = dynamic_cast<const E*>(&actual);
        ASSERT_TRUE(b && b->GetPayload());
        auto check = [&](auto member) {
            EXPECT_EQ(b->GetPayload()->*member, nullptr) << "memory-only member travelled";
        };
        (check(members), ...);
    };
}

// ---- the table ----------------------------------------------------------------
struct Row {
    // Unqualified class name. It must match the sample's demangled class and a class declared in a
    // header, and it names the parameterised test.
    const char* className;
    // The kTypeName the class declares; the event's type hash must be HashEventName of it.
    const char* typeName;
    bool reliable;
    // True for classes derived from SignalEvent: they carry no payload, have an empty image and
    // have no compare.
    bool signal;
    size_t wireBytes;  // the sample's size on the wire, summed from its fields' sizes
    // Called afresh wherever a test needs an event, so no test sees state left by another.
    std::function<EvPtr()> sample;
    // The event Deserialize is called on. It is usually default-constructed, or holds values
    // unlike the sample, so a field the reader leaves unset shows as a mismatch.
    std::function<EvPtr()> prototype;
    // The exact expected image, built field by field with Bytes in wire order.
    ByteVec bytes;
    Compare compare;  // null for signals
    // Set only for EventConnectToServer, whose read returns the prototype's own payload instead of
    // a fresh one.
    bool sharesPrototypePayload = false;
};

// Captures the arguments by value; each call constructs a new E from copies of them.
template <class E, class... A>
std::function<EvPtr()> Make(A... args) {
    return [=] { return std::make_shared<E>(args...); };
}

// An event whose only constructor is the prototype one, given a payload.
template <class E>
std::function<EvPtr()> WithPayload(std::function<typename E::Data*()> data) {
    // The data factory runs inside the lambda, so each event built gets a payload newly made for
    // it.
    return [=] {
        auto e = std::make_shared<E>();
        e->SetData(data());
        return e;
    };
}

template <class E>
Row Signal(const char* className, bool reliable = false) {
    // A signal row: zero wire bytes, an empty image, default-constructed sample and prototype, and
    // no compare. Reliability is false unless given.
    return Row{className, E::kTypeName, reliable, true, 0, Make<E>(), Make<E>(), {}, nullptr};
}

// Shared orientation for many rows. Its four components differ, so a swapped component shows. Rows
// write it on the wire as q(0.5f, -0.5f, 0.25f, 0.75f).
const Quaternion kQ(0.5f, -0.5f, 0.25f, 0.75f);

// Every member gets a distinct value so field order is visible. In the EventUpdateCreateActor
// image they appear as 4 (the constructor value), 11, 7, 8, 9, 10, 0.5, 3, that is techniqueId,
// modelId, materialId, effectId, textureId, alpha and flags after the first.
GameLogicView::ObjectState SampleState() {
    GameLogicView::ObjectState s(4);
    s.flags = 3;
    s.modelId = 7;
    s.materialId = 8;
    s.effectId = 9;
    s.textureId = 10;
    s.techniqueId = 11;
    s.alpha = 0.5f;
    return s;
}

sockaddr_in SampleAddress() {
    // The braces zero the whole structure, including sin_zero. Both the memcmp comparison and the
    // raw bytes copied into the EventUpdateServerList image depend on that.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // htons and htonl store the fields in network byte order, so the structure's bytes are the
    // same on every host.
    a.sin_port = htons(8003);
    a.sin_addr.s_addr = htonl(0x7F000001);
    return a;
}

// The constructor takes no type names or hashes, so they are set on a copy of its payload. Kind is
// 0 here; the EventUpdateCollision row passes 1 instead.
EventTypes::EventUpdateCollisionData CollisionReport() {
    EventTypes::EventUpdateCollision e(0, -8.5f, Vector3(1, 2, 3), Vector3(0, 1, 0), 25, 1.5f, 26, 2.5f);
    auto d = *e.GetPayload();
    d.typeNameA = "box";
    // Each hash is computed from the same string as its name, so the name and hash agree.
    d.typeHashA = EventSystem::HashEventName("box");
    d.typeNameB = "character";
    d.typeHashB = EventSystem::HashEventName("character");
    return d;
}

std::vector<Row> CommandRows() {
    using namespace EventTypes;
    // 14 rows, 11 with a payload and 3 signals; they take indices 0 to 13 of AllRows.
    std::vector<Row> rows;
    // 14 bytes = i16 id (2) + a vector of three 4-byte floats (12).
    rows.push_back({"EventCommandActorMove", "VtLActorMove", false, false, 14,
                    Make<EventCommandActorMove>(int16_t(7), Vector3(1, 2, 3)), Make<EventCommandActorMove>(),
                    Bytes().i16(7).v3(1, 2, 3).b,
                    Fields<EventCommandActorMove>(&EventCommandActorMoveData::actorId,
                                                  &EventCommandActorMoveData::direction)});
    rows.push_back({"EventCommandActorJump", "VtlCommandActorJump", false, false, 2,
                    Make<EventCommandActorJump>(int16_t(9)), Make<EventCommandActorJump>(), Bytes().i16(9).b,
                    Fields<EventCommandActorJump>(&EventCommandActorJumpData::actorId)});
    // 18 bytes = i16 id (2) + quaternion (16).
    rows.push_back({"EventCommandActorTurn", "VtlCommandActorTurn", false, false, 18,
                    Make<EventCommandActorTurn>(int16_t(11), kQ), Make<EventCommandActorTurn>(),
                    Bytes().i16(11).q(0.5f, -0.5f, 0.25f, 0.75f).b,
                    Fields<EventCommandActorTurn>(&EventCommandActorTurnData::actorId,
                                                  &EventCommandActorTurnData::orientation)});
    // One of only two reliable command rows; the rows state each class's reliability instead of
    // assuming a default.
    rows.push_back({"EventCommandPickUpBlock", "VtLCommandPickUpBlock", true, false, 2,
                    Make<EventCommandPickUpBlock>(int16_t(12)), Make<EventCommandPickUpBlock>(), Bytes().i16(12).b,
                    Fields<EventCommandPickUpBlock>(&EventCommandPickUpBlockData::actorId)});
    rows.push_back({"EventCommandThrowBlock", "LtoVCommandThrowBlock", true, false, 14,
                    Make<EventCommandThrowBlock>(int16_t(13), Vector3(4, -5, 6)), Make<EventCommandThrowBlock>(),
                    Bytes().i16(13).v3(4, -5, 6).b,
                    Fields<EventCommandThrowBlock>(&EventCommandThrowBlockData::actorId,
                                                   &EventCommandThrowBlockData::direction)});
    rows.push_back({"EventCommandPlaceBlock", "VtLCommandPlaceBlock", false, false, 2,
                    Make<EventCommandPlaceBlock>(int16_t(-300)), Make<EventCommandPlaceBlock>(), Bytes().i16(-300).b,
                    Fields<EventCommandPlaceBlock>(&EventCommandPlaceBlockData::actorId)});
    rows.push_back({"EventHackActorView", "VtLHackActorView", false, false, 14,
                    Make<EventHackActorView>(int16_t(15), Vector3(0, -1, 2)), Make<EventHackActorView>(),
                    Bytes().i16(15).v3(0, -1, 2).b,
                    Fields<EventHackActorView>(&EventHackActorViewData::actorId, &EventHackActorViewData::viewDirection)});
    rows.push_back({"EventCommandWhistle", "VtLWhistle", false, false, 2, Make<EventCommandWhistle>(int16_t(16)),
                    Make<EventCommandWhistle>(), Bytes().i16(16).b,
                    Fields<EventCommandWhistle>(&EventCommandWhistleData::actorId)});
    // 18 bytes = i32 objectType (4) + i16 actorId (2) + position (12). The constructor takes only
    // the position, so the sample sets the other two itself.
    rows.push_back({"EventCommandCreateBlock", "VtLCreateBlock", false, false, 18,
                    [] {
                        // Values no raiser sends, so a reader that skipped a field shows.
                        auto e = std::make_shared<EventCommandCreateBlock>(Vector3(7, 8, 9));
                        // The payload is reached through GetPayload and changed after
                        // construction; the sample still serialises these values.
                        e->GetPayload()->objectType = 5;
                        e->GetPayload()->actorId = 33;
                        return e;
                    },
                    Make<EventCommandCreateBlock>(Vector3(0, 0, 0)), Bytes().i32(5).i16(33).v3(7, 8, 9).b,
                    Fields<EventCommandCreateBlock>(&EventCommandCreateBlockData::objectType,
                                                    &EventCommandCreateBlockData::actorId,
                                                    &EventCommandCreateBlockData::position)});
    // 24 bytes, two vectors. The second constructor argument is written first: (1.5, 2.5, 3.5)
    // comes before (0.25, 0.5, 0.75). The two vectors are distinct, so a swapped read fails.
    rows.push_back({"EventDrawPath", "VtLDrawPath", false, false, 24,
                    Make<EventDrawPath>(Vector3(0.25f, 0.5f, 0.75f), Vector3(1.5f, 2.5f, 3.5f)),
                    Make<EventDrawPath>(Vector3(), Vector3()), Bytes().v3(1.5f, 2.5f, 3.5f).v3(0.25f, 0.5f, 0.75f).b,
                    Fields<EventDrawPath>(&EventDrawPathData::position, &EventDrawPathData::extent)});
    // A single byte; the prototype is default-constructed, so reading must set menuBackdrop to 1.
    rows.push_back({"EventUpdateInitializeGameLogic", "VtLInitializeGameLogic", false, false, 1,
                    Make<EventUpdateInitializeGameLogic>(uint8_t(1)), Make<EventUpdateInitializeGameLogic>(),
                    Bytes().u8(1).b,
                    Fields<EventUpdateInitializeGameLogic>(&EventUpdateInitializeGameLogicData::menuBackdrop)});
    rows.push_back(Signal<EventSetupMultiplayer>("EventSetupMultiplayer"));
    rows.push_back(Signal<EventShutDownNetLogic>("EventShutDownNetLogic"));
    rows.push_back(Signal<EventShutDownNetView>("EventShutDownNetView"));
    return rows;
}

std::vector<Row> ActorRows() {
    using namespace EventTypes;
    std::vector<Row> rows;
    // Computed once; EventUpdateCreateActor sends this hash on the wire in place of its type name.
    const uint32_t boxHash = EventSystem::HashEventName("box");
    // 91 bytes = id 2 + hash 4 + orientation 16 + position 12 + scale 12 + object state 32 (eight
    // 4-byte values) + team 1 + extents 12. The wire order differs from the constructor's: the
    // hash comes right after the id, and orientation comes before position. typeName is checked
    // only by NullAfterRead, because only its hash travels.
    rows.push_back(
        {"EventUpdateCreateActor", "LtVEventUpdateCreateActor", true, false, 91,
         Make<EventUpdateCreateActor>(int16_t(21), Vector3(1, 2, 3), kQ, Vector3(2, 3, 4), SampleState(), uint8_t(1),
                                      Vector3(0.5f, 1.5f, 2.5f), "box", boxHash),
         Make<EventUpdateCreateActor>(),
         Bytes()
             .i16(21)
             .u32(boxHash)
             .q(0.5f, -0.5f, 0.25f, 0.75f)
             .v3(1, 2, 3)
             .v3(2, 3, 4)
             .i32(4).i32(11).i32(7).i32(8).i32(9).i32(10).f32(0.5f).i32(3)  // object state
             .u8(1)
             .v3(0.5f, 1.5f, 2.5f)
             .b,
         NullAfterRead<EventUpdateCreateActor>(
             Fields<EventUpdateCreateActor>(&EventUpdateCreateActorData::actorId, &EventUpdateCreateActorData::team,
                                            &EventUpdateCreateActorData::typeHash,
                                            &EventUpdateCreateActorData::orientation,
                                            &EventUpdateCreateActorData::position, &EventUpdateCreateActorData::scale,
                                            &EventUpdateCreateActorData::objectState,
                                            &EventUpdateCreateActorData::extents),
             &EventUpdateCreateActorData::typeName)});
    // -1 is a negative id, so the i16 must keep its sign through the round trip.
    rows.push_back({"EventUpdateDeleteActor", "LtVEventUpdateDeleteActor", true, false, 2,
                    Make<EventUpdateDeleteActor>(int16_t(-1)), Make<EventUpdateDeleteActor>(), Bytes().i16(-1).b,
                    Fields<EventUpdateDeleteActor>(&EventUpdateDeleteActorData::actorId)});
    // 7 bytes = i32 + i16 + u8; the first constructor value, 5, goes to the reserved field and is
    // compared like the rest.
    rows.push_back({"EventUpdateGameIDs", "LtVJoinConfirmed", true, false, 7,
                    Make<EventUpdateGameIDs>(int32_t(5), int16_t(22), uint8_t(1)), Make<EventUpdateGameIDs>(),
                    Bytes().i32(5).i16(22).u8(1).b,
                    Fields<EventUpdateGameIDs>(&EventUpdateGameIDsData::reserved, &EventUpdateGameIDsData::actorId,
                                               &EventUpdateGameIDsData::team)});
    rows.push_back(Signal<EventUpdateStartGame>("EventUpdateStartGame", true));
    // 30 bytes = id 2 + position 12 + orientation 16.
    rows.push_back({"EventUpdateActorMove", "LtVUpdateActorMove", false, false, 30,
                    Make<EventUpdateActorMove>(int16_t(23), Vector3(1, -2, 3), kQ), Make<EventUpdateActorMove>(),
                    Bytes().i16(23).v3(1, -2, 3).q(0.5f, -0.5f, 0.25f, 0.75f).b,
                    Fields<EventUpdateActorMove>(&EventUpdateActorMoveData::actorId,
                                                 &EventUpdateActorMoveData::position,
                                                 &EventUpdateActorMoveData::orientation)});
    // 31 bytes = the nested move's 30 bytes + 1 byte clientId. The nested move is compared through
    // the EventUpdateActorMove overload of ExpectSame.
    rows.push_back({"EventForcedActorUpdate", "LtVForcedActorUpdate", true, false, 31,
                    Make<EventForcedActorUpdate>(EventUpdateActorMove(24, Vector3(4, 5, 6), kQ), uint8_t(2)),
                    Make<EventForcedActorUpdate>(),
                    Bytes().i16(24).v3(4, 5, 6).q(0.5f, -0.5f, 0.25f, 0.75f).u8(2).b,
                    Fields<EventForcedActorUpdate>(&EventForcedActorUpdateData::move,
                                                   &EventForcedActorUpdateData::clientId)});
    {
        // One report feeds both collision rows and is captured by value into the sample lambda.
        const EventUpdateCollisionData r = CollisionReport();
        // 52 bytes = ids 2+2, masses 4+4, hashes 4+4, point 12, normal 12, normalSpeed 4, kind 4
        // as i32. The wire order is unlike the constructor's: ids first, normalSpeed and kind
        // last.
        rows.push_back(
            {"EventUpdateCollision", "LtVCollision", false, false, 52,
             [r] {
                 // Passes kind 1 rather than r's 0. The prototype holds 0, so a reader that
                 // skipped kind would fail the comparison.
                 auto e = std::make_shared<EventUpdateCollision>(1, r.normalSpeed, r.point, r.normal, r.actorIdA,
                                                                 r.massA, r.actorIdB, r.massB);
                 e->GetPayload()->typeNameA = r.typeNameA;
                 e->GetPayload()->typeHashA = r.typeHashA;
                 e->GetPayload()->typeNameB = r.typeNameB;
                 e->GetPayload()->typeHashB = r.typeHashB;
                 return e;
             },
             Make<EventUpdateCollision>(0, 0.0f, Vector3(), Vector3(), int16_t(0), 0.0f, int16_t(0), 0.0f),
             Bytes()
                 .i16(25)
                 .i16(26)
                 .f32(1.5f)
                 .f32(2.5f)
                 .u32(r.typeHashA)
                 .u32(r.typeHashB)
                 .v3(1, 2, 3)
                 .v3(0, 1, 0)
                 .f32(-8.5f)
                 .i32(1)
                 .b,
             NullAfterRead<EventUpdateCollision>(
                 Fields<EventUpdateCollision>(
                     &EventUpdateCollisionData::kind, &EventUpdateCollisionData::normalSpeed,
                     &EventUpdateCollisionData::point, &EventUpdateCollisionData::normal,
                     &EventUpdateCollisionData::actorIdA, &EventUpdateCollisionData::typeHashA,
                     &EventUpdateCollisionData::massA, &EventUpdateCollisionData::actorIdB,
                     &EventUpdateCollisionData::typeHashB, &EventUpdateCollisionData::massB),
                 &EventUpdateCollisionData::typeNameA, &EventUpdateCollisionData::typeNameB)});
        // 40 bytes = the 52 of EventUpdateCollision without the two masses (8) and kind (4). The
        // sample is built from the whole report r, but only the fields listed are compared.
        rows.push_back(
            {"EventUpdateCollisionToClient", "LtVCollision", false, false, 40, Make<EventUpdateCollisionToClient>(r),
             Make<EventUpdateCollisionToClient>(),
             Bytes().i16(25).i16(26).u32(r.typeHashA).u32(r.typeHashB).v3(1, 2, 3).v3(0, 1, 0).f32(-8.5f).b,
             NullAfterRead<EventUpdateCollisionToClient>(
                 Fields<EventUpdateCollisionToClient>(
                     &EventUpdateCollisionToClientData::normalSpeed, &EventUpdateCollisionToClientData::point,
                     &EventUpdateCollisionToClientData::normal, &EventUpdateCollisionToClientData::actorIdA,
                     &EventUpdateCollisionToClientData::typeHashA, &EventUpdateCollisionToClientData::actorIdB,
                     &EventUpdateCollisionToClientData::typeHashB),
                 &EventUpdateCollisionToClientData::typeNameA, &EventUpdateCollisionToClientData::typeNameB)});
    }
    // 29 bytes = two i16 ids (4) + position 12 + half extents 12 + a one-byte flag. The event is
    // only default-constructed, so the values come through the payload's own constructor.
    rows.push_back({"EventUpdatePlaceBlock", "LtVUpdatePlaceBlock", false, false, 29,
                    WithPayload<EventUpdatePlaceBlock>([] {
                        return new EventUpdatePlaceBlockData(31, 32, Vector3(1, 2, 3), Vector3(0.5f, 1, 1.5f), 7);
                    }),
                    Make<EventUpdatePlaceBlock>(), Bytes().i16(31).i16(32).v3(1, 2, 3).v3(0.5f, 1, 1.5f).u8(7).b,
                    Fields<EventUpdatePlaceBlock>(&EventUpdatePlaceBlockData::firstId,
                                                  &EventUpdatePlaceBlockData::secondId,
                                                  &EventUpdatePlaceBlockData::position,
                                                  &EventUpdatePlaceBlockData::halfExtents,
                                                  &EventUpdatePlaceBlockData::flag)});
    // 26 bytes = id 2 + two vectors 24; the prototype is built with zeroed arguments.
    rows.push_back({"EventUpdateDetachBlock", "LtVUpdateDetachBlock", false, false, 26,
                    Make<EventUpdateDetachBlock>(int16_t(33), Vector3(1, 2, 3), Vector3(0.5f, 1, 1.5f)),
                    Make<EventUpdateDetachBlock>(int16_t(0), Vector3(), Vector3()),
                    Bytes().i16(33).v3(1, 2, 3).v3(0.5f, 1, 1.5f).b,
                    Fields<EventUpdateDetachBlock>(&EventUpdateDetachBlockData::blockId,
                                                   &EventUpdateDetachBlockData::position,
                                                   &EventUpdateDetachBlockData::halfExtents)});
    // 41 bytes = 2 + 2 + 1 + three vectors of 12. The order is actor position, then block half
    // extents, then block position.
    rows.push_back({"EventUpdatePickUpBlock", "LtVUpdatePickUpBlock", true, false, 41,
                    Make<EventUpdatePickUpBlock>(int16_t(34), int16_t(35), uint8_t(1), Vector3(1, 2, 3),
                                                 Vector3(0.5f, 0.5f, 1), Vector3(4, 5, 6)),
                    Make<EventUpdatePickUpBlock>(),
                    Bytes().i16(34).i16(35).u8(1).v3(1, 2, 3).v3(0.5f, 0.5f, 1).v3(4, 5, 6).b,
                    Fields<EventUpdatePickUpBlock>(
                        &EventUpdatePickUpBlockData::actorId, &EventUpdatePickUpBlockData::blockId,
                        &EventUpdatePickUpBlockData::team, &EventUpdatePickUpBlockData::actorPosition,
                        &EventUpdatePickUpBlockData::blockHalfExtents, &EventUpdatePickUpBlockData::blockPosition)});
    // 30 bytes: both vectors come first on the wire, then the three i16 ids, just as the
    // constructor takes them.
    rows.push_back({"EventUpdateThrowBlock", "LtoVUpdateThrowBlock", true, false, 30,
                    Make<EventUpdateThrowBlock>(Vector3(1, 2, 3), Vector3(0, 0, 1), int16_t(36), int16_t(37),
                                                int16_t(38)),
                    Make<EventUpdateThrowBlock>(), Bytes().v3(1, 2, 3).v3(0, 0, 1).i16(36).i16(37).i16(38).b,
                    Fields<EventUpdateThrowBlock>(&EventUpdateThrowBlockData::position,
                                                  &EventUpdateThrowBlockData::direction,
                                                  &EventUpdateThrowBlockData::actorId,
                                                  &EventUpdateThrowBlockData::blockId,
                                                  &EventUpdateThrowBlockData::heldBlockId)});
    // A single 2-byte block id, sent reliably.
    rows.push_back({"EventUpdateBlockActive", "LtVBlockInactive", true, false, 2,
                    Make<EventUpdateBlockActive>(int16_t(39)), Make<EventUpdateBlockActive>(), Bytes().i16(39).b,
                    Fields<EventUpdateBlockActive>(&EventUpdateBlockActiveData::blockId)});
    // Its prototype needs an explicit id, which is 0, so reading must set 40.
    rows.push_back({"EventUpdateBlockFade", "LtVBlockFade", true, false, 2, Make<EventUpdateBlockFade>(int16_t(40)),
                    Make<EventUpdateBlockFade>(int16_t(0)), Bytes().i16(40).b,
                    Fields<EventUpdateBlockFade>(&EventUpdateBlockFadeData::blockId)});
    // 17 bytes = position 12 + ownerId 2 + team 1 + bombId 2; here the vector leads the wire.
    rows.push_back({"EventUpdateExplosion", "VtLUpdateExplosion", false, false, 17,
                    Make<EventUpdateExplosion>(Vector3(1, 2, 3), int16_t(41), uint8_t(0), int16_t(42)),
                    Make<EventUpdateExplosion>(), Bytes().v3(1, 2, 3).i16(41).u8(0).i16(42).b,
                    Fields<EventUpdateExplosion>(&EventUpdateExplosionData::position,
                                                 &EventUpdateExplosionData::ownerId, &EventUpdateExplosionData::team,
                                                 &EventUpdateExplosionData::bombId)});
    rows.push_back({"EventUpdateJump", "LtVUpdateJump", false, false, 2, Make<EventUpdateJump>(int16_t(43)),
                    Make<EventUpdateJump>(), Bytes().i16(43).b,
                    Fields<EventUpdateJump>(&EventUpdateJumpData::actorId)});
    // 35 bytes = id 2 + team 1 + position 12 + orientation 16 + first and last pouch ids 2+2.
    rows.push_back({"EventUpdateActorSpawn", "LtVUpdateActorSpawn", true, false, 35,
                    Make<EventUpdateActorSpawn>(int16_t(44), uint8_t(1), Vector3(1, 2, 3), kQ, int16_t(45),
                                                int16_t(60)),
                    Make<EventUpdateActorSpawn>(),
                    Bytes().i16(44).u8(1).v3(1, 2, 3).q(0.5f, -0.5f, 0.25f, 0.75f).i16(45).i16(60).b,
                    Fields<EventUpdateActorSpawn>(
                        &EventUpdateActorSpawnData::actorId, &EventUpdateActorSpawnData::team,
                        &EventUpdateActorSpawnData::position, &EventUpdateActorSpawnData::orientation,
                        &EventUpdateActorSpawnData::firstPouchBlockId, &EventUpdateActorSpawnData::lastPouchBlockId)});
    // 28 bytes = two ids 2+2 + impulse 12 + hit point 12.
    rows.push_back({"EventUpdateActorDeath", "LtVUpdateActorDeath", true, false, 28,
                    Make<EventUpdateActorDeath>(int16_t(46), int16_t(47), Vector3(10, 0, -10), Vector3(1, 2, 3)),
                    Make<EventUpdateActorDeath>(), Bytes().i16(46).i16(47).v3(10, 0, -10).v3(1, 2, 3).b,
                    Fields<EventUpdateActorDeath>(&EventUpdateActorDeathData::actorId,
                                                  &EventUpdateActorDeathData::killerId,
                                                  &EventUpdateActorDeathData::impulse,
                                                  &EventUpdateActorDeathData::hitPoint)});
    {
        // Static, so the capture-less sample lambda below can use it. It has 17 entries, the last
        // -1, giving 36 bytes = actor id 2 + 17 × 2.
        static const int16_t ids[17] = {50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, -1};
        Bytes b;
        b.i16(48);
        // The image is written from the same array in the same order: the actor id, then each
        // block id.
        for (int16_t id : ids) b.i16(id);
        rows.push_back({"EventUpdateHeldBlocks", "LtVHeldBlocks", true, false, 36,
                        [] { return std::make_shared<EventUpdateHeldBlocks>(48, ids); },
                        Make<EventUpdateHeldBlocks>(), b.b,
                        Fields<EventUpdateHeldBlocks>(&EventUpdateHeldBlocksData::actorId,
                                                      &EventUpdateHeldBlocksData::blockIds)});
    }
    rows.push_back({"EventUpdateInitializeGameView", "LtVInitializeGameView", false, false, 1,
                    Make<EventUpdateInitializeGameView>(uint8_t(1)), Make<EventUpdateInitializeGameView>(),
                    Bytes().u8(1).b,
                    Fields<EventUpdateInitializeGameView>(&EventUpdateInitializeGameViewData::menuBackdrop)});
    // 5 bytes = two i16 ids + one byte.
    rows.push_back({"EventUpdateBotFollowPlayer", "LtVBotFollowPlyaer", true, false, 5,
                    Make<EventUpdateBotFollowPlayer>(int16_t(66), int16_t(67), uint8_t(1)),
                    Make<EventUpdateBotFollowPlayer>(), Bytes().i16(66).i16(67).u8(1).b,
                    Fields<EventUpdateBotFollowPlayer>(&EventUpdateBotFollowPlayerData::leaderId,
                                                       &EventUpdateBotFollowPlayerData::followerId,
                                                       &EventUpdateBotFollowPlayerData::following)});
    // 15 bytes = id 2 + "hello" 7 + 1 + i32 4 + 1. The sums in these rows show that a string takes
    // two bytes more than its characters. The prototype's text is longer, so a read must replace
    // the whole string, not just its start.
    rows.push_back({"EventCommandCreateSpeechBubble", "LtVCreateSpeechBubble", false, false, 10 + 5,
                    Make<EventCommandCreateSpeechBubble>(int16_t(68), std::string("hello"), uint8_t(1),
                                                         int32_t(12300), uint8_t(1)),
                    Make<EventCommandCreateSpeechBubble>(int16_t(0), std::string("a much longer earlier text"),
                                                         uint8_t(0), int32_t(0), uint8_t(0)),
                    Bytes().i16(68).str("hello").u8(1).i32(12300).u8(1).b,
                    Fields<EventCommandCreateSpeechBubble>(
                        &EventCommandCreateSpeechBubbleData::actorId, &EventCommandCreateSpeechBubbleData::text,
                        &EventCommandCreateSpeechBubbleData::durationMs, &EventCommandCreateSpeechBubbleData::tutorial,
                        &EventCommandCreateSpeechBubbleData::showSymbol)});
    return rows;
}

// 8 rows; only EventUpdateCapPtCreated among them is unreliable.
std::vector<Row> FlagRows() {
    using namespace EventTypes;
    std::vector<Row> rows;
    // 6 bytes = two i16 ids + two one-byte teams.
    rows.push_back({"EventUpdateFlagGrabbed", "LtVFlagGrabbed", true, false, 6,
                    Make<EventUpdateFlagGrabbed>(int16_t(70), int16_t(71), uint8_t(0), uint8_t(1)),
                    Make<EventUpdateFlagGrabbed>(), Bytes().i16(70).i16(71).u8(0).u8(1).b,
                    Fields<EventUpdateFlagGrabbed>(&EventUpdateFlagGrabbedData::actorId,
                                                   &EventUpdateFlagGrabbedData::flagId,
                                                   &EventUpdateFlagGrabbedData::team,
                                                   &EventUpdateFlagGrabbedData::flagTeam)});
    rows.push_back({"EventUpdateFlagDropped", "LtVFlagDropped", true, false, 6,
                    Make<EventUpdateFlagDropped>(int16_t(72), int16_t(73), uint8_t(1), uint8_t(0)),
                    Make<EventUpdateFlagDropped>(), Bytes().i16(72).i16(73).u8(1).u8(0).b,
                    Fields<EventUpdateFlagDropped>(&EventUpdateFlagDroppedData::actorId,
                                                   &EventUpdateFlagDroppedData::flagId,
                                                   &EventUpdateFlagDroppedData::team,
                                                   &EventUpdateFlagDroppedData::flagTeam)});
    // 18 bytes = actor id 2 + team 1 + flag team 1 + flag id 2 + position 12; the teams sit
    // between the two ids on the wire.
    rows.push_back({"EventUpdateFlagCaptured", "LtVFlagCaptured", true, false, 18,
                    Make<EventUpdateFlagCaptured>(int16_t(74), uint8_t(1), uint8_t(0), int16_t(75), Vector3(1, 2, 3)),
                    Make<EventUpdateFlagCaptured>(), Bytes().i16(74).u8(1).u8(0).i16(75).v3(1, 2, 3).b,
                    Fields<EventUpdateFlagCaptured>(
                        &EventUpdateFlagCapturedData::actorId, &EventUpdateFlagCapturedData::flagId,
                        &EventUpdateFlagCapturedData::team, &EventUpdateFlagCapturedData::flagTeam,
                        &EventUpdateFlagCapturedData::position)});
    // 29 bytes = 2 + 1 + 2 + two vectors of 12; the flag team comes first.
    rows.push_back({"EventUpdateFlagRecovered", "LtVFlagRecovered", true, false, 29,
                    Make<EventUpdateFlagRecovered>(int16_t(76), uint8_t(1), int16_t(77), Vector3(1, 2, 3),
                                                   Vector3(4, 5, 6)),
                    Make<EventUpdateFlagRecovered>(), Bytes().i16(76).u8(1).i16(77).v3(1, 2, 3).v3(4, 5, 6).b,
                    Fields<EventUpdateFlagRecovered>(
                        &EventUpdateFlagRecoveredData::flagTeam, &EventUpdateFlagRecoveredData::flagId,
                        &EventUpdateFlagRecoveredData::actorId, &EventUpdateFlagRecoveredData::fromPosition,
                        &EventUpdateFlagRecoveredData::homePosition)});
    // 6 bytes = i16 id + i32 status.
    rows.push_back({"EventUpdateFlagStatus", "LtVFlagStatus", true, false, 6,
                    Make<EventUpdateFlagStatus>(int16_t(78), int32_t(2)), Make<EventUpdateFlagStatus>(),
                    Bytes().i16(78).i32(2).b,
                    Fields<EventUpdateFlagStatus>(&EventUpdateFlagStatusData::flagId,
                                                  &EventUpdateFlagStatusData::status)});
    // 13 bytes = position 12 + team 1.
    rows.push_back({"EventUpdateCapPtCreated", "LtVCapPtCreated", false, false, 13,
                    Make<EventUpdateCapPtCreated>(Vector3(1, 2, 3), uint8_t(1)),
                    Make<EventUpdateCapPtCreated>(Vector3(), uint8_t(0)), Bytes().v3(1, 2, 3).u8(1).b,
                    Fields<EventUpdateCapPtCreated>(&EventUpdateCapPtCreatedData::position,
                                                    &EventUpdateCapPtCreatedData::team)});
    rows.push_back({"EventUpdateTeamVictory", "LtVTeamVictory", true, false, 1,
                    Make<EventUpdateTeamVictory>(uint8_t(1)), Make<EventUpdateTeamVictory>(), Bytes().u8(1).b,
                    Fields<EventUpdateTeamVictory>(&EventUpdateTeamVictoryData::team)});
    // 2 bytes, winning team then quit, each a single byte.
    rows.push_back({"EventUpdateGameOver", "LtVGameOver", true, false, 2,
                    Make<EventUpdateGameOver>(uint8_t(0), uint8_t(1)), Make<EventUpdateGameOver>(),
                    Bytes().u8(0).u8(1).b,
                    Fields<EventUpdateGameOver>(&EventUpdateGameOverData::winningTeam,
                                                &EventUpdateGameOverData::quit)});
    return rows;
}

// 9 rows, including the one row with a shared prototype payload and a row for TestEvent.
std::vector<Row> NetworkRows() {
    using namespace Networking;
    std::vector<Row> rows;
    const sockaddr_in addr = SampleAddress();
    // 10 bytes = "Mirav" 7 + three one-byte values.
    rows.push_back({"EventServerBroadcast", "ServerBroadcast", false, false, 5 + 5,
                    Make<EventServerBroadcast>(std::string("Mirav"), uint8_t(1), uint8_t(2), uint8_t(3)),
                    Make<EventServerBroadcast>(), Bytes().str("Mirav").u8(1).u8(2).u8(3).b,
                    Fields<EventServerBroadcast>(&EventServerBroadcastData::gameName, &EventServerBroadcastData::mode,
                                                 &EventServerBroadcastData::level,
                                                 &EventServerBroadcastData::players)});
    rows.push_back({"EventClientConnect", "ClientConnectionAttempt", false, false, 1,
                    Make<EventClientConnect>(uint8_t(1)), Make<EventClientConnect>(), Bytes().u8(1).b,
                    Fields<EventClientConnect>(&EventClientConnectData::team)});
    rows.push_back({"EventAssignClientID", "AssignClientID", false, false, 1, Make<EventAssignClientID>(uint8_t(2)),
                    Make<EventAssignClientID>(), Bytes().u8(2).b,
                    Fields<EventAssignClientID>(&EventAssignClientIDData::clientId)});
    rows.push_back({"EventClientIsAlive", "ClientIsAlive", true, false, 1, Make<EventClientIsAlive>(uint8_t(3)),
                    Make<EventClientIsAlive>(), Bytes().u8(3).b,
                    Fields<EventClientIsAlive>(&EventClientIsAliveData::clientId)});
    rows.push_back({"EventClientLeaving", "ClientLeaving", false, false, 1, Make<EventClientLeaving>(uint8_t(2)),
                    Make<EventClientLeaving>(), Bytes().u8(2).b,
                    Fields<EventClientLeaving>(&EventClientLeavingData::clientId)});
    // 3 bytes = i16 id + one byte team.
    rows.push_back({"EventClientToBot", "ClientToBot", false, false, 3, Make<EventClientToBot>(int16_t(80), uint8_t(1)),
                    Make<EventClientToBot>(int16_t(0), uint8_t(0)), Bytes().i16(80).u8(1).b,
                    Fields<EventClientToBot>(&EventClientToBotData::actorId, &EventClientToBotData::team)});
    // 30 bytes = name 7 + three bytes + i32 socket 4 + the address copied raw by its in-memory
    // size, which the total takes as 16. The prototype holds an empty name and socket -1, so any
    // field left unread differs.
    rows.push_back({"EventUpdateServerList", "LtVEventUpdateServerList", false, false, 25 + 5,
                    Make<EventUpdateServerList>(std::string("Mirav"), uint8_t(1), uint8_t(2), uint8_t(3),
                                                int32_t(17), addr),
                    Make<EventUpdateServerList>(std::string(""), uint8_t(0), uint8_t(0), uint8_t(0), int32_t(-1),
                                                sockaddr_in{}),
                    Bytes().str("Mirav").u8(1).u8(2).u8(3).i32(17).raw(&addr, sizeof addr).b,
                    Fields<EventUpdateServerList>(
                        &EventUpdateServerListData::gameName, &EventUpdateServerListData::mode,
                        &EventUpdateServerListData::level, &EventUpdateServerListData::players,
                        &EventUpdateServerListData::socket, &EventUpdateServerListData::address)});
    // Socket and address stay in memory: nothing is written, and reading hands
    // back the prototype's own payload.
    Row connect{"EventConnectToServer", "EventConnectToServer", false, false, 0,
                Make<EventConnectToServer>(int32_t(17), addr),
                Make<EventConnectToServer>(int32_t(5), sockaddr_in{}), {},
                Fields<EventConnectToServer>(&EventConnectToServerData::socket, &EventConnectToServerData::address)};
    // Tells ReadsBackThroughAPrototypeFieldByField to expect the prototype's payload back. The
    // comparison is then made against the prototype, since nothing travelled from the sample.
    connect.sharesPrototypePayload = true;
    rows.push_back(connect);
    // 4 bytes, a single negative i32, so the sign must survive.
    rows.push_back({"TestEvent", "EventTest", false, false, 4,
                    WithPayload<TestEvent>([] { return new TestEventData(-123456); }), Make<TestEvent>(),
                    Bytes().i32(-123456).b, Fields<TestEvent>(&TestEventData::value)});
    return rows;
}

std::vector<Row> InputRows() {
    using namespace Input;
    std::vector<Row> rows;
    // 8 bytes = "JUMP" 6 + reserved i16 0, which is written after the command. The prototype's
    // command is longer, so it must be replaced in full.
    rows.push_back({"EventIsPressed", "ItvIsPressed", false, false, 4 + 4, Make<EventIsPressed>(std::string("JUMP")),
                    Make<EventIsPressed>(std::string("PICK_UP")), Bytes().str("JUMP").i16(0).b,
                    Fields<EventIsPressed>(&EventIsPressedData::command, &EventIsPressedData::reserved)});
    // 9 bytes = "THROW" 7 + reserved 2; the prototype starts from an empty string.
    rows.push_back({"EventIsHeld", "ItvIsHeld", false, false, 4 + 5, Make<EventIsHeld>(std::string("THROW")),
                    Make<EventIsHeld>(std::string("")), Bytes().str("THROW").i16(0).b,
                    Fields<EventIsHeld>(&EventIsHeldData::command, &EventIsHeldData::reserved)});
    // 11 bytes = "WHISTLE" 9 + reserved 2.
    rows.push_back({"EventIsReleased", "ItvIsReleased", false, false, 4 + 7,
                    Make<EventIsReleased>(std::string("WHISTLE")), Make<EventIsReleased>(std::string("X")),
                    Bytes().str("WHISTLE").i16(0).b,
                    Fields<EventIsReleased>(&EventIsReleasedData::command, &EventIsReleasedData::reserved)});
    // 14 bytes = three i32 deltas + a reserved i16 0 that is compared as well.
    rows.push_back({"EventMouseMove", "ItvMouseMove", false, false, 14,
                    Make<EventMouseMove>(int32_t(-3), int32_t(5), int32_t(-120)),
                    Make<EventMouseMove>(int32_t(0), int32_t(0), int32_t(0)), Bytes().i32(-3).i32(5).i32(-120).i16(0).b,
                    Fields<EventMouseMove>(&EventMouseMoveData::dx, &EventMouseMoveData::dy, &EventMouseMoveData::dz,
                                           &EventMouseMoveData::reserved)});
    rows.push_back({"EventAsciiKey", "ItvAsciiKey", false, false, 1, Make<EventAsciiKey>(uint8_t('q')),
                    Make<EventAsciiKey>(uint8_t(0)), Bytes().u8('q').b,
                    Fields<EventAsciiKey>(&EventAsciiKeyData::character)});
    // 12 bytes, one vector; 0.0f is included, so the bitwise float comparison also guards its
    // sign.
    rows.push_back({"EventMoveDir", "ItvMoveDir", false, false, 12, Make<EventMoveDir>(0.6f, 0.0f, -0.8f),
                    Make<EventMoveDir>(0.0f, 0.0f, 0.0f), Bytes().v3(0.6f, 0.0f, -0.8f).b,
                    Fields<EventMoveDir>(&EventMoveDirData::direction)});
    return rows;
}

std::vector<Row> ViewRows() {
    using namespace EventTypes;
    std::vector<Row> rows;
    // 49 bytes = "Splash" 8 + position 12 + direction 12 + orientation 16 + one byte. The
    // orientation is not passed; it travels as q(1, 0, 0, 0) and must read back the same.
    rows.push_back({"EventCreateEffect", "VtVCreateEffect", false, false, 43 + 6,
                    Make<EventCreateEffect>(std::string("Splash"), Vector3(1, 2, 3), Vector3(0, 1, 0), uint8_t(1)),
                    Make<EventCreateEffect>(std::string(""), Vector3(), Vector3(), uint8_t(0)),
                    Bytes().str("Splash").v3(1, 2, 3).v3(0, 1, 0).q(1, 0, 0, 0).u8(1).b,
                    Fields<EventCreateEffect>(&EventCreateEffectData::effectName, &EventCreateEffectData::position,
                                              &EventCreateEffectData::direction, &EventCreateEffectData::orientation,
                                              &EventCreateEffectData::onHud)});
    // 14 bytes = "Capture" 9 + i32 flag id 4 + team 1.
    rows.push_back({"EventCreateCue", "VtVCreateCue", false, false, 7 + 7,
                    Make<EventCreateCue>(std::string("Capture"), int32_t(81), uint8_t(1)),
                    Make<EventCreateCue>(std::string(""), int32_t(0), uint8_t(0)),
                    Bytes().str("Capture").i32(81).u8(1).b,
                    Fields<EventCreateCue>(&EventCreateCueData::cueName, &EventCreateCueData::flagId,
                                           &EventCreateCueData::team)});
    // 4 bytes, a single negative i32.
    rows.push_back({"EventScreenOpen", "VtVOpenScreen", false, false, 4, Make<EventScreenOpen>(int32_t(-2)),
                    Make<EventScreenOpen>(int32_t(0)), Bytes().i32(-2).b,
                    Fields<EventScreenOpen>(&EventScreenOpenData::screen)});
    rows.push_back(Signal<EventScreenClose>("EventScreenClose"));
    rows.push_back(Signal<EventCreateMainMenu>("EventCreateMainMenu"));
    rows.push_back(Signal<EventCreateInGameMenu>("EventCreateInGameMenu"));
    rows.push_back(Signal<EventCreateStartGameMenu>("EventCreateStartGameMenu"));
    rows.push_back(Signal<EventCreateJoinGameMenu>("EventCreateJoinGameMenu"));
    rows.push_back(Signal<EventCreateOptionsMenu>("EventCreateOptionsMenu"));
    rows.push_back(Signal<EventCreateCreditsMenu>("EventCreateCreditsMenu"));
    rows.push_back({"EventCreateWinScreen", "VtVSpawnWinScreen", false, false, 1,
                    Make<EventCreateWinScreen>(uint8_t(1)), Make<EventCreateWinScreen>(uint8_t(0)), Bytes().u8(1).b,
                    Fields<EventCreateWinScreen>(&EventCreateWinScreenData::team)});
    rows.push_back(Signal<EventUpdateKeepPlaying>("EventUpdateKeepPlaying"));
    rows.push_back(Signal<EventJoinSelectedGame>("EventJoinSelectedGame"));
    rows.push_back(Signal<EventPowerSuspend>("EventPowerSuspend"));
    rows.push_back(Signal<EventPowerUpdate>("EventPowerUpdate"));
    // The only reliable view row; its one byte is the critical flag.
    rows.push_back({"EventPowerSuspendResume", "VtVEventPowerSuspendResume", true, false, 1,
                    Make<EventPowerSuspendResume>(uint8_t(1)), Make<EventPowerSuspendResume>(uint8_t(0)),
                    Bytes().u8(1).b, Fields<EventPowerSuspendResume>(&EventPowerSuspendResumeData::critical)});
    return rows;
}

const std::vector<Row>& AllRows() {
    // Built on the first call and reused after that. The order of parts fixes each row's index,
    // which the collision test relies on at 20 and 21. It is first called from the test
    // registration below, during static initialisation; the function-local static makes that call
    // work.
    static const std::vector<Row> rows = [] {
        std::vector<Row> all;
        // Parts are appended in this order: 14 + 22 + 8 + 9 + 6 + 16 = 75 rows.
        for (auto part : {CommandRows, ActorRows, FlagRows, NetworkRows, InputRows, ViewRows}) {
            auto r = part();
            all.insert(all.end(), r.begin(), r.end());
        }
        return all;
    }();
    return rows;
}

// ---- the table as a whole ---------------------------------------------------------
// An event class as its header declares it.
struct Declared {
    // File name of the header, used only in failure messages.
    std::string header;
    // True when the class's base in its head is SignalEvent.
    bool signal;
    // The quoted kTypeName found for the class, or "(no kTypeName)", which matches no row.
    std::string typeName;
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every event class the headers of src/events/types declare (a class derived
// from one of the helpers of events/Event.h), whether it is a signal, and the
// type name it gives itself.
std::map<std::string, Declared> DeclaredEventClasses() {
    std::map<std::string, Declared> out;
    // Matches "class Name [final] : public [EventSystem::]Base", where Base is one of the four
    // listed. Group 1 is the class name and group 2 the base. \s also matches line breaks, so a
    // head may span lines.
    const std::regex head(
        R"(\bclass\s+(\w+)\s*(?:final\s*)?:\s*public\s+(?:EventSystem::)?(SignalEvent|PayloadEvent|EventOf|IEvent)\b)");
    // Captures the quoted text after "kTypeName =". The raw string uses a "re" delimiter because
    // the pattern itself contains )".
    const std::regex typeName(R"re(\bkTypeName\s*=\s*"([^"]*)")re");
    // Only .h files directly in this directory are scanned, not those in subdirectories.
    for (const auto& entry : std::filesystem::directory_iterator(MIRAV_SOURCE_DIR "/src/events/types")) {
        if (entry.path().extension() != ".h") continue;
        const std::string text = ReadFile(entry.path());
        // All heads are collected first so that each class's search range can stop at the next
        // head.
        std::vector<std::smatch> heads(std::sregex_iterator(text.begin(), text.end(), head), std::sregex_iterator());
        for (size_t i = 0; i < heads.size(); ++i) {
            // Its type name: the first after its head, before the next class.
            const auto from = heads[i].suffix().first;
            // The range ends where the next class head begins, or at the end of the file for the
            // last class. A type name is then credited to the class it follows.
            const auto to = i + 1 < heads.size() ? heads[i + 1].prefix().second : text.end();
            std::smatch name;
            const bool named = std::regex_search(from, to, name, typeName);
            // Keyed by class name, so a name declared in two headers keeps the one read last.
            out[heads[i][1].str()] = {entry.path().filename().string(), heads[i][2].str() == "SignalEvent",
                                      named ? name[1].str() : std::string("(no kTypeName)")};
        }
    }
    return out;
}

// The name of an event's class, without its namespace.
std::string ClassName(const IEvent& e) {
    int status = 0;
    // __cxa_demangle returns a malloc'd string and sets status to 0 on success; otherwise the raw
    // mangled name is used.
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const std::string full = status == 0 && name ? name : typeid(e).name();
    // free of a null pointer does nothing, so the failure path needs no check.
    std::free(name);
    // Keeps what follows the last "::": "EventTypes::EventUpdateCollision" gives
    // "EventUpdateCollision".
    const size_t colons = full.rfind("::");
    return colons == std::string::npos ? full : full.substr(colons + 2);
}

// The table against the classes the code declares, both ways: a class added
// without a row, or a row of a class that is gone, renamed, made a signal or
// given another type name, fails here (at present 75 classes, 15 signals).
TEST(EventTypesTable, HoldsEveryEventClassTheHeadersDeclareAndNoOther) {
    const std::map<std::string, Declared> declared = DeclaredEventClasses();
    ASSERT_FALSE(declared.empty()) << "no event class found in " MIRAV_SOURCE_DIR "/src/events/types";
    std::set<std::string> listed;
    // For each row: the class name is unique, the sample really is of that class, and a header
    // declares the class with the same signal flag and type name.
    for (const Row& r : AllRows()) {
        EXPECT_TRUE(listed.insert(r.className).second) << r.className << " listed twice";
        // The row's name is the class its events are of.
        EXPECT_EQ(ClassName(*r.sample()), r.className);
        const auto it = declared.find(r.className);
        if (it == declared.end()) {
            ADD_FAILURE() << r.className << " is in the table, but no header of src/events/types declares it";
            continue;
        }
        EXPECT_EQ(r.signal, it->second.signal) << r.className << " in " << it->second.header;
        EXPECT_EQ(r.typeName, it->second.typeName) << r.className << " in " << it->second.header;
    }
    // The reverse direction: every declared class must appear exactly once in the table.
    for (const auto& [name, d] : declared)
        EXPECT_EQ(listed.count(name), 1u) << name << ", declared in " << d.header << ", is not in the table";
}

TEST(EventTypesTable, TheTwoCollisionClassesShareOneTypeButNotAClass) {
    // Index 20 is 14 command rows followed by seven actor rows (EventUpdateCreateActor is 14 …
    // EventUpdateCollision 20, EventUpdateCollisionToClient 21). The STREQ checks fail if the
    // table is reordered.
    const EvPtr physics = AllRows()[20].sample();
    const EvPtr client = AllRows()[21].sample();
    ASSERT_STREQ(AllRows()[20].className, "EventUpdateCollision");
    ASSERT_STREQ(AllRows()[21].className, "EventUpdateCollisionToClient");
    // Same type hash and type name, yet neither casts to the other, so neither class is a base of
    // the other.
    EXPECT_EQ(physics->GetTypeHash(), client->GetTypeHash());
    EXPECT_STREQ(physics->GetTypeName(), client->GetTypeName());
    EXPECT_EQ(dynamic_cast<const EventTypes::EventUpdateCollisionToClient*>(physics.get()), nullptr);
    EXPECT_EQ(dynamic_cast<const EventTypes::EventUpdateCollision*>(client.get()), nullptr);
}

// ---- one row at a time -----------------------------------------------------------
class EachEventClass : public ::testing::TestWithParam<size_t> {
protected:
    // The parameter is the row's index into AllRows.
    const Row& row() const { return AllRows()[GetParam()]; }
};

TEST_P(EachEventClass, NamesItsTypeAndReliability) {
    const EvPtr e = row().sample();
    EXPECT_STREQ(e->GetTypeName(), row().typeName);
    // The hash must equal HashEventName of the declared name, so a class cannot report a hash from
    // some other string.
    EXPECT_EQ(e->GetTypeHash(), EventSystem::HashEventName(row().typeName));
    EXPECT_EQ(e->IsReliable(), row().reliable);
    // The prototype is checked too, so reliability does not depend on which constructor built the
    // event.
    EXPECT_EQ(row().prototype()->IsReliable(), row().reliable);
}

TEST_P(EachEventClass, WritesItsWireLayout) {
    const EvPtr e = row().sample();
    // Starts true, so the check below fails if Serialize leaves the flag unset.
    bool overflowed = true;
    // 4096 bytes leaves room for every row's image, so nothing should overflow here.
    const ByteVec bytes = Serialize(*e, 4096, &overflowed);
    EXPECT_FALSE(overflowed);
    // Ties the hand-written image to the row's summed field sizes, catching a field left out of
    // either one.
    EXPECT_EQ(row().bytes.size(), row().wireBytes) << "the expected image disagrees with its fields' summed sizes";
    // Compared as hex strings so that a failure prints both images.
    EXPECT_EQ(ToHex(bytes), ToHex(row().bytes));
    if (row().signal) {
        EXPECT_EQ(e->GetData(), nullptr) << "a signal carries no payload";
    }
}

TEST_P(EachEventClass, ReadsBackThroughAPrototypeFieldByField) {
    const EvPtr sent = row().sample();
    const EvPtr proto = row().prototype();
    const ByteVec bytes = Serialize(*sent);
    EventSystem::ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));

    // The prototype reads the payload; it must return a result, leave the reader unfailed and
    // consume every byte written.
    const EvPtr got = proto->Deserialize(reader);
    ASSERT_NE(got, nullptr);
    EXPECT_FALSE(reader.HasFailed());
    // Requires every byte to be consumed, so a reader that stops early fails even if the fields it
    // did read match.
    EXPECT_EQ(reader.GetBytesRead(), bytes.size());
    const auto& gotEvent = *got;
    const auto& sentEvent = *sent;
    EXPECT_EQ(typeid(gotEvent), typeid(sentEvent));
    EXPECT_EQ(got->GetTypeHash(), sent->GetTypeHash());
    // Deserialize must return a new event, not the prototype itself.
    EXPECT_NE(got.get(), proto.get()) << "Deserialize returns a new event";

    if (row().signal) {
        EXPECT_EQ(got->GetData(), nullptr);
        return;
    }
    // EventConnectToServer: its image is empty and the result carries the prototype's own payload.
    if (row().sharesPrototypePayload) {
        EXPECT_EQ(got->GetData(), proto->GetData());
        row().compare(*proto, *got);
        return;
    }
    // The prototype now holds the fresh payload, and the result shares it.
    EXPECT_EQ(got->GetData(), proto->GetData());
    EXPECT_NE(got->GetData(), sent->GetData());
    row().compare(*sent, *got);
    // Written again, it gives the same bytes.
    EXPECT_EQ(ToHex(Serialize(*got)), ToHex(bytes));
}

TEST_P(EachEventClass, RefusesEveryShortenedPayload) {
    const ByteVec bytes = Serialize(*row().sample());
    const EvPtr proto = row().prototype();
    // Every length from 0 to one short of the whole is tried; the 14-byte EventCommandActorMove
    // image is cut to 0 through 13 bytes. Rows with empty images never enter the loop.
    for (size_t n = 0; n < bytes.size(); ++n) {
        // A copy on the heap of exactly n bytes, so a read past it is caught
        // by the address sanitizer as well as by the result.
        std::unique_ptr<uint8_t[]> cut(new uint8_t[n ? n : 1]);
        std::memcpy(cut.get(), bytes.data(), n);
        EventSystem::ByteReader reader(cut.get(), static_cast<uint32_t>(n));
        // Every cut must be refused with a null result, for every length tried.
        EXPECT_EQ(proto->Deserialize(reader), nullptr) << "accepted " << n << " of " << bytes.size() << " bytes";
        // The reader must never report more bytes read than it was given.
        EXPECT_LE(reader.GetBytesRead(), n);
    }
}

TEST_P(EachEventClass, OverflowingWriterMarksThePayloadIncomplete) {
    const ByteVec bytes = Serialize(*row().sample());
    // Empty images cannot overflow, so signals and EventConnectToServer stop here.
    if (bytes.empty()) return;
    bool overflowed = false;
    // The capacity is one byte short of the full image: 13 for a 14-byte image.
    const ByteVec cut = Serialize(*row().sample(), static_cast<uint32_t>(bytes.size() - 1), &overflowed);
    EXPECT_TRUE(overflowed);
    // The output must also come out shorter than the full image.
    EXPECT_LT(cut.size(), bytes.size());
}

// Each test is named after its class; the table test keeps class names unique, which test names
// must be.
std::string RowName(const ::testing::TestParamInfo<size_t>& info) { return AllRows()[info.param].className; }

// Registers one instance per row, 0 up to AllRows().size() exclusive. kQ is defined earlier in
// this file, so it is initialised before this registration builds the table.
INSTANTIATE_TEST_SUITE_P(All, EachEventClass, ::testing::Range<size_t>(0, AllRows().size()), RowName);

}  // namespace
