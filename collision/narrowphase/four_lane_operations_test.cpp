/*
 * Each routine is fed small hand-worked vectors and its result compared lane by lane, with lanes
 * chosen so that one call covers several cases: both signs, negative zero, ties and values on a
 * limit. Routines of the same signature run through a table of function pointers on shared inputs,
 * and the table entry's name labels a failure. Estimate-based results are compared within a
 * tolerance, while those built from exactly representable values or masks are compared exactly.
 * The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "collision/hulls/kernel_result_test_support.h"
#include "collision/narrowphase/four_lane_operations.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

TEST(FourLaneEstimates, RefinedReciprocalsAndRoots)
{
    Vector4 out;
    Vec4::SafeReciprocal(out, Vector4{2.0f, 1e-31f, 0.0f, -4.0f});
    // 1e-31 lies below the 1e-30 cut-off and gives 0. The lane with −4 gives 0 as well, not −0.25,
    // because the guard asks whether the input is greater than the cut-off and does not look at
    // its magnitude.
    EXPECT_TRUE(LanesWithin(out, 0.5f, 0, 0, 0, 1e-6f));
    Vec4::Reciprocal(out, Vector4{2.0f, 4.0f, -8.0f, 0.1f});
    EXPECT_TRUE(LanesWithin(out, 0.5f, 0.25f, -0.125f, 10.0f, 1e-5f));
    Vec4::ReciprocalSqrt(out, Vector4{4.0f, 16.0f, 0.25f, 100.0f});
    EXPECT_TRUE(LanesWithin(out, 0.5f, 0.25f, 2.0f, 0.1f, 1e-5f));
    Vec4::Sqrt(out, Vector4{4.0f, 2.0f, 0.0f, 9.0f});
    // Unlike the estimates above, this is an exact comparison. The zero lane also rules out
    // computing the root as a times a reciprocal root, which would multiply 0 by infinity.
    EXPECT_TRUE(LanesEqual(out, 2.0f, std::sqrt(2.0f), 0.0f, 3.0f));
}

TEST(FourLaneSigns, FlipsCopiesAndSquares)
{
    // The last two lanes differ only in the sign bit of zero. A routine that reads the bit treats
    // −0 as negative, so 5 becomes −5 under FlipSignWhereNegative, whereas a comparison with 0
    // would treat both lanes alike.
    const Vector4 signs{-1.0f, 2.0f, -0.0f, 0.0f};
    const Vector4 b{3.0f, -4.0f, 5.0f, -6.0f};
    struct Case
    {
        const char* name;
        Vector4& (*op)(Vector4&, const Vector4&, const Vector4&);
        Vector4 want;
    } cases[] = {
        {"FlipSignWhereNegative", Vec4::FlipSignWhereNegative, {-3, -4, -5, -6}},
        {"FlipSignWhereNotNegative", Vec4::FlipSignWhereNotNegative, {3, 4, 5, 6}},
        {"CopySign", Vec4::CopySign, {-3, 4, -5, 6}},
        {"Min", Vec4::Min, {-1, -4, -0.0f, -6}},
    };
    for (const Case& c : cases)
    {
        Vector4 out;
        c.op(out, signs, b);
        EXPECT_TRUE(LanesEqual(out, c.want.x, c.want.y, c.want.z, c.want.w)) << c.name;
    }
    Vector4 out;
    Vec4::ClampSymmetric(out, Vector4{-3.0f, 0.5f, 2.0f, -0.25f}, Splat(1.0f));
    EXPECT_TRUE(LanesEqual(out, -1, 0.5f, 1, -0.25f));
    Vec4::SelectCopySign(out, LaneMask(true, false, true, false), b, signs);
    // The third lane takes the magnitude 5 from b and its sign from −0, giving −5. The unselected
    // lanes return signs itself, 2 and 0, and ignore b.
    EXPECT_TRUE(LanesEqual(out, -3, 2, -5, 0));
    Vec4::NegateUnlessZero(out, Vector4{0.0f, -0.0f, 0.0f, 0.0f}, b);
    EXPECT_TRUE(LanesEqual(out, 3, -4, 5, -6));
    Vec4::NegateUnlessZero(out, Vector4{0.0f, 0.0f, 1e-30f, 0.0f}, b);
    // One non-zero lane is enough to negate all four lanes, and there is no tolerance: 1e-30
    // counts as non-zero.
    EXPECT_TRUE(LanesEqual(out, -3, 4, -5, 6));
    Vec4::SignedSquare(out, b);
    EXPECT_TRUE(LanesEqual(out, 9, -16, 25, -36));
    Vec4::SignedSquareByX(out, Vector4{-2.0f, 3.0f, 1.0f, 1.0f});
    // The sign comes from lane x alone, so the positive 3 still gives −9 here. In the next case x
    // is 0, which is not less than 0, and −1 gives a plain square of 1.
    EXPECT_TRUE(LanesEqual(out, -4, -9, -1, -1));
    Vec4::SignedSquareByX(out, Vector4{0.0f, 3.0f, -1.0f, 2.0f});
    EXPECT_TRUE(LanesEqual(out, 0, 9, 1, 4));
}

TEST(FourLaneMagnitudes, LargerAndSmallerByAbsoluteValue)
{
    const Vector4 a{-3.0f, 1.0f, 2.0f, -2.0f};
    const Vector4 b{2.0f, -4.0f, -2.0f, 1.0f};
    Vector4 out;
    Vec4::LargerMagnitude(out, a, b);
    EXPECT_TRUE(LanesEqual(out, -3, -4, -2, -2)); // ties give b
    Vec4::SmallerMagnitude(out, a, b);
    EXPECT_TRUE(LanesEqual(out, 2, 1, 2, 1)); // ties give a
    Vec4::LargerMagnitude3(out, a, b, Vector4{0.0f, 5.0f, -7.0f, 2.0f});
    // The last lane is a tie between −2, kept from the first comparison, and 2 from the third
    // vector; the later argument wins, as it does with two vectors.
    EXPECT_TRUE(LanesEqual(out, -3, 5, -7, 2));
}

TEST(FourLaneMasks, ComparisonsTable)
{
    // Lanes y and z hold equal magnitudes with opposite signs. They separate signed comparisons
    // from magnitude ones: −1 < 1 sets Greater, yet 1 < 1 leaves both AbsLess and AbsGreater
    // clear. The zero lane checks that equality sets no mask.
    const Vector4 a{-3.0f, 1.0f, 2.0f, 0.0f};
    const Vector4 b{2.0f, -1.0f, -2.0f, 0.0f};
    struct Case
    {
        const char* name;
        Vector4& (*op)(Vector4&, const Vector4&, const Vector4&);
        bool x, y, z, w;
    } cases[] = {
        {"Greater", Vec4::Greater, false, true, true, false},           // b < a
        {"AbsLess", Vec4::AbsLess, false, false, false, false},         // |a| < |b|
        {"AbsGreater", Vec4::AbsGreater, true, false, false, false},    // |b| < |a|
        {"AbsLessThan", Vec4::AbsLessThan, false, false, false, false}, // |a| < b
        {"LessThanAbs", Vec4::LessThanAbs, true, true, true, false},    // b < |a|
    };
    for (const Case& c : cases)
    {
        Vector4 out;
        c.op(out, a, b);
        EXPECT_TRUE(MaskIs(out, c.x, c.y, c.z, c.w)) << c.name;
    }
    Vector4 out;
    Vec4::NegativeMask(out, Vector4{-1.0f, -0.0f, 0.0f, 2.0f});
    EXPECT_TRUE(MaskIs(out, true, false, false, false));
    Vec4::PositiveMask(out, Vector4{-1.0f, -0.0f, 0.0f, 2.0f});
    EXPECT_TRUE(MaskIs(out, false, false, false, true));
    Vec4::AbsLessThan(out, Vector4{-1.0f, 3.0f, 0.5f, 0.0f}, Splat(2.0f));
    EXPECT_TRUE(MaskIs(out, true, false, true, true));
    Vec4::StraddleZero(out, Vector4{1, 1, -1, -1}, Vector4{0.5f, 2, -2, 0});
    // A lane is set when a lies between b and 0. In the second, 2 < 1 is false and 0 < 1 is true,
    // so the xor is set; in the first, 0.5 and 0 are both below 1 and cancel.
    EXPECT_TRUE(MaskIs(out, false, true, true, false));
    Vec4::ProductPositive(out, Vector4{1, -1, 2, 0}, Vector4{2, -3, -1, 5});
    EXPECT_TRUE(MaskIs(out, true, true, false, false));
    Vec4::StraddleMask(out, Splat(1.0f), Vector4{0, 2, 0, 2}, Vector4{2, 0, 0, 2});
    // Swapping the two compared values leaves the mask unchanged, as the first two lanes show.
    // Both below or both above the threshold gives a clear lane.
    EXPECT_TRUE(MaskIs(out, true, true, false, false));
    // |c|·(b·c) < |a|·(a·d): lanes 2·2·1 = 4 against 3·3·1 = 9, and −4 against 1.
    Vec4::SignedSquareLess(out, Vector4{3, 1, -1, 0}, Splat(1.0f), Vector4{2, -2, 1, 0}, Splat(1.0f));
    // The other two lanes are 1 against −1, which fails on the sign although the magnitudes match,
    // and 0 against 0, which fails because the comparison is strict.
    EXPECT_TRUE(MaskIs(out, true, true, false, false));
    EXPECT_TRUE(Vec4::FirstLaneGreater(Vector4{2, 0, 0, 0}, Vector4{1, 5, 5, 5}));
    EXPECT_FALSE(Vec4::FirstLaneGreater(Vector4{1, 9, 9, 9}, Vector4{1, 0, 0, 0}));
}

TEST(FourLaneMasks, AndOrCombinations)
{
    // Between them the lanes of p and q hold all four combinations of two truth values, so one
    // call checks a whole truth table. The all-true t is neutral under And and lets a single
    // operand decide the wider forms.
    const Vector4 t = LaneMask(true, true, true, true), p = LaneMask(true, false, true, false),
                  q = LaneMask(true, true, false, false);
    Vector4 out;
    Mask4::And(out, p, q);
    EXPECT_TRUE(MaskIs(out, true, false, false, false));
    Mask4::AndNot(out, p, q);
    // Only the first operand is inverted: lane y has p clear and q set. Exchanging the operands
    // would set lane z instead.
    EXPECT_TRUE(MaskIs(out, false, true, false, false));
    Mask4::And3(out, t, p, q);
    EXPECT_TRUE(MaskIs(out, true, false, false, false));
    Mask4::And4(out, t, t, t, p);
    EXPECT_TRUE(MaskIs(out, true, false, true, false));
    Mask4::And6(out, t, t, t, t, t, q);
    EXPECT_TRUE(MaskIs(out, true, true, false, false));
    Mask4::And6(out, t, t, p, t, t, q);
    EXPECT_TRUE(MaskIs(out, true, false, false, false));
    Mask4::Or3(out, p, q, LaneMask(false, false, false, true));
    EXPECT_TRUE(MaskIs(out, true, true, true, true));
}

TEST(FourLaneSelects, LaneMasksPickWholeVectors)
{
    // Each source is a distinct splat, so the number that comes out names the branch taken. The
    // five rows reach all three outcomes of the first select and all four of the second; for x
    // false, y true, z false they give c = 2 and e = 4, since the second select reads y only when
    // x is set.
    const Vector4 b = Splat(1), c = Splat(2), d = Splat(3), e = Splat(4);
    struct Case
    {
        bool x, y, z;
        float two, three;
    } cases[] = {
        {true, true, true, 1, 1},   {true, false, false, 1, 2},  {false, true, false, 2, 4},
        {false, false, true, 3, 3}, {false, false, false, 3, 4},
    };
    for (const Case& k : cases)
    {
        Vector4 out;
        const Vector4 m = LaneMask(k.x, k.y, k.z, false);
        Vec4::SelectByLanes2(out, m, b, c, d);
        EXPECT_TRUE(LanesEqual(out, k.two, k.two, k.two, k.two));
        Vec4::SelectByLanes3(out, m, b, c, d, e);
        EXPECT_TRUE(LanesEqual(out, k.three, k.three, k.three, k.three));
    }
}

TEST(FourLaneShuffles, LanePatterns)
{
    const Vector4 v{1, 2, 3, 4};
    Vector4 out;
    EXPECT_TRUE(LanesEqual(Vec4::ShuffleYZWX(out, v), 2, 3, 4, 1));
    EXPECT_TRUE(LanesEqual(Vec4::ShuffleWXYZ(out, v), 4, 1, 2, 3));
    EXPECT_TRUE(LanesEqual(Vec4::ShuffleYZXX(out, v), 2, 3, 1, 1));
    EXPECT_TRUE(LanesEqual(Vec4::ShuffleZXYY(out, v), 3, 1, 2, 2));
    Vec4::LargeValue(out);
    EXPECT_EQ(Bits(out.x), 0x7E967699u);
    EXPECT_EQ(Bits(out.w), 0x7E967699u);
}

TEST(FourLaneGeometry, TriangleNormalFallsBackWhenTooShort)
{
    const Vector4 fallback{9, 9, 9, 9};
    Vector4 out;
    TriangleNormalOrFallback(out, Point3(0, 0, 0), Point3(1, 1, 1), Point3(2, 2, 2), fallback, Splat(1e-12f));
    // The points are collinear, so N is zero and the fallback is returned whole, lane w included.
    EXPECT_TRUE(LanesEqual(out, 9, 9, 9, 9));
    TriangleNormalOrFallback(out, Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 3, 0), fallback, Splat(1e-12f));
    // N is (2, 0, 0) × (0, 3, 0) = (0, 0, 6), and N·N = 36 scales it by about 1/6.
    EXPECT_TRUE(LanesWithin(out, 0, 0, 1, 0, 1e-5f));
    // N·N = 36 is not above a limit of 36.
    TriangleNormalOrFallback(out, Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 3, 0), fallback, Splat(36.0f));
    EXPECT_TRUE(LanesEqual(out, 9, 9, 9, 9));
}

TEST(FourLaneGeometry, ProjectionRadiusAndLinePoints)
{
    Vector4 out;
    // Rows scaled by half extents 1, 2, 3 seen along (0.6, 0.8, 0): 0.6 + 1.6 + 0.
    BoxProjectionRadius(out, Vector4{0.6f, 0.8f, 0, 0}, Vector4{1, 0, 0, 0}, Vector4{0, 2, 0, 0},
                        Vector4{0, 0, 3, 0});
    EXPECT_TRUE(LanesWithin(out, 2.2f, 2.2f, 2.2f, 2.2f, 1e-6f));
    // The line from (1, 1, 0) along (0, 0, 2) meets the plane z = 3.
    LinePlaneIntersection(out, Vector4{0, 0, 2, 0}, Vector4{1, 1, 0, 0}, Vector4{5, 5, 3, 0},
                          Vector4{0, 0, 1, 0});
    // (p − o)·n = 3 and u·n = 2, so the line advances by 1.5·u. The plane point's x and y of 5
    // have no effect because the normal has no part along them.
    EXPECT_TRUE(LanesWithin(out, 1, 1, 3, 0, 1e-5f));
    // a + ((q − a)·d)·(e·f): (1, 0, 0) + 4·(0.5·(2, 4, 6)).
    LinePointAlong(out, Vector4{2, 4, 6, 0}, Vector4{1, 0, 0, 0}, Vector4{1, 4, 0, 0}, Vector4{0, 1, 0, 0},
                   Splat(0.5f));
    EXPECT_TRUE(LanesEqual(out, 5, 8, 12, 0));
}
} // namespace
