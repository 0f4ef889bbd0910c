/*
 * Finds contacts for four capsule pairs at once with SSE, computing every case in every lane and
 * letting masks choose. LineLineContact4 comes first: it treats the cores as endless lines and
 * leaves its dot products, the parallel mask and reachSq in LineLineLanes. SegmentSegmentContact4
 * reads those back instead of recomputing them, so it must get the same a and b; the margin
 * reaches it through reachSq alone. ParallelSegmentContacts4 reads neither result struct and takes
 * normal, cosine and offsets from its caller.
 */
#include "collision/narrowphase/capsule_core_lanes.h"

#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/lane_triples.h"

namespace ko::collision
{
namespace
{
using Lane::Abs;
using Lane::Load;
using Lane::Select;

using CcT3 = Soa::Lanes3;
using Soa::Add;
using Soa::Cross;
using Soa::Dot;
using Soa::Scale;
using Soa::Sub;

CcT3 CcLoad3(const LaneTriple& t)
{
    return {Load(t.x), Load(t.y), Load(t.z)};
}
void CcStore3(LaneTriple& out, const CcT3& t)
{
    Lane::Store(out.x, t.x);
    Lane::Store(out.y, t.y);
    Lane::Store(out.z, t.z);
}
__m128 CcSignBit(__m128 v)
{
    return _mm_and_ps(_mm_set1_ps(-0.0f), v);
}
// ±1 by the sign bit of v (−0 counts as negative).
__m128 CcSgn(__m128 v)
{
    // The result is never 0. A zero here would turn a choice of ±halfLength into the middle of the
    // core, whereas a tie must still pick an end.
    return _mm_or_ps(_mm_set1_ps(1.0f), CcSignBit(v));
}
// (1.5 − 0.5·x·r²)·r.
__m128 CcUnitScale(__m128 x)
{
    return Lane::ReciprocalSqrtScale(x);
}
// 2r − x·r².
__m128 CcRefinedReciprocal(__m128 x)
{
    // The refinement squares the relative error: for x = 4 and r = 0.24 (4 % low) it gives 0.48 −
    // 0.2304 = 0.2496 (0.16 % low). For x = 0 the estimate is infinite and 0·∞ makes the result
    // NaN.
    const __m128 r = _mm_rcp_ps(x);
    return _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(x, _mm_mul_ps(r, r)));
}
__m128 CcReach(const LaneCapsuleCores& a, const LaneCapsuleCores& b, const Vector4& margin)
{
    return _mm_add_ps(_mm_add_ps(Load(a.radius), Load(b.radius)), Load(margin));
}
} // namespace

Vector4& LineLineContact4(LineLineLanes& out, const LaneCapsuleCores& a, const LaneCapsuleCores& b,
                          const Vector4& margin, const Vector4& parallelThreshold)
{
    const CcT3 pa = CcLoad3(a.centre), ua = CcLoad3(a.axis), pb = CcLoad3(b.centre), ub = CcLoad3(b.axis);
    const CcT3 d = Sub(pa, pb);
    const __m128 c = Dot(ua, ub);
    const CcT3 cross = Cross(ua, ub);
    const __m128 l = Dot(cross, cross);
    const __m128 g = Dot(cross, d);
    const __m128 da = Dot(d, ua), db = Dot(d, ub);
    // Requiring d + s·uA − t·uB to be perpendicular to both axes gives s = −sl / l and t = tl / l,
    // where l = 1 − c² for unit axes. That is why pointA subtracts its term and pointB adds it.
    const __m128 sl = _mm_sub_ps(da, _mm_mul_ps(c, db));
    const __m128 tl = _mm_sub_ps(db, _mm_mul_ps(c, da));
    const __m128 invL = CcRefinedReciprocal(l);
    const __m128 parallel = _mm_cmplt_ps(l, Load(parallelThreshold));
    // Both sides are multiplied by l, so the range test needs no division and holds up where l is
    // near 0. A nearest point exactly at an end is still accepted.
    const __m128 beyondA = _mm_cmpgt_ps(Abs(sl), _mm_mul_ps(Load(a.halfLength), l));
    const __m128 beyondB = _mm_cmpgt_ps(Abs(tl), _mm_mul_ps(Load(b.halfLength), l));
    const __m128 rejected = _mm_or_ps(parallel, _mm_or_ps(beyondA, beyondB));
    // The cross product may point either way; the sign of g = cross·d turns it along d, from B
    // toward A.
    const CcT3 n = Soa::WithSignOf(g, Scale(CcUnitScale(l), cross));
    const CcT3 pointA = Sub(Sub(pa, Scale(_mm_mul_ps(sl, invL), ua)), Scale(Load(a.radius), n));
    const CcT3 pointB = Add(Add(pb, Scale(_mm_mul_ps(tl, invL), ub)), Scale(Load(b.radius), n));
    const __m128 reach = CcReach(a, b, margin);
    const __m128 reachSq = _mm_mul_ps(reach, reach);
    CcStore3(out.normal, n);
    CcStore3(out.pointA, pointA);
    CcStore3(out.pointB, pointB);
    // The lines are |g| / √l apart; squaring and multiplying by l avoids both root and division.
    // With l = 1, g = 0.3 and reach 0.4, 0.09 < 0.16 is a contact.
    Lane::Store(out.contact, _mm_andnot_ps(rejected, _mm_cmplt_ps(_mm_mul_ps(g, g), _mm_mul_ps(reachSq, l))));
    Lane::Store(out.rejected, rejected);
    Lane::Store(out.parallel, parallel);
    Lane::Store(out.lengthSq, l);
    Lane::Store(out.sL, sl);
    Lane::Store(out.tL, tl);
    Lane::Store(out.cosine, c);
    Lane::Store(out.alongA, da);
    Lane::Store(out.alongB, db);
    Lane::Store(out.reachSq, reachSq);
    return out.reachSq;
}

Vector4& SegmentSegmentContact4(SegmentSegmentLanes& out, const LaneCapsuleCores& a,
                                const LaneCapsuleCores& b, const Vector4& threshold,
                                const LineLineLanes& line)
{
    const CcT3 pa = CcLoad3(a.centre), ua = CcLoad3(a.axis), pb = CcLoad3(b.centre), ub = CcLoad3(b.axis);
    const CcT3 d = Sub(pa, pb);
    const __m128 ha = Load(a.halfLength), hb = Load(b.halfLength);
    const __m128 c = Load(line.cosine), da = Load(line.alongA), db = Load(line.alongB);
    const __m128 sl = Load(line.sL), tl = Load(line.tL), l = Load(line.lengthSq);
    const __m128 cha = _mm_mul_ps(c, ha), chb = _mm_mul_ps(c, hb);
    // Corners at B's ends: k± are the negated parameters on A of the points nearest them.
    const __m128 kPlus = _mm_sub_ps(da, chb), kMinus = _mm_add_ps(da, chb);
    // A corner needs both cores to end there: A's parameter nearest B's end lies beyond hA, and
    // from the A end so chosen, B's parameter db + c·s still lies beyond hB. With c = 0, da = db =
    // 3 and half-lengths 2, this holds for s = −2, t = 2.
    const __m128 cornerPlus = _mm_and_ps(_mm_cmplt_ps(ha, Abs(kPlus)),
                                         _mm_cmplt_ps(hb, _mm_sub_ps(db, _mm_mul_ps(CcSgn(kPlus), cha))));
    const __m128 cornerMinus = _mm_and_ps(_mm_cmplt_ps(ha, Abs(kMinus)),
                                          _mm_cmplt_ps(hb, _mm_sub_ps(_mm_mul_ps(CcSgn(kMinus), cha), db)));
    // Parallel lanes are sent here too, because their l is too small for the comparison to mean
    // much.
    const __m128 beyondA = _mm_or_ps(_mm_cmpge_ps(Abs(sl), _mm_mul_ps(l, ha)), Load(line.parallel));
    // B's parameter nearest A's end is db − sign(sl)·c·hA; multiplying by the sign leaves its size
    // unchanged, which gives this form. The end of A wins if that parameter falls inside B.
    const __m128 aEnd =
        _mm_and_ps(beyondA, _mm_cmplt_ps(Abs(_mm_sub_ps(cha, _mm_mul_ps(CcSgn(sl), db))), hb));
    // Parameters, lowest precedence first.
    __m128 t = _mm_mul_ps(CcSgn(tl), hb);
    __m128 s = _mm_sub_ps(_mm_mul_ps(c, t), da);
    const __m128 sEnd = Lane::Negate(_mm_mul_ps(CcSgn(sl), ha));
    // A later select overrides an earlier one, so s and t must be replaced together under the same
    // mask, and moving a pair of lines changes the result.
    s = Select(aEnd, sEnd, s);
    t = Select(aEnd, _mm_add_ps(db, _mm_mul_ps(c, sEnd)), t);
    s = Select(cornerMinus, Lane::Negate(_mm_mul_ps(CcSgn(kMinus), ha)), s);
    t = Select(cornerMinus, Lane::Negate(hb), t);
    s = Select(cornerPlus, Lane::Negate(_mm_mul_ps(CcSgn(kPlus), ha)), s);
    t = Select(cornerPlus, hb, t);

    const CcT3 offset = Sub(Add(d, Scale(s, ua)), Scale(t, ub));
    const __m128 q = Dot(offset, offset);
    const CcT3 n = Scale(CcUnitScale(q), offset);
    // The gap between the cores' projections on the offset, times the offset's length; at the true
    // nearest points it equals q. Its square would lose the sign, so g·|g| is compared below and
    // overlapping projections (g < 0) still count as contact.
    const __m128 g = _mm_sub_ps(_mm_sub_ps(Dot(offset, d), _mm_mul_ps(Abs(Dot(offset, ua)), ha)),
                                _mm_mul_ps(Abs(Dot(offset, ub)), hb));
    Lane::Store(out.separated, _mm_cmplt_ps(Load(threshold), q));
    CcStore3(out.normal, n);
    CcStore3(out.pointA, Sub(Add(pa, Scale(s, ua)), Scale(Load(a.radius), n)));
    CcStore3(out.pointB, Add(Add(pb, Scale(t, ub)), Scale(Load(b.radius), n)));
    Lane::Store(out.contact, _mm_cmplt_ps(_mm_mul_ps(g, Abs(g)), _mm_mul_ps(q, Load(line.reachSq))));
    return out.separated;
}

Vector4& ParallelSegmentContacts4(ParallelPairLanes& out, const LaneCapsuleCores& a,
                                  const LaneCapsuleCores& b, const LaneTriple& normal, const Vector4& cosine,
                                  const Vector4& offsetA, const Vector4& offsetB)
{
    const CcT3 pa = CcLoad3(a.centre), ua = CcLoad3(a.axis), pb = CcLoad3(b.centre), n = CcLoad3(normal);
    const __m128 c = Load(cosine);
    const CcT3 ub = Soa::WithSignOf(c, CcLoad3(b.axis)); // runs the same way as uA
    const __m128 ha = Load(a.halfLength), hb = Load(b.halfLength);
    const __m128 g = Dot(Sub(pa, pb), n);
    const __m128 projA = Dot(n, ua), projB = Dot(n, ub);
    const __m128 one = _mm_set1_ps(1.0f);
    // The squared length of uA's part perpendicular to n. It reaches 0 if n runs along the axis,
    // so n must be clearly sideways to both cores.
    const __m128 ia = CcRefinedReciprocal(_mm_sub_ps(one, _mm_mul_ps(projA, projA)));
    const __m128 ib = CcRefinedReciprocal(_mm_sub_ps(one, _mm_mul_ps(projB, projB)));
    // With offsetA = d·uA, −qa is d·uA after the part of d along n is removed. offsetB enters as
    // passed: turning uB above does not turn it.
    const __m128 qa = _mm_sub_ps(_mm_mul_ps(projA, g), Load(offsetA));
    const __m128 qb = _mm_sub_ps(Load(offsetB), _mm_mul_ps(projB, g));
    const __m128 w = _mm_sub_ps(Abs(c), _mm_mul_ps(projA, projB));
    const __m128 whb = _mm_mul_ps(w, hb), wha = _mm_mul_ps(w, ha);
    // The other core's end is projected along n onto this one and cut off at the half-length. A
    // negative value lands past the centre, so a stretch wholly on one half can be expressed.
    // _mm_min_ps returns its second operand if either is NaN, so a NaN is passed on and not
    // replaced by ha.
    const __m128 ta1 = _mm_min_ps(ha, _mm_mul_ps(_mm_sub_ps(whb, qa), ia));
    const __m128 ta2 = _mm_min_ps(ha, _mm_mul_ps(_mm_add_ps(whb, qa), ia));
    const __m128 tb1 = _mm_min_ps(hb, _mm_mul_ps(_mm_sub_ps(wha, qb), ib));
    const __m128 tb2 = _mm_min_ps(hb, _mm_mul_ps(_mm_add_ps(wha, qb), ib));
    const CcT3 liftA = Scale(Load(a.radius), n), liftB = Scale(Load(b.radius), n);
    CcStore3(out.firstA, Sub(Sub(pa, Scale(ta1, ua)), liftA));
    CcStore3(out.firstB, Add(Sub(pb, Scale(tb1, ub)), liftB));
    CcStore3(out.secondA, Sub(Add(pa, Scale(ta2, ua)), liftA));
    CcStore3(out.secondB, Add(Add(pb, Scale(tb2, ub)), liftB));
    return out.secondB.x;
}
} // namespace ko::collision
