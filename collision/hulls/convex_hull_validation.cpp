/*
 * Decides whether a block of bytes can be read as a hull record and returns the first broken rule
 * as a status. Both entry points check the header before the tables, because the table check takes
 * its counts and offsets from that header. The layout entry stops there, while the full one goes
 * on to bound the stored indices, test the links and then walk the face loops and vertex rings.
 * That order must stay: the later stages follow indices that the earlier ones have bounded.
 * Nothing is written to the record.
 */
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
    // Offsets count from the word that holds them, not from the start of the record, so this is
    // added to offset to find the table.
    size_t wordOffset;
    int32_t offset;
    uint64_t entryBytes;
    uint64_t count;
    uint64_t alignment;
};

HullRecordStatus CheckTable(uintptr_t base, size_t size, const TableExtent& table)
{
    // Widened to 64 bits so the sum cannot overflow. A word at byte 12 holding 100 puts the table
    // at byte 112.
    const int64_t start = int64_t(table.wordOffset) + int64_t(table.offset);
    // The sign is tested first because a negative start would become a huge unsigned value. An end
    // equal to size passes: 8 entries of 16 bytes from byte 400 end at 528, which fits a size of
    // 528 but not 527.
    if (start < 0 || uint64_t(start) + table.entryBytes * table.count > size)
        return HullRecordStatus::TableOutside;
    // Readers need an aligned address, so base takes part and not just the place within the
    // record.
    if ((base + uint64_t(start)) % table.alignment != 0)
        return HullRecordStatus::Misaligned;
    return HullRecordStatus::Valid;
}

bool InRange(uint32_t index, uint64_t count)
{
    return index != kNoIndex && index < count;
}

HullRecordStatus CheckHeader(const void* record, size_t size)
{
    // Null is reported as TooSmall too. No field is read until size and alignment have both
    // passed.
    if (record == nullptr || size < sizeof(ConvexHull))
        return HullRecordStatus::TooSmall;
    if (reinterpret_cast<uintptr_t>(record) % alignof(ConvexHull) != 0)
        return HullRecordStatus::Misaligned;
    const ConvexHull& hull = *static_cast<const ConvexHull*>(record);
    // Doubled in 64 bits: in 32 bits an edgeCount of 0x80000000 would wrap to 0 and agree with a
    // halfEdgesCount of 0.
    if (hull.vertexEdgesCount != hull.vertexCount || hull.halfEdgesCount != 2 * uint64_t(hull.edgeCount) ||
        hull.faceEdgesCount != hull.faceCount)
        return HullRecordStatus::CountMismatch;
    return HullRecordStatus::Valid;
}

// Every table whose offset is set lies inside the size, aligned for its readers.
HullRecordStatus CheckTables(const void* record, size_t size)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(record);
    const ConvexHull& hull = *static_cast<const ConvexHull*>(record);
    const uint64_t v = hull.vertexCount;
    const TableExtent tables[] = {
        {offsetof(ConvexHull, vertexEdges), hull.vertexEdges.offset, 4, v, 4},
        {offsetof(ConvexHull, halfEdges), hull.halfEdges.offset, sizeof(HullHalfEdge),
         2 * uint64_t(hull.edgeCount), 4},
        {offsetof(ConvexHull, faceEdges), hull.faceEdges.offset, 4, hull.faceCount, 4},
        {offsetof(ConvexHull, vertexPositions), hull.vertexPositions.offset, 16, v, 16},
        {offsetof(ConvexHull, edgeDirections), hull.edgeDirections.offset, 16, hull.edgeCount, 16},
    };
    for (const TableExtent& table : tables)
    {
        if (table.offset == 0 && table.entryBytes == 16)
            continue; // an optional table left out
        if (HullRecordStatus status = CheckTable(base, size, table); status != HullRecordStatus::Valid)
            return status;
    }
    return HullRecordStatus::Valid;
}
} // namespace

HullRecordStatus CheckHullRecordLayout(const void* record, size_t size)
{
    if (HullRecordStatus status = CheckHeader(record, size); status != HullRecordStatus::Valid)
        return status;
    const ConvexHull& hull = *static_cast<const ConvexHull*>(record);
    // Unlike the full check, this one lets the edge directions be absent, and the positions too
    // when there are no vertices.
    if (hull.vertexCount != 0 && hull.vertexPositions.offset == 0)
        return HullRecordStatus::TableAbsent;
    return CheckTables(record, size);
}

HullRecordStatus ValidateHullRecord(const void* record, size_t size)
{
    if (HullRecordStatus status = CheckHeader(record, size); status != HullRecordStatus::Valid)
        return status;
    const ConvexHull& hull = *static_cast<const ConvexHull*>(record);
    const uint64_t v = hull.vertexCount;
    const uint64_t halfEdgeCount = 2 * uint64_t(hull.edgeCount);
    const uint64_t f = hull.faceCount;
    // A hull without edges gets past this test but fails below, since no vertex edge index is in
    // range of a count of 0.
    if (v == 0 || f == 0)
        return HullRecordStatus::Empty;
    // Asked before CheckTables, which passes over these two tables when their offset is 0.
    if (hull.vertexPositions.offset == 0 || hull.edgeDirections.offset == 0)
        return HullRecordStatus::TableAbsent;
    if (HullRecordStatus status = CheckTables(record, size); status != HullRecordStatus::Valid)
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
            // A face of 32 is back at first after step 32 and passes; a face of 33 fails on step
            // 33.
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
            // The first half-edge was already shown to leave this vertex, so a mismatch means a
            // later step strayed to another one.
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
