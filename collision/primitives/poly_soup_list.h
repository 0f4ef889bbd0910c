#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "platform/ptr32.h"

// The world's static collision geometry as bundles deliver it: a list of poly soups, each a small
// mesh of at most 255 quantised vertices and 255 polygons (quads first, then triangles), and the
// soups' boxes four to a block. In a stored list every reference is an offset from the list's
// first byte; the resource handler turns them into addresses at load (and back).

using KoMathVPU::Vector4;

// 12 bytes. Index bytes name vertices of the soup; a triangle does not use i3 or e3. Quads are in
// strip order: (p0, p1, p2, p3) is the triangles (p0, p1, p2) and (p3, p2, p1), and its edge codes
// belong to the outline p0-p1, p1-p3, p3-p2, p2-p0. A code c stands for the angle c pi / 255.
struct PolySoupPolygon
{
    uint32_t tag;
    uint8_t i0, i1, i2, i3;
    uint8_t e0, e1, e2, e3;

    // out k = cos(code e k x (1/255) x pi) in all four lanes: the angle formed in single
    // precision, the cosine taken in double and rounded to single.
    static void GetEdgeCosines(const PolySoupPolygon& polygon, Vector4& out0, Vector4& out1, Vector4& out2,
                               Vector4& out3);
    // The decoded value of edge `edge` (0 to 3): the cosine in extended precision.
    float GetEdgeCosine(uint32_t edge) const;
    // Tag, index bytes and edge codes all 0.
    void Clear() { *this = PolySoupPolygon{}; }
};
static_assert(sizeof(PolySoupPolygon) == 12);
static_assert(offsetof(PolySoupPolygon, tag) == 0 && offsetof(PolySoupPolygon, i0) == 4 &&
              offsetof(PolySoupPolygon, i3) == 7 && offsetof(PolySoupPolygon, e0) == 8 &&
              offsetof(PolySoupPolygon, e3) == 11);

// A vertex: three unsigned quanta. Vertices are only 2-byte aligned inside a soup, so they are
// read by copying their six bytes.
struct PolySoupVertex
{
    uint16_t x, y, z;
};
static_assert(sizeof(PolySoupVertex) == 6);

// 16 bytes.
struct PolySoup
{
    Ptr32<PolySoupPolygon> polygons;
    Ptr32<uint8_t> vertices; // vertexCount PolySoupVertex records
    uint16_t soupWord;
    // The soup's corner on the 500-unit lattice, per axis.
    int8_t offsetX, offsetY, offsetZ;
    uint8_t quadCount;
    uint8_t polygonCount;
    uint8_t vertexCount;

    // Vertex i at out[i] (16-byte aligned, vertexCount of them): q x 1000/65536 + offset x 500
    // per axis; w carries nothing.
    static void DecompressVertices(Vector4* out, const PolySoup& soup);
    // Vertex i's quanta.
    PolySoupVertex GetVertex(uint32_t i) const;
    // Vertex i decompressed, as DecompressVertices gives it.
    Vector4& GetVertex(Vector4& out, uint32_t i) const;
    // Polygons after the quads are triangles.
    uint8_t TriangleCount() const { return uint8_t(polygonCount - quadCount); }
    // The soup's corner: (offsetX, offsetY, offsetZ) x 500, w 0.
    Vector4& GetCellOffset(Vector4& out) const;
    // The six bytes at `vertex` (any alignment) as three quanta q, then q x 1000/65536 + offset;
    // w is offset.w, since nothing past the vertex is read.
    static Vector4& DecodeVertex(const uint8_t* vertex, Vector4& out, const Vector4& offset);
    // DecodeVertex of vertex `index` of the soup.
    static Vector4& GetVertexWithOffset(const PolySoup& soup, Vector4& out, uint32_t index,
                                        const Vector4& offset);
    // All 16 header bytes 0.
    void Clear() { *this = PolySoup{}; }
    // Both references moved by +d or -d (32-bit wrap); each returns d.
    uint32_t ShiftReferences(uint32_t d)
    {
        polygons.SetRaw(polygons.Raw() + d);
        vertices.SetRaw(vertices.Raw() + d);
        return d;
    }
    uint32_t UnshiftReferences(uint32_t d)
    {
        polygons.SetRaw(polygons.Raw() - d);
        vertices.SetRaw(vertices.Raw() - d);
        return d;
    }
};
static_assert(sizeof(PolySoup) == 16);
static_assert(offsetof(PolySoup, polygons) == 0 && offsetof(PolySoup, vertices) == 4 &&
              offsetof(PolySoup, soupWord) == 8 && offsetof(PolySoup, offsetX) == 10 &&
              offsetof(PolySoup, offsetY) == 11 && offsetof(PolySoup, offsetZ) == 12 &&
              offsetof(PolySoup, quadCount) == 13 && offsetof(PolySoup, polygonCount) == 14 &&
              offsetof(PolySoup, vertexCount) == 15);

// A box of the poly-soup library: minimum and maximum.
struct alignas(16) PolySoupBox
{
    Vector4 min;
    Vector4 max;

    // This box grown, per lane, to hold the other.
    void Union(const PolySoupBox& other);
};

// The boxes of four soups as seven rows of four lanes; lane k of block b is soup 4b + k.
struct alignas(16) PolySoupBoundsBlock
{
    Vector4 minX, minY, minZ;
    Vector4 maxX, maxY, maxZ;
    // All bits set in a lane that holds a soup, 0 in the unused lanes of the last block.
    Vector4 laneMask;

    // Lane `lane` as minimum (x, y, z, z) and maximum (x, y, z, z).
    PolySoupBox& GetLane(PolySoupBox& out, uint32_t lane) const;
};
static_assert(sizeof(PolySoupBoundsBlock) == 112);
static_assert(offsetof(PolySoupBoundsBlock, minX) == 0 && offsetof(PolySoupBoundsBlock, minY) == 16 &&
              offsetof(PolySoupBoundsBlock, minZ) == 32 && offsetof(PolySoupBoundsBlock, maxX) == 48 &&
              offsetof(PolySoupBoundsBlock, maxY) == 64 && offsetof(PolySoupBoundsBlock, maxZ) == 80 &&
              offsetof(PolySoupBoundsBlock, laneMask) == 96);

// The list header: 44 stored bytes (the type pads it to 48).
struct alignas(16) PolySoupList
{
    static constexpr uint32_t kHeaderBytes = 44;

    Vector4 min;
    Vector4 max;
    Ptr32<Ptr32<PolySoup>> soups;            // count soup references
    Ptr32<PolySoupBoundsBlock> boundsBlocks; // ceil(count / 4) blocks, 16-byte aligned
    int32_t count;

    // Addresses back to offsets from the list: each soup's two references and its table entry
    // (read through before it changes), then the two array references unless null.
    void Unfix();
    // Every reference moved by delta: the two arrays, then each table entry before it is read
    // through, then that soup's two references. The fix-up walk, with the load address as delta.
    void Relocate(int32_t delta);

    uint32_t GetBoundsBlockCount() const { return count > 0 ? (uint32_t(count) + 3) / 4 : 0; }

    // Each soup's box over its decompressed vertices into its lane of the bounds blocks, and
    // the list's box round them all. Boxes start empty (FLT_MAX, -FLT_MAX): a soup without
    // vertices keeps that (its lane still marked valid), and a list without soups its extremes.
    void ComputeBounds();
    // Lane i mod 4 of block i / 4: the box, and the lane marked valid.
    void SetSoupBounds(uint32_t soup, const PolySoupBox& box);
    PolySoupBox& GetSoupBounds(PolySoupBox& out, uint32_t soup) const;
    PolySoupBox& GetBlockBounds(PolySoupBox& out, uint32_t block, uint32_t lane) const;
};
static_assert(sizeof(PolySoupList) == 48);
static_assert(offsetof(PolySoupList, min) == 0 && offsetof(PolySoupList, max) == 16 &&
              offsetof(PolySoupList, soups) == 32 && offsetof(PolySoupList, boundsBlocks) == 36 &&
              offsetof(PolySoupList, count) == 40);

// Whether a list that arrived from outside can be walked, fixed up and queried safely. Its
// references are read relative to `base`: 0 while they are offsets, the list's own address once
// they are addresses. The list must be 16-byte aligned and `size` bytes long; the count must not
// be negative; the soup table, the bounds blocks (16-byte aligned), every soup header and every
// non-empty polygon and vertex array must lie in the resource after the list header; headers
// must not overlap the table nor name one reference word twice; every soup must have no more
// quads than polygons and only index bytes below its vertex count.
// The duplicate check marks the headers' reference words for a moment and restores them, so the
// list must not be read by anyone else meanwhile (it is not yet published while it loads).
bool CheckPolySoupList(PolySoupList* list, uint32_t size, uint32_t base);
