/*
 * Solves for the closest points of two segments and decides whether the nearest points of their
 * carrier lines lie within both. PairTerms turns the endpoints into directions and dot products;
 * the single-pair routines then solve for s on the first segment and derive t on the second from
 * it. The determinant is tested before s is taken from it, because parallel and zero-length
 * segments bring it to zero or near it. The four-wide routine repeats the solution with one
 * segment per lane and uses masks in place of early returns.
 */
#include "collision/primitives/segment_pair.h"

#include "collision/primitives/collision_constants.h"

namespace ko::collision
{
namespace SegmentPairSteps
{
using Simd::Dot3;
using Simd::Load;
using Simd::Store;

__m128 Epsilon()
{
    return Load(GeometryEpsilon);
}

// max(-x, x) <= 2^-23 in all four lanes.
bool WithinTolerance(__m128 x)
{
    // 0xF demands the bound in all four lanes, which for a splat is a single decision. A NaN fails
    // the comparison and counts as outside.
    return _mm_movemask_ps(_mm_cmple_ps(_mm_max_ps(Simd::Negate(x), x), Epsilon())) == 0xF;
}

__m128 ClampUnit(__m128 v)
{
    return Simd::Clamp(v, _mm_setzero_ps(), Simd::One());
}

float FirstLane(__m128 v)
{
    return _mm_cvtss_f32(v);
}

// The dot products both crossing routines and the closest-point routine share.
struct PairTerms
{
    __m128 p1, d1, p2, d2;
    __m128 a, e, b, c, f;

    PairTerms(const Vector4* segment1, const Vector4* segment2)
    {
        p1 = Load(segment1[0]);
        d1 = _mm_sub_ps(Load(segment1[1]), p1);
        p2 = Load(segment2[0]);
        d2 = _mm_sub_ps(Load(segment2[1]), p2);
        const __m128 r = _mm_sub_ps(p1, p2);
        a = Dot3(d1, d1);
        e = Dot3(d2, d2);
        b = Dot3(d1, d2);
        c = Dot3(d1, r);
        f = Dot3(d2, r);
    }
    // Equals the squared length of d1 × d2, so it shrinks with the segments' lengths as well as
    // with their angle. Perpendicular segments of length 0.01 give 1e-4 · 1e-4 = 1e-8, which
    // already passes as parallel.
    __m128 Denominator() const { return _mm_sub_ps(_mm_mul_ps(a, e), _mm_mul_ps(b, b)); }
    // (b·f - c·e) times the refined reciprocal of the determinant.
    __m128 LineParameterS(__m128 denom) const
    {
        return _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(b, f), _mm_mul_ps(c, e)), Simd::Reciprocal(denom));
    }
    // Gives the point of the second line nearest to the first line's point at s. It divides by e,
    // so a zero-length second segment must be ruled out first; a determinant outside the tolerance
    // does that, since e = 0 makes it 0.
    __m128 ParameterT(__m128 s) const { return _mm_div_ps(_mm_add_ps(_mm_mul_ps(b, s), f), e); }
};
} // namespace SegmentPairSteps

using namespace SegmentPairSteps;

void SegmentSegment::ClosestPoints(Vector4& outDistanceSq, const Vector4* segment1, const Vector4* segment2,
                                   Vector4& outPoint1, Vector4& outPoint2)
{
    const PairTerms k(segment1, segment2);
    // These are squared lengths, so a segment shorter than about 0.000345 counts as a point. When
    // both are points, s and t stay 0 and the start points are the answer.
    const bool firstIsPoint = WithinTolerance(k.a);
    const bool secondIsPoint = WithinTolerance(k.e);
    __m128 s = _mm_setzero_ps();
    __m128 t = _mm_setzero_ps();
    if (firstIsPoint && !secondIsPoint)
    {
        t = ClampUnit(_mm_div_ps(k.f, k.e));
    }
    else if (secondIsPoint && !firstIsPoint)
    {
        s = ClampUnit(_mm_div_ps(Simd::Negate(k.c), k.a));
    }
    else if (!firstIsPoint && !secondIsPoint)
    {
        const __m128 denom = k.Denominator();
        // A parallel pair still passes through the t clamp below, so segments that do not overlap
        // end at their facing ends rather than at the middle.
        s = WithinTolerance(denom) ? Simd::Half() : ClampUnit(k.LineParameterS(denom));
        t = k.ParameterT(s);
        // Once t is clamped, the earlier s no longer belongs to it, so s is solved again for the
        // fixed end of the second segment: -c/a for t = 0 and (b - c)/a for t = 1.
        if (FirstLane(t) < 0.0f)
        {
            t = _mm_setzero_ps();
            s = ClampUnit(_mm_div_ps(Simd::Negate(k.c), k.a));
        }
        else if (FirstLane(t) > 1.0f)
        {
            t = Simd::One();
            s = ClampUnit(_mm_div_ps(_mm_sub_ps(k.b, k.c), k.a));
        }
    }
    const __m128 q1 = _mm_add_ps(k.p1, _mm_mul_ps(k.d1, s));
    const __m128 q2 = _mm_add_ps(k.p2, _mm_mul_ps(k.d2, t));
    const __m128 gap = _mm_sub_ps(q1, q2);
    Store(outPoint1, q1);
    Store(outPoint2, q2);
    Store(outDistanceSq, Dot3(gap, gap));
}

bool SegmentSegment::CrossingParameters(const Vector4* segment1, const Vector4* segment2, Vector4& outS,
                                        Vector4& outT)
{
    const PairTerms k(segment1, segment2);
    const __m128 denom = k.Denominator();
    if (WithinTolerance(denom))
        return false;
    const __m128 s = k.LineParameterS(denom);
    if (FirstLane(s) < 0.0f || FirstLane(s) > 1.0f)
        return false;
    const __m128 t = k.ParameterT(s);
    if (FirstLane(t) < 0.0f || FirstLane(t) > 1.0f)
        return false;
    // Stored only after both range tests, so a false result leaves outS and outT untouched.
    Store(outS, s);
    Store(outT, t);
    return true;
}

Vector4& SegmentSegment::CrossingMask(Vector4& outMask, const Vector4* segment1, const Vector4* segment2,
                                      Vector4& outS, Vector4& outT)
{
    const PairTerms k(segment1, segment2);
    const __m128 denom = k.Denominator();
    if (WithinTolerance(denom))
    {
        // s and t are skipped here because neither has a usable value without a determinant.
        Store(outMask, _mm_setzero_ps());
        return outMask;
    }
    const __m128 s = k.LineParameterS(denom);
    const __m128 t = k.ParameterT(s);
    const __m128 inside = _mm_and_ps(Simd::UnitIntervalMask(s), Simd::UnitIntervalMask(t));
    Store(outS, s);
    Store(outT, t);
    Store(outMask, inside);
    return outMask;
}

Vector4& SegmentSegment4::CrossingParameters(Vector4& outMask, const Vector4* segment, const Vector4* b0,
                                             const Vector4* b1, const Vector4* b2, const Vector4* b3,
                                             Vector4& outS4, Vector4& outT4)
{
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 p1 = Load(segment[0]);
    const __m128 d1 = _mm_and_ps(_mm_sub_ps(Load(segment[1]), p1), xyz);
    const Vector4* others[4] = {b0, b1, b2, b3};
    // Directions and offsets of the four segments, transposed so lane k holds segment k.
    __m128 d2[4], r[4];
    for (int i = 0; i < 4; ++i)
    {
        const __m128 start = Load(others[i][0]);
        d2[i] = _mm_and_ps(_mm_sub_ps(Load(others[i][1]), start), xyz);
        r[i] = _mm_and_ps(_mm_sub_ps(p1, start), xyz);
    }
    // Row 0 now holds the four x values, row 1 the y values and row 2 the z values. Row 3 holds w,
    // which dotRows does not read.
    _MM_TRANSPOSE4_PS(d2[0], d2[1], d2[2], d2[3]);
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
    // Three-lane sums in the single-pair order: z term, then y, then x.
    auto dotRows = [](const __m128* u, const __m128* v) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(u[2], v[2]), _mm_mul_ps(u[1], v[1])), _mm_mul_ps(u[0], v[0]));
    };
    const __m128 d1Rows[3] = {KoMathVPU::SplatX(d1), KoMathVPU::SplatY(d1), KoMathVPU::SplatZ(d1)};
    const __m128 a = Dot3(d1, d1);
    const __m128 e = dotRows(d2, d2);
    const __m128 b = dotRows(d1Rows, d2);
    const __m128 c = dotRows(d1Rows, r);
    const __m128 f = dotRows(d2, r);
    const __m128 denom = _mm_sub_ps(_mm_mul_ps(a, e), _mm_mul_ps(b, b));
    const __m128 valid = _mm_cmplt_ps(Epsilon(), _mm_mul_ps(denom, denom));
    // Clearing the reciprocal's bits removes the infinity or NaN that a zero determinant can
    // produce, so a parallel lane gets s = 0 and, from the next division, t = f/e.
    const __m128 reciprocal = _mm_and_ps(Simd::Reciprocal(denom), valid);
    const __m128 s = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(b, f), _mm_mul_ps(c, e)), reciprocal);
    const __m128 t = _mm_div_ps(_mm_add_ps(_mm_mul_ps(b, s), f), e);
    const __m128 inside = _mm_and_ps(Simd::UnitIntervalMask(s), Simd::UnitIntervalMask(t));
    Store(outS4, s);
    Store(outT4, t);
    // valid is needed as well, because a parallel lane's s = 0 would pass the interval test.
    Store(outMask, _mm_and_ps(valid, inside));
    return outMask;
}
} // namespace ko::collision
