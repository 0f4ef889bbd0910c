/*
 * Checks the road sound and its cross-fading loop against test voices whose requested levels can
 * be read back. One fixture builds a small sound resource in memory, installs a surface lookup
 * that reads it and drives a whole car; the other steps a single loop by hand. Tests place a voice
 * within its sample by writing readBack, position first and length second, so the timing does not
 * depend on real playback. The surface lookup is shared by the whole program, so the fixture
 * installs it before each test and clears it afterwards.
 */
#include "vehicle/vehicle_road_sound.h"

#include "audio/module/voice_set_test_support.h"
#include "audio/voices/sample_voices.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/race_car_sound_driver.h"
#include "racecar/sound_test_resource.h"
#include "vehicle/vehicle_sound_bank.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

namespace road_sound_test
{
using KoMathVPU::Vector4;

// One loaded resource holding a car's engine bank, its default road sound record, a gravel road
// sound record and two surface-sound records (gravel, and a surface without sound).
struct RoadSoundData
{
    // The offsets below must leave room for what is built at them: the 48-byte default record at
    // 256 ends at 304, and the gravel one at 512 ends at 560.
    static constexpr uint32_t kBytes = 4096;
    static constexpr uint32_t kDefaultAt = 256;
    static constexpr uint32_t kGravelAt = 512;
    static constexpr uint32_t kGravelSurfaceAt = 1024;
    static constexpr uint32_t kSilentSurfaceAt = 1040;
    static constexpr uint32_t kListsAt = 2048;

    // Declared before main, which is initialised from it; members are initialised in the order
    // they are declared.
    SoundTestResource resource{kBytes};
    uint8_t* main = resource.main;
    VehicleSoundBank* bank = nullptr;
    RoadSoundRecord* fallback = nullptr;
    RoadSoundRecord* gravel = nullptr;
    SoundSamplePair* lists = nullptr;

    RoadSoundData()
    {
        bank = new (main) VehicleSoundBank{};
        bank->defaultRoadSound = At(kDefaultAt);
        lists = new (main + kListsAt) SoundSamplePair[64]{};
        // Each entry carries its own index, so the first word of a playing sound tells which entry
        // was chosen: 1003 is entry 3.
        for (uint32_t i = 0; i < 64; ++i)
            lists[i] = {1000 + i, 2000 + i};
        // Default: each list of two entries; gravel: lists of three from entry 20 on.
        fallback = new (main + kDefaultAt) RoadSoundRecord{};
        SoundSampleList* f[6] = {&fallback->textureB,       &fallback->rolling,  &fallback->skidKind1,
                                 &fallback->skidKinds2And3, &fallback->textureA, &fallback->skidKind4};
        // List i takes entries 2i and 2i + 1, so the default rolling list, at i = 1, plays 1002 or
        // 1003. The pointer array follows the order of the record's fields.
        for (uint32_t i = 0; i < 6; ++i)
            *f[i] = {&lists[2 * i], 2};
        gravel = new (main + kGravelAt) RoadSoundRecord{};
        SoundSampleList* g[6] = {&gravel->textureB,       &gravel->rolling,  &gravel->skidKind1,
                                 &gravel->skidKinds2And3, &gravel->textureA, &gravel->skidKind4};
        // Gravel starts at entry 20, clear of the twelve default entries. Its rolling list is
        // entries 23 to 25, and the last list ends at 37, within the 64 built.
        for (uint32_t i = 0; i < 6; ++i)
            *g[i] = {&lists[20 + 3 * i], 3};
        new (main + kGravelSurfaceAt) RoadSurfaceSoundRecord{At(kGravelAt)};
        // Present but with a null sound, so it is a different handle from no record at all and yet
        // just as silent.
        new (main + kSilentSurfaceAt) RoadSurfaceSoundRecord{};
    }
    DovResource::THandle At(uint32_t offset) const { return resource.At(offset); }
    SoundDataRef Bank() const { return SoundDataRefFromHandle(At(0)); }
};

// Surface 1 is gravel (tier 1), surface 2 has a record without sound, the rest none at all.
void LookUpSurface(const void* context, uint32_t surface, bool lowQuality, DovResource::THandle* out,
                   uint32_t* tier)
{
    const auto* data = static_cast<const RoadSoundData*>(context);
    *tier = surface == 1 && !lowQuality ? 1 : 0;
    // For other surfaces the output is not written, which relies on the caller having cleared it
    // to null first.
    if (surface == 1)
        *out = data->At(RoadSoundData::kGravelSurfaceAt);
    else if (surface == 2)
        *out = data->At(RoadSoundData::kSilentSurfaceAt);
}

class RoadSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stores the address of a fixture member in program-wide state, which is why TearDown has
        // to undo it.
        GetRoadSurfaceSource() = RoadSurfaceSource{LookUpSurface, &data};
        GiveTestVoices(loops, loopVoices, loopVoicesPointers);
        GiveTestVoices(voices, otherVoices, otherVoicesPointers);
        // Gives each use and tier its own first word, so a voice's channel shows both: 91 is
        // rolling at tier 1. The words for skid kinds 1 and 4 stay zero.
        for (uint32_t t = 0; t < RoadSoundSet::kTiers; ++t)
        {
            set.texture[t][0] = 70 + t;
            set.skidKinds2And3[t][0] = 80 + t;
            set.rolling[t][0] = 90 + t;
        }
        // A position away from the origin, so a voice that was never moved to the car can be told
        // apart.
        car->transform.rows[3] = Vector4{5.0f, 0.0f, 7.0f, 1.0f};
    }
    // Clears the lookup before the data it points to is destroyed with the fixture.
    void TearDown() override { GetRoadSurfaceSource() = RoadSurfaceSource{}; }
    void OnSurfaces(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        const uint32_t s[4] = {a, b, c, d};
        // Puts the index where the road sound reads it, in the bits from 8 up.
        for (uint32_t w = 0; w < 4; ++w)
            car->wheels[w].contactSurface = s[w] << 8;
    }
    SoundVoice* Voice(VoicePool& pool, uint32_t handle) { return pool.FindVoice(handle); }

    RoadSoundData data;
    RoadSoundSet set;
    VoicePool loops;
    VoicePool voices;
    BlendRecordingVoice loopVoices[4];
    SoundVoice* loopVoicesPointers[4] = {};
    BlendRecordingVoice otherVoices[8];
    SoundVoice* otherVoicesPointers[8] = {};
    std::unique_ptr<RaceCarPhysicsObject> car = std::make_unique<RaceCarPhysicsObject>();
    VehicleRoadSound road;
};

TEST_F(RoadSoundTest, TheLastWheelWithSoundChoosesTheSurfaceAndSilentSurfacesChangeNothing)
{
    struct Case
    {
        const char* what;
        uint32_t surfaces[4];
        // Offset 0 can stand for no record because the engine bank lies there, never a surface
        // record.
        uint32_t expectedAt; // 0: no record at all
        bool changed;
    };
    // Run in order: each case starts from the previous one's choice.
    const Case cases[] = {
        {"all wheels without sound: the first wheel's record",
         {2, 0, 2, 0},
         RoadSoundData::kSilentSurfaceAt,
         false},
        {"no sound to no sound is no change", {0, 2, 2, 2}, 0, false},
        {"one gravel wheel wins over silent ones", {2, 2, 1, 0}, RoadSoundData::kGravelSurfaceAt, true},
        {"the same gravel again", {1, 0, 0, 0}, RoadSoundData::kGravelSurfaceAt, false},
        {"leaving gravel for silence is a change", {0, 0, 0, 0}, 0, true},
    };
    // The first case starts from a freshly built road sound with a null surface. Picking the
    // silent record there alters the handle, yet it does not count as a change because neither
    // side has a sound.
    for (const Case& c : cases)
    {
        OnSurfaces(c.surfaces[0], c.surfaces[1], c.surfaces[2], c.surfaces[3]);
        EXPECT_EQ(road.SelectSurface(*car, false), c.changed) << c.what;
        EXPECT_EQ(road.surfaceSound.IsNull() ? 0u : road.surfaceSound.offset, c.expectedAt) << c.what;
    }
    OnSurfaces(1, 1, 1, 1);
    road.SelectSurface(*car, false);
    EXPECT_EQ(road.tier, 1u);
    EXPECT_EQ(road.CurrentRecord(), data.gravel);
    // The same gravel handle in low quality: only the tier moves, and the record stays.
    road.SelectSurface(*car, true);
    EXPECT_EQ(road.tier, 0u) << "low quality keeps the basic tier";
}

TEST_F(RoadSoundTest, StartPlaysTheDefaultTexturesSilentlyAndStopEndsEveryVoice)
{
    ASSERT_TRUE(road.Start(&loops, &voices, data.Bank(), set));
    // The side-wheel timer starts full, so the first update chooses the wheels.
    EXPECT_FLOAT_EQ(road.motion.w, 0.5f);
    SoundVoice* a = Voice(voices, road.textureVoiceA);
    SoundVoice* b = Voice(voices, road.textureVoiceB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Start takes entry 0 of each texture list and does not advance the counters.
    EXPECT_EQ(a->sound.entry.Raw(), data.fallback->textureA.entries.Get()[0].a);
    EXPECT_EQ(b->sound.entry.Raw(), data.fallback->textureB.entries.Get()[0].a);
    EXPECT_EQ(a->channel.offset, 70u) << "the texture words of tier 0";
    EXPECT_FLOAT_EQ(a->level, 0.0f);
    EXPECT_EQ(road.rollingVoice, 0u) << "the rolling voice waits for the first update";

    OnSurfaces(0, 0, 0, 0);
    // Surface 0 is what Start looked up too, so nothing changes and the rolling voice starts only
    // because its handle was still 0.
    road.Update(set, *car, false, Vector4{0.1f, 0.1f, 0.1f, 0.1f});
    SoundVoice* rolling = Voice(voices, road.rollingVoice);
    ASSERT_NE(rolling, nullptr);
    // The counter moves on before it plays: entry 1 of the default rolling list.
    EXPECT_EQ(rolling->sound.entry.Raw(), data.fallback->rolling.entries.Get()[1].a);
    EXPECT_EQ(rolling->channel.offset, 90u);
    EXPECT_FLOAT_EQ(rolling->Position().x, 5.0f) << "the rolling voice follows the car";

    ASSERT_TRUE(road.Stop());
    // The pointers lead into the fixture's own voice array, so the voices can still be inspected
    // after Stop has cleared the handles.
    EXPECT_EQ(a->state, SoundVoice::kStopping);
    EXPECT_EQ(b->state, SoundVoice::kStopping);
    EXPECT_EQ(rolling->state, SoundVoice::kStopping);
    EXPECT_EQ(road.voicePool, nullptr);
    EXPECT_EQ(road.textureVoiceA, 0u);
}

TEST_F(RoadSoundTest, ASurfaceChangeFadesTheRoadVoicesOutAndStartsTheNewSurfacesLists)
{
    road.Start(&loops, &voices, data.Bank(), set);
    OnSurfaces(0, 0, 0, 0);
    // Gives the default surface one update first, so that a rolling voice exists to be faded out
    // later.
    road.Update(set, *car, false, Vector4{0.01f, 0.01f, 0.01f, 0.01f});
    const uint32_t oldRolling = road.rollingVoice;
    const uint32_t oldTexture = road.textureVoiceA;
    OnSurfaces(1, 1, 1, 1);
    // All four wheels move to gravel, whose record has a sound, so the handles differ and every
    // road voice is replaced.
    road.Update(set, *car, false, Vector4{0.01f, 0.01f, 0.01f, 0.01f});
    // The slots hold rolling, texture A and texture B, in that order.
    EXPECT_EQ(road.fadingVoices[0], oldRolling);
    EXPECT_EQ(road.fadingVoices[1], oldTexture);
    EXPECT_FLOAT_EQ(Voice(voices, oldRolling)->fadeDuration, 0.5f);
    EXPECT_EQ(Voice(voices, oldRolling)->fadeMode, 2);
    SoundVoice* rolling = Voice(voices, road.rollingVoice);
    ASSERT_NE(rolling, nullptr);
    // One rolling counter across surfaces: 1 on the default list, then (1 + 1) mod 3 on gravel.
    EXPECT_EQ(rolling->sound.entry.Raw(), data.gravel->rolling.entries.Get()[2].a);
    EXPECT_EQ(rolling->channel.offset, 91u) << "gravel sounds at tier 1";
    SoundVoice* textureB = Voice(voices, road.textureVoiceB);
    ASSERT_NE(textureB, nullptr);
    // Start left the texture counter at 0, so the first change of surface plays entry 1.
    EXPECT_EQ(textureB->sound.entry.Raw(), data.gravel->textureB.entries.Get()[1].a);
}

TEST_F(RoadSoundTest, AContactCuePlaysOnLoopOneAndFallsLinearlyWhileLoopZeroIsSilent)
{
    road.Start(&loops, &voices, data.Bank(), set);
    OnSurfaces(0, 0, 0, 0);
    const Vector4 dt{0.05f, 0.05f, 0.05f, 0.05f};
    // A contact only arms the cue at 0.71, above the 0.7 at which it can be heard.
    road.NoteContact(2, dt);
    EXPECT_FLOAT_EQ(road.contactCue.z, 0.71f);
    EXPECT_FLOAT_EQ(road.contactCue.x, 1.0f);
    // The first frame without contact lowers the timer to 0.66, and the update after it may play
    // the cue.
    road.NoteContact(0, dt);
    road.Update(set, *car, false, dt);
    // No tyre skids here, so the cue gets loop 1 as kind 2 and loop 0 is given nothing.
    EXPECT_EQ(road.skidLoops[0].state, uint32_t(CrossfadeLoop::kIdle));
    ASSERT_EQ(road.skidLoops[1].state, uint32_t(CrossfadeLoop::kFadingIn));
    SoundVoice* cue = Voice(loops, road.skidLoops[1].voices[0]);
    ASSERT_NE(cue, nullptr);
    const uint32_t a = cue->sound.entry.Raw();
    // The entry is drawn at random from a list of two, so either one is right.
    EXPECT_TRUE(a == data.fallback->skidKinds2And3.entries.Get()[0].a ||
                a == data.fallback->skidKinds2And3.entries.Get()[1].a)
        << "a kinds-2-and-3 sample";
    EXPECT_EQ(cue->channel.offset, 80u);

    // Fully faded in, the level follows (timer / 0.7) x (0.5 + 0.5 x (walk 2 + 0.5)).
    cue->readBack[0] = 1.0f;
    // The timer stood at 0.66 after the first frame and loses 0.05 on each pass. At position 1.0
    // the fade-in factor is capped at 1, so both the last fading-in step and the playing steps ask
    // for the full level.
    for (float expectedTimer : {0.61f, 0.56f, 0.51f})
    {
        road.NoteContact(0, dt);
        road.Update(set, *car, false, dt);
        EXPECT_NEAR(road.contactCue.z, expectedTimer, 1e-5f);
        // Read after the update, because Update moves the walks before it computes the level.
        const float walk2 = road.walks[2].value + 0.5f;
        EXPECT_NEAR(BlendTargetOf(cue), (expectedTimer / 0.7f) * (0.5f + 0.5f * walk2), 1e-5f);
    }
}

TEST_F(RoadSoundTest, TheSideWheelsAreChosenAgainAtMostEveryHalfSecond)
{
    road.Start(&loops, &voices, data.Bank(), set);
    car->steering.position = 1.0f; // {0, 2}
    // Starts from the wrong pair, so the first refresh shows as a change.
    road.sideWheels[0] = 1;
    road.sideWheels[1] = 3;
    const Vector4 dt{0.2f, 0.2f, 0.2f, 0.2f};
    road.Update(set, *car, false, dt); // 0.5 + 0.2: chosen now
    EXPECT_EQ(road.sideWheels[0], 0);
    car->steering.position = -1.0f; // {1, 3}
    // After the choice the timer is back at 0. Two steps bring it to 0.4, which is not past 0.5;
    // the third makes 0.6, and the pair is chosen again.
    road.Update(set, *car, false, dt);
    road.Update(set, *car, false, dt);
    EXPECT_EQ(road.sideWheels[0], 0) << "0.4 s since the last choice";
    road.Update(set, *car, false, dt);
    EXPECT_EQ(road.sideWheels[0], 1);
    EXPECT_FLOAT_EQ(road.motion.x, 0.0f) << "no drift angle, no drift time";
    EXPECT_FLOAT_EQ(road.motion.y, 0.0f);
}

TEST_F(RoadSoundTest, ADriftAngleBuildsDriftTimeUpToItsCapAndTheAmountFromTheAngle)
{
    road.Start(&loops, &voices, data.Bank(), set);
    // Half of the full angle of 35, so the angle's share is 0.5 throughout.
    car->drift.driftAngle = 17.5f;
    const Vector4 dt{1.0f, 1.0f, 1.0f, 1.0f};
    road.Update(set, *car, false, dt);
    EXPECT_FLOAT_EQ(road.motion.x, 1.0f);
    EXPECT_FLOAT_EQ(road.motion.y, 0.5f * 1.0f / 2.0f);
    // Three steps of 1 s would make 3 s, but the time stops at 2.5 and the amount at 0.5 x 2.5 / 2
    // = 0.625.
    road.Update(set, *car, false, dt);
    road.Update(set, *car, false, dt);
    EXPECT_FLOAT_EQ(road.motion.x, 2.5f);
    EXPECT_FLOAT_EQ(road.motion.y, 0.5f * 2.5f / 2.0f);
}

// A loop fed by hand: its voices come from one pool of four.
class CrossfadeLoopTest : public ::testing::Test
{
protected:
    void SetUp() override { GiveTestVoices(pool, voices, voicesPointers); }
    // Does by hand what the skid update does when it picks a sample. Only the first word is set,
    // and that is enough to recognise the sound later.
    void Queue(uint32_t sound, uint8_t kind)
    {
        loop.next[0] = sound;
        loop.nextKind = kind;
        loop.nextSet = 1;
    }
    // Level and pitch are constant, so a blend target is 0.8 times the fade factor and any
    // difference comes from the loop itself.
    void Step(uint8_t kind, float dt = 0.1f)
    {
        loop.Step(&pool, motion, kind, Vector4{0.8f, 0.8f, 0.8f, 0.8f}, Vector4{1.2f, 1.2f, 1.2f, 1.2f}, dt);
    }
    // Follows the active slot, so after a handover it returns the new voice; keep the old pointer
    // to check the other one.
    SoundVoice* Current() { return pool.FindVoice(loop.voices[loop.active]); }

    VoicePool pool;
    BlendRecordingVoice voices[4];
    SoundVoice* voicesPointers[4] = {};
    CrossfadeLoop loop;
    CrossfadeLoop::Motion motion{{}, Vector4{1.0f, 2.0f, 3.0f, 0.0f}};
};

TEST_F(CrossfadeLoopTest, ItFadesInThenPlaysAndAnotherKindFadesItOutOverAFifthOfASecond)
{
    Queue(7, 1);
    // A single step takes the loop from idle through to fading in, because the idle state falls
    // through once a sample is queued.
    Step(1);
    ASSERT_EQ(loop.state, uint32_t(CrossfadeLoop::kFadingIn));
    SoundVoice* v = Current();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->sound.entry.Raw(), 7u);
    EXPECT_FLOAT_EQ(loop.fade.z, 0.2f);
    EXPECT_FLOAT_EQ(BlendTargetOf(v), 0.0f) << "position 0: factor 0";
    // The factor is 0.2 / 0.4 = 0.5. The state changes only strictly past 0.2, so the loop is
    // still fading in.
    v->readBack[0] = 0.2f;
    Step(1);
    EXPECT_EQ(loop.state, uint32_t(CrossfadeLoop::kFadingIn)) << "not past the fade-in length yet";
    EXPECT_FLOAT_EQ(BlendTargetOf(v), 0.8f * 0.5f);
    // Past the limit the state changes, but this step still applies the fade-in factor; the step
    // after it is the first at full level.
    v->readBack[0] = 0.25f;
    Step(1);
    EXPECT_EQ(loop.state, uint32_t(CrossfadeLoop::kPlaying));
    Step(1);
    EXPECT_FLOAT_EQ(BlendTargetOf(v), 0.8f);
    EXPECT_FLOAT_EQ(v->pitch, 1.2f);
    EXPECT_FLOAT_EQ(BlendRateOf(v), 0.5f);
    EXPECT_FLOAT_EQ(v->velocity.y, 2.0f);

    // The step that notices the new kind only begins the fade, so the whole 0.2 s is still left
    // after it.
    Step(4);
    ASSERT_EQ(loop.state, uint32_t(CrossfadeLoop::kFadingOut));
    EXPECT_FLOAT_EQ(loop.fade.x, 0.2f);
    Step(4, 0.1f);
    EXPECT_NEAR(BlendTargetOf(v), 0.8f * 0.5f, 1e-6f) << "half the fade left";
    EXPECT_TRUE(v->IsActive());
    // The second 0.1 s uses up the fade, so the voice is stopped and the loop is idle again.
    Step(4, 0.1f);
    EXPECT_EQ(loop.state, uint32_t(CrossfadeLoop::kIdle));
    EXPECT_EQ(v->state, SoundVoice::kStopping);
}

TEST_F(CrossfadeLoopTest, ASampleNearItsEndCrossFadesIntoTheWaitingOneAndAVanishedVoiceIdles)
{
    Queue(7, 3);
    Step(3);
    SoundVoice* first = Current();
    // Position 0.5 is past the fade-in length, so one step reaches the playing state. A length of
    // 2.0 leaves the end still far off.
    first->readBack[0] = 0.5f;
    first->readBack[1] = 2.0f;
    Step(3);
    ASSERT_EQ(loop.state, uint32_t(CrossfadeLoop::kPlaying));
    // The same kind, so the handover comes from the sample running out and not from a change of
    // kind.
    Queue(8, 3);
    // 2.0 - 1.7 leaves 0.3 s, less than the 0.4 s that a cross-fade takes.
    first->readBack[0] = 1.7f;
    Step(3);
    ASSERT_EQ(loop.state, uint32_t(CrossfadeLoop::kFadingIn));
    EXPECT_FLOAT_EQ(loop.fade.z, 0.4f);
    SoundVoice* second = Current();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->sound.entry.Raw(), 8u);
    // A quarter of the 0.4 s cross-fade: the new voice aims at 0.2 and the old one at 0.6.
    second->readBack[0] = 0.1f;
    Step(3);
    EXPECT_FLOAT_EQ(BlendTargetOf(second), 0.8f * 0.25f);
    EXPECT_FLOAT_EQ(BlendTargetOf(first), 0.8f * 0.75f) << "the two cross-fade";

    // Once the active voice can no longer be found, the loop resets completely and both handles
    // become 0.
    FinishTestVoice(*second);
    Step(3);
    EXPECT_EQ(loop.state, uint32_t(CrossfadeLoop::kIdle));
    EXPECT_EQ(loop.voices[0], 0u);
    EXPECT_EQ(loop.voices[1], 0u);
}

TEST_F(CrossfadeLoopTest, ASoundQueuedWhileFadingOutCrossFadesInAtOnceOnTheOtherVoice)
{
    Queue(7, 1);
    Step(1);
    SoundVoice* first = Current();
    ASSERT_NE(first, nullptr);
    first->readBack[0] = 0.25f;
    Step(1);
    ASSERT_EQ(loop.state, uint32_t(CrossfadeLoop::kPlaying));
    Step(4);
    ASSERT_EQ(loop.state, uint32_t(CrossfadeLoop::kFadingOut));
    const uint32_t wasActive = loop.active;
    // Queued after the fade has begun, since starting a fade drops any sample that was waiting
    // before it.
    Queue(9, 4);
    // Only 0.05 s of the 0.2 s fade passes, so the handover happens well before the old voice
    // would have been stopped.
    Step(4, 0.05f);
    ASSERT_EQ(loop.state, uint32_t(CrossfadeLoop::kFadingIn)) << "the waiting sound starts during the fade";
    EXPECT_EQ(loop.active, wasActive ^ 1u);
    EXPECT_FLOAT_EQ(loop.fade.z, 0.4f) << "a cross-fade's length, not a fresh fade-in's";
    SoundVoice* second = Current();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(second->sound.entry.Raw(), 9u);
    // The loop takes on the kind of the sample that came in, so a caller still asking for kind 4
    // does not fade it out again.
    EXPECT_EQ(loop.kind, 4u);
    EXPECT_TRUE(first->IsActive()) << "the old voice is left to the cross-fade";
}

TEST_F(RoadSoundTest, RecordsWhoseListsLeaveTheirResourceAreNotRead)
{
    // Far more entries than the 4096-byte resource can hold, so this one list makes the whole
    // default record unusable.
    data.fallback->rolling.count = 100000;
    EXPECT_EQ(ResolveRoadSoundRecord(data.At(RoadSoundData::kDefaultAt)), nullptr);
    // Eight bytes remain at this offset, fewer than the 48 a record needs, so it is refused before
    // any list is looked at.
    EXPECT_EQ(ResolveRoadSoundRecord(data.At(RoadSoundData::kBytes - 8)), nullptr) << "cut off";
    // The gravel record in the same resource still resolves: each record is judged by its own
    // lists.
    EXPECT_NE(ResolveRoadSoundRecord(data.At(RoadSoundData::kGravelAt)), nullptr);
    road.Start(&loops, &voices, data.Bank(), set);
    EXPECT_EQ(road.textureVoiceA, 0u) << "a default record that does not check out plays nothing";
    OnSurfaces(0, 0, 0, 0);
    // Surface 0 has no sound and the default is refused, so the update has no list to play from
    // and the handle stays 0.
    road.Update(set, *car, false, Vector4{0.1f, 0.1f, 0.1f, 0.1f});
    EXPECT_EQ(road.rollingVoice, 0u);
}

// Runs the road sound as part of a car instead of on its own. The car's sound set-up starts it,
// the driver's audio step updates it, and releasing the car's sound stops it.
TEST_F(RoadSoundTest, ACarWithSoundRunsItsRoadSoundFromTheDrivingUpdateUntilItsSoundIsReleased)
{
    VoicePool engine;
    BlendRecordingVoice engineVoices[4];
    SoundVoice* engineVoicesPointers[4] = {};
    GiveTestVoices(engine, engineVoices, engineVoicesPointers);
    car->BindSoundData(data.Bank());
    car->roadSoundSet = set;
    OnSurfaces(0, 0, 0, 0);
    RaceCarSoundDriver& driver = GetRaceCarSoundDriver();
    // The car has its data and a surface by now but no voices yet, so this step must leave the
    // rolling handle at 0.
    driver.VehicleAudioStep(*car, 0.1f);
    EXPECT_EQ(car->roadSound.rollingVoice, 0u) << "no sound before the vehicle world hands voices over";

    VehicleVoiceSet voiceSet;
    voiceSet.engineVoicePool = &engine;
    // The engine sound's two pools may be one here, as only the road voices are checked; the road
    // sound gets the fixture's own pools.
    voiceSet.secondVoicePool = &engine;
    voiceSet.roadLoopPool = &loops;
    voiceSet.roadVoicePool = &voices;
    ASSERT_TRUE(car->SetUpSound(voiceSet));
    EXPECT_EQ(car->roadSound.loopPool, &loops);
    EXPECT_NE(Voice(voices, car->roadSound.textureVoiceA), nullptr) << "the road sound started";
    driver.VehicleAudioStep(*car, 0.1f);
    SoundVoice* rolling = Voice(voices, car->roadSound.rollingVoice);
    ASSERT_NE(rolling, nullptr);
    EXPECT_EQ(rolling->channel.offset, 90u);

    ASSERT_TRUE(car->ReleaseSound(0.0f, false));
    EXPECT_EQ(rolling->state, SoundVoice::kStopping);
    // A null pool shows that the road sound was stopped and reset, not merely faded.
    EXPECT_EQ(car->roadSound.voicePool, nullptr);
}
} // namespace road_sound_test
