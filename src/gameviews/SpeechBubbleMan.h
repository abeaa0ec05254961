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

struct SpeechBubble {
    // Render states of the quads; the icon shows the local player's team.
    static constexpr int kBackgroundState = 59;
    static constexpr int kPointerState = 60;
    static constexpr int kAngelIconState = 32;
    static constexpr int kDemonIconState = 69;
    static constexpr float kIconWidth = 0.125f;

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
    float width = 0.15f;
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
    // What the bubble covers when placed at (x, y): the panel, the pointer
    // below it and the icon at its left.
    ScreenRect Box(float x, float y) const;
    static ScreenRect Box(float x, float y, float width, bool withIcon);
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
    static float WidthFor(const std::string& text);

    // Gap kept from the screen's edges, the keep-out areas and other bubbles.
    static constexpr float kMargin = 0.01f;
    // How far from its speaker's head a new ordinary bubble may be put to
    // stay clear of those shown: beside or above one bubble, not further.
    static constexpr float kMostShift = 0.25f;
    // The place nearest `wanted` where a bubble of this size lies whole on
    // the screen and overlaps none of `taken`; false when there is none.
    static bool Fit(float width, bool withIcon, const Geometry::Vector2& wanted,
                    const std::vector<ScreenRect>& taken, Geometry::Vector2& placed);

private:
    // Where a bubble of this speaker wants to be: over the head, higher with
    // distance; false when the speaker is behind the camera or too far.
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
