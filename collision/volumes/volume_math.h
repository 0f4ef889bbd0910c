#pragma once
#include <cmath>
#include <cstdint>

#include "collision/primitives/collision_constants.h"
#include "collision/volumes/collision_volume.h"
#include "core/math/scalar.h"
#include "core/math/vpu.h"

// Small four-lane helpers shared by the volume types. Everything works on whole Vector4 values;
// the w lane is carried along as the callers expect.
namespace VolumeMath
{
inline Vector4 Splat(float v)
{
    return Vector4{v, v, v, v};
}
inline Vector4 Neg(const Vector4& a)
{
    return Vector4{-a.x, -a.y, -a.z, -a.w};
}
inline Vector4 Abs(const Vector4& a)
{
    return Vector4{std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), std::fabs(a.w)};
}
inline Vector4 Min(const Vector4& a, const Vector4& b)
{
    return Vector4{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z), std::fmin(a.w, b.w)};
}
inline Vector4 Max(const Vector4& a, const Vector4& b)
{
    return Vector4{std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z), std::fmax(a.w, b.w)};
}
using ko::math::Dot3;
inline float& Lane(Vector4& v, uint32_t k)
{
    return (&v.x)[k];
}
inline float Lane(const Vector4& v, uint32_t k)
{
    return (&v.x)[k];
}
inline Vector4 UnitAxis(uint32_t k)
{
    Vector4 v{0.0f, 0.0f, 0.0f, 0.0f};
    Lane(v, k) = 1.0f;
    return v;
}

// Reciprocal estimate refined by two Newton-Raphson steps, y <- y (2 - x y).
inline float Reciprocal(float x)
{
    return _mm_cvtss_f32(KoMathVPU::ReciprocalRefined(_mm_set_ss(x)));
}

// v scaled to unit length when its squared length exceeds the threshold, else v unchanged.
inline Vector4 NormaliseAbove(const Vector4& v, float threshold)
{
    const float squared = Dot3(v, v);
    if (!(squared > threshold))
        return v;
    return v * ReciprocalSqrt(Splat(squared)).x;
}

// x P0 + y P1 + z P2: a direction carried into the parent frame; unchanged without a parent.
inline Vector4 PlaceDirection(const Vector4& v, const Matrix44* parent)
{
    if (parent == nullptr)
        return v;
    const Vector4* r = parent->rows;
    return ((r[0] * v.x) + (r[1] * v.y)) + (r[2] * v.z);
}

// A volume's rows in its parent frame: rows 0 to 2 through the parent's 3 x 3, row 3 through the
// whole parent. Without a parent the volume's own rows.
inline Matrix44 PlaceFrame(const Matrix44& own, const Matrix44* parent)
{
    if (parent == nullptr)
        return own;
    return Matrix44{{PlaceDirection(own.rows[0], parent), PlaceDirection(own.rows[1], parent),
                     PlaceDirection(own.rows[2], parent), PlacePoint(own.rows[3], parent)}};
}

// A point brought into a frame: ((q - M3) . M0, (q - M3) . M1, (q - M3) . M2, 0).
inline Vector4 ToLocal(const Vector4& q, const Matrix44& m)
{
    const Vector4 r = q - m.rows[3];
    return Vector4{Dot3(r, m.rows[0]), Dot3(r, m.rows[1]), Dot3(r, m.rows[2]), 0.0f};
}

// Back out of a frame: a direction by the rows, a point by the rows and the position.
inline Vector4 FromLocalDirection(const Vector4& v, const Matrix44& m)
{
    return ((m.rows[0] * v.x) + (m.rows[1] * v.y)) + (m.rows[2] * v.z);
}
inline Vector4 FromLocalPoint(const Vector4& v, const Matrix44& m)
{
    return FromLocalDirection(v, m) + m.rows[3];
}

// "a is not greater than b" for fractions held as (numerator, denominator).
inline bool NotGreater(const HitFraction& a, const HitFraction& b)
{
    return a.numerator * b.denominator <= a.denominator * b.numerator;
}

// Lane x of the volume library's thresholds, for its scalar forms.
constexpr float kSquaredEpsilon = ko::collision::VolumeEpsilon.x; // 2^-23
constexpr float kSmallestNormal = ko::collision::VolumeTiny.x;    // 2^-126
constexpr float kTwoToMinus128 = 2.938735877055719e-39f;
} // namespace VolumeMath
