/*
 * Passes viewport, scissor, draw and vertex-lock requests on to the device layer, and turns four
 * geometry buffer pairs under the immediate primitive builder. Without a device the setters do
 * nothing and a draw reports failure. In the ring, pairs owns the buffers in a fixed order, while
 * slots holds the same pointers rotated by index. The builder is pointed at slot 0 each time that
 * rotation changes.
 */
#include "graphics/graphics_device_shortcuts.h"

#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/device_state.h"
#include "render/device/vertex_descriptor.h"
#include "render/resources/immediate_primitive_builder.h"

void SetViewportRecord(const platform::GraphicsDevice::Viewport& viewport)
{
    if (platform::GraphicsDevice* device = GetGraphicsDevice())
        device->SetViewport(viewport);
}

void SetScissorRectangle(const platform::GraphicsDevice::ScissorRect& rectangle)
{
    if (platform::GraphicsDevice* device = GetGraphicsDevice())
        device->SetScissorRect(rectangle);
}

bool DrawPrimitiveRecord(const PrimitiveDrawRecord& record)
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (device == nullptr)
        return false;
    // The draw goes straight to the device, so bindings still pending have to be sent first or it
    // would use the earlier streams.
    FlushStreamSources(0, 0);
    return device->DrawPrimitive(record.primitiveType, record.startVertex, record.primitiveCount) ==
           kDeviceOk;
}

uint32_t VertexLockFlags(uint32_t access)
{
    uint32_t flags = platform::kLockNoSysLock;
    if ((access & kAccessRead) && !(access & kAccessWrite))
        flags |= platform::kLockReadOnly;
    if (access & kAccessWrite)
    {
        // No-overwrite wins when both bits are set; without write access neither has an effect.
        if (access & kAccessNoOverwrite)
            flags |= platform::kLockNoOverwrite;
        else if (access & kAccessDiscard)
            flags |= platform::kLockDiscard;
    }
    return flags;
}

bool LockVertexBuffer(VertexBuffer* buffer, uint32_t access, VertexBufferLock* lock, uint32_t offset,
                      uint32_t size)
{
    *lock = VertexBufferLock{access, size, nullptr, buffer};
    // The record is already filled in with null data, so after this failure UnlockVertexBuffer can
    // still be called and unlocks nothing.
    if (buffer == nullptr || !buffer->buffer)
        return false;
    void* data = nullptr;
    if (buffer->buffer->Lock(offset, size, &data, VertexLockFlags(access)) != kDeviceOk || data == nullptr)
        return false;
    lock->data = data;
    return true;
}

void UnlockVertexBuffer(VertexBufferLock* lock)
{
    if (lock->data != nullptr && lock->buffer != nullptr && lock->buffer->buffer)
        lock->buffer->buffer->Unlock();
    // Makes a second unlock of the same record do nothing.
    lock->data = nullptr;
}

bool ImmediateGeometryRing::Create(uint32_t vBytes, uint32_t iBytes, IAllocator* a,
                                   ImmediatePrimitiveBuilder* b)
{
    vertexBytes = vBytes;
    indexBytes = iBytes;
    allocator = a;
    builder = b;
    // Recreate leaves the index alone, so after a device reset the ring carries on at the same
    // position.
    index = 0;
    return Recreate();
}

bool ImmediateGeometryRing::Recreate()
{
    Release();
    for (GeometryBuffers*& pair : pairs)
    {
        pair = CreateGeometryBuffers(vertexBytes, indexBytes, allocator);
        if (pair == nullptr)
        {
            // Frees the pairs made before the one that failed; the later entries are still null
            // and are skipped.
            Release();
            return false;
        }
    }
    // With index 3 the slots are pairs 3, 0, 1 and 2.
    for (uint32_t k = 0; k < kPairs; ++k)
        slots[k] = pairs[(index + k) % kPairs];
    if (builder != nullptr)
        builder->SetGeometryBuffers(slots[0]);
    return true;
}

void ImmediateGeometryRing::Advance()
{
    index = (index + 1) % kPairs;
    for (uint32_t k = 0; k < kPairs; ++k)
        slots[k] = pairs[(index + k) % kPairs];
    // This pair was last drawn into four advances ago; its old contents are dropped before the
    // builder fills it again.
    if (slots[0] != nullptr)
        ResetGeometryBuffers(slots[0]);
    if (builder != nullptr)
    {
        // The reset forgets the builder's buffers; they are given again after it.
        builder->Reset();
        builder->SetGeometryBuffers(slots[0]);
    }
}

void ImmediateGeometryRing::Release()
{
    for (GeometryBuffers*& pair : pairs)
    {
        if (pair != nullptr)
            DestroyGeometryBuffers(pair, allocator);
        pair = nullptr;
    }
    // Slots only repeat the pointers destroyed above, so they are cleared, not destroyed a second
    // time.
    for (GeometryBuffers*& slot : slots)
        slot = nullptr;
    // Keeps the builder from holding on to a destroyed pair.
    if (builder != nullptr)
        builder->SetGeometryBuffers(nullptr);
}
