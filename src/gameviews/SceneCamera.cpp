/*
 * Adapts one of the scene's graphics cameras to the IViewCamera interface that the screens and
 * camera controllers use. Every call except the view direction is passed straight to the wrapped
 * Gfx::Camera, so mode, angles, bounds and movement all live in that one camera.
 */
#include "gameviews/SceneCamera.h"

#include <cmath>

#include "gfx/Camera.h"

namespace GameLogicView {

using Geometry::Vector3;

int SceneCamera::GetMode() const { return m_camera->GetMode(); }
void SceneCamera::SetMode(int mode) { m_camera->SetMode(mode); }
Vector3 SceneCamera::GetEye() const { return m_camera->GetEye(); }
Vector3 SceneCamera::GetLookAt() const { return m_camera->GetLookAt(); }

// The unit vector from the eye towards the look-at point. For example, eye (0,0,0) and look-at
// (3,4,0) give length 5 and direction (0.6,0.8,0).
Vector3 SceneCamera::GetViewDirection() const {
    const Vector3 d = m_camera->GetLookAt() - m_camera->GetEye();
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // If the eye and the look-at point coincide (or the length is NaN), a zero vector is returned
    // instead of dividing by zero.
    if (!(len > 0.0f)) return Vector3(0.0f, 0.0f, 0.0f);
    return Vector3(d.x / len, d.y / len, d.z / len);
}

float SceneCamera::GetPitch() const { return m_camera->GetPitch(); }
float SceneCamera::GetYaw() const { return m_camera->GetYaw(); }
void SceneCamera::SetPitch(float pitch) { m_camera->SetPitch(pitch); }
// The interface's SetYaw maps onto the graphics camera's SetYawAngle.
void SceneCamera::SetYaw(float yaw) { m_camera->SetYawAngle(yaw); }
void SceneCamera::ClampPitch() { m_camera->ClampPitch(); }
void SceneCamera::Move(const Vector3& delta) { m_camera->Move(delta); }
void SceneCamera::SetEye(const Vector3& eye) { m_camera->SetEye(eye); }
void SceneCamera::SetFixedPoint(const Vector3& point) { m_camera->SetFixedPoint(point); }
void SceneCamera::SetBounds(const Geometry::AABB& box) { m_camera->SetBounds(box); }
void SceneCamera::Update(unsigned ms) { m_camera->Update(ms); }

}  // namespace GameLogicView
