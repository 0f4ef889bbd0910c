// The traffic sounds: which vehicles near the local car get one of the six voices.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>

#include "audio/audio_module.h"
#include "audio/voices/sample_voices.h"
#include "resource/loader/resource_entry.h"
#include "traffic/traffic_job_test_support.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"

namespace traffic_sounds_test
{
using KoMathVPU::Vector4;

// Runs TrafficSystem::UpdateVoices against a small built world and checks the slots and pool
// voices it leaves. SetUp puts the local car at the origin with a vehicle, gives model 0 its own
// sound and empties the slots; Sounding then adds vehicles that ask for sounds. A test calls
// UpdateVoices once per simulated frame and looks up the results with SlotOf and VoiceOf. Slots
// and pool carry over from one call to the next, so later checks in a test depend on its earlier
// frames.
class TrafficSoundTest : public traffic_test::TrafficJobTest
{
protected:
    void SetUp() override
    {
        TrafficJobTest::SetUp();
        ModuleDirectory& d = GetModuleDirectory();
        d.SetHandleSlot(HandleSlot::VehicleWorld, &worldHandle);
        d.SetHandleSlot(HandleSlot::Audio, &audioHandle);
        for (int32_t& slot : world->simWorld.raceCarSlots)
            slot = -1;
        world->simWorld.entries = entries;
        // Entry 3 and the car slot pointing at it make the local car count as driving a vehicle;
        // with -1 in that slot UpdateVoices returns early.
        entries[3] = {1, VehicleSimWorld::kKindRaceCar, car.get()};
        world->simWorld.raceCarSlots[kLocalCar] = 3;
        LocalCar(true, {0.0f, 0.0f, 0.0f, 1.0f});
        // Four different values, so a test can tell which kind's settings, and which of the two
        // words, reached the voice.
        audio->trafficVoiceSettings[0][0] = 0x11;
        audio->trafficVoiceSettings[0][1] = 0x12;
        audio->trafficVoiceSettings[1][0] = 0x21;
        audio->trafficVoiceSettings[1][1] = 0x22;
        // Model 0 has its own sound, model 1 none; the shared sound is loaded.
        bankEntries = builder.Take<ResourceEntry>(2);
        S().modelSounds[0].entry.Set(&bankEntries[0]);
        S().modelSounds[0].offset = 0x40;
        S().modelSounds[1] = {};
        S().sharedSoundBank.entry.Set(&bankEntries[1]);
        S().sharedSoundBank.offset = 0x80;
        // Lifts the model by 0.5 m, which cancels the -0.5 that Sounding writes. The render height
        // is then 0 and, with the car at the origin, the distance equals z exactly, as the test at
        // the radius needs.
        S().modelLocalMatrices[0] = {{{1.0f, 0.0f, 0.0f, 0.0f},
                                      {0.0f, 1.0f, 0.0f, 0.0f},
                                      {0.0f, 0.0f, 1.0f, 0.0f},
                                      {0.0f, 0.5f, 0.0f, 1.0f}}};
        S().modelLocalMatrices[1] = S().modelLocalMatrices[0];
        // Twelve voices for six slots leave room for voices still stopping while new ones start.
        for (uint32_t i = 0; i < 12; ++i)
            poolPointers[i] = &poolVoices[i];
        S().voicePool.SetVoices(poolPointers, 12, true);
        // The same empty state that FreeSlot writes, so each slot starts out free.
        for (TrafficVoiceSlot& slot : S().voiceSlots)
            slot = {FLT_MAX, 0, 409, 2};
        system->simClock.timeUs = 7250000;
    }
    // An alive vehicle `distance` metres along +z from the local car, asking for sounds.
    void Sounding(uint32_t i, float distance, uint16_t lampBits, uint8_t model = 0)
    {
        TrafficVehicle& v = S().vehicles[i];
        // Reset comes first because it overwrites the model and flags set below.
        v.Reset();
        v.flags = TrafficVehicle::kInUse;
        v.model = model;
        v.lampFlags = lampBits;
        // The z velocity is the vehicle's index, so a voice shows which vehicle it follows.
        v.velocity = {1.0f, 0.0f, float(i), 0.0f};
        S().alive.Set(i);
        KoMathVPU::Matrix44& m = S().worldMatrices[i];
        m.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        // The render position is 0.5 m up: the distance is measured from it.
        m.rows[3] = {0.0f, -0.5f, distance, 1.0f};
    }
    // The slot whose voice follows vehicle i with that kind; -1 when none does.
    int32_t SlotOf(uint32_t vehicle, uint32_t kind) const
    {
        for (uint32_t k = 0; k < TrafficLimits::kVoiceSlots; ++k)
            if (S().voiceSlots[k].vehicle == vehicle && S().voiceSlots[k].kind == kind &&
                S().voiceSlots[k].voiceHandle != 0)
                return int32_t(k);
        return -1;
    }
    const TrafficSystem& S() const { return traffic->system; }
    TrafficSystem& S() { return traffic->system; }
    // The plays the pool has started (its counter starts at 1).
    uint32_t Plays() const { return S().voicePool.counter - 1; }
    const SoundVoice* VoiceOf(int32_t slot) const
    {
        return slot < 0 ? nullptr : S().voicePool.FindVoice(S().voiceSlots[slot].voiceHandle);
    }

    std::unique_ptr<VehicleWorldModule> world = std::make_unique<VehicleWorldModule>();
    // Has to be declared after world: members are initialised in declaration order, and the handle
    // takes the raw pointer world owns.
    ModuleHandle worldHandle{world.get()};
    std::unique_ptr<AudioModule> audio = std::make_unique<AudioModule>();
    ModuleHandle audioHandle{audio.get()};
    VehicleEntry entries[VehicleSimWorld::kEntryCount] = {};
    std::unique_ptr<RaceCarPhysicsObject> car = std::make_unique<RaceCarPhysicsObject>();
    ResourceEntry* bankEntries = nullptr;
    SampleVoice poolVoices[12];
    SoundVoice* poolPointers[12] = {};
};

TEST_F(TrafficSoundTest, OwnSoundsComeFirstAndAtMostTwoSharedSoundsStartInAFrame)
{
    // Bit 0x02 asks for the own sound, 0x04 for the shared one. Vehicles 10 to 14 make two own and
    // four shared candidates, just the six that are passed on.
    Sounding(10, 20.0f, 0x02 | 0x04); // both
    Sounding(11, 30.0f, 0x02);
    Sounding(12, 40.0f, 0x04);
    Sounding(13, 50.0f, 0x04);
    Sounding(14, 60.0f, 0x04);
    Sounding(15, 5.0f, 0x01 | 0x08); // asks for nothing
    // A copy taken before the call, to replay the same draws for the expected pitches.
    ShakeRandom draws = S().randomB;
    S().UpdateVoices();
    struct Expected
    {
        // Listed in the order the voices start, own sounds by distance and then shared ones, since
        // each pass of the loop below takes the next draw.
        uint32_t vehicle, kind;
    } started[] = {{10, 0}, {11, 0}, {10, 1}, {12, 1}};
    for (const Expected& e : started)
    {
        SCOPED_TRACE(e.vehicle * 10 + e.kind);
        const int32_t slot = SlotOf(e.vehicle, e.kind);
        ASSERT_GE(slot, 0);
        const SoundVoice* voice = VoiceOf(slot);
        ASSERT_NE(voice, nullptr);
        EXPECT_FLOAT_EQ(S().voiceSlots[slot].startTime, 7.25f);
        // The pitch from the next value of generator B's ring.
        EXPECT_FLOAT_EQ(voice->pitch, (draws.NextFloat() - 1.0f) * 0.6f + 0.7f);
        EXPECT_GE(voice->pitch, 0.7f);
        EXPECT_LT(voice->pitch, 1.3f);
        const DovResource::THandle& bank = e.kind == 0 ? S().modelSounds[0] : S().sharedSoundBank;
        EXPECT_EQ(voice->sound.entry.Raw(), bank.entry.Raw());
        EXPECT_EQ(voice->sound.offset, bank.offset);
        EXPECT_EQ(voice->channel.offset, e.kind == 0 ? 0x11u : 0x21u);
        EXPECT_EQ(voice->channel.valid, e.kind == 0 ? 0x12u : 0x22u);
        EXPECT_EQ(voice->state, SoundVoice::kStarting);
        KoMathVPU::Matrix44 m;
        S().GetVehicleMatrix(&m, e.vehicle);
        EXPECT_EQ(voice->transform.rows[3].z, m.rows[3].z);
        EXPECT_EQ(voice->transform.rows[3].y, 0.0f) << "the render matrix";
        EXPECT_EQ(voice->velocity.z, float(e.vehicle));
    }
    EXPECT_EQ(SlotOf(13, 1), -1) << "the third shared sound waits";
    // Equal positions show four draws for four voices: vehicles 13 and 14, held back, took none.
    EXPECT_EQ(S().randomB.index, draws.index);
    EXPECT_EQ(Plays(), 4u);
    // The next frame the other two start; the four playing keep their voices.
    const uint32_t kept = S().voiceSlots[SlotOf(10, 0)].voiceHandle;
    // The start limit is counted anew in each call, so both waiting sounds fit into this one.
    S().UpdateVoices();
    EXPECT_GE(SlotOf(13, 1), 0);
    EXPECT_GE(SlotOf(14, 1), 0);
    EXPECT_EQ(S().voiceSlots[SlotOf(10, 0)].voiceHandle, kept);
    EXPECT_EQ(Plays(), 6u);
}

TEST_F(TrafficSoundTest, AVehicleLeavingTheRadiusLosesItsVoiceAtTheEndOfTheFrame)
{
    Sounding(10, 20.0f, 0x02);
    Sounding(11, 1499.0f, 0x02);
    Sounding(12, 1500.0f, 0x02);
    S().UpdateVoices();
    const int32_t near = SlotOf(10, 0), edge = SlotOf(11, 0);
    ASSERT_GE(near, 0);
    ASSERT_GE(edge, 0);
    EXPECT_EQ(SlotOf(12, 0), -1) << "exactly at the radius is outside";
    // Saved now, because freeing the slot sets its handle to 0 and the voice could not be looked
    // up afterwards.
    const uint32_t handle = S().voiceSlots[edge].voiceHandle;
    S().worldMatrices[11].rows[3].z = 1600.0f;
    S().UpdateVoices();
    // Stopping does not remove the voice from the pool at once, so the saved handle still finds
    // it.
    ASSERT_NE(S().voicePool.FindVoice(handle), nullptr);
    EXPECT_EQ(S().voicePool.FindVoice(handle)->state, SoundVoice::kStopping) << "stopped";
    EXPECT_EQ(S().voiceSlots[edge].startTime, FLT_MAX);
    EXPECT_EQ(S().voiceSlots[edge].voiceHandle, 0u);
    EXPECT_EQ(S().voiceSlots[edge].vehicle, 409u);
    EXPECT_EQ(S().voiceSlots[edge].kind, 2u);
    EXPECT_NE(VoiceOf(near), nullptr);
    // Its sound bit cleared does the same.
    S().vehicles[10].lampFlags = 0;
    S().UpdateVoices();
    EXPECT_EQ(SlotOf(10, 0), -1);
}

TEST_F(TrafficSoundTest, WithoutALocalCarThatDrivesAVehicleNothingChanges)
{
    Sounding(10, 20.0f, 0x02);
    S().UpdateVoices();
    const int32_t slot = SlotOf(10, 0);
    ASSERT_GE(slot, 0);
    const TrafficVoiceSlot before = S().voiceSlots[slot];
    // With the bit cleared a full pass would stop the voice, so an unchanged slot proves that
    // UpdateVoices returned early.
    S().vehicles[10].lampFlags = 0;
    world->simWorld.raceCarSlots[kLocalCar] = -1;
    S().UpdateVoices();
    // The first call had a car without a vehicle. This one gives the vehicle back but makes the
    // car inactive, so each condition is tried alone.
    LocalCar(false);
    world->simWorld.raceCarSlots[kLocalCar] = 3;
    S().UpdateVoices();
    EXPECT_EQ(std::memcmp(&S().voiceSlots[slot], &before, sizeof before), 0) << "kept playing";
    EXPECT_NE(VoiceOf(slot), nullptr);
}

TEST_F(TrafficSoundTest, OnlyTheFirstSixCandidatesCountAndAMissingBankOrSettingSkipsOne)
{
    // Six own-sound candidates of a model without a sound, nearer than one that has one.
    for (uint32_t i = 0; i < 6; ++i)
        Sounding(20 + i, 10.0f + 2.0f * float(i), 0x02, 1);
    // Seventh by distance: the six silent ones at 10 to 20 m fill the places, so this one is not
    // even looked at.
    Sounding(26, 30.0f, 0x02, 0);
    S().UpdateVoices();
    EXPECT_EQ(Plays(), 0u);
    // Fewer of them: the one with a sound plays.
    S().alive.Reset(20);
    // With vehicle 20 gone five silent candidates remain, and vehicle 26 moves up to the sixth
    // place.
    S().UpdateVoices();
    EXPECT_GE(SlotOf(26, 0), 0);
    // A kind whose settings the audio module does not give is skipped too.
    for (uint32_t i = 21; i < 26; ++i)
        S().alive.Reset(i);
    audio->trafficVoiceSettings[1][0] = audio->trafficVoiceSettings[1][1] = 0;
    Sounding(30, 5.0f, 0x04);
    S().UpdateVoices();
    EXPECT_EQ(SlotOf(30, 1), -1);
    // The shared bank missing: the same.
    audio->trafficVoiceSettings[1][0] = 0x21;
    S().sharedSoundBank = {};
    S().UpdateVoices();
    EXPECT_EQ(SlotOf(30, 1), -1);
    // The one play is vehicle 26's, which kept its voice through the later frames; vehicle 30
    // started none.
    EXPECT_EQ(Plays(), 1u);
}

TEST_F(TrafficSoundTest, WithEverySlotBusyTheOldestIsTakenOverForTheFrame)
{
    // Slots 1 and 2 tie at 3.0, and the first of them, slot 1, is the one taken over.
    const float starts[6] = {5.0f, 3.0f, 3.0f, 9.0f, 9.0f, 9.0f};
    for (uint32_t k = 0; k < 6; ++k)
    {
        const uint32_t handle = S().voicePool.Play(S().sharedSoundBank, MixChannelAccessor{3, 4});
        // Vehicles 100 to 105 are not made alive here, so none of these slots gets a candidate of
        // its own.
        S().voiceSlots[k] = {starts[k], handle, 100 + k, 0};
    }
    const uint32_t oldest = S().voiceSlots[1].voiceHandle;
    Sounding(10, 20.0f, 0x02);
    S().UpdateVoices();
    EXPECT_EQ(S().voiceSlots[1].vehicle, 101u) << "the slot keeps its recorded vehicle";
    EXPECT_EQ(S().voiceSlots[1].voiceHandle, oldest) << "and its voice";
    const SoundVoice* voice = S().voicePool.FindVoice(oldest);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->transform.rows[3].z, 20.0f) << "which follows the new vehicle";
    EXPECT_EQ(voice->velocity.z, 10.0f);
    for (uint32_t k : {0u, 2u, 3u, 4u, 5u})
        EXPECT_EQ(S().voiceSlots[k].voiceHandle, 0u) << "not refreshed: stopped, slot " << k;
    // The six are the plays made by the loop that filled the slots.
    EXPECT_EQ(Plays(), 6u) << "no new voice";
}
} // namespace traffic_sounds_test
