/*
 * The human player's view of the game. The constructor sets up the graphics engine, cameras,
 * audio, input and the screen stack; each frame then runs through OnUpdate (audio, input, the
 * process list, speech bubbles) and OnRender (every active screen's update, then one draw, held
 * back while paused). Events come through two registries: view-wide listeners registered once for
 * the view's life, and match listeners registered at each match set-up and dropped by ResetView.
 * OnInitializeGameView builds the per-match managers, which share m_processes, and the HUD or a
 * placeholder screen, and picks the follow or the backdrop camera. Actor, flag and capture-point
 * events then feed those managers and the HUD. Menu, game-over and power events move screens on
 * the stack and set the pause flag in the global game state.
 */
#include "gameviews/HumanGameView.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "audio/AudioMan.h"
#include "audio/MusicMan.h"
#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/FlagEvents.h"
#include "events/types/InputEvents.h"
#include "events/types/ViewEvents.h"
#include "gamelogic/Actor.h"
#include "gamelogic/GlobalGameState.h"
#include "gamelogic/UserConfig.h"
#include "gameviews/CameraController.h"
#include "gameviews/CueManager.h"
#include "gameviews/DisplayFit.h"
#include "gameviews/EffectEventHandler.h"
#include "gameviews/HudPouch.h"
#include "gameviews/HudScreen.h"
#include "gameviews/SpeechBubbleMan.h"
#include "gameviews/ViewActor.h"
#include "gameviews/ViewPlayer.h"
#include "gameviews/SceneCamera.h"
#include "gameviews/ViewActor.h"
#include "gameviews/ViewBlock.h"
#include "gameviews/ViewFlag.h"
#include "gameviews/ViewPlayer.h"
#include "gameviews/ScreenFactory.h"
#include "gfx/AssetFiles.h"
#include "gfx/Camera.h"
#include "gfx/CameraMan.h"
#include "gfx/D3D9Core.h"
#include "gfx/DrawScreen.h"
#include "gfx/ParticleMan.h"
#include "gfx/Frustum.h"
#include "gfx/GfxState.h"
#include "gfx/Spatial.h"
#include "gfx/StateMan.h"
#include "gfx/GfxEngine.h"
#include "ini/IniFile.h"
#include "input/Input.h"
#include "platform/GLDevice.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "screens/GameScreen.h"
#include "screens/IScreen.h"
#include "screens/LocalPlayer.h"
#include "screens/MouseCursor.h"
#include "screens/OrbitCamera.h"
#include "screens/SimpleScreens.h"
#include "screens/TextMan.h"
#include "screens/TextObj.h"
#include "utility/Console.h"
#include "utility/Diagnostics.h"
#include "utility/Profiler.h"

namespace GameLogicView {

using Geometry::Vector3;

namespace {

// The one configuration file given to the draw screen, the mouse cursor and the audio manager.
const char* const kConfigFile = "Config/Config.ini";
const char* const kHardwareCaption = "Hardware does not meet requirements";
// Shown in a fatal message box when the engine reports no pixel shader 2.0 support; a quit is then
// posted.
const char* const kHardwareText =
    "Mirav requires a graphics chipset and driver with OpenGL 3.3 and GLSL 3.30 shaders. Unfortunately, this "
    "system does not support them. The graphics chipset or its driver must be upgraded to play Mirav. The game "
    "will now terminate.";

using EventSystem::PayloadOf;

// Read once per run, at the first played match that reaches them.
bool HudEnabled() {
    // A function-local static: the first call reads the setting, and every later call returns that
    // value even if the file changes during the run.
    static const bool enabled = Utility::ReadConfig<bool>("VIEW", "HudEnable", false);
    return enabled;
}

// What no speech bubble may cover, as it stands this frame: every part of
// the HUD that is shown (the score panels and their slots, the battery, the
// markers in the world, the blocks of the pouch), the cues on the screen and
// the countdowns (the player's respawn, a dropped flag's).
std::vector<ScreenRect> BubbleKeepOut(HudScreen* hud, CueManager* cues) {
    // Rectangles in screen coordinates, ordered left, top, right, bottom.
    std::vector<ScreenRect> areas;
    // Adds a text only when it exists, is visible and can report its screen box.
    const auto addText = [&areas](const std::shared_ptr<TextObj>& text) {
        float l = 0, t = 0, r = 0, b = 0;
        if (text && text->IsVisible() && text->GetScreenBox(l, t, r, b)) areas.push_back(ScreenRect{l, t, r, b});
    };
    const auto addButton = [&](const Button& b) {
        // Hidden or fully transparent buttons keep nothing clear.
        if (!b.IsShown() || b.GetAlpha() <= 0.0f) return;
        // A button's position is its centre and its extents are half sizes: centre x 0.5 with
        // extent 0.1 spans 0.4 to 0.6.
        areas.push_back(ScreenRect{b.GetX() - b.GetExtX(), b.GetY() - b.GetExtY(), b.GetX() + b.GetExtX(),
                                   b.GetY() + b.GetExtY()});
        addText(b.GetText());
    };
    // With the HUD disabled, m_hud is null and no HUD part counts.
    if (hud && !hud->IsHidden()) {
        for (const auto& b : hud->Buttons().GetButtons())
            if (b) addButton(*b);
        // All three marker maps are walked alike; a record without a button is skipped.
        for (const HudScreen::MarkerMap* markers : {&hud->FlagMarkers(), &hud->GoalMarkers(), &hud->TeammateMarkers()})
            for (const auto& [id, m] : *markers)
                if (m.button) addButton(*m.button);
        for (const HudBlockIcon& icon : hud->Pouch().Icons()) {
            if (icon.alpha <= 0.0f) continue;
            // A block spins in its place: the reach of its longest diagonal.
            const float r = icon.baseScale.Length() * icon.scaleFactor * 0.6f;
            // A square of side 2r about the icon's centre: a base scale of length 0.1 at factor
            // 1.5 gives r = 0.09, so 0.18 across.
            areas.push_back(ScreenRect{icon.position.x - r, icon.position.y - r, icon.position.x + r,
                                       icon.position.y + r});
        }
    }
    // Every cue kind's slot, from 0 up to kKinds - 1, whether or not it holds a shown text;
    // addText filters.
    if (cues)
        for (int kind = 0; kind < CueManager::kKinds; ++kind) addText(cues->GetSlot(kind));
    // Cues on their way out and the countdowns live in their effects' runners.
    TextMan::Instance().ForEachRunning([&](const std::shared_ptr<TextObj>& text, const std::string& effect) {
        // rfind with position 0 is a starts-with test, so every effect whose name begins with
        // "Cue" matches, as do the two countdowns named exactly.
        if (effect.rfind("Cue", 0) == 0 || effect == "SpawnCountdown" || effect == "FlagCountdown") addText(text);
    });
    return areas;
}

// Read once and cached for the run, like HudEnabled.
bool SpeechBubblesDisabled() {
    static const bool disabled = Utility::ReadConfig<bool>("MISC", "disableSpeechBubbles", false);
    return disabled;
}

// Dereferences the singleton, so it is valid only after GlobalGameState::Create in the
// constructor.
GlobalGameState& State() { return *GlobalGameState::Instance(); }

bool IsPaused() { return State().GetFlag(GlobalGameState::kPaused) != 0; }

// The follow camera and the backdrop camera where the graphics asset file
// has none: pitch limits pi / a and pi / b, distance limits.
struct CameraDefaults {
    // Key of the camera in m_cameras and in the draw screen's camera manager; compared with
    // kFollowCamera to give that camera its pitch and yaw.
    int id;
    Vector3 eye, lookAt;
    float a, b, minDistance, maxDistance;
};
// The OrbitCamera path divides pi by a and b; the draw screen's camera manager is given a and b as
// they stand.
const CameraDefaults kCameraDefaults[] = {
    {0, {0.0f, 10.0f, -10.0f}, {0.0f, 0.0f, 0.0f}, -9.0f, 2.5f, 4.0f, 16.0f},
    {2, {-60.0f, 40.0f, -60.0f}, {0.0f, 0.0f, 0.0f}, -2.0f, 2.0f, 10.0f, 200.0f},
};
// Set on the follow camera in both camera paths; it lies inside the first entry's limits of about
// -0.349 to 1.257.
constexpr float kFollowPitch = 0.35f;
// How high over the ground the free camera may fly, and how close to it:
// levels stand below 100 units, and above that there is only sky to see.
constexpr float kFreeCameraCeiling = 100.0f;
// Both heights are added to the top of the ground in HoldCamerasOver.
constexpr float kFreeCameraFloor = 0.5f;
// Minus pi over 2, in radians.
constexpr float kFollowYaw = -1.5707963f;  // behind the player, looking along +z

}  // namespace

// ------------------------------------------------------------ construction

HumanGameView::HumanGameView(Platform::Window* window)
    : m_viewRegistry(std::make_unique<EventSystem::EventRegistry>()),
      m_matchRegistry(std::make_unique<EventSystem::EventRegistry>()) {
    // The window may be null; then no engine is created, m_deviceReady stays false and every
    // drawing path is skipped.
    m_window = window;
    // Published before any match, so GetLocalActor and GetLocalTeam answer from the start.
    PublishLocalPlayer(m_localActor, m_localTeam);
    // Must run before the first State() call below.
    GlobalGameState::Create();

    if (window) {
        UserConfig& options = State().GetUserConfig();
        Gfx::DisplaySettings settings;
        settings.windowed = Utility::ReadConfig<bool>("Engine", "windowed", false);
        // A size the display cannot show is refused with a word, and the
        // nearest mode it offers is used (and kept in the options, so the
        // options menu shows it and saves it).
        std::vector<DisplaySize> modes;
        // Under offscreen video no modes are listed and FitWindowSize decides with an empty list.
        if (!Platform::IsOffscreenVideo())
            for (const Platform::DisplayMode& m : Platform::ListDisplayModes()) modes.push_back({m.width, m.height});
        // The fitted size goes back into the options before the engine sees it.
        const DisplayFit fit = FitWindowSize(options, modes, settings.windowed);
        for (const std::string& line : fit.refusals) Utility::ReportWarning(line);
        options.width = fit.width;
        options.height = fit.height;
        settings.width = options.width;
        settings.height = options.height;
        settings.fsaaSamples = options.antialiasing;
        // The view created the engine, so the destructor releases it.
        Gfx::GfxEngine* engine = Gfx::GfxEngine::Create();
        m_ownsEngine = true;
        engine->Initialize(window, settings);
        Gfx::D3D9Core* core = engine->GetCore();
        // On either failure a fatal message is shown and a quit posted, but construction goes on
        // with m_deviceReady false, so graphics loading and drawing are skipped.
        if (!engine->IsPixelShader20Supported()) {
            Platform::ShowFatalError(kHardwareCaption, kHardwareText);
            Platform::PostQuit(kFatalQuitCode);
        } else if (!core || !core->GetDevice() || !core->GetDevice()->HasSurface()) {
            // Not even 1024 x 768 without multisampling could be had.
            Platform::ShowFatalError("Mirav", "cannot set up the display in any mode");
            Platform::PostQuit(kFatalQuitCode);
        } else {
            // The only place the device is marked ready; this gates LoadGraphics, the scene path
            // of MakeCameras and drawing in OnRender.
            m_deviceReady = true;
        }
    }

    // The window size gives the cameras' aspect ratio and scales mouse motion.
    if (window) window->GetWindowSize(&m_windowWidth, &m_windowHeight);
    // With a ready device this first call also creates the draw screen and loads the loading
    // assets, so the loading screen below can be drawn.
    MakeCameras();
    SetActiveCamera(kBackdropCamera);

    // One loading frame before the game's assets load.
    PushScreen(MakeLoadingScreen());
    // One 16 ms step: the loading screen updates and one frame is drawn.
    OnRender(16);
    // Leaves the stack empty again before the game's assets load.
    PopScreen();
    LoadGraphics(Gfx::kGameAssetsFile, Gfx::kGameStatesFile);
    // Particle definitions name the game's textures, effects and particle buffer.
    if (Gfx::DrawScreen* ds = Gfx::DrawScreen::Instance())
        if (ds->GetSpatial() && ds->GetSpatial()->GetParticleMan())
            ds->GetSpatial()->GetParticleMan()->LoadParticleData("Config/Graphics/ParticleSystems.ini",
                                                                 "Config/Graphics/ParticleEffects.ini");
    // Camera ids the manager already holds keep their settings; only missing ids take the
    // defaults, and every wrapper in m_cameras is rebuilt.
    MakeCameras();  // the game's asset file may bring its own
    SetActiveCamera(kBackdropCamera);
    // The cursor's quad takes its look from the game's states, loaded just now.
    SetMouseCursorConfigFile(kConfigFile);
    // Created only after its config file is named.
    CreateMouseCursor();

    InitAudio();
    // Cues and speech bubbles animate with the shared text effects.
    LoadTextEffects("Config/Text/effects.txt");
    m_effectHandler = std::make_unique<EffectEventHandler>();
    // Loading progress is not shown, so the callback does nothing.
    m_audio->PreloadResources([](float) {});

    m_input = std::make_shared<Input::Input>();
    m_input->Init();

    // Cached pointer, cleared in the destructor after the cursor is destroyed.
    m_cursor = GetMouseCursor();
    if (m_cursor) m_cursor->SetPosition(0.5f, 0.4f);

    // After audio, effects and input exist, since the listeners use them.
    RegisterListeners();

    m_gameScreen = std::make_shared<GameScreen>(this);
    // The game screen sits at the bottom of the stack; menus, the HUD and loading screens go above
    // it.
    PushScreen(m_gameScreen);

    // By default the logic is asked to set up with argument 1; with "opscreen" off a loading
    // screen is pushed first and the argument is 0.
    if (Utility::ReadConfig<bool>("MISC", "opscreen", true)) {
        EventSystem::QueueEvent(new EventTypes::EventUpdateInitializeGameLogic(1));
    } else {
        PushScreen(MakeLoadingScreen());
        EventSystem::QueueEvent(new EventTypes::EventUpdateInitializeGameLogic(0));
    }
    Utility::Console::Out() << "End Init HGV";
    Utility::Console::NewLine();
}

void HumanGameView::LoadGraphics(const char* assetFile, const char* stateFile) {
    Gfx::GfxEngine* engine = Gfx::GfxEngine::Instance();
    // Without a ready device or an engine nothing is loaded.
    if (!m_deviceReady || !engine) return;
    Gfx::EngineAssetSink sink(*engine);
    Gfx::LoadAssetFile(assetFile, sink);
    // The state file is read only when the engine has a state manager.
    if (Gfx::StateMan* states = engine->GetStateMan()) Gfx::LoadStateFile(stateFile, *states);
}

void HumanGameView::MakeCameras() {
    // Two paths: cameras of the draw screen's camera manager wrapped in SceneCamera, or
    // self-contained OrbitCameras without a device.
    if (m_deviceReady) {
        Gfx::DrawScreen* screen = Gfx::DrawScreen::Instance();
        // Only the first call creates the draw screen; m_ownsDrawScreen marks that the view must
        // destroy it.
        if (!screen) {
            screen = Gfx::DrawScreen::Create();
            m_ownsDrawScreen = true;
            screen->Initialize(kConfigFile);
            // Lets the draw screen ask whether the game is paused.
            screen->SetPausedQuery([] { return IsPaused(); });
            // What the loading screen shows (its cameras among it).
            LoadGraphics(Gfx::kLoadingAssetsFile, Gfx::kLoadingStatesFile);
        }
        Gfx::CameraMan* cameras = screen->GetCameraMan();
        for (const CameraDefaults& c : kCameraDefaults) {
            // Only missing cameras are loaded, so asset-file cameras win over the defaults.
            if (!cameras->GetCamera(c.id)) {
                // Width over height, 4:3 when the height is zero: a 1280 x 720 window gives about
                // 1.78.
                const float aspect = m_windowHeight > 0 ? static_cast<float>(m_windowWidth) / m_windowHeight : 4.0f / 3.0f;
                cameras->LoadCamera(c.id, c.eye, c.lookAt, Vector3(0.0f, 1.0f, 0.0f), c.a, c.b, c.minDistance,
                                    c.maxDistance, std::make_shared<Gfx::Frustum>(0.9f, aspect, 0.5f, 1000.0f));
                if (c.id == kFollowCamera) {
                    cameras->GetCamera(c.id)->SetPitch(kFollowPitch);
                    cameras->GetCamera(c.id)->SetYawAngle(kFollowYaw);
                }
            }
            // Replaces any wrapper from the earlier call; the old one is destroyed.
            m_cameras[c.id] = std::make_unique<SceneCamera>(cameras->GetCamera(c.id));
        }
        return;
    }
    for (const CameraDefaults& c : kCameraDefaults) {
        // For the first entry pi / -9 is about -0.349 and pi / 2.5 about 1.257; for the second pi
        // / -2 and pi / 2.
        auto camera = std::make_unique<OrbitCamera>(c.eye, c.lookAt, 3.14159265f / c.a, 3.14159265f / c.b,
                                                    c.minDistance, c.maxDistance);
        if (c.id == kFollowCamera) {
            camera->SetPitch(kFollowPitch);
            camera->SetYaw(kFollowYaw);
            // The lambda captures this, so the camera must not outlive the view; the destructor
            // clears m_cameras.
            camera->SetTarget([this](Vector3& position, float& height) { return LocalActorPosition(position, height); });
        }
        m_cameras[c.id] = std::move(camera);
    }
}

HumanGameView::~HumanGameView() {
    // Runs first, while audio, input and cameras still exist; with quit it pushes the closing
    // screen, draws it and posts the quit code.
    ResetView(true);
    // ResetView has just set the handler up again in menu mode; it is reset before the output it
    // was given goes away.
    m_effectHandler->Reset();
    m_effectOutput.reset();
    m_screens.clear();
    m_gameScreen.reset();
    if (m_music) m_music->StopAll();
    m_music.reset();
    if (m_audio) m_audio->ShutDown();
    m_audio.reset();
    m_hud = nullptr;
    m_hudScreen.reset();
    // View-wide listeners go before the objects their handlers reach.
    m_viewRegistry->UnregisterAll();
    DestroyViewObjects();
    DestroyMouseCursor();
    m_cursor = nullptr;
    m_input.reset();
    m_cameras.clear();
    // Only what this view created is destroyed.
    if (m_ownsDrawScreen) Gfx::DrawScreen::Destroy();
    if (m_ownsEngine) Gfx::GfxEngine::Release();
    // Publishes that no local player exists any more.
    PublishLocalPlayer(kNoLocalActor, kNoLocalTeam);
    // The global game state is left to the shell, which destroys it once
    // after the main loop.
}

bool HumanGameView::InitAudio() {
    m_audio = std::make_shared<Audio::AudioMan>(kConfigFile);
    m_music = std::make_shared<Audio::MusicMan>();
    const bool ok = m_audio->Init();
    // Music is set up only when audio initialised; it runs in the process list, which halts while
    // paused.
    if (ok) m_music->Initialize(m_audio.get(), &m_processes, "MenuMusic", "Level1Music");
    return ok;
}

void HumanGameView::InitEffects(bool menuMode) {
    // Created once and kept across matches.
    if (!m_effectOutput) m_effectOutput = std::make_unique<AudioEffectOutput>(m_audio.get());
    m_effectHandler->Reset();
    // An override output, when set, takes precedence over the audio output.
    m_effectHandler->Initialize(m_effectOutputOverride ? m_effectOutputOverride : m_effectOutput.get(), &m_processes,
                                menuMode);
}

void HumanGameView::RegisterListeners() {
    // Lives as long as the view; all four button events share OnInputEvent, while mouse motion
    // gets its own handler.
    EventSystem::EventRegistry& r = *m_viewRegistry;
    r.Register(Input::EventIsPressed::GetStaticType(), this, &HumanGameView::OnInputEvent);
    r.Register(Input::EventIsReleased::GetStaticType(), this, &HumanGameView::OnInputEvent);
    r.Register(Input::EventIsHeld::GetStaticType(), this, &HumanGameView::OnInputEvent);
    r.Register(Input::EventMoveDir::GetStaticType(), this, &HumanGameView::OnInputEvent);
    r.Register(Input::EventMouseMove::GetStaticType(), this, &HumanGameView::OnMouseMove);
    r.Register(EventTypes::EventUpdateInitializeGameView::GetStaticType(), this,
               &HumanGameView::OnInitializeGameView);
    r.Register(EventTypes::EventScreenClose::GetStaticType(), this, &HumanGameView::OnCloseScreen);
    r.Register(EventTypes::EventScreenOpen::GetStaticType(), this, &HumanGameView::OnOpenScreen);
    r.Register(EventTypes::EventCreateMainMenu::GetStaticType(), this, &HumanGameView::OnSpawnMainMenu);
    r.Register(EventTypes::EventCreateStartGameMenu::GetStaticType(), this, &HumanGameView::OnSpawnStartGameMenu);
    r.Register(EventTypes::EventCreateJoinGameMenu::GetStaticType(), this, &HumanGameView::OnSpawnJoinGameMenu);
    r.Register(EventTypes::EventCreateOptionsMenu::GetStaticType(), this, &HumanGameView::OnSpawnOptionsMenu);
    r.Register(EventTypes::EventUpdateGameOver::GetStaticType(), this, &HumanGameView::OnGameOver);
    r.Register(EventTypes::EventUpdateTeamVictory::GetStaticType(), this, &HumanGameView::OnTeamVictory);
    r.Register(EventTypes::EventUpdateStartGame::GetStaticType(), this, &HumanGameView::OnStartGame);
    r.Register(EventTypes::EventCreateWinScreen::GetStaticType(), this, &HumanGameView::OnSpawnWinScreen);
    r.Register(EventTypes::EventCreateCreditsMenu::GetStaticType(), this, &HumanGameView::OnSpawnCreditsMenu);
    r.Register(EventTypes::EventCreateInGameMenu::GetStaticType(), this, &HumanGameView::OnSpawnInGameMenu);
    r.Register(EventTypes::EventUpdateKeepPlaying::GetStaticType(), this, &HumanGameView::OnKeepPlaying);
    r.Register(EventTypes::EventPowerSuspend::GetStaticType(), this, &HumanGameView::OnPowerSuspend);
    r.Register(EventTypes::EventPowerSuspendResume::GetStaticType(), this, &HumanGameView::OnPowerSuspendResume);
    r.Register(EventTypes::EventPowerUpdate::GetStaticType(), this, &HumanGameView::OnPowerUpdate);
}

void HumanGameView::RegisterGameListeners() {
    EventSystem::EventRegistry& r = *m_matchRegistry;
    // Counts registrations that succeeded; reset here and in ResetView.
    m_matchListeners = 0;
    const auto bind = [&](const EventSystem::EventType& type, bool (HumanGameView::*fn)(const EventSystem::IEvent&)) {
        if (r.Register(type, this, fn)) ++m_matchListeners;
    };
    bind(EventTypes::EventUpdateCreateActor::GetStaticType(), &HumanGameView::OnCreateActor);
    bind(EventTypes::EventUpdateDeleteActor::GetStaticType(), &HumanGameView::OnDeleteActor);
    bind(EventTypes::EventUpdateGameIDs::GetStaticType(), &HumanGameView::OnJoinConfirmed);
    // Flag reports and bot follow reports all go to the HUD screen.
    bind(EventTypes::EventUpdateFlagCaptured::GetStaticType(), &HumanGameView::ForwardToHud);
    bind(EventTypes::EventUpdateFlagGrabbed::GetStaticType(), &HumanGameView::ForwardToHud);
    bind(EventTypes::EventUpdateFlagDropped::GetStaticType(), &HumanGameView::ForwardToHud);
    bind(EventTypes::EventUpdateFlagRecovered::GetStaticType(), &HumanGameView::ForwardToHud);
    bind(EventTypes::EventUpdateBotFollowPlayer::GetStaticType(), &HumanGameView::ForwardToHud);
    bind(EventTypes::EventUpdateCapPtCreated::GetStaticType(), &HumanGameView::OnCapturePointCreated);
}

// Answer from the published values, which SetLocalPlayer keeps equal to the members.
int16_t HumanGameView::GetLocalActor() { return PublishedLocalActor(); }
uint8_t HumanGameView::GetLocalTeam() { return PublishedLocalTeam(); }

void HumanGameView::SetLocalPlayer(int16_t actor, uint8_t team) {
    m_localActor = actor;
    m_localTeam = team;
    PublishLocalPlayer(actor, team);
    // kNoLocalActor is passed through the same cast as any other id.
    if (m_playerMan) m_playerMan->SetLocalPlayer(static_cast<uint16_t>(actor));
    if (m_flagMan) m_flagMan->SetLocalTeam(team);
}

void HumanGameView::DestroyViewObjects() {
    // Processes first: none may outlive the view actor it works on.
    m_processes.DetachAll();
    // The flag manager holds the block and actor managers and the player manager the block
    // manager, so each goes before what it points to.
    m_flagMan.reset();
    m_playerMan.reset();
    m_blockMan.reset();
    m_actorMan.reset();
}

// --------------------------------------------------------------- per frame

void HumanGameView::OnUpdate(int ms) {
    // Audio is serviced every frame, paused or not.
    if (m_audio) m_audio->Update();
    if (m_input) {
        // Input updates first, so HadInput reflects this frame.
        m_input->OnUpdate(ms);
        // Seen here, before this frame's picture: a paused menu shows the
        // pointer's move in the same frame (its events come only next frame).
        if (m_input->HadInput()) m_sinceInput = 0;
    }
    // Back in full screen after a windowed spell: hold the mouse again.
    bool windowed = m_wasWindowed;
    // Without an engine or core the last frame's value stands, so no switch is seen.
    if (Gfx::GfxEngine* engine = Gfx::GfxEngine::Instance())
        if (Gfx::D3D9Core* core = engine->GetCore()) windowed = core->GetPresentParams().windowed;
    // Only on the step from windowed to full screen, and only if the mouse is not already held.
    if (m_wasWindowed && !windowed && m_input && !m_input->IsMouseAcquired()) {
        m_input->AcquireMouse();
        if (m_window) m_window->HideCursor();
    }
    m_wasWindowed = windowed;
    // Sound goes on during a pause; the music steps back behind the menu.
    if (m_music) m_music->SetDucked(IsPaused());
    // While paused, processes and speech bubbles stand still; audio and input still run above.
    if (IsPaused()) return;
    m_processes.UpdateProcesses(ms);
    if (m_bubbles)
        if (IViewCamera* camera = GetActiveCamera()) {
            const Vector3 eye = camera->GetEye(), at = camera->GetLookAt();
            // Recomputed every frame, before the bubbles move, because HUD parts and cues move.
            m_bubbles->SetKeepOut(BubbleKeepOut(m_hud, m_cues.get()));
            // The view direction is look-at minus eye.
            m_bubbles->Update(at - eye, eye);
        }
}

void HumanGameView::OnRender(int ms) {
    // Outside a running game the streams are serviced here as well.
    if (m_audio && !m_gameRunning) m_audio->Update();
    // Text effects run on while the game is paused: menus over it animate.
    UpdateTextEffects(static_cast<unsigned>(ms));
    // Screens get 0 ms while paused, so their animations halt, but elapsed keeps the real time for
    // PausedFrameDue; a negative ms counts as 0.
    const bool paused = IsPaused();
    const unsigned elapsed = static_cast<unsigned>(std::max(ms, 0));
    if (paused) ms = 0;
    // Read afresh each step: a screen's update may change the stack.
    for (size_t i = 0; i < m_screens.size(); ++i) {
        const std::shared_ptr<IScreen> screen = m_screens[i];
        // Only the last screen gets isTop: with three screens, only index 2.
        if (screen->IsActive()) screen->OnUpdate(static_cast<unsigned>(ms), i + 1 == m_screens.size());
    }
    // Cleared each call; PausedFrameDue sets it when a paused frame is skipped.
    m_idleMs = 0;
    if (!m_deviceReady) return;
    // Screens still updated above; only the draw is held back.
    if (paused && !PausedFrameDue(elapsed)) return;
    // What was drawn is recorded so PausedFrameDue can see a change of top screen or stack size.
    m_sinceDrawn = 0;
    m_drawnTop = m_screens.empty() ? nullptr : m_screens.back().get();
    m_drawnScreens = m_screens.size();
    ProfileSection section("GFX_RENDER");
    // The cursor is fitted to the screen before each draw.
    if (MouseCursor* cursor = GetMouseCursor()) cursor->FitToScreen();
    if (Gfx::GfxEngine* engine = Gfx::GfxEngine::Instance())
        if (Gfx::D3D9Core* core = engine->GetCore())
            if (core->Render()) ++m_framesDrawn;
}

bool HumanGameView::PausedFrameDue(unsigned ms) {
    // A paused match stands still behind its menu: without this the loop
    // would draw the same picture as fast as the machine allows, costing
    // more than the running match.
    m_sinceDrawn += ms;
    // Clamped at kPausedLivelyMs, so it stops growing once the lively spell after input is over.
    m_sinceInput = std::min(m_sinceInput + ms, kPausedLivelyMs);
    const IScreen* top = m_screens.empty() ? nullptr : m_screens.back().get();
    // A paused frame is drawn after recent input, after kPausedFrameMs without a frame, or when
    // the top screen or the stack's size changed.
    if (m_sinceInput < kPausedLivelyMs || m_sinceDrawn >= kPausedFrameMs || top != m_drawnTop ||
        m_screens.size() != m_drawnScreens)
        return true;
    // The time left until the next due frame: 30 ms since the last draw leaves kPausedFrameMs
    // minus 30.
    m_idleMs = kPausedFrameMs - m_sinceDrawn;
    return false;
}

// ------------------------------------------------------------ screen stack

void HumanGameView::PushScreen(const std::shared_ptr<IScreen>& screen) {
    // A null screen is ignored.
    if (screen) m_screens.push_back(screen);
}

bool HumanGameView::PopScreen() {
    // Popping an empty stack does nothing.
    if (m_screens.empty()) return false;
    m_screens.pop_back();
    // The cursor's visibility follows the new top screen, and is set only when it differs.
    if (!m_screens.empty() && m_cursor && m_screens.back()->ShowsMouse() != m_cursor->IsVisible())
        m_cursor->SetVisible(m_screens.back()->ShowsMouse());
    return false;
}

void HumanGameView::ReplaceTopScreen(const std::function<std::shared_ptr<IScreen>()>& make) {
    // make runs after the pop; a null result leaves the stack one shorter.
    PopScreen();
    PushScreen(make());
}

bool HumanGameView::RouteInput(const EventSystem::IEvent& event) {
    // From the top screen down.
    for (size_t i = m_screens.size(); i-- > 0;) {
        if (i >= m_screens.size()) break;  // the stack shrank while routing
        const std::shared_ptr<IScreen> screen = m_screens[i];
        // Routing stops only at a screen that both handles the event and is exclusive; a screen
        // that handles it without being exclusive lets lower screens see it too.
        if (screen->IsActive() && screen->OnEvent(event) && screen->IsExclusive()) return true;
    }
    return false;
}

bool HumanGameView::OnInputEvent(const EventSystem::IEvent& event) { return RouteInput(event); }

bool HumanGameView::OnMouseMove(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<Input::EventMouseMove>(event);
    // Motion comes in window pixels; the cursor moves over the picture,
    // which a resized window shows letterboxed at another scale.
    if (m_window) {
        // A valid picture rectangle replaces the stored window size, so motion scales to the
        // letterboxed picture.
        const Platform::Rect picture = m_window->PictureRect();
        if (picture.width > 0 && picture.height > 0) m_windowWidth = picture.width, m_windowHeight = picture.height;
    }
    if (d && m_cursor && m_cursor->IsVisible() && m_windowWidth > 0 && m_windowHeight > 0) {
        // Pixels over picture size: dx 64 on a 1280 wide picture moves the cursor 0.05 of the
        // width.
        m_cursor->MoveX(static_cast<float>(d->dx) / static_cast<float>(m_windowWidth));
        m_cursor->MoveY(static_cast<float>(d->dy) / static_cast<float>(m_windowHeight));
    }
    // Screens get the move whether or not the cursor is shown.
    RouteInput(event);
    return true;
}

bool HumanGameView::OnCloseScreen(const EventSystem::IEvent&) {
    PopScreen();
    return false;
}

bool HumanGameView::OnOpenScreen(const EventSystem::IEvent&) { return true; }

bool HumanGameView::OnSpawnMainMenu(const EventSystem::IEvent&) {
    ReplaceTopScreen(MakeMainMenu);
    // TriggerEvent delivers at once, so the backdrop match is set up before this handler returns.
    if (!m_menuMode) {
        // No backdrop match runs: the logic starts one before we return.
        EventTypes::EventUpdateInitializeGameLogic start(1);
        EventSystem::TriggerEvent(start);
    }
    // Leaving a match for the menu clears any pause.
    State().SetFlag(GlobalGameState::kPaused, 0);
    return true;
}

bool HumanGameView::OnSpawnStartGameMenu(const EventSystem::IEvent&) {
    ReplaceTopScreen(MakeStartGameMenu);
    return true;
}

bool HumanGameView::OnSpawnJoinGameMenu(const EventSystem::IEvent&) {
    ReplaceTopScreen(MakeJoinGameMenu);
    return true;
}

bool HumanGameView::OnSpawnOptionsMenu(const EventSystem::IEvent&) {
    ReplaceTopScreen(MakeOptionsMenu);
    return true;
}

bool HumanGameView::OnSpawnCreditsMenu(const EventSystem::IEvent&) {
    ReplaceTopScreen(MakeCreditsMenu);
    return true;
}

bool HumanGameView::OnSpawnWinScreen(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventCreateWinScreen>(event);
    // 255 stands for no winner when the event carries no payload.
    const uint8_t winner = d ? d->team : 255;
    // Trace output appears only when the MIRAV_TRACE environment variable is set.
    if (std::getenv("MIRAV_TRACE")) std::fprintf(stderr, "mirav: end screen, team %d won\n", static_cast<int>(winner));
    // The winner is captured by value for the deferred factory call.
    ReplaceTopScreen([winner] { return MakeEndGameScreen(winner); });
    return true;
}

bool HumanGameView::OnSpawnInGameMenu(const EventSystem::IEvent&) {
    // One in-game menu at a time; a second request is refused.
    if (m_inGameMenuOpen) return false;
    // Single player pauses; in a network game the match runs on, so the local actor is told to
    // stop moving.
    if (State().GetFlag(GlobalGameState::kMultiplayer) == 0)
        State().SetFlag(GlobalGameState::kPaused, 1);
    else
        EventSystem::QueueEvent(new EventTypes::EventCommandActorMove(m_localActor, Vector3(0.0f, 0.0f, 0.0f)));
    // Cues, bubbles and the battery text would otherwise show over the menu.
    if (m_cues) m_cues->HideCues();
    if (m_bubbles) m_bubbles->HideAll();
    if (m_hud) m_hud->HideBatteryText();
    m_inGameMenuOpen = true;
    PushScreen(MakeInGameMenu());
    return true;
}

bool HumanGameView::OnKeepPlaying(const EventSystem::IEvent&) {
    // Reverses OnSpawnInGameMenu: overlays back, pause cleared, then the menu, which is on top, is
    // popped.
    if (m_hud) m_hud->ShowBatteryText();
    if (m_cues) m_cues->ShowCues();
    if (m_bubbles) m_bubbles->SetHidden(false);
    m_inGameMenuOpen = false;
    State().SetFlag(GlobalGameState::kPaused, 0);
    PopScreen();
    return true;
}

bool HumanGameView::OnStartGame(const EventSystem::IEvent&) {
    // Ignored before a match set-up has finished.
    if (!m_initialised) return false;
    // A backdrop match never counts as running, so OnRender keeps servicing audio and power events
    // leave it alone.
    if (!m_menuMode) m_gameRunning = true;
    if (std::getenv("MIRAV_TRACE"))
        std::fprintf(stderr, "mirav: %s match started on level %d: %zu actors, %zu capture points, local actor %d\n",
                     m_menuMode ? "menu backdrop" : "played", State().GetFlag(GlobalGameState::kLevel),
                     m_actorsReported, m_capturePoints, static_cast<int>(m_localActor));
    // Pushed last by OnInitializeGameView.
    PopScreen();  // the loading screen of the set-up
    return false;
}

bool HumanGameView::OnGameOver(const EventSystem::IEvent& event) {
    if (!m_initialised) return false;
    const auto* d = PayloadOf<EventTypes::EventUpdateGameOver>(event);
    const uint8_t winner = d ? d->winningTeam : 255;
    const uint8_t quit = d ? d->quit : 0;
    // An open in-game menu is closed first, so the pops below and in ResetView take the right
    // screens.
    if (m_inGameMenuOpen) {
        PopScreen();
        m_inGameMenuOpen = false;
    }
    // A backdrop match ends without a menu or win screen.
    if (m_menuMode) {
        ResetView(quit != 0);
        return false;
    }
    GlobalGameState& state = State();
    if (state.GetFlag(GlobalGameState::kMultiplayer) == 0) {
        ResetView(quit != 0);
        // On quit ResetView has already posted the quit, so neither screen is queued; winner 255
        // leads to the main menu.
        if (quit == 0) {
            if (winner == 255)
                EventSystem::QueueEvent(new EventTypes::EventCreateMainMenu());
            else
                EventSystem::QueueEvent(new EventTypes::EventCreateWinScreen(winner));
        }
        return false;
    }
    // A network game always ends in the main menu, after the network is shut.
    EventSystem::QueueEvent(new EventTypes::EventUpdateGameOver(255, quit));
    // A joining machine shuts its network logic, the hosting machine its network view.
    if (state.GetFlag(GlobalGameState::kJoiningMachine) == 1)
        EventSystem::QueueEvent(new EventTypes::EventShutDownNetLogic());
    else
        EventSystem::QueueEvent(new EventTypes::EventShutDownNetView());
    state.SetFlag(GlobalGameState::kMultiplayer, 0);
    return false;
}

bool HumanGameView::OnTeamVictory(const EventSystem::IEvent&) {
    // The logic's own game over normally comes first, and its tear-down
    // drops this wait.
    auto wait = std::make_shared<ProcessSystem::WaitProcess>(10000);
    wait->SetNext(ProcessSystem::MakeFunctorProcess(
        [] { EventSystem::QueueEvent(new EventTypes::EventUpdateGameOver(255, 0)); }));
    m_processes.Attach(wait);
    return false;
}

// ------------------------------------------------------------ power events

bool HumanGameView::OnPowerSuspend(const EventSystem::IEvent&) {
    // Audio halts and the mouse is released before suspend.
    if (m_audio) m_audio->Suspend();
    if (m_input) m_input->ReleaseMouse();
    // A played match gets its in-game menu at once, so it is paused in single player on resume.
    if (m_gameRunning && !m_inGameMenuOpen) {
        EventTypes::EventCreateInGameMenu menu;
        EventSystem::TriggerEvent(menu);
    }
    return false;
}

bool HumanGameView::OnPowerSuspendResume(const EventSystem::IEvent&) {
    if (m_gameRunning && !m_inGameMenuOpen) {
        EventTypes::EventCreateInGameMenu menu;
        EventSystem::TriggerEvent(menu);
    }
    if (m_input) m_input->AcquireMouse();
    if (m_window) m_window->HideCursor();
    if (m_audio) m_audio->Resume();
    GlobalGameState& state = State();
    // A network match does not survive suspend: the network side is shut and a game over queued.
    if (m_gameRunning && state.GetFlag(GlobalGameState::kMultiplayer) == 1) {
        if (state.GetFlag(GlobalGameState::kJoiningMachine) == 1)
            EventSystem::QueueEvent(new EventTypes::EventShutDownNetLogic());
        else
            EventSystem::QueueEvent(new EventTypes::EventShutDownNetView());
        EventSystem::QueueEvent(new EventTypes::EventUpdateGameOver(255, 0));
    }
    return false;
}

bool HumanGameView::OnPowerUpdate(const EventSystem::IEvent&) {
    if (m_hud) m_hud->StartBatteryQuery();
    return false;
}

// --------------------------------------------------------- match set-up

bool HumanGameView::OnInitializeGameView(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventUpdateInitializeGameView>(event);
    // No payload counts as a played match.
    const uint8_t b = d ? d->menuBackdrop : 0;
    m_menuMode = b != 0;
    if (!m_menuMode) {
        PopScreen();  // the loading screen, or the end screen
        // HUD only when the config enables it.
        m_hudScreen = HudEnabled() ? MakeHudScreen(*this) : nullptr;
        // Null when no HUD was made or the factory's screen is not a HudScreen.
        m_hud = dynamic_cast<HudScreen*>(m_hudScreen.get());
        // The placeholder takes the HUD's place in the stack, so the pops that follow take the
        // same screens either way.
        PushScreen(m_hudScreen ? m_hudScreen : std::make_shared<DummyScreen>());
    } else if (m_mainMenuOnFirstSetup) {
        PushScreen(MakeMainMenu());
    }
    m_mainMenuOnFirstSetup = false;
    // OnStartGame pops this loading screen.
    PushScreen(MakeLoadingScreen());
    // A played match shows its loading screen for one frame before the managers are built.
    if (!m_menuMode) OnRender(16);

    // ResetView unregisters these again at the match's end.
    RegisterGameListeners();
    // The previous match's managers and processes go before the new ones are made.
    DestroyViewObjects();
    m_actorMan = std::make_unique<ViewActorMan>();
    m_blockMan = std::make_unique<ViewBlockMan>();
    m_blockMan->SetProcessManager(&m_processes);
    m_playerMan = std::make_unique<ViewPlayerMan>();
    m_playerMan->SetBlockMan(m_blockMan.get());
    m_playerMan->StartFloat(&m_processes);
    m_flagMan = std::make_unique<ViewFlagMan>(m_blockMan.get(), m_actorMan.get(), &m_processes);
    // The HUD pointer may be null; the managers take it as it is.
    m_playerMan->SetHud(m_hud);
    m_flagMan->SetHud(m_hud);
    if (m_hud) m_hud->AttachProcesses(m_processes);
    // The sky box is made only in the draw screen this view owns, and only when the state manager
    // grants the requested state.
    if (m_ownsDrawScreen) {
        Gfx::GfxState sky;
        if (Gfx::GfxEngine::Instance()->GetStateMan()->RequestState(6, sky))
            Gfx::DrawScreen::Instance()->CreateSkyBox({9, 10, 11, 12, 13, 14}, sky);
    }
    InitEffects(m_menuMode);
    if (!m_menuMode) {
        m_cues = std::make_unique<CueManager>();
    }
    // Speech bubbles exist only in played matches, unless the config disables them.
    if (!m_menuMode && !SpeechBubblesDisabled()) {
        m_bubbles = std::make_unique<SpeechBubbleMan>();
        m_bubbles->Init(
            [this](int16_t speaker, Vector3& at) {
                // The position callback fails if the managers are gone.
                if (!m_playerMan || !m_actorMan) return false;
                // A speaker whose actor has left the scene has no place to
                // talk from any more, even while its player record lingers.
                const uint16_t id = static_cast<uint16_t>(speaker);
                std::shared_ptr<ViewPlayer> p = m_playerMan->FindPlayer(id);
                if (!p || !p->Actor() || !m_actorMan->FindActor(id)) return false;
                at = p->Actor()->position;
                return true;
            },
            [this](const Vector3& world) {
                // Without an owned draw screen every world point maps to the screen's centre.
                Geometry::Vector2 s(0.5f, 0.5f);
                if (m_ownsDrawScreen)
                    if (Gfx::GfxEngine* engine = Gfx::GfxEngine::Instance()) engine->WorldToScreen(world, s);
                return s;
            },
            &m_processes);
    }
    // Set again when OnJoinConfirmed arrives.
    SetLocalPlayer(kNoLocalActor, kNoLocalTeam);
    m_joinConfirmed = false;
    m_actorsReported = 0;
    m_capturePoints = 0;

    if (!m_menuMode) {
        // A played match follows the local player; the backdrop gets a camera controller, fed by
        // the flag and capture point events.
        SetActiveCamera(kFollowCamera);
        if (IViewCamera* camera = GetActiveCamera()) camera->SetMode(IViewCamera::kFollow);
    } else {
        SetActiveCamera(kBackdropCamera);
        m_cameraController = std::make_unique<CameraController>();
        m_cameraController->SetCamera(GetActiveCamera());
    }
    // A backdrop value of 1 plays track 0; a played match, or any other value, plays track 1.
    if (m_music) m_music->PlayTrack(b == 1 ? 0 : 1);
    // Gates OnStartGame and OnGameOver.
    m_initialised = true;
    return true;
}

bool HumanGameView::OnCreateActor(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventUpdateCreateActor>(event);
    if (!d) return false;
    // Counts every report, repeats included; only the trace in OnStartGame shows it.
    ++m_actorsReported;
    const uint32_t type = d->typeHash;
    // Compares the reported type hash with the hash of a type name.
    const auto is = [type](const char* name) { return type == ActorTypes::Hash(name); };
    // Only the backdrop's camera controller exists to take flag positions.
    if (is(ActorTypes::kFlag) && m_cameraController) m_cameraController->AddFlagPoint(d->position);
    // The plane's extents bound every camera over the level.
    if (is(ActorTypes::kPlane)) HoldCamerasOver(d->position, d->extents);
    // An id already in the actor manager is not added again.
    if (m_actorMan && !m_actorMan->FindActor(static_cast<uint16_t>(d->actorId))) {
        auto actor = std::make_shared<ViewActor>(*d);
        m_actorMan->AddActor(actor);
        // Characters and bots go to players, the three box kinds to blocks, flags to flags; any
        // other type stays only in the actor manager.
        if (is(ActorTypes::kCharacter) || is(ActorTypes::kBot))
            m_playerMan->AddPlayer(actor);
        else if (is(ActorTypes::kBox) || is(ActorTypes::kMasslessBox) || is(ActorTypes::kSolid))
            m_blockMan->AddBlock(actor);
        else if (is(ActorTypes::kFlag))
            m_flagMan->AddFlag(actor);
    }
    // Covers the actor's creation arriving after the join confirmation.
    if (d->actorId == m_localActor && m_localActor != kNoLocalActor) FollowLocalActor();
    return false;
}

bool HumanGameView::OnDeleteActor(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventUpdateDeleteActor>(event);
    if (!d) return false;
    // The actor leaves the scene and the managers; a player still holding
    // it keeps its record until it lets go. A long match (the menu
    // backdrop) thus does not pile up records of blocks long gone.
    const uint16_t id = static_cast<uint16_t>(d->actorId);
    // Its draw object and particle effects go with it: a player's record
    // stays with the player manager, and its glow must not hang on where it
    // was. The record owns the draw object, so only the record takes it out
    // of the scene (and its destructor knows it is gone).
    if (m_actorMan)
        if (auto actor = m_actorMan->FindActor(id)) {
            // Only the draw screen this view owns holds the actor's draw object.
            if (m_ownsDrawScreen) actor->LeaveScene();
            actor->RemoveParticleEffects();
        }
    // The player and flag managers are not touched; a player's record stays with its manager.
    if (m_actorMan) m_actorMan->RemoveActor(id);
    if (m_blockMan) m_blockMan->RemoveBlock(id);
    return false;
}

bool HumanGameView::OnJoinConfirmed(const EventSystem::IEvent& event) {
    // Only the first confirmation of a match counts; ResetView and set-up clear the flag.
    if (m_joinConfirmed) return false;
    const auto* d = PayloadOf<EventTypes::EventUpdateGameIDs>(event);
    if (!d) return false;
    m_joinConfirmed = true;
    SetLocalPlayer(d->actorId, d->team);
    // The team is also stored in the global game state.
    State().SetFlag(GlobalGameState::kTeam, d->team);
    FollowLocalActor();
    // Only the own team's capture points stay marked.
    if (m_hud) m_hud->RemoveGoalMarkers(d->team == 0 ? 1 : 0);
    return false;
}

bool HumanGameView::ForwardToHud(const EventSystem::IEvent& event) {
    // With no HUD screen the event is not handled here.
    return m_hudScreen ? m_hudScreen->OnEvent(event) : false;
}

bool HumanGameView::OnCapturePointCreated(const EventSystem::IEvent& event) {
    const auto* d = PayloadOf<EventTypes::EventUpdateCapPtCreated>(event);
    if (!d) return false;
    ++m_capturePoints;
    // The glow that shows a team where its flags must be brought: the home
    // effect of the point's team, fanned out three ways.
    Gfx::Spatial* spatial = m_ownsDrawScreen ? Gfx::DrawScreen::Instance()->GetSpatial() : nullptr;
    if (spatial)
        if (Gfx::ParticleMan* particles = spatial->GetParticleMan()) {
            // Team 0 has its own effect; every other team shares one.
            const int effect = d->team == 0 ? kCapturePointEffectTeam0 : kCapturePointEffectOther;
            for (const Geometry::Vector3& dir :
                 {Geometry::Vector3(1, 0, 0), Geometry::Vector3(1, 1, 0), Geometry::Vector3(-1, 1, 0)}) {
                const int id =
                    particles->AddParticleEffect(effect, d->position, dir, Geometry::kIdentityQuaternion, false);
                std::shared_ptr<Gfx::ParticleEffect> started;
                // An effect is kept only when its id is non-negative and the lookup succeeds;
                // ResetView clears the list.
                if (id >= 0 && particles->GetParticleEffect(id, started)) m_capturePointEffects.push_back(started);
            }
        }
    // Before the join no local team is known, so every team's points get markers, and
    // OnJoinConfirmed removes the other team's.
    if (m_hud && (d->team == m_localTeam || m_localTeam == kNoLocalTeam)) m_hud->AddGoalMarker(d->position, d->team);
    if (m_cameraController) m_cameraController->AddCapturePoint(d->position);
    return false;
}

// -------------------------------------------------------------- tear-down

void HumanGameView::ResetView(bool quit) {
    // Match listeners go first, so no match event reaches a half-torn view.
    m_matchRegistry->UnregisterAll();
    m_matchListeners = 0;
    DestroyViewObjects();
    m_processes.DetachAll();
    // Effects return to menu mode between matches.
    InitEffects(true);
    m_bubbles.reset();
    m_cues.reset();
    ClearTextEffects();
    // m_hud points into m_hudScreen, so it is cleared before the screen is released.
    m_hud = nullptr;
    m_hudScreen.reset();
    // Nothing of this match's particles may carry over into the loading
    // screen or the next match.
    if (m_ownsDrawScreen)
        if (Gfx::Spatial* spatial = Gfx::DrawScreen::Instance()->GetSpatial()) {
            spatial->ClearSkyBox();
            if (Gfx::ParticleMan* particles = spatial->GetParticleMan()) particles->ClearParticleEffects();
        }
    m_capturePointEffects.clear();
    m_cameraController.reset();
    SetLocalPlayer(kNoLocalActor, kNoLocalTeam);
    m_joinConfirmed = false;
    m_capturePoints = 0;
    m_actorsReported = 0;
    // Every per-match flag is cleared, m_initialised included, so OnStartGame and OnGameOver are
    // ignored until the next set-up.
    m_gameRunning = m_menuMode = m_inGameMenuOpen = m_initialised = false;
    // Pops the top screen before the loading or closing screen goes on.
    PopScreen();
    PushScreen(quit ? MakeClosingScreen() : MakeLoadingScreen());
    // One frame, so the new screen is seen before the next set-up or the quit.
    OnRender(16);
    // The quit is posted after the closing screen was drawn.
    if (quit) Platform::PostQuit(kQuitCode);
}

// ----------------------------------------------------------------- cameras

IViewCamera* HumanGameView::GetCamera(int id) {
    // An unknown id gives null.
    auto it = m_cameras.find(id);
    return it == m_cameras.end() ? nullptr : it->second.get();
}

bool HumanGameView::SetActiveCamera(int id) {
    // An unknown id leaves the active camera as it was.
    if (!GetCamera(id)) return false;
    m_activeCamera = id;
    // The draw screen switches only if this view owns it.
    if (m_ownsDrawScreen) Gfx::DrawScreen::Instance()->SetActiveCamera(id);
    return true;
}

IViewCamera* HumanGameView::GetActiveCamera() { return GetCamera(m_activeCamera); }

void HumanGameView::HoldCamerasOver(const Vector3& groundCentre, const Vector3& groundHalf) {
    // The level is its ground and what stands on it: a camera flying past
    // the ground's edge or below it sees nothing but the empty clear colour.
    const float top = groundCentre.y + std::fabs(groundHalf.y);
    const Geometry::AABB box(
        Vector3(groundCentre.x - std::fabs(groundHalf.x), top + kFreeCameraFloor, groundCentre.z - std::fabs(groundHalf.z)),
        Vector3(groundCentre.x + std::fabs(groundHalf.x), top + kFreeCameraCeiling,
                groundCentre.z + std::fabs(groundHalf.z)));
    // Every camera gets the same box.
    for (auto& entry : m_cameras)
        if (entry.second) entry.second->SetBounds(box);
}

void HumanGameView::FollowLocalActor() {
    // The local player's draw object when the scene has one; else the
    // camera orbits the place last reported for the player.
    // The join confirmation may come before the actor's creation: the scene
    // is asked only for an object the view has put there.
    if (m_ownsDrawScreen && m_localActor != kNoLocalActor && m_actorMan)
        if (auto actor = m_actorMan->FindActor(static_cast<uint16_t>(m_localActor)))
            if (Gfx::Spatial* spatial = Gfx::DrawScreen::Instance()->GetSpatial())
                if (spatial->Holds(actor->GetDrawObj()) &&
                    Gfx::DrawScreen::Instance()->SetCameraTarget(static_cast<uint16_t>(m_localActor)))
                    return;
    // The fallback sets follow mode only; UpdateScene or the orbit camera's target then aims at
    // the last reported position.
    if (IViewCamera* camera = GetActiveCamera()) camera->SetMode(IViewCamera::kFollow);
}

bool HumanGameView::LocalActorPosition(Vector3& position, float& height) const {
    if (m_localActor == kNoLocalActor || !m_actorMan) return false;
    auto actor = m_actorMan->FindActor(static_cast<uint16_t>(m_localActor));
    if (!actor) return false;
    position = actor->position;
    // The extent's length gives the aim height: an extent of (0.5, 1, 0.5) gives about 1.22 above
    // the position.
    height = actor->extent.Length();
    return true;
}

void HumanGameView::UpdateScene(unsigned ms) {
    // The listener stands at the active camera.
    if (IViewCamera* camera = GetActiveCamera()) {
        Audio::ListenerPose pose;
        const Vector3 eye = camera->GetEye(), at = camera->GetLookAt();
        const float e[3] = {eye.x, eye.y, eye.z}, a[3] = {at.x, at.y, at.z};
        // Movement of the eye since the last call; the first call measures from m_lastEye's
        // initial value.
        const float d[3] = {eye.x - m_lastEye.x, eye.y - m_lastEye.y, eye.z - m_lastEye.z};
        for (int i = 0; i < 3; ++i) {
            pose.eye[i] = e[i];
            pose.lookAt[i] = a[i];
            pose.displacement[i] = d[i];
        }
        pose.elapsedMs = ms;
        // The listener moves only while audio is enabled, though m_lastEye is updated either way.
        if (m_audio && m_audio->IsEnabled()) Audio::UpdateListener(pose);
        m_lastEye = eye;
    }
    // Without an owned draw screen the view's own camera steps itself.
    if (!m_ownsDrawScreen) {
        if (IViewCamera* camera = GetActiveCamera()) camera->Update(ms);
        return;
    }
    // With an owned draw screen every entry of m_cameras was made as a SceneCamera, so the cast
    // holds.
    auto* camera = static_cast<SceneCamera*>(GetActiveCamera());
    Vector3 position;
    float height = 0.0f;
    // Only a follow camera with no scene target, as left by FollowLocalActor's fallback, is aimed
    // at the top of the local actor.
    if (camera && camera->GetMode() == IViewCamera::kFollow && !camera->Get().GetTarget() &&
        LocalActorPosition(position, height))
        camera->Get().SetLookAt(Vector3(position.x, position.y + height, position.z));
    Gfx::DrawScreen::Instance()->Update(ms);
}

void HumanGameView::SwitchDisplay(bool fullScreen) {
    Gfx::GfxEngine* engine = Gfx::GfxEngine::Instance();
    Gfx::D3D9Core* core = engine ? engine->GetCore() : nullptr;
    // Nothing to switch without a core.
    if (!core) return;
    const Gfx::PresentParams& p = core->GetPresentParams();
    // The one mode switch of the device; windowed is 1024 x 768 like full screen.
    if (p.windowed == !fullScreen && p.backBufferWidth == 1024 && p.backBufferHeight == 768 &&
        p.multiSampleType == 0)
        return;
    if (fullScreen)
        core->ToFullScreen(0, 1024, 768, false);
    else
        core->ToWindowed(0, 1024, 768, false);
    // The window size is read again, since the switch may change it.
    if (m_window) m_window->GetWindowSize(&m_windowWidth, &m_windowHeight);
}

}  // namespace GameLogicView
