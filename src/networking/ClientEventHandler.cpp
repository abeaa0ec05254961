#include "networking/ClientEventHandler.h"

#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "events/types/NetworkEvents.h"
#include "gamelogic/GlobalGameState.h"
#include "networking/Connection.h"
#include "networking/EventChecks.h"
#include "networking/NetworkManager.h"
#include "networking/Packet.h"
#include "utility/HtmlLogger.h"

namespace Networking {

using GameLogicView::GlobalGameState;

ClientEventHandler::ClientEventHandler(NetworkManager& manager)
    : BaseEventHandler(manager), m_random(std::random_device{}()) {}

void ClientEventHandler::Update() {
    if (m_connected && !m_manager.IsGameStarted() && m_manager.GetPeer(0) &&
        m_manager.GetClock() - m_heardAt > kUnconfirmedMs) {
        // Our slot went to another machine between the host's offer and our
        // answer: the host has nothing for us. Ask again as a new connection.
        NetworkingLog.Log(HtmlLogger::LOG_WARNING, "ClientEventHandler: the host never confirmed our slot; asking again");
        ++m_restarts;
        m_connected = false;
        m_connecting = true;
        if (m_manager.GetConnectedCount() > 0)
            m_manager.SetConnectedCount(static_cast<uint8_t>(m_manager.GetConnectedCount() - 1));
        m_manager.SetOwnId(0);
        GlobalGameState::Instance()->SetFlag(GlobalGameState::kClientIdAssigned, 0);
        OpenHost();
        SendAttempt();
        return;
    }
    if (!m_connecting || m_connected) return;
    // The silence rule empties the host's slot; an attempt that never got
    // its id ends there, and the machine may choose a host again.
    if (!m_manager.GetPeer(0)) {
        m_connecting = false;
        ++m_failedAttempts;
        NetworkingLog.Log(HtmlLogger::LOG_WARNING, "ClientEventHandler: the host did not answer the attempt");
        return;
    }
    if (m_manager.GetClock() - m_attemptAt >= kRetryAttemptMs) SendAttempt();
}

void ClientEventHandler::SendAttempt() {
    m_attemptAt = m_manager.GetClock();
    ++m_attemptsSent;
    // Straight to the manager: the next packing sends it (the first one
    // goes through the event queue, where the logic hands it over).
    m_manager.SendEvent(std::make_shared<EventClientConnect>(m_team));
}

void ClientEventHandler::OpenHost() {
    Connection* host = m_manager.OpenPeer(0, m_host);
    // Our packet ids start at a random place: a new game of ours is told
    // from the old one by them, and a stranger cannot guess where our
    // reliable chain stands.
    if (host) host->lastPacketId = static_cast<uint16_t>(std::uniform_int_distribution<uint32_t>(1, 65535)(m_random));
    m_heardAt = m_manager.GetClock();
}

bool ClientEventHandler::OnDatagram(const Packet& packet) {
    const Connection* host = m_manager.GetPeer(0);
    const sockaddr_in& from = m_manager.GetAddress();
    if (host && packet.senderId == 0 && host->address.sin_addr.s_addr == from.sin_addr.s_addr &&
        host->address.sin_port == from.sin_port)
        m_heardAt = m_manager.GetClock();
    return true;
}

void ClientEventHandler::SayLeaving() {
    Connection* host = m_manager.GetPeer(0);
    if (!m_connected || !host) return;
    // In our reliable chain, which only we can extend: the host believes
    // no forged leave. Sent once and not again (we are gone): when it is
    // lost, the host's silence limit frees the slot as before.
    Packet packet(m_manager.GetOwnId());
    packet.AddIndexedEvent(std::make_shared<EventClientLeaving>(m_manager.GetOwnId()));
    packet.reliable = 1;
    host->QueuePacket(packet, m_manager.GetClock());
    host->SendPending(m_manager.GetClock());
}

bool ClientEventHandler::HandleOutgoingEvent(const std::shared_ptr<EventSystem::IEvent>& event) {
    const EventSystem::IEvent& e = *event;
    if (const auto* connect = PayloadIf<EventConnectToServer>(e)) {
        // One host at a time.
        if (m_connecting || m_connected) return true;
        m_connecting = true;
        if (connect->socket >= 0) m_manager.SetSocket(connect->socket);
        m_manager.SetAddress(connect->address);
        m_host = connect->address;
        OpenHost();
        m_team = GlobalGameState::Instance()->GetFlag(GlobalGameState::kTeam);
        m_attemptAt = m_manager.GetClock();
        m_attemptsSent = 1;
        EventSystem::QueueEvent(std::make_shared<EventClientConnect>(m_team));
        return true;
    }
    // An attempt queued before the host's answer came in is stale once we
    // hold our slot: sent now, it would only draw another challenge to us.
    if (Is(e, EventClientConnect::GetStaticType())) return m_connected;
    if (Is(e, EventClientIsAlive::GetStaticType())) {
        // Held back until the host has given us our id: sent before, its
        // reliable packet would carry sender id 0, which names another
        // machine's slot on the host, and block our reliable stream there.
        return !m_connected;
    }
    return !m_manager.IsGameStarted();
}

bool ClientEventHandler::FromHost() const {
    const Connection* host = m_manager.GetPeer(0);
    const sockaddr_in& from = m_manager.GetAddress();
    return host && m_manager.GetLastSenderId() == 0 && host->address.sin_addr.s_addr == from.sin_addr.s_addr &&
           host->address.sin_port == from.sin_port;
}

bool ClientEventHandler::HandleIncomingEvent(const std::shared_ptr<EventSystem::IEvent>& event) {
    const EventSystem::IEvent& e = *event;
    if (const auto* announced = PayloadIf<EventServerBroadcast>(e)) {
        if (m_connected || m_connecting) return true;
        // Announcements leave from a socket of their own; the game listens
        // on the configured port of the same address.
        sockaddr_in host = m_manager.GetAddress();
        host.sin_port = htons(m_manager.GetSettings().port);
        EventSystem::QueueEvent(std::make_shared<EventUpdateServerList>(announced->gameName, announced->mode,
                                                                        announced->level, announced->players,
                                                                        m_manager.GetSocket(), host));
        return true;
    }
    // Past the announcements, only the chosen host is heard.
    if (!FromHost()) {
        ++m_refused;
        return true;
    }
    if (const auto* id = PayloadIf<EventAssignClientID>(e)) {
        if (!m_connected && m_connecting) {
            m_connecting = false;
            m_connected = true;
            m_manager.SetConnectedCount(static_cast<uint8_t>(m_manager.GetConnectedCount() + 1));
            m_manager.SetOwnId(id->clientId);
            GlobalGameState::Instance()->SetFlag(GlobalGameState::kClientIdAssigned, 1);
        }
        return true;
    }
    if (Is(e, EventTypes::EventUpdateStartGame::GetStaticType())) {
        GlobalGameState::Instance()->SetFlag(GlobalGameState::kGameStarted, 1);
        m_manager.SetGameStarted(true);
        return false;
    }
    if (Is(e, EventClientIsAlive::GetStaticType())) return ConsumeKeepAlive(e);
    return false;
}

}  // namespace Networking
