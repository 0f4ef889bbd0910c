/*
 * Solves the quadratic for sweep times and moves points between space, planes, segments and a
 * triangle's plane coordinates. The one-point forms load whole vectors and spread each dot product
 * over all lanes, while the four-lane forms work on separate coordinate registers. Both add
 * products as (x + y) + z and apply their steps in the same order, so a change to one form has to
 * be mirrored in the other to keep their rounding alike. Nothing here normalizes its input: plane
 * normals, segment directions and frame axes must already have unit length.
 */
#include "collision/primitives/sweep_building_blocks.h"

namespace ko::collision
{
namespace SweepBlockSteps
{
using Simd::Load;
using Simd::Store;

// (x + y) + z of a·b, the order of the four-lane kernels, in all four lanes.
__m128 DotXyz(__m128 a, __m128 b)
{
    const __m128 p = _mm_mul_ps(a, b);
    return _mm_add_ps(_mm_add_ps(KoMathVPU::SplatX(p), KoMathVPU::SplatY(p)), KoMathVPU::SplatZ(p));
}

__m128 Dot4Lanes(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
}

// (u, m, u, m) from two splats.
__m128 PlanePair(__m128 u, __m128 m)
{
    return _mm_unpacklo_ps(u, m);
}
} // namespace SweepBlockSteps

using namespace SweepBlockSteps;

// For a = 2, b = 0, c = -8 the discriminant is 64 and the reciprocal 1/4, giving r1 = 2 and r2 =
// -2. With a positive a, r2 is the earlier root; a negative a swaps them. A zero discriminant
// makes both equal.
__m128 SolveQuadraticByValue(__m128 a, __m128 b, __m128 c, __m128& outR1, __m128& outR2)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 disc = _mm_sub_ps(_mm_mul_ps(b, b), _mm_mul_ps(_mm_set1_ps(4.0f), _mm_mul_ps(a, c)));
    const __m128 inv = KoMathVPU::ReciprocalRefined(_mm_add_ps(a, a));
    // A negative discriminant gives NaN here without stopping the other lanes; the returned mask
    // marks that lane as having no roots.
    const __m128 root = _mm_sqrt_ps(disc);
    const __m128 minusB = _mm_sub_ps(zero, b);
    outR1 = _mm_mul_ps(_mm_add_ps(minusB, root), inv);
    outR2 = _mm_mul_ps(_mm_sub_ps(minusB, root), inv);
    // a = 0 is rejected even if b·t + c = 0 has a solution. A NaN coefficient makes the
    // discriminant NaN, which fails the >= test and clears the lane.
    return _mm_and_ps(_mm_cmpneq_ps(a, zero), _mm_cmpge_ps(disc, zero));
}

Vector4& SolveQuadratic(Vector4& outMask, const Vector4& a, const Vector4& b, const Vector4& c,
                        Vector4& outR1, Vector4& outR2)
{
    __m128 r1, r2;
    // The inputs are loaded and both roots computed before the first store, so an output may share
    // storage with a, b or c.
    Store(outMask, SolveQuadraticByValue(Load(a), Load(b), Load(c), r1, r2));
    Store(outR1, r1);
    Store(outR2, r2);
    return outMask;
}

// Expands |W + S·t|² plus the added terms into quadratic coefficients. With no in-plane motion and
// aAdd = 0, a is 0 and the mask is clear, so a sphere at rest reports no times even if it already
// touches.
__m128 SolveSweepQuadratic2D4(__m128 wu, __m128 wm, __m128 su, __m128 sm, __m128 aAdd, __m128 bAdd,
                              __m128 cAdd, __m128& outR1, __m128& outR2)
{
    const __m128 two = Simd::Two();
    const __m128 ss = _mm_add_ps(_mm_mul_ps(su, su), _mm_mul_ps(sm, sm));
    const __m128 ws = _mm_add_ps(_mm_mul_ps(su, wu), _mm_mul_ps(sm, wm));
    const __m128 ww = _mm_add_ps(_mm_mul_ps(wu, wu), _mm_mul_ps(wm, wm));
    return SolveQuadraticByValue(_mm_add_ps(ss, aAdd), _mm_add_ps(_mm_mul_ps(two, ws), bAdd),
                                 _mm_add_ps(ww, cAdd), outR1, outR2);
}

Vector4& SolveSweepQuadratic2D(Vector4& outMask, const Vector4& w, const Vector4& s, const Vector4& aAdd,
                               const Vector4& bAdd, const Vector4& cAdd, Vector4& outR1, Vector4& outR2)
{
    const __m128 rw = Load(w), rs = Load(s);
    __m128 r1, r2;
    // Only lanes 0 and 1 of w and s are read, so both (u, m, 0, 0) and the (u, m, u, m) of
    // PlaneFrame fit.
    Store(outMask, SolveSweepQuadratic2D4(KoMathVPU::SplatX(rw), KoMathVPU::SplatY(rw), KoMathVPU::SplatX(rs),
                                          KoMathVPU::SplatY(rs), Load(aAdd), Load(bAdd), Load(cAdd), r1, r2));
    Store(outR1, r1);
    Store(outR2, r2);
    return outMask;
}

__m128 ProjectOntoPlane4(__m128 px, __m128 py, __m128 pz, __m128 nx, __m128 ny, __m128 nz, __m128 d,
                         __m128& outX, __m128& outY, __m128& outZ)
{
    // The point first loses its whole component along n and then gains d of it, so points from
    // either side land on the plane. The result is the signed distance, negative below the plane.
    const __m128 np = Dot4Lanes(nx, ny, nz, px, py, pz);
    outX = _mm_add_ps(_mm_sub_ps(px, _mm_mul_ps(nx, np)), _mm_mul_ps(nx, d));
    outY = _mm_add_ps(_mm_sub_ps(py, _mm_mul_ps(ny, np)), _mm_mul_ps(ny, d));
    outZ = _mm_add_ps(_mm_sub_ps(pz, _mm_mul_ps(nz, np)), _mm_mul_ps(nz, d));
    return _mm_sub_ps(np, d);
}

void ClampBelowPlane4(__m128 px, __m128 py, __m128 pz, __m128 nx, __m128 ny, __m128 nz, __m128 d,
                      __m128& outX, __m128& outY, __m128& outZ, __m128& outMask)
{
    const __m128 np = Dot4Lanes(nx, ny, nz, px, py, pz);
    // Below the plane the level is n·p itself, so the point is taken apart and rebuilt, not
    // copied, and can differ from the input by rounding. The mask is strict: a point exactly on
    // the plane is not marked.
    const __m128 level = _mm_min_ps(np, d);
    outMask = _mm_cmplt_ps(d, np);
    outX = _mm_add_ps(_mm_sub_ps(px, _mm_mul_ps(nx, np)), _mm_mul_ps(nx, level));
    outY = _mm_add_ps(_mm_sub_ps(py, _mm_mul_ps(ny, np)), _mm_mul_ps(ny, level));
    outZ = _mm_add_ps(_mm_sub_ps(pz, _mm_mul_ps(nz, np)), _mm_mul_ps(nz, level));
}

void ClosestOnSegment4(__m128 px, __m128 py, __m128 pz, __m128 ax, __m128 ay, __m128 az, __m128 nx, __m128 ny,
                       __m128 nz, __m128 length, __m128& outX, __m128& outY, __m128& outZ)
{
    const __m128 along = Dot4Lanes(_mm_sub_ps(px, ax), _mm_sub_ps(py, ay), _mm_sub_ps(pz, az), nx, ny, nz);
    // s is a distance along the unit direction, not a fraction, so its upper bound is the length.
    // A length of 0 always gives the start point.
    const __m128 s = _mm_min_ps(_mm_max_ps(along, _mm_setzero_ps()), length);
    outX = _mm_add_ps(ax, _mm_mul_ps(nx, s));
    outY = _mm_add_ps(ay, _mm_mul_ps(ny, s));
    outZ = _mm_add_ps(az, _mm_mul_ps(nz, s));
}

Vector4& ProjectOntoPlane(Vector4& outDistance, const Vector4& p, const Vector4& n, const Vector4& d,
                          Vector4& outPoint)
{
    const __m128 rp = Load(p), rn = Load(n), rd = Load(d);
    const __m128 np = DotXyz(rn, rp);
    // All four lanes take part, so the point keeps p's w only while n.w is 0.
    Store(outPoint, _mm_add_ps(_mm_sub_ps(rp, _mm_mul_ps(rn, np)), _mm_mul_ps(rn, rd)));
    Store(outDistance, _mm_sub_ps(np, rd));
    return outDistance;
}

Vector4& ClampBelowPlane(Vector4& outMask, const Vector4& p, const Vector4& n, const Vector4& d,
                         Vector4& outPoint)
{
    const __m128 rp = Load(p), rn = Load(n), rd = Load(d);
    const __m128 np = DotXyz(rn, rp);
    Store(outPoint, _mm_add_ps(_mm_sub_ps(rp, _mm_mul_ps(rn, np)), _mm_mul_ps(rn, _mm_min_ps(np, rd))));
    Store(outMask, _mm_cmplt_ps(rd, np));
    return outMask;
}

Vector4& ClosestOnSegment(Vector4& out, const Vector4& p, const Vector4& a, const Vector4& n,
                          const Vector4& length)
{
    const __m128 ra = Load(a), rn = Load(n);
    const __m128 along = DotXyz(_mm_sub_ps(Load(p), ra), rn);
    const __m128 s = _mm_min_ps(_mm_max_ps(along, _mm_setzero_ps()), Load(length));
    Store(out, _mm_add_ps(ra, _mm_mul_ps(rn, s)));
    return out;
}

Vector4& PlaneFrame::ToPlane(Vector4& out, const Vector4& a, const Vector4& u, const Vector4& m,
                             const Vector4& x)
{
    // Only the origin shift separates a position from a direction, so the rest is left to
    // DirectionToPlane.
    return DirectionToPlane(out, u, m, KoMathVPU::ToVector4(_mm_sub_ps(Load(x), Load(a))));
}

Vector4& PlaneFrame::DirectionToPlane(Vector4& out, const Vector4& u, const Vector4& m, const Vector4& d)
{
    const __m128 rd = Load(d);
    Store(out, PlanePair(DotXyz(Load(u), rd), DotXyz(Load(m), rd)));
    return out;
}

// Undoes ToPlane only for points in the plane: the height above it is not part of c, so any other
// point returns as its projection. Lanes 2 and 3 of c are ignored.
Vector4& PlaneFrame::FromPlane(Vector4& out, const Vector4& a, const Vector4& u, const Vector4& m,
                               const Vector4& c)
{
    const __m128 rc = Load(c);
    Store(out, _mm_add_ps(_mm_add_ps(Load(a), _mm_mul_ps(Load(u), KoMathVPU::SplatX(rc))),
                          _mm_mul_ps(Load(m), KoMathVPU::SplatY(rc))));
    return out;
}

void PlaneFrame4::ToPlane(__m128 ax, __m128 ay, __m128 az, __m128 ux, __m128 uy, __m128 uz, __m128 mx,
                          __m128 my, __m128 mz, __m128 xx, __m128 xy, __m128 xz, __m128& outU, __m128& outM)
{
    // The coordinates are passed by value, so outU and outM may be the same variables as the
    // inputs.
    DirectionToPlane(ux, uy, uz, mx, my, mz, _mm_sub_ps(xx, ax), _mm_sub_ps(xy, ay), _mm_sub_ps(xz, az), outU,
                     outM);
}

void PlaneFrame4::DirectionToPlane(__m128 ux, __m128 uy, __m128 uz, __m128 mx, __m128 my, __m128 mz,
                                   __m128 dx, __m128 dy, __m128 dz, __m128& outU, __m128& outM)
{
    outU = Dot4Lanes(ux, uy, uz, dx, dy, dz);
    outM = Dot4Lanes(mx, my, mz, dx, dy, dz);
}

void PlaneFrame4::FromPlane(__m128 ax, __m128 ay, __m128 az, __m128 ux, __m128 uy, __m128 uz, __m128 mx,
                            __m128 my, __m128 mz, __m128 u, __m128 m, __m128& outX, __m128& outY,
                            __m128& outZ)
{
    // Starts from the origin, then adds the U part and the M part, in the same order as the
    // one-point form.
    outX = _mm_add_ps(_mm_add_ps(ax, _mm_mul_ps(ux, u)), _mm_mul_ps(mx, m));
    outY = _mm_add_ps(_mm_add_ps(ay, _mm_mul_ps(uy, u)), _mm_mul_ps(my, m));
    outZ = _mm_add_ps(_mm_add_ps(az, _mm_mul_ps(uz, u)), _mm_mul_ps(mz, m));
}
} // namespace ko::collision
