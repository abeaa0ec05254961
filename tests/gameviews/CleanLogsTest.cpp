// A whole run on the shipped data through the real view, with both logs open
// where the game opens them: the menu backdrop plays, then a played match
// with throws, bombs and deaths is won by three captures, the end screen
// counts down into the next match, which is abandoned for the backdrop
// again. Clean data must leave no warning and no error in either log.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/FlagEvents.h"
#include "gamelogic/Bombs.h"
#include "gamelogic/BlockMan.h"
#include "gamelogic/CapMan.h"
#include "gamelogic/FlagMan.h"
#include "gamelogic/Player.h"
#include "physics/PhysBody.h"
#include "screens/ViewCamera.h"
#include "utility/Diagnostics.h"
#include "utility/HtmlLogger.h"

using namespace ViewTest;
using Geometry::Vector3;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The texts of the graphics log's warning and error rows.
std::vector<std::string> ProblemRows(const std::string& html) {
    std::vector<std::string> rows;
    static const std::regex row("<TR class=\"(LOG_WARNING|LOG_ERROR)\">.*<pre>([^<]*)</pre></TD></TR>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), row); it != std::sregex_iterator(); ++it)
        rows.push_back((*it)[1].str() + ": " + (*it)[2].str());
    return rows;
}

// Short phases: enough for every kind of report to come up at least once.
constexpr int kBackdropFrames = 300;
constexpr int kThrows = 10;
constexpr int kFramesBetweenThrows = 20;

// OpenAL Soft reads its configuration once a process: the run has a
// process of its own, started by the test below with this variable set.
constexpr const char* kChildVariable = "MIRAV_CLEAN_LOGS_RUN";

class CleanLogsTest : public ViewFixture {
protected:
    void SetUp() override {
        if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by CleanLogs.BackdropAndAWonMatchLeaveBothLogsClean";
        char pattern[] = "/tmp/mirav-cleanlogs-XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made ? made : "/tmp";
        // A real output (OpenAL Soft's wave file), so the sound starts as it
        // does on a player's machine, and small pictures: the logs are the
        // point here, not the pixels. The sound is written unclamped (float,
        // no output limiter), so its loudest moment can be measured too.
        std::ofstream(dir + "/alsoft.conf") << "[general]\ndrivers = wave\nfrequency = 11025\nchannels = stereo\n"
                                               "sample-type = float32\noutput-limiter = false\n[wave]\nfile = "
                                            << dir << "/out.wav\n";
        setenv("ALSOFT_CONF", (dir + "/alsoft.conf").c_str(), 1);
        audioDrivers = "wave";
        windowWidth = 320;
        windowHeight = 240;
        // The sound is mixed on the wall clock: frames keep step with it.
        realTimeFrames = true;
        // Opened as the game opens them: refusals are forwarded to the game's log.
        Utility::OpenProblemLog(dir + "/mirav.log");
        GfxLog.Open(dir + "/GfxLog.html");
        GfxLog.SetForwardProblems(true);
        ViewFixture::SetUp();
    }
    void TearDown() override {
        if (!std::getenv(kChildVariable)) return;
        ViewFixture::TearDown();
        GfxLog.Close();
        GfxLog.SetForwardProblems(false);
        Utility::CloseProblemLog();
        unsetenv("ALSOFT_CONF");
        if (!HasFailure()) (void)!std::system(("rm -rf '" + dir + "'").c_str());
    }
    GameLogicView::Player* LocalPlayer() {
        const int16_t id = GameLogicView::HumanGameView::GetLocalActor();
        return id == -1 ? nullptr : logic->GetPlayerManager().GetPlayer(static_cast<uint16_t>(id));
    }
    static void Place(GameLogicView::Player* p, const Vector3& at) {
        p->GetActor()->body->SetPosition(at);
        p->GetActor()->body->ResetMotion();
    }
    // The local player stands behind the first free block the test wants,
    // looking at it, and E picks it up; the block now in hand, or null.
    template <class Wanted>
    GameLogicView::BlockPtr PickUp(GameLogicView::Player* me, Wanted wanted) {
        Vector3 ahead = view->GetActiveCamera()->GetViewDirection();
        ahead.y = 0.0f;
        ahead = ahead.Normalized();
        for (const auto& [id, block] : logic->GetBlockMan()->AllBlocks()) {
            if (block->state != GameLogicView::BlockState::kFree || !wanted(block)) continue;
            Place(me, block->GetPosition() - ahead * 2.0f + Vector3(0, 0.5f, 0));
            Frame();
            Tap(SDL_SCANCODE_E);
            Frame();
            if (me->GetHeldBlock() == block) return block;
        }
        return nullptr;
    }
    // The throw button, pressed for one frame.
    void Throw() {
        PushButton(true, SDL_BUTTON_LEFT);
        Frame();
        PushButton(false, SDL_BUTTON_LEFT);
    }
    // The local player picks up a bomb lying in the level and throws it (a
    // thrown bomb goes off at the first touch).
    bool ThrowABomb() {
        GameLogicView::Player* me = LocalPlayer();
        if (!me || !logic->GetBlockMan()) return false;
        if (!PickUp(me, [](const GameLogicView::BlockPtr& b) { return GameLogicView::Bombs::IsBomb(b); })) return false;
        const size_t explosions = recorder.Count<EventTypes::EventUpdateExplosion>();
        Throw();
        return Until([&] { return recorder.Count<EventTypes::EventUpdateExplosion>() > explosions; }, 120);
    }
    // A death is part of the run, not left to the bots' luck: the local
    // player picks up a block, throws it, and an enemy who can die is put
    // in the thrown block's way, a little ahead of it.
    bool KillAnEnemy() {
        GameLogicView::Player* me = LocalPlayer();
        if (!me || !logic->GetBlockMan()) return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!me->GetHeldBlock())
                PickUp(me, [](const GameLogicView::BlockPtr& b) {
                    return !GameLogicView::Bombs::IsBomb(b) && !b->IsType(GameLogicView::ActorTypes::kFlag);
                });
            const GameLogicView::BlockPtr held = me->GetHeldBlock();
            if (!held) continue;
            std::vector<GameLogicView::Player*> enemies;
            logic->GetPlayerManager().GetTeamPlayers(enemies, me->GetTeam() == 0 ? 1 : 0);
            GameLogicView::Player* target = nullptr;
            for (GameLogicView::Player* p : enemies)
                if (!p->IsDead() && p->invincible == 0 && p->GetActor() && p->GetActor()->body) target = p;
            if (!target) {
                Frames(30);
                continue;
            }
            const size_t deaths = recorder.Count<EventTypes::EventUpdateActorDeath>();
            Throw();
            if (held->state != GameLogicView::BlockState::kThrown) continue;
            const Vector3 way = held->actor->GetVelocity();
            if (!(way.LengthSquared() > 0.0f)) continue;
            Place(target, held->GetPosition() + way.Normalized() * 1.5f);
            if (Until([&] { return recorder.Count<EventTypes::EventUpdateActorDeath>() > deaths; }, 60)) return true;
        }
        return false;
    }
    // Walks the local player into the first enemy flag still in the game and
    // carries it to the team's capture point.
    bool CaptureOne() {
        GameLogicView::Player* me = LocalPlayer();
        if (!me) return false;
        me->invincible = 1;
        std::vector<GameLogicView::Flag*> flags;
        logic->GetFlagMan().GetAvailableFlags(flags, me->GetTeam() == 0 ? 1 : 0);
        if (flags.empty()) return false;
        const size_t captured = recorder.Count<EventTypes::EventUpdateFlagCaptured>();
        Place(me, flags.front()->GetPosition() + Vector3(2.5f, 0, 0));
        Frames(2);
        const std::vector<Vector3>* points = logic->GetCapMan()->GetCapturePoints(me->GetTeam());
        if (!points || points->empty()) return false;
        Place(me, points->front() - Vector3(0, 1.5f, 0));
        return Until([&] { return recorder.Count<EventTypes::EventUpdateFlagCaptured>() > captured; }, 30);
    }

    std::string dir;
    TestSupport::EventRecorder recorder;
};

}  // namespace

TEST_F(CleanLogsTest, ChildPlaysTheBackdropAndAWonMatch) {
    recorder.Listen<EventTypes::EventUpdateThrowBlock, EventTypes::EventUpdateExplosion,
                    EventTypes::EventUpdateActorDeath, EventTypes::EventUpdateFlagCaptured,
                    EventTypes::EventUpdateGameOver>();
    // The backdrop behind the main menu: bots of both teams play.
    ASSERT_TRUE(Until([&] { return view->IsInitialised() && view->IsMenuMode(); }, 20));
    Frames(kBackdropFrames);
    const size_t backdropThrows = recorder.Count<EventTypes::EventUpdateThrowBlock>();
    EXPECT_GT(backdropThrows, 0u);

    // A played match: the local player throws a bomb and blocks while the
    // bots fight on.
    StartFromMainMenu();
    ASSERT_TRUE(Until([&] { return view->IsGameRunning() && LocalActor() != nullptr; }, 40));
    Frames(3);
    EXPECT_TRUE(ThrowABomb());
    for (int i = 0; i < kThrows; ++i) {
        Throw();
        Frames(kFramesBetweenThrows);
    }
    EXPECT_GT(recorder.Count<EventTypes::EventUpdateThrowBlock>(), backdropThrows);
    EXPECT_GT(recorder.Count<EventTypes::EventUpdateExplosion>(), 0u);
    EXPECT_TRUE(KillAnEnemy()) << "no thrown block killed an enemy";
    EXPECT_GT(recorder.Count<EventTypes::EventUpdateActorDeath>(), 0u);

    // Three captures win; the end screen's countdown starts the next match.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(CaptureOne()) << "capture " << i;
    ASSERT_TRUE(Until([&] { return recorder.Count<EventTypes::EventUpdateGameOver>() > 0; }, 400));
    ASSERT_TRUE(Until([&] { return view->IsGameRunning() && LocalActor() != nullptr; }, 800));
    Frames(60);
    // Abandoned: back to the main menu and its backdrop.
    EventSystem::QueueEvent(new EventTypes::EventUpdateGameOver(255, 0));
    ASSERT_TRUE(Until([&] { return view->IsMenuMode() && view->GetScreens().size() == 2; }, 60));
    Frames(60);

    logic.reset();
    view.reset();
    GfxLog.Close();
    Utility::CloseProblemLog();
    const std::string gfx = ReadAll(dir + "/GfxLog.html");
    ASSERT_NE(gfx.find("Log End"), std::string::npos) << "the graphics log was not written";
    for (const std::string& row : ProblemRows(gfx)) ADD_FAILURE() << "graphics log: " << row;
    const std::string game = ReadAll(dir + "/mirav.log");
    EXPECT_EQ(game, "") << "the game's log";

    // The match's sound, throws and explosions included, never reaches
    // full scale.
    const std::string wav = ReadAll(dir + "/out.wav");
    const size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    const size_t count = (wav.size() - data - 8) / sizeof(float);
    ASSERT_GT(count, 11025u * 2u * 5u) << "less than five seconds of sound";
    std::vector<float> samples(count);
    std::memcpy(samples.data(), wav.data() + data + 8, count * sizeof(float));
    float peak = 0.0f;
    for (float v : samples) peak = std::max(peak, std::fabs(v));
    std::printf("the match's sound: %.1f s, peak %.3f (%.2f dBFS)\n", static_cast<double>(count) / 2 / 11025, peak,
                20.0 * std::log10(std::max(peak, 1e-9f)));
    EXPECT_GT(peak, 0.01f);
    EXPECT_LT(peak, 1.0f);
}

TEST(CleanLogs, BackdropAndAWonMatchLeaveBothLogsClean) {
    if (std::getenv(kChildVariable)) GTEST_SKIP();
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    char pattern[] = "/tmp/mirav-cleanlogs-out-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string out = std::string(pattern) + "/child.txt";
    const std::string command = std::string(kChildVariable) + "=1 '" + self +
                                "' --gtest_filter=CleanLogsTest.ChildPlaysTheBackdropAndAWonMatch > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = ReadAll(out);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[       OK ] CleanLogsTest.ChildPlaysTheBackdropAndAWonMatch"), std::string::npos) << output;
    // The figures the run measured, for whoever reads the test's output.
    const size_t at = output.find("the match's sound");
    if (at != std::string::npos) std::printf("%s\n", output.substr(at, output.find('\n', at) - at).c_str());
    (void)!std::system(("rm -rf '" + std::string(pattern) + "'").c_str());
}
