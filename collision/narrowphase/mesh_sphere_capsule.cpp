// Spheres and capsules against the triangles of one mesh batch: closest points in closed form,
// the one-sided filter asked once per triangle, the records written directly.
#include <bit>

#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/batch_lanes.h"
#include "collision/narrowphase/contact_writer.h"
#include "collision/narrowphase/feature_axis_kernels.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"

namespace ko::collision
{
namespace
{
float MsX(__m128 v)
{
    return _mm_cvtss_f32(v);
}

// 1/x refined once, 0 where x is no longer than the guard (a zero-length edge or face).
__m128 MsReciprocal(__m128 x)
{
    return _mm_and_ps(_mm_cmpgt_ps(x, Lane::Load(VecConst::Tiny)), Lane::ReciprocalOnce(x));
}

__m128 MsClamp01(__m128 t)
{
    return _mm_min_ps(Lane::Load(VecConst::One), _mm_max_ps(Lane::Zero(), t));
}

struct MsTriangle
{
    __m128 p[3];
    __m128 face; // (p1 − p0) × (p2 − p1), not unit
    __m128 faceInv;
};

MsTriangle MsLoad(const BatchTriangle& t)
{
    MsTriangle m;
    m.p[0] = Lane::Load(t.v0);
    m.p[1] = Lane::Load(t.v1);
    m.p[2] = Lane::Load(t.v2);
    m.face = Lane::Cross3(_mm_sub_ps(m.p[1], m.p[0]), _mm_sub_ps(m.p[2], m.p[1]));
    m.faceInv = MsReciprocal(Lane::Dot3(m.face, m.face));
    return m;
}

// x slid along the face normal into the triangle's plane, and whether it lands inside.
__m128 MsFoot(const MsTriangle& t, __m128 x, bool& inside)
{
    const __m128 foot =
        _mm_sub_ps(x, _mm_mul_ps(_mm_mul_ps(Lane::Dot3(_mm_sub_ps(x, t.p[0]), t.face), t.faceInv), t.face));
    inside = MsX(t.faceInv) != 0.0f;
    for (int i = 0; i < 3 && inside; ++i)
    {
        const __m128 a = t.p[i], b = t.p[(i + 1) % 3];
        inside = MsX(Lane::Dot3(Lane::Cross3(_mm_sub_ps(b, a), _mm_sub_ps(foot, a)), t.face)) >= 0.0f;
    }
    return foot;
}

// The point of edge a→b nearest to x.
__m128 MsNearestOnEdge(__m128 a, __m128 b, __m128 x)
{
    const __m128 e = _mm_sub_ps(b, a);
    const __m128 t = MsClamp01(_mm_mul_ps(Lane::Dot3(_mm_sub_ps(x, a), e), MsReciprocal(Lane::Dot3(e, e))));
    return _mm_add_ps(a, _mm_mul_ps(t, e));
}

// The point of the triangle nearest to x: its foot when that lies inside, else the nearest point
// of the nearest edge (vertices included).
__m128 MsNearestOnTriangle(const MsTriangle& t, __m128 x, bool& footInside)
{
    const __m128 foot = MsFoot(t, x, footInside);
    if (footInside)
        return foot;
    __m128 best = foot;
    float bestSq = VecConst::LargeValue.x;
    for (int i = 0; i < 3; ++i)
    {
        const __m128 q = MsNearestOnEdge(t.p[i], t.p[(i + 1) % 3], x);
        const __m128 d = _mm_sub_ps(q, x);
        const float lengthSq = MsX(Lane::Dot3(d, d));
        if (lengthSq < bestSq)
        {
            bestSq = lengthSq;
            best = q;
        }
    }
    return best;
}

// Closest points of segments p→q (s) and a→b (t), both parameters clamped to [0, 1].
void MsSegmentSegment(__m128 p, __m128 q, __m128 a, __m128 b, __m128& onFirst, __m128& onSecond, float& tOut)
{
    const __m128 d1 = _mm_sub_ps(q, p), d2 = _mm_sub_ps(b, a), r = _mm_sub_ps(p, a);
    const float aa = MsX(Lane::Dot3(d1, d1)), ee = MsX(Lane::Dot3(d2, d2));
    const float f = MsX(Lane::Dot3(d2, r)), c = MsX(Lane::Dot3(d1, r)), bb = MsX(Lane::Dot3(d1, d2));
    const float invA = MsX(MsReciprocal(_mm_set1_ps(aa)));
    const float invE = MsX(MsReciprocal(_mm_set1_ps(ee)));
    auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    const float denom = aa * ee - bb * bb;
    float s = invA == 0.0f ? 0.0f : clamp01((bb * f - c * ee) * MsX(MsReciprocal(_mm_set1_ps(denom))));
    float t = (bb * s + f) * invE;
    if (t < 0.0f)
    {
        t = 0.0f;
        s = clamp01(-c * invA);
    }
    else if (t > 1.0f)
    {
        t = 1.0f;
        s = clamp01((bb - c) * invA);
    }
    onFirst = _mm_add_ps(p, _mm_mul_ps(_mm_set1_ps(s), d1));
    onSecond = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(t), d2));
    tOut = t;
}

// Unit direction from s toward t; where they coincide (a core point on the triangle), the way
// through the triangle from its front, so the record's normal is the face normal.
__m128 MsDirection(__m128 s, __m128 t, const BatchTriangle& triangle)
{
    const __m128 v = _mm_sub_ps(t, s);
    const __m128 lengthSq = Lane::Dot3(v, v);
    if (!Lane::LaneX(_mm_cmpgt_ps(lengthSq, Lane::Load(VecConst::Tiny))))
        return Lane::Negate(Lane::WithW(Lane::Load(triangle.normal), Lane::Zero()));
    return _mm_mul_ps(v, Lane::ReciprocalSqrtSplit(lengthSq));
}

bool MsFilterRejects(__m128 n, const BatchTriangle& t)
{
    const Vector4 limits{t.edgeValues[0], t.edgeValues[1], t.edgeValues[2], t.edgeValues[0]};
    return TriangleRejectsNormal(Lane::ToVector4(n), t.v0, t.v1, t.v2, limits);
}

struct MsRecordTags
{
    uint32_t tag1Other, tag1Mesh, hullWord, tag2Other, tag2Mesh;
    ShapeKind kind;
};

void MsWrite(ContactPoint& record, const MsRecordTags& tags, int32_t index, __m128 n, __m128 s, __m128 t,
             __m128 radius, uint32_t word)
{
    record.Reset();
    Lane::Store(record.normal, Lane::Negate(n));
    record.SetPoint1(Lane::ToVector4(_mm_add_ps(s, _mm_mul_ps(n, radius))));
    record.SetPoint2(Lane::ToVector4(t));
    record.SetPointWord(word);
    record.tag1First = static_cast<uint16_t>(tags.tag1Other);
    record.tag1Second = static_cast<uint16_t>(tags.tag1Mesh);
    record.subIndexFirst = static_cast<uint16_t>(tags.hullWord);
    record.subIndexSecond = static_cast<uint16_t>(index);
    record.tag2First = static_cast<uint16_t>(tags.tag2Other);
    record.tag2Second = static_cast<uint16_t>(tags.tag2Mesh);
    record.kindFirst = static_cast<uint8_t>(tags.kind);
    record.kindSecond = static_cast<uint8_t>(ShapeKind::TriangleMesh);
}
// A triangle given by its corners, in the form the batch tests take (edge values and word unused).
BatchTriangle MsTriangleOf(const Vector4& a, const Vector4& b, const Vector4& c)
{
    BatchTriangle t{};
    const __m128 p0 = Lane::WithW(Lane::Load(a), Lane::Zero()), p1 = Lane::WithW(Lane::Load(b), Lane::Zero()),
                 p2 = Lane::WithW(Lane::Load(c), Lane::Zero());
    Lane::Store(t.v0, p0);
    Lane::Store(t.v1, p1);
    Lane::Store(t.v2, p2);
    const __m128 f = Lane::Cross3(_mm_sub_ps(p1, p0), _mm_sub_ps(p2, p1));
    Lane::Store(t.normal,
                Lane::WithW(_mm_mul_ps(f, Lane::ReciprocalSqrtSplit(Lane::Dot3(f, f))), Lane::Zero()));
    return t;
}

Vector4 MsMask(bool on)
{
    const float bits = std::bit_cast<float>(on ? 0xFFFFFFFFu : 0u);
    return Vector4{bits, bits, bits, bits};
}

// The capsule step against one triangle: pair 1 the nearest of the two ends against the triangle
// and the core against the three edges; pair 2 the nearest narrower candidate (an end whose foot
// lies inside, an edge point inside its edge) that lies beside pair 1. has1 and has2 are the
// strict reach tests; pair 2 is looked for only when a pair 1 exists.
struct MsCapsulePairs
{
    __m128 s1, t1, s2, t2;
    bool has1 = false, has2 = false;
};

MsCapsulePairs MsCapsuleStep(const MsTriangle& tri, const __m128 (&ends)[2], float reachSq, float k2,
                             float epsilon)
{
    // Candidates: the two ends against the triangle, then the core against each edge.
    struct Candidate
    {
        __m128 s, t;
        float lengthSq;
        bool sideCandidate; // may serve as the second pair
    } candidates[5];
    for (int e = 0; e < 2; ++e)
    {
        bool footInside;
        const __m128 t = MsNearestOnTriangle(tri, ends[e], footInside);
        const __m128 d = _mm_sub_ps(ends[e], t);
        candidates[e] = {ends[e], t, MsX(Lane::Dot3(d, d)), footInside};
    }
    for (int i = 0; i < 3; ++i)
    {
        __m128 s, t;
        float along;
        MsSegmentSegment(ends[0], ends[1], tri.p[i], tri.p[(i + 1) % 3], s, t, along);
        const __m128 d = _mm_sub_ps(s, t);
        candidates[2 + i] = {s, t, MsX(Lane::Dot3(d, d)), along > 0.0f && along < 1.0f};
    }

    MsCapsulePairs pairs;
    int first = -1;
    float best = VecConst::LargeValue.x;
    for (int i = 0; i < 5; ++i)
        if (candidates[i].lengthSq < best)
        {
            best = candidates[i].lengthSq;
            first = i;
        }
    if (first < 0)
        return pairs;
    const Candidate& one = candidates[first];
    pairs.s1 = pairs.s2 = one.s;
    pairs.t1 = pairs.t2 = one.t;
    pairs.has1 = best < reachSq;

    // The second pair lies beside the first: both steps from it nearly perpendicular to the
    // normal, its own direction nearly along it, and strictly within reach.
    const __m128 v = _mm_sub_ps(one.s, one.t);
    const float vv = MsX(Lane::Dot3(v, v));
    float secondBest = VecConst::LargeValue.x;
    for (int i = 0; i < 5; ++i)
    {
        const Candidate& c = candidates[i];
        if (i == first || !c.sideCandidate || !(c.lengthSq < secondBest))
            continue;
        const __m128 a = _mm_sub_ps(c.s, one.s), b = _mm_sub_ps(c.t, one.t), w = _mm_sub_ps(c.s, c.t);
        const float aa = MsX(Lane::Dot3(a, a)), av = MsX(Lane::Dot3(a, v));
        const float bb = MsX(Lane::Dot3(b, b)), bv = MsX(Lane::Dot3(b, v));
        const float ww = MsX(Lane::Dot3(w, w)), wv = MsX(Lane::Dot3(w, v));
        const bool beside = vv * k2 * aa < vv * aa - av * av && aa > epsilon &&
                            vv * k2 * bb < vv * bb - bv * bv && bb > epsilon &&
                            vv * k2 * ww < wv * (wv < 0.0f ? -wv : wv) && c.lengthSq < reachSq;
        if (beside)
        {
            pairs.s2 = c.s;
            pairs.t2 = c.t;
            pairs.has2 = true;
            secondBest = c.lengthSq;
        }
    }
    return pairs;
}

// Whether the core from e0 to e1 lies on the triangle or passes through it: its ends on opposite
// sides of the plane (or on it) with the crossing inside, or a core point on the triangle.
bool MsCoreMeetsTriangle(const MsTriangle& tri, const __m128 (&ends)[2], float nearestSq)
{
    if (!(nearestSq > 0.0f))
        return true;
    const float d0 = MsX(Lane::Dot3(_mm_sub_ps(ends[0], tri.p[0]), tri.face));
    const float d1 = MsX(Lane::Dot3(_mm_sub_ps(ends[1], tri.p[0]), tri.face));
    if (!(d0 * d1 < 0.0f))
        return false;
    const __m128 crossing =
        _mm_add_ps(ends[0], _mm_mul_ps(_mm_set1_ps(d0 / (d0 - d1)), _mm_sub_ps(ends[1], ends[0])));
    bool inside;
    MsFoot(tri, crossing, inside);
    return inside;
}
} // namespace

Vector4& TriangleCapsuleContact(Vector4& apart, Vector4& normal, Vector4& mask1, Vector4& trianglePoint1,
                                Vector4& capsulePoint1, Vector4& mask2, Vector4& trianglePoint2,
                                Vector4& capsulePoint2, const Vector4& a, const Vector4& b, const Vector4& c,
                                const Vector4& triangleRadius, const Vector4& centre, const Vector4& axis,
                                const Vector4& halfLength, const Vector4& radius, const Vector4& margin,
                                const Vector4& parallel, const Vector4& length)
{
    const BatchTriangle triangle = MsTriangleOf(a, b, c);
    const MsTriangle tri = MsLoad(triangle);
    const __m128 k = Lane::WithW(Lane::Load(centre), Lane::Zero());
    const __m128 hu = _mm_mul_ps(_mm_set1_ps(halfLength.x), Lane::WithW(Lane::Load(axis), Lane::Zero()));
    const __m128 ends[2] = {_mm_sub_ps(k, hu), _mm_add_ps(k, hu)};
    const float reach = radius.x + margin.x;
    const MsCapsulePairs pairs = MsCapsuleStep(tri, ends, reach * reach, parallel.x, length.x);
    const __m128 d = _mm_sub_ps(pairs.s1, pairs.t1);
    const float nearestSq = MsX(Lane::Dot3(d, d));
    const __m128 n = MsDirection(pairs.s1, pairs.t1, triangle);
    const __m128 rT = _mm_set1_ps(triangleRadius.x), r = _mm_set1_ps(radius.x);
    apart = MsMask(!MsCoreMeetsTriangle(tri, ends, nearestSq));
    Lane::Store(normal, n);
    mask1 = MsMask(pairs.has1);
    mask2 = MsMask(pairs.has1 && pairs.has2);
    Lane::Store(trianglePoint1, _mm_sub_ps(pairs.t1, _mm_mul_ps(n, rT)));
    Lane::Store(capsulePoint1, _mm_add_ps(pairs.s1, _mm_mul_ps(n, r)));
    Lane::Store(trianglePoint2, _mm_sub_ps(pairs.t2, _mm_mul_ps(n, rT)));
    Lane::Store(capsulePoint2, _mm_add_ps(pairs.s2, _mm_mul_ps(n, r)));
    return apart;
}

DOV_BATCH_TEST(SphereTriangleBatchTest, Vector4)
{
    (void)counter;
    const __m128 c = Lane::Load(other);
    const __m128 r = KoMathVPU::SplatW(c);
    const __m128 reach = _mm_add_ps(r, _mm_set1_ps(margin.x));
    const MsRecordTags tags{tag1Other, tag1Mesh, hullWord, tag2Other, tag2Mesh, ShapeKind::Sphere};
    int32_t written = 0;
    ForEachBatchTriangle(batch, enableMask, firstTriangle,
                         [&](int32_t, int32_t index, const BatchTriangle& triangle)
                         {
                             bool footInside;
                             const __m128 t = MsNearestOnTriangle(MsLoad(triangle), c, footInside);
                             const __m128 v = _mm_sub_ps(t, c);
                             if (!Lane::LaneX(Lane::LessEqual(Lane::Dot3(v, v), _mm_mul_ps(reach, reach))))
                                 return;
                             const __m128 n = MsDirection(c, t, triangle);
                             if (MsFilterRejects(n, triangle) || written >= capacity)
                                 return;
                             MsWrite(out[written++], tags, index, n, c, t, r, triangle.word);
                         });
    return written;
}

DOV_BATCH_TEST(CapsuleTriangleBatchTest, CapsuleSegmentForm)
{
    (void)counter;
    const __m128 k = Lane::Load(other.centreRadius);
    const __m128 r = KoMathVPU::SplatW(k);
    const __m128 u = Lane::Load(other.axisHalfLength);
    const __m128 hu = _mm_mul_ps(KoMathVPU::SplatW(u), u);
    const __m128 ends[2] = {_mm_sub_ps(k, hu), _mm_add_ps(k, hu)};
    const float reach = MsX(r) + margin.x;
    const float reachSq = reach * reach;
    const float k2 = VecConst::ParallelCosineSquared.x;
    const float epsilon = VecConst::FloatEpsilon.x;
    const MsRecordTags tags{tag1Other, tag1Mesh, hullWord, tag2Other, tag2Mesh, ShapeKind::Capsule};

    int32_t written = 0;
    ForEachBatchTriangle(
        batch, enableMask, firstTriangle,
        [&](int32_t, int32_t index, const BatchTriangle& triangle)
        {
            const MsCapsulePairs pairs = MsCapsuleStep(MsLoad(triangle), ends, reachSq, k2, epsilon);
            if (!pairs.has1)
                return;
            const __m128 n = MsDirection(pairs.s1, pairs.t1, triangle);
            if (MsFilterRejects(n, triangle))
                return;
            if (written < capacity)
                MsWrite(out[written++], tags, index, n, pairs.s1, pairs.t1, r, triangle.word);
            if (pairs.has2 && written < capacity)
                MsWrite(out[written++], tags, index, n, pairs.s2, pairs.t2, r, triangle.word);
        });
    return written;
}
} // namespace ko::collision
