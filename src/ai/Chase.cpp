/*
 * A state machine that fights one target player: it waits a random delay facing the target, then
 * on each update either steps toward it or, once within throw distance, stops, throws and pauses a
 * random time before attacking again. Both waits are self-messages with MSG_ATTACK_DELAY_OVER,
 * which move it from kGettingReady or kPause into kAttacking. A dead target draws a taunt, and a
 * missing, hidden or too distant target or an empty pouch hands control to the next step of the
 * plan.
 */
#include "ai/Chase.h"

#include <memory>
#include <string>

#include "ai/AIMan.h"
#include "ai/BotGameView.h"
#include "ai/sml/Msg.h"
#include "ai/Squad.h"
#include "ai/Steering.h"
#include "ai/TeamMan.h"
#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "gamelogic/Player.h"
#include "utility/Random.h"

namespace AI {

namespace {

// Two generators shared by every Chase: the wait before the first attack and
// the pause after each throw.
long DrawWait(long min, long max) {
    static Utility::Random<long> random(0);
    return random.Get(min, max);
}

long DrawPause() {
    static Utility::Random<long> random(0);
    return random.Get(Chase::kPauseMinMs, Chase::kPauseMaxMs);
}

}  // namespace

Chase::Chase(BotGameView* owner, GameLogicView::Player* target)
    : StateMachine(owner, kName), m_bot(owner), m_target(target) {}

Chase::~Chase() = default;

void Chase::FaceTarget() {
    if (m_target) FaceTowards(*m_bot, m_target->GetPosition());
}

void Chase::Attack() {
    if (!m_target) {
        RequestNextInPlan();
        return;
    }
    const AISettings& s = AIMan::CurrentSettings();
    const Geometry::Vector3 targetGround = GroundPoint(m_target->GetPosition());
    const Geometry::Vector3 botGround = GroundPoint(BotPosition(*m_bot));
    const float d2 = (targetGround - botGround).LengthSquared();

    // A dead target gets a line from the taunt section in a speech bubble shown for kTauntMs;
    // without an AIMan the line is empty.
    if (m_target->IsDead()) {
        const AIMan* ai = AIMan::Instance();
        const std::string line = ai ? ai->GetRandomChatLine(kTauntSection) : std::string();
        EventSystem::QueueEvent(std::make_shared<EventTypes::EventCommandCreateSpeechBubble>(
            static_cast<int16_t>(m_bot->GetActorId()), line, 0, kTauntMs, 0));
        RequestNextInPlan();
        return;
    }
    // Gives up when the cells do not see each other, when the target is beyond botSight (compared
    // squared, so no root is taken), or when the pouch is empty.
    if (!InSight(CellOf(botGround), CellOf(targetGround)) || d2 > s.botSight * s.botSight || PouchCount(*m_bot) == 0) {
        RequestNextInPlan();
        return;
    }
    if (d2 < s.throwDist * s.throwDist) {
        StopBot(*m_bot);
        const Squad* squad = m_bot->GetSquad();
        // A squad led by a human throws with its own spread setting; lone bots and bot-led squads
        // use the general throw randomness.
        const float spread = squad && squad->IsLedByHuman() ? s.squadThrowRand : s.throwRandomness;
        QueueThrow(*m_bot,
                   FightThrowAim(*m_bot, BotPosition(*m_bot), m_target->GetPosition(), m_target->GetVelocity(), spread));
        // One throw per attack turn: kPause turns this message back into kAttacking.
        SendSelfMessage(*m_bot, DrawPause(), MSG_ATTACK_DELAY_OVER);
        SetState(kPause);
        return;
    }
    StepTowards(*m_bot, m_target->GetPosition());
}

bool Chase::HandleStateEvent(int32_t kind, const Msg* msg, int32_t state, int32_t substate) {
    // Only the machine's top level takes events; any substate goes unhandled.
    if (substate != kNoSubstate) return false;
    const bool timer = kind == EVENT_MESSAGE && msg && msg->id == MSG_ATTACK_DELAY_OVER;
    switch (state) {
        case kGettingReady:
            if (kind == EVENT_ENTER) {
                const AISettings& s = AIMan::CurrentSettings();
                // The first throw waits a draw between attackDelayMin and attackDelayMax, with the
                // bot standing still and facing the target meanwhile.
                SendSelfMessage(*m_bot, DrawWait(s.attackDelayMin, s.attackDelayMax), MSG_ATTACK_DELAY_OVER);
                FaceTarget();
                StopBot(*m_bot);
                return true;
            }
            if (kind == EVENT_UPDATE) {
                FaceTarget();
                return true;
            }
            if (timer) {
                SetState(kAttacking);
                return true;
            }
            return false;
        case kAttacking:
            if (kind == EVENT_ENTER) return true;
            if (kind == EVENT_UPDATE) {
                Attack();
                return true;
            }
            return false;
        case kPause:
            if (kind == EVENT_UPDATE) {
                FaceTarget();
                return true;
            }
            if (timer) {
                SetState(kAttacking);
                return true;
            }
            return false;
        default: return false;
    }
}

}  // namespace AI
