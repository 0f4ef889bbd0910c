#pragma once
#include <cstdint>

#include "collision/volumes/collision_volume.h"

// Volume type 4: an oriented box of half extents h_0..h_2 along the volume's axes, optionally
// rounded by its radius. Most entity volumes are boxes.
namespace BoxVolume
{
extern const VolumeType Descriptor;

// Init(4), then the first three lanes of the half extents as the dimensions.
CollisionVolume& Construct(CollisionVolume& volume, const Vector4& halfExtents);
// (h_0, h_1, h_2, h_2).
Vector4 GetHalfExtents(const CollisionVolume& volume);

bool GetBoundingBox(const CollisionVolume* volume, const Matrix44* parent, uint32_t flag, Vector4* box);
void GetBoundingExtent(const CollisionVolume* volume, Vector4* extent);
bool IsValid(const CollisionVolume* volume, uint32_t a, uint32_t b);
bool GetCoreShape(const CollisionVolume* volume, uint32_t a, uint32_t b, CoreShapeResult* core);
bool BuildPrimitive(const CollisionVolume* volume, CollisionPrimitive* primitive, const Matrix44* parent);
bool IntersectSegment(const CollisionVolume* volume, const Vector4& start, const Vector4& end,
                      const Matrix44* parent, SegmentHit* hit, float inflate);
void Release(CollisionVolume* volume);

// The face, edge or corner facing the direction; side 1 when the box is the first of a pair.
void GetSupportFeature(const CollisionPrimitive* primitive, uint32_t side, const Vector4& direction,
                       CoreShapeResult* feature);
void ProjectOntoAxis(const CollisionPrimitive* primitive, const Vector4& axis, Vector4* interval);
void ProjectOntoAxes(const CollisionPrimitive* primitive, const Vector4* axes, uint32_t count,
                     Vector4* intervals);
void NoOperation(const CollisionPrimitive* primitive);
} // namespace BoxVolume

// The coordinate a + t d (t in [0, 1]) against the plane side * x = offset: 1 with the crossing
// fraction when the plane is reached strictly before the end ((0, 1) when already on or past it),
// 0 when it is not reached, -1 when not moving towards it.
int32_t IntersectSegmentPlane(HitFraction* fraction, float a, float d, float side, float offset);
