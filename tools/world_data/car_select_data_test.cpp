#include "tools/world_data/car_select_data.h"

#include "core/text/crc.h"
#include "tools/world_data/game_logic_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace car_select_data_test
{
using WorldData::Bundle;
using WorldData::Resource;

uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0xDEADBEEF;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

float Float(const std::vector<uint8_t>& bytes, uint32_t at)
{
    const uint32_t w = Word(bytes, at);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

const Bundle* FindBundle(const std::vector<Bundle>& bundles, const std::string& path)
{
    for (const Bundle& b : bundles)
        if (b.path == path)
            return &b;
    return nullptr;
}

const Resource* FindResource(const Bundle& bundle, const std::string& name)
{
    for (const Resource& r : bundle.resources)
        if (r.name == name)
            return &r;
    return nullptr;
}

// The screen's data travels in the gameplay bundle, which game logic loads into its table at
// start-up: the definition, then the record numbered 649109 that imports it.
TEST(CarSelectData, TheRecordIsNumbered649109InTheGameplayBundle)
{
    const std::vector<Bundle> bundles = WorldData::BuildGameLogicDataSet();
    const Bundle* gameplay = FindBundle(bundles, "GAMELOGIC/GAMEPLAY.BNDL");
    ASSERT_NE(gameplay, nullptr);
    const Resource* definition = FindResource(*gameplay, "CarSelectDataDef");
    const Resource* record = FindResource(*gameplay, "CarSelectData");
    ASSERT_NE(definition, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_LT(definition - &gameplay->resources[0], record - &gameplay->resources[0]);
    EXPECT_EQ(definition->typeId, 0x12u);
    EXPECT_EQ(record->typeId, 0x13u);
    EXPECT_EQ(record->id, 0x01000000ull << 32 | 649109u);
    ASSERT_EQ(record->imports.size(), 5u);
    EXPECT_EQ(record->imports[0].target, "CarSelectDataDef");
    EXPECT_EQ(record->imports[0].site, 0u);
    EXPECT_TRUE(record->imports[0].handle);
    // The presentation entries the record's lists reach travel in the same bundle.
    for (const char* entry : {"CarSelectSequenceDef", "CarSelectSequence649161", "CarSelectSequence649162",
                              "CarSelectSequence649163", "CarSelectSequence649164"})
        EXPECT_NE(FindResource(*gameplay, entry), nullptr) << entry;
}

// The definition's fields by the names the showroom and the view model read: the two spawn lists
// (lists of 32-bit whole numbers, type 0x1000) at 0 and 12, the repeat flag (type 2, one byte)
// at 24, and the four presentation lists (lists of eight-byte references, 0x1006) from 28 on.
TEST(CarSelectData, TheDefinitionNamesTheSpawnListsTheRepeatFlagAndThePresentationLists)
{
    const std::vector<Resource> resources = WorldData::CarSelectDataResources();
    ASSERT_EQ(resources.size(), 7u) << "the definition, the record, the entry definition and four entries";
    const std::vector<uint8_t>& d = resources[0].main;
    EXPECT_EQ(Word(d, 8), 16u);
    ASSERT_EQ(Word(d, 12), 7u);
    ASSERT_EQ(d.size(), 16u + 7 * 20);
    const struct
    {
        const char* name;
        uint32_t type, count, offset, size;
    } fields[] = {{"RacerSpawnTriggers", 0x1000, 1, 0, 4},  {"CopSpawnTriggers", 0x1000, 1, 12, 4},
                  {"RepeatPresentation", 2, 1, 24, 1},      {"RacerIdleSequences", 0x1006, 1, 28, 8},
                  {"RacerCarSequences", 0x1006, 1, 40, 8},  {"CopIdleSequences", 0x1006, 1, 52, 8},
                  {"CopCarSequences", 0x1006, 1, 64, 8}};
    for (uint32_t i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(fields[i].name);
        const uint32_t at = 16 + 20 * i;
        EXPECT_EQ(Word(d, at), StringCrc32(fields[i].name));
        EXPECT_EQ(Word(d, at + 4), fields[i].type);
        EXPECT_EQ(Word(d, at + 8), fields[i].count);
        EXPECT_EQ(Word(d, at + 12), fields[i].offset);
        EXPECT_EQ(Word(d, at + 16), fields[i].size);
    }
    EXPECT_EQ(resources[0].references, (std::vector<uint32_t>{8}));
}

// The record: its data at 16; each list's header {elements, count, element size} names one
// trigger id in its own element block (16-byte aligned, after the data); the flag is clear, so
// the presentation plays once.
TEST(CarSelectData, TheRecordListsOneSpawnTriggerPerSide)
{
    const Resource record = WorldData::CarSelectDataResources()[1];
    const std::vector<uint8_t>& b = record.main;
    EXPECT_EQ(Word(b, 8), 16u) << "the data";
    EXPECT_EQ(record.references, (std::vector<uint32_t>{8}));
    const struct
    {
        uint32_t header, trigger;
    } lists[] = {{16 + 0, 50}, {16 + 12, 51}};
    uint32_t previous = 0;
    for (const auto& l : lists)
    {
        SCOPED_TRACE(l.trigger);
        const uint32_t elements = Word(b, l.header);
        EXPECT_EQ(elements % 16, 0u);
        EXPECT_GE(elements, 16u + 28u) << "after the data";
        EXPECT_GT(elements, previous);
        previous = elements;
        EXPECT_EQ(Word(b, l.header + 4), 1u);
        EXPECT_EQ(Word(b, l.header + 8), 4u);
        EXPECT_EQ(Word(b, elements), l.trigger);
    }
    EXPECT_EQ(b.at(16 + 24), 0u) << "played once";
}

// Each presentation list's header {elements, count 1, element size 8} names its own element
// block, after the spawn lists' blocks, over which the loader writes the address of the list's
// one entry record.
TEST(CarSelectData, EachPresentationListReferencesItsOneEntry)
{
    const Resource record = WorldData::CarSelectDataResources()[1];
    const std::vector<uint8_t>& b = record.main;
    ASSERT_EQ(b.size(), 184u) << "the head, the data (76 bytes), the spawn lists at 96 and 112, the last entry at 176";
    const struct
    {
        uint32_t header, elements;
        const char* entry;
    } lists[] = {{16 + 28, 128, "CarSelectSequence649161"},
                 {16 + 40, 144, "CarSelectSequence649162"},
                 {16 + 52, 160, "CarSelectSequence649163"},
                 {16 + 64, 176, "CarSelectSequence649164"}};
    ASSERT_EQ(record.imports.size(), 5u);
    for (uint32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(lists[i].entry);
        EXPECT_EQ(Word(b, lists[i].header), lists[i].elements);
        EXPECT_EQ(Word(b, lists[i].header + 4), 1u);
        EXPECT_EQ(Word(b, lists[i].header + 8), 8u);
        EXPECT_EQ(Word(b, lists[i].elements), 0u) << "the container, written by the loader";
        EXPECT_EQ(Word(b, lists[i].elements + 4), 0u) << "the offset in it";
        EXPECT_EQ(record.imports[1 + i].target, lists[i].entry);
        EXPECT_EQ(record.imports[1 + i].site, lists[i].elements);
        EXPECT_FALSE(record.imports[1 + i].handle) << "an address";
    }
}

// The entries: records of "CarSelectSequenceDef" ("SequenceId" a whole number at 0, "Time" a
// real at 4), each with its sequence and its hour: racer idle 649161 at 18.5, racer car 649162 at
// 21, cop idle 649163 at 9, cop car 649164 at 22.25.
TEST(CarSelectData, ThePresentationEntriesNameASequenceAndAnHour)
{
    const std::vector<Resource> resources = WorldData::CarSelectDataResources();
    ASSERT_EQ(resources.size(), 7u);
    const Resource& definition = resources[2];
    EXPECT_EQ(definition.name, "CarSelectSequenceDef");
    EXPECT_EQ(definition.typeId, 0x12u);
    const std::vector<uint8_t>& d = definition.main;
    ASSERT_EQ(d.size(), 16u + 2 * 20);
    EXPECT_EQ(Word(d, 12), 2u);
    const uint32_t idField[5] = {StringCrc32("SequenceId"), 0, 1, 0, 4};
    const uint32_t timeField[5] = {StringCrc32("Time"), 1, 1, 4, 4};
    for (uint32_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ(Word(d, 16 + 4 * k), idField[k]) << k;
        EXPECT_EQ(Word(d, 36 + 4 * k), timeField[k]) << k;
    }
    const struct
    {
        const char* name;
        uint32_t sequence;
        float hours;
    } entries[] = {{"CarSelectSequence649161", 649161, 18.5f},
                   {"CarSelectSequence649162", 649162, 21.0f},
                   {"CarSelectSequence649163", 649163, 9.0f},
                   {"CarSelectSequence649164", 649164, 22.25f}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        const Resource& r = resources[3 + i];
        SCOPED_TRACE(entries[i].name);
        EXPECT_EQ(r.name, entries[i].name);
        EXPECT_EQ(r.typeId, 0x13u);
        ASSERT_EQ(r.main.size(), 16u + 8u);
        EXPECT_EQ(Word(r.main, 8), 16u);
        EXPECT_EQ(Word(r.main, 16), entries[i].sequence);
        EXPECT_EQ(Float(r.main, 20), entries[i].hours);
        ASSERT_EQ(r.imports.size(), 1u);
        EXPECT_EQ(r.imports[0].target, "CarSelectSequenceDef");
        EXPECT_TRUE(r.imports[0].handle);
    }
}

// The feedback group 649160 in the language's folder: the group lists the four sequences'
// handles; each sequence (id at 16, one track, shown 2 s) has one item at 0 s whose message
// (id at 16, shown 1 s, its text id at 260) raises the trigger "Star" (its name 240 bytes past
// the field at 72).
TEST(CarSelectData, TheFeedbackGroupHoldsFourSequencesEachRaisingStar)
{
    const Bundle b = WorldData::CarSelectFeedbackGroup();
    EXPECT_EQ(b.path, "EN_US/FEEDBACKGROUPS/649160.BNDL");
    EXPECT_FALSE(b.compressed);
    ASSERT_EQ(b.resources.size(), 2u + 4u * 6u);
    const Resource& group = b.resources[0];
    EXPECT_EQ(group.id, 0x01000000ull << 32 | 649160u);
    ASSERT_EQ(group.imports.size(), 1u);
    EXPECT_EQ(group.imports[0].target, "CarSelectFeedbackDefinitions");
    EXPECT_EQ(group.imports[0].site, 32u);
    EXPECT_EQ(Word(group.main, 36), 4u);
    const Resource& definitions = b.resources[1];
    EXPECT_EQ(definitions.main.size(), 32u) << "room for the four 8-byte handles the imports fill";
    ASSERT_EQ(definitions.imports.size(), 4u);
    const uint32_t sequences[4] = {649161, 649162, 649163, 649164};
    const uint32_t messages[4] = {649171, 649172, 649173, 649174};
    for (uint32_t i = 0; i < 4; ++i)
    {
        const std::string n = std::to_string(sequences[i]);
        SCOPED_TRACE(n);
        EXPECT_EQ(definitions.imports[i].target, "CarSelectPresentation" + n);
        EXPECT_EQ(definitions.imports[i].site, 8 * i);
        EXPECT_TRUE(definitions.imports[i].handle);
        const Resource* sequence = FindResource(b, "CarSelectPresentation" + n);
        const Resource* tracks = FindResource(b, "CarSelectPresentationTracks" + n);
        const Resource* track = FindResource(b, "CarSelectPresentationTrack" + n);
        const Resource* items = FindResource(b, "CarSelectPresentationItems" + n);
        const Resource* item = FindResource(b, "CarSelectPresentationStep" + n);
        const Resource* message = FindResource(b, "CarSelectPresentationMessage" + n);
        ASSERT_TRUE(sequence && tracks && track && items && item && message);
        EXPECT_EQ(Word(sequence->main, 16), sequences[i]);
        EXPECT_EQ(Word(sequence->main, 44), 1u) << "one track";
        EXPECT_EQ(Float(sequence->main, 52), 2.0f);
        ASSERT_EQ(sequence->imports.size(), 1u);
        EXPECT_EQ(sequence->imports[0].site, 40u);
        EXPECT_EQ(tracks->imports.at(0).target, track->name);
        EXPECT_TRUE(tracks->imports.at(0).handle);
        EXPECT_EQ(track->imports.at(0).site, 48u);
        EXPECT_EQ(Word(track->main, 52), 1u) << "one item";
        EXPECT_EQ(items->imports.at(0).target, item->name);
        EXPECT_FALSE(items->imports.at(0).handle);
        EXPECT_EQ(item->imports.at(0).target, message->name);
        EXPECT_EQ(item->imports.at(0).site, 40u);
        EXPECT_EQ(Float(item->main, 48), 0.0f);
        ASSERT_EQ(message->main.size(), 320u);
        EXPECT_EQ(Word(message->main, 16), messages[i]);
        EXPECT_EQ(Word(message->main, 72), 240u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(message->main.data() + 312)), "Star");
        EXPECT_EQ(Float(message->main, 256), 1.0f);
        EXPECT_EQ(Word(message->main, 260), messages[i]);
    }
}

// The spawn points are boxes of kind 1 after the road's two ends: racer (-20, 0.5, 10) id 50,
// cop (-30, 0.5, 10) id 51, a quarter turn round y, 4 x 2 x 6 m, neither tested against the cars.
TEST(CarSelectData, TheSpawnTriggersAreBoxesOfKindOneInTheWorldsTriggers)
{
    const std::vector<Bundle> bundles = WorldData::BuildGameLogicDataSet();
    const Bundle* triggers = FindBundle(bundles, "TRIGGERS.BNDL");
    ASSERT_NE(triggers, nullptr);
    const Resource* data = FindResource(*triggers, "TriggerData");
    ASSERT_NE(data, nullptr);
    const std::vector<uint8_t>& b = data->main;
    ASSERT_EQ(Word(b, 8), 4u);
    const uint32_t boxes = Word(b, 4);
    const struct
    {
        uint32_t id;
        float x;
    } spawns[] = {{50, -20.0f}, {51, -30.0f}};
    for (uint32_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(spawns[i].id);
        const uint32_t at = boxes + 48 * (2 + i);
        EXPECT_EQ(Float(b, at), spawns[i].x);
        EXPECT_EQ(Float(b, at + 4), 0.5f);
        EXPECT_EQ(Float(b, at + 8), 10.0f);
        EXPECT_EQ(Word(b, at + 12), spawns[i].id);
        EXPECT_EQ(b[at + 16], 1u) << "kind";
        EXPECT_EQ(b[at + 17], 0u) << "a box";
        EXPECT_EQ(b[at + 18], 0u) << "not collidable";
        EXPECT_EQ(b[at + 19], 0u);
        const float q[4] = {0.0f, 0.70710677f, 0.0f, 0.70710677f};
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(Float(b, at + 20 + 4 * k), q[k]) << k;
        EXPECT_EQ(Float(b, at + 36), 4.0f);
        EXPECT_EQ(Float(b, at + 40), 2.0f);
        EXPECT_EQ(Float(b, at + 44), 6.0f);
    }
}

// One bundle per side and tier the vehicle list names, in the folder the showroom loads from:
// the racers' tier 1 (the race car and the second racer), tier 2, and the cops' tier 1. Each
// holds the selection and name pictures of its cars, then the manufacturer's picture, as flat
// 4 x 4 rasters of format 21, one level, by number, their texels (64 bytes) at disposable 0.
TEST(CarSelectData, EachTierBundleHoldsItsCarsAndTheManufacturersPictures)
{
    const std::vector<Bundle> bundles = WorldData::BuildCarSelectDataSet();
    const struct
    {
        const char* path;
        std::vector<uint32_t> pictures;
    } expected[] = {{"UI/IMAGES/CARSELECT/RACERTIER1.BNDL", {649201, 649202, 649221, 649222, 649241}},
                    {"UI/IMAGES/CARSELECT/RACERTIER2.BNDL", {649231, 649232, 649241}},
                    {"UI/IMAGES/CARSELECT/COPTIER1.BNDL", {649211, 649212, 649241}}};
    ASSERT_EQ(bundles.size(), 3u);
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.path);
        const Bundle* bundle = FindBundle(bundles, e.path);
        ASSERT_NE(bundle, nullptr);
        EXPECT_FALSE(bundle->compressed);
        ASSERT_EQ(bundle->resources.size(), e.pictures.size());
        for (size_t i = 0; i < e.pictures.size(); ++i)
        {
            const Resource& r = bundle->resources[i];
            SCOPED_TRACE(e.pictures[i]);
            EXPECT_EQ(r.typeId, 1u);
            EXPECT_EQ(r.id, 0x01000000ull << 32 | e.pictures[i]);
            ASSERT_EQ(r.main.size(), 28u);
            EXPECT_EQ(Word(r.main, 0), 0u);
            EXPECT_EQ(Word(r.main, 4), 0u);
            EXPECT_EQ(Word(r.main, 8), 0u);
            EXPECT_EQ(Word(r.main, 12), 21u);
            EXPECT_EQ(Word(r.main, 16), 4u | 4u << 16) << "4 x 4";
            EXPECT_EQ(Word(r.main, 20), 0u);
            EXPECT_EQ(Word(r.main, 24), 0x00000101u) << "depth 1, one level, flat, a texture uploaded";
            EXPECT_EQ(r.disposable.size(), 64u) << "4 x 4 texels of 32 bits";
            EXPECT_TRUE(r.references.empty());
            EXPECT_TRUE(r.imports.empty());
        }
    }
}
} // namespace car_select_data_test
