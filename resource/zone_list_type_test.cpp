/*
 * Tests the handler's whole cycle on small built lists: the stated size, fix-up and its reversal,
 * copying, moving a block, and refusal of damaged data. Most tests start from the same pair of
 * neighbouring squares, whose byte layout is known, so expected offsets are written as sums of
 * part sizes. After a copy or a move, a lookup that must pass through a neighbour list shows that
 * the references lead to the right cells. The refusal cases damage one word at a time in an
 * otherwise sound list.
 */
#include "resource/zone_list_type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "resource/zone_list_test_support.h"

using zone_list_test::BuildZoneList;
using zone_list_test::CellOutline;
using zone_list_test::LoadedZoneList;
using zone_list_test::Put32;
using zone_list_test::Square;

namespace
{
// Gives a layout the tests count on: header space to 32, eight points to 160, three entries to
// 184, two cells to 240 and two words to 244. Cell 0 uses list 1 with one null entry and cell 1
// uses list 2, so both lists, an empty list and a null entry are covered.
std::vector<CellOutline> TwoNeighbours()
{
    CellOutline a = Square(0, 0, 10, 10, 1);
    CellOutline b = Square(10, 0, 20, 10, 2);
    a.list1 = {{1, 3}, {-1, 0}};
    b.list2 = {{0, 1}};
    return {a, b};
}
} // namespace

TEST(ZoneListResourceType, TypeIdAndMemoryRequirements)
{
    ZoneListResourceType type;
    EXPECT_EQ(type.GetTypeId(), 144u);
    const std::vector<uint8_t> bytes = BuildZoneList(TwoNeighbours());
    ko::core::MemoryRequirements r{};
    type.GetMemoryRequirements(&r, bytes.data());
    // The words end the buffer, so the size read from the header, 240 + 2 * 2 = 244, equals the
    // buffer's length.
    EXPECT_EQ(r.kinds[0].size, bytes.size());
    EXPECT_EQ(r.kinds[0].alignment, 16u);
    for (uint32_t k = 1; k < 4; ++k)
    {
        EXPECT_EQ(r.kinds[k].size, 0u);
        EXPECT_EQ(r.kinds[k].alignment, 1u);
    }
}

TEST(ZoneListResourceType, FixUpMakesAddressesAndUnfixRestoresTheBytes)
{
    const std::vector<uint8_t> bytes = BuildZoneList(TwoNeighbours());
    LoadedZoneList loaded(bytes);
    ASSERT_TRUE(loaded.ok);
    const ZoneList& list = loaded.List();
    const uintptr_t base = reinterpret_cast<uintptr_t>(loaded.Base());
    // 32 + 128 + 24 puts the cells 184 bytes from the base.
    EXPECT_EQ(list.cells.Raw(), base + 32 + 8 * 16 + 3 * 8);
    const ZoneCell* cells = list.cells.Get();
    EXPECT_EQ(cells[0].neighbours1.Get()[0].cell.Get(), &cells[1]);
    EXPECT_EQ(cells[0].neighbours1.Get()[1].cell.Raw(), 0u) << "a null entry stays null";
    EXPECT_EQ(cells[0].neighbours2.Raw(), 0u);
    EXPECT_EQ(cells[1].neighbours2.Get()[0].cell.Get(), &cells[0]);
    EXPECT_EQ(cells[1].points.Get()[1].x, 20.0f);

    const ResourceDeltas bases = {int32_t(base), 0, 0, 0};
    loaded.type.UnresolveWithin(loaded.Base(), bases, uint32_t(bytes.size()));
    // Comparing every byte shows that the round trip restores the references and leaves the
    // points, flags and counts unchanged.
    EXPECT_EQ(std::memcmp(loaded.Base(), bytes.data(), bytes.size()), 0);
}

TEST(ZoneListResourceType, NullListsAreSkippedWhateverTheirCount)
{
    std::vector<uint8_t> bytes = BuildZoneList({Square(0, 0, 1, 1, 0)});
    // One square has four points and no entries, so its only cell starts at 32 + 64 = 96, with the
    // first list's count 24 bytes into it.
    const size_t cell = 32 + 4 * 16;
    const int16_t bogus = 500;
    std::memcpy(bytes.data() + cell + 24, &bogus, 2); // list 1 null, count 500
    LoadedZoneList loaded(bytes);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.List().cells.Get()[0].neighbours1.Raw(), 0u);
    EXPECT_EQ(loaded.List().cells.Get()[0].neighbourCount1, 500);
    EXPECT_NE(ZoneList::FindCell(loaded.List(), 0.5f, 0.5f, 0), nullptr);
}

TEST(ZoneListResourceType, CopyLeavesSourceAndCopyValid)
{
    const std::vector<uint8_t> bytes = BuildZoneList(TwoNeighbours());
    LoadedZoneList loaded(bytes, bytes.size() + 64);
    ASSERT_TRUE(loaded.ok);
    // Rounds up to a multiple of 16 beyond the source: (244 + 31) & ~15 = 272, which leaves a gap
    // after its 244 bytes. The spare space asked for above leaves room for the copy.
    uint8_t* destination = loaded.Base() + ((bytes.size() + 31) & ~size_t(15));
    ASSERT_EQ(loaded.type.Copy(loaded.Base(), destination), destination);
    for (const uint8_t* at : {static_cast<const uint8_t*>(loaded.Base()), static_cast<const uint8_t*>(destination)})
    {
        const ZoneList& list = *reinterpret_cast<const ZoneList*>(at);
        // Measured from its own start, each list must show the same offset, so the copy refers to
        // itself and not to the source.
        EXPECT_EQ(list.cells.Raw() - reinterpret_cast<uintptr_t>(at), 32u + 8 * 16 + 3 * 8);
        const ZoneCell* cells = list.cells.Get();
        EXPECT_EQ(cells[0].neighbours1.Get()[0].cell.Get(), &cells[1]);
        EXPECT_TRUE(ZoneListResourceType::IsSound(at, uint32_t(bytes.size()), reinterpret_cast<uintptr_t>(at)));
        // Cell 0 does not hold (15,5), so the lookup goes through its first list to cell 1, using
        // the moved cell, list and entry references.
        const ZoneCell* found = ZoneList::FindCell(list, 15, 5, 0);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->zoneId, 2);
    }
    // Overlapping places are refused.
    EXPECT_EQ(loaded.type.Copy(loaded.Base(), loaded.Base() + 16), nullptr);
}

// The loader moves with the sized form: the list, fixed up for its old place, is checked there and
// follows its block.
TEST(ZoneListResourceType, TheSizedMoveFollowsTheBlock)
{
    const std::vector<uint8_t> bytes = BuildZoneList(TwoNeighbours());
    LoadedZoneList loaded(bytes, bytes.size() + 64);
    ASSERT_TRUE(loaded.ok);
    uint8_t* destination = loaded.Base() + ((bytes.size() + 31) & ~size_t(15));
    // A raw byte copy: the references at the destination still name the old place, which is the
    // state the sized move expects.
    std::memcpy(destination, loaded.Base(), bytes.size());
    const uint32_t oldBases[4] = {uint32_t(reinterpret_cast<uintptr_t>(loaded.Base())), 0, 0, 0};
    const uint32_t newBases[4] = {uint32_t(reinterpret_cast<uintptr_t>(destination)), 0, 0, 0};
    const uint32_t sizes[4] = {uint32_t(bytes.size()), 0, 0, 0};
    // Overwrites the old place, so a reference left pointing there would lead to filler bytes
    // instead of a usable list.
    std::memset(loaded.Base(), 0xCD, bytes.size());
    ResourceTypeAdapter adapter(&loaded.type, "ZoneList");
    adapter.RelocateWithin(oldBases, newBases, 0, destination, 0, sizes);
    const ZoneList& list = *reinterpret_cast<const ZoneList*>(destination);
    EXPECT_EQ(list.cells.Raw() - reinterpret_cast<uintptr_t>(destination), 32u + 8 * 16 + 3 * 8);
    const ZoneCell* cells = list.cells.Get();
    EXPECT_EQ(cells[0].neighbours1.Get()[0].cell.Get(), &cells[1]);
    // The same bytes must now be sound when counted from the new base.
    EXPECT_TRUE(ZoneListResourceType::IsSound(destination, sizes[0], newBases[0]));
    const ZoneCell* found = ZoneList::FindCell(list, 15, 5, 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->zoneId, 2);
}

TEST(ZoneListResourceType, ListsThatLeaveTheResourceAreRefused)
{
    const std::vector<uint8_t> good = BuildZoneList(TwoNeighbours());
    const size_t cellsAt = 32 + 8 * 16 + 3 * 8;
    const size_t entriesAt = 32 + 8 * 16;
    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Each case overwrites one 32-bit word at the given offset. The values are chosen close to a
    // limit where possible: words at 242 need 4 bytes but have 2, and a neighbour at 184 + 56 is
    // the cell just past the second. In the last case cell 1 has a count of 1 for its second list,
    // so the entry at 160 is marked twice.
    const Case cases[] = {
        {"cell count past the end", 16, 1000},
        {"cells past the end", 4, uint32_t(good.size())},
        {"cells misaligned", 4, uint32_t(cellsAt + 2)},
        {"cells in the header", 4, 4},
        {"words past the end", 12, uint32_t(good.size() - 2)},
        {"points past the end", cellsAt + 0, uint32_t(good.size() - 16)},
        {"neighbours over the cells", cellsAt + 4, uint32_t(cellsAt)},
        {"neighbour not a cell", entriesAt, uint32_t(cellsAt + 4)},
        {"neighbour past the cells", entriesAt, uint32_t(cellsAt + 2 * 28)},
        {"neighbour in the header", entriesAt, 8},
        // Cell 1 names cell 0's first list as its second one: its entry would move twice.
        {"shared list", cellsAt + 28 + 8, uint32_t(entriesAt)},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        Put32(bytes, c.at, c.value);
        EXPECT_FALSE(ZoneListResourceType::IsSound(bytes.data(), uint32_t(bytes.size()), 0)) << c.what;
        // The same bytes also go through a load, to show that the resolve step and the fix-up
        // agree with the direct check.
        LoadedZoneList loaded(bytes);
        EXPECT_FALSE(loaded.ok) << c.what;
        // A refused list has its header blanked, so it reads as empty and the lookup below returns
        // null at once for the null cell array.
        EXPECT_EQ(loaded.List().cellCount, 0u) << c.what;
        EXPECT_EQ(ZoneList::FindCell(loaded.List(), 5, 5, 0), nullptr) << c.what;
    }
    // Too short for its header, and a resource cut short.
    EXPECT_FALSE(ZoneListResourceType::IsSound(good.data(), 19, 0));
    // With one byte gone, the words at 240 need 4 bytes and only 3 remain.
    EXPECT_FALSE(ZoneListResourceType::IsSound(good.data(), uint32_t(good.size() - 1), 0));
    EXPECT_TRUE(ZoneListResourceType::IsSound(good.data(), uint32_t(good.size()), 0));
}
