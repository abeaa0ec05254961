// The head-up display and the menus as a player sees them, at 4:3, 16:10 and
// 16:9: one table of situations, each set up through the real game (a played
// match, its flag reports, its cameras, the menus), drawn by the real
// renderer offscreen and judged by pixels. Every element of a row is drawn
// alone (all the row's other elements hidden) against the frame without
// any of them; the pixels it changes are where it is. A row's elements must
// be drawn, lie whole on the screen, inside what holds them (a panel), where
// the drawing code laid them out, and apart from one another where they
// must not cover each other.
//
// A row is a name, what sets its situation up (once, before the three
// screen shapes), and what lists its elements (at each shape, after the
// frame is drawn). Add a row to the table of its phase below.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "PixelDiff.h"
#include "ViewFixture.h"
#include "events/types/ActorEvents.h"
#include "events/types/FlagEvents.h"
#include "events/types/NetworkEvents.h"
#include "events/types/ViewEvents.h"
#include "gamelogic/RulesSettings.h"
#include "gameviews/HudPouch.h"
#include "gameviews/CueManager.h"
#include "gameviews/HudScreen.h"
#include "gameviews/SpeechBubbleMan.h"
#include "gameviews/ViewPlayer.h"
#include "gfx/Camera.h"
#include "gfx/D3D9Core.h"
#include "gfx/DrawObj.h"
#include "gfx/DrawScreen.h"
#include "gfx/GfxEngine.h"
#include "gfx/ParticleMan.h"
#include "gfx/Screenshot.h"
#include "gfx/Spatial.h"
#include "platform/GLTexture.h"
#include "physics/PhysBody.h"
#include "screens/HudParts.h"
#include "screens/JoinMenuScreen.h"
#include "screens/MouseCursor.h"
#include "screens/TextMan.h"
#include "screens/TextObj.h"
#include "screens/ViewCamera.h"

using namespace GameLogicView;
using Geometry::Vector3;

namespace {

// Screen fractions, y down.
struct Rect {
    float left = 0, top = 0, right = 0, bottom = 0;
    static Rect Of(const Button& b) {
        return {b.GetX() - b.GetExtX(), b.GetY() - b.GetExtY(), b.GetX() + b.GetExtX(), b.GetY() + b.GetExtY()};
    }
    bool Overlaps(const Rect& o, float slack) const {
        return left < o.right - slack && o.left < right - slack && top < o.bottom - slack && o.top < bottom - slack;
    }
    bool Inside(const Rect& o, float slack) const {
        return left >= o.left - slack && right <= o.right + slack && top >= o.top - slack && bottom <= o.bottom + slack;
    }
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

const Rect kScreen{0, 0, 1, 1};

using TestPixels::Mask;
using TestPixels::Picture;

// A mask's bounds in screen fractions.
Rect BoundsOf(const Mask& m) {
    return {float(m.left) / float(m.width), float(m.top) / float(m.height), float(m.right) / float(m.width),
            float(m.bottom) / float(m.height)};
}

Mask HudDifference(const Picture& a, const Picture& b) { return TestPixels::Difference(a, b, 12); }

int Shared(const Mask& a, const Mask& b) {
    int n = 0;
    const uint8_t *p = a.on.data(), *q = b.on.data();
    for (size_t i = 0, size = std::min(a.on.size(), b.on.size()); i < size; ++i) n += p[i] & q[i];
    return n;
}

// Where the pictures go: MIRAV_SHOTS_DIR, else nowhere.
void Save(const std::string& name, const Picture& p) {
    const char* dir = std::getenv("MIRAV_SHOTS_DIR");
    if (!dir || !*dir) return;
    std::filesystem::create_directories(dir);
    Gfx::WritePng((std::filesystem::path(dir) / (name + ".png")).string(), p.width, p.height, p.rgba);
}

// The rectangle of a picture file where its alpha is at least `alpha`, in
// fractions of the picture (the dark panel of the menus' background).
std::optional<Rect> OpaquePart(const std::string& file, uint8_t alpha) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (bytes.empty() || !Platform::Texture::DecodeImage(bytes.data(), bytes.size(), w, h, rgba, nullptr)) return std::nullopt;
    int l = w, t = h, r = 0, b = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4u + 3u] >= alpha) {
                l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
            }
    if (r <= l) return std::nullopt;
    return Rect{float(l) / float(w), float(t) / float(h), float(r) / float(w), float(b) / float(h)};
}

// One thing drawn, judged on its own.
struct Element {
    std::string name;
    std::vector<int> quads;             // its screen-space quads
    std::function<void(bool)> show;     // for what is no quad (texts): shows or hides it
    Rect laidOut;                       // where the drawing code put it
    Rect within = kScreen;              // what it must stay inside
    bool apart = false;                 // must not cover another element marked so
    std::string group;                  // elements of one group may cover each other (the pouch's blocks)
    bool areaOnly = false;              // laidOut is only the area it keeps to: judged apart by its pixels alone
    bool square = false;                // drawn as wide as high, in pixels
    bool keepsShape = false;            // drawn with the same width over height at every screen shape
    // More of a row's checks on this element: its pixels (drawn alone) and
    // the frame with it alone.
    std::function<void(const Mask&, const Picture&)> check;
};

struct ScreenShape {
    const char* name;
    int width, height;
};
// Small sizes of the three shapes: nothing here depends on the size.
const ScreenShape kShapes[] = {{"4x3", 640, 480}, {"16x10", 640, 400}, {"16x9", 640, 360}};

class HudPictures;

struct Row {
    std::string name;
    std::function<void(HudPictures&)> setUp;
    std::function<std::vector<Element>(HudPictures&)> elements;
};

class HudPictures : public ViewTest::ViewFixture {
public:
    HudPictures() {
        windowWidth = kShapes[0].width;
        windowHeight = kShapes[0].height;
    }

    // The player's options go to a folder of the test's own.
    void SetUp() override {
        char tmpl[] = "/tmp/mirav-hudpictures-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldHome = old;
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        ownOptions = false;
        ViewFixture::SetUp();
    }
    void TearDown() override {
        ViewFixture::TearDown();
        ResetRulesSettings();
        if (oldHome)
            setenv("XDG_CONFIG_HOME", oldHome->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    std::string home;
    std::optional<std::string> oldHome;

    using ViewFixture::Frames;
    Gfx::D3D9Core* Core() const { return Gfx::GfxEngine::Instance()->GetCore(); }
    Gfx::Spatial* Scene() const { return Gfx::DrawScreen::Instance()->GetSpatial(); }
    HudScreen* Hud() const { return view->GetHud(); }

    // The back buffer in that shape (the options' resolution change does the same).
    void Reshape(const ScreenShape& s) {
        const Gfx::PresentParams& pp = Core()->GetPresentParams();
        if (pp.backBufferWidth != s.width || pp.backBufferHeight != s.height)
            Core()->ToWindowed(pp.multiSampleType, s.width, s.height, false);
        ASSERT_EQ(Core()->GetPresentParams().backBufferWidth, s.width);
        ASSERT_EQ(Core()->GetPresentParams().backBufferHeight, s.height);
    }

    // Draws the scene as it stands: a frame of the view that advances
    // nothing (no logic step, 0 ms for the screens and the text effects).
    Picture Draw() {
        Picture p;
        p.width = Core()->GetPresentParams().backBufferWidth;
        p.height = Core()->GetPresentParams().backBufferHeight;
        Core()->CaptureNextFrame(&p.rgba);
        view->OnRender(0);
        const size_t bytes = static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4u;
        EXPECT_EQ(p.rgba.size(), bytes);
        if (p.rgba.size() != bytes) p.rgba.assign(bytes, 0);
        return p;
    }

    void Show(const Element& e, bool shown) {
        for (int id : e.quads) Scene()->SetUIObjectHidden(id, !shown);
        if (e.show) e.show(shown);
    }

    // Draws each element alone and judges it; `where` names the row and shape.
    void Judge(const std::string& where, const std::vector<Element>& elements) {
        SCOPED_TRACE(where);
        ASSERT_FALSE(elements.empty());
        const Picture all = Draw();
        Save(where, all);
        // The bursts played over the HUD (a capture's at its panel) would
        // hide what they cover in both pictures: they are left out while
        // the elements are judged.
        Gfx::ParticleMan* particles = Scene()->GetParticleMan();
        if (particles) particles->SetOverlayHidden(true);
        for (const Element& e : elements) Show(e, false);
        const Picture none = Draw();
        std::vector<Mask> masks;
        for (const Element& e : elements) {
            SCOPED_TRACE(e.name);
            Show(e, true);
            const Picture alone = Draw();
            Show(e, false);
            masks.push_back(HudDifference(alone, none));
            const Mask& m = masks.back();
            const float px = 1.5f / static_cast<float>(none.width), py = 1.5f / static_cast<float>(none.height);
            const float slack = std::max(px, py);
            // Laid out whole on the screen, drawn, and drawn where laid out.
            EXPECT_TRUE(e.laidOut.Inside(kScreen, 1e-4f)) << "laid out at " << e.laidOut;
            ASSERT_GT(m.count, 0) << "not drawn; laid out at " << e.laidOut;
            const Rect seen = BoundsOf(m);
            EXPECT_TRUE(seen.Inside(e.laidOut, slack)) << "drawn at " << seen << ", laid out at " << e.laidOut;
            // A thing cut by the screen's edge reaches it.
            EXPECT_TRUE(m.left > 0 && m.top > 0 && m.right < m.width && m.bottom < m.height)
                << "drawn at " << seen << ": cut by the screen's edge";
            EXPECT_TRUE(seen.Inside(e.within, slack)) << "drawn at " << seen << ", outside " << e.within;
            EXPECT_TRUE(e.laidOut.Inside(e.within, slack)) << "laid out at " << e.laidOut << ", outside " << e.within;
            const float wide = static_cast<float>(m.right - m.left), high = static_cast<float>(m.bottom - m.top);
            if (e.square) {
                EXPECT_NEAR(wide, high, 2.5f) << "drawn at " << seen << ": not square";
            }
            if (e.keepsShape) {
                // Against the first shape's picture of the same element.
                auto first = shapes.emplace(e.name, wide / high).first;
                EXPECT_NEAR(wide / high, first->second, first->second * 0.06f + 1.5f / high)
                    << "drawn " << wide << " x " << high << " pixels: stretched or squashed";
            }
            if (e.check) e.check(m, alone);
        }
        for (const Element& e : elements) Show(e, true);
        if (particles) particles->SetOverlayHidden(false);
        for (size_t i = 0; i < elements.size(); ++i)
            for (size_t j = i + 1; j < elements.size(); ++j) {
                if (!elements[i].apart || !elements[j].apart) continue;
                if (!elements[i].group.empty() && elements[i].group == elements[j].group) continue;
                const float slack = 1.0f / static_cast<float>(all.height);
                if (!elements[i].areaOnly && !elements[j].areaOnly) {
                    EXPECT_FALSE(elements[i].laidOut.Overlaps(elements[j].laidOut, slack))
                        << elements[i].name << " at " << elements[i].laidOut << " and " << elements[j].name << " at "
                        << elements[j].laidOut << " are laid out over each other";
                }
                EXPECT_EQ(Shared(masks[i], masks[j]), 0)
                    << elements[i].name << " and " << elements[j].name << " are drawn over each other";
            }
    }

    // Each element's width over height in pixels at the row's first shape.
    std::map<std::string, float> shapes;

    void RunRows(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            shapes.clear();
            if (row.setUp) row.setUp(*this);
            if (HasFatalFailure()) return;
            for (const ScreenShape& s : kShapes) {
                Reshape(s);
                if (HasFatalFailure()) return;
                Draw();  // the screens lay out for the shape in their frame
                Judge(row.name + "_" + s.name, row.elements(*this));
                if (HasFatalFailure()) return;
            }
        }
    }

    // ---- the match's situations

    // The flag markers shown, each whole on the screen and apart from the others.
    std::vector<Element> Markers() {
        std::vector<Element> out;
        for (const auto& [id, m] : Hud()->FlagMarkers()) {
            if (!m.button || m.button->GetAlpha() <= 0.0f) continue;
            Element e;
            e.name = "marker " + std::to_string(id);
            e.quads = {m.button->GetId()};
            e.laidOut = Rect::Of(*m.button);
            e.apart = true;
            e.square = true;
            out.push_back(e);
        }
        return out;
    }

    // The blocks of the pouch, each keeping its shape (a cube stays a cube).
    std::vector<Element> Pouch() {
        std::vector<Element> out;
        for (const HudBlockIcon& icon : Hud()->Pouch().Icons()) {
            if (icon.objectId < 0 || icon.alpha <= 0.0f) continue;
            Element e;
            e.name = "pouch block " + std::to_string(icon.objectId);
            e.quads = {icon.objectId};
            // Laid out by its path, sized by its model: the left part of the screen's lower half.
            e.laidOut = {0.0f, 0.5f, 0.5f, 1.0f};
            e.within = e.laidOut;
            e.areaOnly = true;
            e.keepsShape = true;
            out.push_back(e);
        }
        EXPECT_FALSE(out.empty()) << "no blocks in the pouch";
        return out;
    }

    // Where the flags the markers point at are: their middle, seen from the
    // local player.
    Vector3 FlagsCentre() const {
        Vector3 c(0, 0, 0);
        int n = 0;
        for (const auto& [id, m] : Hud()->FlagMarkers()) c = c + m.position, ++n;
        return n ? c * (1.0f / float(n)) : c;
    }

    // Turns the follow camera so that the flags lie `degrees` to the side of
    // its view (0 ahead, 90 to one side, 180 behind), the eye `pitch` high.
    void Look(float degrees, float pitch) {
        IViewCamera* cam = view->GetActiveCamera();
        ASSERT_NE(cam, nullptr);
        const Vector3 d = FlagsCentre() - LocalPosition();
        // The camera looks along minus (cos yaw, sin yaw) on the ground.
        const float toFlags = std::atan2(d.z, d.x);
        const float yaw = toFlags + 3.14159265f - degrees * 3.14159265f / 180.0f;
        cam->SetYaw(yaw);
        cam->SetPitch(pitch);
        Frames(3);
        cam->SetYaw(yaw);
        cam->SetPitch(pitch);
        Frames(2);
    }

    // The free camera flown high over the player and tipped to look nearly
    // straight down, the flags behind it: their spheres reach into the view
    // from behind the eye.
    void RaiseFreeCamera() {
        Look(180, 0.3f);
        IViewCamera* cam = view->GetActiveCamera();
        cam->SetMode(IViewCamera::kFree);
        cam->SetPitch(1.5f);
        Frames(2);
        cam->Move(Vector3(0, 0, 60));
        Frames(3);
    }

    // Where the shown flags are: their middle.
    Vector3 ShownFlagsCentre() const {
        Vector3 c(0, 0, 0);
        int n = 0;
        for (const auto& [id, m] : Hud()->FlagMarkers())
            if (m.button && m.button->GetAlpha() > 0.0f) c = c + m.position, ++n;
        return n ? c * (1.0f / float(n)) : FlagsCentre();
    }

    // The free camera flown out over the shown flags: the follow camera
    // first turned to see them `degrees` to the side, then the eye set
    // `height` over their middle and `back` behind it along the view (to one
    // side by `across`), looking out tipped `pitch` down.
    void FlyOverFlags(float degrees, float pitch, float height, float back, float across) {
        Look(degrees, 0.3f);
        IViewCamera* cam = view->GetActiveCamera();
        cam->SetMode(IViewCamera::kFree);
        cam->SetPitch(pitch);
        Frames(2);
        auto gcam = Gfx::DrawScreen::Instance()->GetActiveCamera();
        ASSERT_TRUE(gcam);
        Vector3 ahead = gcam->GetLookAt() - gcam->GetEye();
        ahead.y = 0;
        ASSERT_GT(ahead.Length(), 0.0f);
        ahead = ahead * (1.0f / ahead.Length());
        const Vector3 right(-ahead.z, 0, ahead.x);
        const Vector3 d = ShownFlagsCentre() + Vector3(0, height, 0) - ahead * back + right * across - gcam->GetEye();
        cam->Move(Vector3(d.Dot(gcam->GetSide()), d.Dot(gcam->GetUp()), d.Dot(gcam->GetBack())));
        Frames(3);
    }

    // Each shown flag marker of a flag out of view lies where the line from
    // the screen's middle to its flag's projection leaves the screen: the
    // flags all lie in front of the eye, and `edge` (0 top, 1 right, 2
    // bottom, 3 left) is where at least one of them is out of view.
    void CheckMarkersAtEdge(int edge) {
        bool outOfView = false;
        for (const auto& [id, m] : Hud()->FlagMarkers()) {
            if (!m.button || m.button->GetAlpha() <= 0.0f) continue;
            SCOPED_TRACE("flag " + std::to_string(id));
            Geometry::Vector2 s;
            bool inFront = false;
            Gfx::GfxEngine::Instance()->WorldToScreen(m.position + Vector3(0, 1.5f * m.extent.y, 0), s, &inFront);
            ASSERT_TRUE(inFront) << "the row wants its flags in front of the eye";
            const float ox = s.x - 0.5f, oy = s.y - 0.5f, far = 2.0f * std::max(std::fabs(ox), std::fabs(oy));
            if (far <= 1.0f) continue;  // on the screen: the table's other checks judge it
            const Geometry::Vector2 cross(0.5f + ox / far, 0.5f + oy / far);
            const int crossEdge = std::fabs(ox) > std::fabs(oy) ? (ox > 0 ? 1 : 3) : (oy > 0 ? 2 : 0);
            outOfView = outOfView || crossEdge == edge;
            const Rect r = Rect::Of(*m.button);
            const float gap[] = {r.top, 1.0f - r.right, 1.0f - r.bottom, r.left};
            EXPECT_LT(gap[crossEdge], 0.02f) << "drawn at " << s.x << ", " << s.y << ": its marker at " << r
                                             << " is not at edge " << crossEdge;
            // Beside the crossing along the edge (markers of one base are
            // moved apart from one another along it).
            EXPECT_LT(std::hypot((r.left + r.right) / 2 - cross.x, (r.top + r.bottom) / 2 - cross.y), 0.22f)
                << "its marker at " << r << ", the projection leaves the screen at " << cross.x << ", " << cross.y;
        }
        EXPECT_TRUE(outOfView) << "no flag out of view past edge " << edge;
    }

    // Each shown flag marker of a flag behind and below the eye lies at
    // `edge` (0 top, 1 right, 2 bottom, 3 left). The flags lie ahead of the
    // local player along the view, so that the player's direction to them
    // is not the eye's.
    void CheckMarkersBehindAtEdge(int edge) {
        auto gcam = Gfx::DrawScreen::Instance()->GetActiveCamera();
        ASSERT_TRUE(gcam);
        Vector3 ahead = gcam->GetLookAt() - gcam->GetEye();
        ahead.y = 0;
        const Vector3 fromPlayer = ShownFlagsCentre() - LocalPosition();
        ASSERT_GT(fromPlayer.x * ahead.x + fromPlayer.z * ahead.z, 0.0f)
            << "the row wants the flags ahead of the player along the view";
        int shown = 0;
        for (const auto& [id, m] : Hud()->FlagMarkers()) {
            if (!m.button || m.button->GetAlpha() <= 0.0f) continue;
            SCOPED_TRACE("flag " + std::to_string(id));
            ++shown;
            for (float over : {0.0f, 2.0f}) {
                Geometry::Vector2 s;
                bool inFront = true;
                Gfx::GfxEngine::Instance()->WorldToScreen(m.position + Vector3(0, over * m.extent.y, 0), s, &inFront);
                ASSERT_FALSE(inFront) << "the row wants its flags behind the eye";
            }
            ASSERT_LT(m.position.y + 2.0f * m.extent.y, gcam->GetEye().y) << "the row wants its flags below the eye";
            const Rect r = Rect::Of(*m.button);
            const float gap[] = {r.top, 1.0f - r.right, 1.0f - r.bottom, r.left};
            EXPECT_LT(gap[edge], 0.02f) << "its marker at " << r << " is not at edge " << edge;
        }
        EXPECT_GT(shown, 0) << "no flag marker shown";
    }

    // The flags' side of the screen, as the camera shows a point beside the
    // player towards them.
    float ScreenSideOfFlags() {
        const Vector3 p = LocalPosition(), d = FlagsCentre() - p;
        const float len = std::sqrt(d.x * d.x + d.z * d.z);
        Geometry::Vector2 a, b;
        Gfx::GfxEngine::Instance()->WorldToScreen(p, a);
        Gfx::GfxEngine::Instance()->WorldToScreen(Vector3(p.x + d.x / len, p.y, p.z + d.z / len), b);
        return b.x - a.x;
    }

    // Each team's panel and its slots shown: each slot's icons inside its
    // panel and apart from the other slots', on the colour of its team.
    std::vector<Element> ScorePanels() {
        std::vector<Element> out;
        HudScoreMan& score = Hud()->Score();
        for (int team = 0; team < 2; ++team) {
            const Button& panel = *score.ScoreButton(team);
            Element p;
            p.name = std::string(team == 0 ? "Angel" : "Demon") + " panel";
            p.quads = {panel.GetId()};
            p.laidOut = Rect::Of(panel);
            p.keepsShape = true;
            out.push_back(p);
            for (int i = 0; i < score.FlagsPerTeam(); ++i) {
                const HudScoreMan::Slot& s = score.GetSlot(team, i);
                for (const auto* b : {s.flagIcon.get(), s.button.get()}) {
                    if (!b || b->GetAlpha() <= 0.0f) continue;
                    Element e;
                    e.name = p.name + " slot " + std::to_string(i + 1) + (b == s.flagIcon.get() ? " flag" : " status");
                    e.quads = {b->GetId()};
                    e.laidOut = Rect::Of(*b);
                    e.within = Rect::Of(panel);
                    e.apart = true;
                    e.square = true;
                    out.push_back(e);
                }
            }
        }
        // The panel's colour around each slot: the team's. Judged on the
        // panel drawn alone, in the slot's rectangle where the panel shows.
        for (int team = 0; team < 2; ++team) {
            Element& p = out[team == 0 ? 0 : static_cast<size_t>(1 + SlotsShown(0))];
            std::vector<Rect> slots;
            for (int i = 0; i < score.FlagsPerTeam(); ++i) slots.push_back(Rect::Of(*score.GetSlot(team, i).flagIcon));
            p.check = [team, slots](const Mask& m, const Picture& alone) {
                for (size_t i = 0; i < slots.size(); ++i) {
                    const Rect& r = slots[i];
                    long red = 0, blue = 0, n = 0;
                    for (int y = int(r.top * m.height); y < int(r.bottom * m.height); ++y)
                        for (int x = int(r.left * m.width); x < int(r.right * m.width); ++x) {
                            if (x < 0 || y < 0 || x >= m.width || y >= m.height || !m.At(x, y)) continue;
                            red += alone.At(x, y)[0], blue += alone.At(x, y)[2], ++n;
                        }
                    ASSERT_GT(n, 0) << "slot " << i + 1 << ": no panel beneath";
                    if (team == 0)
                        EXPECT_GT(blue, red + 40 * n) << "slot " << i + 1 << " of the Angel panel is not on blue";
                    else
                        EXPECT_GT(red, blue + 40 * n) << "slot " << i + 1 << " of the Demon panel is not on red";
                }
            };
        }
        return out;
    }
    int SlotsShown(int team) {
        int n = 0;
        HudScoreMan& score = Hud()->Score();
        for (int i = 0; i < score.FlagsPerTeam(); ++i) {
            const HudScoreMan::Slot& s = score.GetSlot(team, i);
            n += s.flagIcon->GetAlpha() > 0.0f;
            n += s.button->GetAlpha() > 0.0f;
        }
        return n;
    }

    // A flag of the team's slot (by index) goes through the reports the
    // logic gives: taken, dropped, captured.
    void Report(uint8_t team, int flag, int kind) {
        const int16_t id = static_cast<int16_t>(900 + team * 10 + flag);
        // A player the view does not know: only the flag's report matters here.
        const int16_t by = 32000;
        switch (kind) {
            case HudScoreMan::kCarried:
                EventSystem::QueueEvent(new EventTypes::EventUpdateFlagGrabbed(by, id, 1 - team, team));
                break;
            case HudScoreMan::kDropped:
                EventSystem::QueueEvent(new EventTypes::EventUpdateFlagDropped(by, id, 1 - team, team));
                break;
            case HudScoreMan::kCaptured:
                EventSystem::QueueEvent(new EventTypes::EventUpdateFlagGrabbed(by, id, 1 - team, team));
                EventSystem::QueueEvent(new EventTypes::EventUpdateFlagCaptured(by, 1 - team, team, id, Vector3()));
                break;
        }
    }

    // ---- speech bubbles over the cues and the countdown

    // Bots chat all the time; only the row's own lines reach the bubbles.
    std::unique_ptr<EventSystem::EventRegistry> hush;
    std::map<int16_t, Vector3> spots;
    void Hush(std::vector<std::string> own) {
        hush = std::make_unique<EventSystem::EventRegistry>();
        hush->Register(EventTypes::EventCommandCreateSpeechBubble::GetStaticType(), [own](const EventSystem::IEvent& e) {
            const auto* b = dynamic_cast<const EventTypes::EventCommandCreateSpeechBubble*>(&e);
            return b && b->GetPayload() && std::find(own.begin(), own.end(), b->GetPayload()->text) == own.end();
        });
    }
    // Holds each bot at its spot (their minds would walk them off).
    void HeldFrames(int n) {
        for (int i = 0; i < n; ++i) {
            for (auto& [id, at] : spots)
                if (auto a = logic->GetActor(static_cast<uint16_t>(id)); a && a->body) {
                    a->body->SetPosition(at);
                    a->body->SetVelocity(Vector3(0, 0, 0));
                }
            Frame();
        }
    }
    // A ground spot near the local player whose bubble wants to show at
    // the screen point `target` (over the speaker's head, as the bubbles
    // place it).
    Vector3 SpotFor(Geometry::Vector2 target) {
        const Vector3 eye = view->GetActiveCamera()->GetEye(), centre = LocalPosition();
        Vector3 best = centre;
        float bestD = 1e9f;
        for (float dx = -30.0f; dx <= 30.0f; dx += 0.5f)
            for (float dz = -30.0f; dz <= 30.0f; dz += 0.5f) {
                const Vector3 p(centre.x + dx, centre.y, centre.z + dz), d = p - eye;
                const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                if (dist < 8.0f || dist > 40.0f) continue;
                Geometry::Vector2 sp;
                Gfx::GfxEngine::Instance()->WorldToScreen(Vector3(p.x, p.y + 2.5f + dist / 10.0f, p.z), sp);
                const float e = std::hypot(sp.x - target.x, sp.y - target.y);
                if (e < bestD) bestD = e, best = p;
            }
        return best;
    }
    // Bots whose bubbles want the kill message's and the countdown's
    // places say their lines; then the local player is killed.
    void ChatOverTheCues() {
        const std::vector<std::string> lines = {"Over the kill message!", "Right on the countdown here.",
                                                "And one more beside them."};
        Hush(lines);
        std::vector<int16_t> bots;
        for (auto& [id, p] : view->GetPlayerMan()->Players())
            if (id != view->GetPlayerMan()->LocalPlayer()) bots.push_back(static_cast<int16_t>(id));
        ASSERT_GE(bots.size(), 3u);
        // The follow camera behind the player, looking down over the field.
        view->GetActiveCamera()->SetMode(IViewCamera::kFollow);
        Frames(2);
        Look(0, 1.0f);
        const Geometry::Vector2 targets[] = {{0.5f, 0.4f}, {0.5f, 0.57f}, {0.35f, 0.5f}};
        for (size_t i = 0; i < 3; ++i) spots[bots[i]] = SpotFor(targets[i]);
        HeldFrames(6);
        for (size_t i = 0; i < 3; ++i)
            EventSystem::QueueEvent(new EventTypes::EventCommandCreateSpeechBubble(bots[i], lines[i], 0, 20000, 0));
        HeldFrames(20);  // the texts fade in
        // The player's death as the logic reports it: "He got you!" and the
        // respawn countdown, both at their full size after a third of a second.
        const int16_t local = static_cast<int16_t>(view->GetPlayerMan()->LocalPlayer());
        EventSystem::QueueEvent(new EventTypes::EventUpdateActorDeath(local, bots[0], Vector3(), Vector3()));
        HeldFrames(28);
    }
    // A text as an element: where it measures, shown and hidden by its alpha.
    static Element TextElement(const std::string& name, const std::shared_ptr<TextObj>& text) {
        Element e;
        e.name = name;
        float l = 0, t = 0, r = 0, b = 0;
        EXPECT_TRUE(text->GetScreenBox(l, t, r, b)) << name;
        e.laidOut = {l, t, r, b};
        const float alpha = text->GetAlpha();
        e.show = [text, alpha](bool shown) { text->SetAlpha(shown ? alpha : 0.0f); };
        e.apart = true;
        return e;
    }
    // The bubbles shown, the cues, the countdown and the flag markers: none
    // over another. The bubbles are placed afresh for the screen's shape (a
    // view update of no time: the cues and the countdown stand still).
    std::vector<Element> BubblesOverCues() {
        view->OnUpdate(0);
        std::vector<Element> out;
        int bubbles = 0;
        for (const auto& [id, b] : view->GetSpeechBubbles()->Bubbles()) {
            if (!b->onScreen || b->alpha <= 0.0f) continue;
            Element e = TextElement("bubble " + std::to_string(id), b->textObj);
            for (const BubbleQuad* q : {&b->background, &b->pointer, &b->icon})
                if (q->id != -1) e.quads.push_back(q->id);
            const ScreenRect box = b->Box(b->screen.x, b->screen.y);
            e.laidOut = {box.left, box.top, box.right, box.bottom};
            out.push_back(e);
            ++bubbles;
        }
        // On the smallest screens the second and third find no room.
        EXPECT_GE(bubbles, 1) << "the row's bubbles found no room";
        bool killed = false, countdown = false;
        for (int kind = 0; kind < CueManager::kKinds; ++kind)
            if (auto text = view->GetCueManager()->GetSlot(kind); text && text->IsVisible()) {
                out.push_back(TextElement("cue " + text->GetText(), text));
                killed = killed || text->GetText() == "He got you!";
            }
        TextMan::Instance().ForEachRunning([&](const std::shared_ptr<TextObj>& text, const std::string& effect) {
            if (effect != "SpawnCountdown" || !text->IsVisible()) return;
            out.push_back(TextElement("countdown " + text->GetText(), text));
            countdown = true;
        });
        EXPECT_TRUE(killed) << "no kill message";
        EXPECT_TRUE(countdown) << "no countdown";
        // The flag markers stand over the flags in the world, where the
        // countdown may show too; the bubbles keep off them.
        std::vector<Element> markers = Markers();
        for (Element& m : markers) {
            m.apart = false;
            for (const Element& e : out) {
                if (e.name.rfind("bubble", 0) != 0) continue;
                EXPECT_FALSE(e.laidOut.Overlaps(m.laidOut, 0.0f))
                    << e.name << " at " << e.laidOut << " over " << m.name << " at " << m.laidOut;
            }
        }
        out.insert(out.end(), markers.begin(), markers.end());
        return out;
    }

    // ---- the menus

    // The menu on top: its text boxes inside the menu's dark panel and
    // apart from each other.
    std::vector<Element> MenuBoxes() {
        std::vector<Element> out;
        auto* menu = dynamic_cast<MenuScreen*>(view->GetScreens().back().get());
        if (!menu) return out;
        const std::optional<Rect> panel = OpaquePart("Textures/MenuBackground.png", 100);
        EXPECT_TRUE(panel.has_value());
        for (const auto& b : menu->GetButtons().GetButtons()) {
            if (b->GetState() == 0 || b->GetAlpha() <= 0.0f) continue;
            Element e;
            e.name = b->GetName();
            e.quads = {b->GetId()};
            e.laidOut = Rect::Of(*b);
            if (panel) e.within = *panel;
            e.apart = true;
            out.push_back(e);
        }
        return out;
    }

    // Hosts heard announcing, as the network side reports them to the join
    // menu: a short name, a name far too long for its column, and the
    // longest level name and mode.
    void AnnounceHosts() {
        struct Host {
            const char* name;
            uint8_t mode, level, players;
            const char* address;
        };
        const Host hosts[] = {{"Mirav", 0, 2, 2, "127.0.1.1"},
                              {"Mirav of the far side of the river by the old mill", 1, 0, 4, "127.0.1.2"},
                              {"Mirav", 0, 1, 1, "127.0.1.3"}};
        for (const Host& h : hosts) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_port = htons(8003);
            inet_pton(AF_INET, h.address, &from.sin_addr);
            EventSystem::QueueEvent(
                std::make_shared<Networking::EventUpdateServerList>(h.name, h.mode, h.level, h.players, 9, from));
        }
    }

    // The join menu's boxes, the highlight bar inside the table's box, and
    // the table's texts, as the text manager lays them out with the fonts at
    // this screen's size: inside the box, the texts of a line apart.
    std::vector<Element> JoinMenuBoxes() {
        std::vector<Element> out = MenuBoxes();
        auto* menu = dynamic_cast<JoinMenuScreen*>(view->GetScreens().back().get());
        EXPECT_NE(menu, nullptr);
        if (!menu) return out;
        auto bg = menu->GetButtons().FindButton("ServerBG");
        EXPECT_TRUE(bg);
        if (!bg) return out;
        const Rect box = Rect::Of(*bg);
        for (Element& e : out) {
            if (e.name != "ServerSelect") continue;
            e.apart = false;
            e.within = box;
        }
        Gfx::TextMan* text = Gfx::TextMan::Current();
        EXPECT_NE(text, nullptr);
        if (!text) return out;
        const int group = menu->GetTextGroupId();
        const size_t entries = text->GroupSize(group);
        // The headers and three rows of four columns, each a shadow and a text.
        EXPECT_EQ(entries, 2u * 4u * 4u);
        std::vector<std::pair<std::string, Rect>> texts;
        for (int id = text->LastTextId() - static_cast<int>(entries) + 1; id <= text->LastTextId(); ++id) {
            Gfx::TextEntry* entry = nullptr;
            Rect r;
            if (!text->GetText(group, id, entry) || !text->EntryBounds(*entry, r.left, r.top, r.right, r.bottom)) {
                ADD_FAILURE() << "text " << id << " of the table not laid out";
                continue;
            }
            texts.push_back({entry->text, r});
            EXPECT_TRUE(r.Inside(box, 0.0f)) << entry->text << " at " << r << " outside the table's box " << box;
        }
        // Each line: four texts with their shadows, the columns in order.
        for (size_t line = 0; line + 8 <= texts.size(); line += 8)
            for (size_t c = 0; c + 1 < 4; ++c) {
                const auto& [name, r] = texts[line + 2 * c + 1];
                const auto& [nextName, next] = texts[line + 2 * c + 3];
                EXPECT_LT(r.right, next.left) << name << " at " << r << " runs into " << nextName << " at " << next;
            }
        // The short names are whole; the long one whole where its column
        // holds it (wide screens), else its beginning and "...".
        if (texts.size() == 32) {
            const std::string full = "Mirav of the far side of the river by the old mill", &shown = texts[17].first;
            EXPECT_EQ(texts[9].first, "Mirav");
            EXPECT_EQ(texts[25].first, "Mirav");
            if (shown != full && shown.size() >= 3) {
                EXPECT_GT(shown.size(), 8u) << shown;
                EXPECT_EQ(shown.substr(shown.size() - 3), "...");
                EXPECT_EQ(full.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0) << shown;
            }
        }
        return out;
    }
};

TEST_F(HudPictures, TheHudAndTheMenusLieWholeAndApartInTheirPanelsAtEveryScreenShape) {
    ASSERT_TRUE(Until([&] { return view->IsInitialised() && view->IsMenuMode(); }, 20));
    Frames(3);

    // ---- menus before a match
    ClickButton("TextOptions");
    Frame();
    ASSERT_TRUE(dynamic_cast<OptionsScreen*>(view->GetScreens().back().get()));
    Frames(30);  // the texts' effects run out
    RunRows({{"options", nullptr, [](HudPictures& t) { return t.MenuBoxes(); }}});
    Reshape(kShapes[0]);
    ClickButton("TextBack");

    // ---- the join menu with hosts listed
    ClickButton("TextJoin");
    ASSERT_TRUE(Until([&] { return dynamic_cast<JoinMenuScreen*>(view->GetScreens().back().get()) != nullptr; }, 10));
    AnnounceHosts();
    Frames(30);
    RunRows({{"join_menu", nullptr, [](HudPictures& t) { return t.JoinMenuBoxes(); }}});
    Reshape(kShapes[0]);
    ClickButton("TextBack");

    // ---- the new game menu, then a played match
    ClickButton("TextStart");
    Frames(30);
    RunRows({{"new_game", nullptr, [](HudPictures& t) { return t.MenuBoxes(); }}});
    Reshape(kShapes[0]);
    ClickButton("TextStart");
    ASSERT_TRUE(Until([&] { return view->IsGameRunning() && LocalActor() != nullptr && Hud(); }, 60));
    Frames(5);
    ASSERT_FALSE(Hud()->FlagMarkers().empty());
    const auto look = [](float degrees, float pitch) { return [=](HudPictures& t) { t.Look(degrees, pitch); }; };
    // The markers, and the HUD's fixed parts they must leave clear.
    const auto markers = [](HudPictures& t) {
        std::vector<Element> all = t.Markers();
        for (int team = 0; team < 2; ++team) {
            const Button& panel = *t.Hud()->Score().ScoreButton(team);
            Element p;
            p.name = std::string(team == 0 ? "Angel" : "Demon") + " panel";
            p.quads = {panel.GetId()};
            p.laidOut = Rect::Of(panel);
            p.apart = true;
            all.push_back(p);
        }
        for (Element& block : t.Pouch()) {
            block.apart = true;
            block.group = "pouch";
            all.push_back(block);
        }
        return all;
    };
    const auto edgeMarkers = [markers](int edge) {
        return [markers, edge](HudPictures& t) {
            t.CheckMarkersAtEdge(edge);
            return markers(t);
        };
    };
    const auto behindMarkers = [markers](int edge) {
        return [markers, edge](HudPictures& t) {
            t.CheckMarkersBehindAtEdge(edge);
            return markers(t);
        };
    };
    const auto score = [](HudPictures& t) {
        std::vector<Element> all = t.ScorePanels(), pouch = t.Pouch();
        all.insert(all.end(), pouch.begin(), pouch.end());
        return all;
    };
    RunRows({
        // The flags to one side, then the other, behind, and ahead with the
        // camera high over the player looking down: all three markers
        // point the same way each time.
        {"markers_side_a", look(90, 0.3f), markers},
        {"markers_side_b", look(-90, 0.3f), markers},
        {"markers_behind", look(180, 0.3f), markers},
        {"markers_ahead_camera_raised", look(0, 1.4f), markers},
        {"markers_ahead_left_camera_raised", look(40, 1.4f), markers},
        {"markers_ahead_right_camera_raised", look(-40, 1.4f), markers},
        {"markers_behind_one_side", look(140, 0.3f), markers},
        {"markers_behind_other_side", look(-140, 0.3f), markers},
        {"markers_free_camera_raised", [](HudPictures& t) { t.RaiseFreeCamera(); }, markers},
        // The free camera high over the flags' base looking out past it:
        // the flags just below the view, their markers at the bottom; then
        // low beside the base looking past it: the markers at the side.
        {"markers_ahead_below_free_camera", [](HudPictures& t) { t.FlyOverFlags(0, 0.35f, 30.0f, 6.0f, 0.0f); },
         edgeMarkers(2)},
        {"markers_ahead_right_free_camera", [](HudPictures& t) { t.FlyOverFlags(0, 0.2f, 4.0f, 10.0f, -14.0f); },
         edgeMarkers(1)},
        {"markers_ahead_left_free_camera", [](HudPictures& t) { t.FlyOverFlags(0, 0.2f, 4.0f, 10.0f, 14.0f); },
         edgeMarkers(3)},
        // The free camera flown on past the flags' base, looking on away
        // from it: the flags behind and below the eye, their markers at the
        // bottom (the player, back beyond the base, sees them ahead).
        {"markers_behind_below_free_camera", [](HudPictures& t) { t.FlyOverFlags(0, 0.2f, 10.0f, -12.0f, 0.0f); },
         behindMarkers(2)},
        {"score_0_lost",
         [](HudPictures& t) {
             t.Report(0, 0, HudScoreMan::kCarried);
             t.Report(1, 0, HudScoreMan::kDropped);
             t.Frames(2);
         },
         score},
        {"score_1_lost",
         [](HudPictures& t) {
             t.Report(0, 0, HudScoreMan::kCaptured);
             t.Report(1, 0, HudScoreMan::kCaptured);
             t.Report(1, 1, HudScoreMan::kDropped);
             t.Frames(2);
         },
         score},
        {"score_2_lost",
         [](HudPictures& t) {
             t.Report(0, 1, HudScoreMan::kCaptured);
             t.Report(1, 1, HudScoreMan::kCaptured);
             t.Report(0, 2, HudScoreMan::kCarried);
             t.Frames(2);
         },
         score},
        {"score_3_lost",
         [](HudPictures& t) {
             t.Report(0, 2, HudScoreMan::kCaptured);
             t.Frames(2);
         },
         score},
    });
    if (HasFatalFailure()) return;

    // Bots' bubbles, the kill message and the respawn countdown together.
    RunRows({{"bubbles_cue_countdown", [](HudPictures& t) { t.ChatOverTheCues(); },
              [](HudPictures& t) { return t.BubblesOverCues(); }}});
    hush.reset();
    spots.clear();
    if (HasFatalFailure()) return;

    // The world behind the HUD keeps its shape too: a step to the camera's
    // side and one up from the point it looks at are as many pixels long.
    for (const ScreenShape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        Reshape(shape);
        Draw();
        auto cam = Gfx::DrawScreen::Instance()->GetActiveCamera();
        ASSERT_TRUE(cam);
        const Vector3 at = cam->GetLookAt();
        Geometry::Vector2 c, side, up;
        Gfx::GfxEngine::Instance()->WorldToScreen(at, c);
        Gfx::GfxEngine::Instance()->WorldToScreen(at + cam->GetSide() * 0.5f, side);
        Gfx::GfxEngine::Instance()->WorldToScreen(at + cam->GetUp() * 0.5f, up);
        const float across = std::hypot((side.x - c.x) * float(shape.width), (side.y - c.y) * float(shape.height));
        const float upward = std::hypot((up.x - c.x) * float(shape.width), (up.y - c.y) * float(shape.height));
        ASSERT_GT(upward, 1.0f);
        EXPECT_NEAR(across / upward, 1.0f, 0.02f) << across << " pixels across, " << upward << " up";
    }

    // ---- the end screen
    EventSystem::QueueEvent(new EventTypes::EventUpdateGameOver(1, 0));
    ASSERT_TRUE(Until([&] { return dynamic_cast<EndGameScreen*>(view->GetScreens().back().get()) != nullptr; }, 60));
    Frames(30);
    RunRows({{"end_screen", nullptr, [](HudPictures& t) { return t.MenuBoxes(); }}});
    if (HasFatalFailure()) return;

    // ---- the next match, with five flags a team to lose: its HUD has five
    // slots a team
    Reshape(kShapes[0]);
    RulesSettings rules = GetRulesSettings();
    rules.numFlags = 5;
    SetRulesSettings(rules);
    ASSERT_TRUE(Until([&] { return view->IsGameRunning() && LocalActor() != nullptr && Hud(); }, 1200));
    Frames(5);
    ASSERT_EQ(Hud()->Score().FlagsPerTeam(), 5);
    RunRows({{"score_5_flags_2_lost",
              [](HudPictures& t) {
                  t.Report(0, 0, HudScoreMan::kCaptured);
                  t.Report(0, 1, HudScoreMan::kCaptured);
                  t.Report(0, 2, HudScoreMan::kDropped);
                  t.Report(1, 0, HudScoreMan::kCaptured);
                  t.Report(1, 1, HudScoreMan::kCarried);
                  t.Frames(2);
              },
              score}});
}

// The pointer as drawn over the main menu at 4:3 and at 16:9: nothing of it
// outside its arrow's part of its picture (the arrow with its dark rim
// spans the picture's left 22 and top 29 of 32 texels), and as wide over
// high at both shapes.
TEST_F(HudPictures, ThePointerKeepsItsShapeAndDrawsNothingBesideItsArrow) {
    ASSERT_TRUE(Until([&] { return view->IsInitialised() && view->IsMenuMode(); }, 20));
    Frames(30);
    MouseCursor* cursor = GetMouseCursor();
    ASSERT_NE(cursor, nullptr);
    const ScreenShape shapes[] = {{"4x3", 960, 720}, {"16x9", 1280, 720}};
    float first = 0.0f;
    for (const ScreenShape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        Reshape(shape);
        cursor->SetPosition(0.3f, 0.6f);
        cursor->UpdatePosition();
        Draw();
        cursor->Hide();
        const Picture none = Draw();
        cursor->Show();
        const Picture shown = Draw();
        Save(std::string("pointer_") + shape.name, shown);
        const Mask m = TestPixels::Difference(shown, none, 12);
        ASSERT_GT(m.count, 20) << "no pointer drawn";
        const auto quad = cursor->GetQuad();
        ASSERT_TRUE(quad);
        const float w = quad->GetScale().x * float(shape.width), h = quad->GetScale().y * float(shape.height);
        const float left = cursor->GetQuadX() * float(shape.width) - w / 2, top = cursor->GetQuadY() * float(shape.height) - h / 2;
        EXPECT_LE(float(m.right), left + w * 22.0f / 32.0f + 1.5f) << "drawn right of the arrow: " << m.left << ".." << m.right
                                                                << " for a picture at " << left << ".." << left + w;
        EXPECT_LE(float(m.bottom), top + h * 29.0f / 32.0f + 1.5f) << "drawn below the arrow: " << m.top << ".." << m.bottom
                                                                 << " for a picture at " << top << ".." << top + h;
        EXPECT_GE(float(m.left), left - 1.5f);
        EXPECT_GE(float(m.top), top - 1.5f);
        // Its width over its height the same within a pixel or two at each
        // side (its edges fall on other pixels at another screen width).
        const float wide = float(m.right - m.left), high = float(m.bottom - m.top);
        if (first == 0.0f) first = wide / high;
        EXPECT_NEAR(wide, first * high, 2.5f) << "drawn " << wide << " x " << high << " pixels: stretched or squashed";
    }
}

}  // namespace
