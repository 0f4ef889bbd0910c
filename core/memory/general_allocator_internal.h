#pragma once
// Chunk arithmetic shared by the heap's source files; not for use outside the heap.
#include <cstdint>

#include "core/memory/general_allocator.h"

// Holds the heap's lock for the length of a public operation.
class GeneralAllocator::Guard
{
public:
    explicit Guard(const GeneralAllocator* heap) : m_heap(heap) { m_heap->Lock(); }
    ~Guard() { m_heap->Unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    const GeneralAllocator* m_heap;
};

namespace heap_detail
{
using Chunk = GeneralAllocator::Chunk;
using CoreBlock = GeneralAllocator::CoreBlock;

constexpr uint32_t ChunkHeader = 8;    // previous-size and size words ahead of the user data
constexpr uint32_t FreeLinkBytes = 16; // forward and back links of a free chunk

inline uint32_t SizeOf(const Chunk* c)
{
    return c->size & GeneralAllocator::SizeMask;
}
inline Chunk* At(const Chunk* c, uintptr_t offset)
{
    return reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(c) + offset);
}
inline Chunk* Before(const Chunk* c, uintptr_t offset)
{
    return reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(c) - offset);
}
inline Chunk* NextChunk(const Chunk* c)
{
    return At(c, SizeOf(c));
}
inline bool InUse(const Chunk* c)
{
    return (NextChunk(c)->size & GeneralAllocator::PrevInUse) != 0;
}
inline void SetFoot(Chunk* c, uint32_t size)
{
    At(c, size)->prevSize = size;
}
inline void SetInUseAt(Chunk* c, uint32_t size)
{
    At(c, size)->size |= GeneralAllocator::PrevInUse;
}
inline void* Mem(const Chunk* c)
{
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(c) + ChunkHeader);
}
inline Chunk* FromMem(const void* p)
{
    return reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(p) - ChunkHeader);
}
inline uintptr_t Addr(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}
inline void Unlink(Chunk* c)
{
    Chunk* fd = c->fd;
    Chunk* bk = c->bk;
    fd->bk = bk;
    bk->fd = fd;
}
inline uint64_t RoundUp64(uint64_t value, uint64_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}
} // namespace heap_detail
