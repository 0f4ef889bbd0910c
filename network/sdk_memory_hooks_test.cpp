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

// The heap's largest free run once its small freed blocks are merged back.
uint32_t LargestFree(MemoryHeap& heap)
{
    heap.GetGeneralAllocator().ClearFastBins();
    return heap.GetLargestFreeBlock(0);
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
    const uint32_t largest = LargestFree(heap);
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
    EXPECT_LT(LargestFree(heap), largest);
    // More than the heap holds: null, and the C heap is not asked instead.
    EXPECT_EQ(SdkMemoryAlloc(sizeof block, kTestMemId, 0, 0), nullptr);
    SdkMemoryFree(early, kTestMemId, 0, 0);
    for (void* b : blocks)
        SdkMemoryFree(b, kTestMemId, 2, 7);
    // (A block handed to the wrong free stops the test under the address sanitizer.)

    EXPECT_EQ(LargestFree(heap), largest) << "every block went back to the heap";

    // Removed: blocks come from the C heap again.
    RemoveSdkAllocator(&heap);
    EXPECT_EQ(InstalledSdkAllocator(), nullptr);
    void* c = SdkMemoryAlloc(64, kTestMemId, 0, 0);
    EXPECT_FALSE(Inside(heap, c));
    SdkMemoryFree(c, kTestMemId, 0, 0);
    heap.Shutdown();
}

// Blocks outlive the heap being installed: each goes back to the heap that gave it, whatever is
// installed when it is freed, and a heap is removed only by its own owner.
TEST(SdkMemoryHooks, ABlockGoesBackToItsOwnHeapWhateverIsInstalledNow)
{
    alignas(16) static uint8_t blockA[64 * 1024];
    alignas(16) static uint8_t blockB[64 * 1024];
    MemoryHeap a;
    MemoryHeap b;
    ASSERT_TRUE(a.Init(blockA, sizeof blockA));
    ASSERT_TRUE(b.Init(blockB, sizeof blockB));
    const uint32_t largestA = LargestFree(a);
    const uint32_t largestB = LargestFree(b);

    InstallSdkAllocator(&a);
    void* fromA = SdkMemoryAlloc(300, kTestMemId, 0, 0);
    ASSERT_TRUE(Inside(a, fromA));
    InstallSdkAllocator(&b);
    void* fromB = SdkMemoryAlloc(500, kTestMemId, 0, 0);
    ASSERT_TRUE(Inside(b, fromB));
    RemoveSdkAllocator(&a);
    EXPECT_EQ(InstalledSdkAllocator(), &b) << "a heap no longer installed removes nothing";
    RemoveSdkAllocator(&b);
    void* fromC = SdkMemoryAlloc(700, kTestMemId, 0, 0);
    ASSERT_NE(fromC, nullptr);
    EXPECT_FALSE(Inside(a, fromC) || Inside(b, fromC));

    // Freed with the other heap installed, then with none.
    InstallSdkAllocator(&b);
    SdkMemoryFree(fromA, kTestMemId, 0, 0);
    EXPECT_EQ(LargestFree(a), largestA);
    EXPECT_LT(LargestFree(b), largestB);
    SdkMemoryFree(fromC, kTestMemId, 0, 0); // the C heap's (a wrong free stops the sanitizer build)
    RemoveSdkAllocator(&b);
    SdkMemoryFree(fromB, kTestMemId, 0, 0);
    EXPECT_EQ(LargestFree(b), largestB);
    a.Shutdown();
    b.Shutdown();
}

TEST(SdkMemoryHooks, TheConnectionWrapperInstallsTheModuleHeapForTheSdksLifetime)
{
    alignas(16) static uint8_t block[1024 * 1024];
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block, sizeof block));
    const uint32_t largest = LargestFree(heap);
    {
        RequestDispatchHost host;
        EXPECT_EQ(host.sdk.setting, 10u);
        ASSERT_TRUE(host.Prepare(&heap));
        EXPECT_EQ(InstalledSdkAllocator(), &heap);
        EXPECT_LT(LargestFree(heap), largest) << "the HTTP manager was made from the module heap";
        EXPECT_TRUE(host.Shutdown());
        EXPECT_EQ(InstalledSdkAllocator(), nullptr);
        EXPECT_EQ(LargestFree(heap), largest) << "the SDK gave back all it took";
        host.Release();
    }
    heap.Shutdown();
}

// Two network modules in one process (the game's and a second machine's in the integration
// tests): the second, without a heap of its own, starts after the first made its SDK objects on
// its heap, and the first still frees them into that heap at its shutdown.
TEST(SdkMemoryHooks, ASecondModuleLeavesTheFirstModulesSdkBlocksWithItsHeap)
{
    alignas(16) static uint8_t block[1024 * 1024];
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block, sizeof block));
    const uint32_t largest = LargestFree(heap);
    {
        RequestDispatchHost game;
        RequestDispatchHost second;
        ASSERT_TRUE(game.Prepare(&heap));
        const uint32_t taken = LargestFree(heap);
        EXPECT_LT(taken, largest);
        ASSERT_TRUE(second.Prepare(nullptr));
        EXPECT_EQ(InstalledSdkAllocator(), nullptr) << "the second module's SDK objects come from the C heap";
        EXPECT_EQ(LargestFree(heap), taken);
        // The old manager's blocks go back to the module heap, the new one's come from the C heap;
        // the connection layer the game's module started keeps its own blocks until it stops.
        game.http.Restart();
        EXPECT_GT(LargestFree(heap), taken);
        EXPECT_LT(LargestFree(heap), largest);
        EXPECT_TRUE(game.Shutdown());
        EXPECT_EQ(LargestFree(heap), largest);
        EXPECT_TRUE(second.Shutdown());
        second.Release();
        game.Release();
    }
    EXPECT_EQ(InstalledSdkAllocator(), nullptr);
    heap.Shutdown();
}
