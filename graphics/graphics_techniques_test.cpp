/*
 * Registers the whole graphics vocabulary into the process-wide technique table, constant registry
 * and sampler registry before each test, then reads it back against tables written out by hand.
 * Two things are checked throughout: what an id resolves to, and the order in which the entries
 * stand. Order matters in the technique lists because a material's pass is chosen by its place in
 * the list, which Choose reproduces here. Tests share no state through the fixture, since it
 * empties all three registries before and after each of them.
 */
#include "graphics/graphics_techniques.h"

#include "effects/effect_techniques.h"
#include "render/packets/shader_constant_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class GraphicsVocabularyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The registries outlive a single test, so entries left by an earlier one are dropped
        // before registering.
        GetTechniqueNameTable().Clear();
        GetShaderConstantRegistry().Reset();
        GetSamplerRegistry().Reset();
        // A fatal failure in SetUp makes gtest skip the test body, so no test reads half-filled
        // registries.
        ASSERT_TRUE(RegisterGraphicsVocabulary(GetTechniqueNameTable(), GetShaderConstantRegistry(),
                                               GetSamplerRegistry()));
    }
    void TearDown() override
    {
        GetTechniqueNameTable().Clear();
        GetShaderConstantRegistry().Reset();
        GetSamplerRegistry().Reset();
    }
    // The pass a material with these passes (in this order) draws under technique t: the one
    // standing earliest in t's list, the first of equals; -1 when none is listed.
    static int32_t Choose(uint32_t t, const std::vector<const char*>& passes)
    {
        // The starting position lies far past any list's length, so the first listed pass always
        // replaces it.
        int32_t best = -1, bestPosition = 1 << 30;
        for (size_t p = 0; p < passes.size(); ++p)
        {
            // Position gives a negative value for a name the list lacks, and such passes are
            // skipped. The strict comparison below keeps the earlier of two passes with equal
            // positions.
            const int32_t position = GetTechniqueNameTable().Position(t, passes[p]);
            if (position >= 0 && position < bestPosition)
            {
                best = int32_t(p);
                bestPosition = position;
            }
        }
        return best;
    }
};

TEST_F(GraphicsVocabularyTest, TechniquesChooseTheEarliestListedPass)
{
    struct Case
    {
        uint32_t technique;
        std::vector<const char*> passes;
        int32_t chosen;
    };
    // List 16 reads GBufferWetNight, GBufferNight, GBufferWet, GBuffer. A material with GBuffer
    // and GBufferNight therefore draws GBufferNight: index 1 when it comes second, index 0 when it
    // comes first. The material's own order does not decide.
    const Case cases[] = {
        {16, {"GBuffer", "GBufferNight"}, 1},
        {16, {"GBufferNight", "GBuffer"}, 0},
        {1, {"ZOnlyOpaqueSingleSided", "ZOnly"}, 1},
        {13, {"GBufferWet"}, -1}, // a prefix is not a match
        {0, {"Default"}, 0},
        {10, {"Default"}, 0},
        {20, {"GBuffer", "GBufferLOD"}, 1},
        {33, {"ZOnlyUndamagedBoneSkinning", "Wheel_ZOnlyFlipped"}, 1},
        {42, {"Default"}, -1}, // ids 42-47 draw nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(Choose(c.technique, c.passes), c.chosen) << "technique " << c.technique;
}

TEST_F(GraphicsVocabularyTest, TheListsAreStoredAsTheyStand)
{
    const TechniqueNameTable& t = GetTechniqueNameTable();
    // The full strings are compared because the sequence is the fall-back priority: swapping two
    // names would change which pass a material draws even though the set of names stayed the same.
    EXPECT_STREQ(t.Names(16), "GBufferWetNight,GBufferNight,GBufferWet,GBuffer");
    EXPECT_STREQ(t.Names(22), "Decal_GBuffer,GBuffer,Default");
    EXPECT_STREQ(t.Names(41), "GenerateToneMapConstants");
    EXPECT_STREQ(t.Names(34), "DepthFade,Default");
    // The effects' kinds name these lists.
    EXPECT_STREQ(t.Names(kEffectTechniqueDefault), "Default");
    // The effects address lists by their own constants, so renumbering a technique on either side
    // alone breaks this pair.
    EXPECT_STREQ(t.Names(kEffectTechniqueDepthFade), "DepthFade,Default");
    EXPECT_STREQ(t.Names(4), "Shadowmap,ZOnly,ZOnlyOpaqueSingleSided,ZOnlyOpaqueDoubleSided,"
                             "ZOnly1BitSingleSided,ZOnly1BitDoubleSided,ZOnlyGreyscaleSingleSided,"
                             "ZOnlyGreyscaleDoubleSided,ZOnlyFoliage1Bit,ZOnlyNull,"
                             "ZOnlyUndamagedBoneSkinning,Wheel_ZOnly");
    // The same pass name may stand in one list and be absent from another, so a lookup is only
    // meaningful together with its technique id.
    EXPECT_EQ(t.Position(32, "Wheel_ZOnly"), -1);
    EXPECT_EQ(t.Position(1, "Wheel_ZOnly"), 10);
    // The table can be asked for ids past the last registered list, 41, and answers null for them.
    for (uint32_t id = 42; id < 48; ++id)
        EXPECT_EQ(t.Names(id), nullptr) << id;
}

TEST_F(GraphicsVocabularyTest, ConstantsTakeTheirSizesAndTheirOrder)
{
    const ShaderConstantRegistry& r = GetShaderConstantRegistry();
    struct Case
    {
        uint32_t id;
        const char* name;
        uint32_t units;
        uint32_t elementCount;
    };
    // Units and elements differ where one element spans several units: ViewProjectionModified is
    // one element of 4 units, while gPlayerHeadlight is 3 elements of one unit each.
    const Case cases[] = {
        {8, "ViewPosition", 1, 1},
        {10, "ViewProjectionModified", 4, 1},
        {13, "gPlayerHeadlight", 3, 3},
        {14, "DynamicLighting_DirectionalLightArray", 16, 16},
        {23, "IrradianceQuadric", 7, 7},
        {30, "ShadowMap_ConstantsArray", 5, 5},
        {42, "gavVerletOffsets", 64, 64},
        {53, "gBoneMatrices4Weights", 180, 180},
        {54, "gBoneMatrices2Weights", 72, 72},
        {63, "g_SelfIllumLocal_RecipRadiusSq", 4, 1},
        {104, "gaTransforms", 48, 48},
        {112, "GroundcoverTextureRegions", 16, 16},
        {122, "MotionBlurVertexConstant", 4, 1},
        {138, "g_avSampleOffsets", 16, 16},
        {140, "TonemapExposureConstants", 1, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(r.Name(c.id), c.name) << c.id;
        EXPECT_EQ(r.ReservationUnits(c.id), c.units) << c.id;
        EXPECT_EQ(r.Entry(c.id).elementCount, c.elementCount) << c.id;
    }
    // Count follows the highest id, 140 + 1, and not the number of constants registered here,
    // which is 133 because the vocabulary starts at id 8.
    EXPECT_EQ(r.Count(), 141u);
    EXPECT_EQ(r.Name(141), nullptr);

    // Registration order as written out.
    std::vector<uint32_t> order = {8, 9, 11, 12, 25, 10};
    // Both ends are included: range(13, 22) appends ten ids.
    auto range = [&](uint32_t a, uint32_t b)
    {
        for (uint32_t i = a; i <= b; ++i)
            order.push_back(i);
    };
    range(13, 22);
    for (uint32_t id : {33, 115, 34, 48, 35, 113})
        order.push_back(id);
    range(117, 121);
    range(124, 129);
    for (uint32_t id : {132, 130, 131})
        order.push_back(id);
    range(49, 52);
    range(26, 32);
    order.push_back(114);
    range(36, 47);
    range(55, 66);
    for (uint32_t id : {53, 54, 24, 23})
        order.push_back(id);
    range(67, 76);
    // 78 is registered ahead of 77, so the run from 67 to 112 cannot be written as one range.
    order.push_back(78);
    order.push_back(77);
    range(79, 112);
    for (uint32_t id : {116, 122, 123})
        order.push_back(id);
    range(133, 140);
    // Fatal on purpose of the loop below, which indexes the definition table by this size and
    // would read past its 133 entries if the list were longer.
    ASSERT_EQ(order.size(), size_t(kGraphicsGlobalConstantCount));
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(GraphicsGlobalConstants()[i].id, order[i]) << "position " << i;
}

TEST_F(GraphicsVocabularyTest, SamplersTakeTheirIdsInTheirOrder)
{
    const SamplerRegistry& r = GetSamplerRegistry();
    struct Case
    {
        uint32_t id;
        const char* name;
    };
    const Case cases[] = {
        {0, "DepthBufferSampler"},
        {3, "DiffuseSampler"},
        {8, "deferred_depthBufferSampler"},
        {9, "deferred_normalBufferSampler"},
        {10, "AdditiveSampler"},
        {11, "BillboardSampler"},
        {18, "shadowMapSamplerGuassian"},
        {22, "lightAccumulationBufferSampler"},
        {33, "GradientSamplerA"},
        {35, "PrevResultsSampler"},
        {36, "TonemapSampler"},
    };
    // Each pair is looked up both ways, so a name registered under two ids or an id given the
    // wrong name shows up.
    for (const Case& c : cases)
    {
        EXPECT_STREQ(r.Name(c.id), c.name) << c.id;
        EXPECT_EQ(r.FindByName(c.name), c.id) << c.name;
    }
    EXPECT_EQ(r.Count(), 37u);
    const std::vector<uint8_t> order(GraphicsSamplerOrder(), GraphicsSamplerOrder() + kGraphicsSamplerCount);
    // The ids ascend except in two places: 10 and 11 come before 8 and 9, and 36 comes before 35.
    const std::vector<uint8_t> expected = {0,  1,  2,  3,  4,  5,  6,  7,  10, 11, 8,  9,  12,
                                           13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                           26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 35};
    EXPECT_EQ(order, expected);
}
} // namespace
