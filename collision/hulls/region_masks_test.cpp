#include "collision/hulls/region_masks.h"

#include <gtest/gtest.h>

#include "collision/hulls/separating_axis_test_support.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

TEST(RegionMasks, HalfEdgeFaceNormalsPointOutOfEveryFace)
{
    for (const TestHull& shape : SeparatingAxisHulls())
    {
        const ConvexHull& hull = *shape.hull();
        const HullHandle handle = {&hull};
        Vector4 centroid = {0, 0, 0, 0};
        for (uint32_t v = 0; v < hull.vertexCount; ++v)
            centroid = Point(centroid.x + hull.Position(v).x / hull.vertexCount,
                             centroid.y + hull.Position(v).y / hull.vertexCount,
                             centroid.z + hull.Position(v).z / hull.vertexCount);
        for (uint32_t h = 0; h < hull.halfEdgesCount; ++h)
        {
            Vector4 free, member;
            HalfEdgeFaceNormal(free, &hull, h);
            handle.HalfEdgeFaceNormal(member, h);
            EXPECT_TRUE(SameBits(member, free));
            EXPECT_EQ(free.w, 0.0f);
            EXPECT_TRUE(IsUnitAxis(free));
            // In the face's plane at both ends of h, and away from the hull's centre.
            const Vector4& head = hull.Position(hull.Head(h));
            const Vector4& tail = hull.Position(hull.Tail(h));
            EXPECT_NEAR(Dot(free, head), Dot(free, tail), 1e-6);
            EXPECT_GT(Dot(free, head) - Dot(free, centroid), 0.1);
        }
    }
}

TEST(RegionMasks, TrueUnlessBothCrossedPairsLieStrictlyBeyond)
{
    // Cube vertex 0 is (-1, -1, -1) and vertex 7 (1, 1, 1); h1 ends at 0, h2 at 7.
    const TestHull cube = TestHull::Cube();
    const HullHandle handle = {cube.hull()};
    const uint32_t h1 = ConvexHull::Twin(cube.VertexEdge(0));
    const uint32_t h2 = ConvexHull::Twin(cube.VertexEdge(7));
    const Matrix44Affine identity = Identity();
    const Vector4 x = Point(1, 0, 0);
    struct Case
    {
        const char* what;
        Vector4 point, dA, dB;
        bool mask;
    } cases[] = {
        {"both beyond", Point(0, 0, 0), x, x, false},
        {"a zero direction", Point(0, 0, 0), x, Point(0, 0, 0), true},
        {"a exactly zero", Point(-1, 5, 5), x, x, true},
        {"b negative", Point(2, 0, 0), x, x, true},
        {"a NaN", Point(0, 0, 0), Point(kNaN, 0, 0), x, true},
        {"both beyond along a slant", Point(0, 0, 0), Point(1, 1, 1), Point(0, 0, 1), false},
    };
    for (const Case& c : cases)
    {
        Vector4 mask;
        HullPointRegionMask(mask, handle, c.point, identity, h1, 3, h2, 5, c.dA, c.dB);
        EXPECT_TRUE(MaskIs(mask, c.mask, c.mask, c.mask, c.mask)) << c.what;
    }

    // The pairs cross: a takes o2, b takes o1.
    alignas(16) const Vector4 points[2] = {Point(5, 0, 0), Point(-5, 0, 0)};
    Vector4 mask;
    HullPointArrayRegionMask(mask, handle, points, identity, h1, 0, h2, 1, x, x); // a = -4
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));
    HullPointArrayRegionMask(mask, handle, points, identity, h1, 1, h2, 0, x, x); // a = 6, b = 6
    EXPECT_TRUE(MaskIs(mask, false, false, false, false));

    // Box corners are taken modulo 8: o = 9 is corner 1, o = 8 corner 0.
    BoxFeatures box;
    box.Build(Point(0, 0, 0), x, Point(0, 1, 0), Point(0, 0, 1), Splat(3), Splat(0.5f), Splat(0.5f));
    HullBoxRegionMask(mask, handle, box, identity, h1, 8, h2, 9, x, x); // a = 3 + 1, b = 1 + 3
    EXPECT_TRUE(MaskIs(mask, false, false, false, false));
    HullBoxRegionMask(mask, handle, box, identity, h1, 9, h2, 8, x, x); // a = -3 + 1
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));

    // Against itself through the identity: between vertices of one hull.
    HullHullRegionMask(mask, handle, handle, identity, h1, h2, h2, h1, x, x); // a = 0
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));
    HullHullRegionMask(mask, handle, handle, identity, h1, h1, h2, h2, Point(1, 1, 1), Point(1, 1, 1));
    EXPECT_TRUE(MaskIs(mask, false, false, false, false)); // a = b = 6
    // The second hull moved by 10 along x.
    Matrix44Affine moved = identity;
    moved.rows[3] = {10, 0, 0, 0};
    HullHullRegionMask(mask, handle, handle, moved, h1, h2, h2, h1, x, x); // a = 9 + 1, b = 1 - 11
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));
    HullHullRegionMask(mask, handle, handle, moved, h1, h2, h2, h1, x, Point(-1, 0, 0)); // b = 10
    EXPECT_TRUE(MaskIs(mask, false, false, false, false));
    // Each call places both of its own points: after a call whose second point was vertex 7
    // (11, 1, 1), one naming vertex 0 (9, -1, -1) sees a = 0 along y, not 2.
    HullHullRegionMask(mask, handle, handle, moved, h1, h2, h2, h2, x, Point(-1, 0, 0)); // a = 12, b = 10
    EXPECT_TRUE(MaskIs(mask, false, false, false, false));
    HullHullRegionMask(mask, handle, handle, moved, h1, h2, h2, h1, Point(0, 1, 0), Point(-1, 0, 0));
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));
}
} // namespace
