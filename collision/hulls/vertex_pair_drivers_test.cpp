/*
 * Checks each vertex pair driver against a loop written out by hand. A driver and a chain start
 * from the same seed; the chain runs the per-pair stages in the expected visiting order and
 * records a pair when its separation rises, and both must end with identical bits. The remaining
 * tests use fixed shapes for what random runs may miss: skipped identifiers, the force flag, an
 * axis found from the second shape, an empty first fan, and reuse of the second hull's fan. A
 * driver updates its outputs in place, so each comparison needs a freshly seeded result.
 */
#include "collision/hulls/vertex_pair_drivers.h"

#include <gtest/gtest.h>

#include <vector>

#include "collision/hulls/hull_vertex_axes.h"
#include "collision/hulls/separating_axis_test_support.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// What a driver leaves behind.
struct DriverResult
{
    Vector4 best;
    // The start values 77 and 88 stand for "nothing recorded". They differ from the corners and
    // half-edges the skip test passes in, so a stray write by a driver that should have skipped
    // shows up.
    uint32_t halfEdge = 77;
    uint32_t vertex = 88;
    uint8_t improved = 0;

    explicit DriverResult(const Vector4& seed) : best(seed) {}

    // The pair (h, id) run by hand: recorded when it raised the separation.
    template <class Stages> void Chain(uint32_t h, uint32_t id, Stages stages)
    {
        // The separation is copied first because the stages overwrite best in place. The
        // comparison after them is strict, so a pair that only equals the running separation is
        // not recorded.
        const float start = best.w;
        stages(best);
        if (best.w > start)
        {
            halfEdge = h;
            vertex = id;
            improved = 1;
        }
    }
};

::testing::AssertionResult SameResult(const DriverResult& got, const DriverResult& want)
{
    // Compared by bits and not within a tolerance: driver and chain run the same stages in the
    // same order, so even a rounding difference means that the order or the inputs differ.
    if (!SameBits(got.best, want.best))
        return SameBits(got.best, want.best);
    if (got.halfEdge != want.halfEdge || got.vertex != want.vertex || got.improved != want.improved)
        return ::testing::AssertionFailure()
               << "recorded (" << got.halfEdge << ", " << got.vertex << ", " << int(got.improved)
               << "), want (" << want.halfEdge << ", " << want.vertex << ", " << int(want.improved) << ")";
    return ::testing::AssertionSuccess();
}

// The corners, ends or vertices each feature visits, in order.
struct Visit
{
    // For boxes, value packs up to three corner numbers of three bits each, the first in the
    // lowest bits. 1 | 3 << 3 | 7 << 6 names corners 1, 3 and 7.
    uint32_t value, kind;
    std::vector<uint32_t> order;
};

TEST(VertexPairDrivers, EachDriverIsTheChainOfItsPairsInOrder)
{
    const TestHull cube = TestHull::Cube();
    const Matrix44Affine identity = Identity();
    ShapeDice dice(126);
    const Visit segmentVisits[] = {{0, 0, {0}}, {1, 0, {1}}, {0, 1, {0, 1}}, {1, 4, {0, 1}}};
    // In each entry the first corner visited is the AND of the corners named, and the bits that
    // vary are then added. Corners 1, 3 and 7 share bit 1 and vary in bits 2 and 4, which gives 1,
    // 3, 5, 7: corner 5 is visited though value does not name it.
    const Visit boxVisits[] = {
        {5, 0, {5}},
        {0 | 1 << 3, 1, {0, 1}},
        {6 | 7 << 3, 1, {6, 7}},
        {2 | 6 << 3, 1, {2, 6}},
        {0 | 2 << 3 | 4 << 6, 2, {0, 2, 4, 6}},
        {1 | 3 << 3 | 7 << 6, 2, {1, 3, 5, 7}},
        {4 | 5 << 3 | 7 << 6, 2, {4, 5, 6, 7}}, // sign bits, + first free axis, + second, + both
    };
    // Edge 0 is the case that wraps: the corner before 0 is 2, so the order is 2, 0 and not 0, 2.
    const Visit triangleVisits[] = {{1, 0, {1}}, {0, 1, {2, 0}}, {2, 1, {1, 2}}, {0, 2, {0, 1, 2}}};
    int severalRaised = 0;
    for (int trial = 0; trial < 60; ++trial)
    {
        const uint32_t v = uint32_t(trial) % 8;
        // The drivers take the hull vertex as the head of h, so the twin of v's own edge is used:
        // it ends in v. Over the trials v runs through all eight cube corners.
        const uint32_t h = ConvexHull::Twin(cube.VertexEdge(v));
        const TestFan fan(cube.hull(), h);
        // Every third trial starts from a real axis with a random separation instead of the lowest
        // best, so the runs also cover pairs that fail to beat the seed.
        const Vector4 seed = trial % 3 ? LowestBest() : Vector4{0, 0, 1, float(dice.Uniform(-1, 1))};
        const SegmentFeatures segment = dice.Segment();
        for (const Visit& visit : segmentVisits)
        {
            DriverResult driver(seed), chain(seed);
            // Skip is 9, which is neither end 0 nor end 1, so with force 0 no end is left out.
            PairAxesHullVertexSegment(segment, fan.fan, identity, h, 0, 9, visit.value, visit.kind,
                                      driver.halfEdge, driver.vertex, driver.best, driver.improved);
            for (uint32_t end : visit.order)
                chain.Chain(h, end,
                            [&](Vector4& b)
                            { HullVertexAxesVsSegmentEnd(fan.fan, segment, identity, h, end, b); });
            EXPECT_TRUE(SameResult(driver, chain)) << "segment kind " << visit.kind;
        }
        const BoxFeatures box = dice.Box();
        for (const Visit& visit : boxVisits)
        {
            DriverResult driver(seed), chain(seed);
            // Force is 1 here because a skip of 9 would not do for a box: the identifier is
            // compared AND 7, and 9 AND 7 is 1, which would drop corner 1.
            PairAxesHullVertexBox(box, fan.fan, identity, h, 1, 0, visit.value, visit.kind, driver.halfEdge,
                                  driver.vertex, driver.best, driver.improved);
            int raised = 0;
            for (uint32_t corner : visit.order)
            {
                const float before = chain.best.w;
                chain.Chain(h, corner,
                            [&](Vector4& b)
                            { HullVertexAxesVsBoxCorner(fan.fan, box, identity, h, corner, b); });
                raised += chain.best.w > before;
            }
            severalRaised += raised > 1;
            EXPECT_TRUE(SameResult(driver, chain)) << "box value " << visit.value << " kind " << visit.kind;
        }
        const TriangleFeatures triangle = dice.Triangle();
        for (const Visit& visit : triangleVisits)
        {
            DriverResult driver(seed), chain(seed);
            PairAxesHullVertexTriangle(triangle, fan.fan, identity, h, 0, 9, visit.value, visit.kind,
                                       driver.halfEdge, driver.vertex, driver.best, driver.improved);
            for (uint32_t corner : visit.order)
                chain.Chain(h, corner,
                            [&](Vector4& b)
                            { HullVertexAxesVsTriangleCorner(fan.fan, triangle, identity, h, corner, b); });
            EXPECT_TRUE(SameResult(driver, chain)) << "triangle kind " << visit.kind;
        }
    }
    // The runs must reach the case of a later pair raising the separation again.
    EXPECT_GT(severalRaised, 0);
}

TEST(VertexPairDrivers, TheHullFormVisitsVerticesOfTheSecondHull)
{
    const TestHull cube = TestHull::Cube();
    const TestHull octa = TestHull::Octahedron();
    ShapeDice dice(1126);
    int improved = 0;
    for (int trial = 0; trial < 40; ++trial)
    {
        Vector4 axes[3];
        dice.Frame(axes);
        Matrix44Affine t;
        t.rows[0] = axes[0];
        t.rows[1] = axes[1];
        t.rows[2] = axes[2];
        t.rows[3] = dice.Place(4);
        const uint32_t h = ConvexHull::Twin(cube.VertexEdge(uint32_t(trial) % 8));
        const TestFan fan(cube.hull(), h);
        const uint32_t g = uint32_t(trial) % octa.hull()->halfEdgesCount;
        // The half-edges around g's face, starting with g itself. The loop pushes before it steps
        // and stops on returning to g, so each appears once and in the order the driver must
        // follow.
        std::vector<uint32_t> face;
        for (uint32_t k = g;;)
        {
            face.push_back(k);
            k = octa.hull()->Next(k);
            if (k == g)
                break;
        }
        const Visit visits[] = {{g, 0, {g}}, {g, 1, {g, g ^ 1u}}, {g, 2, face}};
        for (const Visit& visit : visits)
        {
            // The second fan starts empty for each visit, so the driver has to fill it itself and
            // cannot profit from an earlier run.
            TestFan other(octa.hull());
            DriverResult driver(LowestBest()), chain(LowestBest());
            PairAxesHullVertexHull(other.fan, fan.fan, t, h, 0, kNoIndex, visit.value, visit.kind,
                                   driver.halfEdge, driver.vertex, driver.best, driver.improved);
            for (uint32_t k : visit.order)
            {
                // The chain builds a new fan for every vertex, so its result does not depend on
                // the refill logic that the driver uses.
                TestFan own(octa.hull());
                own.fan.BuildRotated(k, t);
                chain.Chain(h, k,
                            [&](Vector4& b) { HullVertexAxesVsHullVertex(fan.fan, own.fan, t, h, k, b); });
            }
            EXPECT_TRUE(SameResult(driver, chain)) << "kind " << visit.kind;
            improved += driver.improved;
        }
    }
    // There are 120 runs, 40 trials of three visits. Without this check the test would also pass
    // if driver and chain agreed on finding nothing.
    EXPECT_GT(improved, 20);
}

TEST(VertexPairDrivers, SkippedVerticesChangeNothing)
{
    const TestHull cube = TestHull::Cube();
    const Matrix44Affine identity = Identity();
    const uint32_t h = ConvexHull::Twin(cube.VertexEdge(7));
    const TestFan fan(cube.hull(), h);
    SegmentFeatures segment;
    // Segment end 0, box corner 0 and triangle corner 0 all lie at (3, 3, 3), beyond the cube's
    // corner (1, 1, 1), so a pair that is visited must raise the lowest best.
    segment.SetFromEndPoints(Point(3, 3, 3), Point(4, 5, 6));
    BoxFeatures box;
    box.Build(Point(4, 4, 4), Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1), Splat(1), Splat(1), Splat(1));
    TriangleFeatures triangle;
    triangle.Build(Point(3, 3, 3), Point(5, 3, 3), Point(3, 5, 3));
    struct Case
    {
        const char* what;
        uint8_t force;
        bool visited;
        std::function<void(DriverResult&, uint8_t)> run;
    } cases[] = {
        {"segment end 1, skip 1", 0, false,
         [&](DriverResult& r, uint8_t force)
         {
             PairAxesHullVertexSegment(segment, fan.fan, identity, h, force, 0, 0, 0, r.halfEdge, r.vertex,
                                       r.best, r.improved);
         }},
        {"box corner 0, skip 8", 0, false,
         [&](DriverResult& r, uint8_t force)
         {
             // Skip is 8 to exercise the mask: 8 AND 7 is 0, so it matches corner 0.
             PairAxesHullVertexBox(box, fan.fan, identity, h, force, 8, 0, 0, r.halfEdge, r.vertex, r.best,
                                   r.improved);
         }},
        {"triangle corner 0, skip 0", 0, false,
         [&](DriverResult& r, uint8_t force)
         {
             PairAxesHullVertexTriangle(triangle, fan.fan, identity, h, force, 0, 0, 0, r.halfEdge, r.vertex,
                                        r.best, r.improved);
         }},
    };
    for (const Case& c : cases)
    {
        DriverResult skipped(LowestBest());
        c.run(skipped, 0);
        EXPECT_TRUE(SameBits(skipped.best, LowestBest())) << c.what;
        EXPECT_EQ(skipped.halfEdge, 77u) << c.what;
        EXPECT_EQ(skipped.vertex, 88u) << c.what;
        EXPECT_EQ(skipped.improved, 0) << c.what;
        // The force flag visits it all the same.
        DriverResult forced(LowestBest());
        c.run(forced, 1);
        EXPECT_EQ(forced.improved, 1) << c.what;
        EXPECT_EQ(forced.halfEdge, h) << c.what;
        EXPECT_EQ(forced.vertex, 0u) << c.what;
    }

    // The hull form matches the skip half-edge by its head: any half-edge into the same vertex.
    Matrix44Affine moved = identity;
    moved.rows[3] = {4, 4, 4, 0};
    const uint32_t g = ConvexHull::Twin(cube.VertexEdge(0));
    // Twin(g) leaves vertex 0, so the half-edge before it around its face ends there. That gives a
    // second half-edge with the same head but another index.
    const uint32_t sameHead = cube.hull()->Prev(ConvexHull::Twin(g)); // another edge into vertex 0
    ASSERT_NE(sameHead, g);
    ASSERT_EQ(cube.hull()->Head(sameHead), cube.hull()->Head(g));
    TestFan other(cube.hull());
    DriverResult skipped(LowestBest());
    // Visits g while skipping sameHead. Comparing the two indices would miss the match; only
    // comparing head vertices finds it.
    PairAxesHullVertexHull(other.fan, fan.fan, moved, h, 0, sameHead, g, 0, skipped.halfEdge, skipped.vertex,
                           skipped.best, skipped.improved);
    EXPECT_TRUE(SameBits(skipped.best, LowestBest()));
    EXPECT_EQ(skipped.improved, 0);
    EXPECT_EQ(other.fan.count, 0u); // not even filled
    DriverResult visited(LowestBest());
    PairAxesHullVertexHull(other.fan, fan.fan, moved, h, 1, sameHead, g, 0, visited.halfEdge, visited.vertex,
                           visited.best, visited.improved);
    EXPECT_EQ(visited.improved, 1);
    // The record holds the half-edge that was visited, not the skip half-edge that shares its
    // head.
    EXPECT_EQ(visited.vertex, g);
}

TEST(VertexPairDrivers, AFeatureStageWinnerIsRecordedTurnedTowardsTheSecondShape)
{
    // A box face looking straight at the cube's corner (1, 1, 1) from 2 away, touching it with its
    // corner 0: only the box-first stage finds the separation 2, pointing back at the hull.
    const TestHull cube = TestHull::Cube();
    const uint32_t h = ConvexHull::Twin(cube.VertexEdge(7));
    const TestFan fan(cube.hull(), h);
    const float r3 = 0.57735027f, r2 = kRootHalf, r6 = 0.40824829f;
    // Three unit axes at right angles, with ax along the cube's diagonal. The box face on the
    // negative ax side therefore looks straight back at the corner (1, 1, 1).
    const Vector4 ax = {r3, r3, r3, 0}, ay = {r2, -r2, 0, 0}, az = {r6, r6, -2 * r6, 0};
    // q lies 2 * r3 beyond (1, 1, 1) in each coordinate, and the length of that offset is 2 * r3 *
    // sqrt(3) = 2, the separation expected below.
    const Vector4 q = {1 + 2 * r3, 1 + 2 * r3, 1 + 2 * r3, 0};
    BoxFeatures box;
    // Corner 0 has the minus sign on all three axes, so a centre at q + ax + ay + az puts corner 0
    // exactly at q.
    box.Build(Point(q.x + ax.x + ay.x + az.x, q.y + ax.y + ay.y + az.y, q.z + ax.z + ay.z + az.z), ax, ay, az,
              Splat(1), Splat(1), Splat(1));
    DriverResult r(LowestBest());
    // 99 AND 7 is 3, so this skip does not match corner 0 and the pair is visited.
    PairAxesHullVertexBox(box, fan.fan, Identity(), h, 0, 99, 0, 0, r.halfEdge, r.vertex, r.best, r.improved);
    EXPECT_TRUE(AxisNear(r.best, r3, r3, r3, 2, 1e-5));
    EXPECT_EQ(r.halfEdge, h);
    EXPECT_EQ(r.vertex, 0u);
    EXPECT_EQ(r.improved, 1);
    // A pair that raises nothing leaves an earlier record alone.
    PairAxesHullVertexBox(box, fan.fan, Identity(), h, 0, 99, 0, 0, r.halfEdge, r.vertex, r.best, r.improved);
    EXPECT_EQ(r.improved, 1);
}

TEST(VertexPairDrivers, AnEmptyFirstFanSkipsEveryPair)
{
    // With no fan directions as its target, the feature stage would admit axes outside the hull
    // vertex's cone and claim more than the real separation.
    const TestHull cube = TestHull::Cube();
    const uint32_t h = ConvexHull::Twin(cube.VertexEdge(7));
    TestFan empty(cube.hull());
    // A box turned 45 degrees about x, its lowest edge along x at z = 4, 3 above the cube's top:
    // the axis from that edge to the corner (1, 1, 1) claims sqrt(10).
    BoxFeatures box;
    // With half extents of 1 the turned box reaches sqrt(2) below its centre, which puts the
    // lowest edge at z = 4. Corner 0 is that edge's end at (-1, 0, 4).
    box.Build(Point(0, 0, 4 + std::sqrt(2.0)), Point(1, 0, 0), Point(0, kRootHalf, kRootHalf),
              Point(0, -kRootHalf, kRootHalf), Splat(1), Splat(1), Splat(1));
    Vector4 unguarded = LowestBest();
    // Calls the stage directly to show what the driver has to prevent. (2, 1, -3) is the cube
    // corner (1, 1, 1) minus box corner 0. The nearest edge point is (1, 0, 4), so the distance is
    // sqrt(1 + 9), about 3.16, while the real gap is 3.
    SeparatingAxisBoxCornerFan(box, empty.fan, 0, Point(2, 1, -3), unguarded);
    EXPECT_GT(unguarded.w, 3.1f);
    DriverResult r(LowestBest());
    PairAxesHullVertexBox(box, empty.fan, Identity(), h, 0, 99, 0, 0, r.halfEdge, r.vertex, r.best,
                          r.improved);
    EXPECT_TRUE(SameBits(r.best, LowestBest()));
    EXPECT_EQ(r.improved, 0);
}

TEST(VertexPairDrivers, TheHullFormRefillsTheSecondFanOnlyForANewVertex)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    const Matrix44Affine identity = Identity();
    Matrix44Affine moved = identity;
    moved.rows[3] = {4, 0, 0, 0};
    const uint32_t h = ConvexHull::Twin(cube.VertexEdge(7));
    const TestFan fan(&hull, h);
    const uint32_t g = ConvexHull::Twin(cube.VertexEdge(0));
    // The second fan starts out holding vertex 5, so the edge visit below cannot pass by leaving
    // it as it was.
    TestFan other(&hull, ConvexHull::Twin(cube.VertexEdge(5)));
    DriverResult r(LowestBest());
    // An edge: both ends, refilled for each; the fan ends at the second.
    PairAxesHullVertexHull(other.fan, fan.fan, moved, h, 0, kNoIndex, g, 1, r.halfEdge, r.vertex, r.best,
                           r.improved);
    // The key is the half-edge the fan was last filled from. Head(g) is visited first and head(g
    // XOR 1) second, so the second one remains, with the three edges that meet at a cube corner.
    EXPECT_EQ(other.fan.key, g ^ 1u);
    EXPECT_EQ(other.fan.count, 3u);
    // The same vertex again through another half-edge: the fan and its key stay.
    const uint32_t sameHead = hull.Prev(g);
    ASSERT_EQ(hull.Head(sameHead), hull.Head(g ^ 1u));
    const Vector4 first = other.entries[0];
    PairAxesHullVertexHull(other.fan, fan.fan, moved, h, 0, kNoIndex, sameHead, 0, r.halfEdge, r.vertex,
                           r.best, r.improved);
    // A refill would have set the key to sameHead, so the unchanged key shows that the fan was
    // matched by vertex and reused.
    EXPECT_EQ(other.fan.key, g ^ 1u);
    EXPECT_TRUE(SameBits(other.entries[0], first));
}
} // namespace
