#pragma once
// The running best axis of the separating-axis families, kept in a register from the family's
// one read to its one write: x, y, z a unit axis, w the separation along it.
#include <emmintrin.h>
#include <xmmintrin.h>

#include "collision/hulls/lane_operations.h"

namespace ko::collision::BestAxis
{
// (axis, separation.w) replaces every lane in which the candidate is admitted and its separation
// lane is strictly greater than best.w; elsewhere the lane stays.
inline __m128 Offer(__m128 best, __m128 axis, __m128 separation, __m128 admitted)
{
    const __m128 raise = _mm_and_ps(admitted, _mm_cmplt_ps(KoMathVPU::SplatW(best), separation));
    return Lane::Select(raise, Lane::WithW(axis, separation), best);
}

inline __m128 Offer(__m128 best, __m128 axis, __m128 separation)
{
    return Offer(best, axis, separation, Lane::Load(VecConst::AllBits));
}

// (axis, sepPlus) when sepMinus < sepPlus, else (-axis, sepMinus): a one-axis candidate turned to
// the side with the larger gap, ties to the reversed side.
inline __m128 OfferTurned(__m128 best, __m128 axis, __m128 sepPlus, __m128 sepMinus)
{
    const __m128 plus = _mm_cmplt_ps(sepMinus, sepPlus);
    return Offer(best, Lane::Select(plus, axis, Lane::Negate(axis)), Lane::Select(plus, sepPlus, sepMinus));
}
} // namespace ko::collision::BestAxis
