/*
 * Checks the ring against offsets worked out by hand, and the loader units' ring sizes against
 * expected counts. The fixture gives the ring fresh storage through a region; a ring test starts
 * with Build, which also finds the address of the buffer's first byte, so that At can turn an
 * offset into the pointer Reserve should return. The size test uses no fixture and calls
 * GetLoaderUnitRingSizes directly.
 */
#include "resource/loader/message_ring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/memory_region.h"
#include "resource/loader/loader_messages.h"
#include "resource/loader/loader_unit.h"

namespace
{
class MessageRingTest : public ::testing::Test
{
protected:
    void Build(uint32_t slots, uint32_t bytes)
    {
        storage.assign(4096, 0);
        region = MemoryRegion{storage.data(), storage.data() + storage.size(), storage.data()};
        ASSERT_TRUE(ring.Init(region, slots, bytes));
        // The ring does not reveal its buffer, so a one-byte message is reserved to learn where it
        // starts. Clear then puts the cursor back, and a test's first message lies at offset 0.
        base = static_cast<uint8_t*>(ring.Reserve(1));
        ring.Clear();
    }
    uint8_t* At(uint32_t offset) const { return base + offset; }

    std::vector<char> storage;
    MemoryRegion region{};
    MessageRing ring;
    uint8_t* base = nullptr;
};

TEST_F(MessageRingTest, AMessageNeedsAFreeSlot)
{
    Build(3, 1000);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(ring.Reserve(10), nullptr);
    EXPECT_EQ(ring.Reserve(10), nullptr);
    ring.Pop();
    EXPECT_NE(ring.Reserve(10), nullptr);
    EXPECT_EQ(ring.GetCount(), 3u);
}

TEST_F(MessageRingTest, SplitFreeRoomTakesAMessageOnlyWhenOnePartHoldsIt)
{
    Build(10, 100);
    EXPECT_EQ(ring.Reserve(40), At(0));
    EXPECT_EQ(ring.Reserve(40), At(40));
    ring.Pop();
    // 20 bytes before the end, 40 before the oldest message: 30 goes to the start.
    EXPECT_EQ(ring.Reserve(30), At(0));
    // Now 10 bytes lie before the oldest and 20 after the newest's old end: 15 fits neither.
    EXPECT_EQ(ring.Reserve(15), nullptr);
    EXPECT_EQ(ring.Reserve(10), At(30));
    // The room up to the oldest message is used up; the bytes after it belong to it.
    EXPECT_EQ(ring.Reserve(1), nullptr);
    ring.Pop(); // the oldest now starts at 0: room from 40 to the end
    EXPECT_EQ(ring.Reserve(60), At(40));
    EXPECT_EQ(ring.Reserve(1), nullptr);
}

TEST_F(MessageRingTest, TheHeadStaysInPlaceUntilPopped)
{
    Build(4, 256);
    // The sizes count the terminating zero, 3 + 1 and 5 + 1 bytes, so the stored text can be
    // compared as a C string.
    std::memcpy(ring.Reserve(4), "abc", 4);
    std::memcpy(ring.Reserve(6), "hello", 6);
    uint32_t size = 0;
    const void* head = ring.Head(&size);
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(static_cast<const char*>(head), "abc");
    EXPECT_EQ(ring.Head(), head);
    ring.Pop();
    EXPECT_STREQ(static_cast<const char*>(ring.Head(&size)), "hello");
    EXPECT_EQ(size, 6u);
    ring.Pop();
    EXPECT_EQ(ring.Head(&size), nullptr);
    EXPECT_EQ(size, 0u);
    // Popping an empty ring must leave the count at 0, not wrap it round to the largest unsigned
    // value.
    ring.Pop();
    EXPECT_EQ(ring.GetCount(), 0u);
    EXPECT_EQ(ring.Reserve(257), nullptr);
}

TEST(LoaderUnitRingSizesTest, SlotCountsAsGivenAndBytesForTheLargestMessage)
{
    const uint32_t inbox[8] = {300, 100, 80, 5, 20, 20, 5, 5};
    for (uint32_t id = 0; id < 8; ++id)
    {
        const LoaderUnitRingSizes sizes = GetLoaderUnitRingSizes(id);
        EXPECT_EQ(sizes.inboxMessages, inbox[id]) << id;
        EXPECT_EQ(sizes.replyMessages, 40u) << id;
    }
    EXPECT_EQ(GetLoaderUnitRingSizes(0).inboxBytes, 300 * sizeof(AcquireMessage));
    EXPECT_EQ(GetLoaderUnitRingSizes(1).inboxBytes, 100 * sizeof(BundleUnloadMessage));
    EXPECT_EQ(GetLoaderUnitRingSizes(2).inboxBytes, 80 * sizeof(BundleLoadWithHeaderMessage));
    // From unit 3 on the inbox bytes are checked as a lower bound, since a small slot count times
    // the message size may fall below the minimum tested further down.
    EXPECT_GE(GetLoaderUnitRingSizes(3).inboxBytes, 5 * sizeof(AllocateMessage));
    EXPECT_GE(GetLoaderUnitRingSizes(4).inboxBytes, 20 * sizeof(DefragmentMessage));
    EXPECT_GE(GetLoaderUnitRingSizes(5).inboxBytes, 20 * sizeof(OpenStreamPairMessage));
    EXPECT_GE(GetLoaderUnitRingSizes(6).inboxBytes, 5 * sizeof(ReadBundleMessage));
    EXPECT_GE(GetLoaderUnitRingSizes(7).inboxBytes, 5 * sizeof(FixUpMessage));
    EXPECT_EQ(GetLoaderUnitRingSizes(3).replyBytes, 40 * sizeof(BundleFinishedMessage));
    // Never below the 32-bit layout's bytes.
    const uint32_t narrow[8] = {45600, 12800, 10240, 1024, 1024, 3072, 1024, 1024};
    for (uint32_t id = 0; id < 8; ++id)
    {
        EXPECT_GE(GetLoaderUnitRingSizes(id).inboxBytes, narrow[id]) << id;
        EXPECT_GE(GetLoaderUnitRingSizes(id).replyBytes, 1024u) << id;
    }
    EXPECT_GE(GetLoaderUnitRingSizes(0).inboxBytes, 45600u);
    // Ids run from 0 to 7; the first one past them gets no slots.
    EXPECT_EQ(GetLoaderUnitRingSizes(8).inboxMessages, 0u);
}
} // namespace
