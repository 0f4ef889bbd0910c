#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/allocator.h"
#include "render/packets/render_packet_buffer.h"
#include "render/resources/render_records.h"

// Many copies of small geometry in few draws: replicated meshes (one primitive holding several
// copies, each placed by the instancing constant arrays) and instance gathering, which walks a
// chunk of a sorted list before it is drawn and uploads the transforms of the primitives that
// reach the batcher's reference region.

struct RenderPacketProcessor;

// Draws the first n of the c copies of a replicated mesh; the primitive count word is restored
// afterwards. n is held to c.
int32_t DrawReplicated(RenderPrimitive* primitive, uint32_t instanceCount, uint32_t copyCount);
// Index count of a primitive count by the {multiplier, add} rule of the primitive type.
uint32_t IndexCountFor(uint32_t primitiveType, uint32_t primitiveCount);

// The programs gathering binds, and the register of each instance slot's transform.
struct InstanceProgramSet
{
    static constexpr uint32_t kSlots = 8;
    const ShaderProgram* vertexProgram;
    const ShaderProgram* pixelProgram;
    const VertexDescriptor* descriptor;
    uint32_t currentSlot;
    uint32_t slotRegisters[kSlots];
};

struct InstanceBatcher
{
    static constexpr uint32_t kChunkEntries = 2048;
    static constexpr uint16_t kRejected = 0xFFFF;
    enum Mode : uint32_t
    {
        kIdle = 0,
        kGathering = 1,
        kDrawing = 2,
    };

    uint32_t gathered = 0;
    uint32_t accepted = 0;
    uint32_t mode = kIdle;
    float referenceX = 0.0f;
    float referenceY = 0.0f;
    uint16_t entryResults[kChunkEntries] = {};
    InstanceProgramSet* programSet = nullptr;
    VertexDescriptor* descriptor = nullptr;
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    uint8_t alternativeSetUp = 0;
    uint8_t alternativeNeedsNoProgramSet = 1;
    uint8_t drawingAllowed = 1;
    uint32_t slotColours[InstanceProgramSet::kSlots] = {};
    // The graphics module's alternative set-up (the 2D shader-set begin); null binds the program set.
    void (*alternative)(void* context) = nullptr;
    void* alternativeContext = nullptr;

    // The unit box mesh (corners at +-1.001) in buffers of the batcher's own; false when the
    // allocator or the device refuses them (nothing is kept).
    bool Create(IAllocator* allocator);
    void Release(IAllocator* allocator);
    void BeginGather();
    // The next index, or -1 at the end of the list.
    int32_t GatherList(const RenderPacketProcessor& processor, const RenderPacketBuffer& list, uint32_t first,
                       uint32_t count);
    void GatherEntry(const RenderPacketProcessor& processor, const uint8_t* packet);
    // Accepts the transform when the box reaches the half-space x + y <= reference x + y.
    bool AddInstance(const KoMathVPU::Matrix44& transform);
    void EndGather();
    void BeginDraw();
    void EndDraw();
};

// A sorted list with instanced content, in chunks of 2,048 entries: gather, then draw, until the
// list ends.
void DrawInstancedList(RenderPacketProcessor& processor, InstanceBatcher& batcher,
                       const RenderPacketBuffer& list);
