// The host's door for machines that ask to join. An attempt is answered with
// a challenge: the host's first reliable packet to that address, whose packet
// id is a random cookie. A machine that really receives at that address
// acknowledges it (every packet carries the id of the last reliable packet
// it took), which a sender of forged source addresses cannot do; only then
// does it get a slot, a player and the match's traffic. Until then the host
// answers at most one small datagram per attempt, and attempts from one
// address and port are rate-limited, so neither a flood nor replayed
// attempts can take slots or draw more than a trickle of traffic to someone
// else. Every table here is bounded.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <random>
#include <vector>

namespace Networking {

class JoinGate {
public:
    // Attempts one source address and port may have answered: kBurst at
    // once, then one every kRefillMs. A joining machine retries once a
    // second. The port counts: a flood forging a machine's address from
    // other ports must not use up that machine's own answers.
    static constexpr uint32_t kBurst = 8;
    static constexpr uint32_t kRefillMs = 500;
    static constexpr size_t kMaxSources = 256;
    // Challenges waiting for their echo, and how long one waits.
    static constexpr size_t kMaxPending = 64;
    static constexpr uint32_t kPendingMs = 5000;

    struct Offer {
        uint16_t cookie = 0;
        uint8_t slot = 0;
        uint8_t team = 0;
    };

    // seed 0: from the system's random source.
    explicit JoinGate(uint32_t seed = 0);

    // True when an attempt from this source address and port may be
    // answered at the time now; counts it.
    bool AllowAttempt(const sockaddr_in& from, uint32_t now);
    // The cookie of the challenge for an attempt from this address and port
    // offering the slot: the waiting one when it offers the same slot (a
    // repeated or retried attempt), else a new one.
    uint16_t Challenge(const sockaddr_in& from, uint8_t slot, uint8_t team, uint32_t now);
    // True when a challenge waits for this address and port; slot: the
    // slot it offers.
    bool IsPending(const sockaddr_in& from, uint32_t now, uint8_t* slot = nullptr) const;
    // How many waiting challenges of other addresses and ports offer the
    // slot.
    size_t Offers(uint8_t slot, const sockaddr_in& except, uint32_t now) const;
    // A datagram from this address and port acknowledging `ack`: true, the
    // offer in out and the challenge gone, when it echoes the cookie. A
    // wrong echo leaves the challenge waiting (withdrawing it would let a
    // forger of the machine's address keep it out); a forger who guesses
    // the cookie gets the slot for that address, whose own machine then
    // receives the game it did not ask for until the silence limit.
    bool Prove(const sockaddr_in& from, uint16_t ack, uint32_t now, Offer& out);

    size_t PendingCount() const { return m_pending.size(); }
    size_t SourceCount() const { return m_sources.size(); }
    // Wrong echoes seen, since construction.
    uint64_t WrongEchoes() const { return m_wrongEchoes; }

private:
    struct Source {
        uint32_t address = 0;
        uint16_t port = 0;
        uint32_t last = 0;
        uint32_t tokens = 0;  // thousandths
    };
    struct Pending {
        uint32_t address = 0;
        uint16_t port = 0;
        uint32_t since = 0;
        Offer offer;
    };
    Pending* Find(const sockaddr_in& from, uint32_t now);
    void Expire(uint32_t now);

    std::mt19937 m_random;
    std::vector<Source> m_sources;
    std::vector<Pending> m_pending;
    uint64_t m_wrongEchoes = 0;
};

}  // namespace Networking
