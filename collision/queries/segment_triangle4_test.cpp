/*
 * Checks the segment against triangle kernels that take four triangles, the one-triangle form and
 * the lane-wise choice of the closest hit. Hit masks are compared with a hand-written table, and
 * hit times with a double-precision solution of the plane equation. The kernels give one mask with
 * a lane for each triangle, and one time vector for each triangle with the time repeated in its
 * lanes. The later tests fix what is written for triangles that are missed, how a quad splits into
 * triangles, and how ties are settled.
 */
#include "collision/queries/segment_triangle4.h"

#include <gtest/gtest.h>

#include <cmath>

#include "collision/queries/poly_soup_kernel_test_support.h"

namespace segment_triangle_test
{
using PolySoupKernelTest::Lane;

// Time of the crossing by a double-precision reference of the plane equation.
double ReferenceTime(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& p0,
                     const Vector4& p1)
{
    // The edges are widened to double before the subtraction, so the reference doesn't pick up
    // float rounding. The normal isn't normalised, because its length cancels in the final
    // quotient.
    const double e0[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double e1[3] = {double(c.x) - b.x, double(c.y) - b.y, double(c.z) - b.z};
    const double n[3] = {e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2],
                         e0[0] * e1[1] - e0[1] * e1[0]};
    const auto dot = [&](const Vector4& v) { return n[0] * v.x + n[1] * v.y + n[2] * v.z; };
    // For a segment from y = 1 to y = -1 and the plane y = 0 this is (0 - 1) / (-1 - 1) = 0.5. A
    // segment parallel to the plane makes the divisor zero, so callers must ask only about real
    // crossings.
    return (dot(a) - dot(p0)) / (dot(p1) - dot(p0));
}

// The triangle A (0,0,0), B (0,0,1), C (1,0,0): its normal (B - A) x (C - B) is +y.
const Vector4 kA{0, 0, 0, 0}, kB{0, 0, 1, 0}, kC{1, 0, 0, 0};
// Far from every segment of the table.
const Vector4 kFarA{500, 500, 500, 0}, kFarB{500, 500, 501, 0}, kFarC{501, 500, 500, 0};

// One triangle a, b, c, one segment from p0 to p1, and the mask expected from the front-face and
// the two-sided test.
struct Case
{
    const char* name;
    Vector4 a, b, c, p0, p1;
    bool front, both;
};

// The misses differ in cause: (0.75, 0.75) has x + z = 1.5, beyond the edge where x + z = 1; going
// from y = 2 to 1 reaches the plane at t = 2; going from y = -1 to -2 gives t = -1. Repeating kA
// makes one edge zero, and with it the normal.
const Case kCases[] = {
    {"down through the front", kA, kB, kC, {0.25f, 1, 0.25f, 0}, {0.25f, -1, 0.25f, 0}, true, true},
    {"up through the back", kA, kB, kC, {0.25f, -1, 0.25f, 0}, {0.25f, 1, 0.25f, 0}, false, true},
    {"starts on it, t = 0", kA, kB, kC, {0.25f, 0, 0.25f, 0}, {0.25f, -1, 0.25f, 0}, true, true},
    {"ends on it, t = 1", kA, kB, kC, {0.25f, 3, 0.25f, 0}, {0.25f, 0, 0.25f, 0}, true, true},
    {"on edge CA", kA, kB, kC, {0.5f, 1, 0, 0}, {0.5f, -1, 0, 0}, true, true},
    {"on vertex A", kA, kB, kC, {0, 1, 0, 0}, {0, -1, 0, 0}, true, true},
    {"coplanar", kA, kB, kC, {-1, 0, 0.25f, 0}, {2, 0, 0.25f, 0}, false, false},
    {"outside the outline", kA, kB, kC, {0.75f, 1, 0.75f, 0}, {0.75f, -1, 0.75f, 0}, false, false},
    {"stops short, t = 2", kA, kB, kC, {0.25f, 2, 0.25f, 0}, {0.25f, 1, 0.25f, 0}, false, false},
    {"plane behind the start", kA, kB, kC, {0.25f, -1, 0.25f, 0}, {0.25f, -2, 0.25f, 0}, false, false},
    {"zero area", kA, kA, kC, {0.25f, 1, 0, 0}, {0.25f, -1, 0, 0}, false, false},
};

TEST(SegmentTriangle, TableOfCrossings)
{
    // Moves the tested triangle on by one lane for each case, so the eleven cases reach all four
    // lanes and a mix-up between lanes shows.
    int index = 0;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // The case's triangle in lane k; the other lanes hold a triangle nothing crosses.
        const int k = index++ % 4;
        Vector4 v[4][3];
        for (int lane = 0; lane < 4; ++lane)
        {
            v[lane][0] = lane == k ? c.a : kFarA;
            v[lane][1] = lane == k ? c.b : kFarB;
            v[lane][2] = lane == k ? c.c : kFarC;
        }
        // t and u are indexed by triangle: t[k] holds the time of triangle k, repeated in its four
        // lanes. The masks are the other way round, with one lane for each triangle.
        Vector4 front, both, one, t[4], u[4], single;
        SegmentTriangle4::TestFrontFaces(front, v[0][0], v[0][1], v[0][2], v[1][0], v[1][1], v[1][2], v[2][0],
                                         v[2][1], v[2][2], v[3][0], v[3][1], v[3][2], c.p0, c.p1, t[0], t[1],
                                         t[2], t[3]);
        SegmentTriangle4::TestBothSides(both, v[0][0], v[0][1], v[0][2], v[1][0], v[1][1], v[1][2], v[2][0],
                                        v[2][1], v[2][2], v[3][0], v[3][1], v[3][2], c.p0, c.p1, u[0], u[1],
                                        u[2], u[3]);
        // The one-triangle form answers in all four lanes of its mask, so the lanes must agree
        // with each other.
        SegmentTriangle::TestBothSides(one, c.a, c.b, c.c, c.p0, c.p1, single);
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ(Lane(front, lane), lane == k && c.front) << "lane " << lane;
            EXPECT_EQ(Lane(both, lane), lane == k && c.both) << "lane " << lane;
        }
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(Lane(one, lane), c.both);
        // Cases that miss are left out, since the coplanar and zero-area ones would make the
        // reference divide zero by zero.
        if (c.front || c.both)
        {
            const double reference = ReferenceTime(c.a, c.b, c.c, c.p0, c.p1);
            for (int lane = 0; lane < 4; ++lane)
            {
                // A segment rising through the back is no front hit, so there only the two-sided
                // times are compared.
                if (c.front)
                {
                    EXPECT_NEAR((&t[k].x)[lane], reference, 1e-5);
                }
                EXPECT_NEAR((&u[k].x)[lane], reference, 1e-6);
                EXPECT_NEAR((&single.x)[lane], reference, 1e-6);
            }
        }
    }
}

TEST(SegmentTriangle, TimesAreWrittenForMissedTriangles)
{
    // Lane 1's plane is crossed outside its outline at t = 0.75; lane 2 lies parallel.
    const Vector4 p0{5, 4, 5, 0}, p1{5, 0, 5, 0};
    const Vector4 a1{0, 1, 0, 0}, b1{0, 1, 1, 0}, c1{1, 1, 0, 0};
    Vector4 mask, t[4];
    // The value -7 is none of the expected times, so a time the kernel left unwritten would fail
    // the checks below.
    for (Vector4& x : t)
        x = Vector4{-7, -7, -7, -7};
    SegmentTriangle4::TestFrontFaces(mask, kA, kB, kC, a1, b1, c1, kFarA, kFarB, kFarC, kA, kB, kC, p0, p1,
                                     t[0], t[1], t[2], t[3]);
    EXPECT_TRUE(PolySoupKernelTest::AllClear(mask));
    EXPECT_NEAR(t[0].x, 1.0, 1e-5);
    EXPECT_NEAR(t[1].x, 0.75, 1e-5);
    EXPECT_NEAR(t[1].w, 0.75, 1e-5);
    // The third triangle lies in the plane y = 500, so its time is (4 - 500) / 4 = -124. Times
    // outside 0 to 1 are written as they are, not clamped, and only the mask tells a hit.
    EXPECT_NEAR(t[2].x, -124.0, 1e-2);
}

TEST(SegmentTriangle, QuadPairsAreTheirFourTriangles)
{
    // Quad q (0,0,0) (0,0,1) (1,0,0) (1,0,1) and quad r one unit higher; a segment down through
    // x 0.75, z 0.75 crosses the second triangle (q3, q2, q1) of each.
    const Vector4 q[4] = {{0, 0, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}};
    const Vector4 r[4] = {{0, 1, 0, 0}, {0, 1, 1, 0}, {1, 1, 0, 0}, {1, 1, 1, 0}};
    const Vector4 p0{0.75f, 2, 0.75f, 0}, p1{0.75f, -1, 0.75f, 0};
    Vector4 front, both, t[4], u[4];
    SegmentTriangle4::TestQuadPairFrontFaces(front, q[0], q[1], q[2], q[3], r[0], r[1], r[2], r[3], p0, p1,
                                             t[0], t[1], t[2], t[3]);
    SegmentTriangle4::TestQuadPairBothSides(both, q[0], q[1], q[2], q[3], r[0], r[1], r[2], r[3], p0, p1,
                                            u[0], u[1], u[2], u[3]);
    // Lanes 0 and 1 are the two triangles of q, lanes 2 and 3 those of r. The segment goes down
    // against normals that point up, so both masks must agree.
    for (const Vector4* m : {&front, &both})
    {
        EXPECT_FALSE(Lane(*m, 0));
        EXPECT_TRUE(Lane(*m, 1));
        EXPECT_FALSE(Lane(*m, 2));
        EXPECT_TRUE(Lane(*m, 3));
    }
    // The segment drops 3 units from y = 2: it meets q at y = 0 after 2/3 of its length and r at y
    // = 1 after 1/3.
    EXPECT_NEAR(t[1].x, 2.0 / 3.0, 1e-5);
    EXPECT_NEAR(u[3].x, 1.0 / 3.0, 1e-6);
}

TEST(SegmentTriangle, KeepClosestTakesEqualTimesAndRefusesNegativeOnes)
{
    const Vector4 a{1, 1, 1, 1}, b{2, 2, 2, 2}, c{3, 3, 3, 3};
    // Against a best time of 0.5, lane 0 is smaller but negative and is refused, lane 1 is equal
    // and taken, lane 2 is closer and taken, and lane 3 is later and refused.
    const Vector4 time{-0.1f, 0.5f, 0.3f, 0.7f};
    const Vector4 tag = KoMathVPU::Vector4Set<uint32_t>(11, 12, 13, 14);
    Vector4 bestA{}, bestB{}, bestC{}, bestTime{0.5f, 0.5f, 0.5f, 0.5f};
    Vector4 bestTag = KoMathVPU::Vector4Set<uint32_t>(0, 0, 0, 0);
    SegmentTriangle4::KeepClosest(a, b, c, time, tag, bestA, bestB, bestC, bestTime, bestTag);
    const bool taken[4] = {false, true, true, false};
    uint32_t tags[4];
    // The tags are integers held in float lanes, so their bits are copied out rather than read as
    // floats.
    std::memcpy(tags, &bestTag, 16);
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ((&bestA.x)[k], taken[k] ? 1.0f : 0.0f);
        EXPECT_EQ((&bestB.x)[k], taken[k] ? 2.0f : 0.0f);
        EXPECT_EQ((&bestC.x)[k], taken[k] ? 3.0f : 0.0f);
        EXPECT_EQ((&bestTime.x)[k], taken[k] ? (&time.x)[k] : 0.5f);
        EXPECT_EQ(tags[k], taken[k] ? 11u + k : 0u);
    }
}
} // namespace segment_triangle_test
