/*
 * Builds a resource block holding a bank and its sample lists, then changes one thing at a time
 * and looks at whether the resolver still gives the bank. The cases move from the block's size and
 * offset to lists and records that lie outside, off their alignment or over the bank, and end with
 * what a vehicle holds after binding. References and handles point straight into the block, so the
 * LoadedBank has to stay alive while they are in use.
 */
#include "vehicle/vehicle_sound_bank.h"

#include "platform/virtual_memory.h"
#include "vehicle/physics_object_classes.h"
#include "racecar/sound_test_resource.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>

namespace sound_bank_test
{
// An engine bank in low memory as the loader leaves it: the bank at kBankOffset of a MAIN block
// whose sample lists follow it, and the resource entry a handle names.
struct LoadedBank
{
    // The bank covers bytes 64 to 224 and the three sample pairs 256 to 280; the tests place their
    // own lists and records in the rest.
    static constexpr uint32_t kBytes = 1024;
    static constexpr uint32_t kBankOffset = 64;
    static constexpr uint32_t kListsOffset = 256;

    SoundTestResource resource{kBytes};
    // main and entry are read from resource, so resource must stay declared above them: members
    // are initialised in the order of declaration.
    uint8_t* main = resource.main;
    ResourceEntry* entry = resource.entry;
    VehicleSoundBank* bank = nullptr;
    SoundSamplePair* pops = nullptr;

    LoadedBank()
    {
        // Placement new builds the bank within the block's own bytes, so its address is main plus
        // the offset a handle carries.
        bank = new (main + kBankOffset) VehicleSoundBank{};
        for (uint32_t i = 0; i < 4; ++i)
            bank->engine.layers[i] = {100 + 2 * i, 101 + 2 * i};
        pops = new (main + kListsOffset) SoundSamplePair[3]{{1, 1}, {2, 2}, {3, 3}};
        // The three lists share one array: crackles takes the first two pairs and limiter the
        // third, at byte 272. That is allowed, as a list is checked against the bank and not
        // against the other lists.
        bank->engine.pops = {pops, 3};
        bank->engine.crackles = {pops, 2};
        bank->engine.limiter = {pops + 2, 1};
    }
    DovResource::THandle Handle() const { return resource.At(kBankOffset); }
    SoundDataRef Reference() const { return SoundDataRef{main, kBankOffset, kBytes, entry}; }
};

TEST(VehicleSoundBank, TheBankLayoutKeepsItsHandlesWhereTheRoadAndSirenSoundsReadThem)
{
    EXPECT_EQ(offsetof(VehicleSoundBank, defaultRoadSound), 72u);
    EXPECT_EQ(offsetof(VehicleSoundBank, sirenSound), 152u);
}

TEST(VehicleSoundBank, AHandleGivesTheMainBlockAtItsOffsetWithTheBlockSize)
{
    LoadedBank loaded;
    const SoundDataRef ref = SoundDataRefFromHandle(loaded.Handle());
    EXPECT_EQ(ref.resource, loaded.main);
    EXPECT_EQ(ref.offset, LoadedBank::kBankOffset);
    EXPECT_EQ(ref.bytes, LoadedBank::kBytes);
    EXPECT_EQ(ResolveVehicleSoundBank(ref), loaded.bank);

    const SoundDataRef none = SoundDataRefFromHandle(DovResource::THandle{});
    EXPECT_EQ(none.resource, nullptr);
    EXPECT_EQ(ResolveVehicleSoundBank(none), nullptr);
    // The entry itself stays and only its MAIN word is cleared, so this reaches the second
    // condition in SoundDataRefFromHandle, where the null handle stopped at the first.
    loaded.entry->data[MAIN] = 0;
    EXPECT_EQ(SoundDataRefFromHandle(loaded.Handle()).resource, nullptr) << "no MAIN block, no data";
}

TEST(VehicleSoundBank, ABankThatDoesNotFitItsBytesIsRefused)
{
    LoadedBank loaded;
    struct Case
    {
        const char* what;
        uint32_t offset;
        uint32_t bytes;
        bool resolves;
    };
    // Only the claimed offset or size changes; the block and its pointers stay as they are. The
    // lists end at 256 + 24 = 280, so 280 bytes pass and 279 fail although the bank fits. The bank
    // ends at 64 + 160 = 224, so 223 fails on the bank alone.
    const Case cases[] = {
        {"the whole block", LoadedBank::kBankOffset, LoadedBank::kBytes, true},
        {"lists at the very end of the bytes", LoadedBank::kBankOffset, LoadedBank::kListsOffset + 24, true},
        {"one list entry cut off", LoadedBank::kBankOffset, LoadedBank::kListsOffset + 23, false},
        {"bank one byte short", LoadedBank::kBankOffset, LoadedBank::kBankOffset + 159, false},
        {"offset past the bytes", LoadedBank::kBytes + 8, LoadedBank::kBytes, false},
        {"misaligned bank", LoadedBank::kBankOffset + 2, LoadedBank::kBytes, false},
    };
    for (const Case& c : cases)
    {
        const SoundDataRef ref{loaded.main, c.offset, c.bytes};
        EXPECT_EQ(ResolveVehicleSoundBank(ref) != nullptr, c.resolves) << c.what;
    }
}

TEST(VehicleSoundBank, AListOutsideTheBankBytesIsRefusedAndAnEmptyOneIsFine)
{
    LoadedBank loaded;
    loaded.bank->engine.crackles = {nullptr, 0};
    EXPECT_NE(ResolveVehicleSoundBank(loaded.Reference()), nullptr) << "an empty list points nowhere";

    uint8_t* other = static_cast<uint8_t*>(platform::AllocateLow(64));
    // The pair is real memory but belongs to another block, and lying within the referenced bytes
    // is what counts.
    loaded.bank->engine.crackles = {reinterpret_cast<SoundSamplePair*>(other), 1};
    EXPECT_EQ(ResolveVehicleSoundBank(loaded.Reference()), nullptr) << "a list in another block";
    // 0x20000000 pairs of 8 bytes make 2^32, which is 0 in 32 bits; a 64-bit length shows that the
    // list is too long.
    loaded.bank->engine.crackles = {loaded.pops, 0x20000000u};
    EXPECT_EQ(ResolveVehicleSoundBank(loaded.Reference()), nullptr) << "a count whose bytes overflow";
    // Crackles gets a good list back first, so the next refusal can only come from limiter.
    loaded.bank->engine.crackles = {loaded.pops, 2};
    loaded.bank->engine.limiter = {reinterpret_cast<SoundSamplePair*>(loaded.main - 8), 1};
    EXPECT_EQ(ResolveVehicleSoundBank(loaded.Reference()), nullptr) << "a list before the block";
    loaded.bank->engine.limiter = {loaded.pops + 2, 1};
    // Shows that the bank resolves again, so the cue lists start from a good state.
    ASSERT_NE(ResolveVehicleSoundBank(loaded.Reference()), nullptr);

    // The drivetrain cue lists are checked the same way, as ids of four bytes.
    const auto* ids = reinterpret_cast<const uint32_t*>(loaded.main + LoadedBank::kBytes - 8);
    loaded.bank->cues.upshift = {ids, 2};
    EXPECT_NE(ResolveVehicleSoundBank(loaded.Reference()), nullptr) << "two ids end at the last byte";
    // Eight bytes are left from ids to the end: two ids fill them, three would need 12.
    loaded.bank->cues.upshift = {ids, 3};
    EXPECT_EQ(ResolveVehicleSoundBank(loaded.Reference()), nullptr) << "a cue list past the block";
    platform::Release(other, 64);
}

TEST(VehicleSoundBank, ListsAndRecordsThatOverlapTheBankOrAreMisalignedAreRefused)
{
    LoadedBank loaded;
    uint8_t* main = loaded.main;
    const uint32_t bankAt = LoadedBank::kBankOffset;
    struct Case
    {
        const char* what;
        // Receives a freshly restored bank, so a case differs from the good one only in what it
        // sets.
        std::function<void(VehicleSoundBank&)> spoil;
    };
    // Offsets count from the start of the block. The cue list at 56 has three ids and ends at 68,
    // four bytes into the bank. The lists at 602, 601 and 606 are inside the block and clear of
    // the bank, so only their alignment can refuse them.
    const Case cases[] = {
        {"a sample list inside the bank",
         [&](VehicleSoundBank& b) { b.engine.crackles = {reinterpret_cast<SoundSamplePair*>(main + bankAt + 8), 1}; }},
        {"a sample list off its alignment",
         [&](VehicleSoundBank& b) { b.engine.limiter = {reinterpret_cast<SoundSamplePair*>(main + 602), 1}; }},
        {"a cue list reaching into the bank",
         [&](VehicleSoundBank& b) { b.cues.upshift = {reinterpret_cast<const uint32_t*>(main + bankAt - 8), 3}; }},
        {"a cue list off its alignment",
         [&](VehicleSoundBank& b) { b.cues.bumps = {reinterpret_cast<const uint32_t*>(main + 601), 1}; }},
        {"a band list off its alignment",
         [&](VehicleSoundBank& b) { b.cues.forwardBands = {reinterpret_cast<const uint32_t*>(main + 606), 2}; }},
        {"the road record inside the bank", [&](VehicleSoundBank& b) { b.defaultRoadSound = loaded.resource.At(bankAt + 120); }},
        {"the road record running into the bank", [&](VehicleSoundBank& b) { b.defaultRoadSound = loaded.resource.At(bankAt - 40); }},
        {"the siren record inside the bank", [&](VehicleSoundBank& b) { b.sirenSound = loaded.resource.At(bankAt + 16); }},
        // A fix-up over the bank's handles tears their entry words: the check must not follow them.
        {"a torn road handle inside the bank",
         [&](VehicleSoundBank& b)
         {
             // The handle is whole at first and then only its entry word is replaced, so its
             // offset, 80, still lies inside the bank.
             b.defaultRoadSound = loaded.resource.At(bankAt + 16);
             b.defaultRoadSound.entry.SetRaw(0xFFFFFF00u);
         }},
        {"a torn siren handle inside the bank",
         [&](VehicleSoundBank& b)
         {
             b.sirenSound = loaded.resource.At(bankAt + 64);
             b.sirenSound.entry.SetRaw(0xFFFFFF00u);
         }},
        {"the road record running past the resource",
         [&](VehicleSoundBank& b) { b.defaultRoadSound = loaded.resource.At(LoadedBank::kBytes - 40); }},
        {"the siren record running past the resource",
         [&](VehicleSoundBank& b) { b.sirenSound = loaded.resource.At(LoadedBank::kBytes - 16); }},
        {"road and siren records over each other",
         [&](VehicleSoundBank& b)
         {
             // The siren record starts 28 bytes after the road record, before that one has ended.
             b.defaultRoadSound = loaded.resource.At(512);
             b.sirenSound = loaded.resource.At(540);
         }},
    };
    // Records and lists clear of the bank and of each other are fine.
    loaded.bank->defaultRoadSound = loaded.resource.At(512);
    // Leaves the road record 48 bytes before the siren record starts, which is enough.
    loaded.bank->sirenSound = loaded.resource.At(560);
    // One id at 600 ends at 604, where the bands begin; both addresses are multiples of 4.
    loaded.bank->cues.bumps = {reinterpret_cast<const uint32_t*>(main + 600), 1};
    loaded.bank->cues.forwardBands = {reinterpret_cast<const uint32_t*>(main + 604), 2};
    // Without this check, the refusals below could all come from a bad starting bank.
    ASSERT_EQ(ResolveVehicleSoundBank(loaded.Reference()), loaded.bank);
    // Kept outside the block and copied back before each case, so no damage carries over to the
    // next.
    const VehicleSoundBank good = *loaded.bank;
    for (const Case& c : cases)
    {
        *loaded.bank = good;
        c.spoil(*loaded.bank);
        EXPECT_EQ(ResolveVehicleSoundBank(loaded.Reference()), nullptr) << c.what;
    }
}

TEST(VehicleSoundBank, TheVehicleTakesItsSampleDataPlayArgumentsAndEngineTuning)
{
    LoadedBank loaded;
    auto car = std::make_unique<RaceCarPhysicsObject>();
    EngineAttributes engine;
    EngineSoundConfiguration sound;
    engine.sound = &sound;
    // Has to be in place before the bind, which copies the sound pointer out of the record and
    // does not look again.
    car->handling.drivetrain.engineRecord = &engine;
    car->BindSoundData(loaded.Reference());
    EXPECT_EQ(car->soundData, &loaded.bank->engine);
    EXPECT_EQ(car->soundRecord.resource, loaded.main);
    EXPECT_EQ(car->engineSound, &sound);
    EXPECT_EQ(static_cast<const void*>(car->soundPlaySettings), GetVehicleAudioObject(true));

    // A bank that does not check out leaves the vehicle silent rather than reading past it.
    loaded.bank->engine.pops.count = 1000;
    // 1000 pairs need 8000 bytes where 768 are left after offset 256. The second bind must also
    // replace the pointer the first one set.
    car->BindSoundData(loaded.Reference());
    EXPECT_EQ(car->soundData, nullptr);
    // Without an engine record the tuning pointer must return to null and not keep the address
    // from the earlier bind.
    car->handling.drivetrain.engineRecord = nullptr;
    car->BindSoundData(SoundDataRef{});
    EXPECT_EQ(car->engineSound, nullptr);
}

TEST(VehicleSoundBank, TheAudioSideHandsOutWholePlayArgumentRecords)
{
    // The vehicle reads every word of the record operation 17 gives it.
    const auto* raceCar = static_cast<const SoundPlaySettings*>(GetVehicleAudioObject(true));
    const auto* traffic = static_cast<const SoundPlaySettings*>(GetVehicleAudioObject(false));
    ASSERT_NE(raceCar, nullptr);
    ASSERT_NE(traffic, nullptr);
    // The flag picks between two separate records, even though the field compared below is 0 in
    // both.
    EXPECT_NE(raceCar, traffic);
    EXPECT_EQ(raceCar->highSpeedGainEntry, 0u);
    EXPECT_EQ(traffic->highSpeedGainEntry, 0u);
}
} // namespace sound_bank_test
