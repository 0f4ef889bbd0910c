#include "core/math/rotation_utilities.h"

#include "core/math/cubic_curve.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using ko::math::vpu::Matrix33Orthonormalise;

namespace
{
float Dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void ExpectOrthonormal(const Matrix44& m)
{
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_NEAR(Dot(m.rows[r], m.rows[r]), 1.0f, 1e-6f) << "row " << r;
        EXPECT_NEAR(Dot(m.rows[r], m.rows[(r + 1) % 3]), 0.0f, 1e-6f) << "rows " << r;
    }
}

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
    EXPECT_TRUE(out.rows[3].x == 7 && out.rows[3].y == 8 && out.rows[3].z == 9 && out.rows[3].w == 1);
}

TEST(Matrix33Orthonormalise, ZeroRowZeroIsRebuiltFromRowsOneAndTwo)
{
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
    Matrix33Orthonormalise(same, same);
    EXPECT_EQ(std::memcmp(&same, &out, sizeof(out)), 0);
}

TEST(CubicCurve, EvaluateTakesEachPowerFromItsOwnLane)
{
    const CubicCurve c{Vector4{1, 0, 0, 0}, Vector4{0, 1, 0, 0}, Vector4{0, 0, 1, 0}, Vector4{1, 1, 1, 1}};
    Vector4 out;
    c.Evaluate(out, KoMathVPU::Vector4Splat(2.0f));
    EXPECT_TRUE(out.x == 9 && out.y == 5 && out.z == 3 && out.w == 1);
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
    Matrix44Interpolate(out, target, 1.0f);
    EXPECT_EQ(out.rows[0].z, -1.0f);
    Matrix44Interpolate(out, target, 0.5f);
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
    EXPECT_NEAR(out.rows[0].x * out.rows[0].x + out.rows[0].y * out.rows[0].y, 1.0f, 1e-5f);
}
