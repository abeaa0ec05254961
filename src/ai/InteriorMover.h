// The neighbour search of the usual walker, inline for the path search's
// inner loop: the tests of the eight columns around a walker made on the
// columns' stored words two at a time, and a mover that answers
// SearchSpace::InteriorMoves for one search slice with all that does not
// depend on the walker worked out once.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ai/SearchSpace.h"

namespace AI {

namespace ColumnWords {

// The float truncated toward zero; INT_MIN when it is not a number or out
// of the int range.
inline int Truncate(float v) {
#if defined(__SSE2__)
    return _mm_cvttss_si32(_mm_set_ss(v));
#else
    return v > -2147483648.0f && v < 2147483648.0f ? static_cast<int>(v) : INT_MIN;
#endif
}

// What a walker's moves are made of, one bit per column around him (in the
// order of candidates 0-7, SearchSpace::kMoveDx): a floor under its cell,
// room for him at his level, and (the straight ones only, bits 0-3) a step
// up; and room above him for a step up.
struct Tests {
    uint32_t floor = 0;
    uint32_t roomy = 0;
    uint32_t stepUp = 0;
    bool headroom = false;
};

// The tests read from the columns' first words as they are stored (bit k
// level k), for a walker on level iy >= 0 whose tests end (at level
// iy + clearance, clearance >= 1) at bit 62 at most and below the grid's
// top. low points at the walker's column's word, row is the grid's columns
// per row; roomBase is (1 << clearance) - 1.
inline Tests FromStored(const uint64_t* low, ptrdiff_t row, int iy, uint64_t roomBase) {
    const uint64_t level = uint64_t{1} << iy;
    const uint64_t room = roomBase << iy;  // levels y .. y + C - 1
    const uint64_t roomUp = room << 1;                             // levels y + 1 .. y + C
    // Level y - 1; on level 0 it lies below the grid, which is all floor.
    const uint64_t below = level >> 1;
    Tests t;
#if defined(__SSE2__)
    // Two columns at a time. Every mask stops short of bit 63, so a masked
    // word w (or w ^ bits) is zero just when w - 1 has its top bit set: one
    // subtraction and the words' top bits per test of two columns.
    const __m128i one = _mm_set1_epi64x(1);
    auto zeroOf = [&](__m128i v) {
        return static_cast<uint32_t>(_mm_movemask_pd(_mm_castsi128_pd(_mm_sub_epi64(v, one))));
    };
    const __m128i roomMask = _mm_set1_epi64x(static_cast<long long>(room));
    const __m128i belowMask = _mm_set1_epi64x(static_cast<long long>(below));
    const __m128i stepMask = _mm_set1_epi64x(static_cast<long long>(roomUp | level));
    const __m128i stepBits = _mm_set1_epi64x(static_cast<long long>(level));
    auto noFloor = [&](__m128i pair) { return zeroOf(_mm_and_si128(pair, belowMask)); };
    auto roomy = [&](__m128i pair) { return zeroOf(_mm_and_si128(pair, roomMask)); };
    auto stepUp = [&](__m128i pair) { return zeroOf(_mm_xor_si128(_mm_and_si128(pair, stepMask), stepBits)); };
    auto pair = [](uint64_t first, uint64_t second) {
        return _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
    };
    // Columns 0-1 and 2-3 the straight ones, 4-5 and 6-7 the diagonals.
    const __m128i s01 = pair(low[1], low[row]), s23 = pair(low[-1], low[-row]);
    const __m128i d01 = pair(low[row + 1], low[row - 1]), d23 = pair(low[1 - row], low[-1 - row]);
    const uint32_t open = noFloor(s01) | noFloor(s23) << 2 | noFloor(d01) << 4 | noFloor(d23) << 6;
    t.floor = below ? ~open & 0xFFu : 0xFFu;
    t.roomy = roomy(s01) | roomy(s23) << 2 | roomy(d01) << 4 | roomy(d23) << 6;
    t.stepUp = stepUp(s01) | stepUp(s23) << 2;
#else
    const uint64_t words[8] = {low[1],       low[row],     low[-1],      low[-row],
                               low[row + 1], low[row - 1], low[1 - row], low[-1 - row]};
    for (int k = 0; k < 8; ++k) {
        t.floor |= static_cast<uint32_t>(!below || (words[k] & below) != 0) << k;
        t.roomy |= static_cast<uint32_t>((words[k] & room) == 0) << k;
    }
    for (int d = 0; d < 4; ++d) t.stepUp |= static_cast<uint32_t>((words[d] & (roomUp | level)) == level) << d;
#endif
    t.headroom = (low[0] & roomUp) == 0;
    return t;
}

// The candidates the tests let through, as SearchSpace::MoveSet bits,
// before the search bounds and the depth of the drops: 1. level moves onto
// a floor with room, 2. diagonals, which want both their side cells roomy
// too, 3. step-ups with room above the walker, 4. drops over an edge with
// room.
inline uint32_t Candidates(const Tests& t) {
    // Which diagonals have both side cells roomy, by the straights' bits
    // (+x is bit 0, +z 1, -x 2, -z 3).
    static constexpr uint8_t kSidesRoomy[16] = {0x0, 0x0, 0x0, 0x1, 0x0, 0x0, 0x2, 0x3,
                                                0x0, 0x4, 0x0, 0x5, 0x8, 0xC, 0xA, 0xF};
    const uint32_t standing = t.floor & t.roomy;
    return (standing & 0xFu) | ((standing >> 4) & kSidesRoomy[t.roomy & 0xFu]) << 4 |
           (t.headroom ? t.stepUp << 8 : 0u) | (~t.floor & t.roomy & 0xFu) << 12;
}

}  // namespace ColumnWords

// SearchSpace::InteriorMoves for the walkers of one search slice: the same
// grid, search bounds, clearance and jump height for all of them, the grid
// unchanged while the mover is in use.
class InteriorMover {
public:
    InteriorMover(const SearchSpace& grid, const SearchSpace::CellBox& bounds, int clearance, int jumpHeight);

    bool Moves(float x, float y, float z, SearchSpace::MoveSet& out) const {
        // The usual walker: on a whole cell away from the edges of the grid
        // and of the search bounds, on a level the column words serve.
        const int ix = ColumnWords::Truncate(x), iy = ColumnWords::Truncate(y), iz = ColumnWords::Truncate(z);
        if (static_cast<unsigned>(ix) - static_cast<unsigned>(m_firstX) < m_countX &&
            static_cast<unsigned>(iz) - static_cast<unsigned>(m_firstZ) < m_countZ &&
            static_cast<unsigned>(iy) < m_levels && static_cast<float>(ix) == x && static_cast<float>(iy) == y &&
            static_cast<float>(iz) == z) {
            const int32_t c = iz * static_cast<int32_t>(m_row) + ix;
            uint32_t found = ColumnWords::Candidates(ColumnWords::FromStored(m_low + c, m_row, iy, m_roomBase));
            if (!((m_levelIn >> iy) & 1u)) found &= 0x0F00u;
            if (!((m_upIn >> iy) & 1u)) found &= ~0x0F00u;
            // Drops are left to the grid.
            if (!(found >> 12)) {
                out.column = c;
                out.bits = found;
                return true;
            }
        }
        return m_grid.InteriorMoves(x, y, z, m_bounds, m_clearance, m_jumpHeight, out);
    }

private:
    const SearchSpace& m_grid;
    SearchSpace::CellBox m_bounds;
    int m_clearance;
    int m_jumpHeight;
    const uint64_t* m_low = nullptr;  // the columns' first words
    ptrdiff_t m_row = 0;
    uint64_t m_roomBase = 0;
    // The short way takes walkers with x in m_firstX .. m_firstX + m_countX
    // - 1, z likewise and 0 <= y < m_levels (none when a count is 0): the
    // eight columns around them are inside the grid and the search bounds.
    int m_firstX = 0;
    int m_firstZ = 0;
    unsigned m_countX = 0;
    unsigned m_countZ = 0;
    unsigned m_levels = 0;
    // By level below m_levels: whether the levels of a level move, and of a
    // step up, lie inside the search bounds.
    uint64_t m_levelIn = 0;
    uint64_t m_upIn = 0;
};

}  // namespace AI
