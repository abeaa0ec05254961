// Blocks that fell out of the level (knocked through the floor) fade and are
// deleted, so they neither fall for ever in the physics nor spread the
// physics grid over the area they drift across. Players that left the level
// (through the floor, past the walls, or to a place that is no number) are
// put back on their team's spawn point, or they would be lost for the match.
#pragma once

#include <cstdint>

#include "processes/Process.h"
#include "utility/Geometry.h"

namespace GameLogicView {

class BlockMan;
class MiravGameLogic;

class FallenBlocksSweep : public ProcessSystem::IProcess {
public:
    static constexpr int32_t kPeriod = 100;
    // Below this height a block has left the level (its floor is at 0).
    static constexpr float kOutOfWorldY = -10.0f;

    FallenBlocksSweep(BlockMan* blocks, MiravGameLogic* logic, int32_t period = kPeriod);
    void OnUpdate(int ms) override;
    // Fades every fallen block now (flags aside: their rules bring them
    // home); returns how many.
    static int Sweep(BlockMan& blocks, MiravGameLogic* logic);
    // Living players outside the level spill what they hold (a carried
    // flag is reported dropped and its own rule brings it home) and respawn
    // at once; returns how many. Dead ones wait for their respawn.
    static int SweepPlayers(MiravGameLogic& logic);
    // Below the floor, farther than kOutsideMargin past the ground's edge
    // (the walls stand inside that), or not finite. A zero ground (no level
    // loaded) bounds nothing sideways.
    static bool OutsideLevel(const Geometry::Vector3& position, const Geometry::Vector3& groundHalf);
    static constexpr float kOutsideMargin = 25.0f;

private:
    BlockMan* m_blocks;
    MiravGameLogic* m_logic;
    int32_t m_period;
    int32_t m_countdown;
};

}  // namespace GameLogicView
