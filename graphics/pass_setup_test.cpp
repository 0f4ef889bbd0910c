/*
 * Checks the background choice as a plain function, then drives a renderer through cascade setup,
 * view buckets and the frame rings. The device tests follow one pattern: Mark, one renderer call,
 * then a comparison of the device calls recorded since that mark, written out as text. The one
 * static target set serves as the atlas for both drawing tests and is released after each test, so
 * each of them creates it with its own size.
 */
#include "graphics/pass_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/frame_test_support.h"
#include "render/device/device_constants.h"
#include "render/device/render_target_set.h"
#include "render/device/state_blocks.h"

namespace pass_setup_tests
{
using KoMathVPU::Vector4;

// Static storage: the surface sets hold 32-bit addresses of the set's target records.
RenderTargetSet g_atlas;

TEST(MainBackground, SkyBlueByBrightnessUnlessTheCustomSwitchIsSet)
{
    // Four distinct components, so a swapped or dropped one shows. The custom colour must come
    // back unscaled, even at brightness 0, while the sky blue scales: 0.72 x 0.5 = 0.36.
    const Vector4 custom{0.1f, 0.2f, 0.3f, 0.4f};
    const struct
    {
        bool customSwitch;
        float brightness;
        Vector4 expected;
    } cases[] = {
        {false, 1.0f, {0.72f, 0.83f, 0.89f, 0.0f}},
        {false, 0.5f, {0.36f, 0.415f, 0.445f, 0.0f}},
        {true, 1.0f, {0.1f, 0.2f, 0.3f, 0.4f}},
        {true, 0.0f, {0.1f, 0.2f, 0.3f, 0.4f}},
    };
    for (const auto& t : cases)
    {
        const Vector4 v = MainBackgroundColour(t.customSwitch, t.brightness, custom);
        EXPECT_FLOAT_EQ(v.x, t.expected.x) << t.customSwitch << t.brightness;
        EXPECT_FLOAT_EQ(v.y, t.expected.y);
        EXPECT_FLOAT_EQ(v.z, t.expected.z);
        EXPECT_FLOAT_EQ(v.w, t.expected.w);
    }
}

class PassSetupTest : public RendererFrameTest
{
protected:
    // The static set outlives the fixture, so it is released and forgotten as the bound set before
    // the base teardown runs.
    void TearDown() override
    {
        g_atlas.Release();
        ForgetBoundRenderTargetSet();
        RendererFrameTest::TearDown();
    }
};

TEST_F(PassSetupTest, TheThirdCascadeOfATallAtlasDrawsIntoItsLastThird)
{
    // 512 x 1536 is three 512-pixel squares on top of each other, so cascade i starts at y = i x
    // 512 and the viewport is square.
    RenderTargetSetDescription d{};
    d.width = 512;
    d.height = 1536;
    d.levels = 1;
    d.layout = kTargetFlat;
    d.colour[0] = {1, 1, kFormatA8R8G8B8};
    ASSERT_TRUE(g_atlas.Create(d));
    const struct
    {
        uint32_t cascade, y;
    } cases[] = {{0, 0}, {1, 512}, {2, 1024}};
    for (const auto& t : cases)
    {
        Mark();
        renderer->BeginShadowCascade(t.cascade, true, &g_atlas);
        const auto& v = Device().viewport;
        EXPECT_EQ(v.x, 0u) << t.cascade;
        EXPECT_EQ(v.y, t.y) << t.cascade;
        EXPECT_EQ(v.width, 512u);
        EXPECT_EQ(v.height, 512u);
        EXPECT_FLOAT_EQ(v.maxZ, 1.0f);
        // Depth to 1.0, stencil to 0.
        EXPECT_EQ(Since({"Clear"}), (std::vector<std::string>{"Clear 0 6 0x00000000 1 0"}));
    }
    // Cascade 3 would start at y = 1536, the atlas's full height, so nothing may be cleared for
    // it.
    Mark();
    renderer->BeginShadowCascade(3, true, &g_atlas);
    EXPECT_EQ(Count("Clear"), 0u);
}

TEST_F(PassSetupTest, ViewBucketsClearTheirTargetDrawTheirListsAndFlipCullOnlyForTheCall)
{
    RenderTargetSetDescription d{};
    d.width = 64;
    d.height = 64;
    d.levels = 1;
    d.layout = kTargetFlat;
    d.colour[0] = {1, 1, kFormatA8R8G8B8};
    ASSERT_TRUE(g_atlas.Create(d));
    GraphicsRenderer& r = *renderer;
    r.BeginFrame(0);
    // The marks are zeroed after BeginFrame, so a 1 found later comes from DrawViewBuckets.
    for (uint32_t i = 0; i < r.renderLists.slotCount; ++i)
        r.renderLists.used[i] = 0;
    r.directLists.used[2] = r.directLists.used[11] = 0;

    // The jobs stay at kNoViewList, so the request names no merge job to wait for.
    ViewBucketsRequest q;
    q.bindAndClear = 1;
    q.draw = 1;
    q.target = &g_atlas;
    q.lists[0] = 24;
    q.lists[1] = 28;
    q.lists[2] = 30;
    q.clearDepth = 1;
    q.directSlot2 = 1;
    q.directSlot11 = 1;
    q.swapCull = 1;
    Mark();
    r.DrawViewBuckets(q);
    // Colour, depth and stencil go in one clear here, with the stencil at 255 where a shadow
    // cascade uses 0.
    EXPECT_EQ(Since({"Clear"}), (std::vector<std::string>{"Clear 0 7 0xFF000000 1 255"}));
    // The request asked for swapped culling, so a 0 here means the call put the direction back
    // before returning.
    EXPECT_EQ(SwapCullDirection, 0);
    EXPECT_EQ(r.renderLists.used[24], 1);
    EXPECT_EQ(r.renderLists.used[28], 1);
    EXPECT_EQ(r.renderLists.used[30], 1);
    EXPECT_EQ(r.directLists.used[11], 1);
    EXPECT_EQ(r.directLists.used[2], 1);

    // Direct slot 2 goes with list 28 only; without clear-depth only colour is cleared.
    r.directLists.used[2] = 0;
    // directSlot2 is still 1 in the request. Only the change from 28 to 33 in the second place
    // keeps slot 2 undrawn.
    q.lists[1] = 33;
    q.lists[2] = kNoViewList;
    q.clearDepth = 0;
    Mark();
    r.DrawViewBuckets(q);
    EXPECT_EQ(Since({"Clear"}), (std::vector<std::string>{"Clear 0 1 0xFF000000 1 0"}));
    EXPECT_EQ(r.directLists.used[2], 0);
    EXPECT_EQ(r.renderLists.used[33], 1);

    // The list-drawing switch off leaves the render lists alone, not the direct ones.
    r.passSetup.listDrawing = 0;
    r.renderLists.used[40] = 0;
    r.directLists.used[11] = 0;
    // List 40 is unused so far, so its mark staying 0 shows that the switch was obeyed. Slot 11
    // was reset above for the opposite check.
    q.lists[0] = 40;
    q.bindAndClear = 0;
    Mark();
    r.DrawViewBuckets(q);
    EXPECT_EQ(Count("Clear"), 0u);
    EXPECT_EQ(r.renderLists.used[40], 0);
    EXPECT_EQ(r.directLists.used[11], 1);
}

TEST_F(PassSetupTest, TheFrameRingsComeRoundTogetherAfterFiveFrames)
{
    GraphicsRenderer& r = *renderer;
    // AdvanceFrameRings also moves the fog gradient and both geometry pools, so they are created
    // before the first advance.
    ASSERT_TRUE(r.CreateGradientRing(r.fogGradient, &arena, kFogGradientTexels, kFogGradientSlots,
                                     kFormatA16B16G16R16F));
    LowArena poolMemory{16u << 20};
    ASSERT_TRUE(r.geometryPools[0].Initialize(&poolMemory));
    ASSERT_TRUE(r.geometryPools[1].Initialize(&poolMemory));
    r.passSetup.toneMapLength = 2;
    uint32_t rounds = 0;
    // The rings of five are back at 0 after frame 5, while the parity, with a period of two, ends
    // at 1.
    for (int frame = 1; frame <= 5; ++frame)
    {
        rounds = r.AdvanceFrameRings();
        EXPECT_EQ(r.passSetup.parityB, uint32_t(frame % 2)) << frame;
        EXPECT_EQ(r.passSetup.ringA, uint32_t(frame % 5)) << frame;
        EXPECT_EQ(r.fogGradient.index, uint32_t(frame % 5)) << frame;
        EXPECT_EQ(r.geometryPools[0].current, uint32_t(frame % 5)) << frame;
        // The index alone is not enough: the pool's builder must also point at the pair of the new
        // index.
        EXPECT_EQ(r.geometryPools[1].builder.geometry, r.geometryPools[1].pairs[frame % 5]) << frame;
    }
    // A ring of two completes twice in five frames.
    EXPECT_EQ(rounds, 2u);
    r.passSetup.toneMapLength = 0; // taken as one
    // With a length of one each advance completes a round, so the count goes from 2 to 3 and then
    // 4.
    EXPECT_EQ(r.AdvanceFrameRings(), 3u);
    EXPECT_EQ(r.AdvanceFrameRings(), 4u);
    // The render step's last graphics call moves them on.
    const uint32_t ringA = r.passSetup.ringA;
    graphics->EndGraphicsRender();
    EXPECT_EQ(r.passSetup.ringA, (ringA + 1) % 5);
    EXPECT_EQ(r.passSetup.toneMapRounds, 5u);
    // The pools took their memory from poolMemory, a local of this test, so they are unloaded
    // before it goes out of scope.
    GraphicsRenderer::ReleaseGradientRing(r.fogGradient);
    r.geometryPools[0].Unload();
    r.geometryPools[1].Unload();
}
} // namespace pass_setup_tests
