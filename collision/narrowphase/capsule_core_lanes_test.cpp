/*
 * Checks the three four-lane core kernels against positions worked out by hand, with lanes of one
 * call set to different geometry so that the branch-free choices are exercised side by side.
 * CcLanes turns four readable cores into the lane layout, and CcPointIs picks one lane back out
 * for comparison. The end and corner test has to run LineLineContact4 first, since the segment
 * kernel consumes its results; the parallel test supplies normal, cosines and offsets directly.
 * The returned addresses are checked as well.
 */
#include <gtest/gtest.h>

#include "collision/hulls/kernel_result_test_support.h"
#include "collision/narrowphase/capsule_core_lanes.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// Normals and points go through reciprocal estimates refined once, so they are close to the exact
// values but not equal to them.
constexpr float kCcTol = 1e-4f;

// The member order is what the brace lists below rely on. The axis must have unit length, as the
// kernels do not normalise it.
struct CcCore
{
    Vector4 centre, axis;
    float halfLength, radius;
};

// Four cores, one a lane.
LaneCapsuleCores CcLanes(const CcCore (&cores)[4])
{
    LaneCapsuleCores l;
    // Each pointer addresses lane x of one four-lane field, and fields[f][k] steps on to lane k.
    // The order must match that of values below. The eight fields cover the whole struct, so
    // nothing in l stays unset.
    float* fields[] = {&l.centre.x.x, &l.centre.y.x, &l.centre.z.x,   &l.axis.x.x,
                       &l.axis.y.x,   &l.axis.z.x,   &l.halfLength.x, &l.radius.x};
    for (int k = 0; k < 4; ++k)
    {
        const CcCore& c = cores[k];
        const float values[] = {c.centre.x, c.centre.y, c.centre.z,   c.axis.x,
                                c.axis.y,   c.axis.z,   c.halfLength, c.radius};
        for (int f = 0; f < 8; ++f)
            fields[f][k] = values[f];
    }
    return l;
}

Vector4 CcLane(const LaneTriple& t, int k)
{
    const float* x = &t.x.x;
    const float* y = &t.y.x;
    const float* z = &t.z.x;
    return Point3(x[k], y[k], z[k]);
}

::testing::AssertionResult CcPointIs(const LaneTriple& t, int k, const Vector4& want)
{
    return LanesWithin(CcLane(t, k), want.x, want.y, want.z, 0, kCcTol);
}

// B is the segment x = 0, z = 0, |y| ≤ 2 (radius 0.2) in every lane but the last, which is parallel
// to A. Margin 0.1: the reach is 0.4.
const LaneCapsuleCores kCcB = CcLanes({{Point3(0, 0, 0), Point3(0, 1, 0), 2, 0.2f},
                                       {Point3(0, 0, 0), Point3(0, 1, 0), 2, 0.2f},
                                       {Point3(0, 0, 0), Point3(0, 1, 0), 2, 0.2f},
                                       {Point3(0, 0, 0), Point3(1, 0, 0), 2, 0.2f}});

TEST(LineLineContact4, NearestLinePointsPerLane)
{
    // A along x with half-length 2, radius 0.1: below B, just above it within reach, its nearest
    // line point beyond its half-length, and parallel to B.
    const LaneCapsuleCores a = CcLanes({{Point3(0, 0, -1), Point3(1, 0, 0), 2, 0.1f},
                                        {Point3(0, 0, 0.3f), Point3(1, 0, 0), 2, 0.1f},
                                        {Point3(3, 0, 0.3f), Point3(1, 0, 0), 2, 0.1f},
                                        {Point3(0, 0, 1), Point3(1, 0, 0), 2, 0.1f}});
    LineLineLanes out;
    EXPECT_EQ(&LineLineContact4(out, a, kCcB, Splat(0.1f), Splat(1e-6f)), &out.reachSq);
    // Radii 0.1 and 0.2 plus margin 0.1 give 0.4, squared 0.16.
    EXPECT_TRUE(LanesWithin(out.reachSq, 0.16f, 0.16f, 0.16f, 0.16f, 1e-6f));
    EXPECT_TRUE(LanesEqual(out.lengthSq, 1, 1, 1, 0));
    EXPECT_TRUE(LanesEqual(out.cosine, 0, 0, 0, 1));
    EXPECT_TRUE(LanesEqual(out.sL, 0, 0, 3, 0));
    EXPECT_TRUE(LanesEqual(out.alongA, 0, 0, 3, 0));
    EXPECT_TRUE(MaskIs(out.parallel, false, false, false, true));
    // Lane 2 is rejected because |sL| = 3 exceeds hA·L = 2·1, lane 3 because the axes are
    // parallel.
    EXPECT_TRUE(MaskIs(out.rejected, false, false, true, true));
    // Lane 0 fails on distance (1 against 0.16, squared) and lane 1 passes (0.09). Lane 2 has the
    // same 0.09 but is rejected, which must win.
    EXPECT_TRUE(MaskIs(out.contact, false, true, false, false));
    // The normal takes the sign of N·d: from B toward A.
    EXPECT_TRUE(CcPointIs(out.normal, 0, Point3(0, 0, -1)));
    EXPECT_TRUE(CcPointIs(out.normal, 1, Point3(0, 0, 1)));
    EXPECT_TRUE(CcPointIs(out.pointA, 0, Point3(0, 0, -0.9f)));
    EXPECT_TRUE(CcPointIs(out.pointB, 0, Point3(0, 0, -0.2f)));
    EXPECT_TRUE(CcPointIs(out.pointA, 1, Point3(0, 0, 0.2f)));
    // Both points land at z = 0.2, from 0.3 − 0.1 and 0 + 0.2: the surfaces just meet, and it is
    // the margin that makes this lane a contact.
    EXPECT_TRUE(CcPointIs(out.pointB, 1, Point3(0, 0, 0.2f)));
    EXPECT_TRUE(CcPointIs(out.pointA, 2, Point3(0, 0, 0.2f))); // on A's line, outside the segment
}

TEST(SegmentSegmentContact4, EndAndCornerCasesPerLane)
{
    // The last B is shifted to run from y = 0.3 to 4.3, so that its lower end faces A's side at y
    // = 0.
    const LaneCapsuleCores b = CcLanes({{Point3(0, 0, 0), Point3(0, 1, 0), 2, 0.2f},
                                        {Point3(0, 0, 0), Point3(0, 1, 0), 2, 0.2f},
                                        {Point3(0, 0, 0), Point3(0, 1, 0), 2, 0.2f},
                                        {Point3(0, 2.3f, 0), Point3(0, 1, 0), 2, 0.2f}});
    // An end of A against B's side; A's end against B's positive and negative ends; A's side
    // against B's end, within reach.
    const LaneCapsuleCores a = CcLanes({{Point3(3, 0, 0.3f), Point3(1, 0, 0), 2, 0.1f},
                                        {Point3(3, 3, 0), Point3(1, 0, 0), 2, 0.1f},
                                        {Point3(3, -3, 0), Point3(1, 0, 0), 2, 0.1f},
                                        {Point3(0, 0, 0.2f), Point3(1, 0, 0), 2, 0.1f}});
    LineLineLanes line;
    // Must see the same a and b as the call below, which takes the cosine, projections and squared
    // reach from line.
    LineLineContact4(line, a, b, Splat(0.1f), Splat(1e-6f));
    SegmentSegmentLanes out;
    EXPECT_EQ(&SegmentSegmentContact4(out, a, b, Splat(1e-6f), line), &out.separated);
    const float r = 0.70710678f;
    struct Case
    {
        // Core offsets behind these numbers: lane 0 (1, 0, 0.3), from A's end (1, 0, 0.3) to B's
        // middle; lanes 1 and 2 (1, ±1, 0), from (1, ±3, 0) to (0, ±2, 0); lane 3 (0, −0.3, 0.2),
        // from A's middle to B's end (0, 0.3, 0).
        Vector4 normal, pointA, pointB;
    } cases[] = {
        {Point3(0.9578263f, 0, 0.2873479f), Point3(0.9042174f, 0, 0.2712652f),
         Point3(0.1915653f, 0, 0.0574696f)},
        {Point3(r, r, 0), Point3(1 - 0.1f * r, 3 - 0.1f * r, 0), Point3(0.2f * r, 2 + 0.2f * r, 0)},
        {Point3(r, -r, 0), Point3(1 - 0.1f * r, -3 + 0.1f * r, 0), Point3(0.2f * r, -2 - 0.2f * r, 0)},
        {Point3(0, -0.8320503f, 0.5547002f), Point3(0, 0.0832050f, 0.1445300f),
         Point3(0, 0.1335899f, 0.1109400f)},
    };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_TRUE(CcPointIs(out.normal, k, cases[k].normal)) << k;
        EXPECT_TRUE(CcPointIs(out.pointA, k, cases[k].pointA)) << k;
        EXPECT_TRUE(CcPointIs(out.pointB, k, cases[k].pointB)) << k;
    }
    EXPECT_TRUE(MaskIs(out.separated, true, true, true, true));
    // The core distances are about 1.04, 1.41, 1.41 and 0.36, and just the last is below the reach
    // of 0.4.
    EXPECT_TRUE(MaskIs(out.contact, false, false, false, true));
}

TEST(ParallelSegmentContacts4, PairsBoundTheSideBySideStretch)
{
    const float n6 = 0.6f, n8 = 0.8f;
    // Lane 0: B runs against A (c = −1), offsets 0.5 and 0.25; lane 1: a tilted normal.
    const LaneCapsuleCores a = CcLanes({{Point3(0, 0, 1), Point3(1, 0, 0), 2, 0.1f},
                                        {Point3(0, 0, 1), Point3(1, 0, 0), 2, 0.1f},
                                        {Point3(0, 0, 1), Point3(1, 0, 0), 2, 0.1f},
                                        {Point3(0, 0, 1), Point3(1, 0, 0), 2, 0.1f}});
    const LaneCapsuleCores b = CcLanes({{Point3(1, 0, 0), Point3(-1, 0, 0), 2, 0.2f},
                                        {Point3(0, 0, 0), Point3(1, 0, 0), 2, 0.2f},
                                        {Point3(1, 0, 0), Point3(-1, 0, 0), 2, 0.2f},
                                        {Point3(1, 0, 0), Point3(-1, 0, 0), 2, 0.2f}});
    // Stored by component, so a normal is read down the columns: lane 1 is (0.6, 0, 0.8), the
    // others (0, 0, 1).
    const LaneTriple normal{{0, n6, 0, 0}, {0, 0, 0, 0}, {1, n8, 1, 1}};
    ParallelPairLanes out;
    // Lanes 0, 2 and 3 use offsets that differ from d·uA = −1. They show where each offset enters
    // the arithmetic, so the paired points there do not face each other along n.
    EXPECT_EQ(&ParallelSegmentContacts4(out, a, b, normal, Vector4{-1, 1, -1, -1},
                                        Vector4{0.5f, 0, 0.5f, 0.5f}, Vector4{0.25f, 0, 0.25f, 0.25f}),
              &out.secondB.x);
    struct Case
    {
        // In lane 0 the distances from the centres are min(2, 2.5) = 2 and min(2, 1.5) = 1.5 on A,
        // and 1.75 and min(2, 2.25) = 2 on B. In lane 1 they are 1.25 and 2 on A, 2 and 1.25 on B;
        // the tilted normal then shifts x by −0.06 on A and +0.12 on B.
        Vector4 firstA, firstB, secondA, secondB;
    } cases[] = {
        {Point3(-2, 0, 0.9f), Point3(-0.75f, 0, 0.2f), Point3(1.5f, 0, 0.9f), Point3(3, 0, 0.2f)},
        {Point3(-1.31f, 0, 0.92f), Point3(-1.88f, 0, 0.16f), Point3(1.94f, 0, 0.92f),
         Point3(1.37f, 0, 0.16f)},
    };
    for (int k = 0; k < 4; ++k)
    {
        // Lanes 0, 2 and 3 have identical inputs and share one expectation; lane 1 sits between
        // them, so values mixed across lanes would show.
        const Case& c = cases[k == 1 ? 1 : 0];
        EXPECT_TRUE(CcPointIs(out.firstA, k, c.firstA)) << k;
        EXPECT_TRUE(CcPointIs(out.firstB, k, c.firstB)) << k;
        EXPECT_TRUE(CcPointIs(out.secondA, k, c.secondA)) << k;
        EXPECT_TRUE(CcPointIs(out.secondB, k, c.secondB)) << k;
    }
}
} // namespace
