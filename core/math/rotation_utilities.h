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
} // namespace ko::math::vpu
