// A person's way through the menus of the real view, offscreen, with
// injected mouse and keyboard events: into a match on a chosen level, from
// the in-game menu back to the main menu, an option kept across a restart,
// and the end screen's countdown starting one next game.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ViewFixture.h"
#include "gfx/Camera.h"
#include "gfx/D3D9Core.h"
#include "gfx/DrawScreen.h"
#include "gfx/GfxEngine.h"
#include "gfx/Screenshot.h"
#include "platform/GLDevice.h"
#include "support/TempPath.h"
#include "events/types/CommandEvents.h"
#include "events/types/FlagEvents.h"
#include "gamelogic/GlobalGameState.h"
#include "screens/MenuScreens.h"

using namespace ViewTest;
using namespace GameLogicView;
using G = GlobalGameState;

namespace {

class MenuPlayTest : public ViewFixture {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mirav-menuplay-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        const char* old = getenv("XDG_CONFIG_HOME");
        hadHome = old != nullptr;
        if (old) oldHome = old;
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        ownOptions = false;
        ViewFixture::SetUp();
    }
    void TearDown() override {
        ViewFixture::TearDown();
        if (hadHome)
            setenv("XDG_CONFIG_HOME", oldHome.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        ASSERT_EQ(system(("rm -rf " + home).c_str()), 0);
    }
    MenuScreen* Top() const { return dynamic_cast<MenuScreen*>(view->GetScreens().back().get()); }
    // The cursor onto a button of the top menu, then a left click.
    void ClickOn(const std::shared_ptr<Button>& b) {
        ASSERT_TRUE(b);
        GetMouseCursor()->SetPosition(b->GetX(), b->GetY());
        Frame();
        PushButton(true, SDL_BUTTON_LEFT);
        Frame();
        PushButton(false, SDL_BUTTON_LEFT);
        Frames(2);  // the release reaches the screens at the next delivery
    }
    std::shared_ptr<ButtonGroup> TopGroup(const std::string& name) const {
        return Top() ? Top()->GetButtons().FindGroup(name) : nullptr;
    }
    void WaitForMainMenu() {
        ASSERT_TRUE(Until([&] { return view->IsInitialised() && view->IsMenuMode(); }, 40));
        Frames(3);
        ASSERT_TRUE(dynamic_cast<MainMenuScreen*>(view->GetScreens().back().get()));
    }

    std::string home, oldHome;
    bool hadHome = false;
};

TEST_F(MenuPlayTest, ChooseALevelAndPlayIt) {
    WaitForMainMenu();
    ClickButton("TextStart");
    Frame();
    ASSERT_TRUE(dynamic_cast<StartMenuScreen*>(view->GetScreens().back().get()));
    auto level = TopGroup("level");
    ASSERT_TRUE(level);
    ASSERT_EQ(level->Options().size(), 3u);
    EXPECT_EQ(level->text->GetCaption(), "Twin Keeps");
    ClickOn(level->arrowRight);
    EXPECT_EQ(level->text->GetCaption(), "Canyon");
    EXPECT_EQ(level->optionButton->GetUp(), 121);
    ClickButton("TextStart");
    ASSERT_TRUE(Until([&] { return view->IsGameRunning() && LocalActor() != nullptr; }, 60));
    EXPECT_FALSE(view->IsMenuMode());
    EXPECT_EQ(G::Instance()->GetFlag(G::kLevel), 1);
    EXPECT_EQ(G::Instance()->GetFlag(G::kMultiplayer), 0);
}

TEST_F(MenuPlayTest, InGameMenuLeadsBackToTheMainMenu) {
    StartPlayedMatch();
    Tap(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(dynamic_cast<InGameMenu*>(view->GetScreens().back().get()));
    ClickButton("TextQuit");
    ASSERT_TRUE(Until([&] { return view->IsMenuMode() && view->GetScreens().size() == 2; }, 60));
    EXPECT_TRUE(dynamic_cast<MainMenuScreen*>(view->GetScreens().back().get()));
    EXPECT_EQ(G::Instance()->GetFlag(G::kPaused), 0);
}

TEST_F(MenuPlayTest, ChangedOptionIsKeptAfterARestart) {
    WaitForMainMenu();
    ClickButton("TextOptions");
    Frame();
    ASSERT_TRUE(dynamic_cast<OptionsScreen*>(view->GetScreens().back().get()));
    auto invert = TopGroup("inverty");
    ASSERT_TRUE(invert);
    EXPECT_EQ(Top()->GetButtons().GetGroupSelection("inverty"), "0");
    // The size in use is the one shown.
    auto res = TopGroup("resolution");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->text->GetCaption(), "1024x768");
    ClickOn(invert->arrowRight);
    ClickButton("TextBack");
    Frame();
    ASSERT_TRUE(dynamic_cast<MainMenuScreen*>(view->GetScreens().back().get()));
    std::ifstream in(home + "/Mirav/UserConfig.ini");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("inverty = 1"), std::string::npos) << text;
    EXPECT_NE(text.find("width = 1024"), std::string::npos) << text;

    // A restart: a new game state reads the file.
    ViewFixture::TearDown();
    ViewFixture::SetUp();
    EXPECT_TRUE(G::Instance()->GetUserConfig().inverty);
    EXPECT_EQ(G::Instance()->GetFlag(G::kInvertMouseY), 1);
    WaitForMainMenu();
    ClickButton("TextOptions");
    Frame();
    EXPECT_EQ(Top()->GetButtons().GetGroupSelection("inverty"), "1");
}

TEST_F(MenuPlayTest, EndScreenCountdownStartsOneNextGame) {
    StartPlayedMatch();
    TestSupport::EventRecorder starts;
    starts.Listen<EventTypes::EventUpdateInitializeGameLogic>();
    EventSystem::QueueEvent(new EventTypes::EventUpdateGameOver(0, 0));
    ASSERT_TRUE(Until([&] { return dynamic_cast<EndGameScreen*>(view->GetScreens().back().get()) != nullptr; }, 20));
    auto* end = dynamic_cast<EndGameScreen*>(view->GetScreens().back().get());
    EXPECT_EQ(end->GetButtons().FindButton("TextTitle")->GetCaption(), "Zezuz Idad Win");
    Frames(5200 / 16);
    ASSERT_TRUE(Until([&] { return view->IsGameRunning(); }, 60));
    Frames(200);
    size_t played = 0;
    for (const auto& s : starts.Of<EventTypes::EventUpdateInitializeGameLogic>())
        if (s->GetPayload()->menuBackdrop == 0) ++played;
    EXPECT_EQ(played, 1u);
    EXPECT_TRUE(view->IsGameRunning());
}

}  // namespace

TEST_F(MenuPlayTest, PointerMovesOverTheResizedWindowsPicture) {
    // A window manager may give the window any size: the picture is then
    // shown scaled to fit and centred, and the pointer's motion in window
    // pixels moves the cursor over the picture at that scale.
    WaitForMainMenu();
    struct Case {
        int width, height;  // the window's new size
        Platform::Rect picture;  // where the 1024 x 768 picture lies in it
    };
    const Case cases[] = {
        {2048, 1536, {0, 0, 2048, 1536}},     // twice the size: no bands
        {3072, 1536, {512, 0, 2048, 1536}},   // wider: bands left and right
        {1024, 1536, {0, 384, 1024, 768}},    // taller: bands above and below
        {512, 600, {0, 108, 512, 384}},       // smaller than the picture
        {1024, 768, {0, 0, 1024, 768}},       // back to the picture's own size
    };
    for (const Case& c : cases) {
        SDL_SetWindowSize(window.Handle(), c.width, c.height);
        Frame();
        const Platform::Rect r = window.PictureRect();
        EXPECT_EQ(r.x, c.picture.x) << c.width << "x" << c.height;
        EXPECT_EQ(r.y, c.picture.y) << c.width << "x" << c.height;
        EXPECT_EQ(r.width, c.picture.width) << c.width << "x" << c.height;
        EXPECT_EQ(r.height, c.picture.height) << c.width << "x" << c.height;
        // Into the corner, then onto the Play button.
        PushMotion(-20000, -20000);
        Frame();
        PushMotion(c.picture.width / 2, c.picture.height * 38 / 100);
        Frames(2);  // read by the input at one update, delivered at the next
        EXPECT_NEAR(GetMouseCursor()->GetX(), 0.5f, 0.002f) << c.width << "x" << c.height;
        EXPECT_NEAR(GetMouseCursor()->GetY(), 0.38f, 0.004f) << c.width << "x" << c.height;
    }
    // The menu answers there: a click on Play opens the start-game menu.
    SDL_SetWindowSize(window.Handle(), 3072, 1536);
    Frame();
    PushMotion(-20000, -20000);
    Frame();
    PushMotion(1024, 1536 * 38 / 100);
    Frames(2);
    PushButton(true, SDL_BUTTON_LEFT);
    PushButton(false, SDL_BUTTON_LEFT);
    ASSERT_TRUE(Until([&] { return dynamic_cast<StartMenuScreen*>(view->GetScreens().back().get()) != nullptr; }, 10));
}

// The backdrop match is seen around the main menu: the menu's background
// only darkens a panel down the middle. Turning the backdrop camera changes
// the picture at the sides of the screen, which an opaque background would
// hide.
TEST_F(MenuPlayTest, BackdropMatchShowsAroundTheMainMenu) {
    WaitForMainMenu();
    Frames(20);
    Gfx::D3D9Core* core = Gfx::GfxEngine::Instance()->GetCore();
    const int w = core->GetDevice()->Params().width, h = core->GetDevice()->Params().height;
    std::vector<uint8_t> before, after;
    core->CaptureNextFrame(&before);
    view->OnRender(16);
    auto cam = Gfx::DrawScreen::Instance()->GetActiveCamera();
    ASSERT_TRUE(cam);
    const Geometry::Vector3 at = cam->GetLookAt(), off = cam->GetEye() - at;
    const float a = 1.6f;  // a quarter turn about the point it looks at
    const Geometry::Vector3 turned(off.x * std::cos(a) - off.z * std::sin(a), off.y, off.x * std::sin(a) + off.z * std::cos(a));
    cam->SetYawAngle(cam->GetYaw() + a);
    cam->SetEye(at + turned);
    core->CaptureNextFrame(&after);
    view->OnRender(16);
    ASSERT_EQ(before.size(), static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    ASSERT_EQ(after.size(), before.size());
    const std::string png = TestSupport::TempPath("mirav_main_menu_backdrop.png");
    Gfx::WritePng(png, w, h, before);
    std::printf("picture: %s\n", png.c_str());
    // The outer eighth of the screen on each side, clear of every button.
    size_t pixels = 0, changed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x > w / 8 && x < w - w / 8) continue;
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4u;
            ++pixels;
            if (std::abs(before[i] - after[i]) + std::abs(before[i + 1] - after[i + 1]) +
                    std::abs(before[i + 2] - after[i + 2]) > 24)
                ++changed;
        }
    EXPECT_GT(changed * 5, pixels) << changed << " of " << pixels << " side pixels changed with the camera";
    EXPECT_TRUE(dynamic_cast<MainMenuScreen*>(view->GetScreens().back().get()));
}
