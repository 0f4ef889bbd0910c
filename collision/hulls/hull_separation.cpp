/*
 * Finds the axis that best separates a hull from another shape by climbing over pairs of features.
 * The Find functions pass through SearchPairs, which turns the direction guess into a starting
 * pair, runs a walk and may run a second from the far side. The walks share the loop in WalkPairs,
 * and small lambdas supply what differs by shape: the first score, the touching feature and the
 * sweep. One Vector4 carries the running result, axis in xyz and separation in w. The vertex fan
 * is shared working state that the first score fills before the loop uses it.
 */
#include "collision/hulls/hull_separation.h"

#include <cmath>

#include "collision/hulls/hull_feature_axes.h"
#include "collision/hulls/hull_vertex_axes.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

// The lowest finite float, so a first candidate with any higher separation replaces it. Left in
// place, it also counts as a deep overlap and makes SearchPairs try the reverse side.
constexpr float kLowestSeparation = -3.4028235e38f;

// Negates w along with xyz, which is how direction leaves SearchPairs with the negated separation
// in w.
Vector4 Negated(const Vector4& v)
{
    Vector4 out;
    Store(out, Negate(Load(v)));
    return out;
}

// For directions only; positions of a second hull go through Vector3TransformPoint instead.
Vector4 Rotated(const Vector4& v, const Matrix44Affine& basis)
{
    Vector4 out;
    Vector3Rotate(out, v, basis);
    return out;
}

Vector3 AsDirection(const Vector4& v)
{
    return {v.x, v.y, v.z, v.w};
}

// The signed gap along a from q up to p: with a = (1, 0, 0), p.x = 5 and q.x = 3 it is 2.
float DotDifference(const Vector4& a, const Vector4& p, const Vector4& q)
{
    return _mm_cvtss_f32(Dot3(Load(a), _mm_sub_ps(Load(p), Load(q))));
}

// The loop every walk shares. start scores the first pair; touching(best, s, code, kind) names
// the other shape's feature at s that lies flat against best; sweep scores the pairs of the two
// features and says whether one raised the separation, moving (newH, newS) to the last that did.
template <class Start, class Touching, class Sweep>
void WalkPairs(VertexFan& fan, uint32_t h, uint32_t s, Vector4& best, const Vector4& limit, Start start,
               Touching touching, Sweep sweep)
{
    // Drops whatever w the hint came with; otherwise a stale value could outrank every real
    // candidate.
    best.w = kLowestSeparation;
    start(h, s, best);
    for (;;)
    {
        // Tested before each sweep, so a starting pair already past the limit costs no feature
        // walk. A separation equal to the limit keeps climbing.
        if (limit.x < best.w)
            return;
        uint32_t g = h;
        uint32_t kindH = kFeatureKindVertex;
        // best points from the hull to the other shape, so its negation points back into the hull.
        // A second hull gets the axis unnegated for the same reason: each feature walk is given
        // the direction into its own shape.
        HullPerpendicularFeatureWalk(fan, Negated(best), g, kindH);
        uint32_t code = s;
        // The feature starts as the bare vertex s, and stays so if touching changes nothing, as
        // for a point.
        uint32_t kindS = kFeatureKindVertex;
        touching(best, code, kindS);
        uint32_t newH = h, newS = s;
        // The climb goes on only while the separation rises strictly, so it cannot return to an
        // earlier pair and loop.
        if (!sweep(g, kindH, code, kindS, newH, newS, best))
            return;
        h = newH;
        s = newS;
    }
}

// The partner's positions and index at the far ends along an axis, for the reverse decision.
struct PartnerExtremes
{
    Vector4 plus;  // extreme along +a
    Vector4 minus; // extreme along -a
    // The index of plus in the partner's own numbering: a corner, vertex, segment end or
    // half-edge. The reverse walk starts there because, seen along -a, the partner's end nearest
    // the hull is its furthest along +a.
    uint32_t plusIndex;
};

// Steps 1 to 8 shared by every search: start(s, h1, s1) picks the starting pair for the hull
// direction s, extremes(a) gives the partner's ends along the axis found, walk runs the kernel.
template <class Start, class Extremes, class Walk>
void SearchPairs(const HullHandle& hull, Vector4& direction, Vector4& outSeparation, Start start,
                 Extremes extremes, Walk walk)
{
    // The hull is searched along s and the partner along direction itself. The start lambdas read
    // direction by reference, so it must keep the caller's guess until they have run.
    const Vector4 s = Negated(direction);
    uint32_t h1 = kNoIndex, s1 = 0;
    start(s, h1, s1);
    Vector4 best = s;
    walk(h1, s1, best);
    // A shallow overlap or a gap keeps the first answer and saves the extreme scans and the second
    // walk.
    if (best.w < -kReverseSearchDepth)
    {
        const Vector4 a = best;
        uint32_t low = kNoIndex, high = kNoIndex;
        hull.HullExtremeEdgesScan(AsDirection(a), low, high);
        const PartnerExtremes partner = extremes(a);
        const ConvexHull& h = *hull.hull;
        // Both gaps are positive when the partner sits further along a at both ends. With the hull
        // spanning 0 to 4, a partner from 1 to 6 gives 2 and 1, and the first answer stays. A
        // partner from -1 to 2 gives -2 and -1, so the reverse walk runs: leaving along -a takes 2
        // instead of 5.
        const float t1 = DotDifference(a, partner.plus, h.Position(h.Head(high)));
        const float t2 = DotDifference(a, partner.minus, h.Position(h.Head(low)));
        // A partner straddling the hull along a keeps the first answer.
        if (!(t1 > 0.0f && t2 > 0.0f))
        {
            // The reversed axis is only the hint for the second walk, which resets w itself.
            Vector4 second = Negated(a);
            walk(low, partner.plusIndex, second);
            // On a tie the first axis is kept.
            if (best.w < second.w)
                best = second;
        }
    }
    direction = Negated(best);
    Store(outSeparation, _mm_set1_ps(best.w));
}

// The shapes with feature records share the walk but for their own support refinement and sweep.
template <class Record, class Refine, class StartTest, class SweepOp>
void WalkRecord(VertexFan& fan, const Record& record, const Matrix44Affine& basis, uint32_t h, uint32_t s,
                Vector4& best, const Vector4& limit, Refine refine, StartTest startTest, SweepOp sweepOp)
{
    WalkPairs(
        fan, h, s, best, limit,
        [&](uint32_t e, uint32_t v, Vector4& running)
        {
            // The fan has to hold the edges about e before the start test scores them.
            fan.Build(e);
            startTest(fan, record, basis, e, v, running);
        },
        [&](const Vector4& axis, uint32_t& code, uint32_t& kind)
        { refine(record, Rotated(axis, basis), code, kind); },
        [&](uint32_t g, uint32_t kindH, uint32_t code, uint32_t kindS, uint32_t& newH, uint32_t& newS,
            Vector4& running)
        { return sweepOp(fan, record, basis, g, kindH, code, kindS, newH, newS, running); });
}
} // namespace

void WalkHullBoxSeparation(VertexFan& fan, const BoxFeatures& box, const Matrix44Affine& basis,
                           const Matrix44Affine&, uint32_t halfEdge, uint32_t corner, Vector4& best,
                           const Vector4& limit)
{
    WalkRecord(
        fan, box, basis, halfEdge, corner, best, limit,
        [](const BoxFeatures& b, const Vector4& u, uint32_t& code, uint32_t& kind)
        {
            // Keeps the three low bits, a corner from 0 to 7, so 13 becomes corner 5. The refined
            // word, which may name more than one corner, is then handed back whole as the code for
            // the sweep.
            BoxCornerSet set{code & 7};
            b.RefineSupportFeature(u, set, kind);
            code = set.word;
        },
        HullVertexAxesVsBoxCorner, HullFeatureAxesVsBox);
}

// Unlike the box, the triangle refines its code in place, so no masking or repacking is needed.
void WalkHullTriangleSeparation(VertexFan& fan, const TriangleFeatures& triangle, const Matrix44Affine& basis,
                                const Matrix44Affine&, uint32_t halfEdge, uint32_t vertex, Vector4& best,
                                const Vector4& limit)
{
    WalkRecord(
        fan, triangle, basis, halfEdge, vertex, best, limit,
        [](const TriangleFeatures& t, const Vector4& u, uint32_t& code, uint32_t& kind)
        { t.RefineSupportFeature(u, code, kind); },
        HullVertexAxesVsTriangleCorner, HullFeatureAxesVsTriangle);
}

void WalkHullSegmentSeparation(VertexFan& fan, const SegmentFeatures& segment, const Matrix44Affine& basis,
                               const Matrix44Affine&, uint32_t halfEdge, uint32_t end, Vector4& best,
                               const Vector4& limit)
{
    WalkRecord(
        fan, segment, basis, halfEdge, end, best, limit,
        [](const SegmentFeatures& g, const Vector4& u, uint32_t& code, uint32_t& kind)
        { g.RefineSupportFeature(u, code, kind); },
        HullVertexAxesVsSegmentEnd,
        [](VertexFan& f, const SegmentFeatures& g, const Matrix44Affine& m, uint32_t h0, uint32_t mode,
           uint32_t code, uint32_t kind, uint32_t& newH, uint32_t& newS, Vector4& running)
        {
            // The sweep's success is read from the separation itself: w is noted before the call,
            // and only a strict rise counts as a move.
            const float w0 = running.w;
            HullFeatureAxesVsSegment(f, g, m, h0, mode, code, kind, newH, newS, running);
            return w0 < running.w;
        });
}

void WalkHullPointSeparation(VertexFan& fan, const Vector4& point, uint32_t halfEdge, Vector4& best,
                             const Vector4& limit)
{
    // Fills the matrix parameter of the point kernels; a point has no axes of its own to rotate
    // into.
    Matrix44Affine unread;
    Matrix44AffineIdentity(unread);
    WalkPairs(
        fan, halfEdge, 0, best, limit,
        [&](uint32_t e, uint32_t, Vector4& running)
        {
            fan.Build(e);
            HullVertexAxesVsPoint(fan, point, unread, e, 0, running);
        },
        [](const Vector4&, uint32_t&, uint32_t&) {},
        [&](uint32_t g, uint32_t kindH, uint32_t, uint32_t, uint32_t& newH, uint32_t&, Vector4& running)
        { return HullFeatureAxesVsPoint(fan, point, unread, g, kindH, newH, running); });
}

void WalkHullHullSeparation(VertexFan& fanA, VertexFan& fanB, const Matrix44Affine& basis,
                            const Matrix44Affine& transform, uint32_t hA, uint32_t hB, Vector4& best,
                            const Vector4& limit)
{
    WalkPairs(
        fanA, hA, hB, best, limit,
        [&](uint32_t e, uint32_t f, Vector4& running)
        {
            fanA.Build(e);
            // B's directions are rotated into A's frame as the fan is built, so the kernels
            // compare both fans in one frame.
            fanB.BuildRotated(f, transform);
            HullVertexAxesVsHullVertex(fanA, fanB, transform, e, f, running);
        },
        // B's touching feature is found in B's own frame, on its unrotated edges.
        [&](const Vector4& axis, uint32_t& code, uint32_t& kind)
        { HullPerpendicularFeatureWalk(fanB, Rotated(axis, basis), code, kind); },
        [&](uint32_t g, uint32_t kindA, uint32_t code, uint32_t kindB, uint32_t& newA, uint32_t& newB,
            Vector4& running)
        {
            const float w0 = running.w;
            HullFeatureAxesVsHull(fanA, fanB, transform, g, kindA, code, kindB, newA, newB, running);
            return w0 < running.w;
        });
}

void FindHullBoxSeparation(VertexFan& fan, const BoxFeatures& box, const Matrix44Affine& basis,
                           const Matrix44Affine& hullBasis, Vector4& direction, Vector4& outSeparation,
                           const Vector4& limit)
{
    SearchPairs(
        fan, direction, outSeparation,
        [&](const Vector4& s, uint32_t& h1, uint32_t& c1)
        {
            fan.HullSupportEdgeScan(AsDirection(s), h1);
            // The box is searched along direction, from the box towards the hull, so this picks
            // the corner nearest the hull. basis first turns it into the box's axes.
            box.GetSupportCorner(Rotated(direction, basis), c1);
        },
        [&](const Vector4& a)
        {
            uint32_t outMin = 0, outMax = 0;
            // The axis is negated, so the minimum is the corner furthest along +a: for a = +x,
            // outMin is a corner with the largest x. That is why outMin supplies plus and outMax
            // minus.
            box.GetExtremeCorners(Negated(Rotated(a, basis)), outMin, outMax);
            return PartnerExtremes{box.entries[outMin], box.entries[outMax], outMin};
        },
        [&](uint32_t h, uint32_t c, Vector4& best)
        { WalkHullBoxSeparation(fan, box, basis, hullBasis, h, c, best, limit); });
}

void FindHullTriangleSeparation(VertexFan& fan, const TriangleFeatures& triangle, const Matrix44Affine& basis,
                                const Matrix44Affine& hullBasis, Vector4& direction, Vector4& outSeparation,
                                const Vector4& limit)
{
    SearchPairs(
        fan, direction, outSeparation,
        [&](const Vector4& s, uint32_t& h1, uint32_t& v1)
        {
            fan.HullSupportEdgeScan(AsDirection(s), h1);
            triangle.GetSupportVertex(Rotated(direction, basis), v1);
        },
        [&](const Vector4& a)
        {
            uint32_t outMin = 0, outMax = 0;
            triangle.GetExtremeVertices(Negated(Rotated(a, basis)), outMin, outMax);
            // The entries are compared with hull positions as they are, so they must already be in
            // the hull's frame. outMin also serves as the starting vertex of the reverse walk.
            return PartnerExtremes{triangle.entries[outMin], triangle.entries[outMax], outMin};
        },
        [&](uint32_t h, uint32_t v, Vector4& best)
        { WalkHullTriangleSeparation(fan, triangle, basis, hullBasis, h, v, best, limit); });
}

void FindHullPointSeparation(VertexFan& fan, const Vector4& point, Vector4& direction, Vector4& outSeparation,
                             const Vector4& limit)
{
    SearchPairs(
        fan, direction, outSeparation,
        [&](const Vector4& s, uint32_t& h1, uint32_t&) { fan.HullSupportEdgeScan(AsDirection(s), h1); },
        [&](const Vector4&) {
            // Both ends are the same point. For a point inside the hull the first gap is not
            // positive, so a deep one gets the reverse walk: a span of 0 to 4 and a point at 3
            // give -1.
            return PartnerExtremes{point, point, 0};
        },
        [&](uint32_t h, uint32_t, Vector4& best) { WalkHullPointSeparation(fan, point, h, best, limit); });
}

void FindHullSegmentSeparation(VertexFan& fan, const SegmentFeatures& segment, const Matrix44Affine& basis,
                               const Matrix44Affine& hullBasis, Vector4& direction, Vector4& outSeparation,
                               const Vector4& limit)
{
    const Vector4& end0 = segment.entries[0];
    const Vector4& end1 = segment.entries[1];
    const Vector4& dir0 = segment.entries[2];
    const Vector4& dir1 = segment.entries[3];
    // An exact comparison: ends that differ at all stay a segment unless a direction is not
    // finite.
    const bool coincide = end0.x == end1.x && end0.y == end1.y && end0.z == end1.z;
    const bool finite = std::isfinite(dir0.x) && std::isfinite(dir0.y) && std::isfinite(dir0.z) &&
                        std::isfinite(dir1.x) && std::isfinite(dir1.y) && std::isfinite(dir1.z);
    // Every segment candidate involves the end's direction; without one the search would report
    // an overlap of 3.4e38.
    if (coincide || !finite)
    {
        // End 0 can stand for the whole segment when the ends coincide; the same end is used when
        // only the directions fail.
        FindHullPointSeparation(fan, end0, direction, outSeparation, limit);
        return;
    }
    SearchPairs(
        fan, direction, outSeparation,
        [&](const Vector4& s, uint32_t& h1, uint32_t& e1)
        {
            fan.HullSupportEdgeScan(AsDirection(s), h1);
            segment.GetSupportVertex(Rotated(direction, basis), e1);
        },
        [&](const Vector4& a)
        {
            uint32_t outMin = 0, outMax = 0;
            segment.GetExtremeVertices(Negated(Rotated(a, basis)), outMin, outMax);
            // Only entries 0 and 1 are positions, so both indices must name ends and not the
            // directions stored after them.
            return PartnerExtremes{segment.entries[outMin], segment.entries[outMax], outMin};
        },
        [&](uint32_t h, uint32_t e, Vector4& best)
        { WalkHullSegmentSeparation(fan, segment, basis, hullBasis, h, e, best, limit); });
}

void FindHullHullSeparation(VertexFan& fanA, VertexFan& fanB, const Matrix44Affine& basis,
                            const Matrix44Affine& transform, Vector4& direction, Vector4& outSeparation,
                            const Vector4& limit)
{
    const ConvexHull& b = *fanB.hull;
    // B's vertices in A's frame, for the reverse decision.
    auto mapped = [&](uint32_t h)
    {
        // B's vertices are stored in its own frame, while the gaps are measured against A's, so
        // each is transformed before use.
        Vector4 out;
        Vector3TransformPoint(out, b.Position(b.Head(h)), transform);
        return out;
    };
    SearchPairs(
        fanA, direction, outSeparation,
        [&](const Vector4& s, uint32_t& hA1, uint32_t& hB1)
        {
            fanA.HullSupportEdgeScan(AsDirection(s), hA1);
            // B is scanned in its own frame, so the direction is rotated there instead of moving
            // B's vertices.
            fanB.HullSupportEdgeScan(AsDirection(Rotated(direction, basis)), hB1);
        },
        [&](const Vector4& a)
        {
            uint32_t lowB = kNoIndex, highB = kNoIndex;
            // With the axis negated, lowB is B's vertex furthest along +a. It gives the plus
            // position, once mapped into A's frame, and stays a half-edge of B as the start of the
            // reverse walk.
            fanB.HullExtremeEdgesScan(AsDirection(Negated(Rotated(a, basis))), lowB, highB);
            return PartnerExtremes{mapped(lowB), mapped(highB), lowB};
        },
        [&](uint32_t hA, uint32_t hB, Vector4& best)
        { WalkHullHullSeparation(fanA, fanB, basis, transform, hA, hB, best, limit); });
}
} // namespace ko::collision
