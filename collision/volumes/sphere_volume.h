#pragma once
#include <cstdint>

#include "collision/volumes/collision_volume.h"

// Volume type 1: the position row grown by the radius. The box, capsule and triangle reuse its
// segment test for their corners and rounded ends.
namespace SphereVolume
{
extern const VolumeType Descriptor;
extern const PrimitiveOps PrimitiveRow;

// Init(1), then the radius.
CollisionVolume& Construct(CollisionVolume& volume, float radius);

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
// The centre's projection; the radius is the caller's to add.
void ProjectOntoAxis(const CollisionPrimitive* primitive, const Vector4& axis, Vector4* interval);
void ProjectOntoAxes(const CollisionPrimitive* primitive, const Vector4* axes, uint32_t count,
                     Vector4* intervals);
void NoOperation(const CollisionPrimitive* primitive);
} // namespace SphereVolume

// The segment start + t delta, t in [0, 1], against a sphere: 1 with fraction (numerator,
// denominator) on a hit (a start strictly inside gives (0, 1)); -1 when the segment does not move
// towards the centre; 0 when it misses.
int32_t IntersectSegmentSphere(HitFraction* fraction, const Vector4& start, const Vector4& delta,
                               const Vector4& centre, float radius);
