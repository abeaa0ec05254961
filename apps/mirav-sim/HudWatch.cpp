/*
 * Feeds a headless copy of the game's HUD with the host's reports and summarises what its score
 * display shows. The constructor builds a process manager, the HUD screen, and a view flag manager
 * tied to both, then registers listeners. Created flag actors go to the flag manager, the first
 * game-ID report sets the local team, and the four flag reports go straight to the HUD screen.
 * Update advances the view's processes, and Describe reads the score slots into one line of text.
 */
#include "HudWatch.h"

#include <cstdio>

#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "events/types/FlagEvents.h"
#include "gamelogic/Actor.h"
#include "gamelogic/GlobalGameState.h"
#include "gameviews/HudScreen.h"
#include "gameviews/ViewActor.h"
#include "gameviews/ViewFlag.h"
#include "processes/Process.h"
#include "screens/HudParts.h"

namespace Sim {

using GameLogicView::GlobalGameState;
using GameLogicView::HudScoreMan;

HudWatch::HudWatch()
    : m_processes(std::make_unique<ProcessSystem::ProcessManager>()),
      m_hud(std::make_shared<GameLogicView::HudScreen>(nullptr)),
      m_flags(std::make_unique<GameLogicView::ViewFlagMan>(nullptr, nullptr, m_processes.get())),
      m_registry(std::make_unique<EventSystem::EventRegistry>()) {
    using namespace EventTypes;
    // The flag manager is given the HUD before any listener exists, so every flag it receives can
    // reach the score display.
    m_flags->SetHud(m_hud.get());
    m_hud->AttachProcesses(*m_processes);
    auto& r = *m_registry;
    r.Register(EventUpdateCreateActor::GetStaticType(), [this](const EventSystem::IEvent& e) {
        const auto* d = EventSystem::PayloadOf<EventUpdateCreateActor>(e);
        // Only actors whose type hash is the flag's, and whose id the manager does not know yet,
        // are added. A repeated create report for one id therefore adds nothing.
        if (d && d->typeHash == GameLogicView::ActorTypes::Hash(GameLogicView::ActorTypes::kFlag) &&
            !m_flags->FindFlag(static_cast<uint16_t>(d->actorId)))
            m_flags->AddFlag(std::make_shared<GameLogicView::ViewActor>(*d));
        return false;
    });
    r.Register(EventUpdateGameIDs::GetStaticType(), [this](const EventSystem::IEvent& e) {
        const auto* d = EventSystem::PayloadOf<EventUpdateGameIDs>(e);
        // Only the first game-ID report is taken. Once m_confirmed is set, later reports change
        // neither the flag manager's team nor the global team flag.
        if (!d || m_confirmed) return false;
        m_confirmed = true;
        m_flags->SetLocalTeam(d->team);
        GlobalGameState::Instance()->SetFlag(GlobalGameState::kTeam, d->team);
        return false;
    });
    const auto toHud = [this](const EventSystem::IEvent& e) { return m_hud->OnEvent(e); };
    r.Register(EventUpdateFlagCaptured::GetStaticType(), toHud);
    r.Register(EventUpdateFlagGrabbed::GetStaticType(), toHud);
    r.Register(EventUpdateFlagDropped::GetStaticType(), toHud);
    r.Register(EventUpdateFlagRecovered::GetStaticType(), toHud);
}

// The registry goes first so that no listener runs while the flag manager or HUD is being
// released. Processes are detached before both are freed.
HudWatch::~HudWatch() {
    m_registry.reset();
    m_processes->DetachAll();
    m_flags.reset();
    m_hud.reset();
}

void HudWatch::Update(int ms) { m_processes->UpdateProcesses(ms); }

std::string HudWatch::Describe() const {
    // Slots are counted per team by state, and any state other than captured, carried or dropped
    // shows as 'h'. A team whose slots are captured, home and carried gives "xhc" with lost 1,
    // carried 1 and dropped 0.
    HudScoreMan& score = m_hud->Score();
    int lost[2] = {0, 0}, carried[2] = {0, 0}, dropped[2] = {0, 0};
    std::string slots[2];
    for (int team = 0; team < 2; ++team)
        for (int i = 0; i < score.FlagsPerTeam(); ++i) {
            const int state = score.GetSlot(team, i).state;
            lost[team] += state == HudScoreMan::kCaptured;
            carried[team] += state == HudScoreMan::kCarried;
            dropped[team] += state == HudScoreMan::kDropped;
            slots[team] += state == HudScoreMan::kCaptured  ? 'x'
                           : state == HudScoreMan::kCarried ? 'c'
                           : state == HudScoreMan::kDropped ? 'd'
                                                            : 'h';
        }
    // snprintf cuts the text to 255 characters plus the terminator if the slot strings make it
    // longer.
    char text[256];
    std::snprintf(text, sizeof text, "lost=%d,%d carried=%d,%d dropped=%d,%d captures=%d,%d slots=%s/%s", lost[0],
                  lost[1], carried[0], carried[1], dropped[0], dropped[1], score.Captures(0), score.Captures(1),
                  slots[0].c_str(), slots[1].c_str());
    return text;
}

}  // namespace Sim
