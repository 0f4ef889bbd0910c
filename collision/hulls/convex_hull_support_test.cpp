#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "collision/hulls/convex_hull.h"
#include "collision/hulls/convex_hull_test_support.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;


// The half-edges leaving v in ring order, walked here from the record itself.
std::vector<uint32_t> Ring(const TestHull& shape, uint32_t v)
{
    std::vector<uint32_t> ring;
    const uint32_t first = shape.VertexEdge(v);
    uint32_t h = first;
    do
    {
        ring.push_back(h);
        h = shape.HalfEdge(h).prev ^ 1u;
    } while (h != first && ring.size() < 64);
    return ring;
}

// A quarter turn about z with w lanes in every row, so the points show that they are carried.
Matrix44Affine QuarterTurn()
{
    Matrix44Affine m;
    m.rows[0] = {0, 1, 0, 0.5f};
    m.rows[1] = {-1, 0, 0, 0.25f};
    m.rows[2] = {0, 0, 1, 0};
    m.rows[3] = {10, 20, 30, 1};
    return m;
}

// (-y + 10, x + 20, z + 30, 0.5x + 0.25y + 1): exact for the small integers of the fixtures.
Vector4 TurnedPoint(const Vector4& p)
{
    return {-p.y + 10, p.x + 20, p.z + 30, 0.5f * p.x + 0.25f * p.y + 1};
}

::testing::AssertionResult PointsAre(const Vector4* points, uint32_t count, const TestHull& shape,
                                     const std::vector<uint32_t>& vertices)
{
    if (count != vertices.size())
        return ::testing::AssertionFailure() << "count " << count << ", want " << vertices.size();
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector4 want = TurnedPoint(shape.Position(vertices[i]));
        if (auto same = LanesNear(points[i], want.x, want.y, want.z, want.w, 2); !same)
            return same << " at point " << i << " (vertex " << vertices[i] << ")";
    }
    return ::testing::AssertionSuccess();
}

// The face of the box fixture that holds these corners, whichever its loop starts at.
TEST(HullSupportFeature, BoxFaceAlongItsNormalComesInLoopOrder)
{
    const TestHull box = TestHull::Box(1, 2, 3);
    const Matrix44Affine m = QuarterTurn();
    Vector4 out[33];
    // World +x is local -y after the quarter turn: the face loop {0, 4, 5, 1}, from the tail of
    // its first half-edge.
    const Vector4 t = Splat(1 - 0.01f);
    uint32_t count = ConvexHull::GetSupportFeature(out, 33, box.hull(), m, {1, 0, 0, 0}, t);
    EXPECT_TRUE(PointsAre(out, count, box, {0, 4, 5, 1}));
    // Local +z: {1, 5, 7, 3}.
    count = ConvexHull::GetSupportFeature(out, 33, box.hull(), m, {0, 0, 1, 0}, t);
    EXPECT_TRUE(PointsAre(out, count, box, {1, 5, 7, 3}));
    count = ConvexHull::GetSupportFeatureExhaustive(out, 33, box.hull(), m, {0, 0, 1, 0}, t);
    EXPECT_TRUE(PointsAre(out, count, box, {1, 5, 7, 3}));
}

TEST(HullSupportFeature, EdgeAtFortyFiveDegreesIsAnEdgeBelowHalfAndAFaceAbove)
{
    // The cube's edge 3-7 along x, between the +y and +z faces, and a direction at 45 degrees to
    // both.
    const TestHull cube = TestHull::Cube();
    Matrix44Affine identity;
    Matrix44AffineIdentity(identity);
    const Vector4 d = {0, kRootHalf, kRootHalf, 0};
    Vector4 out[33];

    for (float c : {0.0f, 0.3f, 0.45f})
    {
        const uint32_t count = ConvexHull::GetSupportFeature(out, 33, cube.hull(), identity, d, Splat(1 - c));
        ASSERT_EQ(count, 2u) << "c " << c;
        // The other end first, then the support vertex the walk reached.
        uint32_t v;
        Vector4 down = {0, -kRootHalf, -kRootHalf, 0};
        ConvexHull::FindLowestVertex(v, cube.hull(), 0, down);
        ASSERT_TRUE(v == 3 || v == 7);
        const uint32_t other = v == 3 ? 7 : 3;
        const Vector4& a = cube.Position(other);
        const Vector4& b = cube.Position(v);
        EXPECT_TRUE(LanesEqual(out[0], a.x, a.y, a.z, 0));
        EXPECT_TRUE(LanesEqual(out[1], b.x, b.y, b.z, 0));
    }
    for (float c : {0.55f, 0.7f, 1.0f})
    {
        const uint32_t count = ConvexHull::GetSupportFeature(out, 33, cube.hull(), identity, d, Splat(1 - c));
        ASSERT_EQ(count, 4u) << "c " << c;
        // One of the two faces: all +y or all +z.
        bool allY = true, allZ = true;
        for (uint32_t i = 0; i < 4; ++i)
        {
            allY = allY && out[i].y == 1;
            allZ = allZ && out[i].z == 1;
        }
        EXPECT_TRUE(allY != allZ) << "c " << c;
    }
}

TEST(HullSupportFeature, StrictlyExtremeVertexWithSteepEdgesIsOnePoint)
{
    const TestHull box = TestHull::Box(1, 2, 3);
    const float n = 1 / std::sqrt(14.0f);
    Vector4 out[33];
    // Local (1, 2, 3)/sqrt(14) picks vertex 7; its edges have squared cosines 1/14, 4/14, 9/14,
    // all above c = 0.05. The world direction goes through the turn's transpose.
    const Vector4 world = {-2 * n, 1 * n, 3 * n, 0};
    const uint32_t count =
        ConvexHull::GetSupportFeature(out, 33, box.hull(), QuarterTurn(), world, Splat(0.95f));
    EXPECT_TRUE(PointsAre(out, count, box, {7}));
    // c = 0.08 passes the flattest edge (7 to 3, along -x): an edge.
    EXPECT_EQ(ConvexHull::GetSupportFeature(out, 33, box.hull(), QuarterTurn(), world, Splat(0.92f)), 2u);
    EXPECT_TRUE(PointsAre(out, 2, box, {3, 7}));
}

TEST(HullSupportFeature, WorldDirectionWLaneHasNoEffect)
{
    const TestHull box = TestHull::Box(1, 2, 3);
    const float n = 1 / std::sqrt(14.0f);
    for (float w : {0.0f, 1e30f, -5.0f, kNaN})
    {
        Vector4 out[33];
        const uint32_t count = ConvexHull::GetSupportFeature(out, 33, box.hull(), QuarterTurn(),
                                                             {-2 * n, n, 3 * n, w}, Splat(0.95f));
        EXPECT_TRUE(PointsAre(out, count, box, {7})) << "w " << w;
    }
}

TEST(HullSupportFeature, CapacityBoundsWhatIsWritten)
{
    const TestHull prism = TestHull::Prism(32);
    const Matrix44Affine m = QuarterTurn();
    const Vector4 sentinel = {-7, -7, -7, -7};
    Vector4 buffer[34];
    for (Vector4& v : buffer)
        v = sentinel;
    const Vector4 up = {0, 0, 1, 0};
    const Vector4 t = Splat(0.99f);

    // The 32-gon on top fills 32 of the 33 entries; the loop starts at the tail of the face's first
    // half-edge.
    const ConvexHull& hull = *prism.hull();
    const uint32_t first = hull.faceEdges.Get()[1];
    std::vector<uint32_t> loop;
    for (uint32_t h = hull.Prev(first), i = 0; i < 32; ++i, h = hull.Next(h))
        loop.push_back(hull.Head(h));
    EXPECT_EQ(loop[0], hull.Tail(first));
    const uint32_t count = ConvexHull::GetSupportFeature(buffer, 33, prism.hull(), m, up, t);
    ASSERT_EQ(count, 32u);
    for (uint32_t i = 0; i < 32; ++i)
    {
        const Vector4 want = TurnedPoint(prism.Position(loop[i]));
        EXPECT_TRUE(LanesNear(buffer[i], want.x, want.y, want.z, want.w, 2)) << i;
    }
    // A second call on the remainder gets the one entry left, a third none.
    EXPECT_EQ(ConvexHull::GetSupportFeature(buffer + 32, 33 - 32, prism.hull(), m, up, t), 1u);
    const Vector4 firstWant = TurnedPoint(prism.Position(loop[0]));
    EXPECT_TRUE(LanesNear(buffer[32], firstWant.x, firstWant.y, firstWant.z, firstWant.w, 2));
    EXPECT_EQ(ConvexHull::GetSupportFeature(buffer + 33, 0, prism.hull(), m, up, t), 0u);
    EXPECT_TRUE(LanesEqual(buffer[33], -7, -7, -7, -7));

    // A face larger than the capacity: its first points only.
    for (Vector4& v : buffer)
        v = sentinel;
    EXPECT_EQ(ConvexHull::GetSupportFeature(buffer, 5, prism.hull(), m, up, t), 5u);
    for (uint32_t i = 0; i < 5; ++i)
    {
        const Vector4 want = TurnedPoint(prism.Position(loop[i]));
        EXPECT_TRUE(LanesNear(buffer[i], want.x, want.y, want.z, want.w, 2)) << i;
    }
    EXPECT_TRUE(LanesEqual(buffer[5], -7, -7, -7, -7));
    // An edge into one entry keeps its other end.
    for (Vector4& v : buffer)
        v = sentinel;
    const TestHull cube = TestHull::Cube();
    Matrix44Affine identity;
    Matrix44AffineIdentity(identity);
    EXPECT_EQ(ConvexHull::GetSupportFeature(buffer, 1, cube.hull(), identity, {0, kRootHalf, kRootHalf, 0},
                                            Splat(0.9f)),
              1u);
    EXPECT_EQ(buffer[0].y, 1);
    EXPECT_EQ(buffer[0].z, 1);
    EXPECT_TRUE(LanesEqual(buffer[1], -7, -7, -7, -7));
}

TEST(HullSupportFeature, HullWithoutVerticesGivesNothing)
{
    TestHull cube = TestHull::Cube();
    Matrix44Affine identity;
    Matrix44AffineIdentity(identity);
    Vector4 out[2] = {{-7, -7, -7, -7}, {-7, -7, -7, -7}};
    cube.hull()->vertexCount = cube.hull()->vertexEdgesCount = 0;
    EXPECT_EQ(ConvexHull::GetSupportFeature(out, 2, cube.hull(), identity, {0, 0, 1, 0}, Splat(0.5f)), 0u);
    EXPECT_EQ(
        ConvexHull::GetSupportFeatureExhaustive(out, 2, cube.hull(), identity, {0, 0, 1, 0}, Splat(0.5f)),
        0u);
    EXPECT_TRUE(LanesEqual(out[0], -7, -7, -7, -7));
}

TEST(HullSupportFeature, ShapeFormsUseTheShapesHull)
{
    const TestHull box = TestHull::Box(1, 2, 3);
    ConvexHullShape shape;
    ConvexHullShape::InitFromHull(&shape, box.hull());
    Vector4 out[33];
    uint32_t count =
        ConvexHullShape::GetSupportFeature(out, 33, &shape, QuarterTurn(), {1, 0, 0, 0}, Splat(0.99f));
    EXPECT_TRUE(PointsAre(out, count, box, {0, 4, 5, 1}));
    count = ConvexHullShape::GetSupportFeatureExhaustive(out, 33, &shape, QuarterTurn(), {1, 0, 0, 0},
                                                         Splat(0.99f));
    EXPECT_TRUE(PointsAre(out, count, box, {0, 4, 5, 1}));
}

TEST(HullSupportFeature, WalkStopsAtTheFirstExtremeVertexTheScanAtTheLowestIndex)
{
    // Positions the queries trust without checking: along +x, vertices 3 and 5 tie at 2, and the
    // walk from 0 climbs 0 -> 4 -> 5 without meeting 3.
    TestHull cube = TestHull::Cube();
    const float x[8] = {0, 0.5f, 0.5f, 2, 1, 2, 0, 0};
    for (uint32_t v = 0; v < 8; ++v)
        cube.Position(v).x = x[v];
    Matrix44Affine identity;
    Matrix44AffineIdentity(identity);
    Vector4 out[33];
    const Vector4 none = Splat(2); // t above 1 accepts no edge: the feature is the vertex
    ASSERT_EQ(ConvexHull::GetSupportFeature(out, 33, cube.hull(), identity, {1, 0, 0, 0}, none), 1u);
    EXPECT_TRUE(LanesEqual(out[0], 2, -1, 1, 0)); // vertex 5
    ASSERT_EQ(ConvexHull::GetSupportFeatureExhaustive(out, 33, cube.hull(), identity, {1, 0, 0, 0}, none),
              1u);
    EXPECT_TRUE(LanesEqual(out[0], 2, 1, 1, 0)); // vertex 3

    // A start without edges is its own feature.
    const TestHull box = TestHull::Box(1, 2, 3);
    box.VertexEdge(0) = kNoIndex;
    ASSERT_EQ(ConvexHull::GetSupportFeature(out, 33, box.hull(), identity, {1, 0, 0, 0}, Splat(0.5f)), 1u);
    EXPECT_TRUE(LanesEqual(out[0], -1, -2, -3, 0));
}

TEST(FindLowestVertex, TakesTheLowestNeighbourAfterTheWholeRing)
{
    // Along +z from vertex 0 of the cube, whose neighbours are raised or lowered by hand.
    const Vector4 d = {0, 0, 1, 0};
    struct Case
    {
        const char* name;
        float z[3]; // of the neighbours in ring order
        int want;   // ring position reached, or -1 for the start
    };
    const Case cases[] = {
        {"the lowest, not the first better", {-1, 5, -2}, 2},
        {"of equal neighbours the first met", {5, -2, -2}, 1},
        {"only strictly better", {0, 0, 0}, -1},
        {"a NaN never qualifies", {kNaN, 5, -1}, 2},
        {"all NaN", {kNaN, kNaN, kNaN}, -1},
    };
    for (const Case& c : cases)
    {
        TestHull cube = TestHull::Cube();
        for (uint32_t v = 0; v < 8; ++v)
            cube.Position(v).z = 10;
        cube.Position(0).z = 0;
        const std::vector<uint32_t> ring = Ring(cube, 0);
        ASSERT_EQ(ring.size(), 3u);
        for (int i = 0; i < 3; ++i)
            cube.Position(cube.HalfEdge(ring[i]).headVertex).z = c.z[i];
        uint32_t out = 99;
        EXPECT_EQ(&ConvexHull::FindLowestVertex(out, cube.hull(), 0, d), &out);
        const uint32_t want = c.want < 0 ? 0 : cube.HalfEdge(ring[c.want]).headVertex;
        EXPECT_EQ(out, want) << c.name;
    }

    // It keeps walking: on the plain cube from vertex 7 down to the bottom face, stopping at the
    // first bottom vertex it reaches.
    const TestHull cube = TestHull::Cube();
    uint32_t out;
    ConvexHull::FindLowestVertex(out, cube.hull(), 7, d);
    EXPECT_EQ(cube.Position(out).z, -1);
    ConvexHull::FindLowestVertex(out, cube.hull(), 7, {1, 2, 3, 0});
    EXPECT_EQ(out, 0u);

    // A NaN start compares false with everything and stays.
    TestHull nan = TestHull::Cube();
    nan.Position(7).z = kNaN;
    ConvexHull::FindLowestVertex(out, nan.hull(), 7, d);
    EXPECT_EQ(out, 7u);
    // A start with no edges comes back unchanged.
    nan.VertexEdge(7) = kNoIndex;
    ConvexHull::FindLowestVertex(out, nan.hull(), 7, {1, 1, 1, 0});
    EXPECT_EQ(out, 7u);
}

// A vertex of the cube record at the origin whose neighbours are placed by hand, to give its
// edges chosen vectors.
struct EdgeFixture
{
    TestHull cube = TestHull::Cube();
    std::vector<uint32_t> ring;

    explicit EdgeFixture(std::vector<Vector4> edges)
    {
        cube.Position(0) = {0, 0, 0, 0};
        ring = Ring(cube, 0);
        for (size_t i = 0; i < ring.size(); ++i)
            cube.Position(cube.HalfEdge(ring[i]).headVertex) = edges[i];
    }
    uint32_t Edge(size_t ringIndex) const { return ring[ringIndex] >> 1; }
    uint32_t Find(const Vector4& d, const Vector4& t) const
    {
        uint32_t out = 1234;
        ConvexHull::FindSupportEdge(out, cube.hull(), 0, d, t);
        return out;
    }
};

TEST(FindSupportEdge, RanksBySquaredCosineAndAcceptsInEveryLane)
{
    const Vector4 x = {1, 0, 0, 0};
    // Against x: (1, 1, 0) has cos^2 0.5 (a^2 1, l 2), the others 1.
    const EdgeFixture f({{2, 0, 0, 0}, {1, 1, 0, 0}, {-3, 0, 0, 0}});
    EXPECT_EQ(f.Find(x, Splat(0)), f.Edge(1));    // t = 0 accepts any winner
    EXPECT_EQ(f.Find(x, Splat(0.5f)), f.Edge(1)); // |A^2| <= (1 - t)L is inclusive: 1 <= 1
    EXPECT_EQ(f.Find(x, Splat(std::nextafter(0.5f, 1.0f))), kNoIndex);
    EXPECT_EQ(f.Find(x, Vector4{0, 0.5f, 0.25f, 0.5f}), f.Edge(1));
    EXPECT_EQ(f.Find(x, Vector4{0, 0.5f, 0.6f, 0.5f}), kNoIndex); // lanes that differ must all pass
    EXPECT_EQ(f.Find(x, Splat(1)), kNoIndex);
    EXPECT_EQ(f.Find(x, Splat(-100)), f.Edge(1));
    EXPECT_EQ(f.Find({kNaN, 0, 0, 0}, Splat(0)), kNoIndex); // a NaN rejects
    EXPECT_EQ(f.Find(x, Splat(kNaN)), kNoIndex);
}

TEST(FindSupportEdge, PerpendicularEdgesTiesAndZeroLengths)
{
    const Vector4 z = {0, 0, 1, 0};
    // All perpendicular: the first in ring order, accepted up to t = 1 and not above.
    const EdgeFixture flat({{1, 0, 0, 0}, {0, 2, 0, 0}, {-1, -1, 0, 0}});
    EXPECT_EQ(flat.Find(z, Splat(1)), flat.Edge(0));
    EXPECT_EQ(flat.Find(z, Splat(0.3f)), flat.Edge(0));
    EXPECT_EQ(flat.Find(z, Splat(1.01f)), kNoIndex);
    // Equal squared cosines keep the first met.
    const EdgeFixture tie({{0, 0, 5, 0}, {1, 0, 1, 0}, {0, -2, 2, 0}});
    EXPECT_EQ(tie.Find(z, Splat(0.4f)), tie.Edge(1));
    // A zero-length edge never wins, not even against the start; with only such edges, none.
    const EdgeFixture zero({{0, 0, 0, 0}, {0, 0, 3, 0}, {0, 1, 1, 0}});
    EXPECT_EQ(zero.Find(z, Splat(0)), zero.Edge(2));
    const EdgeFixture none({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    EXPECT_EQ(none.Find(z, Splat(-1e30f)), kNoIndex);
    EXPECT_EQ(none.Find(z, Splat(-std::numeric_limits<float>::infinity())), kNoIndex);

    // No edges at all: kNoIndex, written over whatever was there.
    EdgeFixture bare({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}});
    bare.cube.VertexEdge(0) = kNoIndex;
    EXPECT_EQ(bare.Find(z, Splat(0)), kNoIndex);
}

// The two faces of the cube's edge k, found from the record: f1 holds the half leaving v.
struct FaceFixture
{
    TestHull cube = TestHull::Cube();
    uint32_t v = 7;
    uint32_t k, u, f1, f2, h1, h2;

    FaceFixture()
    {
        const uint32_t h = cube.VertexEdge(v); // leaves v
        k = h >> 1;
        h1 = h;
        h2 = h ^ 1u;
        u = cube.HalfEdge(h1).headVertex;
        f1 = cube.HalfEdge(h1).face;
        f2 = cube.HalfEdge(h2).face;
    }
    uint32_t Find(const Vector4& d, const Vector4& t) const
    {
        uint32_t out = 1234;
        ConvexHull::FindSupportFace(out, cube.hull(), v, k, d, t);
        return out;
    }
    // The vertex after u in f1 and after v in f2.
    uint32_t AfterU() const { return cube.HalfEdge(cube.HalfEdge(h1).next).headVertex; }
    uint32_t AfterV() const { return cube.HalfEdge(cube.HalfEdge(h2).next).headVertex; }
    Vector4 Normal(uint32_t face) const
    {
        // The cube's faces lie across one axis each: the lane the loop's corners share.
        Vector4 n = {0, 0, 0, 0};
        const Vector4& a = cube.Position(cube.HalfEdge(cube.FaceEdge(face)).headVertex);
        const Vector4& b = cube.Position(cube.HalfEdge(cube.HalfEdge(cube.FaceEdge(face)).next).headVertex);
        const Vector4& c = cube.Position(
            cube.HalfEdge(cube.HalfEdge(cube.HalfEdge(cube.FaceEdge(face)).next).next).headVertex);
        if (a.x == b.x && b.x == c.x)
            n.x = a.x;
        if (a.y == b.y && b.y == c.y)
            n.y = a.y;
        if (a.z == b.z && b.z == c.z)
            n.z = a.z;
        return n;
    }
};

TEST(FindSupportFace, ChoosesTheFlatterFaceOrNone)
{
    const FaceFixture f;
    ASSERT_NE(f.f1, f.f2);
    const Vector4 n1 = f.Normal(f.f1), n2 = f.Normal(f.f2);
    // Along either face's normal that face wins.
    EXPECT_EQ(f.Find(n1, Splat(0.9f)), f.f1);
    EXPECT_EQ(f.Find(n2, Splat(0.9f)), f.f2);
    // Halfway between them both next edges have cos^2 0.5: a tie keeps f1, accepted for c >= 0.5.
    Vector4 mid = {(n1.x + n2.x) * kRootHalf, (n1.y + n2.y) * kRootHalf, (n1.z + n2.z) * kRootHalf, 0};
    EXPECT_EQ(f.Find(mid, Splat(0.4f)), f.f1);
    EXPECT_EQ(f.Find(mid, Splat(0.6f)), kNoIndex);
    // Tilted towards f2 it takes f2.
    const Vector4 tilted = {mid.x + 0.01f * n2.x, mid.y + 0.01f * n2.y, mid.z + 0.01f * n2.z, 0};
    EXPECT_EQ(f.Find(tilted, Splat(0)), f.f2);
    EXPECT_EQ(f.Find({kNaN, kNaN, kNaN, 0}, Splat(0)), kNoIndex);
}

TEST(FindSupportFace, CandidatesStartAtUAndAtV)
{
    // Moving the vertex after u changes only f1's candidate; after v only f2's.
    {
        // Along the edge itself both next edges are perpendicular when measured from their own
        // starts (u - v runs along the direction): the tie keeps f1, even at t = 1.
        FaceFixture f;
        const Vector4& u = f.cube.Position(f.u);
        const Vector4& v = f.cube.Position(f.v);
        const Vector4 along = {(u.x - v.x) / 2, (u.y - v.y) / 2, (u.z - v.z) / 2, 0};
        EXPECT_EQ(f.Find(along, Splat(1)), f.f1);
        // Tipping the vertex after u along the edge spoils e1 alone, and f2 is flat.
        Vector4& p = f.cube.Position(f.AfterU());
        p = {p.x + 0.5f * along.x, p.y + 0.5f * along.y, p.z + 0.5f * along.z, 0};
        EXPECT_EQ(f.Find(along, Splat(1)), f.f2);
    }
    {
        // A zero-length e1 keeps f1 and passes for every t.
        FaceFixture f;
        f.cube.Position(f.AfterU()) = f.cube.Position(f.u);
        for (float t : {-10.0f, 0.0f, 1.0f, 5.0f})
            EXPECT_EQ(f.Find(f.Normal(f.f2), Splat(t)), f.f1) << t;
    }
    {
        // Moving the vertex after v onto v leaves f2 a zero e2, which does not beat e1.
        FaceFixture f;
        f.cube.Position(f.AfterV()) = f.cube.Position(f.v);
        EXPECT_EQ(f.Find(f.Normal(f.f1), Splat(0.9f)), f.f1);
        EXPECT_EQ(f.Find(f.Normal(f.f2), Splat(0.9f)), kNoIndex);
    }
}

TEST(GetSupportFeatureAtVertex, MapsEveryPointThroughAllFourLanesOfTheRows)
{
    const TestHull box = TestHull::Box(1, 2, 3);
    Vector4 out[4];
    // Vertex 7 along local +z with t above 1: the vertex alone.
    EXPECT_EQ(
        ConvexHull::GetSupportFeatureAtVertex(out, 4, box.hull(), QuarterTurn(), {0, 0, 1, 0}, 7, Splat(2)),
        1u);
    EXPECT_TRUE(LanesEqual(out[0], -2 + 10, 1 + 20, 3 + 30, 0.5f + 0.5f + 1));
    // The position's own w does not enter.
    TestHull marked = TestHull::Box(1, 2, 3);
    marked.Position(7).w = 100;
    EXPECT_EQ(ConvexHull::GetSupportFeatureAtVertex(out, 4, marked.hull(), QuarterTurn(), {0, 0, 1, 0}, 7,
                                                    Splat(2)),
              1u);
    EXPECT_TRUE(LanesEqual(out[0], -2 + 10, 1 + 20, 3 + 30, 0.5f + 0.5f + 1));
}
} // namespace
