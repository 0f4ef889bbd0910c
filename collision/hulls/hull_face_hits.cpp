// The per-face steps of the ray casts and sphere sweeps against a hull: each folds what one face
// gives into the caller's hit state.
#include "collision/hulls/convex_hull.h"
#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
namespace
{
using namespace Lane;

// The facing limit: a face counts as met head-on when d.n < -1e-5.
__m128 FaceHitFacing()
{
    return _mm_set1_ps(-1e-5f);
}
} // namespace

void ConvexHull::AcceptSweptFaceHit(Vector4& outPoint, Vector4& outNormal, Vector4& outT, uint8_t& found,
                                    const ConvexHull* hull, uint32_t f, const Vector4& n, const Vector4& b,
                                    const Vector4& D, const Vector4& a, const Vector4& c, const Vector4& s,
                                    const Vector4& tolerance)
{
    const __m128 ar = Load(a);
    const __m128 normal = Load(n);
    Vector4 q;
    Store(q, _mm_add_ps(Load(b), _mm_mul_ps(Load(D), ar)));
    if (!IsPointInOffsetFacePrism(hull, f, n, q, D, s, tolerance))
        return;
    // A true division: c = 0 gives an infinite or NaN fraction, which only an empty state takes
    // (or a stored hit yields to -infinity).
    const __m128 t = _mm_div_ps(ar, Load(c));
    if (found != 0 && !LaneX(_mm_cmpgt_ps(Load(outT), t)))
        return;
    Store(outT, t);
    outPoint = q;
    Store(outNormal, normal);
    found = 1;
}

bool ConvexHull::TouchFaceByProjection(Vector4& outPoint, Vector4& outNormal, Vector4& outT, uint8_t& found,
                                       uint8_t& touched, const ConvexHull* hull, uint32_t f, const Vector4& p,
                                       const Vector4& a, const Vector4& k, const Vector4& tolerance)
{
    const __m128 pr = Load(p);
    const __m128 ar = Load(a);
    Vector4 q;
    Store(q, _mm_add_ps(pr, _mm_mul_ps(ar, Load(k))));
    if (!IsPointInFacePrism(hull, f, q, a, tolerance))
        return false;
    Store(outT, Zero());
    Store(outPoint, pr);
    Store(outNormal, Negate(ar));
    found = 1;
    touched = 1;
    return true;
}

bool ConvexHull::RayCastInflatedFace(uint8_t& found, Vector4& outT, const ConvexHull* hull, const Vector4& r,
                                     const Vector4& o, const Vector4& d, uint32_t f, const Vector4& tolerance)
{
    const __m128 radius = Load(r);
    const __m128 origin = Load(o);
    const __m128 dr = Load(d);
    Vector4 n;
    GetFaceNormal(n, hull, f);
    const __m128 normal = Load(n);
    const uint32_t h0 = hull->faceEdges.Get()[f];
    const __m128 pushed = _mm_add_ps(Load(hull->Position(hull->Tail(h0))), _mm_mul_ps(radius, normal));
    const __m128 sigma = Dot3(dr, normal);
    if (LaneX(_mm_cmplt_ps(sigma, FaceHitFacing())))
    {
        const __m128 height = Dot3(_mm_sub_ps(origin, pushed), normal);
        Vector4 t;
        Store(t, _mm_mul_ps(height, ReciprocalTwice(Abs(sigma))));
        AcceptOffsetFaceHit(outT, found, hull, f, n, o, d, t, r, tolerance);
        if (found != 0 && LaneX(_mm_cmplt_ps(Load(outT), Zero())))
            return false;
    }
    // A negative radius still moves the plane in, but has no rim.
    if (LaneX(_mm_cmpgt_ps(radius, Zero())))
    {
        RayCastFaceEdgeCapsules(outT, found, hull, f, o, d, r);
        if (found != 0 && LaneX(_mm_cmplt_ps(Load(outT), Zero())))
            return false;
    }
    return true;
}

void ConvexHull::AcceptLaterFaceHit(Vector4& outT, uint32_t& outFace, uint8_t& entering,
                                    const ConvexHull* hull, const Vector4& t, const uint32_t* f,
                                    const Vector4& d, const Vector4& tolerance)
{
    const float candidate = t.x;
    const float margin = float(1e-6 - double(tolerance.x));
    if (!(outT.x < candidate) || !(candidate > margin))
        return;
    const uint32_t face = *f;
    Vector4 n;
    GetFaceNormal(n, hull, face);
    const __m128 sigma = Dot3(Load(n), Load(d));
    if (LaneX(_mm_cmple_ps(sigma, FaceHitFacing())))
        entering = 1;
    else if (candidate > tolerance.x)
        entering = 0;
    else
        return;
    Store(outT, Load(t));
    outFace = face;
}
} // namespace ko::collision
