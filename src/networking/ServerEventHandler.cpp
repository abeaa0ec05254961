#include "networking/ServerEventHandler.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sstream>

#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/FlagEvents.h"
#include "events/types/NetworkEvents.h"
#include "gamelogic/CapMan.h"
#include "gamelogic/FlagMan.h"
#include "gamelogic/GlobalGameState.h"
#include "gamelogic/MiravGameLogic.h"
#include "networking/Connection.h"
#include "networking/EventChecks.h"
#include "networking/NetworkManager.h"
#include "networking/Packet.h"
#include "networking/PacketIds.h"
#include "networking/Sockets.h"
#include "physics/PhysBody.h"
#include "utility/HtmlLogger.h"

namespace Networking {

using GameLogicView::GlobalGameState;

namespace {

// The actor a joined machine's command names; false for anything that is
// not such a command.
bool CommandActor(const EventSystem::IEvent& e, int16_t& actor) {
    using namespace EventTypes;
    if (const auto* d = PayloadIf<EventCommandActorMove>(e)) return actor = d->actorId, true;
    if (const auto* d = PayloadIf<EventCommandActorJump>(e)) return actor = d->actorId, true;
    if (const auto* d = PayloadIf<EventCommandActorTurn>(e)) return actor = d->actorId, true;
    if (const auto* d = PayloadIf<EventCommandPickUpBlock>(e)) return actor = d->actorId, true;
    if (const auto* d = PayloadIf<EventCommandThrowBlock>(e)) return actor = d->actorId, true;
    if (const auto* d = PayloadIf<EventCommandPlaceBlock>(e)) return actor = d->actorId, true;
    if (const auto* d = PayloadIf<EventCommandWhistle>(e)) return actor = d->actorId, true;
    if (const auto* d = PayloadIf<EventHackActorView>(e)) return actor = d->actorId, true;
    return false;
}

std::vector<sockaddr_in> ParseAddresses(const std::string& text, uint16_t port) {
    std::string spaced = text;
    for (char& c : spaced)
        if (c == ',') c = ' ';
    std::istringstream in(spaced);
    std::vector<sockaddr_in> out;
    std::string word;
    while (in >> word) {
        sockaddr_in a{};
        if (MakeAddress(word, port, a))
            out.push_back(a);
        else
            NetworkingLog.Log(HtmlLogger::LOG_ERROR, "ServerEventHandler: bad announcement address %s", word.c_str());
    }
    return out;
}

}  // namespace

ServerEventHandler::ServerEventHandler(NetworkManager& manager) : BaseEventHandler(manager) {
    const NetworkSettings& settings = manager.GetSettings();
    if (!CreateSocket(m_broadcastSocket)) {
        NetworkingLog.Log(HtmlLogger::LOG_ERROR, "ServerEventHandler: could not create socket.");
    } else {
        const int on = 1;
        if (setsockopt(m_broadcastSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0)
            NetworkingLog.Log(HtmlLogger::LOG_ERROR, "ServerEventHandler - Error returned from setsockopt: %i", errno);
        // Announce from the address the game listens on, so the machines
        // that hear it answer the right one (an unbound socket would let the
        // system pick).
        sockaddr_in from{};
        if (MakeAddress(settings.bindAddress, 0, from) && from.sin_addr.s_addr != htonl(INADDR_ANY))
            BindSocketToPort(m_broadcastSocket, from);
    }
    m_announceTo = ParseAddresses(settings.announcementAddress, settings.port);
    m_lastAnnouncement = 0;
}

ServerEventHandler::~ServerEventHandler() { CloseSocket(m_broadcastSocket); }

int ServerEventHandler::SlotOfAddress(const sockaddr_in& a) const {
    for (uint8_t slot = 0; slot < m_manager.GetSlotCount(); ++slot) {
        const Connection* peer = m_manager.GetPeer(slot);
        if (peer && peer->address.sin_addr.s_addr == a.sin_addr.s_addr && peer->address.sin_port == a.sin_port)
            return slot;
    }
    return -1;
}

void ServerEventHandler::Update() {
    CreateWaitingPlayers();
    const uint32_t now = m_manager.GetClock();
    for (size_t source = 0; source < m_refusalNotes.size(); ++source) {
        const RefusalNote& note = m_refusalNotes[source];
        if (note.count > 0 && now - note.writtenAt >= kRefusalNoteEveryMs) WriteRefusalNote(source);
    }
    if (m_manager.GetConnectedCount() >= m_manager.GetSlotCount()) return;
    if (static_cast<int32_t>(m_manager.GetClock() - m_lastAnnouncement) <= kAnnounceEveryMs) return;
    m_lastAnnouncement = m_manager.GetClock();
    const GlobalGameState* state = GlobalGameState::Instance();
    m_manager.SendEvent(std::make_shared<EventServerBroadcast>(kGameName, state->GetFlag(GlobalGameState::kGameMode),
                                                               state->GetFlag(GlobalGameState::kLevel),
                                                               state->GetFlag(GlobalGameState::kMachines)));
}

void ServerEventHandler::CreateWaitingPlayers() {
    if (m_waitingForStart.empty() || !m_manager.IsGameStarted() || !m_logic) return;
    // In the order they were admitted: the confirmations the logic answers
    // with go to the admitted machines in that order.
    const std::vector<uint8_t> slots = std::move(m_waitingForStart);
    m_waitingForStart.clear();
    for (uint8_t slot : slots)
        if (const Connection* peer = m_manager.GetPeer(slot); peer && peer->awaitingJoin && peer->actorId == -1)
            m_logic->CreatePlayer(peer->team);
}

void ServerEventHandler::Announce(const std::shared_ptr<EventSystem::IEvent>& event) {
    Packet packet(m_manager.GetOwnId());
    packet.AddIndexedEvent(event);
    packet.reliable = 0;
    packet.WriteHeader();
    for (const sockaddr_in& to : m_announceTo) {
        if (m_broadcastSocket < 0) break;
        packet.address = to;
        SendData(m_broadcastSocket, packet.Data(), packet.DatagramSize(), to);
    }
}

bool ServerEventHandler::HandleOutgoingEvent(const std::shared_ptr<EventSystem::IEvent>& event) {
    using namespace EventTypes;
    const EventSystem::IEvent& e = *event;
    if (Is(e, EventServerBroadcast::GetStaticType())) {
        Announce(event);
        return true;
    }
    if (Is(e, EventUpdateGameIDs::GetStaticType())) {
        SendJoinSnapshot(event);
        return true;
    }
    if (Is(e, EventUpdateCreateActor::GetStaticType())) {
        m_manager.CreatedActors().push_back(event);
        return false;
    }
    if (Is(e, EventUpdateStartGame::GetStaticType())) {
        m_manager.SetGameStarted(true);
        return false;
    }
    if (const auto* forced = PayloadIf<EventForcedActorUpdate>(e)) {
        if (Connection* peer = m_manager.GetPeer(forced->clientId); peer && forced->move.GetPayload()) {
            Packet packet(m_manager.GetOwnId());
            packet.AddIndexedEvent(forced->move.Copy());
            packet.reliable = 1;
            peer->QueuePacket(packet, m_manager.GetClock());
        }
        return true;
    }
    return false;
}

void ServerEventHandler::SendJoinSnapshot(const std::shared_ptr<EventSystem::IEvent>& confirmation) {
    const auto* ids = PayloadIf<EventTypes::EventUpdateGameIDs>(*confirmation);
    Connection* peer = nullptr;
    // The logic confirms players in the order their machines were admitted
    // (it makes them then): the oldest admitted machine still waiting takes
    // it. Machines put back to waiting by a new set-up wait in slot order.
    while (!m_admittedOrder.empty() && !peer) {
        Connection* c = m_manager.GetPeer(m_admittedOrder.front());
        m_admittedOrder.pop_front();
        if (c && c->awaitingJoin) peer = c;
    }
    for (uint8_t slot = 0; slot < m_manager.GetSlotCount() && !peer; ++slot) {
        Connection* c = m_manager.GetPeer(slot);
        if (c && c->awaitingJoin) peer = c;
    }
    // A confirmation nobody waits for goes nowhere.
    if (!peer || !ids) return;
    peer->awaitingJoin = false;
    peer->actorId = ids->actorId;
    peer->team = ids->team;

    const uint8_t own = m_manager.GetOwnId();
    const uint32_t now = m_manager.GetClock();
    Packet packet(own);
    auto add = [&](const std::shared_ptr<EventSystem::IEvent>& e) {
        if (packet.AddIndexedEvent(e)) return;
        packet.reliable = 1;
        peer->QueuePacket(packet, now);
        packet = Packet(own);
        packet.AddIndexedEvent(e);
    };
    add(confirmation);
    auto& created = m_manager.CreatedActors();
    for (auto it = created.begin(); it != created.end();) {
        // The kept report is brought up to date before it goes out again.
        auto* typed = dynamic_cast<EventTypes::EventUpdateCreateActor*>(it->get());
        auto* d = typed ? typed->GetPayload() : nullptr;
        GameLogicView::ActorPtr actor = (d && m_logic) ? m_logic->GetActor(static_cast<uint16_t>(d->actorId)) : nullptr;
        if (!actor) {
            // Gone since: neither sent nor kept.
            it = created.erase(it);
            continue;
        }
        if (actor->body) {
            d->orientation = actor->body->GetOrientation();
            d->position = actor->body->GetPosition();
        }
        add(*it);
        ++it;
    }
    // The joining machine runs no level of its own, so without these it
    // would know no capture point (no goal markers, nothing to aim for).
    // They follow the confirmation, so its view already knows its team.
    if (m_logic && m_logic->GetCapMan()) {
        for (uint8_t team = 0; team < 2; ++team) {
            const std::vector<Geometry::Vector3>* points = m_logic->GetCapMan()->GetCapturePoints(team);
            if (!points) continue;
            for (const Geometry::Vector3& p : *points) add(std::make_shared<EventTypes::EventUpdateCapPtCreated>(p, team));
        }
    }
    if (packet.HasEvents()) {
        packet.reliable = 1;
        peer->QueuePacket(packet, now);
    }
    // Each state event in a reliable packet of its own.
    auto sendAlone = [&](const std::shared_ptr<EventSystem::IEvent>& e) {
        Packet single(own);
        if (!single.AddIndexedEvent(e)) return;
        single.reliable = 1;
        peer->QueuePacket(single, now);
    };
    if (m_logic) {
        m_logic->GetPlayerManager().SendStateToClient(sendAlone);
        m_logic->GetFlagMan().SendStateToClient(sendAlone);
    }
    sendAlone(std::make_shared<EventTypes::EventUpdateStartGame>());
}

bool ServerEventHandler::Refuse(const EventSystem::IEvent& event, const char* why) {
    ++m_refused;
    // A machine refused many times a second (a flood, or a bug in a joined
    // game) would otherwise fill the log and spend the frame writing it.
    const int slot = SlotOfAddress(m_manager.GetAddress());
    const size_t source = slot >= 0 && static_cast<size_t>(slot) + 1 < m_refusalNotes.size()
                              ? static_cast<size_t>(slot)
                              : m_refusalNotes.size() - 1;
    RefusalNote& note = m_refusalNotes[source];
    ++note.count;
    note.type = event.GetTypeName();
    note.why = why;
    note.from = m_manager.GetAddress();
    note.senderId = m_manager.GetLastSenderId();
    if (!note.written || m_manager.GetClock() - note.writtenAt >= kRefusalNoteEveryMs) WriteRefusalNote(source);
    return true;
}

void ServerEventHandler::WriteRefusalNote(size_t source) {
    RefusalNote& note = m_refusalNotes[source];
    if (note.count == 0) return;
    char who[48] = "senders without a slot";
    if (source + 1 < m_refusalNotes.size()) std::snprintf(who, sizeof who, "the machine in slot %d", static_cast<int>(source));
    NetworkingLog.Log(HtmlLogger::LOG_WARNING,
                      "ServerEventHandler: refused %llu event(s) from %s since the last note; the latest: %s from "
                      "%08x:%u (sender id %i): %s",
                      static_cast<unsigned long long>(note.count), who, note.type, ntohl(note.from.sin_addr.s_addr),
                      ntohs(note.from.sin_port), note.senderId, note.why);
    note.count = 0;
    note.written = true;
    note.writtenAt = m_manager.GetClock();
}

bool ServerEventHandler::TakeStateCommand(const std::shared_ptr<EventSystem::IEvent>& event, uint8_t slot, int kind) {
    NetworkManager::EventList* incoming = m_manager.GetIncoming();
    if (!incoming) return false;
    PendingState& pending = m_pendingStates[slot % m_pendingStates.size()][static_cast<size_t>(kind)];
    const uint64_t update = m_manager.GetUpdateCount();
    int16_t actor = -1, earlierActor = -1;
    // The entry is checked, not trusted: the owner may have taken the list
    // (or a test filled it) since.
    if (pending.set && pending.update == update && pending.index < incoming->size()) {
        const std::shared_ptr<EventSystem::IEvent>& earlier = (*incoming)[pending.index];
        if (earlier && earlier->GetTypeHash() == event->GetTypeHash() && CommandActor(*earlier, earlierActor) &&
            CommandActor(*event, actor) && actor == earlierActor) {
            (*incoming)[pending.index] = event;
            ++m_commands.replaced;
            return true;
        }
    }
    pending.set = true;
    pending.update = update;
    pending.index = incoming->size();
    incoming->push_back(event);
    ++m_commands.states;
    return true;
}

bool ServerEventHandler::MayComeFrom(const EventSystem::IEvent& e, uint8_t slot) const {
    const Connection* peer = m_manager.GetPeer(slot);
    if (!peer) return false;
    int16_t actor = -1;
    // Only its own player's commands, and only once that player exists.
    if (CommandActor(e, actor)) return peer->actorId != -1 && actor == peer->actorId;
    return false;
}

bool ServerEventHandler::HandleIncomingEvent(const std::shared_ptr<EventSystem::IEvent>& event) {
    EventSystem::IEvent& e = *event;
    // Another host's announcement, or our own coming back: nothing to do.
    if (Is(e, EventServerBroadcast::GetStaticType())) return true;

    const int slot = SlotOfAddress(m_manager.GetAddress());
    if (Is(e, EventClientConnect::GetStaticType())) return OnConnectionAttempt(e, slot);
    // Everything else comes only from a machine holding a slot, and only in
    // its own name: a sender id other than its slot (0 would claim the
    // host's) is not trusted.
    if (slot < 0) return Refuse(e, "unknown address");
    if (m_manager.GetLastSenderId() != slot) return Refuse(e, "sender id is not the slot of its address");
    if (const auto* alive = PayloadIf<EventClientIsAlive>(e)) {
        if (alive->clientId != slot) return Refuse(e, "keep-alive for another slot");
        m_manager.GetPeer(static_cast<uint8_t>(slot))->silence = 0;
        return true;
    }
    if (const auto* leaving = PayloadIf<EventClientLeaving>(e)) {
        if (leaving->clientId != slot) return Refuse(e, "leave for another slot");
        // Only in the machine's reliable chain, which a stranger forging its
        // address cannot extend.
        if (!m_reliableDatagram) return Refuse(e, "leave outside the reliable chain");
        ++m_stats.left;
        NetworkingLog.Log(HtmlLogger::LOG_INFO, "ServerEventHandler: the machine in slot %i leaves", slot);
        ReleaseSlot(static_cast<uint8_t>(slot));
        return true;
    }
    if (!MayComeFrom(e, static_cast<uint8_t>(slot))) return Refuse(e, "not a command for its own actor");
    if (!ClampReceivedCommand(e)) return Refuse(e, "not a command a player can give");
    // A walk, turn or view: what the player does from now on. However many
    // a fast display sends, the logic needs the latest of each per frame,
    // and takes no more than that from one machine.
    const int kind = StateCommandKind(e);
    if (kind >= 0) return TakeStateCommand(event, static_cast<uint8_t>(slot), kind);
    if (!m_budgets[static_cast<size_t>(slot) % m_budgets.size()].Take(m_manager.GetClock())) {
        ++m_commands.refusedPresses;
        return Refuse(e, "more presses than a player gives");
    }
    ++m_commands.presses;
    // Its press: the server view hands it to the logic.
    return false;
}

bool ServerEventHandler::OnConnectionAttempt(const EventSystem::IEvent& e, int heldSlot) {
    const auto* attempt = PayloadIf<EventClientConnect>(e);
    if (!attempt) return true;
    ++m_stats.attempts;
    const sockaddr_in from = m_manager.GetAddress();
    const uint32_t now = m_manager.GetClock();
    // Whoever it is, it is answered at most a few times a second: the answer
    // goes to the source address, which may be someone else's.
    if (!m_gate.AllowAttempt(from, now)) {
        ++m_stats.rateLimited;
        return Refuse(e, "too many attempts from this address");
    }
    // The slot offered: the one this address and port already waits for
    // when it is still free, the one its machine holds (a duplicate or a
    // second try of a joined machine gets a challenge it does not echo, so
    // it keeps its slot; a new connection of it echoes and takes the slot
    // over), or the first free one.
    int slot = -1;
    uint8_t waiting = 0;
    if (m_gate.IsPending(from, now, &waiting) && waiting < m_manager.GetSlotCount() &&
        (!m_manager.GetPeer(waiting) || static_cast<int>(waiting) == heldSlot))
        slot = waiting;
    else if (heldSlot >= 0)
        slot = heldSlot;
    else
        slot = FreeSlotFor(from, now);
    // Refused whole: no slot, no player, nothing counted.
    if (slot < 0) return Refuse(e, "all slots taken");
    // Teams are 0 and 1; anything else joins team 0.
    const uint8_t team = attempt->team == 1 ? 1 : 0;
    const uint16_t cookie = m_gate.Challenge(from, static_cast<uint8_t>(slot), team, now);

    // The challenge: the slot's id, as the first reliable packet the machine
    // receives from us, numbered with the cookie. A machine that receives it
    // acknowledges the cookie in its next datagram. Sent at once, once per
    // attempt, and kept nowhere: a lost one is asked for again.
    Packet packet(m_manager.GetOwnId());
    packet.AddIndexedEvent(std::make_shared<EventAssignClientID>(static_cast<uint8_t>(slot)));
    packet.reliable = 1;
    packet.id = cookie;
    packet.previousReliableId = 0;
    packet.ack = 0;
    packet.WriteHeader();
    SendData(m_manager.GetSocket(), packet.Data(), packet.DatagramSize(), from);
    ++m_stats.challenges;
    // Whether its echo may replace the machine holding a slot at this
    // address and port depends on what that machine says from now on.
    if (heldSlot >= 0) m_spokeSinceChallenge[static_cast<size_t>(heldSlot) % m_spokeSinceChallenge.size()] = false;
    return true;
}

bool ServerEventHandler::OnDatagram(const Packet& packet) {
    const sockaddr_in& from = m_manager.GetAddress();
    const uint32_t now = m_manager.GetClock();
    m_reliableDatagram = packet.reliable != 0;
    const int held = SlotOfAddress(from);
    bool trusted = true;
    if (held >= 0 && packet.senderId == held) {
        trusted = AcknowledgesOurs(static_cast<uint8_t>(held), packet.ack);
        if (trusted) m_spokeSinceChallenge[static_cast<size_t>(held) % m_spokeSinceChallenge.size()] = true;
    }
    JoinGate::Offer offer;
    if (m_gate.IsPending(from, now) && m_gate.Prove(from, packet.ack, now, offer) && packet.senderId == offer.slot) {
        if (held >= 0 && m_spokeSinceChallenge[static_cast<size_t>(held) % m_spokeSinceChallenge.size()]) {
            // The machine in the slot has acknowledged our traffic to it
            // since the challenge went out: it still owns that address and
            // port, so no new game of it answered. The echo is its own late
            // or chance one (its acknowledgements run through ids of our
            // chain to it, and a challenge's cookie may be one of them), or a
            // forger's lucky guess. The challenge is spent; the slot stays.
            ++m_stats.keptLive;
            NetworkingLog.Log(HtmlLogger::LOG_INFO,
                              "ServerEventHandler: slot %i keeps its machine, which spoke since the challenge", held);
        } else {
            if (held >= 0) {
                // A new connection from the address and port of a joined
                // machine, which has been silent since: the old one is gone
                // (its process ended without a word), and the new one takes
                // its place.
                ++m_stats.replaced;
                NetworkingLog.Log(HtmlLogger::LOG_INFO, "ServerEventHandler: slot %i rejoins as a new connection", held);
                ReleaseSlot(static_cast<uint8_t>(held));
            }
            if (offer.slot < m_manager.GetSlotCount() && !m_manager.GetPeer(offer.slot))
                Admit(offer);
            else
                NetworkingLog.Log(HtmlLogger::LOG_WARNING, "ServerEventHandler: slot %i was taken meanwhile", offer.slot);
            return true;
        }
    }
    if (trusted) return true;
    if (packet.ack == 0 && !packet.reliable) {
        // Acknowledging nothing, unreliable: so looks a new connection from
        // that address and port asking to join. It may ask, and say nothing
        // else. Read here: its packet ids are not the joined machine's, and
        // the manager would take them for that machine's old ones.
        Packet copy = packet;
        copy.ResetCursor();
        if (!copy.IsMovePacket()) {
            copy.ResetCursor();
            for (int i = 0; i < copy.eventCount; ++i) {
                const std::shared_ptr<EventSystem::IEvent> e = copy.ReadEvent();
                if (!e) break;
                if (Is(*e, EventClientConnect::GetStaticType()))
                    OnConnectionAttempt(*e, held);
                else
                    Refuse(*e, "acknowledges none of our traffic");
            }
        }
    }
    // In a joined machine's name without a recent acknowledgement: not the
    // machine (it would know). Dropped whole, so neither its acknowledgement
    // nor its place in the reliable chain counts.
    ++m_stats.staleAcks;
    return false;
}

int ServerEventHandler::FreeSlotFor(const sockaddr_in& from, uint32_t now) const {
    // Two machines asking at once get different slots: a machine takes the
    // slot of the first challenge it receives, and one whose slot went to
    // another meanwhile would wait for nothing. So the free slot offered to
    // the fewest others (a flood's offers spread evenly over the free
    // slots, so a real machine's offer tips the count).
    int best = -1;
    size_t fewest = 0;
    for (uint8_t slot = 0; slot < m_manager.GetSlotCount(); ++slot) {
        if (m_manager.GetPeer(slot)) continue;
        const size_t offers = m_gate.Offers(slot, from, now);
        if (best < 0 || offers < fewest) {
            best = slot;
            fewest = offers;
        }
    }
    return best;
}

bool ServerEventHandler::AcknowledgesOurs(uint8_t slot, uint16_t ack) {
    const Connection* peer = m_manager.GetPeer(slot);
    if (!peer) return false;
    // What the machine may acknowledge: our last reliable packet to it, one
    // still waiting for its acknowledgement, or one it acknowledged lately
    // (its datagrams carry that until our next reliable packet reaches it).
    RecentAcks& recent = m_acks[slot % m_acks.size()];
    bool known = ack == peer->lastReliableSent || std::find(recent.begin(), recent.end(), ack) != recent.end();
    for (auto it = peer->unacknowledged.begin(); !known && it != peer->unacknowledged.end(); ++it)
        known = it->packet.id == ack;
    if (!known) return false;
    if (std::find(recent.begin(), recent.end(), ack) == recent.end()) {
        std::rotate(recent.rbegin(), recent.rbegin() + 1, recent.rend());
        recent[0] = ack;
    }
    return true;
}

void ServerEventHandler::Admit(const JoinGate::Offer& offer) {
    // Before the game has started there is no match to make a player in:
    // the machine's player is made once it has (a machine that joins by the
    // host's address may come that early).
    const bool now = m_manager.IsGameStarted() && m_logic;
    if (now) m_logic->CreatePlayer(offer.team);
    m_manager.SetConnectedCount(static_cast<uint8_t>(m_manager.GetConnectedCount() + 1));
    // The machine is answered where its datagrams come from (its game
    // socket), so machines sharing one host address each keep their own.
    Connection* peer = m_manager.OpenPeer(offer.slot, m_manager.GetAddress());
    // Our chain to it went on from the challenge, which it took.
    peer->lastPacketId = offer.cookie;
    peer->lastReliableSent = offer.cookie;
    peer->awaitingJoin = true;
    peer->team = offer.team;
    if (!now) m_waitingForStart.push_back(offer.slot);
    m_budgets[offer.slot % m_budgets.size()] = CommandBudget();
    m_pendingStates[offer.slot % m_pendingStates.size()] = {};
    m_acks[offer.slot % m_acks.size()].fill(offer.cookie);
    m_spokeSinceChallenge[offer.slot % m_spokeSinceChallenge.size()] = false;
    m_admittedOrder.push_back(offer.slot);
    ++m_stats.admitted;
    GlobalGameState* state = GlobalGameState::Instance();
    state->SetFlag(GlobalGameState::kMachines, static_cast<uint8_t>(state->GetFlag(GlobalGameState::kMachines) + 1));
    NetworkingLog.Log(HtmlLogger::LOG_INFO, "ServerEventHandler: machine joins in slot %i", offer.slot);
    // The server view's listener takes the attempt as the joined machine's.
    if (NetworkManager::EventList* incoming = m_manager.GetIncoming())
        incoming->push_back(std::make_shared<EventClientConnect>(offer.team));
}

void ServerEventHandler::ReleaseSlot(uint8_t slot) {
    Connection* peer = m_manager.GetPeer(slot);
    if (!peer) return;
    if (m_manager.GetConnectedCount() > 0)
        m_manager.SetConnectedCount(static_cast<uint8_t>(m_manager.GetConnectedCount() - 1));
    GlobalGameState::Instance()->SetFlag(GlobalGameState::kMachines,
                                         static_cast<uint8_t>(m_manager.GetConnectedCount() + 1));
    // A machine that left before its player was confirmed has no actor.
    if (peer->actorId != -1) EventSystem::QueueEvent(std::make_shared<EventClientToBot>(peer->actorId, peer->team));
    m_manager.ClosePeer(slot);
    m_admittedOrder.erase(std::remove(m_admittedOrder.begin(), m_admittedOrder.end(), slot), m_admittedOrder.end());
    m_waitingForStart.erase(std::remove(m_waitingForStart.begin(), m_waitingForStart.end(), slot),
                            m_waitingForStart.end());
}

}  // namespace Networking
