/*
 * Checks the part pose and its math kernels by value: sine and slerp against the standard library,
 * quaternions from matrix rows, then turns, pivots and refused parts on a pose. One test builds a
 * tiny clip by hand and samples it through the pose target, and the last fills a pose with other
 * values to see a bind clear them. Many expected rotations come from AxisAngle, which works them
 * out without the kernels under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/virtual_memory.h"
#include "racecar/car_part_pose.h"

namespace car_part_pose_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

constexpr float kPi = 3.14159265358979f;

// The axis has to be of unit length, or the result is no unit quaternion. The factor pi / 360
// gives the half angle in radians: 90 degrees about z is (0, 0, 0.7071, 0.7071).
Vector4 AxisAngle(float x, float y, float z, float degrees)
{
    const float h = degrees * kPi / 360.0f;
    return Vector4{x * std::sin(h), y * std::sin(h), z * std::sin(h), std::cos(h)};
}

float Length(const Vector4& q)
{
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}

// Compares component by component, so q and -q count as different although they are one rotation;
// a test has to expect the right sign.
void ExpectQuatNear(const Vector4& a, const Vector4& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

TEST(VectorSinTest, ZeroAndQuarterTurnAreExact)
{
    // These angles reach the middle and both ends of the polynomial's range, w = 0, 0.25 and
    // -0.25.
    const Vector4 s = VectorSin(Vector4{0.0f, 1.5707964f, -1.5707964f, 0.0f});
    EXPECT_NEAR(s.x, 0.0f, 1e-7f);
    EXPECT_NEAR(s.y, 1.0f, 1e-7f);
    EXPECT_NEAR(s.z, -1.0f, 1e-7f);
}

TEST(VectorSinTest, FollowsTheSineOverATurnEachWay)
{
    // The range runs just past a whole turn on both sides, so the reduction meets both 0 and -1 as
    // its nearest whole turn. The step gives about 9200 samples.
    for (float a = -6.3f; a <= 6.3f; a += 0.00137f)
    {
        const Vector4 s = VectorSin(Vector4Splat<float>(a));
        // The reduction of the angle to a fraction of a turn rounds in float, so the error grows
        // slowly with the distance from pi/2.
        const double tolerance = std::fabs(a) <= 2.0f ? 3e-7 : 6e-7;
        EXPECT_NEAR(s.x, std::sin(double(a)), tolerance) << a;
        // Every lane gets the same angle and the same operations, so the first and last must agree
        // exactly and not just nearly.
        EXPECT_EQ(s.x, s.w) << a;
    }
}

TEST(QuatSlerpTest, OppositeSignsOfOneRotationGiveIt)
{
    const Vector4 q = AxisAngle(0.0f, 1.0f, 0.0f, 40.0f);
    const Vector4 minus{-q.x, -q.y, -q.z, -q.w};
    Vector4 out;
    // The dot product is -1, becomes 1 after the flip, and so takes the linear branch.
    QuatSlerp(out, q, minus, Vector4Splat<float>(0.5f));
    // The sign fix turns q into -q; the arc is empty, so the result is -q: the same rotation.
    ExpectQuatNear(out, minus, 1e-6f);
    QuatSlerp(out, minus, q, Vector4Splat<float>(0.25f));
    ExpectQuatNear(out, q, 1e-6f);
}

TEST(QuatSlerpTest, NearAndFarPairsGiveUnitHalfwayRotations)
{
    struct Case
    {
        float degrees;
        float t;
    };
    // 3 degrees lies inside the linear cut-over (5 degrees), 10 and 90 outside it.
    for (const Case c : {Case{3.0f, 0.5f}, Case{10.0f, 0.5f}, Case{10.0f, 0.25f}, Case{90.0f, 0.75f}})
    {
        const Vector4 q0 = AxisAngle(0.0f, 0.0f, 1.0f, 20.0f);
        const Vector4 q1 = AxisAngle(0.0f, 0.0f, 1.0f, 20.0f + c.degrees);
        Vector4 out;
        QuatSlerp(out, q0, q1, Vector4Splat<float>(c.t));
        EXPECT_NEAR(Length(out), 1.0f, 3e-6f) << c.degrees;
        // Both inputs turn about z, so the blend is just the angle between them: for 90 degrees at
        // t = 0.75 that is 20 + 67.5 = 87.5 degrees.
        ExpectQuatNear(out, AxisAngle(0.0f, 0.0f, 1.0f, 20.0f + c.degrees * c.t), 2e-4f);
    }
}

TEST(QuatSlerpTest, EndsOfTheBlendAreTheInputs)
{
    // The dot product is cos 5 * cos 30 = 0.863: positive, so no flip changes the sign of q0, and
    // below the cut-over, so the sines are used.
    const Vector4 q0 = AxisAngle(1.0f, 0.0f, 0.0f, 10.0f);
    const Vector4 q1 = AxisAngle(0.0f, 1.0f, 0.0f, 60.0f);
    Vector4 out;
    QuatSlerp(out, q0, q1, Vector4Splat<float>(0.0f));
    ExpectQuatNear(out, q0, 1e-6f);
    QuatSlerp(out, q0, q1, Vector4Splat<float>(1.0f));
    ExpectQuatNear(out, q1, 1e-6f);
}

TEST(QuatFromRotationRowsTest, EachBranchGivesItsQuaternion)
{
    struct Case
    {
        Matrix44 rows;
        Vector4 expected;
    };
    // A half turn has a scalar part of 0, so its axis can't be found by dividing by w; this is why
    // the largest diagonal element has to choose the branch. The identity has trace 3 and the
    // quarter turn trace 1.
    const Case cases[] = {
        {{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, {0, 0, 0, 1}},
        // Half turns about x, y and z: traces of -1, each through its own branch.
        {{{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}}, {1, 0, 0, 0}},
        {{{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}}, {0, 1, 0, 0}},
        {{{{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, {0, 0, 1, 0}},
        // A quarter turn about z: row 0 (the x axis) becomes +y.
        {{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, {0, 0, 0.70710678f, 0.70710678f}},
    };
    for (const Case& c : cases)
    {
        Vector4 out;
        QuatFromRotationRows(out, c.rows, Vector4Splat<float>(0.0f));
        ExpectQuatNear(out, c.expected, 1e-6f);
    }
}

TEST(QuatFromRotationRowsTest, ThresholdAboveTheTraceUsesTheLargestDiagonal)
{
    // A quarter turn about x has trace 1; with the threshold above it the x branch gives the
    // same rotation.
    const Matrix44 rows{{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}};
    // The trace of 1 is above the first threshold and below the second, and both ways have to give
    // the same sign as well.
    for (float threshold : {0.0f, 1.5f})
    {
        Vector4 out;
        QuatFromRotationRows(out, rows, Vector4Splat<float>(threshold));
        ExpectQuatNear(out, Vector4{0.70710678f, 0.0f, 0.0f, 0.70710678f}, 1e-6f);
    }
}

class CarPartPoseTest : public ::testing::Test
{
protected:
    // The struct gives its position and orientation arrays no initial values of its own, so each
    // test starts from Reset.
    void SetUp() override { pose.Reset(); }
    CarPartPose pose;
};

TEST_F(CarPartPoseTest, TurnThereAndBackRestoresThePart)
{
    // The axis (0.6, 0, 0.8) has unit length and lies along none of the three turn axes.
    pose.orientations[0] = AxisAngle(0.6f, 0.0f, 0.8f, 33.0f);
    const Vector4 start = pose.orientations[0];
    using Turn = bool (CarPartPose::*)(const Vector4&, const Vector4&, uint32_t);
    // start is taken before the loop and each axis goes on from the last result, so the drift of
    // all six turns has to fit the tolerance.
    for (Turn turn :
         {&CarPartPose::RotatePartLocalX, &CarPartPose::RotatePartLocalY, &CarPartPose::RotatePartLocalZ})
    {
        EXPECT_TRUE((pose.*turn)(Vector4Splat<float>(kPi / 2), Vector4Splat<float>(1.0f), 0));
        EXPECT_TRUE((pose.*turn)(Vector4Splat<float>(-kPi / 2), Vector4Splat<float>(1.0f), 0));
        ExpectQuatNear(pose.orientations[0], start, 2e-6f);
    }
}

TEST_F(CarPartPoseTest, TurnIsInThePartsOwnFrameAndWeighted)
{
    // A part yawed a quarter turn about z, then turned about its own x: its own x is world y.
    pose.orientations[3] = AxisAngle(0.0f, 0.0f, 1.0f, 90.0f);
    ASSERT_TRUE(pose.RotatePartLocalX(Vector4Splat<float>(kPi / 2), Vector4Splat<float>(1.0f), 3));
    Matrix44 m;
    ASSERT_TRUE(pose.GetPartRotationMatrix(m, 3));
    // Row 0 (the part's x) stays world y; row 2 (its z) is turned onto world x.
    EXPECT_NEAR(m.rows[0].y, 1.0f, 1e-6f);
    EXPECT_NEAR(m.rows[2].x, 1.0f, 1e-6f);

    pose.orientations[4] = Vector4{0, 0, 0, 1};
    // Weight 0 must leave the identity in place, since the next turn starts from it and is
    // expected to end at exactly half of 90 degrees.
    ASSERT_TRUE(pose.RotatePartLocalZ(Vector4Splat<float>(kPi / 2), Vector4Splat<float>(0.0f), 4));
    ExpectQuatNear(pose.orientations[4], Vector4{0, 0, 0, 1}, 1e-7f);
    ASSERT_TRUE(pose.RotatePartLocalZ(Vector4Splat<float>(kPi / 2), Vector4Splat<float>(0.5f), 4));
    ExpectQuatNear(pose.orientations[4], AxisAngle(0.0f, 0.0f, 1.0f, 45.0f), 1e-5f);
}

TEST_F(CarPartPoseTest, PartMatricesCarryPositionAndPivot)
{
    static_assert(sizeof(CarPartPose::positions) == 60 * 16);
    pose.orientations[7] = AxisAngle(0.0f, 0.0f, 1.0f, 90.0f);
    pose.positions[7] = Vector4{5.0f, 0.0f, 2.0f, 1.0f};
    // Eight entries of eight floats, 32 bytes each, just enough for parts 0 to 7; the entry of
    // part 7 starts at float 56.
    alignas(16) float pivots[8 * 8] = {};
    pivots[7 * 8 + 0] = 1.0f;  // pivot of part 7 at (1, 0, 0)
    pivots[7 * 8 + 4] = 99.0f; // the second half of the entry is not the pivot
    // The pivots are set without a table, which the matrix getters don't look at.
    pose.pivots = reinterpret_cast<const uint8_t*>(pivots);

    Matrix44 m;
    ASSERT_TRUE(pose.GetPartRotationMatrix(m, 7));
    EXPECT_NEAR(m.rows[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(m.rows[0].y, 1.0f, 1e-6f);
    EXPECT_NEAR(m.rows[1].x, -1.0f, 1e-6f);
    EXPECT_EQ(m.rows[3].x, 0.0f);
    EXPECT_EQ(m.rows[3].z, 0.0f);
    ASSERT_TRUE(pose.GetPartMatrix(m, 7));
    EXPECT_EQ(m.rows[3].x, 5.0f);
    EXPECT_EQ(m.rows[3].z, 2.0f);
    ASSERT_TRUE(pose.GetPivotedPartMatrix(m, 7));
    // position - pivot.x * row 0 = (5, 0, 2) - (0, 1, 0).
    EXPECT_NEAR(m.rows[3].x, 5.0f, 1e-6f);
    EXPECT_NEAR(m.rows[3].y, -1.0f, 1e-6f);
    EXPECT_NEAR(m.rows[3].z, 2.0f, 1e-6f);
}

TEST_F(CarPartPoseTest, PartsPastTheModelOrTheArrayAreRefused)
{
    pose.partCount = 8;
    const Vector4 before = pose.orientations[8];
    Matrix44 m;
    // Part 8 is the first past the model, 59 the last slot of the arrays and 60 the first beyond
    // them; the largest value would expose a signed or wrapping comparison.
    for (uint32_t part : {8u, 59u, 60u, 0xFFFFFFFFu})
    {
        EXPECT_FALSE(pose.RotatePartLocalY(Vector4Splat<float>(1.0f), Vector4Splat<float>(1.0f), part)) << part;
        EXPECT_FALSE(pose.GetPivotedPartMatrix(m, part)) << part;
        // A refused part still writes the matrix, as the identity with no translation.
        EXPECT_EQ(m.rows[0].x, 1.0f);
        EXPECT_EQ(m.rows[3].x, 0.0f);
    }
    ExpectQuatNear(pose.orientations[8], before, 0.0f);
    // The last part of the eight is still accepted, so the limit isn't one too low.
    EXPECT_TRUE(pose.RotatePartLocalY(Vector4Splat<float>(1.0f), Vector4Splat<float>(1.0f), 7));
}
} // namespace car_part_pose_test

namespace car_part_pose_sampling_test
{
using KoMathVPU::Vector4;

// The clip samplers write a car's parts through the pose target it offers: a two-part clip of
// one key, part 1 on translation slot 0 and turned a quarter about z.
TEST(CarPartPoseSamplingTest, ClipSamplersWritePositionsAndOrientations)
{
    constexpr size_t kBytes = 4096;
    // The skeleton and clip refer to their data by 32-bit addresses, so the block has to lie in
    // low memory.
    auto* low = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    ASSERT_NE(low, nullptr);
    std::memset(low, 0, kBytes);
    auto* bones = reinterpret_cast<SkeletonBone*>(low + 64);
    // Part 0 has part 1 as its only child, so the walk reaches both.
    bones[0] = {{{0, 0, 0, 0}}, 0, SkeletonBone::kNone, 1, SkeletonBone::kNone};
    bones[1] = {{{0, 0, 0, 0}}, 0, SkeletonBone::kNone, SkeletonBone::kNone, SkeletonBone::kNone};
    auto* skeleton = reinterpret_cast<Skeleton*>(low);
    skeleton->bones = bones;
    skeleton->boneCount = 2;
    auto* clip = reinterpret_cast<AnimationClip*>(low + 256);
    clip->keyCount = 1;
    clip->channelCount = 2;
    clip->keyStride = 8;
    clip->translationBytesPerKey = 16;
    clip->keysPerSecond = 1.0f;
    // Until this call the block pointers are still zero from the memset, so it has to come before
    // the copies through them.
    clip->LayOutBlocks();
    // The clip points to its blocks as const data; this takes the const away so the test can fill
    // them.
    const auto at = [](auto p) { return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(p)); };
    const float root[4] = {1.0f, 2.0f, 3.0f, 0.0f}, slot[4] = {-4.0f, 5.0f, 6.0f, 0.0f};
    std::memcpy(at(clip->rootTranslations.Get()), root, 16);
    std::memcpy(at(clip->slotTranslations.Get()), slot, 16);
    const float ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    std::memcpy(at(clip->channelWeights.Get()), ones, 32);
    // Channel 0 has no slot of its own and ends up with the root translation, as the checks on
    // part 0 show; channel 1 reads slot 0.
    at(clip->translationSlots.Get())[0] = 0xFF;
    at(clip->translationSlots.Get())[1] = 0;
    const uint32_t words[2] = {0xDFF7FDFFu, 3u << 30 | 511u << 20 | 511u << 10 | 1022u};
    std::memcpy(at(clip->keys.Get()), words, 8);

    AnimationCursor cursor;
    cursor.clip = clip;
    cursor.secondsPerKey = 1.0f;
    // With one key the span is (1 - 1) * 1 = 0, so time 0 is the only one to sample.
    cursor.Restart(0.0f);
    cursor.SetTime(0.0f);
    CarPartPose pose;
    pose.Reset();
    const Vector4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    SampleQuantisedChannelsA(pose.GetTarget(skeleton), &cursor, &one, 0);
    EXPECT_EQ(pose.positions[0].x, 1.0f);
    EXPECT_EQ(pose.positions[0].z, 3.0f);
    EXPECT_EQ(pose.positions[1].x, -4.0f);
    EXPECT_EQ(pose.positions[1].y, 5.0f);
    // An exact quarter turn would have 0.70711 in both; these values differ slightly because the
    // key holds ten-bit components.
    EXPECT_NEAR(pose.orientations[1].z, 0.70642f, 2e-5f);
    EXPECT_NEAR(pose.orientations[1].w, 0.70780f, 2e-5f);
    EXPECT_EQ(pose.orientations[2].w, 1.0f) << "no part past the skeleton";
    platform::Release(low, kBytes);
}
} // namespace car_part_pose_sampling_test

namespace car_part_pose_rest_test
{
// Binding a part table, or none, puts every part back at rest: at the origin, unturned.
TEST(CarPartPoseRestTest, ABindPutsEveryPartBackAtRest)
{
    CarPartPose pose;
    pose.Reset();
    for (uint32_t i = 0; i < CarPartPose::kMaxParts; ++i)
    {
        // Every position component differs from its rest value, w included, so one that the bind
        // missed would show.
        pose.positions[i] = KoMathVPU::Vector4{1.0f + float(i), -2.0f, 3.0f, 1.0f};
        pose.orientations[i] = KoMathVPU::Vector4{0.6f, 0.0f, 0.0f, 0.8f};
    }
    pose.Bind(nullptr);
    for (uint32_t i = 0; i < CarPartPose::kMaxParts; ++i)
    {
        const KoMathVPU::Vector4& p = pose.positions[i];
        const KoMathVPU::Vector4& q = pose.orientations[i];
        EXPECT_EQ(p.x, 0.0f) << i;
        EXPECT_EQ(p.y, 0.0f) << i;
        EXPECT_EQ(p.z, 0.0f) << i;
        EXPECT_EQ(p.w, 0.0f) << i;
        EXPECT_EQ(q.x, 0.0f) << i;
        EXPECT_EQ(q.y, 0.0f) << i;
        EXPECT_EQ(q.z, 0.0f) << i;
        EXPECT_EQ(q.w, 1.0f) << i;
    }
    // An unbound pose keeps all 60 parts usable.
    EXPECT_EQ(pose.partCount, CarPartPose::kMaxParts);
}
} // namespace car_part_pose_rest_test
