// What a joined machine may make its player do: no more than a player at the
// host's own keyboard could. Local input gives a horizontal walk of length 0
// or 1, a unit aim and view, and a turn about the vertical axis; a joined
// machine's commands are brought to that form on the host (or refused when
// they hold no usable number), and each machine has a budget of commands per
// second.
#pragma once

#include <cstdint>

namespace EventSystem {
class IEvent;
}

namespace Networking {

// Clamps a joined machine's command in place: a walk longer than 1 is cut to
// length 1 (a shorter one is slower, never faster) and made horizontal; an
// aim or view direction becomes a unit vector; a turn keeps only its heading
// about the vertical. False (the command is to be refused) when a number in
// it is not finite, or an aim, view or turn names no direction. Commands
// without numbers, and events that are no command, pass unchanged.
bool ClampReceivedCommand(EventSystem::IEvent& event);

// A token bucket: kBurst commands at once, refilled at kPerSecond.
class CommandBudget {
public:
    // A local game sends a walk, a turn and a view per frame at most, and a
    // few presses; this leaves room for a fast display and a late burst.
    static constexpr uint32_t kPerSecond = 600;
    static constexpr uint32_t kBurst = 300;

    // True when one more command may pass at the time now (milliseconds).
    bool Take(uint32_t now);

private:
    bool m_started = false;
    uint32_t m_last = 0;
    // Thousandths of a command, so that a frame's refill is not lost.
    uint64_t m_milli = kBurst * 1000ull;
};

}  // namespace Networking
