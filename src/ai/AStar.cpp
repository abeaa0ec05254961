#include "ai/AStar.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>

#include "ai/AIClock.h"
#include "ai/AISettings.h"
#include "ai/InteriorMover.h"
#include "ai/sml/MsgRoute.h"
#include "events/EventManager.h"
#include "events/types/CommandEvents.h"
#include "utility/Timer.h"

namespace AI {

// ---------------------------------------------------------------------------
// Node, open list, node table

void Node::ComputeHeuristic(float goalX, float goalY, float goalZ, float overestimate) {
    const float dx = goalX - x, dy = goalY - y, dz = goalZ - z;
    h = std::sqrt(dx * dx + dy * dy + dz * dz) + overestimate;
}

void* MapZeroedPages(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

void UnmapZeroedPages(void* p, size_t bytes) { munmap(p, bytes); }

namespace {

// Every cell of the straight walk from one cell to another (the cells the
// line of sight visits, the first one too) stands on something: a blocked
// cell below it, or the grid's floor. A line of sight runs through air as
// well, so it alone is no way to walk: over a gap between two terraces of
// one height it would lead a bot off the first into the foot of the second.
bool FloorAlongLine(const SearchSpace& grid, const Geometry::Vector3& from, const Geometry::Vector3& to) {
    const float below = from.y - 1.0f;
    auto floor = [&](long long cx, long long cz) {
        return grid.IsCellBlocked(static_cast<float>(cx), below, static_cast<float>(cz));
    };
    const long long x = SearchSpace::CellIndex(from.x), z = SearchSpace::CellIndex(from.z);
    return floor(x, z) && SearchSpace::WalkLine(x, z, SearchSpace::CellIndex(to.x), SearchSpace::CellIndex(to.z), floor);
}

}  // namespace

void OpenList::Remove(Node* node) {
    if (node->m_heapSlot == 0) return;
    const size_t i = node->m_heapSlot - 1;
    node->m_heapSlot = 0;
    --m_size;
    if (i == m_size) return;  // it was the last entry
    // The last entry fills the hole, moving up or down from there.
    const uint64_t key = m_heap[m_size].key;
    Node* const last = m_heap[m_size].node;
    if (i > 0 && key < m_heap[(i - 1) / 4].key)
        SiftUp(i, key, last);
    else
        SiftDown(i, key, last);
}

void OpenList::Clear() {
    for (size_t i = 0; i < m_size; ++i) m_heap[i].node->m_heapSlot = 0;
    m_size = 0;
    m_nextTicket = 1;
}

NodeTable::NodeTable(std::unique_ptr<Columns> columns, size_t outsideBuckets, const NodeStore& store)
    : m_columns(std::move(columns)), m_store(store) {
    if (m_columns) {
        if (++m_columns->generation == 0) {
            // After four billion searches the stamps start over.
            m_columns->slots.Zero();
            m_columns->generation = 1;
        }
        m_generation = m_columns->generation;
        m_slots = m_columns->slots.data();
    }
    m_outsideBuckets = std::min<size_t>(outsideBuckets, 1 << 16);
}

uint64_t NodeTable::Key(float x, float y, float z) {
    auto part = [](float v) { return static_cast<uint64_t>(static_cast<int64_t>(v) + (int64_t(1) << 20)) & 0x1FFFFF; };
    return (part(x) << 42) | (part(y) << 21) | part(z);
}

const NodeTable::Slot* NodeTable::ColumnSlot(float x, float z) const {
    if (!m_columns) return nullptr;
    if (!(x >= 0.0f && z >= 0.0f && x < static_cast<float>(m_columns->nx) && z < static_cast<float>(m_columns->nz)))
        return nullptr;
    return &m_columns->slots[static_cast<size_t>(z) * static_cast<size_t>(m_columns->nx) + static_cast<size_t>(x)];
}

[[gnu::always_inline]] inline Node* NodeTable::FindInSlot(const Slot& slot, float y, float& g) const {
    if (slot.stamp != m_generation) return nullptr;
    if (slot.head && slot.headY == y) {
        g = slot.headG;
        return m_store.At(slot.head - 1);
    }
    for (uint32_t k = slot.head; k; ) {
        Node* n = m_store.At(k - 1);
        if (n->y == y) {
            g = n->g;
            return n;
        }
        k = n->m_nextInColumn;
    }
    return nullptr;
}

Node* NodeTable::FindOutside(float x, float y, float z, float& g) const {
    const auto it = m_outside.find(Key(x, y, z));
    if (it == m_outside.end()) return nullptr;
    g = it->second->g;
    return it->second;
}

Node* NodeTable::Find(float x, float y, float z, float& g) const {
    if (const Slot* slot = ColumnSlot(x, z)) return FindInSlot(*slot, y, g);
    return FindOutside(x, y, z, g);
}

[[gnu::always_inline]] inline NodeTable::Found NodeTable::FindAt(int32_t column, float x, float y, float z,
                                                                 float& g) const {
    if (column >= 0) {
        const Slot& slot = m_columns->slots[static_cast<size_t>(column)];
        if (slot.stamp == m_generation && slot.head && slot.headY == y) {
            g = slot.headG;
            return {nullptr, slot.head};
        }
        return {FindInSlot(slot, y, g), 0};
    }
    if (column == SearchSpace::kOutsideColumns) return {FindOutside(x, y, z, g), 0};
    return {Find(x, y, z, g), 0};
}

void NodeTable::SetCost(Node* node, float g) {
    node->g = g;
    if (const Slot* found = ColumnSlot(node->x, node->z)) {
        Slot* slot = const_cast<Slot*>(found);
        if (slot->stamp == m_generation && slot->head == node->number + 1) slot->headG = g;
    }
}

[[gnu::always_inline]] inline NodeTable::Found NodeTable::FindInColumn(const Slot& slot, float y, float& g) const {
    if (slot.stamp != m_generation) return {};
    if (slot.head && slot.headY == y) {
        g = slot.headG;
        return {nullptr, slot.head};
    }
    return {FindInSlot(slot, y, g), 0};
}

[[gnu::always_inline]] inline void NodeTable::SetCostInColumn(Slot& slot, Node* node, float g) {
    node->g = g;
    // The node went into this slot in this search, so the slot is stamped.
    if (slot.head == node->number + 1) slot.headG = g;
}

void NodeTable::SetCostAt(int32_t column, Node* node, float g) {
    if (column < 0) {
        SetCost(node, g);
        return;
    }
    node->g = g;
    Slot& slot = m_columns->slots[static_cast<size_t>(column)];
    if (slot.stamp == m_generation && slot.head == node->number + 1) slot.headG = g;
}

[[gnu::always_inline]] inline void NodeTable::InsertInSlot(Slot& slot, Node* node, float y, float g) {
    ++m_count;
    if (slot.stamp != m_generation) {
        slot.stamp = m_generation;
        slot.head = 0;
    }
    node->m_nextInColumn = slot.head;
    slot.head = node->number + 1;
    slot.headY = y;
    slot.headG = g;
}

void NodeTable::InsertOutside(Node* node) {
    ++m_count;
    if (m_outside.empty()) m_outside.reserve(m_outsideBuckets);  // only searches that leave the grid pay for it
    m_outside[Key(node->x, node->y, node->z)] = node;
}

void NodeTable::Insert(Node* node) {
    if (const Slot* found = ColumnSlot(node->x, node->z))
        InsertInSlot(*const_cast<Slot*>(found), node, node->y, node->g);
    else
        InsertOutside(node);
}

[[gnu::always_inline]] inline void NodeTable::InsertAt(int32_t column, Node* node) {
    if (column >= 0)
        InsertInSlot(m_columns->slots[static_cast<size_t>(column)], node, node->y, node->g);
    else if (column == SearchSpace::kOutsideColumns)
        InsertOutside(node);
    else
        Insert(node);
}

[[gnu::always_inline]] inline void NodeTable::InsertInColumn(Slot& slot, Node* node, float y, float g) {
    InsertInSlot(slot, node, y, g);
}

void NodeStore::Grow() {
    const size_t size = BlockSize(m_used);
    if (m_used == m_blocks.size())
        m_blocks.emplace_back(static_cast<Node*>(::operator new(size * sizeof(Node), std::align_val_t(alignof(Node)))));
    m_next = m_blocks[m_used].get();
    m_limit = m_next + size;
    ++m_used;
}

void NodeStore::Clear() {
    m_links.clear();
    m_used = 0;
    m_count = 0;
    m_next = m_limit = nullptr;
}

size_t NodeStore::Capacity() const {
    size_t n = 0;
    for (size_t b = 0; b < m_blocks.size(); ++b) n += BlockSize(b);
    return n;
}

SearchData::SearchData(std::unique_ptr<IRequest> req, std::unique_ptr<NodeTable::Columns> columns, size_t buckets)
    : request(std::move(req)), table(std::move(columns), buckets, nodes) {}

// ---------------------------------------------------------------------------
// The manager

AStar::AStar(const AISettings& settings, const AIClock& clock)
    : m_settings(settings), m_clock(clock), m_msClock(&Timer::MonotonicMilliseconds) {}

AStar::~AStar() = default;

void AStar::SetMillisecondClock(MillisecondClock clock) {
    m_clockStride = clock ? 1 : kSystemClockStride;
    m_msClock = clock ? std::move(clock) : MillisecondClock(&Timer::MonotonicMilliseconds);
}

bool AStar::AddRequest(std::unique_ptr<IRequest> request) {
    if (!request) return false;
    if (request->GetKind() == IRequest::Kind::kExhaustive) {
        const Geometry::Vector3& g = request->GetGoal();
        const Geometry::Vector3& lo = m_grid.Minimum();
        const Geometry::Vector3& hi = m_grid.Maximum();
        if (!(g.x >= lo.x && g.x < hi.x && g.y >= lo.y && g.y < hi.y && g.z >= lo.z && g.z < hi.z)) return false;
    }
    request->m_manager = this;
    m_pending.push_back(std::move(request));
    return true;
}

bool AStar::HasLineOfSight(const Geometry::Vector3& fromCell, const Geometry::Vector3& toCell) const {
    return m_grid.HasLineOfSight(fromCell, toCell, m_settings.clearanceHeight);
}

PathPoint AStar::CellPoint(const Geometry::Vector3& cell) const {
    return PathPoint{m_grid.Minimum() + cell + Geometry::Vector3(0.5f, 1.5f, 0.5f), false};
}

int32_t AStar::StorePath(Path path) {
    // Ids count up; after the last one they start again at 0, skipping any
    // still waiting to be fetched.
    while (m_paths.count(m_nextResultId)) m_nextResultId = m_nextResultId == INT32_MAX ? 0 : m_nextResultId + 1;
    const int32_t id = m_nextResultId;
    m_nextResultId = m_nextResultId == INT32_MAX ? 0 : m_nextResultId + 1;
    m_paths[id] = StoredPath{std::move(path), m_clock.Now()};
    return id;
}

bool AStar::RetrievePath(int32_t resultId, Path& out) {
    auto it = m_paths.find(resultId);
    if (it == m_paths.end()) return false;
    out = std::move(it->second.path);
    m_paths.erase(it);
    return true;
}

void AStar::ReleaseStalePaths() {
    const uint64_t now = m_clock.Now();
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        if (now - it->second.storedAt >= kUnfetchedPathLifetimeMs)
            it = m_paths.erase(it);
        else
            ++it;
    }
}

std::unique_ptr<NodeTable::Columns> AStar::AcquireColumns() {
    const int nx = m_grid.CellsX(), nz = m_grid.CellsZ();
    while (!m_spareColumns.empty()) {
        std::unique_ptr<NodeTable::Columns> c = std::move(m_spareColumns.back());
        m_spareColumns.pop_back();
        if (c->nx == nx && c->nz == nz) return c;  // built for another grid size: dropped
    }
    auto c = std::make_unique<NodeTable::Columns>();
    c->nx = nx;
    c->nz = nz;
    c->slots.Allocate(static_cast<size_t>(nx) * static_cast<size_t>(nz));
    return c;
}

void AStar::Recycle(SearchData& s) {
    const size_t keep = static_cast<size_t>(std::max(1, m_settings.maxSearches));
    std::unique_ptr<NodeTable::Columns> c = s.table.ReleaseColumns();
    if (c && m_spareColumns.size() < keep) m_spareColumns.push_back(std::move(c));
    // The blocks of a very large search are given back rather than kept.
    if (m_spareScratch.size() < keep && s.nodes.Capacity() <= kKeptNodes) {
        s.open.Clear();
        s.nodes.Clear();
        m_spareScratch.push_back(Scratch{std::move(s.nodes), std::move(s.open)});
    }
}

void AStar::Clear() {
    m_region.reset();
    m_spareColumns.clear();
    m_spareScratch.clear();
    m_pending.clear();
    for (const auto& s : m_running) s->done = true;
    m_running.clear();
    m_paths.clear();
    m_grid.SetBounds(0, 0, 0, 0, 0, 0);
    m_grid.Build();
}

void AStar::Update() {
    // Results reported below reach their bots after this walk is over, so a
    // handler that adds or fetches cannot change the lists being walked.
    MsgRoute::WalkGuard walk;
    ReleaseStalePaths();

    const size_t maxSearches = static_cast<size_t>(std::max(1, m_settings.maxSearches));
    for (int started = 0; started < kMaxStartsPerUpdate && !m_pending.empty() && m_running.size() < maxSearches;
         ++started)
        StartSearch();

    size_t i = 0;
    while (i < m_running.size()) {
        std::shared_ptr<SearchData> s = m_running[i];  // alive for the slice, whatever it triggers
        RunSlice(*s, m_running.size());
        if (i >= m_running.size() || m_running[i] != s) break;  // the list was cleared meanwhile
        if (s->done) {
            if (s->exhausted) {
                if (m_region) Recycle(*m_region);
                m_region = s;
            } else {
                Recycle(*s);
            }
            m_running.erase(m_running.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
            ++i;
    }
}

void AStar::StartSearch() {
    std::unique_ptr<IRequest> request = std::move(m_pending.front());
    m_pending.pop_front();
    const size_t buckets = static_cast<size_t>(std::max(1, m_settings.hashTableSize));
    auto s = std::make_shared<SearchData>(std::move(request), AcquireColumns(), buckets);
    if (!m_spareScratch.empty()) {
        s->nodes = std::move(m_spareScratch.back().nodes);
        s->open = std::move(m_spareScratch.back().open);
        m_spareScratch.pop_back();
    }
    IRequest& req = *s->request;
    s->startCell = m_grid.WorldToCell(req.GetStart());
    s->goalCell = m_grid.WorldToCell(req.GetGoal());
    using Kind = IRequest::Kind;
    const Kind kind = req.GetKind();
    const Geometry::Vector3& st = s->startCell;
    const Geometry::Vector3& gc = s->goalCell;

    if (kind != Kind::kPath && kind != Kind::kTowerPath && kind != Kind::kExhaustive &&
        (m_grid.IsCellBlocked(st.x, st.y, st.z) || m_grid.IsCellBlocked(gc.x, gc.y, gc.z))) {
        Finish(*s, false);
        Recycle(*s);
        return;
    }
    if (kind == Kind::kExhaustive && !m_grid.IsInBounds(gc.x, gc.y, gc.z)) {
        Finish(*s, false);
        Recycle(*s);
        return;
    }
    if (kind == Kind::kPath && req.GetAvoidCells().empty() && HasLineOfSight(st, gc) && FloorAlongLine(m_grid, st, gc)) {
        s->path = {CellPoint(st), CellPoint(gc)};
        Finish(*s, true);
        Recycle(*s);
        return;
    }
    s->gridVersion = m_grid.Version();
    s->clearance = m_settings.clearanceHeight;
    s->jumpHeight = m_settings.jumpHeight;
    s->bounds = m_grid.SearchCells(req.GetSearchMin(), req.GetSearchMax());
    // A goal no walker can stand in, or one outside the region a search from
    // this start was seen to reach, is known unreachable without walking that
    // whole region again (bots sent to a post whose floor was knocked away,
    // or following a mate on a terrace they cannot climb, asked for that many
    // times a second).
    const SearchData* region = kind == Kind::kPath ? RegionOf(*s) : nullptr;
    const IRequest::CellTest reachable = [this, region](int x, int y, int z) {
        if (!Standable(x, y, z)) return false;
        return !region ||
               region->table.Find(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)) != nullptr;
    };
    if (!req.GoalCanBeReached(st, reachable)) {
        Finish(*s, false);
        Recycle(*s);
        return;
    }
    Node* start = s->nodes.Add(st.x, st.y, st.z, nullptr);
    start->g = 0.0f;
    req.ComputeHeuristic(*start, gc.x, gc.y, gc.z);
    start->f = start->h * m_settings.heuristicWeight;
    s->open.Push(start);
    s->table.Insert(start);
    m_running.push_back(std::move(s));
}

bool AStar::Standable(int x, int y, int z) const {
    const int clearance = m_settings.clearanceHeight;
    // With no clearance the neighbour rules test no cell at all.
    if (clearance < 1) return true;
    if (!m_grid.IsCellBlocked(x, y - 1, z)) return false;
    for (int i = 0; i < clearance; ++i)
        if (m_grid.IsCellBlocked(x, y + i, z)) return false;
    return true;
}

const SearchData* AStar::RegionOf(const SearchData& s) const {
    const SearchData* r = m_region.get();
    if (!r || r->gridVersion != m_grid.Version() || r->clearance != m_settings.clearanceHeight ||
        r->jumpHeight != m_settings.jumpHeight || r->clearance != s.clearance || r->jumpHeight != s.jumpHeight)
        return nullptr;
    if (r->bounds.lo != s.bounds.lo || r->bounds.hi != s.bounds.hi) return nullptr;
    const Geometry::Vector3& c = s.startCell;
    return r->table.Find(c.x, c.y, c.z) ? r : nullptr;
}

void AStar::Finish(SearchData& s, bool success) {
    s.done = true;
    m_lastNodeCount = s.nodes.Size();
    // The request may act on the manager (fetch, add); it stays alive with
    // its search data until the search leaves the running list.
    if (success) {
        const int32_t id = StorePath(std::move(s.path));
        s.path.clear();
        s.request->OnSuccess(id);
    } else {
        s.request->OnFailure();
    }
}

void AStar::RunSlice(SearchData& s, size_t runningCount) {
    IRequest& req = *s.request;
    const uint64_t sliceStart = m_msClock();
    const uint64_t budget =
        m_settings.aStarTimeSlice > 0 ? static_cast<uint64_t>(m_settings.aStarTimeSlice) / std::max<size_t>(1, runningCount) : 0;

    if (static_cast<int64_t>(s.elapsed) > static_cast<int64_t>(req.GetTimeOut())) {
        if (req.GetKind() == IRequest::Kind::kPath) {
            Finish(s, false);
            return;
        }
        if (req.GetKind() == IRequest::Kind::kFlagSearch) {
            IFlagSearchPlanner* planner = GetFlagPlanner(req.GetTeam());
            if (planner && planner->WallCount() > 0) {
                Finish(s, false);
                return;
            }
        }
    }

    const Geometry::Vector3 gc = s.goalCell;
    const SearchSpace::CellBox bounds = m_grid.SearchCells(req.GetSearchMin(), req.GetSearchMax());
    // The grid's column numbers serve the node table when both have one size.
    const bool byColumn = s.table.HasColumns(m_grid.CellsX(), m_grid.CellsZ());
    const float weight = m_settings.heuristicWeight;
    const float climb = m_settings.climbPenalty;
    const bool draw = m_settings.drawSearch;
    const int clearance = m_settings.clearanceHeight;
    const int jump = m_settings.jumpHeight;
    const float turnPenalty = m_turnPenalty;
    const std::vector<Geometry::Vector3>& avoid = req.GetAvoidCells();
    // Searches by column with no cells to avoid and nothing to draw take the
    // short way through most nodes.
    const bool plain = byColumn && avoid.empty() && !draw;
    // A move's cost by its kind: climbing whenever the level changes, else
    // diagonal or straight.
    float stepCost[3];
    stepCost[SearchSpace::kLevelStraight] = 1.0f;
    stepCost[SearchSpace::kLevelDiagonal] = kDiagonalCost;
    stepCost[SearchSpace::kClimb] = climb;
    // The candidate moves of the column-word answer (SearchSpace::MoveSet)
    // by bit: cell offset, column offset, move code and step cost. A drop's
    // level, code and cost depend on how far it falls.
    struct MoveInfo {
        ptrdiff_t columnStep;
        int32_t code;
        float cost;
    };
    MoveInfo moveInfo[16];
    float moveDx[16], moveDz[16];  // apart: only a new node needs them
    for (int b = 0; b < 16; ++b) {
        const int dx = SearchSpace::kMoveDx[b], dz = SearchSpace::kMoveDz[b];
        const int32_t code = SearchSpace::MoveCode(dx, b >= 8 && b < 12 ? 1 : 0, dz);
        moveInfo[b] = {m_grid.ColumnStep(b), code, stepCost[SearchSpace::KindOfMove(code)]};
        moveDx[b] = static_cast<float>(dx);
        moveDz[b] = static_cast<float>(dz);
    }
    // The grid does not change while the slice runs.
    const InteriorMover mover(m_grid, bounds, clearance, jump);
    // A plain path request (its goal test and heuristic cannot be
    // overridden) is asked them directly.
    const PathRequest* const pathRequest =
        req.GetKind() == IRequest::Kind::kPath ? dynamic_cast<const PathRequest*>(&req) : nullptr;
    const float overestimate = req.Overestimate();
    auto heuristic = [&](Node& node) __attribute__((always_inline)) {
        if (pathRequest)
            node.ComputeHeuristic(gc.x, gc.y, gc.z, overestimate);
        else
            req.ComputeHeuristic(node, gc.x, gc.y, gc.z);
    };
    // The parent of a node reached by a level move is its neighbour the
    // opposite way, on its level. With no step cost or turn penalty below
    // zero no way back through the node can be cheaper than the parent's
    // cost (the node's cost is the parent's plus such steps, rounded up or
    // level, and the parent's can only have dropped since): the look-up of
    // that neighbour would change nothing, so it is skipped. By the move
    // code of the step from the parent (all level moves' codes are below
    // 64): the candidate bit of the way back.
    uint8_t wayBack[64] = {};
    if (turnPenalty >= 0.0f) {
        for (int b = 0; b < 8; ++b)
            for (int r = 0; r < 8; ++r)
                if (SearchSpace::kMoveDx[r] == -SearchSpace::kMoveDx[b] &&
                    SearchSpace::kMoveDz[r] == -SearchSpace::kMoveDz[b])
                    wayBack[moveInfo[b].code] = static_cast<uint8_t>(1u << r);
    }
    bool atGoal = false;
    int untilClock = 1;  // the first node reads the clock

    while (!s.open.Empty()) {
        if (--untilClock == 0) {
            untilClock = m_clockStride;
            const uint64_t spent = m_msClock() - sliceStart;
            if (spent > budget) {
                s.elapsed += static_cast<uint32_t>(std::min<uint64_t>(spent, UINT32_MAX - s.elapsed));
                return;
            }
        }
        // The node is taken off the open list: from here on it is closed
        // unless a cheaper way to it reopens it.
        Node* cur = s.open.Pop();
        s.current = cur;
        // The node likely to come next is fetched into the cache while this
        // one is expanded.
        if (const Node* next = s.open.PeekHint()) __builtin_prefetch(next);
        req.VisitNode(*cur);
        if (pathRequest ? pathRequest->InGoalBox(cur->x, cur->y, cur->z) : req.IsGoal(*cur, gc.x, gc.y, gc.z)) {
            atGoal = true;
            break;
        }
        const Node* par = cur->parent;
        // The step from the parent as a move code when it is one a neighbour
        // can have. The neighbour search gave most nodes theirs; for the
        // others, a known move's cell minus this one is its code's step
        // exactly, so the two steps are equal in float just when the codes
        // are. Any other step (or none) matches no known move.
        int32_t straightOn = cur->move;
        if (par && straightOn == SearchSpace::kUnknownMove) {
            const float px = cur->x - par->x, py = cur->y - par->y, pz = cur->z - par->z;
            // Whole steps of at most one cell across and 2^20 levels up or
            // down (a truncation out of range gives INT_MIN).
            const int ix = ColumnWords::Truncate(px), iy = ColumnWords::Truncate(py), iz = ColumnWords::Truncate(pz);
            if (static_cast<unsigned>(ix + 1) <= 2u && static_cast<unsigned>(iz + 1) <= 2u &&
                static_cast<unsigned>(iy) + (1u << 20) <= (2u << 20) && static_cast<float>(ix) == px &&
                static_cast<float>(iy) == py && static_cast<float>(iz) == pz)
                straightOn = SearchSpace::MoveCode(ix, iy, iz);
        }
        const float curG = cur->g;

        // The neighbour cell (nx, ny, nz) of grid column `column` (as
        // FindAt takes it), reached by `move` at cost g before the cells to
        // avoid.
        auto relax = [&](int32_t column, float nx, float ny, float nz, float g, int32_t move) {
            for (const Geometry::Vector3& a : avoid)
                if (a.x == nx && a.y == ny && a.z == nz) g += IRequest::kAvoidCost;
            float known = 0.0f;
            const NodeTable::Found found = byColumn ? s.table.FindAt(column, nx, ny, nz, known)
                                                    : NodeTable::Found{s.table.Find(nx, ny, nz, known), 0};
            if (found) {
                if (!(g < known)) return;
                // Cheaper: its open entry (if any) is moved to its new f, or
                // a closed node is reopened.
                Node* node = s.table.NodeOf(found);
                s.nodes.SetParent(node, cur, move);
                if (byColumn)
                    s.table.SetCostAt(column, node, g);
                else
                    s.table.SetCost(node, g);
                node->f = node->h * weight + g;
                s.open.Push(node);
            } else {
                Node* node = s.nodes.Add(nx, ny, nz, cur, move);
                node->g = g;
                heuristic(*node);
                node->f = node->h * weight + g;
                s.open.Push(node);
                if (byColumn)
                    s.table.InsertAt(column, node);
                else
                    s.table.Insert(node);
            }
            if (draw) {
                const Geometry::Vector3 pos =
                    m_grid.Minimum() + Geometry::Vector3(nx, ny, nz) + Geometry::Vector3(0.5f, 0.5f, 0.5f);
                EventSystem::QueueEvent(
                    std::make_shared<EventTypes::EventDrawPath>(Geometry::Vector3(0.25f, 0.25f, 0.25f), pos));
            }
        };

        SearchSpace::MoveSet moves;
        if (plain && mover.Moves(cur->x, cur->y, cur->z, moves)) {
            // The usual case: the moves straight from the grid's bits (the
            // same cells, in the same order, the list below would hold),
            // looked up by their columns, with no cells to avoid and nothing
            // drawn.
            const float x = cur->x, y = cur->y, z = cur->z;
            // Every move but straight on costs the turn penalty, from the
            // second node on. (Adding a penalty of 0 changes no cost.)
            const float turn = par ? turnPenalty : 0.0f;
            // The column slots around the node: each neighbour's one step
            // from here.
            NodeTable::Slot* const around = s.table.ColumnSlots() + moves.column;
            // (Kept inline: as a call of its own it cost more than it does.)
            auto visit = [&](int b, NodeTable::Slot& slot, float ny, int32_t code,
                             float cost) __attribute__((always_inline)) {
                float g = curG + cost;
                if (code != straightOn) g += turn;
                float known = 0.0f;
                const NodeTable::Found found = s.table.FindInColumn(slot, ny, known);
                if (found) {
                    if (!(g < known)) return;
                    Node* node = s.table.NodeOf(found);
                    s.nodes.SetParent(node, cur, code);
                    s.table.SetCostInColumn(slot, node, g);
                    node->f = node->h * weight + g;
                    s.open.Push(node);
                } else {
                    Node* node = s.nodes.Add(x + moveDx[b], ny, z + moveDz[b], cur, code);
                    node->g = g;
                    heuristic(*node);
                    node->f = node->h * weight + g;
                    s.open.Push(node);
                    s.table.InsertInColumn(slot, node, ny, g);
                }
            };
            // Level moves and diagonals (bits 0-7) first, as listed.
            const uint32_t back = static_cast<uint32_t>(straightOn) < 64u ? wayBack[straightOn] : 0u;
            for (uint32_t m = moves.bits & 0xFFu & ~back; m; m &= m - 1) {
                const int b = __builtin_ctz(m);
                const MoveInfo& mi = moveInfo[b];
                visit(b, around[mi.columnStep], y, mi.code, mi.cost);
            }
            for (uint32_t m = moves.bits & ~0xFFu; m; m &= m - 1) {
                const int b = __builtin_ctz(m);
                const MoveInfo& mi = moveInfo[b];
                float ny = y + 1.0f;  // a step up
                int32_t code = mi.code;
                float cost = mi.cost;
                if (b >= 12) {
                    ny = y;
                    if (const int j = moves.fall[b - 12]) {
                        ny = y - static_cast<float>(j);
                        code = SearchSpace::MoveCode(SearchSpace::kMoveDx[b], -j, SearchSpace::kMoveDz[b]);
                        cost = stepCost[SearchSpace::KindOfMove(code)];
                    }
                }
                visit(b, around[mi.columnStep], ny, code, cost);
            }
            continue;
        }

        const int count = m_grid.FillNeighbours(s.neighbours, byColumn ? s.columns : nullptr, cur->x, cur->y, cur->z,
                                                bounds, clearance, jump, s.moves);
        for (int k = 0; k < count; ++k) {
            const Geometry::Vector3& nb = s.neighbours[k];
            const int32_t move = s.moves[k];
            float g;
            if (move != SearchSpace::kUnknownMove) {
                g = curG + stepCost[SearchSpace::KindOfMove(move)];
                if (par && move != straightOn) g += turnPenalty;
            } else {
                float step;
                if (nb.y != cur->y)
                    step = climb;
                else if (nb.x != cur->x && nb.z != cur->z)
                    step = kDiagonalCost;
                else
                    step = 1.0f;
                g = curG + step;
                if (par && (nb.x - cur->x != cur->x - par->x || nb.y - cur->y != cur->y - par->y ||
                            nb.z - cur->z != cur->z - par->z))
                    g += turnPenalty;
            }
            relax(byColumn ? s.columns[k] : SearchSpace::kUnknownColumn, nb.x, nb.y, nb.z, g, move);
        }
    }

    if (atGoal) {
        // Back from the goal by the links. Each parent's cell is the cell
        // after it minus the step of a known move (whole steps between whole
        // cells: exact), read from the node only after other steps. Goal
        // first, then turned round to run from the start.
        Geometry::Vector3 cell = s.current->Cell();
        for (uint32_t k = s.current->number;;) {
            s.path.push_back(CellPoint(cell));
            const NodeStore::Link link = s.nodes.LinkOf(k);
            if (link.parent == 0) break;
            k = link.parent - 1;
            if (link.move != SearchSpace::kUnknownMove)
                cell = cell - Geometry::Vector3(static_cast<float>(SearchSpace::MoveDx(link.move)),
                                                static_cast<float>(SearchSpace::MoveDy(link.move)),
                                                static_cast<float>(SearchSpace::MoveDz(link.move)));
            else
                cell = s.nodes.At(k)->Cell();
        }
        std::reverse(s.path.begin(), s.path.end());
    } else {
        // Every cell the start reaches was expanded; it is a region for
        // later requests only if nothing it was worked out on changed.
        s.exhausted = req.GetKind() == IRequest::Kind::kPath && s.gridVersion == m_grid.Version() &&
                      s.clearance == clearance && s.jumpHeight == jump && s.bounds.lo == bounds.lo &&
                      s.bounds.hi == bounds.hi;
    }
    Finish(s, !s.path.empty());
}

}  // namespace AI
