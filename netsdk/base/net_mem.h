#pragma once
// The two allocation hooks every module of the networking SDK gets its memory through. The game
// hands the SDK a heap before it starts the connection layer and takes it back after shutdown;
// with no heap set the blocks come from the C heap. Every block goes back to the heap it came
// from, whichever heap is set when it is freed, so that heap must outlive it. The memory id,
// group and group data travel with every call for diagnostics and never change where a block
// goes.
#include <cstddef>
#include <cstdint>

struct NetMemHeapT
{
    // size bytes aligned to 16, or null when the heap has no room.
    void* (*alloc)(size_t size, void* user);
    void (*free)(void* block, void* user);
    void* user;
};

// Installs the heap for the blocks taken from now on (null, or one without an alloc function: the
// C heap). Blocks already taken stay with their own heap.
void NetMemSetHeap(const NetMemHeapT* heap);

void* NetMemAlloc(size_t size, uint32_t memId, uint32_t memGroup, uintptr_t memGroupUserData);
void NetMemFree(void* block, uint32_t memId, uint32_t memGroup, uintptr_t memGroupUserData);

// The network module's names for the same pair.
inline void* SdkMemoryAlloc(size_t size, uint32_t memId, uint32_t memGroup, uintptr_t memGroupUserData)
{
    return NetMemAlloc(size, memId, memGroup, memGroupUserData);
}
inline void SdkMemoryFree(void* block, uint32_t memId, uint32_t memGroup, uintptr_t memGroupUserData)
{
    NetMemFree(block, memId, memGroup, memGroupUserData);
}
