/*
 * Checks which list, voice slot, level and listener word a race car's hit picks, and how the
 * siren's wobble value follows it, by calling the car's own methods and reading back the voices
 * they start. HitFixture numbers its sounds after their lists, so an id read through a slot's
 * handle tells which list was used. UpdateFixture adds a module and one sub-step's inputs, and
 * goes through UpdateHitSounds instead of single calls. Rotation counters, slots and the time
 * since the last sound carry over from call to call, so the table-driven cases that play sounds
 * build a new fixture per row.
 */
#include "racecar/race_car_collision_sound.h"

#include "audio/audio_module.h"
#include "audio/module/voice_set_test_support.h"
#include "audio/voices/sample_voices.h"
#include "platform/virtual_memory.h"
#include "racecar/race_car_module.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

namespace race_car_collision_sound_test
{
using KoMathVPU::Vector4;

// A car at the origin facing +z whose every list holds one sound, id 100 + the list, on a pool
// of 16 voices.
struct HitFixture
{
    // The list entries take the first 152 bytes (19 lists of two words). Tests place their own
    // data at 2048, 3072 and 3584, so a new list that outgrows the first half would overwrite
    // theirs.
    static constexpr uint32_t kBytes = 4096;
    uint8_t* base = nullptr;
    std::unique_ptr<RaceCarRecord> car = std::make_unique<RaceCarRecord>();
    VoicePool pool;
    SampleVoice voices[16];
    SoundVoice* voicesPointers[16] = {};
    MetalCarSoundLists lists;
    CarSoundParameters params;
    CarSoundListener listener;
    AudioModule audio;
    CarSoundContext sound;

    HitFixture()
    {
        // The block has to lie low because the collision box test stores an address inside it in a
        // 32-bit word.
        base = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
        auto* ids = new (base) uint32_t[kCarSoundLists * 2]{};
        for (uint32_t i = 0; i < kCarSoundLists; ++i)
        {
            // An entry is two words, the sound id and a second word left 0, hence the stride of 2.
            // List 11, the bump, gets id 111.
            ids[i * 2] = 100 + i;
            lists.lists[i] = {ids + i * 2, 1};
        }
        GiveTestVoices(pool, voices, voicesPointers);
        car->voicePool = &pool;
        car->worldMatrix.rows[3] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
        car->worldMatrix.rows[2] = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
        // A different first word per category lets a test tell which category a voice was played
        // with: the impact category, 1, gives 11.
        for (uint32_t c = 0; c < kCarSoundCategories; ++c)
            listener.words[c][0] = 10 + c;
        // Contact strengths are compared with these: 5 and 10 divide the kinds, and 2 is the
        // strength a contact has to exceed to be heard.
        params.contactKindThreshold[0] = 5.0f;
        params.contactKindThreshold[1] = 10.0f;
        params.contactThreshold = 2.0f;
        // One value per kind, read at kind - 1, so a wobble value of 0.3 in a test means the hit
        // was taken as kind 3.
        audio.vehicleImpactValues[0] = 0.1f;
        audio.vehicleImpactValues[1] = 0.2f;
        audio.vehicleImpactValues[2] = 0.3f;
        // The two members left out, the surface lookup and the impact environment, stay null: hits
        // here have no surface sounds and leave no dents.
        sound = {&pool, &lists, &params, &listener, &audio};
    }
    // The lists and the test's collision box point into this one block, so none of them may be
    // read after it is released.
    ~HitFixture() { platform::Release(base, kBytes); }

    // The sound id in each slot, 0 for none.
    uint32_t SlotSound(uint32_t slot) const
    {
        // A slot holds a handle, not a voice. Handle 0 finds no voice and gives 0, which cannot be
        // mistaken for a sound because the fixture's ids start at 100.
        const SoundVoice* v = pool.FindVoice(car->voiceSlots[slot]);
        return v != nullptr ? v->sound.entry.Raw() : 0;
    }
};

// Slot 0 takes the main sound, slots 8 and 7 the local car's second and third, and slots 1 and 2
// its debris layers. Behind and beside there is no heavy list, so kind 3 falls back to the medium
// one: 106 for the back, 104 for the side.
TEST(CarHitSoundsTest, TheSideAndKindPickTheLists)
{
    struct Case
    {
        Vector4 point;
        // Sides 0 and 1 are worked out from the point, while 3 holds even for a point straight
        // ahead. The cone row's point lies about 30.5 degrees off +z, as its tangent is 0.51 /
        // 0.866.
        int32_t side;
        uint32_t kind;
        uint8_t flag;
        uint8_t local;
        uint32_t slot0, slot8, slot7, slot1, slot2;
        float audioValue;
    };
    // List ids: A1 100, A2 101, A3 102, B1 103, B2 104, C1 105, C2 106, D1 107, D2 108.
    const Case cases[] = {
        // The side from the hit's direction: ahead, behind, beside; side 1 is derived too.
        {{0.0f, 0.0f, 5.0f, 1.0f}, 0, 1, 0, 0, 100, 0, 0, 0, 0, 0.1f},
        {{0.0f, 0.0f, -5.0f, 1.0f}, 1, 2, 0, 0, 106, 0, 0, 0, 0, 0.2f},
        {{5.0f, 0.0f, 0.0f, 1.0f}, 0, 1, 0, 0, 103, 0, 0, 0, 0, 0.1f},
        // Just outside the front cone counts as a side hit.
        {{0.51f, 0.0f, 0.866f, 1.0f}, 0, 2, 0, 0, 104, 0, 0, 0, 0, 0.2f},
        // A hit at the car's own position comes from the front.
        {{0.0f, 0.0f, 0.0f, 1.0f}, 0, 3, 0, 0, 102, 0, 0, 0, 0, 0.3f},
        // Given sides are kept.
        {{0.0f, 0.0f, 5.0f, 1.0f}, 3, 3, 0, 0, 104, 0, 0, 0, 0, 0.3f},
        // The flag makes any kind heavy; the local car adds the second and third sounds and the
        // debris layers.
        {{0.0f, 0.0f, 5.0f, 1.0f}, 0, 1, 1, 1, 102, 101, 102, 108, 107, 0.3f},
        {{0.0f, 0.0f, -5.0f, 1.0f}, 0, 3, 0, 1, 106, 106, 0, 108, 0, 0.3f},
        {{5.0f, 0.0f, 0.0f, 1.0f}, 0, 3, 0, 1, 104, 103, 0, 108, 0, 0.3f},
        {{5.0f, 0.0f, 0.0f, 1.0f}, 0, 2, 0, 1, 104, 0, 0, 108, 0, 0.2f},
    };
    for (const Case& c : cases)
    {
        // The rotation counters and slots start from zero for each row, so a sound from an earlier
        // row cannot satisfy a later one.
        HitFixture f;
        f.car->isLocalCar = c.local;
        f.car->PlayImpactSound(c.point, 0.75f, f.sound, c.side, c.kind, c.flag);
        SCOPED_TRACE(testing::Message() << "side " << c.side << " kind " << c.kind << " at " << c.point.x
                                        << "," << c.point.z << " local " << int(c.local));
        EXPECT_EQ(f.SlotSound(0), c.slot0);
        EXPECT_EQ(f.SlotSound(8), c.slot8);
        EXPECT_EQ(f.SlotSound(7), c.slot7);
        EXPECT_EQ(f.SlotSound(1), c.slot1);
        EXPECT_EQ(f.SlotSound(2), c.slot2);
        EXPECT_FLOAT_EQ(f.car->impactAudioValue, c.audioValue);
        const SoundVoice* v = f.pool.FindVoice(f.car->voiceSlots[0]);
        ASSERT_NE(v, nullptr);
        // The level passed in reaches the voice unchanged, the 11 is the impact category's
        // listener word, and the voice sits at the hit point instead of the car's origin.
        EXPECT_FLOAT_EQ(v->level, 0.75f);
        EXPECT_EQ(v->channel.offset, 11u);
        EXPECT_FLOAT_EQ(v->Position().z, c.point.z);
    }
}

TEST(CarHitSoundsTest, KindZeroAndEmptyListsPlayNothing)
{
    HitFixture f;
    f.car->impactAudioValue = 0.6f;
    f.car->impactAudioTimer = 2.0f;
    // Kinds 0 and 4 lie on either side of the valid 1 to 3. Both have to return before the wobble
    // is touched, so the 0.6 and 2.0 set above must survive.
    f.car->PlayImpactSound({0.0f, 0.0f, 5.0f, 1.0f}, 1.0f, f.sound, 4, 0, 0);
    f.car->PlayImpactSound({0.0f, 0.0f, 5.0f, 1.0f}, 1.0f, f.sound, 4, 4, 0);
    // The pool's counter stands at 1 before the first sound, so 0 after subtracting one means no
    // voice was started.
    EXPECT_EQ((f.pool.counter - 1), 0u);
    EXPECT_FLOAT_EQ(f.car->impactAudioValue, 0.6f);
    EXPECT_FLOAT_EQ(f.car->impactAudioTimer, 2.0f);

    // Every other list still holds a sound, so silence here shows that this hit read the front
    // light list and found no substitute. The rotation counter must also stay put when the list is
    // empty.
    f.lists.lists[kCarSoundFrontLight].count = 0;
    f.car->PlayImpactSound({0.0f, 0.0f, 5.0f, 1.0f}, 1.0f, f.sound, 4, 1, 0);
    EXPECT_EQ((f.pool.counter - 1), 0u);
    EXPECT_EQ(f.params.counters[kCarSoundFrontLight], 0u);
    // The wobble still follows the hit.
    EXPECT_FLOAT_EQ(f.car->impactAudioValue, 0.1f);
    EXPECT_FLOAT_EQ(f.car->impactAudioTimer, 0.0f);
}

// The counter is raised before it picks. With three entries it gives 1, 2, 3 and 4, which modulo 3
// are the entries 1, 2, 0 and 1, so the ids are 8, 9, 7 and 8. The stored counter is not wrapped
// and ends at 4.
TEST(CarHitSoundsTest, AListRotatesFromTheEntryAfterItsCounter)
{
    HitFixture f;
    auto* ids = new (f.base + 2048) uint32_t[6]{7, 0, 8, 0, 9, 0};
    f.lists.lists[kCarSoundBump] = {ids, 3};
    std::vector<uint32_t> played;
    for (int i = 0; i < 4; ++i)
    {
        f.car->PlayNextCarSound(kCarSoundBump, kCarSoundCategoryBump, 13, {}, 1.0f, f.sound);
        played.push_back(f.SlotSound(13));
    }
    EXPECT_EQ(played, (std::vector<uint32_t>{8, 9, 7, 8}));
    EXPECT_EQ(f.params.counters[kCarSoundBump], 4u);
}

TEST(CarHitSoundsTest, OnlyTheFifteenSlotsStoreAHandle)
{
    HitFixture f;
    f.car->sinceLastSound = 3.0f;
    // The values just outside 0 to 14 and the most negative integer: a slot check without a lower
    // bound would write in front of the array. The sound still plays and still resets the time
    // since the last one.
    for (int32_t slot : {-1, 15, 16, int32_t(0x80000000u)})
    {
        const uint32_t handle = f.car->PlayCarVoice(5, 6, 1, 2, slot, {1.0f, 2.0f, 3.0f, 1.0f}, 0.5f);
        EXPECT_NE(handle, 0u);
        for (uint32_t h : f.car->voiceSlots)
            EXPECT_EQ(h, 0u) << slot;
    }
    EXPECT_FLOAT_EQ(f.car->sinceLastSound, 0.0f);
    // Every slot full still plays, and slot 14 is the last stored.
    for (int32_t slot = 0; slot < 15; ++slot)
        f.car->PlayCarVoice(5, 6, 1, 2, slot, {}, 0.5f);
    EXPECT_NE(f.car->voiceSlots[14], 0u);
    // This is the twentieth sound asked of a pool of 16 voices, and slot 0 is already taken, yet a
    // handle must come back.
    EXPECT_NE(f.car->PlayCarVoice(5, 6, 1, 2, 0, {}, 0.5f), 0u);
}

// A strength of exactly 2 is not above the threshold and gives class 0. For traffic the table
// expects 2.5 on A3, 5 on A2 and 10 on A1. A car that cannot drive plays A3 against traffic
// whatever the strength, but its contact with a race car is unaffected.
TEST(CarHitSoundsTest, AContactSoundsByWhatItTouched)
{
    struct Case
    {
        CarContactPartner partner;
        float strength;
        uint8_t notDrivable;
        uint32_t expectedClass;
        uint32_t slot0;
        uint32_t slot6;
    };
    CarContactPartner traffic;
    traffic.kind = CarContactPartner::kTraffic;
    // Both bytes matter: the first needs bit 1, the value 2, and the second must be set. The
    // half-wrecking partner has the first byte at 1, so bit 1 is clear and it sounds like ordinary
    // traffic.
    CarContactPartner wrecking = traffic;
    wrecking.trafficState[0] = 2;
    wrecking.trafficState[1] = 1;
    CarContactPartner halfWrecking = traffic;
    halfWrecking.trafficState[0] = 1;
    halfWrecking.trafficState[1] = 1;
    CarContactPartner raceCar;
    raceCar.kind = CarContactPartner::kRaceCar;
    CarContactPartner debris;
    // A debris count makes an otherwise silent partner play D3 in slot 6, while the class stays 0
    // because it is neither traffic nor a race car.
    debris.debrisCount = 2;
    CarContactPartner bare;
    // The car is hit from the front: A1 100, A2 101, A3 102, D3 109.
    const Case cases[] = {
        {traffic, 2.0f, 0, 0, 0, 0},         {traffic, 2.5f, 0, 1, 102, 0},  {traffic, 5.0f, 0, 1, 101, 0},
        {traffic, 10.0f, 0, 1, 100, 0},      {traffic, 12.0f, 1, 1, 102, 0}, {wrecking, 12.0f, 0, 1, 102, 0},
        {halfWrecking, 12.0f, 0, 1, 100, 0}, {raceCar, 12.0f, 1, 2, 100, 0}, {raceCar, 7.0f, 0, 2, 101, 0},
        {debris, 12.0f, 0, 0, 0, 109},       {bare, 12.0f, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        HitFixture f;
        SCOPED_TRACE(testing::Message() << "kind " << int(c.partner.kind) << " strength " << c.strength);
        EXPECT_EQ(f.car->PlayContactImpact({0.0f, 0.0f, 4.0f, 1.0f}, c.partner, c.strength, 0.0f, f.sound,
                                           c.notDrivable),
                  c.expectedClass);
        EXPECT_EQ(f.SlotSound(0), c.slot0);
        EXPECT_EQ(f.SlotSound(6), c.slot6);
    }
}

TEST(CarHitSoundsTest, AContactIsLouderWithSpeedBetweenThirtyAndAHundredMph)
{
    CarContactPartner raceCar;
    raceCar.kind = CarContactPartner::kRaceCar;
    // 20, 65 and 120 mph in metres per second.
    const float speeds[] = {8.9408f, 29.0576f, 53.6448f};
    // The level rises in a straight line from 0.25 at 30 mph to 1 at 100 mph and is held at both
    // ends. At 65 mph it is 0.25 + 0.75 * 35 / 70 = 0.625.
    const float levels[] = {0.25f, 0.625f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        HitFixture f;
        f.car->PlayContactImpact({0.0f, 0.0f, 4.0f, 1.0f}, raceCar, 12.0f, speeds[i], f.sound, 0);
        const SoundVoice* v = f.pool.FindVoice(f.car->voiceSlots[0]);
        ASSERT_NE(v, nullptr);
        EXPECT_NEAR(v->level, levels[i], 1e-5f) << i;
    }
}

// The ends are tested before the sides, so a point with x 5 and z 2.6 is side 1 even though it is
// far to the side. The comparison is strict: z 2.5 lies on the box's edge and falls through to the
// sign of x, giving 4.
TEST(CarHitSoundsTest, TheHitSideComesFromTheCollisionBox)
{
    HitFixture f;
    // Without a box only x counts.
    EXPECT_EQ(f.car->GetHitSide({0.0f, 0.0f, 9.0f, 1.0f}), 0u);
    EXPECT_EQ(f.car->GetHitSide({1.0f, 0.0f, 9.0f, 1.0f}), 4u);
    EXPECT_EQ(f.car->GetHitSide({-1.0f, 0.0f, 9.0f, 1.0f}), 3u);

    // A box from z -1.5 to 2.5.
    auto* entry = new (f.base + 3072) ResourceEntry{};
    // The entry keeps the box's address as a 32-bit word, so the cast loses nothing as long as the
    // block was allocated low.
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(f.base + 3584));
    new (f.base + 3584) VehicleCollisionData{{0.0f, 0.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 2.0f, 0.0f}};
    f.car->collisionData.entry = entry;
    f.car->collisionData.offset = 0;
    const struct
    {
        Vector4 point;
        uint32_t side;
    } cases[] = {
        {{5.0f, 0.0f, 2.6f, 1.0f}, 1u},   {{-5.0f, 0.0f, -1.6f, 1.0f}, 2u}, {{0.2f, 0.0f, 2.5f, 1.0f}, 4u},
        {{-0.2f, 0.0f, -1.5f, 1.0f}, 3u}, {{0.0f, 0.0f, 0.0f, 1.0f}, 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.car->GetHitSide(c.point), c.side) << c.point.x << "," << c.point.z;
}

// The part of the ring entry above 1 is scaled by 0.3: 1 + 0.3 * 0.19288969 = 1.0578669. Each draw
// moves the index on by one, and results stay from 1 up to but not including 1.3.
TEST(CarHitSoundsTest, PitchVariationTakesThirtyPercentOfTheRing)
{
    auto module = std::make_unique<RaceCarModule>();
    module->randomRing.Reset(RaceCarModule::kRandomSeed);
    // The ring's first entry is 1.19288969.
    EXPECT_NEAR(module->NextPitchVariation(), 1.0578669f, 1e-6f);
    EXPECT_EQ(module->randomRing.index, 1u);
    for (int i = 0; i < 20; ++i)
    {
        const float p = module->NextPitchVariation();
        EXPECT_GE(p, 1.0f);
        EXPECT_LT(p, 1.3f);
    }
}
} // namespace race_car_collision_sound_test

namespace race_car_collision_sound_test
{
// Two cars of one module, car 0 at the origin, on the fixture's pool.
struct UpdateFixture : HitFixture
{
    std::unique_ptr<RaceCarModule> module = std::make_unique<RaceCarModule>();
    CarSoundInputs inputs;

    UpdateFixture()
    {
        // Contacts name car 1 of this module, which needs a pool before it can hold voices. The
        // car under test is the fixture's own record, tied to the module by its pointer and not an
        // element of the array.
        module->cars[1].voicePool = &pool;
        car->module = module.get();
        // Long past the 0.1 s wait after a sound, so contacts are heard on the first run unless a
        // test lowers it.
        car->sinceLastSound = 1.0f;
        inputs.bodyAxes[0] = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
        inputs.bodyAxes[1] = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
        inputs.bodyAxes[2] = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
        inputs.wheelsOnGround = 0xF;
    }
    void Run(float dt = 0.02f)
    {
        car->UpdateHitSounds(inputs, sound, Vector4{1.0f, 0.0f, 0.0f, 0.0f}, dt, false);
    }
    void AddRaceCarContact(uint32_t severity, int32_t impactType)
    {
        CarSoundInputs::RaceCarContact& c = inputs.raceCarContacts[inputs.raceCarContactCount++];
        c.point = Vector4{0.0f, 0.0f, 4.0f, 1.0f};
        c.otherCar = 1;
        c.severity = severity;
        c.impactType = impactType;
    }
};

// Voices start at x 0 and the run is given x 1: slot 0 follows in full, slot 3 by half. Playing
// reset the time since the last sound, so one step of 0.02 is what remains.
TEST(CarHitSoundUpdateTest, VoicesFollowTheCarAndEndedOnesLeaveTheirSlots)
{
    UpdateFixture f;
    f.car->PlayCarVoice(1, 0, 0, 0, 0, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f);
    f.car->PlayCarVoice(2, 0, 0, 0, 3, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f);
    f.car->PlayCarVoice(3, 0, 0, 0, 9, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f);
    FinishTestVoice(*f.pool.FindVoice(f.car->voiceSlots[9]));
    f.Run();
    EXPECT_FLOAT_EQ(f.pool.FindVoice(f.car->voiceSlots[0])->Position().x, 1.0f);
    EXPECT_FLOAT_EQ(f.pool.FindVoice(f.car->voiceSlots[3])->Position().x, 0.5f);
    EXPECT_EQ(f.car->voiceSlots[9], 0u);
    EXPECT_NEAR(f.car->sinceLastSound, 0.02f, 1e-6f);
}

// A thump needs the up axis to change sign against the remembered one, fewer than four wheels down
// and a speed above 2. Speed 7 gives sqrt(5 / 10) = 0.7071, and 20 is capped at 12, giving 1.
TEST(CarHitSoundUpdateTest, ARollOverThumpsByTheSpeedAcrossTheFlip)
{
    struct Case
    {
        float upY;
        float speed;
        uint8_t wheels;
        float level; // < 0: no thump
    };
    // Threshold 2: the level is sqrt((min(|v|, 12) - 2) / 10).
    const Case cases[] = {
        {-1.0f, 7.0f, 0x0, 0.70710678f}, {-1.0f, 20.0f, 0x3, 1.0f}, {-1.0f, 7.0f, 0xF, -1.0f},
        {-1.0f, 2.0f, 0x0, -1.0f},       {1.0f, 7.0f, 0x0, -1.0f},
    };
    for (const Case& c : cases)
    {
        UpdateFixture f;
        f.car->soundState = Vector4{1.0f, 1.0f, 0.0f, 0.0f};
        f.inputs.bodyAxes[1] = Vector4{0.0f, c.upY, 0.0f, 0.0f};
        f.inputs.bodyVelocity = Vector4{0.0f, c.speed, 0.0f, 0.0f};
        f.inputs.wheelsOnGround = c.wheels;
        f.Run();
        SCOPED_TRACE(testing::Message()
                     << "up " << c.upY << " speed " << c.speed << " wheels " << int(c.wheels));
        const SoundVoice* v = f.pool.FindVoice(f.car->voiceSlots[13]);
        if (c.level < 0.0f)
            EXPECT_EQ(v, nullptr);
        else
        {
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->sound.entry.Raw(), 100u + kCarSoundBump);
            EXPECT_NEAR(v->level, c.level, 1e-5f);
        }
        // The remembered up value is renewed even when no thump played; otherwise the same flip
        // would be found again on the next step.
        EXPECT_FLOAT_EQ(f.car->soundState.x, c.upY);
    }
}

TEST(CarHitSoundUpdateTest, RaceCarContactsSoundOnceTheLastSoundHasSettled)
{
    // A rear-end (impact type 1): the car hit from behind hears the back list, the car that hit it
    // the front list.
    {
        UpdateFixture f;
        f.AddRaceCarContact(2, 1);
        f.inputs.raceCarContacts[0].point = Vector4{0.0f, 0.0f, -4.0f, 1.0f};
        f.Run();
        EXPECT_EQ(f.SlotSound(0), 100u + kCarSoundBackMedium);
        EXPECT_FLOAT_EQ(f.car->impactAudioValue, 0.2f);
        // The first sound set this time back to zero, so it has to be raised again or the second
        // contact would fall within the wait.
        f.car->sinceLastSound = 1.0f;
        f.inputs.raceCarContacts[0].point = Vector4{0.0f, 0.0f, 4.0f, 1.0f};
        f.Run();
        EXPECT_EQ(f.SlotSound(0), 100u + kCarSoundFrontMedium);
    }
    // Within 0.1 s of the last sound nothing is heard.
    {
        UpdateFixture f;
        f.car->sinceLastSound = 0.05f;
        f.AddRaceCarContact(2, 1);
        // 0.05 plus a step of 0.05 comes to exactly 0.1, which still counts as too soon.
        f.Run(0.05f);
        EXPECT_EQ((f.pool.counter - 1), 0u);
    }
    // A car that cannot drive sounds none.
    {
        UpdateFixture f;
        f.inputs.status[0] = 1;
        f.AddRaceCarContact(2, 4);
        f.Run();
        EXPECT_EQ((f.pool.counter - 1), 0u);
    }
    // The other car already sounding: only the wobble follows the hit.
    {
        UpdateFixture f;
        // The voice in the other car's slot 5 is what marks it as sounding. The count is taken
        // afterwards so that this voice is not mistaken for one of the contact's.
        f.module->cars[1].PlayCarVoice(9, 0, 0, 0, 5, {}, 1.0f);
        const uint32_t before = (f.pool.counter - 1);
        f.AddRaceCarContact(3, 4);
        f.Run();
        EXPECT_EQ((f.pool.counter - 1), before);
        EXPECT_FLOAT_EQ(f.car->impactAudioValue, 0.3f);
        // The local car hears it all the same.
        f.car->sinceLastSound = 1.0f;
        f.car->isLocalCar = 1;
        f.Run();
        EXPECT_EQ(f.SlotSound(0), 100u + kCarSoundFrontHeavy);
    }
}

TEST(CarHitSoundUpdateTest, TheRoadSoundLearnsTheLastVehicleContactsClass)
{
    UpdateFixture f;
    f.car->scrapePartner = 7;
    CarSoundInputs::VehicleContact& a = f.inputs.vehicleContacts[0];
    a.point = Vector4{0.0f, 0.0f, 4.0f, 1.0f};
    a.closingSpeed = -12.0f;
    a.partner.kind = CarContactPartner::kTraffic;
    CarSoundInputs::VehicleContact& b = f.inputs.vehicleContacts[1];
    // The contacts differ in nothing but the partner: traffic alone would leave class 1, so a 2
    // shows that the later one overwrites it. The negative closing speed must still count as a
    // heard contact.
    b = a;
    b.partner.kind = CarContactPartner::kRaceCar;
    f.inputs.vehicleContactCount = 2;
    f.Run(0.0f);
    EXPECT_EQ(f.car->roadSoundContact, 2u);
    // Once the scrape runs on, the contacts are its own sound.
    f.car->sinceLastSound = 1.0f;
    f.Run();
    EXPECT_EQ(f.car->roadSoundContact, 0u);
}
} // namespace race_car_collision_sound_test
