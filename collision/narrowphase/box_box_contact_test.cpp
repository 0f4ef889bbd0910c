/*
 * Feeds hand-placed and random box pairs through the contact stages and compares the results with
 * values worked out by hand or with limits that must hold. A finder turns two boxes and a margin
 * into one plane per box, and a generator then needs those planes with the same boxes and margin
 * to make point pairs. The corner selectors, kernels and four-axis step are also called directly,
 * on inputs chosen to reach one case at a time. Each point is in its own box's frame, so
 * comparisons across boxes use world space or boxes with equal axes.
 */
#include "collision/narrowphase/box_box_contact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "collision/narrowphase/narrowphase_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// Half extents, so a unit box here is 2 across and two of them with equal axes touch when their
// centres are 2 apart along an axis.
const Vector4 kUnit{1, 1, 1, 0};
const Vector4 kNoMargin{0, 0, 0, 0};
constexpr float kBbTol = 2e-6f;

::testing::AssertionResult PlaneNear(const ContactPlane& p, float x, float y, float z, float w,
                                     float tol = kBbTol)
{
    // The inclusive comparison lets a tolerance of 0 ask for exact equality, which the checks for
    // untouched planes rely on; a NaN lane fails because its comparison is false.
    if (std::fabs(p.x - x) <= tol && std::fabs(p.y - y) <= tol && std::fabs(p.z - z) <= tol &&
        std::fabs(p.w - w) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << p.x << ", " << p.y << ", " << p.z << ", " << p.w
                                         << ") want (" << x << ", " << y << ", " << z << ", " << w << ")";
}

::testing::AssertionResult PointNear(const Vector4& p, float x, float y, float z, float tol = 1e-5f)
{
    // Lane w is not compared, so a test that cares about it has to check it separately.
    if (std::fabs(p.x - x) <= tol && std::fabs(p.y - y) <= tol && std::fabs(p.z - z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << p.x << ", " << p.y << ", " << p.z << ") want (" << x << ", " << y << ", " << z << ")";
}

Vector4 WorldOf(const ShapeInstance& box, const Vector4& p)
{
    Vector4 out;
    return Vector3TransformPoint(out, p, box.transform);
}

bool MaskAll(const Vector4& m)
{
    const uint32_t want = Bits(m.x);
    // Compares bit patterns because the all-ones word is a NaN as a float and would not equal
    // itself. Both legal masks pass, so the caller still checks lane x for the one it expects.
    return (want == 0u || want == 0xFFFFFFFFu) && Bits(m.y) == want && Bits(m.z) == want && Bits(m.w) == want;
}

// Two unit boxes with equal axes, B's centre at the given place: both plane finders, with each
// one's answer. The second finder writes |depth|/2 into the offsets also when apart; the first
// leaves its planes alone then, and reports touching as overlapping while skipping the axis
// whose depth is zero.
TEST(BoxBoxContactPlane, UnitBoxCasesThroughBothFinders)
{
    struct Plane
    {
        float x, y, z, w;
    };
    // Each offset is the half extent less half the depth's size. With B at x = 2.1 the depth is 1
    // + 1 - 2.1 = -0.1 and the offset 1 - 0.05 = 0.95. With B at (1.5, 2) the y depth is 0: the
    // wide search picks it and gives offset 1 with a zero mask, while the other search passes over
    // it to x, depth 0.5, offset 1 - 0.25 = 0.75.
    struct Case
    {
        const char* name;
        Vector4 centreB;
        bool overlaps;     // FindContactPlane
        Plane a, b;        // its planes when it overlaps
        bool wideOverlaps; // FindContactPlaneWide's mask
        Plane wideA, wideB;
    } cases[] = {
        {"apart along x, overlapping along y",
         {2.1f, 1.95f, 0, 0},
         false,
         {},
         {},
         false,
         {1, 0, 0, 0.95f},
         {-1, 0, 0, 0.95f}},
        {"y faces just touch",
         {1.5f, 2.0f, 0, 0},
         true,
         {1, 0, 0, 0.75f},
         {-1, 0, 0, 0.75f},
         false,
         {0, 1, 0, 1},
         {0, -1, 0, 1}},
        {"x and y apart by equal depths",
         {2.5f, 2.5f, 0, 0},
         false,
         {},
         {},
         false,
         {1, 0, 0, 0.75f},
         {-1, 0, 0, 0.75f}},
        {"overlapping, y least",
         {1.5f, 1.8f, 0, 0},
         true,
         {0, 1, 0, 0.9f},
         {0, -1, 0, 0.9f},
         true,
         {0, 1, 0, 0.9f},
         {0, -1, 0, 0.9f}},
    };
    for (const Case& c : cases)
    {
        const ShapeInstance a = BoxView({0, 0, 0, 0}, kUnit);
        const ShapeInstance b = BoxView(c.centreB, kUnit);
        // Fill values that no expected plane contains, different for the two planes, so that a
        // write on the false path or a swap of the outputs shows up.
        ContactPlane pa{9, 9, 9, 9}, pb{8, 8, 8, 8};
        EXPECT_EQ(BoxBoxContact::FindContactPlane(a, b, kNoMargin, pa, pb), c.overlaps) << c.name;
        if (c.overlaps)
        {
            EXPECT_TRUE(PlaneNear(pa, c.a.x, c.a.y, c.a.z, c.a.w)) << c.name;
            EXPECT_TRUE(PlaneNear(pb, c.b.x, c.b.y, c.b.z, c.b.w)) << c.name;
        }
        else
        {
            // Tolerance 0: without an overlap the planes must still hold exactly what they held
            // before the call.
            EXPECT_TRUE(PlaneNear(pa, 9, 9, 9, 9, 0)) << c.name;
            EXPECT_TRUE(PlaneNear(pb, 8, 8, 8, 8, 0)) << c.name;
        }

        // 7 is neither of the legal mask patterns, so a lane left unwritten makes MaskAll fail.
        Vector4 mask{7, 7, 7, 7};
        ContactPlane wa{9, 9, 9, 9}, wb{8, 8, 8, 8};
        EXPECT_EQ(&BoxBoxContact::FindContactPlaneWide(mask, a, b, kNoMargin, wa, wb), &mask);
        EXPECT_TRUE(MaskAll(mask)) << c.name;
        // MaskAll has already shown that the four lanes agree, so lane x speaks for the whole
        // mask.
        EXPECT_EQ(Bits(mask.x), c.wideOverlaps ? 0xFFFFFFFFu : 0u) << c.name;
        EXPECT_TRUE(PlaneNear(wa, c.wideA.x, c.wideA.y, c.wideA.z, c.wideA.w)) << c.name;
        EXPECT_TRUE(PlaneNear(wb, c.wideB.x, c.wideB.y, c.wideB.z, c.wideB.w)) << c.name;
    }
}

// Equal axes, B straight above A along y, overlapping by 0.2 along y and more along x and z:
// axis 1 is chosen over axis 4 of the same depth. The margin widens both boxes.
TEST(BoxBoxContactPlane, AlignedBoxesStackedAlongYTakeAxisOne)
{
    const Vector4 margin{0.05f, 0.05f, 0.05f, 0};
    // The inflated depths are 2.05 + 1.05 - 0.3 = 2.8 along x and 3.05 + 1.05 - 0.2 = 3.9 along z,
    // well above the 0.2 along y, so rounding cannot change the chosen direction.
    const ShapeInstance a = BoxView({0, 0, 0, 0}, {2, 0.95f, 3, 0});
    const ShapeInstance b = BoxView({0.3f, 1.3f, -0.2f, 0}, {1, 0.45f, 1, 0});
    ContactPlane pa, pb;
    ASSERT_TRUE(BoxBoxContact::FindContactPlane(a, b, margin, pa, pb));
    // E_A.y = 1, E_B.y = 0.5, depth 1 + 0.5 - 1.3 = 0.2.
    EXPECT_TRUE(PlaneNear(pa, 0, 1, 0, 0.9f));
    // Half the depth comes off each box's own inflated extent: 0.5 - 0.1 = 0.4 here and 1 - 0.1 =
    // 0.9 for A. Both describe the same world plane, y = 0.9.
    EXPECT_TRUE(PlaneNear(pb, 0, -1, 0, 0.4f));
    Vector4 mask;
    ContactPlane wa, wb;
    BoxBoxContact::FindContactPlaneWide(mask, a, b, margin, wa, wb);
    EXPECT_EQ(Bits(mask.x), 0xFFFFFFFFu);
    EXPECT_TRUE(PlaneNear(wa, 0, 1, 0, 0.9f));
    EXPECT_TRUE(PlaneNear(wb, 0, -1, 0, 0.4f));
}

// Equal centres leave every axis without a side; the planes must stay finite. Both finders
// keep axis 0 as given.
TEST(BoxBoxContactPlane, EqualCentresGiveFinitePlanes)
{
    const ShapeInstance a = BoxView({1, 2, 3, 0}, kUnit);
    const ShapeInstance b = BoxView({1, 2, 3, 0}, {0.5f, 0.5f, 0.5f, 0});
    ContactPlane pa, pb;
    ASSERT_TRUE(BoxBoxContact::FindContactPlane(a, b, kNoMargin, pa, pb));
    // Each face axis has depth 1 + 0.5 - 0 = 1.5, so the tie goes to axis 0 and 0.75 comes off
    // each extent. A's offset is 0.25 and B's is -0.25 along the opposite normal: the same plane,
    // world x = 1.25. A negative offset is therefore a legal result.
    EXPECT_TRUE(PlaneNear(pa, 1, 0, 0, 1 - 0.75f));
    EXPECT_TRUE(PlaneNear(pb, -1, 0, 0, 0.5f - 0.75f));
    Vector4 mask;
    BoxBoxContact::FindContactPlaneWide(mask, a, b, kNoMargin, pa, pb);
    EXPECT_EQ(Bits(mask.x), 0xFFFFFFFFu);
    EXPECT_TRUE(PlaneNear(pa, 1, 0, 0, 1 - 0.75f));
    EXPECT_TRUE(PlaneNear(pb, -1, 0, 0, 0.5f - 0.75f));
}

TEST(BoxBoxContactCorners, SelectorsOnPlanesThroughAndPastTheCorners)
{
    struct Case
    {
        const char* name;
        ContactPlane plane;
        // The counts are what the selector reports, not how many corners pass: three passing
        // corners are expected as 1.
        uint32_t strict, wide; // counts of the two selectors
        Vector4 strictFirst, wideFirst;
    } cases[] = {
        // δ = 0 at the four corners of the +z face.
        {"plane through a face", {0, 0, 1, 1}, 0, 4, {}, {1, 1, 1, 0}},
        {"a face beyond", {0, 0, 1, 0.9f}, 4, 4, {1, 1, 1, 0}, {1, 1, 1, 0}},
        // n·corner is 1.72 at corner 0, 0.76 at 2, 0.52 at 4 and 0.44 at 1: three pass.
        {"three corners", {0.6f, 0.48f, 0.64f, 0.45f}, 1, 1, {1, 1, 1, 0}, {1, 1, 1, 0}},
        {"one corner",
         {-0.57735027f, -0.57735027f, -0.57735027f, 1.6f},
         1,
         1,
         {-1, -1, -1, 0},
         {-1, -1, -1, 0}},
        {"plane through the middle", {0, 0, 1, 0}, 4, 4, {1, 1, 1, 0}, {1, 1, 1, 0}},
        {"plane behind the box", {0, 0, 1, -1.5f}, 8, 8, {1, 1, 1, 0}, {1, 1, 1, 0}},
    };
    for (const Case& c : cases)
    {
        // Eight slots, since a plane behind the box lets every corner through.
        Vector4 strict[8], wide[8];
        EXPECT_EQ(BoxBoxContact::SelectFeatureCorners(kUnit, c.plane, strict), c.strict) << c.name;
        EXPECT_EQ(BoxBoxContact::SelectFeatureCornersDeepestFirst(kUnit, c.plane, wide), c.wide) << c.name;
        // The first slot means something only when a corner was reported. The plane lying in a
        // face gives the strict selector none, as its four corners are on the plane and not beyond
        // it.
        if (c.strict > 0)
        {
            // Exact comparison works because a corner is just the half extents with their signs
            // changed, with no rounding.
            EXPECT_TRUE(PointNear(strict[0], c.strictFirst.x, c.strictFirst.y, c.strictFirst.z, 0)) << c.name;
        }
        if (c.wide > 0)
        {
            EXPECT_TRUE(PointNear(wide[0], c.wideFirst.x, c.wideFirst.y, c.wideFirst.z, 0)) << c.name;
        }
    }
}

TEST(BoxBoxContactCorners, DeepestFirstMovesTheDeepestToTheFront)
{
    // Depths 0.2 at corners 4 and 6, 1.4 at 5 and 7: corner 5 goes first, the corner it replaced
    // (4) takes its place, and 7 (as deep as 5, not deeper) stays behind.
    const ContactPlane plane{-0.8f, 0, -0.6f, 0};
    Vector4 wide[8], strict[8];
    // Stops the test on a wrong count, since the loops below read four slots that a smaller count
    // would not have filled.
    ASSERT_EQ(BoxBoxContact::SelectFeatureCornersDeepestFirst(kUnit, plane, wide), 4u);
    // Corners 5, 4, 6, 7: a single swap with the front, not a sort by depth. Corner 7 is as deep
    // as the first and still comes last.
    const Vector4 want[4] = {{-1, 1, -1, 0}, {-1, 1, 1, 0}, {-1, -1, 1, 0}, {-1, -1, -1, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(PointNear(wide[i], want[i].x, want[i].y, want[i].z, 0)) << i;
    ASSERT_EQ(BoxBoxContact::SelectFeatureCorners(kUnit, plane, strict), 4u);
    // Corners 4, 5, 6, 7: this selector picks out the deepest only when three pass, so four stay
    // in corner order.
    const Vector4 order[4] = {{-1, 1, 1, 0}, {-1, 1, -1, 0}, {-1, -1, 1, 0}, {-1, -1, -1, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(PointNear(strict[i], order[i].x, order[i].y, order[i].z, 0)) << i;
}

TEST(BoxBoxContactKernels, MirrorVertexAndEdgeFace)
{
    const ShapeInstance face = BoxView({0, 0, 0, 0}, {1, 1, 1, 0});
    const ShapeInstance owner = BoxView({0, 0, 2, 0}, {1, 1, 1, 0});
    // The owner sits 2 higher with equal axes, so a vertex at local z = -1.1 is at z = 0.9 in the
    // face box. That is 0.05 short of this plane, and mirroring moves it by twice as much, to 0.9
    // + 0.1 = 1.0, the face itself.
    const ContactPlane facePlane{0, 0, 1, 0.95f};
    Vector4 m;
    EXPECT_EQ(
        &BoxBoxContact::MirrorVertex(m, owner.transform, face.transform, {0.25f, -0.5f, -1.1f, 0}, facePlane),
        &m);
    EXPECT_TRUE(PointNear(m, 0.25f, -0.5f, 1.0f));
    EXPECT_EQ(m.w, 0.0f);

    // The far end passes the face box's +x side: it is held there, and the edge-side end moves
    // back by the same 0.5. A lane whose bound is 0 (y here) keeps its value.
    const Vector4 edge[2] = {{-0.5f, 0.3f, -1.1f, 0}, {1.5f, 0.3f, -1.1f, 0}};
    Vector4 faceSide[2], edgeSide[2];
    // The extent passed is not the face box's own: y is 0 to reach the lane that is left alone,
    // and z = 1 already holds the mirrored height. Only the x of 1.5 has to be pulled back, by
    // 0.5.
    BoxBoxContact::EdgeFace(owner.transform, face.transform, {1, 0, 1, 0}, edge, faceSide, edgeSide,
                            facePlane);
    EXPECT_TRUE(PointNear(faceSide[0], -0.5f, 0.3f, 1.0f));
    EXPECT_TRUE(PointNear(faceSide[1], 1.0f, 0.3f, 1.0f));
    // The first end needed no correction, so it comes back as the edge corner it was, in the edge
    // owner's frame.
    EXPECT_TRUE(PointNear(edgeSide[0], -0.5f, 0.3f, -1.1f));
    EXPECT_TRUE(PointNear(edgeSide[1], 1.0f, 0.3f, -1.1f));
}

// The sine and cosine of 45 degrees, used to write turned unit axes.
const float kC = 0.70710678f;

// Pairs from whole boxes: the plane from FindContactPlane, then both generators.
struct GeneratedPairs
{
    uint8_t count = 0, wideCount = 0;
    // Room for 24 pairs, the limit of GenerateWide; Generate stops at 8 but shares the size.
    Vector4 a[24], b[24], wideA[24], wideB[24];
};

// The boxes must overlap, because FindContactPlane writes its planes only then. Both generators
// receive the same planes, so a difference between their results comes from the generators alone.
GeneratedPairs Generated(const ShapeInstance& a, const ShapeInstance& b, const Vector4& margin = kNoMargin)
{
    GeneratedPairs g;
    ContactPlane pa, pb;
    EXPECT_TRUE(BoxBoxContact::FindContactPlane(a, b, margin, pa, pb));
    g.count = BoxBoxContact::Generate(a, b, pa, pb, g.a, g.b, margin);
    g.wideCount = BoxBoxContact::GenerateWide(a, b, pa, pb, g.wideA, g.wideB, margin);
    return g;
}

TEST(BoxBoxContactGenerate, FaceAgainstFace)
{
    // Equal squares turned by 45 degrees: no corner inside, each edge of A crosses two of B's.
    {
        const ShapeInstance a = BoxView({0, 0, 0, 0}, kUnit);
        const ShapeInstance b = BoxView({0, 0, 1.9f, 0}, kUnit, {kC, kC, 0, 0}, {-kC, kC, 0, 0});
        const GeneratedPairs g = Generated(a, b);
        EXPECT_EQ(g.count, 8);
        EXPECT_EQ(g.wideCount, 8);
        for (int i = 0; i < g.count; ++i)
        {
            // Crossings of the outlines lie on A's top face at |x| + |y| = sqrt(2), |x| or |y| = 1.
            EXPECT_NEAR(g.a[i].z, 1.0f, 1e-5f) << i;
            // The larger coordinate being 1 puts the point on A's outline, and the sum being
            // sqrt(2) puts it on the outline of the turned square. One such point is (1, 0.414).
            EXPECT_NEAR(std::max(std::fabs(g.a[i].x), std::fabs(g.a[i].y)), 1.0f, 1e-5f) << i;
            EXPECT_NEAR(std::fabs(g.a[i].x) + std::fabs(g.a[i].y), 1.41421356f, 1e-5f) << i;
            const Vector4 wa = WorldOf(a, g.a[i]), wb = WorldOf(b, g.b[i]);
            // The two points of a pair share x and y in world space and differ in height: A's top
            // is at 1 and B's bottom at 1.9 - 1 = 0.9.
            EXPECT_TRUE(PointNear(wb, wa.x, wa.y, 0.9f)) << i;
        }
    }
    // A small face inside a larger parallel one: its four corners, nothing else.
    {
        const ShapeInstance a = BoxView({0, 0, 0, 0}, {2, 2, 1, 0});
        // B's bottom is at 1.4 - 0.5 = 0.9, so the depth is 0.1 and A's plane lies at z = 0.95;
        // B's corners mirror from 0.9 to 1.0. A's own corners at x and y = ±2 are outside B and
        // the outlines do not cross, which leaves four pairs.
        const ShapeInstance b = BoxView({0, 0, 1.4f, 0}, {0.5f, 0.5f, 0.5f, 0});
        const GeneratedPairs g = Generated(a, b);
        ASSERT_EQ(g.count, 4);
        ASSERT_EQ(g.wideCount, 4);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_TRUE(PointNear(g.a[i], g.b[i].x, g.b[i].y, 1.0f)) << i;
            EXPECT_NEAR(std::fabs(g.b[i].x), 0.5f, 1e-6f) << i;
            EXPECT_NEAR(std::fabs(g.b[i].y), 0.5f, 1e-6f) << i;
            EXPECT_NEAR(g.b[i].z, -0.5f, 1e-6f) << i;
            // Compared index by index, so the two generators must also agree on the order of the
            // pairs here.
            EXPECT_TRUE(PointNear(g.wideA[i], g.a[i].x, g.a[i].y, g.a[i].z)) << i;
        }
    }
}

TEST(BoxBoxContactGenerate, VertexAndEdgeFeatures)
{
    // B's corner (-1, -1, -1) points straight down, 0.1 into A's top face.
    {
        const float r3 = 0.57735027f, r6 = 0.40824829f, r23 = 0.81649658f;
        const ShapeInstance a = BoxView({0, 0, 0, 0}, {5, 5, 1, 0});
        // Each row of B has z = 1/sqrt(3), so corner (-1, -1, -1) hangs sqrt(3) = 1.7320508
        // straight below the centre. This centre height puts it at z = 0.9, and mirroring through
        // the plane at 0.95 gives the point 1.0 on A's top.
        const ShapeInstance b = BoxView({0.3f, -0.2f, 1 + 1.7320508f - 0.1f, 0}, kUnit, {r23, 0, r3, 0},
                                        {-r6, kC, r3, 0}, {-r6, -kC, r3, 0});
        const GeneratedPairs g = Generated(a, b);
        ASSERT_EQ(g.count, 1);
        ASSERT_EQ(g.wideCount, 1);
        EXPECT_TRUE(PointNear(g.b[0], -1, -1, -1));
        EXPECT_TRUE(PointNear(g.a[0], 0.3f, -0.2f, 1.0f, 2e-5f));
        EXPECT_TRUE(PointNear(g.wideA[0], 0.3f, -0.2f, 1.0f, 2e-5f));
    }
    // A's top edge along x meets B's bottom edge along y, 0.1 apart in depth.
    {
        const float r2 = 1.41421356f;
        const ShapeInstance a = BoxView({0, 0, 0, 0}, kUnit, {1, 0, 0, 0}, {0, kC, kC, 0}, {0, -kC, kC, 0});
        // The least depth is along z, the cross product of A's x axis and B's y axis: sqrt(2) +
        // sqrt(2) - (2 sqrt(2) - 0.1) = 0.1. The pair therefore comes from a cross axis and two
        // features of two corners each.
        const ShapeInstance b =
            BoxView({0, 0, 2 * r2 - 0.1f, 0}, kUnit, {kC, 0, -kC, 0}, {0, 1, 0, 0}, {kC, 0, kC, 0});
        const GeneratedPairs g = Generated(a, b);
        ASSERT_EQ(g.count, 1);
        ASSERT_EQ(g.wideCount, 1);
        // The boxes are turned differently, so the two points can be compared only after both are
        // taken to world space.
        const Vector4 wa = WorldOf(a, g.a[0]), wb = WorldOf(b, g.b[0]);
        EXPECT_TRUE(PointNear(wa, 0, 0, r2));
        EXPECT_TRUE(PointNear(wb, 0, 0, r2 - 0.1f));
    }
}

TEST(BoxBoxContactGenerate, PlaneDeepInsideABoxGivesNoPairs)
{
    // All eight corners of the small box pass its plane: no feature the table knows.
    const ShapeInstance a = BoxView({0, 0, 0, 0}, {10, 10, 10, 0});
    // The depth along z is 10 + 0.5 - 8 = 2.5, so B's plane has offset 0.5 - 1.25 = -0.75. B's
    // corners reach -0.5 or 0.5 along its normal, and both lie beyond that.
    const ShapeInstance b = BoxView({0, 0, 8, 0}, {0.5f, 0.5f, 0.5f, 0});
    ContactPlane pa, pb;
    ASSERT_TRUE(BoxBoxContact::FindContactPlane(a, b, kNoMargin, pa, pb));
    Vector4 corners[8];
    EXPECT_EQ(BoxBoxContact::SelectFeatureCorners({0.5f, 0.5f, 0.5f, 0}, pb, corners), 8u);
    Vector4 pointsA[24], pointsB[24];
    EXPECT_EQ(BoxBoxContact::Generate(a, b, pa, pb, pointsA, pointsB, kNoMargin), 0);
    EXPECT_EQ(BoxBoxContact::GenerateWide(a, b, pa, pb, pointsA, pointsB, kNoMargin), 0);
}

// A random rotation as three orthonormal rows (from a unit quaternion).
void RandomRows(std::mt19937& rng, Vector4 (&rows)[3])
{
    // Four independent normal draws scaled to unit length give a direction spread evenly over the
    // sphere of quaternions, hence an even spread of rotations.
    std::normal_distribution<float> n(0.0f, 1.0f);
    float q[4];
    float len = 0;
    for (float& v : q)
    {
        v = n(rng);
        len += v * v;
    }
    len = std::sqrt(len);
    // The row formulas below give perpendicular unit rows only for a quaternion of length 1, and
    // the box code relies on such rows when it uses transposes as inverses.
    for (float& v : q)
        v /= len;
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    rows[0] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0};
    rows[1] = {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0};
    rows[2] = {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0};
}

TEST(BoxBoxContactGenerate, RandomPosesKeepEveryPointInsideItsBox)
{
    // A fixed seed repeats the same poses from run to run, so a round number in a failure message
    // can be looked up again.
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<float> dim(0.2f, 2.0f), pos(-2.5f, 2.5f);
    const Vector4 margin{0.02f, 0.02f, 0.02f, 0};
    // Counted so that the test cannot pass by having checked next to nothing; the minimums are at
    // the end.
    int overlapping = 0, withPairs = 0;
    for (int round = 0; round < 400; ++round)
    {
        Vector4 ra[3], rb[3];
        RandomRows(rng, ra);
        RandomRows(rng, rb);
        const ShapeInstance a = BoxView({pos(rng), pos(rng), pos(rng), 0}, {dim(rng), dim(rng), dim(rng), 0},
                                        ra[0], ra[1], ra[2]);
        const ShapeInstance b = BoxView({pos(rng), pos(rng), pos(rng), 0}, {dim(rng), dim(rng), dim(rng), 0},
                                        rb[0], rb[1], rb[2]);
        ContactPlane pa, pb;
        Vector4 mask;
        ContactPlane wa, wb;
        BoxBoxContact::FindContactPlaneWide(mask, a, b, margin, wa, wb);
        const bool overlaps = BoxBoxContact::FindContactPlane(a, b, margin, pa, pb);
        if (!overlaps)
        {
            // Checked in this direction only. Boxes that merely touch count as overlapping for the
            // first finder while the wide mask is zero, so the reverse need not hold.
            EXPECT_EQ(Bits(mask.x), 0u) << round;
            // Has to leave before the planes are used, because pa and pb were not written.
            continue;
        }
        ++overlapping;
        // Planes from either finder must suit either generator, so each overlapping round runs the
        // four combinations.
        const ContactPlane* planes[2][2] = {{&pa, &pb}, {&wa, &wb}};
        for (const auto& pair : planes)
        {
            Vector4 pointsA[2][24], pointsB[2][24];
            const uint8_t counts[2] = {
                BoxBoxContact::Generate(a, b, *pair[0], *pair[1], pointsA[0], pointsB[0], margin),
                BoxBoxContact::GenerateWide(a, b, *pair[0], *pair[1], pointsA[1], pointsB[1], margin)};
            EXPECT_LE(counts[0], 8) << round;
            EXPECT_LE(counts[1], 24) << round;
            // Adds 1 per pair of planes that gave contacts, so one round can add 2.
            withPairs += counts[0] > 0;
            for (int form = 0; form < 2; ++form)
                for (int i = 0; i < counts[form]; ++i)
                    for (int lane = 0; lane < 3; ++lane)
                    {
                        const float pA = (&pointsA[form][i].x)[lane], pB = (&pointsB[form][i].x)[lane];
                        EXPECT_TRUE(std::isfinite(pA) && std::isfinite(pB)) << round;
                        // Compared with the dimensions without the margin and with no tolerance:
                        // the planes come from the inflated boxes, but the points must be clamped
                        // to the real ones.
                        EXPECT_LE(std::fabs(pA), (&a.dimensions.x)[lane]) << round << " pair " << i;
                        EXPECT_LE(std::fabs(pB), (&b.dimensions.x)[lane]) << round << " pair " << i;
                    }
        }
    }
    EXPECT_GT(overlapping, 40);
    EXPECT_GT(withPairs, 20);
}
} // namespace

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

TEST(BoxBoxContactFourAxes, ChoosesTheLeastDepthAmongValidAxes)
{
    // The diagonal is left at length sqrt(2) to show that axes need not be unit length, and the
    // zero vector stands for an axis too short to be valid.
    const Vector4 x{1, 0, 0, 0}, y{0, 1, 0, 0}, z{0, 0, 1, 0}, diagonal{1, 1, 0, 0}, none{0, 0, 0, 0};
    struct Case
    {
        const char* name;
        Vector4 offset;
        Vector4 first;
        bool valid;
        Vector4 axis;
        float depth;
    } cases[] = {
        {"x least", {1.5f, 0.2f, 0.1f, 0}, x, true, {1, 0, 0, 0}, 0.5f},
        {"x turned towards B", {-1.5f, 0.2f, 0.1f, 0}, x, true, {-1, 0, 0, 0}, 0.5f},
        {"x and y tie, x kept", {1.5f, 1.5f, 0.1f, 0}, x, true, {1, 0, 0, 0}, 0.5f},
        // 2*sqrt(2) - 1.7/sqrt(2).
        {"axis 0 of no length",
         {1.5f, 0.2f, 0.1f, 0},
         none,
         true,
         {0.70710678f, 0.70710678f, 0, 0},
         1.6263455f},
    };
    for (const Case& c : cases)
    {
        // Each axis appears three times, as the direction in A's frame and as the axis for each
        // box's radius, because the two boxes share their axes here.
        const Vector4 triples[12] = {c.first, c.first, c.first, y,        y,        y,
                                     z,       z,       z,       diagonal, diagonal, diagonal};
        Vector4 mask, depth, axis;
        EXPECT_EQ(
            &BoxBoxContact::TestFourAxes(mask, {1, 1, 1, 0}, {1, 1, 1, 0}, c.offset, triples, depth, axis),
            &mask);
        EXPECT_EQ(Bits(mask.x), c.valid ? 0xFFFFFFFFu : 0u) << c.name;
        // The returned axis has unit length and points towards B, whatever the length and sign of
        // the input: offset x = -1.5 turns (1, 0, 0) into (-1, 0, 0).
        EXPECT_TRUE(PointNear(axis, c.axis.x, c.axis.y, c.axis.z, 2e-6f)) << c.name;
        EXPECT_NEAR(depth.x, c.depth, 2e-6f) << c.name;
        // Depth is a splat, so the first and last lanes must match bit for bit.
        EXPECT_EQ(Bits(depth.x), Bits(depth.w)) << c.name;
    }
    const Vector4 zeros[12] = {};
    Vector4 mask, depth, axis;
    BoxBoxContact::TestFourAxes(mask, {1, 1, 1, 0}, {1, 1, 1, 0}, {1, 0, 0, 0}, zeros, depth, axis);
    // With no valid axis just the mask is checked; depth and axis then carry no answer to rely on.
    EXPECT_TRUE(LanesEqual(mask, 0, 0, 0, 0));
}
} // namespace
