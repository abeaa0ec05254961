/*
 * Holds one scene-wide drawing screen, made by Create, reached through Instance and freed by
 * Destroy. Initialize gives it a Spatial (objects, particles, text) and a camera manager, and sets
 * the render queue's bucket hook. Each frame, Update fits the active camera's aspect to the back
 * buffer, publishes the camera to the engine, advances the clock and the spatial, and culls into
 * the render queue. The Create methods build draw objects and register them with the spatial when
 * there is one.
 */
#include "gfx/DrawScreen.h"
#include "gfx/ParticleMan.h"

#include "gfx/Camera.h"
#include "gfx/CameraMan.h"
#include "gfx/D3D9Core.h"
#include "gfx/DrawObjActor.h"
#include "gfx/DrawObjActorAnimated.h"
#include "gfx/DrawObjSkyBox.h"
#include "gfx/Frustum.h"
#include "gfx/GfxEngine.h"
#include "gfx/RenderQueue.h"
#include "gfx/Resources.h"
#include "gfx/Spatial.h"
#include "gfx/StateMan.h"
#include "gfx/TextMan.h"
#include "utility/HtmlLogger.h"
#include "utility/Profiler.h"

#include <cmath>

namespace Gfx {

namespace {
// Set by Create and cleared by Destroy, so Instance is null before the first Create and after
// Destroy.
DrawScreen* g_drawScreen = nullptr;
}

DrawScreen::DrawScreen() = default;
DrawScreen::~DrawScreen() = default;

// Repeated calls return the same screen; only the first allocates and logs.
DrawScreen* DrawScreen::Create() {
    if (!g_drawScreen) {
        g_drawScreen = new DrawScreen();
        GfxLog.Log(HtmlLogger::LOG_ALLOC, "Draw Screen Created");
    }
    return g_drawScreen;
}

DrawScreen* DrawScreen::Instance() { return g_drawScreen; }

// The queue is emptied and its hook removed before the camera manager and spatial go, because the
// hook reaches into the spatial through Instance.
void DrawScreen::Destroy() {
    if (!g_drawScreen) return;
    // Entries culled but not drawn would keep objects of this scene alive.
    g_drawScreen->GetRenderQueue().Clear();
    g_drawScreen->GetRenderQueue().SetBucketHook(nullptr);
    g_drawScreen->m_cameraMan.reset();
    g_drawScreen->m_spatial.reset();
    GfxLog.Log(HtmlLogger::LOG_ALLOC, "Draw Screen Destroyed");
    delete g_drawScreen;
    g_drawScreen = nullptr;
}

// Calling this again replaces the spatial and the camera manager, along with everything they held,
// and restarts the clock that animated objects are created with.
void DrawScreen::Initialize(const std::string& particleConfig) {
    m_seconds = 0.0f;
    m_spatial = std::make_unique<Spatial>(particleConfig);
    m_cameraMan = std::make_unique<CameraMan>();
    // The screen text is drawn in its own bucket, between the overlay
    // particles and the cursor.
    GetRenderQueue().SetBucketHook([](int bucket) {
        // The hook looks the screen up through Instance instead of capturing it, so it does
        // nothing once Destroy has cleared the instance. A missing spatial, text manager or
        // particle manager just skips that bucket.
        DrawScreen* ds = DrawScreen::Instance();
        if (bucket == RenderQueue::kText && ds && ds->GetSpatial() && ds->GetSpatial()->GetTextMan())
            ds->GetSpatial()->GetTextMan()->Render();
        // The particle systems join the translucent bucket (and the overlay one) as it is set up.
        if (bucket == RenderQueue::kTranslucent && ds && ds->GetSpatial() && ds->GetSpatial()->GetParticleMan())
            ds->GetSpatial()->GetParticleMan()->Submit();
    });
}

// Uses the engine's queue when there is an engine; otherwise it uses a queue owned by the screen,
// made on first use and kept until the screen is deleted.
RenderQueue& DrawScreen::GetRenderQueue() {
    if (GfxEngine* e = GfxEngine::Instance()) return e->GetRenderQueue();
    if (!m_ownQueue) m_ownQueue = std::make_unique<RenderQueue>();
    return *m_ownQueue;
}

void DrawScreen::Update(unsigned ms) {
    GfxEngine* engine = GfxEngine::Instance();
    // While the device is lost nothing advances: not the clock, the spatial or the frame counter.
    if (engine && engine->GetCore() && engine->GetCore()->IsDeviceLost()) return;
    ProfileSection section("GFX_UPDATE");
    std::shared_ptr<Camera> cam = GetActiveCamera();
    if (cam) {
        // The camera sees with the picture's shape, whatever its file or the
        // window it was made for says: a wide screen, or a display switched
        // to a mode of another shape, shows the world undistorted.
        const D3D9Core* core = engine ? engine->GetCore() : nullptr;
        Frustum* frustum = cam->GetFrustum().get();
        if (core && frustum && core->GetPresentParams().backBufferWidth > 0 &&
            core->GetPresentParams().backBufferHeight > 0) {
            const float aspect = static_cast<float>(core->GetPresentParams().backBufferWidth) /
                                 static_cast<float>(core->GetPresentParams().backBufferHeight);
            // The tolerance keeps the projection from being rebuilt every frame. For example, a
            // 1280x1024 back buffer gives 1.25, so a frustum at 1.3333 is set to 1.25 and rebuilt
            // once; later frames match and are skipped.
            if (std::fabs(frustum->aspect - aspect) > 1e-4f) {
                frustum->aspect = aspect;
                frustum->UpdateProjection();
            }
        }
        // The camera's matrices are read only after its update, so the engine gets this frame's
        // view.
        cam->Update(ms);
        if (engine) {
            CameraParams params;
            params.view = cam->GetView();
            // A camera without a frustum publishes a default-constructed matrix as its projection.
            params.projection = cam->GetFrustum() ? cam->GetFrustum()->projection : Geometry::Matrix4x4();
            params.viewProjection = cam->GetViewProjection();
            params.billboard = cam->GetBillboard();
            params.eye = cam->GetEye();
            params.up = cam->GetUp();
            params.side = cam->GetSide();
            engine->SetCameraParams(params);
        }
    }
    // Example: an update of 16 ms adds 0.016 s to the clock.
    const float dt = static_cast<float>(ms) / 1000.0f;
    m_seconds += dt;
    // With no pause query set, the screen is never paused. Time still passes to the spatial while
    // paused.
    const bool paused = m_pausedQuery && m_pausedQuery();
    if (m_spatial) {
        m_spatial->Update(dt, !paused);
        // Without an active camera there is nothing to see through.
        if (cam) m_spatial->Cull(*cam, GetRenderQueue(), m_frame);
    }
    // Cull gets the counter's value before this increment. The counter still advances when there
    // is no camera or no spatial.
    ++m_frame;
}

int DrawScreen::AddParticleEffect(int effectTag, const Geometry::Vector3& position, const Geometry::Vector3& direction,
                                  const Geometry::Quaternion& orientation, bool overlay) {
    // Returns -1 when there is no spatial or no particle manager.
    ParticleMan* pm = m_spatial ? m_spatial->GetParticleMan() : nullptr;
    return pm ? pm->AddParticleEffect(effectTag, position, direction, orientation, overlay) : -1;
}

std::shared_ptr<Camera> DrawScreen::GetActiveCamera() const {
    return m_cameraMan ? m_cameraMan->GetActiveCamera() : nullptr;
}

bool DrawScreen::SetActiveCamera(int id) { return m_cameraMan && m_cameraMan->SetActiveCamera(id); }

// Returns false for no spatial, an unknown id or no active camera. Otherwise the active camera
// follows the object.
bool DrawScreen::SetCameraTarget(int id) {
    std::shared_ptr<IDrawObj> obj;
    if (!m_spatial || !m_spatial->GetObject(id, obj)) return false;
    std::shared_ptr<Camera> cam = GetActiveCamera();
    if (!cam) return false;
    cam->SetMode(Camera::kFollow, obj);
    return true;
}

// The object is returned even without a spatial, but then nothing here registers it for culling.
std::shared_ptr<IDrawObj> DrawScreen::CreateObject(int id, const Geometry::Vector3& position,
                                                   const Geometry::Quaternion& orientation,
                                                   const Geometry::Vector3& scale, const GfxState& state) {
    auto obj = std::make_shared<DrawObjActor>(id, position, orientation, scale, state);
    if (m_spatial) m_spatial->AddObject(obj);
    return obj;
}

std::shared_ptr<IDrawObj> DrawScreen::CreateUIObject(int id, const Geometry::Vector3& position,
                                                     const Geometry::Vector3& scale, const GfxState& state) {
    auto obj = std::make_shared<DrawObjActor>(id, position, Geometry::Quaternion(), scale, state);
    if (m_spatial) m_spatial->AddUIObject(obj);
    return obj;
}

std::shared_ptr<IDrawObj> DrawScreen::CreateCursor(const Geometry::Vector3& position, const Geometry::Vector3& scale,
                                                   const GfxState& state) {
    auto obj = std::make_shared<DrawObjActor>(0, position, Geometry::Quaternion(), scale, state);
    if (m_spatial) m_spatial->SetCursor(obj);
    return obj;
}

std::shared_ptr<DrawObjActorAnimated> DrawScreen::CreateAnimatedObject(int id, const Geometry::Vector3& position,
                                                                    const Geometry::Quaternion& orientation,
                                                                    const Geometry::Vector3& scale,
                                                                    const GfxState& state) {
    // The screen's current clock is passed in, so an animated object's timing starts from its
    // moment of creation.
    auto obj = std::make_shared<DrawObjActorAnimated>(id, position, orientation, scale, state, m_seconds);
    if (m_spatial) m_spatial->AddAnimatedObject(obj);
    return obj;
}

std::shared_ptr<IDrawObj> DrawScreen::CreateSkyBox(const std::vector<int>& textureTags, const GfxState& state) {
    std::vector<std::shared_ptr<Texture>> faces;
    GfxEngine* engine = GfxEngine::Instance();
    StateMan* sm = engine ? engine->GetStateMan() : nullptr;
    for (int tag : textureTags) {
        std::shared_ptr<Texture> tex;
        // A tag that cannot be found reuses the previous face's texture, so the face list always
        // matches the tags one to one. Example: tags {1,2,3} with 2 missing give {t1,t1,t3}. A
        // failing first tag leaves an empty pointer.
        if (!(sm && sm->RequestTexture(tag, tex)) && !faces.empty()) tex = faces.back();
        faces.push_back(tex);
    }
    auto sky = std::make_shared<DrawObjSkyBox>(state, std::move(faces));
    if (m_spatial) m_spatial->SetSkyBox(sky);
    return sky;
}

}  // namespace Gfx
