#include "gameviews/SpeechBubbleMan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "events/types/ActorEvents.h"
#include "events/types/ViewEvents.h"
#include "gameviews/HumanGameView.h"
#include "gfx/DrawObj.h"
#include "gfx/DrawScreen.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxState.h"
#include "gfx/Spatial.h"
#include "gfx/StateMan.h"
#include "gfx/TextMan.h"
#include "processes/Process.h"
#include "screens/Button.h"
#include "screens/TextMan.h"
#include "screens/TextObj.h"

namespace GameLogicView {

using Geometry::Vector3;

namespace {

// A quad of the scene's screen-space objects with the render state of the
// tag; none without a scene (headless runs).
BubbleQuad MakeQuad(int stateTag, const Vector3& position, const Vector3& scale) {
    BubbleQuad q;
    Gfx::DrawScreen* screen = Gfx::DrawScreen::Instance();
    Gfx::GfxEngine* engine = Gfx::GfxEngine::Instance();
    if (!screen || !engine || !engine->GetStateMan()) return q;
    Gfx::GfxState state;
    engine->GetStateMan()->RequestState(stateTag, state);
    q.id = NextUIObjectId();
    q.obj = screen->CreateUIObject(q.id, position, scale, state);
    return q;
}

void PlaceQuad(BubbleQuad& q, float x, float y) {
    if (q.obj) q.obj->SetPosition(Vector3(x, y, 0.0f));
}

void FadeQuad(BubbleQuad& q, float a) {
    if (q.obj) q.obj->TopState().alpha = a;
}

void DestroyQuad(BubbleQuad& q) {
    if (q.id != -1)
        if (Gfx::DrawScreen* screen = Gfx::DrawScreen::Instance())
            if (screen->GetSpatial()) screen->GetSpatial()->DestroyUIObject(q.id);
    q.obj.reset();
}

}  // namespace

class SpeechBubbleFadeProc : public ProcessSystem::ITimeProcess {
public:
    explicit SpeechBubbleFadeProc(SpeechBubble* bubble) : ITimeProcess(300), m_bubble(bubble), m_start(bubble->maxAlpha) {}
    ~SpeechBubbleFadeProc() override {
        if (m_bubble) m_bubble->fade = nullptr;
    }
    void Release() { m_bubble = nullptr; }
    void OnUpdate(int ms) override {
        Advance(ms);
        if (!m_bubble) {
            Kill();
            return;
        }
        if (GetProgress() >= 1.0f) {
            m_bubble->maxAlpha = 0.0f;
            m_bubble->fade = nullptr;
            m_bubble = nullptr;
        } else {
            m_bubble->maxAlpha = (1.0f - GetProgress()) * m_start;
        }
    }

private:
    SpeechBubble* m_bubble;
    float m_start;
};

void SpeechBubble::SetAlpha(float a) {
    a = std::clamp(a, 0.0f, std::max(maxAlpha, 0.0f));
    if (hidden) {
        savedAlpha = a;
        return;
    }
    alpha = a;
    // The text's own effect fades it in (a tutor's line after a short wait):
    // the panel, its tail and its icon come with the text as it is drawn,
    // never an empty bubble before its words.
    const float withText = textObj ? a * std::clamp(textObj->GetAlphaMultiplier(), 0.0f, 1.0f) : a;
    FadeQuad(background, withText);
    FadeQuad(pointer, withText);
    FadeQuad(icon, withText);
    if (textObj) textObj->SetAlpha(a);
}

void SpeechBubble::SetPosition(float x, float y) {
    screen = Geometry::Vector2(x, y);
    PlaceQuad(background, x, y);
    PlaceQuad(pointer, x, y + shape.PointerDrop());
    PlaceQuad(icon, x - shape.iconShift, y);
    if (textObj) textObj->SetPosition(Geometry::Vector2(x + shape.textOffset, y));
}

void SpeechBubble::PointAt(float headX) {
    const float reach = std::max(0.0f, (shape.width - shape.pointerWidth) * 0.5f - shape.pointerWidth * 0.5f);
    PlaceQuad(pointer, std::clamp(headX, screen.x - reach, screen.x + reach), screen.y + shape.PointerDrop());
}

void SpeechBubble::ApplyShape() {
    if (background.obj) background.obj->SetScale(Vector3(shape.width, shape.height, 1.0f));
    if (pointer.obj) pointer.obj->SetScale(Vector3(shape.pointerWidth, shape.pointerHeight, 0.05f));
    if (icon.obj) icon.obj->SetScale(Vector3(shape.iconWidth, shape.iconHeight, 0.05f));
    if (textObj) textObj->SetTextBox(shape.textWidth, shape.textHeight);
}

void SpeechBubble::Hide() {
    if (hidden) return;
    savedAlpha = alpha;
    SetAlpha(0.0f);
    hidden = true;
}

void SpeechBubble::Show() {
    if (!hidden) return;
    hidden = false;
    SetAlpha(savedAlpha);
}

void SpeechBubble::Destroy() {
    DestroyQuad(background);
    DestroyQuad(pointer);
    DestroyQuad(icon);
    if (textObj) TextMan::Instance().StopEffect(textObj);
    if (fade) {
        fade->Release();
        fade->Kill();
        fade = nullptr;
    }
    textObj.reset();
}

namespace {
// The panel's margins round the text and the icon, and the gap between the
// two, in pixels.
constexpr float kPadX = 14.0f, kPadY = 10.0f, kIconGap = 8.0f;
constexpr float kIconPixels = 44.0f, kPointerPixels = 26.0f, kLeastWidthPixels = 64.0f;
}  // namespace

ScreenRect BubbleShape::Box(float x, float y) const {
    return ScreenRect{x - width * 0.5f, y - height * 0.5f, x + width * 0.5f, y + PointerDrop() + pointerHeight * 0.5f};
}

bool SpeechBubbleMan::ScreenSize(int& width, int& height) {
    Gfx::TextMan* fonts = Gfx::TextMan::Current();
    return fonts && fonts->BackBufferSize(width, height);
}

BubbleShape SpeechBubbleMan::ShapeFor(const std::string& text, bool withIcon) {
    int screenW = 1024, screenH = 768;
    Gfx::TextMan* fonts = Gfx::TextMan::Current();
    int w = 0, h = 0;
    if (ScreenSize(w, h)) {
        screenW = w;
        screenH = h;
    }
    const float icon = withIcon ? kIconPixels + kIconGap : 0.0f;
    // The text box is laid out centred on its position, as many whole
    // pixels either side: an even number of pixels wide. The text is
    // measured at that very width, so it breaks where it is drawn.
    int wrap = std::min(kMostTextPixels, static_cast<int>(static_cast<float>(screenW) * 0.44f - icon));
    wrap -= wrap % 2;
    int textW = 0, textH = 0;
    if (!fonts || !fonts->MeasureText(kFont, text, wrap, textW, textH)) {
        const int one = static_cast<int>(text.size()) * kCharPixels;
        const int lines = std::max(1, (one + wrap - 1) / wrap);
        textW = std::min(one, wrap);
        textH = lines * kLinePixels;
    }
    const float fw = static_cast<float>(screenW), fh = static_cast<float>(screenH);
    BubbleShape s;
    const float panelW = std::max(kLeastWidthPixels, static_cast<float>(textW) + 2.0f * kPadX + icon);
    const float panelH = std::max(static_cast<float>(textH), withIcon ? kIconPixels : 0.0f) + 2.0f * kPadY;
    s.width = panelW / fw;
    s.height = panelH / fh;
    s.pointerWidth = kPointerPixels / fw;
    s.pointerHeight = kPointerPixels / fh;
    if (withIcon) {
        s.iconWidth = kIconPixels / fw;
        s.iconHeight = kIconPixels / fh;
        s.iconShift = (panelW * 0.5f - kPadX - kIconPixels * 0.5f) / fw;
    }
    // The box the text is wrapped in when drawn: exactly the width it was
    // measured at. Half a pixel over keeps the fraction from coming back a
    // pixel short; a whole pixel or more over lets a word that did not fit
    // the measured line join it, and the line runs out of the panel.
    s.textWidth = (static_cast<float>(wrap) + 0.5f) / fw;
    s.textHeight = static_cast<float>(textH + 4) / fh;
    s.textOffset = icon * 0.5f / fw;
    return s;
}

bool SpeechBubbleMan::Fit(const BubbleShape& shape, const Geometry::Vector2& wanted,
                          const std::vector<ScreenRect>& taken, Geometry::Vector2& placed) {
    constexpr float kEps = 1e-5f;
    const ScreenRect screen{kMargin, kMargin, 1.0f - kMargin, 1.0f - kMargin};
    const ScreenRect rel = shape.Box(0.0f, 0.0f);
    const auto clampIn = [&](Geometry::Vector2 p) {
        p.x = std::clamp(p.x, screen.left - rel.left, std::max(screen.left - rel.left, screen.right - rel.right));
        p.y = std::clamp(p.y, screen.top - rel.top, std::max(screen.top - rel.top, screen.bottom - rel.bottom));
        return p;
    };
    const auto isFree = [&](const Geometry::Vector2& p) {
        const ScreenRect b = shape.Box(p.x, p.y);
        if (b.left < screen.left - kEps || b.right > screen.right + kEps || b.top < screen.top - kEps ||
            b.bottom > screen.bottom + kEps)
            return false;
        for (const ScreenRect& t : taken) {
            const ScreenRect grown{t.left - kMargin + kEps, t.top - kMargin + kEps, t.right + kMargin - kEps,
                                   t.bottom + kMargin - kEps};
            if (b.Overlaps(grown)) return false;
        }
        return true;
    };
    // Search outwards: the wanted place kept on the screen, then that place
    // pushed just past one obstacle's edge in each of four directions, then
    // past a second one, and so on; the free place nearest the wanted one
    // wins, and of equally near ones the one found first.
    //
    // A push moves one coordinate only, to a value set by the obstacle: so
    // every candidate lies on a small grid, x from {the wanted x, each
    // obstacle's left and right push} and y likewise, and each grid point is
    // looked at once, when it first comes up. (Every push of every candidate
    // of a round, repeats included, made 64 n^3 candidates at the third round
    // for n obstacles: with the HUD's eight areas and three bubbles, 85,000 a
    // bubble a frame.) The rounds stop where that full count reaches 4096, as
    // they always have.
    const Geometry::Vector2 start = clampIn(wanted);
    const size_t n = taken.size();
    std::vector<float> xs{start.x}, ys{start.y};
    const auto indexOf = [](std::vector<float>& values, float v) {
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i] == v) return static_cast<uint32_t>(i);
        values.push_back(v);
        return static_cast<uint32_t>(values.size() - 1);
    };
    struct Pushes {
        uint32_t left, right, above, below;  // indices into xs, xs, ys, ys
    };
    std::vector<Pushes> pushes(n);
    for (size_t k = 0; k < n; ++k) {
        const ScreenRect& t = taken[k];
        pushes[k].left = indexOf(xs, clampIn(Geometry::Vector2(t.left - kMargin - rel.right, start.y)).x);
        pushes[k].right = indexOf(xs, clampIn(Geometry::Vector2(t.right + kMargin - rel.left, start.y)).x);
        pushes[k].above = indexOf(ys, clampIn(Geometry::Vector2(start.x, t.top - kMargin - rel.bottom)).y);
        pushes[k].below = indexOf(ys, clampIn(Geometry::Vector2(start.x, t.bottom + kMargin - rel.top)).y);
    }
    struct Point {
        uint32_t x, y;
    };
    std::vector<uint8_t> seen(xs.size() * ys.size(), 0);
    std::vector<Point> round = {{0, 0}}, all = round, next;
    seen[0] = 1;
    const auto visit = [&](uint32_t x, uint32_t y) {
        uint8_t& s = seen[static_cast<size_t>(y) * xs.size() + x];
        if (s) return;
        s = 1;
        next.push_back({x, y});
    };
    size_t roundCount = 1, allCount = 1;  // candidates with repeats
    for (int depth = 0; depth < 3 && allCount < 4096; ++depth) {
        next.clear();
        for (const Point& c : round)
            for (const Pushes& p : pushes) {
                visit(p.left, c.y);
                visit(p.right, c.y);
                visit(c.x, p.above);
                visit(c.x, p.below);
            }
        roundCount *= 4 * n;
        allCount += roundCount;
        all.insert(all.end(), next.begin(), next.end());
        round.swap(next);
    }
    bool found = false;
    float best = 0.0f;
    for (const Point& pt : all) {
        const Geometry::Vector2 c(xs[pt.x], ys[pt.y]);
        if (!isFree(c)) continue;
        const float dx = c.x - wanted.x, dy = c.y - wanted.y, d2 = dx * dx + dy * dy;
        if (!found || d2 < best) {
            found = true;
            best = d2;
            placed = c;
        }
    }
    return found;
}

void SpeechBubbleMan::Init(PositionOf positions, Project project, ProcessSystem::ProcessManager* processes) {
    m_positions = std::move(positions);
    m_project = std::move(project);
    m_processes = processes;
    m_hidden = false;
    m_registry->Register(EventTypes::EventCommandCreateSpeechBubble::GetStaticType(), this,
                         &SpeechBubbleMan::OnCreateSpeechBubble);
}

bool SpeechBubbleMan::WantedPlace(const Vector3& p, Geometry::Vector2& wanted, float* distance) const {
    const Vector3 d = p - m_eye;
    const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float facing = m_view.x * d.x + m_view.y * d.y + m_view.z * d.z;
    if (distance) *distance = dist;
    if (facing < 0.0f || dist >= 50.0f) return false;
    // The bubble hangs at a point over the head. With the eye close by and
    // looking down, that point can lie behind the eye while the speaker is
    // in front of it: projected, it would come out mirrored, on the screen
    // far from where the speaker is. The bubble has no place then.
    const Vector3 anchor(p.x, p.y + 2.5f + dist / 10.0f, p.z), a = anchor - m_eye;
    if (m_view.x * a.x + m_view.y * a.y + m_view.z * a.z <= 0.0f) return false;
    if (!m_project) {
        wanted = Geometry::Vector2(0.5f, 0.5f);
        return true;
    }
    wanted = m_project(anchor);
    // A bubble is held whole on the screen, pushed in from its edges: over
    // a speaker out of the picture it would hang at the edge over whatever
    // is there. It shows while the speaker or that point over its head is
    // on the screen.
    const auto onScreen = [](const Geometry::Vector2& s) {
        return s.x >= 0.0f && s.x <= 1.0f && s.y >= 0.0f && s.y <= 1.0f;
    };
    return onScreen(wanted) || onScreen(m_project(p));
}

bool SpeechBubbleMan::OnCreateSpeechBubble(const EventSystem::IEvent& event) {
    const auto* e = dynamic_cast<const EventTypes::EventCommandCreateSpeechBubble*>(&event);
    const auto* d = e ? e->GetPayload() : nullptr;
    if (!d || !m_positions) return false;
    // A line with nothing to read (a chat section without lines gives the
    // empty string) would be an empty bubble: it is not shown.
    if (d->text.find_first_not_of(" \t\r\n") == std::string::npos) return false;
    Vector3 at;
    if (!m_positions(d->actorId, at)) return false;
    const bool tutorial = d->tutorial != 0;
    int crowding = 0;
    for (auto it = m_bubbles.begin(); it != m_bubbles.end();) {
        SpeechBubble& b = *it->second;
        if (b.speaker == d->actorId) {
            if ((b.tutorial && !tutorial) || b.text == d->text) return false;
            b.Destroy();
            it = m_bubbles.erase(it);
            continue;
        }
        Vector3 other;
        if (m_positions(b.speaker, other)) {
            const Vector3 v = other - at;
            const float d2 = v.x * v.x + v.y * v.y + v.z * v.z;
            if (d2 < 900.0f) ++crowding;
            if (d2 < 16.0f) ++crowding;
            if (b.tutorial && !tutorial) crowding += 5;
        }
        ++it;
    }
    if (crowding > 2 && !tutorial) return false;

    // Where the bubble will show: over the head as the next placement puts
    // it, kept on the screen, off the HUD and off the bubbles shown. Before
    // the first placement there is no camera to tell: it is reckoned over
    // the speaker's feet.
    const bool withIcon = d->showSymbol == 1;
    const BubbleShape shape = ShapeFor(d->text, withIcon);
    Geometry::Vector2 wanted = m_project ? m_project(at) : Geometry::Vector2(0.5f, 0.5f);
    // A speaker the camera does not show a bubble for (behind the eye, out
    // of the picture, or too far) has no place on the screen: its bubble
    // waits unseen until the speaker comes into view, in no other bubble's
    // way. Its projection is no place for it: behind the eye it comes out
    // mirrored, far from where the speaker is.
    const bool unseen = m_haveCamera && !WantedPlace(at, wanted, nullptr);
    Geometry::Vector2 s = wanted;
    if (!unseen) {
        // A tutorial line always shows: chatter whose bubble is in its way
        // gives way to it, whichever came first.
        if (tutorial) {
            Geometry::Vector2 own = wanted;
            Fit(shape, wanted, m_keepOut, own);
            const ScreenRect box = shape.Box(own.x, own.y);
            for (auto it = m_bubbles.begin(); it != m_bubbles.end();) {
                SpeechBubble& other = *it->second;
                const ScreenRect o = other.Box(other.screen.x, other.screen.y);
                if (other.onScreen && !other.tutorial &&
                    box.Overlaps(
                        ScreenRect{o.left - kMargin, o.top - kMargin, o.right + kMargin, o.bottom + kMargin})) {
                    other.Destroy();
                    it = m_bubbles.erase(it);
                    continue;
                }
                ++it;
            }
        }
        std::vector<ScreenRect> taken = m_keepOut;
        for (const auto& [id, other] : m_bubbles)
            if (other->onScreen && other->maxAlpha > 0.0f)
                taken.push_back(other->Box(other->screen.x, other->screen.y));
        // On the screen and off the HUD, before the other bubbles are counted.
        Geometry::Vector2 alone = wanted;
        Fit(shape, wanted, m_keepOut, alone);
        s = alone;
        const bool room = Fit(shape, wanted, taken, s);
        // Chatter is refused where the bubbles shown leave no room for its
        // own near the speaker.
        if (!tutorial && (!room || std::hypot(s.x - alone.x, s.y - alone.y) > kMostShift)) return false;
        if (!room) s = alone;
    }

    const Vector3 place(s.x, s.y, 0.0f);
    auto bubble = std::make_unique<SpeechBubble>();
    SpeechBubble* b = bubble.get();
    b->speaker = d->actorId;
    b->text = d->text;
    b->tutorial = tutorial;
    b->serial = ++m_serial;
    b->shape = shape;
    ScreenSize(b->shapeWidth, b->shapeHeight);
    b->onScreen = !unseen;
    b->background = MakeQuad(SpeechBubble::kBackgroundState, place, Vector3(shape.width, shape.height, 1.0f));
    b->pointer = MakeQuad(SpeechBubble::kPointerState, place, Vector3(shape.pointerWidth, shape.pointerHeight, 0.05f));
    b->withIcon = withIcon;
    if (b->withIcon) {
        const int iconState =
            HumanGameView::GetLocalTeam() == 0 ? SpeechBubble::kAngelIconState : SpeechBubble::kDemonIconState;
        b->icon = MakeQuad(iconState, place, Vector3(shape.iconWidth, shape.iconHeight, 0.05f));
    }
    if (m_processes) {
        auto fade = std::make_shared<SpeechBubbleFadeProc>(b);
        b->fade = fade.get();
        auto wait = std::make_shared<ProcessSystem::WaitProcess>(d->durationMs);
        wait->SetNext(fade);
        m_processes->Attach(wait);
    }
    b->textObj = CreateTextObjWithEffect(tutorial ? "SpeechBubbleTutorial" : "SpeechBubble");
    b->textObj->SetTextBox(shape.textWidth, shape.textHeight);
    b->textObj->SetFontId(kFont);
    b->textObj->AddFormat(1);
    b->textObj->AppendText(d->text);
    b->textObj->BuildText();
    b->SetAlpha(0.0f);
    b->SetPosition(s.x, s.y);
    m_bubbles[d->actorId] = std::move(bubble);
    if (!m_hidden)
        EventSystem::QueueEvent(new EventTypes::EventCreateEffect(
            tutorial ? "CreateSpeechBubbleTutorial" : "CreateSpeechBubble", at, Vector3(0.0f, 1.0f, 0.0f), 0));
    else
        b->Hide();
    return true;
}

void SpeechBubbleMan::Update(const Vector3& v, const Vector3& eye) {
    m_haveCamera = true;
    m_view = v;
    m_eye = eye;
    if (m_hidden) return;
    struct Want {
        SpeechBubble* bubble;
        Geometry::Vector2 at;
    };
    std::vector<Want> shown;
    int screenW = 0, screenH = 0;
    ScreenSize(screenW, screenH);
    for (auto it = m_bubbles.begin(); it != m_bubbles.end();) {
        SpeechBubble& b = *it->second;
        b.Show();
        // The screen changed size: the text keeps its pixels, so the
        // bubble is made again for the new screen.
        if (screenW > 0 && (screenW != b.shapeWidth || screenH != b.shapeHeight)) {
            b.shape = ShapeFor(b.text, b.withIcon);
            b.shapeWidth = screenW;
            b.shapeHeight = screenH;
            b.ApplyShape();
        }
        Vector3 p;
        // A speaker gone from the match: its bubble goes too, never drawn
        // at a stale place. So does a bubble whose fade is over.
        if (!m_positions || !m_positions(b.speaker, p) || b.maxAlpha <= 0.0f) {
            b.Destroy();
            it = m_bubbles.erase(it);
            continue;
        }
        ++it;
        Geometry::Vector2 wanted;
        float dist = 0.0f;
        b.onScreen = false;
        if (!WantedPlace(p, wanted, &dist)) {
            b.SetAlpha(0.0f);
            continue;
        }
        b.SetAlpha(std::clamp(b.maxAlpha + 1.0f / (dist - 50.0f), 0.0f, 1.0f));
        if (b.alpha <= 0.0f) {
            b.SetPosition(wanted.x, wanted.y);
            continue;
        }
        shown.push_back({&b, wanted});
    }
    // Tutorial bubbles are placed first, then the others oldest first; each
    // takes the free place nearest its speaker's head, clear of the HUD and
    // of those placed before it. One that finds no room waits unseen.
    std::stable_sort(shown.begin(), shown.end(), [](const Want& a, const Want& b) {
        if (a.bubble->tutorial != b.bubble->tutorial) return a.bubble->tutorial;
        return a.bubble->serial < b.bubble->serial;
    });
    std::vector<ScreenRect> taken = m_keepOut;
    for (const Want& w : shown) {
        SpeechBubble& b = *w.bubble;
        Geometry::Vector2 placed;
        if (!Fit(b.shape, w.at, taken, placed)) {
            b.SetAlpha(0.0f);
            continue;
        }
        b.SetPosition(placed.x, placed.y);
        b.PointAt(w.at.x);
        b.onScreen = true;
        taken.push_back(b.Box(placed.x, placed.y));
    }
}

void SpeechBubbleMan::HideAll() {
    if (m_hidden) return;
    for (auto& [id, b] : m_bubbles) b->Hide();
    m_hidden = true;
}

void SpeechBubbleMan::Clear() {
    for (auto& [id, b] : m_bubbles) b->Destroy();
    m_bubbles.clear();
    m_registry->UnregisterAll();
}

}  // namespace GameLogicView
