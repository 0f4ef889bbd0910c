#include "collision/volumes/segment_slab_setup.h"

#include <gtest/gtest.h>

using KoMathVPU::Vector4;

TEST(SegmentSlabSetup, WidensThinAxesAndRefinesTheReciprocal)
{
    const Vector4 box[2] = {Vector4{-100, -1, -1, 0}, Vector4{100, 1, 1, 0}};
    const Vector4 margin{0.5f, 0.5f, 0.5f, 0.0f};
    SegmentSlabRecord r{};
    SegmentSlabSetup(&r, Vector4{-3, 0, 0.25f, 0}, Vector4{3, 0, 0.25f, 0}, margin, box);
    // x: long enough, untouched.
    EXPECT_EQ(r.start.x, -3.0f);
    EXPECT_EQ(r.delta.x, 6.0f);
    EXPECT_NEAR(r.reciprocal.x, 1.0f / 6.0f, 1e-8f);
    EXPECT_EQ(r.margin.x, 0.5f);
    // y: no extent; the tolerance is 1e-6 x 1 (the largest corner or start coordinate).
    EXPECT_FLOAT_EQ(r.start.y, -1e-6f);
    EXPECT_FLOAT_EQ(r.delta.y, 2e-6f);
    EXPECT_NEAR(r.reciprocal.y, 5e5f, 1.0f);
    EXPECT_FLOAT_EQ(r.margin.y, 0.5f + 1e-6f);
    // A thin extent along a negative direction is widened the other way round.
    SegmentSlabSetup(&r, Vector4{0, 0, 0, 0}, Vector4{0, 0, -2e-7f, 0}, margin, box);
    EXPECT_FLOAT_EQ(r.start.z, 1e-6f - 1e-7f);
    EXPECT_FLOAT_EQ(r.delta.z, -2e-6f);
    EXPECT_FLOAT_EQ(r.margin.z, 0.5f + 1e-6f - 1e-7f);
}
