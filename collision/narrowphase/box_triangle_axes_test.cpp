#include "collision/narrowphase/box_triangle_axes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace ko::collision;

OrientedBoxRecord BtaBox(const Vector4& centre, const Vector4& half)
{
    return OrientedBoxRecord{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, centre, half};
}

TEST(OrientedBoxTriangleSat, WorkedCasesAndSnap)
{
    struct Case
    {
        const char* name;
        TrianglePoints triangle;
        float separation;
        Vector4 axis; // up to sign
    };
    const Case cases[] = {
        // Above the z face: the normal (also the z axis).
        {"above", {{{0, 0, 5, 0}, {1, 0, 5, 0}, {0, 1, 5, 0}}}, 2.0f, {0, 0, 1, 0}},
        // Beside the x face, standing upright: the x face axis, 1 away.
        {"beside", {{{2, 0, -1, 0}, {2, 1, 1, 0}, {2, -1, 1, 0}}}, 1.0f, {1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        Vector4 s, a;
        OrientedBoxTriangleSat(BtaBox({0, 0, 0, 0}, {1, 2, 3, 0}), c.triangle, Vector4{0.9f, 0.9f, 0.9f, 0.9f}, s, a);
        EXPECT_NEAR(s.x, c.separation, 1e-5f) << c.name;
        EXPECT_EQ(s.x, s.w) << c.name;
        EXPECT_NEAR(std::fabs(a.x * c.axis.x + a.y * c.axis.y + a.z * c.axis.z), 1.0f, 1e-5f) << c.name;
    }

    // Beside the x face, tilted: the x axis wins (1 away), 54.7 degrees from the normal, so 0.9
    // keeps it; a snap value every cosine passes gives the normal and its own separation.
    const TrianglePoints tilted{{{2, 0, 0, 0}, {3, 0, 1, 0}, {3, 1, 0, 0}}};
    const OrientedBoxRecord box = BtaBox({0, 0, 0, 0}, {1, 2, 3, 0});
    Vector4 s, a, normal;
    OrientedBoxTriangleSat(box, tilted, Vector4{0.9f, 0.9f, 0.9f, 0.9f}, s, a);
    EXPECT_NEAR(s.x, 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(a.x), 1.0f, 1e-5f);
    OrientedBoxTriangleSat(box, tilted, Vector4{-1, -1, -1, -1}, s, a);
    tilted.TriangleUnitNormal(normal);
    EXPECT_NEAR(std::fabs(a.x * normal.x + a.y * normal.y + a.z * normal.z), 1.0f, 1e-5f);
    EXPECT_NEAR(s.x, -4.0f / std::sqrt(3.0f), 1e-4f);
}

TEST(OrientedBoxTriangleSat, BoxFrameAndDegenerateTriangle)
{
    // The same "above" case with the box moved and turned 90 degrees about z.
    const OrientedBoxRecord box{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}}, {10, 20, 30, 0}, {1, 2, 3, 0}};
    const TrianglePoints triangle{{{10, 20, 35, 0}, {10, 21, 35, 0}, {9, 20, 35, 0}}};
    Vector4 s, a;
    OrientedBoxTriangleSat(box, triangle, Vector4{0.9f, 0.9f, 0.9f, 0.9f}, s, a);
    EXPECT_NEAR(s.x, 2.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(a.z), 1.0f, 1e-5f);

    const TrianglePoints flat{{{0, 0, 5, 0}, {1, 0, 5, 0}, {2, 0, 5, 0}}};
    OrientedBoxTriangleSat(box, flat, Vector4{0.9f, 0.9f, 0.9f, 0.9f}, s, a);
    EXPECT_TRUE(std::isnan(s.x));
}

TEST(TrianglePoints, TransformAndUnitNormal)
{
    TrianglePoints t{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    Matrix44Affine m;
    m.rows[0] = {0, 2, 0, 0};
    m.rows[1] = {-2, 0, 0, 0};
    m.rows[2] = {0, 0, 2, 0};
    m.rows[3] = {1, 1, 1, 1};
    t.TransformTriangle(m);
    EXPECT_FLOAT_EQ(t.p[0].y, 3.0f);
    EXPECT_FLOAT_EQ(t.p[0].w, 1.0f);
    EXPECT_FLOAT_EQ(t.p[1].x, -1.0f);
    EXPECT_FLOAT_EQ(t.p[2].z, 3.0f);
    Vector4 n;
    t.TriangleUnitNormal(n);
    const float s = 1.0f / std::sqrt(3.0f);
    EXPECT_NEAR(n.x, -s, 1e-6f);
    EXPECT_NEAR(n.y, s, 1e-6f);
    EXPECT_NEAR(n.z, s, 1e-6f);
    EXPECT_EQ(n.w, 0.0f);
}
} // namespace
