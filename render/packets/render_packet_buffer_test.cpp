/*
 * Checks the frame memory writers against a small region of real low memory whose base, limit and
 * counter the fixture controls. Many expected values are exact addresses or counter readings, so
 * they follow from the unit arithmetic: a take costs its bytes rounded up to a cache line, plus
 * one line of padding. Packets are written through a command buffer, their addresses are pushed
 * into a packet list, and Walk reads the list back through its block links and counts. A list has
 * to be finished or flushed before it is walked, because the open block's count is written at that
 * point.
 */
#include "render/packets/render_packet_buffer.h"

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/platform/processor_info.h"
#include "platform/virtual_memory.h"

namespace
{
// Counts live allocations, so a test can prove that Release gave back what Create took.
class AlignedAllocator final : public IAllocator
{
public:
    void* Allocate(uint32_t size, const char*, uint32_t, uint32_t alignment, uint32_t) override
    {
        ++live;
        const size_t a = alignment < 16 ? 16 : alignment;
        // std::aligned_alloc wants a size that is a multiple of the alignment, so the size is
        // rounded up: 100 bytes at alignment 16 become 112.
        return std::aligned_alloc(a, (size + a - 1) / a * a);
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
    // A plain int is enough: the threaded test calls Create and Release on the main thread,
    // outside the time its workers run.
    int live = 0;
};

// A frame memory of `units` 16-byte units in low memory, with its counter there too.
class FrameMemoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The unit counts expected below hold for 64-byte lines; a test that changes this global
        // must put it back.
        CacheLineSize = 64;
        MakeMemory(1u << 16);
    }
    void TearDown() override
    {
        platform::Release(region, regionBytes);
        CacheLineSize = 64;
    }
    // The first 4,096 bytes are kept for the counter and base starts after them, so no take can
    // land on the counter. Calling it again replaces the region, and every address taken from the
    // old one becomes invalid.
    void MakeMemory(uint32_t units)
    {
        if (region != nullptr)
            platform::Release(region, regionBytes);
        regionBytes = size_t(units) * 16 + 4096;
        region = static_cast<uint8_t*>(platform::AllocateLow(regionBytes));
        ASSERT_NE(region, nullptr);
        counter = reinterpret_cast<uint32_t*>(region);
        memory = FrameMemory{uint32_t(uintptr_t(region + 4096)), counter, units, 0};
    }
    uint32_t Address(const void* p) const { return uint32_t(uintptr_t(p)); }

    uint8_t* region = nullptr;
    size_t regionBytes = 0;
    uint32_t* counter = nullptr;
    FrameMemory memory{};
};

// Every entry of a chain, walked by links and per-block counts.
std::vector<RenderPacketEntry> Walk(const RenderPacketBuffer& list)
{
    std::vector<RenderPacketEntry> out;
    // The size cap lies above the 65,535 entries a list can hold; it ends the walk if broken links
    // form a loop.
    for (uint32_t block = list.head; block != 0 && out.size() < 70000;)
    {
        const uint32_t count = PacketBlockWord(block, kPacketBlockCountOffset);
        for (uint32_t i = 0; i < count && i < kPacketBlockEntries; ++i)
            out.push_back(PacketBlockEntries(block)[i]);
        // Stops at the tail before reading its link, so the last block's next word need not be
        // set.
        if (block == list.tail)
            break;
        block = PacketBlockWord(block, kPacketBlockNextOffset);
    }
    return out;
}
} // namespace

TEST_F(FrameMemoryTest, TakesAreCacheLinePaddedUnitsOfOneCounter)
{
    EXPECT_EQ(FrameTakeUnits(1024), (1024u + 64) / 16);
    EXPECT_EQ(FrameTakeUnits(0), 4u); // one cache line even for nothing
    EXPECT_EQ(FrameTakeUnits(1), 8u);
    CacheLineSize = 128;
    EXPECT_EQ(FrameTakeUnits(1024), (1024u + 128) / 16);
    CacheLineSize = 64;
    EXPECT_EQ(memory.Take(10), memory.base);
    EXPECT_EQ(memory.Take(6), memory.base + 160);
    EXPECT_EQ(*counter, 16u);
    // Past the limit: nothing, and the counter stays advanced.
    EXPECT_EQ(memory.Take(memory.limit), 0u);
    EXPECT_EQ(*counter, 16u + memory.limit);
}

TEST_F(FrameMemoryTest, CommandBufferGrowsOnItsFirstReservationAndByBlocks)
{
    RenderCommandBuffer buffer{};
    buffer.memory = memory;
    EXPECT_EQ(buffer.blockUnits, 0u);
    // A zeroed buffer has blockUnits 0, so even one unit fails the fast test 0 + 1 < 0 and takes
    // the slow path to a first block.
    uint8_t* first = buffer.Reserve(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Address(first), memory.base);
    EXPECT_EQ(buffer.blockUnits, 512u);
    // The block's 512 units are 8,192 bytes; the padding line adds 4 units, so the next block
    // starts 516 units after this one.
    EXPECT_EQ(*counter, 64u / 16 + 512);
    // 1 + 510 = 511 stays below 512, the largest fill the inline path accepts.
    uint8_t* second = buffer.Reserve(510);
    EXPECT_EQ(second, first + 16);
    // 511 used: one more unit reaches the limit and grows.
    uint8_t* third = buffer.Reserve(1);
    EXPECT_EQ(Address(third), memory.base + 16 * (4 + 512));
    // Totals are added when a block is finished, so they cover the first block and not the one
    // just opened.
    EXPECT_EQ(buffer.totalUnits, 512u);
    EXPECT_EQ(buffer.usedUnits, 511u);
    // A value of a whole block fits a fresh block; more never does.
    EXPECT_NE(buffer.Reserve(512), nullptr);
    EXPECT_EQ(buffer.Reserve(513), nullptr);
}

TEST_F(FrameMemoryTest, ExhaustedFrameMemoryRefusesInsteadOfOverfillingTheBlock)
{
    // One block costs 516 units, which leaves 84 of the 600: a second block can never be taken.
    MakeMemory(600);
    RenderCommandBuffer buffer{};
    buffer.memory = memory;
    // The 12 units reserved next bring the block to exactly 512. That fails the inline test, so
    // the slow path has to fall back on the old block after it gets no new one.
    ASSERT_NE(buffer.Reserve(500), nullptr);
    ResetDroppedPacketReports();
    // The old block still has room for 12 units; 20 do not fit and no block can be taken.
    EXPECT_NE(buffer.Reserve(12), nullptr);
    EXPECT_EQ(buffer.Reserve(20), nullptr);
    EXPECT_EQ(buffer.Reserve(20), nullptr);
    EXPECT_EQ(DroppedPacketReports(), 1u) << "reported once per frame";
    EXPECT_FALSE(buffer.OpenRecord(64));
    // This buffer has no old block to fall back on. Its cursor is 0, so handing out room anyway
    // would mean writing at address 0.
    RenderCommandBuffer fresh{};
    fresh.memory = memory;
    EXPECT_EQ(fresh.Reserve(1), nullptr) << "never writes before it owns a block";
}

TEST_F(FrameMemoryTest, PacketListsLinkBlocksOf63AndCountThemWhenFinished)
{
    RenderPacketBuffer list;
    list.Initialize(memory);
    EXPECT_EQ(list.blockCapacity, 63u);
    // 63 entries of 16 bytes fill 1,008 bytes, exactly up to the count word; the 64th push has to
    // link a second block.
    for (uint32_t i = 0; i < 63; ++i)
        ASSERT_EQ(list.Push(i, 100 + i, 0x1000 + 16 * i, 32), 1u);
    EXPECT_EQ(list.blockCount, 1u);
    const uint32_t firstBlock = list.head;
    ASSERT_EQ(list.Push(63, 163, 0x2000, 48), 1u);
    EXPECT_EQ(list.blockCount, 2u);
    EXPECT_NE(list.tail, firstBlock);
    EXPECT_EQ(PacketBlockWord(firstBlock, 1008), 63u);
    EXPECT_EQ(PacketBlockWord(firstBlock, 1012), list.tail);
    EXPECT_EQ(list.tail - firstBlock, (1024u + 64) / 16 * 16);
    // The first block got its count when the second was linked; the second holds one entry and
    // needs this call before Walk can see it.
    list.FinishBlock();
    const std::vector<RenderPacketEntry> all = Walk(list);
    ASSERT_EQ(all.size(), 64u);
    EXPECT_EQ(list.entryCount, 64u);
    EXPECT_EQ(all[63].Key(), (uint64_t(163) << 32) | 63);
    EXPECT_EQ(all[63].packet, 0x2000u);
    EXPECT_EQ(all[63].size, 48u);
    EXPECT_EQ(all[5].keyHigh, 105u);
}

TEST_F(FrameMemoryTest, ArraysAppendsAndAdoptedBlocks)
{
    RenderPacketBuffer list;
    list.Initialize(memory);
    list.ReserveArray(0);
    EXPECT_NE(list.array, 0u);
    EXPECT_EQ(*counter, 4u) << "an empty array still takes one cache line";
    list.ReserveArray(5);
    EXPECT_EQ(list.blockCapacity, 5u);
    // Five entries are 80 bytes, rounded up to two lines or 8 units, plus 4 units of padding; with
    // the 4 of the empty array the counter stands at 16.
    EXPECT_EQ(*counter, 4u + (80 + 63) / 64 * 4 + 4);

    RenderPacketBuffer a, b, empty;
    a.Initialize(memory);
    b.Initialize(memory);
    empty.Initialize(memory);
    a.AppendList(empty);
    EXPECT_EQ(a.head, 0u);
    for (uint32_t i = 0; i < 3; ++i)
        b.Push(i, 0, i, 16);
    b.FinishBlock();
    // Kept aside because AppendList moves the chain over and empties b.
    const uint32_t bHead = b.head;
    a.AppendList(b);
    EXPECT_EQ(a.head, bHead);
    EXPECT_EQ(a.entryCount, 3u);
    EXPECT_EQ(b.head, 0u);
    EXPECT_EQ(b.entryCount, 0u);
    EXPECT_EQ(a.blockCount, 0u) << "the block count is left as it was";

    RenderPacketBuffer adopted;
    adopted.Initialize(memory);
    // Only an address is passed in, so the entry count of 3 has to come from the count word
    // b.FinishBlock() wrote into the block.
    adopted.AdoptBlock(bHead);
    EXPECT_EQ(adopted.head, bHead);
    EXPECT_EQ(adopted.tail, bHead);
    EXPECT_EQ(adopted.entryCount, 3u);
}

TEST_F(FrameMemoryTest, FullOrStarvedListsDropPacketsAndReportOnce)
{
    // A packet block costs 68 units: two take 136, a third would end at 204 and pass the limit.
    MakeMemory(200);
    RenderPacketBuffer list;
    list.Initialize(memory);
    ResetDroppedPacketReports();
    for (uint32_t i = 0; i < 63 * 2; ++i)
        ASSERT_EQ(list.Push(i, 0, i, 16), 1u);
    EXPECT_EQ(list.Push(1, 0, 1, 16), 0u) << "no third block fits 200 units";
    EXPECT_EQ(list.Push(2, 0, 2, 16), 0u);
    EXPECT_EQ(list.entryCount, 126u);
    EXPECT_EQ(DroppedPacketReports(), 1u);
    list.FinishBlock();
    EXPECT_EQ(Walk(list).size(), 126u) << "what was stored stays intact";

    // The 16-bit count stops at 65,535.
    RenderPacketBuffer full;
    full.Initialize(memory);
    // Set by hand to reach the limit without 65,535 pushes; one more would wrap the 16-bit count
    // to 0.
    full.entryCount = 65535;
    EXPECT_EQ(full.Push(0, 0, 0, 16), 0u);
    EXPECT_EQ(full.entryCount, 65535u);
}

TEST_F(FrameMemoryTest, StagingCopiesBlocksOutAndRebasesEntries)
{
    std::vector<uint8_t*> areas;
    uint8_t* staging = static_cast<uint8_t*>(platform::AllocateLow(64 * 1024));
    ASSERT_NE(staging, nullptr);
    AlignedAllocator allocator;
    RenderListSet set{};
    ASSERT_TRUE(set.Create(2, &allocator, memory));
    // The first 16 KiB of the area take command blocks of 8 KiB each, and the packet blocks of the
    // slots follow, 1,024 bytes apart.
    set.SetStaging(Address(staging), Address(staging + 16384));
    EXPECT_EQ(set.buffers[1].stagingBlock, Address(staging + 16384 + 1024));
    // Packets written at the staging address land in frame memory at staging + delta.
    std::vector<uint32_t> written;
    // 100 packets of 8 units need two command blocks, as 63 packets use 504 units and the next
    // would reach 512. The 100 entries likewise need two packet blocks, so both kinds are copied
    // out and reused midway.
    for (uint32_t i = 0; i < 100; ++i)
    {
        uint8_t* packet = set.commands.Reserve(8);
        ASSERT_NE(packet, nullptr);
        ASSERT_GE(packet, staging);
        ASSERT_LT(packet, staging + 16384);
        std::memset(packet, int(i), 128);
        set.MarkUsed(1);
        ASSERT_EQ(set.buffers[1].Push(i, 0, Address(packet), 128), 1u);
        // Worked out right after the reservation: the next command block reuses the same staging
        // addresses but lands elsewhere in frame memory, so the delta changes with it.
        written.push_back(Address(packet) + set.commands.stagingDelta);
    }
    set.Flush();
    // Flush clears the flag of each slot it has finished.
    EXPECT_EQ(set.used[1], 0u);
    const std::vector<RenderPacketEntry> entries = Walk(set.buffers[1]);
    ASSERT_EQ(entries.size(), 100u);
    for (uint32_t i = 0; i < 100; ++i)
    {
        EXPECT_EQ(entries[i].packet, written[i]);
        const uint8_t* frame = reinterpret_cast<const uint8_t*>(uintptr_t(entries[i].packet));
        EXPECT_GE(entries[i].packet, memory.base);
        EXPECT_EQ(frame[0], uint8_t(i));
        EXPECT_EQ(frame[127], uint8_t(i));
    }
    EXPECT_EQ(set.buffers[0].head, 0u);
    set.Reset();
    EXPECT_EQ(set.commands.blockUnits, 0u);
    EXPECT_EQ(set.buffers[1].head, 0u);
    set.Release();
    EXPECT_EQ(allocator.live, 0);
    platform::Release(staging, 64 * 1024);
}

TEST_F(FrameMemoryTest, WritersOnManyThreadsLandIntact)
{
    constexpr uint32_t kThreads = 8;
    constexpr uint32_t kPackets = 2000;
    MakeMemory(1u << 18);
    AlignedAllocator allocator;
    std::vector<RenderListSet> sets(kThreads);
    std::vector<uint8_t*> stagingAreas(kThreads, nullptr);
    for (uint32_t t = 0; t < kThreads; ++t)
    {
        ASSERT_TRUE(sets[t].Create(3, &allocator, memory));
        // Odd threads write through staging and even threads straight into frame memory, so both
        // ways compete for the same counter.
        if (t % 2 == 1)
        {
            stagingAreas[t] = static_cast<uint8_t*>(platform::AllocateLow(32768));
            ASSERT_NE(stagingAreas[t], nullptr);
            sets[t].SetStaging(Address(stagingAreas[t]), Address(stagingAreas[t] + 16384));
        }
    }
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                RenderListSet& set = sets[t];
                for (uint32_t i = 0; i < kPackets; ++i)
                {
                    const uint32_t units = 1 + i % 5;
                    auto* packet = reinterpret_cast<uint32_t*>(set.commands.Reserve(units));
                    if (packet == nullptr)
                        return;
                    // The thread number goes into the top byte and the packet number below it, so
                    // a word overwritten by another writer shows whose it was.
                    for (uint32_t w = 0; w < units * 4; ++w)
                        packet[w] = t << 24 | i;
                    const uint32_t slot = i % 3;
                    set.MarkUsed(slot);
                    set.buffers[slot].Push(i, t, uint32_t(uintptr_t(packet)), units * 16);
                }
                // Finishes the open blocks on the writing thread; without it the last entries and
                // staged bytes would be absent from the walk below.
                set.Flush();
            });
    for (std::thread& thread : threads)
        thread.join();

    for (uint32_t t = 0; t < kThreads; ++t)
    {
        // Sums the three slots, since packet i went to slot i % 3; a thread that stopped early on
        // a null reservation fails the total.
        uint32_t total = 0;
        for (uint32_t slot = 0; slot < 3; ++slot)
        {
            const std::vector<RenderPacketEntry> entries = Walk(sets[t].buffers[slot]);
            EXPECT_EQ(entries.size(), sets[t].buffers[slot].entryCount);
            for (const RenderPacketEntry& e : entries)
            {
                ASSERT_EQ(e.keyHigh, t);
                ASSERT_EQ(e.keyLow % 3, slot);
                ASSERT_GE(e.packet, memory.base);
                ASSERT_LT(e.packet, memory.base + 16 * memory.limit);
                const auto* words = reinterpret_cast<const uint32_t*>(uintptr_t(e.packet));
                for (uint32_t w = 0; w < e.size / 4; ++w)
                    ASSERT_EQ(words[w], t << 24 | e.keyLow) << "thread " << t << " packet " << e.keyLow;
            }
            total += uint32_t(entries.size());
        }
        EXPECT_EQ(total, kPackets);
        sets[t].Release();
        if (stagingAreas[t] != nullptr)
            platform::Release(stagingAreas[t], 32768);
    }
    EXPECT_EQ(allocator.live, 0);
}
