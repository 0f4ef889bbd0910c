/*
 * Computes contacts for one pair of shapes at a time with four-lane arithmetic, choosing between
 * cases by masks rather than branches almost throughout. The segment and triangle kernels first
 * reduce their shape to its point nearest the sphere centre and then share one tail that derives
 * normal, masks and surface points. The box kernel does its own clamping, since a centre inside
 * the box needs a separate rule. The last two routines are independent helpers, and they do
 * branch, on a value taken from lane x. No state is kept between calls.
 */
#include "collision/narrowphase/single_pair_contacts.h"

#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
namespace
{
using Lane::Abs;
using Lane::Dot3;
using Lane::Load;
using Lane::Select;

void SpPut(Vector4& out, __m128 v)
{
    Lane::Store(out, v);
}
// Serves both as a constant true mask and, under andnot, as the way to complement a mask.
__m128 SpAllOnes()
{
    return _mm_castsi128_ps(_mm_set1_epi32(-1));
}
// Works on the sign bit in each lane separately: the sign magnitude already had is discarded, and
// a sign of +0 counts as positive, so the result never collapses to zero as a product with a sign
// would.
__m128 SpWithSignOf(__m128 magnitude, __m128 sign)
{
    const __m128 bit = _mm_set1_ps(-0.0f);
    return _mm_or_ps(_mm_andnot_ps(bit, magnitude), _mm_and_ps(bit, sign));
}
__m128 SpSquare(__m128 v)
{
    return _mm_mul_ps(v, v);
}

// The shared tail of the segment and triangle kernels: q is the first shape's nearest point.
void SpNearestPointContact(Vector4& distanceMask, Vector4& normal, Vector4& reachMask, Vector4& pointOnFirst,
                           Vector4& pointOnSphere, __m128 q, __m128 firstRadius, const Vector4& sphereCentre,
                           const Vector4& sphereRadius, const Vector4& margin, const Vector4& threshold)
{
    const __m128 centre = Load(sphereCentre);
    // Runs from the sphere centre to q, which is what makes the normal point toward the first
    // shape.
    const __m128 d = _mm_sub_ps(q, centre);
    const __m128 s = Dot3(d, d);
    const __m128 n = Lane::Normalise3(d);
    const __m128 rs = Load(sphereRadius);
    const __m128 reach = _mm_add_ps(_mm_add_ps(firstRadius, rs), Load(margin));
    // Every input has been loaded before this first store, so an output may share storage with an
    // input. Keep loads ahead of stores when editing.
    SpPut(distanceMask, _mm_cmple_ps(Load(threshold), s));
    SpPut(normal, n);
    // Comparing squares avoids a root but drops the sign of reach, so the sum of radii and margin
    // must not be negative.
    SpPut(reachMask, _mm_cmple_ps(s, SpSquare(reach)));
    SpPut(pointOnFirst, _mm_sub_ps(q, _mm_mul_ps(firstRadius, n)));
    SpPut(pointOnSphere, _mm_add_ps(centre, _mm_mul_ps(rs, n)));
}

// Evaluates the vertex, edge and face answers in full and then layers them: vertex first, edges
// over it, the projection last. Later selections override earlier ones, so the order of the steps
// is the precedence.
__m128 SpTriangleNearest(__m128 p, __m128 a, __m128 b, __m128 c)
{
    const __m128 start[3] = {a, b, c};
    const __m128 edge[3] = {_mm_sub_ps(b, a), _mm_sub_ps(c, b), _mm_sub_ps(a, c)};
    __m128 along[3], length[3], inside[3], onEdge[3];
    for (int i = 0; i < 3; ++i)
    {
        const __m128 rel = _mm_sub_ps(p, start[i]);
        const __m128 next = edge[(i + 1) % 3];
        along[i] = Dot3(rel, edge[i]);
        length[i] = Dot3(edge[i], edge[i]);
        // Tests whether the part of rel perpendicular to edge i points the same way as the next
        // edge, multiplied through by length to avoid a division. Using the next edge makes it
        // work for either winding. With A (0,0,0), B (2,0,0), C (0,2,0) and p (1,−1,0), edge AB
        // gives −8 < −16, false, so p is outside AB. A point exactly on the edge line also counts
        // as outside.
        inside[i] =
            _mm_cmplt_ps(_mm_mul_ps(Dot3(edge[i], next), along[i]), _mm_mul_ps(Dot3(rel, next), length[i]));
        // t is not clamped, because onEdge is used only where 0 < along < length. A zero-length
        // edge fails that test, so its meaningless quotient is never selected.
        const __m128 t = _mm_mul_ps(along[i], Lane::ReciprocalOnce(length[i]));
        onEdge[i] = _mm_add_ps(start[i], _mm_mul_ps(t, edge[i]));
    }
    // Vertex regions, lowest precedence first.
    const __m128 atA =
        _mm_and_ps(_mm_cmple_ps(along[0], _mm_setzero_ps()), _mm_cmpge_ps(along[2], length[2]));
    const __m128 atB =
        _mm_and_ps(_mm_cmple_ps(along[1], _mm_setzero_ps()), _mm_cmpge_ps(along[0], length[0]));
    // C has no test of its own: it is what remains when neither A nor B matches.
    __m128 result = Select(atA, a, Select(atB, b, c));
    // Runs from CA back to AB because each Select overwrites the one before, leaving AB with the
    // highest precedence.
    for (int i = 2; i >= 0; --i)
    {
        const __m128 within =
            _mm_and_ps(_mm_cmplt_ps(_mm_setzero_ps(), along[i]), _mm_cmplt_ps(along[i], length[i]));
        result = Select(_mm_andnot_ps(inside[i], within), onEdge[i], result);
    }
    // n is left unnormalised; dividing by n·n makes up for its length twice over. In the triangle
    // above n = (0,0,4), so p = (0.5,0.5,3) gives height 12/16 = 0.75 and moves down by 0.75·4 = 3
    // onto the plane.
    const __m128 n = Lane::Cross3(edge[0], edge[1]);
    const __m128 height = _mm_mul_ps(Dot3(n, _mm_sub_ps(p, a)), Lane::ReciprocalOnce(Dot3(n, n)));
    const __m128 projected = _mm_sub_ps(p, _mm_mul_ps(height, n));
    return Select(_mm_and_ps(_mm_and_ps(inside[0], inside[1]), inside[2]), projected, result);
}
} // namespace

Vector4& SphereBoxContact(Vector4& trueMask, Vector4& normal, Vector4& reachMask, Vector4& pointOnBox,
                          Vector4& pointOnSphere, const Vector4& boxCentre, const Vector4& axis0,
                          const Vector4& axis1, const Vector4& axis2, const Vector4& extent0,
                          const Vector4& extent1, const Vector4& extent2, const Vector4& boxRadius,
                          const Vector4& sphereCentre, const Vector4& sphereRadius, const Vector4& margin,
                          const Vector4& outsideThreshold)
{
    const __m128 centre = Load(boxCentre), sphere = Load(sphereCentre);
    // Taken from sphere to box, so every coordinate below has the opposite sign to the sphere's
    // position in the box frame. The axes must be unit length and mutually perpendicular for s to
    // be a squared distance.
    const __m128 offset = _mm_sub_ps(centre, sphere);
    const __m128 axis[3] = {Load(axis0), Load(axis1), Load(axis2)};
    const __m128 extent[3] = {Load(extent0), Load(extent1), Load(extent2)};
    __m128 d[3], k[3], depth[3];
    __m128 s = _mm_setzero_ps(), outsideDir = _mm_setzero_ps();
    for (int i = 0; i < 3; ++i)
    {
        d[i] = Dot3(offset, axis[i]);
        // Clamping to the half extent gives the nearest box point on this axis. For extent 1 and a
        // sphere at x = 3, d = −3, k = −1 and the excess is −2, adding 4 to s. Between the faces
        // the excess is 0.
        k[i] = _mm_min_ps(extent[i], _mm_max_ps(Lane::Negate(extent[i]), d[i]));
        depth[i] = _mm_sub_ps(extent[i], Abs(k[i]));
        const __m128 x = _mm_sub_ps(d[i], k[i]);
        s = _mm_add_ps(s, SpSquare(x));
        outsideDir = _mm_add_ps(outsideDir, _mm_mul_ps(x, axis[i]));
    }
    const __m128 outside = _mm_cmpgt_ps(s, Load(outsideThreshold));
    // Exactly one pick is set per lane. Strict comparisons pass ties to the later axis: depths 1,
    // 1, 3 fail pick0 and satisfy pick1.
    const __m128 pick0 = _mm_and_ps(_mm_cmplt_ps(depth[0], depth[1]), _mm_cmplt_ps(depth[0], depth[2]));
    const __m128 pick1 = _mm_andnot_ps(pick0, _mm_cmplt_ps(depth[1], depth[2]));
    const __m128 pick2 = _mm_andnot_ps(_mm_or_ps(pick0, pick1), SpAllOnes());
    const __m128 pick[3] = {pick0, pick1, pick2};
    __m128 faceNormal = _mm_setzero_ps(), boxPoint = centre;
    for (int i = 0; i < 3; ++i)
    {
        faceNormal = Select(pick[i], SpWithSignOf(axis[i], d[i]), faceNormal);
        // Inside, the least-depth axis's clamp moves out to the face.
        const __m128 moved = Select(_mm_andnot_ps(outside, pick[i]), SpWithSignOf(extent[i], k[i]), k[i]);
        // Subtracted because k is measured from sphere to box: k = −1 puts the point at +1 along
        // the axis.
        boxPoint = _mm_sub_ps(boxPoint, _mm_mul_ps(moved, axis[i]));
    }
    // Inside the box outsideDir is zero or tiny and its normalised value may be a non-number; the
    // mask keeps it out of the result.
    const __m128 n = Select(outside, Lane::Normalise3(outsideDir), faceNormal);
    const __m128 rb = Load(boxRadius), rs = Load(sphereRadius);
    const __m128 reach = _mm_add_ps(_mm_add_ps(Load(margin), rb), rs);
    SpPut(normal, n);
    SpPut(reachMask, _mm_cmple_ps(s, SpSquare(reach)));
    SpPut(pointOnBox, _mm_sub_ps(boxPoint, _mm_mul_ps(rb, n)));
    SpPut(pointOnSphere, _mm_add_ps(sphere, _mm_mul_ps(rs, n)));
    // Set without regard to s, unlike the distance mask of the other sphere kernels, so it says
    // nothing about separation.
    SpPut(trueMask, SpAllOnes());
    return trueMask;
}

Vector4& SegmentSphereContact(Vector4& distanceMask, Vector4& normal, Vector4& reachMask,
                              Vector4& pointOnSegment, Vector4& pointOnSphere, const Vector4& segmentCentre,
                              const Vector4& direction, const Vector4& halfLength,
                              const Vector4& segmentRadius, const Vector4& sphereCentre,
                              const Vector4& sphereRadius, const Vector4& margin, const Vector4& threshold)
{
    const __m128 centre = Load(segmentCentre), u = Load(direction), h = Load(halfLength);
    // direction must be unit length for this dot product to be a distance comparable with
    // halfLength. With halfLength 2 and the sphere at 3 along the axis, t stops at 2, the
    // segment's end.
    const __m128 along = Dot3(_mm_sub_ps(Load(sphereCentre), centre), u);
    const __m128 t = _mm_min_ps(h, _mm_max_ps(Lane::Negate(h), along));
    const __m128 q = _mm_add_ps(centre, _mm_mul_ps(t, u));
    SpNearestPointContact(distanceMask, normal, reachMask, pointOnSegment, pointOnSphere, q,
                          Load(segmentRadius), sphereCentre, sphereRadius, margin, threshold);
    return distanceMask;
}

Vector4& ClosestPointOnTriangle(Vector4& out, const Vector4& p, const Vector4& a, const Vector4& b,
                                const Vector4& c)
{
    SpPut(out, SpTriangleNearest(Load(p), Load(a), Load(b), Load(c)));
    return out;
}

Vector4& SphereTriangleContact(Vector4& distanceMask, Vector4& normal, Vector4& reachMask,
                               Vector4& pointOnTriangle, Vector4& pointOnSphere, const Vector4& a,
                               const Vector4& b, const Vector4& c, const Vector4& triangleRadius,
                               const Vector4& sphereCentre, const Vector4& sphereRadius,
                               const Vector4& margin, const Vector4& threshold)
{
    const __m128 q = SpTriangleNearest(Load(sphereCentre), Load(a), Load(b), Load(c));
    SpNearestPointContact(distanceMask, normal, reachMask, pointOnTriangle, pointOnSphere, q,
                          Load(triangleRadius), sphereCentre, sphereRadius, margin, threshold);
    return distanceMask;
}

Vector4& SignedSquareCompare(Vector4& mask, const Vector4& m1, const Vector4& m2, const Vector4& f,
                             const Vector4& x, const Vector4& z, const Vector4& y, const Vector4& w)
{
    const __m128 vw = Load(w);
    const __m128 q = w.x < 0.0f ? _mm_mul_ps(Lane::Negate(vw), vw) : _mm_mul_ps(vw, vw);
    // Copies lane x into lane w, so the w.w that was passed in never affects the result. For w =
    // (−2, 1, 3, 5), q is (−4, −1, −9, −25) and qq is (−4, −1, −9, −4).
    const __m128 qq = _mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 2, 1, 0));
    const __m128 vx = Load(x), vy = Load(y);
    const __m128 k = _mm_mul_ps(_mm_sub_ps(vx, _mm_mul_ps(vy, vy)), Load(z));
    const __m128 qx = _mm_mul_ps(qq, vx);
    // Where both masks are set m2 wins, being the outer selection.
    const __m128 v = Select(Load(m2), Lane::Negate(qx), Select(Load(m1), Lane::Negate(k), qx));
    SpPut(mask, _mm_cmplt_ps(v, _mm_mul_ps(Load(f), k)));
    return mask;
}

void OrientAxisBoxTriangle(const Vector4 (&box)[5], const Vector4 (&triangle)[3], Vector4& axis)
{
    const __m128 l = Load(axis);
    const __m128 e = Load(box[4]);
    const __m128 extent[3] = {_mm_shuffle_ps(e, e, 0x00), _mm_shuffle_ps(e, e, 0x55),
                              _mm_shuffle_ps(e, e, 0xAA)};
    // rho becomes the box's half width along the axis; the absolute values make it independent of
    // which way the box axes point.
    __m128 rho = _mm_setzero_ps();
    for (int i = 0; i < 3; ++i)
        rho = _mm_add_ps(rho, Abs(_mm_mul_ps(extent[i], Dot3(Load(box[i]), l))));
    const __m128 c = Dot3(Load(box[3]), l);
    const __m128 p0 = Dot3(Load(triangle[0]), l), p1 = Dot3(Load(triangle[1]), l),
                 p2 = Dot3(Load(triangle[2]), l);
    const __m128 triMin = _mm_min_ps(_mm_min_ps(p0, p1), p2), triMax = _mm_max_ps(_mm_max_ps(p0, p1), p2);
    // The two gaps between the box and triangle intervals, negative when they overlap. For a box
    // centre at 0.5, rho 1 and a triangle from 0 to 1.2, below = −1.7 and above = −1.5, so the
    // axis flips. Since rho enters both equally, the choice rests on the box centre against the
    // middle of the triangle's interval, and the axis need not be unit length.
    const float below = _mm_cvtss_f32(_mm_sub_ps(_mm_sub_ps(c, rho), triMax));
    const float above = _mm_cvtss_f32(_mm_sub_ps(triMin, _mm_add_ps(c, rho)));
    // Strict, so equal gaps leave axis unwritten.
    if (below < above)
        SpPut(axis, Lane::Negate(l));
}
} // namespace ko::collision
