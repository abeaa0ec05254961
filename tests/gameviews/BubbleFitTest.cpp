// Where a speech bubble goes: the free place nearest its speaker's head,
// searched over the places just past the edges of the HUD's areas and the
// bubbles already shown. The search must find what the plain search over
// every pushed candidate finds, place and tie order: the search looks at each
// distinct place once, where the plain one weighs tens of thousands of
// candidates with the HUD's areas and a few bubbles.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "gameviews/SpeechBubbleMan.h"

using GameLogicView::BubbleShape;
using GameLogicView::ScreenRect;
using GameLogicView::SpeechBubble;
using GameLogicView::SpeechBubbleMan;

namespace {

// Every candidate of every round, repeats and all, as the search is defined;
// of equally near free places the first found, or (lastOfTies) the last.
// Each round's candidates are weighed as they are made, in the order the
// rounds make them, and only one that would win if free is weighed against
// the obstacles: the test code runs unoptimised under the sanitizers, and a
// round holds up to 216,000 candidates.
bool PlainFit(const BubbleShape& shape, const Geometry::Vector2& wanted, const std::vector<ScreenRect>& taken,
              Geometry::Vector2& placed, bool lastOfTies = false) {
    constexpr float kEps = 1e-5f, m = SpeechBubbleMan::kMargin;
    const ScreenRect screen{m, m, 1.0f - m, 1.0f - m};
    const ScreenRect rel = shape.Box(0.0f, 0.0f);
    const float leftmost = screen.left - rel.left, rightmost = std::max(leftmost, screen.right - rel.right);
    const float topmost = screen.top - rel.top, lowest = std::max(topmost, screen.bottom - rel.bottom);
    const auto clampIn = [&](Geometry::Vector2 p) {
        p.x = p.x < leftmost ? leftmost : rightmost < p.x ? rightmost : p.x;
        p.y = p.y < topmost ? topmost : lowest < p.y ? lowest : p.y;
        return p;
    };
    const auto isFree = [&](const Geometry::Vector2& p) {
        const ScreenRect b = shape.Box(p.x, p.y);
        if (b.left < screen.left - kEps || b.right > screen.right + kEps || b.top < screen.top - kEps ||
            b.bottom > screen.bottom + kEps)
            return false;
        for (const ScreenRect& t : taken)
            if (b.Overlaps({t.left - m + kEps, t.top - m + kEps, t.right + m - kEps, t.bottom + m - kEps}))
                return false;
        return true;
    };
    bool found = false;
    float best = 0.0f;
    const auto weigh = [&](const std::vector<Geometry::Vector2>& candidates) {
        for (const Geometry::Vector2& c : candidates) {
            const float dx = c.x - wanted.x, dy = c.y - wanted.y, d2 = dx * dx + dy * dy;
            if (found && !(d2 < best || (lastOfTies && d2 == best))) continue;
            if (!isFree(c)) continue;
            found = true;
            best = d2;
            placed = c;
        }
    };
    std::vector<Geometry::Vector2> round = {clampIn(wanted)}, next;
    size_t made = round.size();
    weigh(round);
    for (int depth = 0; depth < 3 && made < 4096; ++depth) {
        next.resize(round.size() * taken.size() * 4);
        Geometry::Vector2* out = next.data();
        for (const Geometry::Vector2& c : round)
            for (const ScreenRect& t : taken) {
                *out++ = clampIn({t.left - m - rel.right, c.y});
                *out++ = clampIn({t.right + m - rel.left, c.y});
                *out++ = clampIn({c.x, t.top - m - rel.bottom});
                *out++ = clampIn({c.x, t.bottom + m - rel.top});
            }
        made += next.size();
        weigh(next);
        round.swap(next);
    }
    return found;
}

BubbleShape Shape(float width, float height) {
    BubbleShape s;
    s.width = width;
    s.height = height;
    return s;
}

std::vector<ScreenRect> RandomRects(std::mt19937& rng, int n, bool onGrid) {
    std::uniform_real_distribution<float> u(-0.1f, 1.1f), size(0.02f, 0.4f);
    // On a coarse grid many pushes land on one place.
    const auto snap = [&](float v) { return onGrid ? std::round(v * 10.0f) / 10.0f : v; };
    std::vector<ScreenRect> r;
    for (int i = 0; i < n; ++i) {
        const float l = snap(u(rng)), t = snap(u(rng));
        r.push_back({l, t, l + snap(size(rng)) + 0.05f, t + snap(size(rng)) + 0.05f});
    }
    return r;
}

}  // namespace

TEST(BubbleFit, FindsThePlaceThePlainSearchFindsIncludingItsTies) {
    std::mt19937 rng(20261212);
    std::uniform_real_distribution<float> at(-0.2f, 1.2f), width(0.06f, 0.5f), height(0.05f, 0.25f);
    int compared = 0, placedSome = 0, refused = 0;
    // Up to 17 obstacles: past 15 the rounds stop one earlier.
    for (int n : {0, 1, 2, 3, 5, 8, 12, 15, 16, 17}) {
        for (int k = 0; k < 40; ++k) {
            const bool onGrid = k % 2 == 0;
            const std::vector<ScreenRect> taken = RandomRects(rng, n, onGrid);
            const Geometry::Vector2 wanted = onGrid ? Geometry::Vector2(std::round(at(rng) * 10) / 10, 0.5f)
                                                    : Geometry::Vector2(at(rng), at(rng));
            const BubbleShape shape = Shape(width(rng), height(rng));
            Geometry::Vector2 plain(-7, -7), fast(-7, -7);
            const bool a = PlainFit(shape, wanted, taken, plain);
            const bool b = SpeechBubbleMan::Fit(shape, wanted, taken, fast);
            ASSERT_EQ(a, b) << "n=" << n << " k=" << k;
            if (a) {
                EXPECT_EQ(plain.x, fast.x) << "n=" << n << " k=" << k;
                EXPECT_EQ(plain.y, fast.y) << "n=" << n << " k=" << k;
                ++placedSome;
            } else {
                ++refused;
            }
            ++compared;
        }
    }
    // Both outcomes were met, so the comparison saw both.
    EXPECT_GT(placedSome, 50);
    EXPECT_GT(refused, 5);
    EXPECT_EQ(compared, 400);
}

TEST(BubbleFit, OfTwoEquallyNearPlacesTheFirstFoundWins) {
    // A wall from the top of the screen to the bottom across the wanted
    // place: the places just left and just right of it are equally near.
    const std::vector<ScreenRect> wall = {{0.375f, -0.5f, 0.625f, 1.5f}};
    for (const float width : {0.15f, 0.25f}) {
        Geometry::Vector2 first, last, fast;
        ASSERT_TRUE(PlainFit(Shape(width, 0.2f), {0.5f, 0.5f}, wall, first));
        ASSERT_TRUE(PlainFit(Shape(width, 0.2f), {0.5f, 0.5f}, wall, last, true));
        ASSERT_NE(first.x, last.x) << "no tie at width " << width;
        ASSERT_TRUE(SpeechBubbleMan::Fit(Shape(width, 0.2f), {0.5f, 0.5f}, wall, fast));
        EXPECT_EQ(fast.x, first.x) << width;
        EXPECT_EQ(fast.y, first.y) << width;
    }
}
