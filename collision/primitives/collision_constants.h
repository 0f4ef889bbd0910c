#pragma once
#include <emmintrin.h>
#include <xmmintrin.h>

#include "core/math/vector_constants.h"

// Thresholds shared by the collision geometry routines. They are compile-time values in read-only
// data, so they exist before any initializer runs and no job thread can see them unset; the
// other names the collision code uses for them are references, never second copies.
namespace ko::collision
{
using KoMathVPU::Vector4;

// 2^-23, the single-precision machine epsilon, in every lane (lane bits 0x34000000): the volume
// library's length, normalisation and direction operations compare squared lengths with it.
inline constexpr const Vector4& VolumeEpsilon = KoMathVPU::kVectorFloatEpsilon;
// 2^-126, the smallest normal single, in every lane (lane bits 0x00800000): below it a
// determinant or squared length of the volume library's pair and distance operations is zero.
inline constexpr Vector4 VolumeTiny =
    KoMathVPU::Detail::FromLaneBits(0x00800000u, 0x00800000u, 0x00800000u, 0x00800000u);
// The primitives' 2^-23 (lane bits 0x34000000).
inline constexpr const Vector4& GeometryEpsilon = KoMathVPU::kVectorFloatEpsilon;
// The single nearest 1e-30 in every lane (lane bits 0x0DA24260).
inline constexpr Vector4 GeometryTiny =
    KoMathVPU::Detail::FromLaneBits(0x0DA24260u, 0x0DA24260u, 0x0DA24260u, 0x0DA24260u);
// Every bit set in every lane: the complement of a lane mask is mask ^ AllBitsMask.
inline constexpr Vector4 AllBitsMask =
    KoMathVPU::Detail::FromLaneBits(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);

// The primitives' names: at or below kParallelEpsilon a squared cross-product length means
// parallel; below kTinyLengthSq a squared length or a denominator counts as zero.
inline constexpr const Vector4& kParallelEpsilon = GeometryEpsilon;
inline constexpr const Vector4& kTinyLengthSq = GeometryTiny;

// Length of lanes x, y, z in all four lanes; zero where the squared length is not strictly above
// VolumeEpsilon, so a near-zero vector has no length rather than a tiny one.
inline Vector4 VolumeLength3(const Vector4& v)
{
    const __m128 r = KoMathVPU::Load(v);
    const __m128 squared = KoMathVPU::Dot3(r, r);
    const __m128 keep = _mm_cmplt_ps(KoMathVPU::Load(VolumeEpsilon), squared);
    return KoMathVPU::ToVector4(_mm_and_ps(_mm_sqrt_ps(squared), keep));
}

// v scaled to unit length over x, y, z (w scaled alike); all zero where the squared length is not
// strictly above VolumeEpsilon. The reciprocal square root is refined by two Newton steps.
inline Vector4 VolumeNormalise3(const Vector4& v)
{
    const __m128 r = KoMathVPU::Load(v);
    const __m128 squared = KoMathVPU::Dot3(r, r);
    const __m128 keep = _mm_cmplt_ps(KoMathVPU::Load(VolumeEpsilon), squared);
    const __m128 unit = _mm_mul_ps(r, KoMathVPU::ReciprocalSqrtRefined(squared));
    return KoMathVPU::ToVector4(_mm_and_ps(unit, keep));
}
} // namespace ko::collision
