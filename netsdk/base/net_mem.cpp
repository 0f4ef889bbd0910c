#include "netsdk/base/net_mem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
// Every block starts with the free function and user word of the heap that gave it, so it goes
// back there however the installed heap changes while it lives (two network modules in one
// process each install their own). Sixteen bytes keep the caller's part at the heap's alignment.
struct BlockOwner
{
    void (*free)(void* block, void* user);
    void* user;
};
constexpr size_t kOwnerBytes = 16;
static_assert(sizeof(BlockOwner) <= kOwnerBytes);

// The heap is set from the game's main thread while SDK threads allocate: they read a copy of it
// under the lock.
std::mutex g_netHeapLock;
NetMemHeapT g_netHeap{};

// The owner of a block from a heap that gives no free function: the block stays with the heap.
void KeepBlock(void*, void*) {}
} // namespace

void NetMemSetHeap(const NetMemHeapT* heap)
{
    const std::lock_guard<std::mutex> lock(g_netHeapLock);
    g_netHeap = heap != nullptr && heap->alloc != nullptr ? *heap : NetMemHeapT{};
}

void* NetMemAlloc(size_t size, uint32_t, uint32_t, uintptr_t)
{
    NetMemHeapT heap;
    {
        const std::lock_guard<std::mutex> lock(g_netHeapLock);
        heap = g_netHeap;
    }
    if (size > SIZE_MAX - kOwnerBytes)
        return nullptr;
    const size_t total = kOwnerBytes + size;
    void* raw = heap.alloc != nullptr ? heap.alloc(total, heap.user) : std::malloc(total);
    if (raw == nullptr)
        return nullptr;
    BlockOwner owner{nullptr, nullptr};
    if (heap.alloc != nullptr)
        owner = BlockOwner{heap.free != nullptr ? heap.free : KeepBlock, heap.user};
    std::memcpy(raw, &owner, sizeof owner);
    return static_cast<char*>(raw) + kOwnerBytes;
}

void NetMemFree(void* block, uint32_t, uint32_t, uintptr_t)
{
    if (block == nullptr)
        return;
    char* raw = static_cast<char*>(block) - kOwnerBytes;
    BlockOwner owner;
    std::memcpy(&owner, raw, sizeof owner);
    if (owner.free != nullptr)
        owner.free(raw, owner.user);
    else
        std::free(raw);
}
