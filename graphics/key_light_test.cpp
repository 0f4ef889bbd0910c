/*
 * Checks how DrawKeyLight chooses materials and targets, switches its light state and shows its
 * debug views, without running a real light renderer. The fixture replaces both hooks with
 * recorders that write into Seen, and the tests call Draw and then compare the recorded requests,
 * state bytes and textures. The G-buffer is zeroed, so its textures are absent and what is tested
 * is the control flow, not any image.
 */
#include "graphics/key_light.h"

#include <gtest/gtest.h>

#include "graphics/pass_setup.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/render_states.h"

#include <vector>

#include "graphics/frame_test_support.h"
#include "render/device/raster.h"
#include "render/device/render_target_set.h"

namespace key_light_tests
{
using KoMathVPU::Vector4;

TEST(KeyLightMaterial, FirstMatchAndTarget)
{
    // Modes 3 and 8 are the two ends of the single-cascade range and 9 is the first mode past it.
    // The rows with several flags set pin the priority: mode 5 with all of them gives material 27
    // yet keeps target 4.
    const struct
    {
        uint32_t mode;
        bool noShadow, lowQuality, projected;
        uint32_t material, target;
    } cases[] = {
        {0, false, false, false, 21, 3}, {0, true, false, false, 23, 3},  {3, true, false, false, 25, 3 + 1},
        {8, false, false, false, 25, 4}, {9, false, false, false, 21, 3}, {1, false, true, false, 21, 3},
        {0, true, false, true, 26, 3},   {5, true, true, true, 27, 4},    {2, false, true, true, 27, 3},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(KeyLightMaterialIndex(c.mode, c.noShadow, c.lowQuality, c.projected), c.material)
            << c.mode << c.noShadow << c.lowQuality << c.projected;
        EXPECT_EQ(KeyLightTargetEntry(c.mode), c.target) << c.mode;
    }
}

// What the replaced hooks saw. The state bytes are copied during the call because DrawKeyLight
// restores them before it returns, when a test could no longer observe them.
struct Seen
{
    std::vector<KeyLightRequest> requests;
    std::vector<uint8_t> stateDuringCall;
    std::vector<const KoRaster*> quadTextures;
    // Gives the render hook, a plain function without captures, a way to the renderer's live
    // switches.
    const KeyLightSwitches* switches = nullptr;
};

class KeyLightTest : public RendererFrameTest
{
protected:
    void SetUp() override
    {
        RendererFrameTest::SetUp();
        // The four constants the debug view writes, each one vector of 16 bytes.
        ASSERT_TRUE(GetShaderConstantRegistry().Register(85, "gOffsetXYZ", 16));
        ASSERT_TRUE(GetShaderConstantRegistry().Register(86, "gRightUp", 16));
        ASSERT_TRUE(GetShaderConstantRegistry().Register(35, "HDRConstants", 16));
        ASSERT_TRUE(GetShaderConstantRegistry().Register(113, "HDRToneMapping", 16));
        renderer->BeginFrame(0);
        seen.switches = &renderer->keyLight;
        renderer->keyLightHooks.context = &seen;
        renderer->keyLightHooks.render = [](void* c, const KeyLightRequest& r)
        {
            auto* s = static_cast<Seen*>(c);
            s->requests.push_back(r);
            s->stateDuringCall.assign(s->switches->lightState, s->switches->lightState + 3);
            // A value DrawKeyLight does not produce by itself, so seeing it returned proves that
            // the hook's result is passed through.
            return 7u;
        };
        renderer->keyLightHooks.drawQuad =
            [](void* c, RenderView*, RenderContext*, const Material*, const KoRaster* texture)
        { static_cast<Seen*>(c)->quadTextures.push_back(texture); };
        gbuffer = std::make_unique<RenderTargetSet>();
        // With every byte zero no attachment has a texture, so DrawKeyLight sees null for each
        // channel.
        std::memset(static_cast<void*>(gbuffer.get()), 0, sizeof *gbuffer);
    }
    uint32_t Draw(uint32_t mode)
    {
        // Words 1 and 2, depth scale 4 and extra 3 are distinct from one another, so a swapped
        // argument would show in the request.
        return renderer->DrawKeyLight(&renderer->frame.views[0], mode, &renderer->frame.globalContext,
                                      gbuffer.get(), nullptr, 1, 2, 4.0f, false, false, false, 3);
    }
    Seen seen;
    std::unique_ptr<RenderTargetSet> gbuffer;
};

TEST_F(KeyLightTest, TheLightStateBytesTakeTheModesSwitchForTheCallOnly)
{
    KeyLightSwitches& k = renderer->keyLight;
    k.lightState[0] = 5;
    k.lightState[1] = 6;
    k.lightState[2] = 7;
    // The switches differ from each other and from the bytes above, so the value seen during the
    // call tells which switch was used.
    k.modeSwitches[0] = 30;
    k.modeSwitches[1] = 20;
    k.modeSwitches[2] = 10;
    const struct
    {
        uint32_t mode;
        uint8_t during;
    } cases[] = {{0, 5}, {1, 10}, {2, 20}, {3, 30}, {8, 30}, {9, 5}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(Draw(c.mode), 7u);
        EXPECT_EQ(seen.stateDuringCall[0], c.during) << c.mode;
        // Modes 0 and 9 have no switch and keep the third byte's own 7; the other modes show their
        // switch in this byte as well as in the first.
        EXPECT_EQ(seen.stateDuringCall[2], c.mode == 0 || c.mode == 9 ? 7 : c.during) << c.mode;
        EXPECT_EQ(k.lightState[0], 5u);
        EXPECT_EQ(k.lightState[1], 6u);
        EXPECT_EQ(k.lightState[2], 7u);
        EXPECT_EQ(seen.requests.back().targetEntry, KeyLightTargetEntry(c.mode));
        EXPECT_EQ(seen.requests.back().words[1], 2u);
        EXPECT_EQ(seen.requests.back().extra, 3u);
    }
    EXPECT_TRUE(seen.quadTextures.empty()) << "no debug view while it is off";
}

TEST_F(KeyLightTest, OnlyModeZeroAppliesTheKeyLightsDepthAndRasterBlocks)
{
    DepthStencilState depth{};
    depth.zFunc = 4;
    RasterizerState raster{3, 2, 0, 0, 0xFFFFFFFFu, 1, 1, 0, 0, 0, 1};
    BlendState blend{};
    // A blend block with id 43 is supplied here, so the unchanged blend id below shows that
    // DrawKeyLight leaves it out.
    renderer->passSetup.keyLight = PassStateBlocks{&depth, &raster, &blend, {41, 42, 43}};
    GraphicsStateCache& cache = GetGraphicsStateCache();
    const struct
    {
        uint32_t mode;
        bool applied;
    } cases[] = {{1, false}, {3, false}, {0, true}, {9, false}};
    for (const auto& c : cases)
    {
        // Set afresh for each case: mode 0 leaves 41 and 42 behind, which would otherwise still be
        // there when mode 9 is checked.
        cache.lastDepthStencilId = cache.lastRasterizerId = cache.lastBlendId = 7;
        Draw(c.mode);
        EXPECT_EQ(cache.lastDepthStencilId, c.applied ? 41u : 7u) << c.mode;
        EXPECT_EQ(cache.lastRasterizerId, c.applied ? 42u : 7u) << c.mode;
        EXPECT_EQ(cache.lastBlendId, 7u) << c.mode << ": no blend block";
    }
    // The cache outlives the test while the blocks behind ids 41 and 42 do not, so no later test
    // should find those ids current.
    cache.lastDepthStencilId = cache.lastRasterizerId = cache.lastBlendId = 0;
}

TEST_F(KeyLightTest, DebugViewsShowAChannelAndModeSixOnlySwapsTheAlbedo)
{
    KeyLightSwitches& k = renderer->keyLight;
    // Only its address matters, as the mark that the albedo was swapped.
    KoRaster white{};
    k.whiteTexture = &white;
    k.debugView = 1;
    // One quad is expected for each of the six modes, even though the recorded textures are null.
    for (uint32_t mode = 0; mode < 6; ++mode)
    {
        k.debugMode = mode;
        Draw(0);
    }
    EXPECT_EQ(seen.quadTextures.size(), 6u);
    // The context stores the address of a constant's data as an integer. The last draw was mode 5,
    // whose scale is 1.
    const float* hdr =
        reinterpret_cast<const float*>(uintptr_t(renderer->frame.globalContext.constants.values[35]));
    EXPECT_EQ(hdr[0], 1.0f);
    k.debugMode = 2;
    Draw(0);
    // The address is read again because the new draw reserved the constant anew and its data may
    // lie elsewhere.
    hdr = reinterpret_cast<const float*>(uintptr_t(renderer->frame.globalContext.constants.values[35]));
    EXPECT_EQ(hdr[0], 0.25f);
    const float* tone =
        reinterpret_cast<const float*>(uintptr_t(renderer->frame.globalContext.constants.values[113]));
    // The first component is the reciprocal of the fourth: 1 / 1.0125 = 0.98765432.
    EXPECT_NEAR(tone[0], 0.98765432f, 1e-6f);
    EXPECT_NEAR(tone[3], 1.0125f, 1e-6f);

    // Mode 6 lies past the channel modes, so the quad count must not grow while the lighting
    // receives the white texture.
    const size_t quads = seen.quadTextures.size();
    k.debugMode = 6;
    Draw(0);
    EXPECT_EQ(seen.quadTextures.size(), quads);
    EXPECT_EQ(seen.requests.back().albedo, &white);
    // debugMode is still 6 here; with the view switched off it has no effect.
    k.debugView = 0;
    Draw(0);
    EXPECT_EQ(seen.requests.back().albedo, nullptr); // the G-buffer's second texture: none here
}
} // namespace key_light_tests
