#include "gameviews/DisplayFit.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace GameLogicView {

namespace {

using Setting = UserConfig::SizeSetting;

// One side of the size: the setting in force and the number it gives.
struct Side {
    const Setting* malformed = nullptr;  // the setting in force when it is no size
    const Setting* setting = nullptr;    // where the number comes from; null: the default
    long long value = 0;
    const char* key = "";
    long long lo = 0, hi = 0;
    std::string refusal;  // why the number is refused, "" when it is not
};

Side Take(const std::vector<Setting>& settings, const char* key, long long builtIn, long long lo, long long hi) {
    Side s;
    s.key = key;
    s.value = builtIn;
    s.lo = lo;
    s.hi = hi;
    for (const Setting& setting : settings) {
        // Text, zero or a negative number is no size at all: the next
        // setting (the game's configuration, else the default) stands in.
        // Only the setting in force is told about.
        if (!setting.number || *setting.number <= 0) {
            if (&setting == &settings.front()) s.malformed = &setting;
            continue;
        }
        s.setting = &setting;
        s.value = *setting.number;
        break;
    }
    if (s.value > hi)
        s.refusal = "is more than the display offers (" + std::to_string(hi) + " at most)";
    else if (s.value < lo)
        s.refusal = "is less than the game draws in (" + std::to_string(lo) + " at least)";
    return s;
}

std::string Where(const Setting* s, const char* key, long long value) {
    if (!s) return std::string("the default ") + key + " " + std::to_string(value);
    return s->file + ": [" + s->section + "] " + s->key + " = " + s->text;
}

bool Listed(const std::vector<DisplaySize>& modes, long long w, long long h) {
    return std::any_of(modes.begin(), modes.end(), [&](const DisplaySize& m) { return m.width == w && m.height == h; });
}

}  // namespace

DisplayFit FitWindowSize(const UserConfig& options, const std::vector<DisplaySize>& modes, bool windowed) {
    long long maxW = kUnknownDisplayMaxWidth, maxH = kUnknownDisplayMaxHeight;
    if (!modes.empty()) {
        maxW = maxH = 0;
        for (const DisplaySize& m : modes) {
            maxW = std::max<long long>(maxW, m.width);
            maxH = std::max<long long>(maxH, m.height);
        }
    }
    Side w = Take(options.widthSettings, "width", 1024, UserConfig::kMinWidth, std::max<long long>(maxW, 1));
    Side h = Take(options.heightSettings, "height", 768, UserConfig::kMinHeight, std::max<long long>(maxH, 1));

    DisplayFit fit;
    const bool sidesFit = !w.malformed && !h.malformed && w.refusal.empty() && h.refusal.empty();
    const bool pairRefused = sidesFit && !windowed && !modes.empty() && !Listed(modes, w.value, h.value);
    if (sidesFit && !pairRefused) {
        fit.width = static_cast<int>(w.value);
        fit.height = static_cast<int>(h.value);
        return fit;
    }

    // The nearest size that can be had: each side held to its limits, then,
    // when the display lists its modes, the mode closest to that. Ties go to
    // the mode that keeps the sides nobody refused, then to the smaller one.
    const long long tw = std::clamp(w.value, w.lo, std::max(w.lo, w.hi));
    const long long th = std::clamp(h.value, h.lo, std::max(h.lo, h.hi));
    fit.width = static_cast<int>(tw);
    fit.height = static_cast<int>(th);
    if (!modes.empty()) {
        const bool keepW = w.refusal.empty() && !pairRefused;
        const bool keepH = h.refusal.empty() && !pairRefused;
        const auto cost = [&](const DisplaySize& m) {
            const long long dw = std::llabs(m.width - tw), dh = std::llabs(m.height - th);
            return std::make_tuple(dw + dh, (keepW ? dw : 0) + (keepH ? dh : 0),
                                   static_cast<long long>(m.width) * m.height);
        };
        const DisplaySize* best = &modes.front();
        for (const DisplaySize& m : modes)
            if (cost(m) < cost(*best)) best = &m;
        fit.width = best->width;
        fit.height = best->height;
    }

    const std::string size = std::to_string(fit.width) + " x " + std::to_string(fit.height);
    const std::string instead =
        modes.empty() ? "; the window is " + size + " (the display lists no modes; " +
                            std::to_string(kUnknownDisplayMaxWidth) + " x " +
                            std::to_string(kUnknownDisplayMaxHeight) + " at most)"
                      : std::string(windowed ? "; the window is " : "; full screen in ") + size +
                            ", the nearest mode the display offers";
    for (const Side* s : {&w, &h}) {
        if (s->malformed) fit.refusals.push_back(Where(s->malformed, s->key, 0) + " is no window size" + instead);
        if (!s->refusal.empty()) fit.refusals.push_back(Where(s->setting, s->key, s->value) + " " + s->refusal + instead);
    }
    if (pairRefused) {
        std::string both = Where(w.setting, "width", w.value);
        if (w.setting && h.setting && w.setting->file == h.setting->file)
            both += ", " + h.setting->key + " = " + h.setting->text;
        else
            both += " with " + Where(h.setting, "height", h.value);
        fit.refusals.push_back(both + " is no full-screen mode the display offers" + instead);
    }
    return fit;
}

}  // namespace GameLogicView
