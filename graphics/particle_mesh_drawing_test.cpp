// Mesh particles' instanced drawing: the replicated chunk, and a batch's instances in draws of up
// to five copies, each placed by its matrix of the instancing constants.
#include "graphics/particle_mesh_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effects/effect_draw_test_support.h"
#include "effects/effect_run_totals.h"
#include "effects/quon_render_support.h"
#include "render/packets/shader_constant_registry.h"

namespace particle_mesh_drawing_test
{
using KoMathVPU::Vector4;

constexpr uint32_t kFloats = ParticleMeshDrawing::kVertexStride / 4;

TEST(ParticleMeshChunk, EveryCopyIsTheSameUnitBoxFacingOutwardWithItsNumberAndShades)
{
    float vertices[5 * 24 * kFloats];
    uint16_t indices[5 * 36];
    std::memset(vertices, 0xFF, sizeof vertices);
    BuildReplicatedChunk(vertices, indices);
    for (uint32_t copy = 0; copy < 5; ++copy)
    {
        SCOPED_TRACE(copy);
        for (uint32_t v = 0; v < 24; ++v)
        {
            const float* p = vertices + (copy * 24 + v) * kFloats;
            for (uint32_t k = 0; k < 3; ++k)
                EXPECT_EQ(std::fabs(p[k]), 0.5f) << v;
            EXPECT_EQ(p[3], float(copy)) << v;
            // The copy's vertices are the first copy's.
            EXPECT_EQ(std::memcmp(p, vertices + v * kFloats, 12), 0) << v;
        }
        // Each triangle lies in its copy's range and faces away from the centre.
        for (uint32_t t = 0; t < 12; ++t)
        {
            const uint16_t* tri = indices + copy * 36 + 3 * t;
            float c[3][3];
            for (uint32_t k = 0; k < 3; ++k)
            {
                ASSERT_GE(tri[k], copy * 24);
                ASSERT_LT(tri[k], copy * 24 + 24);
                std::memcpy(c[k], vertices + tri[k] * kFloats, 12);
            }
            const float e1[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
            const float e2[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
            const float out = n[0] * (c[0][0] + c[1][0] + c[2][0]) + n[1] * (c[0][1] + c[1][1] + c[2][1]) +
                              n[2] * (c[0][2] + c[1][2] + c[2][2]);
            EXPECT_GT(out, 0.0f) << "triangle " << t;
        }
    }
    // The faces' shades: the top full, the bottom darkest, by the face's four vertices.
    const float shades[6] = {1.0f, 0.4f, 0.75f, 0.6f, 0.85f, 0.5f};
    for (uint32_t f = 0; f < 6; ++f)
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(vertices[(4 * f + k) * kFloats + 4], shades[f]) << f;
    EXPECT_EQ(vertices[1], 0.5f) << "the first face is the top";
}

class ParticleMeshDrawingTest : public EffectDrawTest
{
protected:
    void SetUp() override
    {
        SetUpDraw(256, 512);
        ASSERT_TRUE(GetShaderConstantRegistry().Register(36, "g_paintColour", 16));
        context.Initialize(&views.commands);
        view.Initialize(&views, &context, uintptr_t(&builder), uintptr_t(context.constants.values),
                        uintptr_t(context.samplers.values));
        std::memset(static_cast<void*>(&batch), 0, sizeof batch);
        batch.material = material;
    }
    // Instance k's rows: a distinct rotation-and-scale part and its place.
    void Place(uint32_t k)
    {
        const float f = float(k + 1);
        batch.matrices[3 * k + 0] = {f, 0.1f, 0.2f, 10.0f + f};
        batch.matrices[3 * k + 1] = {0.3f, f, 0.4f, 20.0f + f};
        batch.matrices[3 * k + 2] = {0.5f, 0.6f, f, 30.0f + f};
    }

    RenderContext context{};
    RenderView view{};
    EffectMeshBatch batch;
    ParticleMeshDrawing drawing;
};

TEST_F(ParticleMeshDrawingTest, ABatchDrawsItsOccupiedGroupsOfFiveEachWithItsMatrices)
{
    // Instances 0, 1 and 15: the first group and the last (one instance); the groups between
    // hold only free slots and are not drawn.
    Place(0);
    Place(1);
    Place(15);
    GetEffectRunTotals().EndFrame();
    const uint64_t before = GetEffectRunTotals().Frames(EffectPass::MeshParticles);
    drawing.BeginFrame(&builder);
    ASSERT_TRUE(drawing.Draw(&context, &view, 0, batch));
    EXPECT_EQ(drawing.draws, 2u);
    ASSERT_EQ(ListEntryCount(views.buffers[5]), 2u);
    const uint32_t instances[2] = {5, 1};
    for (uint32_t e = 0; e < 2; ++e)
    {
        const auto* header =
            reinterpret_cast<const DrawPacketHeader*>(uintptr_t(ListEntry(views.buffers[5], e)->packet));
        EXPECT_EQ(header->key, instances[e] << 8) << e;
        const auto* mesh = reinterpret_cast<const RenderPrimitive*>(uintptr_t(header->record));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->copyCount, 5u);
        EXPECT_EQ(mesh->material.Get(), material);
        EXPECT_EQ(mesh->primitiveCount, 60u); // 12 triangles a copy
    }
    // The constant the last draw read: instance 15's rows, then (0, 0, 0, 1), then zeros.
    const auto* m = reinterpret_cast<const Vector4*>(uintptr_t(context.constants.values[kConstantInstancingMatrixArray]));
    ASSERT_NE(m, nullptr);
    const Vector4 want[4] = {{16, 0.1f, 0.2f, 26}, {0.3f, 16, 0.4f, 36}, {0.5f, 0.6f, 16, 46}, {0, 0, 0, 1}};
    for (uint32_t r = 0; r < 20; ++r)
    {
        const Vector4 w = r < 4 ? want[r] : Vector4{0, 0, 0, 0};
        EXPECT_EQ(m[r].x, w.x) << r;
        EXPECT_EQ(m[r].y, w.y) << r;
        EXPECT_EQ(m[r].z, w.z) << r;
        EXPECT_EQ(m[r].w, w.w) << r;
    }
    // Without a paint colour the chunk's own colour goes with the batch.
    const auto* paint = reinterpret_cast<const Vector4*>(uintptr_t(context.constants.values[36]));
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->x, 0.42f);
    EXPECT_EQ(paint->y, 0.4f);
    EXPECT_EQ(paint->z, 0.37f);
    EXPECT_EQ(paint->w, 1.0f);
    GetEffectRunTotals().EndFrame();
    EXPECT_EQ(GetEffectRunTotals().Frames(EffectPass::MeshParticles), before + 1);

    // A second batch of the frame reuses the chunk; a painted one keeps its colour.
    const auto* first = reinterpret_cast<const DrawPacketHeader*>(uintptr_t(ListEntry(views.buffers[5], 0)->packet));
    const Vector4 red{0.9f, 0.1f, 0.1f, 1.0f};
    context.constants.SetBytes(36, &red, sizeof red);
    batch.paintColourFlag = 1;
    ASSERT_TRUE(drawing.Draw(&context, &view, 0, batch));
    ASSERT_EQ(ListEntryCount(views.buffers[5]), 4u);
    const auto* again = reinterpret_cast<const DrawPacketHeader*>(uintptr_t(ListEntry(views.buffers[5], 2)->packet));
    EXPECT_EQ(again->record, first->record);
    paint = reinterpret_cast<const Vector4*>(uintptr_t(context.constants.values[36]));
    EXPECT_EQ(paint->x, 0.9f);

    // The chunk went into the frame's vertices as BuildReplicatedChunk lays it out.
    const auto* mesh = reinterpret_cast<const ImmediatePrimitive*>(uintptr_t(first->record));
    float chunk[5 * 24 * kFloats];
    uint16_t chunkIndices[5 * 36];
    BuildReplicatedChunk(chunk, chunkIndices);
    EXPECT_EQ(mesh->vertexCount, 5u * 24u);
    EXPECT_EQ(std::memcmp(VertexData() + mesh->vertexByteOffset, chunk, sizeof chunk), 0);

    // The next frame builds its chunk anew, in that frame's buffers.
    drawing.BeginFrame(&builder);
    ASSERT_TRUE(drawing.Draw(&context, &view, 0, batch));
    const auto* next = reinterpret_cast<const DrawPacketHeader*>(uintptr_t(ListEntry(views.buffers[5], 4)->packet));
    EXPECT_NE(next->record, first->record);
    EXPECT_EQ(reinterpret_cast<const RenderPrimitive*>(uintptr_t(next->record))->copyCount, 5u);
}

TEST_F(ParticleMeshDrawingTest, AnEmptyBatchOrOneTheTechniqueDoesNotDrawSubmitsNothing)
{
    drawing.BeginFrame(&builder);
    GetEffectRunTotals().EndFrame();
    const uint64_t before = GetEffectRunTotals().Frames(EffectPass::MeshParticles);
    EXPECT_FALSE(drawing.Draw(&context, &view, 0, batch));
    Place(7);
    EXPECT_FALSE(drawing.Draw(&context, &view, 9, batch)) << "no pass at technique 9";
    EXPECT_FALSE(drawing.Draw(nullptr, &view, 0, batch));
    EffectMeshBatch none = batch;
    none.material = nullptr;
    EXPECT_FALSE(drawing.Draw(&context, &view, 0, none));
    EXPECT_EQ(ListEntryCount(views.buffers[5]), 0u);
    GetEffectRunTotals().EndFrame();
    EXPECT_EQ(GetEffectRunTotals().Frames(EffectPass::MeshParticles), before);
    // Instance 7 alone: the second group, five copies drawn (free slots are zero matrices).
    EXPECT_TRUE(drawing.Draw(&context, &view, 0, batch));
    ASSERT_EQ(ListEntryCount(views.buffers[5]), 1u);
    EXPECT_EQ(reinterpret_cast<const DrawPacketHeader*>(uintptr_t(ListEntry(views.buffers[5], 0)->packet))->key,
              5u << 8);
}
} // namespace particle_mesh_drawing_test
