/*
 * Keeps screen text for drawing: fonts loaded by id, and text entries held in numbered groups,
 * where each entry measures itself lazily and turns its back-buffer fractions into a pixel sprite
 * transform when drawn. Each manager joins a process-wide list in the order made, so Current gives
 * the newest live one and Find resolves a serial without holding a pointer. Render batches every
 * visible group through one sprite between Begin and End, and draws nothing when the sprite, core
 * or device is missing or the back buffer has no size. After drawing it empties group 0. Device
 * loss and reset are passed on to the sprite and to each font that loaded.
 */
#include "gfx/TextMan.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "utility/Diagnostics.h"
#include "utility/HtmlLogger.h"

namespace Gfx {

namespace {

// Live text managers in the order made; the last is the one in use. Never
// destroyed: text objects held by other singletons ask it during exit.
std::vector<TextMan*>& Live() {
    // Made on first call, so the list exists before any manager registers, whatever order static
    // objects are built in.
    static auto* live = new std::vector<TextMan*>;
    return *live;
}

}  // namespace

// Packs as alpha, red, green, blue from the high byte down; e.g. Color4(1, 0.5, 0, 1) gives 255,
// 127, 0 and alpha 255, so 0xFFFF7F00.
uint32_t PackColor(const Color4& c) {
    auto byte = [](float f) -> uint32_t {
        // The negated test catches NaN because every comparison with NaN is false.
        if (!(f > 0.0f)) return 0;  // also NaN
        if (f >= 1.0f) return 255;
        return static_cast<uint32_t>(f * 255.0f);
    };
    return (byte(c.a) << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

// ---- TextEntry ----

void TextEntry::SetPosition(float x, float y) {
    position = Geometry::Vector2(x, y);
    // Only the transform goes stale: the laid-out rect is relative to the position, so moving
    // needs no new measurement.
    transformDirty = true;
}

void TextEntry::SetScale(float x, float y) {
    scale = Geometry::Vector2(x, y);
    transformDirty = true;
}

void TextEntry::SetRotation(float radians) {
    rotation = radians;
    transformDirty = true;
}

void TextEntry::SetSize(float width, float height) {
    size = Geometry::Vector2(width, height);
    // A fixed box adds vertical centring and word wrap to the format so the font fits the text
    // into the box.
    format |= DT_VCENTER | DT_WORDBREAK;
    fixedSize = true;
    layoutDirty = true;
}

// Position, text, colour and format are kept, including the flags SetSize added; only the fixed
// box and the scale and rotation go, and the next draw measures again.
void TextEntry::Reset() {
    layoutDirty = true;
    transformDirty = true;
    fixedSize = false;
    scale = Geometry::Vector2(1.0f, 1.0f);
    rotation = 0.0f;
}

void TextEntry::Layout(Sprite* sprite, int width, int height) {
    if (fixedSize) {
        // E.g. a 0.5 by 0.1 box on 800x600 gives halfW 200 and halfH 30, so rect -200,-30,200,30
        // around the position.
        const int halfW = static_cast<int>(static_cast<float>(width) * size.x) / 2;
        const int halfH = static_cast<int>(static_cast<float>(height) * size.y) / 2;
        rect = Rect{-halfW, -halfH, halfW, halfH};
        return;
    }
    rect = Rect{};
    // With DT_CALCRECT the font only measures, growing the empty rect from 0,0 to the text's
    // extent; without a font the rect stays empty.
    if (font) font->DrawText(sprite, text, -1, &rect, format | DT_CALCRECT, 0);
    // Starts at the position horizontally, centred on it vertically.
    const int half = rect.bottom / 2;
    rect.top -= half;
    rect.bottom -= half;
}

void TextEntry::Transform(int width, int height) {
    // Rotation and scale turn the rect about the entry's position; the translation is the position
    // in pixels, e.g. 0.5,0.25 on 800x600 gives 400,150.
    const float c = std::cos(rotation), s = std::sin(rotation);
    transform.a = c * scale.x;
    transform.b = s * scale.y;
    transform.c = -s * scale.x;
    transform.d = c * scale.y;
    transform.tx = position.x * static_cast<float>(width);
    transform.ty = position.y * static_cast<float>(height);
    transformDirty = false;
}

void TextEntry::Draw(Sprite* sprite, int width, int height) {
    // Fully transparent text is dropped before any measuring.
    if (colour.a == 0.0f) return;
    // An entry made with a font id that did not exist has nothing to draw with.
    if (!font) return;
    if (layoutDirty) {
        Layout(sprite, width, height);
        layoutDirty = false;
    }
    // Rebuilt on every draw from the current width and height, whatever transformDirty says.
    Transform(width, height);
    // Without a sprite, layout and transform are still brought up to date, but nothing is queued.
    if (!sprite) return;
    sprite->SetTransform(transform);
    font->DrawText(sprite, text, -1, &rect, format, PackColor(colour));
}

bool TextEntry::Bounds(Sprite* sprite, int width, int height, float& left, float& top, float& right, float& bottom) {
    if (!font || width <= 0 || height <= 0) return false;
    if (layoutDirty) {
        Layout(sprite, width, height);
        layoutDirty = false;
    }
    // Scales the rect about the position as Draw does, then orders the edges because a negative
    // scale swaps them: rect -200..200 with scale.x -1 at x 400 gives l 600 and r 200, so left
    // 200, right 600.
    const float x = position.x * static_cast<float>(width), y = position.y * static_cast<float>(height);
    const float l = x + static_cast<float>(rect.left) * scale.x, r = x + static_cast<float>(rect.right) * scale.x;
    const float t = y + static_cast<float>(rect.top) * scale.y, b = y + static_cast<float>(rect.bottom) * scale.y;
    left = std::min(l, r);
    right = std::max(l, r);
    top = std::min(t, b);
    bottom = std::max(t, b);
    return true;
}

// ---- TextMan ----

TextMan::TextMan(D3D9Core* core) : m_core(core) {
    // One counter for all managers; the pre-increment makes the first serial 1.
    static unsigned serials = 0;
    m_serial = ++serials;
    // At the back of the list, this manager is Current until it is destroyed or a newer one is
    // made.
    Live().push_back(this);
    // Only with a core does it hear of device loss and reset; a null core still gets a sprite from
    // Initialize.
    if (m_core) m_core->AddDeviceListener(this);
    Initialize();
}

TextMan::~TextMan() {
    if (m_core) m_core->RemoveDeviceListener(this);
    auto& live = Live();
    // When this was the newest, the one made before it becomes Current again.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    m_groups.clear();
    m_fonts.clear();
    m_sprite.reset();
}

TextMan* TextMan::Current() { return Live().empty() ? nullptr : Live().back(); }

TextMan* TextMan::Find(unsigned serial) {
    for (TextMan* t : Live())
        if (t->m_serial == serial) return t;
    return nullptr;
}

void TextMan::Initialize() {
    m_sprite = Sprite::Create(0);
    // Without a sprite Render skips the batch but still resets group 0.
    if (!m_sprite) GfxLog.Log(HtmlLogger::LOG_WARNING, "TextMan::Initialize: Sprite could not be created??");
}

void TextMan::LoadFont(int id, const std::string& filePath, const std::string& face, int size, int style) {
    std::string why;
    std::shared_ptr<Font> font = Font::Create(id, filePath, face, size, style, &why);
    if (!font) {
        // Without its font a text shows nothing at all: say so where it is seen.
        GfxLog.Log(HtmlLogger::LOG_WARNING, "TextMan::LoadFont: %s", why.c_str());
        Utility::ReportWarning("font " + std::to_string(id) + ": " + why);
    }
    // A failed load still stores its null font under the id, so RequestFont succeeds and hands out
    // null, and entries made with it draw nothing.
    m_fonts[id] = font;
    GfxLog.Log(HtmlLogger::LOG_INFO, "TextMan::LoadFont: Font %i loaded", id);
}

// On a miss `out` is left as it was.
bool TextMan::RequestFont(int id, std::shared_ptr<Font>& out) const {
    auto it = m_fonts.find(id);
    if (it == m_fonts.end()) {
        GfxLog.Log(HtmlLogger::LOG_WARNING, "TextMan::RequestFont: Font with id %i cannot be found", id);
        return false;
    }
    out = it->second;
    return true;
}

int TextMan::CreateTextGroup() {
    // The counter starts at 1, so a made group is never group 0.
    const int id = ++m_groupCounter;
    // The id may already exist when AddText created it first; clearing and showing make the group
    // fresh and visible either way.
    TextGroup& g = m_groups[id];
    g.entries.clear();
    g.visible = true;
    return id;
}

bool TextMan::RemoveTextGroup(int id) {
    auto it = m_groups.find(id);
    if (it == m_groups.end()) {
        GfxLog.Log(HtmlLogger::LOG_WARNING, "TextMan::RemoveTextGroup: Could not find group with id: %i", id);
        return false;
    }
    // Erasing frees the group's entries and ends any pointer GetText gave into it.
    m_groups.erase(it);
    return true;
}

int TextMan::CreateText(int fontId, const std::string& text, const Geometry::Vector2& position,
                        const Color4& colour, unsigned format, int groupId) {
    TextEntry e;
    // A failed lookup leaves e.font null; the entry is still added and just never drawn.
    RequestFont(fontId, e.font);
    e.text = text;
    e.position = position;
    e.colour = colour;
    e.format = format;
    return AddText(groupId, e);
}

void TextMan::CreateShadowedText(int fontId, const std::string& text, const Geometry::Vector2& position,
                                 const Color4& colour, int groupId, const Geometry::Vector2& offset,
                                 const Color4& shadowColour) {
    // Made first, the shadow gets the lower text id, and since a group's map is ordered by id it
    // is drawn under the text.
    CreateText(fontId, text, position + offset, shadowColour, DT_NOCLIP | DT_VCENTER, groupId);
    CreateText(fontId, text, position, colour, DT_NOCLIP | DT_VCENTER, groupId);
}

int TextMan::AddText(int groupId, const TextEntry& entry) {
    // One counter serves all groups, so a text id is unique within the manager; the entry is
    // stored as a copy.
    const int id = ++m_textCounter;
    // A group that comes into being here is not drawn until made visible;
    // except the one-frame group 0, which is always drawn.
    auto [it, made] = m_groups.try_emplace(groupId);
    if (made && groupId == 0) it->second.visible = true;
    it->second.entries[id] = entry;
    return id;
}

bool TextMan::GetText(int groupId, int textId, TextEntry*& out) {
    auto g = m_groups.find(groupId);
    if (g == m_groups.end()) {
        GfxLog.Log(HtmlLogger::LOG_WARNING, "TextMan::GetText: Group with id %i does not exit", groupId);
        return false;
    }
    auto e = g->second.entries.find(textId);
    if (e == g->second.entries.end()) {
        GfxLog.Log(HtmlLogger::LOG_WARNING, "TextMan::GetText: Text with id %i does not exit in group %i", textId,
                   groupId);
        return false;
    }
    // A std::map node never moves, so this pointer survives adds and removals of other entries.
    out = &e->second;
    return true;
}

bool TextMan::IsGroupVisible(int id) const {
    auto it = m_groups.find(id);
    return it != m_groups.end() && it->second.visible;
}

size_t TextMan::GroupSize(int id) const {
    auto it = m_groups.find(id);
    return it == m_groups.end() ? 0 : it->second.entries.size();
}

void TextMan::Render() {
    if (m_groups.empty()) return;
    const int w = m_core ? m_core->GetPresentParams().backBufferWidth : 0;
    const int h = m_core ? m_core->GetPresentParams().backBufferHeight : 0;
    // Drawing needs a sprite, a core, a device that is not lost and a back buffer with a size.
    Sprite* sprite = (m_sprite && m_core && !m_core->IsDeviceLost() && w > 0 && h > 0) ? m_sprite.get() : nullptr;
    if (sprite) {
        sprite->Begin(Sprite::kAlphaBlend | Sprite::kSortTexture, w, h);
        for (auto& [gid, group] : m_groups) {
            if (!group.visible) continue;
            for (auto& [tid, entry] : group.entries) entry.Draw(sprite, w, h);
        }
        sprite->End();
    }
    // Texts of group 0 last one frame.
    TextGroup fresh;
    fresh.visible = true;
    m_groups[0] = std::move(fresh);
}

bool TextMan::BackBufferSize(int& width, int& height) const {
    width = m_core ? m_core->GetPresentParams().backBufferWidth : 0;
    height = m_core ? m_core->GetPresentParams().backBufferHeight : 0;
    return width > 0 && height > 0;
}

bool TextMan::MeasureText(int fontId, const std::string& text, int wrapWidth, int& width, int& height) {
    auto it = m_fonts.find(fontId);
    if (it == m_fonts.end() || !it->second) return false;
    // A zero right edge lets the font widen the rect to the widest line; a positive wrap width
    // fixes the edge and turns on word wrap.
    Rect r{0, 0, std::max(wrapWidth, 0), 0};
    const unsigned format = DT_CALCRECT | (wrapWidth > 0 ? DT_WORDBREAK : 0u);
    // The font's return is the measured height; the width comes from the rect it widened.
    height = it->second->DrawText(m_sprite.get(), text, -1, &r, format, 0);
    width = r.right - r.left;
    return true;
}

bool TextMan::EntryBounds(TextEntry& entry, float& left, float& top, float& right, float& bottom) {
    int w = 0, h = 0;
    if (!BackBufferSize(w, h) || !entry.Bounds(m_sprite.get(), w, h, left, top, right, bottom)) return false;
    // E.g. a left edge at pixel 200 on an 800-wide buffer becomes 0.25.
    left /= static_cast<float>(w);
    right /= static_cast<float>(w);
    top /= static_cast<float>(h);
    bottom /= static_cast<float>(h);
    return true;
}

void TextMan::OnLostDevice() {
    if (m_sprite) m_sprite->OnLostDevice();
    // Fonts that failed to load are null and skipped.
    for (auto& [id, font] : m_fonts)
        if (font) font->OnLostDevice();
}

void TextMan::OnResetDevice() {
    if (m_sprite) m_sprite->OnResetDevice();
    for (auto& [id, font] : m_fonts)
        if (font) font->OnResetDevice();
}

}  // namespace Gfx
