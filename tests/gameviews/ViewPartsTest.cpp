// The backdrop camera's placement, the music of each kind of match, the two
// display switches through the device's one mode switch, and the power
// events during a running match.
#include "ViewFixture.h"
#include "audio/Emitter.h"
#include "audio/MusicMan.h"
#include "events/types/CommandEvents.h"
#include "events/types/InputEvents.h"
#include "events/types/ViewEvents.h"
#include "gameviews/CameraController.h"
#include "gfx/D3D9Core.h"
#include "gfx/DrawObj.h"
#include "gfx/DrawScreen.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxState.h"
#include "gfx/Spatial.h"
#include "gfx/StateMan.h"
#include "input/Input.h"
#include "screens/OpeningScreens.h"
#include "screens/OrbitCamera.h"

using namespace ViewTest;
using namespace GameLogicView;
using Geometry::Vector3;

namespace {

// An OrbitCamera with its eye at (1, 2, 3), looking at the origin. The tests below expect it to
// report kFree until the controller has two capture points.
OrbitCamera FreeCamera() { return OrbitCamera(Vector3(1, 2, 3), Vector3(0, 0, 0), -1.0f, 1.0f, 5.0f, 10.0f); }

// Compares the vectors one component at a time within 1e-4, because the eye and look-at positions
// come from float arithmetic and need not match exactly.
void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

}  // namespace

// Worked example: the flag is at (10, 1, 20), and the expected eye (-15, 16, -5) is that flag
// moved by (-25, +15, -25). The look-at is the second capture point, not the first.
TEST(CameraControllerTest, LooksAtTheSecondCapturePointFromBesideTheFirstFlag) {
    OrbitCamera camera = FreeCamera();
    CameraController c;
    c.SetCamera(&camera);
    // Flags first: the eye is placed at once.
    c.AddFlagPoint(Vector3(10, 1, 20));
    c.AddCapturePoint(Vector3(50, 0, 50));
    EXPECT_EQ(camera.GetMode(), IViewCamera::kFree);  // one point: no fixed point yet
    // The second capture point completes the placement. The camera switches to kFixedPoint at
    // once, without waiting for an Update.
    c.AddCapturePoint(Vector3(-40, 2, 60));
    EXPECT_EQ(camera.GetMode(), IViewCamera::kFixedPoint);
    // The positions are read only after one Update step of 16, so the checks see the camera as it
    // will be drawn.
    camera.Update(16);
    ExpectNear(camera.GetLookAt(), Vector3(-40, 2, 60));
    ExpectNear(camera.GetEye(), Vector3(-15, 16, -5));
    // A third point or a second flag changes nothing.
    c.AddCapturePoint(Vector3(0, 0, 0));
    c.AddFlagPoint(Vector3(99, 99, 99));
    camera.Update(16);
    ExpectNear(camera.GetLookAt(), Vector3(-40, 2, 60));
    ExpectNear(camera.GetEye(), Vector3(-15, 16, -5));
}

// With no camera set, the points still pile up in the controller's lists: one flag and two capture
// points are counted here.
TEST(CameraControllerTest, WithoutACameraPointsAreOnlyKept) {
    CameraController c;
    c.AddFlagPoint(Vector3(1, 1, 1));
    c.AddCapturePoint(Vector3(2, 2, 2));
    c.AddCapturePoint(Vector3(3, 3, 3));
    EXPECT_EQ(c.GetFlagPoints().size(), 1u);
    EXPECT_EQ(c.GetCapturePoints().size(), 2u);
}

class ViewPartsTest : public ViewFixture {};

TEST_F(ViewPartsTest, BackdropCameraOverlooksTheShippedLevel) {
    // Waits until the view has finished initialising and shows the menu. The test fails if that
    // has not happened within the limit of 20.
    ASSERT_TRUE(Until([&] { return view->IsInitialised() && view->IsMenuMode(); }, 20));
    Frames(4);
    EXPECT_EQ(view->GetActiveCameraId(), HumanGameView::kBackdropCamera);
    CameraController* c = view->GetCameraController();
    ASSERT_NE(c, nullptr);
    ASSERT_GE(c->GetCapturePoints().size(), 2u);
    ASSERT_FALSE(c->GetFlagPoints().empty());
    IViewCamera* camera = view->GetActiveCamera();
    EXPECT_EQ(camera->GetMode(), IViewCamera::kFixedPoint);
    ExpectNear(camera->GetLookAt(), c->GetCapturePoints()[1]);
    const Vector3 f = c->GetFlagPoints()[0];
    // The shipped level follows the same rule as the unit test above: eye = first flag + (-25,
    // +15, -25), and the look-at is capture point 1.
    ExpectNear(camera->GetEye(), Vector3(f.x - 25, f.y + 15, f.z - 25));
    // A played match has no controller and follows the player.
    StartFromMainMenu();
    // Leaving the menu for a played match removes the controller. The view switches to the follow
    // camera in kFollow mode.
    ASSERT_TRUE(Until([&] { return view->IsGameRunning(); }, 40));
    EXPECT_EQ(view->GetCameraController(), nullptr);
    EXPECT_EQ(view->GetActiveCameraId(), HumanGameView::kFollowCamera);
    EXPECT_EQ(view->GetActiveCamera()->GetMode(), IViewCamera::kFollow);
}

TEST_F(ViewPartsTest, MenuMusicBehindTheMenuLevelMusicInAMatch) {
    ASSERT_NE(view->GetMusicMan(), nullptr);
    ASSERT_TRUE(Until([&] { return view->IsInitialised() && view->IsMenuMode(); }, 20));
    Frames(2);
    Audio::MusicMan* music = view->GetMusicMan();
    // Track 0 is checked for the menu. The message marks the case where no audio started at all,
    // as opposed to a track that is silent.
    ASSERT_TRUE(music->GetTrack(0)) << "the audio did not start";
    EXPECT_TRUE(music->GetTrack(0)->IsSounding());
    StartFromMainMenu();
    ASSERT_TRUE(Until([&] { return view->IsGameRunning(); }, 40));
    Frames(10);
    // Track 1 carries the level music once the match is running. Ten frames give it time to start.
    ASSERT_TRUE(music->GetTrack(1));
    EXPECT_TRUE(music->GetTrack(1)->IsSounding());
    // Escape pauses the match: the level music plays on, quieter, behind
    // the in-game menu, and comes back when play resumes.
    auto level = music->GetTrack(1);
    // The first Escape opens the in-game menu. The level track must keep sounding, but at
    // kDuckedMix rather than being stopped.
    Tap(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(view->IsInGameMenuOpen());
    Frames(2);
    EXPECT_TRUE(level->IsSounding());
    EXPECT_FLOAT_EQ(level->GetMix(), Audio::MusicMan::kDuckedMix);
    // The second Escape closes the menu. The mix returns to exactly 1.0 and the same track object
    // is still sounding.
    Tap(SDL_SCANCODE_ESCAPE);
    ASSERT_FALSE(view->IsInGameMenuOpen());
    Frames(2);
    EXPECT_FLOAT_EQ(level->GetMix(), 1.0f);
    EXPECT_TRUE(level->IsSounding());
}

TEST_F(ViewPartsTest, DisplaySwitchesGoThroughTheOneModeSwitch) {
    ASSERT_TRUE(view->IsDeviceReady());
    Gfx::D3D9Core* core = Gfx::GfxEngine::Instance()->GetCore();
    // F12 switches the device to windowed mode. The back buffer, and the view's window width, must
    // then read 1024 x 768.
    Tap(SDL_SCANCODE_F12);  // windowed 1024 x 768
    Frame();
    EXPECT_TRUE(core->GetPresentParams().windowed);
    EXPECT_EQ(core->GetPresentParams().backBufferWidth, 1024);
    EXPECT_EQ(core->GetPresentParams().backBufferHeight, 768);
    EXPECT_EQ(view->GetWindowWidth(), 1024);
    // Full screen 1024 x 768 (the offscreen display may refuse it: the
    // device then stays in a mode it can draw in).
    const int drawn = view->GetFramesDrawn();
    // F11 asks for full screen. Even if the display refuses, the back buffer must stay at 1024 x
    // 768.
    Tap(SDL_SCANCODE_F11);
    Frame();
    EXPECT_EQ(core->GetPresentParams().backBufferWidth, 1024);
    EXPECT_EQ(core->GetPresentParams().backBufferHeight, 768);
    // More than two frames must have been drawn since the count was taken. This shows the device
    // kept drawing through the switch instead of stalling.
    EXPECT_GT(view->GetFramesDrawn(), drawn + 2);
    // F12 again returns the device to windowed mode from whatever state F11 left it in.
    Tap(SDL_SCANCODE_F12);
    Frame();
    EXPECT_TRUE(core->GetPresentParams().windowed);
}

// StartPlayedMatch puts a match in play before the power events are sent.
TEST_F(ViewPartsTest, SuspendOpensTheInGameMenuOnceAndResumeHoldsTheMouseAgain) {
    StartPlayedMatch();
    EventTypes::EventPowerSuspend suspend;
    // A suspend pauses the match: the in-game menu opens, the global kPaused flag is 1, and the
    // mouse is released.
    EventSystem::TriggerEvent(suspend);
    EXPECT_TRUE(view->IsInGameMenuOpen());
    EXPECT_EQ(GlobalGameState::Instance()->GetFlag(GlobalGameState::kPaused), 1);
    EXPECT_FALSE(view->GetInput()->IsMouseAcquired());
    const size_t screens = view->GetScreens().size();
    // Resume must not push a second menu screen, so the screen count taken before it must not
    // change. Resume also takes the mouse back.
    EventTypes::EventPowerSuspendResume resume(0);
    EventSystem::TriggerEvent(resume);
    EXPECT_EQ(view->GetScreens().size(), screens);  // the menu is not opened twice
    EXPECT_TRUE(view->GetInput()->IsMouseAcquired());
    Frames(2);
    EXPECT_TRUE(view->IsGameRunning());
}

// An OpenScreen's background quad changes on "UP" presses: the first shows kFirstTexture at full
// scale, and the second shows kSecondTexture and shrinks to 0.8 in x and y.
TEST_F(ViewPartsTest, OpeningPictureStepsThroughItsTwoTexturesAndShrinks) {
    ASSERT_TRUE(Until([&] { return view->IsInitialised() && view->IsMenuMode(); }, 20));
    Gfx::Spatial* scene = Gfx::DrawScreen::Instance()->GetSpatial();
    // Looks up a texture by tag through the state manager. A tag that cannot be resolved fails the
    // test, and the message names the tag.
    auto texture = [](int tag) {
        std::shared_ptr<Gfx::Texture> t;
        EXPECT_TRUE(Gfx::GfxEngine::Instance()->GetStateMan()->RequestTexture(tag, t)) << tag;
        return t;
    };
    std::shared_ptr<Gfx::IDrawObj> quad;
    int id = -1;
    {
        // The screen lives only inside this block. Leaving the block lets the check after it see
        // whether the quad left the scene with it.
        OpenScreen open("Config/menus/creditsmenu.ini");
        id = open.GetBackgroundId();
        ASSERT_TRUE(scene->GetUIObject(id, quad));
        EXPECT_EQ(quad, open.GetBackground());
        EXPECT_FLOAT_EQ(quad->GetScale().x, 1.0f);
        // Before any input, the quad does not yet show the first texture.
        EXPECT_NE(quad->TopState().texture, texture(OpenScreen::kFirstTexture));
        Input::EventIsPressed up("UP");
        open.OnEvent(up);
        EXPECT_EQ(quad->TopState().texture, texture(OpenScreen::kFirstTexture));
        EXPECT_FLOAT_EQ(quad->GetScale().x, 1.0f);
        open.OnEvent(up);
        EXPECT_EQ(quad->TopState().texture, texture(OpenScreen::kSecondTexture));
        EXPECT_FLOAT_EQ(quad->GetScale().x, 0.8f);
        EXPECT_FLOAT_EQ(quad->GetScale().y, 0.8f);
    }
    // The picture goes with its screen.
    std::shared_ptr<Gfx::IDrawObj> gone;
    // Once the screen is gone, its background id no longer finds a UI object in the scene.
    EXPECT_FALSE(scene->GetUIObject(id, gone));
}
