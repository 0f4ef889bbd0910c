#pragma once
#include <cstdint>

#include "collision/volumes/collision_volume.h"

// Volume type 3: one world triangle, vertices in rows 0 to 2 and the cached unit normal in row 3,
// optionally thickened by its radius.
namespace TriangleVolume
{
extern const VolumeType Descriptor;

// Flag bits beside bit 0 (enabled).
constexpr uint32_t kNormalStale = 0x2;
constexpr uint32_t kOneSided = 0x10;
constexpr uint32_t kEdgeRegion1 = 0x20;
constexpr uint32_t kEdgeRegion2 = 0x40;
constexpr uint32_t kEdgeRegion4 = 0x80;
constexpr uint32_t kEdgeLimitsValid = 0x100;
constexpr uint32_t kRejectVertex5 = 0x200;
constexpr uint32_t kRejectVertex3 = 0x400;
constexpr uint32_t kRejectVertex6 = 0x800;

// Init(3), the vertices, zero edge limits, and the normal marked stale so the first primitive
// computes it.
CollisionVolume& Initialize(CollisionVolume& volume, const Vector4& v0, const Vector4& v1, const Vector4& v2);
CollisionVolume* InitializeAt(VolumeHandle handle, const Vector4& v0, const Vector4& v1, const Vector4& v2);

// Refreshes the cached normal when it is stale (kept unnormalised when the cross product is
// degenerate) and returns it, rotated when a rotation is given.
Vector4 GetTriangleNormal(CollisionVolume& volume, const Matrix44* rotation);
// Edge limit k (0, 1, else 2).
float GetEdgeLimit(const CollisionVolume& volume, uint32_t k);

// Per-edge limits of a primitive, one or all three, and its face normal.
inline void SetEdgeLimit(CollisionPrimitive& p, uint32_t k, float limit)
{
    p.edgeLimits[k < 2 ? k : 2] = limit;
}
inline void SetEdgeLimits(CollisionPrimitive& p, float l0, float l1, float l2)
{
    p.edgeLimits[0] = l0;
    p.edgeLimits[1] = l1;
    p.edgeLimits[2] = l2;
}
inline const Vector4& GetPrimitiveNormal(const CollisionPrimitive& p)
{
    return p.faceAxes[0];
}
// Normalises three vectors in place (a zero one stays zero); their lengths in lanes 0 to 2.
Vector4 NormaliseThree(Vector4* vectors);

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
} // namespace TriangleVolume

// Region 1 to 6 of a unit in-plane direction against the primitive's edge axes: 1, 2 and 4 are
// edge regions, 3, 5 and 6 vertex regions.
uint32_t ClassifyTriangleDirection(const CollisionPrimitive* triangle, const Vector4& w);
// Whether a contact normal may push an object off the triangle, by the triangle's flags.
bool AcceptTriangleContactNormal(const CollisionPrimitive* triangle, const Vector4& normal);
// Replace the face or edge tolerance (0.99985 by default); each returns the previous value.
float TriangleFaceTolerance(float tolerance);
float TriangleEdgeTolerance(float tolerance);
bool IsOutsideEdgePlane(const Vector4& edge, const Vector4& normal, const Vector4& m);
bool IsWithinEdgeCone(const Vector4& m, const Vector4& edge, const Vector4& normal, float limit);
float TriangleL1Norm(const Vector4& v);

// The point of the triangle nearest p and which part it lies on: 0 to 2 a vertex, 3 to 5 the
// edges V0V1, V1V2, V2V0, 6 the interior.
struct TrianglePoint
{
    Vector4 point;
    uint32_t region;
};
TrianglePoint ClosestPointOnTriangle(const Vector4& p, const Vector4& v0, const Vector4& v1,
                                     const Vector4& v2);
