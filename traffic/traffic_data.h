#pragma once
// The road data of the traffic system: the "TrafficData" resource of the world's traffic bundle,
// as the traffic code reads it. Its pointers are 32-bit fields the bundle fix-up relocated, so
// they are read through Ptr32 and never widened.
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "platform/ptr32.h"

// A zone's outline and its neighbours. A zone with no vertices contains every point.
struct TrafficZoneShape
{
    static constexpr uint32_t kMaxNeighbours = 10;

    // Corners: the first two components are the world x and z.
    Ptr32<const KoMathVPU::Vector4> vertices;
    uint16_t neighbours[kMaxNeighbours];
    uint32_t neighbourCount;
    uint32_t reserved[2];
    int16_t vertexCount;
    uint16_t reserved2;
};
static_assert(sizeof(TrafficZoneShape) == 40 && offsetof(TrafficZoneShape, neighbours) == 4 &&
              offsetof(TrafficZoneShape, neighbourCount) == 24 && offsetof(TrafficZoneShape, vertexCount) == 36);

// {count, the 40-byte zone shapes}.
struct TrafficZoneShapeTable
{
    uint32_t count;
    Ptr32<const TrafficZoneShape> shapes;
};
static_assert(sizeof(TrafficZoneShapeTable) == 8 && offsetof(TrafficZoneShapeTable, shapes) == 4);

struct TrafficZone;

// The 72-byte root of the resource.
struct TrafficData
{
    uint16_t reserved0;
    uint16_t zoneCount;
    uint32_t reserved1;
    Ptr32<const TrafficZoneShapeTable> zoneShapes;
    // One zone record per zone id.
    Ptr32<const Ptr32<const TrafficZone>> zones;
    // Two 8-byte resource references, each as two words.
    uint32_t referenceA[2];
    uint32_t referenceB[2];
    uint32_t reserved2;
    // Model entries the per-model bookkeeping walks, and the vehicle models (at most 20).
    uint16_t modelEntryCount;
    uint8_t modelCount;
    uint8_t reserved3;
    uint32_t words[6];
    Ptr32<const uint32_t> modelNumbers;
    uint32_t reserved4;

    // The shape of a zone id below the zone count whose shape the table holds; null otherwise.
    const TrafficZoneShape* GetZoneShape(uint32_t zone) const
    {
        const TrafficZoneShapeTable* table = zoneShapes.Get();
        if (zone >= zoneCount || table == nullptr || zone >= table->count || !table->shapes)
            return nullptr;
        return table->shapes.Get() + zone;
    }
};
static_assert(sizeof(TrafficData) == 72);
static_assert(offsetof(TrafficData, zoneCount) == 2 && offsetof(TrafficData, zoneShapes) == 8 &&
              offsetof(TrafficData, zones) == 12 && offsetof(TrafficData, referenceA) == 16 &&
              offsetof(TrafficData, referenceB) == 24 && offsetof(TrafficData, modelEntryCount) == 36 &&
              offsetof(TrafficData, modelCount) == 38 && offsetof(TrafficData, modelNumbers) == 64);
