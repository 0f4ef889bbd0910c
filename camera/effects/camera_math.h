#pragma once
// Pure routines the camera behaviours, blend and collision (and a few others: weapon lock-on, the
// animation job, a script function) share: eased interpolation, angle wrapping, look frames,
// angles from a matrix, screen projection and extents, field-of-view conversions and aiming.
// Rows are right, up, forward, position; points are row vectors. Each writes its result through
// its output argument and returns it. Small values: eps = 2^-23.
#include "core/math/vector.h"

namespace CameraMath
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// w = clamp((1 - cos(pi * clamp(t, 0, 1))) / 2, 0, 1) per lane with the game's polynomial
// cosine; a + (b - a) * w.
Vector4& CosineEase(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& t);
// s = cos(clamp(t, 0, 2) * pi / 2): max(s, 0) * a + min(s, 0) * b. t = 1 gives 0, t = 2 gives -b.
Vector4& CosineSwing(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& t);
// CosineEase on one value, with the runtime cosine.
float CosineEaseScalar(float a, float b, float t);
// b - a brought into [-pi, pi].
float WrapAngleDelta(float a, float b);
// b - a brought into [-180, 180]; the reduction truncates toward zero.
float WrapAngleDeltaDegrees(float a, float b);
// WrapAngleDelta on lanes x, y, z; out.w keeps its value.
Vector4& WrapAngleDeltas(Vector4& out, const Vector4& a, const Vector4& b);
// Rows right, up, forward toward target, and eye. Forward (0, 0, 1) when eye and target meet or
// the direction is NaN; right (1, 0, 0) when the direction is parallel to up.
Matrix44& BuildLookFrame(Matrix44& out, const Vector4& eye, const Vector4& target, const Vector4& up);
Matrix44& BuildLookFrameYUp(Matrix44& out, const Vector4& eye, const Vector4& target);
// (pitch, yaw, roll) of m; near the poles (| |row2.y| - 1 | < tolerance) the previous angles,
// when given, are returned unchanged. out.w keeps its value.
Vector4& MatrixToEuler(Vector4& out, const Matrix44& m, const Vector4* previous, float tolerance);
// Normalised screen x, y of the point; false, out untouched, when w <= 0.01 (behind the viewer).
bool ProjectToScreen(const Matrix44& viewProjection, const Vector4& point, Vector4& out);
// The camera turned to look through a screen point (fractions of the half-extents).
Matrix44& AimAtScreenPoint(Matrix44& out, const Matrix44& camera, const Vector4& fieldOfView,
                           const Vector4& aspect, const Vector4& screenPoint);
// Width and height, as fractions of the screen, of the rectangle the projected box covers (its
// corners from a and b in its own frame); -3.4028235e+38 in all lanes when no corner projects.
Vector4& ScreenExtentOfBox(Vector4& out, const Matrix44& camera, const Vector4& fieldOfView,
                           const Vector4& aspect, const Matrix44& box, const Vector4& a, const Vector4& b);
// 2 * atan(1 / r) in degrees.
float FieldOfViewFromRatio(float r);
// The field of view zoomed by m = min(to.x / from.x, to.y / from.y), in all four lanes.
Vector4& ZoomFieldOfView(Vector4& out, const Vector4& fieldOfView, const Vector4& from, const Vector4& to);
// a * b.x (b.y, b.z) on all four lanes.
Vector4& ScaleByLane0(Vector4& out, const Vector4& a, const Vector4& b);
Vector4& ScaleByLane1(Vector4& out, const Vector4& a, const Vector4& b);
Vector4& ScaleByLane2(Vector4& out, const Vector4& a, const Vector4& b);
void ZeroVector(Vector4& v);
void ZeroBlock8(float values[8]);
void ZeroBlock8Clear(float values[8]);
// The viewer at p0 swung about the pivot p2 to the heading of p3, keeping its distance in x, z and
// its height; its direction p1 turned with it.
void CalculateRotatedLocationXZ(const Vector4& p0, const Vector4& p1, const Vector4& p2, const Vector4& p3,
                                Vector4& outLocation, Vector4& outDirection);
// Rows 0..2 of in made unit length (one Newton step) and mutually perpendicular; forward is kept
// unless it has no length.
Matrix44& OrthonormaliseRows(Matrix44& out, const Matrix44& in);
// The camera pitched about its own right axis to the elevation of aimPoint, and point swung about
// frame's right axis through the camera's position down (or up) to the camera's level.
void PitchTowardPoint(const Matrix44& frame, const Vector4& aimPoint, Vector4& point, Matrix44& camera);
} // namespace CameraMath
