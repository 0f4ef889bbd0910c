// Closest point of a scaled hull to a point. Outside the hull the closest point lies on a face
// whose plane the point is in front of and whose prism holds it, or else on an edge (the edge
// ends cover the vertices); every candidate is measured and the nearest kept, so the result does
// not depend on the walk order. Inside, the point is its own answer.
#include <cmath>
#include <cstdint>

#include "collision/hulls/convex_hull.h"

namespace ko::collision
{
namespace closest_point_math
{
struct P3
{
    float x, y, z;
};

P3 Sub(P3 a, P3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
P3 Add(P3 a, P3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
P3 Mul(P3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(P3 a, P3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
P3 Cross(P3 a, P3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

P3 ScaledPosition(const ConvexHull* hull, uint32_t v, const Vector4& scale)
{
    const Vector4& p = hull->Position(v);
    return {p.x * scale.x, p.y * scale.y, p.z * scale.z};
}

void Splat(Vector4& out, float value)
{
    out = {value, value, value, value};
}
} // namespace closest_point_math

void ConvexHull::ClosestPoint(Vector4& outPoint, Vector4& outDistance, const ConvexHull* hull,
                              const Vector4& query, const Vector4& scale)
{
    using namespace closest_point_math;
    outPoint = query;
    Splat(outDistance, 3.4028235e38f);
    if (hull == nullptr || hull->faceCount == 0 || hull->vertexPositions.offset == 0)
        return;
    const P3 q{query.x, query.y, query.z};
    const uint32_t halfEdgeCount = hull->halfEdgesCount;
    float bestSq = 3.4028235e38f;
    P3 best = q;
    bool outside = false;
    for (uint32_t f = 0; f < hull->faceCount; ++f)
    {
        const uint32_t first = hull->faceEdges.Get()[f];
        if (first >= halfEdgeCount)
            continue;
        // Newell's normal: a mirroring scale turns the loop round, and this follows it.
        P3 n{0, 0, 0};
        P3 anchor = ScaledPosition(hull, hull->Tail(first), scale);
        uint32_t h = first;
        for (uint32_t step = 0; step < halfEdgeCount; ++step)
        {
            const P3 a = ScaledPosition(hull, hull->Tail(h), scale);
            const P3 b = ScaledPosition(hull, hull->Head(h), scale);
            n = Add(n, Cross(a, b));
            h = hull->Next(h);
            if (h == first || h >= halfEdgeCount)
                break;
        }
        const float length = std::sqrt(Dot(n, n));
        if (!(length > 0.0f))
            continue;
        n = Mul(n, 1.0f / length);
        const float height = Dot(n, Sub(q, anchor));
        if (height <= 0.0f)
            continue;
        outside = true;
        // Over the face when on the inner side of every plane through an edge along the normal.
        bool over = true;
        h = first;
        for (uint32_t step = 0; step < halfEdgeCount && over; ++step)
        {
            const P3 a = ScaledPosition(hull, hull->Tail(h), scale);
            const P3 b = ScaledPosition(hull, hull->Head(h), scale);
            over = Dot(Cross(Sub(b, a), n), Sub(q, a)) <= 0.0f;
            h = hull->Next(h);
            if (h == first || h >= halfEdgeCount)
                break;
        }
        if (over && height * height < bestSq)
        {
            bestSq = height * height;
            best = Sub(q, Mul(n, height));
        }
    }
    if (!outside)
    {
        Splat(outDistance, 0.0f);
        return;
    }
    for (uint32_t h = 0; h + 1 < halfEdgeCount; h += 2)
    {
        const P3 a = ScaledPosition(hull, hull->Tail(h), scale);
        const P3 e = Sub(ScaledPosition(hull, hull->Head(h), scale), a);
        const float ee = Dot(e, e);
        float t = ee > 0.0f ? Dot(Sub(q, a), e) / ee : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const P3 c = Add(a, Mul(e, t));
        const P3 d = Sub(q, c);
        const float sq = Dot(d, d);
        if (sq < bestSq)
        {
            bestSq = sq;
            best = c;
        }
    }
    outPoint = {best.x, best.y, best.z, query.w};
    Splat(outDistance, std::sqrt(bestSq));
}
} // namespace ko::collision
