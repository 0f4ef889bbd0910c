#pragma once
// Small routines beside the hull kernels: a starting simplex picked from a point cloud, the
// projection of a point onto a cap's rim, a signed triple product, the axis of a closest pair
// on an edge and a rim, and a swap of two vectors. The cylinder kernel uses the rim projection
// and the pair axis exactly as written here.
#include <cstdint>

#include "core/math/vector.h"

namespace ko::collision
{
using KoMathVPU::Vector4;

// The fourth index when no point qualifies.
inline constexpr uint32_t kNoSimplexIndex = 9999;

// Up to four indexes of a and b (count entries each) forming a starting simplex along dir:
// the lowest of (a - b).dir, the farthest from it, the farthest from their line, then the point
// farthest from the triangle's edge lines. Every comparison is strict, so the earliest index
// wins a tie. Returns 2 when the first three are collinear (the fourth is then not written),
// 3 when no distinct fourth point exists, else 4. Reads a[0] and b[0] whatever the count.
int32_t PickInitialSimplex(const Vector4* a, const Vector4* b, uint32_t count, const Vector4& dir,
                           uint32_t (&out)[4]);

// K + r.u, with u the part of x perpendicular to the unit normal N, made unit unless its square
// is below 1e-30 (then kept as it is).
Vector4& ProjectOntoRim(Vector4& out, const Vector4& x, const Vector4& K, const Vector4& N, const Vector4& r);

// ((f x (p - o)).(q - o)) in all four lanes.
Vector4& TripleProductSplat(Vector4& out, const Vector4& p, const Vector4& q, const Vector4& o,
                            const Vector4& f);

// unit(P - R); when P and R coincide, unit(((R - K) x N) x e); when that vanishes too, N.
Vector4& ClosestPairAxis(Vector4& out, const Vector4& R, const Vector4& P, const Vector4& K, const Vector4& N,
                         const Vector4& e);

// Exchanges the two vectors; returns x.
Vector4& SwapVec4(Vector4& x, Vector4& y);
} // namespace ko::collision
