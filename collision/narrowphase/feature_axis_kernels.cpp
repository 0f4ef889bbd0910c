/*
 * Each kernel works on lane-splatted vectors through SSE and hands its results back through
 * references owned by the caller. The feature routines reduce a shape to the few points that face
 * a direction and return how many they wrote. PairDistanceAndNormal picks one closest-point pair
 * and passes it on to RefineNormalByPair, which may turn the normal. The axis searches carry a
 * running best separation and axis: BoxBoxEdgeAxis updates the caller's through KeepBestAxis,
 * while BoxSegmentSeparation keeps its own and writes it at the end.
 */
#include "collision/narrowphase/feature_axis_kernels.h"

#include <cmath>
#include <initializer_list>

#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/box_box.h"

namespace ko::collision
{
namespace
{
using Lane::Abs;
using Lane::Dot3;
using Lane::Load;
using Lane::Select;

float FaX(__m128 v)
{
    return _mm_cvtss_f32(v);
}
// A zero vector has no direction, and the result is then NaN, so callers test the length first or
// discard the result.
__m128 FaUnit(__m128 v)
{
    return _mm_mul_ps(v, Lane::ReciprocalSqrtSplit(Dot3(v, v)));
}
// The operand order matters for NaN: SSE min and max return their second operand when either is
// NaN, so a NaN parameter comes out as NaN instead of 0 or 1.
__m128 FaClamp01(__m128 t)
{
    return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), t));
}
} // namespace

int CapsuleSupportFeature(Vector4 (&out)[2], const Vector4& d, const Vector4& c, const Vector4& u,
                          const Vector4& h, const Vector4& t)
{
    const __m128 vc = Load(c), hu = _mm_mul_ps(Load(h), Load(u));
    // The cosine is meaningful only for unit u and d; its square is compared, so both senses of
    // the axis are treated alike.
    const float k = FaX(Dot3(Load(u), Load(d)));
    if (k * k <= 1.0f - t.x)
    {
        Lane::Store(out[0], _mm_add_ps(vc, hu));
        Lane::Store(out[1], _mm_sub_ps(vc, hu));
        return 2;
    }
    Lane::Store(out[0], k >= 0.0f ? _mm_add_ps(vc, hu) : _mm_sub_ps(vc, hu));
    return 1;
}

int SelectCylinderFeature(Vector4 (&out)[3], const Vector4& d, const Vector4& c, const Vector4& u,
                          const Vector4& h, const Vector4& r, const Vector4& t)
{
    const __m128 vu = Load(u), vd = Load(d);
    const __m128 k = Dot3(vu, vd);
    const float kx = FaX(k);
    // The axis is flipped to d's side, so cap is the end disc that faces the other shape whichever
    // way u was given.
    const __m128 axis = kx < 0.0f ? Lane::Negate(vu) : vu;
    const __m128 cap = _mm_add_ps(Load(c), _mm_mul_ps(Load(h), axis));
    if (kx * kx >= t.x)
    {
        Lane::Store(out[0], cap);
        Lane::Store(out[1], axis);
        out[2] = Vector4{r.x, 0.0f, 0.0f, 0.0f};
        return 0;
    }
    // d − u·(u·d) is the radial part of d. It uses the unflipped u with its own k, as the two
    // signs cancel. The cap case has already returned, so for unit vectors and t.x below 1 this
    // part is not zero. For u = z and d = (0, −0.6, 0.8) it is (0, −0.6, 0), which puts the rim
    // point at −y.
    const __m128 rim = _mm_add_ps(cap, _mm_mul_ps(Load(r), FaUnit(_mm_sub_ps(vd, _mm_mul_ps(vu, k)))));
    Lane::Store(out[0], rim);
    if (kx * kx <= 1.0f - t.x)
    {
        // Stepping back by the full length 2·h along the flipped axis lands on the same side line
        // at the far cap.
        Lane::Store(out[1], _mm_sub_ps(rim, _mm_mul_ps(_mm_set1_ps(2.0f), _mm_mul_ps(Load(h), axis))));
        return 2;
    }
    return 1;
}

int BoxSupportFeature(Vector4 (&out)[4], const Vector4& d, const Vector4& centre, const Vector4& axisX,
                      const Vector4& axisY, const Vector4& axisZ, const Vector4& extentX,
                      const Vector4& extentY, const Vector4& extentZ, const Vector4& parallel)
{
    const float perpendicular = 1.0f - parallel.x;
    const Vector4 bound{perpendicular, perpendicular, perpendicular, perpendicular};
    return BoxFeatureToward(out, d, centre, axisX, axisY, axisZ, extentX, extentY, extentZ, bound);
}

int PointFeature(Vector4 (&out)[1], const void*, const Vector4& point)
{
    out[0] = point;
    return 1;
}

Vector4& RefineNormalByPair(Vector4& outDistance, Vector4& normal, const Vector4& d, const Vector4& v,
                            const Vector4& threshold)
{
    const __m128 vv = Load(v), vd = Load(d);
    const __m128 lengthSq = Dot3(vv, vv);
    // Written as a negated "greater than" so that a NaN length also takes this exit and leaves the
    // normal alone.
    if (!(FaX(lengthSq) > threshold.x))
    {
        outDistance = d;
        return outDistance;
    }
    const __m128 length = _mm_sqrt_ps(lengthSq);
    // With a unit normal, d = v·N cannot exceed |v|, so a d taken from v is below the length
    // whenever v leans away from the normal.
    const __m128 shorter = _mm_cmplt_ps(vd, length);
    Lane::Store(normal, Select(shorter, _mm_mul_ps(vv, Lane::ReciprocalOnce(length)), Load(normal)));
    Lane::Store(outDistance, Select(shorter, length, vd));
    return outDistance;
}

Vector4& PairDistanceAndNormal(Vector4& outDistance, Vector4& normal, const Vector4& fallback,
                               const Vector4 (&first)[2], const Vector4 (&second)[2], int count,
                               const Vector4& threshold)
{
    // The count is checked before any point is read; the second pair is read only when count is
    // exactly 2, the first for any smaller count.
    if (count >= 3)
    {
        outDistance = fallback;
        return outDistance;
    }
    const __m128 n = Load(normal);
    __m128 v = _mm_sub_ps(Load(first[0]), Load(first[1]));
    __m128 d = Dot3(v, n);
    if (count == 2)
    {
        const __m128 v2 = _mm_sub_ps(Load(second[0]), Load(second[1]));
        const __m128 d2 = Dot3(v2, n);
        // The comparison is strict, so on a tie the first pair stays. v and d change together,
        // because the refinement needs both from the same pair.
        if (FaX(d2) < FaX(d))
        {
            v = v2;
            d = d2;
        }
    }
    // A NaN distance fails this test too and ends in the fallback.
    if (!(FaX(d) > 0.0f))
    {
        outDistance = fallback;
        return outDistance;
    }
    return RefineNormalByPair(outDistance, normal, Lane::ToVector4(d), Lane::ToVector4(v), threshold);
}

// There is no branch here: every output is written even for coincident centres, so the caller has
// to consult apart before using the normal or the points.
Vector4& SphereSphereContact(Vector4& apart, Vector4& normal, Vector4& reach, Vector4& pointA,
                             Vector4& pointB, const Vector4& centreA, const Vector4& radiusA,
                             const Vector4& centreB, const Vector4& radiusB, const Vector4& margin,
                             const Vector4& threshold)
{
    const __m128 a = Load(centreA), b = Load(centreB), ra = Load(radiusA), rb = Load(radiusB);
    const __m128 delta = _mm_sub_ps(a, b);
    const __m128 q = Dot3(delta, delta);
    const __m128 n = _mm_mul_ps(delta, Lane::ReciprocalSqrtSplit(q));
    const __m128 sum = _mm_add_ps(_mm_add_ps(ra, rb), Load(margin));
    Lane::Store(normal, n);
    // Comparing squares saves a root but drops the sign of sum, so the radii plus margin must not
    // add up to a negative number.
    Lane::Store(reach, _mm_cmple_ps(q, _mm_mul_ps(sum, sum)));
    Lane::Store(pointA, _mm_sub_ps(a, _mm_mul_ps(n, ra)));
    Lane::Store(pointB, _mm_add_ps(b, _mm_mul_ps(n, rb)));
    Lane::Store(apart, _mm_cmple_ps(Load(threshold), q));
    return apart;
}

// Every lane decides for itself. A NaN separation compares false and leaves that lane's best and
// axis as they were.
void KeepBestAxis(const Vector4& s, const Vector4& g, const Vector4& n, Vector4& best, Vector4& bestAxis)
{
    const __m128 vs = Load(s), vn = Load(n);
    // The mask is taken before either store, so both selects see the same old best.
    const __m128 better = _mm_cmplt_ps(Load(best), vs);
    const __m128 signedAxis = Select(_mm_cmplt_ps(Load(g), _mm_setzero_ps()), Lane::Negate(vn), vn);
    Lane::Store(bestAxis, Select(better, signedAxis, Load(bestAxis)));
    Lane::Store(best, Select(better, vs, Load(best)));
}

void BoxBoxEdgeAxis(const Vector4& a, const Vector4& b, const Vector4& d, const Vector4 (&rowsA)[3],
                    const Vector4 (&rowsB)[3], Vector4& best, Vector4& bestAxis, const Vector4& threshold)
{
    const __m128 c = Lane::Cross3(Load(a), Load(b));
    // This gate comes before the normalisation, since nearly parallel edges give a cross product
    // too short to have a usable direction.
    if (!(FaX(Dot3(c, c)) > threshold.x))
        return;
    const __m128 n = FaUnit(c);
    const __m128 along = Dot3(Load(d), n);
    __m128 radiusA = _mm_setzero_ps(), radiusB = _mm_setzero_ps();
    for (int i = 0; i < 3; ++i)
    {
        // The rows already contain the half extents, so |row·n| is that axis's whole share of the
        // box's reach along n.
        radiusA = _mm_add_ps(radiusA, Abs(Dot3(Load(rowsA[i]), n)));
        radiusB = _mm_add_ps(radiusB, Abs(Dot3(Load(rowsB[i]), n)));
    }
    const __m128 s = _mm_sub_ps(_mm_sub_ps(Abs(along), radiusA), radiusB);
    // s and along are splats, so all lanes of best agree only if the caller also started best as a
    // splat.
    KeepBestAxis(Lane::ToVector4(s), Lane::ToVector4(along), Lane::ToVector4(n), best, bestAxis);
}

Vector4& BoxSegmentSeparation(Vector4& separation, Vector4& normal, const Vector4& boxCentre,
                              const Vector4& axisX, const Vector4& axisY, const Vector4& axisZ,
                              const Vector4& extentX, const Vector4& extentY, const Vector4& extentZ,
                              const Vector4& segmentCentre, const Vector4& u, const Vector4& h,
                              const Vector4& threshold)
{
    const Vector4* axes[3] = {&axisX, &axisY, &axisZ};
    const float e[3] = {extentX.x, extentY.x, extentZ.x};
    const __m128 d = _mm_sub_ps(Load(boxCentre), Load(segmentCentre));
    const __m128 vu = Load(u);
    float best = 0.0f;
    __m128 bestAxis = _mm_setzero_ps();
    bool any = false;
    auto offer = [&](float sep, __m128 n, float side)
    {
        // The first offer is accepted whatever its value. Overlap gives negative separations, and
        // a plain comparison with the initial 0 would reject all of those.
        if (!any || sep > best)
        {
            best = sep;
            bestAxis = side < 0.0f ? Lane::Negate(n) : n;
            any = true;
        }
    };
    for (int i = 0; i < 3; ++i)
    {
        const __m128 a = Load(*axes[i]);
        const float da = FaX(Dot3(d, a));
        // d runs from the segment to the box, so flipping the axis where da is negative makes the
        // normal point at the box.
        offer(std::fabs(da) - e[i] - std::fabs(h.x * FaX(Dot3(vu, a))), a, da);
    }
    // The edge axes a_i × (h·u) count only when none of them is too short: the half segment is
    // parallel to no box axis.
    __m128 crosses[3];
    bool edgeAxes = true;
    for (int i = 0; i < 3; ++i)
    {
        crosses[i] = Lane::Cross3(Load(*axes[i]), vu);
        // h enters only this length test. The stored cross products stay unscaled, which is enough
        // because they are normalised later.
        edgeAxes = edgeAxes && h.x * h.x * FaX(Dot3(crosses[i], crosses[i])) > threshold.x;
    }
    if (edgeAxes)
        for (int i = 0; i < 3; ++i)
        {
            const __m128 n = _mm_mul_ps(crosses[i], Lane::ReciprocalSqrtScale(Dot3(crosses[i], crosses[i])));
            const float dn = FaX(Dot3(d, n));
            float boxReach = 0.0f;
            // Only the box's reach is summed: n is perpendicular to u, so the segment projects to
            // a single point on it.
            for (int j = 0; j < 3; ++j)
                boxReach += std::fabs(e[j] * FaX(Dot3(Load(*axes[j]), n)));
            offer(std::fabs(dn) - boxReach, n, dn);
        }
    Lane::Store(normal, bestAxis);
    separation = Vector4{best, best, best, best};
    return separation;
}

Vector4& ClampPointToRadius(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& r)
{
    const __m128 va = Load(a), vb = Load(b), vr = Load(r);
    const __m128 delta = _mm_sub_ps(va, vb);
    const __m128 lengthSq = Dot3(delta, delta);
    const __m128 onSphere =
        _mm_add_ps(vb, _mm_mul_ps(vr, _mm_mul_ps(delta, Lane::ReciprocalSqrtSplit(lengthSq))));
    // When a equals b, onSphere is NaN, but r² < 0 is false and the select returns a itself.
    Lane::Store(out, Select(_mm_cmplt_ps(_mm_mul_ps(vr, vr), lengthSq), onSphere, va));
    return out;
}

// best is read as well as written, so the caller must seed it, with a huge value if any candidate
// should win. The directions are full end-minus-start vectors, and reciprocalBLengthSq must belong
// to bDirection.
Vector4& SegmentEndsNearest(Vector4& outA, Vector4& outB, Vector4& best, const Vector4& aStart,
                            const Vector4& aEnd, const Vector4& aDirection,
                            const Vector4& reciprocalBLengthSq, const Vector4& bStart, const Vector4& bEnd,
                            const Vector4& bDirection)
{
    const __m128 a0 = Load(aStart), ua = Load(aDirection), b0 = Load(bStart), ub = Load(bDirection);
    const __m128 recipA = Lane::ReciprocalOnce(Dot3(ua, ua)), recipB = Load(reciprocalBLengthSq);
    const auto consider = [&](__m128 onA, __m128 onB)
    {
        const __m128 gap = _mm_sub_ps(onA, onB);
        const __m128 distanceSq = Dot3(gap, gap);
        // A candidate whose squared distance is NaN fails this comparison and is skipped.
        if (FaX(distanceSq) < best.x)
        {
            Lane::Store(outA, onA);
            Lane::Store(outB, onB);
            Lane::Store(best, distanceSq);
        }
    };
    for (const Vector4* end : {&bStart, &bEnd})
    {
        const __m128 p = Load(*end);
        // Dividing the projection by the squared length gives a fraction of the segment, and
        // clamping it keeps the point between the two ends.
        const __m128 t = FaClamp01(_mm_mul_ps(Dot3(_mm_sub_ps(p, a0), ua), recipA));
        consider(_mm_add_ps(a0, _mm_mul_ps(t, ua)), p);
    }
    const __m128 q = Load(aEnd);
    const __m128 t = FaClamp01(_mm_mul_ps(Dot3(_mm_sub_ps(q, b0), ub), recipB));
    consider(q, _mm_add_ps(b0, _mm_mul_ps(t, ub)));
    return best;
}
} // namespace ko::collision
