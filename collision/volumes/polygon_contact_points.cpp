/*
 * Turns two flat convex faces, given as loops of edges, into pairs of contact points, one on each
 * face. PolygonPolygonContact walks both boundaries together and collects the outline of their
 * overlap, while QuadPolygonContact tries each edge against each edge and then each vertex against
 * the other face. Both schemes rest on EdgesCross and IsInsidePolygon, and PlaceOnFace drops a
 * found point onto a face along that face's normal. The point arrays belong to the caller, and
 * result->count tells how many entries were filled.
 */
#include "collision/volumes/contact_points.h"
#include "collision/volumes/volume_math.h"

#include <cmath>

using VolumeMath::Dot3;

namespace
{
constexpr float kCrossingEpsilon = VolumeMath::kSquaredEpsilon; // 1.1920929e-7
// The edge walk keeps at most this many corners.
constexpr uint32_t kWalkPoints = 8;
// The most edges a face may have for the general crossing-and-containment routine.
constexpr uint32_t kGeneralPolygonEdges = 8;

// Every candidate goes on both faces; the arrays hold sixteen pairs, so later ones are dropped.
void EmitOnBoth(ContactPointPairs* result, Vector4* onFirst, Vector4* onSecond, const CoreShapeResult* first,
                const CoreShapeResult* second, const Vector4& p)
{
    if (result->count >= kMaxContactPoints)
        return;
    onFirst[result->count] = PlaceOnFace(first, p);
    onSecond[result->count] = PlaceOnFace(second, p);
    ++result->count;
}

// Both quad routines: crossings (quad edge outer, other edge inner), then the quad's vertices
// inside the other face, then the other's inside the quad.
uint32_t QuadPolygonContact(ContactPointPairs* result, Vector4* onQuad, Vector4* onOther,
                            const CoreShapeResult* quad, const CoreShapeResult* other)
{
    result->count = 0;
    for (uint32_t i = 0; i < quad->edgeCount; ++i)
        for (uint32_t j = 0; j < other->edgeCount; ++j)
        {
            Vector4 x;
            // Ends count as crossing here, while IsInsidePolygon rejects points on the border, so
            // a corner lying on the other outline is found by this pass. Two identical squares
            // give 8 points, each corner twice, because duplicates are kept.
            if (EdgesCross(quad->edges[i], other->edges[j], &x))
                EmitOnBoth(result, onQuad, onOther, quad, other, x);
        }
    for (uint32_t i = 0; i < quad->edgeCount; ++i)
        if (IsInsidePolygon(other, quad->edges[i].start))
            EmitOnBoth(result, onQuad, onOther, quad, other, quad->edges[i].start);
    for (uint32_t j = 0; j < other->edgeCount; ++j)
        if (IsInsidePolygon(quad, other->edges[j].start))
            EmitOnBoth(result, onQuad, onOther, quad, other, other->edges[j].start);
    // This is 1 even when no point was emitted, so callers have to look at result->count.
    return 1;
}
} // namespace

Vector4 PlaceOnFace(const CoreShapeResult* face, const Vector4& p)
{
    const Vector4& N = face->normal;
    // The normal must have unit length for this to land on the plane. For a face at z = 2 with
    // normal (0, 0, 1), the point (5, 5, 7) moves by -5 to (5, 5, 2).
    return p + (N * Dot3(face->edges[0].start - p, N));
}

bool IsInsidePolygon(const CoreShapeResult* polygon, const Vector4& p)
{
    // Each side vector points outward, so an inside point is strictly negative against every edge;
    // this holds for convex faces. A point on an edge gives 0 and is outside, and a NaN also fails
    // the negated test.
    for (uint32_t i = 0; i < polygon->edgeCount; ++i)
        if (!(Dot3(p - polygon->edges[i].start, polygon->edges[i].side) < 0.0f))
            return false;
    return true;
}

bool EdgesCross(const SegmentRecord& a, const SegmentRecord& b, Vector4* crossing)
{
    // num / den is the distance along b to the line of a, which needs unit directions. Take a from
    // (0, 0) along (1, 0) with length 4 and side (0, -1), and b from (1, -1) along (0, 1) with
    // length 2: den = -1, num = -1, the distance is 1 and the crossing is (1, 0).
    const float den = Dot3(b.direction, a.side);
    const float num = Dot3(a.start - b.start, a.side);
    // Nearly parallel edges are dropped before the division, including edges that lie on top of
    // each other.
    if (!(std::fabs(den) >= kCrossingEpsilon))
        return false;
    // Opposite signs put the crossing behind the start of b. The next test checks its far end,
    // still without dividing.
    if ((num < 0.0f && den > 0.0f) || (num > 0.0f && den < 0.0f))
        return false;
    if (!(std::fabs(num) <= std::fabs(den) * b.length.x))
        return false;
    const Vector4 x = b.start + (b.direction * (num / den));
    const float along = Dot3(x - a.start, a.direction);
    if (!(along >= 0.0f && along <= a.length.x))
        return false;
    *crossing = x;
    return true;
}

uint32_t PolygonPolygonContact(ContactPointPairs* result, Vector4* onFirst, Vector4* onSecond,
                               const CoreShapeResult* P, const CoreShapeResult* Q)
{
    const uint32_t n = P->edgeCount;
    const uint32_t m = Q->edgeCount;
    enum class Inside
    {
        Unknown,
        P,
        Q
    };
    // The walk runs both boundaries backwards: edge k is traversed from its end to its start,
    // so the vertex it arrives at is its start.
    Vector4 points[kWalkPoints];
    uint32_t count = 0;
    uint32_t a = 0, b = 0, advancedA = 0, advancedB = 0;
    bool crossed = false;
    Inside inside = Inside::Unknown;
    auto add = [&](const Vector4& p)
    {
        if (count < kWalkPoints)
            points[count++] = p;
    };
    while (count < kWalkPoints && advancedA + advancedB < n + m)
    {
        const SegmentRecord& ea = P->edges[a];
        const SegmentRecord& eb = Q->edges[b];
        // Where each edge's head (its start, walking backwards) lies against the other edge.
        const bool aHeadInsideB = Dot3(ea.start - eb.start, eb.side) < 0.0f;
        const bool bHeadInsideA = Dot3(eb.start - ea.start, ea.side) < 0.0f;
        Vector4 x;
        if (EdgesCross(ea, eb, &x))
        {
            // The step counters restart at the first crossing, so a full lap follows it. Without
            // this, a crossing found late would leave part of the overlap outline unwalked.
            if (!crossed)
            {
                advancedA = advancedB = 0;
                crossed = true;
            }
            add(x);
            // From a crossing on, the polygon whose head lies inside the other forms the outline,
            // and its vertices are the ones added below.
            inside = aHeadInsideB ? Inside::P : Inside::Q;
            if (count >= kWalkPoints)
                break;
        }
        // The turn of b's walking direction against a's, from a's outward side normal.
        const float turn = Dot3(eb.direction, ea.side);
        bool advanceA;
        // The edge still heading for the other's line is the one to move. With turn >= 0, b walks
        // inwards across a: if its head is already inside, b has passed the line and a moves,
        // otherwise b moves. With turn < 0 the roles swap.
        if (turn >= 0.0f)
            advanceA = bHeadInsideA;
        else
            advanceA = !aHeadInsideB;
        if (advanceA)
        {
            if (inside == Inside::P)
                add(ea.start);
            // The index is unsigned, so zero is tested before the decrement; with n = 4 the order
            // is 0, 3, 2, 1, 0.
            a = a == 0 ? n - 1 : a - 1;
            ++advancedA;
        }
        else
        {
            if (inside == Inside::Q)
                add(eb.start);
            b = b == 0 ? m - 1 : b - 1;
            ++advancedB;
        }
    }

    result->count = 0;
    // Vertices are added only once a crossing has set inside, so a count of zero means the
    // boundaries never met.
    if (count > 0)
    {
        for (uint32_t k = 0; k < count; ++k)
        {
            onFirst[k] = PlaceOnFace(P, points[k]);
            onSecond[k] = PlaceOnFace(Q, points[k]);
        }
        result->count = count;
        return 1;
    }
    // Without crossings one face contains the other or they are apart, so a single vertex decides.
    // The contained face supplies all its vertices, and the output arrays must have room for them.
    if (IsInsidePolygon(Q, P->edges[0].start))
    {
        for (uint32_t k = 0; k < n; ++k)
        {
            onFirst[k] = P->edges[k].start;
            onSecond[k] = PlaceOnFace(Q, P->edges[k].start);
        }
        result->count = n;
        return 1;
    }
    if (IsInsidePolygon(P, Q->edges[0].start))
    {
        for (uint32_t k = 0; k < m; ++k)
        {
            onFirst[k] = PlaceOnFace(P, Q->edges[k].start);
            onSecond[k] = Q->edges[k].start;
        }
        result->count = m;
        return 1;
    }
    return 0;
}

uint32_t QuadTriangleContact(ContactPointPairs* result, Vector4* onQuad, Vector4* onTriangle,
                             const CoreShapeResult* quad, const CoreShapeResult* triangle, const Vector4&)
{
    return QuadPolygonContact(result, onQuad, onTriangle, quad, triangle);
}

uint32_t QuadQuadContact(ContactPointPairs* result, Vector4* onFirst, Vector4* onSecond,
                         const CoreShapeResult* first, const CoreShapeResult* second, const Vector4&)
{
    return QuadPolygonContact(result, onFirst, onSecond, first, second);
}

uint32_t GeneralPolygonContact(ContactPointPairs* result, Vector4* onFirst, Vector4* onSecond,
                               const CoreShapeResult* first, const CoreShapeResult* second, const Vector4&)
{
    result->count = 0;
    if (first->edgeCount > kGeneralPolygonEdges || second->edgeCount > kGeneralPolygonEdges)
        return 0;
    QuadPolygonContact(result, onFirst, onSecond, first, second);
    // Unlike the quad routines, this one reports an empty result as 0.
    return result->count > 0 ? 1u : 0u;
}
