#include "netsdk/base/net_mem.h"

#include <atomic>
#include <cstdlib>

namespace
{
// The heap is set and cleared from the game's main thread while no SDK module runs, but SDK
// threads read it, so the copy is swapped whole.
std::atomic<const NetMemHeapT*> g_netHeap{nullptr};
NetMemHeapT g_netHeapCopy{};
} // namespace

void NetMemSetHeap(const NetMemHeapT* heap)
{
    if (heap == nullptr)
    {
        g_netHeap.store(nullptr);
        return;
    }
    g_netHeapCopy = *heap;
    g_netHeap.store(&g_netHeapCopy);
}

void* NetMemAlloc(size_t size, uint32_t, uint32_t, uintptr_t)
{
    const NetMemHeapT* heap = g_netHeap.load();
    if (heap != nullptr && heap->alloc != nullptr)
        return heap->alloc(size, heap->user);
    return std::malloc(size != 0 ? size : 1);
}

void NetMemFree(void* block, uint32_t, uint32_t, uintptr_t)
{
    if (block == nullptr)
        return;
    const NetMemHeapT* heap = g_netHeap.load();
    if (heap != nullptr && heap->free != nullptr)
        heap->free(block, heap->user);
    else
        std::free(block);
}
