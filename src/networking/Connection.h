// One peer: the packets queued for it and not yet sent, the reliable ones it
// has not acknowledged, the reliable ones that came from it ahead of their
// turn, and the counters that number and order both directions. It also
// bounds what the peer can cost: a window of reliable packets on the wire,
// a cap on everything unacknowledged, re-sends that back off from a
// measured round trip, and a give-up when the oldest packet waits too long.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <vector>

#include "networking/Packet.h"
#include "networking/PacketIds.h"

namespace Networking {

class Connection {
public:
    // Packets from this peer kept while their predecessor is missing.
    static constexpr size_t kMaxHeld = 256;

    // Re-send timer. A reliable packet first goes again after the smoothed
    // round trip plus its mean deviation (kInitialResendMs before the first
    // clean sample), never less than kMinResendMs; its second re-send waits
    // as long, and each one after that twice as long as the one before, up
    // to kMaxResendMs.
    static constexpr uint32_t kInitialResendMs = 100;
    static constexpr uint32_t kMinResendMs = 20;
    static constexpr uint32_t kMaxResendMs = 1000;

    // Reliable packets on the wire at once, unacknowledged: later ones wait
    // in order until acknowledgements make room (at least one always goes).
    // The window is below what a receiver holds out of turn, so a full
    // window after a loss is held there, not dropped.
    static constexpr size_t kWindowPackets = 128;
    static constexpr uint32_t kWindowBytes = 64 * 1024;
    // Everything unacknowledged (on the wire and waiting). A peer that lets
    // this much pile up cannot keep up with the game: it fails, and its
    // owner drops it (honest play, even a join snapshot on a lossy link,
    // stays far below).
    static constexpr size_t kMaxUnackedPackets = 1024;
    static constexpr uint32_t kMaxUnackedBytes = 256 * 1024;
    // A reliable packet unacknowledged for this long: the peer is gone (the
    // same span as the silence limit).
    static constexpr uint32_t kGiveUpMs = 10000;

    // A reliable packet numbered for this peer and not yet acknowledged.
    struct Unacked {
        Packet packet;
        uint32_t queuedAt = 0;
        uint32_t lastSent = 0;
        uint32_t interval = 0;  // wait after lastSent before the next re-send
        uint32_t sends = 0;     // 0: still waiting for room in the window
    };

    Connection(int socket, const sockaddr_in& address);

    // Ids run 1..65535 and then 1 again; 0 is never given.
    uint16_t NextPacketId();
    // Numbers the packet for this peer (once), stamps ack, address and time,
    // writes its header and appends a copy to pending. A new reliable packet
    // past the caps is not taken: the connection fails instead.
    void QueuePacket(Packet& packet, uint32_t now);
    // Transmits every pending packet in order and empties pending; a new
    // reliable one enters the unacknowledged list there, and its first
    // transmission waits (in order) until the window has room for it.
    void SendPending(uint32_t now);

    // Retires every unacknowledged packet up to the ack, and takes a round
    // trip sample when none of them was sent twice. An ack of a packet never
    // transmitted is ignored.
    void ProcessAck(uint16_t ackId, uint32_t now);
    // Queues again every packet on the wire whose re-send time has come, and
    // backs its timer off.
    void ResendReliablePackets(uint32_t now);

    // Why this peer can no longer be served, empty while it can: its
    // unacknowledged data passed the caps, or its oldest unacknowledged
    // packet is older than kGiveUpMs.
    std::string Failure(uint32_t now) const;
    bool HasFailed(uint32_t now) const { return !Failure(now).empty(); }

    // The first re-send interval a packet sent now gets.
    uint32_t ResendInterval() const;
    // Smoothed round trip in ms; 0 before the first sample.
    float RoundTrip() const { return m_srtt; }
    size_t InFlight() const { return m_inFlight; }
    // Reliable packets queued and not yet acknowledged (pending, waiting
    // and on the wire), and their datagram bytes: what the caps count.
    size_t UnackedPackets() const { return m_unackedPackets; }
    uint32_t UnackedBytes() const { return m_unackedBytes; }

    // What a reliable packet from this peer is, against what was delivered.
    enum class Arrival { Deliver, Hold, Drop };
    Arrival ClassifyReliable(const Packet& packet) const;
    // Keeps a packet that came ahead of its turn; false (not kept) when it is
    // already held or the held list is full.
    bool Hold(const Packet& packet);
    // Takes the held packet that follows what was delivered, if any, and
    // moves lastReliableReceived to it; held packets left behind are dropped.
    bool TakeNextHeld(Packet& out);

    sockaddr_in address{};
    uint16_t lastPacketId = 0;
    uint16_t lastReliableSent = 0;  // numbered, whether transmitted or not
    uint16_t lastReliableReceived = 0;
    bool awaitingJoin = false;
    int socket = -1;
    std::list<Packet> pending;
    // In id order; the first InFlight() have been transmitted.
    std::deque<Unacked> unacknowledged;
    std::vector<Packet> held;
    uint32_t silence = 0;
    int16_t actorId = -1;  // set when the host confirms this peer's player
    uint8_t team = 255;
    RecentIds seen;  // ids that came from this peer, for dropping duplicates
    // A reliable packet came from this peer since the last flush; when no
    // packet goes to it then, an empty one carries the acknowledgement.
    bool ackOwed = false;

    // Traffic counters.
    uint64_t datagramsSent = 0;
    uint64_t bytesSent = 0;
    uint64_t resends = 0;
    uint64_t roundTripSamples = 0;

private:
    void Transmit(Packet& packet);
    void AdmitWaiting(uint32_t now);
    void TakeSample(uint32_t ms);

    size_t m_inFlight = 0;
    uint32_t m_inFlightBytes = 0;
    size_t m_unackedPackets = 0;
    uint32_t m_unackedBytes = 0;
    uint16_t m_lastTransmitted = 0;  // newest reliable id on the wire
    float m_srtt = 0;
    float m_rttVar = 0;
    std::string m_overCap;  // why the caps were passed, once they were
};

}  // namespace Networking
