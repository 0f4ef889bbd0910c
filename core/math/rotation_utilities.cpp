/*
 * Repairs, measures and interpolates rotation matrices whose rows are the images of the axes. Both
 * interpolations form the relative rotation from' to, take its axis and angle with
 * Matrix33ToAxisAngle, and turn the starting rows by a fraction of that angle; below 2 degrees
 * they blend the rows instead. The 4x4 forms wrap the 3x3 one and move the position in a straight
 * line. Matrix33Slerp also carries state between calls, which its caller must keep for each
 * interpolated pair.
 */
#include "core/math/rotation_utilities.h"

#include <bit>
#include <cmath>

#include "core/math/vpu_rotation.h"

namespace ko::math::vpu
{
namespace
{
using KoMathVPU::Cross3;
using KoMathVPU::Dot3;
using KoMathVPU::Load;
using KoMathVPU::ReciprocalSqrtRefined;

inline __m128 Normalise(__m128 v)
{
    return _mm_mul_ps(v, ReciprocalSqrtRefined(Dot3(v, v)));
}

inline float Length(const Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

inline float AbsDot(__m128 a, __m128 b)
{
    return std::fabs(_mm_cvtss_f32(Dot3(a, b)));
}
} // namespace

void Matrix33Orthonormalise(Matrix44& out, const Matrix44& in)
{
    const float l0 = Length(in.rows[0]);
    const float l1 = Length(in.rows[1]);
    const float l2 = Length(in.rows[2]);
    __m128 n[3] = {Normalise(Load(in.rows[0])), Normalise(Load(in.rows[1])), Normalise(Load(in.rows[2]))};

    int anchor;
    // The negated tests also catch a NaN length. The anchor is chosen so that the bad row becomes
    // row c, which is rebuilt from the other two: a zero row 0 gives a = 1, b = 2, c = 0.
    if (!(l0 > 0.0f))
        anchor = 1;
    else if (!(l1 > 0.0f))
        anchor = 2;
    else if (!(l2 > 0.0f))
        anchor = 0;
    else
    {
        const float d21 = AbsDot(n[2], n[1]);
        const float d20 = AbsDot(n[2], n[0]);
        const float d10 = AbsDot(n[1], n[0]);
        // Order and strictness of these tests are part of the behaviour callers see.
        if (d20 > d21 && d10 > d21)
            anchor = 1;
        else if (d20 <= d21 && d10 > d20)
            anchor = 2;
        else
            anchor = 0;
    }

    const int a = anchor, b = (anchor + 1) % 3, c = (anchor + 2) % 3;
    // Row a keeps its direction, row c is replaced, and row b is then squared up within its old
    // plane. As a, b, c are in cyclic order the result is right-handed, even from a mirrored
    // input.
    n[c] = Normalise(Cross3(n[a], n[b]));
    n[b] = Normalise(Cross3(n[c], n[a]));

    const Vector4 row3 = in.rows[3]; // in and out may be the same matrix
    KoMathVPU::Store(out.rows[0], n[0]);
    KoMathVPU::Store(out.rows[1], n[1]);
    KoMathVPU::Store(out.rows[2], n[2]);
    out.rows[3] = row3;
}

void Vector3SafeNormalise(Vector4& out, const Vector4& v, const Vector4& fallback)
{
    constexpr float kThreshold = 1e-5f;
    // The test is per component, not on the length: (9e-6, 9e-6, 9e-6) takes the fallback although
    // its length is 1.56e-5. A NaN component fails the comparison and does not take the fallback.
    if (std::fabs(v.x) < kThreshold && std::fabs(v.y) < kThreshold && std::fabs(v.z) < kThreshold)
    {
        out = fallback;
        return;
    }
    const __m128 x = Load(v);
    KoMathVPU::Store(out, _mm_mul_ps(x, ReciprocalSqrtRefined(Dot3(x, x))));
}

void InterpolateOrientation(Matrix33& out, const Matrix33& from, const Matrix33& to, const Vector4& t,
                            Vector4& outAngle)
{
    constexpr float kSmallAngle = 0.034906585f; // 2 degrees
    // Only t.x picks the branch, but the whole vector enters the blends below, so t should hold
    // the same value in its lanes.
    if (t.x >= 1.0f)
    {
        out.rows[0] = to.rows[0];
        out.rows[1] = to.rows[1];
        out.rows[2] = to.rows[2];
        outAngle = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    // The rotation that carries from onto to: from' to.
    Matrix33 relative;
    // Row i gathers column i of from, which is its inverse only while from is orthonormal; from
    // times relative then gives to.
    for (uint32_t i = 0; i < 3; ++i)
        relative.rows[i] = to.rows[0] * Detail::Lane(from.rows[0], i) +
                           to.rows[1] * Detail::Lane(from.rows[1], i) +
                           to.rows[2] * Detail::Lane(from.rows[2], i);
    Vector3 axis;
    Vector4 angle;
    Matrix33ToAxisAngle(relative, axis, angle);
    // Tested only after the axis and angle are known, because outAngle must still report the full
    // angle at the start.
    if (t.x <= 0.0f)
    {
        out.rows[0] = from.rows[0];
        out.rows[1] = from.rows[1];
        out.rows[2] = from.rows[2];
        outAngle = angle;
        return;
    }
    if (angle.x >= kSmallAngle)
    {
        // Rodrigues: v cos a + (k x v) sin a + k (k . v)(1 - cos a).
        Vector4 sine, cosine;
        Vector4SinCos(Vector4{angle.x * t.x, angle.x * t.x, angle.x * t.x, angle.x * t.x}, sine, cosine);
        const float s = sine.x, c = cosine.x;
        const Vector4 k{axis.x, axis.y, axis.z, 0.0f};
        Matrix33 turned;
        for (uint32_t i = 0; i < 3; ++i)
        {
            const Vector4& v = from.rows[i];
            const Vector4 cross{k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x, 0.0f};
            const float along = (k.x * v.x + k.y * v.y + k.z * v.z) * (1.0f - c);
            turned.rows[i] = Vector4{v.x * c + cross.x * s + k.x * along, v.y * c + cross.y * s + k.y * along,
                                     v.z * c + cross.z * s + k.z * along, 0.0f};
        }
        out.rows[0] = turned.rows[0];
        out.rows[1] = turned.rows[1];
        out.rows[2] = turned.rows[2];
    }
    else
    {
        // So close to the target the axis comes from tiny differences, so the rows are blended.
        // Each is normalised on its own and they stay only nearly perpendicular.
        for (uint32_t i = 0; i < 3; ++i)
            Normalise3(out.rows[i], from.rows[i] + (to.rows[i] - from.rows[i]) * t);
    }
    // The angle still to go: 90 degrees at t = 0.25 leaves 67.5.
    outAngle = angle - angle * t;
}

void InterpolateOrientation(Matrix44& out, const Matrix44& from, const Matrix44& to, const Vector4& t,
                            Vector4& outAngle)
{
    if (t.x >= 1.0f)
    {
        out = to;
        outAngle = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    Matrix33 a, b, r;
    Matrix33FromRows(a, from.rows[0], from.rows[1], from.rows[2]);
    Matrix33FromRows(b, to.rows[0], to.rows[1], to.rows[2]);
    InterpolateOrientation(r, a, b, t, outAngle);
    // The call above has already set outAngle; copying from whole also keeps its position and the
    // rows' w lanes exact.
    if (t.x <= 0.0f)
    {
        out = from;
        return;
    }
    // Computed before out is written, so out may be the same matrix as from or to.
    const Vector4 position = from.rows[3] + (to.rows[3] - from.rows[3]) * t;
    out.rows[0] = r.rows[0];
    out.rows[1] = r.rows[1];
    out.rows[2] = r.rows[2];
    out.rows[3] = position;
}

void Matrix44Interpolate(Matrix44& out, const Matrix44& target, float factor)
{
    Matrix44 identity;
    Matrix44IdentityRotation(identity);
    // Equal w at both ends keeps the target's w unchanged throughout the blend.
    identity.rows[3].w = target.rows[3].w;
    Vector4 angle;
    InterpolateOrientation(out, identity, target, Vector4{factor, factor, factor, factor}, angle);
}

void Matrix33HalfTurnAxis(Vector3& out, const Matrix33& m)
{
    // The largest diagonal entry marks the largest component of n, whose square is at least 1/3,
    // so the vector built below is never close to zero for a true half turn.
    const float m00 = m.rows[0].x, m11 = m.rows[1].y, m22 = m.rows[2].z;
    uint32_t k;
    if (m00 > m11)
        k = m00 > m22 ? 0 : 2;
    else
        k = m11 > m22 ? 1 : 2;
    // For R = 2nn' - I: m_kk + 1 = 2 n_k^2 and m_ij + m_ji = 4 n_i n_j, so twice the first beside
    // the sums is 4 n_k times n.
    Vector4 v;
    auto e = [&](uint32_t i, uint32_t j) { return Detail::Lane(m.rows[i], j); };
    // For n = (0.6, 0.8, 0) the diagonal is (-0.28, 0.28, -1), so k = 1 and v = (1.92, 2.56, 0),
    // which normalises back to n. Component k always comes out positive; -n would describe the
    // same half turn.
    for (uint32_t i = 0; i < 3; ++i)
        Detail::Lane(v, i) = i == k ? 2.0f * (e(k, k) + 1.0f) : e(i, k) + e(k, i);
    v.w = 0.0f;
    Vector4 unit;
    Normalise3(unit, v);
    out = Vector3{unit.x, unit.y, unit.z, unit.w};
}

void Matrix33HalfTurnAxisOfCopy(Vector3& out, const Matrix44& m)
{
    const Matrix33 copy{{m.rows[0], m.rows[1], m.rows[2]}};
    Matrix33HalfTurnAxis(out, copy);
}

void Matrix33ToAxisAngle(const Matrix33& m, Vector3& axis, Vector4& angle)
{
    const Vector4* r = m.rows;
    // The length of v is 2 sin a and the trace less one is 2 cos a, so the common factor cancels
    // in ATan2. A quarter turn about z has v = (0, 0, 2) and a trace less one of 0: axis +z, 90
    // degrees.
    const Vector4 v{r[1].z - r[2].y, r[2].x - r[0].z, r[0].y - r[1].x, 0.0f};
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float traceLessOne = r[0].x + r[1].y + r[2].z - 1.0f;
    // No rotation leaves a zero axis with angle 0; a half turn also has v = 0 and gets its axis at
    // the end.
    if (length > 0.0f)
        axis = Vector3{v.x / length, v.y / length, v.z / length, 0.0f};
    else
        axis = Vector3{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4SplatValue(angle, ATan2(length, traceLessOne));
    // 2^-128: the antisymmetric part has vanished, and the angle is not small: a half turn.
    const float kVanished = std::bit_cast<float>(0x00200000u);
    if (length <= kVanished && traceLessOne <= 0.0f)
        Matrix33HalfTurnAxis(axis, m);
}

void Matrix33Slerp(Matrix33& out, const Matrix33& a, const Matrix33& b, const Vector4& t,
                   Vector3& previousAxis, uint8_t& longWay)
{
    constexpr float kSmallAngle = 0.034906585f; // 2 degrees
    constexpr float kHalfPi = 1.5707964f;
    constexpr float kTwoPi = 6.2831855f;
    const float f = t.x;
    // At either end the rows are copied exactly, and previousAxis and longWay keep their values.
    if (f <= 0.0f || f >= 1.0f)
    {
        const Matrix33& end = f <= 0.0f ? a : b;
        out.rows[0] = end.rows[0];
        out.rows[1] = end.rows[1];
        out.rows[2] = end.rows[2];
        return;
    }
    // The relative rotation a' b.
    Matrix33 relative;
    for (uint32_t i = 0; i < 3; ++i)
        relative.rows[i] = b.rows[0] * Detail::Lane(a.rows[0], i) + b.rows[1] * Detail::Lane(a.rows[1], i) +
                           b.rows[2] * Detail::Lane(a.rows[2], i);
    Vector3 axis;
    Vector4 angle;
    Matrix33ToAxisAngle(relative, axis, angle);
    const Vector4 axis4{axis.x, axis.y, axis.z, axis.w};
    // This path records the axis but leaves longWay as it was.
    if (angle.x < kSmallAngle)
    {
        for (uint32_t i = 0; i < 3; ++i)
            Normalise3(out.rows[i], a.rows[i] + (b.rows[i] - a.rows[i]) * f);
        previousAxis = axis;
        return;
    }
    const float d = axis.x * previousAxis.x + axis.y * previousAxis.y + axis.z * previousAxis.z;
    float theta;
    // When the relative angle grows past 180 degrees the extracted axis flips. After 170 degrees
    // about +z, a true 190 arrives as 170 about -z; turning by (170 - 360) * f about -z continues
    // the same way round instead of jumping back. longWay holds that choice once the angle drops
    // to 90 degrees or less. A zero previousAxis gives d = 0 and so the short way.
    if (d < 0.0f && (angle.x > kHalfPi || longWay != 0))
    {
        // The negated axis is stored because that is the direction actually turned, so the next
        // call compares with it; the turn itself still uses axis4 with a negative theta.
        previousAxis = Vector3{-axis.x, -axis.y, -axis.z, -axis.w};
        theta = (angle.x - kTwoPi) * f;
        longWay = 1;
    }
    else
    {
        previousAxis = axis;
        theta = angle.x * f;
        longWay = 0;
    }
    Matrix33 turn;
    Matrix33RotationAxisAngle(turn, axis4, Vector4{theta, theta, theta, theta});
    // The turn goes on the right because the rows are row vectors: a times the whole relative
    // rotation would be b.
    Matrix33Multiply(out, a, turn);
}

bool Matrix44HasNoNaN(const Matrix44& m)
{
    // The loop covers the translation row as well as the rotation rows.
    for (const Vector4& row : m.rows)
        if (!HasNoNaN3(row))
            return false;
    return true;
}
} // namespace ko::math::vpu
