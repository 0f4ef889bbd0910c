// Whether a point lies over a hull face (the prism of its edge planes), the touch of a point in a
// face's slab, and a sphere swept or a ray cast against the capsules about a face's edges.
#include "collision/hulls/convex_hull.h"
#include "collision/hulls/lane_operations.h"
#include "collision/primitives/collision_constants.h"

namespace ko::collision
{
namespace
{
using namespace Lane;

bool FaceTestLaneXLess(__m128 a, __m128 b)
{
    return LaneX(_mm_cmplt_ps(a, b));
}

// Every edge plane of f passes q (moved back by offset): (edge x axis).(q - tail - offset) is
// not below -tolerance. With crossAxisFirst the plane normal is axis x edge instead.
bool FaceTestPrism(const ConvexHull& hull, uint32_t f, __m128 q, __m128 axis, __m128 offset, __m128 tolerance,
                   bool axisFirst)
{
    const uint32_t h0 = hull.faceEdges.Get()[f];
    if (h0 == kNoIndex)
        return true;
    const __m128 limit = Negate(tolerance);
    uint32_t h = h0;
    do
    {
        const __m128 dir = Load(hull.Dir(h));
        const __m128 c = axisFirst ? Cross3(axis, dir) : Cross3(dir, axis);
        const __m128 tail = _mm_add_ps(Load(hull.Position(hull.Tail(h))), offset);
        const __m128 delta = Dot3(c, _mm_sub_ps(q, tail));
        if (LaneX(_mm_cmpgt_ps(limit, delta)))
            return false;
        h = hull.Next(h);
    } while (h != h0);
    return true;
}

// The state takes t when it is empty or holds a strictly greater t.
bool FaceTestTakes(uint8_t found, const Vector4& stored, __m128 t)
{
    return found == 0 || LaneX(_mm_cmpgt_ps(Load(stored), t));
}

// What the segment and ray forms share about one edge capsule.
struct FaceEdgeHit
{
    __m128 t;
    __m128 nearest; // X: the edge point the contact normal points away from
};

// The capsule of radius r about half-edge h against the path o + t*D. With segment the path is
// the segment (t in [0, 1], D = q - o); otherwise D is a unit direction and t a distance.
bool FaceTestEdgeCapsule(const ConvexHull& hull, uint32_t h, __m128 o, __m128 D, __m128 r, __m128 parallel,
                         bool segment, FaceEdgeHit& hit)
{
    const __m128 zero = Zero();
    const __m128 half = Load(VecConst::Half);
    const __m128 a = Load(hull.Position(hull.Tail(h)));
    const __m128 b = Load(hull.Position(hull.Head(h)));
    const __m128 e = _mm_sub_ps(b, a);
    const __m128 ee = Dot3(e, e);
    const __m128 halfLength = _mm_mul_ps(half, _mm_sqrt_ps(ee));
    const __m128 u = _mm_mul_ps(e, ReciprocalSqrtAdd(ee));
    const __m128 mid = _mm_mul_ps(half, _mm_add_ps(a, b));
    const __m128 w = _mm_sub_ps(o, mid);
    const __m128 c = Cross3(D, u);
    const __m128 cc = Dot3(c, c);
    const __m128 rr = _mm_mul_ps(r, r);

    __m128 nearest;
    if (LaneX(_mm_cmpgt_ps(cc, parallel)))
    {
        const __m128 g = Dot3(Cross3(u, w), c);
        const __m128 cw = Dot3(c, w);
        const __m128 cw2 = _mm_mul_ps(cw, cw);
        const __m128 rcc = _mm_mul_ps(rr, cc);
        const __m128 disc = _mm_sub_ps(rcc, cw2);
        if (!LaneX(_mm_cmple_ps(cw2, rcc)))
            return false;
        if (segment)
        {
            // Only cylinders entered by t = 1 and left after t = 0.
            const __m128 x = _mm_max_ps(_mm_sub_ps(g, cc), Negate(g));
            if (!LaneX(_mm_cmple_ps(SignedSquare(x), disc)))
                return false;
        }
        __m128 t = _mm_mul_ps(_mm_sub_ps(g, _mm_sqrt_ps(disc)), ReciprocalOnce(cc));
        if (segment)
            t = _mm_max_ps(zero, t);
        const __m128 sigma = Dot3(_mm_add_ps(_mm_mul_ps(t, D), w), u);
        nearest = _mm_add_ps(_mm_mul_ps(Simd::Clamp(sigma, Negate(halfLength), halfLength), u), mid);
        if (LaneX(_mm_cmple_ps(Abs(sigma), halfLength)))
        {
            hit = {t, nearest};
            return true;
        }
    }
    else
    {
        // The path runs along the edge: only the end nearest o can be met.
        nearest = _mm_add_ps(_mm_mul_ps(Simd::Clamp(Dot3(w, u), Negate(halfLength), halfLength), u), mid);
    }

    const __m128 toCentre = _mm_sub_ps(nearest, o);
    if (segment)
    {
        const __m128 k = ReciprocalOnce(Dot3(D, D));
        const __m128 p = _mm_mul_ps(Dot3(toCentre, D), k);
        const __m128 off = _mm_sub_ps(_mm_mul_ps(p, D), toCentre);
        const __m128 disc = _mm_mul_ps(_mm_sub_ps(rr, Dot3(off, off)), k);
        const __m128 x = _mm_max_ps(_mm_sub_ps(p, Load(VecConst::One)), Negate(p));
        if (!FaceTestLaneXLess(SignedSquare(x), disc) || !FaceTestLaneXLess(zero, disc))
            return false;
        hit = {_mm_max_ps(zero, _mm_sub_ps(p, _mm_sqrt_ps(disc))), nearest};
        return true;
    }
    const __m128 p = Dot3(toCentre, D);
    const __m128 off = _mm_sub_ps(_mm_mul_ps(p, D), toCentre);
    const __m128 disc = _mm_sub_ps(rr, Dot3(off, off));
    if (!FaceTestLaneXLess(zero, disc))
        return false;
    hit = {_mm_max_ps(zero, _mm_sub_ps(p, _mm_sqrt_ps(disc))), nearest};
    return true;
}

// Calls visit(h) for every half-edge of f's loop, h0 first: the walk starts at prev(h0) and
// handles the half-edge after each step. False when the loop is a single half-edge.
template <class Visit> bool FaceTestEachEdge(const ConvexHull& hull, uint32_t f, Visit visit)
{
    const uint32_t h0 = hull.faceEdges.Get()[f];
    if (h0 == kNoIndex)
        return false;
    const uint32_t first = hull.Prev(h0);
    if (first == h0)
        return false;
    uint32_t s = first;
    do
    {
        s = hull.Next(s);
        visit(s);
    } while (s != first);
    return true;
}
} // namespace

bool ConvexHull::IsPointInFacePrism(const ConvexHull* hull, uint32_t f, const Vector4& q, const Vector4& a,
                                    const Vector4& tolerance)
{
    return FaceTestPrism(*hull, f, Load(q), Load(a), Zero(), Load(tolerance), false);
}

bool ConvexHull::IsPointInOffsetFacePrism(const ConvexHull* hull, uint32_t f, const Vector4& o,
                                          const Vector4& q, const Vector4& a, const Vector4& s,
                                          const Vector4& tolerance)
{
    return FaceTestPrism(*hull, f, Load(q), Load(a), _mm_mul_ps(Load(o), Load(s)), Load(tolerance), false);
}

void ConvexHull::AcceptOffsetFaceHit(Vector4& outT, uint8_t& found, const ConvexHull* hull, uint32_t f,
                                     const Vector4& o, const Vector4& b, const Vector4& d, const Vector4& t,
                                     const Vector4& s, const Vector4& tolerance)
{
    const __m128 tr = Load(t);
    Vector4 q;
    Store(q, _mm_add_ps(Load(b), _mm_mul_ps(Load(d), tr)));
    if (!IsPointInOffsetFacePrism(hull, f, o, q, d, s, tolerance))
        return;
    if (FaceTestTakes(found, outT, tr))
    {
        Store(outT, tr);
        found = 1;
    }
}

bool ConvexHull::TouchFaceSlab(Vector4& outPoint, Vector4& outNormal, Vector4& outT, uint8_t& found,
                               const ConvexHull* hull, uint32_t f, const Vector4& n, const Vector4& a,
                               const Vector4& b, const Vector4& p, const Vector4& m, const Vector4& tolerance)
{
    const __m128 nr = Load(n);
    const __m128 pr = Load(p);
    const __m128 tol = Load(tolerance);
    const __m128 above = Dot3(_mm_sub_ps(pr, Load(a)), nr);
    const __m128 below = Dot3(_mm_sub_ps(pr, Load(b)), nr);
    if (FaceTestLaneXLess(above, Negate(tol)) || LaneX(_mm_cmpgt_ps(below, tol)))
        return false;
    if (!FaceTestPrism(*hull, f, pr, nr, Zero(), tol, true))
        return false;
    const __m128 normal = Negate(Load(m));
    Store(outT, Zero());
    Store(outPoint, pr);
    Store(outNormal, normal);
    found = 1;
    return true;
}

bool ConvexHull::SweepSphereAgainstFaceEdges(Vector4& outPoint, Vector4& outNormal, Vector4& outT,
                                             uint8_t& found, const ConvexHull* hull, uint32_t f,
                                             const Vector4& o, const Vector4& q, const Vector4& m,
                                             const Vector4& r)
{
    const __m128 start = Load(o);
    const __m128 D = _mm_sub_ps(Load(q), start);
    const __m128 radius = Load(r);
    const __m128 fallback = Negate(Load(m));
    const __m128 parallel = Load(kParallelEpsilon);
    bool touching = false;
    FaceTestEachEdge(*hull, f,
                     [&](uint32_t h)
                     {
                         FaceEdgeHit hit;
                         if (!FaceTestEdgeCapsule(*hull, h, start, D, radius, parallel, true, hit) ||
                             !FaceTestTakes(found, outT, hit.t))
                             return;
                         Store(outT, hit.t);
                         found = 1;
                         const __m128 point = _mm_add_ps(start, _mm_mul_ps(hit.t, D));
                         Store(outPoint, point);
                         if (LaneX(_mm_cmpgt_ps(hit.t, Zero())))
                             Store(outNormal, Normalise3(_mm_sub_ps(point, hit.nearest)));
                         else
                         {
                             Store(outNormal, fallback);
                             touching = true;
                         }
                     });
    return touching;
}

void ConvexHull::RayCastFaceEdgeCapsules(Vector4& outT, uint8_t& found, const ConvexHull* hull, uint32_t f,
                                         const Vector4& o, const Vector4& d, const Vector4& r)
{
    // The ray form's own parallel limit: the same 2^-23 as kParallelEpsilon.
    static constexpr Vector4 kRayParallelLimit = VecConst::SplatBits(0x34000000u);
    const __m128 start = Load(o);
    const __m128 dr = Load(d);
    const __m128 D = _mm_mul_ps(dr, ReciprocalSqrtAdd(Dot3(dr, dr)));
    const __m128 radius = Load(r);
    const __m128 parallel = Load(kRayParallelLimit);
    FaceTestEachEdge(*hull, f,
                     [&](uint32_t h)
                     {
                         FaceEdgeHit hit;
                         if (!FaceTestEdgeCapsule(*hull, h, start, D, radius, parallel, false, hit) ||
                             !FaceTestTakes(found, outT, hit.t))
                             return;
                         Store(outT, hit.t);
                         found = 1;
                     });
}
} // namespace ko::collision
