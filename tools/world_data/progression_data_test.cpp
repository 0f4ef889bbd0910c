/*
 * Checks the careers' tables byte by byte, following the offsets stored in each resource from the
 * root's list at byte 32 to a record, and from there to its values and its own list. The tests of
 * the tables each build a fresh game-logic set, add the data and look resources up by name. Most
 * expected ids, counts and offsets are plain numbers, so a constant changed in the builder shows
 * up as a failure.
 */
#include "tools/world_data/progression_data.h"

#include "core/text/crc.h"
#include "tools/world_data/game_logic_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using WorldData::Bundle;
using WorldData::Resource;

// Copies four bytes in the machine's own byte order, whatever their alignment. Past the end it
// gives 0, so a resource cut short fails wherever another value is expected.
uint32_t WordOf(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Gives the first resource of that name, or null when there is none. The pointer leads into the
// bundle's vector, so it must not be kept across an added resource.
const Resource* Named(const Bundle& bundle, const std::string& name)
{
    for (const Resource& r : bundle.resources)
        if (r.name == name)
            return &r;
    return nullptr;
}

// The six tables join the gameplay bundle under the numbers game logic acquires, each a record
// whose list at byte 32 names its records; the other bundles are left as they are.
TEST(ProgressionDataSet, TheTablesGoIntoTheGameplayBundleUnderTheirNumbers)
{
    std::vector<Bundle> bundles = WorldData::BuildGameLogicDataSet();
    const std::vector<Bundle> before = bundles;
    ASSERT_TRUE(WorldData::AddProgressionData(bundles));
    // The loop below pairs the bundles by index, so both sets have to be equally long.
    ASSERT_EQ(bundles.size(), before.size());
    const Bundle* gameplay = nullptr;
    for (size_t i = 0; i < bundles.size(); ++i)
        if (bundles[i].path == "GAMELOGIC/GAMEPLAY.BNDL")
            gameplay = &bundles[i];
        else
            EXPECT_EQ(bundles[i].resources.size(), before[i].resources.size()) << bundles[i].path;
    ASSERT_NE(gameplay, nullptr);
    const struct
    {
        const char* name;
        uint32_t number;
        uint32_t records;
    } tables[] = {{"RankList", 222199, 6}, {"MilestoneList", 256883, 3}, {"ItemTable", 559315, 2},
                  {"ItemTableSecond", 559290, 1}, {"CareerEventGroups", 729112, 2},
                  {"CareerEventGroupsSecond", 251740, 0}};
    for (const auto& t : tables)
    {
        SCOPED_TRACE(t.name);
        const Resource* r = Named(*gameplay, t.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->typeId, 0x13u);
        // The number fills the low half of the id and 0x01000000 the high half. The cast comes
        // before the shift because shifting a 32-bit value by 32 bits is undefined.
        EXPECT_EQ(r->id, (uint64_t(0x01000000u) << 32) | t.number);
        EXPECT_EQ(WordOf(r->main, 8), 0u) << "the root's data is the root";
        EXPECT_EQ(WordOf(r->main, 36), t.records);
        EXPECT_EQ(WordOf(r->main, 40), 4u);
        ASSERT_FALSE(r->imports.empty());
        EXPECT_EQ(r->imports[0].target, "ProgressionTableDef");
        EXPECT_EQ(r->imports[0].site, 0u);
        EXPECT_TRUE(r->imports[0].handle);
        // Every record the root lists has its definition imported over its head.
        const uint32_t list = WordOf(r->main, 32);
        // Each word of the list is a record's offset, so the third rank is read at list + 8. The
        // second group table has no records and skips the loop.
        for (uint32_t i = 0; i < t.records; ++i)
        {
            const uint32_t record = WordOf(r->main, list + 4 * i);
            bool imported = false;
            // The import that belongs to a record is found by its site, which is the record's own
            // offset, so the order of the imports does not matter.
            for (const WorldData::Import& im : r->imports)
                imported = imported || (im.site == record && im.handle);
            EXPECT_TRUE(imported) << i;
            // An item's head and list header take 60 + 12 = 72 bytes, which is no multiple of 16,
            // so records cannot simply be packed end to end.
            EXPECT_EQ(record % 16, 0u);
        }
    }
    for (const char* d : {"ProgressionTableDef", "RankDef", "MilestoneDef", "MilestoneLevelDef", "ItemDef", "EventGroupDef"})
    {
        const Resource* r = Named(*gameplay, d);
        ASSERT_NE(r, nullptr) << d;
        EXPECT_EQ(r->typeId, 0x12u) << d;
    }
}

// Each career event group: its id at byte 16 (the key), its data after the 20-byte head with the
// side byte first and then the list header {elements, count, 4} of its event ids, the test
// world's pursuit for the police and its race for the racers.
TEST(ProgressionDataSet, TheEventGroupsHoldEachSideAndItsEventsAsTheDefinitionNamesThem)
{
    std::vector<Bundle> bundles = WorldData::BuildGameLogicDataSet();
    ASSERT_TRUE(WorldData::AddProgressionData(bundles));
    const Bundle* gameplay = nullptr;
    for (const Bundle& b : bundles)
        if (b.path == "GAMELOGIC/GAMEPLAY.BNDL")
            gameplay = &b;
    ASSERT_NE(gameplay, nullptr);
    const Resource* table = Named(*gameplay, "CareerEventGroups");
    ASSERT_NE(table, nullptr);
    const struct
    {
        uint32_t id;
        uint8_t side;
        std::vector<uint32_t> events;
    } groups[] = {{729201, 1, {1102}}, {729202, 0, {1101}}};
    const uint32_t list = WordOf(table->main, 32);
    ASSERT_EQ(WordOf(table->main, 36), 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const uint32_t record = WordOf(table->main, list + 4 * i);
        EXPECT_EQ(WordOf(table->main, record + 8), record + 20) << "the data follows the head";
        EXPECT_EQ(WordOf(table->main, record + 16), groups[i].id);
        // The side is read straight from the vector, without the range check in WordOf, so the
        // index is tested first.
        ASSERT_LT(record + 20, table->main.size());
        EXPECT_EQ(table->main[record + 20], groups[i].side);
        // The list header stands 4 bytes into the data, at 20 + 4 = 24, with its count at 28. The
        // count is asserted before the elements are compared.
        const uint32_t elements = WordOf(table->main, record + 24);
        ASSERT_EQ(WordOf(table->main, record + 28), uint32_t(groups[i].events.size()));
        EXPECT_EQ(WordOf(table->main, record + 32), 4u);
        for (size_t e = 0; e < groups[i].events.size(); ++e)
            EXPECT_EQ(WordOf(table->main, elements + 4 * uint32_t(e)), groups[i].events[e]) << e;
        bool imported = false;
        for (const WorldData::Import& im : table->imports)
            imported = imported || (im.site == record && im.target == "EventGroupDef" && im.handle);
        EXPECT_TRUE(imported);
    }
    // The definition: "Cop", a flag at 0 of one byte; "Events", a list of whole numbers at 4.
    const Resource* definition = Named(*gameplay, "EventGroupDef");
    ASSERT_NE(definition, nullptr);
    ASSERT_EQ(WordOf(definition->main, 12), 2u);
    // A field is five words, 20 bytes, and the first starts at byte 16. With f = 1 and w = 3 the
    // read is at 16 + 20 + 12 = 48 and expects 4, the offset of the events' list header.
    const uint32_t fields[2][5] = {{StringCrc32("Cop"), 2, 1, 0, 1}, {StringCrc32("Events"), 0x1000, 1, 4, 12}};
    for (uint32_t f = 0; f < 2; ++f)
        for (uint32_t w = 0; w < 5; ++w)
            EXPECT_EQ(WordOf(definition->main, 16 + 20 * f + 4 * w), fields[f][w]) << f << " " << w;
}

// The item tables' entries by id (the fourth word) and value (the fifteenth), and the milestone
// definition's levels as a list of record addresses.
TEST(ProgressionDataSet, TheItemEntriesAndTheMilestoneLevelsAreWhatGameLogicLooksUp)
{
    std::vector<Bundle> bundles = WorldData::BuildGameLogicDataSet();
    ASSERT_TRUE(WorldData::AddProgressionData(bundles));
    const Bundle* gameplay = nullptr;
    for (const Bundle& b : bundles)
        if (b.path == "GAMELOGIC/GAMEPLAY.BNDL")
            gameplay = &b;
    ASSERT_NE(gameplay, nullptr);
    const struct
    {
        const char* table;
        std::vector<std::pair<uint32_t, uint32_t>> entries;
    } items[] = {{"ItemTable", {{559401, 1}, {559402, 2}}}, {"ItemTableSecond", {{559411, 3}}}};
    for (const auto& t : items)
    {
        SCOPED_TRACE(t.table);
        const Resource* r = Named(*gameplay, t.table);
        ASSERT_NE(r, nullptr);
        const uint32_t list = WordOf(r->main, 32);
        ASSERT_EQ(WordOf(r->main, 36), uint32_t(t.entries.size()));
        for (uint32_t i = 0; i < t.entries.size(); ++i)
        {
            const uint32_t record = WordOf(r->main, list + 4 * i);
            EXPECT_EQ(WordOf(r->main, record + 12), t.entries[i].first) << i;
            EXPECT_EQ(WordOf(r->main, record + 56), t.entries[i].second) << i;
        }
    }
    const Resource* milestone = Named(*gameplay, "MilestoneDef");
    ASSERT_NE(milestone, nullptr);
    ASSERT_EQ(WordOf(milestone->main, 12), 4u);
    // Levels is the fourth field, so three fields of 20 bytes come before it: 16 + 60 = 76. Its
    // type is then at 80 and its offset at 88, where 12 puts the list header after the three plain
    // values.
    const uint32_t levels = 16 + 20 * 3;
    EXPECT_EQ(WordOf(milestone->main, levels), StringCrc32("Levels"));
    EXPECT_EQ(WordOf(milestone->main, levels + 4), 0x1008u) << "a list of record addresses";
    EXPECT_EQ(WordOf(milestone->main, levels + 12), 12u);
}

TEST(ProgressionDataSet, ASetWithoutAGameplayBundleIsRefused)
{
    // The only bundle has another path and starts empty, so the last check shows that a refusal
    // adds nothing to a bundle it passes over.
    std::vector<Bundle> bundles = {{"GAMELOGIC/LUA.BNDL", false, {}}};
    EXPECT_FALSE(WorldData::AddProgressionData(bundles));
    EXPECT_TRUE(bundles[0].resources.empty());
}
} // namespace
