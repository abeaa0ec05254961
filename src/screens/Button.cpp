/*
 * Builds a menu screen's buttons from INI files. Each Button reads its section for state,
 * position, half-extents, pictures and action, asks the state manager for a draw state, and places
 * a screen quad under an id from a shared counter; sections whose name starts with "Text" also get
 * a caption text object. A ButtonGroup makes four fixed buttons from its group file and cycles a
 * list of options with the two arrows. ButtonMan loads a screen file section by section, keeps one
 * hovered button per frame, sends left-click releases to a group or to the button's menu action,
 * and uses right-click press and release for dragging. A moved button writes its position back to
 * its file when it is destroyed.
 */
#include "screens/Button.h"

#include <algorithm>
#include <cstdio>

#include "events/EventManager.h"
#include "events/types/InputEvents.h"
#include "events/types/ViewEvents.h"
#include "gfx/DrawObj.h"
#include "gfx/DrawScreen.h"
#include "gfx/Font.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxState.h"
#include "gfx/Spatial.h"
#include "gfx/StateMan.h"
#include "gfx/TextMan.h"
#include "ini/IniFile.h"
#include "screens/MenuActions.h"
#include "screens/MouseCursor.h"
#include "screens/TextMan.h"
#include "screens/TextObj.h"
#include "utility/Diagnostics.h"

namespace GameLogicView {

namespace {

// Counter behind NextUIObjectId: ids are handed out in call order, starting at 0, and are never
// given back.
int g_nextUIObjectId = 0;

// Read whenever a button is made, not once a process: the configuration a
// menu is loaded under is the one its buttons follow.
bool DragAllowed() {
    // A missing key or file reads as 0, so dragging stays off unless the configuration sets a
    // non-zero value.
    return Utility::ReadIniOrDefault<int>(Utility::Key("AllowButtonDrag"), Utility::Section("MISC"),
                                          "Config/Config.ini", 0) != 0;
}

// The effect is queued at the origin with (0,1,0) as its second vector; only the name differs
// between the hover, leave and click sounds.
void QueueUIEffect(const char* name) {
    EventSystem::QueueEvent(new EventTypes::EventCreateEffect(name, Geometry::Vector3(0, 0, 0),
                                                              Geometry::Vector3(0, 1, 0), 0));
}

template <typename T>
T Read(const Utility::IniFile& ini, const std::string& section, const char* key, T fallback) {
    return ini.GetValueOr<T>(Utility::Key(key), Utility::Section(section), fallback);
}

// Starts empty, so a key that GetTrimmedString leaves unwritten reads as an empty string.
std::string ReadTrimmed(const Utility::IniFile& ini, const std::string& section, const char* key) {
    std::string out;
    ini.GetTrimmedString(Utility::Key(key), Utility::Section(section), out);
    return out;
}

// Null while no draw screen exists, and every caller then skips its scene work.
Gfx::Spatial* SceneStore() {
    Gfx::DrawScreen* screen = Gfx::DrawScreen::Instance();
    return screen ? screen->GetSpatial() : nullptr;
}

// An empty pointer when there is no scene store or no quad under that id; callers test it before
// use.
std::shared_ptr<Gfx::IDrawObj> UIQuad(int id) {
    std::shared_ptr<Gfx::IDrawObj> obj;
    if (Gfx::Spatial* s = SceneStore()) s->GetUIObject(id, obj);
    return obj;
}

}  // namespace

// Post-increment: the first call returns 0, the next 1, and so on.
int NextUIObjectId() { return g_nextUIObjectId++; }

void CaptionColour(unsigned index, float out[4]) {
    static const float kPalette[5][4] = {{0.51f, 0.85f, 0.42f, 1.0f},
                                         {0.75f, 0.24f, 0.24f, 1.0f},
                                         {0.839f, 0.325f, 0.325f, 1.0f},
                                         {0.345f, 0.624f, 0.796f, 1.0f},
                                         {1.0f, 0.68f, 0.0f, 1.0f}};
    // Indices 0 to 4 pick their own row; anything higher falls back to row 3, the same blue as a
    // Button's default colour. Index 9 gives (0.345, 0.624, 0.796, 1).
    const float* c = index <= 4 ? kPalette[index] : kPalette[3];
    std::copy(c, c + 4, out);
}

std::vector<std::string> LevelActions(const std::string& levelsFile) {
    std::vector<std::string> out;
    Utility::IniFile ini(levelsFile);
    // compare(0, 5, ...) is only true for names that begin with "level", so "level" and "level12"
    // both match, and shorter names simply fail.
    for (const std::string& s : ini.GetSectionNames())
        if (s.compare(0, 5, "level") == 0) out.push_back(s);
    return out;
}

// ---- Button ---------------------------------------------------------------------

Button::Button(const std::string& name, const std::string& file, const Utility::IniFile& ini, bool persist, int depth,
               ButtonGroup* owner)
    : m_id(NextUIObjectId()), m_name(name), m_file(file), m_depth(depth), m_persist(persist), m_owner(owner) {
    m_dragAllowed = DragAllowed();
    m_caption = ini.GetValue(Utility::Key("caption"), Utility::Section(name));
    m_state = Read<int>(ini, name, "state", 0);
    // State 0 means the button has no quad. Position and home both stay 0, so the destructor
    // writes nothing back and removes nothing, and ShowTexture and SetAlpha leave the scene alone.
    if (m_state == 0) return;

    // Stays a default GfxState when there is no engine or state manager.
    Gfx::GfxState state;
    if (Gfx::GfxEngine* e = Gfx::GfxEngine::Instance())
        if (e->GetStateMan()) e->GetStateMan()->RequestState(m_state, state);
    m_x = Read<float>(ini, name, "x", 0.5f);
    m_y = Read<float>(ini, name, "y", 0.5f);
    m_z = Read<float>(ini, name, "z", 0.0f);
    // Extents are half-sizes: extX 0.1 gives a quad 0.2 wide, centred on x.
    m_extX = Read<float>(ini, name, "extX", 0.0f);
    m_extY = Read<float>(ini, name, "extY", 0.0f);

    m_isStatic = Read<bool>(ini, name, "static", false);
    // A static button has one picture for up, over and current, and the action "none".
    if (m_isStatic) {
        m_action = "none";
        m_up = m_over = m_current = Read<int>(ini, name, "image", -1);
    } else {
        m_action = ReadTrimmed(ini, name, "action");
        // A missing up or over reads as -1, which ShowTexture ignores.
        m_up = Read<int>(ini, name, "up", -1);
        m_over = Read<int>(ini, name, "over", -1);
        m_current = m_up;
    }
    // The quad starts with the picture it stands for, not the state's own.
    if (m_current >= 0) state.SetTextureTag(m_current);
    // The menu depth is added to z only for this first placement. m_z keeps the file's value, and
    // MoveQuad places the quad at m_z alone.
    if (Gfx::DrawScreen* screen = Gfx::DrawScreen::Instance())
        screen->CreateUIObject(m_id, Geometry::Vector3(m_x, m_y, m_z + static_cast<float>(depth)),
                               Geometry::Vector3(2 * m_extX, 2 * m_extY, 1), state);

    // Covers every section named "Text..." (such as "TextLoading"); the colour index defaults to
    // 3.
    if (name.compare(0, 4, "Text") == 0) {
        CaptionColour(Read<unsigned>(ini, name, "color", 3u), m_colour);
        m_hasText = true;
        m_font = static_cast<uint16_t>(Read<unsigned>(ini, name, "font", 0u));
        CreateText(false);
    }
    // The home position is what the destructor compares against to decide whether the button was
    // moved.
    m_homeX = m_x;
    m_homeY = m_y;
    m_homeZ = m_z;
    // First hover test, so a cursor already over the button lights it up at once.
    Update();
}

Button::~Button() {
    // Writes only when x or y changed, the button is persisted and dragging was allowed; values
    // get four decimals, so 0.52347 is saved as "0.5235". z is saved too, without the menu depth.
    if ((m_x != m_homeX || m_y != m_homeY) && m_persist && m_dragAllowed) {
        Utility::IniFile ini(m_file);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.4f", m_x);
        ini.SetValue(Utility::Key("x"), buf, Utility::Section(m_name));
        std::snprintf(buf, sizeof buf, "%.4f", m_y);
        ini.SetValue(Utility::Key("y"), buf, Utility::Section(m_name));
        std::snprintf(buf, sizeof buf, "%.4f", m_z);
        ini.SetValue(Utility::Key("z"), buf, Utility::Section(m_name));
    }
    // Only a button with a non-zero state made a quad to remove.
    if (m_state != 0)
        if (Gfx::Spatial* s = SceneStore()) s->DestroyUIObject(m_id);
    m_text.reset();
}

bool Button::Update() {
    // While dragging, the button follows the cursor and its caption is rebuilt each frame with the
    // update effect. True keeps it as ButtonMan's hovered button.
    if (m_dragging && m_dragAllowed) {
        if (MouseCursor* c = GetMouseCursor()) SetPosition(c->GetX(), c->GetY());
        m_text.reset();
        CreateText(true);
        return true;
    }
    MouseCursor* c = GetMouseCursor();
    // Without a cursor nothing is under it.
    return c ? UpdateHover(c->GetX(), c->GetY()) : UpdateHover(-10.0f, -10.0f);
}

bool Button::UpdateHover(float cx, float cy) {
    // The test includes a 0.001 margin on every side. With x 0.5 and extX 0.1, cx from 0.399 to
    // 0.601 counts as inside.
    const bool inside = m_x - m_extX - 0.001f <= cx && cx <= m_x + m_extX + 0.001f && m_y - m_extY - 0.001f <= cy &&
                        cy <= m_y + m_extY + 0.001f;
    if (inside) {
        // Acts only on entry, so the over picture and sound come once per visit, not every frame.
        if (!m_hovered) {
            m_hovered = true;
            if (!m_isStatic) {
                ShowTexture(m_over);
                QueueUIEffect("UIMouseOver");
            }
        }
        // A static button reports false even under the cursor, so ButtonMan never takes it as
        // hovered, though its own m_hovered is set.
        return !m_isStatic;
    }
    // Leaving restores the up picture and queues the leave sound once.
    if (m_hovered) {
        m_hovered = false;
        if (!m_isStatic) {
            ShowTexture(m_up);
            QueueUIEffect("UIMouseOut");
        }
    }
    return false;
}

void Button::ShowTexture(int tag) {
    // No quad exists for state 0, and a negative tag means no picture.
    if (m_state == 0 || tag < 0) return;
    if (auto q = UIQuad(m_id)) {
        // The picture goes on the base state, under any transparency pushed,
        // so it stays when the button is shown again.
        const bool pushed = !m_shown && q->StateCount() > 1;
        // While hidden, the transparency state is lifted off, the picture is set on the base
        // state, and a new state with the same m_alpha is pushed back.
        if (pushed) q->PopState();
        q->TopState().SetTextureTag(tag);
        if (pushed) {
            Gfx::GfxState see;
            see.alpha = m_alpha;
            q->PushState(see);
        }
    }
}

void Button::SetStatic(bool isStatic) {
    // Nothing changes when the flag is already as asked, so the hover state is not reset for
    // nothing.
    if (isStatic == m_isStatic) return;
    m_isStatic = isStatic;
    // The next hover test starts afresh, so a cursor already on the button
    // lights it up once it becomes clickable.
    m_hovered = false;
    ShowTexture(m_up);
}

void Button::OnClick() {
    // A static button makes no sound and runs no action.
    if (m_isStatic) return;
    QueueUIEffect("UIMouseClick");
    DispatchMenuAction(m_action);
}

void Button::SetImage(int image, int over) {
    m_up = image;
    // A negative image is stored but leaves the quad's picture as it is.
    if (image >= 0) ShowTexture(image);
    // An over of -1 makes the hover picture the same as image.
    m_over = over == -1 ? image : over;
    m_current = image;
}

void Button::SetCaption(const std::string& text) {
    // True when a caption was already showing, so the new text plays the update effect instead of
    // the entrance effect.
    const bool had = m_text && !m_caption.empty();
    m_caption = text;
    m_text.reset();
    // A button without text keeps only the caption string.
    if (m_hasText) CreateText(had);
}

void Button::SetTextObj(const std::shared_ptr<TextObj>& text) {
    const bool had = m_text && !m_caption.empty();
    m_text = text;
    if (!m_text) return;
    m_caption = m_text->GetText();
    // The given object's text becomes the caption, and it plays the same effect choice as
    // SetCaption.
    PlayTextEffect(had);
}

void Button::CreateText(bool update) {
    // Only "Text..." buttons build a text object. The text is centred on the button, with a black
    // shadow offset by 0.002.
    if (!m_hasText) return;
    m_text = GameLogicView::CreateTextObj();
    m_text->SetColor(Gfx::Color4(m_colour[0], m_colour[1], m_colour[2], m_colour[3]));
    m_text->SetPosition(Geometry::Vector2(m_x, m_y));
    m_text->AddFormat(Gfx::DT_CENTER);
    m_text->SetShadowOffset(Geometry::Vector2(0.002f, 0.002f));
    m_text->SetShadowColor(Gfx::Color4(0, 0, 0, 1));
    m_text->SetFontId(m_font);
    m_text->SetText(m_caption);
    m_text->BuildText();
    PlayTextEffect(update);
}

void Button::PlayTextEffect(bool update) {
    // The loading and countdown texts change without any menu effect.
    if (!m_text || m_name == "TextLoading" || m_name == "TextCountdown") return;
    RunTextEffect(m_text, update ? "MenuEffectUpdate" : "MenuEffectNew");
}

void Button::ShowText() {
    if (!m_text) return;
    // Runs the entrance effect only when the text was not already fully opaque, so repeated calls
    // do not replay it.
    if (m_text->GetAlpha() != 1.0f) {
        m_text->SetAlpha(1.0f);
        RunTextEffect(m_text, "MenuEffectNew");
    }
}

void Button::HideText() {
    if (m_text) m_text->SetAlpha(0.0f);
}

void Button::SetAlpha(float alpha) {
    m_alpha = alpha;
    auto q = m_state != 0 ? UIQuad(m_id) : nullptr;
    // Removes the state pushed by the last call below 1, so at most one transparency state lies on
    // the base. SetAlpha(0.5) pushes one; a following SetAlpha(1) pops it and pushes nothing.
    if (!m_shown && q && q->StateCount() > 1) q->PopState();
    // An alpha of 1 or more counts as shown and needs no extra state.
    if (alpha >= 1.0f) {
        m_shown = true;
        return;
    }
    if (q) {
        Gfx::GfxState see;
        see.alpha = alpha;
        q->PushState(see);
    }
    m_shown = false;
}

void Button::MoveQuad() {
    // The quad is sized from the half-extents, the same way the constructor sizes it.
    if (m_state == 0) return;
    if (Gfx::Spatial* s = SceneStore())
        s->SetUIObjectTransform(m_id, Geometry::Vector3(m_x, m_y, m_z), Geometry::Vector3(2 * m_extX, 2 * m_extY, 1));
}

void Button::SetPosition(float x, float y) {
    m_x = x;
    m_y = y;
    MoveQuad();
}

void Button::SetZ(float z) {
    m_z = z;
    MoveQuad();
}

void Button::SetSize(float width, float height) {
    // Stored as half-extents: SetSize(0.2, 0.1) gives extX 0.1 and extY 0.05.
    m_extX = width / 2;
    m_extY = height / 2;
    MoveQuad();
}

// ---- ButtonGroup ----------------------------------------------------------------

ButtonGroup::ButtonGroup(const std::string& groupFile, int depth) {
    Utility::IniFile ini(groupFile);
    // An unreadable file is reported, and the four buttons are still made from the empty file.
    if (!ini.IsLoaded()) {
        Utility::ReportWarning(groupFile + ": cannot be read; its choice shows no arrows and no options");
    } else {
        const std::string unread = ini.DescribeUnreadLines();
        if (!unread.empty()) Utility::ReportWarning(groupFile + " " + unread + "; those lines are left out");
    }
    // All four buttons read fixed section names and persist to the group file. Their owner is this
    // group, so ButtonMan sends their clicks here.
    text = std::make_shared<Button>("Text", groupFile, ini, true, depth, this);
    arrowLeft = std::make_shared<Button>("ArrowLeft", groupFile, ini, true, depth, this);
    arrowRight = std::make_shared<Button>("ArrowRight", groupFile, ini, true, depth, this);
    optionButton = std::make_shared<Button>("OptionButton", groupFile, ini, true, depth, this);
    // Every other section becomes an option, in section order.
    for (const std::string& s : ini.GetSectionNames()) {
        if (s == "Text" || s == "ArrowLeft" || s == "ArrowRight" || s == "OptionButton") continue;
        LoadOption(ini, s, "");
        // When the first option's action is "spin_levels", it is replaced by one option per level
        // section in Levels/levels.ini.
        if (m_options.size() == 1 && m_options[0].action == "spin_levels") {
            m_options.clear();
            Utility::IniFile levels("Levels/levels.ini");
            for (const std::string& level : LevelActions()) LoadOption(levels, level, level);
        }
    }
    m_selected = 0;
}

void ButtonGroup::LoadOption(const Utility::IniFile& ini, const std::string& section, const std::string& presetAction) {
    Option o;
    // A preset action names a level section directly.
    o.action = presetAction.empty() ? ReadTrimmed(ini, section, "action") : presetAction;
    // Level options take their caption from "name" in Levels/levels.ini and their picture from
    // "screenshot" in the [level] section of the level's own file; with no file, the picture is 0.
    if (o.action.compare(0, 5, "level") == 0) {
        Utility::IniFile levels("Levels/levels.ini");
        const std::string file = ReadTrimmed(levels, o.action, "file");
        o.caption = ReadTrimmed(levels, o.action, "name");
        if (!file.empty()) o.image = Utility::ReadIniOrDefault<int>(Utility::Key("screenshot"), Utility::Section("level"), file, 0);
    } else {
        o.caption = ini.GetValue(Utility::Key("caption"), Utility::Section(section));
        // Other options read their own caption and image, with image 0 when it is missing.
        o.image = Read<int>(ini, section, "image", 0);
    }
    m_options.push_back(o);
}

std::string ButtonGroup::GetName() const { return optionButton ? optionButton->GetCaption() : std::string(); }

void ButtonGroup::OnClick(Button& button) {
    if (m_options.empty()) return;
    const unsigned n = static_cast<unsigned>(m_options.size());
    if (button.GetName() == "ArrowLeft") {
        QueueUIEffect("UIMouseClick");
        // Wraps around: with 3 options, left from 0 gives 2, and right from 2 gives 0. Clicks on
        // the text or option button only refresh.
        m_selected = m_selected == 0 ? n - 1 : m_selected - 1;
    } else if (button.GetName() == "ArrowRight") {
        QueueUIEffect("UIMouseClick");
        m_selected = m_selected + 1 >= n ? 0 : m_selected + 1;
    }
    Refresh();
}

void ButtonGroup::Refresh() {
    if (m_options.empty()) return;
    // A stale index falls back to the first option.
    if (m_selected >= m_options.size()) m_selected = 0;
    const Option& o = m_options[m_selected];
    // Without an over picture, the option button hovers with the same picture.
    optionButton->SetImage(o.image);
    text->SetCaption(o.caption);
}

// ---- ButtonMan ------------------------------------------------------------------

void ButtonMan::Load(const std::string& file) {
    Utility::IniFile ini(file);
    if (!ini.IsLoaded()) {
        Utility::ReportWarning(file + ": cannot be read; the screen shows no buttons");
        return;
    }
    // The CONFIG section gives the depth shared by every button on the screen.
    m_depth = Read<int>(ini, "CONFIG", "depth", 0);
    for (const std::string& s : ini.GetSectionNames()) {
        if (s == "CONFIG") continue;
        if (s.compare(0, 5, "GROUP") == 0) {
            // The group file is looked up under Config/menus/ by the section's groupfile key.
            auto g = std::make_shared<ButtonGroup>("Config/menus/" + ReadTrimmed(ini, s, "groupfile"), m_depth);
            m_groups.push_back(g);
            // The group's buttons join the list in this order, which is the order Update and
            // OnInput scan them.
            m_buttons.push_back(g->arrowLeft);
            m_buttons.push_back(g->arrowRight);
            m_buttons.push_back(g->optionButton);
            m_buttons.push_back(g->text);
            // Shows the first option's picture and caption straight after loading.
            if (!g->Options().empty()) g->Refresh();
        } else {
            // Plain buttons persist to this same screen file and have no owner.
            m_buttons.push_back(std::make_shared<Button>(s, file, ini, true, m_depth, nullptr));
        }
    }
    // A damaged menu file is told of: the line that could not be read, and
    // whether anything of the screen is left to click.
    const std::string unread = ini.DescribeUnreadLines();
    if (!unread.empty()) {
        // A button counts as shown when it has a quad, that is, a non-zero state.
        const bool anyShown = std::any_of(m_buttons.begin(), m_buttons.end(),
                                          [](const std::shared_ptr<Button>& b) { return b->GetState() != 0; });
        Utility::ReportWarning(file + " " + unread +
                               (anyShown ? "; those lines are left out" : "; the screen shows no buttons"));
    }
}

void ButtonMan::Update() {
    // The current hovered button is kept while its Update still returns true, for example when
    // dragged or still under the cursor.
    if (m_hovered && !m_hovered->Update()) m_hovered.reset();
    if (!m_hovered) {
        // Otherwise the first button in list order whose Update returns true is taken; buttons
        // after it are not updated this frame.
        for (const auto& b : m_buttons)
            if (b->Update()) {
                m_hovered = b;
                break;
            }
        if (!m_hovered) return;
    }
    MouseCursor* c = GetMouseCursor();
    // Same off-screen point as Button::Update when there is no cursor.
    const float cx = c ? c->GetX() : -10.0f, cy = c ? c->GetY() : -10.0f;
    // Any other hovered button at the same or greater z lifts the hovered one just above it:
    // against a button at z 0.5, the hovered one goes to 0.501.
    for (const auto& b : m_buttons)
        if (b->UpdateHover(cx, cy) && b != m_hovered && b->GetZ() >= m_hovered->GetZ())
            m_hovered->SetZ(b->GetZ() + 0.001f);
}

bool ButtonMan::OnInput(const EventSystem::IEvent& event) {
    if (const auto* p = dynamic_cast<const Input::EventIsPressed*>(&event)) {
        // A right-click press starts dragging the first button whose hover flag is set, which can
        // be a static one.
        if (p->GetPayload()->command == "RIGHTCLICK")
            for (const auto& b : m_buttons)
                if (b->IsHovered()) {
                    b->SetDragging(true);
                    break;
                }
    } else if (const auto* r = dynamic_cast<const Input::EventIsReleased*>(&event)) {
        const std::string& c = r->GetPayload()->command;
        if (c == "LEFTCLICK") {
            for (const auto& b : m_buttons) {
                // Only the first hovered, non-static button in list order takes the release.
                if (!b->IsHovered() || b->IsStatic()) continue;
                // Keep the button alive through its action (an action may
                // end up destroying this screen later, never during the call).
                std::shared_ptr<Button> hold = b;
                if (hold->GetOwner()) {
                    hold->GetOwner()->OnClick(*hold);
                } else {
                    const std::string& a = hold->GetAction();
                    // Start and join actions first dispatch every group's selected action, then
                    // the button's own.
                    if (a == "StartGame" || a == "StartGameEndGameScreen" || a == "JoinGame") ApplyGroupSelections();
                    hold->OnClick();
                }
                break;
            }
        } else if (c == "RIGHTCLICK") {
            // A right-click release stops the first button that is dragging.
            for (const auto& b : m_buttons)
                if (b->IsDragging()) {
                    b->SetDragging(false);
                    break;
                }
        }
    }
    return true;
}

void ButtonMan::ApplyGroupSelections() {
    for (const auto& g : m_groups)
        if (!g->Options().empty()) DispatchMenuAction(g->GetSelectedOption().action);
}

std::shared_ptr<Button> ButtonMan::FindButton(const std::string& name) const {
    // The first button with that name in list order; null when there is none.
    for (const auto& b : m_buttons)
        if (b->GetName() == name) return b;
    return nullptr;
}

std::shared_ptr<ButtonGroup> ButtonMan::FindGroup(const std::string& name) const {
    for (const auto& g : m_groups)
        if (g->GetName() == name) return g;
    return nullptr;
}

std::string ButtonMan::GetGroupSelection(const std::string& name) const {
    auto g = FindGroup(name);
    // Empty when the group is missing or has no options.
    if (!g || g->Options().empty()) return std::string();
    return g->GetSelectedOption().action;
}

void ButtonMan::SelectGroupOption(const std::string& name, const std::string& action) {
    auto g = FindGroup(name);
    if (!g) return;
    auto& opts = g->Options();
    // Selects the first option with that action; no option matching leaves the group unchanged.
    for (size_t i = 0; i < opts.size(); ++i)
        if (opts[i].action == action) {
            g->SetSelected(static_cast<unsigned>(i));
            if (g->text) g->text->HideText();
            g->Refresh();
            return;
        }
}

void ButtonMan::ShowTexts() {
    for (const auto& b : m_buttons) b->ShowText();
}

void ButtonMan::HideTexts() {
    for (const auto& b : m_buttons) b->HideText();
}

ButtonMan::~ButtonMan() {
    // Renumbers z in z order before the buttons go: z values 0.5, 0, 0.5 become 0.002, 0.001,
    // 0.003, with ties kept in list order. This is the z a moved, persisted button writes back
    // when its destructor runs.
    std::vector<std::shared_ptr<Button>> sorted = m_buttons;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::shared_ptr<Button>& a, const std::shared_ptr<Button>& b) { return a->GetZ() < b->GetZ(); });
    for (size_t k = 0; k < sorted.size(); ++k) sorted[k]->SetZ(0.001f * static_cast<float>(k + 1));
    m_hovered.reset();
    m_groups.clear();
    m_buttons.clear();
}

}  // namespace GameLogicView
