// Where a speaker's bubble goes, seen through a perspective camera: over
// the head, at the screen point of a spot above it, while the speaker and
// that spot both lie in front of the eye. A point behind the eye projects to
// the far side of the screen from where it is, mirrored through the eye: a
// bubble placed there would hang over nothing. The bubble manager is run
// without a graphics device, on the engine's own camera and projection.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "SpeakerPlaces.h"
#include "events/types/ActorEvents.h"
#include "gameviews/SpeechBubbleMan.h"
#include "gfx/Camera.h"
#include "gfx/Frustum.h"
#include "gfx/GfxEngine.h"
#include "screens/TextMan.h"

using namespace GameLogicView;
using Geometry::Vector2;
using Geometry::Vector3;

// Named: the test programs are built as one unit.
namespace BubbleAnchor {

constexpr float kDeg = 3.14159265f / 180.0f;

class BubbleAnchor : public ::testing::Test {
protected:
    // The eye at `eye`, looking along +z tipped `pitch` degrees down (up
    // when negative).
    void Look(const Vector3& eye, float pitch) {
        const Vector3 view(0.0f, -std::sin(pitch * kDeg), std::cos(pitch * kDeg));
        camera.SetEye(eye);
        camera.SetFixedPoint(eye + view);
        camera.Update(0);
        bubbles.Update(view, eye);
    }
    Vector2 Project(const Vector3& world) const {
        Vector2 s;
        Gfx::GfxEngine::WorldToScreen(camera.GetViewProjection(), world, s);
        return s;
    }
    float Facing(const Vector3& p) const { return (p - camera.GetEye()).Dot(camera.GetLookAt() - camera.GetEye()); }
    // The spot a speaker's bubble hangs at: higher over the head with distance.
    Vector3 Anchor(const Vector3& p) const {
        return p + Vector3(0.0f, 2.5f + (p - camera.GetEye()).Length() / 10.0f, 0.0f);
    }
    bool Say(int16_t speaker, const std::string& line, bool tutorial) {
        return bubbles.OnCreateSpeechBubble(
            EventTypes::EventCommandCreateSpeechBubble(speaker, line, tutorial ? 1 : 0, 60000, 0));
    }

    void SetUp() override {
        // The bubbles' text effects, as the game has them.
        ASSERT_TRUE(LoadTextEffects("Config/Text/effects.txt"));
        bubbles.Init(ViewTest::PlacesFrom(at), [this](const Vector3& w) { return Project(w); }, nullptr);
    }
    void TearDown() override {
        bubbles.Clear();
        ClearTextEffects();
    }

    Gfx::Camera camera{0, std::make_shared<Gfx::Frustum>(45.0f * kDeg, 4.0f / 3.0f, 0.5f, 1500.0f),
                       Vector3(0, 10, 0), Vector3(0, 10, 1), Vector3(0, 1, 0), 2.0f, 2.0f, 1.0f, 50.0f};
    std::map<int16_t, Vector3> at;
    SpeechBubbleMan bubbles;
};

TEST_F(BubbleAnchor, ABubbleShowsOnlyWhereItsSpeakerAndTheSpotOverItAreInFrontOfTheEye) {
    const Vector3 eye(0.0f, 10.0f, 0.0f);
    struct Case {
        const char* name;
        float pitch;             // degrees down
        float ahead, below;      // the speaker from the eye, along the view's heading
        bool head, spot;         // in front of the eye: the speaker, the spot over it
        bool picture;            // the speaker in the picture
        bool shown;
    } cases[] = {
        {"in view below the eye", 60.0f, 4.0f, 9.0f, true, true, true, true},
        // A unit ahead of and below an eye looking steeply down: the speaker
        // near the middle of the picture, the spot over its head behind the
        // eye. Projected, that spot would put the bubble on the far side of
        // the screen, away from the speaker the player sees.
        {"in the picture, the spot over it behind", 57.0f, 1.0f, 1.0f, true, false, true, false},
        // Close behind and below an eye looking steeply down: the speaker
        // lies in front of it, the spot over the head behind.
        {"head in front, the spot over it behind", 60.0f, -3.0f, 3.0f, true, false, false, false},
        // Just behind and below an eye looking up: the speaker lies behind
        // it, the spot over the head in front.
        {"head behind, the spot over it in front", -60.0f, -1.0f, 0.5f, false, true, false, false},
        {"behind and below, both behind", 60.0f, -6.0f, 1.0f, false, false, false, false},
        // In front of the eye but out of the picture, past its top: held
        // whole on the screen, its bubble would hang over whatever is there.
        {"in front, past the top of the picture", 10.0f, 30.0f, -8.0f, true, true, false, false},
        // The speaker at the top of the picture, the spot over it above:
        // the bubble is held on the screen, over the speaker.
        {"in the picture at its top, the spot over it above", 10.0f, 30.0f, -2.5f, true, true, true, true},
    };
    int16_t speaker = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++speaker;
        Look(eye, c.pitch);
        const Vector3 p = eye + Vector3(0.0f, -c.below, c.ahead);
        ASSERT_EQ(Facing(p) > 0.0f, c.head) << Facing(p);
        ASSERT_EQ(Facing(Anchor(p)) > 0.0f, c.spot) << Facing(Anchor(p));
        const Vector2 seen = Project(p);
        ASSERT_EQ(c.head && seen.x >= 0.0f && seen.x <= 1.0f && seen.y >= 0.0f && seen.y <= 1.0f, c.picture)
            << seen.x << ", " << seen.y;
        at[speaker] = p;
        ASSERT_TRUE(Say(speaker, "Go on, throw a block. Just press the left mouse button.", true));
        bubbles.Update(camera.GetLookAt() - camera.GetEye(), eye);
        const SpeechBubble& b = *bubbles.Bubbles().at(speaker);
        EXPECT_EQ(b.onScreen, c.shown) << "at " << b.screen.x << ", " << b.screen.y;
        EXPECT_EQ(b.alpha > 0.0f, c.shown) << b.alpha;
        const Vector2 spot = Project(Anchor(p)), head = Project(p);
        if (c.shown && spot.y >= 0.0f) {
            // Over the speaker: at the spot's screen point, above the head's.
            EXPECT_NEAR(b.screen.x, spot.x, 1e-4f);
            EXPECT_NEAR(b.screen.y, spot.y, 1e-4f);
            EXPECT_LT(b.screen.y, head.y);
        } else if (c.shown) {
            // Held below the top of the screen, right over the speaker.
            EXPECT_NEAR(b.screen.x, spot.x, 1e-4f);
            EXPECT_GT(b.Box(b.screen.x, b.screen.y).top, 0.0f);
        }
        at.erase(speaker);
        bubbles.Update(camera.GetLookAt() - camera.GetEye(), eye);
    }
}

// A tutor behind the camera speaks: its line waits unseen, and the chatter
// shown where the tutor's mirrored projection falls stays. (A tutorial line
// clears only the chatter in its own bubble's way.)
TEST_F(BubbleAnchor, ALineFromBehindTheEyeTakesNoPlaceOnTheScreen) {
    const Vector3 eye(0.0f, 10.0f, 0.0f);
    Look(eye, 30.0f);
    const int16_t chatter = 1, tutor = 2;
    at[chatter] = eye + Vector3(1.0f, -8.0f, 14.0f);
    ASSERT_TRUE(Say(chatter, "Cover the flag!", false));
    bubbles.Update(camera.GetLookAt() - camera.GetEye(), eye);
    ASSERT_TRUE(bubbles.Bubbles().at(chatter)->onScreen);
    // Through the eye from the chatter's spot, as far behind it: the tutor's
    // feet project onto that spot.
    const Vector3 spot = Anchor(at[chatter]);
    at[tutor] = eye + (eye - spot);
    ASSERT_LT(Facing(at[tutor]), 0.0f);
    const Vector2 mirrored = Project(at[tutor]), chat = bubbles.Bubbles().at(chatter)->screen;
    ASSERT_NEAR(mirrored.x, chat.x, 1e-3f);
    ASSERT_NEAR(mirrored.y, chat.y, 1e-3f);

    ASSERT_TRUE(Say(tutor, "Throw the block in your hand with the left mouse button.", true));
    ASSERT_EQ(bubbles.Bubbles().count(chatter), 1u) << "the chatter gave way to a bubble that does not show";
    EXPECT_FALSE(bubbles.Bubbles().at(tutor)->onScreen);
    bubbles.Update(camera.GetLookAt() - camera.GetEye(), eye);
    EXPECT_TRUE(bubbles.Bubbles().at(chatter)->onScreen);
    EXPECT_FALSE(bubbles.Bubbles().at(tutor)->onScreen);
    EXPECT_EQ(bubbles.Bubbles().at(tutor)->alpha, 0.0f);

    // Turned round, the camera shows the tutor's bubble over its head.
    Look(eye, -20.0f);
    camera.SetFixedPoint(eye + (at[tutor] - eye) * 0.1f + Vector3(0.0f, 0.3f, 0.0f));
    camera.Update(0);
    bubbles.Update(camera.GetLookAt() - camera.GetEye(), eye);
    ASSERT_GT(Facing(Anchor(at[tutor])), 0.0f);
    EXPECT_TRUE(bubbles.Bubbles().at(tutor)->onScreen);
    EXPECT_GT(bubbles.Bubbles().at(tutor)->alpha, 0.0f);
}

}  // namespace BubbleAnchor
