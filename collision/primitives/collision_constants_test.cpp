/*
 * Pins the shared thresholds to exact bit patterns, checks that aliased names refer to a single
 * object, and then drives the length and normalisation routines across their cut-off. The cases
 * sit on, below and above a squared length of 2^-23, because the comparison is strict and the
 * boundary itself must give zero.
 */
#include "collision/primitives/collision_constants.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace ko::collision;

// Compares raw bits rather than floats: a lane with every bit set is a NaN, which never equals
// itself, so a float comparison could not check AllBitsMask.
void ExpectLanes(const Vector4& v, uint32_t bits, const char* what)
{
    uint32_t lanes[4];
    std::memcpy(lanes, &v, sizeof lanes);
    for (uint32_t lane : lanes)
        EXPECT_EQ(lane, bits) << what;
}

TEST(VolumeConstants, LaneBitsAndOneDefinitionEach)
{
    ExpectLanes(VolumeEpsilon, 0x34000000u, "VolumeEpsilon");
    ExpectLanes(VolumeTiny, 0x00800000u, "VolumeTiny");
    ExpectLanes(GeometryEpsilon, 0x34000000u, "GeometryEpsilon");
    ExpectLanes(GeometryTiny, 0x0DA24260u, "GeometryTiny");
    ExpectLanes(AllBitsMask, 0xFFFFFFFFu, "AllBitsMask");
    EXPECT_EQ(VolumeEpsilon.x, 1.1920929e-07f);
    EXPECT_EQ(VolumeTiny.x, 1.17549435e-38f);
    // The same value under two names is one object.
    EXPECT_EQ(&VolumeEpsilon, &KoMathVPU::kVectorFloatEpsilon);
    EXPECT_EQ(&GeometryEpsilon, &VolumeEpsilon);
    // Aligned SSE loads fault on an address that is not a multiple of 16.
    for (const Vector4* c : {&VolumeTiny, &AllBitsMask, &GeometryTiny})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
}

TEST(VolumeConstants, LengthAndNormalisationKeepOnlyLengthsStrictlyAboveTheEpsilon)
{
    // The square of 2^-12 is 2^-24, so two such lanes sum to exactly 2^-23, with no rounding to
    // blur the boundary.
    const float twoToMinus12 = 1.0f / 4096.0f;
    struct Case
    {
        Vector4 v;
        float length; // in every lane
        Vector4 unit;
    };
    const Case cases[] = {
        // squared length exactly 2^-23: not above, so no length and no direction.
        {{twoToMinus12, twoToMinus12, 0.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
        // 2^-24: zero, not 2^-12.
        {{0.0f, 0.0f, twoToMinus12, 0.0f}, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
        // 2^-22 is kept.
        {{0.0f, 2.0f * twoToMinus12, 0.0f, 0.0f}, 2.0f * twoToMinus12, {0.0f, 1.0f, 0.0f, 0.0f}},
        {{3.0f, 0.0f, 4.0f, 0.0f}, 5.0f, {0.6f, 0.0f, 0.8f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        const Vector4 length = VolumeLength3(c.v);
        for (float lane : {length.x, length.y, length.z, length.w})
            EXPECT_EQ(lane, c.length) << c.v.x << " " << c.v.y << " " << c.v.z;
        const Vector4 unit = VolumeNormalise3(c.v);
        EXPECT_NEAR(unit.x, c.unit.x, 1e-6f);
        EXPECT_NEAR(unit.y, c.unit.y, 1e-6f);
        EXPECT_NEAR(unit.z, c.unit.z, 1e-6f);
        // Rejected vectors are masked to zero bits, so they are compared exactly; kept ones pass
        // through an approximate reciprocal square root and need a tolerance.
        if (c.length == 0.0f)
        {
            EXPECT_TRUE(unit.x == 0.0f && unit.y == 0.0f && unit.z == 0.0f && unit.w == 0.0f);
        }
    }
}
} // namespace
