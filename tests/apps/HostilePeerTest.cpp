// A host on loopback with two honest joining machines (mirav-sim processes,
// each on its own loopback address) and, in this process, a hostile peer over
// real sockets: it floods join attempts (fresh and replayed) from many
// addresses that never echo the host's challenge; it joins once properly and
// then never acknowledges the match's traffic, sends walks of length 50, not
// a number and 1e38, tilted turns and throws aimed at the sky, and joins
// again at once as a new connection; and it forges datagrams from an honest
// machine's address and port (a raw socket: attempts, leaves in and out of
// its reliable chain, keep-alives, commands). Bounded in time and count.
//
// It holds that the host answers little per hostile datagram, keeps its
// memory and frame time, lets the honest players join, walk and stay, keeps
// the cheat's player no faster than a walking player and inside the level,
// and takes the cheat's rejoin as a fresh slot.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SimProcess.h"
#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/NetworkEvents.h"
#include "networking/JoinGate.h"
#include "gamelogic/RulesSettings.h"
#include "networking/Packet.h"

#ifdef MIRAV_SIM_BINARY

namespace {

#if defined(__SANITIZE_ADDRESS__)
// A sanitizer build runs each frame several times slower and keeps freed
// memory aside for a while.
constexpr double kFrameScale = 6.0;
constexpr long kRssSlackKb = 256 * 1024;
#else
constexpr double kFrameScale = 1.0;
constexpr long kRssSlackKb = 48 * 1024;
#endif

using Bytes = std::vector<uint8_t>;
using EventPtr = std::shared_ptr<EventSystem::IEvent>;
using Geometry::Quaternion;
using Geometry::Vector3;
using Clock = std::chrono::steady_clock;
using TestApps::Address;
using TestApps::Capture;
using TestApps::FreePort;
using TestApps::Sim;
using TestApps::UnixMs;

// A UDP socket of the hostile peer on a loopback address; counts what it
// sends and what comes back to it.
class Udp {
public:
    explicit Udp(const std::string& ip) {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a = Address(ip, 0);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
    ~Udp() { close(m_fd); }
    Udp(const Udp&) = delete;
    Udp& operator=(const Udp&) = delete;
    void Send(const sockaddr_in& to, const Bytes& d) {
        if (sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) > 0) {
            ++sent;
            bytesSent += d.size();
        }
    }
    // Everything waiting now.
    std::vector<Bytes> Take() {
        std::vector<Bytes> out;
        Bytes buf(2048);
        for (;;) {
            const ssize_t n = recv(m_fd, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            out.emplace_back(buf.begin(), buf.begin() + n);
            ++received;
            bytesReceived += static_cast<uint64_t>(n);
        }
        return out;
    }
    uint64_t sent = 0, received = 0, bytesSent = 0, bytesReceived = 0;

private:
    int m_fd = -1;
};

// Datagrams with any source address and port, through a raw socket (needs
// CAP_NET_RAW); loopback only.
class Forger {
public:
    Forger() : m_fd(socket(AF_INET, SOCK_RAW, IPPROTO_RAW)) {}
    ~Forger() {
        if (m_fd >= 0) close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }
    void Send(const sockaddr_in& from, const sockaddr_in& to, const Bytes& payload) {
        Bytes d(sizeof(iphdr) + sizeof(udphdr) + payload.size(), 0);
        auto* ip = reinterpret_cast<iphdr*>(d.data());
        ip->version = 4;
        ip->ihl = 5;
        ip->ttl = 64;
        ip->protocol = IPPROTO_UDP;
        ip->tot_len = htons(static_cast<uint16_t>(d.size()));
        ip->saddr = from.sin_addr.s_addr;
        ip->daddr = to.sin_addr.s_addr;  // the system fills in the checksum
        auto* udp = reinterpret_cast<udphdr*>(d.data() + sizeof(iphdr));
        udp->source = from.sin_port;
        udp->dest = to.sin_port;
        udp->len = htons(static_cast<uint16_t>(sizeof(udphdr) + payload.size()));
        udp->check = 0;  // none, as IPv4 allows
        std::memcpy(d.data() + sizeof(iphdr) + sizeof(udphdr), payload.data(), payload.size());
        if (sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) > 0) ++sent;
    }
    uint64_t sent = 0;

private:
    int m_fd;
};

Bytes Datagram(uint8_t sender, uint16_t id, uint16_t ack, bool reliable, uint16_t previous,
               const std::vector<EventPtr>& events) {
    Networking::Packet p(sender);
    for (const EventPtr& e : events) p.AddIndexedEvent(e);
    p.reliable = reliable ? 1 : 0;
    p.id = id;
    p.ack = ack;
    p.previousReliableId = previous;
    p.WriteHeader();
    return Bytes(p.Data(), p.Data() + p.DatagramSize());
}

// The events of a received datagram (none when it is not ours).
std::vector<EventPtr> EventsOf(const Bytes& d, Networking::Packet& p) {
    std::vector<EventPtr> out;
    if (!p.ReadHeader(d.data(), static_cast<uint32_t>(d.size()))) return out;
    p.ResetCursor();
    if (p.IsMovePacket()) return out;
    p.ResetCursor();
    for (int i = 0; i < p.eventCount; ++i) {
        EventPtr e = p.ReadEvent();
        if (!e) break;
        out.push_back(e);
    }
    return out;
}

// The cheating machine: joins by echoing the challenge once, then never
// acknowledges anything again.
class Cheat {
public:
    explicit Cheat(const sockaddr_in& host) : socket("127.0.0.9"), m_host(host) {}

    // A connection attempt of a new game on this socket.
    void Ask(uint16_t idBase) {
        m_joined = false;
        m_actor = -1;
        m_id = idBase;
        socket.Send(m_host, Datagram(0, m_id++, 0, false, 0, {std::make_shared<Networking::EventClientConnect>(0)}));
        m_askedAt = Clock::now();
    }
    // Reads what came; echoes a challenge; learns its actor from the
    // confirmation. True once it knows its actor.
    bool Step() {
        for (const Bytes& d : socket.Take()) {
            Networking::Packet p;
            for (const EventPtr& e : EventsOf(d, p)) {
                if (auto* assign = dynamic_cast<Networking::EventAssignClientID*>(e.get());
                    assign && !m_joined && p.previousReliableId == 0) {
                    m_slot = assign->GetPayload()->clientId;
                    m_cookie = p.id;
                    m_joined = true;
                    // The one acknowledgement it ever sends.
                    socket.Send(m_host, Datagram(m_slot, m_id++, m_cookie, false, 0, {}));
                }
                if (auto* ids = dynamic_cast<EventTypes::EventUpdateGameIDs*>(e.get()); ids && m_actor < 0)
                    m_actor = ids->GetPayload()->actorId;
            }
        }
        if (!m_joined && Clock::now() - m_askedAt > std::chrono::milliseconds(700)) Ask(m_id);
        return m_actor >= 0;
    }
    // One frame of cheating: a walk far too long or not a number, a tilted
    // turn, now and then a throw at the sky, and keep-alives in its own
    // chain, all acknowledging the challenge only.
    void Play(int frame) {
        static const Vector3 walks[] = {Vector3(30, 0, 40), Vector3(std::nanf(""), 0, 1), Vector3(1e38f, 0, 1e38f),
                                        Vector3(-50, 0, 0), Vector3(0, 0, 1e38f)};
        std::vector<EventPtr> events = {std::make_shared<EventTypes::EventCommandActorMove>(m_actor, walks[frame % 5])};
        if (frame % 4 == 0)
            events.push_back(std::make_shared<EventTypes::EventCommandActorTurn>(
                m_actor, Quaternion(1e30f, 1e30f, std::nanf(""), 0)));
        if (frame % 4 == 2)
            events.push_back(std::make_shared<EventTypes::EventCommandActorTurn>(m_actor, Quaternion(0.7f, 0.7f, 0, 0)));
        socket.Send(m_host, Datagram(m_slot, m_id++, m_cookie, false, 0, events));
        if (frame % 30 == 0) {
            const std::vector<EventPtr> throwUp = {
                std::make_shared<EventTypes::EventCommandThrowBlock>(m_actor, Vector3(0, 50, 0)),
                std::make_shared<EventTypes::EventCommandPickUpBlock>(m_actor)};
            KeepAlive(throwUp);
        }
    }
    void KeepAlive(std::vector<EventPtr> extra = {}) {
        extra.push_back(std::make_shared<Networking::EventClientIsAlive>(m_slot));
        const uint16_t id = m_id++;
        socket.Send(m_host, Datagram(m_slot, id, m_cookie, true, m_lastReliable, extra));
        m_lastReliable = id;
    }
    int16_t Actor() const { return m_actor; }

    Udp socket;

private:
    sockaddr_in m_host;
    bool m_joined = false;
    uint8_t m_slot = 0;
    uint16_t m_cookie = 0;
    uint16_t m_id = 1;
    uint16_t m_lastReliable = 0;
    int16_t m_actor = -1;
    Clock::time_point m_askedAt;
};

struct HostSample {
    long long ms;      // wall clock (this test's windows)
    long long gameMs;  // the host's game time
    float x, y, z;
};
std::vector<HostSample> HostTrack(const std::string& out, int actor) {
    std::vector<HostSample> track;
    const std::regex line("pos: host actor=" + std::to_string(actor) +
                          " team=\\d+ unix_ms=(\\d+) x=(\\S+) y=(\\S+) z=(\\S+) t=(\\d+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        track.push_back({std::stoll((*it)[1]), std::stoll((*it)[5]), std::stof((*it)[2]), std::stof((*it)[3]),
                         std::stof((*it)[4])});
    return track;
}
// The longest horizontal way covered within any second of the host's game
// time, from a sample in the wall-clock window on. Game time, because a host
// that fell behind on a busy machine runs its late frames back to back: a
// second of the wall clock may then hold several of the game.
float FastestSecond(const std::vector<HostSample>& track, long long from, long long to) {
    float best = 0.0f;
    for (size_t i = 0; i < track.size(); ++i) {
        if (track[i].ms < from || track[i].ms > to) continue;
        for (size_t j = i + 1; j < track.size() && track[j].gameMs - track[i].gameMs <= 1000; ++j)
            best = std::max(best, std::hypot(track[j].x - track[i].x, track[j].z - track[i].z));
    }
    return best;
}

}  // namespace

TEST(HostilePeer, TheHostStaysFairToHonestMachinesUnderAFloodACheatAndForgedAddresses) {
    const uint16_t port = FreePort({"127.0.0.2", "127.0.0.3"});
    ASSERT_NE(port, 0);
    const std::string p = std::to_string(port);
    const std::string dir = TestApps::MakeTempDir();
    const sockaddr_in host = Address("127.0.0.1", port);
    const sockaddr_in honestA = Address("127.0.0.2", port);

    // The match ends a game second after the host gave the cheat's second
    // player to a bot (the first went when the cheat joined again), and
    // after 30 game-seconds at the most.
    Sim hostSim({"--host", "--port", p, "--bind", "127.0.0.1", "--announce", "127.0.0.2 127.0.0.3", "--level", "0",
                 "--teamsize", "3", "--minutes", "0.5", "--end-after-takeovers", "2"},
                dir + "/host");
    const auto started = Clock::now();
    auto since = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    while (!hostSim.Has("host: ground half=") && since() < 20) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(hostSim.Has("host: ground half=")) << hostSim.Output();
    const long rssBefore = hostSim.RssKb();

    // The flood starts before the honest machines ask.
    std::vector<std::unique_ptr<Udp>> flooders;
    for (int i = 0; i < 24; ++i) flooders.push_back(std::make_unique<Udp>("127.0.0." + std::to_string(20 + i)));
    const Bytes replayed = Datagram(0, 1, 0, false, 0, {std::make_shared<Networking::EventClientConnect>(0)});
    Sim a({"--join", "any", "--port", p, "--bind", "127.0.0.2", "--seed", "1"}, dir + "/a");
    Sim b({"--join", "127.0.0.1", "--port", p, "--bind", "127.0.0.3", "--seed", "2", "--team", "1"}, dir + "/b");
    Cheat cheat(host);
    Forger forger;
    if (!forger.Ok()) std::fprintf(stderr, "HostilePeer: no raw socket here; the forged-address part is left out\n");
    std::mt19937 rng(7);

    long rssMax = rssBefore;
    int frame = 0, cheatFrames = 0, joins = 0;
    long long cheatFrom = 0, cheatTo = 0, rejoinFrom = 0, rejoinTo = 0;
    std::vector<int> cheatActors;
    uint64_t floodSent = 0, floodAnswers = 0;
    cheat.Ask(100);
    const auto hostileEnd = started + std::chrono::seconds(16);
    for (auto next = Clock::now(); Clock::now() < hostileEnd; ++frame) {
        const double t = since();
        // Flood for the first eight seconds: fresh and replayed attempts.
        if (t < 8.0) {
            for (int k = 0; k < 4; ++k) {
                Udp& f = *flooders[(frame * 4 + k) % flooders.size()];
                f.Send(host, Datagram(0, static_cast<uint16_t>(rng()), 0, false, 0,
                                      {std::make_shared<Networking::EventClientConnect>(1)}));
                f.Send(host, replayed);
                floodSent += 2;
            }
        }
        for (auto& f : flooders) floodAnswers += f->Take().size();

        // The cheat: joins, cheats three seconds, joins again at once as a
        // new connection, cheats three more, then only keeps alive.
        if (cheat.Step()) {
            if (cheatActors.empty() || cheatActors.back() != cheat.Actor()) {
                cheatActors.push_back(cheat.Actor());
                ++joins;
                cheatFrames = 0;
                (joins == 1 ? cheatFrom : rejoinFrom) = UnixMs();
            }
            if (cheatFrames < 190) {
                cheat.Play(frame);
            } else if (joins == 1) {
                cheatTo = UnixMs();
                cheat.Ask(5000);  // at once, from the same address and port
            } else if (cheatFrames % 30 == 0) {
                if (rejoinTo == 0) rejoinTo = UnixMs();
                cheat.KeepAlive();
            }
            ++cheatFrames;
        }

        // Forged datagrams from the honest machine A's address and port,
        // once it is in: they must neither move it out nor steal its slot.
        if (forger.Ok() && t > 4.0 && t < 12.0 && frame % 2 == 0) {
            const uint16_t guess = static_cast<uint16_t>(rng());
            for (uint8_t slot = 0; slot < 3; ++slot) {
                forger.Send(honestA, host, Datagram(slot, guess, 0, false, 0,
                                                    {std::make_shared<Networking::EventClientLeaving>(slot)}));
                forger.Send(honestA, host, Datagram(slot, guess, guess, true, static_cast<uint16_t>(rng() % 64),
                                                    {std::make_shared<Networking::EventClientLeaving>(slot)}));
                forger.Send(honestA, host, Datagram(slot, guess, static_cast<uint16_t>(rng()), false, 0,
                                                    {std::make_shared<EventTypes::EventCommandActorMove>(
                                                        static_cast<int16_t>(rng() % 64), Vector3(0, 0, 1))}));
            }
            forger.Send(honestA, host, Datagram(0, guess, 0, false, 0, {std::make_shared<Networking::EventClientConnect>(1)}));
        }
        if (frame % 60 == 0) rssMax = std::max(rssMax, hostSim.RssKb());
        next += std::chrono::milliseconds(16);
        std::this_thread::sleep_until(next);
    }
    for (auto& f : flooders) floodAnswers += f->Take().size();
    cheat.socket.Take();
    rssMax = std::max(rssMax, hostSim.RssKb());

    EXPECT_EQ(hostSim.Wait(60), 0);
    const int aExit = a.Wait(15), bExit = b.Wait(15);
    const std::string h = hostSim.Output(), ao = a.Output(), bo = b.Output();
    std::printf("hostile: flood sent=%llu answered=%llu; cheat sent=%llu received=%llu (%llu bytes); forged=%llu\n",
                static_cast<unsigned long long>(floodSent), static_cast<unsigned long long>(floodAnswers),
                static_cast<unsigned long long>(cheat.socket.sent), static_cast<unsigned long long>(cheat.socket.received),
                static_cast<unsigned long long>(cheat.socket.bytesReceived), static_cast<unsigned long long>(forger.sent));
    std::printf("hostile: host rss before=%ld kB max=%ld kB; %s\n", rssBefore, rssMax,
                Capture(h, "(host: frame_ms [^\n]*)").c_str());
    std::printf("hostile: %s\n", Capture(h, "(host: joins [^\n]*)").c_str());

    // Datagrams out per hostile datagram in: the flood got at most one small
    // answer per attempt, and each flooding address only a few; everything
    // the host sent to hostile sockets (the cheat's match traffic included)
    // stays a small multiple of what they sent.
    EXPECT_LE(floodAnswers, floodSent / 4);
    EXPECT_LE(floodAnswers, flooders.size() * (Networking::JoinGate::kBurst + 8 * 1000 / Networking::JoinGate::kRefillMs + 4));
    const uint64_t hostileIn = floodSent + cheat.socket.sent + forger.sent;
    const uint64_t hostileOut = floodAnswers + cheat.socket.received;
    EXPECT_LE(hostileOut, 2 * hostileIn) << "host datagrams to hostile sockets per hostile datagram";

    // The host's memory and frames. A frame's cost is the processor time
    // the host spent on it: time other programs took on a busy machine is
    // no cost of the attack.
    EXPECT_LT(rssMax - rssBefore, kRssSlackKb) << "kB of growth under attack";
    const std::string worst = Capture(h, "host: frame_ms [^\n]* cpu_worst=(\\S+)");
    const std::string mean = Capture(h, "host: frame_ms [^\n]* cpu_mean=(\\S+)");
    ASSERT_FALSE(worst.empty()) << h.substr(h.size() > 3000 ? h.size() - 3000 : 0);
    EXPECT_LT(std::stod(mean), 8.0 * kFrameScale);
    EXPECT_LT(std::stod(worst), 400.0 * kFrameScale);

    // The honest machines joined, walked and stayed to the end.
    EXPECT_EQ(aExit, 0) << ao.substr(0, 2000);
    EXPECT_EQ(bExit, 0) << bo.substr(0, 2000);
    const std::string aActor = Capture(ao, "join: joined actor=(\\d+)");
    const std::string bActor = Capture(bo, "join: joined actor=(\\d+)");
    ASSERT_FALSE(aActor.empty()) << ao.substr(0, 2000);
    ASSERT_FALSE(bActor.empty()) << bo.substr(0, 2000);
    // A player goes to a bot only when its machine leaves at the end.
    const std::string over = Capture(h, "host: game over unix_ms=(\\d+)");
    ASSERT_FALSE(over.empty());
    const long long overAt = std::stoll(over);
    auto takenOverAt = [&](const std::string& actor) {
        const std::string at = Capture(h, "bot takes over actor=" + actor + " team=\\d+ unix_ms=(\\d+)");
        return at.empty() ? -1LL : std::stoll(at);
    };
    for (const std::string& actor : {aActor, bActor}) {
        if (takenOverAt(actor) >= 0) {
            EXPECT_GE(takenOverAt(actor), overAt) << "honest actor " << actor << " dropped";
        }
    }
    float honestFastest = 0.0f;
    for (const std::string& actor : {aActor, bActor}) {
        const auto track = HostTrack(h, std::stoi(actor));
        ASSERT_FALSE(track.empty()) << actor;
        const float fastest = FastestSecond(track, 0, UnixMs());
        EXPECT_GT(fastest, 2.0f) << "honest actor " << actor << " walked";
        honestFastest = std::max(honestFastest, fastest);
    }

    // The cheat got in twice (the second time in place of the first), its
    // player walked no faster than an honest one and never left the level.
    // An honest machine starved by a busy computer sends its walk in fewer
    // frames and walks slower than it may: the walking speed of the game's
    // settings is the least the cheat is measured against.
    const float walking = std::max(honestFastest, GameLogicView::RulesSettings::Load("Config/Config.ini").playerSpeed);
    ASSERT_EQ(cheatActors.size(), 2u) << h.substr(0, 3000);
    EXPECT_NE(Capture(h, "host: joins [^\n]*(replaced=1) "), "");
    const float gx = std::stof(Capture(h, "host: ground half=(\\S+),"));
    const float gz = std::stof(Capture(h, "host: ground half=\\S+,(\\S+)"));
    for (size_t i = 0; i < cheatActors.size(); ++i) {
        const auto track = HostTrack(h, cheatActors[i]);
        ASSERT_FALSE(track.empty());
        const long long from = i == 0 ? cheatFrom : rejoinFrom;
        const long long to = i == 0 ? cheatTo : (rejoinTo ? rejoinTo : UnixMs());
        const float fastest = FastestSecond(track, from, to + 500);
        std::printf("hostile: cheat actor %d covered at most %.2f units in a second (honest: %.2f, walking: %.2f)\n",
                    cheatActors[i], fastest, honestFastest, walking);
        EXPECT_LE(fastest, 1.5f * walking + 1.0f) << "cheat actor " << cheatActors[i];
        for (const HostSample& s : track) {
            EXPECT_GT(s.y, -10.0f) << "cheat actor " << cheatActors[i] << " at " << s.ms;
            EXPECT_LE(std::fabs(s.x), gx + 25.0f);
            EXPECT_LE(std::fabs(s.z), gz + 25.0f);
        }
    }
    // Before the end the host dropped the machine that never acknowledged.
    const long long cheatDropped = takenOverAt(std::to_string(cheatActors.back()));
    EXPECT_GE(cheatDropped, 0) << "the cheat kept its slot";
    EXPECT_LT(cheatDropped, overAt);
}

#endif
