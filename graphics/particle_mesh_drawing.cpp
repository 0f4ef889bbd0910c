/*
 * Draws a batch's mesh particles as instanced copies of a small shaded box. DrawParticleMeshBatch
 * forwards to Draw, which takes the replicated box from its cache or builds it with the builder
 * BeginFrame handed over, then walks the batch in groups of up to five. Each group's matrices go
 * into the context's constants just before its submit. BeginFrame has to come first, since Draw
 * refuses to work without a builder.
 */
#include "graphics/particle_mesh_drawing.h"

#include <cstring>

#include "effects/effect_run_totals.h"
#include "effects/quon_render_support.h"
#include "render/packets/shader_constant_registry.h"
#include "render/resources/immediate_primitive_builder.h"

using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t kChunkPaintColourConstant = 36; // g_paintColour
constexpr uint32_t kChunkTriangleList = 4;

// The box's faces: the axis each faces along, its sign, and the shade it is drawn with (lit from
// above, darkest underneath).
struct ChunkFace
{
    uint32_t axis;
    float sign;
    float shade;
};
// The order fixes the layout: face f owns vertices 4f to 4f + 3 and indexes 6f to 6f + 5 of each
// copy.
constexpr ChunkFace kChunkFaces[6] = {{1, 1.0f, 1.0f}, {1, -1.0f, 0.4f}, {0, 1.0f, 0.75f},
                            {0, -1.0f, 0.6f}, {2, 1.0f, 0.85f}, {2, -1.0f, 0.5f}};

// Comparing by value makes -0.0 count as zero, while a NaN makes the group count as occupied.
bool AllRowsZero(const Vector4* rows, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (rows[i].x != 0.0f || rows[i].y != 0.0f || rows[i].z != 0.0f || rows[i].w != 0.0f)
            return false;
    return true;
}
} // namespace

void BuildReplicatedChunk(float* vertices, uint16_t* indices)
{
    constexpr uint32_t floats = ParticleMeshDrawing::kVertexStride / 4;
    for (uint32_t copy = 0; copy < ParticleMeshDrawing::kCopies; ++copy)
        for (uint32_t f = 0; f < 6; ++f)
        {
            const ChunkFace& face = kChunkFaces[f];
            // The axes are taken cyclically so that u cross v points along +axis: for axis 1, u is
            // 2 and v is 0, and z cross x is y. On a negative face that would point inward, hence
            // the sign on v below.
            const uint32_t u = (face.axis + 1) % 3, v = (face.axis + 2) % 3;
            const uint32_t first = copy * ParticleMeshDrawing::kChunkVertices + 4 * f;
            static constexpr float kCorners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            for (uint32_t k = 0; k < 4; ++k)
            {
                float* p = vertices + (first + k) * floats;
                p[face.axis] = 0.5f * face.sign;
                // Wound the same way round seen from outside whichever way the face looks.
                p[u] = kCorners[k][0];
                p[v] = kCorners[k][1] * face.sign;
                p[3] = float(copy);
                p[4] = face.shade;
            }
            uint16_t* q = indices + copy * ParticleMeshDrawing::kChunkIndices + 6 * f;
            // Five copies of 24 vertices end at index 119, well within 16 bits.
            const uint16_t b = uint16_t(first);
            const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
            for (uint32_t k = 0; k < 6; ++k)
                q[k] = uint16_t(b + order[k]);
        }
}

// Dropping the mesh is enough to force a rebuild, because Draw tests it as well as the material;
// builtFor may keep its old value.
void ParticleMeshDrawing::BeginFrame(ImmediatePrimitiveBuilder* frameBuilder)
{
    builder = frameBuilder;
    mesh = nullptr;
    draws = 0;
}

bool ParticleMeshDrawing::Draw(RenderContext* context, RenderView* view, uint32_t technique,
                               const EffectMeshBatch& batch)
{
    const Material* material = batch.material.Get();
    if (context == nullptr || view == nullptr || builder == nullptr || material == nullptr ||
        PassForTechnique(material, technique) == nullptr)
        return false;
    // Only the latest material's mesh is kept, so a batch with another material builds again, even
    // within the frame.
    if (material != builtFor || mesh == nullptr)
    {
        static float vertices[kCopies * kChunkVertices * (kVertexStride / 4)];
        static uint16_t indices[kCopies * kChunkIndices];
        static bool built = false;
        // The arrays don't depend on the material, so they are filled once and serve later builds
        // too.
        if (!built)
        {
            BuildReplicatedChunk(vertices, indices);
            built = true;
        }
        builtFor = material;
        mesh = builder->BuildFromArrays(material, kChunkTriangleList, kCopies * kChunkVertices, kCopies * kChunkIndices,
                                        kVertexStride, vertices, indices);
        // The mesh stays null after a failed build, so the next Draw tries again although builtFor
        // already matches.
        if (mesh == nullptr)
            return false;
        mesh->copyCount = uint8_t(kCopies);
    }
    // A painted batch relies on the colour already in the constants, so nothing is written over
    // it.
    if (batch.paintColourFlag == 0)
        context->constants.SetBytes(kChunkPaintColourConstant, &kChunkColour, sizeof kChunkColour);
    bool drew = false;
    for (uint32_t first = 0; first < EffectMeshBatch::kInstances; first += kCopies)
    {
        // With 16 instances the groups start at 0, 5, 10 and 15, and the last has n = 1.
        const uint32_t n = EffectMeshBatch::kInstances - first < kCopies ? EffectMeshBatch::kInstances - first : kCopies;
        const Vector4* rows = batch.matrices + 3 * first;
        // One occupied slot is enough to draw the whole group; its zero matrices shrink the free
        // copies to a point.
        if (AllRowsZero(rows, 3 * n))
            continue;
        // Four rows a matrix: the batch's three, then (0, 0, 0, 1); copies past n stay zero.
        Vector4 matrices[4 * kCopies] = {};
        for (uint32_t i = 0; i < n; ++i)
        {
            std::memcpy(static_cast<void*>(&matrices[4 * i]), &rows[3 * i], 3 * sizeof(Vector4));
            matrices[4 * i + 3] = {0.0f, 0.0f, 0.0f, 1.0f};
        }
        // The submit below reads these constants, so a group whose matrices could not be stored is
        // skipped rather than drawn with the previous group's.
        if (!context->constants.SetBytes(kConstantInstancingMatrixArray, matrices, sizeof matrices))
            continue;
        if (view->SubmitInstancesWithContext(context, mesh, kSlot, technique, uint8_t(n)))
        {
            ++draws;
            drew = true;
        }
    }
    if (drew)
        MarkEffectPass(EffectPass::MeshParticles);
    return drew;
}

bool DrawParticleMeshBatch(void* owner, RenderContext* context, RenderView* view, uint32_t technique,
                           const EffectMeshBatch& batch)
{
    return owner != nullptr && static_cast<ParticleMeshDrawing*>(owner)->Draw(context, view, technique, batch);
}
