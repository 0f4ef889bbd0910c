/*
 * Checks the shared constant vectors by value and the lane selections by what Vector4Permute picks
 * with them.
 */
#include "ui/runtime/ui_constants.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using KoMathVPU::Vector4;

// The comparisons are exact and non-fatal, so one call reports every lane that differs.
void ExpectLanes(const Vector4& v, float x, float y, float z, float w)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.w, w);
}

TEST(UiConstantsTest, LaneSelectionsPickTheirLanes)
{
    // The eight values are all different, so each result lane tells which input lane it came from:
    // lanes 0 to 3 select from a, 4 to 7 from b.
    const Vector4 a = {1, 2, 3, 4};
    const Vector4 b = {5, 6, 7, 8};
    ExpectLanes(KoMathVPU::Vector4Permute(a, b, UiConstants::SelectXyAxy), 1, 2, 5, 6);
    ExpectLanes(KoMathVPU::Vector4Permute(a, b, UiConstants::SelectZwAx), 3, 4, 5, 5);
    ExpectLanes(KoMathVPU::Vector4Permute(a, b, UiConstants::SelectXyAx), 1, 2, 5, 5);
    // The same masks as the maths library builds at run time.
    const Vector4 built = KoMathVPU::MakeLanePermuteMask(2, 3, 4, 4);
    // The masks are byte patterns rather than numbers, so all 16 bytes are compared instead of
    // four floats.
    EXPECT_EQ(std::memcmp(&built, &UiConstants::SelectZwAx, 16), 0);
}

TEST(UiConstantsTest, VectorsAndIdentityStates)
{
    ExpectLanes(UiConstants::HalfVector, 0.5f, 0.5f, 0.5f, 0.5f);
    ExpectLanes(UiConstants::UnitSignsX, -1.0f, 1.0f, 0.0f, 0.0f);
    ExpectLanes(UiConstants::DoubleSignsXw, 2.0f, 0.0f, 0.0f, -2.0f);
    ExpectLanes(UiConstants::ZeroVector, 0, 0, 0, 0);
    ExpectLanes(UiConstants::OneVector, 1, 1, 1, 1);
    for (const DisplayState& s : UiConstants::IdentityDisplayState)
    {
        ExpectLanes(s.translation, 0, 0, 0, 0);
        ExpectLanes(s.matrix, 1, 0, 0, 1);
        ExpectLanes(s.add, 0, 0, 0, 0);
        ExpectLanes(s.multiply, 1, 1, 1, 1);
    }
    // The two identity states hold equal values, so only their addresses can tell them apart.
    EXPECT_NE(&UiConstants::IdentityDisplayState[0], &UiConstants::IdentityDisplayState[1]);
    EXPECT_EQ(UiConstants::NullId, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&UiConstants::HalfVector) % 16, 0u);
}
} // namespace
