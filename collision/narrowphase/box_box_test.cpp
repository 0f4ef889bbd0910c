#include <gtest/gtest.h>

#include <cmath>

#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/box_box.h"
#include "collision/narrowphase/narrowphase_test_support.h"
#include "collision/narrowphase/pair_tests.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

constexpr float kBbC45 = 0.70710678f;

// BoxBoxSat over two box views, half extents splatted from their dimension rows.
struct BbSat
{
    Vector4 separation, axis;
};

BbSat BbSearch(const ShapeInstance& a, const ShapeInstance& b, float tolerance)
{
    const Vector4* ra = a.transform.rows;
    const Vector4* rb = b.transform.rows;
    BbSat r;
    BoxBoxSat(r.separation, r.axis, ra[3], ra[0], ra[1], ra[2], Splat(a.dimensions.x), Splat(a.dimensions.y),
              Splat(a.dimensions.z), rb[3], rb[0], rb[1], rb[2], Splat(b.dimensions.x), Splat(b.dimensions.y),
              Splat(b.dimensions.z), Splat(tolerance));
    return r;
}

const float kBbEps = 1.1920929e-07f;

TEST(BoxBoxSat, AlignedBoxesApartAlongXGiveTheFaceAxisFromBTowardA)
{
    const BbSat r =
        BbSearch(BoxView({0, 0, 0, 0}, {1, 1, 1, 0}), BoxView({3, 0, 0, 0}, {1, 1, 1, 0}), kBbEps);
    EXPECT_TRUE(LanesEqual(r.separation, 1, 1, 1, 1));
    EXPECT_TRUE(LanesEqual(r.axis, -1, 0, 0, 0));
}

TEST(BoxBoxSat, IdenticalCentresKeepTheFirstAxisOfGreatestSeparation)
{
    // Every face separation is −2; A's X comes first, and d = 0 leaves it unturned.
    const BbSat r =
        BbSearch(BoxView({0, 0, 0, 0}, {1, 1, 1, 0}), BoxView({0, 0, 0, 0}, {1, 1, 1, 0}), kBbEps);
    EXPECT_TRUE(LanesEqual(r.separation, -2, -2, -2, -2));
    EXPECT_TRUE(LanesEqual(r.axis, 1, 0, 0, 0));
    // A deeper X (half extent 2 on A) hands the best to Y, the first of the remaining equals.
    const BbSat y =
        BbSearch(BoxView({0, 0, 0, 0}, {2, 1, 1, 0}), BoxView({0, 0, 0, 0}, {1, 1, 1, 0}), kBbEps);
    EXPECT_TRUE(LanesEqual(y.axis, 0, 1, 0, 0));
    EXPECT_EQ(y.separation.x, -2.0f);
}

TEST(BoxBoxSat, FaceAxisKeepsItsLaneWAndTurnsItWithTheAxis)
{
    // A at x = 3, B at the origin: A's X points from B toward A already.
    const BbSat keep = BbSearch(BoxView({3, 0, 0, 0}, {1, 1, 1, 0}, {1, 0, 0, 0.5f}),
                                BoxView({0, 0, 0, 0}, {1, 1, 1, 0}), kBbEps);
    EXPECT_TRUE(LanesEqual(keep.axis, 1, 0, 0, 0.5f));
    const BbSat turned = BbSearch(BoxView({0, 0, 0, 0}, {1, 1, 1, 0}, {1, 0, 0, 0.5f}),
                                  BoxView({3, 0, 0, 0}, {1, 1, 1, 0}), kBbEps);
    EXPECT_TRUE(LanesEqual(turned.axis, -1, 0, 0, -0.5f));
}

// A turned 45° about Z shows a vertical edge at x = √2; B, 45° about Y, a horizontal edge (along
// Y) at √2 before its centre. The two edges cross with a gap g along X.
ShapeInstance EdgeBoxA()
{
    return BoxView({0, 0, 0, 0}, {1, 1, 1, 0}, {kBbC45, kBbC45, 0, 0}, {-kBbC45, kBbC45, 0, 0}, {0, 0, 1, 0});
}
ShapeInstance EdgeBoxB(float gap)
{
    const float x = 2.0f * std::sqrt(2.0f) + gap;
    return BoxView({x, 0, 0, 0}, {1, 1, 1, 0}, {kBbC45, 0, -kBbC45, 0}, {0, 1, 0, 0}, {kBbC45, 0, kBbC45, 0});
}

TEST(BoxBoxSat, CrossingEdgesGiveTheirUnitCrossProductTowardA)
{
    const BbSat r = BbSearch(EdgeBoxA(), EdgeBoxB(0.5f), kBbEps);
    EXPECT_NEAR(r.separation.x, 0.5f, 1e-5f);
    EXPECT_EQ(r.separation.x, r.separation.w);
    EXPECT_NEAR(r.axis.x, -1.0f, 1e-5f);
    EXPECT_NEAR(r.axis.y, 0.0f, 1e-6f);
    EXPECT_NEAR(r.axis.z, 0.0f, 1e-6f);
    EXPECT_EQ(r.axis.w, 0.0f); // an edge axis has no lane w of its own
}

TEST(BoxBoxSat, ToleranceAboveTheGateLeavesOnlyFaceAxes)
{
    // 1 + √1 = 2 > √3: the edge products are never tried, so A's turned X face stands.
    const BbSat r = BbSearch(EdgeBoxA(), EdgeBoxB(0.5f), 1.0f);
    EXPECT_NEAR(r.separation.x, (0.5f - 1.0f) * kBbC45, 1e-5f);
    EXPECT_NEAR(r.axis.x, -kBbC45, 1e-6f);
    EXPECT_NEAR(r.axis.y, -kBbC45, 1e-6f);
    EXPECT_EQ(r.axis.z, 0.0f);
}

// BoxBoxOverlap over two views; the extents are passed as (x, y, z) three times to show each is
// read from its own lane.
bool BbOverlap(const ShapeInstance& a, const ShapeInstance& b, float radiusA, float radiusB, float margin,
               float epsilon)
{
    const Vector4* ra = a.transform.rows;
    const Vector4* rb = b.transform.rows;
    const Vector4 ea{a.dimensions.x, a.dimensions.y, a.dimensions.z, 99};
    const Vector4 eb{b.dimensions.x, b.dimensions.y, b.dimensions.z, 99};
    const Vector4 reserved{NAN, NAN, NAN, NAN};
    Vector4 mask;
    BoxBoxOverlap(mask, ra[3], ra[0], ra[1], ra[2], ea, ea, ea, Splat(radiusA), rb[3], rb[0], rb[1], rb[2],
                  eb, eb, eb, Splat(radiusB), Splat(margin), reserved, {epsilon, 5, 5, 5});
    const uint32_t word = Bits(mask.x);
    EXPECT_TRUE(word == 0u || word == 0xFFFFFFFFu);
    EXPECT_TRUE(Bits(mask.y) == word && Bits(mask.z) == word && Bits(mask.w) == word);
    return word != 0;
}

TEST(BoxBoxOverlap, ReachIsBothRadiiAndTheMargin)
{
    const ShapeInstance a = BoxView({0, 0, 0, 0}, {1, 1, 1, 0});
    const ShapeInstance b = BoxView({3, 0, 0, 0}, {1, 1, 1, 0});
    struct Case
    {
        float radiusA, radiusB, margin;
        bool within;
    };
    // Separation 1 along x.
    const Case cases[] = {{0, 0, 1.0f, true},           {0, 0, 0.999f, false}, {0.25f, 0.25f, 0.5f, true},
                          {0.25f, 0.25f, 0.49f, false}, {1.0f, 0, 0, true},    {0, 0.5f, 0.4f, false}};
    for (const Case& k : cases)
        EXPECT_EQ(BbOverlap(a, b, k.radiusA, k.radiusB, k.margin, kBbEps), k.within)
            << k.radiusA << " " << k.radiusB << " " << k.margin;
    // Extents from their own lanes: A long in y only reaches nothing more along x.
    const ShapeInstance tall = BoxView({0, 0, 0, 0}, {1, 5, 1, 0});
    EXPECT_FALSE(BbOverlap(tall, b, 0, 0, 0.5f, kBbEps));
    const ShapeInstance wide = BoxView({0, 0, 0, 0}, {1.6f, 1, 1, 0});
    EXPECT_TRUE(BbOverlap(wide, b, 0, 0, 0.5f, kBbEps));
}

TEST(BoxBoxOverlap, EdgeAxesAndTheirGate)
{
    // Apart by 0.5 along the crossing edges' axis only: a margin of 0.1 keeps them apart, unless
    // a tolerance above the gate leaves the face axes alone (which see an overlap).
    EXPECT_FALSE(BbOverlap(EdgeBoxA(), EdgeBoxB(0.5f), 0, 0, 0.1f, kBbEps));
    EXPECT_TRUE(BbOverlap(EdgeBoxA(), EdgeBoxB(0.5f), 0, 0, 0.5f, kBbEps));
    EXPECT_TRUE(BbOverlap(EdgeBoxA(), EdgeBoxB(0.5f), 0, 0, 0.1f, 1.0f));
    // Turned about the common z axis: an axis of A parallel to one of B, no edge axes needed.
    const ShapeInstance turned =
        BoxView({2.5f, 0, 0, 0}, {1, 1, 1, 0}, {kBbC45, kBbC45, 0, 0}, {-kBbC45, kBbC45, 0, 0}, {0, 0, 1, 0});
    const ShapeInstance plain = BoxView({0, 0, 0, 0}, {1, 1, 1, 0});
    EXPECT_FALSE(BbOverlap(plain, turned, 0, 0, 0.05f, kBbEps));
    EXPECT_TRUE(BbOverlap(plain, turned, 0, 0, 2.5f - 1 - std::sqrt(2.0f) + 1e-4f, kBbEps));
}

TEST(BoxBoxSat, AFaceAxisBeatsAnEdgeAxisOfEqualSeparation)
{
    // B is a stick along its Y axis, which lies in A's XY plane, resting on A's top face. A's Z face
    // and the edge products A_X × B_Y and A_Y × B_Y (both along Z) all separate by exactly 0; the
    // face comes first. Its lane w (0.25) tells it from an edge axis (w 0).
    const ShapeInstance a = BoxView({0, 0, 0, 0}, {1, 1, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0.25f});
    const ShapeInstance b = BoxView({0, 0, 1, 0}, {0, 0.5f, 0, 0}, {0.48f, 0.36f, -0.8f, 0},
                                    {-0.6f, 0.8f, 0, 0}, {0.64f, 0.48f, 0.6f, 0});
    const BbSat r = BbSearch(a, b, kBbEps);
    EXPECT_TRUE(LanesEqual(r.separation, 0, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(r.axis, 0, 0, -1, -0.25f));
}

TEST(BoxBoxSat, GateIsOnePlusRootEpsilonInSinglePrecision)
{
    EXPECT_EQ(Bits(1.0f + std::sqrt(kBbEps)), 0x3F800B50u);
    EXPECT_EQ(Bits(VecConst::BoxEdgeAxisGate.x), 0x3F800B50u);
    EXPECT_FLOAT_EQ(VecConst::BoxEdgeAxisGate.x, 1.00034523f);
}

TEST(BoxBoxSat, PermutesAreTheCrossProductsShuffles)
{
    Vector4 zxy, yzx;
    EXPECT_TRUE(LanesEqual(PermuteZXY(zxy, {1, 2, 3, 4}), 3, 1, 2, 1));
    EXPECT_TRUE(LanesEqual(PermuteYZX(yzx, {1, 2, 3, 4}), 2, 3, 1, 1));

    const Vector4 a{0.3f, -1.5f, 2.25f, 9}, b{-0.75f, 0.5f, 4, -3};
    Vector4 ay, bz, az, by;
    PermuteYZX(ay, a);
    PermuteZXY(bz, b);
    PermuteZXY(az, a);
    PermuteYZX(by, b);
    const Vector4 viaShuffles{ay.x * bz.x - az.x * by.x, ay.y * bz.y - az.y * by.y, ay.z * bz.z - az.z * by.z,
                              0};
    const Vector4 cross = Lane::ToVector4(Lane::Cross3(Lane::Load(a), Lane::Load(b)));
    EXPECT_TRUE(LanesEqual(viaShuffles, cross.x, cross.y, cross.z, 0));
}

// ---- the support rule -------------------------------------------------------------------------

struct BbFeatureCase
{
    const char* what;
    Vector4 direction;
    int32_t count;
    Vector4 points[4];
};

TEST(BoxFeatureToward, FacesEdgesAndCornersInTheirOrder)
{
    // Box at (10, 0, 0) with half extents (1, 2, 3); perpendicular means (d·k)² ≤ 0.25.
    const BbFeatureCase cases[] = {
        {"+Z face, counter-clockwise seen from +Z",
         {0, 0, 1, 0},
         4,
         {{11, 2, 3, 0}, {9, 2, 3, 0}, {9, -2, 3, 0}, {11, -2, 3, 0}}},
        {"−Z face", {0, 0, -1, 0}, 4, {{9, 2, -3, 0}, {11, 2, -3, 0}, {11, -2, -3, 0}, {9, -2, -3, 0}}},
        {"+X face (u = Y, v = Z)",
         {1, 0, 0, 0},
         4,
         {{11, 2, 3, 0}, {11, -2, 3, 0}, {11, -2, -3, 0}, {11, 2, -3, 0}}},
        {"−Y face (u = Z, v = X)",
         {0, -1, 0, 0},
         4,
         {{11, -2, -3, 0}, {11, -2, 3, 0}, {9, -2, 3, 0}, {9, -2, -3, 0}}},
        {"(d·X)² exactly at the limit counts as perpendicular",
         {0.5f, 0, 0.866f, 0},
         4,
         {{11, 2, 3, 0}, {9, 2, 3, 0}, {9, -2, 3, 0}, {11, -2, 3, 0}}},
        {"edge along Y", {0.6f, 0, -0.8f, 0}, 2, {{11, 2, -3, 0}, {11, -2, -3, 0}}},
        {"edge along X", {0, -0.6f, 0.8f, 0}, 2, {{11, -2, 3, 0}, {9, -2, 3, 0}}},
        {"edge along Z", {-0.6f, 0.8f, 0, 0}, 2, {{9, 2, 3, 0}, {9, 2, -3, 0}}},
        {"corner", {-0.6f, 0.6f, -0.52915f, 0}, 1, {{9, 2, -3, 0}}},
        {"no direction: the Z face with the signs 0",
         {0, 0, 0, 0},
         4,
         {{10, 2, 0, 0}, {10, 2, 0, 0}, {10, -2, 0, 0}, {10, -2, 0, 0}}},
    };
    for (const BbFeatureCase& c : cases)
    {
        Vector4 out[4] = {};
        const int32_t n = BoxFeatureToward(out, c.direction, {10, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0},
                                           {0, 0, 1, 0}, Splat(1), Splat(2), Splat(3), Splat(0.25f));
        ASSERT_EQ(n, c.count) << c.what;
        for (int32_t i = 0; i < n; ++i)
            EXPECT_TRUE(LanesEqual(out[i], c.points[i].x, c.points[i].y, c.points[i].z, 0))
                << c.what << " point " << i;
    }
}

// ---- the closing steps ------------------------------------------------------------------------

struct BbWriter
{
    ContactPoint out[8];
    int32_t counter = 3;
    ContactWriter writer;
    BbWriter() { writer.Init(out, 8, &counter, {0, 0, 0, 0}, 1, 2, 0, 0, 3, 4, 0, 0); }
};

TEST(WriteRefinedManifold, TheNearerOfTwoPairsTurnsTheNormal)
{
    // Pair 0 is 0.5 apart along N = +Z, pair 1 only 0.375 but off to the side: pair 1 decides.
    BbWriter f;
    const Vector4 a[2] = {{0, 0, 0.5f, 0}, {0.5f, 0, 0.375f, 0}};
    const Vector4 b[2] = {{0, 0, 0, 0}, {0.5f, 0.5f, 0, 0}};
    EXPECT_EQ(WriteRefinedManifold(f.writer, {0, 0, 1, 0}, -1.0f, 0.625f, Splat(kBbEps), Splat(0), Splat(0),
                                   a, b, 2, true),
              3);
    // |(0, −0.5, 0.375)| = 0.625 = bound: still written.
    EXPECT_TRUE(LanesNear(f.out[0].normal, 0, -0.8f, 0.6f, 0, 8));
    EXPECT_TRUE(LanesNear(f.out[2].normal, 0, -0.8f, 0.6f, 0, 8));

    BbWriter g;
    EXPECT_EQ(WriteRefinedManifold(g.writer, {0, 0, 1, 0}, -1.0f, 0.5f, Splat(kBbEps), Splat(0), Splat(0), a,
                                   b, 2, true),
              0);
}

TEST(WriteRefinedManifold, OverlapsShortGapsAndManyPairsKeepTheSearchResult)
{
    const Vector4 n{0, 0, 1, 0};
    // Overlapping pair (gap −0.25): normal and separation as searched.
    {
        BbWriter f;
        const Vector4 a[1] = {{0, 0, -0.25f, 0}}, b[1] = {{0.5f, 0, 0, 0}};
        EXPECT_EQ(
            WriteRefinedManifold(f.writer, n, -0.25f, 0, Splat(kBbEps), Splat(0), Splat(0), a, b, 1, true),
            2);
        EXPECT_TRUE(LanesEqual(f.out[1].normal, 0, 0, 1, 0));
    }
    // A gap shorter than the length threshold: the separation becomes the gap, the normal stays.
    {
        BbWriter f;
        const Vector4 a[1] = {{0, 0, 0.001f, 0}}, b[1] = {{0, 0, 0, 0}};
        EXPECT_EQ(
            WriteRefinedManifold(f.writer, n, -5.0f, 0.002f, Splat(0.01f), Splat(0), Splat(0), a, b, 1, true),
            2);
        EXPECT_TRUE(LanesEqual(f.out[1].normal, 0, 0, 1, 0));
        BbWriter g;
        EXPECT_EQ(WriteRefinedManifold(g.writer, n, -5.0f, 0.0005f, Splat(0.01f), Splat(0), Splat(0), a, b, 1,
                                       true),
                  0);
    }
    // Three pairs: the search's separation (here beyond the bound) stands whatever the points say.
    {
        BbWriter f;
        const Vector4 a[3] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}},
                      b[3] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
        EXPECT_EQ(
            WriteRefinedManifold(f.writer, n, 0.5f, 0.25f, Splat(kBbEps), Splat(0), Splat(0), a, b, 3, true),
            0);
        EXPECT_EQ(
            WriteRefinedManifold(f.writer, n, 0.25f, 0.25f, Splat(kBbEps), Splat(0), Splat(0), a, b, 3, true),
            4);
    }
}

// ---- the pair test ----------------------------------------------------------------------------

struct BbPair
{
    ContactPoint out[16];
    int32_t counter = 7;

    int32_t Run(const ShapeInstance& a, const ShapeInstance& b, float margin, int32_t capacity = 16)
    {
        for (ContactPoint& r : out)
            r = DistinctRecord();
        return BoxBoxTest(a, b, 0x10031, 0x10032, 0x10051, 0x10052, Splat(margin), &counter, out, capacity);
    }
};

void ExpectBoxRecordFields(const ContactPoint& r)
{
    EXPECT_EQ(r.tag1First, 0x31);
    EXPECT_EQ(r.tag1Second, 0x32);
    EXPECT_EQ(r.subIndexFirst, 0);
    EXPECT_EQ(r.subIndexSecond, 0);
    EXPECT_EQ(r.tag2First, 0x51);
    EXPECT_EQ(r.tag2Second, 0x52);
    EXPECT_EQ(r.kindFirst, 0);
    EXPECT_EQ(r.kindSecond, 0);
    EXPECT_EQ(r.flag, 0);
}

TEST(BoxBoxTest, FacingXFacesTouchOnlyWhenTheyOverlap)
{
    BbPair p;
    EXPECT_EQ(p.Run(BoxView({0, 0, 0, 0}, {1, 1, 1, 0}), BoxView({2.5f, 0, 0, 0}, {1, 1, 1, 0}), 0), 0);
    EXPECT_TRUE(BytesEqual(p.out[0], DistinctRecord()));

    // 1.9 apart: −0.1 along X; the two faces clip to their four shared corners.
    ASSERT_EQ(p.Run(BoxView({0, 0, 0, 0}, {1, 1, 1, 0}), BoxView({1.9f, 0, 0, 0}, {1, 1, 1, 0}), 0), 5);
    EXPECT_EQ(p.counter, 7);
    EXPECT_TRUE(BytesEqual(p.out[5], DistinctRecord()));
    for (int i = 0; i < 5; ++i)
    {
        const ContactPoint& r = p.out[i];
        ExpectBoxRecordFields(r);
        EXPECT_TRUE(LanesEqual(r.normal, -1, 0, 0, 0)) << i;
        EXPECT_EQ(r.point1.x, 1.0f) << i;
        EXPECT_NEAR(r.point2.x, 0.9f, 1e-6f) << i;
        EXPECT_NEAR(std::fabs(r.point1.y), i == 0 ? 0.0f : 1.0f, 1e-6f) << i;
        EXPECT_NEAR(std::fabs(r.point1.z), i == 0 ? 0.0f : 1.0f, 1e-6f) << i;
    }
}

TEST(BoxBoxTest, SeparationExactlyAtMarginPlusRadiiStillTouches)
{
    // Half extents 1, radii 0.25 each, margin 0.5: the sharp boxes 1 apart reach exactly.
    BbPair p;
    ASSERT_EQ(p.Run(BoxView({0, 0, 0, 0}, {1, 1, 1, 0.25f}), BoxView({3, 0, 0, 0}, {1, 1, 1, 0.25f}), 0.5f),
              5);
    for (int i = 1; i < 5; ++i)
    {
        // Each point on its inflated surface: moved by the radius along the normal.
        EXPECT_EQ(p.out[i].point1.x, 1.25f) << i;
        EXPECT_EQ(p.out[i].point2.x, 1.75f) << i;
    }
    EXPECT_EQ(p.Run(BoxView({0, 0, 0, 0}, {1, 1, 1, 0.25f}), BoxView({3.0078125f, 0, 0, 0}, {1, 1, 1, 0.25f}),
                    0.5f),
              0);
}

TEST(BoxBoxTest, CornerAgainstCornerUsesTheDirectionBetweenThem)
{
    // Aligned boxes offset by 2.1 on every axis: the search finds 0.1 along X, the nearest points
    // are the corners (1, 1, 1) and (1.1, 1.1, 1.1), √3·0.1 apart along the diagonal.
    const ShapeInstance a = BoxView({0, 0, 0, 0}, {1, 1, 1, 0});
    const ShapeInstance b = BoxView({2.1f, 2.1f, 2.1f, 0}, {1, 1, 1, 0});
    BbPair p;
    EXPECT_EQ(p.Run(a, b, 0.15f), 0); // within the margin by the search, not by the corners
    ASSERT_EQ(p.Run(a, b, 0.2f), 2);
    const float d = -1.0f / std::sqrt(3.0f);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(p.out[i].normal.x, d, 2e-5f);
        EXPECT_NEAR(p.out[i].normal.y, d, 2e-5f);
        EXPECT_NEAR(p.out[i].normal.z, d, 2e-5f);
    }
    EXPECT_TRUE(LanesNear(p.out[1].point1, 1, 1, 1, 0));
    EXPECT_NEAR(p.out[1].point2.x, 1.1f, 1e-6f);
}

TEST(BoxBoxTest, BoxStandingOnAnEdgeGivesTheEdgeClippedToTheFace)
{
    // B turned 45° about X sinks its lowest edge 0.05 into A's top face.
    const float zB = 1.0f + std::sqrt(2.0f) - 0.05f;
    BbPair p;
    ASSERT_EQ(p.Run(BoxView({0, 0, 0, 0}, {1, 1, 1, 0}),
                    BoxView({0, 0, zB, 0}, {1, 1, 1, 0}, {1, 0, 0, 0}, {0, kBbC45, kBbC45, 0},
                            {0, -kBbC45, kBbC45, 0}),
                    0),
              3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(LanesEqual(p.out[i].normal, 0, 0, -1, 0)) << i;
    EXPECT_EQ(std::fabs(p.out[1].point1.x), 1.0f);
    EXPECT_EQ(p.out[1].point1.x, -p.out[2].point1.x);
    EXPECT_EQ(p.out[1].point1.z, 1.0f);
    EXPECT_NEAR(p.out[1].point2.z, 0.95f, 1e-5f);
}

TEST(BoxBoxTest, FaceOnATurnedFaceClipsToEightPairsAndTruncatesAtCapacity)
{
    // B turned 45° about Z rests 0.1 deep on A: the two squares overlap in an octagon.
    const ShapeInstance a = BoxView({0, 0, 0, 0}, {1, 1, 1, 0});
    const ShapeInstance b =
        BoxView({0, 0, 1.9f, 0}, {1, 1, 1, 0}, {kBbC45, kBbC45, 0, 0}, {-kBbC45, kBbC45, 0, 0});
    BbPair p;
    ASSERT_EQ(p.Run(a, b, 0), 9);
    for (int i = 1; i < 9; ++i)
    {
        EXPECT_TRUE(LanesEqual(p.out[i].normal, 0, 0, -1, 0)) << i;
        EXPECT_NEAR(p.out[i].point1.z, 1.0f, 1e-6f) << i;
        EXPECT_NEAR(p.out[i].point2.z, 0.9f, 1e-6f) << i;
    }
    EXPECT_EQ(p.Run(a, b, 0, 3), 3);
    EXPECT_TRUE(BytesEqual(p.out[3], DistinctRecord()));
    // The summary holds the mean of the points that fitted.
    EXPECT_NEAR(p.out[0].point1.x, 0.5f * (p.out[1].point1.x + p.out[2].point1.x), 1e-6f);
    EXPECT_EQ(p.Run(a, b, 0, 0), 0);
    EXPECT_TRUE(BytesEqual(p.out[0], DistinctRecord()));
}

TEST(BoxBoxTest, PointsAreWrittenInWorldSpaceFromTheFirstCentre)
{
    // The 1.9-apart pair moved to (100, −50, 20): the same records moved with it.
    BbPair p;
    ASSERT_EQ(p.Run(BoxView({100, -50, 20, 0}, {1, 1, 1, 0}), BoxView({101.9f, -50, 20, 0}, {1, 1, 1, 0}), 0),
              5);
    EXPECT_EQ(p.out[0].point1.x, 101.0f);
    EXPECT_NEAR(p.out[0].point1.y, -50.0f, 1e-5f);
    EXPECT_NEAR(p.out[0].point1.z, 20.0f, 1e-5f);
    EXPECT_NEAR(p.out[0].point2.x, 100.9f, 1e-4f);
}
} // namespace
