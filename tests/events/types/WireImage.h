// Shared pieces of the event types' wire tests: a byte builder that spells out the
// expected wire image field by field, and serialise/deserialise helpers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "events/ByteStream.h"
#include "events/Event.h"

namespace WireImage {

using ByteVec = std::vector<uint8_t>;

// Little-endian image built independently of the event code.
struct Bytes {
    // Accumulates the image; every method returns *this so calls chain.
    ByteVec b;
    Bytes& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // Low byte first: u16(0x1234) pushes 34 then 12. u32 splits into two u16 halves the same way.
    Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    // The cast keeps the two's-complement bits, so i16(-1) gives FF FF.
    Bytes& i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Bytes& f32(float v) {
        // memcpy copies the float's bit pattern into an integer without breaking aliasing rules.
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Bytes& v3(float x, float y, float z) { return f32(x).f32(y).f32(z); }
    Bytes& q(float w, float x, float y, float z) { return f32(w).f32(x).f32(y).f32(z); }
    // A 16-bit length prefix followed by the characters, with no terminator.
    Bytes& str(const std::string& s) {
        u16(static_cast<uint16_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    Bytes& repeat(uint8_t v, size_t n) {
        b.insert(b.end(), n, v);
        return *this;
    }
};

// The buffer is sized to `capacity` and the writer is bounded by it. The result is then cut to the
// size actually written, and the overflow flag is reported only if asked for.
inline ByteVec Serialize(const EventSystem::IEvent& e, uint32_t capacity = 1 << 17, bool* overflowed = nullptr) {
    ByteVec buf(capacity);
    EventSystem::ByteWriter w(buf.data(), capacity);
    e.Serialize(w);
    if (overflowed) *overflowed = w.HasOverflowed();
    buf.resize(w.GetSize());
    return buf;
}

inline ByteVec Hex(const char* text) {
    ByteVec out;
    unsigned v;
    int n;
    // " %2x" skips whitespace and reads at most two hex digits, and %n gives the characters
    // consumed so `text` can advance. The loop ends at the string's end or at a non-hex character.
    // For example, "0a FF" gives 0A FF.
    while (std::sscanf(text, " %2x%n", &v, &n) == 1) {
        out.push_back(static_cast<uint8_t>(v));
        text += n;
    }
    return out;
}

inline std::string ToHex(const ByteVec& v) {
    std::string s;
    // Room for two digits, the space and the terminating NUL.
    char tmp[4];
    for (uint8_t c : v) {
        std::snprintf(tmp, sizeof tmp, "%02X ", c);
        s += tmp;
    }
    return s;
}

}  // namespace WireImage
