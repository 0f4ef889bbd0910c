#include "collision/narrowphase/geometry_queries.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace ko::collision;

constexpr float kGqTol = 1e-5f;

void GqExpect(const Vector4& v, float x, float y, float z, float tol = kGqTol)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(GeometryQueries, BoundsIntervalsPlanesAndFrameSums)
{
    // Turned 90 degrees about z and moved: centre (1, 0, 0) goes to (10, 21, 30).
    Matrix44Affine m;
    m.rows[0] = {0, 1, 0, 0};
    m.rows[1] = {-1, 0, 0, 0};
    m.rows[2] = {0, 0, 1, 0};
    m.rows[3] = {10, 20, 30, 0};
    const CentreExtentBox box{{1, 0, 0, 0}, {1, 2, 3, 0}};
    Vector4 lo, hi;
    EXPECT_EQ(&box.GetWorldBounds(lo, hi, m), &lo);
    GqExpect(lo, 8, 20, 27);
    GqExpect(hi, 12, 22, 33);

    const Vector4 points[3] = {{1, 0, 0, 0}, {0, 3, 0, 0}, {-2, 0, 5, 0}};
    Vector4 interval;
    ProjectPointsOnAxis(interval, points, {1, 1, 0, 0});
    EXPECT_FLOAT_EQ(interval.x, -2);
    EXPECT_FLOAT_EQ(interval.y, 3);
    EXPECT_FLOAT_EQ(interval.z, -2);
    EXPECT_FLOAT_EQ(interval.w, -2);

    Vector4 d;
    PointPlaneDistances3(d, {1, 2, 3, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 5, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                         {0, 0, -1, 0});
    GqExpect(d, 1, -3, -2);
    EXPECT_FLOAT_EQ(d.w, -2);

    const float s = std::sqrt(0.5f);
    const Vector4 frameA[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const Vector4 frameB[3] = {{s, s, 0, 0}, {-s, s, 0, 0}, {0, 0, 1, 0}};
    Vector4 sums;
    FrameAxisCosineSums(sums, frameA, frameB);
    GqExpect(sums, 2 * s, 2 * s, 1);
    EXPECT_FLOAT_EQ(sums.w, sums.z);
}

TEST(GeometryQueries, ProjectOntoTriangleAndQuad)
{
    const Vector4 A{0, 0, 0, 0}, B{2, 0, 0, 0}, C{0, 2, 0, 0}, D{-1, 2, 0, 0};
    const Vector4 down{0, 0, -1, 0};
    struct Case
    {
        const char* name;
        Vector4 P, expected;
    };
    const Case triangle[] = {
        {"inside", {0.5f, 0.5f, 3, 0}, {0.5f, 0.5f, 0, 0}},
        {"beyond BC", {2, 2, 3, 0}, {1, 1, 0, 0}},
        {"beyond CA", {-1, 1, 1, 0}, {0, 1, 0, 0}},
        {"beyond AB", {1, -1, 1, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : triangle)
    {
        Vector4 out;
        ProjectPointOntoTriangle(out, down, A, B, C, c.P);
        GqExpect(out, c.expected.x, c.expected.y, c.expected.z);
        // Seen along the opposite direction: the same point.
        ProjectPointOntoTriangle(out, {0, 0, 1, 0}, A, B, C, c.P);
        GqExpect(out, c.expected.x, c.expected.y, c.expected.z);
    }
    // Quad A, B, (2, 2), D: inside gives the plane point, beyond DA the edge.
    Vector4 out;
    ProjectPointOntoQuad(out, down, A, B, {2, 2, 0, 0}, D, {0.5f, 1, 2, 0});
    GqExpect(out, 0.5f, 1, 0);
    ProjectPointOntoQuad(out, down, A, B, {2, 2, 0, 0}, D, {-2, 0.5f, 1, 0});
    GqExpect(out, -0.6f, 1.2f, 0);
    // Beyond AB alone: the nearest point of AB.
    ProjectPointOntoQuad(out, down, A, B, {2, 2, 0, 0}, D, {1, -1, 1, 0});
    GqExpect(out, 1, 0, 0);
}

TEST(GeometryQueries, TriangleSupportFeature)
{
    const Vector4 A{0, 0, 0, 0}, B{1, 0, 0, 0}, C{0, 1, 0, 0};
    const Vector4 t{0.998001f, 0.998001f, 0.998001f, 0.998001f};
    Vector4 out[3];
    ASSERT_EQ(TriangleSupportFeature(out, {0, 0, 1, 0}, A, B, C, t), 3u);
    GqExpect(out[1], 1, 0, 0);
    GqExpect(out[2], 0, 1, 0);
    ASSERT_EQ(TriangleSupportFeature(out, {0, 0, -1, 0}, A, B, C, t), 3u);
    GqExpect(out[0], 0, 0, 0);
    GqExpect(out[1], 0, 1, 0);
    GqExpect(out[2], 1, 0, 0);
    // Perpendicular to AB, away from C: the edge A, B.
    ASSERT_EQ(TriangleSupportFeature(out, {0, -1, 0, 0}, A, B, C, t), 2u);
    GqExpect(out[0], 0, 0, 0);
    GqExpect(out[1], 1, 0, 0);
    // Toward B alone.
    ASSERT_EQ(TriangleSupportFeature(out, {1, -0.3f, 0, 0}, A, B, C, t), 1u);
    GqExpect(out[0], 1, 0, 0);

    // A triangle with no right angle and off the origin: each edge along its outward normal,
    // each vertex away from the centre, in the plane.
    const Vector4 P{0.2f, 0.1f, 0, 0}, Q{2.0f, 0.3f, 0, 0}, R{0.5f, 1.7f, 0, 0};
    struct Case
    {
        Vector4 d;
        uint32_t count;
        const Vector4* first;
        const Vector4* second;
    };
    const Case cases[] = {
        {{0.1104315f, -0.9938837f, 0, 0}, 2, &P, &Q},
        {{0.6823183f, 0.7310553f, 0, 0}, 2, &Q, &R},
        {{-0.9828722f, 0.1842885f, 0, 0}, 2, &R, &P},
        {{-0.7592566f, -0.6507914f, 0, 0}, 1, &P, nullptr},
        {{0.9397934f, -0.3417431f, 0, 0}, 1, &Q, nullptr},
        {{-0.3713907f, 0.9284767f, 0, 0}, 1, &R, nullptr},
    };
    for (const Case& k : cases)
    {
        ASSERT_EQ(TriangleSupportFeature(out, k.d, P, Q, R, t), k.count) << k.d.x;
        GqExpect(out[0], k.first->x, k.first->y, k.first->z);
        if (k.second != nullptr)
            GqExpect(out[1], k.second->x, k.second->y, k.second->z);
    }
}

TEST(GeometryQueries, PointCylinderSeparation)
{
    const Vector4 c{0, 0, 0, 0}, u{0, 0, 1, 0};
    Vector4 s, a;
    PointCylinderSeparation(s, a, c, u, KoMathVPU::Vector4Splat<float>(1), KoMathVPU::Vector4Splat<float>(1), {3, 0, 0, 0}, KoMathVPU::Vector4Splat<float>(1e-6f));
    EXPECT_NEAR(s.x, 2.0f, kGqTol);
    GqExpect(a, -1, 0, 0);
    // Above the cap: the axial separation along −u.
    PointCylinderSeparation(s, a, c, u, KoMathVPU::Vector4Splat<float>(1), KoMathVPU::Vector4Splat<float>(1), {0.5f, 0, 4, 0}, KoMathVPU::Vector4Splat<float>(1e-6f));
    EXPECT_NEAR(s.x, 3.0f, kGqTol);
    GqExpect(a, 0, 0, -1);
    // On the axis, inside: the radial separation is −r, so the point is 0.5 deep, not outside.
    PointCylinderSeparation(s, a, c, u, KoMathVPU::Vector4Splat<float>(1), KoMathVPU::Vector4Splat<float>(0.5f), {0, 0, 0, 0}, KoMathVPU::Vector4Splat<float>(1e-6f));
    EXPECT_NEAR(s.x, -0.5f, kGqTol);
    EXPECT_NEAR(a.x * a.x + a.y * a.y + a.z * a.z, 1.0f, 1e-4f);
    EXPECT_NEAR(a.z, 0.0f, kGqTol);
}

TEST(GeometryQueries, PerpendicularInPlaneAndSegmentLineAxis)
{
    const Vector4 u{0, 0, 1, 0};
    Vector4 out;
    PerpendicularInPlane(out, u, {2, 0, 0, 0}, {0, 0, 3, 0}, KoMathVPU::Vector4Splat<float>(1e-6f));
    const float len = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z);
    EXPECT_NEAR(len, 1.0f, 1e-5f);
    EXPECT_NEAR(out.z, 0.0f, kGqTol);
    EXPECT_EQ(out.w, 0.0f);
    // a and b parallel: the fixed perpendicular of u, (1, 0, 0) × u normalised.
    PerpendicularInPlane(out, u, {1, 0, 0, 0}, {2, 0, 0, 0}, KoMathVPU::Vector4Splat<float>(1e-6f));
    GqExpect(out, 0, -1, 0);

    // Crossing within its length: the unit cross product u × e.
    SegmentLineAxis(out, u, {2, -1, 0, 0}, {2, 1, 0, 0}, KoMathVPU::Vector4Splat<float>(1e-6f));
    GqExpect(out, -1, 0, 0);
    // Wholly past P1: from the line toward P1.
    SegmentLineAxis(out, u, {-2, 3, 0, 0}, {-1, 3, 1, 0}, KoMathVPU::Vector4Splat<float>(1e-6f));
    const float s = std::sqrt(0.1f);
    GqExpect(out, -s, 3 * s, 0, 1e-4f);
    // Wholly before P0: from the line toward P0.
    SegmentLineAxis(out, u, {1, 3, 0, 0}, {2, 3, 1, 0}, KoMathVPU::Vector4Splat<float>(1e-6f));
    GqExpect(out, s, 3 * s, 0, 1e-4f);
    // Parallel to the line: the part of P0 across it.
    SegmentLineAxis(out, u, {0, 2, 0, 0}, {0, 2, 5, 0}, KoMathVPU::Vector4Splat<float>(1e-6f));
    GqExpect(out, 0, 1, 0);
    EXPECT_EQ(out.w, 0.0f);
}
} // namespace
