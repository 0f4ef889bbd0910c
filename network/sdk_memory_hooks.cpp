#include "network/sdk_memory_hooks.h"

#include <atomic>
#include <cstdlib>

#include "core/memory/memory_heap.h"
#include "netsdk/base/net_mem.h"

namespace
{
// SDK blocks hold 64-bit counters and pointers.
constexpr uint32_t kSdkBlockAlignment = 16;

std::atomic<MemoryHeap*> g_sdkHeap{nullptr};
// The heap blocks were last taken from: a block freed after the heap was removed still goes back
// to it rather than to the C heap.
std::atomic<MemoryHeap*> g_sdkBlockHeap{nullptr};

bool InHeap(const MemoryHeap* heap, const void* block)
{
    const char* base = static_cast<const char*>(heap->GetBase());
    const char* p = static_cast<const char*>(block);
    return base != nullptr && p >= base && p < base + heap->GetSize();
}

void* SdkHeapAlloc(size_t size, void* user)
{
    auto* heap = static_cast<MemoryHeap*>(user);
    if (size > 0xffffffffu)
        return nullptr;
    void* block = heap->Allocate(uint32_t(size != 0 ? size : 1), kSdkBlockAlignment);
    if (block == nullptr)
        heap->WalkHeap();
    return block;
}

// Blocks taken before the heap was installed came from the C heap and go back there.
void SdkHeapFree(void* block, void*)
{
    MemoryHeap* heap = g_sdkBlockHeap.load();
    if (heap != nullptr && InHeap(heap, block))
        heap->Free(block);
    else
        std::free(block);
}
} // namespace

void InstallSdkAllocator(MemoryHeap* heap)
{
    g_sdkHeap.store(heap);
    if (heap == nullptr)
        return RemoveSdkAllocator();
    g_sdkBlockHeap.store(heap);
    const NetMemHeapT hooks{SdkHeapAlloc, SdkHeapFree, heap};
    NetMemSetHeap(&hooks);
}

void RemoveSdkAllocator()
{
    g_sdkHeap.store(nullptr);
    if (g_sdkBlockHeap.load() == nullptr)
    {
        NetMemSetHeap(nullptr);
        return;
    }
    // New blocks from the C heap; frees still find the heap's own blocks.
    const NetMemHeapT hooks{[](size_t size, void*) { return std::malloc(size != 0 ? size : 1); }, SdkHeapFree,
                            nullptr};
    NetMemSetHeap(&hooks);
}

MemoryHeap* InstalledSdkAllocator()
{
    return g_sdkHeap.load();
}
