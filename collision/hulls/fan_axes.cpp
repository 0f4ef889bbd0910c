// Feature-pair separating-axis candidates between a hull vertex, given by its fan, and one feature
// of another shape: the fan's faces and edges against the feature, and the feature's faces and
// edges against the fan's vertex.
#include "collision/hulls/vertex_fan.h"
#include "collision/primitives/axis_tolerances.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

__m128 Tolerance()
{
    return _mm_set1_ps(kAxisCandidateConeTolerance);
}

__m128 AllTrue()
{
    return _mm_cmpeq_ps(_mm_setzero_ps(), _mm_setzero_ps());
}

__m128 Unit(__m128 v)
{
    return _mm_mul_ps(v, ReciprocalSqrt(Dot3(v, v)));
}

// -1e-5 < dot(t, a): a does not point back along t by more than the tolerance.
__m128 Admits(__m128 t, __m128 a)
{
    return _mm_cmplt_ps(Negate(Tolerance()), Dot3(t, a));
}

// A fixed set of leaving directions, such as a box corner's three or a segment end's one.
struct DirectionSet
{
    __m128 directions[3];
    int count;

    __m128 operator()(__m128 a) const
    {
        __m128 mask = AllTrue();
        for (int i = 0; i < count; ++i)
            mask = _mm_and_ps(mask, Admits(directions[i], a));
        return mask;
    }
};

// Every direction of a fan, three at a time: the two repeats after the last entry keep each block
// inside the filled entries, and testing a repeated direction again changes nothing.
struct FanDirections
{
    const VertexFan& fan;

    __m128 operator()(__m128 a) const
    {
        __m128 mask = AllTrue();
        for (uint32_t b = 0; b < fan.count; b += 3)
        {
            const __m128 m0 = Admits(Load(fan.directions[b]), a);
            const __m128 m1 = Admits(Load(fan.directions[b + 1]), a);
            const __m128 m2 = Admits(Load(fan.directions[b + 2]), a);
            mask = _mm_and_ps(mask, _mm_and_ps(_mm_and_ps(m0, m1), m2));
        }
        return mask;
    }
};

// A candidate replaces all four lanes of the best axis when admitted and strictly better.
void Offer(Vector4& best, __m128 axis, __m128 separation, __m128 admitted)
{
    const __m128 current = Load(best);
    const __m128 raise = _mm_and_ps(admitted, _mm_cmpgt_ps(separation, KoMathVPU::SplatW(current)));
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    Store(best, Select(raise, Select(xyz, axis, separation), current));
}

// The axis from an edge t at the first feature's point to the point p away, when it exists and
// the other admission tests hold: a = unit(g), g = p^ - (p^.t)t.
struct EdgeVertexAxis
{
    __m128 axis;
    __m128 admitted;

    EdgeVertexAxis(__m128 p, __m128 t)
    {
        const __m128 pp = Dot3(p, p);
        const __m128 unitP = _mm_mul_ps(p, ReciprocalSqrt(pp));
        const __m128 g = _mm_sub_ps(unitP, _mm_mul_ps(Dot3(unitP, t), t));
        const __m128 gg = Dot3(g, g);
        axis = _mm_mul_ps(g, ReciprocalSqrt(gg));
        admitted = _mm_and_ps(_mm_cmpneq_ps(pp, _mm_setzero_ps()), _mm_cmpgt_ps(gg, _mm_set1_ps(1e-11f)));
    }
};

// The edge-edge candidate of fan edge cur (between prev and next) and target edge t with its
// constraint directions. The sign that both cones admit is taken; when both do, the one along
// the current best axis.
void OfferEdgeEdge(Vector4& best, __m128 p, __m128 cur, __m128 prev, __m128 next, __m128 t,
                   const DirectionSet& constraints)
{
    const __m128 tolerance = Tolerance();
    const __m128 low = Negate(tolerance);
    const __m128 raw = Cross3(cur, t);
    const __m128 cc = Dot3(raw, raw);
    const __m128 c = Unit(raw);
    const __m128 cp = Dot3(c, prev);
    const __m128 cn = Dot3(c, next);
    __m128 plus = _mm_and_ps(_mm_cmplt_ps(cp, tolerance), _mm_cmplt_ps(cn, tolerance));
    __m128 minus = _mm_and_ps(_mm_cmplt_ps(low, cp), _mm_cmplt_ps(low, cn));
    for (int i = 0; i < constraints.count; ++i)
    {
        const __m128 cs = Dot3(c, constraints.directions[i]);
        plus = _mm_and_ps(plus, _mm_cmplt_ps(low, cs));
        minus = _mm_and_ps(minus, _mm_cmplt_ps(cs, tolerance));
    }
    const __m128 alongBest = _mm_cmplt_ps(Dot3(c, Load(best)), _mm_setzero_ps());
    const __m128 flip = _mm_and_ps(minus, _mm_or_ps(_mm_andnot_ps(plus, AllTrue()), alongBest));
    const __m128 a = Select(flip, Negate(c), c);
    const __m128 admitted = _mm_and_ps(_mm_cmpgt_ps(cc, _mm_set1_ps(1e-10f)), _mm_or_ps(plus, minus));
    Offer(best, a, Dot3(a, p), admitted);
}

// The fan-first loop: for each fan direction its face candidate, its edge-vertex candidate, and
// when that one is not admitted the edge-edge candidates edges(cur, prev, next) offers.
template <class Admit, class Edges>
void FanFirst(const VertexFan& fan, const Vector4& offset, Vector4& best, const Admit& admits,
              const Edges& edges)
{
    const uint32_t n = fan.count;
    if (n == 0)
        return;
    const __m128 p = Load(offset);
    for (uint32_t i = 0; i < n; ++i)
    {
        const __m128 cur = Load(fan.directions[i]);
        const __m128 prev = Load(fan.directions[i == 0 ? n - 1 : i - 1]);
        const __m128 next = Load(fan.directions[i + 1]);

        const __m128 face = Unit(Cross3(prev, cur));
        Offer(best, face, Dot3(p, face), admits(face));

        const EdgeVertexAxis edge(p, cur);
        const __m128 negated = Negate(edge.axis);
        const __m128 admitted = _mm_and_ps(_mm_and_ps(edge.admitted, admits(edge.axis)),
                                           _mm_and_ps(Admits(prev, negated), Admits(next, negated)));
        Offer(best, edge.axis, Dot3(edge.axis, p), admitted);
        if (!AnyLane(admitted))
            edges(p, cur, prev, next);
    }
}

struct NoEdges
{
    void operator()(__m128, __m128, __m128, __m128) const {}
};

DirectionSet SegmentEndDirections(const SegmentFeatures& segment, uint32_t end)
{
    return {{Load(segment.entries[2 + end])}, 1};
}

// Along each axis x, y, z: +axis where the corner's bit is clear, -axis where it is set.
DirectionSet BoxCornerDirections(const BoxFeatures& box, uint32_t corner)
{
    DirectionSet set = {{}, 3};
    for (uint32_t axis = 0; axis < 3; ++axis)
        set.directions[axis] = Load(box.entries[8 + axis + 3 * ((corner >> axis) & 1)]);
    return set;
}

// -E(k), then E((k + 1) mod 3).
DirectionSet TriangleCornerDirections(const TriangleFeatures& triangle, uint32_t corner)
{
    return {{Negate(Load(triangle.entries[3 + corner])), Load(triangle.entries[3 + NextModThree(corner)])},
            2};
}

// The feature-first candidates: each face normal, then each edge against the fan's vertex, its
// other leaving directions constraining it.
struct FeatureEdge
{
    __m128 direction;
    DirectionSet others;
};

void FeatureFirst(const VertexFan& fan, const Vector4& offset, Vector4& best, const __m128* faces,
                  int faceCount, const FeatureEdge* edges, int edgeCount)
{
    const FanDirections admits{fan};
    const __m128 p = Load(offset);
    for (int i = 0; i < faceCount; ++i)
        Offer(best, faces[i], Dot3(p, faces[i]), admits(faces[i]));
    for (int i = 0; i < edgeCount; ++i)
    {
        const EdgeVertexAxis edge(p, edges[i].direction);
        const DirectionSet negatedOthers = edges[i].others;
        __m128 admitted = _mm_and_ps(edge.admitted, admits(edge.axis));
        admitted = _mm_and_ps(admitted, negatedOthers(Negate(edge.axis)));
        Offer(best, edge.axis, Dot3(edge.axis, p), admitted);
    }
}
} // namespace

void VertexFan::SeparatingAxisFanPoint(const Vector4& p, Vector4& best) const
{
    FanFirst(*this, p, best, DirectionSet{{}, 0}, NoEdges{});
}

void VertexFan::SeparatingAxisFanFanVertex(const VertexFan& target, const Vector4& p, Vector4& best) const
{
    FanFirst(*this, p, best, FanDirections{target}, NoEdges{});
}

void VertexFan::SeparatingAxisFanSegmentEnd(const SegmentFeatures& target, uint32_t end, const Vector4& p,
                                            Vector4& best) const
{
    const DirectionSet set = SegmentEndDirections(target, end);
    FanFirst(*this, p, best, set,
             [&](__m128 offset, __m128 cur, __m128 prev, __m128 next) {
                 OfferEdgeEdge(best, offset, cur, prev, next, set.directions[0], DirectionSet{{}, 0});
             });
}

void VertexFan::SeparatingAxisFanBoxCorner(const BoxFeatures& target, uint32_t corner, const Vector4& p,
                                           Vector4& best) const
{
    const DirectionSet set = BoxCornerDirections(target, corner);
    FanFirst(*this, p, best, set,
             [&](__m128 offset, __m128 cur, __m128 prev, __m128 next)
             {
                 const __m128* d = set.directions;
                 OfferEdgeEdge(best, offset, cur, prev, next, d[0], DirectionSet{{d[1], d[2]}, 2});
                 OfferEdgeEdge(best, offset, cur, prev, next, d[1], DirectionSet{{d[0], d[2]}, 2});
                 OfferEdgeEdge(best, offset, cur, prev, next, d[2], DirectionSet{{d[0], d[1]}, 2});
             });
}

void VertexFan::SeparatingAxisFanTriangleCorner(const TriangleFeatures& target, uint32_t corner,
                                                const Vector4& p, Vector4& best) const
{
    const DirectionSet set = TriangleCornerDirections(target, corner);
    FanFirst(*this, p, best, set,
             [&](__m128 offset, __m128 cur, __m128 prev, __m128 next)
             {
                 const __m128* d = set.directions;
                 OfferEdgeEdge(best, offset, cur, prev, next, d[0], DirectionSet{{d[1]}, 1});
                 OfferEdgeEdge(best, offset, cur, prev, next, d[1], DirectionSet{{d[0]}, 1});
             });
}

void VertexFan::SeparatingAxisFanFan(const VertexFan& target, const Vector4& p, Vector4& best) const
{
    FanFirst(*this, p, best, FanDirections{target},
             [&](__m128 offset, __m128 cur, __m128 prev, __m128 next)
             {
                 const uint32_t m = target.count;
                 for (uint32_t j = 0; j < m; ++j)
                 {
                     const __m128 before = Load(target.directions[j == 0 ? m - 1 : j - 1]);
                     const __m128 after = Load(target.directions[j + 1]);
                     OfferEdgeEdge(best, offset, cur, prev, next, Load(target.directions[j]),
                                   DirectionSet{{before, after}, 2});
                 }
             });
}

void SeparatingAxisSegmentEndFan(const SegmentFeatures& first, const VertexFan& fan, uint32_t end,
                                 const Vector4& p, Vector4& best)
{
    const FeatureEdge edge = {Load(first.entries[2 + end]), {{}, 0}};
    FeatureFirst(fan, p, best, nullptr, 0, &edge, 1);
}

void SeparatingAxisBoxCornerFan(const BoxFeatures& first, const VertexFan& fan, uint32_t corner,
                                const Vector4& p, Vector4& best)
{
    __m128 faces[3];
    for (uint32_t axis = 0; axis < 3; ++axis)
        faces[axis] = Load(first.entries[((corner >> axis) & 1) ? 14 + axis : 17 + axis]);
    const DirectionSet d = BoxCornerDirections(first, corner);
    const FeatureEdge edges[3] = {
        {d.directions[0], {{d.directions[2], d.directions[1]}, 2}},
        {d.directions[1], {{d.directions[2], d.directions[0]}, 2}},
        {d.directions[2], {{d.directions[0], d.directions[1]}, 2}},
    };
    FeatureFirst(fan, p, best, faces, 3, edges, 3);
}

void SeparatingAxisTriangleCornerFan(const TriangleFeatures& first, const VertexFan& fan, uint32_t corner,
                                     const Vector4& p, Vector4& best)
{
    const __m128 normal = Load(first.entries[6]);
    const __m128 faces[2] = {normal, Negate(normal)};
    const DirectionSet d = TriangleCornerDirections(first, corner);
    const FeatureEdge edges[2] = {
        {d.directions[0], {{d.directions[1]}, 1}},
        {d.directions[1], {{d.directions[0]}, 1}},
    };
    FeatureFirst(fan, p, best, faces, 2, edges, 2);
}
} // namespace ko::collision
