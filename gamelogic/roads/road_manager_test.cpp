/*
 * Builds small road networks in memory and runs the road manager on them, checking positions,
 * tracked state, lane bands, shortcut counts, loading and record layout. A test describes its
 * roads with a builder, and the built data goes into the manager's override fields together with
 * its byte count, so no road bundle has to load. Cars and competitors are placed next, then either
 * a query is called directly or Update runs and the slot states and published name are read.
 * Several tests share one straight 80 m lane at x = 50, so the expected distances can be worked
 * out by hand.
 */
#include "gamelogic/roads/road_manager.h"
#include "gamelogic/roads/road_times_manager.h"

#include <gtest/gtest.h>

#include "core/text/crc.h"
#include "gamelogic/roads/road_test_support.h"

namespace
{
using KoMathVPU::Vector4;
using roads_test::Point;
using roads_test::RoadDataBuilder;

// A straight lane along +z at x = 50 from z = 10 to z = 90, points 40 m apart with tangents as
// long as the spans (so the curve is the straight line), radius 10 (the span bound is 11 m).
std::vector<RoadPoint> StraightPoints(float radius = 10.0f)
{
    // The last four numbers are lateral limits in metres: -5 to -1 for a car facing against the
    // lane and -2 to 3 for one facing along it. The lane band cases need the two ranges to differ,
    // since a lateral value of 1.5 fits only the second. Three points make two spans: span 0 from
    // z = 10 to 50 and span 1 from z = 50 to 90.
    return {Point(50.0f, 0.0f, 10.0f, radius, 0.0f, 0.0f, 40.0f, -5, -1, -2, 3),
            Point(50.0f, 0.0f, 50.0f, radius, 0.0f, 0.0f, 40.0f, -5, -1, -2, 3),
            Point(50.0f, 0.0f, 90.0f, radius, 0.0f, 0.0f, 40.0f, -5, -1, -2, 3)};
}

class RoadManagerTest : public roads_test::RoadWorldTest
{
protected:
    RoadManager& roads() { return module->roads; }
    // Installs built data as the manager's road data. The byte count has to travel with the
    // pointer, because every array is checked against it and a network that reaches past it counts
    // as empty. A second call replaces the network of the first.
    void Use(RoadDataBuilder& b)
    {
        const RoadNetworkData* data = b.Build(memory);
        roads().dataOverride = data;
        roads().dataOverrideBytes = b.bytes;
    }
    // One road (index 0) over x 40..60, z 0..100, with the straight lane.
    void OneRoad(uint8_t flags = RoadRecord::kTimed, uint32_t name = 0x1234)
    {
        RoadDataBuilder b;
        auto& road = b.AddRoad({40.0f, 0.0f, 60.0f, 100.0f}, 11, name, flags);
        RoadDataBuilder::AddLane(road, {40.0f, 0.0f, 60.0f, 100.0f}, 500, StraightPoints());
        Use(b);
    }
};

// The road times read the road manager through the module's links: the roads with their id,
// end triggers and flags, and each competitor's seven road-state values in the record's order.
TEST_F(RoadManagerTest, TheRoadTimesReadTheRoadsAndRoadStates)
{
    RoadDataBuilder b;
    auto& first = b.AddRoad({40.0f, 0.0f, 60.0f, 100.0f}, 11, 0x1234, RoadRecord::kTimed);
    RoadDataBuilder::AddLane(first, {40.0f, 0.0f, 60.0f, 100.0f}, 500, StraightPoints());
    b.AddRoad({-60.0f, 0.0f, -40.0f, 100.0f}, 27, 0x99, RoadRecord::kShortcut);
    const RoadNetworkData* data = b.Build(memory);
    // The end triggers are written straight into the built records, before the data is installed
    // and read. The second road's pair is in descending order (905, 77), so links that sorted or
    // swapped the two would fail.
    RoadNetworkRoad* records = const_cast<RoadNetworkRoad*>(data->roads.Get());
    records[0].endTriggers[0] = 301;
    records[0].endTriggers[1] = 302;
    records[1].endTriggers[0] = 905;
    records[1].endTriggers[1] = 77;
    roads().dataOverride = data;
    roads().dataOverrideBytes = b.bytes;
    // The state is written by hand in declaration order, without an Update: current road 1,
    // previous 0, last valid 1, previous last valid 0, current segment 4, previous 3, point 9. No
    // car is needed, so only the reading side is under test.
    roads().roadStates[3] = {1, 0, 1, 0, 4, 3, 9};

    const RoadTimesManager::Links l = RoadTimesManager::DefaultLinks(module.get());
    EXPECT_EQ(l.roadCount(l.context), 2u);
    struct Case
    {
        uint32_t id, a, b, flags;
    };
    // The expected flags are the raw bits: 1 is the timed bit given to the first road and 2 the
    // shortcut bit given to the second.
    const Case cases[2] = {{11, 301, 302, 1}, {27, 905, 77, 2}};
    for (int32_t i = 0; i < 2; ++i)
    {
        RoadTimesManager::Road road;
        ASSERT_TRUE(l.road(l.context, i, road)) << i;
        EXPECT_EQ(road.roadId, cases[i].id) << i;
        EXPECT_EQ(road.triggerA, cases[i].a) << i;
        EXPECT_EQ(road.triggerB, cases[i].b) << i;
        EXPECT_EQ(road.flags, cases[i].flags) << i;
    }
    RoadTimesManager::Road none;
    none.roadId = 5;
    EXPECT_FALSE(l.road(l.context, 2, none));
    EXPECT_FALSE(l.road(l.context, -1, none));
    // The state values are numbered from 1, so entry 0 of this table is the answer for a number
    // that names no field. Numbers 1 to 7 follow the record's fields, and 8 is past the end and
    // answers -1 again.
    const int32_t values[8] = {-1, 1, 0, 1, 0, 4, 3, 9};
    for (uint32_t v = 0; v < 8; ++v)
        EXPECT_EQ(l.roadState(l.context, 3, v), values[v]) << "value " << v;
    EXPECT_EQ(l.roadState(l.context, 3, 8), -1);
    EXPECT_EQ(l.roadState(l.context, 8, 3), -1) << "no such slot";
    EXPECT_EQ(l.roadState(l.context, -1, 3), -1);
    EXPECT_EQ(l.roadState(l.context, 2, 3), -1) << "a slot on no road";
}

TEST_F(RoadManagerTest, FindRoadKeepsToStrictRectanglesAndTheSpanTube)
{
    // The rectangle is tested first and excludes its own edges, so x = 40 fails although the
    // lane's 11 m bound would reach it. Inside the rectangle the span decides. At (59, 70) the end
    // of span 0 is about 21.9 m away, past the bound, so span 1 is the one reported. The height
    // limit is strict as well: 5 m fails and 4.9 m passes.
    OneRoad();
    struct Case
    {
        const char* name;
        Vector4 p;
        int32_t road, segment, point;
    } cases[] = {
        {"on the centre line", {50.0f, 0.0f, 30.0f, 1.0f}, 0, 0, 0},
        {"on the rectangle's min x edge", {40.0f, 0.0f, 30.0f, 1.0f}, -1, -1, -1},
        {"just inside the min x edge", {40.01f, 0.0f, 30.0f, 1.0f}, 0, 0, 0},
        {"on the rectangle's max z edge", {50.0f, 0.0f, 100.0f, 1.0f}, -1, -1, -1},
        {"before the first point, against its direction", {50.0f, 0.0f, 9.0f, 1.0f}, -1, -1, -1},
        {"just after the first point", {50.0f, 0.0f, 11.0f, 1.0f}, 0, 0, 0},
        {"past the last point", {50.0f, 0.0f, 91.0f, 1.0f}, -1, -1, -1},
        {"just before the last point", {50.0f, 0.0f, 89.0f, 1.0f}, 0, 0, 1},
        {"9 m beside the line, past the middle point", {59.0f, 0.0f, 70.0f, 1.0f}, 0, 0, 1},
        {"5 m above the line", {50.0f, 5.0f, 30.0f, 1.0f}, -1, -1, -1},
        {"4.9 m above the line", {50.0f, 4.9f, 30.0f, 1.0f}, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Starting at 7 shows that a miss really writes -1 to both outputs and does not just leave
        // them alone.
        int32_t segment = 7, point = 7;
        EXPECT_EQ(roads().FindRoad(c.p, &segment, &point), c.road) << c.name;
        EXPECT_EQ(segment, c.segment) << c.name;
        EXPECT_EQ(point, c.point) << c.name;
    }
    EXPECT_EQ(roads().FindRoad({50.0f, 0.0f, 30.0f, 1.0f}), 0) << "the outputs are optional";
}

TEST_F(RoadManagerTest, AnInteriorNearestPointTriesTheSpanBeforeItFirst)
{
    OneRoad();
    // Nearest is point 1 (z 50); z 52 lies on span 1, but also within the end of span 0's tube.
    int32_t segment = -1, point = -1;
    // The point at z = 52 is 2 m beyond the end of span 0, well within the 11 m bound, so span 0
    // is accepted and span 1 is not asked. The direct check below confirms that span 1 would have
    // held it too.
    EXPECT_EQ(roads().FindRoad({50.0f, 0.0f, 52.0f, 1.0f}, &segment, &point), 0);
    EXPECT_EQ(point, 0);
    EXPECT_TRUE(RoadManager::IsWithinSpan({50.0f, 0.0f, 52.0f, 1.0f}, roads().GetRoad(0)->lanes.Get()[0], 1));
    // Far enough past point 1 that only span 1 holds it.
    EXPECT_EQ(roads().FindRoad({50.0f, 0.0f, 75.0f, 1.0f}, &segment, &point), 0);
    // At z = 75 the nearest point is point 2, 15 m away against 25 m for point 1, and the span
    // that ends there is span 1.
    EXPECT_EQ(point, 1);
}

TEST_F(RoadManagerTest, TheSpanTestUsesTheLargerRadiusPlusAMetreAndTheRawTangents)
{
    RoadDataBuilder b;
    auto& road = b.AddRoad({-100.0f, -100.0f, 100.0f, 100.0f}, 1);
    // Radii 2 and 6: the bound is 7 m. The tangents are short (unit), so the curve stays close to
    // the chord but is not linear in t.
    RoadDataBuilder::AddLane(road, {-100.0f, -100.0f, 100.0f, 100.0f}, 9,
                             {Point(0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 1.0f), Point(0.0f, 0.0f, 40.0f, 6.0f, 0.0f, 0.0f, 1.0f)});
    Use(b);
    const RoadSegment& lane = roads().GetRoad(0)->lanes.Get()[0];
    // The middle of the curve lies at z = 20 because the two equal tangents cancel there, so the
    // distance is simply x. The bound is max(2, 6) + 1 = 7, which puts 6.9 inside and 7.1 outside.
    // With the smaller radius it would be 3 and both would fail.
    EXPECT_TRUE(RoadManager::IsWithinSpan({6.9f, 0.0f, 20.0f, 1.0f}, lane, 0));
    EXPECT_FALSE(RoadManager::IsWithinSpan({7.1f, 0.0f, 20.0f, 1.0f}, lane, 0));
    // Two points make one span, so 0 is the only valid span number here. Anything else has to be
    // refused before a point is read outside the array.
    EXPECT_FALSE(RoadManager::IsWithinSpan({0.0f, 0.0f, 20.0f, 1.0f}, lane, 1)) << "no span past the last point";
    EXPECT_FALSE(RoadManager::IsWithinSpan({0.0f, 0.0f, 20.0f, 1.0f}, lane, -1));
}

TEST_F(RoadManagerTest, TheSpanSearchStopsWhenTheDistancesStopChanging)
{
    RoadDataBuilder b;
    auto& road = b.AddRoad({-100.0f, -100.0f, 100.0f, 100.0f}, 1);
    RoadDataBuilder::AddLane(road, {-100.0f, -100.0f, 100.0f, 100.0f}, 9,
                             {Point(0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 40.0f), Point(0.0f, 0.0f, 40.0f, 1.0f, 0.0f, 0.0f, 40.0f)});
    Use(b);
    const RoadSegment& lane = roads().GetRoad(0)->lanes.Get()[0];
    // 2.5 m off a 40 m line with a 2 m bound: the halving closes in on z = 20 from both sides and
    // never gets within the bound.
    EXPECT_FALSE(RoadManager::IsWithinSpan({2.5f, 0.0f, 17.0f, 1.0f}, lane, 0));
    // The halvings land on z = 20, 10, 15 and then 17.5. The first three are at least 2.5 m away
    // along the line, beyond the 2 m bound, while the fourth leaves only the 1.9 m sideways
    // distance. Stopping too early would turn this into a miss.
    EXPECT_TRUE(RoadManager::IsWithinSpan({1.9f, 0.0f, 17.5f, 1.0f}, lane, 0)) << "found on the fourth halving";
}

TEST_F(RoadManagerTest, OverlappingRoadsResolveToTheLowerIndexAndEmptyRoadsAreSkipped)
{
    RoadDataBuilder b;
    b.AddRoad({40.0f, 0.0f, 60.0f, 100.0f}, 1); // no lanes at all
    auto& first = b.AddRoad({40.0f, 0.0f, 60.0f, 100.0f}, 2);
    RoadDataBuilder::AddLane(first, {40.0f, 0.0f, 60.0f, 100.0f}, 20, StraightPoints());
    auto& second = b.AddRoad({0.0f, 0.0f, 100.0f, 100.0f}, 3);
    RoadDataBuilder::AddLane(second, {0.0f, 0.0f, 100.0f, 100.0f}, 30, StraightPoints());
    // A lane of one point matches nothing; the road's next lane is still tried.
    auto& fourth = b.AddRoad({0.0f, 0.0f, 100.0f, 100.0f}, 4);
    RoadDataBuilder::AddLane(fourth, {0.0f, 0.0f, 100.0f, 100.0f}, 40, {StraightPoints()[0]});
    Use(b);
    // Road 0 contains the position but has no lanes, so the search goes on. Roads 1 and 2 both
    // have a lane here and the lower index wins.
    EXPECT_EQ(roads().FindRoad({50.0f, 0.0f, 30.0f, 1.0f}), 1);
    EXPECT_EQ(roads().FindRoad({50.0f, 0.0f, 10.5f, 1.0f}), 1);
    int32_t segment = 5, point = 5;
    // At x = 20 the position is outside the rectangles of roads 0 and 1. It is inside that of road
    // 2, but 30 m from its lane, and road 3's lane has no span, so nothing matches.
    EXPECT_EQ(roads().FindRoad({20.0f, 0.0f, 30.0f, 1.0f}, &segment, &point), -1);
    EXPECT_EQ(segment, -1);
    // The position is exactly on the lane's only point, and the answer is still -1, because a
    // match needs a span between two points.
    EXPECT_EQ(RoadManager::FindPointInSegment({50.0f, 0.0f, 10.0f, 1.0f}, roads().GetRoad(3)->lanes.Get()[0]), -1);
}

TEST_F(RoadManagerTest, RoadDataWhoseArraysLeaveTheResourceIsTreatedAsEmpty)
{
    RoadDataBuilder b;
    auto& road = b.AddRoad({40.0f, 0.0f, 60.0f, 100.0f}, 11);
    RoadDataBuilder::AddLane(road, {40.0f, 0.0f, 60.0f, 100.0f}, 500, StraightPoints());
    RoadNetworkData* data = b.Build(memory);
    EXPECT_TRUE(IsRoadDataWhole(data, b.bytes));
    // Losing a single byte is enough to fail, so the builder's count is the exact size of the data
    // and the check allows no slack at the end.
    EXPECT_FALSE(IsRoadDataWhole(data, b.bytes - 1));
    EXPECT_FALSE(IsRoadDataWhole(data, sizeof(RoadNetworkData) - 1));
    // Each count is spoiled alone and put back before the next one, so every refusal has a single
    // cause.
    data->roads.Get()[0].lanes.Get()[0].pointCount = 4;
    EXPECT_FALSE(IsRoadDataWhole(data, b.bytes)) << "a count beyond the points there are";
    data->roads.Get()[0].lanes.Get()[0].pointCount = 3;
    data->roads.Get()[0].laneCount = 2000;
    EXPECT_FALSE(IsRoadDataWhole(data, b.bytes)) << "more lanes than the resource holds";
    data->roads.Get()[0].laneCount = 1;
    // A negative road count must be refused outright, because a plain loop up to it would run zero
    // times and let the data pass.
    data->roadCount = -1;
    EXPECT_FALSE(IsRoadDataWhole(data, b.bytes));
    data->roadCount = 1;
    data->junctionCount = 2;
    EXPECT_FALSE(IsRoadDataWhole(data, b.bytes)) << "one junction record is there, not two";
    data->junctionCount = 0;
    // A lane of one point is checked as well: cut inside that point, the data is refused.
    {
        RoadSegment& lane = data->roads.Get()[0].lanes.Get()[0];
        const uintptr_t base = reinterpret_cast<uintptr_t>(data);
        const uint64_t pointAt = reinterpret_cast<uintptr_t>(lane.points.Get()) - base;
        const uint64_t laneEnd = reinterpret_cast<uintptr_t>(&lane + 1) - base;
        const uint64_t roadEnd = reinterpret_cast<uintptr_t>(data->roads.Get() + 1) - base;
        // The lane and road records must end before the first point starts. Otherwise a cut inside
        // the point would also cut a record, and the refusal would not show that the point itself
        // was measured.
        ASSERT_LE(laneEnd, pointAt);
        ASSERT_LE(roadEnd, pointAt);
        lane.pointCount = 1;
        EXPECT_TRUE(IsRoadDataWhole(data, pointAt + sizeof(RoadPoint)));
        EXPECT_FALSE(IsRoadDataWhole(data, pointAt + sizeof(RoadPoint) - 1)) << "the one point reaches past the resource";
        lane.pointCount = 3;
    }
    roads().dataOverride = data;
    roads().dataOverrideBytes = b.bytes;
    EXPECT_EQ(roads().FindRoad({50.0f, 0.0f, 30.0f, 1.0f}), 0);
    // The same data one byte short: the lane's points reach past the resource.
    RoadDataBuilder c;
    // This road is a shortcut on purpose: with its full size it would make the shortcut count 1,
    // so the 0 expected below shows that the data was dropped as a whole.
    auto& cut = c.AddRoad({40.0f, 0.0f, 60.0f, 100.0f}, 11, 0, RoadRecord::kShortcut);
    RoadDataBuilder::AddLane(cut, {40.0f, 0.0f, 60.0f, 100.0f}, 500, StraightPoints());
    roads().dataOverride = c.Build(memory);
    roads().dataOverrideBytes = c.bytes - 1;
    EXPECT_EQ(roads().FindRoad({50.0f, 0.0f, 30.0f, 1.0f}), -1);
    EXPECT_EQ(roads().CountShortcuts(false), 0u);
    EXPECT_EQ(roads().GetRoad(0), nullptr);
}

TEST_F(RoadManagerTest, UpdateTracksLocalAndAICompetitorsAndPublishesOnlyTimedRoads)
{
    RoadDataBuilder b;
    auto& timed = b.AddRoad({40.0f, 0.0f, 60.0f, 100.0f}, 11, 0xAAAA, RoadRecord::kTimed);
    RoadDataBuilder::AddLane(timed, {40.0f, 0.0f, 60.0f, 100.0f}, 500, StraightPoints());
    auto& shortcut = b.AddRoad({140.0f, 0.0f, 160.0f, 100.0f}, 12, 0xBBBB, RoadRecord::kShortcut | RoadRecord::kTimed);
    std::vector<RoadPoint> shifted = StraightPoints();
    // The lane has to move with its road's rectangle, x = 140 to 160, or the road would contain
    // the car while its lane stayed 100 m away.
    for (RoadPoint& p : shifted)
        p.x += 100.0f;
    RoadDataBuilder::AddLane(shortcut, {140.0f, 0.0f, 160.0f, 100.0f}, 501, shifted);
    Use(b);
    Competitor& local = Racer(0, kCompetitorLocalPlayer);
    Competitor& remote = Racer(1, kCompetitorRemotePlayer, 1);
    Competitor& ai = Racer(2);
    Racer(3).car = -1; // no car: untouched
    PlaceCar(0, 50.0f, 0.0f, 30.0f);
    PlaceCar(1, 50.0f, 0.0f, 60.0f);
    PlaceCar(2, 150.0f, 0.0f, 70.0f);
    roads().Update();
    // A reference into the manager's own slot array, so the checks after each later Update see the
    // new values without fetching the state again.
    const CompetitorRoadState& s = *roads().GetRoadState(0);
    EXPECT_EQ(s.currentRoad, 0);
    EXPECT_EQ(s.previousRoad, -1);
    EXPECT_EQ(s.lastValidRoad, 0);
    EXPECT_EQ(s.previousLastValidRoad, -1);
    EXPECT_EQ(s.currentSegment, 0);
    EXPECT_EQ(s.previousSegment, -1);
    EXPECT_EQ(s.currentPoint, 0);
    EXPECT_EQ(local.road, 0) << "the competitor is told its new road";
    EXPECT_EQ(remote.road, -1);
    // Car 1 stands on the centre line of road 0, so its position would match. The -1 comes from
    // the kind of competitor.
    EXPECT_EQ(roads().GetRoadState(1)->currentRoad, -1) << "remote competitors are not tracked";
    EXPECT_EQ(roads().GetRoadState(2)->currentRoad, 1);
    // At z = 70 the car is 20 m past the end of span 0, outside the 11 m bound, which leaves span
    // 1.
    EXPECT_EQ(roads().GetRoadState(2)->currentPoint, 1);
    EXPECT_EQ(ai.road, 1);
    EXPECT_EQ(roads().GetRoadState(3)->currentRoad, -1);
    EXPECT_EQ(roads().Name, 0xAAAAu);
    EXPECT_EQ(roads().Visible, 1);

    // Off every road: the last valid road stays, the competitor hears -1, the name stays that of
    // the last valid timed road.
    PlaceCar(0, 10.0f, 0.0f, 30.0f);
    roads().Update();
    EXPECT_EQ(s.currentRoad, -1);
    EXPECT_EQ(s.previousRoad, 0);
    // The current values move into the previous ones on each Update, but the last valid road
    // changes only when a road is found. That is why it stays 0 here while the current road
    // becomes -1.
    EXPECT_EQ(s.lastValidRoad, 0);
    EXPECT_EQ(s.previousLastValidRoad, 0);
    EXPECT_EQ(s.currentSegment, -1);
    EXPECT_EQ(s.previousSegment, 0);
    EXPECT_EQ(s.currentPoint, -1);
    EXPECT_EQ(local.road, -1);
    EXPECT_EQ(roads().Name, 0xAAAAu);

    // On the shortcut (timed as well): never shown.
    PlaceCar(0, 150.0f, 0.0f, 30.0f);
    roads().Update();
    // The previous last valid road is still 0, although the car was on no road in the update
    // between. The last valid pair bridges such gaps, which the current and previous pair does
    // not.
    EXPECT_EQ(s.lastValidRoad, 1);
    EXPECT_EQ(s.previousLastValidRoad, 0);
    EXPECT_EQ(roads().Name, 0xBBBBu);
    EXPECT_EQ(roads().Visible, 1) << "a shortcut that is also timed shows: bit 0 decides";

    // A car that is not active keeps its state.
    pursuit_test::Fake().cars[0].active = 0;
    roads().Update();
    EXPECT_EQ(s.currentRoad, 1);
}

TEST_F(RoadManagerTest, ShortcutsAreNeverShownWithoutTheTimedBit)
{
    OneRoad(RoadRecord::kShortcut, 0x77);
    Racer(0, kCompetitorLocalPlayer);
    PlaceCar(0, 50.0f, 0.0f, 30.0f);
    roads().Update();
    EXPECT_EQ(roads().GetRoadState(0)->currentRoad, 0);
    // The road is found and tracked like any other, but its name 0x77 is not published because the
    // timed bit is missing.
    EXPECT_EQ(roads().Name, 0u);
    EXPECT_EQ(roads().Visible, 0);
    // Without a local competitor nothing is shown either.
    OneRoad(RoadRecord::kTimed, 0x78);
    module->competitors.localIndex = -1;
    roads().Update();
    EXPECT_EQ(roads().Visible, 0);
}

TEST_F(RoadManagerTest, TheLaneBandDependsOnTheWayTheCarFaces)
{
    OneRoad();
    Racer(0, kCompetitorLocalPlayer);
    // N = (-1, 0, 0) along +z, so the lateral value is 50 - x.
    struct Case
    {
        const char* name;
        float x, z, yaw;
        int32_t point;
        bool inside;
    } cases[] = {
        {"along, 1.5 m left of the line", 48.5f, 30.0f, 0.0f, 0, true},
        {"along, at the band's upper limit", 47.0f, 30.0f, 0.0f, 0, false},
        {"along, just inside the lower limit", 51.9f, 30.0f, 0.0f, 0, true},
        {"along, at the lower limit", 52.0f, 30.0f, 0.0f, 0, false},
        {"against, 1.5 m left", 48.5f, 30.0f, 180.0f, 0, false},
        {"against, 2 m right", 52.0f, 30.0f, 180.0f, 0, true},
        {"against, at the upper limit", 51.0f, 30.0f, 180.0f, 0, false},
        {"before point 1, the span from point 0", 48.5f, 45.0f, 0.0f, 1, true},
        {"past the last point, that point for both ends", 48.5f, 95.0f, 0.0f, 2, true},
        {"no point", 48.5f, 30.0f, 0.0f, -1, false},
    };
    // The limits themselves are outside. Facing along, x = 48.5 gives 50 - 48.5 = 1.5, inside -2
    // to 3, while x = 47 gives 3 and x = 52 gives -2, both refused. Facing against, the same 1.5
    // lies outside -5 to -1, and x = 52 gives -2, which is inside.
    for (const Case& c : cases)
    {
        PlaceCar(0, c.x, 0.0f, c.z, c.yaw);
        EXPECT_EQ(roads().IsLocalCarInLaneBand(0, 0, c.point), c.inside) << c.name;
    }
    module->competitors.localIndex = -1;
    // The car goes back to the position and heading that passed in the first case, so the refusal
    // comes from the missing local player alone.
    PlaceCar(0, 48.5f, 0.0f, 30.0f);
    EXPECT_FALSE(roads().IsLocalCarInLaneBand(0, 0, 0)) << "no local player";
}

TEST_F(RoadManagerTest, TheLaneBandFollowsTheCurveBetweenThePoints)
{
    RoadDataBuilder b;
    auto& road = b.AddRoad({-200.0f, -200.0f, 200.0f, 200.0f}, 1, 0, RoadRecord::kTimed);
    // A quarter turn from +z to +x: at t = 0.5 the curve is at (5, 0, 35) heading (1, 0, 1).
    RoadDataBuilder::AddLane(road, {-200.0f, -200.0f, 200.0f, 200.0f}, 2,
                             {Point(0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 40.0f, -1, 1, -1, 1),
                              Point(40.0f, 0.0f, 40.0f, 10.0f, 40.0f, 0.0f, 0.0f, -1, 1, -1, 1)});
    Use(b);
    Racer(0, kCompetitorLocalPlayer);
    // The car's projection on the chord is t = 0.5. S = (15, 0, 25), T = (50, 0, 50), so N =
    // (-0.7071, 0, 0.7071) and a car at S + 0.5 N is inside, at S + 1.5 N outside.
    const float k = 0.70710678f;
    // S is the middle of the ends, (20, 0, 20), plus an eighth of the difference of the tangents,
    // (-5, 0, 5). Moving along N leaves x + z at 40, so the projection on the chord stays at t =
    // 0.5 for all three cars. Their lateral values are 0.5, -0.5 and 1.5 against limits of -1 and
    // 1.
    PlaceCar(0, 15.0f - 0.5f * k, 0.0f, 25.0f + 0.5f * k, 45.0f);
    EXPECT_TRUE(roads().IsLocalCarInLaneBand(0, 0, 0));
    PlaceCar(0, 15.0f + 0.5f * k, 0.0f, 25.0f - 0.5f * k, 45.0f);
    EXPECT_TRUE(roads().IsLocalCarInLaneBand(0, 0, 0));
    PlaceCar(0, 15.0f - 1.5f * k, 0.0f, 25.0f + 1.5f * k, 45.0f);
    EXPECT_FALSE(roads().IsLocalCarInLaneBand(0, 0, 0));
}

TEST_F(RoadManagerTest, ShortcutCountsAndSpeechFollowTheFlags)
{
    RoadDataBuilder b;
    b.AddRoad({0.0f, 0.0f, 1.0f, 1.0f}, 7, 0, RoadRecord::kShortcut);
    b.AddRoad({0.0f, 0.0f, 1.0f, 1.0f}, 8, 0, RoadRecord::kShortcut | RoadRecord::kTimed);
    b.AddRoad({0.0f, 0.0f, 1.0f, 1.0f}, 9, 0, RoadRecord::kTimed);
    b.AddRoad({0.0f, 0.0f, 1.0f, 1.0f}, 10, 0, RoadRecord::kShortcut | RoadRecord::kFenceShortcut);
    b.AddRoad({0.0f, 0.0f, 1.0f, 1.0f}, 11, 0, 0);
    Use(b);
    roads_test::FakeRoads().foundShortcuts = {8, 9};
    // Roads 7, 8 and 10 carry the shortcut bit, whatever other bits they have. Of the found ids 8
    // and 9 only 8 is among them. The roads need no lanes, since counting looks at ids and flags
    // only.
    EXPECT_EQ(roads().CountShortcuts(false), 3u);
    EXPECT_EQ(roads().CountShortcuts(true), 1u) << "road 9 is found but is no shortcut";
    // The offsets 1 and 2 only mark the two handles so that they can be told apart. A road with
    // neither bit gets an empty handle, offset 0.
    roads().timedRoadSpeech.offset = 1;
    roads().shortcutSpeech.offset = 2;
    EXPECT_EQ(roads().GetRoadSpeechHandle(*roads().GetRoad(0)).offset, 2u);
    EXPECT_EQ(roads().GetRoadSpeechHandle(*roads().GetRoad(1)).offset, 2u) << "the shortcut bit wins";
    EXPECT_EQ(roads().GetRoadSpeechHandle(*roads().GetRoad(2)).offset, 1u);
    EXPECT_EQ(roads().GetRoadSpeechHandle(*roads().GetRoad(4)).offset, 0u);
    roads().dataOverride = nullptr;
    EXPECT_EQ(roads().CountShortcuts(false), 0u) << "no road data";
}

TEST_F(RoadManagerTest, TheRecordsKeepTheirLoadedLayout)
{
    // The records are used in place in the loaded resource, so a field that moved would read other
    // bytes of the same data. The point's four lateral limits share its last four bytes, one byte
    // each.
    EXPECT_EQ(sizeof(RoadRecord), 48u);
    EXPECT_EQ(sizeof(RoadSegment), 32u);
    EXPECT_EQ(sizeof(RoadPoint), 32u);
    EXPECT_EQ(sizeof(RoadJunction), 24u);
    EXPECT_EQ(sizeof(CompetitorRoadState), 28u);
    EXPECT_EQ(offsetof(RoadRecord, speech), 16u);
    EXPECT_EQ(offsetof(RoadRecord, id), 24u);
    EXPECT_EQ(offsetof(RoadRecord, property), 28u);
    EXPECT_EQ(offsetof(RoadRecord, endTriggers), 32u);
    EXPECT_EQ(offsetof(RoadRecord, lanes), 40u);
    EXPECT_EQ(offsetof(RoadRecord, laneCount), 44u);
    EXPECT_EQ(offsetof(RoadRecord, flags), 46u);
    EXPECT_EQ(offsetof(RoadSegment, id), 16u);
    EXPECT_EQ(offsetof(RoadSegment, points), 20u);
    EXPECT_EQ(offsetof(RoadSegment, pointCount), 24u);
    EXPECT_EQ(offsetof(RoadPoint, radius), 12u);
    EXPECT_EQ(offsetof(RoadPoint, dx), 16u);
    EXPECT_EQ(offsetof(RoadPoint, againstMin), 28u);
    EXPECT_EQ(offsetof(RoadPoint, alongMin), 30u);
    // Roads and junctions sit four bytes apart, so the references to the arrays must stay four
    // bytes wide even where a pointer takes eight.
    EXPECT_EQ(offsetof(RoadNetworkData, roads), 4u);
    EXPECT_EQ(offsetof(RoadNetworkData, junctions), 8u);
    EXPECT_EQ(offsetof(RoadNetworkData, roadCount), 12u);
    EXPECT_EQ(offsetof(RoadNetworkData, junctionCount), 16u);
    EXPECT_STREQ(RoadManager::kBundle, "GAMELOGIC\\ROADDATA.BNDL");
    EXPECT_STREQ(RoadManager::kSpeechBundle, "ROADSPEECH.BNDL");
    EXPECT_STREQ(RoadManager::kResourceName, "RoadData");
}

TEST_F(RoadManagerTest, ConstructionStartsOffRoadAndRegistersTheBindings)
{
    // Slot 7 is the last of the eight, so its -1 values show that the starting state reaches the
    // end of the array, and slot 8 must give null.
    const CompetitorRoadState& s = *roads().GetRoadState(7);
    EXPECT_EQ(s.currentRoad, -1);
    EXPECT_EQ(s.lastValidRoad, -1);
    EXPECT_EQ(s.currentPoint, -1);
    EXPECT_EQ(roads().GetRoadState(8), nullptr);
    EXPECT_EQ(roads().loadState, 0u);
    EXPECT_EQ(roads().Name, 0u);
    EXPECT_EQ(roads().Visible, 0);
    EXPECT_NE(module->bindingManager.FindObject(StringCrc32("CurrentRoad")), nullptr);
    EXPECT_NE(module->bindingManager.FindType(StringCrc32("RoadManager")), nullptr);
}

TEST_F(RoadManagerTest, LoadingWaitsWhileTheRequestIsPendingAndThenStaysDone)
{
    // The two entries are the ones the manager uses for timed road speech and shortcut speech.
    roads_test::FakeRoads().speechIds = {{8, 0x51}, {9, 0x52}};
    roads().Load();
    EXPECT_NE(roads().loadState, 0u) << "the request went out";
    struct Step
    {
        int32_t requestState;
        bool loaded;
    } steps[] = {{Contract::StateWaiting, false}, {Contract::StateIdle, false}, {Contract::StateComplete, true}};
    for (const Step& s : steps)
    {
        // Both states are set by hand before each call, so a step does not depend on the one
        // before it. Only a complete request finishes the load; an idle one counts as unfinished,
        // like a waiting one.
        roads().loadState = RoadManager::kLoading;
        roads().request.state = s.requestState;
        EXPECT_EQ(roads().Load(), s.loaded) << s.requestState;
        EXPECT_EQ(roads().loadState, s.loaded ? 2u : 1u);
    }
    // Once loaded, the request's state no longer matters, so putting it back to waiting must not
    // undo the load.
    roads().request.state = Contract::StateWaiting;
    EXPECT_TRUE(roads().Load()) << "a loaded manager stays loaded";
    // A state outside the three known ones answers not loaded.
    roads().loadState = 5;
    EXPECT_FALSE(roads().Load());
}
} // namespace
