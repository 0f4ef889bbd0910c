#include "resource/world_paint_map.h"

#include "platform/virtual_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// A fixed-up paint map in low memory: 2 x 2 cells, shifted by one cell along x, two cells per
// world unit. Cell 0 holds a two-level tree, cell 1 is present but flat, cell 2 is empty.
class WorldPaintMapTest : public ::testing::Test
{
protected:
    static constexpr size_t BlockSize = 8192;
    static constexpr uint32_t CellsOffset = 64;
    static constexpr uint32_t TreeOffset = 256;
    static constexpr uint32_t FlatOffset = 1024;
    static constexpr float Scale = 2.0f;

    void SetUp() override
    {
        block_ = static_cast<uint8_t*>(platform::AllocateLow(BlockSize));
        ASSERT_NE(block_, nullptr);
        std::memset(block_, 0, BlockSize);
        map_ = reinterpret_cast<WorldPaintMap*>(block_);
        map_->width = 2;
        map_->height = 2;
        map_->offsetX = 1;
        map_->offsetZ = 0;
        map_->scale = Scale;
        map_->cells.SetRaw(Address(CellsOffset));
        auto* cells = Cells();
        cells[0] = MakeCell(TreeOffset);
        cells[1] = MakeCell(FlatOffset);
        cells[2].present = 0;
        cells[3] = MakeCell(FlatOffset);
        // Root: quarter 1 goes to the node right after it (page 0, offset 8).
        const uint8_t root[8] = {5, 128, 127, 7, 0, 8, 0, 0};
        const uint8_t child[8] = {1, 2, 3, 4, 0, 0, 0, 0};
        std::memcpy(block_ + TreeOffset, root, 8);
        std::memcpy(block_ + TreeOffset + 8, child, 8);
        const uint8_t flat[8] = {9, 9, 9, 9, 0, 0, 0, 0};
        std::memcpy(block_ + FlatOffset, flat, 8);
    }
    void TearDown() override { platform::Release(block_, BlockSize); }

    uint32_t Address(uint32_t offset) const { return uint32_t(reinterpret_cast<uintptr_t>(block_)) + offset; }
    WorldPaintMapCell MakeCell(uint32_t offset) const
    {
        WorldPaintMapCell c;
        c.tree.SetRaw(Address(offset));
        c.present = 1;
        return c;
    }
    WorldPaintMapCell* Cells() { return reinterpret_cast<WorldPaintMapCell*>(block_ + CellsOffset); }
    uint8_t At(float x, float z) const { return map_->GetValueAt(x / Scale, z / Scale, BlockSize); }
    uint8_t* Tree() { return block_ + TreeOffset; }

    uint8_t* block_ = nullptr;
    WorldPaintMap* map_ = nullptr;
};

TEST_F(WorldPaintMapTest, ValuesComeFromTheCellUnderThePoint)
{
    struct Case
    {
        float sx, sz; // in cell units
        uint8_t expected;
    };
    const Case cases[] = {
        {-0.75f, 0.25f, 5},   // cell (-1, 0) is cell 0 after the offset; quarter 0
        {-0.75f, 0.75f, 127}, // quarter 2: the largest leaf value
        {-0.25f, 0.75f, 7},   // quarter 3
        {-0.40f, 0.10f, 1},   // quarter 1, then its child quarter 0
        {-0.10f, 0.10f, 2},   // child quarter 1
        {-0.40f, 0.40f, 3},   // child quarter 2
        {-0.10f, 0.40f, 4},   // child quarter 3
        {0.5f, 0.5f, 9},      // cell 1
        {0.5f, 1.5f, 9},      // cell 3
        {-0.5f, 1.5f, 255},   // cell 2 has no data
        {-1.5f, 0.5f, 255},   // left of the grid
        {1.5f, 0.5f, 255},    // right of it
        {0.5f, -0.5f, 255},   // below it
        {0.5f, 2.0f, 255},    // above it
    };
    for (const Case& c : cases)
        EXPECT_EQ(At(c.sx, c.sz), c.expected) << c.sx << ", " << c.sz;
}

TEST_F(WorldPaintMapTest, NegativeCoordinatesFloorTowardMinusInfinity)
{
    // -0.5 / scale lies in cell -1 at fraction 0.5: the upper x half (quarter 1, then the child).
    EXPECT_EQ(map_->GetValueAt(-0.5f / Scale, 0.0f, BlockSize), 1);
    // A point a hair below zero lies at fraction 1.0 of cell -1, the last sub-cell.
    EXPECT_EQ(map_->GetValueAt(-1e-10f, 0.0f, BlockSize), 2);
    EXPECT_EQ(map_->GetValueAt(-1e-10f, 0.999999f / Scale, BlockSize), 7);
}

TEST_F(WorldPaintMapTest, FractionsOfOneReachTheLastSubCell)
{
    EXPECT_EQ(WorldPaintMap::LookupInTile(Cells()[0], 65535, 65535, 512), 7);
    EXPECT_EQ(WorldPaintMap::LookupInTile(Cells()[0], 32768, 0, 512), 1);
    EXPECT_EQ(WorldPaintMap::LookupInTile(Cells()[0], 65535, 16383, 512), 2);
    EXPECT_EQ(WorldPaintMap::LookupInTile(Cells()[2], 0, 0, 512), 255);
}

TEST_F(WorldPaintMapTest, GetTileAddsTheOffsetsAndChecksTheGrid)
{
    EXPECT_EQ(map_->GetTile(-1, 0), &Cells()[0]);
    EXPECT_EQ(map_->GetTile(0, 1), &Cells()[3]);
    EXPECT_EQ(map_->GetTile(-2, 0), nullptr);
    EXPECT_EQ(map_->GetTile(1, 0), nullptr);
    EXPECT_EQ(map_->GetTile(0, -1), nullptr);
    EXPECT_EQ(map_->GetTile(0, 2), nullptr);
    EXPECT_EQ(map_->GetTile(INT32_MAX, 0), nullptr);
    // A grid whose far cells would lie past the 32-bit address range.
    map_->width = INT32_MAX;
    map_->height = INT32_MAX;
    EXPECT_EQ(map_->GetTile(-1, INT32_MAX - 1), nullptr);
    EXPECT_EQ(map_->GetValueAt(0.0f, 1e9f, BlockSize), 255);
}

TEST_F(WorldPaintMapTest, HostileTreesAnswerNone)
{
    // A node that names itself would walk forever.
    const uint8_t root[8] = {5, 128, 127, 7, 0, 8, 0, 0};
    std::memset(Tree(), 128, 4);
    std::memset(Tree() + 4, 0, 4);
    EXPECT_EQ(At(-0.40f, 0.10f), 255);
    std::memcpy(Tree(), root, 8);
    // A node past the tree data.
    Tree()[1] = 128 + 40;
    EXPECT_EQ(At(-0.40f, 0.10f), 255);
    Tree()[1] = 128;
    Tree()[5] = 8;
    EXPECT_EQ(WorldPaintMap::LookupInTile(Cells()[0], 32768, 0, 16), 1);
    EXPECT_EQ(WorldPaintMap::LookupInTile(Cells()[0], 32768, 0, 15), 255);
    // A chain of exactly the deepest allowed levels still answers.
    for (uint32_t level = 0; level < WorldPaintMap::kMaxDepth; ++level)
    {
        uint8_t* node = Tree() + level * 8;
        std::memset(node, 0, 8);
        node[1] = 128;
        node[5] = uint8_t((level + 1) * 8);
    }
    std::memset(Tree() + WorldPaintMap::kMaxDepth * 8, 6, 4);
    EXPECT_EQ(WorldPaintMap::LookupInTile(Cells()[0], 0xFFFF, 0, 256), 6);
    Tree()[WorldPaintMap::kMaxDepth * 8] = 128;
    EXPECT_EQ(WorldPaintMap::LookupInTile(Cells()[0], 0xFFFF, 0, 256), 255);
    // Points no cell coordinate can name.
    EXPECT_EQ(map_->GetValueAt(1e30f, 0.0f, BlockSize), 255);
    EXPECT_EQ(map_->GetValueAt(std::nanf(""), 0.0f, BlockSize), 255);
    // A cell table or tree outside the resource.
    EXPECT_EQ(map_->GetValueAt(0.5f / Scale, 0.5f / Scale, FlatOffset), 255);
    EXPECT_EQ(map_->GetValueAt(0.5f / Scale, 0.5f / Scale, CellsOffset + 8), 255);
}
} // namespace
