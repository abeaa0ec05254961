/*
 * Files bodies into square cells over x and z and answers rectangle queries from those cells. A
 * rectangle becomes a span of cell indices (SpanOf), then keys row by row (CellsOfSpan). Refile
 * compares those keys with the body's current cells and touches only the cells entered or left.
 * Two maps share the state: m_cells holds each cell with its body list and version, and
 * m_bodyCells holds each body's cells in filing order. A cell is erased once its list empties, and
 * m_keys is a scratch buffer that Query, Refile and the box walks each overwrite.
 */
#include "physics/PhysGrid.h"

#include <algorithm>
#include <cmath>

namespace Physics {

namespace {

// floor/ceil of a finite quotient, clamped into the i32 range (converting an
// out-of-range float is undefined behaviour).
int32_t ToCell(double v) {
    // The bounds are the i32 extremes as doubles; anything beyond them saturates instead of being
    // converted.
    constexpr double lo = -2147483648.0;
    constexpr double hi = 2147483647.0;
    if (v < lo) return INT32_MIN;
    if (v > hi) return INT32_MAX;
    return static_cast<int32_t>(v);
}

}  // namespace

// A zero, negative, infinite or NaN size falls back to 1, so the divisions in SpanOf never divide
// by zero or give NaN.
PhysGrid::PhysGrid(float cellSize) : m_cellSize(cellSize > 0.0f && std::isfinite(cellSize) ? cellSize : 1.0f) {}

std::vector<CellKey> PhysGrid::CellsOfBox(const GridRect& rect) const {
    std::vector<CellKey> keys;
    CellsOfBox(rect, keys);
    return keys;
}

CellSpan PhysGrid::SpanOf(const GridRect& rect) const {
    CellSpan span;
    if (!std::isfinite(rect.minX) || !std::isfinite(rect.maxX) || !std::isfinite(rect.minZ) ||
        !std::isfinite(rect.maxZ))
        return span;
    // With cell size 2, minX -0.5 gives floor(-0.25) = -1 and maxX 3 gives 1. With minZ 1 and maxZ
    // 5, z0 is ceil(2.5) = 3 and z1 is ceil(0.5) = 1, so rows run 3, 2, 1. The z rows use ceil,
    // not floor.
    span.x0 = ToCell(std::floor(rect.minX / m_cellSize));
    span.x1 = ToCell(std::floor(rect.maxX / m_cellSize));
    span.z0 = ToCell(std::ceil(rect.maxZ / m_cellSize));
    span.z1 = ToCell(std::ceil(rect.minZ / m_cellSize));
    return span;
}

void PhysGrid::CellsOfBox(const GridRect& rect, std::vector<CellKey>& out) const { CellsOfSpan(SpanOf(rect), out); }

void PhysGrid::CellsOfSpan(const CellSpan& s, std::vector<CellKey>& out) const {
    out.clear();
    // The 64-bit counters let x1 or z1 reach the i32 limits without the increment overflowing. The
    // default span (x1 < x0, z0 < z1) yields no keys.
    for (int64_t z = s.z0; z >= s.z1; --z)
        for (int64_t x = s.x0; x <= s.x1; ++x) out.push_back(CellKey{static_cast<int32_t>(x), static_cast<int32_t>(z)});
}

void PhysGrid::Refile(PhysBody* body, const GridRect& rect, Filing& filing) {
    const CellSpan span = SpanOf(rect);
    // An unchanged span skips all work, which relies on the caller clearing valid after a Remove
    // or Clear.
    if (filing.valid && filing.span == span) return;
    CellsOfSpan(span, m_keys);
    RefileKeys(body, &filing.cells);
    filing.span = span;
    filing.valid = true;
}

void PhysGrid::Refile(PhysBody* body, const GridRect& rect) {
    CellsOfBox(rect, m_keys);
    RefileKeys(body, nullptr);
}

void PhysGrid::RemoveFromList(BodyList& list, PhysBody* body) {
    list.erase(std::remove(list.begin(), list.end(), body), list.end());
}

void PhysGrid::RefileKeys(PhysBody* body, std::vector<const GridCell*>* inKeyOrder) {
    const std::vector<CellKey>& wanted = m_keys;
    m_present.assign(wanted.size(), 0);
    if (inKeyOrder) inKeyOrder->assign(wanted.size(), nullptr);

    auto found = m_bodyCells.find(body);
    if (found == m_bodyCells.end()) {
        // A body that is not filed and wants no cells gets no map entry at all.
        if (wanted.empty()) return;
        found = m_bodyCells.try_emplace(body).first;
    }
    std::vector<Cell*>& mine = found->second;
    size_t kept = 0;
    for (Cell* cell : mine) {
        size_t match = wanted.size();
        for (size_t i = 0; i < wanted.size(); ++i)
            if (!m_present[i] && wanted[i] == cell->key) {
                match = i;
                break;
            }
        if (match < wanted.size()) {
            m_present[match] = 1;
            if (inKeyOrder) (*inKeyOrder)[match] = cell;
            // Kept cells are compacted in place, so their filing order survives.
            mine[kept++] = cell;
        } else {
            RemoveFromList(cell->bodies, body);
            ++cell->version;
            // A cell nobody is in goes: a body drifting on for ever (one that
            // fell out of the level) would otherwise leave a trail of empty
            // cells behind it, and the map would grow without end.
            if (cell->bodies.empty()) {
                // The key is copied first because erasing destroys the cell that holds it.
                const CellKey key = cell->key;
                m_cells.erase(key);
            }
        }
    }
    mine.resize(kept);
    // New entries go after the body's existing ones, keeping filing order.
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (m_present[i]) continue;
        // Cell pointers stored in mine stay usable because unordered_map elements keep their
        // addresses across rehashes.
        Cell& cell = m_cells.try_emplace(wanted[i]).first->second;
        cell.key = wanted[i];
        cell.bodies.push_back(body);
        ++cell.version;
        mine.push_back(&cell);
        if (inKeyOrder) (*inKeyOrder)[i] = &cell;
    }
    // A body left in no cell loses its entry, so CellsOf and Remove see it as unfiled.
    if (mine.empty()) m_bodyCells.erase(found);
}

void PhysGrid::Query(const GridRect& rect, std::vector<PhysBody*>& out) const {
    CellsOfBox(rect, m_keys);
    m_found.clear();
    size_t total = 0;
    for (const CellKey& key : m_keys) {
        auto it = m_cells.find(key);
        if (it == m_cells.end()) continue;
        m_found.push_back(&it->second.bodies);
        total += it->second.bodies.size();
    }
    // The buffer is sized once from the per-cell totals. A body in several of the rectangle's
    // cells appears once per cell.
    out.resize(total);
    size_t n = 0;
    for (const BodyList* list : m_found)
        for (PhysBody* b : *list) out[n++] = b;
}

void PhysGrid::Remove(PhysBody* body) {
    auto found = m_bodyCells.find(body);
    if (found == m_bodyCells.end()) return;
    for (Cell* cell : found->second) {
        RemoveFromList(cell->bodies, body);
        ++cell->version;
        if (cell->bodies.empty()) {
            const CellKey key = cell->key;
            m_cells.erase(key);
        }
    }
    m_bodyCells.erase(found);
}

// Filings held by bodies are not touched here, so their owners must mark them invalid.
void PhysGrid::Clear() {
    m_bodyCells.clear();
    m_cells.clear();
}

std::vector<CellKey> PhysGrid::CellsOf(PhysBody* body) const {
    std::vector<CellKey> out;
    auto found = m_bodyCells.find(body);
    if (found == m_bodyCells.end()) return out;
    for (const Cell* cell : found->second) out.push_back(cell->key);
    return out;
}

}  // namespace Physics
