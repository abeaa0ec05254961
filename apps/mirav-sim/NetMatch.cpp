#include "NetMatch.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include <time.h>

#include <arpa/inet.h>

#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/FlagEvents.h"
#include "events/types/NetworkEvents.h"
#include "HudWatch.h"
#include "gamelogic/Actor.h"
#include "gamelogic/CapMan.h"
#include "gamelogic/FlagMan.h"
#include "gamelogic/GlobalGameState.h"
#include "gamelogic/MiravGameLogic.h"
#include "gamelogic/Player.h"
#include "gamelogic/PlayerManager.h"
#include "gamelogic/RulesSettings.h"
#include "gamelogic/ScoreMan.h"
#include "physics/PhysBody.h"
#include "networking/Connection.h"
#include "networking/NetworkClientLogic.h"
#include "networking/NetworkManager.h"
#include "networking/NetworkServerView.h"
#include "networking/NetworkSettings.h"
#include "networking/ServerEventHandler.h"

namespace Sim {

namespace {

using GameLogicView::GlobalGameState;
using Geometry::Vector3;
constexpr int kFrame = 16;
constexpr int kSampleEveryMs = 250;

long long UnixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

std::string AddressText(const sockaddr_in& a) {
    char ip[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &a.sin_addr, ip, sizeof(ip));
    return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

void UseSettingsFrom(const Options& o) {
    Networking::NetworkSettings s = Networking::LoadNetworkSettings();
    if (o.port > 0) s.port = static_cast<uint16_t>(o.port);
    if (!o.announcementAddress.empty()) s.announcementAddress = o.announcementAddress;
    if (!o.bindAddress.empty()) s.bindAddress = o.bindAddress;
    Networking::UseNetworkSettings(s);
}

// What the machine knows of the actors, from the reports it receives (on a
// host, the logic's own): the list when the match ends, and the place of
// every player sampled through the match.
class ActorWatch {
public:
    ActorWatch() {
        using namespace EventTypes;
        m_registry.Register(EventUpdateCreateActor::GetStaticType(), [this](const EventSystem::IEvent& e) {
            if (const auto* c = dynamic_cast<const EventUpdateCreateActor*>(&e); c && c->GetPayload()) {
                const auto* d = c->GetPayload();
                Actor& a = m_actors[d->actorId];
                a.team = d->team;
                a.player = d->typeHash == GameLogicView::ActorTypes::Hash(GameLogicView::ActorTypes::kBot) ||
                           d->typeHash == GameLogicView::ActorTypes::Hash(GameLogicView::ActorTypes::kCharacter);
                a.position = d->position;
            }
            return false;
        });
        m_registry.Register(EventUpdateDeleteActor::GetStaticType(), [this](const EventSystem::IEvent& e) {
            if (const auto* d = dynamic_cast<const EventUpdateDeleteActor*>(&e); d && d->GetPayload())
                m_actors.erase(d->GetPayload()->actorId);
            return false;
        });
        m_registry.Register(EventUpdateCapPtCreated::GetStaticType(), [this](const EventSystem::IEvent& e) {
            if (const auto* c = dynamic_cast<const EventUpdateCapPtCreated*>(&e); c && c->GetPayload()) {
                const auto* d = c->GetPayload();
                char point[96];
                std::snprintf(point, sizeof point, "%d@%.2f,%.2f,%.2f", d->team, d->position.x, d->position.y,
                              d->position.z);
                m_capturePoints.push_back(point);
            }
            return false;
        });
        m_registry.Register(EventUpdateActorMove::GetStaticType(), [this](const EventSystem::IEvent& e) {
            if (const auto* m = dynamic_cast<const EventUpdateActorMove*>(&e); m && m->GetPayload()) {
                auto it = m_actors.find(m->GetPayload()->actorId);
                if (it != m_actors.end()) it->second.position = m->GetPayload()->position;
            }
            return false;
        });
    }

    // gameMs: this machine's game time, which a loaded machine keeps even
    // where its wall clock jumps ahead.
    void Sample(const char* who, long long gameMs) {
        const long long now = UnixMs();
        for (const auto& [id, a] : m_actors)
            if (a.player)
                Print("pos: %s actor=%d team=%d unix_ms=%lld x=%.3f y=%.3f z=%.3f t=%lld\n", who, id, a.team, now,
                      a.position.x, a.position.y, a.position.z, gameMs);
    }

    void PrintList(const char* who) {
        std::string ids, players;
        for (const auto& [id, a] : m_actors) {
            ids += (ids.empty() ? "" : ",") + std::to_string(id);
            if (a.player) players += (players.empty() ? "" : ",") + std::to_string(id) + ":" + std::to_string(a.team);
        }
        Print("actors: %s count=%zu ids=%s\n", who, m_actors.size(), ids.c_str());
        Print("players: %s %s\n", who, players.c_str());
        std::string points;
        for (const std::string& p : m_capturePoints) points += (points.empty() ? "" : ";") + p;
        Print("capture points: %s count=%zu at=%s\n", who, m_capturePoints.size(), points.c_str());
    }

private:
    struct Actor {
        int team = 255;
        bool player = false;
        Vector3 position;
    };
    std::map<int, Actor> m_actors;
    std::vector<std::string> m_capturePoints;  // "team@x,y,z" in the order they were reported
    EventSystem::EventRegistry m_registry;
};

// Steps the frame in real time.
class Pacer {
public:
    Pacer() : m_start(std::chrono::steady_clock::now()) {}
    void Wait() {
        ++m_frames;
        const auto due = m_start + std::chrono::milliseconds(m_frames * kFrame);
        const auto now = std::chrono::steady_clock::now();
        // A frame that ends past its moment (the machine was busy) runs the
        // next ones back to back until the game time catches up.
        if (now > due)
            m_worstLateMs = std::max<long long>(
                m_worstLateMs, std::chrono::duration_cast<std::chrono::milliseconds>(now - due).count());
        else
            std::this_thread::sleep_until(due);
    }
    long long Ms() const { return m_frames * kFrame; }
    // How far behind the game time ran the wall clock at worst, since the
    // last call.
    long long TakeWorstLateMs() {
        const long long worst = m_worstLateMs;
        m_worstLateMs = 0;
        return worst;
    }
    // True once every kSampleEveryMs of game time.
    bool SampleDue() {
        const long long slot = Ms() / kSampleEveryMs;
        if (slot == m_lastSample) return false;
        m_lastSample = slot;
        return true;
    }

private:
    std::chrono::steady_clock::time_point m_start;
    long long m_frames = 0;
    long long m_lastSample = 0;
    long long m_worstLateMs = 0;
};

// The joined player's commands: walk, turn, jump, pick up, walk on, throw,
// stop; the direction and the lengths drawn from the seed.
class Script {
public:
    explicit Script(int seed) {
        std::mt19937 rng(static_cast<uint32_t>(seed));
        const float angle = std::uniform_real_distribution<float>(0.0f, 6.2831853f)(rng);
        m_dir = Vector3(std::sin(angle), 0.0f, std::cos(angle));
        m_angle = angle;
        m_walk1 = 2000 + static_cast<int>(rng() % 1000);
        m_walk2 = 1500;
    }

    // Raises this frame's commands for the actor, t milliseconds into the script.
    void Step(int16_t actor, long long t) {
        using namespace EventTypes;
        auto say = [&](const char* what) {
            Print("script: t=%lld unix_ms=%lld %s dir=%.3f,%.3f\n", t, UnixMs(), what, m_dir.x, m_dir.z);
        };
        const long long turnAt = m_walk1, walk2From = m_walk1 + 300, throwAt = walk2From + m_walk2;
        if (t < m_walk1) {
            if (m_phase == 0) say("walk"), m_phase = 1;
            EventSystem::QueueEvent(std::make_shared<EventCommandActorMove>(actor, m_dir));
        } else if (m_phase == 1 && t >= turnAt) {
            say("stop turn jump pickup");
            EventSystem::QueueEvent(std::make_shared<EventCommandActorMove>(actor, Vector3(0, 0, 0)));
            const float h = m_angle * 0.5f;
            EventSystem::QueueEvent(std::make_shared<EventCommandActorTurn>(
                actor, Geometry::Quaternion(std::cos(h), 0.0f, std::sin(h), 0.0f)));
            EventSystem::QueueEvent(std::make_shared<EventCommandActorJump>(actor));
            EventSystem::QueueEvent(std::make_shared<EventCommandPickUpBlock>(actor));
            m_phase = 2;
        } else if (m_phase >= 2 && t >= walk2From && t < throwAt) {
            if (m_phase == 2) say("walk"), m_phase = 3;
            EventSystem::QueueEvent(std::make_shared<EventCommandActorMove>(actor, m_dir));
        } else if (m_phase == 3 && t >= throwAt) {
            say("throw stop");
            EventSystem::QueueEvent(std::make_shared<EventCommandThrowBlock>(actor, m_dir));
            EventSystem::QueueEvent(std::make_shared<EventCommandActorMove>(actor, Vector3(0, 0, 0)));
            m_phase = 4;
            say("done");
        }
    }

private:
    Vector3 m_dir;
    float m_angle = 0.0f;
    int m_walk1 = 0;
    int m_walk2 = 0;
    int m_phase = 0;
};

// The joined player as a fast display gives it: every frame of a display
// running at fps frames a second a walk, a turn and a view, and a press
// every half second (jump, pick up, throw in turn), for a number of seconds
// after the player has settled at its spawn point. The walk goes in one-
// second legs along a heading, forward and back (less far) in turn, so the
// player stays on a short line and ends ahead of its start; in the last
// second it only creeps, and its very last frame stops it. The heading, the
// view and the creep wobble a little from frame to frame, so every frame's
// command differs from the last: only the latest of a frame's walks stops
// the player, and only the latest turn and view end where the display's
// did. A display of another rate walks the same way over the same game time.
class SteadyInput {
public:
    static constexpr long long kSettleMs = 1500;
    static constexpr long long kPressEveryMs = 500;

    // Walk lengths of the legs and of the last second's creep (1 is the
    // full pace).
    static constexpr float kForward = 0.1f, kBack = 0.075f, kCreep = 0.005f;

    SteadyInput(int fps, double seconds, double headingDegrees)
        : m_fps(fps),
          m_lengthMs(static_cast<long long>(seconds * 1000.0)),
          m_angle(static_cast<float>(headingDegrees * 3.14159265358979 / 180.0)) {}

    // The walk of the leg under way at ms into the input (the creep of the
    // last second without its wobble).
    Vector3 WalkAt(long long ms) const {
        if (ms >= m_lengthMs - 1000) return Vector3(kCreep * std::sin(m_angle), 0.0f, kCreep * std::cos(m_angle));
        const long long leg = ms / 1000;
        const float a = LegHeading(leg);
        const float k = leg % 2 == 0 ? kForward : kBack;
        return Vector3(k * std::sin(a), 0.0f, k * std::cos(a));
    }
    // Where the walks take the player from its start, at the full pace of
    // 1 unit a second.
    Vector3 PlannedWay() const {
        Vector3 way(0.0f, 0.0f, 0.0f);
        for (long long ms = 0; ms < m_lengthMs; ms += 1000) {
            const long long leg = std::min<long long>(1000, m_lengthMs - ms);
            const Vector3 w = WalkAt(ms);
            way = way + w * (static_cast<float>(leg) / 1000.0f);
        }
        return way;
    }

    // Raises the commands of the display's frames up to t milliseconds into
    // the game (as a display would between two of the machine's frames).
    void Step(int16_t actor, long long t) {
        using namespace EventTypes;
        const long long ms = t - kSettleMs;
        if (ms < 0 || m_done) return;
        if (!m_started) {
            m_started = true;
            const Vector3 way = PlannedWay();
            Print("input: start fps=%d t=%lld unix_ms=%lld way=%.4f,%.4f\n", m_fps, t, UnixMs(), way.x, way.z);
        }
        const long long upTo = std::min(ms, m_lengthMs);
        const long long frames = upTo * m_fps / 1000, last = m_lengthMs * m_fps / 1000 - 1;
        for (; m_frame < frames; ++m_frame) {
            const long long at = m_frame * 1000 / m_fps;
            Vector3 walk = WalkAt(at);
            const float wobble = 0.05f * std::sin(0.37f * static_cast<float>(m_frame));
            const float a = LegHeading(at / 1000) + wobble;
            if (m_frame == last)
                walk = Vector3(0.0f, 0.0f, 0.0f);
            else if (at >= m_lengthMs - 1000)
                walk = Vector3(kCreep * std::sin(m_angle + 2.0f * wobble), 0.0f,
                               kCreep * std::cos(m_angle + 2.0f * wobble));
            if (at / 1000 != m_leg) {
                m_leg = at / 1000;
                Print("input: leg %lld t=%lld walk=%.4f,%.4f\n", m_leg, t, walk.x, walk.z);
            }
            m_lastHeading = a;
            m_lastView = Vector3(std::sin(a) * std::cos(-0.2f + wobble), std::sin(-0.2f + wobble),
                                 std::cos(a) * std::cos(-0.2f + wobble));
            EventSystem::QueueEvent(std::make_shared<EventCommandActorMove>(actor, walk));
            EventSystem::QueueEvent(std::make_shared<EventCommandActorTurn>(
                actor, Geometry::Quaternion(std::cos(0.5f * a), 0.0f, std::sin(0.5f * a), 0.0f)));
            EventSystem::QueueEvent(std::make_shared<EventHackActorView>(actor, m_lastView));
            m_sent += 3;
            // A press falls in the frame that shows its moment: a jump
            // half way through each leg, a pick-up or a throw (in turn)
            // where one leg ends and the next begins.
            for (; (m_presses + 1) * kPressEveryMs <= at; ++m_presses) {
                const long long press = m_presses + 1;
                if (press % 2 == 1) {
                    EventSystem::QueueEvent(std::make_shared<EventCommandActorJump>(actor));
                    ++m_jumps;
                } else if (press % 4 == 2) {
                    EventSystem::QueueEvent(std::make_shared<EventCommandPickUpBlock>(actor));
                    ++m_pickUps;
                } else {
                    // High, over the player's right: the block lands far
                    // away and never in the walk's way.
                    EventSystem::QueueEvent(std::make_shared<EventCommandThrowBlock>(
                        actor, Vector3(0.5f * std::sin(m_angle - 1.5707963f), 1.0f,
                                       0.5f * std::cos(m_angle - 1.5707963f))));
                    ++m_throws;
                }
                ++m_sent;
            }
        }
        if (ms >= m_lengthMs) {
            m_done = true;
            Print("input: done fps=%d frames=%lld sent=%lld jumps=%d pickups=%d throws=%d t=%lld unix_ms=%lld "
                  "heading=%.4f view=%.4f,%.4f,%.4f\n",
                  m_fps, m_frame, m_sent, m_jumps, m_pickUps, m_throws, t, UnixMs(),
                  std::atan2(std::sin(m_lastHeading), std::cos(m_lastHeading)), m_lastView.x, m_lastView.y,
                  m_lastView.z);
        }
    }
    bool Started() const { return m_started; }
    bool Done() const { return m_done; }

private:
    // Forward and back in turn.
    float LegHeading(long long leg) const { return leg % 2 == 0 ? m_angle : m_angle + 3.14159265f; }

    int m_fps;
    long long m_lengthMs;
    float m_angle;
    bool m_started = false;
    bool m_done = false;
    long long m_frame = 0;
    long long m_sent = 0;
    long long m_presses = 0;
    long long m_leg = -1;
    float m_lastHeading = 0.0f;
    Vector3 m_lastView;
    int m_jumps = 0, m_pickUps = 0, m_throws = 0;
};

// On the host: the commands the logic received for the joined players, and
// the walk each of its frames applied, in the host's game time.
class CommandCount {
public:
    CommandCount() {
        using namespace EventTypes;
        Count<EventCommandActorMove>(0);
        Count<EventCommandActorTurn>(1);
        Count<EventHackActorView>(2);
        Count<EventCommandActorJump>(3);
        Count<EventCommandPickUpBlock>(4);
        Count<EventCommandThrowBlock>(5);
        m_states.Register(EventCommandActorMove::GetStaticType(), [this](const EventSystem::IEvent& e) {
            if (const auto* d = dynamic_cast<const EventCommandActorMove*>(&e); d && d->GetPayload())
                if (auto it = m_walks.find(d->GetPayload()->actorId); it != m_walks.end()) {
                    it->second.walk = d->GetPayload()->direction;
                    it->second.given = true;
                }
            return false;
        });
        m_states.Register(EventCommandActorTurn::GetStaticType(), [this](const EventSystem::IEvent& e) {
            if (const auto* d = dynamic_cast<const EventCommandActorTurn*>(&e); d && d->GetPayload())
                if (auto it = m_walks.find(d->GetPayload()->actorId); it != m_walks.end()) {
                    const Vector3 f = d->GetPayload()->orientation.Rotate(Vector3(0.0f, 0.0f, 1.0f));
                    it->second.heading = std::atan2(f.x, f.z);
                }
            return false;
        });
        m_states.Register(EventHackActorView::GetStaticType(), [this](const EventSystem::IEvent& e) {
            if (const auto* d = dynamic_cast<const EventHackActorView*>(&e); d && d->GetPayload())
                if (auto it = m_walks.find(d->GetPayload()->actorId); it != m_walks.end())
                    it->second.view = d->GetPayload()->viewDirection;
            return false;
        });
    }
    void Watch(int actor) {
        m_counts[actor];
        m_walks[actor];
    }

    // Once a frame, between the commands and the logic's update of frameMs:
    // the walk the update applies. A walk that differs from the one of the
    // leg under way by more than a wobble begins a new leg, told with where
    // the player stands as it begins (lateMs: how late the host has run at
    // worst since the last leg). The way is where the applied walks take the
    // player at the logic's pace.
    void Frame(GameLogicView::MiravGameLogic& logic, long long gameMs, int frameMs, long long lateMs) {
        const float speed = GameLogicView::GetRulesSettings().playerSpeed;
        m_lateMs = std::max(m_lateMs, lateMs);
        for (auto& [actor, w] : m_walks) {
            if (!w.given) continue;
            const float change = std::sqrt((w.walk - w.leg).LengthSquared());
            const float size = std::max(std::sqrt(w.walk.LengthSquared()), std::sqrt(w.leg.LengthSquared()));
            if (w.legs == 0 || change > 0.25f * size || (change > 0.0f && std::min(w.walk.LengthSquared(), w.leg.LengthSquared()) == 0.0f)) {
                GameLogicView::Player* player = logic.GetPlayerManager().GetPlayer(static_cast<uint16_t>(actor));
                const Vector3 at = player ? player->GetPosition() : Vector3(0.0f, 0.0f, 0.0f);
                Sim::Print("host: leg actor=%d n=%d t=%lld walk=%.4f,%.4f at=%.3f,%.3f late_ms=%lld\n", actor, w.legs,
                           gameMs, w.walk.x, w.walk.z, at.x, at.z, m_lateMs);
                m_lateMs = 0;
                w.leg = w.walk;
                ++w.legs;
            }
            w.way = w.way + w.walk * (speed * static_cast<float>(frameMs) / 1000.0f);
        }
    }
    void Print() const {
        for (const auto& [actor, c] : m_counts)
            Sim::Print("host: commands actor=%d walks=%llu turns=%llu views=%llu jumps=%llu pickups=%llu throws=%llu\n",
                       actor, c[0], c[1], c[2], c[3], c[4], c[5]);
        for (const auto& [actor, w] : m_walks)
            Sim::Print("host: applied actor=%d way=%.4f,%.4f walk=%.4f,%.4f heading=%.4f view=%.4f,%.4f,%.4f\n", actor,
                       w.way.x, w.way.z, w.walk.x, w.walk.z, w.heading, w.view.x, w.view.y, w.view.z);
    }

private:
    struct Walks {
        bool given = false;
        Vector3 walk, leg, way;  // the latest, the leg's first, and where they lead
        int legs = 0;
        float heading = 0.0f;
        Vector3 view;
    };
    std::map<int, Walks> m_walks;
    long long m_lateMs = 0;
    EventSystem::EventRegistry m_states;  // a registry holds one listener of a kind

    template <class E>
    void Count(int column) {
        m_registry.Register(E::GetStaticType(), [this, column](const EventSystem::IEvent& e) {
            if (const auto* typed = dynamic_cast<const E*>(&e); typed && typed->GetPayload()) {
                auto it = m_counts.find(typed->GetPayload()->actorId);
                if (it != m_counts.end()) ++it->second[column];
            }
            return false;
        });
    }
    std::map<int, std::array<unsigned long long, 6>> m_counts;
    EventSystem::EventRegistry m_registry;
};

// The host's flags as its rules keep them: per team (0, then 1), the flags
// lost (captured), carried and lying dropped. Empty before the level is
// loaded.
std::string FlagSummary(GameLogicView::MiravGameLogic& logic) {
    const GameLogicView::ScoreMan* score = logic.GetScoreMan();
    if (!score) return {};
    int carried[2] = {0, 0}, dropped[2] = {0, 0};
    for (const auto& [id, flag] : logic.GetFlagMan().Flags()) {
        const int team = flag.GetTeam() == 0 ? 0 : 1;
        carried[team] += flag.GetState() == GameLogicView::FlagState::kCarried;
        dropped[team] += flag.GetState() == GameLogicView::FlagState::kDropped;
    }
    char text[128];
    std::snprintf(text, sizeof text, "lost=%d,%d carried=%d,%d dropped=%d,%d",
                  score->GetStartFlags() - score->GetFlagsLeft(0), score->GetStartFlags() - score->GetFlagsLeft(1),
                  carried[0], carried[1], dropped[0], dropped[1]);
    return text;
}

// The host's scripted flag moves (--flag-script). Each step puts a flag, or
// this machine's player, where the match's rules act on it, and waits until
// they have: a capture counted, a flag taken, a flag lying off its home. The
// rules do the rest as in any match (the reports, the score, the flag's
// removal); a step the rules did not take up is tried again a few times.
class FlagScript {
public:
    explicit FlagScript(const std::string& steps) {
        for (size_t at = 0; at + 1 < steps.size(); at += 3)
            m_steps.push_back({steps[at], static_cast<uint8_t>(steps[at + 1] - '0')});
    }
    bool Done() const { return m_next >= m_steps.size(); }
    bool Failed() const { return m_failed; }

    // Once a frame, after the logic's update.
    void Frame(GameLogicView::MiravGameLogic& logic, int localActor) {
        if (Done() || m_failed || !logic.GetScoreMan() || localActor < 0) return;
        const Step& step = m_steps[m_next];
        if (m_tries > 0 && Taken(logic, step)) {
            Print("host: flag script step %zu %c%d done unix_ms=%lld\n", m_next + 1, step.kind, step.team, UnixMs());
            ++m_next;
            m_tries = 0;
            m_sinceTry = 0;
            if (Done()) Print("host: flag script done unix_ms=%lld\n", UnixMs());
            return;
        }
        // Half a second of game time for the rules to act before a new try.
        if (m_tries > 0 && ++m_sinceTry < 30) return;
        if (m_tries >= kTries || !Act(logic, step, localActor)) {
            m_failed = true;
            Print("host: flag script step %zu %c%d failed\n", m_next + 1, step.kind, step.team);
            return;
        }
        ++m_tries;
        m_sinceTry = 0;
    }

private:
    static constexpr int kTries = 20;
    struct Step {
        char kind;  // c captured, g taken by this machine's player, d knocked off its home
        uint8_t team;
    };

    // The team's flag of lowest id in one of the states (-1: any but carried).
    static GameLogicView::Flag* FirstFlag(GameLogicView::MiravGameLogic& logic, uint8_t team, int32_t state) {
        for (auto& [id, flag] : const_cast<GameLogicView::FlagMan::Map&>(logic.GetFlagMan().Flags())) {
            if (flag.GetTeam() != team || !flag.GetActor() || !flag.GetActor()->body) continue;
            if (state < 0 ? flag.GetState() != GameLogicView::FlagState::kCarried : flag.GetState() == state) return &flag;
        }
        return nullptr;
    }
    static void Place(GameLogicView::Actor& actor, const Vector3& at) {
        actor.body->SetPosition(at);
        actor.StopBody();
    }

    bool Taken(GameLogicView::MiravGameLogic& logic, const Step& step) const {
        if (step.kind == 'c') return logic.GetScoreMan()->GetFlagsLeft(step.team) < m_leftBefore;
        GameLogicView::Flag* flag = logic.GetFlagMan().GetFlag(m_flag);
        if (!flag) return false;
        return flag->GetState() ==
               (step.kind == 'g' ? GameLogicView::FlagState::kCarried : GameLogicView::FlagState::kDropped);
    }

    bool Act(GameLogicView::MiravGameLogic& logic, const Step& step, int localActor) {
        using namespace GameLogicView;
        if (m_tries == 0) m_leftBefore = logic.GetScoreMan()->GetFlagsLeft(step.team);
        if (step.kind == 'c') {
            // Onto a capture point of the other team: the flag counts as
            // knocked off its home first, then as captured there.
            Flag* flag = FirstFlag(logic, step.team, -1);
            const std::vector<Vector3>* points = logic.GetCapMan() ? logic.GetCapMan()->GetCapturePoints(step.team == 0 ? 1 : 0) : nullptr;
            if (!flag || !points || points->empty()) return false;
            flag->SetStruck();  // as a thrown block would, so its move counts
            Place(*flag->GetActor(), points->front());
            return true;
        }
        if (m_tries == 0) {
            Flag* flag = FirstFlag(logic, step.team, FlagState::kHome);
            if (!flag) return false;
            m_flag = flag->GetId();
        }
        Flag* flag = logic.GetFlagMan().GetFlag(m_flag);
        if (!flag || !flag->GetActor()) return false;
        if (step.kind == 'g') {
            ActorPtr player = logic.GetActor(static_cast<uint16_t>(localActor));
            if (!player || !player->body || player->GetTeam() == step.team) return false;
            Place(*player, flag->GetPosition());
            return true;
        }
        // Six units off its home, on the ground and away from every player
        // (a team-mate would bring it home, an enemy take it), where it lies
        // until the match ends: its return timer outlasts any run.
        RulesSettings rules = GetRulesSettings();
        rules.flagRespawnTime = 24u * 3600u * 1000u;
        SetRulesSettings(rules);
        std::vector<Player*> players;
        logic.GetPlayerManager().GetTeamPlayers(players, 0);
        logic.GetPlayerManager().GetTeamPlayers(players, 1);
        Vector3 out = flag->GetHome();
        out.y = 0.0f;
        const float length = std::sqrt(out.LengthSquared());
        out = length > 0.01f ? out * (1.0f / length) : Vector3(1.0f, 0.0f, 0.0f);
        const Vector3 half = logic.GroundHalfExtents();
        for (const Vector3& direction : {out, Vector3(out.z, 0.0f, -out.x), Vector3(-out.z, 0.0f, out.x), out * -1.0f}) {
            const Vector3 at = flag->GetHome() + direction * 6.0f;
            if (half.x > 0.0f && (std::fabs(at.x) > half.x - 2.0f || std::fabs(at.z) > half.z - 2.0f)) continue;
            bool clear = true;
            for (const Player* p : players) clear = clear && (p->GetPosition() - at).LengthSquared() > 64.0f;
            if (!clear) continue;
            flag->SetStruck();  // knocked there by a blow, not slid
            Place(*flag->GetActor(), at);
            return true;
        }
        return false;
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    int m_tries = 0;
    int m_sinceTry = 0;
    bool m_failed = false;
    int32_t m_leftBefore = 0;
    uint16_t m_flag = 0xFFFF;
};

void SetCommonState(const Options& o, bool joining) {
    GlobalGameState* state = GlobalGameState::Instance();
    state->SetFlag(GlobalGameState::kTeam, static_cast<uint8_t>(joining ? o.team : 0));
    state->SetFlag(GlobalGameState::kLevel, static_cast<uint8_t>(o.level));
    state->SetFlag(GlobalGameState::kGameMode, 0);
    state->SetFlag(GlobalGameState::kMultiplayer, 1);
    state->SetFlag(GlobalGameState::kJoiningMachine, joining ? 1 : 0);
    state->SetFlag(GlobalGameState::kGameStarted, 0);
    state->SetFlag(GlobalGameState::kClientIdAssigned, 0);
    state->SetFlag(GlobalGameState::kPaused, 0);
    state->SetFlag(GlobalGameState::kSkipTutorial, 1);
}

}  // namespace

int RunHost(const Options& o) {
    using namespace EventTypes;
    EventSystem::EventManager::Instance().Reset();
    UseSettingsFrom(o);
    SetCommonState(o, false);
    int result = 0;
    {
        GameLogicView::MiravGameLogic logic(nullptr);
        logic.SetTeamSizeOverride(o.teamSize);
        auto view = std::make_shared<GameLogicView::NetworkServerView>(&logic);
        logic.AddGameView(view);
        Print("host: port=%u announce=%s\n", view->GetManager()->GetBoundPort(),
              view->GetManager()->GetSettings().announcementAddress.c_str());
        Print("host: player speed=%.3f\n", GameLogicView::GetRulesSettings().playerSpeed);

        ActorWatch watch;
        CommandCount commands;
        EventSystem::EventRegistry listen;
        int localActor = -1;
        bool over = false;
        long long gameMs = 0;  // the game time of the frame being run
        int takeovers = 0;     // of joined machines' players by bots
        long long endAt = -1;  // the game time --end-after-takeovers ends the match at
        listen.Register(EventUpdateGameIDs::GetStaticType(), [&](const EventSystem::IEvent& e) {
            const auto* d = dynamic_cast<const EventUpdateGameIDs*>(&e)->GetPayload();
            if (localActor < 0) {
                // This machine's own player plays as a bot, or stands idle.
                localActor = d->actorId;
                if (!o.idleLocal)
                    EventSystem::QueueEvent(std::make_shared<Networking::EventClientToBot>(d->actorId, d->team));
            } else {
                Print("host: joined actor=%d team=%d unix_ms=%lld\n", d->actorId, d->team, UnixMs());
                commands.Watch(d->actorId);
            }
            return false;
        });
        listen.Register(EventUpdateActorDeath::GetStaticType(), [&](const EventSystem::IEvent& e) {
            if (const auto* d = dynamic_cast<const EventUpdateActorDeath*>(&e); d && d->GetPayload())
                Print("host: death actor=%d killer=%d unix_ms=%lld\n", d->GetPayload()->actorId,
                      d->GetPayload()->killerId, UnixMs());
            return false;
        });
        listen.Register(Networking::EventClientToBot::GetStaticType(), [&](const EventSystem::IEvent& e) {
            const auto* d = dynamic_cast<const Networking::EventClientToBot*>(&e)->GetPayload();
            if (d->actorId != localActor) {
                Print("host: bot takes over actor=%d team=%d unix_ms=%lld t=%lld\n", d->actorId, d->team, UnixMs(),
                      gameMs);
                if (++takeovers == o.endAfterTakeovers) endAt = gameMs + 1000;
            }
            return false;
        });
        listen.Register(EventUpdateGameOver::GetStaticType(), [&](const EventSystem::IEvent&) {
            if (!over) {
                over = true;
                watch.PrintList("host");
                Print("host: game over unix_ms=%lld\n", UnixMs());
            }
            return false;
        });
        EventSystem::QueueEvent(std::make_shared<EventUpdateInitializeGameLogic>(0));

        const long long total = static_cast<long long>(o.minutes * 60000.0);
        long long overAt = -1;
        bool groundShown = false;
        std::unique_ptr<FlagScript> script;
        if (!o.flagScript.empty()) script = std::make_unique<FlagScript>(o.flagScript);
        std::string shownFlags;
        // The cost of a frame (the queue and the logic with its network
        // view), once the level is loaded: on the wall clock, and in the
        // processor time this thread spent, which other programs on a busy
        // machine do not lengthen.
        double worstMs = 0.0, sumMs = 0.0, worstCpuMs = 0.0, sumCpuMs = 0.0;
        long long timed = 0;
        auto cpuMs = [] {
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1.0e6;
        };
        Pacer pace;
        while (true) {
            gameMs = pace.Ms();
            const auto before = std::chrono::steady_clock::now();
            const double cpuBefore = cpuMs();
            EventSystem::ProcessEventQueue();
            commands.Frame(logic, pace.Ms(), kFrame, pace.TakeWorstLateMs());
            logic.OnUpdate(kFrame);
            const double cpu = cpuMs() - cpuBefore;
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
            if (pace.Ms() > 2000) {
                worstMs = std::max(worstMs, ms);
                sumMs += ms;
                worstCpuMs = std::max(worstCpuMs, cpu);
                sumCpuMs += cpu;
                ++timed;
            }
            if (script) {
                script->Frame(logic, localActor);
                if (script->Failed()) {
                    result = kExitFlagScript;
                    break;
                }
            }
            if (const std::string flags = FlagSummary(logic); !flags.empty() && flags != shownFlags) {
                shownFlags = flags;
                Print("host: flags %s unix_ms=%lld\n", flags.c_str(), UnixMs());
            }
            if (!groundShown && logic.GroundHalfExtents().x > 0.0f) {
                groundShown = true;
                Print("host: ground half=%.2f,%.2f\n", logic.GroundHalfExtents().x, logic.GroundHalfExtents().z);
            }
            pace.Wait();
            if (pace.SampleDue()) watch.Sample("host", pace.Ms());
            if (!over && (pace.Ms() >= total || (endAt >= 0 && pace.Ms() >= endAt)) && overAt < 0) {
                EventSystem::QueueEvent(std::make_shared<EventUpdateGameOver>(255, 0));
                overAt = pace.Ms();
            }
            if (over && overAt < 0) overAt = pace.Ms();
            // Long enough for the joined machines to have every report.
            if (over && pace.Ms() - overAt > 2000) break;
        }
        const auto* manager = view->GetManager();
        Print("host: frame_ms mean=%.3f worst=%.3f frames=%lld cpu_mean=%.3f cpu_worst=%.3f\n",
              timed ? sumMs / static_cast<double>(timed) : 0.0, worstMs, timed,
              timed ? sumCpuMs / static_cast<double>(timed) : 0.0, worstCpuMs);
        if (const auto* door = dynamic_cast<const Networking::ServerEventHandler*>(manager->GetHandler())) {
            const auto& j = door->GetJoinStats();
            Print("host: joins attempts=%llu challenges=%llu limited=%llu admitted=%llu replaced=%llu kept=%llu left=%llu "
                  "stale=%llu refused=%llu pending=%zu sources=%zu\n",
                  static_cast<unsigned long long>(j.attempts), static_cast<unsigned long long>(j.challenges),
                  static_cast<unsigned long long>(j.rateLimited), static_cast<unsigned long long>(j.admitted),
                  static_cast<unsigned long long>(j.replaced), static_cast<unsigned long long>(j.keptLive),
                  static_cast<unsigned long long>(j.left),
                  static_cast<unsigned long long>(j.staleAcks), static_cast<unsigned long long>(door->GetRefusedCount()),
                  door->GetJoinGate().PendingCount(), door->GetJoinGate().SourceCount());
            const auto& c = door->GetCommandStats();
            Print("host: joined commands states=%llu replaced=%llu presses=%llu refused_presses=%llu\n",
                  static_cast<unsigned long long>(c.states), static_cast<unsigned long long>(c.replaced),
                  static_cast<unsigned long long>(c.presses), static_cast<unsigned long long>(c.refusedPresses));
        }
        commands.Print();
        Print("host: done connected=%d dropped=%llu received=%llu\n", manager->GetConnectedCount(),
              static_cast<unsigned long long>(manager->GetStats().dropped),
              static_cast<unsigned long long>(manager->GetStats().datagramsReceived));
        logic.RemoveGameView(view->GetViewId());
    }
    EventSystem::EventManager::Instance().Reset();
    return result;
}

namespace {

// One join: finds or asks the host, plays until the match ends or the stay
// is over, and leaves (the logic's end tells the host).
int JoinOnce(const Options& o, int n) {
    using namespace EventTypes;
    int result = kExitOk;
    GameLogicView::NetworkClientLogic logic(nullptr);
    Networking::NetworkManager* manager = logic.GetManager();
    // The address was checked before anything was printed (CheckJoinAddress).
    sockaddr_in wanted{};
    const bool any = o.joinAddress == "any";
    if (!any && !Networking::MakeAddress(o.joinAddress, manager->GetSettings().port, wanted)) return kExitUsage;
    Print("join: port=%u join=%d of %d unix_ms=%lld\n", manager->GetBoundPort(), n, o.joins, UnixMs());
    // Made when the player clicks "join", as the human view makes its HUD
    // then: it hears everything the host sends.
    std::unique_ptr<HudWatch> hud;
    if (o.hud) hud = std::make_unique<HudWatch>();
    ActorWatch watch;
    EventSystem::EventRegistry listen;
    bool asked = false;
    bool over = false;
    int ownActor = -1;
    if (!any) {
        // Straight to the host: the join request goes to its game port, and
        // its announcements are not needed.
        asked = true;
        Print("join: asking %s\n", AddressText(wanted).c_str());
        EventSystem::QueueEvent(std::make_shared<Networking::EventConnectToServer>(-1, wanted));
    }
    listen.Register(Networking::EventUpdateServerList::GetStaticType(), [&](const EventSystem::IEvent& e) {
        const auto* d = dynamic_cast<const Networking::EventUpdateServerList*>(&e)->GetPayload();
        Print("join: heard %s name=%s players=%d\n", AddressText(d->address).c_str(), d->gameName.c_str(),
              d->players);
        if (asked) return true;
        asked = true;
        EventSystem::QueueEvent(std::make_shared<Networking::EventConnectToServer>(d->socket, d->address));
        return true;
    });
    listen.Register(EventUpdateGameIDs::GetStaticType(), [&](const EventSystem::IEvent& e) {
        const auto* d = dynamic_cast<const EventUpdateGameIDs*>(&e)->GetPayload();
        if (ownActor < 0) {
            ownActor = d->actorId;
            Print("join: joined actor=%d team=%d id=%d unix_ms=%lld\n", d->actorId, d->team, manager->GetOwnId(),
                  UnixMs());
        }
        return false;
    });
    listen.Register(EventUpdateGameOver::GetStaticType(), [&](const EventSystem::IEvent&) {
        if (!over && ownActor < 0) {
            // The host never answered our attempt (the silence limit ended
            // it): no match of ours ended. Ask again while the wait lasts.
            Print("join: the host did not answer; asking again unix_ms=%lld\n", UnixMs());
            if (any)
                asked = false;
            else
                EventSystem::QueueEvent(std::make_shared<Networking::EventConnectToServer>(-1, wanted));
            return false;
        }
        if (!over) {
            over = true;
            const bool silent = manager->GetPeer(0) == nullptr;
            watch.PrintList("join");
            Print("join: game over%s unix_ms=%lld\n", silent ? " (host silent)" : "", UnixMs());
            if (silent) result = kExitHostSilent;
        }
        return false;
    });

    Script script(o.seed);
    SteadyInput steady(o.inputFps > 0 ? o.inputFps : 60, o.inputSeconds, o.inputHeading);
    long long startedAt = -1;
    bool settledShown = false;
    Pacer pace;
    const long long wait = static_cast<long long>(o.joinWaitSeconds * 1000.0);
    const long long stay = static_cast<long long>(o.staySeconds * 1000.0);
    // The reports sent with the start of the game are all in by then.
    constexpr long long kSettleMs = 1000;
    while (!over) {
        EventSystem::ProcessEventQueue();
        logic.OnUpdate(kFrame);
        if (hud) hud->Update(kFrame);
        pace.Wait();
        if (pace.SampleDue()) watch.Sample("join", pace.Ms());
        const bool started = GlobalGameState::Instance()->GetFlag(GlobalGameState::kGameStarted) != 0;
        if (started && ownActor >= 0) {
            if (startedAt < 0) startedAt = pace.Ms();
            const long long playing = pace.Ms() - startedAt;
            if (!o.idleLocal) {
                if (o.inputFps > 0) {
                    const bool wasStarted = steady.Started(), wasDone = steady.Done();
                    steady.Step(static_cast<int16_t>(ownActor), playing);
                    // How late this machine ran while it gave the input.
                    if (!wasStarted && steady.Started()) pace.TakeWorstLateMs();
                    if (!wasDone && steady.Done()) Print("input: late_ms=%lld\n", pace.TakeWorstLateMs());
                } else
                    script.Step(static_cast<int16_t>(ownActor), playing);
            }
            if (hud && !settledShown && playing >= kSettleMs) {
                settledShown = true;
                Print("join: hud join=%d settled %s unix_ms=%lld\n", n, hud->Describe().c_str(), UnixMs());
            }
            if (stay > 0 && playing >= stay) {
                if (hud) Print("join: hud join=%d leaving %s unix_ms=%lld\n", n, hud->Describe().c_str(), UnixMs());
                Print("join: leaving join=%d unix_ms=%lld\n", n, UnixMs());
                break;
            }
        } else if (pace.Ms() > wait) {
            if (any)
                Print("join: no game joined within %.0f s (waited for a host's announcement%s)\n", o.joinWaitSeconds,
                      asked ? " and then for its game" : "; none was heard");
            else
                Print("join: no game joined within %.0f s (asked the host at %s; it took us into no game)\n",
                      o.joinWaitSeconds, AddressText(wanted).c_str());
            result = kExitNotJoined;
            break;
        }
    }
    EventSystem::ProcessEventQueue();
    return result;
}

}  // namespace

int RunJoin(const Options& o) {
    EventSystem::EventManager::Instance().Reset();
    UseSettingsFrom(o);
    int result = kExitOk;
    // A machine that leaves and joins again keeps what a game keeps between
    // two joins: the process, its event manager and its global state.
    for (int n = 1; n <= o.joins && result == kExitOk; ++n) {
        SetCommonState(o, true);
        result = JoinOnce(o, n);
        // What the ended join left queued goes before the next begins.
        EventSystem::ProcessEventQueue();
    }
    EventSystem::EventManager::Instance().Reset();
    return result;
}

}  // namespace Sim
