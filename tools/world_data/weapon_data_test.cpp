#include "tools/world_data/weapon_data.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(WeaponData, OneBundleHoldsTheStripsTheHelicopterTheirLevelsAndModels)
{
    const std::vector<Bundle> bundles = WorldData::BuildWeaponDataSet();
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_EQ(bundles[0].path, "GAMELOGIC/WEAPONS.BNDL");
    EXPECT_FALSE(bundles[0].compressed) << "stored as the other game-logic bundles are";
    // The level definition, four weapon definitions (the strips, the helicopter, the roadblock),
    // their four presentations, twelve levels, five models, the searchlight's beam, its light's
    // type and record, the rotor's dust and the searchlight controller's instance; the
    // helicopter's mesh (its shader's ten records, its material, renderable and model: 13); the
    // pursuit's two availability records and their two definitions.
    EXPECT_EQ(bundles[0].resources.size(), 48u);
}

// Each definition is 112 bytes at fixed places: the live limit at 64 (2 strips, 1 helicopter), the
// name at 68, the helicopter's strip drops by level at 80, 84 and 88, the three level numbers at
// 92, 96 and 100, the ending-soon warning 2 s at 104, both presentations (60 and 72, the local
// competitor's and the others') the weapon's one record, imported by address, and no HUD records,
// introduction or creation sound. The presentation's start sound (at 32) names the weapon's sound:
// 590811, 261211 and 224811; nothing else of it is set.
TEST(WeaponData, TheDefinitionsSitAtTheirNumbersWithTheirLevels)
{
    const Bundle bundle = WorldData::BuildWeaponDataSet().at(0);
    const struct
    {
        const char* name;
        uint32_t number;
        uint32_t text;
        uint32_t levels[3];
        uint32_t liveLimit;
        uint32_t drops[3];
        const char* presentation;
        uint32_t sound;
    } cases[] = {{"RacerSpikeStrip", 590608, 0x53504B52, {590701, 590702, 590703}, 2, {0, 0, 0},
                  "RacerSpikeStripPresentation", 590811},
                 {"CopSpikeStrip", 261051, 0x53504B43, {261101, 261102, 261103}, 2, {0, 0, 0},
                  "CopSpikeStripPresentation", 261211},
                 {"Helicopter", 224664, 0x48454C49, {224701, 224702, 224703}, 1, {1, 2, 3}, "HelicopterPresentation",
                  224811}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Resource* d = Find(bundle, c.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->typeId, 0x80u);
        EXPECT_EQ(d->id, Numbered(c.number));
        ASSERT_EQ(d->main.size(), 112u);
        EXPECT_EQ(Word(d->main, 64), c.liveLimit);
        EXPECT_EQ(Word(d->main, 68), c.text);
        EXPECT_EQ(Word(d->main, 92), c.levels[0]);
        EXPECT_EQ(Word(d->main, 96), c.levels[1]);
        EXPECT_EQ(Word(d->main, 100), c.levels[2]);
        for (uint32_t l = 0; l < 3; ++l)
            EXPECT_EQ(Word(d->main, 80 + 4 * l), c.drops[l]) << "drops at level " << l;
        EXPECT_EQ(Real(d->main, 104), 2.0f);
        for (uint32_t at : {44u, 48u, 56u, 108u})
            EXPECT_EQ(Word(d->main, at), 0u) << at;
        ASSERT_EQ(d->imports.size(), 2u);
        for (uint32_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(d->imports[i].target, c.presentation);
            EXPECT_EQ(d->imports[i].site, i == 0 ? 60u : 72u);
            EXPECT_FALSE(d->imports[i].handle);
        }
        EXPECT_TRUE(d->references.empty());
        const Resource* p = Find(bundle, c.presentation);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->main.size(), 96u);
        for (uint32_t at = 0; at < 96; at += 4)
            EXPECT_EQ(Word(p->main, at), at == 32 ? c.sound : 0u) << at;
    }
}

// The level records are records of one definition with the lifetime (0x933c58db) at 0 and the
// default recharge (0xa435de07) at 4, both floats: the strips 10, 15 and 20 s of lifetime and 30 s
// recharge, the helicopter 30, 40 and 50 s and 60 s.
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
        float recharge;
    } cases[] = {{"RacerSpikeStripLevel0", 590701, 10.0f, 30.0f}, {"RacerSpikeStripLevel1", 590702, 15.0f, 30.0f},
                 {"RacerSpikeStripLevel2", 590703, 20.0f, 30.0f}, {"CopSpikeStripLevel0", 261101, 10.0f, 30.0f},
                 {"CopSpikeStripLevel1", 261102, 15.0f, 30.0f},   {"CopSpikeStripLevel2", 261103, 20.0f, 30.0f},
                 {"HelicopterLevel0", 224701, 30.0f, 60.0f},      {"HelicopterLevel1", 224702, 40.0f, 60.0f},
                 {"HelicopterLevel2", 224703, 50.0f, 60.0f}};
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
        EXPECT_EQ(Real(r->main, 20), c.recharge);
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
    uint32_t inSecond = 0, inThird = 0;
    // The models' table holds the models and the searchlight's records they import.
    for (const Resource& r : bundle.resources)
    {
        const bool model = r.name.rfind("gamedb://", 0) == 0 || r.name == "COP_HEL_SEARCHLIGHT" ||
                           r.name == "Vfx_SearchlightBeam" || r.name == "COP_HEL_SEARCHLIGHT_LIGHT" ||
                           r.name == "COP_HEL_SEARCHLIGHT_LIGHT_TYPE" || r.name == "Vfx_RotorDust";
        // The helicopter's mesh goes into the third table, the world's graphics.
        const bool mesh = r.name.rfind("COP_HEL_MESH", 0) == 0;
        EXPECT_EQ(r.tableSlot, mesh ? 2u : model ? 1u : 0u) << r.name;
        inSecond += r.tableSlot == 1 ? 1u : 0u;
        inThird += r.tableSlot == 2 ? 1u : 0u;
    }
    EXPECT_EQ(inSecond, 10u);
    EXPECT_EQ(inThird, 13u);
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
// The helicopter's stage models: read as world entities they have one part, the searchlight's
// tracking controller, and the keyed record of its locator; from their first byte they are a
// physics description of one body, its one shape a box, whose addresses the fix-up list resolves.
TEST(WeaponData, TheHelicopterModelsHoldTheSearchlightAndAOneBodyPhysicsDescription)
{
    const Bundle bundle = WorldData::BuildWeaponDataSet().at(0);
    const auto indexOf = [&bundle](const std::string& name)
    {
        for (size_t i = 0; i < bundle.resources.size(); ++i)
            if (bundle.resources[i].name == name)
                return i;
        return bundle.resources.size();
    };
    // Each record comes before the one that imports it.
    const size_t effect = indexOf("Vfx_SearchlightBeam"), instance = indexOf("COP_HEL_SEARCHLIGHT");
    const size_t type = indexOf("COP_HEL_SEARCHLIGHT_LIGHT_TYPE"), light = indexOf("COP_HEL_SEARCHLIGHT_LIGHT");
    ASSERT_LT(effect, instance);
    ASSERT_LT(type, light);
    ASSERT_LT(light, instance);
    ASSERT_LT(instance, bundle.resources.size());
    // The controller's instance: the beam's effect handle at 32, its light's at 40, the locator key
    // 1 at 64.
    const Resource& i = bundle.resources[instance];
    ASSERT_EQ(i.main.size(), 68u);
    EXPECT_EQ(Word(i.main, 64), 1u);
    for (uint32_t at = 40; at < 64; at += 4)
        EXPECT_EQ(Word(i.main, at), 0u) << "filled by the load, or no light part, at " << at;
    ASSERT_EQ(i.imports.size(), 2u);
    EXPECT_EQ(i.imports[0].target, "Vfx_SearchlightBeam");
    EXPECT_EQ(i.imports[0].site, 32u);
    EXPECT_TRUE(i.imports[0].handle);
    EXPECT_EQ(i.imports[1].target, "COP_HEL_SEARCHLIGHT_LIGHT");
    EXPECT_EQ(i.imports[1].site, 40u);
    EXPECT_TRUE(i.imports[1].handle);

    for (const char* name : {"gamedb://vornex/World/Models/Helicopter/COP_HEL_FED_01/COP_HEL_FED_01_WC?ID=405753",
                             "gamedb://vornex/World/Models/Helicopter/COP_HEL_02/COP_HEL_FED_01_WC_Stage2?ID=677430",
                             "gamedb://vornex/World/Models/Helicopter/COP_HEL_03/COP_HEL_FED_01_WC_Stage3?ID=677444"})
    {
        SCOPED_TRACE(name);
        const Resource* m = Find(bundle, name);
        ASSERT_NE(m, nullptr);
        EXPECT_LT(instance, indexOf(name));
        EXPECT_EQ(m->id, 0u);
        EXPECT_EQ(m->tableSlot, 1u);
        const std::vector<uint8_t>& b = m->main;
        // The world object's words: one part, its list at 16; one keyed record, keys at 24 and
        // records at 28.
        EXPECT_EQ(Word(b, 0), 0u);
        EXPECT_EQ(Word(b, 4), 1u) << "one part";
        EXPECT_EQ(Word(b, 8), 0u);
        EXPECT_EQ(Word(b, 12), 0u);
        EXPECT_EQ(Word(b, 20), 1u) << "one keyed record";
        const uint32_t part = Word(b, 16), keys = Word(b, 24), records = Word(b, 28);
        // The world reads them whole and aligned to their words.
        EXPECT_EQ(part % 4, 0u);
        EXPECT_EQ(keys % 4, 0u);
        EXPECT_EQ(records % 4, 0u);
        ASSERT_LE(part + 20u, b.size());
        EXPECT_EQ(Word(b, part + 12), 524135u) << "a tracking controller";
        EXPECT_EQ(Word(b, part + 16), 1u) << "controller id";
        ASSERT_EQ(m->imports.size(), 2u);
        EXPECT_EQ(m->imports[0].target, "COP_HEL_SEARCHLIGHT");
        EXPECT_EQ(m->imports[0].site, part);
        EXPECT_TRUE(m->imports[0].handle);
        // The mesh it is drawn with: a handle at byte 8, beside the part count.
        EXPECT_EQ(m->imports[1].target, "COP_HEL_MESH_MESH");
        EXPECT_EQ(m->imports[1].site, 8u);
        EXPECT_TRUE(m->imports[1].handle);
        ASSERT_LE(keys + 4u, b.size());
        EXPECT_EQ(Word(b, keys), 1u) << "the instance's locator key";
        ASSERT_LE(records + 12u, b.size());
        EXPECT_EQ(Word(b, records), 1u) << "one locator";
        EXPECT_EQ(Word(b, records + 8), 0u) << "no values";
        const uint32_t locator = Word(b, records + 4);
        EXPECT_EQ(locator % 4, 0u);
        ASSERT_LE(locator + 32u, b.size());
        const float want[8] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, -1.0f, 3.0f, 1.0f};
        for (uint32_t k = 0; k < 8; ++k)
            EXPECT_EQ(Real(b, locator + 4 * k), want[k]) << "locator word " << k;

        // The description from 32: body list address (low word fixed up), one body, main body
        // 0, then the box (centre 0, half size 1.5, 1.5, 6).
        EXPECT_EQ(Word(b, 36), 0u);
        EXPECT_EQ(Word(b, 40), 1u);
        EXPECT_EQ(Word(b, 44), 0u);
        for (uint32_t at = 48; at < 64; at += 4)
            EXPECT_EQ(Real(b, at), 0.0f) << "box centred on the body, at " << at;
        EXPECT_EQ(Real(b, 64), 1.5f);
        EXPECT_EQ(Real(b, 68), 1.5f);
        EXPECT_EQ(Real(b, 72), 6.0f);
        // The chassis box is the object's box.
        for (uint32_t at = 80; at < 96; at += 4)
            EXPECT_EQ(Real(b, at), 0.0f) << "chassis centred on the body, at " << at;
        EXPECT_EQ(Real(b, 96), 1.5f);
        EXPECT_EQ(Real(b, 100), 1.5f);
        EXPECT_EQ(Real(b, 104), 6.0f);
        const uint32_t body = Word(b, 32);
        ASSERT_GT(body, 0u);
        ASSERT_LE(body + 96u, b.size());
        // The body: identity pose, mass 2500 kg at 80, one box in its first shape list.
        EXPECT_EQ(Real(b, body + 0), 1.0f);
        EXPECT_EQ(Real(b, body + 20), 1.0f);
        EXPECT_EQ(Real(b, body + 40), 1.0f);
        EXPECT_EQ(Real(b, body + 60), 1.0f);
        EXPECT_EQ(Real(b, body + 48), 0.0f);
        EXPECT_EQ(Real(b, body + 80), 2500.0f);
        const uint32_t box = Word(b, body + 88);
        EXPECT_EQ(Word(b, body + 96), 1u) << "one box";
        ASSERT_GT(box, 0u);
        // The box's own frame is the body's: identity rows.
        for (uint32_t k = 0; k < 16; ++k)
            EXPECT_EQ(Real(b, box + 4 * k), k % 5 == 0 ? 1.0f : 0.0f) << "box frame word " << k;
        EXPECT_EQ(Real(b, box + 64), 1.5f);
        EXPECT_EQ(Real(b, box + 68), 1.5f);
        EXPECT_EQ(Real(b, box + 72), 6.0f);
        // Every address the record holds is in the fix-up list.
        std::vector<uint32_t> sites = {16u, 24u, 28u, 32u, body + 88, records + 4};
        std::vector<uint32_t> listed = m->references;
        std::sort(sites.begin(), sites.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, sites);
    }
}
} // namespace weapon_data_test
