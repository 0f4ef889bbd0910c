#pragma once
// The collision geometry's four-lane vocabulary. Every routine of the collision primitives and
// the hull kernels uses these forms inline with exactly this arithmetic and operand order, so
// results match bit for bit wherever the same quantity is computed twice. Everything is
// branch-free; conditional results come from lane masks and MaskSelect.
//
// Conventions: scalars travel as splats; three-lane sums add the z and y terms first and then
// x, and leave w out; a lane mask holds all 32 bits set (true) or clear (false) per lane.
// Results are written through the first argument, which is returned; inputs are read whole
// before anything is written, so an output may alias an input.
#include <emmintrin.h>
#include <limits>
#include <xmmintrin.h>

#include "core/math/vector.h"

namespace ko::collision
{
using KoMathVPU::Matrix44Affine;
using KoMathVPU::Vector3;
using KoMathVPU::Vector4;

// Register-level forms for the larger routines, which keep values in registers between steps.
namespace Simd
{
using KoMathVPU::Load;
using KoMathVPU::Store;

inline __m128 Half()
{
    return _mm_set1_ps(0.5f);
}
inline __m128 One()
{
    return _mm_set1_ps(1.0f);
}
inline __m128 Two()
{
    return _mm_set1_ps(2.0f);
}

// (z-term + y-term) + x-term of a*b, in all four lanes.
inline __m128 Dot3(__m128 a, __m128 b)
{
    const __m128 p = _mm_mul_ps(a, b);
    const __m128 x = _mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(z, y), x);
}

// a.yzx*b.zxy - a.zxy*b.yzx in x, y, z; w is 0.
inline __m128 Cross3(__m128 a, __m128 b)
{
    return KoMathVPU::Cross3(a, b);
}

// max(-1*v, v): the magnitude, with the second operand's NaN carried through.
inline __m128 Abs(__m128 v)
{
    return _mm_max_ps(_mm_mul_ps(_mm_set1_ps(-1.0f), v), v);
}
inline __m128 Negate(__m128 v)
{
    return _mm_sub_ps(_mm_setzero_ps(), v);
}

// Estimate y0, then (1 - y0*y0*v)*(0.5*y0) + y0: one Newton step.
inline __m128 ReciprocalSqrt(__m128 v)
{
    const __m128 y0 = _mm_rsqrt_ps(v);
    return _mm_add_ps(
        _mm_mul_ps(_mm_sub_ps(One(), _mm_mul_ps(_mm_mul_ps(y0, y0), v)), _mm_mul_ps(Half(), y0)), y0);
}

// v scaled to unit length over x, y, z by the refined reciprocal square root.
inline __m128 Unit(__m128 v)
{
    return _mm_mul_ps(v, ReciprocalSqrt(Dot3(v, v)));
}

// Estimate y0, then (2 - v*y0)*y0: one Newton step, as most of the larger routines use it.
inline __m128 ReciprocalOneStep(__m128 v)
{
    const __m128 y0 = _mm_rcp_ps(v);
    return _mm_mul_ps(_mm_sub_ps(Two(), _mm_mul_ps(v, y0)), y0);
}

// The same step taken twice.
inline __m128 Reciprocal(__m128 v)
{
    return KoMathVPU::ReciprocalRefined(v);
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(a, mask), _mm_andnot_ps(mask, b));
}

inline bool AnyLane(__m128 mask)
{
    return _mm_movemask_ps(mask) != 0;
}
inline bool LaneX(__m128 mask)
{
    return (_mm_movemask_ps(mask) & 1) != 0;
}

// Segment start + s*dir, s in [0, 1], against a sphere; see SegmentSphereOverlapMask.
inline __m128 SegmentSphereOverlap(__m128 start, __m128 dir, __m128 invLenSq, __m128 centre, __m128 radius,
                                   __m128& t, __m128& h)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 m = _mm_sub_ps(centre, start);
    t = _mm_mul_ps(Dot3(dir, m), invLenSq);
    const __m128 off = _mm_sub_ps(_mm_mul_ps(dir, t), m);
    h = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(radius, radius), Dot3(off, off)), invLenSq);
    const __m128 q = _mm_max_ps(_mm_sub_ps(t, One()), _mm_sub_ps(zero, t));
    const __m128 v = _mm_mul_ps(q, Abs(q));
    return _mm_and_ps(_mm_cmplt_ps(v, h), _mm_cmplt_ps(zero, h));
}

// Segment rel + s*dir against the infinite cylinder about axis; see SegmentAxisCylinderOverlapMask.
// The mask is computed before the extent test is folded in so the line tests can share it.
inline __m128 SegmentAxisCylinderOverlap(__m128 rel, __m128 dir, __m128 axis, __m128 radius, __m128& s,
                                         __m128& h, __m128& nn, __m128& withinRadius)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 n = Cross3(dir, axis);
    nn = Dot3(n, n);
    const __m128 rn = Dot3(rel, n);
    const __m128 k = _mm_mul_ps(rn, rn);
    const __m128 r = _mm_mul_ps(_mm_mul_ps(radius, radius), nn);
    s = Dot3(Cross3(axis, rel), n);
    h = _mm_sub_ps(r, k);
    const __m128 q = _mm_max_ps(_mm_sub_ps(s, nn), _mm_sub_ps(zero, s));
    const __m128 v = _mm_mul_ps(q, Abs(q));
    withinRadius = _mm_cmple_ps(k, r);
    return _mm_and_ps(_mm_cmple_ps(v, h), withinRadius);
}

// min(hi, max(lo, v)).
inline __m128 Clamp(__m128 v, __m128 lo, __m128 hi)
{
    return _mm_min_ps(hi, _mm_max_ps(lo, v));
}

// 0 <= v <= 1 per lane; a NaN lane is clear.
inline __m128 UnitIntervalMask(__m128 v)
{
    return _mm_and_ps(_mm_cmple_ps(_mm_setzero_ps(), v), _mm_cmple_ps(v, One()));
}
} // namespace Simd

// ---- splats and masks ---------------------------------------------------------------------

inline Vector4& Vector4Zero(Vector4& out)
{
    Simd::Store(out, _mm_setzero_ps());
    return out;
}

inline Vector4& Vector4SplatHalf(Vector4& out)
{
    Simd::Store(out, Simd::Half());
    return out;
}

inline Vector4& Vector4SplatTwo(Vector4& out)
{
    Simd::Store(out, Simd::Two());
    return out;
}

// 3.4028235e+38, the largest finite float.
inline Vector4& Vector4SplatMaxFloat(Vector4& out)
{
    Simd::Store(out, _mm_set1_ps(std::numeric_limits<float>::max()));
    return out;
}

// All bits set, made by comparing zero with zero.
inline Vector4& MaskTrue(Vector4& out)
{
    const __m128 zero = _mm_setzero_ps();
    Simd::Store(out, _mm_cmpeq_ps(zero, zero));
    return out;
}

// ---- lane arithmetic ----------------------------------------------------------------------

// sqrt((v.z^2 + v.y^2) + v.x^2) in all four lanes: the full square root, not an estimate.
inline Vector4& Vector3Length(Vector4& out, const Vector4& v)
{
    const __m128 r = Simd::Load(v);
    Simd::Store(out, _mm_sqrt_ps(Simd::Dot3(r, r)));
    return out;
}

inline Vector4& Vector4Abs(Vector4& out, const Vector4& v)
{
    Simd::Store(out, Simd::Abs(Simd::Load(v)));
    return out;
}

inline Vector4& Vector4Sqrt(Vector4& out, const Vector4& v)
{
    Simd::Store(out, _mm_sqrt_ps(Simd::Load(v)));
    return out;
}

inline Vector4& Vector4ReciprocalSqrt(Vector4& out, const Vector4& v)
{
    Simd::Store(out, Simd::ReciprocalSqrt(Simd::Load(v)));
    return out;
}

inline Vector4& Vector4Reciprocal(Vector4& out, const Vector4& v)
{
    Simd::Store(out, Simd::Reciprocal(Simd::Load(v)));
    return out;
}

inline Vector4& Vector4Min(Vector4& out, const Vector4& a, const Vector4& b)
{
    Simd::Store(out, _mm_min_ps(Simd::Load(a), Simd::Load(b)));
    return out;
}

inline Vector4& Vector4Max(Vector4& out, const Vector4& a, const Vector4& b)
{
    Simd::Store(out, _mm_max_ps(Simd::Load(a), Simd::Load(b)));
    return out;
}

inline Vector4& Vector4Clamp(Vector4& out, const Vector4& v, const Vector4& lo, const Vector4& hi)
{
    Simd::Store(out, Simd::Clamp(Simd::Load(v), Simd::Load(lo), Simd::Load(hi)));
    return out;
}

// ---- comparisons --------------------------------------------------------------------------

inline Vector4& Vector4CompareGreater(Vector4& out, const Vector4& a, const Vector4& b)
{
    Simd::Store(out, _mm_cmpgt_ps(Simd::Load(a), Simd::Load(b)));
    return out;
}

inline Vector4& Vector4CompareGreaterEqual(Vector4& out, const Vector4& a, const Vector4& b)
{
    Simd::Store(out, _mm_cmpge_ps(Simd::Load(a), Simd::Load(b)));
    return out;
}

inline Vector4& Vector4CompareLess(Vector4& out, const Vector4& a, const Vector4& b)
{
    Simd::Store(out, _mm_cmplt_ps(Simd::Load(a), Simd::Load(b)));
    return out;
}

inline Vector4& Vector4CompareLessEqual(Vector4& out, const Vector4& a, const Vector4& b)
{
    Simd::Store(out, _mm_cmple_ps(Simd::Load(a), Simd::Load(b)));
    return out;
}

inline Vector4& Vector4CompareEqual(Vector4& out, const Vector4& a, const Vector4& b)
{
    Simd::Store(out, _mm_cmpeq_ps(Simd::Load(a), Simd::Load(b)));
    return out;
}

// The complement of the equal mask, so a NaN lane is not equal even to itself.
inline Vector4& Vector4CompareNotEqual(Vector4& out, const Vector4& a, const Vector4& b)
{
    const __m128 eq = _mm_cmpeq_ps(Simd::Load(a), Simd::Load(b));
    Simd::Store(out, _mm_xor_ps(eq, _mm_cmpeq_ps(_mm_setzero_ps(), _mm_setzero_ps())));
    return out;
}

inline Vector4& Vector4InUnitInterval(Vector4& out, const Vector4& v)
{
    Simd::Store(out, Simd::UnitIntervalMask(Simd::Load(v)));
    return out;
}

// ---- mask logic ---------------------------------------------------------------------------

inline Vector4& MaskAnd(Vector4& out, const Vector4& a, const Vector4& b)
{
    Simd::Store(out, _mm_and_ps(Simd::Load(a), Simd::Load(b)));
    return out;
}

inline Vector4& MaskOr(Vector4& out, const Vector4& a, const Vector4& b)
{
    Simd::Store(out, _mm_or_ps(Simd::Load(a), Simd::Load(b)));
    return out;
}

inline Vector4& MaskNot(Vector4& out, const Vector4& a)
{
    const __m128 ones = _mm_cmpeq_ps(_mm_setzero_ps(), _mm_setzero_ps());
    Simd::Store(out, _mm_xor_ps(Simd::Load(a), ones));
    return out;
}

// a where the mask is set, b elsewhere: (a AND mask) OR (b AND NOT mask).
inline Vector4& MaskSelect(Vector4& out, const Vector4& mask, const Vector4& a, const Vector4& b)
{
    Simd::Store(out, Simd::Select(Simd::Load(mask), Simd::Load(a), Simd::Load(b)));
    return out;
}

// ---- transforms ---------------------------------------------------------------------------

// Rows (1,0,0,0), (0,1,0,0), (0,0,1,0) and a translation row of (0,0,0,0): the collision code
// carries the rows' w lanes along and expects them clear.
inline Matrix44Affine& Matrix44AffineIdentity(Matrix44Affine& out)
{
    Simd::Store(out.rows[0], _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f));
    Simd::Store(out.rows[1], _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f));
    Simd::Store(out.rows[2], _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f));
    Simd::Store(out.rows[3], _mm_setzero_ps());
    return out;
}

// (v.y*row1 + v.x*row0) + v.z*row2, all four lanes of the rows.
inline Vector4& Vector3Rotate(Vector4& out, const Vector4& v, const Matrix44Affine& m)
{
    const __m128 r = Simd::Load(v);
    const __m128 x = _mm_mul_ps(KoMathVPU::SplatX(r), Simd::Load(m.rows[0]));
    const __m128 y = _mm_mul_ps(KoMathVPU::SplatY(r), Simd::Load(m.rows[1]));
    const __m128 z = _mm_mul_ps(KoMathVPU::SplatZ(r), Simd::Load(m.rows[2]));
    Simd::Store(out, _mm_add_ps(_mm_add_ps(y, x), z));
    return out;
}

// ((p.x*row0 + row3) + p.y*row1) + p.z*row2, all four lanes.
inline Vector4& Vector3TransformPoint(Vector4& out, const Vector4& p, const Matrix44Affine& m)
{
    const __m128 r = Simd::Load(p);
    const __m128 x = _mm_mul_ps(KoMathVPU::SplatX(r), Simd::Load(m.rows[0]));
    const __m128 y = _mm_mul_ps(KoMathVPU::SplatY(r), Simd::Load(m.rows[1]));
    const __m128 z = _mm_mul_ps(KoMathVPU::SplatZ(r), Simd::Load(m.rows[2]));
    Simd::Store(out, _mm_add_ps(_mm_add_ps(_mm_add_ps(x, Simd::Load(m.rows[3])), y), z));
    return out;
}

// The inverse of a rigid transform: the transposed basis with w cleared, and the translation
// u.x*row0' + (u.y*row1' + u.z*row2') with u = 0 - row3. The basis is not checked: a scaled or
// sheared one gives a wrong inverse.
inline Matrix44Affine& Matrix44AffineOrthonormalInverse(Matrix44Affine& out, const Matrix44Affine& m)
{
    __m128 r0 = Simd::Load(m.rows[0]);
    __m128 r1 = Simd::Load(m.rows[1]);
    __m128 r2 = Simd::Load(m.rows[2]);
    __m128 r3 = _mm_setzero_ps();
    const __m128 u = Simd::Negate(Simd::Load(m.rows[3]));
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const __m128 t =
        _mm_add_ps(_mm_mul_ps(KoMathVPU::SplatX(u), r0),
                   _mm_add_ps(_mm_mul_ps(KoMathVPU::SplatY(u), r1), _mm_mul_ps(KoMathVPU::SplatZ(u), r2)));
    Simd::Store(out.rows[0], r0);
    Simd::Store(out.rows[1], r1);
    Simd::Store(out.rows[2], r2);
    Simd::Store(out.rows[3], t);
    return out;
}

// ---- overlap tests ------------------------------------------------------------------------

// Whether the segment start + s*dir, s in [0, 1], meets the sphere. invLenSq is 1/|dir|^2 and
// radius a splat. Writes t, the parameter of the line's point nearest the centre, and h, the
// squared half-chord in parameter units. True when (q*|q| < h) and (0 < h), q being how far t
// lies outside [0, 1]; both strict, so a segment that only touches the sphere at an end misses.
inline Vector4& SegmentSphereOverlapMask(Vector4& out, const Vector4& start, const Vector4& dir,
                                         const Vector4& invLenSq, const Vector4& centre,
                                         const Vector4& radius, Vector4& t, Vector4& h)
{
    __m128 tr, hr;
    const __m128 mask = Simd::SegmentSphereOverlap(Simd::Load(start), Simd::Load(dir), Simd::Load(invLenSq),
                                                   Simd::Load(centre), Simd::Load(radius), tr, hr);
    Simd::Store(t, tr);
    Simd::Store(h, hr);
    Simd::Store(out, mask);
    return out;
}

// Whether the segment rel + s*dir (rel: its start minus a point on the axis) meets the infinite
// cylinder of the given radius about a unit axis. Writes s (s/nn is the closest parameter),
// h = R - k and nn = |dir x axis|^2. True when (q*|q| <= h) and (k <= R), both inclusive. A
// segment parallel to the axis has nn = 0 and comes out true at any distance: callers that can
// meet one test nn themselves.
inline Vector4& SegmentAxisCylinderOverlapMask(Vector4& out, const Vector4& rel, const Vector4& dir,
                                               const Vector4& axis, const Vector4& radius, Vector4& s,
                                               Vector4& h, Vector4& nn)
{
    __m128 sr, hr, nnr, withinRadius;
    const __m128 mask = Simd::SegmentAxisCylinderOverlap(Simd::Load(rel), Simd::Load(dir), Simd::Load(axis),
                                                         Simd::Load(radius), sr, hr, nnr, withinRadius);
    Simd::Store(s, sr);
    Simd::Store(h, hr);
    Simd::Store(nn, nnr);
    Simd::Store(out, mask);
    return out;
}
} // namespace ko::collision
