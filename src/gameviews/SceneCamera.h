// One of the scene's cameras as the screens and the backdrop camera
// controller handle it.
#pragma once

#include <memory>

#include "screens/ViewCamera.h"

namespace Gfx {
class Camera;
}

namespace GameLogicView {

// Holds no camera state of its own; each read or write goes to the shared graphics camera.
class SceneCamera : public IViewCamera {
public:
    // Takes shared ownership, so the graphics camera outlives the scene's own references while
    // this wrapper exists.
    explicit SceneCamera(std::shared_ptr<Gfx::Camera> camera) : m_camera(std::move(camera)) {}

    int GetMode() const override;
    void SetMode(int mode) override;
    Geometry::Vector3 GetEye() const override;
    Geometry::Vector3 GetLookAt() const override;
    Geometry::Vector3 GetViewDirection() const override;
    float GetPitch() const override;
    float GetYaw() const override;
    void SetPitch(float pitch) override;
    void SetYaw(float yaw) override;
    void ClampPitch() override;
    void Move(const Geometry::Vector3& delta) override;
    void SetEye(const Geometry::Vector3& eye) override;
    void SetFixedPoint(const Geometry::Vector3& point) override;
    void SetBounds(const Geometry::AABB& box) override;
    void Update(unsigned ms) override;

    // Dereferences without a check: the wrapper must have been built with a non-null camera.
    Gfx::Camera& Get() const { return *m_camera; }

private:
    // Possibly shared with the scene and other holders.
    std::shared_ptr<Gfx::Camera> m_camera;
};

}  // namespace GameLogicView
