/*
 * Posts scripted sound and damage commands to a module's inbox, runs them, and checks the voices
 * in pool A or the dents in the car record. The base fixture builds data records by hand inside
 * one block of low memory, where 32-bit addresses can reach them, and the local player's car comes
 * from a global that the tests set. A second fixture adds a model with damage zones and a tuning
 * record for the scripted hits. Commands take effect in Run, not when posted, so data changed
 * between the two is what the command sees.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "audio/module/voice_set_test_support.h"
#include "core/text/crc.h"
#include "racecar/race_car_module.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"

namespace race_car_sound_commands_test
{
using namespace RaceCarCommands;
using DovResource::THandle;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// The link installed in SetUp reads this at each call, so a test can change the local car midway.
// SetUp puts it back to -1, which stands for no car.
int32_t gLocalCar = -1;

// A module with its inbox and pool A's voices, over low memory in which the tests lay out
// shared data records: one resource entry for the block, handles are offsets into it.
class SoundCommandTest : public ::testing::Test
{
protected:
    static constexpr size_t kBytes = 1u << 15;
    SoundCommandTest() : block(kBytes) {}

    void SetUp() override
    {
        GetEntityTable().Reset();
        // The clear has to come before the entry is built, since the entry sits at offset 0 of the
        // same block and would be wiped.
        std::memset(block.Base(), 0, kBytes);
        entry = new (block.Base()) ResourceEntry{};
        entry->data[MAIN] = block.Address(0);
        entry->size[MAIN] = uint32_t(kBytes);
        module = std::make_unique<RaceCarModule>();
        module->Construct();
        GiveTestVoices(module->poolA, module->voicesA, pointersA, true);
        inbox = std::make_unique<RaceCarInbox>();
        inbox->Construct();
        gLocalCar = -1;
        module->links.getLocalPlayerRaceCar = [] { return gLocalCar; };
    }
    void TearDown() override { GetEntityTable().Reset(); }

    // Copies the command byte for byte, so it must be trivially copyable. A failed ASSERT leaves
    // this helper but not the calling test, which then runs on without the command.
    template <class Command> void Post(const Command& command)
    {
        void* place = inbox->AllocateCommand(sizeof(Command));
        ASSERT_NE(place, nullptr);
        std::memcpy(place, &command, sizeof(Command));
    }
    void Run() { module->ProcessCommands(*inbox); }

    THandle Handle(size_t offset) const
    {
        THandle h;
        h.entry = entry;
        h.offset = uint32_t(offset);
        return h;
    }
    uint8_t* At(size_t offset) { return block.Base() + offset; }

    // A data record at `at` with one field `name` whose single element is `value`.
    template <class Record> THandle SharedRecord(size_t at, const char* name, const Record& value)
    {
        // For a record at 0x1000 the instance is at 0x1000, the definition at 0x1100 with its
        // field record right behind it, the element at 0x1200 and the definition's resource entry
        // at 0x1300. An element must therefore stay within 0x100 bytes. Building a second record
        // at the same offset overwrites the first, which the tests use to swap data.
        const size_t definitionAt = at + 0x100, recordsAt = definitionAt + sizeof(VastrelDefinition);
        const size_t dataAt = at + 0x200;
        const size_t entryAt = at + 0x300;
        auto* definition = reinterpret_cast<VastrelDefinition*>(At(definitionAt));
        // The field is stored under the CRC of its name, so the name given here must match the one
        // the module looks up. The element size comes from the type passed in, which lets a test
        // store a field too short for its reader.
        const VastrelFieldRecord field = {StringCrc32(name), 0, 1, 0, uint32_t(sizeof(Record))};
        std::memcpy(At(recordsAt), &field, sizeof field);
        definition->fields.SetRaw(block.Address(recordsAt));
        definition->fieldCount = 1;
        auto* definitionEntry = new (At(entryAt)) ResourceEntry{};
        definitionEntry->data[MAIN] = block.Address(definitionAt);
        definitionEntry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + sizeof field);
        auto* instance = reinterpret_cast<VastrelInstance*>(At(at));
        instance->definition.entry = definitionEntry;
        instance->data.SetRaw(block.Address(dataAt));
        std::memcpy(At(dataAt), &value, sizeof value);
        return Handle(at);
    }
    // A list of {sound, parameter} entries at `at`.
    CarSoundList Sounds(size_t at, std::initializer_list<uint32_t> words)
    {
        uint32_t* out = reinterpret_cast<uint32_t*>(At(at));
        for (uint32_t w : words)
            *out++ = w;
        CarSoundList list;
        list.ids.SetRaw(block.Address(at));
        // Two words make an entry: six words give a count of 3, and an empty list gives 0 while
        // still having an address.
        list.count = uint32_t(words.size() / 2);
        return list;
    }
    SoundVoice* Voice(uint32_t handle) { return module->poolA.FindVoice(handle); }
    // The voice the pool played last.
    const SoundVoice* LastPlayed() const
    {
        // Voices that are no longer active are skipped, so the result is null when nothing is
        // playing, and a newer voice that has ended gives way to an older one that still plays.
        const SoundVoice* last = nullptr;
        // Pool numbers grow with every play.
        for (const SoundVoice& v : module->voicesA)
            if (v.IsActive() && (last == nullptr || SoundVoiceHandle::Number(v.handle) >
                                                        SoundVoiceHandle::Number(last->handle)))
                last = &v;
        return last;
    }

    // Declared before the module so that it is destroyed after it; the handles and addresses set
    // in the module point into this memory.
    loader_test::LowBlock block;
    ResourceEntry* entry = nullptr;
    std::unique_ptr<RaceCarModule> module;
    SoundVoice* pointersA[RaceCarModule::kVoicesA] = {};
    std::unique_ptr<RaceCarInbox> inbox;
};

TEST_F(SoundCommandTest, StopCarSoundsFadesEverySlotOutAndClearsIt)
{
    RaceCarRecord& r = module->cars[3];
    const uint32_t a = module->poolA.Play(SoundHandleFromWords(11, 0), MixChannelAccessor{0, 0});
    const uint32_t b = module->poolA.Play(SoundHandleFromWords(12, 0), MixChannelAccessor{0, 0});
    r.voiceSlots[0] = a;
    r.voiceSlots[14] = b;
    r.voiceSlots[6] = 0x00FFFFFFu; // a voice that has already gone
    // Car 4 holds the same handle as car 3. The voice they share fades, but car 4's slot must keep
    // its value, which shows that the command clears slots by car and not by voice.
    module->cars[4].voiceSlots[0] = a;
    // Both commands go into the inbox before a single Run; the one for car 9 must not disturb what
    // is checked for cars 3 and 4.
    Post(CarCommand{{kStopCarSounds, 0}, 3});
    Post(CarCommand{{kStopCarSounds, 0}, 9});
    Run();
    for (uint32_t slot : r.voiceSlots)
        EXPECT_EQ(slot, 0u);
    ASSERT_NE(Voice(a), nullptr);
    EXPECT_EQ(Voice(a)->fadeDuration, 0.2f);
    EXPECT_EQ(Voice(a)->fadeMode, SoundVoice::kFadeOutStop);
    EXPECT_EQ(Voice(b)->fadeDuration, 0.2f);
    EXPECT_EQ(Voice(b)->fadeMode, SoundVoice::kFadeOutStop);
    EXPECT_EQ(module->cars[4].voiceSlots[0], a) << "another car keeps its slots";
}

TEST_F(SoundCommandTest, ThePositionalVoiceFollowsTheLocalCarUntilStopped)
{
    // Without a local car nothing plays.
    Post(StartPositionalSoundCommand{{kStartPositionalSound, 0}, 77, 5});
    Run();
    EXPECT_EQ(module->positionalVoice, 0u);

    // Run looks the car up when it handles the command, so the index, the active state and the
    // pose must be in place before it.
    gLocalCar = 1;
    module->cars[1].SetActive();
    module->cars[1].worldMatrix.rows[3] = {10.0f, 2.0f, -4.0f, 1.0f};
    Post(StartPositionalSoundCommand{{kStartPositionalSound, 0}, 77, 5});
    Run();
    const uint32_t first = module->positionalVoice;
    ASSERT_NE(Voice(first), nullptr);
    EXPECT_EQ(Voice(first)->sound.entry.Raw(), 77u);
    EXPECT_EQ(Voice(first)->sound.offset, 5u);
    EXPECT_EQ(Voice(first)->transform.rows[3].x, 10.0f);

    // Id 0 is ignored: the voice plays on.
    Post(StartPositionalSoundCommand{{kStartPositionalSound, 0}, 0, 5});
    Run();
    EXPECT_EQ(module->positionalVoice, first);

    // The voice takes the car's pose every update.
    module->cars[1].worldMatrix.rows[3].x = 30.0f;
    // Called directly because Run only handles commands; moving the car does not by itself move
    // the voice.
    module->UpdatePositionalSound();
    EXPECT_EQ(Voice(first)->transform.rows[3].x, 30.0f);

    // A new sound stops the old one.
    Post(StartPositionalSoundCommand{{kStartPositionalSound, 0}, 78, 0});
    Run();
    const uint32_t second = module->positionalVoice;
    // The replaced voice can still be found while it is stopping, so for a while there are two
    // voices, and only the newer one is held in positionalVoice.
    EXPECT_NE(second, first);
    ASSERT_NE(Voice(first), nullptr);
    EXPECT_EQ(Voice(first)->state, SoundVoice::kStopping);
    ASSERT_NE(Voice(second), nullptr);

    Post(StopPositionalSoundCommand{kStopPositionalSound, 0});
    Run();
    EXPECT_EQ(module->positionalVoice, 0u);
    ASSERT_NE(Voice(second), nullptr);
    EXPECT_EQ(Voice(second)->state, SoundVoice::kStopping);

    // A voice that ended by itself is let go at the next update.
    Post(StartPositionalSoundCommand{{kStartPositionalSound, 0}, 79, 0});
    Run();
    // Ends the voice behind the module's back, so positionalVoice still holds its handle until the
    // update looks it up and finds nothing.
    FinishTestVoice(*Voice(module->positionalVoice));
    module->UpdatePositionalSound();
    EXPECT_EQ(module->positionalVoice, 0u);
}

TEST_F(SoundCommandTest, ImpactSoundsPickFromTheHardOrSoftListByTheImpulse)
{
    RaceCarModule::RaceCarImpactSoundTable table = {};
    table.thresholds[0] = 10.0f;
    table.thresholds[1] = 3.0f;
    // The ids tell where a sound came from: 101 to 103 are the entries of the hard list in order,
    // and 201 is the single soft one, so the soft check does not depend on the random draw.
    table.sounds[0] = Sounds(0x4000, {101, 1, 102, 2, 103, 3});
    table.sounds[1] = Sounds(0x4100, {201, 7});
    module->speedSounds = SharedRecord(0x1000, "ImpactSounds", table);

    PlayCarImpactSoundCommand c = {};
    c.head = {kPlayCarImpactSound, 0};
    c.worldMatrix.rows[3] = {1.0f, 2.0f, 3.0f, 1.0f};
    c.impulse = {0.0f, 6.0f, 8.0f, 0.0f}; // |impulse| = 10: not above the first threshold
    c.level = 0.75f;
    Post(c);
    Run();
    const SoundVoice* soft = LastPlayed();
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->sound.entry.Raw(), 201u);
    EXPECT_EQ(soft->sound.offset, 7u);
    EXPECT_EQ(soft->level, 0.75f);
    EXPECT_EQ(soft->transform.rows[3].z, 3.0f);

    // The generator's state after the ring was filled at construction, and after the draw above.
    uint64_t state = (uint64_t(828455289u) << 32) | 4217601728u;
    // Repeats the generator's recurrence, with unsigned overflow reducing it modulo 2^64. The
    // number of steps ties the test to the exact count of draws so far: one more draw before this
    // point would change the expected pick.
    for (int i = 0; i < 9; ++i)
        state = state * 6364136223846793005ull + 1;
    // The same reduction the module makes: the high half of the state modulo the three entries
    // gives 0, 1 or 2, matching ids 101, 102 and 103.
    const uint32_t expected = uint32_t(state >> 32) % 3;
    c.impulse = {0.0f, 0.0f, 10.5f, 0.0f};
    Post(c);
    Run();
    const SoundVoice* hard = LastPlayed();
    ASSERT_NE(hard, nullptr);
    EXPECT_EQ(hard->sound.entry.Raw(), 101u + expected);

    // Below both thresholds, or with an empty list, nothing plays.
    const uint32_t plays = (module->poolA.counter - 1);
    // A length equal to the second threshold of 3 is not above it, so neither list is chosen.
    c.impulse = {3.0f, 0.0f, 0.0f, 0.0f};
    Post(c);
    table.sounds[1].count = 0;
    // The record is replaced before Run, so both posted commands read the version with the empty
    // soft list. The length of 5 lies between 3 and 10 and does choose that list, which leaves the
    // zero count to stop the play.
    module->speedSounds = SharedRecord(0x1000, "ImpactSounds", table);
    c.impulse = {5.0f, 0.0f, 0.0f, 0.0f};
    Post(c);
    Run();
    EXPECT_EQ((module->poolA.counter - 1), plays);

    // Without the data, or with a field of another size, nothing plays either.
    module->speedSounds = SharedRecord(0x1000, "ImpactSounds", table.thresholds);
    // At 50 the hard list would be chosen if the table could be read. The field now holds just the
    // thresholds, shorter than the whole table, so the read fails before the impulse matters.
    c.impulse = {50.0f, 0.0f, 0.0f, 0.0f};
    Post(c);
    Run();
    module->speedSounds = THandle();
    Post(c);
    Run();
    EXPECT_EQ((module->poolA.counter - 1), plays);
}

TEST_F(SoundCommandTest, MetalSoundsPlayInTurnFromTheSecondEntry)
{
    module->metalCarSounds = SharedRecord(0x2000, "MetalSounds", Sounds(0x4000, {301, 0, 302, 0, 303, 0}));
    gLocalCar = 2;
    module->cars[2].SetActive();
    module->cars[2].worldMatrix.rows[3] = {5.0f, 0.0f, 0.0f, 1.0f};
    // The counter is raised before the pick, so it runs 1, 2, 3, 4 and modulo 3 gives entries 1,
    // 2, 0, 1.
    const uint32_t expected[] = {302, 303, 301, 302};
    for (uint32_t sound : expected)
    {
        Post(PlayNextMetalSoundCommand{kPlayNextMetalSound, 0});
        Run();
        const SoundVoice* v = LastPlayed();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->sound.entry.Raw(), sound);
        EXPECT_EQ(v->transform.rows[3].x, 5.0f);
    }
    EXPECT_EQ(module->metalSoundCounter, 4u);

    // An empty list only moves the counter on.
    module->metalCarSounds = SharedRecord(0x2000, "MetalSounds", Sounds(0x4000, {}));
    // The pool's counter less one is the number of plays, so equal values before and after mean
    // that no voice was asked for.
    const uint32_t plays = (module->poolA.counter - 1);
    Post(PlayNextMetalSoundCommand{kPlayNextMetalSound, 0});
    Run();
    EXPECT_EQ((module->poolA.counter - 1), plays);
    EXPECT_EQ(module->metalSoundCounter, 5u);
}

// A car whose model has a damage-zone table, with its graphics record naming the damage tuning.
class ScriptedImpactTest : public SoundCommandTest
{
protected:
    static constexpr size_t kModel = 0x1000, kZones = 0x1100, kGraphics = 0x2000, kTuning = 0x2100;

    void SetUp() override
    {
        // The base set-up comes first: it clears the block that is filled below and creates the
        // module that the car pointer refers to.
        SoundCommandTest::SetUp();
        car = &module->cars[0];
        auto* model = reinterpret_cast<EntityModelData*>(At(kModel));
        model->damageZones = block.Address(kZones);
        car->model = Handle(kModel);
        auto* zones = reinterpret_cast<DamageZoneTable*>(At(kZones));
        for (uint32_t i = 0; i < DamageZoneTable::kZones; ++i)
        {
            // The zones start about 100 units out along x, far beyond the largest outer radius of
            // 2. Zone 0 is then moved to {0, 0, 2}, the point the tests strike, so it alone is
            // within reach.
            zones->positions[i] = {100.0f + float(i), 0.0f, 0.0f, 1.0f};
            zones->directions[i] = {0.0f, 0.0f, 1.0f, 0.0f};
            zones->limits[i] = {0.1f, 0.1f, 0.1f, 0.1f};
        }
        zones->positions[0] = {0.0f, 0.0f, 2.0f, 1.0f};
        car->graphicsData = Handle(kGraphics);
        const uint32_t tuningAddress = block.Address(kTuning);
        // The tuning is reached through a 32-bit address stored inside the graphics record, at the
        // offset where BuildImpactEnvironment reads it. The two offsets must agree.
        std::memcpy(At(kGraphics + 64), &tuningAddress, sizeof tuningAddress);
        auto* tuning = reinterpret_cast<DamageTuning*>(At(kTuning));
        tuning->innerRadiusMin = 0.5f;
        tuning->innerRadiusMax = 1.0f;
        tuning->outerRadiusMin = 1.5f;
        tuning->outerRadiusMax = 2.0f;
        tuning->bulge = 0.5f;
        tuning->wearGain = 1.0f;
    }
    void Hit(const Vector4& impact, float strength)
    {
        PlayCarImpactCommand c = {};
        c.head = {kPlayCarImpact, 0};
        c.car = 0;
        c.impact = impact;
        c.strength = strength;
        Post(c);
        Run();
    }

    RaceCarRecord* car = nullptr;
};

TEST_F(ScriptedImpactTest, AScriptedHitDentsTheZonesAtItsPointAtFullForce)
{
    // The vector is also the point of the hit, so it falls exactly on zone 0. The dent there is
    // held at the zone's limit of 0.1.
    Hit({0.0f, 0.0f, 2.0f, 0.0f}, 3.0f);
    // Full force: the zone at the point takes its whole limit and level 1.
    EXPECT_EQ(car->damageZones[0].x, 1.0f);
    EXPECT_EQ(car->deformation[0].z, 0.1f);
    EXPECT_EQ(car->deformation[0].w, 0.1f);
    EXPECT_EQ(car->damageZones[1].x, 0.0f) << "far from the point";
    EXPECT_EQ((module->poolA.counter - 1), 0u) << "a scripted hit is silent";
}

// Five hits, each refused for a different reason, are checked together at the end; a failure shows
// that one got through but not which.
TEST_F(ScriptedImpactTest, WeakZeroAndHeldHitsChangeNothing)
{
    Hit({0.0f, 0.0f, 2.0f, 0.0f}, 2.0f); // not above the impact strength
    Hit({0.0f, 0.0f, 0.0f, 0.0f}, 9.0f); // no direction
    module->links.isCutsceneRunning = [] { return true; };
    Hit({0.0f, 0.0f, 2.0f, 0.0f}, 9.0f);
    // Lifted again so that the next hit is refused for its missing tuning and not for the
    // cutscene.
    module->links.isCutsceneRunning = nullptr;
    car->graphicsData = THandle(); // no damage tuning
    Hit({0.0f, 0.0f, 2.0f, 0.0f}, 9.0f);
    // Strong enough to dent, but aimed at car 8, so car 0 must stay as it was.
    Post(PlayCarImpactCommand{{kPlayCarImpact, 0}, 8, 0, {0.0f, 0.0f, 2.0f, 0.0f}, 9.0f});
    Run();
    for (uint32_t i = 0; i < DamageZoneTable::kZones; ++i)
    {
        EXPECT_EQ(car->damageZones[i].x, 0.0f);
        EXPECT_EQ(car->deformation[i].w, 0.0f);
    }
}
} // namespace race_car_sound_commands_test
