// Face-normal separating-axis families: hull faces against simple shapes, and the faces of simple
// shapes against the whole hull.
#include "collision/hulls/hull_face_axes.h"

#include "collision/hulls/best_axis.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

// Every face f in index order: n the face's outward unit normal, sep = low(n) - n.P with P the
// head of the face's first half-edge, low(n) the least n.x over the other shape.
template <class Low> void FaceAxes(const HullHandle& handle, Vector4& best, Low low)
{
    const ConvexHull& hull = *handle.hull;
    __m128 b = Load(best);
    const uint32_t* faceEdges = hull.faceEdges.Get();
    for (uint32_t f = 0; f < hull.faceEdgesCount; ++f)
    {
        Vector4 normal;
        ConvexHull::GetFaceNormal(normal, &hull, f);
        const __m128 n = Load(normal);
        const __m128 plane = Dot3(n, Load(hull.Position(hull.Head(faceEdges[f]))));
        b = BestAxis::Offer(b, n, _mm_sub_ps(low(n), plane));
    }
    Store(best, b);
}

// The least of n.x over the extent [C - e, C + e] of a projection with half-extent e.
__m128 CylinderLow(__m128 n, const CapsuleShape& cylinder)
{
    const __m128 k = Abs(Dot3(n, Load(cylinder.axis)));
    const __m128 side = _mm_sqrt_ps(_mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(One(), _mm_mul_ps(k, k))));
    const __m128 extent =
        _mm_add_ps(_mm_mul_ps(Load(cylinder.halfLength), k), _mm_mul_ps(Load(cylinder.radius), side));
    return _mm_sub_ps(Dot3(n, Load(cylinder.centre)), extent);
}

// The corner farthest along -n: the plus side of an axis only where (-n).axis > 0.
__m128 BoxLow(__m128 n, const BoxFeatures& box)
{
    const __m128 c0 = Load(box.entries[0]);
    const __m128 away = Negate(n);
    __m128 s = c0;
    for (uint32_t k = 0; k < 3; ++k)
    {
        const __m128 toPlus = _mm_sub_ps(Load(box.entries[1u << k]), c0);
        const __m128 plus = _mm_cmpgt_ps(Dot3(away, Load(box.entries[8 + k])), _mm_setzero_ps());
        s = _mm_add_ps(s, _mm_and_ps(plus, toPlus));
    }
    return Dot3(n, s);
}
} // namespace

void HullFaceAxesVsPoint(const HullHandle& handle, const Vector3& point, Vector4& best)
{
    const __m128 q = Load(point);
    FaceAxes(handle, best, [&](__m128 n) { return Dot3(n, q); });
}

void HullFaceAxesVsSegment(const HullHandle& handle, const SegmentFeatures& segment, Vector4& best)
{
    const __m128 a = Load(segment.entries[0]);
    const __m128 b = Load(segment.entries[1]);
    FaceAxes(handle, best, [&](__m128 n) { return _mm_min_ps(Dot3(n, a), Dot3(n, b)); });
}

void HullFaceAxesVsCylinder(const HullHandle& handle, const CapsuleShape& cylinder, Vector4& best)
{
    FaceAxes(handle, best, [&](__m128 n) { return CylinderLow(n, cylinder); });
}

void HullFaceAxesVsBox(const HullHandle& handle, const BoxFeatures& box, Vector4& best)
{
    FaceAxes(handle, best, [&](__m128 n) { return BoxLow(n, box); });
}

void HullFaceAxesVsTriangle(const HullHandle& handle, const TriangleFeatures& triangle, Vector4& best)
{
    const __m128 p0 = Load(triangle.entries[0]);
    const __m128 p1 = Load(triangle.entries[1]);
    const __m128 p2 = Load(triangle.entries[2]);
    FaceAxes(handle, best,
             [&](__m128 n) { return _mm_min_ps(_mm_min_ps(Dot3(n, p0), Dot3(n, p1)), Dot3(n, p2)); });
}

// A hull without vertices has no extent to measure against: such a record never passes the load
// check, and the scans would hand back their start values as if they were a distant hull.
void TriangleNormalAxisVsHull(const TriangleFeatures& triangle, const HullHandle& handle, Vector4& best)
{
    __m128 b = Load(best);
    if (handle.hull->vertexCount != 0)
    {
        const __m128 n = Load(triangle.entries[6]);
        Vector3 axis;
        _mm_store_ps(&axis.x, n);
        Vector4 lo, hi;
        handle.HullProjectionInterval(axis, lo, hi);
        const __m128 d = Dot3(n, Load(triangle.entries[0]));
        // (n, lo - d) when (d - hi) < (lo - d), else (-n, d - hi).
        b = BestAxis::OfferTurned(b, n, _mm_sub_ps(Load(lo), d), _mm_sub_ps(d, Load(hi)));
    }
    Store(best, b);
}

void CylinderAxisVsHull(const CapsuleShape& cylinder, const HullHandle& handle, Vector4& best)
{
    __m128 b = Load(best);
    if (handle.hull->vertexCount != 0)
    {
        const __m128 a = Load(cylinder.axis);
        Vector4 low, high;
        ConvexHull::GetProjectionInterval(handle.hull, cylinder.axis, low, high);
        const __m128 c = Load(cylinder.centre);
        const __m128 ha = _mm_mul_ps(Load(cylinder.halfLength), a);
        const __m128 top = Dot3(a, _mm_add_ps(c, ha));
        const __m128 bottom = Dot3(a, _mm_sub_ps(c, ha));
        b = BestAxis::OfferTurned(b, a, _mm_sub_ps(Load(low), top), _mm_sub_ps(bottom, Load(high)));
    }
    Store(best, b);
}

void BoxFaceAxesVsHull(const BoxFeatures& box, const HullHandle& handle, Vector4& best)
{
    const ConvexHull& hull = *handle.hull;
    __m128 b = Load(best);
    if (hull.vertexCount != 0)
        for (uint32_t k = 0; k < 3; ++k)
        {
            const Vector4& normal = box.entries[14 + k];
            uint32_t lowVertex, highVertex;
            ConvexHull::GetProjectionExtremeVertices(&hull, normal, lowVertex, highVertex);
            const __m128 n = Load(normal);
            const __m128 low = Dot3(n, Load(hull.Position(lowVertex)));
            const __m128 high = Dot3(n, Load(hull.Position(highVertex)));
            const __m128 boxLow = Dot3(n, Load(box.entries[0]));
            const __m128 boxHigh = Dot3(n, Load(box.entries[1u << k]));
            b = BestAxis::OfferTurned(b, n, _mm_sub_ps(low, boxHigh), _mm_sub_ps(boxLow, high));
        }
    Store(best, b);
}
void ConvexHull::FaceAxesVsPoint(const Vector3& point, Vector4& best) const
{
    HullFaceAxesVsPoint({this}, point, best);
}

void ConvexHull::FaceAxesVsSegment(const SegmentFeatures& segment, Vector4& best) const
{
    HullFaceAxesVsSegment({this}, segment, best);
}

void ConvexHull::FaceAxesVsCylinder(const CapsuleShape& cylinder, Vector4& best) const
{
    HullFaceAxesVsCylinder({this}, cylinder, best);
}

void ConvexHull::FaceAxesVsBox(const BoxFeatures& box, Vector4& best) const
{
    HullFaceAxesVsBox({this}, box, best);
}

void ConvexHull::FaceAxesVsTriangle(const TriangleFeatures& triangle, Vector4& best) const
{
    HullFaceAxesVsTriangle({this}, triangle, best);
}
} // namespace ko::collision
