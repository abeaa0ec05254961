/*
 * Wraps a platform GL device behind a D3D9-style core. Initialize checks the window's context and
 * shader support, then InitializeWith resets the device, stepping down through fallbacks (no
 * multisampling, then 1024 x 768) until a reset works. SwitchMode changes between windowed and
 * full screen with the same fallbacks and restores the previous parameters if every try fails.
 * Render calls Validate each frame, which polls the device and tells registered listeners of a
 * loss before the matching reset. m_presentParams is the shared state: CreateD3DParams writes it
 * and Surface turns it into the parameters each Reset uses.
 */
#include "gfx/D3D9Core.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "gfx/Effect.h"
#include "gfx/Model.h"
#include "platform/GLBuffer.h"
#include "platform/GLTexture.h"
#include "platform/GLVertexLayout.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "gfx/Screenshot.h"
#include "utility/HtmlLogger.h"

namespace Gfx {

namespace {
// The exit code posted when the device cannot be brought back.
constexpr int kDeviceFailureExitCode = 1;

// A vertex or index buffer on the device; nullptr when it cannot be made.
std::shared_ptr<Platform::GpuBuffer> MakeGpuBuffer(Platform::GpuBuffer::Kind kind, size_t bytes, bool dynamic,
                                                   const void* initial) {
    // The buffer object is built even when the device refuses it; IsValid decides, so callers only
    // have to test for nullptr.
    auto b = std::make_shared<Platform::GpuBuffer>(
        kind, dynamic ? Platform::GpuBuffer::Usage::Dynamic : Platform::GpuBuffer::Usage::Static, bytes, initial);
    return b->IsValid() ? b : nullptr;
}
}  // namespace

D3D9Core::D3D9Core() : m_effectPool(std::make_unique<EffectPool>()) {
    GfxLog.Log(HtmlLogger::LOG_ALLOC, "D3D9Core class created.");
}

D3D9Core::~D3D9Core() { Release(); }

// Steps down by 2 until the predicate accepts. For example, n = 8 on a device offering 4 tries 8
// and 6, then returns 4. With n = 3 and nothing offered, it goes 3 to 1 to 0. A negative n or an
// empty predicate gives 0.
int D3D9Core::SearchMultisample(int n, const std::function<bool(int)>& offered) {
    if (n < 0) n = 0;
    while (n != 0) {
        if (offered && offered(n)) break;
        n = n > 2 ? n - 2 : 0;
    }
    return n;
}

// Without a device this returns false and leaves m_presentParams as they were. Vsync is on only in
// windowed mode, and the stored sample count is what the search settled on, which can be below the
// one asked for.
bool D3D9Core::CreateD3DParams(int fsaaSamples, bool windowed, int width, int height) {
    if (!m_device) {
        GfxLog.Log(HtmlLogger::LOG_ERROR, "D3D9Core::CreateD3DParams: Call to GetAdapterDisplayMode failed");
        return false;
    }
    PresentParams p;
    p.backBufferWidth = width;
    p.backBufferHeight = height;
    p.windowed = windowed;
    p.vsync = windowed;
    Platform::GLDevice* dev = m_device.get();
    p.multiSampleType = SearchMultisample(fsaaSamples, [dev](int n) { return dev->SupportsSamples(n); });
    m_presentParams = p;
    return true;
}

Platform::SurfaceParams D3D9Core::Surface() const {
    Platform::SurfaceParams s;
    s.width = m_presentParams.backBufferWidth;
    s.height = m_presentParams.backBufferHeight;
    s.samples = m_presentParams.multiSampleType;
    s.windowed = m_presentParams.windowed;
    s.vsync = m_presentParams.vsync;
    return s;
}

// Both flags are cleared before any check, so a failed call leaves no values from an earlier
// device behind.
bool D3D9Core::Initialize(Platform::Window* window, int width, int height, bool windowed, int fsaaSamples) {
    m_window = window;
    m_presentParams = PresentParams{};
    m_pixelShader20 = false;
    if (!m_window || !m_window->GLContext()) {
        GfxLog.Log(HtmlLogger::LOG_ERROR, "D3D9Core::Initialize: Failed to get device capabilities");
        return false;
    }
    m_device = std::make_unique<Platform::GLDevice>(*m_window);
    std::string why;
    m_pixelShader20 = m_device->CheckCapabilities(&why);
    if (!m_pixelShader20) {
        GfxLog.Log(HtmlLogger::LOG_ERROR, "D3D9Core::Initialize: Pixel Shader 2.0 unsupported!");
        return false;
    }
    return InitializeWith(width, height, windowed, fsaaSamples);
}

// Each failed Reset takes one fallback step: first the samples go to 0, then the size becomes 1024
// x 768, then it gives up. For example, 1920 x 1080 with 8 samples tries (8, 1920 x 1080), then
// (0, 1920 x 1080), then (0, 1024 x 768), then returns false.
bool D3D9Core::InitializeWith(int width, int height, bool windowed, int fsaaSamples) {
    for (;;) {
        CreateD3DParams(fsaaSamples, windowed, width, height);
        if (m_device->Reset(Surface())) break;
        if (fsaaSamples != 0) {
            fsaaSamples = 0;
        } else if (width != 1024 || height != 768) {
            width = 1024;
            height = 768;
        } else {
            GfxLog.Log(HtmlLogger::LOG_ERROR, "D3D9Core::Initialize: Could not create D3D9 device");
            return false;
        }
    }
    // Texture addressing is clamped by default (the textures set it); the
    // multisampled frame is resolved at present.
    if (windowed) ToWindowed(fsaaSamples, width, height, true);
    else ToFullScreen(fsaaSamples, width, height, true);

    // The declarations are made only once a reset has succeeded; Release drops them together with
    // the device.
    m_meshDecl = CreateMeshVertexDecl();
    m_particleDecl = CreateParticleVertexDecl();
    m_instanceDecl = CreateInstanceVertexDecl();
    // Cleared so that the next Validate treats a later loss as new and notifies the listeners
    // again.
    m_deviceLost = false;
    return true;
}

bool D3D9Core::ToWindowed(int fsaaSamples, int width, int height, bool initial) {
    return SwitchMode(true, fsaaSamples, width, height, initial);
}

bool D3D9Core::ToFullScreen(int fsaaSamples, int width, int height, bool initial) {
    return SwitchMode(false, fsaaSamples, width, height, initial);
}

// before and hadSurface are taken before any try so that a total failure can put the device back
// the way it was.
bool D3D9Core::SwitchMode(bool windowed, int fsaaSamples, int width, int height, bool initial) {
    if (!m_device) return false;
    const PresentParams before = m_presentParams;
    const bool hadSurface = m_device->HasSurface();
    bool notified = false;
    for (;;) {
        // Unless initial is set, asking for the mode already held returns false at once. Inside
        // the loop m_presentParams hold the last failed try. So a fallback step that lands on
        // those same values also ends here, for example when the samples drop to 0 after the
        // search had already given 0.
        if (!initial && m_presentParams.windowed == windowed && m_presentParams.backBufferWidth == width &&
            m_presentParams.backBufferHeight == height && m_presentParams.multiSampleType == fsaaSamples) {
            // Already in that mode (possibly reached through a fallback).
            if (notified) NotifyReset();
            return false;
        }
        if (!notified) {
            // Once per switch: resources are told once, however many tries.
            NotifyLost();
            notified = true;
        }
        CreateD3DParams(fsaaSamples, windowed, width, height);
        if (m_device->Reset(Surface())) {
            NotifyReset();
            GfxLog.Log(HtmlLogger::LOG_INFO, windowed ? "Adapter Change: Windowed %i x %i" : "Adapter Change: Fullscreen %i x %i",
                       width, height);
            return true;
        }
        // These are the same fallback steps, in the same order, as in InitializeWith.
        if (fsaaSamples != 0) {
            fsaaSamples = 0;
        } else if (width != 1024 || height != 768) {
            width = 1024;
            height = 768;
        } else {
            GfxLog.Log(HtmlLogger::LOG_ERROR, windowed ? "D3D9Core::ToWindowed: Could not reset device"
                                                       : "D3D9Core::ToFullScreen: Could not reset device");
            // The context and the resources are still there: go back to the
            // mode we had, so the game keeps drawing, and say so to the
            // listeners told of the loss.
            m_presentParams = before;
            // The old parameters are always put back. The device is only reset to them if it had a
            // surface when the switch began.
            if (hadSurface) m_device->Reset(Surface());
            NotifyReset();
            return false;
        }
    }
}

// Returns true when frames can be drawn. The m_deviceLost flag makes sure listeners hear a loss
// once, however many frames the loss lasts.
bool D3D9Core::Validate() {
    if (!m_device) return false;
    switch (m_device->TestCooperativeLevel()) {
    case Platform::CooperativeLevel::Ok:
        return true;
    case Platform::CooperativeLevel::DeviceLost:
        // Each call made while the device is lost first waits m_lostSleepMs, when that is above
        // zero.
        if (m_lostSleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_lostSleepMs));
        if (!m_deviceLost) {
            NotifyLost();
            m_deviceLost = true;
        }
        return false;
    case Platform::CooperativeLevel::DeviceNotReset:
        if (m_device->Reset(Surface())) {
            // Resources hear of the loss before they hear of the reset, even
            // when the device skipped the lost state.
            if (!m_deviceLost) NotifyLost();
            NotifyReset();
            m_deviceLost = false;
            return true;
        }
        // The first failed reset is handled as a loss and may be retried on a later frame. A
        // second failed reset while already lost logs an error and posts a quit with exit code 1.
        if (!m_deviceLost) {
            if (m_lostSleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_lostSleepMs));
            NotifyLost();
            m_deviceLost = true;
            return false;
        }
        GfxLog.Log(HtmlLogger::LOG_ERROR, "D3D9Core::Validate: Could not reset D3D9 device");
        Platform::PostQuit(kDeviceFailureExitCode);
        return false;
    }
    // Any other cooperative level counts as usable.
    return true;
}

// Returns false, with no frame drawn, when there is no surface, when Validate fails or when the
// window is not showing.
bool D3D9Core::Render() {
    if (!m_device || !m_device->HasSurface()) {
        GfxLog.Log(HtmlLogger::LOG_ERROR, "D3D9Core::Render: Device was not valid");
        return false;
    }
    if (!Validate()) return false;
    // Nobody can see a hidden or minimised window: no frame is drawn (the
    // main loop sleeps a frame's time instead).
    if (m_window && !m_window->IsShowing()) return false;
    // The counter only grows for frames that pass the checks above, so the screenshot hook counts
    // frames that were actually drawn.
    ++m_framesPresented;
    // The screenshot hook asks for this frame: capture it unless a caller
    // already does.
    static const ScreenshotRequest screenshot = ScreenshotRequest::FromEnvironment();
    // The buffer lives only for this call. m_capture points into it and is set back to nullptr
    // right after Present, before the buffer goes out of scope.
    std::vector<uint8_t> shot;
    const bool wantShot = screenshot.Wanted(m_framesPresented) && !m_capture;
    if (wantShot) m_capture = &shot;
    m_device->BeginFrame();
    m_device->Clear(m_clear[0], m_clear[1], m_clear[2], 1.0f, 1.0f, 0);
    if (m_drawScene) m_drawScene();
    m_device->Present(m_capture);
    m_capture = nullptr;
    if (wantShot) {
        const Platform::SurfaceParams& sp = m_device->Params();
        if (!WritePng(screenshot.path, sp.width, sp.height, shot))
            GfxLog.Log(HtmlLogger::LOG_ERROR, "D3D9Core::Render: Screenshot could not be written to %s",
                       screenshot.path.c_str());
    }
    return true;
}

// Keeps RGB888 modes wider than 800 whose aspect ratio is within 0.1 of 4:3, plus 1280 x 1024. For
// example, 1280 x 720 (ratio 1.78) is dropped, and 800 x 600 is dropped by its width. The results
// are appended to list; the entries already in list are sorted and deduplicated along with the new
// ones.
void D3D9Core::FilterDisplayModes(const std::vector<Platform::DisplayMode>& offered,
                                  std::vector<DisplayModeEntry>& list) {
    for (const Platform::DisplayMode& m : offered) {
        if (!m.rgb888 || m.width <= 800 || m.height <= 0) continue;
        const bool sxga = m.width == 1280 && m.height == 1024;
        const float aspect = static_cast<float>(m.width) / static_cast<float>(m.height);
        if (!sxga && !(std::fabs(aspect - 4.0f / 3.0f) <= 0.1f)) continue;
        list.push_back(DisplayModeEntry{static_cast<unsigned>(m.width), static_cast<unsigned>(m.height)});
    }
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

void D3D9Core::GetDisplayModes(std::vector<DisplayModeEntry>& list) const {
    FilterDisplayModes(Platform::ListDisplayModes(), list);
}

// The declarations are dropped before the device. Listeners are forgotten without being told. The
// destructor calls this, and it always returns true.
bool D3D9Core::Release() {
    m_meshDecl.reset();
    m_particleDecl.reset();
    m_instanceDecl.reset();
    m_device.reset();
    m_listeners.clear();
    return true;
}

// A failed load is logged and returns nullptr. The rfind(path, 0) test is a starts-with check, so
// the file name is added to the reason only when the reader left it out.
std::shared_ptr<Platform::Texture> D3D9Core::CreateTexture(const std::string& path, int tag) {
    if (!m_device) return nullptr;
    std::string why;
    auto tex = Platform::Texture::FromFile(path, &why);
    if (!tex) {
        // The reader's reason starts with the file's name.
        if (why.rfind(path, 0) != 0) why = path + ": " + why;
        GfxLog.Refusal(HtmlLogger::LOG_WARNING,
                   "D3D9Core::CreateTexture: %s; texture %i is left out and what uses it is drawn without a texture",
                   why.c_str(), tag);
    }
    return tex;
}

// Fails the same way as CreateTexture, but logs at error level and passes the shared effect pool
// to the loader.
std::shared_ptr<Effect> D3D9Core::CreateEffect(const std::string& path, int tag) {
    if (!m_device) return nullptr;
    std::string why;
    std::shared_ptr<Effect> effect = Effect::FromFile(path, tag, m_effectPool.get(), &why);
    if (!effect) {
        if (why.rfind(path, 0) != 0) why = path + ": " + why;
        GfxLog.Refusal(HtmlLogger::LOG_ERROR,
                   "D3D9Core::CreateEffect: %s; effect %i is left out and what uses it is drawn with the effect "
                   "already in use",
                   why.c_str(), tag);
    }
    return effect;
}

std::shared_ptr<Mesh> D3D9Core::CreateMesh(const std::string& path) {
    if (!m_device) return nullptr;
    return Gfx::CreateMesh(*this, path);
}

std::shared_ptr<Platform::GpuBuffer> D3D9Core::CreateVertexBuffer(size_t bytes, bool dynamic, const void* initial) {
    if (!m_device) return nullptr;
    return MakeGpuBuffer(Platform::GpuBuffer::Kind::Vertex, bytes, dynamic, initial);
}

std::shared_ptr<Platform::GpuBuffer> D3D9Core::CreateIndexBuffer(size_t bytes, bool dynamic, const void* initial) {
    if (!m_device) return nullptr;
    return MakeGpuBuffer(Platform::GpuBuffer::Kind::Index, bytes, dynamic, initial);
}

// Unlike the other create methods, this one does not check m_device; an empty declaration is
// logged and still returned.
VertexDecl D3D9Core::CreateVertexDecl(const std::vector<Platform::VertexElement>& elements, unsigned stride) {
    VertexDecl d(Platform::VertexLayout::Create(elements, stride));
    if (!d) GfxLog.Log(HtmlLogger::LOG_WARNING, "D3D9Core::CreateVertexDecl: Vertex Declaration cannot be created??");
    return d;
}

// Null pointers and listeners already in the list are ignored, so each listener is called at most
// once per notification.
void D3D9Core::AddDeviceListener(IDeviceListener* listener) {
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void D3D9Core::RemoveDeviceListener(IDeviceListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

// The loop runs over a copy, so a listener may add or remove listeners inside its callback without
// breaking the iteration.
void D3D9Core::NotifyLost() {
    const auto copy = m_listeners;
    for (IDeviceListener* l : copy) l->OnLostDevice();
}

void D3D9Core::NotifyReset() {
    const auto copy = m_listeners;
    for (IDeviceListener* l : copy) l->OnResetDevice();
}

}  // namespace Gfx
