#include "resource/loader/resource_heap.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr uint32_t Base = 0x10000000;
constexpr uint32_t OneMegabyte = 0x100000;

class ResourceHeapTest : public ::testing::Test
{
protected:
    void Build(uint32_t size, uint32_t alignment, uint32_t nodeCount = 32)
    {
        nodes.assign(nodeCount, {});
        heap.Init(Base, size, alignment, nodes.data(), nodeCount);
    }
    uint32_t Take(uint32_t size, bool forward, bool bestFit = false, uint32_t fixed = 0,
                  uint16_t hint = ResourceHeap::NoNode, uint16_t* node = nullptr)
    {
        uint16_t n = ResourceHeap::NoNode;
        const uint32_t at = heap.Allocate(size, 9, hint, &n, bestFit, forward, fixed);
        if (node != nullptr)
            *node = n;
        return at;
    }

    std::vector<ResourceHeap::Node> nodes;
    ResourceHeap heap;
};

TEST_F(ResourceHeapTest, OneMegabyteAtAlignment128)
{
    Build(OneMegabyte, 128);
    uint16_t first = 0;
    EXPECT_EQ(Take(1, true, false, 0, ResourceHeap::NoNode, &first), Base);
    EXPECT_EQ(heap.GetFreeBytes(), OneMegabyte - 128);
    EXPECT_TRUE(heap.Free(first));

    uint16_t upper = 0, lower = 0;
    EXPECT_EQ(Take(100, false, false, 0, ResourceHeap::NoNode, &upper), Base + OneMegabyte - 128);
    EXPECT_EQ(Take(128, false, false, 0, ResourceHeap::NoNode, &lower), Base + OneMegabyte - 256);
    EXPECT_EQ(heap.GetStatistics().usedCount, 2u);
    EXPECT_TRUE(heap.Free(lower));
    EXPECT_TRUE(heap.Free(upper));
    const ResourceHeap::Statistics s = heap.GetStatistics();
    EXPECT_EQ(s.blockCount, 1u);
    EXPECT_EQ(s.freeBytes, OneMegabyte);
    EXPECT_EQ(s.largestFree, OneMegabyte);
    EXPECT_EQ(heap.GetNode(heap.GetFirst()).address, Base);
    EXPECT_EQ(heap.GetNode(heap.GetFirst()).Size(), OneMegabyte);
}

TEST_F(ResourceHeapTest, RulesApplyInOrderForwardFixedBestThenBackward)
{
    // Free blocks of 0x300 at 0, 0x100 at 0x400, 0x200 at 0x600, with used blocks between.
    Build(0x1000, 16);
    uint16_t n[6];
    for (int i = 0; i < 6; ++i)
        Take(i == 0 ? 0x300 : (i == 2 ? 0x100 : (i == 4 ? 0x200 : 0x100)), true, false, 0, ResourceHeap::NoNode,
             &n[i]);
    heap.Free(n[0]);
    heap.Free(n[2]);
    heap.Free(n[4]);

    // Forward: the first that fits, placed at its low end.
    uint16_t got = 0;
    EXPECT_EQ(Take(0x100, true, false, 0, ResourceHeap::NoNode, &got), Base);
    heap.Free(got);
    // Forward wins over best fit.
    EXPECT_EQ(Take(0x100, true, true, 0, ResourceHeap::NoNode, &got), Base);
    heap.Free(got);
    // A fixed address inside a large-enough free block.
    EXPECT_EQ(Take(0x80, false, true, Base + 0x640, ResourceHeap::NoNode, &got), Base + 0x640);
    heap.Free(got);
    EXPECT_EQ(Take(0x80, false, false, Base + 0x790), 0u) << "does not fit after that address";
    // Best fit: the tightest, at its high end.
    EXPECT_EQ(Take(0x100, false, true, 0, ResourceHeap::NoNode, &got), Base + 0x400);
    heap.Free(got);
    EXPECT_EQ(Take(0x180, false, true, 0, ResourceHeap::NoNode, &got), Base + 0x800 - 0x180);
    heap.Free(got);
    // Backward: the first from the top (the free tail at 0x900), at its high end.
    EXPECT_EQ(Take(0x100, false, false, 0, ResourceHeap::NoNode, &got), Base + 0x1000 - 0x100);
    heap.Free(got);
}

TEST_F(ResourceHeapTest, BestFitTiesGoToTheFirstFoundAndSearchesStartAtTheHint)
{
    Build(0x500, 16); // five blocks fill it
    uint16_t n[5];
    for (int i = 0; i < 5; ++i)
        Take(0x100, true, false, 0, ResourceHeap::NoNode, &n[i]);
    heap.Free(n[1]); // 0x100 free at 0x100
    heap.Free(n[3]); // and at 0x300
    uint16_t got = 0;
    EXPECT_EQ(Take(0x100, false, true, 0, ResourceHeap::NoNode, &got), Base + 0x100);
    heap.Free(got);
    // From the hint on, the later tie is found first.
    EXPECT_EQ(Take(0x100, false, true, 0, n[3], &got), Base + 0x300);
    heap.Free(got);
    // A forward search from the hint wraps round to the start.
    EXPECT_EQ(Take(0x100, true, false, 0, n[4], &got), Base + 0x100);
}

TEST_F(ResourceHeapTest, FreeMergesBothNeighboursAndKeepsTheBlocksWithoutGaps)
{
    Build(0x1000, 16);
    uint16_t a, b, c;
    Take(0x100, true, false, 0, ResourceHeap::NoNode, &a);
    Take(0x100, true, false, 0, ResourceHeap::NoNode, &b);
    Take(0x100, true, false, 0, ResourceHeap::NoNode, &c);
    heap.Free(a);
    heap.Free(c);
    EXPECT_EQ(heap.GetStatistics().freeCount, 2u);
    EXPECT_GT(heap.GetStatistics().fragmentation, 0.0f);
    heap.Free(b);
    EXPECT_EQ(heap.GetStatistics().blockCount, 1u);
    EXPECT_EQ(heap.GetFreeBytes(), 0x1000u);
    EXPECT_FALSE(heap.Free(b)) << "a block is freed once";
    EXPECT_FALSE(heap.Free(500));

    // Sizes round up to the alignment; the whole range stays covered.
    Take(1, true);
    Take(17, true);
    uint32_t covered = 0, expected = Base;
    for (uint16_t i = heap.GetFirst(); i != ResourceHeap::NoNode; i = heap.GetNode(i).next)
    {
        EXPECT_EQ(heap.GetNode(i).address, expected);
        expected += heap.GetNode(i).Size();
        covered += heap.GetNode(i).Size();
    }
    EXPECT_EQ(covered, 0x1000u);
    EXPECT_EQ(heap.GetFreeBytes(), 0x1000u - 16 - 32);
}

TEST_F(ResourceHeapTest, TheLargestFreeBlockIsRecomputedWhenTakenFrom)
{
    Build(0x1000, 16);
    EXPECT_EQ(heap.GetLargestFree(), 0x1000u);
    uint16_t a;
    Take(0x400, true, false, 0, ResourceHeap::NoNode, &a);
    EXPECT_EQ(heap.GetLargestFree(), 0xC00u);
    heap.Free(a);
    EXPECT_EQ(heap.GetLargestFree(), 0x1000u);
}

TEST_F(ResourceHeapTest, RefusalsLeaveTheHeapAsItWas)
{
    Build(0x1000, 16, 2);
    EXPECT_EQ(Take(0x2000, true), 0u);
    EXPECT_EQ(Take(0, true), 0u);
    // Two nodes: the first split needs the second; a block in the middle would need a third.
    EXPECT_EQ(Take(0x100, false, false, Base + 0x800), 0u);
    EXPECT_EQ(heap.GetFreeBytes(), 0x1000u);
    EXPECT_EQ(Take(0x100, true), Base);
    EXPECT_EQ(Take(0x100, true), 0u) << "no node left to describe the rest";
    EXPECT_EQ(Take(0xF00, true), Base + 0x100) << "an exact fit needs no node";

    ResourceHeap none;
    none.Init(Base, 0x1000, 16, nullptr, 0);
    EXPECT_FALSE(none.IsInitialised());
    EXPECT_EQ(none.Allocate(16, 0, ResourceHeap::NoNode, nullptr, false, true, 0), 0u);
}
} // namespace
