/*
 * Checks the memory group table through its public functions: how a group splits into slot and
 * flags, how a slot is set, and how the hub's fill and the reverse search treat slots 0-20.
 * Counting allocators record each request, and the fixture empties the table between tests.
 */
#include "online/client/core/memory_groups.h"

#include "online/client/core/fenra_hub.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

namespace
{
using namespace Fenra;
using Fenra::Testing::CountingAllocator;

class MemoryGroupTable : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The table outlives each test while the allocators are locals of the test body, so every
        // slot is emptied, including those the fill wrote.
        for (uint32_t slot = 0; slot < kMemoryGroupSlots; ++slot)
            FenraHub::setAllocator(MemoryGroup(slot), nullptr);
    }
};

TEST_F(MemoryGroupTable, BitSevenPicksTheFlagsAndTheLowBitsTheSlot)
{
    CountingAllocator one;
    FenraHub::setAllocator(1, &one);
    struct Case
    {
        MemoryGroup group;
        uint32_t flags;
    };
    // Both groups name slot 1, so only the recorded flags may differ.
    const Case cases[] = {{0x81, 0}, {0x01, 1}};
    for (const Case& c : cases)
    {
        one.forget();
        void* p = allocateInMemoryGroup(c.group, 24);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(one.requests.size(), 1u);
        EXPECT_EQ(one.requests[0].size, 24u);
        EXPECT_EQ(one.requests[0].tag, nullptr);
        EXPECT_EQ(one.requests[0].flags, c.flags) << int(c.group);
        freeInMemoryGroup(c.group, p);
        EXPECT_EQ(one.liveCount(), 0u);
    }
    EXPECT_EQ(getMemoryGroupAllocator(0x81), &one);
    // An empty slot serves nothing, and a null free reaches no allocator.
    EXPECT_EQ(allocateInMemoryGroup(2, 8), nullptr);
    freeInMemoryGroup(1, nullptr);
    EXPECT_EQ(one.frees, 1u);
}

TEST_F(MemoryGroupTable, SetAllocatorIsStaticAndStoresIntoTheMaskedSlot)
{
    CountingAllocator a;
    FenraHub::setAllocator(0x85, &a);
    EXPECT_EQ(getMemoryGroupAllocator(5), &a);
    EXPECT_EQ(getMemoryGroupAllocator(0x85), &a);
    EXPECT_EQ(getMemoryGroupAllocator(4), nullptr);
    EXPECT_EQ(getMemoryGroupAllocator(6), nullptr);
    FenraHub::setAllocator(5, nullptr);
    EXPECT_EQ(getMemoryGroupAllocator(0x85), nullptr);
}

TEST_F(MemoryGroupTable, TheInitialisationFillKeepsWhatACallerSet)
{
    CountingAllocator a;
    CountingAllocator b;
    FenraHub::setAllocator(0, &b);
    FenraHub::setAllocator(3, &b);
    // 0x82 masks to slot 2, which is why slot 2 is expected to keep b below.
    FenraHub::setAllocator(0x82, &b);
    fillEmptyMemoryGroupSlots(&a);

    for (uint32_t slot = 0; slot < 128; ++slot)
    {
        const IAllocator* expected = slot == 0 || slot == 2 || slot == 3 ? &b : (slot <= 20 ? &a : nullptr);
        EXPECT_EQ(getMemoryGroupAllocator(MemoryGroup(slot)), expected) << slot;
    }
    // Slot 0 holds b, so the first slot with a is 1.
    EXPECT_EQ(getMemoryGroupOfAllocator(&a), 1);
    // This 0 is a real match in slot 0; the later ones for c and null mean that nothing was found.
    EXPECT_EQ(getMemoryGroupOfAllocator(&b), 0);

    // Only slots 0 to 20 are searched.
    CountingAllocator c;
    FenraHub::setAllocator(21, &c);
    EXPECT_EQ(getMemoryGroupOfAllocator(&c), 0);
    FenraHub::setAllocator(20, &c);
    EXPECT_EQ(getMemoryGroupOfAllocator(&c), 20);
    EXPECT_EQ(getMemoryGroupOfAllocator(nullptr), 0);
}
} // namespace
