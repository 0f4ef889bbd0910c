/*
 * Checks the segment routines against hand-computed pairs, chosen so that the degenerate, parallel
 * and clamped branches are each reached. The crossing tests share one base segment and one table,
 * whose separate expectations for the single-pair and four-wide routines record where their
 * parallel tests differ. Outputs start from a sentinel wherever a test must show that a routine
 * left them alone.
 */
#include "collision/primitives/segment_pair.h"

#include <gtest/gtest.h>

#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

constexpr float kSegTol = 1e-6f;

::testing::AssertionResult SegNear(const Vector4& v, const Vector4& want, float tol = kSegTol)
{
    // w is not compared. A NaN coordinate makes its comparison false and so reports a failure.
    if (std::fabs(v.x - want.x) <= tol && std::fabs(v.y - want.y) <= tol && std::fabs(v.z - want.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << ") want (" << want.x
                                         << ", " << want.y << ", " << want.z << ")";
}

// Compares bit patterns, so 0 and -0 count as different while equal NaN patterns count as the
// same.
bool IsSplat(const Vector4& v)
{
    return Bits(v.x) == Bits(v.y) && Bits(v.x) == Bits(v.z) && Bits(v.x) == Bits(v.w);
}

TEST(SegmentSegmentClosestPoints, DegenerateParallelAndClampedCases)
{
    // In the "t above 1" row a = e = 4, b = 0, c = -6 and f = 6, so s = 24/16 = 1.5 clamps to 1.
    // Then t = 6/4 = 1.5 clamps to 1, and s is solved again as 6/4 and clamps to 1. The points are
    // (2, 0, 0) and (3, 1, 0), at squared distance 2.
    struct Case
    {
        const char* name;
        Vector4 first[2], second[2];
        Vector4 point1, point2;
        float distanceSq;
    } cases[] = {
        {"both of zero length",
         {{1, 2, 3, 0}, {1, 2, 3, 0}},
         {{4, 6, 3, 0}, {4, 6, 3, 0}},
         {1, 2, 3, 0},
         {4, 6, 3, 0},
         25.0f},
        {"first of zero length",
         {{1, 1, 0, 0}, {1, 1, 0, 0}},
         {{0, 0, 0, 0}, {2, 0, 0, 0}},
         {1, 1, 0, 0},
         {1, 0, 0, 0},
         1.0f},
        {"second of zero length",
         {{0, 0, 0, 0}, {2, 0, 0, 0}},
         {{3, 1, 0, 0}, {3, 1, 0, 0}},
         {2, 0, 0, 0},
         {3, 1, 0, 0},
         2.0f},
        {"parallel side by side",
         {{0, 0, 0, 0}, {2, 0, 0, 0}},
         {{0, 1, 0, 0}, {2, 1, 0, 0}},
         {1, 0, 0, 0},
         {1, 1, 0, 0},
         1.0f},
        {"crossing at the middles",
         {{-1, 0, 0, 0}, {1, 0, 0, 0}},
         {{0, -1, 0, 0}, {0, 1, 0, 0}},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         0.0f},
        {"skew",
         {{-1, 0, 0, 0}, {1, 0, 0, 0}},
         {{0, -1, 1, 0}, {0, 1, 1, 0}},
         {0, 0, 0, 0},
         {0, 0, 1, 0},
         1.0f},
        {"t below 0 clamps and re-solves s",
         {{0, 0, 0, 0}, {2, 0, 0, 0}},
         {{1, 1, 0, 0}, {1, 3, 0, 0}},
         {1, 0, 0, 0},
         {1, 1, 0, 0},
         1.0f},
        {"t above 1 clamps and re-solves s",
         {{0, 0, 0, 0}, {2, 0, 0, 0}},
         {{3, 3, 0, 0}, {3, 1, 0, 0}},
         {2, 0, 0, 0},
         {3, 1, 0, 0},
         2.0f},
    };
    for (const Case& c : cases)
    {
        Vector4 d, p1, p2;
        SegmentSegment::ClosestPoints(d, c.first, c.second, p1, p2);
        EXPECT_TRUE(SegNear(p1, c.point1)) << c.name;
        EXPECT_TRUE(SegNear(p2, c.point2)) << c.name;
        // Looser than the points' tolerance: near 25, neighbouring floats are about 1.9e-6 apart,
        // which is already more than kSegTol.
        EXPECT_NEAR(d.x, c.distanceSq, 1e-5f) << c.name;
        EXPECT_TRUE(IsSplat(d)) << c.name;
    }
}

// seg1 from (0, 0, 0) to (2, 0, 0) against the segments the three crossing routines must agree or
// differ on.
const Vector4 kBase[2] = {{0, 0, 0, 0}, {2, 0, 0, 0}};
// One row drives both crossing tests. The single and wide flags are kept apart because the same
// determinant can pass one tolerance and fail the other.
struct CrossingCase
{
    const char* name;
    Vector4 other[2];
    bool singleCrosses;  // CrossingParameters and CrossingMask
    bool singleParallel; // nothing written by CrossingMask
    bool wideCrosses;
    bool wideParallel; // s = 0 in the four-wide routine
    float s, t;        // expected where written (four-wide: when not parallel)
};
// In the "beyond the end" row c = -6, e = 4 and the determinant is 16, so s = 24/16 = 1.5. The
// pair is not parallel, and CrossingMask must still write that s along with a clear mask.
const CrossingCase kCrossings[] = {
    {"crossing at the middles", {{1, -1, 0, 0}, {1, 1, 0, 0}}, true, false, true, false, 0.5f, 0.5f},
    {"starting on the first (t = 0)", {{1, 0, 0, 0}, {1, 2, 0, 0}}, true, false, true, false, 0.5f, 0.0f},
    {"lines crossing beyond the end", {{3, -1, 0, 0}, {3, 1, 0, 0}}, false, false, false, false, 1.5f, 0.5f},
    // det = 4*(4 + 2^-16) - 16 = 2^-14: above 2^-23, but its square is not.
    {"nearly parallel",
     {{0, -0.001953125f, 0, 0}, {2, 0.001953125f, 0, 0}},
     true,
     false,
     false,
     true,
     0.5f,
     0.5f},
    {"parallel", {{0, 1, 0, 0}, {2, 1, 0, 0}}, false, true, false, true, 0.0f, 0.0f},
};

TEST(SegmentSegmentCrossing, SinglePairRoutinesAgreeOnTheDecision)
{
    // -7 lies outside [0, 1] and matches no expected parameter, so an output that was not written
    // can be recognised.
    const Vector4 sentinel{-7, -7, -7, -7};
    for (const CrossingCase& c : kCrossings)
    {
        Vector4 s = sentinel, t = sentinel;
        const bool crosses = SegmentSegment::CrossingParameters(kBase, c.other, s, t);
        EXPECT_EQ(crosses, c.singleCrosses) << c.name;
        if (crosses)
        {
            EXPECT_NEAR(s.x, c.s, 1e-3f) << c.name;
            EXPECT_NEAR(t.x, c.t, 1e-3f) << c.name;
        }
        else
        {
            // A false result must leave both outputs alone, even when the lines meet outside the
            // segments and s was computed.
            EXPECT_TRUE(LanesEqual(s, -7, -7, -7, -7)) << c.name;
            EXPECT_TRUE(LanesEqual(t, -7, -7, -7, -7)) << c.name;
        }

        Vector4 mask = sentinel, ms = sentinel, mt = sentinel;
        // Comparing addresses shows that the returned reference is outMask itself and not a copy.
        EXPECT_EQ(&SegmentSegment::CrossingMask(mask, kBase, c.other, ms, mt), &mask);
        // The mask is checked by its bits because all ones, read as a float, is a NaN and would
        // not equal itself.
        const uint32_t want = c.singleCrosses ? 0xFFFFFFFFu : 0u;
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(Bits((&mask.x)[lane]), want) << c.name;
        if (c.singleParallel)
        {
            EXPECT_TRUE(LanesEqual(ms, -7, -7, -7, -7)) << c.name;
        }
        else
        {
            EXPECT_NEAR(ms.x, c.s, 1e-3f) << c.name;
            EXPECT_NEAR(mt.x, c.t, 1e-3f) << c.name;
        }
    }
}

TEST(SegmentSegmentCrossing, FourWideRoutineDecidesEachLaneAndAlwaysWritesParameters)
{
    // Lanes 0-3 from the table's first four rows, then the last row (parallel) in lane 0 of a
    // second call.
    for (int first : {0, 1})
    {
        const CrossingCase* lanes[4];
        // Lanes 1 to 3 are the same in both calls, so the second also shows that a parallel lane 0
        // does not disturb its neighbours.
        for (int k = 0; k < 4; ++k)
            lanes[k] = &kCrossings[first == 0 ? k : (k == 0 ? 4 : k)];
        Vector4 mask, s, t;
        // A nonzero w in the inputs must not reach the sums.
        Vector4 base[2] = {kBase[0], kBase[1]};
        // If w were summed, a would become 4 + 100² = 10004 instead of 4 and the parameters would
        // be far off.
        base[1].w = 100.0f;
        EXPECT_EQ(&SegmentSegment4::CrossingParameters(mask, base, lanes[0]->other, lanes[1]->other,
                                                       lanes[2]->other, lanes[3]->other, s, t),
                  &mask);
        for (int k = 0; k < 4; ++k)
        {
            const CrossingCase& c = *lanes[k];
            EXPECT_EQ(Bits((&mask.x)[k]), c.wideCrosses ? 0xFFFFFFFFu : 0u) << c.name;
            if (c.wideParallel)
            {
                // Exact equality is right here: the masked reciprocal is zero, so s is a product
                // with zero and not a rounded quotient.
                EXPECT_EQ((&s.x)[k], 0.0f) << c.name;
            }
            else
            {
                EXPECT_NEAR((&s.x)[k], c.s, 1e-5f) << c.name;
                EXPECT_NEAR((&t.x)[k], c.t, 1e-5f) << c.name;
            }
        }
    }
}

// The segments stay 5 apart in z, but both directions have z = 0, so the gap drops out of every
// dot product that s and t use. A true result therefore does not mean contact; a caller who needs
// that must compare the points.
TEST(SegmentSegmentCrossing, SkewSegmentsWhoseClosestPointsLieOnBothCountAsCrossing)
{
    const Vector4 other[2] = {{1, -1, 5, 0}, {1, 1, 5, 0}};
    Vector4 s, t;
    ASSERT_TRUE(SegmentSegment::CrossingParameters(kBase, other, s, t));
    EXPECT_NEAR(s.x, 0.5f, 1e-6f);
    EXPECT_NEAR(t.x, 0.5f, 1e-6f);
}
} // namespace
