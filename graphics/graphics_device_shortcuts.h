#pragma once
#include <cstdint>

#include "platform/software_graphics.h"

class IAllocator;
class ImmediatePrimitiveBuilder;
struct GeometryBuffers;
struct VertexBuffer;

// Small device operations of the graphics module and its immediate-geometry ring. Render
// thread only.

void SetViewportRecord(const platform::GraphicsDevice::Viewport& viewport);
void SetScissorRectangle(const platform::GraphicsDevice::ScissorRect& rectangle);

struct PrimitiveDrawRecord
{
    uint32_t primitiveType;
    uint32_t startVertex;
    uint32_t primitiveCount;
};
// Flushes the pending vertex streams, then draws the record.
bool DrawPrimitiveRecord(const PrimitiveDrawRecord& record);

// Lock access bits.
constexpr uint32_t kAccessRead = 1;
constexpr uint32_t kAccessWrite = 2;
constexpr uint32_t kAccessNoOverwrite = 4;
constexpr uint32_t kAccessDiscard = 8;

struct VertexBufferLock
{
    uint32_t access;
    uint32_t size;
    void* data;
    VertexBuffer* buffer;
};
// The device lock flags for an access: no system lock; read-only when reading without writing;
// no-overwrite or discard when writing.
uint32_t VertexLockFlags(uint32_t access);
// Size 0 locks the whole buffer. False (the record's data null) when the lock fails.
bool LockVertexBuffer(VertexBuffer* buffer, uint32_t access, VertexBufferLock* lock, uint32_t offset,
                      uint32_t size);
void UnlockVertexBuffer(VertexBufferLock* lock);

// Four geometry buffer pairs of the immediate primitive builder used in turn, one per frame.
struct ImmediateGeometryRing
{
    static constexpr uint32_t kPairs = 4;

    // Makes the four pairs; false (nothing kept) when one cannot be made.
    bool Create(uint32_t vertexBytes, uint32_t indexBytes, IAllocator* allocator,
                ImmediatePrimitiveBuilder* builder);
    // Next frame: the index moves on, the slots point at (index + k) mod 4, the builder draws into
    // slot 0 and starts empty.
    void Advance();
    void Release();
    // After a device reset: the pairs again with the stored sizes.
    bool Recreate();

    GeometryBuffers* pairs[kPairs] = {};
    GeometryBuffers* slots[kPairs] = {};
    uint32_t index = 0;
    uint32_t vertexBytes = 0;
    uint32_t indexBytes = 0;
    IAllocator* allocator = nullptr;
    ImmediatePrimitiveBuilder* builder = nullptr;
};
