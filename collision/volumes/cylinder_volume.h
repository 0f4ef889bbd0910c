#pragma once
#include <cstdint>

#include "collision/volumes/collision_volume.h"

// Volume type 5: a solid cylinder of cap radius r and half height h along axis 2, optionally
// rounded by its radius q around the whole surface.
namespace CylinderVolume
{
extern const VolumeType Descriptor;

// Init(5), then dimensions (h, r) and the rounding radius; the transform stays at identity.
CollisionVolume& Initialize(CollisionVolume& volume, float capRadius, float halfHeight, float rounding);
CollisionVolume* InitializeAt(VolumeHandle handle, float capRadius, float halfHeight, float rounding);

bool GetBoundingBox(const CollisionVolume* volume, const Matrix44* parent, uint32_t tight, Vector4* box);
void GetBoundingExtent(const CollisionVolume* volume, Vector4* extent);
bool IsValid(const CollisionVolume* volume, uint32_t a, uint32_t b);
bool GetCoreShape(const CollisionVolume* volume, uint32_t a, uint32_t b, CoreShapeResult* core);
bool BuildPrimitive(const CollisionVolume* volume, CollisionPrimitive* primitive, const Matrix44* parent);
bool IntersectSegment(const CollisionVolume* volume, const Vector4& start, const Vector4& end,
                      const Matrix44* parent, SegmentHit* hit, float inflate);
void Release(CollisionVolume* volume);

// A rim point, the side line, or the facing cap as a regular octagon.
void GetSupportFeature(const CollisionPrimitive* primitive, uint32_t side, const Vector4& direction,
                       CoreShapeResult* feature);
void ProjectOntoAxis(const CollisionPrimitive* primitive, const Vector4& axis, Vector4* interval);
void ProjectOntoAxes(const CollisionPrimitive* primitive, const Vector4* axes, uint32_t count,
                     Vector4* intervals);
void NoOperation(const CollisionPrimitive* primitive);

// Small accessors of a cylinder primitive and volume.
inline const Vector4& GetAxis(const CollisionPrimitive& p)
{
    return p.edgeAxes[0];
}
inline Vector4 GetHalfHeightSplat(const CollisionPrimitive& p)
{
    return p.GetExtentSplat(0);
}
inline Vector4 GetCapRadiusSplat(const CollisionPrimitive& p)
{
    return p.GetExtentSplat(1);
}
// Writes the centre, the first face axis and the third face axis.
inline void SetFrame(CollisionPrimitive& p, const Vector4& centre, const Vector4& axis, const Vector4& third)
{
    p.centre = centre;
    p.faceAxes[0] = axis;
    p.faceAxes[2] = third;
}
inline Vector4 NegatedZSplat(const Vector4& v)
{
    return Vector4{-v.z, -v.z, -v.z, -v.z};
}
inline float GetCapRadius(const CollisionVolume& volume)
{
    return volume.dimensions[1];
}
} // namespace CylinderVolume

// Damped Newton-Raphson on c0 + c1 t + c2 t^2 + c3 t^3 + c4 t^4 from t = 0, at most 50 steps,
// stopping after the step whose |p| is at most 1e-6. Writes t; true when the last |p| < 0.001.
bool TorusRootNewton(const float* coefficients, float* t);

// The ray-torus quartic of the local segment (p, d) against the torus about z with major radius
// a and minor radius b.
void TorusQuartic(float* coefficients, const Vector4& p, const Vector4& d, float a, float b);
