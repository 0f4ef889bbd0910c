#pragma once
// Rays of bounded length cast against a sphere, an infinite cylinder and a capsule. The ray is
// origin + u*t with u a unit direction and t in [0, maxT]; radius, halfLength and maxT are
// splats. Every output is always written, so callers can merge many casts with selects; the
// masks hold all four lanes alike for splatted inputs.
#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
// out: hit from outside with 0 < t < maxT. outT: distance travelled (0 from inside, maxT on a
// miss). outNormal: unit vector from the centre to the ray's point at outT. outInside: the
// origin inside or on the sphere.
Vector4& RaySphereCast(Vector4& out, Vector4& outT, Vector4& outNormal, Vector4& outInside,
                       const Vector4& origin, const Vector4& unitDir, const Vector4& maxT,
                       const Vector4& centre, const Vector4& radius);
// out: hit from outside within the length. outDistance: maxT on a miss, 0 from inside, else the
// entry distance. outNormal: unit radial normal at the entry, zero on a miss. outInside: the
// origin strictly inside. A ray along the axis misses.
Vector4& RayCylinderCast(Vector4& out, Vector4& outDistance, Vector4& outNormal, Vector4& outInside,
                         const Vector4& origin, const Vector4& unitDir, const Vector4& maxT,
                         const Vector4& axisPoint, const Vector4& axis, const Vector4& radius);
// The cylinder's results where the contact (or the origin, from inside) lies within the
// half-length, the cap sphere's elsewhere. outAxisParam is the clamped axial coordinate of that
// contact, 0 when the ray neither meets nor starts inside the infinite cylinder.
Vector4& RayCapsuleCast(Vector4& out, Vector4& outDistance, Vector4& outAxisParam, Vector4& outNormal,
                        Vector4& outInside, const Vector4& origin, const Vector4& unitDir,
                        const Vector4& maxT, const Vector4& centre, const Vector4& axis,
                        const Vector4& halfLength, const Vector4& radius);
} // namespace ko::collision
