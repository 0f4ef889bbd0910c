#pragma once
// The step the hull–mesh test runs per triangle once it has an axis: the hull's and the
// triangle's features along it, their pairs, one manifold.
#include <cstdint>

#include "collision/hulls/convex_hull.h"
#include "collision/narrowphase/contact_writer.h"

namespace ko::collision
{
// axis: unit, from the triangle toward the hull, with the given separation. Nothing is written
// when the separation is beyond margin + both radii, when the hull's feature leaves the buffer no
// room for pairs, or when the builder gives none. faceThreshold: the squared sine below which the
// triangle counts as facing the axis (its complement is the feature and pair threshold);
// pairThreshold: the squared length above which a pair may redefine the normal. Lane x is read.
void HullTriangleContacts(const Vector4& separation, const Vector4& axis, ContactWriter& writer,
                          const ConvexHullShape* hullBlock, const Matrix44Affine& hullFrame,
                          const Vector4& hullRadius, const Vector4& v0, const Vector4& v1, const Vector4& v2,
                          const Vector4& triangleRadius, Vector4* buffer, uint32_t bufferCapacity,
                          const Vector4& faceThreshold, const Vector4& margin, const Vector4& pairThreshold);

// What the hull pair kernels do once the query has given the normal (from B into the hull) and a
// distance within bound: the hull's feature toward B at the start of the scratch, then hullB's
// when given (else featureB, countB points), the rest split into the two pair arrays, the builder
// with 1 − hullParallel, the manifold with both radii. Writes nothing when a feature is empty or
// fewer than two entries are left for the pairs.
void HullFeatureManifold(ContactWriter& writer, const ConvexHullShape* hull, const Matrix44Affine& transform,
                         const Vector4& radiusA, const Vector4& normal, const Vector4& distance,
                         const Vector4* featureB, uint32_t countB, const ConvexHullShape* hullB,
                         const Matrix44Affine* transformB, const Vector4& radiusB, Vector4* scratch,
                         uint32_t capacity, const Vector4& hullParallel, const Vector4& bound,
                         const Vector4& epsilon);
} // namespace ko::collision
