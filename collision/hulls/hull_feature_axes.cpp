/*
 * Sweeps the vertices of one hull feature against those of a feature of a point, segment, box,
 * triangle or second hull, keeping a single running best axis. A half-edge and a mode define the
 * hull walk. The first four forms reduce the other feature to a short index list and share one
 * sweep, while the hull form nests two walks. Scoring works on a local copy of the caller's best
 * that is stored back once the sweep ends. The incoming half-edges are dereferenced to find the
 * pair to skip, so they must be valid even on a first call.
 */
#include "collision/hulls/hull_feature_axes.h"

#include "collision/hulls/hull_vertex_axes.h"

namespace ko::collision
{
namespace
{
uint32_t StepHullWalk(const ConvexHull& hull, uint32_t e, uint32_t mode)
{
    // Twin undoes itself, so an edge walk visits two half-edges and is back at its start.
    if (mode == kHullWalkEdge)
        return ConvexHull::Twin(e);
    if (mode == kHullWalkFace)
        return hull.Next(e);
    // Returning e unchanged ends the walk after a single visit.
    return e;
}

// Calls visit(e) for every half-edge of the walk from h0, h0 first, until it comes back.
template <class Visit>
void ForEachWalkHalfEdge(const ConvexHull& hull, uint32_t h0, uint32_t mode, Visit visit)
{
    uint32_t e = h0;
    // The test comes last because the walk begins at its own end condition. It stops only on
    // meeting h0 again, so a face loop has to be closed.
    do
    {
        visit(e);
        e = StepHullWalk(hull, e, mode);
    } while (e != h0);
}

// The running state of one sweep: the results are written back only at the end, so a caller
// may pass the same words it reads elsewhere.
struct SweepState
{
    Vector4 best;
    uint32_t bestHalfEdge;
    uint32_t bestOther;
    bool improved = false;

    // Runs one pair test and takes the pair when it raised the separation strictly.
    template <class Test> void Score(uint32_t e, uint32_t f, Test test)
    {
        // The test updates best in place, so the old separation is saved first. Equal results
        // leave the pair alone: scores of 2, 2.5 and 2.5 report the second pair, not the third.
        const float w0 = best.w;
        test(best);
        if (w0 < best.w)
        {
            bestHalfEdge = e;
            bestOther = f;
            improved = true;
        }
    }
};

// Vertices of the other feature, as a short list in visiting order.
struct FeatureVertices
{
    // Eight entries hold the largest list, a box with no axis fixed. Add does not check the bound.
    uint32_t vertex[8];
    uint32_t count = 0;

    void Add(uint32_t v) { vertex[count++] = v; }
};

// Hull vertices outer, the other feature's vertices inner, skipping the incoming pair.
template <class Test>
bool SweepVertexList(VertexFan& fan, uint32_t h0, uint32_t mode, const FeatureVertices& others,
                     uint32_t skipOther, uint32_t& bestHalfEdge, uint32_t& bestOther, Vector4& best,
                     Test test)
{
    const ConvexHull& hull = *fan.hull;
    SweepState state{best, bestHalfEdge, bestOther};
    // Taken before the walk, so the skipped vertex stays the incoming one even after a better pair
    // is found. Comparing heads also catches a different half-edge that ends at the same vertex.
    const uint32_t skipVertex = hull.Head(bestHalfEdge);
    ForEachWalkHalfEdge(hull, h0, mode,
                        [&](uint32_t e)
                        {
                            // Built once per hull vertex and ahead of the skip, so the fan ends at
                            // the last vertex visited even when no pair was tested.
                            fan.Build(e);
                            for (uint32_t i = 0; i < others.count; ++i)
                            {
                                const uint32_t f = others.vertex[i];
                                if (hull.Head(e) == skipVertex && f == skipOther)
                                    continue;
                                state.Score(e, f, [&](Vector4& running) { test(e, f, running); });
                            }
                        });
    best = state.best;
    bestHalfEdge = state.bestHalfEdge;
    bestOther = state.bestOther;
    return state.improved;
}
} // namespace

bool HullFeatureAxesVsPoint(VertexFan& fan, const Vector4& point, const Matrix44Affine& m, uint32_t h0,
                            uint32_t mode, uint32_t& bestHalfEdge, Vector4& best)
{
    FeatureVertices only;
    // Index 0 stands for the point itself and matches the skipOther of 0 passed below.
    only.Add(0);
    uint32_t unusedOther = 0;
    // The point has one vertex, so skipping the pair skips the hull vertex.
    return SweepVertexList(fan, h0, mode, only, 0, bestHalfEdge, unusedOther, best,
                           [&](uint32_t e, uint32_t, Vector4& running)
                           { HullVertexAxesVsPoint(fan, point, m, e, 0, running); });
}

void HullFeatureAxesVsSegment(VertexFan& fan, const SegmentFeatures& segment, const Matrix44Affine& m,
                              uint32_t h0, uint32_t mode, uint32_t code, uint32_t kind,
                              uint32_t& bestHalfEdge, uint32_t& bestOther, Vector4& best)
{
    FeatureVertices ends;
    if (kind == kFeatureKindVertex)
        ends.Add(code);
    else
    {
        ends.Add(0);
        ends.Add(1);
    }
    // bestOther goes in twice: by value as the end to skip, and by reference to receive the
    // result.
    SweepVertexList(fan, h0, mode, ends, bestOther, bestHalfEdge, bestOther, best,
                    [&](uint32_t e, uint32_t f, Vector4& running)
                    { HullVertexAxesVsSegmentEnd(fan, segment, m, e, f, running); });
}

bool HullFeatureAxesVsBox(VertexFan& fan, const BoxFeatures& box, const Matrix44Affine& m, uint32_t h0,
                          uint32_t mode, uint32_t code, uint32_t kind, uint32_t& bestHalfEdge,
                          uint32_t& bestOther, Vector4& best)
{
    const BoxCornerSet set{code};
    // A set bit is an axis on which the corners agree; 7 fixes all three and leaves one corner.
    // For edge 4-6 the corners differ in bit 2, so the mask is 5, the fixed bits are 4, and the
    // sweep covers 4 and 6. Corners 0 and 3 differ in two bits, which gives mask 4 and corners 0
    // to 3.
    uint32_t fixedMask = 7;
    if (kind == kFeatureKindEdge)
        fixedMask = ~set.DifferingAxes() & 7;
    else if (kind == kFeatureKindFace)
        fixedMask = set.CommonAxes();
    FeatureVertices corners;
    BoxFaceCornerCursor cursor{0, fixedMask & code, fixedMask};
    do
    {
        corners.Add(cursor.Corner());
        cursor.Step();
    } while (cursor.NotFinished());
    // Only the skip uses the masked corner. With no improvement bestOther keeps its full incoming
    // value, so 10 skips corner 2 and stays 10.
    return SweepVertexList(fan, h0, mode, corners, bestOther & 7, bestHalfEdge, bestOther, best,
                           [&](uint32_t e, uint32_t f, Vector4& running)
                           { HullVertexAxesVsBoxCorner(fan, box, m, e, f, running); });
}

bool HullFeatureAxesVsTriangle(VertexFan& fan, const TriangleFeatures& triangle, const Matrix44Affine& m,
                               uint32_t h0, uint32_t mode, uint32_t code, uint32_t kind,
                               uint32_t& bestHalfEdge, uint32_t& bestOther, Vector4& best)
{
    FeatureVertices vertices;
    if (kind == kFeatureKindVertex)
        vertices.Add(code);
    else if (kind == kFeatureKindEdge)
    {
        // Code 0 gives 2 then 0, and code 2 gives 1 then 2. The order matters because the earlier
        // corner wins a tie.
        vertices.Add(code == 0 ? 2 : code - 1);
        vertices.Add(code);
    }
    else
        for (uint32_t i = 0; i < 3; ++i)
            vertices.Add(i);
    return SweepVertexList(fan, h0, mode, vertices, bestOther, bestHalfEdge, bestOther, best,
                           [&](uint32_t e, uint32_t f, Vector4& running)
                           { HullVertexAxesVsTriangleCorner(fan, triangle, m, e, f, running); });
}

void HullFeatureAxesVsHull(VertexFan& fan, VertexFan& other, const Matrix44Affine& m, uint32_t h0,
                           uint32_t mode, uint32_t code, uint32_t kind, uint32_t& bestHalfEdge,
                           uint32_t& bestOther, Vector4& best)
{
    const ConvexHull& hull = *fan.hull;
    const ConvexHull& second = *other.hull;
    SweepState state{best, bestHalfEdge, bestOther};
    const uint32_t skipVertex = hull.Head(bestHalfEdge);
    const uint32_t skipOther = second.Head(bestOther);
    ForEachWalkHalfEdge(hull, h0, mode,
                        [&](uint32_t e)
                        {
                            fan.Build(e);
                            // kind serves directly as the walk mode, which works because edge is 1
                            // and face is 2 in both numberings.
                            ForEachWalkHalfEdge(
                                second, code, kind,
                                [&](uint32_t f)
                                {
                                    if (hull.Head(e) == skipVertex && second.Head(f) == skipOther)
                                        return;
                                    // Needed inside the inner walk, since the second hull's vertex
                                    // changes from pair to pair. It must precede the scoring,
                                    // which reads both fans.
                                    other.BuildRotated(f, m);
                                    state.Score(e, f,
                                                [&](Vector4& running) {
                                                    HullVertexAxesVsHullVertex(fan, other, m, e, f, running);
                                                });
                                });
                        });
    best = state.best;
    bestHalfEdge = state.bestHalfEdge;
    bestOther = state.bestOther;
}
} // namespace ko::collision
