// Helpers shared by the physics tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "utility/Geometry.h"

namespace PhysTest {

// Half extents of a unit cube.
inline const Geometry::Vector3 kUnitHalf(0.5f, 0.5f, 0.5f);

inline void ExpectVec(const Geometry::Vector3& v, const Geometry::Vector3& want, float tol = 1e-4f) {
    EXPECT_NEAR(v.x, want.x, tol);
    EXPECT_NEAR(v.y, want.y, tol);
    EXPECT_NEAR(v.z, want.z, tol);
}

// A float's bit pattern, to tell results that must be identical.
inline uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace PhysTest
