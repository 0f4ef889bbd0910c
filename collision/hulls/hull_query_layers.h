#pragma once
// The query layers: a hull in world space against a sphere centre, a capsule core, a box, a
// triangle or a second hull, through the separation searches that keep a fan of the hull's edge
// directions in a work array of the caller's. Each layer takes the other shape into the hull's
// frame, rotates the incoming axis there as the search's starting axis (storing it back), hands
// the caller's limit on untouched and rotates the axis found back to world. The reference is
// built afresh on every call (hull, work array, capacity, count 0, key kNoIndex), so nothing of
// a call survives into the next; the search never writes past the capacity.
//
// The result: axis (x, y, z) from the other shape into the hull, w the negated separation; the
// separation in all four lanes. With no accepted candidate the separation is -3.4028235e38.
#include <cstdint>

#include "collision/hulls/hull_separation_kernels.h"

namespace ko::collision
{
void SphereHullQuery(Vector4& axis, Vector4& separation, const ConvexHull* hull,
                     const Matrix44Affine& hullTransform, const Vector4& centre, Vector4* workArray,
                     uint32_t capacity, const Vector4& limit);
// The core runs centre +- halfLength * direction.
void CapsuleHullQuery(Vector4& axis, Vector4& separation, const ConvexHull* hull,
                      const Matrix44Affine& hullTransform, const Vector4& centre, const Vector4& halfLength,
                      const Vector4& direction, Vector4* workArray, uint32_t capacity, const Vector4& limit);
// The axes are rotated, not re-normalised; the half extents (four-lane) multiply them lane by lane.
void BoxHullQuery(Vector4& axis, Vector4& separation, const ConvexHull* hull,
                  const Matrix44Affine& hullTransform, const Vector4& centre, const Vector4& axisX,
                  const Vector4& axisY, const Vector4& axisZ, const Vector4& halfX, const Vector4& halfY,
                  const Vector4& halfZ, Vector4* workArray, uint32_t capacity, const Vector4& limit);
void TriangleHullQuery(Vector4& axis, Vector4& separation, const ConvexHull* hull,
                       const Matrix44Affine& hullTransform, const Vector4& a, const Vector4& b,
                       const Vector4& c, Vector4* workArray, uint32_t capacity, const Vector4& limit);
// The axis is read and written in world space, searched in A's frame; one work array per hull.
void HullHullQuery(Vector4& axis, Vector4& separation, const ConvexHull* hullA,
                   const Matrix44Affine& transformA, const ConvexHull* hullB,
                   const Matrix44Affine& transformB, Vector4* workArrayA, Vector4* workArrayB,
                   uint32_t capacity, const Vector4& limit);

// ---- entry points: the block's hull in place of the block, everything else as given -------

void SphereHullQueryEntry(Vector4& axis, Vector4& separation, const HullGeometryBlock* block,
                          const Matrix44Affine& hullTransform, const Vector4& centre, Vector4* workArray,
                          uint32_t capacity, const Vector4& limit);
void CapsuleHullQueryEntry(Vector4& axis, Vector4& separation, const HullGeometryBlock* block,
                           const Matrix44Affine& hullTransform, const Vector4& centre,
                           const Vector4& halfLength, const Vector4& direction, Vector4* workArray,
                           uint32_t capacity, const Vector4& limit);
void BoxHullQueryEntry(Vector4& axis, Vector4& separation, const HullGeometryBlock* block,
                       const Matrix44Affine& hullTransform, const Vector4& centre, const Vector4& axisX,
                       const Vector4& axisY, const Vector4& axisZ, const Vector4& halfX, const Vector4& halfY,
                       const Vector4& halfZ, Vector4* workArray, uint32_t capacity, const Vector4& limit);
void TriangleHullQueryEntry(Vector4& axis, Vector4& separation, const HullGeometryBlock* block,
                            const Matrix44Affine& hullTransform, const Vector4& a, const Vector4& b,
                            const Vector4& c, Vector4* workArray, uint32_t capacity, const Vector4& limit);
void HullHullQueryEntry(Vector4& axis, Vector4& separation, const HullGeometryBlock* blockA,
                        const Matrix44Affine& transformA, const HullGeometryBlock* blockB,
                        const Matrix44Affine& transformB, Vector4* workArrayA, Vector4* workArrayB,
                        uint32_t capacity, const Vector4& limit);

// A sphere of radius r swept from a to b against the block's hull (ConvexHull::SweepSphere);
// whether the sweep started in contact is not passed on. Returns 1 on a hit, else 0.
uint32_t HullSegmentQueryEntry(Vector4& outPoint, Vector4& outNormal, Vector4& outT,
                               const HullGeometryBlock* block, const Matrix44Affine& hullTransform,
                               const Vector4& r, const Vector4& a, const Vector4& b,
                               const Vector4& tolerance);
// The same sweep by a face walk (ConvexHull::SweepSphereByFaceWalk).
uint8_t HullSegmentTestEntry(Vector4& outPoint, Vector4& outNormal, Vector4& outT,
                             const HullGeometryBlock* block, const Matrix44Affine& hullTransform,
                             const Vector4& r, const Vector4& a, const Vector4& b, const Vector4& tolerance);
} // namespace ko::collision
