/*
 * Screens join attempts before the host spends a slot on them. Each source address and port has a
 * token bucket in AllowAttempt, so it may try kBurst times at once and then about once per
 * kRefillMs. An attempt that passes gets a Challenge: a pending offer of a slot and team with a
 * random cookie, which the machine must echo back as its ack. Prove matches that echo and hands
 * over the offer, removing it. Offers lapse after kPendingMs, and Offers and IsPending show which
 * slots are promised.
 */
#include "networking/JoinGate.h"

#include <algorithm>

namespace Networking {

namespace {
// The difference is taken as signed so that times wrapping past 2^32 still compare: since
// 4294967000 and now 296 give 592 ms.
bool Expired(uint32_t since, uint32_t now, uint32_t limit) { return static_cast<int32_t>(now - since) > static_cast<int32_t>(limit); }
}  // namespace

// A zero seed means no fixed seed, and the cookie generator is then seeded from
// std::random_device.
JoinGate::JoinGate(uint32_t seed) : m_random(seed != 0 ? seed : std::random_device{}()) {}

bool JoinGate::AllowAttempt(const sockaddr_in& from, uint32_t now) {
    const uint32_t address = from.sin_addr.s_addr;
    // Tokens are held in thousandths, so a wait shorter than kRefillMs still adds its share; one
    // attempt costs 1000.
    const uint32_t full = kBurst * 1000;
    auto it = std::find_if(m_sources.begin(), m_sources.end(),
                           [&](const Source& s) { return s.address == address && s.port == from.sin_port; });
    if (it == m_sources.end()) {
        if (m_sources.size() >= kMaxSources) {
            // The source heard from longest ago makes room; a flood from many
            // addresses only ever gets one answer per attempt.
            auto oldest = std::min_element(m_sources.begin(), m_sources.end(), [&](const Source& a, const Source& b) {
                // Orders sources by the time since they were last heard, wrap-safe, so min_element
                // yields the one with the largest age.
                return static_cast<int32_t>(now - a.last) > static_cast<int32_t>(now - b.last);
            });
            m_sources.erase(oldest);
        }
        // A new source starts with a full bucket.
        m_sources.push_back({address, from.sin_port, now, full});
        it = m_sources.end() - 1;
    }
    const uint32_t elapsed = now - it->last;
    it->last = now;
    // An elapsed time of kRefillMs adds exactly 1000, which is one attempt. The sum is widened to
    // 64 bits so a long silence cannot overflow before it is clamped to full.
    const uint64_t refilled = it->tokens + static_cast<uint64_t>(elapsed) * 1000 / kRefillMs;
    it->tokens = static_cast<uint32_t>(std::min<uint64_t>(refilled, full));
    if (it->tokens < 1000) return false;
    it->tokens -= 1000;
    return true;
}

void JoinGate::Expire(uint32_t now) {
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [&](const Pending& p) { return Expired(p.since, now, kPendingMs); }),
                    m_pending.end());
}

JoinGate::Pending* JoinGate::Find(const sockaddr_in& from, uint32_t now) {
    for (Pending& p : m_pending)
        if (p.address == from.sin_addr.s_addr && p.port == from.sin_port && !Expired(p.since, now, kPendingMs))
            return &p;
    return nullptr;
}

size_t JoinGate::Offers(uint8_t slot, const sockaddr_in& except, uint32_t now) const {
    size_t n = 0;
    for (const Pending& p : m_pending) {
        if (p.offer.slot != slot || Expired(p.since, now, kPendingMs)) continue;
        if (p.address == except.sin_addr.s_addr && p.port == except.sin_port) continue;
        ++n;
    }
    return n;
}

bool JoinGate::IsPending(const sockaddr_in& from, uint32_t now, uint8_t* slot) const {
    for (const Pending& p : m_pending) {
        if (p.address == from.sin_addr.s_addr && p.port == from.sin_port && !Expired(p.since, now, kPendingMs)) {
            // slot may be null when the caller only asks whether an offer exists.
            if (slot) *slot = p.offer.slot;
            return true;
        }
    }
    return false;
}

uint16_t JoinGate::Challenge(const sockaddr_in& from, uint8_t slot, uint8_t team, uint32_t now) {
    // Lapsed offers are dropped first, so they neither count toward kMaxPending nor match below.
    Expire(now);
    if (Pending* p = Find(from, now)) {
        // The first attempt's team stands: a later one from the address and
        // port may be forged.
        if (p->offer.slot == slot) return p->offer.cookie;
        *p = m_pending.back();
        m_pending.pop_back();
    }
    if (m_pending.size() >= kMaxPending) m_pending.erase(m_pending.begin());  // the oldest
    Pending p;
    p.address = from.sin_addr.s_addr;
    p.port = from.sin_port;
    p.since = now;
    p.offer.slot = slot;
    p.offer.team = team;
    // Ids run 1..65535; 0 would mean "nothing received" in an echo.
    p.offer.cookie = static_cast<uint16_t>(std::uniform_int_distribution<uint32_t>(1, 65535)(m_random));
    m_pending.push_back(p);
    return p.offer.cookie;
}

bool JoinGate::Prove(const sockaddr_in& from, uint16_t ack, uint32_t now, Offer& out) {
    Pending* p = Find(from, now);
    if (!p) return false;
    if (ack != p->offer.cookie) {
        // 0 is what a machine acknowledges before the challenge reached it.
        if (ack != 0) ++m_wrongEchoes;
        return false;
    }
    // A matched offer is consumed, so a second echo of the same cookie finds nothing; a wrong echo
    // leaves the offer pending.
    out = p->offer;
    *p = m_pending.back();
    m_pending.pop_back();
    return true;
}

}  // namespace Networking
