/*
 * Checks the road payload lookups, the control point curves and the road rectangle against small
 * hand-made data. The map and network tests lay their records out in one zeroed block of low
 * memory, because the records refer to each other by stored addresses, and then query them with
 * ids that are present, repeated or absent. The curve and rectangle tests need no such block: they
 * use local values whose results can be worked out by hand.
 */
#include "resource/road_data.h"

#include "platform/virtual_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Road payloads in address form in low memory.
class RoadDataTest : public ::testing::Test
{
protected:
    static constexpr size_t BlockSize = 8192;

    void SetUp() override
    {
        block_ = static_cast<uint8_t*>(platform::AllocateLow(BlockSize));
        ASSERT_NE(block_, nullptr);
        std::memset(block_, 0, BlockSize);
    }
    void TearDown() override { platform::Release(block_, BlockSize); }

    // Nothing is checked here: the offset must suit T's alignment and leave the whole object
    // inside the block, and arrays at different offsets must not overlap.
    template <typename T>
    T* At(uint32_t offset)
    {
        return reinterpret_cast<T*>(block_ + offset);
    }

    uint8_t* block_ = nullptr;
};

TEST_F(RoadDataTest, RoadMapLookupsFindTheFirstOfEqualIds)
{
    auto& map = *At<RoadMapData>(0);
    auto* roads = At<RoadMapRoad>(0x100);
    auto* segments = At<RoadMapSegment>(0x200);
    auto* lists = At<RoadMapList>(0x400);
    map.roads.Set(roads);
    map.roadCount = 3;
    map.segments.Set(segments);
    map.segmentCount = 4;
    map.lists.Set(lists);
    map.listCount = 2;
    // Road id 9 sits at indices 1 and 2 and segment id 2 at 1 and 3, so a search that kept the
    // last match would return 2 and 3 instead of 1 and 1.
    const uint32_t roadIds[3] = {7, 9, 9};
    const uint32_t segmentIds[4] = {1, 2, 3, 2};
    for (int i = 0; i < 3; ++i)
        roads[i].id = roadIds[i];
    for (int i = 0; i < 4; ++i)
        segments[i].id = segmentIds[i];
    lists[0].id = 40;
    lists[1].id = 50;
    EXPECT_EQ(map.FindRoadIndex(9), 1);
    EXPECT_EQ(map.FindRoadIndex(7), 0);
    EXPECT_EQ(map.FindRoadIndex(8), 0x7FFFFFFF);
    EXPECT_EQ(map.FindSegmentIndex(2), 1);
    EXPECT_EQ(map.FindSegmentIndex(3), 2);
    EXPECT_EQ(map.FindSegmentIndex(5), 0x7FFFFFFF);
    EXPECT_EQ(map.FindListIndex(50), 1);
    EXPECT_EQ(map.FindListIndex(41), 0x7FFFFFFF);
    // Empty arrays are not read: their references name nothing readable.
    map.roads.SetRaw(1);
    map.roadCount = 0;
    map.segments.SetRaw(1);
    // A negative count has to be taken as empty too, just like the 0 of the roads.
    map.segmentCount = -1;
    EXPECT_EQ(map.FindRoadIndex(7), 0x7FFFFFFF);
    EXPECT_EQ(map.FindSegmentIndex(1), 0x7FFFFFFF);
}

TEST_F(RoadDataTest, RoadNetworkLookupsReportTheRoadOfALane)
{
    auto& net = *At<RoadNetworkData>(0);
    auto* roads = At<RoadNetworkRoad>(0x100);
    auto* junctions = At<RoadJunction>(0x200);
    auto* lanes = At<RoadNetworkLane>(0x400);
    net.roads.Set(roads);
    net.roadCount = 3;
    net.junctions.Set(junctions);
    net.junctionCount = 2;
    roads[0].id = 11;
    roads[0].lanes.Set(lanes);
    roads[0].laneCount = 2;
    roads[1].id = 12;
    // An empty road between two filled ones: the search for lane 102 has to step over it to reach
    // the third road.
    roads[1].laneCount = 0;
    roads[1].lanes.SetRaw(1); // never read
    // The first road's id again, so FindRoad(11) does not lead to this record; FindLane has to
    // report the record itself, not look it up by id.
    roads[2].id = 11;
    roads[2].lanes.Set(lanes + 2);
    roads[2].laneCount = 2;
    const uint32_t laneIds[4] = {100, 101, 102, 101};
    for (int i = 0; i < 4; ++i)
        lanes[i].id = laneIds[i];
    junctions[0].id = -3;
    junctions[1].id = 4;
    junctions[1].laneIds[0] = 100;
    junctions[1].laneCount = 0;

    EXPECT_EQ(net.FindRoad(11), &roads[0]);
    EXPECT_EQ(net.FindRoad(12), &roads[1]);
    EXPECT_EQ(net.FindRoad(13), nullptr);
    EXPECT_EQ(net.FindRoadIndex(12), 1);
    // A miss is -1 here, while the road map's index lookups give 0x7FFFFFFF, so callers cannot
    // share one test for it.
    EXPECT_EQ(net.FindRoadIndex(13), -1);
    EXPECT_EQ(net.FindJunction(-3), &junctions[0]);
    EXPECT_EQ(net.FindJunction(5), nullptr);
    EXPECT_EQ(net.FindJunction(4)->LaneCount(), 0) << "ids stored past the count are no lanes";
    const RoadNetworkRoad* road = nullptr;
    EXPECT_EQ(net.FindLane(102, &road), &lanes[2]);
    EXPECT_EQ(road, &roads[2]);
    EXPECT_EQ(net.FindLane(101, &road), &lanes[1]) << "the first road's lane";
    EXPECT_EQ(road, &roads[0]);
    // road still holds &roads[0] from the call before, so this shows that a miss clears it.
    EXPECT_EQ(net.FindLane(103, &road), nullptr);
    EXPECT_EQ(road, nullptr);
    net.roadCount = 0;
    net.roads.SetRaw(1);
    EXPECT_EQ(net.FindRoad(11), nullptr);
    EXPECT_EQ(net.FindLane(100, nullptr), nullptr);
}

using KoMathVPU::Vector4;

TEST(ControlPointPathTest, PositionsFollowTheHermiteSegments)
{
    // A straight path with its own tangents: the curve is the line.
    const Vector4 points[3] = {{0, 0, 0, 0}, {10, 0, 0, 10}, {20, 0, 0, 20}};
    const ControlPointPath path{points, 3};
    // Equal to the step between neighbouring points, which keeps the speed constant along each
    // segment.
    const Vector4 along = {10, 0, 0, 10};
    Vector4 p{}, d{};
    struct Case
    {
        float f;
        float x;
    };
    // Two segments share the fraction range, so 0.25 is halfway through the first one and gives x
    // = 5.
    for (const Case c : {Case{0, 0}, Case{0.25f, 5}, Case{0.5f, 10}, Case{0.75f, 15}, Case{1, 20}})
    {
        ASSERT_TRUE(path.PositionAtFraction(c.f, along, along, &p, &d));
        EXPECT_NEAR(p.x, c.x, 1e-4f) << c.f;
        // The derivative is taken per segment, not over the whole path: 10, the step of one
        // segment, rather than 20.
        EXPECT_NEAR(d.x, 10.0f, 1e-4f) << c.f;
    }
    // The w of a point is its length along the path, so length 4 lies 0.4 into the first segment,
    // at x = 4.
    for (const Case c : {Case{0, 0}, Case{4, 4}, Case{15, 15}, Case{20, 20}})
    {
        ASSERT_TRUE(path.PositionAtLength(c.f, along, along, &p, &d));
        EXPECT_NEAR(p.x, c.x, 1e-4f) << c.f;
    }
    EXPECT_FLOAT_EQ(path.Length(), 20.0f);

    // A bent path passes through its points; the ends take the given tangents.
    const Vector4 bent[3] = {{0, 0, 0, 0}, {10, 0, 0, 10}, {10, 0, 10, 20}};
    const ControlPointPath corner{bent, 3};
    ASSERT_TRUE(corner.PositionAtFraction(1.0f, along, along, &p, &d));
    EXPECT_NEAR(p.x, 10.0f, 1e-4f);
    EXPECT_NEAR(p.z, 10.0f, 1e-4f) << "fraction 1 lies at the last point";
    // Half the sum of the steps on both sides: in x and z, ((10, 0) + (0, 10)) / 2 = (5, 5).
    const Vector4 t = corner.Tangent(1, along, along);
    EXPECT_FLOAT_EQ(t.x, 5.0f);
    EXPECT_FLOAT_EQ(t.z, 5.0f);
    // At an end the given tangent stands in for the step that is not there: (2 + 10) / 2 = 6 in x
    // here, and (10 + 4) / 2 = 7 in z at the last point.
    const Vector4 first = corner.Tangent(0, {2, 0, 0, 0}, along);
    EXPECT_FLOAT_EQ(first.x, 6.0f);
    const Vector4 last = corner.Tangent(2, along, {0, 0, 4, 0});
    EXPECT_FLOAT_EQ(last.z, 7.0f);
    ASSERT_TRUE(corner.PositionAtLength(10.0f, along, along, &p, &d));
    EXPECT_NEAR(p.x, 10.0f, 1e-4f);
    EXPECT_NEAR(p.z, 0.0f, 1e-4f);
}

TEST(ControlPointPathTest, DegeneratePathsStayFinite)
{
    Vector4 p{}, d{};
    const Vector4 zero = {0, 0, 0, 0};
    // Two points at one length: no division by their zero difference.
    const Vector4 same[3] = {{0, 0, 0, 5}, {1, 0, 0, 5}, {2, 0, 0, 5}};
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma in {same, 3} would split the macro's argument.
    ASSERT_TRUE((ControlPointPath{same, 3}.PositionAtLength(5.0f, zero, zero, &p, &d)));
    EXPECT_TRUE(std::isfinite(p.x));
    // A length before the first point still has a segment.
    ASSERT_TRUE((ControlPointPath{same, 3}.PositionAtLength(0.0f, zero, zero, &p, &d)));
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    // One point: the position is that point; none: nothing.
    const Vector4 one[1] = {{3, 4, 5, 0}};
    ASSERT_TRUE((ControlPointPath{one, 1}.PositionAtLength(2.0f, zero, zero, &p, &d)));
    EXPECT_FLOAT_EQ(p.y, 4.0f);
    ASSERT_TRUE((ControlPointPath{one, 1}.PositionAtFraction(0.5f, zero, zero, &p, &d)));
    EXPECT_FLOAT_EQ(p.z, 5.0f);
    EXPECT_FALSE((ControlPointPath{one, 0}.PositionAtFraction(0.5f, zero, zero, &p, &d)));
    EXPECT_FALSE((ControlPointPath{nullptr, 3}.PositionAtLength(0.5f, zero, zero, &p, &d)));
    // A fraction outside [0, 1] stays on the end segments.
    ASSERT_TRUE((ControlPointPath{same, 3}.PositionAtFraction(-3.0f, zero, zero, &p, &d)));
    ASSERT_TRUE((ControlPointPath{same, 3}.PositionAtFraction(std::nanf(""), zero, zero, &p, &d)));
}

TEST(ControlPointPathTest, NearestPointAndOrderings)
{
    const Vector4 points[4] = {{0, 0, 0, 0}, {5, 0, 0, 5}, {10, 0, 0, 10}, {5, 0, 0, 15}};
    const ControlPointPath path{points, 4};
    // w takes no part in the distance: with it counted, point 1 would win with 16 + 25 against 1 +
    // 100 for point 2.
    EXPECT_EQ(path.NearestPoint({9, 0, 0, 0}), 2);
    EXPECT_EQ(path.NearestPoint({5, 1, 0, 0}), 1) << "the first of equal ones";
    EXPECT_EQ(path.NearestPoint({-9, 0, 0, 0}), 0);
    EXPECT_EQ((ControlPointPath{points, 1}.NearestPoint({9, 0, 0, 0})), 0);
    EXPECT_TRUE(ControlPointPath::LessByX(points[1], points[2]));
    // Both x are 5: the ordering is strict, as a sort's comparison must be.
    EXPECT_FALSE(ControlPointPath::LessByX(points[3], points[1]));
    EXPECT_TRUE(ControlPointPath::LessByW(points[1], points[3]));
}

TEST(RoadRectangleTest, StrictlyInsideAndCircles)
{
    const RoadRectangle r{0, 0, 10, 20};
    struct Case
    {
        float x, z;
        bool inside;
    };
    for (const Case c : {Case{5, 5, true}, Case{0, 5, false}, Case{10, 5, false}, Case{5, 0, false},
                         Case{5, 20, false}, Case{-1, 5, false}, Case{9.99f, 19.99f, true}})
        EXPECT_EQ(r.Contains(c.x, c.z), c.inside) << c.x << ", " << c.z;
    EXPECT_TRUE(r.TouchesCircle(-1, 5, 1.5f));
    EXPECT_FALSE(r.TouchesCircle(-1, 5, 1.0f)) << "touching the border only";
    EXPECT_TRUE(r.TouchesCircle(5, 5, 0));
    // The centre is 5 past the z border at 20, more than the radius of 4.
    EXPECT_FALSE(r.TouchesCircle(5, 25, 4));
}
} // namespace
