#include <gtest/gtest.h>

#include <cmath>

#include "collision/hulls/convex_hull.h"
#include "collision/hulls/convex_hull_test_support.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

TEST(HullRayWalk, FindFaceAgainstDirection)
{
    const TestHull cube = TestHull::Cube();
    struct Case
    {
        Vector4 d;
        uint32_t face;
    };
    const Case cases[] = {
        {Point3(-1, 0, 0), 0},         // face 0 already faces it
        {Point3(1, 0, 0), 1},          // down over a side face to the opposite one
        {Point3(0, 0, 1), 5},          // +x's lowest neighbour is -z at once
        {Point3(0, 0, 0), 0},          // all equal: no move between equal faces
        {Point3(-0.5e-5f, 0, 0), 0},   // face 0 not facing by more than 1e-5, neighbours all 0
        {Point3(1e-6f, 0, -1e-6f), 4}, // the strictly lowest neighbour, then nothing lower
    };
    for (const Case& c : cases)
    {
        uint32_t face = 99;
        ConvexHull::FindFaceAgainstDirection(cube.hull(), c.d, face);
        EXPECT_EQ(face, c.face) << c.d.x << " " << c.d.y << " " << c.d.z;
    }
}

TEST(HullRayWalk, OpenEdgesAreSkippedRatherThanIndexedWith)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull* hull = cube.hull();
    // Open every edge of face 0 (+x) but the one to -z; the descent along +z still reaches -z.
    const uint32_t h0 = hull->faceEdges.Get()[0];
    uint32_t h = h0;
    do
    {
        if (hull->Face(ConvexHull::Twin(h)) != 5)
            cube.HalfEdge(ConvexHull::Twin(h)).face = kNoIndex;
        h = hull->Next(h);
    } while (h != h0);
    uint32_t face = 99;
    ConvexHull::FindFaceAgainstDirection(hull, Point3(0, 0, 1), face);
    EXPECT_EQ(face, 5u);
    // From face 0 with nothing hit the walk can only take the edge to -z, which the ray passes
    // by more than r, but -z does not face a ray along -x: the walk ends there.
    face = 0;
    Vector4 t = Splat(7);
    uint8_t found = 0;
    EXPECT_TRUE(ConvexHull::RayCastWalkFaces(face, t, found, hull, Point3(-1, 0, 0), Point3(3, 0, -3),
                                             Splat(0.5f), Splat(1e-4f)));
    EXPECT_EQ(found, 0);
}

TEST(HullRayWalk, WalksToTheFaceTheRayEnters)
{
    const TestHull cube = TestHull::Cube();
    const Vector4 d = Point3(1, 0, 0), o = Point3(-3, 0, 0), r = Splat(0.5f), tolerance = Splat(1e-4f);
    // From +y: its neighbour -x faces the ray and the ray passes outside the edge they share.
    uint32_t face = 2;
    Vector4 t = Splat(7);
    uint8_t found = 0;
    EXPECT_TRUE(ConvexHull::RayCastWalkFaces(face, t, found, cube.hull(), d, o, r, tolerance));
    EXPECT_EQ(face, 1u);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(t.x, 1.5, 1e-6);

    // With the pass limit at faceCount - 1 = 1 the same walk gives up at its first step.
    cube.hull()->faceCount = 2;
    face = 2;
    found = 0;
    EXPECT_FALSE(ConvexHull::RayCastWalkFaces(face, t, found, cube.hull(), d, o, r, tolerance));
    EXPECT_EQ(face, 2u);
}

TEST(HullRayWalk, StopsWithoutAHitOrFails)
{
    const TestHull cube = TestHull::Cube();
    const Vector4 r = Splat(0.5f), tolerance = Splat(1e-4f);
    {
        // Past the hull at y = 2: the edge to +y is passed by more than r but +y does not face
        // the ray, so the walk ends there without a hit.
        uint32_t face = 1;
        Vector4 t = Splat(7);
        uint8_t found = 0;
        EXPECT_TRUE(ConvexHull::RayCastWalkFaces(face, t, found, cube.hull(), Point3(1, 0, 0),
                                                 Point3(-3, 2, 0), r, tolerance));
        EXPECT_EQ(found, 0);
        EXPECT_EQ(face, 1u);
        EXPECT_EQ(t.x, 7.0f);
    }
    {
        // Moving out through -x: the edge-crossing test fails the walk at once.
        uint32_t face = 1;
        Vector4 t = Splat(7);
        uint8_t found = 0;
        EXPECT_FALSE(ConvexHull::RayCastWalkFaces(face, t, found, cube.hull(), Point3(-1, 0, 0),
                                                  Point3(-3, 0, 0), r, tolerance));
    }
    {
        // Starting inside the inflated hull.
        uint32_t face = 1;
        Vector4 t = Splat(7);
        uint8_t found = 0;
        EXPECT_FALSE(ConvexHull::RayCastWalkFaces(face, t, found, cube.hull(), Point3(1, 0, 0),
                                                  Point3(0, 0, 0), r, tolerance));
        EXPECT_LT(t.x, 0.0f);
    }
}

TEST(HullRayRefine, MovesWhileTheHitGetsEarlier)
{
    const TestHull cube = TestHull::Cube();
    const Vector4 d = Point3(1, 0, 0), r = Splat(0.5f), tolerance = Splat(1e-4f);
    // Found clear: nothing to refine.
    uint32_t face = 2;
    Vector4 t = Splat(100);
    uint8_t found = 0;
    EXPECT_TRUE(
        ConvexHull::RayCastRefineFaces(t, face, found, cube.hull(), d, Point3(-3, 0, 0), r, tolerance));
    EXPECT_EQ(face, 2u);
    EXPECT_EQ(t.x, 100.0f);

    // From +y with a late hit: -x, a neighbour, gives 1.5.
    found = 1;
    EXPECT_TRUE(
        ConvexHull::RayCastRefineFaces(t, face, found, cube.hull(), d, Point3(-3, 0, 0), r, tolerance));
    EXPECT_EQ(face, 1u);
    EXPECT_NEAR(t.x, 1.5, 1e-6);

    // A neighbour whose test starts inside fails the refinement.
    face = 2;
    t = Splat(100);
    EXPECT_FALSE(
        ConvexHull::RayCastRefineFaces(t, face, found, cube.hull(), d, Point3(0, 0, 0), r, tolerance));
}

TEST(HullRayRefine, TheFullTurnReachesAFaceSharingOnlyTheSecondVertex)
{
    const TestHull octahedron = TestHull::Octahedron();
    const ConvexHull* hull = octahedron.hull();
    const uint32_t f = 0;
    const uint32_t h0 = hull->faceEdges.Get()[f];
    // The face that meets f only at that vertex: across it from f about the vertex.
    const uint32_t across = hull->Face(hull->Prev(ConvexHull::Twin(hull->Prev(ConvexHull::Twin(h0)))));
    ASSERT_NE(across, f);

    // A ray straight at that face's centre, from outside.
    Vector4 n;
    ConvexHull::GetFaceNormal(n, hull, across);
    const uint32_t a0 = hull->faceEdges.Get()[across];
    const Vector4& p0 = hull->Position(hull->Head(a0));
    const Vector4& p1 = hull->Position(hull->Head(hull->Next(a0)));
    const Vector4& p2 = hull->Position(hull->Head(hull->Next(hull->Next(a0))));
    const Vector4 centre =
        Point3((p0.x + p1.x + p2.x) / 3, (p0.y + p1.y + p2.y) / 3, (p0.z + p1.z + p2.z) / 3);
    const Vector4 o = Point3(centre.x + 3 * n.x, centre.y + 3 * n.y, centre.z + 3 * n.z);
    const Vector4 d = Point3(-n.x, -n.y, -n.z);
    const Vector4 r = Splat(0.01f), tolerance = Splat(1e-4f);

    for (bool all : {false, true})
    {
        uint32_t face = f;
        Vector4 t = Splat(1e30f);
        uint8_t found = 1;
        EXPECT_TRUE(ConvexHull::RayCastRefineFaces(t, face, found, hull, d, o, r, tolerance, all));
        if (all)
        {
            EXPECT_EQ(face, across);
            EXPECT_NEAR(t.x, 3 - 0.01, 1e-4);
        }
        else
        {
            EXPECT_EQ(face, f);
            EXPECT_EQ(t.x, 1e30f);
        }
    }
}
} // namespace
