#pragma once
// Checks of a separation kernel's result: the axis's x, y, z and a separation splat.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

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
// A mask with the given lanes all ones, the others all zeros.
inline KoMathVPU::Vector4 LaneMask(bool x, bool y, bool z, bool w)
{
    const bool lanes[4] = {x, y, z, w};
    KoMathVPU::Vector4 v{};
    float* f = &v.x;
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t bits = lanes[i] ? 0xFFFFFFFFu : 0u;
        std::memcpy(&f[i], &bits, 4);
    }
    return v;
}
} // namespace ko::collision::test
