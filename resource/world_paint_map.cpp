/*
 * Turns a world position into a painted value. GetValueAt scales the position and splits it into a
 * cell and two 16-bit fractions, GetTile works out the cell's address, and LookupInTile walks that
 * cell's quadtree using one bit of each fraction per level. GetTile does not know the resource's
 * size, so GetValueAt checks the address before reading the cell.
 */
#include "resource/world_paint_map.h"

#include <cmath>

namespace
{
// Fraction in [0, 1] as 16 bits, 1.0 giving the last sub-cell.
uint16_t PaintFraction16(float f)
{
    // Written as a negation so that a NaN also gives 0.
    if (!(f > 0.0f))
        return 0;
    if (f > 1.0f)
        f = 1.0f;
    const uint32_t scaled = uint32_t(f * 65536.0f);
    // 1.0 scales to 65536, which would wrap to 0 in 16 bits and jump to the opposite edge.
    return uint16_t(scaled >= 65535u ? 65535u : scaled);
}

uint32_t PaintQuarter(uint16_t u, uint16_t v)
{
    return uint32_t(u >> 15) | uint32_t(v >> 15) << 1;
}
} // namespace

const WorldPaintMapCell* WorldPaintMap::GetTile(int32_t tx, int32_t tz) const
{
    // Added in 64 bits, as the sum with a loaded offset could overflow an int32_t.
    const int64_t x = int64_t(tx) + offsetX;
    const int64_t z = int64_t(tz) + offsetZ;
    if (x < 0 || x >= width || z < 0 || z >= height || cells.Get() == nullptr)
        return nullptr;
    // A grid too large for the table's place names no cell.
    const uint64_t address = uint64_t(cells.Raw()) + (uint64_t(width) * uint64_t(z) + uint64_t(x)) * sizeof(WorldPaintMapCell);
    if (address > 0xFFFFFFFFu)
        return nullptr;
    return reinterpret_cast<const WorldPaintMapCell*>(uintptr_t(address));
}

uint8_t WorldPaintMap::LookupInTile(const WorldPaintMapCell& tile, uint16_t u, uint16_t v, uint32_t dataBytes)
{
    const uint8_t* data = tile.tree.Get();
    if (tile.present == 0 || data == nullptr || dataBytes < 8)
        return kNone;
    uint32_t node = 0;
    uint32_t i = PaintQuarter(u, v);
    uint8_t b = data[i];
    for (uint32_t depth = 0; b >= 128; ++depth)
    {
        // A child byte of 130 with offset byte 16 names the node at 2 * 256 + 16 = 528, which
        // needs at least 536 bytes of data.
        const uint64_t next = uint64_t(b - 128) * 256 + data[node + 4 + i];
        if (depth >= kMaxDepth || next + 8 > dataBytes)
            return kNone;
        node = uint32_t(next);
        u = uint16_t(u << 1);
        v = uint16_t(v << 1);
        i = PaintQuarter(u, v);
        b = data[node + i];
    }
    return b;
}

uint8_t WorldPaintMap::GetValueAt(float x, float z, uint32_t mapBytes) const
{
    const float sx = scale * x;
    const float sz = scale * z;
    // Far beyond any grid (or not a number): no cell coordinate to form.
    constexpr float kLimit = 1073741824.0f;
    if (!(std::fabs(sx) < kLimit) || !(std::fabs(sz) < kLimit))
        return kNone;
    // Floor, not truncation: -0.25 lies in cell -1 at fraction 0.75.
    const float cx = std::floor(sx);
    const float cz = std::floor(sz);
    const WorldPaintMapCell* tile = GetTile(int32_t(cx), int32_t(cz));
    if (tile == nullptr)
        return kNone;
    // The cell and its tree lie in the resource; the tree's data runs at most to its end.
    const uint64_t begin = reinterpret_cast<uintptr_t>(this);
    const uint64_t end = begin + mapBytes;
    const uint64_t cell = reinterpret_cast<uintptr_t>(tile);
    if (cell < begin || cell + sizeof(WorldPaintMapCell) > end || cell % alignof(WorldPaintMapCell) != 0)
        return kNone;
    const uint64_t tree = tile->tree.Raw();
    if (tree < begin || tree >= end)
        return kNone;
    return LookupInTile(*tile, PaintFraction16(sx - cx), PaintFraction16(sz - cz), uint32_t(end - tree));
}
