/*
 * Checks both groups of face-axis families against separations worked out independently: random
 * shapes are compared with brute-force interval gaps, and hand-sized cases on a cube spanning -1
 * to 1 pin exact axes, ties and seeds. ExpectBestFaceGap carries the random checks for the
 * hull-face families; the shape-first families build their reference inline, because both
 * directions of each axis have to be tried. Most cases start from LowestBest() so that the
 * families' own candidates decide the result. Cases with another seed test the strictly-greater
 * rule or that the best axis comes back untouched.
 */
#include "collision/hulls/hull_face_axes.h"

#include <gtest/gtest.h>

#include "collision/hulls/separating_axis_test_support.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// The outward normal of face f from its first two edges, in double precision.
Vector4 ExactFaceNormal(const ConvexHull& hull, uint32_t f)
{
    // Tail, head and next head give three consecutive corners of the face. Their edge cross
    // product points outward only if the loop runs counter-clockwise seen from outside, and the
    // three corners must not be collinear, or the length divided by below is zero.
    const uint32_t e = hull.faceEdges.Get()[f];
    const Vector4& a = hull.Position(hull.Tail(e));
    const Vector4& b = hull.Position(hull.Head(e));
    const Vector4& c = hull.Position(hull.Head(hull.Next(e)));
    // The cast comes before the subtraction, so the difference is taken in double and is not first
    // rounded to float.
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
    const double vx = double(c.x) - b.x, vy = double(c.y) - b.y, vz = double(c.z) - b.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double l = std::sqrt(nx * nx + ny * ny + nz * nz);
    return Point(nx / l, ny / l, nz / l);
}

Vector4 ReversedAxis(const Vector4& u)
{
    // Only the direction is kept. Clearing w stops whatever the source vector carries in its
    // fourth lane from following the reversed axis.
    return {-u.x, -u.y, -u.z, 0.0f};
}

// Runs a hull-face family from the lowest seed and checks it against every face's gap: the result
// is the largest of them, and its axis really has that gap.
void ExpectBestFaceGap(const ConvexHull& hull, const ShapeInterval& shape, const AxisFamily& family,
                       const char* what)
{
    Vector4 best = LowestBest();
    family(best);
    // Starting at minus infinity lets the first face set the maximum even when all gaps are
    // negative, as they are for overlapping shapes.
    double expected = -INFINITY;
    for (uint32_t f = 0; f < hull.faceCount; ++f)
    {
        const Vector4 n = ExactFaceNormal(hull, f);
        // The hull's interval goes first because the axis runs from the hull towards the other
        // shape. The shape-first test further down swaps the two arguments.
        expected = std::max(expected, Gap(HullInterval(hull, n), shape(n)));
    }
    SCOPED_TRACE(what);
    // The tolerance is absolute: the reference normals are computed in double, while the family
    // works with float lanes.
    EXPECT_NEAR(best.w, expected, 2e-5);
    EXPECT_TRUE(IsUnitAxis(best));
    // The gap is measured again along the returned axis instead of comparing that axis with an
    // expected face. Two faces can have nearly equal gaps, and rounding may then pick either of
    // them.
    EXPECT_NEAR(Gap(HullInterval(hull, best), shape(best)), best.w, 2e-5);
}

// Each reference describes the shape by its interval along an axis, while the family under test
// computes only the low end, so the two reach the gap by different routes.
TEST(HullFaceAxes, EveryFamilyFindsTheLargestFaceGap)
{
    ShapeDice dice(58);
    for (const TestHull& shape : SeparatingAxisHulls())
    {
        const ConvexHull& hull = *shape.hull();
        const HullHandle handle = {&hull};
        for (int trial = 0; trial < 100; ++trial)
        {
            const Vector4 q = dice.Place();
            Vector3 point = {q.x, q.y, q.z, 0.0f};
            ExpectBestFaceGap(
                hull, [&](const Vector4& u) { return PointsInterval(&q, 1, u); },
                [&](Vector4& best) { HullFaceAxesVsPoint(handle, point, best); }, "point");

            const SegmentFeatures segment = dice.Segment();
            // The count of 2 limits the reference to the segment's ends, the same two entries the
            // family reads.
            ExpectBestFaceGap(
                hull, [&](const Vector4& u) { return PointsInterval(segment.entries, 2, u); },
                [&](Vector4& best) { HullFaceAxesVsSegment(handle, segment, best); }, "segment");

            const BoxFeatures box = dice.Box();
            // The first eight entries are the box corners. The reference scans them all, whereas
            // BoxLow starts from corner 0 and adds an edge for each axis whose plus side lies
            // lower along n.
            ExpectBestFaceGap(
                hull, [&](const Vector4& u) { return PointsInterval(box.entries, 8, u); },
                [&](Vector4& best) { HullFaceAxesVsBox(handle, box, best); }, "box");

            const TriangleFeatures triangle = dice.Triangle();
            ExpectBestFaceGap(
                hull, [&](const Vector4& u) { return PointsInterval(triangle.entries, 3, u); },
                [&](Vector4& best) { HullFaceAxesVsTriangle(handle, triangle, best); }, "triangle");

            const CapsuleShape cylinder = dice.Cylinder();
            // A cylinder is not the hull of a few points, so its reference comes from
            // CylinderInterval instead of PointsInterval.
            ExpectBestFaceGap(
                hull, [&](const Vector4& u) { return CylinderInterval(cylinder, u); },
                [&](Vector4& best) { HullFaceAxesVsCylinder(handle, cylinder, best); }, "cylinder");
        }
    }
}

TEST(HullFaceAxes, PointCasesOnAndInsideTheUnitCube)
{
    // Face 0 of the test cube is +x, then -x, +y, -y, +z, -z.
    const TestHull cube = TestHull::Cube();
    const HullHandle handle = {cube.hull()};
    struct Case
    {
        Vector3 point;
        // The best axis before the call; its w is the separation a face has to exceed.
        Vector4 seed;
        // Expected axis and separation. For the point (0.5, 0, 0.25), +x gives 0.5 - 1 = -0.5 and
        // +z gives 0.25 - 1 = -0.75, so +x wins with the larger value.
        float x, y, z, w;
    } cases[] = {
        // On the +x plane: separation 0, taken over a negative best only.
        {{1, 0.3f, 0.2f, 0}, {0, 0, 1, -1}, 1, 0, 0, 0},
        {{1, 0.3f, 0.2f, 0}, {0, 0, 1, 0}, 0, 0, 1, 0},
        // Inside: the face of least penetration.
        {{0.5f, 0, 0.25f, 0}, LowestBest(), 1, 0, 0, -0.5f},
        {{0, -0.75f, 0, 0}, LowestBest(), 0, -1, 0, -0.25f},
        // At the centre every face ties at -1: the first in index order stays.
        {{0, 0, 0, 0}, LowestBest(), 1, 0, 0, -1},
        // Outside beyond +z: the face gap, whatever the others say.
        {{0.2f, 0.1f, 3, 0}, LowestBest(), 0, 0, 1, 2},
    };
    for (const Case& c : cases)
    {
        Vector4 best = c.seed;
        HullFaceAxesVsPoint(handle, c.point, best);
        EXPECT_TRUE(LanesNear(best, c.x, c.y, c.z, c.w, 8))
            << "point (" << c.point.x << ", " << c.point.y << ", " << c.point.z << ")";
    }
}

TEST(HullFaceAxes, AHullWithoutFacesOrVerticesWritesTheBestAxisBack)
{
    // Four vertices and an empty face list: the face loop runs zero times although the hull does
    // have an extent.
    const TestHull cloud({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {});
    const TestHull empty({}, {});
    // A unit axis with a low separation. The shapes below stand well away from the vertices, so a
    // real candidate would easily beat -2.5 and show up as a changed seed.
    const Vector4 seed = {0.6f, 0.8f, 0.0f, -2.5f};
    for (const TestHull* shape : {&cloud, &empty})
    {
        const HullHandle handle = {shape->hull()};
        const Vector3 point = {5, 5, 5, 0};
        SegmentFeatures segment;
        segment.SetFromEndPoints(Point(4, 4, 4), Point(5, 5, 5));
        BoxFeatures box;
        box.Build(Point(5, 5, 5), Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1), Splat(1), Splat(1),
                  Splat(1));
        TriangleFeatures triangle;
        triangle.Build(Point(5, 0, 0), Point(5, 1, 0), Point(5, 0, 1));
        CapsuleShape cylinder;
        cylinder.SetFromEndPoints(Point(5, 0, 0), Point(6, 0, 0), Splat(0.5f));
        // The lambdas capture by reference, so the shapes must stay alive until the loop over the
        // families has finished.
        const AxisFamily families[] = {
            [&](Vector4& b) { HullFaceAxesVsPoint(handle, point, b); },
            [&](Vector4& b) { HullFaceAxesVsSegment(handle, segment, b); },
            [&](Vector4& b) { HullFaceAxesVsBox(handle, box, b); },
            [&](Vector4& b) { HullFaceAxesVsTriangle(handle, triangle, b); },
            [&](Vector4& b) { HullFaceAxesVsCylinder(handle, cylinder, b); },
        };
        for (const auto& family : families)
        {
            Vector4 best = seed;
            family(best);
            // Bits are compared, not values within a tolerance, because the lanes are only loaded
            // and stored again.
            EXPECT_TRUE(SameBits(best, seed));
        }
    }
    // Without vertices there is no extent: the shape-first families offer nothing either.
    const HullHandle handle = {empty.hull()};
    // Only the empty hull is used from here on. The cloud has vertices and therefore an extent:
    // along x it ends at 1, so this triangle at x = 5 would offer a separation of 4 and replace
    // the seed.
    TriangleFeatures triangle;
    triangle.Build(Point(5, 0, 0), Point(5, 1, 0), Point(5, 0, 1));
    CapsuleShape cylinder;
    cylinder.SetFromEndPoints(Point(5, 0, 0), Point(6, 0, 0), Splat(0.5f));
    BoxFeatures box;
    box.Build(Point(5, 5, 5), Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1), Splat(1), Splat(1), Splat(1));
    // One best axis passes through all three calls. A family that wrongly offered a candidate
    // would leave its mark, so a single check at the end covers them.
    Vector4 best = seed;
    TriangleNormalAxisVsHull(triangle, handle, best);
    CylinderAxisVsHull(cylinder, handle, best);
    BoxFaceAxesVsHull(box, handle, best);
    EXPECT_TRUE(SameBits(best, seed));
}

// The centre stays at x = 5 and only the axis turns, so the +x face wins each time and w shows the
// half-extent that was subtracted.
TEST(HullFaceAxes, CylinderExtentIsTheHalfHeightAlongTheAxisAndTheRadiusAcrossIt)
{
    const TestHull cube = TestHull::Cube();
    const HullHandle handle = {cube.hull()};
    struct Case
    {
        Vector4 axis;
        float w;
    } cases[] = {
        {Point(1, 0, 0), 5.0f - 2.0f - 1.0f},  // h = 2 and no radius
        {Point(0, 1, 0), 5.0f - 0.5f - 1.0f},  // r = 0.5 and no half-height
        {Point(0, 0, -1), 5.0f - 0.5f - 1.0f}, // the sign of the axis does not matter
    };
    for (const Case& c : cases)
    {
        CapsuleShape cylinder;
        // The ends lie 2 either side of the centre. With the axis along x the cosine is 1 and the
        // radius term vanishes: 5 - 2 - 1 = 2. With it along y the cosine is 0 and only the radius
        // counts: 5 - 0.5 - 1 = 3.5.
        cylinder.SetFromEndPoints(Point(5 - 2 * c.axis.x, -2 * c.axis.y, -2 * c.axis.z),
                                  Point(5 + 2 * c.axis.x, 2 * c.axis.y, 2 * c.axis.z), Splat(0.5f));
        Vector4 best = LowestBest();
        HullFaceAxesVsCylinder(handle, cylinder, best);
        EXPECT_TRUE(LanesNear(best, 1, 0, 0, c.w, 8)) << c.axis.x << c.axis.y << c.axis.z;
    }
}

TEST(HullFaceAxes, BoxAndTriangleFacesParallelToTheHullFaces)
{
    // Exact zeros in (-n).axis pick the minus corner; any corner of the parallel face is as low.
    const TestHull cube = TestHull::Cube();
    const HullHandle handle = {cube.hull()};
    BoxFeatures box;
    // The half-extent along z is 0.25, so the lower face lies at z = 2.75 and the gap to the
    // cube's top is 1.75.
    box.Build(Point(0, 0, 3), Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1), Splat(0.5f), Splat(0.5f),
              Splat(0.25f));
    Vector4 best = LowestBest();
    HullFaceAxesVsBox(handle, box, best);
    EXPECT_TRUE(LanesNear(best, 0, 0, 1, 1.75f, 8));
    TriangleFeatures triangle;
    // The whole triangle lies in the plane x = -3, so its three corners tie along -x: 3 - 1 = 2.
    triangle.Build(Point(-3, 0, 0), Point(-3, 1, 0), Point(-3, 0, 1));
    best = LowestBest();
    HullFaceAxesVsTriangle(handle, triangle, best);
    EXPECT_TRUE(LanesNear(best, -1, 0, 0, 2, 8));
    // A triangle poking into the hull from above: its lowest corner decides.
    triangle.Build(Point(0, 0, 0.75f), Point(1, 0, 3), Point(0, 1, 3));
    best = LowestBest();
    HullFaceAxesVsTriangle(handle, triangle, best);
    EXPECT_TRUE(LanesNear(best, 0, 0, 1, -0.25f, 8));
}

TEST(HullFaceAxes, TriangleNormalTurnsTowardsTheHullAndTiesTakeTheReversedNormal)
{
    const TestHull cube = TestHull::Cube();
    const HullHandle handle = {cube.hull()};
    struct Case
    {
        float height; // the triangle's plane z = height, normal +z
        Vector4 seed;
        // Expected z lane and separation. At height 0.5 the two sides are lo - d = -1 - 0.5 = -1.5
        // and d - hi = 0.5 - 1 = -0.5, so the reversed normal is taken with -0.5.
        float z, w;
    } cases[] = {
        {3, LowestBest(), -1, 2},                                   // hull below: (-n, d - hi)
        {-3, LowestBest(), 1, 2},                                   // hull above: (n, lo - d)
        {0.5f, LowestBest(), -1, -0.5f},                            // cutting: the less negative side
        {-0.5f, LowestBest(), 1, -0.5f}, {0, LowestBest(), -1, -1}, // an exact tie: the reversed normal
        {3, {1, 0, 0, 2}, 0, 2},                                    // not strictly better: the seed stays
    };
    for (const Case& c : cases)
    {
        TriangleFeatures triangle;
        // The corner order matters: the edges along +x and then +y give the +z normal that the
        // expected signs rely on.
        triangle.Build(Point(0, 0, c.height), Point(1, 0, c.height), Point(0, 1, c.height));
        Vector4 best = c.seed;
        TriangleNormalAxisVsHull(triangle, handle, best);
        // A turned normal has z of 1 or -1 here, which leaves 0 free to mark the case where the
        // seed must survive bit for bit.
        if (c.z == 0)
            EXPECT_TRUE(SameBits(best, c.seed));
        else
            EXPECT_TRUE(LanesNear(best, 0, 0, c.z, c.w, 8)) << "height " << c.height;
    }
}

TEST(HullFaceAxes, CylinderAxisAgainstTheHullExtent)
{
    const TestHull cube = TestHull::Cube();
    const HullHandle handle = {cube.hull()};
    struct Case
    {
        float centreZ, halfLength;
        // For the last case the cylinder spans -0.5 to 1.5: low - top = -1 - 1.5 = -2.5 and bottom
        // - high = -0.5 - 1 = -1.5, so the reversed axis wins.
        float z, w;
    } cases[] = {
        {5, 1, -1, 3},  // above the hull: gapDown = 4 - 1
        {-5, 1, 1, 3},  // below it: gapUp = -1 - (-4)
        {0, 2, -1, -3}, // equal gaps of -3: the reversed axis
        {0.5f, 1, -1, -1.5f},
    };
    for (const Case& c : cases)
    {
        CapsuleShape cylinder;
        // The lower end comes first, so the axis points along +z; swapping the ends would flip the
        // expected sign in the tie case.
        cylinder.SetFromEndPoints(Point(0, 0, c.centreZ - c.halfLength),
                                  Point(0, 0, c.centreZ + c.halfLength),
                                  Splat(7.0f)); // the radius plays no part
        Vector4 best = LowestBest();
        CylinderAxisVsHull(cylinder, handle, best);
        EXPECT_TRUE(LanesNear(best, 0, 0, c.z, c.w, 8)) << "centre " << c.centreZ;
    }
}

TEST(HullFaceAxes, BoxFaceNormalsAgainstTheHullExtent)
{
    const TestHull cube = TestHull::Cube();
    const HullHandle handle = {cube.hull()};
    BoxFeatures box;
    // Along x the box spans 2.5 to 3.5. The side towards the hull gives 2.5 - 1 = 1.5 on the
    // reversed normal, the other -1 - 3.5 = -4.5.
    box.Build(Point(3, 0, 0), Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1), Splat(0.5f), Splat(0.5f),
              Splat(0.5f));
    Vector4 best = LowestBest();
    BoxFaceAxesVsHull(box, handle, best);
    EXPECT_TRUE(LanesNear(best, -1, 0, 0, 1.5f, 8));
    // Now the hull lies on the plus side: the box top is at y = -3, and -1 - (-3) = 2 keeps the
    // normal unreversed.
    box.Build(Point(0, -4, 0), Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1), Splat(0.5f), Splat(1),
              Splat(0.5f));
    best = LowestBest();
    BoxFaceAxesVsHull(box, handle, best);
    EXPECT_TRUE(LanesNear(best, 0, 1, 0, 2, 8));
    // Centred on the hull, every normal ties at -1.5 both ways: -N0 is taken and the equal -N1 and
    // -N2 after it do not replace it.
    box.Build(Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1), Splat(0.5f), Splat(0.5f),
              Splat(0.5f));
    best = LowestBest();
    BoxFaceAxesVsHull(box, handle, best);
    EXPECT_TRUE(LanesNear(best, -1, 0, 0, -1.5f, 8));
}

TEST(HullFaceAxes, ShapeFirstFamiliesMatchTheBruteForceGap)
{
    ShapeDice dice(1058);
    for (const TestHull& shape : SeparatingAxisHulls())
    {
        const ConvexHull& hull = *shape.hull();
        const HullHandle handle = {&hull};
        for (int trial = 0; trial < 100; ++trial)
        {
            const TriangleFeatures triangle = dice.Triangle();
            Vector4 best = LowestBest();
            TriangleNormalAxisVsHull(triangle, handle, best);
            const Vector4& n = triangle.entries[6];
            // The triangle's interval goes first, matching its place in the call. Both directions
            // are tried because the family may turn the normal, and the larger gap is the one it
            // must report.
            double expected = std::max(Gap(PointsInterval(triangle.entries, 3, n), HullInterval(hull, n)),
                                       Gap(PointsInterval(triangle.entries, 3, ReversedAxis(n)),
                                           HullInterval(hull, ReversedAxis(n))));
            EXPECT_NEAR(best.w, expected, 2e-5);
            EXPECT_NEAR(Gap(PointsInterval(triangle.entries, 3, best), HullInterval(hull, best)), best.w,
                        2e-5);

            const CapsuleShape cylinder = dice.Cylinder();
            best = LowestBest();
            CylinderAxisVsHull(cylinder, handle, best);
            const Vector4& a = cylinder.axis;
            // The cylinder's flat caps bound it along its own axis, so the reference interval
            // there depends on the half-length and not on the radius.
            expected = std::max(
                Gap(CylinderInterval(cylinder, a), HullInterval(hull, a)),
                Gap(CylinderInterval(cylinder, ReversedAxis(a)), HullInterval(hull, ReversedAxis(a))));
            EXPECT_NEAR(best.w, expected, 2e-5);
            EXPECT_NEAR(Gap(CylinderInterval(cylinder, best), HullInterval(hull, best)), best.w, 2e-5);

            const BoxFeatures box = dice.Box();
            best = LowestBest();
            BoxFaceAxesVsHull(box, handle, best);
            expected = -INFINITY;
            // Three normals in two directions make six candidates. The braced list holds copies of
            // both vectors and lives as long as the inner loop, so the reference u stays valid.
            for (int k = 0; k < 3; ++k)
                for (const Vector4& u : {box.entries[14 + k], ReversedAxis(box.entries[14 + k])})
                    expected =
                        std::max(expected, Gap(PointsInterval(box.entries, 8, u), HullInterval(hull, u)));
            EXPECT_NEAR(best.w, expected, 2e-5);
            EXPECT_NEAR(Gap(PointsInterval(box.entries, 8, best), HullInterval(hull, best)), best.w, 2e-5);
        }
    }
}
} // namespace
