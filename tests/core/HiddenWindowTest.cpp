// The game rests while nobody can see it: the real main loop (clock, pump,
// window procedure, game runner) with the window hidden or minimised by
// SDL's own window events draws no frame and sleeps a frame's time, while
// the logic goes on; shown again, it draws again. Paused behind the in-game
// menu with nothing new to show, it rests between seldom pictures too.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/AppMainLoop.h"
#include "core/AppWindow.h"
#include "core/GameRunner.h"
#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "gamelogic/GlobalGameState.h"
#include "gameviews/HumanGameView.h"
#include "gameviews/ViewFixture.h"
#include "gfx/D3D9Core.h"
#include "gfx/GfxEngine.h"
#include "platform/InputDevices.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "support/Harness.h"

using namespace GameLogicView;
using Clock = std::chrono::steady_clock;
using G = GlobalGameState;

namespace {

using ViewTest::PushMotion;

using ViewTest::PushWindowEvent;

int FramesPresented() {
    Gfx::GfxEngine* engine = Gfx::GfxEngine::Instance();
    return engine && engine->GetCore() ? engine->GetCore()->FramesPresented() : -1;
}

class HiddenWindow : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mirav-hidden-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        TestSupport::ResetSingletons();
        window = MainWindow::Create("mirav");
        std::string error;
        ASSERT_TRUE(window->Initialize("hidden window", &error)) << error;
        Platform::InputDevices::Instance().ReleaseAll();
        G::Create();
    }
    void TearDown() override {
        moves.UnregisterAll();
        Platform::SdlMessageSource source;
        Platform::Message m;
        while (source.Take(m)) {
        }
        MainWindow::Destroy();
        while (source.Take(m)) {
        }
        G::Destroy();
        TestSupport::ResetSingletons();
        unsetenv("XDG_CONFIG_HOME");
        ASSERT_EQ(system(("rm -rf " + home).c_str()), 0);
    }

    MainWindow* window = nullptr;
    EventSystem::EventRegistry moves;
    std::string home;
};

}  // namespace

TEST_F(HiddenWindow, NoFrameIsDrawnWhileHiddenOrMinimisedAndTheLogicGoesOn) {
    // The phases of the run, each a number of frames after the menu backdrop
    // match is under way: how the window is told, and whether it shows.
    struct Phase {
        const char* name;
        std::function<void()> tell;
        bool showing;
        int frames;
    };
    SDL_Window* sdl = window->GetWindow().Handle();
    const Phase phases[] = {
        {"shown", [] {}, true, 10},
        {"hidden by SDL_HideWindow", [sdl] { SDL_HideWindow(sdl); }, false, 30},
        {"shown by SDL_ShowWindow", [sdl] { SDL_ShowWindow(sdl); }, true, 10},
        {"minimised", [] { PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED); }, false, 30},
        {"restored", [] { PushWindowEvent(SDL_WINDOWEVENT_RESTORED); }, true, 10},
    };
    const int kPhases = static_cast<int>(sizeof phases / sizeof phases[0]);

    long actorMoves = 0;
    moves.Register(EventTypes::EventUpdateActorMove::GetStaticType(), [&](const EventSystem::IEvent&) {
        ++actorMoves;
        return false;
    });

    int phase = -1, left = 0, settled = 0;
    int drawnAtStart = 0;
    long movesAtStart = 0;
    Clock::time_point startedAt;
    const auto endPhase = [&](const Phase& p) {
        const int drawn = FramesPresented() - drawnAtStart;
        const long moved = actorMoves - movesAtStart;
        const double seconds = std::chrono::duration<double>(Clock::now() - startedAt).count();
        // The first frame of a phase still runs under the last one's state:
        // its window message arrives with the next pump.
        if (p.showing) {
            EXPECT_GE(drawn, p.frames - 1) << p.name;
        } else {
            EXPECT_LE(drawn, 1) << p.name << ": frames drawn into a window nobody sees";
            // A frame's sleep each (the display's rate, 60 Hz when it does
            // not say): a hidden game does not spin.
            EXPECT_GE(seconds, (p.frames - 2) * (1.0 / 60.0) * 0.9) << p.name;
        }
        EXPECT_GT(moved, 0) << p.name << ": the logic stood still";
    };
    const int code = App::MainLoop(*window, [&](int, GameRunner& runner) {
        auto* view = dynamic_cast<HumanGameView*>(runner.GetHumanView().get());
        ASSERT_TRUE(view);
        if (phase >= kPhases) return;  // the quit frame
        // First the menu backdrop match, running for a few frames.
        if (phase < 0) {
            if (view->IsInitialised() && view->IsMenuMode() && ++settled > 5) phase = 0, left = 0;
            else if (settled == 0 && FramesPresented() > 400) {
                ADD_FAILURE() << "no menu backdrop match";
                Platform::PostQuit(99);
            }
            if (phase < 0) return;
        } else if (--left > 0) {
            return;
        } else {
            endPhase(phases[phase]);
            if (++phase == kPhases) {
                Platform::PostQuit(0);
                return;
            }
        }
        phases[phase].tell();
        left = phases[phase].frames;
        drawnAtStart = FramesPresented();
        movesAtStart = actorMoves;
        startedAt = Clock::now();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(phase, kPhases);
}

TEST_F(HiddenWindow, PausedAndStillTheLoopRestsBetweenSeldomPictures) {
    // Once the backdrop runs, the game is paused as the in-game menu pauses
    // it (which pictures a paused view draws is the view's own test): a
    // second with nothing happening, then the pointer moving at every frame.
    int frames = 0, settled = 0, still = -1, moving = -1, drawnAt = 0;
    int stillFrames = 0, stillDrawn = 0, movingFrames = 0, movingDrawn = 0;
    double stillSeconds = 0.0;
    Clock::time_point since;
    const int code = App::MainLoop(*window, [&](int, GameRunner& runner) {
        auto* view = dynamic_cast<HumanGameView*>(runner.GetHumanView().get());
        ASSERT_TRUE(view);
        if (moving >= 0 && moving >= 20) return;  // the quit frame
        if (++frames > 3000) {
            ADD_FAILURE() << "no menu backdrop match";
            Platform::PostQuit(99);
            return;
        }
        if (still < 0 && moving < 0) {
            if (!(view->IsInitialised() && view->IsMenuMode() && ++settled > 5)) return;
            G::Instance()->SetFlag(G::kPaused, 1);
            // Measured from the first frame left undrawn.
            if (view->GetIdleMilliseconds() == 0) return;
            still = 0;
            since = Clock::now();
            drawnAt = FramesPresented();
            return;
        }
        if (still >= 0) {
            ++still;
            stillSeconds = std::chrono::duration<double>(Clock::now() - since).count();
            if (stillSeconds < 1.0) return;
            stillFrames = still, stillDrawn = FramesPresented() - drawnAt;
            still = -1, moving = 0, drawnAt = FramesPresented();
        }
        PushMotion(moving % 2 ? 4 : -4, 0);
        if (++moving < 20) return;
        movingFrames = moving - 1, movingDrawn = FramesPresented() - drawnAt;
        G::Instance()->SetFlag(G::kPaused, 0);
        Platform::PostQuit(0);
    });
    EXPECT_EQ(code, 0);
    std::printf("paused and still: %d frames, %d pictures in %.2f s; moving: %d of %d frames drawn\n", stillFrames,
                stillDrawn, stillSeconds, movingDrawn, movingFrames);
    // About ten pictures, and the loop ran about as often: it waited between
    // them rather than spinning through empty frames.
    EXPECT_LE(stillDrawn, 13) << "in " << stillSeconds << " s";
    EXPECT_GE(stillDrawn, 3) << "in " << stillSeconds << " s";
    EXPECT_LE(stillFrames, 2 * stillDrawn + 4) << stillDrawn << " pictures in " << stillSeconds << " s";
    // Moving, every frame is drawn (the first move shows a frame later).
    EXPECT_GE(movingDrawn, movingFrames - 1);
}
