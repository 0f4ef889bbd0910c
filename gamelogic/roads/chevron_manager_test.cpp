/*
 * Checks the chevron manager from the outside: a fixture lays a small four-way junction into both
 * the road data and the AI graph, a test calls the manager, and the commands that reached the
 * world module are read back and compared. The route planner is played by hand: tests read the
 * posted request out of a local AI inbox, write a route and a done status into the manager's
 * result area and call Update again. World commands pile up until the world object is constructed
 * anew, so tests that loop over cases do that first. The plain tests check the query list, the
 * route result and the shape record alone.
 */
#include "gamelogic/roads/chevron_manager.h"

#include <gtest/gtest.h>

#include <functional>

#include "ai/ai_module.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"
#include "gamelogic/roads/road_test_support.h"
#include "world/chevron_set.h"
#include "world/world_commands.h"

namespace
{
using KoMathVPU::Vector4;
using roads_test::Point;
using roads_test::RoadDataBuilder;

// Compares x, y and z to within 0.1 mm and leaves w out, so a wrong w in a position or normal does
// not show here.
void ExpectNear3(const Vector4& v, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-4f) << what;
    EXPECT_NEAR(v.y, y, 1e-4f) << what;
    EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

// A four-way junction at the origin: the south and north lanes (101, 102) of road 1 along +z, the
// east and west lanes (103, 104) of road 2 (flags given). The AI graph has the junction node J
// with links to S (0, 0, -20), N (0, 0, 20), E (20, 0, 0) and W (-20, 0, 0) in the order E, S,
// W, N, and route sections s (lane 101 at S) and t (lane 102 at N), both of junction 900.
class ChevronTest : public roads_test::RoadWorldTest
{
protected:
    void SetUp() override
    {
        RoadWorldTest::SetUp();
        // The inbox slot belongs to a directory shared beyond this fixture, so its old value is
        // kept and put back in TearDown. Otherwise the slot would go on pointing at aiInput after
        // the fixture is gone.
        m_savedAI = GetModuleDirectory().GetInboxSlot(InboxSlot::AIInput);
        GetModuleDirectory().SetInboxSlot(InboxSlot::AIInput, &aiInput);
    }
    void TearDown() override
    {
        GetModuleDirectory().SetInboxSlot(InboxSlot::AIInput, m_savedAI);
        RoadWorldTest::TearDown();
    }
    ChevronManager& chevrons() { return module->chevrons; }

    // Replaces the road data and the graph on each call, so a test may call it once per case and
    // then damage the result freely. With oneRoad the cross lanes join road 1 and crossFlags has
    // no effect, as road 2 is not made.
    void BuildJunction(uint8_t crossFlags = 0, bool oneRoad = false, int32_t junctionId = 900)
    {
        RoadDataBuilder b;
        auto& a = b.AddRoad({-100.0f, -100.0f, 100.0f, 100.0f}, 1);
        // The point order differs between the two lanes: 101 runs towards the junction, so its
        // last point (z = -10) is the near end, while 102 runs away from it and is met at its
        // first point (z = 10). Both cross lanes start at the junction. Code that took a fixed end
        // would fail on one of them.
        RoadDataBuilder::AddLane(a, {-5.0f, -65.0f, 5.0f, -5.0f}, 101,
                                 {Point(0.0f, 0.0f, -60.0f, 4.0f, 0.0f, 0.0f, 1.0f),
                                  Point(0.0f, 0.0f, -10.0f, 4.0f, 0.0f, 0.0f, 1.0f)});
        RoadDataBuilder::AddLane(a, {-5.0f, 5.0f, 5.0f, 65.0f}, 102,
                                 {Point(0.0f, 0.0f, 10.0f, 4.0f, 0.0f, 0.0f, 1.0f),
                                  Point(0.0f, 0.0f, 60.0f, 4.0f, 0.0f, 0.0f, 1.0f)});
        auto& cross = oneRoad ? a : b.AddRoad({-100.0f, -100.0f, 100.0f, 100.0f}, 2, 0, crossFlags);
        RoadDataBuilder::AddLane(cross, {5.0f, -5.0f, 65.0f, 5.0f}, 103,
                                 {Point(10.0f, 0.0f, 0.0f, 3.0f, 1.0f, 0.0f, 0.0f),
                                  Point(60.0f, 0.0f, 0.0f, 3.0f, 1.0f, 0.0f, 0.0f)});
        RoadDataBuilder::AddLane(cross, {-65.0f, -5.0f, -5.0f, 5.0f}, 104,
                                 {Point(-10.0f, 0.0f, 0.0f, 3.0f, -1.0f, 0.0f, 0.0f),
                                  Point(-60.0f, 0.0f, 0.0f, 3.0f, -1.0f, 0.0f, 0.0f)});
        b.AddJunction(junctionId, {101, 102, 103, 104});
        module->roads.dataOverride = b.Build(memory);
        module->roads.dataOverrideBytes = b.bytes;

        roads_test::GraphBuilder g;
        J = g.Add(0.0f, 0.0f, 0.0f);
        E = g.Add(20.0f, 0.0f, 0.0f);
        S = g.Add(0.0f, 0.0f, -20.0f);
        W = g.Add(-20.0f, 0.0f, 0.0f);
        N = g.Add(0.0f, 0.0f, 20.0f);
        // The order of these calls fixes J's link indices: E is 0, S is 1, W is 2 and N is 3. The
        // link numbers the override tests expect depend on it.
        g.Link(J, E);
        g.Link(J, S);
        g.Link(J, W);
        g.Link(J, N);
        AIRoadSegment s{}, t{}, far{};
        AIData::InitSection(s, 101, 900, S, 0);
        AIData::InitSection(t, 102, 900, N, 0);
        AIData::InitSection(far, 103, 900, E, 0);
        // Routes name sections by their place in this list: 0 is lane 101, 1 is lane 102 and 2 is
        // lane 103. Route({0, 1}) therefore drives from south to north, and 3 is the first index
        // past the table.
        g.sections = {s, t, far};
        graph = g.Build(memory);
        roads_test::FakeRoads().ai = graph;
    }
    // Stands in for the planner's answer. Clear comes first, so the node fields hold their empty
    // values before the segments are written. The list must not exceed the 128 segments a route
    // can hold, as the loop copies it unchecked.
    RoutePath Route(std::vector<uint16_t> segments, uint32_t result = RoutePath::kFound)
    {
        RoutePath r{};
        r.Clear();
        for (size_t i = 0; i < segments.size(); ++i)
            r.segments[i] = segments[i];
        r.count = uint32_t(segments.size());
        r.result = result;
        return r;
    }
    // The shapes posted so far, in posting order, which is what lets tests index them. Reading
    // does not consume the commands, so a later call gives the earlier shapes again along with the
    // new ones.
    std::vector<WorldShapeRecord> Shapes() const
    {
        std::vector<WorldShapeRecord> out;
        for (const WorldAddChevronCommand& c : CommandsOf<WorldAddChevronCommand>(*world, kWorldAddChevron))
        {
            WorldShapeRecord r;
            std::memcpy(&r, c.record, sizeof r);
            out.push_back(r);
        }
        return out;
    }
    std::vector<int32_t> Removals() const
    {
        std::vector<int32_t> out;
        for (const WorldRemoveChevronsCommand& c : CommandsOf<WorldRemoveChevronsCommand>(*world, kWorldRemoveChevrons))
            out.push_back(c.kind);
        return out;
    }

public:
    // These are public because the case lambdas reach graph, E and N through a ChevronTest
    // reference. The body of a TEST_F is a derived class, and C++ does not let it use protected
    // members through a reference to the base.
    AIModuleInput aiInput;
    AIData* graph = nullptr;
    // Node indices in the graph, valid after BuildJunction; until then all of them are 0.
    uint16_t J = 0, E = 0, S = 0, W = 0, N = 0;

private:
    void* m_savedAI = nullptr;
};

TEST_F(ChevronTest, ARouteStraightThroughAFourWayJunctionFencesTheTwoSideRoads)
{
    BuildJunction();
    chevrons().PlaceRouteChevrons(*graph, Route({0, 1}));
    const std::vector<WorldShapeRecord> shapes = Shapes();
    ASSERT_EQ(shapes.size(), 2u);
    // East: the line runs from the south lane's near end to the north lane's, on the east edges.
    ExpectNear3(shapes[0].Evaluate(0.0f), 4.0f, 0.0f, -10.0f, "east line start");
    ExpectNear3(shapes[0].Evaluate(1.0f), 4.0f, 0.0f, 10.0f, "east line end");
    // Both tangents are 30 m along +z, so their pulls cancel at the middle and the curve passes
    // through the midpoint of its ends: z(t) = -10 + 30t - 30t^2 + 20t^3 gives -10 + 15 - 7.5 +
    // 2.5 = 0.
    ExpectNear3(shapes[0].Evaluate(0.5f), 4.0f, 0.0f, 0.0f, "east line middle");
    ExpectNear3(shapes[0].sideNormal, 0.0f, 0.0f, -30.0f, "the negated end tangent, 3 x 10 m long");
    // The slope 30 - 60t + 60t^2 does not fall below 15, so the curve runs forward all the way and
    // its length is just the 20 m between the ends.
    EXPECT_NEAR(shapes[0].length, 20.0f, 1e-3f);
    EXPECT_EQ(shapes[0].kind, 0u);
    // The curve's derivative rows ride along: the start tangent is 30 m along +z.
    ExpectNear3(shapes[0].carried[3], 0.0f, 0.0f, 30.0f, "the derivative's constant row: the start tangent");
    ExpectNear3(shapes[1].Evaluate(0.0f), -4.0f, 0.0f, -10.0f, "west line start");
    ExpectNear3(shapes[1].Evaluate(1.0f), -4.0f, 0.0f, 10.0f, "west line end");

    const JunctionOverrideTable& t = chevrons().overrides;
    // One entry is kept per fenced road, not per junction, so J appears twice with the same pair
    // of links.
    ASSERT_EQ(t.count, 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(t.entries[i].node, J);
        EXPECT_EQ(t.entries[i].linkA, 1) << "S is J's second link";
        EXPECT_EQ(t.entries[i].linkB, 3) << "N is J's fourth link";
    }
    EXPECT_EQ(chevrons().GetRouteLink(J), 3);
    EXPECT_EQ(chevrons().GetRouteLink(E), -1);
}

// Both cross lanes lie on road 2 and share its flags, so a case fences either both or neither. A
// skipped shortcut leaves no junction entry either, which is why the override count is held to the
// shape count.
TEST_F(ChevronTest, ShortcutsAreFencedOnlyWithTheFenceBit)
{
    struct Case
    {
        const char* name;
        uint8_t flags;
        size_t shapes;
    } cases[] = {
        {"a shortcut", RoadRecord::kShortcut, 0},
        {"a shortcut with bit 2", RoadRecord::kShortcut | RoadRecord::kFenceShortcut, 2},
        {"bit 2 alone", RoadRecord::kFenceShortcut, 2},
        {"a timed road", RoadRecord::kTimed, 2},
    };
    for (const Case& c : cases)
    {
        // Constructing the world anew drops the commands of the case before. The manager's
        // override table is not part of the world and has to be emptied separately.
        world->Construct();
        chevrons().overrides.Clear();
        BuildJunction(c.flags);
        chevrons().PlaceRouteChevrons(*graph, Route({0, 1}));
        EXPECT_EQ(Shapes().size(), c.shapes) << c.name;
        EXPECT_EQ(chevrons().overrides.count, uint32_t(c.shapes)) << c.name;
    }
}

// Each case spoils one thing in a setup that otherwise yields two shapes, so an empty result can
// be put down to that change. The lane and junction cases use ids (999 and 901) that the road data
// does not contain; the index case uses 3, one past the three sections.
TEST_F(ChevronTest, RoutesAndJunctionsThatCannotBeFencedPlaceNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(ChevronTest&, RoutePath&)> change;
    } cases[] = {
        {"a route not yet found", [](ChevronTest&, RoutePath& r) { r.result = RoutePath::kExhausted; }},
        {"a route of one segment", [](ChevronTest&, RoutePath& r) { r.count = 1; }},
        {"a pair that reaches two junctions",
         [](ChevronTest& t, RoutePath&) { t.graph->nodes.Get()[t.N].links[0] = int16_t(t.E); }},
        {"a route segment whose lane is unknown",
         [](ChevronTest& t, RoutePath&) { t.graph->sections.Get()[1].sectionId = 999; }},
        {"an unknown junction record", [](ChevronTest& t, RoutePath&) { t.graph->sections.Get()[0].junctionId = 901; }},
        {"a route segment index past the table", [](ChevronTest&, RoutePath& r) { r.segments[1] = 3; }},
    };
    for (const Case& c : cases)
    {
        world->Construct();
        BuildJunction();
        RoutePath r = Route({0, 1});
        // The change is made after the route and graph are built and before placing, since some
        // cases write into the graph itself. The next pass starts from a fresh graph.
        c.change(*this, r);
        chevrons().PlaceRouteChevrons(*graph, r);
        EXPECT_TRUE(Shapes().empty()) << c.name;
        EXPECT_EQ(chevrons().overrides.count, 0u) << c.name;
    }
    // This case needs different road data rather than a damaged graph or route, so it stands
    // outside the table. With the cross lanes on road 1 too, the junction has no other road to
    // close.
    world->Construct();
    BuildJunction(0, true);
    chevrons().PlaceRouteChevrons(*graph, Route({0, 1}));
    EXPECT_TRUE(Shapes().empty()) << "every lane of the junction on one road";
}

TEST_F(ChevronTest, TheTablesRefuseRecordsPastTheirRoom)
{
    const float a[3] = {1.0f, 2.0f, 3.0f}, b[3] = {4.0f, 5.0f, 6.0f};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_TRUE(chevrons().AddRouteQuery(a, b));
    EXPECT_FALSE(chevrons().AddRouteQuery(b, a));
    EXPECT_EQ(chevrons().queries.count, 12u);
    // The refused call had its arguments swapped, so overwriting the last entry would have left 3
    // here instead of 6.
    EXPECT_EQ(chevrons().queries.entries[11].to[2], 6.0f);
    JunctionOverrideTable t;
    for (uint32_t i = 0; i < 48; ++i)
        EXPECT_TRUE(t.Append(uint16_t(i), 0, 1));
    EXPECT_FALSE(t.Append(100, 0, 1));
    EXPECT_EQ(t.count, 48u);
    EXPECT_EQ(t.Find(100), nullptr);
    // The first entry of a node decides.
    chevrons().overrides.Append(7, 0, 2);
    // A second entry for the same node is accepted, but lookups stop at the first, so its link 3
    // stays hidden behind 2.
    chevrons().overrides.Append(7, 1, 3);
    EXPECT_EQ(chevrons().GetRouteLink(7), 2);
}

TEST_F(ChevronTest, ChevronsBetweenRoadsFaceTheGivenSide)
{
    BuildJunction();
    chevrons().AddChevronsBetweenRoads(103, 104, 1.0f);
    chevrons().AddChevronsBetweenRoads(103, 104, -1.0f);
    chevrons().AddChevronsBetweenRoads(103, 555, 1.0f);
    const std::vector<WorldShapeRecord> shapes = Shapes();
    ASSERT_EQ(shapes.size(), 2u) << "an unknown lane adds nothing";
    // Side +1: the side point is the midpoint less 20 in x, y and z, so the line keeps to the
    // lanes' -z edges; its tangents run from east to west, 3 x 10 m long.
    ExpectNear3(shapes[0].Evaluate(0.0f), 10.0f, 0.0f, -3.0f, "+1 start");
    ExpectNear3(shapes[0].Evaluate(1.0f), -10.0f, 0.0f, -3.0f, "+1 end");
    ExpectNear3(shapes[0].carried[3], -30.0f, 0.0f, 0.0f, "start tangent");
    ExpectNear3(shapes[0].sideNormal, 30.0f, 0.0f, 0.0f, "normal");
    // With side -1 the side point moves to the other side of the midpoint, at z = +20, and the
    // line takes the +z edges, 3 m from the centre line. The direction does not change: it still
    // starts at the lane named first.
    ExpectNear3(shapes[1].Evaluate(0.0f), 10.0f, 0.0f, 3.0f, "-1 start");
    ExpectNear3(shapes[1].Evaluate(1.0f), -10.0f, 0.0f, 3.0f, "-1 end");
}

TEST_F(ChevronTest, RoadEndBarriersStandAcrossTheChosenEnds)
{
    BuildJunction();
    // Of these four calls the first gives two shapes, start before end, and the second gives one.
    // Having neither end chosen and naming an unknown lane both give none, which makes three.
    chevrons().AddBackstop(101, true, true);
    chevrons().AddRestrictedRoadSection(102, false, true);
    chevrons().AddRestrictedRoadSection(102, false, false);
    chevrons().AddBackstop(4242, true, true);
    const std::vector<WorldShapeRecord> shapes = Shapes();
    ASSERT_EQ(shapes.size(), 3u);
    // Lane 101's start faces -z: from +x to -x across the 4 m half-width.
    ExpectNear3(shapes[0].Evaluate(0.0f), 4.0f, 0.0f, -60.0f, "start barrier, first edge");
    ExpectNear3(shapes[0].Evaluate(1.0f), -4.0f, 0.0f, -60.0f, "start barrier, second edge");
    // A barrier's normal is the unit direction out of the road, whereas a line between two roads
    // carries its negated end tangent, 30 m long in the tests above.
    ExpectNear3(shapes[0].sideNormal, 0.0f, 0.0f, -1.0f, "outward at the start");
    ExpectNear3(shapes[0].carried[3], -1.0f, 0.0f, 0.0f, "unit tangent between the edges");
    EXPECT_NEAR(shapes[0].length, 8.0f, 1e-3f);
    EXPECT_EQ(shapes[0].kind, 2u);
    // The edges swap compared with the start barrier because the outward direction has turned
    // round. Seen facing outward, the first edge is on the same hand at both ends.
    ExpectNear3(shapes[1].Evaluate(0.0f), -4.0f, 0.0f, -10.0f, "end barrier, first edge");
    ExpectNear3(shapes[1].Evaluate(1.0f), 4.0f, 0.0f, -10.0f, "end barrier, second edge");
    ExpectNear3(shapes[1].sideNormal, 0.0f, 0.0f, 1.0f, "outward at the end");
    EXPECT_EQ(shapes[1].kind, 2u);
    ExpectNear3(shapes[2].Evaluate(0.0f), -4.0f, 0.0f, 60.0f, "restricted section end");
    EXPECT_EQ(shapes[2].kind, 1u);
}

TEST_F(ChevronTest, ClearingRemovesByKindAndColoursGoToTheWorld)
{
    const float a[3] = {1.0f, 2.0f, 3.0f};
    chevrons().AddRouteQuery(a, a);
    chevrons().overrides.Append(3, 0, 1);
    chevrons().ClearBackstops();
    EXPECT_EQ(chevrons().queries.count, 1u) << "the backstops go, nothing else";
    // The state becomes 3 (draining) even though no request is out; the following Update is what
    // returns it to idle.
    chevrons().ClearAll();
    EXPECT_EQ(Removals(), (std::vector<int32_t>{2, -1}));
    EXPECT_EQ(chevrons().queries.count, 0u);
    EXPECT_EQ(chevrons().overrides.count, 0u);
    EXPECT_EQ(chevrons().state, 3u);

    chevrons().SetColours({0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f});
    chevrons().ResetColours();
    const auto colours = CommandsOf<WorldChevronShaderVectorsCommand>(*world, kWorldChevronShaderVectors);
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0].vectors[1].z, 0.7f);
    EXPECT_EQ(colours[1].vectors[0].x, 1.0f);
    EXPECT_EQ(colours[1].vectors[0].y, 0.27f);
    EXPECT_EQ(colours[1].vectors[0].z, 0.0f);
    EXPECT_EQ(colours[1].vectors[0].w, 1.0f);
    EXPECT_EQ(colours[1].vectors[1].x, 1.0f);
    EXPECT_EQ(colours[1].vectors[1].y, 0.82f);
    EXPECT_EQ(colours[1].vectors[1].z, 0.0f);
    EXPECT_EQ(colours[1].vectors[1].w, 1.0f);
    // The heads and sizes the world reads.
    const auto all = Commands(*world);
    EXPECT_EQ(all[0].second.size(), sizeof(WorldRemoveChevronsCommand));
    EXPECT_EQ(sizeof(WorldAddChevronCommand), 176u);
    EXPECT_EQ(sizeof(WorldChevronShaderVectorsCommand), 48u);
    EXPECT_EQ(sizeof(WorldShapeRecord), 160u);
    // Four curve rows and four carried rows of 16 bytes come first, 8 x 16 = 128. The length
    // follows the normal at 144, and the kind ends at 152, with the rest filling the record up to
    // 160.
    EXPECT_EQ(offsetof(WorldShapeRecord, sideNormal), 128u);
    EXPECT_EQ(offsetof(WorldShapeRecord, length), 144u);
    EXPECT_EQ(offsetof(WorldShapeRecord, kind), 148u);
}

TEST_F(ChevronTest, QueriesAreRoutedOneAtATimeAndFencedWhenTheRouteArrives)
{
    BuildJunction();
    const float from[3] = {0.0f, 0.0f, -40.0f}, to[3] = {0.0f, 0.0f, 40.0f};
    const float later[3] = {9.0f, 0.0f, 9.0f};
    chevrons().AddRouteQuery(from, to);
    // The second query has different coordinates, so the test can tell which one was sent and
    // which one moved up to entry 0.
    chevrons().AddRouteQuery(later, later);
    chevrons().Update();
    EXPECT_EQ(chevrons().state, 2u) << "posted and waiting in the same call";
    EXPECT_EQ(chevrons().queries.count, 1u);
    EXPECT_EQ(chevrons().queries.entries[0].from[0], 9.0f) << "the later query moves up";
    ASSERT_EQ(aiInput.GetCount(), 1);
    AIQueryRouteCommand posted;
    std::memcpy(static_cast<void*>(&posted), aiInput.GetEntry(0).data, sizeof posted);
    EXPECT_EQ(posted.header.id, 10u);
    EXPECT_EQ(posted.start[0], 0.0f);
    EXPECT_EQ(posted.start[2], -40.0f);
    EXPECT_EQ(posted.goal[2], 40.0f);
    // The answer is written straight into the manager, so the manager must stay at the same
    // address while a request is pending. There is one result area, which is why a second query
    // has to wait.
    EXPECT_EQ(posted.resultArea, &chevrons().route.status);
    EXPECT_EQ(chevrons().route.status.state, RequestStatus::kPending);
    chevrons().Update();
    EXPECT_EQ(chevrons().state, 2u) << "still waiting";
    EXPECT_EQ(aiInput.GetCount(), 1) << "one query in flight at most";
    EXPECT_TRUE(Shapes().empty());
    // Here the test plays the planner: it fills in the route, then marks the status done, which is
    // what the waiting state looks for.
    chevrons().route.route = Route({0, 1});
    chevrons().route.status.state = RequestStatus::kDone;
    chevrons().Update();
    EXPECT_EQ(Shapes().size(), 2u);
    EXPECT_EQ(chevrons().state, 0u);
    EXPECT_EQ(aiInput.GetCount(), 1) << "not on the call that placed the route";
    EXPECT_EQ(chevrons().route.status.state, 0u);
    EXPECT_EQ(chevrons().route.route.count, 0u) << "the route is released";
    EXPECT_EQ(chevrons().route.route.currentNode, -1);
    EXPECT_EQ(chevrons().route.route.goalNode, -1);
    chevrons().Update();
    EXPECT_EQ(aiInput.GetCount(), 2) << "the next query goes out on the following call";
    EXPECT_EQ(chevrons().queries.count, 0u);
    EXPECT_EQ(chevrons().state, 2u);
}

TEST_F(ChevronTest, ARouteThatIsNotFoundPlacesNothingAndTheNextQueryFollows)
{
    BuildJunction();
    const float from[3] = {0.0f, 0.0f, -40.0f}, to[3] = {0.0f, 0.0f, 40.0f};
    chevrons().AddRouteQuery(from, to);
    chevrons().AddRouteQuery(to, from);
    chevrons().Update();
    // The segments are the same pair that is fenced elsewhere. Only the result says no route, so
    // it is the result that must stop the placing, not an empty list.
    chevrons().route.route = Route({0, 1}, RoutePath::kNoRoute);
    chevrons().route.status.state = RequestStatus::kDone;
    chevrons().Update();
    EXPECT_TRUE(Shapes().empty());
    EXPECT_EQ(chevrons().state, 0u);
    chevrons().Update();
    EXPECT_EQ(aiInput.GetCount(), 2) << "the dropped query is not retried";
    EXPECT_EQ(chevrons().queries.count, 0u);
}

TEST_F(ChevronTest, ARefusedRequestDropsItsQueryInsteadOfWaitingForEver)
{
    const float from[3] = {1.0f, 2.0f, 3.0f};
    chevrons().AddRouteQuery(from, from);
    chevrons().AddRouteQuery(from, from);
    // With no AI inbox the request cannot be posted and no answer would ever come. The manager has
    // to go back to idle instead of waiting, and the query is used up: the count goes from 2 to 1.
    GetModuleDirectory().SetInboxSlot(InboxSlot::AIInput, nullptr);
    chevrons().Update();
    EXPECT_EQ(chevrons().state, 0u);
    EXPECT_EQ(chevrons().queries.count, 1u);
    GetModuleDirectory().SetInboxSlot(InboxSlot::AIInput, &aiInput);
    chevrons().Update();
    EXPECT_EQ(aiInput.GetCount(), 1);
    EXPECT_EQ(chevrons().state, 2u);
}

TEST_F(ChevronTest, AnEmptyQueueLeavesTheIdleManagerAlone)
{
    // The count of 5 is a marker: an idle Update with nothing queued must not clear the route
    // result.
    chevrons().route.route.count = 5;
    chevrons().Update();
    EXPECT_EQ(chevrons().state, 0u);
    EXPECT_EQ(aiInput.GetCount(), 0);
    EXPECT_EQ(chevrons().route.route.count, 5u) << "untouched";
}

TEST_F(ChevronTest, ClearingWaitsForARouteInFlightAndDropsIt)
{
    BuildJunction();
    const float from[3] = {0.0f, 0.0f, -40.0f}, to[3] = {0.0f, 0.0f, 40.0f};
    const float later[3] = {7.0f, 0.0f, 7.0f};
    chevrons().AddRouteQuery(from, to);
    chevrons().AddRouteQuery(to, from);
    chevrons().Update();
    // The planner still owes an answer to the shared result area. The manager therefore drains
    // until it arrives; sending the next query at once could let the old answer pass for the new
    // one.
    chevrons().ClearAll();
    EXPECT_EQ(chevrons().queries.count, 0u) << "the queue empties at once";
    chevrons().AddRouteQuery(later, later);
    chevrons().Update();
    EXPECT_EQ(chevrons().state, 3u) << "the route is still pending";
    EXPECT_EQ(aiInput.GetCount(), 1);
    chevrons().route.route = Route({0, 1});
    chevrons().route.status.state = RequestStatus::kDone;
    chevrons().Update();
    EXPECT_EQ(chevrons().state, 0u);
    EXPECT_TRUE(Shapes().empty()) << "a route that lands after the clear is thrown away";
    EXPECT_EQ(chevrons().route.route.count, 0u);
    EXPECT_EQ(chevrons().route.status.state, 0u);
    EXPECT_EQ(aiInput.GetCount(), 1) << "not in the call that ends the drain";
    chevrons().Update();
    ASSERT_EQ(aiInput.GetCount(), 2) << "the query queued during the drain goes out next";
    AIQueryRouteCommand posted;
    std::memcpy(static_cast<void*>(&posted), aiInput.GetEntry(1).data, sizeof posted);
    EXPECT_EQ(posted.start[0], 7.0f);
}

TEST_F(ChevronTest, ClearingWhileIdleReturnsToIdleOnTheNextCall)
{
    // Clearing does not look at whether a request is out, so even an idle manager passes through
    // draining and spends one Update on it.
    chevrons().ClearAll();
    EXPECT_EQ(chevrons().state, 3u);
    chevrons().Update();
    EXPECT_EQ(chevrons().state, 0u);
    EXPECT_EQ(aiInput.GetCount(), 0);
}

TEST(RouteQueryListTest, RemoveAtMovesTheLaterEntriesDownAndAnswersTheIndexBefore)
{
    struct Case
    {
        uint32_t count;
        int32_t index;
        int32_t answer;
        std::vector<float> left; // from.x of the entries that stay
    };
    // In the last case entry 5 holds 10 + 5 = 15, so 15 is missing from the eleven that stay. The
    // answer is index - 1, hence -1 for the first entry: a forward loop that adds one lands on the
    // entry that moved into the gap.
    const Case cases[] = {
        {1, 0, -1, {}},
        {3, 0, -1, {11.0f, 12.0f}},
        {3, 1, 0, {10.0f, 12.0f}},
        {3, 2, 1, {10.0f, 11.0f}},
        {12, 5, 4, {10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 16.0f, 17.0f, 18.0f, 19.0f, 20.0f, 21.0f}},
    };
    for (const Case& c : cases)
    {
        RouteQueryList list;
        for (uint32_t i = 0; i < c.count; ++i)
        {
            const float from[3] = {10.0f + float(i), 1.0f, 2.0f};
            // to[2] is kept 10 above from[0], so the check below notices a move that carries over
            // only part of an entry.
            const float to[3] = {3.0f, 4.0f, 20.0f + float(i)};
            ASSERT_TRUE(list.Append(from, to));
        }
        EXPECT_EQ(list.RemoveAt(c.index), c.answer);
        ASSERT_EQ(list.count, uint32_t(c.left.size()));
        for (size_t i = 0; i < c.left.size(); ++i)
        {
            EXPECT_EQ(list.entries[i].from[0], c.left[i]) << c.count << "/" << c.index << " entry " << i;
            EXPECT_EQ(list.entries[i].to[2], c.left[i] + 10.0f) << "the whole entry moves";
        }
    }
    RouteQueryList full;
    const float p[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_TRUE(full.Append(p, p));
    EXPECT_FALSE(full.Append(p, p)) << "a thirteenth query is refused";
    EXPECT_EQ(full.count, 12u);
}

TEST(RouteResultTest, ClearKeepsTheSpareWordAndTheNodeEntries)
{
    RouteResult r{};
    r.status.state = RequestStatus::kDone;
    r.status.result = 0x123456789LL;
    const uint32_t spare = 0xA5A5F00Du;
    // The spare word is reached by its byte offset within the status. Clear must leave it as it
    // was, so it cannot simply zero the whole block.
    std::memcpy(reinterpret_cast<uint8_t*>(&r.status) + 4, &spare, 4);
    r.route.segments[0] = 17;
    r.route.segments[127] = 99;
    r.route.count = 2;
    r.route.currentNode = 4;
    r.route.goalNode = 5;
    r.route.result = RoutePath::kFound;
    r.Clear();
    uint32_t after = 0;
    std::memcpy(&after, reinterpret_cast<const uint8_t*>(&r.status) + 4, 4);
    EXPECT_EQ(after, 0xA5A5F00Du);
    EXPECT_EQ(r.status.state, 0u);
    EXPECT_EQ(r.status.result, 0);
    EXPECT_EQ(r.route.count, 0u);
    EXPECT_EQ(r.route.result, 0u);
    EXPECT_EQ(uint16_t(r.route.currentNode), 0xFFFFu);
    EXPECT_EQ(uint16_t(r.route.goalNode), 0xFFFFu);
    // Old segments survive a clear, so readers have to go by the count and not by what the array
    // holds.
    EXPECT_EQ(r.route.segments[0], 17u);
    EXPECT_EQ(r.route.segments[127], 99u);
    // 128 segments of two bytes make 256; the count, the result and the two node indices add the
    // other 12.
    EXPECT_EQ(sizeof(RoutePath), 268u);
    EXPECT_EQ(offsetof(RouteResult, route), 16u);
}

TEST(WorldShapeRecordTest, SetCopiesTheCurveAndMeasuresItByTenChords)
{
    struct Case
    {
        Vector4 a, b, c, d;
        float length;
    };
    // Rows run from the cubic term down to the constant, so the first case is x = 10t, a straight
    // 10 m. The parabola's true length is about 5.1986, which is 0.002 more than ten chords give
    // and outside the tolerance, so another sample count or an exact integral would fail.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {10, 0, 0, 0}, {0, 0, 0, 0}, 10.0f},
        // P(t) = (4t, 3t^2, 0) + (1, 2, 3): ten chords of a parabola.
        {{0, 0, 0, 0}, {0, 3, 0, 0}, {4, 0, 0, 0}, {1, 2, 3, 1}, 5.1964884f},
    };
    for (const Case& c : cases)
    {
        Vector4 shape[8] = {c.a, c.b, c.c, c.d, {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
        WorldShapeRecord r{};
        r.Set(shape, {0.0f, 1.0f, 0.0f, 0.5f}, 2);
        EXPECT_NEAR(r.length, c.length, 1e-4f);
        EXPECT_EQ(r.kind, 2u);
        EXPECT_EQ(r.sideNormal.y, 1.0f);
        EXPECT_EQ(r.sideNormal.w, 0.5f);
        EXPECT_EQ(r.curve[2].x, c.c.x);
        EXPECT_EQ(r.curve[3].w, c.d.w);
        EXPECT_EQ(r.carried[0].x, 1.0f);
        EXPECT_EQ(r.carried[3].w, 16.0f);
    }
}

TEST_F(ChevronTest, TheSideOfALineIsDecidedInTheGroundPlane)
{
    RoadEnd a, b;
    a.position = {0.0f, 0.0f, -10.0f, 1.0f};
    b.position = {0.0f, 0.0f, 10.0f, 1.0f};
    a.direction = b.direction = {0.0f, 0.0f, 1.0f, 0.0f};
    // The ends lie on x = 0 and point along z, so their edges are at x = 2 and x = -2, and only
    // the x offset of the side point can choose between them.
    a.halfWidth = b.halfWidth = 2.0f;
    // A side point 1 m to +x but 100 m up: the line keeps to the +x edges.
    chevrons().BuildChevronShape({0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 100.0f, 0.0f, 1.0f}, a, b, 0);
    const std::vector<WorldShapeRecord> shapes = Shapes();
    ASSERT_EQ(shapes.size(), 1u);
    ExpectNear3(shapes[0].Evaluate(0.0f), 2.0f, 0.0f, -10.0f, "the +x edge");
}

// A game-mode definition with the four colour fields, laid out as a loaded bundle holds it.
TEST_F(ChevronTest, TheGameModesColoursFollowTheLocalSide)
{
    // One block holds all the parts: colour values at the start, the definition with its field
    // records right behind it at 0x400, and the resource entry at 0x600.
    uint8_t* base = memory.New<uint8_t>(0x800);
    const VastrelFieldRecord fields[] = {
        {ChevronManager::kCopFirstColourField, 18, 1, 0, 16},
        {ChevronManager::kCopSecondColourField, 18, 1, 16, 16},
        {ChevronManager::kRacerFirstColourField, 18, 1, 32, 16},
        {ChevronManager::kRacerSecondColourField, 18, 1, 48, 16},
    };
    auto* definition = reinterpret_cast<VastrelDefinition*>(base + 0x400);
    auto* placed = reinterpret_cast<VastrelFieldRecord*>(base + 0x400 + sizeof(VastrelDefinition));
    std::memcpy(placed, fields, sizeof fields);
    definition->fields = placed;
    definition->fieldCount = 4;
    auto* entry = reinterpret_cast<ResourceEntry*>(base + 0x600);
    // The entry keeps the address in 32 bits, so the block must lie where its address fits into
    // them.
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(definition));
    entry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + sizeof fields);
    const float colours[16] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f,
                               0.9f, 1.0f, 0.15f, 0.25f, 0.35f, 0.45f, 0.55f, 0.65f};
    std::memcpy(base, colours, sizeof colours);
    VastrelInstance record{};
    record.definition.entry = entry;
    record.definition.offset = 0;
    record.data = base;
    chevrons().SetupChevronColours(&record, true);
    chevrons().SetupChevronColours(&record, false);
    chevrons().SetupChevronColours(nullptr, false);
    const auto sent = CommandsOf<WorldChevronShaderVectorsCommand>(*world, kWorldChevronShaderVectors);
    ASSERT_EQ(sent.size(), 2u) << "nothing without a definition";
    EXPECT_EQ(sent[0].vectors[0].x, 0.1f);
    EXPECT_EQ(sent[0].vectors[1].w, 0.8f);
    EXPECT_EQ(sent[1].vectors[0].x, 0.9f);
    EXPECT_EQ(sent[1].vectors[1].x, 0.35f);
}

TEST_F(ChevronTest, AnUnknownStateFallsBackToIdle)
{
    const float from[3] = {1.0f, 2.0f, 3.0f};
    chevrons().AddRouteQuery(from, from);
    // 7 is none of the four states. The reset takes a whole call, so the queued query stays for
    // the next Update.
    chevrons().state = 7;
    chevrons().Update();
    EXPECT_EQ(chevrons().state, 0u);
    EXPECT_EQ(aiInput.GetCount(), 0) << "no request on the reset";
    EXPECT_EQ(chevrons().queries.count, 1u);
}

TEST_F(ChevronTest, InitLeavesAnEmptyManagerWithTheRouteWordsCleared)
{
    ChevronManager m;
    // Init has to reset a manager that was already in use, so the fields are filled with leftovers
    // first.
    m.state = 2;
    m.queries.count = 5;
    m.overrides.count = 3;
    m.route.route.currentNode = 4;
    m.Init(module.get());
    EXPECT_EQ(m.state, 0u);
    EXPECT_EQ(m.queries.count, 0u);
    EXPECT_EQ(m.overrides.count, 0u);
    EXPECT_EQ(m.route.route.count, 0u);
    EXPECT_EQ(uint16_t(m.route.route.currentNode), 0xFFFFu);
    EXPECT_EQ(uint16_t(m.route.route.goalNode), 0xFFFFu);
    EXPECT_EQ(m.route.status.state, 0u);
    EXPECT_EQ(RoutePath::kSegments, 128u);
}

TEST_F(ChevronTest, TheNearerEndIsTheLastPointOnATie)
{
    const RoadPoint points[3] = {Point(0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f), Point(5.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f),
                                 Point(10.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f)};
    EXPECT_EQ(&NearestRoadEndPoint(points, 3, {1.0f, 0.0f, 0.0f, 1.0f}), &points[0]);
    EXPECT_EQ(&NearestRoadEndPoint(points, 3, {9.0f, 0.0f, 0.0f, 1.0f}), &points[2]);
    // The middle point is the closest of the three but is not a candidate. Both ends are equally
    // far (25 + 49 = 74 squared), so the last one wins.
    EXPECT_EQ(&NearestRoadEndPoint(points, 3, {5.0f, 0.0f, 7.0f, 1.0f}), &points[2]);
    EXPECT_EQ(&NearestRoadEndPoint(points, 2, {2.5f, 3.0f, 0.0f, 1.0f}), &points[1]) << "equal: the last";
    // Moving 0.1 m off the middle breaks the tie: 2.4 m to the first point against 2.6 m to the
    // last, with the same height difference for both.
    EXPECT_EQ(&NearestRoadEndPoint(points, 2, {2.4f, 3.0f, 0.0f, 1.0f}), &points[0]);
    EXPECT_EQ(&NearestRoadEndPoint(points + 1, 1, {-50.0f, 0.0f, 0.0f, 1.0f}), &points[1]) << "a single point";
}
} // namespace
