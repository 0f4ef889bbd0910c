// The cylinder pair tests' separating-axis searches.
#include "collision/narrowphase/cylinder_axis_searches.h"

#include <cmath>

#include "collision/hulls/circle_directions.h"
#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
namespace
{
Vector4 SearchV(__m128 v)
{
    return Lane::ToVector4(v);
}

// CylinderAxisBest keeps one scalar separation, so it is spread to all lanes here. The return
// value is the caller's own separation, which lets each search end with a single return.
Vector4& SearchResult(Vector4& separation, Vector4& normal, const CylinderAxisBest& best)
{
    separation = Vector4{best.separation, best.separation, best.separation, best.separation};
    normal = best.normal;
    return separation;
}

// Nine edges of a box, as corner sign patterns relative to a chosen corner (+1 keeps that
// corner's sign): the edges that do not touch the opposite corner, each from its first corner to
// its second.
struct SearchCapEdge
{
    float from[3], to[3];
};
// Each row flips exactly one sign, from -1 to +1, so it runs along one box axis. The three edges
// left out are those meeting at (-1, -1, -1). Multiplying a row by a corner's signs turns the
// whole table to that corner.
constexpr SearchCapEdge kSearchCapEdges[9] = {
    {{-1, 1, 1}, {1, 1, 1}}, {{-1, -1, 1}, {-1, 1, 1}}, {{-1, 1, -1}, {-1, 1, 1}},
    {{1, -1, 1}, {1, 1, 1}}, {{1, -1, -1}, {1, -1, 1}}, {{-1, -1, 1}, {1, -1, 1}},
    {{1, 1, -1}, {1, 1, 1}}, {{-1, 1, -1}, {1, 1, -1}}, {{1, -1, -1}, {1, 1, -1}},
};

// The unit direction across two axes; for parallel ones the offset between their lines, and for
// coaxial ones a fixed perpendicular. parallel tells which case it was.
__m128 SearchCrossDirection(__m128 za, __m128 zb, __m128 dB, float zaX, float threshold, bool& parallel)
{
    // For unit axes the squared length is the squared sine of the angle between them. With
    // FLT_EPSILON as threshold, axes within about 0.02 degrees count as parallel.
    const __m128 cross = Lane::Cross3(za, zb);
    parallel = _mm_cvtss_f32(Lane::Dot3(cross, cross)) < threshold;
    if (!parallel)
        return Lane::Normalise3(cross);
    // For parallel axes the double product leaves dB without its part along the axis, possibly
    // negated. With za = zb = (0,0,1) and dB = (3,0,5), dB x zb is (0,-3,0) and the result is
    // (3,0,0).
    const __m128 offset = Lane::Cross3(za, Lane::Cross3(dB, zb));
    if (_mm_cvtss_f32(Lane::Dot3(offset, offset)) >= threshold)
        return Lane::Normalise3(offset);
    // The reference must not lie along za, or the cross product would vanish. Below 0.5 in x, the
    // product with the x axis is longer than 0.86; otherwise za's y is at most 0.87 and the
    // product with the y axis is at least 0.5 long.
    const __m128 ref = std::fabs(zaX) < 0.5f ? _mm_setr_ps(1, 0, 0, 0) : _mm_setr_ps(0, 1, 0, 0);
    return Lane::Normalise3(Lane::Cross3(ref, za));
}

// Toward which of its caps a cylinder sees the other's axis line: z when the line's point nearest
// the centre lies strictly on its +z side. offset is the other centre relative to this one.
__m128 SearchFacingCap(__m128 z, __m128 otherAxis, __m128 offset)
{
    // Removing the part of offset along otherAxis gives the foot of the perpendicular from this
    // centre to the other's line, which holds only while otherAxis has unit length. A foot level
    // with the centre gives exactly 0 and so the -z cap.
    const __m128 nearest = _mm_sub_ps(offset, _mm_mul_ps(otherAxis, Lane::Dot3(offset, otherAxis)));
    return _mm_cvtss_f32(Lane::Dot3(nearest, z)) > 0.0f ? z : Lane::Negate(z);
}
} // namespace

void ScoreCandidateAxis(const Vector4& L, const ProjectionInterval& self, const ProjectionInterval& other,
                        Vector4& bestSeparation, Vector4& bestNormal)
{
    Vector4 s, sign;
    IntervalSeparation(self, s, other, sign);
    // The mask is taken once, before bestSeparation is overwritten, and drives both selects.
    // Comparing again after the first store would find nothing smaller and leave the old normal
    // beside the new separation.
    const __m128 take = Lane::Less(Lane::Load(bestSeparation), Lane::Load(s));
    Lane::Store(bestSeparation, Lane::Select(take, Lane::Load(s), Lane::Load(bestSeparation)));
    Lane::Store(bestNormal,
                Lane::Select(take, _mm_mul_ps(Lane::Load(L), Lane::Load(sign)), Lane::Load(bestNormal)));
}

Vector4& SegmentRimAxis(Vector4& out, const Vector4& Z, const Vector4& h, const Vector4& r,
                        const Vector4& start, const Vector4& end)
{
    const __m128 s = Lane::Load(start);
    const __m128 D = _mm_sub_ps(Lane::Load(end), s);
    const __m128 z = Lane::Load(Z);
    // (D x s) x D equals |D|^2 times the point of the segment's line nearest the origin, so its
    // sign along z tells the side without a division. For s = (-2,0,1.5) and D = (4,0,0) it is
    // (0,0,24), which picks +Z. The infinite line decides, not the segment, and a zero-length
    // segment gives 0 and takes -Z.
    const __m128 facing = Lane::Dot3(Lane::Cross3(Lane::Cross3(D, s), D), z);
    const __m128 cap = _mm_cvtss_f32(facing) > 0.0f ? z : Lane::Negate(z);
    return Hulls::SegmentDiscAxis(out, SearchV(_mm_mul_ps(Lane::Load(h), cap)), SearchV(cap), r, start,
                                         end);
}

void BoxCornerRimAxes(const Vector4& a, const Vector4& u0, const Vector4& u1, const Vector4& u2,
                      const Vector4& c, const Vector4& Z, const Vector4& h, const Vector4& r,
                      const Vector4& a0, const Vector4& a1, const Vector4& a2, const Vector4& e0,
                      const Vector4& e1, const Vector4& e2, Vector4& bestSeparation, Vector4& bestNormal)
{
    const __m128 v0 = Lane::Load(u0), v1 = Lane::Load(u1), v2 = Lane::Load(u2);
    // K is on the minus side of u0 and the plus side of u1 and u2. That is why its neighbours
    // below are K + 2 u0, K - 2 u1 and K - 2 u2. With c = (1.2, -0.5, -1.6) and half edges of 0.5
    // along x, y and z, K is (0.7, 0, -1.1) and the first edge ends at (1.7, 0, -1.1).
    const __m128 K = _mm_add_ps(_mm_add_ps(_mm_sub_ps(Lane::Load(c), v0), v1), v2);
    const __m128 two = Lane::Load(VecConst::Two);
    const __m128 ends[3][2] = {{K, _mm_add_ps(K, _mm_mul_ps(two, v0))},
                               {_mm_sub_ps(K, _mm_mul_ps(two, v1)), K},
                               {_mm_sub_ps(K, _mm_mul_ps(two, v2)), K}};
    // The cap centre is h along a from the origin, so a has to be Z or -Z, and c has to be
    // relative to the cylinder's centre.
    const Vector4 capCentre = SearchV(_mm_mul_ps(Lane::Load(h), Lane::Load(a)));
    for (const auto& edge : ends)
    {
        Vector4 L;
        Hulls::SegmentDiscAxis(L, capCentre, a, r, SearchV(edge[0]), SearchV(edge[1]));
        ProjectionInterval self, other;
        CylinderExtentInterval(self, L, Z, h, r);
        ProjectBoxInterval(other, L, c, a0, a1, a2, e0, e1, e2);
        ScoreCandidateAxis(L, self, other, bestSeparation, bestNormal);
    }
}

// The capsule's radius is not a parameter: the separation runs to the core segment, and a caller
// has to subtract the radius itself. A capsule of radius 0.3 whose core lies at 1.08 over a cap at
// 0.8 scores +0.28 although the shapes overlap by 0.02.
Vector4& CapsuleCylinderAxisSearch(Vector4& separation, Vector4& normal, const Vector4& P, const Vector4& Z,
                                   const Vector4& h, const Vector4& r, const Vector4& c, const Vector4& u,
                                   const Vector4& hc, const Vector4& threshold)
{
    // Relative to the cylinder's centre.
    const __m128 dm = _mm_sub_ps(Lane::Load(c), Lane::Load(P));
    const __m128 reach = _mm_mul_ps(Lane::Load(hc), Lane::Load(u));
    const Vector4 d = SearchV(dm);
    const Vector4 ePlus = SearchV(_mm_add_ps(dm, reach));
    const Vector4 eMinus = SearchV(_mm_sub_ps(dm, reach));

    CylinderAxisBest best;
    // Scratch intervals, overwritten for each candidate. Within one Offer call the two projections
    // write different ones, so the unspecified order of argument evaluation does not matter.
    ProjectionInterval self, other;
    self.Construct(SearchV(Lane::Negate(Lane::Load(h))), h);
    best.Offer(Z, self, ProjectSegmentInterval(other, Z, d, u, hc));

    Vector4 w;
    // w is read only when the call succeeds; otherwise this candidate is left out and the axis and
    // rim still decide.
    if (AxisSegmentDirection(w, Z, ePlus, eMinus, threshold.x))
    {
        // On a unit direction perpendicular to Z the cylinder shows only its disc, hence [-r, r]
        // whatever its height. The rim direction below may be tilted and needs the full extent.
        self.Construct(SearchV(Lane::Negate(Lane::Load(r))), r);
        best.Offer(w, self, ProjectSegmentInterval(other, w, d, u, hc));
    }

    Vector4 rim;
    SegmentRimAxis(rim, Z, h, r, ePlus, eMinus);
    best.Offer(rim, CylinderExtentInterval(self, rim, Z, h, r),
               ProjectSegmentInterval(other, rim, d, u, hc));
    return SearchResult(separation, normal, best);
}

Vector4& BoxCylinderAxisSearch(Vector4& separation, Vector4& normal, const Vector4& P, const Vector4& Z,
                               const Vector4& h, const Vector4& r, const Vector4& boxCentre,
                               const Vector4& a0, const Vector4& a1, const Vector4& a2, const Vector4& e0,
                               const Vector4& e1, const Vector4& e2, const Vector4& threshold)
{
    const Vector4* rows[3] = {&a0, &a1, &a2};
    const Vector4* extents[3] = {&e0, &e1, &e2};
    const float half[3] = {e0.x, e1.x, e2.x};
    const __m128 axes[3] = {Lane::Load(a0), Lane::Load(a1), Lane::Load(a2)};
    const __m128 z = Lane::Load(Z);
    const __m128 hv = Lane::Load(h);

    // Relative to the cylinder's centre.
    const __m128 dm = _mm_sub_ps(Lane::Load(boxCentre), Lane::Load(P));
    const Vector4 d = SearchV(dm);
    // Corner of the box in the cylinder's frame: each sign picks the plus or minus end of one half
    // extent.
    const auto corner = [&](const float(&signs)[3])
    {
        __m128 c = dm;
        for (int i = 0; i < 3; ++i)
            c = _mm_add_ps(c, _mm_mul_ps(_mm_set1_ps(signs[i] * half[i]), axes[i]));
        return c;
    };

    // Up to 25 candidates follow: 1 axis, 3 faces, 3 edges against the axis and 18 edges against
    // rims. A later one must be strictly better, so changing the order changes which normal wins a
    // tie.
    CylinderAxisBest best;
    ProjectionInterval self, other;
    const auto boxOn = [&](const Vector4& L) -> const ProjectionInterval&
    { return ProjectBoxInterval(other, L, d, a0, a1, a2, e0, e1, e2); };

    self.Construct(SearchV(Lane::Negate(hv)), h);
    best.Offer(Z, self, boxOn(Z));

    for (int i = 0; i < 3; ++i)
    {
        // On its own face normal the box spans its centre's projection plus or minus that one
        // extent, since the other two axes are perpendicular to it.
        const __m128 m = Lane::Dot3(dm, axes[i]);
        other.Construct(SearchV(_mm_sub_ps(m, Lane::Load(*extents[i]))),
                        SearchV(_mm_add_ps(m, Lane::Load(*extents[i]))));
        best.Offer(*rows[i], CylinderExtentInterval(self, *rows[i], Z, h, r), other);
    }

    // The three edges through the corner nearest the axis, against the axis line.
    const __m128 towardAxis = _mm_sub_ps(_mm_mul_ps(z, Lane::Dot3(dm, z)), dm);
    float nearSigns[3];
    for (int i = 0; i < 3; ++i)
        nearSigns[i] = _mm_cvtss_f32(Lane::Dot3(towardAxis, axes[i])) >= 0.0f ? 1.0f : -1.0f;
    const __m128 nearest = corner(nearSigns);
    // The face loop left other extents in self, so it is set again here. Once is enough for the
    // three edges, because boxOn writes only other.
    self.Construct(SearchV(Lane::Negate(Lane::Load(r))), r);
    for (int k = 0; k < 3; ++k)
    {
        // Stepping back a full edge length along axis k reaches the neighbouring corner: from
        // (2,1,6) with sign -1 and half extent 1, the x edge starts at (4,1,6).
        const __m128 start =
            _mm_sub_ps(nearest, _mm_mul_ps(_mm_set1_ps(2.0f * nearSigns[k] * half[k]), axes[k]));
        Vector4 L;
        if (AxisSegmentDirection(L, Z, SearchV(start), SearchV(nearest), threshold.x))
            best.Offer(L, self, boxOn(L));
    }

    // Nine edges against each cap's rim: the -Z cap with signs relative to the corner furthest
    // along +Z, the +Z cap relative to the opposite corner.
    float highSigns[3];
    for (int i = 0; i < 3; ++i)
        highSigns[i] = _mm_cvtss_f32(Lane::Dot3(z, axes[i])) >= 0.0f ? 1.0f : -1.0f;
    for (int cap = 0; cap < 2; ++cap)
    {
        const float side = cap == 0 ? -1.0f : 1.0f;
        const __m128 capNormal = _mm_mul_ps(_mm_set1_ps(side), z);
        const Vector4 capNormalV = SearchV(capNormal);
        const Vector4 capCentre = SearchV(_mm_mul_ps(hv, capNormal));
        for (const SearchCapEdge& e : kSearchCapEdges)
        {
            float from[3], to[3];
            for (int i = 0; i < 3; ++i)
            {
                // The flip moves the omitted corner to the far side for the other cap. With
                // highSigns all +1, the -Z cap skips the edges at (-1,-1,-1) and the +Z cap those
                // at (1,1,1).
                const float base = cap == 0 ? highSigns[i] : -highSigns[i];
                from[i] = e.from[i] * base;
                to[i] = e.to[i] * base;
            }
            Vector4 L;
            Hulls::SegmentDiscAxis(L, capCentre, capNormalV, r, SearchV(corner(from)),
                                          SearchV(corner(to)));
            best.Offer(L, CylinderExtentInterval(self, L, Z, h, r), boxOn(L));
        }
    }
    return SearchResult(separation, normal, best);
}

Vector4& CylinderCylinderAxisSearch(Vector4& separation, Vector4& normal, const Vector4& PA,
                                    const Vector4& ZA, const Vector4& hA, const Vector4& rA,
                                    const Vector4& PB, const Vector4& ZB, const Vector4& hB,
                                    const Vector4& rB, const Vector4& threshold)
{
    // Relative to A's centre.
    const __m128 za = Lane::Load(ZA);
    const __m128 zb = Lane::Load(ZB);
    const __m128 ha = Lane::Load(hA);
    const __m128 hb = Lane::Load(hB);
    const __m128 dm = _mm_sub_ps(Lane::Load(PB), Lane::Load(PA));
    const Vector4 dB = SearchV(dm);
    const Vector4 minusDB = SearchV(Lane::Negate(dm));

    CylinderAxisBest best;
    ProjectionInterval self, other;
    self.Construct(SearchV(Lane::Negate(ha)), hA);
    best.Offer(ZA, self, ProjectCylinderInterval(other, ZA, dB, ZB, hB, rB));
    // B's own axis is scored in B's frame: B spans [-hB, hB] and A sits at minusDB. Shifting both
    // intervals equally leaves the gap unchanged, and A stays the first interval so that the
    // normal still points toward A.
    other.Construct(SearchV(Lane::Negate(hb)), hB);
    best.Offer(ZB, ProjectCylinderInterval(self, ZB, minusDB, ZA, hA, rA), other);

    // Candidates scored as A centred against B at its offset.
    const auto offer = [&](const Vector4& L)
    {
        best.Offer(L, CylinderExtentInterval(self, L, ZA, hA, rA),
                   ProjectCylinderInterval(other, L, dB, ZB, hB, rB));
    };
    bool parallel = false;
    offer(SearchV(SearchCrossDirection(za, zb, dm, ZA.x, threshold.x, parallel)));
    // For parallel axes the shared axis and the direction across it already decide whether the
    // cylinders are apart. The return also keeps the rim pairs below from normalising a cross
    // product of nearly parallel cap normals.
    if (parallel)
        return SearchResult(separation, normal, best);

    Vector4 rim;
    const __m128 capA = SearchFacingCap(za, zb, dm);
    Hulls::SegmentDiscAxis(rim, SearchV(_mm_mul_ps(ha, capA)), SearchV(capA), rA,
                                  SearchV(_mm_add_ps(dm, _mm_mul_ps(hb, zb))),
                                  SearchV(_mm_sub_ps(dm, _mm_mul_ps(hb, zb))));
    offer(rim);

    const __m128 minus = Lane::Negate(dm);
    const __m128 capB = SearchFacingCap(zb, za, minus);
    Hulls::SegmentDiscAxis(rim, SearchV(_mm_mul_ps(hb, capB)), SearchV(capB), rB,
                                  SearchV(_mm_add_ps(minus, _mm_mul_ps(ha, za))),
                                  SearchV(_mm_sub_ps(minus, _mm_mul_ps(ha, za))));
    // The direction was found in B's frame with A's axis as the segment, while offer scores A
    // against B, so it is turned round. Being a direction, it needs no shift between the frames.
    offer(SearchV(Lane::Negate(Lane::Load(rim))));

    // Rim against rim: the two pairs of opposing caps, then the two pairs facing the same way.
    const __m128 zaCap = _mm_cvtss_f32(Lane::Dot3(za, zb)) > 0.0f ? Lane::Negate(za) : za;
    struct CapPair
    {
        float sa, sb;
        bool both;
    };
    const CapPair pairs[4] = {{1, 1, false}, {-1, -1, false}, {-1, 1, true}, {1, -1, true}};
    for (const CapPair& p : pairs)
    {
        const __m128 na = _mm_mul_ps(_mm_set1_ps(p.sa), zaCap);
        const __m128 nb = _mm_mul_ps(_mm_set1_ps(p.sb), zb);
        const __m128 ka = _mm_mul_ps(ha, na);
        const __m128 kb = _mm_add_ps(dm, _mm_mul_ps(hb, nb));
        const __m128 g = _mm_sub_ps(kb, ka);
        // ahead means B's cap centre is in front of A's cap plane; behind means A's cap centre is
        // in front of B's. Opposing caps need one of these, caps facing the same way both. With hA
        // = hB = 1, za = (0,0,1), zb = (0.6,0,0.8) and dm = (0,0,3), the pair (-1,-1) has g =
        // (-0.6,0,1.2) and dots 1.2 and -0.6, so it is kept; (1,1) has -4.8 and 4.2 and is
        // skipped.
        const bool ahead = _mm_cvtss_f32(Lane::Dot3(g, na)) > 0.0f;
        const bool behind = _mm_cvtss_f32(Lane::Dot3(g, nb)) < 0.0f;
        if (!(p.both ? ahead && behind : ahead || behind))
            continue;
        Vector4 direction;
        // g is B's cap centre seen from A's. The call can fail, and then this pair offers nothing.
        if (Hulls::DiscDiscAxis(SearchV(na), rA, SearchV(g), SearchV(nb), rB,
                                SearchV(Lane::Normalise3(Lane::Cross3(na, nb))), direction))
            offer(direction);
    }
    return SearchResult(separation, normal, best);
}

Vector4& TriangleCylinderAxisSearch(Vector4& separation, Vector4& normal, const Vector4& P, const Vector4& Z,
                                    const Vector4& h, const Vector4& r, const Vector4& A, const Vector4& B,
                                    const Vector4& C, const Vector4& threshold)
{
    const __m128 z = Lane::Load(Z);
    const __m128 hv = Lane::Load(h);
    const __m128 centre = Lane::Load(P);
    const Vector4 minusH = SearchV(Lane::Negate(hv));
    const Vector4 minusR = SearchV(Lane::Negate(Lane::Load(r)));
    // Centres and normals share an index, +Z cap first, and must stay in step.
    const Vector4 capCentres[2] = {SearchV(_mm_mul_ps(hv, z)), SearchV(Lane::Negate(_mm_mul_ps(hv, z)))};
    const Vector4 capNormals[2] = {Z, SearchV(Lane::Negate(z))};

    // In the cylinder's centred frame.
    Vector4 w[3];
    const Vector4* v[3] = {&A, &B, &C};
    for (int i = 0; i < 3; ++i)
        Lane::Store(w[i], _mm_sub_ps(Lane::Load(*v[i]), centre));
    CylinderAxisBest best;
    ProjectionInterval self, tri;
    const auto triangleOn = [&](const Vector4& L) -> const ProjectionInterval&
    { return ProjectTriangleInterval(tri, L, w[0], w[1], w[2]); };
    const auto centredOn = [&](const Vector4& L) -> const ProjectionInterval&
    { return CylinderExtentInterval(self, L, Z, h, r); };

    self.Construct(minusH, h);
    best.Offer(Z, self, triangleOn(Z));

    const __m128 w0 = Lane::Load(w[0]), w1 = Lane::Load(w[1]), w2 = Lane::Load(w[2]);
    // The squared length is four times the squared area, so the test depends on size as well as
    // shape. Legs of 0.01 at a right angle give 1e-8, below FLT_EPSILON, and the normal is left
    // out just as for a collinear triangle.
    const __m128 cross = Lane::Cross3(_mm_sub_ps(w1, w0), _mm_sub_ps(w2, w1));
    if (_mm_cvtss_f32(Lane::Dot3(cross, cross)) > threshold.x)
    {
        const Vector4 faceNormal = SearchV(Lane::Normalise3(cross));
        best.Offer(faceNormal, centredOn(faceNormal), triangleOn(faceNormal));
    }

    for (int i = 0; i < 3; ++i)
    {
        Vector4 L;
        if (!AxisSegmentDirection(L, Z, w[i], w[(i + 1) % 3], threshold.x))
            continue;
        // self may still hold the extent on the face normal, so the disc's interval has to be set
        // before scoring.
        self.Construct(minusR, r);
        best.Offer(L, self, triangleOn(L));
    }
    for (int cap = 0; cap < 2; ++cap)
        for (int i = 0; i < 3; ++i)
        {
            Vector4 L;
            // Rim directions are offered without a check, so even a collinear triangle gets all
            // six of them.
            Hulls::SegmentDiscAxis(L, capCentres[cap], capNormals[cap], r, w[i], w[(i + 1) % 3]);
            best.Offer(L, centredOn(L), triangleOn(L));
        }
    return SearchResult(separation, normal, best);
}
} // namespace ko::collision
