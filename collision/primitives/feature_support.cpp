// Support values, support and extreme vertex indexes, and the widening of a support vertex to a
// perpendicular edge or face, for the simple shapes' feature records.
#include "collision/primitives/axis_tolerances.h"
#include "collision/primitives/feature_records.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

// The dot product fills all four lanes, so a comparison of two results is a whole-register mask
// that Select can use directly.
__m128 DotWith(const Vector4& a, const Vector4& d)
{
    return Dot3(Load(a), Load(d));
}

// |e.d| < 0.0005, strictly.
bool Perpendicular(const Vector4& e, const Vector4& d)
{
    // d is not normalised, so the tolerance scales with its length, and a zero d is perpendicular
    // to every finite direction. A NaN dot compares false and so never widens a feature.
    return LaneX(_mm_cmplt_ps(Abs(DotWith(e, d)), Load(kSupportFeatureTolerance)));
}

// Conditions become 1.0 or 0.0, are weighted and summed in floating point, and truncated.
__m128 OneWhere(__m128 mask)
{
    return _mm_and_ps(mask, One());
}

// Exact here, because the callers pass only sums of small whole numbers, at most 7.
uint32_t Truncate(__m128 v)
{
    return uint32_t(_mm_cvttss_si32(v));
}
} // namespace

void PointFeatures::GetSupportValue(const Vector4& d, Vector4& out) const
{
    Store(out, DotWith(point, d));
}

void SegmentFeatures::GetSupportValue(const Vector4& d, Vector4& out) const
{
    const __m128 v0 = DotWith(entries[0], d);
    const __m128 v1 = DotWith(entries[1], d);
    // The larger of the two dots, by the same comparison as GetSupportVertex, so value and index
    // describe the same end.
    Store(out, Select(_mm_cmplt_ps(v0, v1), v1, v0));
}

void SegmentFeatures::GetSupportVertex(const Vector4& d, uint32_t& out) const
{
    out = LaneX(_mm_cmplt_ps(DotWith(entries[0], d), DotWith(entries[1], d))) ? 1 : 0;
}

void SegmentFeatures::GetExtremeVertices(const Vector4& d, uint32_t& outMin, uint32_t& outMax) const
{
    GetSupportVertex(d, outMax);
    // Always the other end, so the two indexes differ even on a tie: equal dots give maximum 0 and
    // minimum 1.
    outMin = outMax ^ 1;
}

void SegmentFeatures::RefineSupportFeature(const Vector4& d, uint32_t, uint32_t& outKind) const
{
    // outKind is written only on success, so the caller must set it to the vertex kind first. One
    // direction is enough, since the test ignores sign.
    if (Perpendicular(entries[2], d))
        outKind = kFeatureKindEdge;
}

void SegmentFeatures::EndAdmitsDirection(Vector4& out, const Vector4&, uint32_t i, const Vector4& v) const
{
    // The slightly negative bound lets a perpendicular v pass despite rounding. For a segment
    // along +z, v = +z gives a dot of 1 at end 0 and is admitted, but -1 at end 1 and is not.
    Store(out, _mm_cmplt_ps(_mm_set1_ps(-kAxisCandidateConeTolerance), DotWith(entries[2 + i], v)));
}

void TriangleFeatures::GetSupportValue(const Vector4& d, Vector4& out) const
{
    const __m128 a = DotWith(entries[0], d);
    const __m128 b = DotWith(entries[1], d);
    const __m128 c = DotWith(entries[2], d);
    const __m128 m = Select(_mm_cmplt_ps(b, a), a, b);
    Store(out, Select(_mm_cmplt_ps(m, c), c, m));
}

void TriangleFeatures::GetSupportVertex(const Vector4& d, uint32_t& out) const
{
    // Delegating keeps the tie rule in one place; the least vertex is discarded.
    uint32_t low;
    GetExtremeVertices(d, low, out);
}

void TriangleFeatures::GetExtremeVertices(const Vector4& d, uint32_t& outMin, uint32_t& outMax) const
{
    const __m128 a = DotWith(entries[0], d);
    const __m128 b = DotWith(entries[1], d);
    const __m128 c = DotWith(entries[2], d);
    // 2 when C beats both; otherwise 1 when B beats A; otherwise 0.
    const __m128 maxC = _mm_cmplt_ps(_mm_max_ps(a, b), c);
    // Clearing B's mask where C has won keeps the sum from reaching 3: dots 0, 1, 2 would
    // otherwise give 2 + 1, which is an edge entry and not a corner.
    const __m128 maxB = _mm_andnot_ps(maxC, _mm_cmplt_ps(a, b));
    outMax = Truncate(_mm_add_ps(_mm_mul_ps(OneWhere(maxC), Two()), OneWhere(maxB)));
    // 2 when C is below both; otherwise 1 when A >= B (so a three-way tie gives 1); otherwise 0.
    const __m128 minC = _mm_cmplt_ps(c, _mm_min_ps(a, b));
    // With > instead of >=, a three-way tie would give 0 here as well as for the maximum, and the
    // two extremes would be the same corner.
    const __m128 minB = _mm_andnot_ps(minC, _mm_cmpge_ps(a, b));
    outMin = Truncate(_mm_add_ps(_mm_mul_ps(OneWhere(minC), Two()), OneWhere(minB)));
}

void TriangleFeatures::RefineSupportFeature(const Vector4& d, uint32_t& inOutIndex, uint32_t& outKind) const
{
    const uint32_t i = inOutIndex;
    const uint32_t j = NextModThree(i);
    // Only the two edges meeting at corner i are tested. If neither is perpendicular, index and
    // kind keep the caller's values.
    const bool ending = Perpendicular(entries[3 + i], d);
    const bool leaving = Perpendicular(entries[3 + j], d);
    if (ending && leaving)
        outKind = kFeatureKindFace;
    else if (ending)
        outKind = kFeatureKindEdge;
    else if (leaving)
    {
        outKind = kFeatureKindEdge;
        // An edge is named by the corner it ends at, so the leaving edge needs the next index.
        // From corner 0 that is edge 1, running from A to B.
        inOutIndex = j;
    }
}

void BoxFeatures::GetSupportValue(const Vector4& d, Vector4& out) const
{
    const __m128 dv = Load(d);
    const __m128 zero = _mm_setzero_ps();
    const __m128 c0 = Load(entries[0]);
    __m128 s = c0;
    // Along each axis the + side's corner (1, 2, 4) where axis.d > 0; an exact zero stays on -.
    const uint32_t plus[3] = {1, 2, 4};
    for (uint32_t axis = 0; axis < 3; ++axis)
    {
        // The record holds no extents, so the full step across the box is the difference of two
        // stored corners. With half extents 1, 2, 3 about (10, 0, 0), d = (1, 1, 0) moves corner 0
        // from (9, -2, -3) by 2 in x and 4 in y to (11, 2, -3), a support value of 13.
        const __m128 towards = _mm_cmpgt_ps(Dot3(Load(entries[8 + axis]), dv), zero);
        s = _mm_add_ps(s, _mm_and_ps(towards, _mm_sub_ps(Load(entries[plus[axis]]), c0)));
    }
    Store(out, Dot3(s, dv));
}

void BoxFeatures::GetSupportCorner(const Vector4& d, uint32_t& out) const
{
    const __m128 dv = Load(d);
    const __m128 zero = _mm_setzero_ps();
    const __m128 x = OneWhere(_mm_cmpgt_ps(Dot3(Load(entries[8]), dv), zero));
    const __m128 y = OneWhere(_mm_cmpgt_ps(Dot3(Load(entries[9]), dv), zero));
    const __m128 z = OneWhere(_mm_cmpgt_ps(Dot3(Load(entries[10]), dv), zero));
    // The weights 1, 2 and 4 rebuild the corner's bit code: d = (-1, 1, 1) against unaligned-free
    // unit axes gives 0 + 2 + 4 = corner 6.
    out = Truncate(_mm_add_ps(_mm_add_ps(x, _mm_mul_ps(y, Two())), _mm_mul_ps(z, _mm_set1_ps(4.0f))));
}

void BoxFeatures::GetExtremeCorners(const Vector4& d, uint32_t& outMin, uint32_t& outMax) const
{
    GetSupportCorner(d, outMax);
    // Flipping all three bits gives the diagonally opposite corner, so a zero d yields 0 and 7 and
    // the two never coincide.
    outMin = outMax ^ 7;
}

void BoxFeatures::RefineSupportFeature(const Vector4& d, BoxCornerSet& inOutCorners, uint32_t& outKind) const
{
    const bool px = Perpendicular(entries[8], d);
    const bool py = Perpendicular(entries[9], d);
    const bool pz = Perpendicular(entries[10], d);
    const uint32_t c = inOutCorners.GetCorner0();
    // Flipping one bit steps along one in-plane axis, so the face is stored as the support corner
    // and its two neighbours: corner 4 with d along z gives 5 and 6.
    auto face = [&](uint32_t first, uint32_t second)
    {
        outKind = kFeatureKindFace;
        inOutCorners.SetCorner1(c ^ first);
        inOutCorners.SetCorner2(c ^ second);
    };
    // Pairs come before single axes, or a face would be reported as an edge. When all three are
    // perpendicular, as for a zero d, this first branch wins.
    if (px && py)
        face(1, 2); // across z
    else if (py && pz)
        face(2, 4); // across x
    else if (px && pz)
        face(4, 1); // across y
    else if (px || py || pz)
    {
        // Exactly one axis is left here, and the edge runs along it to corner 1. Corner 2 keeps
        // its old value, so it has meaning only for a face.
        outKind = kFeatureKindEdge;
        inOutCorners.SetCorner1(c ^ (px ? 1 : py ? 2 : 4));
    }
}
} // namespace ko::collision
