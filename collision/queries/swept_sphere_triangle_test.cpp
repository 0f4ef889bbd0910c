#include <gtest/gtest.h>

#include <cmath>

#include "collision/queries/poly_soup_kernel_test_support.h"
#include "collision/queries/swept_sphere_triangle4.h"

namespace one_triangle_sweep_test
{
using PolySoupKernelTest::ExpectNear3;
using PolySoupKernelTest::Lane;

const Vector4 kUnitTri[3] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};

SweptSphere OneSweep(const Vector4& centre, float r, const Vector4& dir, float length)
{
    return SweptSphere{Vector4{centre.x, centre.y, centre.z, r}, Vector4{dir.x, dir.y, dir.z, length}};
}

TEST(SweptSphereOneTriangle, TableOfSweeps)
{
    struct Case
    {
        const char* name;
        SweptSphere sweep;
        bool touches;
        float time;
        Vector4 normal, spherePoint, trianglePoint;
    } cases[] = {
        {"down onto the face",
         OneSweep({0.2f, 0.2f, 2, 0}, 0.5f, {0, 0, -1, 0}, 3),
         true,
         0.5f,
         {0, 0, -1, 0},
         {0.2f, 0.2f, 1.5f, 0},
         {0.2f, 0.2f, 0, 0}},
        {"up onto the back",
         OneSweep({0.2f, 0.2f, -2, 0}, 0.5f, {0, 0, 1, 0}, 3),
         true,
         0.5f,
         {0, 0, 1, 0},
         {0.2f, 0.2f, -1.5f, 0},
         {0.2f, 0.2f, 0, 0}},
        {"too short", OneSweep({0.2f, 0.2f, 2, 0}, 0.5f, {0, 0, -1, 0}, 1), false, 0, {}, {}, {}},
        // The sweep is D times L whatever D's length: 2 long, the touch 1.5 along.
        {"direction of length 2",
         OneSweep({0.2f, 0.2f, 2, 0}, 0.5f, {0, 0, -2, 0}, 1),
         true,
         0.75f,
         {0, 0, -1, 0},
         {0.2f, 0.2f, 1.5f, 0},
         {0.2f, 0.2f, 0, 0}},
        {"overlapping at the start",
         OneSweep({0.2f, 0.2f, 0.3f, 0}, 0.5f, {1, 0, 0, 0}, 2),
         true,
         0.0f,
         {0, 0, -1, 0},
         {0.2f, 0.2f, -0.2f, 0},
         {0.2f, 0.2f, 0, 0}},
        {"overlapping, no sweep",
         OneSweep({0.2f, 0.2f, 0.3f, 0}, 0.5f, {0, 0, -1, 0}, 0),
         true,
         0.0f,
         {0, 0, -1, 0},
         {0.2f, 0.2f, -0.2f, 0},
         {0.2f, 0.2f, 0, 0}},
        // Edge BC at its middle when (2a - 1)^2 / 2 + 0.09 = 0.25 for the centre (a, a, 0.3); the
        // sphere point is the point of the start sphere that reaches it, X - S·T.
        {"onto edge BC",
         OneSweep({2, 2, 0.3f, 0}, 0.5f, {-1, -1, 0, 0}, 2),
         true,
         0.60857864f,
         {-0.56568542f, -0.56568542f, -0.6f, 0},
         {1.7171573f, 1.7171573f, 0, 0},
         {0.5f, 0.5f, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector4 mask, normal, face, spherePoint, trianglePoint;
        SweptSphereTriangle::Collide(mask, c.sweep, kUnitTri, normal, face, spherePoint, trianglePoint);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(Lane(mask, k), c.touches);
        ExpectNear3(face, Vector4{0, 0, 1, 0}, 1e-6, "face normal");
        if (!c.touches)
        {
            EXPECT_GT(trianglePoint.w, 1.0f);
            continue;
        }
        EXPECT_NEAR(trianglePoint.w, c.time, 1e-5);
        EXPECT_NEAR(spherePoint.w, c.time, 1e-5);
        ExpectNear3(normal, c.normal, 1e-5, "contact normal");
        ExpectNear3(spherePoint, c.spherePoint, 1e-5, "sphere point");
        ExpectNear3(trianglePoint, c.trianglePoint, 1e-5, "triangle point");
    }
}

// The triangle (0, 0), (4, 0), (0, 4) in plane coordinates with unit edge directions.
struct PlaneTriangle
{
    Vector4 a{0, 0, 0, 0}, b{4, 0, 0, 0}, c{0, 4, 0, 0};
    Vector4 e0{1, 0, 0, 0}, e1{-0.70710678f, 0.70710678f, 0, 0}, e2{0, -1, 0, 0};
    Vector4 l0{4, 4, 4, 4}, l1{5.6568542f, 5.6568542f, 5.6568542f, 5.6568542f}, l2{4, 4, 4, 4};
};

TEST(Triangle2DOnePoint, InsideTestAndClosestPoint)
{
    const PlaneTriangle t;
    Vector4 mask, point;
    // The outline turns clockwise seen this way round, so the inside test reads the triangle from
    // the other side: the edge directions reversed.
    struct Case
    {
        Vector4 p;
        bool inside;
    } insideCases[] = {{{1, 1, 0, 0}, true}, {{3, 3, 0, 0}, false}, {{-1, 1, 0, 0}, false}};
    const Vector4 r0{-1, 0, 0, 0}, r1{0.70710678f, -0.70710678f, 0, 0}, r2{0, 1, 0, 0};
    for (const Case& c : insideCases)
    {
        Triangle2D::Contains(mask, c.p, t.a, t.c, t.b, r2, r1, r0);
        EXPECT_EQ(Lane(mask, 0), c.inside) << c.p.x << ", " << c.p.y;
        EXPECT_EQ(Lane(mask, 3), c.inside);
    }
    // Outside near C, C within the bound.
    Triangle2D::ClosestPoint(mask, {-0.5f, 4.6f, 0, 0}, {1, 1, 1, 1}, t.a, t.c, t.b, r2, r1, r0, t.l2, t.l1,
                             t.l0, point);
    EXPECT_TRUE(Lane(mask, 0));
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(point.y, 4.0f);
    // Nothing within a small bound: the point itself, not found.
    Triangle2D::ClosestPoint(mask, {-0.5f, 4.6f, 0, 0}, {0.1f, 0.1f, 0.1f, 0.1f}, t.a, t.c, t.b, r2, r1, r0,
                             t.l2, t.l1, t.l0, point);
    EXPECT_FALSE(Lane(mask, 0));
    EXPECT_EQ(point.x, -0.5f);
    EXPECT_EQ(point.y, 4.6f);
}

TEST(SweptSphereOneTriangle, VertexEdgePairTieAndMiss)
{
    // Vertex (1, 2) with its edge along +u; straight down onto it, r = 1, no height terms: the
    // vertex and the edge touch at the same time and the vertex is reported.
    const Vector4 v{1, 2, 0, 0}, e{1, 0, 0, 0}, length{3, 3, 3, 3};
    const Vector4 aAdd{0, 0, 0, 0}, bAdd{0, 0, 0, 0}, cAdd{-1, -1, -1, -1};
    Vector4 mask, time, point;
    SweptSphereTriangle::VertexEdgePair(mask, {1, 5, 0, 0}, {0, -4, 0, 0}, aAdd, bAdd, cAdd, v, e, length,
                                        time, point);
    EXPECT_TRUE(Lane(mask, 0));
    EXPECT_NEAR(time.x, 0.5f, 1e-6f);
    EXPECT_EQ(point.x, 1.0f);
    EXPECT_EQ(point.y, 2.0f);
    SweptSphereTriangle::VertexEdgePair(mask, {1, 12, 0, 0}, {0, -1, 0, 0}, aAdd, bAdd, cAdd, v, e, length,
                                        time, point);
    EXPECT_FALSE(Lane(mask, 0));
    EXPECT_EQ(time.x, 2.0f);
    EXPECT_EQ(point.x, 1.0f);
    EXPECT_EQ(point.y, 2.0f);
}
} // namespace one_triangle_sweep_test
