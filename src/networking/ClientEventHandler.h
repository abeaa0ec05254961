// A joining machine's policy on the network: lists announcing hosts, asks the
// chosen one for a slot, takes its client id, holds its own commands back
// until the host's game has started for it, and hears only that host once
// it has asked.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <random>

#include "networking/BaseEventHandler.h"

namespace Networking {

class ClientEventHandler : public BaseEventHandler {
public:
    // An unanswered attempt is sent again after this long (a lost datagram
    // must not cost the whole silence limit).
    static constexpr uint32_t kRetryAttemptMs = 1000;
    // A host that gave us a slot sends us its game at once and then never
    // stops sending; one that has said nothing for this long since did not
    // take us (another machine got the slot it offered us): we ask anew.
    static constexpr uint32_t kUnconfirmedMs = 3000;

    explicit ClientEventHandler(NetworkManager& manager);

    // Sends the attempt again while the host has not answered, and notices
    // an attempt that timed out (the host never answered): the machine lists
    // hosts again.
    void Update() override;
    bool HandleOutgoingEvent(const std::shared_ptr<EventSystem::IEvent>& event) override;
    bool HandleIncomingEvent(const std::shared_ptr<EventSystem::IEvent>& event) override;
    // Notes when the chosen host last sent anything.
    bool OnDatagram(const Packet& packet) override;

    bool IsConnected() const { return m_connected; }
    bool IsConnecting() const { return m_connecting; }
    // Attempts that ended without an answer, since construction.
    uint32_t GetFailedAttempts() const { return m_failedAttempts; }
    // Received events dropped because they did not come from the host.
    uint64_t GetRefusedCount() const { return m_refused; }
    // Attempts sent for the current host, the first included.
    uint32_t GetAttemptsSent() const { return m_attemptsSent; }
    // Times a slot we were offered came to nothing and we asked anew.
    uint32_t GetRestarts() const { return m_restarts; }
    // Tells a joined host at once that this machine leaves, so its slot is
    // free for a new game of ours (from the same address and port) at once.
    void SayLeaving();

private:
    bool FromHost() const;
    void SendAttempt();
    // A new connection to the host: fresh packet ids from a random place.
    void OpenHost();

    bool m_connected = false;
    uint8_t m_team = 0;
    uint32_t m_attemptAt = 0;
    uint32_t m_attemptsSent = 0;
    uint32_t m_heardAt = 0;
    uint32_t m_restarts = 0;
    sockaddr_in m_host{};
    std::mt19937 m_random;
    bool m_connecting = false;
    uint32_t m_failedAttempts = 0;
    uint64_t m_refused = 0;
};

}  // namespace Networking
