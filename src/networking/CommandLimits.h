// What a joined machine may make its player do: no more than a player at the
// host's own keyboard could. Local input gives a horizontal walk of length 0
// or 1, a unit aim and view, and a turn about the vertical axis; a joined
// machine's commands are brought to that form on the host (or refused when
// they hold no usable number). Walks, turns and views say what the player
// does from now on, so a machine may send them as often as it draws a frame
// (the host keeps the latest of each per frame); presses are events, and
// each machine has a budget of them per second.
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

// The kinds of state command: a later one of a kind replaces an earlier one.
enum class StateCommand : int { kWalk = 0, kTurn = 1, kView = 2 };
constexpr int kStateCommandKinds = 3;
// The state kind of a walk, turn or view command; -1 for a press (jump,
// pick up, throw, place, whistle) and for events that are no command.
int StateCommandKind(const EventSystem::IEvent& event);

// A token bucket for presses: kBurst at once, refilled at kPerSecond.
class CommandBudget {
public:
    // A player mashing jump and throw with two fingers presses some twenty
    // times a second; twice that, with a few seconds' worth at once (a late
    // reliable packet brings what its machine gave meanwhile), is never
    // reached by a person and still bounds a machine that floods.
    static constexpr uint32_t kPerSecond = 40;
    static constexpr uint32_t kBurst = 120;

    // True when one more command may pass at the time now (milliseconds).
    bool Take(uint32_t now);

private:
    bool m_started = false;
    uint32_t m_last = 0;
    // Thousandths of a command, so that a frame's refill is not lost.
    uint64_t m_milli = kBurst * 1000ull;
};

}  // namespace Networking
