// A sphere swept along a segment against a hull: every face in turn, or a walk to the face the
// path enters and that face alone.
#include "collision/hulls/convex_hull.h"
#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
namespace
{
using namespace Lane;

// One face of the sweep, in the hull's frame. False on a start contact over this face. A start
// touch by backward projection is taken only with projectionTouch: a start well outside the
// hull could otherwise land on a face far behind it.
bool SweepFaceStep(uint8_t& found, Vector4& outPoint, Vector4& outNormal, Vector4& outT,
                   const ConvexHull* hull, const Vector4& r, const Vector4& a, const Vector4& b,
                   const Vector4& u, const Vector4& L, uint32_t f, const Vector4& tolerance,
                   bool projectionTouch)
{
    Vector4 n;
    ConvexHull::GetFaceNormal(n, hull, f);
    const __m128 normal = Load(n);
    const __m128 radius = Load(r);
    const __m128 start = Load(a);
    Vector4 P, Q;
    P = hull->Position(hull->Tail(hull->faceEdges.Get()[f]));
    Store(Q, _mm_add_ps(_mm_mul_ps(radius, normal), Load(P)));
    const __m128 sigma = Dot3(normal, Load(u));
    if (LaneX(_mm_cmplt_ps(sigma, _mm_set1_ps(-1e-5f))))
    {
        const __m128 inverse = ReciprocalTwice(_mm_max_ps(Negate(sigma), sigma));
        const __m128 end = Dot3(_mm_sub_ps(Load(b), Load(Q)), normal);
        if (LaneX(_mm_cmplt_ps(end, Zero())))
        {
            // How far along u the centre reaches the pushed-out plane.
            Vector4 lambda;
            Store(lambda, _mm_add_ps(_mm_mul_ps(end, inverse), Load(L)));
            if (LaneX(_mm_cmpge_ps(Load(lambda), Zero())))
                ConvexHull::AcceptSweptFaceHit(outPoint, outNormal, outT, found, hull, f, n, a, u, lambda, L,
                                               r, tolerance);
        }
        const __m128 height = Dot3(_mm_sub_ps(start, Load(P)), normal);
        if (projectionTouch && LaneX(_mm_cmplt_ps(height, Zero())))
        {
            Vector4 k;
            Store(k, _mm_mul_ps(height, inverse));
            uint8_t touched = 0;
            if (ConvexHull::TouchFaceByProjection(outPoint, outNormal, outT, found, touched, hull, f, a, u, k,
                                                  tolerance))
                return false;
        }
    }
    // A NaN radius counts as not positive.
    if (LaneX(_mm_cmpgt_ps(radius, Zero())))
    {
        if (ConvexHull::SweepSphereAgainstFaceEdges(outPoint, outNormal, outT, found, hull, f, a, b, u, r))
            return false;
        if (ConvexHull::TouchFaceSlab(outPoint, outNormal, outT, found, hull, f, n, P, Q, a, u, tolerance))
            return false;
    }
    return true;
}

// (p - row3).row_i for the three basis rows, w 0: a point into the frame of an orthonormal M.
__m128 SweepIntoFrame(const Vector4& p, const Matrix44Affine& m)
{
    const __m128 rel = _mm_sub_ps(Load(p), Load(m.rows[3]));
    const __m128 x = Dot3(rel, Load(m.rows[0]));
    const __m128 y = Dot3(rel, Load(m.rows[1]));
    const __m128 z = Dot3(rel, Load(m.rows[2]));
    return _mm_setr_ps(_mm_cvtss_f32(x), _mm_cvtss_f32(y), _mm_cvtss_f32(z), 0.0f);
}
} // namespace

bool ConvexHull::SweepSphereAgainstFace(uint8_t& found, Vector4& outPoint, Vector4& outNormal, Vector4& outT,
                                        const ConvexHull* hull, const Vector4& r, const Vector4& a,
                                        const Vector4& b, const Vector4& u, const Vector4& L, uint32_t f,
                                        const Vector4& tolerance)
{
    return SweepFaceStep(found, outPoint, outNormal, outT, hull, r, a, b, u, L, f, tolerance, true);
}

bool ConvexHull::SweepSphere(Vector4& outPoint, Vector4& outNormal, Vector4& outT, uint8_t& touched,
                             const ConvexHull* hull, const Matrix44Affine& transform, const Vector4& r,
                             const Vector4& a, const Vector4& b, const Vector4& tolerance)
{
    touched = 0;
    uint8_t found = 0;
    Matrix44Affine inverse;
    Matrix44AffineOrthonormalInverse(inverse, transform);
    Vector4 start, end, u, length;
    Vector3TransformPoint(start, a, inverse);
    Vector3TransformPoint(end, b, inverse);
    const __m128 D = _mm_sub_ps(Load(end), Load(start));
    const __m128 DD = Dot3(D, D);
    Store(length, _mm_sqrt_ps(DD));
    Store(u, _mm_mul_ps(D, Simd::ReciprocalSqrt(DD)));
    const uint32_t faces = hull->faceEdgesCount;
    if (faces == 0)
        return false;

    // The start lies within r of the hull only if no face plane is farther than r from it.
    __m128 farthest = Load(VecConst::MostNegative);
    for (uint32_t f = 0; f < faces; ++f)
    {
        Vector4 n;
        GetFaceNormal(n, hull, f);
        const __m128 P = Load(hull->Position(hull->Tail(hull->faceEdges.Get()[f])));
        farthest = _mm_max_ps(farthest, Dot3(_mm_sub_ps(Load(start), P), Load(n)));
    }
    const bool projectionTouch = LaneX(_mm_cmple_ps(farthest, Load(r)));

    for (uint32_t f = 0; f < faces; ++f)
        if (!SweepFaceStep(found, outPoint, outNormal, outT, hull, r, start, end, u, length, f, tolerance,
                           projectionTouch))
        {
            touched = 1;
            return false;
        }
    if (found == 0)
        return false;
    Vector3TransformPoint(outPoint, outPoint, transform);
    Vector3Rotate(outNormal, outNormal, transform);
    return true;
}

uint8_t ConvexHull::SweepSphereByFaceWalk(Vector4& outPoint, Vector4& outNormal, Vector4& outT,
                                          const ConvexHull* hull, const Matrix44Affine& M,
                                          const Vector4& radius, const Vector4& a, const Vector4& b,
                                          const Vector4& tolerance)
{
    // The walks start at face 0: a hull without faces has nothing to meet.
    if (hull->faceEdgesCount == 0)
        return 0;
    Vector4 S, E, u, length;
    Store(S, SweepIntoFrame(a, M));
    Store(E, SweepIntoFrame(b, M));
    const __m128 D = _mm_sub_ps(Load(E), Load(S));
    const __m128 DD = Dot3(D, D);
    Store(u, _mm_mul_ps(D, Simd::ReciprocalSqrt(DD)));
    uint32_t f = 0;
    FindFaceAgainstDirection(hull, u, f);
    uint8_t found = 0;
    if (!RayCastWalkFaces(f, outT, found, hull, u, S, radius, tolerance))
        return 0;
    if (!RayCastRefineFaces(outT, f, found, hull, u, S, radius, tolerance))
        return 0;
    if (found == 0)
        return 0;
    Store(length, _mm_sqrt_ps(DD));
    found = 0;
    if (!SweepSphereAgainstFace(found, outPoint, outNormal, outT, hull, radius, S, E, u, length, f,
                                tolerance))
        return 0;
    Vector3TransformPoint(outPoint, outPoint, M);
    Vector3Rotate(outNormal, outNormal, M);
    return found;
}
} // namespace ko::collision
