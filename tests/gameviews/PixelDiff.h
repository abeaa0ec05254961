// Frames read back from the renderer, and the pixels in which two of them
// differ: what one element draws is found by drawing the scene with and
// without it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace TestPixels {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // bottom row first, as captured
    const uint8_t* At(int x, int y) const {
        return &rgba[(static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4u];
    }
};

// The pixels one element changes, with their bounds (y down; right and
// bottom exclusive; left > right when none changed).
struct Mask {
    int width = 0, height = 0;
    std::vector<uint8_t> on;
    int left = 0, top = 0, right = 0, bottom = 0, count = 0;
    bool At(int x, int y) const { return on[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] != 0; }
};

// A pixel counts as changed when one of its colour channels moved by more
// than `threshold` (anti-aliasing and blending noise stay below it).
inline Mask Difference(const Picture& a, const Picture& b, int threshold) {
    Mask m;
    m.width = a.width;
    m.height = a.height;
    m.left = a.width;
    m.top = a.height;
    m.on.assign(static_cast<size_t>(a.width) * static_cast<size_t>(a.height), 0);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint8_t *p = a.At(x, y), *q = b.At(x, y);
            int most = 0;
            for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int(p[c]) - int(q[c])));
            if (most <= threshold) continue;
            m.on[static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)] = 1;
            ++m.count;
            m.left = std::min(m.left, x);
            m.top = std::min(m.top, y);
            m.right = std::max(m.right, x + 1);
            m.bottom = std::max(m.bottom, y + 1);
        }
    return m;
}

}  // namespace TestPixels
