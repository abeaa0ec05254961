// A person's way through the whole game with the mouse and keys, in process:
// the shell's frame loop (pump, window procedure, game runner) on an
// offscreen window, with fixed 16 ms steps, fed only SDL events pushed into
// SDL's queue. The pointer is moved the way the game reads the mouse, by
// relative motion: first far into the top-left corner, where the game clamps
// it, then by the amount that brings it onto the spot a person would aim at.
// Each step checks the screen on top, the cursor's place and its drawing in
// the frame, then clicks (press and release within one frame) or types.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/AppMainLoop.h"
#include "core/AppWindow.h"
#include "core/GameRunner.h"
#include "events/types/ActorEvents.h"
#include "events/types/ViewEvents.h"
#include "gamelogic/Actor.h"
#include "gamelogic/GlobalGameState.h"
#include "gamelogic/MiravGameLogic.h"
#include "gamelogic/RulesSettings.h"
#include "gamelogic/ScoreMan.h"
#include "gameviews/HudPouch.h"
#include "gameviews/HudScreen.h"
#include "gameviews/ViewFixture.h"
#include "gameviews/HumanGameView.h"
#include "gfx/D3D9Core.h"
#include "gfx/DrawScreen.h"
#include "gfx/GfxEngine.h"
#include "gfx/Spatial.h"
#include "platform/InputDevices.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "screens/Button.h"
#include "screens/JoinMenuScreen.h"
#include "screens/MenuScreens.h"
#include "screens/MouseCursor.h"
#include "support/Harness.h"
#include "support/TextFrames.h"

using namespace GameLogicView;
using G = GlobalGameState;

namespace {

using ViewTest::PushButton;
using ViewTest::PushKey;
using ViewTest::PushMotion;

using ViewTest::PushWindowEvent;

// What one entry of the script does after a frame: go on with the next
// entry at once, let the next frame run first, or wait for another frame.
enum class Go { kOn, kNextFrame, kWait };

// Public: the rows of a walk are lambdas that reach the fixture.
class MenuWalk : public ::testing::Test {
public:
    void SetUp() override {
        // The player's options go to a folder of this test.
        char tmpl[] = "/tmp/mirav-menuwalk-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        if (const char* old = getenv("XDG_CONFIG_HOME")) oldHome = old, hadHome = true;
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        TestSupport::ResetSingletons();
        // One captured flag wins a match, and the logic's own end of the
        // match follows half a second after the capture.
        RulesSettings rules = GetRulesSettings();
        rules.numFlags = 1;
        rules.gameOverDelayTime = 500;
        SetRulesSettings(rules);
        window = MainWindow::Create("mirav");
        std::string error;
        ASSERT_TRUE(window->Initialize("menu walk", &error)) << error;
        Platform::InputDevices::Instance().ReleaseAll();
        G::Create();
        runner = std::make_unique<GameRunner>();
        runner->CreateLogicAndView(&window->GetWindow());
        // The level of each played match, taken when it starts.
        startRegistry.Register(EventTypes::EventUpdateStartGame::GetStaticType(), [this](const EventSystem::IEvent&) {
            if (!View().IsMenuMode() && View().IsInitialised()) playedLevels.push_back(G::Instance()->GetFlag(G::kLevel));
            return false;
        });
    }
    void TearDown() override {
        startRegistry.UnregisterAll();
        runner.reset();
        Platform::SdlMessageSource source;
        Platform::Message m;
        while (source.Take(m)) {
        }
        MainWindow::Destroy();
        // The window's end queues a quit of its own: not for the next test.
        while (source.Take(m)) {
        }
        Platform::InputDevices::Instance().ReleaseAll();
        G::Destroy();
        TestSupport::ResetSingletons();
        if (hadHome)
            setenv("XDG_CONFIG_HOME", oldHome.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        ASSERT_EQ(system(("rm -rf " + home).c_str()), 0);
    }

    HumanGameView& View() { return *static_cast<HumanGameView*>(runner->GetHumanView().get()); }
    MiravGameLogic* Logic() { return dynamic_cast<MiravGameLogic*>(runner->GetLogic().get()); }
    IScreen* Top() { return View().GetScreens().empty() ? nullptr : View().GetScreens().back().get(); }
    template <class S>
    S* TopIs() {
        return dynamic_cast<S*>(Top());
    }
    std::shared_ptr<ButtonGroup> TopGroup(const std::string& name) {
        auto* menu = TopIs<MenuScreen>();
        return menu ? menu->GetButtons().FindGroup(name) : nullptr;
    }
    std::optional<Geometry::Vector3> LocalPosition() {
        const int16_t id = HumanGameView::GetLocalActor();
        ActorPtr actor = id < 0 || !Logic() ? nullptr : Logic()->GetActor(static_cast<uint16_t>(id));
        if (!actor || !actor->body) return std::nullopt;
        return actor->GetPosition();
    }
    Gfx::D3D9Core* Core() {
        Gfx::GfxEngine* engine = Gfx::GfxEngine::Instance();
        return engine ? engine->GetCore() : nullptr;
    }

    // ---- the script: entries run after each frame of the loop

    void Then(std::function<Go()> entry) { script.push_back(std::move(entry)); }
    void Do(std::function<void()> pushEvents) {
        Then([pushEvents] {
            pushEvents();
            return Go::kNextFrame;
        });
    }
    void Check(std::function<void()> checks) {
        Then([checks] {
            checks();
            return Go::kOn;
        });
    }
    void Frames(int n) {
        auto left = std::make_shared<int>(n);
        Then([left] { return --*left > 0 ? Go::kWait : Go::kNextFrame; });
    }
    void WaitFor(const std::string& what, std::function<bool()> done, int maxFrames) {
        auto waited = std::make_shared<int>(0);
        Then([this, what, done, maxFrames, waited] {
            if (done()) return Go::kOn;
            if (++*waited <= maxFrames) return Go::kWait;
            ADD_FAILURE() << "after " << maxFrames << " frames still waiting for " << what << " (step: " << step << ")";
            Abort();
            return Go::kWait;
        });
    }
    template <class S>
    void WaitForTop(const std::string& what, int maxFrames = 90) {
        WaitFor(what + " on top", [this] { return TopIs<S>() != nullptr; }, maxFrames);
    }
    void Step(const std::string& name) {
        Check([this, name] { step = name; });
    }
    // The pointer far into the top-left corner, then moved by whole pixels
    // onto (x, y) of the window; the frame that shows it is captured.
    // With onlyWhereShown, nothing is done on a screen that hides the
    // pointer (a match): the check after a row, whatever screen it reached.
    void PointAt(float x, float y, bool onlyWhereShown = false) {
        auto skip = std::make_shared<bool>(false);
        Then([this, skip, onlyWhereShown] {
            *skip = onlyWhereShown && !(Top() && Top()->ShowsMouse());
            if (*skip) return Go::kOn;
            PushMotion(-5000, -5000);
            return Go::kNextFrame;
        });
        Then([this, x, y, skip] {
            if (*skip) return Go::kOn;
            pointer[0] = std::lround(x * View().GetWindowWidth());
            pointer[1] = std::lround(y * View().GetWindowHeight());
            PushMotion(static_cast<int>(pointer[0]), static_cast<int>(pointer[1]));
            return Go::kNextFrame;
        });
        Then([this, skip] {
            if (*skip) return Go::kOn;
            if (Gfx::D3D9Core* core = Core()) core->CaptureNextFrame(&frame);
            return Go::kNextFrame;
        });
        Then([skip] { return *skip ? Go::kOn : Go::kNextFrame; });
        Check([this, skip] {
            if (!*skip) CheckPointer();
        });
    }
    // A click as a quick tap: press and release between the same two frames.
    void Click() {
        Do([] {
            PushButton(true, SDL_BUTTON_LEFT);
            PushButton(false, SDL_BUTTON_LEFT);
        });
    }
    void Tap(SDL_Scancode key) {
        Do([key] {
            PushKey(true, key);
            PushKey(false, key);
        });
    }
    void ClickAt(float x, float y) {
        PointAt(x, y);
        Click();
    }

    // The cursor is where the motion put it, its quad follows, and the frame
    // shows the arrow there: the white of the arrow just right of its left edge.
    void CheckPointer() {
        MouseCursor* cursor = GetMouseCursor();
        ASSERT_TRUE(cursor) << step;
        ASSERT_TRUE(Top()) << step;
        EXPECT_TRUE(Top()->ShowsMouse()) << step;
        ASSERT_TRUE(cursor->IsVisible()) << step;
        const float w = static_cast<float>(View().GetWindowWidth()), h = static_cast<float>(View().GetWindowHeight());
        EXPECT_NEAR(cursor->GetX(), pointer[0] / w, 1e-4f) << step;
        EXPECT_NEAR(cursor->GetY(), pointer[1] / h, 1e-4f) << step;
        EXPECT_NEAR(cursor->GetQuadX(), cursor->GetX() + 0.02f, 1e-4f) << step;
        ASSERT_TRUE(cursor->GetQuad()) << step << ": the cursor has no quad";
        if (Gfx::DrawScreen* screen = Gfx::DrawScreen::Instance()) {
            ASSERT_TRUE(screen->GetSpatial());
            EXPECT_EQ(screen->GetSpatial()->GetCursor(), cursor->GetQuad()) << step;
        }
        ASSERT_TRUE(Core()) << step;
        const int fw = static_cast<int>(Core()->GetPresentParams().backBufferWidth);
        const int fh = static_cast<int>(Core()->GetPresentParams().backBufferHeight);
        ASSERT_EQ(frame.size(), static_cast<size_t>(fw) * static_cast<size_t>(fh) * 4u) << step;
        TextFrames::SavePng("menuwalk-" + std::to_string(++shots), frame, fw, fh);
        EXPECT_GE(ArrowWhite(cursor->GetQuadX(), cursor->GetQuadY(), fw, fh), 0.8f)
            << step << ": no cursor drawn at " << pointer[0] << ", " << pointer[1];
        frame.clear();
    }
    // The share of white in a strip inside the arrow near its left edge
    // (texture x 4..5 and y 7..18 of the 32-pixel cursor picture).
    float ArrowWhite(float quadX, float quadY, int fw, int fh) const {
        const float left = quadX * fw - 16.0f, top = quadY * fh - 16.0f;
        int white = 0, all = 0;
        for (int ty = 7; ty <= 18; ++ty)
            for (int tx = 4; tx <= 5; ++tx) {
                const int x = static_cast<int>(left + tx), y = static_cast<int>(top + ty);
                if (x < 0 || y < 0 || x >= fw || y >= fh) continue;
                const auto p = TextFrames::Pixel(frame, fw, fh, x, y);
                ++all;
                if (p[0] > 215 && p[1] > 215 && p[2] > 215) ++white;
            }
        return all ? static_cast<float>(white) / static_cast<float>(all) : 0.0f;
    }
    void Abort() {
        script.clear();
        Platform::PostQuit(99);
    }

    // The shell's frame loop with a fixed step, running the script after
    // each frame; the frame count is capped.
    int Run(int maxFrames) {
        Platform::SdlMessageSource queue;
        App::FrameParts parts;
        parts.lastFrameSeconds = [] { return 0.016f; };
        parts.pump = [&] {
            window->PollPlatform();
            return App::PumpMessages(queue, [&](const Platform::Message& m) { window->WndProc(m); }, &quitCode);
        };
        parts.step = [&](int ms) { runner->Update(ms); };
        parts.frameDone = [&](int n) {
            while (!script.empty()) {
                const Go go = script.front()();
                if (go == Go::kWait) break;
                if (!script.empty()) script.pop_front();
                if (go == Go::kNextFrame) break;
            }
            if (n >= maxFrames && quitCode < 0) {
                ADD_FAILURE() << "the walk did not end within " << maxFrames << " frames (step: " << step << ")";
                Abort();
            }
        };
        return App::RunFrames(parts);
    }

    // ---- rows of a walk: what the player does, the screen it leads to

    struct Row {
        const char* step;
        std::function<void(MenuWalk&)> act;         // queues the player's input
        std::function<bool(MenuWalk&)> reached;     // the screen or state it leads to
        int maxFrames = 90;
        std::function<void(MenuWalk&)> check = {};  // afterwards
        bool pointAfter = true;  // then the pointer checked on the screen reached
    };
    // A click where the pointer is moved to, after the pointer checks.
    static std::function<void(MenuWalk&)> At(float x, float y) {
        return [x, y](MenuWalk& t) { t.ClickAt(x, y); };
    }
    static std::function<void(MenuWalk&)> Key(SDL_Scancode key) {
        return [key](MenuWalk& t) { t.Tap(key); };
    }
    template <class S>
    static bool On(MenuWalk& t) {
        return t.TopIs<S>() != nullptr;
    }
    static bool InMatch(MenuWalk& t) {
        return t.View().IsGameRunning() && t.TopIs<HudScreen>() && G::Instance()->GetFlag(G::kPaused) == 0 &&
               !GetMouseCursor()->IsVisible();
    }
    static bool InMainMenuWithBackdrop(MenuWalk& t) { return On<MainMenuScreen>(t) && t.View().IsMenuMode(); }
    static std::function<void(MenuWalk&)> LevelShown(const char* name) {
        return [name](MenuWalk& t) {
            auto level = t.TopGroup("level");
            ASSERT_TRUE(level) << t.step;
            EXPECT_EQ(level->text->GetCaption(), name) << t.step;
        };
    }
    void Walk(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            Step(row.step);
            if (row.act) row.act(*this);
            Frames(2);  // a click reaches the screens at the next delivery
            WaitFor(row.step, [this, reached = row.reached] { return reached(*this); }, row.maxFrames);
            if (row.check) Check([this, check = row.check] { check(*this); });
            // Every screen reached that shows the pointer draws it where the
            // pointer is (a corner no screen has a button in).
            if (row.pointAfter) PointAt(0.04f, 0.05f, true);
        }
    }
    // The logic's own end of a match: a capture of the last flag team 1 may
    // lose; team 0 wins.
    static void CaptureTheLastFlag(MenuWalk& t) {
        t.Check([&t] {
            ASSERT_TRUE(t.Logic() && t.Logic()->GetScoreMan());
            t.Logic()->GetScoreMan()->OnFlagCaptured(1);
        });
    }

    MainWindow* window = nullptr;
    std::unique_ptr<GameRunner> runner;
    EventSystem::EventRegistry startRegistry;
    std::vector<int> playedLevels;
    std::optional<Geometry::Vector3> startedAt;
    std::deque<std::function<Go()>> script;
    std::string step = "start";
    long pointer[2] = {0, 0};
    std::vector<uint8_t> frame;
    int shots = 0;
    int quitCode = -1;
    std::string home, oldHome;
    bool hadHome = false;
};

}  // namespace

TEST_F(MenuWalk, EveryScreenByPointerAndKeysFromTheFirstFrameToQuit) {
    const auto run = [](MenuWalk& t) {
        t.Check([&t] { t.startedAt = t.LocalPosition(); });
        t.Do([] { PushKey(true, SDL_SCANCODE_W); });
        t.Frames(20);
        t.Do([] {
            PushMotion(120, 0);  // look right while running
            PushKey(true, SDL_SCANCODE_SPACE);
        });
        t.Frames(15);
        t.Do([] {
            PushKey(false, SDL_SCANCODE_SPACE);
            PushKey(false, SDL_SCANCODE_W);
        });
        t.Frames(3);
    };
    const auto ran = [](MenuWalk& t) {
        ASSERT_TRUE(t.startedAt && t.LocalPosition());
        EXPECT_GT((*t.LocalPosition() - *t.startedAt).Length(), 2.0f) << "the player did not run";
        EXPECT_EQ(t.playedLevels, std::vector<int>{2});
    };
    const auto inverty = [](const char* shown) {
        return [shown](MenuWalk& t) {
            EXPECT_EQ(t.TopIs<OptionsScreen>()->GetButtons().GetGroupSelection("inverty"), shown);
        };
    };
    const auto saved = [](MenuWalk& t) {
        std::ifstream in(t.home + "/Mirav/UserConfig.ini");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("inverty = 1"), std::string::npos) << text;
        EXPECT_EQ(G::Instance()->GetFlag(G::kInvertMouseY), 1);
    };
    const auto paused = [](MenuWalk&) { EXPECT_EQ(G::Instance()->GetFlag(G::kPaused), 1); };
    const auto window = [](MenuWalk& t) {
        t.Do([] {
            PushWindowEvent(SDL_WINDOWEVENT_SHOWN);
            PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        });
    };
    Walk({
        {"the first frames", window, InMainMenuWithBackdrop, 150},
        {"main menu: Play", At(0.5f, 0.38f), On<StartMenuScreen>, 90, LevelShown("Twin Keeps")},
        {"start-game menu: level arrow right", At(0.755f, 0.52f), On<StartMenuScreen>, 90, LevelShown("Canyon")},
        {"start-game menu: level arrow right", At(0.755f, 0.52f), On<StartMenuScreen>, 90, LevelShown("Terraces")},
        {"start-game menu: Start", At(0.65f, 0.9f), InMatch, 150},
        {"match: a little play", run, InMatch, 1, ran},
        {"match: Escape", Key(SDL_SCANCODE_ESCAPE), On<InGameMenu>, 90, paused},
        {"pause menu: Escape plays on", Key(SDL_SCANCODE_ESCAPE), InMatch, 30},
        {"match: Escape", Key(SDL_SCANCODE_ESCAPE), On<InGameMenu>},
        {"pause menu: Leave the match", At(0.5f, 0.62f), InMainMenuWithBackdrop, 150},
        {"main menu: Options", At(0.5f, 0.59f), On<OptionsScreen>, 90, inverty("0")},
        {"options: mouse inversion arrow", At(0.755f, 0.46f), On<OptionsScreen>, 90, inverty("1")},
        {"options: Done", At(0.5f, 0.88f), On<MainMenuScreen>, 90, saved},
        {"main menu: Credits", At(0.5f, 0.695f), On<CreditsScreen>},
        {"credits: Back", At(0.5f, 0.85f), On<MainMenuScreen>},
        {"main menu: Join a game", At(0.5f, 0.485f), On<JoinMenuScreen>},
        {"join menu: Back", At(0.35f, 0.9f), On<MainMenuScreen>, 90,
         [](MenuWalk&) { EXPECT_EQ(G::Instance()->GetFlag(G::kMultiplayer), 0); }},
        {"main menu: Play", At(0.5f, 0.38f), On<StartMenuScreen>},
        {"start-game menu: Back", At(0.35f, 0.9f), On<MainMenuScreen>},
        {"main menu: Play", At(0.5f, 0.38f), On<StartMenuScreen>},
        {"start-game menu: level arrow left", At(0.455f, 0.52f), On<StartMenuScreen>, 90, LevelShown("Terraces")},
        {"start-game menu: Start", At(0.65f, 0.9f), InMatch, 150},
        // The end screen offers the level just played; the player picks Canyon.
        {"match: the last flag taken", CaptureTheLastFlag, On<EndGameScreen>, 150, LevelShown("Terraces")},
        {"end screen: level arrow left", At(0.455f, 0.52f), On<EndGameScreen>, 90, LevelShown("Canyon")},
        {"end screen: the countdown", nullptr, InMatch, 500,
         [](MenuWalk& t) { EXPECT_EQ(t.playedLevels, (std::vector<int>{2, 2, 1})); }},
        {"match: Escape", Key(SDL_SCANCODE_ESCAPE), On<InGameMenu>},
        {"pause menu: Resume", At(0.5f, 0.36f), InMatch, 30},
        {"match: Escape", Key(SDL_SCANCODE_ESCAPE), On<InGameMenu>},
        {"pause menu: Leave the match", At(0.5f, 0.62f), InMainMenuWithBackdrop, 150},
        {"main menu: Quit", At(0.5f, 0.8f), [](MenuWalk& t) { return t.quitCode >= 0; }, 30, {}, false},
    });
    Run(3000);
    EXPECT_TRUE(script.empty()) << "stopped at: " << step;
    EXPECT_EQ(quitCode, HumanGameView::kQuitCode);
}

// After a match on Terraces the end screen offers Terraces again, and when
// the player leaves it alone the next match is played there.
TEST_F(MenuWalk, TheNextGameFromTheEndScreenKeepsTheLevel) {
    Walk({
        {"the first frames", nullptr, InMainMenuWithBackdrop, 150},
        {"main menu: Play", At(0.5f, 0.38f), On<StartMenuScreen>},
        {"start-game menu: level arrow left", At(0.455f, 0.52f), On<StartMenuScreen>, 90, LevelShown("Terraces")},
        {"start-game menu: Start", At(0.65f, 0.9f), InMatch, 150},
        {"match: the last flag taken", CaptureTheLastFlag, On<EndGameScreen>, 150, LevelShown("Terraces")},
        {"end screen: the countdown", nullptr, InMatch, 500,
         [](MenuWalk& t) { EXPECT_EQ(t.playedLevels, (std::vector<int>{2, 2})); }},
    });
    Check([this] { Abort(); });
    Run(1500);
    EXPECT_TRUE(script.empty()) << "stopped at: " << step;
}

namespace {

// The brightest channel in a box (fractions of the window) of a frame.
int Brightest(const std::vector<uint8_t>& frame, int w, int h, float x0, float y0, float x1, float y1) {
    int most = 0;
    for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y)
        for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x) {
            const auto p = TextFrames::Pixel(frame, w, h, x, y);
            most = std::max({most, int(p[0]), int(p[1]), int(p[2])});
        }
    return most;
}

}  // namespace

// The pause menu dims the whole match. Where the HUD's score panels and the
// pouch's blocks are, nothing is brighter than the dimmed sky between the
// panels (the slots' blue and red and the blocks' grey would be).
TEST_F(MenuWalk, NothingOfTheHudLiesOverThePauseMenu) {
    std::vector<uint8_t> playing, paused;
    Walk({
        {"the first frames", nullptr, InMainMenuWithBackdrop, 150},
        {"main menu: Play", At(0.5f, 0.38f), On<StartMenuScreen>},
        {"start-game menu: Start", At(0.65f, 0.9f), InMatch, 150},
    });
    Frames(30);  // the spawn's blocks settle in the pouch
    Do([&] { Core()->CaptureNextFrame(&playing); });
    Frames(1);
    Tap(SDL_SCANCODE_ESCAPE);
    WaitForTop<InGameMenu>("the pause menu");
    Frames(10);
    Do([&] { Core()->CaptureNextFrame(&paused); });
    Frames(1);
    Check([&] {
        ASSERT_TRUE(View().GetHud());
        EXPECT_GT(View().GetHud()->Pouch().Icons().size(), 0u) << "no blocks in the pouch to look at";
        Abort();
    });
    Run(600);
    const int w = static_cast<int>(Core()->GetPresentParams().backBufferWidth);
    const int h = static_cast<int>(Core()->GetPresentParams().backBufferHeight);
    ASSERT_EQ(playing.size(), static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    ASSERT_EQ(paused.size(), playing.size());
    TextFrames::SavePng("hud-playing", playing, w, h);
    TextFrames::SavePng("hud-paused", paused, w, h);
    struct Box {
        const char* what;
        float x0, y0, x1, y1;
    };
    // Inside the pause panel's frame, away from its light border and corners.
    const Box sky = {"the sky between the score panels", 0.3f, 0.035f, 0.7f, 0.085f};
    const Box hud[] = {
        {"Zezuz Idad's score panel", 0.05f, 0.035f, 0.22f, 0.085f},
        {"Duzu Radizev's score panel", 0.78f, 0.035f, 0.95f, 0.085f},
        {"the pouch", 0.02f, 0.64f, 0.25f, 0.95f},
    };
    // While playing, the HUD is there to be seen.
    EXPECT_GT(Brightest(playing, w, h, hud[0].x0, hud[0].y0, hud[0].x1, hud[0].y1), 200);
    const int dimmed = Brightest(paused, w, h, sky.x0, sky.y0, sky.x1, sky.y1);
    EXPECT_LT(dimmed, 150) << "the pause menu does not dim the match";
    for (const Box& b : hud)
        EXPECT_LE(Brightest(paused, w, h, b.x0, b.y0, b.x1, b.y1), dimmed + 20) << b.what << " lies over the menu";
}
