/*
 * Tests the spot sound controller against a small voice pool and a hand-written instance block.
 * The fixture lays out a resource entry and its data in one block, then links pool, settings and
 * owner through a context that tests alter between calls. Tests then call Start, Stop, OnContact
 * and Update directly and look at the voice handle, the pool's voices or the commands left in a
 * race car inbox. Update has to be called for the controller to notice that a voice has ended.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/modules/module_command_buffer.h"
#include "audio/module/voice_set_test_support.h"
#include "audio/voices/stream_voices.h"
#include "racecar/race_car_module.h"
#include "resource/loader/loader_test_support.h"
#include "world/controllers/world_sound_controllers.h"

namespace world_sound_controllers_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// The function statics are set up in order on the first call, memory before heap before Init, and
// then serve all the tests here. A controller that is not freed would therefore eat into the 64 KB
// of later tests.
MemoryHeap& SoundHeap()
{
    static std::unique_ptr<uint8_t[]> block(new uint8_t[64 * 1024]);
    static MemoryHeap heap;
    static const bool ready = heap.Init(block.get(), 64 * 1024);
    (void)ready;
    return heap;
}
// The counterpart to building the controller in place: destroy first, then hand the memory back to
// the heap it came from.
struct SoundHeapDelete
{
    void operator()(EntityController* c) const
    {
        if (c == nullptr)
            return;
        c->~EntityController();
        SoundHeap().Free(c);
    }
};
using SpotPtr = std::unique_ptr<SpotSoundController, SoundHeapDelete>;

// A spot sound's instance: offset (1, 2, 3), three sounds listed from byte 96, and the flags.
class WorldSpotSound : public ::testing::Test
{
protected:
    static constexpr uint32_t kDataAt = 256;
    static constexpr uint32_t kListAt = 96;

    WorldSpotSound() : block(kDataAt + 512)
    {
        entry = new (block.Base()) ResourceEntry();
        entry->data[MAIN] = block.Address(kDataAt);
        // The controller is told of 128 bytes although 512 are reserved. A list reaching slightly
        // too far thus still lies in real memory, and it is the controller's own bounds check that
        // has to refuse it.
        entry->size[MAIN] = 128;
        Put(32, Vector4{1.0f, 2.0f, 3.0f, 0.0f});
        // The offset counts from the field itself, so a list at 96 is stored as 32.
        Put(64, int32_t(kListAt - 64));
        Put(68, uint32_t(3));
        // Three pairs of words: (11, 12), (21, 22) and (31, 32). Owner 7 gets the middle one.
        const uint32_t sounds[6] = {11, 12, 21, 22, 31, 32};
        std::memcpy(Data() + kListAt, sounds, sizeof sounds);
        GiveTestVoices(pool, voices, voicePointers);
        fields.fields[0] = {"World_Spot_Sounds", {700, 701}};
        context.voices = &pool;
        context.audioSettings = &fields;
        owner.Initialise(7); // 7 mod 3 = sound number 1
        owner.transform = Matrix44{{{1.0f, 0.0f, 0.0f, 0.0f},
                                    {0.0f, 1.0f, 0.0f, 0.0f},
                                    {0.0f, 0.0f, 1.0f, 0.0f},
                                    {10.0f, 20.0f, 30.0f, 1.0f}}};
    }
    uint8_t* Data() const { return block.Base() + kDataAt; }
    template <class T> void Put(uint32_t at, const T& value)
    {
        std::memcpy(Data() + at, &value, sizeof value);
    }
    SpotPtr Make()
    {
        ControllerInstanceRef ref{};
        ref.instance.entry = entry;
        ref.typeId = SpotSoundController::kTypeId;
        return SpotPtr(SpotSoundController::Create(SoundHeap(), ref, &owner, &context));
    }

    loader_test::LowBlock block;
    ResourceEntry* entry = nullptr;
    WorldStreamVoice voices[4];
    SoundVoice* voicePointers[4] = {};
    VoicePool pool;
    AudioSettingsFields fields;
    WorldControllerContext context;
    WorldEntity owner;
};

TEST_F(WorldSpotSound, ReadsItsInstanceFields)
{
    Data()[76] = 1;
    Data()[77] = 1;
    Data()[78] = 1;
    SpotPtr c = Make();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetStartFlag(), 1);
    EXPECT_EQ(c->startOnContact, 1);
    EXPECT_EQ(c->stopOnContact, 1);
    EXPECT_FLOAT_EQ(c->offset.x, 1.0f);
    EXPECT_FLOAT_EQ(c->offset.z, 3.0f);
    // An instance too short for its start flag gives no controller.
    entry->size[MAIN] = 78;
    // With 78 bytes the last valid index is 77, just short of the start flag at 78.
    EXPECT_EQ(Make(), nullptr);
}

TEST_F(WorldSpotSound, StartPlaysTheObjectsSoundOnceWithTheSpotSoundsBank)
{
    SpotPtr c = Make();
    ASSERT_NE(c, nullptr);
    c->Start();
    ASSERT_NE(c->voice, 0u);
    SoundVoice* v = pool.FindVoice(c->voice);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->sound.entry.Raw(), 21u);
    EXPECT_EQ(v->sound.offset, 22u);
    EXPECT_EQ(v->channel.offset, 700u);
    EXPECT_EQ(v->channel.valid, 701u);
    const uint32_t held = c->voice;
    c->Start();
    EXPECT_EQ(c->voice, held);
    // The pool's counter starts at 1, so one less is the number of plays. The second Start must
    // not have added one.
    EXPECT_EQ((pool.counter - 1), 1u);
    EXPECT_FALSE(c->Stop());
    EXPECT_EQ(c->voice, 0u);
    // The controller has let go of the handle, but the voice is still in the pool, winding down.
    ASSERT_NE(pool.FindVoice(held), nullptr);
    EXPECT_EQ(pool.FindVoice(held)->state, SoundVoice::kStopping);
}

TEST_F(WorldSpotSound, PlaysNothingWithoutItsBankOrASafeList)
{
    struct Case
    {
        const char* what;
        uint32_t count;
        int32_t listOffset;
        bool bank;
    };
    // A count of 5 ends the list at 96 + 40 = 136, past 128, even though the entry picked, 7 mod 5
    // = 2, lies inside. An offset of -200 puts the list at 64 - 200 = -136.
    const Case cases[] = {
        {"no settings field", 3, int32_t(kListAt - 64), false},
        {"no sounds", 0, int32_t(kListAt - 64), true},
        {"list past the block", 5, int32_t(kListAt - 64), true},
        {"list before the block", 3, -200, true},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        Put(68, k.count);
        Put(64, k.listOffset);
        context.audioSettings = k.bank ? &fields : nullptr;
        SpotPtr c = Make();
        ASSERT_NE(c, nullptr);
        c->Start();
        EXPECT_EQ(c->voice, 0u);
    }
    EXPECT_EQ((pool.counter - 1), 0u);
}

TEST_F(WorldSpotSound, TheVoiceFollowsTheObjectUntilItEnds)
{
    SpotPtr c = Make();
    ASSERT_NE(c, nullptr);
    c->Start();
    SoundVoice* v = pool.FindVoice(c->voice);
    ASSERT_NE(v, nullptr);
    owner.transform.rows[3] = {40.0f, 50.0f, 60.0f, 1.0f};
    EXPECT_FALSE(c->Update(0.25f));
    EXPECT_FLOAT_EQ(v->Position().x, 41.0f);
    EXPECT_FLOAT_EQ(v->Position().y, 52.0f);
    EXPECT_FLOAT_EQ(v->Position().z, 63.0f);
    EXPECT_FLOAT_EQ(c->age, 0.25f);
    // The sound ended on its own: the handle is forgotten and a new start plays again.
    FinishTestVoice(*v);
    // Start would do nothing while the old handle is held, so this update has to come first to
    // clear it.
    c->Update(0.25f);
    EXPECT_EQ(c->voice, 0u);
    c->Start();
    EXPECT_NE(c->voice, 0u);
}

TEST_F(WorldSpotSound, AContactStopsTheSoundOnlyWithTheStopFlag)
{
    SpotPtr c = Make();
    ASSERT_NE(c, nullptr);
    c->Start();
    const Vector4 hit = {30.0f, 0.0f, 0.0f, 0.0f};
    // The start-on-contact flag is off as well, so this hit may neither stop the sound nor replace
    // it.
    c->OnContact(nullptr, 0, 0, &hit, 3);
    EXPECT_NE(c->voice, 0u);
    c->stopOnContact = 1;
    c->OnContact(nullptr, 0, 0, &hit, 3);
    EXPECT_EQ(c->voice, 0u);
}

TEST_F(WorldSpotSound, AnObjectKnockedHeadOnByThePlayerAsksOnceForAnImpactSound)
{
    ModuleCommandBufferStorage<8, 1024> inbox;
    auto car = std::make_unique<RaceCarRecord>();
    car->velocity = {10.0f, 0.0f, 0.0f, 0.0f};
    context.localPlayerCar = car.get();
    context.raceCarInbox = &inbox;
    SpotPtr c = Make();
    ASSERT_NE(c, nullptr);
    // Too young: nothing yet, even moving.
    owner.velocity = {-4.0f, 0.0f, 0.0f, 0.0f};
    c->Update(0.05f);
    // The age is compared before it grows, so these two updates are judged at 0 and 0.05 s, and
    // the next one at 0.1 s, which the window still excludes.
    c->Update(0.05f);
    EXPECT_EQ(inbox.GetCount(), 0);
    // Still at rest at 0.1 s: nothing, and the check stays open.
    owner.velocity = {0.2f, 0.0f, 0.0f, 0.0f};
    c->Update(0.05f);
    EXPECT_EQ(inbox.GetCount(), 0);
    EXPECT_EQ(c->done, 0);
    owner.velocity = {-4.0f, 0.0f, 0.0f, 0.0f};
    // Judged at about 0.15 s, the first update inside the window with the object moving.
    c->Update(0.05f);
    ASSERT_EQ(inbox.GetCount(), 1);
    const RecordEntry& e = inbox.GetEntry(0);
    ASSERT_EQ(e.size, 112u);
    const auto* bytes = static_cast<const uint8_t*>(e.data);
    uint32_t head[2];
    std::memcpy(head, bytes, 8);
    EXPECT_EQ(head[0], 33u);
    EXPECT_EQ(head[1], 0u);
    float row3[4], relative[4], cosine = 0.0f;
    // The command's bytes: the matrix starts at 16, so its fourth row is at 64; the relative
    // velocity is at 80 and the cosine at 96, within 112 in all.
    std::memcpy(row3, bytes + 16 + 48, 16);
    std::memcpy(relative, bytes + 80, 16);
    std::memcpy(&cosine, bytes + 96, 4);
    EXPECT_FLOAT_EQ(row3[0], 10.0f);
    EXPECT_FLOAT_EQ(row3[2], 30.0f);
    EXPECT_FLOAT_EQ(relative[0], -14.0f) << "not normalised";
    EXPECT_FLOAT_EQ(cosine, -1.0f);
    c->Update(0.05f);
    EXPECT_EQ(inbox.GetCount(), 1) << "once in its life";
}

TEST_F(WorldSpotSound, NoImpactSoundWithoutAHeadOnPlayerCar)
{
    ModuleCommandBufferStorage<8, 1024> inbox;
    context.raceCarInbox = &inbox;
    auto car = std::make_unique<RaceCarRecord>();
    struct Case
    {
        const char* what;
        bool withCar;
        Vector4 carVelocity;
    };
    // At 0.3 the car is below the 0.5 that counts as moving. In the third case the object's 4
    // against the car's 2 leaves +2, a cosine of 1. In the last, (8, 0, 6) less (10, 0, 0) is (-2,
    // 0, 6), a cosine of about -0.32, which is not below -0.5.
    const Case cases[] = {
        {"no local car", false, {10.0f, 0.0f, 0.0f, 0.0f}},
        {"car at rest", true, {0.3f, 0.0f, 0.0f, 0.0f}},
        {"pushed along the car's way", true, {2.0f, 0.0f, 0.0f, 0.0f}},
        {"pushed aside", true, {10.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        car->velocity = k.carVelocity;
        context.localPlayerCar = k.withCar ? car.get() : nullptr;
        owner.velocity = k.carVelocity.x == 10.0f && k.withCar ? Vector4{8.0f, 0.0f, 6.0f, 0.0f}
                                                               : Vector4{4.0f, 0.0f, 0.0f, 0.0f};
        SpotPtr c = Make();
        ASSERT_NE(c, nullptr);
        // Puts the controller straight inside the window, so one update is enough.
        c->age = 0.2f;
        c->Update(0.05f);
        // The chance is used up even though no command was sent, because the object itself was
        // moving.
        EXPECT_EQ(c->done, 1);
    }
    EXPECT_EQ(inbox.GetCount(), 0);
}
} // namespace world_sound_controllers_test

namespace world_sound_controllers_test
{
// The context takes a plain function pointer, which cannot capture the test's car, so the car is
// passed through this global. The test clears it at the end because the car dies with the test.
RaceCarRecord* g_knockingCar = nullptr;
RaceCarRecord* FindKnockingCar(uint32_t id)
{
    return id == 9 ? g_knockingCar : nullptr;
}

TEST_F(WorldSpotSound, AKnockAboveTheImpactThresholdByAnActiveRaceCarPlaysFromThatCarsSounds)
{
    auto car = std::make_unique<RaceCarRecord>();
    car->soundData.entry.SetRaw(0x5000);
    car->soundData.offset = 0x44;
    g_knockingCar = car.get();
    context.findActiveRaceCar = &FindKnockingCar;
    const float threshold = 2.0f;
    SpotPtr c = Make();
    ASSERT_NE(c, nullptr);
    c->startOnContact = 1;
    // The soft hit has a size of exactly 2, equal to the threshold, and must not count; 2.5 must.
    const Vector4 soft = {-2.0f, 0.0f, 0.0f, 0.0f}, hard = {-2.5f, 0.0f, 0.0f, 0.0f};
    // No vehicle-audio settings yet: no threshold, no knock.
    c->OnContact(nullptr, 0, 0, &hard, 9);
    EXPECT_EQ(c->voice, 0u);
    // Set after the controller was made and already hit once, so the threshold has to be looked up
    // at each contact and not kept from creation.
    fields.vehicleImpactThreshold = &threshold;
    c->OnContact(nullptr, 0, 0, &soft, 9);
    EXPECT_EQ(c->voice, 0u) << "not above the threshold";
    c->OnContact(nullptr, 0, 0, &hard, 4);
    EXPECT_EQ(c->voice, 0u) << "not an active race car";
    c->OnContact(nullptr, 0, 0, &hard, 9);
    ASSERT_NE(c->voice, 0u) << "the strength's size counts, not its sign";
    SoundVoice* v = pool.FindVoice(c->voice);
    ASSERT_NE(v, nullptr);
    // The sound is still the object's own middle pair; the car supplies the channel words in place
    // of the settings' 700 and 701.
    EXPECT_EQ(v->sound.entry.Raw(), 21u);
    EXPECT_EQ(v->channel.offset, 0x5000u);
    EXPECT_EQ(v->channel.valid, 0x44u);
    // Held: a further knock changes nothing, and a stop flag then stops it.
    const uint32_t held = c->voice;
    c->OnContact(nullptr, 0, 0, &hard, 9);
    EXPECT_EQ(c->voice, held);
    c->stopOnContact = 1;
    // Both flags are now on. As a voice is held, the contact skips the start branch and stops it,
    // and it does not start a new one in the same call.
    c->OnContact(nullptr, 0, 0, &hard, 9);
    EXPECT_EQ(c->voice, 0u);
    g_knockingCar = nullptr;
}
} // namespace world_sound_controllers_test
