/*
 * Keeps its own copy of every text attribute and mirrors it into a group of entries in the
 * graphics text manager. BuildText makes a fresh group holding an optional shadow entry, up to
 * three outline rim entries and the main entry. Each setter stores its value and then pushes it to
 * whatever entries exist. Every access goes through Manager(), which looks the manager up by the
 * serial saved at build time, so text that outlives its manager forgets its entry pointers instead
 * of using them. Text, font, format, shadow presence and outline need a new BuildText, while
 * colour, alpha, position, scale, rotation and box apply at once.
 */
#include "screens/TextObj.h"

#include <cmath>

#include "screens/TextEffectSystemRunner.h"

namespace GameLogicView {

TextObj::~TextObj() {
    // Removes the group only when its manager can still be found; otherwise the pointers are just
    // cleared.
    ReleaseTextGroup();
    m_runner.reset();
}

Gfx::TextMan* TextObj::Manager() {
    // Group id 0 means not built, so no lookup is needed.
    if (m_groupId == 0) return nullptr;
    // Looked up by serial, not kept as a pointer, so a manager that has been destroyed is not
    // found.
    Gfx::TextMan* man = Gfx::TextMan::Find(m_managerSerial);
    if (!man) {
        // The manager went first (tear-down): its entries went with it.
        m_groupId = 0;
        m_entry = m_shadow = nullptr;
        for (Gfx::TextEntry*& r : m_rim) r = nullptr;
    }
    return man;
}

Gfx::TextEntry* TextObj::GetTextEntry() { return Manager() ? m_entry : nullptr; }

Gfx::TextEntry* TextObj::GetShadowEntry() { return Manager() ? m_shadow : nullptr; }

void TextObj::ReleaseTextGroup() {
    Gfx::TextMan* man = Manager();
    if (!man) return;
    man->RemoveTextGroup(m_groupId);
    m_groupId = 0;
    m_entry = m_shadow = nullptr;
    for (Gfx::TextEntry*& r : m_rim) r = nullptr;
}

namespace {
// The outline's other three corners, as signs of the shadow offset.
const float kRimSigns[3][2] = {{-1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
}  // namespace

void TextObj::BuildText() {
    // Each build starts from a new group, so no entry from an earlier build stays behind.
    ReleaseTextGroup();
    // -1 is the default font id, meaning no font has been chosen.
    if (m_fontId == -1) return;
    Gfx::TextMan* man = Gfx::TextMan::Current();
    if (!man) return;
    // The serial ties this group to this manager even if Current() later returns another one.
    m_managerSerial = man->Serial();
    m_groupId = man->CreateTextGroup();
    const Geometry::Vector2 at = m_position + m_offset;
    // The squared length is compared with 0, so any non-zero offset, e.g. (0.002, 0), gives a
    // shadow.
    if (m_shadowOffset.x * m_shadowOffset.x + m_shadowOffset.y * m_shadowOffset.y != 0.0f) {
        const int id = man->CreateText(m_fontId, m_text, at + m_shadowOffset, m_shadowColour, m_format, m_groupId);
        man->GetText(m_groupId, id, m_shadow);
        // Rims exist only with both a shadow and the outline; offset (0.002, 0.003) puts them at
        // (-0.002, 0.003), (0.002, -0.003) and (-0.002, -0.003).
        for (int i = 0; i < 3 && m_outline; ++i) {
            const Geometry::Vector2 o(m_shadowOffset.x * kRimSigns[i][0], m_shadowOffset.y * kRimSigns[i][1]);
            const int rim = man->CreateText(m_fontId, m_text, at + o, m_shadowColour, m_format, m_groupId);
            man->GetText(m_groupId, rim, m_rim[i]);
        }
    }
    const int id = man->CreateText(m_fontId, m_text, at, m_colour, m_format, m_groupId);
    man->GetText(m_groupId, id, m_entry);
    if (m_entry) m_entry->SetRotation(m_rotation);
    if (m_shadow) m_shadow->SetRotation(m_rotation);
    for (Gfx::TextEntry* r : m_rim)
        if (r) r->SetRotation(m_rotation);
    // CreateText got the plain colours; these calls add the scale, the box size and the faded
    // alphas.
    UpdateScale();
    ApplyTextBox();
    UpdateColor();
}

void TextObj::UpdateColor() {
    if (!Manager()) return;
    if (m_entry) {
        m_entry->colour = m_colour;
        // Alpha 0.8 with multiplier 0.5 gives 0.4.
        m_entry->colour.a = m_colour.a * m_alphaMultiplier;
    }
    if (m_shadow) {
        // The shadow fades with the square of the text's alpha, so it goes first.
        m_shadow->colour = m_shadowColour;
        // Shadow alpha 1 with text alpha 0.5 and multiplier 1 gives 0.25, against 0.5 for the
        // text.
        m_shadow->colour.a = m_shadowColour.a * m_colour.a * m_colour.a * m_alphaMultiplier;
        for (Gfx::TextEntry* r : m_rim)
            if (r) r->colour = m_shadow->colour;
    }
}

void TextObj::UpdatePosition() {
    if (!Manager()) return;
    const Geometry::Vector2 at = m_position + m_offset;
    if (m_entry) m_entry->SetPosition(at.x, at.y);
    if (m_shadow) m_shadow->SetPosition(at.x + m_shadowOffset.x, at.y + m_shadowOffset.y);
    // Rims use the same corner signs as BuildText, so they keep their places around the text.
    for (int i = 0; i < 3; ++i)
        if (m_rim[i])
            m_rim[i]->SetPosition(at.x + m_shadowOffset.x * kRimSigns[i][0], at.y + m_shadowOffset.y * kRimSigns[i][1]);
}

void TextObj::UpdateScale() {
    if (!Manager()) return;
    if (m_entry) m_entry->SetScale(m_scale.x, m_scale.y);
    if (m_shadow) m_shadow->SetScale(m_scale.x, m_scale.y);
    for (Gfx::TextEntry* r : m_rim)
        if (r) r->SetScale(m_scale.x, m_scale.y);
}

void TextObj::ApplyTextBox() {
    // Until SetTextBox is called, the entries keep the size the manager gave them.
    if (!m_boxSet || !Manager()) return;
    if (m_entry) m_entry->SetSize(m_boxSize.x, m_boxSize.y);
    if (m_shadow) m_shadow->SetSize(m_boxSize.x, m_boxSize.y);
    for (Gfx::TextEntry* r : m_rim)
        if (r) r->SetSize(m_boxSize.x, m_boxSize.y);
}

bool TextObj::GetScreenBox(float& left, float& top, float& right, float& bottom) {
    Gfx::TextMan* man = Manager();
    if (!man || !m_entry || !man->EntryBounds(*m_entry, left, top, right, bottom)) return false;
    if (m_shadow) {
        const float dx = std::fabs(m_shadowOffset.x), dy = std::fabs(m_shadowOffset.y);
        // An outline widens every side by the offset's size; a plain shadow widens only the side
        // it points to. Offset (0.01, -0.02) without outline: right grows by 0.01, top moves up by
        // 0.02.
        left -= m_outline || m_shadowOffset.x < 0.0f ? dx : 0.0f;
        right += m_outline || m_shadowOffset.x > 0.0f ? dx : 0.0f;
        top -= m_outline || m_shadowOffset.y < 0.0f ? dy : 0.0f;
        bottom += m_outline || m_shadowOffset.y > 0.0f ? dy : 0.0f;
    }
    return true;
}

// Empty text counts as invisible even when built and opaque.
bool TextObj::IsVisible() { return Manager() && m_entry && m_colour.a * m_alphaMultiplier > 0.0f && !m_text.empty(); }

void TextObj::SetAlpha(float alpha) {
    // Stored even when not built, so the next BuildText applies it.
    m_colour.a = alpha;
    UpdateColor();
}

void TextObj::SetAlphaMultiplier(float multiplier) {
    m_alphaMultiplier = multiplier;
    UpdateColor();
}

void TextObj::SetColor(const Gfx::Color4& colour) {
    m_colour = colour;
    UpdateColor();
}

void TextObj::SetShadowColor(const Gfx::Color4& colour) {
    m_shadowColour = colour;
    UpdateColor();
}

void TextObj::SetPosition(const Geometry::Vector2& position) {
    m_position = position;
    UpdatePosition();
}

void TextObj::SetOffset(const Geometry::Vector2& offset) {
    m_offset = offset;
    UpdatePosition();
}

void TextObj::SetShadowOffset(const Geometry::Vector2& offset) {
    m_shadowOffset = offset;
    // Moves an existing shadow and rims; the shadow is only created or removed by BuildText.
    UpdatePosition();
}

void TextObj::SetScale(float x, float y) {
    m_scale = Geometry::Vector2(x, y);
    UpdateScale();
}

void TextObj::SetRotation(float radians) {
    // Kept before the manager check, so BuildText reapplies it to the new entries.
    m_rotation = radians;
    if (!Manager()) return;
    if (m_entry) m_entry->SetRotation(radians);
    if (m_shadow) m_shadow->SetRotation(radians);
    for (Gfx::TextEntry* r : m_rim)
        if (r) r->SetRotation(radians);
}

void TextObj::SetTextBox(float width, float height) {
    m_boxSize = Geometry::Vector2(width, height);
    // The flag keeps the box across rebuilds, since BuildText calls ApplyTextBox.
    m_boxSet = true;
    ApplyTextBox();
}

void TextObj::StopEffects() {
    if (!m_runner) return;
    // Keep the runner alive while it stops, whoever else lets go of it.
    std::shared_ptr<TextEffectSystemRunner> runner = m_runner;
    runner->Stop();
    m_runner.reset();
}

}  // namespace GameLogicView
