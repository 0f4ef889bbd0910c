/*
 * Tests how a glow template's element lists are evaluated for a drawing mode, drawn into a
 * batcher, and reached from point, vehicle and world lights. The fixture hands out zeroed low
 * memory from a moving offset, so a template starts empty and a test fills in the lists it needs.
 * Evaluations and the batcher's storage lie in one aligned workspace, and batcher counts build up
 * over the draws of a test until Reset. The light tests compare the number of lights drawn with
 * the number of evaluations, which fixes how lights are grouped into batches. The curve tests need
 * no fixture and check brightness functions against worked values.
 */
#include "effects/glow_template.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "effects/effect_primitive_batcher.h"
#include "effects/glow_passes.h"
#include "effects/pass_workspace.h"
#include "effects/render_interface_lists.h"
#include "platform/virtual_memory.h"
#include "resource/loader/resource_entry.h"

namespace glow_template_tests
{
using KoMathVPU::Vector4;

// Templates, their elements and the material resources in low memory, as loaded data lies.
class GlowTemplateTest : public ::testing::Test
{
protected:
    // Room for everything one test takes. Take does not compare against this figure, so a test
    // with much larger lists needs it raised.
    static constexpr size_t kBytes = 1u << 20;

    void SetUp() override
    {
        // Low memory is required because resource entries store addresses in 32 bits; a pointer
        // from the ordinary heap could lose its upper half in MaterialHandle and HandleOf.
        base = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
        ASSERT_NE(base, nullptr);
        // Zero is a meaningful start: list counts, angles and limits are all read as unset until a
        // test writes them.
        std::memset(base, 0, kBytes);
        for (auto& m : materials)
            m = MaterialHandle();
        // The 16 spare bytes cover what Workspace skips to reach an aligned address. The vector
        // must have its final size before the batcher is given a pointer into it.
        workspace.assign(PassWorkspace::kBytes + 16, 0);
        batcher.SetUp(Workspace(), EffectPrimitiveBatcher::kStorageBytes);
    }
    void TearDown() override { platform::Release(base, kBytes); }

    uint8_t* Workspace()
    {
        // Rounds up to the next multiple of 16: an address ending in 0x08 moves on 8 bytes, one
        // ending in 0x00 stays. At most 15 bytes are skipped.
        return reinterpret_cast<uint8_t*>((uintptr_t(workspace.data()) + 15) & ~uintptr_t(15));
    }
    uint8_t* Take(size_t bytes)
    {
        uint8_t* p = base + used;
        // Sizes are rounded up to 16, so a request for 20 bytes advances by 32 and the next block
        // keeps the alignment of the base. Blocks are not freed singly; TearDown releases the
        // whole area.
        used += (bytes + 15) & ~size_t(15);
        return p;
    }
    // Builds a resource by hand: an entry whose main part points at 64 zeroed bytes. The bytes are
    // never filled in, since the tests compare material addresses and not contents.
    DovResource::THandle MaterialHandle()
    {
        auto* entry = reinterpret_cast<ResourceEntry*>(Take(sizeof(ResourceEntry)));
        uint8_t* data = Take(64);
        entry->size[MAIN] = 64;
        entry->data[MAIN] = uint32_t(uintptr_t(data));
        DovResource::THandle h;
        h.entry = entry;
        return h;
    }
    const Material* MaterialOf(uint32_t i) const
    {
        return reinterpret_cast<const Material*>(materials[i].GetData());
    }
    // `count` elements of the kind, all with the given colour, offset (1, 0, 0) and extents (2, 3, 4).
    void Give(GlowTemplate& t, uint32_t kind, uint32_t count, float colour = 1.0f, uint32_t material = 0)
    {
        // A second call for the same kind replaces the list instead of extending it. The fourth
        // extents value, 0.5, comes back as the evaluated element's reference.
        auto* e = reinterpret_cast<GlowElement*>(Take(count * sizeof(GlowElement)));
        for (uint32_t i = 0; i < count; ++i)
        {
            e[i] =
                GlowElement{{1, 0, 0, 0}, {colour, colour, colour, 1}, {2, 3, 4, 0.5f}, materials[material]};
        }
        t.lists[kind].elements = e;
        t.lists[kind].count = count;
    }
    GlowTemplate& NewTemplate()
    {
        auto* t = reinterpret_cast<GlowTemplate*>(Take(sizeof(GlowTemplate)));
        // The scale multiplies offsets and extents, so the zero left by SetUp would shrink all
        // elements to nothing.
        t->scale = 1.0f;
        return *t;
    }
    GlowEvaluation* Evaluate(const GlowTemplate& t, uint32_t mode,
                             uint32_t bytes = PassWorkspace::kEvaluationBudget)
    {
        // All calls are given the same workspace area, so finish reading one result before
        // evaluating again. A smaller byte count lets a test provoke the out-of-room case.
        return EvaluateGlowTemplate(t, mode, PassWorkspace::Evaluations(Workspace()), bytes);
    }
    DovResource::THandle HandleOf(const GlowTemplate& t)
    {
        auto* entry = reinterpret_cast<ResourceEntry*>(Take(sizeof(ResourceEntry)));
        entry->size[MAIN] = sizeof(GlowTemplate);
        // The address is cut to 32 bits, so the template has to come from NewTemplate and not from
        // the stack.
        entry->data[MAIN] = uint32_t(uintptr_t(&t));
        DovResource::THandle h;
        h.entry = entry;
        return h;
    }
    static KoMathVPU::Matrix44 Translation(float x, float y, float z)
    {
        // Vectors are rows here: the translation sits in the last row, not the last column.
        return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
    }
    GlowPass Pass(uint32_t mode)
    {
        // A new pass per draw lets a test read the evaluation count from that draw alone, while
        // the batcher and material table stay shared through pointers.
        GlowPass pass;
        pass.batcher = &batcher;
        pass.materials = &table;
        pass.workspace = Workspace();
        pass.mode = mode;
        return pass;
    }
    static GlowPlacement At(float x, float y, float z, float intensity = 1.0f)
    {
        // The axes are the identity, so an element's offset is simply added to the position:
        // offset (1, 0, 0) at x = 10 ends at 11.
        return {{x, y, z, 1}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, intensity};
    }

    uint8_t* base = nullptr;
    // Bytes handed out so far, kept a multiple of 16 by Take.
    size_t used = 0;
    // Two distinct materials, so that a test can tell sharing one from using several.
    DovResource::THandle materials[2];
    std::vector<uint8_t> workspace;
    EffectPrimitiveBatcher batcher;
    GlowMaterialTable table;
};

// An empty template has no feature bits. Filling two lists gives the union of their bits, 4 + 16 =
// 20, and a mode is accepted when one of its own kinds is present: here modes 0 and 2.
TEST_F(GlowTemplateTest, FeaturesFollowTheListsAndSelectTheModesThatEvaluateThem)
{
    GlowTemplate& t = NewTemplate();
    EXPECT_EQ(GlowTemplates::Features(t), 0u);
    Give(t, kGlowHalos, 1);
    Give(t, kGlowMode2, 1);
    EXPECT_EQ(GlowTemplates::Features(t), 4u | 16u);
    EXPECT_TRUE(EffectPasses::IsDrawnInMode(GlowTemplates::Features(t), 0));
    EXPECT_FALSE(EffectPasses::IsDrawnInMode(GlowTemplates::Features(t), 1));
    EXPECT_TRUE(EffectPasses::IsDrawnInMode(GlowTemplates::Features(t), 2));
    EXPECT_FALSE(EffectPasses::IsDrawnInMode(GlowTemplates::Features(t), 3));
}

TEST_F(GlowTemplateTest, EvaluationOrientsAndScalesTheModesKindsOnly)
{
    GlowTemplate& t = NewTemplate();
    // Angles are in degrees; 90 about z carries the x axis onto the y axis.
    t.angles[2] = 90.0f;
    t.scale = 2.0f;
    t.value = 7.5f;
    Give(t, kGlowSprites, 2);
    Give(t, kGlowBeams, 1);
    Give(t, kGlowMode1, 3);
    GlowEvaluation* e = Evaluate(t, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->mode, 0u);
    EXPECT_EQ(e->value, 7.5f);
    // With all limits left at zero, the distance falls back to this default.
    EXPECT_EQ(e->maximumDistance, 100000.0f);
    EXPECT_EQ(e->counts[kGlowSprites], 2u);
    EXPECT_EQ(e->counts[kGlowBeams], 1u);
    // Lists belonging to another mode report zero and a null array, though the template holds
    // three such elements.
    EXPECT_EQ(e->counts[kGlowMode1], 0u);
    EXPECT_EQ(e->elements[kGlowMode1], nullptr);
    ASSERT_NE(e->elements[kGlowSprites], nullptr);
    EXPECT_EQ(uintptr_t(e->elements[kGlowSprites]) % 16, 0u);
    // (1, 0, 0) turned a quarter about z, then doubled.
    const GlowEvaluatedElement& s = e->elements[kGlowSprites][1];
    EXPECT_NEAR(s.offset.x, 0.0f, 1e-5f);
    EXPECT_NEAR(s.offset.y, 2.0f, 1e-5f);
    // Extents are scaled but not turned: 2 and 3 become 4 and 6 in their own places. The reference
    // below stays 0.5 in spite of the scale of 2.
    EXPECT_EQ(s.extents.x, 4.0f);
    EXPECT_EQ(s.extents.y, 6.0f);
    EXPECT_EQ(s.reference, 0.5f);
    EXPECT_EQ(e->materials[kGlowSprites][0], MaterialOf(0));

    GlowEvaluation* cube = Evaluate(t, 1);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->counts[kGlowMode1], 3u);
    EXPECT_EQ(cube->counts[kGlowSprites], 0u);
}

TEST_F(GlowTemplateTest, ALimitChoosesTheMaximumDistanceForItsViews)
{
    GlowTemplate& t = NewTemplate();
    Give(t, kGlowSprites, 1);
    // In a limit the first number switches it on and the second is the distance. The first limit
    // governs mode 0 but leaves mode 2 at the default; the second governs mode 3.
    t.limits[0][0] = 1.0f;
    t.limits[0][1] = 250.0f;
    EXPECT_EQ(Evaluate(t, 0)->maximumDistance, 250.0f);
    EXPECT_EQ(Evaluate(t, 2)->maximumDistance, 100000.0f);
    t.limits[1][0] = 1.0f;
    t.limits[1][1] = 40.0f;
    EXPECT_EQ(Evaluate(t, 3)->maximumDistance, 40.0f);
}

// Running out of room is settled kind by kind: the 200 sprites are left out whole, not cut short,
// and the single halo still gets its place. A null result is kept for a budget that cannot hold
// the header.
TEST_F(GlowTemplateTest, AKindThatDoesNotFitTheBudgetGetsNoArray)
{
    GlowTemplate& t = NewTemplate();
    Give(t, kGlowSprites, 200); // far more than the budget holds
    Give(t, kGlowHalos, 1);
    GlowEvaluation* e = Evaluate(t, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->elements[kGlowSprites], nullptr);
    EXPECT_EQ(e->counts[kGlowSprites], 0u);
    EXPECT_EQ(e->counts[kGlowHalos], 1u);
    EXPECT_EQ(Evaluate(t, 0, 16), nullptr) << "not even the header";
}

TEST_F(GlowTemplateTest, ADrawnGlowPlacesItsElementsInTheirGroupsWithTheirMaterials)
{
    GlowTemplate& t = NewTemplate();
    Give(t, kGlowSprites, 1, 1.0f, 0);
    Give(t, kGlowBeams, 1, 1.0f, 1);
    Give(t, kGlowHalos, 1, 1.0f, 1);
    batcher.BeginQueries(16, 16);
    GlowEvaluation* e = Evaluate(t, 0);
    ASSERT_TRUE(DrawGlow(batcher, table, *e, At(10, 0, 0), {0, 0, 0, 1}));
    EXPECT_EQ(batcher.groupCounts[0], 1u);
    EXPECT_EQ(batcher.groupCounts[2], 1u);
    EXPECT_EQ(batcher.groupCounts[3], 1u);
    // Three elements but two entries: the beam and the halo share material 1, which the table
    // stores once.
    EXPECT_EQ(table.count, 2u);
    EXPECT_EQ(table.entries[1], MaterialOf(1));
    // The placement's x of 10 plus the element's offset of 1. The halo's query below is measured
    // from 10 instead, which is why it lands at 10 - 4 = 6 and not at 7.
    EXPECT_EQ(batcher.payloads[0].position.x, 11.0f);
    ASSERT_EQ(batcher.queryCount, 1u);
    // Moved from the light towards the camera by the halo's radius (4).
    EXPECT_FLOAT_EQ(batcher.queries[0].position.x, 6.0f);
    // A dim glow is not drawn at all.
    EXPECT_FALSE(DrawGlow(batcher, table, *e, At(10, 0, 0, 0.05f), {0, 0, 0, 1}));
    // Still the one query from before: the draw at intensity 0.05 returned false and recorded
    // nothing.
    EXPECT_EQ(batcher.queryCount, 1u);

    // The other modes' kinds: mode 1's in group 1, modes 2 and 3 drawn as sprites.
    const struct
    {
        uint32_t mode;
        GlowElementKind kind;
        uint32_t group;
    } kModes[] = {{1, kGlowMode1, 1}, {2, kGlowMode2, 0}, {3, kGlowMode3, 0}};
    for (const auto& c : kModes)
    {
        GlowTemplate& m = NewTemplate();
        Give(m, c.kind, 1, 1.0f, 0);
        // The batcher is not reset between modes, so the counts are compared with a snapshot: the
        // expected group grows by one and the other three stay put.
        uint32_t before[4];
        for (uint32_t g = 0; g < 4; ++g)
            before[g] = batcher.groupCounts[g];
        GlowEvaluation* me = Evaluate(m, c.mode);
        ASSERT_NE(me, nullptr) << c.mode;
        ASSERT_TRUE(DrawGlow(batcher, table, *me, At(10, 0, 0), {0, 0, 0, 1})) << c.mode;
        for (uint32_t g = 0; g < 4; ++g)
            EXPECT_EQ(batcher.groupCounts[g], before[g] + (g == c.group ? 1u : 0u)) << "mode " << c.mode;
    }
}

// Draws 257 glows against 256 query places. The last one finds no place, so its halo is dropped
// while its sprite is still drawn.
TEST_F(GlowTemplateTest, GlowsPastTheLastCoronaTexelKeepTheirSpritesButNotTheirHalos)
{
    GlowTemplate& t = NewTemplate();
    Give(t, kGlowSprites, 1);
    Give(t, kGlowHalos, 1);
    batcher.BeginQueries(16, 16);
    GlowEvaluation* e = Evaluate(t, 0);
    uint32_t lastHalos = 0, lastSprites = 0;
    for (uint32_t i = 0; i < 257; ++i)
    {
        // Clears the group counts, so the values read below belong to one glow. Queries survive
        // it, as the final total of 256 shows.
        batcher.Reset();
        DrawGlow(batcher, table, *e, At(float(i), 0, 5), {0, 0, 0, 1});
        lastHalos = batcher.groupCounts[3];
        lastSprites = batcher.groupCounts[0];
    }
    EXPECT_EQ(batcher.queryCount, 256u);
    EXPECT_EQ(lastHalos, 0u);
    EXPECT_EQ(lastSprites, 1u);
}
// Of the first template, the 50 even points below 100 are within its distance of 50. The second
// template has no limit set and keeps all 75 of its points, those at 60 included.
TEST_F(GlowTemplateTest, PointGlowsAreDrawnInBatchesOfTheirTemplateWithinItsDistance)
{
    GlowTemplate& near = NewTemplate();
    Give(near, kGlowSprites, 1);
    near.limits[0][0] = 1.0f;
    near.limits[0][1] = 50.0f;
    GlowTemplate& far = NewTemplate();
    Give(far, kGlowSprites, 1);
    auto list = std::make_unique<RenderList>();
    list->Reset();
    // 150 points alternating between the two templates, the first template's beyond 50 from
    // point 100 on: two batches, each evaluating both templates once.
    for (uint32_t i = 0; i < 150; ++i)
        list->AddPoint(Translation(i < 100 ? 10.0f : 60.0f, 0, 0), HandleOf(i % 2 == 0 ? near : far), 1.0f);
    batcher.SetUp(Workspace(), EffectPrimitiveBatcher::kStorageBytes);
    GlowPass pass = Pass(0);
    EXPECT_EQ(GlowPasses::DrawPointGlows(pass, *list), 50u + 75u);
    // Evaluations are counted per template and batch, not per point: two templates in two batches
    // make four.
    EXPECT_EQ(pass.evaluations, 4u);
}

TEST_F(GlowTemplateTest, ATemplateWithNothingForTheModeIsNotEvaluated)
{
    GlowTemplate& t = NewTemplate();
    Give(t, kGlowSprites, 1);
    auto list = std::make_unique<RenderList>();
    list->Reset();
    list->AddPoint(Translation(1, 0, 0), HandleOf(t), 1.0f);
    uint8_t* area = PassWorkspace::Evaluations(Workspace());
    // A marker pattern over the evaluation area: finding it unchanged afterwards shows that
    // nothing was written there, which a zero count alone would not prove.
    std::memset(area, 0xCD, 64);
    GlowPass pass = Pass(1);
    EXPECT_EQ(GlowPasses::DrawPointGlows(pass, *list), 0u);
    EXPECT_EQ(pass.evaluations, 0u);
    EXPECT_EQ(area[0], 0xCD);
    EXPECT_EQ(area[63], 0xCD);
    EXPECT_EQ(batcher.keyCount, 0u);
}
TEST(VehicleLightCurves, FactorsAndLoopingCurves)
{
    const float settings[6] = {2.0f, 0.0f, 1.0f, 3.0f, 1.5f, 0.5f};
    float f[6];
    // The second argument blends from 1 towards the setting: at 0.5, a setting of 3 gives 1 + (3 -
    // 1) x 0.5 = 2, and a setting of 0 gives 0.5.
    GlowPasses::LightFactors(settings, 0.5f, f);
    const float expected[6] = {1.5f, 0.5f, 1.0f, 2.0f, 1.25f, 0.75f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(f[i], expected[i]) << i;
    // Samples are one time unit apart and the last blends back into the first. At 2.5 the value is
    // halfway from 0.5 to 0, so 0.25; -0.5 wraps to the same place.
    const float curve[3] = {0.0f, 1.0f, 0.5f};
    const struct
    {
        float t, value;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.5f, 0.75f}, {2.5f, 0.25f}, {3.25f, 0.25f}, {-0.5f, 0.25f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(GlowPasses::SampleCurve(curve, 3, c.t), c.value) << c.t;
    // Without a curve the factor is 1, which leaves a brightness unchanged when multiplied in.
    EXPECT_EQ(GlowPasses::SampleCurve(nullptr, 0, 1.0f), 1.0f);
}

TEST(VehicleLightCurves, SeveralCurvesPlayInTurnForTheirWeights)
{
    const float up[2] = {0.0f, 1.0f};
    const float flat[1] = {0.25f};
    const float other[3] = {0.0f, 1.0f, 0.5f};
    // A cycle of 2 + 0 + 1.5: the weightless curve never plays.
    const LightCurve cycle[3] = {{up, 2, 2.0f}, {flat, 1, 0.0f}, {other, 3, 1.5f}};
    // Time is wrapped into the cycle of 3.5, then the weights already played are taken off. At
    // 2.5, 0.5 is left for the third curve, giving 0.5; -0.5 wraps to 3.0, which is 1.0 into that
    // curve.
    const struct
    {
        float t, value;
    } cases[] = {
        {0.0f, 0.0f},  {0.5f, 0.5f}, {1.5f, 0.5f}, // the first curve, looping over its two floats
        {2.0f, 0.0f},  {2.5f, 0.5f}, {3.0f, 1.0f}, // the third from its own start
        {3.5f, 0.0f},  {4.0f, 0.5f},               // the cycle again
        {-0.5f, 1.0f},                             // before the start: the third curve's 1.0
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(GlowPasses::SampleCurveCycle(cycle, 3, c.t), c.value) << c.t;
    // One curve loops on its own, whatever its weight; no curves leave the light as it is.
    EXPECT_FLOAT_EQ(GlowPasses::SampleCurveCycle(cycle + 2, 1, 3.25f), 0.25f);
    EXPECT_EQ(GlowPasses::SampleCurveCycle(nullptr, 0, 1.0f), 1.0f);
    const LightCurve none[2] = {{up, 2, 0.0f}, {other, 3, -1.0f}};
    EXPECT_FLOAT_EQ(GlowPasses::SampleCurveCycle(none, 2, 0.5f), 0.5f) << "no weight: the first loops";
}

// Bits 1 and 7 of the object's mask let two of the three lights through. They share a template, so
// a single evaluation serves both.
TEST_F(GlowTemplateTest, VehicleLightsOfTheTypesSwitchedOnAreDrawnWithTheVehiclesMatrix)
{
    GlowTemplate& t = NewTemplate();
    Give(t, kGlowSprites, 1);
    t.size = 20.0f;
    const VehicleLight lights[3] = {
        {1, 0, {0, 0, 2, 1}, &t, nullptr, 0, 0, 0}, // type 1: factors 0 and 1
        {3, 0, {0, 0, 3, 1}, &t, nullptr, 0, 0, 0}, // switched off by the mask
        {7, 1, {0, 0, 4, 1}, &t, nullptr, 0, 0, 0}, // a night light: factors 4 and 5
    };
    VehicleLightData data;
    ASSERT_TRUE(data.Add(5, lights, 3));
    VehicleLightInputs in;
    in.data = &data;
    // Factors go in pairs, and the second of a pair scales the size: index 1 doubles the type 1
    // light, index 5 halves the night light.
    in.factors[1] = 2.0f;
    in.factors[5] = 0.5f;
    auto list = std::make_unique<RenderList>();
    list->Reset();
    const uint32_t ids[1] = {5};
    list->AddObject(Translation(10, 0, 0), ids, 1, 1.0f, 1.0f, (1u << 1) | (1u << 7), 1);
    GlowPass pass = Pass(0);
    EXPECT_EQ(GlowPasses::DrawVehicleLights(pass, *list, in), 2u);
    ASSERT_EQ(batcher.payloadCount, 2u);
    // The object's translation of 10 plus the element's offset of 1; z comes from the light's own
    // position.
    EXPECT_EQ(batcher.payloads[0].position.x, 11.0f);
    EXPECT_EQ(batcher.payloads[0].position.z, 2.0f);
    // The width of 2 grows by the root of two and by the light's factor: about 5.66 here and 1.41
    // for the night light.
    EXPECT_FLOAT_EQ(batcher.payloads[0].extents.x, 2.0f * 1.4142135f * 2.0f);
    EXPECT_FLOAT_EQ(batcher.payloads[1].extents.x, 2.0f * 1.4142135f * 0.5f);
    EXPECT_EQ(pass.evaluations, 1u);

    // With the lights switched off at night, the night light is too dim to draw.
    batcher.Reset();
    // The switch acts on lights marked as night lights, so the type 1 light is still drawn.
    in.lightSwitch = 0.0f;
    EXPECT_EQ(GlowPasses::DrawVehicleLights(pass, *list, in), 1u);
}

TEST_F(GlowTemplateTest, ACrowdedListDropsFarVehicleLightsAndAFullQueueIsDrawnFirst)
{
    GlowTemplate& t = NewTemplate();
    Give(t, kGlowSprites, 1);
    t.size = 20.0f;
    const VehicleLight light = {1, 0, {0, 0, 0, 1}, &t, nullptr, 0, 0, 0};
    VehicleLightData data;
    ASSERT_TRUE(data.Add(9, &light, 1));
    VehicleLightInputs in;
    in.data = &data;
    auto list = std::make_unique<RenderList>();
    list->Reset();
    const uint32_t ids[3] = {9, 9, 9};
    // 40 objects of three models: 120 lights, a queue and a half; half of them 30 away.
    for (uint32_t i = 0; i < 40; ++i)
        list->AddObject(Translation(i < 20 ? 5.0f : 30.0f, 0, 0), ids, 3, 1.0f, 1.0f, 1u << 1, 1);
    GlowPass pass = Pass(0);
    EXPECT_EQ(GlowPasses::DrawVehicleLights(pass, *list, in), 120u);
    // The 120 lights share one template, so the second evaluation shows that the queue was emptied
    // once on the way.
    EXPECT_EQ(pass.evaluations, 2u);
    // Raises the weight by hand without adding objects. The same list now loses the lights at 30
    // and keeps those at 5: 20 objects x 3 models = 60.
    list->totalWeight = 101;
    batcher.Reset();
    EXPECT_EQ(GlowPasses::DrawVehicleLights(pass, *list, in), 60u);
}
// Stands in for the world's light tables and its light switch. The callbacks capture nothing and
// reach the fixture through the context pointers, so it must outlive the inputs and stay at its
// address.
struct WorldLightsFixture
{
    std::vector<WorldGlowLight> lists[2];
    float switchFactor = 1.0f;
    uint32_t lastFlags = 0, lastLightId = 0;

    WorldLightInputs Inputs()
    {
        WorldLightInputs in;
        in.lights = [](void* c, uint32_t id, uint32_t* count) -> const WorldGlowLight*
        {
            auto* self = static_cast<WorldLightsFixture*>(c);
            // Ids without a list give a null pointer and a zero count, so callers must cope with
            // both.
            if (id >= 2)
            {
                *count = 0;
                return nullptr;
            }
            *count = uint32_t(self->lists[id].size());
            // Points into the vector itself; changing the list while lights are being drawn could
            // leave this pointer dangling.
            return self->lists[id].data();
        };
        in.lightsContext = this;
        in.lightSwitch = [](void* c, uint32_t flags, uint32_t lightId)
        {
            auto* self = static_cast<WorldLightsFixture*>(c);
            self->lastFlags = flags;
            self->lastLightId = lightId;
            return self->switchFactor;
        };
        in.switchContext = this;
        return in;
    }
};

TEST_F(GlowTemplateTest, WorldLightsShowInTheirModesUnlessSwitchedOff)
{
    GlowTemplate& t = NewTemplate();
    Give(t, kGlowSprites, 1);
    Give(t, kGlowMode2, 1);
    WorldLightsFixture world;
    // The first field is a mask of modes, bit 0 for mode 0 and bit 2 for mode 2; the second marks
    // a night light.
    world.lists[0] = {{1u << 0, 0, {0, 1, 0, 1}, &t}, {1u << 2, 0, {0, 2, 0, 1}, &t}};
    world.lists[1] = {{(1u << 0) | (1u << 2), 1, {0, 3, 0, 1}, &t}};
    auto list = std::make_unique<RenderList>();
    list->Reset();
    const KoMathVPU::Vector4 rows[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 0, 0, 1}};
    // Id 7 has no lights and must add nothing to the totals.
    const uint32_t ids[3] = {0, 1, 7};
    list->AddInstance(rows, ids, 3, 42);
    WorldLightInputs in = world.Inputs();

    GlowPass main = Pass(0);
    world.switchFactor = 0.5f;
    // Mode 0 takes the first light of list 0 and the night light of list 1; the light with bit 2
    // alone is passed over.
    EXPECT_EQ(GlowPasses::DrawWorldLights(main, *list, in), 2u);
    EXPECT_EQ(world.lastFlags, 3u);
    EXPECT_EQ(world.lastLightId, 42u);
    ASSERT_EQ(batcher.payloadCount, 2u);
    EXPECT_EQ(batcher.payloads[0].position.x, 6.0f);
    EXPECT_EQ(batcher.payloads[0].position.y, 1.0f);
    // The night light at half: its colour bytes are those of intensity 0.5.
    EXPECT_EQ(batcher.payloads[1].colour, EffectPrimitiveBatcher::EncodeColour({1, 1, 1, 1}, 0.5f));

    batcher.Reset();
    world.switchFactor = 0.001f;
    GlowPass reflection = Pass(2);
    EXPECT_EQ(GlowPasses::DrawWorldLights(reflection, *list, in), 1u)
        << "the switched-off night light is passed over";
}

// The first instance names the list twice, giving 130 lights, and the second adds 65. A batch of
// 128 therefore fills up inside the first instance, and the other 67 lights need a second
// evaluation.
TEST_F(GlowTemplateTest, WorldLightsAreQueuedInBatchesOf128)
{
    GlowTemplate& t = NewTemplate();
    Give(t, kGlowSprites, 1);
    WorldLightsFixture world;
    world.lists[0].assign(65, WorldGlowLight{1u, 0, {0, 0, 0, 1}, &t});
    auto list = std::make_unique<RenderList>();
    list->Reset();
    const KoMathVPU::Vector4 rows[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 9, 1}};
    const uint32_t ids[2] = {0, 0};
    list->AddInstance(rows, ids, 2, 1);
    list->AddInstance(rows, ids, 1, 2);
    GlowPass pass = Pass(0);
    EXPECT_EQ(GlowPasses::DrawWorldLights(pass, *list, world.Inputs()), 195u);
    EXPECT_EQ(pass.evaluations, 2u);
}
} // namespace glow_template_tests
