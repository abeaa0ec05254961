#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <atomic>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "events/EventManager.h"
#include "events/types/ViewEvents.h"
#include "gamelogic/GlobalGameState.h"
#include "processes/Process.h"
#include "screens/Button.h"
#include "screens/HudParts.h"
#include "screens/TextObj.h"
#include "support/Harness.h"
#include "utility/BatteryInfo.h"

using namespace GameLogicView;

namespace {

// A HUD file with the score panels, three slots a team and the battery.
class HudFile {
public:
    HudFile() {
        char name[] = "/tmp/mirav-hud-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
        std::ofstream out(path);
        out << "[AngelScore]\nstate = 110\nx = 0.12\ny = 0.06\nz = 0.5\nextX = 0.1\nextY = 0.04\nstatic = 1\nimage = 273\n";
        out << "[DemonScore]\nstate = 110\nx = 0.88\ny = 0.06\nz = 0.5\nextX = 0.1\nextY = 0.04\nstatic = 1\nimage = 273\n";
        for (const char* team : {"Angel", "Demon"})
            for (int i = 1; i <= 3; ++i) {
                out << "[" << team << "Marker" << i << "]\nstate = 110\nstatic = 1\nimage = 262\n";
                out << "[" << team << "Marker" << i << "Flag]\nstate = 111\nstatic = 1\nimage = 270\n";
            }
        out << "[Battery]\nstate = 112\nstatic = 1\nimage = 265\n";
    }
    ~HudFile() { std::remove(path.c_str()); }
    std::string path;
};

// Image and alpha of the button of that section (-2 each when it is missing).
std::pair<int, float> Look(const ButtonMan& buttons, const std::string& name) {
    auto b = buttons.FindButton(name);
    EXPECT_TRUE(b) << name;
    return b ? std::make_pair(b->GetCurrent(), b->GetAlpha()) : std::make_pair(-2, -2.0f);
}

// Collects the effects queued with their positions.
struct EffectLog {
    EffectLog() {
        registry.Register(EventTypes::EventCreateEffect::GetStaticType(), [this](const EventSystem::IEvent& e) {
            const auto* d = static_cast<const EventTypes::EventCreateEffect&>(e).GetPayload();
            names.push_back(d->effectName);
            positions.push_back(d->position);
            return false;
        });
    }
    EventSystem::EventRegistry registry;
    std::vector<std::string> names;
    std::vector<Geometry::Vector3> positions;
};

class HudPartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestSupport::ResetSingletons();
        GlobalGameState::Create();
    }
    void TearDown() override { TestSupport::ResetSingletons(); }
    HudFile file;
    ButtonMan buttons;
};

}  // namespace

TEST(HudMarkerPlacement, EdgePinningTable) {
    // Camera looks down -z from the origin; +x is its right, so the ring puts
    // right-hand objects on the right edge and objects ahead on the top edge.
    const HudVec3 ref{0, 0, 0}, fwd{0, 0, -1};
    struct Case {
        const char* what;
        HudVec3 obj;
        float x, y;
    } cases[] = {
        {"ahead", {0, 0, -300}, 0.5f, 0.016f},
        {"behind the camera", {0, 0, 50}, 0.5f, 0.984f},
        {"off the right edge", {40, 0, 0}, 0.984f, 0.5f},
        {"off the left edge", {-40, 0, 0}, 0.016f, 0.5f},
        {"corner ahead-right", {10, 0, -10}, 0.5f + 0.484f * 0.70710678f, 0.5f - 0.484f * 0.70710678f},
        {"corner behind-left", {-3, 5, 3}, 0.5f - 0.484f * 0.70710678f, 0.5f + 0.484f * 0.70710678f},
        {"straight above: no direction", {0, 20, 0}, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        float x = -1, y = -1;
        HudPinToEdge(c.obj, ref, fwd, x, y);
        EXPECT_NEAR(x, c.x, 1e-4f) << c.what;
        EXPECT_NEAR(y, c.y, 1e-4f) << c.what;
    }
    // A camera turned to look along +x: an object at +x is now ahead.
    float x, y;
    HudPinToEdge({5, 0, 0}, ref, {1, 0, 0}, x, y);
    EXPECT_NEAR(x, 0.5f, 1e-4f);
    EXPECT_NEAR(y, 0.016f, 1e-4f);
}

// Markers pinned to the same edge, piled in a corner or side by side in the
// view: each ends whole on the screen and none covers another.
TEST(HudMarkerPlacement, MarkersPointingTheSameWayLieApartOnTheScreen) {
    struct Case {
        const char* what;
        std::vector<HudMarkerPlace> places;
        std::vector<HudMarkerPlace> fixed = {};
    };
    const HudMarkerPlace panel{0.12f, 0.06f, 0.22f, 0.09f}, pouch{0.11f, 0.825f, 0.21f, 0.25f};
    const float w = 0.11f * 0.75f, h = 0.11f * 4.0f / 3.0f;  // the nearest size on a 16:9 screen
    auto same = [&](int n, float x, float y) { return std::vector<HudMarkerPlace>(n, HudMarkerPlace{x, y, w, h}); };
    const Case cases[] = {
        {"three on the left edge", same(3, 0.016f, 0.5f)},
        {"three at the bottom edge", same(3, 0.5f, 0.984f)},
        {"three in the lower left corner", same(3, 0.0f, 1.0f)},
        {"three half off the right edge", same(3, 1.02f, 0.3f)},
        {"eight at the top edge", same(8, 0.5f, 0.0f)},
        {"two in view, side by side", {{0.5f, 0.4f, w, h}, {0.52f, 0.41f, w, h}}},
        {"three in the upper left corner, over the score panel", same(3, 0.05f, 0.05f), {panel}},
        {"three at the top edge over the score panel", same(3, 0.15f, 0.0f), {panel}},
        {"three in the lower left corner, over the pouch", same(3, 0.1f, 0.9f), {pouch}},
        {"three at the left edge between panel and pouch", same(3, 0.0f, 0.3f), {panel, pouch}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HudMarkerPlace> places = c.places;
        std::vector<HudMarkerPlace*> all;
        for (HudMarkerPlace& p : places) {
            HudKeepOnScreen(p);
            all.push_back(&p);
        }
        HudKeepApart(all, c.fixed);
        for (size_t i = 0; i < places.size(); ++i) {
            const HudMarkerPlace& a = places[i];
            for (const HudMarkerPlace& f : c.fixed)
                EXPECT_FALSE(std::fabs(a.x - f.x) < (a.width + f.width) / 2 - 1e-5f &&
                             std::fabs(a.y - f.y) < (a.height + f.height) / 2 - 1e-5f)
                    << i << " lies over a fixed part";
            EXPECT_GE(a.x - a.width / 2, 0.0f) << i;
            EXPECT_LE(a.x + a.width / 2, 1.0f) << i;
            EXPECT_GE(a.y - a.height / 2, 0.0f) << i;
            EXPECT_LE(a.y + a.height / 2, 1.0f) << i;
            for (size_t j = i + 1; j < places.size(); ++j) {
                const HudMarkerPlace& b = places[j];
                const bool cover = std::fabs(a.x - b.x) < (a.width + b.width) / 2 - 1e-5f &&
                                   std::fabs(a.y - b.y) < (a.height + b.height) / 2 - 1e-5f;
                EXPECT_FALSE(cover) << i << " and " << j;
            }
        }
    }
    // Side by side in the view they part sideways, the left one staying left.
    std::vector<HudMarkerPlace> two = cases[5].places;
    HudKeepApart({&two[0], &two[1]});
    EXPECT_LT(two[0].x, two[1].x);
    EXPECT_NEAR(two[0].y, 0.4f, 1e-5f);
    // Piled at the left edge they part up and down and stay at the edge.
    std::vector<HudMarkerPlace> left = cases[0].places;
    std::vector<HudMarkerPlace*> all;
    for (HudMarkerPlace& p : left) HudKeepOnScreen(p), all.push_back(&p);
    HudKeepApart(all);
    for (const HudMarkerPlace& p : left) EXPECT_LT(p.x, 0.1f);
}

TEST(HudMarkerPlacement, SizeByDistance) {
    EXPECT_NEAR(HudMarkerSize({1, 0, 0}, {}), 0.11f, 1e-6f);
    EXPECT_NEAR(HudMarkerSize({200, 0, 0}, {}), 0.06f, 1e-6f);
    EXPECT_NEAR(HudMarkerSize({0, 0, 0}, {}), 0.11f, 1e-6f);
    const float mid = HudMarkerSize({50, 0, 0}, {});
    EXPECT_GT(mid, 0.06f);
    EXPECT_LT(mid, 0.11f);
}

TEST_F(HudPartsTest, SlotFollowsFlagThroughStates) {
    HudScoreMan score(buttons, file.path);
    ProcessSystem::ProcessManager processes;
    score.SetProcessManager(&processes);
    EffectLog effects;
    std::vector<int> captures;
    score.onCapture = [&](int t) { captures.push_back(t); };
    EXPECT_EQ(Look(buttons, "AngelMarker1").second, 0.0f);  // hidden at home
    EXPECT_EQ(Look(buttons, "AngelMarker1Flag").second, 0.9f);
    EXPECT_TRUE(buttons.FindButton("DemonMarker3Flag"));
    EXPECT_TRUE(buttons.FindButton("AngelScore"));

    score.OnFlagEvent(0, 42, HudScoreMan::kCarried, 0);  // takes the first free slot
    EXPECT_EQ(score.GetSlot(0, 0).state, HudScoreMan::kCarried);
    EXPECT_EQ(score.GetSlot(0, 0).flagId, 42);
    ASSERT_TRUE(score.GetSlot(0, 0).pulse);
    EXPECT_EQ(processes.Count(), 1u);  // the pulse runs in the given process list
    EXPECT_EQ(score.GetSlot(1, 0).state, HudScoreMan::kHome);

    score.OnFlagEvent(0, 42, HudScoreMan::kDropped, 0);
    EXPECT_EQ(Look(buttons, "AngelMarker1").first, HudScoreMan::kImageDropped);
    EXPECT_EQ(Look(buttons, "AngelMarker1").second, 1.0f);
    // The dropped flag's picture stands in place of the flag icon, and the
    // pulse goes over to it: one pulse a slot.
    EXPECT_EQ(Look(buttons, "AngelMarker1Flag").second, 0.0f);
    ASSERT_TRUE(score.GetSlot(0, 0).pulse);
    EXPECT_EQ(score.GetSlot(0, 0).pulse->Icon(), buttons.FindButton("AngelMarker1"));
    processes.UpdateProcesses(16);
    EXPECT_EQ(processes.Count(), 1u);
    score.OnFlagEvent(0, 42, HudScoreMan::kHome, 0);
    EXPECT_EQ(score.GetSlot(0, 0).state, HudScoreMan::kHome);
    EXPECT_FALSE(score.GetSlot(0, 0).pulse);
    processes.UpdateProcesses(16);
    EXPECT_EQ(processes.Count(), 0u);  // stopped pulses leave the list
    EXPECT_EQ(Look(buttons, "AngelMarker1").second, 0.0f);
    EXPECT_EQ(Look(buttons, "AngelMarker1Flag").second, 0.9f);

    // Another flag of team 0 taken while 42 is still tracked goes to slot 2.
    score.OnFlagEvent(0, 7, HudScoreMan::kCarried, 0);
    score.OnFlagEvent(0, 7, HudScoreMan::kCaptured, 0);
    EXPECT_EQ(score.GetSlot(0, 1).state, HudScoreMan::kCaptured);
    EXPECT_EQ(Look(buttons, "AngelMarker2").first, HudScoreMan::kImageCapturedOwn);
    EXPECT_EQ(Look(buttons, "AngelMarker2").second, 1.0f);
    EXPECT_EQ(Look(buttons, "AngelMarker2Flag").second, 0.0f);  // the captured picture stands in its place
    score.OnFlagEvent(1, 9, HudScoreMan::kCaptured, 0);
    EXPECT_EQ(Look(buttons, "DemonMarker1").first, HudScoreMan::kImageCapturedEnemy);
    EXPECT_EQ(score.Captures(0), 1);
    EXPECT_EQ(score.Captures(1), 1);
    EXPECT_EQ(captures, (std::vector<int>{0, 1}));
    score.OnFlagEvent(2, 9, HudScoreMan::kCaptured, 0);  // unknown team
    EXPECT_EQ(captures.size(), 2u);

    // Each capture plays its team's score effect at that team's panel.
    EventSystem::ProcessEventQueue();
    ASSERT_EQ(effects.names, (std::vector<std::string>{"AngelScoreHud", "DemonScoreHud"}));
    EXPECT_NEAR(effects.positions[0].x, 0.12f, 1e-6f);
    EXPECT_NEAR(effects.positions[1].x, 0.88f, 1e-6f);
    EXPECT_NEAR(effects.positions[1].y, 0.06f, 1e-6f);
}

// What a machine joining a running match is told: the captures so far name
// no flag (those flags are gone). Each takes a slot of its own, and flags
// reported later go to the slots still free, never over a capture.
TEST_F(HudPartsTest, CapturesOfGoneFlagsTakeASlotEachAndKeepIt) {
    HudScoreMan score(buttons, file.path);
    score.OnFlagEvent(1, HudScoreMan::kFree, HudScoreMan::kCaptured, 0);
    score.OnFlagEvent(1, HudScoreMan::kFree, HudScoreMan::kCaptured, 0);
    score.OnFlagEvent(0, HudScoreMan::kFree, HudScoreMan::kCaptured, 0);
    EXPECT_EQ(score.Captures(1), 2);
    EXPECT_EQ(score.Captures(0), 1);
    EXPECT_EQ(score.GetSlot(1, 0).state, HudScoreMan::kCaptured);
    EXPECT_EQ(score.GetSlot(1, 1).state, HudScoreMan::kCaptured);
    EXPECT_EQ(score.GetSlot(1, 2).state, HudScoreMan::kHome);
    EXPECT_EQ(Look(buttons, "DemonMarker2").first, HudScoreMan::kImageCapturedEnemy);
    EXPECT_EQ(Look(buttons, "DemonMarker2").second, 1.0f);
    EXPECT_EQ(Look(buttons, "AngelMarker1").first, HudScoreMan::kImageCapturedOwn);

    // Team 1's last flag is taken and dropped, team 0's next one taken.
    score.OnFlagEvent(1, 55, HudScoreMan::kCarried, 0);
    score.OnFlagEvent(1, 55, HudScoreMan::kDropped, 0);
    score.OnFlagEvent(0, 7, HudScoreMan::kCarried, 0);
    EXPECT_EQ(score.GetSlot(1, 2).flagId, 55);
    EXPECT_EQ(score.GetSlot(1, 2).state, HudScoreMan::kDropped);
    EXPECT_EQ(score.GetSlot(0, 1).flagId, 7);
    for (int i : {0, 1}) EXPECT_EQ(score.GetSlot(1, i).state, HudScoreMan::kCaptured) << i;
    EXPECT_EQ(score.GetSlot(0, 0).state, HudScoreMan::kCaptured);
    EXPECT_EQ(Look(buttons, "AngelMarker1").first, HudScoreMan::kImageCapturedOwn);

    // The dropped flag captured in its turn: its own slot shows it.
    score.OnFlagEvent(1, 55, HudScoreMan::kCaptured, 0);
    EXPECT_EQ(score.Captures(1), 3);
    EXPECT_EQ(score.GetSlot(1, 2).state, HudScoreMan::kCaptured);
}

TEST_F(HudPartsTest, DecidedMatchFreezesAndFlagCountFollowsConfig) {
    HudScoreMan score(buttons, file.path, 2);
    EXPECT_TRUE(buttons.FindButton("AngelMarker2"));
    EXPECT_FALSE(buttons.FindButton("AngelMarker3"));
    EXPECT_EQ(score.CapturesToDecide(), 2);
    score.SetCapturesToDecide(3);
    // Three captures of team 1's flags with only two slots: the count still rises.
    for (uint16_t id : {1, 2, 3}) score.OnFlagEvent(1, id, HudScoreMan::kCaptured, 1);
    EXPECT_EQ(score.Captures(1), 3);
    score.OnFlagEvent(0, 5, HudScoreMan::kCarried, 1);  // decided: ignored
    EXPECT_EQ(score.GetSlot(0, 0).state, HudScoreMan::kHome);
    // No slots configured is raised to one rather than leaving an empty display.
    ButtonMan other;
    HudScoreMan none(other, file.path, 0);
    EXPECT_EQ(none.FlagsPerTeam(), 1);
}

// More flags than the shipped HUD file lays out: every slot is shown, the
// extra ones go on in their team's row towards the middle of the screen
// without covering another, and the display follows every capture until a
// team has lost them all.
TEST_F(HudPartsTest, MoreFlagsThanTheFileLaysOutAllShowAndCount) {
    for (int flags : {3, 5, 8}) {
        SCOPED_TRACE(flags);
        ButtonMan set;
        HudScoreMan score(set, "Config/hud.ini", flags);
        ASSERT_EQ(score.FlagsPerTeam(), flags);
        for (const char* team : {"Angel", "Demon"}) {
            std::vector<float> xs;
            for (int i = 1; i <= flags; ++i) {
                const std::string name = std::string(team) + "Marker" + std::to_string(i);
                auto slot = set.FindButton(name), icon = set.FindButton(name + "Flag");
                ASSERT_TRUE(slot && icon) << name;
                EXPECT_NEAR(slot->GetX(), icon->GetX(), 1e-5f) << name;
                EXPECT_NEAR(slot->GetY(), set.FindButton(std::string(team) + "Marker1")->GetY(), 1e-5f) << name;
                EXPECT_GT(slot->GetExtX(), 0.0f) << name;
                EXPECT_GT(slot->GetX() - slot->GetExtX(), 0.0f) << name << " runs off the screen";
                EXPECT_LT(slot->GetX() + slot->GetExtX(), 1.0f) << name << " runs off the screen";
                // Each team keeps to its own half.
                if (team[0] == 'A') EXPECT_LT(slot->GetX() + slot->GetExtX(), 0.5f) << name;
                else EXPECT_GT(slot->GetX() - slot->GetExtX(), 0.5f) << name;
                EXPECT_EQ(icon->GetAlpha(), 0.9f) << name;
                xs.push_back(slot->GetX());
            }
            std::sort(xs.begin(), xs.end());
            for (size_t i = 1; i < xs.size(); ++i)
                EXPECT_GE(xs[i] - xs[i - 1], 2.0f * set.FindButton(std::string(team) + "Marker1")->GetExtX() - 1e-4f)
                    << team << " slots overlap";
        }
        // On screens of every shape (4:3, 16:9, 5:4 and taller): each slot
        // lies inside its panel, keeps its square shape, and the two panels
        // never meet in the middle.
        for (float k : {1.0f, 0.75f, 1.0667f, 1.5f}) {
            SCOPED_TRACE(k);
            score.Layout(k);
            const Button& angel = *score.ScoreButton(0);
            const Button& demon = *score.ScoreButton(1);
            EXPECT_LT(angel.GetX() + angel.GetExtX(), 0.5f);
            EXPECT_GT(demon.GetX() - demon.GetExtX(), 0.5f);
            EXPECT_GE(angel.GetX() - angel.GetExtX(), 0.0f);
            EXPECT_LE(demon.GetX() + demon.GetExtX(), 1.0f);
            for (int team = 0; team < 2; ++team) {
                const Button& panel = *score.ScoreButton(team);
                for (int i = 0; i < flags; ++i) {
                    for (const Button* b : {score.GetSlot(team, i).button.get(), score.GetSlot(team, i).flagIcon.get()}) {
                        EXPECT_GE(b->GetX() - b->GetExtX(), panel.GetX() - panel.GetExtX()) << b->GetName();
                        EXPECT_LE(b->GetX() + b->GetExtX(), panel.GetX() + panel.GetExtX()) << b->GetName();
                        EXPECT_GE(b->GetY() - b->GetExtY(), panel.GetY() - panel.GetExtY()) << b->GetName();
                        EXPECT_LE(b->GetY() + b->GetExtY(), panel.GetY() + panel.GetExtY()) << b->GetName();
                        // Square in pixels: width x W = height x H, W / H = (4/3) / k.
                        EXPECT_NEAR(b->GetExtX() / (b->GetExtY() * k * 0.75f), 1.0f, 0.02f) << b->GetName();
                    }
                    if (i > 0) {
                        const Button& a = *score.GetSlot(team, i - 1).flagIcon;
                        const Button& c = *score.GetSlot(team, i).flagIcon;
                        EXPECT_GE(c.GetX() - c.GetExtX(), a.GetX() + a.GetExtX()) << "slots " << i << " and " << i + 1;
                    }
                }
            }
        }
        score.Layout(1.0f);
        // Every capture but the deciding one leaves the display live: the
        // next flag taken still shows.
        for (int c = 1; c <= flags; ++c) {
            score.OnFlagEvent(1, static_cast<uint16_t>(100 + c), HudScoreMan::kCaptured, 0);
            EXPECT_EQ(score.GetSlot(1, c - 1).state, HudScoreMan::kCaptured) << "capture " << c;
            score.OnFlagEvent(0, 200, HudScoreMan::kCarried, 0);
            EXPECT_EQ(score.GetSlot(0, 0).state, c < flags ? HudScoreMan::kCarried : HudScoreMan::kHome)
                << "after capture " << c;
            score.OnFlagEvent(0, 200, HudScoreMan::kHome, 0);
        }
        EXPECT_EQ(score.Captures(1), flags);
    }
}

TEST_F(HudPartsTest, PulseRange) {
    EXPECT_FLOAT_EQ(FadeMarkerProc::PulseAlpha(0, 1000), 0.45f);
    EXPECT_FLOAT_EQ(FadeMarkerProc::PulseAlpha(236, 1000), 0.45f);
    EXPECT_FLOAT_EQ(FadeMarkerProc::PulseAlpha(764, 1000), 0.95f);
    EXPECT_NEAR(FadeMarkerProc::PulseAlpha(500, 1000), 0.7f, 1e-5f);
    HudScoreMan score(buttons, file.path, 3, 1000);
    ProcessSystem::ProcessManager processes;
    score.SetProcessManager(&processes);
    score.OnFlagEvent(0, 3, HudScoreMan::kCarried, 0);
    processes.UpdateProcesses(500);
    EXPECT_NEAR(Look(buttons, "AngelMarker1Flag").second, 0.7f, 1e-5f);
    processes.UpdateProcesses(600);  // bounces at 0 and heads back up
    EXPECT_FLOAT_EQ(Look(buttons, "AngelMarker1Flag").second, 0.45f);
    processes.UpdateProcesses(500);
    EXPECT_NEAR(Look(buttons, "AngelMarker1Flag").second, 0.7f, 1e-5f);
    // Without a process list (before the HUD attaches one) nothing pulses.
    HudScoreMan idle(buttons, file.path, 3, 1000);
    idle.OnFlagEvent(1, 4, HudScoreMan::kCarried, 0);
    EXPECT_FALSE(idle.GetSlot(1, 0).pulse);
}

TEST_F(HudPartsTest, BatteryStatesPickIconTags) {
    BatteryInfo info([](PowerReading& r) {
        r.acLineStatus = PowerReading::kAcOnline;
        r.batteryFlag = PowerReading::kFlagNoBattery;
        r.lifePercent = 255;
        return true;
    });
    std::vector<std::string> effects;
    HudBattery gauge(info, buttons, file.path, [&](const std::string& e) { effects.push_back(e); });
    ASSERT_TRUE(buttons.FindButton("Battery"));
    gauge.Update();
    EXPECT_FALSE(gauge.Shown());  // mains, full
    EXPECT_EQ(Look(buttons, "Battery").second, 0.0f);

    info.RunCommand("low_battery");
    gauge.Update();
    EXPECT_TRUE(gauge.Shown());
    EXPECT_EQ(gauge.Text(), "40%");
    EXPECT_EQ(Look(buttons, "Battery").first, HudBattery::kMediumNotCharging);
    EXPECT_EQ(effects.back(), "PowerToMedium");
    EXPECT_EQ(GlobalGameState::Instance()->GetFlag(GlobalGameState::kBatterySaving), 1);

    // Same level, charging changed: the level block runs again.
    info.RunCommand("low_charging");
    effects.clear();
    gauge.Update();
    EXPECT_TRUE(gauge.Shown());
    EXPECT_EQ(Look(buttons, "Battery").first, HudBattery::kLowOrMediumCharging);
    EXPECT_EQ(effects, (std::vector<std::string>{"PowerToMedium"}));
    EXPECT_EQ(GlobalGameState::Instance()->GetFlag(GlobalGameState::kBatterySaving), 0);

    info.RunCommand("critical_battery");
    gauge.Update();
    EXPECT_EQ(Look(buttons, "Battery").first, HudBattery::kLowNotCharging);
    EXPECT_EQ(effects.back(), "PowerToLow");
    EXPECT_EQ(gauge.Text(), "20%");
    info.RunCommand("high_battery");
    gauge.Update();
    EXPECT_EQ(Look(buttons, "Battery").first, HudBattery::kHighNotCharging);
    EXPECT_EQ(effects.back(), "PowerToHigh");
    EXPECT_EQ(GlobalGameState::Instance()->GetFlag(GlobalGameState::kBatterySaving), 0);

    const struct {
        int level;
        bool charging;
        int tag;
    } table[] = {{0, true, 267}, {1, true, 266}, {2, true, 266}, {0, false, 265}, {1, false, 264}, {2, false, 263}, {7, false, 0}};
    for (const auto& t : table) EXPECT_EQ(HudBattery::IconFor(t.level, t.charging), t.tag) << t.level << t.charging;

    // The in-game menu hides the percentage and play brings it back.
    ASSERT_TRUE(gauge.TextObject());
    gauge.HideText();
    EXPECT_EQ(gauge.TextObject()->GetColor().a, 0.0f);
    gauge.ShowText();
    EXPECT_EQ(gauge.TextObject()->GetColor().a, 1.0f);
}

TEST_F(HudPartsTest, BatteryChargingNearlyFullShowsAndHides) {
    uint8_t life = 94;
    BatteryInfo info([&](PowerReading& r) {
        r.acLineStatus = PowerReading::kAcOnline;
        r.batteryFlag = PowerReading::kFlagHigh | PowerReading::kFlagCharging;
        r.lifePercent = life;
        return true;
    });
    std::vector<std::string> effects;
    HudBattery gauge(info, buttons, file.path, [&](const std::string& e) { effects.push_back(e); });
    info.Query();
    gauge.Update();
    EXPECT_TRUE(gauge.Shown());
    EXPECT_EQ(Look(buttons, "Battery").second, 1.0f);
    EXPECT_EQ(Look(buttons, "Battery").first, HudBattery::kHighCharging);
    life = 96;
    info.Query();
    gauge.Update();
    EXPECT_FALSE(gauge.Shown());
    EXPECT_EQ(effects.back(), "PowerHide");
    EXPECT_EQ(Look(buttons, "Battery").second, 0.0f);
}

TEST_F(HudPartsTest, BatteryQueryRestartsEachPeriodUntilSimulated) {
    std::atomic<int> queries{0};
    BatteryInfo info([&](PowerReading& r) {
        ++queries;
        r.acLineStatus = PowerReading::kAcOffline;
        r.batteryFlag = PowerReading::kFlagHigh;
        r.lifePercent = 80;
        return true;
    });
    ProcessSystem::ProcessManager processes;
    auto proc = std::make_shared<UpdateHudBatteryProc>(1000, info);
    processes.Attach(proc);
    processes.UpdateProcesses(999);
    EXPECT_EQ(proc->Started(), 0);
    processes.UpdateProcesses(1);
    EXPECT_EQ(proc->Started(), 1);
    info.WaitForQuery();
    EXPECT_EQ(queries.load(), 1);
    EXPECT_TRUE(info.GetState().onBattery);
    info.RunCommand("low_charging");  // simulated: no more queries
    processes.UpdateProcesses(1000);
    info.WaitForQuery();
    EXPECT_EQ(proc->Started(), 1);
    EXPECT_EQ(queries.load(), 1);
}
