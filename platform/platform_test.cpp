/*
 * Tests the clock, the low-memory mapping calls and the 32-bit pointer type against the running
 * system. The memory tests check the last byte of a range as well as success, since a block may
 * start below 2 GiB and end above it.
 */
#include "platform/clock.h"
#include "platform/ptr32.h"
#include "platform/virtual_memory.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(Clock, MonotonicTickAndCounter)
{
    const uint64_t n0 = platform::CounterNs();
    const uint32_t t0 = platform::TickMs();
    platform::SleepMs(5);
    const uint32_t t1 = platform::TickMs();
    const uint64_t n1 = platform::CounterNs();
    // The unsigned difference stays right when the tick wraps: from 0xFFFFFFFE to 3 is 5. Asking
    // for 4 and not 5 leaves room for a tick that is cut to whole milliseconds.
    EXPECT_GE(int32_t(t1 - t0), 4);
    EXPECT_GE(n1 - n0, 4000000u);
    // A sleep below a millisecond and one over a second (the seconds and the nanoseconds apart).
    for (uint64_t ns : {300000ull, 1200000000ull})
    {
        const uint64_t before = platform::CounterNs();
        platform::SleepNs(ns);
        EXPECT_GE(platform::CounterNs() - before, ns) << ns;
    }
}

TEST(VirtualMemory, ReserveCommitDecommitReleaseBelow2GiB)
{
    const size_t page = platform::PageSize();
    const size_t size = 64 * page;
    uint8_t* p = static_cast<uint8_t*>(platform::ReserveLow(size));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(platform::FitsPtr32(p + size - 1));

    ASSERT_TRUE(platform::Commit(p + page, 2 * page));
    EXPECT_EQ(p[page], 0);
    std::memset(p + page, 0x5A, 2 * page);
    // This byte lies in the second of the two committed pages, so the whole range must be writable
    // and not just its first page.
    EXPECT_EQ(p[2 * page + 7], 0x5A);

    // Decommitted pages come back zero when committed again.
    ASSERT_TRUE(platform::Decommit(p + page, 2 * page));
    ASSERT_TRUE(platform::Commit(p + page, 2 * page));
    EXPECT_EQ(p[page + 7], 0);

    EXPECT_TRUE(platform::Release(p, size));
}

TEST(VirtualMemory, FailuresGiveNullOrFalse)
{
    EXPECT_EQ(platform::ReserveLow(0), nullptr);
    EXPECT_EQ(platform::AllocateLow(size_t(4) << 30), nullptr); // more than the low 2 GiB
    EXPECT_FALSE(platform::Commit(nullptr, 4096));
    EXPECT_FALSE(platform::Release(nullptr, 4096));
}

TEST(VirtualMemory, ManyLowBlocksStayLow)
{
    // More than MAP_32BIT's own window can hold: the fallback search must stay below 2 GiB.
    const size_t size = size_t(256) << 20;
    // Five blocks make 1.25 GiB. The last may fail, because the program's other low mappings share
    // the same space, but four, or 1 GiB, must fit.
    void* blocks[5] = {};
    int got = 0;
    for (void*& b : blocks)
    {
        b = platform::ReserveLow(size);
        if (b == nullptr)
            break;
        EXPECT_TRUE(platform::FitsPtr32(static_cast<uint8_t*>(b) + size - 1));
        ++got;
    }
    EXPECT_GE(got, 4);
    for (int i = 0; i < got; ++i)
        platform::Release(blocks[i], size);
}

TEST(Ptr32, HoldsLowAddressesAndRelocates)
{
    const size_t size = platform::PageSize();
    int* block = static_cast<int*>(platform::AllocateLow(size));
    ASSERT_NE(block, nullptr);
    Ptr32<int> p(block);
    EXPECT_EQ(p.Get(), block);
    EXPECT_EQ(p.Raw(), uint32_t(reinterpret_cast<uintptr_t>(block)));
    // The distance is in bytes, not elements: sizeof(int) moves the pointer on by one int.
    p.Relocate(int64_t(sizeof(int)));
    EXPECT_EQ(p.Get(), block + 1);
    Ptr32<int> null;
    EXPECT_FALSE(null);
    null.Relocate(64); // a null field stays null
    EXPECT_FALSE(null);
    platform::Release(block, size);
}

TEST(Ptr32DeathTest, RefusesAHighAddress)
{
    int onStack = 0;
    // On 64-bit Linux the stack lies far above 4 GiB, so the address cannot be held in 32 bits and
    // construction must end the process.
    EXPECT_DEATH({ Ptr32<int> p(&onStack); }, "");
}
