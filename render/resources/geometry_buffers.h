#pragma once
#include <atomic>
#include <cstdint>

// The frame's dynamic vertex and 16-bit index buffers and the lock-free claims writers make in them.

#include "core/memory/allocator.h"
#include "render/resources/render_records.h"

// The frame's dynamic buffers. The cursors are advanced by atomic add from any thread and sit on
// cache lines of their own; the frame start puts them back to 0. A claim that does not fit stays
// taken, so every later claim fails too until the next reset.
//
// Lock flags: the first claim after a reset discards the buffer's old contents, every later one
// promises not to overwrite. A pair whose reset already discarded (ResetGeometryBuffers, for the
// pairs several builders share from job threads) never discards in a claim: a discard from one
// thread could drop what another had already written.
struct GeometryBuffers
{
    alignas(64) std::atomic<uint32_t> vertexCursor; // bytes
    alignas(64) std::atomic<uint32_t> indexCursor;  // index entries
    alignas(64) std::atomic<uint32_t>* vertexCursorPointer;
    std::atomic<uint32_t>* indexCursorPointer;
    VertexBuffer* vertexBuffer;
    IndexBuffer* indexBuffer;
    uint32_t vertexCapacity; // bytes
    uint32_t indexCapacity;  // index entries
    // Set by ResetGeometryBuffers, cleared by Reset: the frame's discard has been done.
    uint8_t discardedAtReset;

    // Both cursors to 0; the next first claim discards.
    void Reset();
    // Claims size + alignment - 1 bytes and answers where to write `size` bytes: the first
    // multiple of the alignment at or after the claim's start. Out size and out offset are written
    // even when the claim fails. Null when the claim passes the capacity or the device refuses the
    // lock. Only `size` bytes are locked, so a claim that fits is never refused for the spare
    // bytes behind it.
    void* LockVertices(uint32_t size, uint32_t* outSize, uint32_t* outOffset, uint32_t alignment);
    // The same on the index cursor, in 16-bit entries, without alignment.
    void* LockIndexes(uint32_t count, uint32_t* outFirstIndex);
    void UnlockVertices();
    void UnlockIndexes();
};

// Null when a record cannot be had or the device refuses a buffer (nothing is left behind).
GeometryBuffers* CreateGeometryBuffers(uint32_t vertexBytes, uint32_t indexBytes, IAllocator* allocator);
// Render thread, once per frame, for pairs several builders share: both cursors 0, and both
// buffers are discarded here, so that no lock of the frame ever discards what another thread has
// written.
void ResetGeometryBuffers(GeometryBuffers* buffers);
void DestroyGeometryBuffers(GeometryBuffers* buffers, IAllocator* allocator);
