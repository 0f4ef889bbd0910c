/*
 * Checks the dent, bulge, wear and sound rules on a car whose zones sit at chosen distances from
 * the hit, so that each expected value can be worked out by hand. The fixture builds the model
 * data, tuning, sound lists and voice pool, and Hit and Apply send a contact at the origin through
 * ApplyImpact. Several tests apply a second hit to the same car, because broken flags and list
 * rotation show only then. The last test enters through ApplyHits instead, with the same fixture
 * behind it.
 */
#include "racecar/race_car_impact.h"

#include "audio/module/voice_set_test_support.h"
#include "audio/voices/sample_voices.h"
#include "platform/virtual_memory.h"
#include "racecar/race_car_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

namespace race_car_impact_test
{
using KoMathVPU::Vector4;

// A model whose damage-zone table lies in low memory, zones along x at the given distances from
// the origin (the rest far away), all pointing along z with limit 0.2.
struct DentFixture
{
    // The table takes 3088 bytes from the start of the block and the sound ids begin at byte 8192,
    // so the two do not overlap.
    static constexpr uint32_t kBytes = 16384;
    uint8_t* base = nullptr;
    DamageZoneTable* table = nullptr;
    uint8_t modelData[16] = {};
    DamageTuning tuning{};
    uint8_t forceEntry[12] = {};
    std::unique_ptr<RaceCarRecord> car = std::make_unique<RaceCarRecord>();
    // The environment points at the fixture's own model data, tuning and pool, so it is valid only
    // as long as this fixture stays in place.
    CarImpactEnvironment environment;
    CarImpactSoundParameters params;
    MetalCarImpactSounds metal;
    VoicePool pool;
    SampleVoice voices[4];
    SoundVoice* voicesPointers[4] = {};

    DentFixture()
    {
        // Low memory is needed because the model data and the sound lists hold their pointers in
        // 32 bits.
        base = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
        table = new (base) DamageZoneTable{};
        // With full force the inner radius is 3 and the outer 6, so these cover the centre, the
        // inside, both edges and the middle of the ring. The other zones start at 105 and stay out
        // of reach.
        const float distances[5] = {0.0f, 1.5f, 3.0f, 6.0f, 4.5f};
        for (uint32_t i = 0; i < DamageZoneTable::kZones; ++i)
        {
            table->positions[i] = Vector4{i < 5 ? distances[i] : 100.0f + float(i), 0.0f, 0.0f, 1.0f};
            table->directions[i] = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
            table->limits[i] = Vector4{0.2f, 0.2f, 0.2f, 0.2f};
        }
        const auto raw = uint32_t(reinterpret_cast<uintptr_t>(table));
        std::memcpy(modelData + 8, &raw, sizeof raw);
        // boxOffset stays 0, so the contact box is centred on the hit point. With the unit extents
        // and axes of Hit its half size is 1 each way.
        tuning.boxScale[0] = tuning.boxScale[1] = tuning.boxScale[2] = 1.0f;
        tuning.wearRate = 2.0f;
        tuning.innerRadiusMin = 1.0f;
        tuning.innerRadiusMax = 3.0f;
        tuning.outerRadiusMin = 2.0f;
        tuning.outerRadiusMax = 6.0f;
        tuning.bulge = 0.5f;
        tuning.wearGain = 0.5f;
        SetForce(10.0f);
        environment.modelData = modelData;
        environment.modelDataBytes = sizeof modelData;
        environment.tuning = &tuning;
        environment.isLocalCar = true;
        environment.dt = 0.1f;
        environment.pool = &pool;
        environment.carPosition = Vector4{100.0f, 0.0f, 0.0f, 1.0f};
        GiveTestVoices(pool, voices, voicesPointers);
        // Each list entry is a two-word sound id.
        auto* ids = new (base + 8192) uint32_t[6]{71, 171, 72, 172, 73, 173};
        // Counts are in entries, not words: crumple holds 71/171, and tear holds 72/172 and
        // 73/173.
        metal.crumple = {ids, 1};
        metal.tear = {ids + 2, 2};
        params.crumpleThreshold = Vector4{0.5f, 0.0f, 0.0f, 0.0f};
        params.dentThreshold = Vector4{0.5f, 0.0f, 0.0f, 0.0f};
        params.tearThreshold = Vector4{0.25f, 0.0f, 0.0f, 0.0f};
        params.dentLevel = Vector4{0.0f, 0.0f, 0.9f, 0.0f};
    }
    ~DentFixture() { platform::Release(base, kBytes); }
    // Byte 8 is where ApplyImpact reads the force.
    void SetForce(float force) { std::memcpy(forceEntry + 8, &force, sizeof force); }
    // The point is left at the origin, where zone 0 lies, so a zone's x is also its distance from
    // the hit.
    CarImpact Hit(float strength) const
    {
        CarImpact hit;
        hit.frame[0] = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
        hit.frame[1] = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
        hit.frame[2] = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
        hit.extentA = Vector4{1.0f, 1.0f, 1.0f, 0.0f};
        hit.extentB = Vector4{1.0f, 1.0f, 1.0f, 0.0f};
        hit.strength = Vector4{strength, strength, strength, strength};
        hit.forceEntry = forceEntry;
        hit.valid = 1;
        return hit;
    }
    // Contact wear is always asked for here; a test that wants it off has to call ApplyImpact
    // itself.
    void Apply(const CarImpact& hit, bool tear = true)
    {
        car->ApplyImpact(hit, &params, &metal, true, tear, true, environment);
    }
};

TEST(RaceCarImpact, AHardHitDentsInsideAndBulgesTheRing)
{
    DentFixture f;
    f.Apply(f.Hit(3.0f)); // force 10: t = 1, inner 3, outer 6
    struct Case
    {
        uint32_t zone;
        Vector4 deformation;
        Vector4 damage;
    };
    // Zone 4 at 4.5 shows the ring: u = (4.5 - 3) / 3 = 0.5 and k = 0.5, so the depth is -0.5 x
    // 0.2 = -0.1 and the level 0.5, which is over 0.4 and breaks at once. Zone 2 has k = 1 and
    // would reach -0.2, but the cap of 0.5 x 0.2 holds it at -0.1.
    const Case cases[] = {
        {0, {0.0f, 0.0f, 0.2f, 0.2f}, {1.0f, 0.5f, 0.0f, 0.0f}},   // centre: full dent, broken from before
        {1, {0.0f, 0.0f, 0.2f, 0.2f}, {1.0f, 0.25f, 0.0f, 0.0f}},  // u = 0.5: half the wear
        {2, {0.0f, 0.0f, -0.1f, -0.1f}, {1.0f, 0.0f, 1.0f, 0.0f}}, // exactly inner: ring, bulge capped
        {3, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},   // exactly outer: untouched
        {4, {0.0f, 0.0f, -0.1f, -0.1f}, {0.5f, 0.0f, 1.0f, 0.0f}}, // u = 0.5: k = 0.5
        {20, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},  // far away
    };
    for (const Case& c : cases)
    {
        const Vector4& d = f.car->deformation[c.zone];
        const Vector4& z = f.car->damageZones[c.zone];
        // The directions run along z, so the depth shows up in z alone, and w keeps the same
        // amount for the next hit.
        EXPECT_FLOAT_EQ(d.z, c.deformation.z) << c.zone;
        EXPECT_FLOAT_EQ(d.w, c.deformation.w) << c.zone;
        EXPECT_FLOAT_EQ(z.x, c.damage.x) << c.zone;
        EXPECT_FLOAT_EQ(z.y, c.damage.y) << c.zone;
        EXPECT_FLOAT_EQ(z.z, c.damage.z) << c.zone;
    }

    // The next hit: the centre reports broken now, and nothing passes its limits.
    f.Apply(f.Hit(3.0f));
    // The first hit raised the level to 1 but judged the flag from the 0 before it; this hit sees
    // the 1.
    EXPECT_EQ(f.car->damageZones[0].z, 1.0f);
    EXPECT_FLOAT_EQ(f.car->deformation[0].w, 0.2f);
    EXPECT_LE(f.car->damageZones[0].y, 1.0f);
    EXPECT_FLOAT_EQ(f.car->deformation[2].w, -0.1f) << "the bulge stays at -bulge x L";
}

TEST(RaceCarImpact, ALowForceShrinksTheRadii)
{
    DentFixture f;
    f.SetForce(0.0f); // t = 0: inner 1, outer 2, and no dent depth
    f.Apply(f.Hit(3.0f));
    // Zone 0 is inside the inner radius, yet every gain is multiplied by t = 0.
    EXPECT_EQ(f.car->damageZones[0].x, 0.0f);
    EXPECT_EQ(f.car->deformation[0].w, 0.0f);
    EXPECT_EQ(f.car->damageZones[1].x, 0.0f) << "1.5 is in the ring with k = 0";
}

TEST(RaceCarImpact, StrengthTwoOnlyWearsTheZonesInsideThePatch)
{
    DentFixture f;
    // 2 is the threshold itself, and only a greater strength counts as an impact.
    f.Apply(f.Hit(2.0f));
    EXPECT_FLOAT_EQ(f.car->damageZones[0].y, 0.2f) << "wear rate x dt";
    EXPECT_EQ(f.car->damageZones[0].x, 0.0f);
    EXPECT_EQ(f.car->deformation[0].w, 0.0f);
    EXPECT_EQ(f.car->damageZones[1].y, 0.0f) << "outside the unit box";
    for (int i = 0; i < 10; ++i)
        f.Apply(f.Hit(2.0f));
    // Eleven calls of 0.2 would add up to 2.2; the cap makes the result exactly 1, so a plain
    // equality holds.
    EXPECT_EQ(f.car->damageZones[0].y, 1.0f);
    // The expectation reads a pool counter of 1 as no sound played.
    EXPECT_EQ((f.pool.counter - 1), 0u) << "wear makes no sound";

    // Neither wear nor tear asked: nothing.
    DentFixture g;
    // With both the wear and the tear switch off, a contact at or below the threshold has no
    // branch to enter.
    g.car->ApplyImpact(g.Hit(2.0f), &g.params, &g.metal, false, false, true, g.environment);
    EXPECT_EQ(g.car->damageZones[0].y, 0.0f);
}

TEST(RaceCarImpact, TheLocalCarHearsTheDentTheTearAndThenTheCrumple)
{
    DentFixture f;
    f.Apply(f.Hit(3.0f));
    EXPECT_FLOAT_EQ(f.car->soundState.z, 0.9f);
    // The level of zone 0 grew from 0 to 1, the largest growth a zone can have, so the loudness is
    // full.
    EXPECT_FLOAT_EQ(f.car->soundState.w, 1.0f) << "(1 - 0.5) / (1 - 0.5)";
    SoundVoice* tear = f.pool.FindVoice(f.car->voiceSlots[5]);
    ASSERT_NE(tear, nullptr);
    // The first hit takes entry 0 of the tear list and moves its counter to 1.
    EXPECT_EQ(tear->sound.entry.Raw(), 72u);
    EXPECT_EQ(tear->sound.offset, 172u);
    // The greatest wear gain is the 0.5 of zone 0, which gives a loudness of about 0.333. That
    // zone lies at the origin, so the voice sits at the car's own x of 100.
    EXPECT_FLOAT_EQ(tear->level, (0.5f - 0.25f) / 0.75f);
    EXPECT_EQ(tear->Position().x, 100.0f) << "at the car plus the zone";
    EXPECT_EQ(f.car->voiceSlots[3], 0u) << "nothing broke yet";

    f.Apply(f.Hit(3.0f));
    SoundVoice* crumple = f.pool.FindVoice(f.car->voiceSlots[3]);
    ASSERT_NE(crumple, nullptr);
    EXPECT_EQ(crumple->sound.entry.Raw(), 71u);
    EXPECT_EQ(crumple->sound.offset, 171u);
    // A fresh break counts as 1 against the threshold of 0.5, so (1 - 0.5) / 0.5 gives full
    // loudness.
    EXPECT_FLOAT_EQ(crumple->level, 1.0f);
    // The tear list's rotation moved on to its second two-word entry.
    SoundVoice* secondTear = f.pool.FindVoice(f.car->voiceSlots[5]);
    // Wear in zone 0 rises again from 0.5 to 1, once more above the 0.25 threshold, so a second
    // tear plays and its handle replaces the first in slot 5.
    ASSERT_NE(secondTear, nullptr);
    EXPECT_EQ(secondTear->sound.entry.Raw(), 73u);
    EXPECT_EQ(secondTear->sound.offset, 173u);
}

TEST(RaceCarImpact, OtherCarsDentAlikeSilentlyAndSomeHitsDoNothing)
{
    DentFixture local;
    local.Apply(local.Hit(3.0f));
    DentFixture other;
    other.environment.isLocalCar = false;
    other.Apply(other.Hit(3.0f));
    for (uint32_t i = 0; i < DamageZoneTable::kZones; ++i)
    {
        EXPECT_EQ(other.car->deformation[i].w, local.car->deformation[i].w) << i;
        EXPECT_EQ(other.car->damageZones[i].y, local.car->damageZones[i].y) << i;
    }
    EXPECT_EQ((other.pool.counter - 1), 0u);
    // The dent loudness is written only after the local-car check, so it keeps its starting 0.
    EXPECT_EQ(other.car->soundState.w, 0.0f);

    DentFixture cutscene;
    cutscene.environment.cutsceneHoldsDamage = true;
    cutscene.Apply(cutscene.Hit(3.0f));
    EXPECT_EQ(cutscene.car->damageZones[0].x, 0.0f);

    DentFixture noTable;
    // A zero pointer in model data that is long enough gives a null table, and ApplyImpact returns
    // before it touches a zone.
    std::memset(noTable.modelData, 0, sizeof noTable.modelData);
    noTable.Apply(noTable.Hit(3.0f));
    EXPECT_EQ(noTable.car->damageZones[0].x, 0.0f);

    // Empty sound lists from data: the dent still lands, no sound plays.
    DentFixture silent;
    // A count of 0 has to be caught before the counter is taken modulo the count.
    silent.metal.tear.count = 0;
    silent.Apply(silent.Hit(3.0f));
    EXPECT_EQ(silent.car->damageZones[0].x, 1.0f);
    EXPECT_EQ(silent.car->voiceSlots[5], 0u);
}
} // namespace race_car_impact_test

namespace race_car_hits_test
{
using KoMathVPU::Vector4;

// The frame's contacts reach the dents with their own sound switches: a race car's hit is heard.
TEST(RaceCarHits, ARaceCarContactDentsTheCarAndIsHeard)
{
    race_car_impact_test::DentFixture f;
    // The identity matrix makes world and model space coincide, so the contact at the origin falls
    // on zone 0.
    f.car->worldMatrix.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    f.car->worldMatrix.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    f.car->worldMatrix.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    f.car->worldMatrix.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    CarSoundParameters params;
    // The thresholds and lists are copied from the fixture, so rotation counters advance in these
    // copies and not in f.params.
    params.impact = f.params;
    MetalCarSoundLists lists;
    lists.impact = f.metal;
    CarSoundContext sound;
    sound.pool = &f.pool;
    sound.params = &params;
    sound.lists = &lists;
    sound.impactEnvironment = &f.environment;
    CarSoundInputs inputs;
    CarSoundInputs::RaceCarContact& c = inputs.raceCarContacts[inputs.raceCarContactCount++];
    c.point = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    c.otherCar = 1;
    c.shape.normal = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    c.shape.patch[0] = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
    c.shape.patch[1] = Vector4{0.0f, 0.0f, 1.0f, 1.0f};
    c.shape.strength = 10.0f;
    f.car->ApplyHits(inputs, sound);
    // ApplyImpact writes a loudness above 0 only when some zone's level grew by more than the dent
    // threshold of 0.5.
    EXPECT_GT(f.car->soundState.w, 0.0f) << "the hit dented the car";
    // A voice in slot 5 needs the tear switch on and a wear gain above 0.25.
    EXPECT_NE(f.pool.FindVoice(f.car->voiceSlots[5]), nullptr) << "and the tear is heard";
}
} // namespace race_car_hits_test
