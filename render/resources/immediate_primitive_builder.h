#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/memory/allocator.h"
#include "render/device/primitive_types.h"
#include "render/packets/render_packet_buffer.h"
#include "render/resources/geometry_buffers.h"
#include "render/resources/render_records.h"

// Geometry built on the processor each frame: loose source streams converted into the vertex
// format of the material's shader, appended to the frame's dynamic vertex and index buffers, and
// handed out as a primitive the draw lists treat like loaded geometry. One builder is used by one
// thread at a time; several builders (on several job threads) may share one set of frame buffers.

// The primitive the builder writes: the loaded layout, with the vertex count and the vertex byte
// offset after it. 80 bytes in the command buffer.
struct alignas(16) ImmediatePrimitive
{
    RenderPrimitive primitive;
    uint32_t reserved0[2];
    uint32_t vertexCount;
    uint32_t vertexByteOffset;
    uint32_t reserved1[2];
};
static_assert(sizeof(ImmediatePrimitive) == 80);
static_assert(offsetof(ImmediatePrimitive, vertexCount) == 64 &&
              offsetof(ImmediatePrimitive, vertexByteOffset) == 68);

enum RenderPrimitiveFlags : uint8_t
{
    kPrimitiveFrameBuffers = 1,
    kPrimitiveNonIndexed = 2,
};

enum ImmediateSourceKind : uint8_t
{
    kSourceFloat = 0,
    kSourceInteger = 1,
    kSourceColour = 2,
};

struct ImmediateSource
{
    uint32_t stride;
    uint32_t slot;
    const uint8_t* pointer; // null: not set
    uint8_t components;
    uint8_t kind;
    uint8_t strideDiffers;
};

enum ImmediateMode : uint8_t
{
    kImmediateIndexed = 0,
    kImmediateNonIndexed = 1,
    kImmediateNone = 2,
};

// The readers of this constant are not the builder's; it is kept as the builder sets it.
alignas(16) inline constexpr uint16_t kImmediateLaneEights[8] = {8, 8, 8, 8, 8, 8, 8, 8};

class ImmediatePrimitiveBuilder
{
public:
    static constexpr uint32_t kSources = 16;
    static constexpr uint32_t kPrimitiveUnits = 5;

    void Initialize(uint32_t vertexCapacityBytes, uint32_t indexCapacityBytes, void* stagingVertices,
                    void* stagingIndices);
    // Both staging blocks from the allocator (16-byte aligned; no index block when its size is 0);
    // false when either is refused (the builder then has no staging memory).
    bool Initialize(uint32_t vertexCapacityBytes, uint32_t indexCapacityBytes, IAllocator* allocator);
    void InitializeWithoutStaging();
    // Gives back staging taken from an allocator.
    void ReleaseStaging(IAllocator* allocator);
    void Reset();
    void SetGeometryBuffers(GeometryBuffers* buffers) { geometry = buffers; }
    void SetCommandBuffer(RenderCommandBuffer* buffer) { commands = buffer; }

    // Stride 0 means the natural stride. A slot of 16 or more is ignored.
    void SetFloatSource(uint32_t slot, const void* pointer, uint32_t components, uint32_t stride);
    void SetIntegerSource(uint32_t slot, const void* pointer, uint32_t components, uint32_t stride);
    void SetColourSource(uint32_t slot, const void* pointer, uint32_t stride);
    void SetVector4Source(uint32_t slot, const void* pointer, uint32_t stride);
    void SetVector3Source(uint32_t slot, const void* pointer, uint32_t stride);
    void SetVector2Source(uint32_t slot, const void* pointer, uint32_t stride);
    void SetScalarSource(uint32_t slot, const void* pointer, uint32_t stride);
    // The batch's u16 index values, relative to the batch's first vertex.
    void SetIndexSource(const uint16_t* indices) { indexSource = indices; }

    // Reserves the primitive in the command buffer. False (nothing begun) when the command buffer
    // has no room or the material's shader has no immediate vertex layout.
    bool Begin(const Material* material, uint32_t primitiveType, uint8_t mode);
    // False, with both counts 0, when the batch does not fit the staging space left.
    bool BeginVertices(uint32_t vertexCount, uint32_t indexCount);
    void EmitVertices();
    // The primitive, or null: no vertex written, or the frame buffers are full (the primitive is
    // then dropped for this frame).
    RenderPrimitive* End();
    // A primitive with buffers of its own, exactly the used sizes, from the allocator; null when
    // anything is refused.
    RenderPrimitive* EndPersistent(IAllocator* allocator);

    // Ready-made arrays copied into the frame buffers, without sources or conversion. Index count 0:
    // non-indexed.
    RenderPrimitive* BuildFromArrays(const Material* material, uint32_t primitiveType, uint32_t vertexCount,
                                     uint32_t indexCount, uint32_t vertexStride, const void* vertexData,
                                     const uint16_t* indexData);
    RenderPrimitive* BuildPersistentFromArrays(const Material* material, uint32_t primitiveType,
                                               uint32_t vertexCount, uint32_t indexCount,
                                               uint32_t vertexStride, const void* vertexData,
                                               const uint16_t* indexData, IAllocator* allocator);
    // A primitive over data the caller already wrote into the frame buffers.
    RenderPrimitive* AddBufferedPrimitive(const Material* material, uint32_t primitiveType,
                                          uint32_t vertexCount, uint32_t indexCount, uint32_t stride,
                                          uint32_t vertexByteOffset, uint32_t startIndex);

    ImmediateSource sources[kSources] = {};
    GeometryBuffers* geometry = nullptr;
    const VertexDescriptor* descriptor = nullptr;
    uint32_t stride = 0;
    ImmediatePrimitive* current = nullptr;
    RenderCommandBuffer* commands = nullptr;
    uint8_t mode = kImmediateNone;
    uint8_t batchOpen = 0;
    const uint16_t* indexSource = nullptr;
    uint32_t batchIndexCount = 0;
    uint32_t batchVertexCount = 0;
    uint32_t vertexBase = 0;
    uint8_t* stagingVertices = nullptr;
    uint32_t vertexCapacity = 0;
    uint16_t* stagingIndices = nullptr;
    uint32_t indexCapacity = 0;
    uint32_t usedBytes = 0;
    uint32_t usedIndices = 0;

private:
    void SetSource(uint32_t slot, const void* pointer, uint32_t components, uint8_t kind,
                   uint32_t naturalStride, uint32_t stride);
    ImmediatePrimitive* ReservePrimitive(const Material* material, uint32_t primitiveType, uint8_t flags);
    bool ownsStaging = false;
};

// Releases the buffers and records of a primitive made by EndPersistent or
// BuildPersistentFromArrays.
void ReleasePersistentPrimitive(RenderPrimitive* primitive, IAllocator* allocator);

// IEEE 754 half from a float by truncating the mantissa (no rounding).
uint16_t FloatToHalfTruncated(float value);
// Three floats packed 10:10:10 (z high): each component floor(v x 511 + 0.5) & 0x3FF.
uint32_t PackDec3N(float x, float y, float z);
