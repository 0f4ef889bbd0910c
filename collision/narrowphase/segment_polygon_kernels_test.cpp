/*
 * Checks the segment clip and the nearest-pair search against one fixed square, with expected
 * points worked out by hand. Each table row feeds one call, and the outputs are compared lane by
 * lane through the shared tolerance. Both tests end with an input that has too few vertices, where
 * what matters is which outputs are left alone and which are written.
 */
#include <gtest/gtest.h>

#include "collision/hulls/kernel_result_test_support.h"
#include "collision/narrowphase/segment_polygon_kernels.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

constexpr float kSgTol = 1e-4f;

// The square |x|, |z| ≤ 1 in the plane y = 0, counter-clockwise about −(0, 1, 0).
const Vector4 kSgSquare[4] = {Point3(-1, 0, -1), Point3(1, 0, -1), Point3(1, 0, 1), Point3(-1, 0, 1)};

::testing::AssertionResult SgIs(const Vector4& v, const Vector4& want)
{
    // Lane w must come out as 0; want.w is not consulted.
    return LanesWithin(v, want.x, want.y, want.z, 0, kSgTol);
}

TEST(SegmentPolygonClip, CrossingNearlyParallelAndOutsideSegments)
{
    // The threshold allows a slope of up to √(1 − 0.998001039) ≈ 0.0447 against an edge. The
    // "along an edge" row drifts 0.01 over a length of 1 and passes, while "too steep" drifts 0.19
    // and misses.
    const Vector4 n = Point3(0, 1, 0), t = Splat(0.998001039f);
    struct Case
    {
        const char* name;
        Vector4 s, e;
        bool result;
        Vector4 a1, b1, a2, b2;
    } cases[] = {
        {"crossing", Point3(-2, 0.5f, 0), Point3(2, 0.5f, 0), true, Point3(-1, 0, 0), Point3(-1, 0.5f, 0),
         Point3(1, 0, 0), Point3(1, 0.5f, 0)},
        {"along an edge", Point3(-0.5f, 0.5f, -1.01f), Point3(0.5f, 0.5f, -1.02f), true, Point3(-0.5f, 0, -1),
         Point3(-0.5f, 0.5f, -1.01f), Point3(0.5f, 0, -1), Point3(0.5f, 0.5f, -1.02f)},
        {"inside", Point3(-0.5f, 0.5f, 0.25f), Point3(0.5f, 0.5f, -0.25f), true, Point3(-0.5f, 0, 0.25f),
         Point3(-0.5f, 0.5f, 0.25f), Point3(0.5f, 0, -0.25f), Point3(0.5f, 0.5f, -0.25f)},
    };
    for (const Case& c : cases)
    {
        Vector4 a1, b1, a2, b2;
        // A wrong result ends the test here, because the four points mean something only after
        // true.
        ASSERT_EQ(SegmentPolygonClip(a1, b1, a2, b2, n, kSgSquare, c.s, c.e, t), c.result) << c.name;
        EXPECT_TRUE(SgIs(a1, c.a1)) << c.name;
        EXPECT_TRUE(SgIs(b1, c.b1)) << c.name;
        EXPECT_TRUE(SgIs(a2, c.a2)) << c.name;
        EXPECT_TRUE(SgIs(b2, c.b2)) << c.name;
    }
    // The second row is nearly parallel, 0.01 over 1.5, but covers x from 1.5 to 3 while the edge
    // ends at x = 1, so no stretch is left.
    struct Miss
    {
        const char* name;
        Vector4 s, e;
    } misses[] = {
        {"outside, too steep", Point3(-0.5f, 0.5f, -1.01f), Point3(0.5f, 0.5f, -1.2f)},
        {"parallel beyond the edge's end", Point3(1.5f, 0.5f, -1.01f), Point3(3, 0.5f, -1.02f)},
    };
    for (const Miss& m : misses)
    {
        Vector4 a1, b1, a2, b2;
        EXPECT_FALSE(SegmentPolygonClip(a1, b1, a2, b2, n, kSgSquare, m.s, m.e, t)) << m.name;
    }
    // Fewer than three vertices: false without reading past them.
    Vector4 a1 = Splat(9.0f), b1, a2, b2;
    // The span covers two of the square's four vertices; the nines put in a1 must survive in all
    // four lanes.
    EXPECT_FALSE(SegmentPolygonClip(a1, b1, a2, b2, n, std::span<const Vector4>(kSgSquare, 2),
                                    Point3(0, 1, 0), Point3(0, 2, 0), t));
    EXPECT_TRUE(LanesEqual(a1, 9, 9, 9, 9));
}

TEST(SegmentPolygonNearest, EdgeToEndAndSegmentToVertexCandidates)
{
    // In the corner row both segment ends are 2 away from the square, while the corner is only
    // √0.5 from the segment's middle, so just the vertex candidate can give the expected pair.
    struct Case
    {
        const char* name;
        Vector4 s, e, onPolygon, onSegment;
    } cases[] = {
        // The segment's end (3, 0, 0.5) is nearest the edge x = 1.
        {"end to edge", Point3(5, 0, 0.5f), Point3(3, 0, 0.5f), Point3(1, 0, 0.5f), Point3(3, 0, 0.5f)},
        // A segment passing a corner: the vertex (1, 0, 1) against the segment's middle.
        {"vertex to segment", Point3(3, 0, 0), Point3(0, 0, 3), Point3(1, 0, 1), Point3(1.5f, 0, 1.5f)},
        // Above the plane: the start to the closing edge x = −1 from (−1, 0, 1) to (−1, 0, −1).
        {"start to closing edge", Point3(-1.5f, 2, 0), Point3(-4, 2, 0), Point3(-1, 0, 0),
         Point3(-1.5f, 2, 0)},
    };
    for (const Case& c : cases)
    {
        Vector4 onPolygon, onSegment;
        EXPECT_EQ(&SegmentPolygonNearest(onPolygon, onSegment, kSgSquare, c.s, c.e), &onPolygon);
        EXPECT_TRUE(SgIs(onPolygon, c.onPolygon)) << c.name;
        EXPECT_TRUE(SgIs(onSegment, c.onSegment)) << c.name;
    }
    // The nines show that both outputs really are overwritten with E − S = (3, 4, 5).
    Vector4 onPolygon = Splat(9.0f), onSegment = Splat(9.0f);
    SegmentPolygonNearest(onPolygon, onSegment, {}, Point3(1, 2, 3), Point3(4, 6, 8));
    EXPECT_TRUE(LanesEqual(onPolygon, 3, 4, 5, 0));
    EXPECT_TRUE(LanesEqual(onSegment, 3, 4, 5, 0));
}
} // namespace
