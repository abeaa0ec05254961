// The host's policy on the network: announces the game while a slot is free,
// answers connection attempts with a challenge and gives a slot to a machine
// that echoes it (JoinGate), sends a newly confirmed machine a snapshot of
// the running game, lets through from each joined machine only what such a
// machine may say, and brings its commands to what a local player could
// give (CommandLimits): of the walks, turns and views a machine sends within
// one frame the latest of each kind stands, and its presses have a budget.
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "networking/BaseEventHandler.h"
#include "networking/CommandLimits.h"
#include "networking/JoinGate.h"

namespace GameLogicView {
class MiravGameLogic;
}

namespace Networking {

class Connection;

class ServerEventHandler : public BaseEventHandler {
public:
    // Milliseconds between two announcements (at least).
    static constexpr int32_t kAnnounceEveryMs = 5000;
    static constexpr const char* kGameName = "Mirav";

    explicit ServerEventHandler(NetworkManager& manager);
    ~ServerEventHandler() override;

    void Update() override;
    bool HandleOutgoingEvent(const std::shared_ptr<EventSystem::IEvent>& event) override;
    bool HandleIncomingEvent(const std::shared_ptr<EventSystem::IEvent>& event) override;
    // A datagram that echoes a waiting challenge gives its machine the
    // offered slot. A machine holding a slot at the same address and port
    // that has been silent since the challenge went out is an earlier game
    // of it: its slot goes to a bot first. One that has acknowledged our
    // traffic since still owns that socket: it keeps its slot, and the echo
    // (its own late one, one of its acknowledgements that happens to name
    // the cookie, or a forger's guess) takes nothing. One in
    // a joined machine's name must acknowledge one of our recent reliable
    // packets to it (the last, one not yet acknowledged, or one of the last
    // few it acknowledged): only the machine itself receives them (their ids
    // go on from its random cookie), so a stranger forging its address
    // cannot steer its player, leave in its name, break into its reliable
    // chain or retire our packets to it, but for a lucky guess.
    bool OnDatagram(const Packet& packet) override;

    // The logic that creates joining players and owns the actors; without
    // one, attempts get a slot but no player, and snapshots hold no actors.
    void SetLogic(GameLogicView::MiravGameLogic* logic) { m_logic = logic; }
    GameLogicView::MiravGameLogic* GetLogic() const { return m_logic; }

    // Received events refused by the rules above, since construction. The
    // network log tells them at most once a second for each joined machine
    // (and once a second for all other senders), with their number.
    uint64_t GetRefusedCount() const { return m_refused; }
    static constexpr uint32_t kRefusalNoteEveryMs = 1000;

    // What became of the joined machines' commands, since construction.
    struct CommandStats {
        uint64_t states = 0;          // walks, turns and views passed on
        uint64_t replaced = 0;        // ones replaced by a later one of their kind in the same frame
        uint64_t presses = 0;         // presses passed on
        uint64_t refusedPresses = 0;  // presses beyond the budget
    };
    const CommandStats& GetCommandStats() const { return m_commands; }
    // Where announcements go: every address of the announcement setting
    // (separated by spaces or commas) on the configured port.
    const std::vector<sockaddr_in>& GetAnnouncementAddresses() const { return m_announceTo; }

    // The slot whose machine has this address (address and port), or -1.
    int SlotOfAddress(const sockaddr_in& address) const;

    struct JoinStats {
        uint64_t attempts = 0;     // connection attempts received
        uint64_t challenges = 0;   // challenge datagrams sent
        uint64_t rateLimited = 0;  // attempts left unanswered by the rate limit
        uint64_t admitted = 0;     // machines given a slot
        uint64_t replaced = 0;     // slots freed for a new connection of their machine
        uint64_t keptLive = 0;     // echoes for a joined machine's address after it spoke: slot kept
        uint64_t left = 0;         // slots freed by their machine's leaving
        uint64_t staleAcks = 0;    // datagrams in a joined machine's name with no recent acknowledgement
    };
    const JoinStats& GetJoinStats() const { return m_stats; }
    const JoinGate& GetJoinGate() const { return m_gate; }

private:
    bool OnConnectionAttempt(const EventSystem::IEvent& event, int heldSlot);
    bool AcknowledgesOurs(uint8_t slot, uint16_t ack);
    int FreeSlotFor(const sockaddr_in& from, uint32_t now) const;
    void Admit(const JoinGate::Offer& offer);
    // Makes the players of the machines admitted before the game started,
    // once it has.
    void CreateWaitingPlayers();
    // Frees a joined slot as the silence rule does: its player goes to a bot.
    void ReleaseSlot(uint8_t slot);
    // Whether a joined machine in `slot` may send this event.
    bool MayComeFrom(const EventSystem::IEvent& event, uint8_t slot) const;
    bool Refuse(const EventSystem::IEvent& event, const char* why);
    // Writes the refusals noted for a sender since its last line.
    void WriteRefusalNote(size_t source);
    // A walk, turn or view of the machine in the slot, for the owner's
    // incoming list: replaces one of its kind received in this frame, or
    // joins the list. True: taken (the manager does not add it again).
    bool TakeStateCommand(const std::shared_ptr<EventSystem::IEvent>& event, uint8_t slot, int kind);
    void Announce(const std::shared_ptr<EventSystem::IEvent>& event);
    void SendJoinSnapshot(const std::shared_ptr<EventSystem::IEvent>& confirmation);

    int m_broadcastSocket = -1;
    std::vector<sockaddr_in> m_announceTo;
    GameLogicView::MiravGameLogic* m_logic = nullptr;
    uint32_t m_lastAnnouncement = 0;
    uint64_t m_refused = 0;
    JoinGate m_gate;
    // Whether the datagram being read came in a reliable packet (in its
    // chain: a stranger cannot add to that).
    bool m_reliableDatagram = false;
    std::array<CommandBudget, 8> m_budgets{};
    // Where in the owner's incoming list the slot's latest state command of
    // each kind went, and in which of the manager's updates.
    struct PendingState {
        uint64_t update = 0;
        size_t index = 0;
        bool set = false;
    };
    std::array<std::array<PendingState, kStateCommandKinds>, 8> m_pendingStates{};
    CommandStats m_commands;
    // Refusals not yet in the log: one entry per slot, the last for senders
    // that hold none.
    struct RefusalNote {
        uint64_t count = 0;
        bool written = false;
        uint32_t writtenAt = 0;
        const char* type = "";
        const char* why = "";
        sockaddr_in from{};
        int senderId = 0;
    };
    std::array<RefusalNote, 9> m_refusalNotes{};
    using RecentAcks = std::array<uint16_t, 8>;
    std::array<RecentAcks, 8> m_acks{};
    // Whether the machine in the slot has acknowledged our traffic since the
    // last challenge to its address and port went out.
    std::array<bool, 8> m_spokeSinceChallenge{};
    JoinStats m_stats;
    // Admitted machines not yet confirmed, oldest first.
    std::deque<uint8_t> m_admittedOrder;
    // Slots admitted before the game started, whose players are still to
    // be made, oldest first.
    std::vector<uint8_t> m_waitingForStart;
};

}  // namespace Networking
