/*
 * Checks AIPath on small hand-built paths whose lengths, offsets and heights can be worked out on
 * paper. Bent() serves the flat queries that need only the points, while the graph helpers and
 * OnTheLine add road nodes with heights and room for the calls that also take AIData. Points refer
 * to nodes by index, so a node edited in the middle of a test changes what later calls on the same
 * path return. Several tests build up their state in this way, and their expectations hold only in
 * the order written.
 */
#include "ai/ai_path.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_test_support.h"

namespace ai_path_test
{
// The node defaults to -1 for a point that has none; 0 would not do, as it is the index of a real
// node.
AIPathPoint Point(float x, float z, float tx = 0.0f, float tz = 0.0f, int16_t node = -1)
{
    return AIPathPoint{x, z, tx, tz, node, 0.0f, 0};
}

// A bent path: (2, 1) -> (2, 11) -> (10, 17) -> (10, 37): pieces of 10, 10 and 20 m.
AIPath Bent()
{
    // The second piece runs (8, 6), a 6-8-10 triangle, so its direction is exactly (0.8, 0.6).
    // Tangents stay zero, which keeps each Hermite piece on its straight chord.
    AIPath p = {};
    p.points[0] = Point(2.0f, 1.0f);
    p.points[1] = Point(2.0f, 11.0f);
    p.points[2] = Point(10.0f, 17.0f);
    p.points[3] = Point(10.0f, 37.0f);
    p.count = 4;
    return p;
}

TEST(AIPath, RefillIsWantedWhenShortOrStillOnTheNodes)
{
    AIPath p = {};
    struct Case
    {
        int32_t count;
        uint8_t firstMoved;
        bool refill;
    };
    // The counts sit on both sides of two limits. At 7 even a moved first point does not prevent a
    // refill, from 8 to 31 only an unmoved one asks for it, and at 32 neither does.
    const Case cases[] = {{0, 0, true},   {7, 1, true},   {8, 1, false}, {8, 0, true},
                          {31, 0, true}, {32, 0, false}, {31, 1, false}};
    for (const Case& c : cases)
    {
        p.count = c.count;
        // Despite its name the field is a flag and not metres: 1 marks a point that has been moved
        // aside.
        p.points[0].offset = c.firstMoved;
        EXPECT_EQ(p.NeedsRefill(), c.refill) << c.count << " " << int(c.firstMoved);
    }
    p.Clear();
    EXPECT_EQ(p.count, 0);
}

TEST(AIPath, PiecesAtADistance)
{
    const AIPath p = Bent();
    struct Case
    {
        float d;
        int32_t piece;
        float fraction;
    };
    // A distance that falls on a joint belongs to the piece before it, so 10 m is piece 0 at
    // fraction 1. Inside a piece the fraction is the rest over its length: (30 - 20) / 20 = 0.5.
    // Past the end the index is that of the last point, 3, which has no point after it to blend
    // with.
    const Case cases[] = {{-1.0f, 0, 0.0f}, {0.0f, 0, 0.0f},  {4.0f, 0, 0.4f},  {10.0f, 0, 1.0f},
                          {12.5f, 1, 0.25f}, {30.0f, 2, 0.5f}, {40.0f, 2, 1.0f}, {41.0f, 3, 0.0f}};
    for (const Case& c : cases)
    {
        // No case expects -1, so a call that failed to write the fraction would show.
        float fraction = -1.0f;
        EXPECT_EQ(p.FindPieceAtDistance(c.d, fraction), c.piece) << c.d;
        EXPECT_FLOAT_EQ(fraction, c.fraction) << c.d;
    }
    AIPath one = {};
    one.points[0] = Point(5.0f, 6.0f);
    one.count = 1;
    float fraction = 0.0f;
    EXPECT_EQ(one.FindPieceAtDistance(3.0f, fraction), 0);
    float x = 0.0f, z = 0.0f;
    ASSERT_TRUE(one.PointAtDistance(x, z, 3.0f));
    EXPECT_EQ(x, 5.0f);
    EXPECT_EQ(z, 6.0f);
    // The count alone decides: points[0] still holds (5, 6), yet the path is now empty.
    one.count = 0;
    EXPECT_FALSE(one.PointAtDistance(x, z, 3.0f));
}

TEST(AIPath, PointsFollowTheHermitePieceAndStopAtTheEnd)
{
    AIPath p = Bent();
    p.points[0].tangentX = 4.0f;
    p.points[0].tangentZ = 8.0f;
    p.points[1].tangentX = -2.0f;
    p.points[1].tangentZ = 12.0f;
    float x = 0.0f, z = 0.0f;
    // Distances run along the straight chords, not the curve: 5 m of a 10 m chord is t = 0.5
    // however the tangents bend the piece. The sums below give (2.75, 5.5).
    ASSERT_TRUE(p.PointAtDistance(x, z, 5.0f));
    // t = 0.5: h00 = h01 = 0.5, h10 = 0.125, h11 = -0.125.
    EXPECT_FLOAT_EQ(x, 0.5f * 2.0f + 0.125f * 4.0f + 0.5f * 2.0f - 0.125f * -2.0f);
    EXPECT_FLOAT_EQ(z, 0.5f * 1.0f + 0.125f * 8.0f + 0.5f * 11.0f - 0.125f * 12.0f);
    ASSERT_TRUE(p.PointAtDistance(x, z, 500.0f));
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(z, 37.0f);

    // In 3-D the height runs between the two points' nodes and the direction between their
    // tangents.
    ai_test::Graph graph;
    const float xs[] = {0.0f, 0.0f, 0.0f, 0.0f};
    AIData& data = *graph.Chain(xs, 4);
    data.nodes.Get()[1].y = 4.0f;
    data.nodes.Get()[2].y = 8.0f;
    data.nodes.Get()[3].y = 2.0f;
    p.points[1].node = 1;
    p.points[2].node = 2;
    p.points[3].node = 3;
    p.points[2].tangentX = 0.0f;
    p.points[2].tangentZ = 2.0f;
    KoMathVPU::Vector4 position{}, direction{};
    // 12.5 m is a quarter into the second piece, so y is 5. The direction blends the two tangents
    // linearly to (-1.5, 9.5) and is then normalised; it stays flat although the road climbs.
    ASSERT_TRUE(p.PointAtDistance3D(data, position, 12.5f, &direction));
    EXPECT_FLOAT_EQ(position.y, 4.0f + 0.25f * 4.0f);
    const float dx = -2.0f + 0.25f * 2.0f, dz = 12.0f + 0.25f * (2.0f - 12.0f);
    EXPECT_FLOAT_EQ(direction.x, dx / std::sqrt(dx * dx + dz * dz));
    EXPECT_FLOAT_EQ(direction.z, dz / std::sqrt(dx * dx + dz * dz));
    EXPECT_EQ(direction.y, 0.0f);
    // Node 0 is a node like any other.
    data.nodes.Get()[0].y = -6.0f;
    p.points[0].node = 0;
    // Halfway between heights -6 and 4 is -1; treating index 0 as no node would lose the -6.
    ASSERT_TRUE(p.PointAtDistance3D(data, position, 5.0f, nullptr));
    EXPECT_FLOAT_EQ(position.y, -1.0f);
    p.points[3].tangentX = 3.0f;
    p.points[3].tangentZ = 4.0f;
    ASSERT_TRUE(p.PointAtDistance3D(data, position, 99.0f, &direction));
    EXPECT_EQ(position.x, 10.0f);
    EXPECT_EQ(position.y, 2.0f);
    EXPECT_FLOAT_EQ(direction.x, 0.6f);
    EXPECT_FLOAT_EQ(direction.z, 0.8f);
}

TEST(AIPath, NearnessDirectionAndBlocking)
{
    const AIPath p = Bent();
    // The distance is taken to the points, not to the pieces, and the radius itself still counts.
    // (2, 13) is 2 m from the point (2, 11) but only 1.6 m from the second piece, so a test
    // against pieces would accept 1.9.
    EXPECT_TRUE(p.IsPointNear(2.0f, 13.0f, 2.0f));
    EXPECT_FALSE(p.IsPointNear(2.0f, 13.0f, 1.9f));
    EXPECT_FALSE(p.IsPointNear(10.0f, 37.0f, 1.0f)) << "the last point does not count";
    KoMathVPU::Vector4 d{};
    // All tangents are zero here, so the direction can only come from the first two points.
    ASSERT_TRUE(p.FirstDirection(d));
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.z, 1.0f);
    // Blocking: 3 m off the second piece's middle.
    const float mx = 6.0f - 3.0f * 0.6f, mz = 14.0f + 3.0f * 0.8f;
    // The tested position is (4.2, 16.4), and the nearest spot on the path lies 15 m along it.
    EXPECT_TRUE(p.IsBlockedAt(mx, mz, 3.1f, 1000.0f));
    EXPECT_FALSE(p.IsBlockedAt(mx, mz, 2.9f, 1000.0f));
    // The length only decides which pieces are tested. The first ends at 10 m, short of 10.5, so
    // the second is tested whole, including its middle at 15 m.
    EXPECT_TRUE(p.IsBlockedAt(mx, mz, 3.1f, 10.5f)) << "the piece that reaches the length is still tested";
    EXPECT_FALSE(p.IsBlockedAt(mx, mz, 3.1f, 10.0f)) << "the first piece already reaches 10 m";
    AIPath one = {};
    one.count = 1;
    EXPECT_FALSE(one.FirstDirection(d));
    EXPECT_FALSE(one.IsBlockedAt(0.0f, 0.0f, 100.0f, 100.0f));
}

TEST(AIPath, LateralOffsetsFadeAfterTheStartAndStayWithinTheRoom)
{
    ai_test::Graph graph;
    AIData& data = *graph.Line(20);
    AIPath p = {};
    for (int32_t i = 0; i < 20; ++i)
    {
        AIRoadNode& n = data.nodes.Get()[i];
        n.room = 2.0f;
        // Starting 0.3 m off the nodes tells the outcomes apart: a point left alone keeps 0.3,
        // while a moved one is placed from its node and loses it.
        p.points[i] = Point(n.x + 0.3f, n.z, 0.0f, 5.0f, int16_t(i));
    }
    p.count = 20;
    data.nodes.Get()[3].flags = 1;
    data.nodes.Get()[4].room = 0.5f;
    p.points[5].offset = 1;
    p.ApplyLateralOffset(data, 1.5f, 50.0f, false);
    // Heading +z, the left-hand normal is -x.
    EXPECT_FLOAT_EQ(p.points[0].x, -1.5f);
    EXPECT_FLOAT_EQ(p.points[0].z, 0.0f);
    EXPECT_FLOAT_EQ(p.points[3].x, 0.3f) << "flagged node: left alone";
    EXPECT_FLOAT_EQ(p.points[4].x, -0.5f) << "clamped to the room";
    EXPECT_FLOAT_EQ(p.points[5].x, 0.3f) << "already moved: left alone";
    EXPECT_FLOAT_EQ(p.points[6].x, -1.5f * 0.9f) << "60 m: 10 m into the fade";
    EXPECT_FLOAT_EQ(p.points[10].x, -1.5f * 0.5f) << "halfway through the fade";
    // A faded-out offset still places the point on its node, so this is 0 and not the 0.3 it began
    // with.
    EXPECT_FLOAT_EQ(p.points[15].x, 0.0f) << "past the fade";
    // Moved points too when asked; a large offset never passes the room.
    p.ApplyLateralOffset(data, -9.0f, 1000.0f, true);
    // A negative offset goes right, to +x, and is held to the 2 m room. The fade would start at
    // 1000 m, far past this 190 m path.
    EXPECT_FLOAT_EQ(p.points[5].x, 2.0f);
    for (int32_t i = 0; i < 20; ++i)
        if (i != 3)
        {
            EXPECT_LE(std::fabs(p.points[i].x - data.nodes.Get()[i].x), data.nodes.Get()[i].room + 1e-6f) << i;
        }
}

// A path on a line of 12 nodes along +z, 10 m apart, each point on its node with tangent (0, 10).
struct OnTheLine
{
    // The tangent equals the step between nodes, so every Hermite piece is straight and evenly
    // paced, and t maps directly to metres. Heights rise 2 m per node, which makes a wrong piece
    // or fraction visible in y.
    OnTheLine()
    {
        data = graph.Line(12);
        for (int32_t i = 0; i < 12; ++i)
        {
            AIRoadNode& n = data->nodes.Get()[i];
            n.y = 2.0f * float(i);
            n.room = 2.0f;
            path.points[i] = Point(n.x, n.z, 0.0f, 10.0f, int16_t(i));
        }
        path.count = 12;
    }
    ai_test::Graph graph;
    AIData* data = nullptr;
    AIPath path = {};
};

TEST(AIPath, APositionProjectsOntoThePieceItLiesAcross)
{
    OnTheLine t;
    KoMathVPU::Vector4 position{}, direction{};
    t.path.ProjectPosition(*t.data, 1.5f, 23.0f, position, direction);
    EXPECT_FLOAT_EQ(position.x, 0.0f);
    EXPECT_FLOAT_EQ(position.z, 23.0f);
    EXPECT_FLOAT_EQ(position.y, 4.0f + 0.3f * 2.0f) << "node heights included";
    EXPECT_FLOAT_EQ(direction.z, 1.0f);
    // Before the first node: clamped to it.
    t.path.ProjectPosition(*t.data, 0.0f, -5.0f, position, direction);
    EXPECT_FLOAT_EQ(position.z, 0.0f);
    // Past the last: the last node and tangent.
    t.path.points[11].tangentX = 6.0f;
    // The tangent (6, 8) has length 10, which gives the 0.6 expected below.
    t.path.points[11].tangentZ = 8.0f;
    t.path.ProjectPosition(*t.data, 0.0f, 500.0f, position, direction);
    EXPECT_FLOAT_EQ(position.z, 110.0f);
    EXPECT_FLOAT_EQ(position.y, 22.0f);
    EXPECT_FLOAT_EQ(direction.x, 0.6f);
}

TEST(AIPath, DistanceAlongCountsOnlyWithinTheRoom)
{
    OnTheLine t;
    EXPECT_FLOAT_EQ(t.path.DistanceAlong(*t.data, 1.5f, 23.0f), 23.0f);
    EXPECT_FLOAT_EQ(t.path.DistanceAlong(*t.data, -2.0f, 47.0f), 47.0f) << "on the room's edge";
    EXPECT_FLOAT_EQ(t.path.DistanceAlong(*t.data, 3.0f, 23.0f), 110.0f) << "outside every room: the whole length";
    // Widening node 2 alone is enough for a position between nodes 2 and 3 to count at 3 m.
    t.data->nodes.Get()[2].room = 4.0f;
    EXPECT_FLOAT_EQ(t.path.DistanceAlong(*t.data, 3.0f, 23.0f), 23.0f);
}

TEST(AIPath, TheLateralOffsetIsMeasuredFromTheHermitePieceToTheLeft)
{
    OnTheLine t;
    EXPECT_FLOAT_EQ(t.path.LateralOffsetOf(*t.data, 1.5f, 23.0f), -1.5f) << "+x is to the right";
    EXPECT_FLOAT_EQ(t.path.LateralOffsetOf(*t.data, -0.5f, 23.0f), 0.5f);
    // Bent tangents: the piece between nodes 2 and 3 bulges; at t = 0.5 it lies at
    // x = 0.125 x 4 - 0.125 x (-4) = 1.
    t.path.points[2].tangentX = 4.0f;
    t.path.points[3].tangentX = -4.0f;
    // The position (1, 25) lies on the curve itself; measured from the chord between the nodes it
    // would read -1.
    EXPECT_FLOAT_EQ(t.path.LateralOffsetOf(*t.data, 1.0f, 25.0f), 0.0f);
    EXPECT_FLOAT_EQ(t.path.LateralOffsetOf(*t.data, 0.0f, 25.0f), 1.0f);
    // Past the last node: the last piece.
    EXPECT_FLOAT_EQ(t.path.LateralOffsetOf(*t.data, -3.0f, 130.0f), 3.0f);
    // ... measured from its end even when the piece bends beyond it.
    t.path.points[10].tangentX = 4.0f;
    t.path.points[11].tangentX = -4.0f;
    // At t = 1 both tangent terms of the Hermite sum are 0, so the end is node 11 at x = 0. The 20
    // m beyond it add nothing to the lateral offset.
    EXPECT_FLOAT_EQ(t.path.LateralOffsetOf(*t.data, -3.0f, 130.0f), 3.0f);
}
// An offset is the road's: after the path has been moved aside, positions are still measured
// from the line through the nodes, so that an offset read and an offset applied mean the same.
TEST(AIPath, TheLateralOffsetOfAMovedPathIsStillMeasuredFromTheRoad)
{
    OnTheLine t;
    t.path.ApplyLateralOffset(*t.data, 1.5f, 200.0f, true);
    ASSERT_FLOAT_EQ(t.path.points[2].x, -1.5f) << "moved 1.5 m to the left";
    // Measured from the moved points, the first case would read -1.5 instead of 0.
    const struct
    {
        float x, z, offset;
    } cases[] = {
        {0.0f, 23.0f, 0.0f},   // on the road's line
        {-1.5f, 23.0f, 1.5f},  // on the moved path
        {2.25f, 47.0f, -2.25f}, // to the right
        {-0.5f, 130.0f, 0.5f},  // past the last node
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(t.path.LateralOffsetOf(*t.data, c.x, c.z), c.offset) << c.x << ", " << c.z;
}

TEST(AIPath, AnEmptyPathHasNoPoint)
{
    ai_test::Graph g;
    const AIData& data = *g.Line(3);
    AIPath p = {};
    // The sevens are markers: a refused query leaves its output untouched, so a caller must test
    // the result before using the position.
    KoMathVPU::Vector4 position = {7.0f, 7.0f, 7.0f, 7.0f};
    EXPECT_FALSE(p.PointAtDistance3D(data, position, 0.0f, nullptr));
    EXPECT_EQ(position.x, 7.0f);
    float x = 7.0f, z = 7.0f;
    EXPECT_FALSE(p.PointAtDistance(x, z, 0.0f));
    EXPECT_EQ(x, 7.0f);
}
} // namespace ai_path_test
