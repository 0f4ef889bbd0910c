#pragma once
#include <cstdint>

#include "collision/volumes/collision_volume.h"

// Volume type 2: the core segment centre +- h axis 2, swept by the radius.
namespace CapsuleVolume
{
extern const VolumeType Descriptor;

// Init(2), then the radius and the half length; the transform stays at identity.
CollisionVolume& Initialize(CollisionVolume& volume, float radius, float halfLength);
// The same on the handle's volume; null and nothing written when the handle is empty.
CollisionVolume* InitializeAt(VolumeHandle handle, float radius, float halfLength);

bool GetBoundingBox(const CollisionVolume* volume, const Matrix44* parent, uint32_t flag, Vector4* box);
void GetBoundingExtent(const CollisionVolume* volume, Vector4* extent);
bool IsValid(const CollisionVolume* volume, uint32_t a, uint32_t b);
bool GetCoreShape(const CollisionVolume* volume, uint32_t a, uint32_t b, CoreShapeResult* core);
bool BuildPrimitive(const CollisionVolume* volume, CollisionPrimitive* primitive, const Matrix44* parent);
bool IntersectSegment(const CollisionVolume* volume, const Vector4& start, const Vector4& end,
                      const Matrix44* parent, SegmentHit* hit, float inflate);
void Release(CollisionVolume* volume);

void GetSupportFeature(const CollisionPrimitive* primitive, uint32_t side, const Vector4& direction,
                       CoreShapeResult* feature);
void ProjectOntoAxis(const CollisionPrimitive* primitive, const Vector4& axis, Vector4* interval);
void ProjectOntoAxes(const CollisionPrimitive* primitive, const Vector4* axes, uint32_t count,
                     Vector4* intervals);
void NoOperation(const CollisionPrimitive* primitive);
} // namespace CapsuleVolume

// The segment p + t d (t in [0, 1]) against the infinite cylinder of radius R around the line
// through a along u; scale carries |u|^2. Writes root = (numerator, denominator): 1 with a root,
// 0 on a miss, -1 when the segment moves away from the axis (entry mode only). A start strictly
// inside gives (0, 1) unless ignoreInside is set; exitMode asks for the far root instead.
int32_t SegmentVsInfiniteCylinder(HitFraction* root, const Vector4& p, const Vector4& d, const Vector4& a,
                                  const Vector4& u, float scale, float R, uint32_t exitMode,
                                  uint32_t ignoreInside);
