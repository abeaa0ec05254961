// Two real games on two machines of a LAN: each `mirav` runs offscreen in a
// network namespace of its own, with its own runtime and options folders and
// the shipped network settings (announcements by broadcast, which stays
// inside the two namespaces). Their menus are clicked by script: one hosts a
// network game in the sandbox mode, the other finds it in the join menu and
// joins; the joined machine plays past the ten-second silence limit twice
// over, the host plays on until it has left, and both quit normally.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NamespacePair.h"
#include "ProcessRunner.h"
#include "support/Capability.h"

#if defined(MIRAV_GAME_BINARY)

namespace {

std::map<std::string, std::string> GameEnv(const std::string& dir, const std::string& script) {
    return {{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"},  {"XDG_RUNTIME_DIR", dir},
            {"XDG_CONFIG_HOME", dir + "/config"}, {"MIRAV_TRACE", "1"}, {"MIRAV_MENU_SCRIPT", script}};
}

// The report of a played stretch: game milliseconds, actors, the player
// ids, the local actor and the number of machines.
struct Played {
    long long ms = -1;
    int actors = 0;
    std::set<int> players;
    int local = -1;
};

Played ReadPlayed(const std::string& err) {
    Played p;
    std::smatch m;
    const std::regex line("mirav: script: played (\\d+) ms on level \\d+: (\\d+) actors, players (\\S+), local actor "
                          "(-?\\d+)");
    if (!std::regex_search(err, m, line)) return p;
    p.ms = std::stoll(m[1]);
    p.actors = std::stoi(m[2]);
    std::stringstream ids(m[3].str());
    for (std::string id; std::getline(ids, id, ';');) p.players.insert(std::stoi(id));
    p.local = std::stoi(m[4]);
    return p;
}

}  // namespace

TEST(GameNetwork, TwoGamesOfALanFindEachOtherByBroadcastJoinAndPlayPastTheSilenceLimit) {
    if (access("/usr/sbin/ip", X_OK) != 0) MIRAV_MISSING_CAPABILITY("no ip tool (/usr/sbin/ip): network namespaces cannot be made here");
    TestApps::NamespacePair lan;
    if (!lan.Ok()) MIRAV_MISSING_CAPABILITY("network namespaces cannot be made here (needs root or CAP_NET_ADMIN)");
    const std::string hostDir = TestApps::MakeTempDir(), joinDir = TestApps::MakeTempDir();
    // Small pictures: the software renderer's work grows with the pixels,
    // and what is checked here is the network and the match.
    for (const std::string& d : {hostDir, joinDir}) TestApps::WritePictureSize(d + "/config", 320, 240);
    // The joined machine plays 25 game-seconds: a host gone silent would
    // have lost it twice over by then. The host plays on until the joined
    // machine has come and gone, however late it came, so it is never the
    // host's leaving that ends the joined game. The sandbox has no victory
    // that could end the match before then.
    // Offscreen their frames are held to a display's rate. At a lower
    // priority they take what the tests beside them leave rather than all of
    // it; what is checked here is the network and the match, not the frame
    // rate.
    const auto lowered = [](std::vector<std::string> prefix) {
        prefix.insert(prefix.end(), {"/usr/bin/nice", "-n", "10"});
        return prefix;
    };
    TestApps::Child host(TestApps::GameBinary(), TestApps::DataDir(),
                         GameEnv(hostDir, "TextStart,network/ArrowRight,mode/ArrowRight,TextStart,outlast=25000,quit"),
                         lowered(lan.In(lan.A())));
    TestApps::Child join(TestApps::GameBinary(), TestApps::DataDir(),
                         GameEnv(joinDir, "TextJoin,JoinGame,play=25000,quit"), lowered(lan.In(lan.B())));
    ASSERT_TRUE(host.Started() && join.Started());
    EXPECT_EQ(join.Wait(600), 0) << join.Stderr();
    // Once the joined machine is gone, the host hears of it at once (or after
    // the silence limit) and quits; one that never saw it join plays on
    // until this limit stops it.
    EXPECT_EQ(host.Wait(120), 0) << host.Stderr();
    const std::string h = host.Stderr(), j = join.Stderr();

    // Each walked its menus.
    EXPECT_NE(h.find("mirav: script: clicked network/ArrowRight"), std::string::npos) << h;
    EXPECT_NE(h.find("mirav: script: clicked mode/ArrowRight"), std::string::npos) << h;
    EXPECT_NE(j.find("mirav: script: clicked JoinGame"), std::string::npos) << j;
    // The host counted the joined machine, and saw it leave.
    const size_t joined = h.find("mirav: script: machines 2 after");
    EXPECT_NE(joined, std::string::npos) << h;
    EXPECT_NE(h.find("mirav: script: machines 1 after", joined == std::string::npos ? 0 : joined), std::string::npos)
        << h;

    // 25 game-seconds of the joined match on the joining machine (past the
    // silence limit twice over), with a player of its own among the host's
    // players; the host was in the match all that time.
    const Played hp = ReadPlayed(h), jp = ReadPlayed(j);
    ASSERT_GE(jp.ms, 25000) << j << "\n----\n" << h;
    ASSERT_GE(hp.ms, jp.ms) << h;
    EXPECT_GE(jp.local, 0) << j;
    EXPECT_NE(jp.local, hp.local);
    EXPECT_EQ(jp.players, hp.players) << j << "\n----\n" << h;
    EXPECT_EQ(hp.players.count(jp.local), 1u);
    EXPECT_GT(jp.actors, 50) << j;

    // Both quit normally, with exit code 0.
    EXPECT_NE(h.find("exit code 0"), std::string::npos);
    EXPECT_NE(j.find("exit code 0"), std::string::npos);
}

#endif
