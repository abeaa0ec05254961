/*
 * Keeps every block of the game by actor id: a map of owning pointers, a table of pointers into it
 * for constant-time lookup, and a lazily rebuilt flat listing for whole scans. Placed blocks are
 * also held in `m_static` and in a spatial index keyed by bottom height and grid cell, and they
 * mark the bot director's grid as occupied. A thrown block hitting a placed one detaches the
 * placed block; the detachment then spreads upward, through the index and the grid, to every block
 * left unsupported, and each freed block is reported by an event. Thrown blocks that collide get a
 * timer process that later clears their team and frees them.
 */
#include "gamelogic/BlockMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "gamelogic/Actor.h"
#include "gamelogic/BlockGrid.h"
#include "gamelogic/BotDirector.h"
#include "gamelogic/LogicSettings.h"
#include "gamelogic/MiravGameLogic.h"
#include "physics/PhysBody.h"

namespace GameLogicView {

namespace {

// The bit pattern of a height, with -0 folded onto +0, so equal heights give
// equal keys (the rest test compares heights exactly).
uint32_t HeightKey(float h) {
    // Adding +0 turns -0.0f into +0.0f under the default rounding, while every other value, NaN
    // included, keeps its bits.
    h += 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &h, sizeof bits);
    return bits;
}

// Floors to the cell index, in double so large floats divide without float rounding; the clamp
// keeps the cast within int32 range. With a cell of 4, for example, -0.5 gives -1 and 7.9 gives 1.
int32_t CellOf(float v, float cell) {
    const double c = std::floor(static_cast<double>(v) / static_cast<double>(cell));
    return static_cast<int32_t>(std::clamp(c, -1.0e9, 1.0e9));
}

// A rest test walks one grid cell per unit of the upper block's footprint;
// anything wider than this is not a block of a level.
constexpr float kMaxFootprint = 4096.0f;

}  // namespace

// ---------------------------------------------------------------- the index

size_t StaticBlockIndex::KeyHash::operator()(const Key& k) const {
    // Mixes the height bits with both cell coordinates by multiply-and-xor, so blocks of the same
    // cell at different heights spread over the buckets.
    size_t h = k.height;
    h = h * 1000003u ^ static_cast<uint32_t>(k.cx);
    h = h * 1000003u ^ static_cast<uint32_t>(k.cz);
    return h;
}

void StaticBlockIndex::Insert(const BlockPtr& block) {
    if (!block || !block->actor) return;
    const uint16_t id = block->GetId();
    // Removing first lets a moved block be inserted again without leaving its id in its old cells;
    // a block that now has non-finite position or extents ends up unindexed.
    Remove(id);
    const Geometry::Vector3 p = block->GetPosition();
    const Geometry::Vector3 e = block->TurnedExtents();
    if (!p.IsFinite() || !e.IsFinite()) return;
    Entry entry;
    // Blocks are keyed by their bottom, since a rest test looks for blocks whose bottom equals a
    // lower block's top exactly.
    entry.height = HeightKey(p.y - e.y);
    entry.cx0 = CellOf(p.x - e.x, kCell);
    entry.cx1 = CellOf(p.x + e.x, kCell);
    entry.cz0 = CellOf(p.z - e.z, kCell);
    entry.cz1 = CellOf(p.z + e.z, kCell);
    // A block covering kMaxSpan cells or more on either axis goes in one list per height instead
    // of into every cell. The int64 difference cannot overflow even for cells clamped near ±1e9.
    entry.large = static_cast<int64_t>(entry.cx1) - entry.cx0 >= kMaxSpan ||
                  static_cast<int64_t>(entry.cz1) - entry.cz0 >= kMaxSpan;
    if (entry.large) {
        m_large[entry.height].push_back(id);
    } else {
        for (int32_t cx = entry.cx0; cx <= entry.cx1; ++cx)
            for (int32_t cz = entry.cz0; cz <= entry.cz1; ++cz) m_cells[Key{entry.height, cx, cz}].push_back(id);
    }
    // The entry keeps the exact cells used, so Remove erases from those cells even if the block
    // has moved since.
    m_entries.emplace(id, entry);
}

void StaticBlockIndex::Remove(uint16_t id) {
    const auto it = m_entries.find(id);
    if (it == m_entries.end()) return;
    const Entry& e = it->second;
    // Erase-remove drops every copy of the id; emptied lists are then erased so the maps do not
    // keep dead keys.
    auto erase = [id](std::vector<uint16_t>& ids) { ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end()); };
    if (e.large) {
        const auto l = m_large.find(e.height);
        if (l != m_large.end()) {
            erase(l->second);
            if (l->second.empty()) m_large.erase(l);
        }
    } else {
        for (int32_t cx = e.cx0; cx <= e.cx1; ++cx) {
            for (int32_t cz = e.cz0; cz <= e.cz1; ++cz) {
                const auto c = m_cells.find(Key{e.height, cx, cz});
                if (c == m_cells.end()) continue;
                erase(c->second);
                if (c->second.empty()) m_cells.erase(c);
            }
        }
    }
    m_entries.erase(it);
}

void StaticBlockIndex::Clear() {
    m_cells.clear();
    m_large.clear();
    m_entries.clear();
}

void StaticBlockIndex::Candidates(float height, float x0, float x1, float z0, float z1,
                                  std::vector<uint16_t>& out) const {
    // Yields the sorted, distinct ids of indexed blocks whose bottom has exactly this height and
    // whose cells overlap the given rectangle. Any non-finite bound gives an empty result.
    out.clear();
    if (!std::isfinite(height) || !std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(z0) ||
        !std::isfinite(z1))
        return;
    const uint32_t key = HeightKey(height);
    const auto l = m_large.find(key);
    // Large blocks of that height are always returned, without checking their area; RestsOn does
    // the exact overlap test.
    if (l != m_large.end()) out.insert(out.end(), l->second.begin(), l->second.end());
    const int32_t cx0 = CellOf(x0, kCell), cx1 = CellOf(x1, kCell);
    const int32_t cz0 = CellOf(z0, kCell), cz1 = CellOf(z1, kCell);
    // For a query as wide as kMaxSpan, scanning every entry once costs less than visiting each
    // cell.
    if (static_cast<int64_t>(cx1) - cx0 >= kMaxSpan || static_cast<int64_t>(cz1) - cz0 >= kMaxSpan) {
        // A wide block: walk the blocks of that height instead of the cells.
        for (const auto& [id, e] : m_entries)
            if (!e.large && e.height == key && e.cx1 >= cx0 && e.cx0 <= cx1 && e.cz1 >= cz0 && e.cz0 <= cz1)
                out.push_back(id);
    } else {
        for (int32_t cx = cx0; cx <= cx1; ++cx) {
            for (int32_t cz = cz0; cz <= cz1; ++cz) {
                const auto c = m_cells.find(Key{key, cx, cz});
                if (c != m_cells.end()) out.insert(out.end(), c->second.begin(), c->second.end());
            }
        }
    }
    // A block spanning several cells is found once per cell, so the ids are sorted and made
    // distinct.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// ---------------------------------------------------------- block manager

BlockMan::BlockMan(MiravGameLogic* logic) : m_logic(logic) {}

BlockMan::~BlockMan() {
    for (auto& [id, timer] : m_timers) timer->Cancel();
}

void BlockMan::Init() { m_units.SetMaxFree(GetLogicSettings().maxFreeUnitBlocks); }

// A grid set from outside wins; otherwise one is made once by the bot director and kept. With
// neither, this is null and callers skip grid work.
IBlockGrid* BlockMan::Grid() {
    if (m_grid) return m_grid;
    if (!m_ownGrid)
        if (IBotDirector* bots = GetBotDirector()) m_ownGrid = bots->MakeGrid();
    return m_ownGrid.get();
}

void BlockMan::AttachProcess(const std::shared_ptr<ProcessSystem::IProcess>& process) {
    // Without a logic the process is never attached, so its timer is never updated.
    if (m_logic) m_logic->GetProcessManager().Attach(process);
}

BlockPtr BlockMan::GetBlock(uint16_t actorId) const {
    // m_byId holds a pointer to the block's slot in m_all; RemoveBlock nulls it before erasing the
    // slot, and Clear empties both.
    if (actorId < m_byId.size())
        if (const BlockPtr* entry = m_byId[actorId]) return *entry;
    return BlockPtr();
}

const std::vector<BlockMan::Listed>& BlockMan::Listing() const {
    // Rebuilt only after an add, remove or clear. The raw pointers stay valid only until the next
    // such change, so callers must not keep the vector across one.
    if (m_listingStale) {
        m_listing.clear();
        m_listing.reserve(m_all.size());
        for (const auto& [id, block] : m_all) m_listing.push_back(Listed{id, block.get()});
        m_listingStale = false;
    }
    return m_listing;
}

BlockPtr BlockMan::AddBlock(const std::shared_ptr<Actor>& actor) {
    if (!actor) return nullptr;
    auto block = std::make_shared<BlockData>(actor);
    const uint16_t id = actor->actorId;
    // Massless boxes, flags and solids start placed, indexed and on the grid; plain boxes start
    // free; any other type keeps the block's default state and is only listed.
    if (block->IsType(ActorTypes::kMasslessBox) || block->IsType(ActorTypes::kFlag) ||
        block->IsType(ActorTypes::kSolid)) {
        block->SetState(BlockState::kPlaced);
        m_static[id] = block;
        m_index.Insert(block);
        const Geometry::Vector3 p = actor->GetPosition();
        const Geometry::Vector3& e = actor->extents;
        if (IBlockGrid* grid = Grid()) grid->SetBoxOccupancy(p.x, p.y, p.z, e.x, e.y, e.z, true);
    } else if (block->IsType(ActorTypes::kBox)) {
        block->SetState(BlockState::kFree);
    }
    BlockPtr& entry = m_all[id];
    entry = block;
    // The table grows to id + 1 entries, e.g. 11 for id 10; the gaps stay null.
    if (id >= m_byId.size()) m_byId.resize(static_cast<size_t>(id) + 1, nullptr);
    m_byId[id] = &entry;
    m_listingStale = true;
    return block;
}

bool BlockMan::RemoveBlock(uint16_t actorId) {
    if (const BlockPtr block = GetBlock(actorId)) {
        // The free-unit list and any timer let go of the block before it leaves the maps. An
        // unknown id is harmless, and the result is true either way.
        m_units.RemoveFreeBlock(block);
        ForgetCollisionToFree(block);
    }
    if (actorId < m_byId.size()) m_byId[actorId] = nullptr;
    m_all.erase(actorId);
    m_listingStale = true;
    m_static.erase(actorId);
    m_index.Remove(actorId);
    return true;
}

void BlockMan::Clear() {
    m_byId.clear();
    m_all.clear();
    m_listingStale = true;
    m_static.clear();
    m_index.Clear();
    m_units.Clear();
    for (auto& [id, timer] : m_timers) timer->Cancel();
    m_timers.clear();
}

namespace {

// Squared, so blocks farther than 1000 units are never found.
constexpr float kNearestFreeRange = 1000000.0f;  // squared

// Whether the block is a free candidate of the nearest-free search nearer than
// `best` (squared distance), which it then lowers. Only blocks within halfX
// and halfZ of the origin count (infinite: all).
inline bool NearerFree(const BlockData& b, uint16_t id, const Geometry::Vector3& position,
                       const std::map<uint16_t, uint16_t>& excluded, float& best,
                       float halfX = std::numeric_limits<float>::infinity(),
                       float halfZ = std::numeric_limits<float>::infinity()) {
    if (!b.actor || b.state != BlockState::kFree) return false;
    if (excluded.count(id)) return false;
    const Geometry::Vector3 at = b.GetPosition();
    // Written as a negated test so that a NaN coordinate also fails. With halfX 50, a block at x =
    // -60 is skipped.
    if (!(std::fabs(at.x) <= halfX && std::fabs(at.z) <= halfZ)) return false;
    const float d = (at - position).LengthSquared();
    // Strictly nearer only: on a tie the earlier block is kept, and a NaN distance never wins.
    if (!(d < best)) return false;
    best = d;
    return true;
}

}  // namespace

BlockPtr BlockMan::FindNearestFreeBlock(const std::vector<BlockPtr>& list, const Geometry::Vector3& position,
                                        const std::map<uint16_t, uint16_t>& excluded) const {
    BlockPtr best;
    float bestDistance = kNearestFreeRange;
    for (const BlockPtr& b : list)
        if (b && NearerFree(*b, b->GetId(), position, excluded, bestDistance)) best = b;
    return best;
}

BlockPtr BlockMan::FindNearestFreeBlock(const Geometry::Vector3& position,
                                        const std::map<uint16_t, uint16_t>& excluded) const {
    constexpr float kAnywhere = std::numeric_limits<float>::infinity();
    return FindNearestFreeBlockWithin(position, excluded, kAnywhere, kAnywhere);
}

BlockPtr BlockMan::FindNearestFreeBlockWithin(const Geometry::Vector3& position,
                                              const std::map<uint16_t, uint16_t>& excluded, float halfX,
                                              float halfZ) const {
    const std::vector<Listed>& listing = Listing();
    size_t found = listing.size();
    float bestDistance = kNearestFreeRange;
    for (size_t i = 0; i < listing.size(); ++i) {
        PrefetchAhead(listing, i);
        const BlockData* block = listing[i].block;
        // Only the index is kept during the scan; the owning pointer is fetched once at the end,
        // or null when nothing qualified.
        if (block && NearerFree(*block, listing[i].id, position, excluded, bestDistance, halfX, halfZ)) found = i;
    }
    return found < listing.size() ? GetBlock(listing[found].id) : nullptr;
}

// --------------------------------------------------------------- collisions

void BlockMan::OnBlockCollision(const EventTypes::EventUpdateCollisionData& report) {
    const BlockPtr a = GetBlock(static_cast<uint16_t>(report.actorIdA));
    const BlockPtr b = GetBlock(static_cast<uint16_t>(report.actorIdB));
    // Each thrown block in the report starts its timer, even when the other actor is no block.
    if (a && a->state == BlockState::kThrown) StartCollisionToFree(a);
    if (b && b->state == BlockState::kThrown) StartCollisionToFree(b);
    if (!a || !b) return;

    const LogicSettings& s = GetLogicSettings();
    // placed: knocked out of its structure along n (pointing towards it).
    auto knockOut = [&](const BlockPtr& placed, const BlockPtr& thrown, const Geometry::Vector3& n) {
        DetachBlock(placed);
        EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateBlockActive>(
            static_cast<int16_t>(thrown->GetId())));
        if (!n.IsFinite() || !std::isfinite(report.normalSpeed) || !placed->actor->body) return;
        Physics::PhysBody& body = *placed->actor->body;
        // fabs makes the speed a magnitude, so the direction comes only from n: a normal speed of
        // -8 with a factor of 0.5 gives speed 4 along n.
        body.SetVelocity(n * std::fabs(report.normalSpeed * s.blockCollisionSpeedFactor));
        body.ApplyImpulseAt(report.point, n * std::fabs(report.normalSpeed) * s.blockCollisionImpulse);
    };
    // Only a placed, non-solid block struck by a thrown one is knocked out. The report's normal
    // points towards A, so it is negated when B is the placed block.
    if (a->state == BlockState::kPlaced && b->state == BlockState::kThrown && !a->IsType(ActorTypes::kSolid)) {
        knockOut(a, b, report.normal);
    } else if (b->state == BlockState::kPlaced && a->state == BlockState::kThrown &&
               !b->IsType(ActorTypes::kSolid)) {
        knockOut(b, a, -report.normal);
    }
}

void BlockMan::StartCollisionToFree(const BlockPtr& block) {
    if (!block) return;
    const uint16_t id = block->GetId();
    const auto it = m_timers.find(id);
    // A finished timer no longer counts: its entry is only a leftover.
    if (it != m_timers.end() && !it->second->IsDead()) return;
    auto timer = std::make_shared<CollisionToFreeStateProc>(block);
    m_timers[id] = timer;
    AttachProcess(timer);
}

void BlockMan::ForgetCollisionToFree(const BlockPtr& block) {
    if (!block) return;
    const auto it = m_timers.find(block->GetId());
    if (it == m_timers.end()) return;
    // Cancelled before the entry goes, so a taken or removed block is never freed later by its old
    // timer.
    it->second->Cancel();
    m_timers.erase(it);
}

bool BlockMan::HasCollisionToFree(uint16_t actorId) const {
    const auto it = m_timers.find(actorId);
    return it != m_timers.end() && !it->second->IsDead();
}

// ----------------------------------------------------------------- collapse

void BlockMan::FreeGridBox(const BlockData& block) {
    const Geometry::Vector3 p = block.GetPosition();
    const Geometry::Vector3 e = block.TurnedExtents();
    if (IBlockGrid* grid = Grid()) grid->SetBoxOccupancy(p.x, p.y, p.z, e.x, e.y, e.z, false);
}

bool BlockMan::RestsOn(const BlockData& lower, const BlockData& upper) {
    ++m_restTests;
    const Geometry::Vector3 pl = lower.GetPosition(), pu = upper.GetPosition();
    const Geometry::Vector3 el = lower.TurnedExtents(), eu = upper.TurnedExtents();
    if (!pl.IsFinite() || !pu.IsFinite()) return false;
    // The lower block's top must equal the upper block's bottom exactly, and the footprints must
    // overlap strictly: blocks that only touch at an edge do not rest on each other.
    if (!(pu.y - eu.y == pl.y + el.y)) return false;
    if (!(std::fabs(pl.x - pu.x) < el.x + eu.x) || !(std::fabs(pl.z - pu.z) < el.z + eu.z)) return false;
    // Bounds the probe loops below, at most 8192 by 8192 steps.
    if (eu.x > kMaxFootprint || eu.z > kMaxFootprint) return false;

    const IBlockGrid* grid = Grid();
    // Without a grid, contact alone makes the upper block fall.
    if (!grid) return true;
    // Probes half a unit below the upper block's bottom, one unit apart; an upper block at x = 2
    // with extent 1 probes x = 1 and 2. Marked blocks have already been taken off the grid, so any
    // cell still blocked means some other support remains.
    const float y = pu.y - eu.y - 0.5f;
    for (float x = pu.x - eu.x; x < pu.x + eu.x; x += 1.0f) {
        for (float z = pu.z - eu.z; z < pu.z + eu.z; z += 1.0f) {
            if (grid->IsBlockedAt(x, y, z)) return false;
        }
    }
    return true;
}

void BlockMan::MarkDetached(const BlockPtr& start, std::vector<BlockPtr>& marked) {
    if (!start || start->detachMark) return;
    // A work list instead of recursion: a tall tower cannot exhaust the stack,
    // and each fallen block looks only at the blocks whose bottom lies on its
    // top. A block falls once everything under it has been freed, whatever
    // order its supports are found in.
    std::vector<BlockPtr> work;
    auto mark = [&](const BlockPtr& b) {
        b->detachMark = true;
        FreeGridBox(*b);
        marked.push_back(b);
        work.push_back(b);
    };
    mark(start);
    std::vector<uint16_t> candidates;
    while (!work.empty()) {
        const BlockPtr lower = work.back();
        work.pop_back();
        const Geometry::Vector3 p = lower->GetPosition();
        const Geometry::Vector3 e = lower->TurnedExtents();
        m_index.Candidates(p.y + e.y, p.x - e.x, p.x + e.x, p.z - e.z, p.z + e.z, candidates);
        for (uint16_t id : candidates) {
            const auto it = m_static.find(id);
            if (it == m_static.end()) continue;
            const BlockPtr& upper = it->second;
            // Solid blocks never fall, and the mark keeps each block from being queued twice.
            if (upper == lower || upper->detachMark || upper->IsType(ActorTypes::kSolid)) continue;
            if (RestsOn(*lower, *upper)) mark(upper);
        }
    }
}

void BlockMan::DetachBlock(const BlockPtr& block) {
    if (!block || !block->actor || block->state != BlockState::kPlaced || block->IsType(ActorTypes::kSolid)) return;
    // Placed again after it left its structure (a flag back home): it is no
    // part of a structure any more, so nothing comes loose.
    if (m_static.find(block->GetId()) == m_static.end()) return;
    std::vector<BlockPtr> marked;
    MarkDetached(block, marked);
    for (const BlockPtr& b : marked) {
        // The mark is cleared again so later detachments start fresh. Freed blocks leave m_static
        // and the index but stay in m_all.
        b->detachMark = false;
        b->SetState(BlockState::kFree);
        const uint16_t id = b->GetId();
        m_static.erase(id);
        m_index.Remove(id);
        EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateDetachBlock>(
            static_cast<int16_t>(id), b->GetPosition(), b->TurnedExtents()));
    }
}

// ------------------------------------------------------------ hands, throws

void BlockMan::TakeBlock(const BlockPtr& block) {
    if (!block) return;
    // The timer goes first so it cannot free a block in hand. Detaching must come before kHeld,
    // since DetachBlock acts only on placed blocks.
    ForgetCollisionToFree(block);
    if (block->state == BlockState::kPlaced) DetachBlock(block);
    block->SetState(BlockState::kHeld);
    if (block->actor) block->actor->StopBody();
    m_units.RemoveFreeBlock(block);
}

void BlockMan::OnBlockReleased(const BlockPtr& block) {
    if (block && block->IsUnitBlock()) m_units.AddFreeBlock(block);
}

// ------------------------------------------------------------------- picker

void BlockMan::PickBlock(BlockPtr& out, const Geometry::Vector3& position, const Geometry::Vector3& view) const {
    out.reset();
    const LogicSettings& s = GetLogicSettings();
    // The view is tilted by pickerZOffset on y before normalising.
    const Geometry::Vector3 dir = Geometry::Vector3(view.x, view.y + s.pickerZOffset, view.z).Normalized();
    // A view that gives no direction (zero after the tilt, or not finite)
    // would make every block "in front" and on the ray: pick nothing.
    if (dir.LengthSquared() == 0.0f || !position.IsFinite()) return;
    const Geometry::Vector3 o = dir * s.pickerDistance;
    float best = 100000.0f;
    const std::vector<Listed>& listing = Listing();
    for (size_t i = 0; i < listing.size(); ++i) {
        PrefetchAhead(listing, i);
        const BlockData* block = listing[i].block;
        if (!block) continue;
        if (block->state != BlockState::kPlaced && block->state != BlockState::kFree) continue;
        if (!block->actor || block->IsType(ActorTypes::kSolid) || block->IsType(ActorTypes::kFlag)) continue;
        const Geometry::Vector3 c = block->GetPosition();
        const Geometry::Vector3 d = c - position;
        const float q = d.Dot(d);
        // A cheap sphere test first: the centre must lie within radius plus the pick reach, and
        // not behind the viewer.
        const float r = block->radius + s.pickerDistance + s.pickerSphereIncrease;
        if (!(q <= r * r) || d.Dot(o) < 0.0f) continue;
        if (Geometry::IntersectRaySphere(Geometry::Ray(position, o), Geometry::Sphere(c, block->radius)) == 0)
            continue;
        // The block nearest the viewer wins; best starts at 100000, so blocks past about 316 units
        // are never picked.
        if (q < best) {
            best = q;
            out = GetBlock(listing[i].id);
        }
    }
}

// ----------------------------------------------------------- return to free

CollisionToFreeStateProc::CollisionToFreeStateProc(const BlockPtr& block)
    : IProcess(7),
      m_fatalTime(GetLogicSettings().blockFatalTime),
      m_freeTime(GetLogicSettings().blockFreeTime),
      m_block(block) {}

void CollisionToFreeStateProc::OnUpdate(int ms) {
    // Nobody else holds the block any more: it was removed from the game.
    if (!m_block || m_block.use_count() == 1) {
        Kill();
        m_block.reset();
        return;
    }
    m_elapsed += ms;
    // Stages run in order: past the fatal time the team is cleared, past the free time the block
    // is freed. With 500 and 2000 ms and 100 ms frames, the team clears at 600 and the block frees
    // at 2100; if the free time is the shorter, both happen in one update.
    if (m_elapsed > m_fatalTime && m_stage == 0) {
        m_block->team = 255;
        m_stage = 1;
    }
    if (m_elapsed > m_freeTime && m_stage == 1) {
        // A block placed again meanwhile (a flag returned home) stays placed.
        if (m_block->state != BlockState::kPlaced) {
            m_block->SetState(BlockState::kFree);
            EventSystem::QueueEvent(
                std::make_shared<EventTypes::EventUpdateBlockActive>(static_cast<int16_t>(m_block->GetId())));
        }
        Kill();
        m_block.reset();  // a finished timer keeps nothing alive
    }
}

}  // namespace GameLogicView
