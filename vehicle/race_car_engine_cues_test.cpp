/*
 * Checks the band search, smoothing, load curve, pops and shift cues against a small voice pool,
 * then a whole car's sound release. The fixture supplies a bank with distinct ids, so a voice's
 * sound entry shows which list it came from. The pool's counter, less one, serves as the number of
 * plays so far, which also catches plays whose voices have since ended.
 */
#include "vehicle/race_car_engine_cues.h"

#include "audio/module/voice_set_test_support.h"
#include "audio/voices/sample_voices.h"
#include "platform/virtual_memory.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/powertrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>

namespace engine_cues_test
{
using KoMathVPU::Vector4;

TEST(RaceCarEngineCues, FindBand)
{
    const float bands[5] = {0.0f, 2000.0f, 4000.0f, 6000.0f, 8000.0f};
    struct Case
    {
        int32_t count;
        float speed;
        int32_t band;
    };
    // Counts up to 2 give 0 whatever the speed. A speed equal to a threshold has reached it, so
    // 4000 gives band 1 where 3999 gives 0, and with five bands the result stops at 3 even at
    // 20000.
    const Case cases[] = {{2, 9000.0f, 0}, {1, 9000.0f, 0}, {0, 9000.0f, 0},  {5, 1000.0f, 0},
                          {5, 2000.0f, 0}, {5, 4000.0f, 1}, {5, 5999.0f, 1},  {5, 6000.0f, 2},
                          {5, 7999.0f, 2}, {5, 8000.0f, 3}, {5, 20000.0f, 3}, {3, 4000.0f, 1},
                          {3, 3999.0f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FindBand(bands, c.count, c.speed), c.band) << c.count << " " << c.speed;
}

TEST(RaceCarEngineCues, SmoothingRisesByAPartAndFallsAtOnceAndTheLoadIsShaped)
{
    RaceCarEngineCues cues;
    cues.SmoothEngineSpeed(Vector4{1000.0f, 1000.0f, 1000.0f, 1000.0f});
    EXPECT_FLOAT_EQ(cues.smoothedEngineSpeed.x, 50.0f);
    // The x lane goes on from 50: 50 + 950 x 0.05 = 97.5. The y lane gets a lower target in the
    // same call, which shows that the lanes move independently.
    cues.SmoothEngineSpeed(Vector4{1000.0f, 0.0f, 1000.0f, 1000.0f});
    EXPECT_FLOAT_EQ(cues.smoothedEngineSpeed.x, 97.5f);
    EXPECT_EQ(cues.smoothedEngineSpeed.y, 0.0f) << "falls at once";

    // Exact comparison works here because the load is cut to u = 0 and the cosine of 0 is exactly
    // 1.
    EXPECT_EQ(RaceCarEngineCues::ShapeLoad(0.3f), 0.0f);
    EXPECT_EQ(RaceCarEngineCues::ShapeLoad(0.0f), 0.0f);
    EXPECT_NEAR(RaceCarEngineCues::ShapeLoad(1.0f), 0.5 - 0.5 * std::cos(3.14159265 * 0.9), 1e-6);
    // Halfway between 0.3 and 1: 0.35 / 0.7 x 0.9 = 0.45.
    EXPECT_NEAR(RaceCarEngineCues::ShapeLoad(0.65f), 0.5 - 0.5 * std::cos(3.14159265 * 0.45), 1e-6);
}

// Holds a bank, a pool with eight voices and a powertrain in gear. The throttle demand is left for
// each test to set.
struct CueFixture
{
    static constexpr uint32_t kBytes = 4096;
    // The cue lists hold their id pointers in four bytes, so the ids need an address that fits
    // there.
    uint8_t* base = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    RaceCarSoundBank bank;
    PowertrainController powertrain;
    VoicePool pool;
    SampleVoice voices[8];
    SoundVoice* voicesPointers[8] = {};
    RaceCarEngineCues cues;
    const uint32_t words[2] = {5, 6};

    CueFixture()
    {
        // One block split by offset: three pops, two upshift ids, one downshift id and two
        // re-engage ids. Lists must not overlap, or the id checks could not tell them apart.
        auto* ids = new (base) uint32_t[8]{1, 2, 3, 11, 12, 21, 31, 32};
        bank.pops = {ids, 3};
        bank.upshift = {ids + 3, 2};
        bank.downshift = {ids + 5, 1};
        bank.reengage = {ids + 6, 2};
        bank.cueGain = 0.5f;
        GiveTestVoices(pool, voices, voicesPointers);
        powertrain.state = EPowertrainState::InGear;
    }
    ~CueFixture() { platform::Release(base, kBytes); }
    // One throttle lift from full to none in one step; the pop voices end after it.
    uint32_t Lift(float rpm)
    {
        // The rise to 1 clears the fall totals and records the previous demand; the drop then
        // counts as a fall of 1.0 in 0.02 s, well inside both limits.
        powertrain.demand.x = 1.0f;
        cues.UpdatePops(0.02f, powertrain, rpm, &pool, &bank, words);
        powertrain.demand.x = 0.0f;
        const uint32_t before = (pool.counter - 1);
        cues.UpdatePops(0.02f, powertrain, rpm, &pool, &bank, words);
        const uint32_t played = (pool.counter - 1) - before;
        // Without this the next lift would find a pop still sounding and return before its
        // detector ran.
        for (SoundVoice& v : voices)
            v.Stop();
        return played;
    }
};

TEST(RaceCarEngineCues, AQuickThrottleLiftAboveFourThousandPops)
{
    CueFixture f;
    // The engine-speed limit is inclusive: 3999 stays silent and 4000 pops.
    EXPECT_EQ(f.Lift(3999.0f), 0u);
    EXPECT_EQ(f.Lift(4000.0f), 1u);
    EXPECT_EQ(f.voices[0].sound.entry.Raw(), 1u);
    EXPECT_EQ(f.voices[0].channel.offset, 5u);
    // Three more pops after the first take the index from 1 through 2 and 0 back to 1.
    f.Lift(5000.0f);
    f.Lift(5000.0f);
    f.Lift(5000.0f);
    EXPECT_EQ(f.cues.popBankIndex, 1u) << "entries 0, 1, 2, 0 in turn";

    f.powertrain.limiterActive = 1;
    EXPECT_EQ(f.Lift(5000.0f), 0u) << "not while the limiter cuts";
    f.powertrain.limiterActive = 0;
    f.powertrain.state = EPowertrainState::IgnitionOn;
    EXPECT_EQ(f.Lift(5000.0f), 0u) << "not with the engine off";

    // A slow lift (0.3 a step) reaches 0.6 only after 0.1 s.
    CueFixture g;
    g.powertrain.demand.x = 1.0f;
    // This call only records full throttle. The two falling steps then total 0.12 s, so the time
    // limit blocks the pop whatever the fall amount rounds to.
    g.cues.UpdatePops(0.06f, g.powertrain, 5000.0f, &g.pool, &g.bank, g.words);
    g.powertrain.demand.x = 0.7f;
    g.cues.UpdatePops(0.06f, g.powertrain, 5000.0f, &g.pool, &g.bank, g.words);
    g.powertrain.demand.x = 0.4f;
    g.cues.UpdatePops(0.06f, g.powertrain, 5000.0f, &g.pool, &g.bank, g.words);
    EXPECT_EQ((g.pool.counter - 1), 0u);
}

TEST(RaceCarEngineCues, OneShiftCueAndOneReengageCuePerShiftAtMostTwo)
{
    CueFixture f;
    const KoMathVPU::Matrix44 pose{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {7, 0, 0, 1}}};
    const Vector4 velocity{0.0f, 0.0f, 30.0f, 0.0f};
    f.powertrain.demand.x = 1.0f;
    f.powertrain.state = EPowertrainState::UpshiftDeclutch;
    f.cues.UpdateCues(f.powertrain, &f.pool, &f.bank, 2.0f, pose, velocity, f.words);
    // Still the same upshift, so its latch stays closed and nothing new starts.
    f.powertrain.state = EPowertrainState::UpshiftChange;
    f.cues.UpdateCues(f.powertrain, &f.pool, &f.bank, 2.0f, pose, velocity, f.words);
    EXPECT_EQ(f.cues.shiftVoiceCount, 1u) << "one upshift cue for the whole shift";
    f.powertrain.state = EPowertrainState::UpshiftEngage;
    // The engage step still counts as upshifting, so only the re-engage latch is open to play.
    f.cues.UpdateCues(f.powertrain, &f.pool, &f.bank, 2.0f, pose, velocity, f.words);
    EXPECT_EQ(f.cues.shiftVoiceCount, 2u) << "and one re-engage cue";
    SoundVoice* first = f.pool.FindVoice(f.cues.shiftVoices[0]);
    ASSERT_NE(first, nullptr);
    // The entry is picked at random, so either upshift id is right.
    EXPECT_TRUE(first->sound.entry.Raw() == 11u || first->sound.entry.Raw() == 12u);
    EXPECT_EQ(first->level, 1.0f) << "bank gain x level";
    EXPECT_EQ(first->transform.rows[3].x, 7.0f);
    EXPECT_EQ(first->velocity.z, 30.0f);

    // The next shift while both still play: nothing more than two.
    f.powertrain.state = EPowertrainState::InGear;
    // Being in gear opens both latches, so from here only the two occupied slots hold the next cue
    // back.
    f.cues.UpdateCues(f.powertrain, &f.pool, &f.bank, 2.0f, pose, velocity, f.words);
    f.powertrain.state = EPowertrainState::DownshiftDeclutch;
    f.cues.UpdateCues(f.powertrain, &f.pool, &f.bank, 2.0f, pose, velocity, f.words);
    EXPECT_EQ(f.cues.shiftVoiceCount, 2u);
    EXPECT_EQ((f.pool.counter - 1), 2u);

    // Once one ends its place is free: the downshift cue plays.
    FinishTestVoice(*first);
    // The blocked attempt left its latch open, so the cue can start now. Dropping the ended voice
    // moves the re-engage handle to slot 0, which puts the downshift cue in slot 1.
    f.cues.UpdateCues(f.powertrain, &f.pool, &f.bank, 2.0f, pose, velocity, f.words);
    EXPECT_EQ((f.pool.counter - 1), 3u);
    EXPECT_EQ(f.pool.FindVoice(f.cues.shiftVoices[1])->sound.entry.Raw(), 21u);

    // Without throttle no cue plays.
    CueFixture g;
    g.powertrain.state = EPowertrainState::UpshiftDeclutch;
    g.cues.UpdateCues(g.powertrain, &g.pool, &g.bank, 2.0f, pose, velocity, g.words);
    EXPECT_EQ((g.pool.counter - 1), 0u);

    f.cues.Stop(&f.pool);
    EXPECT_EQ(f.cues.shiftVoiceCount, 0u);
    for (const SoundVoice& v : f.voices)
        EXPECT_FALSE(StillSounds(v));
}
} // namespace engine_cues_test

namespace engine_cues_test
{
TEST(RaceCarEngineCues, TheRaceCarsReleaseStopsItsCuesFirst)
{
    auto car = std::make_unique<RaceCarPhysicsObject>();
    VoicePool pool;
    SampleVoice voices[4];
    SoundVoice* voicesPointers[4] = {};
    GiveTestVoices(pool, voices, voicesPointers);
    VehicleVoiceSet set;
    set.engineVoicePool = &pool;
    ASSERT_TRUE(car->SetUpSound(set));
    // The handles are written straight into the cue lists, so the release is tested without
    // running a shift or a throttle lift first.
    car->engineCues.shiftVoices[0] = pool.Play(SoundHandleFromWords(11, 0), MixChannelAccessor{0, 0});
    car->engineCues.shiftVoiceCount = 1;
    car->engineCues.popVoices[0] = pool.Play(SoundHandleFromWords(1, 0), MixChannelAccessor{0, 0});
    car->engineCues.popVoiceCount = 1;
    EXPECT_TRUE(car->ReleaseSound(0.0f, false));
    EXPECT_FALSE(StillSounds(voices[0]));
    EXPECT_FALSE(StillSounds(voices[1]));
    EXPECT_EQ(car->engineCues.popVoiceCount, 0u);
    EXPECT_EQ(car->soundState, 1u);
}
} // namespace engine_cues_test
