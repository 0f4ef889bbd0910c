#pragma once
// Steps of the swept-sphere and box–triangle kernels as operations of their own: the quadratic
// of a sphere's sweep times, projections and clamps against planes and segments, and a
// triangle's plane coordinates. The one-point forms hold x, y, z (or u, m) in the lanes of one
// vector; the four-lane forms ("4") take each coordinate as its own register, one point a lane.
// Scalars of the one-point forms are splats.
#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
// a·t² + b·t + c = 0 per lane: r1 = (-b + √(b² - 4ac))·(1/(2a)), r2 with -√, the reciprocal an
// estimate refined by two Newton steps, the square root exact. The mask is a ≠ 0 and
// b² - 4ac >= 0; roots of a clear lane carry no value. Returns outMask.
Vector4& SolveQuadratic(Vector4& outMask, const Vector4& a, const Vector4& b, const Vector4& c,
                        Vector4& outR1, Vector4& outR2);
__m128 SolveQuadraticByValue(__m128 a, __m128 b, __m128 c, __m128& outR1, __m128& outR2);
// The sweep quadratic in plane coordinates (u in lane 0, m in lane 1): a = S·S + aAdd,
// b = 2·(W·S) + bAdd, c = W·W + cAdd. For a sphere of radius r at height h0 whose height
// changes by s, aAdd = s², bAdd = 2·h0·s and cAdd = h0² - r².
Vector4& SolveSweepQuadratic2D(Vector4& outMask, const Vector4& w, const Vector4& s, const Vector4& aAdd,
                               const Vector4& bAdd, const Vector4& cAdd, Vector4& outR1, Vector4& outR2);
__m128 SolveSweepQuadratic2D4(__m128 wu, __m128 wm, __m128 su, __m128 sm, __m128 aAdd, __m128 bAdd,
                              __m128 cAdd, __m128& outR1, __m128& outR2);

// distance = n·p - d (a splat); point = p - n·(n·p) + n·d. Returns outDistance.
Vector4& ProjectOntoPlane(Vector4& outDistance, const Vector4& p, const Vector4& n, const Vector4& d,
                          Vector4& outPoint);
// A point above the plane n·x = d brought down onto it, others left: mask = d < n·p, point =
// p - n·(n·p) + n·min(d, n·p). Returns outMask.
Vector4& ClampBelowPlane(Vector4& outMask, const Vector4& p, const Vector4& n, const Vector4& d,
                         Vector4& outPoint);
// A + n·min(L, max(0, (p - A)·n)) for a unit n.
Vector4& ClosestOnSegment(Vector4& out, const Vector4& p, const Vector4& a, const Vector4& n,
                          const Vector4& length);

__m128 ProjectOntoPlane4(__m128 px, __m128 py, __m128 pz, __m128 nx, __m128 ny, __m128 nz, __m128 d,
                         __m128& outX, __m128& outY, __m128& outZ);
void ClampBelowPlane4(__m128 px, __m128 py, __m128 pz, __m128 nx, __m128 ny, __m128 nz, __m128 d,
                      __m128& outX, __m128& outY, __m128& outZ, __m128& outMask);
void ClosestOnSegment4(__m128 px, __m128 py, __m128 pz, __m128 ax, __m128 ay, __m128 az, __m128 nx, __m128 ny,
                       __m128 nz, __m128 length, __m128& outX, __m128& outY, __m128& outZ);

// A triangle's plane frame: origin A, in-plane unit axes U (along AB) and M (the outward normal
// of AB); the plane coordinates of X are (U·(X - A), M·(X - A)), held as (u, m, u, m).
struct PlaneFrame
{
    static Vector4& ToPlane(Vector4& out, const Vector4& a, const Vector4& u, const Vector4& m,
                            const Vector4& x);
    static Vector4& DirectionToPlane(Vector4& out, const Vector4& u, const Vector4& m, const Vector4& d);
    // A + U·c.u + M·c.m.
    static Vector4& FromPlane(Vector4& out, const Vector4& a, const Vector4& u, const Vector4& m,
                              const Vector4& c);
};

struct PlaneFrame4
{
    static void ToPlane(__m128 ax, __m128 ay, __m128 az, __m128 ux, __m128 uy, __m128 uz, __m128 mx,
                        __m128 my, __m128 mz, __m128 xx, __m128 xy, __m128 xz, __m128& outU, __m128& outM);
    static void DirectionToPlane(__m128 ux, __m128 uy, __m128 uz, __m128 mx, __m128 my, __m128 mz, __m128 dx,
                                 __m128 dy, __m128 dz, __m128& outU, __m128& outM);
    static void FromPlane(__m128 ax, __m128 ay, __m128 az, __m128 ux, __m128 uy, __m128 uz, __m128 mx,
                          __m128 my, __m128 mz, __m128 u, __m128 m, __m128& outX, __m128& outY, __m128& outZ);
};
} // namespace ko::collision
