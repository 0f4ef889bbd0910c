#include "netsdk/base/counting_net_heap.h"

#include "netsdk/base/net_mem.h"

#include <atomic>
#include <cstdlib>

#include <gtest/gtest.h>

namespace
{
std::atomic<int64_t> g_blocks{0};
std::atomic<int32_t> g_refuse{0};

void* CountingAlloc(size_t size, void*)
{
    int32_t refuse = g_refuse.load();
    while (refuse > 0)
    {
        if (g_refuse.compare_exchange_weak(refuse, refuse - 1))
            return nullptr;
    }
    void* block = std::malloc(size);
    if (block != nullptr)
        g_blocks.fetch_add(1);
    return block;
}

void CountingFree(void* block, void*)
{
    g_blocks.fetch_sub(1);
    std::free(block);
}

class CountingHeapEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const NetMemHeapT heap{CountingAlloc, CountingFree, nullptr};
        NetMemSetHeap(&heap);
    }
    void TearDown() override { NetMemSetHeap(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const g_countingHeap =
    ::testing::AddGlobalTestEnvironment(new CountingHeapEnvironment);
} // namespace

int64_t CountingNetHeapBlocks()
{
    return g_blocks.load();
}

void CountingNetHeapRefuse(int32_t count)
{
    g_refuse.store(count);
}
