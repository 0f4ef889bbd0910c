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
} // namespace ko::collision
