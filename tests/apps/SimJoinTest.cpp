// A machine joining a running match, between separate mirav-sim processes on
// loopback: the host moves flags through its rules until one team has lost
// two flags and the other one (a flag carried, one lying), and a machine
// that joins by the host's address alone (the host announces elsewhere)
// joins, leaves, joins again, and joins once more from a new process. After
// every join its head-up display shows the host's flags and score. Also what
// a join that finds no game says and returns, and that an address no machine
// can have is refused before anything else is said or any socket opened.
// And the game itself, in this process, joining a mirav-sim host: its
// head-up display marks only its own team's capture points.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "SimProcess.h"
#include "core/GameRunner.h"
#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "events/types/FlagEvents.h"
#include "events/types/NetworkEvents.h"
#include "gamelogic/Actor.h"
#include "gamelogic/GlobalGameState.h"
#include "gameviews/HudScreen.h"
#include "gameviews/HumanGameView.h"
#include "gameviews/ViewPlayer.h"
#include "networking/NetworkClientLogic.h"
#include "networking/NetworkManager.h"
#include "networking/NetworkSettings.h"
#include "platform/InputDevices.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "screens/Button.h"
#include "screens/JoinMenuScreen.h"
#include "screens/MenuActions.h"
#include "screens/MenuScreens.h"
#include "support/Capability.h"
#include "support/Harness.h"

#ifdef MIRAV_SIM_BINARY

namespace {

using TestApps::Capture;
using TestApps::Sim;

const char* const kStrace = "/usr/bin/strace";

// Every match of the pattern's first group, in order.
std::vector<std::string> CaptureAll(const std::string& text, const std::string& pattern) {
    std::vector<std::string> out;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
    return out;
}

}  // namespace

TEST(SimJoin, AJoinedMachineShowsTheHostsFlagsAndScoreAfterEveryJoin) {
    const uint16_t port = TestApps::FreePort({"127.0.0.2"});
    ASSERT_NE(port, 0);
    const std::string p = std::to_string(port);
    const std::string dir = TestApps::MakeTempDir();
    // No bots: nothing but the script moves a flag, so the host's flags stay
    // as the script left them while the machine comes and goes. The match
    // is long enough for a loaded machine; the test ends it.
    Sim host({"--host", "--port", p, "--bind", "127.0.0.1", "--announce", "127.0.0.9", "--level", "0", "--teamsize",
              "2", "--minutes", "10", "--no-bots", "--flag-script", "c1,c1,c0,g1,d0"},
             dir + "/host");
    ASSERT_TRUE(host.WaitForOutput("host: flag script done", 120)) << host.Output().substr(0, 3000);
    const std::vector<std::string> before = CaptureAll(host.Output(), "host: flags (lost=\\S+ carried=\\S+ dropped=\\S+)");
    ASSERT_FALSE(before.empty());
    const std::string flags = before.back();
    EXPECT_EQ(flags, "lost=1,2 carried=0,1 dropped=1,0");

    // Joins, stays three game seconds, leaves and joins again; then the
    // same address and port join from a new process.
    const std::vector<std::string> joinArgs = {"--join", "127.0.0.1", "--port", p, "--bind", "127.0.0.2",
                                               "--idle", "--hud", "--stay", "3"};
    std::vector<std::string> twice = joinArgs;
    twice.insert(twice.end(), {"--joins", "2"});
    Sim first(twice, dir + "/first");
    ASSERT_EQ(first.Wait(180), 0) << first.Output().substr(0, 3000);
    Sim again(joinArgs, dir + "/again");
    ASSERT_EQ(again.Wait(120), 0) << again.Output().substr(0, 3000);
    const std::string out = first.Output() + again.Output();

    // Joined by the address alone: no announcement reached the machine.
    EXPECT_EQ(out.find("join: heard"), std::string::npos);
    EXPECT_EQ(CaptureAll(out, "join: joined actor=(\\d+)").size(), 3u) << out.substr(0, 3000);

    // After each join (its reports settled) and when leaving, the HUD's flag
    // slots show the host's captured, carried and dropped flags, and its
    // score counts the host's captures.
    const std::vector<std::string> shown =
        CaptureAll(out, "join: hud join=\\d+ \\w+ (lost=\\S+ carried=\\S+ dropped=\\S+ captures=\\S+)");
    ASSERT_EQ(shown.size(), 6u) << out.substr(0, 3000);
    const std::string lost = Capture(flags, "lost=(\\S+)");
    for (const std::string& s : shown) EXPECT_EQ(s, flags + " captures=" + lost);

    // The host's flags did not change while the machine came and went.
    const std::vector<std::string> after = CaptureAll(host.Output(), "host: flags (lost=\\S+ carried=\\S+ dropped=\\S+)");
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.back(), flags);
}

// What --join waits for and what it returns when no game comes of it.
TEST(SimJoin, AJoinThatFindsNoGameSaysWhatItWaitedForAndHasItsOwnExitCode) {
    const std::string dir = TestApps::MakeTempDir();
    {
        Sim help({"--help"}, dir + "/help");
        ASSERT_EQ(help.Wait(30), 0);
        const std::string h = help.Output();
        EXPECT_NE(h.find("request goes straight there"), std::string::npos) << h;
        EXPECT_NE(h.find("--join any          join the first host whose announcement is heard"), std::string::npos)
            << h;
        EXPECT_NE(h.find("3 when the level cannot be loaded"), std::string::npos) << h;
        EXPECT_NE(h.find("5 when no game was joined within\nthe join wait"), std::string::npos) << h;
    }
    // Nobody answers on this port of loopback, and nobody announces there.
    const uint16_t port = TestApps::FreePort({"127.0.0.2"});
    ASSERT_NE(port, 0);
    const std::string p = std::to_string(port);
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    } cases[] = {
        {{"--join", "127.0.0.1", "--port", p, "--bind", "127.0.0.2", "--join-wait", "1"},
         5,
         "join: no game joined within 1 s (asked the host at 127.0.0.1:" + p},
        {{"--join", "any", "--port", p, "--bind", "127.0.0.2", "--join-wait", "1"},
         5,
         "join: no game joined within 1 s (waited for a host's announcement; none was heard)"},
        {{"--join", "127.0.0.1", "--joins", "2"}, 2, "--joins above 1 needs --stay"},
        {{"--host", "--flag-script", "c1,x0"}, 2, "bad value for --flag-script"},
        {{"--flag-script", "c1"}, 2, "--flag-script needs --host"},
        {{"--join", "127.0.0.1", "--end-after-takeovers", "1"}, 2, "--end-after-takeovers needs --host"},
        {{"--host", "--end-after-takeovers", "0"}, 2, "bad value for --end-after-takeovers"},
    };
    int i = 0;
    for (const Case& c : cases) {
        Sim run(c.args, dir + "/case" + std::to_string(i++));
        EXPECT_EQ(run.Wait(60), c.code) << run.Output();
        EXPECT_NE(run.Output().find(c.says), std::string::npos) << run.Output();
    }
}

// An address that is not one is refused at once: the refusal is all the
// machine says (no join begun), with the exit code of a bad command line,
// and no socket is opened. strace sees every socket the process asks for.
TEST(SimJoin, AJoinAddressThatIsNoAddressIsRefusedBeforeAnythingElseIsSaid) {
    const std::string dir = TestApps::MakeTempDir();
    const uint16_t port = TestApps::FreePort({"127.0.0.2"});
    ASSERT_NE(port, 0);
    const std::string p = std::to_string(port);
    const std::vector<std::vector<std::string>> cases = {
        {"--join", "999.1.1.1"},
        {"--join", "999.1.1.1", "--port", p, "--bind", "127.0.0.2", "--join-wait", "1"},
        {"--join", "127.0.0", "--joins", "2", "--stay", "1", "--hud"},
        {"--join", "", "--join-wait", "1"},
        {"--join", "Any", "--join-wait", "1"},
    };
    const bool traced = ::access(kStrace, X_OK) == 0 &&
                        std::system((std::string(kStrace) + " -o /dev/null /bin/true >/dev/null 2>&1").c_str()) == 0;
    // The leak checker cannot work under a tracer: off in the traced
    // process only (the other tests' runs of mirav-sim keep it).
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    int i = 0;
    for (const auto& args : cases) {
        const std::string out = dir + "/bad" + std::to_string(i++);
        std::vector<std::string> prefix;
        if (traced)
            prefix = {kStrace, "-f", "-e", "trace=socket", "-o", out + ".trace", "-E", "ASAN_OPTIONS=" + asanOptions};
        Sim run(args, out, prefix);
        EXPECT_EQ(run.Wait(60), 2) << run.Output();
        EXPECT_EQ(run.Output(), "mirav-sim: --join needs an IPv4 address or any, not " + args[1] + "\n") << args[1];
        if (traced) {
            // Followed to its end, and never a socket.
            const std::string calls = TestApps::ReadAll(out + ".trace");
            EXPECT_NE(calls.find("+++ exited with 2 +++"), std::string::npos) << args[1] << ":\n" << calls;
            EXPECT_EQ(calls.find("socket("), std::string::npos) << args[1] << ":\n" << calls;
        }
    }
    if (!traced) MIRAV_MISSING_CAPABILITY("strace is missing (scripts/setup installs it) or cannot trace a process here");
}

namespace {

// The game itself in this process, on an offscreen window, as a machine
// that joins: the runner, the human view and, once the main menu's join is
// chosen, the joining network side, on 127.0.0.2 at the host's port. Its
// frames keep to the game's 16 ms on the wall clock, as the host's do.
class JoiningGame {
public:
    explicit JoiningGame(uint16_t port) : m_settings(Networking::CurrentNetworkSettings()) {
        setenv("ALSOFT_DRIVERS", "null", 1);
        TestSupport::ResetSingletons();
        Networking::NetworkSettings s;
        s.port = port;
        s.bindAddress = "127.0.0.2";
        s.announcementAddress = "127.0.0.2";
        Networking::UseNetworkSettings(s);
    }
    ~JoiningGame() {
        m_runner.reset();
        Pump();
        Platform::InputDevices::Instance().ReleaseAll();
        m_window.Destroy();
        TestSupport::ResetSingletons();
        Networking::UseNetworkSettings(m_settings);
    }
    // Up to the main menu over its backdrop.
    void Start() {
        std::string error;
        ASSERT_TRUE(Platform::InitVideo(&error)) << error;
        ASSERT_TRUE(m_window.Create("joining machine", 640, 480, &error)) << error;
        Platform::InputDevices::Instance().ReleaseAll();
        GameLogicView::GlobalGameState::Create();
        m_runner = std::make_unique<GameRunner>();
        m_runner->CreateLogicAndView(&m_window);
        ASSERT_TRUE(Until([&] { return Top<GameLogicView::MainMenuScreen>() != nullptr; }, 200));
    }
    // The player picks a team and the main menu's join: the join menu opens
    // and this machine becomes a joining one.
    void OpenJoinMenu(uint8_t team) {
        GameLogicView::DispatchMenuAction(team == 1 ? "teamDemons" : "teamAngels");
        GameLogicView::DispatchMenuAction("mainMenuJoin");
        ASSERT_TRUE(Until(
            [&] {
                return Top<GameLogicView::JoinMenuScreen>() &&
                       dynamic_cast<GameLogicView::NetworkClientLogic*>(m_runner->GetLogic().get());
            },
            50));
    }
    // The menu lists the host at 127.0.0.1 and the player joins it: the view
    // sets up its match and waits for the host. (A host announces itself
    // only every five seconds; the list is told of it at once, as the
    // network side tells it of an announcement heard.)
    void JoinListedHost() {
        const int socket = Networking::NetworkManager::Instance()->GetSocket();
        EventSystem::QueueEvent(std::make_shared<Networking::EventUpdateServerList>(
            "Mirav", 0, 0, 1, socket, TestApps::Address("127.0.0.1", Networking::CurrentNetworkSettings().port)));
        const auto menu = [&] { return Top<GameLogicView::JoinMenuScreen>(); };
        ASSERT_TRUE(Until([&] { return menu() && menu()->GetServerList().CanJoin(); }, 10));
        GameLogicView::DispatchMenuAction("JoinGame");
        ASSERT_TRUE(Until([&] { return View().IsInitialised() && !View().IsMenuMode() && Hud(); }, 50));
    }
    void Frame() {
        std::this_thread::sleep_until(m_lastFrame + std::chrono::milliseconds(16));
        m_lastFrame = std::chrono::steady_clock::now();
        Pump();
        m_runner->Update(16);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    template <class F>
    bool Until(F done, int maxFrames) {
        for (int i = 0; i < maxFrames && !done(); ++i) Frame();
        return done();
    }
    GameLogicView::HumanGameView& View() const {
        return *static_cast<GameLogicView::HumanGameView*>(m_runner->GetHumanView().get());
    }
    GameLogicView::HudScreen* Hud() const { return dynamic_cast<GameLogicView::HudScreen*>(View().GetHudScreen().get()); }
    // The view's top screen when it is a T, else null.
    template <class T>
    T* Top() const {
        const auto& screens = View().GetScreens();
        return screens.empty() ? nullptr : dynamic_cast<T*>(screens.back().get());
    }

private:
    static void Pump() {
        Platform::SdlMessageSource source;
        Platform::Message m;
        while (source.Take(m)) {
        }
    }
    Networking::NetworkSettings m_settings;
    Platform::Window m_window;
    std::unique_ptr<GameRunner> m_runner;
    std::chrono::steady_clock::time_point m_lastFrame;
};

}  // namespace

// A player who joins a network game is shown the way home to its own team's
// capture points only: hidden while it carries no flag, shown once it takes
// one. The machine is told where every capture point is, both teams', and
// which team is its own; until it knows its team it marks every capture
// point, so the confirmation must keep its own team's marks and take the
// others', or a flag carrier would be sent to the enemy's base. A host sends
// the capture points right after the confirmation: the first row, through a
// mirav-sim host on loopback. The second row has them come before it, put in
// the machine's event queue as its network side puts what it receives.
TEST(SimJoin, AJoinedMachineMarksOnlyItsOwnCapturePointsWhetherTheyComeBeforeOrAfterItsJoin) {
    using Geometry::Vector3;
    struct Row {
        const char* name;
        bool pointsBeforeConfirmation;
    };
    const Row rows[] = {
        {"from the host, after the confirmation", false},
        {"before the confirmation", true},
    };
    const int team = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint16_t port = TestApps::FreePort({"127.0.0.2"});
        ASSERT_NE(port, 0);
        std::unique_ptr<Sim> host;
        if (!row.pointsBeforeConfirmation) {
            const std::string p = std::to_string(port);
            host = std::make_unique<Sim>(
                std::vector<std::string>{"--host", "--port", p, "--bind", "127.0.0.1", "--announce", "127.0.0.9",
                                         "--level", "0", "--teamsize", "2", "--minutes", "5", "--no-bots", "--idle"},
                TestApps::MakeTempDir() + "/host");
            ASSERT_TRUE(host->WaitForOutput("host: ground half=", 60)) << host->Output().substr(0, 3000);
        }
        JoiningGame game(port);
        ASSERT_NO_FATAL_FAILURE(game.Start());
        ASSERT_NO_FATAL_FAILURE(game.OpenJoinMenu(team));
        // What the machine is told from here on: the menu's backdrop match,
        // whose capture points are none of this one's, is over.
        TestSupport::EventRecorder told;
        told.Listen<EventTypes::EventUpdateCapPtCreated, EventTypes::EventUpdateGameIDs, EventTypes::EventUpdateStartGame>();
        ASSERT_NO_FATAL_FAILURE(game.JoinListedHost());

        if (row.pointsBeforeConfirmation) {
            // Two of the own team's, three of the other's, taken in a frame
            // of their own; then the player's character, a flag of the other
            // team, the confirmation and the start.
            for (const Vector3& at : {Vector3(-20, 1, 30), Vector3(20, 1, 30)})
                EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateCapPtCreated>(at, team));
            for (const Vector3& at : {Vector3(-20, 1, -30), Vector3(0, 1, -30), Vector3(20, 1, -30)})
                EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateCapPtCreated>(at, 1 - team));
            game.Frame();
            const auto create = [](int16_t id, const Vector3& at, uint8_t owner, const char* type) {
                EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateCreateActor>(
                    id, at, Geometry::kIdentityQuaternion, Vector3(1, 1, 1), GameLogicView::ObjectState(), owner,
                    Vector3(0.5f, 0.5f, 0.5f), type, GameLogicView::ActorTypes::Hash(type)));
            };
            create(7, Vector3(0, 1.5f, 28), team, GameLogicView::ActorTypes::kCharacter);
            create(8, Vector3(0, 1.5f, -32), 1 - team, GameLogicView::ActorTypes::kFlag);
            EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateGameIDs>(0, 7, team));
            EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateStartGame>());
        }
        // Confirmed, the player's character known, and all that comes with
        // the confirmation taken (the start comes last).
        const auto joined = [&] {
            const int16_t local = GameLogicView::HumanGameView::GetLocalActor();
            return told.Count<EventTypes::EventUpdateStartGame>() > 0 && local >= 0 &&
                   game.View().GetPlayerMan()->FindPlayer(static_cast<uint16_t>(local)) != nullptr;
        };
        ASSERT_TRUE(game.Until(joined, 300)) << (host ? host->Output().substr(0, 3000) : "");
        game.Frames(5);

        ASSERT_EQ(told.Count<EventTypes::EventUpdateGameIDs>(), 1u);
        EXPECT_EQ(static_cast<int>(told.Of<EventTypes::EventUpdateGameIDs>()[0]->GetPayload()->team), team);
        size_t own = 0, others = 0;
        for (const auto& point : told.Of<EventTypes::EventUpdateCapPtCreated>())
            ++(point->GetPayload()->team == team ? own : others);
        ASSERT_GE(own, 1u);
        ASSERT_GE(others, 1u);
        GameLogicView::HudScreen* hud = game.Hud();
        ASSERT_NE(hud, nullptr);
        EXPECT_EQ(hud->GoalMarkers().size(), own);
        for (const auto& [key, m] : hud->GoalMarkers()) {
            EXPECT_EQ(static_cast<int>(m.team), team) << key;
            EXPECT_EQ(m.button->GetAlpha(), 0.0f) << key;
        }
        EXPECT_TRUE(hud->goalsHidden);

        // The player takes a flag of the other team: its own capture points show.
        ASSERT_FALSE(hud->FlagMarkers().empty());
        const int16_t flag = static_cast<int16_t>(hud->FlagMarkers().begin()->first);
        EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateFlagGrabbed>(
            GameLogicView::HumanGameView::GetLocalActor(), flag, team, 1 - team));
        game.Frames(2);
        EXPECT_FALSE(hud->goalsHidden);
        EXPECT_EQ(hud->GoalMarkers().size(), own);
        for (const auto& [key, m] : hud->GoalMarkers()) {
            EXPECT_EQ(static_cast<int>(m.team), team) << key;
            EXPECT_EQ(m.button->GetAlpha(), 1.0f) << key;
        }
    }
}

#endif
