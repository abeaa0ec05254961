/*
 * Maps the HUD's 4:3 menu-file layout onto the back buffer and drives the score, marker and
 * battery parts from game state. HudWidthScale and HudRect::Fitted rescale widths so that images
 * keep their shape and their distance from their anchored edge. HudScoreMan builds its panels and
 * slots once from the file, Layout places them, and OnFlagEvent swaps a slot's images and starts
 * or stops a FadeMarkerProc that pulses its alpha. The marker helpers turn a world point into a
 * screen place, and HudKeepApart then pushes places apart, and off fixed parts, in rounds.
 * HudBattery reads a BatteryInfo record on each Update, while UpdateHudBatteryProc restarts the
 * query on a repeating timer.
 */
#include "screens/HudParts.h"

#include <algorithm>
#include <cmath>

#include "events/EventManager.h"
#include "events/types/ViewEvents.h"
#include "gamelogic/GlobalGameState.h"
#include "gfx/D3D9Core.h"
#include "gfx/Font.h"
#include "gfx/GfxEngine.h"
#include "ini/IniFile.h"
#include "screens/Button.h"
#include "screens/TextMan.h"
#include "screens/TextObj.h"
#include "utility/BatteryInfo.h"

namespace GameLogicView {

// For a 1920x1080 buffer this returns (4/3)·1080/1920 = 0.75, and for 800x600 it returns 1. It
// also returns 1 without an engine, without a core, or for a zero-sized buffer.
float HudWidthScale() {
    const Gfx::GfxEngine* engine = Gfx::GfxEngine::Instance();
    const Gfx::D3D9Core* core = engine ? engine->GetCore() : nullptr;
    if (!core) return 1.0f;
    const Gfx::PresentParams& pp = core->GetPresentParams();
    if (pp.backBufferWidth <= 0 || pp.backBufferHeight <= 0) return 1.0f;
    return (4.0f / 3.0f) * static_cast<float>(pp.backBufferHeight) / static_cast<float>(pp.backBufferWidth);
}

// With k = 0.75, a rect at x = 0.1 moves to 0.075 and one at x = 0.9 moves to 1 − 0.1·0.75 =
// 0.925, while x within 1e-4 of 0.5 stays put. In every case extX is scaled and y and extY are
// left alone.
HudRect HudRect::Fitted(float k) const {
    HudRect r = *this;
    r.extX = extX * k;
    if (x < 0.5f - 1e-4f)
        r.x = x * k;
    else if (x > 0.5f + 1e-4f)
        r.x = 1.0f - (1.0f - x) * k;
    return r;
}

float HudMarkerSize(const HudVec3& a, const HudVec3& r) {
    const float dx = a.x - r.x, dy = a.y - r.y, dz = a.z - r.z;
    // The squared distance is clamped to 2..10000. t therefore runs linearly in squared distance,
    // not in distance: d2 = 5001 gives t = 0.5 and a size of 0.085.
    const float d2 = std::clamp(dx * dx + dy * dy + dz * dz, 2.0f, 10000.0f);
    const float t = (d2 - 2.0f) / 9998.0f;
    return 0.06f + 0.05f * (1.0f - t);
}

void HudPinToEdge(const HudVec3& a, const HudVec3& r, const HudVec3& f, float& x, float& y) {
    // The y axis is ignored, so height makes no difference. side is the 2D cross product with
    // forward and ahead is the dot product, and dividing by their length also removes forward's
    // own length.
    const float dx = a.x - r.x, dz = a.z - r.z;
    float side = f.z * dx - f.x * dz;
    float ahead = f.x * dx + f.z * dz;
    const float len = std::sqrt(side * side + ahead * ahead);
    // An object straight above or below the reference has no direction: centre.
    if (len > 0.0f) {
        side /= len;
        ahead /= len;
    }
    // With forward (0,0,1) and the object 5 units further along z, side is 0 and ahead is 1. That
    // gives x = 0.5 and y = 0.016, on a ring of radius 0.484 near the top.
    x = 0.5f - 0.484f * side;
    y = 0.5f - 0.484f * ahead;
}

bool HudPinProjected(float cx, float cy, float w, float& x, float& y) {
    // Writing !(w > 0) also rejects a NaN w. x and y are left untouched when this returns false.
    if (!(w > 0.0f) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(w)) return false;
    // Dividing by the largest of the three keeps the screen point's
    // direction from the middle and never overflows, however near the
    // eye's plane the point lies (w tiny, its projection far off).
    const float m = std::max({std::fabs(cx), std::fabs(cy), w});
    // On screen |cx| and |cy| are at most w, so m = w: cx = 0.5, cy = −0.5, w = 1 gives (0.75,
    // 0.75). Off screen, cx = 2, cy = 0.5, w = 1 gives m = 2 and (1.0, 0.375), a point on the edge
    // that HudKeepOnScreen then pulls in. Clip y points up, hence the minus sign.
    x = 0.5f + 0.5f * (cx / m);
    y = 0.5f - 0.5f * (cy / m);
    return true;
}

namespace {

// Room left between a marker and the screen's edge, and between markers.
constexpr float kMarkerMargin = 0.004f;
constexpr float kMarkerGap = 0.004f;

float LowBound(float size) { return size / 2.0f + kMarkerMargin; }
float HighBound(float size) { return 1.0f - size / 2.0f - kMarkerMargin; }

float Hold(float v, float size) {
    const float lo = LowBound(size), hi = HighBound(size);
    // A marker larger than about 0.992 of the screen has lo > hi and is simply centred.
    return lo <= hi ? std::clamp(v, lo, hi) : 0.5f;
}

// This is true when the marker is already held against the left or right limit, within 1e-5.
bool AtSide(const HudMarkerPlace& p) {
    return p.x <= LowBound(p.width) + 1e-5f || p.x >= HighBound(p.width) - 1e-5f;
}

bool AtTopOrBottom(const HudMarkerPlace& p) {
    return p.y <= LowBound(p.height) + 1e-5f || p.y >= HighBound(p.height) - 1e-5f;
}

// Separates a and b along one axis (x when horizontal) by what they lack,
// half each; what one cannot move for the screen's edge the other moves.
void Separate(HudMarkerPlace& a, HudMarkerPlace& b, bool horizontal) {
    // at returns a reference, so writing through it moves the marker on the chosen axis.
    const auto at = [horizontal](HudMarkerPlace& p) -> float& { return horizontal ? p.x : p.y; };
    const auto size = [horizontal](const HudMarkerPlace& p) { return horizontal ? p.width : p.height; };
    HudMarkerPlace* low = &a;
    HudMarkerPlace* high = &b;
    // On a tie a stays the low one.
    if (at(b) < at(a)) std::swap(low, high);
    // With sizes 0.1 and 0.1 at 0.5 and 0.55, need is 0.104 and lack is 0.054. Each marker moves
    // 0.027, giving 0.473 and 0.577.
    const float need = (size(*low) + size(*high)) / 2.0f + kMarkerGap;
    const float lack = need - (at(*high) - at(*low));
    if (lack <= 0.0f) return;
    float l = Hold(at(*low) - lack / 2.0f, size(*low));
    float h = Hold(at(*high) + lack / 2.0f, size(*high));
    // When holding clipped one marker at an edge, the other takes the full need from it. When the
    // screen is too short for both, they stay as far apart as the limits allow.
    if (h - l < need) h = Hold(l + need, size(*high));
    if (h - l < need) l = Hold(h - need, size(*low));
    at(*low) = l;
    at(*high) = h;
}

// Moves p off the fixed place f; false when they do not meet.
bool Clear(HudMarkerPlace& p, const HudMarkerPlace& f) {
    // Each value is positive while the two boxes, widened by the gap, overlap on that axis. For p
    // at (0.5, 0.5) and f at (0.52, 0.5), both 0.1 square, overX is 0.084 and overY is 0.104, so p
    // moves sideways to 0.52 − 0.104 = 0.416.
    const float overX = (p.width + f.width) / 2.0f + kMarkerGap - std::fabs(p.x - f.x);
    const float overY = (p.height + f.height) / 2.0f + kMarkerGap - std::fabs(p.y - f.y);
    if (overX <= 1e-6f || overY <= 1e-6f) return false;
    bool horizontal = overX < overY;
    // A marker held at a side edge slides along that edge rather than being pushed off it, and
    // likewise at the top or bottom.
    if (AtSide(p))
        horizontal = false;
    else if (AtTopOrBottom(p))
        horizontal = true;
    float& at = horizontal ? p.x : p.y;
    const float size = horizontal ? p.width : p.height;
    const float centre = horizontal ? f.x : f.y;
    const float need = (size + (horizontal ? f.width : f.height)) / 2.0f + kMarkerGap;
    // Away from the part's middle; where the screen ends first, past its other side.
    const float away = at >= centre ? 1.0f : -1.0f;
    float to = centre + away * need;
    // For f at x = 0.95 and p at 0.96, both 0.1 wide, the target of 1.054 would be clipped to
    // 0.946. It flips to 0.846 instead.
    if (std::fabs(Hold(to, size) - to) > 1e-5f) to = centre - away * need;
    at = Hold(to, size);
    return true;
}

}  // namespace

void HudKeepOnScreen(HudMarkerPlace& p) {
    p.x = Hold(p.x, p.width);
    p.y = Hold(p.y, p.height);
}

// Each round handles fixed parts first and pairs second, and the loop returns early once a round
// moves nothing. A pair whose overlap persists keeps setting moved, so such input runs all 24
// rounds.
void HudKeepApart(const std::vector<HudMarkerPlace*>& places, const std::vector<HudMarkerPlace>& fixed) {
    // A few rounds settle a handful of markers; each round moves every
    // marker off the fixed parts, then every covering pair apart.
    for (int round = 0; round < 24; ++round) {
        bool moved = false;
        for (HudMarkerPlace* p : places)
            for (const HudMarkerPlace& f : fixed) moved = Clear(*p, f) || moved;
        for (size_t i = 0; i < places.size(); ++i)
            for (size_t j = i + 1; j < places.size(); ++j) {
                HudMarkerPlace& a = *places[i];
                HudMarkerPlace& b = *places[j];
                const float overX = (a.width + b.width) / 2.0f + kMarkerGap - std::fabs(a.x - b.x);
                const float overY = (a.height + b.height) / 2.0f + kMarkerGap - std::fabs(a.y - b.y);
                if (overX <= 1e-6f || overY <= 1e-6f) continue;
                bool horizontal = overX < overY;
                // Two markers stacked at the same side edge part vertically even when the
                // horizontal overlap is smaller, because sideways there is no room.
                if (AtSide(a) && AtSide(b) && std::fabs(a.x - b.x) < 0.25f)
                    horizontal = false;
                else if (AtTopOrBottom(a) && AtTopOrBottom(b) && std::fabs(a.y - b.y) < 0.25f)
                    horizontal = true;
                // Equal places part in list order.
                if (horizontal ? a.x == b.x : a.y == b.y) (horizontal ? b.x : b.y) += 1e-4f;
                Separate(a, b, horizontal);
                // This is set even when Separate could not fully part the pair.
                moved = true;
            }
        if (!moved) return;
    }
}

// ------------------------------------------------------------ score

FadeMarkerProc::FadeMarkerProc(const std::shared_ptr<Button>& icon, int periodMs)
    : IProcess(7), m_icon(icon), m_period(std::max(1, periodMs)), m_counter(m_period) {}

float FadeMarkerProc::PulseAlpha(int counter, int period) {
    if (period <= 0) return 0.95f;
    // The raw line spans 0.225..1.175 over counter/period 0..1. Clamping makes it flat below about
    // 0.237 and above about 0.763, the rests at each end. A counter of 500 with a period of 1000
    // gives 0.7.
    return std::clamp(0.95f * static_cast<float>(counter) / static_cast<float>(period) + 0.225f, 0.45f, 0.95f);
}

void FadeMarkerProc::OnUpdate(int ms) {
    // The counter starts at the period moving down, so a new pulse fades out first. A full cycle
    // takes twice the period.
    m_counter += m_down ? -ms : ms;
    // An overshooting step is clamped to the end it passed, and the direction reverses there.
    if (m_counter > m_period) {
        m_counter = m_period;
        m_down = true;
    } else if (m_counter < 0) {
        m_counter = 0;
        m_down = false;
    }
    if (m_icon) m_icon->SetAlpha(PulseAlpha(m_counter, m_period));
}

HudScoreMan::HudScoreMan(ButtonMan& buttons, const std::string& file, int flagsPerTeam, int pulsePeriodMs)
    : m_flagsPerTeam(std::max(1, flagsPerTeam)), m_capturesToDecide(m_flagsPerTeam),
      m_pulsePeriod(std::max(1, pulsePeriodMs)) {
    // The ini object is edited in memory by ExtendSlotRow and read by every Button built here, so
    // it must live through this constructor.
    Utility::IniFile ini(file);
    const char* panels[2] = {"AngelScore", "DemonScore"};
    for (int team = 0; team < 2; ++team) {
        m_scoreButtons[team] = std::make_shared<Button>(panels[team], file, ini, true, 0, nullptr);
        buttons.AddButton(m_scoreButtons[team]);
    }
    for (int team = 0; team < 2; ++team) {
        const std::string prefix = team == 0 ? "AngelMarker" : "DemonMarker";
        auto read = [&](const std::string& section, const char* key, float fallback) {
            return ini.GetValueOr<float>(Utility::Key(key), Utility::Section(section), fallback);
        };
        Design& d = m_design[team];
        const Button& panel = *m_scoreButtons[team];
        d.panel = {panel.GetX(), panel.GetY(), panel.GetExtX(), panel.GetExtY()};
        while (ini.HasSection(Utility::Section(prefix + std::to_string(d.fileSlots + 1)))) ++d.fileSlots;
        const std::string first = prefix + "1Flag";
        d.slotY = read(first, "y", d.panel.y);
        d.iconExtX = read(first, "extX", 0.0f);
        d.iconExtY = read(first, "extY", 0.0f);
        // The spacing is the x distance between the first two flag icons. Failing that, it is 2.4
        // half-widths, at least 0.012: iconExtX 0.02 gives a pitch of 0.048, i.e. icons 0.04 wide
        // with a 0.008 gap.
        if (d.fileSlots >= 2) d.pitch = std::fabs(read(prefix + "2Flag", "x", 0.5f) - read(first, "x", 0.5f));
        if (d.pitch < 1e-4f) d.pitch = 2.4f * std::max(d.iconExtX, 0.005f);
        // This must precede the slot buttons below, which read the copied sections.
        ExtendSlotRow(ini, prefix, m_flagsPerTeam);
        for (int i = 0; i < m_flagsPerTeam; ++i) {
            const std::string name = prefix + std::to_string(i + 1);
            Slot s;
            s.team = static_cast<uint8_t>(team);
            s.button = std::make_shared<Button>(name, file, ini, true, 0, nullptr);
            s.flagIcon = std::make_shared<Button>(name + "Flag", file, ini, true, 0, nullptr);
            buttons.AddButton(s.button);
            buttons.AddButton(s.flagIcon);
            m_slots.push_back(std::move(s));
            // A slot starts at home following no flag. Passing no process manager means no pulse
            // starts.
            SetMarker(m_slots.back(), kHome, kFree, 255, 255, nullptr);
        }
    }
    Layout(HudWidthScale());
}

void HudScoreMan::Layout(float k) {
    m_widthScale = k;
    // Both panels keep to their half, with room between them: a panel ends
    // before 0.49 of the screen's width from its edge, whatever the shape.
    constexpr float kMostReach = 0.49f;
    // The share of a panel's width its colour strip gives the row of slots.
    constexpr float kRowShare = 0.84f;
    for (int team = 0; team < 2; ++team) {
        const Design& d = m_design[team];
        const int n = m_flagsPerTeam;
        HudRect panel = d.panel;
        float pitch = d.pitch, ex = d.iconExtX, ey = d.iconExtY;
        // This is the distance from the first icon's left edge to the last icon's right edge. With
        // n = 5, pitch 0.048 and ex 0.02 it is 0.232, above 0.84·0.2 for a panel with extX 0.1.
        const auto rowWidth = [&] { return static_cast<float>(n - 1) * pitch + 2.0f * ex; };
        if (rowWidth() > kRowShare * 2.0f * panel.extX) {
            // Grown towards the middle, its outer edge where the file puts it.
            const float outer = panel.x < 0.5f ? panel.x - panel.extX : panel.x + panel.extX;
            const float fromEdge = panel.x < 0.5f ? outer : 1.0f - outer;
            // The limit is divided by k because Fitted multiplies widths by k, so on screen the
            // panel reaches at most 0.49. A left panel at x = 0.15 with extX 0.1 and k = 0.75 has
            // most = 0.603 and width = min(0.603, 0.232/0.84) = 0.276, giving x = 0.188.
            const float most = std::max(2.0f * panel.extX, kMostReach / std::max(k, 1e-3f) - fromEdge);
            const float width = std::min(most, rowWidth() / kRowShare);
            panel.extX = width / 2.0f;
            panel.x = panel.x < 0.5f ? outer + panel.extX : outer - panel.extX;
            if (rowWidth() > kRowShare * width) {
                // When even the widest panel is too short, the row and its icons shrink together
                // so the row fills exactly 0.84 of the width.
                const float shrink = kRowShare * width / rowWidth();
                pitch *= shrink, ex *= shrink, ey *= shrink;
            }
        }
        Button& panelButton = *m_scoreButtons[team];
        // This is fitted after growth, so the anchor side is judged from the grown panel's centre.
        const HudRect p = panel.Fitted(k);
        panelButton.SetPosition(p.x, p.y);
        panelButton.SetSize(2.0f * p.extX, 2.0f * p.extY);
        for (int i = 0; i < n; ++i) {
            HudRect icon;
            // Offsets run from −(n−1)/2 to (n−1)/2 pitches, e.g. −1, 0 and 1 for three slots.
            icon.x = panel.x + (static_cast<float>(i) - static_cast<float>(n - 1) / 2.0f) * pitch;
            icon.y = d.slotY;
            icon.extX = ex;
            icon.extY = ey;
            // Fitted with the panel's anchor, so the row stays on it.
            icon.x = p.x + (icon.x - panel.x) * k;
            icon.extX *= k;
            // team·n + i matches the order in which the constructor pushed the slots.
            const Slot& s = m_slots[static_cast<size_t>(team * n + i)];
            for (Button* b : {s.button.get(), s.flagIcon.get()}) {
                b->SetPosition(icon.x, icon.y);
                b->SetSize(2.0f * icon.extX, 2.0f * icon.extY);
            }
        }
    }
}

void HudScoreMan::ExtendSlotRow(Utility::IniFile& ini, const std::string& prefix, int slots) {
    auto name = [&](int n) { return prefix + std::to_string(n); };
    int present = 0;
    while (present < slots && ini.HasSection(Utility::Section(name(present + 1)))) ++present;
    // With no first slot there is nothing to copy from, and with enough slots nothing is needed.
    if (present == 0 || present >= slots) return;
    // The pictures and states of the row's last slot; Layout places them.
    for (int n = present + 1; n <= slots; ++n)
        for (const std::string& suffix : {std::string(), std::string("Flag")}) {
            std::vector<Utility::IniFile::Line> lines;
            ini.GetSectionLines(Utility::Section(name(present) + suffix), lines);
            for (const auto& l : lines) ini.Set(Utility::Key(l.key), l.value, Utility::Section(name(n) + suffix));
        }
}

HudScoreMan::~HudScoreMan() {
    // Every slot's pulse process is killed and released before the slots go.
    for (Slot& s : m_slots) StopPulse(s);
}

const HudScoreMan::Slot& HudScoreMan::GetSlot(int team, int index) const {
    // team & 1 folds any team to 0 or 1, and at() throws std::out_of_range past the vector's end.
    return m_slots.at(static_cast<size_t>((team & 1) * m_flagsPerTeam + index));
}

void HudScoreMan::StopPulse(Slot& s) {
    if (s.pulse) s.pulse->Kill();
    s.pulse.reset();
}

void HudScoreMan::StartPulse(Slot& s, const std::shared_ptr<Button>& icon, ProcessSystem::ProcessManager* processes) {
    // A pulse already on this icon is kept, so repeated events do not restart its phase.
    if (s.pulse && s.pulse->Icon() == icon) return;
    StopPulse(s);
    // Without a process manager the slot is left with no pulse.
    if (!processes) return;
    s.pulse = std::make_shared<FadeMarkerProc>(icon, m_pulsePeriod);
    processes->Attach(s.pulse);
}

void HudScoreMan::SetMarker(Slot& s, int state, uint16_t flagId, uint8_t team, uint8_t localTeam,
                            ProcessSystem::ProcessManager* processes) {
    // A dropped or captured flag's state picture stands in the slot in place
    // of its flag icon (it shows the flag with its mark); otherwise the flag
    // icon stands there alone.
    switch (state) {
        case kHome:
            StopPulse(s);
            s.button->SetAlpha(0.0f);
            s.flagIcon->SetAlpha(0.9f);
            break;
        case kCarried:
            s.button->SetAlpha(0.0f);
            s.flagIcon->SetAlpha(0.9f);
            StartPulse(s, s.flagIcon, processes);
            break;
        // StartPulse here replaces a carried flag's pulse, since the icon differs.
        case kDropped:
            s.button->SetImage(kImageDropped);
            s.button->SetAlpha(1.0f);
            s.flagIcon->SetAlpha(0.0f);
            StartPulse(s, s.button, processes);
            break;
        case kCaptured:
            StopPulse(s);
            s.button->SetImage(localTeam == team ? kImageCapturedOwn : kImageCapturedEnemy);
            s.button->SetAlpha(1.0f);
            s.flagIcon->SetAlpha(0.0f);
            break;
        // An unknown state changes nothing, including the slot's recorded state and id.
        default:
            return;
    }
    s.state = state;
    s.flagId = flagId;
}

void HudScoreMan::OnFlagEvent(uint8_t flagTeam, uint16_t flagId, int kind, uint8_t localTeam) {
    // Once a team has lost all its flags the match is decided, and the
    // display stays as it was then.
    if (m_captures[0] >= m_capturesToDecide || m_captures[1] >= m_capturesToDecide) return;
    // Any team above 1 is ignored.
    if (flagTeam > 1) return;
    const size_t first = static_cast<size_t>(flagTeam) * static_cast<size_t>(m_flagsPerTeam);
    Slot* slot = nullptr;
    if (flagId != kFree)
        for (int i = 0; i < m_flagsPerTeam && !slot; ++i)
            if (m_slots[first + i].flagId == flagId) slot = &m_slots[first + i];
    // A free slot follows no flag and shows no capture. The captures a
    // joining machine is told of name no flag (it is gone), so their slots
    // keep the free id: without the second test each such capture would land
    // in the slot of the one before, and a later flag would take that slot
    // over and hide the capture shown there.
    for (int i = 0; i < m_flagsPerTeam && !slot; ++i)
        if (m_slots[first + i].flagId == kFree && m_slots[first + i].state != kCaptured) slot = &m_slots[first + i];
    // slot is null when every slot follows another flag or shows a capture, and a capture is still
    // counted below. With CapturesToDecide at 3, the third capture of team 0's flags makes every
    // later event a no-op.
    if (slot) SetMarker(*slot, kind, flagId, flagTeam, localTeam, m_processes);
    if (kind == kCaptured) {
        ++m_captures[flagTeam];
        const Button& panel = *m_scoreButtons[flagTeam];
        EventSystem::QueueEvent(new EventTypes::EventCreateEffect(
            flagTeam == 0 ? "AngelScoreHud" : "DemonScoreHud", Geometry::Vector3(panel.GetX(), panel.GetY(), panel.GetZ()),
            Geometry::Vector3(1.0f, 0.0f, 0.0f), 1));
        if (onCapture) onCapture(flagTeam);
    }
}

// ------------------------------------------------------------ battery

HudBattery::HudBattery(BatteryInfo& info, ButtonMan& buttons, const std::string& file,
                       std::function<void(const std::string&)> runEffect)
    : m_info(info), m_runEffect(std::move(runEffect)) {
    // The file's half width is read before Layout, which scales it.
    const Utility::IniFile ini(file);
    m_icon = std::make_shared<Button>("Battery", file, ini, true, 0, nullptr);
    m_icon->SetAlpha(0.0f);
    buttons.AddButton(m_icon);
    m_fileExtX = m_icon->GetExtX();
    Layout(HudWidthScale());
    m_textObj = CreateTextObj();
    if (m_textObj) {
        m_textObj->SetColor(Gfx::Color4(0.0f, 0.9f, 0.0f, 1.0f));
        m_textObj->SetPosition(Geometry::Vector2(0.7666f, 0.98f));
        // Invisible until an effect raises it.
        m_textObj->SetAlphaMultiplier(0.0f);
        m_textObj->SetShadowOffset(Geometry::Vector2(0.001f, 0.001f));
        m_textObj->SetShadowColor(Gfx::Color4(0.0f, 0.0f, 0.0f, 0.9f));
        m_textObj->AddFormat(Gfx::DT_CENTER);
        m_textObj->SetFontId(3);
        m_textObj->BuildText();
    }
    // The saving flag is cleared here and in the destructor, so it does not outlive the gauge.
    GlobalGameState::Instance()->SetFlag(GlobalGameState::kBatterySaving, 0);
}

HudBattery::~HudBattery() {
    GlobalGameState::Instance()->SetFlag(GlobalGameState::kBatterySaving, 0);
    if (m_textObj) m_textObj->SetAlpha(0.0f);
}

int HudBattery::IconFor(int level, bool charging) {
    switch (level) {
        // Charging at medium and low levels shares one icon tag.
        case 0: return charging ? kHighCharging : kHighNotCharging;
        case 1: return charging ? kLowOrMediumCharging : kMediumNotCharging;
        case 2: return charging ? kLowOrMediumCharging : kLowNotCharging;
        default: return 0;
    }
}

void HudBattery::RunEffect(const std::string& name) {
    // With neither a callback nor a text object, nothing plays.
    if (m_runEffect)
        m_runEffect(name);
    else if (m_textObj)
        RunTextEffect(m_textObj, name);
}

void HudBattery::Layout(float widthScale) {
    // This scales the stored file width rather than the current one, so repeated calls do not
    // compound: 0.05 at 0.75 gives 0.075. The height is left as it is.
    m_icon->SetSize(2.0f * m_fileExtX * widthScale, 2.0f * m_icon->GetExtY());
}

void HudBattery::ShowText() {
    if (m_textObj) m_textObj->SetAlpha(1.0f);
}

void HudBattery::HideText() {
    if (m_textObj) m_textObj->SetAlpha(0.0f);
}

void HudBattery::Update() {
    const BatteryState st = m_info.GetState();
    const bool wasHidden = !m_shown;
    // m_seenCharging starts true, so a first reading that is not charging forces a refresh. It is
    // updated before ShowLevel so the icon matches the current state.
    const bool chargingChanged = m_seenCharging != st.charging;
    m_seenCharging = st.charging;
    m_seenLife = st.life;
    // Plugged in and charging at 0.97 life, the gauge hides.
    const bool visible = st.onBattery || (st.charging && st.life < 0.95f);
    if (!visible) {
        Hide();
    } else if (!m_shown) {
        m_icon->SetAlpha(1.0f);
        m_shown = true;
    }
    ShowLevel(m_previousLevel, st.level, wasHidden || chargingChanged);
    // The level is recorded even while hidden. Showing again forces a refresh through wasHidden.
    m_previousLevel = st.level;
}

void HudBattery::ShowLevel(int previous, int level, bool force) {
    // While hidden the text is not updated either.
    if (!m_shown) return;
    if (level != previous || force) {
        bool saving = false;
        std::string effect;
        switch (level) {
            case 0: effect = "PowerToHigh"; break;
            case 1:
                effect = "PowerToMedium";
                saving = !m_seenCharging;
                break;
            case 2:
                // Charging at low still plays the medium effect. Saving is on at medium or low
                // while not charging, and off at high or an unknown level.
                effect = m_seenCharging ? "PowerToMedium" : "PowerToLow";
                saving = !m_seenCharging;
                break;
            default: break;
        }
        if (!effect.empty()) RunEffect(effect);
        m_icon->SetImage(IconFor(level, m_seenCharging));
        GlobalGameState::Instance()->SetFlag(GlobalGameState::kBatterySaving, saving ? 1 : 0);
    }
    // The percentage is truncated, so 0.876 becomes "87%". The text is rebuilt only when it
    // changes.
    std::string text = std::to_string(static_cast<int>(m_seenLife * 100.0f)) + "%";
    if (text != m_text && m_textObj) {
        m_textObj->SetText(text);
        m_textObj->BuildText();
    }
    m_text = std::move(text);
}

void HudBattery::Hide() {
    if (!m_shown) return;
    // The hide effect plays only on a shown-to-hidden change, guarded by the early return above.
    RunEffect("PowerHide");
    m_icon->SetAlpha(0.0f);
    m_shown = false;
}

void UpdateHudBatteryProc::OnUpdate(int ms) {
    Advance(ms);
    if (!TakeFired()) return;
    // This counts the queries StartQuery accepted.
    if (m_info.StartQuery()) ++m_started;
}

}  // namespace GameLogicView
