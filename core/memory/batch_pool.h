#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/lockfree_array.h"

// A pool of fixed-size elements with a parallel payload array, laid out in three 128-byte lines
// of memory its owner took from a linear arena: the published view with the template it is
// copied from, the live header on a line of its own (so appends do not share a cache line with
// the readers of the view), and the publish state. Element i lives at storage + i * element
// size, its payload at payload storage + i * payload stride.
struct alignas(128) BatchPool
{
    static constexpr uint32_t kLineBytes = 128;

    // What the publisher copies into the view.
    struct Template
    {
        uint32_t word0; // not written by Init
        uint32_t elementSize;
        uint32_t elementCount; // as requested
        uint32_t payloadSize;
        uint32_t payloadStride; // payload size rounded up to 128; 0 without payload
        uint8_t* payloadStorage;
        uintptr_t zero;
        BatchPool* self;
    };

    // Line 1: the view (filled by the publisher), then the template.
    struct View
    {
        uint32_t word0;
        uint32_t elementSize;
        uint32_t elementCount;
        uint32_t payloadSize;
        uint32_t payloadStride;
        uint8_t* payloadStorage;
        LockFreeArray* header;
    } view;
    Template templateWords;
    uint8_t pad1[kLineBytes - sizeof(View) - sizeof(Template)];

    // Line 2: the live header. Its reserved word holds the storage bytes and its count the
    // element limit, which starts at 0.
    alignas(128) LockFreeArray header;
    uint32_t capacity; // storage bytes / element size
    uint32_t spare[3];
    uint8_t pad2[kLineBytes - sizeof(LockFreeArray) - 16];

    // Line 3.
    alignas(128) uint8_t published;
    uint32_t slotCount;
    uint8_t pad3[kLineBytes - 8];

    // Lays the pool out; allocates nothing. The element storage must hold count * element size
    // rounded up to 128 bytes, the payload storage count * payload stride. The payload count
    // is accepted and not stored: the element count bounds both arrays.
    void Init(uint32_t count, int32_t elementSize, void* elementStorage, uint32_t payloadCount,
              uint32_t payloadSize, void* payloadStorage);

    uint32_t GetStorageBytes() const { return header.reserved; }
};
static_assert(offsetof(BatchPool, templateWords) < BatchPool::kLineBytes);
static_assert(offsetof(BatchPool, header) == 128);
static_assert(offsetof(BatchPool, published) == 256);
static_assert(sizeof(BatchPool) == 384);
