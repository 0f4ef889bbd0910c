/*
 * Hands out room for the vertices of one draw at a time by moving a cursor through a dynamic
 * buffer and going on to the next buffer when the draw no longer fits. Lock does the work and
 * records the start vertex and primitive count for the draw that follows; the other lock methods
 * only supply a stride.
 */
#include "render/device/dynamic_vertex_ring.h"

#include "render/device/device_constants.h"
#include "render/device/device_state.h"
#include "render/device/primitive_types.h"

DynamicVertexRing& GetDynamicVertexRing()
{
    static DynamicVertexRing ring;
    return ring;
}

VertexBuffer* DynamicVertexRing::CurrentBuffer() const
{
    return GetDynamicVertexBuffer(bufferIndex);
}

int32_t DynamicVertexRing::Lock(uint32_t count, uint32_t stride, VertexWriter& writer)
{
    // Cleared first, so a failed lock leaves the writer with null pointers instead of those of an
    // earlier draw.
    writer.start = writer.position = nullptr;
    const uint32_t capacity = kDefaultDynamicBufferSize;
    // One draw must fit one buffer; a larger count would lock past its end.
    if (count > capacity / stride)
        return kDeviceInvalidCall;
    // Rounds up to a whole number of strides, because the draw names its start as a vertex number.
    // With the cursor at 100 and a stride of 24, the offset is 120 and the first vertex is 5.
    uint32_t offset = (cursor + stride - 1) / stride * stride;
    firstVertex = offset / stride;
    cursor = offset;
    const uint32_t size = count * stride;
    uint32_t flags = kLockNoOverwrite;
    // Added in 64 bits so that the sum cannot wrap. The next buffer is used from its start, with
    // its old contents discarded; otherwise the no-overwrite flag promises that earlier vertices
    // are left alone.
    if (uint64_t(offset) + size > capacity)
    {
        bufferIndex = (bufferIndex + 1) % kDefaultDynamicBufferCount;
        cursor = offset = firstVertex = 0;
        flags = kLockDiscard;
    }
    VertexBuffer* buffer = CurrentBuffer();
    if (buffer == nullptr || !buffer->buffer)
        return kDeviceInvalidCall;
    void* data = nullptr;
    const int32_t result = buffer->buffer->Lock(offset, size, &data, flags);
    if (result != kDeviceOk)
        return result;
    writer.start = writer.position = static_cast<uint8_t*>(data);
    // A primitive type outside the seven table entries uses the rule of entry 0.
    const PrimitiveCountRule rule = kPrimitiveCountRules[primitiveType < 7 ? primitiveType : 0];
    primitiveCount = (count - rule.subtrahend) / rule.divisor;
    startVertex = firstVertex;
    SetStreamSourceDeferred(buffer, 0, 0);
    cursor += size;
    return kDeviceOk;
}

int32_t DynamicVertexRing::LockTextured(uint32_t count, VertexWriter& writer)
{
    return Lock(count, kTexturedStride, writer);
}

int32_t DynamicVertexRing::LockColoured(uint32_t count, VertexWriter& writer)
{
    return Lock(count, kColouredStride, writer);
}

int32_t DynamicVertexRing::LockScreen(uint32_t count, VertexWriter& writer)
{
    return Lock(count, kScreenStride, writer);
}
