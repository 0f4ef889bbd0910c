// Half-edge face normals and feature-pair region masks.
#include "collision/hulls/region_masks.h"

#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
namespace
{
// q1 and q2 are the other shape's vertices, already in the hull's frame; the callers below differ
// only in how they find them.
void PairRegionMask(Vector4& out, const ConvexHull& hull, const Vector4& q1, const Vector4& q2, uint32_t h1,
                    uint32_t h2, const Vector4& dA, const Vector4& dB)
{
    const __m128 a =
        Lane::Dot3(_mm_sub_ps(Lane::Load(q2), Lane::Load(hull.Position(hull.Head(h1)))), Lane::Load(dA));
    const __m128 b =
        Lane::Dot3(_mm_sub_ps(Lane::Load(hull.Position(hull.Head(h2))), Lane::Load(q1)), Lane::Load(dB));
    const __m128 zero = _mm_setzero_ps();
    // Ordered compares are false for a NaN, so a NaN in a or b clears beyond and the inversion
    // below turns it into true. Testing for <= 0 instead would give false.
    const __m128 beyond = _mm_and_ps(_mm_cmpgt_ps(a, zero), _mm_cmpgt_ps(b, zero));
    Lane::Store(out, Lane::Not(beyond));
}
} // namespace

void HalfEdgeFaceNormal(Vector4& out, const ConvexHull* hull, const uint32_t& h)
{
    // Both edges lie in the face, so their cross product is perpendicular to it; swapping the
    // operands would flip the normal inward.
    const __m128 k = Lane::Cross3(Lane::Load(hull->Dir(h)), Lane::Load(hull->Dir(hull->Next(h))));
    Lane::Store(out, Lane::Normalise3(k));
}

void HullHandle::HalfEdgeFaceNormal(Vector4& out, uint32_t h) const
{
    // The qualified name is needed: inside the class the member hides the free function.
    ko::collision::HalfEdgeFaceNormal(out, hull, h);
}

void HullPointRegionMask(Vector4& out, const HullHandle& handle, const Vector4& point, const Matrix44Affine&,
                         uint32_t h1, uint32_t, uint32_t h2, uint32_t, const Vector4& dA, const Vector4& dB)
{
    // A point is its own only vertex, so it fills both places and the vertex numbers are ignored.
    PairRegionMask(out, *handle.hull, point, point, h1, h2, dA, dB);
}

void HullPointArrayRegionMask(Vector4& out, const HullHandle& handle, const Vector4* points,
                              const Matrix44Affine&, uint32_t h1, uint32_t o1, uint32_t h2, uint32_t o2,
                              const Vector4& dA, const Vector4& dB)
{
    // o1 and o2 index the array as given, so both must lie within it.
    PairRegionMask(out, *handle.hull, points[o1], points[o2], h1, h2, dA, dB);
}

void HullBoxRegionMask(Vector4& out, const HullHandle& handle, const BoxFeatures& box, const Matrix44Affine&,
                       uint32_t h1, uint32_t o1, uint32_t h2, uint32_t o2, const Vector4& dA,
                       const Vector4& dB)
{
    // The AND keeps the index within eight corners: 9 reads corner 1.
    PairRegionMask(out, *handle.hull, box.entries[o1 & 7], box.entries[o2 & 7], h1, h2, dA, dB);
}

void HullHullRegionMask(Vector4& out, const HullHandle& handle, const HullHandle& other,
                        const Matrix44Affine& m, uint32_t h1, uint32_t o1, uint32_t h2, uint32_t o2,
                        const Vector4& dA, const Vector4& dB)
{
    // Here o1 and o2 name half-edges of the other hull, not vertices, so each goes through Head
    // first.
    const ConvexHull& second = *other.hull;
    Vector4 q1, q2;
    Vector3TransformPoint(q1, second.Position(second.Head(o1)), m);
    Vector3TransformPoint(q2, second.Position(second.Head(o2)), m);
    PairRegionMask(out, *handle.hull, q1, q2, h1, h2, dA, dB);
}
} // namespace ko::collision
