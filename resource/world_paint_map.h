#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/ptr32.h"

// The world paint map resource, as loaded: a grid of cells (tiles), each with a quadtree of
// painted 7-bit values behind it. 255 means the map says nothing about a point.
//
// Tree data is a run of 256-byte pages; a node is four child bytes then four offset bytes.
// A child below 128 is a leaf value; 128 and above names the node in page (child - 128) at the
// offset byte of the same position.

// 8 bytes.
struct WorldPaintMapCell
{
    Ptr32<uint8_t> tree; // null for an empty cell
    uint32_t present;
};
static_assert(sizeof(WorldPaintMapCell) == 8);

// 44 bytes.
struct WorldPaintMap
{
    uint32_t header[2];
    Ptr32<uint8_t> data;
    int32_t width;  // cells along x
    int32_t height; // cells along z
    int32_t offsetX; // added to a cell coordinate
    int32_t offsetZ;
    uint32_t unused28;
    float scale; // cells per world unit
    uint32_t unused36;
    Ptr32<WorldPaintMapCell> cells; // width x height, row by row

    static constexpr uint8_t kNone = 255;
    // Walks no deeper than this: tree data is outside input.
    static constexpr uint32_t kMaxDepth = 16;

    // The value painted at (x, z), or kNone outside the grid or in an empty cell. `mapBytes` is
    // the size of the loaded resource that starts at this record: tree nodes must lie in it.
    uint8_t GetValueAt(float x, float z, uint32_t mapBytes) const;
    // The cell (tx, tz) before the offsets are added, or null outside the grid.
    const WorldPaintMapCell* GetTile(int32_t tx, int32_t tz) const;
    // The value at the 16-bit fractions (u, v) of a cell whose tree data spans `dataBytes`
    // bytes; kNone for an empty cell or a node that would lie outside the data or too deep.
    static uint8_t LookupInTile(const WorldPaintMapCell& tile, uint16_t u, uint16_t v, uint32_t dataBytes);
};
static_assert(sizeof(WorldPaintMap) == 44);
static_assert(offsetof(WorldPaintMap, data) == 8);
static_assert(offsetof(WorldPaintMap, width) == 12);
static_assert(offsetof(WorldPaintMap, height) == 16);
static_assert(offsetof(WorldPaintMap, offsetX) == 20);
static_assert(offsetof(WorldPaintMap, offsetZ) == 24);
static_assert(offsetof(WorldPaintMap, scale) == 32);
static_assert(offsetof(WorldPaintMap, cells) == 40);
