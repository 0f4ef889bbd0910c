#include "racecar/audio_environment.h"

#include <gtest/gtest.h>

namespace audio_environment_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

TEST(AudioEnvironmentTest, ProbesLeaveFromAboveTheLookAheadPoint)
{
    AudioEnvironment env;
    VX::Scene::RequestList<VX::Scene::SegmentRequest, 256> queries;
    // Car at (10, 0, 5) turned so that its right axis is +z and up is +y.
    const Matrix44 car{{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {10, 0, 5, 1}}};
    const Vector4 velocity = {5, 0, -10, 0};
    const Vector4 step = {0.1f, 0.1f, 0.1f, 0.1f};
    env.PostProbes(car, velocity, step, queries);
    ASSERT_EQ(queries.count, 3u);
    const Vector4 origin = {12.0f, 2.0f, 1.0f, 1.0f}; // position + (0, 2, 0) + 4 x v x step
    const Vector4 ends[3] = {{12, 2, -9, 1}, {12, 2, 11, 1}, {12, 12, 1, 1}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        const VX::Scene::SegmentRequest& q = queries.entries[i];
        EXPECT_FLOAT_EQ(q.start.x, origin.x) << i;
        EXPECT_FLOAT_EQ(q.start.y, origin.y) << i;
        EXPECT_FLOAT_EQ(q.start.z, origin.z) << i;
        EXPECT_FLOAT_EQ(q.end.x, ends[i].x) << i;
        EXPECT_FLOAT_EQ(q.end.y, ends[i].y) << i;
        EXPECT_FLOAT_EQ(q.end.z, ends[i].z) << i;
        EXPECT_EQ(q.tag, 0x80000u + i);
        EXPECT_EQ(q.filter, 2u);
        EXPECT_EQ(q.ignoredObject, 0xFFFF);
        EXPECT_EQ(q.mode, 0u);
        EXPECT_EQ(q.extra, 0xFF);
        EXPECT_FLOAT_EQ(env.probes[i].endPoint.z, ends[i].z);
    }
    EXPECT_FLOAT_EQ(env.listenerPosition.x, 12.0f);
    EXPECT_FLOAT_EQ(env.secondPosition.x, 12.0f) << "position + 0.4 x velocity";
    EXPECT_FLOAT_EQ(env.secondPosition.z, 1.0f);
    EXPECT_FLOAT_EQ(env.secondPosition.y, 0.0f);
}

TEST(AudioEnvironmentTest, LastAudibleHitCountsAndTheHistoryRingTurns)
{
    AudioEnvironment env;
    const ListenerProbeHit hits[] = {
        {{1, 0, 0, 1}, 0.3f, 0}, {{2, 0, 0, 1}, 0.6f, 0}, {{3, 0, 0, 1}, 0.8f, 0x08}};
    env.RecordProbeHits(0, hits);
    EXPECT_FLOAT_EQ(env.probes[0].hitFraction, 0.6f) << "the last hit without bit 3";
    EXPECT_FLOAT_EQ(env.probes[0].hitHistory[0], -0.6f);
    const ListenerProbeHit through[] = {{{3, 0, 0, 1}, 0.2f, 0x08}};
    env.RecordProbeHits(0, through);
    EXPECT_FLOAT_EQ(env.probes[0].hitFraction, 1.0f) << "only heard-through hits: a free path";
    EXPECT_FLOAT_EQ(env.probes[0].hitHistory[1], -0.4f);
    env.RecordProbeHits(0, hits);
    env.RecordProbeHits(0, hits);
    EXPECT_EQ(env.probes[0].historyIndex, 0);
    env.RecordProbeHits(0, {});
    EXPECT_FLOAT_EQ(env.probes[0].hitHistory[0], -0.4f) << "the fifth change overwrites the first";
    EXPECT_EQ(env.probes[0].historyIndex, 1);
    env.RecordProbeHits(3, hits); // no such probe
    EXPECT_EQ(env.probes[2].historyIndex, 0);

    // An obstacle closing in makes the probe live for the gusts.
    const ListenerProbeHit near[] = {{{1, 0, 0, 1}, 0.85f, 0}};
    env.RecordProbeHits(1, near);
    env.RecordProbeHits(1, {});
    EXPECT_FALSE(env.probes[1].IsLive());
    env.RecordProbeHits(1, near);
    EXPECT_TRUE(env.probes[1].IsLive()) << "1.0 - 0.85 = 0.15 rise";
}

TEST(AudioEnvironmentTest, ReflectionLevelAndDelayFollowTheOpenSide)
{
    struct Case
    {
        float openSide;
        float delay;
        float levelTarget;
    };
    // A ray blocked at 40 %: OpenSide 0.3 keeps m = 0.4; OpenSide 0.7 caps it at 0.3.
    const Case cases[] = {{0.3f, 0.06f, 0.6f}, {0.7f, 0.045f, 0.7f}};
    for (const Case& c : cases)
    {
        AudioEnvironment env;
        const ListenerProbeHit hit[] = {{{0, 0, 0, 1}, 0.4f, 0}};
        env.RecordProbeHits(0, hit);
        const ReflectionSettings reflection = {2.0f, c.openSide, 4.0f, -2.0f, 0.7f};
        env.UpdateReflections(reflection);
        EXPECT_FLOAT_EQ(env.probes[0].reflectionTiming.y, c.delay);
        EXPECT_FLOAT_EQ(env.probes[0].reflection.x, 2.0f * c.levelTarget * 0.1f);
        EXPECT_FLOAT_EQ(env.probes[0].reflection.y, 0.4f);
        EXPECT_FLOAT_EQ(env.probes[0].reflection.z, -0.2f);
        EXPECT_FLOAT_EQ(env.probes[0].reflectionTiming.x, 0.7f);
    }
}
} // namespace audio_environment_test
