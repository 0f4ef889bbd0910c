#pragma once
// Sphere sweeps and ray casts, given as world-space segments, against a convex shape described
// by a plane set and placed by a rigid transform.
#include "collision/primitives/plane_set.h"

namespace ko::collision
{
// The sphere of radius r (0 casts a ray) from a to b. Writes, hit or not, the sphere centre at
// contact and the contact normal in world space and the fraction of a->b travelled; true on a
// hit. a and b must differ. The transform's basis is taken to be orthonormal.
bool PlaneSetShapeSweep(Vector4& outPoint, Vector4& outNormal, Vector4& outFraction,
                        const PlaneSetRecord& set, const Matrix44Affine& transform, const Vector4& r,
                        const Vector4& a, const Vector4& b);
// Faces only, on the compact form.
bool PlaneSetShapeSweepFaces(Vector4& outPoint, Vector4& outNormal, Vector4& outFraction,
                             const PlaneSetCompactRecord& set, const Matrix44Affine& transform,
                             const Vector4& r, const Vector4& a, const Vector4& b);
// Second entry points of the same operations.
inline bool PlaneSetShapeSweepEntry(Vector4& outPoint, Vector4& outNormal, Vector4& outFraction,
                                    const PlaneSetRecord& set, const Matrix44Affine& transform,
                                    const Vector4& r, const Vector4& a, const Vector4& b)
{
    return PlaneSetShapeSweep(outPoint, outNormal, outFraction, set, transform, r, a, b);
}
inline bool PlaneSetShapeSweepFacesEntry(Vector4& outPoint, Vector4& outNormal, Vector4& outFraction,
                                         const PlaneSetCompactRecord& set, const Matrix44Affine& transform,
                                         const Vector4& r, const Vector4& a, const Vector4& b)
{
    return PlaneSetShapeSweepFaces(outPoint, outNormal, outFraction, set, transform, r, a, b);
}
} // namespace ko::collision
