#pragma once
#include "core/math/frustum.h"
#include "core/math/vector.h"

// The six camera planes turned into eight four-lane vectors, component by component with the
// normals negated, so a visibility test handles four planes per step without shuffles.
namespace Frustum
{
// Input: planes 0 to 5 as (a, b, c, d). Output vectors 0-3: a, b, c, d of the side planes 2, 4,
// 3, 5; vectors 4-7: a, b, c, d of planes 1, 0, 1, 0. The a, b and c lanes are 0.0 minus the
// value; the d lanes keep it, so Frustum::TestSphere's n.c - d is minus the plane distance.
void BuildPlanesSoA(KoMathVPU::Vector4 out[8], const KoMathVPU::Vector4 planes[6]);
} // namespace Frustum
