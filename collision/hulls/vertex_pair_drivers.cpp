// Vertex-pair drivers: a hull vertex against every vertex of the current feature of a second
// shape, each pair run through the two candidate stages of the vertex axes.
#include "collision/hulls/vertex_pair_drivers.h"

#include "collision/hulls/hull_vertex_axes.h"
#include "collision/primitives/index_records.h"

namespace ko::collision
{
namespace
{
// The running record of the drivers' results.
struct PairRecord
{
    // h is copied out with a recorded pair. The other members are references to the caller's
    // variables, so results are written straight through.
    uint32_t h;
    uint32_t& halfEdge;
    uint32_t& vertex;
    Vector4& best;
    // Set to 1 on an improvement and not cleared here, so a caller that wants the answer for one
    // call must zero it first.
    uint8_t& improved;

    // Runs one pair; it records the pair when it raised the separation.
    template <class Stages> void Visit(uint32_t id, Stages stages)
    {
        // best must be the same object the stages write, or the change would go unseen. Raising w
        // from -0.5 to -0.2 records the pair; leaving it at -0.5 keeps the earlier record.
        const float start = best.w;
        stages();
        if (best.w > start)
        {
            halfEdge = h;
            vertex = id;
            improved = 1;
        }
    }
};
} // namespace

void PairAxesHullVertexSegment(const SegmentFeatures& segment, const VertexFan& fan, const Matrix44Affine& t,
                               uint32_t h, uint8_t force, uint32_t skip, uint32_t value, uint32_t kind,
                               uint32_t& recordedHalfEdge, uint32_t& recordedVertex, Vector4& best,
                               uint8_t& improved)
{
    PairRecord record = {h, recordedHalfEdge, recordedVertex, best, improved};
    for (IndexSpan span = IndexSpan::Make(value, kind); span.NotFinished(); span.Step())
    {
        const uint32_t end = span.current;
        // skip is compared with the same end index that is recorded as the vertex. A non-zero
        // force runs that end too.
        if (end == skip && force == 0)
            continue;
        record.Visit(end, [&] { HullVertexAxesVsSegmentEnd(fan, segment, t, h, end, best); });
    }
}

void PairAxesHullVertexBox(const BoxFeatures& box, const VertexFan& fan, const Matrix44Affine& t, uint32_t h,
                           uint8_t force, uint32_t skip, uint32_t value, uint32_t kind,
                           uint32_t& recordedHalfEdge, uint32_t& recordedVertex, Vector4& best,
                           uint8_t& improved)
{
    PairRecord record = {h, recordedHalfEdge, recordedVertex, best, improved};
    BoxFeatureCode code;
    MakeBoxFeatureCode(code, value, kind);
    // The cursor starts at 0 with the feature's sign bits and fixed mask, and the loop tests it
    // after the step, so at least one corner is considered.
    BoxFaceCornerCursor cursor = {0, code.signBits, code.fixedMask};
    do
    {
        const uint32_t corner = cursor.Corner();
        // Only the low three bits of skip count: 13 & 7 is 5, so a skip of 13 passes over corner
        // 5. Visiting all corners of the feature therefore takes a non-zero force.
        if (corner != (skip & 7) || force != 0)
            record.Visit(corner, [&] { HullVertexAxesVsBoxCorner(fan, box, t, h, corner, best); });
        cursor.Step();
    } while (cursor.NotFinished());
}

void PairAxesHullVertexTriangle(const TriangleFeatures& triangle, const VertexFan& fan,
                                const Matrix44Affine& t, uint32_t h, uint8_t force, uint32_t skip,
                                uint32_t value, uint32_t kind, uint32_t& recordedHalfEdge,
                                uint32_t& recordedVertex, Vector4& best, uint8_t& improved)
{
    PairRecord record = {h, recordedHalfEdge, recordedVertex, best, improved};
    for (TriangleIndexSpan span = TriangleIndexSpan::Make(value, kind); span.NotFinished(); span.Step())
    {
        // Index() gives the corner number used for the skip test, the stages and the record alike.
        const uint32_t corner = span.Index();
        if (corner == skip && force == 0)
            continue;
        record.Visit(corner, [&] { HullVertexAxesVsTriangleCorner(fan, triangle, t, h, corner, best); });
    }
}

void PairAxesHullVertexHull(VertexFan& other, const VertexFan& fan, const Matrix44Affine& t, uint32_t h,
                            uint8_t force, uint32_t skip, uint32_t value, uint32_t kind,
                            uint32_t& recordedHalfEdge, uint32_t& recordedVertex, Vector4& best,
                            uint8_t& improved)
{
    PairRecord record = {h, recordedHalfEdge, recordedVertex, best, improved};
    const ConvexHull& second = *other.hull;
    // kNoIndex means nothing to skip, and testing it here keeps it from being passed to Head.
    const bool skipping = force == 0 && skip != kNoIndex;
    const uint32_t skipVertex = skipping ? second.Head(skip) : kNoIndex;
    auto visit = [&](uint32_t g)
    {
        // Several half-edges end at one vertex, so the heads are compared rather than the
        // half-edges. This return leaves the lambda alone, and the walk over the feature
        // continues.
        if (skipping && second.Head(g) == skipVertex)
            return;
        // The stages read other, so its fan must be at the head of g first. A fan already at that
        // vertex is kept as it is, so on entry it must be empty or have been built with this same
        // t. It is left at the last vertex visited.
        other.BuildRotated(g, t);
        record.Visit(g, [&] { HullVertexAxesVsHullVertex(fan, other, t, h, g, best); });
    };
    if (kind == 1)
    {
        // A half-edge stands for the vertex it ends at, so the edge's two ends are the heads of
        // value and of its twin.
        visit(value);
        visit(ConvexHull::Twin(value));
    }
    else if (kind == 2)
    {
        // Going round the face by Next reaches its vertices as successive heads, starting with the
        // head of value. The test at the bottom lets that first half-edge run before it ends the
        // loop.
        uint32_t g = value;
        do
        {
            visit(g);
            g = second.Next(g);
        } while (g != value);
    }
    else
        visit(value);
}
} // namespace ko::collision
