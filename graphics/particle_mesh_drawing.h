#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "render/packets/draw_packets.h"

struct EffectMeshBatch;
struct Material;
struct RenderPrimitive;
class ImmediatePrimitiveBuilder;

// Mesh particles as the graphics module draws them. A batch's sixteen instances are a chunk (a
// box of unit size) that the frame builds once for each mesh material, replicated kCopies times
// side by side in one primitive: each copy's vertices carry the copy's number in the first texture
// coordinate and a face shade in the second. A draw places every copy by its matrix of the
// instancing constants and draws as many copies as it has instances, so a batch takes four draws
// (5, 5, 5 and 1 instances); a group whose matrices are all zero (slots the batch left free) is
// not drawn. A batch without a paint colour draws in the chunk's own colour.
struct ParticleMeshDrawing
{
    static constexpr uint32_t kCopies = 5;          // the matrices the instancing constants hold
    static constexpr uint32_t kSlot = 5;            // the effects view's particle slot
    static constexpr uint32_t kChunkVertices = 24;  // four a face
    static constexpr uint32_t kChunkIndices = 36;
    static constexpr uint32_t kVertexStride = 20;   // position, then copy number and shade
    static constexpr KoMathVPU::Vector4 kChunkColour = {0.42f, 0.4f, 0.37f, 1.0f};

    ImmediatePrimitiveBuilder* builder = nullptr;
    const Material* builtFor = nullptr;
    RenderPrimitive* mesh = nullptr;
    // Draws submitted since the frame began.
    uint32_t draws = 0;

    // A new frame: the replicated chunk is built again, from this frame's builder.
    void BeginFrame(ImmediatePrimitiveBuilder* frameBuilder);
    // True when a draw of the batch went into the view.
    bool Draw(RenderContext* context, RenderView* view, uint32_t technique, const EffectMeshBatch& batch);
};

// The replicated chunk's vertices (kCopies x kChunkVertices, kVertexStride bytes each) and its
// indexes (kCopies x kChunkIndices, each copy's after the copies before it).
void BuildReplicatedChunk(float* vertices, uint16_t* indices);

// The effects' mesh-batch callback over a ParticleMeshDrawing.
bool DrawParticleMeshBatch(void* owner, RenderContext* context, RenderView* view, uint32_t technique,
                           const EffectMeshBatch& batch);
