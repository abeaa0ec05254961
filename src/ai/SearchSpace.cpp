#include "ai/SearchSpace.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ai/InteriorMover.h"
#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"

namespace AI {

namespace {

// Whole cells along an axis: max - min truncated toward zero. Degenerate or
// non-finite bounds give none; the grid never grows past 1 << 16 per axis.
int CellCount(float lo, float hi) {
    const double d = static_cast<double>(hi) - static_cast<double>(lo);
    if (!(d >= 1.0)) return 0;
    if (d > 65536.0) return 65536;
    return static_cast<int>(d);
}

const int kStraight[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
const int kDiagonal[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
// The direction of each candidate bit of the word-wise neighbour search:
// level moves, diagonals, step-ups, drops.
constexpr const int* kMoveDx = SearchSpace::kMoveDx;
constexpr const int* kMoveDz = SearchSpace::kMoveDz;
// The same as floats, added to the walker's cell as the cell walk adds them.
const float kMoveFx[16] = {1, 0, -1, 0, 1, -1, 1, -1, 1, 0, -1, 0, 1, 0, -1, 0};
const float kMoveFz[16] = {0, 1, 0, -1, 1, 1, -1, -1, 0, 1, 0, -1, 0, 1, 0, -1};
// Their move codes (a drop's with no fall).
constexpr int32_t Code(int b) {
    return SearchSpace::MoveCode(kMoveDx[b], b < 8 ? 0 : b < 12 ? 1 : 0, kMoveDz[b]);
}
const int32_t kMoveCode[16] = {Code(0), Code(1), Code(2),  Code(3),  Code(4),  Code(5),  Code(6),  Code(7),
                               Code(8), Code(9), Code(10), Code(11), Code(12), Code(13), Code(14), Code(15)};

// Cell coordinate from a float cell value, for the walks; far-away values are
// pinned well outside any grid so the arithmetic cannot overflow.
inline long long ToCellIndex(float v) {
    // Within the pins, truncating the float itself gives the same whole number.
    if (std::fabs(v) < 1.0e9f) return static_cast<long long>(v);
    if (std::isnan(v)) return 0;
    const double t = std::trunc(static_cast<double>(v));
    return static_cast<long long>(std::clamp(t, -1.0e9, 1.0e9));
}

}  // namespace

long long SearchSpace::CellIndex(float v) { return ToCellIndex(v); }

SearchSpace::SearchSpace() : m_registry(std::make_unique<EventSystem::EventRegistry>()) {
    m_registry->Register(EventTypes::EventUpdatePlaceBlock::GetStaticType(), this, &SearchSpace::OnBlockEvent);
    m_registry->Register(EventTypes::EventUpdateDetachBlock::GetStaticType(), this, &SearchSpace::OnBlockEvent);
    m_registry->Register(EventTypes::EventUpdatePickUpBlock::GetStaticType(), this, &SearchSpace::OnBlockEvent);
    m_registry->Register(EventTypes::EventCommandCreateBlock::GetStaticType(), this, &SearchSpace::OnBlockEvent);
}

SearchSpace::~SearchSpace() = default;

void SearchSpace::SetBounds(float xMin, float xMax, float yMin, float yMax, float zMin, float zMax) {
    m_min = Geometry::Vector3(xMin, yMin, zMin);
    m_max = Geometry::Vector3(xMax, yMax, zMax);
}

void SearchSpace::Build() {
    m_nx = CellCount(m_min.x, m_max.x);
    m_ny = CellCount(m_min.y, m_max.y);
    m_nz = CellCount(m_min.z, m_max.z);
    const size_t columns = static_cast<size_t>(m_nx) * static_cast<size_t>(m_nz);
    m_low.assign(columns, 0);
    m_length.assign(columns, 1);
    m_high.clear();
    ++m_version;
}

Geometry::Vector3 SearchSpace::WorldToCell(float x, float y, float z) const {
    return {std::floor(x - m_min.x), std::floor(y - m_min.y), std::floor(z - m_min.z)};
}

Geometry::Vector3 SearchSpace::CellToWorld(const Geometry::Vector3& cell) const { return m_min + cell; }

bool SearchSpace::IsInBounds(float x, float y, float z) const {
    return x >= 0.0f && x < static_cast<float>(m_nx) && y >= 0.0f && y < static_cast<float>(m_ny) && z >= 0.0f &&
           z < static_cast<float>(m_nz);
}

bool SearchSpace::Bit(size_t column, int level) const {
    if (level < 64) return (m_low[column] >> level) & 1u;
    const auto it = m_high.find(column);
    if (it == m_high.end()) return false;
    const size_t word = static_cast<size_t>(level - 64) / 64;
    if (word >= it->second.size()) return false;
    return (it->second[word] >> ((level - 64) % 64)) & 1u;
}

void SearchSpace::SetBit(size_t column, int level, bool mark) {
    uint64_t* word = nullptr;
    int bit = level;
    if (level < 64) {
        word = &m_low[column];
    } else {
        std::vector<uint64_t>& high = m_high[column];
        const size_t index = static_cast<size_t>(level - 64) / 64;
        if (index >= high.size()) high.resize(index + 1, 0);
        word = &high[index];
        bit = (level - 64) % 64;
    }
    const uint64_t before = *word;
    if (mark)
        *word |= (uint64_t{1} << bit);
    else
        *word &= ~(uint64_t{1} << bit);
    if (*word != before) ++m_version;
}

bool SearchSpace::IsCellBlocked(float x, float y, float z) const {
    if (!IsInBounds(x, y, z)) return true;
    const size_t column = static_cast<size_t>(static_cast<float>(m_nx) * z + x);
    if (column >= m_low.size()) return true;
    const int level = static_cast<int>(y);
    if (static_cast<uint32_t>(level) >= m_length[column]) return false;
    return Bit(column, level);
}

bool SearchSpace::IsCellBlocked(int x, int y, int z) const {
    if (x < 0 || x >= m_nx || y < 0 || y >= m_ny || z < 0 || z >= m_nz) return true;
    const size_t column = static_cast<size_t>(z) * static_cast<size_t>(m_nx) + static_cast<size_t>(x);
    if (static_cast<uint32_t>(y) >= m_length[column]) return false;
    return Bit(column, y);
}

void SearchSpace::SetCell(int x, int y, int z, bool mark) {
    if (x < 0 || x >= m_nx || y < 0 || y >= m_ny || z < 0 || z >= m_nz) return;
    const size_t column = static_cast<size_t>(z) * static_cast<size_t>(m_nx) + static_cast<size_t>(x);
    if (static_cast<uint32_t>(y) >= m_length[column]) m_length[column] = static_cast<uint32_t>(y) + 1;
    SetBit(column, y, mark);
}

int SearchSpace::ColumnLength(int x, int z) const {
    if (x < 0 || x >= m_nx || z < 0 || z >= m_nz) return 0;
    return static_cast<int>(m_length[static_cast<size_t>(z) * static_cast<size_t>(m_nx) + static_cast<size_t>(x)]);
}

// The cells (floor(sample - gridMin)) of the samples lo, lo + 1, ... below hi
// that fall inside the grid. A box reaching far below the grid starts its walk
// one cell before the grid, keeping the samples' fractional phase, and no walk
// takes more steps than the grid has cells plus two, so a huge box costs no
// more than the grid and a box too large for unit steps in float still ends.
// Inside that window the samples are summed in float, as the boxes are given.
void SearchSpace::AxisSamples(float lo, float hi, float gridMin, int n, std::vector<int>& cells) {
    cells.clear();
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(gridMin) || n <= 0) return;
    float v = lo;
    if (static_cast<double>(lo) < static_cast<double>(gridMin) - 1.0) {
        const double phase = static_cast<double>(lo) - std::floor(static_cast<double>(lo));
        v = static_cast<float>(std::floor(static_cast<double>(gridMin)) - 1.0 + phase);
    }
    for (int step = 0; step < n + 3 && v < hi; ++step, v += 1.0f) {
        const double c = std::floor(static_cast<double>(v - gridMin));
        if (c >= static_cast<double>(n)) break;
        if (c >= 0.0) cells.push_back(static_cast<int>(c));
    }
}

bool SearchSpace::IsBlockedAt(float x, float y, float z) const {
    const Geometry::Vector3 cell = WorldToCell(x, y, z);
    return IsCellBlocked(cell.x, cell.y, cell.z);
}

int SearchSpace::FirstBlockedBelow(float x, float y, float z, int steps) const {
    if (steps < 0) return -1;
    // WorldToCell and IsCellBlocked(float) step by step, where only the level
    // changes from one step to the next.
    const float cx = std::floor(x - m_min.x), cz = std::floor(z - m_min.z);
    if (!(cx >= 0.0f && cx < static_cast<float>(m_nx) && cz >= 0.0f && cz < static_cast<float>(m_nz))) return 0;
    const size_t column = static_cast<size_t>(static_cast<float>(m_nx) * cz + cx);
    if (column >= m_low.size()) return 0;
    const float top = static_cast<float>(m_ny);
    // The usual case, a grid starting at level 0 and a point in its lowest
    // word: y - k is exact for every k up to floor(y), so step k looks at
    // level floor(y) - k, and the step after level 0 is below the grid. The
    // answer is then the distance down to the highest blocked level (no bit
    // is set at or above a column's length).
    if (m_min.y == 0.0f && y >= 0.0f && y < 64.0f) {
        const float cy = std::floor(y);
        if (!(cy < top)) return 0;
        const int level = static_cast<int>(cy);
        const uint64_t below = m_low[column] & (~uint64_t{0} >> (63 - level));  // levels 0 .. level
        const int k = below ? level - (63 - __builtin_clzll(below)) : level + 1;
        return k <= steps ? k : -1;
    }
    const uint32_t length = m_length[column];
    for (int k = 0; k <= steps; ++k) {
        const float cy = std::floor(y - static_cast<float>(k) - m_min.y);
        if (!(cy >= 0.0f && cy < top)) return k;
        const int level = static_cast<int>(cy);
        if (static_cast<uint32_t>(level) < length && Bit(column, level)) return k;
    }
    return -1;
}

void SearchSpace::SetBoxOccupancy(float cx, float cy, float cz, float hx, float hy, float hz, bool mark) {
    std::vector<int> xs, ys, zs;
    AxisSamples(cx - hx, cx + hx, m_min.x, m_nx, xs);
    AxisSamples(cy - hy, cy + hy, m_min.y, m_ny, ys);
    AxisSamples(cz - hz, cz + hz, m_min.z, m_nz, zs);
    for (int x : xs)
        for (int y : ys)
            for (int z : zs) SetCell(x, y, z, mark);
}

bool SearchSpace::OnBlockEvent(const EventSystem::IEvent& event) {
    // Classes are checked, not only type names, so an event of another class
    // under one of these names is ignored rather than misread.
    if (const auto* place = dynamic_cast<const EventTypes::EventUpdatePlaceBlock*>(&event)) {
        if (const auto* d = place->GetPayload())
            SetBoxOccupancy(d->position.x, d->position.y, d->position.z, d->halfExtents.x, d->halfExtents.y,
                            d->halfExtents.z, true);
    } else if (const auto* detach = dynamic_cast<const EventTypes::EventUpdateDetachBlock*>(&event)) {
        if (const auto* d = detach->GetPayload())
            SetBoxOccupancy(d->position.x, d->position.y, d->position.z, d->halfExtents.x, d->halfExtents.y,
                            d->halfExtents.z, false);
    } else if (const auto* pick = dynamic_cast<const EventTypes::EventUpdatePickUpBlock*>(&event)) {
        if (const auto* d = pick->GetPayload())
            SetBoxOccupancy(d->blockPosition.x, d->blockPosition.y, d->blockPosition.z, d->blockHalfExtents.x,
                            d->blockHalfExtents.y, d->blockHalfExtents.z, false);
    }
    // "VtLCreateBlock" (a bomb request) changes nothing here.
    return false;
}

uint64_t SearchSpace::StoredWord(size_t column, size_t w) const {
    if (w == 0) return m_low[column];
    // Nothing is stored at or above the column's length.
    if (m_high.empty() || m_length[column] <= 64 * w) return 0;
    const auto it = m_high.find(column);
    if (it == m_high.end() || w - 1 >= it->second.size()) return 0;
    return it->second[w - 1];
}

SearchSpace::WindowShape SearchSpace::ShapeAt(int base) const {
    WindowShape s;
    if (base <= -64) {
        s.all = true;
        return s;
    }
    if (base < 0) {
        s.below = -base;
        s.belowMask = (uint64_t{1} << s.below) - 1;  // levels below 0 are blocked
    } else {
        s.word = static_cast<size_t>(base) / 64;
        s.offset = base % 64;
    }
    // So are the grid's top level and everything above it.
    const long long top = static_cast<long long>(m_ny) - base;
    if (top <= 0)
        s.all = true;
    else if (top < 64)
        s.topMask = ~uint64_t{0} << top;
    return s;
}

[[gnu::always_inline]] inline uint64_t SearchSpace::Window(size_t column, const WindowShape& s) const {
    if (s.all) return ~uint64_t{0};
    uint64_t bits;
    if (s.below) {
        bits = (m_low[column] << s.below) | s.belowMask;
    } else if (s.word == 0 && m_high.empty()) {
        bits = m_low[column] >> s.offset;
    } else {
        bits = StoredWord(column, s.word) >> s.offset;
        if (s.offset) bits |= StoredWord(column, s.word + 1) << (64 - s.offset);
    }
    return bits | s.topMask;
}

uint64_t SearchSpace::BlockedWindow(int x, int z, int base) const {
    if (x < 0 || x >= m_nx || z < 0 || z >= m_nz) return ~uint64_t{0};
    return Window(static_cast<size_t>(z) * static_cast<size_t>(m_nx) + static_cast<size_t>(x), ShapeAt(base));
}

void SearchSpace::GetNeighbours(std::vector<Geometry::Vector3>& out, float x, float y, float z,
                                const Geometry::Vector3& searchMin, const Geometry::Vector3& searchMax, int clearance,
                                int jumpHeight) const {
    Geometry::Vector3 cells[kMaxNeighbours];
    const int n = FillNeighbours(cells, nullptr, x, y, z, SearchCells(searchMin, searchMax), clearance, jumpHeight);
    out.assign(cells, cells + n);
}

namespace {

// Whole numbers no further than 2^20 from zero.
inline bool WholeCell(float v) {
#if defined(__SSE2__)
    // The truncation gives INT_MIN for anything out of the int range or not
    // a number, which fails the range test.
    const int i = _mm_cvttss_si32(_mm_set_ss(v));
    return static_cast<unsigned>(i) + (1u << 20) <= (2u << 20) && static_cast<float>(i) == v;
#else
    constexpr float kFar = 1048576.0f;
    return v >= -kFar && v <= kFar && v == static_cast<float>(static_cast<int>(v));
#endif
}

#if defined(__SSE2__)
// Two column words side by side (a first, b second).
inline __m128i Pair(uint64_t a, uint64_t b) {
    return _mm_set_epi64x(static_cast<long long>(b), static_cast<long long>(a));
}

// Bit k (k = 0, 1) set when bit 0 of word k of the pair is.
inline uint32_t LowBit(__m128i pair) {
    return static_cast<uint32_t>(_mm_movemask_pd(_mm_castsi128_pd(_mm_slli_epi64(pair, 63))));
}

// Bit k (k = 0, 1) set when word k of the pair, masked, equals the bits.
// SSE2 compares 32-bit halves only: the words are equal when both halves are.
inline uint32_t EqualOn(__m128i pair, __m128i mask, __m128i bits) {
    const __m128i half = _mm_cmpeq_epi32(_mm_and_si128(pair, mask), bits);
    const __m128i both = _mm_and_si128(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_movemask_pd(_mm_castsi128_pd(both)));
}
#endif

}  // namespace

bool SearchSpace::WordsServe(float x, float y, float z, int clearance) const {
    return clearance >= 1 && clearance <= 62 && WholeCell(x) && WholeCell(y) && WholeCell(z) &&
           static_cast<size_t>(m_nx) * static_cast<size_t>(m_nz) <= (size_t{1} << 24);
}

// The walker's column word and the eight around it (w[0] his, 1-4 the
// straight directions, 5-8 the diagonals) for a column c whose eight
// neighbours are all inside the grid. The usual shapes (the lowest level, or
// levels within the first word of every column) read one word per column
// with no tests.
[[gnu::always_inline]] inline void SearchSpace::InteriorWords(int32_t c, int base, uint64_t w[9]) const {
    const size_t row = static_cast<size_t>(m_nx);
    const uint64_t* low = m_low.data();
    auto load = [&](auto word) {
        const size_t k = static_cast<size_t>(c);
        w[0] = word(k);
        w[1] = word(k + 1);
        w[2] = word(k + row);
        w[3] = word(k - 1);
        w[4] = word(k - row);
        w[5] = word(k + row + 1);
        w[6] = word(k + row - 1);
        w[7] = word(k - row + 1);
        w[8] = word(k - row - 1);
    };
    // The walker on level 0 (the floor level below the grid) or up to level
    // 64 with every level in the columns' first words: a shift and the
    // grid's top, as ShapeAt works them out.
    if (base >= -1 && base < 64 && m_high.empty()) {
        const long long top = static_cast<long long>(m_ny) - base;
        if (top >= 64) {
            if (base < 0)
                load([&](size_t k) { return (low[k] << 1) | 1u; });
            else
                load([&](size_t k) { return low[k] >> base; });
            return;
        }
    }
    const WindowShape shape = ShapeAt(base);
    if (shape.all) {
        for (int k = 0; k < 9; ++k) w[k] = ~uint64_t{0};
    } else if (shape.below) {
        const int shift = shape.below;
        const uint64_t fill = shape.belowMask | shape.topMask;
        load([&](size_t k) { return (low[k] << shift) | fill; });
    } else if (shape.word == 0 && m_high.empty()) {
        const int shift = shape.offset;
        const uint64_t fill = shape.topMask;
        load([&](size_t k) { return (low[k] >> shift) | fill; });
    } else {
        load([&](size_t k) { return Window(k, shape); });
    }
}

namespace {

// ColumnWords::Tests from the words of InteriorWords (bit 0 the level below
// the walker; bit k for w[1 + k]).
[[gnu::always_inline]] inline ColumnWords::Tests TestWindows(const uint64_t w[9], int clearance) {
    const uint64_t room = ((uint64_t{1} << clearance) - 1) << 1;  // levels y .. y + C - 1
    const uint64_t roomUp = room << 1;                            // levels y + 1 .. y + C
    ColumnWords::Tests t;
#if defined(__SSE2__)
    // Two columns at a time, as ColumnWords::FromStored.
    const __m128i pair[4] = {Pair(w[1], w[2]), Pair(w[3], w[4]), Pair(w[5], w[6]), Pair(w[7], w[8])};
    const __m128i roomMask = _mm_set1_epi64x(static_cast<long long>(room));
    const __m128i stepMask = _mm_set1_epi64x(static_cast<long long>(roomUp | 2u));
    const __m128i stepBits = _mm_set1_epi64x(2);
    for (int p = 0; p < 4; ++p) {
        t.floor |= LowBit(pair[p]) << (2 * p);
        t.roomy |= EqualOn(pair[p], roomMask, _mm_setzero_si128()) << (2 * p);
    }
    for (int p = 0; p < 2; ++p) t.stepUp |= EqualOn(pair[p], stepMask, stepBits) << (2 * p);
#else
    for (int k = 0; k < 8; ++k) {
        t.floor |= static_cast<uint32_t>(w[1 + k] & 1u) << k;
        t.roomy |= static_cast<uint32_t>((w[1 + k] & room) == 0) << k;
    }
    for (int d = 0; d < 4; ++d) t.stepUp |= static_cast<uint32_t>((w[1 + d] & (roomUp | 2u)) == 2u) << d;
#endif
    t.headroom = (w[0] & roomUp) == 0;
    return t;
}

}  // namespace

// Every test of the four passes as one bit per candidate, in the order the
// candidates are listed: bits 0-3 level moves, 4-7 diagonals, 8-11 step-ups
// (each by direction), 12-15 drops; fall[d] is how many levels the drop of
// bit 12 + d goes down.
[[gnu::always_inline]] inline uint32_t SearchSpace::MoveBits(uint32_t found, float x, float y, float z, int ix,
                                                             int iy, int iz, const CellBox& bounds, int clearance,
                                                             int jumpHeight, int32_t fall[4]) const {
    const Geometry::Vector3& lo = bounds.lo;
    const Geometry::Vector3& hi = bounds.hi;
    // The search bounds over the levels each pass uses (the float sums are
    // those of the cell walk), then per column unless all nine are inside.
    const float cm1 = static_cast<float>(clearance - 1);
    const bool levelIn = y + 0.0f >= lo.y && y + cm1 <= hi.y;
    const bool upIn = y + 0.0f + 1.0f >= lo.y && y + cm1 + 1.0f <= hi.y;
    if (!levelIn) found &= 0x0F00u;
    if (!upIn) found &= ~0x0F00u;
    if (found && !(x + -1.0f >= lo.x && x + 1.0f <= hi.x && z + -1.0f >= lo.z && z + 1.0f <= hi.z)) {
        for (uint32_t m = found; m; m &= m - 1) {
            const int b = __builtin_ctz(m);
            const float cx = x + kMoveFx[b], cz = z + kMoveFz[b];
            if (!(cx >= lo.x && cx <= hi.x && cz >= lo.z && cz <= hi.z)) found &= ~(1u << b);
        }
    }
    // Drops: the first floor within reach, or none. The column is inside
    // the grid (its cells at y are free), so the walk down meets level -1 at
    // the latest.
    for (uint32_t m = found >> 12; m; m &= m - 1) {
        const int d = __builtin_ctz(m);
        const int gx = ix + kMoveDx[12 + d], gz = iz + kMoveDz[12 + d];
        int j = 0;
        while (j < jumpHeight && !IsCellBlocked(gx, iy - j - 1, gz)) ++j;
        if (j < jumpHeight)
            fall[d] = j;
        else
            found &= ~(1u << (12 + d));
    }
    return found;
}

bool SearchSpace::InteriorMoves(float x, float y, float z, const CellBox& bounds, int clearance, int jumpHeight,
                                MoveSet& out) const {
    // The usual walker (on a whole cell away from the grid's edge, his tests
    // within the columns' first words) takes the short way: this runs once
    // per node a path search expands.
    const int ix = ColumnWords::Truncate(x), iy = ColumnWords::Truncate(y), iz = ColumnWords::Truncate(z);
    if (clearance >= 1 && clearance <= 62 && iy >= 0 && iy <= 62 - clearance && iy < m_ny - clearance && ix >= 1 &&
        ix < m_nx - 1 && iz >= 1 && iz < m_nz - 1 && static_cast<float>(ix) == x && static_cast<float>(iy) == y &&
        static_cast<float>(iz) == z && static_cast<size_t>(m_nx) * static_cast<size_t>(m_nz) <= (size_t{1} << 24)) {
        const int32_t c = iz * m_nx + ix;
        out.column = c;
        const ColumnWords::Tests t =
            ColumnWords::FromStored(m_low.data() + c, m_nx, iy, (uint64_t{1} << clearance) - 1);
        out.bits = MoveBits(ColumnWords::Candidates(t), x, y, z, ix, iy, iz, bounds, clearance, jumpHeight, out.fall);
        return true;
    }
    return InteriorMovesByWindow(x, y, z, bounds, clearance, jumpHeight, out);
}

bool SearchSpace::InteriorMovesByWindow(float x, float y, float z, const CellBox& bounds, int clearance,
                                        int jumpHeight, MoveSet& out) const {
    if (!WordsServe(x, y, z, clearance)) return false;
    const int ix = static_cast<int>(x), iy = static_cast<int>(y), iz = static_cast<int>(z);
    if (!(ix >= 1 && ix < m_nx - 1 && iz >= 1 && iz < m_nz - 1)) return false;
    const int32_t c = iz * m_nx + ix;
    uint64_t w[9];
    InteriorWords(c, iy - 1, w);
    out.column = c;
    out.bits = MoveBits(ColumnWords::Candidates(TestWindows(w, clearance)), x, y, z, ix, iy, iz, bounds, clearance,
                        jumpHeight, out.fall);
    return true;
}

InteriorMover::InteriorMover(const SearchSpace& grid, const SearchSpace::CellBox& bounds, int clearance,
                             int jumpHeight)
    : m_grid(grid), m_bounds(bounds), m_clearance(clearance), m_jumpHeight(jumpHeight) {
    // The walkers of InteriorMoves' short way; no walker at all where it
    // takes none.
    if (clearance < 1 || clearance > 62 || grid.m_nx < 3 || grid.m_nz < 3 ||
        static_cast<size_t>(grid.m_nx) * static_cast<size_t>(grid.m_nz) > (size_t{1} << 24))
        return;
    const int levels = std::min(63 - clearance, grid.m_ny - clearance);
    if (levels <= 0) return;
    const Geometry::Vector3& lo = bounds.lo;
    const Geometry::Vector3& hi = bounds.hi;
    // The walker's whole cells x whose neighbours x - 1 and x + 1 pass
    // MoveBits' test of the search bounds (x + -1.0f >= lo, x + 1.0f <= hi:
    // exact sums for cells of the grid, so x >= ceil(lo) + 1 and
    // x <= floor(hi) - 1, none for a bound that is not a number) and lie
    // inside the grid (1 <= x <= n - 2).
    auto span = [](float lo, float hi, int n, int& first, unsigned& count) {
        if (std::isnan(lo) || std::isnan(hi)) return;
        const double a = std::max(1.0, std::ceil(static_cast<double>(lo)) + 1.0);
        const double b = std::min(static_cast<double>(n - 2), std::floor(static_cast<double>(hi)) - 1.0);
        if (b < a) return;
        first = static_cast<int>(a);
        count = static_cast<unsigned>(b - a) + 1u;
    };
    span(lo.x, hi.x, grid.m_nx, m_firstX, m_countX);
    span(lo.z, hi.z, grid.m_nz, m_firstZ, m_countZ);
    m_low = grid.m_low.data();
    m_row = grid.m_nx;
    m_roomBase = (uint64_t{1} << clearance) - 1;
    m_levels = static_cast<unsigned>(levels);
    // The search bounds' test of MoveBits for each level, the same float
    // sums.
    const float cm1 = static_cast<float>(clearance - 1);
    for (int iy = 0; iy < levels; ++iy) {
        const float y = static_cast<float>(iy);
        if (y + 0.0f >= lo.y && y + cm1 <= hi.y) m_levelIn |= uint64_t{1} << iy;
        if (y + 0.0f + 1.0f >= lo.y && y + cm1 + 1.0f <= hi.y) m_upIn |= uint64_t{1} << iy;
    }
}

// The four passes over bit words: for each of the nine columns around the
// walker, one word holds the levels y - 1 .. y + 62 (bit 0 the floor level
// below the walker, bit 1 + i the level y + i), so every clearance test of a
// pass is one mask. The result is the cell-by-cell walk's, item for item;
// inputs outside what the words cover (no clearance, very tall clearance,
// cells that are not whole numbers or far away, grids too large for the
// float column index to be exact) take that walk itself.
int SearchSpace::FillNeighbours(Geometry::Vector3* out, int32_t* columns, float x, float y, float z,
                                const CellBox& bounds, int clearance, int jumpHeight, int32_t* moves) const {
    int n = 0;
    if (!WordsServe(x, y, z, clearance)) {
        WalkCells([&](float cx, float cy, float cz) { out[n++] = Geometry::Vector3(cx, cy, cz); }, x, y, z, bounds,
                  clearance, jumpHeight);
        if (columns)
            for (int k = 0; k < n; ++k) columns[k] = kUnknownColumn;
        if (moves)
            for (int k = 0; k < n; ++k) moves[k] = kUnknownMove;
        return n;
    }
    const int ix = static_cast<int>(x), iy = static_cast<int>(y), iz = static_cast<int>(z);

    // The words of the walker's column and of the eight around it, and the
    // numbers of the eight for the caller.
    const int32_t row = m_nx;
    uint64_t w[9];
    int32_t column[8];
    if (ix >= 1 && ix < m_nx - 1 && iz >= 1 && iz < m_nz - 1) {
        const int32_t c = iz * row + ix;
        for (int k = 0; k < 8; ++k) column[k] = c + ColumnStep(k);
        InteriorWords(c, iy - 1, w);
    } else {
        auto columnOf = [&](int cx, int cz) {
            return cx < 0 || cx >= m_nx || cz < 0 || cz >= m_nz ? kOutsideColumns : cz * row + cx;
        };
        w[0] = BlockedWindow(ix, iz, iy - 1);
        for (int d = 0; d < 4; ++d) {
            w[1 + d] = BlockedWindow(ix + kStraight[d][0], iz + kStraight[d][1], iy - 1);
            w[5 + d] = BlockedWindow(ix + kDiagonal[d][0], iz + kDiagonal[d][1], iy - 1);
            column[d] = columnOf(ix + kStraight[d][0], iz + kStraight[d][1]);
            column[4 + d] = columnOf(ix + kDiagonal[d][0], iz + kDiagonal[d][1]);
        }
    }
    int32_t fall[4];
    const uint32_t found = MoveBits(ColumnWords::Candidates(TestWindows(w, clearance)), x, y, z, ix, iy, iz, bounds,
                                    clearance, jumpHeight, fall);

    int32_t unused[kMaxNeighbours];
    int32_t unusedMoves[kMaxNeighbours];
    int32_t* const cols = columns ? columns : unused;
    int32_t* const codes = moves ? moves : unusedMoves;
    // In the bits' order, which is the candidates' order.
    for (uint32_t m = found; m; m &= m - 1) {
        const int b = __builtin_ctz(m);
        const float cx = x + kMoveFx[b], cz = z + kMoveFz[b];
        cols[n] = column[b < 8 ? b : b & 3];
        if (b < 8) {
            codes[n] = kMoveCode[b];
            out[n++] = Geometry::Vector3(cx, y, cz);
        } else if (b < 12) {
            codes[n] = kMoveCode[b];
            out[n++] = Geometry::Vector3(cx, y + 1.0f, cz);
        } else {
            const int j = fall[b - 12];
            codes[n] = j == 0 ? kMoveCode[b] : MoveCode(kMoveDx[b], -j, kMoveDz[b]);
            out[n++] = Geometry::Vector3(cx, y - static_cast<float>(j), cz);
        }
    }
    return n;
}

void SearchSpace::GetNeighboursCellByCell(std::vector<Geometry::Vector3>& out, float x, float y, float z,
                                          const Geometry::Vector3& searchMin, const Geometry::Vector3& searchMax,
                                          int clearance, int jumpHeight) const {
    out.clear();
    WalkCells([&](float cx, float cy, float cz) { out.emplace_back(cx, cy, cz); }, x, y, z,
              SearchCells(searchMin, searchMax), clearance, jumpHeight);
}

template <class Emit>
void SearchSpace::WalkCells(Emit emit, float x, float y, float z, const CellBox& bounds, int clearance,
                            int jumpHeight) const {
    const Geometry::Vector3& lo = bounds.lo;
    const Geometry::Vector3& hi = bounds.hi;
    auto inSearch = [&](float cx, float cy, float cz) {
        return cx >= lo.x && cx <= hi.x && cy >= lo.y && cy <= hi.y && cz >= lo.z && cz <= hi.z;
    };
    auto freeInSearch = [&](float cx, float cy, float cz) {
        return !IsCellBlocked(cx, cy, cz) && inSearch(cx, cy, cz);
    };

    // 1. Level moves: a floor under the neighbour and room above it.
    for (const auto& d : kStraight) {
        const float nx = x + d[0], nz = z + d[1];
        bool ok = true;
        for (int i = 0; i < clearance && ok; ++i)
            ok = IsCellBlocked(nx, y - 1.0f, nz) && freeInSearch(nx, y + i, nz);
        if (ok) emit(nx, y, nz);
    }
    // 2. Diagonals: as level moves, and neither side cell may be blocked.
    for (const auto& d : kDiagonal) {
        const float nx = x + d[0], nz = z + d[1];
        bool ok = true;
        for (int i = 0; i < clearance && ok; ++i)
            ok = IsCellBlocked(nx, y - 1.0f, nz) && freeInSearch(nx, y + i, nz) && !IsCellBlocked(nx, y + i, z) &&
                 !IsCellBlocked(x, y + i, nz);
        if (ok) emit(nx, y, nz);
    }
    // 3. Step-ups: a block beside the walker, room above it and above him.
    for (const auto& d : kStraight) {
        const float nx = x + d[0], nz = z + d[1];
        bool ok = true;
        for (int i = 0; i < clearance && ok; ++i)
            ok = IsCellBlocked(nx, y, nz) && freeInSearch(nx, y + i + 1.0f, nz) && !IsCellBlocked(x, y + i + 1.0f, z);
        if (ok) emit(nx, y + 1.0f, nz);
    }
    // 4. Drops: an edge beside the walker, then the first floor within reach.
    for (const auto& d : kStraight) {
        const float nx = x + d[0], nz = z + d[1];
        bool ok = true;
        for (int i = 0; i < clearance && ok; ++i)
            ok = !IsCellBlocked(nx, y - 1.0f, nz) && freeInSearch(nx, y + i, nz);
        if (!ok) continue;
        for (int j = 0; j < jumpHeight; ++j) {
            if (IsCellBlocked(nx, y - j - 1.0f, nz)) {
                emit(nx, y - static_cast<float>(j), nz);
                break;
            }
        }
    }
}

bool SearchSpace::HasLineOfSight(const Geometry::Vector3& from, const Geometry::Vector3& to, int clearance) const {
    if (from.y != to.y) return false;
    // Any non-finite coordinate is no line at all.
    if (!std::isfinite(from.x) || !std::isfinite(from.z) || !std::isfinite(to.x) || !std::isfinite(to.z) ||
        !std::isfinite(from.y))
        return false;
    // With no clearance nothing is tested, so every walk on one level succeeds.
    if (clearance <= 0) return true;

    const long long x = CellIndex(from.x), z = CellIndex(from.z);
    const float y0 = from.y;
    // The usual case in integers: the walk's levels worked out once (as the
    // cell test below would, from the same float sums), then each cell is a
    // bounds test and a bit per level. It holds while the float column number
    // of the cell test is exact, and while every level is inside the grid.
    constexpr int kFastLevels = 64;
    if (clearance <= kFastLevels && static_cast<size_t>(m_nx) * static_cast<size_t>(m_nz) <= (size_t{1} << 24)) {
        int levels[kFastLevels];
        bool inside = true;
        // Levels all in the columns' first words make one mask: a cell is
        // blocked when its word has a bit of it (no bit is ever set at or
        // above a column's length, so the length needs no test).
        bool firstWord = true;
        uint64_t mask = 0;
        for (int i = 0; i < clearance && inside; ++i) {
            const float y = y0 + static_cast<float>(i);
            inside = y >= 0.0f && y < static_cast<float>(m_ny);
            if (!inside) break;
            levels[i] = static_cast<int>(y);
            if (levels[i] < 64)
                mask |= uint64_t{1} << levels[i];
            else
                firstWord = false;
        }
        if (inside && firstWord) {
            const uint64_t* low = m_low.data();
            const long long x1 = CellIndex(to.x), z1 = CellIndex(to.z);
            // A walk between two cells of the grid keeps within the rectangle
            // they span, so none of its cells needs the bounds test; a walk
            // with an end outside the grid (rare) takes the one below.
            if (x >= 0 && z >= 0 && x < m_nx && z < m_nz && x1 >= 0 && z1 >= 0 && x1 < m_nx && z1 < m_nz) {
                const size_t row = static_cast<size_t>(m_nx);
                return WalkLine(x, z, x1, z1, [&](long long cx, long long cz) {
                    return (low[static_cast<size_t>(cz) * row + static_cast<size_t>(cx)] & mask) == 0;
                });
            }
        }
        if (inside)
            return WalkLine(x, z, CellIndex(to.x), CellIndex(to.z), [&](long long cx, long long cz) {
                if (cx < 0 || cz < 0 || cx >= m_nx || cz >= m_nz) return false;
                const size_t column = static_cast<size_t>(cz) * static_cast<size_t>(m_nx) + static_cast<size_t>(cx);
                const uint32_t length = m_length[column];
                for (int i = 0; i < clearance; ++i)
                    if (static_cast<uint32_t>(levels[i]) < length && Bit(column, levels[i])) return false;
                return true;
            });
    }
    // A walk that leaves the grid meets a blocked cell at once, so it is at
    // most one grid diameter long.
    return WalkLine(x, z, CellIndex(to.x), CellIndex(to.z), [&](long long cx, long long cz) {
        for (int i = 0; i < clearance; ++i)
            if (IsCellBlocked(static_cast<float>(cx), y0 + static_cast<float>(i), static_cast<float>(cz)))
                return false;
        return true;
    });
}

}  // namespace AI
