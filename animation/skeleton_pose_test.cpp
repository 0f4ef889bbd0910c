#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "animation/animation_test_support.h"
#include "animation/skeleton_pose.h"

namespace skeleton_pose_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
namespace data = AnimationTestData;
constexpr float kHalfRoot2 = 0.70710678f;

void ExpectLanes(const Vector4& v, const Vector4& e, float tolerance, const char* what, bool fourLanes = true)
{
    EXPECT_NEAR(v.x, e.x, tolerance) << what;
    EXPECT_NEAR(v.y, e.y, tolerance) << what;
    EXPECT_NEAR(v.z, e.z, tolerance) << what;
    if (fourLanes)
    {
        EXPECT_NEAR(v.w, e.w, tolerance) << what;
    }
}

void SetBind(Skeleton* s, uint32_t bone, float x, float y, float z)
{
    data::Bone(s, bone).bindPosition = {{x, y, z, 0.0f}};
}

// A turn of `degrees` about the axis (made unit here), as a quaternion (x, y, z, w).
Vector4 TurnAbout(float ax, float ay, float az, double degrees)
{
    const float n = std::sqrt(ax * ax + ay * ay + az * az);
    const double half = 0.5 * degrees * 3.14159265358979 / 180.0;
    const float sn = float(std::sin(half));
    return {ax / n * sn, ay / n * sn, az / n * sn, float(std::cos(half))};
}

// The rotation matrix of the unit quaternion, its rows the turned basis vectors.
Matrix44 RotationRows(const Vector4& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix44 r = {};
    r.rows[0] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0.0f};
    r.rows[1] = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0.0f};
    r.rows[2] = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0.0f};
    return r;
}

// The end bone's turn the two-bone tests hand the solver: 50 degrees about a tilted axis, so a
// solver that dropped it, or read its matrix by the wrong rows, shows in the end bone.
const Vector4 kEndTurn = TurnAbout(0.3f, -0.8f, 0.5f, 50.0);

TEST(SkeletonPoseTest, InitResetAndCopyFollowTheHierarchy)
{
    data::LowMemory memory;
    // Bones 0 -> 1 -> 2, 0 -> 3; bone 4 is linked from nowhere.
    Skeleton* s = data::BuildSkeleton(memory.At(0), {0, 0, 1, 0, 0});
    data::Bone(s, 0).firstChild = 1;
    data::Bone(s, 1).nextSibling = 3;
    data::Bone(s, 3).nextSibling = SkeletonBone::kNone;
    SkeletonPose source;
    source.Init();
    EXPECT_EQ(source.skeleton, nullptr);
    EXPECT_EQ(source.cursor, nullptr);
    for (uint32_t b : {0u, 59u})
    {
        ExpectLanes(source.translations[b], {0, 0, 0, 0}, 0.0f, "zero");
        ExpectLanes(source.rotations[b], {0, 0, 0, 1}, 0.0f, "identity");
    }
    ExpectLanes(source.weight, {0, 0, 0, 0}, 0.0f, "no weight");
    ExpectLanes(source.poseFlagMask, {0, 0, 0, 0}, 0.0f, "no flags");
    EXPECT_EQ(source.modelSpace, 0u);
    for (uint32_t b = 0; b < 5; ++b)
    {
        source.translations[b] = Vector4{float(b) + 1.0f, 2.0f, 3.0f, 4.0f};
        source.rotations[b] = Vector4{0.6f, 0.0f, 0.0f, 0.8f};
    }
    source.poseFlagMask = Vector4{1.0f, 0.0f, 1.0f, 0.0f};
    source.weight = Vector4{0.5f, 0.5f, 0.5f, 0.5f};
    source.modelSpace = 1;
    const AnimationCursor cursor;
    source.cursor = &cursor;

    // Reset without a skeleton changes nothing.
    source.Reset();
    EXPECT_EQ(source.translations[0].x, 1.0f);
    EXPECT_EQ(source.modelSpace, 1u);

    source.SetSkeleton(s);
    SkeletonPose copy;
    copy.Init();
    copy.CopyFrom(source);
    EXPECT_EQ(copy.skeleton, s);
    EXPECT_EQ(copy.modelSpace, 1u);
    EXPECT_EQ(copy.poseFlagMask.z, 1.0f);
    EXPECT_EQ(copy.weight.x, 0.0f) << "not copied";
    EXPECT_EQ(copy.cursor, nullptr) << "not copied";
    for (uint32_t b : {0u, 1u, 2u, 3u})
    {
        EXPECT_EQ(copy.translations[b].x, float(b) + 1.0f) << b;
        EXPECT_EQ(copy.rotations[b].x, 0.6f) << b;
        EXPECT_EQ(copy.rotations[b].w, 0.8f) << b;
    }
    EXPECT_EQ(copy.translations[4].x, 0.0f) << "not reached from bone 0";
    EXPECT_EQ(copy.rotations[4].w, 1.0f);

    // A source without a skeleton clears the skeleton and copies nothing else.
    SkeletonPose empty;
    empty.Init();
    empty.modelSpace = 0;
    copy.CopyFrom(empty);
    EXPECT_EQ(copy.skeleton, nullptr);
    EXPECT_EQ(copy.modelSpace, 1u);
    EXPECT_EQ(copy.translations[1].x, 2.0f);

    source.Reset();
    EXPECT_EQ(source.modelSpace, 0u);
    EXPECT_EQ(source.translations[4].x, 0.0f);
    EXPECT_EQ(source.rotations[4].x, 0.0f);
    EXPECT_EQ(source.rotations[4].w, 1.0f);
    EXPECT_EQ(source.weight.x, 0.5f) << "other fields stay";
    EXPECT_EQ(source.translations[5].x, 0.0f);
}

TEST(QuaternionRotateVectorTest, TurnsAboutTheQuaternionsAxis)
{
    ExpectLanes(QuaternionRotateVector({1.0f, 2.0f, 3.0f, 0.0f}, {kHalfRoot2, 0.0f, 0.0f, kHalfRoot2}),
                {1.0f, -3.0f, 2.0f, 0.0f}, 1e-6f, "a quarter about x", false);
    ExpectLanes(QuaternionRotateVector({1.0f, 2.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}),
                {-1.0f, -2.0f, 3.0f, 0.0f}, 1e-6f, "a half about z", false);
    ExpectLanes(QuaternionMultiply({kHalfRoot2, 0, 0, kHalfRoot2}, {0, 0, kHalfRoot2, kHalfRoot2}),
                {0.5f, -0.5f, 0.5f, 0.5f}, 1e-6f, "x then z");
    ExpectLanes(QuaternionInverse({0.0f, 0.0f, 2.0f, 2.0f}), {0.0f, 0.0f, -0.25f, 0.25f}, 1e-7f, "inverse");
}

class Hierarchy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 0 -> 1 -> 2 -> 3, and 1 -> 4 a sibling of 2; bones along x, bone 4 above bone 1.
        s = data::BuildSkeleton(memory.At(0), {0, 0, 1, 2, 1});
        for (uint32_t b = 0; b < 4; ++b)
            SetBind(s, b, float(b), 0.0f, 0.0f);
        SetBind(s, 4, 1.0f, 1.0f, 0.0f);
        pose.Init();
        pose.SetSkeleton(s);
    }
    // The bind pose in model space.
    void ModelBindPose()
    {
        for (uint32_t b = 0; b < 5; ++b)
        {
            const AnimationFloat4& p = data::Bone(s, b).bindPosition;
            pose.translations[b] = Vector4{p.v[0], p.v[1], p.v[2], 0.0f};
        }
        pose.modelSpace = 1;
    }
    data::LowMemory memory;
    Skeleton* s = nullptr;
    SkeletonPose pose;
};

TEST_F(Hierarchy, LocalToModelAccumulatesRotationsAndPlacesBindOffsets)
{
    pose.translations[0] = Vector4{5.0f, 0.0f, 0.0f, 0.0f};
    pose.rotations[0] = Vector4{0.0f, 0.0f, kHalfRoot2, kHalfRoot2}; // a quarter about z
    pose.translations[1] = Vector4{0.0f, 0.5f, 0.0f, 0.0f};
    pose.rotations[2] = Vector4{kHalfRoot2, 0.0f, 0.0f, kHalfRoot2};
    pose.LocalToModel();
    ExpectLanes(pose.translations[0], {5.0f, 0.0f, 0.0f, 0.0f}, 0.0f, "root stays");
    ExpectLanes(pose.translations[1], {4.5f, 1.0f, 0.0f, 0.0f}, 1e-6f, "bind offset plus local", false);
    ExpectLanes(pose.translations[2], {4.5f, 2.0f, 0.0f, 0.0f}, 1e-6f, "bone 2", false);
    ExpectLanes(pose.translations[4], {3.5f, 1.0f, 0.0f, 0.0f}, 1e-6f, "sibling from bone 1", false);
    ExpectLanes(pose.rotations[2], {0.5f, 0.5f, 0.5f, 0.5f}, 1e-6f, "z then x");
    ExpectLanes(pose.rotations[3], {0.5f, 0.5f, 0.5f, 0.5f}, 1e-6f, "inherited");
    // Bone 3 turned by bone 2's z-then-x: its x offset goes to y.
    ExpectLanes(pose.translations[3], {4.5f, 3.0f, 0.0f, 0.0f}, 1e-6f, "bone 3", false);
}

TEST_F(Hierarchy, ASkeletonWithoutBonesIsNeitherConvertedNorCopiedNorSampled)
{
    // Its bone table points at bones it does not have: none of them is read.
    s->boneCount = 0;
    data::Bone(s, 0).firstChild = 0x7FFFFFF0u;
    pose.translations[0] = Vector4{1.0f, 2.0f, 3.0f, 0.0f};
    pose.LocalToModel();
    SkeletonPose copy;
    copy.Init();
    copy.CopyFrom(pose);
    EXPECT_EQ(copy.skeleton, s);
    EXPECT_EQ(copy.translations[0].x, 1.0f) << "bone 0 is the pose's own";
    EXPECT_EQ(copy.translations[1].x, 0.0f);
    pose.Reset();
    EXPECT_EQ(pose.translations[0].x, 1.0f) << "no bone to reset";
}

TEST_F(Hierarchy, LocalToModelOfAModelSpacePoseOnlyMovesTranslations)
{
    pose.modelSpace = 1;
    pose.rotations[1] = Vector4{0.0f, 0.0f, kHalfRoot2, kHalfRoot2};
    pose.LocalToModel();
    ExpectLanes(pose.rotations[1], {0.0f, 0.0f, kHalfRoot2, kHalfRoot2}, 0.0f, "kept");
    ExpectLanes(pose.rotations[2], {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, "kept");
    ExpectLanes(pose.translations[2], {1.0f, 1.0f, 0.0f, 0.0f}, 1e-6f, "bone 1's turn", false);

    data::LowMemory other;
    Skeleton* root = data::BuildSkeleton(other.At(0), {0});
    SkeletonPose single;
    single.Init();
    single.SetSkeleton(root);
    single.translations[0] = Vector4{1.0f, 2.0f, 3.0f, 4.0f};
    single.rotations[0] = Vector4{0.6f, 0.0f, 0.0f, 0.8f};
    single.LocalToModel();
    ExpectLanes(single.translations[0], {1.0f, 2.0f, 3.0f, 4.0f}, 0.0f, "root only");
    ExpectLanes(single.rotations[0], {0.6f, 0.0f, 0.0f, 0.8f}, 0.0f, "root only");
}

TEST_F(Hierarchy, RotateBranchStopsAtTheStopBoneAndDepthZeroSkipsSiblings)
{
    ModelBindPose();
    const Vector4 quarterZ = {0.0f, 0.0f, kHalfRoot2, kHalfRoot2};
    pose.translations[3] = Vector4{9.0f, 9.0f, 9.0f, 0.0f};
    pose.RotateBranch(2, 1, 3, &quarterZ, 0);
    ExpectLanes(pose.rotations[2], quarterZ, 0.0f, "turned");
    ExpectLanes(pose.rotations[3], {0, 0, 0, 1}, 0.0f, "the stop bone keeps its rotation");
    ExpectLanes(pose.translations[3], {2.0f, 1.0f, 0.0f, 0.0f}, 1e-6f, "but is repositioned", false);
    ExpectLanes(pose.translations[2], {2.0f, 0.0f, 0.0f, 0.0f}, 1e-6f, "bone 2 from bone 1", false);
    ExpectLanes(pose.rotations[4], {0, 0, 0, 1}, 0.0f, "a sibling at depth 0: not visited");

    // Below the top, siblings are visited: from bone 1 the walk reaches 2, 3 and 4.
    SetUp();
    ModelBindPose();
    pose.RotateBranch(1, 0, SkeletonPose::kNoStopBone, &quarterZ, 0);
    for (uint32_t b : {1u, 2u, 3u, 4u})
        ExpectLanes(pose.rotations[b], quarterZ, 0.0f, "whole branch");
    ExpectLanes(pose.translations[4], {0.0f, 0.0f, 0.0f, 0.0f}, 1e-6f, "bone 1's up offset turned to -x", false);
    ExpectLanes(pose.translations[3], {1.0f, 2.0f, 0.0f, 0.0f}, 1e-6f, "x offsets to y", false);
}

TEST_F(Hierarchy, TwoBoneReachStraightensTowardATargetOutOfReach)
{
    ModelBindPose();
    const Vector4 target = {1.0f, 5.0f, 0.0f, 0.0f};
    Matrix44 identity = {};
    identity.rows[0].x = identity.rows[1].y = identity.rows[2].z = identity.rows[3].w = 1.0f;
    pose.SolveTwoBoneIK(1, 2, 3, &target, &identity);
    const Vector4 quarterZ = {0.0f, 0.0f, kHalfRoot2, kHalfRoot2};
    ExpectLanes(pose.rotations[1], quarterZ, 1e-6f, "upper bone");
    ExpectLanes(pose.rotations[2], quarterZ, 1e-6f, "lower bone");
    ExpectLanes(pose.rotations[3], {0, 0, 0, 1}, 1e-6f, "end bone: identity matrix");
    ExpectLanes(pose.translations[2], {1.0f, 1.0f, 0.0f, 0.0f}, 1e-6f, "middle at L1 toward the target", false);
    ExpectLanes(pose.translations[3], {1.0f, 2.0f, 0.0f, 0.0f}, 1e-6f, "end straight on", false);
    ExpectLanes(pose.rotations[4], {0, 0, 0, 1}, 0.0f, "bone 1's other child keeps");
    ExpectLanes(pose.translations[4], {1.0f, 1.0f, 0.0f, 0.0f}, 0.0f, "bone 1's other child keeps", false);
}

TEST_F(Hierarchy, TwoBoneReachWithAShortTargetBendsAlongTheFallbackAxis)
{
    // Chain 1 -> 2 -> 3: an upper bone of 0.25 on the line to the target (no bend direction of
    // its own) and a lower bone of 3 folded up, so L2^2 > D^2 + L1^2.
    SetBind(s, 2, 1.25f, 0.0f, 0.0f);
    SetBind(s, 3, 1.25f, 3.0f, 0.0f);
    ModelBindPose();
    const Vector4 target = {2.0f, 0.0f, 0.0f, 0.0f};
    Matrix44 halfTurnX = {};
    halfTurnX.rows[0].x = 1.0f;
    halfTurnX.rows[1].y = halfTurnX.rows[2].z = -1.0f;
    pose.SolveTwoBoneIK(1, 2, 3, &target, &halfTurnX);
    // x clamps to 0, y = L1 along (0, 1, 0): the middle bone moves to (1, 0.25, 0).
    ExpectLanes(pose.rotations[1], {0.0f, 0.0f, kHalfRoot2, kHalfRoot2}, 1e-6f, "upper bone");
    ExpectLanes(pose.translations[2], {1.0f, 0.25f, 0.0f, 0.0f}, 1e-6f, "middle", false);
    EXPECT_NEAR(pose.rotations[3].x, 1.0f, 1e-6f) << "end bone: the x case on its own rotation";
    EXPECT_NEAR(pose.rotations[3].w, 0.0f, 1e-6f);
}

TEST_F(Hierarchy, TwoBoneReachWithinReachBendsTheMiddleBoneOutAndPutsTheEndOnTheTarget)
{
    // Both bones of length 1, bent up at (1.6, 0.8); the target 1.6 along x: x = 0.8, y = 0.6.
    SetBind(s, 2, 1.6f, 0.8f, 0.0f);
    SetBind(s, 3, 2.2f, 0.0f, 0.0f);
    ModelBindPose();
    const Vector4 target = {2.6f, 0.0f, 0.0f, 0.0f};
    const Matrix44 endRotation = RotationRows(kEndTurn);
    pose.SolveTwoBoneIK(1, 2, 3, &target, &endRotation);
    ExpectLanes(pose.rotations[3], kEndTurn, 2e-6f, "the end bone takes the end rotation");
    ExpectLanes(pose.translations[2], {1.8f, 0.6f, 0.0f, 0.0f}, 2e-6f, "middle bone", false);
    ExpectLanes(pose.translations[3], {2.6f, 0.0f, 0.0f, 0.0f}, 2e-6f, "end on the target", false);
    // The upper bone turned from (0.6, 0.8) to (0.8, 0.6): about -z by the angle between them.
    const float half = 0.5f * std::acos(0.96f);
    ExpectLanes(pose.rotations[1], {0.0f, 0.0f, -std::sin(half), std::cos(half)}, 2e-6f, "upper bone");
}

TEST_F(Hierarchy, TwoBoneReachKeepsAMiddleBoneOffTheLineByLessThanTwoEpsilonInItsOwnPlane)
{
    // The middle bone 1.3e-7 off the line to the target, toward +z: above the solver's
    // threshold of one float epsilon, so it bends in its own (x, z) plane, not the fallback's y.
    SetBind(s, 2, 2.0f, 0.0f, 1.3e-7f);
    SetBind(s, 3, 3.0f, 0.0f, 0.0f);
    ModelBindPose();
    const Vector4 target = {2.6f, 0.0f, 0.0f, 0.0f};
    const Matrix44 endRotation = RotationRows(kEndTurn);
    pose.SolveTwoBoneIK(1, 2, 3, &target, &endRotation);
    ExpectLanes(pose.rotations[3], kEndTurn, 2e-6f, "the end bone takes the end rotation");
    EXPECT_NEAR(pose.translations[2].y, 0.0f, 1e-3f) << "not the fallback axis";
    EXPECT_GT(pose.translations[2].z, 0.3f) << "bent toward its own side";
}

TEST_F(Hierarchy, EndRotationFromTheMatrixByItsCases)
{
    struct Case
    {
        float m00, m11, m22;
        Vector4 expected;
    };
    // Ties fall to the later case: (-1, -1, 1) is the z case, (-1, 1, -1) the y case.
    const Case cases[] = {{-1.0f, 1.0f, -1.0f, {0, 1, 0, 0}}, {-1.0f, -1.0f, 1.0f, {0, 0, 1, 0}},
                          {1.0f, -1.0f, -1.0f, {1, 0, 0, 0}}, {1.0f, 1.0f, 1.0f, {0, 0, 0, 1}}};
    for (const Case& k : cases)
    {
        SetUp();
        ModelBindPose();
        Matrix44 m = {};
        m.rows[0].x = k.m00;
        m.rows[1].y = k.m11;
        m.rows[2].z = k.m22;
        // A target along the chain: nothing bends, only the end bone turns.
        const Vector4 target = {3.0f, 0.0f, 0.0f, 0.0f};
        pose.SolveTwoBoneIK(1, 2, 3, &target, &m);
        ExpectLanes(pose.rotations[3], k.expected, 1e-6f, "end bone");
        ExpectLanes(pose.rotations[2], {0, 0, 0, 1}, 1e-6f, "lower bone");
    }
    // A quarter turn about +y (rows are the basis vectors): x goes to -z.
    SetUp();
    ModelBindPose();
    Matrix44 m = {};
    m.rows[0].z = -1.0f;
    m.rows[1].y = 1.0f;
    m.rows[2].x = 1.0f;
    const Vector4 target = {3.0f, 0.0f, 0.0f, 0.0f};
    pose.SolveTwoBoneIK(1, 2, 3, &target, &m);
    ExpectLanes(pose.rotations[3], {0.0f, kHalfRoot2, 0.0f, kHalfRoot2}, 1e-6f, "trace case");

    // Turns of 170 degrees about tilted axes, so the off-diagonal terms count: each comes back
    // from its matrix in the case its largest diagonal term picks.
    const float axes[3][3] = {{0.93f, 0.3f, -0.2f}, {-0.25f, 0.9f, 0.35f}, {0.2f, -0.3f, 0.93f}};
    for (const auto& a : axes)
    {
        const Vector4 turn = TurnAbout(a[0], a[1], a[2], 170.0);
        const Matrix44 r = RotationRows(turn);
        SetUp();
        ModelBindPose();
        pose.SolveTwoBoneIK(1, 2, 3, &target, &r);
        ExpectLanes(pose.rotations[3], turn, 2e-6f, "a tilted half turn");
    }
}

TEST_F(Hierarchy, ATargetStraightBehindTheChainTurnsNothingRatherThanBreakingThePose)
{
    // Bones of 0.25 along x from (1, 0, 0), the target behind bone 1: both turns would be half
    // turns about no axis. They are left out, and no value of the pose becomes NaN.
    SetBind(s, 2, 1.25f, 0.0f, 0.0f);
    SetBind(s, 3, 1.5f, 0.0f, 0.0f);
    ModelBindPose();
    const Vector4 target = {0.5f, 0.0f, 0.0f, 0.0f};
    const Matrix44 endRotation = RotationRows(kEndTurn);
    pose.SolveTwoBoneIK(1, 2, 3, &target, &endRotation);
    ExpectLanes(pose.rotations[3], kEndTurn, 2e-6f, "the end bone takes the end rotation");
    for (uint32_t b = 0; b < 5; ++b)
    {
        const float* r = &pose.rotations[b].x;
        const float* t = &pose.translations[b].x;
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_FALSE(std::isnan(r[lane]) || std::isnan(t[lane])) << b << " " << lane;
    }
    ExpectLanes(pose.rotations[1], {0, 0, 0, 1}, 0.0f, "upper bone");
    ExpectLanes(pose.translations[3], {1.5f, 0.0f, 0.0f, 0.0f}, 1e-6f, "end from its bind offset", false);
}

TEST_F(Hierarchy, ATargetAtTheChainsRootLeavesThePose)
{
    ModelBindPose();
    pose.rotations[3] = Vector4{0.6f, 0.0f, 0.0f, 0.8f};
    const Vector4 target = {1.0f, 0.0f, 0.0f, 0.0f};
    Matrix44 halfTurnX = {};
    halfTurnX.rows[0].x = 1.0f;
    halfTurnX.rows[1].y = halfTurnX.rows[2].z = -1.0f;
    pose.SolveTwoBoneIK(1, 2, 3, &target, &halfTurnX);
    ExpectLanes(pose.rotations[3], {0.6f, 0.0f, 0.0f, 0.8f}, 0.0f, "kept");
    ExpectLanes(pose.translations[2], {2.0f, 0.0f, 0.0f, 0.0f}, 0.0f, "kept");
}
} // namespace skeleton_pose_test
