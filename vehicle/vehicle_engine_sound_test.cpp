/*
 * Builds an engine sound set-up in memory, drives the car's sound methods directly and reads the
 * results back from the voices. SoundRecords lays out the loaded sound data in one low block, and
 * SoundCar ties that data to a car, two voice pools and voices for the engine roles. The curve and
 * level tests mostly call one computation on a car whose voices are not bound, while tests of
 * voice updates first call SetUp, because binding is what gives the car its voices. Time passes
 * only through the step lengths handed to those calls. The vehicle sound links are global, so a
 * SoundCar clears them on construction, and a test that points them at its own locals does so
 * afterwards and clears them again before it ends.
 */
#include "vehicle/vehicle_engine_sound.h"

#include "audio/sound_tuning.h"
#include "audio/module/voice_set_test_support.h"
#include "audio/voices/sample_voices.h"
#include "gamelogic/game_logic_module.h"
#include "physics/rigid_body.h"
#include "platform/virtual_memory.h"
#include "racecar/engine_voice_settings.h"
#include "resource/vastrel_definition.h"
#include "vehicle/physics_object_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>

namespace engine_sound_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

// The loaded records of one vehicle's sound, in low memory as the loader leaves them: a sound
// definition with the fields the models read, its instance, the sample lists, both data sets and
// the mix and behaviour records.
struct SoundRecords
{
    // One block holds everything at fixed byte offsets: the definition at 0, its fields at 16, the
    // instance at 1024, the sound record at 1200, the data sets at 1400, mix and behaviour at 1500
    // and 1600, the sample data at 2048, the one-shot lists from 3000, the layer entries at 4096
    // and the engine data at 5120. The last engine data ends at 5120 + 4 * 64 = 5376. A record
    // that grows must still end before the next offset.
    static constexpr uint32_t kBytes = 8192;
    // Must match the number of hashes in the constructor's table; the position of a hash there is
    // also the index SetField takes, so 0 is the layer gain and 1 the delay-line parameter 3.
    static constexpr uint32_t kFields = 8;
    static constexpr uint32_t kInstanceBytes = kFields * 4;

    // The sole owning pointer; the pointers below look into the same block and go stale with it.
    uint8_t* base = nullptr;
    VehicleSoundRecord* record = nullptr;
    VehicleSoundData* data = nullptr;
    SoundDataSet* sets = nullptr;
    SoundMixRecord* mix = nullptr;
    SoundBehaviourRecord* behaviour = nullptr;
    float* instance = nullptr;
    SoundSamplePair* pops = nullptr;
    SoundSamplePair* crackles = nullptr;
    SoundSamplePair* limiter = nullptr;
    ResourceEntry* layerEntries = nullptr;

    // The 32-bit address of layer entry i, as a sample pair stores it. The cast keeps the whole
    // address because the block comes from low memory. Tests compare it with a voice's entry word
    // to see which layer pair the voice was given.
    uint32_t LayerWord(uint32_t i) const { return uint32_t(reinterpret_cast<uintptr_t>(base + 4096 + i * sizeof(ResourceEntry))); }

    // A smaller fieldsDefined leaves the later fields out of the definition while the instance
    // keeps room for all eight values, which is how a missing field is tested. It must not exceed
    // kFields, since it also bounds the reads from the hash table.
    explicit SoundRecords(uint32_t fieldsDefined = kFields)
    {
        base = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
        auto* definition = new (base) VastrelDefinition{};
        auto* fields = reinterpret_cast<VastrelFieldRecord*>(base + 16);
        const uint32_t hashes[kFields] = {
            VehicleSoundFields::kLayerGain,      VehicleSoundFields::kDelayLineParameter3,
            VehicleSoundFields::kDelayLineLevel, VehicleSoundFields::kChainSpool1,
            VehicleSoundFields::kChainSpool2,    VehicleSoundFields::kSpoolTime,
            VehicleSoundFields::kOscillatorRate, VehicleSoundFields::kOffLoadMix};
        // Field i is described as four bytes at byte 4 * i of the instance, so field 5 lies at
        // byte 20 and matches instance[5]. SetField depends on this agreement.
        for (uint32_t i = 0; i < fieldsDefined; ++i)
            fields[i] = {hashes[i], 3, 1, i * 4, 4};
        definition->fields = fields;
        definition->fieldCount = int32_t(fieldsDefined);
        instance = reinterpret_cast<float*>(base + 1024);
        record = new (base + 1200) VehicleSoundRecord{};
        record->definitionResource = base;
        // The definition may reach up to byte 1024, where the instance begins, so the header and
        // its field records have to fit below that.
        record->definitionResourceBytes = 1024;
        record->instance = reinterpret_cast<const uint8_t*>(instance);
        record->instanceBytes = kInstanceBytes;
        sets = new (base + 1400) SoundDataSet[2]{};
        mix = new (base + 1500) SoundMixRecord{};
        behaviour = new (base + 1600) SoundBehaviourRecord{};
        // The order follows kInCar = 0 and kExterior = 1; the tests below pass sets[1], the
        // exterior levels.
        record->sets[0] = &sets[0];
        record->sets[1] = &sets[1];
        record->mix = mix;
        record->behaviour = behaviour;
        data = new (base + 2048) VehicleSoundData{};
        // Each layer pair names an engine entry whose data gives the lowest and highest rpm at
        // bytes 12 and 16.
        layerEntries = new (base + 4096) ResourceEntry[4]{};
        for (uint32_t i = 0; i < 4; ++i)
        {
            // Every layer gets its own rpm range so that a bound voice shows which pair it took:
            // layer 0 has 800 to 6000, layer 2 has 1000 to 7000.
            float* engineData = reinterpret_cast<float*>(base + 5120 + 64 * i);
            engineData[3] = 800.0f + 100.0f * float(i);
            engineData[4] = 6000.0f + 500.0f * float(i);
            layerEntries[i].data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(engineData));
            layerEntries[i].size[MAIN] = 64;
            data->layers[i] = {LayerWord(i), 0};
        }
        data->ignition = {50, 51};
        // The words of the one-shot lists differ from one another, so the entry word of a playing
        // voice tells both its list and its place in it. Three pops are enough to see the cycle
        // pass the end and start again.
        pops = new (base + 3000) SoundSamplePair[3]{{1, 1}, {2, 2}, {3, 3}};
        crackles = new (base + 3100) SoundSamplePair[2]{{11, 11}, {12, 12}};
        limiter = new (base + 3200) SoundSamplePair[2]{{21, 21}, {22, 22}};
        data->pops = {pops, 3};
        data->crackles = {crackles, 2};
        data->limiter = {limiter, 2};
    }
    // Frees the block as a whole; the records placed in it get no destructor calls, so they should
    // stay plain data.
    ~SoundRecords() { platform::Release(base, kBytes); }
    void SetField(uint32_t index, float value) { instance[index] = value; }
};

// A vehicle with an engine sound configuration, a pool and voices for every role.
struct SoundCar
{
    // The car is wired by plain pointers to the members below, and the submix voices point at the
    // inputs array. A SoundCar therefore has to stay at the address where it was constructed.
    std::unique_ptr<RaceCarPhysicsObject> car = std::make_unique<RaceCarPhysicsObject>();
    SoundRecords records;
    EngineSoundConfiguration engine;
    SoundTuning tuning;
    SoundPlaySettings settings;
    AudioDelaySettings delay;
    RigidBody chassis;
    VoicePool pool;
    VoicePool second;
    SampleVoice poolVoices[6];
    SoundVoice* poolVoicesPointers[6] = {};
    SampleVoice secondVoices[4];
    SoundVoice* secondVoicesPointers[4] = {};
    EngineVoice layers[5];
    SubmixVoice distortion[2]{SubmixVoice(SubmixVoice::kDistortion), SubmixVoice(SubmixVoice::kDistortion)};
    SubmixVoice eq[2]{SubmixVoice(SubmixVoice::kEqualiser), SubmixVoice(SubmixVoice::kEqualiser)};
    SubmixVoice delayLine[3]{SubmixVoice(SubmixVoice::kDelayLine), SubmixVoice(SubmixVoice::kDelayLine),
                             SubmixVoice(SubmixVoice::kDelayLine)};
    SubmixVoice submix{SubmixVoice::kEngineSubmix};
    // The submix inputs the started submix voices took.
    int inputs[5] = {};

    // Wires the car but binds no voices; that waits for SetUp, so a test can still change records
    // and fields that are read during binding. With player false the car is set up as another
    // vehicle, with two layers and no delay line.
    explicit SoundCar(bool player = false, uint32_t fieldsDefined = SoundRecords::kFields)
        : records(fieldsDefined)
    {
        // Other suites' modules may have left links to records that are gone.
        GetVehicleSoundLinks() = VehicleSoundLinks{};
        chassis.Reset();
        car->chassisBody = &chassis;
        car->AddBody(&chassis);
        car->mainBodyIndex = 0;
        car->offsetMatrix = Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        car->isPlayerVehicle = player ? 1 : 0;
        engine.soundRecord = records.record;
        // Redline 7000 and idle 1000 give a span of 6000 rpm, so 4000 rpm is a rev ratio of 0.5.
        // The blend rate 0.25 moves a blended value a quarter of the way to its target per update.
        engine.revs = Vector4{7000.0f, 1000.0f, 0.0f, 0.25f};
        // With k = 0.5 the middle of the sound range lies halfway between its low and high rpm:
        // 3000 for 1000 to 5000.
        engine.range = Vector4{0.0f, 0.0f, 0.5f, 0.0f};
        engine.listener = Vector4{0.0f, 0.0f, 0.6f, 0.0f};
        // The timbre curve runs from 0.8 at ratio 0 down to 0.2 at ratio 1, and a volume scale of
        // 1 leaves levels as computed.
        engine.timbre = Vector4{0.8f, 0.2f, 1.0f, 0.0f};
        // These words are chosen to be neutral: without surface offsets the surface factor is 2^0
        // = 1, a level base of 1 stays 1 under any exponent, and a gear raised to exponent 0 is 1.
        // A test that wants one of these effects sets its word itself.
        tuning.words[SoundTuning::kSurfaceBase] = 2.0f;
        tuning.words[SoundTuning::kLevelBase] = 1.0f;
        tuning.words[SoundTuning::kGearLevelExponent] = 0.0f;
        tuning.words[SoundTuning::kDistortionGearExponent] = 0.0f;
        // The channel words are distinct so that a voice's channel reveals its origin: 9 for the
        // submix, 31 for the equalisers, 32 for the distortions and 42, the second delay word, for
        // the delay lines.
        settings.listenerWords[0] = 7;
        settings.layer[0] = 9;
        settings.chainA[0] = 31;
        settings.chainB[0] = 32;
        delay.words[0] = 41;
        delay.words[1] = 42;
        car->engineSound = &engine;
        car->soundData = records.data;
        car->soundPlaySettings = &settings;
        GiveTestVoices(pool, poolVoices, poolVoicesPointers);
        GiveTestVoices(second, secondVoices, secondVoicesPointers);
        distortion[0].source = &inputs[0];
        distortion[1].source = &inputs[1];
        eq[0].source = &inputs[2];
        eq[1].source = &inputs[3];
        submix.source = &inputs[4];
    }

    // Chooses the voices by the car's player flag, so the flag has to be set first. The player's
    // car gets five layers and three delay lines, another car two layers and none. The two road
    // pools stay null, and unused list slots stay null behind their counts.
    VehicleVoiceSet VoiceSet()
    {
        VehicleVoiceSet set;
        set.engineVoicePool = &pool;
        set.secondVoicePool = &second;
        const bool player = car->isPlayerVehicle != 0;
        EngineVoiceLists& v = set.voices;
        v.layerVoiceCount = player ? 5 : 2;
        for (uint32_t i = 0; i < v.layerVoiceCount; ++i)
            v.layerVoices[i] = &layers[i];
        v.distortionVoices[0] = &distortion[0];
        v.distortionVoices[1] = &distortion[1];
        v.distortionVoiceCount = 2;
        v.eqVoices[0] = &eq[0];
        v.eqVoices[1] = &eq[1];
        v.eqVoiceCount = 2;
        if (player)
        {
            for (uint32_t i = 0; i < 3; ++i)
                v.delayLineVoices[i] = &delayLine[i];
            v.delayLineVoiceCount = 3;
        }
        v.submixVoice = &submix;
        set.soundTuning = &tuning;
        set.delaySettings = &delay;
        return set;
    }
    // ASSERT_TRUE returns from this helper alone, so after a failed set-up the calling test still
    // runs on.
    void SetUp() { ASSERT_TRUE(car->SetUpSound(VoiceSet())); }
    // Sets the inputs the sound models read, without stepping the powertrain; nothing sounds
    // different until the test calls an update.
    void Run(EPowertrainState state, float rpm)
    {
        car->powertrain.state = state;
        car->engineSpeed.rpm = Vector4Splat<float>(rpm);
    }
};

// --- Parameter curves -------------------------------------------------------------------------

TEST(EngineSoundCurves, RevRatioAppliesTheSurfaceFactorToTheUnclampedRatio)
{
    SoundCar c;
    Vector4 out;
    // The ratio is (rpm - idle) / (redline - idle). At idle it is 0, so the result is the offset
    // by itself.
    c.car->GetRevRatio(out, Vector4Splat<float>(1000.0f), Vector4Splat<float>(0.3f), &c.tuning);
    EXPECT_FLOAT_EQ(out.x, 0.3f) << "at idle: clamp(offset)";
    c.car->GetRevRatio(out, Vector4Splat<float>(7000.0f), Vector4Splat<float>(0.25f), &c.tuning);
    EXPECT_FLOAT_EQ(out.x, 1.0f) << "at the redline on smooth ground: clamp(1 + offset)";
    // (4000 - 1000) / 6000 = 0.5, less 0.2 gives 0.3.
    c.car->GetRevRatio(out, Vector4Splat<float>(4000.0f), Vector4Splat<float>(-0.2f), &c.tuning);
    EXPECT_FLOAT_EQ(out.x, 0.3f);
    // Below idle the ratio is negative before the offset brings it back.
    c.car->GetRevRatio(out, Vector4Splat<float>(-2000.0f), Vector4Splat<float>(0.7f), &c.tuning);
    // The ratio is -3000 / 6000 = -0.5, and adding 0.7 gives 0.2. Had the ratio been clamped at 0
    // before the offset, the result would be 0.7.
    EXPECT_FLOAT_EQ(out.x, 0.2f);

    // Surface offsets with an RMS of 0.5: factor 2^(4 * 0.5) = 4.
    for (float& o : c.car->wheelSurfaceOffsets)
        o = 0.5f;
    Vector4 factor;
    c.car->GetSurfaceFactor(factor, &c.tuning);
    EXPECT_NEAR(factor.x, 4.0f, 1e-5f);
    // (1600 - 1000) / 6000 = 0.1, times the surface factor 4 gives 0.4; the factor scales the
    // ratio and leaves the offset out.
    c.car->GetRevRatio(out, Vector4Splat<float>(1600.0f), Vector4Splat<float>(0.0f), &c.tuning);
    EXPECT_NEAR(out.x, 0.4f, 1e-5f);
}

TEST(EngineSoundCurves, CubicFalloffLoadLevelAndHeadroom)
{
    SoundCar c;
    Vector4 out;
    // The three points fit b + (a - b) * (1 - x)^3 with a = 0.8 and b = 0.2. Halfway, the cube is
    // already down to 0.125, so the value is 0.275 rather than the 0.5 of a straight line.
    c.car->GetCubicFalloff(out, Vector4Splat<float>(0.0f));
    EXPECT_FLOAT_EQ(out.x, 0.8f);
    c.car->GetCubicFalloff(out, Vector4Splat<float>(1.0f));
    EXPECT_FLOAT_EQ(out.x, 0.2f);
    c.car->GetCubicFalloff(out, Vector4Splat<float>(0.5f));
    EXPECT_FLOAT_EQ(out.x, 0.2f + 0.6f * 0.125f);

    // An exponent of 0.5 makes the gear factor a square root, so gear 4 doubles the level: 0.1 * 2
    // * 2 = 0.4.
    c.tuning.words[SoundTuning::kDistortionGearExponent] = 0.5f;
    c.car->gearbox.gear = 4;
    c.car->GetLoadLevel(out, Vector4Splat<float>(0.0f), Vector4Splat<float>(0.0f), Vector4Splat<float>(0.0f), Vector4Splat<float>(2.0f), &c.tuning);
    EXPECT_NEAR(out.x, 2.0f * 0.2f, 1e-6f) << "the floor of 0.1 m, times 4^0.5";
    c.car->gearbox.gear = 0;
    // Neutral has to count as gear 1 here, because 0^0.5 would silence the level altogether.
    c.car->GetLoadLevel(out, Vector4Splat<float>(0.0f), Vector4Splat<float>(0.0f), Vector4Splat<float>(0.0f), Vector4Splat<float>(2.0f), &c.tuning);
    EXPECT_NEAR(out.x, 0.2f, 1e-6f) << "gear 0 counts as 1";
    // x = 0.1: t = 0.5, q = (0.5 * 0.4 + 0.2)^2 = 0.16, l = 0.08 + 0.05 = 0.13.
    c.car->gearbox.gear = 1;
    // The result blends from the floor 0.1 to q by t: 0.5 * 0.1 + 0.5 * 0.16 = 0.13. Gear 1 and a
    // level of 1 add no factor, which leaves the blend itself visible.
    c.car->GetLoadLevel(out, Vector4Splat<float>(0.2f), Vector4Splat<float>(0.4f), Vector4Splat<float>(0.1f), Vector4Splat<float>(1.0f), &c.tuning);
    EXPECT_NEAR(out.x, 0.13f, 1e-6f);

    // The headroom is what remains of half a second after the drivetrain went off, never below 0:
    // 0.2 s off leaves 0.3, and 3 s off leaves 0 rather than -2.5.
    for (const auto& [off, expected] : {std::pair{0.0f, 0.5f}, {0.2f, 0.3f}, {0.5f, 0.0f}, {3.0f, 0.0f}})
    {
        c.car->powertrain.offTime = off;
        c.car->GetDrivetrainHeadroom(out);
        EXPECT_NEAR(out.x, expected, 1e-6f) << off;
    }
}

TEST(EngineSoundCurves, WanderNeverLeavesItsLimit)
{
    ko::core::Random random;
    // A fixed seed makes the run repeat exactly, so a failure can be reproduced.
    random.Seed(77);
    // Starting at 0.45 with steps of up to 0.4 puts the value close to the limit of 0.5, so many
    // draws would carry it past without the limiting. The other lanes hold odd values to show that
    // they are left alone.
    Vector4 value{0.45f, 9.0f, 8.0f, 7.0f};
    for (int i = 0; i < 2000; ++i)
    {
        const float before = value.x;
        StepWander(value, &random, Vector4Splat<float>(0.5f), Vector4Splat<float>(0.4f));
        ASSERT_LE(std::fabs(value.x), 0.5f);
        // The small allowance covers float rounding in the subtraction; the limit itself is
        // checked without one.
        ASSERT_LE(std::fabs(value.x - before), 0.4f + 1e-6f);
    }
    EXPECT_EQ(value.y, 9.0f);
    EXPECT_EQ(value.w, 7.0f);
}

TEST(EngineSoundCurves, EngineVoiceFadesInOverHalfASecondAndFollowsTheReleaseFade)
{
    SoundCar c;
    c.SetUp();
    c.tuning.words[SoundTuning::kSubmixParameterA] = 123.0f;
    c.tuning.words[SoundTuning::kSubmixParameterB] = 4.5f;
    Matrix44 pose{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}}};
    // The level is taken from the ramp before the ramp grows, so the first update is silent and
    // each level lags one step behind.
    c.car->UpdateEngineVoice(pose, Vector4Splat<float>(0.1f), &c.tuning);
    EXPECT_EQ(c.submix.level, 0.0f) << "the ramp rises after the level is set";
    EXPECT_EQ(c.submix.values[0], 123.0f);
    EXPECT_EQ(c.submix.values[1], 4.5f);
    EXPECT_EQ(c.submix.transform.rows[3].y, 4.0f);
    c.car->UpdateEngineVoice(pose, Vector4Splat<float>(0.1f), &c.tuning);
    // The level is 2 * 1.58 * ramp. After one step of 0.1 s the ramp stands at 0.1 and the level
    // is 0.316.
    EXPECT_NEAR(c.submix.level, 2.0f * 1.58f * 0.1f, 1e-6f);
    for (int i = 0; i < 10; ++i)
        c.car->UpdateEngineVoice(pose, Vector4Splat<float>(0.1f), &c.tuning);
    // Twelve updates add up to 1.2 s, but the ramp stops at 0.5, where 2 * 0.5 = 1 gives the full
    // level 1.58.
    EXPECT_NEAR(c.submix.level, 1.58f, 1e-6f);
    EXPECT_EQ(c.car->soundLevelRamp, 0.5f);

    // State 3 is the release fade. The level then follows the fade time left instead of the
    // finished ramp: 0.2 * 2 * 1.58 = 0.632.
    c.car->soundState = 3;
    c.car->soundFadeTime = 0.2f;
    c.car->UpdateEngineVoice(pose, Vector4Splat<float>(0.1f), &c.tuning);
    EXPECT_NEAR(c.submix.level, 0.2f * 2.0f * 1.58f, 1e-6f);
}

// --- Load, level, sound rpm, chains -----------------------------------------------------------

TEST(EngineSoundLevels, LoadNearIdleKeepsTheIdleWeight)
{
    SoundCar c;
    // The four results fit the larger of the demand and an idle weight that falls to 0 at ratio
    // 0.4. At 0.2 half the weight is left, 0.3, which still beats the demand of 0.25; from 0.4 on
    // the demand decides.
    c.records.behaviour->idleLoadWeight = 0.6f;
    c.car->powertrain.demand.x = 0.25f;
    Vector4 out;
    EXPECT_FLOAT_EQ(c.car->ComputeEngineLoad(out, Vector4Splat<float>(0.0f)).x, 0.6f);
    EXPECT_FLOAT_EQ(c.car->ComputeEngineLoad(out, Vector4Splat<float>(0.2f)).x, 0.3f);
    EXPECT_FLOAT_EQ(c.car->ComputeEngineLoad(out, Vector4Splat<float>(0.4f)).x, 0.25f);
    EXPECT_FLOAT_EQ(c.car->ComputeEngineLoad(out, Vector4Splat<float>(0.9f)).x, 0.25f);
}

TEST(EngineSoundLevels, EngineLevelByDrivetrainStateGearAndClutch)
{
    SoundCar c;
    c.records.behaviour->idleLevelFactor = 0.5f;
    c.tuning.words[SoundTuning::kLevelBase] = 2.0f;
    c.tuning.words[SoundTuning::kGearLevelExponent] = 0.5f;
    Vector4 out;

    c.Run(EPowertrainState::Off, 0.0f);
    c.car->powertrain.offTime = 0.5f;
    EXPECT_EQ(c.car->ComputeEngineLevel(out, Vector4Splat<float>(1.0f), Vector4Splat<float>(0.0f), 1, &c.tuning).x, 0.0f);
    // After 0.1 s, 0.4 s of headroom remain. The level is the full idle factor 0.5, not a share of
    // it scaled by the headroom.
    c.car->powertrain.offTime = 0.1f;
    EXPECT_FLOAT_EQ(c.car->ComputeEngineLevel(out, Vector4Splat<float>(1.0f), Vector4Splat<float>(0.0f), 1, &c.tuning).x, 0.5f)
        << "just switched off: k at idle and nothing else";

    // From here the arguments are the clutch, the rev ratio n and the gear. The level base is
    // raised to n squared, so base 2 at n = 0.5 gives 2^0.25, about 1.19.
    c.Run(EPowertrainState::InGear, 3000.0f);
    // First gear, slipping clutch: no gear factor, 1^F = 1; n = 0.5: level 1 times 2^0.25.
    EXPECT_NEAR(c.car->ComputeEngineLevel(out, Vector4Splat<float>(0.5f), Vector4Splat<float>(0.5f), 1, &c.tuning).x, std::pow(2.0, 0.25), 1e-5);
    // Gear 0 gives the same level as gear 1, so the gear power does not drop to 0 in neutral.
    EXPECT_NEAR(c.car->ComputeEngineLevel(out, Vector4Splat<float>(0.5f), Vector4Splat<float>(0.5f), 0, &c.tuning).x, std::pow(2.0, 0.25), 1e-5);
    // Third gear with the clutch slipping: the gear factor 0.6 and 3^0.5.
    EXPECT_NEAR(c.car->ComputeEngineLevel(out, Vector4Splat<float>(0.5f), Vector4Splat<float>(0.5f), 3, &c.tuning).x,
                0.6 * std::pow(2.0, 0.25) * std::sqrt(3.0), 1e-5);
    // Clutch closed: no gear factor.
    EXPECT_NEAR(c.car->ComputeEngineLevel(out, Vector4Splat<float>(1.0f), Vector4Splat<float>(0.5f), 3, &c.tuning).x,
                std::pow(2.0, 0.25) * std::sqrt(3.0), 1e-5);
}

TEST(EngineSoundLevels, SoundRpmSmoothsRisesQuicklyAndSinksSlowly)
{
    SoundCar c;
    Vector4 out;
    c.Run(EPowertrainState::InGear, 4000.0f);
    // The smoothed value carries over from call to call, so it is set here to make the expected
    // step computable.
    c.car->smoothedSoundRpm = Vector4Splat<float>(1000.0f);
    // low 1000, high 5000, k 0.5: mid 3000; ratio 1 gives the high, q = (0.6)^4, w = 0.1^0.1296.
    c.car->ComputeSoundRpm(out, Vector4Splat<float>(1.0f), Vector4Splat<float>(1000.0f), Vector4Splat<float>(5000.0f));
    // The exponent is (mid / target)^4. A target above mid keeps it below 1 and the weight large:
    // (3000 / 5000)^4 = 0.1296 and w is about 0.742, so one call moves the value from 1000 to
    // about 3968.
    const double w = std::pow(0.1, std::pow(0.6, 4.0));
    EXPECT_NEAR(out.x, 1000.0 + w * 4000.0, 0.05);
    // The equivalent rpm maps the span from mid to high onto idle to redline: about 3968 becomes
    // 6000 * 968 / 2000 + 1000, near 3904.
    EXPECT_NEAR(c.car->soundRpmEquivalent.x, 6000.0 * (out.x - 3000.0) / 2000.0 + 1000.0, 0.5);

    // Off for good: the target is the low value; at mid / 2 the weight is 1e-16, so it barely moves.
    c.Run(EPowertrainState::Off, 0.0f);
    // One second off is past the half second of headroom. The target is then the low 1500 with mid
    // 3000, so the exponent is 2^4 = 16 and the weight 0.1^16. The same formula that makes rises
    // quick makes falls slow.
    c.car->powertrain.offTime = 1.0f;
    c.car->smoothedSoundRpm = Vector4Splat<float>(4000.0f);
    c.car->ComputeSoundRpm(out, Vector4Splat<float>(1.0f), Vector4Splat<float>(1500.0f), Vector4Splat<float>(4500.0f));
    EXPECT_NEAR(out.x, 4000.0f, 1e-3f);
}

TEST(EngineSoundLevels, SlideWobbleOnlyWithTheMotionOverride)
{
    // Low 1000, high 5000, k 0.5: mid 3000; ratio 0 gives mid. With the smoothed value already at
    // the target the smoothing leaves the raw value as it is.
    SoundCar c;
    c.Run(EPowertrainState::InGear, 4000.0f);
    c.chassis.linearVelocity = Vector4{10.0f, 0.0f, 0.0f, 1000.0f}; // straight sideways
    Vector4 out;
    c.car->smoothedSoundRpm = Vector4Splat<float>(3000.0f);
    c.car->ComputeSoundRpm(out, Vector4Splat<float>(0.0f), Vector4Splat<float>(1000.0f), Vector4Splat<float>(5000.0f));
    EXPECT_FLOAT_EQ(out.x, 3000.0f) << "no wobble without the override";

    // The drift flag is what turns the motion override on; the sideways velocity set above was not
    // enough by itself.
    c.car->drift.driftActive = 1;
    ASSERT_TRUE(c.car->IsMotionOverrideActive());
    // The wobble is drawn at random, so several draws are checked against bounds instead of one
    // exact value. The smoothed rpm is put back to 4700 each time, since otherwise it would creep
    // upwards and the lower bound would prove less.
    for (int i = 0; i < 20; ++i)
    {
        // The raw value lies 85 % to 100 % of the way from mid to high: 4700..5000. From a
        // smoothed value of 4700 the step moves at most the whole way to the raw value.
        c.car->smoothedSoundRpm = Vector4Splat<float>(4700.0f);
        c.car->ComputeSoundRpm(out, Vector4Splat<float>(0.0f), Vector4Splat<float>(1000.0f), Vector4Splat<float>(5000.0f));
        EXPECT_GE(out.x, 4700.0f - 0.01f);
        EXPECT_LE(out.x, 5000.0f + 0.01f);
    }
}

TEST(EngineSoundLevels, EqAndDistortionVoicesAreWrittenEvenWhenSilent)
{
    SoundCar c;
    c.SetUp();
    EngineSoundTuning& t = c.engine.tuning;
    // The x lanes of P1 and D1 lie above 24000 on purpose: the voices receive 24000 instead, while
    // the 800 of P2 passes unchanged.
    t.P1 = Vector4{30000.0f, 1.0f, 2.0f, 3.0f};
    t.P2 = Vector4{800.0f, 4.0f, 5.0f, 6.0f};
    t.G = Vector4{0.5f, 0.25f, 2.0f, 4.0f};
    t.D1 = Vector4{50000.0f, 7.0f, 8.0f, 9.0f};
    t.D2 = Vector4{1200.0f, 10.0f, 11.0f, 12.0f};
    t.A = Vector4{1.0f, 1.0f, 0.0f, 0.0f};
    t.secondDistortionSetting = 6;
    c.car->UpdateEqVoices(Vector4Splat<float>(2.0f), Vector4Splat<float>(0.0f), t);
    EXPECT_EQ(c.eq[0].level, 1.0f);
    EXPECT_EQ(c.eq[0].values[0], 24000.0f);
    EXPECT_EQ(c.eq[0].values[1], 2.0f);
    EXPECT_EQ(c.eq[0].values[4], 3.0f);
    // The second chain's level is 0, yet its parameters are still written, so they are current
    // when the chain becomes audible.
    EXPECT_EQ(c.eq[1].level, 0.0f);
    EXPECT_EQ(c.eq[1].values[0], 800.0f);
    EXPECT_EQ(c.eq[1].values[3], 5.0f);

    c.car->powertrain.demand = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    // The blend starts from what the voice already holds, so a known 0 is needed for the expected
    // steps.
    c.distortion[0].values[1] = 0.0f;
    c.car->UpdateDistortionVoices(Vector4Splat<float>(2.0f), Vector4Splat<float>(0.0f), Vector4Splat<float>(1.0f), c.engine, t, &c.tuning);
    // Load level at full throttle, n = 1: t = 1, q = 1, l = 1, level 1; blended by 0.25.
    EXPECT_FLOAT_EQ(c.distortion[0].values[1], 0.25f);
    EXPECT_EQ(c.distortion[0].level, 0.5f);
    EXPECT_EQ(c.distortion[0].values[0], 24000.0f);
    EXPECT_EQ(c.distortion[0].values[2], 0.0f) << "no setting record: 0";
    EXPECT_EQ(c.distortion[1].level, 0.0f);
    EXPECT_EQ(c.distortion[1].values[2], 6.0f);
    EXPECT_EQ(c.distortion[1].values[5], 12.0f);
    // A second update closes a quarter of the remaining gap: 0.25 + 0.75 * 0.25 = 0.4375. The
    // result depends on the number of updates, so an extra call would change it.
    c.car->UpdateDistortionVoices(Vector4Splat<float>(2.0f), Vector4Splat<float>(0.0f), Vector4Splat<float>(1.0f), c.engine, t, &c.tuning);
    EXPECT_FLOAT_EQ(c.distortion[0].values[1], 0.25f + 0.75f * 0.25f);
}

// --- Set-up and release -----------------------------------------------------------------------

TEST(EngineSoundSetUp, OtherVehiclesPlayPairsOneAndThreeOnTwoLayers)
{
    SoundCar c;
    c.SetUp();
    // State 2 is the playing state; release later moves through 3 while fading and ends in 1.
    EXPECT_EQ(c.car->soundState, 2u);
    EXPECT_EQ(c.car->engineVoicePool, &c.pool);
    EXPECT_EQ(c.car->wheelSurfaceSound.voicePool, &c.second);
    EXPECT_EQ(c.submix.values[2], 96000.0f) << "the submix's defaults";
    EXPECT_EQ(c.submix.values[8], 0.00001f);
    EXPECT_EQ(c.submix.values[6], 3.0f);
    EXPECT_EQ(c.submix.channel.offset, 9u);
    EXPECT_EQ(c.eq[0].channel.offset, 31u);
    EXPECT_EQ(c.distortion[1].channel.offset, 32u);
    EXPECT_EQ(c.layers[0].sound.entry.Raw(), c.records.LayerWord(0));
    EXPECT_EQ(c.layers[1].sound.entry.Raw(), c.records.LayerWord(2)) << "the exhaust layer plays the third pair";
    // The exhaust layer feeds the second distortion and the second equaliser, so the two layers of
    // another vehicle run through separate chains.
    EXPECT_EQ(c.layers[1].sendTargets[0], c.distortion[1].source);
    EXPECT_EQ(c.layers[1].sendTargets[1], c.eq[1].source);
    EXPECT_EQ(c.layers[1].lowestRpm, 1000.0f) << "the range of its engine data";
    EXPECT_EQ(c.layers[1].highestRpm, 7000.0f);
    // The smoothed rpm starts at the lowest rpm of the first layer's engine data, 800, not at idle
    // or 0.
    EXPECT_EQ(c.car->smoothedSoundRpm.x, 800.0f);
}

TEST(EngineSoundSetUp, ThePlayersVehicleBindsFourLayersTheHighSpeedVoiceAndTheDelayLine)
{
    SoundCar c(true);
    // Must come before SetUp, as the delay line gets this definition field while it is being
    // bound.
    c.records.SetField(1, 0.375f); // 0xEF90C393
    c.SetUp();
    EXPECT_EQ(c.submix.values[6], 2.0f);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(c.layers[i].sound.entry.Raw(), c.records.LayerWord(i)) << i;
    // The two engine layers share the first chain and the exhaust layers use the second, so layer
    // 1 goes to a different chain here than on another vehicle.
    EXPECT_EQ(c.layers[1].sendTargets[0], c.distortion[0].source);
    EXPECT_EQ(c.layers[2].sendTargets[1], c.eq[1].source);
    // The high-speed voice reuses the third pair, but goes straight to the submix past both chains
    // and plays at pitch 2.
    EXPECT_EQ(c.layers[4].sound.entry.Raw(), c.records.LayerWord(2));
    EXPECT_EQ(c.layers[4].sendTargets[0], c.submix.source);
    EXPECT_EQ(c.layers[4].pitch, 2.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c.delayLine[i].channel.valid, 42u);
    EXPECT_EQ(c.delayLine[2].values[2], 0.375f);
    EXPECT_EQ(c.car->smoothedSoundRpm.x, 800.0f);
}

TEST(EngineSoundSetUp, ReleaseWithFadeTakesSixCallsAtATenthOfASecond)
{
    SoundCar c;
    c.SetUp();
    // The one-shot is entered in the car's list by hand, so the release has a pool voice to stop
    // besides the engine's own.
    c.car->oneShotVoices[0] = c.pool.Play(SoundHandleFromWords(1, 1), MixChannelAccessor{0, 0});
    c.car->oneShotCount = 1;
    // The fade starts from 0.5 s and loses 0.1 per call. In float the fifth call leaves about
    // 1.49e-08 instead of 0, which still counts as time left, so a sixth call is needed to finish.
    const float left[5] = {0.4f, 0.3f, 0.2f, 0.1f, 1.49e-08f};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FALSE(c.car->ReleaseSound(0.1f, true)) << i;
        EXPECT_EQ(c.car->soundState, 3u);
        EXPECT_NEAR(c.car->soundFadeTime, left[i], 1e-6f) << i;
    }
    // The voices are stopped and the car detached in the call that returns true; a caller has to
    // keep calling until then.
    EXPECT_TRUE(c.car->ReleaseSound(0.1f, true));
    EXPECT_EQ(c.car->soundState, 1u);
    EXPECT_EQ(c.car->engineVoicePool, nullptr);
    EXPECT_EQ(c.car->oneShotCount, 0u);
    EXPECT_EQ(c.poolVoices[0].state, SoundVoice::kStopping);
    EXPECT_EQ(c.layers[0].state, SoundVoice::kStopping);
}

// Leaving the vehicle world releases the sound at once (no fade) before the driving data goes:
// the voices stop and go back, then the sound fields return to their start values.
TEST(EngineSoundSetUp, ReleasingTheDrivingDataReleasesTheSoundFirst)
{
    SoundCar c;
    c.SetUp();
    ASSERT_EQ(c.car->soundState, 2u);
    ASSERT_NE(c.car->engineVoicePool, nullptr);
    c.car->ignitionVoice = c.pool.Play(SoundHandleFromWords(50, 51), MixChannelAccessor{0, 0});
    // Values other than the start values are written so that the reset can be seen.
    c.car->wanderA = c.car->previousRpm = Vector4{1.0f, 2.0f, 3.0f, 4.0f};
    c.car->ignitionTime = Vector4{0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(c.car->ReleaseDrivingData());
    EXPECT_EQ(c.car->soundState, 1u) << "released, not left playing";
    EXPECT_EQ(c.car->soundSetUp, 0);
    EXPECT_EQ(c.car->engineVoicePool, nullptr);
    EXPECT_EQ(c.car->layerVoiceCount, 0u);
    EXPECT_EQ(c.poolVoices[0].state, SoundVoice::kStopping);
    EXPECT_EQ(c.layers[0].state, SoundVoice::kStopping);
    EXPECT_EQ(c.car->ignitionVoice, 0u);
    EXPECT_EQ(c.car->soundFadeTime, 0.0f) << "no fade";
    EXPECT_EQ(c.car->wanderA.w, 0.0f);
    EXPECT_EQ(c.car->previousRpm.x, 0.0f);
    // The start value of the ignition time is the largest finite float in every lane, not 0.
    EXPECT_EQ(c.car->ignitionTime.y, 3.4028235e38f);
    // The data and play settings are cleared as well, so the car would need both again before
    // another SetUp.
    EXPECT_EQ(c.car->soundData, nullptr);
    EXPECT_EQ(c.car->soundPlaySettings, nullptr);
}

TEST(EngineSoundSetUp, ReleaseWithoutFadeIsOneCallAndDetachedChangesNothing)
{
    SoundCar c;
    // Without a set-up there is nothing to fade: the call reports completion at once, even with a
    // fade requested, and leaves the voices idle.
    EXPECT_TRUE(c.car->ReleaseSound(0.1f, true)) << "detached";
    EXPECT_EQ(c.car->soundState, 1u);
    EXPECT_EQ(c.layers[0].state, SoundVoice::kIdle);

    c.SetUp();
    c.car->ignitionVoice = c.pool.Play(SoundHandleFromWords(50, 51), MixChannelAccessor{0, 0});
    // Without a fade the step length plays no part; a single call stops the voices and clears the
    // handles and lists.
    EXPECT_TRUE(c.car->ReleaseSound(0.1f, false));
    EXPECT_EQ(c.car->soundState, 1u);
    EXPECT_EQ(c.car->ignitionVoice, 0u);
    EXPECT_EQ(c.poolVoices[0].state, SoundVoice::kStopping);
    EXPECT_EQ(c.layers[1].state, SoundVoice::kStopping);
    EXPECT_EQ(c.car->layerVoiceCount, 0u);
    EXPECT_EQ(c.car->submixVoice, nullptr);
    EXPECT_EQ(c.car->distortionVoiceCount, 0u) << "the reserved voices went back with the set";
    EXPECT_EQ(c.car->eqVoiceCount, 0u);
    EXPECT_EQ(c.car->secondVoicePool, nullptr);
    EXPECT_EQ(c.car->engineVoicePool, nullptr);
    EXPECT_EQ(c.car->limiterVoice, 0u);
    EXPECT_EQ(c.car->soundSetUp, 0);
}

// --- One-shots --------------------------------------------------------------------------------

struct OneShotCar : SoundCar
{
    OneShotCar()
    {
        // Binding comes first because the one-shots need a car whose sound is set up; the tuning
        // and levels set after it are read when a step runs.
        SetUp();
        engine.limits.z = 2.0f; // every pop test passes
        records.sets[1].popLevel = 0.5f;
        records.sets[1].crackleLevel = 0.25f;
        Run(EPowertrainState::InGear, 5000.0f);
        // Equal previous and current rpm mean steady revs, so no crackle mixes with the pops
        // unless a test lowers them.
        car->previousRpm.x = 5000.0f;
    }
    // One update of 0.1 s with a volume scale of 2, so the pop level 0.5 plays at 1.0 and the
    // crackle level 0.25 at 0.5.
    void Step() { car->UpdateEngineOneShots(Vector4Splat<float>(0.1f), Vector4Splat<float>(2.0f), &records.sets[1], &pool); }
    // Ends the pool's voices but does not touch the car's handles, which the car drops by itself
    // during its next update.
    void EndOneShots()
    {
        for (SoundVoice& v : poolVoices)
            FinishTestVoice(v);
    }
};

TEST(EngineSoundOneShots, PopsCycleThroughTheListAndAtMostTwoPlay)
{
    OneShotCar c;
    uint32_t played[4] = {};
    c.Step();
    EXPECT_EQ(c.car->popPlayedThisStep, 1);
    // The entry is noted right after the step, because the pool hands the same voice out again
    // once it has ended.
    played[0] = c.poolVoices[0].sound.entry.Raw();
    EXPECT_EQ(c.poolVoices[0].level, 1.0f) << "pop level times the volume scale";
    c.Step();
    played[1] = c.poolVoices[1].sound.entry.Raw();
    EXPECT_EQ(c.car->oneShotCount, 2u);
    c.Step();
    EXPECT_EQ(c.car->popPlayedThisStep, 0) << "two already play";
    // Both end: their handles are dropped at the end of the next step, which frees the slots for
    // the step after.
    c.EndOneShots();
    // When this step decides on a pop, both old handles still count, so none plays; they are
    // dropped only afterwards.
    c.Step();
    EXPECT_EQ(c.car->oneShotCount, 0u);
    EXPECT_EQ(c.car->popPlayedThisStep, 0);
    c.Step();
    EXPECT_EQ(c.car->oneShotCount, 1u);
    played[2] = c.poolVoices[0].sound.entry.Raw();
    c.Step();
    played[3] = c.poolVoices[1].sound.entry.Raw();
    // Steps that play nothing do not advance the cycle: after two such steps the third pop
    // follows, and then the list starts over.
    const uint32_t expected[4] = {1, 2, 3, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(played[i], expected[i]) << i;
    EXPECT_EQ(c.car->oneShotCount, 2u);
}

TEST(EngineSoundOneShots, APopThePoolCannotPlayIsNotCountedAsPlayed)
{
    OneShotCar c;
    // A pool without voices: the pop's play gets no handle.
    VoicePool empty;
    c.car->UpdateEngineOneShots(Vector4Splat<float>(0.1f), Vector4Splat<float>(2.0f), &c.records.sets[1], &empty);
    EXPECT_EQ(c.car->popPlayedThisStep, 0);
    EXPECT_EQ(c.car->oneShotCount, 0u);
    c.car->UpdateEngineOneShots(Vector4Splat<float>(0.1f), Vector4Splat<float>(2.0f), &c.records.sets[1], nullptr);
    EXPECT_EQ(c.car->popPlayedThisStep, 0) << "no pool at all";
    EXPECT_EQ(c.car->oneShotCount, 0u);
    // The two refused pops leave nothing behind that blocks a later one, so the next step with a
    // working pool plays.
    c.Step();
    EXPECT_EQ(c.car->popPlayedThisStep, 1) << "the car's own pool plays it";
}

TEST(EngineSoundOneShots, NoPopAtOrBelow4000RpmOrWhileBoostingAndOneWhenBoostEnds)
{
    OneShotCar c;
    // The rpm rule is strict: exactly 4000 gives no pop although the threshold lets every test
    // pass.
    c.Run(EPowertrainState::InGear, 4000.0f);
    c.car->previousRpm.x = 9000.0f;
    c.Step();
    EXPECT_EQ(c.car->oneShotCount, 0u);

    // The module is large: never on the stack.
    auto owned = std::make_unique<GameLogicModuleData>();
    GameLogicModuleData& logic = *owned;
    // The car is found by its number: record 2 carries car 5, matching raceCarIndex below. The
    // boost flag is then read from nitrous record 2, the competitor's slot, not from record 5.
    logic.competitors.records[2].car = 5;
    logic.competitors.records[2].active = 1;
    logic.nitrous.records[2].boostHeld = 1;
    GameLogicModuleState state(&logic);
    GetVehicleSoundLinks().gameLogic = &state;
    c.car->raceCarIndex = 5;
    c.Run(EPowertrainState::InGear, 5000.0f);
    c.car->previousRpm.x = 5000.0f;
    c.Step();
    EXPECT_EQ(c.car->oneShotCount, 0u) << "no pops while boosting";
    EXPECT_EQ(c.car->wasBoosting, 1);

    c.engine.limits.z = -100.0f; // no pop passes the test by itself
    // The pop comes from the change between steps: wasBoosting is still 1 while boostHeld is now
    // 0. The step then clears wasBoosting, so the following one plays nothing.
    logic.nitrous.records[2].boostHeld = 0;
    c.Step();
    EXPECT_EQ(c.car->popPlayedThisStep, 1) << "the nitrous-end pop";
    EXPECT_EQ(c.car->wasBoosting, 0);
    c.Step();
    EXPECT_EQ(c.car->popPlayedThisStep, 0);
    // The link points to a local of this test and must not outlive it.
    GetVehicleSoundLinks().gameLogic = nullptr;
}

TEST(EngineSoundOneShots, CracklesOnFallingRevsWithLowLoad)
{
    OneShotCar c;
    // Pops are ruled out, so a one-shot that plays here has to be a crackle.
    c.engine.limits.z = -100.0f;
    c.records.behaviour->crackleProbability = 2.0f;
    c.car->powertrain.demand.x = 0.0f;
    // x is the rpm of the last step and y the seconds since the last crackle. Going from 5500 to
    // 5000 makes the revs fall, and 3 s have passed. A crackle sets y back to 0, and later steps
    // count it up again.
    c.car->previousRpm = Vector4{5500.0f, 3.0f, 0.0f, 0.0f};
    c.Step();
    EXPECT_EQ(c.car->oneShotCount, 1u);
    EXPECT_EQ(c.poolVoices[0].sound.entry.Raw(), 11u);
    EXPECT_EQ(c.poolVoices[0].level, 0.5f);
    EXPECT_EQ(c.car->previousRpm.y, 0.0f);
    EXPECT_EQ(c.car->previousRpm.x, 5000.0f);
    c.Step();
    EXPECT_NEAR(c.car->previousRpm.y, 0.1f, 1e-6f) << "steady revs: no crackle";
    c.car->powertrain.demand.x = 0.9f;
    // The revs fall again exactly as in the first step, so the load of 0.9 is the difference that
    // is tested.
    c.car->previousRpm.x = 5500.0f;
    c.Step();
    EXPECT_EQ(c.car->oneShotCount, 1u) << "load at or above 0.5";
}

// --- Continuous models ------------------------------------------------------------------------

TEST(EngineSoundShared, IgnitionVoiceWhileStartingAndLayerLevels)
{
    SoundCar c;
    c.SetUp();
    SoundSamplePair ignition{60, 61};
    // The link's sample takes precedence over the vehicle's own ignition pair, whose first word is
    // 50; the voice found below plays 60.
    GetVehicleSoundLinks().competitorIgnition = &ignition;
    c.Run(EPowertrainState::IgnitionOn, 0.0f);
    c.car->UpdateSharedEngineSound(Vector4Splat<float>(0.1f), &c.records.sets[1], &c.pool);
    ASSERT_NE(c.car->ignitionVoice, 0u);
    SoundVoice* voice = c.pool.FindVoice(c.car->ignitionVoice);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->sound.entry.Raw(), 60u);

    // Leaving the ignition state gives up the handle but lets the sample fade out over 0.25 s. The
    // voice pointer from before still shows that fade, as the voice belongs to the SoundCar.
    c.Run(EPowertrainState::InGear, 4000.0f);
    c.car->clutch.state.x = 1.0f;
    c.records.behaviour->idleLevelFactor = 1.0f;
    // The two layers play pairs one and three, so they take the x and z lanes: 0.5 and 0.25. A
    // closed clutch, an idle factor of 1 and the neutral tuning words leave the engine level at 1.
    c.engine.tuning.V = Vector4{0.5f, 0.0f, 0.25f, 0.0f};
    c.records.mix->balance = 0.0f;
    c.records.mix->level = 0.5f;
    c.records.sets[1].mixFactor1 = 0.8f;
    c.records.sets[1].mixFactor2 = 0.8f;
    c.engine.tuning.G = Vector4Splat<float>(1.0f);
    c.car->powertrain.demand.x = 1.0f;
    c.car->UpdateSharedEngineSound(Vector4Splat<float>(0.1f), &c.records.sets[1], &c.pool);
    EXPECT_EQ(c.car->ignitionVoice, 0u);
    EXPECT_EQ(voice->fadeDuration, 0.25f);
    EXPECT_EQ(voice->fadeMode, SoundVoice::kFadeOutStop);
    EXPECT_FLOAT_EQ(c.layers[0].level, 0.5f);
    EXPECT_FLOAT_EQ(c.layers[1].level, 0.25f);
    EXPECT_FLOAT_EQ(c.eq[0].level, 2.0f * 0.5f * 0.8f) << "levelA = 2 b1 f1 with b0 = 0";
    EXPECT_EQ(c.eq[1].level, 0.0f);
    // n = 0.5 (4000 of 1000..7000 with offset 0): c = 0.2 + 0.6 * 0.125.
    EXPECT_FLOAT_EQ(c.layers[0].jitter, 0.275f);
    GetVehicleSoundLinks().competitorIgnition = nullptr;
}

TEST(EngineSoundShared, DrivetrainOffSilencesTheLayers)
{
    SoundCar c;
    c.SetUp();
    c.Run(EPowertrainState::Off, 0.0f);
    // 0.6 s is past the half second of headroom. With V at 1 in every lane, the silence can come
    // from nothing but the drivetrain state.
    c.car->powertrain.offTime = 0.6f;
    c.engine.tuning.V = Vector4Splat<float>(1.0f);
    c.car->UpdateSharedEngineSound(Vector4Splat<float>(0.1f), &c.records.sets[1], &c.pool);
    EXPECT_EQ(c.layers[0].level, 0.0f);
    EXPECT_EQ(c.layers[1].level, 0.0f);
}

TEST(EngineSoundShared, AMissingDefinitionFieldReadsAsZero)
{
    // The definition lacks every field: the layer gain is 0, so the start ramp adds nothing.
    SoundCar c(false, 0);
    // The value is present in the instance, but without a definition entry its place is not known,
    // so reading it gives 0.
    c.records.SetField(0, 1.0f);
    EXPECT_EQ(c.records.record->ReadField(VehicleSoundFields::kLayerGain), 0.0f);
    SoundCar d;
    d.records.SetField(0, 0.75f);
    EXPECT_EQ(d.records.record->ReadField(VehicleSoundFields::kLayerGain), 0.75f);
    // A field whose value would lie past the instance reads 0 as well.
    d.records.record->instanceBytes = 2;
    // The float needs four bytes and the instance now claims two, so the read is refused rather
    // than cut short.
    EXPECT_EQ(d.records.record->ReadField(VehicleSoundFields::kLayerGain), 0.0f);

    c.SetUp();
    // Idle rpm gives n = 0 and the timbre curve its upper end, 0.8. A gain of 1 taken from the
    // undefined field would have raised n and lowered that value.
    c.Run(EPowertrainState::InGear, 1000.0f);
    c.car->UpdateSharedEngineSound(Vector4Splat<float>(0.1f), &c.records.sets[1], &c.pool);
    EXPECT_EQ(c.layers[0].jitter, 0.8f) << "n = 0: no ramp offset";
}

TEST(EngineSoundPlayer, IgnitionHandsOnAtNinetyPercentOfTheSample)
{
    SoundCar c(true);
    c.SetUp();
    c.records.data->ignitionDuration = 2.0f;
    c.records.sets[1].ignitionLevel = 0.7f;
    c.Run(EPowertrainState::IgnitionOn, 0.0f);
    // The first update starts the sample and leaves its time at 0; counting begins with the next
    // one.
    c.car->UpdatePlayerEngineSound(Vector4Splat<float>(0.1f), Vector4Splat<float>(1.0f), &c.records.sets[1], &c.pool);
    const uint32_t handle = c.car->ignitionVoice;
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(c.pool.FindVoice(handle)->level, 0.7f);
    EXPECT_EQ(c.car->ignitionTime.x, 0.0f);
    // The bound of 100 keeps the loop finite if the state never changes.
    int steps = 0;
    while (c.car->powertrain.state == EPowertrainState::IgnitionOn && steps < 100)
    {
        c.car->UpdatePlayerEngineSound(Vector4Splat<float>(0.1f), Vector4Splat<float>(1.0f), &c.records.sets[1], &c.pool);
        ++steps;
    }
    // The hand-over comes at 0.9 * 2.0 s = 1.8 s, which is 18 steps of 0.1 s. The sound update
    // itself then sets the powertrain to Cranking, so the length of the sample decides how long
    // the ignition lasts.
    EXPECT_EQ(steps, 18);
    EXPECT_NEAR(c.car->ignitionTime.x, 1.8f, 1e-5f);
    EXPECT_EQ(c.car->powertrain.state, EPowertrainState::Cranking);
    EXPECT_EQ(c.car->ignitionVoice, 0u);
    EXPECT_NE(c.pool.FindVoice(handle), nullptr) << "the ignition plays on";

    // Leaving state 1 early stops the ignition at once.
    SoundCar d(true);
    d.SetUp();
    d.records.data->ignitionDuration = 2.0f;
    d.Run(EPowertrainState::IgnitionOn, 0.0f);
    d.car->UpdatePlayerEngineSound(Vector4Splat<float>(0.1f), Vector4Splat<float>(1.0f), &d.records.sets[1], &d.pool);
    const uint32_t early = d.car->ignitionVoice;
    // The state is changed from outside before the 1.8 s are over, so the sample is stopped
    // instead of being left to play on as in the hand-over.
    d.Run(EPowertrainState::Off, 0.0f);
    d.car->UpdatePlayerEngineSound(Vector4Splat<float>(0.1f), Vector4Splat<float>(1.0f), &d.records.sets[1], &d.pool);
    ASSERT_NE(d.pool.FindVoice(early), nullptr);
    EXPECT_EQ(d.pool.FindVoice(early)->state, SoundVoice::kStopping);
    EXPECT_EQ(d.car->ignitionVoice, 0u);

    // Without a pool nothing plays and the engine is not handed on.
    SoundCar e(true);
    e.SetUp();
    e.Run(EPowertrainState::IgnitionOn, 0.0f);
    // The ignition duration here is 0, so 90 percent of it has passed from the start. The state
    // still stays, because the hand-over depends on an ignition voice that is playing.
    e.car->UpdatePlayerEngineSound(Vector4Splat<float>(0.1f), Vector4Splat<float>(1.0f), &e.records.sets[1], nullptr);
    EXPECT_EQ(e.car->ignitionVoice, 0u);
    EXPECT_EQ(e.car->powertrain.state, EPowertrainState::IgnitionOn);
}

TEST(EngineSoundPlayer, LimiterLayersHighSpeedVoiceAndSubmixDrive)
{
    SoundCar c(true);
    c.SetUp();
    c.Run(EPowertrainState::InGear, 7000.0f);
    c.car->powertrain.limiterHit = 1;
    c.engine.tuning.V = Vector4{1.0f, 1.0f, 1.0f, 1.0f};
    c.engine.tuning.B = Vector4{3.0f, 4.0f, 0.0f, 1.0f};
    c.records.behaviour->idleLevelFactor = 1.0f;
    c.car->clutch.state.x = 1.0f;
    c.car->handling.aero.topSpeed = 100.0f;
    // 40 of a top speed of 100 is a share of 0.4, so the high-speed voice has to stay silent.
    c.car->signedSpeedMph = Vector4Splat<float>(40.0f); // below 0.45 of the top speed
    // The player's layer levels are blended from their previous values, so those are needed to
    // work out the targets afterwards.
    const float before[2] = {c.layers[0].level, c.layers[1].level};
    c.car->UpdatePlayerEngineSound(Vector4Splat<float>(0.1f), Vector4Splat<float>(1.0f), &c.records.sets[1], &c.pool);
    ASSERT_NE(c.car->limiterVoice, 0u);
    // The limiter sample plays in the car's second pool, although the update is given the engine
    // pool.
    SoundVoice* limiter = c.second.FindVoice(c.car->limiterVoice);
    ASSERT_NE(limiter, nullptr);
    EXPECT_EQ(limiter->level, 2.0f);
    EXPECT_EQ(c.submix.values[1], 1.0f);
    EXPECT_EQ(c.submix.values[5], 1.0f);
    EXPECT_EQ(c.submix.values[7], 0.0f);
    EXPECT_EQ(c.submix.values[2], 11.0f);
    EXPECT_EQ(c.submix.values[3], 3.0f);
    EXPECT_EQ(c.submix.values[6], 2.0f) << "kept from the set-up";
    EXPECT_EQ(c.submix.level, 1.58f);
    EXPECT_EQ(c.layers[4].level, 0.0f) << "silent up to 0.75 of the top speed";
    // Layer targets with the load mix m: 1 and 3 m, 2 and 4 (1 - m).
    // Each level moved a quarter of the way to its target.
    const float m = before[0] + (c.layers[0].level - before[0]) / 0.25f;
    // Undoes the blend: a level that moved by 0.1 at a rate of 0.25 was heading for a target 0.4
    // away. As the two targets are m and 1 - m, their relation can be checked without knowing the
    // load mix itself.
    const float target1 = before[1] + (c.layers[1].level - before[1]) / 0.25f;
    EXPECT_NEAR(target1, 1.0f - m, 1e-5f);
}

TEST(EngineSoundPlayer, ACrackleDucksTheDoubledSecondChain)
{
    SoundCar c(true);
    c.SetUp();
    c.records.sets[1].mixFactor2 = 0.5f;
    c.engine.tuning.G = Vector4Splat<float>(1.0f);
    c.Run(EPowertrainState::InGear, 3000.0f);
    // A last crackle one second ago is too old to duck anything, so this update gives the plain
    // level.
    c.car->previousRpm.y = 1.0f;
    c.car->UpdatePlayerEngineSound(Vector4Splat<float>(0.1f), Vector4Splat<float>(1.0f), &c.records.sets[1], &c.pool);
    const float plain = c.eq[1].level;
    EXPECT_FLOAT_EQ(plain, 0.5f) << "no spool fields: (0 + 1) f2";
    // The upshift state doubles the second chain, from 0.5 to 1.0.
    c.Run(EPowertrainState::UpshiftChange, 3000.0f);
    c.car->UpdatePlayerEngineSound(Vector4Splat<float>(0.1f), Vector4Splat<float>(1.0f), &c.records.sets[1], &c.pool);
    EXPECT_FLOAT_EQ(c.eq[1].level, 2.0f * plain);
    // With a crackle only 0.15 s old, the doubled level is held to 0.7 of itself: 2 * 0.7 = 1.4
    // times the plain level, or 0.7.
    c.car->previousRpm.y = 0.15f;
    c.car->UpdatePlayerEngineSound(Vector4Splat<float>(0.1f), Vector4Splat<float>(1.0f), &c.records.sets[1], &c.pool);
    EXPECT_FLOAT_EQ(c.eq[1].level, 1.4f * plain);
}

TEST(EngineSoundPlayer, DelayLineVoicesFollowTheRaceCarSettings)
{
    SoundCar c(true);
    c.SetUp();
    EngineVoiceSettings a;
    a.position = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    a.level = 0.5f;
    a.value1 = 10.0f;
    a.value2 = 20.0f;
    a.value3 = 30.0f;
    a.value4 = 40.0f;
    // The copy differs in its level alone, so the second voice's 0.25 proves that it follows the
    // second settings.
    EngineVoiceSettings b = a;
    b.level = 0.25f;
    GetVehicleSoundLinks().voiceSettingsA = &a;
    GetVehicleSoundLinks().voiceSettingsB = &b;
    // The settings are read through the links at the time of this call, so both links have to be
    // set first.
    c.car->UpdateDelayLineVoices();
    EXPECT_EQ(c.delayLine[0].Position().y, 2.0f);
    EXPECT_EQ(c.delayLine[0].level, 0.5f);
    EXPECT_EQ(c.delayLine[1].level, 0.25f);
    EXPECT_EQ(c.delayLine[0].values[0], 10.0f);
    EXPECT_EQ(c.delayLine[0].values[1], 20.0f);
    EXPECT_EQ(c.delayLine[0].values[2], 40.0f) << "parameter 3 takes the fourth value";
    // The third and fourth values change places on the way to the voice: slot 2 holds 40 and slot
    // 3 holds 30.
    EXPECT_EQ(c.delayLine[0].values[3], 30.0f);
    // Both settings are locals of this test, so the links are cleared before they go out of scope.
    GetVehicleSoundLinks().voiceSettingsA = nullptr;
    GetVehicleSoundLinks().voiceSettingsB = nullptr;
}
} // namespace engine_sound_test
