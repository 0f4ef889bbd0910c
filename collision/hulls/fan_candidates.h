#pragma once
// Single separating-axis candidates whose target vertex is a hull vertex given by its fan: the
// fan's directions are the vertex's leaving directions, read three at a time as
// DirectionListAdmits reads them. Conventions as in collision/primitives/axis_candidates.h.
#include "collision/hulls/vertex_fan.h"
#include "collision/primitives/axis_candidates.h"

namespace ko::collision
{
// The best axis becomes (d.xyz, d.w) when strictly better and every fan direction admits d.
void AxisUpdateAtFanVertex(const VertexFan& fan, const Vector4& d, const Vector4& w, Vector4& best);

// Edge against the fan's vertex: true when admitted in any lane. The plain form tests no edge
// sides, the others s1, or s1 and s2.
bool EdgeVertexAxisFan(const VertexFan& fan, const Vector4& u, const Vector4& d, const Vector4& r, Vector4& best);
bool EdgeVertexAxisFanOneSide(const VertexFan& fan, const Vector4& u, const Vector4& s1, const Vector4& d,
                              const Vector4& r, Vector4& best);
bool EdgeVertexAxisFanTwoSides(const VertexFan& fan, const Vector4& u, const Vector4& s1, const Vector4& s2,
                               const Vector4& d, const Vector4& r, Vector4& best);
} // namespace ko::collision
