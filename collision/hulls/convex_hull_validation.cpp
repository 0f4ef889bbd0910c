#include "collision/hulls/convex_hull_validation.h"

#include "collision/hulls/convex_hull.h"

namespace ko::collision
{
namespace
{
// Where one table lies: its offset word's place in the header, its entry size and count, and the
// alignment its readers need.
struct TableExtent
{
    size_t wordOffset;
    int32_t offset;
    uint64_t entryBytes;
    uint64_t count;
    uint64_t alignment;
};

HullRecordStatus CheckTable(uintptr_t base, size_t size, const TableExtent& table)
{
    const int64_t start = int64_t(table.wordOffset) + int64_t(table.offset);
    if (start < 0 || uint64_t(start) + table.entryBytes * table.count > size)
        return HullRecordStatus::TableOutside;
    if ((base + uint64_t(start)) % table.alignment != 0)
        return HullRecordStatus::Misaligned;
    return HullRecordStatus::Valid;
}

bool InRange(uint32_t index, uint64_t count)
{
    return index != kNoIndex && index < count;
}
} // namespace

HullRecordStatus ValidateHullRecord(const void* record, size_t size)
{
    if (record == nullptr || size < sizeof(ConvexHull))
        return HullRecordStatus::TooSmall;
    const uintptr_t base = reinterpret_cast<uintptr_t>(record);
    if (base % alignof(ConvexHull) != 0)
        return HullRecordStatus::Misaligned;
    const ConvexHull& hull = *static_cast<const ConvexHull*>(record);

    const uint64_t v = hull.vertexCount;
    const uint64_t halfEdgeCount = 2 * uint64_t(hull.edgeCount);
    const uint64_t f = hull.faceCount;
    if (hull.vertexEdgesCount != v || hull.halfEdgesCount != halfEdgeCount || hull.faceEdgesCount != f)
        return HullRecordStatus::CountMismatch;
    if (v == 0 || f == 0)
        return HullRecordStatus::Empty;
    if (hull.vertexPositions.offset == 0 || hull.edgeDirections.offset == 0)
        return HullRecordStatus::TableAbsent;

    const TableExtent tables[] = {
        {offsetof(ConvexHull, vertexEdges), hull.vertexEdges.offset, 4, v, 4},
        {offsetof(ConvexHull, halfEdges), hull.halfEdges.offset, sizeof(HullHalfEdge), halfEdgeCount, 4},
        {offsetof(ConvexHull, faceEdges), hull.faceEdges.offset, 4, f, 4},
        {offsetof(ConvexHull, vertexPositions), hull.vertexPositions.offset, 16, v, 16},
        {offsetof(ConvexHull, edgeDirections), hull.edgeDirections.offset, 16, hull.edgeCount, 16},
    };
    for (const TableExtent& table : tables)
        if (HullRecordStatus status = CheckTable(base, size, table); status != HullRecordStatus::Valid)
            return status;

    const HullHalfEdge* halfEdges = hull.halfEdges.Get();
    const uint32_t* vertexEdges = hull.vertexEdges.Get();
    const uint32_t* faceEdges = hull.faceEdges.Get();
    for (uint64_t h = 0; h < halfEdgeCount; ++h)
    {
        const HullHalfEdge& e = halfEdges[h];
        if (!InRange(e.headVertex, v) || !InRange(e.next, halfEdgeCount) || !InRange(e.prev, halfEdgeCount) ||
            !InRange(e.face, f))
            return HullRecordStatus::IndexOutOfRange;
    }
    for (uint64_t i = 0; i < v; ++i)
        if (!InRange(vertexEdges[i], halfEdgeCount))
            return HullRecordStatus::IndexOutOfRange;
    for (uint64_t i = 0; i < f; ++i)
        if (!InRange(faceEdges[i], halfEdgeCount))
            return HullRecordStatus::IndexOutOfRange;

    // With every prev(next(h)) = h, next is a permutation and prev its inverse.
    for (uint32_t h = 0; h < halfEdgeCount; ++h)
        if (hull.Prev(hull.Next(h)) != h)
            return HullRecordStatus::BrokenLink;
    for (uint32_t i = 0; i < v; ++i)
        if (hull.Tail(vertexEdges[i]) != i)
            return HullRecordStatus::VertexEdgeNotLeaving;

    for (uint32_t face = 0; face < f; ++face)
    {
        const uint32_t first = faceEdges[face];
        uint32_t h = first;
        uint64_t steps = 0;
        do
        {
            if (hull.Face(h) != face)
                return HullRecordStatus::WrongFace;
            if (++steps > kMaxHullFaceVertices)
                return HullRecordStatus::FaceTooLarge;
            h = hull.Next(h);
        } while (h != first && steps < halfEdgeCount);
        if (h != first)
            return HullRecordStatus::LoopNotClosed;
    }

    for (uint32_t vertex = 0; vertex < v; ++vertex)
    {
        const uint32_t first = vertexEdges[vertex];
        uint32_t h = first;
        uint64_t steps = 0;
        do
        {
            if (hull.Tail(h) != vertex)
                return HullRecordStatus::LoopNotClosed;
            if (++steps > kMaxHullValence)
                return HullRecordStatus::ValenceTooHigh;
            h = hull.NextLeaving(h);
        } while (h != first && steps < halfEdgeCount);
        if (h != first)
            return HullRecordStatus::LoopNotClosed;
    }
    return HullRecordStatus::Valid;
}
} // namespace ko::collision
