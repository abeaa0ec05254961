// The textures: world surfaces (blocks, ground, sky, bomb, flag), team
// pictures, interface pieces (buttons, cursor, arrows, toggles, HUD icons and
// markers, battery gauge, splash and win screens) and particle sprites. Each
// entry below is a file name, a size and the code that paints it. Colours of
// the two teams: Angel light, white-gold and blue; Demon red and dark.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Canvas.h"
#include "Generators.h"

namespace GenData {

namespace {

// Paints every generated texture into a Canvas and writes it out as PNG. Textures() lists one
// entry per file, giving its name, its size, whether the PNG keeps alpha, and the painter to run;
// the six sky faces are appended last, each with its face index. GenerateTextures gives each entry
// a fresh canvas, runs the painter, and hands the PNG bytes to WriteIfChanged under
// dataDir/Textures/. Most painters first set every pixel with Paint and then layer distance-shape
// fills in order, so later shapes cover earlier ones. The only state the painters share is the
// constant palette, and each sizes itself from the canvas dimensions.
constexpr float kPi = 3.14159265f;

// Palette shared by the world, emblem, HUD and screen painters; kInk is the near-black used for
// outlines and dark glyphs.
const Rgba kWhite{1, 1, 1, 1};
const Rgba kGold{1.0f, 0.82f, 0.35f, 1};
const Rgba kAngelBlue{0.45f, 0.68f, 1.0f, 1};
const Rgba kAngelSky{0.82f, 0.9f, 1.0f, 1};
const Rgba kDemonRed{0.85f, 0.12f, 0.1f, 1};
const Rgba kDemonDark{0.16f, 0.05f, 0.06f, 1};
const Rgba kInk{0.06f, 0.07f, 0.1f, 1};

// ---- world surfaces ----

// Near white with a bevel, so the material's colour shows through.
void BlockFace(Canvas& c) {
    // The face is assumed square: only the width is read, and x and y both run from 0 to n.
    const float n = static_cast<float>(c.Width());
    c.Paint([&](float x, float y) {
        // The noise is centred by subtracting 0.5 and scaled by 0.08, so the grain only ripples
        // the base grey of 0.9 slightly.
        const float grain = (Fbm(x / 8.0f, y / 8.0f, 8, 3, 3) - 0.5f) * 0.08f;
        float v = 0.9f + grain;
        // edge is the distance to the nearest border. Within 5 px the anti-diagonal splits the
        // bevel. For n = 64, pixel (2, 30) has x < 34 and gets 1.0, while pixel (62, 30) gets
        // 0.68.
        const float edge = std::min(std::min(x, y), std::min(n - x, n - y));
        if (edge < 5.0f) v = (x < n - y) ? 1.0f : 0.68f;  // lit top-left, shaded bottom-right
        // Checked after the bevel, so the outermost 1.5 px become a 0.5 outline whichever half
        // they lie in.
        if (edge < 1.5f) v = 0.5f;
        return Rgba{v, v, v, 1};
    });
}

// Grass, tileable.
void Grass(Canvas& c) {
    c.Paint([&](float x, float y) {
        // Large-scale noise picks between the dark and light greens, and a per-pixel hash then
        // scales the brightness by 0.9 + 0.2 × hash.
        const float big = Fbm(x / 32.0f, y / 32.0f, 4, 11, 3);
        const float fine = Hash(static_cast<int>(x), static_cast<int>(y), 12);
        const Rgba dark{0.22f, 0.42f, 0.14f, 1}, light{0.42f, 0.66f, 0.24f, 1};
        Rgba col = Mix(dark, light, big);
        col = Scaled(col, 0.9f + fine * 0.2f);
        return col;
    });
}

// Sky box faces in the built-in cube's face order; each pixel is coloured by
// its direction, so the six pictures meet without seams.
void SkyFace(Canvas& c, int face) {
    // Corners of the face (top left, top right, bottom left) seen from inside the unit cube.
    static const float kCorners[6][9] = {
        {-1, 1, 1, 1, 1, 1, -1, -1, 1},   {1, 1, 1, 1, 1, -1, 1, -1, 1},   {1, 1, -1, -1, 1, -1, 1, -1, -1},
        {-1, 1, -1, -1, 1, 1, -1, -1, -1}, {-1, 1, -1, 1, 1, -1, -1, 1, 1}, {-1, -1, 1, 1, -1, 1, -1, -1, -1},
    };
    // face indexes kCorners directly, so it must be 0 to 5. Each row holds three xyz corners: top
    // left, top right and bottom left.
    const float* k = kCorners[face];
    const float n = static_cast<float>(c.Width());
    const float sun[3] = {0.42f, 0.55f, 0.72f};
    c.Paint([&](float px, float py) {
        const float u = px / n, v = py / n;
        float d[3];
        // The pixel's direction is the top-left corner plus u times the top edge plus v times the
        // left edge. For face 0 at u = v = 0.5 this gives (-1,1,1) + (1,0,0) + (0,-1,0) = (0,0,1),
        // straight along +z.
        for (int i = 0; i < 3; ++i) d[i] = k[i] + (k[3 + i] - k[i]) * u + (k[6 + i] - k[i]) * v;
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // After normalising, d[1] is the sine of the elevation. Neighbouring faces compute the
        // same colour for the same direction, which is why no seams appear.
        for (float& e : d) e /= len;
        const float up = d[1];
        const Rgba zenith{0.2f, 0.4f, 0.82f, 1}, horizon{0.72f, 0.84f, 0.96f, 1}, below{0.55f, 0.6f, 0.66f, 1};
        // Above the horizon the zenith blue rises as up^0.6, so up = 0.5 is already about 66 %
        // zenith. Below it, the colour fades to grey within 0.15 of the horizon.
        Rgba col = up >= 0.0f ? Mix(horizon, zenith, std::pow(up, 0.6f)) : Mix(horizon, below, SmoothStep(0.0f, 0.15f, -up));
        if (up > 0.0f) {
            // Blocky clouds: noise on a coarse grid of the direction.
            const float s = 5.0f / (up + 0.25f);
            const float cx = d[0] * s, cz = d[2] * s;
            float cloud = 0.0f;
            // Three octaves at frequencies 1, 2 and 4 are weighted 1, 1/2 and 1/4. The weights sum
            // to 1.75, which the next line divides out.
            for (int o = 0; o < 3; ++o) {
                const float f = static_cast<float>(1 << o);
                cloud += Noise3(cx * f, cz * f, 0.5f * f, 41 + o) / f;
            }
            // Only the top of the noise range, 0.58 to 0.72, becomes cloud, and the second
            // SmoothStep thins clouds to nothing just above the horizon.
            cloud = SmoothStep(0.58f, 0.72f, cloud / 1.75f) * SmoothStep(0.02f, 0.25f, up);
            col = Mix(col, kWhite, cloud * 0.85f);
        }
        // sun has length close to 1 (0.42² + 0.55² + 0.72² ≈ 0.997), so sd is roughly the cosine
        // of the angle to the sun.
        const float sd = d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2];
        // A wide halo from the 64th power at half strength is added to a hard disc that switches
        // on between cosines 0.9985 and 0.9992. Clamp01 on the next line caps the sum.
        const float glow = std::pow(Clamp01(sd), 64.0f) * 0.5f + SmoothStep(0.9985f, 0.9992f, sd);
        col = Mix(col, Rgba{1.0f, 0.97f, 0.85f, 1}, Clamp01(glow));
        return col;
    });
}

// Dark metal with a red band and rivets.
void BombSkin(Canvas& c) {
    const float n = static_cast<float>(c.Width());
    c.Paint([&](float x, float y) {
        // Dark grey with faint noise; the blue channel is raised by 10 % for a cool metal tint.
        const float g = 0.16f + (Fbm(x / 8.0f, y / 8.0f, 8, 21, 3) - 0.5f) * 0.08f;
        Rgba col{g, g, g * 1.1f, 1};
        // The red band covers 20 % of the height around the middle; for n = 64 that is y from 25.6
        // to 38.4.
        if (std::fabs(y - n * 0.5f) < n * 0.1f) col = Rgba{0.7f, 0.1f, 0.08f, 1};
        return col;
    });
    // Drawn after Paint, so the rivets sit on top. For n = 64 there are four rivets at x = 8, 24,
    // 40 and 56, all at y = 16, with radius 2.56.
    for (int i = 0; i < 4; ++i) c.Fill(Circle(n * (0.125f + 0.25f * static_cast<float>(i)), n * 0.25f, n * 0.04f), Rgba{0.5f, 0.5f, 0.55f, 1});
}

// Star on near-white cloth; tinted by the team's material.
Sdf Star(float cx, float cy, float outer, float inner, int points, float turn = 0.0f) {
    // Vertices alternate between the outer and inner radius in steps of π / points. The first,
    // outer, vertex sits at angle −π/2 + turn, which with y pointing down is straight up. For 5
    // points, the tips fall every 72°.
    std::vector<float> xy;
    for (int i = 0; i < points * 2; ++i) {
        const float a = turn - kPi / 2.0f + kPi * static_cast<float>(i) / static_cast<float>(points);
        const float r = (i % 2 == 0) ? outer : inner;
        xy.push_back(cx + std::cos(a) * r);
        xy.push_back(cy + std::sin(a) * r);
    }
    return Polygon(xy);
}

void FlagCloth(Canvas& c) {
    const float n = static_cast<float>(c.Width());
    c.Paint([&](float x, float y) {
        // A sine weave shifts the grey by at most ±0.05 around 0.93.
        const float weave = 0.93f + 0.05f * std::sin(x * 1.6f) * std::sin(y * 1.6f);
        return Rgba{weave, weave, weave, 1};
    });
    // The grey box inset 3 px and the lighter box inset 7 px leave a 4 px grey frame. The star
    // then sits 2 px below centre with an outer radius of 0.3n (19.2 px at 64).
    c.Fill(RoundBox(n / 2, n / 2, n / 2 - 3, n / 2 - 3, 2), Rgba{0.7f, 0.7f, 0.7f, 1});
    c.Fill(RoundBox(n / 2, n / 2, n / 2 - 7, n / 2 - 7, 2), Rgba{0.95f, 0.95f, 0.95f, 1});
    c.Fill(Star(n / 2, n / 2 + 2, n * 0.3f, n * 0.13f, 5), Rgba{0.6f, 0.6f, 0.6f, 1});
}

// ---- team emblems ----

// Angel: a halo over two wings. Demon: a horned head.
void AngelEmblem(Canvas& c, float cx, float cy, float s, const Rgba& wing, const Rgba& halo) {
    // The halo is a ring centred 0.58 s above the emblem's centre, so callers shift cy down to
    // keep it on the picture.
    c.Fill(Ring(cx, cy - s * 0.58f, s * 0.22f, s * 0.05f), halo);
    // Each wing a fan of feathers from the shoulder, longest uppermost.
    for (int side = -1; side <= 1; side += 2) {
        const float f = static_cast<float>(side);
        const float sx = cx + f * s * 0.12f, sy = cy - s * 0.1f;
        for (int k = 0; k < 5; ++k) {
            // k = 0 to 4 gives the angles 10°, 30°, 50°, 70° and 90°, and lengths fall from 0.62 s
            // to 0.30 s.
            const float a = (10.0f + 20.0f * static_cast<float>(k)) * kPi / 180.0f;  // from horizontal, downwards
            const float len = s * (0.62f - 0.08f * static_cast<float>(k));
            // The feather's actual angle is a − 0.35 rad below horizontal. For k = 0 that is about
            // −0.18 rad, slightly above horizontal and the longest. For k = 4 it is about 1.22
            // rad, steeply down.
            const float ex = sx + f * std::cos(a - 0.35f) * len, ey = sy - std::sin(0.35f - a) * len;
            // Each feather is drawn twice: first a wider stroke at 80 % brightness, then a
            // narrower full-colour one, which leaves a thin dark outline.
            c.Fill(Segment(sx, sy, ex, ey, s * 0.055f), Scaled(wing, 0.8f));
            c.Fill(Segment(sx, sy, ex, ey, s * 0.04f), wing);
        }
    }
    // The body is drawn after the wings so its trapezoid covers the feather roots. It widens from
    // 0.2 s across the shoulders to 0.34 s at the hem.
    c.Fill(Polygon({cx - s * 0.1f, cy - s * 0.22f, cx + s * 0.1f, cy - s * 0.22f, cx + s * 0.17f, cy + s * 0.35f,
                    cx - s * 0.17f, cy + s * 0.35f}),
           halo);
    c.Fill(Circle(cx, cy - s * 0.3f, s * 0.1f), halo);
}

void DemonEmblem(Canvas& c, float cx, float cy, float s, const Rgba& head, const Rgba& eyes) {
    for (int side = -1; side <= 1; side += 2) {
        const float f = static_cast<float>(side);
        // Each horn is a quad from the top of the head out to a tip 0.75 s above the centre. The
        // head box drawn next covers the horn bases.
        c.Fill(Polygon({cx + f * s * 0.18f, cy - s * 0.2f, cx + f * s * 0.42f, cy - s * 0.3f, cx + f * s * 0.5f,
                        cy - s * 0.75f, cx + f * s * 0.3f, cy - s * 0.35f}),
               head);
    }
    c.Fill(RoundBox(cx, cy + s * 0.05f, s * 0.32f, s * 0.32f, s * 0.06f), head);
    // The eye triangles mirror each other and point inward, and the mouth bar below reuses the eye
    // colour.
    c.Fill(Polygon({cx - s * 0.2f, cy - s * 0.04f, cx - s * 0.05f, cy + s * 0.04f, cx - s * 0.2f, cy + s * 0.06f}), eyes);
    c.Fill(Polygon({cx + s * 0.2f, cy - s * 0.04f, cx + s * 0.05f, cy + s * 0.04f, cx + s * 0.2f, cy + s * 0.06f}), eyes);
    c.Fill(RoundBox(cx, cy + s * 0.22f, s * 0.14f, s * 0.025f, s * 0.02f), eyes);
}

// Two stacked circles leave a 0.05n coloured rim. The emblem centre is lowered to 0.55n because
// its halo is drawn above that centre.
void AngelBadge(Canvas& c) {
    const float n = static_cast<float>(c.Width());
    c.Fill(Circle(n / 2, n / 2, n * 0.47f), kAngelBlue);
    c.Fill(Circle(n / 2, n / 2, n * 0.42f), kAngelSky);
    AngelEmblem(c, n / 2, n * 0.55f, n * 0.6f, kWhite, kGold);
}

// Same layout as AngelBadge: a red rim around a dark disc, with the horned head slightly below the
// middle.
void DemonBadge(Canvas& c) {
    const float n = static_cast<float>(c.Width());
    c.Fill(Circle(n / 2, n / 2, n * 0.47f), kDemonRed);
    c.Fill(Circle(n / 2, n / 2, n * 0.42f), kDemonDark);
    DemonEmblem(c, n / 2, n * 0.56f, n * 0.62f, kDemonRed, Rgba{1.0f, 0.75f, 0.2f, 1});
}

// ---- a blocky font for the few words the pictures show ----

// Rows of 5 cells, top first; letters the pictures need.
const char* const* Glyph(char ch) {
    // Each glyph is 7 rows of 5 characters, where '#' marks a filled cell. Any character other
    // than A, I, M, R or V, including spaces and lowercase, returns the blank glyph. The arrays
    // are static, so the returned pointer stays valid.
    static const char* const kA[7] = {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"};
    static const char* const kI[7] = {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "};
    static const char* const kM[7] = {"#   #", "## ##", "# # #", "#   #", "#   #", "#   #", "#   #"};
    static const char* const kR[7] = {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"};
    static const char* const kV[7] = {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "};
    static const char* const kBlank[7] = {"     ", "     ", "     ", "     ", "     ", "     ", "     "};
    switch (ch) {
        case 'A': return kA;
        case 'I': return kI;
        case 'M': return kM;
        case 'R': return kR;
        case 'V': return kV;
        default: return kBlank;
    }
}

// Text in 5 x 7 blocks of size px, centred on (cx, cy), with a drop shadow.
void BlockText(Canvas& c, const std::string& text, float cx, float cy, float px, const Rgba& col) {
    // Each character takes 5 cells plus a 1-cell gap, minus the last gap. "MIRAV" at px = 12.8 is
    // 5 × 6 × 12.8 − 12.8 = 371.2 wide.
    const float width = static_cast<float>(text.size()) * 6.0f * px - px;
    // Pass 0 draws a translucent black copy offset by 0.35 px, and pass 1 draws the real colour on
    // top of it.
    for (int pass = 0; pass < 2; ++pass) {
        const float off = pass == 0 ? px * 0.35f : 0.0f;
        const Rgba ink = pass == 0 ? Rgba{0, 0, 0, 0.55f} : col;
        float x0 = cx - width / 2.0f;
        for (char ch : text) {
            const char* const* rows = Glyph(ch);
            for (int r = 0; r < 7; ++r) {
                for (int k = 0; k < 5; ++k) {
                    if (rows[r][k] != '#') continue;
                    // Rows start 3.5 cells above cy, so the 7 rows are centred vertically on it.
                    const float gx = x0 + static_cast<float>(k) * px + off, gy = cy - 3.5f * px + static_cast<float>(r) * px + off;
                    // A half-size of 0.47 px leaves a small gap between neighbouring cells, so the
                    // letters read as blocks.
                    c.Fill(RoundBox(gx + px / 2, gy + px / 2, px * 0.47f, px * 0.47f, px * 0.12f), ink);
                }
            }
            x0 += 6.0f * px;
        }
    }
}

// ---- screens ----

// Stylised field: sky, blocky hills, the Angel keep on the left, the Demon keep on the right.
void Landscape(Canvas& c, float darken) {
    const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
    // darken scales every colour in the scene; the sky shades from deep blue at the top to pale at
    // the bottom.
    c.Paint([&](float, float y) {
        return Scaled(Mix(Rgba{0.25f, 0.45f, 0.85f, 1}, Rgba{0.78f, 0.87f, 0.97f, 1}, y / h), darken);
    });
    // The hills are 32 columns wide, and each height is floored to a whole number of cells, so
    // they form stair steps.
    const float cell = w / 32.0f;
    for (int i = 0; i < 32; ++i) {
        const float x = static_cast<float>(i) * cell;
        // For w = 512 and h = 384 the cell is 16. If column 0's hash is 0, its height is 0.18 ×
        // 384 = 69.1, which floors to 64, or 4 cells.
        const float hill = std::floor((0.18f + 0.1f * std::sin(static_cast<float>(i) * 0.45f) + 0.05f * Hash(i, 0, 5)) * h / cell) * cell;
        // RoundBox takes a centre and half extents here, so each column stands on the bottom edge.
        // The next fill adds a lighter cap 0.3 cell tall at the column's top.
        c.Fill(RoundBox(x + cell / 2, h - hill / 2, cell / 2, hill / 2, 0), Scaled(Rgba{0.3f, 0.55f, 0.22f, 1}, darken));
        c.Fill(RoundBox(x + cell / 2, h - hill + cell * 0.15f, cell / 2 - 0.5f, cell * 0.15f, 0), Scaled(Rgba{0.45f, 0.7f, 0.3f, 1}, darken));
    }
    // The keep is built on a base line at 0.72h: a wall 6 cells wide, two towers 10 cells tall at
    // ±3 cells with caps, a dark arched door, and a pole with a pennant in the roof colour.
    auto keep = [&](float cx, const Rgba& wall, const Rgba& roof) {
        const float base = h * 0.72f;
        c.Fill(RoundBox(cx, base, cell * 3, cell * 3.5f, 0), Scaled(wall, darken));
        for (int t = -1; t <= 1; t += 2) {
            c.Fill(RoundBox(cx + static_cast<float>(t) * cell * 3, base - cell * 1.5f, cell, cell * 5, 0), Scaled(wall, darken * 0.92f));
            c.Fill(RoundBox(cx + static_cast<float>(t) * cell * 3, base - cell * 6.8f, cell * 1.2f, cell * 0.8f, 0), Scaled(roof, darken));
        }
        c.Fill(RoundBox(cx, base + cell * 1.8f, cell * 0.9f, cell * 1.7f, cell * 0.6f), Scaled(kInk, darken));
        c.Fill(Segment(cx, base - cell * 3.5f, cx, base - cell * 7.5f, cell * 0.12f), Scaled(Rgba{0.3f, 0.3f, 0.3f, 1}, darken));
        c.Fill(Polygon({cx, base - cell * 7.5f, cx + cell * 2.2f, base - cell * 6.9f, cx, base - cell * 6.2f}), Scaled(roof, darken));
    };
    // The Angel keep stands at 0.2w with gold accents and the Demon keep at 0.8w with red.
    keep(w * 0.2f, Rgba{0.92f, 0.92f, 0.88f, 1}, kGold);
    keep(w * 0.8f, Rgba{0.3f, 0.12f, 0.13f, 1}, kDemonRed);
}

// Behind the menus: the backdrop match shows through. Only a translucent
// dark panel down the middle keeps the buttons and texts readable, with a
// light veil towards the top and bottom edges; the sides stay clear.
void MenuBackground(Canvas& c) {
    const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
    c.Paint([&](float, float y) {
        // With alpha 0.25 × (1 − 8 × edge), the veil is full at the top and bottom edges and gone
        // by an eighth of the height. For h = 384 it vanishes at y = 48.
        const float edge = std::min(y, h - y) / h;  // 0 at the top and bottom edges
        return Rgba{0.03f, 0.05f, 0.12f, 0.25f * Clamp01(1.0f - edge * 8.0f)};
    });
    // The central panel spans 60 % of the width and 92 % of the height at alpha 0.5, leaving the
    // sides clear.
    c.Fill(RoundBox(w / 2, h / 2, w * 0.3f, h * 0.46f, h * 0.04f), Rgba{0.03f, 0.05f, 0.12f, 0.5f});
}

void Splash0(Canvas& c) {
    const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
    // A dark vertical gradient sits behind both emblems; the Demon emblem is placed 0.02h lower
    // than the Angel.
    c.Paint([&](float, float y) { return Mix(Rgba{0.05f, 0.06f, 0.12f, 1}, Rgba{0.12f, 0.1f, 0.2f, 1}, y / h); });
    AngelEmblem(c, w * 0.3f, h * 0.5f, h * 0.45f, kWhite, kGold);
    DemonEmblem(c, w * 0.7f, h * 0.52f, h * 0.45f, kDemonRed, Rgba{1.0f, 0.75f, 0.2f, 1});
}

void Splash1(Canvas& c) {
    const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
    Landscape(c, 1.0f);
    // Every letter of the title has a glyph in Glyph, and px = w / 40 gives 12.8 px cells at 512
    // wide.
    BlockText(c, "MIRAV", w / 2, h * 0.28f, w / 40.0f, kWhite);
}

void WinPicture(Canvas& c, bool angel) {
    const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
    if (angel) {
        c.Paint([&](float x, float y) {
            // r is the distance from the centre as a fraction of the width. The colour reaches
            // full blue at r ≈ 0.71.
            const float r = std::hypot(x - w / 2, y - h / 2) / w;
            return Mix(Rgba{0.95f, 0.97f, 1.0f, 1}, kAngelBlue, Clamp01(r * 1.4f));
        });
        // 12 wedges 30° apart, each 0.24 rad wide. Their length w is more than the 320 px from
        // centre to corner at 512 × 384, so every ray runs off the picture.
        for (int i = 0; i < 12; ++i) {
            const float a = static_cast<float>(i) * kPi / 6.0f;
            c.Fill(Polygon({w / 2, h / 2, w / 2 + std::cos(a - 0.12f) * w, h / 2 + std::sin(a - 0.12f) * w,
                            w / 2 + std::cos(a + 0.12f) * w, h / 2 + std::sin(a + 0.12f) * w}),
                   Rgba{1, 1, 1, 0.25f});
        }
        AngelEmblem(c, w / 2, h * 0.55f, h * 0.6f, kWhite, kGold);
    } else {
        c.Paint([&](float x, float y) {
            const float r = std::hypot(x - w / 2, y - h / 2) / w;
            return Mix(Rgba{0.55f, 0.08f, 0.05f, 1}, Rgba{0.06f, 0.02f, 0.03f, 1}, Clamp01(r * 1.6f));
        });
        // Nine flame triangles 0.1w wide run from x = 0.05w to 0.95w in steps of 0.1125w. Each
        // rises from the bottom to a top between 0.55h and 0.75h, depending on its hash.
        for (int i = 0; i < 9; ++i) {
            const float x = w * (0.05f + 0.1125f * static_cast<float>(i));
            const float top = h * (0.55f + 0.2f * Hash(i, 1, 9));
            c.Fill(Polygon({x - w * 0.05f, h, x, top, x + w * 0.05f, h}), Rgba{1.0f, 0.4f, 0.05f, 0.5f});
        }
        DemonEmblem(c, w / 2, h * 0.5f, h * 0.6f, kDemonRed, Rgba{1.0f, 0.8f, 0.2f, 1});
    }
}

// ---- interface pieces ----

void Button(Canvas& c, bool over) {
    const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
    const Rgba top = over ? Rgba{0.98f, 0.85f, 0.45f, 0.95f} : Rgba{0.2f, 0.3f, 0.55f, 0.85f};
    const Rgba bottom = over ? Rgba{0.85f, 0.6f, 0.15f, 0.95f} : Rgba{0.08f, 0.12f, 0.3f, 0.85f};
    // The outer box is inset 1 px and the gradient box 4 px, so a 3 px rim shows. The rim is white
    // on hover and pale blue otherwise.
    c.Fill(RoundBox(w / 2, h / 2, w / 2 - 1, h / 2 - 1, h * 0.3f), over ? kWhite : Rgba{0.7f, 0.8f, 1.0f, 0.9f});
    // FillWith colours the shape per pixel, here shading top to bottom by y / h.
    c.FillWith(RoundBox(w / 2, h / 2, w / 2 - 4, h / 2 - 4, h * 0.26f), [&](float, float y) { return Mix(top, bottom, y / h); });
    // A translucent highlight strip sits at 0.3h; its alpha is 0.35 on hover and 0.15 otherwise.
    c.Fill(RoundBox(w / 2, h * 0.3f, w / 2 - 10, h * 0.12f, h * 0.1f), Rgba{1, 1, 1, over ? 0.35f : 0.15f});
}

void Arrow(Canvas& c, bool right, bool over) {
    const float n = static_cast<float>(c.Width());
    // s mirrors the triangle's x offsets, so its tip at n/2 + 0.22 s n points right for s = 1 and
    // left for s = −1.
    const float s = right ? 1.0f : -1.0f;
    c.Fill(Circle(n / 2, n / 2, n * 0.45f), over ? kGold : Rgba{0.15f, 0.22f, 0.45f, 0.9f});
    // On hover the colours swap to a dark glyph on a gold disc.
    c.Fill(Polygon({n / 2 - s * n * 0.15f, n * 0.25f, n / 2 + s * n * 0.22f, n / 2, n / 2 - s * n * 0.15f, n * 0.75f}),
           over ? kInk : kWhite);
}

// The frame turns gold on hover. The check mark is two segments meeting at (0.45n, 0.68n) and is
// drawn only when on is true, so an off toggle is an empty box.
void Toggle(Canvas& c, bool on, bool over) {
    const float n = static_cast<float>(c.Width());
    c.Fill(RoundBox(n / 2, n / 2, n * 0.42f, n * 0.42f, n * 0.1f), over ? kGold : Rgba{0.7f, 0.8f, 1.0f, 0.9f});
    c.Fill(RoundBox(n / 2, n / 2, n * 0.34f, n * 0.34f, n * 0.07f), Rgba{0.08f, 0.12f, 0.3f, 0.95f});
    if (on) {
        c.Fill(Segment(n * 0.3f, n * 0.52f, n * 0.45f, n * 0.68f, n * 0.06f), kWhite);
        c.Fill(Segment(n * 0.45f, n * 0.68f, n * 0.72f, n * 0.32f, n * 0.06f), kWhite);
    }
}

void Cursor(Canvas& c) {
    // Coordinates are designed on a 32-unit grid and scaled by n, which is 1 at the listed 32 px
    // size.
    const float n = static_cast<float>(c.Width()) / 32.0f;
    const std::vector<float> arrow = {2 * n, 2 * n, 2 * n, 24 * n, 8 * n, 18.5f * n, 12 * n, 27 * n, 16 * n, 25.5f * n,
                                      12.5f * n, 17 * n, 20 * n, 17 * n};
    // Subtracting 1.5n from the polygon's distance grows the shape by 1.5 units. Filling that in
    // ink first, then the exact polygon in white, leaves a dark outline.
    c.Fill([&](float x, float y) { return Polygon(arrow)(x, y) - 1.5f * n; }, kInk);
    c.Fill(Polygon(arrow), kWhite);
}

void Panel(Canvas& c) {
    const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
    // The radii (14, 11) and the 3 px rim are fixed pixel values, so they do not scale with the
    // panel size.
    c.Fill(RoundBox(w / 2, h / 2, w / 2 - 1, h / 2 - 1, 14), Rgba{0.7f, 0.8f, 1.0f, 0.6f});
    c.Fill(RoundBox(w / 2, h / 2, w / 2 - 4, h / 2 - 4, 11), Rgba{0.04f, 0.06f, 0.16f, 0.78f});
}

// Speech bubbles: light paper with a dark rim, nearly opaque, so their dark
// text reads the same over the bright sky and the dark ground.
const Rgba kBubblePaper{0.99f, 0.98f, 0.93f, 0.97f};
const Rgba kBubbleRim{0.1f, 0.12f, 0.22f, 1.0f};

void BubblePanel(Canvas& c) {
    const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
    // The paper box is inset 6 px more than the rim box and its corner radius is 6 smaller, so the
    // rim keeps an even width around the curves.
    c.Fill(RoundBox(w / 2, h / 2, w / 2 - 1, h / 2 - 1, h * 0.3f), kBubbleRim);
    c.Fill(RoundBox(w / 2, h / 2, w / 2 - 7, h / 2 - 7, h * 0.3f - 6), kBubblePaper);
}

// The bubble's tail: from the panel's lower edge (the picture's top) down to
// a point at the speaker.
void BubbleTail(Canvas& c) {
    const float n = static_cast<float>(c.Width());
    // The two upper vertices lie at y = −n, above the picture, so the tail's sides run off the top
    // edge with no closing edge visible. The tip sits at 0.94n.
    const std::vector<float> tail = {n * 0.12f, -n, n * 0.88f, -n, n * 0.5f, n * 0.94f};
    // The rim is the tail grown by 0.05n (3.2 px at 64). Because the top lies outside the picture,
    // the rim shows only along the slanted sides and the tip.
    c.Fill([&](float x, float y) { return Polygon(tail)(x, y) - n * 0.05f; }, kBubbleRim);
    c.Fill(Polygon(tail), kBubblePaper);
}

// A flag glyph for the HUD slots, with a mark for its state.
enum class Slot { Home, Taken, Dropped, CapturedOwn, CapturedEnemy };

void FlagIcon(Canvas& c, Slot slot) {
    const float n = static_cast<float>(c.Width());
    // The cloth is gold for CapturedOwn, red for CapturedEnemy, and white for Home, Taken and
    // Dropped.
    const Rgba cloth = slot == Slot::CapturedOwn ? kGold : (slot == Slot::CapturedEnemy ? kDemonRed : kWhite);
    c.Fill(Circle(n / 2, n / 2, n * 0.46f), Rgba{0.04f, 0.06f, 0.16f, 0.7f});
    c.Fill(Segment(n * 0.32f, n * 0.2f, n * 0.32f, n * 0.82f, n * 0.035f), Rgba{0.85f, 0.85f, 0.85f, 1});
    c.Fill(Polygon({n * 0.34f, n * 0.2f, n * 0.74f, n * 0.3f, n * 0.34f, n * 0.48f}), cloth);
    // Home gets no mark, Taken a gold ring, and Dropped a red cross. Both captured states get a
    // white star.
    if (slot == Slot::Taken) c.Fill(Ring(n / 2, n / 2, n * 0.43f, n * 0.035f), kGold);
    if (slot == Slot::Dropped) {
        c.Fill(Segment(n * 0.55f, n * 0.58f, n * 0.8f, n * 0.83f, n * 0.05f), kDemonRed);
        c.Fill(Segment(n * 0.8f, n * 0.58f, n * 0.55f, n * 0.83f, n * 0.05f), kDemonRed);
    }
    if (slot == Slot::CapturedOwn || slot == Slot::CapturedEnemy) c.Fill(Star(n * 0.68f, n * 0.7f, n * 0.16f, n * 0.07f, 5), kWhite);
}

// Battery gauge: level 0 high, 1 medium, 2 low.
void Battery(Canvas& c, int level, bool charging) {
    const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
    // The white body and the terminal are drawn first, then a dark interior spanning 0.10w to
    // 0.82w that holds the bars.
    c.Fill(RoundBox(w * 0.46f, h / 2, w * 0.4f, h * 0.36f, h * 0.08f), kWhite);
    c.Fill(RoundBox(w * 0.46f, h / 2, w * 0.36f, h * 0.28f, h * 0.05f), kInk);
    c.Fill(RoundBox(w * 0.9f, h / 2, w * 0.04f, h * 0.14f, h * 0.03f), kWhite);
    // Levels 0, 1 and 2 give 3, 2 and 1 bars. A level of 3 or more draws none, and every level
    // above 1 is red.
    const int bars = 3 - level;
    const Rgba col = level == 0 ? Rgba{0.3f, 0.85f, 0.3f, 1} : (level == 1 ? Rgba{0.95f, 0.8f, 0.2f, 1} : kDemonRed);
    for (int i = 0; i < bars; ++i) {
        // The bar centres are 0.2w, 0.44w and 0.68w, each 0.2w wide, so three bars fit inside the
        // dark interior.
        c.Fill(RoundBox(w * (0.2f + 0.24f * static_cast<float>(i)), h / 2, w * 0.1f, h * 0.22f, h * 0.03f), col);
    }
    if (charging) {
        // The gold bolt is drawn after the bars, so it stays visible over them.
        c.Fill(Polygon({w * 0.52f, h * 0.12f, w * 0.36f, h * 0.55f, w * 0.47f, h * 0.55f, w * 0.4f, h * 0.9f, w * 0.6f,
                        h * 0.42f, w * 0.49f, h * 0.42f}),
               kGold);
    }
}

// Markers: a light glyph on a dark disc, so they read over sky and ground
// alike; the glyph keeps to the middle of the image, which the HUD scales
// with distance.
void MarkerTeammate(Canvas& c) {
    const float n = static_cast<float>(c.Width());
    // A larger translucent black triangle behind the white one acts as a shadow. Both point
    // downward, apex at the bottom.
    c.Fill(Polygon({n / 2, n * 0.78f, n * 0.24f, n * 0.34f, n * 0.76f, n * 0.34f}), Rgba{0, 0, 0, 0.55f});
    c.Fill(Polygon({n / 2, n * 0.7f, n * 0.3f, n * 0.38f, n * 0.7f, n * 0.38f}), kWhite);
}

void MarkerFlag(Canvas& c) {
    const float n = static_cast<float>(c.Width());
    // The dark disc and white ring both stay within radius 0.3n, inside the middle of the image as
    // the marker comment requires. The pole and gold pennant sit inside them.
    c.Fill(Circle(n / 2, n / 2, n * 0.3f), Rgba{0.04f, 0.06f, 0.16f, 0.6f});
    c.Fill(Ring(n / 2, n / 2, n * 0.3f, n * 0.03f), kWhite);
    c.Fill(Segment(n * 0.43f, n * 0.34f, n * 0.43f, n * 0.67f, n * 0.03f), kWhite);
    c.Fill(Polygon({n * 0.45f, n * 0.34f, n * 0.64f, n * 0.4f, n * 0.45f, n * 0.49f}), kGold);
}

void MarkerGoal(Canvas& c) {
    const float n = static_cast<float>(c.Width());
    // Concentric rings form a target: white outer ring, gold inner ring, white centre dot.
    c.Fill(Circle(n / 2, n / 2, n * 0.3f), Rgba{0.04f, 0.06f, 0.16f, 0.6f});
    c.Fill(Ring(n / 2, n / 2, n * 0.3f, n * 0.03f), kWhite);
    c.Fill(Ring(n / 2, n / 2, n * 0.17f, n * 0.035f), kGold);
    c.Fill(Circle(n / 2, n / 2, n * 0.06f), kWhite);
}

// A team's score panel: a dark frame around one strip of the team's colour,
// on which the HUD lines up that team's flag slots (the strip runs from 5 %
// to 95 % of the width, so a row of slots centred in the panel lies on it
// whatever their number).
void ScorePanel(Canvas& c, const Rgba& team) {
    const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
    c.Fill(RoundBox(w / 2, h / 2, w / 2 - 1, h / 2 - 1, h * 0.3f), Rgba{0.04f, 0.06f, 0.16f, 0.65f});
    // The team strip is drawn at alpha 0.8, so the dark frame beneath tints it slightly.
    c.Fill(RoundBox(w / 2, h / 2, w * 0.45f, h * 0.36f, h * 0.22f), WithAlpha(team, 0.8f));
}

// ---- particles: white sprites, coloured by their systems ----
// Every particle texture is white wherever it is clear (alpha 0): a system
// drawn with modulate blending multiplies the scene by the texture, so any
// other colour there would show the quad's square.

void ClearToWhite(Canvas& c) {
    c.Paint([](float, float) { return Rgba{1, 1, 1, 0}; });
}

void PSoft(Canvas& c) {
    const float n = static_cast<float>(c.Width());
    c.Paint([&](float x, float y) {
        // r is 0 at the centre and 1 at the edge of the inscribed circle. The Gaussian is
        // multiplied by 1 − r so alpha reaches exactly 0 at r = 1. At r = 0.5, for example, alpha
        // is e⁻¹ × 0.5 ≈ 0.18. Paint sets white everywhere, so no ClearToWhite is needed.
        const float r = std::hypot(x - n / 2, y - n / 2) / (n / 2);
        return Rgba{1, 1, 1, std::exp(-r * r * 4.0f) * Clamp01(1.0f - r)};
    });
}

void PSpark(Canvas& c) {
    const float n = static_cast<float>(c.Width());
    c.Paint([&](float x, float y) {
        const float dx = std::fabs(x - n / 2) / (n / 2), dy = std::fabs(y - n / 2) / (n / 2);
        const float r = std::hypot(dx, dy);
        // Each ray is narrow across one axis (at dx = 0.1, exp(−3) ≈ 0.05) and fades linearly
        // along the other. It is added to a small round core, and Clamp01 caps where they overlap.
        const float rays = std::exp(-dx * 30.0f) * Clamp01(1.0f - dy) + std::exp(-dy * 30.0f) * Clamp01(1.0f - dx);
        return Rgba{1, 1, 1, Clamp01(std::exp(-r * r * 20.0f) + rays)};
    });
}

void PSmoke(Canvas& c) {
    const float n = static_cast<float>(c.Width());
    c.Paint([&](float x, float y) {
        const float r = std::hypot(x - n / 2, y - n / 2) / (n / 2);
        const float puff = Fbm(x / 12.0f, y / 12.0f, 64, 31, 4);
        // The soft disc is fully opaque for r below 0.375 and fades to 0 at the edge. The noise,
        // thresholded at about 0.13, breaks it into puffs.
        return Rgba{1, 1, 1, Clamp01((1.0f - r) * 1.6f) * Clamp01(puff * 1.5f - 0.2f)};
    });
}

void PRing(Canvas& c) {
    const float n = static_cast<float>(c.Width());
    c.Paint([&](float x, float y) {
        const float r = std::hypot(x - n / 2, y - n / 2) / (n / 2);
        // Alpha peaks at 1 on the circle r = 0.75 and falls to e⁻¹ ≈ 0.37 at r = 0.625 and 0.875.
        return Rgba{1, 1, 1, std::exp(-std::pow((r - 0.75f) * 8.0f, 2.0f))};
    });
}

// A feather: a pale vane with darker barbs and quill, so that it shows both
// added (a glow) and modulated (a grey feather over the ground).
void PFeather(Canvas& c) {
    // The fills below cover only the vane and the quill, so everything else must already be clear
    // white.
    ClearToWhite(c);
    const float n = static_cast<float>(c.Width());
    const Sdf vane = Polygon({n * 0.5f, n * 0.05f, n * 0.72f, n * 0.35f, n * 0.62f, n * 0.8f, n * 0.5f, n * 0.92f,
                              n * 0.38f, n * 0.8f, n * 0.28f, n * 0.35f});
    c.FillWith(vane, [&](float x, float y) {
        // Barbs slant away from the quill; they darken the vane in stripes.
        const float across = std::fabs(x - n * 0.5f) / (n * 0.22f);
        // Adding 0.8 × the distance from the quill to y makes the stripes slant away from the
        // quill on both sides, forming chevrons.
        const float stripe = 0.5f + 0.5f * std::sin((y + std::fabs(x - n * 0.5f) * 0.8f) * 0.9f);
        // Shade ranges from 0.9 down to about 0.74. Blue is raised 3 % but capped at 1, and alpha
        // 0.9 lets some background through.
        const float shade = 0.9f - 0.1f * stripe - 0.06f * Clamp01(across);
        return Rgba{shade, shade, std::min(1.0f, shade * 1.03f), 0.9f};
    });
    c.Fill(Segment(n * 0.5f, n * 0.1f, n * 0.5f, n * 0.97f, n * 0.02f), Rgba{0.55f, 0.54f, 0.52f, 1});
}

void PFlame(Canvas& c) {
    const float n = static_cast<float>(c.Width());
    c.Paint([&](float x, float y) {
        // u runs from −1 to 1 across the image, and v is 0 at 0.6n, below the middle.
        const float u = (x - n / 2) / (n / 2), v = (y - n * 0.6f) / (n / 2);
        // Above v = 0 the half-width tapers linearly towards 0 and is negative at the top edge (v
        // = −1.2). Below v = 0 it follows a half ellipse that closes at v = 0.5, which is y =
        // 0.85n.
        const float width = v < 0.0f ? 0.5f * (1.0f + v * 0.9f) : 0.5f * std::sqrt(Clamp01(1.0f - v * v * 4.0f));
        // A non-positive width maps to d = 2, which makes alpha 0 and avoids dividing by zero. On
        // the centre column at y = 0.6n, d is 0 and alpha is 1.
        const float d = width > 0.0f ? std::fabs(u) / width : 2.0f;
        return Rgba{1, 1, 1, Clamp01(1.0f - d) * Clamp01(1.0f - v * v)};
    });
}

void PBlock(Canvas& c) {
    // The grey frame and white face leave everything outside them clear white for modulate
    // blending.
    ClearToWhite(c);
    const float n = static_cast<float>(c.Width());
    c.Fill(RoundBox(n / 2, n / 2, n * 0.4f, n * 0.4f, n * 0.06f), Rgba{0.75f, 0.75f, 0.75f, 1});
    c.Fill(RoundBox(n / 2, n / 2, n * 0.3f, n * 0.3f, n * 0.04f), kWhite);
}

// One texture to generate: file is relative to the Textures folder, alpha selects whether the PNG
// keeps its alpha channel, and paint runs once on a fresh canvas of the given size.
struct TextureEntry {
    const char* file;
    int width, height;
    bool alpha;
    std::function<void(Canvas&)> paint;
};

// The list is rebuilt on every call, and only the stored lambdas hold parameters such as team,
// state or face.
std::vector<TextureEntry> Textures() {
    std::vector<TextureEntry> t = {
        {"Block.png", 64, 64, false, BlockFace},
        {"Ground.png", 128, 128, false, Grass},
        {"Bomb.png", 64, 64, false, BombSkin},
        {"Flag.png", 64, 64, false, FlagCloth},
        {"AngelBadge.png", 128, 128, true, AngelBadge},
        {"DemonBadge.png", 128, 128, true, DemonBadge},
        {"AngelWins.png", 512, 384, false, [](Canvas& c) { WinPicture(c, true); }},
        {"DemonWins.png", 512, 384, false, [](Canvas& c) { WinPicture(c, false); }},
        {"MenuBackground.png", 512, 384, true, MenuBackground},
        {"Splash0.png", 512, 384, false, Splash0},
        {"Splash1.png", 512, 384, false, Splash1},
        {"ButtonUp.png", 256, 64, true, [](Canvas& c) { Button(c, false); }},
        {"ButtonOver.png", 256, 64, true, [](Canvas& c) { Button(c, true); }},
        {"ArrowLeftUp.png", 64, 64, true, [](Canvas& c) { Arrow(c, false, false); }},
        {"ArrowLeftOver.png", 64, 64, true, [](Canvas& c) { Arrow(c, false, true); }},
        {"ArrowRightUp.png", 64, 64, true, [](Canvas& c) { Arrow(c, true, false); }},
        {"ArrowRightOver.png", 64, 64, true, [](Canvas& c) { Arrow(c, true, true); }},
        {"ToggleOnUp.png", 64, 64, true, [](Canvas& c) { Toggle(c, true, false); }},
        {"ToggleOnOver.png", 64, 64, true, [](Canvas& c) { Toggle(c, true, true); }},
        {"ToggleOffUp.png", 64, 64, true, [](Canvas& c) { Toggle(c, false, false); }},
        {"ToggleOffOver.png", 64, 64, true, [](Canvas& c) { Toggle(c, false, true); }},
        {"Cursor.png", 32, 32, true, Cursor},
        {"Panel.png", 256, 256, true, Panel},
        {"BubblePanel.png", 512, 256, true, BubblePanel},
        {"BubbleTail.png", 64, 64, true, BubbleTail},
        {"HudFlagHome.png", 64, 64, true, [](Canvas& c) { FlagIcon(c, Slot::Home); }},
        {"HudFlagTaken.png", 64, 64, true, [](Canvas& c) { FlagIcon(c, Slot::Taken); }},
        {"HudFlagDropped.png", 64, 64, true, [](Canvas& c) { FlagIcon(c, Slot::Dropped); }},
        {"HudFlagCapturedOwn.png", 64, 64, true, [](Canvas& c) { FlagIcon(c, Slot::CapturedOwn); }},
        {"HudFlagCapturedEnemy.png", 64, 64, true, [](Canvas& c) { FlagIcon(c, Slot::CapturedEnemy); }},
        {"HudScorePanel.png", 256, 64, true, [](Canvas& c) { ScorePanel(c, kAngelBlue); }},
        {"HudScorePanelDemon.png", 256, 64, true, [](Canvas& c) { ScorePanel(c, kDemonRed); }},
        {"BatteryHigh.png", 64, 32, true, [](Canvas& c) { Battery(c, 0, false); }},
        {"BatteryMedium.png", 64, 32, true, [](Canvas& c) { Battery(c, 1, false); }},
        {"BatteryLow.png", 64, 32, true, [](Canvas& c) { Battery(c, 2, false); }},
        {"BatteryChargingHigh.png", 64, 32, true, [](Canvas& c) { Battery(c, 0, true); }},
        {"BatteryChargingLow.png", 64, 32, true, [](Canvas& c) { Battery(c, 2, true); }},
        {"MarkerTeammate.png", 64, 64, true, MarkerTeammate},
        {"MarkerFlag.png", 64, 64, true, MarkerFlag},
        {"MarkerGoal.png", 64, 64, true, MarkerGoal},
        {"ParticleSoft.png", 64, 64, true, PSoft},
        {"ParticleSpark.png", 64, 64, true, PSpark},
        {"ParticleSmoke.png", 64, 64, true, PSmoke},
        {"ParticleRing.png", 64, 64, true, PRing},
        {"ParticleFeather.png", 64, 64, true, PFeather},
        {"ParticleFlame.png", 64, 64, true, PFlame},
        {"ParticleBlock.png", 64, 64, true, PBlock},
    };
    static const char* kSky[6] = {"SkyFront.png", "SkyRight.png", "SkyBack.png", "SkyLeft.png", "SkyTop.png", "SkyBottom.png"};
    // f is captured by value so each lambda keeps its own face index. kSky is ordered to match the
    // rows of kCorners in SkyFace.
    for (int f = 0; f < 6; ++f) t.push_back({kSky[f], 256, 256, false, [f](Canvas& c) { SkyFace(c, f); }});
    return t;
}

}  // namespace

// Each entry gets its own canvas, so nothing carries over from one texture to the next.
bool GenerateTextures(const std::string& dataDir) {
    bool ok = true;
    for (const TextureEntry& e : Textures()) {
        Canvas c(e.width, e.height);
        e.paint(c);
        // WriteIfChanged is called before && is evaluated, so every texture is still attempted
        // after a failure. The function returns false if any write reports failure.
        ok = WriteIfChanged(dataDir + "/Textures/" + e.file, c.Png(e.alpha)) && ok;
    }
    return ok;
}

}  // namespace GenData
