/*
 * Finds where a sphere meets triangles by projecting its centre onto the triangle's plane, pulling
 * that point back to an edge when it falls outside, and measuring the distance from there.
 * FindClosestPoint does this geometry, SphereBatchLanes turns it into a mask and contact data for
 * the two batch calls, and the one-triangle call applies shorter tests of its own. The overlap
 * functions take another route: they look for a separation, mostly from dot products, and give no
 * contact point. Contact outputs are written for misses too, so callers need the mask to tell
 * which lanes count.
 */
#include "collision/queries/sphere_triangle4.h"

#include "collision/primitives/sweep_building_blocks.h"
#include "collision/queries/lane_rows.h"

using namespace QueryLanes;

namespace
{
// The closest point of each lane's triangle ABC to the centre c, with what the kernels test
// beside it. Shared by the batch form (one Newton step) and the one-triangle form (two steps,
// the triangle in all four lanes).
struct ClosestPoint
{
    Rows3 n;          // unit face normal
    __m128 h;         // height of the centre above the plane
    __m128 beyond[3]; // the centre's projection lies beyond edge AB, BC, CA
    Rows3 point;      // the triangle point
};

// The vertex order decides which side is the front, since n comes from AB x BC. With A (0,0,0), B
// (0,0,4), C (4,0,0) and the centre (-1, 0.5, 5.5), n is +y, h is 0.5 and the projection q is (-1,
// 0, 5.5).
ClosestPoint FindClosestPoint(const Rows3& A, const Rows3& B, const Rows3& C, const Rows3& c, int steps,
                              bool clampZeroEdges)
{
    const Rows3 e[3] = {B - A, C - B, A - C};
    const Rows3* start[3] = {&A, &B, &C};
    Rows3 u[3];
    __m128 length[3];
    for (int k = 0; k < 3; ++k)
    {
        const __m128 ll = Dot(e[k], e[k]);
        const __m128 inv = ReciprocalSqrt(ll, steps);
        u[k] = e[k] * inv;
        // ll / sqrt(ll) is the edge length, so one reciprocal root serves both the direction and
        // the length.
        length[k] = _mm_mul_ps(ll, inv);
        if (clampZeroEdges)
        {
            // A zero-length edge slides nowhere: range [0, 0] and no direction.
            const __m128 zero = _mm_cmpeq_ps(ll, _mm_setzero_ps());
            // Clearing the bits gives an exact 0 even where the product above is NaN; multiplying
            // by 0 would keep the NaN.
            length[k] = _mm_andnot_ps(zero, length[k]);
            u[k] = Select(zero, Rows3{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()}, u[k]);
        }
    }
    ClosestPoint out;
    out.n = Normalise(Cross(e[0], e[1]), steps);
    out.h = _mm_sub_ps(Dot(out.n, c), Dot(out.n, A));
    const Rows3 q = c - out.n * out.h;
    Rows3 edgePoint[3];
    for (int k = 0; k < 3; ++k)
    {
        // u x n lies in the plane and points out of the triangle. For AB along +z and n = +y it is
        // -x, so beyond AB means x < 0.
        const Rows3 m = Normalise(Cross(u[k], out.n), steps);
        const __m128 offset = Dot(m, *start[k]);
        Rows3 clamped;
        // Two moves, in this order: onto the edge's line, then along it to a point between its
        // ends. In the example above, BC has m = (0.707, 0, 0.707) and offset 2.83 while m . q is
        // 3.18, so q moves to (-1.25, 0, 5.25). That lies before B, so the slide stops at B.
        ko::collision::ClampBelowPlane4(q.x, q.y, q.z, m.x, m.y, m.z, offset, clamped.x, clamped.y, clamped.z,
                                        out.beyond[k]);
        const Rows3 slid = Select(out.beyond[k], clamped, q);
        const Rows3& a = *start[k];
        ko::collision::ClosestOnSegment4(slid.x, slid.y, slid.z, a.x, a.y, a.z, u[k].x, u[k].y, u[k].z,
                                         length[k], edgePoint[k].x, edgePoint[k].y, edgePoint[k].z);
    }
    // CA takes precedence over BC, and BC over AB, when the projection is beyond two edges.
    out.point = Select(out.beyond[2], edgePoint[2],
                       Select(out.beyond[1], edgePoint[1], Select(out.beyond[0], edgePoint[0], q)));
    return out;
}

__m128 RowsToVector(const Rows3& r, int lane)
{
    return Lane(r, lane);
}

// The batch forms: per lane the direction from the centre to the triangle point, the face
// normal, both points, and the mask. faceSide adds the test that the centre lies at least 0.001
// in front of the plane.
struct SphereBatchLanes
{
    Rows3 dir, n, spherePoint, trianglePoint;
    __m128 mask;

    SphereBatchLanes(const Vector4& sphere, const TriangleBatch4& batch, const Vector4& margin, bool faceSide)
    {
        const __m128 s = KoMathVPU::Load(sphere);
        const Rows3 c = Splat(s);
        const __m128 r = KoMathVPU::SplatW(s);
        const Vector4* row = batch.coordinates;
        // Each row holds one coordinate of one vertex for all four triangles, so the rows load
        // without a transpose.
        const Rows3 A{KoMathVPU::Load(row[0]), KoMathVPU::Load(row[1]), KoMathVPU::Load(row[2])};
        const Rows3 B{KoMathVPU::Load(row[3]), KoMathVPU::Load(row[4]), KoMathVPU::Load(row[5])};
        const Rows3 C{KoMathVPU::Load(row[6]), KoMathVPU::Load(row[7]), KoMathVPU::Load(row[8])};
        const ClosestPoint cp = FindClosestPoint(A, B, C, c, 1, false);

        const Rows3 diff = cp.point - c;
        const __m128 ll = Dot(diff, diff);
        const __m128 inv = ReciprocalSqrt(ll, 1);
        const __m128 dist = _mm_mul_ps(ll, inv);
        dir = diff * inv;
        n = cp.n;
        trianglePoint = cp.point;
        // This point passes through the triangle when the sphere penetrates: radius 1 at height
        // 0.5 puts it 0.5 behind the face.
        spherePoint = c + dir * r;
        const Rows3 normal = Rows3{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()} - dir;
        const __m128 cosine = Dot(normal, cp.n);

        // The mask starts from reach alone, and each later step can only remove lanes.
        mask = _mm_cmple_ps(dist, _mm_add_ps(r, KoMathVPU::Load(margin)));
        if (faceSide)
            mask = _mm_and_ps(_mm_cmpge_ps(cp.h, _mm_set1_ps(0.001f)), mask);
        mask = _mm_and_ps(mask, KoMathVPU::Load(batch.presence));
        __m128 anyBeyond = _mm_setzero_ps();
        for (int k = 0; k < 3; ++k)
        {
            // An edge's limit counts only in lanes whose projection lies beyond that edge. Beyond
            // two edges both limits have to pass, although the point came from one of them.
            const __m128 within = _mm_cmpge_ps(cosine, KoMathVPU::Load(batch.edgeValues[k]));
            mask = _mm_and_ps(mask, _mm_or_ps(_mm_andnot_ps(cp.beyond[k], AllTrue()), within));
            anyBeyond = _mm_or_ps(anyBeyond, cp.beyond[k]);
        }
        // With no edge crossed, the point is the projection itself and cosine is about 1 or -1.
        // This drops centres behind the face, which matters when faceSide is false and the height
        // test is skipped.
        mask = _mm_and_ps(mask, _mm_or_ps(anyBeyond, _mm_cmpge_ps(cosine, _mm_setzero_ps())));
    }

    // Lane k's four outputs in the order given.
    static void Write(Vector4* const (&outputs)[16], const Rows3& first, const Rows3& second,
                      const Rows3& third, const Rows3& fourth)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            KoMathVPU::Store(*outputs[4 * lane], RowsToVector(first, lane));
            KoMathVPU::Store(*outputs[4 * lane + 1], RowsToVector(second, lane));
            KoMathVPU::Store(*outputs[4 * lane + 2], RowsToVector(third, lane));
            KoMathVPU::Store(*outputs[4 * lane + 3], RowsToVector(fourth, lane));
        }
    }
};
} // namespace

Vector4& SphereTriangle4::Collide(Vector4& outMask, const Vector4& sphere, const TriangleBatch4& batch,
                                  const Vector4& margin, Vector4* const (&outputs)[16])
{
    const SphereBatchLanes lanes(sphere, batch, margin, true);
    const Rows3 normal = Rows3{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()} - lanes.dir;
    SphereBatchLanes::Write(outputs, normal, normal, lanes.spherePoint, lanes.trianglePoint);
    KoMathVPU::Store(outMask, lanes.mask);
    return outMask;
}

Vector4& SphereTriangle4::CollideWithFaceNormal(Vector4& outMask, const Vector4& sphere,
                                                const TriangleBatch4& batch, const Vector4& margin,
                                                Vector4* const (&outputs)[16])
{
    const SphereBatchLanes lanes(sphere, batch, margin, false);
    SphereBatchLanes::Write(outputs, lanes.dir, lanes.n, lanes.spherePoint, lanes.trianglePoint);
    KoMathVPU::Store(outMask, lanes.mask);
    return outMask;
}

Vector4& SphereTriangle::Collide(Vector4& outMask, const Vector4& sphere, const Vector4* triangle,
                                 const Vector4& margin, Vector4& outDirection, Vector4& outFaceNormal,
                                 Vector4& outSpherePoint, Vector4& outTrianglePoint)
{
    const __m128 s = KoMathVPU::Load(sphere);
    // w holds the radius. Left in, it would spread to the w of diff, the direction and the sphere
    // point.
    const __m128 centre = _mm_and_ps(s, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
    const __m128 r = KoMathVPU::SplatW(s);
    const ClosestPoint cp =
        FindClosestPoint(Splat(KoMathVPU::Load(triangle[0])), Splat(KoMathVPU::Load(triangle[1])),
                         Splat(KoMathVPU::Load(triangle[2])), Splat(s), 2, true);
    const __m128 point = Lane(cp.point, 0);
    const __m128 n = Lane(cp.n, 0);
    const __m128 diff = _mm_sub_ps(point, centre);
    const __m128 absDiff = _mm_andnot_ps(_mm_set1_ps(-0.0f), diff);
    // So close to the surface, diff is too short to give a dependable direction, so the face
    // normal stands in. The 7 keeps x, y and z and ignores w.
    const bool onTriangle = (_mm_movemask_ps(_mm_cmplt_ps(absDiff, _mm_set1_ps(0.000244140625f))) & 7) == 7;
    __m128 direction = n;
    __m128 dist = _mm_setzero_ps();
    if (!onTriangle)
    {
        const __m128 ll = KoMathVPU::Dot3(diff, diff);
        const __m128 inv = ReciprocalSqrt(ll, 2);
        direction = _mm_mul_ps(diff, inv);
        dist = _mm_andnot_ps(_mm_cmpeq_ps(ll, _mm_setzero_ps()), _mm_mul_ps(ll, inv));
    }
    // Edge limits play no part here, and a height of exactly 0 passes, so a centre in the plane
    // can touch.
    const __m128 mask = _mm_and_ps(_mm_cmple_ps(dist, _mm_add_ps(r, KoMathVPU::Load(margin))),
                                   _mm_cmpge_ps(KoMathVPU::SplatX(cp.h), _mm_setzero_ps()));
    // Every input has been loaded by now, so an output may share memory with an input.
    KoMathVPU::Store(outDirection, direction);
    KoMathVPU::Store(outFaceNormal, n);
    KoMathVPU::Store(outSpherePoint, _mm_add_ps(centre, _mm_mul_ps(direction, r)));
    KoMathVPU::Store(outTrianglePoint, point);
    KoMathVPU::Store(outMask, mask);
    return outMask;
}

__m128 SphereTriangle4::Overlap(const Vector4& sphere, __m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by,
                                __m128 bz, __m128 cx, __m128 cy, __m128 cz)
{
    const __m128 s = KoMathVPU::Load(sphere);
    const Rows3 centre = Splat(s);
    const __m128 radius = KoMathVPU::SplatW(s);
    const __m128 rr = _mm_mul_ps(radius, radius);
    // With the centre moved to the origin, aa, bb and cc are the squared distances to the vertices
    // and compare directly with rr.
    const Rows3 A = Rows3{ax, ay, az} - centre;
    const Rows3 B = Rows3{bx, by, bz} - centre;
    const Rows3 C = Rows3{cx, cy, cz} - centre;

    const Rows3 n = Cross(B - A, C - B);
    const __m128 d = _mm_mul_ps(ReciprocalSqrt(Dot(n, n), 1), Dot(n, A));
    const __m128 aa = Dot(A, A), bb = Dot(B, B), cc = Dot(C, C);
    const __m128 ab = Dot(A, B), bc = Dot(B, C), ac = Dot(A, C);
    const auto lt = [](__m128 x, __m128 y) { return _mm_cmplt_ps(x, y); };
    const auto nlt = [](__m128 x, __m128 y) { return _mm_cmpnlt_ps(x, y); }; // not (x < y)
    const auto all = [](__m128 p, __m128 q, __m128 r, __m128 t)
    { return _mm_and_ps(_mm_and_ps(p, q), _mm_and_ps(r, t)); };

    const __m128 vertexInside = _mm_or_ps(_mm_or_ps(lt(aa, rr), lt(bb, rr)), lt(cc, rr));
    // The nearest vertex is picked, ties going to exactly one, and the centre has to lie past it
    // along both its edges: aa < ab means A . (B - A) > 0. C takes two lines, one for each order
    // of aa and bb. For the centre (-3, 0, -4) and the triangle (0,0,0), (0,0,1), (1,0,0), aa =
    // 25, ab = 29 and ac = 28, so A's region holds.
    __m128 vertexRegion = all(nlt(cc, aa), lt(aa, bb), lt(aa, ab), lt(aa, ac));
    vertexRegion = _mm_or_ps(vertexRegion, all(lt(bb, cc), nlt(aa, bb), lt(bb, bc), lt(bb, ab)));
    vertexRegion = _mm_or_ps(vertexRegion, all(lt(cc, aa), lt(aa, bb), lt(cc, ac), lt(cc, bc)));
    vertexRegion = _mm_or_ps(vertexRegion, all(nlt(bb, cc), nlt(aa, bb), lt(cc, ac), lt(cc, bc)));

    // Edge XY with third vertex Z: the projection beyond the edge's line, and the line farther
    // than the radius.
    const auto beyond = [&](__m128 xx, __m128 yy, __m128 xy, __m128 xz, __m128 yz)
    {
        // det is |X x Y|^2, the squared distance to the line times |Y - X|^2. reach scales rr by
        // the same factor, which avoids a division, and side scales P . Z likewise, P being the
        // line's nearest point; det < side puts Z farther out than P. For CA of that triangle and
        // the centre (0.5, 0, -2), det = 4 and side = 6; radius 1.99 gives reach 3.96, so the edge
        // separates.
        const __m128 det = _mm_sub_ps(_mm_mul_ps(xx, yy), _mm_mul_ps(xy, xy));
        const __m128 side =
            _mm_add_ps(_mm_mul_ps(_mm_sub_ps(yy, xy), xz), _mm_mul_ps(_mm_sub_ps(xx, xy), yz));
        const __m128 reach = _mm_mul_ps(_mm_add_ps(_mm_sub_ps(yy, xy), _mm_sub_ps(xx, xy)), rr);
        return _mm_and_ps(lt(det, side), lt(reach, det));
    };
    // The last two arguments are Z's dot products with X and then with Y; swapping them would
    // weight the wrong ends.
    const __m128 beyondAB = beyond(aa, bb, ab, ac, bc);
    const __m128 beyondBC = beyond(bb, cc, bc, ab, ac);
    const __m128 beyondCA = beyond(cc, aa, ac, bc, ab);

    const __m128 outside = _mm_or_ps(_mm_or_ps(vertexRegion, beyondAB), _mm_or_ps(beyondBC, beyondCA));
    // A vertex inside the sphere overrules the region tests. The plane test needs no such
    // exception, as the plane is never farther away than a vertex on it.
    const __m128 separated = _mm_or_ps(lt(rr, _mm_mul_ps(d, d)), _mm_andnot_ps(vertexInside, outside));
    return _mm_andnot_ps(separated, AllTrue());
}

__m128 SphereTriangle4::OverlapTriangles(const Vector4& sphere, const Vector4& a0, const Vector4& b0,
                                         const Vector4& c0, const Vector4& a1, const Vector4& b1,
                                         const Vector4& c1, const Vector4& a2, const Vector4& b2,
                                         const Vector4& c2, const Vector4& a3, const Vector4& b3,
                                         const Vector4& c3)
{
    const Rows3 A = Transpose(a0, a1, a2, a3), B = Transpose(b0, b1, b2, b3), C = Transpose(c0, c1, c2, c3);
    return Overlap(sphere, A.x, A.y, A.z, B.x, B.y, B.z, C.x, C.y, C.z);
}

__m128 SphereTriangle4::OverlapQuadPair(const Vector4& sphere, const Vector4& a, const Vector4& b,
                                        const Vector4& c, const Vector4& d, const Vector4& e,
                                        const Vector4& f, const Vector4& g, const Vector4& h)
{
    // Lanes 0 and 1 answer for the first quad, 2 and 3 for the second. The order (d, c, b) winds
    // both halves the same way around their shared edge bc.
    return OverlapTriangles(sphere, a, b, c, d, c, b, e, f, g, h, g, f);
}
