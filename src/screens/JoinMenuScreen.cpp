#include "screens/JoinMenuScreen.h"

#include <algorithm>

#include "events/EventManager.h"
#include "events/types/InputEvents.h"
#include "events/types/ViewEvents.h"
#include "gfx/Font.h"
#include "gfx/TextMan.h"
#include "screens/MouseCursor.h"
#include "screens/TextMan.h"
#include "screens/TextObj.h"

namespace GameLogicView {

namespace {

const Gfx::Color4 kHeaderColour(0.0f, 0.0f, 1.0f, 1.0f);
const Gfx::Color4 kSelectedColour(0.85f, 0.0f, 0.0f, 1.0f);
const Gfx::Color4 kEvenRowColour(0.0f, 0.55f, 0.0f, 1.0f);
const Gfx::Color4 kOddRowColour(0.0f, 0.75f, 0.0f, 1.0f);
}  // namespace

JoinMenuScreen::JoinMenuScreen(const std::string& levelList)
    : MenuScreen(kFile), m_list(levelList), m_registry(std::make_unique<EventSystem::EventRegistry>()) {
    if (Gfx::TextMan* text = Gfx::TextMan::Current()) {
        m_textGroupId = text->CreateTextGroup();
        m_textManSerial = text->Serial();
    }
    m_registry->Register(EventTypes::EventJoinSelectedGame::GetStaticType(), this,
                         &JoinMenuScreen::OnJoinSelectedGame);
    // Only buttons named "Text..." get their caption drawn by themselves;
    // the join button's name is fixed, so its caption is made here.
    if (auto join = m_buttons.FindButton("JoinGame"); join && !join->GetCaption().empty()) {
        float colour[4];
        CaptionColour(0, colour);
        auto t = CreateTextObj();
        t->SetColor(Gfx::Color4(colour[0], colour[1], colour[2], colour[3]));
        t->SetPosition(Geometry::Vector2(join->GetX(), join->GetY()));
        t->AddFormat(Gfx::DT_CENTER);
        t->SetShadowOffset(Geometry::Vector2(0.002f, 0.002f));
        t->SetShadowColor(Gfx::Color4(0, 0, 0, 1));
        t->SetFontId(kHeaderFont);
        t->SetText(join->GetCaption());
        t->BuildText();
        join->SetTextObj(t);
    }
    if (auto bar = m_buttons.FindButton("ServerSelect")) m_barHome = {bar->GetX(), bar->GetY(), bar->GetZ()};
    // Nothing can be joined before a host is heard.
    UpdateJoinButton();
}

JoinMenuScreen::~JoinMenuScreen() {
    // The bar was moved by the rows, not by a drag: the file keeps its place.
    if (auto bar = m_buttons.FindButton("ServerSelect")) {
        bar->SetPosition(m_barHome[0], m_barHome[1]);
        bar->SetZ(m_barHome[2]);
    }
    RemoveTextGroup();
    m_registry.reset();
}

void JoinMenuScreen::RemoveTextGroup() {
    if (m_textGroupId < 0) return;
    // The text manager may have gone with the device before this screen.
    if (Gfx::TextMan* text = Gfx::TextMan::Find(m_textManSerial)) text->RemoveTextGroup(m_textGroupId);
    m_textGroupId = -1;
}

void JoinMenuScreen::UpdateJoinButton() {
    auto bg = m_buttons.FindButton("ServerBG");
    auto join = m_buttons.FindButton("JoinGame");
    auto bar = m_buttons.FindButton("ServerSelect");
    if (m_list.CanJoin()) {
        if (join) join->SetStatic(false);
        if (bar && bg) {
            const float top = bg->GetY() - bg->GetExtY();
            bar->SetPosition(bg->GetX(), 2.0f * top + kHeaderOffset + kRowHeight * static_cast<float>(m_list.GetSelectedRow()) -
                                             0.055f);
            bar->SetZ(bg->GetZ() - 0.001f);
        }
    } else {
        if (join) join->SetStatic(true);
        if (bar) bar->SetPosition(0.0f, -1.6f);
    }
}

void JoinMenuScreen::OnUpdate(unsigned elapsedMs, bool isTop) {
    m_list.Age(elapsedMs);
    UpdateJoinButton();
    MenuScreen::OnUpdate(elapsedMs, isTop);
    DrawTable();
}

JoinMenuScreen::TableLayout JoinMenuScreen::LayOutTable(Gfx::TextMan& text, float boxWidth,
                                                        const std::vector<ServerList::RowTexts>& rows) {
    // Fonts have a size in pixels while the box is a part of the screen, so
    // the columns are measured at the screen's size: each as wide as its
    // widest text, set from the box's right edge, and the name takes what is
    // left. A screen too small for the texts draws the table smaller.
    int screenW = 0, screenH = 0;
    if (!text.BackBufferSize(screenW, screenH)) screenW = kNominalWidth;
    const float px = 1.0f / static_cast<float>(screenW);
    const auto measure = [&](int font, const std::string& s) {
        int w = 0, h = 0;
        return text.MeasureText(font, s, 0, w, h) ? static_cast<float>(w) * px : 0.0f;
    };
    std::array<float, kColumns> widest{};
    for (int c = 0; c < kColumns; ++c) widest[c] = measure(kHeaderFont, kHeaders[c]);
    float widestName = 0.0f;
    for (const ServerList::RowTexts& r : rows) {
        widestName = std::max(widestName, measure(kRowFont, r.name));
        widest[1] = std::max(widest[1], measure(kRowFont, r.mode));
        widest[2] = std::max(widest[2], measure(kRowFont, r.level));
        widest[3] = std::max(widest[3], measure(kRowFont, r.players));
    }
    // The name column keeps room for a short name at least (a long one is
    // shortened to what is left).
    widest[0] = std::max(widest[0], std::min(widestName, 2.0f * widest[0]));

    TableLayout t;
    const float margin = kMargin * boxWidth, gap = kGap * boxWidth;
    float texts = 0.0f;
    for (float w : widest) texts += w;
    const float room = boxWidth - 2.0f * margin - static_cast<float>(kColumns - 1) * gap;
    t.scale = texts > room && texts > 0.0f ? std::max(room, 0.0f) / texts : 1.0f;
    float x = boxWidth - margin;
    for (int c = kColumns - 1; c >= 1; --c) {
        x -= t.scale * widest[c];
        t.x[c] = x;
        x -= gap;
    }
    t.x[0] = margin;
    t.nameWidth = std::max(t.x[1] - gap - margin, 0.0f);
    t.pixel = px;
    return t;
}

void JoinMenuScreen::DrawTable() {
    Gfx::TextMan* text = Gfx::TextMan::Current();
    if (!text) return;
    // The whole table is made anew each frame from the rows.
    if (m_textGroupId >= 0 && Gfx::TextMan::Find(m_textManSerial) == text) text->RemoveTextGroup(m_textGroupId);
    m_textGroupId = text->CreateTextGroup();
    m_textManSerial = text->Serial();

    auto bg = m_buttons.FindButton("ServerBG");
    if (!bg) return;
    const float left = bg->GetX() - bg->GetExtX();
    const float header = bg->GetY() - bg->GetExtY() + kHeaderOffset;
    const size_t shown = std::min(m_list.Rows().size(), ServerList::RowsThatFit(bg->GetY(), bg->GetExtY()));
    std::vector<ServerList::RowTexts> rows;
    for (size_t i = 0; i < shown; ++i) rows.push_back(m_list.TextsOf(i));
    const TableLayout layout = LayOutTable(*text, 2.0f * bg->GetExtX(), rows);
    const int group = m_textGroupId;
    const auto put = [&](int font, const std::string& s, float x, float y, const Gfx::Color4& colour) {
        text->CreateShadowedText(font, s, Geometry::Vector2(left + x, y), colour, group);
        if (layout.scale >= 1.0f) return;
        // The shadow and the text just made.
        for (int id = text->LastTextId() - 1; id <= text->LastTextId(); ++id) {
            Gfx::TextEntry* entry = nullptr;
            if (text->GetText(group, id, entry)) entry->SetScale(layout.scale, layout.scale);
        }
    };
    for (int c = 0; c < kColumns; ++c) put(kHeaderFont, kHeaders[c], layout.x[c], header, kHeaderColour);

    for (size_t i = 0; i < rows.size(); ++i) {
        const float y = header + static_cast<float>(i + 1) * kRowHeight;
        const Gfx::Color4& colour =
            i == m_list.GetSelectedRow() ? kSelectedColour : (i % 2 == 0 ? kEvenRowColour : kOddRowColour);
        put(kRowFont, ShortenedToFit(*text, rows[i].name, layout.nameWidth / (layout.pixel * layout.scale)), layout.x[0],
            y, colour);
        put(kRowFont, rows[i].mode, layout.x[1], y, colour);
        put(kRowFont, rows[i].level, layout.x[2], y, colour);
        put(kRowFont, rows[i].players, layout.x[3], y, colour);
    }
}

std::string JoinMenuScreen::ShortenedToFit(Gfx::TextMan& text, const std::string& s, float pixels) {
    const auto width = [&](const std::string& t) {
        int w = 0, h = 0;
        return text.MeasureText(kRowFont, t, 0, w, h) ? static_cast<float>(w) : 0.0f;
    };
    if (width(s) <= pixels) return s;
    std::string head = s;
    while (!head.empty()) {
        // The last whole character: a UTF-8 sequence's trailing bytes, then its lead.
        while (!head.empty() && (static_cast<unsigned char>(head.back()) & 0xC0u) == 0x80u) head.pop_back();
        if (!head.empty()) head.pop_back();
        if (width(head + "...") <= pixels) return head + "...";
    }
    return std::string();
}

bool JoinMenuScreen::OnEvent(const EventSystem::IEvent& event) {
    if (const auto* r = dynamic_cast<const Input::EventIsReleased*>(&event)) {
        auto bg = m_buttons.FindButton("ServerBG");
        MouseCursor* cursor = GetMouseCursor();
        if (r->GetPayload()->command != "RIGHTCLICK" && bg && cursor &&
            m_list.Click(cursor->GetX(), cursor->GetY(), bg->GetX(), bg->GetY(), bg->GetExtX(), bg->GetExtY()))
            return true;
    }
    return m_buttons.OnInput(event);
}

bool JoinMenuScreen::OnJoinSelectedGame(const EventSystem::IEvent&) {
    m_list.Join();
    return true;
}

}  // namespace GameLogicView
