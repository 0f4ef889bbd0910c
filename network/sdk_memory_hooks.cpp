/*
 * Routes the networking SDK's allocations to a MemoryHeap, which travels as the user pointer of
 * two hooks, while an atomic global remembers which heap is installed.
 */
#include "network/sdk_memory_hooks.h"

#include <atomic>

#include "core/memory/memory_heap.h"
#include "netsdk/base/net_mem.h"

namespace
{
// SDK blocks hold 64-bit counters and pointers.
constexpr uint32_t kSdkBlockAlignment = 16;

std::atomic<MemoryHeap*> g_sdkHeap{nullptr};

void* SdkHeapAlloc(size_t size, void* user)
{
    auto* heap = static_cast<MemoryHeap*>(user);
    // Allocate is given a 32-bit size, so 0x100000010 bytes would be cut to 16 without this check.
    if (size > 0xffffffffu)
        return nullptr;
    void* block = heap->Allocate(uint32_t(size != 0 ? size : 1), kSdkBlockAlignment);
    if (block == nullptr)
        heap->WalkHeap();
    return block;
}

// Only blocks this heap gave come here (the SDK's blocks remember their heap).
void SdkHeapFree(void* block, void* user)
{
    static_cast<MemoryHeap*>(user)->Free(block);
}
} // namespace

void InstallSdkAllocator(MemoryHeap* heap)
{
    g_sdkHeap.store(heap);
    const NetMemHeapT hooks{SdkHeapAlloc, SdkHeapFree, heap};
    NetMemSetHeap(heap != nullptr ? &hooks : nullptr);
}

void RemoveSdkAllocator(MemoryHeap* heap)
{
    MemoryHeap* installed = heap;
    // The exchange succeeds only while this heap is the installed one: after A and then B,
    // removing A changes nothing.
    if (heap == nullptr || !g_sdkHeap.compare_exchange_strong(installed, nullptr))
        return;
    NetMemSetHeap(nullptr);
}

MemoryHeap* InstalledSdkAllocator()
{
    return g_sdkHeap.load();
}
