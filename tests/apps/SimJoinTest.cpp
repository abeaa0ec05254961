// A machine joining a running match, between separate mirav-sim processes on
// loopback: the host moves flags through its rules until one team has lost
// two flags and the other one (a flag carried, one lying), and a machine
// that joins by the host's address alone (the host announces elsewhere)
// joins, leaves, joins again, and joins once more from a new process. After
// every join its head-up display shows the host's flags and score. Also what
// a join that finds no game says and returns, and that an address no machine
// can have is refused before anything else is said or any socket opened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "SimProcess.h"
#include "support/Capability.h"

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

#endif
