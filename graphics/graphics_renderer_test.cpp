/*
 * These tests start a GraphicsRenderer on the device that DeviceTest sets up, then read its public
 * fields to see what start-up, reset, core load and release leave behind. The shared fixture hands
 * the renderer an allocator whose blocks all come from platform::AllocateLow, while two tests use
 * the process's default allocator instead to see how addresses above the low limit are handled.
 * Whichever allocator started the renderer must also release it. The fixture releases once more at
 * the end of each test, so Release has to accept a renderer that is already empty.
 */
#include "graphics/graphics_renderer.h"

#include "app/platform/config_file.h"
#include "core/memory/default_allocator.h"
#include "graphics/render_target_table.h"
#include "platform/virtual_memory.h"
#include "render/device/device_test_support.h"
#include "render/device/render_states.h"
#include "render/packets/shader_constant_registry.h"

#include <cstring>
#include <map>

namespace
{
// Every block in a mapping of its own below 2 GiB, as the memory arenas give the renderer.
class LowTestAllocator final : public CoreAllocator
{
public:
    using CoreAllocator::Allocate;
    // Fills one pointer per memory kind. A kind with size zero gets null and no entry in sizes,
    // which is why FreeBlocks has to pass over nulls.
    ko::core::MemoryBlocks* AllocateBlocks(ko::core::MemoryBlocks* out, const ko::core::MemoryRequirements* r,
                                           const char*) override
    {
        for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
        {
            out->blocks[k] = nullptr;
            if (r->kinds[k].size != 0)
            {
                out->blocks[k] = platform::AllocateLow(r->kinds[k].size);
                sizes[out->blocks[k]] = r->kinds[k].size;
            }
        }
        return out;
    }
    // Takes only blocks that this allocator handed out. platform::Release needs the byte size as
    // well as the address, and sizes[b] would quietly insert a zero for an address it does not
    // know.
    void FreeBlocks(ko::core::MemoryBlocks blocks) override
    {
        for (void* b : blocks.blocks)
            if (b != nullptr)
            {
                platform::Release(b, sizes[b]);
                // Erased after the release, because the call above still reads the entry. The
                // system may hand the same address out again later with another size.
                sizes.erase(b);
            }
    }
    // Requested byte size of each live block, keyed by its address.
    std::map<void*, size_t> sizes;
};

// The members are destroyed in reverse order, so the renderer goes before the allocator it was
// given.
class RendererStartTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        // Must come first: the present settings copied below are read from the device globals,
        // which belong to the base fixture's device. Only the window size is then changed, to 640
        // by 480.
        DeviceTest::SetUp();
        config.shadowMapLevel = 1;
        gGpuCapabilities.config = &config;
        present = GetDeviceGlobals().active;
        present.windowWidth = 640;
        present.windowHeight = 480;
    }
    void TearDown() override
    {
        // Runs before the base TearDown, so the renderer gives up its device objects while the
        // device is still there.
        renderer.Release(Allocator());
        DeviceTest::TearDown();
    }
    CoreAllocator* Allocator() { return &low; }
    LowTestAllocator low;
    ConfigFile config{"", false};
    PresentSettings present{};
    GraphicsRenderer renderer;
};

TEST_F(RendererStartTest, TheStartUpSetsTheSwitchesTunablesAndGlobalStates)
{
    // An assertion that ends the test on failure, since much of what follows reads through
    // pointers made by the start-up. The third argument is 1 here and 0 in the other tests, and
    // startFlag is expected to show it.
    ASSERT_TRUE(InitGraphicsTechniques(renderer, present, 1, Allocator()));
    EXPECT_EQ(renderer.started, 1);
    EXPECT_EQ(renderer.startFlag, 1);
    const GraphicsRendererSwitches& s = renderer.switches;
    EXPECT_EQ(s.conversionShadowEnable, 1);
    EXPECT_EQ(s.admitsShadowOptional, 0);
    EXPECT_EQ(s.useShadowDistance, 1);
    EXPECT_FLOAT_EQ(s.shadowDistance, 200.0f);
    EXPECT_EQ(s.instancingMinimumIndexCount, 32u);
    EXPECT_FLOAT_EQ(s.lightLevel, 1.0f);
    EXPECT_FLOAT_EQ(s.secondLightLevel, 1.0f);
    EXPECT_FLOAT_EQ(s.distanceValue, 150.0f);
    const float tunables[12] = {0.35f, 0.07f, 0.3f, 0.18f,       0.68f, 0.1f,
                                0.25f, 0.25f, 0.2f, 0.35555556f, 0.78f, 0.03f};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(renderer.tunables[i], tunables[i]) << i;
    EXPECT_EQ(renderer.lookupA[0], -1);
    EXPECT_EQ(renderer.lookupA[96], -1);
    EXPECT_EQ(renderer.lookupB[30], -1);
    EXPECT_EQ(renderer.targetChoice[0], 2u);
    EXPECT_EQ(renderer.targetChoice[1], 3u);
    EXPECT_EQ(renderer.targetChoice[2], 0u);
    // The frame memory and the three list sets over it.
    ASSERT_NE(renderer.frameBlock, nullptr);
    EXPECT_EQ(*renderer.frameMemory.counter.Get(), 0u);
    // The limit is one less than the number of 16-byte units in 8 MiB: 8388608 / 16 = 524288, so
    // 524287.
    EXPECT_EQ(renderer.frameMemory.limit, (8u << 20) / 16 - 1);
    EXPECT_EQ(renderer.objectLists.slotCount, 33u);
    EXPECT_EQ(renderer.renderLists.slotCount, 66u);
    EXPECT_EQ(renderer.directLists.slotCount, 23u);

    const uint32_t words[5][9] = {{3, 3, 1, 2, 2, 0, 0, 1, 0},
                                  {3, 3, 1, 2, 2, 0, 0, 1, 0},
                                  {3, 3, 3, 2, 3, 2, 0, 4, 0},
                                  {3, 3, 3, 2, 2, 1, 0, 1, 0},
                                  {3, 3, 3, 2, 2, 2, 0, 1, 0}};
    for (uint32_t i = 0; i < 5; ++i)
    {
        ASSERT_NE(renderer.globalSamplers[i], nullptr) << i;
        // Compares raw memory: nine 32-bit words, 36 bytes from the start of the sampler state.
        // Adding, moving or resizing a field within that span breaks the comparison even if the
        // settings stay the same.
        EXPECT_EQ(std::memcmp(renderer.globalSamplers[i], words[i], sizeof words[i]), 0) << i;
        ASSERT_NE(renderer.globalRasters[i], nullptr) << i;
        EXPECT_EQ(renderer.globalRasters[i]->width, 16);
        EXPECT_EQ(renderer.globalRasters[i]->height, 16);
        EXPECT_EQ(renderer.globalRasters[i]->format, 21u);
        EXPECT_TRUE(renderer.globalRasters[i]->texture);
    }
    // The three lookups go by id, not by place in the registration list, and must agree with the
    // tables in graphics_techniques.cpp. Technique id 14 gives back its whole comma-separated
    // string.
    EXPECT_STREQ(GetTechniqueNameTable().Names(14), "GBufferNight,GBuffer");
    EXPECT_STREQ(GetShaderConstantRegistry().Name(99), "gIM2DConstants");
    EXPECT_STREQ(GetSamplerRegistry().Name(12), "puddleMapSampler");
    ASSERT_NE(renderer.GetRearViewMirrorTexture(), nullptr);
    EXPECT_EQ(renderer.GetRearViewMirrorTexture()->width, 512);
    EXPECT_EQ(renderer.textShaders.created, 1);
    ASSERT_NE(renderer.immediateRing.pairs[3], nullptr);
    // The main geometry shares the object in the ring's first slot; it is the same pointer, not a
    // second geometry.
    EXPECT_EQ(renderer.mainGeometry.geometry, renderer.immediateRing.slots[0]);
    EXPECT_EQ(renderer.colourShaders.created, 1);
    for (const DebugShaderSet& set : renderer.debugShaders)
        EXPECT_EQ(set.created, 1);
    EXPECT_EQ(renderer.cachedTarget4Texture, nullptr); // entry 4 is depth only
}

TEST_F(RendererStartTest, FrameMemoryAbove2GiBIsRefused)
{
    // The process's default allocator hands out ordinary heap memory; where a block of the frame
    // memory's size lands below 2 GiB (a plain build's heap may), there is nothing to refuse.
    CoreAllocator* heap = ko::core::GetDefaultAllocator();
    void* probe = heap->Allocate(kGraphicsFrameMemoryBytes, "probe", 0, 128, 0);
    // Tests the end of the block, not its start, so a block that begins below the limit but runs
    // across it counts as high. One that ends exactly on the limit still counts as low.
    const bool high = uintptr_t(probe) + kGraphicsFrameMemoryBytes > platform::LowMemoryLimit;
    heap->Free(probe, kGraphicsFrameMemoryBytes);
    if (!high)
        GTEST_SKIP() << "a frame-sized block of the process's heap lies below 2 GiB";
    // False reports the refused frame memory, not a renderer that never started: started is still
    // 1 below, and the list sets, which lie over that memory, keep zero slots.
    EXPECT_FALSE(InitGraphicsTechniques(renderer, present, 0, ko::core::GetDefaultAllocator()));
    EXPECT_EQ(renderer.frameBlock, nullptr);
    EXPECT_EQ(renderer.objectLists.slotCount, 0u);
    EXPECT_EQ(renderer.started, 1); // the rest of the start-up went on
    // The fixture's TearDown releases through the low allocator, so whatever came from the heap
    // has to go back to the heap here first.
    renderer.Release(ko::core::GetDefaultAllocator());
}

TEST_F(RendererStartTest, GlobalSamplersAndRastersStayLowWhateverTheAllocatorHands)
{
    // Without the low renderer arena the process's allocator serves, and its heap lies high.
    CoreAllocator* heap = ko::core::GetDefaultAllocator();
    // The probe asks for exactly what one sampler state needs, so its address hints at where the
    // heap would put the renderer's own samplers.
    ko::core::MemoryRequirements requirements;
    SamplerState::GetResourceDescriptor(&requirements);
    ko::core::MemoryBlocks probe{};
    heap->AllocateBlocks(&probe, &requirements, "probe");
    const bool high = uintptr_t(probe.blocks[ko::core::MemoryKindMain]) >= platform::LowMemoryLimit;
    heap->FreeBlocks(probe);
    if (!high)
        GTEST_SKIP() << "the process's heap lies below 2 GiB";
    // The result is not checked, because a start-up from this heap may return false over the frame
    // memory and still make the samplers and rasters looked at here.
    InitGraphicsTechniques(renderer, present, 0, heap);
    const uint32_t words[2][9] = {{3, 3, 1, 2, 2, 0, 0, 1, 0}, {3, 3, 3, 2, 2, 1, 0, 1, 0}};
    for (uint32_t i = 0; i < 5; ++i)
    {
        ASSERT_NE(renderer.globalSamplers[i], nullptr) << i;
        // The sum is the address just past the object, so being equal to the limit is allowed: the
        // last byte is then still below it.
        EXPECT_LE(uintptr_t(renderer.globalSamplers[i]) + sizeof(SamplerState), platform::LowMemoryLimit)
            << i;
        ASSERT_NE(renderer.globalRasters[i], nullptr) << i;
        EXPECT_LE(uintptr_t(renderer.globalRasters[i]) + sizeof(KoRaster), platform::LowMemoryLimit) << i;
        EXPECT_EQ(renderer.globalRasters[i]->width, 16) << i;
        EXPECT_TRUE(renderer.globalRasters[i]->texture) << i;
    }
    // The low records keep what each sampler was made with.
    EXPECT_EQ(std::memcmp(renderer.globalSamplers[0], words[0], sizeof words[0]), 0);
    EXPECT_EQ(std::memcmp(renderer.globalSamplers[3], words[1], sizeof words[1]), 0);
    // The release gives the heap nothing it did not hand out (the sanitiser would stop on it).
    renderer.Release(heap);
    EXPECT_EQ(renderer.globalSamplers[0], nullptr);
    EXPECT_EQ(renderer.globalRasters[0], nullptr);
}

TEST_F(RendererStartTest, TheAnisotropicSettingPicksTheThirdSamplersFilter)
{
    // Set before the start-up, which is when the samplers are made. Index 2 is the third sampler.
    gGpuCapabilities.forceAniso = 1;
    InitGraphicsTechniques(renderer, present, 0, Allocator());
    ASSERT_NE(renderer.globalSamplers[2], nullptr);
    EXPECT_EQ(renderer.globalSamplers[2]->magFilter, 3u);
}

TEST_F(RendererStartTest, AResetGivesNewProgramsAndTargetsAndTheReleaseGivesBackEverything)
{
    InitGraphicsTechniques(renderer, present, 0, Allocator());
    RenderTargetTable& t = renderer.Targets();
    const platform::GraphicsShader* before = t.programs[0]->shader.Get();
    renderer.ReleaseForReset(Allocator());
    EXPECT_EQ(t.programs[0], nullptr);
    EXPECT_EQ(renderer.GetRearViewMirrorTexture(), nullptr);
    EXPECT_EQ(renderer.programsBuilt[0], 0);
    EXPECT_EQ(renderer.immediateRing.pairs[0], nullptr);
    renderer.RecreateDeviceResources(4.0f / 3.0f, Allocator());
    EXPECT_NE(renderer.immediateRing.pairs[0], nullptr);
    // Stops the test on a null program, since the next line reads through it.
    ASSERT_NE(t.programs[0], nullptr);
    EXPECT_NE(t.programs[0]->shader.Get(), nullptr);
    (void)before; // the software device may hand out the same address again
    EXPECT_NE(renderer.GetRearViewMirrorTexture(), nullptr);
    EXPECT_FLOAT_EQ(renderer.aspectRatio, 4.0f / 3.0f);
    // Release twice: the second finds nothing left.
    renderer.BeginFrame(0);
    ASSERT_NE(renderer.directLists.buffers, nullptr);
    renderer.Release(Allocator());
    EXPECT_EQ(renderer.objectLists.buffers, nullptr);
    EXPECT_EQ(renderer.renderLists.buffers, nullptr);
    EXPECT_EQ(renderer.directLists.buffers, nullptr);
    renderer.Release(Allocator());
    EXPECT_EQ(renderer.globalSamplers[0], nullptr);
    EXPECT_EQ(renderer.globalRasters[0], nullptr);
}
} // namespace

namespace
{
TEST_F(RendererStartTest, TheCoreLoadMakesTheGeometryPoolsAndAResetMakesThemAgain)
{
    InitGraphicsTechniques(renderer, present, 0, Allocator());
    EXPECT_FALSE(renderer.geometryPools[0].Ready());
    // Past the bundles: the pools' step.
    renderer.coreLoadState = 3;
    ASSERT_TRUE(renderer.LoadCore(Allocator()));
    EXPECT_EQ(renderer.geometryPoolsReady, 1);
    for (const DynamicGeometryPool& pool : renderer.geometryPools)
    {
        ASSERT_TRUE(pool.Ready());
        EXPECT_EQ(pool.memorySource, Allocator());
    }
    renderer.ReleaseForReset(Allocator());
    EXPECT_FALSE(renderer.geometryPools[0].Ready());
    // The pools come back without another LoadCore, so a reset must not lose the fact that they
    // had been loaded.
    renderer.RecreateDeviceResources(16.0f / 9.0f, Allocator());
    EXPECT_TRUE(renderer.geometryPools[0].Ready());
    EXPECT_TRUE(renderer.geometryPools[1].Ready());
    // UnloadCore is given no allocator. Each pool has kept the one from LoadCore in memorySource,
    // and that is cleared along with the pool.
    EXPECT_TRUE(renderer.UnloadCore());
    for (const DynamicGeometryPool& pool : renderer.geometryPools)
    {
        EXPECT_FALSE(pool.Ready());
        EXPECT_EQ(pool.memorySource, nullptr);
    }
    EXPECT_EQ(renderer.geometryPoolsReady, 0);
}
} // namespace
