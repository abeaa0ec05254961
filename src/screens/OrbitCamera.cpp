/*
 * Places the eye in one of three ways chosen by m_mode. In follow mode Update aims at the target's
 * top and puts the eye on the orbit set by pitch, yaw and m_distance. In fixed-point mode it looks
 * at the stored point and leaves the eye where SetEye or Move put it. In free mode Move shifts eye
 * and look-at together along the camera's own axes, and Update still re-places the eye on the
 * orbit around the look-at. Once SetBounds has been called, free mode keeps the eye inside the
 * bounds.
 */
#include "screens/OrbitCamera.h"

#include <cmath>

namespace GameLogicView {

using Geometry::Vector3;

OrbitCamera::OrbitCamera(const Vector3& eye, const Vector3& lookAt, float minPitch, float maxPitch,
                         float minDistance, float maxDistance)
    : m_eye(eye),
      m_lookAt(lookAt),
      m_minPitch(minPitch),
      m_maxPitch(maxPitch),
      m_minDistance(minDistance),
      m_maxDistance(maxDistance),
      m_distance((minDistance + maxDistance) * 0.5f) {}

// Entering follow resets the distance to the middle of its limits (limits 2 and 10 give 6); other
// modes keep it as it is.
void OrbitCamera::SetMode(int mode) {
    m_mode = mode;
    if (mode == kFollow) m_distance = (m_minDistance + m_maxDistance) * 0.5f;
}

// Spherical coordinates: pitch 0 and yaw 0 give (1, 0, 0), and pitch pi/2 gives (0, 1, 0) whatever
// the yaw.
Vector3 OrbitCamera::OrbitDirection() const {
    const float cp = std::cos(m_pitch);
    return Vector3(cp * std::cos(m_yaw), std::sin(m_pitch), cp * std::sin(m_yaw));
}

Vector3 OrbitCamera::GetViewDirection() const {
    const Vector3 d(m_lookAt.x - m_eye.x, m_lookAt.y - m_eye.y, m_lookAt.z - m_eye.z);
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The negated test also catches NaN; an eye on the look-at point gives the zero vector instead
    // of dividing by zero.
    if (!(len > 0.0f)) return Vector3(0.0f, 0.0f, 0.0f);
    return Vector3(d.x / len, d.y / len, d.z / len);
}

// Only pitch is limited, and SetPitch stores any value, so callers clamp after changing it.
void OrbitCamera::ClampPitch() {
    if (m_pitch > m_maxPitch)
        m_pitch = m_maxPitch;
    else if (m_pitch < m_minPitch)
        m_pitch = m_minPitch;
}

void OrbitCamera::Move(const Vector3& delta) {
    switch (m_mode) {
    case kFree: {
        // A zero delta returns before HoldInBounds, so it never pulls the camera back into the
        // bounds.
        if (delta.x == 0.0f && delta.y == 0.0f && delta.z == 0.0f) return;
        // The camera's own axes: back from the point to the eye, side and up.
        const Vector3 back = OrbitDirection();
        // Looking straight up or down gives back zero x and z, so side stays the zero vector, up
        // becomes zero too, and only delta.z moves the camera.
        Vector3 side(back.z, 0.0f, -back.x);  // (0, 1, 0) x back
        const float sl = std::sqrt(side.x * side.x + side.z * side.z);
        if (sl > 0.0f) side = Vector3(side.x / sl, 0.0f, side.z / sl);
        const Vector3 up(back.y * side.z - back.z * side.y, back.z * side.x - back.x * side.z,
                         back.x * side.y - back.y * side.x);
        // delta.x moves along side, delta.y along up, and delta.z along back, so a positive z
        // moves away from the point looked at.
        const Vector3 move(delta.x * side.x + delta.y * up.x + delta.z * back.x,
                           delta.x * side.y + delta.y * up.y + delta.z * back.y,
                           delta.x * side.z + delta.y * up.z + delta.z * back.z);
        m_eye = Vector3(m_eye.x + move.x, m_eye.y + move.y, m_eye.z + move.z);
        m_lookAt = Vector3(m_lookAt.x + move.x, m_lookAt.y + move.y, m_lookAt.z + move.z);
        HoldInBounds();
        break;
    }
    // Only the eye moves, in world axes; the next Update puts the look-at back on the fixed point.
    case kFixedPoint: m_eye = Vector3(m_eye.x + delta.x, m_eye.y + delta.y, m_eye.z + delta.z); break;
    default:
        // Follow and other modes only zoom: a positive z shortens the distance (6 with z 1 gives
        // 5) inside the limits, and x and y are ignored.
        if (delta.z != 0.0f) {
            m_distance -= delta.z;
            if (m_distance > m_maxDistance)
                m_distance = m_maxDistance;
            else if (m_distance < m_minDistance)
                m_distance = m_minDistance;
        }
        break;
    }
}

void OrbitCamera::SetFixedPoint(const Vector3& point) {
    m_fixedPoint = point;
    // The zero distance stays until SetMode(kFollow) resets it.
    m_distance = 0.0f;
    m_mode = kFixedPoint;
}

void OrbitCamera::Update(unsigned) {
    if (m_mode == kFollow) {
        Vector3 position;
        float height = 0.0f;
        // With no query, or one that answers false, the look-at keeps its last value and the eye
        // is still re-placed around it.
        if (m_target && m_target(position, height)) m_lookAt = Vector3(position.x, position.y + height, position.z);
    } else if (m_mode == kFixedPoint) {
        m_lookAt = m_fixedPoint;
        return;  // the eye stays where it was put
    }
    const Vector3 dir = OrbitDirection();
    m_eye = Vector3(m_lookAt.x + m_distance * dir.x, m_lookAt.y + m_distance * dir.y, m_lookAt.z + m_distance * dir.z);
    // Never below the ground: slide along the same line up to 0.2.
    const float s = std::sin(m_pitch);
    // Moving by t along dir changes y by t*sin(pitch), which lands it exactly on 0.2: y -1 with s
    // 0.5 gives t 2.4 and y 0.2. A level pitch (s 0) cannot raise the eye, so it is left as it is.
    if (m_eye.y < 0.2f && s != 0.0f) {
        const float t = (0.2f - m_eye.y) / s;
        m_eye = Vector3(m_eye.x + t * dir.x, m_eye.y + t * dir.y, m_eye.z + t * dir.z);
    }
    if (m_mode == kFree) HoldInBounds();
}

// The new bounds apply at once only in free mode; other modes hold them until a later free Move or
// Update.
void OrbitCamera::SetBounds(const Geometry::AABB& box) {
    m_bounds = box;
    m_hasBounds = true;
    if (m_mode == kFree) HoldInBounds();
}

void OrbitCamera::HoldInBounds() {
    if (!m_hasBounds) return;
    // Eye and look-at shift by the same offset, so the view direction does not change.
    const Vector3 back = m_bounds.ClosestPoint(m_eye) - m_eye;
    m_eye = m_eye + back;
    m_lookAt = m_lookAt + back;
}

}  // namespace GameLogicView
