#include "online/client/tdf/raw_buffer.h"

#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace Fenra;
using namespace Fenra::Testing;

class RawBufferTest : public ::testing::Test
{
protected:
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
};

TEST_F(RawBufferTest, AnOwnedBufferTakesOneByteMoreAndEndsInZero)
{
    {
        RawBuffer buffer(8);
        ASSERT_EQ(allocator.requests.size(), 1u);
        EXPECT_EQ(allocator.requests[0].size, 9u);
        EXPECT_TRUE(buffer.isOwned());
        EXPECT_EQ(buffer.capacity(), 8u);
        EXPECT_EQ(buffer.end()[0], 0);
        EXPECT_EQ(buffer.data(), buffer.head());
        EXPECT_EQ(buffer.tail(), buffer.head());
        EXPECT_EQ(buffer.mark(), buffer.head());
    }
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST_F(RawBufferTest, SizeZeroAllocatesNothingAndTheFirstAcquireTakesExactlyItsAsk)
{
    RawBuffer buffer(0u);
    EXPECT_TRUE(allocator.requests.empty());
    EXPECT_EQ(buffer.head(), nullptr);
    ASSERT_NE(buffer.acquire(5), nullptr);
    ASSERT_EQ(allocator.requests.size(), 1u);
    EXPECT_EQ(allocator.requests[0].size, 6u);
    EXPECT_EQ(buffer.capacity(), 5u);
}

TEST_F(RawBufferTest, GrowingDoublesUntilTheRoomCoversTheAskAndMovesEveryPosition)
{
    RawBuffer buffer(8);
    uint8_t* at = buffer.acquire(6);
    std::memcpy(at, "abcdef", 6);
    buffer.put(6);
    buffer.pull(2);
    buffer.setMark(buffer.head() + 1);
    // Free room 2: one step of 8 gives 10 (< 20), the next of 16 gives 26, so the capacity is 32.
    uint8_t* grown = buffer.acquire(20);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(buffer.capacity(), 32u);
    EXPECT_EQ(allocator.requests.back().size, 33u);
    EXPECT_EQ(grown, buffer.tail());
    EXPECT_EQ(buffer.tail() - buffer.head(), 6);
    EXPECT_EQ(buffer.data() - buffer.head(), 2);
    EXPECT_EQ(buffer.mark() - buffer.head(), 1);
    EXPECT_EQ(std::memcmp(buffer.head(), "abcdef", 6), 0);
    EXPECT_EQ(buffer.end()[0], 0);
    EXPECT_EQ(allocator.liveCount(), 1u);
    // Room already there: the same tail, no allocation.
    const size_t requests = allocator.requests.size();
    EXPECT_EQ(buffer.acquire(26), buffer.tail());
    EXPECT_EQ(allocator.requests.size(), requests);
}

TEST_F(RawBufferTest, GrowingByOneStepGivesDoubleTheCapacity)
{
    RawBuffer buffer(4);
    buffer.put(4);
    ASSERT_NE(buffer.acquire(3), nullptr);
    EXPECT_EQ(buffer.capacity(), 8u);
}

TEST_F(RawBufferTest, CallerMemoryAndViewsNeverGrow)
{
    uint8_t memory[6] = {1, 2, 3, 4, 5, 6};
    RawBuffer buffer(memory, 6);
    buffer.put(5);
    buffer.pull(1);
    EXPECT_FALSE(buffer.isOwned());
    EXPECT_EQ(buffer.acquire(1), memory + 5);
    EXPECT_EQ(buffer.acquire(2), nullptr);

    RawBuffer view(RawBuffer::ViewOf{}, buffer);
    EXPECT_FALSE(view.isOwned());
    EXPECT_EQ(view.head(), memory + 1);
    EXPECT_EQ(view.data(), memory + 1);
    EXPECT_EQ(view.mark(), memory + 1);
    EXPECT_EQ(view.tail(), memory + 5);
    EXPECT_EQ(view.end(), memory + 5);
    EXPECT_EQ(view.datasize(), 4u);
    EXPECT_EQ(view.acquire(1), nullptr);
    EXPECT_TRUE(allocator.requests.empty());
}

TEST_F(RawBufferTest, ARefusedGrowthKeepsTheBuffer)
{
    RawBuffer buffer(4);
    buffer.put(3);
    allocator.refuse = true;
    uint8_t* head = buffer.head();
    EXPECT_EQ(buffer.acquire(10), nullptr);
    EXPECT_EQ(buffer.head(), head);
    EXPECT_EQ(buffer.capacity(), 4u);
    EXPECT_EQ(buffer.datasize(), 3u);
}
} // namespace
