/*
 * Checks GeneralAllocator against exact numbers: chunk sizes, bin numbers, addresses and option
 * values. Most tests build a heap over one fixed caller block, allocate and free in a chosen
 * order, then look at top, the fast bins and the ordinary bins through the heap's query methods.
 * They rely on fresh blocks being carved side by side from top, so a small block left allocated is
 * often there only to keep a freed one from merging. Later tests cover the out-of-memory handler
 * and the lock, then threads and a long random workload.
 */
#include "core/memory/general_allocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "core/memory/heap_test_support.h"

namespace
{
using Chunk = GeneralAllocator::Chunk;

// 262144 bytes. A request for this whole amount must fail, because the core block record and the
// end marker come out of the same memory; several tests use it as the request that cannot be met.
constexpr uint32_t HeapBytes = 256 * 1024;

const Chunk* ChunkFor(const void* p)
{
    return GeneralAllocator::ChunkOf(p);
}

// gtest builds a new fixture for each test, so a test starts with an untouched heap and may leave
// its blocks unfreed.
class GeneralAllocatorTest : public ::testing::Test
{
protected:
    GeneralAllocatorTest() : fixture(HeapBytes) {}
    GeneralAllocator& heap() { return fixture.heap; }
    // This is the chunk size of top, not the largest request it can serve: 24 bytes must stay
    // behind as top and 4 more are overhead.
    uint32_t TopSize() { return ChunkSizeOf(heap().GetTop()); }
    CallerHeap fixture;
};

TEST(GeneralAllocatorSizes, RequestToChunkSize)
{
    // On 64-bit the smallest chunk holds two 8-byte links: 24 bytes, not 16.
    EXPECT_EQ(GeneralAllocator::MinChunkSize, 24u);
    struct Case
    {
        uint32_t request;
        bool ok;
        uint32_t chunk;
    };
    // The chunk is the request plus 4, rounded up to 8 and never below 24: 68 gives 72, while 69
    // gives 73 and so 80. 0x7FFFFFF4 is the last request that fits. For 0xFFFFFFF5, adding 4 and
    // the rounding 7 would wrap 32 bits to exactly 0, so the refusal has to come before the
    // arithmetic is trusted.
    const Case cases[] = {
        {0, true, 24},           {5, true, 24},           {20, true, 24},
        {21, true, 32},          {68, true, 72},          {69, true, 80},
        {77, true, 88},          {1000, true, 1008},      {0x7FFFFFF4u, true, 0x7FFFFFF8u},
        {0x7FFFFFF5u, false, 0}, {0xFFFFFFF5u, false, 0}, {0xFFFFFFFFu, false, 0},
    };
    for (const Case& c : cases)
    {
        // Starts as the opposite of the expected answer, so a call that leaves the flag unwritten
        // fails the test.
        bool ok = !c.ok;
        EXPECT_EQ(GeneralAllocator::RequestToChunkSize(c.request, &ok), c.chunk) << c.request;
        EXPECT_EQ(ok, c.ok) << c.request;
    }
}

TEST(GeneralAllocatorSizes, BinIndexFollowsTheTable)
{
    struct Case
    {
        uint32_t size;
        uint32_t bin;
    };
    // Small sizes map to size / 8, so 24 gives 3 and 504 gives 63. The others sit in pairs on both
    // sides of a change of step, such as 2111 and 2112, where the index jumps from 88 to 95.
    const Case cases[] = {{24, 3},       {504, 63},     {512, 64},     {2111, 88},        {2112, 95},
                          {10751, 111},  {10752, 112},  {45055, 120},  {45056, 120},      {163839, 123},
                          {163840, 124}, {786431, 126}, {786432, 126}, {0x7FFFFFF8u, 126}};
    for (const Case& c : cases)
        EXPECT_EQ(GeneralAllocator::BinIndex(c.size), c.bin) << c.size;
    // The table never yields 89 to 94 or 127.
    for (uint32_t s = 512; s < 2u << 20; s += 8)
    {
        // Steps of 8 suffice because chunk sizes are multiples of 8, and the loop runs well past
        // 786432, where the index has already settled at 126.
        uint32_t bin = GeneralAllocator::BinIndex(s);
        ASSERT_FALSE(bin >= 89 && bin <= 94) << s;
        ASSERT_NE(bin, 127u);
    }
}

TEST_F(GeneralAllocatorTest, MallocGivesEightAlignedBlocksWithTheirUsableSize)
{
    // A request for nothing still gets a block of its own, in the smallest chunk.
    void* zero = heap().Malloc(0);
    void* five = heap().Malloc(5);
    void* big = heap().Malloc(1000);
    for (void* p : {zero, five, big})
    {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(AddrOf(p) % 8, 0u);
    }
    // Usable size is the chunk size less 4: 24 gives 20 and 1008 gives 1004. The user data starts
    // 8 bytes into the chunk and runs over the first 4 bytes of the next one, its previous-size
    // word.
    EXPECT_EQ(heap().GetUsableSize(zero), 20);
    EXPECT_EQ(heap().GetUsableSize(five), 20);
    EXPECT_EQ(heap().GetUsableSize(big), 1004);
    // Blocks are carved one behind the other from the start of top.
    EXPECT_EQ(AddrOf(five), AddrOf(zero) + 24);
    EXPECT_EQ(AddrOf(big), AddrOf(five) + 24);
    // -1 is also the answer for a block that has really been freed, which later tests use to tell
    // freeing from parking.
    EXPECT_EQ(heap().GetUsableSize(nullptr), -1);
    ExpectHeapConsistent(heap());
}

TEST_F(GeneralAllocatorTest, RequestsTooLargeForTheSizeWordFail)
{
    EXPECT_EQ(heap().Malloc(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(heap().Malloc(0xFFFFFFF5u), nullptr);
    // The size alone is below 2^32, but adding room for the alignment would wrap.
    EXPECT_EQ(heap().MallocAligned(0xFFFFFF00u, 4096, 0), nullptr);
    EXPECT_EQ(heap().MallocAligned(16, 0x80000000u, 0), nullptr);
    // The product is 0x100010000. Cut to 32 bits it would be 65536, which this heap could serve,
    // so a missing overflow check would show up as a block that is far too small.
    EXPECT_EQ(heap().MallocZeroed(0x10000, 0x10001), nullptr);
    EXPECT_EQ(heap().Realloc(heap().Malloc(8), 0xFFFFFFFFu), nullptr);
}

TEST_F(GeneralAllocatorTest, FreeOfSmallChunkParksItInItsFastBin)
{
    // The limit is a chunk size, so 68 bytes (chunk 72) is the largest request that gets parked
    // and 69 (chunk 80) is the first that does not.
    EXPECT_EQ(heap().GetFastBinLimit(), 72u);
    void* a = heap().Malloc(68);
    void* b = heap().Malloc(69);
    // Keeps b away from top, so that freeing b sends it to a bin.
    void* guard = heap().Malloc(8);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(ChunkSizeOf(ChunkFor(a)), 72u);
    EXPECT_EQ(ChunkSizeOf(ChunkFor(b)), 80u);

    heap().Free(a);
    const Chunk* parked[4];
    ASSERT_EQ(heap().ListFastBin(72, parked, 4), 1u);
    EXPECT_EQ(parked[0], ChunkFor(a));
    // These two flags are what set a parked chunk apart, since the neighbour's PrevInUse bit stays
    // set as for an allocated one.
    EXPECT_EQ(ChunkFor(a)->size & (GeneralAllocator::IsInternal | GeneralAllocator::InFastBin),
              GeneralAllocator::IsInternal | GeneralAllocator::InFastBin);
    // Still looks allocated to its neighbour and to the usable-size query.
    EXPECT_TRUE(ChunkFor(b)->size & GeneralAllocator::PrevInUse);
    EXPECT_EQ(heap().GetUsableSize(a), 68);

    // 80 bytes is above the limit: merged and binned at once.
    heap().Free(b);
    EXPECT_EQ(heap().GetUsableSize(b), -1);
    EXPECT_EQ(heap().ListFastBin(80, parked, 4), 0u);

    // The same request comes straight back out of the fast bin, flags cleared.
    void* again = heap().Malloc(68);
    EXPECT_EQ(again, a);
    EXPECT_EQ(ChunkFor(a)->size & (GeneralAllocator::IsInternal | GeneralAllocator::InFastBin), 0u);
    ExpectHeapConsistent(heap());
}

TEST_F(GeneralAllocatorTest, SplitAddressIsTheMidpointOfTop)
{
    // Taken before the first allocation, because the start of top moves up with each ordinary
    // block.
    uintptr_t top = AddrOf(heap().GetTop());
    EXPECT_EQ(heap().GetSplitAddress(), top + TopSize() / 2);

    void* high = heap().Malloc(1000, GeneralAllocator::FlagHigh);
    void* low = heap().Malloc(1000);
    ASSERT_NE(high, nullptr);
    ASSERT_NE(low, nullptr);
    // Ordinary blocks from the start of top, high ones from its end.
    EXPECT_EQ(AddrOf(low), top + 8);
    // The high chunk ends exactly where the end marker begins, so its end plus EndMarkerBytes is
    // the end of the committed memory.
    const Chunk* highChunk = ChunkFor(high);
    EXPECT_EQ(AddrOf(NextOf(highChunk)) + GeneralAllocator::EndMarkerBytes,
              AddrOf(heap().GetNewestCoreBlock()) + heap().GetNewestCoreBlock()->committedSize);
    EXPECT_LT(AddrOf(low), heap().GetSplitAddress());
    EXPECT_GE(AddrOf(high), heap().GetSplitAddress());
    // The split follows top: after both allocations it is the middle of what remains, not of the
    // original range.
    EXPECT_EQ(heap().GetSplitAddress(), AddrOf(heap().GetTop()) + TopSize() / 2);
    ExpectHeapConsistent(heap());
}

TEST_F(GeneralAllocatorTest, SmallBlockAboveTheSplitIsMergedNotParked)
{
    uint32_t topBefore = TopSize();
    // The chunk is 48 bytes, well under the fast bin limit of 72, so only its place above the
    // split keeps it from being parked.
    void* high = heap().Malloc(40, GeneralAllocator::FlagHigh);
    ASSERT_NE(high, nullptr);
    heap().Free(high);
    const Chunk* parked[2];
    EXPECT_EQ(heap().ListFastBin(48, parked, 2), 0u);
    // The chunk was cut from the end of top, so merging it gives top its old size back.
    EXPECT_EQ(TopSize(), topBefore);
    ExpectHeapConsistent(heap());
}

TEST_F(GeneralAllocatorTest, PreferredHalfFullTriesTheOtherHalfOnce)
{
    // Two high blocks at the end of the heap; the last one freed lands in a bin, above the split.
    void* h1 = heap().Malloc(4000, GeneralAllocator::FlagHigh);
    void* h2 = heap().Malloc(4000, GeneralAllocator::FlagHigh);
    ASSERT_NE(h2, nullptr);
    // h1 lies against the end marker and h2 below it is still allocated, so the freed 4008-byte
    // chunk has nothing to merge with.
    heap().Free(h1);
    ASSERT_EQ(heap().GetUsableSize(h1), -1);
    // Use up top with ordinary blocks.
    while (TopSize() >= 2008 + GeneralAllocator::MinChunkSize)
        ASSERT_NE(heap().Malloc(2000), nullptr);
    // The loop stops with less than 2032 bytes in top, too little for the 4008-byte chunk asked
    // for next.
    ASSERT_LT(TopSize(), 4000u + GeneralAllocator::MinChunkSize);
    // An ordinary request only the high chunk can serve: granted on the retry.
    void* again = heap().Malloc(4000);
    EXPECT_EQ(again, h1);
    ExpectHeapConsistent(heap());
}

TEST_F(GeneralAllocatorTest, FreeMergesWithFreeNeighbours)
{
    void* a = heap().Malloc(200);
    void* b = heap().Malloc(300);
    void* c = heap().Malloc(400);
    // Without this block c would border top and vanish into it instead of reaching a bin.
    void* guard = heap().Malloc(16);
    ASSERT_NE(guard, nullptr);
    heap().Free(a);
    heap().Free(c);
    // b goes last so that a single Free has to merge backward into a and forward into c, taking
    // both out of their bins.
    heap().Free(b);
    // 200, 300 and 400 bytes become chunks of 208, 304 and 408, which makes 920 together.
    uint32_t merged = 208 + 304 + 408;
    const Chunk* found[4];
    ASSERT_EQ(heap().ListBin(GeneralAllocator::BinIndex(merged), found, 4), 1u);
    EXPECT_EQ(found[0], ChunkFor(a));
    EXPECT_EQ(ChunkSizeOf(found[0]), merged);
    ExpectHeapConsistent(heap());
}

TEST_F(GeneralAllocatorTest, FreeNextToTopJoinsTop)
{
    uint32_t topBefore = TopSize();
    void* a = heap().Malloc(500);
    void* b = heap().Malloc(500);
    // b borders top and joins it; only then does a border top as well. The split must move back
    // along with top.
    heap().Free(b);
    heap().Free(a);
    EXPECT_EQ(TopSize(), topBefore);
    EXPECT_EQ(heap().GetSplitAddress(), AddrOf(heap().GetTop()) + topBefore / 2);
}

TEST_F(GeneralAllocatorTest, LargeBinsRunSmallestFirstAndEqualSizesKeepArrivalOrder)
{
    // Chunks of 528, 520, 528, 544 bytes with allocated separators between them.
    const uint32_t requests[] = {517, 509, 517, 533};
    void* blocks[4];
    for (int i = 0; i < 4; ++i)
    {
        blocks[i] = heap().Malloc(requests[i]);
        // The separator stays allocated, so the freed chunks on either side of it cannot merge.
        ASSERT_NE(heap().Malloc(16), nullptr);
    }
    // A second 520-byte chunk, held back until the order of the first four has been checked.
    void* extra = heap().Malloc(509);
    ASSERT_NE(heap().Malloc(16), nullptr);
    for (void* p : blocks)
        heap().Free(p);
    const uint32_t bin = GeneralAllocator::BinIndex(520);
    ASSERT_EQ(bin, GeneralAllocator::BinIndex(544));
    const Chunk* order[8];
    // Block 1 (520) goes ahead of block 0 (528), block 2 (528) lands behind its equal, and block 3
    // (544) comes last.
    ASSERT_EQ(heap().ListBin(bin, order, 8), 4u);
    EXPECT_EQ(order[0], ChunkFor(blocks[1]));
    EXPECT_EQ(order[1], ChunkFor(blocks[0]));
    EXPECT_EQ(order[2], ChunkFor(blocks[2]));
    EXPECT_EQ(order[3], ChunkFor(blocks[3]));
    // A chunk equal to the smallest goes in front of it.
    heap().Free(extra);
    ASSERT_EQ(heap().ListBin(bin, order, 8), 5u);
    EXPECT_EQ(order[0], ChunkFor(extra));
    EXPECT_EQ(order[1], ChunkFor(blocks[1]));
    EXPECT_TRUE(heap().IsBinMarked(bin));
}

// A set bit means only that the bin may hold a chunk. Code that reads the map must still cope with
// an empty bin.
TEST_F(GeneralAllocatorTest, BinmapBitIsClearedOnlyWhenTheSearchMeetsTheEmptyBin)
{
    void* a = heap().Malloc(4000);
    ASSERT_NE(heap().Malloc(16), nullptr);
    heap().Free(a);
    // A request for 4000 bytes gives a chunk of 4004 rounded up to 4008.
    const uint32_t bin = GeneralAllocator::BinIndex(4008);
    EXPECT_TRUE(heap().IsBinMarked(bin));
    // Taken back out of its own bin: the bin is empty but keeps its bit.
    EXPECT_EQ(heap().Malloc(4000), a);
    EXPECT_TRUE(heap().IsBinMarked(bin));
    // A smaller request searches upward, meets the empty bin and clears it.
    ASSERT_NE(heap().Malloc(1000), nullptr);
    EXPECT_FALSE(heap().IsBinMarked(bin));
}

TEST_F(GeneralAllocatorTest, SmallRequestSplitsALargerFreeChunk)
{
    void* big = heap().Malloc(3000);
    ASSERT_NE(heap().Malloc(16), nullptr);
    heap().Free(big);
    // The 3008-byte chunk is cut at its low end: 104 bytes go to the caller, who gets the old
    // address, and 2904 are left over.
    void* small = heap().Malloc(100);
    EXPECT_EQ(small, big);
    // The rest waits in the unsorted bin and serves the next small request in turn.
    const Chunk* rest[2];
    // Bin 1 is the unsorted bin, where chunks wait before they are sorted by size.
    ASSERT_EQ(heap().ListBin(1, rest, 2), 1u);
    EXPECT_EQ(AddrOf(rest[0]), AddrOf(ChunkFor(big)) + 104);
    EXPECT_EQ(heap().Malloc(100), static_cast<char*>(big) + 104);
    ExpectHeapConsistent(heap());
}

TEST_F(GeneralAllocatorTest, OptionFifteenFreesIntoTheUnsortedBin)
{
    // With this option on, Free leaves the chunk in bin 1 instead of filing it by size at once;
    // the chunk here is 608 bytes.
    heap().SetOption(15, 1);
    void* a = heap().Malloc(600);
    ASSERT_NE(heap().Malloc(16), nullptr);
    heap().Free(a);
    const Chunk* found[2];
    ASSERT_EQ(heap().ListBin(1, found, 2), 1u);
    EXPECT_EQ(found[0], ChunkFor(a));
    EXPECT_EQ(heap().ListBin(GeneralAllocator::BinIndex(608), found, 2), 0u);
}

TEST_F(GeneralAllocatorTest, ClearFastBinsMergesNeighboursParkedTogether)
{
    uint32_t topBefore = TopSize();
    void* a = heap().Malloc(20);
    void* b = heap().Malloc(30);
    void* c = heap().Malloc(40);
    heap().Free(a);
    heap().Free(b);
    heap().Free(c);
    // The chunks of 24, 40 and 48 bytes lie side by side against top, yet parked chunks count as
    // allocated, so top stays 112 bytes short until the fast bins are cleared.
    EXPECT_LT(TopSize(), topBefore);
    heap().ClearFastBins();
    EXPECT_EQ(TopSize(), topBefore);
    const Chunk* parked[2];
    // Covers each chunk size from the smallest up to the default limit.
    for (uint32_t s = 24; s <= 72; s += 8)
        EXPECT_EQ(heap().ListFastBin(s, parked, 2), 0u);
    ExpectHeapConsistent(heap());
}

TEST_F(GeneralAllocatorTest, FastBinLimitOption)
{
    void* a = heap().Malloc(20);
    ASSERT_NE(heap().Malloc(16), nullptr);
    heap().Free(a);
    const Chunk* parked[2];
    ASSERT_EQ(heap().ListFastBin(24, parked, 2), 1u);
    // 0 merges everything parked and turns the fast bins off.
    heap().SetOption(6, 0);
    EXPECT_EQ(heap().GetFastBinLimit(), 0u);
    EXPECT_EQ(heap().ListFastBin(24, parked, 2), 0u);
    void* b = heap().Malloc(20);
    heap().Free(b);
    // With the fast bins off, even the smallest chunk is freed for real, hence -1 rather than the
    // 20 a parked one would report.
    EXPECT_EQ(heap().GetUsableSize(b), -1);
    // Values are capped at 80 and turned into chunk sizes; tiny ones give the smallest chunk.
    const std::pair<int, uint32_t> cases[] = {{200, 88}, {80, 88}, {64, 72}, {1, 24}, {-5, 88}};
    // The limit is the capped value plus 4, rounded up to 8: 200 is cut to 80 and gives 88, while
    // 64 gives 72. 1 ends at the minimum of 24, and -5 gives the same 88 as a value over the cap.
    for (auto [value, limit] : cases)
    {
        heap().SetOption(6, value);
        EXPECT_EQ(heap().GetFastBinLimit(), limit) << value;
    }
}

TEST_F(GeneralAllocatorTest, OptionsThatSurviveShutdownAndThoseThatDoNot)
{
    // 3, 13 and 15 are plain switches that read back as 1 after being set to 7; 12 and 14 keep the
    // number itself.
    const int kept[] = {3, 12, 13, 14, 15};
    for (int option : kept)
        heap().SetOption(option, 7);
    // 100000 becomes 25 pages (102400) and 9000 becomes 3 pages (12288). These values outlast
    // Shutdown too.
    heap().SetOption(4, 100000);
    heap().SetOption(5, 9000);
    const int reset[] = {7, 8, 9, 10, 11};
    for (int option : reset)
        heap().SetOption(option, 5);
    heap().SetOption(6, 40);
    EXPECT_EQ(heap().GetOption(11), 1u) << "any non-zero value switches top-down on";

    heap().Shutdown();
    EXPECT_FALSE(heap().HasMutex());
    // Init without a block succeeds and leaves a heap with no memory yet. It brings the mutex
    // back, which Shutdown had removed.
    ASSERT_TRUE(heap().Init(nullptr, 0, true, false, nullptr, nullptr));
    EXPECT_TRUE(heap().HasMutex());

    EXPECT_EQ(heap().GetOption(3), 1u);
    EXPECT_EQ(heap().GetOption(12), 7u);
    EXPECT_EQ(heap().GetOption(13), 1u);
    EXPECT_EQ(heap().GetOption(14), 7u);
    EXPECT_EQ(heap().GetOption(15), 1u);
    EXPECT_EQ(heap().GetOption(4), 102400u); // rounded up to whole pages
    EXPECT_EQ(heap().GetOption(5), 12288u);
    // Option 6 was set to 40 above, so 72 here is the default coming back; the options that follow
    // are back at their defaults as well.
    EXPECT_EQ(heap().GetOption(6), 72u);
    EXPECT_EQ(heap().GetOption(7), 262144u);
    EXPECT_EQ(heap().GetOption(8), 65536u);
    EXPECT_EQ(heap().GetOption(9), 131072u);
    EXPECT_EQ(heap().GetOption(10), 65536u);
    EXPECT_EQ(heap().GetOption(11), 0u);
    EXPECT_FALSE(heap().HasTop());
    EXPECT_EQ(heap().GetCoreBlockCount(), 0u);
    // Options 4 and 5: 0 restores the default, the increment never exceeds the block size.
    heap().SetOption(4, 0);
    heap().SetOption(5, 0);
    EXPECT_EQ(heap().GetOption(4), 0x1000000u);
    EXPECT_EQ(heap().GetOption(5), 0x400000u);
    // With a block size of 8192, the 1 MiB increment asked for next is cut down to 8192.
    heap().SetOption(4, 8192);
    heap().SetOption(5, 1 << 20);
    EXPECT_EQ(heap().GetOption(5), 8192u);
    heap().SetOption(3, 0);
}

TEST_F(GeneralAllocatorTest, ShutdownAndInitOverTheSameMemoryGiveAnEmptyHeap)
{
    // Init over the same memory must give exactly this size again, though the 50 blocks below are
    // never freed one by one.
    uint32_t topBefore = TopSize();
    for (int i = 0; i < 50; ++i)
        heap().Malloc(100 + i);
    heap().Shutdown();
    // Shutdown leaves the heap with nothing to serve from, so even a tiny request fails until Init
    // runs again.
    EXPECT_EQ(heap().Malloc(16), nullptr);
    ASSERT_TRUE(heap().Init(fixture.block.data(), fixture.block.size(), false, false, nullptr, nullptr));
    EXPECT_EQ(TopSize(), topBefore);
    EXPECT_EQ(heap().GetFastBinLimit(), 72u);
    ExpectHeapConsistent(heap());
}

TEST(GeneralAllocatorCoreBlock, AddCoreBlockRefusesWhatCannotHoldAHeap)
{
    CallerBlock block(3 * 4096);
    GeneralAllocator heap;
    EXPECT_FALSE(heap.AddCoreBlock(block.data(), 63, false, false, nullptr, nullptr));
    EXPECT_FALSE(heap.AddCoreBlock(nullptr, 0, false, false, nullptr, nullptr));
    // Rounds down to whole pages first: anything under a page holds nothing.
    EXPECT_FALSE(heap.AddCoreBlock(block.data(), 4000, false, false, nullptr, nullptr));
    // Init reports the same refusal as AddCoreBlock, and the heap stays without a top.
    EXPECT_FALSE(heap.Init(block.data(), 64, false, false, nullptr, nullptr));
    EXPECT_FALSE(heap.HasTop());
    EXPECT_EQ(heap.Malloc(8), nullptr);

    // The 100 bytes past the first page are dropped, so both sizes read 4096.
    ASSERT_TRUE(heap.AddCoreBlock(block.data(), 4096 + 100, false, false, nullptr, nullptr));
    const GeneralAllocator::CoreBlock* core = heap.GetNewestCoreBlock();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(static_cast<const void*>(core), block.data());
    EXPECT_EQ(core->committedSize, 4096u);
    EXPECT_EQ(core->reservedSize, 4096u);
    EXPECT_EQ(core->trimmable, 0);
    EXPECT_EQ(core->owned, 0);
    // The core block record sits at the very start of the caller's memory and the first chunk
    // follows directly.
    EXPECT_EQ(AddrOf(core->firstChunk), AddrOf(core) + sizeof(GeneralAllocator::CoreBlock));
    EXPECT_EQ(heap.GetTop(), core->firstChunk);
    // The page has to hold the record, the chunk and a 16-byte end marker; the chunk gets what the
    // other two leave.
    EXPECT_EQ(ChunkSizeOf(core->firstChunk), 4096u - sizeof(GeneralAllocator::CoreBlock) - 16);
    ExpectHeapConsistent(heap);
}

TEST(GeneralAllocatorCoreBlock, BlockAtAnOddAddressStartsAtTheNextEightBytes)
{
    CallerBlock block(3 * 4096);
    GeneralAllocator heap;
    ASSERT_TRUE(heap.AddCoreBlock(block.data() + 3, 2 * 4096, false, false, nullptr, nullptr));
    const GeneralAllocator::CoreBlock* core = heap.GetNewestCoreBlock();
    // Moving from offset 3 up to 8 costs 5 bytes. Of the 8192 given, 8187 remain, and rounding
    // down to whole pages leaves 4096.
    EXPECT_EQ(AddrOf(core), AddrOf(block.data()) + 8);
    EXPECT_EQ(core->committedSize, 4096u);
    void* p = heap.Malloc(100);
    ASSERT_NE(p, nullptr);
    // Writing the whole block first lets the check below notice user data that overlaps the heap's
    // own words.
    std::memset(p, 0xAB, 100);
    ExpectHeapConsistent(heap);
}

TEST(GeneralAllocatorCoreBlock, SecondCallerBlockSendsTheOldTopToTheUnsortedBin)
{
    CallerBlock a(8192), b(8192);
    GeneralAllocator heap(a.data(), a.size(), false, false, nullptr, nullptr);
    // There is only one top, and it moves to the new block. The old one must stay reachable as a
    // free chunk, or the rest of the first block would be lost.
    const Chunk* oldTop = heap.GetTop();
    ASSERT_TRUE(heap.AddCoreBlock(b.data(), b.size(), false, false, nullptr, nullptr));
    const Chunk* unsorted[2];
    ASSERT_EQ(heap.ListBin(1, unsorted, 2), 1u);
    EXPECT_EQ(unsorted[0], oldTop);
    EXPECT_EQ(heap.GetTop(), heap.GetNewestCoreBlock()->firstChunk);
    EXPECT_EQ(heap.GetCoreBlockCount(), 2u);
    ExpectHeapConsistent(heap);
}

TEST_F(GeneralAllocatorTest, ModuleHeapFailsOnceItsBlockIsFull)
{
    // Nothing is allocated yet, so top is the whole first chunk.
    const uint32_t firstChunk = TopSize();
    std::vector<void*> blocks;
    while (void* p = heap().Malloc(10000))
        blocks.push_back(p);
    // Each block takes a 10008-byte chunk, and 24 bytes have to remain as top, so they are taken
    // off before dividing.
    EXPECT_EQ(blocks.size(), (firstChunk - GeneralAllocator::MinChunkSize) / 10008);
    // The heap gave up instead of adding a core block or a mapping.
    EXPECT_EQ(heap().GetCoreBlockCount(), 1u);
    EXPECT_EQ(heap().GetMappingCount(), 0u);
    for (void* p : blocks)
        heap().Free(p);
    ExpectHeapConsistent(heap());
}

TEST_F(GeneralAllocatorTest, FreeingABigChunkAtTheEndLeavesCallerMemoryCommitted)
{
    void* big = heap().Malloc(HeapBytes - 4096);
    ASSERT_NE(big, nullptr);
    heap().Free(big);
    // The freed chunk joins top at the end of the block, but the memory is the caller's, so
    // neither Free nor an explicit trim gives any of it back.
    EXPECT_EQ(heap().GetNewestCoreBlock()->committedSize, HeapBytes);
    EXPECT_EQ(heap().TrimCore(0), 0u);
}

TEST_F(GeneralAllocatorTest, ReallocShrinksInPlace)
{
    char* p = static_cast<char*>(heap().Malloc(1000));
    ASSERT_NE(heap().Malloc(16), nullptr);
    std::memset(p, 'x', 1000);
    // A rest of less than a chunk stays with the block.
    EXPECT_EQ(heap().Realloc(p, 990), p);
    // 990 bytes need a chunk of 1000. The 8 bytes left of 1008 are less than the smallest chunk of
    // 24, so the block keeps them.
    EXPECT_EQ(heap().GetUsableSize(p), 1004);
    // A real rest is cut off and freed.
    EXPECT_EQ(heap().Realloc(p, 500), p);
    // 500 bytes need a 504-byte chunk, and the other 504 bytes become a chunk of their own.
    EXPECT_EQ(heap().GetUsableSize(p), 500);
    EXPECT_EQ(p[499], 'x');
    // p + 504 is where the user data of the cut-off chunk would begin; -1 shows that it is free.
    EXPECT_EQ(heap().GetUsableSize(p + 504), -1);
    ExpectHeapConsistent(heap());
}

TEST_F(GeneralAllocatorTest, ReallocGrowsIntoTopAndIntoAFreeNeighbour)
{
    char* p = static_cast<char*>(heap().Malloc(100));
    std::memset(p, 'a', 100);
    EXPECT_EQ(heap().Realloc(p, 5000), p);
    EXPECT_GE(heap().GetUsableSize(p), 5000);
    // The block grew upward into top without moving, so top now starts right where its chunk ends.
    EXPECT_EQ(heap().GetTop(), NextOf(ChunkFor(p)));

    char* q = static_cast<char*>(heap().Malloc(100));
    char* r = static_cast<char*>(heap().Malloc(3000));
    ASSERT_NE(heap().Malloc(16), nullptr);
    heap().Free(r);
    // q needs a chunk of 2008. Its own 104 bytes and the freed 3008 behind it make 3112, so it can
    // stay where it is.
    EXPECT_EQ(heap().Realloc(q, 2000), q);
    EXPECT_EQ(p[99], 'a');
    ExpectHeapConsistent(heap());
}

TEST_F(GeneralAllocatorTest, ReallocMovesWhenItMustAndKeepsTheOldBlockOnFailure)
{
    char* p = static_cast<char*>(heap().Malloc(100));
    // This block blocks growth in place, so the larger size can be had only by moving and copying.
    ASSERT_NE(heap().Malloc(16), nullptr);
    for (int i = 0; i < 100; ++i)
        p[i] = char(i);
    char* moved = static_cast<char*>(heap().Realloc(p, 400));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, p);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(moved[i], char(i));

    // A failed Realloc returns null but leaves the old block allocated with its contents, so the
    // caller must keep the old pointer.
    EXPECT_EQ(heap().Realloc(moved, HeapBytes), nullptr);
    EXPECT_EQ(heap().GetUsableSize(moved), 404);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(moved[i], char(i));
    // A null pointer makes Realloc act as a plain allocation.
    EXPECT_NE(heap().Realloc(nullptr, 50), nullptr);
    ExpectHeapConsistent(heap());
}

TEST_F(GeneralAllocatorTest, MallocAlignedMeetsAlignmentPlusOffset)
{
    struct Case
    {
        uint32_t size, alignment, offset, effectiveAlignment, effectiveOffset;
    };
    // The last two columns are the values really applied. The alignment goes up to a power of two
    // (100 to 128, 9 to 16) and the offset to a multiple of 8 (4 to 8, 250 to 256).
    const Case cases[] = {{10, 16, 0, 16, 0},   {100, 64, 0, 64, 0},      {3000, 4096, 0, 4096, 0},
                          {50, 100, 0, 128, 0}, {40, 32, 4, 32, 8},       {200, 64, 24, 64, 24},
                          {1, 9, 0, 16, 0},     {500, 256, 250, 256, 256}};
    uint32_t topBefore = TopSize();
    std::vector<void*> blocks;
    for (const Case& c : cases)
    {
        void* p = heap().MallocAligned(c.size, c.alignment, c.offset);
        ASSERT_NE(p, nullptr);
        // The address plus the offset is what gets aligned, not the address: with 64 and 24 the
        // block itself starts 24 bytes before a multiple of 64.
        EXPECT_EQ((AddrOf(p) + c.effectiveOffset) % c.effectiveAlignment, 0u)
            << c.alignment << "/" << c.offset;
        EXPECT_GE(heap().GetUsableSize(p), int32_t(c.size));
        std::memset(p, 0x5A, c.size);
        blocks.push_back(p);
        ExpectHeapConsistent(heap());
    }
    // Alignment 8 or less without offset is a plain Malloc.
    void* plain = heap().MallocAligned(30, 8, 0);
    EXPECT_EQ(ChunkSizeOf(ChunkFor(plain)), 40u);
    blocks.push_back(plain);
    for (void* p : blocks)
        heap().Free(p);
    // Small blocks were parked, so top regains its full size only after this merge. That also
    // shows no gap made for alignment was lost.
    heap().ClearFastBins();
    EXPECT_EQ(TopSize(), topBefore);
}

TEST_F(GeneralAllocatorTest, MallocZeroedClearsTheBlock)
{
    char* p = static_cast<char*>(heap().Malloc(256));
    std::memset(p, 0xFF, 256);
    heap().Free(p);
    // The freed chunk went back into top, so this block of the same size covers the 0xFF bytes
    // just written.
    char* z = static_cast<char*>(heap().MallocZeroed(16, 16));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(z[i], 0);
}

TEST_F(GeneralAllocatorTest, LargestFreeBlockIsWhatOneRequestCanGet)
{
    uint32_t largest = heap().GetLargestFreeBlock(0);
    EXPECT_EQ(largest, TopSize() - GeneralAllocator::MinChunkSize - 4);
    // One byte more pushes the chunk size up by 8, which would leave top with less than its 24
    // bytes.
    void* p = heap().Malloc(largest + 1);
    EXPECT_EQ(p, nullptr);
    p = heap().Malloc(largest);
    ASSERT_NE(p, nullptr);
    // Only the 24 bytes that must stay are left in top, so no request can be served.
    EXPECT_EQ(heap().GetLargestFreeBlock(0), 0u);
    heap().Free(p);

    // A free chunk in a bin larger than what top can give.
    void* a = heap().Malloc(100000);
    void* b = heap().Malloc(16);
    ASSERT_NE(b, nullptr);
    while (heap().Malloc(8000) != nullptr)
    {
    }
    heap().Free(a);
    // Top is nearly used up, so the 100008-byte chunk in the bin decides the answer, less 4 bytes
    // of overhead.
    EXPECT_EQ(heap().GetLargestFreeBlock(0), 100008u - 4);
    EXPECT_NE(heap().Malloc(100004), nullptr);
}

TEST_F(GeneralAllocatorTest, LargestFreeBlockCanMergeTheFastBinsFirst)
{
    void* a = heap().Malloc(40);
    void* b = heap().Malloc(40);
    ASSERT_NE(heap().Malloc(16), nullptr);
    while (heap().Malloc(4000) != nullptr)
    {
    }
    // The first loop can leave a few thousand bytes in top; this one uses them up, so that only a
    // and b count below.
    while (heap().Malloc(16) != nullptr)
    {
    }
    heap().Free(a);
    heap().Free(b);
    // With 0 the two parked chunks count singly, 48 - 4. With 1 they are merged first and give 96
    // - 4.
    EXPECT_EQ(heap().GetLargestFreeBlock(0), 48u - 4);
    EXPECT_EQ(heap().GetLargestFreeBlock(1), 96u - 4);
}

// ---------------------------------------------------------------------------------------------
// Lock and out-of-memory handler

struct HandlerLog
{
    GeneralAllocator* heap = nullptr;
    int calls = 0;
    // Calls are counted from 1, so -1 matches none and the handler then never frees anything.
    int succeedOnCall = -1;
    void* toFree = nullptr;
    std::vector<uint32_t> depthsSeen;
};

// The context is the test's HandlerLog. Returning true each time asks the heap to try again, so
// the number of calls shows how often it retries.
bool RecordingHandler(GeneralAllocator* heap, uint32_t size, uint32_t withOverhead, void* context)
{
    HandlerLog& log = *static_cast<HandlerLog*>(context);
    EXPECT_EQ(heap, log.heap);
    // The second size is the request plus a fixed 64 bytes.
    EXPECT_EQ(withOverhead, size + 64);
    ++log.calls;
    log.depthsSeen.push_back(heap->GetLockDepth());
    // Freeing on this thread would work even with the lock held, because the lock is recursive. A
    // second thread would block instead, and the join would never return.
    if (log.calls == log.succeedOnCall)
    {
        // Another thread can take the lock now: free memory from there.
        std::thread other([&] { heap->Free(log.toFree); });
        other.join();
    }
    return true;
}

TEST_F(GeneralAllocatorTest, InitCreatesARecursiveLockAndOperationsLeaveIt)
{
    EXPECT_TRUE(heap().HasMutex());
    void* p = heap().MallocAligned(100, 64, 0);
    p = heap().Realloc(p, 2000);
    heap().Free(p);
    // Depth 0 shows that each operation undid every lock it took, including any taken by nested
    // calls.
    EXPECT_EQ(heap().GetLockDepth(), 0u);
    // Option 1 removes the mutex with 0 and creates it again with 1; the heap also works without
    // one.
    heap().SetOption(1, 0);
    EXPECT_FALSE(heap().HasMutex());
    EXPECT_NE(heap().Malloc(10), nullptr);
    heap().SetOption(1, 1);
    EXPECT_TRUE(heap().HasMutex());
}

TEST_F(GeneralAllocatorTest, OutOfMemoryHandlerRunsWithTheLockReleased)
{
    // This takes a 150008-byte chunk and leaves about 112000 bytes in top, so the 130008-byte
    // chunk needed later fits only where the filler was.
    void* filler = heap().Malloc(150000);
    ASSERT_NE(filler, nullptr);
    HandlerLog log;
    log.heap = &heap();
    log.succeedOnCall = 3;
    log.toFree = filler;
    heap().SetOutOfMemoryHandler(RecordingHandler, &log);
    // Too big for top, small enough for the filler's chunk once the third call frees it.
    void* small = heap().Malloc(10);
    void* p = heap().Realloc(small, 130000);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(log.calls, 3);
    for (uint32_t depth : log.depthsSeen)
        EXPECT_EQ(depth, 0u);
    EXPECT_EQ(heap().GetLockDepth(), 0u);
    ExpectHeapConsistent(heap());
}

TEST_F(GeneralAllocatorTest, OutOfMemoryHandlerRunsAtMostLimitMinusOneTimes)
{
    HandlerLog log;
    log.heap = &heap();
    heap().SetOutOfMemoryHandler(RecordingHandler, &log);
    // The handler frees nothing here and the request exceeds the heap, so the retries end only at
    // the limit.
    EXPECT_EQ(heap().Malloc(HeapBytes), nullptr);
    EXPECT_EQ(log.calls, 255);
    log.calls = 0;
    // A limit of 3 allows 2 calls, just as the default gives 255.
    heap().SetOption(14, 3);
    EXPECT_EQ(heap().Malloc(HeapBytes), nullptr);
    EXPECT_EQ(log.calls, 2);
}

TEST(GeneralAllocatorThreads, ConcurrentCallersKeepTheHeapWhole)
{
    CallerHeap fixture(4 << 20);
    GeneralAllocator& heap = fixture.heap;
    std::atomic<int> failures{0};
    auto worker = [&](unsigned seed)
    {
        std::mt19937 rng(seed);
        std::vector<std::pair<unsigned char*, uint32_t>> live;
        for (int i = 0; i < 3000; ++i)
        {
            // At most 40 live blocks of up to 2000 bytes for each of 4 threads come to about
            // 320000 bytes, far below the 4 MiB heap.
            if (live.size() < 40 && (rng() & 1))
            {
                uint32_t size = 1 + rng() % 2000;
                auto* p = static_cast<unsigned char*>((rng() & 3) == 0 ? heap.MallocAligned(size, 64, 0)
                                                                       : heap.Malloc(size, rng() & 1));
                if (p == nullptr)
                    continue;
                // The seeds 17 to 20 give each thread its own byte, so a block handed to two
                // threads shows up as a foreign value.
                std::memset(p, int(seed & 0xFF), size);
                live.push_back({p, size});
            }
            else if (!live.empty())
            {
                auto [p, size] = live.back();
                live.pop_back();
                // Sampling every 97th byte keeps the loop quick. Mismatches are only counted here
                // and checked on the main thread after the joins.
                for (uint32_t k = 0; k < size; k += 97)
                    if (p[k] != (seed & 0xFF))
                        ++failures;
                heap.Free(p);
            }
        }
        for (auto [p, size] : live)
            heap.Free(p);
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(worker, 17 + t);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    ExpectHeapConsistent(heap);
}

TEST(GeneralAllocatorStress, RandomWorkloadKeepsContentsAndStructure)
{
    CallerHeap fixture(2 << 20);
    GeneralAllocator& heap = fixture.heap;
    // The fixed seed gives the same sequence of numbers on each run.
    std::mt19937 rng(1234);
    struct Live
    {
        unsigned char* p;
        uint32_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 20000; ++step)
    {
        // 0 to 4 allocate, 5 and 6 reallocate, and 7 to 9 free; with nothing live it allocates
        // whatever the number.
        uint32_t action = rng() % 10;
        if (action < 5 || live.empty())
        {
            // Half the requests stay below 96 bytes, so that many fall under the fast bin limit;
            // the rest go up to 5999.
            uint32_t size = (rng() & 1) ? rng() % 96 : rng() % 6000;
            void* p = nullptr;
            switch (rng() % 4)
            {
            case 0:
                // Alignments run from 8 to 256 and offsets from 0 to 39, including values that are
                // not multiples of 8.
                p = heap.MallocAligned(size, 8u << (rng() % 6), rng() % 40);
                break;
            case 1:
                p = heap.Malloc(size, GeneralAllocator::FlagHigh);
                break;
            default:
                p = heap.Malloc(size);
                break;
            }
            if (p != nullptr)
            {
                unsigned char fill = static_cast<unsigned char>(rng());
                std::memset(p, fill, size);
                live.push_back({static_cast<unsigned char*>(p), size, fill});
            }
        }
        else
        {
            size_t i = rng() % live.size();
            Live& l = live[i];
            // The whole block is compared before it is resized or freed, so damage done by any
            // earlier step is caught here.
            for (uint32_t k = 0; k < l.size; ++k)
                ASSERT_EQ(l.p[k], l.fill) << "step " << step;
            if (action < 7)
            {
                uint32_t size = rng() % 8000;
                void* q = heap.Realloc(l.p, size);
                // On failure the old block is still valid, so its record stays as it is.
                if (q != nullptr)
                {
                    l.p = static_cast<unsigned char*>(q);
                    uint32_t kept = size < l.size ? size : l.size;
                    for (uint32_t k = 0; k < kept; ++k)
                        ASSERT_EQ(l.p[k], l.fill);
                    // Fills the grown part too, so that the next comparison can cover the full new
                    // size.
                    std::memset(l.p, l.fill, size);
                    l.size = size;
                }
            }
            else
            {
                heap.Free(l.p);
                // The last record takes the freed one's place, which avoids shifting the vector.
                // The reference l must not be used after this.
                live[i] = live.back();
                live.pop_back();
            }
        }
        if (step % 2500 == 0)
            ExpectHeapConsistent(heap);
        if (step % 5000 == 4999)
            heap.ClearFastBins();
    }
    for (const Live& l : live)
        heap.Free(l.p);
    // Parked chunks would keep their neighbours apart, so they have to be merged before top can
    // cover the first chunk again.
    heap.ClearFastBins();
    ExpectHeapConsistent(heap);
    // Everything merges back into one top.
    EXPECT_EQ(ChunkSizeOf(heap.GetTop()), ChunkSizeOf(heap.GetNewestCoreBlock()->firstChunk));
}
} // namespace
