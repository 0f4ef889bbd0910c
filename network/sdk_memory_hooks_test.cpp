#include "network/sdk_memory_hooks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "core/memory/memory_heap.h"
#include "netsdk/base/net_mem.h"
#include "network/request_dispatch_host.h"

namespace
{
constexpr uint32_t kTestMemId = 0x74657374;

bool Inside(const MemoryHeap& heap, const void* p)
{
    const auto* base = static_cast<const char*>(heap.GetBase());
    return p >= base && static_cast<const char*>(p) < base + heap.GetSize();
}
} // namespace

TEST(SdkMemoryHooks, TheSdkTakesItsBlocksFromTheInstalledHeap)
{
    alignas(16) static uint8_t block[64 * 1024];
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block, sizeof block));
    // Taken from the C heap before the module's heap was there: still freed the right way after.
    void* early = SdkMemoryAlloc(40, kTestMemId, 0, 0);
    ASSERT_NE(early, nullptr);
    EXPECT_FALSE(Inside(heap, early));

    InstallSdkAllocator(&heap);
    EXPECT_EQ(InstalledSdkAllocator(), &heap);
    const uint32_t largest = heap.GetLargestFreeBlock(0);
    void* blocks[3] = {};
    const size_t sizes[3] = {1, 24, 1000};
    for (int i = 0; i < 3; ++i)
    {
        blocks[i] = SdkMemoryAlloc(sizes[i], kTestMemId, 2, 7);
        ASSERT_NE(blocks[i], nullptr) << i;
        EXPECT_TRUE(Inside(heap, blocks[i])) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 16, 0u) << "room for 64-bit fields and pointers";
        std::memset(blocks[i], 0x5a, sizes[i]);
    }
    EXPECT_LT(heap.GetLargestFreeBlock(0), largest);
    // More than the heap holds: null, and the C heap is not asked instead.
    EXPECT_EQ(SdkMemoryAlloc(sizeof block, kTestMemId, 0, 0), nullptr);
    SdkMemoryFree(early, kTestMemId, 0, 0);
    for (void* b : blocks)
        SdkMemoryFree(b, kTestMemId, 2, 7);
    // (A block handed to the wrong free stops the test under the address sanitizer.)

    // Removed: blocks come from the C heap again.
    RemoveSdkAllocator();
    EXPECT_EQ(InstalledSdkAllocator(), nullptr);
    void* c = SdkMemoryAlloc(64, kTestMemId, 0, 0);
    EXPECT_FALSE(Inside(heap, c));
    SdkMemoryFree(c, kTestMemId, 0, 0);
    InstallSdkAllocator(nullptr);
    heap.Shutdown();
}

TEST(SdkMemoryHooks, TheConnectionWrapperInstallsTheModuleHeapForTheSdksLifetime)
{
    alignas(16) static uint8_t block[1024 * 1024];
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block, sizeof block));
    const uint32_t largest = heap.GetLargestFreeBlock(0);
    {
        RequestDispatchHost host;
        EXPECT_EQ(host.sdk.setting, 10u);
        ASSERT_TRUE(host.Prepare(&heap));
        EXPECT_EQ(InstalledSdkAllocator(), &heap);
        EXPECT_LT(heap.GetLargestFreeBlock(0), largest) << "the HTTP manager was made from the module heap";
        EXPECT_TRUE(host.Shutdown());
        EXPECT_EQ(InstalledSdkAllocator(), nullptr);
        host.Release();
    }
    InstallSdkAllocator(nullptr);
    heap.Shutdown();
}
