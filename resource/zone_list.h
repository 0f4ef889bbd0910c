#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "platform/ptr32.h"

// The zone list resource: one convex cell per zone area in the x/z plane, each with two lists of
// neighbouring cells. Stored with every pointer as an offset from the resource's first byte;
// fixed up, the pointers are addresses.

// 16 bytes; only x and z are read.
struct ZonePoint
{
    float x;
    float z;
    float unused[2];
};
static_assert(sizeof(ZonePoint) == 16);

struct ZoneCell;

// 8 bytes: a neighbouring cell (null allowed) and a flag word.
struct ZoneNeighbour
{
    Ptr32<ZoneCell> cell;
    uint32_t flags;

    static ZoneCell* GetCell(const ZoneNeighbour& entry) { return entry.cell.Get(); }
    static bool HasFlags(const ZoneNeighbour& entry, uint32_t mask) { return (entry.flags & mask) == mask; }
};
static_assert(sizeof(ZoneNeighbour) == 8);

// 28 bytes.
struct ZoneCell
{
    Ptr32<ZonePoint> points;
    Ptr32<ZoneNeighbour> neighbours1; // null when empty
    Ptr32<ZoneNeighbour> neighbours2; // null when empty
    int32_t zoneId;
    int32_t districtId;
    uint16_t reserved;
    int16_t pointCount;
    int16_t neighbourCount1;
    int16_t neighbourCount2;

    // Inside for either winding; a point on an edge is inside; a cell without points holds all.
    static bool ContainsPoint(const ZoneCell& cell, float x, float z);
    // Inside, or within radius of the outline.
    static bool IsNearPoint(const ZoneCell& cell, float x, float z, float radius);
    // The mean of the points, four lanes; only for cells with points.
    static KoMathVPU::Vector4 GetCentroid(const ZoneCell& cell);
};
static_assert(sizeof(ZoneCell) == 28 && offsetof(ZoneCell, zoneId) == 12 && offsetof(ZoneCell, pointCount) == 22 &&
              offsetof(ZoneCell, neighbourCount1) == 24 && offsetof(ZoneCell, neighbourCount2) == 26);

// 20 bytes, the head of the resource.
struct ZoneList
{
    static constexpr uint32_t kTypeId = 144;

    Ptr32<ZonePoint> pointData;
    Ptr32<ZoneCell> cells;
    Ptr32<ZoneNeighbour> neighbourData;
    Ptr32<uint16_t> cellWords; // one per cell; the last part of the resource
    uint32_t cellCount;

    // The cell under (x, z): the hint cell, then its neighbours (list 1, then list 2), then every
    // cell in order. A negative hint, or one past the cells, is no hint. Null when none.
    static const ZoneCell* FindCell(const ZoneList& list, float x, float z, int32_t hint);
};
static_assert(sizeof(ZoneList) == 20 && offsetof(ZoneList, cellCount) == 16);
