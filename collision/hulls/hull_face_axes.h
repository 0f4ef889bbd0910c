#pragma once
// Separating-axis candidates along face normals: every hull face against a point, segment,
// cylinder, box or triangle, and the faces of the simple shapes (a triangle's normal, a
// cylinder's axis, a box's three face normals) against the whole hull. All positions are in the
// hull's frame. Each family reads the best axis once and writes it once: x, y, z a unit axis from
// the first shape of the call towards the second, w the signed separation along it (positive
// apart). A candidate replaces all four lanes only when its separation is strictly greater than
// best.w, so families chain on one best axis.
#include "collision/hulls/convex_hull.h"
#include "collision/primitives/capsule_shape.h"
#include "collision/primitives/feature_records.h"

namespace ko::collision
{
// Faces in index order; the first of equal separations is kept. The cylinder is the capsule
// record read as a solid cylinder with flat caps; only the first two entries of the segment
// record (its ends) are read.
void HullFaceAxesVsPoint(const HullHandle& handle, const Vector3& point, Vector4& best);
void HullFaceAxesVsSegment(const HullHandle& handle, const SegmentFeatures& segment, Vector4& best);
void HullFaceAxesVsCylinder(const HullHandle& handle, const CapsuleShape& cylinder, Vector4& best);
void HullFaceAxesVsBox(const HullHandle& handle, const BoxFeatures& box, Vector4& best);
void HullFaceAxesVsTriangle(const HullHandle& handle, const TriangleFeatures& triangle, Vector4& best);

// The triangle is the first shape: its normal, turned towards the hull; a plane cutting the hull
// gives the less negative side, an exact tie the reversed normal.
void TriangleNormalAxisVsHull(const TriangleFeatures& triangle, const HullHandle& handle, Vector4& best);
// The cylinder (capsule record) is the first shape: its axis against the hull's extent. Equal gaps
// above and below give the reversed axis.
void CylinderAxisVsHull(const CapsuleShape& cylinder, const HullHandle& handle, Vector4& best);
// The box is the first shape: its face normals x, y, z in order, each against the hull's extent.
void BoxFaceAxesVsHull(const BoxFeatures& box, const HullHandle& handle, Vector4& best);
} // namespace ko::collision
