// Every line the bots can say, in its bubble as the player sees it: each
// line of the shipped chat pool is made into a bubble by the real bubble
// manager, with and without the team's icon, drawn through the real device
// offscreen at 4:3, 16:10 and 16:9, and its letters are found by pixels (the
// frame with the text against the frame without it). Every letter pixel
// must lie on the bubble's paper (inside its rim, round corners included)
// and away from the icon.
//
// The bubbles are drawn a batch at a time on an empty scene, stacked in
// columns with wide gaps between them: the letter pixels round a bubble,
// up to half way to the next, are its own, and one that ran out of its
// bubble lands in a gap, off any paper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PixelDiff.h"
#include "SpeakerPlaces.h"
#include "events/types/ActorEvents.h"
#include "gameviews/SpeechBubbleMan.h"
#include "gfx/DrawObj.h"
#include "gfx/SceneEngine.h"
#include "gfx/Screenshot.h"
#include "ini/IniFile.h"
#include "screens/TextMan.h"
#include "screens/TextObj.h"

using namespace GameLogicView;
using Geometry::Vector3;
using TestPixels::Mask;
using TestPixels::Picture;

// Named: the test programs are built as one unit.
namespace BubbleTextPictures {

struct ScreenShape {
    const char* name;
    int width, height;
};
// The game's own sizes: a bubble and its letters keep their pixels at every
// size, but the room the text may take is a share of the screen's width.
// And a small window whose share is an odd number of pixels, which the
// text's box, centred on its position, cannot be.
const ScreenShape kShapes[] = {{"4x3", 1024, 768}, {"16x10", 1280, 800}, {"16x9", 1920, 1080}, {"odd", 625, 469}};

struct ChatLine {
    std::string section, text;
};

// Every line of the shipped chat pool, in file order.
std::vector<ChatLine> ShippedLines() {
    Utility::IniFile pool("Config/AI/chatpool.ini");
    std::vector<ChatLine> out;
    for (const Utility::IniFile::Line& l : pool.GetLines())
        if (l.kind == Utility::IniFile::Line::Kind::KeyValue && !l.key.empty() && !l.value.empty())
            out.push_back({l.section, l.value});
    return out;
}

double Luminance(const uint8_t* p) { return (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255.0; }

// A colour channel moved further than blending and anti-aliasing move it.
constexpr int kNoise = 24;
bool Differs(const uint8_t* p, const uint8_t* q) {
    return p[0] - q[0] > kNoise || q[0] - p[0] > kNoise || p[1] - q[1] > kNoise || q[1] - p[1] > kNoise ||
           p[2] - q[2] > kNoise || q[2] - p[2] > kNoise;
}

class BubbleText : public GfxTest::SceneEngine {
protected:
    BubbleText() : SceneEngine(kShapes[0].width, kShapes[0].height) {}
    void SetUp() override {
        SceneEngine::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(LoadTextEffects("Config/Text/effects.txt"));
        // The screen-space quads are queued with the scene a camera sees.
        ASSERT_TRUE(ds->SetActiveCamera(0));
    }
    void TearDown() override {
        ClearTextEffects();
        SceneEngine::TearDown();
    }

    void Reshape(const ScreenShape& s) {
        const Gfx::PresentParams& pp = engine->GetCore()->GetPresentParams();
        if (pp.backBufferWidth != s.width || pp.backBufferHeight != s.height)
            engine->GetCore()->ToWindowed(pp.multiSampleType, s.width, s.height, false);
        ASSERT_EQ(engine->GetCore()->GetPresentParams().backBufferWidth, s.width);
        ASSERT_EQ(engine->GetCore()->GetPresentParams().backBufferHeight, s.height);
    }
    // Draws the scene into `p`, whose pixels' memory is kept from one
    // frame to the next (the frames are large, and many).
    void Draw(Picture& p) {
        p.width = engine->GetCore()->GetPresentParams().backBufferWidth;
        p.height = engine->GetCore()->GetPresentParams().backBufferHeight;
        ds->Update(0);
        engine->GetCore()->CaptureNextFrame(&p.rgba);
        EXPECT_TRUE(engine->GetCore()->Render());
        const size_t bytes = static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4u;
        EXPECT_EQ(p.rgba.size(), bytes);
        if (p.rgba.size() != bytes) p.rgba.assign(bytes, 0);
    }
    void Save(const std::string& name, const Picture& p) {
        const char* dir = std::getenv("MIRAV_SHOTS_DIR");
        if (!dir || !*dir) return;
        std::filesystem::create_directories(dir);
        Gfx::WritePng((std::filesystem::path(dir) / (name + ".png")).string(), p.width, p.height, p.rgba);
    }
};

// One bubble of a batch: its line, its speaker and where the manager put it.
struct Placed {
    const ChatLine* line;
    int16_t speaker;
    ScreenRect box;  // panel and tail, in pixels
};

TEST_F(BubbleText, EveryShippedLineLiesOnItsBubblesPaperClearOfTheIcon) {
    const std::vector<ChatLine> lines = ShippedLines();
    ASSERT_GE(lines.size(), 40u) << "the shipped chat pool was not read";

    // Speakers stand where their bubbles are to show: a speaker at (x, 0, z)
    // has its bubble's anchor projected to the screen point (x, z). The eye
    // is under them looking up, every speaker a unit or so away.
    std::map<int16_t, Vector3> at;
    SpeechBubbleMan man;
    man.Init(ViewTest::PlacesFrom(at), [](const Vector3& w) { return Geometry::Vector2(w.x, w.z); }, nullptr);
    const Vector3 view(0, 1, 0), eye(0.5f, -1.0f, 0.5f);
    man.Update(view, eye);

    int checked = 0, failures = 0;
    std::map<std::string, int> caught;
    for (const ScreenShape& shape : kShapes) {
        Reshape(shape);
        if (HasFatalFailure()) return;
        const float W = static_cast<float>(shape.width), H = static_cast<float>(shape.height);
        Picture none, full, noText, noIcon;
        Draw(none);
        // Columns 120 pixels apart, bubbles in a column 60 apart.
        constexpr float kGapX = 120.0f, kGapY = 60.0f;
        for (const bool icon : {false, true}) {
            size_t next = 0;
            for (int batch = 0; next < lines.size(); ++batch) {
                std::vector<Placed> placed;
                float columnLeft = kGapX / 2.0f, y = kGapY / 2.0f, columnWidth = 0.0f;
                while (next < lines.size()) {
                    const ChatLine& line = lines[next];
                    const int16_t speaker = static_cast<int16_t>(placed.size() + 1);
                    const BubbleShape s = SpeechBubbleMan::ShapeFor(line.text, icon);
                    const ScreenRect rel = s.Box(0.0f, 0.0f);
                    const float w = (rel.right - rel.left) * W, h = (rel.bottom - rel.top) * H;
                    if (y + h > H - kGapY / 2.0f) {
                        columnLeft += columnWidth + kGapX;
                        columnWidth = 0.0f;
                        y = kGapY / 2.0f;
                    }
                    if (columnLeft + w > W - kGapX / 2.0f) break;
                    const float cx = columnLeft + w / 2.0f, cy = y - rel.top * H;
                    at[speaker] = Vector3(cx / W, 0.0f, cy / H);
                    // Said as tutorial lines: ordinary chatter is refused
                    // where this many speakers crowd together. The tutor's
                    // text effect ends as the other's does, at full size.
                    ASSERT_TRUE(man.OnCreateSpeechBubble(EventTypes::EventCommandCreateSpeechBubble(
                        speaker, line.text, 1, 600000, icon ? 1 : 0)))
                        << line.text;
                    placed.push_back({&line, speaker, {}});
                    y += h + kGapY;
                    columnWidth = std::max(columnWidth, w);
                    ++next;
                }
                ASSERT_FALSE(placed.empty()) << "a bubble wider than the screen";
                // Shown, and the tutor's text effect run to its end.
                man.Update(view, eye);
                for (int i = 0; i < 4; ++i) UpdateTextEffects(250);
                man.Update(view, eye);
                const auto& bubbles = man.Bubbles();
                for (Placed& p : placed) {
                    ASSERT_EQ(bubbles.count(p.speaker), 1u);
                    const SpeechBubble& b = *bubbles.at(p.speaker);
                    ASSERT_TRUE(b.onScreen) << p.line->text;
                    ASSERT_GT(b.alpha, 0.5f);
                    ASSERT_NEAR(b.screen.x, at[p.speaker].x, 1e-4f) << "not where the test laid it out";
                    ASSERT_NEAR(b.screen.y, at[p.speaker].z, 1e-4f) << "not where the test laid it out";
                    const ScreenRect r = b.Box(b.screen.x, b.screen.y);
                    p.box = {r.left * W, r.top * H, r.right * W, r.bottom * H};
                }
                Draw(full);
                std::map<int16_t, float> textAlpha;
                for (auto& [id, b] : bubbles) {
                    textAlpha[id] = b->textObj->GetAlpha();
                    b->textObj->SetAlpha(0.0f);
                }
                Draw(noText);
                if (icon) {
                    for (auto& [id, b] : bubbles) b->icon.obj->TopState().alpha = 0.0f;
                    Draw(noIcon);
                }
                const Mask text = TestPixels::Difference(full, noText, kNoise);
                const std::string where = std::string(shape.name) + (icon ? "_icon_" : "_plain_") + std::to_string(batch);
                Save("bubble_text_" + where, full);

                // Each bubble's surroundings (its box and half the gaps
                // round it): its letters, its paper (the light pixels of the
                // bubble, off its rim and its icon) and its icon's box. The
                // pixels are read row by row, as the frames' differences
                // are: this code is built unoptimised.
                struct Seen {
                    int letters = 0, offPaper = 0, onIcon = 0;
                    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
                    int iconLeft = 1 << 30, iconTop = 1 << 30, iconRight = -1, iconBottom = -1;
                    int firstX = -1, firstY = -1;
                };
                std::vector<Seen> seen(placed.size());
                std::vector<uint8_t> counted(static_cast<size_t>(shape.width) * static_cast<size_t>(shape.height), 0);
                int letters = 0;
                for (size_t i = 0; i < placed.size(); ++i) {
                    Seen& s = seen[i];
                    const ScreenRect& r = placed[i].box;
                    const int x0 = std::max(0, static_cast<int>(std::floor(r.left - kGapX / 2.0f)));
                    const int x1 = std::min(shape.width, static_cast<int>(std::floor(r.right + kGapX / 2.0f)));
                    const int y0 = std::max(0, static_cast<int>(std::floor(r.top - kGapY / 2.0f)));
                    const int y1 = std::min(shape.height, static_cast<int>(std::floor(r.bottom + kGapY / 2.0f)));
                    for (int py = y0; py < y1 && icon; ++py) {
                        const uint8_t *p = noText.At(x0, py), *q = noIcon.At(x0, py);
                        for (int px = x0; px < x1; ++px, p += 4, q += 4)
                            if (Differs(p, q)) {
                                s.iconLeft = std::min(s.iconLeft, px), s.iconRight = std::max(s.iconRight, px + 1);
                                s.iconTop = std::min(s.iconTop, py), s.iconBottom = std::max(s.iconBottom, py + 1);
                            }
                    }
                    for (int py = y0; py < y1; ++py) {
                        const uint8_t* row = text.on.data() + static_cast<size_t>(py) * static_cast<size_t>(shape.width);
                        for (int px = x0; px < x1; ++px) {
                            if (!row[px]) continue;
                            uint8_t& once = counted[static_cast<size_t>(py) * static_cast<size_t>(shape.width) +
                                                    static_cast<size_t>(px)];
                            letters += !once;
                            once = 1;
                            ++s.letters;
                            s.left = std::min(s.left, px), s.right = std::max(s.right, px + 1);
                            s.top = std::min(s.top, py), s.bottom = std::max(s.bottom, py + 1);
                            const uint8_t* under = noText.At(px, py);
                            const bool paper = Differs(under, none.At(px, py)) &&
                                               !(icon && Differs(under, noIcon.At(px, py))) && Luminance(under) > 0.5;
                            const bool byIcon = px >= s.iconLeft - 1 && px <= s.iconRight && py >= s.iconTop - 1 &&
                                                py <= s.iconBottom;
                            if (!paper && s.firstX < 0) s.firstX = px, s.firstY = py;
                            s.offPaper += !paper;
                            s.onIcon += byIcon;
                        }
                    }
                }
                // No letter strayed out of every bubble's surroundings.
                EXPECT_EQ(letters, text.count) << where << ": letters far from every bubble";
                for (size_t i = 0; i < placed.size(); ++i) {
                    const Seen& s = seen[i];
                    const Placed& p = placed[i];
                    ++checked;
                    const bool bad = s.letters < 30 || s.offPaper > 0 || s.onIcon > 0 || (icon && s.iconRight < 0);
                    if (!bad) continue;
                    ++failures;
                    ++caught["[" + p.line->section + "] " + p.line->text];
                    ADD_FAILURE() << shape.name << (icon ? " with the icon: \"" : " without the icon: \"")
                                  << p.line->text << "\" (" << p.line->section << "): " << s.letters
                                  << " letter pixels at " << s.left << ".." << s.right << " x " << s.top << ".."
                                  << s.bottom << ", " << s.offPaper << " off the paper (the first at " << s.firstX
                                  << ", " << s.firstY << "), " << s.onIcon << " on the icon at " << s.iconLeft << ".."
                                  << s.iconRight << " x " << s.iconTop << ".." << s.iconBottom << "; the bubble at "
                                  << p.box.left << ".." << p.box.right << " x " << p.box.top << ".." << p.box.bottom;
                }
                // The next batch starts afresh.
                for (const Placed& p : placed) at.erase(p.speaker);
                man.Update(view, eye);
                if (HasFatalFailure()) return;
            }
        }
    }
    std::printf("%d bubbles judged, %d with letters off their paper or on their icon\n", checked, failures);
    for (const auto& [line, n] : caught) std::printf("  %dx %s\n", n, line.c_str());
    EXPECT_EQ(checked, static_cast<int>(lines.size() * 2 * std::size(kShapes)));
}

}  // namespace BubbleTextPictures
