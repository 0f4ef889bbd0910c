#pragma once
// Register-level four-lane forms of the hull kernels and the narrow-phase pair tests. Where the
// arithmetic is the collision vocabulary's (three-lane sums, cross products, selects, the split
// reciprocal-square-root step), these are that vocabulary's own functions, so a quantity computed
// here and in the primitives agrees bit for bit. Added here are only the refinement forms and
// guards that the vocabulary does not have. Masks are all ones or all zeros per lane.
#include <cstdint>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "collision/hulls/library_constants.h"
#include "collision/primitives/vector_operations.h"

namespace ko::collision::Lane
{
using KoMathVPU::ToVector4;
using Simd::Abs;
using Simd::AnyLane;
using Simd::Cross3;
using Simd::Dot3; // x, y, z summed and spread to all four lanes
using Simd::LaneX;
using Simd::Load;
using Simd::Negate; // 0 − v
using Simd::Select; // mask ? a : b, lane by lane
using Simd::Store;

inline __m128 Splat(const KoMathVPU::Vector4& constant)
{
    return Load(constant);
}

inline __m128 Zero()
{
    return _mm_setzero_ps();
}

// x, y, z of xyz with lane w of w.
inline __m128 WithW(__m128 xyz, __m128 w)
{
    const __m128 wOnly = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    return _mm_or_ps(_mm_andnot_ps(wOnly, xyz), _mm_and_ps(wOnly, w));
}

// ---- masks --------------------------------------------------------------------------------

inline __m128 And(__m128 a, __m128 b)
{
    return _mm_and_ps(a, b);
}
inline __m128 Or(__m128 a, __m128 b)
{
    return _mm_or_ps(a, b);
}
// (not a) and b.
inline __m128 AndNot(__m128 a, __m128 b)
{
    return _mm_andnot_ps(a, b);
}
inline __m128 Not(__m128 a)
{
    return _mm_xor_ps(a, Load(VecConst::AllBits));
}
inline __m128 Less(__m128 a, __m128 b)
{
    return _mm_cmplt_ps(a, b);
}
inline __m128 LessEqual(__m128 a, __m128 b)
{
    return _mm_cmple_ps(a, b);
}
inline bool AllLanes(__m128 mask)
{
    return _mm_movemask_ps(mask) == 0xF;
}

// |v|·v, the signed square that the angle comparisons use in place of a square root.
inline __m128 SignedSquare(__m128 v)
{
    return _mm_mul_ps(Abs(v), v);
}

// ---- estimates and their refinements ------------------------------------------------------
// y is the processor's estimate; each routine names the step it takes. The estimates' last bits
// differ between processor makers, so only the step, not the result, is fixed here.

// y + 0.5·y·(1 − x·y²), one step: the kernels' normalisation.
inline __m128 RsqrtStepAdd(__m128 x, __m128 y)
{
    const __m128 half = Load(VecConst::Half);
    const __m128 one = Load(VecConst::One);
    return _mm_add_ps(y, _mm_mul_ps(_mm_mul_ps(half, y), _mm_sub_ps(one, _mm_mul_ps(x, _mm_mul_ps(y, y)))));
}
inline __m128 ReciprocalSqrtAdd(__m128 x)
{
    return RsqrtStepAdd(x, _mm_rsqrt_ps(x));
}
// The same step taken twice: core's refined form.
inline __m128 ReciprocalSqrtAddTwice(__m128 x)
{
    return KoMathVPU::ReciprocalSqrtRefined(x);
}
// y·(1.5 − 0.5·x·y²), one step.
inline __m128 ReciprocalSqrtScale(__m128 x)
{
    const __m128 y = _mm_rsqrt_ps(x);
    const __m128 t = _mm_mul_ps(_mm_mul_ps(Load(VecConst::Half), x), _mm_mul_ps(y, y));
    return _mm_mul_ps(y, _mm_sub_ps(Load(VecConst::OneAndHalf), t));
}
// (1 − y·y·x)·(0.5·y) + y, one step.
inline __m128 ReciprocalSqrtSplit(__m128 x)
{
    return Simd::ReciprocalSqrt(x);
}

// (2 − x·y)·y, once and twice.
inline __m128 ReciprocalOnce(__m128 x)
{
    return Simd::ReciprocalOneStep(x);
}
inline __m128 ReciprocalTwice(__m128 x)
{
    return Simd::Reciprocal(x);
}
// Refined twice, and 0 in the lanes whose divisor is not above 1e-30 (negative ones included).
inline __m128 ReciprocalGuarded(__m128 x)
{
    return _mm_and_ps(_mm_cmpgt_ps(x, Load(VecConst::Tiny)), ReciprocalTwice(x));
}

// v scaled by the one-step add-form estimate of 1/|v|, as every hull kernel normalises. No guard:
// a zero vector gives non-numbers.
inline __m128 Normalise3(__m128 v)
{
    return _mm_mul_ps(v, ReciprocalSqrtAdd(Dot3(v, v)));
}
} // namespace ko::collision::Lane
