#include "tools/world_data/weapon_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace weapon_data_test
{
using WorldData::Bundle;
using WorldData::Resource;

uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

float Real(const std::vector<uint8_t>& bytes, uint32_t at)
{
    const uint32_t w = Word(bytes, at);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

const Resource* Find(const Bundle& bundle, const std::string& name)
{
    for (const Resource& r : bundle.resources)
        if (r.name == name)
            return &r;
    return nullptr;
}

uint64_t Numbered(uint32_t number)
{
    return uint64_t(number) | uint64_t(0x01000000u) << 32;
}

TEST(WeaponData, OneBundleHoldsBothStripsTheirLevelsAndModels)
{
    const std::vector<Bundle> bundles = WorldData::BuildWeaponDataSet();
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_EQ(bundles[0].path, "GAMELOGIC/WEAPONS.BNDL");
    EXPECT_FALSE(bundles[0].compressed) << "stored as the other game-logic bundles are";
    EXPECT_EQ(bundles[0].resources.size(), 11u);
}

// Each definition is 112 bytes at fixed places: live limit 2 at 64, the name at 68, the three
// level numbers at 92, 96 and 100, the ending-soon warning 2 s at 104, and no presentations,
// HUD records, introduction or creation sound.
TEST(WeaponData, TheStripDefinitionsSitAtTheirNumbersWithTheirLevels)
{
    const Bundle bundle = WorldData::BuildWeaponDataSet().at(0);
    const struct
    {
        const char* name;
        uint32_t number;
        uint32_t text;
        uint32_t levels[3];
    } cases[] = {{"RacerSpikeStrip", 590608, 0x53504B52, {590701, 590702, 590703}},
                 {"CopSpikeStrip", 261051, 0x53504B43, {261101, 261102, 261103}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Resource* d = Find(bundle, c.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->typeId, 0x80u);
        EXPECT_EQ(d->id, Numbered(c.number));
        ASSERT_EQ(d->main.size(), 112u);
        EXPECT_EQ(Word(d->main, 64), 2u);
        EXPECT_EQ(Word(d->main, 68), c.text);
        EXPECT_EQ(Word(d->main, 92), c.levels[0]);
        EXPECT_EQ(Word(d->main, 96), c.levels[1]);
        EXPECT_EQ(Word(d->main, 100), c.levels[2]);
        EXPECT_EQ(Real(d->main, 104), 2.0f);
        for (uint32_t at : {44u, 48u, 56u, 60u, 72u, 80u, 84u, 88u, 108u})
            EXPECT_EQ(Word(d->main, at), 0u) << at;
        EXPECT_TRUE(d->imports.empty());
        EXPECT_TRUE(d->references.empty());
    }
}

// The level records are records of one definition with the lifetime (0x933c58db) at 0 and the
// default recharge (0xa435de07) at 4, both floats: 10, 15 and 20 s of lifetime, 30 s recharge.
TEST(WeaponData, TheLevelRecordsGiveLifetimeAndRechargeByName)
{
    const Bundle bundle = WorldData::BuildWeaponDataSet().at(0);
    const Resource* def = Find(bundle, "WeaponLevelDef");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->typeId, 0x12u);
    ASSERT_EQ(def->main.size(), 16u + 2 * 20);
    EXPECT_EQ(Word(def->main, 8), 16u);
    EXPECT_EQ(Word(def->main, 12), 2u);
    const uint32_t fields[2][5] = {{0x933c58db, 1, 1, 0, 4}, {0xa435de07, 1, 1, 4, 4}};
    for (uint32_t f = 0; f < 2; ++f)
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(Word(def->main, 16 + 20 * f + 4 * k), fields[f][k]) << f << " " << k;

    const struct
    {
        const char* name;
        uint32_t number;
        float lifetime;
    } cases[] = {{"RacerSpikeStripLevel0", 590701, 10.0f}, {"RacerSpikeStripLevel1", 590702, 15.0f},
                 {"RacerSpikeStripLevel2", 590703, 20.0f}, {"CopSpikeStripLevel0", 261101, 10.0f},
                 {"CopSpikeStripLevel1", 261102, 15.0f},   {"CopSpikeStripLevel2", 261103, 20.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Resource* r = Find(bundle, c.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->typeId, 0x13u);
        EXPECT_EQ(r->id, Numbered(c.number));
        ASSERT_EQ(r->main.size(), 16u + 8);
        EXPECT_EQ(Word(r->main, 8), 16u) << "the data follows the head";
        EXPECT_EQ(Real(r->main, 16), c.lifetime);
        EXPECT_EQ(Real(r->main, 20), 30.0f);
        ASSERT_EQ(r->imports.size(), 1u);
        EXPECT_EQ(r->imports[0].target, "WeaponLevelDef");
        EXPECT_EQ(r->imports[0].site, 0u);
    }
}

// The models carry the names the weapons manager acquires them by, and no parts. They load into
// the bundle's second table (the manager's model table); everything else into its first.
TEST(WeaponData, TheStripModelsAreNamedAsTheManagerAsksForThem)
{
    const Bundle bundle = WorldData::BuildWeaponDataSet().at(0);
    uint32_t inSecond = 0;
    for (const Resource& r : bundle.resources)
    {
        const bool model = r.name.rfind("gamedb://", 0) == 0;
        EXPECT_EQ(r.tableSlot, model ? 1u : 0u) << r.name;
        inSecond += r.tableSlot == 1 ? 1u : 0u;
    }
    EXPECT_EQ(inSecond, 2u);
    for (const char* name : {"gamedb://vornex/World/Models/PSW/Cop_Spikestrip?ID=423680",
                             "gamedb://vornex/World/Models/PSW/Racer_Spikestrip?ID=331406"})
    {
        SCOPED_TRACE(name);
        const Resource* m = Find(bundle, name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->id, 0u) << "found by the hash of its name";
        ASSERT_EQ(m->main.size(), 32u);
        EXPECT_EQ(Word(m->main, 4), 0u) << "no parts";
        EXPECT_EQ(Word(m->main, 16), 0u);
    }
}
} // namespace weapon_data_test
