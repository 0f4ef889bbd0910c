#pragma once
#include "core/math/vector_constants.h"

// Thresholds shared by the collision geometry routines. They are compile-time values in read-only
// data, so they exist before any initializer runs and no job thread can see them unset; the
// other names the collision code uses for them are references, never second copies.
namespace ko::collision
{
using KoMathVPU::Vector4;

// 2^-23, the single-precision machine epsilon, in every lane (lane bits 0x34000000).
inline constexpr const Vector4& GeometryEpsilon = KoMathVPU::kVectorFloatEpsilon;
// The single nearest 1e-30 in every lane (lane bits 0x0DA24260).
inline constexpr Vector4 GeometryTiny =
    KoMathVPU::Detail::FromLaneBits(0x0DA24260u, 0x0DA24260u, 0x0DA24260u, 0x0DA24260u);

// The primitives' names: at or below kParallelEpsilon a squared cross-product length means
// parallel; below kTinyLengthSq a squared length or a denominator counts as zero.
inline constexpr const Vector4& kParallelEpsilon = GeometryEpsilon;
inline constexpr const Vector4& kTinyLengthSq = GeometryTiny;
} // namespace ko::collision
