/*
 * Drives a race car's engine sound against a small voice pool and checks which sounds play, at
 * what level and for how long. Most tests share a fixture that builds a sound bank, binds a
 * gearbox and calls SetUpSound. They then set engine speed, load, gearbox speed or wheel motion by
 * hand and run an update such as UpdateEngineLayers. Results are read through voice handles looked
 * up in the pool. Tests that need a camera or an audio module swap a handle into the global module
 * directory and put the old one back at the end.
 */
#include "vehicle/race_car_engine_sound.h"

#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "audio/module/voice_set_test_support.h"
#include "audio/voices/sample_voices.h"
#include "physics/rigid_body.h"
#include "racecar/race_car_module.h"
#include "platform/virtual_memory.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/powertrain.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

namespace race_car_engine_sound_test
{
// A race car with a pool of 8 voices and a bank whose forward bands start at 1000, 3000 and 5000
// rpm (on-load sounds 11, 12, 13; off-load 21, 22, 23) and whose reverse band plays 31 and 41.
struct EngineLayerFixture : ::testing::Test
{
    // One block holds the fixture's band tables at its start and the bump test's sound ids from
    // byte 512.
    static constexpr uint32_t kBytes = 4096;
    uint8_t* base = nullptr;
    std::unique_ptr<RaceCarPhysicsObject> car = std::make_unique<RaceCarPhysicsObject>();
    std::unique_ptr<DrivetrainDefinition> drivetrain = std::make_unique<DrivetrainDefinition>();
    RaceCarSoundBank bank;
    VoicePool pool;
    SampleVoice voices[8];
    SoundVoice* voicesPointers[8] = {};

    void SetUp() override
    {
        base = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
        // All four bands lie in one array: the first three are the forward set, the fourth is the
        // reverse set on its own. Each entry gives the start speed, the on-load sound and the
        // off-load sound.
        auto* bands = new (base)
            RaceCarEngineBand[4]{{1000.0f, 11, 21}, {3000.0f, 12, 22}, {5000.0f, 13, 23}, {1000.0f, 31, 41}};
        bank.forwardBands = {reinterpret_cast<const uint32_t*>(bands), 3};
        bank.reverseBands = {reinterpret_cast<const uint32_t*>(bands + 3), 1};
        bank.engineIdleSound = 7;
        bank.layerStartSound = 8;
        GiveTestVoices(pool, voices, voicesPointers);
        // The bank has to be in place before SetUpSound, which gives this car four layers. The car
        // without a bank in RaceCarSingleEngineLayer gets one.
        car->soundBank = &bank;
        drivetrain->Reset();
        drivetrain->gears[1].ratio = KoMathVPU::Vector4{3.0f, 3.0f, 3.0f, 3.0f};
        car->gearbox.Bind(drivetrain.get());
        car->gearbox.gear = 1;
        VehicleVoiceSet set;
        set.engineVoicePool = &pool;
        ASSERT_TRUE(car->SetUpSound(set));
    }
    // The bank's tables point into this block, so nothing may read the bands once it is released.
    void TearDown() override { platform::Release(base, kBytes); }

    // Looks the layer's handle up in the pool, so it gives null while the layer has no voice
    // there.
    const SoundVoice* Layer(uint32_t n) const
    {
        return pool.FindVoice(car->raceEngineSound.engineLayers[n].voice);
    }
};

TEST_F(EngineLayerFixture, StartingPlaysTheIdleSoundAndFourLayersFollowTheBands)
{
    RaceCarEngineSound& e = car->raceEngineSound;
    ASSERT_NE(e.engineSoundObject, nullptr);
    ASSERT_NE(pool.FindVoice(e.engineSoundObject->voice), nullptr);
    EXPECT_EQ(pool.FindVoice(e.engineSoundObject->voice)->sound.entry.Raw(), 7u);
    EXPECT_EQ(e.engineLayerCount, 4u);

    // Halfway from 3000 to 5000 rpm at a quarter load: the first band fades into the second.
    car->engineCues.smoothedEngineSpeed = KoMathVPU::Vector4{4000.0f, 4000.0f, 4000.0f, 4000.0f};
    // The load is the on-load half's share, 0.25, and leaves 0.75 to the off-load half. 4000 rpm
    // lies midway between 3000 and 5000, so each half is split evenly: 0.25 * 0.5 = 0.125 and 0.75
    // * 0.5 = 0.375.
    car->powertrain.demand.x = 0.25f;
    car->UpdateEngineLayers(0.1f);
    const uint32_t sounds[4] = {11, 12, 21, 22};
    const float levels[4] = {0.125f, 0.125f, 0.375f, 0.375f};
    for (uint32_t n = 0; n < 4; ++n)
    {
        ASSERT_NE(Layer(n), nullptr) << n;
        EXPECT_EQ(Layer(n)->sound.entry.Raw(), sounds[n]) << n;
        EXPECT_FLOAT_EQ(Layer(n)->level, levels[n]) << n;
        EXPECT_EQ(e.layerSoundIds[n], sounds[n]);
    }

    // Up a band: the layers move on to the second and third bands' sounds, the second at full.
    const SoundVoice* before = Layer(0);
    car->engineCues.smoothedEngineSpeed.x = 5000.0f;
    car->UpdateEngineLayers(0.1f);
    // The pointer is to a voice slot, not to one playing of a sound, and the slot may have been
    // given to a new sound by now. The check therefore fails only if the slot still sounds with
    // the old sound 11.
    EXPECT_FALSE(StillSounds(*before) && before->sound.entry.Raw() == 11u);
    EXPECT_EQ(e.layerSoundIds[0], 12u);
    EXPECT_EQ(e.layerSoundIds[1], 13u);
    // 5000 rpm is exactly where the third band starts. The second band's sound has the whole
    // on-load share of 0.25 and the third band's sound is still at zero.
    EXPECT_FLOAT_EQ(Layer(0)->level, 0.25f);
    EXPECT_FLOAT_EQ(Layer(1)->level, 0.0f);
    // Past the last band the third band's sound is full from one band's span above it.
    car->engineCues.smoothedEngineSpeed.x = 7000.0f;
    car->UpdateEngineLayers(0.1f);
    // The last span is 5000 - 3000 = 2000 rpm, so the fade is complete at 5000 + 2000 = 7000 rpm.
    EXPECT_FLOAT_EQ(Layer(1)->level, 0.25f);
}

TEST_F(EngineLayerFixture, ReversingReleasesTheLayersAndPlaysTheReverseSet)
{
    RaceCarEngineSound& e = car->raceEngineSound;
    car->engineCues.smoothedEngineSpeed.x = 2000.0f;
    car->UpdateEngineLayers(0.1f);
    // The handle is kept because the layer takes a new voice when the reverse set starts, and the
    // old voice must still be found to check its state.
    const uint32_t forward = e.engineLayers[0].voice;
    // Only the gearbox input speed turns negative. The engine speed stays at 2000 rpm, so the
    // change of set comes from the sign of the input speed.
    car->gearbox.inputSpeed.x = -300.0f;
    car->UpdateEngineLayers(0.1f);
    EXPECT_EQ(e.engineLayerMode, RaceCarEngineSound::kReverse);
    ASSERT_NE(pool.FindVoice(forward), nullptr);
    // The old voice is still in the pool in its stopping state, so the change of direction fades
    // the forward layers out instead of cutting them.
    EXPECT_EQ(pool.FindVoice(forward)->state, SoundVoice::kStopping) << "the forward layers are stopped";
    // Layers 0 and 1 are the on-load half and layers 2 and 3 the off-load half, so the single
    // reverse band fills layers 0 and 2.
    EXPECT_EQ(e.layerSoundIds[0], 31u);
    EXPECT_EQ(e.layerSoundIds[2], 41u);
    // One band: the upper layer of each half stays silent.
    EXPECT_EQ(e.layerSoundIds[1], RaceCarEngineSound::kInvalidSound);
}

TEST_F(EngineLayerFixture, StoppingSilencesTheObjectAndTheLayers)
{
    car->engineCues.smoothedEngineSpeed.x = 4000.0f;
    car->UpdateEngineLayers(0.1f);
    EXPECT_TRUE(car->ReleaseSound(0.0f, false));
    // The loop goes over the voices themselves and not the layer handles, so it covers the idle
    // sound's voice too.
    for (const SoundVoice& v : voices)
        EXPECT_FALSE(StillSounds(v));
    for (uint32_t id : car->raceEngineSound.layerSoundIds)
        EXPECT_EQ(id, RaceCarEngineSound::kInvalidSound);
}

TEST_F(EngineLayerFixture, TheLayerStartAndTheListenerBelongToTheCamerasCar)
{
    // Neither the player flag nor a camera link is set yet, so the start sound is expected to stay
    // silent.
    car->PlayLayerStart();
    EXPECT_EQ(Layer(0), nullptr);
    EXPECT_FALSE(car->IsViewedFromInside());
    car->isPlayerVehicle = 1;
    // The race cars' camera links: an in-car view with listener words (9, 4).
    auto raceCars = std::make_unique<RaceCarModule>();
    ModuleHandle raceCarHandle(raceCars.get());
    ModuleDirectory& d = GetModuleDirectory();
    // The directory outlives this test while the module and its handle are locals, so the old slot
    // value is kept to be put back.
    void* previous = d.GetHandleSlot(HandleSlot::RaceCar);
    d.SetHandleSlot(HandleSlot::RaceCar, &raceCarHandle);
    // Static, so the lambda below can return it without a capture.
    static const uint32_t kWords[2] = {9, 4};
    raceCars->links.cameraInterior = [] { return true; };
    raceCars->links.cameraListenerWords = []() -> const uint32_t* { return kWords; };
    car->PlayLayerStart();
    ASSERT_NE(Layer(0), nullptr);
    EXPECT_EQ(Layer(0)->sound.entry.Raw(), 8u);
    // The two listener words arrive on the voice's channel, the first as the offset and the second
    // as the valid word.
    EXPECT_EQ(Layer(0)->channel.offset, 9u);
    EXPECT_TRUE(car->IsViewedFromInside());
    EXPECT_EQ(Layer(0)->channel.valid, 4u);
    d.SetHandleSlot(HandleSlot::RaceCar, previous);
}

TEST(RaceCarSingleEngineLayer, PlaysTheAudioSidesSoundForTheSlotOrNothingWithAnEmptyTable)
{
    auto car = std::make_unique<RaceCarPhysicsObject>();
    VoicePool pool;
    SampleVoice voices[4];
    SoundVoice* voicesPointers[4] = {};
    GiveTestVoices(pool, voices, voicesPointers);
    VehicleVoiceSet set;
    set.engineVoicePool = &pool;
    ASSERT_TRUE(car->SetUpSound(set));
    // With no sound bank there are no bands to fade between, so one layer plays the audio module's
    // sound.
    ASSERT_EQ(car->raceEngineSound.engineLayerCount, 1u);
    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetHandleSlot(HandleSlot::Audio);
    AudioModule audio;
    ModuleHandle handle(&audio);
    d.SetHandleSlot(HandleSlot::Audio, &handle);
    car->raceCarIndex = 5;
    car->UpdateEngineLayers(0.1f);
    EXPECT_EQ(pool.FindVoice(car->raceEngineSound.engineLayers[0].voice), nullptr) << "no table, no sound";

    const uint32_t table[3] = {70, 71, 72};
    audio.raceCarEngineSounds = table;
    audio.raceCarEngineSoundCount = 3;
    car->UpdateEngineLayers(0.1f);
    const SoundVoice* v = pool.FindVoice(car->raceEngineSound.engineLayers[0].voice);
    ASSERT_NE(v, nullptr);
    // Slot 5 lies past the end of a three-entry table, and the sound expected for it is the last
    // entry, 72.
    EXPECT_EQ(v->sound.entry.Raw(), 72u);
    d.SetHandleSlot(HandleSlot::Audio, saved);
}
} // namespace race_car_engine_sound_test

namespace race_car_engine_sound_test
{
TEST_F(EngineLayerFixture, AWheelReachingTheTopOfItsTravelThumpsOnce)
{
    static const uint32_t bumpIds[2] = {61, 62};
    // The ids go well past the bands at the start of the block, so the bank's band tables stay
    // intact.
    auto* ids = new (base + 512) uint32_t[2]{bumpIds[0], bumpIds[1]};
    bank.bumps = {ids, 2};
    RigidBody chassis;
    chassis.Reset();
    chassis.SetMass(KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 1000.0f});
    RigidBody wheels[4];
    car->chassisBody = &chassis;
    for (uint32_t w = 0; w < 4; ++w)
    {
        wheels[w].Reset();
        // With the rest height at 0 and a travel of 0.3, each wheel starts 0.2 below its top and
        // 0.1 above its bottom.
        wheels[w].position = KoMathVPU::Vector4{float(w), -0.2f, 0.0f, 1.0f};
        car->wheels[w].body = &wheels[w];
        car->wheels[w].restPosition = KoMathVPU::Vector4{float(w), 0.0f, 0.0f, 0.0f};
        car->suspensionTravel[w] = 0.3f;
    }
    // Wheel 1 rises at 3 m/s: 0.2 m below its top, it gets there within the 0.1 s step.
    wheels[1].linearVelocity = KoMathVPU::Vector4{0.0f, 3.0f, 0.0f, 0.0f};
    // Wheel 2 rises slowly and stays inside its travel.
    wheels[2].linearVelocity = KoMathVPU::Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    // Wheel 3 drops at 2 m/s and passes the bottom, 0.1 m below.
    wheels[3].linearVelocity = KoMathVPU::Vector4{0.0f, -2.0f, 0.0f, 0.0f};
    const KoMathVPU::Vector4 dt{0.1f, 0.1f, 0.1f, 0.1f};
    // In this step wheel 1 goes from -0.2 to 0.1 and passes the top at 0. Wheel 2 reaches -0.1 and
    // stays inside. Wheel 3 reaches -0.4 and passes the bottom at -0.3.
    car->UpdateBumpCue(dt);
    const RaceCarEngineSound& e = car->raceEngineSound;
    EXPECT_EQ(e.bumpVoices[0], 0u);
    EXPECT_EQ(e.bumpVoices[2], 0u);
    const SoundVoice* first = pool.FindVoice(e.bumpVoices[1]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->sound.entry.Raw(), 61u);
    // A speed of 3 times the chassis mass of 1000, over the kBumpScale of 10000, gives 0.3. Wheel
    // 3 at a speed of 2 gives 0.2.
    EXPECT_FLOAT_EQ(first->level, 0.3f);
    const SoundVoice* third = pool.FindVoice(e.bumpVoices[3]);
    ASSERT_NE(third, nullptr);
    // The second thump of the step takes the next id in the bank, not the first one again.
    EXPECT_EQ(third->sound.entry.Raw(), 62u);
    EXPECT_FLOAT_EQ(third->level, 0.2f);
    // While its thump plays a wheel gets no other.
    const uint32_t handle = e.bumpVoices[1];
    // Nothing has moved the bodies, so wheel 1 would cross its top again in this step. Only the
    // voice still playing holds back a second thump.
    car->UpdateBumpCue(dt);
    EXPECT_EQ(e.bumpVoices[1], handle);
    // The bodies are locals of this test and the car belongs to the fixture, so the car must not
    // keep pointers to them.
    car->chassisBody = nullptr;
    for (uint32_t w = 0; w < 4; ++w)
        car->wheels[w].body = nullptr;
}
} // namespace race_car_engine_sound_test
