// Bots' chat lines as bubbles over their heads: at most one per speaker,
// placed every frame from the camera, faded out after the line's time.
// Tutorial lines have their own look and sound and cannot be talked over by
// ordinary chatter. A bubble whose speaker is gone is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "events/EventManager.h"
#include "utility/Geometry.h"

namespace ProcessSystem {
class ProcessManager;
}
namespace Gfx {
class IDrawObj;
}

namespace GameLogicView {

class TextObj;
class SpeechBubbleFadeProc;

// One screen-space quad of a bubble: its scene id and the object.
struct BubbleQuad {
    int id = -1;
    std::shared_ptr<Gfx::IDrawObj> obj;
};

// A box on the screen in fractions (y down).
struct ScreenRect {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    bool Overlaps(const ScreenRect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    bool Inside(const ScreenRect& o) const {
        return left >= o.left && right <= o.right && top >= o.top && bottom <= o.bottom;
    }
};

// The size of a bubble, made for its text: a panel just large enough for
// the wrapped line (and the icon at its left), and the pointer below it. All
// in fractions of the screen; pixel sizes are turned into them for the
// screen the bubble is made on, so the bubble keeps its shape at every
// aspect ratio.
struct BubbleShape {
    float width = 0.15f, height = 0.2f;
    float pointerWidth = 0.0375f, pointerHeight = 0.05f;
    float iconWidth = 0.0f, iconHeight = 0.0f;  // 0: no icon
    // The icon's centre left of the panel's centre.
    float iconShift = 0.0f;
    // The text's box (its wrap width) and its centre's distance right of
    // the panel's centre.
    float textWidth = 0.44f, textHeight = 0.2f, textOffset = 0.0f;

    bool HasIcon() const { return iconWidth > 0.0f; }
    // The pointer's centre below the panel's centre.
    float PointerDrop() const { return height * 0.5f + pointerHeight * 0.24f; }
    // What a bubble covers when its panel is centred at (x, y): the panel and
    // the pointer below it.
    ScreenRect Box(float x, float y) const;
};

struct SpeechBubble {
    // Render states of the quads; the icon shows the local player's team.
    static constexpr int kBackgroundState = 59;
    static constexpr int kPointerState = 60;
    static constexpr int kAngelIconState = 32;
    static constexpr int kDemonIconState = 69;

    int16_t speaker = 0;
    std::string text;
    BubbleQuad background, pointer, icon;
    bool withIcon = false;
    float maxAlpha = 0.85f;
    float savedAlpha = 0.0f;
    float alpha = 0.0f;
    bool hidden = false;
    bool tutorial = false;
    Geometry::Vector2 screen;
    // Made before every bubble with a larger number: the older keeps its
    // place when two would overlap.
    uint64_t serial = 0;
    BubbleShape shape;
    // The screen the shape was made for, in pixels (0 when unknown).
    int shapeWidth = 0, shapeHeight = 0;
    // Shown at `screen` by the last placement (or just made there).
    bool onScreen = false;
    SpeechBubbleFadeProc* fade = nullptr;
    std::shared_ptr<TextObj> textObj;

    void SetAlpha(float a);
    void SetPosition(float x, float y);
    // Moves the pointer along the panel's lower edge towards the screen x
    // of the speaker's head, for a bubble placed aside from it.
    void PointAt(float headX);
    void Hide();
    void Show();
    void Destroy();
    // Sizes the quads and the text's box to `shape` (its place is set by
    // the next SetPosition).
    void ApplyShape();
    ScreenRect Box(float x, float y) const { return shape.Box(x, y); }
};

class SpeechBubbleMan {
public:
    // Where a speaker stands (false: no such player any more).
    using PositionOf = std::function<bool(int16_t speaker, Geometry::Vector3& position)>;
    // World to screen fractions.
    using Project = std::function<Geometry::Vector2(const Geometry::Vector3& world)>;

    SpeechBubbleMan() : m_registry(std::make_unique<EventSystem::EventRegistry>()) {}
    ~SpeechBubbleMan() { Clear(); }
    SpeechBubbleMan(const SpeechBubbleMan&) = delete;
    SpeechBubbleMan& operator=(const SpeechBubbleMan&) = delete;

    void Init(PositionOf positions, Project project, ProcessSystem::ProcessManager* processes);
    bool OnCreateSpeechBubble(const EventSystem::IEvent& event);
    void Update(const Geometry::Vector3& viewDirection, const Geometry::Vector3& eye);
    void HideAll();
    void SetHidden(bool hidden) { m_hidden = hidden; }
    void Clear();
    // Screen areas no bubble may cover (the HUD's score panels).
    void SetKeepOut(std::vector<ScreenRect> areas) { m_keepOut = std::move(areas); }
    const std::vector<ScreenRect>& GetKeepOut() const { return m_keepOut; }

    const std::map<int16_t, std::unique_ptr<SpeechBubble>>& Bubbles() const { return m_bubbles; }
    // The shape of a bubble for this line on the current screen: its text
    // measured in the bubbles' font, wrapped at most kMostTextPixels wide.
    // Without a font to measure with (no graphics) the line is reckoned at
    // kCharPixels a character and kLinePixels a line.
    static BubbleShape ShapeFor(const std::string& text, bool withIcon);
    // The size of the screen the bubbles are drawn on, in pixels; false
    // without graphics.
    static bool ScreenSize(int& width, int& height);
    static constexpr int kFont = 40;
    static constexpr int kMostTextPixels = 360;
    static constexpr int kCharPixels = 11, kLinePixels = 24;

    // Gap kept from the screen's edges, the keep-out areas and other bubbles.
    static constexpr float kMargin = 0.01f;
    // How far from its speaker's head a new ordinary bubble may be put to
    // stay clear of those shown: beside or above one bubble, not further.
    static constexpr float kMostShift = 0.25f;
    // The place nearest `wanted` where a bubble of this size lies whole on
    // the screen and overlaps none of `taken`; false when there is none.
    static bool Fit(const BubbleShape& shape, const Geometry::Vector2& wanted, const std::vector<ScreenRect>& taken,
                    Geometry::Vector2& placed);

private:
    // Where a bubble of this speaker wants to be: over the head, higher with
    // distance; false when the speaker or that spot over its head is behind
    // the eye, when both are off the screen, or when the speaker is too far.
    bool WantedPlace(const Geometry::Vector3& speaker, Geometry::Vector2& wanted, float* distance) const;

    std::map<int16_t, std::unique_ptr<SpeechBubble>> m_bubbles;
    std::vector<ScreenRect> m_keepOut;
    uint64_t m_serial = 0;
    // The camera of the last placement.
    bool m_haveCamera = false;
    Geometry::Vector3 m_view, m_eye;
    std::unique_ptr<EventSystem::EventRegistry> m_registry;
    PositionOf m_positions;
    Project m_project;
    ProcessSystem::ProcessManager* m_processes = nullptr;
    bool m_hidden = false;
};

}  // namespace GameLogicView
