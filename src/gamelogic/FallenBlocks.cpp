#include "gamelogic/FallenBlocks.h"

#include <cmath>
#include <vector>

#include "gamelogic/Actor.h"
#include "gamelogic/BlockMan.h"
#include "gamelogic/MiravGameLogic.h"
#include "gamelogic/Player.h"
#include "gamelogic/PlayerLife.h"
#include "gamelogic/PlayerManager.h"
#include "gamelogic/UnitBlockMan.h"

namespace GameLogicView {

FallenBlocksSweep::FallenBlocksSweep(BlockMan* blocks, MiravGameLogic* logic, int32_t period)
    : IProcess(7), m_blocks(blocks), m_logic(logic), m_period(period > 0 ? period : kPeriod), m_countdown(m_period) {}

void FallenBlocksSweep::OnUpdate(int ms) {
    m_countdown -= ms;
    if (m_countdown >= 0) return;
    m_countdown = m_period;
    if (m_blocks) Sweep(*m_blocks, m_logic);
    if (m_logic) SweepPlayers(*m_logic);
}

bool FallenBlocksSweep::OutsideLevel(const Geometry::Vector3& p, const Geometry::Vector3& half) {
    if (!p.IsFinite() || p.y < kOutOfWorldY) return true;
    if (half.x > 0.0f && std::fabs(p.x) > half.x + kOutsideMargin) return true;
    if (half.z > 0.0f && std::fabs(p.z) > half.z + kOutsideMargin) return true;
    return false;
}

int FallenBlocksSweep::SweepPlayers(MiravGameLogic& logic) {
    if (logic.IsGameOver()) return 0;
    PlayerManager& players = logic.GetPlayerManager();
    std::vector<Player*> all;
    players.GetAllPlayers(all);
    int brought = 0;
    for (Player* player : all) {
        if (!player || player->IsDead() || !player->GetActor() || !player->GetActor()->body) continue;
        Geometry::Vector3 p = player->GetPosition();
        if (!OutsideLevel(p, logic.GroundHalfExtents())) continue;
        if (!p.IsFinite()) {
            // Whatever it spills must not take that place over: below the
            // floor the block sweep takes it.
            p = Geometry::Vector3(0.0f, 10.0f * kOutOfWorldY, 0.0f);
            player->GetActor()->body->SetPosition(p);
            player->GetActor()->body->ResetMotion();
        }
        // As a takeover does it: the spill with no push, then the spawn point.
        PlayerLife::DropAll(*player, p, Geometry::Vector3(0.0f, 1.0f, 0.0f),
                            0.0f, &logic);
        PlayerLife::Respawn(*player, players);
        ++brought;
    }
    return brought;
}

int FallenBlocksSweep::Sweep(BlockMan& blocks, MiravGameLogic* logic) {
    // Nearly always nothing has fallen, and the walk's cost is memory: each
    // block's height lies three records away (block, actor, body), scattered
    // over the heap. The walk reads the flat listing and asks for each
    // block's records a few blocks ahead of its turn.
    const std::vector<BlockMan::Listed>& listing = blocks.Listing();
    std::vector<uint16_t> fallenIds;
    for (size_t i = 0; i < listing.size(); ++i) {
        BlockMan::PrefetchAhead(listing, i);
        const BlockData* block = listing[i].block;
        if (!block) continue;
        const int32_t state = block->GetState();
        // In a hand or pouch the block goes where its player goes; a fading
        // one is on its way out already.
        if (state == BlockState::kHeld || state == BlockState::kPouch || state == BlockState::kFading) continue;
        if (!block->actor || block->IsType(ActorTypes::kFlag)) continue;
        if (block->GetPosition().y < kOutOfWorldY) fallenIds.push_back(listing[i].id);
    }
    // All taken before the first fade: the fades change the table.
    std::vector<BlockPtr> fallen;
    fallen.reserve(fallenIds.size());
    for (uint16_t id : fallenIds) fallen.push_back(blocks.GetBlock(id));
    for (const BlockPtr& block : fallen) blocks.GetUnitBlockMan().FadeBlock(logic, block);
    blocks.CountFallen(static_cast<int>(fallen.size()));
    return static_cast<int>(fallen.size());
}

}  // namespace GameLogicView
