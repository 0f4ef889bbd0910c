/*
 * Checks the tracker against hand-computed positions, chiefly the choice between consecutive
 * velocities, the cap and the per-lane use of the offset.
 */
#include "audio/motion_tracker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Leaves the axes at identity and puts the position in row 3, so with a zero offset the tracked
// point equals x, y, z.
Matrix44 At(float x, float y, float z)
{
    Matrix44 m{};
    m.rows[0] = {1, 0, 0, 0};
    m.rows[1] = {0, 1, 0, 0};
    m.rows[2] = {0, 0, 1, 0};
    m.rows[3] = {x, y, z, 0};
    return m;
}

float Length(const Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
}

TEST(MotionTrackerTest, InitIsIdentityAtRest)
{
    MotionTracker t;
    t.Init();
    EXPECT_EQ(t.rows[0].x, 1.0f);
    EXPECT_EQ(t.rows[1].y, 1.0f);
    EXPECT_EQ(t.rows[2].z, 1.0f);
    EXPECT_EQ(Length(t.point) + Length(t.raw) + Length(t.smoothed), 0.0f);
}

TEST(MotionTrackerTest, TenUnitsInAFiftiethGiveRawTwoHundredAndSmoothedClamped)
{
    MotionTracker t;
    t.Init();
    t.Update(At(0, 0, 0), {0, 0, 0, 0}, 0.05f);
    t.raw = {300, 0, 0, 0}; // a larger previous raw velocity
    // Ten units in 0.05 s is 200, shorter than the planted 300, so the new reading is kept and
    // scaled by 100 / 200.
    t.Update(At(10, 0, 0), {0, 0, 0, 0}, 0.05f);
    EXPECT_FLOAT_EQ(t.raw.x, 200.0f);
    EXPECT_FLOAT_EQ(t.smoothed.x, 100.0f);
    EXPECT_FLOAT_EQ(t.point.x, 10.0f);
}

TEST(MotionTrackerTest, KeepsTheSmallerOfTwoVelocities)
{
    MotionTracker t;
    t.Init();
    t.Update(At(1, 0, 0), {0, 0, 0, 0}, 1.0f); // raw 1; previous raw 0 is smaller
    EXPECT_EQ(t.smoothed.x, 0.0f);
    t.Update(At(4, 0, 0), {0, 0, 0, 0}, 1.0f); // raw 3; previous 1 kept
    EXPECT_EQ(t.smoothed.x, 1.0f);
    t.Update(At(5, 0, 0), {0, 0, 0, 0}, 1.0f); // raw 1 against previous 3
    EXPECT_EQ(t.smoothed.x, 1.0f);
    EXPECT_EQ(t.raw.x, 1.0f);
}

TEST(MotionTrackerTest, OffsetScalesTheForwardAxis)
{
    MotionTracker t;
    t.Init();
    Matrix44 m = At(1, 2, 3);
    m.rows[2] = {0, 2, 4, 0};
    // Lane by lane: 5 * 0 + 1 = 1, 5 * 2 + 2 = 12, 0.5 * 4 + 3 = 5.
    t.Update(m, {5, 5, 0.5f, 0}, 1.0f);
    EXPECT_EQ(t.point.x, 1.0f);
    EXPECT_EQ(t.point.y, 12.0f);
    EXPECT_EQ(t.point.z, 5.0f);
    EXPECT_EQ(t.rows[2].z, 4.0f);
}
} // namespace
