#pragma once
// Rotation repair, decomposition and blending shared by cameras, vehicles and the network
// transform transfer. Called, not inlined: they have many call sites.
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

// The basis a fraction t (lane x) of the way from `from` to `to` along the shortest arc: the rows
// of `from` turned about the axis of from' to by angle * t (polynomial sine and cosine), or below
// 2 degrees the rows blended lane by lane and normalised. outAngle is the angle left to `to`,
// angle - angle * t; t >= 1 gives `to` (angle 0), t <= 0 gives `from` (the whole angle).
void InterpolateOrientation(Matrix33& out, const Matrix33& from, const Matrix33& to, const Vector4& t,
                            Vector4& outAngle);
// The same on rows 0..2, with the position row blended lane by lane: from + (to - from) * t.
void InterpolateOrientation(Matrix44& out, const Matrix44& from, const Matrix44& to, const Vector4& t,
                            Vector4& outAngle);

// The transform a factor of the way from the identity (its position row (0, 0, 0, w) of the
// target) toward target, by InterpolateOrientation.
void Matrix44Interpolate(Matrix44& out, const Matrix44& target, float factor);

// Unit axis and angle in [0, pi] (in all four lanes) of the rotation m. The identity gives the zero
// axis and angle 0; a half turn, whose antisymmetric part vanishes, takes its axis from the
// diagonal (Matrix33HalfTurnAxis).
void Matrix33ToAxisAngle(const Matrix33& m, Vector3& axis, Vector4& angle);
// Unit axis, up to sign, of a rotation by pi: from the row of the largest diagonal element and
// the symmetric sums of the off-diagonal pairs.
void Matrix33HalfTurnAxis(Vector3& out, const Matrix33& m);
// The same on a copy of rows 0..2 of m.
void Matrix33HalfTurnAxisOfCopy(Vector3& out, const Matrix44& m);
// The orientation a fraction t (lane 0) of the way from a to b. The previous axis and the long-way
// flag are the caller's, carried from call to call: once the relative axis reverses against the
// previous one, the turn goes on the long way round so the direction of turn never flips.
void Matrix33Slerp(Matrix33& out, const Matrix33& a, const Matrix33& b, const Vector4& t,
                   Vector3& previousAxis, uint8_t& longWay);
// True when lanes 0..2 of all four rows are numbers.
bool Matrix44HasNoNaN(const Matrix44& m);
} // namespace ko::math::vpu
