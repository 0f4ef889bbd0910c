#include "racecar/siren_sound_choice.h"

#include "racecar/race_car_module.h"
#include "racecar/sound_test_resource.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

namespace siren_choice_test
{
using DovResource::THandle;

// One loaded resource: an engine bank naming a siren record, that record with its entry handles
// and entry records, a second siren record, and the shared wave list.
struct SirenData
{
    static constexpr uint32_t kBankAt = 0;
    static constexpr uint32_t kSirenAt = 512;
    static constexpr uint32_t kHornEntriesAt = 1024;
    static constexpr uint32_t kPatternEntriesAt = 1100;
    static constexpr uint32_t kOtherSirenAt = 1600;
    static constexpr uint32_t kEntryRecordsAt = 2048;
    static constexpr uint32_t kWaveListAt = 3000;
    static constexpr uint32_t kWaveEntriesAt = 3008;

    SoundTestResource resource{4096};
    LoadedSirenSoundRecord* siren = nullptr;
    SirenWaveList* waves = nullptr;

    SirenData()
    {
        uint8_t* m = resource.main;
        new (m + kBankAt + SirenSoundChoice::kEngineBankSirenOffset) THandle{At(kSirenAt)};
        // Entry records 0..4, each with its sound id at bytes 32 and 36.
        for (uint32_t i = 0; i < 5; ++i)
        {
            auto* words = reinterpret_cast<uint32_t*>(m + kEntryRecordsAt + 64 * i + 32);
            words[0] = 100 + i;
            words[1] = 7;
        }
        auto* horn = new (m + kHornEntriesAt) THandle[2]{EntryRecord(0), EntryRecord(1)};
        auto* patterns =
            new (m + kPatternEntriesAt) THandle[3]{EntryRecord(2), EntryRecord(3), EntryRecord(4)};
        siren = new (m + kSirenAt) LoadedSirenSoundRecord{};
        siren->horn = {horn, 2};
        siren->patterns = {patterns, 3};
        siren->endCue[0] = 55;
        siren->endCue[1] = 1;
        new (m + kOtherSirenAt) LoadedSirenSoundRecord{};
        auto* waveEntries = new (m + kWaveEntriesAt) THandle[2]{At(kOtherSirenAt), At(kSirenAt)};
        waves = new (m + kWaveListAt) SirenWaveList{waveEntries, 2};
    }
    THandle At(uint32_t offset) const { return resource.At(offset); }
    THandle EntryRecord(uint32_t i) const { return At(kEntryRecordsAt + 64 * i); }
};

TEST(SirenSoundChoice, TheRecordsListsBecomeTheSoundIdsOfTheirEntryRecords)
{
    SirenData data;
    SirenSoundChoice choice;
    const SirenSoundRecord* record = choice.Bind(data.At(SirenData::kSirenAt));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->horn.size(), 2u);
    EXPECT_EQ(record->horn[0], uint64_t(7) << 32 | 100);
    EXPECT_EQ(record->horn[1], uint64_t(7) << 32 | 101);
    EXPECT_TRUE(record->alternate.empty());
    ASSERT_EQ(record->patterns.size(), 3u);
    EXPECT_EQ(record->patterns[2], uint64_t(7) << 32 | 104);
    EXPECT_EQ(record->endCue, uint64_t(1) << 32 | 55);
    EXPECT_EQ(choice.handle.offset, SirenData::kSirenAt);
}

TEST(SirenSoundChoice, UnreadableRecordsAndListsGiveNoSoundRatherThanReadingPastTheirData)
{
    SirenData data;
    SirenSoundChoice choice;
    EXPECT_EQ(choice.Bind(THandle{}), nullptr) << "no record";
    EXPECT_EQ(choice.Bind(data.At(4096 - 16)), nullptr) << "a record cut off by the end of its resource";
    // A pattern list reaching past the resource reads as empty; an entry record too short for its
    // id reads as id 0.
    data.siren->patterns.count = 100000;
    data.siren->horn.entries =
        reinterpret_cast<const THandle*>(data.resource.main + SirenData::kHornEntriesAt);
    new (data.resource.main + SirenData::kHornEntriesAt) THandle{data.At(4096 - 20)};
    const SirenSoundRecord* record = choice.Bind(data.At(SirenData::kSirenAt));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->patterns.empty());
    ASSERT_EQ(record->horn.size(), 2u);
    EXPECT_EQ(record->horn[0], 0u);
    EXPECT_EQ(record->horn[1], uint64_t(7) << 32 | 101);
    // An entry handle a fix-up tore names no entry of this resource: id 0, never followed.
    auto* horn = reinterpret_cast<THandle*>(data.resource.main + SirenData::kHornEntriesAt);
    horn[0] = data.EntryRecord(0);
    horn[0].entry.SetRaw(0xFFFFFF00u);
    record = choice.Bind(data.At(SirenData::kSirenAt));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->horn.size(), 2u);
    EXPECT_EQ(record->horn[0], 0u) << "a torn entry handle";
    EXPECT_EQ(record->horn[1], uint64_t(7) << 32 | 101);
    // A bind that fails after one that held keeps nothing of the first.
    EXPECT_EQ(choice.Bind(data.At(4096 - 16)), nullptr);
    EXPECT_TRUE(choice.record.horn.empty());
    EXPECT_EQ(choice.record.endCue, 0u);
}

TEST(SirenSoundChoice, RecordsOverTheBankOrTheirOwnListsAreRefused)
{
    SirenData data;
    uint8_t* m = data.resource.main;
    EXPECT_EQ(SirenSoundChoice::FromEngineBank(data.At(SirenData::kBankAt)).offset, SirenData::kSirenAt);
    // The bank's road record lies inside the bank: its list fix-ups would land on the bank's
    // handles, so the bank names no siren.
    auto* road = reinterpret_cast<THandle*>(m + SirenData::kBankAt + SirenSoundChoice::kEngineBankRoadOffset);
    *road = data.At(SirenData::kBankAt + 120);
    EXPECT_TRUE(SirenSoundChoice::FromEngineBank(data.At(SirenData::kBankAt)).IsNull());
    *road = data.At(SirenData::kSirenAt + 16);
    EXPECT_TRUE(SirenSoundChoice::FromEngineBank(data.At(SirenData::kBankAt)).IsNull()) << "over the siren record";
    // A road handle torn by such a fix-up names no readable entry: refused without following it.
    *road = data.At(SirenData::kBankAt + 16);
    road->entry.SetRaw(0xFFFFFF00u);
    EXPECT_TRUE(SirenSoundChoice::FromEngineBank(data.At(SirenData::kBankAt)).IsNull()) << "a torn handle";
    *road = data.At(SirenData::kSirenAt + 16);
    road->entry.SetRaw(0xFFFFFF00u);
    EXPECT_TRUE(SirenSoundChoice::FromEngineBank(data.At(SirenData::kBankAt)).IsNull()) << "torn, over the siren";
    *road = data.At(4096 - 40);
    EXPECT_TRUE(SirenSoundChoice::FromEngineBank(data.At(SirenData::kBankAt)).IsNull()) << "past the resource";
    *road = data.At(200);
    EXPECT_EQ(SirenSoundChoice::FromEngineBank(data.At(SirenData::kBankAt)).offset, SirenData::kSirenAt);

    // A list whose entries overlap the record, or lie off a handle's alignment, reads as empty.
    SirenSoundChoice choice;
    data.siren->horn.entries = reinterpret_cast<const THandle*>(m + SirenData::kSirenAt + 8);
    data.siren->patterns.entries = reinterpret_cast<const THandle*>(m + SirenData::kPatternEntriesAt + 2);
    const SirenSoundRecord* record = choice.Bind(data.At(SirenData::kSirenAt));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->horn.empty());
    EXPECT_TRUE(record->patterns.empty());
}

TEST(SirenSoundChoice, ACarTakesItsBanksSirenUnlessAnotherSirenCarAlreadySoundsIt)
{
    SirenData data;
    auto module = std::make_unique<RaceCarModule>();
    module->waveData = data.At(SirenData::kWaveListAt);
    const THandle bank = data.At(SirenData::kBankAt);
    EXPECT_EQ(module->ChooseSirenSound(3, bank).offset, SirenData::kSirenAt) << "nobody else sounds it";

    // Car 0 sounds it and is an active siren car with a model.
    SoundTestResource carRecord{1024};
    carRecord.main[RaceCarRecord::kSirenByte] = 1;
    RaceCarRecord& other = module->cars[0];
    other.SetActive();
    other.hasModel = 1;
    other.graphicsData = carRecord.At(0);
    other.sirenChoice.Bind(data.At(SirenData::kSirenAt));
    struct Case
    {
        const char* what;
        int32_t car;
        uint32_t expectedAt;
    };
    const Case cases[] = {
        {"car 3 takes wave entry 3 mod 2", 3, SirenData::kSirenAt},
        {"car 2 takes wave entry 0", 2, SirenData::kOtherSirenAt},
        {"the car itself does not count", 0, SirenData::kSirenAt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(module->ChooseSirenSound(c.car, bank).offset, c.expectedAt) << c.what;

    data.waves->count = 0;
    EXPECT_EQ(module->ChooseSirenSound(2, bank).offset, SirenData::kSirenAt) << "an empty wave list keeps it";
    data.waves->count = 2;
    carRecord.main[RaceCarRecord::kSirenByte] = 0;
    EXPECT_EQ(module->ChooseSirenSound(2, bank).offset, SirenData::kSirenAt) << "a car without a siren";
    EXPECT_TRUE(module->ChooseSirenSound(2, data.At(4096 - 100)).IsNull()) << "a bank too short for it";
}
} // namespace siren_choice_test
