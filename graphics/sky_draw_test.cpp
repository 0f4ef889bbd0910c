#include "graphics/sky_draw.h"

#include <gtest/gtest.h>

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

class SkyDomeDrawTest : public EffectDrawTest
{
protected:
    void SetUp() override
    {
        SetUpDraw(64, 64);
        ShaderConstantRegistry& r = GetShaderConstantRegistry();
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
        layers = reinterpret_cast<KoRaster(*)[4]>(arena.Make<KoRaster>(8));
        for (int set = 0; set < 2; ++set)
            for (int i = 0; i < 4; ++i)
                env.cloudLayers[set][i] = &layers[set][i];
        env.cloudScroll[1] = {0.5f, 0.25f, 0, 0};
        env.cloudRotationDegrees = 90.0f;
    }
    void TearDown() override
    {
        ReleaseSkyDome(renderer->sky);
        EffectDrawTest::TearDown();
    }
    const float* Constant(uint32_t id) const
    {
        return reinterpret_cast<const float*>(uintptr_t(context.constants.values[id]));
    }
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
    EXPECT_EQ(renderer->sky.renderPrimitive->vertexCount, 1080u);
    EXPECT_EQ(renderer->sky.renderPrimitive->primitiveCount, 360u);

    in.secondCloudSet = 1;
    in.lowered = 1;
    ASSERT_TRUE(renderer->DrawSkyDome(in, env));
    EXPECT_EQ(TextureOf(31), uint32_t(uintptr_t(&layers[1][3])));
    EXPECT_EQ(Constant(0)[13], 30.0f);
}

TEST_F(SkyDomeDrawTest, NothingIsDrawnWithoutTheFourCloudLayers)
{
    env.cloudLayers[0][2] = nullptr;
    EXPECT_FALSE(renderer->DrawSkyDome(in, env));
    EXPECT_EQ(ListEntryCount(views.buffers[2]), 0u);
    env.cloudLayers[0][2] = &layers[0][2];
    env.material = nullptr;
    EXPECT_FALSE(renderer->DrawSkyDome(in, env));
    EXPECT_EQ(ListEntryCount(views.buffers[2]), 0u);
}

TEST_F(SkyDomeDrawTest, TheSkysDepthStencilStatesMarkTheStencilOnlyWhenAsked)
{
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
    auto index = [](const Calls& calls, const std::string& call) -> int
    {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == call)
                return int(i);
        return -1;
    };
    const struct
    {
        bool mark;
        const char* stencilOn;
        bool cullOff;
    } cases[] = {{true, "SetRenderState 52 1", false}, {false, nullptr, true}};
    for (const auto& c : cases)
    {
        ResetStateBlocks(false);
        Mark();
        ASSERT_TRUE(renderer->DrawSky(in, env, c.mark));
        const Calls calls = Since({"SetRenderState"});
        if (c.stencilOn != nullptr)
        {
            const int on = index(calls, c.stencilOn);
            ASSERT_GE(on, 0);
            EXPECT_GT(index(calls, "SetRenderState 52 0"), on) << "the stencil goes off after the dome";
        }
        else
        {
            EXPECT_EQ(index(calls, "SetRenderState 52 1"), -1);
        }
        EXPECT_EQ(index(calls, "SetRenderState 22 1") >= 0, c.cullOff);
        EXPECT_EQ(Device().renderStates[52], 0u);
        EXPECT_EQ(GetGraphicsStateCache().depthStencilLocked, 0u);
        EXPECT_EQ(GetGraphicsStateCache().rasterizerLocked, 0u);
        EXPECT_EQ(GetGraphicsStateCache().currentDepthStencil, SkyDepthStencilState(false));
    }
    const uint32_t submitted = ListEntryCount(views.buffers[2]);
    EXPECT_EQ(submitted, 2u);
    // Without the sky material nothing is drawn and no state is touched.
    env.material = nullptr;
    Mark();
    EXPECT_FALSE(renderer->DrawSky(in, env, true));
    EXPECT_TRUE(Since({"SetRenderState"}).empty());
    EXPECT_EQ(ListEntryCount(views.buffers[2]), submitted);
}
} // namespace sky_draw_tests
