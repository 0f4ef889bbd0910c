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
void SdkHeapFree(void* block, void* user)
{
    auto* heap = static_cast<MemoryHeap*>(user);
    if (InHeap(heap, block))
        heap->Free(block);
    else
        std::free(block);
}
} // namespace

void InstallSdkAllocator(MemoryHeap* heap)
{
    if (heap == nullptr)
        return RemoveSdkAllocator();
    g_sdkHeap.store(heap);
    const NetMemHeapT hooks{SdkHeapAlloc, SdkHeapFree, heap};
    NetMemSetHeap(&hooks);
}

// The SDK has freed what it took from the heap by now (its connection layer has stopped).
void RemoveSdkAllocator()
{
    g_sdkHeap.store(nullptr);
    NetMemSetHeap(nullptr);
}

MemoryHeap* InstalledSdkAllocator()
{
    return g_sdkHeap.load();
}
