/*
 * Builds test vectors, with w defaulting to 0, and compares x, y and z within a tolerance; w is
 * not checked.
 */
#pragma once
#include "core/math/vector.h"

#include <gtest/gtest.h>

// Helpers the volume tests share.
inline KoMathVPU::Vector4 V(float x, float y, float z, float w = 0.0f)
{
    return KoMathVPU::Vector4{x, y, z, w};
}

inline void ExpectNear(const KoMathVPU::Vector4& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}
