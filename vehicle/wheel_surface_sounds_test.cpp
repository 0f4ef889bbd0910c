/*
 * Runs the wheel surface sounds against test voices, wheels and bodies, and checks what arrives in
 * the voice pool. A fixture builds two surfaces in low memory and binds them, with a pool of
 * sixteen voices, to four wheels. The tests then place contact points, step time and read back
 * slots, voices, rumble and grip. Voices are found through the handles kept in the slots, so a
 * handle must be copied before a step that clears its slot.
 */
#include "vehicle/wheel_surface_sounds.h"

#include "audio/module/voice_set_test_support.h"
#include "audio/voices/sample_voices.h"
#include "core/math/noise.h"
#include "physics/rigid_body.h"
#include "platform/virtual_memory.h"
#include "vehicle/vehicle_wheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>

namespace wheel_surface_test
{
using KoMathVPU::Vector4;

// Two surfaces in low memory, each with one sound layer: surface 1 (grip 0.8) and surface 2
// (grip 0.6), with loop, bump and impact variants.
struct Surfaces
{
    // One block holds three arrays at fixed offsets: the variants at 0, two sound records of 52
    // bytes from 256 to 360, and three surface records of 24 bytes from 1024 to 1096. The records
    // link to each other through 4-byte Ptr32 fields, so the block has to come from AllocateLow.
    static constexpr uint32_t kBytes = 4096;
    uint8_t* base = nullptr;
    WheelSurfaceTable table;
    WheelSurfaceRecord* records = nullptr;
    SurfaceSoundRecord* sounds = nullptr;

    Surfaces()
    {
        base = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
        auto* variants = new (base) SoundSamplePair[6]{{10, 0}, {11, 0}, {20, 0}, {21, 0}, {30, 0}, {31, 0}};
        sounds = new (base + 256) SurfaceSoundRecord[2]{};
        for (uint32_t i = 0; i < 2; ++i)
        {
            // The two records share their variants (10 and 11 loop, 20 and 21 bump, 30 and 31
            // impact) and differ only in this id, 100 or 101. The id is what makes a move between
            // the surfaces count as a new sound.
            sounds[i].id[0] = 100 + i;
            sounds[i].loops = {&variants[0], 2};
            sounds[i].bumps = {&variants[2], 2};
            sounds[i].impacts = {&variants[4], 2};
            sounds[i].referenceSpeedRatio = 0.5f;
            sounds[i].pitchLow = 0.8f;
            sounds[i].pitchHigh = 1.2f;
            sounds[i].impactVolume = 1.0f;
        }
        records = new (base + 1024) WheelSurfaceRecord[3]{};
        // Starts at 1, so surface 0 keeps its defaults. Layer 1 is given no sound on any surface,
        // so the tests look at the first slot of a wheel's pair.
        for (uint32_t i = 1; i < 3; ++i)
        {
            records[i].grip = i == 1 ? 0.8f : 0.6f;
            records[i].rumbleValue = float(i);
            records[i].rumbleFrequency = 0.37f;
            records[i].rumbleAmplitude = 2.0f;
            records[i].layers[0] = &sounds[i - 1];
        }
        table.records = records;
        table.count = 3;
    }
    ~Surfaces() { platform::Release(base, kBytes); }
};

struct SurfaceCar
{
    // Declared first and so destroyed last: the low memory outlives the sounds that are bound to
    // it.
    Surfaces surfaces;
    WheelSurfaceAttributes attributes;
    WheelSurfaceSounds sounds;
    VoicePool pool;
    SampleVoice voices[16];
    SoundVoice* voicesPointers[16] = {};
    RigidBody bodies[4];
    VehicleWheel wheels[4];
    VehicleWheel* wheelPointers[4] = {&wheels[0], &wheels[1], &wheels[2], &wheels[3]};

    SurfaceCar()
    {
        // 50 m/s is a speed ratio of 1. With the records' reference ratio of 0.5, a loop reaches
        // full volume at 25 m/s.
        attributes.soundSpeedScale = 50.0f;
        attributes.rumbleScale = 0.5f;
        GiveTestVoices(pool, voices, voicesPointers);
        sounds.Construct();
        // One pool fills both places, since IsSoundDriven needs both pointers set.
        sounds.Bind(&surfaces.table, &attributes, 4, &pool, &pool);
        for (int i = 0; i < 4; ++i)
        {
            bodies[i].Reset();
            wheels[i].Reset();
            wheels[i].body = &bodies[i];
        }
    }
    void OnSurface(uint32_t wheel, uint32_t surface, const Vector4& at)
    {
        wheels[wheel].contactPosition = at;
        // The surface index sits above the low 8 bits: surface 2 is stored as 0x200.
        wheels[wheel].contactSurface = surface << 8;
        wheels[wheel].touching = 1;
    }
    // With the default noiseScale of 0 the impact noise is taken at the origin, where gradient
    // noise is zero. It stays under the 0.4 threshold, so no impact adds a play to a test that
    // does not ask for one.
    void Step(float dt, float speed, float noiseScale = 0.0f)
    {
        sounds.Step(dt, speed, noiseScale, Vector4{}, wheelPointers, 0, true);
    }
};

// A point whose noise at frequency f is clearly non-zero.
Vector4 NoisyPoint(float f)
{
    // Gradient noise vanishes at lattice points, so x is scanned until the noise is clearly off
    // zero. If no point is found the origin is returned, and the caller's ASSERT fails there
    // instead of comparing zero with zero.
    for (float x = 0.1f; x < 50.0f; x += 0.37f)
        if (std::fabs(KoMathVPU::PerlinNoise3D(x * f, 0.3f * f, 1.7f * f)) > 0.1f)
            return Vector4{x, 0.3f, 1.7f, 1.0f};
    return Vector4{};
}

// The expected factor x is (|speed| - 20) / 40, held between 0 and 1: 40 m/s gives 0.5, backwards
// too, and 90 m/s stays at 1. The 2.0 is the surface's rumble amplitude.
TEST(WheelSurfaceSounds, RumbleRisesFrom20To60MetresPerSecond)
{
    SurfaceCar c;
    const Vector4 p = NoisyPoint(0.37f);
    const float n = KoMathVPU::PerlinNoise3D(p.x * 0.37f, p.y * 0.37f, p.z * 0.37f);
    ASSERT_GT(std::fabs(n), 0.1f);
    c.OnSurface(0, 1, p);
    for (const auto& [speed, x] :
         {std::pair{0.0f, 0.0f}, {20.0f, 0.0f}, {-40.0f, 0.5f}, {40.0f, 0.5f}, {60.0f, 1.0f}, {90.0f, 1.0f}})
    {
        c.Step(0.01f, speed);
        EXPECT_NEAR(c.sounds.GetWheelRumble(0).x, n * x * 2.0f, 1e-5f) << speed;
    }
    EXPECT_EQ(c.sounds.GetWheelRumble(1).x, 0.0f) << "no contact, no rumble";
    // One wheel of four rumbles, so the level is the square root of (2n)^2 / 4, which is |n|.
    EXPECT_NEAR(c.sounds.GetRumbleLevel().x, std::sqrt(n * 2.0f * n * 2.0f / 4.0f), 1e-5f);
    EXPECT_FLOAT_EQ(c.sounds.GetSurfaceGrip(0).x, 0.8f);
    EXPECT_EQ(c.sounds.GetSurfaceGrip(1).x, 1.0f);
    // Wheels without contact count as 0 in the mean: 1 / 4 = 0.25, times the attribute scale 0.5
    // gives 0.125.
    EXPECT_FLOAT_EQ(c.sounds.surfaceValues.y, 1.0f / 4.0f * 0.5f);
}

TEST(WheelSurfaceSounds, ANewSurfaceCrossfadesTheLoopWithAtMostOneBumpPerThirdOfASecond)
{
    SurfaceCar c;
    c.OnSurface(0, 1, Vector4{});
    // 12.5 / 50 is 0.25, and over the reference 0.5 that makes q = 0.5. The loop's pitch is then
    // halfway from 0.8 to 1.2, and the bump's level is the fourth root of q, about 0.84.
    c.Step(0.1f, 12.5f); // r = 0.25, q = 0.5
    const WheelSurfaceSounds::Slot& slot = c.sounds.slots[0];
    SoundVoice* loop = c.pool.FindVoice(slot.loopVoice);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->sound.entry.Raw(), 10u);
    EXPECT_FLOAT_EQ(loop->fadeDuration, 0.3333f);
    EXPECT_EQ(loop->fadeMode, SoundVoice::kFadeIn);
    EXPECT_FLOAT_EQ(loop->level, 0.25f) << "q squared";
    EXPECT_FLOAT_EQ(loop->pitch, 1.0f);
    SoundVoice* bump = c.pool.FindVoice(slot.oneShotVoice);
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(bump->sound.entry.Raw(), 20u);
    EXPECT_NEAR(bump->level, std::pow(0.5f, 0.25f), 1e-6f);

    // Onto surface 2 a tenth of a second later: the loop crossfades, the bump waits.
    c.OnSurface(0, 2, Vector4{});
    // Only 0.1 s has passed since the first bump, so about 0.23 s of the pause is left and the new
    // surface gets its loop alone.
    c.Step(0.1f, 12.5f);
    EXPECT_FLOAT_EQ(loop->fadeDuration, 0.3333f);
    EXPECT_EQ(loop->fadeMode, SoundVoice::kFadeOutStop);
    SoundVoice* second = c.pool.FindVoice(slot.loopVoice);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, loop);
    EXPECT_EQ(second->sound.entry.Raw(), 11u) << "the next loop variant";
    EXPECT_EQ(slot.record[0], 101u);
    EXPECT_EQ(slot.oneShotVoice, 0u) << "no second bump within 0.3333 s";

    // Lets the pause run out: at the next surface change 0.1 + 0.2 + 0.1 = 0.4 s have passed since
    // the first bump. Variant 21 then shows that the bump held back did not use up a variant.
    c.Step(0.2f, 12.5f);
    c.OnSurface(0, 1, Vector4{});
    c.Step(0.1f, 12.5f);
    ASSERT_NE(c.pool.FindVoice(slot.oneShotVoice), nullptr);
    EXPECT_EQ(c.pool.FindVoice(slot.oneShotVoice)->sound.entry.Raw(), 21u);
}

TEST(WheelSurfaceSounds, TheLoopFollowsTheWheelsBodyEveryStep)
{
    SurfaceCar c;
    c.OnSurface(2, 1, Vector4{});
    c.Step(0.1f, 12.5f);
    // Wheel 2 has slots 4 and 5. Using a wheel other than 0 shows that slot and body are matched
    // by wheel.
    const WheelSurfaceSounds::Slot& slot = c.sounds.slots[2 * WheelSurfaceSounds::kLayers];
    SoundVoice* loop = c.pool.FindVoice(slot.loopVoice);
    ASSERT_NE(loop, nullptr);

    // The body turns a quarter round the vertical, moves and speeds up; the same loop plays on.
    RigidBody& body = c.bodies[2];
    body.axisX = Vector4{0.0f, 0.0f, -1.0f, 0.0f};
    body.axisY = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    body.axisZ = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    body.position = Vector4{12.0f, 0.5f, -7.25f, 1.0f};
    body.linearVelocity = Vector4{3.0f, 0.0f, -4.5f, 0.0f};
    // 25 / 50 over the reference 0.5 gives q = 1, so both level and pitch reach their upper ends.
    c.Step(0.1f, 25.0f);
    ASSERT_EQ(c.pool.FindVoice(slot.loopVoice), loop);
    const Vector4 rows[4] = {body.axisX, body.axisY, body.axisZ, body.position};
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_EQ(loop->transform.rows[r].x, rows[r].x) << r;
        EXPECT_EQ(loop->transform.rows[r].y, rows[r].y) << r;
        EXPECT_EQ(loop->transform.rows[r].z, rows[r].z) << r;
        EXPECT_EQ(loop->transform.rows[r].w, rows[r].w) << r;
    }
    EXPECT_EQ(loop->velocity.x, 3.0f);
    EXPECT_EQ(loop->velocity.z, -4.5f);
    EXPECT_FLOAT_EQ(loop->level, 1.0f) << "q = 1 at twice the reference speed";
    EXPECT_FLOAT_EQ(loop->pitch, 1.2f);
}

TEST(WheelSurfaceSounds, LeavingTheGroundStopsTheWheelsVoices)
{
    SurfaceCar c;
    c.OnSurface(0, 1, Vector4{});
    c.Step(0.1f, 30.0f);
    // Copied because the step after lift-off zeroes the slot's handle, while the voice can still
    // be found in the pool as it stops.
    const uint32_t loop = c.sounds.slots[0].loopVoice;
    ASSERT_NE(c.pool.FindVoice(loop), nullptr);
    c.wheels[0].touching = 0;
    c.Step(0.1f, 30.0f);
    ASSERT_NE(c.pool.FindVoice(loop), nullptr);
    EXPECT_EQ(c.pool.FindVoice(loop)->state, SoundVoice::kStopping);
    EXPECT_EQ(c.sounds.slots[0].loopVoice, 0u);
    EXPECT_EQ(c.sounds.GetSurfaceGrip(0).x, 1.0f);

    // A surface index past the table counts as no surface.
    c.OnSurface(0, 9, Vector4{});
    // Index 9 in a table of 3 makes Find return null, so the grip falls back to 1 although the
    // wheel touches.
    c.Step(0.1f, 30.0f);
    EXPECT_EQ(c.sounds.slots[0].loopVoice, 0u);
    EXPECT_EQ(c.sounds.GetSurfaceGrip(0).x, 1.0f);
}

TEST(WheelSurfaceSounds, AnImpactPlaysOncePerRiseOfTheNoise)
{
    SurfaceCar c;
    // Contact points with the impact noise above and below the threshold.
    Vector4 high{}, low{};
    bool foundHigh = false, foundLow = false;
    for (float x = 0.05f; x < 40.0f && !(foundHigh && foundLow); x += 0.05f)
    {
        const float n = KoMathVPU::PerlinNoise3D(x, 0.5f, 0.25f);
        // Both bounds keep a margin from the 0.4 threshold, so neither point lies close to
        // switching sides.
        if (!foundHigh && n >= 0.45f)
        {
            high = Vector4{x, 0.5f, 0.25f, 1.0f};
            foundHigh = true;
        }
        if (!foundLow && n < 0.2f)
        {
            low = Vector4{x, 0.5f, 0.25f, 1.0f};
            foundLow = true;
        }
    }
    ASSERT_TRUE(foundHigh && foundLow);
    c.OnSurface(0, 1, low);
    c.Step(0.5f, 30.0f, 1.0f);
    // Taken after the first step on the surface, which starts the loop. The surface stays the same
    // from here on, so later differences count impacts alone.
    const uint32_t playsBefore = (c.pool.counter - 1);
    c.OnSurface(0, 1, high);
    c.Step(0.01f, 30.0f, 1.0f);
    EXPECT_EQ((c.pool.counter - 1), playsBefore + 1);
    SoundVoice* impact = c.pool.FindVoice(c.sounds.slots[0].oneShotVoice);
    ASSERT_NE(impact, nullptr);
    EXPECT_EQ(impact->sound.entry.Raw(), 30u);
    // armed stays 1 while the noise is above the threshold and holds back a repeat; a step below
    // it sets it to 0 again.
    EXPECT_EQ(c.sounds.slots[0].armed, 1);
    c.Step(0.01f, 30.0f, 1.0f);
    EXPECT_EQ((c.pool.counter - 1), playsBefore + 1) << "still above: no second impact";
    c.OnSurface(0, 1, low);
    c.Step(0.01f, 30.0f, 1.0f);
    EXPECT_EQ(c.sounds.slots[0].armed, 0);
    c.OnSurface(0, 1, high);
    c.Step(0.01f, 30.0f, 1.0f);
    EXPECT_EQ((c.pool.counter - 1), playsBefore + 2);

    // The silent impact sound plays nothing.
    WheelSurfaceSounds::SharedNoSoundId() = 30;
    c.sounds.Construct();
    c.sounds.Bind(&c.surfaces.table, &c.attributes, 4, &c.pool, &c.pool);
    c.OnSurface(0, 1, low);
    c.Step(0.5f, 30.0f, 1.0f);
    const uint32_t plays = (c.pool.counter - 1);
    c.OnSurface(0, 1, high);
    c.Step(0.01f, 30.0f, 1.0f);
    EXPECT_EQ((c.pool.counter - 1), plays);
    // The id is shared and outlives this test, so it goes back to 0. The checks since it was
    // changed are EXPECTs, which do not return early.
    WheelSurfaceSounds::SharedNoSoundId() = 0;
}

TEST(WheelSurfaceSounds, ClearVoicePoolsStopsEveryVoiceAndTheSoundIsNoLongerDriven)
{
    SurfaceCar c;
    c.OnSurface(0, 1, Vector4{});
    c.OnSurface(2, 2, Vector4{});
    c.Step(0.1f, 30.0f);
    // Both handles are read before the pools are cleared; slot 4 is wheel 2, layer 0.
    const uint32_t loop0 = c.sounds.slots[0].loopVoice;
    const uint32_t loop2 = c.sounds.slots[4].loopVoice;
    ASSERT_NE(c.pool.FindVoice(loop2), nullptr);
    EXPECT_EQ(c.sounds.ClearVoicePools(), 1);
    for (const uint32_t loop : {loop0, loop2})
    {
        ASSERT_NE(c.pool.FindVoice(loop), nullptr);
        EXPECT_EQ(c.pool.FindVoice(loop)->state, SoundVoice::kStopping);
    }
    EXPECT_FALSE(c.sounds.IsSoundDriven());
    const uint32_t plays = (c.pool.counter - 1);
    // The wheels still touch their surfaces, but without pools the step starts no voice.
    c.Step(0.5f, 30.0f);
    EXPECT_EQ((c.pool.counter - 1), plays);
}
} // namespace wheel_surface_test
