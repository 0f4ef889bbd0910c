/*
 * Checks the registry's slot table and its two running totals against collections built by hand in
 * a test block. The fixture makes more collections than there are slots, each with a different
 * layer sum, so a total shows which collections are in it. One test follows adds and removals with
 * slots to spare, the other fills the table and goes one past it.
 */
#include "world/groundcover_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "resource/loader/loader_test_support.h"
#include "resource/zone_resources.h"

namespace
{
// Collections in low memory, each its own resource entry, with layer totals and a collection
// total.
class GroundcoverFixture : public testing::Test
{
protected:
    // Must stay above 64, since the full-table test needs a collection that finds no slot.
    static constexpr uint32_t kCollections = 70;

    void SetUp() override
    {
        for (uint32_t i = 0; i < kCollections; ++i)
        {
            // Entries take the first 70 * 64 = 4480 bytes, so they end before the collection data
            // that starts at 8192.
            auto* entry = new (block.Base() + i * 64) ResourceEntry();
            uint8_t* data = block.Base() + 8192 + i * 64;
            // The entry keeps its address in 32 bits, so a block above 4 GB would lose the upper
            // half here.
            entry->data[MAIN] = uint32_t(uintptr_t(data));
            auto* collection = new (data) GroundcoverCollection{};
            collection->version = 3;
            collection->layerCount = 2;
            // Collection i therefore adds 10 + i + 1 to the layer total: 11 for the first, 12 for
            // the second, 13 for the third.
            collection->layers[0].total = 10 + i;
            collection->layers[1].total = 1;
            collection->layers[2].total = 1000; // past the layer count: not counted
            collection->total = 100;
            handles[i].entry = entry;
        }
        registry.Reset();
    }

    loader_test::LowBlock block{65536};
    DovResource::THandle handles[kCollections];
    GroundcoverRegistry registry;
};
} // namespace

TEST_F(GroundcoverFixture, AddAndRemoveKeepSlotsCountAndTotals)
{
    registry.Add(handles[0]);
    registry.Add(handles[1]);
    EXPECT_EQ(registry.GetCount(), 2u);
    EXPECT_EQ(registry.GetLayerTotal(), 11u + 12u);
    EXPECT_EQ(registry.GetCollectionTotal(), 200u);
    EXPECT_EQ(registry.GetSlot(0).entry.Raw(), handles[0].entry.Raw());
    EXPECT_EQ(registry.GetSlot(1).entry.Raw(), handles[1].entry.Raw());

    registry.Remove(handles[0]);
    EXPECT_TRUE(registry.GetSlot(0).IsNull());
    EXPECT_EQ(registry.GetCount(), 1u);
    EXPECT_EQ(registry.GetLayerTotal(), 12u);
    EXPECT_EQ(registry.GetCollectionTotal(), 100u);
    registry.Add(handles[2]);
    EXPECT_EQ(registry.GetSlot(0).entry.Raw(), handles[2].entry.Raw()) << "the first free slot";

    // Removing a collection no slot holds changes only the second total.
    registry.Remove(handles[3]);
    EXPECT_EQ(registry.GetCount(), 2u);
    EXPECT_EQ(registry.GetLayerTotal(), 12u + 13u);
    // 200 after two adds, 100 after the first removal, 200 with the third collection, then 100
    // again although both slots stay filled.
    EXPECT_EQ(registry.GetCollectionTotal(), 100u);
}

TEST_F(GroundcoverFixture, ASixtyFifthCollectionAndItsRemovalLeaveEverythingAsItWas)
{
    for (uint32_t i = 0; i < 64; ++i)
        registry.Add(handles[i]);
    ASSERT_EQ(registry.GetCount(), 64u);
    const uint32_t layers = registry.GetLayerTotal();
    const uint32_t collections = registry.GetCollectionTotal();
    // Copied out before the extra add, so that a slot overwritten or emptied by it or its removal
    // shows up below.
    DovResource::THandle slots[64];
    for (uint32_t i = 0; i < 64; ++i)
        slots[i] = registry.GetSlot(i);

    registry.Add(handles[64]);
    EXPECT_EQ(registry.GetCount(), 64u);
    EXPECT_EQ(registry.GetLayerTotal(), layers);
    EXPECT_EQ(registry.GetCollectionTotal(), collections + 100u) << "counted before the slot is looked for";
    registry.Remove(handles[64]);
    EXPECT_EQ(registry.GetCount(), 64u);
    EXPECT_EQ(registry.GetLayerTotal(), layers);
    EXPECT_EQ(registry.GetCollectionTotal(), collections);
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(registry.GetSlot(i).entry.Raw(), slots[i].entry.Raw()) << i;

    // Reset clears the figures only.
    registry.Reset();
    EXPECT_EQ(registry.GetCount(), 0u);
    EXPECT_EQ(registry.GetLayerTotal(), 0u);
    EXPECT_EQ(registry.GetCollectionTotal(), 0u);
    EXPECT_FALSE(registry.GetSlot(5).IsNull());
}
