#pragma once
// Rotation repair shared by cameras, vehicles and the network transform transfer. Called, not
// inlined: it has many call sites.
#include "core/math/vector.h"

namespace ko::math::vpu
{
// Rows 0..2 of in made unit length and mutually perpendicular; row 3 copied unchanged. The
// most nearly perpendicular pair of rows survives (its first row untouched apart from
// normalisation) and the third row is rebuilt from them. A zero row counts as degenerate and is
// the one rebuilt; two or more zero rows give NaN lanes, which callers test for themselves.
void Matrix33Orthonormalise(Matrix44& out, const Matrix44& in);

// v made unit length (reciprocal square root refined twice), or the fallback when |v.x|, |v.y|
// and |v.z| are all below 1e-5.
void Vector3SafeNormalise(Vector4& out, const Vector4& v, const Vector4& fallback);

// The transform a factor of the way from the identity toward target: the rotation turned about
// its own axis by the factor of its angle (rows blended and repaired below 0.034906585 rad), the
// position scaled by the factor. A factor of 1 or more gives the target.
void Matrix44Interpolate(Matrix44& out, const Matrix44& target, float factor);
} // namespace ko::math::vpu
