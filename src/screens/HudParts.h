// The parts of the head-up display a player reads during a match: the flag
// slots of each team's score with their pulsing icons, the battery gauge,
// and where a world-anchored marker lands on screen. Every image is a
// button of the HUD's menu file, held by the HUD's button set.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "processes/Process.h"

namespace Utility {
class IniFile;
}

class BatteryInfo;

namespace GameLogicView {

class Button;
class ButtonMan;
class TextObj;

// ------------------------------------------------------------ shapes

// The HUD file lays its images out on a 4:3 screen. On a wider (or
// narrower) back buffer each image keeps its shape and its distance from
// the screen edge it is anchored to, measured in screen heights: its widths
// are multiplied by this factor, (4/3) / (width / height); 1 while no device
// is up.
float HudWidthScale();

// A rectangle laid out for 4:3, mapped to the back buffer's shape: kept at
// the left edge when its centre lies left of the middle, at the right edge
// when right of it, centred when in the middle.
struct HudRect {
    float x = 0.5f, y = 0.5f, extX = 0.0f, extY = 0.0f;
    HudRect Fitted(float widthScale) const;
};

// ------------------------------------------------------------ markers

struct HudVec3 {
    float x = 0, y = 0, z = 0;
};

// Marker size from the distance between the object and the reference point:
// 0.11 near (squared distance clamped at 2) down to 0.06 at 100 units and more.
float HudMarkerSize(const HudVec3& object, const HudVec3& reference);

// Where a marker of an object behind the eye goes: on a ring around the
// screen centre in the object's direction seen from above; ahead at the top,
// behind at the bottom, right on the right. Screen fractions, y down.
// forward is the camera's viewing direction.
void HudPinToEdge(const HudVec3& object, const HudVec3& reference, const HudVec3& forward, float& x, float& y);

// Where a marker of a point in front of the eye goes, from the point's clip
// coordinates (the view-projection of the point: x, y and w): at its
// projection when that is on the screen, else where the line from the
// screen's middle to the projection leaves the screen, so that a marker
// slides along the edge as its object leaves the view. False for a point
// behind the eye or on its plane (w not above 0): such a point has no
// projection on its own side, and goes to the edge by HudPinToEdge.
bool HudPinProjected(float clipX, float clipY, float clipW, float& x, float& y);

// A marker's place on the screen: centre and full size, fractions, y down.
struct HudMarkerPlace {
    float x = 0.5f, y = 0.5f, width = 0.0f, height = 0.0f;
};

// Moves the marker whole onto the screen, a little in from its edges.
void HudKeepOnScreen(HudMarkerPlace& place);

// Moves markers that cover one another apart, each staying whole on the
// screen: those side by side at the left or right edge apart up and down,
// those at the top or bottom edge apart sideways, others the shorter way.
// Markers are also moved off the HUD's fixed parts (the score panels, the
// pouch), the same way, to whichever side of the part has room.
void HudKeepApart(const std::vector<HudMarkerPlace*>& places, const std::vector<HudMarkerPlace>& fixed = {});

// ------------------------------------------------------------ score

// Pulses a flag icon between 0.45 and 0.95 alpha, resting at each end for
// about a quarter of the period; runs in the view's process list, so it
// stops while the game is paused.
class FadeMarkerProc : public ProcessSystem::IProcess {
public:
    FadeMarkerProc(const std::shared_ptr<Button>& icon, int periodMs);
    void OnUpdate(int ms) override;
    // Alpha of the icon from the counter.
    static float PulseAlpha(int counter, int period);
    int Counter() const { return m_counter; }
    const std::shared_ptr<Button>& Icon() const { return m_icon; }

private:
    std::shared_ptr<Button> m_icon;
    int m_period;
    int m_counter;
    bool m_down = true;
};

class HudScoreMan {
public:
    enum State { kBuilding = -1, kHome = 0, kCarried = 1, kDropped = 2, kCaptured = 3 };
    static constexpr uint16_t kFree = 0xFFFF;
    static constexpr int kImageDropped = 269, kImageCapturedOwn = 272, kImageCapturedEnemy = 260;

    struct Slot {
        int state = kBuilding;
        uint16_t flagId = kFree;
        uint8_t team = 0;
        std::shared_ptr<Button> button;
        std::shared_ptr<Button> flagIcon;
        std::shared_ptr<FadeMarkerProc> pulse;
    };

    // Builds the two score panels ("AngelScore", "DemonScore") and one slot
    // per configured flag and team ("AngelMarker1", "AngelMarker1Flag", ...)
    // from the HUD file into the button set, laid out for the back buffer's
    // shape. flagsPerTeam is at least 1.
    HudScoreMan(ButtonMan& buttons, const std::string& file, int flagsPerTeam = 3, int pulsePeriodMs = 1000);
    ~HudScoreMan();
    HudScoreMan(const HudScoreMan&) = delete;
    HudScoreMan& operator=(const HudScoreMan&) = delete;

    // Where pulses run; none start before one is given.
    void SetProcessManager(ProcessSystem::ProcessManager* processes) { m_processes = processes; }

    // kind: 0 back home, 1 grabbed, 2 dropped, 3 captured. localTeam picks
    // the captured image. A capture counts, queues the team's score effect
    // at its panel and calls onCapture(team), slot or not. The slot is the
    // one following flagId, else the first free one (following no flag and
    // showing no capture); a capture without a flag id (0xFFFF: a flag gone
    // before this machine joined) takes a free slot of its own.
    void OnFlagEvent(uint8_t flagTeam, uint16_t flagId, int kind, uint8_t localTeam);

    // Places the panels and slots for a width scale (HudWidthScale): each
    // team's slots in one row centred on its panel, the row's spacing and
    // icon size those of the file's first slots. A panel too short for its
    // row grows towards the middle of the screen, up to a little under half
    // the screen; beyond that the row is drawn closer and its icons smaller.
    // A slot's state icon takes the place and size of its flag icon.
    void Layout(float widthScale);
    float LaidOutWidthScale() const { return m_widthScale; }

    int FlagsPerTeam() const { return m_flagsPerTeam; }
    // The captures of one team's flags that decide the match (the rules'
    // flag count; the slots shown may be fewer). Starts at FlagsPerTeam.
    void SetCapturesToDecide(int captures) { m_capturesToDecide = std::max(1, captures); }
    int CapturesToDecide() const { return m_capturesToDecide; }
    int Captures(int team) const { return m_captures[team & 1]; }
    const Slot& GetSlot(int team, int index) const;
    const std::shared_ptr<Button>& ScoreButton(int team) const { return m_scoreButtons[team & 1]; }
    std::function<void(int team)> onCapture;

private:
    void SetMarker(Slot& slot, int state, uint16_t flagId, uint8_t team, uint8_t localTeam,
                   ProcessSystem::ProcessManager* processes);
    void StartPulse(Slot& slot, const std::shared_ptr<Button>& icon, ProcessSystem::ProcessManager* processes);
    static void StopPulse(Slot& slot);
    // Slots the HUD file does not lay out (more flags than it has room
    // for) are made in memory from the row's last slot; Layout places them.
    static void ExtendSlotRow(Utility::IniFile& ini, const std::string& prefix, int slots);

    // The file's 4:3 layout: each team's panel, its slots' row (the first
    // slot's centre, the spacing, the flag icon's half size).
    struct Design {
        HudRect panel;
        float slotY = 0.5f, pitch = 0.0f, iconExtX = 0.0f, iconExtY = 0.0f;
        int fileSlots = 0;
    };
    Design m_design[2];
    float m_widthScale = 0.0f;
    int m_flagsPerTeam;
    int m_capturesToDecide;
    int m_pulsePeriod;
    int m_captures[2] = {0, 0};
    std::shared_ptr<Button> m_scoreButtons[2];
    std::vector<Slot> m_slots;  // team 0's slots, then team 1's
    ProcessSystem::ProcessManager* m_processes = nullptr;
};

// ------------------------------------------------------------ battery

class HudBattery {
public:
    static constexpr int kLowNotCharging = 263, kMediumNotCharging = 264, kHighNotCharging = 265,
                         kLowOrMediumCharging = 266, kHighCharging = 267;

    // The icon is the HUD file's "Battery" button, added to the button set;
    // the percentage text is made here. runEffect(name) plays a text effect
    // on that text; empty: the text effect system runs it.
    HudBattery(BatteryInfo& info, ButtonMan& buttons, const std::string& file,
               std::function<void(const std::string&)> runEffect = {});
    ~HudBattery();
    HudBattery(const HudBattery&) = delete;
    HudBattery& operator=(const HudBattery&) = delete;

    // Every HUD frame: reads the record and shows, hides or re-levels.
    void Update();
    // The icon keeps its shape on any screen: its width times the width
    // scale (HudWidthScale), its place where the file puts it (over the text).
    void Layout(float widthScale);
    // The percentage text's colour alpha (the in-game menu hides it).
    void ShowText();
    void HideText();

    BatteryInfo& Info() { return m_info; }
    bool Shown() const { return m_shown; }
    const std::string& Text() const { return m_text; }
    const Button& Icon() const { return *m_icon; }
    const std::shared_ptr<TextObj>& TextObject() const { return m_textObj; }
    // The icon tag for a level and charging state (0 for an unknown level).
    static int IconFor(int level, bool charging);

private:
    void ShowLevel(int previous, int level, bool force);
    void Hide();
    void RunEffect(const std::string& name);

    BatteryInfo& m_info;
    std::shared_ptr<Button> m_icon;
    std::shared_ptr<TextObj> m_textObj;
    std::function<void(const std::string&)> m_runEffect;
    int m_previousLevel = 0;
    bool m_seenCharging = true;
    float m_seenLife = 1.0f;
    bool m_shown = false;
    std::string m_text;
    float m_fileExtX = 0.0f;  // the icon's half width on a 4:3 screen
};

// Restarts the battery query once per period of unpaused play.
class UpdateHudBatteryProc : public ProcessSystem::IRepeatProcess {
public:
    UpdateHudBatteryProc(int periodMs, BatteryInfo& info) : IRepeatProcess(periodMs), m_info(info) {}
    void OnUpdate(int ms) override;
    int Started() const { return m_started; }

private:
    BatteryInfo& m_info;
    int m_started = 0;
};

}  // namespace GameLogicView
