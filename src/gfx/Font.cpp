/*
 * Turns UTF-8 text into textured quads, using FreeType to rasterise glyphs into one byte-per-texel
 * atlas that a sprite batch draws from. Font::Create opens and sizes a face and shares one
 * FreeType instance among all live fonts. GetGlyph caches glyph metrics by code point; on a miss
 * it renders the glyph and shelf-packs it into the atlas. The atlas doubles in size up to a cap
 * and, once full, is wiped, which bumps a generation counter. DrawText splits the text into
 * paragraphs and wrapped lines and measures their ink extents, then either reports the block's box
 * or aligns, clips and queues quads on a Sprite, which maps their corners through its affine
 * transform. The GPU texture is rebuilt whole when it is stale or lost; otherwise each new glyph
 * is uploaded into it in place.
 */
#include "gfx/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/GLSprite.h"

namespace Gfx {

namespace {

// The atlas begins at this many texels per side and doubles one side at a time, never past
// kAtlasMax.
constexpr int kAtlasStart = 256;
constexpr int kAtlasMax = 4096;
// A glyph wider or taller than this many character cells is refused.
constexpr int kMostCellsPerGlyph = 4;
constexpr uint32_t kReplacement = 0xFFFD;

// UTF-8 to code points; every byte that does not start a well-formed
// sequence (overlong, surrogate, beyond U+10FFFF, cut short) becomes U+FFFD.
void DecodeUtf8(const char* s, size_t n, std::vector<uint32_t>& out) {
    // The lead byte sets how many continuation bytes follow and the smallest code point that
    // length may encode, so overlong forms fail the check below.
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t cp = 0, min = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // All continuation bytes must lie inside the n bytes given; a sequence cut off at the end
        // fails here.
        bool ok = i + static_cast<size_t>(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        // A bad sequence consumes only its lead byte, so each stray continuation byte after it
        // becomes its own U+FFFD. For example, C0 80 decodes to 0, below the minimum 0x80, and
        // yields two replacements.
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
}

// Word wrapping breaks only at these two characters.
bool IsSpace(uint32_t cp) { return cp == ' ' || cp == '\t'; }

}  // namespace

// ---- Sprite ----

Sprite::Sprite(int id) : m_id(id), m_batch(new Platform::SpriteBatch) {}

Sprite::~Sprite() = default;

// Returns null when the platform batch cannot be created.
std::shared_ptr<Sprite> Sprite::Create(int id) {
    std::shared_ptr<Sprite> s(new Sprite(id));
    if (!s->m_batch->Create()) return nullptr;
    return s;
}

// Resets the transform to its default, so a transform set before Begin does not carry over.
void Sprite::Begin(unsigned flags, int width, int height) {
    m_flags = flags;
    m_begun = true;
    m_transform = SpriteTransform();
    m_batch->SetViewport(width, height);
}

// Corners run top-left, top-right, bottom-right, bottom-left, and each maps to (a*x + b*y + tx,
// c*x + d*y + ty).
void Sprite::AddQuad(unsigned texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                     uint32_t argb) {
    const SpriteTransform& t = m_transform;
    Platform::SpriteVertex c[4] = {{x0, y0, u0, v0, argb}, {x1, y0, u1, v0, argb}, {x1, y1, u1, v1, argb},
                                   {x0, y1, u0, v1, argb}};
    // Unscaled, unrotated text lands on whole pixels, so it stays sharp.
    const bool plain = t.a == 1.0f && t.d == 1.0f && t.b == 0.0f && t.c == 0.0f;
    // With no scale or rotation, a translation of 10.4 becomes 10, so every texel falls on one
    // pixel.
    const float tx = plain ? std::round(t.tx) : t.tx;
    const float ty = plain ? std::round(t.ty) : t.ty;
    for (auto& v : c) {
        const float x = v.x, y = v.y;
        v.x = t.a * x + t.b * y + tx;
        v.y = t.c * x + t.d * y + ty;
    }
    m_batch->AddQuad(texture, c);
}

// Sorting by texture is done only when kSortTexture was among the flags given to Begin.
void Sprite::Flush() { m_batch->Flush((m_flags & kSortTexture) != 0); }

void Sprite::End() {
    Flush();
    m_begun = false;
}

int Sprite::DrawCalls() const { return m_batch->DrawCalls(); }

// The batch is released with the device and rebuilt by OnResetDevice, whose result is not checked.
void Sprite::OnLostDevice() { m_batch->Release(); }

void Sprite::OnResetDevice() { m_batch->Create(); }

// ---- Font ----

struct Font::Library {
    FT_Library lib = nullptr;
    ~Library() {
        if (lib) FT_Done_FreeType(lib);
    }
    // A function-static weak_ptr lets every live Font share one FreeType instance. When the last
    // font goes, the destructor shuts FreeType down, and the next call starts it again.
    static std::shared_ptr<Library> Get() {
        static std::weak_ptr<Library> shared;
        std::shared_ptr<Library> l = shared.lock();
        if (l) return l;
        l = std::make_shared<Library>();
        if (FT_Init_FreeType(&l->lib) != 0) {
            // Clearing the handle after a failed start keeps the destructor from calling
            // FT_Done_FreeType on it.
            l->lib = nullptr;
            return nullptr;
        }
        shared = l;
        return l;
    }
};

// Each failure path releases any face it opened, writes a reason only when error is non-null, and
// returns null.
std::shared_ptr<Font> Font::Create(int id, const std::string& path, const std::string& face, int size, int style,
                                   std::string* error) {
    std::shared_ptr<Library> lib = Library::Get();
    if (!lib) {
        if (error) *error = "FreeType could not start";
        return nullptr;
    }
    FT_Face ftFace = nullptr;
    if (FT_New_Face(lib->lib, path.c_str(), 0, &ftFace) != 0 || !ftFace) {
        if (error) *error = "cannot read font file " + path;
        return nullptr;
    }
    if (!FT_IS_SCALABLE(ftFace)) {
        FT_Done_Face(ftFace);
        if (error) *error = "not a scalable font: " + path;
        return nullptr;
    }
    // The size is the character cell: ascent plus descent, as the data means it.
    const int cell = std::clamp(size, 1, 512);
    FT_Size_RequestRec req;
    std::memset(&req, 0, sizeof req);
    req.type = FT_SIZE_REQUEST_TYPE_CELL;
    // The size request is in 26.6 fixed point: a 20 pixel cell becomes 1280.
    req.height = static_cast<FT_Long>(cell) * 64;
    if (FT_Request_Size(ftFace, &req) != 0) {
        FT_Done_Face(ftFace);
        if (error) *error = "font cannot be sized: " + path;
        return nullptr;
    }
    // The result is ignored; if the face has no Unicode charmap, lookups go through whichever
    // charmap is already selected.
    FT_Select_Charmap(ftFace, FT_ENCODING_UNICODE);

    std::shared_ptr<Font> f(new Font());
    f->m_lib = lib;
    f->m_ftFace = ftFace;
    f->m_id = id;
    f->m_path = path;
    f->m_faceName = face;
    f->m_size = cell;
    f->m_style = style;
    const bool wantBold = style == kBold || style == kBoldItalic;
    const bool wantItalic = style == kItalic || style == kBoldItalic;
    // Synthetic bold or italic is applied only when the style asks for it and the face does not
    // already carry that style.
    f->m_fakeBold = wantBold && !(ftFace->style_flags & FT_STYLE_FLAG_BOLD);
    f->m_fakeItalic = wantItalic && !(ftFace->style_flags & FT_STYLE_FLAG_ITALIC);
    const FT_Size_Metrics& m = ftFace->size->metrics;
    // Rounds the 26.6 metrics up to whole pixels: an ascender of 1000 (15.625 px) gives 16. The
    // descender is negative, hence the negation.
    f->m_ascent = static_cast<int>((m.ascender + 63) >> 6);
    const int descent = static_cast<int>((-m.descender + 63) >> 6);
    f->m_lineHeight = std::max(1, f->m_ascent + descent);
    f->m_atlasW = f->m_atlasH = kAtlasStart;
    // The atlas is row-major with a stride of m_atlasW, and each texel holds one coverage byte.
    f->m_atlas.assign(static_cast<size_t>(kAtlasStart) * kAtlasStart, 0);
    f->m_texture.reset(new Platform::AlphaTexture);
    return f;
}

// The texture is released before the face, and the face before the shared library that m_lib may
// still hold.
Font::~Font() {
    m_texture.reset();
    if (m_ftFace) FT_Done_Face(static_cast<FT_Face>(m_ftFace));
}

unsigned Font::AtlasTexture() const { return m_texture ? m_texture->Id() : 0; }

// Glyph index 0 is the face's missing-glyph slot, so only a nonzero index counts as present.
bool Font::HasGlyph(uint32_t codePoint) const {
    return FT_Get_Char_Index(static_cast<FT_Face>(m_ftFace), codePoint) != 0;
}

void Font::OnLostDevice() {
    // The texels stay in memory; the texture is made again when next drawn.
    if (m_texture) m_texture->Release();
}

// A full upload happens when no texture exists yet or when growth or a wipe marked it stale;
// otherwise GetGlyph has already uploaded each new glyph.
void Font::EnsureTexture() {
    if (!m_texture) return;
    if (m_texture->Id() == 0 || m_textureStale) {
        m_texture->Allocate(m_atlasW, m_atlasH, m_atlas.data());
        m_textureStale = false;
    }
}

// Shelf packing: glyphs fill a row left to right, and a new shelf starts below the tallest item of
// the current one. On success it returns the top-left texel in x and y; on false, callers give the
// glyph no ink.
bool Font::Place(int w, int h, int& x, int& y, Sprite* sprite) {
    const int pw = w + 1, ph = h + 1;  // one texel apart, so filtering never bleeds
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Something larger than the atlas, with the atlas already at its cap, can never fit, so it
        // fails at once.
        if (pw > m_atlasW || ph > m_atlasH) {
            if (m_atlasW >= kAtlasMax && m_atlasH >= kAtlasMax) return false;
        }
        for (;;) {
            // In a 256 wide atlas with m_shelfX at 250, a 9 wide glyph needs 10 texels, so it
            // moves to a new shelf.
            if (m_shelfX + pw > m_atlasW) {
                m_shelfY += m_shelfH;
                m_shelfX = 0;
                m_shelfH = 0;
            }
            if (m_shelfY + ph <= m_atlasH && pw <= m_atlasW) {
                x = m_shelfX;
                y = m_shelfY;
                m_shelfX += pw;
                m_shelfH = std::max(m_shelfH, ph);
                return true;
            }
            // Grow: the shorter side doubles; texels keep their places.
            if (m_atlasW >= kAtlasMax && m_atlasH >= kAtlasMax) break;
            int nw = m_atlasW, nh = m_atlasH;
            // Widen when width is the shorter side or height is capped: 256x256 becomes 512x256,
            // then 512x512, and so on.
            if ((m_atlasW <= m_atlasH && m_atlasW < kAtlasMax) || m_atlasH >= kAtlasMax)
                nw = std::min(m_atlasW * 2, kAtlasMax);
            else
                nh = std::min(m_atlasH * 2, kAtlasMax);
            std::vector<uint8_t> grown(static_cast<size_t>(nw) * static_cast<size_t>(nh), 0);
            // Rows are copied one by one because the row stride changes when the width does.
            for (int row = 0; row < m_atlasH; ++row)
                std::memcpy(&grown[static_cast<size_t>(row) * static_cast<size_t>(nw)],
                            &m_atlas[static_cast<size_t>(row) * static_cast<size_t>(m_atlasW)],
                            static_cast<size_t>(m_atlasW));
            // A wider atlas gives the current shelf room again.
            m_atlas.swap(grown);
            m_atlasW = nw;
            m_atlasH = nh;
            // Staleness is marked only when a texture exists, so EnsureTexture reallocates it at
            // the new size.
            if (m_texture && m_texture->Id()) m_textureStale = true;
        }
        // Full at the largest size: draw what is queued, then start afresh.
        if (sprite && sprite->InBatch()) sprite->Flush();
        std::fill(m_atlas.begin(), m_atlas.end(), 0);
        m_glyphs.clear();
        m_shelfX = m_shelfY = m_shelfH = 0;
        // The new generation tells DrawText that glyphs it laid out earlier have lost their places
        // in the atlas.
        ++m_generation;
        if (m_texture && m_texture->Id()) m_textureStale = true;
    }
    return false;
}

// A size of 20 with ascent 16 gives a box 10 wide and 12 tall with a 1 texel border and an advance
// of 12. Top equals the height, so the box sits on the baseline.
void Font::MissingBox(Glyph& g, Sprite* sprite) {
    // The font's own missing-glyph shape is empty: a hollow box of our own.
    const int w = std::max(3, m_size / 2);
    const int h = std::max(3, (m_ascent * 3) / 4);
    const int t = std::max(1, m_size / 16);
    g.left = t;
    g.top = h;
    g.advance = w + 2 * t;
    g.w = w;
    g.h = h;
    // If there is no room, the advance is kept but nothing is drawn.
    if (!Place(w, h, g.x, g.y, sprite)) {
        g.w = g.h = 0;
        return;
    }
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            const bool edge = xx < t || yy < t || xx >= w - t || yy >= h - t;
            m_atlas[static_cast<size_t>(g.y + yy) * static_cast<size_t>(m_atlasW) + static_cast<size_t>(g.x + xx)] =
                edge ? 255 : 0;
        }
}

// Always returns true. Every failure ends in a missing box or in a glyph with an advance but no
// ink.
bool Font::Rasterise(uint32_t codePoint, Glyph& g, Sprite* sprite) {
    FT_Face face = static_cast<FT_Face>(m_ftFace);
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    // FT_LOAD_NO_BITMAP skips embedded bitmaps, so the synthetic styling and rendering below work
    // on outlines.
    bool ok = FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0;
    // No real glyph is many cells across or moves the pen that far: one that
    // does comes from damaged metrics and would cost a huge bitmap and the
    // whole atlas for each letter, every frame. It shows as a missing glyph.
    const FT_Pos most = static_cast<FT_Pos>(kMostCellsPerGlyph * m_size + 16) * 64;
    if (ok && (face->glyph->metrics.width > most || face->glyph->metrics.height > most ||
               std::abs(face->glyph->advance.x) > most))
        ok = false;
    if (ok) {
        if (m_fakeBold) FT_GlyphSlot_Embolden(face->glyph);
        if (m_fakeItalic) FT_GlyphSlot_Oblique(face->glyph);
        ok = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0;
    }
    const FT_Bitmap& bm = face->glyph->bitmap;
    // A failed load or render, or the missing-glyph slot rendering empty, is drawn as a box; a
    // missing-glyph slot with visible ink is drawn as the font shows it.
    if (!ok || (index == 0 && (bm.width == 0 || bm.rows == 0))) {
        MissingBox(g, sprite);
        return true;
    }
    // Rounds the 26.6 advance to the nearest pixel: 600 (9.375 px) gives 9.
    g.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    g.left = face->glyph->bitmap_left;
    g.top = face->glyph->bitmap_top;
    g.w = static_cast<int>(bm.width);
    g.h = static_cast<int>(bm.rows);
    // Empty bitmaps, such as a space, keep their advance; any pixel mode other than 8-bit gray is
    // dropped rather than copied.
    if (g.w == 0 || g.h == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
        g.w = g.h = 0;
        return true;
    }
    if (!Place(g.w, g.h, g.x, g.y, sprite)) {
        g.w = g.h = 0;
        return true;
    }
    for (int row = 0; row < g.h; ++row) {
        // With a negative pitch the rows are stored bottom to top, so top row r is read from
        // stored row h-1-r.
        const unsigned char* src = bm.pitch >= 0 ? bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch
                                                 : bm.buffer + static_cast<ptrdiff_t>(g.h - 1 - row) * -bm.pitch;
        std::memcpy(&m_atlas[static_cast<size_t>(g.y + row) * static_cast<size_t>(m_atlasW) + static_cast<size_t>(g.x)],
                    src, static_cast<size_t>(g.w));
    }
    return true;
}

// The returned reference lives in m_glyphs, which a wipe inside a later Place clears, so callers
// copy the Glyph before asking for another.
const Font::Glyph& Font::GetGlyph(uint32_t codePoint, Sprite* sprite) {
    auto it = m_glyphs.find(codePoint);
    if (it != m_glyphs.end()) return it->second;
    Glyph g;
    Rasterise(codePoint, g, sprite);
    // A live, current texture gets only the new glyph's rectangle; a stale one is rebuilt whole by
    // EnsureTexture instead.
    if (g.w > 0 && g.h > 0 && m_texture && m_texture->Id() && !m_textureStale)
        m_texture->Upload(g.x, g.y, g.w, g.h, &m_atlas[static_cast<size_t>(g.y) * static_cast<size_t>(m_atlasW) +
                                                        static_cast<size_t>(g.x)],
                          m_atlasW);
    return m_glyphs.emplace(codePoint, g).first->second;
}

namespace {

struct LaidGlyph {
    // A copy, so it stays valid after m_glyphs is cleared.
    Font::Glyph g;
    int pen;  // from the line's start
};

struct Line {
    std::vector<LaidGlyph> glyphs;
    int advance = 0;   // the pen after the last glyph
    int inkLeft = 0;   // <= 0: ink left of the start
    int inkRight = 0;  // >= advance when ink passes the pen
    // inkLeft starts at 0 and inkRight at the advance or beyond, so the width covers both the pen
    // span and any overhanging ink. A first glyph with left -2 gives inkLeft -2.
    int Width() const { return inkRight - inkLeft; }
};

}  // namespace

int Font::DrawText(Sprite* sprite, const std::string& text, int count, Rect* rect, unsigned format, uint32_t argb) {
    if (!rect || !m_ftFace) return 0;
    // count is in bytes, and a negative count means the whole string.
    const size_t n = count < 0 ? text.size() : std::min(text.size(), static_cast<size_t>(count));
    std::vector<uint32_t> cps;
    cps.reserve(n);
    DecodeUtf8(text.data(), n, cps);

    const bool calc = (format & DT_CALCRECT) != 0;
    const bool single = (format & DT_SINGLELINE) != 0;
    const bool wrap = (format & DT_WORDBREAK) != 0 && !single;
    const int wrapWidth = rect->right - rect->left;

    std::vector<Line> lines;
    // Layout; run again if the atlas had to start afresh part way through,
    // since glyphs placed before that are gone from it.
    for (int pass = 0; pass < 2; ++pass) {
        // If a wipe happens during this pass, the layout runs once more. The loop never runs a
        // third pass.
        const unsigned generation = m_generation;
        lines.clear();
        if (cps.empty()) break;
        // Paragraphs end at line breaks (CR LF, LF or CR); one line ignores them.
        std::vector<std::vector<uint32_t>> paragraphs(1);
        for (size_t i = 0; i < cps.size(); ++i) {
            const uint32_t c = cps[i];
            if (c == '\r' || c == '\n') {
                if (c == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n') ++i;
                if (!single) paragraphs.emplace_back();
                continue;
            }
            if (c < 0x20 && c != '\t') continue;  // other control characters draw nothing
            // A tab is laid out as one space.
            paragraphs.back().push_back(c == '\t' ? ' ' : c);
        }
        auto advanceOf = [&](uint32_t c) { return GetGlyph(c, sprite).advance; };
        for (const auto& para : paragraphs) {
            std::vector<std::vector<uint32_t>> split;
            if (!wrap) {
                split.push_back(para);
            } else {
                // Greedy: words join the line while they fit; the spaces at a
                // break are dropped; a word wider than the box has a line of its own.
                std::vector<uint32_t> line;
                int width = 0;
                size_t i = 0;
                bool first = true;
                // Each step takes a run of spaces [i, s) and the word after it [s, e). Only the
                // paragraph's first line keeps its leading spaces. With advances of 10 and a width
                // of 50, "aaa bbb" needs 30 + 10 + 30 = 70, so "bbb" starts a new line.
                while (i < para.size()) {
                    size_t s = i;
                    while (s < para.size() && IsSpace(para[s])) ++s;
                    size_t e = s;
                    while (e < para.size() && !IsSpace(para[e])) ++e;
                    int spaceW = 0, wordW = 0;
                    for (size_t k = i; k < s; ++k) spaceW += advanceOf(para[k]);
                    for (size_t k = s; k < e; ++k) wordW += advanceOf(para[k]);
                    const bool fits = width + spaceW + wordW <= wrapWidth;
                    if (line.empty() && first) {
                        line.insert(line.end(), para.begin() + static_cast<std::ptrdiff_t>(i),
                                    para.begin() + static_cast<std::ptrdiff_t>(e));
                        width = spaceW + wordW;
                        first = false;
                    } else if (line.empty()) {
                        line.insert(line.end(), para.begin() + static_cast<std::ptrdiff_t>(s),
                                    para.begin() + static_cast<std::ptrdiff_t>(e));
                        width = wordW;
                    } else if (fits) {
                        line.insert(line.end(), para.begin() + static_cast<std::ptrdiff_t>(i),
                                    para.begin() + static_cast<std::ptrdiff_t>(e));
                        width += spaceW + wordW;
                    } else {
                        split.push_back(line);
                        line.assign(para.begin() + static_cast<std::ptrdiff_t>(s),
                                    para.begin() + static_cast<std::ptrdiff_t>(e));
                        width = wordW;
                    }
                    i = e;
                }
                split.push_back(line);
            }
            for (const auto& cl : split) {
                Line line;
                int pen = 0;
                for (uint32_t c : cl) {
                    const Glyph& g = GetGlyph(c, sprite);
                    line.glyphs.push_back({g, pen});
                    if (g.w > 0) {
                        line.inkLeft = std::min(line.inkLeft, pen + g.left);
                        line.inkRight = std::max(line.inkRight, pen + g.left + g.w);
                    }
                    pen += g.advance;
                }
                line.advance = pen;
                // Trailing spaces widen the line even though they leave no ink.
                line.inkRight = std::max(line.inkRight, pen);
                lines.push_back(std::move(line));
            }
        }
        if (generation == m_generation) break;
    }

    int maxWidth = 0;
    for (const Line& l : lines) maxWidth = std::max(maxWidth, l.Width());
    // The block is as wide as its widest line and as tall as its line count times the line height.
    const int blockHeight = static_cast<int>(lines.size()) * m_lineHeight;

    if (calc) {
        // The horizontal alignment keeps its anchor: centred text stays
        // centred on the box's middle, right-aligned text on its right edge.
        if (format & DT_CENTER) {
            // With left 0, right 100 and width 40, the box becomes 30 to 70.
            rect->left = (rect->left + rect->right - maxWidth) / 2;
            rect->right = rect->left + maxWidth;
        } else if (format & DT_RIGHT) {
            rect->left = rect->right - maxWidth;
        } else {
            rect->right = rect->left + maxWidth;
        }
        rect->bottom = rect->top + blockHeight;
        return blockHeight;
    }
    // With no sprite, no lines or zero alpha, nothing is queued, but the height is still returned.
    if (!sprite || lines.empty() || (argb >> 24) == 0) return blockHeight;

    EnsureTexture();
    const unsigned texture = AtlasTexture();
    if (!texture) return blockHeight;
    const bool clip = (format & DT_NOCLIP) == 0;
    int top = rect->top;
    // Alignment moves the whole block: a 100 tall box and a 40 tall block put the top 30 below
    // rect->top.
    if (format & DT_VCENTER)
        top = rect->top + (rect->Height() - blockHeight) / 2;
    else if (format & DT_BOTTOM)
        top = rect->bottom - blockHeight;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (rect->Width() - line.Width()) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - line.Width();
        // Shifts the pen origin so the ink's left edge, not the pen start, lands on x: inkLeft -2
        // and x 10 give origin 12.
        const int origin = x - line.inkLeft;
        const int baseline = top + static_cast<int>(li) * m_lineHeight + m_ascent;
        for (const LaidGlyph& lg : line.glyphs) {
            const Glyph& g = lg.g;
            if (g.w <= 0 || g.h <= 0) continue;
            float x0 = static_cast<float>(origin + lg.pen + g.left), y0 = static_cast<float>(baseline - g.top);
            float x1 = x0 + static_cast<float>(g.w), y1 = y0 + static_cast<float>(g.h);
            // Texture coordinates are in atlas texels and match the quad one to one before the
            // sprite transform.
            float u0 = static_cast<float>(g.x), v0 = static_cast<float>(g.y);
            float u1 = u0 + static_cast<float>(g.w), v1 = v0 + static_cast<float>(g.h);
            if (clip) {
                const float l = static_cast<float>(rect->left), t = static_cast<float>(rect->top);
                const float r = static_cast<float>(rect->right), b = static_cast<float>(rect->bottom);
                // Clipping trims texture coordinates by the same amount as the edge, so the
                // visible texels keep their places: x0 5 against a left of 10 moves u0 up by 5.
                if (x0 < l) u0 += l - x0, x0 = l;
                if (y0 < t) v0 += t - y0, y0 = t;
                if (x1 > r) u1 -= x1 - r, x1 = r;
                if (y1 > b) v1 -= y1 - b, y1 = b;
                // A glyph wholly outside the box is skipped.
                if (x1 <= x0 || y1 <= y0) continue;
            }
            sprite->AddQuad(texture, x0, y0, x1, y1, u0, v0, u1, v1, argb);
        }
    }
    return blockHeight;
}

}  // namespace Gfx
