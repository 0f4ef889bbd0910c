#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>

#include "animation/animation_test_support.h"
#include "animation/skeleton_pose.h"

namespace quantised_sampling_test
{
using KoMathVPU::Vector4;
namespace data = AnimationTestData;

// Index 3 (w left out) with codes for x, y, z: 1022 is +0.70642, 511 is 0; w is then 0.70780.
constexpr uint32_t Word(uint32_t x, uint32_t y, uint32_t z)
{
    return 3u << 30 | x << 20 | y << 10 | z;
}
constexpr uint32_t kQuarterX = Word(1022, 511, 511); // (0.70642, 0, 0, 0.70780)
constexpr uint32_t kQuarterZ = Word(511, 511, 1022); // (0, 0, 0.70642, 0.70780)
constexpr float kA = 0.70642f, kC = 0.7078f;

void ExpectLanes(const Vector4& v, const Vector4& e, float tolerance, const char* what)
{
    EXPECT_NEAR(v.x, e.x, tolerance) << what;
    EXPECT_NEAR(v.y, e.y, tolerance) << what;
    EXPECT_NEAR(v.z, e.z, tolerance) << what;
    EXPECT_NEAR(v.w, e.w, tolerance) << what;
}

// Bones 0 -> 1 -> 3 and 0 -> 2; a clip of 4 keys and 4 channels, bone 1 on translation slot 1.
class Sampling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        skeleton = data::BuildSkeleton(memory.At(0), {0, 0, 0, 1});
        clip = data::BuildClip(memory.At(1024), {4, 4, 2, 4.0f, 2});
        data::TranslationSlot(clip, 1) = 1;
        for (uint32_t k = 0; k < 4; ++k)
        {
            data::RootTranslation(clip, k) = {{float(k), 2.0f * float(k), -1.0f, 0.0f}};
            data::SlotTranslation(clip, k, 0) = {{99.0f, 99.0f, 99.0f, 99.0f}};
            data::SlotTranslation(clip, k, 1) = {{0.0f, 0.0f, 4.0f * float(k), 1.0f}};
            *data::Word(clip, k, 1) = kQuarterX;
            *data::Word(clip, k, 3) = kQuarterZ;
        }
        cursor.clip = clip;
        cursor.keysPerSecond = 4.0f;
        cursor.secondsPerKey = 0.25f;
        cursor.Restart(0.0f);
        pose.Init();
        pose.SetSkeleton(skeleton);
        for (uint32_t b = 0; b < 4; ++b)
            pose.translations[b] = Vector4{1.0f + float(b), 0.5f, -2.0f, 0.0f};
    }

    data::LowMemory memory;
    Skeleton* skeleton = nullptr;
    AnimationClip* clip = nullptr;
    AnimationCursor cursor;
    SkeletonPose pose;
};

TEST_F(Sampling, WeightOneTakesTheClipsPoseAndTheRootAlwaysItsTrack)
{
    cursor.SetTime(0.125f); // keys 0 and 1, half way
    const Vector4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    SampleQuantisedChannelsA(&pose, &cursor, &one, 0);
    ExpectLanes(pose.translations[0], {0.5f, 1.0f, -1.0f, 0.0f}, 1e-6f, "root track");
    ExpectLanes(pose.translations[1], {0.0f, 0.0f, 2.0f, 1.0f}, 1e-6f, "slot 1 of keys 0 and 1");
    ExpectLanes(pose.translations[2], {3.0f, 0.5f, -2.0f, 0.0f}, 0.0f, "no slot: kept");
    ExpectLanes(pose.translations[3], {4.0f, 0.5f, -2.0f, 0.0f}, 0.0f, "no slot: kept");
    ExpectLanes(pose.rotations[0], {0, 0, 0, 1}, 1e-6f, "root");
    ExpectLanes(pose.rotations[1], {kA, 0, 0, kC}, 2e-5f, "local");
    ExpectLanes(pose.rotations[3], {0, 0, kA, kC}, 2e-5f, "local, not accumulated");
    EXPECT_EQ(pose.modelSpace, 0u);
    EXPECT_EQ(pose.cursor, &cursor);
    ExpectLanes(pose.weight, one, 0.0f, "weight kept");
}

TEST_F(Sampling, ChannelWeightTimesTheCallersAndWeightZeroKeepsThePose)
{
    data::ChannelWeight(clip, 1) = {{0.5f, 0.5f, 0.5f, 0.5f}};
    cursor.SetTime(0.25f); // key 1 exactly
    const Vector4 half = {0.5f, 0.5f, 0.5f, 0.5f};
    SampleQuantisedChannelsA(&pose, &cursor, &half, 0);
    // Root: 1 + (1 - 1) / 2 etc.; bone 1 by a quarter: 2 + (0 - 2) / 4.
    ExpectLanes(pose.translations[0], {1.0f, 1.25f, -1.5f, 0.0f}, 1e-6f, "root by 1/2");
    ExpectLanes(pose.translations[1], {1.5f, 0.375f, -0.5f, 0.25f}, 1e-6f, "bone 1 by 1/4");

    SetUp();
    pose.rotations[2] = Vector4{0.0f, -0.6f, 0.0f, -0.8f};
    const Vector4 zero = {};
    cursor.SetTime(0.6f);
    SampleQuantisedChannelsA(&pose, &cursor, &zero, 1);
    for (uint32_t b = 0; b < 4; ++b)
        ExpectLanes(pose.translations[b], {1.0f + float(b), 0.5f, -2.0f, 0.0f}, 0.0f, "kept exactly");
    ExpectLanes(pose.rotations[1], {0, 0, 0, 1}, 1e-6f, "kept");
    // Negated toward the target's side, still the same rotation.
    ExpectLanes(pose.rotations[2], {0.0f, 0.6f, 0.0f, 0.8f}, 1e-6f, "negated");
}

TEST_F(Sampling, AccumulatedFormMultipliesTheParentsSampledRotation)
{
    *data::Word(clip, 0, 0) = kQuarterX; // the root turns at key 0 only
    cursor.SetTime(0.0f);                // fraction 0: key A's rotations
    const Vector4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    SampleQuantisedChannelsA(&pose, &cursor, &one, 7);
    EXPECT_EQ(pose.modelSpace, 7u);
    ExpectLanes(pose.rotations[0], {kA, 0, 0, kC}, 2e-5f, "root");
    // Bone 1: a quarter about x on the root's quarter, a half turn; bone 2 the root's alone.
    ExpectLanes(pose.rotations[1], {1.00001f, 0.0f, 0.0f, 0.00195f}, 5e-5f, "bone 1");
    ExpectLanes(pose.rotations[2], {kA, 0, 0, kC}, 2e-5f, "bone 2");
    // Bone 3: bone 1's accumulated rotation times its own quarter about z.
    ExpectLanes(pose.rotations[3], {0.70781f, -0.70643f, 0.00138f, 0.00138f}, 5e-5f, "bone 3");
}

TEST_F(Sampling, RelativeSamplerAddsTheMotionSinceItsReferenceKey)
{
    cursor.SetTime(0.125f); // keys 0 and 1, half way; the reference key is 2
    const Vector4 half = {0.5f, 0.5f, 0.5f, 0.5f};
    SampleQuantisedChannelsB(&pose, &cursor, &half, 0);
    // Root: (0.5, 1, -1) - (2, 4, -1) by half; bone 1's slot: (0, 0, 2, 1) - (0, 0, 8, 1) by half.
    ExpectLanes(pose.translations[0], {0.25f, -1.0f, -2.0f, 0.0f}, 1e-6f, "root");
    ExpectLanes(pose.translations[1], {2.0f, 0.5f, -5.0f, 0.0f}, 1e-6f, "slot");
    ExpectLanes(pose.translations[2], {3.0f, 0.5f, -2.0f, 0.0f}, 0.0f, "no slot");
}

TEST_F(Sampling, RelativeSamplerReachesGrandchildrenInBothForms)
{
    // Bone 3 (a child of bone 1) turns a quarter about z at the reference key only: its motion
    // since then is the quarter back, half of it at weight 1/2.
    for (uint32_t k : {0u, 1u, 3u})
        *data::Word(clip, k, 3) = 0xDFF7FDFFu;
    const float s = std::sin(0.5f * std::acos(kC)), c = std::cos(0.5f * std::acos(kC));
    const Vector4 half = {0.5f, 0.5f, 0.5f, 0.5f};
    for (uint32_t mode : {0u, 1u})
    {
        pose.Init();
        pose.SetSkeleton(skeleton);
        cursor.SetTime(0.125f);
        SampleQuantisedChannelsB(&pose, &cursor, &half, mode);
        // Bone 1 and the root have no motion since the reference key: the accumulated form
        // gives bone 3 the same rotation.
        ExpectLanes(pose.rotations[3], {0.0f, 0.0f, -s, c}, 1e-4f, mode == 0 ? "local" : "accumulated");
    }
}

TEST_F(Sampling, ARootWithoutChildrenKeepsThePosesCursorAndWeight)
{
    Skeleton* single = data::BuildSkeleton(memory.At(8192), {0});
    pose.SetSkeleton(single);
    const AnimationCursor other;
    pose.cursor = &other;
    pose.weight = Vector4{9.0f, 9.0f, 9.0f, 9.0f};
    cursor.SetTime(0.25f);
    const Vector4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    SampleQuantisedChannelsB(&pose, &cursor, &one, 3);
    EXPECT_EQ(pose.modelSpace, 3u);
    EXPECT_EQ(pose.cursor, &other);
    EXPECT_EQ(pose.weight.x, 9.0f);
    ExpectLanes(pose.translations[0], {0.0f, -1.5f, -2.0f, 0.0f}, 1e-6f, "root moved by key 1 - key 2");
    ExpectLanes(pose.translations[1], {2.0f, 0.5f, -2.0f, 0.0f}, 0.0f, "not in the skeleton");
}

TEST_F(Sampling, AClipWithoutAChannelForEveryBoneSamplesNothing)
{
    Skeleton* five = data::BuildSkeleton(memory.At(8192), {0, 0, 1, 2, 3});
    pose.SetSkeleton(five);
    pose.translations[4] = Vector4{5.0f, 0.5f, -2.0f, 0.0f};
    pose.modelSpace = 5;
    cursor.SetTime(0.3f);
    const Vector4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    for (uint32_t mode : {0u, 1u})
    {
        SampleQuantisedChannelsA(&pose, &cursor, &one, mode);
        SampleQuantisedChannelsB(&pose, &cursor, &one, mode);
    }
    EXPECT_EQ(pose.modelSpace, 5u);
    EXPECT_EQ(pose.cursor, nullptr);
    for (uint32_t b = 0; b < 5; ++b)
    {
        ExpectLanes(pose.translations[b], {1.0f + float(b), 0.5f, -2.0f, 0.0f}, 0.0f, "kept");
        ExpectLanes(pose.rotations[b], {0, 0, 0, 1}, 0.0f, "kept");
    }
    // Without a skeleton nothing is sampled either.
    pose.SetSkeleton(nullptr);
    SampleQuantisedChannelsA(&pose, &cursor, &one, 0);
    EXPECT_EQ(pose.translations[0].x, 1.0f);
}

TEST_F(Sampling, RelativeSamplerAtItsReferenceKeyChangesNothing)
{
    // At key 2, the reference key, with fraction 0, in both forms.
    for (float w : {0.0f, 0.3f, 1.0f})
    {
        const Vector4 weight = {w, w, w, w};
        for (uint32_t mode : {0u, 1u})
        {
            SetUp();
            *data::Word(clip, 2, 0) = kQuarterZ;
            pose.rotations[1] = Vector4{0.0f, 0.6f, 0.0f, 0.8f};
            cursor.SetTime(0.5f);
            SampleQuantisedChannelsB(&pose, &cursor, &weight, mode);
            ExpectLanes(pose.translations[0], {1.0f, 0.5f, -2.0f, 0.0f}, 1e-6f, "root");
            ExpectLanes(pose.translations[1], {2.0f, 0.5f, -2.0f, 0.0f}, 1e-6f, "slot");
            ExpectLanes(pose.rotations[0], {0, 0, 0, 1}, 1e-5f, "root");
            ExpectLanes(pose.rotations[1], {0.0f, 0.6f, 0.0f, 0.8f}, 1e-5f, "bone 1");
        }
    }
}
TEST_F(Sampling, KeyRecordsOfAnyStrideAreRead)
{
    // Five bytes a key: key 1's word lies off a four-byte boundary.
    Skeleton* single = data::BuildSkeleton(memory.At(8192), {0});
    AnimationClip* odd = data::BuildClip(memory.At(9216), {2, 1, 0, 4.0f, 0, 1});
    std::memcpy(const_cast<uint8_t*>(odd->keys.Get()) + 5, &kQuarterX, 4);
    std::memcpy(const_cast<uint8_t*>(odd->keys.Get()), &kQuarterX, 4);
    AnimationCursor c;
    c.clip = odd;
    c.secondsPerKey = 0.25f;
    c.Restart(0.0f);
    c.SetTime(0.25f);
    EXPECT_EQ(c.keyIndexA, 1u);
    pose.SetSkeleton(single);
    const Vector4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    SampleQuantisedChannelsA(&pose, &c, &one, 0);
    ExpectLanes(pose.rotations[0], {kA, 0, 0, kC}, 2e-5f, "key 1 of stride 5");
}
} // namespace quantised_sampling_test
