// The exposure passes through the immediate-drawing context: five four-vertex strips into the
// luminance levels, each with its technique, constants and samplers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/default_allocator.h"
#include "effects/postfx/bloom_passes.h"
#include "effects/postfx/post_fx_renderer.h"
#include "render/device/render_target_set.h"
#include "render/packets/draw_test_support.h"
#include "render/packets/immediate_quad_pass.h"

using KoMathVPU::Vector4;

namespace post_fx_exposure_tests
{
// SetUp creates these sets before each test and TearDown releases them, so the surfaces never
// outlive a test although the objects do. g_l0 to g_l4 serve as the five luminance levels and
// g_previous as level 3 of the slot measured before.
RenderTargetSet g_quarter, g_l0, g_l1, g_l2, g_l3, g_l4, g_previous, g_scene, g_half, g_bloom;
// In static storage like the graphics module's: the sampler slots hold its sampler's 32-bit address.
BloomPasses g_bloomPasses;

// Builds the whole immediate-drawing chain on top of DrawTest: geometry buffers feed the builder,
// the view ties builder and processor together, and the pass is made from the view. The pass stays
// unready until a test calls ReadyPass, which lets one test run without a context.
class ExposureTest : public DrawTest
{
protected:
    // These ids index processor.constants, so Constant(kOffsets) reads back what a draw left under
    // the id registered in SetUp. They must keep matching the Register calls there.
    static constexpr uint32_t kOffset = 8, kRightUp = 9, kOffsets = 10, kCamera = 11, kExposure = 12;
    static constexpr uint8_t kDiffuse = 0, kPrevious = 1;
    void SetUp() override
    {
        // The base goes first because the lines below use what it provides, such as arena and
        // views.
        DrawTest::SetUp();
        geometry = CreateGeometryBuffers(1u << 16, 1024, &arena);
        ASSERT_NE(geometry, nullptr);
        // The same two elements as PostFxVertexLayout::Create: type 2 (three floats) at offset 0
        // for the position and type 1 (two floats) at offset 12 for the texture coordinate.
        layout = MakeDescriptor(
            {VertexElement{0, 0, 0, 2, 0, 255, 255, 1, 0}, VertexElement{0, 0, 12, 1, 0, 255, 255, 6, 0}});
        ASSERT_TRUE(builder.Initialize(8192, 1024, &arena));
        builder.SetGeometryBuffers(geometry);
        builder.SetCommandBuffer(&views.commands);
        // The view takes the builder and the processor's two tables as plain integer addresses, so
        // these fixture members must stay where they are for as long as the view is used.
        view.Initialize(&views, &processor, uintptr_t(&builder), uintptr_t(processor.constants),
                        uintptr_t(processor.samplers));
        // The names the graphics module registers, in order after the eight built-in ids (the
        // registries look names up among the ids registered so far).
        ShaderConstantRegistry& constants = GetShaderConstantRegistry();
        ASSERT_TRUE(constants.Register(kOffset, "gOffsetXYZ", 16));
        ASSERT_TRUE(constants.Register(kRightUp, "gRightUp", 16));
        ASSERT_TRUE(constants.RegisterArray(kOffsets, "g_avSampleOffsets", 16, 16));
        ASSERT_TRUE(constants.Register(kCamera, "TonemapCameraConstants", 16));
        ASSERT_TRUE(constants.Register(kExposure, "TonemapExposureConstants", 16));
        // Cleared here and again in TearDown, so that ids 0 and 1 do not depend on which tests ran
        // before.
        GetSamplerRegistry().Reset();
        ASSERT_TRUE(GetSamplerRegistry().Register(kDiffuse, "DiffuseSampler"));
        ASSERT_TRUE(GetSamplerRegistry().Register(kPrevious, "PrevResultsSampler"));
        // Edge lengths of square targets. The levels shrink by four, 64, 16, 4, 1, and the fifth
        // stays at 1. The offsets expected in the first test depend on g_l2 being 4 texels wide.
        const struct
        {
            RenderTargetSet* set;
            uint32_t size;
        } sizes[] = {{&g_quarter, 128}, {&g_l0, 64}, {&g_l1, 16}, {&g_l2, 4}, {&g_l3, 1}, {&g_l4, 1}, {&g_previous, 1},
                     {&g_scene, 512}, {&g_half, 256}, {&g_bloom, 128}};
        for (const auto& s : sizes)
        {
            RenderTargetSetDescription d{};
            d.width = d.height = s.size;
            d.levels = 1;
            d.layout = kTargetFlat;
            d.colour[0] = {1, 1, 21};
            ASSERT_TRUE(s.set->Create(d));
        }
        // The inputs keep the address of the member, so a later ReadyPass, which assigns into the
        // same object, is seen through it without touching the inputs again.
        in.drawContext = &pass;
        in.blitOffset = {-1.0f, 1.0f, 0.0f, 0.0f};
        in.blitRightUp = {2.0f, -2.0f, 0.0f, 0.0f};
        in.cameraConstants = {0.1f, 0.2f, 0.3f, 0.4f};
        in.exposureConstants = {1.5f, 2.5f, 3.5f, 4.5f};
    }
    void TearDown() override
    {
        for (RenderTargetSet* s :
             {&g_quarter, &g_l0, &g_l1, &g_l2, &g_l3, &g_l4, &g_previous, &g_scene, &g_half, &g_bloom})
            s->Release();
        // The sets are static and the next test uses the same addresses again, so the record of
        // the bound set must not carry over.
        ForgetBoundRenderTargetSet();
        GetSamplerRegistry().Reset();
        // The builder's staging memory and the geometry buffers came from arena, so both are given
        // back before the base fixture is torn down.
        builder.ReleaseStaging(&arena);
        DestroyGeometryBuffers(geometry, &arena);
        DrawTest::TearDown();
    }
    // A material that draws for each of `techniques`.
    Material* MaterialFor(std::initializer_list<uint8_t> techniques)
    {
        PassRecipe recipe;
        recipe.descriptor = layout;
        recipe.drawSamplerIds = {kDiffuse, kPrevious};
        Shader* shader = MakeShader({MakePass(recipe)}, {}, layout);
        // Points each listed technique at pass 0, the only pass of this shader. A technique left
        // out has no pass here, and the tests use that to see which draws disappear.
        for (uint8_t t : techniques)
            shader->techniquePass[t] = 0;
        return MakeMaterial(shader, 7);
    }
    Vector4 Constant(uint32_t id, uint32_t row = 0) const
    {
        // An empty slot gives -99 in all four lanes, a value no test expects, so an unbound
        // constant fails the comparison instead of dereferencing address 0.
        if (processor.constants[id] == 0)
            return Vector4{-99, -99, -99, -99};
        return reinterpret_cast<const Vector4*>(uintptr_t(processor.constants[id]))[row];
    }
    // Returns one label per draw, in draw order. The target is remembered between draws because
    // the device keeps it bound, and 18 is the length of "SetRenderTarget 0 ", so only the surface
    // label remains; other target indices are ignored.
    std::vector<std::string> DrawTargets() const
    {
        std::vector<std::string> out;
        std::string target;
        for (const std::string& line : Since({"SetRenderTarget", "DrawPrimitive"}))
            if (line.rfind("SetRenderTarget 0 ", 0) == 0)
                target = line.substr(18);
            else if (line.rfind("DrawPrimitive", 0) == 0)
                out.push_back(target);
        return out;
    }
    static std::string Target(const RenderTargetSet& set) { return Label(set.targets[0][0].surface.Get()); }
    RenderTargetSet* const levels[5] = {&g_l0, &g_l1, &g_l2, &g_l3, &g_l4};

    RenderPacketProcessor processor;
    GeometryBuffers* geometry = nullptr;
    VertexDescriptor* layout = nullptr;
    ImmediatePrimitiveBuilder builder;
    RenderView view{};
    ImmediateQuadPass pass{nullptr, nullptr};
    ExposureInputs in;

    // Needs the view that SetUp initialised.
    void ReadyPass() { pass = ImmediateQuadPass::ForView(view); }
};

TEST_F(ExposureTest, FiveStripsIntoTheLevelsInOrderWithTheirTechniques)
{
    ReadyPass();
    ASSERT_TRUE(pass.Ready());
    in.exposureMaterial = MaterialFor({0, 39, 40, 41});
    Mark();
    MeasureExposure(levels, &g_previous, &g_quarter, in);
    EXPECT_EQ(DrawTargets(), (std::vector<std::string>{Target(g_l0), Target(g_l1), Target(g_l2), Target(g_l3),
                                                        Target(g_l4)}));
    // What the last draws left in the context: the blit placement, L2's offsets for L3 (4 x 4 box of
    // a 4-texel level), the exposure vectors, L3 on the diffuse sampler and the previous level 3.
    EXPECT_EQ(Constant(kOffset).x, -1.0f);
    EXPECT_EQ(Constant(kRightUp).y, -2.0f);
    // Row 0 is one corner of the box, (0 - 1.5) / 4 = -0.375 on both axes, and row 15 the opposite
    // corner, (3 - 1.5) / 4 = 0.375.
    const Vector4 first = Constant(kOffsets, 0), last = Constant(kOffsets, 15);
    EXPECT_FLOAT_EQ(first.x, -1.5f / 4.0f);
    EXPECT_FLOAT_EQ(first.y, -1.5f / 4.0f);
    EXPECT_FLOAT_EQ(last.x, 1.5f / 4.0f);
    EXPECT_FLOAT_EQ(last.y, 1.5f / 4.0f);
    EXPECT_EQ(Constant(kCamera).z, 0.3f);
    EXPECT_EQ(Constant(kExposure).w, 4.5f);
    // Word 0 of a bound sampler is compared with the low 32 bits of the texture's address; word 1,
    // used in the bloom test below, holds the sampler.
    const auto* diffuse = reinterpret_cast<const uint32_t*>(uintptr_t(processor.samplers[kDiffuse]));
    const auto* previous = reinterpret_cast<const uint32_t*>(uintptr_t(processor.samplers[kPrevious]));
    ASSERT_NE(diffuse, nullptr);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(diffuse[0], uint32_t(uintptr_t(g_l3.Texture(0))));
    EXPECT_EQ(previous[0], uint32_t(uintptr_t(g_previous.Texture(0))));
}

// With a material that knows a single technique, the strips needing another one draw nothing, so
// the surviving targets show who uses what: 39 serves levels 1 and 2, the others one level each.
TEST_F(ExposureTest, EachStepUsesItsOwnTechnique)
{
    ReadyPass();
    const struct
    {
        uint8_t technique;
        std::vector<std::string> drawn;
    } cases[] = {
        {0, {Target(g_l0)}},
        {39, {Target(g_l1), Target(g_l2)}},
        {40, {Target(g_l3)}},
        {41, {Target(g_l4)}},
    };
    for (const auto& k : cases)
    {
        in.exposureMaterial = MaterialFor({k.technique});
        Mark();
        MeasureExposure(levels, &g_previous, &g_quarter, in);
        // The cast prints the technique as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(DrawTargets(), k.drawn) << int(k.technique);
    }
}

TEST_F(ExposureTest, TheBloomChainMeasuresIntoTheCurrentSlotFromThePreviousSlotsLevelThree)
{
    ReadyPass();
    in.exposureMaterial = MaterialFor({0, 39, 40, 41});
    BloomPasses& bloom = g_bloomPasses;
    ASSERT_TRUE(bloom.Create(ko::core::GetDefaultAllocator()));
    PostFxTargetSet t;
    t.halfTarget = &g_half;
    t.quarterTarget = &g_quarter;
    t.bloomTarget = &g_bloom;
    for (uint32_t level = 0; level < 5; ++level)
    {
        t.luminance[level][1] = levels[level];
        t.luminance[level][2] = &g_scene; // the previous slot's other levels are never read
    }
    // Replaces the g_scene set by the loop. If the chain read another level of slot 2, the sampler
    // would hold g_scene's texture and the check below would fail.
    t.luminance[3][2] = &g_previous;
    PostFxParameters p{};
    p.values[8] = 1.0f;
    Mark();
    // With 2 and 1 as the slot arguments, the strips draw into slot 1 of every level and read
    // level 3 of slot 2.
    bloom.Run(t, &g_scene, p, 1.0f, 2, 1, in);
    // Two downsamples, the five exposure strips, the threshold; no level targets, no blur.
    EXPECT_EQ(DrawTargets(), (std::vector<std::string>{Target(g_half), Target(g_quarter), Target(g_l0), Target(g_l1),
                                                        Target(g_l2), Target(g_l3), Target(g_l4), Target(g_bloom)}));
    const auto* previous = reinterpret_cast<const uint32_t*>(uintptr_t(processor.samplers[kPrevious]));
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous[0], uint32_t(uintptr_t(g_previous.Texture(0))));
    // The levels are read through the chain's own sampler when the frame gives none.
    const auto* diffuse = reinterpret_cast<const uint32_t*>(uintptr_t(processor.samplers[kDiffuse]));
    EXPECT_EQ(diffuse[1], uint32_t(uintptr_t(bloom.sampler)));
    // Released in the test because TearDown does not know this object, and only after the checks,
    // which still read bloom.sampler.
    bloom.Release();
}

TEST_F(ExposureTest, NoContextOrAMissingLevelDrawsNothing)
{
    in.exposureMaterial = MaterialFor({0, 39, 40, 41});
    Mark();
    MeasureExposure(levels, &g_previous, &g_quarter, in); // the pass was never made ready
    EXPECT_EQ(Count("DrawPrimitive"), 0u);
    ReadyPass();
    // The hole is in the middle on purpose: levels 0 and 1 are present, yet they are not drawn
    // either, so the levels have to be checked before the first strip.
    RenderTargetSet* const gap[5] = {&g_l0, &g_l1, nullptr, &g_l3, &g_l4};
    MeasureExposure(gap, &g_previous, &g_quarter, in);
    EXPECT_EQ(Count("DrawPrimitive"), 0u);
}
} // namespace post_fx_exposure_tests
