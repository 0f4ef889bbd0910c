/*
 * Intersects segments and lines with capsules by trying the side first and a cap second. The
 * direction is crossed with the axis to tell whether it is parallel; if not, the entry into the
 * infinite cylinder is found, and it stands when its axial coordinate lies within the half-length.
 * Otherwise that coordinate is clamped to the axis segment and the sphere about the resulting
 * point decides. The two mask functions expose the line tests with one radius per lane. The axis
 * must be a unit vector, since dot products with it are used directly as lengths.
 */
#include "collision/primitives/capsule_shape.h"

#include "collision/primitives/collision_constants.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

// The point of the axis segment at axial coordinate a: min(hl, max(a, -hl))*axis + centre.
__m128 AxisPointAt(__m128 a, __m128 halfLength, __m128 axis, __m128 centre)
{
    return _mm_add_ps(_mm_mul_ps(Clamp(a, Negate(halfLength), halfLength), axis), centre);
}

// The direction must have unit length, as t is not divided by its square. off runs from the centre
// to the nearest point of the line, so h is the squared half chord, and a true lane means its
// square root is real.
__m128 LineSpheres(__m128 p, __m128 unitDir, __m128 centre, __m128 radii, __m128& t, __m128& h)
{
    const __m128 w = _mm_sub_ps(centre, p);
    t = Dot3(w, unitDir);
    const __m128 off = _mm_sub_ps(_mm_mul_ps(unitDir, t), w);
    h = _mm_sub_ps(_mm_mul_ps(radii, radii), Dot3(off, off));
    return _mm_cmpgt_ps(h, _mm_setzero_ps());
}
} // namespace

CapsuleShape& CapsuleShape::SetFromEndPoints(const Vector4& a, const Vector4& b, const Vector4& r)
{
    // All three arguments are loaded before the first store, so they may refer to members of this
    // capsule.
    const __m128 pa = Load(a);
    const __m128 pb = Load(b);
    const __m128 rv = Load(r);
    const __m128 d = _mm_sub_ps(pb, pa);
    // Only x, y and z count towards the length, though w is scaled with them: a difference of (3,
    // 4, 0, 5) has length 5 and gives the axis (0.6, 0.8, 0, 1).
    const __m128 lengthSq = Dot3(d, d);
    Store(centre, _mm_mul_ps(_mm_add_ps(pa, pb), Half()));
    Store(axis, _mm_mul_ps(d, ReciprocalSqrt(lengthSq)));
    Store(halfLength, _mm_mul_ps(_mm_sqrt_ps(lengthSq), Half()));
    Store(radius, rv);
    return *this;
}

bool SegmentCapsuleFirstHit(const Vector4& start, const Vector4& dir, const Vector4& centre,
                            const Vector4& axis, const Vector4& halfLength, const Vector4& radius, Vector4& t,
                            Vector4& point, Vector4& axisPoint)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 st = Load(start);
    const __m128 d = Load(dir);
    const __m128 c = Load(centre);
    const __m128 ax = Load(axis);
    const __m128 hl = Load(halfLength);
    const __m128 r = Load(radius);

    const __m128 n = Cross3(d, ax);
    const __m128 nn = Dot3(n, n);
    const __m128 m = _mm_sub_ps(st, c);
    __m128 sphereCentre;
    if (LaneX(_mm_cmpgt_ps(nn, Load(kParallelEpsilon))))
    {
        // Through the side: the segment must reach the infinite cylinder at all.
        __m128 s, h, nnOut, withinRadius;
        if (!AnyLane(SegmentAxisCylinderOverlap(m, d, ax, r, s, h, nnOut, withinRadius)))
            return false;
        // s and h carry a factor of nn, hence the division. From x = -3 with dir 6 along x and
        // radius 1, s = 18, h = 36 and nn = 36, so entry = (18 - 6) / 36 = 1/3. A start inside the
        // cylinder gives a negative root, which becomes 0.
        const __m128 entry =
            _mm_max_ps(zero, _mm_mul_ps(_mm_sub_ps(s, _mm_sqrt_ps(h)), ReciprocalOneStep(nn)));
        // Still relative to the centre, so its dot product with the axis is the axial coordinate;
        // the centre is added back when the point is stored.
        const __m128 p = _mm_add_ps(_mm_mul_ps(entry, d), m);
        const __m128 a = Dot3(p, ax);
        sphereCentre = AxisPointAt(a, hl, ax, c);
        Store(axisPoint, sphereCentre);
        if (LaneX(_mm_cmpge_ps(hl, Abs(a))))
        {
            Store(t, entry);
            Store(point, _mm_add_ps(c, p));
            return true;
        }
        // The side entry lies beyond an end: the cap sphere about the clamped point decides.
    }
    else
    {
        // Parallel to the axis: only the sphere about the start's clamped projection is tried.
        sphereCentre = AxisPointAt(Dot3(m, ax), hl, ax, c);
        Store(axisPoint, sphereCentre);
    }

    __m128 tc, h;
    if (!AnyLane(SegmentSphereOverlap(st, d, ReciprocalOneStep(Dot3(d, d)), sphereCentre, r, tc, h)))
        return false;
    // Here tc and h are already in units of the segment parameter, so nothing is divided. Start
    // (-1, 0, 4) with dir (2, 0, -2) against a sphere of radius 1 at (0, 0, 2) gives tc = 0.75 and
    // h = 0.0625, so entry = 0.5.
    const __m128 entry = _mm_max_ps(zero, _mm_sub_ps(tc, _mm_sqrt_ps(h)));
    Store(t, entry);
    Store(point, _mm_add_ps(_mm_mul_ps(entry, d), st));
    return true;
}

bool LineCapsuleEntry(const Vector4& origin, const Vector4& dir, const Vector4& centre, const Vector4& axis,
                      const Vector4& halfLength, const Vector4& radius, Vector4& distance)
{
    const __m128 o = Load(origin);
    const __m128 d = Load(dir);
    const __m128 c = Load(centre);
    const __m128 ax = Load(axis);
    const __m128 hl = Load(halfLength);
    const __m128 r = Load(radius);

    const __m128 u = _mm_mul_ps(d, ReciprocalSqrt(Dot3(d, d)));
    const __m128 m = _mm_sub_ps(o, c);
    const __m128 n = Cross3(u, ax);
    const __m128 nn = Dot3(n, n);
    __m128 sphereCentre;
    if (LaneX(_mm_cmpgt_ps(nn, Load(kParallelEpsilon))))
    {
        __m128 s, h, nnOut, withinRadius;
        // The returned mask also tests the segment's extent, which means nothing for an unbounded
        // line, so only withinRadius is used. It has to be checked before the square root of h is
        // taken.
        SegmentAxisCylinderOverlap(m, u, ax, r, s, h, nnOut, withinRadius);
        if (!AnyLane(withinRadius))
            return false;
        // Unclamped: a line starting inside the cylinder enters behind its origin.
        const __m128 entry = _mm_mul_ps(_mm_sub_ps(s, _mm_sqrt_ps(h)), ReciprocalOneStep(nn));
        const __m128 a = Dot3(_mm_add_ps(_mm_mul_ps(entry, u), m), ax);
        sphereCentre = AxisPointAt(a, hl, ax, c);
        if (LaneX(_mm_cmpge_ps(hl, Abs(a))))
        {
            Store(distance, entry);
            return true;
        }
    }
    else
    {
        sphereCentre = AxisPointAt(Dot3(m, ax), hl, ax, c);
    }

    __m128 tc, h;
    if (!AnyLane(LineSpheres(o, u, sphereCentre, r, tc, h)))
        return false;
    // Starting at z = 10 and heading up, with the cap centre at z = 2 and radius 1, tc - sqrt(h)
    // is -8 - 1 = -9, which is reported as 0.
    Store(distance, _mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(tc, _mm_sqrt_ps(h))));
    return true;
}

Vector4& LineSpheresOverlapMask(Vector4& out, const Vector4& p, const Vector4& unitDir, const Vector4& centre,
                                const Vector4& radii, Vector4& t, Vector4& h)
{
    __m128 tr, hr;
    const __m128 mask = LineSpheres(Load(p), Load(unitDir), Load(centre), Load(radii), tr, hr);
    Store(t, tr);
    Store(h, hr);
    Store(out, mask);
    return out;
}

Vector4& LineCylindersOverlapMask(Vector4& out, const Vector4& rel, const Vector4& dir, const Vector4& axis,
                                  const Vector4& radii, Vector4& s, Vector4& h, Vector4& nn)
{
    __m128 sr, hr, nnr, withinRadius;
    SegmentAxisCylinderOverlap(Load(rel), Load(dir), Load(axis), Load(radii), sr, hr, nnr, withinRadius);
    Store(s, sr);
    Store(h, hr);
    Store(nn, nnr);
    Store(out, withinRadius);
    return out;
}
} // namespace ko::collision
