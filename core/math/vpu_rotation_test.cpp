/*
 * Holds the four-lane sine and cosine to the standard library, then checks the rotation builders
 * made from them. The elementary builders are compared with hand-written rows, and the axis-angle,
 * quaternion, pre-rotation and Euler forms with a formula or with products of elementary ones, so
 * an error in one elementary builder can show up in several later tests. Vectors are rows, so in a
 * product the left matrix acts first.
 */
#include "core/math/vpu_rotation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace vpu_rotation_test
{
using namespace ko::math::vpu;

Vector4 Splat(float s)
{
    return Vector4{s, s, s, s};
}

TEST(VpuSineCosine, ExactPointsEvenCosineAndTheErrorBound)
{
    Vector4 s, c;
    Vector4SinCos(Vector4{0.0f, 1.5707964f, 3.1415927f, -3.1415927f}, s, c);
    EXPECT_EQ(c.x, 1.0f);
    EXPECT_EQ(s.x, 0.0f);
    // At pi/2 the reduction gives t = -0.25, u = -0.25 and w = 0, and every term of the odd
    // polynomial is then 0.
    EXPECT_EQ(c.y, 0.0f);
    // Pi gives t = -0.5, a tie that rounds to the even 0 turns, so w is -0.25 and not 0.75, where
    // the error is largest; that is why 1e-6 holds here.
    EXPECT_NEAR(c.z, -1.0f, 1e-6f);
    EXPECT_NEAR(s.w, 1.5e-7f, 1e-7f) << "sin(-pi) is not 0";
    EXPECT_NE(s.w, 0.0f);

    double worst = 0.0;
    for (int i = -20000; i <= 20000; ++i)
    {
        // Covers about -4 pi to 4 pi in steps near 6.3e-4; the small offset, which takes the sign
        // of i, breaks up the even spacing.
        const float x = float(i) * (4.0f * 3.1415927f / 20000.0f) + 1e-4f * float(i % 7);
        Vector4 cp, cn, sp;
        Vector4Cos(cp, Vector4{x, x, x, x});
        Vector4Cos(cn, Vector4{-x, -x, -x, -x});
        Vector4Sin(sp, Vector4{x, 0.0f, x, 0.0f});
        // CosineLanes replaces x by the larger of x and -x before anything rounds, so both signs
        // follow the same path to the same bits.
        ASSERT_EQ(std::bit_cast<uint32_t>(cp.x), std::bit_cast<uint32_t>(cn.x)) << x;
        ASSERT_EQ(std::bit_cast<uint32_t>(cp.x), std::bit_cast<uint32_t>(cp.w)) << "lanes are alike";
        worst = std::max(worst, std::fabs(double(cp.x) - std::cos(double(x))));
        worst = std::max(worst, std::fabs(double(sp.z) - std::sin(double(x))));
    }
    // The degree-19 polynomial reaches about 5.6e-6 where w nears 0.75 (odd multiples of pi), a
    // little over the 5e-6 it is quoted at; callers rely on neither figure.
    EXPECT_LT(worst, 6e-6);
}

TEST(VpuSineCosine, LargeAnglesKeepFiveDecimalsThenGoWrongWithoutNotice)
{
    Vector4 c;
    // 1000 radians is about 159 turns, where floats are 2^-16 apart; half such a step is about
    // 4.8e-5 radians, hence the wider tolerance.
    Vector4Cos(c, Splat(1000.0f));
    EXPECT_NEAR(c.x, std::cos(double(1000.0f)), 5e-5);
    // 3e7 is about 4.77 million turns, past 2^22; adding 1.5 * 2^23 to that size passes 2^24,
    // where floats no longer hold every whole number, so the turn count is off while w stays
    // bounded.
    Vector4Cos(c, Vector4{3e7f, std::nanf(""), 0, 0});
    EXPECT_TRUE(std::isfinite(c.x));
    EXPECT_TRUE(std::isnan(c.y)) << "a NaN lane stays NaN";
}

TEST(VpuSineCosine, LaneWiseLibraryWrappers)
{
    Vector4 out;
    Vector4ATan2(out, Vector4{1, -1, 0, 2}, Vector4{1, -1, -1, 0});
    EXPECT_FLOAT_EQ(out.x, 0.78539819f);
    EXPECT_FLOAT_EQ(out.y, -2.3561945f);
    EXPECT_FLOAT_EQ(out.z, 3.1415927f);
    EXPECT_FLOAT_EQ(out.w, 1.5707964f);
    // Only the x lanes count: 2^10 goes to all four, whereas a lane-wise power would leave 9^0 = 1
    // in the rest.
    Vector4PowX(out, Vector4{2, 9, 9, 9}, Vector4{10, 0, 0, 0});
    EXPECT_TRUE(IsEqual(out, 1024.0f));
    Vector3AngleBetween(out, Vector4{2, 0, 0, 0}, Vector4{3, 3, 0, 5});
    EXPECT_NEAR(out.w, 0.78539819f, 2e-6f);
    Vector3AngleBetween(out, Vector4{1, 0, 0, 0}, Vector4{-4, 0, 0, 0});
    // Close to -1 acos is steep: a dot off by 1e-7 moves the angle by about 4.5e-4, hence the
    // loose 1e-3.
    EXPECT_NEAR(out.x, 3.1415927f, 1e-3f) << "the dot is clamped, not a NaN from acos";
    Vector3AngleBetween(out, kVectorZero, Vector4{1, 0, 0, 0});
    EXPECT_TRUE(std::isnan(out.x));
    Vector4DegreesToRadians(out, Vector4{180, -90, 0, 1});
    EXPECT_EQ(out.w, 0.017453292f);
    EXPECT_NEAR(out.x, 3.1415927f, 1e-6f);
    EXPECT_DOUBLE_EQ(DegreesToRadians(2.0), 2.0 * double(0.017453292f));
}

// v through the 3 x 3 of m.
Vector4 Turn(const Vector4& v, const Matrix33& m)
{
    Vector4 out;
    return Vector3Rotate(out, v, m);
}

void ExpectNear3(const Vector4& a, const Vector4& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(VpuRotations, ElementaryRotationsTurnTheWayTheRowsSay)
{
    Matrix33 m;
    Matrix33RotationZ(m, Splat(1.5707964f));
    ExpectNear3(Turn(Vector4{1, 0, 0, 0}, m), Vector4{0, 1, 0, 0}, 1e-6f);
    Matrix33RotationX(m, Splat(1.5707964f));
    ExpectNear3(Turn(Vector4{0, 1, 0, 0}, m), Vector4{0, 0, 1, 0}, 1e-6f);
    Matrix33RotationY(m, Splat(1.5707964f));
    ExpectNear3(Turn(Vector4{0, 0, 1, 0}, m), Vector4{1, 0, 0, 0}, 1e-6f);

    // A general angle against the written rows.
    const float a = 0.7f, c = std::cos(a), s = std::sin(a);
    Matrix33RotationY(m, Splat(a));
    ExpectNear3(m.rows[0], Vector4{c, 0, -s, 0}, 2e-6f);
    ExpectNear3(m.rows[2], Vector4{s, 0, c, 0}, 2e-6f);
    Matrix33RotationX(m, Splat(a));
    ExpectNear3(m.rows[1], Vector4{0, c, s, 0}, 2e-6f);
    ExpectNear3(m.rows[2], Vector4{0, -s, c, 0}, 2e-6f);
}

TEST(VpuRotations, AxisAngleTurnsAboutTheAxisAndTheQuaternionAgrees)
{
    Vector4 axis;
    Normalise3(axis, Vector4{0.3f, -0.5f, 0.8f, 0});
    const float theta = 1.1f;
    Matrix33 m;
    Matrix33RotationAxisAngle(m, axis, Splat(theta));
    // Rodrigues in double: v cos + (k x v) sin + k (k.v)(1 - cos).
    const Vector4 v{0.9f, 0.2f, -0.4f, 0};
    const double k[3] = {axis.x, axis.y, axis.z}, p[3] = {v.x, v.y, v.z};
    double kxv[3], kv = Double3Dot(k, p);
    Double3Cross(k, p, kxv);
    Vector4 expected;
    for (int i = 0; i < 3; ++i)
        (&expected.x)[i] =
            float(p[i] * std::cos(theta) + kxv[i] * std::sin(theta) + k[i] * kv * (1 - std::cos(theta)));
    ExpectNear3(Turn(v, m), expected, 3e-6f);

    // A turn by theta takes the half angle: the vector part has length sin 0.55 and the scalar is
    // cos 0.55, which together make the unit quaternion the builder expects.
    const float h = std::sin(theta / 2);
    Matrix44 q;
    Matrix44FromQuaternion(q, Vector4{axis.x * h, axis.y * h, axis.z * h, std::cos(theta / 2)});
    for (int r = 0; r < 3; ++r)
        ExpectNear3(q.rows[r], m.rows[r], 2e-6f);
    EXPECT_TRUE(IsEqual(q.rows[3], 0.0f));
    Matrix44 w;
    Matrix44RotationAxisAngle(w, axis, Splat(theta));
    // The size of m spans the three rows of the Matrix33, and Widen copies those rows unchanged
    // from the same builder, so the bits agree.
    EXPECT_EQ(std::memcmp(&w, &m, sizeof m), 0);
    EXPECT_TRUE(IsEqual(w.rows[3], 0.0f));
}

TEST(VpuRotations, PreRotationsEqualTheProductWithTheRotation)
{
    const Matrix44 m{{{0.8f, 0.6f, 0.1f, 1}, {-0.6f, 0.7f, 0.3f, 2}, {0.2f, -0.3f, 0.9f, 3}, {5, 6, 7, 1}}};
    const Matrix33 m3{{m.rows[0], m.rows[1], m.rows[2]}};
    const Vector4 angle = Splat(0.4f);
    struct Case
    {
        Matrix44& (*pre)(Matrix44&, const Matrix44&, const Vector4&);
        Matrix33& (*rotation)(Matrix33&, const Vector4&);
    };
    const Case cases[] = {{&Matrix44PreRotateX, &Matrix33RotationX},
                          {&Matrix44PreRotateY, &Matrix33RotationY},
                          {&Matrix44PreRotateZ, &Matrix33RotationZ}};
    for (const Case& c : cases)
    {
        Matrix44 out;
        c.pre(out, m, angle);
        Matrix33 r, expected;
        Matrix33Multiply(expected, c.rotation(r, angle), m3);
        for (int i = 0; i < 3; ++i)
            ExpectNear3(out.rows[i], expected.rows[i], 2e-6f);
        EXPECT_EQ(std::memcmp(&out.rows[3], &m.rows[3], 16), 0);
    }
    Matrix33 out, r, expected;
    Matrix33PreRotateX(out, m3, angle);
    Matrix33Multiply(expected, Matrix33RotationX(r, angle), m3);
    for (int i = 0; i < 3; ++i)
        ExpectNear3(out.rows[i], expected.rows[i], 2e-6f);
}

TEST(VpuRotations, RotateByEulerTurnsEveryRowByZThenXThenY)
{
    Matrix44 m{{{1, 2, 3, 7}, {4, 5, 6, 7}, {7, 8, 9, 7}, {-1, 0.5f, 2, 7}}};
    const Matrix44 before = m;
    // cos 0 is exactly 1 and sin 0 exactly 0, so zero angles leave x, y and z unchanged and a
    // tolerance of 0 holds; lane w still changes from 7 to lane z.
    Matrix44RotateByEuler(m, kVectorZero);
    for (int i = 0; i < 4; ++i)
    {
        ExpectNear3(m.rows[i], before.rows[i], 0.0f);
        EXPECT_EQ(m.rows[i].w, m.rows[i].z) << "lane 2 copied into lane 3";
    }

    Matrix44 basis;
    Matrix44IdentityRotation(basis);
    basis.rows[3] = Vector4{1, 0, 0, 1};
    Matrix44RotateByEuler(basis, Vector4{0, 0, 1.5707964f, 0});
    ExpectNear3(basis.rows[3], Vector4{0, 1, 0, 0}, 1e-6f);

    // General angles against RotationZ * RotationX * RotationY built by hand.
    const Vector4 angles{0.3f, -1.2f, 0.7f, 99.0f};
    Matrix44 turned = before;
    Matrix44RotateByEuler(turned, angles);
    Matrix33 rz, rx, ry, zx, n;
    // The function forms Z * (X * Y) and this forms (Z * X) * Y; the two agree but for rounding.
    // The 99 in angles.w is never read.
    Matrix33Multiply(zx, Matrix33RotationZ(rz, Splat(angles.z)), Matrix33RotationX(rx, Splat(angles.x)));
    Matrix33Multiply(n, zx, Matrix33RotationY(ry, Splat(angles.y)));
    for (int i = 0; i < 4; ++i)
        ExpectNear3(turned.rows[i], Turn(before.rows[i], n), 1e-5f);
}
} // namespace vpu_rotation_test
