/*
 * Checks the bit set, the pool set and the block list through their public calls. The pool tests
 * share a fixture with a private heap and three pools, and mostly judge results by which pool a
 * block landed in and by the free counts afterwards. The block list tests use made-up addresses,
 * which works because that allocator never touches the region it manages.
 */
#include "core/memory/small_object_pool.h"

#include "core/memory/bit_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
TEST(BitSet, SetFirstAndFindNextInBothModes)
{
    uint64_t words[BitSet::WordCount(130)];
    EXPECT_EQ(BitSet::WordCount(130), 3u);
    EXPECT_EQ(BitSet::WordCount(64), 1u);
    BitSet::ClearAll(words, 130);
    // With nothing to find, the answer is the bit count itself, which is why callers compare
    // against the count.
    EXPECT_EQ(BitSet::FindNext(words, 130, 0, true), 130u);
    BitSet::SetFirst(words, 70);
    EXPECT_EQ(words[0], ~uint64_t(0));
    // 70 bits fill the first word and leave 70 - 64 = 6 low bits in the second, which is 0x3F.
    EXPECT_EQ(words[1], 0x3Fu);
    EXPECT_EQ(BitSet::FindNext(words, 130, 0, true), 0u);
    EXPECT_EQ(BitSet::FindNext(words, 130, 0, false), 70u);
    BitSet::Clear(words, 3);
    EXPECT_FALSE(BitSet::Test(words, 3));
    EXPECT_EQ(BitSet::FindNext(words, 130, 0, false), 3u);
    // The search includes its start position: from 4 it no longer sees the cleared bit 3 and
    // reaches 70.
    EXPECT_EQ(BitSet::FindNext(words, 130, 4, false), 70u);
    BitSet::Set(words, 129);
    EXPECT_EQ(BitSet::FindNext(words, 130, 70, true), 129u);
    // Bits past the count never count, even when the word has them set.
    words[2] = ~uint64_t(0);
    // With 128 and 129 cleared, the only set bits left in this word are 130 to 191, outside the
    // count.
    BitSet::Clear(words, 128);
    BitSet::Clear(words, 129);
    EXPECT_EQ(BitSet::FindNext(words, 130, 70, true), 130u);
}

class SmallObjectPoolSetTest : public ::testing::Test
{
protected:
    static constexpr uint32_t HeapBytes = 1 << 20;
    void SetUp() override
    {
        // 64-bit elements give the heap memory that starts on an 8-byte boundary.
        m_memory.assign(HeapBytes / 8, 0);
        ASSERT_TRUE(m_heap.Init(m_memory.data(), HeapBytes));
        // The script host's three pools.
        const SmallObjectPoolDescriptor pools[3] = {{64, 4, 0, 1024}, {16, 4, 0, 256}, {32, 4, 0, 2048}};
        // The sizes 64, 16 and 32 are out of order, so the tests depend on the set's own sorting.
        // The 16-byte pool is index 1 and the 32-byte pool index 2. Together the elements take
        // 135168 bytes, leaving most of the heap for requests that miss the pools.
        ASSERT_TRUE(m_set.Init(&m_heap, pools, 3));
    }
    void TearDown() override
    {
        // The set returns its memory to the heap, so it must go before the heap shuts down.
        m_set.Release();
        m_heap.Shutdown();
    }
    // The element size of the pool a block came from, 0 for the heap.
    uint32_t PoolOf(const void* p) const
    {
        const int32_t pool = m_set.FindPool(p);
        return pool < 0 ? 0 : m_set.GetPool(uint32_t(pool)).elementSize;
    }

    std::vector<uint64_t> m_memory;
    MemoryHeap m_heap;
    SmallObjectPoolSet m_set;
};

TEST_F(SmallObjectPoolSetTest, RequestsGoToTheSmallestPoolThatFits)
{
    struct Case
    {
        uint32_t size, alignment, pool;
    };
    // The 8-byte request at alignment 8 would fit the 16-byte pool by size, but the pools only
    // keep alignment 4, so it goes to the heap. Pool 0 in a case means the heap.
    for (const Case c : {Case{1, 4, 16}, Case{16, 4, 16}, Case{17, 4, 32}, Case{33, 1, 64}, Case{64, 4, 64},
                         Case{65, 4, 0}, Case{8, 8, 0}, Case{0, 4, 16}})
    {
        void* p = m_set.Allocate(c.size, c.alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(PoolOf(p), c.pool) << c.size << " at " << c.alignment;
        if (c.pool != 0)
            EXPECT_EQ(m_set.GetSize(p), c.pool); // the element size, not the size asked for
        else
            EXPECT_GE(m_set.GetSize(p), c.size);
        m_set.Free(p);
    }
    // Each block was freed within its round, so all counts are back at their starting values.
    EXPECT_EQ(m_set.GetPool(0).freeCount, 1024u);
    EXPECT_EQ(m_set.GetPool(1).freeCount, 256u);
    EXPECT_EQ(m_set.GetPool(2).freeCount, 2048u);
}

TEST_F(SmallObjectPoolSetTest, AFullPoolPassesToTheNextLargerOne)
{
    std::vector<void*> taken;
    for (int i = 0; i < 256; ++i)
    {
        taken.push_back(m_set.Allocate(10, 4));
        ASSERT_EQ(PoolOf(taken.back()), 16u);
    }
    EXPECT_EQ(m_set.GetPool(1).freeCount, 0u);
    void* next = m_set.Allocate(10, 4);
    EXPECT_EQ(PoolOf(next), 32u);
    m_set.Free(taken[100]);
    // Element 100 is the only free one in the 16-byte pool, so the request returns there rather
    // than to the 32-byte pool.
    void* reused = m_set.Allocate(10, 4);
    EXPECT_EQ(reused, taken[100]); // the lowest free element
    // The reused block is taken[100] again, so the loop below already frees it.
    m_set.Free(next);
    for (void* p : taken)
        m_set.Free(p);
    EXPECT_EQ(m_set.GetPool(1).freeCount, 256u);
    EXPECT_EQ(m_set.GetPool(2).freeCount, 2048u);
}

TEST_F(SmallObjectPoolSetTest, ReallocateAlwaysMovesAndCopiesTheSmallerSize)
{
    auto* p = static_cast<unsigned char*>(m_set.Allocate(32, 4));
    ASSERT_EQ(PoolOf(p), 32u);
    for (int i = 0; i < 32; ++i)
        p[i] = static_cast<unsigned char>(i + 1);
    auto* q = static_cast<unsigned char*>(m_set.Reallocate(p, 24));
    ASSERT_NE(q, nullptr);
    // The new element is taken before the old one is freed, so the address differs even though
    // both come from the 32-byte pool.
    EXPECT_NE(q, p);
    EXPECT_EQ(PoolOf(q), 32u);
    for (int i = 0; i < 24; ++i)
        ASSERT_EQ(q[i], i + 1);
    EXPECT_EQ(m_set.GetPool(2).freeCount, 2047u); // the old element went back

    auto* big = static_cast<unsigned char*>(m_set.Reallocate(q, 200));
    ASSERT_EQ(PoolOf(big), 0u);
    // 200 bytes exceed the largest element, so this block is on the heap. The copy took min(32,
    // 200) = 32 bytes, and byte 23 still holds 23 + 1.
    EXPECT_EQ(big[23], 24);
    EXPECT_EQ(m_set.Reallocate(big, 0), nullptr);
    void* fresh = m_set.Reallocate(nullptr, 12);
    EXPECT_EQ(PoolOf(fresh), 16u);
    m_set.Free(fresh);
}

TEST(SmallObjectPoolSetInit, RefusesWhatItCannotHold)
{
    std::vector<uint64_t> memory(1 << 14);
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(memory.data(), uint32_t(memory.size() * 8)));
    SmallObjectPoolSet set;
    SmallObjectPoolDescriptor many[17];
    for (auto& d : many)
        d = {16, 4, 0, 4};
    // One more than the capacity of 16.
    EXPECT_FALSE(set.Init(&heap, many, 17));
    const SmallObjectPoolDescriptor zero[1] = {{0, 4, 0, 4}};
    EXPECT_FALSE(set.Init(&heap, zero, 1));
    // More than the heap holds: refused, and what was taken goes back.
    const SmallObjectPoolDescriptor huge[2] = {{16, 4, 0, 16}, {64, 4, 0, 100000}};
    const uint32_t before = heap.GetLargestFreeBlock(1);
    // The heap has 131072 bytes. The first pool fits, and the second needs 6400000 bytes of
    // storage, so Init fails with one pool finished and has to undo it.
    EXPECT_FALSE(set.Init(&heap, huge, 2));
    EXPECT_EQ(heap.GetLargestFreeBlock(1), before);
    EXPECT_EQ(set.GetPoolCount(), 0u);
    // Released (or never built), everything falls through to nothing.
    EXPECT_EQ(set.Allocate(16, 4), nullptr);
    heap.Shutdown();
}

TEST(BlockListAllocator, FirstFitSplitsAndMergesBothWays)
{
    BlockListNode nodes[8];
    BlockListAllocator allocator;
    ASSERT_TRUE(allocator.Init(nodes, 8, 0x40000, 0x1000, 0x100));
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    EXPECT_EQ(allocator.GetSpareCount(), 7u);
    // 1 rounds up to 0x100 and 0x180 to 0x200, which puts the third block at offset 0x300.
    const uintptr_t a = allocator.Allocate(1);
    const uintptr_t b = allocator.Allocate(0x180);
    const uintptr_t c = allocator.Allocate(0x100);
    EXPECT_EQ(a, 0x40000u);
    EXPECT_EQ(b, 0x40100u);
    EXPECT_EQ(c, 0x40300u);
    EXPECT_EQ(allocator.GetUsedTotal(), 0x100u + 0x200 + 0x100);
    // Only 0x1000 - 0x400 = 0xC00 bytes are left.
    EXPECT_EQ(allocator.Allocate(0x1000), 0u);

    allocator.Free(a);
    allocator.Free(c); // merges with the free rest above
    // The three are the free first block, b still in use, and c joined with the rest as 0xD00
    // bytes.
    EXPECT_EQ(allocator.GetBlockCount(), 3u);
    // 0x100 + 0x200 + 0xD00 restores the full 0x1000, and the merged nodes return to the spares.
    allocator.Free(b); // merges with both neighbours
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    EXPECT_EQ(allocator.GetSpareCount(), 7u);
    const BlockListNode& whole = allocator.GetNode(allocator.GetFirst());
    EXPECT_EQ(whole.offset, 0u);
    EXPECT_EQ(whole.size, 0x1000u);
    EXPECT_EQ(whole.flags, 0u);
    allocator.Free(0x40000); // not in use: nothing happens
    EXPECT_EQ(allocator.GetUsedTotal(), 0u);
}

TEST(BlockListAllocator, NoSpareNodeMeansNoSplit)
{
    BlockListNode nodes[2];
    BlockListAllocator allocator;
    // The whole region takes one of the two nodes, leaving a single spare.
    ASSERT_TRUE(allocator.Init(nodes, 2, 0x1000, 0x300, 0x100));
    EXPECT_NE(allocator.Allocate(0x100), 0u);      // uses the only spare
    EXPECT_EQ(allocator.Allocate(0x100), 0u);      // would split: no node left
    EXPECT_EQ(allocator.Allocate(0x200), 0x1100u); // an exact fit needs none
    BlockListNode none[1];
    EXPECT_FALSE(allocator.Init(none, 0, 0, 0x100, 16));
    // 24 is not a power of two.
    EXPECT_FALSE(allocator.Init(none, 1, 0, 0x100, 24));
}
} // namespace
