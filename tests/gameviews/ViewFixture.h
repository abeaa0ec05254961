// The real human view on a real logic and the shipped data, in an offscreen
// window, driven by SDL events pushed into the real queue and stepped the
// way the game runner steps them.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "gamelogic/GlobalGameState.h"
#include "gamelogic/MiravGameLogic.h"
#include "gameviews/HumanGameView.h"
#include "platform/InputDevices.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "screens/Button.h"
#include "screens/MenuScreens.h"
#include "screens/MouseCursor.h"
#include "support/Harness.h"

namespace ViewTest {

inline void PushKey(bool down, SDL_Scancode key) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = key;
    SDL_PushEvent(&e);
}

inline void PushButton(bool down, Uint8 button) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    SDL_PushEvent(&e);
}

inline void PushMotion(int dx, int dy) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
}

// A window event (shown, hidden, focus...) as the window system would send it.
inline void PushWindowEvent(Uint8 what) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

inline void PushFocusLost() {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
}

class ViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // OpenAL Soft's null back end unless the test chose another,
        // whatever the environment says: no sound card is needed, and the
        // music still plays.
        setenv("ALSOFT_DRIVERS", audioDrivers.c_str(), 1);
        if (ownOptions) UseOwnOptions();
        TestSupport::ResetSingletons();
        std::string error;
        ASSERT_TRUE(Platform::InitVideo(&error)) << error;
        ASSERT_TRUE(window.Create("view test", windowWidth, windowHeight, &error)) << error;
        Pump();
        Platform::InputDevices::Instance().ReleaseAll();
        GameLogicView::GlobalGameState::Create();
        logic = std::make_shared<GameLogicView::MiravGameLogic>(nullptr);
        view = std::make_shared<GameLogicView::HumanGameView>(&window);
        logic->AddGameView(view);
    }
    void TearDown() override {
        logic.reset();
        view.reset();
        Pump();
        Platform::InputDevices::Instance().ReleaseAll();
        window.Destroy();
        TestSupport::ResetSingletons();
        if (!optionsHome.empty()) {
            if (outerOptionsHome)
                setenv("XDG_CONFIG_HOME", outerOptionsHome->c_str(), 1);
            else
                unsetenv("XDG_CONFIG_HOME");
            std::error_code ignored;
            std::filesystem::remove_all(optionsHome, ignored);
        }
    }
    // The player's options in a folder of the test's own, not whatever the
    // machine's user left in theirs, with the window's size as the picture's
    // size: the game draws in the size its options ask for.
    void UseOwnOptions() {
        char tmpl[] = "/tmp/mirav-viewtest-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        optionsHome = tmpl;
        if (const char* outer = std::getenv("XDG_CONFIG_HOME")) outerOptionsHome = outer;
        setenv("XDG_CONFIG_HOME", optionsHome.c_str(), 1);
        std::filesystem::create_directories(optionsHome + "/Mirav");
        std::ofstream(optionsHome + "/Mirav/UserConfig.ini")
            << "[UserConfig]\nwidth = " << windowWidth << "\nheight = " << windowHeight << "\n";
    }
    // The main loop's pump: window messages taken (a quit is remembered).
    void Pump() {
        Platform::SdlMessageSource source;
        Platform::Message m;
        while (source.Take(m))
            if (m.kind == Platform::MessageKind::Quit) quitCode = m.code;
    }
    // One frame as the game runner makes it.
    void Frame() {
        if (realTimeFrames) {
            // No sooner than the frame's 16 ms after the last one, as a display
            // paces the game: what runs on the wall clock (the sound's mixer)
            // then keeps step with the game.
            std::this_thread::sleep_until(lastFrame + std::chrono::milliseconds(16));
            lastFrame = std::chrono::steady_clock::now();
        }
        Pump();
        EventSystem::ProcessEventQueue();
        logic->OnUpdate(16);
        view->OnRender(16);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    template <class F>
    bool Until(F done, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    void Tap(SDL_Scancode key) {
        PushKey(true, key);
        Frame();
        PushKey(false, key);
        Frame();
    }
    // The top screen's button of that name, empty when the top is no menu.
    std::shared_ptr<GameLogicView::Button> FindTopButton(const std::string& name) const {
        const auto& screens = view->GetScreens();
        if (screens.empty()) return nullptr;
        auto* menu = dynamic_cast<GameLogicView::MenuScreen*>(screens.back().get());
        return menu ? menu->GetButtons().FindButton(name) : nullptr;
    }
    // Puts the cursor on the top menu's button and clicks the left button.
    void ClickButton(const std::string& name) {
        Frame();  // a screen asked for by the last click comes now
        auto b = FindTopButton(name);
        ASSERT_TRUE(b) << name;
        ASSERT_TRUE(GameLogicView::GetMouseCursor());
        GameLogicView::GetMouseCursor()->SetPosition(b->GetX(), b->GetY());
        Frame();
        PushButton(true, SDL_BUTTON_LEFT);
        Frame();
        PushButton(false, SDL_BUTTON_LEFT);
        Frame();
    }
    // Main menu: Play, then the level choice's Start.
    void StartFromMainMenu() {
        ClickButton("TextStart");
        ClickButton("TextStart");
    }
    // From the menu backdrop into a played match with the local player known.
    // onBubbles runs once, as soon as the match's speech bubbles exist: a
    // test that hushes the bots' chat from there keeps out their first lines
    // instead of waiting for them to fade.
    void StartPlayedMatch(const std::function<void()>& onBubbles = nullptr) {
        ASSERT_TRUE(Until([&] { return view->IsInitialised() && view->IsMenuMode(); }, 20));
        Frames(3);
        StartFromMainMenu();
        bool told = false;
        ASSERT_TRUE(Until(
            [&] {
                if (onBubbles && !told && view->GetSpeechBubbles()) {
                    told = true;
                    onBubbles();
                }
                return view->IsGameRunning() && LocalActor() != nullptr;
            },
            40));
        Frames(2);
    }
    GameLogicView::ActorPtr LocalActor() const {
        const int16_t id = GameLogicView::HumanGameView::GetLocalActor();
        return id < 0 ? nullptr : logic->GetActor(static_cast<uint16_t>(id));
    }
    Geometry::Vector3 LocalPosition() const {
        auto a = LocalActor();
        return a && a->body ? a->body->GetPosition() : Geometry::Vector3();
    }

    // The window's and the picture's size and the sound back end; a fixture
    // may choose others before SetUp. Where the pixels are not what a test
    // judges, a small picture spares the software renderer most of its work.
    // A fixture that keeps the player's options in a folder of its own sets
    // ownOptions to false (its options then give the picture's size).
    int windowWidth = 1024, windowHeight = 768;
    bool ownOptions = true;
    // Frames held to the game's own 16 ms on the wall clock.
    bool realTimeFrames = false;
    std::chrono::steady_clock::time_point lastFrame;
    std::string optionsHome;
    std::optional<std::string> outerOptionsHome;
    std::string audioDrivers = "null";
    Platform::Window window;
    std::shared_ptr<GameLogicView::MiravGameLogic> logic;
    std::shared_ptr<GameLogicView::HumanGameView> view;
    int quitCode = -1;
};

}  // namespace ViewTest
