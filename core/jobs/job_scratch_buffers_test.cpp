/*
 * Checks the lending order, alignment and exhaustion of the buffers on one thread, then the
 * waiting form under contention, and last the answers when nothing is set up. The fixture builds a
 * fresh set for each of its tests and frees it afterwards.
 */
#include "core/jobs/job_scratch_buffers.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace
{
class ScratchBufferTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(InitJobScratchBuffers(262144)); }
    void TearDown() override { FreeJobScratchBuffers(); }
};

TEST_F(ScratchBufferTest, SevenAlignedBuffersThenNull)
{
    EXPECT_EQ(GetJobScratchBufferSize(), 262144u);
    std::set<uintptr_t> seen;
    void* held[7];
    for (uint32_t i = 0; i < 7; ++i)
    {
        // 99 is no valid slot, so a call that leaves the index unwritten fails the check below.
        uint32_t index = 99;
        held[i] = AcquireJobScratchBuffer(&index);
        ASSERT_NE(held[i], nullptr);
        EXPECT_EQ(index, i);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(held[i]) % 128, 0u);
        static_cast<char*>(held[i])[262143] = 1; // the whole size is usable
        seen.insert(reinterpret_cast<uintptr_t>(held[i]));
    }
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(AcquireJobScratchBuffer(), nullptr);
    // A thread that holds one gets no second one by waiting either.
    EXPECT_EQ(AcquireJobScratchBufferWaiting(), nullptr);

    // Released in the order 5, 2 but expected back as 2, 5: the slot number decides, not the time
    // of release.
    ReleaseJobScratchBuffer(held[5]);
    ReleaseJobScratchBuffer(held[2]);
    int unknown;
    ReleaseJobScratchBuffer(&unknown); // ignored
    ReleaseJobScratchBuffer(nullptr);
    uint32_t index = 0;
    EXPECT_EQ(AcquireJobScratchBuffer(&index), held[2]);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(AcquireJobScratchBuffer(), held[5]);
    EXPECT_EQ(AcquireJobScratchBuffer(), nullptr);
}

TEST_F(ScratchBufferTest, EightConcurrentBorrowersAllGetABuffer)
{
    // Eight threads share seven buffers, so when all are lent out the eighth borrower has to sleep
    // until a release.
    std::atomic<int> holding{0}, most{0}, nulls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&]
            {
                for (int round = 0; round < 200; ++round)
                {
                    void* buffer = AcquireJobScratchBufferWaiting();
                    if (buffer == nullptr)
                    {
                        ++nulls;
                        continue;
                    }
                    // Counted up after the acquire and down before the release, so the count never
                    // exceeds the buffers really held. The other order could read 8 without any
                    // double lending.
                    const int now = ++holding;
                    int seen = most.load();
                    // Raises the maximum without a lock. A failed exchange reloads seen: with now
                    // 5 and seen 3, if another thread has stored 6, seen becomes 6 and the loop
                    // ends.
                    while (now > seen && !most.compare_exchange_weak(seen, now))
                    {
                    }
                    static_cast<volatile char*>(buffer)[0] = char(round);
                    std::this_thread::yield();
                    --holding;
                    ReleaseJobScratchBuffer(buffer);
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(nulls.load(), 0);
    EXPECT_LE(most.load(), 7);
}

TEST(ScratchBufferUnset, NothingSetUpGivesNull)
{
    // Uses no fixture, so it empties the set itself and does not depend on which tests ran before.
    // The waiting form must return here instead of sleeping.
    FreeJobScratchBuffers();
    EXPECT_EQ(AcquireJobScratchBuffer(), nullptr);
    EXPECT_EQ(AcquireJobScratchBufferWaiting(), nullptr);
}
} // namespace
