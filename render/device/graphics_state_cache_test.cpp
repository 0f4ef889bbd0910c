/*
 * Checks, through a device that records its calls, that blocks, shaders and render targets reach
 * the device just when they differ from what the state cache holds. The cache is shared, so the
 * fixture starts each test with ResetTextureStages, which makes the cache forget what is bound.
 * Mark then starts a new stretch of the call record. Count and Since read the calls made after the
 * last Mark, so moving or dropping a Mark changes the expected numbers.
 */
#include "render/device/graphics_state_cache.h"

#include "render/device/device_test_support.h"
#include "render/device/state_blocks.h"

namespace
{
const uint32_t kStateCacheVertexTokens[] = {0xFFFE0300u, 0x0000FFFFu};
const uint32_t kStateCachePixelTokens[] = {0xFFFF0300u, 0x0000FFFFu};

class StateCacheTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The two blocks differ in their blend word alone, so going from one to the other measures
        // a partial apply.
        for (uint32_t i = 0; i < 2; ++i)
        {
            a[i] = Blend(i == 0 ? 0x06250625u : 0x02250225u);
        }
        platform::GraphicsShader* shader = nullptr;
        ASSERT_EQ(
            Device().CreateVertexShader(kStateCacheVertexTokens, sizeof kStateCacheVertexTokens, &shader),
            kDeviceOk);
        vertex.shader = shader;
        ASSERT_EQ(Device().CreatePixelShader(kStateCachePixelTokens, sizeof kStateCachePixelTokens, &shader),
                  kDeviceOk);
        pixel.kind = 1;
        pixel.shader = shader;
        // Reset after the shaders exist and before Mark, so neither the creation calls nor the
        // reset's own calls are counted by a test.
        ResetTextureStages();
        Mark();
    }
    void TearDown() override
    {
        vertex.ReleaseShader();
        pixel.ReleaseShader();
        // Cleared by hand, because a lock left on by one test would make the next test's sets do
        // nothing.
        BlendLocked = DepthStencilLocked = RasterizerLocked = 0;
        DeviceTest::TearDown();
    }
    static BlendState Blend(uint32_t word)
    {
        BlendState b{};
        b.blend = word;
        for (uint32_t& m : b.writeMasks)
            m = 15;
        b.blendFactor = 0xFFFFFFFFu;
        b.blendingEnabled = 1;
        b.alphaFunction = 8;
        b.marker = 1;
        return b;
    }
    BlendState a[2];
    ShaderProgram vertex{};
    ShaderProgram pixel{};
};

TEST_F(StateCacheTest, BlocksApplyOncePerChangeAndInFullAfterAReset)
{
    GraphicsStateCache& cache = GetGraphicsStateCache();
    SetBlendStateCached(&a[0]);
    EXPECT_EQ(Count("SetRenderState"), 16u); // full: nothing was known
    Mark();
    SetBlendStateCached(&a[0]);
    EXPECT_TRUE(Since().empty());
    SetBlendStateCached(&a[1]);
    SetBlendStateCached(&a[0]);
    // Each of the two switches sends 6 states rather than 16, because the blocks share the rest.
    EXPECT_EQ(Count("SetRenderState"), 12u); // two applies of what differs
    EXPECT_EQ(cache.currentBlend, &a[0]);
    // A stale id is planted to show that applying a block sets it back to 0.
    cache.lastBlendId = 7;
    SetBlendStateCached(&a[1]);
    EXPECT_EQ(cache.lastBlendId, 0u);

    ResetTextureStages();
    EXPECT_EQ(cache.currentBlend, nullptr);
    EXPECT_EQ(cache.currentPixelShader, GraphicsStateCache::kNoPixelShader);
    Mark();
    SetBlendStateCached(&a[1]);
    EXPECT_EQ(Count("SetRenderState"), 16u);
}

TEST_F(StateCacheTest, ProgramsAndLayoutsBindOnlyWhenTheyDiffer)
{
    // After a reset any pixel shader binds; a null vertex shader is already what the cache holds.
    EXPECT_TRUE(SetPixelShaderCached(&pixel));
    // The return value tells whether a bind took place, so the repeat gives false.
    EXPECT_FALSE(SetPixelShaderCached(&pixel));
    EXPECT_FALSE(SetVertexShaderCached(nullptr));
    EXPECT_TRUE(SetVertexShaderCached(&vertex));
    EXPECT_FALSE(SetVertexShaderCached(&vertex));
    // Five calls to the cache, but two on the device: one for each true above.
    EXPECT_EQ(Since({"SetPixelShader", "SetVertexShader"}),
              (Calls{"SetPixelShader " + Label(pixel.shader.Get()),
                     "SetVertexShader " + Label(vertex.shader.Get())}));
    ResetTextureStages();
    EXPECT_TRUE(SetPixelShaderCached(nullptr)); // the all-ones marker matches nothing, null included
}

TEST_F(StateCacheTest, LocksKeepTheDeviceAndTheCacheUntilUnlocked)
{
    GraphicsStateCache& cache = GetGraphicsStateCache();
    RasterizerState r{3, 2, 0, 0, 0xFFFFFFFFu, 1, 1, 0, 0, 0, 1};
    // Differs from r in the second field alone, yet after the unlock it is sent in full.
    RasterizerState other{3, 3, 0, 0, 0xFFFFFFFFu, 1, 1, 0, 0, 0, 1};
    SetRasterizerStateCached(&r);
    LockRasterizerState();
    Mark();
    SetRasterizerStateCached(&other);
    EXPECT_TRUE(Since().empty());
    // A set that the lock refuses must leave the cache alone too; otherwise the cache would name a
    // block the device never received.
    EXPECT_EQ(cache.currentRasterizer, &r);
    UnlockRasterizerState();
    // Unlocking forgets the block, so the next set cannot be skipped or cut down to the
    // differences.
    EXPECT_EQ(cache.currentRasterizer, nullptr);
    SetRasterizerStateCached(&other);
    EXPECT_EQ(Count("SetRenderState"), 8u); // full again

    DepthStencilState d{};
    d.marker = 1;
    LockDepthStencilState();
    EXPECT_EQ(DepthStencilLocked, 1);
    Mark();
    SetDepthStencilStateCached(&d);
    EXPECT_TRUE(Since().empty());
    UnlockDepthStencilState();
    SetDepthStencilStateCached(&d);
    EXPECT_EQ(cache.currentDepthStencil, &d);

    SetDepthStencilOverride(&d);
    EXPECT_EQ(cache.depthStencilOverride, &d);
    EXPECT_EQ(cache.depthStencilOverrideActive, 1);
    // Turning the override on also forgets the current block.
    EXPECT_EQ(cache.currentDepthStencil, nullptr);
    ClearDepthStencilOverride();
    EXPECT_EQ(cache.depthStencilOverrideActive, 0);
    SetStateCacheFlag5();
    EXPECT_EQ(cache.flag5, 1);
    ClearStateCacheFlag5();
    EXPECT_EQ(cache.flag5, 0);

    // The device reset clears every lock byte.
    LockRasterizerState();
    LockDepthStencilState();
    BlendLocked = 1;
    SetDepthStencilOverride(&d);
    SetStateCacheFlag5();
    ResetStateBlocks(true);
    // One sum covers all five flags, each of which was set just above.
    EXPECT_EQ(cache.rasterizerLocked + cache.depthStencilLocked + cache.blendLocked +
                  cache.depthStencilOverrideActive + cache.flag5,
              0);
    ResetStateBlocks(false);
}

TEST_F(StateCacheTest, RenderTargetSetsAndTextureStages)
{
    GraphicsStateCache& cache = GetGraphicsStateCache();
    SurfaceSet* set = GetDeviceGlobals().defaultSurfaceSet;
    ASSERT_NE(set, nullptr);
    SetRenderTargetsCached(set);
    EXPECT_EQ(cache.currentRenderTargets, set);
    Mark();
    SetRenderTargetsCached(set);
    EXPECT_TRUE(Since().empty());
    cache.stageTextures[3] = reinterpret_cast<const KoRaster*>(uintptr_t(16));
    cache.stageTags[3] = 1;
    cache.currentGeometry = &cache;
    ResetTextureStages();
    EXPECT_EQ(cache.stageTextures[3], nullptr);
    EXPECT_EQ(cache.stageTags[3], 0);
    EXPECT_EQ(cache.currentGeometry, nullptr);
    EXPECT_EQ(cache.currentRenderTargets, nullptr);
    // Counted from the Mark before the repeated set, which made no calls, so all 16 come from the
    // reset.
    EXPECT_EQ(Count("SetTexture"), 16u);
}
} // namespace
