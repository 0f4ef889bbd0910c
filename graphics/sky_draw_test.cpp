/*
 * Runs the dome draw and the full sky draw against a test device and checks what they leave
 * behind: draw-list entries, constant and sampler slots, recorded render-state calls and the star
 * renderer's counters. One fixture prepares a complete, drawable pair of inputs, and the drawing
 * tests change the fields they are about before each draw. Tests that go through DrawSky build the
 * preset state blocks first; those that call DrawSkyDome directly do not.
 */
#include "graphics/sky_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/effect_draw_test_support.h"
#include "graphics/graphics_renderer.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/device/state_blocks.h"

namespace sky_draw_tests
{
using KoMathVPU::Vector4;

// The two input structs hold raw pointers into the other members and the arena, so SetUp has to
// wire them before a draw and the members have to outlive it.
class SkyDomeDrawTest : public EffectDrawTest
{
protected:
    void SetUp() override
    {
        SetUpDraw(64, 64);
        ShaderConstantRegistry& r = GetShaderConstantRegistry();
        // Id 8 takes the eye, 125 the scroll of layer 1, and 117 to 119, 121 and 128 to 132 the
        // environment vectors that the tests read back.
        for (uint32_t id : {8u, 117u, 118u, 119u, 121u, 124u, 125u, 126u, 127u, 128u, 129u, 130u, 131u, 132u})
            ASSERT_TRUE(r.Register(id, "sky", 16));
        renderer = std::make_unique<GraphicsRenderer>();
        ASSERT_TRUE(InitSkyDome(renderer->sky, &arena));
        context.Initialize(&views.commands);
        view.Initialize(&views, &context, uintptr_t(&builder), 0, 0);
        in.view = &view;
        in.constants = &context;
        in.eye = {1, 50, 3, 1};
        in.slot = 2;
        env.material = material;
        // One block of eight rasters seen as [2][4], so layers[1][3] is the last of them. Each has
        // its own address, which lets a test tell exactly which layer reached a sampler.
        layers = reinterpret_cast<KoRaster(*)[4]>(arena.Make<KoRaster>(8));
        for (int set = 0; set < 2; ++set)
            for (int i = 0; i < 4; ++i)
                env.cloudLayers[set][i] = &layers[set][i];
        // With the 90 degree rotation this layer's x should arrive as 0.5 - 90 / 360 = 0.25, while
        // its y stays at 0.25.
        env.cloudScroll[1] = {0.5f, 0.25f, 0, 0};
        env.cloudRotationDegrees = 90.0f;
    }
    void TearDown() override
    {
        // The dome was made from the base fixture's arena, so it is released before the base tears
        // down.
        ReleaseSkyDome(renderer->sky);
        EffectDrawTest::TearDown();
    }
    // The context keeps an address per constant id, not the value, so the result points at the
    // floats themselves.
    const float* Constant(uint32_t id) const
    {
        return reinterpret_cast<const float*>(uintptr_t(context.constants.values[id]));
    }
    // A sampler slot holds the address of a record whose first 32-bit word is the raster's
    // address. An unbound slot reads as 0.
    uint32_t TextureOf(uint32_t sampler) const
    {
        const auto* p = reinterpret_cast<const uint32_t*>(uintptr_t(context.samplers.values[sampler]));
        return p != nullptr ? p[0] : 0;
    }

    std::unique_ptr<GraphicsRenderer> renderer;
    RenderContext context{};
    RenderView view{};
    // In the test arena: sampler slots hold 32-bit addresses.
    KoRaster (*layers)[4] = nullptr;
    SkyViewInputs in{};
    SkyDrawInputs env{};
};

TEST_F(SkyDomeDrawTest, BindsTheCloudsAndGradientsAndSubmitsTheDome)
{
    // Parity 1 selects gradient slot 1, so a draw that ignored parity and bound slot 0 would show
    // up below.
    renderer->sky.gradients.parity = 1;
    ASSERT_TRUE(renderer->DrawSkyDome(in, env));
    EXPECT_EQ(ListEntryCount(views.buffers[2]), 1u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(TextureOf(28 + i), uint32_t(uintptr_t(&layers[0][i]))) << i;
    EXPECT_EQ(TextureOf(33), uint32_t(uintptr_t(renderer->sky.gradients.textures[1][0])));
    EXPECT_EQ(TextureOf(34), uint32_t(uintptr_t(renderer->sky.gradients.textures[1][1])));
    // The dome sits on the eye; layer B's scroll carries the rotation times -1/360.
    EXPECT_EQ(Constant(0)[13], 50.0f);
    EXPECT_EQ(Constant(8)[0], 1.0f);
    EXPECT_FLOAT_EQ(Constant(125)[0], 0.25f);
    EXPECT_EQ(Constant(125)[1], 0.25f);
    // 360 separate triangles of three vertices each give 1080.
    EXPECT_EQ(renderer->sky.renderPrimitive->vertexCount, 1080u);
    EXPECT_EQ(renderer->sky.renderPrimitive->primitiveCount, 360u);

    in.secondCloudSet = 1;
    in.lowered = 1;
    ASSERT_TRUE(renderer->DrawSkyDome(in, env));
    EXPECT_EQ(TextureOf(31), uint32_t(uintptr_t(&layers[1][3])));
    // Element 13 is row 3, column 1 of the matrix, the height of the dome: the eye's 50 less the
    // lowering of 20.
    EXPECT_EQ(Constant(0)[13], 30.0f);
}

// Every environment vector reaches its own register: each given a value no other has.
TEST_F(SkyDomeDrawTest, EveryEnvironmentVectorReachesItsOwnConstant)
{
    // Pairing a member pointer with its register id lets one table drive both the writing and the
    // reading loop.
    struct Case
    {
        Vector4 SkyDrawInputs::*field;
        uint32_t id;
    };
    const Case cases[] = {{&SkyDrawInputs::skyScale, 117},
                          {&SkyDrawInputs::domeRanges, 118},
                          {&SkyDrawInputs::textureScaleAndOffsets, 119},
                          {&SkyDrawInputs::keyLightDirAndXZLength, 121},
                          {&SkyDrawInputs::cloudParams, 128},
                          {&SkyDrawInputs::cloudParams2, 129},
                          {&SkyDrawInputs::baseCloudColour, 130},
                          {&SkyDrawInputs::secondaryCloudColour, 131},
                          {&SkyDrawInputs::sunColour, 132}};
    // The first field gets 1, 1.25, 1.5, 1.75, the second starts at 2, and so on, so two swapped
    // registers cannot pass. The checking loop restarts v at 1 and has to walk the table in the
    // same order.
    float v = 1.0f;
    for (const Case& c : cases)
    {
        env.*c.field = Vector4{v, v + 0.25f, v + 0.5f, v + 0.75f};
        v += 1.0f;
    }
    ASSERT_TRUE(renderer->DrawSkyDome(in, env));
    v = 1.0f;
    for (const Case& c : cases)
    {
        const float* value = Constant(c.id);
        ASSERT_NE(value, nullptr) << c.id;
        EXPECT_EQ(value[0], v) << c.id;
        EXPECT_EQ(value[3], v + 0.75f) << c.id;
        v += 1.0f;
    }
}

TEST_F(SkyDomeDrawTest, NothingIsDrawnWithoutTheFourCloudLayers)
{
    env.cloudLayers[0][2] = nullptr;
    EXPECT_FALSE(renderer->DrawSkyDome(in, env));
    EXPECT_EQ(ListEntryCount(views.buffers[2]), 0u);
    // Put the layer back, so that the missing material alone causes the second refusal.
    env.cloudLayers[0][2] = &layers[0][2];
    env.material = nullptr;
    EXPECT_FALSE(renderer->DrawSkyDome(in, env));
    EXPECT_EQ(ListEntryCount(views.buffers[2]), 0u);
}

TEST_F(SkyDomeDrawTest, TheSkysDepthStencilStatesMarkTheStencilOnlyWhenAsked)
{
    // Stencil operations in Direct3D 9 numbering: 1 keeps, 3 replaces. Depth-fail keeps in both
    // states, so sky pixels hidden behind geometry are not marked.
    const struct
    {
        bool mark;
        uint32_t fail, depthFail, pass, enable;
    } cases[] = {{true, 3, 1, 3, 1}, {false, 1, 1, 1, 0}};
    for (const auto& c : cases)
    {
        const DepthStencilState& s = *SkyDepthStencilState(c.mark);
        EXPECT_EQ(s.zEnable, 1u);
        EXPECT_EQ(s.zWriteEnable, 0u);
        EXPECT_EQ(s.zFunc, 4u); // less or equal
        EXPECT_EQ(s.stencilEnable, c.enable);
        EXPECT_EQ(s.stencilFail, c.fail);
        EXPECT_EQ(s.stencilZFail, c.depthFail);
        EXPECT_EQ(s.stencilPass, c.pass);
        EXPECT_EQ(s.stencilFunc, 8u); // always
        EXPECT_EQ(s.stencilRef, 0u);
        EXPECT_EQ(s.stencilWriteMask, 0xFFFFFFFFu);
    }
}

TEST_F(SkyDomeDrawTest, DrawSkyMarksTheStencilAroundTheDomeAndLeavesTheLocksOpen)
{
    BuildPresetStateBlocks();
    // Position of the first call that matches the whole string, or -1 when there is none.
    auto index = [](const Calls& calls, const std::string& call) -> int
    {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == call)
                return int(i);
        return -1;
    };
    // Render state 52 is Direct3D 9's stencil enable and 22 its cull mode, where 1 means no
    // culling.
    const struct
    {
        bool mark;
        const char* stencilOn;
        bool cullOff;
    } cases[] = {{true, "SetRenderState 52 1", false}, {false, nullptr, true}};
    for (const auto& c : cases)
    {
        // The reset comes before the mark, so the calls it may issue are not counted as DrawSky's.
        ResetStateBlocks(false);
        Mark();
        ASSERT_TRUE(renderer->DrawSky(in, env, c.mark));
        const Calls calls = Since({"SetRenderState"});
        if (c.stencilOn != nullptr)
        {
            // Since index finds the first match, the comparison below also fails if a stencil-off
            // call came before this stencil-on call.
            const int on = index(calls, c.stencilOn);
            ASSERT_GE(on, 0);
            EXPECT_GT(index(calls, "SetRenderState 52 0"), on) << "the stencil goes off after the dome";
        }
        else
        {
            EXPECT_EQ(index(calls, "SetRenderState 52 1"), -1);
        }
        EXPECT_EQ(index(calls, "SetRenderState 22 1") >= 0, c.cullOff);
        // Both cases have to end alike: stencil off, both locks open and the non-marking state
        // current, whichever state the dome used.
        EXPECT_EQ(Device().renderStates[52], 0u);
        EXPECT_EQ(GetGraphicsStateCache().depthStencilLocked, 0u);
        EXPECT_EQ(GetGraphicsStateCache().rasterizerLocked, 0u);
        EXPECT_EQ(GetGraphicsStateCache().currentDepthStencil, SkyDepthStencilState(false));
    }
    // One dome entry for each of the two successful draws above. The refused draw below must leave
    // this count as it is.
    const uint32_t submitted = ListEntryCount(views.buffers[2]);
    EXPECT_EQ(submitted, 2u);
    // Without the sky material nothing is drawn and no state is touched.
    env.material = nullptr;
    Mark();
    EXPECT_FALSE(renderer->DrawSky(in, env, true));
    EXPECT_TRUE(Since({"SetRenderState"}).empty());
    EXPECT_EQ(ListEntryCount(views.buffers[2]), submitted);
}

TEST_F(SkyDomeDrawTest, TheCelestialRecordIsDrawnOnlyWithItsFlagAndAboveTheBrightnessFloor)
{
    BuildPresetStateBlocks();
    // Row i is (i + 1, 0.5, 0.25, i), so x and w identify the row a result came from.
    for (int i = 0; i < 4; ++i)
        in.viewProjection.rows[i] = Vector4{float(i + 1), 0.5f, 0.25f, float(i)};
    // Length 2 on purpose: without normalising, the second row checked below would hold 6 and 4
    // instead of 3 and 2.
    env.sunDirection = Vector4{0.0f, 0.0f, 2.0f, 0.0f};
    // The floor itself is excluded: 0.01 draws nothing and 0.0100001 does. With the flag off even
    // 0.9 draws nothing.
    const struct
    {
        uint8_t flag;
        float brightness;
        uint32_t draws;
    } cases[] = {{1, 0.5f, 1}, {1, 0.01f, 0}, {1, 0.0100001f, 1}, {0, 0.9f, 0}};
    for (const auto& c : cases)
    {
        // The request counter keeps growing across cases, so each one compares against its own
        // starting value.
        const uint32_t before = renderer->sky.stars.requests;
        in.celestial = c.flag;
        env.celestialBrightness = c.brightness;
        // Still true when the stars are skipped, because the dome has been drawn.
        ASSERT_TRUE(renderer->DrawSky(in, env, false));
        EXPECT_EQ(renderer->sky.stars.requests - before, c.draws) << c.brightness;
    }
    // This is the third case's brightness, as the fourth made no request to replace it.
    EXPECT_EQ(renderer->sky.stars.lastIntensity, 0.0100001f);
    // Up is the sun direction made unit: the transform's second row is the view-projection's
    // third row.
    const KoMathVPU::Matrix44& t = renderer->sky.stars.lastViewProjection;
    EXPECT_FLOAT_EQ(t.rows[1].x, 3.0f);
    EXPECT_FLOAT_EQ(t.rows[1].w, 2.0f);
    EXPECT_FLOAT_EQ(t.rows[3].x, 4.0f); // no translation: the sky is centred on the viewer
    // Without a sky material nothing at all is drawn.
    const uint32_t before = renderer->sky.stars.requests;
    env.material = nullptr;
    EXPECT_FALSE(renderer->DrawSky(in, env, false));
    EXPECT_EQ(renderer->sky.stars.requests, before);
}

TEST_F(SkyDomeDrawTest, TheSunOrMoonSpriteIsAFourCornerStripDrawnAtOnce)
{
    BuildPresetStateBlocks();
    // The fixture does not register the sprite shader's constant, so this test does it before
    // drawing.
    ASSERT_TRUE(GetShaderConstantRegistry().Register(105, "gVfxConstants", 16));
    RenderPacketProcessor processor{};
    in.processor = &processor;
    in.commands = &views.commands;
    env.sunMoonMaterial = material;
    env.sunMoonConstants = Vector4{0.5f, 2.0f, 0.0f, 0.0f};
    env.sunMoonColour = 0x80FF2010u;

    // No sprite texture: no strip.
    Mark();
    ASSERT_TRUE(renderer->DrawSky(in, env, false));
    EXPECT_TRUE(Since({"DrawPrimitive"}).empty());

    KoRaster sprite{};
    env.sunMoonSprite = &sprite;
    Mark();
    ASSERT_TRUE(renderer->DrawSky(in, env, false));
    const Calls draws = Since({"DrawPrimitive"});
    ASSERT_EQ(draws.size(), 1u);
    // Searching backwards from position 0 is a prefix test, which leaves the call's other
    // arguments open.
    EXPECT_EQ(draws[0].rfind("DrawPrimitive 5 ", 0), 0u) << draws[0]; // a triangle strip
    EXPECT_EQ(Constant(105)[0], 0.5f);
    EXPECT_EQ(Constant(105)[1], 2.0f);
    // The strip bypasses the draw list, so the processor itself must hold the same constant
    // address as the context.
    EXPECT_EQ(processor.constants[105], context.constants.values[105]);
    // Corners lie on the zenith distance along the sun's direction (straight up by default),
    // half size 0.05 each way: x and z of the first corner are -50 from the eye.
    const auto* v = reinterpret_cast<const float*>(VertexData());
    // The eye is at (1, 50, 3) and the sprite 1000 above it, and 0.05 * 1000 gives the half size
    // of 50. The absolute values accept a corner on either side of the centre.
    EXPECT_FLOAT_EQ(v[1], 50.0f + 1000.0f);
    EXPECT_FLOAT_EQ(std::fabs(v[0] - 1.0f), 50.0f);
    EXPECT_FLOAT_EQ(std::fabs(v[2] - 3.0f), 50.0f);
    // The strip is not drawn without the means to draw it at once.
    in.processor = nullptr;
    Mark();
    ASSERT_TRUE(renderer->DrawSky(in, env, false));
    EXPECT_TRUE(Since({"DrawPrimitive"}).empty());
}
} // namespace sky_draw_tests
