// Admission tests, best-axis updates and the edge feature's separating-axis candidates.
#include "collision/primitives/axis_candidates.h"

#include "collision/primitives/axis_candidate_lanes.h"
#include "collision/primitives/capsule_shape.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

__m128 L(const Vector4& v)
{
    return Load(v);
}

// The best axis becomes (d.xyz, sep) where admitted and strictly better.
void UpdateAlong(const Vector4& d, __m128 separation, __m128 admitted, Vector4& best)
{
    AxisLanes::Offer(best, L(d), separation, admitted);
}

// sep = lowest - d.q, with nothing to admit.
void UpdateVsPoint(const Vector4& d, __m128 lowest, const Vector4& q, Vector4& best)
{
    UpdateAlong(d, _mm_sub_ps(lowest, Dot3(L(d), L(q))), AxisLanes::AllTrue(), best);
}

// A box corner's leaving direction along axis k: +axis from the - side, -axis from the + side.
__m128 BoxLeaving(const BoxFeatures& box, uint32_t corner, uint32_t k)
{
    return L(box.entries[8 + k + 3 * ((corner >> k) & 1)]);
}

AxisLanes::Directions<3> BoxCornerDirections(const BoxFeatures& box, uint32_t corner)
{
    return AxisLanes::Triple(BoxLeaving(box, corner, 0), BoxLeaving(box, corner, 1),
                             BoxLeaving(box, corner, 2));
}

// -E_i and E_j at corner i.
AxisLanes::Directions<2> TriangleCornerDirections(const TriangleFeatures& triangle, uint32_t i)
{
    return AxisLanes::Pair(Negate(L(triangle.entries[3 + i])), L(triangle.entries[3 + NextModThree(i)]));
}

__m128 Offset(const Vector4& from, const Vector4& to)
{
    return _mm_sub_ps(L(to), L(from));
}
} // namespace

// ---- admission tests ------------------------------------------------------------------------

Vector4& DirectionAdmitted(Vector4& out, const Vector4& a, const Vector4& v)
{
    Store(out, AxisLanes::Above(L(a), L(v)));
    return out;
}

void DirectionWithinBand(const Vector4& a, const Vector4& v, Vector4& outLower, Vector4& outUpper)
{
    Store(outLower, AxisLanes::Above(L(a), L(v)));
    Store(outUpper, AxisLanes::Below(L(a), L(v)));
}

Vector4& TwoDirectionsAdmitted(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& v)
{
    Store(out, AxisLanes::Pair(L(a), L(b)).Above(L(v)));
    return out;
}

Vector4& TwoDirectionsAdmitted(Vector4& out, const Vector4&, const Vector4& a, const Vector4& b,
                               const Vector4& v)
{
    return TwoDirectionsAdmitted(out, a, b, v);
}

void TwoDirectionsWithinBand(const Vector4& a, const Vector4& b, const Vector4& v, Vector4& outLower,
                             Vector4& outUpper)
{
    const AxisLanes::Directions<2> both = AxisLanes::Pair(L(a), L(b));
    Store(outLower, both.Above(L(v)));
    Store(outUpper, both.Below(L(v)));
}

void TwoDirectionsWithinBand(const Vector4&, const Vector4& a, const Vector4& b, const Vector4& v,
                             Vector4& outLower, Vector4& outUpper)
{
    TwoDirectionsWithinBand(a, b, v, outLower, outUpper);
}

Vector4& DirectionListAdmits(Vector4& out, uint32_t count, const Vector4* directions, const Vector4& v)
{
    const __m128 a = L(v);
    __m128 mask = AxisLanes::AllTrue();
    uint32_t k = 0;
    do
    {
        mask = _mm_and_ps(
            mask, AxisLanes::Triple(L(directions[k]), L(directions[k + 1]), L(directions[k + 2])).Above(a));
        k += 3;
    } while (k < count);
    Store(out, mask);
    return out;
}

void BoxFeatures::CornerAdmitsDirection(Vector4& out, uint32_t corner, const Vector4& v) const
{
    Store(out, BoxCornerDirections(*this, corner).Above(L(v)));
}

void TriangleFeatures::CornerAdmitsDirection(Vector4& out, uint32_t i, const Vector4& v) const
{
    Store(out, TriangleCornerDirections(*this, i).Above(L(v)));
}

// ---- updates against a point ------------------------------------------------------------------

void AxisUpdateVsPoint(const Vector4& p, const Vector4& d, const Vector4& q, Vector4& best)
{
    const __m128 minusD = Negate(L(d));
    UpdateVsPoint(d, Negate(Dot3(minusD, L(p))), q, best);
}

void PointFeatures::AxisUpdateVsPoint(const Vector4& d, const Vector4& q, Vector4& best) const
{
    ko::collision::AxisUpdateVsPoint(point, d, q, best);
}

void AxisUpdateSegmentVsPoint(const SegmentFeatures& segment, const Vector4& d, const Vector4& q,
                              Vector4& best)
{
    const __m128 minusD = Negate(L(d));
    const __m128 highest =
        _mm_max_ps(Dot3(minusD, L(segment.entries[0])), Dot3(minusD, L(segment.entries[1])));
    UpdateVsPoint(d, Negate(highest), q, best);
}

void SegmentFeatures::AxisUpdateSegmentVsPoint(const Vector4& d, const Vector4& q, Vector4& best) const
{
    ko::collision::AxisUpdateSegmentVsPoint(*this, d, q, best);
}

void TriangleFeatures::AxisUpdateTriangleVsPoint(const Vector4& d, const Vector4& q, Vector4& best) const
{
    const __m128 minusD = Negate(L(d));
    const __m128 a = Dot3(minusD, L(entries[0]));
    const __m128 b = Dot3(minusD, L(entries[1]));
    const __m128 c = Dot3(minusD, L(entries[2]));
    const __m128 m = Select(_mm_cmplt_ps(b, a), a, b);
    UpdateVsPoint(d, Negate(Select(_mm_cmplt_ps(m, c), c, m)), q, best);
}

void AxisUpdateBoxVsPoint(const BoxFeatures& box, const Vector4& d, const Vector4& q, Vector4& best)
{
    const __m128 minusD = Negate(L(d));
    const __m128 c0 = L(box.entries[0]);
    __m128 s = c0;
    // The corner lowest along d: the + side of each axis that -d leans along; a zero stays on -.
    const uint32_t plus[3] = {1, 2, 4};
    for (uint32_t k = 0; k < 3; ++k)
    {
        const __m128 towards = _mm_cmplt_ps(_mm_setzero_ps(), Dot3(minusD, L(box.entries[8 + k])));
        s = _mm_add_ps(s, _mm_and_ps(towards, _mm_sub_ps(L(box.entries[plus[k]]), c0)));
    }
    UpdateVsPoint(d, Negate(Dot3(minusD, s)), q, best);
}

void BoxFeatures::AxisUpdateBoxVsPoint(const Vector4& d, const Vector4& q, Vector4& best) const
{
    ko::collision::AxisUpdateBoxVsPoint(*this, d, q, best);
}

void CapsuleShape::AxisUpdateCylinderVsPoint(const Vector4& d, const Vector4& q, Vector4& best) const
{
    const __m128 dv = L(d);
    const __m128 k = Abs(Dot3(L(axis), dv));
    const __m128 across = _mm_sqrt_ps(_mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(One(), _mm_mul_ps(k, k))));
    const __m128 reach = _mm_add_ps(_mm_mul_ps(L(radius), across), _mm_mul_ps(L(halfLength), k));
    UpdateVsPoint(d, _mm_sub_ps(Dot3(L(centre), dv), reach), q, best);
}

// ---- updates with a given separation ------------------------------------------------------------

void AxisUpdateWithSeparation(const Vector4& d, const Vector4& w, Vector4& best)
{
    UpdateAlong(d, Dot3(L(d), L(w)), AxisLanes::AllTrue(), best);
}

void AxisUpdateAtSegmentEnd(const SegmentFeatures& segment, const Vector4& d, uint32_t end, const Vector4& w,
                            Vector4& best)
{
    UpdateAlong(d, Dot3(L(d), L(w)), AxisLanes::Above(L(segment.entries[2 + end]), L(d)), best);
}

void AxisUpdateAtBoxCorner(const BoxFeatures& box, const Vector4& d, uint32_t corner, const Vector4& w,
                           Vector4& best)
{
    UpdateAlong(d, Dot3(L(d), L(w)), BoxCornerDirections(box, corner).Above(L(d)), best);
}

void AxisUpdateAtTriangleCorner(const TriangleFeatures& triangle, const Vector4& d, uint32_t corner,
                                const Vector4& w, Vector4& best)
{
    UpdateAlong(d, Dot3(L(d), L(w)), TriangleCornerDirections(triangle, corner).Above(L(d)), best);
}

// ---- edge against a vertex ----------------------------------------------------------------------

bool EdgeVertexAxisPoint(const Vector4& u, const Vector4& s1, const Vector4& s2, const Vector4& d,
                         const Vector4& r, Vector4& best)
{
    return AxisLanes::EdgeVertexCandidate(L(u), AxisLanes::Pair(L(s1), L(s2)), AxisLanes::NoDirections{},
                                          L(d), L(r), best);
}

bool EdgeVertexAxisSegmentEnd(const SegmentFeatures& segment, const Vector4& u, const Vector4& s1,
                              const Vector4& s2, uint32_t end, const Vector4& d, const Vector4& r,
                              Vector4& best)
{
    return AxisLanes::EdgeVertexCandidate(L(u), AxisLanes::Pair(L(s1), L(s2)),
                                          AxisLanes::Single(L(segment.entries[2 + end])), L(d), L(r), best);
}

bool EdgeVertexAxisTriangleCorner(const TriangleFeatures& triangle, const Vector4& u, const Vector4& s1,
                                  const Vector4& s2, uint32_t corner, const Vector4& d, const Vector4& r,
                                  Vector4& best)
{
    return AxisLanes::EdgeVertexCandidate(L(u), AxisLanes::Pair(L(s1), L(s2)),
                                          TriangleCornerDirections(triangle, corner), L(d), L(r), best);
}

bool EdgeVertexAxisBoxCorner(const BoxFeatures& box, const Vector4& u, const Vector4& s1, const Vector4& s2,
                             uint32_t corner, const Vector4& d, const Vector4& r, Vector4& best)
{
    // Entries 8 + 3(c AND 1), (c AND 2 ? 12 : 9) and 10 + 3((c >> 2) AND 1): the leaving directions.
    const AxisLanes::Directions<3> leaving =
        AxisLanes::Triple(L(box.entries[8 + 3 * (corner & 1)]), L(box.entries[corner & 2 ? 12 : 9]),
                          L(box.entries[10 + 3 * ((corner >> 2) & 1)]));
    return AxisLanes::EdgeVertexCandidate(L(u), AxisLanes::Pair(L(s1), L(s2)), leaving, L(d), L(r), best);
}

// ---- edge against an edge ------------------------------------------------------------------------

Vector4& EdgeEdgeAxis(const Vector4& u, const Vector4& s1, const Vector4& s2, const Vector4& e,
                      const Vector4& t1, const Vector4& t2, const Vector4& d, const Vector4& r, Vector4& best)
{
    AxisLanes::EdgeEdgeCandidate(L(u), AxisLanes::Pair(L(s1), L(s2)), L(e), AxisLanes::Pair(L(t1), L(t2)),
                                 L(d), L(r), best);
    return best;
}

Vector4& EdgeEdgeAxisNoSides(const Vector4& u, const Vector4&, const Vector4&, const Vector4& e,
                             const Vector4& t1, const Vector4& t2, const Vector4& d, const Vector4& r,
                             Vector4& best)
{
    AxisLanes::EdgeEdgeCandidate(L(u), AxisLanes::NoDirections{}, L(e), AxisLanes::Pair(L(t1), L(t2)), L(d),
                                 L(r), best);
    return best;
}

Vector4& EdgeEdgeAxisOneSide(const Vector4& u, const Vector4& s1, const Vector4&, const Vector4& e,
                             const Vector4& t1, const Vector4& t2, const Vector4& d, const Vector4& r,
                             Vector4& best)
{
    AxisLanes::EdgeEdgeCandidate(L(u), AxisLanes::Single(L(s1)), L(e), AxisLanes::Pair(L(t1), L(t2)), L(d),
                                 L(r), best);
    return best;
}

Vector4& EdgeEdgeAxisOneConstraint(const Vector4& u, const Vector4& s1, const Vector4& s2, const Vector4& e,
                                   const Vector4& t1, const Vector4&, const Vector4& d, const Vector4& r,
                                   Vector4& best)
{
    AxisLanes::EdgeEdgeCandidate(L(u), AxisLanes::Pair(L(s1), L(s2)), L(e), AxisLanes::Single(L(t1)), L(d),
                                 L(r), best);
    return best;
}

Vector4& EdgeEdgeAxisNoConstraints(const Vector4& u, const Vector4& s1, const Vector4& s2, const Vector4& e,
                                   const Vector4&, const Vector4&, const Vector4& d, const Vector4& r,
                                   Vector4& best)
{
    AxisLanes::EdgeEdgeCandidate(L(u), AxisLanes::Pair(L(s1), L(s2)), L(e), AxisLanes::NoDirections{}, L(d),
                                 L(r), best);
    return best;
}

void SegmentFeatures::EdgeEdgeAxis(const Vector4& u, const Vector4& s1, const Vector4& s2, uint32_t i,
                                   const Vector4& d, Vector4& best) const
{
    AxisLanes::EdgeEdgeCandidate(L(u), AxisLanes::Pair(L(s1), L(s2)), L(entries[2 + i]),
                                 AxisLanes::NoDirections{}, L(d), _mm_setzero_ps(), best);
}

void TriangleFeatures::CornerEdgeAxes(const Vector4& u, const Vector4& s1, const Vector4& s2, uint32_t i,
                                      const Vector4& d, Vector4& best) const
{
    const __m128 ending = Negate(L(entries[3 + i]));
    const __m128 leaving = L(entries[3 + NextModThree(i)]);
    const AxisLanes::Directions<2> sides = AxisLanes::Pair(L(s1), L(s2));
    AxisLanes::EdgeEdgeCandidate(L(u), sides, ending, AxisLanes::Single(leaving), L(d), _mm_setzero_ps(),
                                 best);
    AxisLanes::EdgeEdgeCandidate(L(u), sides, leaving, AxisLanes::Single(ending), L(d), _mm_setzero_ps(),
                                 best);
}

void BoxFeatures::CornerEdgeAxes(const Vector4& u, const Vector4& s1, const Vector4& s2, uint32_t corner,
                                 const Vector4& d, Vector4& best) const
{
    const AxisLanes::Directions<2> sides = AxisLanes::Pair(L(s1), L(s2));
    for (uint32_t k = 0; k < 3; ++k)
        AxisLanes::EdgeEdgeCandidate(
            L(u), sides, BoxLeaving(*this, corner, k),
            AxisLanes::Pair(BoxLeaving(*this, corner, (k + 1) % 3), BoxLeaving(*this, corner, (k + 2) % 3)),
            L(d), _mm_setzero_ps(), best);
}

// ---- the edge feature against whole shapes -------------------------------------------------------

void PointFeatures::SeparatingAxisEdgePoint(const Vector4& u, const Vector4& q, const Vector4& s1,
                                            const Vector4& s2, const Vector4& r, Vector4& best) const
{
    AxisLanes::EdgeVertexCandidate(L(u), AxisLanes::Pair(L(s1), L(s2)), AxisLanes::NoDirections{},
                                   Offset(q, point), L(r), best);
}

void SegmentFeatures::SeparatingAxisEdgeSegment(const Vector4& u, const Vector4& q, const Vector4& s1,
                                                const Vector4& s2, const Vector4& r, Vector4& best) const
{
    const AxisLanes::Directions<2> sides = AxisLanes::Pair(L(s1), L(s2));
    for (uint32_t end = 0; end < 2; ++end)
        AxisLanes::EdgeVertexCandidate(L(u), sides, AxisLanes::Single(L(entries[2 + end])),
                                       Offset(q, entries[end]), L(r), best);
    AxisLanes::EdgeEdgeCandidate(L(u), sides, L(entries[2]), AxisLanes::NoDirections{}, Offset(q, entries[0]),
                                 L(r), best);
}

void BoxFeatures::SeparatingAxisEdgeBox(const Vector4& u, const Vector4& q, const Vector4& s1,
                                        const Vector4& s2, const Vector4& r, Vector4& best) const
{
    const AxisLanes::Directions<2> sides = AxisLanes::Pair(L(s1), L(s2));
    for (uint32_t corner = 0; corner < 8; ++corner)
        AxisLanes::EdgeVertexCandidate(L(u), sides, BoxCornerDirections(*this, corner),
                                       Offset(q, entries[corner]), L(r), best);
    for (uint32_t code : kBoxEdgeCorners)
    {
        const uint32_t first = code & 7;
        const uint32_t k = AxisIndexOfBit((code ^ (code >> 3)) & 7);
        AxisLanes::EdgeEdgeCandidate(
            L(u), sides, BoxLeaving(*this, first, k),
            AxisLanes::Pair(BoxLeaving(*this, first, (k + 1) % 3), BoxLeaving(*this, first, (k + 2) % 3)),
            Offset(q, entries[first]), L(r), best);
    }
}

void TriangleFeatures::SeparatingAxisEdgeTriangle(const Vector4& u, const Vector4& q, const Vector4& s1,
                                                  const Vector4& s2, const Vector4& r, Vector4& best) const
{
    const AxisLanes::Directions<2> sides = AxisLanes::Pair(L(s1), L(s2));
    for (uint32_t corner = 0; corner < 3; ++corner)
        AxisLanes::EdgeVertexCandidate(L(u), sides, TriangleCornerDirections(*this, corner),
                                       Offset(q, entries[corner]), L(r), best);
    // E0 at A constrained by E1, E1 at B by E2, E2 at B by E0.
    const uint32_t at[3] = {0, 1, 1};
    for (uint32_t i = 0; i < 3; ++i)
        AxisLanes::EdgeEdgeCandidate(L(u), sides, L(entries[3 + i]),
                                     AxisLanes::Single(L(entries[3 + NextModThree(i)])),
                                     Offset(q, entries[at[i]]), L(r), best);
}

void SeparatingAxisEdgeBox(const BoxFeatures& box, const Vector4& u, const Vector4& q, const Vector4& s1,
                           const Vector4& s2, const Vector4& r, Vector4& best)
{
    Vector4 d;
    for (uint32_t corner = 0; corner < 8; ++corner)
    {
        Store(d, Offset(q, box.entries[corner]));
        EdgeVertexAxisBoxCorner(box, u, s1, s2, corner, d, r, best);
    }
    for (uint32_t code : kBoxEdgeCorners)
    {
        const uint32_t first = code & 7;
        Vector4 e, t1, t2;
        box.GetEdgeDirection(e, code);
        box.GetEdgeSideDirections(code, t1, t2);
        Store(d, Offset(q, box.entries[first]));
        EdgeEdgeAxis(u, s1, s2, e, t1, t2, d, r, best);
    }
}
} // namespace ko::collision
