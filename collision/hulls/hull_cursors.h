#pragma once
// The two small records the hull walks carry: a running index over a hull's edges, faces or
// vertices, and a cursor on one half-edge. Both hold the hull itself, so the steps need nothing
// else. Shared by every routine that iterates over a hull's elements or half-edge rings.
#include <cstdint>

#include "collision/hulls/convex_hull.h"

namespace ko::collision
{
// {hull, hull, index, end}: both leading words name the hull (the layout the walks were written
// against); index runs from its start value up to end.
struct HullIndexRange
{
    const ConvexHull* hull;
    const ConvexHull* sameHull;
    uint32_t index;
    uint32_t end;

    // Edges run to (half-edge count) >> 1, faces to the faceEdges count, vertices to the
    // vertexEdges count.
    static HullIndexRange& EdgesBegin(HullIndexRange& out, const HullHandle& handle);
    static HullIndexRange& EdgesEnd(HullIndexRange& out, const HullHandle& handle);
    static HullIndexRange& FacesBegin(HullIndexRange& out, const HullHandle& handle);
    static HullIndexRange& FacesEnd(HullIndexRange& out, const HullHandle& handle);
    static HullIndexRange& VerticesBegin(HullIndexRange& out, const HullHandle& handle);
    static HullIndexRange& VerticesEnd(HullIndexRange& out, const HullHandle& handle);

    void Step() { ++index; }
    bool NotAtEnd() const { return index != end; }
    bool Differs(const HullIndexRange& other) const { return index != other.index; }
    void GetIndex(uint32_t& out) const { out = index; }
    // The current index read as an edge: its first half-edge.
    void GetFirstHalfEdge(uint32_t& out) const { out = 2 * index; }
    // The current index read as a half-edge: its edge.
    void GetEdge(uint32_t& out) const { out = index >> 1; }
    static void GetEdgeOf(uint32_t& out, const HullIndexRange& range) { out = range.index >> 1; }
    static void FirstHalfEdgeOfEdge(uint32_t& out, const uint32_t& edge) { out = 2 * edge; }
    static void EdgeOfHalfEdge(uint32_t& out, const uint32_t& halfEdge) { out = halfEdge >> 1; }
};

// {hull, start, current, not-finished}. start is the half-edge a ring walk began at; for
// StepByKind it holds the kind of step instead. The last word is the face-loop steps' flag
// (current != start, 0 or 1); the makers from two half-edges put b there instead, for
// CurrentDiffersFromMark.
struct HullHalfEdgeCursor
{
    const ConvexHull* hull;
    uint32_t start;
    uint32_t current;
    uint32_t notFinished;

    // A walk about the vertex b ends at: start and current twin(b); the flag set.
    static HullHalfEdgeCursor& Make(HullHalfEdgeCursor& out, const HullHandle& handle, uint32_t b);
    static HullHalfEdgeCursor& Make(HullHalfEdgeCursor& out, const ConvexHull* hull, uint32_t b);
    // current b, start (or step kind) c, mark b.
    static HullHalfEdgeCursor& Make(HullHalfEdgeCursor& out, const HullHandle& handle, uint32_t b,
                                    uint32_t c);
    static HullHalfEdgeCursor& Make(HullHalfEdgeCursor& out, const ConvexHull* hull, uint32_t b, uint32_t c);

    // A face loop: start and current the face's first half-edge; the flag false at once for a face
    // without one (kNoIndex).
    static HullHalfEdgeCursor& MakeAtFace(HullHalfEdgeCursor& out, const ConvexHull* hull, const uint32_t& f);

    // current = next(current); the byte says whether the loop has come round to start.
    void StepNextInFace()
    {
        current = hull->Next(current);
        notFinished = current != start;
    }
    // current = prev(current): the same loop walked backward.
    void StepPrevInFace()
    {
        current = hull->Prev(current);
        notFinished = current != start;
    }
    // The next half-edge leaving the same vertex: twin(prev(current)).
    void StepAroundVertex() { current = hull->NextLeaving(current); }
    // The next half-edge leaving the tail of current: next(twin(current)).
    void TurnAboutTail() { current = hull->Next(ConvexHull::Twin(current)); }
    // Kind 1 crosses to the twin, kind 2 runs along the face; any other kind stays.
    void StepByKind();
    // On a face loop: moves on to the first half-edge (current included) whose twin has a face.
    // False when the loop comes round without one.
    bool SkipOpenEdges();

    void GetFaceAcross(uint32_t& out) const { out = hull->Face(ConvexHull::Twin(current)); }
    // current read as a face index: its first half-edge.
    void GetFirstHalfEdgeOfFace(uint32_t& out) const { out = hull->faceEdges.Get()[current]; }
    // current read as a vertex index: a half-edge entering it.
    void GetHalfEdgeEntering(uint32_t& out) const
    {
        out = ConvexHull::Twin(hull->vertexEdges.Get()[current]);
    }
    bool WalkUnfinished() const { return current != start; }
    bool CurrentDiffersFromMark() const { return current != notFinished; }
    // The record's first word against its second, as the 32-bit layout compared them: the hull
    // word's low 32 bits read as an index against start.
    bool FirstWordDiffersFromSecond() const
    {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hull)) != start;
    }
};
} // namespace ko::collision
