/*
 * Sweeps a sphere along a world-space segment against a placed plane set by moving the segment
 * into the shape's frame, running the sweep there and bringing the answer back. Because the
 * placement is rigid, the radius, the length and the distance t hold in both frames unchanged. The
 * point and fraction are therefore rebuilt from the world start and direction, and only the normal
 * is rotated back.
 */
#include "collision/hulls/plane_set_shape.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

// The segment in the shape's frame: origin o, unit direction v, length L; k = 1/L and the unit
// world direction U.
struct ShapeSegment
{
    Vector4 o, v, L, k, U;
};

ShapeSegment ShapeSegmentOf(const Matrix44Affine& transform, const Vector4& a, const Vector4& b)
{
    ShapeSegment s;
    const __m128 D = _mm_sub_ps(Load(b), Load(a));
    const __m128 L = _mm_sqrt_ps(Dot3(D, D));
    // With a equal to b the length is 0 and there is no direction to normalise.
    const __m128 k = ReciprocalOneStep(L);
    Store(s.L, L);
    Store(s.k, k);
    Store(s.U, _mm_mul_ps(D, k));
    Matrix44Affine inverse;
    Matrix44AffineOrthonormalInverse(inverse, transform);
    // The start takes the inverse's translation as well as its rotation, the direction only the
    // rotation.
    Vector3TransformPoint(s.o, a, inverse);
    Vector3Rotate(s.v, s.U, inverse);
    return s;
}

bool ShapeSweepResult(Vector4& outPoint, Vector4& outNormal, Vector4& outFraction, const ShapeSegment& s,
                      const Matrix44Affine& transform, const Vector4& a, const Vector4& hit, const Vector4& t,
                      const Vector4& normal)
{
    const __m128 tr = Load(t);
    Store(outPoint, _mm_add_ps(Load(a), _mm_mul_ps(tr, Load(s.U))));
    // With a at x = -3, b at x = -1 and t = 2, k is 0.5, so the fraction is 1.
    Store(outFraction, _mm_mul_ps(tr, Load(s.k)));
    Vector3Rotate(outNormal, normal, transform);
    return AnyLane(Load(hit));
}
} // namespace

bool PlaneSetShapeSweep(Vector4& outPoint, Vector4& outNormal, Vector4& outFraction,
                        const PlaneSetRecord& set, const Matrix44Affine& transform, const Vector4& r,
                        const Vector4& a, const Vector4& b)
{
    const ShapeSegment s = ShapeSegmentOf(transform, a, b);
    Vector4 hit, startInside, t, normal;
    // startInside goes no further, so a start inside reads to the caller as a plain false.
    PlaneSetSweepSphere(hit, startInside, t, normal, set, s.o, s.v, s.L, r);
    return ShapeSweepResult(outPoint, outNormal, outFraction, s, transform, a, hit, t, normal);
}

bool PlaneSetShapeSweepFaces(Vector4& outPoint, Vector4& outNormal, Vector4& outFraction,
                             const PlaneSetCompactRecord& set, const Matrix44Affine& transform,
                             const Vector4& r, const Vector4& a, const Vector4& b)
{
    const ShapeSegment s = ShapeSegmentOf(transform, a, b);
    Vector4 hit, startInside, t, plane;
    PlaneSetSweepSphereFaces(hit, startInside, t, plane, set, s.o, s.v, s.L, r);
    return ShapeSweepResult(outPoint, outNormal, outFraction, s, transform, a, hit, t, plane);
}
} // namespace ko::collision
