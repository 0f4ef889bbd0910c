// Index ranges, half-edge cursors, edge lookups and the walk over the faces about a face.
#include "collision/hulls/hull_cursors.h"

namespace ko::collision
{
// Edge k owns half-edges 2k and 2k + 1, so 24 half-edges make the range 0 to 12. The handle must
// name a hull, as it is read without a check.
HullIndexRange& HullIndexRange::EdgesBegin(HullIndexRange& out, const HullHandle& handle)
{
    const uint32_t e = handle.hull->halfEdgesCount >> 1;
    out = {handle.hull, handle.hull, 0, e};
    return out;
}

// Index and end are equal here, so comparing a running range with this one by Differs agrees with
// NotAtEnd. For a hull without edges, begin and end coincide.
HullIndexRange& HullIndexRange::EdgesEnd(HullIndexRange& out, const HullHandle& handle)
{
    const uint32_t e = handle.hull->halfEdgesCount >> 1;
    out = {handle.hull, handle.hull, e, e};
    return out;
}

HullIndexRange& HullIndexRange::FacesBegin(HullIndexRange& out, const HullHandle& handle)
{
    out = {handle.hull, handle.hull, 0, handle.hull->faceEdgesCount};
    return out;
}

HullIndexRange& HullIndexRange::FacesEnd(HullIndexRange& out, const HullHandle& handle)
{
    const uint32_t f = handle.hull->faceEdgesCount;
    out = {handle.hull, handle.hull, f, f};
    return out;
}

HullIndexRange& HullIndexRange::VerticesBegin(HullIndexRange& out, const HullHandle& handle)
{
    out = {handle.hull, handle.hull, 0, handle.hull->vertexEdgesCount};
    return out;
}

HullIndexRange& HullIndexRange::VerticesEnd(HullIndexRange& out, const HullHandle& handle)
{
    const uint32_t v = handle.hull->vertexEdgesCount;
    out = {handle.hull, handle.hull, v, v};
    return out;
}

HullHalfEdgeCursor& HullHalfEdgeCursor::Make(HullHalfEdgeCursor& out, const HullHandle& handle, uint32_t b)
{
    return Make(out, handle.hull, b);
}

HullHalfEdgeCursor& HullHalfEdgeCursor::Make(HullHalfEdgeCursor& out, const ConvexHull* hull, uint32_t b)
{
    // The twin is taken because b enters the vertex while StepAroundVertex needs a half-edge
    // leaving it. That step does not update the flag, so such a walk is ended by WalkUnfinished.
    out = {hull, ConvexHull::Twin(b), ConvexHull::Twin(b), 1};
    return out;
}

HullHalfEdgeCursor& HullHalfEdgeCursor::Make(HullHalfEdgeCursor& out, const HullHandle& handle, uint32_t b,
                                             uint32_t c)
{
    return Make(out, handle.hull, b, c);
}

HullHalfEdgeCursor& HullHalfEdgeCursor::Make(HullHalfEdgeCursor& out, const ConvexHull* hull, uint32_t b,
                                             uint32_t c)
{
    // The mark equals current at first, so CurrentDiffersFromMark is false until a step moves the
    // cursor. The face-loop steps would overwrite the mark with their flag.
    out = {hull, c, b, b};
    return out;
}

HullHalfEdgeCursor& HullHalfEdgeCursor::MakeAtFace(HullHalfEdgeCursor& out, const ConvexHull* hull,
                                                   const uint32_t& f)
{
    const uint32_t h = hull->faceEdges.Get()[f];
    // For a face without a half-edge the flag must be tested before stepping, or kNoIndex would be
    // used as an index.
    out = {hull, h, h, h != kNoIndex};
    return out;
}

void ConvexHull::MakeFaceLoopCursor(HullHalfEdgeCursor& out, const uint32_t& f) const
{
    HullHalfEdgeCursor::MakeAtFace(out, this, f);
}

// Meaningful only when start was given as a step kind; on a ring walk, start is a half-edge whose
// index may happen to be 1 or 2.
void HullHalfEdgeCursor::StepByKind()
{
    if (start == 1)
        current = ConvexHull::Twin(current);
    else if (start == 2)
        current = hull->Next(current);
}

bool HullHalfEdgeCursor::SkipOpenEdges()
{
    if (hull->Face(ConvexHull::Twin(current)) != kNoIndex)
        return true;
    // The scan is bounded by where this call began, not by the cursor's start, so on failure
    // current is back where it was.
    const uint32_t first = current;
    for (;;)
    {
        StepNextInFace();
        if (current == first)
            return false;
        if (hull->Face(ConvexHull::Twin(current)) != kNoIndex)
            return true;
    }
}

void ConvexHull::EdgeHeadOffFace(uint32_t& out, const uint32_t& f, const uint32_t& k) const
{
    // With k = 3 and half-edge 6 on f, this picks 7, whose head is the tail of 6: the vertex at
    // which f's loop enters the edge. If f is on neither side, the head of 2k results.
    const uint32_t h = Face(2 * k) == f ? 2 * k + 1 : 2 * k;
    out = Head(h);
}

void ConvexHull::EdgeHeadOnFace(uint32_t& out, uint32_t f, uint32_t k) const
{
    const uint32_t h = Face(2 * k) == f ? 2 * k : 2 * k + 1;
    out = Head(h);
}

void ConvexHull::EdgeOtherVertex(uint32_t& out, uint32_t v, uint32_t k) const
{
    // The head of one half-edge is the tail of its twin, so the two heads are the edge's two ends.
    // A v that is neither end yields the head of 2k.
    const uint32_t h = Head(2 * k) == v ? 2 * k + 1 : 2 * k;
    out = Head(h);
}

void ConvexHull::EdgeOtherFace(uint32_t& out, const ConvexHull* hull, uint32_t f, uint32_t k)
{
    // May be kNoIndex when the edge is open, so callers must test it before using it as a face.
    out = hull->Face(2 * k) == f ? hull->Face(2 * k + 1) : hull->Face(2 * k);
}

// Delivers one face per call. h holds the walk's place and must enter a vertex of f; pass it back
// unchanged between calls. outFace is written even when the result is false, and is then f or
// kNoIndex.
bool ConvexHull::NextFaceAtVertices(const ConvexHull* hull, uint32_t f, uint32_t& h, uint32_t& outFace)
{
    // The vertices are taken backward along f's loop, so coming back to f on this half-edge, the
    // one after f's first, closes the walk.
    const uint32_t stop = hull->Next(hull->faceEdges.Get()[f]);
    for (;;)
    {
        // Turn one face further about the vertex h ends at.
        const uint32_t turned = Twin(hull->Next(h));
        const uint32_t g = hull->Face(turned);
        outFace = g;
        // An open edge has no face to turn into; kNoIndex must never reach a table.
        if (g == kNoIndex)
            return false;
        if (g != f)
        {
            h = turned;
            return true;
        }
        if (turned == stop)
            return false;
        // Back at f: carry on about the preceding vertex of f's loop.
        h = Twin(turned);
    }
}

bool ConvexHull::NextFaceAtSecondVertex(const ConvexHull* hull, uint32_t f, uint32_t& h, uint32_t& outFace)
{
    // The half-edges entering that vertex follow one another by h -> prev(twin(h)), from
    // faceEdges[f] round to twin(next(faceEdges[f])). The first and last steps land on the faces
    // across f's two edges there, which the walk above already delivers.
    const uint32_t first = hull->faceEdges.Get()[f];
    const uint32_t last = Twin(hull->Next(first));
    // Setting h to f's first half-edge starts a walk. With four faces at the vertex, f, B, X and A
    // in ring order, the two steps pass B and deliver X, and the next call reaches last at A. With
    // three faces there is nothing to deliver.
    if (h == first)
    {
        h = hull->Prev(Twin(h));
        if (h == last)
            return false;
    }
    h = hull->Prev(Twin(h));
    if (h == last || h == first)
        return false;
    outFace = hull->Face(h);
    return outFace != kNoIndex;
}
} // namespace ko::collision
