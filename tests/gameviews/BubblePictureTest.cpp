// Speech bubbles and cues as the player sees them: bots in a played match
// say their lines, cues are raised, the real renderer draws the frame
// offscreen, and the pixels each one changes are measured. Those pixels are
// found by drawing the same frame (nothing moves between the two draws)
// with and without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PixelDiff.h"
#include "ViewFixture.h"
#include "events/types/ActorEvents.h"
#include "events/types/ViewEvents.h"
#include "gameviews/CueManager.h"
#include "gameviews/SpeechBubbleMan.h"
#include "gameviews/ViewActor.h"
#include "gameviews/ViewPlayer.h"
#include "gfx/D3D9Core.h"
#include "gfx/DrawObj.h"
#include "gfx/DrawScreen.h"
#include "gfx/Camera.h"
#include "gfx/GfxEngine.h"
#include "gfx/Screenshot.h"
#include "physics/PhysBody.h"
#include "screens/TextObj.h"
#include "screens/ViewCamera.h"

using namespace GameLogicView;
using Geometry::Vector3;

namespace {

constexpr int kW = 1024, kH = 768;

using Shot = TestPixels::Picture;
using TestPixels::Mask;

Mask Difference(const Shot& a, const Shot& b) { return TestPixels::Difference(a, b, 24); }

double Luminance(const uint8_t* p) {
    auto lin = [](uint8_t v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(p[0]) + 0.7152 * lin(p[1]) + 0.0722 * lin(p[2]);
}

// Where the pictures go: MIRAV_SHOTS_DIR, else a temporary folder.
std::string ShotPath(const std::string& name) {
    const char* dir = std::getenv("MIRAV_SHOTS_DIR");
    const std::filesystem::path folder = dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    return (folder / (name + ".png")).string();
}

class BubblePictures : public ViewTest::ViewFixture {
protected:
    BubblePictures() {
        windowWidth = kW;
        windowHeight = kH;
    }
    // Bots chat all the time; only the test's own lines reach the bubbles.
    // Served before the bubbles when the match's bubbles already exist (a
    // later subscriber is served first).
    void Hush(std::vector<std::string> own) {
        hush = std::make_unique<EventSystem::EventRegistry>();
        hush->Register(EventTypes::EventCommandCreateSpeechBubble::GetStaticType(), [own](const EventSystem::IEvent& e) {
            const auto* b = dynamic_cast<const EventTypes::EventCommandCreateSpeechBubble*>(&e);
            return b && b->GetPayload() && std::find(own.begin(), own.end(), b->GetPayload()->text) == own.end();
        });
    }
    Gfx::D3D9Core* Core() const { return Gfx::GfxEngine::Instance()->GetCore(); }
    // Draws the scene as it stands: a frame of the view that advances
    // nothing (no logic step, 0 ms for the screens and the text effects).
    Shot Draw() {
        Shot f;
        f.width = windowWidth;
        f.height = windowHeight;
        const size_t bytes = static_cast<size_t>(f.width) * static_cast<size_t>(f.height) * 4u;
        const int drawn = view->GetFramesDrawn();
        Core()->CaptureNextFrame(&f.rgba);
        view->OnRender(0);
        EXPECT_EQ(view->GetFramesDrawn(), drawn + 1);
        EXPECT_EQ(f.rgba.size(), bytes);
        if (f.rgba.size() != bytes) f.rgba.assign(bytes, 0);
        return f;
    }
    void Save(const std::string& name, const Shot& f) { Gfx::WritePng(ShotPath(name), f.width, f.height, f.rgba); }
    // The bots of the match other than the local player.
    std::vector<int16_t> Bots() const {
        std::vector<int16_t> ids;
        for (auto& [id, p] : view->GetPlayerMan()->Players())
            if (id != view->GetPlayerMan()->LocalPlayer()) ids.push_back(static_cast<int16_t>(id));
        return ids;
    }
    // Holds each bot at its spot (their minds would walk them off).
    void Hold() {
        for (auto& [id, at] : spots) {
            auto a = logic->GetActor(static_cast<uint16_t>(id));
            if (!a || !a->body) continue;
            a->body->SetPosition(at);
            a->body->SetVelocity(Vector3(0, 0, 0));
        }
    }
    void HeldFrames(int n) {
        for (int i = 0; i < n; ++i) {
            Hold();
            Frame();
        }
    }
    using ViewFixture::Frame;
    // A ground spot near the local player whose bubble wants to show at the
    // screen point `target` (over the speaker's head, as the bubbles place it).
    Vector3 SpotFor(Geometry::Vector2 target) {
        IViewCamera* cam = view->GetActiveCamera();
        const Vector3 eye = cam->GetEye(), centre = LocalPosition();
        Vector3 best = centre;
        float bestD = 1e9f;
        for (float dx = -30.0f; dx <= 30.0f; dx += 0.25f)
            for (float dz = -30.0f; dz <= 30.0f; dz += 0.25f) {
                const Vector3 p(centre.x + dx, centre.y, centre.z + dz);
                const Vector3 d = p - eye;
                const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                if (dist < 8.0f || dist > 40.0f) continue;
                Geometry::Vector2 s;
                Gfx::GfxEngine::Instance()->WorldToScreen(Vector3(p.x, p.y + 2.5f + dist / 10.0f, p.z), s);
                const float e = std::hypot(s.x - target.x, s.y - target.y);
                if (e < bestD) {
                    bestD = e;
                    best = p;
                }
            }
        return best;
    }
    // A played match whose bots say only `lines`, with their first lines
    // gone; its first bot, in `speaker`, held at the ground spot whose
    // bubble wants to show at the screen point `target`.
    void StartWithSpeaker(const std::vector<std::string>& lines, Geometry::Vector2 target, int16_t& speaker) {
        StartPlayedMatch([&] { Hush(lines); });
        ASSERT_NE(view->GetSpeechBubbles(), nullptr);
        ASSERT_TRUE(Until([&] { return view->GetSpeechBubbles()->Bubbles().empty(); }, 1500));
        const std::vector<int16_t> bots = Bots();
        ASSERT_FALSE(bots.empty());
        speaker = bots.front();
        spots[speaker] = SpotFor(target);
        HeldFrames(6);
    }
    // The pixels of one bubble: the frame with only it shown against the
    // frame with none.
    Mask BubbleMask(int16_t speaker, Shot* shown = nullptr) {
        const auto& bubbles = view->GetSpeechBubbles()->Bubbles();
        std::map<int16_t, float> alpha;
        for (auto& [id, b] : bubbles) alpha[id] = b->alpha;
        for (auto& [id, b] : bubbles) b->SetAlpha(0.0f);
        const Shot none = Draw();
        bubbles.at(speaker)->SetAlpha(alpha[speaker]);
        const Shot one = Draw();
        for (auto& [id, b] : bubbles) b->SetAlpha(alpha[id]);
        if (shown) *shown = one;
        return Difference(one, none);
    }

    std::unique_ptr<EventSystem::EventRegistry> hush;
    std::map<int16_t, Vector3> spots;
};

TEST_F(BubblePictures, ABubbleAtTheScreensEdgeLiesWholeOnTheScreenClearOfTheScorePanels) {
    const std::string line = "Over here by the edge!";
    // A bot standing so that its head is at the left edge, high up beside
    // the score panel: a bubble centred there would be cut in half.
    int16_t bot = -1;
    ASSERT_NO_FATAL_FAILURE(StartWithSpeaker({line}, Geometry::Vector2(0.02f, 0.2f), bot));
    const auto& bubbles = view->GetSpeechBubbles()->Bubbles();
    EventSystem::QueueEvent(new EventTypes::EventCommandCreateSpeechBubble(bot, line, 0, 10000, 0));
    HeldFrames(30);  // the text fades in
    ASSERT_EQ(bubbles.count(bot), 1u);
    const SpeechBubble& b = *bubbles.at(bot);
    ASSERT_TRUE(b.onScreen);
    ASSERT_GT(b.alpha, 0.5f);
    Shot shown;
    const Mask m = BubbleMask(bot, &shown);
    Save("bubble_at_edge", shown);
    // Where the speaker's head is on the screen: at the edge.
    Geometry::Vector2 head;
    const Vector3 p = spots[bot];
    const Vector3 eye = view->GetActiveCamera()->GetEye();
    const float dist = std::sqrt((p.x - eye.x) * (p.x - eye.x) + (p.y - eye.y) * (p.y - eye.y) + (p.z - eye.z) * (p.z - eye.z));
    Gfx::GfxEngine::Instance()->WorldToScreen(Vector3(p.x, p.y + 2.5f + dist / 10.0f, p.z), head);
    EXPECT_LT(head.x - b.shape.width / 2.0f, 0.0f) << "the test's bubble would not have been cut";

    // The bubble's pixels: a solid block as wide as the bubble, with room to
    // spare on every side of the screen.
    ASSERT_GT(m.count, 1000);
    EXPECT_GE(m.left, 4);
    EXPECT_GE(m.top, 4);
    EXPECT_LE(m.right, kW - 4);
    EXPECT_LE(m.bottom, kH - 4);
    EXPECT_NEAR(m.right - m.left, b.shape.width * kW, 6.0);
    // Most of its box is covered: nothing of it is cut away.
    const double filled = static_cast<double>(m.count) / ((m.right - m.left) * (m.bottom - m.top));
    EXPECT_GT(filled, 0.6);
    // Nothing of it on the score panels.
    for (const ScreenRect& k : view->GetSpeechBubbles()->GetKeepOut())
        for (int y = static_cast<int>(k.top * kH); y < static_cast<int>(k.bottom * kH); ++y)
            for (int x = static_cast<int>(k.left * kW); x < static_cast<int>(k.right * kW); ++x)
                ASSERT_FALSE(m.At(x, y)) << "bubble pixel on the HUD at " << x << ", " << y;
    EXPECT_FALSE(view->GetSpeechBubbles()->GetKeepOut().empty());

    // The text reads on the panel: dark ink on light paper, inside the rim.
    std::vector<double> lum;
    for (int y = m.top + 6; y < m.top + static_cast<int>(b.shape.height * kH) - 6; ++y)
        for (int x = m.left + 10; x < m.right - 10; ++x) lum.push_back(Luminance(shown.At(x, y)));
    std::sort(lum.begin(), lum.end());
    // The darkest few hundred pixels are the cores of the letters' strokes.
    const double ink = lum[lum.size() / 300], paper = lum[lum.size() / 2];
    std::printf("bubble at the edge: pixels %d..%d x %d..%d, paper luminance %.3f, ink %.3f, contrast %.1f:1\n", m.left,
                m.right, m.top, m.bottom, paper, ink, (paper + 0.05) / (ink + 0.05));
    EXPECT_GT((paper + 0.05) / (ink + 0.05), 7.0);
}

TEST_F(BubblePictures, TwoSpeakersSideBySideShowTwoBubblesThatDoNotOverlap) {
    const std::string first = "Follow me!", second = "Cover the flag!";
    StartPlayedMatch([&] { Hush({first, second}); });
    ASSERT_NE(view->GetSpeechBubbles(), nullptr);
    const auto& bubbles = view->GetSpeechBubbles()->Bubbles();
    ASSERT_TRUE(Until([&] { return bubbles.empty(); }, 1500));
    const std::vector<int16_t> bots = Bots();
    ASSERT_GE(bots.size(), 2u);
    const int16_t a = bots[0], b = bots[1];
    // Shoulder to shoulder in front of the camera, 1.5 units apart.
    const Vector3 mid = SpotFor(Geometry::Vector2(0.5f, 0.4f));
    IViewCamera* cam = view->GetActiveCamera();
    Vector3 side = cam->GetLookAt() - cam->GetEye();
    side = Vector3(side.z, 0.0f, -side.x);
    const float len = std::sqrt(side.x * side.x + side.z * side.z);
    side = Vector3(side.x / len * 0.75f, 0.0f, side.z / len * 0.75f);
    spots[a] = mid - side;
    spots[b] = mid + side;
    HeldFrames(6);
    EventSystem::QueueEvent(new EventTypes::EventCommandCreateSpeechBubble(a, first, 0, 10000, 0));
    HeldFrames(2);
    EventSystem::QueueEvent(new EventTypes::EventCommandCreateSpeechBubble(b, second, 0, 10000, 0));
    HeldFrames(30);
    ASSERT_EQ(bubbles.count(a), 1u);
    ASSERT_EQ(bubbles.count(b), 1u);
    // Their heads are close enough on the screen that bubbles over them
    // would overlap.
    Geometry::Vector2 ha, hb;
    Gfx::GfxEngine::Instance()->WorldToScreen(spots[a], ha);
    Gfx::GfxEngine::Instance()->WorldToScreen(spots[b], hb);
    EXPECT_LT(std::fabs(ha.x - hb.x), (bubbles.at(a)->shape.width + bubbles.at(b)->shape.width) / 2.0f);

    Shot both;
    const Mask ma = BubbleMask(a), mb = BubbleMask(b, nullptr);
    for (auto& [id, bubble] : bubbles) ASSERT_GT(bubble->alpha, 0.5f);
    both = Draw();
    Save("bubbles_side_by_side", both);
    ASSERT_GT(ma.count, 1000);
    ASSERT_GT(mb.count, 1000);
    int shared = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) shared += ma.At(x, y) && mb.At(x, y);
    std::printf("two bubbles: %d..%d x %d..%d and %d..%d x %d..%d, %d pixels shared\n", ma.left, ma.right, ma.top,
                ma.bottom, mb.left, mb.right, mb.top, mb.bottom, shared);
    EXPECT_EQ(shared, 0);
    for (const Mask* m : {&ma, &mb}) {
        EXPECT_GE(m->left, 1);
        EXPECT_LE(m->right, kW - 1);
        EXPECT_GE(m->top, 1);
        EXPECT_LE(m->bottom, kH - 1);
    }
}

// The free camera close over a speaker, and the point over its head where
// its bubble is anchored: where the speaker stands in front of the eye but
// that point lies behind it, the projection would mirror the point onto the
// screen far from the speaker; where both lie behind, or both in front but
// out of the picture, a bubble held on the screen would hang over nothing
// of it. No bubble shows then; in view, the same speaker's bubble shows
// over it and points at it.
TEST_F(BubblePictures, NoBubbleShowsForASpeakerOutOfThePictureOrWhoseAnchorIsBehindTheEye) {
    const std::string line = "Go on, throw a block. Just press the left mouse button.";
    int16_t bot = -1;
    ASSERT_NO_FATAL_FAILURE(StartWithSpeaker({line}, Geometry::Vector2(0.5f, 0.4f), bot));
    const auto& bubbles = view->GetSpeechBubbles()->Bubbles();
    IViewCamera* cam = view->GetActiveCamera();
    ASSERT_NE(cam, nullptr);
    cam->SetMode(IViewCamera::kFree);
    auto gcam = Gfx::DrawScreen::Instance()->GetActiveCamera();
    ASSERT_TRUE(gcam);
    // Where the manager sees the speaker, and the point its bubble hangs at.
    const auto speaker = [&] { return view->GetPlayerMan()->FindPlayer(static_cast<uint16_t>(bot))->Actor()->position; };
    const auto anchor = [&] {
        const Vector3 p = speaker(), d = p - cam->GetEye();
        return Vector3(p.x, p.y + 2.5f + d.Length() / 10.0f, p.z);
    };
    const auto facing = [&](const Vector3& p) { return (p - cam->GetEye()).Dot(cam->GetViewDirection()); };
    // The camera tipped `pitch` down, its eye `ahead` in front of the
    // speaker along its view, `above` over it and `across` to its right.
    const auto fly = [&](float pitch, float ahead, float above, float across) {
        cam->SetPitch(pitch);
        HeldFrames(2);
        Vector3 forward = gcam->GetLookAt() - gcam->GetEye();
        forward.y = 0.0f;
        forward = forward * (1.0f / forward.Length());
        const Vector3 right(-forward.z, 0.0f, forward.x);
        const Vector3 d =
            speaker() + forward * ahead + Vector3(0.0f, above, 0.0f) + right * across - gcam->GetEye();
        cam->Move(Vector3(d.Dot(gcam->GetSide()), d.Dot(gcam->GetUp()), d.Dot(gcam->GetBack())));
        HeldFrames(3);
    };

    // In view, looking down at the speaker from behind and above.
    fly(0.6f, -8.0f, 7.0f, 0.0f);
    ASSERT_GT(facing(speaker()), 0.0f);
    EventSystem::QueueEvent(new EventTypes::EventCommandCreateSpeechBubble(bot, line, 1, 60000, 0));
    HeldFrames(45);  // the tutor's text waits, then fades in
    ASSERT_EQ(bubbles.count(bot), 1u);
    {
        const SpeechBubble& b = *bubbles.at(bot);
        ASSERT_TRUE(b.onScreen);
        ASSERT_GT(b.alpha, 0.5f);
        Geometry::Vector2 head, over;
        Gfx::GfxEngine::Instance()->WorldToScreen(speaker(), head);
        Gfx::GfxEngine::Instance()->WorldToScreen(anchor(), over);
        ASSERT_GT(head.x, 0.0f);
        ASSERT_LT(head.x, 1.0f);
        ASSERT_GT(head.y, 0.0f);
        ASSERT_LT(head.y, 1.0f);
        const Mask m = BubbleMask(bot);
        EXPECT_GT(m.count, 1000);
        // Over the speaker, its tail at the speaker's screen x.
        EXPECT_NEAR(b.screen.x, over.x, 1.0f / kW);
        EXPECT_NEAR(b.screen.y, over.y, 1.0f / kH);
        EXPECT_LT(b.screen.y, head.y);
        EXPECT_NEAR(b.pointer.obj->GetPosition().x, over.x, 1.0f / kW);
    }

    struct Case {
        const char* name;
        float pitch, ahead, above, across;
        bool headInFront, anchorInFront, headInPicture;
    } cases[] = {
        // Tipped well down, the eye a unit behind the speaker and a unit
        // over it: the speaker near the middle of the picture, the point
        // over its head behind the eye. Its projection is mirrored to the
        // far side of the screen, away from the speaker the player sees.
        {"in the picture, anchor behind", 1.0f, -1.0f, 1.0f, 0.0f, true, false, true},
        // Tipped well down, the eye a little ahead of the speaker and over
        // its head: the head in front of the eye, the point over it behind.
        {"head in front, anchor behind", 1.0f, 3.0f, 3.0f, 0.0f, true, false, false},
        // Further ahead: the speaker behind the eye too.
        {"both behind", 1.0f, 6.0f, 1.0f, 0.0f, false, false, false},
        // Looking down at the ground beside the speaker: in front of the
        // eye, out of the picture.
        {"in front, out of the picture", 0.6f, -8.0f, 7.0f, -14.0f, true, true, false},
    };
    const auto inPicture = [](const Geometry::Vector2& s) { return s.x >= 0 && s.x <= 1 && s.y >= 0 && s.y <= 1; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fly(c.pitch, c.ahead, c.above, c.across);
        ASSERT_EQ(facing(speaker()) > 0.0f, c.headInFront) << facing(speaker());
        ASSERT_EQ(facing(anchor()) > 0.0f, c.anchorInFront) << facing(anchor());
        if (c.headInFront) {
            Geometry::Vector2 head;
            Gfx::GfxEngine::Instance()->WorldToScreen(speaker(), head);
            ASSERT_EQ(inPicture(head), c.headInPicture) << head.x << ", " << head.y;
        }
        if (c.headInFront && c.anchorInFront) {
            Geometry::Vector2 over;
            Gfx::GfxEngine::Instance()->WorldToScreen(anchor(), over);
            ASSERT_FALSE(inPicture(over)) << over.x << ", " << over.y;
        }
        ASSERT_EQ(bubbles.count(bot), 1u);
        const SpeechBubble& b = *bubbles.at(bot);
        const Mask m = BubbleMask(bot);
        Save(std::string("bubble_unseen_") + std::to_string(&c - cases), Draw());
        EXPECT_FALSE(b.onScreen) << "shown at " << b.screen.x << ", " << b.screen.y;
        EXPECT_EQ(m.count, 0) << "drawn at " << m.left << ".." << m.right << " x " << m.top << ".." << m.bottom;
    }
}

double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

TEST_F(BubblePictures, CuesReadOverTheSkyAndOverTheGround) {
    StartPlayedMatch();
    CueManager* cues = view->GetCueManager();
    ASSERT_NE(cues, nullptr);
    Hush({});
    // The score line (blue, at the top, on the sky), a flag message (blue,
    // about the horizon) and a kill message (red, lower, on the ground).
    struct Case {
        const char* cue;
        uint8_t team;
        int kind;
        const char* picture;
    } cases[] = {{"Score10", 0, CueManager::kScore, "cue_blue_over_sky"},
                 {"FlagTaken", 0, CueManager::kNormal, "cue_blue_at_horizon"},
                 {"Killed", 1, CueManager::kHigh, "cue_red_over_ground"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cue);
        EventSystem::QueueEvent(new EventTypes::EventCreateCue(c.cue, 0xFFFF, c.team));
        Frames(25);  // past its entry (the score line slides in from the right)
        auto text = cues->GetSlot(c.kind);
        ASSERT_TRUE(text);
        ASSERT_GT(text->GetAlphaMultiplier(), 0.9f);
        const Shot with = Draw();
        const float alpha = text->GetAlpha();
        text->SetAlpha(0.0f);
        const Shot without = Draw();
        text->SetAlpha(alpha);
        Save(c.picture, with);
        const Mask m = Difference(with, without);
        ASSERT_GT(m.count, 300);
        // The letters' two tones (light fill, dark rim) and what lies behind.
        std::vector<double> letters, behind;
        for (int y = m.top; y < m.bottom; ++y)
            for (int x = m.left; x < m.right; ++x)
                if (m.At(x, y)) {
                    letters.push_back(Luminance(with.At(x, y)));
                    behind.push_back(Luminance(without.At(x, y)));
                }
        std::sort(letters.begin(), letters.end());
        std::sort(behind.begin(), behind.end());
        const double fill = letters[letters.size() * 9 / 10], rim = letters[letters.size() / 10];
        const double back = behind[behind.size() / 2];
        std::printf("%s: pixels %d..%d x %d..%d; fill %.3f, rim %.3f, behind %.3f: fill/rim %.1f, fill/behind %.1f, "
                    "rim/behind %.1f\n",
                    c.cue, m.left, m.right, m.top, m.bottom, fill, rim, back, Contrast(fill, rim), Contrast(fill, back),
                    Contrast(rim, back));
        // Light letters in a dark rim: each letter carries its own contrast,
        // and one of its tones stands out from whatever lies behind.
        EXPECT_GT(Contrast(fill, rim), 4.5);
        EXPECT_GT(std::max(Contrast(fill, back), Contrast(rim, back)), 3.0);
    }
}

}  // namespace

namespace {

// Mean luminance of a frame over a set of pixels.
double MeanLuminance(const Shot& f, const std::vector<std::pair<int, int>>& at) {
    double sum = 0;
    for (const auto& [x, y] : at) sum += Luminance(f.At(x, y));
    return at.empty() ? 0.0 : sum / static_cast<double>(at.size());
}

TEST_F(BubblePictures, ABubbleFadesItsTextAndItsOutlineTogether) {
    const std::string line = "Watch the text fade out.";
    int16_t bot = -1;
    ASSERT_NO_FATAL_FAILURE(StartWithSpeaker({line}, Geometry::Vector2(0.5f, 0.3f), bot));
    const auto& bubbles = view->GetSpeechBubbles()->Bubbles();
    EventSystem::QueueEvent(new EventTypes::EventCommandCreateSpeechBubble(bot, line, 0, 700, 0));
    HeldFrames(25);  // the text has faded in; the line's time is not over
    ASSERT_EQ(bubbles.count(bot), 1u);
    const SpeechBubble& b = *bubbles.at(bot);
    ASSERT_GT(b.alpha, 0.8f);
    Shot full;
    const Mask m = BubbleMask(bot, &full);
    ASSERT_GT(m.count, 1000);
    float l = 0, t = 0, r = 0, bt = 0;
    ASSERT_TRUE(b.textObj->GetScreenBox(l, t, r, bt));
    // The letters' cores: the dark pixels inside the text's box; the
    // outline: the dark pixels of the bubble away from the text; the paper:
    // the light ones.
    std::vector<std::pair<int, int>> ink, rim, paper;
    for (int y = m.top; y < m.bottom; ++y)
        for (int x = m.left; x < m.right; ++x) {
            if (!m.At(x, y)) continue;
            const double lum = Luminance(full.At(x, y));
            const bool inText = x >= l * kW && x < r * kW && y >= t * kH && y < bt * kH;
            if (lum < 0.1 && inText) ink.emplace_back(x, y);
            else if (lum < 0.1 && !inText) rim.emplace_back(x, y);
            else if (lum > 0.5) paper.emplace_back(x, y);
        }
    ASSERT_GT(ink.size(), 100u);
    ASSERT_GT(rim.size(), 100u);
    ASSERT_GT(paper.size(), 1000u);
    // Half way through the fade at the end of the line's time.
    ASSERT_TRUE(Until([&] {
        Hold();
        return bubbles.count(bot) && bubbles.at(bot)->maxAlpha < 0.5f;
    }, 60));
    ASSERT_GT(b.maxAlpha, 0.3f);
    const float half = b.alpha;
    const Shot faded = Draw();
    Save("bubble_fading", faded);
    // How far the letters and the outline stand from the paper, against how
    // far they stood before the fade: the two fall together, as the bubble.
    const double inkFull = MeanLuminance(full, paper) - MeanLuminance(full, ink);
    const double rimFull = MeanLuminance(full, paper) - MeanLuminance(full, rim);
    const double inkHalf = MeanLuminance(faded, paper) - MeanLuminance(faded, ink);
    const double rimHalf = MeanLuminance(faded, paper) - MeanLuminance(faded, rim);
    std::printf("fading bubble at alpha %.2f: text stands %.3f from the paper (%.3f before), outline %.3f (%.3f): %.2f "
                "and %.2f of their full\n",
                half, inkHalf, inkFull, rimHalf, rimFull, inkHalf / inkFull, rimHalf / rimFull);
    EXPECT_GT(rimHalf / rimFull, 0.25);
    EXPECT_LT(rimHalf / rimFull, 0.75);
    EXPECT_NEAR(inkHalf / inkFull, rimHalf / rimFull, 0.12);
}

// A tutor's lines one after another, as the tutorial gives them: the first
// runs out and fades, the second comes a moment later, the third replaces
// the second while it shows. Frame by frame, no frame shows the bubble's
// outline without its text: the outline's pixels are the frame with the
// text hidden against the frame with the whole bubble hidden, the text's
// the whole frame against the one with the text hidden.
//
// Drawn at 640 x 480: each of some 200 frames is drawn four times, and a
// bubble and its letters keep their size in pixels at any screen size, so
// the smaller screen weighs the same bubble for under half the drawing.
class BubbleSequencePictures : public BubblePictures {
protected:
    BubbleSequencePictures() {
        windowWidth = 640;
        windowHeight = 480;
    }
};

TEST_F(BubbleSequencePictures, NoFrameOfATutorialSequenceShowsABubbleWithoutItsText) {
    const std::vector<std::string> lines = {"Pick up a block with the right button.",
                                            "Now throw it at the enemy base.", "Well done, keep going!"};
    int16_t tutor = -1;
    ASSERT_NO_FATAL_FAILURE(StartWithSpeaker(lines, Geometry::Vector2(0.5f, 0.35f), tutor));
    const auto& bubbles = view->GetSpeechBubbles()->Bubbles();
    const auto setQuads = [](const SpeechBubble& b, float a) {
        for (const BubbleQuad* q : {&b.background, &b.pointer, &b.icon})
            if (q->obj) q->obj->TopState().alpha = a;
    };
    // (frame, line, its time in ms): the lines come at these frames.
    const struct {
        int frame;
        size_t line;
        int ms;
    } says[] = {{0, 0, 600}, {70, 1, 2000}, {100, 2, 1500}};
    int shownFrames = 0, emptyFrames = 0;
    for (int frame = 0; frame < 220; ++frame) {
        for (const auto& say : says)
            if (say.frame == frame)
                EventSystem::QueueEvent(
                    new EventTypes::EventCommandCreateSpeechBubble(tutor, lines[say.line], 1, say.ms, 0));
        HeldFrames(1);
        auto it = bubbles.find(tutor);
        if (it == bubbles.end() || !it->second->textObj) continue;
        const SpeechBubble& b = *it->second;
        const float quadAlpha = b.background.obj ? b.background.obj->TopState().alpha : 0.0f;
        const float textAlpha = b.textObj->GetAlpha();
        const Shot full = Draw();
        b.textObj->SetAlpha(0.0f);
        const Shot noText = Draw();
        setQuads(b, 0.0f);
        const Shot none = Draw();
        b.textObj->SetAlpha(textAlpha);
        setQuads(b, quadAlpha);
        // An outline that plainly shows (48 levels off what lies beneath)
        // must have its text there at all (4 levels). Dark letters on
        // fading light paper over dark ground stand out less than the
        // paper does, however the two fade: the last faint frames of a
        // line's fade are judged together by ABubbleFadesItsTextAndItsOutlineTogether.
        const Mask outline = TestPixels::Difference(noText, none, 48), text = TestPixels::Difference(full, noText, 4);
        if (outline.count < 200) continue;
        ++shownFrames;
        if (text.count < 20) {
            ++emptyFrames;
            ADD_FAILURE() << "frame " << frame << ": \"" << b.text << "\" shows its outline (" << outline.count
                          << " pixels, alpha " << quadAlpha << ") without its text (" << text.count
                          << " pixels, text alpha " << textAlpha << " x " << b.textObj->GetAlphaMultiplier() << ")";
            if (emptyFrames == 1) Save("bubble_without_text", full);
            if (emptyFrames > 5) break;
        }
    }
    // The sequence did show its bubbles.
    std::printf("tutorial sequence: %d frames showed the bubble's outline\n", shownFrames);
    EXPECT_GT(shownFrames, 60);
}

}  // namespace
