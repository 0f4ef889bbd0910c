/*
 * Drives an immediate primitive builder through Begin, BeginVertices, the source setters,
 * EmitVertices and End, and checks both the record returned and the bytes that land in the frame's
 * vertex and index buffers. Batches are converted into staging arrays first; End then takes room
 * in the shared geometry buffers by advancing their cursors and moves the staged data there.
 * Sources are set between BeginVertices and EmitVertices, because they belong to the batch being
 * built. Further cases build from whole arrays, into buffers the primitive owns, from two threads
 * at once, and with allocations made to fail.
 */
#include "render/resources/immediate_primitive_builder.h"

#include <thread>

#include "render/packets/draw_test_support.h"

namespace
{
// Position float3 at 0, colour at 12, uv float2 at 16: stride 24.
class BuilderTest : public DrawTest
{
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        // The eighth number of each element (1, 4 and 6) is the key the tests pass to the source
        // setters to choose position, colour or uv. Changing one here means changing the setter
        // calls too.
        layout = MakeDescriptor({VertexElement{0, 0, 0, 2, 0, 255, 255, 1, 0},
                                 VertexElement{0, 0, 12, 4, 0, 255, 255, 4, 0},
                                 VertexElement{0, 0, 16, 1, 0, 255, 255, 6, 0}});
        ASSERT_NE(layout, nullptr);
        ASSERT_EQ(layout->Elements()[0].stride, 24);
        shader = MakeShader({MakePass({})}, {{0, 0}}, layout);
        material = MakeMaterial(shader, 0x12345678);
        // Room for 64 vertices (1536 bytes) and 256 two-byte indices (512 bytes). That is more
        // than staging holds, so the tests can run out of staging and of frame space separately.
        geometry = CreateGeometryBuffers(24 * 64, 2 * 256, &arena);
        ASSERT_NE(geometry, nullptr);
        // Both capacities are passed in bytes: 768 for 32 vertices and 128 for 64 indices.
        builder.Initialize(sizeof stagingVertices, sizeof stagingIndices, stagingVertices, stagingIndices);
        builder.SetGeometryBuffers(geometry);
        builder.SetCommandBuffer(&views.commands);
    }
    void TearDown() override
    {
        // Releases whatever geometry points at now, so a test that replaces the buffers must
        // destroy the old ones itself and store the new ones in the same member.
        DestroyGeometryBuffers(geometry, &arena);
        DrawTest::TearDown();
    }
    const uint8_t* VertexData() const { return geometry->vertexBuffer->buffer->Data(); }
    const uint16_t* IndexData() const
    {
        return reinterpret_cast<const uint16_t*>(geometry->indexBuffer->buffer->Data());
    }

    VertexDescriptor* layout = nullptr;
    Shader* shader = nullptr;
    Material* material = nullptr;
    GeometryBuffers* geometry = nullptr;
    ImmediatePrimitiveBuilder builder;
    alignas(16) uint8_t stagingVertices[24 * 32] = {};
    alignas(16) uint16_t stagingIndices[64] = {};
};

// Source layout of the tests: nine floats, 36 bytes, with a float colour at 12 and uv at 28. It
// differs from the 24-byte destination on purpose, so the emit has to convert and repack instead
// of copying.
struct Vertex
{
    float x, y, z;
    float r, g, b, a;
    float u, v;
};

TEST(PrimitiveCounts, FollowTheDivisorAndOffsetRule)
{
    // Lists divide and drop the remainder (5 line vertices give 2 lines), while strips and fans
    // subtract (a fan of 5 gives 3). A strip of one vertex must give 0 where a plain unsigned 1 -
    // 2 would wrap. The unlisted types 0 and 7 give 0 as well.
    const struct
    {
        uint32_t type, n, primitives;
    } cases[] = {{kTriangleList, 6, 2},
                 {kTriangleStrip, 4, 2},
                 {kLineStrip, 1, 0},
                 {kPointList, 3, 3},
                 {kLineList, 5, 2},
                 {kTriangleFan, 5, 3},
                 {kTriangleStrip, 1, 0},
                 {0, 9, 0},
                 {7, 9, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PrimitiveCountFor(c.type, c.n), c.primitives) << c.type << " " << c.n;
}

TEST(VertexConversions, Dec3NAndTruncatedHalves)
{
    // Ten bits per component with x lowest: 1 becomes 511 (0x1FF), 0 stays 0, and -1 becomes -511,
    // which is 0x201 in ten bits and sits at bit 20.
    EXPECT_EQ(PackDec3N(1.0f, 0.0f, -1.0f), 0x201001FFu);
    EXPECT_EQ(FloatToHalfTruncated(1.0f), 0x3C00);
    EXPECT_EQ(FloatToHalfTruncated(-2.0f), 0xC000);
    // 1 + 0.75 of a half's step rounds up to 0x3C01, but truncates to 0x3C00.
    EXPECT_EQ(FloatToHalfTruncated(1.000732421875f), 0x3C00);
    // 65520 lies halfway between the largest finite half, 65504, and 65536. Rounding to nearest
    // would give infinity, truncation keeps 0x7BFF; a value far out of range, such as 1e10, does
    // become infinity (0x7C00).
    EXPECT_EQ(FloatToHalfTruncated(65520.0f), 0x7BFF);
    EXPECT_EQ(FloatToHalfTruncated(1e10f), 0x7C00);
    EXPECT_EQ(FloatToHalfTruncated(0.0f), 0x0000);
    // Below the smallest subnormal the result is zero.
    EXPECT_EQ(FloatToHalfTruncated(1.0e-30f), 0x0000);
    EXPECT_EQ(FloatToHalfTruncated(std::ldexp(1.0f, -24)), 0x0001); // the smallest subnormal half
}

TEST_F(BuilderTest, BeginReservesTheFiveUnitPrimitive)
{
    // Kept to show that Begin itself moves the command cursor, before a single vertex exists. The
    // 80 bytes it takes are five units of 16.
    const uint32_t before = views.commands.cursor;
    ASSERT_TRUE(builder.Begin(material, kTriangleList, kImmediateNonIndexed));
    // The first reservation grows the empty command buffer into a block.
    EXPECT_EQ(views.commands.cursor - views.commands.blockStart, 80u);
    EXPECT_NE(views.commands.cursor, before);
    const RenderPrimitive& p = builder.current->primitive;
    EXPECT_EQ(p.material.Get(), material);
    EXPECT_EQ(p.primitiveType, kTriangleList);
    EXPECT_EQ(p.streamCount, 1);
    EXPECT_EQ(p.copyCount, 0);
    // The value 2 in flags is what sets a non-indexed primitive apart: 3 here against 1 for the
    // indexed one below.
    EXPECT_EQ(p.flags, 3);
    // The stride comes from the layout in the material's shader, not from the caller.
    EXPECT_EQ(builder.stride, 24u);
    ASSERT_TRUE(builder.Begin(material, kTriangleList, kImmediateIndexed));
    EXPECT_EQ(builder.current->primitive.flags, 1);
    // No immediate layout in the shader: nothing begins.
    Material bare = *MakeMaterial(MakeShader({MakePass({})}, {{0, 0}}), 1);
    EXPECT_FALSE(builder.Begin(&bare, kTriangleList, kImmediateIndexed));
    // End after a failed Begin returns null, so the pair can be called without a check in between.
    EXPECT_EQ(builder.End(), nullptr);
}

TEST_F(BuilderTest, BatchesRebaseTheirIndicesAndConvertEveryElement)
{
    // The colours are chosen for the conversion: 0.5 and 0.999 show that scaling truncates, -0.5
    // and 2 show that it clamps.
    const Vertex vertices[4] = {{0, 0, 0, 1, 0.5f, 0, 1, 0.25f, 0.75f},
                                {1, 0, 0, 0, 0, 0, 0, 1, 1},
                                {1, 1, 0, -0.5f, 2, 0.999f, 1, 0, 0},
                                {0, 1, 0, 1, 1, 1, 1, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    ASSERT_TRUE(builder.Begin(material, kTriangleList, kImmediateIndexed));
    for (int batch = 0; batch < 2; ++batch)
    {
        // Indices count from the start of their own batch, 0 to 3 in both rounds. EmitVertices
        // adds the vertices emitted before, so the second round is stored as 4 to 7.
        ASSERT_TRUE(builder.BeginVertices(4, 6));
        builder.SetFloatSource(1, &vertices[0].x, 3, sizeof(Vertex));
        builder.SetFloatSource(4, &vertices[0].r, 4, sizeof(Vertex));
        builder.SetFloatSource(6, &vertices[0].u, 2, sizeof(Vertex));
        builder.SetIndexSource(indices);
        builder.EmitVertices();
    }
    // The running totals after two batches of 4 vertices and 6 indices. vertexBase is what a third
    // batch would have added to its indices.
    EXPECT_EQ(builder.usedIndices, 12u);
    EXPECT_EQ(builder.vertexBase, 8u);
    const uint16_t expected[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    // The rebased indices are already complete in staging before End runs; End has nothing left to
    // convert.
    EXPECT_EQ(std::memcmp(stagingIndices, expected, sizeof expected), 0);

    RenderPrimitive* p = builder.End();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(builder.current, nullptr);
    // 12 indices of a triangle list, divided by 3.
    EXPECT_EQ(p->primitiveCount, 4u);
    EXPECT_EQ(p->vertexCount, 8u);
    EXPECT_EQ(p->baseVertex, 0);
    EXPECT_EQ(p->startIndex, 0u);
    // The returned pointer is also the address of the larger ImmediatePrimitive, which holds the
    // RenderPrimitive as its first part. The cast depends on that.
    EXPECT_EQ(reinterpret_cast<ImmediatePrimitive*>(p)->vertexCount, 8u);
    EXPECT_EQ(p->streams[0].Get(), geometry->vertexBuffer);
    EXPECT_EQ(p->indexBuffer.Get(), geometry->indexBuffer);
    EXPECT_EQ(std::memcmp(IndexData(), expected, sizeof expected), 0);

    const uint8_t* v = VertexData();
    float position[3];
    // Vertex 5 is vertex 1 of the second batch, so x is 1 and y is 0.
    std::memcpy(position, v + 24 * 5, 12);
    EXPECT_EQ(position[0], 1.0f);
    EXPECT_EQ(position[1], 0.0f);
    // Bytes run r, g, b, a in memory. Green is 0.5 * 255 = 127.5, cut to 0x7F.
    const uint8_t colour0[4] = {0xFF, 0x7F, 0x00, 0xFF};
    EXPECT_EQ(std::memcmp(v + 12, colour0, 4), 0);
    // Out of range values saturate.
    const uint8_t colour2[4] = {0x00, 0xFF, 0xFE, 0xFF};
    EXPECT_EQ(std::memcmp(v + 24 * 2 + 12, colour2, 4), 0);
    float uv = 0;
    // The uv starts at byte 16, so byte 20 holds its second float.
    std::memcpy(&uv, v + 20, 4);
    EXPECT_EQ(uv, 0.75f);
}

TEST_F(BuilderTest, SourcesOfOtherKindsAndUnsetElements)
{
    // Colour word copied, integer low bytes, and the uv left unset: zero.
    const uint32_t colours[2] = {0x11223344u, 0x55667788u};
    const int32_t integers[2][4] = {{0x101, 0x202, 0x303, 0x404}, {-1, 0, 1, 2}};
    const float positions[2][4] = {{1, 2, 3, 9}, {4, 5, 6, 9}};
    for (int kind = 0; kind < 2; ++kind)
    {
        ASSERT_TRUE(builder.Begin(material, kPointList, kImmediateNonIndexed));
        ASSERT_TRUE(builder.BeginVertices(2, 0));
        // A stride of 0 asks for the packed size of the source kind: 16 bytes for these four-float
        // rows, as checked below, and 4 for the colour words, since the second point reads
        // colours[1].
        builder.SetVector3Source(1, positions, 0);
        if (kind == 0)
            builder.SetColourSource(4, colours, 0);
        else
            builder.SetIntegerSource(4, integers, 4, 0);
        builder.EmitVertices();
        EXPECT_EQ(builder.sources[1].stride, 16u);
        EXPECT_EQ(builder.sources[1].strideDiffers, 0);
        RenderPrimitive* p = builder.End();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->flags, 3);
        // For a non-indexed primitive startIndex carries the primitive count, not a position in
        // the index buffer.
        EXPECT_EQ(p->startIndex, 2u); // two points
        // The second round lands behind the first in the same buffer, so the data has to be found
        // through baseVertex.
        const uint8_t* v = VertexData() + 24 * p->baseVertex;
        uint32_t word;
        std::memcpy(&word, v + 24 + 12, 4);
        // Reads the colour of the second point. The integers -1, 0, 1, 2 keep their low bytes FF
        // 00 01 02, which read as a little-endian word give 0x020100FF.
        EXPECT_EQ(word, kind == 0 ? 0x55667788u : 0x020100FFu) << kind;
        float uv[2];
        std::memcpy(uv, v + 16, 8);
        EXPECT_EQ(uv[0], 0.0f);
        EXPECT_EQ(uv[1], 0.0f);
    }
}

TEST_F(BuilderTest, StagingThatIsShortRefusesTheBatch)
{
    ASSERT_TRUE(builder.Begin(material, kTriangleList, kImmediateIndexed));
    EXPECT_FALSE(builder.BeginVertices(33, 3)); // 33 x 24 bytes > staging
    // A refused batch leaves its counts at zero, so a later emit cannot use sizes that were never
    // granted.
    EXPECT_EQ(builder.batchVertexCount, 0u);
    EXPECT_EQ(builder.batchIndexCount, 0u);
    // Three vertices would fit; the 65th index is what fails, one more than staging holds.
    EXPECT_FALSE(builder.BeginVertices(3, 65));
    EXPECT_EQ(builder.batchIndexCount, 0u);
    // Exactly full is still accepted: 32 * 24 = 768 bytes and 64 indices. With staging used up,
    // even a single vertex is refused afterwards.
    ASSERT_TRUE(builder.BeginVertices(32, 64));
    builder.EmitVertices();
    EXPECT_FALSE(builder.BeginVertices(1, 0));
    // Nothing emitted at all: the primitive is dropped.
    ASSERT_TRUE(builder.Begin(material, kTriangleList, kImmediateIndexed));
    // The second Begin starts afresh: the 32 vertices emitted before it do not count towards this
    // End.
    EXPECT_EQ(builder.End(), nullptr);
}

TEST_F(BuilderTest, EndTakesRoundedSpaceAndRefusesWhatDoesNotFit)
{
    const Vertex vertices[3] = {};
    // The result of Begin is not looked at, because a refused batch ends in a null End anyway. The
    // source array holds three vertices, so count must not exceed 3.
    auto build = [&](uint32_t count)
    {
        builder.Begin(material, kTriangleStrip, kImmediateNonIndexed);
        if (builder.BeginVertices(count, 0))
        {
            builder.SetFloatSource(1, &vertices[0].x, 3, sizeof(Vertex));
            builder.EmitVertices();
        }
        return builder.End();
    };
    geometry->vertexCursor = 5; // someone took 5 bytes: the next start is 24
    RenderPrimitive* p = build(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->baseVertex, 1);
    EXPECT_EQ(p->startIndex, 1u); // a strip of three vertices
    // A take advances the cursor by the data plus stride - 1, enough for the start to be rounded
    // up afterwards. From 5 the data occupies bytes 24 to 96 and the cursor stops at 100.
    EXPECT_EQ(geometry->vertexCursor.load(), 5u + 72 + 23);
    geometry->vertexCursor = 24 * 62;
    // 1488 + 72 = 1560 bytes, past the 1536 available.
    EXPECT_EQ(build(3), nullptr); // 62 + 3 vertices pass the 64 of the buffer
}

TEST_F(BuilderTest, FrameLocksDiscardOnlyAtTheFrameReset)
{
    const Vertex vertices[3] = {};
    platform::GraphicsBuffer* vb = geometry->vertexBuffer->buffer.Get();
    ResetGeometryBuffers(geometry);
    // RecentLock(0) is the latest lock. A discard hands out fresh storage, so it belongs to the
    // frame reset; later in the frame it would lose vertices that earlier primitives still draw.
    EXPECT_EQ(vb->RecentLock(0).flags, platform::kLockDiscard | platform::kLockNoSysLock);
    EXPECT_EQ(geometry->indexBuffer->buffer->RecentLock(0).flags,
              platform::kLockDiscard | platform::kLockNoSysLock);
    for (int i = 0; i < 2; ++i)
    {
        builder.Begin(material, kTriangleList, kImmediateNonIndexed);
        ASSERT_TRUE(builder.BeginVertices(3, 0));
        builder.SetFloatSource(1, &vertices[0].x, 3, sizeof(Vertex));
        builder.EmitVertices();
        ASSERT_NE(builder.End(), nullptr);
        // The first End of the frame, at offset 0, does not discard either.
        EXPECT_EQ(vb->RecentLock(0).flags, platform::kLockNoOverwrite | platform::kLockNoSysLock) << i;
    }
    // Each take is the used bytes plus stride - 1, and starts at the next multiple of the stride.
    EXPECT_EQ(vb->RecentLock(1).offset, 0u);
    // The first take moved the cursor to 72 + 23 = 95, and the next multiple of 24 is 96.
    EXPECT_EQ(vb->RecentLock(0).offset, 96u);
}

TEST_F(BuilderTest, BuildersOnTwoThreadsShareOneFrameBufferWithoutLosingVertices)
{
    // The fixture's buffers are too small for 400 primitives. The new ones go into the same member
    // so that TearDown releases them.
    DestroyGeometryBuffers(geometry, &arena);
    constexpr uint32_t kPerThread = 200;
    // Four vertices are allowed per three-vertex primitive because a take costs 72 + 23 = 95
    // bytes: 400 takes need 38000 of the 38400 bytes. Index takes have no padding, so 1200 indices
    // fit exactly.
    geometry = CreateGeometryBuffers(2 * kPerThread * 4 * 24, 2 * 2 * kPerThread * 3, &arena);
    ASSERT_NE(geometry, nullptr);
    ResetGeometryBuffers(geometry);
    std::vector<RenderPrimitive*> made[2];
    std::thread threads[2];
    // Staging, builder and command buffer exist once per thread; the geometry buffers are the part
    // being shared.
    static uint8_t staging[2][24 * 3 * 4];
    static uint16_t indexStaging[2][16];
    RenderCommandBuffer commands[2];
    for (int t = 0; t < 2; ++t)
    {
        commands[t] = views.commands;
        commands[t].Clear();
        // t is captured by value since the loop changes it while the threads are running.
        threads[t] = std::thread(
            [&, t]
            {
                ImmediatePrimitiveBuilder b;
                b.Initialize(sizeof staging[t], sizeof indexStaging[t], staging[t], indexStaging[t]);
                b.SetGeometryBuffers(geometry);
                b.SetCommandBuffer(&commands[t]);
                const uint16_t indices[3] = {0, 1, 2};
                for (uint32_t i = 0; i < kPerThread; ++i)
                {
                    // Each vertex's x names its thread and primitive.
                    const float xs[3][4] = {
                        {float(t * 1000 + i)}, {float(t * 1000 + i)}, {float(t * 1000 + i)}};
                    // An early return is not reported here. It shows after the joins as a made
                    // list shorter than kPerThread.
                    if (!b.Begin(material, kTriangleList, kImmediateIndexed) || !b.BeginVertices(3, 3))
                        return;
                    b.SetVector3Source(1, xs, 0);
                    b.SetIndexSource(indices);
                    b.EmitVertices();
                    if (RenderPrimitive* p = b.End())
                        made[t].push_back(p);
                }
            });
    }
    // The made lists and the buffer contents are read only after both writers have finished.
    for (std::thread& t : threads)
        t.join();
    ASSERT_EQ(made[0].size(), kPerThread);
    ASSERT_EQ(made[1].size(), kPerThread);
    for (int t = 0; t < 2; ++t)
        for (uint32_t i = 0; i < kPerThread; ++i)
        {
            const RenderPrimitive* p = made[t][i];
            for (uint32_t k = 0; k < 3; ++k)
            {
                const uint16_t index = IndexData()[p->startIndex + k];
                // Indices stay 0 to 2 in every primitive, because the place in the shared buffer
                // is carried by baseVertex and not added to the indices.
                EXPECT_EQ(index, k);
                float x;
                std::memcpy(&x, VertexData() + 24 * (p->baseVertex + index), 4);
                // Overlapping takes would show here as the number of another primitive.
                EXPECT_EQ(x, float(t * 1000 + i));
            }
        }
    // Only the frame reset discarded.
    platform::GraphicsBuffer* vb = geometry->vertexBuffer->buffer.Get();
    // One lock is left out for the reset, the oldest. The log keeps a limited number of entries,
    // so the check stops at its size.
    const uint32_t n = std::min<uint32_t>(vb->LockCount() - 1, platform::GraphicsBuffer::kLockLogSize);
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_EQ(vb->RecentLock(i).flags & platform::kLockDiscard, 0u);
}

TEST_F(BuilderTest, PersistentPrimitivesOwnExactlyTheirBuffers)
{
    const Vertex vertices[4] = {};
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    ASSERT_TRUE(builder.Begin(material, kTriangleList, kImmediateIndexed));
    ASSERT_TRUE(builder.BeginVertices(4, 6));
    builder.SetFloatSource(1, &vertices[0].x, 3, sizeof(Vertex));
    builder.SetIndexSource(indices);
    builder.EmitVertices();
    // Taken after the batch is staged, so the difference measures EndPersistent alone.
    const int before = arena.live;
    RenderPrimitive* p = builder.EndPersistent(&arena);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(arena.live, before + 3);
    // Flags are 0 here, against 1 or 3 for primitives that live in the frame buffers.
    EXPECT_EQ(p->flags, 0);
    EXPECT_EQ(p->primitiveCount, 2u);
    EXPECT_EQ(p->vertexCount, 4u);
    EXPECT_EQ(p->streams[0]->buffer->Length(), 96u);
    EXPECT_EQ(p->indexBuffer->count, 6u);
    EXPECT_EQ(std::memcmp(p->indexBuffer->buffer->Data(), indices, sizeof indices), 0);
    ReleasePersistentPrimitive(p, &arena);
    EXPECT_EQ(arena.live, before);

    // From arrays: the same without sources, and refused allocations leave nothing.
    p = builder.BuildPersistentFromArrays(material, kTriangleList, 4, 6, sizeof(Vertex), vertices, indices,
                                          &arena);
    ASSERT_NE(p, nullptr);
    // Lengths are rounded up to 32: four 36-byte vertices are 144 bytes and become 160. The 96
    // above was already a multiple.
    EXPECT_EQ(p->streams[0]->buffer->Length(), (4 * sizeof(Vertex) + 31) / 32 * 32);
    ReleasePersistentPrimitive(p, &arena);
    // The build needs three allocations, so this fails it part way, and the blocks already
    // obtained must be given back.
    arena.refuseAfter = 2;
    EXPECT_EQ(builder.BuildPersistentFromArrays(material, kTriangleList, 4, 6, sizeof(Vertex), vertices,
                                                indices, &arena),
              nullptr);
    EXPECT_EQ(arena.live, before);
}

TEST_F(BuilderTest, ArraysAndRangesInTheFrameBuffers)
{
    const Vertex vertices[4] = {Vertex{7, 0, 0, 0, 0, 0, 0, 0, 0}, Vertex{8, 0, 0, 0, 0, 0, 0, 0, 0},
                                Vertex{9, 0, 0, 0, 0, 0, 0, 0, 0}, Vertex{10, 0, 0, 0, 0, 0, 0, 0, 0}};
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    // The index cursor counts indices, not bytes, so the data is expected at IndexData() + 3.
    geometry->indexCursor = 3;
    RenderPrimitive* p =
        builder.BuildFromArrays(material, kTriangleList, 4, 6, sizeof(Vertex), vertices, indices);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->startIndex, 3u);
    EXPECT_EQ(p->primitiveCount, 2u);
    EXPECT_EQ(std::memcmp(IndexData() + 3, indices, sizeof indices), 0);
    float x;
    // Arrays are copied with the caller's own 36-byte stride, and baseVertex counts in that unit,
    // not in the layout's 24.
    std::memcpy(&x, VertexData() + sizeof(Vertex) * (p->baseVertex + 3), 4);
    EXPECT_EQ(x, 10.0f);
    p = builder.BuildFromArrays(material, kTriangleFan, 4, 0, sizeof(Vertex), vertices, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->flags, 3);
    EXPECT_EQ(p->startIndex, 2u); // a fan of four vertices

    // A range the caller wrote itself.
    uint32_t bytes = 0, offset = 0, first = 0;
    // Takes of different strides can share the buffer because the start is rounded to the stride
    // passed in, which makes offset / 24 below exact.
    void* out = geometry->LockVertices(48, &bytes, &offset, 24);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(offset % 24, 0u);
    EXPECT_EQ(bytes, 48u);
    geometry->UnlockVertices();
    ASSERT_NE(geometry->LockIndexes(3, &first), nullptr);
    geometry->UnlockIndexes();
    // 3 + 6 from the indexed build; the fan took no indices.
    EXPECT_EQ(first, 9u);
    // Nothing is copied here: the record just refers to the range, which was unlocked beforehand.
    p = builder.AddBufferedPrimitive(material, kTriangleList, 2, 3, 24, offset, first);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->baseVertex, int32_t(offset / 24));
    EXPECT_EQ(p->startIndex, 9u);
    EXPECT_EQ(p->primitiveCount, 1u);
    EXPECT_EQ(reinterpret_cast<ImmediatePrimitive*>(p)->vertexByteOffset, offset);
    EXPECT_EQ(p->vertexCount, 2u);
    // It draws from the frame's own buffers.
    EXPECT_EQ(p->indexBuffer.Get(), geometry->indexBuffer);
    EXPECT_EQ(p->streams[0].Get(), geometry->vertexBuffer);
    // Asking for the whole buffer fails once part of it is taken, and the same goes for the 256
    // indices.
    EXPECT_EQ(geometry->LockVertices(24 * 64, &bytes, &offset, 24), nullptr);
    EXPECT_EQ(geometry->LockIndexes(256, &first), nullptr);
    EXPECT_EQ(geometry->indexCapacity, 256u) << "512 bytes hold 256 two-byte indices";
}

TEST_F(BuilderTest, GeometryBuffersThatCannotBeMadeLeaveNothing)
{
    const int before = arena.live;
    arena.refuseAfter = 1;
    EXPECT_EQ(CreateGeometryBuffers(1024, 1024, &arena), nullptr);
    EXPECT_EQ(arena.live, before);
    // -1 lifts the limit, so the next failure comes from the platform call and not from the arena.
    arena.refuseAfter = -1;
    Config().failingCalls.insert("CreateVertexBuffer");
    EXPECT_EQ(CreateGeometryBuffers(1024, 1024, &arena), nullptr);
    EXPECT_EQ(arena.live, before);
    Config().failingCalls.clear();
}
TEST_F(BuilderTest, StagingFromAnAllocatorOrNone)
{
    ImmediatePrimitiveBuilder own;
    const int before = arena.live;
    ASSERT_TRUE(own.Initialize(2400, 128, &arena));
    EXPECT_EQ(arena.live, before + 2);
    EXPECT_EQ(own.vertexCapacity, 2400u);
    // Index capacity is kept in indices (128 bytes / 2), while the vertex capacity stays in bytes.
    EXPECT_EQ(own.indexCapacity, 64u);
    EXPECT_EQ(own.mode, kImmediateNone);
    own.ReleaseStaging(&arena);
    EXPECT_EQ(arena.live, before);
    EXPECT_EQ(own.stagingVertices, nullptr);

    // One of the two staging blocks is granted and the other refused; the granted one must not
    // stay behind.
    arena.refuseAfter = 1;
    EXPECT_FALSE(own.Initialize(2400, 128, &arena));
    EXPECT_EQ(arena.live, before);
    own.SetCommandBuffer(&views.commands);
    // Begin needs just the command buffer and the shader's layout, so it succeeds without staging.
    // The lack shows at BeginVertices.
    ASSERT_TRUE(own.Begin(material, kTriangleList, kImmediateIndexed));
    EXPECT_FALSE(own.BeginVertices(1, 0)); // no staging at all
}
} // namespace
