/*
 * Runs hand-built matrices and vectors through the rotation routines and the cubic curve, and
 * compares the results with values known in closed form. A case builds its input, calls one
 * routine, then checks lanes through the row helpers, which leave lane w out. The builders of the
 * second unnamed namespace serve the axis-angle and slerp cases. Results that must be plain copies
 * are compared exactly, computed ones within a tolerance. The slerp cases also watch the previous
 * axis and the long-way flag, which the caller owns; the last of them depends on the order of its
 * calls.
 */
#include "core/math/rotation_utilities.h"

#include "core/math/cubic_curve.h"
#include "core/math/vpu_rotation.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using ko::math::vpu::Matrix33Orthonormalise;

namespace
{
float Dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Stepping from r to (r + 1) % 3 covers all three pairs: 0-1, 1-2 and 2-0. Handedness is not
// tested: a basis with one row negated passes too, so a case that cares about it must compare the
// rows themselves.
void ExpectOrthonormal(const Matrix44& m)
{
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_NEAR(Dot(m.rows[r], m.rows[r]), 1.0f, 1e-6f) << "row " << r;
        EXPECT_NEAR(Dot(m.rows[r], m.rows[(r + 1) % 3]), 0.0f, 1e-6f) << "rows " << r;
    }
}

// Lane w is not looked at, so a three-lane axis can be passed as a Vector4 with any w.
void ExpectRow(const Vector4& v, float x, float y, float z, float tolerance = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}
} // namespace

TEST(Matrix33Orthonormalise, IdentityStaysAndRowThreeIsCopied)
{
    const Matrix44 in{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {7, 8, 9, 1}}};
    Matrix44 out;
    Matrix33Orthonormalise(out, in);
    ExpectRow(out.rows[0], 1, 0, 0);
    ExpectRow(out.rows[1], 0, 1, 0);
    ExpectRow(out.rows[2], 0, 0, 1);
    // Row 3 is copied and never normalised, so these four compare exactly.
    EXPECT_TRUE(out.rows[3].x == 7 && out.rows[3].y == 8 && out.rows[3].z == 9 && out.rows[3].w == 1);
}

TEST(Matrix33Orthonormalise, ZeroRowZeroIsRebuiltFromRowsOneAndTwo)
{
    // Row 2 leans towards row 1 on purpose: normalised, their dot product is 0.2 / 3.007 = 0.067.
    // Without the lean the last check would also pass if row 2 were only rescaled.
    const Matrix44 in{{{0, 0, 0, 0}, {0, 2, 0, 0}, {0, 0.2f, 3, 0}, {0, 0, 0, 0}}};
    Matrix44 out;
    Matrix33Orthonormalise(out, in);
    ExpectOrthonormal(out);
    ExpectRow(out.rows[1], 0, 1, 0); // the anchor is only normalised
    ExpectRow(out.rows[0], 1, 0, 0); // row1 x row2
    ExpectRow(out.rows[2], 0, 0, 1); // re-made as row0 x row1
}

TEST(Matrix33Orthonormalise, TheMostNearlyPerpendicularPairSurvives)
{
    // Rows 1 and 2 exactly perpendicular, row 0 leaning towards both: rows 1 and 2 stay.
    const Matrix44 lean{{{0.6f, 0.5f, 0.5f, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}};
    Matrix44 out;
    Matrix33Orthonormalise(out, lean);
    ExpectRow(out.rows[0], 1, 0, 0);
    ExpectRow(out.rows[1], 0, 1, 0);
    ExpectRow(out.rows[2], 0, 0, 1);

    // Rows 2 and 0 the clean pair: anchor 2, row 1 rebuilt.
    const Matrix44 skewOne{{{1, 0, 0, 0}, {0.4f, 1, 0.3f, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}};
    Matrix33Orthonormalise(out, skewOne);
    ExpectRow(out.rows[0], 1, 0, 0);
    ExpectRow(out.rows[1], 0, 1, 0);
    ExpectRow(out.rows[2], 0, 0, 1);

    // A general skewed basis comes out orthonormal. Rows 2 and 0 are the least skewed pair
    // (|n2.n0| 0.098 against |n1.n0| 0.115 and |n2.n1| 0.56), so row 2 is only rescaled.
    const Matrix44 skew{{{2, 0.1f, 0.05f, 0}, {0.2f, 3, -0.1f, 0}, {0.03f, 0.3f, 0.5f, 0}, {1, 2, 3, 4}}};
    Matrix33Orthonormalise(out, skew);
    ExpectOrthonormal(out);
    const float l2 = std::sqrt(0.03f * 0.03f + 0.3f * 0.3f + 0.5f * 0.5f);
    ExpectRow(out.rows[2], 0.03f / l2, 0.3f / l2, 0.5f / l2);
    EXPECT_GT(out.rows[0].x, 0.99f);
    EXPECT_TRUE(out.rows[3].x == 1 && out.rows[3].w == 4);

    // In place works too.
    Matrix44 same = skew;
    // Input and output are one object here, so each input row has to be read before it is written
    // over. The byte comparison with the separate-output result covers lane w and row 3 as well.
    Matrix33Orthonormalise(same, same);
    EXPECT_EQ(std::memcmp(&same, &out, sizeof(out)), 0);
}

TEST(CubicCurve, EvaluateTakesEachPowerFromItsOwnLane)
{
    // The first three coefficients each have their 1 in a different lane, so each lane shows one
    // power plus the constant 1. At 2 that is 8 + 1, 4 + 1, 2 + 1 and 0 + 1.
    const CubicCurve c{Vector4{1, 0, 0, 0}, Vector4{0, 1, 0, 0}, Vector4{0, 0, 1, 0}, Vector4{1, 1, 1, 1}};
    Vector4 out;
    c.Evaluate(out, KoMathVPU::Vector4Splat(2.0f));
    EXPECT_TRUE(out.x == 9 && out.y == 5 && out.z == 3 && out.w == 1);
    // Different parameters per lane tell the lanes apart: taking the power from lane x throughout
    // would give y = 5 and z = 3 instead of 10 and 5.
    c.Evaluate(out, Vector4{2, 3, 4, 0}); // a^3 c0 + b^2 c1 + c c2 + c3
    EXPECT_TRUE(out.x == 9 && out.y == 10 && out.z == 5 && out.w == 1);
}

TEST(Vector3SafeNormalise, SmallVectorsGiveTheFallback)
{
    using ko::math::vpu::Vector3SafeNormalise;
    const Vector4 fallback = {0, 1, 0, 0};
    Vector4 out{};
    Vector3SafeNormalise(out, Vector4{1e-6f, 0, 0, 0}, fallback);
    EXPECT_EQ(out.y, 1.0f);
    Vector3SafeNormalise(out, Vector4{0, 0, 2, 0}, fallback);
    EXPECT_NEAR(out.z, 1.0f, 1e-7f);
    // Exactly zero: the y of the fallback must not leak into a result that did not need it.
    EXPECT_EQ(out.y, 0.0f);
    Vector3SafeNormalise(out, Vector4{0, -1e-5f, 0, 0}, fallback);
    EXPECT_NEAR(out.y, -1.0f, 1e-6f) << "1e-5 itself is not below the threshold";
}

TEST(Matrix44Interpolate, PartOfTheTurnAndOfTheWay)
{
    using ko::math::vpu::Matrix44Interpolate;
    // A quarter turn about y (x goes to -z) and a move of (4, 0, 8).
    const Matrix44 target = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {4, 0, 8, 1}}};
    Matrix44 out{};
    // A factor of 1 takes the target as it stands, hence the exact comparison. The factors between
    // go through the polynomial sine and cosine and need a tolerance.
    Matrix44Interpolate(out, target, 1.0f);
    EXPECT_EQ(out.rows[0].z, -1.0f);
    Matrix44Interpolate(out, target, 0.5f);
    // Half of 90 degrees is 45, whose sine and cosine are both sqrt(0.5). Row 1 lies along the
    // axis and does not move, while the position is simply halved, (4, 0, 8) to (2, 0, 4).
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(out.rows[0].x, h, 1e-6f);
    EXPECT_NEAR(out.rows[0].z, -h, 1e-6f);
    EXPECT_NEAR(out.rows[1].y, 1.0f, 1e-6f);
    EXPECT_NEAR(out.rows[3].x, 2.0f, 1e-6f);
    EXPECT_NEAR(out.rows[3].z, 4.0f, 1e-6f);
    Matrix44Interpolate(out, target, 0.0f);
    EXPECT_NEAR(out.rows[0].x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.rows[3].z, 0.0f, 1e-6f);
    // A tiny turn blends the rows and repairs them.
    const float a = 0.01f;
    const Matrix44 small = {{{std::cos(a), std::sin(a), 0, 0}, {-std::sin(a), std::cos(a), 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Matrix44Interpolate(out, small, 0.5f);
    EXPECT_NEAR(out.rows[0].y, std::sin(a / 2), 1e-4f);
    // This catches a missing normalisation: the plain average of the two rows has the squared
    // length cos(0.005)^2, about 0.999975, which misses 1 by 2.5e-5 and so exceeds the tolerance.
    EXPECT_NEAR(out.rows[0].x * out.rows[0].x + out.rows[0].y * out.rows[0].y, 1.0f, 1e-5f);
}

namespace
{
using namespace ko::math::vpu;

Vector4 S4(float s) { return Vector4{s, s, s, s}; }

// The axis is normalised here, so the cases can pass any non-zero direction such as (1, 1, 0). A
// zero axis has no direction to normalise.
Matrix33 AxisAngle(Vector4 axis, float angle)
{
    Vector4 n;
    Normalise3(n, axis);
    Matrix33 m;
    return Matrix33RotationAxisAngle(m, n, S4(angle));
}

void ExpectSame33(const Matrix33& a, const Matrix33& b, float tolerance)
{
    for (int r = 0; r < 3; ++r)
        ExpectRow(a.rows[r], b.rows[r].x, b.rows[r].y, b.rows[r].z, tolerance);
}
} // namespace

TEST(Matrix33ToAxisAngle, IdentityQuarterTurnAndAGeneralTurn)
{
    // Filled with nines so that the zero axis of the identity has to be written by the call and
    // cannot be left over.
    Vector3 axis{9, 9, 9, 9};
    Vector4 angle;
    Matrix33 m;
    Matrix33ToAxisAngle(Matrix33Identity(m), axis, angle);
    EXPECT_TRUE(axis.x == 0 && axis.y == 0 && axis.z == 0);
    EXPECT_TRUE(IsEqual(angle, 0.0f));

    // This fixes the sign convention: row 0 is (0, 1, 0), so x goes to y, and that counts as a
    // positive turn about +z.
    const Matrix33 quarterZ{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}}};
    Matrix33ToAxisAngle(quarterZ, axis, angle);
    ExpectRow(Vector4{axis.x, axis.y, axis.z, 0}, 0, 0, 1);
    EXPECT_TRUE(IsEqual(angle, 1.5707964f));

    Vector4 n;
    Normalise3(n, Vector4{0.3f, -0.5f, 0.8f, 0});
    // 2.2 lies past a quarter turn, where the sine alone could not tell it from pi - 2.2 = 0.94.
    // The angle is then read from lane w, since all four lanes must hold it.
    Matrix33ToAxisAngle(AxisAngle(n, 2.2f), axis, angle);
    ExpectRow(Vector4{axis.x, axis.y, axis.z, 0}, n.x, n.y, n.z, 2e-6f);
    EXPECT_NEAR(angle.w, 2.2f, 2e-6f);
}

// R = 2nn' - I built exactly symmetric, so the antisymmetric part is zero and the axis comes from
// the diagonal: one case per dominant lane.
TEST(Matrix33ToAxisAngle, HalfTurnsTakeTheirAxisFromTheDiagonal)
{
    const Vector4 axes[] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 0}, {-0.3f, 0.9f, 0.1f, 0},
                            {0.8f, -0.1f, 0.3f, 0}};
    for (const Vector4& raw : axes)
    {
        Vector4 n;
        Normalise3(n, raw);
        Matrix33 m;
        // The diagonal is 2 * n[i]^2 - 1, so its largest element marks the largest axis lane. For
        // (1, 2, 3) it is about (-0.86, -0.43, 0.29), which picks row 2.
        for (uint32_t i = 0; i < 3; ++i)
            for (uint32_t j = 0; j < 3; ++j)
                Element(m, i, j) = 2.0f * (&n.x)[i] * (&n.x)[j] - (i == j ? 1.0f : 0.0f);
        Vector3 axis;
        Vector4 angle;
        Matrix33ToAxisAngle(m, axis, angle);
        // n and -n describe the same half turn, so the result is turned to the side of n before
        // the lanes are compared.
        const float sign = axis.x * n.x + axis.y * n.y + axis.z * n.z > 0 ? 1.0f : -1.0f;
        ExpectRow(Vector4{axis.x * sign, axis.y * sign, axis.z * sign, 0}, n.x, n.y, n.z, 2e-6f);
        EXPECT_NEAR(angle.x, 3.1415927f, 1e-6f);

        // Row 3 holds fives to show that it has no influence on the axis.
        Matrix44 wide{{m.rows[0], m.rows[1], m.rows[2], {5, 5, 5, 5}}};
        Vector3 copy;
        Matrix33HalfTurnAxisOfCopy(copy, wide);
        // Twelve bytes are lanes x, y and z; lane w is left out. The sign must agree as well,
        // since no flip is applied here.
        EXPECT_EQ(std::memcmp(&copy, &axis, 12), 0);
    }
}

TEST(Matrix33Slerp, EndsAreCopiedAndTheStateIsLeftAlone)
{
    const Matrix33 a = AxisAngle({1, 1, 0, 0}, 0.5f), b = AxisAngle({0, 1, 1, 0}, 1.5f);
    for (float t : {0.0f, -0.5f, 1.0f, 3.0f})
    {
        // The previous axis and the flag start at values no turn here would produce, so any write
        // to them shows. Only lane 0 of t carries the tested fraction: reading one of the others,
        // all 0.5, would blend instead of copying an end.
        Matrix33 out;
        Vector3 previous{0.25f, 0.5f, 0.75f, 1};
        uint8_t longWay = 7;
        Matrix33Slerp(out, a, b, Vector4{t, 0.5f, 0.5f, 0.5f}, previous, longWay);
        EXPECT_EQ(std::memcmp(&out, t <= 0 ? &a : &b, sizeof out), 0) << t;
        EXPECT_EQ(previous.x, 0.25f);
        EXPECT_EQ(longWay, 7);
    }
}

TEST(Matrix33Slerp, ATurnIsSharedOutAboutTheRelativeAxisOfAGeneralStart)
{
    const Matrix33 a = AxisAngle({0.2f, 1, -0.4f, 0}, 0.9f);
    const Matrix33 step = AxisAngle({1, -0.3f, 0.5f, 0}, 1.3f);
    Matrix33 b, out, expected;
    // Rows are multiplied from the left, so b is a followed by step. The expected result is
    // therefore a followed by the same turn at a quarter of its angle, 1.3 * 0.25 = 0.325.
    Matrix33Multiply(b, a, step);
    Vector3 previous{0, 0, 0, 0};
    uint8_t longWay = 0;
    Matrix33Slerp(out, a, b, S4(0.25f), previous, longWay);
    Matrix33Multiply(expected, a, AxisAngle({1, -0.3f, 0.5f, 0}, 1.3f * 0.25f));
    ExpectSame33(out, expected, 3e-6f);
    Vector4 n;
    Normalise3(n, Vector4{1, -0.3f, 0.5f, 0});
    ExpectRow(Vector4{previous.x, previous.y, previous.z, 0}, n.x, n.y, n.z, 2e-6f);
    EXPECT_EQ(longWay, 0);
}

TEST(Matrix33Slerp, BelowTwoDegreesTheRowsAreBlendedAndTheFlagKept)
{
    const Matrix33 a = AxisAngle({0.3f, 0.4f, 0.5f, 0}, 0.4f);
    Matrix33 b;
    // 0.017453292 radians is one degree, half the limit below which rows are blended.
    Matrix33Multiply(b, a, AxisAngle({0, 0, 1, 0}, 0.017453292f));
    Matrix33 out;
    // The worst starting state for this branch: the kept axis points against the new one and the
    // flag is already set. The turn must still take the short blend, and the flag must come out as
    // it went in.
    Vector3 previous{0, 0, -1, 0};
    uint8_t longWay = 1;
    Matrix33Slerp(out, a, b, S4(0.5f), previous, longWay);
    for (int r = 0; r < 3; ++r)
    {
        Vector4 expected;
        Normalise3(expected, (a.rows[r] + b.rows[r]) * 0.5f);
        EXPECT_EQ(std::memcmp(&out.rows[r], &expected, 12), 0) << r;
    }
    EXPECT_EQ(longWay, 1);
    // The tolerance is wide because the axis of so small a turn comes from differences of about
    // sin(1 degree) = 0.017, where rounding weighs more.
    EXPECT_NEAR(previous.z, 1.0f, 1e-3f) << "the previous axis takes the new one";
}

// The relative axis flips between two calls with an angle above 90 degrees: the second call
// goes on the long way round and flags it; a third, agreeing with the kept axis, comes back.
TEST(Matrix33Slerp, AReversedAxisTurnsTheLongWayUntilItAgreesAgain)
{
    Matrix33 a, out;
    Matrix33Identity(a);
    // Both variables run through all four calls below, so their order matters. A zero axis has a
    // dot product of 0 with any other and so does not count as reversed, even at 2 radians, which
    // is past 90 degrees.
    Vector3 previous{0, 0, 0, 0};
    uint8_t longWay = 0;
    Matrix33Slerp(out, a, AxisAngle({0, 0, 1, 0}, 2.0f), S4(0.5f), previous, longWay);
    EXPECT_EQ(longWay, 0);
    ExpectSame33(out, AxisAngle({0, 0, 1, 0}, 1.0f), 2e-6f);

    Matrix33Slerp(out, a, AxisAngle({0, 0, 1, 0}, -2.0f), S4(0.5f), previous, longWay);
    EXPECT_EQ(longWay, 1);
    // Had the call stored (0, 0, -1), the next turn about -z would agree with it and end the long
    // way at once.
    ExpectRow(Vector4{previous.x, previous.y, previous.z, 0}, 0, 0, 1); // the kept axis is the old one
    // About (0, 0, -1) by (2 - 2 pi) / 2: about +z by pi - 1.
    ExpectSame33(out, AxisAngle({0, 0, 1, 0}, 3.1415927f - 1.0f), 3e-6f);

    // Once flagged, the long way holds below 90 degrees too.
    Matrix33Slerp(out, a, AxisAngle({0, 0, 1, 0}, -1.0f), S4(0.5f), previous, longWay);
    EXPECT_EQ(longWay, 1);
    ExpectSame33(out, AxisAngle({0, 0, 1, 0}, 3.1415927f - 0.5f), 3e-6f);

    // An axis that agrees with the kept one ends it.
    Matrix33Slerp(out, a, AxisAngle({0, 0, 1, 0}, 1.0f), S4(0.5f), previous, longWay);
    EXPECT_EQ(longWay, 0);
    ExpectSame33(out, AxisAngle({0, 0, 1, 0}, 0.5f), 2e-6f);
}

TEST(Matrix44HasNoNaN, EachOfTheTwelveValuesCountsAndLaneWDoesNot)
{
    const Matrix44 good{{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {1, 1, 1, 1}}};
    EXPECT_TRUE(Matrix44HasNoNaN(good));
    for (uint32_t i = 0; i < 16; ++i)
    {
        // A fresh copy per pass keeps a single NaN in the matrix. Index i maps to row i / 4 and
        // lane i % 4, so 3, 7, 11 and 15 are the w lanes, which must not count; row 3 is checked
        // like the others.
        Matrix44 m = good;
        Element(m, i / 4, i % 4) = std::nanf("");
        EXPECT_EQ(Matrix44HasNoNaN(m), i % 4 == 3) << i;
    }
}
