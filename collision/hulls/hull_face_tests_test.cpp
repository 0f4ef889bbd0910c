#include <gtest/gtest.h>

#include <cmath>

#include "collision/hulls/convex_hull.h"
#include "collision/hulls/convex_hull_test_support.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// Face 0 of the cube fixture is x = +1, its loop 4 -> 6 -> 7 -> 5: (1,-1,-1), (1,1,-1), (1,1,1),
// (1,-1,1). The first half-edge runs along +y at z = -1.
constexpr uint32_t kFacePlusX = 0;
const Vector4 kIntoCube = {-1, 0, 0, 0};

TEST(HullFacePrism, EdgePlanesPassAtZeroAndAtMinusTolerance)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull* hull = cube.hull();
    const Vector4 tolerance = Splat(0.25f);
    // The edge at z = -1 gives delta = q.z + 1 exactly.
    struct Case
    {
        float z;
        bool inside;
    };
    const Case cases[] = {{0.0f, true},         {-1.0f, true}, {-1.25f, true},
                          {-1.2500001f, false}, {1.25f, true}, {1.2500001f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ConvexHull::IsPointInFacePrism(hull, kFacePlusX, Point3(1, 0, c.z), kIntoCube, tolerance),
                  c.inside)
            << c.z;
    EXPECT_FALSE(ConvexHull::IsPointInFacePrism(hull, kFacePlusX, Point3(1, 1.3f, 0), kIntoCube, tolerance));
    // A NaN delta is not below -tolerance.
    EXPECT_TRUE(
        ConvexHull::IsPointInFacePrism(hull, kFacePlusX, Point3(1, kNaN, kNaN), kIntoCube, tolerance));

    // Moved by (0, 0, 1) * 0.5 the edge at z = -1 lies at z = -0.5.
    const Vector4 o = {0, 0, 1, 0};
    EXPECT_TRUE(ConvexHull::IsPointInOffsetFacePrism(hull, kFacePlusX, o, Point3(1, 0, -0.75f), kIntoCube,
                                                     Splat(0.5f), tolerance));
    EXPECT_FALSE(ConvexHull::IsPointInOffsetFacePrism(hull, kFacePlusX, o, Point3(1, 0, -0.7500001f),
                                                      kIntoCube, Splat(0.5f), tolerance));

    // A face without half-edges passes anything.
    cube.FaceEdge(kFacePlusX) = kNoIndex;
    EXPECT_TRUE(ConvexHull::IsPointInFacePrism(hull, kFacePlusX, Point3(9, 9, 9), kIntoCube, tolerance));
    EXPECT_TRUE(ConvexHull::IsPointInOffsetFacePrism(hull, kFacePlusX, o, Point3(9, 9, 9), kIntoCube,
                                                     Splat(0.5f), tolerance));
}

TEST(HullFacePrism, OffsetHitKeepsTheEarlierAndTheTiedHit)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull* hull = cube.hull();
    const Vector4 n = {1, 0, 0, 0}, b = {3, 0, 0, 0}, tolerance = Splat(1e-4f), s = Splat(0.5f);
    Vector4 t = {7, 7, 7, 7};
    uint8_t found = 0;
    ConvexHull::AcceptOffsetFaceHit(t, found, hull, kFacePlusX, n, b, kIntoCube, Splat(1.5f), s, tolerance);
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(LanesEqual(t, 1.5f, 1.5f, 1.5f, 1.5f));

    // A tie leaves the stored lanes; a smaller t replaces them.
    t = {1.5f, 9, 9, 9};
    ConvexHull::AcceptOffsetFaceHit(t, found, hull, kFacePlusX, n, b, kIntoCube, Splat(1.5f), s, tolerance);
    EXPECT_TRUE(LanesEqual(t, 1.5f, 9, 9, 9));
    ConvexHull::AcceptOffsetFaceHit(t, found, hull, kFacePlusX, n, b, kIntoCube, Splat(1.0f), s, tolerance);
    EXPECT_TRUE(LanesEqual(t, 1, 1, 1, 1));

    // A ray point off the face changes nothing, even in an empty state.
    found = 0;
    const Vector4 high = {3, 2, 0, 0};
    ConvexHull::AcceptOffsetFaceHit(t, found, hull, kFacePlusX, n, high, kIntoCube, Splat(0.5f), s,
                                    tolerance);
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(LanesEqual(t, 1, 1, 1, 1));
}

TEST(HullFaceSlab, TouchesInsideTheSlabAndOverTheFace)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull* hull = cube.hull();
    const Vector4 n = {1, 0, 0, 0}, a = {1, -1, -1, 0}, b = {1.5f, -1, -1, 0}, m = {0.6f, 0.8f, 0, 0};
    const Vector4 tolerance = Splat(0.25f);
    struct Case
    {
        Vector4 p;
        bool touches;
    };
    const Case cases[] = {
        {Point3(1.2f, 0, 0), true},           {Point3(0.75f, 0, 0), true},
        {Point3(0.7499999f, 0, 0), false},    {Point3(1.75f, 0, 0), true},
        {Point3(1.7500001f, 0, 0), false},    {Point3(1.2f, 1.25f, 0), true},
        {Point3(1.2f, 1.2500001f, 0), false}, {Point3(1.2f, 0, -1.3f), false},
    };
    for (const Case& c : cases)
    {
        // A stored hit that came earlier in the sweep is overwritten all the same.
        Vector4 point = {5, 5, 5, 5}, normal = {5, 5, 5, 5}, t = {0.3f, 0.3f, 0.3f, 0.3f};
        uint8_t found = 1;
        EXPECT_EQ(
            ConvexHull::TouchFaceSlab(point, normal, t, found, hull, kFacePlusX, n, a, b, c.p, m, tolerance),
            c.touches)
            << c.p.x << " " << c.p.y << " " << c.p.z;
        if (c.touches)
        {
            EXPECT_TRUE(LanesEqual(t, 0, 0, 0, 0));
            EXPECT_TRUE(LanesEqual(point, c.p.x, c.p.y, c.p.z, 0));
            EXPECT_TRUE(LanesEqual(normal, -0.6f, -0.8f, 0, 0));
        }
        else
            EXPECT_TRUE(LanesEqual(t, 0.3f, 0.3f, 0.3f, 0.3f));
        EXPECT_EQ(found, 1);
    }
    // Without half-edges only the slab counts.
    cube.FaceEdge(kFacePlusX) = kNoIndex;
    Vector4 point, normal, t;
    uint8_t found = 0;
    EXPECT_TRUE(ConvexHull::TouchFaceSlab(point, normal, t, found, hull, kFacePlusX, n, a, b,
                                          Point3(1.2f, 9, 9), m, tolerance));
    EXPECT_EQ(found, 1);
}

// Where a sphere of radius r moving from o to q first meets the cylinder of radius r about the
// line (x = ex, y = ey) along z, for a path along x at height y: in doubles, for checking.
double FaceEdgeEntryX(double ex, double ey, double y, double r, double fromX)
{
    const double dx = std::sqrt(r * r - (y - ey) * (y - ey));
    return fromX > ex ? ex + dx : ex - dx;
}

TEST(HullFaceEdgeSweep, MeetsTheRimCylinderAndSkipsFarEdges)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull* hull = cube.hull();
    const Vector4 r = Splat(0.5f), m = {-1, 0, 0, 0};

    // Far from every edge: the state stays as it was.
    {
        Vector4 point = {5, 5, 5, 5}, normal = point, t = point;
        uint8_t found = 0;
        EXPECT_FALSE(ConvexHull::SweepSphereAgainstFaceEdges(point, normal, t, found, hull, kFacePlusX,
                                                             Point3(3, 5, 0), Point3(-3, 5, 0), m, r));
        EXPECT_EQ(found, 0);
        EXPECT_TRUE(LanesEqual(t, 5, 5, 5, 5));
        EXPECT_TRUE(LanesEqual(point, 5, 5, 5, 5));
    }
    // Past the edge at y = 1: the side of its cylinder.
    const double x = FaceEdgeEntryX(1, 1, 1.2, 0.5, 3);
    const float wantT = float((3 - x) / 6);
    Vector4 point, normal, t;
    uint8_t found = 0;
    EXPECT_FALSE(ConvexHull::SweepSphereAgainstFaceEdges(point, normal, t, found, hull, kFacePlusX,
                                                         Point3(3, 1.2f, 0), Point3(-3, 1.2f, 0), m, r));
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(t.x, wantT, 1e-6);
    EXPECT_EQ(t.x, t.w);
    EXPECT_NEAR(point.x, x, 1e-5);
    EXPECT_NEAR(point.y, 1.2, 1e-6);
    EXPECT_NEAR(normal.x, (x - 1) / 0.5, 1e-5);
    EXPECT_NEAR(normal.y, 0.4, 1e-5);
    EXPECT_NEAR(normal.z, 0.0, 1e-6);

    // The same entry after t = 1 is rejected; one just before it is taken.
    found = 0;
    EXPECT_FALSE(ConvexHull::SweepSphereAgainstFaceEdges(point, normal, t, found, hull, kFacePlusX,
                                                         Point3(3, 1.2f, 0), Point3(1.6f, 1.2f, 0), m, r));
    EXPECT_EQ(found, 0);
    EXPECT_FALSE(ConvexHull::SweepSphereAgainstFaceEdges(point, normal, t, found, hull, kFacePlusX,
                                                         Point3(3, 1.2f, 0), Point3(1.4f, 1.2f, 0), m, r));
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(t.x, (3 - x) / 1.6, 1e-5);

    // A stored earlier hit is kept.
    t = Splat(0.1f);
    EXPECT_FALSE(ConvexHull::SweepSphereAgainstFaceEdges(point, normal, t, found, hull, kFacePlusX,
                                                         Point3(3, 1.2f, 0), Point3(-3, 1.2f, 0), m, r));
    EXPECT_TRUE(LanesEqual(t, 0.1f, 0.1f, 0.1f, 0.1f));
}

TEST(HullFaceEdgeSweep, StartOnTheRimGivesZeroAndTheFallbackNormal)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull* hull = cube.hull();
    const Vector4 r = Splat(0.5f), m = {0.6f, 0.8f, 0, 0};
    Vector4 point, normal, t = Splat(0.7f);
    uint8_t found = 1;
    // Within r of the edge at y = 1 and moving away from it.
    EXPECT_TRUE(ConvexHull::SweepSphereAgainstFaceEdges(point, normal, t, found, hull, kFacePlusX,
                                                        Point3(1.2f, 1.2f, 0), Point3(3, 1.2f, 0), m, r));
    EXPECT_TRUE(LanesEqual(t, 0, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(normal, -0.6f, -0.8f, 0, 0));
    EXPECT_TRUE(LanesEqual(point, 1.2f, 1.2f, 0, 0));

    // The ray form keeps the negative entry of the cylinder side, and 0 for an end sphere.
    found = 0;
    const Vector4 away = {1, 0, 0, 0};
    ConvexHull::RayCastFaceEdgeCapsules(t, found, hull, kFacePlusX, Point3(1.2f, 1.2f, 0), away, r);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(t.x, FaceEdgeEntryX(1, 1, 1.2, 0.5, -3) - 1.2, 1e-5);
    EXPECT_LT(t.x, 0.0f);

    found = 0;
    const Vector4 up = {0, 0, 1, 0};
    // Beside the corner (1, 1, 1) and moving along z, past the end of the y = 1 edge.
    ConvexHull::RayCastFaceEdgeCapsules(t, found, hull, kFacePlusX, Point3(1.1f, 1.1f, 1.1f), up, r);
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(LanesEqual(t, 0, 0, 0, 0));
}

TEST(HullFaceEdgeSweep, ParallelPathMeetsOnlyTheEndSphereNearestItsStart)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull* hull = cube.hull();
    const Vector4 r = Splat(0.5f), m = {0, 0, 1, 0};
    Vector4 point, normal, t;
    uint8_t found = 0;
    // Along z beside the edge (1, 1, z): the sphere about (1, 1, -1) comes first.
    EXPECT_FALSE(ConvexHull::SweepSphereAgainstFaceEdges(
        point, normal, t, found, hull, kFacePlusX, Point3(1.2f, 1.2f, -3), Point3(1.2f, 1.2f, 3), m, r));
    ASSERT_EQ(found, 1);
    const double dz = std::sqrt(0.25 - 0.08);
    EXPECT_NEAR(t.x, (2 - dz) / 6, 1e-5);
    EXPECT_NEAR(normal.x, 0.4, 1e-4);
    EXPECT_NEAR(normal.y, 0.4, 1e-4);
    EXPECT_NEAR(normal.z, -dz / 0.5, 1e-4);

    // The ray form along the same line, with its own parallel limit.
    found = 0;
    ConvexHull::RayCastFaceEdgeCapsules(t, found, hull, kFacePlusX, Point3(1.2f, 1.2f, -3), m, r);
    ASSERT_EQ(found, 1);
    EXPECT_NEAR(t.x, 2 - dz, 1e-5);
}

TEST(HullFaceEdgeSweep, OfEqualEntriesTheFirstEdgeInLoopOrderWins)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull* hull = cube.hull();
    // Radius 1.2 down the x axis meets all four edge cylinders of the face at the same t; the
    // first half-edge (along y at z = -1) comes first.
    const Vector4 r = Splat(1.2f), m = {-1, 0, 0, 0};
    Vector4 point, normal, t;
    uint8_t found = 0;
    ConvexHull::SweepSphereAgainstFaceEdges(point, normal, t, found, hull, kFacePlusX, Point3(3, 0, 0),
                                            Point3(-3, 0, 0), m, r);
    ASSERT_EQ(found, 1);
    EXPECT_NEAR(normal.y, 0.0f, 1e-6);
    EXPECT_NEAR(normal.z, 1 / 1.2, 1e-4);

    // A face loop of one half-edge is left at once.
    cube.HalfEdge(hull->faceEdges.Get()[kFacePlusX]).prev = hull->faceEdges.Get()[kFacePlusX];
    found = 0;
    EXPECT_FALSE(ConvexHull::SweepSphereAgainstFaceEdges(point, normal, t, found, hull, kFacePlusX,
                                                         Point3(3, 0, 0), Point3(-3, 0, 0), m, r));
    ConvexHull::RayCastFaceEdgeCapsules(t, found, hull, kFacePlusX, Point3(3, 0, 0), m, r);
    EXPECT_EQ(found, 0);
}
} // namespace
