#pragma once
// The load check of hull records. The hull queries trust a record completely (indices, loops,
// valences), so a record from a bundle is checked once here before anything reads it.
#include <cstddef>
#include <cstdint>

namespace ko::collision
{
enum class HullRecordStatus : uint8_t
{
    Valid,
    TooSmall,             // the size does not hold the 112-byte header
    Misaligned,           // record or a 16-byte table not 16-aligned, or a u32 table not 4-aligned
    TableOutside,         // a table does not lie wholly inside the size
    CountMismatch,        // the counts at 16, 28, 40 are not V, 2E, F
    Empty,                // no vertices or no faces
    TableAbsent,          // no vertex positions or no edge directions: every query reads them
    IndexOutOfRange,      // an index (or kNoIndex) where a vertex, half-edge or face must be
    BrokenLink,           // prev(next(h)) is not h
    VertexEdgeNotLeaving, // vertexEdges[v] does not leave v
    LoopNotClosed,        // a face loop or vertex ring does not come back, or a ring runs off its vertex
    WrongFace,            // a loop's half-edge names another face
    ValenceTooHigh,       // a vertex with more than kMaxHullValence edges
    FaceTooLarge,         // a face with more than kMaxHullFaceVertices vertices
};

// The separation searches keep a vertex's edge directions in a 24-entry fan, two of them spare.
inline constexpr uint32_t kMaxHullValence = 22;
// The support feature of a face is written into 33-point buffers.
inline constexpr uint32_t kMaxHullFaceVertices = 32;

// Checks the record of size bytes at record; Valid when every hull query may read it.
HullRecordStatus ValidateHullRecord(const void* record, size_t size);
// The layout alone: the header fits, the counts agree, the vertex positions are present (when
// there are vertices) and every present table lies inside the size, aligned. The indices in the
// tables are not read; the mesh check takes them from there.
HullRecordStatus CheckHullRecordLayout(const void* record, size_t size);
} // namespace ko::collision
