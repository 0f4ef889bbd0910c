#pragma once
// Closest features and contacts of two capsules (core segments c + s·u, |s| ≤ h, swept by a
// radius), without branches: every case is worked out and lane masks choose. The normal runs
// from B toward A; points lie on the surfaces. Masks are all ones or all zeros per lane.
//
// valid: the feature direction is longer than the length tolerance (squared), so the normal is
// usable. touching: the capsules are within the margin of each other (strict). second: the axes
// are parallel (|uA × uB|² < 1 − parallel) and touching, so the second pair of points, the other
// end of the stretch where the cores face each other, is meaningful.
#include "core/math/vector.h"

namespace ko::collision
{
using KoMathVPU::Vector4;

// One pair: points and directions in x, y, z, scalars in lane x. Vector results repeat lane z in
// lane w; masks fill all four lanes. Returns valid through its first argument.
Vector4& CapsuleCapsuleContact(Vector4& valid, Vector4& normal, Vector4& touching, Vector4& pointA,
                               Vector4& pointB, Vector4& second, Vector4& pointA2, Vector4& pointB2,
                               const Vector4& centreA, const Vector4& axisA, const Vector4& halfLengthA,
                               const Vector4& radiusA, const Vector4& centreB, const Vector4& axisB,
                               const Vector4& halfLengthB, const Vector4& radiusB, const Vector4& margin,
                               const Vector4& parallel, const Vector4& lengthTolerance);

// Four independent pairs, lane k holding pair k: every 3-vector is three four-lane values (all x,
// all y, all z), every scalar one. A lane's results depend on that lane's inputs only.
Vector4& CapsuleCapsuleContact4(
    Vector4& valid, Vector4& normalX, Vector4& normalY, Vector4& normalZ, Vector4& touching, Vector4& pointAX,
    Vector4& pointAY, Vector4& pointAZ, Vector4& pointBX, Vector4& pointBY, Vector4& pointBZ, Vector4& second,
    Vector4& pointA2X, Vector4& pointA2Y, Vector4& pointA2Z, Vector4& pointB2X, Vector4& pointB2Y,
    Vector4& pointB2Z, const Vector4& centreAX, const Vector4& centreAY, const Vector4& centreAZ,
    const Vector4& axisAX, const Vector4& axisAY, const Vector4& axisAZ, const Vector4& halfLengthA,
    const Vector4& radiusA, const Vector4& centreBX, const Vector4& centreBY, const Vector4& centreBZ,
    const Vector4& axisBX, const Vector4& axisBY, const Vector4& axisBZ, const Vector4& halfLengthB,
    const Vector4& radiusB, const Vector4& margin, const Vector4& parallel, const Vector4& lengthTolerance);
} // namespace ko::collision
