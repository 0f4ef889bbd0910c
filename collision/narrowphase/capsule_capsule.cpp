/*
 * Computes contact between capsules, each a core segment with a radius, four lanes at a time and
 * without branches. CcContact works out the crossing of the two lines, the end cases and the
 * parallel case in every lane and then picks by mask, so values a lane does not use may be
 * meaningless. The normal points from B toward A. The two public functions differ only in loading
 * and storing: one spreads a single pair over the lanes, the other takes four pairs.
 */
#include "collision/narrowphase/capsule_capsule.h"

#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/lane_triples.h"

namespace ko::collision
{
namespace
{
// Both forms run this one structure-of-arrays computation, so they agree bit for bit.
using CcLanes3 = Soa::Lanes3;
using Soa::Add;
using Soa::Cross;
using Soa::Dot;
using Soa::Scale;
using Soa::Select;
using Soa::Sub;
using Soa::WithSignOf;

// c + s·u ∓ r·n: a point on the core moved to the surface.
CcLanes3 CcSurface(const CcLanes3& c, __m128 s, const CcLanes3& u, __m128 r, const CcLanes3& n, bool towardN)
{
    // The normal points toward A, so A's surface point lies against it and B's along it.
    const CcLanes3 core = Add(c, Scale(s, u));
    return towardN ? Add(core, Scale(r, n)) : Sub(core, Scale(r, n));
}

// axis must have unit length, because dot products with it are used as distances along the core,
// which reaches halfLength to either side of centre.
struct CcCapsule
{
    CcLanes3 centre, axis;
    __m128 halfLength, radius;
};

// The first three are lane masks. The points ending in 2 are filled in every lane but count only
// where second is set.
struct CcResult
{
    __m128 valid, touching, second;
    CcLanes3 normal, pointA, pointB, pointA2, pointB2;
};

CcResult CcContact(const CcCapsule& A, const CcCapsule& B, __m128 margin, __m128 tau, __m128 eps)
{
    const __m128 one = Lane::Splat(VecConst::One);
    const __m128 hA = A.halfLength, hB = B.halfLength;
    const CcLanes3 d = Sub(A.centre, B.centre);
    const __m128 k = Dot(A.axis, B.axis);
    const __m128 a = Dot(A.axis, d);
    const __m128 b = Dot(B.axis, d);
    const CcLanes3 c = Cross(A.axis, B.axis);
    const __m128 D = Dot(c, c);
    const __m128 R = _mm_add_ps(_mm_add_ps(margin, A.radius), B.radius);
    const __m128 RR = _mm_mul_ps(R, R);

    // Closest points of the two lines.
    const __m128 p = _mm_sub_ps(a, _mm_mul_ps(k, b));
    const __m128 q = _mm_sub_ps(b, _mm_mul_ps(k, a));
    // At D = 0 there is no usable reciprocal; the parallel mask keeps such a lane out of the
    // interior case as long as tau is below 1.
    const __m128 invD = Lane::ReciprocalOnce(D);
    const __m128 sLineA = Lane::Negate(_mm_mul_ps(p, invD));
    const __m128 sLineB = _mm_mul_ps(q, invD);
    // Equivalent to k² > tau, so tau is the squared cosine above which the axes count as parallel.
    const __m128 parallel = Lane::Less(D, _mm_sub_ps(one, tau));
    // |s| > hA is tested as |p| > hA · D, which needs no division.
    const __m128 outsideA = Lane::Less(_mm_mul_ps(hA, D), Lane::Abs(p));
    const __m128 outsideB = Lane::Less(_mm_mul_ps(hB, D), Lane::Abs(q));
    const __m128 interior = Lane::Not(Lane::Or(Lane::Or(outsideA, outsideB), parallel));

    // Interior: the common perpendicular, turned toward A.
    const __m128 cd = Dot(c, d);
    const CcLanes3 nInterior = Scale(WithSignOf(cd, Lane::ReciprocalSqrtScale(D)), c);
    const CcLanes3 pointAInterior = CcSurface(A.centre, sLineA, A.axis, A.radius, nInterior, false);
    const CcLanes3 pointBInterior = CcSurface(B.centre, sLineB, B.axis, B.radius, nInterior, true);
    // The lines are |cd| / √D apart, so comparing squares avoids the root. R includes the margin,
    // so a positive margin reports touching before the surfaces meet.
    const __m128 touchingInterior = Lane::Less(_mm_mul_ps(cd, cd), _mm_mul_ps(RR, D));

    // Otherwise an end against an end or against the other's inside, in this order.
    const __m128 hBk = _mm_mul_ps(hB, k);
    const __m128 hAk = _mm_mul_ps(hA, k);
    const __m128 toPositiveEnd = _mm_sub_ps(a, hBk);
    const __m128 toNegativeEnd = _mm_add_ps(a, hBk);
    // B's positive end against an end of A. With k = 1, hA = hB = 1 and a = b = 3, toPositiveEnd
    // is 2 > 1 and 3 - 1 = 2 > 1, so sA = -1 and sB = 1: the two ends that face each other.
    const __m128 case1 = Lane::And(Lane::Less(hB, _mm_sub_ps(b, WithSignOf(toPositiveEnd, hAk))),
                                   Lane::Less(hA, Lane::Abs(toPositiveEnd)));
    const __m128 case2 = Lane::And(Lane::Less(hB, _mm_sub_ps(WithSignOf(toNegativeEnd, hAk), b)),
                                   Lane::Less(hA, Lane::Abs(toNegativeEnd)));
    // An end of A against the inside of B: b + k · sA3 must lie within ±hB. Parallel axes skip the
    // test on p, since p and D both go to zero there.
    const __m128 case3 =
        Lane::And(Lane::Less(Lane::Abs(_mm_sub_ps(hAk, WithSignOf(p, b))), hB),
                  Lane::Or(Lane::Not(Lane::Less(Lane::Abs(p), _mm_mul_ps(hA, D))), parallel));
    const __m128 sA1 = Lane::Negate(WithSignOf(toPositiveEnd, hA));
    const __m128 sA2 = Lane::Negate(WithSignOf(toNegativeEnd, hA));
    const __m128 sA3 = Lane::Negate(WithSignOf(p, hA));
    const __m128 sB3 = _mm_add_ps(b, _mm_mul_ps(k, sA3));
    const __m128 sB4 = WithSignOf(q, hB);
    // The remaining case takes B's end on the side of q and derives A's point from it.
    const __m128 sA4 = _mm_sub_ps(_mm_mul_ps(k, sB4), a);
    const __m128 sA = Lane::Select(case1, sA1, Lane::Select(case2, sA2, Lane::Select(case3, sA3, sA4)));
    const __m128 sB =
        Lane::Select(case1, hB, Lane::Select(case2, Lane::Negate(hB), Lane::Select(case3, sB3, sB4)));

    const CcLanes3 v = Sub(Add(d, Scale(sA, A.axis)), Scale(sB, B.axis));
    const __m128 vv = Dot(v, v);
    const CcLanes3 n = Scale(Lane::ReciprocalSqrtScale(vv), v);
    const CcLanes3 pointAFeature = CcSurface(A.centre, sA, A.axis, A.radius, n, false);
    const CcLanes3 pointBFeature = CcSurface(B.centre, sB, B.axis, B.radius, n, true);
    // This is |v| times the separation of the cores along v, each core reaching |axis · v| · h
    // from its centre. It is negative when their spans overlap; the signed square keeps the sign,
    // so those lanes still count as touching.
    const __m128 gap = _mm_sub_ps(_mm_sub_ps(Dot(d, v), _mm_mul_ps(Lane::Abs(Dot(A.axis, v)), hA)),
                                  _mm_mul_ps(Lane::Abs(Dot(B.axis, v)), hB));
    const __m128 touchingFeature = Lane::Less(Lane::SignedSquare(gap), _mm_mul_ps(RR, vv));
    // When the two core points nearly coincide, v is too short to give a direction.
    const __m128 validFeature = _mm_cmpgt_ps(vv, eps);

    // Parallel axes: both ends of the stretch where the cores face each other, along n. B's axis
    // is first turned to agree with A's.
    const CcLanes3 e = {WithSignOf(k, B.axis.x), WithSignOf(k, B.axis.y), WithSignOf(k, B.axis.z)};
    const __m128 alpha = Dot(A.axis, n);
    const __m128 beta = Dot(e, n);
    const __m128 delta = Dot(d, n);
    const __m128 kappa = _mm_sub_ps(Lane::Abs(k), _mm_mul_ps(alpha, beta));
    const __m128 invA = Lane::ReciprocalOnce(_mm_sub_ps(one, _mm_mul_ps(alpha, alpha)));
    const __m128 invB = Lane::ReciprocalOnce(_mm_sub_ps(one, _mm_mul_ps(beta, beta)));
    const __m128 offsetA = _mm_sub_ps(_mm_mul_ps(alpha, delta), a);
    const __m128 offsetB = _mm_sub_ps(WithSignOf(k, b), _mm_mul_ps(beta, delta));
    // For a point t on B this gives the s on A that lines up with it along n. Only the parts of
    // the axes across n matter, and kappa is the dot product of those parts.
    auto alongA = [&](__m128 t) { return _mm_mul_ps(_mm_add_ps(_mm_mul_ps(t, kappa), offsetA), invA); };
    auto alongB = [&](__m128 s) { return _mm_mul_ps(_mm_add_ps(_mm_mul_ps(s, kappa), offsetB), invB); };
    // Each range is cut at the other core's ends. With equal axes at right angles to n, hA = hB =
    // 1 and a = b = 1, offsetA is -1 and offsetB is 1, so s runs from max(-1, -2) = -1 to min(1,
    // 0) = 0 and t from 0 to 1.
    const __m128 s1 = _mm_max_ps(Lane::Negate(hA), alongA(Lane::Negate(hB)));
    const __m128 s2 = _mm_min_ps(hA, alongA(hB));
    const __m128 t1 = _mm_max_ps(Lane::Negate(hB), alongB(Lane::Negate(hA)));
    const __m128 t2 = _mm_min_ps(hB, alongB(hA));

    CcResult r;
    r.pointA2 = CcSurface(A.centre, s2, A.axis, A.radius, n, false);
    // t2 is measured along e; with opposed axes, B.axis would put this point at the wrong end.
    r.pointB2 = CcSurface(B.centre, t2, e, B.radius, n, true);
    const CcLanes3 pointAOther =
        Select(parallel, CcSurface(A.centre, s1, A.axis, A.radius, n, false), pointAFeature);
    const CcLanes3 pointBOther =
        Select(parallel, CcSurface(B.centre, t1, e, B.radius, n, true), pointBFeature);

    // Interior lanes need no length test, because their normal comes from c, whose squared length
    // is at least 1 - tau.
    r.valid = Lane::Or(interior, validFeature);
    r.normal = Select(interior, nInterior, n);
    r.touching = Lane::Select(interior, touchingInterior, touchingFeature);
    r.pointA = Select(interior, pointAInterior, pointAOther);
    r.pointB = Select(interior, pointBInterior, pointBOther);
    r.second = Lane::AndNot(interior, Lane::And(parallel, touchingFeature));
    return r;
}

// A one-pair argument spread over the lanes: x, y, z each splatted.
CcLanes3 CcSpread(const Vector4& v)
{
    return {_mm_set1_ps(v.x), _mm_set1_ps(v.y), _mm_set1_ps(v.z)};
}
CcLanes3 CcLoad(const Vector4& x, const Vector4& y, const Vector4& z)
{
    return {Lane::Load(x), Lane::Load(y), Lane::Load(z)};
}
// Lane 0 of the spread back into one vector, lane z repeated in w.
void CcGather(Vector4& out, const CcLanes3& v)
{
    // All lanes hold the same pair, so lane 0 is enough.
    const float z = _mm_cvtss_f32(v.z);
    out = Vector4{_mm_cvtss_f32(v.x), _mm_cvtss_f32(v.y), z, z};
}
void CcStore(Vector4& x, Vector4& y, Vector4& z, const CcLanes3& v)
{
    Lane::Store(x, v.x);
    Lane::Store(y, v.y);
    Lane::Store(z, v.z);
}
} // namespace

Vector4& CapsuleCapsuleContact(Vector4& valid, Vector4& normal, Vector4& touching, Vector4& pointA,
                               Vector4& pointB, Vector4& second, Vector4& pointA2, Vector4& pointB2,
                               const Vector4& centreA, const Vector4& axisA, const Vector4& halfLengthA,
                               const Vector4& radiusA, const Vector4& centreB, const Vector4& axisB,
                               const Vector4& halfLengthB, const Vector4& radiusB, const Vector4& margin,
                               const Vector4& parallel, const Vector4& lengthTolerance)
{
    // Scalars are read from lane x only. All inputs are loaded before the first store, so an
    // output may share storage with an input.
    const CcCapsule A{CcSpread(centreA), CcSpread(axisA), _mm_set1_ps(halfLengthA.x), _mm_set1_ps(radiusA.x)};
    const CcCapsule B{CcSpread(centreB), CcSpread(axisB), _mm_set1_ps(halfLengthB.x), _mm_set1_ps(radiusB.x)};
    const CcResult r =
        CcContact(A, B, _mm_set1_ps(margin.x), _mm_set1_ps(parallel.x), _mm_set1_ps(lengthTolerance.x));
    CcGather(normal, r.normal);
    CcGather(pointA, r.pointA);
    CcGather(pointB, r.pointB);
    CcGather(pointA2, r.pointA2);
    CcGather(pointB2, r.pointB2);
    Lane::Store(touching, r.touching);
    Lane::Store(second, r.second);
    Lane::Store(valid, r.valid);
    return valid;
}

Vector4& CapsuleCapsuleContact4(
    Vector4& valid, Vector4& normalX, Vector4& normalY, Vector4& normalZ, Vector4& touching, Vector4& pointAX,
    Vector4& pointAY, Vector4& pointAZ, Vector4& pointBX, Vector4& pointBY, Vector4& pointBZ, Vector4& second,
    Vector4& pointA2X, Vector4& pointA2Y, Vector4& pointA2Z, Vector4& pointB2X, Vector4& pointB2Y,
    Vector4& pointB2Z, const Vector4& centreAX, const Vector4& centreAY, const Vector4& centreAZ,
    const Vector4& axisAX, const Vector4& axisAY, const Vector4& axisAZ, const Vector4& halfLengthA,
    const Vector4& radiusA, const Vector4& centreBX, const Vector4& centreBY, const Vector4& centreBZ,
    const Vector4& axisBX, const Vector4& axisBY, const Vector4& axisBZ, const Vector4& halfLengthB,
    const Vector4& radiusB, const Vector4& margin, const Vector4& parallel, const Vector4& lengthTolerance)
{
    const CcCapsule A{CcLoad(centreAX, centreAY, centreAZ), CcLoad(axisAX, axisAY, axisAZ),
                      Lane::Load(halfLengthA), Lane::Load(radiusA)};
    const CcCapsule B{CcLoad(centreBX, centreBY, centreBZ), CcLoad(axisBX, axisBY, axisBZ),
                      Lane::Load(halfLengthB), Lane::Load(radiusB)};
    // Margin, parallel limit and length tolerance are taken lane by lane, so each pair can have
    // its own.
    const CcResult r = CcContact(A, B, Lane::Load(margin), Lane::Load(parallel), Lane::Load(lengthTolerance));
    CcStore(normalX, normalY, normalZ, r.normal);
    CcStore(pointAX, pointAY, pointAZ, r.pointA);
    CcStore(pointBX, pointBY, pointBZ, r.pointB);
    CcStore(pointA2X, pointA2Y, pointA2Z, r.pointA2);
    CcStore(pointB2X, pointB2Y, pointB2Z, r.pointB2);
    Lane::Store(touching, r.touching);
    Lane::Store(second, r.second);
    Lane::Store(valid, r.valid);
    return valid;
}
} // namespace ko::collision
