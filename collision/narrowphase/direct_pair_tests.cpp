// The sphere–box, sphere–capsule and capsule–capsule tests: closed-form closest points written
// straight into the output, no writer and no manifold.
#include "collision/narrowphase/capsule_capsule.h"
#include "collision/narrowphase/direct_record.h"
#include "collision/narrowphase/pair_tests.h"

namespace ko::collision
{
namespace
{
__m128 DirectSplatX(float f)
{
    return _mm_set1_ps(f);
}

// A unit vector perpendicular to the unit axis u, by a fixed rule: u crossed with the world axis
// u leans on least (X, then Y, then Z on ties). Used where the geometry leaves no direction: a
// sphere centre on a capsule's core, collinear capsule cores.
__m128 DirectPerpendicular(__m128 u)
{
    const Vector4 a = Lane::ToVector4(Lane::Abs(u));
    __m128 world;
    if (a.x <= a.y && a.x <= a.z)
        world = _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f);
    else if (a.y <= a.z)
        world = _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f);
    else
        world = _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f);
    const __m128 c = Lane::Cross3(u, world);
    return _mm_mul_ps(c, Lane::ReciprocalSqrtSplit(Lane::Dot3(c, c)));
}

// Lane mask of v's sign bit.
__m128 DirectSignSet(__m128 v)
{
    return _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(v), 31));
}

// s with the sign of v.
__m128 DirectCopySign(__m128 s, __m128 v)
{
    const __m128 sign = Lane::Load(VecConst::SignMask);
    return _mm_or_ps(_mm_andnot_ps(sign, s), _mm_and_ps(sign, v));
}
} // namespace

DOV_TWO_VIEW_TEST(SphereBoxTest, Vector4, ShapeInstance)
{
    (void)counter;
    const __m128 c = Lane::Load(first);
    const __m128 rS = KoMathVPU::SplatW(c);
    const Vector4* rows = second.transform.rows;
    const __m128 axes[3] = {Lane::Load(rows[0]), Lane::Load(rows[1]), Lane::Load(rows[2])};
    const __m128 p = Lane::Load(rows[3]);
    const Vector4& dims = second.dimensions;
    const __m128 extents[3] = {DirectSplatX(dims.x), DirectSplatX(dims.y), DirectSplatX(dims.z)};
    const __m128 rB = DirectSplatX(dims.w);

    // The box centre seen from the sphere centre, in box axes, and its clamp to the sharp box.
    const __m128 d = _mm_sub_ps(p, c);
    __m128 dk[3], qk[3], ok[3];
    for (int k = 0; k < 3; ++k)
    {
        dk[k] = Lane::Dot3(d, axes[k]);
        qk[k] = _mm_min_ps(extents[k], _mm_max_ps(Lane::Negate(extents[k]), dk[k]));
        ok[k] = _mm_sub_ps(dk[k], qk[k]);
    }
    const __m128 distSq =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(ok[0], ok[0]), _mm_mul_ps(ok[1], ok[1])), _mm_mul_ps(ok[2], ok[2]));
    const __m128 reach = _mm_add_ps(_mm_add_ps(Lane::Load(margin), rB), rS);
    if (!Lane::LaneX(Lane::LessEqual(distSq, _mm_mul_ps(reach, reach))) || capacity < 1)
        return 0;

    // Outside: toward the nearest point of the sharp box.
    const __m128 toward = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ok[0], axes[0]), _mm_mul_ps(ok[1], axes[1])),
                                     _mm_mul_ps(ok[2], axes[2]));
    const __m128 nOutside = _mm_mul_ps(toward, Lane::ReciprocalSqrtSplit(Lane::Dot3(toward, toward)));
    const __m128 coreOutside =
        _mm_sub_ps(p, _mm_add_ps(_mm_add_ps(_mm_mul_ps(qk[0], axes[0]), _mm_mul_ps(qk[1], axes[1])),
                                 _mm_mul_ps(qk[2], axes[2])));

    // Inside (or on the sharp box): out through the face of least depth, X, then Y, then Z.
    __m128 depth[3];
    for (int k = 0; k < 3; ++k)
        depth[k] = _mm_sub_ps(extents[k], Lane::Abs(qk[k]));
    const __m128 faceX = Lane::And(Lane::Less(depth[0], depth[2]), Lane::Less(depth[0], depth[1]));
    const __m128 faceY = Lane::AndNot(faceX, Lane::Less(depth[1], depth[2]));
    const __m128 faceZ = Lane::Not(Lane::Or(faceX, faceY));
    const __m128 faces[3] = {faceX, faceY, faceZ};
    __m128 nInside = Lane::Zero();
    __m128 pushed = Lane::Zero();
    for (int k = 0; k < 3; ++k)
    {
        const __m128 signedAxis = Lane::Select(DirectSignSet(dk[k]), Lane::Negate(axes[k]), axes[k]);
        nInside = Lane::Select(faces[k], signedAxis, nInside);
        const __m128 kk = Lane::Select(faces[k], DirectCopySign(extents[k], qk[k]), qk[k]);
        pushed = k == 0 ? _mm_mul_ps(kk, axes[0]) : _mm_add_ps(pushed, _mm_mul_ps(kk, axes[k]));
    }
    const __m128 coreInside = _mm_sub_ps(p, pushed);

    const __m128 outside = _mm_cmpgt_ps(distSq, Lane::Load(VecConst::FloatEpsilon));
    const __m128 n = Lane::Select(outside, nOutside, nInside);
    const __m128 core = Lane::Select(outside, coreOutside, coreInside);
    WriteDirectRecord(out[0], Lane::Negate(n), _mm_add_ps(c, _mm_mul_ps(n, rS)),
                      _mm_sub_ps(core, _mm_mul_ps(n, rB)), tag1First, tag1Second, tag2First, tag2Second,
                      ShapeKind::Sphere, ShapeKind::Box);
    return 1;
}

DOV_TWO_VIEW_TEST(SphereCapsuleTest, Vector4, CapsuleSegmentForm)
{
    (void)counter;
    const __m128 c = Lane::Load(first);
    const __m128 rS = KoMathVPU::SplatW(c);
    const __m128 k = Lane::Load(second.centreRadius);
    const __m128 rC = KoMathVPU::SplatW(k);
    const __m128 u = Lane::Load(second.axisHalfLength);
    const __m128 h = KoMathVPU::SplatW(u);

    const __m128 t = _mm_min_ps(h, _mm_max_ps(Lane::Negate(h), Lane::Dot3(_mm_sub_ps(c, k), u)));
    const __m128 q = _mm_add_ps(k, _mm_mul_ps(t, u));
    const __m128 v = _mm_sub_ps(q, c);
    const __m128 distSq = Lane::Dot3(v, v);
    const __m128 reach = _mm_add_ps(_mm_add_ps(rC, rS), Lane::Load(margin));
    if (!Lane::LaneX(Lane::LessEqual(distSq, _mm_mul_ps(reach, reach))) || capacity < 1)
        return 0;

    // A centre on the core has no direction toward it; any perpendicular pushes apart fully.
    const __m128 n = Lane::LaneX(_mm_cmpgt_ps(distSq, Lane::Load(VecConst::Tiny)))
                         ? _mm_mul_ps(v, Lane::ReciprocalSqrtSplit(distSq))
                         : DirectPerpendicular(u);
    WriteDirectRecord(out[0], n, _mm_sub_ps(q, _mm_mul_ps(n, rC)), _mm_add_ps(c, _mm_mul_ps(n, rS)),
                      tag1Second, tag1First, tag2Second, tag2First, ShapeKind::Capsule, ShapeKind::Sphere);
    return 1;
}

DOV_TWO_VIEW_TEST(CapsuleCapsuleTest, CapsuleSegmentForm, CapsuleSegmentForm)
{
    (void)counter;
    if (capacity < 1)
        return 0;
    const Vector4& cA = first.centreRadius;
    const Vector4& uA = first.axisHalfLength;
    const Vector4& cB = second.centreRadius;
    const Vector4& uB = second.axisHalfLength;
    const Vector4 hA{uA.w, uA.w, uA.w, uA.w}, rA{cA.w, cA.w, cA.w, cA.w};
    const Vector4 hB{uB.w, uB.w, uB.w, uB.w}, rB{cB.w, cB.w, cB.w, cB.w};

    // The contact's own tolerance is as small as a length can be: a normal it still marks invalid
    // is never written.
    Vector4 valid, normal, touching, pointA, pointB, secondPair, pointA2, pointB2;
    CapsuleCapsuleContact(valid, normal, touching, pointA, pointB, secondPair, pointA2, pointB2, cA, uA, hA,
                          rA, cB, uB, hB, rB, margin, VecConst::ParallelCosineSquared, VecConst::Tiny);

    auto write = [&](int32_t slot, __m128 n, const Vector4& p1, const Vector4& p2)
    {
        WriteDirectRecord(out[slot], n, Lane::Load(p1), Lane::Load(p2), tag1First, tag1Second, tag2First,
                          tag2Second, ShapeKind::Capsule, ShapeKind::Capsule);
    };

    int32_t written = 0;
    if (Lane::LaneX(Lane::Load(valid)))
    {
        if (Lane::LaneX(Lane::Load(touching)))
            write(written++, Lane::Load(normal), pointA, pointB);
        if (Lane::LaneX(Lane::Load(secondPair)) && written < capacity)
            write(written++, Lane::Load(normal), pointA2, pointB2);
        return written;
    }

    // Collinear cores that meet have no normal between them. Rather than let them pass through
    // each other, push them apart sideways at both ends of their common stretch, the full depth of
    // both radii.
    const __m128 axisA = Lane::Load(uA);
    const __m128 axisB = Lane::Load(uB);
    const __m128 cross = Lane::Cross3(axisA, axisB);
    const float oneMinusTau = 1.0f - VecConst::ParallelCosineSquared.x;
    if (!(_mm_cvtss_f32(Lane::Dot3(cross, cross)) < oneMinusTau))
        return 0;
    const __m128 k = Lane::Dot3(axisA, axisB);
    const __m128 d = _mm_sub_ps(Lane::Load(cA), Lane::Load(cB));
    const __m128 a = Lane::Dot3(axisA, d);
    const __m128 b = Lane::Dot3(axisB, d);
    const __m128 absK = Lane::Abs(k);
    const __m128 signK = _mm_and_ps(k, Lane::Load(VecConst::SignMask));
    const __m128 e = _mm_xor_ps(axisB, signK); // B's axis turned to agree with A's
    const __m128 sB = _mm_xor_ps(b, signK);
    const __m128 hAv = Lane::Load(hA), hBv = Lane::Load(hB);
    const __m128 s1 = _mm_max_ps(Lane::Negate(hAv), _mm_sub_ps(_mm_mul_ps(Lane::Negate(hBv), absK), a));
    const __m128 s2 = _mm_min_ps(hAv, _mm_sub_ps(_mm_mul_ps(hBv, absK), a));
    const __m128 t1 = _mm_max_ps(Lane::Negate(hBv), _mm_add_ps(_mm_mul_ps(Lane::Negate(hAv), absK), sB));
    const __m128 t2 = _mm_min_ps(hBv, _mm_add_ps(_mm_mul_ps(hAv, absK), sB));
    const float reach = margin.x + cA.w + cB.w;
    if (!(_mm_cvtss_f32(s1) <= _mm_cvtss_f32(s2)) || !(reach > 0.0f))
        return 0;
    const __m128 n = DirectPerpendicular(axisA);
    const __m128 centreA = Lane::Load(cA), centreB = Lane::Load(cB);
    const __m128 radiusA = Lane::Load(rA), radiusB = Lane::Load(rB);
    auto onA = [&](__m128 s) {
        return Lane::ToVector4(_mm_sub_ps(_mm_add_ps(centreA, _mm_mul_ps(s, axisA)), _mm_mul_ps(radiusA, n)));
    };
    auto onB = [&](__m128 t)
    { return Lane::ToVector4(_mm_add_ps(_mm_add_ps(centreB, _mm_mul_ps(t, e)), _mm_mul_ps(radiusB, n))); };
    write(written++, n, onA(s1), onB(t1));
    if (written < capacity)
        write(written++, n, onA(s2), onB(t2));
    return written;
}
} // namespace ko::collision
