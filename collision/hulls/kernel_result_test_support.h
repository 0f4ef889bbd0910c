#pragma once
// Checks of a separation kernel's result: the axis's x, y, z and a separation splat.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/vector.h"

namespace ko::collision::test
{
inline ::testing::AssertionResult AxisIs(const KoMathVPU::Vector4& v, float x, float y, float z,
                                         float tolerance = 1e-4f)
{
    if (std::fabs(v.x - x) <= tolerance && std::fabs(v.y - y) <= tolerance && std::fabs(v.z - z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "axis (" << v.x << ", " << v.y << ", " << v.z << "), want (" << x
                                         << ", " << y << ", " << z << ")";
}

inline void ExpectSplat(const KoMathVPU::Vector4& d, float value, float tolerance = 1e-4f)
{
    EXPECT_NEAR(d.x, value, tolerance);
    EXPECT_EQ(d.x, d.y);
    EXPECT_EQ(d.x, d.z);
    EXPECT_EQ(d.x, d.w);
}
} // namespace ko::collision::test
