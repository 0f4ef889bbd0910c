/*
 * Checks the triangle–box queries against gaps worked by hand on a box of half extents 1. Small
 * wrappers fix the box, the tolerances and the argument order, so a case lists little more than
 * vertices and expectations. The axis searches are called directly in the box frame, while the
 * overlap and contact queries run the whole path from world vertices. The last test feeds both of
 * those queries the same pseudo-random triangles and expects the same verdict.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "collision/narrowphase/narrowphase_test_support.h"
#include "collision/narrowphase/triangle_box.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

struct TbResult
{
    Vector4 axis, s, q;
};

TbResult TbClassic(const Vector4& p0, const Vector4& p1, const Vector4& p2)
{
    TbResult r;
    TriangleBoxSat(r.axis, r.s, r.q, p0, p1, p2, {1, 1, 1, 0}, Splat(1e-6f));
    return r;
}

TbResult TbCorner(const Vector4& p0, const Vector4& p1, const Vector4& p2)
{
    TbResult r;
    TriangleEdgeBoxCornerSat(r.axis, r.s, r.q, p0, p1, p2, Splat(1), Splat(1), Splat(1), Splat(1e-6f));
    return r;
}

struct TbSatCase
{
    const char* what;
    Vector4 p0, p1, p2;
    Vector4 axis;
    float s, q;
};

TEST(TriangleBoxSat, TheTournamentPicksTheAxisOfGreatestNormalisedSeparation)
{
    // In the first case the cross product is (0, 0, 4), which projects to 8 against the box's 4,
    // so s = 4 and q = 16. That is a gap of 1, equal to the z face's 2 − 1, and the normal enters
    // the tournament first.
    const TbSatCase cases[] = {
        {"the normal wins its tie with the z face",
         {-1, -1, 2, 0},
         {1, -1, 2, 0},
         {0, 1, 2, 0},
         {0, 0, 4, 4},
         4,
         16},
        {"below, wound the other way: the axis points toward the triangle",
         {-1, -1, -3, 0},
         {0, 1, -3, 0},
         {1, -1, -3, 0},
         {0, 0, -4, -4},
         8,
         16},
        {"the edge along z crossed with y beats the equal x face by the order",
         {3, 0, -5, 0},
         {3, 0, 5, 0},
         {9, 9, 0, 0},
         {10, 0, 0, 0},
         20,
         100},
        {"a point: only the face axes have length",
         {3, 0.5f, 0.25f, 0},
         {3, 0.5f, 0.25f, 0},
         {3, 0.5f, 0.25f, 0},
         {1, 0, 0, 0},
         2,
         1},
    };
    for (const TbSatCase& c : cases)
    {
        // In the third case the edge (0, 0, −10) crossed with y is (10, 0, 0). The vertices
        // project to 30, 30 and 90 and the box to 10, so s = 20 and q = 100: a gap of 2, like the
        // x face's 3 − 1.
        const TbResult r = TbClassic(c.p0, c.p1, c.p2);
        EXPECT_TRUE(LanesNear(r.axis, c.axis.x, c.axis.y, c.axis.z, c.axis.w, 0)) << c.what; // −0 as 0
        EXPECT_TRUE(LanesEqual(r.s, c.s, c.s, c.s, c.s)) << c.what;
        EXPECT_TRUE(LanesEqual(r.q, c.q, c.q, c.q, c.q)) << c.what;
    }
}

TEST(TriangleBoxSat, CandidatesNoLongerThanTheToleranceNeverWin)
{
    // The normal's tolerance (lane w) of 16 refuses it (q = 16); the z face (gap 1) stands.
    TbResult r;
    // The length test is strict, so a q equal to its tolerance already loses.
    TriangleBoxSat(r.axis, r.s, r.q, {-1, -1, 2, 0}, {1, -1, 2, 0}, {0, 1, 2, 0}, {1, 1, 1, 0},
                   {1e-6f, 1e-6f, 1e-6f, 16});
    EXPECT_TRUE(LanesNear(r.axis, 0, 0, 1, 1, 0));
    EXPECT_EQ(r.s.x, 1.0f);
    EXPECT_EQ(r.q.x, 1.0f);
    // Every tolerance at 16: even the faces lose the final comparison, and nothing qualifies.
    TriangleBoxSat(r.axis, r.s, r.q, {-1, -1, 2, 0}, {1, -1, 2, 0}, {0, 1, 2, 0}, {1, 1, 1, 0}, Splat(16));
    EXPECT_TRUE(LanesEqual(r.s, -1, -1, -1, -1));
    EXPECT_TRUE(LanesEqual(r.q, 0, 0, 0, 0));
}

TEST(TriangleEdgeBoxCornerSat, EdgesAgainstTheirNearestCorners)
{
    // All three edges tie at a normalised gap of 1, so the first, (1, 2, 0) with squared length 5,
    // sets the scale of the axis.
    const TbResult r = TbCorner({-1, -1, 2, 0}, {1, -1, 2, 0}, {0, 1, 2, 0});
    EXPECT_TRUE(LanesEqual(r.axis, 0, 0, 5, 5));
    EXPECT_TRUE(LanesEqual(r.s, 5, 5, 5, 5));
    EXPECT_TRUE(LanesEqual(r.q, 25, 25, 25, 25));

    // Edges of zero length give zero axes, so the empty candidate comes back.
    const TbResult none = TbCorner({3, 0.5f, 0.25f, 0}, {3, 0.5f, 0.25f, 0}, {3, 0.5f, 0.25f, 0});
    EXPECT_TRUE(LanesEqual(none.axis, 0, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(none.s, -1, -1, -1, -1));
    EXPECT_TRUE(LanesEqual(none.q, 0, 0, 0, 0));
}

// The overlap query at reach R = boxRadius + (triangleRadius + margin), split over the three.
bool TbOverlap(const Vector4& p0, const Vector4& p1, const Vector4& p2, float reach,
               const Vector4& centre = {0, 0, 0, 0}, const Vector4& x = {1, 0, 0, 0},
               const Vector4& y = {0, 1, 0, 0}, const Vector4& z = {0, 0, 1, 0})
{
    Vector4 mask;
    // The radii take 0.75 of the reach and the margin the rest: a reach of 3 means a margin of
    // 2.25.
    TriangleBoxOverlap(mask, p0, p1, p2, Splat(0.25f), centre, x, y, z, Splat(1), Splat(1), Splat(1),
                       Splat(0.5f), Splat(reach - 0.75f), Splat(1e-6f), Splat(1e-6f));
    // All ones read as a float is a NaN, which compares equal to nothing, so the mask is checked
    // as bits.
    const uint32_t word = Bits(mask.x);
    EXPECT_TRUE(word == 0u || word == 0xFFFFFFFFu);
    EXPECT_TRUE(Bits(mask.y) == word && Bits(mask.z) == word && Bits(mask.w) == word);
    return word != 0;
}

struct TbOverlapCase
{
    const char* what;
    Vector4 p0, p1, p2;
    float inside, outside; // a reach that touches, one that does not
};

// In the third case the edge comes nearest the corner (1, 1, 1) at (1.5, 1.5, 2.5): 0.25 + 0.25 +
// 2.25 = 2.75, and √2.75 ≈ 1.658 lies between the two reaches. The classic gap of 1.5 would let
// 1.6 through, so this case depends on the corner axes.
const TbOverlapCase kTbOverlapCases[] = {
    {"gap 2 along z", {-1, -1, 3, 0}, {1, -1, 3, 0}, {0, 1, 3, 0}, 3.0f, 1.0f},
    {"a vertex √3 from the corner", {2, 2, 2, 0}, {5, 2, 2, 0}, {2, 5, 2, 0}, 1.8f, 1.5f},
    {"an edge √2.75 from the corner, beyond the face axes' 1.5",
     {3, 0, 2.5f, 0},
     {0, 3, 2.5f, 0},
     {9, 9, 9, 0},
     1.7f,
     1.6f},
    {"a point in a face region", {3, 0.2f, 0.1f, 0}, {3, 0.2f, 0.1f, 0}, {3, 0.2f, 0.1f, 0}, 2.1f, 1.9f},
};

TEST(TriangleBoxOverlap, EachPhaseDecidesItsCases)
{
    for (const TbOverlapCase& c : kTbOverlapCases)
    {
        EXPECT_TRUE(TbOverlap(c.p0, c.p1, c.p2, c.inside)) << c.what;
        EXPECT_FALSE(TbOverlap(c.p0, c.p1, c.p2, c.outside)) << c.what;
    }
}

TEST(TriangleBoxOverlap, MovingBoxAndTriangleTogetherChangesNothing)
{
    // Turned 30° about Z and 45° about the turned X, then moved to (5, −7, 2).
    const float c30 = std::cos(0.5235988f), s30 = std::sin(0.5235988f), c45 = 0.70710678f;
    const Vector4 x{c30, s30, 0, 0};
    const Vector4 y0{-s30, c30, 0, 0};
    const Vector4 y{y0.x * c45, y0.y * c45, c45, 0};
    const Vector4 z{-y0.x * c45, -y0.y * c45, c45, 0};
    const Vector4 t{5, -7, 2, 0};
    // The inverse of the query's change of frame: box coordinates times the axes, plus the centre.
    // The axes are orthonormal, so the gaps keep their size and the same reaches apply.
    auto world = [&](const Vector4& p)
    {
        return Vector4{t.x + p.x * x.x + p.y * y.x + p.z * z.x, t.y + p.x * x.y + p.y * y.y + p.z * z.y,
                       t.z + p.x * x.z + p.y * y.z + p.z * z.z, 0};
    };
    // The reaches sit at least 0.04 from the true gaps, far more than the rounding that the turn
    // adds.
    for (const TbOverlapCase& c : kTbOverlapCases)
    {
        EXPECT_TRUE(TbOverlap(world(c.p0), world(c.p1), world(c.p2), c.inside, t, x, y, z)) << c.what;
        EXPECT_FALSE(TbOverlap(world(c.p0), world(c.p1), world(c.p2), c.outside, t, x, y, z)) << c.what;
    }
}

TEST(TriangleBoxDistance, TheVertexPhaseGivesTheOffsetItself)
{
    Vector4 axis, s, L;
    TriangleBoxDistance(axis, s, L, {2, 2, 2, 0}, {5, 2, 2, 0}, {2, 5, 2, 0}, Splat(1), Splat(1), Splat(1),
                        Splat(1e-6f), Splat(1e-6f));
    // The offset is (2, 2, 2) − (1, 1, 1), with lane w repeating z; s/√L = 3/√3 is the distance
    // √3.
    EXPECT_TRUE(LanesEqual(axis, 1, 1, 1, 1));
    EXPECT_EQ(s.x, 3.0f);
    EXPECT_EQ(L.x, 3.0f);
    // A triangle through the box: no gap, so the classic axes stand, overlapping.
    TriangleBoxDistance(axis, s, L, {-2, -2, 0.5f, 0}, {2, -2, 0.5f, 0}, {0, 2, 0.5f, 0}, Splat(1), Splat(1),
                        Splat(1), Splat(1e-6f), Splat(1e-6f));
    // The triangle lies at z = 0.5, inside the box's height, and a negative separation counts as
    // within even at a reach of 0.
    EXPECT_LT(s.x, 0.0f);
    EXPECT_TRUE(TriangleBoxWithinReach(s, L, 0, 1e-6f));
    EXPECT_FALSE(TriangleBoxWithinReach(Splat(1), Splat(0), 10, 1e-6f)); // no usable axis
}

// ---- the contact query ------------------------------------------------------------------------

struct TbContacts
{
    // The 9s here and the 7s in the slots are fillers: where they remain after a query, it wrote
    // nothing.
    Vector4 result{}, normal{9, 9, 9, 9};
    Vector4 slot[7][3];

    TbContacts()
    {
        for (auto& s : slot)
            for (Vector4& v : s)
                v = {7, 7, 7, 7};
    }
    bool Valid(int i) const { return Bits(slot[i][0].x) == 0xFFFFFFFFu; }
};

TbContacts TbQuery(const Vector4& p0, const Vector4& p1, const Vector4& p2, float triangleRadius,
                   float boxRadius, float margin, const Vector4& centre = {0, 0, 0, 0},
                   float tolerance = 1e-6f)
{
    TbContacts c;
    auto& s = c.slot;
    TriangleBoxContacts(c.result, c.normal, s[0][0], s[0][1], s[0][2], s[1][0], s[1][1], s[1][2], s[2][0],
                        s[2][1], s[2][2], s[3][0], s[3][1], s[3][2], s[4][0], s[4][1], s[4][2], s[5][0],
                        s[5][1], s[5][2], s[6][0], s[6][1], s[6][2], p0, p1, p2, Splat(triangleRadius),
                        centre, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, Splat(1), Splat(1), Splat(1),
                        Splat(boxRadius), Splat(margin), Splat(0.999f), Splat(tolerance), Splat(1e-4f));
    return c;
}

void TbExpectNear(const Vector4& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

TEST(TriangleBoxContacts, FaceOverTheBoxGivesTheClippedSquare)
{
    // The triangle lies 0.5 above the top face, within the margin of 1. Its long side is x + y =
    // 2.5, and the box corner (1, 1) sums to 2, so that corner is covered and the clip leaves four
    // points.
    const TbContacts c = TbQuery({-0.5f, -0.5f, 1.5f, 0}, {3, -0.5f, 1.5f, 0}, {-0.5f, 3, 1.5f, 0}, 0, 0, 1);
    EXPECT_TRUE(MaskIs(c.result, true, true, true, true));
    TbExpectNear(c.normal, 0, 0, 1);
    const float corners[4][2] = {{-0.5f, -0.5f}, {1, -0.5f}, {1, 1}, {-0.5f, 1}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(c.Valid(i));
        TbExpectNear(c.slot[i][1], corners[i][0], corners[i][1], 1.5f);
        TbExpectNear(c.slot[i][2], corners[i][0], corners[i][1], 1.0f);
    }
    for (int i = 4; i < 7; ++i)
        EXPECT_FALSE(c.Valid(i)) << i;

    // Thickened: triangle points move down by its radius, box points up by the box's.
    const TbContacts r =
        TbQuery({-0.5f, -0.5f, 1.6f, 0}, {3, -0.5f, 1.6f, 0}, {-0.5f, 3, 1.6f, 0}, 0.05f, 0.1f, 1);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(r.slot[i][1].z, 1.55f, 1e-4f);
        EXPECT_NEAR(r.slot[i][2].z, 1.1f, 1e-4f);
    }
}

TEST(TriangleBoxContacts, OutOfReachVertexPhaseAndNoAxis)
{
    // Out of reach: every mask cleared, the normal and the points left as they were.
    const TbContacts far = TbQuery({-0.5f, -0.5f, 5, 0}, {3, -0.5f, 5, 0}, {-0.5f, 3, 5, 0}, 0, 0, 1);
    // The gap is 4 against a reach of 1, yet result is all ones, because a usable axis was found.
    EXPECT_TRUE(MaskIs(far.result, true, true, true, true));
    EXPECT_TRUE(LanesEqual(far.normal, 9, 9, 9, 9));
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_TRUE(MaskIs(far.slot[i][0], false, false, false, false)) << i;
        EXPECT_TRUE(LanesEqual(far.slot[i][1], 7, 7, 7, 7)) << i;
    }

    // The corner region: the vertex phase decides, one pair from the vertex to the corner.
    const TbContacts corner = TbQuery({2, 2, 2, 0}, {5, 2, 2, 0}, {2, 5, 2, 0}, 0, 0, 1.8f);
    // The gap √3 ≈ 1.732 fits the margin of 1.8.
    EXPECT_TRUE(MaskIs(corner.result, true, true, true, true));
    TbExpectNear(corner.normal, 0.57735f, 0.57735f, 0.57735f);
    EXPECT_TRUE(corner.Valid(0));
    TbExpectNear(corner.slot[0][1], 2, 2, 2);
    TbExpectNear(corner.slot[0][2], 1, 1, 1);
    for (int i = 1; i < 7; ++i)
        EXPECT_FALSE(corner.Valid(i)) << i;

    // A triangle of one point at the box's centre, with a tolerance that no axis's squared length
    // passes: no usable axis, zeros and nothing written.
    const TbContacts none = TbQuery({0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, 1, {0, 0, 0, 0}, 2.0f);
    // The vertex offsets, edges and normal are all zero, and the face axes have q = 1, which does
    // not exceed 2.
    EXPECT_TRUE(MaskIs(none.result, false, false, false, false));
    EXPECT_TRUE(LanesEqual(none.normal, 9, 9, 9, 9));
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(LanesEqual(none.slot[i][0], 7, 7, 7, 7)) << i;
}

TEST(TriangleBoxContacts, SlotZeroIsValidExactlyWhenTheOverlapQuerySaysSo)
{
    const Vector4 centre{0.3f, -0.2f, 0.1f, 0};
    uint32_t seed = 12345;
    auto next = [&seed]()
    {
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same triangles on
        // every run. The top 24 bits fit a float exactly and are spread from −4 up to, but not
        // including, 4.
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24) * 8.0f - 4.0f;
    };
    int within = 0;
    for (int i = 0; i < 200; ++i)
    {
        const Vector4 p0{next(), next(), next(), 0}, p1{next(), next(), next(), 0},
            p2{next(), next(), next(), 0};
        // The margin runs from −0.5 to 1.5, so with the radii 0.25 and 0.5 the reach runs from
        // 0.25 to 2.25 and stays above zero.
        const float margin = 0.5f + 0.25f * next();
        const TbContacts c = TbQuery(p0, p1, p2, 0.25f, 0.5f, margin, centre);
        Vector4 overlap;
        TriangleBoxOverlap(overlap, p0, p1, p2, Splat(0.25f), centre, {1, 0, 0, 0}, {0, 1, 0, 0},
                           {0, 0, 1, 0}, Splat(1), Splat(1), Splat(1), Splat(0.5f), Splat(margin),
                           Splat(1e-6f), Splat(1e-6f));
        const bool says = Bits(overlap.x) != 0;
        EXPECT_EQ(c.Valid(0), says) << "case " << i;
        within += says;
    }
    // Bounds on both sides ensure the sample holds enough hits and misses for the agreement to
    // mean something.
    EXPECT_GT(within, 20);
    EXPECT_LT(within, 180);
}
} // namespace
