/*
 * Sizes a hull record from its header counts and builds the box-carrying shape around a hull. The
 * shape's box comes from one pass over the vertices, and only the hull's address is kept.
 */
#include "collision/hulls/convex_hull.h"

namespace ko::collision
{
uint64_t ConvexHull::RequiredBytes(const ConvexHull& hull)
{
    const uint64_t v = hull.vertexCount;
    const uint64_t e = hull.edgeCount;
    const uint64_t f = hull.faceCount;
    // For a cube (V 8, E 12, F 6) this is 760, and 904 with positions. The edge-direction table is
    // counted even when its offset is 0.
    uint64_t bytes = 112 + 4 * v + 32 * e + 4 * f + 16 * (e + 1);
    if (hull.vertexPositions.offset != 0)
        bytes += 16 * (v + 1);
    return bytes;
}

void ConvexHull::ComputeBounds(Vector4& outMin, Vector4& outMax) const
{
    const float big = std::numeric_limits<float>::max();
    __m128 lo = _mm_set1_ps(big);
    __m128 hi = _mm_set1_ps(-big);
    const Vector4* positions = vertexPositions.Get();
    for (uint32_t v = 0; v < vertexEdgesCount; ++v)
    {
        const __m128 p = Simd::Load(positions[v]);
        lo = _mm_min_ps(lo, p);
        hi = _mm_max_ps(hi, p);
    }
    Simd::Store(outMin, lo);
    Simd::Store(outMax, hi);
}

ConvexHullShape* ConvexHullShape::Init(ConvexHullShape* out, const ConvexHull* hull, uint32_t userWord)
{
    out->userWord = 0;
    out->hull = nullptr;
    Vector4 lo, hi;
    hull->ComputeBounds(lo, hi);
    const __m128 max = Simd::Load(hi);
    const __m128 centre = _mm_mul_ps(_mm_add_ps(Simd::Load(lo), max), Simd::Half());
    Simd::Store(out->centre, centre);
    // Bounds -1 and 3 give centre 1 and half extent 2. Without vertices the centre is 0 and the
    // half extents are negative.
    Simd::Store(out->halfExtents, _mm_sub_ps(max, centre));
    out->hull = hull;
    out->userWord = userWord;
    return out;
}

ConvexHullShape* ConvexHullShape::InitFromHull(ConvexHullShape* out, const ConvexHull* hull)
{
    return Init(out, hull, 0);
}
} // namespace ko::collision
