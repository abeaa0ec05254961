// The window size the game starts with: the player's options (or the game's
// configuration) fitted to what the display offers. A size the display
// cannot show is refused with one line naming the file and the key, and the
// nearest mode the display offers is used instead.
#pragma once

#include <string>
#include <vector>

#include "gamelogic/UserConfig.h"

namespace GameLogicView {

struct DisplaySize {
    int width = 0;
    int height = 0;
};

struct DisplayFit {
    int width = 1024;
    int height = 768;
    std::vector<std::string> refusals;  // one line each, for the player
};

// Limits when the display lists no modes we can trust (SDL's offscreen
// driver, or a driver that lists none): a large desktop's size.
constexpr int kUnknownDisplayMaxWidth = 3840;
constexpr int kUnknownDisplayMaxHeight = 2160;

// Fits the first width and height settings of the options to the modes
// (any order; empty when the display lists none). Windowed, any size from
// the options' minimum up to the largest mode fits; full screen, only a
// listed mode does. A setting that is no size (text, zero, negative) is
// refused and the next setting (else 1024 x 768) is fitted in its place.
DisplayFit FitWindowSize(const UserConfig& options, const std::vector<DisplaySize>& modes, bool windowed);

}  // namespace GameLogicView
