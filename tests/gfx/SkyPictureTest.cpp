// The sky box through the real device, as the game shows it: the shipped
// sky state, its six generated pictures and the backdrop camera's lens,
// drawn alone at 4:3 and 16:9. The pictures meet without seams, so along
// every edge of the box the sky runs on as it does beside the edge: no
// thin line of another colour where two faces meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "gfx/Camera.h"
#include "gfx/D3D9Core.h"
#include "gfx/DrawScreen.h"
#include "gfx/GfxEngine.h"
#include "gfx/Screenshot.h"
#include "gfx/StateMan.h"
#include "GfxTestSupport.h"
#include "SceneEngine.h"

using Geometry::Vector2;
using Geometry::Vector3;

namespace {

constexpr float kDeg = GfxTest::kPi / 180.0f;

struct Shape {
    const char* name;
    int width, height;
};

// The game's own sizes. What tells a line from the sky is a few pixels
// wide; at half these sizes the clouds' crests fit in it as well, and along
// the menu's edge they stand out nearly as much as the line does.
const Shape kShapes[] = {{"4x3", 1024, 768}, {"16x9", 1280, 720}};

struct SkyView {
    const char* name;
    float yaw, pitch;  // degrees: heading from +x towards +z; up from the horizon
    int edges;         // how many of the box's edges it shows at least
};

// The sky box is the same wherever the eye is: only the direction counts.
const SkyView kViews[] = {
    // The main menu's backdrop camera over the bot match: an upright edge
    // of the box runs down the sky near the picture's left side.
    {"menu", 72.1f, -7.5f, 1},
    // Up at a top corner, away from the sun: the top face and two side
    // faces around it.
    {"up_at_a_corner", -135.0f, 28.0f, 3},
    // The free camera beyond the level's edge looking down, where no ground
    // covers the sky: the bottom face's edges meet at a corner.
    {"down_past_the_level", 45.0f, -45.0f, 2},
};

struct Picture {
    int width, height;
    std::vector<uint8_t> rgba;  // bottom row first
    int At(int x, int y, int c) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return rgba[(static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4u +
                    static_cast<size_t>(c)];
    }
    bool Inside(const Vector2& p, float margin) const {
        return p.x >= margin && p.y >= margin && p.x <= static_cast<float>(width) - margin &&
               p.y <= static_cast<float>(height) - margin;
    }
};

// How far the pixels at p (and a pixel either way along n) stand out from
// both of their neighbours four pixels out along n: in a colour channel,
// the most by which one lies above the brighter neighbour or below the
// darker. A gradient or a cloud's rim between the two, however steep,
// counts nothing; a line a pixel or two wide unlike both sides counts its
// difference. Held to 6 levels, so that a cloud's crest now and then
// weighs no more than a line's steady few levels.
int StandsOut(const Picture& pic, const Vector2& p, const Vector2& n) {
    auto at = [&](float d, int c) {
        return pic.At(static_cast<int>(std::floor(p.x + n.x * d)), static_cast<int>(std::floor(p.y + n.y * d)), c);
    };
    int most = 0;
    for (int c = 0; c < 3; ++c) {
        const int a = at(-4.0f, c), b = at(4.0f, c);
        for (float k = -1.0f; k <= 1.0f; k += 1.0f) {
            const int m = at(k, c);
            most = std::max({most, m - std::max(a, b), std::min(a, b) - m});
        }
    }
    return std::min(most, 6);
}

void PrintTo(const Shape& s, std::ostream* out) { *out << s.width << " x " << s.height; }

class SkyPicture : public GfxTest::SceneEngine, public ::testing::WithParamInterface<Shape> {
protected:
    SkyPicture() : SceneEngine(GetParam().width, GetParam().height) {}
};

}  // namespace

TEST_P(SkyPicture, FacesMeetWithoutALine) {
    const Shape& shape = GetParam();
    Gfx::GfxState sky;
    ASSERT_TRUE(engine->GetStateMan()->RequestState(6, sky));
    ds->CreateSkyBox({9, 10, 11, 12, 13, 14}, sky);
    ASSERT_TRUE(ds->SetActiveCamera(2));
    auto cam = ds->GetActiveCamera();
    const Vector3 eye(-31.5f, 16.5f, -63.5f);
    for (const SkyView& v : kViews) {
        SCOPED_TRACE(std::string(v.name) + " at " + shape.name);
        const float cp = std::cos(v.pitch * kDeg);
        const Vector3 look(cp * std::cos(v.yaw * kDeg), std::sin(v.pitch * kDeg), cp * std::sin(v.yaw * kDeg));
        cam->SetEye(eye);
        cam->SetFixedPoint(eye + look);
        ds->Update(16);
        Picture pic{shape.width, shape.height, {}};
        engine->GetCore()->CaptureNextFrame(&pic.rgba);
        ASSERT_TRUE(engine->GetCore()->Render());
        ASSERT_EQ(pic.rgba.size(), static_cast<size_t>(shape.width) * static_cast<size_t>(shape.height) * 4u);
        if (const char* dir = std::getenv("MIRAV_GFX_DUMP"))
            Gfx::WritePng(std::string(dir) + "/sky_" + v.name + "_" + shape.name + ".png", shape.width, shape.height,
                          pic.rgba);

        const Geometry::Matrix4x4& vp = cam->GetViewProjection();
        auto toScreen = [&](const Vector3& dir, Vector2& s) {
            bool front = false;
            Gfx::GfxEngine::WorldToScreen(vp, eye + dir * 10.0f, s, &front);
            s = Vector2(s.x * static_cast<float>(shape.width), s.y * static_cast<float>(shape.height));
            return front;
        };
        constexpr float kMargin = 5.0f;
        int edgesSeen = 0;
        // The box's twelve edges as directions from the eye (the unit
        // cube), each walked a pixel at a time where it shows; beside it,
        // eight lines along it 6 to 15 pixels off to either side.
        for (int axis = 0; axis < 3; ++axis)
            for (int signs = 0; signs < 4; ++signs) {
                float from[3], to[3];
                from[axis] = -1.0f, to[axis] = 1.0f;
                from[(axis + 1) % 3] = to[(axis + 1) % 3] = (signs & 1) ? 1.0f : -1.0f;
                from[(axis + 2) % 3] = to[(axis + 2) % 3] = (signs & 2) ? 1.0f : -1.0f;
                const Vector3 a(from[0], from[1], from[2]), b(to[0], to[1], to[2]);
                constexpr int kBeside = 8;
                int onEdge = 0, samples = 0;
                int beside[kBeside] = {}, besideSamples[kBeside] = {};
                Vector2 first(-1, -1), last(-1, -1);
                int lastX = -1, lastY = -1;
                for (int i = 1; i < 4000; ++i) {
                    const float t = static_cast<float>(i) / 4000.0f;
                    Vector2 s, ahead;
                    if (!toScreen(a + (b - a) * t, s) || !toScreen(a + (b - a) * (t + 1e-3f), ahead)) continue;
                    if (!pic.Inside(s, kMargin)) continue;
                    if (static_cast<int>(s.x) == lastX && static_cast<int>(s.y) == lastY) continue;
                    lastX = static_cast<int>(s.x), lastY = static_cast<int>(s.y);
                    const float len = std::hypot(ahead.x - s.x, ahead.y - s.y);
                    if (!(len > 0.0f)) continue;
                    const Vector2 n(-(ahead.y - s.y) / len, (ahead.x - s.x) / len);
                    if (samples == 0) first = s;
                    last = s;
                    ++samples;
                    onEdge += StandsOut(pic, s, n);
                    for (int o = 0; o < kBeside; ++o) {
                        const float off = (o % 2 ? -1.0f : 1.0f) * (6.0f + 3.0f * static_cast<float>(o / 2));
                        const Vector2 q(s.x + n.x * off, s.y + n.y * off);
                        if (!pic.Inside(q, kMargin)) continue;
                        beside[o] += StandsOut(pic, q, n);
                        ++besideSamples[o];
                    }
                }
                if (samples < 40) continue;
                ++edgesSeen;
                float nearby = 0.0f;
                for (int o = 0; o < kBeside; ++o)
                    if (besideSamples[o] >= samples / 2)
                        nearby = std::max(nearby, static_cast<float>(beside[o]) / static_cast<float>(besideSamples[o]));
                // The clouds cross an edge as they cross the lines beside it
                // (up to 0.4 levels a pixel here); a seam adds its own (about
                // 0.6 on the menu's edge, 2.5 and more on the others).
                const float line = static_cast<float>(onEdge) / static_cast<float>(samples);
                EXPECT_LE(line, 1.5f * nearby + 0.15f)
                    << "the edge from (" << first.x << ", " << first.y << ") to (" << last.x << ", " << last.y
                    << ") stands out by " << line << " levels a pixel; the sky beside it by " << nearby;
            }
        EXPECT_GE(edgesSeen, v.edges);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SkyPicture, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.name); });
