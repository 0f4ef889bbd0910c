#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/ptr32.h"

// The world paint map resource, as loaded: a grid of cells, each with the tree of painted
// values behind it. Only the fields the loader's fix-up moves are named here; the lookups own
// the rest of the header.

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
    uint32_t placement[5];
    Ptr32<WorldPaintMapCell> cells; // width x height, row by row
};
static_assert(sizeof(WorldPaintMap) == 44);
static_assert(offsetof(WorldPaintMap, data) == 8);
static_assert(offsetof(WorldPaintMap, width) == 12);
static_assert(offsetof(WorldPaintMap, height) == 16);
static_assert(offsetof(WorldPaintMap, cells) == 40);
