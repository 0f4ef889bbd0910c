/*
 * Checks the reset of the frame constants, two pure helpers (depth linearisation and parameter
 * block blending), and above all the state a frame begin leaves behind. The BeginFrame tests drive
 * the renderer directly through the shared fixture; the last fixture publishes a whole module and
 * goes through the free function instead. Where a test checks a reset it first dirties the state,
 * often with an earlier frame, because a fresh renderer could pass without any reset. Several
 * tests use process-wide state, such as the constant registry and the dropped packet reports.
 */
#include "graphics/frame_begin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "graphics/frame_test_support.h"
#include "graphics/graphics_module.h"
#include "graphics/graphics_module_test_support.h"
#include "graphics/graphics_renderer.h"
#include "platform/virtual_memory.h"
#include "world/groundcover_registry.h"

namespace frame_begin_tests
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Compares exactly, without a tolerance, since a reset stores the values rather than computing
// them. `w` is the value wanted in the last diagonal element only, so 0 accepts a pure rotation
// with an empty corner. Each row is read as four consecutive floats starting at x.
bool IsIdentity(const Matrix44& m, float w = 1.0f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            const float want = r == c ? (r == 3 ? w : 1.0f) : 0.0f;
            if ((&m.rows[r].x)[c] != want)
                return false;
        }
    return true;
}

TEST(FrameConstants, ResetGivesIdentitiesZerosAndTheScalarDefaults)
{
    auto c = std::make_unique<FrameConstants>();
    // Every float becomes 0x7F7F7F7F, about 3.4e38, so a field that Reset forgets cannot pass for
    // a 0, a 1 or an identity element.
    std::memset(static_cast<void*>(c.get()), 0x7F, sizeof *c);
    FrameConstants::Reset(*c);
    EXPECT_TRUE(IsIdentity(c->viewMatrices[0]) && IsIdentity(c->viewMatrices[1]) &&
                IsIdentity(c->cameraToWorld));
    for (const auto& slot : c->cascades)
        for (const Matrix44& m : slot)
            EXPECT_TRUE(IsIdentity(m));
    // The one matrix here whose last diagonal element is 0 instead of 1.
    EXPECT_TRUE(IsIdentity(c->keyLightRotation, 0.0f));
    EXPECT_EQ(c->viewPosition.x, 0.0f);
    EXPECT_EQ(c->irradiance[6].w, 0.0f);
    EXPECT_EQ(c->reflectionPlane.y, 0.0f);
    EXPECT_EQ(c->colourScale.x, 1.0f);
    EXPECT_EQ(c->ambientScale.w, 1.0f);
    const float ones[] = {c->whiteLevel,    c->exposureDivisor, c->depthA,        c->brightness,
                          c->skyBrightness, c->cloudBrightness, c->shadowStrength};
    for (float v : ones)
        EXPECT_EQ(v, 1.0f);
    // With depthA at 1 this makes the default pair (1, 8), the first case of the depth
    // linearisation test below.
    EXPECT_EQ(c->depthB, 8.0f);
    EXPECT_EQ(c->nearPlane, 0.0f);
    EXPECT_EQ(c->wetness, 0.0f);
    EXPECT_EQ(c->fog.distance.x, 0.0f);
    EXPECT_EQ(c->environmentBlock.shadowValues[1].w, 0.0f);
}

// In both expected rows y is 1 / w, x is y / a and z is -1 / a. The first case has a = 1, so x
// equals y; only the second, with a = 2, shows a mix-up of the two: 1 / 0.9 = 1.1111 for y and
// half of it, 0.5556, for x.
TEST(DepthLinearisation, MatchesTheToneMappingValues)
{
    const struct
    {
        float a, b;
        Vector4 expected;
    } cases[] = {
        {1.0f, 8.0f, {0.98765432f, 0.98765432f, -1.0f, 1.0125f}},
        {2.0f, 2.0f, {0.55555556f, 1.11111111f, -0.5f, 0.9f}},
    };
    for (const auto& c : cases)
    {
        const Vector4 v = DepthLinearisation(c.a, c.b);
        EXPECT_NEAR(v.x, c.expected.x, 1e-6f) << c.a << " " << c.b;
        EXPECT_NEAR(v.y, c.expected.y, 1e-6f);
        EXPECT_FLOAT_EQ(v.z, c.expected.z);
        EXPECT_NEAR(v.w, c.expected.w, 1e-6f);
    }
}

TEST(BlendParameterBlocks, BlendsEnabledGroupsByTheOverrideWeights)
{
    GraphicsParameterBlock base, l1, l2, out;
    // All four blocks start from the same reset values, so any element not set below is equal in
    // every input.
    for (GraphicsParameterBlock* b : {&base, &l1, &l2, &out})
        GraphicsParameterBlock::Reset(*b);
    base.c[0] = 10.0f;
    l1.c[0] = 20.0f;
    l2.c[0] = 40.0f;
    base.e = {1, 1, 1, 1};
    l1.e = {3, 3, 3, 3};
    // A marker that none of the inputs holds, so a write to group E would show.
    out.e = {-1, -1, -1, -1};
    l1.enables[2] = 1; // group C only
    // W = 0.5: 10 x 0.5 + (20 x 0.25 / 0.5 + 40 x 0.25 / 0.5) x 0.5 = 20.
    BlendParameterBlocks(out, base, l1, 0.25f, l2, 0.25f);
    EXPECT_FLOAT_EQ(out.c[0], 20.0f);
    // Equal inputs must blend to themselves: 1 x 0.5 + (1 x 0.5 + 1 x 0.5) x 0.5 = 1.
    EXPECT_FLOAT_EQ(out.c[4], 1.0f);
    EXPECT_EQ(out.e.x, -1.0f); // group E is enabled nowhere: untouched
    // No weight at all keeps the base rather than dividing by zero.
    BlendParameterBlocks(out, base, l1, 0.0f, l2, 0.0f);
    EXPECT_EQ(out.c[0], 10.0f);
    // Group E is now enabled by the base alone, where C was enabled by the first layer alone: a
    // flag in either block is enough. At a total weight of 1 the base drops out: 1 x 0 + 3 x 1 =
    // 3.
    base.enables[4] = 1;
    BlendParameterBlocks(out, base, l1, 1.0f, l2, 0.0f);
    EXPECT_FLOAT_EQ(out.e.z, 3.0f);
}

using FrameBeginTest = RendererFrameTest;

TEST_F(FrameBeginTest, EmptiesTheListsAndReservesTheDirectArraysInOrder)
{
    GraphicsRenderer& r = *renderer;
    r.BeginFrame(0);
    // What an empty frame takes, reservations and constant copies included. The second begin must
    // come back to exactly this number.
    const uint32_t reserved = Counter();
    // Last frame's work: entries in every kind of list, memory taken, blobs added.
    r.objectLists.buffers[3].Push(1, 0, 0x100, 1);
    r.renderLists.buffers[40].Push(1, 0, 0x100, 1);
    r.directLists.buffers[2].Push(1, 0, 0x100, 1);
    r.frame.stagingLists[65].Push(1, 0, 0x100, 1);
    r.blobShadows.count = 5;
    r.frame.viewCounters[2].d = 9;
    // Only its address matters: the pointer must be non-null before the second begin for the null
    // check to mean anything.
    const GroundcoverCollectionList lastFrames{};
    r.groundcoverCollections = &lastFrames;
    // Makes sure the pushes really took memory; otherwise the equality after the second begin
    // would hold even if the counter were not reset.
    EXPECT_GT(Counter(), reserved);
    r.BeginFrame(0);
    EXPECT_EQ(r.groundcoverCollections, nullptr) << "last frame's collections are forgotten";
    EXPECT_EQ(r.groundcover.Builder().commands, &r.directLists.commands)
        << "the groundcover's primitives go into the direct lists' memory";
    EXPECT_EQ(Counter(), reserved) << "the frame memory starts again with the same reservations";
    for (uint32_t i = 0; i < kObjectListSlots; ++i)
        EXPECT_EQ(ListEntryCount(r.objectLists.buffers[i]), 0u);
    for (uint32_t i = 0; i < kRenderListSlots; ++i)
        EXPECT_EQ(ListEntryCount(r.renderLists.buffers[i]), 0u);
    for (uint32_t i = 0; i < kStagingLists; ++i)
        EXPECT_EQ(ListEntryCount(r.frame.stagingLists[i]), 0u);
    EXPECT_EQ(r.blobShadows.count, 0u);
    EXPECT_EQ(r.frame.viewCounters[2].d, 0u);

    // Both tables are written out again instead of using the header's constants, so a changed size
    // or order there fails here.
    const uint32_t entries[23] = {72, 64,  2048, 2048, 2048, 1024, 1024, 128, 512, 512, 128, 1024,
                                  1,  128, 128,  128,  128,  128,  128,  128, 128, 1,   64};
    const uint8_t order[23] = {0,  1,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                               15, 16, 17, 18, 19, 20, 21, 2,  3,  4,  22};
    uint32_t last = 0;
    for (uint8_t slot : order)
    {
        const RenderPacketBuffer& list = r.directLists.buffers[slot];
        EXPECT_NE(list.array, 0u) << int(slot);
        // The frame memory hands out rising addresses, so a larger address means a later
        // reservation. Slot 21, for example, must lie below slot 2, which follows it in the order.
        EXPECT_GT(list.array, last) << "slot " << int(slot) << " reserved out of order";
        last = list.array;
        EXPECT_EQ(list.blockCapacity, entries[slot]) << int(slot);
        EXPECT_EQ(ListEntryCount(list), 0u);
        EXPECT_EQ(r.directLists.used[slot], 1u);
    }
    // Slots 12 and 21 take exactly one entry without a block.
    for (uint32_t slot : {12u, 21u})
    {
        RenderPacketBuffer& list = r.directLists.buffers[slot];
        // The first entry fills the array, and blockCount stays 0 because no block was opened for
        // it. The second push returns 0 instead of writing past the single entry.
        EXPECT_EQ(list.Push(1, 0, 0x200, 1), 1u);
        EXPECT_EQ(list.blockCount, 0u);
        EXPECT_EQ(list.Push(2, 0, 0x200, 1), 0u);
    }
}

TEST_F(FrameBeginTest, TheProcessorTakesTheSwitchesAndTheViewsAreBound)
{
    GraphicsRenderer& r = *renderer;
    const struct
    {
        uint8_t useShadowDistance;
        float expected;
    } cases[] = {{1, 200.0f}, {0, 100000.0f}};
    for (const auto& c : cases)
    {
        // This is the only switch the test sets; the other expected values, such as 200 and 32,
        // are what the switches already hold. When it is off, the configured distance is ignored
        // and the fixed 100000 is used.
        r.switches.useShadowDistance = c.useShadowDistance;
        r.BeginFrame(0);
        EXPECT_EQ(r.frame.processor.shadowDistance, c.expected);
    }
    const RenderPacketProcessor& p = r.frame.processor;
    EXPECT_EQ(p.shadowsEnabled, 1u);
    EXPECT_EQ(p.admitShadowOptional, 0u);
    EXPECT_EQ(p.instancingMinimumIndices, 32u);
    EXPECT_EQ(p.scratch, nullptr);
    // Built-in constants point at the shared zero block; unregistered ones stay empty.
    EXPECT_EQ(p.constants[0], uint32_t(uintptr_t(ShaderConstantRegistry::ZeroBlock())));
    // ApplyConstantDefaults skips ids without a name, so this 0 comes from ClearTables, which has
    // to run before the defaults are applied.
    EXPECT_EQ(p.constants[100], 0u);
    EXPECT_EQ(r.frame.globalContext.constants.values[3],
              uint32_t(uintptr_t(ShaderConstantRegistry::ZeroBlock())));

    EXPECT_EQ(r.frame.views[0].ListSet(), &r.objectLists);
    EXPECT_EQ(r.frame.views[0].processor, &r.frame.globalContext);
    EXPECT_EQ(r.frame.views[0].Builder(), &r.mainGeometry);
    for (uint32_t v = 1; v < kFrameViews; ++v)
    {
        EXPECT_EQ(r.frame.views[v].ListSet(), &r.directLists) << v;
        EXPECT_EQ(r.frame.views[v].processor, &r.frame.processor);
        EXPECT_EQ(r.frame.views[v].ConstantTable(), p.constants);
        EXPECT_EQ(r.frame.views[v].SamplerTable(), p.samplers);
    }
    // BeginFrame binds the main builder twice: first to the object lists' commands, then again to
    // the direct ones when view record 1 is set up. The later binding is the one that stays.
    EXPECT_EQ(r.mainGeometry.commands, &r.directLists.commands);
}

// The begin without a device frame has to come first, because BeginFrame sets frameFlag but does
// not clear it again: after a device frame it would read 1 in either case.
TEST_F(FrameBeginTest, OnlyADeviceFrameBeginsTheSceneAndSetsTheFrameFlag)
{
    GraphicsRenderer& r = *renderer;
    Mark();
    r.BeginFrame(0);
    EXPECT_EQ(r.frame.frameFlag, 0u);
    EXPECT_EQ(Count("BeginScene"), 0u);
    r.BeginFrame(1);
    EXPECT_EQ(r.frame.frameFlag, 1u);
    EXPECT_EQ(Count("BeginScene"), 1u);
}

TEST_F(FrameBeginTest, ADefaultIsCopiedIntoTheFrameMemory)
{
    float value[4] = {1, 2, 3, 4};
    ASSERT_TRUE(GetShaderConstantRegistry().Register(60, "c60", 16));
    GetShaderConstantRegistry().SetDefault(60, value, sizeof value);
    renderer->BeginFrame(0);
    // The table holds a 32-bit address, not the value, so it is widened back to a pointer before
    // reading. Checking the last of the four floats shows that the copy reaches the end of the 16
    // bytes.
    const uint32_t at = renderer->frame.processor.constants[60];
    ASSERT_NE(at, 0u);
    EXPECT_EQ(reinterpret_cast<const float*>(uintptr_t(at))[3], 4.0f);

    // A default shorter than its constant fills the start of the copy; the rest is zero.
    ASSERT_TRUE(GetShaderConstantRegistry().Register(61, "c61", 64));
    GetShaderConstantRegistry().SetDefault(61, value, sizeof value);
    // Fills the frame memory with non-zero bytes, so floats 4 to 15 read as 0 only if the copy
    // clears its tail: the default covers 16 of the 64 bytes and the other 48 must be written.
    std::memset(static_cast<uint8_t*>(block) + 16, 0xCD, bytes_ - 16);
    renderer->BeginFrame(0);
    const auto* c61 = reinterpret_cast<const float*>(uintptr_t(renderer->frame.processor.constants[61]));
    ASSERT_NE(c61, nullptr);
    EXPECT_EQ(c61[3], 4.0f);
    for (uint32_t k = 4; k < 16; ++k)
        EXPECT_EQ(c61[k], 0.0f) << k;
}

TEST_F(FrameBeginTest, AnArrayTheFrameMemoryCannotHoldDropsItsPacketsWithOneReport)
{
    // Room for the first reservations only: the later slots keep no array, and what is written to
    // them is dropped and reported once per list, never written through a null array.
    ReleaseFrameMemory();
    // Slot 0 is reserved first and slot 22 last, right after the three slots of 2048 entries, so
    // these two show both outcomes when the memory is small.
    MakeFrameMemory(64u * 1024);
    GraphicsRenderer& r = *renderer;
    r.BeginFrame(0);
    RenderPacketBuffer& first = r.directLists.buffers[0];
    RenderPacketBuffer& late = r.directLists.buffers[22];
    EXPECT_NE(first.array, 0u);
    EXPECT_EQ(late.array, 0u);
    EXPECT_EQ(first.Push(1, 0, 0x100, 1), 1u);
    // The count is shared by all lists and may hold reports from the begin or from earlier tests,
    // so it is cleared just before the two pushes that must add one report between them.
    ResetDroppedPacketReports();
    EXPECT_EQ(late.Push(1, 0, 0x100, 1), 0u);
    EXPECT_EQ(late.Push(2, 0, 0x100, 1), 0u);
    EXPECT_EQ(ListEntryCount(late), 0u);
    EXPECT_EQ(DroppedPacketReports(), 1u);
    // The next frame starts with the memory back and reports again only when it runs out again.
    r.BeginFrame(0);
    EXPECT_EQ(late.dropped, 0u);
}

// Publishes a module and its inbox in the module directory, where the free BeginGraphicsFrame
// looks them up. Restore runs in TearDown, while the published objects are still alive, since
// members are destroyed only after it.
class BeginGraphicsFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        graphics = std::make_unique<GraphicsModule>();
        inbox = std::make_unique<GraphicsInbox>();
        published.Publish(system, *graphics, *inbox);
    }
    void TearDown() override { published.Restore(); }
    SystemModule system;
    std::unique_ptr<GraphicsModule> graphics;
    std::unique_ptr<GraphicsInbox> inbox;
    PublishedGraphicsModule published;
};

TEST_F(BeginGraphicsFrameTest, RunsInEveryStateAndResetsThePhaseAndRecords)
{
    GraphicsModule& g = *graphics;
    // Neither the free function nor the module's method looks at the state; the call depends only
    // on a handle with a module.
    g.state = 2;
    g.framePhase = 7;
    FrameConstants constants{};
    g.currentFrameConstants = &constants;
    g.currentObjectLists = &g.renderer.objectLists;
    g.effectRecords[1].a[0] = 5.0f;
    g.effectRecords[2].enables[3] = 1;
    inbox->headerWords[1] = 77;
    // False becomes device frame 0, so no state blocks are reset and no device frame is opened.
    BeginGraphicsFrame(false);
    EXPECT_EQ(g.framePhase, 0u);
    EXPECT_EQ(g.currentFrameConstants, nullptr);
    EXPECT_EQ(g.currentObjectLists, nullptr);
    // The reset restores a default, 0.98 here, and does not simply zero the record.
    EXPECT_EQ(g.effectRecords[1].a[0], 0.98f);
    EXPECT_EQ(g.effectRecords[2].enables[3], 0u);
    EXPECT_EQ(g.renderer.frame.framesBegun, 1u);
    EXPECT_EQ(inbox->viewCounters, g.renderer.frame.viewCounters);
    EXPECT_EQ(inbox->headerWords[1], 0u);
    EXPECT_EQ(g.renderer.frame.constants.depthB, 8.0f);
}
} // namespace frame_begin_tests

namespace frame_begin_tests
{
// A frame's draws recorded in the registry which value each constant last uploaded, by its
// address in the frame memory; the next frame forgets them before it reuses that memory.
TEST_F(FrameBeginTest, TheConstantsUploadCachesAreForgottenAtEveryFrame)
{
    ShaderConstantRegistry& registry = GetShaderConstantRegistry();
    // Ids 0 and 4 are used below, so the registry must hold at least five constants.
    ASSERT_GT(registry.Count(), 4u);
    for (const uint8_t id : {0, 4})
    {
        // Made-up addresses: being non-zero is enough, as the begin must turn both the vertex and
        // the pixel entry back to 0.
        registry.Entry(id).vertexUpload = 0x1000u + id;
        registry.Entry(id).pixelUpload = 0x2000u + id;
    }
    renderer->BeginFrame(0);
    for (const uint8_t id : {0, 4})
    {
        EXPECT_EQ(registry.Entry(id).vertexUpload, 0u) << int(id);
        EXPECT_EQ(registry.Entry(id).pixelUpload, 0u) << int(id);
    }
}

TEST_F(FrameBeginTest, ViewRecordsTwoAndThreeDrawThroughTheGeometryPoolsOnceTheyAreMade)
{
    GraphicsRenderer& r = *renderer;
    // The pools are not ready yet, so their sources are null and the records fall back to the main
    // builder.
    r.BeginFrame(0);
    for (uint32_t v = 2; v < 4; ++v)
        EXPECT_EQ(r.frame.views[v].Builder(), &r.mainGeometry) << v;

    // One arena of 8 x 1,048,576 bytes serves both pools.
    LowArena memory{8u << 20};
    for (DynamicGeometryPool& pool : r.geometryPools)
    {
        pool.Construct();
        ASSERT_TRUE(pool.Initialize(&memory));
    }
    // Readiness is looked at only while a frame begins, so the new pools take effect with this
    // second call.
    r.BeginFrame(0);
    for (uint32_t k = 0; k < 2; ++k)
    {
        // The source list starts with the main builder for record 1, so pool 0 lands in record 2
        // and pool 1 in record 3.
        EXPECT_EQ(r.frame.views[2 + k].Builder(), &r.geometryPools[k].builder) << k;
        EXPECT_EQ(r.geometryPools[k].builder.commands, &r.directLists.commands) << k;
    }
    // Record 4's source is set by GraphicsModule::BeginGraphicsFrame from its geometry rings.
    // Calling the renderer directly leaves it null, which again gives the main builder.
    EXPECT_EQ(r.frame.views[4].Builder(), &r.mainGeometry);
    // The pools belong to the renderer and outlive the local arena, so they are released before it
    // goes out of scope.
    for (DynamicGeometryPool& pool : r.geometryPools)
        pool.Release();
}
} // namespace frame_begin_tests
