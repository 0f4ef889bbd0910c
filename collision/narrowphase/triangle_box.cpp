/*
 * Measures how far a triangle is from an oriented box and turns that into an overlap mask or a set
 * of contacts. The two world-space queries carry the vertices into the box frame, where
 * TriangleBoxDistance tries a lone vertex, then the classic separating axes, then the
 * edge-against-corner axes. Axis candidates compete through TbBetter without being normalised.
 * TriangleBoxContacts makes the winning axis a unit world normal and passes it, with the original
 * world vertices, to the box–triangle clip, which fills the contact slots.
 */
#include "collision/narrowphase/triangle_box.h"
#include "collision/narrowphase/box_triangle_clip.h"

#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
namespace
{
// s grows with the axis's length and q with its square, so s·|s| / q ranks axes of different
// lengths without a square root; TbBetter cross-multiplies to avoid the division too.
struct TbCandidate
{
    __m128 axis, s, q;
};

__m128 TbSplat(__m128 v, int lane)
{
    switch (lane)
    {
    case 0:
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    case 1:
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    case 2:
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    default:
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    }
}

// Against this incumbent TbBetter compares −q_C with 0, so even an overlapping axis of negative s
// replaces it once its length passes the tolerance. If nothing does, q stays 0 and tells the
// callers that no axis was usable.
TbCandidate TbEmpty()
{
    return {Lane::Zero(), Lane::Splat(VecConst::MinusOne), Lane::Zero()};
}

// better(I, C, t): C when its length passes t and its normalised separation is strictly greater.
TbCandidate TbBetter(const TbCandidate& incumbent, const TbCandidate& candidate, __m128 t)
{
    // The signed square keeps an overlap ranked below a gap. An incumbent with s = 20, q = 100
    // against a candidate with s = 2, q = 1 gives 400 on both sides: a tie, so the order of the
    // calls decides.
    const __m128 lhs = _mm_mul_ps(Lane::SignedSquare(incumbent.s), candidate.q);
    const __m128 rhs = _mm_mul_ps(Lane::SignedSquare(candidate.s), incumbent.q);
    const __m128 take = Lane::And(_mm_cmpgt_ps(candidate.q, t), Lane::Less(lhs, rhs));
    return {Lane::Select(take, candidate.axis, incumbent.axis), Lane::Select(take, candidate.s, incumbent.s),
            Lane::Select(take, candidate.q, incumbent.q)};
}

// σ(s)·v by s's sign bit.
__m128 TbWithSignOf(__m128 s, __m128 v)
{
    return _mm_xor_ps(v, _mm_and_ps(s, Lane::Load(VecConst::SignMask)));
}

void TbStore(Vector4& outAxis, Vector4& outSeparation, Vector4& outLengthSquared, const TbCandidate& c)
{
    Lane::Store(outAxis, Lane::WithW(c.axis, TbSplat(c.axis, 2)));
    Lane::Store(outSeparation, c.s);
    Lane::Store(outLengthSquared, c.q);
}

TbCandidate TbSat(__m128 p0, __m128 p1, __m128 p2, __m128 h, __m128 tolerance)
{
    const __m128 e20 = _mm_sub_ps(p2, p0), e01 = _mm_sub_ps(p0, p1), e12 = _mm_sub_ps(p1, p2);
    const __m128 hs[3] = {TbSplat(h, 0), TbSplat(h, 1), TbSplat(h, 2)};

    // The normal, turned toward the triangle's side.
    const __m128 n = Lane::Cross3(e20, e01);
    // The vertices share a plane across n, so p0 stands for all three. For a triangle at z = 2
    // with n = (0, 0, 4) and h = 1, np is 8 and the box reaches 4: s = 4, q = 16, a gap of 4/√16 =
    // 1.
    const __m128 np = Lane::Dot3(n, p0);
    const __m128 absN = Lane::Abs(n);
    const __m128 normalReach =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(TbSplat(absN, 0), hs[0]), _mm_mul_ps(TbSplat(absN, 1), hs[1])),
                   _mm_mul_ps(TbSplat(absN, 2), hs[2]));
    const TbCandidate normal{TbWithSignOf(np, n), _mm_sub_ps(Lane::Abs(np), normalReach), Lane::Dot3(n, n)};

    TbCandidate groups[3];
    const __m128 unit[3] = {_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(0, 0, 1, 0)};
    for (int g = 0; g < 3; ++g)
    {
        const __m128 c0 = TbSplat(p0, g), c1 = TbSplat(p1, g), c2 = TbSplat(p2, g);
        // The coordinate of largest magnitude picks the side; earlier vertices only when strictly larger.
        const __m128 pick01 = Lane::Select(_mm_cmpgt_ps(Lane::Abs(c0), Lane::Abs(c1)), c0, c1);
        const __m128 pick = Lane::Select(_mm_cmpgt_ps(Lane::Abs(pick01), Lane::Abs(c2)), pick01, c2);
        // Coordinates 3, 3, 9 pick the positive side and give 3 − h; coordinates −1, 1, 0 straddle
        // the centre and give −1 − h, an overlap.
        const __m128 least =
            _mm_min_ps(_mm_min_ps(TbWithSignOf(pick, c0), TbWithSignOf(pick, c1)), TbWithSignOf(pick, c2));
        const TbCandidate face{TbWithSignOf(pick, unit[g]), _mm_sub_ps(least, hs[g]),
                               Lane::Splat(VecConst::One)};

        // Edge × axis g: the two distinct projections are the opposite vertex's and an edge end's.
        auto edge = [&](__m128 e, __m128 opposite, __m128 end)
        {
            // a is perpendicular to e, so both ends of the edge project alike and one is enough.
            // The projection of larger magnitude sets the direction, which makes the other the
            // least. Component g of a is zero, so only u and v add to the box's reach.
            const __m128 a = Lane::Cross3(e, unit[g]);
            const __m128 po = Lane::Dot3(a, opposite), pe = Lane::Dot3(a, end);
            const __m128 useOpposite = Lane::Not(Lane::Less(Lane::Abs(po), Lane::Abs(pe)));
            const __m128 sign = Lane::Select(useOpposite, po, pe);
            const __m128 other = Lane::Select(useOpposite, pe, po);
            const __m128 absA = Lane::Abs(a);
            const int u = (g + 1) % 3, v = (g + 2) % 3;
            const __m128 reach =
                _mm_add_ps(_mm_mul_ps(TbSplat(absA, u), hs[u]), _mm_mul_ps(TbSplat(absA, v), hs[v]));
            return TbCandidate{TbWithSignOf(sign, a), _mm_sub_ps(TbWithSignOf(sign, other), reach),
                               Lane::Dot3(a, a)};
        };
        const __m128 t = TbSplat(tolerance, g);
        // Ties keep the first argument, so this nesting is part of the result. The face enters
        // unchecked and meets a tolerance only in the later rounds. If e12 runs along axis g, its
        // zero product holds its place over e01's, but e01's is then just the reverse of e20's,
        // which still competes.
        groups[g] = TbBetter(TbBetter(face, edge(e20, p1, p2), t),
                             TbBetter(edge(e12, p0, p1), edge(e01, p2, p0), t), t);
    }

    // An exact tie goes to the normal, then to group y, z and x in that order. The last call takes
    // the tolerance unsplatted, so with unequal lanes the output lanes may come from different
    // candidates.
    const TbCandidate t1 = TbBetter(TbEmpty(), normal, TbSplat(tolerance, 3));
    const TbCandidate t2 = TbBetter(t1, groups[1], TbSplat(tolerance, 1));
    const TbCandidate t3 = TbBetter(groups[2], groups[0], TbSplat(tolerance, 0));
    return TbBetter(t2, t3, tolerance);
}

// For each edge, finds the box corner nearest the edge's line and tries the offset from that
// corner to the line as a separating axis. The extents have to be splats, since the corner signs
// are applied lane by lane.
TbCandidate TbCornerSat(__m128 p0, __m128 p1, __m128 p2, __m128 hx, __m128 hy, __m128 hz, __m128 tolerance)
{
    // The four corners (hx, ∓hy, ∓hz) in the lanes, as all-x, all-y, all-z; with their negations
    // they are all eight.
    const __m128 cx = hx;
    const __m128 cy = _mm_mul_ps(hy, _mm_setr_ps(-1, 1, -1, 1));
    const __m128 cz = _mm_mul_ps(hz, _mm_setr_ps(-1, -1, 1, 1));

    TbCandidate best = TbEmpty();
    const __m128 bases[3] = {p0, p1, p2};
    const __m128 edges[3] = {_mm_sub_ps(p2, p0), _mm_sub_ps(p0, p1), _mm_sub_ps(p1, p2)};
    const __m128 others[3] = {p1, p2, p0};
    for (int i = 0; i < 3; ++i)
    {
        const __m128 e = edges[i], base = bases[i];
        const __m128 ee = Lane::Dot3(e, e);
        const __m128 ex = TbSplat(e, 0), ey = TbSplat(e, 1), ez = TbSplat(e, 2);
        // perp(p) = (e·e)·p − (e·p)·e, for the base (one vector) and the corners (lanes).
        const __m128 perpBase = _mm_sub_ps(_mm_mul_ps(ee, base), _mm_mul_ps(Lane::Dot3(e, base), e));
        const __m128 ec = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ez, cz), _mm_mul_ps(ey, cy)), _mm_mul_ps(ex, cx));
        const __m128 px = _mm_sub_ps(_mm_mul_ps(ee, cx), _mm_mul_ps(ec, ex));
        const __m128 py = _mm_sub_ps(_mm_mul_ps(ee, cy), _mm_mul_ps(ec, ey));
        const __m128 pz = _mm_sub_ps(_mm_mul_ps(ee, cz), _mm_mul_ps(ec, ez));
        const __m128 bx = TbSplat(perpBase, 0), by = TbSplat(perpBase, 1), bz = TbSplat(perpBase, 2);
        // perp is linear, so the offset from corner c to the line, scaled by e·e, is perp(base) −
        // perp(c). That is minus; plus belongs to the corner −c.
        const __m128 plusX = _mm_add_ps(bx, px), plusY = _mm_add_ps(by, py), plusZ = _mm_add_ps(bz, pz);
        const __m128 minusX = _mm_sub_ps(bx, px), minusY = _mm_sub_ps(by, py), minusZ = _mm_sub_ps(bz, pz);
        auto lengthSq = [](__m128 x, __m128 y, __m128 z)
        { return _mm_add_ps(_mm_add_ps(_mm_mul_ps(z, z), _mm_mul_ps(y, y)), _mm_mul_ps(x, x)); };
        const __m128 keepPlus = Lane::Less(lengthSq(plusX, plusY, plusZ), lengthSq(minusX, minusY, minusZ));
        const __m128 nx = Lane::Select(keepPlus, plusX, minusX);
        const __m128 ny = Lane::Select(keepPlus, plusY, minusY);
        const __m128 nz = Lane::Select(keepPlus, plusZ, minusZ);
        const Vector4 lx = Lane::ToVector4(nx), ly = Lane::ToVector4(ny), lz = Lane::ToVector4(nz);
        const Vector4 ll = Lane::ToVector4(lengthSq(nx, ny, nz));
        // x against z and y against w, the second winning ties; then the two winners likewise.
        const int xz = ll.x < ll.z ? 0 : 2;
        const int yw = ll.y < ll.w ? 1 : 3;
        const float* lens = &ll.x;
        const int lane = lens[xz] < lens[yw] ? xz : yw;
        const __m128 n = _mm_setr_ps((&lx.x)[lane], (&ly.x)[lane], (&lz.x)[lane], 0.0f);

        const __m128 absN = Lane::Abs(n);
        const __m128 reach =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(TbSplat(absN, 0), hx), _mm_mul_ps(TbSplat(absN, 1), hy)),
                       _mm_mul_ps(TbSplat(absN, 2), hz));
        // n is perpendicular to the edge, so base speaks for both its ends, and others[i] is the
        // opposite vertex. With extents of 1, an edge (1, 2, 0) at z = 2 passing straight above a
        // corner gives n = (0, 0, 5), projection 10 and reach 5: s = 5, q = 25.
        const __m128 least = _mm_min_ps(Lane::Dot3(n, base), Lane::Dot3(n, others[i]));
        best = TbBetter(best, TbCandidate{n, _mm_sub_ps(least, reach), Lane::Dot3(n, n)}, tolerance);
    }
    return best;
}

// The axes must be unit and mutually perpendicular; otherwise lengths measured in this frame would
// not be world lengths.
__m128 TbToBoxFrame(__m128 p, __m128 centre, __m128 x, __m128 y, __m128 z)
{
    const __m128 w = _mm_sub_ps(p, centre);
    const Vector4 c{_mm_cvtss_f32(Lane::Dot3(w, x)), _mm_cvtss_f32(Lane::Dot3(w, y)),
                    _mm_cvtss_f32(Lane::Dot3(w, z)), 0};
    return Lane::Load(c);
}
} // namespace

void TriangleBoxSat(Vector4& outAxis, Vector4& outSeparation, Vector4& outLengthSquared, const Vector4& p0,
                    const Vector4& p1, const Vector4& p2, const Vector4& halfExtents,
                    const Vector4& tolerance)
{
    TbStore(outAxis, outSeparation, outLengthSquared,
            TbSat(Lane::Load(p0), Lane::Load(p1), Lane::Load(p2), Lane::Load(halfExtents),
                  Lane::Load(tolerance)));
}

void TriangleEdgeBoxCornerSat(Vector4& outAxis, Vector4& outSeparation, Vector4& outLengthSquared,
                              const Vector4& p0, const Vector4& p1, const Vector4& p2, const Vector4& extentX,
                              const Vector4& extentY, const Vector4& extentZ, const Vector4& tolerance)
{
    TbStore(outAxis, outSeparation, outLengthSquared,
            TbCornerSat(Lane::Load(p0), Lane::Load(p1), Lane::Load(p2), Lane::Load(extentX),
                        Lane::Load(extentY), Lane::Load(extentZ), Lane::Load(tolerance)));
}

void TriangleBoxDistance(Vector4& outAxis, Vector4& outSeparation, Vector4& outLengthSquared,
                         const Vector4& p0, const Vector4& p1, const Vector4& p2, const Vector4& extentX,
                         const Vector4& extentY, const Vector4& extentZ, const Vector4& tolerances,
                         const Vector4& epsilon)
{
    const __m128 p[3] = {Lane::Load(p0), Lane::Load(p1), Lane::Load(p2)};
    const __m128 hx = Lane::Load(extentX), hy = Lane::Load(extentY), hz = Lane::Load(extentZ);
    const __m128 h = _mm_setr_ps(_mm_cvtss_f32(hx), _mm_cvtss_f32(hy), _mm_cvtss_f32(hz), 0.0f);
    const float eps = epsilon.x;

    // A vertex whose nearest box point lies in its region, far enough away, decides alone.
    for (int i = 0; i < 3; ++i)
    {
        // Clamping the vertex to the extents gives the nearest box point, and q runs from there to
        // the vertex. When both edges lead away along q, the rest of the triangle lies further
        // out. A vertex inside the box has q = 0 and fails the strict test, as does a triangle
        // shrunk to a point.
        const __m128 q = _mm_sub_ps(p[i], _mm_min_ps(h, _mm_max_ps(Lane::Negate(h), p[i])));
        const __m128 next = _mm_sub_ps(p[(i + 1) % 3], p[i]), prev = _mm_sub_ps(p[(i + 2) % 3], p[i]);
        if (!(_mm_cvtss_f32(Lane::Dot3(q, next)) > 0.0f && _mm_cvtss_f32(Lane::Dot3(q, prev)) > 0.0f))
            continue;
        const __m128 qq = Lane::Dot3(q, q);
        if (_mm_cvtss_f32(qq) >= eps)
        {
            // With s and L both q·q, s/√L is the plain distance: (2, 2, 2) against extents of 1
            // gives 3/√3 = √3.
            TbStore(outAxis, outSeparation, outLengthSquared,
                    TbCandidate{Lane::WithW(q, Lane::Zero()), qq, qq});
            return;
        }
        // Two vertices cannot both be strictly nearest, so the others are not tried; this one is
        // too close for its offset to serve, and the axis phases take over.
        break;
    }

    TbCandidate result = TbSat(p[0], p[1], p[2], h, Lane::Load(tolerances));
    // The classic axes settle whether the shapes overlap but can understate the gap between an
    // edge and a corner, so the corner axes run only when there is a gap to refine.
    if (!(_mm_cvtss_f32(result.s) < eps))
    {
        const TbCandidate corner = TbCornerSat(p[0], p[1], p[2], hx, hy, hz, _mm_set1_ps(eps));
        const float s = _mm_cvtss_f32(result.s), L = _mm_cvtss_f32(result.q);
        const float s2 = _mm_cvtss_f32(corner.s), L2 = _mm_cvtss_f32(corner.q);
        // Unlike in TbBetter, a tie goes to the later candidate, the corner axis. An empty corner
        // result has s2 = −1 and L2 = 0, which turns this into −L < 0 and keeps the classic axis.
        const bool keepClassic = s2 * (s2 < 0 ? -s2 : s2) * L < s * (s < 0 ? -s : s) * L2;
        if (!keepClassic)
            result = corner;
    }
    TbStore(outAxis, outSeparation, outLengthSquared, result);
}

bool TriangleBoxWithinReach(const Vector4& separation, const Vector4& lengthSquared, float reach,
                            float epsilon)
{
    const float s = separation.x, L = lengthSquared.x;
    if (L < epsilon)
        return false;
    // A negative s passes at any reach. With s = L = 3, a reach of 1.8 gives 9 ≤ 9.72 and is
    // within; 1.5 gives 9 > 6.75 and is not.
    return !(s * (s < 0 ? -s : s) > reach * reach * L);
}

Vector4& TriangleBoxOverlap(Vector4& result, const Vector4& p0, const Vector4& p1, const Vector4& p2,
                            const Vector4& triangleRadius, const Vector4& boxCentre, const Vector4& boxAxisX,
                            const Vector4& boxAxisY, const Vector4& boxAxisZ, const Vector4& extentX,
                            const Vector4& extentY, const Vector4& extentZ, const Vector4& boxRadius,
                            const Vector4& margin, const Vector4& tolerances, const Vector4& epsilon)
{
    const __m128 c = Lane::Load(boxCentre);
    const __m128 x = Lane::Load(boxAxisX), y = Lane::Load(boxAxisY), z = Lane::Load(boxAxisZ);
    const Vector4 q0 = Lane::ToVector4(TbToBoxFrame(Lane::Load(p0), c, x, y, z));
    const Vector4 q1 = Lane::ToVector4(TbToBoxFrame(Lane::Load(p1), c, x, y, z));
    const Vector4 q2 = Lane::ToVector4(TbToBoxFrame(Lane::Load(p2), c, x, y, z));
    Vector4 axis, s, L;
    TriangleBoxDistance(axis, s, L, q0, q1, q2, extentX, extentY, extentZ, tolerances, epsilon);
    const float reach = boxRadius.x + (triangleRadius.x + margin.x);
    const bool within = TriangleBoxWithinReach(s, L, reach, epsilon.x);
    Lane::Store(result, within ? Lane::Load(VecConst::AllBits) : Lane::Zero());
    return result;
}

Vector4& TriangleBoxContacts(Vector4& result, Vector4& normal, Vector4& mask0, Vector4& onTriangle0,
                             Vector4& onBox0, Vector4& mask1, Vector4& onTriangle1, Vector4& onBox1,
                             Vector4& mask2, Vector4& onTriangle2, Vector4& onBox2, Vector4& mask3,
                             Vector4& onTriangle3, Vector4& onBox3, Vector4& mask4, Vector4& onTriangle4,
                             Vector4& onBox4, Vector4& mask5, Vector4& onTriangle5, Vector4& onBox5,
                             Vector4& mask6, Vector4& onTriangle6, Vector4& onBox6, const Vector4& p0,
                             const Vector4& p1, const Vector4& p2, const Vector4& triangleRadius,
                             const Vector4& boxCentre, const Vector4& boxAxisX, const Vector4& boxAxisY,
                             const Vector4& boxAxisZ, const Vector4& extentX, const Vector4& extentY,
                             const Vector4& extentZ, const Vector4& boxRadius, const Vector4& margin,
                             const Vector4& tau, const Vector4& tolerance, const Vector4& clipEpsilon)
{
    const __m128 c = Lane::Load(boxCentre);
    const __m128 x = Lane::Load(boxAxisX), y = Lane::Load(boxAxisY), z = Lane::Load(boxAxisZ);
    const Vector4 q0 = Lane::ToVector4(TbToBoxFrame(Lane::Load(p0), c, x, y, z));
    const Vector4 q1 = Lane::ToVector4(TbToBoxFrame(Lane::Load(p1), c, x, y, z));
    const Vector4 q2 = Lane::ToVector4(TbToBoxFrame(Lane::Load(p2), c, x, y, z));
    Vector4 axis, s, L;
    TriangleBoxDistance(axis, s, L, q0, q1, q2, extentX, extentY, extentZ, tolerance, tolerance);
    const float epsilon = tolerance.x;
    // Tested ahead of the reach check, which also refuses L < epsilon, so that a refusal there can
    // only mean too far.
    if (L.x < epsilon)
    {
        Lane::Store(result, Lane::Zero());
        return result;
    }
    Lane::Store(result, Lane::Load(VecConst::AllBits));
    // The same terms grouped as in TriangleBoxOverlap, so both queries round alike at the
    // boundary.
    const float reach = (triangleRadius.x + margin.x) + boxRadius.x;
    if (!TriangleBoxWithinReach(s, L, reach, epsilon))
    {
        Vector4* masks[BoxTriangleClipSlots::kSlots] = {&mask0, &mask1, &mask2, &mask3,
                                                        &mask4, &mask5, &mask6};
        for (Vector4* m : masks)
            Lane::Store(*m, Lane::Zero());
        return result;
    }
    // The box-frame axis turned into the world, made unit.
    const __m128 a = Lane::Load(axis);
    __m128 n = _mm_mul_ps(KoMathVPU::SplatX(a), x);
    n = _mm_add_ps(n, _mm_mul_ps(KoMathVPU::SplatY(a), y));
    n = _mm_add_ps(n, _mm_mul_ps(KoMathVPU::SplatZ(a), z));
    // Orthonormal box axes keep the squared length at L, so 1/√L makes the vector unit. It has to
    // be stored before the clip call, which is handed normal.
    Lane::Store(normal, _mm_mul_ps(n, Lane::ReciprocalSqrtAdd(Lane::Load(L))));
    BoxTriangleFeatureClip(mask0, onTriangle0, onBox0, mask1, onTriangle1, onBox1, mask2, onTriangle2, onBox2,
                           mask3, onTriangle3, onBox3, mask4, onTriangle4, onBox4, mask5, onTriangle5, onBox5,
                           mask6, onTriangle6, onBox6, normal, p0, p1, p2, triangleRadius, boxCentre,
                           boxAxisX, boxAxisY, boxAxisZ, extentX, extentY, extentZ, boxRadius, tau,
                           clipEpsilon);
    return result;
}
} // namespace ko::collision
