/*
 * Thin wrappers give SSE operations a uniform shape: read Vector4 arguments, compute all four
 * lanes, store into out and return it, so that calls can be nested. Comparisons produce lane masks
 * of all ones or all zeros, which the Mask4 functions combine and the select functions consume. A
 * few routines let one lane, or all lanes together, decide for the whole vector. The geometric
 * helpers at the end build on the same loads and stores.
 */
#include "collision/narrowphase/four_lane_operations.h"

#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
namespace
{
using Lane::Abs;
using Lane::Load;

// The value is fully computed before this store runs, so a caller may pass the same vector as
// input and as out.
Vector4& FoPut(Vector4& out, __m128 v)
{
    Lane::Store(out, v);
    return out;
}
__m128 FoSignBits()
{
    // Only the top bit of each lane is set, the sign of a float; the cast is there because the
    // intrinsic takes a signed int.
    return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
}
// On sign bits this flips a sign; on two masks it is set where exactly one of them is.
__m128 FoXor(__m128 a, __m128 b)
{
    return _mm_xor_ps(a, b);
}
// One lane of m spread to all four.
template <int lane> __m128 FoSpread(__m128 m)
{
    return _mm_shuffle_ps(m, m, _MM_SHUFFLE(lane, lane, lane, lane));
}
} // namespace

namespace Vec4
{
Vector4& Reciprocal(Vector4& out, const Vector4& a)
{
    return FoPut(out, Lane::ReciprocalOnce(Load(a)));
}
Vector4& SafeReciprocal(Vector4& out, const Vector4& a)
{
    return FoPut(out, Lane::ReciprocalGuarded(Load(a)));
}
Vector4& ReciprocalSqrt(Vector4& out, const Vector4& a)
{
    return FoPut(out, Lane::ReciprocalSqrtSplit(Load(a)));
}
Vector4& Sqrt(Vector4& out, const Vector4& a)
{
    return FoPut(out, _mm_sqrt_ps(Load(a)));
}
// Where either input lane is NaN the result is b's lane, as SSE min returns its second operand.
Vector4& Min(Vector4& out, const Vector4& a, const Vector4& b)
{
    return FoPut(out, _mm_min_ps(Load(a), Load(b)));
}
// b has to be non-negative to form a range. With b = 2, a = −5 gives max(−2, −5) = −2, and min(2,
// −2) leaves −2.
Vector4& ClampSymmetric(Vector4& out, const Vector4& a, const Vector4& b)
{
    const __m128 limit = Load(b);
    return FoPut(out, _mm_min_ps(limit, _mm_max_ps(Lane::Negate(limit), Load(a))));
}
// The sign bit decides, not a comparison with zero, so a lane of −0.0 in a also flips b.
Vector4& FlipSignWhereNegative(Vector4& out, const Vector4& a, const Vector4& b)
{
    return FoPut(out, FoXor(Load(b), _mm_and_ps(Load(a), FoSignBits())));
}
// The complement of FlipSignWhereNegative: +0.0 in a flips b and −0.0 does not.
Vector4& FlipSignWhereNotNegative(Vector4& out, const Vector4& a, const Vector4& b)
{
    return FoPut(out, FoXor(Load(b), _mm_andnot_ps(Load(a), FoSignBits())));
}
// The magnitude comes from b and the sign from a, the reverse of std::copysign's argument order.
Vector4& CopySign(Vector4& out, const Vector4& a, const Vector4& b)
{
    return FoPut(out, _mm_or_ps(_mm_andnot_ps(FoSignBits(), Load(b)), _mm_and_ps(FoSignBits(), Load(a))));
}
// Where mask a is set the lane is |b| with c's sign; elsewhere it is c itself, magnitude included.
Vector4& SelectCopySign(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c)
{
    const __m128 sign = Load(c);
    const __m128 signed_ = _mm_or_ps(_mm_andnot_ps(FoSignBits(), Load(b)), _mm_and_ps(FoSignBits(), sign));
    return FoPut(out, Lane::Select(Load(a), signed_, sign));
}
// The decision covers the whole vector: a single non-zero or NaN lane in a negates all four lanes
// of b, while −0.0 still counts as zero.
Vector4& NegateUnlessZero(Vector4& out, const Vector4& a, const Vector4& b)
{
    const bool allZero = _mm_movemask_ps(_mm_cmpeq_ps(Load(a), _mm_setzero_ps())) == 0xF;
    return FoPut(out, allZero ? Load(b) : Lane::Negate(Load(b)));
}
Vector4& SignedSquare(Vector4& out, const Vector4& a)
{
    return FoPut(out, Lane::SignedSquare(Load(a)));
}
// Lane x alone picks the sign for every lane: a = (−2, 3, 0, 1) has its 3 squared to −9.
Vector4& SignedSquareByX(Vector4& out, const Vector4& a)
{
    const __m128 v = Load(a);
    return FoPut(out, a.x >= 0.0f ? _mm_mul_ps(v, v) : _mm_mul_ps(Lane::Negate(v), v));
}
// On equal magnitudes b wins. SmallerMagnitude returns a in that case, so for 3 and −3 the two
// functions still return both inputs between them.
Vector4& LargerMagnitude(Vector4& out, const Vector4& a, const Vector4& b)
{
    const __m128 va = Load(a), vb = Load(b);
    return FoPut(out, Lane::Select(_mm_cmplt_ps(Abs(vb), Abs(va)), va, vb));
}
// The local keeps c intact when out is the same vector as c. On ties the later argument wins.
Vector4& LargerMagnitude3(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c)
{
    Vector4 first;
    LargerMagnitude(first, a, b);
    return LargerMagnitude(out, first, c);
}
Vector4& SmallerMagnitude(Vector4& out, const Vector4& a, const Vector4& b)
{
    const __m128 va = Load(a), vb = Load(b);
    return FoPut(out, Lane::Select(_mm_cmplt_ps(Abs(vb), Abs(va)), vb, va));
}
Vector4& Greater(Vector4& out, const Vector4& a, const Vector4& b)
{
    return FoPut(out, _mm_cmplt_ps(Load(b), Load(a)));
}
Vector4& AbsLess(Vector4& out, const Vector4& a, const Vector4& b)
{
    return FoPut(out, _mm_cmplt_ps(Abs(Load(a)), Abs(Load(b))));
}
Vector4& AbsGreater(Vector4& out, const Vector4& a, const Vector4& b)
{
    return FoPut(out, _mm_cmplt_ps(Abs(Load(b)), Abs(Load(a))));
}
// Only a loses its sign here, so a negative b can never give a set lane.
Vector4& AbsLessThan(Vector4& out, const Vector4& a, const Vector4& b)
{
    return FoPut(out, _mm_cmplt_ps(Abs(Load(a)), Load(b)));
}
// Again b keeps its sign: a negative b gives a set lane for any a that is not NaN.
Vector4& LessThanAbs(Vector4& out, const Vector4& a, const Vector4& b)
{
    return FoPut(out, _mm_cmplt_ps(Load(b), Abs(Load(a))));
}
// Compares |c|·c·b with |a|·a·d. For positive b and d this orders c·|c|/d against a·|a|/b without
// dividing. With b = d = 1, c = −2 and a = −1 it tests −4 < −1, which is true.
Vector4& SignedSquareLess(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c,
                          const Vector4& d)
{
    const __m128 va = Load(a), vc = Load(c);
    const __m128 left = _mm_mul_ps(Abs(vc), _mm_mul_ps(Load(b), vc));
    const __m128 right = _mm_mul_ps(Abs(va), _mm_mul_ps(va, Load(d)));
    return FoPut(out, _mm_cmplt_ps(left, right));
}
// Set where exactly one of b and c is below a. For a = 2 the values 1 and 3 set it; a value equal
// to a counts as not below, so 1 and 2 set it while 2 and 3 do not.
Vector4& StraddleMask(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c)
{
    const __m128 va = Load(a);
    return FoPut(out, FoXor(_mm_cmplt_ps(Load(b), va), _mm_cmplt_ps(Load(c), va)));
}
// The same test as StraddleMask with zero as the third value: a = 1 lies between 0 and b = 3 and
// is set, but with b = −1 it is clear.
Vector4& StraddleZero(Vector4& out, const Vector4& a, const Vector4& b)
{
    const __m128 va = Load(a);
    return FoPut(out, FoXor(_mm_cmplt_ps(Load(b), va), _mm_cmplt_ps(_mm_setzero_ps(), va)));
}
Vector4& NegativeMask(Vector4& out, const Vector4& a)
{
    return FoPut(out, _mm_cmplt_ps(Load(a), _mm_setzero_ps()));
}
Vector4& PositiveMask(Vector4& out, const Vector4& a)
{
    return FoPut(out, _mm_cmplt_ps(_mm_setzero_ps(), Load(a)));
}
// Two negative lanes count as well as two positive ones. A product that underflows to zero does
// not.
Vector4& ProductPositive(Vector4& out, const Vector4& a, const Vector4& b)
{
    return FoPut(out, _mm_cmplt_ps(_mm_setzero_ps(), _mm_mul_ps(Load(a), Load(b))));
}
bool FirstLaneGreater(const Vector4& a, const Vector4& b)
{
    return a.x > b.x;
}
// Lanes x and y of a act as switches for entire vectors: x set gives b, otherwise y chooses
// between c and d.
Vector4& SelectByLanes2(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d)
{
    const __m128 m = Load(a);
    const __m128 inner = Lane::Select(FoSpread<1>(m), Load(c), Load(d));
    return FoPut(out, Lane::Select(FoSpread<0>(m), Load(b), inner));
}
// A two-level choice: x picks the side, then y decides between b and c, or z between d and e.
Vector4& SelectByLanes3(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d,
                        const Vector4& e)
{
    const __m128 m = Load(a);
    const __m128 high = Lane::Select(FoSpread<1>(m), Load(b), Load(c));
    const __m128 low = Lane::Select(FoSpread<2>(m), Load(d), Load(e));
    return FoPut(out, Lane::Select(FoSpread<0>(m), high, low));
}
Vector4& LargeValue(Vector4& out)
{
    out = VecConst::LargeValue;
    return out;
}
Vector4& ShuffleYZWX(Vector4& out, const Vector4& a)
{
    const __m128 v = Load(a);
    // _MM_SHUFFLE names the source lanes from w down to x, so the arguments read backwards from
    // the result's order y, z, w, x.
    return FoPut(out, _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 3, 2, 1)));
}
Vector4& ShuffleWXYZ(Vector4& out, const Vector4& a)
{
    const __m128 v = Load(a);
    return FoPut(out, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 1, 0, 3)));
}
Vector4& ShuffleYZXX(Vector4& out, const Vector4& a)
{
    const __m128 v = Load(a);
    // The first three lanes are the cyclic shift y, z, x; lane w merely repeats x.
    return FoPut(out, _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 2, 1)));
}
Vector4& ShuffleZXYY(Vector4& out, const Vector4& a)
{
    const __m128 v = Load(a);
    return FoPut(out, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 0, 2)));
}
} // namespace Vec4

namespace Mask4
{
// Masks are combined as bits. A set lane read as a float is NaN, so it must not be tested with a
// float comparison.
Vector4& And(Vector4& out, const Vector4& a, const Vector4& b)
{
    return FoPut(out, _mm_and_ps(Load(a), Load(b)));
}
// The first argument is the one inverted: the result is b where a is clear.
Vector4& AndNot(Vector4& out, const Vector4& a, const Vector4& b)
{
    return FoPut(out, _mm_andnot_ps(Load(a), Load(b)));
}
Vector4& And3(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c)
{
    return FoPut(out, _mm_and_ps(_mm_and_ps(Load(a), Load(b)), Load(c)));
}
Vector4& And4(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d)
{
    return FoPut(out, _mm_and_ps(_mm_and_ps(Load(a), Load(b)), _mm_and_ps(Load(c), Load(d))));
}
Vector4& And6(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d,
              const Vector4& e, const Vector4& f)
{
    const __m128 first = _mm_and_ps(_mm_and_ps(Load(a), Load(b)), Load(c));
    const __m128 second = _mm_and_ps(_mm_and_ps(Load(d), Load(e)), Load(f));
    return FoPut(out, _mm_and_ps(first, second));
}
Vector4& Or3(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c)
{
    return FoPut(out, _mm_or_ps(_mm_or_ps(Load(a), Load(b)), Load(c)));
}
} // namespace Mask4

// The winding sets the direction: a = (0, 0, 0), b = (1, 0, 0), c = (0, 1, 0) gives +z. limit is
// compared with the squared cross product, which is four times the squared area, and a triangle at
// the limit already takes the fallback.
Vector4& TriangleNormalOrFallback(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c,
                                  const Vector4& fallback, const Vector4& limit)
{
    const __m128 va = Load(a);
    const __m128 n = Lane::Cross3(_mm_sub_ps(Load(b), va), _mm_sub_ps(Load(c), va));
    const __m128 nn = Lane::Dot3(n, n);
    if (_mm_cvtss_f32(nn) <= limit.x)
        return FoPut(out, Load(fallback));
    return FoPut(out, _mm_mul_ps(n, Lane::ReciprocalSqrtSplit(nn)));
}
// The rows must carry the half extents, and the result scales with the length of direction, so it
// is a distance only for a unit vector.
Vector4& BoxProjectionRadius(Vector4& out, const Vector4& direction, const Vector4& row0, const Vector4& row1,
                             const Vector4& row2)
{
    const __m128 d = Load(direction);
    const __m128 r0 = Abs(Lane::Dot3(Load(row0), d));
    const __m128 r1 = Abs(Lane::Dot3(Load(row1), d));
    const __m128 r2 = Abs(Lane::Dot3(Load(row2), d));
    return FoPut(out, _mm_add_ps(_mm_add_ps(r0, r1), r2));
}
// Neither direction nor planeNormal has to be unit length, as their scales cancel in t and u·t.
// The line must not run parallel to the plane, because u·n is the divisor.
Vector4& LinePlaneIntersection(Vector4& out, const Vector4& direction, const Vector4& origin,
                               const Vector4& planePoint, const Vector4& planeNormal)
{
    const __m128 u = Load(direction), o = Load(origin), n = Load(planeNormal);
    const __m128 r = Lane::ReciprocalOnce(Lane::Dot3(u, n));
    const __m128 t = _mm_mul_ps(Lane::Dot3(_mm_sub_ps(Load(planePoint), o), n), r);
    return FoPut(out, _mm_add_ps(o, _mm_mul_ps(u, t)));
}
// Computes a + ((q − a)·d)·(e·f), with e and f multiplied lane by lane. With e = d and f = 1/(d·d)
// this projects q onto the line through a.
Vector4& LinePointAlong(Vector4& out, const Vector4& f, const Vector4& a, const Vector4& q, const Vector4& d,
                        const Vector4& e)
{
    const __m128 va = Load(a);
    const __m128 along = Lane::Dot3(_mm_sub_ps(Load(q), va), Load(d));
    return FoPut(out, _mm_add_ps(va, _mm_mul_ps(along, _mm_mul_ps(Load(e), Load(f)))));
}
} // namespace ko::collision
