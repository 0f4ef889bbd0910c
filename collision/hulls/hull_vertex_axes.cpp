/*
 * Measures the offset from a hull vertex to a feature point of another shape and keeps the best
 * separating axis found on either side. The per-shape functions only choose that point and supply
 * two callbacks; a shared driver forms the offset, runs the hull's candidates, then the other
 * shape's, and fixes the sign. Both stages write the same best axis, so the second has to beat the
 * first.
 */
#include "collision/hulls/hull_vertex_axes.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

// p = Q - V; stage one (the fan first) with p, stage two (the other feature first) with -p, whose
// winners point back at the hull and are turned round.
template <class Stage1, class Stage2>
void TwoStages(const VertexFan& fan, const Vector4& q, uint32_t h, Vector4& best, Stage1 first, Stage2 second)
{
    // Tested before the hull is read, so an empty fan leaves best as it was.
    if (fan.count == 0)
        return;
    const ConvexHull& hull = *fan.hull;
    Vector4 p, reversed;
    Store(p, _mm_sub_ps(Load(q), Load(hull.Position(hull.Head(h)))));
    Store(reversed, Negate(Load(p)));
    first(p);
    // Taken between the stages, because only a second-stage winner points backwards. If stage one
    // leaves w = 1 and stage two raises it to 2, the axis is negated; if w stays 1, it already
    // points the right way.
    const float w1 = best.w;
    second(reversed);
    if (w1 < best.w)
    {
        // Arguments run from lane w down to x, so w is left out: the separation keeps its sign
        // while x, y and z flip.
        const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        const __m128 b = Load(best);
        Store(best, Select(xyz, Negate(b), b));
    }
}
} // namespace

void HullVertexAxesVsPoint(const VertexFan& fan, const Vector4& point, const Matrix44Affine&, uint32_t h,
                           uint32_t, Vector4& best)
{
    // A point has no faces or edges of its own, so stage two is empty and never triggers the turn.
    TwoStages(
        fan, point, h, best, [&](const Vector4& p) { fan.SeparatingAxisFanPoint(p, best); },
        [](const Vector4&) {});
}

void HullVertexAxesVsSegmentEnd(const VertexFan& fan, const SegmentFeatures& segment, const Matrix44Affine&,
                                uint32_t h, uint32_t k, Vector4& best)
{
    TwoStages(
        fan, segment.entries[k], h, best,
        [&](const Vector4& p) { fan.SeparatingAxisFanSegmentEnd(segment, k, p, best); },
        [&](const Vector4& p) { SeparatingAxisSegmentEndFan(segment, fan, k, p, best); });
}

void HullVertexAxesVsBoxCorner(const VertexFan& fan, const BoxFeatures& box, const Matrix44Affine&,
                               uint32_t h, uint32_t k, Vector4& best)
{
    // Wraps k into 0 to 7 before any indexing: 12 becomes 4.
    const uint32_t corner = k & 7;
    TwoStages(
        fan, box.entries[corner], h, best,
        [&](const Vector4& p) { fan.SeparatingAxisFanBoxCorner(box, corner, p, best); },
        [&](const Vector4& p) { SeparatingAxisBoxCornerFan(box, fan, corner, p, best); });
}

void HullVertexAxesVsTriangleCorner(const VertexFan& fan, const TriangleFeatures& triangle,
                                    const Matrix44Affine&, uint32_t h, uint32_t k, Vector4& best)
{
    TwoStages(
        fan, triangle.entries[k], h, best,
        [&](const Vector4& p) { fan.SeparatingAxisFanTriangleCorner(triangle, k, p, best); },
        [&](const Vector4& p) { SeparatingAxisTriangleCornerFan(triangle, fan, k, p, best); });
}

void HullVertexAxesVsHullVertex(const VertexFan& fan, const VertexFan& other, const Matrix44Affine& m,
                                uint32_t h, uint32_t k, Vector4& best)
{
    // The driver checks only the first fan, so the second is checked here, before its hull is
    // read.
    if (other.count == 0)
        return;
    Vector4 q;
    Vector3TransformPoint(q, other.hull->Position(other.hull->Head(k)), m);
    // Edge against edge is tried in the first stage only; the second uses the vertex form, which
    // leaves those pairs out.
    TwoStages(
        fan, q, h, best, [&](const Vector4& p) { fan.SeparatingAxisFanFan(other, p, best); },
        [&](const Vector4& p) { other.SeparatingAxisFanFanVertex(fan, p, best); });
}

void HullVertexAxesVsPointRecord(const PointFeatures& point, const VertexFan& fan, uint32_t h, uint8_t enable,
                                 uint32_t& outHalfEdge, Vector4& best, uint8_t& outFlag)
{
    if (enable == 0)
        return;
    // A tie leaves outHalfEdge and outFlag untouched, and the flag is never cleared here, so a
    // caller must initialise it.
    const float w0 = best.w;
    Matrix44Affine unused{};
    HullVertexAxesVsPoint(fan, point.point, unused, h, 0, best);
    if (w0 < best.w)
    {
        outHalfEdge = h;
        outFlag = 1;
    }
}
} // namespace ko::collision
