/*
 * Checks the routines that turn two support features into a list of contact point pairs. A feature
 * is a point, a segment or a polygon; the tests either fill one by hand or ask a built primitive
 * for the face along a direction. Two features and a pair normal, running from the first shape to
 * the second, go in, and points, a count and feature ids come out. The fixture's pair list is
 * reused between calls, so a test clears it where leftovers would blur the result. The later tests
 * feed seeded random polygons to the polygon routines and compare the corners with a plain
 * clipper.
 */
#include "collision/volumes/contact_points.h"
#include "collision/volumes/pair_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace PairTest;

namespace
{
class ContactPointsTest : public testing::Test
{
protected:
    // Runs before each test body, so the volume types are initialised ahead of any Build call and
    // the pair list starts with count 0 and normalReplaced 0.
    void SetUp() override
    {
        InitVolumeTypes();
        pairs = ContactPointPairs{};
    }
    ContactPointPairs pairs;
};

// An edgeCount of 0 marks the feature as a bare point. The braces zero the remaining fields, so
// featureId starts at 0 and any later value comes from the routine under test.
CoreShapeResult PointFeature(const Vector4& p)
{
    CoreShapeResult f{};
    f.point = p;
    f.edgeCount = 0;
    return f;
}

// One edge makes the feature a segment. The order of a and b matters to the tests: a is the start
// and b the far end when a feature id reports where the contact fell.
CoreShapeResult SegmentFeature(const Vector4& a, const Vector4& b)
{
    CoreShapeResult f{};
    f.edges[0].Set(a, b);
    f.edgeCount = 1;
    return f;
}

// The face of a primitive that faces along dir, as the contact query asks for it.
CoreShapeResult FaceOf(const CollisionPrimitive& p, uint32_t side, const Vector4& dir)
{
    CoreShapeResult f{};
    p.ops.GetSupportFeature(&p, side, dir, &f);
    return f;
}

// Compares x, y and z with an absolute tolerance on each and ignores w. A NaN coordinate fails the
// comparison, so it never passes as a match.
bool Same(const Vector4& a, const Vector4& b, float tolerance = 1e-5f)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

// Whether the pair list holds (first, second) in some slot.
bool HasPair(const ContactPointPairs& r, const Vector4& first, const Vector4& second)
{
    // Slots at or past count may still hold pairs from an earlier call, so the search stops at
    // count. Searching by value keeps the tests free of any slot order.
    for (uint32_t k = 0; k < r.count; ++k)
        if (Same(r.first[k], first) && Same(r.second[k], second))
            return true;
    return false;
}
} // namespace

// Takes the features without area in turn: point against point, point against segment in both
// argument orders, then the clamp helper alone.
TEST_F(ContactPointsTest, PointFeaturesAndSegmentEnds)
{
    CoreShapeResult a = PointFeature(V(1, 2, 3)), b = PointFeature(V(1, 2, 5));
    EXPECT_EQ(BuildContactPoints(&pairs, &a, &b, V(0, 0, 1)), 1u);
    EXPECT_EQ(pairs.count, 1u);
    ExpectNear(pairs.first[0], 1, 2, 3);
    ExpectNear(pairs.second[0], 1, 2, 5);

    // The segment runs from x = 0 to x = 2, so the expected x is the point's x clamped to that
    // range: -1 becomes 0, 1.5 stays and 3 becomes 2.
    struct Case
    {
        float x;
        float wantX;
        uint32_t idStep; // +1 start, -1 far end, 0 inside
    } cases[] = {{-1.0f, 0.0f, 1u}, {1.5f, 1.5f, 0u}, {3.0f, 2.0f, ~0u}};
    for (const Case& c : cases)
    {
        CoreShapeResult point = PointFeature(V(c.x, 1, 0));
        CoreShapeResult segment = SegmentFeature(V(0, 0, 0), V(2, 0, 0));
        // Starting from 10 shows that the id is stepped and not overwritten. The far end's step of
        // ~0u relies on unsigned wrapping: 10 + ~0u is 9.
        segment.featureId = 10;
        ASSERT_EQ(BuildContactPoints(&pairs, &point, &segment, V(0, -1, 0)), 1u);
        EXPECT_EQ(pairs.count, 1u);
        ExpectNear(pairs.first[0], c.x, 1, 0);
        ExpectNear(pairs.second[0], c.wantX, 0, 0);
        EXPECT_EQ(segment.featureId, 10u + c.idStep) << c.x;
        // Mirrored: the segment's point goes to the first list.
        segment.featureId = 0;
        // The normal turns round together with the arguments, because it points from the first
        // feature to the second.
        ASSERT_EQ(BuildContactPoints(&pairs, &segment, &point, V(0, 1, 0)), 1u);
        ExpectNear(pairs.first[0], c.wantX, 0, 0);
        ExpectNear(pairs.second[0], c.x, 1, 0);
    }
    SegmentRecord s;
    s.Set(V(0, 0, 0), V(2, 0, 0));
    Vector4 p = V(0.5f, 3, 0);
    // The point is moved in place onto the segment, from (0.5, 3, 0) to (0.5, 0, 0), and the
    // return value 2 stands for a foot strictly between the ends.
    EXPECT_EQ(ClampToSegment(s, &p), 2u);
    ExpectNear(p, 0.5f, 0, 0);
}

// Covers the three ways two segments can meet: one crossing gives one pair, a parallel overlap
// gives two, and parallel segments that miss each other give one pair between their ends.
TEST_F(ContactPointsTest, CrossingParallelOverlappingAndParallelDisjointSegments)
{
    // The segments run along x at z = 0 and along y at z = 1. Their common perpendicular stands at
    // x = 0.5, y = 0, inside both, which is why both feature ids stay 0.
    CoreShapeResult a = SegmentFeature(V(-1, 0, 0), V(1, 0, 0));
    CoreShapeResult b = SegmentFeature(V(0.5f, -1, 1), V(0.5f, 1, 1));
    ASSERT_EQ(BuildContactPoints(&pairs, &a, &b, V(0, 0, 1)), 1u);
    EXPECT_EQ(pairs.count, 1u);
    ExpectNear(pairs.first[0], 0.5f, 0, 0);
    ExpectNear(pairs.second[0], 0.5f, 0, 1);
    EXPECT_EQ(a.featureId, 0u);
    EXPECT_EQ(b.featureId, 0u);

    CoreShapeResult c = SegmentFeature(V(0, 0, 0), V(4, 0, 0));
    // This segment runs backwards, from x = 6 to x = 2, so the overlap has to be found without the
    // two directions agreeing. Against 0 to 4 it is 2 to 4.
    CoreShapeResult d = SegmentFeature(V(6, 1, 0), V(2, 1, 0));
    ASSERT_EQ(BuildContactPoints(&pairs, &c, &d, V(0, 1, 0)), 1u);
    ASSERT_EQ(pairs.count, 2u) << "two pairs at the ends of the overlap";
    EXPECT_TRUE(HasPair(pairs, V(2, 0, 0), V(2, 1, 0)));
    EXPECT_TRUE(HasPair(pairs, V(4, 0, 0), V(4, 1, 0)));

    CoreShapeResult e = SegmentFeature(V(0, 0, 0), V(4, 0, 0));
    // The ranges 0 to 4 and 5 to 7 leave a gap of 1 along x, so the pair joins x = 4 to x = 5 and
    // is not parallel to the pair normal.
    CoreShapeResult f = SegmentFeature(V(5, 1, 0), V(7, 1, 0));
    ASSERT_EQ(BuildContactPoints(&pairs, &e, &f, V(0, 1, 0)), 1u);
    ASSERT_EQ(pairs.count, 1u) << "one pair between the nearer ends";
    ExpectNear(pairs.first[0], 4, 0, 0);
    ExpectNear(pairs.second[0], 5, 1, 0);
    EXPECT_EQ(e.featureId, ~0u) << "its far end";
    EXPECT_EQ(f.featureId, 1u) << "its start";
}

TEST_F(ContactPointsTest, EveryPolygonFeatureRunsCounterClockwiseAboutThePairNormal)
{
    // The clip and the push into a face rely on side = direction x n for the pair normal n.
    const CollisionPrimitive box = Build(Box(V(0, 0, 0), V(1, 2, 3)));
    const CollisionPrimitive tri = Build(Triangle(V(-2, 0, -2), V(0, 0, 2), V(2, 0, -2)));
    const CollisionPrimitive cyl = Build(Cylinder(V(0, 0, 0), V(0, 1, 0), 1.0f, 1.0f));
    const Vector4 dirs[] = {V(0, 0, 1), V(0, 0, -1), V(0, 1, 0), V(0, -1, 0), V(1, 0, 0), V(-1, 0, 0)};
    for (const CollisionPrimitive* p : {&box, &tri, &cyl})
        for (const Vector4& dir : dirs)
            for (uint32_t side = 0; side < 2; ++side)
            {
                const CoreShapeResult f = FaceOf(*p, side, dir);
                // A point or a segment encloses no area and so has no winding to check.
                if (f.edgeCount < 3)
                    continue;
                // Side 1 is asked along the pair normal and side 0 against it, so dir is negated
                // for side 0. A face asked with side 0 along (0, 0, 1) therefore belongs to the
                // pair normal (0, 0, -1).
                const Vector4 n = side == 1 ? dir : V(-dir.x, -dir.y, -dir.z);
                for (uint32_t i = 0; i < f.edgeCount; ++i)
                {
                    const Vector4& d = f.edges[i].direction;
                    // The cross product of direction and n, written out. An edge along (1, 0, 0)
                    // under n = (0, 0, 1) needs side (0, -1, 0), which points out of a polygon
                    // running counter-clockwise about n.
                    const Vector4 expected{d.y * n.z - d.z * n.y, d.z * n.x - d.x * n.z, d.x * n.y - d.y * n.x, 0};
                    EXPECT_TRUE(Same(f.edges[i].side, expected, 1e-4f))
                        << "type " << p->typeId << " side " << side << " edge " << i;
                }
            }
}

// Goes through the three places where a point can land relative to a face: inside it, beside one
// edge and beyond a corner. Each place has its own range of return values.
TEST_F(ContactPointsTest, PointAgainstAFaceAndPushingAPointIntoIt)
{
    const CollisionPrimitive box = Build(Box(V(0, 0, 0), V(1, 1, 1)));
    const Vector4 n = V(0, 0, -1); // from a point above toward the box
    CoreShapeResult face = FaceOf(box, 0, V(0, 0, 1));
    ASSERT_EQ(face.edgeCount, 4u);
    // The top face lies at z = 1 and spans -1 to 1 in x and y, so this point drops straight down
    // the normal and keeps its x and y.
    CoreShapeResult above = PointFeature(V(0.5f, 0.25f, 3));
    ASSERT_EQ(BuildContactPoints(&pairs, &above, &face, n), 1u);
    ExpectNear(pairs.first[0], 0.5f, 0.25f, 3);
    ExpectNear(pairs.second[0], 0.5f, 0.25f, 1);
    EXPECT_EQ(face.featureId, 0u) << "inside the face";

    // Its projection (2, 0.5, 1) lies past the x = 1 edge, so the second point is pulled back to
    // (1, 0.5, 1) while the first stays where it was.
    CoreShapeResult beside = PointFeature(V(2, 0.5f, 3));
    ASSERT_EQ(BuildContactPoints(&pairs, &beside, &face, n), 1u);
    ExpectNear(pairs.second[0], 1, 0.5f, 1);
    EXPECT_EQ(face.featureId % 2, 0u) << "2 i + 2: inside an edge";
    EXPECT_NE(face.featureId, 0u);

    // A point already inside is left unmoved and reported as 0, a value that no edge code can take
    // because those start at 1.
    Vector4 inside = V(0.5f, 0.5f, 1);
    EXPECT_EQ(PushIntoPolygon(&face, &inside, n), 0u);
    ExpectNear(inside, 0.5f, 0.5f, 1);
    Vector4 outside = V(0.5f, -3, 1);
    const uint32_t r = PushIntoPolygon(&face, &outside, n);
    ExpectNear(outside, 0.5f, -1, 1);
    // The answer names the edge it was pushed onto: 2 i + 2 inside edge i, 2 i + 1 at its start,
    // 2 i + 3 at its end.
    uint32_t lowEdge = face.edgeCount;
    // Looks for the edge along y = -1 without assuming which index the face gives it. The
    // direction test is needed because a neighbouring edge can also start at y = -1. If nothing
    // matches, lowEdge stays at edgeCount and the assertion below stops the test.
    for (uint32_t i = 0; i < face.edgeCount; ++i)
        if (std::fabs(face.edges[i].start.y + 1.0f) < 1e-6f && std::fabs(face.edges[i].direction.y) < 1e-6f)
            lowEdge = i;
    ASSERT_LT(lowEdge, face.edgeCount);
    EXPECT_EQ(r, 2 * lowEdge + 2);
    Vector4 corner = V(3, 3, 1);
    const uint32_t rc = PushIntoPolygon(&face, &corner, n);
    ExpectNear(corner, 1, 1, 1);
    ASSERT_EQ(rc % 2, 1u) << "at an end of an edge";
    // 1 + 2 i at the start of edge i or 3 + 2 i at its end: one of the two is the corner.
    auto near = [](const Vector4& p) { return std::fabs(p.x - 1) + std::fabs(p.y - 1) + std::fabs(p.z - 1) < 1e-5f; };
    // The end of edge i and the start of edge i + 1 share one number, so both readings are tried.
    // They part at the seam of a four-edge face: 1 can only be the start of edge 0, and 9 can only
    // be the end of edge 3, since (9 - 1) / 2 = 4 is out of range.
    const uint32_t asStart = (rc - 1) / 2;
    const bool startFits = asStart < face.edgeCount && near(face.edges[asStart].start);
    // The rc >= 3 test comes first so that the unsigned subtraction cannot wrap when rc is 1.
    const bool endFits = rc >= 3 && (rc - 3) / 2 < face.edgeCount &&
                         near(SegmentEndPoint(face.edges[(rc - 3) / 2]));
    EXPECT_TRUE(startFits || endFits) << rc;
}

// Follows a segment over a face, first through its interior, then alongside an edge where the pair
// normal is replaced, and last past a corner.
TEST_F(ContactPointsTest, SegmentAcrossAFaceIsClippedToItAndAlongsideAnEdgeReplacesTheNormal)
{
    const CollisionPrimitive box = Build(Box(V(0, 0, 0), V(1, 1, 1)));
    const Vector4 n = V(0, 0, -1);
    CoreShapeResult face = FaceOf(box, 0, V(0, 0, 1));
    // The segment spans x from -3 to 3 over a face that spans -1 to 1, so the pairs sit at the two
    // places where it passes the face's borders.
    CoreShapeResult across = SegmentFeature(V(-3, 0.5f, 1.5f), V(3, 0.5f, 1.5f));
    ASSERT_EQ(BuildContactPoints(&pairs, &across, &face, n), 1u);
    ASSERT_EQ(pairs.count, 2u);
    EXPECT_TRUE(HasPair(pairs, V(-1, 0.5f, 1.5f), V(-1, 0.5f, 1)));
    EXPECT_TRUE(HasPair(pairs, V(1, 0.5f, 1.5f), V(1, 0.5f, 1)));
    EXPECT_EQ(pairs.normalReplaced, 0u);

    SegmentRecord seg;
    seg.Set(V(-3, 0.5f, 1.5f), V(3, 0.5f, 1.5f));
    Vector4 sideStart, sideNormal;
    float tmin = -1, tmax = -1;
    EXPECT_TRUE(ClipSegmentToPolygon(&face, seg, n, &sideStart, &sideNormal, &tmin, &tmax));
    // Both limits are distances from the segment's start at x = -3: 2 leads to x = -1 and 4 leads
    // to x = 1.
    EXPECT_NEAR(tmin, 2.0f, 1e-5f);
    EXPECT_NEAR(tmax, 4.0f, 1e-5f);
    // A shallow crossing (|den| about 0.2) still bounds the segment: it leaves through y = 1.
    SegmentRecord shallow;
    shallow.Set(V(-3, 0.4f, 1.5f), V(3, 1.6f, 1.5f));
    EXPECT_TRUE(ClipSegmentToPolygon(&face, shallow, n, &sideStart, &sideNormal, &tmin, &tmax));
    // The segment enters at x = -1, after 2 of its 6 units in x, a third of its length. It reaches
    // y = 1 after 0.6 of its 1.2 units in y, half of its length. With a length of about 6.12 that
    // gives 2.04 and 3.06.
    EXPECT_NEAR(tmin, shallow.length.x / 3.0f, 1e-4f);
    EXPECT_NEAR(tmax, shallow.length.x / 2.0f, 1e-4f);

    // Beside the face, running along its y = 1 edge.
    CoreShapeResult alongside = SegmentFeature(V(-0.5f, 1.5f, 1.2f), V(0.5f, 1.5f, 1.2f));
    // Clears the list so that the count and the normalReplaced flag can only come from the next
    // call.
    pairs = ContactPointPairs{};
    ASSERT_EQ(BuildContactPoints(&pairs, &alongside, &face, n), 1u);
    ASSERT_EQ(pairs.count, 2u);
    EXPECT_TRUE(HasPair(pairs, V(-0.5f, 1.5f, 1.2f), V(-0.5f, 1, 1)));
    EXPECT_TRUE(HasPair(pairs, V(0.5f, 1.5f, 1.2f), V(0.5f, 1, 1)));
    EXPECT_EQ(pairs.normalReplaced, 1u);
    // The nearest edge lies 0.5 lower in y and 0.2 lower in z than the segment, so the new normal
    // is (0, -0.5, -0.2) divided by its length of about 0.539.
    const float l = std::sqrt(0.25f + 0.04f);
    ExpectNear(pairs.replacementNormal, 0, -0.5f / l, -0.2f / l, 1e-5f);

    // Crossing the face's corner region at an angle, outside it: one pair pushed into the face.
    CoreShapeResult outside = SegmentFeature(V(3, 1.5f, 1.5f), V(1.5f, 3, 1.5f));
    // The call before left normalReplaced set, so the list is cleared again.
    pairs = ContactPointPairs{};
    ASSERT_EQ(BuildContactPoints(&pairs, &outside, &face, n), 1u);
    ASSERT_EQ(pairs.count, 1u);
    // The segment lies on the line x + y = 4.5, whose point nearest the face is (2.25, 2.25). That
    // is beyond both borders, so the partner is the corner.
    ExpectNear(pairs.second[0], 1, 1, 1);
    EXPECT_NE(face.featureId, 0u);
}

TEST_F(ContactPointsTest, ContainedFacesGiveTheInnerVerticesAndDisjointFacesNothing)
{
    // The big box has its top at z = 1, and the small one covers x from 0 to 1 and y from -0.5 to
    // 0.5 with its bottom at z = 1. The two faces touch, and the small one lies wholly inside.
    const CollisionPrimitive big = Build(Box(V(0, 0, 0), V(2, 2, 1)));
    const CollisionPrimitive small = Build(Box(V(0.5f, 0, 1.5f), V(0.5f, 0.5f, 0.5f)));
    // The small box sits on the big one: pair normal from small (first) toward big, -z.
    CoreShapeResult top = FaceOf(small, 1, V(0, 0, -1));
    CoreShapeResult ground = FaceOf(big, 0, V(0, 0, 1));
    ASSERT_EQ(top.edgeCount, 4u);
    // The arrays for the points are passed separately from the list that receives the count. Here
    // they are the list's own two arrays.
    ASSERT_EQ(PolygonPolygonContact(&pairs, pairs.first, pairs.second, &top, &ground), 1u);
    ASSERT_EQ(pairs.count, 4u);
    for (uint32_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(pairs.first[k].z, 1.0f);
        EXPECT_EQ(pairs.second[k].z, 1.0f);
        // Accepts x = 0 and x = 1, the two x values of the small face's corners, in any order.
        EXPECT_NEAR(std::fabs(pairs.first[k].x - 0.5f), 0.5f, 1e-6f);
    }
    // The other way round the contained polygon is the second.
    ASSERT_EQ(PolygonPolygonContact(&pairs, pairs.first, pairs.second, &ground, &top), 1u);
    EXPECT_EQ(pairs.count, 4u);
    // The quad routine gives the same four corners.
    ASSERT_EQ(BuildContactPoints(&pairs, &top, &ground, V(0, 0, -1)), 1u);
    EXPECT_EQ(pairs.count, 4u);

    // This box covers x from 8.5 to 9.5 while the ground ends at x = 2, so there is neither a
    // crossing nor a contained corner.
    const CollisionPrimitive far = Build(Box(V(9, 0, 1.5f), V(0.5f, 0.5f, 0.5f)));
    CoreShapeResult farTop = FaceOf(far, 1, V(0, 0, -1));
    EXPECT_EQ(PolygonPolygonContact(&pairs, pairs.first, pairs.second, &farTop, &ground), 0u);

    // A triangle inside a box face: its three vertices, on the triangle and on the face.
    const CollisionPrimitive tri = Build(Triangle(V(-0.5f, -0.5f, 1.2f), V(0, 0.5f, 1.2f), V(0.5f, -0.5f, 1.2f)));
    CoreShapeResult triFace = FaceOf(tri, 1, V(0, 0, -1));
    ASSERT_EQ(triFace.edgeCount, 3u);
    // Starts from an empty list so that the three pairs cannot be confused with the corners found
    // earlier.
    pairs = ContactPointPairs{};
    ASSERT_EQ(BuildContactPoints(&pairs, &triFace, &ground, V(0, 0, -1)), 1u);
    ASSERT_EQ(pairs.count, 3u);
    EXPECT_TRUE(HasPair(pairs, V(0, 0.5f, 1.2f), V(0, 0.5f, 1)));
    EXPECT_TRUE(HasPair(pairs, V(-0.5f, -0.5f, 1.2f), V(-0.5f, -0.5f, 1)));
}

TEST_F(ContactPointsTest, OverlappingQuadsAndTheWalkStopsAtEightCorners)
{
    const CollisionPrimitive lower = Build(Box(V(0, 0, 0), V(1, 1, 1)));
    // Its bottom face covers 0 to 2 in x and y and the lower box's top covers -1 to 1, so the
    // overlap is the square from (0, 0) to (1, 1). The borders cross at (1, 0) and (0, 1), and the
    // other two corners are one vertex of each face.
    const CollisionPrimitive upper = Build(Box(V(1, 1, 2), V(1, 1, 1)));
    CoreShapeResult a = FaceOf(upper, 1, V(0, 0, -1));
    CoreShapeResult b = FaceOf(lower, 0, V(0, 0, 1));
    ASSERT_EQ(BuildContactPoints(&pairs, &a, &b, V(0, 0, -1)), 1u);
    // Two crossings, one corner of each inside the other.
    ASSERT_EQ(pairs.count, 4u);
    EXPECT_TRUE(HasPair(pairs, V(1, 0, 1), V(1, 0, 1)));
    EXPECT_TRUE(HasPair(pairs, V(0, 1, 1), V(0, 1, 1)));
    ASSERT_EQ(PolygonPolygonContact(&pairs, pairs.first, pairs.second, &a, &b), 1u);
    EXPECT_GE(pairs.count, 4u);

    // Two octagonal caps turned by half a segment overlap in a sixteen-gon; the walk keeps eight.
    const CollisionPrimitive c1 = Build(Cylinder(V(0, 0, 0), V(0, 0, 1), 1.0f, 1.0f));
    CollisionVolume turned = Cylinder(V(0, 0, 2), V(0, 0, 1), 1.0f, 1.0f);
    // The angle is pi / 8, or 22.5 degrees, half of the 45 degrees that one edge of an octagon
    // spans. No corner of one cap then lies over a corner of the other.
    RotateZ(turned, 0.39269908f);
    const CollisionPrimitive c2 = Build(turned);
    CoreShapeResult capTop = FaceOf(c1, 0, V(0, 0, 1));
    CoreShapeResult capBottom = FaceOf(c2, 1, V(0, 0, -1));
    ASSERT_EQ(capTop.edgeCount, 8u);
    ASSERT_EQ(capBottom.edgeCount, 8u);
    ASSERT_EQ(BuildContactPoints(&pairs, &capBottom, &capTop, V(0, 0, -1)), 1u);
    EXPECT_EQ(pairs.count, 8u);
    // For octagons with their corners at radius 1, the crossings lie at cos(22.5°) / cos(11.25°),
    // about 0.942, which is why the tolerance is as wide as 0.1.
    for (uint32_t k = 0; k < pairs.count; ++k)
        EXPECT_NEAR(std::hypot(pairs.first[k].x, pairs.first[k].y), 1.0f, 0.1f);
}

TEST_F(ContactPointsTest, TheQuadRoutinesStopAtSixteenPoints)
{
    // Degenerate quads whose four edges coincide: sixteen crossings plus four inside corners.
    CoreShapeResult a{}, b{};
    a.edgeCount = b.edgeCount = 4;
    a.normal = b.normal = V(0, 0, 1);
    for (uint32_t i = 0; i < 4; ++i)
    {
        // The edges of a run along x and those of b along y, all through the origin, so 4 x 4 edge
        // pairs produce the same crossing sixteen times.
        a.edges[i].Set(V(-1, 0, 0), V(1, 0, 0));
        a.edges[i].side = V(0, -1, 0);
        b.edges[i].Set(V(0, -1, 0), V(0, 1, 0));
        b.edges[i].side = V(1, 0, 0);
    }
    // The second element lies directly behind the first in memory. Its count carries a marker
    // value, and a write running on from the first list into that field would change it.
    ContactPointPairs guarded[2] = {};
    guarded[1].count = 12345;
    ASSERT_EQ(QuadQuadContact(&guarded[0], guarded[0].first, guarded[0].second, &a, &b, V(0, 0, 1)), 1u);
    EXPECT_EQ(guarded[0].count, 16u);
    for (uint32_t k = 0; k < 16; ++k)
    {
        ExpectNear(guarded[0].first[k], 0, 0, 0);
        ExpectNear(guarded[0].second[k], 0, 0, 0);
    }
    EXPECT_EQ(guarded[1].count, 12345u);
}

TEST_F(ContactPointsTest, SmallSegmentAndBoxHelpers)
{
    SegmentRecord s;
    // The offset is (0, 3, 4), so the length is 5 and the direction (0, 0.6, 0.8). The end point
    // has to come back from such a record.
    s.Set(V(1, 1, 1), V(1, 4, 5));
    ExpectNear(SegmentEndPoint(s), 1, 4, 5);
    // The corners are mixed between the two points so that each component needs its own minimum
    // and maximum. w takes part too: the larger of 4 and 0 is kept.
    const Aabb box = BoxOfTwoPoints(V(1, -2, 3, 4), V(-1, 2, 5, 0));
    ExpectNear(box.minimum, -1, -2, 3);
    ExpectNear(box.maximum, 1, 2, 5);
    EXPECT_EQ(box.maximum.w, 4.0f);
    float out[2];
    // a and b share 1 to 2. c begins at 2.5, after a has ended at 2, so that pair has no overlap.
    const float a[2] = {0, 2}, b[2] = {1, 3}, c[2] = {2.5f, 3};
    EXPECT_TRUE(OverlapIntervals(out, a, b));
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_FALSE(OverlapIntervals(out, a, c));
}

namespace
{
// A polygon in the plane z = 0 from counter-clockwise vertices: side = direction x (0, 0, 1).
CoreShapeResult FlatPolygon(const std::vector<Vector4>& vertices)
{
    // The caller passes no more vertices than a feature has edge slots, since the loop does not
    // check. The vertices may also share another height, because side is computed from x and y
    // alone.
    CoreShapeResult f{};
    f.edgeCount = static_cast<uint32_t>(vertices.size());
    f.normal = V(0, 0, 1);
    for (uint32_t i = 0; i < f.edgeCount; ++i)
    {
        SegmentRecord& e = f.edges[i];
        // The modulo closes the polygon: the last edge runs from the last vertex back to the
        // first.
        e.Set(vertices[i], vertices[(i + 1) % f.edgeCount]);
        // Uses the direction that Set has just produced, so it has to come after it. An edge along
        // (1, 0, 0) gets (0, -1, 0), the outward side.
        e.side = V(e.direction.y, -e.direction.x, 0);
    }
    return f;
}

// The overlap of two convex counter-clockwise polygons by clipping, for comparison.
std::vector<Vector4> ClipPolygons(std::vector<Vector4> subject, const std::vector<Vector4>& clip)
{
    // Sutherland-Hodgman clipping: each pass cuts the subject by the line through one clip edge
    // and keeps the part on the left. An empty subject ends the loop early, as nothing can come
    // back.
    for (size_t i = 0; i < clip.size() && !subject.empty(); ++i)
    {
        const Vector4 a = clip[i], b = clip[(i + 1) % clip.size()];
        // The z of a cross product, positive to the left of a to b, so clip has to be
        // counter-clockwise. Points exactly on the line count as inside.
        auto inside = [&](const Vector4& p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) >= 0; };
        std::vector<Vector4> out;
        for (size_t j = 0; j < subject.size(); ++j)
        {
            const Vector4 p = subject[j], q = subject[(j + 1) % subject.size()];
            const bool pin = inside(p), qin = inside(q);
            if (pin)
                out.push_back(p);
            // Just one end is inside, so the edge crosses the line. Adding the crossing after p
            // keeps the output in the subject's order.
            if (pin != qin)
            {
                const float dp = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
                const float dq = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
                // One of dp and dq is negative and the other is not, so the divisor cannot be 0.
                // With dp = 1 and dq = -3, t is 0.25, a quarter of the way from p to q.
                const float t = dp / (dp - dq);
                out.push_back(V(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), 0));
            }
        }
        subject = out;
    }
    return subject;
}

// Places four corners at quarter turns on a circle of radius h, so h is half the diagonal and not
// half the side. The growing angle makes the order counter-clockwise, as FlatPolygon and
// ClipPolygons need.
std::vector<Vector4> RandomSquare(std::mt19937& rng)
{
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f), offset(-1.5f, 1.5f), size(0.3f, 1.5f);
    // The declarators are evaluated from left to right, so the draws follow a fixed order and a
    // seed leads to the same squares again.
    const float t = angle(rng), cx = offset(rng), cy = offset(rng), h = size(rng);
    std::vector<Vector4> v;
    for (int k = 0; k < 4; ++k)
    {
        const float a = t + 1.5707964f * k;
        v.push_back(V(cx + h * std::cos(a), cy + h * std::sin(a), 0));
    }
    return v;
}
} // namespace

// Compares PolygonPolygonContact with the clipper on 400 pairs of squares, both for whether there
// is an overlap and for where its corners lie.
TEST_F(ContactPointsTest, TheEdgeWalkFindsTheCornersOfTheOverlap)
{
    std::mt19937 rng(39);
    uint32_t overlapping = 0;
    for (int trial = 0; trial < 400; ++trial)
    {
        const std::vector<Vector4> a = RandomSquare(rng), b = RandomSquare(rng);
        const CoreShapeResult pa = FlatPolygon(a), pb = FlatPolygon(b);
        ContactPointPairs r{};
        const uint32_t written = PolygonPolygonContact(&r, r.first, r.second, &pa, &pb);
        const std::vector<Vector4> overlap = ClipPolygons(a, b);
        SCOPED_TRACE(trial);
        // Fewer than three corners enclose no area, and the routine has to report that as no
        // contact.
        if (overlap.size() < 3)
        {
            EXPECT_EQ(written, 0u);
            continue;
        }
        ++overlapping;
        ASSERT_EQ(written, 1u);
        // Two quads overlap in at most 4 + 4 = 8 corners, so for squares the limit of 8 cuts
        // nothing off.
        EXPECT_EQ(r.count, std::min<size_t>(overlap.size(), 8));
        // Every point is a corner of the overlap.
        for (uint32_t k = 0; k < r.count; ++k)
        {
            // The routine and the clipper may start at different corners, so each point is
            // searched for in the whole overlap.
            bool found = false;
            for (const Vector4& c : overlap)
                found = found || (std::fabs(c.x - r.first[k].x) < 1e-3f && std::fabs(c.y - r.first[k].y) < 1e-3f);
            EXPECT_TRUE(found) << r.first[k].x << " " << r.first[k].y;
            // Both faces lie in one plane: the point on the second is the same corner.
            EXPECT_NEAR(r.second[k].x, r.first[k].x, 1e-5f);
            EXPECT_NEAR(r.second[k].y, r.first[k].y, 1e-5f);
        }
    }
    // Makes sure the loop did real work: had nearly all squares missed each other, the corner
    // checks above would hardly have run.
    EXPECT_GT(overlapping, 100u);
}

namespace
{
// Does the same as RandomSquare for any number of sides, again counter-clockwise and with the
// corners on a circle of radius r.
std::vector<Vector4> RandomRegularPolygon(std::mt19937& rng, int sides)
{
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f), offset(-1.2f, 1.2f), size(0.4f, 1.6f);
    const float t = angle(rng), cx = offset(rng), cy = offset(rng), r = size(rng);
    std::vector<Vector4> v;
    for (int k = 0; k < sides; ++k)
    {
        const float a = t + 6.2831853f * float(k) / float(sides);
        v.push_back(V(cx + r * std::cos(a), cy + r * std::sin(a), 0));
    }
    return v;
}
} // namespace

TEST_F(ContactPointsTest, TheGeneralPolygonRoutineGivesEveryCornerOfTheOverlap)
{
    std::mt19937 rng(108);
    uint32_t overlapping = 0;
    for (int trial = 0; trial < 600; ++trial)
    {
        // The remainder cycles through A's count and the quotient through B's, so 36 trials in a
        // row cover all 6 x 6 combinations. Trial 8 gives 3 + 2 = 5 and 3 + 1 = 4 sides.
        const int sidesA = 3 + trial % 6, sidesB = 3 + (trial / 6) % 6; // 3 to 8 edges each
        const std::vector<Vector4> a = RandomRegularPolygon(rng, sidesA), b = RandomRegularPolygon(rng, sidesB);
        const CoreShapeResult pa = FlatPolygon(a), pb = FlatPolygon(b);
        ContactPointPairs r{};
        const uint32_t written = GeneralPolygonContact(&r, r.first, r.second, &pa, &pb, V(0, 0, 1));
        const std::vector<Vector4> overlap = ClipPolygons(a, b);
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " sides " << sidesA << "/" << sidesB);
        if (overlap.size() < 3)
        {
            EXPECT_EQ(written, 0u);
            EXPECT_EQ(r.count, 0u);
            continue;
        }
        ++overlapping;
        ASSERT_EQ(written, 1u);
        // Two octagons can overlap in up to sixteen corners, so the expected count is capped by
        // the capacity of the list.
        EXPECT_EQ(r.count, std::min<size_t>(overlap.size(), kMaxContactPoints));
        for (uint32_t k = 0; k < r.count; ++k)
        {
            bool found = false;
            for (const Vector4& c : overlap)
                found = found || (std::fabs(c.x - r.first[k].x) < 1e-3f && std::fabs(c.y - r.first[k].y) < 1e-3f);
            EXPECT_TRUE(found) << r.first[k].x << " " << r.first[k].y;
            EXPECT_NEAR(r.second[k].x, r.first[k].x, 1e-5f);
            EXPECT_NEAR(r.second[k].z, 0.0f, 1e-5f);
        }
    }
    EXPECT_GT(overlapping, 150u);
}

TEST_F(ContactPointsTest, TheGeneralPolygonRoutineOrdersCrossingsThenContainedCornersAndRefusesNineEdges)
{
    // A small square inside an octagon lifted above the plane: no crossings, the square's four
    // corners (first face inside the second), placed on the octagon's plane.
    std::vector<Vector4> octagon;
    // The steps are pi / 4 on a circle of radius 3. The extra 0.2 radians keeps the octagon's
    // edges from lying parallel to the axes.
    for (int k = 0; k < 8; ++k)
        octagon.push_back(V(3.0f * std::cos(0.7853982f * k + 0.2f), 3.0f * std::sin(0.7853982f * k + 0.2f), 0));
    CoreShapeResult big = FlatPolygon(octagon);
    CoreShapeResult small = FlatPolygon({V(-0.5f, -0.25f, 0.75f), V(0.5f, -0.25f, 0.75f), V(0.5f, 0.25f, 0.75f),
                                         V(-0.5f, 0.25f, 0.75f)});
    ContactPointPairs r{};
    ASSERT_EQ(GeneralPolygonContact(&r, r.first, r.second, &small, &big, V(0, 0, 1)), 1u);
    ASSERT_EQ(r.count, 4u);
    // Slots are checked by index here, unlike in the random tests, because the contained corners
    // have to keep the order of the square's own vertices.
    ExpectNear(r.first[0], -0.5f, -0.25f, 0.75f);
    ExpectNear(r.second[0], -0.5f, -0.25f, 0.0f);
    ExpectNear(r.first[2], 0.5f, 0.25f, 0.75f);
    ExpectNear(r.second[3], -0.5f, 0.25f, 0.0f);

    // A long thin rectangle across the octagon: four crossings come first, then the corners
    // of the octagon inside the rectangle (none), then none of the rectangle's.
    CoreShapeResult bar = FlatPolygon({V(-5, -0.5f, 0), V(5, -0.5f, 0), V(5, 0.5f, 0), V(-5, 0.5f, 0)});
    // The bar's long edges at y = -0.5 and y = 0.5 each cross the octagon twice. The octagon's
    // corners nearest the x axis lie at |y| = 3 sin 0.2, about 0.596, just outside the bar.
    ASSERT_EQ(GeneralPolygonContact(&r, r.first, r.second, &big, &bar, V(0, 0, 1)), 1u);
    EXPECT_EQ(r.count, 4u);
    for (uint32_t k = 0; k < r.count; ++k)
        EXPECT_NEAR(std::fabs(r.first[k].y), 0.5f, 1e-4f) << k;

    // A face record claiming nine edges (more than the general routine takes).
    CoreShapeResult nine = big;
    nine.edgeCount = 9;
    // A stale, nonzero count shows that a refused call also resets the count and does not merely
    // return 0.
    r.count = 7;
    EXPECT_EQ(GeneralPolygonContact(&r, r.first, r.second, &nine, &small, V(0, 0, 1)), 0u);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(GeneralPolygonContact(&r, r.first, r.second, &small, &nine, V(0, 0, 1)), 0u);
}
