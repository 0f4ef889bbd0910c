#include "collision/narrowphase/cylinder_frame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "collision/hulls/library_constants.h"
#include "collision/narrowphase/narrowphase_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

ProjectionInterval FrameRange(float lo, float hi)
{
    ProjectionInterval p;
    p.Construct(Splat(lo), Splat(hi));
    return p;
}

// The kernels' form takes X, the separation, Y, the side: the side is +1 only when X lies beyond Y.
TEST(ProjectionInterval, IntervalSeparationTakesXThenY)
{
    Vector4 s{}, side{};
    IntervalSeparation(FrameRange(3, 4), s, FrameRange(-1, 1), side);
    EXPECT_TRUE(LanesEqual(s, 2, 2, 2, 2));
    EXPECT_TRUE(LanesEqual(side, 1, 1, 1, 1));
    IntervalSeparation(FrameRange(-1, 1), s, FrameRange(3, 4), side);
    EXPECT_TRUE(LanesEqual(s, 2, 2, 2, 2));
    EXPECT_TRUE(LanesEqual(side, -1, -1, -1, -1));
    // A cylinder at the origin along z, seen along x: radius 0.5; along z: half-height 2.
    ProjectionInterval extent;
    CylinderExtentInterval(extent, Vector4{1, 0, 0, 0}, Vector4{0, 0, 1, 0}, Splat(2.0f), Splat(0.5f));
    EXPECT_TRUE(LanesEqual(extent.max, 0.5f, 0.5f, 0.5f, 0.5f));
    CylinderExtentInterval(extent, Vector4{0, 0, 1, 0}, Vector4{0, 0, 1, 0}, Splat(2.0f), Splat(0.5f));
    EXPECT_TRUE(LanesEqual(extent.min, -2, -2, -2, -2));
}

TEST(ProjectionInterval, SeparationAndSign)
{
    struct Case
    {
        float aLo, aHi, bLo, bHi, separation, sign;
    };
    const Case cases[] = {
        {-1, 1, -1, 1, -2, -1}, // a tie goes to the second gap
        {3, 4, -1, 1, 2, 1},    // this above other: a gap, sign +1
        {-4, -3, -1, 1, 2, -1}, // this below other
        {0, 2, -1, 1, -1, 1},   // overlapping, this a little higher
    };
    for (const Case& c : cases)
    {
        Vector4 s{}, sign{};
        const ProjectionInterval a = FrameRange(c.aLo, c.aHi);
        EXPECT_EQ(&a.Separation(s, FrameRange(c.bLo, c.bHi), sign), &s);
        EXPECT_TRUE(LanesEqual(s, c.separation, c.separation, c.separation, c.separation)) << c.aLo;
        EXPECT_TRUE(LanesEqual(sign, c.sign, c.sign, c.sign, c.sign)) << c.aLo;
    }
}

TEST(ProjectionInterval, ProjectionsOfEachShape)
{
    ProjectionInterval p;
    // Cylinder r 0.5, h 2 about (1, 0, 0): across its axis r, along it h, in between both parts.
    ProjectCylinderOnAxis(p, Point3(1, 0, 0), Point3(1, 0, 0), Point3(0, 0, 1), Splat(2), Splat(0.5f));
    EXPECT_FLOAT_EQ(p.min.x, 0.5f);
    EXPECT_FLOAT_EQ(p.max.y, 1.5f);
    ProjectCentredCylinderOnAxis(p, Point3(0, 0, -1), Point3(0, 0, 1), Splat(2), Splat(0.5f));
    EXPECT_FLOAT_EQ(p.min.z, -2.0f);
    EXPECT_FLOAT_EQ(p.max.w, 2.0f);
    const float rh = 0.70710678f;
    ProjectCentredCylinderOnAxis(p, Point3(rh, 0, rh), Point3(0, 0, 1), Splat(2), Splat(0.5f));
    EXPECT_NEAR(p.max.x, 2.5f * rh, 1e-5f);
    // The axis is not normalised: a length-2 axis doubles the extent.
    ProjectCentredCylinderOnAxis(p, Point3(0, 0, 2), Point3(0, 0, 1), Splat(2), Splat(0.5f));
    EXPECT_FLOAT_EQ(p.max.x, 4.0f);

    ProjectSegmentOnAxis(p, Point3(0, 1, 0), Point3(0, 3, 0), Point3(0, -1, 0), Splat(2));
    EXPECT_FLOAT_EQ(p.min.x, 1.0f);
    EXPECT_FLOAT_EQ(p.max.x, 5.0f);

    ProjectTriangleOnAxis(p, Point3(1, 0, 0), Point3(2, 0, 0), Point3(-1, 5, 0), Point3(4, 0, 9));
    EXPECT_TRUE(LanesEqual(p.min, -1, -1, -1, -1));
    EXPECT_TRUE(LanesEqual(p.max, 4, 4, 4, 4));

    // Box half extents (1, 2, 3) seen along (0, 0.6, 0.8): 2·0.6 + 3·0.8 = 3.6 about centre·L = 1.
    ProjectBoxOnAxis(p, Point3(0, 0.6f, 0.8f), Point3(5, 0, 1.25f), Point3(1, 0, 0), Point3(0, -1, 0),
                     Point3(0, 0, 1), Splat(1), Splat(2), Splat(3));
    EXPECT_NEAR(p.min.x, -2.6f, 1e-5f);
    EXPECT_NEAR(p.max.x, 4.6f, 1e-5f);
}

struct CylAxisCase
{
    const char* what;
    Vector4 start, end;
    bool found;
    Vector4 want;
};

TEST(AxisSegmentDirection, Branches)
{
    const float rh = 0.70710678f;
    const CylAxisCase cases[] = {
        // Skew, nearest point inside the segment: normalise(Z × D).
        {"crossing", Point3(2, -1, 0), Point3(2, 1, 0), true, Point3(-1, 0, 0)},
        {"crossing reversed", Point3(2, 1, 0), Point3(2, -1, 0), true, Point3(1, 0, 0)},
        // Nearest point past an end: toward that end, off the axis.
        {"past the end", Point3(1, 1, 3), Point3(1, 3, 5), true, Point3(rh, rh, 0)},
        {"past the start", Point3(1, 3, 5), Point3(2, 6, 5), true,
         Point3(1 / std::sqrt(10.0f), 3 / std::sqrt(10.0f), 0)},
        // Starting on the axis: the parameter is 0, still inside.
        {"start on the axis", Point3(0, 0, 4), Point3(0, 2, 6), true, Point3(-1, 0, 0)},
        // Parallel: the offset from the axis.
        {"parallel", Point3(0, -3, -1), Point3(0, -3, 1), true, Point3(0, -1, 0)},
        // On the axis: (1, 0, 0) × Z = (0, −1, 0).
        {"on the axis", Point3(0, 0, -1), Point3(0, 0, 1), true, Point3(0, -1, 0)},
    };
    for (const CylAxisCase& c : cases)
    {
        Vector4 out{9, 9, 9, 9};
        EXPECT_EQ(AxisSegmentDirection(out, Point3(0, 0, 1), c.start, c.end), c.found) << c.what;
        if (!c.found)
            continue;
        EXPECT_NEAR(out.x, c.want.x, 1e-5f) << c.what;
        EXPECT_NEAR(out.y, c.want.y, 1e-5f) << c.what;
        EXPECT_NEAR(out.z, c.want.z, 1e-5f) << c.what;
    }
    // An axis leaning on X takes the reference (0, 1, 0): (0, 1, 0) × X = (0, 0, −1).
    Vector4 out{};
    ASSERT_TRUE(AxisSegmentDirection(out, Point3(1, 0, 0), Point3(-1, 0, 0), Point3(1, 0, 0)));
    EXPECT_NEAR(out.z, -1.0f, 1e-5f);
}

TEST(SelectCylinderFeature, DiscRimPointAndSideLine)
{
    // Upright cylinder r 0.5, h 1 at (0, 0, 3).
    const CylinderRows cyl(CylinderView(Point3(0, 0, 3), 0.5f, 1.0f));
    const Vector4& par = VecConst::ParallelCosineSquared;
    const Vector4& perp = VecConst::ParallelCosineSquaredComplement;
    Vector4 f[3];

    // n toward the cylinder along −Z: the other shape is above, the top cap faces it.
    ASSERT_EQ(SelectCylinderFeature(f, Point3(0, 0, -1), cyl, par, perp), kFeatureDisc);
    EXPECT_TRUE(LanesEqual(f[0], 0, 0, 4, 1));
    EXPECT_TRUE(LanesEqual(f[1], 0, 0, 1, 0));
    EXPECT_TRUE(LanesEqual(f[2], 0.5f, 0, 0, 0));
    ASSERT_EQ(SelectCylinderFeature(f, Point3(0, 0, 1), cyl, par, perp), kFeatureDisc);
    EXPECT_FLOAT_EQ(f[0].z, 2.0f);
    EXPECT_FLOAT_EQ(f[1].z, -1.0f);

    // Perpendicular, the other shape on +X: the side line from the bottom rim up... from the facing
    // cap (a = Z since c = 0) down to the other one.
    ASSERT_EQ(SelectCylinderFeature(f, Point3(-1, 0, 0), cyl, par, perp), kFeatureSegment);
    EXPECT_NEAR(f[0].x, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(f[0].z, 4.0f);
    EXPECT_NEAR(f[1].x, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(f[1].z, 2.0f);

    // 45 degrees from above on +X: the top rim point on +X.
    const float rh = 0.70710678f;
    ASSERT_EQ(SelectCylinderFeature(f, Point3(-rh, 0, -rh), cyl, par, perp), kFeaturePoint);
    EXPECT_NEAR(f[0].x, 0.5f, 1e-5f);
    EXPECT_NEAR(f[0].y, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(f[0].z, 4.0f);

    // The boundary: c² exactly the threshold is a disc, just below it a point.
    const float c = std::sqrt(par.x);
    Vector4 n = Point3(std::sqrt(1 - c * c), 0, -c);
    const float cSq = c * c;
    EXPECT_EQ(SelectCylinderFeature(f, n, cyl, Splat(cSq), perp), kFeatureDisc);
    EXPECT_EQ(SelectCylinderFeature(f, n, cyl, Splat(std::nextafter(cSq, 2.0f)), perp), kFeaturePoint);
}

TEST(CylinderAxisBest, FirstCandidateSetsTiesKeepTheEarlier)
{
    CylinderAxisBest best;
    // A deep overlap still sets the best when it is the first.
    best.Offer(Point3(1, 0, 0), FrameRange(-1, 1), FrameRange(-5, 5));
    EXPECT_FLOAT_EQ(best.separation, -6.0f);
    EXPECT_EQ(best.normal.x, -1.0f);
    EXPECT_EQ(best.normal.y, 0.0f);
    best.Offer(Point3(0, 1, 0), FrameRange(2, 3), FrameRange(-1, 1));
    EXPECT_FLOAT_EQ(best.separation, 1.0f);
    EXPECT_TRUE(LanesEqual(best.normal, 0, 1, 0, 0));
    best.Offer(Point3(0, 0, 1), FrameRange(2, 3), FrameRange(-1, 1));
    EXPECT_TRUE(LanesEqual(best.normal, 0, 1, 0, 0));
}
} // namespace
