/*
 * Drives a GroundcoverRenderer through whole frames and checks what reaches the buffers and the
 * view slots. A test puts patches on a one-node scene, launches the job, runs it on its own thread
 * and draws, then follows the packets back to their primitives and constants. Launch, RunJobs,
 * Draw and EndFrame are separate steps, so that a test can look between them or leave one out.
 * EndFrame turns to the other buffer pair, and tests that draw several frames call it between
 * them. The last two tests use no fixture and check the totals' text and the draw records' order
 * and limit.
 */
#include "effects/groundcover/groundcover_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/jobs/job_scratch_buffers.h"
#include "core/jobs/job_test_support.h"
#include "effects/groundcover/groundcover_test_support.h"
#include "render/packets/draw_test_support.h"
#include "resource/loader/resource_entry.h"
#include "world/groundcover_registry.h"

namespace groundcover_renderer_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// The flags expected of the index pattern's lock at Init and of the vertex span's lock in a frame.
constexpr uint32_t kDiscard = 0x2800;

// Holds a renderer with its own job manager and a scene whose four material records share one
// material, so batches of different records differ in their texture regions but not in their
// material key.
class GroundcoverRendererTest : public DrawTest
{
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        // Ids 111 and 112 are the draw constants the pass recipe names below; 8 and 10 are frame
        // constants that the first drawing test reads back through Untracked.
        ShaderConstantRegistry& registry = GetShaderConstantRegistry();
        ASSERT_TRUE(registry.Register(8, "ViewPosition", 16));
        ASSERT_TRUE(registry.Register(10, "ViewProjectionModified", 64));
        ASSERT_TRUE(registry.Register(111, "GroundcoverConstants", 16));
        ASSERT_TRUE(registry.RegisterArray(112, "GroundcoverTextureRegions", 16, 16));
        // The job takes its working memory from these buffers. Without them it runs but writes
        // nothing, which one of the tests brings about on purpose.
        ASSERT_TRUE(InitJobScratchBuffers(4096));
        JobSchedulerParameters p{};
        p.allocator = &jobAllocator;
        ASSERT_NE(jobs.CreateScheduler(p), nullptr);

        // The groundcover layout: position, orientation, sizes, variation, colour, corner.
        VertexDescriptor* layout = MakeDescriptor(
            {VertexElement{0, 44, 0, 2, 0, 255, 255, 1, 0}, VertexElement{0, 0, 12, 2, 0, 255, 255, 3, 0},
             VertexElement{0, 0, 24, 1, 0, 255, 255, 6, 0}, VertexElement{0, 0, 32, 0, 0, 255, 255, 7, 0},
             VertexElement{0, 0, 36, 4, 0, 255, 255, 4, 0}, VertexElement{0, 0, 40, 15, 0, 255, 255, 8, 0}});
        ASSERT_NE(layout, nullptr);
        // 12 + 12 + 8 + 4 + 4 + 4 = 44 bytes, the renderer's kVertexStride. Batches of a material
        // with another stride are skipped, so a wrong sum here would leave most tests without
        // packets.
        ASSERT_EQ(layout->Elements()[0].stride, 44);
        PassRecipe recipe;
        recipe.drawConstantIds = {111, 112};
        recipe.drawRegisters = {0x01000000u, 0x10000001u};
        ShaderPass* pass = MakePass(recipe);
        // The shader offers techniques 13 and 22, which the tests expect in the low byte of the
        // packet key for ordinary and decal batches.
        material = MakeMaterial(MakeShader({pass}, {{13, 0}, {22, 0}}, layout), 1);
        // The same shader setup with a layout of 12 + 4 + 8 = 24 bytes, for the test of batches
        // that must be skipped.
        VertexDescriptor* narrow = MakeDescriptor({VertexElement{0, 0, 0, 2, 0, 255, 255, 1, 0},
                                                   VertexElement{0, 0, 12, 4, 0, 255, 255, 4, 0},
                                                   VertexElement{0, 0, 16, 1, 0, 255, 255, 6, 0}});
        narrowMaterial = MakeMaterial(MakeShader({pass}, {{13, 0}, {22, 0}}, narrow), 2);

        scene = std::make_unique<GroundcoverScene>();
        nodes = scene->AddLayer(0, 1);
        scene->AddBlock(0, 128);
        // Region values stay below 64 within a record and records are 100 apart, so no value
        // occurs in two records: record 1, region 2, lane 3 holds 100 + 8 + 3 = 111. Comparing the
        // 256 bytes therefore tells which record a packet used.
        for (uint32_t m = 0; m < GroundcoverScene::kMaterials; ++m)
        {
            scene->materials[m].material = HandleTo(material);
            for (uint32_t r = 0; r < 16; ++r)
                for (uint32_t k = 0; k < 4; ++k)
                    scene->materials[m].textureRegions[r][k] = float(100 * m + 4 * r + k);
        }
        // The collection sits in slot 9 with a count of 1: the count says how many slots are
        // filled, not where they are, and the job parameters keep the slot's index.
        list.slots[9] = HandleTo(scene->collection);
        list.count = 1;

        renderer = std::make_unique<GroundcoverRenderer>();
        // Must be set before a launch; left null, the job would go to the program's main manager
        // and RunJobs would not find it.
        renderer->jobs = &jobs;
        ASSERT_TRUE(renderer->Init(&arena));
        renderer->Builder().SetCommandBuffer(&views.commands);
        context.Initialize(&views.commands);
        // Draw expects a view built on this renderer's own builder and on the constant table it is
        // handed, so both addresses come from the same objects that Draw() passes on.
        view.Initialize(&views, &context, uintptr_t(&renderer->Builder()),
                        uintptr_t(context.constants.values), uintptr_t(context.samplers.values));
        // With zero normals a plane's distance does not depend on the point: it is 1.0e6 for one
        // plane and 0 for the other three, wherever a patch lies.
        for (int i = 0; i < 4; ++i)
            planes[i] = {0, 0, 0, i == 3 ? 1.0e6f : 0.0f};
        // The other rows stay zero, so every point lands on (0, 0, 0, 1) and no box leaves the
        // screen.
        viewProjection.rows[3] = {0, 0, 0, 1};
        // Differs from viewProjection in every row, so that swapping the two matrices would show
        // in the comparison of constants 3 and 10.
        modified = Matrix44{{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {5, 6, 7, 1}}};
    }
    // Undoes SetUp from the renderer outwards: it gives its buffers back while the arena and the
    // job manager it points to still exist, and the scratch buffers go after the manager that runs
    // jobs on them.
    void TearDown() override
    {
        renderer->Shutdown();
        renderer.reset();
        jobs.Shutdown();
        FreeJobScratchBuffers();
        DrawTest::TearDown();
    }
    // Wraps plain data as a loaded resource by pointing an entry's MAIN block at it. The size is a
    // fixed 4096 whatever the data's real size. The entry comes from the arena, so the caller
    // frees nothing.
    DovResource::THandle HandleTo(const void* data)
    {
        auto* entry = arena.Make<ResourceEntry>();
        entry->data[MAIN] = arena.Address(data);
        entry->size[MAIN] = 4096;
        DovResource::THandle h;
        h.entry = entry;
        return h;
    }
    // Patches on the root: each {material, quads, shift, decal}.
    struct PatchSpec
    {
        uint32_t material, quads;
        uint8_t shift;
        bool decal;
    };
    // Replaces the root node's patches with a new array, in the order given. That order is also
    // the order in which the job lays out vertices, which the expected base vertices rely on.
    // Fields not set here keep what AddPatches gave them.
    void SetPatches(std::initializer_list<PatchSpec> specs)
    {
        GroundcoverPatch* p = scene->AddPatches(nodes[0], uint32_t(specs.size()));
        for (const PatchSpec& s : specs)
        {
            p->materialIndex = s.material;
            p->instanceCount = s.quads;
            p->sizeShift = s.shift;
            p->flags = s.decal ? GroundcoverPatch::kDecal : 0;
            ++p;
        }
    }
    void Launch() { renderer->LaunchJob(list, viewProjection, eye, forward, planes); }
    // Runs queued jobs on the calling thread until none is left. The count tells a launch that
    // queued its job (1) from one that declined (0).
    int RunJobs()
    {
        int n = 0;
        while (jobs.RunOneJob(63))
            ++n;
        return n;
    }
    void Draw() { renderer->Draw(list, view, context.constants, viewProjection, modified, eye); }
    // The job runs before Draw because Draw waits for it. EndFrame is left to the caller, so the
    // pair just filled is still the current one when a test looks at it.
    void Frame()
    {
        Launch();
        RunJobs();
        Draw();
    }
    // Lists the slot's packets in list order. Tests that have already drawn a frame call
    // views.Reset() before the next, so that the count is of one frame.
    std::vector<const DrawPacketHeader*> Packets(uint32_t slot) const
    {
        std::vector<const DrawPacketHeader*> out;
        for (uint32_t i = 0; i < ListEntryCount(views.buffers[slot]); ++i)
            out.push_back(reinterpret_cast<const DrawPacketHeader*>(
                uintptr_t(ListEntry(views.buffers[slot], i)->packet)));
        return out;
    }
    static const RenderPrimitive* PrimitiveOf(const DrawPacketHeader* h)
    {
        return reinterpret_cast<const RenderPrimitive*>(uintptr_t(h->record));
    }
    // Body word i of a packet: the address of draw constant i of the pass (111, then 112).
    static const float* ConstantOf(const DrawPacketHeader* h, uint32_t i)
    {
        return reinterpret_cast<const float*>(
            uintptr_t(reinterpret_cast<const uint32_t*>(uintptr_t(h->body))[i]));
    }
    // Reads the value a frame constant points to in the context's table. Constants 111 and 112 are
    // read with ConstantOf instead, since each packet carries its own addresses for them.
    const float* Untracked(uint32_t id) const
    {
        return reinterpret_cast<const float*>(uintptr_t(context.constants.values[id]));
    }
    // Needs an existing pair: between ReleaseDeviceBuffers and RestoreDeviceBuffers Pair() is
    // null.
    platform::GraphicsBuffer& VertexBufferOf(uint32_t pair) const
    {
        return *renderer->Pair(pair)->vertexBuffer->buffer.Get();
    }

    // Declared before the manager that allocates from it, so it is destroyed after it.
    jobs_test::RecordingAllocator jobAllocator;
    Ot::Jobs::JobManager jobs;
    Material* material = nullptr;
    Material* narrowMaterial = nullptr;
    std::unique_ptr<GroundcoverScene> scene;
    GroundcoverNode* nodes = nullptr;
    GroundcoverCollectionList list{};
    std::unique_ptr<GroundcoverRenderer> renderer;
    RenderContext context{};
    RenderView view{};
    Matrix44 viewProjection{};
    Matrix44 modified{};
    // The patch instances stand at (0, 0, 0), about 10.4 from here (the root of 4 + 4 + 100) and
    // in front along +z, well within their draw radius of about 63.
    Vector4 eye{2.0f, 2.0f, -10.0f, 1.0f};
    Vector4 forward{0.0f, 0.0f, 1.0f, 0.0f};
    Vector4 planes[4];
};

// The pattern is 128 quads of 6 two-byte indexes, 768 indexes in 1536 bytes. Quad 1 reads 4, 5, 6,
// 6, 7, 4: two triangles sharing the edge from vertex 4 to vertex 6.
TEST_F(GroundcoverRendererTest, InitMakesTwoPairsHoldingTheQuadPattern)
{
    for (uint32_t i = 0; i < GroundcoverRenderer::kPairs; ++i)
    {
        GeometryBuffers* pair = renderer->Pair(i);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->vertexCapacity, 3536384u);
        EXPECT_EQ(pair->indexCapacity, 768u);
        const auto& lock = pair->indexBuffer->buffer->RecentLock(0);
        EXPECT_EQ(lock.flags, kDiscard) << "the first lock of a fresh pair discards";
        EXPECT_EQ(lock.offset, 0u);
        EXPECT_EQ(lock.size, 1536u);
        const auto* indexes = reinterpret_cast<const uint16_t*>(pair->indexBuffer->buffer->Data());
        for (uint32_t q = 0; q < 128; ++q)
        {
            const uint16_t expected[6] = {uint16_t(4 * q),     uint16_t(4 * q + 1), uint16_t(4 * q + 2),
                                          uint16_t(4 * q + 2), uint16_t(4 * q + 3), uint16_t(4 * q)};
            for (uint32_t k = 0; k < 6; ++k)
                ASSERT_EQ(indexes[6 * q + k], expected[k]) << "pair " << i << " quad " << q;
        }
    }
    EXPECT_EQ(renderer->CurrentPair(), 0u);
    EXPECT_EQ(renderer->Builder().geometry, renderer->Pair(0));
    EXPECT_EQ(renderer->Builder().vertexCapacity, 45056u);
}

// A quad takes 4 x 44 = 176 bytes, or 11 units of 16. Batches of 2, 3, 1 and 1 quads thus start at
// units 0, 22, 55 and 66, which are bytes 0, 352, 880 and 1056 and base vertices 0, 8, 20 and 24.
TEST_F(GroundcoverRendererTest, AFrameDrawsItsBatchesSortedWithConstantsSetOnlyWhereTheyChange)
{
    // In the job's order: two patches of shift 3 and one of shift 5 on record 0, a decal of
    // shift 5 on record 1.
    SetPatches({{0, 2, 5, false}, {0, 3, 3, false}, {1, 1, 5, true}, {0, 1, 3, false}});
    // The totals run on across all tests in the program, so only their growth can be checked.
    const uint64_t batchesBefore = GetGroundcoverRunTotals().batches,
                   quadsBefore = GetGroundcoverRunTotals().quads,
                   framesBefore = GetGroundcoverRunTotals().frames;
    Launch();
    const auto& lock = VertexBufferOf(0).RecentLock(0);
    EXPECT_EQ(lock.offset, 0u);
    EXPECT_EQ(lock.size, 3536256u);
    EXPECT_EQ(lock.flags, kDiscard);
    EXPECT_EQ(renderer->JobParameters().collectionCount, 1u);
    EXPECT_EQ(renderer->JobParameters().collections[9], scene->collection);
    EXPECT_EQ(RunJobs(), 1) << "one Groundcover job";
    Draw();
    EXPECT_EQ(VertexBufferOf(0).UnlockCount(), VertexBufferOf(0).LockCount());

    const std::vector<const DrawPacketHeader*> ordinary = Packets(2), decals = Packets(3);
    ASSERT_EQ(ordinary.size(), 3u);
    ASSERT_EQ(decals.size(), 1u);
    // Slot 2 by shift: the shift-3 batches (3 quads at unit 22, 1 quad at unit 66), then shift 5.
    struct Expect
    {
        const DrawPacketHeader* packet;
        int32_t baseVertex;
        uint32_t quads;
        float scale;
        uint32_t record;
        uint32_t technique;
    };
    // The two shift-3 batches are equal in every sort key, so either may come first. The one with
    // 3 quads is known by its 12 vertices; the other has 4.
    const uint32_t firstOfShift3 = PrimitiveOf(ordinary[0])->vertexCount == 12 ? 0 : 1;
    const Expect expected[] = {
        {ordinary[firstOfShift3], 8, 3, 8.0f, 0, 13},
        {ordinary[1 - firstOfShift3], 24, 1, 8.0f, 0, 13},
        {ordinary[2], 0, 2, 32.0f, 0, 13},
        {decals[0], 20, 1, 32.0f, 1, 22},
    };
    for (const Expect& e : expected)
    {
        const RenderPrimitive* p = PrimitiveOf(e.packet);
        EXPECT_EQ(p->primitiveType, 4u);
        EXPECT_EQ(p->baseVertex, e.baseVertex) << "start vertex = byte offset / 44";
        EXPECT_EQ(p->vertexCount, 4 * e.quads);
        EXPECT_EQ(p->primitiveCount, 2 * e.quads) << "6 indexes per quad";
        EXPECT_EQ(p->startIndex, 0u);
        EXPECT_EQ(p->material.Get(), material);
        EXPECT_EQ(p->streams[0].Get(), renderer->Pair(0)->vertexBuffer);
        EXPECT_EQ(p->indexBuffer.Get(), renderer->Pair(0)->indexBuffer);
        EXPECT_EQ(e.packet->key & 0xFF, e.technique);
        const float* scale = ConstantOf(e.packet, 0);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(scale[k], e.scale) << "2 to the shift in every lane";
        EXPECT_EQ(std::memcmp(ConstantOf(e.packet, 1), scene->materials[e.record].textureRegions, 256), 0);
    }
    // Set once per run: the two shift-3 batches share the value, shift 5 gets a new one, which
    // the decal (another record, the same shift) keeps; its regions are new.
    EXPECT_EQ(ConstantOf(expected[0].packet, 0), ConstantOf(expected[1].packet, 0));
    EXPECT_NE(ConstantOf(expected[1].packet, 0), ConstantOf(expected[2].packet, 0));
    EXPECT_EQ(ConstantOf(expected[2].packet, 0), ConstantOf(expected[3].packet, 0));
    EXPECT_EQ(ConstantOf(expected[0].packet, 1), ConstantOf(expected[2].packet, 1));
    EXPECT_NE(ConstantOf(expected[2].packet, 1), ConstantOf(expected[3].packet, 1));

    // The frame's untracked constants.
    EXPECT_EQ(std::memcmp(Untracked(3), &viewProjection, 64), 0);
    EXPECT_EQ(std::memcmp(Untracked(10), &modified, 64), 0);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(Untracked(0), identity, 64), 0);
    EXPECT_EQ(std::memcmp(Untracked(8), &eye, 16), 0);
    EXPECT_EQ(renderer->DrawRecordCount(), 4u);
    EXPECT_EQ(GetGroundcoverRunTotals().batches, batchesBefore + 4);
    EXPECT_EQ(GetGroundcoverRunTotals().quads, quadsBefore + 7);
    EXPECT_EQ(GetGroundcoverRunTotals().frames, framesBefore + 1);
}

// Frames 0, 1 and 2 fill pairs 0, 1 and 0. Each frame adds exactly one lock to its own pair, and
// one quad makes 176 used bytes.
TEST_F(GroundcoverRendererTest, ConsecutiveFramesFillTheTwoPairsInTurn)
{
    SetPatches({{0, 1, 0, false}});
    for (uint32_t frame = 0; frame < 3; ++frame)
    {
        const uint32_t pair = frame % 2;
        EXPECT_EQ(renderer->CurrentPair(), pair);
        const uint32_t locks = VertexBufferOf(pair).LockCount();
        views.Reset();
        Frame();
        EXPECT_EQ(VertexBufferOf(pair).LockCount(), locks + 1) << frame;
        EXPECT_EQ(VertexBufferOf(pair).RecentLock(0).flags, kDiscard) << "every frame's span discards";
        const std::vector<const DrawPacketHeader*> packets = Packets(2);
        ASSERT_EQ(packets.size(), 1u) << frame;
        EXPECT_EQ(PrimitiveOf(packets[0])->streams[0].Get(), renderer->Pair(pair)->vertexBuffer) << frame;
        renderer->EndFrame();
        EXPECT_EQ(renderer->UsedVertexBytes(), 176u);
    }
    EXPECT_EQ(renderer->CurrentPair(), 1u) << "after an odd number of frames";
}

// Slot 9 still holds a valid handle here; the count of 0 alone must stop the launch before it
// locks anything.
TEST_F(GroundcoverRendererTest, AnEmptyListLaunchesAndDrawsNothingWhateverItsSlotsHold)
{
    SetPatches({{0, 1, 0, false}});
    list.count = 0;
    const uint32_t locks = VertexBufferOf(0).LockCount();
    Launch();
    EXPECT_EQ(RunJobs(), 0);
    EXPECT_EQ(VertexBufferOf(0).LockCount(), locks);
    Draw();
    EXPECT_EQ(Packets(2).size(), 0u);
    EXPECT_EQ(renderer->DrawRecordCount(), 0u);
}

// Materials are judged when drawing, after the job has written the vertices. The two skipped
// batches therefore still take up their 4 vertices each, and the third starts at 8.
TEST_F(GroundcoverRendererTest, BatchesWithoutAUsableMaterialAreSkipped)
{
    // Record 1 draws with a 24-byte layout, record 2 names no material at all.
    scene->materials[1].material = HandleTo(narrowMaterial);
    scene->materials[2].material = DovResource::THandle{};
    SetPatches({{1, 1, 0, false}, {2, 1, 0, false}, {0, 1, 0, false}});
    Frame();
    const std::vector<const DrawPacketHeader*> packets = Packets(2);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(PrimitiveOf(packets[0])->baseVertex, 8) << "the third batch, after two quads";
}

TEST_F(GroundcoverRendererTest, NoVertexMemoryMeansNoJobAndNoDrawThatFrame)
{
    SetPatches({{0, 1, 0, false}});
    VertexBufferOf(0).FailNextLocks(1);
    Launch();
    EXPECT_EQ(RunJobs(), 0) << "the job would have had nowhere to write";
    // Taken after the failed launch, so any growth could only come from Draw or from a needless
    // unlock within it.
    const uint32_t unlocks = VertexBufferOf(0).UnlockCount();
    Draw();
    EXPECT_EQ(VertexBufferOf(0).UnlockCount(), unlocks) << "nothing was locked";
    EXPECT_EQ(Packets(2).size(), 0u);
    // Two turns lead from pair 0 through pair 1 back to pair 0, the one whose lock failed, to show
    // that the failure does not stick.
    renderer->EndFrame();
    renderer->EndFrame();
    Frame();
    EXPECT_EQ(Packets(2).size(), 1u) << "the next frame on that pair draws again";
}

// New buffers do not carry the old index pattern, so restoring has to write it again. The last
// quad, 127, is checked: indexes 766 and 767 must be 511 and 508.
TEST_F(GroundcoverRendererTest, AfterADeviceResetThePatternIsBackAndDrawingResumes)
{
    SetPatches({{0, 2, 0, false}});
    renderer->ReleaseDeviceBuffers();
    EXPECT_EQ(renderer->Pair(0), nullptr);
    EXPECT_EQ(renderer->Pair(1), nullptr);
    EXPECT_EQ(renderer->Builder().geometry, nullptr) << "no pointer into a released pair stays behind";
    Launch();
    EXPECT_EQ(RunJobs(), 0) << "no buffers, no job";
    ASSERT_TRUE(renderer->RestoreDeviceBuffers());
    for (uint32_t i = 0; i < 2; ++i)
    {
        const auto* indexes =
            reinterpret_cast<const uint16_t*>(renderer->Pair(i)->indexBuffer->buffer->Data());
        EXPECT_EQ(indexes[6 * 127 + 4], 4 * 127 + 3) << i;
        EXPECT_EQ(indexes[6 * 127 + 5], 4 * 127) << i;
    }
    Frame();
    ASSERT_EQ(Packets(2).size(), 1u);
    EXPECT_EQ(PrimitiveOf(Packets(2)[0])->vertexCount, 8u);
}

// The first frame leaves 3 quads in the job's output, so that a launch which failed to clear it
// would be caught drawing or counting them a second time.
TEST_F(GroundcoverRendererTest, AFrameWhoseJobFindsNoWorkingMemoryDrawsAndCountsNothing)
{
    SetPatches({{0, 3, 0, false}});
    Frame();
    renderer->EndFrame();
    const uint64_t quads = GetGroundcoverRunTotals().quads;
    // Without scratch buffers the job has no working context and writes nothing; the output the
    // launch cleared is what the draw reads.
    FreeJobScratchBuffers();
    views.Reset();
    Frame();
    EXPECT_EQ(Packets(2).size(), 0u);
    EXPECT_EQ(renderer->JobOutput().statistics.quads, 0u);
    EXPECT_EQ(GetGroundcoverRunTotals().quads, quads) << "last frame's quads are not counted again";
    // Gives TearDown buffers to free again.
    ASSERT_TRUE(InitJobScratchBuffers(4096));
}

// EndFrame must settle the unlock that Draw would have done and forget the launch; otherwise the
// span would stay locked and a later Draw would submit batches of a past frame.
TEST_F(GroundcoverRendererTest, AJobLaunchedButNeverDrawnEndsWithItsFrame)
{
    SetPatches({{0, 1, 0, false}});
    Launch();
    RunJobs();
    renderer->EndFrame();
    EXPECT_EQ(VertexBufferOf(0).UnlockCount(), VertexBufferOf(0).LockCount());
    Draw();
    EXPECT_EQ(Packets(2).size(), 0u) << "the next frame's draw has no job of its own";
}

TEST(GroundcoverRunTotals, TheEndOfRunText)
{
    GroundcoverRunTotals t;
    t.frames = 5;
    t.batches = 12;
    t.quads = 340;
    EXPECT_EQ(DescribeGroundcoverRunTotals(t), "groundcover: 5 frames, 12 batches, 340 quads");
}

// In each "less" case the first record is smaller in one key and larger in every key after it, so
// a comparison that took the keys in another order would fail. The pointers are made-up rising
// addresses that are compared and never followed.
TEST(GroundcoverDrawRecords, SortByEachKeyInTurnAndHold256)
{
    const Material* m = reinterpret_cast<const Material*>(uintptr_t(0x1000));
    const Material* m2 = reinterpret_cast<const Material*>(uintptr_t(0x2000));
    const auto* r = reinterpret_cast<const GroundcoverMaterialRecord*>(uintptr_t(0x3000));
    const auto* r2 = reinterpret_cast<const GroundcoverMaterialRecord*>(uintptr_t(0x4000));
    const struct
    {
        GroundcoverDrawRecord a, b;
        bool less;
    } cases[] = {
        {{nullptr, m2, r2, 9, 22, -1}, {nullptr, m, r, 0, 13, 2}, true}, // a signed slot first
        {{nullptr, m, r2, 9, 22, 2}, {nullptr, m2, r, 0, 13, 2}, true},  // then the material
        {{nullptr, m, r, 9, 22, 2}, {nullptr, m, r2, 0, 13, 2}, true},   // then the record
        {{nullptr, m, r, 9, 13, 2}, {nullptr, m, r, 0, 22, 2}, true},    // then the technique
        {{nullptr, m, r, 0, 13, 2}, {nullptr, m, r, 9, 13, 2}, true},    // then the shift
        {{nullptr, m, r, 9, 13, 2}, {nullptr, m, r, 9, 13, 2}, false},   // equal
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CompareGroundcoverDrawRecords(c.a, c.b), c.less);
        // Holds for the equal pair too: neither of two equal records may come before the other, as
        // sorting requires.
        EXPECT_EQ(CompareGroundcoverDrawRecords(c.b, c.a), false);
    }
    // No Init is needed, since the records lie in the object itself. The 257th is refused and the
    // count stays at 256.
    auto renderer = std::make_unique<GroundcoverRenderer>();
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_TRUE(renderer->AddDrawRecord(cases[0].a));
    EXPECT_FALSE(renderer->AddDrawRecord(cases[0].a));
    EXPECT_EQ(renderer->DrawRecordCount(), 256u);
}
} // namespace groundcover_renderer_test
