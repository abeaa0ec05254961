// mirav-sim's network mode: one machine of a match played over the network,
// in real time (the network's time-outs are real milliseconds). A host runs
// the logic with bots and a network view; a joining machine asks the host at
// the given address (or the first one whose announcement it hears), joins it
// through the client network logic, and its player follows a small seeded
// script of commands. It may leave after a while and join again. Both print
// what they see: the actors when the match ends, their own player's place,
// the hand-over of silent machines to bots, the host's flags and what the
// joined machine's head-up display shows of them.
#pragma once

#include "Options.h"

namespace Sim {

// The exit codes of Options.h: 0 after a match that ended as planned (or the
// joins that were asked for), 4 when a joined machine's host fell silent, 5
// when no game was joined in time, 6 when the host's flag script failed.
int RunHost(const Options& options);
int RunJoin(const Options& options);

}  // namespace Sim
