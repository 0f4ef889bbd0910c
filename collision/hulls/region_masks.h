#pragma once
// Services on hull features named by half-edges: the normal of the face a half-edge bounds, and
// the two-sided test of two vertex pairs (a hull vertex with a vertex of another shape, twice)
// against two directions.
#include <cstdint>

#include "collision/hulls/convex_hull.h"
#include "collision/primitives/feature_records.h"

namespace ko::collision
{
// unit(dir(h) x dir(next(h))), normalised with one add-form Newton step, w 0: the outward normal
// under the hull's winding. No guard: parallel first edges give non-numbers.
void HalfEdgeFaceNormal(Vector4& out, const ConvexHull* hull, const uint32_t& h);

// With H(h) the position of head(h) and Q(o) the other shape's vertex o: all lanes false when
// a = (Q(o2) - H(h1)).dA > 0 and b = (H(h2) - Q(o1)).dB > 0, both strictly; else all true (a NaN
// included). The pairs cross: a takes h1 with o2, b takes h2 with o1. Only the hull form reads m.
void HullPointRegionMask(Vector4& out, const HullHandle& handle, const Vector4& point,
                         const Matrix44Affine& m, uint32_t h1, uint32_t o1, uint32_t h2, uint32_t o2,
                         const Vector4& dA, const Vector4& dB);
// Entry o of the array.
void HullPointArrayRegionMask(Vector4& out, const HullHandle& handle, const Vector4* points,
                              const Matrix44Affine& m, uint32_t h1, uint32_t o1, uint32_t h2, uint32_t o2,
                              const Vector4& dA, const Vector4& dB);
// Corner o AND 7.
void HullBoxRegionMask(Vector4& out, const HullHandle& handle, const BoxFeatures& box,
                       const Matrix44Affine& m, uint32_t h1, uint32_t o1, uint32_t h2, uint32_t o2,
                       const Vector4& dA, const Vector4& dB);
// m applied to the position of head(o) in the other hull: its frame into the first hull's.
void HullHullRegionMask(Vector4& out, const HullHandle& handle, const HullHandle& other,
                        const Matrix44Affine& m, uint32_t h1, uint32_t o1, uint32_t h2, uint32_t o2,
                        const Vector4& dA, const Vector4& dB);
} // namespace ko::collision
