// Network play between separate processes on loopback: a mirav-sim host and
// three joining mirav-sim machines, each on its own loopback address and the
// same port, the host announcing to their addresses. The machines find the
// host, join, end the match seeing the same actors, a joined machine's
// scripted walk moves its actor on every machine, and a machine killed
// mid-match is handed to a bot after the silence limit while the match goes on.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NamespacePair.h"
#include "SimProcess.h"
#include "support/Capability.h"

#ifdef MIRAV_SIM_BINARY

namespace {

using TestApps::Capture;
using TestApps::Sim;
using TestApps::UnixMs;

// A UDP port free on every address the machines use.
uint16_t FreePort() { return TestApps::FreePort({"127.0.0.2", "127.0.0.3", "127.0.0.4"}); }

struct Sample {
    long long ms;      // wall clock
    long long gameMs;  // the machine's game time
    float x, z;
};
// The sampled places of one actor as one machine saw them.
std::vector<Sample> Track(const std::string& out, const std::string& actor) {
    std::vector<Sample> track;
    const std::regex line("pos: \\w+ actor=" + actor +
                          " team=\\d+ unix_ms=(\\d+) x=(\\S+) y=\\S+ z=(\\S+) t=(\\d+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        track.push_back({std::stoll((*it)[1]), std::stoll((*it)[4]), std::stof((*it)[2]), std::stof((*it)[3])});
    return track;
}
// The sample nearest to the time (they come every quarter second).
const Sample* At(const std::vector<Sample>& track, long long ms) {
    const Sample* found = nullptr;
    for (const Sample& s : track)
        if (!found || std::llabs(s.ms - ms) < std::llabs(found->ms - ms)) found = &s;
    return found;
}

}  // namespace

TEST(SimNetwork, MachinesJoinSeeTheSameActorsAndASilentOneGoesToABot) {
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    const std::string p = std::to_string(port);
    const std::string dir = TestApps::MakeTempDir();
    // The match goes on a game second past the killed machine's takeover,
    // and 45 game-seconds at the most.
    Sim host({"--host", "--port", p, "--bind", "127.0.0.1", "--announce", "127.0.0.2 127.0.0.3 127.0.0.4",
              "--level", "0", "--teamsize", "3", "--minutes", "0.75", "--end-after-takeovers", "1"},
             dir + "/host");
    Sim a({"--join", "any", "--port", p, "--bind", "127.0.0.2", "--seed", "1"}, dir + "/a");
    Sim b({"--join", "127.0.0.1", "--port", p, "--bind", "127.0.0.3", "--seed", "2", "--team", "1"}, dir + "/b");
    Sim c({"--join", "any", "--port", p, "--bind", "127.0.0.4", "--seed", "3"}, dir + "/c");

    ASSERT_TRUE(c.WaitForOutput("join: joined actor=", 20)) << c.Output();
    ASSERT_TRUE(a.WaitForOutput("script: ", 20)) << a.Output();
    ASSERT_TRUE(a.WaitForOutput("done", 15)) << a.Output();
    const std::string cActor = Capture(c.Output(), "join: joined actor=(\\d+)");
    c.Kill();
    const long long killedAt = UnixMs();

    EXPECT_EQ(host.Wait(90), 0);
    EXPECT_EQ(a.Wait(10), 0);
    EXPECT_EQ(b.Wait(10), 0);
    const std::string h = host.Output(), ao = a.Output(), bo = b.Output();

    // Found by announcement, joined in slots of their own.
    EXPECT_NE(ao.find("join: heard 127.0.0.1:" + p + " name=Mirav"), std::string::npos) << ao;
    const std::string aActor = Capture(ao, "join: joined actor=(\\d+)");
    const std::string bActor = Capture(bo, "join: joined actor=(\\d+) team=1");
    ASSERT_FALSE(aActor.empty()) << ao;
    ASSERT_FALSE(bActor.empty()) << bo;
    EXPECT_NE(aActor, bActor);
    EXPECT_NE(h.find("host: joined actor=" + aActor), std::string::npos);
    EXPECT_NE(h.find("host: joined actor=" + bActor + " team=1"), std::string::npos);

    // The same actors when the match ended.
    const std::string hostList = Capture(h, "actors: host (count=\\d+ ids=\\S+)");
    ASSERT_FALSE(hostList.empty()) << h.substr(0, 2000);
    EXPECT_EQ(Capture(ao, "actors: join (count=\\d+ ids=\\S+)"), hostList);
    EXPECT_EQ(Capture(bo, "actors: join (count=\\d+ ids=\\S+)"), hostList);
    const std::string hostPlayers = Capture(h, "players: host (\\S+)");
    EXPECT_EQ(Capture(ao, "players: join (\\S+)"), hostPlayers);
    EXPECT_EQ(Capture(bo, "players: join (\\S+)"), hostPlayers);
    // The joined machines know the host's capture points, teams and places.
    const std::string hostPoints = Capture(h, "capture points: host (count=\\d+ at=\\S+)");
    ASSERT_FALSE(hostPoints.empty()) << h.substr(0, 2000);
    EXPECT_EQ(hostPoints.find("count=0 "), std::string::npos) << hostPoints;
    EXPECT_EQ(Capture(ao, "capture points: join (count=\\d+ at=\\S+)"), hostPoints);
    EXPECT_EQ(Capture(bo, "capture points: join (count=\\d+ at=\\S+)"), hostPoints);

    // A's first walk moves its actor along the scripted direction on every
    // machine, and it ends in the same place everywhere.
    const long long walkFrom = std::stoll(Capture(ao, "script: t=\\d+ unix_ms=(\\d+) walk"));
    // The walk's length in A's game time.
    const long long walkGameMs = std::stoll(Capture(ao, "script: t=(\\d+) unix_ms=\\d+ stop turn")) -
                                 std::stoll(Capture(ao, "script: t=(\\d+) unix_ms=\\d+ walk"));
    const float dx = std::stof(Capture(ao, "walk dir=(\\S+),")), dz = std::stof(Capture(ao, "walk dir=\\S+,(\\S+)"));
    std::vector<Sample> ends;
    for (const std::string* out : {&h, &ao, &bo}) {
        const auto track = Track(*out, aActor);
        const Sample* from = At(track, walkFrom + 100);
        ASSERT_TRUE(from && !track.empty());
        // The farthest it got along the direction while walking, seen with
        // the delay of each machine: up to a second and a half of its game
        // time late. Game time, because a machine that fell behind on a busy
        // computer runs its late frames back to back.
        float along = 0.0f;
        for (const Sample& s : track)
            if (s.ms >= from->ms && s.gameMs <= from->gameMs + walkGameMs + 1500)
                along = std::max(along, (s.x - from->x) * dx + (s.z - from->z) * dz);
        EXPECT_GT(along, 3.0f) << "walked " << along << " along the script's direction";
        ends.push_back(track.back());
    }
    for (const Sample& e : ends) {
        EXPECT_NEAR(e.x, ends[0].x, 0.5f);
        EXPECT_NEAR(e.z, ends[0].z, 0.5f);
    }

    // The killed machine's player went to a bot after more than ten seconds
    // of silence (and not much later), and the match went on to its end.
    // Counted in the host's game time, which runs its silence rule: the
    // kill's moment is placed on it from the host's last sample before the
    // kill, so a host left behind by a busy machine after the kill does not
    // count its delay as silence.
    const std::string takeover = Capture(h, "host: bot takes over actor=" + cActor + " team=\\d+ unix_ms=(\\d+)");
    ASSERT_FALSE(takeover.empty()) << h.substr(0, 3000);
    EXPECT_GT(std::stoll(takeover), killedAt);
    const long long takeoverGameMs =
        std::stoll(Capture(h, "host: bot takes over actor=" + cActor + " team=\\d+ unix_ms=\\d+ t=(\\d+)"));
    const auto hostTrack = Track(h, aActor);
    const Sample* beforeKill = nullptr;
    for (const Sample& s : hostTrack)
        if (s.ms <= killedAt) beforeKill = &s;
    ASSERT_NE(beforeKill, nullptr);
    const long long after = takeoverGameMs - (beforeKill->gameMs + (killedAt - beforeKill->ms));
    // Keep-alives go once a second: the last one left up to a second before
    // the kill. The host also gives up on a machine whose oldest
    // unacknowledged packet is ten seconds old, and on a loaded machine that
    // packet may have gone out a second or two before the kill.
    EXPECT_GE(after, 7000);
    EXPECT_LE(after, 13000);  // room for a loaded machine running late
    const long long overAt = std::stoll(Capture(h, "host: game over unix_ms=(\\d+)"));
    EXPECT_GT(overAt, std::stoll(takeover));
    // The two left with the end of the match and said so: their slots are
    // free at once.
    EXPECT_NE(h.find("host: done connected=0 "), std::string::npos);
    EXPECT_NE(h.find(" left=2 "), std::string::npos);
}

// Two machines of a LAN, each in a namespace of its own, with the shipped
// network settings: the port of Config/Networking.ini and announcements by
// broadcast to 255.255.255.255, which stays inside the two namespaces.
TEST(SimNetwork, TwoMachinesOfALanFindEachOtherByBroadcastAndPlay) {
    using TestApps::NamespacePair;
    if (access("/usr/sbin/ip", X_OK) != 0) MIRAV_MISSING_CAPABILITY("no ip tool (/usr/sbin/ip): network namespaces cannot be made here");
    NamespacePair lan;
    if (!lan.Ok()) MIRAV_MISSING_CAPABILITY("network namespaces cannot be made here (needs root or CAP_NET_ADMIN)");
    const std::string dir = TestApps::MakeTempDir();
    Sim host({"--host", "--level", "1", "--teamsize", "2", "--minutes", "0.25"}, dir + "/host", lan.In(lan.A()));
    Sim join({"--join", "any", "--seed", "4"}, dir + "/join", lan.In(lan.B()));
    EXPECT_EQ(host.Wait(60), 0);
    EXPECT_EQ(join.Wait(10), 0);
    const std::string h = host.Output(), j = join.Output();
    EXPECT_NE(h.find("announce=255.255.255.255"), std::string::npos) << h.substr(0, 500);
    EXPECT_NE(j.find("join: heard 10.77.0.1:8003 name=Mirav"), std::string::npos) << j.substr(0, 1500);
    const std::string actor = Capture(j, "join: joined actor=(\\d+)");
    ASSERT_FALSE(actor.empty()) << j.substr(0, 1500);
    EXPECT_NE(h.find("host: joined actor=" + actor), std::string::npos);
    const std::string hostList = Capture(h, "actors: host (count=\\d+ ids=\\S+)");
    ASSERT_FALSE(hostList.empty());
    EXPECT_EQ(Capture(j, "actors: join (count=\\d+ ids=\\S+)"), hostList);
    EXPECT_NE(j.find("script: "), std::string::npos);
}

// A joined machine on a fast display: a walk, a turn and a view every frame
// at 1,000 frames a second for ten seconds, and a press every half second,
// packed 60 times a second as the game packs them. Beside it, on a host of
// its own, the same player on a display of 60 frames a second. Each host
// takes every press and refuses nothing, holds the latest walk, turn and view
// the display gave, and applies the display's legs of walk in order; each
// player ends where the applied walks take it, and both rates' legs, each
// taken over its second, lead to the same place within a step. Judged by
// what the hosts applied in their own game time: on a busy machine a leg's
// first walk comes late, which moves the end by that time at the leg's pace.
TEST(SimNetwork, AFastDisplayLosesNoCommandAndWalksAsASlowOne) {
    struct Machine {
        int fps;
        std::string hostIp, joinIp;
        std::unique_ptr<Sim> host, join;
    };
    std::vector<Machine> machines;
    machines.push_back({1000, "127.0.0.5", "127.0.0.6", nullptr, nullptr});
    machines.push_back({60, "127.0.0.7", "127.0.0.8", nullptr, nullptr});
    const std::string dir = TestApps::MakeTempDir();
    for (Machine& m : machines) {
        const uint16_t port = TestApps::FreePort({m.hostIp, m.joinIp});
        ASSERT_NE(port, 0);
        const std::string p = std::to_string(port), tag = std::to_string(m.fps);
        // The host's own player stands idle at its keep and the joined one
        // takes the other team's only bot: nobody else moves. Its walk runs
        // along the row of its team's spawn points, which nothing blocks.
        m.host = std::make_unique<Sim>(std::vector<std::string>{"--host", "--idle", "--port", p, "--bind", m.hostIp,
                                                                "--announce", m.joinIp, "--level", "0", "--teamsize",
                                                                "1", "--minutes", "0.35"},
                                       dir + "/host" + tag);
        m.join = std::make_unique<Sim>(std::vector<std::string>{"--join", m.hostIp, "--port", p, "--bind", m.joinIp,
                                                                "--team", "1", "--input-fps", tag, "--input-heading",
                                                                "-90"},
                                       dir + "/join" + tag);
    }
    // A step of the player: a third of its height.
    constexpr float kStep = 1.0f;
    // Where each rate's walks took its player had each leg lasted its
    // second of game time.
    std::vector<std::pair<float, float>> ends;
    for (Machine& m : machines) {
        EXPECT_EQ(m.host->Wait(90), 0);
        EXPECT_EQ(m.join->Wait(15), 0);
        const std::string h = m.host->Output(), j = m.join->Output();
        SCOPED_TRACE(std::to_string(m.fps) + " frames a second");
        const std::string actor = Capture(j, "join: joined actor=(\\d+)");
        ASSERT_FALSE(actor.empty()) << j.substr(0, 2000);

        // Everything the display gave went out, and ended before the match.
        const std::string done = Capture(j, "(input: done [^\n]*)");
        ASSERT_FALSE(done.empty()) << "the input did not end before the match did\n" << j.substr(0, 3000);
        const long long frames = std::stoll(Capture(done, "frames=(\\d+)"));
        EXPECT_EQ(frames, 10LL * m.fps);
        const long long sent = std::stoll(Capture(done, "sent=(\\d+)"));
        const int jumps = std::stoi(Capture(done, "jumps=(\\d+)")), pickUps = std::stoi(Capture(done, "pickups=(\\d+)")),
                  throws = std::stoi(Capture(done, "throws=(\\d+)"));
        EXPECT_EQ(jumps + pickUps + throws, 19) << "a press every half second";
        EXPECT_EQ(sent, 3 * frames + jumps + pickUps + throws);

        // The host refused nothing, took every press, and of the walks,
        // turns and views the latest of each frame.
        EXPECT_EQ(Capture(h, "host: joins [^\n]* refused=(\\d+)"), "0") << Capture(h, "(host: joins [^\n]*)");
        const std::string taken = Capture(h, "(host: joined commands [^\n]*)");
        ASSERT_FALSE(taken.empty()) << h.substr(h.size() > 3000 ? h.size() - 3000 : 0);
        EXPECT_EQ(Capture(taken, "refused_presses=(\\d+)"), "0");
        EXPECT_EQ(std::stoll(Capture(taken, "states=(\\d+)")) + std::stoll(Capture(taken, "replaced=(\\d+)")),
                  3 * frames);
        const std::string logic = Capture(h, "(host: commands actor=" + actor + " [^\n]*)");
        ASSERT_FALSE(logic.empty()) << h.substr(h.size() > 3000 ? h.size() - 3000 : 0);
        EXPECT_EQ(std::stoi(Capture(logic, "jumps=(\\d+)")), jumps);
        EXPECT_EQ(std::stoi(Capture(logic, "pickups=(\\d+)")), pickUps);
        EXPECT_EQ(std::stoi(Capture(logic, "throws=(\\d+)")), throws);
        // At most one walk a frame: ten seconds of 60-frame seconds, and
        // some more for a late or loaded frame.
        const long long walks = std::stoll(Capture(logic, "walks=(\\d+)"));
        EXPECT_GT(walks, 300);
        EXPECT_LE(walks, std::min<long long>(frames, 900));
        // Every frame's turn, view and creep differed from the one before:
        // what the logic holds last is what the display gave last.
        const std::string applied = Capture(h, "(host: applied actor=" + actor + " [^\n]*)");
        ASSERT_FALSE(applied.empty()) << h.substr(h.size() > 3000 ? h.size() - 3000 : 0);
        EXPECT_EQ(Capture(applied, "walk=(\\S+)"), "0.0000,0.0000") << "the last walk stops the player";
        EXPECT_NEAR(std::remainder(std::stof(Capture(applied, "heading=(\\S+)")) - std::stof(Capture(done, "heading=(\\S+)")),
                                   6.2831853f),
                    0.0f, 1e-3f)
            << applied << "\n" << done;
        for (const char* axis : {"view=(\\S+),\\S+,\\S+", "view=\\S+,(\\S+),\\S+", "view=\\S+,\\S+,(\\S+)"})
            EXPECT_NEAR(std::stof(Capture(applied, axis)), std::stof(Capture(done, axis)), 1e-3f) << applied << "\n"
                                                                                               << done;

        // The legs of the walk as the host's logic applied them, in its game
        // time, against the display's: the same walks in the same order,
        // nothing lost or added, the creep last and then the stop.
        struct Leg {
            long long t;
            float walkX, walkZ, x, z;
            long long lateMs;
        };
        std::vector<Leg> hostLegs;
        const std::regex legLine("host: leg actor=" + actor +
                                 " n=\\d+ t=(\\d+) walk=(\\S+),(\\S+) at=(\\S+),(\\S+) late_ms=(\\d+)");
        for (auto it = std::sregex_iterator(h.begin(), h.end(), legLine); it != std::sregex_iterator(); ++it)
            hostLegs.push_back({std::stoll((*it)[1]), std::stof((*it)[2]), std::stof((*it)[3]), std::stof((*it)[4]),
                                std::stof((*it)[5]), std::stoll((*it)[6])});
        std::vector<std::pair<float, float>> given;
        const std::regex givenLine("input: leg \\d+ t=\\d+ walk=(\\S+),(\\S+)");
        for (auto it = std::sregex_iterator(j.begin(), j.end(), givenLine); it != std::sregex_iterator(); ++it)
            given.push_back({std::stof((*it)[1]), std::stof((*it)[2])});
        given.push_back({0.0f, 0.0f});  // the last frame
        ASSERT_EQ(given.size(), 11u) << j.substr(0, 3000);
        ASSERT_EQ(hostLegs.size(), given.size()) << h.substr(0, 6000);
        for (size_t i = 0; i < given.size(); ++i) {
            // The creep wobbles: its first walk is as near as a wobble.
            const float near = i + 2 == given.size() ? 1e-3f : 1e-4f;
            EXPECT_NEAR(hostLegs[i].walkX, given[i].first, near) << "leg " << i;
            EXPECT_NEAR(hostLegs[i].walkZ, given[i].second, near) << "leg " << i;
        }

        // Each leg lasted its second of game time on the host, give or take
        // the frames a command waits for (a display frame, the 60-a-second
        // packing, the host's frame) at both of its ends, and what either
        // machine ran late meanwhile: a busy machine sends or takes a leg's
        // first walk late, and the logic runs the late frames back to back.
        const long long joinLate = std::stoll(Capture(j, "input: late_ms=(\\d+)"));
        long long hostLate = 0;
        for (const Leg& l : hostLegs) hostLate = std::max(hostLate, l.lateMs);
        for (size_t i = 0; i + 1 < hostLegs.size(); ++i) {
            const long long length = hostLegs[i + 1].t - hostLegs[i].t;
            const long long slack = 2 * (16 + 17 + 16) + 2 * (joinLate + hostLate);
            // The last frame's stop ends the creep one display frame early.
            const long long want = i + 2 == hostLegs.size() ? 1000 - 1000 / m.fps : 1000;
            EXPECT_NEAR(length, want, slack) << "leg " << i << " (late: display " << joinLate << " ms, host "
                                             << hostLate << " ms)";
        }

        // The player ended where the applied walks take it at the logic's
        // pace, from where it stood when its first walk came; and stood still
        // there.
        const Leg& first = hostLegs.front();
        const auto track = Track(h, actor);
        ASSERT_TRUE(track.size() > 8) << h.substr(0, 2000);
        const Sample& end = track.back();
        const Sample& before = track[track.size() - 4];
        EXPECT_NEAR(end.x, before.x, 1e-3f) << "standing still at the end";
        EXPECT_NEAR(end.z, before.z, 1e-3f) << "standing still at the end";
        const float speed = std::stof(Capture(h, "host: player speed=(\\S+)"));
        const float wayX = std::stof(Capture(applied, "way=(\\S+),")), wayZ = std::stof(Capture(applied, "way=\\S+,(\\S+)"));
        EXPECT_NEAR(end.x - first.x, wayX, kStep);
        EXPECT_NEAR(end.z - first.z, wayZ, kStep);

        // Each leg's way, stretched or shrunk to its second of game time,
        // adds up to where the display's walks lead.
        const float plannedX = std::stof(Capture(j, "input: start [^\n]*way=(\\S+),")),
                    plannedZ = std::stof(Capture(j, "input: start [^\n]*way=\\S+,(\\S+)"));
        ASSERT_GT(std::hypot(plannedX, plannedZ) * speed, 2.0f * kStep) << "the walks lead somewhere";
        float legsX = 0.0f, legsZ = 0.0f;
        for (size_t i = 0; i + 1 < hostLegs.size(); ++i) {
            const float scale = 1000.0f / static_cast<float>(std::max<long long>(hostLegs[i + 1].t - hostLegs[i].t, 1));
            const float toX = i + 2 == hostLegs.size() ? end.x : hostLegs[i + 1].x;
            const float toZ = i + 2 == hostLegs.size() ? end.z : hostLegs[i + 1].z;
            legsX += (toX - hostLegs[i].x) * scale;
            legsZ += (toZ - hostLegs[i].z) * scale;
        }
        EXPECT_NEAR(legsX, plannedX * speed, kStep);
        EXPECT_NEAR(legsZ, plannedZ * speed, kStep);
        ends.push_back({legsX, legsZ});
        std::printf("fast display: %d frames/s sent=%lld %s; moved %.3f,%.3f (applied walks lead %.3f,%.3f; legs of a "
                    "second %.3f,%.3f; the display's walks %.3f,%.3f; late: display %lld ms, host %lld ms)\n",
                    m.fps, sent, taken.c_str(), end.x - first.x, end.z - first.z, wayX, wayZ, legsX, legsZ,
                    plannedX * speed, plannedZ * speed, joinLate, hostLate);
    }
    // The same way within a step.
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_LE(std::hypot(ends[0].first - ends[1].first, ends[0].second - ends[1].second), kStep);
}

#endif
