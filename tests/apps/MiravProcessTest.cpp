// The game as a real process under SDL's offscreen driver: it starts, runs
// frames and quits with 0; a second instance hands over to the first; a
// missing display or GL 3.3 ends it with a message and a failure code.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProcessRunner.h"

using TestApps::Child;

namespace {

// Each test gets its own runtime folder, so the lock and the socket are not
// shared with a game the developer is running or with other tests.
std::map<std::string, std::string> GameEnv(const std::string& runtimeDir) {
    return {{"SDL_VIDEODRIVER", "offscreen"}, {"XDG_RUNTIME_DIR", runtimeDir}, {"MIRAV_TRACE", "1"},
            {"ALSOFT_DRIVERS", "null"}, {"XDG_CONFIG_HOME", runtimeDir + "/config"},
            {"XDG_STATE_HOME", runtimeDir + "/state"}};
}

}  // namespace

TEST(MiravProcess, RunsFramesFromDataAndQuitsWithZero) {
    auto env = GameEnv(TestApps::MakeTempDir());
    env["MIRAV_QUIT_AFTER_FRAMES"] = "25";
    Child game(TestApps::GameBinary(), TestApps::DataDir(), env);
    ASSERT_TRUE(game.Started());
    EXPECT_EQ(game.Wait(60), 0) << game.Stderr();
    EXPECT_NE(game.Stderr().find("mirav: window open"), std::string::npos) << game.Stderr();
    // The quit is posted after frame 25 and seen by the next frame's pump,
    // which still steps the game.
    EXPECT_NE(game.Stderr().find("main loop ended after 26 frames, exit code 0"), std::string::npos) << game.Stderr();
}

// Offscreen no swap waits for a display: the game holds its frames to a
// display's rate itself (60 a second) rather than drawing as fast as the
// processor goes. A busy machine only makes fewer frames.
TEST(MiravProcess, OffscreenFramesComeNoFasterThanADisplaysRate) {
    const std::string dir = TestApps::MakeTempDir();
    TestApps::WritePictureSize(dir + "/config", 320, 240);  // cheap frames: unheld, hundreds a second
    const auto started = std::chrono::steady_clock::now();
    Child game(TestApps::GameBinary(), TestApps::DataDir(), GameEnv(dir));
    ASSERT_TRUE(game.WaitForStderr("mirav: window open", 30)) << game.Stderr();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    game.Signal(SIGTERM);
    ASSERT_EQ(game.Wait(30), 0) << game.Stderr();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string err = game.Stderr();
    const size_t at = err.find("main loop ended after ");
    ASSERT_NE(at, std::string::npos) << err;
    const int frames = std::atoi(err.c_str() + at + std::string("main loop ended after ").size());
    EXPECT_GT(frames, 0);
    EXPECT_LE(frames, static_cast<int>(60.0 * seconds) + 2) << seconds << " s";
}

TEST(MiravProcess, TerminationRequestIsANormalQuit) {
    auto env = GameEnv(TestApps::MakeTempDir());
    Child game(TestApps::GameBinary(), TestApps::DataDir(), env);
    ASSERT_TRUE(game.WaitForStderr("mirav: window open", 30)) << game.Stderr();
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(30), 0) << game.Stderr();
}

TEST(MiravProcess, SecondInstanceRaisesTheFirstAndLeaves) {
    const std::string runtime = TestApps::MakeTempDir();
    // The first game answers from its frame loop, which starts after the
    // level and the art are loaded; on a busy machine that can take longer
    // than the second game waits for an answer. Its second frame's picture
    // says the loop runs.
    auto firstEnv = GameEnv(runtime);
    const std::string framePicture = runtime + "/frame2.png";
    firstEnv["MIRAV_SCREENSHOT"] = "2:" + framePicture;
    Child first(TestApps::GameBinary(), TestApps::DataDir(), firstEnv);
    ASSERT_TRUE(first.WaitForStderr("mirav: window open", 30)) << first.Stderr();
    struct stat st {};
    for (int i = 0; i < 1200 && stat(framePicture.c_str(), &st) != 0; ++i) usleep(50 * 1000);
    ASSERT_EQ(stat(framePicture.c_str(), &st), 0) << "the first game drew no second frame\n" << first.Stderr();

    Child second(TestApps::GameBinary(), TestApps::DataDir(), GameEnv(runtime));
    const int secondExit = second.Wait(30);
    EXPECT_NE(secondExit, 0);
    EXPECT_EQ(secondExit, 255);
    EXPECT_NE(second.Stderr().find("already running"), std::string::npos) << second.Stderr();
    // It opened neither a window nor a console, and ran no frame.
    EXPECT_EQ(second.Stderr().find("window open"), std::string::npos) << second.Stderr();
    EXPECT_EQ(second.Stderr().find("main loop ended"), std::string::npos);
    EXPECT_EQ(second.Stdout(), "");

    EXPECT_TRUE(first.WaitForStderr("another instance asked for the window", 10)) << first.Stderr();
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(30), 0) << first.Stderr();
}

TEST(MiravProcess, HeldLockWithNobodyAnsweringStartsNormally) {
    const std::string runtime = TestApps::MakeTempDir();
    // Something holds the lock but never answers (a stale or hung instance),
    // and a socket file of a dead instance lies beside it.
    int fd = open((runtime + "/mirav.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    std::ofstream(runtime + "/mirav.sock") << "stale";

    auto env = GameEnv(runtime);
    env["MIRAV_QUIT_AFTER_FRAMES"] = "5";
    Child game(TestApps::GameBinary(), TestApps::DataDir(), env);
    EXPECT_EQ(game.Wait(60), 0) << game.Stderr();
    EXPECT_NE(game.Stderr().find("window open"), std::string::npos) << game.Stderr();
    close(fd);
}

TEST(MiravProcess, NoDisplayOrNoGl33IsAFatalFailure) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> extra;
        const char* message;
    };
    const Case cases[] = {
        {"no video driver", {{"SDL_VIDEODRIVER", "no-such-driver"}}, "cannot start the video system"},
        {"GL below 3.3", {{"MESA_GL_VERSION_OVERRIDE", "3.1"}}, "cannot create an OpenGL 3.3 core context"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto env = GameEnv(TestApps::MakeTempDir());
        env["MIRAV_QUIT_AFTER_FRAMES"] = "5";
        for (const auto& kv : c.extra) env[kv.first] = kv.second;
        Child game(TestApps::GameBinary(), TestApps::DataDir(), env);
        const int code = game.Wait(60);
        EXPECT_NE(code, 0);
        EXPECT_GT(code, 0) << "ended by a signal or timed out";
        EXPECT_NE(game.Stderr().find(c.message), std::string::npos) << game.Stderr();
        EXPECT_EQ(game.Stderr().find("main loop ended"), std::string::npos);
    }
}

TEST(MiravProcess, ShowPerfMonOneReportsEveryFrameOtherValuesDoNot) {
    // The report of a frame without measured sections is empty: one line
    // feed per frame on the console (the terminal).
    auto linesWith = [](const char* value) {
        // The shipped data with a Config.ini of the test's own: everything
        // else linked in, since the game needs its menu and its art.
        namespace fs = std::filesystem;
        const std::string dir = TestApps::MakeTempDir();
        mkdir((dir + "/Config").c_str(), 0700);
        for (const auto& e : fs::directory_iterator(TestApps::DataDir()))
            if (e.path().filename() != "Config") fs::create_symlink(e.path(), dir + "/" + e.path().filename().string());
        for (const auto& e : fs::directory_iterator(TestApps::DataDir() + "/Config"))
            if (e.path().filename() != "Config.ini")
                fs::create_symlink(e.path(), dir + "/Config/" + e.path().filename().string());
        std::ofstream(dir + "/Config/Config.ini")
            << "[CONSOLE]\nEnableConsole = 1\n" << (value ? std::string("ShowPerfMon = ") + value + "\n" : "")
            << "[Engine]\nwindowed = 1\nwidth = 640\nheight = 480\n[MISC]\nopscreen = 0\n";
        auto env = GameEnv(TestApps::MakeTempDir());
        env["MIRAV_QUIT_AFTER_FRAMES"] = "40";
        Child game(TestApps::GameBinary(), dir, env);
        EXPECT_EQ(game.Wait(60), 0) << game.Stderr();
        const std::string out = game.Stdout();
        return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
    };
    const int off = linesWith(nullptr);
    EXPECT_LT(off, 20);
    EXPECT_GE(linesWith("1"), off + 41);
    EXPECT_EQ(linesWith("2"), off);
    EXPECT_EQ(linesWith("0"), off);
}

TEST(MiravProcess, FirstMatchBehindTheMenuLoadsTheLevelAndCreatesActors) {
    auto env = GameEnv(TestApps::MakeTempDir());
    env["MIRAV_QUIT_AFTER_FRAMES"] = "30";
    Child game(TestApps::GameBinary(), TestApps::DataDir(), env);
    ASSERT_TRUE(game.Started());
    EXPECT_EQ(game.Wait(60), 0) << game.Stderr();
    const std::string err = game.Stderr();
    const std::string line = "mirav: menu backdrop match started on level 0: ";
    const size_t at = err.find(line);
    ASSERT_NE(at, std::string::npos) << err;
    // The shipped level makes far more than the ground and a few players.
    const int actors = std::atoi(err.c_str() + at + line.size());
    EXPECT_GT(actors, 50) << err;
    EXPECT_NE(err.find("2 capture points"), std::string::npos) << err;
}

TEST(MiravProcess, ScreenshotHookWritesThatFrameAsPng) {
    const std::string dir = TestApps::MakeTempDir();
    auto env = GameEnv(dir);
    env["MIRAV_QUIT_AFTER_FRAMES"] = "6";
    env["MIRAV_SCREENSHOT"] = "4:" + dir + "/shot.png";
    Child game(TestApps::GameBinary(), TestApps::DataDir(), env);
    ASSERT_TRUE(game.Started());
    EXPECT_EQ(game.Wait(60), 0) << game.Stderr();
    std::ifstream in(dir + "/shot.png", std::ios::binary);
    ASSERT_TRUE(in.good()) << "no screenshot written";
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(sig, sig + 8, head));
    // IHDR: width and height, big-endian, a frame's size.
    const unsigned w = (head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19];
    const unsigned h = (head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23];
    EXPECT_GE(w, 640u);
    EXPECT_GE(h, 480u);

    // A frame the run never reaches writes nothing.
    auto late = GameEnv(TestApps::MakeTempDir());
    late["MIRAV_QUIT_AFTER_FRAMES"] = "2";
    late["MIRAV_SCREENSHOT"] = "50:" + dir + "/late.png";
    Child game2(TestApps::GameBinary(), TestApps::DataDir(), late);
    ASSERT_TRUE(game2.Started());
    EXPECT_EQ(game2.Wait(60), 0) << game2.Stderr();
    EXPECT_FALSE(std::ifstream(dir + "/late.png").good());
}

// A model file that crashes the importer (one stray comma in the shipped
// quad) no longer takes the game down: it starts, runs its menu backdrop
// match and quits normally. (The refusal's message: XFileForms.)
TEST(MiravProcess, AModelThatCrashesTheImporterIsRefusedAndTheGameGoesOn) {
    const std::string runtime = TestApps::MakeTempDir();
    const std::string data = TestApps::MakeTempDir() + "/data";
    ASSERT_EQ(std::system(("cp -r '" + TestApps::DataDir() + "' '" + data + "'").c_str()), 0);
    std::ifstream in(data + "/Models/Quad.x");
    std::string quad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t at = quad.find("   {Mat0}");
    ASSERT_NE(at, std::string::npos);
    quad.replace(at, 10, " ,  {Mat0}");
    std::ofstream(data + "/Models/Quad.x") << quad;

    auto env = GameEnv(runtime);
    env["MIRAV_QUIT_AFTER_FRAMES"] = "30";
    Child game(TestApps::GameBinary(), data, env);
    ASSERT_TRUE(game.Started());
    EXPECT_EQ(game.Wait(60), 0) << game.Stderr();
    EXPECT_NE(game.Stderr().find("mirav: menu backdrop match started on level 0"), std::string::npos) << game.Stderr();
    std::filesystem::remove_all(std::filesystem::path(data).parent_path());
}

namespace {

// The size of a PNG the game wrote, from its IHDR; 0 x 0 when unreadable.
std::pair<unsigned, unsigned> PngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (!in) return {0, 0};
    return {(head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19],
            (head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23]};
}

size_t CountLines(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// A window size the display cannot show, in the player's options or in the
// game's configuration, is refused at start-up with one line (on the
// terminal and in the game's log) that names the file and the key, and the
// game starts at a size it can have. The offscreen
// driver lists no real modes, so the size is held to a large desktop's.
TEST(MiravProcess, WindowSizesTheDisplayCannotShowAreRefusedByFileAndKey) {
    struct Case {
        const char* name;
        const char* userConfig;  // nullptr: no UserConfig.ini
        const char* engineWidth; // the [Engine] width of Config.ini; nullptr: as shipped
        std::vector<std::string> lines;
        unsigned width, height;
    };
    const Case cases[] = {
        {"the player's width -5 and height 99999", "[UserConfig]\nwidth = -5\nheight = 99999\n", nullptr,
         {"/Mirav/UserConfig.ini: [UserConfig] width = -5 is no window size; the window is 1024 x 2160",
          "/Mirav/UserConfig.ini: [UserConfig] height = 99999 is more than the display offers (2160 at most); "
          "the window is 1024 x 2160"},
         1024, 2160},
        {"the game's width 99999999", nullptr, "99999999",
         {"Config/Config.ini: [Engine] width = 99999999 is more than the display offers (3840 at most); the "
          "window is 3840 x 768"},
         3840, 768},
        {"sizes that fit are taken without a word", "[UserConfig]\nwidth = 800\nheight = 600\n", nullptr, {}, 800,
         600},
    };
    for (const Case& c : cases) {
        const std::string runtime = TestApps::MakeTempDir();
        std::string data = TestApps::DataDir();
        if (c.engineWidth) {
            data = runtime + "/data";
            ASSERT_EQ(std::system(("cp -r '" + TestApps::DataDir() + "' '" + data + "'").c_str()), 0);
            std::ifstream in(data + "/Config/Config.ini");
            std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            in.close();
            const size_t at = config.find("width = 1024");
            ASSERT_NE(at, std::string::npos);
            config.replace(at, 12, std::string("width = ") + c.engineWidth);
            std::ofstream(data + "/Config/Config.ini") << config;
        }
        if (c.userConfig) {
            std::filesystem::create_directories(runtime + "/config/Mirav");
            std::ofstream(runtime + "/config/Mirav/UserConfig.ini") << c.userConfig;
        }
        auto env = GameEnv(runtime);
        env["XDG_STATE_HOME"] = runtime + "/state";
        env["MIRAV_QUIT_AFTER_FRAMES"] = "4";
        env["MIRAV_SCREENSHOT"] = "3:" + runtime + "/shot.png";
        Child game(TestApps::GameBinary(), data, env);
        ASSERT_TRUE(game.Started()) << c.name;
        EXPECT_EQ(game.Wait(120), 0) << c.name << "\n" << game.Stderr();
        const std::string err = game.Stderr();
        std::ifstream logFile(runtime + "/state/Mirav/mirav.log");
        const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
        for (const std::string& line : c.lines) {
            EXPECT_EQ(CountLines(err, line), 1u) << c.name << "\n" << err;
            EXPECT_EQ(CountLines(log, line), 1u) << c.name << ": the game's log\n" << log;
        }
        // Nothing else about the size: one line per refused key.
        EXPECT_EQ(CountLines(err, "; the window is "), c.lines.size()) << c.name << "\n" << err;
        EXPECT_EQ(PngSize(runtime + "/shot.png"), std::make_pair(c.width, c.height)) << c.name;
        std::filesystem::remove_all(runtime);
    }
}
