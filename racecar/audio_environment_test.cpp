/*
 * Checks the listener's audio environment one stage at a time, then as a whole update. Probes are
 * posted as scene queries, their hits come back as fractions of the ray, the listener's painted
 * zone picks an environment record, and that record's settings drive the eased reflections. The
 * expected numbers are worked from constants in the tests, so a change to a probe length, an
 * easing rate or a delay scale shows up here. The second namespace builds a small zone map and an
 * environment list in memory for the tests that need them.
 */
#include "racecar/audio_environment.h"

#include "resource/loader/resource_entry.h"
#include "resource/world_paint_map.h"
#include "racecar/sound_test_resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

namespace audio_environment_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Each ray is 10 long: probe 0 runs against the right axis, probe 1 along it and probe 2 along up.
// With right = +z and the origin at z = 1, the ends fall at z = -9 and z = 11, and the third at y
// = 2 + 10 = 12.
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
    // x is 10 + 4 x 5 x 0.1 = 12, and z is 5 + 4 x -10 x 0.1 = 1.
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
        // The tag carries the probe index in its low bits; the update test below uses the same
        // tags to route results back to the probes.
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
    // The second position is not raised by 2 as the ray origin is, so y stays at the car's 0.
    EXPECT_FLOAT_EQ(env.secondPosition.y, 0.0f);
}

// Each record call stores old fraction minus new in a ring of four and steps the index. A fresh
// probe starts from fraction 0, so the first entry is 0 - 0.6 = -0.6, and the free path after it
// gives 0.6 - 1.0 = -0.4.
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
    // These two calls store 1.0 - 0.6 = 0.4 and then 0, filling slots 2 and 3, so the index wraps
    // to 0.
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
    // The first call starts from 0 and can only store a negative change. The empty one sets the
    // fraction to 1.0, so that the third call has a free path to close in from.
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
        // A new environment starts at level 0 and one update covers a tenth of the way: 2 x 0.6 x
        // 0.1 = 0.12 in the first case. The next two lanes ease at the same rate, while the delay
        // and the 0.7 are taken over at once.
        EXPECT_FLOAT_EQ(env.probes[0].reflection.x, 2.0f * c.levelTarget * 0.1f);
        EXPECT_FLOAT_EQ(env.probes[0].reflection.y, 0.4f);
        EXPECT_FLOAT_EQ(env.probes[0].reflection.z, -0.2f);
        EXPECT_FLOAT_EQ(env.probes[0].reflectionTiming.x, 0.7f);
    }
}
} // namespace audio_environment_test

namespace audio_environment_zone_test
{
using DovResource::THandle;
using KoMathVPU::Vector4;

// A zone map of two 100 m cells along x, painted 3 (x below 100) and 5, whose imports name 3 the
// special zone and 5 zone 777; and the audio side's environments: the special one, a default and
// one for zone 777.
struct ZoneFixture
{
    // The map, the list and the global record hold pointers into these members, so the fixture
    // must stay where it was built; a copy would still point at the original.
    SoundTestResource map{512};
    SoundTestResource environments{1024};
    SoundTestResource zone777{64};
    SoundTestResource otherZone{64};
    ResourceImportRecord imports[8] = {};
    ZoneEnvironmentEntry* list = nullptr;
    AudioGlobalRecord global;
    ListenerZoneMap zones;

    ZoneFixture()
    {
        auto* m = new (map.main) WorldPaintMap{};
        m->width = 2;
        m->height = 1;
        // World metres times 0.01 give the cell, so x = 50 falls in cell 0, x = 150 in cell 1, and
        // x = 500 is off the map.
        m->scale = 0.01f;
        auto* cells = new (map.main + 64) WorldPaintMapCell[2]{};
        cells[0] = {map.main + 128, 1};
        cells[1] = {map.main + 160, 1};
        m->cells = cells;
        std::memset(map.main + 128, 3, 4);
        std::memset(map.main + 160, 5, 4);
        // A painted value is an index into the imports, and the id found there names the zone.
        imports[3].id.Set(AudioEnvironment::kSpecialZone, 0, 0);
        imports[5].id.Set(777, 0, 0);
        zones = {m, map.bytes, reinterpret_cast<const uint8_t*>(imports), 8};
        // Gains 1, 2 and 3 tell the records apart; the update test relies on record 2 having gain
        // 3.
        for (uint32_t i = 0; i < 3; ++i)
        {
            auto* record = new (environments.main + 64 * i) AudioEnvironmentRecord{};
            record->reflection.gain = float(i + 1);
        }
        zone777.entry->id.low = 777;
        otherZone.entry->id.low = 123;
        global.specialZoneEnvironment = environments.At(0);
        list = new (environments.main + 512) ZoneEnvironmentEntry[3]{};
        // Entry 0 doubles as the default when no zone matches. Entry 2 names an unrelated zone
        // after the match, so the search must not simply end on the last entry.
        list[0] = {otherZone.At(0), environments.At(64)};
        list[1] = {zone777.At(0), environments.At(128)};
        list[2] = {otherZone.At(0), environments.At(64)};
        global.zoneEnvironments = list;
        global.zoneEnvironmentCount = 3;
    }
    const AudioEnvironmentRecord* Environment(uint32_t i) const
    {
        return reinterpret_cast<const AudioEnvironmentRecord*>(environments.main + 64 * i);
    }
};

TEST(AudioEnvironmentZoneTest, TheSpecialZoneNeedsSomethingOverheadElseTheZoneListDecides)
{
    ZoneFixture f;
    struct Case
    {
        const char* what;
        float x;
        float upFraction;
        bool emptySpecial;
        uint32_t environment;
        float target;
    };
    // Paint alone decides whether the listener is in the special zone; the up probe then decides
    // whether the tunnel amount aims at 1. In the last row the amount still rises, although the
    // environment has to come from the list.
    const Case cases[] = {
        {"special zone under a roof", 50.0f, 0.4f, false, 0, 1.0f},
        {"special zone under the open sky: like any zone", 50.0f, 1.0f, false, 0 + 3, 0.0f},
        {"zone 777: its entry replaces the first", 150.0f, 0.4f, false, 1 + 3, 0.0f},
        {"no paint: the first entry", 500.0f, 0.4f, false, 0 + 3, 0.0f},
        {"no special environment: the list, still easing in", 50.0f, 0.4f, true, 0 + 3, 1.0f},
    };
    for (const Case& c : cases)
    {
        // A new environment for each case keeps the tunnel amount starting at 0, so a single step
        // reads exactly 0.1 x target.
        AudioEnvironment env;
        env.listenerPosition = {c.x, 0.0f, 10.0f, 1.0f};
        env.secondPosition = {150.0f, 0.0f, 10.0f, 1.0f};
        env.probes[2].hitFraction = c.upFraction;
        f.global.specialZoneEnvironment = c.emptySpecial ? THandle{} : f.environments.At(0);
        env.SelectZone(f.zones, &f.global);
        // Environments 3 and 4 stand for list entries 0 and 1 (records 1 and 2).
        const AudioEnvironmentRecord* expected = f.Environment(c.environment >= 3 ? c.environment - 2 : 0);
        EXPECT_EQ(env.environment, expected) << c.what;
        EXPECT_FLOAT_EQ(env.tunnelAmount.x, 0.1f * c.target) << c.what;
        EXPECT_FLOAT_EQ(env.tunnelAmount.w, 0.1f * c.target) << c.what;
        EXPECT_EQ(env.IsInSpecialZone(), c.x < 100.0f ? 1 : 0) << c.what;
        EXPECT_EQ(env.secondInSpecialZone, 0) << c.what;
    }
}

// The order inside the update matters here: hits must be recorded and the zone chosen before the
// reflections, or neither the 0.4 nor the gain of 3 would reach the level. The listener position
// is cleared only after the zone lookup has used it.
TEST(AudioEnvironmentZoneTest, AnUpdateReadsEachProbesHitThenEasesTheReflectionsAndClearsTheListener)
{
    ZoneFixture f;
    auto output = std::make_unique<VX::Scene::SceneOutput>();
    auto add = [&](uint32_t tag, float fraction, uint32_t word)
    {
        VX::Scene::ResultHit hit{};
        hit.tag = tag;
        hit.fraction = fraction;
        hit.word = word;
        hit.hit = 1;
        hit.point = {1.0f, 2.0f, 3.0f, 1.0f};
        uint8_t* place = output->results.Append(VX::Scene::kResultHit, sizeof hit);
        // A fatal assertion in a lambda leaves only the lambda, so the test body would carry on
        // after it.
        ASSERT_NE(place, nullptr);
        std::memcpy(place, &hit, sizeof hit);
    };
    add(0x80000, 0.4f, 0);
    add(0x80001, 0.2f, 0x08); // heard through: a free path
    add(0x10003, 0.1f, 0);    // a car's ground probe, not the listener's
    AudioEnvironment env;
    env.listenerPosition = {150.0f, 0.0f, 10.0f, 1.0f};
    env.Update(output.get(), f.zones, &f.global);
    EXPECT_FLOAT_EQ(env.probes[0].hitFraction, 0.4f);
    EXPECT_FLOAT_EQ(env.probes[1].hitFraction, 1.0f);
    // No result was added for probe 2, which counts as a free path.
    EXPECT_FLOAT_EQ(env.probes[2].hitFraction, 1.0f);
    EXPECT_FLOAT_EQ(env.probes[0].hitHistory[0], -0.4f) << "old minus new";
    // Zone 777's reflection gain is 3: the left probe's level moves 0.1 of the way to 3 x 0.6.
    EXPECT_EQ(env.environment, f.Environment(2));
    EXPECT_NEAR(env.probes[0].reflection.x, 0.18f, 1e-6f);
    EXPECT_NEAR(env.probes[0].reflectionTiming.y, 0.06f, 1e-6f);
    EXPECT_FLOAT_EQ(env.listenerPosition.x, 0.0f);
}
} // namespace audio_environment_zone_test
