/*
 * Turns two facing features, each a point, a segment or a convex polygon, into pairs of contact
 * points. BuildContactPoints picks a routine by the two edge counts and swaps features and output
 * arrays together where a routine expects them in a fixed order. The point and segment routines
 * clip or clamp one feature against the other, write the pairs and their count, and shift the
 * feature ids to the part that was hit. The directions used here, of segments, edge sides and the
 * contact normal, must be unit vectors, because their dot products are read as distances.
 */
#include "collision/volumes/contact_points.h"

#include "collision/volumes/volume_math.h"

#include <cmath>

using ko::math::vpu::Cross;
using VolumeMath::Dot3;
using VolumeMath::Splat;

namespace
{
// Compared with squared lengths. For the cross product of two unit directions this is the squared
// sine, so segments within about 0.00035 radians count as parallel.
constexpr float kContactEpsilon = VolumeMath::kSquaredEpsilon; // 1.1920929e-7
constexpr float kContactTiny = VolumeMath::kSmallestNormal;    // 1.1754944e-38

// Expects a vector of non-zero length; w takes no part in the length but is scaled with the rest.
Vector4 ContactUnit(const Vector4& v)
{
    return v * ReciprocalSqrt(Splat(Dot3(v, v))).x;
}

// The change of a segment feature's id for a clamp region: +1 at the start, -1 at the far end.
uint32_t SegmentIdStep(uint32_t region)
{
    // Region 2 gives 0. Region 3 gives 2 - 3, which wraps to the largest unsigned value, and
    // adding that to an id takes one away.
    return 2u - region;
}

// p moved along n onto the plane through v0 perpendicular to n.
Vector4 AlongNormalOntoPlane(const Vector4& p, const Vector4& v0, const Vector4& n)
{
    // Right only for a unit n, since the dot product is used directly as the distance to move.
    return p + (n * Dot3(v0 - p, n));
}
} // namespace

Vector4 SegmentEndPoint(const SegmentRecord& s)
{
    return s.start + (s.direction * s.length.x);
}

Aabb BoxOfTwoPoints(const Vector4& a, const Vector4& b)
{
    return Aabb::Union(Aabb{a, a}, Aabb{b, b});
}

uint32_t PointPointContact(ContactPointPairs* result, const CoreShapeResult* first, const CoreShapeResult* second)
{
    result->count = 1;
    result->first[0] = first->point;
    result->second[0] = second->point;
    return 1;
}

uint32_t ClampToSegment(const SegmentRecord& s, Vector4* point)
{
    // The direction is a unit vector, so t is a distance from the start. On a segment of length 4,
    // a point at t = 6 goes to the far end and gives 3. The comparisons are strict: a point
    // exactly at an end gives 2, and so does a zero-length segment with a zero direction.
    const float t = Dot3((*point) - s.start, s.direction);
    if (t < 0.0f)
    {
        *point = s.start;
        return 1;
    }
    if (t > s.length.x)
    {
        *point = SegmentEndPoint(s);
        return 3;
    }
    *point = s.start + (s.direction * t);
    return 2;
}

bool OverlapIntervals(float out[2], const float a[2], const float b[2])
{
    // Intervals that just touch count as overlapping. Both outputs are written even on failure:
    // (0, 2) and (3, 5) give (3, 2) and false.
    const float lo = a[0] > b[0] ? a[0] : b[0];
    const float hi = a[1] < b[1] ? a[1] : b[1];
    out[0] = lo;
    out[1] = hi;
    return lo <= hi;
}

void IntersectLineWithPlane(Vector4* out, const Vector4& linePoint, const Vector4& lineDirection,
                            const Vector4& planePoint, const Vector4& planeNormal)
{
    // The line must not run parallel to the plane, or the divisor is zero. The normal may have any
    // length, as it cancels out of the quotient.
    const float t = Dot3(planePoint - linePoint, planeNormal) / Dot3(lineDirection, planeNormal);
    *out = linePoint + (lineDirection * t);
}

void ProjectPointOnLine(Vector4* point, const Vector4& linePoint, const Vector4& unitDirection)
{
    *point = linePoint + (unitDirection * Dot3((*point) - linePoint, unitDirection));
}

uint32_t PointSegmentContact(ContactPointPairs* result, Vector4* onPoint, Vector4* onSegment,
                             const CoreShapeResult* point, CoreShapeResult* segment)
{
    result->count = 1;
    onPoint[0] = point->point;
    // The second point starts as a copy of the first and is then clamped in place, which also
    // yields the region for the id.
    onSegment[0] = point->point;
    segment->featureId += SegmentIdStep(ClampToSegment(segment->edges[0], &onSegment[0]));
    return 1;
}

uint32_t PointPolygonContact(ContactPointPairs* result, Vector4* onPoint, Vector4* onPolygon,
                             const CoreShapeResult* point, CoreShapeResult* polygon, const Vector4& n)
{
    result->count = 1;
    const Vector4& p = point->point;
    // The plane is perpendicular to the contact normal, not to the face's own normal.
    Vector4 placed = AlongNormalOntoPlane(p, polygon->edges[0].start, n);
    uint32_t best = 0;
    float bestD = 0.0f;
    for (uint32_t i = 0; i < polygon->edgeCount; ++i)
    {
        const SegmentRecord& e = polygon->edges[i];
        // The side vectors point outward, so a positive distance is outside. The loop keeps the
        // largest, the edge the point is farthest beyond.
        const float d = Dot3(placed - e.start, e.side);
        if (i == 0 || d > bestD)
        {
            best = i;
            bestD = d;
        }
    }
    // At zero or below the point is within all the edges, and the id stays that of the face.
    if (bestD > 0.0f)
    {
        const SegmentRecord& e = polygon->edges[best];
        placed = placed - (e.side * bestD);
        // First onto the edge's line, then clamped to its ends. The raw region is added here, not
        // the segment step: the end of edge 2 adds 3 + 4 = 7.
        polygon->featureId += ClampToSegment(e, &placed) + 2 * best;
    }
    onPoint[0] = p;
    onPolygon[0] = placed;
    return 1;
}

uint32_t SegmentSegmentContact(ContactPointPairs* result, Vector4* onFirst, Vector4* onSecond,
                               CoreShapeResult* first, CoreShapeResult* second, const Vector4& n)
{
    const SegmentRecord& A = first->edges[0];
    const SegmentRecord& B = second->edges[0];
    const Vector4 c = Cross(A.direction, B.direction);
    if (Dot3(c, c) > kContactEpsilon)
    {
        // m is perpendicular to B, so B's own direction drops out and t is where A passes B. With
        // A along x from the origin and B along y from (1, -1, 2), m is -x and t = -1 / -1 = 1.
        const Vector4 m = Cross(ContactUnit(c), B.direction);
        float t = Dot3(B.start - A.start, m) / Dot3(A.direction, m);
        // A is limited first, the point is then clamped onto B, and that result back onto A. The
        // last step matters when B's clamp moved the point, because A's nearest point moves with
        // it.
        t = t < 0.0f ? 0.0f : (t > A.length.x ? A.length.x : t);
        Vector4 pB = A.start + (A.direction * t);
        second->featureId += SegmentIdStep(ClampToSegment(B, &pB));
        Vector4 pA = pB;
        first->featureId += SegmentIdStep(ClampToSegment(A, &pA));
        onFirst[0] = pA;
        onSecond[0] = pB;
        result->count = 1;
        return 1;
    }

    // Parallel: compare the two along the direction more across the normal (B's on a tie).
    const bool useA = std::fabs(Dot3(n, A.direction)) < std::fabs(Dot3(n, B.direction));
    const Vector4& u = useA ? A.direction : B.direction;
    const Vector4 aEnd = SegmentEndPoint(A), bEnd = SegmentEndPoint(B);
    const float a0 = Dot3(A.start, u), a1 = Dot3(aEnd, u);
    const float b0 = Dot3(B.start, u), b1 = Dot3(bEnd, u);
    // The segments may run in opposite directions, so the ends are sorted. A from 0 to 4 and B
    // from 6 back to 1 overlap from 1 to 4, which gives pairs at 1 and 4.
    const float ia[2] = {std::fmin(a0, a1), std::fmax(a0, a1)};
    const float ib[2] = {std::fmin(b0, b1), std::fmax(b0, b1)};
    float overlap[2];
    if (OverlapIntervals(overlap, ia, ib))
    {
        for (uint32_t k = 0; k < 2; ++k)
        {
            // As u is a unit vector, this point has the coordinate overlap[k] along u; the plane
            // through it cuts both lines at matching places. The ids stay unchanged, since the
            // contact spans a stretch and not an end.
            const Vector4 planePoint = u * overlap[k];
            IntersectLineWithPlane(&onFirst[k], A.start, A.direction, planePoint, u);
            ProjectPointOnLine(&onFirst[k], A.start, A.direction);
            IntersectLineWithPlane(&onSecond[k], B.start, B.direction, planePoint, u);
            ProjectPointOnLine(&onSecond[k], B.start, B.direction);
        }
        result->count = 2;
        return 1;
    }
    // Apart along u: each gives its end nearer the other. The ids follow the other cases: +1
    // for the start, -1 for the far end.
    const bool aBelow = ia[1] < ib[0];
    // When A lies below B, its near end is the one with the larger coordinate; otherwise it is the
    // smaller. B is the mirror image.
    const bool aStartNear = aBelow ? a0 >= a1 : a0 <= a1;
    const bool bStartNear = aBelow ? b0 <= b1 : b0 >= b1;
    onFirst[0] = aStartNear ? A.start : aEnd;
    onSecond[0] = bStartNear ? B.start : bEnd;
    first->featureId += aStartNear ? 1u : ~0u;
    second->featureId += bStartNear ? 1u : ~0u;
    result->count = 1;
    return 1;
}

bool ClipSegmentToPolygon(const CoreShapeResult* polygon, const SegmentRecord& segment, const Vector4& n,
                          Vector4* sideStart, Vector4* sideNormal, float* tmin, float* tmax)
{
    *tmin = 0.0f;
    *tmax = segment.length.x;
    bool ok = true;
    for (uint32_t i = 0; i < polygon->edgeCount; ++i)
    {
        const SegmentRecord& e = polygon->edges[i];
        const Vector4 across = Cross(n, e.direction);
        // An edge that runs almost along n has no usable sideways direction and cannot bound the
        // prism.
        if (std::sqrt(Dot3(across, across)) < 0.001f)
            continue;
        const Vector4 s = ContactUnit(across);
        // num is the distance from the segment's start to the edge plane along the inward normal,
        // den the rate at which the segment closes it. A positive den enters and raises tmin; a
        // negative one leaves and lowers tmax.
        const float num = Dot3(e.start - segment.start, s);
        const float den = Dot3(segment.direction, s);
        // Below 0.05, roughly 3 degrees, the segment counts as running alongside the edge, which
        // also keeps the division away from tiny divisors.
        if (std::fabs(den) >= 0.05f)
        {
            const float t = num / den;
            if (den <= 0.0f)
            {
                if (t < *tmax)
                    *tmax = t;
                // An empty range is collapsed to a single value so that the caller can still take
                // a point from it. A segment starting at x = 3 and heading away from an edge at x
                // = 2 gets t = -1, so tmax returns to 0 and the start is used.
                if (*tmax < *tmin)
                {
                    *tmax = *tmin;
                    return false;
                }
            }
            else
            {
                if (t > *tmin)
                    *tmin = t;
                if (*tmax < *tmin)
                {
                    *tmin = *tmax;
                    return false;
                }
            }
        }
        else if (num > 0.0f)
        {
            // Alongside this edge, outside it.
            *sideStart = e.start;
            *sideNormal = s;
            // The loop goes on, so the remaining edges still trim the range that the caller needs
            // for its two pairs. If several edges qualify, the last one is recorded.
            ok = false;
        }
    }
    return ok;
}

uint32_t PushIntoPolygon(const CoreShapeResult* polygon, Vector4* point, const Vector4& n)
{
    uint32_t best = 0;
    float bestD = 0.0f;
    for (uint32_t i = 0; i < polygon->edgeCount; ++i)
    {
        const SegmentRecord& e = polygon->edges[i];
        // The inward normal of the edge. Faces run counter-clockwise about the contact normal
        // (side = direction x n), so inward is n x direction; the clip uses the same product.
        const Vector4 across = Cross(n, e.direction);
        const Vector4 s = Dot3(across, across) > kContactEpsilon ? ContactUnit(across) : across;
        const float d = Dot3((*point) - e.start, s);
        // The normals point inward here, so the smallest distance marks the edge the point is
        // farthest outside of.
        if (i == 0 || d < bestD)
        {
            best = i;
            bestD = d;
        }
    }
    // Zero is free to mean inside, because any edge result is at least 1.
    if (bestD >= 0.0f)
        return 0;
    const SegmentRecord& e = polygon->edges[best];
    const Vector4 across = Cross(n, e.direction);
    const Vector4 s = Dot3(across, across) > kContactEpsilon ? ContactUnit(across) : across;
    *point = (*point) - (s * bestD);
    // Where edge 1 starts at the end of edge 0, the shared corner has one number from either side:
    // 3 + 0 and 1 + 2 are both 3.
    return ClampToSegment(e, point) + 2 * best;
}

uint32_t SegmentPolygonContact(ContactPointPairs* result, Vector4* onSegment, Vector4* onPolygon,
                               CoreShapeResult* segment, CoreShapeResult* polygon, const Vector4& n)
{
    const SegmentRecord& E = segment->edges[0];
    const Vector4& v0 = polygon->edges[0].start;
    const Vector4& N = polygon->normal;
    Vector4 sideStart{}, sideNormal{};
    float tmin = 0.0f, tmax = 0.0f;
    if (ClipSegmentToPolygon(polygon, E, n, &sideStart, &sideNormal, &tmin, &tmax))
    {
        const float nN = Dot3(n, N);
        const float ts[2] = {tmin, tmax};
        for (uint32_t k = 0; k < 2; ++k)
        {
            const Vector4 p = E.start + (E.direction * ts[k]);
            onSegment[k] = p;
            // Moves along the contact normal but lands on the face's real plane, hence the
            // division by n . N; n must not lie in the face.
            onPolygon[k] = p + (n * (Dot3(v0 - p, N) / nN));
        }
        result->count = 2;
        return 1;
    }
    // Also catches the collapsed ranges of a failed clip. The point is settled on the polygon
    // first, and the segment then gives its nearest point to that.
    if (tmax - tmin <= 0.001f)
    {
        const Vector4 p = E.start + (E.direction * tmin);
        Vector4 f = AlongNormalOntoPlane(p, v0, n);
        polygon->featureId += PushIntoPolygon(polygon, &f, n);
        Vector4 e = f;
        segment->featureId += SegmentIdStep(ClampToSegment(E, &e));
        onPolygon[0] = f;
        onSegment[0] = e;
        result->count = 1;
        return 1;
    }

    // Alongside an edge of the face, outside it: two pairs on that edge's line.
    const Vector4 p = AlongNormalOntoPlane(E.start, v0, n);
    // Shifts the start onto the edge's line. The pairs are then spaced along the segment's own
    // direction, and PushIntoPolygon brings back whatever falls outside.
    const Vector4 b = p + (sideNormal * Dot3(sideStart - p, sideNormal));
    onPolygon[0] = b + (E.direction * tmin);
    onPolygon[1] = b + (E.direction * tmax);
    const uint32_t r0 = PushIntoPolygon(polygon, &onPolygon[0], n);
    const uint32_t r1 = PushIntoPolygon(polygon, &onPolygon[1], n);
    // Clearing the low bit makes the id name an edge and not its end: results 2 and 3 give 2. If
    // both points were inside, nothing is added.
    polygon->featureId += (r0 > r1 ? r0 : r1) & ~1u;
    for (uint32_t k = 0; k < 2; ++k)
    {
        onSegment[k] = onPolygon[k];
        ClampToSegment(E, &onSegment[k]);
    }
    result->count = 2;
    const Vector4 gap = onPolygon[0] - onSegment[0];
    if (std::sqrt(Dot3(gap, gap)) > kContactTiny)
    {
        // Removing the part along the segment leaves a normal perpendicular to it. It points from
        // the segment towards the polygon, whichever of them the caller listed first.
        const Vector4 across = gap - (E.direction * Dot3(gap, E.direction));
        result->normalReplaced = 1;
        result->replacementNormal = ContactUnit(across);
    }
    return 1;
}

uint32_t BuildContactPoints(ContactPointPairs* result, CoreShapeResult* first, CoreShapeResult* second,
                            const Vector4& normal)
{
    const uint32_t a = first->edgeCount;
    const uint32_t b = second->edgeCount;
    Vector4* onFirst = result->first;
    Vector4* onSecond = result->second;
    if (a == 0 && b == 0)
        return PointPointContact(result, first, second);
    if (a == 0)
        return b == 1 ? PointSegmentContact(result, onFirst, onSecond, first, second)
                      : PointPolygonContact(result, onFirst, onSecond, first, second, normal);
    // Features and output arrays are swapped together, so result->first still holds points of the
    // first feature.
    if (b == 0)
        return a == 1 ? PointSegmentContact(result, onSecond, onFirst, second, first)
                      : PointPolygonContact(result, onSecond, onFirst, second, first, normal);
    if (a == 1 && b == 1)
        return SegmentSegmentContact(result, onFirst, onSecond, first, second, normal);
    if (a == 1)
        return SegmentPolygonContact(result, onFirst, onSecond, first, second, normal);
    if (b == 1)
        return SegmentPolygonContact(result, onSecond, onFirst, second, first, normal);
    if (a == 4 && b == 3)
        return QuadTriangleContact(result, onFirst, onSecond, first, second, normal);
    if (a == 3 && b == 4)
        return QuadTriangleContact(result, onSecond, onFirst, second, first, normal);
    if (a == 4 && b == 4)
        return QuadQuadContact(result, onFirst, onSecond, first, second, normal);
    // Takes the remaining polygon pairs, such as two triangles. The polygon routines receive both
    // features as const, so the ids stay as they came.
    return PolygonPolygonContact(result, onFirst, onSecond, first, second);
}
