/*
 * Pins the shared four-lane constants to exact bit patterns, so that a change in how one is
 * written or derived cannot shift its last bit unnoticed. One loop over a table checks lanes,
 * value and alignment. A second test recomputes the squared thresholds from their bases, and a
 * third checks that two names refer to the same objects as the primitives' constants. The tests
 * share no state and can run in any order.
 */
#include "collision/hulls/library_constants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{
using namespace ko::collision;

struct Expected
{
    const char* name;
    const KoMathVPU::Vector4* constant;
    // Stated apart from the value, so the hexadecimal form and the decimal literal check each
    // other through the constant.
    uint32_t bits;
    float value;
};

TEST(LibraryConstants, LaneBitsAndValues)
{
    // Bits and values as the tables and conventions state them.
    const Expected table[] = {
        {"Tiny", &VecConst::Tiny, 0x0DA24260u, 1e-30f},
        {"FloatEpsilon", &VecConst::FloatEpsilon, 0x34000000u, 1.1920929e-07f},
        {"Epsilon8", &VecConst::Epsilon8, 0x322BCC77u, 1e-8f},
        {"SmallestNormal", &VecConst::SmallestNormal, 0x00800000u, 1.1754944e-38f},
        {"ParallelCosine", &VecConst::ParallelCosine, 0x3F7FBE77u, 0.999f},
        {"ParallelCosineSquared", &VecConst::ParallelCosineSquared, 0x3F7F7CFFu, 0.998001039f},
        {"ParallelCosineSquaredComplement", &VecConst::ParallelCosineSquaredComplement, 0x3B030100u,
         0.001998961f},
        {"ParallelSine", &VecConst::ParallelSine, 0x3D372205u, 0.044710178f},
        {"ParallelSineSquared", &VecConst::ParallelSineSquared, 0x3B0301A8u, 0.0019990001f},
        {"HullParallelCosineSquared", &VecConst::HullParallelCosineSquared, 0x3F7F7CFEu, 0.998000979f},
        {"HullParallelComplement", &VecConst::HullParallelComplement, 0x3B030200u, 0.0019990206f},
        {"CylinderSphereCosineSquared", &VecConst::CylinderSphereCosineSquared, 0x3F7F7CEEu, 0.998f},
        {"CylinderSphereComplement", &VecConst::CylinderSphereComplement, 0x3B031200u, 0.00199997425f},
        {"PointNine", &VecConst::PointNine, 0x3F666666u, 0.9f},
        {"PointNineSquared", &VecConst::PointNineSquared, 0x3F4F5C28u, 0.809999943f},
        {"HullFeatureThreshold", &VecConst::HullFeatureThreshold, 0x3F4F5C29u, 0.81f},
        {"HullFeatureSineSquared", &VecConst::HullFeatureSineSquared, 0x3E428F5Cu, 0.19f},
        {"BoxEdgeAxisGate", &VecConst::BoxEdgeAxisGate, 0x3F800B50u, 1.00034523f},
        {"DeepPointDepth", &VecConst::DeepPointDepth, 0x3A83126Fu, 0.001f},
        {"RefineOffsetSquared", &VecConst::RefineOffsetSquared, 0x3D23D70Au, 0.04f},
        {"ShortestPerpendicular", &VecConst::ShortestPerpendicular, 0x2D2FEBFFu, 1e-11f},
        {"ShortestCross", &VecConst::ShortestCross, 0x2EDBE6FFu, 1e-10f},
        {"NormalConeTolerance", &VecConst::NormalConeTolerance, 0x3727C5ACu, 1e-5f},
        {"RimAxisMinimum", &VecConst::RimAxisMinimum, 0x358637BDu, 1e-6f},
        {"ConvergenceStep", &VecConst::ConvergenceStep, 0x38D1B717u, 1e-4f},
        {"CircleRelativeEpsilon", &VecConst::CircleRelativeEpsilon, 0x33D6BF95u, 1e-7f},
        {"Huge", &VecConst::Huge, 0x7CF0BDC2u, 1e37f},
        {"LargeValue", &VecConst::LargeValue, 0x7E967699u, 1e38f},
        {"MaxFloat", &VecConst::MaxFloat, 0x7F7FFFFFu, 3.40282347e38f},
        {"MostNegative", &VecConst::MostNegative, 0xFF7FFFFFu, -3.40282347e38f},
        {"Half", &VecConst::Half, 0x3F000000u, 0.5f},
        {"One", &VecConst::One, 0x3F800000u, 1.0f},
        {"OneAndHalf", &VecConst::OneAndHalf, 0x3FC00000u, 1.5f},
        {"Two", &VecConst::Two, 0x40000000u, 2.0f},
        {"MinusOne", &VecConst::MinusOne, 0xBF800000u, -1.0f},
    };
    for (const Expected& e : table)
    {
        SCOPED_TRACE(e.name);
        uint32_t lanes[4];
        // Comparing copied bits as integers tells close neighbours apart: PointNineSquared ends in
        // 28 and HullFeatureThreshold in 29, one unit in the last place.
        std::memcpy(lanes, e.constant, sizeof lanes);
        for (uint32_t lane : lanes)
            EXPECT_EQ(lane, e.bits);
        // One lane is enough here, since the loop above compares all four by bits.
        EXPECT_EQ(e.constant->y, e.value);
        // Aligned SSE loads fault on an address that is not a multiple of 16.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(e.constant) % 16, 0u);
    }
    // Compared as integers because floats would mislead: the sign mask is -0, equal to +0, and a
    // lane of all ones is a NaN, unequal even to itself.
    uint32_t sign[4], all[4];
    std::memcpy(sign, &VecConst::SignMask, 16);
    std::memcpy(all, &VecConst::AllBits, 16);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(sign[i], 0x80000000u);
        EXPECT_EQ(all[i], 0xFFFFFFFFu);
    }
}

TEST(LibraryConstants, SquaresAreSinglePrecisionProductsOfTheirBases)
{
    // The squares come from their bases multiplied in single precision, not from exact squares.
    volatile float cosine = 0.999f, sine = 0.0447101779f, nine = 0.9f, root = 0.4358899f;
    // The operands are volatile, so the products are computed at run time instead of being folded
    // beforehand.
    EXPECT_EQ(cosine * cosine, VecConst::ParallelCosineSquared.x);
    // This subtraction is exact: the square lies 0x8301 steps of 2^-24 below 1, which is
    // 0x3B030100.
    EXPECT_EQ(1.0f - cosine * cosine, VecConst::ParallelCosineSquaredComplement.x);
    EXPECT_EQ(sine * sine, VecConst::ParallelSineSquared.x);
    EXPECT_EQ(1.0f - sine * sine, VecConst::HullParallelCosineSquared.x);
    // Subtracting twice does not give the square back: 1 - sine * sine rounds to a step of 2^-24,
    // so the result is 0x3B030200 where the square itself is 0x3B0301A8.
    EXPECT_EQ(1.0f - (1.0f - sine * sine), VecConst::HullParallelComplement.x);
    EXPECT_EQ(nine * nine, VecConst::PointNineSquared.x);
    EXPECT_EQ(root * root, VecConst::HullFeatureSineSquared.x);
    EXPECT_EQ(1.0f - root * root, VecConst::HullFeatureThreshold.x);
    // The two 0.81s are kept apart.
    EXPECT_NE(VecConst::PointNineSquared.x, VecConst::HullFeatureThreshold.x);
}

TEST(LibraryConstants, SharedValuesAreThePrimitivesObjects)
{
    // Addresses are compared, so a copy with equal bits would fail.
    EXPECT_EQ(&VecConst::Tiny, &GeometryTiny);
    EXPECT_EQ(&VecConst::FloatEpsilon, &KoMathVPU::kVectorFloatEpsilon);
}
} // namespace
