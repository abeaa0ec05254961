/*
 * A bot tutor's state machine for one human pupil of its team. On entering state 0 it moves to a
 * greeting; a timer message then leads through four lessons in order, each skipped if the pupil's
 * record already shows it done. A closing line follows, and a second timer asks the owner to
 * reset. On each update the tutor walks toward the pupil and faces them through KeepClose.
 * KeepClose ends the tutorial early when sight is lost or, during lessons and closing, when the
 * tutor has strayed too far. Lesson reminders are timer messages tied to the current substate's
 * change count.
 */
#include "ai/Tutorial.h"

#include "ai/AIMan.h"
#include "ai/BotGameView.h"
#include "ai/sml/Msg.h"
#include "ai/sml/MsgRoute.h"
#include "ai/Speech.h"
#include "ai/Steering.h"
#include "ai/TeamMan.h"
#include "gamelogic/Player.h"

namespace AI {

namespace {

// One lesson's two speech lines: the instruction said on entry and the nag said on each reminder.
struct Lesson {
    const char* howTo;
    const char* impatient;
};
// Lessons 1 to 4.
constexpr Lesson kLessons[] = {
    {"HowToThrow", "ImpatientThrow"},
    {"HowToPickUp", "ImpatientPick"},
    {"HowToFormSquad", "ImpatientFormSquad"},
    {"HowToReleaseSquad", "ImpatientReleaseSquad"},
};
// Display times in ms passed to Say for the how-to, impatient, greeting, cancel and closing lines.
constexpr int32_t kHowToMs = 10000;
constexpr int32_t kImpatientMs = 9000;
constexpr int32_t kGreetingBubbleMs = 5000;
constexpr int32_t kCancelBubbleMs = 5000;
constexpr int32_t kFlagBubbleMs = 12300;

}  // namespace

Tutorial::Tutorial(BotGameView* bot, uint16_t pupilActorId)
    : StateMachine(bot, kName), m_bot(bot), m_pupil(pupilActorId) {}

Tutorial::~Tutorial() = default;

// Null when there is no bot, no team manager or no record for the pupil's actor id; callers treat
// null as "pupil gone".
PlayerRecord* Tutorial::Pupil() const {
    TeamMan* team = m_bot ? m_bot->GetTeamMan() : nullptr;
    return team ? team->FindPlayer(m_pupil) : nullptr;
}

// Unknown lesson numbers, kClosing among them, count as not done.
bool Tutorial::LessonDone(const PlayerRecord& pupil, int32_t lesson) {
    switch (lesson) {
        case kThrowing: return pupil.hasThrown;
        case kPickingUp: return pupil.hasPickedUp;
        case kFormingSquad: return pupil.formedSquad;
        case kReleasingSquad: return pupil.releasedSquad;
        default: return false;
    }
}

void Tutorial::SendReminder(int64_t delayMs) {
    // Tied to this lesson: a reminder still queued when the lesson changes
    // (or the bot's stack does) is dropped.
    if (MsgRoute* route = MsgRoute::Instance())
        route->SendMessage(delayMs, MSG_TIMER_UP, m_bot->GetActorId(), 0, SCOPE_STATE_OR_SUB, GetChangeCount(), 1, 0);
}

// A pupil without a player object is placed at the tutor's own position, so d is zero and the
// tutor stands. The first two checks end the tutorial and skip any move this step.
bool Tutorial::KeepClose(PlayerRecord& pupil, bool wanderTest, bool cancelLine) {
    m_standing = false;
    const Geometry::Vector3 tutorPos = BotPosition(*m_bot);
    const Geometry::Vector3 pupilPos = pupil.player ? pupil.player->GetPosition() : tutorPos;
    const Geometry::Vector3 pupilGround = GroundPoint(pupilPos);
    const Geometry::Vector3 tutorGround = GroundPoint(tutorPos);
    if (!InSight(CellOf(tutorGround), CellOf(pupilGround))) {
        // Lost sight: the tutorial may be offered again.
        RequestOwnerReset();
        return false;
    }
    // m_lessonStart is set on each lesson's entry. kWanderSquared 850 allows about 29 units of
    // straying.
    if (wanderTest && (m_lessonStart - tutorPos).LengthSquared() > kWanderSquared) {
        if (cancelLine) Say(*m_bot, "CancelTutorial", 1, kCancelBubbleMs, 0);
        RequestOwnerReset();
        pupil.tutorialDone = true;
        return false;
    }
    const Geometry::Vector3 d = pupilGround - tutorGround;
    Geometry::Vector3 move = Geometry::kZeroVector;
    // Example: d = (3,0,4) gives 25 > 16, so the tutor moves along (0.6,0,0.8) times botSpeed. d =
    // (2,0,3) gives 13, so it stands with a zero move. Speed falls back to 1 without an AIMan.
    if (d.LengthSquared() > kKeepCloseSquared) {
        const AIMan* ai = AIMan::Instance();
        move = Geometry::Vector3(d.x, 0.0f, d.z).Normalized() * (ai ? ai->GetSettings().botSpeed : 1.0f);
    } else {
        m_standing = true;
    }
    QueueMove(*m_bot, move);
    // The turn is queued even while standing, so the tutor keeps facing the pupil.
    QueueTurn(*m_bot, NudgedHeading(d));
    return true;
}

// Returns true when the event was handled. Only state 0 is handled. A missing substate becomes
// kGreeting on entry, and every later event runs with the pupil record fetched anew.
bool Tutorial::HandleStateEvent(int32_t kind, const Msg* msg, int32_t state, int32_t substate) {
    if (state != 0 || !m_bot) return false;
    if (substate == kNoSubstate) {
        if (kind != EVENT_ENTER) return false;
        SetSubstate(kGreeting);
        return true;
    }
    PlayerRecord* pupil = Pupil();
    if (!pupil) {
        // The pupil left (or is played by a bot now): nobody to teach.
        if (kind == EVENT_ENTER || kind == EVENT_UPDATE) RequestOwnerReset();
        return kind == EVENT_ENTER || kind == EVENT_UPDATE;
    }
    // Greeting and closing use MSG_ATTACK_DELAY_OVER as their one-shot timer; lessons use
    // MSG_TIMER_UP reminders.
    const bool timer = kind == EVENT_MESSAGE && msg && msg->id == MSG_ATTACK_DELAY_OVER;
    const bool reminder = kind == EVENT_MESSAGE && msg && msg->id == MSG_TIMER_UP;

    if (substate == kGreeting) {
        if (kind == EVENT_ENTER) {
            // A pupil who already threw and picked up gets no tutorial at all; the squad lessons
            // alone do not start it.
            if (pupil->hasThrown && pupil->hasPickedUp) {
                pupil->tutorialDone = true;
                RequestOwnerReset();
                return true;
            }
            Say(*m_bot, m_bot->GetTeam() == 0 ? "AngelTutorialIntro" : "DemonTutorialIntro", 1, kGreetingBubbleMs, 0);
            SendSelfMessage(*m_bot, kGreetingMs, MSG_ATTACK_DELAY_OVER);
            return true;
        }
        if (kind == EVENT_UPDATE) {
            // No wander test here, since m_lessonStart is only set once a lesson begins.
            KeepClose(*pupil, false, false);
            return true;
        }
        if (timer) {
            SetSubstate(kThrowing);
            return true;
        }
        return false;
    }
    // Substates 1 to 4 map to kLessons[0..3]. next after kReleasingSquad (4) is kClosing (5).
    if (substate >= kThrowing && substate <= kReleasingSquad) {
        const Lesson& lesson = kLessons[substate - kThrowing];
        const int32_t next = substate + 1;
        if (kind == EVENT_ENTER) {
            if (LessonDone(*pupil, substate)) {
                SetSubstate(next);
                return true;
            }
            Say(*m_bot, lesson.howTo, 1, kHowToMs, 0);
            // The first reminder comes after 9.5 s, then every 6 s. Each reminder sends the next,
            // and the chain ends when the substate changes.
            SendReminder(kFirstReminderMs);
            // Recorded after the line is said, as the anchor for KeepClose's wander test in this
            // lesson.
            m_lessonStart = BotPosition(*m_bot);
            return true;
        }
        if (kind == EVENT_UPDATE) {
            if (LessonDone(*pupil, substate))
                SetSubstate(next);
            else
                KeepClose(*pupil, true, true);
            return true;
        }
        if (reminder) {
            Say(*m_bot, lesson.impatient, 1, kImpatientMs, 0);
            SendReminder(kReminderMs);
            return true;
        }
        return false;
    }
    if (substate == kClosing) {
        if (kind == EVENT_ENTER) {
            // Set on entry, so the pupil counts as taught even if the closing is cut short.
            pupil->tutorialDone = true;
            Say(*m_bot, "Flag", 1, kFlagBubbleMs, 1);
            SendSelfMessage(*m_bot, kClosingMs, MSG_ATTACK_DELAY_OVER);
            return true;
        }
        if (kind == EVENT_UPDATE) {
            // The wander test runs against the last lesson's start, but a cancel here says no
            // line.
            KeepClose(*pupil, true, false);
            return true;
        }
        if (timer) {
            RequestOwnerReset();
            return true;
        }
        return false;
    }
    return false;
}

}  // namespace AI
