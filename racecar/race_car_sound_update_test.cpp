/*
 * Drives the car sound code with hand-built inputs and checks which voices, levels and module
 * fields result. One fixture steps a single car's hit sounds directly against a small voice pool,
 * or goes through the module's update with a fake vehicle source that reports prepared inputs.
 * Free-standing tests build resource records byte by byte in a low memory block and read metal-car
 * sound lists back from them. A second fixture assembles a vehicle-audio record and checks wind,
 * gusts and listener zones. Process-wide state (entity table, module directory, car sound source)
 * is shared with other tests, so what a test replaces there is put back at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "animation/character/character_module.h"
#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "audio/module/voice_set_test_support.h"
#include "audio/voices/sample_voices.h"
#include "core/text/crc.h"
#include "platform/virtual_memory.h"
#include "racecar/race_car_collision_sound.h"
#include "racecar/race_car_module.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"

namespace race_car_sound_update_test
{
using KoMathVPU::Vector4;

// Sound ids: metal list n is 100 + n; the surface's impact, landing and loop lists 500, 600 and
// 700 (two entries each: 7x0 and 7x1).
struct SoundUpdateFixture : ::testing::Test
{
    // Room for the 256 id words, which take 1024 bytes. The same constant is passed to both the
    // allocation and the release, so the two sizes agree.
    static constexpr uint32_t kBytes = 4096;
    uint8_t* base = nullptr;
    std::unique_ptr<RaceCarModule> module = std::make_unique<RaceCarModule>();
    RaceCarRecord* car = nullptr;
    VoicePool pool;
    SampleVoice voices[24];
    SoundVoice* voicesPointers[24] = {};
    MetalCarSoundLists lists;
    CarSoundParameters params;
    CarSoundListener listener;
    AudioModule audio;
    CarSoundContext sound;
    CarSoundInputs inputs;
    // Static because the static lookup below has no fixture object to read it from. SetUp refills
    // it for each test, since its lists point into a block that lives only as long as one test.
    static inline CarSurfaceSounds surface;

    // Stands in for the game's surface table: index 3 is the one surface with sounds, and another
    // index gives null. Tests name it as 3 << 8, because the surface index sits above the low
    // eight bits of the surface word.
    static const CarSurfaceSounds* Surface(uint32_t index) { return index == 3 ? &surface : nullptr; }

    void SetUp() override
    {
        // A sound list is eight bytes, a count and a four-byte address, so the ids it points at
        // have to lie low enough in memory for that address to hold them.
        base = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
        auto* ids = new (base) uint32_t[256]{};
        for (uint32_t i = 0; i < kCarSoundLists; ++i)
        {
            // A list entry is two words wide with the id in the first, hence the step of two; the
            // second word stays zero from the initialisation. List 5, for example, has its one id,
            // 105, at word 10.
            ids[i * 2] = 100 + i;
            lists.lists[i] = {ids + i * 2, 1};
        }
        // The surface lists start at word 128, behind the metal lists. This holds as long as
        // kCarSoundLists is at most 64, since each metal list takes two words.
        uint32_t* s = ids + 128;
        // Carves the next two-entry list out of the id block and moves the cursor on by its four
        // words. The calls below are elements of a braced list, which are evaluated left to right,
        // so impact, landing and loop lie in that order.
        auto twoOf = [&s](uint32_t first)
        {
            s[0] = first;
            s[2] = first + 1;
            CarSoundList list{s, 2};
            s += 4;
            return list;
        };
        surface = CarSurfaceSounds{twoOf(500), twoOf(600), twoOf(700), CarSoundList{}};
        GetEntityTable().Reset();
        module->Construct();
        car = &module->cars[0];
        GiveTestVoices(pool, voices, voicesPointers);
        car->voicePool = &pool;
        car->module = module.get();
        car->isLocalCar = 1;
        // A full second since the last sound keeps the minimum gap between sounds from holding
        // back what a test triggers in its first step. The short-fall test sets this to zero to
        // see the gap at work.
        car->sinceLastSound = 1.0f;
        car->worldMatrix.rows[3] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
        car->worldMatrix.rows[2] = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
        params.contactThreshold = 2.0f;
        params.loopPitchRange = 2.0f;
        params.loopAgeOffset = 0.5f;
        params.loopOverlap = 0.25f;
        audio.surfaceImpactValue = 0.7f;
        sound = {&pool, &lists, &params, &listener, &audio};
        sound.findSurface = Surface;
        // The car stands upright and faces along z with its four wheels down, one bit per wheel.
        // Tests change only what they are about.
        inputs.bodyAxes[1] = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
        inputs.bodyAxes[2] = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
        inputs.wheelsOnGround = 0xF;
    }
    void TearDown() override
    {
        platform::Release(base, kBytes);
        GetEntityTable().Reset();
    }

    // Runs one frame of the car's hit sounds without the module around it. The inputs persist
    // between calls, so a contact goes on until the test clears it.
    void Step(float dt) { car->UpdateHitSounds(inputs, sound, Vector4{}, dt, false); }
    const SoundVoice* Voice(uint32_t handle) const { return pool.FindVoice(handle); }
    // Sets a contact that lasts until hasWorldHit is cleared. Strength and normal keep their old
    // values; a test that needs them sets them itself.
    void TouchWorld(float closingSpeed)
    {
        inputs.hasWorldHit = 1;
        inputs.worldHitSurface = 3u << 8;
        inputs.worldHitClosingSpeed = closingSpeed;
        inputs.worldHitPoint = Vector4{1.0f, 0.0f, 2.0f, 1.0f};
    }
};

TEST_F(SoundUpdateFixture, ASurfaceLoopStartsCarriesOnAndFadesAfterItsLastContact)
{
    inputs.speedRatio = 0.75f;
    TouchWorld(5.0f);
    Step(0.1f);
    // The kind stored is the index taken out of the surface word: (3 << 8) >> 8 = 3.
    ASSERT_EQ(car->surfaceKind, 3);
    const SoundVoice* loop = Voice(car->surfaceLoopVoices[0]);
    ASSERT_NE(loop, nullptr);
    // From a fresh start the first pick out of a two-entry list is its second entry, so 701 here,
    // 501 for the impact and 601 for a landing in a later test.
    EXPECT_EQ(loop->sound.entry.Raw(), 701u);
    // 2^(2 * 0.75 - 1); a new loop starts at its full level.
    EXPECT_NEAR(loop->pitch, 1.41421f, 1e-5f);
    EXPECT_FLOAT_EQ(loop->level, 1.0f);
    EXPECT_FLOAT_EQ(loop->Position().x, 1.0f);
    // The hit that started it sounds from the surface's impact list and sets the siren's wobble.
    const SoundVoice* impact = Voice(car->voiceSlots[0]);
    ASSERT_NE(impact, nullptr);
    EXPECT_EQ(impact->sound.entry.Raw(), 501u);
    EXPECT_FLOAT_EQ(car->impactAudioValue, 0.7f);

    Step(0.1f);
    // An unchanged handle shows that the loop was carried on and not started anew.
    EXPECT_EQ(car->surfaceLoopVoices[0], loop->handle);
    // The level sinks slowly while the loop plays. The expected figure equals 1.09 to the power of
    // -0.1, for 0.1 s after the start; the one used further down equals 1.09 to the power of
    // -0.15.
    EXPECT_NEAR(loop->level, 0.991419f, 1e-5f);

    // Without contact the loop fades over a tenth of a second. After 0.05 s half is left,
    // multiplied with the slow decay: 0.5 * 0.987157. The kind stays 3 during the fade, and the
    // second 0.05 s uses it up, which stops the voice and clears the kind.
    inputs.hasWorldHit = 0;
    Step(0.05f);
    EXPECT_NEAR(loop->level, 0.5f * 0.987157f, 1e-5f);
    EXPECT_EQ(car->surfaceKind, 3);
    Step(0.05f);
    EXPECT_EQ(car->surfaceKind, RaceCarRecord::kNoSurface);
    EXPECT_EQ(loop->state, SoundVoice::kStopping);
}

TEST_F(SoundUpdateFixture, ASlowTouchStartsNoLoopAndALoopNearItsEndHandsOver)
{
    // A closing speed of 0.04 is too slow to start a loop, while the 5.0 used below is enough. The
    // kind must stay kNoSurface, as it would otherwise claim a loop that is not there.
    TouchWorld(0.04f);
    Step(0.1f);
    EXPECT_EQ(car->surfaceKind, RaceCarRecord::kNoSurface);

    TouchWorld(5.0f);
    Step(0.1f);
    // Fetched through the pool and not through the const helper, because the test writes the
    // player's read-back into the voice.
    SoundVoice* first = pool.FindVoice(car->surfaceLoopVoices[0]);
    ASSERT_NE(first, nullptr);
    // The player reports 1.8 s played of 2.0 s.
    first->readBack[0] = 1.8f;
    first->readBack[1] = 2.0f;
    Step(0.1f);
    // The outgoing voice moves to the second place and the new one takes the first, so the first
    // place holds the current loop. Both fades last the 0.2 s that remain, which makes the new
    // loop reach full level just as the old one ends.
    EXPECT_EQ(car->surfaceLoopVoices[1], first->handle);
    EXPECT_FLOAT_EQ(first->fadeDuration, 0.2f);
    EXPECT_EQ(first->fadeMode, SoundVoice::kFadeOutStop);
    const SoundVoice* next = Voice(car->surfaceLoopVoices[0]);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, first);
    EXPECT_FLOAT_EQ(next->fadeDuration, 0.2f);
    EXPECT_EQ(next->fadeMode, SoundVoice::kFadeIn);
    // The successor takes the other entry of the loop list, so the same sample does not follow
    // itself.
    EXPECT_EQ(next->sound.entry.Raw(), 700u);
}

TEST_F(SoundUpdateFixture, AScrapeIsKeyedByThePairAndEndsWithItsPartner)
{
    inputs.vehicleContactCount = 1;
    CarSoundInputs::VehicleContact& c = inputs.vehicleContacts[0];
    c.ownEntityId = 40;
    c.otherEntityId = 300;
    c.closingSpeed = 1.0f;
    c.point = Vector4{0.0f, 0.0f, 3.0f, 1.0f};
    Step(0.1f);
    // The key is the sum of the two entity ids, 40 + 300 = 340, which is the same whichever of the
    // two is named first. Zero stands for no scrape.
    EXPECT_EQ(car->scrapePartner, 340u);
    const SoundVoice* loop = Voice(car->scrapeVoices[0]);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->sound.entry.Raw(), 100u + kCarSoundScrapeLoop);
    // The first touch grinds with the scrape layer.
    const SoundVoice* layer = nullptr;
    // The layer is looked up by its sound id among the pool's voices, since this test does not
    // rely on a particular slot for it. The active check skips voices that merely remember an id
    // from earlier use.
    for (const SoundVoice& v : voices)
        if (v.IsActive() && v.sound.entry.Raw() == 100u + kCarSoundScrapeLayer)
            layer = &v;
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Position().x, 0.0f) << "at the contact";
    EXPECT_EQ(layer->Position().z, 3.0f);
    EXPECT_EQ(layer->level, 1.0f);

    // One step without the pair's contact ends the scrape: the key returns to zero and the loop is
    // told to stop. Unlike the surface loop, it has no step of fading with the key still set.
    inputs.vehicleContactCount = 0;
    Step(0.1f);
    EXPECT_EQ(car->scrapePartner, 0u);
    EXPECT_EQ(loop->state, SoundVoice::kStopping);
}

TEST_F(SoundUpdateFixture, ALongFallLandsWithTheHeavyThumpAndTheSurfacesLanding)
{
    // Leaving the ground raises the pending landing in the same step; the sound itself waits for a
    // wheel to touch.
    inputs.airborne = 1;
    inputs.wheelsOnGround = 0;
    Step(0.1f);
    ASSERT_EQ(car->landing, 1);
    // Clearing the airborne flag alone does not land the car, because no wheel bit is set yet. The
    // twenty steps add 2 s to the fall, long enough for the heavy thump, and slot 10 must still be
    // empty after them.
    inputs.airborne = 0;
    for (int i = 0; i < 20; ++i)
        Step(0.1f);
    EXPECT_EQ(car->voiceSlots[10], 0u);
    // Coming down at 1.25 m/s on the front left wheel.
    inputs.bodyVelocity = Vector4{0.0f, -1.25f, 0.0f, 0.0f};
    Step(0.1f);
    // Bit 0 is the front left wheel and wheelSurfaces[0] belongs to it. One wheel is enough to
    // sound the landing, with the sound taken from the surface under that wheel.
    inputs.wheelsOnGround = 1;
    inputs.wheelSurfaces[0] = 3u << 8;
    Step(0.1f);
    const SoundVoice* heavy = Voice(car->voiceSlots[4]);
    ASSERT_NE(heavy, nullptr);
    EXPECT_EQ(heavy->sound.entry.Raw(), 100u + kCarSoundLongLanding);
    // The pitch is checked against a range because it is not fixed to one value: 1.0 is allowed
    // and 1.3 is not.
    EXPECT_GE(heavy->pitch, 1.0f);
    EXPECT_LT(heavy->pitch, 1.3f);
    const SoundVoice* landing = Voice(car->voiceSlots[10]);
    ASSERT_NE(landing, nullptr);
    EXPECT_EQ(landing->sound.entry.Raw(), 601u);
    // A landing without downward speed plays at 0.5, as the short-fall test shows; coming down at
    // 1.25 adds a quarter to that.
    EXPECT_FLOAT_EQ(landing->level, 0.75f);
    // The landing restarts the gap clock, so it holds back sounds that follow too closely.
    EXPECT_FLOAT_EQ(car->sinceLastSound, 0.0f);

    // The landing counts as over only once the remaining wheels are down as well. That step clears
    // both the flag and the fall timer, so the next fall is timed from zero.
    inputs.wheelsOnGround = 0xF;
    Step(0.1f);
    EXPECT_EQ(car->landing, 0);
    EXPECT_FLOAT_EQ(car->airborneTimer, 0.0f);
}

TEST_F(SoundUpdateFixture, AShortFallHasNoHeavyThumpAndNoSoundWithinATenthOfTheLast)
{
    // With the clock at zero, the 0.05 s step leaves it short of the tenth. The following 0.1 s
    // step brings it to 0.15 s, and the landing is raised then, as the car is still in the air.
    car->sinceLastSound = 0.0f;
    inputs.airborne = 1;
    inputs.wheelsOnGround = 0;
    Step(0.05f);
    // The landing is not raised this close to the last sound.
    EXPECT_EQ(car->landing, 0);
    Step(0.1f);
    ASSERT_EQ(car->landing, 1);
    inputs.airborne = 0;
    inputs.wheelsOnGround = 1;
    inputs.wheelSurfaces[0] = 3u << 8;
    Step(0.1f);
    // Slot 4 is where the long fall put its heavy thump. The fall here lasted a fraction of a
    // second, so only the surface's own landing in slot 10 may sound.
    EXPECT_EQ(car->voiceSlots[4], 0u);
    ASSERT_NE(Voice(car->voiceSlots[10]), nullptr);
    // s = 0 without a downward speed: half level.
    EXPECT_FLOAT_EQ(Voice(car->voiceSlots[10])->level, 0.5f);
}

TEST_F(SoundUpdateFixture, TheTimedLayerSoundsOnceWhenTheDentsTimeRunsOut)
{
    // z is the time left until the layer sounds and w the level it sounds at. 0.15 - 0.1 leaves
    // 0.05 s after the first step, so slot 4 stays empty; the second step takes it below zero and
    // plays the layer at 0.6.
    car->soundState.z = 0.15f;
    car->soundState.w = 0.6f;
    Step(0.1f);
    EXPECT_EQ(car->voiceSlots[4], 0u);
    Step(0.1f);
    const SoundVoice* layer = Voice(car->voiceSlots[4]);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->sound.entry.Raw(), 100u + kCarSoundDebris4);
    EXPECT_FLOAT_EQ(layer->level, 0.6f);
    // The time has run out by now and stays so. An unchanged handle after another step shows that
    // the expired timer does not fire again.
    const uint32_t handle = car->voiceSlots[4];
    Step(0.1f);
    EXPECT_EQ(car->voiceSlots[4], handle);
}

TEST_F(SoundUpdateFixture, AWrecksHitAgainstTheWorldAddsTheSurfaceLayers)
{
    // Drive state 1 marks the car as a wreck, which is what adds these layers to an ordinary world
    // hit.
    inputs.driveState = 1;
    TouchWorld(5.0f);
    inputs.worldHitNormal = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    // The pair configures the delayed layer that the hit arms; its level must arrive in
    // soundState.w, from where the timed layer plays it.
    params.scrapeLayerTime = 0.3f;
    params.scrapeLayerLevel = 0.4f;
    Step(0.1f);
    ASSERT_NE(Voice(car->voiceSlots[10]), nullptr);
    // Slot 10 carries the rough surface layer here, while the landing tests find the landing sound
    // in it. The slot says where a sound sits, not what it is, so the id has to be checked too.
    EXPECT_EQ(Voice(car->voiceSlots[10])->sound.entry.Raw(), 100u + kCarSoundSurfaceRough);
    EXPECT_EQ(car->sirenSilenced, 1);
    ASSERT_NE(Voice(car->voiceSlots[9]), nullptr);
    EXPECT_EQ(Voice(car->voiceSlots[9])->sound.entry.Raw(), 100u + kCarSoundScrapeLayer);
    ASSERT_NE(Voice(car->voiceSlots[11]), nullptr);
    EXPECT_EQ(Voice(car->voiceSlots[11])->sound.entry.Raw(), 100u + kCarSoundCrunch);
    EXPECT_FLOAT_EQ(car->soundState.w, 0.4f);
}

TEST(CarSoundHitClassTest, StrengthClassesAreStrict)
{
    // A limit belongs to the class below it: exactly 10 is still class 0 and exactly 25 still
    // class 1. The driver's impact severity in the module tests falls into the same classes, for
    // example 12 into 1 and 30 into 2.
    EXPECT_EQ(HitStrengthClass(0.0f), 0u);
    EXPECT_EQ(HitStrengthClass(10.0f), 0u);
    EXPECT_EQ(HitStrengthClass(10.5f), 1u);
    EXPECT_EQ(HitStrengthClass(25.0f), 1u);
    EXPECT_EQ(HitStrengthClass(25.5f), 2u);
}

TEST(CarSoundParametersTest, TheBlockTakesTheAudioValuesWithTheDentTimeHalved)
{
    VehicleAudioValues values;
    values.contactKindThreshold[0] = 4.0f;
    values.contactKindThreshold[1] = 8.0f;
    values.contactThreshold = 2.0f;
    values.crumpleThreshold = 0.3f;
    values.dentTime = 0.8f;
    CarSoundParameters params;
    // The counters are running state and not parameters. Building the block must leave them alone,
    // so a value set beforehand has to survive the call.
    params.counters[3] = 7;
    BuildCarSoundParameters(values, params);
    // The midpoint is the mean of the two kind thresholds, (4 + 8) / 2 = 6. The dent time of 0.8
    // arrives halved as 0.4 in the dent level's lanes.
    EXPECT_FLOAT_EQ(params.contactKindMidpoint, 6.0f);
    EXPECT_FLOAT_EQ(params.impact.dentLevel.z, 0.4f);
    EXPECT_FLOAT_EQ(params.impact.crumpleThreshold.w, 0.3f);
    EXPECT_FLOAT_EQ(params.contactThreshold, 2.0f);
    EXPECT_EQ(params.counters[3], 7u);

    // Every one of the twelve values, each its own number, lands where the block keeps it.
    const VehicleAudioValues all{{1.5f, 2.5f}, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 9.0f, 10.5f, 11.5f, 12.5f, 13.5f};
    BuildCarSoundParameters(all, params);
    EXPECT_EQ(params.contactKindThreshold[0], 1.5f);
    EXPECT_EQ(params.contactKindThreshold[1], 2.5f);
    EXPECT_EQ(params.contactKindMidpoint, 2.0f);
    EXPECT_EQ(params.contactThreshold, 3.5f);
    EXPECT_EQ(params.hitThreshold, 4.5f);
    EXPECT_EQ(params.loopPitchRange, 10.5f);
    EXPECT_EQ(params.loopAgeOffset, 11.5f);
    EXPECT_EQ(params.loopOverlap, 12.5f);
    EXPECT_EQ(params.wreckLoopSpeedScale, 13.5f);
    EXPECT_EQ(params.scrapeLayerTime, 4.5f) << "half the dent time";
    EXPECT_EQ(params.scrapeLayerLevel, 4.5f) << "the hit threshold";
    // These parameters are one number repeated over four lanes. The table refers to the lanes in
    // params and does not copy them, and the loop checks each lane, so a lane left unset is
    // reported by name.
    const struct
    {
        const char* name;
        const Vector4& lanes;
        float value;
    } splats[] = {{"crumple", params.impact.crumpleThreshold, 5.5f},
                  {"dent", params.impact.dentThreshold, 6.5f},
                  {"tear", params.impact.tearThreshold, 7.5f},
                  {"dent level", params.impact.dentLevel, 4.5f}};
    for (const auto& v : splats)
    {
        EXPECT_EQ(v.lanes.x, v.value) << v.name;
        EXPECT_EQ(v.lanes.y, v.value) << v.name;
        EXPECT_EQ(v.lanes.z, v.value) << v.name;
        EXPECT_EQ(v.lanes.w, v.value) << v.name;
    }
}

// What the fake vehicle world reports, and whether it has the car.
CarSoundInputs gReported;
// Global, like the report above, because the source's lambdas capture nothing and can reach only
// objects of static lifetime.
bool gHasVehicle = true;

TEST_F(SoundUpdateFixture, TheModuleUpdatesACarFromItsVehicleAndWritesItsDriversAnimationInput)
{
    // The source and the inbox slot are process-wide. The test uses EXPECT and not ASSERT
    // throughout, so a failed check does not skip the lines at the end that restore them.
    CarSoundSource saved = GetCarSoundSource();
    GetCarSoundSource() = CarSoundSource{[](int32_t slot, CarSoundInputs& out)
                                         {
                                             out = gReported;
                                             return slot == 2 && gHasVehicle;
                                         },
                                         Surface};
    ModuleDirectory& d = GetModuleDirectory();
    void* savedInbox = d.GetInboxSlot(InboxSlot::Character);
    // The directory holds a plain pointer to this inbox while the unique_ptr owns it. The old slot
    // value must therefore be put back before the function returns and the inbox is destroyed.
    auto character = std::make_unique<CharacterInbox>();
    character->Construct();
    d.SetInboxSlot(InboxSlot::Character, character.get());

    // Slot 2 is the one the fake source answers for. The driver's character picks the inbox
    // record, so the results are expected in inputs[1].
    car->vehicleWorldSlot = 2;
    car->driverCharacter = 1;
    gReported = inputs;
    gReported.topSpeed = 40.0f;
    gReported.bodyAxes[0] = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    // The forward axis is tilted to show that speed is measured along it: 0.6 * 10 + 0.8 * 20 =
    // 22, and 22 / 40 gives 0.55. The sideways -50 has no part in it.
    gReported.bodyAxes[2] = Vector4{0.0f, 0.6f, 0.8f, 0.0f};
    gReported.bodyVelocity = Vector4{-50.0f, 10.0f, 20.0f, 0.0f};
    // Steering is scaled by 2.5: -0.2 becomes -0.5.
    gReported.frontSteering = -0.2f;
    gReported.hasWorldHit = 1;
    // A contact at negative x is on the car's left, reported as side 3; positive x gives side 4,
    // and 0 means no impact.
    gReported.worldHitPoint = Vector4{-0.5f, 0.0f, 0.0f, 1.0f};
    gReported.worldHitStrength = 12.0f;
    module->links.getCarTravelDirection = [](int32_t) { return 1; };
    // Character 0's record is left alone: the record goes at the character's index.
    character->inputs[0].steering = 0.75f;
    module->UpdateCarSounds(0, module->transformRecords[0], params, DovResource::THandle{}, 0.1f);

    // A reference into the inbox, so the checks after each later update see the newly written
    // record.
    const DriverAnimationInput& in = character->inputs[1];
    EXPECT_FLOAT_EQ(in.speedFraction, (6.0f + 16.0f) / 40.0f);
    EXPECT_FLOAT_EQ(in.steering, -0.5f);
    EXPECT_EQ(in.impactSide, 3u);
    EXPECT_EQ(in.impactSeverity, 1u);
    // The link's direction 1 differs from the one the car had stored. The update stores it in
    // driverTravelDirection, which is why the same answer counts as no change next time.
    EXPECT_EQ(in.directionChanged, 1);
    EXPECT_EQ(in.reversing, 0);
    EXPECT_EQ(in.bustInProgress, 0);
    EXPECT_EQ(character->inputs[0].steering, 0.75f);
    EXPECT_EQ(car->driverTravelDirection, 1);
    // The posting flag must be down again once the record is written; left up, the inbox would
    // look as if a write were still under way.
    EXPECT_EQ(character->flags & ModuleCommandBuffer::kPosting, 0);

    // The same direction again is no change; a hard lock and a backward speed clamp.
    gReported.frontSteering = 3.0f;
    gReported.bodyVelocity = Vector4{0.0f, 0.0f, -30.0f, 0.0f};
    gReported.worldHitStrength = 30.0f;
    gReported.worldHitPoint = Vector4{0.5f, 0.0f, 0.0f, 1.0f};
    module->UpdateCarSounds(0, module->transformRecords[0], params, DovResource::THandle{}, 0.1f);
    EXPECT_EQ(in.directionChanged, 0);
    EXPECT_FLOAT_EQ(in.steering, 1.0f);
    EXPECT_FLOAT_EQ(in.speedFraction, 0.0f);
    EXPECT_EQ(in.impactSide, 4u);
    EXPECT_EQ(in.impactSeverity, 2u);

    // The local player's bust reaches every driver's record while it lasts.
    static bool busted = true;
    module->links.isLocalCompetitorBeingBusted = [] { return busted; };
    module->UpdateCarSounds(0, module->transformRecords[0], params, DovResource::THandle{}, 0.1f);
    EXPECT_EQ(in.bustInProgress, 1);
    busted = false;
    module->UpdateCarSounds(0, module->transformRecords[0], params, DovResource::THandle{}, 0.1f);
    EXPECT_EQ(in.bustInProgress, 0);
    module->links.isLocalCompetitorBeingBusted = nullptr;

    // Without a vehicle nothing is written.
    gHasVehicle = false;
    // Cleared first, so that a zero afterwards proves the record was not touched; a steering of
    // 0.3 would have arrived as 0.75.
    character->inputs[1] = DriverAnimationInput{};
    gReported.frontSteering = 0.3f;
    module->UpdateCarSounds(0, module->transformRecords[0], params, DovResource::THandle{}, 0.1f);
    EXPECT_EQ(character->inputs[1].steering, 0.0f);
    gHasVehicle = true;
    module->links.getCarTravelDirection = nullptr;

    d.SetInboxSlot(InboxSlot::Character, savedInbox);
    GetCarSoundSource() = saved;
}

// The driver's impact reaction takes the side of the frame's strongest contact, whichever of the
// world hit and the other cars' contacts it is and in whatever order they come.
TEST_F(SoundUpdateFixture, TheDriversImpactSideIsTheStrongestContactsSide)
{
    CarSoundSource saved = GetCarSoundSource();
    // This fake answers for whatever slot is asked, as the test gives the car no vehicle slot of
    // its own.
    GetCarSoundSource() = CarSoundSource{[](int32_t, CarSoundInputs& out)
                                         {
                                             out = gReported;
                                             return true;
                                         },
                                         Surface};
    ModuleDirectory& d = GetModuleDirectory();
    void* savedInbox = d.GetInboxSlot(InboxSlot::Character);
    auto character = std::make_unique<CharacterInbox>();
    character->Construct();
    d.SetInboxSlot(InboxSlot::Character, character.get());
    car->driverCharacter = 2;
    const Vector4 left{-0.5f, 0.0f, 0.0f, 1.0f}, right{0.5f, 0.0f, 0.0f, 1.0f};
    // The table covers the strongest contact in first, middle and last place, a tie and no
    // contact. Severity belongs to the contact that won, so 30 beside 12 gives 2. In the tie of 20
    // and 20 the world hit is looked at first, and only a greater strength replaces it.
    struct Case
    {
        const char* name;
        float world;    // the world hit's strength (0: none), on the left
        float cars[2];  // the other cars' contacts (0: none), on the right then the left
        uint32_t side;
        uint32_t severity;
    } cases[] = {
        {"the world hit strongest, a weaker car after it", 30.0f, {12.0f, 0.0f}, 3, 2},
        {"a car strongest after a weaker world hit", 12.0f, {30.0f, 0.0f}, 4, 2},
        {"the first car strongest, a weaker one last", 0.0f, {26.0f, 11.0f}, 4, 2},
        {"the last car strongest", 0.0f, {11.0f, 26.0f}, 3, 2},
        {"equals: the first stands", 20.0f, {20.0f, 0.0f}, 3, 1},
        {"no contact", 0.0f, {0.0f, 0.0f}, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The report starts afresh from the fixture's inputs, so contacts of the previous case do
        // not carry over.
        gReported = inputs;
        gReported.hasWorldHit = c.world > 0.0f ? 1 : 0;
        gReported.worldHitPoint = left;
        gReported.worldHitStrength = c.world;
        gReported.raceCarContactCount = 0;
        for (uint32_t i = 0; i < 2; ++i)
            if (c.cars[i] > 0.0f)
            {
                // Contacts are packed from index 0, leaving out those of zero strength, and the
                // count grows with them. Side follows i and not the packed index, so a lone second
                // car would still be on the left.
                CarSoundInputs::RaceCarContact& contact = gReported.raceCarContacts[gReported.raceCarContactCount++];
                contact = CarSoundInputs::RaceCarContact{};
                contact.point = i == 0 ? right : left;
                contact.otherCar = 1;
                contact.shape.strength = c.cars[i];
            }
        // Cleared so that a result from the previous case cannot pass for this one.
        character->inputs[2] = DriverAnimationInput{};
        module->UpdateCarSounds(0, module->transformRecords[0], params, DovResource::THandle{}, 0.1f);
        EXPECT_EQ(character->inputs[2].impactSide, c.side) << c.name;
        EXPECT_EQ(character->inputs[2].impactSeverity, c.severity) << c.name;
    }
    d.SetInboxSlot(InboxSlot::Character, savedInbox);
    GetCarSoundSource() = saved;
}

// A metal-car record at `at` of the block whose definition (at 0x200, its entry at 0x500) holds
// the two fields.
VastrelInstance* PlaceMetalCarRecord(loader_test::LowBlock& block, size_t at, const VastrelFieldRecord (&fields)[2])
{
    // Fixed offsets mean one such record per block, with the callers' own data kept clear of them.
    // The field records follow directly behind the definition. The instance's data address is left
    // to the caller, and the block must have been zeroed, since only some members are set here.
    const size_t definitionAt = 0x200, recordsAt = definitionAt + sizeof(VastrelDefinition), entryAt = 0x500;
    std::memcpy(block.Base() + recordsAt, fields, sizeof fields);
    auto* definition = reinterpret_cast<VastrelDefinition*>(block.Base() + definitionAt);
    definition->fields.SetRaw(block.Address(recordsAt));
    definition->fieldCount = 2;
    // The instance reaches its definition through a resource entry and not by address, so the
    // definition needs an entry of its own.
    auto* definitionEntry = new (block.Base() + entryAt) ResourceEntry{};
    definitionEntry->data[MAIN] = block.Address(definitionAt);
    definitionEntry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + sizeof fields);
    auto* instance = reinterpret_cast<VastrelInstance*>(block.Base() + at);
    instance->definition.entry = definitionEntry;
    return instance;
}

// A metal-car record with one list field; the other lists stay empty.
TEST(MetalCarSoundListsTest, AFieldTheDataLacksGivesAnEmptyList)
{
    static constexpr size_t kBytes = 1u << 12;
    loader_test::LowBlock block(kBytes);
    std::memset(block.Base(), 0, kBytes);
    // The entry lies in the first bytes of the very block it describes. The resource is thus the
    // whole block, and the handle's offset counts from the block's start.
    auto* entry = new (block.Base()) ResourceEntry{};
    entry->data[MAIN] = block.Address(0);
    entry->size[MAIN] = uint32_t(kBytes);
    const size_t at = 0x100, dataAt = 0x300, idsAt = 0x400;
    auto* ids = reinterpret_cast<uint32_t*>(block.Base() + idsAt);
    ids[0] = 901;
    ids[2] = 902;
    // A field is found by the checksum of its name; the last two numbers are its offset in the
    // data and its size. Crumple is given 4 bytes where a list takes 8, so it must be passed over.
    const VastrelFieldRecord fields[2] = {{StringCrc32("Debris2"), 0, 1, 0, uint32_t(sizeof(CarSoundList))},
                                          {StringCrc32("Crumple"), 0, 1, 8, 4}};
    VastrelInstance* instance = PlaceMetalCarRecord(block, at, fields);
    instance->data.SetRaw(block.Address(dataAt));
    CarSoundList list;
    list.ids.SetRaw(block.Address(idsAt));
    list.count = 2;
    std::memcpy(block.Base() + dataAt, &list, sizeof list);
    DovResource::THandle handle;
    handle.entry = entry;
    handle.offset = uint32_t(at);

    MetalCarSoundLists out;
    // True means the record itself could be read. A missing or unfit field only leaves its own
    // list empty, so callers have to look at the counts; the empty handle below is what gives
    // false.
    ASSERT_TRUE(ReadMetalCarSoundLists(handle, out));
    EXPECT_EQ(out.lists[kCarSoundDebris2].count, 2u);
    EXPECT_EQ(out.lists[kCarSoundDebris2].ids.Get()[2], 902u);
    EXPECT_EQ(out.lists[kCarSoundDebris1].count, 0u);
    // A field of the wrong size is no list.
    EXPECT_EQ(out.impact.crumple.count, 0u);
    EXPECT_FALSE(ReadMetalCarSoundLists(DovResource::THandle{}, out));

    // A list whose entries lie off their words' alignment is refused.
    list.ids.SetRaw(block.Address(idsAt + 1));
    std::memcpy(block.Base() + dataAt, &list, sizeof list);
    ASSERT_TRUE(ReadMetalCarSoundLists(handle, out));
    EXPECT_EQ(out.lists[kCarSoundDebris2].count, 0u) << "misaligned";
    list.ids.SetRaw(block.Address(idsAt));

    // A list whose entries run past the resource is refused.
    list.count = uint32_t((kBytes - idsAt) / 8 + 1);
    std::memcpy(block.Base() + dataAt, &list, sizeof list);
    ASSERT_TRUE(ReadMetalCarSoundLists(handle, out));
    EXPECT_EQ(out.lists[kCarSoundDebris2].count, 0u);
    list.count = uint32_t((kBytes - idsAt) / 8);
    std::memcpy(block.Base() + dataAt, &list, sizeof list);
    ASSERT_TRUE(ReadMetalCarSoundLists(handle, out));
    EXPECT_EQ(out.lists[kCarSoundDebris2].count, list.count);
}

// A list of sound handles is read as the sound list itself: its header's elements and count; a
// header of another element size, one off its alignment or one past the resource gives none.
TEST(MetalCarSoundListsTest, AListOfSoundHandlesIsTheSoundList)
{
    static constexpr size_t kBytes = 1u << 12;
    loader_test::LowBlock block(kBytes);
    std::memset(block.Base(), 0, kBytes);
    auto* entry = new (block.Base()) ResourceEntry{};
    entry->data[MAIN] = block.Address(0);
    entry->size[MAIN] = uint32_t(kBytes);
    const size_t at = 0x100, dataAt = 0x300, idsAt = 0x400;
    auto* ids = reinterpret_cast<uint32_t*>(block.Base() + idsAt);
    ids[0] = 911;
    ids[2] = 912;
    ids[4] = 913;
    // The second number tells the kinds apart: 0 for a plain field, the 0x1000 range for a list
    // reached through a header. Tear's header at offset 12 is left zero, so it names no element to
    // read.
    const VastrelFieldRecord fields[2] = {{StringCrc32("Bump"), 0x1006, 1, 0, 8},
                                          {StringCrc32("Tear"), 0x1000, 1, 12, 8}};
    VastrelInstance* instance = PlaceMetalCarRecord(block, at, fields);
    instance->data.SetRaw(block.Address(dataAt));
    auto* header = new (block.Base() + dataAt) VastrelListHeader{};
    header->elements.SetRaw(block.Address(idsAt));
    header->count = 3;
    header->elementSize = 8;
    DovResource::THandle handle;
    handle.entry = entry;
    handle.offset = uint32_t(at);
    MetalCarSoundLists out;
    ASSERT_TRUE(ReadMetalCarSoundLists(handle, out));
    EXPECT_EQ(out.lists[kCarSoundBump].count, 3u);
    ASSERT_NE(out.lists[kCarSoundBump].ids.Get(), nullptr);
    EXPECT_EQ(out.lists[kCarSoundBump].ids.Get()[4], 913u);
    EXPECT_EQ(out.impact.tear.count, 0u) << "a list of words with no record in it";

    // The header is spoiled in one way at a time and mended before the next try, so each refusal
    // has a single cause.
    header->elementSize = 4;
    ASSERT_TRUE(ReadMetalCarSoundLists(handle, out));
    EXPECT_EQ(out.lists[kCarSoundBump].count, 0u) << "elements of another size";
    header->elementSize = 8;
    // One entry more than the 384 that fit between the ids and the end of the resource.
    header->count = uint32_t((kBytes - idsAt) / 8 + 1);
    ASSERT_TRUE(ReadMetalCarSoundLists(handle, out));
    EXPECT_EQ(out.lists[kCarSoundBump].count, 0u) << "entries past the resource";
    header->count = 3;
    // Moving the instance's data address shifts the place where the header is looked for, without
    // changing the field records.
    instance->data.SetRaw(block.Address(kBytes - 8));
    ASSERT_TRUE(ReadMetalCarSoundLists(handle, out));
    EXPECT_EQ(out.lists[kCarSoundBump].count, 0u) << "a header past the resource";
    instance->data.SetRaw(block.Address(dataAt + 2));
    ASSERT_TRUE(ReadMetalCarSoundLists(handle, out));
    EXPECT_EQ(out.lists[kCarSoundBump].count, 0u) << "a header off its alignment";
}

// The metal-car data in a block the loader moves: the module's lists follow it.
TEST_F(SoundUpdateFixture, TheMetalCarListsFollowTheirDataWhenTheLoaderMovesIt)
{
    static constexpr size_t kBlockBytes = 0x3000, kResourceBytes = 0x400;
    // Both places for the resource lie above the definition and the two entries, and they do not
    // overlap, so the move can be a plain memcpy and disturbs nothing but the resource.
    static constexpr size_t kFirstAt = 0x1000, kMovedAt = 0x2000, kDataAt = 0x100, kIdsAt = 0x200;
    loader_test::LowBlock block(kBlockBytes);
    std::memset(block.Base(), 0, kBlockBytes);
    // The definition is a resource of its own, left where it is.
    const size_t definitionAt = 0x200, recordsAt = definitionAt + sizeof(VastrelDefinition);
    auto* definition = reinterpret_cast<VastrelDefinition*>(block.Base() + definitionAt);
    const VastrelFieldRecord field = {StringCrc32("Debris2"), 0, 1, 0, uint32_t(sizeof(CarSoundList))};
    std::memcpy(block.Base() + recordsAt, &field, sizeof field);
    definition->fields.SetRaw(block.Address(recordsAt));
    definition->fieldCount = 1;
    auto* definitionEntry = new (block.Base() + 0x500) ResourceEntry{};
    definitionEntry->data[MAIN] = block.Address(definitionAt);
    definitionEntry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + sizeof field);
    // The metal-car resource: the instance, its data (one list) and the list's ids.
    auto* entry = new (block.Base() + 0x800) ResourceEntry{};
    entry->data[MAIN] = block.Address(kFirstAt);
    entry->size[MAIN] = uint32_t(kResourceBytes);
    // Writes the instance with its inner addresses for a resource starting at `at`. Calling it
    // again after the copy does the loader's mending. It does not write the ids, so finding them
    // at the new place shows that they came with the copy.
    const auto place = [&](size_t at)
    {
        auto* instance = reinterpret_cast<VastrelInstance*>(block.Base() + at);
        instance->definition.entry = definitionEntry;
        instance->data.SetRaw(block.Address(at + kDataAt));
        CarSoundList list;
        list.ids.SetRaw(block.Address(at + kIdsAt));
        list.count = 2;
        std::memcpy(block.Base() + at + kDataAt, &list, sizeof list);
    };
    place(kFirstAt);
    auto* ids = reinterpret_cast<uint32_t*>(block.Base() + kFirstAt + kIdsAt);
    ids[0] = 901;
    ids[2] = 902;
    // The offset keeps its default, as the instance sits at the very start of the resource.
    DovResource::THandle handle;
    handle.entry = entry;

    CarSoundSource saved = GetCarSoundSource();
    GetCarSoundSource() = CarSoundSource{[](int32_t slot, CarSoundInputs& out)
                                         {
                                             out = CarSoundInputs{};
                                             return slot == 2;
                                         },
                                         Surface};
    car->vehicleWorldSlot = 2;
    // With no driver character, the update has no animation record to write and the test needs no
    // character inbox.
    car->driverCharacter = -1;
    // A reference to the module's own list, so each check below sees what the latest update left
    // there.
    const CarSoundList& debris = module->metalCarLists.lists[kCarSoundDebris2];
    module->UpdateCarSounds(0, module->transformRecords[0], params, handle, 0.1f);
    ASSERT_EQ(debris.count, 2u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(debris.ids.Get()), block.Base() + kFirstAt + kIdsAt);

    // The loader moves the resource and mends the addresses inside it; the old place is reused.
    std::memcpy(block.Base() + kMovedAt, block.Base() + kFirstAt, kResourceBytes);
    // The old bytes are overwritten so that lists still pointing at them would give junk, not the
    // right ids by luck. The module must work its addresses out again from the entry in each
    // update.
    std::memset(block.Base() + kFirstAt, 0xEE, kResourceBytes);
    entry->data[MAIN] = block.Address(kMovedAt);
    place(kMovedAt);
    module->UpdateCarSounds(0, module->transformRecords[0], params, handle, 0.1f);
    ASSERT_EQ(debris.count, 2u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(debris.ids.Get()), block.Base() + kMovedAt + kIdsAt);
    EXPECT_EQ(debris.ids.Get()[2], 902u);

    // Once the data is gone the update has no lists to play from.
    module->UpdateCarSounds(0, module->transformRecords[0], params, DovResource::THandle{}, 0.1f);
    EXPECT_EQ(debris.count, 0u);
    GetCarSoundSource() = saved;
}
} // namespace race_car_sound_update_test

namespace race_car_sound_update_test
{
// A vehicle-audio record with the first wind entry and both gust definitions under their keys.
struct WindFixture : ::testing::Test
{
    static constexpr size_t kBytes = 1u << 13;
    loader_test::LowBlock block{kBytes};
    std::unique_ptr<RaceCarModule> module = std::make_unique<RaceCarModule>();
    SoundVoice* pointersA[RaceCarModule::kVoicesA] = {};
    SoundVoice* pointersB[RaceCarModule::kVoicesB] = {};
    AudioModule audio;
    ModuleHandle audioHandle{&audio};
    void* savedAudio = nullptr;
    CarSoundSource savedSource;
    // What the fake wind source reports. Static, since the source's lambda has no fixture object
    // at hand.
    static inline float speed = 0.0f;
    static inline float ratio = 0.0f;

    void SetUp() override
    {
        std::memset(block.Base(), 0, kBytes);
        auto* entry = new (block.Base()) ResourceEntry{};
        entry->data[MAIN] = block.Address(0);
        GetEntityTable().Reset();
        module->Construct();
        GiveTestVoices(module->poolA, module->voicesA, pointersA, true);
        GiveTestVoices(module->poolB, module->voicesB, pointersB, true);
        // The wind voices come from two pools, the first few from pool A and the rest from pool B.
        // They have to be reserved before BindWindVoices, which ties the wind to them.
        for (uint32_t i = 0; i < RaceCarModule::kFirstWindVoices; ++i)
            module->windVoices[i] = module->poolA.ReserveVoice();
        for (uint32_t i = RaceCarModule::kFirstWindVoices; i < RaceCarModule::kWindVoices; ++i)
            module->windVoices[i] = module->poolB.ReserveVoice();
        module->BindWindVoices();

        WindData wind;
        wind.lowSpeed = 10.0f;
        wind.highSpeed = 50.0f;
        wind.gain = 1.0f;
        for (uint32_t v = 0; v < 4; ++v)
            wind.sounds[v][0] = 800 + v;
        auto* ids = reinterpret_cast<uint32_t*>(block.Base() + 0x1000);
        ids[0] = 900;
        // One definition serves both gust keys. With ratios 0.2 and 0.6 as its ends, a wind ratio
        // of 0.4 lies halfway and gives the level 0.5 expected in the test.
        GustDefinition gust;
        gust.sounds.SetRaw(block.Address(0x1000));
        gust.soundCount = 1;
        gust.lowRatio = 0.2f;
        gust.highRatio = 0.6f;
        gust.pitchRange = 0.5f;
        const float threshold = 0.3f;
        struct Field
        {
            uint32_t key;
            const void* value;
            uint32_t bytes;
        };
        const Field fields[] = {{0x875C52A3u, &wind, sizeof wind},
                                {0xC7BD6D2Du, &gust, sizeof gust},
                                {0xBB01C136u, &gust, sizeof gust},
                                {0x1BB1E19Fu, &threshold, sizeof threshold}};
        // The packed values start at 0x400 and must end before the definition's entry at 0x800.
        // The gust ids lie farther on, at 0x1000.
        const size_t at = 0x100, definitionAt = 0x200, recordsAt = definitionAt + sizeof(VastrelDefinition);
        const size_t dataAt = 0x400, entryAt = 0x800;
        uint32_t offset = 0;
        for (uint32_t i = 0; i < 4; ++i)
        {
            const VastrelFieldRecord record = {fields[i].key, 0, 1, offset, fields[i].bytes};
            std::memcpy(block.Base() + recordsAt + i * sizeof record, &record, sizeof record);
            std::memcpy(block.Base() + dataAt + offset, fields[i].value, fields[i].bytes);
            // Rounds up to the next multiple of 16, so each value starts aligned: the 4-byte
            // threshold takes 16 bytes, and 20 bytes would take 32.
            offset += (fields[i].bytes + 15) & ~15u;
        }
        auto* definition = reinterpret_cast<VastrelDefinition*>(block.Base() + definitionAt);
        definition->fields.SetRaw(block.Address(recordsAt));
        definition->fieldCount = 4;
        auto* definitionEntry = new (block.Base() + entryAt) ResourceEntry{};
        definitionEntry->data[MAIN] = block.Address(definitionAt);
        definitionEntry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + 4 * sizeof(VastrelFieldRecord));
        auto* instance = reinterpret_cast<VastrelInstance*>(block.Base() + at);
        instance->definition.entry = definitionEntry;
        instance->data.SetRaw(block.Address(dataAt));
        module->audioData[0].entry = entry;
        module->audioData[0].offset = uint32_t(at);

        ModuleDirectory& d = GetModuleDirectory();
        savedAudio = d.GetHandleSlot(HandleSlot::Audio);
        d.SetHandleSlot(HandleSlot::Audio, &audioHandle);
        savedSource = GetCarSoundSource();
        // Only the wind function is replaced; the other members of the source stay as they were
        // saved.
        GetCarSoundSource().getWindSpeed = [](int32_t, float& s, float& r)
        {
            s = speed;
            r = ratio;
            return true;
        };
        // Car 1 is the local player's, ready and in the vehicle world; the left and right probes
        // are live, the up one has not come closer.
        module->links.getLocalPlayerRaceCar = [] { return 1; };
        module->links.isSlotMapped = [](int32_t slot) { return slot == 1; };
        RaceCarRecord& car = module->cars[1];
        car.SetActive();
        car.hasModel = 1;
        car.stateFlags = 7;
        car.vehicleWorldSlot = 1;
        for (ListenerProbe& p : module->audioEnvironment.probes)
        {
            p.hitFraction = 1.0f;
            p.hitHistory[0] = 0.2f;
        }
        // The third probe's negative history is what keeps it from starting a gust, so two of them
        // are expected and not three.
        module->audioEnvironment.probes[2].hitHistory[0] = -0.2f;
    }
    void TearDown() override
    {
        GetModuleDirectory().SetHandleSlot(HandleSlot::Audio, savedAudio);
        GetCarSoundSource() = savedSource;
        GetEntityTable().Reset();
    }
};

TEST_F(WindFixture, TheLocalCarsWindFollowsItsSpeedAndGustsStartAboveTheThreshold)
{
    speed = 30.0f;
    ratio = 0.2f;
    module->UpdateLocalWind();
    // The first holder plays its two voices of pool A; the second has no entry and stays silent.
    EXPECT_EQ(module->windHolders[0].started, 1);
    EXPECT_EQ(module->windVoices[0]->sound.entry.Raw(), 802u);
    EXPECT_EQ(module->windHolders[1].started, 0);
    EXPECT_EQ(module->windGusts.gustCount, 0u) << "below the gust threshold";

    // 0.4 is above the gust threshold of 0.3, while the 0.2 before was below it. Gusts are added
    // in probe order, so the second one belongs to probe 1.
    ratio = 0.4f;
    module->UpdateLocalWind();
    ASSERT_EQ(module->windGusts.gustCount, 2u);
    EXPECT_EQ(module->windGusts.activeGusts[1].probe, 1u);
    const SoundVoice* gust = module->poolB.FindVoice(module->windGusts.activeGusts[0].first);
    ASSERT_NE(gust, nullptr);
    EXPECT_EQ(gust->sound.entry.Raw(), 900u);
    EXPECT_FLOAT_EQ(gust->level, 0.5f);

    // Without its car the gusts that ended are still cleared away.
    module->links.isSlotMapped = [](int32_t) { return false; };
    // Ends the gust voices only. The pool also holds the four reserved wind voices, numbers 2 to
    // 5, which must be left running.
    for (SoundVoice& v : module->voicesB)
        if (v.handle != 0 && &v != module->windVoices[2] && &v != module->windVoices[3] &&
            &v != module->windVoices[4] && &v != module->windVoices[5])
            FinishTestVoice(v);
    module->UpdateLocalWind();
    EXPECT_EQ(module->windGusts.gustCount, 0u);
}

// The zone map is asked for afresh each update; a link that has none leaves the zones empty,
// not as the last update had them.
TEST_F(WindFixture, TheListenerZonesAreAskedForEachUpdate)
{
    // Static so that the capture-free lambda can hand out its address; the test compares the
    // pointer and not the contents.
    static uint8_t records[32] = {};
    module->links.getListenerZones = [](ListenerZoneMap& out)
    {
        out = {};
        out.mapBytes = 44;
        out.imports = records;
        out.importCount = 2;
        return true;
    };
    module->UpdateListenerEnvironment();
    EXPECT_EQ(module->listenerZones.mapBytes, 44u);
    EXPECT_EQ(module->listenerZones.imports, records);
    EXPECT_EQ(module->listenerZones.importCount, 2u);
    // This link writes a count and then reports failure. Whatever it left in the map must be
    // dropped too, so the count has to read 0, not 5 and not the earlier 2.
    module->links.getListenerZones = [](ListenerZoneMap& out)
    {
        out.importCount = 5;
        return false;
    };
    module->UpdateListenerEnvironment();
    EXPECT_EQ(module->listenerZones.mapBytes, 0u);
    EXPECT_EQ(module->listenerZones.imports, nullptr);
    EXPECT_EQ(module->listenerZones.importCount, 0u);
}
} // namespace race_car_sound_update_test

// A record cut short: a list field or the record itself running past the resource's end is not
// read, though the list it would give lies inside.
TEST(MetalCarSoundListsTest, AFieldRunningPastTheResourceGivesAnEmptyList)
{
    static constexpr size_t kBytes = 1u << 12;
    // The resource is half the block. Reads past its end would still hit the block's own memory,
    // so a missing bound check shows as a wrong count and not as a crash.
    static constexpr uint32_t kResourceBytes = 0x800;
    loader_test::LowBlock block(kBytes);
    std::memset(block.Base(), 0, kBytes);
    auto* entry = new (block.Base()) ResourceEntry{};
    entry->data[MAIN] = block.Address(0);
    entry->size[MAIN] = kResourceBytes;
    const size_t at = 0x100, idsAt = 0x400;
    const VastrelFieldRecord fields[2] = {{StringCrc32("Debris2"), 0, 1, 0, uint32_t(sizeof(CarSoundList))},
                                          {StringCrc32("Tear"), 0x1000, 1, 8, uint32_t(sizeof(CarSoundList))}};
    VastrelInstance* instance = race_car_sound_update_test::PlaceMetalCarRecord(block, at, fields);
    CarSoundList list;
    list.ids.SetRaw(block.Address(idsAt));
    list.count = 2;
    DovResource::THandle handle;
    handle.entry = entry;
    handle.offset = uint32_t(at);
    MetalCarSoundLists out;

    struct Case
    {
        uint32_t dataAt;
        uint32_t debris2;
        uint32_t tear;
    };
    // Debris2 is a plain field at the data's start; Tear a list whose header is 8 bytes on and
    // whose one element is the list record at 0x700.
    const Case cases[] = {
        {0x600, 2, 2},
        {kResourceBytes - 8, 2, 0},  // the Tear header past the end
        {kResourceBytes - 4, 0, 0},  // Debris2 half past the end
        {kResourceBytes, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Wipes what the previous case placed. The element at 0x700 lies in the wiped range, so it
        // is written again in each round, after this.
        std::memset(block.Base() + 0x600, 0, kBytes - 0x600);
        instance->data.SetRaw(block.Address(c.dataAt));
        std::memcpy(block.Base() + c.dataAt, &list, sizeof list);
        if (c.dataAt + 16 <= kBytes)
        {
            auto* header = new (block.Base() + c.dataAt + 8) VastrelListHeader{};
            // Header and element are whole in each case. Where Tear comes out empty, it is the
            // header's place that decides, not what it points at.
            header->elements.SetRaw(block.Address(0x700));
            header->count = 1;
        }
        std::memcpy(block.Base() + 0x700, &list, sizeof list);
        ASSERT_TRUE(ReadMetalCarSoundLists(handle, out)) << c.dataAt;
        EXPECT_EQ(out.lists[kCarSoundDebris2].count, c.debris2) << c.dataAt;
        EXPECT_EQ(out.impact.tear.count, c.tear) << c.dataAt;
    }
    // The record itself cut short.
    handle.offset = kResourceBytes - 8;
    EXPECT_FALSE(ReadMetalCarSoundLists(handle, out));
}
