#include "tools/world_data/progression_data.h"

#include "tools/world_data/game_logic_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using WorldData::Bundle;
using WorldData::Resource;

uint32_t WordOf(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

const Resource* Named(const Bundle& bundle, const std::string& name)
{
    for (const Resource& r : bundle.resources)
        if (r.name == name)
            return &r;
    return nullptr;
}

// The four tables join the gameplay bundle under the numbers game logic acquires, each a record
// whose list at byte 32 names its records; the other bundles are left as they are.
TEST(ProgressionDataSet, TheTablesGoIntoTheGameplayBundleUnderTheirNumbers)
{
    std::vector<Bundle> bundles = WorldData::BuildGameLogicDataSet();
    const std::vector<Bundle> before = bundles;
    ASSERT_TRUE(WorldData::AddProgressionData(bundles));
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
                  {"ItemTableSecond", 559290, 1}};
    for (const auto& t : tables)
    {
        SCOPED_TRACE(t.name);
        const Resource* r = Named(*gameplay, t.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->typeId, 0x13u);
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
        for (uint32_t i = 0; i < t.records; ++i)
        {
            const uint32_t record = WordOf(r->main, list + 4 * i);
            bool imported = false;
            for (const WorldData::Import& im : r->imports)
                imported = imported || (im.site == record && im.handle);
            EXPECT_TRUE(imported) << i;
            EXPECT_EQ(record % 16, 0u);
        }
    }
    for (const char* d : {"ProgressionTableDef", "RankDef", "MilestoneDef", "MilestoneLevelDef", "ItemDef"})
    {
        const Resource* r = Named(*gameplay, d);
        ASSERT_NE(r, nullptr) << d;
        EXPECT_EQ(r->typeId, 0x12u) << d;
    }
}

TEST(ProgressionDataSet, ASetWithoutAGameplayBundleIsRefused)
{
    std::vector<Bundle> bundles = {{"GAMELOGIC/LUA.BNDL", false, {}}};
    EXPECT_FALSE(WorldData::AddProgressionData(bundles));
    EXPECT_TRUE(bundles[0].resources.empty());
}
} // namespace
