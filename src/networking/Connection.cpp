#include "networking/Connection.h"

#include <arpa/inet.h>

#include <algorithm>

#include "networking/Sockets.h"
#include "utility/HtmlLogger.h"

namespace Networking {

Connection::Connection(int s, const sockaddr_in& a) : address(a), socket(s) {}

uint16_t Connection::NextPacketId() {
    if (lastPacketId == 65535) lastPacketId = 0;
    return ++lastPacketId;
}

void Connection::QueuePacket(Packet& packet, uint32_t now) {
    const bool fresh = !packet.numbered;
    if (fresh && packet.reliable) {
        if (!m_overCap.empty()) return;
        const uint32_t size = packet.DatagramSize();
        if (m_unackedPackets >= kMaxUnackedPackets || m_unackedBytes + size > kMaxUnackedBytes) {
            // Refusing the packet alone would leave a hole in what the peer
            // must see in order; it is the peer that goes.
            m_overCap = "cannot keep up: " + std::to_string(m_unackedPackets) + " reliable packets (" +
                        std::to_string(m_unackedBytes) + " bytes) unacknowledged";
            NetworkingLog.Log(HtmlLogger::LOG_ERROR, "Peer %08x:%u %s", ntohl(address.sin_addr.s_addr),
                              ntohs(address.sin_port), m_overCap.c_str());
            return;
        }
        ++m_unackedPackets;
        m_unackedBytes += size;
    }
    if (fresh) {
        packet.id = NextPacketId();
        packet.previousReliableId = lastReliableSent;
        if (packet.reliable) lastReliableSent = packet.id;
    }
    packet.ack = lastReliableReceived;
    packet.address = address;
    packet.sendTime = now;
    packet.WriteHeader();
    pending.push_back(packet);
}

void Connection::Transmit(Packet& packet) {
    ++datagramsSent;
    bytesSent += packet.DatagramSize();
    SendData(socket, packet.Data(), packet.DatagramSize(), packet.address);
}

void Connection::AdmitWaiting(uint32_t now) {
    // The ack a first transmission carries is the one of now, not of when
    // the packet was queued.
    while (m_inFlight < unacknowledged.size()) {
        Unacked& u = unacknowledged[m_inFlight];
        const uint32_t size = u.packet.DatagramSize();
        if (m_inFlight > 0 && (m_inFlight >= kWindowPackets || m_inFlightBytes + size > kWindowBytes)) return;
        u.packet.ack = lastReliableReceived;
        u.packet.sendTime = now;
        u.packet.WriteHeader();
        u.lastSent = now;
        u.interval = ResendInterval();
        u.sends = 1;
        ++m_inFlight;
        m_inFlightBytes += size;
        m_lastTransmitted = u.packet.id;
        NetworkingLog.Log(HtmlLogger::LOG_INFO, "Reliable packet sent with ID: %i", u.packet.id);
        Transmit(u.packet);
    }
}

void Connection::SendPending(uint32_t now) {
    for (Packet& packet : pending) {
        if (packet.reliable && !packet.numbered) {
            // Its first transmission waits its turn in the window.
            packet.numbered = true;
            Unacked entry;
            entry.packet = packet;
            entry.queuedAt = packet.sendTime;
            unacknowledged.push_back(entry);
            AdmitWaiting(now);
            continue;
        }
        Transmit(packet);
    }
    pending.clear();
    AdmitWaiting(now);
}

void Connection::ProcessAck(uint16_t ackId, uint32_t now) {
    // An ack beyond the newest reliable packet put on the wire for this peer
    // names nothing it can have seen: it retires nothing.
    if (ackId == 0 || m_inFlight == 0 || IdBefore(m_lastTransmitted, ackId)) return;
    bool allSentOnce = true;
    uint32_t newestSent = 0;
    size_t retired = 0;
    while (m_inFlight > 0 && IdAtOrBefore(unacknowledged.front().packet.id, ackId)) {
        const Unacked& u = unacknowledged.front();
        allSentOnce = allSentOnce && u.sends == 1;
        newestSent = u.lastSent;
        m_inFlightBytes -= u.packet.DatagramSize();
        m_unackedBytes -= u.packet.DatagramSize();
        --m_unackedPackets;
        unacknowledged.pop_front();
        ++retired;
        --m_inFlight;
    }
    // A packet sent more than once cannot tell which copy the ack answers,
    // and an ack that had to wait for one (the receiver holds what follows a
    // gap) is late for the rest too.
    if (retired > 0 && allSentOnce) TakeSample(now - newestSent);
}

void Connection::TakeSample(uint32_t ms) {
    const float r = static_cast<float>(ms);
    ++roundTripSamples;
    if (roundTripSamples == 1) {
        m_srtt = r;
        m_rttVar = r / 2;
        return;
    }
    const float err = r > m_srtt ? r - m_srtt : m_srtt - r;
    m_rttVar = 0.75f * m_rttVar + 0.25f * err;
    m_srtt = 0.875f * m_srtt + 0.125f * r;
}

uint32_t Connection::ResendInterval() const {
    if (roundTripSamples == 0) return kInitialResendMs;
    // The round trip plus its mean deviation: a late re-send costs a visible
    // delay (everything after the packet waits for it), a needless one a few
    // dozen bytes; the back-off bounds what a peer that never answers gets.
    const float rto = m_srtt + m_rttVar;
    if (rto < kMinResendMs) return kMinResendMs;
    if (rto > kMaxResendMs) return kMaxResendMs;
    return static_cast<uint32_t>(rto + 0.5f);
}

void Connection::ResendReliablePackets(uint32_t now) {
    for (size_t i = 0; i < m_inFlight; ++i) {
        Unacked& u = unacknowledged[i];
        if (static_cast<int32_t>(now - u.lastSent) < static_cast<int32_t>(u.interval)) continue;
        NetworkingLog.Log(HtmlLogger::LOG_ERROR, "Reliable packet RE-SENT with ID: %i", u.packet.id);
        ++resends;
        ++u.sends;
        u.lastSent = now;
        // The second re-send waits as long as the first: on a lossy link a
        // re-send is lost as often as a first copy, and everything after the
        // packet waits for it. From the third on, each waits twice as long
        // as the one before, up to the ceiling.
        if (u.sends > 2) u.interval = std::min(u.interval * 2, kMaxResendMs);
        QueuePacket(u.packet, now);
    }
}

std::string Connection::Failure(uint32_t now) const {
    if (!m_overCap.empty()) return m_overCap;
    if (!unacknowledged.empty()) {
        const Unacked& oldest = unacknowledged.front();
        const uint32_t age = now - oldest.queuedAt;
        if (static_cast<int32_t>(age) > static_cast<int32_t>(kGiveUpMs))
            return "reliable packet " + std::to_string(oldest.packet.id) + " unacknowledged for " +
                   std::to_string(age) + " ms";
    }
    return {};
}

Connection::Arrival Connection::ClassifyReliable(const Packet& packet) const {
    if (packet.previousReliableId == lastReliableReceived) return Arrival::Deliver;
    if (IdBefore(lastReliableReceived, packet.previousReliableId)) return Arrival::Hold;
    return Arrival::Drop;
}

bool Connection::Hold(const Packet& packet) {
    if (held.size() >= kMaxHeld) return false;
    for (const Packet& h : held)
        if (h.id == packet.id) return false;
    held.push_back(packet);
    return true;
}

bool Connection::TakeNextHeld(Packet& out) {
    // Packets whose place in the chain has passed came in again by a re-send
    // and were delivered then.
    held.erase(std::remove_if(held.begin(), held.end(),
                              [&](const Packet& p) { return !IdBefore(lastReliableReceived, p.previousReliableId) &&
                                                            p.previousReliableId != lastReliableReceived; }),
               held.end());
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (it->previousReliableId == lastReliableReceived) {
            out = *it;
            held.erase(it);
            lastReliableReceived = out.id;
            return true;
        }
    }
    return false;
}

}  // namespace Networking
