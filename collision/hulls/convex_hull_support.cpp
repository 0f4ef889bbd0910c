// Support vertex and support feature of a hull: the walk or scan to the extreme vertex, then the
// widening to an edge or a face that lies flat enough across the direction.
#include "collision/hulls/convex_hull.h"

#include <limits>
#include <utility>

namespace ko::collision
{
namespace
{
using namespace Simd;

float DotX(const Vector4& a, const Vector4& b)
{
    return _mm_cvtss_f32(Dot3(Load(a), Load(b)));
}

// Edge vectors are ranked by their squared cosine with d, held as (a^2, l) = ((d.e)^2, e.e) so
// that no division is needed. A NaN anywhere fails every comparison.
struct CosineRank
{
    __m128 a2;
    __m128 l;

    static CosineRank Of(__m128 d, __m128 e)
    {
        const __m128 de = Dot3(d, e);
        return {_mm_mul_ps(de, de), Dot3(e, e)};
    }
    // Strictly more perpendicular to d: l*A^2 > a^2*L.
    bool Beats(const CosineRank& best) const
    {
        return LaneX(_mm_cmpgt_ps(_mm_mul_ps(l, best.a2), _mm_mul_ps(a2, best.l)));
    }
    // |A^2| <= (1 - t)*L in every lane of t.
    bool Accepted(__m128 t) const
    {
        return _mm_movemask_ps(_mm_cmple_ps(Abs(a2), _mm_mul_ps(_mm_sub_ps(One(), t), l))) == 0xF;
    }
};

// The half of edge k that points away from v.
uint32_t HalfLeaving(const ConvexHull& hull, uint32_t k, uint32_t v)
{
    return hull.Head(2 * k) == v ? 2 * k + 1 : 2 * k;
}

// The half of edge k whose loop is face f.
uint32_t HalfInFace(const ConvexHull& hull, uint32_t k, uint32_t f)
{
    return hull.Face(2 * k) == f ? 2 * k : 2 * k + 1;
}

__m128 Difference(const Vector4& a, const Vector4& b)
{
    return _mm_sub_ps(Load(a), Load(b));
}

// (d.row0, d.row1, d.row2, 0): the transpose of the basis, right for an orthonormal one.
Vector4 ToLocalDirection(const Matrix44Affine& transform, const Vector4& worldDir)
{
    const __m128 d = Load(worldDir);
    const __m128 x = Dot3(d, Load(transform.rows[0]));
    const __m128 y = Dot3(d, Load(transform.rows[1]));
    const __m128 z = Dot3(d, Load(transform.rows[2]));
    Vector4 local;
    Store(local, _mm_movelh_ps(_mm_unpacklo_ps(x, y), _mm_unpacklo_ps(z, _mm_setzero_ps())));
    return local;
}

// The direction taken into the hull's frame, the support vertex find gives for it, and the
// feature there. A hull without vertices has no feature.
template <class FindVertex>
uint32_t SupportFeatureAlong(Vector4* out, uint32_t capacity, const ConvexHull* hull,
                             const Matrix44Affine& transform, const Vector4& worldDir,
                             const Vector4& threshold, FindVertex find)
{
    if (hull->vertexCount == 0 || hull->vertexEdgesCount == 0)
        return 0;
    const Vector4 local = ToLocalDirection(transform, worldDir);
    const uint32_t v = find(local);
    return ConvexHull::GetSupportFeatureAtVertex(out, capacity, hull, transform, local, v, threshold);
}
} // namespace

uint32_t& ConvexHull::FindLowestVertex(uint32_t& out, const ConvexHull* hull, uint32_t start,
                                       const Vector4& d)
{
    uint32_t current = start;
    float best = DotX(d, hull->Position(start));
    out = start;
    for (;;)
    {
        const uint32_t h0 = hull->vertexEdges.Get()[current];
        if (h0 == kNoIndex)
            return out;
        // The whole ring is walked before moving, so the step goes to the lowest neighbour and,
        // of equal ones, to the first met.
        bool improved = false;
        uint32_t lowest = current;
        uint32_t h = h0;
        do
        {
            const uint32_t n = hull->Head(h);
            const float s = DotX(d, hull->Position(n));
            if (best > s)
            {
                best = s;
                out = n;
                lowest = n;
                improved = true;
            }
            h = hull->NextLeaving(h);
        } while (h != h0);
        if (!improved)
            return out;
        current = lowest;
    }
}

void ConvexHull::FindSupportEdge(uint32_t& out, const ConvexHull* hull, uint32_t v, const Vector4& d,
                                 const Vector4& t)
{
    out = kNoIndex;
    const Vector4& p = hull->Position(v);
    const uint32_t h0 = hull->vertexEdges.Get()[v];
    // The first candidate of non-zero length always beats this start.
    CosineRank best = {_mm_set1_ps(std::numeric_limits<float>::max()), One()};
    uint32_t chosen = kNoIndex;
    if (h0 != kNoIndex)
    {
        const __m128 dv = Load(d);
        uint32_t h = h0;
        do
        {
            const uint32_t k = EdgeOf(h);
            const uint32_t g = HalfLeaving(*hull, k, v);
            const CosineRank candidate = CosineRank::Of(dv, Difference(hull->Position(hull->Head(g)), p));
            if (candidate.Beats(best))
            {
                best = candidate;
                chosen = k;
            }
            h = hull->NextLeaving(h);
        } while (h != h0);
    }
    if (best.Accepted(Load(t)))
        out = chosen;
}

void ConvexHull::FindSupportFace(uint32_t& out, const ConvexHull* hull, uint32_t v, uint32_t k,
                                 const Vector4& d, const Vector4& t)
{
    // f1: the face of the half of k leaving v (towards the other end u); f2: the face of the
    // half entering v.
    uint32_t f1 = hull->Face(2 * k);
    uint32_t f2 = hull->Face(2 * k + 1);
    if (hull->Head(2 * k + 1) != v)
        std::swap(f1, f2);
    const uint32_t h1 = HalfInFace(*hull, k, f1);
    const uint32_t h2 = HalfInFace(*hull, k, f2);

    // The edge after k in f1 starts at u; the one after k in f2 starts at v.
    const uint32_t g1 = HalfInFace(*hull, EdgeOf(hull->Next(h1)), f1);
    const uint32_t g2 = HalfInFace(*hull, EdgeOf(hull->Next(h2)), f2);
    const __m128 dv = Load(d);
    CosineRank best =
        CosineRank::Of(dv, Difference(hull->Position(hull->Head(g1)), hull->Position(hull->Head(h1))));
    uint32_t face = f1;
    const CosineRank second =
        CosineRank::Of(dv, Difference(hull->Position(hull->Head(g2)), hull->Position(v)));
    if (second.Beats(best))
    {
        best = second;
        face = f2;
    }
    out = best.Accepted(Load(t)) ? face : kNoIndex;
}

uint32_t ConvexHull::GetSupportFeatureAtVertex(Vector4* out, uint32_t capacity, const ConvexHull* hull,
                                               const Matrix44Affine& transform, const Vector4& localDir,
                                               uint32_t v, const Vector4& threshold)
{
    uint32_t count = 0;
    auto write = [&](uint32_t vertex)
    {
        if (count < capacity)
            Vector3TransformPoint(out[count++], hull->Position(vertex), transform);
    };

    uint32_t k;
    FindSupportEdge(k, hull, v, localDir, threshold);
    if (k == kNoIndex)
    {
        write(v);
        return count;
    }
    uint32_t f;
    FindSupportFace(f, hull, v, k, localDir, threshold);
    if (f == kNoIndex)
    {
        write(hull->Head(HalfLeaving(*hull, k, v)));
        write(v);
        return count;
    }
    // From the tail of the face's first half-edge, counter-clockwise seen from outside.
    const uint32_t s = hull->Prev(hull->faceEdges.Get()[f]);
    uint32_t h = s;
    do
    {
        write(hull->Head(h));
        h = hull->Next(h);
    } while (h != s && count < capacity);
    return count;
}

uint32_t ConvexHull::GetSupportFeature(Vector4* out, uint32_t capacity, const ConvexHull* hull,
                                       const Matrix44Affine& transform, const Vector4& worldDir,
                                       const Vector4& threshold)
{
    return SupportFeatureAlong(out, capacity, hull, transform, worldDir, threshold,
                               [hull](const Vector4& local)
                               {
                                   Vector4 down;
                                   Store(down, Negate(Load(local)));
                                   uint32_t v;
                                   return FindLowestVertex(v, hull, 0, down);
                               });
}

uint32_t ConvexHull::GetSupportFeatureExhaustive(Vector4* out, uint32_t capacity, const ConvexHull* hull,
                                                 const Matrix44Affine& transform, const Vector4& worldDir,
                                                 const Vector4& threshold)
{
    return SupportFeatureAlong(out, capacity, hull, transform, worldDir, threshold,
                               [hull](const Vector4& local)
                               {
                                   float best = -std::numeric_limits<float>::max();
                                   uint32_t v = 0;
                                   for (uint32_t i = 0; i < hull->vertexEdgesCount; ++i)
                                   {
                                       const float s = DotX(local, hull->Position(i));
                                       if (s > best)
                                       {
                                           best = s;
                                           v = i;
                                       }
                                   }
                                   return v;
                               });
}
} // namespace ko::collision
