// The environment's loading against a running loader: the bundle, its maps, settings, imports
// and textures as a bundle made in the test, read through the manager's request lists.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "effects/environment/environment.h"
#include "effects/environment/environment_test_support.h"
#include "render/device/device_test_support.h"
#include "render/device/raster.h"
#include "resource/loader/bundle_test_support.h"

using loader_test::BundleResource;
using loader_test::LoadRig;
using loader_test::LoadTable;
using loader_test::Pattern;
using loader_test::WriteBundle;

namespace
{
constexpr uint32_t kSettingsType = LoadRig::BackwardType;
constexpr uint32_t kFirstRegionRecord = 5000;
constexpr uint32_t kFirstFogRecord = 6000;

// The settings record's fix-up: its seven sub-record words are offsets into MAIN until loaded.
class SettingsType : public ResourceType
{
public:
    SettingsType() { SetInfo(kSettingsType, 1, "EnvironmentSettings", 7); }
    void ResolvePointers(const ResourceDeltas& deltas, void* record) override
    {
        for (uint32_t i = 0; i < kSettingsSlotCount; ++i)
        {
            uint8_t* site = static_cast<uint8_t*>(record) + kSettingsSlotsAt + 4 * i;
            uint32_t word;
            std::memcpy(&word, site, 4);
            word += uint32_t(deltas[MAIN]);
            std::memcpy(site, &word, 4);
        }
    }
};

BundleResource Numbered(uint32_t number, std::vector<uint8_t> main, uint32_t type = LoadRig::PlainType)
{
    BundleResource r;
    r.id = ResourceId::Numbered(number, 0, 0);
    r.typeId = type;
    r.main = std::move(main);
    return r;
}

BundleResource Named(const char* name, std::vector<uint8_t> main)
{
    BundleResource r;
    r.id = ResourceId::FromName(name);
    r.typeId = LoadRig::PlainType;
    r.main = std::move(main);
    return r;
}

// A 44-byte paint map whose import table names the given resource numbers, each filling a
// handle site after the records.
BundleResource PaintMapWithImports(uint32_t number, uint32_t firstImport, uint32_t imports)
{
    constexpr uint32_t kRecordsAt = 48;
    std::vector<uint8_t> main(kRecordsAt + imports * (sizeof(ResourceImportRecord) + 8), 0);
    for (uint32_t i = 0; i < imports; ++i)
    {
        ResourceImportRecord record{};
        record.id = ResourceId::Numbered(firstImport + i, 0, 0);
        record.site = (kRecordsAt + imports * uint32_t(sizeof record) + 8 * i) | ResourceImportRecord::HandleSite;
        std::memcpy(main.data() + kRecordsAt + i * sizeof record, &record, sizeof record);
    }
    BundleResource r = Numbered(number, main);
    r.importOffset = kRecordsAt;
    r.importCount = uint16_t(imports);
    return r;
}

// The settings record with MAIN-relative sub-record offsets and a day worth evaluating.
std::vector<uint8_t> SettingsBytes()
{
    environment_test::SettingsRecord record;
    record.SetOrbit(6.0f, 18.0f);
    record.Set(kSettingsTiming, 0x20, 1.0f);
    record.Set(kSettingsTiming, 0x24, 0.5f);
    for (uint32_t i = 0; i < kSettingsSlotCount; ++i)
        record.SetSlotAddress(i, environment_test::SettingsRecord::kFirstSubRecordAt +
                                     i * environment_test::SettingsRecord::kSubRecordStride);
    return std::vector<uint8_t>(record.Data(), record.Data() + environment_test::SettingsRecord::kBytes);
}

// Block (bx, by) of the cloud shadows: both endpoints of 6-bit green (bx + by) & 63, so every
// texel of it decodes to that green expanded.
std::vector<uint8_t> CloudShadowBlocks()
{
    std::vector<uint8_t> blocks(64 * 64 * 8, 0);
    for (uint32_t by = 0; by < 64; ++by)
        for (uint32_t bx = 0; bx < 64; ++bx)
        {
            const uint16_t c = uint16_t(((bx + by) & 63u) << 5);
            uint8_t* b = blocks.data() + (by * 64 + bx) * 8;
            b[0] = b[2] = uint8_t(c);
            b[1] = b[3] = uint8_t(c >> 8);
        }
    return blocks;
}

uint8_t ExpectedGreen(uint32_t x, uint32_t y)
{
    const uint32_t g = ((x / 4) + (y / 4)) & 63u;
    return uint8_t((g * 255u + 32u) / 63u);
}

class EnvironmentLoadTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        rig.handlers[1] = &settingsType;
        ASSERT_TRUE(rig.Start({LoadTable(kEnvironmentResourceTable, 160, 1u << 20, 0)}));
        environment.Construct(&allocator);
    }
    void TearDown() override
    {
        environment.Release();
        for (CloudTextureEntry* e = GetCloudTextureTable(); e != GetCloudTextureTable() + kCloudTextureCount; ++e)
            e->full = e->low = {};
        rig.Frames(20);
        for (KoRaster& r : rasters)
            r.Release();
        DeviceTest::TearDown();
    }

    // The raster record as a bundle carries it, over a device texture made here.
    std::vector<uint8_t> RasterBytes(uint32_t side, uint32_t format)
    {
        rasters.emplace_back();
        KoRaster* raster =
            KoRaster::Initialize(&rasters.back(), RasterCreationDesc{kRasterFlat, 0, side, side, 0, 1, 1, 1, format});
        if (raster == nullptr)
            return {};
        if (format == kFormatDxt1 && side == 256)
            raster->WriteLevel(CloudShadowBlocks().data(), 0, 0);
        std::vector<uint8_t> bytes(sizeof(KoRaster));
        std::memcpy(bytes.data(), raster, sizeof(KoRaster));
        return bytes;
    }

    // Every resource of a whole environment bundle.
    std::vector<BundleResource> WholeBundle(uint32_t shadowSide = 256, uint32_t fogImports = 2)
    {
        std::vector<BundleResource> r;
        r.push_back(PaintMapWithImports(kEnvironmentRegionMapNumber, kFirstRegionRecord, 3));
        r.push_back(PaintMapWithImports(kFogRegionMapNumber, kFirstFogRecord, fogImports));
        r.push_back(Numbered(kEnvironmentSettingsNumber, SettingsBytes(), kSettingsType));
        for (uint32_t i = 0; i < 3; ++i)
            r.push_back(Numbered(kFirstRegionRecord + i, Pattern(64, i + 1)));
        for (uint32_t i = 0; i < fogImports; ++i)
            r.push_back(Numbered(kFirstFogRecord + i, Pattern(64, i + 11)));
        for (uint32_t i = 0; i < kCloudTextureCount; ++i)
        {
            r.push_back(Named(GetCloudTextureTable()[i].fullName, Pattern(32, 100 + i)));
            r.push_back(Named(GetCloudTextureTable()[i].lowName, Pattern(32, 200 + i)));
        }
        r.push_back(Named(kCloudShadowsTextureName, RasterBytes(shadowSide, kFormatDxt1)));
        r.push_back(Named(kDayCloudTextureName, Pattern(32, 300)));
        return r;
    }

    static std::vector<BundleResource> Without(const std::vector<BundleResource>& resources, const ResourceId& id)
    {
        std::vector<BundleResource> kept;
        for (const BundleResource& r : resources)
            if (!(r.id.low == id.low && r.id.high == id.high))
                kept.push_back(r);
        return kept;
    }

    void Install(const std::vector<BundleResource>& resources)
    {
        const std::vector<uint8_t> file = WriteBundle(resources, false);
        rig.files["ENVIRONMENT\\ENVIRONMENT.BNDL"] = file;
        rig.files["ENVIRONMENT/ENVIRONMENT.BNDL"] = file;
    }

    // Steps the loading a frame at a time; the number of calls that answered false.
    uint32_t LoadToEnd()
    {
        uint32_t waits = 0;
        while (!environment.Load() && waits < 400)
        {
            ++waits;
            rig.Frames(1);
        }
        return waits;
    }

    void ExpectInert()
    {
        EXPECT_EQ(environment.loadState, Environment::kLoadDone);
        EXPECT_EQ(environment.loading, 0u);
        EXPECT_FALSE(environment.settings.IsValid());
        EXPECT_EQ(environment.environmentRegionCount, 0u);
        EXPECT_EQ(environment.fogRegionCount, 0u);
        EXPECT_TRUE(environment.cloudShadowsTexture.IsNull());
        EXPECT_EQ(environment.cloudShadowMapCopied, 0);
        for (uint32_t i = 0; i < kCloudShadowMapBytes; i += 4099)
            EXPECT_EQ(environment.cloudShadowMap[i], 0) << i;
        // An inert environment still runs its clock, and its state keeps the reset values.
        environment.SetTimeOfDay(70000.0f, 86399.0f, 1.0f, 0, 0.0f);
        environment.Update(1.0f, KoMathVPU::Vector4{}, EnvironmentClockInputs{}, true, 0);
        EXPECT_EQ(environment.timeOfDay, 70001.0f);
        EXPECT_EQ(environment.state.lightSwitchFactor, 0.0f);
        EXPECT_EQ(environment.state.dayRamp, 0.0f);
    }

    class HeapAllocator : public IAllocator
    {
    public:
        void* Allocate(uint32_t size, const char*, uint32_t, uint32_t, uint32_t) override { return new uint8_t[size]; }
        void* Allocate(uint32_t size, const char*, uint32_t) override { return new uint8_t[size]; }
        void Free(void* p, uint32_t) override { delete[] static_cast<uint8_t*>(p); }
    } allocator;
    SettingsType settingsType;
    LoadRig rig;
    std::deque<KoRaster> rasters;
    Environment environment;
};
} // namespace

TEST_F(EnvironmentLoadTest, AWholeBundleLoadsThroughEveryStateAndDecodesTheCloudShadows)
{
    Install(WholeBundle());
    environment.skyLighting.irradianceRed.rows[3].w = 5.0f;
    EXPECT_FALSE(environment.Load());
    EXPECT_EQ(environment.loadState, Environment::kLoadBundle);
    EXPECT_EQ(environment.loading, 1u);
    EXPECT_GT(LoadToEnd(), 0u);
    EXPECT_EQ(environment.loadState, Environment::kLoadDone);
    EXPECT_EQ(environment.loading, 0u);

    ASSERT_FALSE(environment.environmentRegionMap.IsNull());
    EXPECT_GE(environment.environmentRegionMap.GetBytes(), 44u);
    ASSERT_FALSE(environment.fogRegionMap.IsNull());
    ASSERT_FALSE(environment.settingsHandle.IsNull());
    ASSERT_TRUE(environment.settings.IsValid());

    // Region map imports 1 and 2 (entry 0 is not a region); fog map imports 0 and 1.
    ASSERT_EQ(environment.environmentRegionCount, 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        ASSERT_NE(environment.environmentRegionHandles[i].GetData(), nullptr) << i;
        EXPECT_EQ(std::memcmp(environment.environmentRegionHandles[i].GetData(), Pattern(64, i + 2).data(), 64), 0) << i;
    }
    ASSERT_EQ(environment.fogRegionCount, 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        ASSERT_NE(environment.fogRegionHandles[i].GetData(), nullptr) << i;
        EXPECT_EQ(std::memcmp(environment.fogRegionHandles[i].GetData(), Pattern(64, i + 11).data(), 64), 0) << i;
    }
    for (uint32_t i = 0; i < kCloudTextureCount; ++i)
    {
        const CloudTexturePair pair = FindCloudTextures(GetCloudTextureTable()[i].number);
        ASSERT_NE(pair.full.GetData(), nullptr) << i;
        ASSERT_NE(pair.low.GetData(), nullptr) << i;
        EXPECT_EQ(std::memcmp(pair.full.GetData(), Pattern(32, 100 + i).data(), 32), 0) << i;
        EXPECT_EQ(std::memcmp(pair.low.GetData(), Pattern(32, 200 + i).data(), 32), 0) << i;
    }
    ASSERT_NE(environment.dayCloudTexture.GetData(), nullptr);
    EXPECT_EQ(std::memcmp(environment.dayCloudTexture.GetData(), Pattern(32, 300).data(), 32), 0);

    // The cloud-shadow map is the green channel of the texture's top level.
    EXPECT_EQ(environment.cloudShadowMapCopied, 1);
    const uint32_t texels[][2] = {{0, 0}, {3, 3}, {4, 0}, {255, 0}, {0, 255}, {130, 77}, {255, 255}, {17, 200}};
    for (const auto& t : texels)
        EXPECT_EQ(environment.cloudShadowMap[t[1] * 256 + t[0]], ExpectedGreen(t[0], t[1])) << t[0] << "," << t[1];
    environment.cloudDarkness[1] = 1.0f;
    environment.cloudTileSize = 256.0f;
    // Texel (130, 77) blended with its neighbours at fraction 0: its own value.
    EXPECT_NEAR(environment.GetCloudShadow(130.0f, 77.0f), 1.0f - ExpectedGreen(130, 77) / 256.0f, 1e-5f);
    // The sky's irradiance matrices are cleared at the end of the loading.
    EXPECT_EQ(environment.skyLighting.irradianceRed.rows[3].w, 0.0f);

    // The settings drive the state once loaded: 19:00 is half the light ramp.
    environment.SetTimeOfDay(19.0f * 3600.0f, 86399.0f, 0.0f, 0, 0.0f);
    environment.Update(0.0f, KoMathVPU::Vector4{}, EnvironmentClockInputs{}, true, 0);
    EXPECT_NEAR(environment.state.lightSwitchFactor, 0.5f, 1e-5f);

    // Loaded: later calls answer at once and ask for nothing.
    const size_t opens = rig.opens.size();
    EXPECT_TRUE(environment.Load());
    EXPECT_TRUE(environment.Load());
    EXPECT_EQ(rig.opens.size(), opens);
    EXPECT_EQ(environment.bundleRequest.acquireList.count, 0);

    // A restart asks again; the map already copied is kept.
    environment.cloudShadowMap[0] = 77;
    EXPECT_TRUE(environment.Restart());
    EXPECT_FALSE(environment.Load());
    LoadToEnd();
    EXPECT_EQ(environment.loadState, Environment::kLoadDone);
    EXPECT_TRUE(environment.settings.IsValid());
    EXPECT_EQ(environment.cloudShadowMap[0], 77);
}

TEST_F(EnvironmentLoadTest, AMissingBundleEndsInert)
{
    LoadToEnd();
    ExpectInert();
    EXPECT_TRUE(environment.environmentRegionMap.IsNull());
}

TEST_F(EnvironmentLoadTest, AMissingFogRegionMapEndsInert)
{
    Install(Without(WholeBundle(), ResourceId::Numbered(kFogRegionMapNumber, 0, 0)));
    LoadToEnd();
    ExpectInert();
}

TEST_F(EnvironmentLoadTest, MissingSettingsEndInert)
{
    Install(Without(WholeBundle(), ResourceId::Numbered(kEnvironmentSettingsNumber, 0, 0)));
    LoadToEnd();
    ExpectInert();
}

TEST_F(EnvironmentLoadTest, ACloudTextureMissingByNameEndsInert)
{
    Install(Without(WholeBundle(), ResourceId::FromName(kDayCloudTextureName)));
    LoadToEnd();
    // The maps and imports had come in before the textures were asked for; all are let go.
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(environment.environmentRegionHandles[i].IsNull()) << i;
        EXPECT_TRUE(environment.fogRegionHandles[i].IsNull()) << i;
    }
    EXPECT_TRUE(environment.environmentRegionMap.IsNull());
    EXPECT_TRUE(environment.fogRegionMap.IsNull());
    EXPECT_TRUE(environment.settingsHandle.IsNull());
    ExpectInert();
    for (uint32_t i = 0; i < kCloudTextureCount; ++i)
        EXPECT_TRUE(FindCloudTextures(GetCloudTextureTable()[i].number).full.IsNull()) << i;
}

TEST_F(EnvironmentLoadTest, OnlyA256By256Bc1CloudShadowLevelIsDecoded)
{
    Install(WholeBundle(128));
    LoadToEnd();
    EXPECT_EQ(environment.loadState, Environment::kLoadDone);
    EXPECT_TRUE(environment.settings.IsValid());
    EXPECT_FALSE(environment.cloudShadowsTexture.IsNull());
    EXPECT_EQ(environment.cloudShadowMapCopied, 0);
    for (uint32_t i = 0; i < kCloudShadowMapBytes; i += 997)
        EXPECT_EQ(environment.cloudShadowMap[i], 0) << i;
}

TEST_F(EnvironmentLoadTest, ImportCountsAreHeldToTheTables)
{
    // 66 fog regions: the table takes the first 64 and nothing beyond it is touched.
    Install(WholeBundle(256, 66));
    LoadToEnd();
    ASSERT_TRUE(environment.settings.IsValid());
    EXPECT_EQ(environment.fogRegionCount, 64u);
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_NE(environment.fogRegionHandles[i].GetData(), nullptr) << i;
    EXPECT_EQ(std::memcmp(environment.fogRegionHandles[63].GetData(), Pattern(64, 63 + 11).data(), 64), 0);
}

TEST_F(EnvironmentLoadTest, ARegionMapWithoutImportsHasNoRegions)
{
    // Rather than a count wrapped below zero.
    std::vector<BundleResource> resources = WholeBundle();
    resources[0] = PaintMapWithImports(kEnvironmentRegionMapNumber, 0, 0);
    Install(resources);
    LoadToEnd();
    ASSERT_TRUE(environment.settings.IsValid());
    EXPECT_EQ(environment.environmentRegionCount, 0u);
    EXPECT_EQ(environment.fogRegionCount, 2u);
}

TEST_F(EnvironmentLoadTest, AFogRegionTakesItsTargetsFromItsTwoImportedSubRecords)
{
    // Fog region records with two imports each: sub-records 7000 + 2i and 7001 + 2i, whose floats
    // at 0x20, 0x24, 0x2C and 0x28 form the targets in that order.
    std::vector<BundleResource> resources = Without(WholeBundle(), ResourceId::Numbered(kFirstFogRecord, 0, 0));
    resources = Without(resources, ResourceId::Numbered(kFirstFogRecord + 1, 0, 0));
    for (uint32_t i = 0; i < 2; ++i)
    {
        resources.push_back(PaintMapWithImports(kFirstFogRecord + i, 7000 + 2 * i, 2));
        for (uint32_t k = 0; k < 2; ++k)
        {
            std::vector<uint8_t> sub(0x30, 0);
            const float base = 100.0f * float(i + 1) + 10.0f * float(k);
            for (uint32_t f = 0; f < 4; ++f)
            {
                const float v = base + float(f);
                std::memcpy(sub.data() + 0x20 + 4 * f, &v, 4);
            }
            resources.push_back(Numbered(7000 + 2 * i + k, sub));
        }
    }
    Install(resources);
    LoadToEnd();
    ASSERT_EQ(environment.fogRegionCount, 2u);
    environment.frameTime = 0.5f;
    environment.UpdateFogRegion(1, true);
    ASSERT_EQ(environment.fogRegionValid, 1);
    // Floats 0x20, 0x24, 0x2C, 0x28: base + 0, 1, 3, 2.
    EXPECT_EQ(environment.fogTargets[0].x, 200.0f);
    EXPECT_EQ(environment.fogTargets[0].y, 201.0f);
    EXPECT_EQ(environment.fogTargets[0].z, 203.0f);
    EXPECT_EQ(environment.fogTargets[0].w, 202.0f);
    EXPECT_EQ(environment.fogTargets[1].x, 210.0f);
    EXPECT_EQ(environment.fogTargets[1].z, 213.0f);
    // The first sample snaps.
    EXPECT_EQ(environment.fogSmoothed[1].w, 202.0f);
    EXPECT_EQ(environment.fogSmoothed[3].z, 213.0f);
    // Region 0 eases towards its own targets.
    environment.UpdateFogRegion(0, true);
    EXPECT_EQ(environment.fogTargets[0].x, 100.0f);
    EXPECT_GT(environment.fogSmoothed[0].x, 100.0f);
    EXPECT_LT(environment.fogSmoothed[0].x, 200.0f);
    // Past the table, or none: no valid region, the smoothed values kept.
    const float kept = environment.fogSmoothed[0].x;
    for (uint8_t v : {uint8_t(2), uint8_t(63), uint8_t(64), uint8_t(255)})
    {
        environment.fogRegionValid = 1;
        environment.UpdateFogRegion(v, true);
        EXPECT_EQ(environment.fogRegionValid, 0) << int(v);
        EXPECT_EQ(environment.fogSmoothed[0].x, kept) << int(v);
    }
    // A table cut short (as by a reload with fewer records) leaves a handle past its count: it
    // is no region either.
    environment.fogRegionCount = 1;
    ASSERT_NE(environment.fogRegionHandles[1].GetData(), nullptr);
    environment.fogRegionValid = 1;
    environment.UpdateFogRegion(1, true);
    EXPECT_EQ(environment.fogRegionValid, 0);
    EXPECT_EQ(environment.fogSmoothed[0].x, kept);
}
