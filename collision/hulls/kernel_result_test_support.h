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
// All four lanes within an absolute tolerance.
inline ::testing::AssertionResult LanesWithin(const KoMathVPU::Vector4& v, float x, float y, float z, float w,
                                              float tolerance)
{
    const float want[4] = {x, y, z, w};
    const float got[4] = {v.x, v.y, v.z, v.w};
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(got[i] - want[i]) <= tolerance))
            return ::testing::AssertionFailure() << "lane " << i << " is " << got[i] << ", want " << want[i];
    return ::testing::AssertionSuccess();
}
} // namespace ko::collision::test
