/*
 * Creates, resets and frees a pair of dynamic vertex and index buffers, and lets threads claim
 * spans in them without a mutex. A claim first advances an atomic cursor, then checks the span
 * against the capacity and finally locks just the bytes it will write. The cursor value it got
 * back also decides whether that lock discards. Each granted claim is ended by the matching
 * unlock, and a reset starts the cycle over.
 */
#include "render/resources/geometry_buffers.h"

#include <new>

#include "render/device/device.h"
#include "render/device/device_constants.h"

namespace
{
constexpr uint32_t kClaimNoOverwriteFlags = platform::kLockNoOverwrite | platform::kLockNoSysLock;
constexpr uint32_t kClaimDiscardFlags = platform::kLockDiscard | platform::kLockNoSysLock;

// Answers null for a missing record as well as a missing device buffer, so callers need a single
// test.
platform::GraphicsBuffer* DeviceBufferOf(const VertexBuffer* b)
{
    return b != nullptr ? b->buffer.Get() : nullptr;
}
platform::GraphicsBuffer* DeviceBufferOf(const IndexBuffer* b)
{
    return b != nullptr ? b->buffer.Get() : nullptr;
}

template <class T> T* AllocateBufferRecord(IAllocator* allocator, const char* tag)
{
    // Raw memory with no constructor run. VertexBuffer::Create and IndexBuffer::Create are handed
    // it afterwards.
    return static_cast<T*>(allocator->Allocate(uint32_t(sizeof(T)), tag, 0, 16, 0));
}

// Discard for the first claim after a reset, unless the reset discarded already.
uint32_t ClaimFlags(const GeometryBuffers& g, uint32_t previous)
{
    // The previous value comes from the atomic add, so when several threads race for the first
    // span, one of them sees 0 and discards.
    return previous == 0 && g.discardedAtReset == 0 ? kClaimDiscardFlags : kClaimNoOverwriteFlags;
}
} // namespace

GeometryBuffers* CreateGeometryBuffers(uint32_t vertexBytes, uint32_t indexBytes, IAllocator* allocator)
{
    if (allocator == nullptr)
        return nullptr;
    void* record = allocator->Allocate(uint32_t(sizeof(GeometryBuffers)), "GeometryBuffers", 0, 64, 0);
    auto* vertexRecord = AllocateBufferRecord<VertexBuffer>(allocator, "GeometryBuffers vertices");
    auto* indexRecord = AllocateBufferRecord<IndexBuffer>(allocator, "GeometryBuffers indices");
    // All three allocations are tried before the check, so this one branch cleans up after
    // whichever of them failed.
    if (record == nullptr || vertexRecord == nullptr || indexRecord == nullptr)
    {
        if (record != nullptr)
            allocator->Free(record, uint32_t(sizeof(GeometryBuffers)));
        if (vertexRecord != nullptr)
            allocator->Free(vertexRecord, sizeof(VertexBuffer));
        if (indexRecord != nullptr)
            allocator->Free(indexRecord, sizeof(IndexBuffer));
        return nullptr;
    }
    auto* g = new (record) GeometryBuffers{};
    g->vertexCursor.store(0);
    g->indexCursor.store(0);
    // Claims and resets reach the cursors through these pointers. They point into the record
    // itself, so it must not be copied or moved to another address.
    g->vertexCursorPointer = &g->vertexCursor;
    g->indexCursorPointer = &g->indexCursor;
    g->vertexBuffer =
        VertexBuffer::Create(vertexRecord, VertexBufferDescription{kBufferDynamic, vertexBytes});
    // Entries are two bytes, so the byte count is halved: 1,536 bytes hold 768 indexes, and an odd
    // last byte is dropped.
    g->indexBuffer =
        IndexBuffer::Create(indexRecord, IndexBufferDescription{kBufferDynamic, 16, indexBytes / 2});
    g->vertexCapacity = vertexBytes;
    g->indexCapacity = indexBytes / 2;
    if (g->vertexBuffer == nullptr || !g->vertexBuffer->buffer || g->indexBuffer == nullptr)
    {
        // A Create that failed leaves null here, and DestroyGeometryBuffers skips null pointers.
        // Putting the raw records back lets it free both.
        g->indexBuffer = indexRecord;
        g->vertexBuffer = vertexRecord;
        DestroyGeometryBuffers(g, allocator);
        return nullptr;
    }
    return g;
}

void GeometryBuffers::Reset()
{
    vertexCursorPointer->store(0);
    indexCursorPointer->store(0);
    discardedAtReset = 0;
}

void ResetGeometryBuffers(GeometryBuffers* g)
{
    if (g == nullptr)
        return;
    // Must come before the flag is set at the end, because Reset clears discardedAtReset.
    g->Reset();
    // The one discard of the frame, before any builder writes: a discard from a job thread could
    // drop vertices another thread had already written into the same buffer.
    void* p = nullptr;
    // The lock is taken for its discard alone: nothing is written through p, and it is unlocked at
    // once if it was granted.
    if (platform::GraphicsBuffer* b = DeviceBufferOf(g->vertexBuffer))
        if (b->Lock(0, 0, &p, kClaimDiscardFlags) == platform::kGraphicsOk)
            b->Unlock();
    if (platform::GraphicsBuffer* b = DeviceBufferOf(g->indexBuffer))
        if (b->Lock(0, 0, &p, kClaimDiscardFlags) == platform::kGraphicsOk)
            b->Unlock();
    g->discardedAtReset = 1;
}

void DestroyGeometryBuffers(GeometryBuffers* g, IAllocator* allocator)
{
    if (g == nullptr || allocator == nullptr)
        return;
    if (g->vertexBuffer != nullptr)
    {
        // Release works on the record, so it has to run before the record's memory is freed.
        g->vertexBuffer->Release();
        allocator->Free(g->vertexBuffer, sizeof(VertexBuffer));
    }
    if (g->indexBuffer != nullptr)
    {
        g->indexBuffer->Release();
        allocator->Free(g->indexBuffer, sizeof(IndexBuffer));
    }
    // The object was built with placement new, so its destructor is called by hand before the
    // memory goes back.
    g->~GeometryBuffers();
    allocator->Free(g, uint32_t(sizeof(GeometryBuffers)));
}

void* GeometryBuffers::LockVertices(uint32_t size, uint32_t* outSize, uint32_t* outOffset, uint32_t alignment)
{
    // Zero would make the reserve one byte short and divide by zero in the rounding below.
    if (alignment == 0)
        alignment = 1;
    // Reserves the worst-case padding up front, as the start is unknown until the add: 100 bytes
    // at 128 take 227. The 64-bit sum keeps a huge size from wrapping.
    const uint64_t reserve = uint64_t(size) + alignment - 1;
    // A claim larger than the whole buffer is not added: the 32-bit cursor would wrap and hand
    // later claims space already given out.
    const uint32_t previous = reserve > vertexCapacity ? vertexCursorPointer->load()
                                                       : vertexCursorPointer->fetch_add(uint32_t(reserve));
    // Rounds up by division because alignments need not be powers of two: 177 at 44 gives 220 / 44
    // = 5, so 220.
    const uint64_t offset = (uint64_t(previous) + alignment - 1) / alignment * alignment;
    if (outSize != nullptr)
        *outSize = size;
    if (outOffset != nullptr)
        *outOffset = uint32_t(offset);
    // The offset is at most previous + alignment - 1, so a reserve within the capacity proves that
    // offset + size is too.
    if (size == 0 || uint64_t(previous) + reserve > vertexCapacity)
        return nullptr;
    platform::GraphicsBuffer* b = DeviceBufferOf(vertexBuffer);
    void* p = nullptr;
    if (b == nullptr ||
        b->Lock(uint32_t(offset), size, &p, ClaimFlags(*this, previous)) != platform::kGraphicsOk)
        return nullptr;
    return p;
}

void* GeometryBuffers::LockIndexes(uint32_t count, uint32_t* outFirstIndex)
{
    const uint32_t previous =
        count > indexCapacity ? indexCursorPointer->load() : indexCursorPointer->fetch_add(count);
    if (outFirstIndex != nullptr)
        *outFirstIndex = previous;
    if (count == 0 || uint64_t(previous) + count > indexCapacity)
        return nullptr;
    platform::GraphicsBuffer* b = DeviceBufferOf(indexBuffer);
    void* p = nullptr;
    // The cursor counts entries but the lock takes bytes. Doubling cannot overflow, as the
    // capacity is half of a 32-bit byte count.
    if (b == nullptr ||
        b->Lock(previous * 2, count * 2, &p, ClaimFlags(*this, previous)) != platform::kGraphicsOk)
        return nullptr;
    return p;
}

void GeometryBuffers::UnlockVertices()
{
    // Call it once for each granted claim. A refused claim holds no lock.
    if (platform::GraphicsBuffer* b = DeviceBufferOf(vertexBuffer))
        b->Unlock();
}

void GeometryBuffers::UnlockIndexes()
{
    if (platform::GraphicsBuffer* b = DeviceBufferOf(indexBuffer))
        b->Unlock();
}
