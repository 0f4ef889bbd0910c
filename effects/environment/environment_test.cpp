/*
 * Drives an Environment through its public members and reads the results back, covering its
 * lifetime, load state, clock, frame update, cloud shadows and exposure outputs. Environments are
 * built per test or per table row, so nothing carries over between them; the cloud texture table
 * is the exception, being shared, and the test that edits it puts it back. The clock tests issue
 * SetTimeOfDay first and adjust single members afterwards, because the command overwrites the
 * time, the range and the delay. The update test sets the load state to done by hand, since Update
 * leaves the clock and the evaluated state alone until then.
 */
#include "effects/environment/environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "effects/environment/environment_test_support.h"

using KoMathVPU::Vector4;

namespace
{
// Hands out heap blocks and records what was asked and given back.
class RecordingAllocator : public IAllocator
{
public:
    // Drops the two trailing arguments and forwards, so a request through either overload is
    // recorded exactly once.
    void* Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t, uint32_t) override
    {
        return Allocate(size, tag, flags);
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override
    {
        sizes.push_back(size);
        tags.push_back(tag);
        flagWords.push_back(flags);
        void* p = std::malloc(size);
        // The fill makes uncleared memory visible: a map the constructor failed to zero would read
        // 0xAB in the checks below instead of 0.
        std::memset(p, 0xAB, size);
        return p;
    }
    void Free(void* pointer, uint32_t size) override
    {
        // The size is the caller's claim and is only recorded here; the tests compare it with the
        // size that was asked for.
        freed.push_back(size);
        std::free(pointer);
    }
    // Entry i of sizes, flagWords and tags belongs to the same Allocate call. freed runs in its
    // own order, that of the Free calls.
    std::vector<uint32_t> sizes, flagWords, freed;
    std::vector<std::string> tags;
};

// Default inputs hold nothing back: the table of clock cases relies on the clock running freely
// with them.
EnvironmentClockInputs NoInputs()
{
    return EnvironmentClockInputs{};
}

// The float a ring entry holds for a generator word: 0x3F800000 | (word >> 9).
float RingFloat(uint32_t word)
{
    // 0x3F800000 is the bit pattern of 1.0f and the word's top 23 bits become the mantissa, so the
    // result lies in [1, 2). For example 0x80000000 >> 9 is 0x00400000, giving 0x3FC00000, which
    // is 1.5.
    const uint32_t bits = 0x3F800000u | (word >> 9);
    float f;
    // Copying the bytes is the defined way to reinterpret the bits; a pointer cast would break the
    // aliasing rules.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
} // namespace

TEST(EnvironmentTest, ConstructionSetsTheDefaultsAndAllocatesTheClearMap)
{
    // Declared outside the inner scope so that it outlives the environment and can still be asked
    // what the destructor gave back.
    RecordingAllocator allocator;
    {
        Environment e(&allocator);
        ASSERT_EQ(allocator.sizes.size(), 1u);
        EXPECT_EQ(allocator.sizes[0], 65536u);
        EXPECT_EQ(allocator.flagWords[0], 0u);
        ASSERT_NE(e.cloudShadowMap, nullptr);
        // A stride of 1021 takes 65 samples of the 65536 bytes. It is not a multiple of the
        // 256-byte row, so the column shifts by three from one sample to the next instead of
        // repeating.
        for (uint32_t i = 0; i < 65536; i += 1021)
            EXPECT_EQ(e.cloudShadowMap[i], 0) << i;
        EXPECT_EQ(e.cloudShadowMapCopied, 0);
        EXPECT_EQ(e.loadState, 0u);
        // A new environment counts as loading although no step has been taken; Load is what brings
        // this to 0.
        EXPECT_EQ(e.loading, 1u);
        EXPECT_EQ(e.updateRegionRecords, 1);
        EXPECT_EQ(e.freeWrap, 0);
        EXPECT_EQ(e.timeOfDay, 0.0f);
        EXPECT_EQ(e.timeStart, 0.0f);
        // The last whole second of the day. As the range is not empty, the clock stops here unless
        // freeWrap is set, as the clock cases show.
        EXPECT_EQ(e.timeEnd, 86399.0f);
        EXPECT_EQ(e.timeRate, 0.0f);
        EXPECT_EQ(e.fogSmoothingTime, 9.0f);
        EXPECT_EQ(e.environmentTransitionLength, 9.0f);
        EXPECT_EQ(e.cloudDriftSpeed, 25.0f);
        EXPECT_EQ(e.cloudTileSize, 3000.0f);
        EXPECT_EQ(e.cloudDriftPhase, 0.0f);
        EXPECT_EQ(e.cloudShadowsEnabled, 1);
        EXPECT_EQ(e.moveGate, 0);
        EXPECT_EQ(e.moveGateDistance, 30.0f);
        EXPECT_EQ(e.moveGateSpeed, 7.0f);
        // Far from any ordinary focus, so the first frame with the gate switched on counts as a
        // move and lets the clock run.
        for (float lane : {e.moveGatePosition.x, e.moveGatePosition.y, e.moveGatePosition.z, e.moveGatePosition.w})
            EXPECT_EQ(lane, 999999.0f);
        EXPECT_EQ(e.imageBasedLighting.runAsJob, 1);
        EXPECT_TRUE(e.settingsHandle.IsNull());
        EXPECT_TRUE(e.environmentRegionMap.IsNull());
        EXPECT_EQ(e.environmentRegionCount, 0u);
        EXPECT_EQ(e.fogRegionCount, 0u);
        // The ring: a 64-bit generator from 3558188376670830272 with no leading steps, eight
        // draws in, the index back at the start.
        uint64_t x = 3558188376670830272ull;
        for (uint32_t i = 0; i < 8; ++i)
        {
            // The value comes from the upper half of the state before the state is stepped;
            // stepping first would shift the whole ring by one entry.
            EXPECT_EQ(e.random.delayLine[i], RingFloat(uint32_t(x >> 32))) << i;
            // Unsigned 64-bit arithmetic wraps modulo 2^64, which is the modulus this generator
            // needs.
            x = x * 6364136223846793005ull + 1;
        }
        // Equal states mean that exactly eight draws were made: one more or one fewer would leave
        // a different state even if the ring matched.
        EXPECT_EQ(e.random.state, x);
        EXPECT_EQ(e.random.index, 0u);
        EXPECT_TRUE(allocator.freed.empty());
    }
    // Destruction gives the map back through the same allocator, once.
    ASSERT_EQ(allocator.freed.size(), 1u);
    // 65536 is the whole 256 by 256 map at one byte a texel, the same size as was allocated.
    EXPECT_EQ(allocator.freed[0], 65536u);
}

// The first pass checks a fresh object. The members are then spoiled and Construct is run on the
// live object, so the second pass shows that it writes the start values itself and does not rely
// on earlier contents.
TEST(EnvironmentTest, ConstructionSetsTheRegionLightningAndExposureStartValues)
{
    Environment e;
    // The regions, lightning and exposure start values, again after a second construction.
    for (int pass = 0; pass < 2; ++pass)
    {
        EXPECT_EQ(e.smoothFogRegions, 1);
        EXPECT_EQ(e.fogRegionsInitialised, 0);
        EXPECT_EQ(e.cloudLayerScale, 15.0f);
        EXPECT_EQ(e.layerFogEnabled, 1);
        EXPECT_EQ(e.strikeRate, 90.0f);
        EXPECT_EQ(e.strikeMaxCount, 40u);
        EXPECT_EQ(e.strikeJitter, 0.02f);
        EXPECT_EQ(e.strikePeriod, 3.8f);
        EXPECT_EQ(e.strikeDepthRange, 1.0f);
        EXPECT_EQ(e.flashThreshold, 0.35f);
        EXPECT_EQ(e.flashTint.x, 0.5f);
        EXPECT_EQ(e.flashTint.y, 0.66f);
        EXPECT_EQ(e.flashTint.z, 1.33f);
        EXPECT_EQ(e.flashTint.w, 0.5f);
        EXPECT_EQ(e.flashStrength[0], 7.0f);
        EXPECT_EQ(e.flashStrength[1], 1.9f);
        EXPECT_EQ(e.flashStrength[2], 1.3f);
        EXPECT_EQ(e.flashVariationFactor, 6.0f);
        EXPECT_EQ(e.flashSkyStrength[0], 0.3f);
        EXPECT_EQ(e.flashSkyStrength[1], 0.05f);
        EXPECT_FALSE(e.StrikeActive());
        EXPECT_EQ(e.exposureAutomatic, 1);
        EXPECT_EQ(e.exposureClamp, 1);
        EXPECT_EQ(e.exposureInput, 0.0166667f);
        EXPECT_EQ(e.exposureBaseOffset, 0.0f);
        EXPECT_EQ(e.exposureTarget, 0.3f);
        EXPECT_EQ(e.exposureBand, 0.01f);
        EXPECT_EQ(e.exposureReference, 0.5f);
        EXPECT_EQ(e.exposureRate, 0.5f);
        EXPECT_EQ(e.exposureScales[0], 4.0f);
        EXPECT_EQ(e.exposureScales[1], 8.0f);
        EXPECT_EQ(e.exposureOutputFactor, 8.0f);
        EXPECT_EQ(e.exposureValue, 0.0f);
        EXPECT_EQ(e.exposureUsed, 0.0f);
        EXPECT_EQ(e.currentRegion, Environment::kNoRegion);
        EXPECT_EQ(e.settingsBlended, 0);
        for (uint32_t i = 0; i < 11; ++i)
            EXPECT_EQ(e.currentGroups56[i], 0.0f) << i;
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_EQ(e.GetWetness()[i], 0.0f) << i;
        EXPECT_EQ(e.currentGroup7[1], 0.0f);
        EXPECT_EQ(e.currentGroup1.f[28], 0.0f);
        EXPECT_EQ(e.currentGroup2.f[111], 0.0f);
        EXPECT_EQ(e.currentGroup4.f[43], 0.0f);
        EXPECT_EQ(e.currentGroup3.scalar64, 0.0f);
        // Each spoiled member gets a value different from its start value: those that start
        // non-zero are cleared here, and those that start at zero are set to 2, 3 or 4 below. A
        // value equal to the start would hide a member that Construct misses.
        e.exposureTarget = e.strikeRate = e.cloudLayerScale = e.flashTint.y = 0.0f;
        e.strikeMaxCount = 7;
        for (float& f : e.currentGroups56)
            f = 2.0f;
        e.currentGroup8[6] = e.currentGroup7[1] = e.currentGroup1.f[28] = e.currentGroup2.f[111] = 3.0f;
        e.currentGroup4.f[43] = e.currentGroup3.scalar64 = 4.0f;
        e.exposureClamp = e.layerFogEnabled = e.smoothFogRegions = 0;
        e.strikeLimit = 3;
        e.currentRegion = 2;
        e.settingsBlended = 1;
        e.exposureValue = 1.0f;
        e.Construct(nullptr);
    }
}

TEST(EnvironmentTest, ReleaseFreesTheMapOnceAndRestartLoadsAgain)
{
    // Must be declared before the environment: locals are destroyed in reverse order, and the
    // environment's destructor may still use its allocator.
    RecordingAllocator allocator;
    Environment e(&allocator);
    // Set by hand so that Release can be seen to clear it along with the pointer.
    e.cloudShadowMapCopied = 1;
    e.Release();
    EXPECT_EQ(e.cloudShadowMap, nullptr);
    EXPECT_EQ(e.cloudShadowMapCopied, 0);
    // The first call left the pointer null, so this one has nothing to give back and the count of
    // frees stays at one.
    e.Release();
    EXPECT_EQ(allocator.freed.size(), 1u);

    // Puts the object in the finished state without a real load, so that both members have
    // something to go back from.
    e.loadState = Environment::kLoadDone;
    e.loading = 0;
    EXPECT_TRUE(e.Restart());
    EXPECT_EQ(e.loadState, 0u);
    EXPECT_EQ(e.loading, 1u);
    // A state past the last never loads.
    e.loadState = 7;
    // Called twice because a refused call must not move the state on: it stays at 7, and the next
    // call is refused as well.
    EXPECT_FALSE(e.Load());
    EXPECT_FALSE(e.Load());
    EXPECT_EQ(e.loadState, 7u);
}

TEST(EnvironmentTest, WithoutARunningLoaderTheLoadingEndsInertAtOnce)
{
    // No request can be made: the first call finishes, with nothing loaded.
    Environment e;
    // True means that loading is over, not that it succeeded. Whether anything arrived has to be
    // asked of the settings view, which is still invalid below.
    EXPECT_TRUE(e.Load());
    EXPECT_EQ(e.loadState, Environment::kLoadDone);
    EXPECT_EQ(e.loading, 0u);
    EXPECT_FALSE(e.settings.IsValid());
    EXPECT_TRUE(e.Load());
}

TEST(EnvironmentTest, TheTimeOfDayCommandSetsTheClock)
{
    Environment e;
    // A pending hold of the key-light time. The command has to cancel it, or the key light would
    // stay at the old hour after the jump.
    e.evaluationDelay = -2.0f;
    e.SetTimeOfDay(36000.0f, 43200.0f, 10.0f, 0x1Cu, 135.0f);
    EXPECT_EQ(e.timeOfDay, 36000.0f);
    EXPECT_EQ(e.timeStart, 36000.0f);
    EXPECT_EQ(e.timeEnd, 43200.0f);
    EXPECT_EQ(e.timeRate, 10.0f);
    // The word is stored whole. 0x1C contains bit 16, the one the update test needs for the
    // commanded azimuth to take effect.
    EXPECT_EQ(e.timeFlags, 0x1Cu);
    EXPECT_EQ(e.azimuthOverride, 135.0f);
    EXPECT_EQ(e.evaluationDelay, 0.0f);
    EXPECT_EQ(e.evaluationTime, 36000.0f);
}

// Each row sets a range and rate, moves the clock to a chosen time and runs a number of equal
// frames. Rows with more frames than the range needs also show that the clock stays put once it
// has stopped.
TEST(EnvironmentTest, TheClockAdvancesWrapsAndStopsAtItsRange)
{
    struct Case
    {
        const char* name;
        float start, end, rate;
        uint8_t freeWrap;
        float time; // set after the command
        float dt;
        int frames;
        float expected;
    };
    // Some rows traced: 86399.9 + 0.5 is 86400.4, which wraps to 0.4. The exact stop needs 7200 /
    // 10 = 720 frames, and the other 80 change nothing. Over midnight, 86000 + 1000 wraps to 600,
    // then 1600, 2600 and 3600 follow, and six more frames stay there; testing against the end
    // before wrapping would stop it at once, as 86000 is already greater than 3600.
    const Case cases[] = {
        {"one game minute a real second", 0.0f, 86399.0f, 60.0f, 0, 1000.0f, 1.0f, 1, 1060.0f},
        {"free wrap past midnight", 0.0f, 0.0f, 1.0f, 1, 86399.9f, 0.5f, 1, 0.4f},
        {"free wrap backwards past midnight", 0.0f, 0.0f, -1.0f, 1, 0.25f, 0.5f, 1, 86399.75f},
        {"the constructor's range stops at its end", 0.0f, 86399.0f, 100.0f, 0, 86390.0f, 1.0f, 3, 86399.0f},
        {"a range stops exactly at its end", 36000.0f, 43200.0f, 10.0f, 0, 36000.0f, 1.0f, 800, 43200.0f},
        {"a backward range stops at its start", 36000.0f, 43200.0f, -10.0f, 0, 36100.0f, 1.0f, 30, 36000.0f},
        // A range over midnight: 23:00 to 1:00, crossing 86400 is wrapped and then stopped.
        {"a range over midnight stops after the wrap", 82800.0f, 3600.0f, 100.0f, 0, 86000.0f, 10.0f, 10, 3600.0f},
        {"an empty range just wraps", 5000.0f, 5000.0f, 100.0f, 0, 86350.0f, 1.0f, 1, 50.0f},
        {"a negative frame time does not run the clock back", 0.0f, 86399.0f, 60.0f, 0, 1000.0f, -1.0f, 1, 1000.0f},
    };
    for (const Case& c : cases)
    {
        Environment e;
        e.SetTimeOfDay(c.start, c.end, c.rate, 0, 0.0f);
        // Has to follow the command, which sets the time to the start of the range.
        e.timeOfDay = c.time;
        e.freeWrap = c.freeWrap;
        for (int i = 0; i < c.frames; ++i)
            e.AdvanceClock(c.dt, NoInputs());
        // Near 86400 neighbouring floats are 1/128 apart, about 0.0078, so the tolerance is little
        // more than one step.
        EXPECT_NEAR(e.timeOfDay, c.expected, 0.01f) << c.name;
        EXPECT_GE(e.frameTime, 0.0f) << c.name;
        // The key-light time is compared only for frames that do not run backwards; the negative
        // row checks just the clock and the frame time.
        if (c.dt >= 0.0f)
        {
            EXPECT_EQ(e.evaluationTime, e.timeOfDay) << c.name;
        }
    }
}

TEST(EnvironmentTest, PauseFreezeAndMovementGateHoldTheClock)
{
    struct Case
    {
        const char* name;
        uint8_t paused, freeze, cameraFlag, gate;
        Vector4 focus;
        bool advances;
    };
    // The pause holds the clock whatever else is set. The game-logic freeze holds it only while
    // the camera's flag is clear, so that flag lifts the freeze but not the pause.
    const Case cases[] = {
        {"running", 0, 0, 0, 0, {}, true},
        {"paused", 1, 0, 0, 0, {}, false},
        {"game-logic freeze", 0, 1, 0, 0, {}, false},
        {"freeze while the camera's clock flag is set", 0, 1, 1, 0, {}, true},
        {"paused wins over the camera's flag", 1, 1, 1, 0, {}, false},
        // The gate's last position starts far away: the first frame resets it and runs.
        {"gate, first frame", 0, 0, 0, 1, {}, true},
    };
    for (const Case& c : cases)
    {
        Environment e;
        e.SetTimeOfDay(1000.0f, 86399.0f, 10.0f, 0, 0.0f);
        e.clockPaused = c.paused;
        e.moveGate = c.gate;
        // Stale values on purpose: even a frame that holds the clock must bring the key-light time
        // to the clock and drop a positive delay to 0. Only a negative delay holds the key light
        // back.
        e.evaluationTime = 5.0f;
        e.evaluationDelay = 3.0f;
        EnvironmentClockInputs in;
        in.timeOfDayFreeze = c.freeze;
        in.playerClockFlag = c.cameraFlag;
        in.focus = c.focus;
        e.AdvanceClock(1.0f, in);
        EXPECT_EQ(e.timeOfDay, c.advances ? 1010.0f : 1000.0f) << c.name;
        // Held or run, the key-light time is the clock's.
        EXPECT_EQ(e.evaluationTime, e.timeOfDay) << c.name;
        EXPECT_EQ(e.evaluationDelay, 0.0f) << c.name;
    }
}

// The clock runs when 30 times the distance moved since the last frame reaches 7, or when the
// focus is far from the stored gate position, which then moves to it. Each frame that runs adds 10
// x 0.1 = 1 second.
TEST(EnvironmentTest, TheMovementGateRunsTheClockOnlyWhileTheFocusMoves)
{
    Environment e;
    e.SetTimeOfDay(1000.0f, 86399.0f, 10.0f, 0, 0.0f);
    e.moveGate = 1;
    EnvironmentClockInputs in;
    in.focus = {100.0f, 0.0f, 100.0f, 1.0f};
    e.AdvanceClock(0.1f, in); // far from the gate's position: runs, and the gate moves here
    EXPECT_FLOAT_EQ(e.timeOfDay, 1001.0f);
    EXPECT_EQ(e.moveGatePosition.x, 100.0f);
    // Standing still: 7 <= 30 x 0 fails.
    e.AdvanceClock(0.1f, in);
    EXPECT_FLOAT_EQ(e.timeOfDay, 1001.0f);
    // Moving 0.3 a frame: 30 x 0.3 = 9 >= 7.
    in.focus.x += 0.3f;
    e.AdvanceClock(0.1f, in);
    EXPECT_FLOAT_EQ(e.timeOfDay, 1002.0f);
    // Moving 0.2 a frame: 6 < 7.
    in.focus.x += 0.2f;
    // The focus is now 0.5 from the gate position, and 30 x 0.5 = 15 would pass. The clock holding
    // here shows that the step is measured from the previous frame's focus instead.
    e.AdvanceClock(0.1f, in);
    EXPECT_FLOAT_EQ(e.timeOfDay, 1002.0f);
    // Small steps do not drag the gate position along: it keeps the place of the first frame
    // although the focus has reached 100.5.
    EXPECT_EQ(e.moveGatePosition.x, 100.0f);
}

TEST(EnvironmentTest, ANegativeDelayHoldsTheKeyLightTime)
{
    Environment e;
    e.SetTimeOfDay(1000.0f, 86399.0f, 10.0f, 0, 0.0f);
    // Set after the command, which would reset it to 0. The delay counts up by the frame time, and
    // the key-light time stands still while the sum is below zero.
    e.evaluationDelay = -1.5f;
    e.AdvanceClock(1.0f, NoInputs());
    EXPECT_EQ(e.timeOfDay, 1010.0f);
    EXPECT_EQ(e.evaluationTime, 1000.0f);
    // -1.5 + 1 is still negative, so the clock has moved on by ten seconds and the key light has
    // not.
    EXPECT_EQ(e.evaluationDelay, -0.5f);
    e.AdvanceClock(1.0f, NoInputs());
    // -0.5 + 1 passes zero: the delay is cut to 0 rather than left at 0.5, and the key-light time
    // jumps the whole 20 seconds to the clock in one frame.
    EXPECT_EQ(e.evaluationTime, 1020.0f);
    EXPECT_EQ(e.evaluationDelay, 0.0f);
}

// An update evaluates the state first and advances the clock after it, so the state read after a
// call belongs to the time the clock showed before it.
TEST(EnvironmentTest, UpdateRunsOnlyOnceLoadedAndEvaluatesWithThePreviousClock)
{
    environment_test::SettingsRecord record;
    record.SetOrbit(6.0f, 18.0f);
    record.Set(kSettingsTiming, 0x20, 1.0f);
    record.Set(kSettingsTiming, 0x24, 0.5f);
    Environment e;
    // A rate of 3600 makes one real second a game hour, so each frame of 0.25 moves the clock by
    // fifteen minutes.
    e.SetTimeOfDay(19.0f * 3600.0f, 86399.0f, 3600.0f, 0, 0.0f);
    e.settings = record.View();
    // The settings are already valid here, so it is the load state alone that keeps the clock, the
    // state and the drift from changing; an evaluation at 19:00 would have given a factor of 0.5.
    e.Update(1.0f, Vector4{}, NoInputs(), true, 0);
    EXPECT_EQ(e.timeOfDay, 19.0f * 3600.0f);
    EXPECT_EQ(e.state.lightSwitchFactor, 0.0f);
    EXPECT_EQ(e.cloudDriftPhase, 0.0f);

    e.loadState = Environment::kLoadDone;
    e.Update(0.25f, Vector4{}, NoInputs(), true, 0);
    // Evaluated at 19:00 (half the ramp), then the clock moved on a quarter of an hour.
    EXPECT_NEAR(e.state.lightSwitchFactor, 0.5f, 1e-5f);
    EXPECT_EQ(e.state.isNight, 1);
    EXPECT_EQ(e.timeOfDay, 19.25f * 3600.0f);
    // 25 km/h over a 3000-unit tile: 25 / 3.6 / 3000 of the tile a second.
    EXPECT_NEAR(e.cloudDriftPhase, 25.0f / 3.6f / 3000.0f * 0.25f, 1e-7f);
    e.Update(0.25f, Vector4{}, NoInputs(), true, 0);
    // Evaluated at 19:15, where the last call left the clock: (1.25 - 0.5) / 1 = 0.75.
    EXPECT_NEAR(e.state.lightSwitchFactor, 0.75f, 1e-5f);
    // The drift wraps at 1.
    e.cloudDriftPhase = 0.99999f;
    e.Update(1.0f, Vector4{}, NoInputs(), true, 0);
    // Only the whole part is dropped: 0.99999 + 0.0023148 - 1 leaves about 0.0023. Resetting to 0
    // would make the clouds jump by the lost fraction.
    EXPECT_NEAR(e.cloudDriftPhase, 0.99999f + 25.0f / 3.6f / 3000.0f - 1.0f, 1e-5f);
    // The commanded azimuth is used only with flag 16 and while not suppressed.
    record.Set(kSettingsOrbit, 0x20, 30.0f);
    e.settings = record.View();
    // The rate of 0 keeps the clock at noon for the remaining updates, so their results differ
    // only through the azimuth and the lighting mode.
    e.SetTimeOfDay(43200.0f, 86399.0f, 0.0f, 16, 90.0f);
    e.Update(0.0f, Vector4{}, NoInputs(), true, 0);
    EXPECT_FLOAT_EQ(e.state.azimuthOffset, 60.0f);
    e.azimuthOverrideSuppressed = 1;
    e.Update(0.0f, Vector4{}, NoInputs(), true, 0);
    // Flag 16 is still set, yet the default azimuth is back: the suppression wins, and the 60
    // degrees of the last frame are not kept.
    EXPECT_EQ(e.state.azimuthOffset, 0.0f);
    // A forced lighting mode comes through.
    e.Update(0.0f, Vector4{}, NoInputs(), true, 1);
    EXPECT_EQ(e.state.dayRamp, 1.0f);
}

// The map's rows are all alike, so the second coordinate can be anything without affecting the
// sample, and each expected value follows from the first coordinate alone.
TEST(EnvironmentTest, CloudShadowBlendsTheDarknessValuesByTheWrappedMap)
{
    RecordingAllocator allocator;
    Environment e(&allocator);
    // Texel (x, y) holds 2x: the sample rises along x only.
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x)
            e.cloudShadowMap[y * 256 + x] = uint8_t((2 * x) & 0xFF);
    // One unit is then 0.256 texels. Texel i sits exactly at i / 256 of the tile, with no
    // half-texel shift, and bytes are divided by 256, so a sample never quite reaches 1.
    e.cloudTileSize = 1000.0f;
    e.cloudDriftPhase = 0.0f;

    // Darkness 0 and 0: no shadow anywhere.
    EXPECT_EQ(e.GetCloudShadow(123.0f, 456.0f), 1.0f);
    // With a and b the two darkness values the result is b + (a - b) s. For 0 and 0 that formula
    // would give 0, but the check above expects 1, so the pair of zeros is a case of its own. With
    // 0 and 1 it becomes 1 - s.
    e.cloudDarkness[0] = 0.0f;
    e.cloudDarkness[1] = 1.0f;
    // x = 100 / 1000 of the tile: texel 25.6, between 50 and 52 at 0.6: 51.2 / 256.
    EXPECT_NEAR(e.GetCloudShadow(100.0f, 777.0f), 1.0f - 51.2f / 256.0f, 1e-4f);
    // One tile further, and a tile back, the same.
    EXPECT_NEAR(e.GetCloudShadow(1100.0f, 777.0f), e.GetCloudShadow(100.0f, 777.0f), 1e-4f);
    // -900 / 1000 must wrap to 0.1 and -223 / 1000 to 0.777. Truncating towards zero would leave
    // negative fractions, so the wrap has to round down.
    EXPECT_NEAR(e.GetCloudShadow(-900.0f, -223.0f), e.GetCloudShadow(100.0f, 777.0f), 1e-4f);
    // The drift phase moves the same sample along both axes.
    e.cloudDriftPhase = 0.05f;
    // 50 / 1000 + 0.05 is 0.1 of the tile, again texel 25.6. The phase is therefore a fraction of
    // the tile, added after the division by its size.
    EXPECT_NEAR(e.GetCloudShadow(50.0f, 0.0f), 1.0f - 51.2f / 256.0f, 1e-4f);
    e.cloudDriftPhase = 0.0f;
    // The last column blends into the first: texel 255.5 between 254 and 0.
    EXPECT_NEAR(e.GetCloudShadow(255.5f / 256.0f * 1000.0f, 0.0f), 1.0f - 127.0f / 256.0f, 1e-3f);
    // a = 0.25 and b = 0.75: 0.75 + (0.25 - 0.75) s.
    e.cloudDarkness[0] = 0.25f;
    e.cloudDarkness[1] = 0.75f;
    // s is 51.2 / 256 = 0.2, so the result is 0.75 - 0.5 x 0.2 = 0.65.
    EXPECT_NEAR(e.GetCloudShadow(100.0f, 0.0f), 0.75f - 0.5f * 51.2f / 256.0f, 1e-4f);
    // A position that is not a number samples the tile's corner rather than anything outside.
    EXPECT_NEAR(e.GetCloudShadow(std::nanf(""), 0.0f), 0.75f, 1e-4f);
    // The darkness values stay at 0.25 and 0.75, so the 1 expected next comes from the switch
    // alone.
    e.cloudShadowsEnabled = 0;
    EXPECT_EQ(e.GetCloudShadow(100.0f, 0.0f), 1.0f);

    float parameters[5];
    e.cloudShadowStrength = 0.5f;
    e.cloudDriftPhase = 0.125f;
    // The shadows are still switched off here, and the stored values come out unchanged: a reader
    // of the parameters does not learn the switch from them.
    e.GetCloudShadowParameters(parameters);
    // The order is fixed: strength, the two darkness values, tile size, drift phase.
    const float expected[5] = {0.5f, 0.25f, 0.75f, 1000.0f, 0.125f};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(parameters[i], expected[i]) << i;
}

// The rows are compared by position. The numbers fall from 226103 to 226096 and then continue from
// 226127 down, so a row cannot be computed from its number and a lookup has to search.
TEST(EnvironmentTest, TheCloudTextureTableIsTheTwelveNumberedPairs)
{
    const struct
    {
        uint32_t number;
        const char* full;
        const char* low;
    } rows[12] = {
        {226103, "gamedb://vornex/Environment/Textures/CloudTexture_01.tga?ID=226103",
         "gamedb://vornex/Environment/Textures/CloudTexture_01_lowres.tga?ID=748011"},
        {226102, "gamedb://vornex/Environment/Textures/CloudTexture_02.tga?ID=226102",
         "gamedb://vornex/Environment/Textures/CloudTexture_02_lowres.tga?ID=748010"},
        {226101, "gamedb://vornex/Environment/Textures/CloudTexture_03.tga?ID=226101",
         "gamedb://vornex/Environment/Textures/CloudTexture_03_lowres.tga?ID=748009"},
        {226100, "gamedb://vornex/Environment/Textures/CloudTexture_04.tga?ID=226100",
         "gamedb://vornex/Environment/Textures/CloudTexture_04_lowres.tga?ID=748008"},
        {226099, "gamedb://vornex/Environment/Textures/CloudTexture_05.tga?ID=226099",
         "gamedb://vornex/Environment/Textures/CloudTexture_05_lowres.tga?ID=748007"},
        {226098, "gamedb://vornex/Environment/Textures/CloudTexture_06.tga?ID=226098",
         "gamedb://vornex/Environment/Textures/CloudTexture_06_lowres.tga?ID=748006"},
        {226097, "gamedb://vornex/Environment/Textures/CloudTexture_07.tga?ID=226097",
         "gamedb://vornex/Environment/Textures/CloudTexture_07_lowres.tga?ID=748005"},
        {226096, "gamedb://vornex/Environment/Textures/CloudTexture_08.tga?ID=226096",
         "gamedb://vornex/Environment/Textures/CloudTexture_08_lowres.tga?ID=748004"},
        {226127, "gamedb://vornex/Environment/Textures/CloudTexture_09.tga?ID=226127",
         "gamedb://vornex/Environment/Textures/CloudTexture_09_lowres.tga?ID=748003"},
        {226126, "gamedb://vornex/Environment/Textures/CloudTexture_10.tga?ID=226126",
         "gamedb://vornex/Environment/Textures/CloudTexture_10_lowres.tga?ID=748002"},
        {226125, "gamedb://vornex/Environment/Textures/CloudTexture_11.tga?ID=226125",
         "gamedb://vornex/Environment/Textures/CloudTexture_11_lowres.tga?ID=748011"},
        {226124, "gamedb://vornex/Environment/Textures/CloudTexture_12.tga?ID=226124",
         "gamedb://vornex/Environment/Textures/CloudTexture_12_lowres.tga?ID=748010"},
    };
    const CloudTextureEntry* table = GetCloudTextureTable();
    for (uint32_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ(table[i].number, rows[i].number) << i;
        // Compares the characters, not the pointers, as the table holds its own copies of the
        // literals or shares them at the linker's choice.
        EXPECT_STREQ(table[i].fullName, rows[i].full) << i;
        EXPECT_STREQ(table[i].lowName, rows[i].low) << i;
    }
}

TEST(EnvironmentTest, FindCloudTexturesTakesTheLastEntryOfANumber)
{
    CloudTextureEntry* table = GetCloudTextureTable();
    CloudTextureEntry saved[kCloudTextureCount];
    // The table is shared and writable, so its contents are kept for the end of the test. The size
    // is taken from the array, because sizeof on the pointer would give only the pointer's size.
    std::memcpy(saved, table, sizeof saved);
    for (uint32_t i = 0; i < kCloudTextureCount; ++i)
    {
        // Distinct offsets make each row recognisable: a result of 100 + i or 200 + i tells which
        // index was found.
        table[i].full.offset = 100 + i;
        table[i].low.offset = 200 + i;
    }
    CloudTexturePair pair = FindCloudTextures(226099);
    EXPECT_EQ(pair.full.offset, 104u);
    EXPECT_EQ(pair.low.offset, 204u);
    pair = FindCloudTextures(226124);
    EXPECT_EQ(pair.full.offset, 111u);
    // Entry 9 given entry 1's number: the later one wins.
    table[9].number = 226103;
    // Index 0 still carries this number too. Offset 100 would mean that the search stopped at the
    // first match.
    pair = FindCloudTextures(226103);
    EXPECT_EQ(pair.full.offset, 109u);
    EXPECT_EQ(pair.low.offset, 209u);
    // A number in no row gives a pair of null handles, not the result of the search before it.
    pair = FindCloudTextures(12345);
    EXPECT_EQ(pair.full.offset, 0u);
    EXPECT_TRUE(pair.full.IsNull());
    EXPECT_TRUE(pair.low.IsNull());
    // Without this, other tests in the same run would see the changed number and offsets. The
    // checks above are EXPECTs, which carry on after a failure; an ASSERT would return early and
    // skip the copy.
    std::memcpy(table, saved, sizeof saved);
}

TEST(EnvironmentTest, ExposureParametersAddTheCamerasOffsetAndOpenTheBoundsWithoutClamping)
{
    Environment e;
    // Clamped from construction on.
    EXPECT_EQ(e.exposureClamp, 1);
    e.exposureClamp = 0;
    // Limits are set although clamping is off, to show that they are ignored: the bounds come back
    // as the largest finite floats, not as these values and not as infinities.
    e.exposureLowLimit = -2.0f;
    e.exposureHighLimit = 3.0f;
    e.exposureBaseOffset = 0.5f;
    e.exposureOutputFactor = 0.7f;
    e.exposureTarget = 0.18f;
    e.exposureBand = 0.25f;
    e.exposureRate = 1.5f;
    e.exposureInput = 0.9f;
    Vector4 camera{}, exposure{};
    e.GetExposureParameters(camera, exposure);
    EXPECT_EQ(camera.x, -3.4028235e38f);
    EXPECT_EQ(camera.y, 0.5f);
    EXPECT_EQ(camera.z, 3.4028235e38f);
    EXPECT_EQ(camera.w, 0.7f);
    EXPECT_EQ(exposure.x, 0.18f);
    EXPECT_EQ(exposure.y, 0.25f);
    EXPECT_EQ(exposure.z, 1.5f);
    EXPECT_EQ(exposure.w, 0.9f);
    e.exposureClamp = 1;
    // The offsets add up to 0.5 - 1.25 = -0.75, and both limits shift by that sum: -2 - 0.75 =
    // -2.75 and 3 - 0.75 = 2.25. The limits are thus relative to the offset and not absolute.
    // These values are exact in binary, so equality can be tested.
    e.cameraExposureOffset = -1.25f;
    e.GetExposureParameters(camera, exposure);
    EXPECT_EQ(camera.y, -0.75f);
    EXPECT_EQ(camera.x, -2.75f);
    EXPECT_EQ(camera.z, 2.25f);
}
