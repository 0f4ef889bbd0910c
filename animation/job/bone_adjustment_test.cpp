/*
 * Checks the runtime sine and cosine first, then the bone rotations built on them, then the
 * weighted vector move. Expected rotations come from the standard library's sine and cosine, so an
 * error in the runtime polynomial cannot cancel itself out. The rotation tests cover zero and
 * quarter turns, the multiplication side, chained turns and the weight, mostly with the same value
 * in all four lanes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "animation/job/bone_adjustment.h"
#include "animation/runtime/vector_trig.h"

namespace bone_adjustment_test
{
using KoMathVPU::Vector4;

// Compares component by component, so q and -q count as different although they are the same
// rotation. A tolerance of 0 demands equal values.
void ExpectQuat(const Vector4& v, const Vector4& e, float tolerance, const std::string& what)
{
    EXPECT_NEAR(v.x, e.x, tolerance) << what;
    EXPECT_NEAR(v.y, e.y, tolerance) << what;
    EXPECT_NEAR(v.z, e.z, tolerance) << what;
    EXPECT_NEAR(v.w, e.w, tolerance) << what;
}

Vector4 Splat(float v)
{
    return {v, v, v, v};
}

// The reference turn; axis 0, 1 and 2 mean x, y and z, matching the index into kPre and kPost.
Vector4 AxisTurn(int axis, float angle)
{
    const float s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
    return {axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f, c};
}

Vector4 Unit(Vector4 q)
{
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// The tests rely on Init leaving the bones they use at the identity rotation, (0, 0, 0, 1).
SkeletonPose Pose()
{
    SkeletonPose pose;
    pose.Init();
    return pose;
}

using Routine = void (*)(SkeletonPose*, const Vector4*, const Vector4*, uint32_t);
constexpr Routine kPre[3] = {&PreRotateBoneX, &PreRotateBoneY, &PreRotateBoneZ};
constexpr Routine kPost[3] = {&PostRotateBoneX, &PostRotateBoneY, &PostRotateBoneZ};

TEST(VectorCosineTest, ConstantsAreTheStoredBitPatternsAndTheShiftGivesTheSine)
{
    const uint32_t bits[10] = {0x40C90FDB, 0xC2255DE7, 0x42A335E3, 0xC2996966, 0x42283C1A,
                               0xC17183A8, 0x40747A1A, 0xBF37D6DD, 0x3DD57619, 0xBC452021};
    // Comparing bits instead of floats makes a change in the last place of a coefficient fail.
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(std::bit_cast<uint32_t>(AnimationRuntime::kTurnSineCoefficients[k]), bits[k]) << k;
    alignas(16) float r[4];
    _mm_store_ps(r, AnimationRuntime::VectorSine(_mm_setr_ps(0.5f, 0.0f, 1.5707964f, -0.5f)));
    EXPECT_FLOAT_EQ(r[0], 0.4794256f);
    EXPECT_NEAR(r[1], 0.0f, 1e-6f);
    EXPECT_NEAR(r[2], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(r[3], -0.4794256f);
    // The last two inputs lie more than two full turns from zero, so they also exercise the
    // reduction of the angle to one period.
    _mm_store_ps(r, AnimationRuntime::VectorCosine(_mm_setr_ps(0.0f, 3.1415927f, -20.0f, 17.3f)));
    EXPECT_EQ(r[0], 1.0f);
    EXPECT_EQ(r[1], -1.0f);
    EXPECT_NEAR(r[2], std::cos(-20.0), 6e-6);
    EXPECT_NEAR(r[3], std::cos(17.3), 6e-6);
}

TEST(BoneRotationTest, AZeroAngleKeepsTheRotationAndAQuarterTurnOnTheIdentityIsHalfRootTwo)
{
    const Vector4 r = Unit({0.2f, -0.4f, 0.1f, 0.85f});
    for (int axis = 0; axis < 3; ++axis)
        for (Routine routine : {kPre[axis], kPost[axis]})
        {
            SkeletonPose pose = Pose();
            pose.rotations[7] = r;
            const Vector4 zero = Splat(0.0f), ones = Splat(1.0f);
            // At weight 1 the result is the target itself; with a zero angle the turn is the
            // identity, so the target equals r on either side.
            routine(&pose, &zero, &ones, 7);
            ExpectQuat(pose.rotations[7], r, 2e-7f, "zero angle, axis " + std::to_string(axis));

            SkeletonPose identity = Pose();
            const Vector4 quarter = Splat(1.5707964f);
            routine(&identity, &quarter, &ones, 3);
            ExpectQuat(identity.rotations[3], AxisTurn(axis, 1.5707964f), 1e-6f,
                       "quarter, axis " + std::to_string(axis));
            // The neighbour of the turned bone must be exactly untouched.
            ExpectQuat(identity.rotations[2], {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, "other bone");
        }
}

TEST(BoneRotationTest, PreMultipliesOnTheLeftAndPostOnTheRight)
{
    // R does not commute with turns about x, y or z.
    const Vector4 r = Unit({0.3f, 0.5f, -0.2f, 0.7f});
    const float angle = 0.9f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const Vector4 a = Splat(angle), ones = Splat(1.0f);
        SkeletonPose pre = Pose(), post = Pose();
        pre.rotations[0] = r;
        post.rotations[0] = r;
        kPre[axis](&pre, &a, &ones, 0);
        kPost[axis](&post, &a, &ones, 0);
        const Vector4 q = AxisTurn(axis, angle);
        ExpectQuat(pre.rotations[0], QuaternionMultiply(q, r), 2e-6f, "pre " + std::to_string(axis));
        ExpectQuat(post.rotations[0], QuaternionMultiply(r, q), 2e-6f, "post " + std::to_string(axis));
        // Guards the two checks above: if both orders gave nearly the same result, a swapped side
        // could pass. They differ by twice the cross product of the vector parts, which for any of
        // the three axes has a share in x or y; for the x turn it is about 0.19 in y.
        EXPECT_GT(std::fabs(pre.rotations[0].x - post.rotations[0].x) +
                      std::fabs(pre.rotations[0].y - post.rotations[0].y),
                  0.05f);
    }
}

TEST(BoneRotationTest, XThenYThenZOnTheIdentityComposesFromTheLeft)
{
    SkeletonPose pose = Pose();
    const float ax = 0.3f, ay = -0.7f, az = 1.1f;
    const Vector4 x = Splat(ax), y = Splat(ay), z = Splat(az), ones = Splat(1.0f);
    PreRotateBoneX(&pose, &x, &ones, 5);
    PreRotateBoneY(&pose, &y, &ones, 5);
    PreRotateBoneZ(&pose, &z, &ones, 5);
    const Vector4 expected =
        QuaternionMultiply(AxisTurn(2, az), QuaternionMultiply(AxisTurn(1, ay), AxisTurn(0, ax)));
    // Each pre turn goes on the left of what is already there, so the last one applied, z, stands
    // leftmost.
    ExpectQuat(pose.rotations[5], expected, 2e-6f, "qz qy qx");
}

TEST(BoneRotationTest, TheWeightBlendsFromTheCurrentRotation)
{
    const float twenty = 20.0f * 3.14159265f / 180.0f;
    const Vector4 r = AxisTurn(1, 0.5f);
    struct Case
    {
        float weight;
        float expectedAngle; // about x, applied before r
    };
    // Half the weight gives half the angle, 10 degrees of 20. At exactly one half, normalised
    // linear and spherical blends agree, so this case does not tell them apart.
    for (const Case& c : {Case{0.0f, 0.0f}, Case{0.5f, twenty * 0.5f}, Case{1.0f, twenty}})
    {
        SkeletonPose pose = Pose();
        pose.rotations[1] = r;
        const Vector4 a = Splat(twenty), w = Splat(c.weight);
        PreRotateBoneX(&pose, &a, &w, 1);
        ExpectQuat(pose.rotations[1], QuaternionMultiply(AxisTurn(0, c.expectedAngle), r), 2e-6f,
                   "weight " + std::to_string(c.weight));
    }
    // A rotation whose negation is closer still blends the short way and keeps its sense.
    SkeletonPose pose = Pose();
    pose.rotations[1] = {-r.x, -r.y, -r.z, -r.w};
    const Vector4 a = Splat(twenty), w = Splat(0.0f);
    PostRotateBoneZ(&pose, &a, &w, 1);
    // Returning r in place of -r would fail here, because the signs are compared too.
    ExpectQuat(pose.rotations[1], {-r.x, -r.y, -r.z, -r.w}, 1e-6f, "negated, weight 0");
}

TEST(AddScaledVectorTest, AddsTheWeightedOffsetInEveryLane)
{
    // These values and the offsets are exact in binary, which is why the checks can use a
    // tolerance of 0.
    Vector4 vectors[4] = {{1.0f, 2.0f, 3.0f, 4.0f}, {0.5f, -1.5f, 2.5f, 7.0f}, {9.0f, 9.0f, 9.0f, 9.0f}, {}};
    const Vector4 offset{0.25f, 1.0f, -3.0f, 2.0f};
    const Vector4 ones = Splat(1.0f), zero = Splat(0.0f), mixed{0.5f, 0.0f, 2.0f, 1.0f};
    AddScaledVectorInPlace(vectors, &offset, &ones, 1);
    ExpectQuat(vectors[1], {0.75f, -0.5f, -0.5f, 9.0f}, 0.0f, "weight 1");
    ExpectQuat(vectors[0], {1.0f, 2.0f, 3.0f, 4.0f}, 0.0f, "neighbour");
    AddScaledVectorInPlace(vectors, &offset, &zero, 2);
    ExpectQuat(vectors[2], Splat(9.0f), 0.0f, "weight 0");
    AddScaledVectorInPlace(vectors, &offset, &mixed, 0);
    // Lane by lane: 1 + 0.25 x 0.5, 2 + 1 x 0, 3 - 3 x 2 and 4 + 2 x 1.
    ExpectQuat(vectors[0], {1.125f, 2.0f, -3.0f, 6.0f}, 0.0f, "per-lane weights");
    // ((t + V) - t) W + t: a tiny offset on a large value is lost before the weight applies.
    Vector4 big[1] = {{16777216.0f, 0.0f, 0.0f, 0.0f}};
    // Floats at 16777216 and above are 2 apart, so adding 1 rounds back to 16777216 and the
    // difference is 0 before the weight of 1.5 applies. The y lane starts at 0, loses nothing and
    // gives 1.5.
    const Vector4 tiny{1.0f, 1.0f, 0.0f, 0.0f}, wide = Splat(1.5f);
    AddScaledVectorInPlace(big, &tiny, &wide, 0);
    EXPECT_EQ(big[0].x, 16777216.0f); // t + V W would give 16777218
    EXPECT_EQ(big[0].y, 1.5f);
}
} // namespace bone_adjustment_test
