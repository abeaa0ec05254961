// A joined machine's commands, brought to what a player at the host's own
// keyboard could give: walks no longer than 1 and level, unit aims and views,
// turns about the vertical only, nothing that is not a number, the latest
// walk, turn and view of a frame, and a bounded number of presses a second.
// On the host, over loopback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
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
#include "support/TempPath.h"
#include "utility/HtmlLogger.h"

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

TEST(CommandLimits, ThePressBudgetLetsABurstThroughThenTheRate) {
    CommandBudget budget;
    uint32_t passed = 0;
    for (int i = 0; i < 1000; ++i) passed += budget.Take(0) ? 1 : 0;
    EXPECT_EQ(passed, CommandBudget::kBurst);
    // A second later, a second's worth.
    passed = 0;
    for (int i = 0; i < 1000; ++i) passed += budget.Take(1000) ? 1 : 0;
    EXPECT_EQ(passed, CommandBudget::kPerSecond);
    // Ten seconds later the refill is capped at the burst.
    passed = 0;
    for (int i = 0; i < 1000; ++i) passed += budget.Take(11000) ? 1 : 0;
    EXPECT_EQ(passed, CommandBudget::kBurst);
    // A person mashing keys (jump and throw with two fingers, some twenty
    // presses a second, at whatever frame they fall in) for half a minute
    // is never refused.
    passed = 0;
    uint32_t now = 20000;
    for (int press = 0; press < 20 * 30; ++press) {
        now += 50;
        passed += budget.Take(now) ? 1 : 0;
    }
    EXPECT_EQ(passed, 20u * 30u);
}

// The kinds the host keeps the latest of: walks, turns and views.
TEST(CommandLimits, WalksTurnsAndViewsAreStatesAndTheRestArePresses) {
    using namespace EventTypes;
    struct Case {
        const char* name;
        EventPtr event;
        int kind;
    } cases[] = {
        {"walk", std::make_shared<EventCommandActorMove>(3, Vector3(0, 0, 1)), static_cast<int>(StateCommand::kWalk)},
        {"turn", std::make_shared<EventCommandActorTurn>(3, Quaternion(1, 0, 0, 0)), static_cast<int>(StateCommand::kTurn)},
        {"view", std::make_shared<EventHackActorView>(3, Vector3(0, 0, 1)), static_cast<int>(StateCommand::kView)},
        {"jump", std::make_shared<EventCommandActorJump>(3), -1},
        {"pick up", std::make_shared<EventCommandPickUpBlock>(3), -1},
        {"throw", std::make_shared<EventCommandThrowBlock>(3, Vector3(0, 0, 1)), -1},
        {"place", std::make_shared<EventCommandPlaceBlock>(3), -1},
        {"whistle", std::make_shared<EventCommandWhistle>(3), -1},
        {"keep-alive", std::make_shared<EventClientIsAlive>(1), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(StateCommandKind(*c.event), c.kind) << c.name;
}

// On the host: a joined machine's commands reach the server view clamped, the
// unusable ones not at all.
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
        // One frame of the host: whatever came meanwhile.
        auto frame = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            host.Update(16);
        };
        uint16_t id = 1;
        send(id++, std::make_shared<EventTypes::EventCommandActorMove>(4, Vector3(30, 0, 40)));
        frame();
        send(id++, std::make_shared<EventTypes::EventCommandActorMove>(4, Vector3(kNan, 0, 0)));
        send(id++, std::make_shared<EventTypes::EventCommandActorMove>(4, Vector3(1e38f, 0, 0)));
        send(id++, std::make_shared<EventTypes::EventCommandThrowBlock>(4, Vector3(0, 50, 0)));
        frame();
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
    }
    TestSupport::ResetSingletons();
}

// Of the walks, turns and views one machine sends within one frame of the
// host the latest of each kind stands, in the place of the first, however
// many come; another machine's stand beside them, and the next frame starts
// afresh. Presses are never merged; past a budget no person reaches they
// are refused, and the network log tells of the refusals once a second with
// their number.
TEST(CommandLimits, TheLatestStateOfAFrameStandsAndPressesHaveABudget) {
    using namespace EventTypes;
    TestSupport::ResetSingletons();
    const std::string logPath = TestSupport::TempPath("mirav_command_limits_log.html");
    std::vector<std::string> logged;
    ASSERT_TRUE(NetworkingLog.Open(logPath));
    NetworkingLog.SetDebugOutput([&](const std::string& line) { logged.push_back(line); });
    {
        NetworkManager::EventList incoming;
        NetworkManager host(true, Loopback(), &incoming);
        auto h = std::make_unique<ServerEventHandler>(host);
        ServerEventHandler* handler = h.get();
        host.SetHandler(std::move(h));
        UdpSocket a("127.0.0.1"), b("127.0.0.1");
        host.OpenPeer(0, a.Address())->actorId = 4;
        host.OpenPeer(1, b.Address())->actorId = 5;
        uint16_t ids[2] = {1, 1};
        auto send = [&](const UdpSocket& from, uint8_t slot, const std::vector<EventPtr>& events) {
            Packet p(slot);
            for (const EventPtr& e : events) EXPECT_TRUE(p.AddIndexedEvent(e));
            p.id = ids[slot]++;
            p.WriteHeader();
            from.SendTo(host.GetBoundPort(), Bytes(p.Data(), p.Data() + p.DatagramSize()));
        };
        auto frame = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            host.Update(16);
        };
        auto walk = [](int16_t actor, float x) { return std::make_shared<EventCommandActorMove>(actor, Vector3(x, 0, 0)); };
        auto turn = [](int16_t actor, float h) {
            return std::make_shared<EventCommandActorTurn>(actor, Quaternion(std::cos(h), 0, std::sin(h), 0));
        };
        auto view = [](int16_t actor, float z) { return std::make_shared<EventHackActorView>(actor, Vector3(0, 0, z)); };

        // A thousand frames' worth from machine A within one frame of the
        // host, a jump among them; machine B's walk between them.
        for (int i = 0; i < 100; ++i) {
            std::vector<EventPtr> events;
            for (int k = 0; k < 10; ++k) {
                const float x = 0.001f * static_cast<float>(i * 10 + k + 1);  // the last is 1.0
                events.push_back(walk(4, x));
                events.push_back(turn(4, x));
                events.push_back(view(4, x));
            }
            if (i == 50) events.push_back(std::make_shared<EventCommandActorJump>(4));
            send(a, 0, events);
            if (i == 20) send(b, 1, {walk(5, -1.0f)});
        }
        frame();
        ASSERT_EQ(incoming.size(), 5u);
        const auto* w = dynamic_cast<EventCommandActorMove*>(incoming[0].get());
        ASSERT_TRUE(w);
        EXPECT_EQ(w->GetPayload()->actorId, 4);
        EXPECT_FLOAT_EQ(w->GetPayload()->direction.x, 1.0f) << "the latest walk";
        const auto* t = dynamic_cast<EventCommandActorTurn*>(incoming[1].get());
        ASSERT_TRUE(t);
        EXPECT_NEAR(t->GetPayload()->orientation.Rotate(Vector3(0, 0, 1)).x, std::sin(2.0f), 1e-4f) << "the latest turn";
        const auto* v = dynamic_cast<EventHackActorView*>(incoming[2].get());
        ASSERT_TRUE(v);
        EXPECT_FLOAT_EQ(v->GetPayload()->viewDirection.z, 1.0f) << "the latest view";
        const auto* other = dynamic_cast<EventCommandActorMove*>(incoming[3].get());
        ASSERT_TRUE(other);
        EXPECT_EQ(other->GetPayload()->actorId, 5);
        EXPECT_NE(dynamic_cast<EventCommandActorJump*>(incoming[4].get()), nullptr);
        EXPECT_EQ(handler->GetRefusedCount(), 0u);
        EXPECT_EQ(handler->GetCommandStats().states, 4u);
        EXPECT_EQ(handler->GetCommandStats().replaced, 2997u);
        EXPECT_EQ(handler->GetCommandStats().presses, 1u);

        // The next frame starts afresh: its walk is a walk of its own.
        incoming.clear();
        send(a, 0, {walk(4, 0.5f), walk(4, 0.25f)});
        frame();
        ASSERT_EQ(incoming.size(), 1u);
        EXPECT_FLOAT_EQ(dynamic_cast<EventCommandActorMove*>(incoming[0].get())->GetPayload()->direction.x, 0.25f);

        // Presses far beyond what a person gives: the budget's worth passes
        // in the first frame, a second's worth a second later; the log
        // tells at once of the first refusal and then once a second.
        incoming.clear();
        const size_t linesBefore = logged.size();
        for (int i = 0; i < 100; ++i) {
            std::vector<EventPtr> jumps;
            for (int k = 0; k < 10; ++k) jumps.push_back(std::make_shared<EventCommandActorJump>(4));
            send(a, 0, jumps);
        }
        frame();
        EXPECT_EQ(incoming.size(), CommandBudget::kBurst);
        EXPECT_EQ(handler->GetRefusedCount(), 1000u - CommandBudget::kBurst);
        auto refusalLines = [&] {
            std::vector<std::string> out;
            for (size_t i = linesBefore; i < logged.size(); ++i)
                if (logged[i].find("refused") != std::string::npos) out.push_back(logged[i]);
            return out;
        };
        ASSERT_EQ(refusalLines().size(), 1u);
        EXPECT_NE(refusalLines()[0].find("refused 1 event(s) from the machine in slot 0"), std::string::npos)
            << refusalLines()[0];
        // The rest a second after the first line, in one line.
        const uint32_t floodAt = host.GetClock();
        uint32_t secondAt = 0;
        for (int i = 0; i < 200 && refusalLines().size() < 2; ++i) {
            host.Update(16);
            secondAt = host.GetClock();
        }
        ASSERT_EQ(refusalLines().size(), 2u);
        EXPECT_GE(secondAt - floodAt, ServerEventHandler::kRefusalNoteEveryMs - 16);
        EXPECT_LE(secondAt - floodAt, ServerEventHandler::kRefusalNoteEveryMs + 16);
        const std::string rest = std::to_string(1000u - CommandBudget::kBurst - 1);
        EXPECT_NE(refusalLines()[1].find("refused " + rest + " event(s) from the machine in slot 0"), std::string::npos)
            << refusalLines()[1];
        EXPECT_NE(refusalLines()[1].find("more presses than a player gives"), std::string::npos);
        for (int i = 0; i < 100; ++i) host.Update(16);
        EXPECT_EQ(refusalLines().size(), 2u) << "nothing more to tell";
        // A second's worth of presses later on all pass again.
        incoming.clear();
        for (uint32_t i = 0; i < CommandBudget::kPerSecond; ++i) send(a, 0, {std::make_shared<EventCommandActorJump>(4)});
        frame();
        EXPECT_EQ(incoming.size(), CommandBudget::kPerSecond);
    }
    NetworkingLog.Close();
    NetworkingLog.SetDebugOutput(nullptr);
    std::remove(logPath.c_str());
    TestSupport::ResetSingletons();
}
