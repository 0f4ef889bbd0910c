/*
 * Runs the gust code against a real voice pool filled with test voices, and sets the voices'
 * read-back values by hand to stand for playing time. The fixture's threshold of 0.6 lies above
 * both definitions' low ratio of 0.5, so a ratio of 0.59 is stopped by the threshold and not by
 * the definitions.
 */
#include "racecar/local_wind_gusts.h"

#include "audio/module/voice_set_test_support.h"
#include "audio/voices/sample_voices.h"
#include "platform/virtual_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>

namespace wind_gust_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

struct GustFixture
{
    static constexpr uint32_t kBytes = 4096;
    // GustDefinition keeps its sound list as a 32-bit pointer, so the ids need memory at a low
    // address.
    uint8_t* base = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    GustDefinition first;
    GustDefinition second;
    ListenerProbe probes[3];
    VoicePool pool;
    SampleVoice voices[32];
    SoundVoice* voicesPointers[32] = {};
    uint64_t state = 0x0000000500000000ull;
    const uint32_t words[2] = {8, 9};
    const Matrix44 car{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 0, 0, 1}}};
    LocalWindGusts gusts;

    GustFixture()
    {
        auto* ids = new (base) uint32_t[4]{61, 62, 63, 71};
        first = {ids, 3, 0.5f, 1.0f, 0.4f};
        // One sound and no pitch range: this voice's pitch stays at 1.0 at any speed.
        second = {ids + 3, 1, 0.5f, 1.0f, 0.0f};
        GiveTestVoices(pool, voices, voicesPointers, 0 != 0);
        for (uint32_t p = 0; p < 3; ++p)
            probes[p].endPoint = Vector4{float(p), 2.0f, 0.0f, 1.0f};
        // The other two probes have no history and stay silent, so each round can add one gust at
        // most.
        probes[0].hitHistory[1] = 0.15f; // left: an obstacle came closer
    }
    ~GustFixture() { platform::Release(base, kBytes); }
    void Update(float ratio, bool ready = true)
    {
        gusts.Update(ready, ratio, 0.6f, car, probes, first, second, pool, state, words);
    }
};

// The positive changes are added up: 0.1 + 0.05 = 0.15 passes the limit of 0.1, and the -0.5 takes
// nothing away from it.
TEST(LocalWindGusts, ProbesAreLiveWhenAnObstacleCameCloser)
{
    ListenerProbe p;
    EXPECT_FALSE(p.IsLive());
    p.hitHistory[0] = 0.1f;
    EXPECT_FALSE(p.IsLive()) << "more than 0.1 is needed";
    p.hitHistory[3] = 0.05f;
    p.hitHistory[2] = -0.5f;
    EXPECT_TRUE(p.IsLive()) << "only the positive changes count";
}

TEST(LocalWindGusts, AGustVoiceDrawsItsSoundAndRisesWithTheSpeed)
{
    GustFixture f;
    // Upper 32 bits 5: entry 5 mod 3 = 2; the state then steps.
    const uint32_t handle = LocalWindGusts::StartGustVoice(f.car, 0.75f, f.first, f.pool, f.state, f.words);
    SoundVoice* v = f.pool.FindVoice(handle);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->sound.entry.Raw(), 63u);
    EXPECT_EQ(v->channel.valid, 9u);
    EXPECT_FLOAT_EQ(v->level, 0.5f) << "(0.75 - 0.5) / (1.0 - 0.5)";
    EXPECT_FLOAT_EQ(v->pitch, 1.0f + 0.4f * 0.5f);
    EXPECT_EQ(v->transform.rows[3].x, 5.0f);
    EXPECT_EQ(f.state, 0x0000000500000000ull * 6364136223846793005ull + 1ull);

    EXPECT_EQ(LocalWindGusts::StartGustVoice(f.car, 0.4f, f.first, f.pool, f.state, f.words), 0u)
        << "too slow";
    GustDefinition empty;
    EXPECT_EQ(LocalWindGusts::StartGustVoice(f.car, 0.9f, empty, f.pool, f.state, f.words), 0u);

    // High not above low: a one-unit range, no NaN.
    GustDefinition flat = f.first;
    flat.highRatio = flat.lowRatio;
    // The range becomes 0.5 to 1.5, so a ratio of 1.0 gives (1.0 - 0.5) / 1.0 = 0.5.
    const uint32_t h = LocalWindGusts::StartGustVoice(f.car, 1.0f, flat, f.pool, f.state, f.words);
    ASSERT_NE(f.pool.FindVoice(h), nullptr);
    EXPECT_FLOAT_EQ(f.pool.FindVoice(h)->level, 0.5f);
}

TEST(LocalWindGusts, GustsStartOnLiveProbesAboveTheThresholdOnly)
{
    GustFixture f;
    f.Update(0.59f);
    EXPECT_EQ(f.gusts.gustCount, 0u) << "below the threshold";
    f.Update(0.9f, false);
    EXPECT_EQ(f.gusts.gustCount, 0u) << "car not ready";
    f.Update(0.9f);
    ASSERT_EQ(f.gusts.gustCount, 1u) << "only the left probe is live";
    EXPECT_EQ(f.gusts.activeGusts[0].probe, 0u);
    SoundVoice* firstVoice = f.pool.FindVoice(f.gusts.activeGusts[0].first);
    ASSERT_NE(firstVoice, nullptr);
    EXPECT_EQ(firstVoice->transform.rows[3].y, 2.0f) << "at the probe's end point";
    EXPECT_NE(f.pool.FindVoice(f.gusts.activeGusts[0].second), nullptr);

    // The first voice at play position 0.4 blocks another gust on that probe; at 0.6 it does not.
    firstVoice->readBack[0] = 0.4f;
    f.Update(0.9f);
    EXPECT_EQ(f.gusts.gustCount, 1u);
    firstVoice->readBack[0] = 0.6f;
    f.Update(0.9f);
    EXPECT_EQ(f.gusts.gustCount, 2u);
}

TEST(LocalWindGusts, AtMostEightAndTheyLeaveOnlyWhenBothVoicesEnd)
{
    GustFixture f;
    for (ListenerProbe& p : f.probes)
        p.hitHistory[0] = 0.5f;
    // With three live probes the count goes 3, 6, 8: the third round has room for only two more,
    // and the last two rounds add none.
    for (int i = 0; i < 5; ++i)
    {
        // Moves the first voices past the half-way mark, which would otherwise keep their probes
        // blocked.
        for (uint32_t g = 0; g < f.gusts.gustCount; ++g)
            if (SoundVoice* v = f.pool.FindVoice(f.gusts.activeGusts[g].first))
                v->readBack[0] = 1.0f;
        f.Update(0.9f);
    }
    EXPECT_EQ(f.gusts.gustCount, 8u);

    // The first voice of gust 0 ends, its second still plays: it stays.
    SoundVoice* second = f.pool.FindVoice(f.gusts.activeGusts[0].second);
    ASSERT_NE(second, nullptr);
    FinishTestVoice(*f.pool.FindVoice(f.gusts.activeGusts[0].first));
    // Not ready, so no new gust can start and hide a change in the count.
    f.Update(0.0f, false);
    EXPECT_EQ(f.gusts.gustCount, 8u);
    // With both voices gone gust 0 is dropped and the last gust takes its index, so the indices
    // used above no longer name the same gusts.
    FinishTestVoice(*second);
    f.Update(0.0f, false);
    EXPECT_EQ(f.gusts.gustCount, 7u) << "cleaned up even while the car is not ready";
}
} // namespace wind_gust_test
