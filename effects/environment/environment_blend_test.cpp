// The settings keys of the environment regions and their blend into the current settings, the
// fog region smoothing and the environment region transitions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effects/environment/environment.h"
#include "effects/environment/environment_settings_test_support.h"
#include "resource/world_paint_map.h"

using KoMathVPU::Vector4;
using environment_test::SettingsKeys;

namespace
{
// Key i holds (i + 1) x (1 + f / 64) in float f of every group, so a blend of the keys is that
// base times the weighted key numbers.
float Base(uint32_t f)
{
    return 1.0f + float(f) / 64.0f;
}
constexpr uint32_t kGroupFloats[8] = {kSettingsGroup1Floats, kSettingsGroup2Floats, kSettingsGroup3Floats,
                                      kSettingsGroup4Floats, kSettingsGroup5Floats, kSettingsGroup6Floats,
                                      kSettingsGroup7Floats, kSettingsGroup8Floats};

class EnvironmentBlendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (uint32_t k = 0; k < SettingsKeys::kKeys; ++k)
            for (uint32_t g = 1; g <= 8; ++g)
                for (uint32_t f = 0; f < kGroupFloats[g - 1]; ++f)
                    keys.SetFloat(k, g, f, float(k + 1) * Base(f));
        for (uint32_t k = 0; k < SettingsKeys::kKeys; ++k)
        {
            // Group 3's wind pair (magnitude 11, degrees 13) and the cloud layer values.
            keys.SetFloat(k, 3, 11, 1.0f);
            keys.SetFloat(k, 3, 13, 30.0f);
            keys.SetFloat(k, 2, 93, 1.0f);
            keys.SetFloat(k, 2, 94, 0.0f);
            keys.SetFloat(k, 2, 95, 0.2f * float(k + 1));
        }
        for (CloudTextureEntry* e = GetCloudTextureTable(); e != GetCloudTextureTable() + kCloudTextureCount; ++e)
            e->full = e->low = {};
    }
    void TearDown() override
    {
        for (CloudTextureEntry* e = GetCloudTextureTable(); e != GetCloudTextureTable() + kCloudTextureCount; ++e)
            e->full = e->low = {};
    }

    void Blend(std::initializer_list<uint32_t> sources, std::initializer_list<float> weights)
    {
        uint32_t i = 0;
        for (uint32_t k : sources)
            e.keyHandles[i++] = keys.Key(k);
        i = 0;
        for (float w : weights)
            e.keyWeights[i++] = w;
        e.BlendSettings();
    }
    const float* Current(uint32_t group) const
    {
        switch (group)
        {
        case 1:
            return e.currentGroup1.f;
        case 2:
            return e.currentGroup2.f;
        case 3:
            return reinterpret_cast<const float*>(&e.currentGroup3);
        case 4:
            return e.currentGroup4.f;
        case 5:
            return e.currentGroups56;
        case 6:
            return e.currentGroups56 + kSettingsGroup5Floats;
        case 7:
            return e.currentGroup7;
        default:
            return e.currentGroup8;
        }
    }
    // Floats of group 2 that are not plain weighted sums: the colours and the layer slots.
    static bool PlainGroup2(uint32_t f)
    {
        return (f >= 12 && f < 76) || (f >= 92 && f < 96);
    }

    SettingsKeys keys;
    Environment e;
};
} // namespace

TEST_F(EnvironmentBlendTest, OneSourceAtFullWeightGivesItsValuesExactly)
{
    Blend({2, 0, 1, 3}, {1.0f, 0.0f, 0.0f, 0.0f});
    for (uint32_t g : {1u, 4u, 5u, 6u, 7u, 8u})
    {
        for (uint32_t f = 0; f < kGroupFloats[g - 1]; ++f)
            ASSERT_EQ(Current(g)[f], 3.0f * Base(f)) << "group " << g << " float " << f;
    }
    for (uint32_t f = 0; f < kSettingsGroup2Floats; ++f)
    {
        if (!PlainGroup2(f))
            continue;
        ASSERT_EQ(Current(2)[f], f < 93 ? 3.0f * Base(f) : (f == 93 ? 1.0f : (f == 94 ? 0.0f : 0.6f)))
            << "group 2 float " << f;
    }
    // The colours go through gamma space and back.
    for (uint32_t f : {0u, 1u, 2u, 4u, 5u, 6u, 8u, 9u, 10u})
        EXPECT_NEAR(Current(2)[f], 3.0f * Base(f), 3e-5f * Base(f)) << f;
    // Group 3: the linear fields exactly, the wind pair as a vector.
    const SettingsGroup3& g3 = e.currentGroup3;
    EXPECT_EQ(g3.first[2], 3.0f * Base(2));
    EXPECT_EQ(g3.second[3], 3.0f * Base(7));
    EXPECT_EQ(g3.scalar32, 3.0f * Base(8));
    EXPECT_EQ(g3.scalar64, 3.0f * Base(16));
    EXPECT_NEAR(g3.magnitude, 1.0f, 1e-5f);
    EXPECT_NEAR(g3.angleDegrees, 30.0f, 1e-3f);
    // What the environment takes of the blend.
    EXPECT_NEAR(e.windSpeed, 1.0f, 1e-5f);
    EXPECT_NEAR(e.windDirection, 30.0f, 1e-3f);
    EXPECT_EQ(e.cloudDarkness[0], 3.0f * Base(14));
    EXPECT_EQ(e.cloudDarkness[1], 3.0f * Base(15));
    EXPECT_EQ(e.cloudShadowStrength, 3.0f * Base(16));
    EXPECT_EQ(e.exposureLowLimit, 3.0f * Base(19));
    EXPECT_EQ(e.exposureHighLimit, 3.0f * Base(20));
    EXPECT_EQ(e.exposureTarget, 3.0f * Base(21));
    EXPECT_EQ(e.GetWetness()[6], 3.0f * Base(6));
    EXPECT_EQ(e.settingsBlended, 1);
}

TEST_F(EnvironmentBlendTest, WeightsSumEveryGroupAndARecordTwiceWeighsTwice)
{
    // Keys 0, 0, 1, 3: key numbers 1, 1, 2 and 4 at weights 0.5, 0.25, 0.125, 0.125 sum to 1.5.
    Blend({0, 0, 1, 3}, {0.5f, 0.25f, 0.125f, 0.125f});
    for (uint32_t g : {1u, 4u, 5u, 6u, 7u, 8u})
    {
        for (uint32_t f = 0; f < kGroupFloats[g - 1]; ++f)
            ASSERT_FLOAT_EQ(Current(g)[f], 1.5f * Base(f)) << "group " << g << " float " << f;
    }
    for (uint32_t f = 12; f < 76; ++f)
        ASSERT_FLOAT_EQ(Current(2)[f], 1.5f * Base(f)) << f;
    EXPECT_FLOAT_EQ(e.currentGroup3.scalar48, 1.5f * Base(12));
    // Each weight is kept twice.
    const float weights[4] = {0.5f, 0.25f, 0.125f, 0.125f};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(e.blendWeights[i], weights[i]);
        EXPECT_EQ(e.blendWeightsAgain[i], e.blendWeights[i]);
    }
}

TEST_F(EnvironmentBlendTest, ColoursBlendInGammaSpace)
{
    keys.SetFloat(0, 2, 4, 0.25f);
    keys.SetFloat(1, 2, 4, 1.0f);
    Blend({0, 1, 2, 3}, {0.5f, 0.5f, 0.0f, 0.0f});
    // (0.5 * 0.25^0.4545454 + 0.5 * 1)^2.2; a linear sum would give 0.625.
    EXPECT_NEAR(e.currentGroup2.f[4], 0.5567086f, 2e-6f);
    // The colour's fourth lane is a plain field.
    EXPECT_FLOAT_EQ(e.currentGroup2.f[3], 1.5f * Base(3));
}

TEST_F(EnvironmentBlendTest, TheLayerSlotsTakeOneKeyEachWithItsOpacityAndTexturePair)
{
    CloudTextureEntry* table = GetCloudTextureTable();
    table[2].full = keys.Handle(0x10);
    table[2].low = keys.Handle(0x20);
    keys.SetCloudNumber(1, table[2].number);
    keys.SetCloudNumber(2, 12345); // no entry
    keys.SetGroup9(3, 0x11, 0x22);
    e.currentKeysSame = 0;
    e.previousKeysSame = 0;
    Blend({0, 1, 2, 3}, {0.5f, 0.25f, 0.125f, 0.125f});
    const float* slots = e.currentGroup2.f + 96;
    // 1 - (1 - a_i) w_i with a_i = 0.2, 0.4, 0.6, 0.8.
    const float opacity[4] = {0.6f, 0.85f, 0.95f, 0.975f};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(slots[4 * i], 1.0f) << i;
        EXPECT_EQ(slots[4 * i + 1], 0.0f) << i;
        EXPECT_FLOAT_EQ(slots[4 * i + 2], opacity[i]) << i;
        // A slot whose scroll value is 0 does not scroll.
        EXPECT_EQ(slots[4 * i + 3], 0.0f) << i;
    }
    EXPECT_EQ(e.keyCloudTextures[1].full.offset, 0x10u);
    EXPECT_EQ(e.keyCloudTextures[1].low.offset, 0x20u);
    EXPECT_TRUE(e.keyCloudTextures[0].full.IsNull());
    EXPECT_TRUE(e.keyCloudTextures[2].low.IsNull());
    // The pairs go into the blended block at 76 + 4i.
    DovResource::THandle stored;
    std::memcpy(static_cast<void*>(&stored), e.currentGroup2.f + 80, sizeof stored);
    EXPECT_EQ(stored.offset, 0x10u);
    std::memcpy(static_cast<void*>(&stored), e.currentGroup2.f + 82, sizeof stored);
    EXPECT_EQ(stored.offset, 0x20u);
    EXPECT_EQ(e.keyGroup9[3].entry.Raw(), 0x11u);
    EXPECT_EQ(e.keyGroup9[3].offset, 0x22u);

    // A region whose two keys are one record: its first slot carries both weights, the second
    // is neutral.
    e.currentKeysSame = 1;
    e.previousKeysSame = 1;
    Blend({0, 0, 2, 2}, {0.5f, 0.25f, 0.125f, 0.125f});
    EXPECT_FLOAT_EQ(slots[2], 1.0f - 0.8f * 0.75f);
    EXPECT_EQ(slots[6], 1.0f);
    EXPECT_FLOAT_EQ(slots[10], 1.0f - 0.4f * 0.25f);
    EXPECT_EQ(slots[14], 1.0f);
}

TEST_F(EnvironmentBlendTest, TheSharedScrollAdvancesWithTheScrollTimeAndReachesScrollingSlots)
{
    keys.SetFloat(0, 2, 94, 0.5f);   // scrolls
    keys.SetFloat(1, 2, 93, 1.0009f); // within 0.001 of 1
    keys.SetFloat(1, 2, 94, 2.0f);
    keys.SetFloat(2, 2, 93, 1.002f); // too far from 1
    keys.SetFloat(2, 2, 94, 2.0f);
    e.cloudScrollTime = 3.0f;
    const float before = GetCloudScrollValue();
    Blend({0, 1, 2, 3}, {0.25f, 0.25f, 0.25f, 0.25f});
    const float after = GetCloudScrollValue();
    EXPECT_FLOAT_EQ(after - before, 0.2f * 0.0001f * 3.0f);
    const float* slots = e.currentGroup2.f + 96;
    EXPECT_EQ(slots[3], after);
    EXPECT_EQ(slots[7], after);
    EXPECT_EQ(slots[11], 0.0f);
    EXPECT_EQ(slots[15], 0.0f);
    // A second blend advances it again.
    Blend({0, 1, 2, 3}, {0.25f, 0.25f, 0.25f, 0.25f});
    EXPECT_FLOAT_EQ(GetCloudScrollValue() - after, 0.2f * 0.0001f * 3.0f);
}

TEST_F(EnvironmentBlendTest, AKeyThatCannotBeReadCountsAsZeros)
{
    Blend({0, 1, 2, 3}, {0.25f, 0.25f, 0.25f, 0.25f});
    e.keyHandles[0] = {};
    e.keyHandles[1] = keys.Handle(0x2300 - 0x100); // too near the block's end for a whole record
    e.keyHandles[2] = {};
    e.keyHandles[3] = {};
    e.BlendSettings();
    for (uint32_t f = 0; f < kSettingsGroup1Floats; ++f)
        ASSERT_EQ(e.currentGroup1.f[f], 0.0f) << f;
    EnvironmentSettingsGroups groups;
    EXPECT_FALSE(EnvironmentSettingsRecord::Read(e.keyHandles[1], groups));
    EXPECT_TRUE(EnvironmentSettingsRecord::Read(keys.Key(5), groups));
    EXPECT_EQ(groups.group4.f[43], 6.0f * Base(43));
    EXPECT_EQ(groups.group8[6], 6.0f * Base(6));
}

TEST_F(EnvironmentBlendTest, TheRegionsChooseTheKeysAroundTheTimeAndBlendOverTheTransition)
{
    e.environmentRegionRecords[0].Build(keys.Region(0, {0, 1}, {6.0f, 18.0f}));
    e.environmentRegionRecords[1].Build(keys.Region(1, {2, 3}, {6.0f, 18.0f}));
    e.environmentRegionCount = 2;
    keys.SetOverride(1, 4);
    e.timeOfDay = 9.0f * 3600.0f;
    e.frameTime = 0.0f;
    // The first region is taken at once.
    e.UpdateEnvironmentRegion(1, Vector4{}, true);
    EXPECT_EQ(e.regionChanged, 1);
    e.UpdateSettingsKeys();
    EXPECT_EQ(e.settingsChanged, 0);
    // 9:00 between 6:00 and 18:00.
    EXPECT_FLOAT_EQ(e.keyWeights[0], 0.75f);
    EXPECT_FLOAT_EQ(e.keyWeights[1], 0.25f);
    EXPECT_EQ(e.keyWeights[2], 0.0f);
    EXPECT_EQ(e.keyWeights[3], 0.0f);
    EXPECT_EQ(e.keyHandles[0].offset, keys.Key(0).offset);
    EXPECT_EQ(e.keyHandles[1].offset, keys.Key(1).offset);
    EXPECT_FLOAT_EQ(e.currentGroup1.f[0], (0.75f * 1 + 0.25f * 2) * Base(0));

    // The same keys again: nothing changed. The alternate records: a new key set.
    e.regionChanged = 0;
    e.UpdateSettingsKeys();
    EXPECT_EQ(e.settingsChanged, 0);
    e.timeFlags = 8;
    e.UpdateSettingsKeys();
    EXPECT_EQ(e.settingsChanged, 1);
    EXPECT_EQ(e.keyHandles[1].offset, keys.Key(4).offset);
    EXPECT_FLOAT_EQ(e.currentGroup1.f[0], (0.75f * 1 + 0.25f * 5) * Base(0));
    e.timeFlags = 0;

    // Into region B for 3 of its 9 seconds: t = 1/3.
    e.settingsChanged = 0;
    e.frameTime = 3.0f;
    e.UpdateEnvironmentRegion(2, Vector4{1, 0, 1, 0}, true);
    EXPECT_EQ(e.regionChanged, 1);
    EXPECT_FLOAT_EQ(e.transitionTime, 3.0f);
    e.UpdateSettingsKeys();
    // A new region's keys are no settings change of their own.
    EXPECT_EQ(e.settingsChanged, 0);
    EXPECT_FLOAT_EQ(e.keyWeights[0], 0.75f / 3.0f);
    EXPECT_FLOAT_EQ(e.keyWeights[1], 0.25f / 3.0f);
    EXPECT_FLOAT_EQ(e.keyWeights[2], 0.75f * 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(e.keyWeights[3], 0.25f * 2.0f / 3.0f);
    EXPECT_EQ(e.keyHandles[0].offset, keys.Key(2).offset);
    EXPECT_EQ(e.keyHandles[3].offset, keys.Key(1).offset);
    EXPECT_EQ(e.secondTransition, 0.0f);

    // Once the transition is over the previous keys weigh nothing and the second accumulator runs.
    e.regionChanged = 0;
    e.frameTime = 7.0f;
    e.UpdateEnvironmentRegion(2, Vector4{1, 0, 1, 0}, true);
    e.UpdateSettingsKeys();
    EXPECT_EQ(e.keyWeights[2], 0.0f);
    EXPECT_EQ(e.keyWeights[3], 0.0f);
    EXPECT_FLOAT_EQ(e.keyWeights[0], 0.75f);
    EXPECT_FLOAT_EQ(e.secondTransition, 7.0f / 9.0f);
    e.UpdateSettingsKeys();
    EXPECT_EQ(e.secondTransition, 1.0f);

    // Before the first key time: the last and first keys across midnight.
    e.timeOfDay = 3.0f * 3600.0f;
    e.UpdateSettingsKeys();
    EXPECT_EQ(e.keyHandles[0].offset, keys.Key(3).offset);
    EXPECT_EQ(e.keyHandles[1].offset, keys.Key(2).offset);
    EXPECT_FLOAT_EQ(e.keyWeights[1], 0.75f);
    EXPECT_FLOAT_EQ(e.keyWeights[0], 0.25f);
    EXPECT_EQ(e.currentKeysSame, 0);
}

TEST_F(EnvironmentBlendTest, TheWindDriftsTheCloudLayersEachUpdate)
{
    e.environmentRegionRecords[0].Build(keys.Region(0, {0}, {6.0f}));
    e.environmentRegionCount = 1;
    e.UpdateEnvironmentRegion(1, Vector4{}, true);
    e.frameTime = 0.5f;
    e.UpdateSettingsKeys();
    // One key: both of the region's keys are that record.
    EXPECT_EQ(e.currentKeysSame, 1);
    // The drift uses the wind of the previous blend (none yet), then 1 unit at 30 degrees.
    EXPECT_EQ(e.cloudLayerOffset.x, 0.0f);
    e.UpdateSettingsKeys();
    const float c = 0.8660254f * 15.0f * 0.5f, s = 0.5f * 15.0f * 0.5f;
    EXPECT_NEAR(e.cloudLayerOffset.x, c, 1e-4f);
    EXPECT_NEAR(e.cloudLayerOffset.y, s, 1e-4f);
    EXPECT_NEAR(e.cloudLayerOffset.z, c, 1e-4f);
    EXPECT_NEAR(e.cloudLayerOffset.w, c, 1e-4f);
}

TEST(EnvironmentRegionTest, GoingBackReversesTheTransitionAndJumpsOrRoughUpdatesComplete)
{
    Environment e;
    e.environmentRegionCount = 3;
    e.frameTime = 1.0f;
    e.UpdateEnvironmentRegion(1, Vector4{}, true);
    // The first update has no last view: a jump.
    EXPECT_EQ(e.transitionTime, 9.0f);
    EXPECT_EQ(e.currentRegion, 0u);
    EXPECT_EQ(e.currentRegionRecord, &e.environmentRegionRecords[0]);
    const Vector4 near{1.0f, 60.0f, 2.0f, 0.0f};
    e.UpdateEnvironmentRegion(2, near, true);
    EXPECT_EQ(e.transitionTime, 1.0f);
    e.regionChanged = 0;
    e.UpdateEnvironmentRegion(2, near, true);
    e.UpdateEnvironmentRegion(2, near, true);
    EXPECT_EQ(e.regionChanged, 0);
    EXPECT_EQ(e.transitionTime, 3.0f);
    // Back to A after 3 s in B: from 9 - 3.
    e.frameTime = 0.0f;
    e.UpdateEnvironmentRegion(1, near, true);
    EXPECT_EQ(e.regionChanged, 1);
    EXPECT_EQ(e.transitionTime, 6.0f);
    EXPECT_EQ(e.currentRegion, 0u);
    EXPECT_EQ(e.previousRegion, 1u);
    EXPECT_EQ(e.previousRegionRecord, &e.environmentRegionRecords[1]);
    // A third region starts from 0.
    e.frameTime = 0.5f;
    e.UpdateEnvironmentRegion(3, near, true);
    EXPECT_EQ(e.transitionTime, 0.5f);
    // No region keeps the current one.
    e.UpdateEnvironmentRegion(0, near, true);
    e.UpdateEnvironmentRegion(255, near, true);
    EXPECT_EQ(e.currentRegion, 2u);
    EXPECT_EQ(e.transitionTime, 1.5f);
    // A move of more than 100 units in any direction, or a rough update, completes the
    // transition; 100 exactly does not.
    e.UpdateEnvironmentRegion(2, Vector4{1.0f, 60.0f, 102.1f, 0.0f}, true);
    EXPECT_EQ(e.transitionTime, 9.0f);
    e.UpdateEnvironmentRegion(3, Vector4{1.0f, 60.0f, 103.0f, 0.0f}, true);
    EXPECT_EQ(e.transitionTime, 0.5f);
    e.UpdateEnvironmentRegion(3, Vector4{1.0f, 160.0f, 103.0f, 0.0f}, true);
    EXPECT_EQ(e.transitionTime, 1.0f);
    e.UpdateEnvironmentRegion(3, Vector4{1.0f, 260.5f, 103.0f, 0.0f}, true);
    EXPECT_EQ(e.transitionTime, 9.0f);
    e.UpdateEnvironmentRegion(2, Vector4{-99.0f, 260.5f, 103.0f, 0.0f}, true);
    EXPECT_EQ(e.transitionTime, 0.5f);
    e.UpdateEnvironmentRegion(2, Vector4{-99.0f, 260.5f, 103.0f, 0.0f}, false);
    EXPECT_EQ(e.transitionTime, 9.0f);
}

TEST(EnvironmentRegionTest, AMapValuePastTheRegionTablesIsNoRegion)
{
    Environment e;
    e.environmentRegionCount = 2;
    e.frameTime = 1.0f;
    e.UpdateEnvironmentRegion(2, Vector4{}, true);
    ASSERT_EQ(e.currentRegion, 1u);
    for (uint8_t v : {uint8_t(3), uint8_t(64), uint8_t(65), uint8_t(200), uint8_t(254)})
    {
        e.regionChanged = 0;
        e.UpdateEnvironmentRegion(v, Vector4{}, true);
        EXPECT_EQ(e.regionChanged, 0) << int(v);
        EXPECT_EQ(e.currentRegion, 1u) << int(v);
        EXPECT_EQ(e.currentRegionRecord, &e.environmentRegionRecords[1]) << int(v);
    }
    // A fog value past its table clears the validity and leaves the smoothed values.
    e.fogRegionCount = 1;
    e.SmoothFogRegion(Vector4{1, 2, 3, 4}, Vector4{5, 6, 7, 8}, true);
    e.fogRegionValid = 1;
    for (uint8_t v : {uint8_t(1), uint8_t(64), uint8_t(254), uint8_t(255)})
    {
        e.fogRegionValid = 1;
        e.UpdateFogRegion(v, true);
        EXPECT_EQ(e.fogRegionValid, 0) << int(v);
        EXPECT_EQ(e.fogSmoothed[0].x, 1.0f);
        EXPECT_EQ(e.fogSmoothed[3].w, 8.0f);
    }
}

TEST(EnvironmentFogTest, TheFirstSampleSnapsThenC1FollowsItsTargetAndC2FollowsC1)
{
    Environment e;
    e.frameTime = 0.1f;
    e.smoothFogRegions = 0;
    e.SmoothFogRegion(Vector4{10, 20, 30, 40}, Vector4{-1, -2, -3, -4}, true);
    EXPECT_EQ(e.fogRegionsInitialised, 1);
    EXPECT_EQ(e.fogSmoothed[0].y, 20.0f);
    EXPECT_EQ(e.fogSmoothed[1].y, 20.0f);
    EXPECT_EQ(e.fogSmoothed[2].z, -3.0f);
    EXPECT_EQ(e.fogSmoothed[3].z, -3.0f);
    // 27 steps of 0.1 s with S = 9: exp(-2.7 / 2.7) of the way left.
    for (int i = 0; i < 27; ++i)
        e.SmoothFogRegion(Vector4{110, 20, 30, 40}, Vector4{-1, -2, -3, 96}, true);
    const float reached = (e.fogSmoothed[0].x - 10.0f) / 100.0f;
    EXPECT_NEAR(reached, 0.6321206f, 1e-4f);
    EXPECT_NEAR((e.fogSmoothed[2].w + 4.0f) / 100.0f, 0.6321206f, 1e-4f);
    // C2 lags behind C1, following the new C1 each step.
    EXPECT_NEAR((e.fogSmoothed[1].x - 10.0f) / 100.0f, 0.2709704f, 1e-4f);
    EXPECT_NEAR((e.fogSmoothed[3].w + 4.0f) / 100.0f, 0.2709704f, 1e-4f);
    // Without smoothing the values jump to the targets.
    e.SmoothFogRegion(Vector4{7, 7, 7, 7}, Vector4{8, 8, 8, 8}, false);
    EXPECT_EQ(e.fogSmoothed[1].x, 7.0f);
    EXPECT_EQ(e.fogSmoothed[3].x, 8.0f);
    // The environment's own switch smooths as well.
    e.smoothFogRegions = 1;
    e.SmoothFogRegion(Vector4{17, 7, 7, 7}, Vector4{8, 8, 8, 8}, false);
    EXPECT_LT(e.fogSmoothed[0].x, 17.0f);
    EXPECT_GT(e.fogSmoothed[0].x, 7.0f);
}

namespace
{
// A region map of one flat cell painted 2, as the loader leaves it (the record at MAIN offset
// 0x1000, its cell table and tree node behind it, every pointer a low address): the update with
// the view over the cell takes region 2.
TEST(EnvironmentRegionTest, TheRegionMapUnderTheViewChoosesTheRegion)
{
    SettingsKeys keys;
    constexpr uint32_t kMapAt = 0x1000, kCellAt = 0x1040, kNodeAt = 0x1080;
    auto* map = reinterpret_cast<WorldPaintMap*>(keys.Main(kMapAt));
    map->width = 1;
    map->height = 1;
    map->scale = 0.01f;
    map->cells.SetRaw(keys.Address(SettingsKeys::kMainAt + kCellAt));
    auto* cell = reinterpret_cast<WorldPaintMapCell*>(keys.Main(kCellAt));
    cell->tree.SetRaw(keys.Address(SettingsKeys::kMainAt + kNodeAt));
    cell->present = 1;
    const uint8_t flat[8] = {2, 2, 2, 2, 0, 0, 0, 0};
    std::memcpy(keys.Main(kNodeAt), flat, sizeof flat);
    Environment e;
    e.loadState = Environment::kLoadDone;
    e.environmentRegionCount = 2;
    e.environmentRegionMap = keys.Handle(kMapAt);
    e.Update(1.0f, Vector4{20.0f, 0.0f, 30.0f, 1.0f}, EnvironmentClockInputs{}, true, 0);
    EXPECT_EQ(e.currentRegion, 1u);
    EXPECT_EQ(e.currentRegionRecord, &e.environmentRegionRecords[1]);
}
} // namespace
