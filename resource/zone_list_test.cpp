/*
 * Checks the point, distance, mean and lookup functions on small cells with known answers. Most
 * tests describe outlines, write them as stored bytes, load those through the resource handler and
 * assert that the load succeeded before following a pointer. The checks on a cell without points
 * and on a single neighbour entry use bare structs instead.
 */
#include "resource/zone_list.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "resource/zone_list_test_support.h"

using zone_list_test::CellOutline;
using zone_list_test::LoadedZoneList;
using zone_list_test::Square;

namespace
{
// Takes just the count from the vector and leaves the point reference null, so the cell may be
// tested only while its count is zero or less.
ZoneCell CellOver(std::vector<ZonePoint>& points)
{
    ZoneCell cell{};
    cell.points.SetRaw(0);
    cell.pointCount = int16_t(points.size());
    return cell;
}
} // namespace

TEST(ZoneCell, ContainsPointForEitherWindingWithEdgesInside)
{
    for (bool clockwise : {false, true})
    {
        CellOutline square = Square(0.0f, 0.0f, 10.0f, 10.0f, 1);
        // Reversing the points flips the sign of every edge product, so the same cases must give
        // the same answers.
        if (clockwise)
            std::reverse(square.points.begin(), square.points.end());
        LoadedZoneList loaded(zone_list_test::BuildZoneList({square}));
        ASSERT_TRUE(loaded.ok);
        const ZoneCell& cell = loaded.List().cells.Get()[0];
        const struct
        {
            float x, z;
            bool inside;
        } cases[] = {{5, 5, true},   {0, 5, true},     {10, 10, true}, {0, 0, true},
                     {10.5f, 5, false}, {-0.01f, 0, false}, {5, 11, false}};
        for (const auto& c : cases)
            EXPECT_EQ(ZoneCell::ContainsPoint(cell, c.x, c.z), c.inside) << c.x << "," << c.z << " cw " << clockwise;
    }
    std::vector<ZonePoint> none;
    ZoneCell empty = CellOver(none);
    EXPECT_TRUE(ZoneCell::ContainsPoint(empty, 1e9f, -1e9f));
    // A negative count takes the same early return as zero, before the null point reference is
    // read.
    empty.pointCount = -3;
    EXPECT_TRUE(ZoneCell::ContainsPoint(empty, 0.0f, 0.0f));
}

TEST(ZoneCell, NearPointWithRadiusZeroIsInsideOrOnTheOutline)
{
    CellOutline triangle;
    triangle.points = {{0, 0}, {10, 0}, {0, 10}};
    LoadedZoneList loaded(zone_list_test::BuildZoneList({triangle}));
    ASSERT_TRUE(loaded.ok);
    const ZoneCell& cell = loaded.List().cells.Get()[0];
    EXPECT_TRUE(ZoneCell::IsNearPoint(cell, 2, 2, 0.0f));
    EXPECT_TRUE(ZoneCell::IsNearPoint(cell, 5, 5, 0.0f)) << "on the slanted edge";
    EXPECT_TRUE(ZoneCell::IsNearPoint(cell, 10, 0, 0.0f));
    // (6,6) is about 1.41 from the slanted edge, so a radius of zero leaves it out.
    EXPECT_FALSE(ZoneCell::IsNearPoint(cell, 6, 6, 0.0f));
    // Outside, near an edge, a vertex, or neither.
    EXPECT_TRUE(ZoneCell::IsNearPoint(cell, 5, -1, 1.0f));
    // Exactly 1 from the vertex (10,0): the comparison is 1 <= 1, so the rim of the radius counts
    // as near.
    EXPECT_TRUE(ZoneCell::IsNearPoint(cell, 11, 0, 1.0f));
    EXPECT_FALSE(ZoneCell::IsNearPoint(cell, 5, -1.5f, 1.0f));
    EXPECT_FALSE(ZoneCell::IsNearPoint(cell, 12, -1, 1.0f));
}

TEST(ZoneCell, CentroidIsTheMeanOfThePoints)
{
    CellOutline three;
    three.points = {{0, 0}, {3, 0}, {0, 6}};
    LoadedZoneList loaded(zone_list_test::BuildZoneList({Square(2, 4, 6, 8, 0), three}));
    ASSERT_TRUE(loaded.ok);
    const KoMathVPU::Vector4 square = ZoneCell::GetCentroid(loaded.List().cells.Get()[0]);
    // Exact comparison works here: (2 + 6 + 6 + 2) * 0.25 = 4.
    EXPECT_EQ(square.x, 4.0f);
    EXPECT_EQ(square.y, 6.0f);
    const KoMathVPU::Vector4 mean = ZoneCell::GetCentroid(loaded.List().cells.Get()[1]);
    // Three points go through the refined reciprocal estimate, so the result is compared with a
    // tolerance.
    EXPECT_NEAR(mean.x, 1.0f, 1e-6f);
    EXPECT_NEAR(mean.y, 2.0f, 1e-6f);
}

TEST(ZoneList, FindCellTriesTheHintItsNeighboursThenTheArray)
{
    // Cells 0 and 1 share the edge x = 10; cell 2 overlaps cell 1; cell 3 lies apart.
    CellOutline a = Square(0, 0, 10, 10, 100);
    CellOutline b = Square(10, 0, 20, 10, 101);
    CellOutline c = Square(15, 0, 25, 10, 102);
    CellOutline d = Square(100, 100, 110, 110, 103);
    // The null entry comes first, so finding cell 0 through this list shows that the search goes
    // on past it.
    d.list1 = {{-1, 0}, {0, 1}};
    d.list2 = {{2, 0}};
    LoadedZoneList loaded(zone_list_test::BuildZoneList({a, b, c, d}));
    ASSERT_TRUE(loaded.ok);
    const ZoneList& list = loaded.List();
    auto zoneAt = [&](float x, float z, int32_t hint) {
        const ZoneCell* cell = ZoneList::FindCell(list, x, z, hint);
        return cell != nullptr ? cell->zoneId : -1;
    };
    EXPECT_EQ(zoneAt(10, 5, -1), 100) << "a shared edge goes to the first in the array";
    EXPECT_EQ(zoneAt(10, 5, 1), 101) << "or to the hint";
    // (17,5) lies in cells 1 and 2; the scan meets cell 1 first.
    EXPECT_EQ(zoneAt(17, 5, -1), 101);
    EXPECT_EQ(zoneAt(17, 5, 3), 102) << "list 2 of the hint before the array";
    EXPECT_EQ(zoneAt(5, 5, 3), 100) << "list 1 (past its null entry)";
    EXPECT_EQ(zoneAt(105, 105, 0), 103);
    EXPECT_EQ(zoneAt(500, 500, 0), -1);
    // A hint past the cells is no hint.
    EXPECT_EQ(zoneAt(17, 5, 4), 101);
    EXPECT_EQ(zoneAt(17, 5, 30000), 101);

    // An empty cell early in the array captures every lookup that reaches the scan.
    CellOutline empty;
    LoadedZoneList second(zone_list_test::BuildZoneList({a, empty, b}));
    ASSERT_TRUE(second.ok);
    // Cell 0 ends at x = 10 and misses (15,5), then the cell without points accepts it, so the
    // scan stops before cell 2. With cell 2 as the hint, the next check gets there without a scan.
    EXPECT_EQ(ZoneList::FindCell(second.List(), 15, 5, -1), &second.List().cells.Get()[1]);
    EXPECT_EQ(ZoneList::FindCell(second.List(), 15, 5, 2), &second.List().cells.Get()[2]);
}

TEST(ZoneNeighbour, FlagsAndCell)
{
    ZoneNeighbour entry{};
    entry.flags = 0x0105;
    EXPECT_TRUE(ZoneNeighbour::HasFlags(entry, 0x0101));
    // All bits of the mask are needed: 0x0105 & 0x0003 is 0x0001, which is not the whole mask.
    EXPECT_FALSE(ZoneNeighbour::HasFlags(entry, 0x0003));
    EXPECT_EQ(ZoneNeighbour::GetCell(entry), nullptr);
}
