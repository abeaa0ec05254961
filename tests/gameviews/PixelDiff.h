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
    // Plain pointers and no calls per pixel: the tests' own code is built
    // unoptimised under the sanitizers, and this runs over every pixel of
    // many frames.
    const size_t rowBytes = static_cast<size_t>(a.width) * 4u;
    for (int y = 0; y < a.height; ++y) {
        const size_t from = static_cast<size_t>(a.height - 1 - y) * rowBytes;
        const uint8_t* p = a.rgba.data() + from;
        const uint8_t* q = b.rgba.data() + from;
        uint8_t* out = m.on.data() + static_cast<size_t>(y) * static_cast<size_t>(a.width);
        for (int x = 0; x < a.width; ++x, p += 4, q += 4) {
            const int d0 = p[0] > q[0] ? p[0] - q[0] : q[0] - p[0];
            const int d1 = p[1] > q[1] ? p[1] - q[1] : q[1] - p[1];
            const int d2 = p[2] > q[2] ? p[2] - q[2] : q[2] - p[2];
            if (d0 <= threshold && d1 <= threshold && d2 <= threshold) continue;
            out[x] = 1;
            ++m.count;
            if (x < m.left) m.left = x;
            if (y < m.top) m.top = y;
            if (x + 1 > m.right) m.right = x + 1;
            m.bottom = y + 1;
        }
    }
    return m;
}

}  // namespace TestPixels
