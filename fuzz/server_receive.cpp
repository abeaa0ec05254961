// The host's receive path after the packet reader: a host's network manager
// with its server event handler and a running game logic, fed datagrams
// built from the input (raw bytes, and packets of commands with any numbers,
// any actor, any sender id, any acknowledgement), join attempts, echoes of
// the challenges that really came back on loopback, time and logic frames.
// Whatever arrives: no crash; the host never holds more machines than slots
// and its join tables stay bounded; every command handed to the logic names
// a joined machine's own actor and is one a local player could give (a walk
// no longer than 1 and level, unit aim and view, an upright turn); and the
// players stay at finite places.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Quiet.h"
#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/NetworkEvents.h"
#include "gamelogic/Actor.h"
#include "gamelogic/MiravGameLogic.h"
#include "gamelogic/Player.h"
#include "gamelogic/PlayerManager.h"
#include "networking/Connection.h"
#include "networking/JoinGate.h"
#include "networking/NetworkManager.h"
#include "networking/NetworkSettings.h"
#include "networking/Packet.h"
#include "networking/ServerEventHandler.h"

namespace {

using namespace Networking;
using Geometry::Quaternion;
using Geometry::Vector3;
using EventPtr = std::shared_ptr<EventSystem::IEvent>;

// Reads the fuzz input from the front as a cursor. Once it runs out, every read yields zeros
// instead of failing, so a short input still drives a whole step.
class Input {
public:
    Input(const uint8_t* d, size_t n) : m_d(d), m_n(n) {}
    bool Done() const { return m_i >= m_n; }
    // Past the end this returns 0 without moving the cursor, so Done stays true.
    uint8_t Byte() { return m_i < m_n ? m_d[m_i++] : 0; }
    uint16_t Short() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    float Float() {
        uint32_t bits = 0;
        // Byte k fills bits 8k to 8k+7, and memcpy puts the raw pattern into the float. Any value
        // can come out, including NaN and infinity, which is what the command checks must cope
        // with.
        for (int k = 0; k < 4; ++k) bits |= static_cast<uint32_t>(Byte()) << (8 * k);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // Stops at the end of the input, so the vector can be shorter than n.
    std::vector<uint8_t> Bytes(size_t n) {
        std::vector<uint8_t> out;
        while (n-- > 0 && !Done()) out.push_back(Byte());
        return out;
    }

private:
    const uint8_t* m_d;
    size_t m_n;
    size_t m_i = 0;
};

// A machine's socket on loopback: where the host's answers really go.
struct Machine {
    int fd = -1;
    sockaddr_in address{};
    Machine() {
        // Non-blocking, so Take can drain the socket without waiting.
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        // Port 0 lets the system choose a free port.
        MakeAddress("127.0.0.1", 0, address);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t len = sizeof address;
        // Reads back the port that bind chose, so address is the exact source the host sees and
        // answers to.
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len);
    }
    // Collects everything waiting at the socket, at most 4096 datagrams. recv returns -1 on an
    // empty non-blocking socket, which ends the loop. A datagram longer than 2048 bytes is cut
    // short.
    std::vector<std::vector<uint8_t>> Take() const {
        std::vector<std::vector<uint8_t>> out;
        uint8_t buf[2048];
        for (int k = 0; k < 4096; ++k) {
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.emplace_back(buf, buf + n);
        }
        return out;
    }
};

// Built once per process and shared by every input, so the logic and the players carry over from
// one input to the next.
struct World {
    std::unique_ptr<GameLogicView::MiravGameLogic> logic;
    std::vector<uint16_t> actors;  // three players
    Machine machines[4];           // the last one never joins
};

World& TheWorld() {
    // Held through a static pointer that is never freed, so it lives for the whole run.
    static World* world = [] {
        Fuzz::Quiet();
        // Relative paths the logic opens resolve against the data folder.
        if (chdir(MIRAV_SOURCE_DIR "/data") != 0) std::abort();
        NetworkSettings s;
        s.port = 0;
        s.bindAddress = "127.0.0.1";
        s.announcementAddress = "127.0.0.1";
        UseNetworkSettings(s);
        auto* w = new World;
        w->logic = std::make_unique<GameLogicView::MiravGameLogic>(nullptr);
        // The logic is first initialised, then marked started, before any actor is created.
        w->logic->OnInitializeGameLogic(EventTypes::EventUpdateInitializeGameLogic(0));
        w->logic->SetState(GameLogicView::MiravGameLogic::kStarted);
        // A plane scaled by 10 and lowered to y = -5, under the characters.
        GameLogicView::ActorCreateInfo ground;
        ground.params.SetType(GameLogicView::ActorTypes::kPlane);
        ground.params.team = 1;
        ground.params.objectStateId = 5;
        ground.scale = Vector3(10.0f, 10.0f, 10.0f);
        ground.position = Vector3(0.0f, -5.0f, 0.0f);
        w->logic->CreateActor(ground);
        // Three characters, on teams 0, 1 and 0, placed at x = 0, 3 and 6. Team 0 gets state id 1
        // and team 1 gets state id 3.
        for (uint8_t team : {uint8_t{0}, uint8_t{1}, uint8_t{0}}) {
            GameLogicView::ActorCreateInfo info;
            info.params.SetType(GameLogicView::ActorTypes::kCharacter);
            info.params.team = team;
            info.params.objectStateId = team == 0 ? 1 : 3;
            info.position = Vector3(static_cast<float>(w->actors.size()) * 3.0f, 1.0f, 0.0f);
            const GameLogicView::ActorPtr a = w->logic->CreateActor(info);
            // Stopping here guarantees that actors always holds three ids, which the later % 3
            // picks rely on.
            if (!a) std::abort();
            w->actors.push_back(a->actorId);
        }
        // One zero-length tick and a queue drain settle the creation events before the first
        // input.
        w->logic->GetProcessManager().UpdateProcesses(0);
        EventSystem::ProcessEventQueue();
        return w;
    }();
    return *world;
}

// Builds the bytes of one datagram. The header fields are set after the optional event is added
// and are then written last, so the header reflects them.
std::vector<uint8_t> Datagram(uint8_t sender, uint16_t id, uint16_t ack, bool reliable, uint16_t previous,
                              const EventPtr& event) {
    Packet p(sender);
    if (event) p.AddIndexedEvent(event);
    p.reliable = reliable ? 1 : 0;
    p.id = id;
    p.ack = ack;
    p.previousReliableId = previous;
    p.WriteHeader();
    return std::vector<uint8_t>(p.Data(), p.Data() + p.DatagramSize());
}

// Reads three floats first, then a selector byte taken mod 12. For example, a selector of 25 gives
// 1, a turn, which reads a fourth float for w. Cases 8 to 10 ignore actor. Case 11 gives an actor
// update, which a machine should not be able to pass on.
EventPtr Command(Input& in, int16_t actor) {
    using namespace EventTypes;
    const Vector3 v(in.Float(), in.Float(), in.Float());
    switch (in.Byte() % 12) {
    case 0: return std::make_shared<EventCommandActorMove>(actor, v);
    case 1: return std::make_shared<EventCommandActorTurn>(actor, Quaternion(in.Float(), v.x, v.y, v.z));
    case 2: return std::make_shared<EventCommandThrowBlock>(actor, v);
    case 3: return std::make_shared<EventHackActorView>(actor, v);
    case 4: return std::make_shared<EventCommandActorJump>(actor);
    case 5: return std::make_shared<EventCommandPickUpBlock>(actor);
    case 6: return std::make_shared<EventCommandPlaceBlock>(actor);
    case 7: return std::make_shared<EventCommandWhistle>(actor);
    case 8: return std::make_shared<EventClientLeaving>(in.Byte() % 4);
    case 9: return std::make_shared<EventClientIsAlive>(in.Byte() % 4);
    case 10: return std::make_shared<EventClientConnect>(in.Byte());
    default: return std::make_shared<EventTypes::EventUpdateActorMove>(actor, v, Quaternion(1, 0, 0, 0));
    }
}

// Absolute tolerance of 0.001.
bool Near(float a, float b) { return std::fabs(a - b) < 1e-3f; }

// What the host hands to its logic: the joined machines' own commands, in a
// form a local player could give.
using Owners = std::vector<int16_t>;

// The actor ids of the occupied slots whose connection has been given an actor, meaning actorId is
// not -1.
Owners OwnersOf(const NetworkManager& host) {
    Owners out;
    for (uint8_t slot = 0; slot < host.GetSlotCount(); ++slot)
        if (const Connection* c = host.GetPeer(slot); c && c->actorId != -1) out.push_back(c->actorId);
    return out;
}

// The events handed over from `from` on; owners: the joined machines' actors
// before and after the datagram that brought them.
void CheckHandedOver(const NetworkManager::EventList& incoming, size_t from, const Owners& owners) {
    using namespace EventTypes;
    // Starts at from, so events checked after earlier steps are not checked twice.
    for (size_t i = from; i < incoming.size(); ++i) {
        const EventPtr& e = incoming[i];
        // Connect events reach the logic without an owner check.
        if (dynamic_cast<const EventClientConnect*>(e.get())) continue;
        int16_t actor = -1;
        if (const auto* m = dynamic_cast<const EventCommandActorMove*>(e.get())) {
            const Vector3 d = m->GetPayload()->direction;
            // A move must be level (y exactly 0), with horizontal length at most 1 plus 1e-5. For
            // example, (0.6, 0, 0.8) has length 1 and passes, while (0.8, 0, 0.8) at about 1.13
            // aborts.
            if (!d.IsFinite() || d.y != 0.0f || std::hypot(d.x, d.z) > 1.0f + 1e-5f) std::abort();
            actor = m->GetPayload()->actorId;
        } else if (const auto* t = dynamic_cast<const EventCommandThrowBlock*>(e.get())) {
            // The throw direction must be a unit vector within Near's tolerance.
            if (!t->GetPayload()->direction.IsFinite() || !Near(t->GetPayload()->direction.Length(), 1.0f)) std::abort();
            actor = t->GetPayload()->actorId;
        } else if (const auto* v = dynamic_cast<const EventHackActorView*>(e.get())) {
            if (!v->GetPayload()->viewDirection.IsFinite() || !Near(v->GetPayload()->viewDirection.Length(), 1.0f))
                std::abort();
            actor = v->GetPayload()->actorId;
        } else if (const auto* r = dynamic_cast<const EventCommandActorTurn*>(e.get())) {
            const Quaternion q = r->GetPayload()->orientation;
            // Rotating the up axis must leave it pointing up, so the turn is about the vertical
            // axis only.
            if (!q.IsFinite() || !Near(q.Rotate(Vector3(0, 1, 0)).y, 1.0f)) std::abort();
            actor = r->GetPayload()->actorId;
        } else if (const auto* j = dynamic_cast<const EventCommandActorJump*>(e.get())) {
            actor = j->GetPayload()->actorId;
        } else if (const auto* p = dynamic_cast<const EventCommandPickUpBlock*>(e.get())) {
            actor = p->GetPayload()->actorId;
        } else if (const auto* pl = dynamic_cast<const EventCommandPlaceBlock*>(e.get())) {
            actor = pl->GetPayload()->actorId;
        } else if (const auto* w = dynamic_cast<const EventCommandWhistle*>(e.get())) {
            actor = w->GetPayload()->actorId;
        } else {
            std::abort();  // nothing else may reach the logic from a joined machine
        }
        bool owned = false;
        // The owners list covers both before and after the step, so a command that crosses a join
        // or a leave still matches.
        for (int16_t o : owners) owned = owned || o == actor;
        if (!owned) std::abort();
    }
}

}  // namespace

// Each input gets a new host and handler over the shared logic and machines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    Input in(data, size);
    NetworkManager::EventList incoming;
    NetworkManager host(true, CurrentNetworkSettings(), &incoming);
    auto owned = std::make_unique<ServerEventHandler>(host);
    ServerEventHandler* handler = owned.get();
    // The host takes the handler. The raw pointer stays usable for as long as the host lives.
    host.SetHandler(std::move(owned));
    handler->SetLogic(w.logic.get());
    // The next packet id for each machine. Every datagram a machine sends uses one.
    uint16_t ids[4] = {100, 200, 300, 400};

    // Echoes every challenge waiting at the machine's socket, as a joining
    // machine does.
    auto echo = [&](int k) {
        // Answers each challenge, sent as sender clientId, acknowledging the challenge's id,
        // unreliable and with no event.
        for (const auto& d : w.machines[k].Take()) {
            Packet p;
            // Only the first reliable packet of a link, the one with previousReliableId 0, is
            // taken as a challenge.
            if (!p.ReadHeader(d.data(), static_cast<uint32_t>(d.size())) || !p.reliable || p.previousReliableId != 0)
                continue;
            p.ResetCursor();
            const EventPtr e = p.ReadEvent();
            const auto* assign = dynamic_cast<const EventAssignClientID*>(e.get());
            if (!assign) continue;
            const auto reply = Datagram(assign->GetPayload()->clientId, ids[k]++, p.id, false, 0, nullptr);
            host.HandleDatagram(reply.data(), static_cast<uint32_t>(reply.size()), w.machines[k].address);
        }
    };
    auto attempt = [&](int k, uint8_t team) {
        const auto d = Datagram(0, ids[k]++, 0, false, 0, std::make_shared<EventClientConnect>(team));
        host.HandleDatagram(d.data(), static_cast<uint32_t>(d.size()), w.machines[k].address);
    };
    // Two machines join properly and their players are confirmed.
    for (int k = 0; k < 2; ++k) {
        attempt(k, static_cast<uint8_t>(k));
        echo(k);
        host.SendEvent(std::make_shared<EventTypes::EventUpdateGameIDs>(0, static_cast<int16_t>(w.actors[k]),
                                                                        static_cast<uint8_t>(k)));
        host.PackOutgoingEvents();
        host.FlushOutgoing(0);
    }
    // Setup's own handed-over events are dropped so they are never checked.
    incoming.clear();

    // Index of the first handed-over event not yet checked.
    size_t checked = 0;
    while (!in.Done()) {
        Owners owners = OwnersOf(host);
        const int k = in.Byte() % 4;
        const Machine& m = w.machines[k];
        // Slot is -1 for an address the handler does not know, and peer is then null.
        const int slot = handler->SlotOfAddress(m.address);
        const Connection* peer = slot >= 0 ? host.GetPeer(static_cast<uint8_t>(slot)) : nullptr;
        switch (in.Byte() % 7) {
        case 0: {  // raw bytes
            const auto raw = in.Bytes(in.Byte());
            host.HandleDatagram(raw.data(), static_cast<uint32_t>(raw.size()), m.address);
            break;
        }
        case 1: {  // a packet of one event, every header field chosen
            const uint8_t flags = in.Byte();
            // The low two bits give sender 0 to 2 literally, while 3 means the machine's own slot,
            // or 0 if it has none. Example: flags 0x53 takes its own slot, acks
            // peer->lastReliableSent, is reliable, uses the peer's previous id and names the
            // peer's actor.
            const uint8_t sender = (flags & 3) == 3 ? static_cast<uint8_t>(slot < 0 ? 0 : slot) : (flags & 3);
            uint16_t ack = 0;
            // Bits 2 and 3: 0 acknowledges what the peer was last sent, 4 reads an arbitrary ack,
            // and 8 or 12 leave it at 0.
            if ((flags & 12) == 0 && peer) ack = peer->lastReliableSent;
            if ((flags & 12) == 4) ack = in.Short();
            const bool reliable = (flags & 16) != 0;
            // Bit 5 reads an arbitrary previous id. Otherwise a joined peer continues its reliable
            // chain in order.
            const uint16_t previous = (flags & 32) ? in.Short() : (peer ? peer->lastReliableReceived : 0);
            int16_t actor = static_cast<int16_t>(in.Short());
            // Bit 6 names the machine's own actor if it has joined, else one of the three
            // characters. Without it, any 16-bit number is used.
            if (flags & 64) actor = peer ? peer->actorId : static_cast<int16_t>(w.actors[in.Byte() % 3]);
            const auto d = Datagram(sender, in.Short(), ack, reliable, previous, Command(in, actor));
            host.HandleDatagram(d.data(), static_cast<uint32_t>(d.size()), m.address);
            break;
        }
        case 2: echo(k); break;
        case 3: attempt(k, in.Byte()); break;
        // Advances the host's time by 0 to 255.
        case 4: host.Update(in.Byte()); break;
        case 5: {  // the logic's frames with what the host handed over
            // Moving the events into the queue empties incoming, so checked starts again at 0.
            for (EventPtr& e : incoming) EventSystem::QueueEvent(std::move(e));
            incoming.clear();
            checked = 0;
            EventSystem::ProcessEventQueue();
            // Runs 1 to 8 logic frames of 16 each, draining the queue after every frame.
            for (int f = 0; f < 1 + in.Byte() % 8; ++f) {
                w.logic->GetProcessManager().UpdateProcesses(16);
                EventSystem::ProcessEventQueue();
            }
            for (uint16_t id : w.actors) {
                const GameLogicView::ActorPtr a = w.logic->GetActor(id);
                if (a && !a->GetPosition().IsFinite()) std::abort();
            }
            break;
        }
        default: {  // a new joined player's confirmation, or none
            // Confirms a random character for team 0 or 1. It is packed but not flushed here.
            host.SendEvent(std::make_shared<EventTypes::EventUpdateGameIDs>(
                0, static_cast<int16_t>(w.actors[in.Byte() % 3]), in.Byte() % 2));
            host.PackOutgoingEvents();
            break;
        }
        }
        // Adds the owners after the step to those from before it.
        for (int16_t o : OwnersOf(host)) owners.push_back(o);
        CheckHandedOver(incoming, checked, owners);
        checked = incoming.size();
        if (host.GetConnectedCount() > host.GetSlotCount()) std::abort();
        if (handler->GetJoinGate().PendingCount() > JoinGate::kMaxPending) std::abort();
        if (handler->GetJoinGate().SourceCount() > JoinGate::kMaxSources) std::abort();
        // Drains every socket, so the next step starts with them empty and an echo answers only
        // what was sent since.
        for (const Machine& mm : w.machines) mm.Take();
    }
    // Everything still handed over is processed, so nothing from this input waits in the shared
    // queue.
    for (EventPtr& e : incoming) EventSystem::QueueEvent(std::move(e));
    EventSystem::ProcessEventQueue();
    return 0;
}
