// What a joined machine's head-up display shows of the flags and the score.
// The display is the game's own (the HUD screen with its score panels, from
// Config/hud.ini) and is fed as the human view feeds it: the flag actors the
// host reports go to a view flag manager, which replays the host's flag
// status into the score display, and the flag reports go to the HUD screen.
// Nothing is drawn; mirav-sim prints what the slots and counters show.
#pragma once

#include <memory>
#include <string>

namespace GameLogicView {
class HudScreen;
class ViewFlagMan;
}  // namespace GameLogicView
namespace ProcessSystem {
class ProcessManager;
}
namespace EventSystem {
class EventRegistry;
}

namespace Sim {

class HudWatch {
public:
    HudWatch();
    ~HudWatch();
    HudWatch(const HudWatch&) = delete;
    HudWatch& operator=(const HudWatch&) = delete;

    // Runs the view's processes (the score pulses, a dropped flag's countdown).
    void Update(int ms);
    // "lost=A,B carried=A,B dropped=A,B captures=A,B slots=SSS/SSS": per team
    // (0, then 1), the slots showing a captured, a carried and a dropped
    // flag, the score display's capture counts, and each slot's state (h at
    // home or following nothing, c carried, d dropped, x captured).
    std::string Describe() const;

private:
    std::unique_ptr<ProcessSystem::ProcessManager> m_processes;
    std::shared_ptr<GameLogicView::HudScreen> m_hud;
    std::unique_ptr<GameLogicView::ViewFlagMan> m_flags;
    std::unique_ptr<EventSystem::EventRegistry> m_registry;
    bool m_confirmed = false;
};

}  // namespace Sim
