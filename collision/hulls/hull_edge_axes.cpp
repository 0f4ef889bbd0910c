// Vertex-edge and edge-edge separating-axis candidates of every hull edge against a point, a
// segment, a box or a triangle, with or without a margin.
#include "collision/hulls/hull_edge_axes.h"

#include "collision/hulls/best_axis.h"

namespace ko::collision
{
namespace
{
// A vertex of the other shape and the directions of the edges leaving it.
struct PartnerVertex
{
    __m128 point;
    __m128 leaving[3];
    int leavingCount;
};

// An edge of the other shape: its direction, a point on it and the directions from it into the
// faces beside it.
struct PartnerEdge
{
    __m128 direction;
    __m128 point;
    __m128 inward[2];
    int inwardCount;
};

// The other shape as the enumeration sees it.
struct Partner
{
    PartnerVertex vertices[8];
    PartnerEdge edges[12];
    int vertexCount = 0;
    int edgeCount = 0;

    void AddVertex(__m128 q, int leavingCount = 0, __m128 g0 = __m128(), __m128 g1 = __m128(),
                   __m128 g2 = __m128())
    {
        vertices[vertexCount++] = {q, {g0, g1, g2}, leavingCount};
    }
    void AddEdge(__m128 g, __m128 q0, int inwardCount = 0, __m128 b0 = __m128(), __m128 b1 = __m128())
    {
        edges[edgeCount++] = {g, q0, {b0, b1}, inwardCount};
    }
};

// The hull edge as the candidates see it: its direction, its start and the directions that
// follow it in its two faces, which bound its normal cone.
struct HullEdgeFrame
{
    __m128 d, start, t1, t2;
};

// The axis from the hull edge's line to q, perpendicular to the edge.
__m128 FoldVertexEdge(__m128 best, const HullEdgeFrame& e, const PartnerVertex& q, __m128 margin)
{
    const __m128 tolerance = Lane::Splat(VecConst::NormalConeTolerance);
    const __m128 below = Lane::Negate(tolerance);
    const __m128 r = _mm_sub_ps(q.point, e.start);
    const __m128 s = Lane::Dot3(r, r);
    const __m128 u = _mm_mul_ps(r, Lane::ReciprocalSqrtSplit(s));
    const __m128 v = _mm_sub_ps(u, _mm_mul_ps(Lane::Dot3(u, e.d), e.d));
    const __m128 w = Lane::Dot3(v, v);
    const __m128 m = _mm_mul_ps(v, Lane::ReciprocalSqrtSplit(w));
    __m128 admitted = _mm_and_ps(_mm_cmpneq_ps(s, _mm_setzero_ps()),
                                 _mm_cmpgt_ps(w, Lane::Splat(VecConst::ShortestPerpendicular)));
    admitted = _mm_and_ps(admitted, _mm_and_ps(_mm_cmplt_ps(Lane::Dot3(m, e.t1), tolerance),
                                               _mm_cmplt_ps(Lane::Dot3(m, e.t2), tolerance)));
    for (int i = 0; i < q.leavingCount; ++i)
        admitted = _mm_and_ps(admitted, _mm_cmpgt_ps(Lane::Dot3(m, q.leaving[i]), below));
    return BestAxis::Offer(best, m, _mm_sub_ps(Lane::Dot3(m, r), margin), admitted);
}

// d x g, turned to the orientation both cones admit; where both do, to the side of the best axis.
__m128 FoldEdgeEdge(__m128 best, const HullEdgeFrame& e, const PartnerEdge& g, __m128 margin)
{
    const __m128 tolerance = Lane::Splat(VecConst::NormalConeTolerance);
    const __m128 below = Lane::Negate(tolerance);
    const __m128 k = Lane::Cross3(e.d, g.direction);
    const __m128 c = Lane::Dot3(k, k);
    const __m128 m = _mm_mul_ps(k, Lane::ReciprocalSqrtSplit(c));
    const __m128 h1 = Lane::Dot3(m, e.t1);
    const __m128 h2 = Lane::Dot3(m, e.t2);
    __m128 towards = _mm_and_ps(_mm_cmplt_ps(h1, tolerance), _mm_cmplt_ps(h2, tolerance));
    __m128 reversed = _mm_and_ps(_mm_cmpgt_ps(h1, below), _mm_cmpgt_ps(h2, below));
    for (int i = 0; i < g.inwardCount; ++i)
    {
        const __m128 b = Lane::Dot3(m, g.inward[i]);
        towards = _mm_and_ps(towards, _mm_cmpgt_ps(b, below));
        reversed = _mm_and_ps(reversed, _mm_cmplt_ps(b, tolerance));
    }
    const __m128 againstBest = _mm_cmplt_ps(Lane::Dot3(m, best), _mm_setzero_ps());
    const __m128 flip = _mm_and_ps(reversed, _mm_or_ps(Lane::Not(towards), againstBest));
    const __m128 axis = Lane::Select(flip, Lane::Negate(m), m);
    const __m128 separation = _mm_sub_ps(Lane::Dot3(axis, _mm_sub_ps(g.point, e.start)), margin);
    const __m128 admitted =
        _mm_and_ps(_mm_cmpgt_ps(c, Lane::Splat(VecConst::ShortestCross)), _mm_or_ps(towards, reversed));
    return BestAxis::Offer(best, axis, separation, admitted);
}

// Per hull edge i (half-edge 2i) in index order: every vertex candidate, then every edge
// candidate.
void EdgeAxes(const HullHandle& handle, const Partner& partner, __m128 margin, Vector4& best)
{
    const ConvexHull& hull = *handle.hull;
    __m128 b = Lane::Load(best);
    const uint32_t edgeCount = hull.halfEdgesCount >> 1;
    for (uint32_t i = 0; i < edgeCount; ++i)
    {
        const uint32_t h = 2 * i;
        const HullEdgeFrame frame = {Lane::Load(hull.Dir(h)), Lane::Load(hull.Position(hull.Tail(h))),
                                     Lane::Load(hull.Dir(hull.Next(h))),
                                     Lane::Load(hull.Dir(hull.Next(ConvexHull::Twin(h))))};
        for (int v = 0; v < partner.vertexCount; ++v)
            b = FoldVertexEdge(b, frame, partner.vertices[v], margin);
        for (int g = 0; g < partner.edgeCount; ++g)
            b = FoldEdgeEdge(b, frame, partner.edges[g], margin);
    }
    Lane::Store(best, b);
}

Partner PointPartner(__m128 q)
{
    Partner p;
    p.AddVertex(q);
    return p;
}

// A segment's edge cone is the whole plane perpendicular to it: its line has no inward sides.
Partner SegmentPartner(const SegmentFeatures& segment)
{
    const __m128 p0 = Lane::Load(segment.entries[0]);
    const __m128 p1 = Lane::Load(segment.entries[1]);
    const __m128 u01 = Lane::Load(segment.entries[2]);
    const __m128 u10 = Lane::Load(segment.entries[3]);
    Partner p;
    p.AddVertex(p0, 1, u01);
    p.AddVertex(p1, 1, u10);
    p.AddEdge(u01, p0);
    return p;
}

Partner BoxPartner(const BoxFeatures& box)
{
    // The box edge leaving corner j along axis k: +k from the minus side, -k from the plus side.
    auto inward = [&](uint32_t j, uint32_t k) { return Lane::Load(box.entries[8 + k + 3 * ((j >> k) & 1)]); };
    Partner p;
    for (uint32_t j = 0; j < 8; ++j)
        p.AddVertex(Lane::Load(box.entries[j]), 3, inward(j, 0), inward(j, 1), inward(j, 2));
    for (uint32_t code : kBoxEdgeCorners)
    {
        const uint32_t low = code & 7;
        const uint32_t a = AxisIndexOfBit((low ^ (code >> 3)) & 7);
        p.AddEdge(Lane::Load(box.entries[8 + a]), Lane::Load(box.entries[low]), 2,
                  inward(low, NextModThree(a)), inward(low, NextModThree(NextModThree(a))));
    }
    return p;
}

// g0 = unit(p0 - p2), g1 = unit(p1 - p0), g2 = unit(p2 - p1); the next edge's direction leads
// from an edge into the triangle.
Partner TrianglePartner(const TriangleFeatures& triangle)
{
    const __m128 p0 = Lane::Load(triangle.entries[0]);
    const __m128 p1 = Lane::Load(triangle.entries[1]);
    const __m128 p2 = Lane::Load(triangle.entries[2]);
    const __m128 g0 = Lane::Load(triangle.entries[3]);
    const __m128 g1 = Lane::Load(triangle.entries[4]);
    const __m128 g2 = Lane::Load(triangle.entries[5]);
    Partner p;
    p.AddVertex(p0, 2, g1, Lane::Negate(g0));
    p.AddVertex(p1, 2, g2, Lane::Negate(g1));
    p.AddVertex(p2, 2, g0, Lane::Negate(g2));
    p.AddEdge(g0, p0, 1, g1);
    p.AddEdge(g1, p1, 1, g2);
    p.AddEdge(g2, p1, 1, g0);
    return p;
}
} // namespace

void HullEdgeAxesVsBox(const HullHandle& handle, const BoxFeatures& box, Vector4& best)
{
    EdgeAxes(handle, BoxPartner(box), _mm_setzero_ps(), best);
}

void HullEdgeAxesVsTriangle(const HullHandle& handle, const TriangleFeatures& triangle, Vector4& best)
{
    EdgeAxes(handle, TrianglePartner(triangle), _mm_setzero_ps(), best);
}

void HullEdgeAxesVsPoint(const HullHandle& handle, const Vector3& point, Vector4& best)
{
    EdgeAxes(handle, PointPartner(Lane::Load(point)), _mm_setzero_ps(), best);
}

void HullEdgeAxesVsSegment(const HullHandle& handle, const SegmentFeatures& segment, Vector4& best)
{
    EdgeAxes(handle, SegmentPartner(segment), _mm_setzero_ps(), best);
}

void HullEdgeAxesVsPointMargin(const HullHandle& handle, const Vector4& point, const Vector4& margin,
                               Vector4& best)
{
    EdgeAxes(handle, PointPartner(Lane::Load(point)), Lane::Load(margin), best);
}

void HullEdgeAxesVsSegmentMargin(const HullHandle& handle, const SegmentFeatures& segment,
                                 const Vector4& margin, Vector4& best)
{
    EdgeAxes(handle, SegmentPartner(segment), Lane::Load(margin), best);
}

void HullEdgeAxesVsBoxMargin(const HullHandle& handle, const BoxFeatures& box, const Vector4& margin,
                             Vector4& best)
{
    EdgeAxes(handle, BoxPartner(box), Lane::Load(margin), best);
}

void HullEdgeAxesVsTriangleMargin(const HullHandle& handle, const TriangleFeatures& triangle,
                                  const Vector4& margin, Vector4& best)
{
    EdgeAxes(handle, TrianglePartner(triangle), Lane::Load(margin), best);
}
} // namespace ko::collision
