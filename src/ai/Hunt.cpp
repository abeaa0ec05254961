/*
 * A state machine that hunts a target player while the target lives and the bot has something in
 * its pouch: in sight it steps toward it, throws once within range, then pauses a random time
 * facing it; out of sight it searches for a path and walks it. Each update checks whether the hunt
 * goes on and otherwise hands control to the next step of the plan. A failed path search asks for
 * the owner to be reset instead of searching again.
 */
#include "ai/Hunt.h"

#include "ai/AIMan.h"
#include "ai/AStar.h"
#include "ai/BotGameView.h"
#include "ai/sml/Msg.h"
#include "ai/TeamMan.h"
#include "gamelogic/Player.h"
#include "utility/Random.h"

namespace AI {

namespace {

float ThrowSpread() {
    const AIMan* ai = AIMan::Instance();
    // Without an AIMan the default settings' randomness is used.
    return ai ? ai->GetSettings().throwRandomness : AISettings{}.throwRandomness;
}

// One generator for every Hunt, so the pauses of a match repeat with it.
long DrawHuntPause() {
    static Utility::Random<long> random(0);
    return random.Get(Hunt::kPauseMinMs, Hunt::kPauseMaxMs);
}

}  // namespace

Hunt::Hunt(BotGameView* owner, GameLogicView::Player* target) : StateMachine(owner, kName), m_bot(owner), m_target(target) {}

Hunt::~Hunt() = default;

// Checked on every update of every substate, so a kill or an empty pouch ends the hunt within one
// frame.
bool Hunt::GoesOn() const { return m_target && !m_target->IsDead() && PouchCount(*m_bot) >= 1; }

// Used both when sight is lost and when steering ends the walk; it always leaves the machine
// waiting for the answer.
void Hunt::SearchAgain() {
    StopBot(*m_bot);
    RequestPath(*m_bot, GroundPoint(BotPosition(*m_bot)), GroundPoint(m_target->GetPosition()), Geometry::kZeroVector,
                kSearchTimeOutMs);
    SetSubstate(kWaitPath);
}

bool Hunt::UpdateWalk() {
    if (!GoesOn()) {
        RequestNextInPlan();
        return true;
    }
    const Geometry::Vector3 targetCell = CellOf(GroundPoint(m_target->GetPosition()));
    const Geometry::Vector3 botCell = CellOf(GroundPoint(BotPosition(*m_bot)));
    if (InSight(botCell, targetCell)) {
        SetSubstate(kInSight);
        return true;
    }
    // When steering returns true a new search is made; otherwise the same path is walked on the
    // next update.
    if (SteerAlongPath(*m_bot, m_path, SteerVariant::kCarryOver)) SearchAgain();
    return true;
}

bool Hunt::UpdateInSight() {
    if (!GoesOn()) {
        RequestNextInPlan();
        return true;
    }
    const Geometry::Vector3 botGround = GroundPoint(BotPosition(*m_bot));
    const Geometry::Vector3 targetGround = GroundPoint(m_target->GetPosition());
    if (!InSight(CellOf(botGround), CellOf(targetGround))) {
        SearchAgain();
        return true;
    }
    // kThrowRangeSquared is compared with the squared ground distance, so no root is taken.
    if ((targetGround - botGround).LengthSquared() < kThrowRangeSquared) {
        StopBot(*m_bot);
        QueueThrow(*m_bot, FightThrowAim(*m_bot, BotPosition(*m_bot), m_target->GetPosition(), m_target->GetVelocity(),
                                           ThrowSpread()));
        // Sent without a scope: whatever machine is on top when it falls due
        // receives it.
        SendSelfMessage(*m_bot, DrawHuntPause(), MSG_ATTACK_DELAY_OVER);
        SetSubstate(kPause);
        return true;
    }
    StepTowards(*m_bot, m_target->GetPosition());
    return true;
}

bool Hunt::HandleStateEvent(int32_t kind, const Msg* msg, int32_t state, int32_t substate) {
    if (state != 0) return false;
    // Starting in sight means a hidden target becomes a path search on the first update.
    if (substate == kNoSubstate) {
        if (kind != EVENT_ENTER) return false;
        SetSubstate(kInSight);
        return true;
    }
    switch (substate) {
        case kWaitPath:
            if (kind == EVENT_UPDATE) {
                if (!GoesOn()) RequestNextInPlan();
                return true;
            }
            if (kind == EVENT_MESSAGE && msg) {
                if (msg->id == MSG_SEARCH_SUCCESS) {
                    Path found;
                    AIMan* ai = AIMan::Instance();
                    if (ai && ai->GetAStar().RetrievePath(msg->data2, found)) {
                        m_path.Start(std::move(found));
                        SetSubstate(kWalkPath);
                    }
                    return true;
                }
                if (msg->id == MSG_SEARCH_FAILURE) {
                    // Unlike Follow and Approach, a failed search is not retried: the owner is
                    // asked to reset.
                    RequestOwnerReset();
                    return true;
                }
            }
            return false;
        case kWalkPath: return kind == EVENT_UPDATE && UpdateWalk();
        case kInSight: return kind == EVENT_UPDATE && UpdateInSight();
        case kPause:
            if (kind == EVENT_UPDATE) {
                if (GoesOn())
                    FaceTowards(*m_bot, m_target->GetPosition());
                else
                    RequestNextInPlan();
                return true;
            }
            if (kind == EVENT_MESSAGE && msg && msg->id == MSG_ATTACK_DELAY_OVER) {
                // Back in sight-walking, the next throw is decided afresh from range and sight.
                SetSubstate(kInSight);
                return true;
            }
            return false;
        default: return false;
    }
}

}  // namespace AI
