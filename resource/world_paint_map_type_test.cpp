/*
 * Checks the paint map handler on a block of low memory: stored offsets become addresses, go back
 * to offsets, and shift when the block moves. The tests that fix pointers call Build first, which
 * puts the header at 0, the cells at 64 and the trees from 0x4000 on, and then pass the block's
 * address as the delta. Known values planted in cells show whether the walk reached them.
 */
#include "resource/world_paint_map_type.h"

#include "platform/virtual_memory.h"
#include "resource/world_paint_map.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A paint map in low memory as a bundle holds it: pointers are offsets from the resource until
// the fix-up adds the resource's address.
class WorldPaintMapTypeTest : public ::testing::Test
{
protected:
    static constexpr size_t BlockSize = 65536;
    static constexpr uint32_t CellsOffset = 64;
    static constexpr uint32_t DataOffset = 48;

    void SetUp() override
    {
        block_ = static_cast<uint8_t*>(platform::AllocateLow(BlockSize));
        ASSERT_NE(block_, nullptr);
        map_ = reinterpret_cast<WorldPaintMap*>(block_);
    }
    void TearDown() override { platform::Release(block_, BlockSize); }

    // width x height cells; cells whose index is in `filled` get a tree at an offset of their own.
    void Build(int32_t width, int32_t height, std::initializer_list<uint32_t> filled)
    {
        // Clearing everything leaves the cells outside `filled` with a null tree, and lets a test
        // call Build again without addresses left from its previous case.
        std::memset(block_, 0, BlockSize);
        map_->data.SetRaw(DataOffset);
        map_->width = width;
        map_->height = height;
        map_->cells.SetRaw(CellsOffset);
        for (uint32_t index : filled)
        {
            cell(index).tree.SetRaw(TreeOffset(index));
            cell(index).present = 1;
        }
    }
    // Index 5 gives 0x4500. Indexes below 64 stay under 0x8000, the half of the block that the
    // move test copies.
    static uint32_t TreeOffset(uint32_t index) { return 0x4000 + index * 256; }
    WorldPaintMapCell& cell(uint32_t index)
    {
        return reinterpret_cast<WorldPaintMapCell*>(block_ + CellsOffset)[index];
    }
    uint32_t Base() const { return uint32_t(reinterpret_cast<uintptr_t>(block_)); }
    const ResourceDeltas& MainDelta()
    {
        // Stored pointers count from the start of the block, so the amount to add is the block's
        // own address.
        delta_[0] = int32_t(Base());
        return delta_;
    }

    ResourceDeltas delta_ = {0, 0, 0, 0};
    uint8_t* block_ = nullptr;
    WorldPaintMap* map_ = nullptr;
    WorldPaintMapResourceType type_;
};

TEST_F(WorldPaintMapTypeTest, DescriptorIsTheWorldPaintMaps)
{
    EXPECT_STREQ(type_.GetName(), "WorldPaintMap");
    EXPECT_EQ(type_.GetTypeId(), 0x91u);
    EXPECT_EQ(type_.GetFlags(), 0);
    EXPECT_EQ(type_.GetMemoryCategory(), 7u);
}

TEST_F(WorldPaintMapTypeTest, FixUpMovesDataTableAndEveryFilledCellAndUnfixUndoesIt)
{
    // Of the six cells, 0 and 5 are the two ends of the table, so a walk that starts late or stops
    // early leaves one of them unmoved.
    Build(3, 2, {0, 4, 5});
    type_.ResolvePointersWithin(MainDelta(), map_, BlockSize);
    EXPECT_EQ(map_->data.Get(), block_ + DataOffset);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(map_->cells.Get()), block_ + CellsOffset);
    for (uint32_t i : {0u, 4u, 5u})
        EXPECT_EQ(cell(i).tree.Get(), block_ + TreeOffset(i)) << i;
    // A null tree has to stay null: adding the delta would turn it into the address of the map
    // itself.
    for (uint32_t i : {1u, 2u, 3u})
        EXPECT_FALSE(cell(i).tree) << i;
    EXPECT_EQ(cell(4).present, 1u);

    type_.UnresolvePointersWithin(MainDelta(), map_, BlockSize);
    EXPECT_EQ(map_->data.Raw(), DataOffset);
    EXPECT_EQ(map_->cells.Raw(), CellsOffset);
    for (uint32_t i : {0u, 4u, 5u})
        EXPECT_EQ(cell(i).tree.Raw(), TreeOffset(i)) << i;
    for (uint32_t i : {1u, 2u, 3u})
        EXPECT_FALSE(cell(i).tree) << i;
}

TEST_F(WorldPaintMapTypeTest, AllEmptyCellsMoveOnlyTheTwoPointers)
{
    Build(4, 4, {});
    type_.ResolvePointersWithin(MainDelta(), map_, BlockSize);
    EXPECT_EQ(map_->data.Raw(), Base() + DataOffset);
    EXPECT_EQ(map_->cells.Raw(), Base() + CellsOffset);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_FALSE(cell(i).tree);
}

TEST_F(WorldPaintMapTypeTest, RelocatingAnotherKindLeavesTheMapUntouched)
{
    Build(2, 2, {1, 3});
    type_.ResolvePointersWithin(MainDelta(), map_, BlockSize);
    // Covers the header and the whole table, whose four 8-byte cells end at 64 + 32 = 96.
    uint8_t before[256];
    std::memcpy(before, block_, sizeof before);
    const uint32_t oldBases[4] = {Base(), 0x10000, 0x20000, 0x30000};
    // Main memory, kind 0, keeps its base while the other three each shift by 0x8000, so a handler
    // that used the wrong kind's delta would change the snapshot.
    const uint32_t newBases[4] = {Base(), 0x18000, 0x28000, 0x38000};
    const uint32_t sizes[4] = {BlockSize, 0x100, 0x100, 0x100};
    for (uint32_t kind : {1u, 2u, 3u})
        type_.RelocateWithin(oldBases, newBases, 0, map_, kind, sizes);
    EXPECT_EQ(std::memcmp(before, block_, sizeof before), 0);
    const uint32_t t1 = cell(1).tree.Raw();
    EXPECT_EQ(t1, Base() + TreeOffset(1));
}

TEST_F(WorldPaintMapTypeTest, AMovedBlockIsFixedThroughItsNewTable)
{
    Build(2, 1, {1});
    type_.ResolvePointersWithin(MainDelta(), map_, BlockSize);
    // The defragmenter copies the block, then relocates the copy.
    constexpr uint32_t Moved = 0x8000;
    std::memcpy(block_ + Moved, block_, Moved);
    // With the old half zeroed, a walk through the old table would meet null trees and leave the
    // copy's trees at their old addresses.
    std::memset(block_, 0, Moved);
    auto* moved = reinterpret_cast<WorldPaintMap*>(block_ + Moved);
    const uint32_t oldBases[4] = {Base(), 0, 0, 0};
    const uint32_t newBases[4] = {Base() + Moved, 0, 0, 0};
    const uint32_t sizes[4] = {Moved, 0, 0, 0};
    // The copy still holds addresses of the old block, so its table pointer has to gain 0x8000
    // before the cells can be found through it.
    type_.RelocateWithin(oldBases, newBases, 0, moved, 0, sizes);
    EXPECT_EQ(moved->data.Get(), block_ + Moved + DataOffset);
    // Stops the test on a wrong table pointer, because the next checks read through it.
    ASSERT_EQ(reinterpret_cast<uint8_t*>(moved->cells.Get()), block_ + Moved + CellsOffset);
    EXPECT_FALSE(moved->cells.Get()[0].tree);
    EXPECT_EQ(moved->cells.Get()[1].tree.Get(), block_ + Moved + TreeOffset(1));
}

TEST_F(WorldPaintMapTypeTest, AMoveKeepsTheCellWalkInsideTheResource)
{
    // Two cells' worth of resource whose header claims eight: the loader's move must not touch
    // the six that lie past it.
    Build(2, 1, {1});
    // 64 + 2 * 8 = 80 bytes, just enough for the first fix-up to walk both cells.
    const uint32_t size = CellsOffset + 2 * uint32_t(sizeof(WorldPaintMapCell));
    ResourceType& handler = type_;
    handler.ResolvePointersWithin(MainDelta(), map_, size);
    // Eight cells would end at 64 + 64 = 128, past the 80 bytes.
    map_->width = 8;
    const uint32_t sentinel = 0x1234;
    // Cell 5 starts at byte 104, outside the resource but still inside the test's block, so a
    // stray write would show here.
    cell(5).tree.SetRaw(sentinel);
    const uint32_t oldBases[4] = {Base(), 0, 0, 0};
    // The block itself is not copied; the bases alone differ, so the table pointer ends up 0x100
    // further on.
    const uint32_t newBases[4] = {Base() + 0x100, 0, 0, 0};
    const uint32_t sizes[4] = {size, 0, 0, 0};
    handler.RelocateWithin(oldBases, newBases, 0, map_, 0, sizes);
    EXPECT_EQ(cell(5).tree.Raw(), sentinel);
    EXPECT_EQ(map_->cells.Raw(), Base() + 0x100 + CellsOffset);
    EXPECT_EQ(cell(1).tree.Raw(), Base() + TreeOffset(1)) << "a table that no longer fits is not walked";
}

TEST_F(WorldPaintMapTypeTest, NegativeOrImpossibleSizesWalkNoCells)
{
    struct Case
    {
        int32_t width;
        int32_t height;
        uint32_t cells;
    };
    // With 8-byte cells, 65536 x 8192 needs 4 GiB and is refused, while 65536 x 4096 needs exactly
    // 2 GiB and is still counted, since the limit itself is allowed.
    const Case cases[] = {{3, 2, 6},        {0, 5, 0},
                          {-1, 4, 0},       {4, -1, 0},
                          {-2, -3, 0},      {0x7FFFFFFF, 0x7FFFFFFF, 0},
                          {65536, 8192, 0}, {65536, 4096, 65536u * 4096u}};
    for (const Case& c : cases)
    {
        WorldPaintMap map = {};
        map.width = c.width;
        map.height = c.height;
        EXPECT_EQ(WorldPaintMapResourceType::CellCount(map), c.cells) << c.width << "x" << c.height;
    }

    Build(-3, 2, {});
    cell(0).tree.SetRaw(0x1234); // would move if the negative size were walked
    type_.ResolvePointersWithin(MainDelta(), map_, BlockSize);
    EXPECT_EQ(cell(0).tree.Raw(), 0x1234u);
    EXPECT_EQ(map_->cells.Raw(), Base() + CellsOffset);
}
TEST_F(WorldPaintMapTypeTest, CellsAreWalkedOnlyInsideTheResource)
{
    // 4 x 4 cells at offset 64 end at byte 192 of the resource.
    struct Case
    {
        const char* what;
        int32_t width;
        int32_t height;
        uint32_t cellsOffset;
        uint32_t size;
        bool walked;
    };
    // The 4000 x 4000 table takes 128,000,000 bytes, which CellCount accepts, so it is the
    // resource's size that rules it out. The offset 0xFFFF0000 wraps when the base is added and
    // lands 0x10000 below the map. The misaligned table at 66 would fit in its 4096 bytes and
    // fails on alignment alone.
    const Case cases[] = {
        {"whole table inside", 4, 4, CellsOffset, 192, true},
        {"one byte short", 4, 4, CellsOffset, 191, false},
        {"more cells than the resource", 4000, 4000, CellsOffset, 65536, false},
        {"misaligned table", 4, 4, CellsOffset + 2, 4096, false},
        {"table before the resource", 4, 4, 0xFFFF0000u, 4096, false},
        {"resource smaller than the map", 4, 4, CellsOffset, 40, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Build(c.width, c.height, {});
        map_->cells.SetRaw(c.cellsOffset);
        // Watches the cell at the usual offset even when the case points the table elsewhere.
        auto* cell0 = reinterpret_cast<WorldPaintMapCell*>(block_ + CellsOffset);
        // The value must not be null, since a null tree keeps its value whether or not it is
        // walked.
        cell0->tree.SetRaw(0x100);
        type_.ResolvePointersWithin(MainDelta(), map_, c.size);
        EXPECT_EQ(cell0->tree.Raw(), c.walked ? Base() + 0x100 : 0x100u);
        if (c.walked)
        {
            // Uses the same size as the fix-up, so the same cells are walked back.
            type_.UnresolvePointersWithin(MainDelta(), map_, c.size);
            EXPECT_EQ(cell0->tree.Raw(), 0x100u);
            EXPECT_EQ(map_->cells.Raw(), CellsOffset);
        }
    }

    // The slots without a size walk nothing: they cannot know where the resource ends.
    Build(2, 2, {0});
    ResourceType& handler = type_;
    handler.ResolvePointers(MainDelta(), map_);
    EXPECT_EQ(cell(0).tree.Raw(), TreeOffset(0));
    // The table pointer is still an offset as well, so the map is not left half fixed.
    EXPECT_EQ(map_->cells.Raw(), CellsOffset);
}
} // namespace
