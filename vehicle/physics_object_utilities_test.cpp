/*
 * Checks both branches of the frame builder, with an axis that points up and with axes below the
 * 0.8 limit.
 */
#include "vehicle/physics_object_utilities.h"

#include <gtest/gtest.h>

using KoMathVPU::Vector4;

namespace
{
TEST(BuildFrameFromPointAndAxis, AnUpwardAxisTakesTheWorldXAxis)
{
    const Vector4 in[2] = {{1, 2, 3, 4}, {0, 1, 0, 0}};
    KoMathVPU::Matrix44 frame{};
    BuildFrameFromPointAndAxis(in, frame);
    EXPECT_NEAR(frame.rows[0].x, 1.0f, 1e-6f);
    EXPECT_NEAR(frame.rows[0].y, 0.0f, 1e-6f);
    // Y = Z x world X = (0, 1, 0) x (1, 0, 0) = (0, 0, -1), then X = Y x Z = (1, 0, 0).
    EXPECT_NEAR(frame.rows[1].z, -1.0f, 1e-6f);
    EXPECT_NEAR(frame.rows[1].y, 0.0f, 1e-6f);
    EXPECT_NEAR(frame.rows[2].y, 1.0f, 1e-6f);
    EXPECT_EQ(frame.rows[3].w, 4.0f) << "the point's four lanes";
}

TEST(BuildFrameFromPointAndAxis, OtherAxesTakeTheWorldUpAxis)
{
    // The axis has length 2, so a z row of length 1 shows that it was normalised.
    const Vector4 in[2] = {{0, 0, 0, 1}, {0, 0, 2, 0}};
    KoMathVPU::Matrix44 frame{};
    BuildFrameFromPointAndAxis(in, frame);
    // X = normalise(up x Z) = (1, 0, 0), Y = Z x X = (0, 1, 0).
    EXPECT_NEAR(frame.rows[2].z, 1.0f, 1e-6f);
    EXPECT_NEAR(frame.rows[0].x, 1.0f, 1e-6f);
    EXPECT_NEAR(frame.rows[1].y, 1.0f, 1e-6f);
    const Vector4 tilted[2] = {{0, 0, 0, 1}, {0, 0.79f, 0.6f, 0}};
    BuildFrameFromPointAndAxis(tilted, frame);
    EXPECT_NEAR(frame.rows[0].x, 1.0f, 1e-6f) << "0.79 is below 0.8";
}
} // namespace
