// A joined machine's commands, brought to what a player at the host's own
// keyboard could give: walks no longer than 1 and level, unit aims and views,
// turns about the vertical only, nothing that is not a number, and a bounded
// number of commands a second. On the host, over loopback.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "NetTestSupport.h"
#include "events/types/CommandEvents.h"
#include "events/types/NetworkEvents.h"
#include "networking/CommandLimits.h"
#include "networking/Connection.h"
#include "networking/NetworkManager.h"
#include "networking/Packet.h"
#include "networking/ServerEventHandler.h"
#include "support/Harness.h"

using namespace Networking;
using namespace NetTest;
using Geometry::Quaternion;
using Geometry::Vector3;

namespace {

using EventPtr = std::shared_ptr<EventSystem::IEvent>;
const float kNan = std::nanf("");
const float kInf = INFINITY;

Vector3 Flat(const Vector3& v) { return Vector3(v.x, 0.0f, v.z); }

}  // namespace

TEST(CommandLimits, MovesAreCutToALevelWalkOfLengthOneAtMost) {
    struct Case {
        const char* name;
        Vector3 in;
        bool kept;
        Vector3 out;
    } cases[] = {
        {"a local walk", Vector3(0.6f, 0, 0.8f), true, Vector3(0.6f, 0, 0.8f)},
        {"stop", Vector3(0, 0, 0), true, Vector3(0, 0, 0)},
        {"slower than a walk", Vector3(0.3f, 0, 0), true, Vector3(0.3f, 0, 0)},
        {"length 50", Vector3(30, 0, 40), true, Vector3(0.6f, 0, 0.8f)},
        {"1e38", Vector3(1e38f, 0, 1e38f), true, Vector3(0.70710678f, 0, 0.70710678f)},
        {"largest floats", Vector3(3.4e38f, 3.4e38f, -3.4e38f), true, Vector3(0.70710678f, 0, -0.70710678f)},
        {"upwards only", Vector3(0, 50, 0), true, Vector3(0, 0, 0)},
        {"tiny", Vector3(1e-30f, 0, 0), true, Vector3(1e-30f, 0, 0)},
        {"not a number", Vector3(kNan, 0, 1), false, Vector3()},
        {"infinite", Vector3(kInf, 0, 0), false, Vector3()},
        {"infinite upwards", Vector3(1, kInf, 0), false, Vector3()},
    };
    for (const Case& c : cases) {
        EventTypes::EventCommandActorMove move(3, c.in);
        ASSERT_EQ(ClampReceivedCommand(move), c.kept) << c.name;
        if (!c.kept) continue;
        const Vector3 d = move.GetPayload()->direction;
        EXPECT_NEAR(d.x, c.out.x, 1e-5f) << c.name;
        EXPECT_EQ(d.y, 0.0f) << c.name;
        EXPECT_NEAR(d.z, c.out.z, 1e-5f) << c.name;
        EXPECT_LE(Flat(d).Length(), 1.0f + 1e-6f) << c.name;
    }
}

TEST(CommandLimits, AimsAndViewsBecomeUnitVectorsAndTurnsKeepTheirHeading) {
    struct Case {
        const char* name;
        Vector3 in;
        bool kept;
    } aims[] = {
        {"unit", Vector3(0, 0, 1), true},     {"length 50, up", Vector3(0, 50, 0), true},
        {"1e38", Vector3(1e38f, 1e38f, 0), true}, {"level, long", Vector3(40, 0, 30), true},
        {"zero", Vector3(0, 0, 0), false},     {"not a number", Vector3(kNan, 1, 0), false},
        {"infinite", Vector3(0, -kInf, 0), false},
    };
    for (const Case& c : aims) {
        EventTypes::EventCommandThrowBlock aim(3, c.in);
        EventTypes::EventHackActorView view(3, c.in);
        ASSERT_EQ(ClampReceivedCommand(aim), c.kept) << c.name;
        ASSERT_EQ(ClampReceivedCommand(view), c.kept) << c.name;
        if (!c.kept) continue;
        const Vector3 a = aim.GetPayload()->direction;
        EXPECT_NEAR(a.Length(), 1.0f, 1e-5f) << c.name;
        // The same direction as asked.
        EXPECT_GT(a.Dot(c.in * (1.0f / std::fmax(std::fabs(c.in.x), std::fmax(std::fabs(c.in.y), std::fabs(c.in.z))))),
                  0.99f)
            << c.name;
        EXPECT_NEAR(view.GetPayload()->viewDirection.Length(), 1.0f, 1e-5f) << c.name;
    }

    // A turn keeps its heading about the vertical and loses any tilt.
    const float h = 0.6f;
    const Quaternion yaw(std::cos(h), 0, std::sin(h), 0);
    const Quaternion tilted = Quaternion(std::cos(0.4f), std::sin(0.4f), 0, 0) * yaw;  // pitched over
    struct Turn {
        const char* name;
        Quaternion in;
        bool kept;
    } turns[] = {
        {"a heading", yaw, true},
        {"a heading, not unit", Quaternion(5 * yaw.w, 0, 5 * yaw.y, 0), true},
        {"huge", Quaternion(1e38f * yaw.w, 0, 1e38f * yaw.y, 0), true},
        {"zero", Quaternion(0, 0, 0, 0), false},
        {"not a number", Quaternion(kNan, 0, 1, 0), false},
        {"straight down the vertical", Quaternion(std::cos(0.7854f), std::sin(0.7854f), 0, 0), false},
    };
    const Vector3 wanted = yaw.Rotate(Vector3(0, 0, 1));
    for (const Turn& t : turns) {
        EventTypes::EventCommandActorTurn turn(3, t.in);
        ASSERT_EQ(ClampReceivedCommand(turn), t.kept) << t.name;
        if (!t.kept) continue;
        const Quaternion q = turn.GetPayload()->orientation;
        const Vector3 f = q.Rotate(Vector3(0, 0, 1));
        EXPECT_NEAR(f.y, 0.0f, 1e-5f) << t.name;
        EXPECT_NEAR(f.x, wanted.x, 1e-4f) << t.name;
        EXPECT_NEAR(f.z, wanted.z, 1e-4f) << t.name;
        EXPECT_NEAR(q.Rotate(Vector3(0, 1, 0)).y, 1.0f, 1e-5f) << t.name << ": upright";
    }
    EventTypes::EventCommandActorTurn pitched(3, tilted);
    ASSERT_TRUE(ClampReceivedCommand(pitched));
    EXPECT_NEAR(pitched.GetPayload()->orientation.Rotate(Vector3(0, 1, 0)).y, 1.0f, 1e-5f);

    // Commands without numbers, and other events, pass as they are.
    EventTypes::EventCommandActorJump jump(3);
    EXPECT_TRUE(ClampReceivedCommand(jump));
    EventClientIsAlive alive(1);
    EXPECT_TRUE(ClampReceivedCommand(alive));
}

TEST(CommandLimits, TheBudgetLetsABurstThroughThenTheRate) {
    CommandBudget budget;
    uint32_t passed = 0;
    for (int i = 0; i < 1000; ++i) passed += budget.Take(0) ? 1 : 0;
    EXPECT_EQ(passed, CommandBudget::kBurst);
    // A second later, a second's worth.
    passed = 0;
    for (int i = 0; i < 1000; ++i) passed += budget.Take(1000) ? 1 : 0;
    EXPECT_EQ(passed, CommandBudget::kBurst);  // the refill is capped at the burst
    // At the rate of a fast local game (a walk, a turn and a view per frame
    // at 144 frames a second), nothing is refused.
    passed = 0;
    uint32_t now = 5000;
    for (int frame = 0; frame < 144 * 5; ++frame) {
        now += 7;
        for (int k = 0; k < 3; ++k) passed += budget.Take(now) ? 1 : 0;
    }
    EXPECT_EQ(passed, 144u * 5u * 3u);
}

// On the host: a joined machine's commands reach the server view clamped, the
// unusable ones and those beyond the budget not at all.
TEST(CommandLimits, AHostPassesAJoinedMachinesCommandsOnOnlyClamped) {
    TestSupport::ResetSingletons();
    {
        NetworkManager::EventList incoming;
        NetworkManager host(true, Loopback(), &incoming);
        auto h = std::make_unique<ServerEventHandler>(host);
        ServerEventHandler* handler = h.get();
        host.SetHandler(std::move(h));
        UdpSocket machine;
        host.OpenPeer(0, machine.Address())->actorId = 4;
        auto send = [&](uint16_t id, const EventPtr& e) {
            Packet p(0);
            p.AddIndexedEvent(e);
            p.id = id;
            p.WriteHeader();
            machine.SendTo(host.GetBoundPort(), Bytes(p.Data(), p.Data() + p.DatagramSize()));
        };
        auto pump = [&] {
            for (int i = 0; i < 5; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                host.ReceivePackets();
            }
        };
        uint16_t id = 1;
        send(id++, std::make_shared<EventTypes::EventCommandActorMove>(4, Vector3(30, 0, 40)));
        send(id++, std::make_shared<EventTypes::EventCommandActorMove>(4, Vector3(kNan, 0, 0)));
        send(id++, std::make_shared<EventTypes::EventCommandActorMove>(4, Vector3(1e38f, 0, 0)));
        send(id++, std::make_shared<EventTypes::EventCommandThrowBlock>(4, Vector3(0, 50, 0)));
        pump();
        ASSERT_EQ(incoming.size(), 3u);
        const auto* first = dynamic_cast<EventTypes::EventCommandActorMove*>(incoming[0].get());
        ASSERT_TRUE(first);
        EXPECT_NEAR(first->GetPayload()->direction.Length(), 1.0f, 1e-5f);
        const auto* second = dynamic_cast<EventTypes::EventCommandActorMove*>(incoming[1].get());
        ASSERT_TRUE(second);
        EXPECT_NEAR(second->GetPayload()->direction.x, 1.0f, 1e-5f);
        const auto* aim = dynamic_cast<EventTypes::EventCommandThrowBlock*>(incoming[2].get());
        ASSERT_TRUE(aim);
        EXPECT_NEAR(aim->GetPayload()->direction.y, 1.0f, 1e-5f);
        EXPECT_EQ(handler->GetRefusedCount(), 1u);

        // A burst far beyond what a player gives: the budget's worth passes.
        incoming.clear();
        for (int i = 0; i < 600; ++i) {
            Packet p(0);
            for (int k = 0; k < 4; ++k)
                p.AddIndexedEvent(std::make_shared<EventTypes::EventCommandActorMove>(4, Vector3(0, 0, 1)));
            p.id = id++;
            p.WriteHeader();
            machine.SendTo(host.GetBoundPort(), Bytes(p.Data(), p.Data() + p.DatagramSize()));
            if (i % 50 == 0) host.ReceivePackets();
        }
        pump();
        EXPECT_GE(incoming.size(), CommandBudget::kBurst - 10);
        EXPECT_LE(incoming.size(), CommandBudget::kBurst + 100u);  // plus the refill while it lasted
    }
    TestSupport::ResetSingletons();
}
