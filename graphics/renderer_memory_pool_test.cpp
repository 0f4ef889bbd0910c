/*
 * Runs the pool against an allocator that logs requests, counts live blocks and can refuse on
 * demand, covering the normal path and a failure halfway.
 */
#include "graphics/renderer_memory_pool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace renderer_memory_pool_test
{
class CountingAllocator final : public IAllocator
{
public:
    void* Allocate(uint32_t size, const char*, uint32_t, uint32_t alignment, uint32_t) override
    {
        // Counts down to a refusal: 1 allows one block and refuses the next. The default of -1
        // only moves further from zero, so nothing is refused.
        if (refuseAfter == 0)
            return nullptr;
        --refuseAfter;
        requests.push_back({size, alignment});
        ++live;
        // The size is rounded up to a multiple of the alignment, as aligned_alloc asks for: 1000
        // at 128 becomes 1024.
        void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        // A non-zero first byte, so the later check for zero proves that Create wrote it.
        static_cast<uint8_t*>(p)[0] = 0xAB;
        return p;
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override
    {
        return Allocate(size, tag, flags, 16, 0);
    }
    void Free(void* p, uint32_t) override
    {
        --live;
        std::free(p);
    }
    struct Request
    {
        uint32_t size, alignment;
    };
    std::vector<Request> requests;
    int live = 0;
    int refuseAfter = -1;
};

TEST(RendererMemoryPoolTest, TwoAlignedBlocksWithSlackAndCursorsAtZero)
{
    const uint32_t sizes[3][2] = {{0x1B000, 0x60000}, {1024, 32768}, {16384, 0x80000}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(kRendererMemoryPoolSizes[i].first, sizes[i][0]) << i;
        EXPECT_EQ(kRendererMemoryPoolSizes[i].second, sizes[i][1]) << i;
    }

    CountingAllocator allocator;
    RendererMemoryPool pool;
    ASSERT_TRUE(CreateDoubleBuffer(pool, 1024, 32768, &allocator, 1));
    ASSERT_EQ(allocator.requests.size(), 2u);
    EXPECT_EQ(allocator.requests[0].size, 1024u + 128);
    EXPECT_EQ(allocator.requests[1].size, 32768u + 128);
    EXPECT_EQ(allocator.requests[0].alignment, 128u);
    EXPECT_EQ(pool.blocks[0][0], 0);
    EXPECT_EQ(pool.blocks[1][0], 0);
    EXPECT_EQ(pool.cursors[0], 0u);
    EXPECT_EQ(pool.flag, 1);
    pool.Release();
    // Zero live blocks shows that both were freed, neither of them twice.
    EXPECT_EQ(allocator.live, 0);

    // The second block refused: the first goes back and nothing is held.
    allocator.refuseAfter = 1;
    EXPECT_FALSE(pool.Create(16384, 0x80000, &allocator, 0));
    EXPECT_EQ(allocator.live, 0);
    EXPECT_EQ(pool.blocks[0], nullptr);
    // A null allocator is refused before any request is made.
    EXPECT_FALSE(pool.Create(1, 1, nullptr, 0));
}
} // namespace renderer_memory_pool_test
