#pragma once
#include <limits>
// Lane checks for the collision geometry tests. The estimates' last bits are the processor's, so
// refined values are compared within a few units in the last place, exact values exactly.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "collision/primitives/vector_operations.h"
#include "core/math/vector.h"

namespace ko::collision::test
{
// Values the tests use in many files: the largest finite single, a quiet NaN, 1/sqrt(2).
inline const float kMax = 3.4028235e38f;
inline const float kNaN = std::numeric_limits<float>::quiet_NaN();
inline const float kRootHalf = 0.70710678f;

inline KoMathVPU::Matrix44Affine Identity()
{
    KoMathVPU::Matrix44Affine m;
    Matrix44AffineIdentity(m);
    return m;
}

inline uint32_t Bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

inline std::string Hex(uint32_t bits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", bits);
    return text;
}

inline void LaneBits(const KoMathVPU::Vector4& v, uint32_t out[4])
{
    std::memcpy(out, &v, 16);
}

// Distance in units in the last place between two finite floats of any sign.
inline int64_t UlpDistance(float a, float b)
{
    auto ordered = [](float f)
    {
        const int32_t i = std::bit_cast<int32_t>(f);
        return i < 0 ? int64_t(INT32_MIN) - int64_t(i) : int64_t(i);
    };
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

inline ::testing::AssertionResult LanesEqual(const KoMathVPU::Vector4& v, float x, float y, float z, float w)
{
    const float want[4] = {x, y, z, w};
    const float got[4] = {v.x, v.y, v.z, v.w};
    for (int i = 0; i < 4; ++i)
        if (Bits(got[i]) != Bits(want[i]))
            return ::testing::AssertionFailure()
                   << "lane " << i << " is " << got[i] << " (" << Hex(Bits(got[i])) << "), want " << want[i]
                   << " (" << Hex(Bits(want[i])) << ")";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult LanesNear(const KoMathVPU::Vector4& v, float x, float y, float z, float w,
                                            int64_t ulps = 4)
{
    const float want[4] = {x, y, z, w};
    const float got[4] = {v.x, v.y, v.z, v.w};
    for (int i = 0; i < 4; ++i)
        if (UlpDistance(got[i], want[i]) > ulps)
            return ::testing::AssertionFailure() << "lane " << i << " is " << got[i] << ", want " << want[i]
                                                 << " within " << ulps << " ulps";
    return ::testing::AssertionSuccess();
}

// Lane masks as four booleans; any other pattern fails.
inline ::testing::AssertionResult MaskIs(const KoMathVPU::Vector4& mask, bool x, bool y, bool z, bool w)
{
    uint32_t bits[4];
    LaneBits(mask, bits);
    const bool want[4] = {x, y, z, w};
    for (int i = 0; i < 4; ++i)
        if (bits[i] != (want[i] ? 0xFFFFFFFFu : 0u))
            return ::testing::AssertionFailure() << "lane " << i << " is " << Hex(bits[i]);
    return ::testing::AssertionSuccess();
}

inline KoMathVPU::Vector4 Splat(float f)
{
    return {f, f, f, f};
}

// A point or direction, w 0.
inline KoMathVPU::Vector4 Point3(float x, float y, float z)
{
    return {x, y, z, 0};
}
} // namespace ko::collision::test
