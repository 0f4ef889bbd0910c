#include "tools/world_data/world_environment_data.h"

#include "tools/world_data/mesh_test_support.h"

#include "effects/environment/environment.h"
#include "effects/environment/environment_settings.h"
#include "resource/environment_settings_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace world_environment_data_test
{
using WorldData::Bundle;
using WorldData::Resource;
using mesh_test::Float;
using mesh_test::Word;

const Resource* WithId(const Bundle& b, uint64_t id)
{
    for (const Resource& r : b.resources)
        if (WorldData::ResourceIdOf(r) == id)
            return &r;
    return nullptr;
}

const Resource* Named(const Bundle& b, const std::string& name)
{
    for (const Resource& r : b.resources)
        if (r.name == name)
            return &r;
    return nullptr;
}

TEST(WorldEnvironmentData, TheSettingsRecordReadsAsTheGameReadsIt)
{
    const Bundle b = WorldData::EnvironmentBundle();
    EXPECT_EQ(b.path, "ENVIRONMENT/ENVIRONMENT.BNDL");
    const Resource* settings = WithId(b, WorldData::NumberedIdOf(234302));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->typeId, 0x80u);
    // The seven slot words are offsets, as the bundle stores them; the game's reader finds every
    // sub-record whole inside the record.
    EnvironmentSettings view;
    ASSERT_TRUE(view.Read(settings->main.data(), uint32_t(settings->main.size())));
    for (uint32_t slot = 0; slot < 7; ++slot)
        EXPECT_EQ(Word(settings->main, 0x20 + 4 * slot), 0x40u + 0x80u * slot) << slot;
    // The orbit's sunrise and sunset, and the two lighting keys' sun colours (day and night).
    EXPECT_FLOAT_EQ(view.Float(kSettingsOrbit, 0x44), 6.0f);
    EXPECT_FLOAT_EQ(view.Float(kSettingsOrbit, 0x48), 19.5f);
    // The sun swings 20 degrees about 135 over the day, from -40 at midnight to 65 at midday.
    EXPECT_FLOAT_EQ(view.Float(kSettingsOrbit, 0x20), 135.0f);
    EXPECT_FLOAT_EQ(view.Float(kSettingsOrbit, 0x28), 20.0f);
    EXPECT_FLOAT_EQ(view.Float(kSettingsOrbit, 0x38), -40.0f);
    EXPECT_FLOAT_EQ(view.Float(kSettingsOrbit, 0x3C), 65.0f);
    EXPECT_FLOAT_EQ(view.Float(kSettingsDayKey, 0x50), 1.0f);
    EXPECT_FLOAT_EQ(view.Float(kSettingsNightKey, 0x50), 0.35f);
    EXPECT_FLOAT_EQ(view.Float(kSettingsNightKey, 0x68), 0.4f);
    EXPECT_FLOAT_EQ(view.Float(kSettingsTiming, 0x20), 1.0f);
    EXPECT_FLOAT_EQ(view.Float(kSettingsTiming, 0x24), 0.5f);
}

TEST(WorldEnvironmentData, MapsPaintTheDistrictAndImportTheirRecords)
{
    const Bundle b = WorldData::EnvironmentBundle();
    const Resource* regions = WithId(b, WorldData::NumberedIdOf(202625));
    const Resource* fog = WithId(b, WorldData::NumberedIdOf(226095));
    ASSERT_NE(regions, nullptr);
    ASSERT_NE(fog, nullptr);
    for (const Resource* map : {regions, fog})
    {
        EXPECT_EQ(map->typeId, 0x91u);
        // 2 x 2 cells of 1000 units from (-1000, -1000), each a root of four leaves.
        EXPECT_EQ(Word(map->main, 12), 2u);
        EXPECT_EQ(Word(map->main, 16), 2u);
        EXPECT_EQ(Word(map->main, 20), 1u);
        EXPECT_EQ(Word(map->main, 24), 1u);
        EXPECT_FLOAT_EQ(Float(map->main, 32), 0.001f);
    }
    EXPECT_EQ(regions->main[80], 1) << "the district is environment region 0, painted 1";
    EXPECT_EQ(fog->main[80], 0) << "and fog region 0";
    // Entry 0 of the region map's imports is not a region; entry 1 is the district's.
    ASSERT_EQ(regions->imports.size(), 2u);
    EXPECT_EQ(regions->imports[0].id, WorldData::NumberedIdOf(234302));
    const Resource* region = Named(b, regions->imports[1].target);
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(fog->imports.size(), 1u);
    const Resource* fogRegion = Named(b, fog->imports[0].target);
    ASSERT_NE(fogRegion, nullptr);
    ASSERT_EQ(fogRegion->imports.size(), 2u);
    for (const WorldData::Import& layer : fogRegion->imports)
    {
        const Resource* r = Named(b, layer.target);
        ASSERT_NE(r, nullptr) << layer.target;
        EXPECT_GE(r->main.size(), 0x30u);
    }

    // The region record: four keys at 6:30, 12:00, 19:00 and 23:00, each naming a cloud texture
    // and with the full key record's room.
    EXPECT_EQ(Word(region->main, 36), 4u);
    const uint32_t table = Word(region->main, 32);
    const float hours[4] = {6.5f, 12.0f, 19.0f, 23.0f};
    const uint32_t clouds[4] = {226103, 226102, 226101, 226100};
    for (uint32_t k = 0; k < 4; ++k)
    {
        const uint32_t at = Word(region->main, table + 4 * k);
        ASSERT_LE(at + 0x3D4, region->main.size()) << k;
        EXPECT_FLOAT_EQ(Float(region->main, at + 0x28), hours[k]) << k;
        EXPECT_EQ(Word(region->main, at + 0x2C), clouds[k]) << k;
        // The key light's colour (group 1) and the fog's far end (group 2 float 17) change over
        // the day.
        EXPECT_GT(Float(region->main, at + 0x40), 0.0f) << k;
        EXPECT_GT(Float(region->main, at + 0xC0 + 4 * 17), Float(region->main, at + 0xC0 + 4 * 16)) << k;
        // The wetness group (group 8, seven floats at 0x3B8): the storm at 0.6 whatever the hour,
        // nothing wet.
        EXPECT_FLOAT_EQ(Float(region->main, at + 0x3B8), 0.6f) << k;
        for (uint32_t f = 1; f < 7; ++f)
            EXPECT_EQ(Float(region->main, at + 0x3B8 + 4 * f), 0.0f) << k << " float " << f;
    }
    EXPECT_FLOAT_EQ(Float(region->main, Word(region->main, table + 4) + 0x40), 2.2f);
    EXPECT_FLOAT_EQ(Float(region->main, Word(region->main, table + 12) + 0x40), 0.25f);
}

TEST(WorldEnvironmentData, EveryTextureTheEnvironmentAsksForIsThere)
{
    const Bundle b = WorldData::EnvironmentBundle();
    std::vector<std::string> asked;
    for (uint32_t i = 0; i < kCloudTextureCount; ++i)
    {
        asked.push_back(GetCloudTextureTable()[i].fullName);
        asked.push_back(GetCloudTextureTable()[i].lowName);
    }
    asked.push_back("gamedb://vornex/Environment/Textures/cloud_day.tga?ID=562020");
    for (const std::string& name : asked)
    {
        const Resource* r = Named(b, name);
        ASSERT_NE(r, nullptr) << name;
        EXPECT_EQ(r->typeId, 0x1u) << name;
        EXPECT_EQ(Word(r->main, offsetof(KoRaster, format)), 21u) << name;
    }
    const Resource* shadows = Named(b, "gamedb://vornex/Environment/Textures/CloudShadows.psd?ID=226086");
    ASSERT_NE(shadows, nullptr);
    EXPECT_EQ(Word(shadows->main, offsetof(KoRaster, format)), 0x31545844u);
    EXPECT_EQ(shadows->disposable.size(), 64u * 64u * 8u) << "256 x 256 texels in 8-byte blocks";
    // The shadows are not one level: the map varies.
    uint32_t firstWord = Word(shadows->disposable, 0), differing = 0;
    for (uint32_t at = 0; at < shadows->disposable.size(); at += 8)
        differing += Word(shadows->disposable, at) != firstWord ? 1 : 0;
    EXPECT_GT(differing, 1000u);
}

TEST(WorldEnvironmentData, TheStarCatalogueHasItsSizeAndStarsOnTheirPatches)
{
    const std::vector<uint8_t> stars = WorldData::StarData();
    ASSERT_EQ(stars.size(), 53136u);
    float brightest = 0.0f, faintest = 1.0f;
    for (uint32_t i = 0; i < 4428; ++i)
    {
        const float x = Float(stars, 12 * i), y = Float(stars, 12 * i + 4), z = Float(stars, 12 * i + 8);
        ASSERT_TRUE(x >= -1.0f && x <= 1.0f && y >= -1.0f && y <= 1.0f) << i;
        ASSERT_TRUE(z >= 0.0f && z <= 1.0f) << i;
        brightest = std::fmax(brightest, z);
        faintest = std::fmin(faintest, z);
    }
    EXPECT_GT(brightest, 0.9f);
    EXPECT_LT(faintest, 0.01f);
    EXPECT_EQ(WorldData::StarData(), stars) << "the same catalogue every run";
}
} // namespace world_environment_data_test
