// The same objects keep their colours whatever else is in view: a row of the
// level's blocks (stone, an Angel wall block, bark), drawn through the real
// device with the shipped assets and states, is read back once with another
// object in view and once without it. The other object has the lowest id, so
// the cull meets it first, as a block near the player meets it when the
// player turns: the highlighted pick-up candidate, a team's gold block, a flag
// at its home, a flag home's particle effect.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gfx/Camera.h"
#include "gfx/D3D9Core.h"
#include "gfx/DrawObj.h"
#include "gfx/DrawScreen.h"
#include "gfx/GfxEngine.h"
#include "gfx/ParticleMan.h"
#include "gfx/Screenshot.h"
#include "gfx/Spatial.h"
#include "gfx/StateMan.h"
#include "SceneEngine.h"
#include "support/TempPath.h"

using Geometry::Quaternion;
using Geometry::Vector2;
using Geometry::Vector3;

namespace {

constexpr int kSteadyW = 480, kSteadyH = 360;
constexpr int kSteadyBlockState = 0, kSteadyHighlightState = 30, kSteadyFlagState = 22;
constexpr int kStone = 5, kAngelDark = 2, kBark = 7, kAngelGold = 9;
constexpr int kFlagHomeAngelEffect = 8;
constexpr int kSuspectId = 1;
const Vector3 kSuspectAt(5.5f, 1.0f, 0.0f);

struct ColourProbe {
    int id;
    int material;
    Vector3 at;
    const char* what;
};
const ColourProbe kProbes[] = {
    {100, kStone, Vector3(-4.0f, 1.0f, 0.0f), "stone block"},
    {101, kAngelDark, Vector3(-1.5f, 1.0f, 0.0f), "Angel wall block"},
    {102, kBark, Vector3(1.0f, 1.0f, 0.0f), "bark block"},
};

class SteadyColours : public GfxTest::SceneEngine {
protected:
    SteadyColours() : SceneEngine(kSteadyW, kSteadyH) {}

    Gfx::GfxState BlockState(int material) {
        Gfx::GfxState st;
        EXPECT_TRUE(engine->GetStateMan()->RequestState(kSteadyBlockState, st));
        EXPECT_TRUE(st.SetMaterialTag(material));
        return st;
    }

    void PlaceProbesAndCamera() {
        ASSERT_TRUE(ds->GetSpatial()->GetParticleMan()->LoadParticleData("Config/Graphics/ParticleSystems.ini",
                                                                         "Config/Graphics/ParticleEffects.ini"));
        for (const ColourProbe& p : kProbes)
            ASSERT_TRUE(ds->CreateObject(p.id, p.at, Quaternion(), Vector3(2, 2, 2), BlockState(p.material)));
        // The free camera, in front of the row and a little above it: the lit
        // fronts of the blocks face it.
        ASSERT_TRUE(ds->SetActiveCamera(1));
        ds->GetActiveCamera()->SetFixedPoint(Vector3(0.75f, 1.0f, 0.0f));
        ds->GetActiveCamera()->SetEye(Vector3(0.75f, 5.0f, -13.0f));
    }

    std::vector<uint8_t> Picture(int frames) {
        std::vector<uint8_t> frame;
        for (int i = 0; i < frames; ++i) {
            ds->Update(16);
            if (i + 1 == frames) engine->GetCore()->CaptureNextFrame(&frame);
            EXPECT_TRUE(engine->GetCore()->Render());
        }
        EXPECT_EQ(frame.size(), static_cast<size_t>(kSteadyW * kSteadyH * 4));
        return frame;
    }

    // The picture's pixel where a world point shows (rows are stored bottom up).
    std::vector<int> PixelOf(const std::vector<uint8_t>& frame, const Vector3& world) {
        Vector2 s;
        bool front = false;
        Gfx::GfxEngine::WorldToScreen(ds->GetActiveCamera()->GetViewProjection(), world, s, &front);
        const int x = static_cast<int>(s.x * kSteadyW), y = static_cast<int>(s.y * kSteadyH);
        if (!front || x < 0 || x >= kSteadyW || y < 0 || y >= kSteadyH || frame.size() < kSteadyW * kSteadyH * 4u)
            return {-1, -1, -1};
        const size_t i = (static_cast<size_t>(kSteadyH - 1 - y) * kSteadyW + static_cast<size_t>(x)) * 4u;
        return {frame[i], frame[i + 1], frame[i + 2]};
    }
};

struct Suspect {
    const char* what;
    // Puts the suspect in view; returns how to take it away again.
    std::function<std::function<void()>()> show;
};

}  // namespace

TEST_F(SteadyColours, BlocksKeepTheirColoursWhateverElseIsInView) {
    PlaceProbesAndCamera();
    Gfx::StateMan& sm = *engine->GetStateMan();
    const std::function<void()> removeObject = [this] { ds->GetSpatial()->DestroyObject(kSuspectId); };
    const Suspect suspects[] = {
        {"the highlighted pick-up candidate",
         [&] {
             auto block = ds->CreateObject(kSuspectId, kSuspectAt, Quaternion(), Vector3(2, 2, 2), BlockState(kStone));
             Gfx::GfxState highlight;
             EXPECT_TRUE(sm.RequestState(kSteadyHighlightState, highlight));
             block->PushState(highlight);
             return removeObject;
         }},
        {"a team's gold block",
         [&] {
             ds->CreateObject(kSuspectId, kSuspectAt, Quaternion(), Vector3(2, 2, 2), BlockState(kAngelGold));
             return removeObject;
         }},
        {"a flag at its home",
         [&] {
             Gfx::GfxState flag;
             EXPECT_TRUE(sm.RequestState(kSteadyFlagState, flag));
             ds->CreateObject(kSuspectId, kSuspectAt, Quaternion(), Vector3(2, 2, 2), flag);
             return removeObject;
         }},
        {"a flag home's particle effect",
         [&] {
             const int id = ds->AddParticleEffect(kFlagHomeAngelEffect, kSuspectAt - Vector3(0, 1, 0), Vector3(0, 1, 0),
                                                  Quaternion(), false);
             EXPECT_GE(id, 0);
             return std::function<void()>([this, id] { ds->GetSpatial()->GetParticleMan()->RemoveParticleEffect(id); });
         }},
    };

    const std::vector<uint8_t> alone = Picture(2);
    for (const ColourProbe& p : kProbes) {
        // Each probe shows, in its own colour: grey stone, blue wall, brown bark.
        const std::vector<int> c = PixelOf(alone, p.at - Vector3(0, 0, 1.0f));
        ASSERT_GE(c[0], 0) << p.what << " out of the picture";
        if (p.material == kStone) {
            EXPECT_LT(std::abs(c[0] - c[2]), 20) << p.what;
        } else if (p.material == kAngelDark) {
            EXPECT_GT(c[2], c[0] + 40) << p.what;
        } else {
            EXPECT_GT(c[0], c[2] + 40) << p.what;
        }
    }

    for (const Suspect& s : suspects) {
        SCOPED_TRACE(s.what);
        const std::function<void()> takeAway = s.show();
        const std::vector<uint8_t> with = Picture(20);  // the particles have risen
        takeAway();
        const std::vector<uint8_t> without = Picture(2);
        const std::string png = TestSupport::TempPath(std::string("mirav_steady_colours_") +
                                                      std::to_string(&s - suspects) + ".png");
        Gfx::WritePng(png, kSteadyW, kSteadyH, with);
        std::printf("picture: %s\n", png.c_str());
        // The suspect was in view: its place changed when it went.
        int changed = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const Vector3 at = kSuspectAt + Vector3(0.4f * static_cast<float>(dx), 0.6f * static_cast<float>(dy), -1.0f);
                changed += PixelOf(with, at) != PixelOf(without, at);
            }
        EXPECT_GT(changed, 0) << "the suspect did not show";
        for (const ColourProbe& p : kProbes) {
            for (const Vector3& onFace : {p.at - Vector3(0, 0, 1.0f), p.at + Vector3(0.5f, 0.5f, -1.0f)}) {
                const std::vector<int> a = PixelOf(with, onFace), b = PixelOf(without, onFace);
                EXPECT_TRUE(GfxTest::RgbNear(a, b, 2)) << p.what << " with the suspect in view";
                EXPECT_TRUE(GfxTest::RgbNear(b, PixelOf(alone, onFace), 2)) << p.what << " after the suspect went";
            }
        }
    }
}
