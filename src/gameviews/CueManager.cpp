/*
 * Shows short on-screen text cues for match events raised through EventCreateCue. The constructor
 * copies the cue table into maps keyed by cue name: both teams' texts, plus font, kind and colour
 * team, and then subscribes OnCreateCue. Each kind owns one slot that holds its current text
 * object and the owner that raised it, so a new cue of a kind pushes the old one out through the
 * early-exit effect. HideCues and ShowCues set every slot's alpha and a hidden flag that later
 * cues inherit.
 */
#include "gameviews/CueManager.h"

#include "events/types/ViewEvents.h"
#include "screens/TextMan.h"
#include "screens/TextObj.h"
#include "utility/Diagnostics.h"

namespace GameLogicView {

namespace {

// One cue. text0 is used for team 0 and text1 for any other team; kind picks the slot and the
// entry effect; colourTeam decides which team sees the cue in blue.
struct CueRow {
    const char* name;
    const char* text0;
    const char* text1;
    int font;
    int kind;
    uint8_t colourTeam;
};
// The constructor keys its maps by name, so a later row with the same name would replace an
// earlier one.
const CueRow kRows[] = {
    {"FlagTaken", "Cloud Kid flag taken!", "Fire Friend flag taken!", 9, 0, 0},
    {"FlagTakenSelf", "You have the Cloud Kid flag!", "You have the Fire Friend flag!", 5, 0, 1},
    {"FlagDropped", "Cloud Kid flag dropped", "Fire Friend flag dropped", 9, 0, 0},
    {"FlagRecovered", "Cloud Kid flag recovered", "Fire Friend flag recovered", 9, 0, 0},
    {"FlagReturned", "Cloud Kid flag returned", "Fire Friend flag returned", 9, 0, 0},
    {"Score", "Zezuz Idad score!", "Duzu Radizev score!", 6, 1, 0},
    {"KilledSomeone", "You got him!", "You got him!", 5, 1, 0},
    {"Killed", "He got you!", "He got you!", 5, 1, 0},
    {"Score01", "Zezuz Idad trail: 0-1", "Duzu Radizev lead: 1-0", 3, 3, 0},
    {"Score02", "Zezuz Idad trail: 0-2", "Duzu Radizev lead: 2-0", 3, 3, 0},
    {"Score10", "Zezuz Idad lead: 1-0", "Duzu Radizev trail: 0-1", 3, 3, 0},
    {"Score20", "Zezuz Idad lead: 2-0", "Duzu Radizev trail: 0-2", 3, 3, 0},
    {"Score11", "Score tied: 1-1", "Score tied: 1-1", 3, 3, 0},
    {"Score22", "Score tied: 2-2", "Score tied: 2-2", 3, 3, 0},
    {"Score21", "Zezuz Idad lead: 2-1", "Duzu Radizev trail: 1-2", 3, 3, 0},
    {"Score12", "Zezuz Idad trail: 1-2", "Duzu Radizev lead: 2-1", 3, 3, 0},
    {"Win", "Zezuz Idad Win!", "Duzu Radizev Win!", 10, 2, 0},
};

constexpr unsigned kCentre = 1;  // DT_CENTER
// The two teams' cue colours and the outline round them.
const Gfx::Color4 kCueBlue{0.55f, 0.83f, 1.0f, 1.0f};
const Gfx::Color4 kCueRed{1.0f, 0.45f, 0.35f, 1.0f};
const Gfx::Color4 kCueOutline{0.02f, 0.03f, 0.1f, 0.9f};
const char* const kEarlyExit = "CueEarlyExit";

}  // namespace

// Maps a kind to its entry effect by index; a kind outside 0..kKinds-1 gets the early-exit effect
// instead.
const char* CueManager::EntryEffect(int kind) {
    static const char* const effects[kKinds] = {"CueNormalEntry", "CueHighEntry", "CueWinEntry",
                                                "CueScoreUpdateEntry"};
    return (kind >= 0 && kind < kKinds) ? effects[kind] : kEarlyExit;
}

std::vector<std::string> CueManager::AllCueNames() {
    std::vector<std::string> names;
    for (const CueRow& r : kRows) names.push_back(r.name);
    return names;
}

CueManager::CueManager() : m_registry(std::make_unique<EventSystem::EventRegistry>()) {
    for (const CueRow& r : kRows) {
        m_text0[r.name] = r.text0;
        m_text1[r.name] = r.text1;
        m_cues[r.name] = CueInfo{r.font, r.kind, r.colourTeam};
    }
    m_owners.fill(0);
    m_registry->Register(EventTypes::EventCreateCue::GetStaticType(), this, &CueManager::OnCreateCue);
}

// Unregistering here ensures no event reaches a manager that has been destroyed.
CueManager::~CueManager() { m_registry->UnregisterAll(); }

// Events with no payload or of another type are dropped, and the result is false whether or not a
// cue was made.
bool CueManager::OnCreateCue(const EventSystem::IEvent& event) {
    const auto* e = dynamic_cast<const EventTypes::EventCreateCue*>(&event);
    if (e && e->GetPayload()) CreateCue(e->GetPayload()->cueName, e->GetPayload()->flagId, e->GetPayload()->team);
    return false;
}

void CueManager::ExitSlot(int kind) {
    std::shared_ptr<TextObj>& slot = m_slots[static_cast<size_t>(kind)];
    if (!slot) return;
    // The object lives on in its runner while the exit effect plays.
    RunTextEffect(slot, kEarlyExit);
    slot.reset();
}

void CueManager::CreateCue(const std::string& name, int32_t owner, uint8_t team) {
    auto info = m_cues.find(name);
    if (info == m_cues.end()) {
        // Each unknown name is warned about only once, the first time it arrives.
        if (m_unknownLogged.insert(name).second)
            Utility::ReportWarning("cue \"" + name + "\" is not in the cue table");
        return;
    }
    const std::string& text = team == 0 ? m_text0[name] : m_text1[name];
    const int kind = info->second.kind;
    std::shared_ptr<TextObj>& slot = m_slots[static_cast<size_t>(kind)];
    if (slot) {
        // A normal cue that already shows the same text and is still more than 0.3 opaque is left
        // running; a fading copy, or any other kind, is replaced.
        if (kind == kNormal && slot->GetText() == text && slot->GetAlphaMultiplier() > 0.3f) return;
        ExitSlot(kind);
    }
    // A high cue clears the normal slot only when the same owner raised that normal cue.
    if (kind == kHigh && m_slots[kNormal] && m_owners[kNormal] == owner) ExitSlot(kNormal);
    // A win clears the three other slots so it shows alone.
    if (kind == kWin) {
        ExitSlot(kNormal);
        ExitSlot(kHigh);
        ExitSlot(kScore);
    }
    std::shared_ptr<TextObj> o = CreateTextObj();
    // Blue when the team matches colourTeam. FlagTakenSelf (colourTeam 1) is red for team 0 and
    // blue for team 1, while colourTeam 0 rows are blue for team 0; a team above 1 is always red.
    const bool blue = (team == 0 && info->second.colourTeam == 0) || (team == 1 && info->second.colourTeam == 1);
    o->SetColor(blue ? kCueBlue : kCueRed);
    o->AddFormat(kCentre);
    o->SetFontId(info->second.font);
    // Light team colours inside a dark outline: cues show over the blue sky,
    // white clouds and the dark ground, so no one fill colour would do.
    o->SetShadowOffset(Geometry::Vector2(0.001f, 0.0013f));
    o->SetShadowColor(kCueOutline);
    o->SetOutline(true);
    o->AppendText(text);
    o->BuildText();
    RunTextEffect(o, EntryEffect(kind));
    slot = o;
    m_owners[static_cast<size_t>(kind)] = owner;
    // A win is built before m_hidden is set, so it still shows unless cues were already hidden,
    // and every later cue starts invisible until ShowCues.
    if (m_hidden) o->SetAlpha(0.0f);
    if (kind == kWin) m_hidden = true;
}

void CueManager::HideCues() {
    m_hidden = true;
    for (auto& s : m_slots)
        if (s) s->SetAlpha(0.0f);
}

void CueManager::ShowCues() {
    m_hidden = false;
    for (auto& s : m_slots)
        if (s) s->SetAlpha(1.0f);
}

}  // namespace GameLogicView
