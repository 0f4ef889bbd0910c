#pragma once
// The road data of the traffic system: the "TrafficData" resource of the world's traffic bundle,
// as the traffic code reads it. Its pointers are 32-bit fields the bundle fix-up relocated, so
// they are read through Ptr32 and never widened.
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "platform/ptr32.h"
#include "resource/loader/resource_handle.h"
#include "resource/zone_list.h"

// A zone's outline and its neighbours. A zone with no vertices contains every point.
struct TrafficZoneShape
{
    static constexpr uint32_t kMaxNeighbours = 10;

    // Corners: the first two components are the world x and z, as in the world's zone cells.
    Ptr32<const ZonePoint> vertices;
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

struct TrafficRoadPoint;

// A road of a zone: its points, stop markers, neighbours and lane links.
struct TrafficRoad
{
    static constexpr uint8_t kNoRoad = 255;
    static constexpr uint32_t kLinks = 3;

    // Route geometry (traffic_route_geometry.cpp). `lengths` is the road's own run of the zone's
    // lengths (from its first point); a road position t is a point index plus a fraction.
    // Metres along the road at position t within segment j.
    static float DistanceAt(float t, uint32_t j, const float* lengths);
    // The position reached from t after moving delta metres (back when negative).
    static float Advance(const TrafficRoad& road, float t, float delta, const float* lengths);
    // The centre and the unit along and lateral axes at the fraction of t between two points.
    static void PointAxes(const TrafficRoadPoint& a, const TrafficRoadPoint& b, float t,
                          KoMathVPU::Vector4& centre, KoMathVPU::Vector4& along, KoMathVPU::Vector4& lateral);
    // The unit vector from a point's first edge to its second.
    static void LateralAxis(const TrafficRoadPoint& point, KoMathVPU::Vector4& out);

    uint32_t firstPoint;
    uint8_t pointCount;
    uint8_t firstMarker;
    uint8_t markerCount;
    uint8_t roadClass;
    uint16_t successorZones[kLinks];
    uint16_t predecessorZones[kLinks];
    uint8_t successorRoads[kLinks];
    uint8_t predecessorRoads[kLinks];
    uint16_t firstLaneLink;
    uint8_t sideOneLinks;
    uint8_t sideTwoLinks;
    uint16_t reserved;
    float length;
    uint8_t profile;
    uint8_t mix;
    uint8_t reserved2[10];
};
static_assert(sizeof(TrafficRoad) == 48);
static_assert(offsetof(TrafficRoad, pointCount) == 4 && offsetof(TrafficRoad, firstMarker) == 5 &&
              offsetof(TrafficRoad, markerCount) == 6 && offsetof(TrafficRoad, roadClass) == 7 &&
              offsetof(TrafficRoad, successorZones) == 8 && offsetof(TrafficRoad, predecessorZones) == 14 &&
              offsetof(TrafficRoad, successorRoads) == 20 && offsetof(TrafficRoad, predecessorRoads) == 23 &&
              offsetof(TrafficRoad, firstLaneLink) == 26 && offsetof(TrafficRoad, sideOneLinks) == 28 &&
              offsetof(TrafficRoad, sideTwoLinks) == 29 && offsetof(TrafficRoad, length) == 32 &&
              offsetof(TrafficRoad, profile) == 36 && offsetof(TrafficRoad, mix) == 37);

// A lane change from a road onto a neighbouring road of the zone over a run of segments.
struct TrafficLaneLink
{
    uint8_t targetRoad;
    uint8_t segmentCount;
    uint8_t firstSegment;
    uint8_t firstTargetSegment;
};
static_assert(sizeof(TrafficLaneLink) == 4);

// A junction's lights and the lanes they hold: lanes are stop markers of the lane's zone.
struct TrafficLightGroup
{
    static constexpr uint32_t kLights = 2;
    static constexpr uint32_t kLanes = 6;

    uint32_t objectIds[kLights];
    uint16_t lightRecords[kLights];
    uint8_t laneMarkers[kLanes];
    uint16_t laneZones[kLanes];
    uint8_t laneCount;
    uint8_t lightCount;
};
static_assert(sizeof(TrafficLightGroup) == 32 && offsetof(TrafficLightGroup, lightRecords) == 8 &&
              offsetof(TrafficLightGroup, laneMarkers) == 12 && offsetof(TrafficLightGroup, laneZones) == 18 &&
              offsetof(TrafficLightGroup, laneCount) == 30 && offsetof(TrafficLightGroup, lightCount) == 31);

// A junction's signal phases: durations in tenths of a second and a stop mask per phase (bit g:
// light group g stops).
struct TrafficJunction
{
    static constexpr uint32_t kPhases = 16;
    static constexpr uint32_t kGroups = 8;

    uint32_t reserved;
    uint16_t durations[kPhases];
    uint8_t stopMasks[kPhases];
    uint8_t phaseCount;
    uint8_t groupCount;
    uint8_t reserved2[18];
    TrafficLightGroup groups[kGroups];
    uint8_t reserved3[24];
};
static_assert(sizeof(TrafficJunction) == 352 && offsetof(TrafficJunction, durations) == 4 &&
              offsetof(TrafficJunction, stopMasks) == 36 && offsetof(TrafficJunction, phaseCount) == 52 &&
              offsetof(TrafficJunction, groupCount) == 53 && offsetof(TrafficJunction, groups) == 72);

// A road point: the left and right road edges; the centre line is their midpoint.
struct TrafficRoadPoint
{
    KoMathVPU::Vector4 edges[2];
};
static_assert(sizeof(TrafficRoadPoint) == 32);

// The 64-byte zone record.
struct TrafficZone
{
    uint8_t roadCount;
    uint8_t reserved0;
    uint8_t junctionCount;
    uint8_t markerCount;
    uint8_t reserved1;
    uint8_t parkingCount;
    // How many model slots the zone's traffic uses; the slot numbers (a byte each) follow the
    // record.
    uint8_t modelSlotCount;
    uint8_t reserved2[3];
    // The zone's light records [firstLight, endLight).
    uint16_t firstLight;
    uint16_t endLight;
    uint16_t reserved3;
    Ptr32<const TrafficRoad> roads;
    Ptr32<const TrafficRoadPoint> points;
    // Metres along each road, one per point.
    Ptr32<const float> lengths;
    Ptr32<const TrafficLaneLink> laneLinks;
    // Per road class 8 bytes, the weight at +4.
    Ptr32<const float> classWeights;
    Ptr32<const uint8_t> parkingSpots;
    uint32_t reserved4;
    Ptr32<const TrafficJunction> junctions;
    // Stop markers: u16 in 8.8 fixed point (segment, fraction x 256).
    Ptr32<const uint16_t> markers;
    uint32_t reserved5[3];
};
static_assert(sizeof(TrafficZone) == 64);
static_assert(offsetof(TrafficZone, junctionCount) == 2 && offsetof(TrafficZone, markerCount) == 3 &&
              offsetof(TrafficZone, parkingCount) == 5 && offsetof(TrafficZone, firstLight) == 10 &&
              offsetof(TrafficZone, endLight) == 12 && offsetof(TrafficZone, roads) == 16 &&
              offsetof(TrafficZone, points) == 20 && offsetof(TrafficZone, lengths) == 24 &&
              offsetof(TrafficZone, laneLinks) == 28 && offsetof(TrafficZone, classWeights) == 32 &&
              offsetof(TrafficZone, parkingSpots) == 36 && offsetof(TrafficZone, junctions) == 44 &&
              offsetof(TrafficZone, markers) == 48);

// What the traffic code reads of a road profile: the lane-change weights to either side, the
// flow in vehicles a minute, the speed in miles an hour and the weights of successors 1 and 2.
struct TrafficRoadProfile
{
    static constexpr float kMetresPerSecondPerMph = 0.44704f;

    uint32_t reserved[10];
    float sideWeights[2];
    float flow;
    float speed;
    float successorWeights[2];
};
static_assert(offsetof(TrafficRoadProfile, sideWeights) == 40 && offsetof(TrafficRoadProfile, flow) == 48 &&
              offsetof(TrafficRoadProfile, speed) == 52 && offsetof(TrafficRoadProfile, successorWeights) == 56);

// An 8-byte resource reference as the data holds it: the record's address, then a spare word.
struct TrafficResourceReference
{
    uint32_t words[2];

    // The handle the two words hold: the entry, then the offset.
    DovResource::THandle Handle() const
    {
        DovResource::THandle handle;
        handle.entry.SetRaw(words[0]);
        handle.offset = words[1];
        return handle;
    }
};

// A vehicle mix: entries with cumulative weights (fractions of 1), a vehicle type each and the
// value handed to placed objects.
struct TrafficVehicleMixEntry
{
    uint32_t reserved[8];
    TrafficResourceReference type;
    uint32_t value;
    float weight;
};
static_assert(offsetof(TrafficVehicleMixEntry, type) == 32 && offsetof(TrafficVehicleMixEntry, value) == 40 &&
              offsetof(TrafficVehicleMixEntry, weight) == 44);
struct TrafficVehicleMix
{
    uint32_t reserved[8];
    Ptr32<const Ptr32<const TrafficVehicleMixEntry>> entries;
    int32_t entryCount;
};
static_assert(offsetof(TrafficVehicleMix, entries) == 32 && offsetof(TrafficVehicleMix, entryCount) == 36);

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
    // Road profiles and vehicle mixes: tables of 8-byte resource references, each reached
    // through its first word.
    uint32_t profiles[2];
    uint32_t mixes[2];
    // The mix of spawn requests and placed objects.
    uint32_t requestMix;
    // Model entries the per-model bookkeeping walks, and the vehicle models (at most 20).
    uint16_t modelEntryCount;
    uint8_t modelCount;
    uint8_t reserved3;
    uint32_t words[6];
    Ptr32<const uint32_t> modelNumbers;
    uint32_t reserved4;

    // The record of a zone id below the zone count; null for another id or an empty entry.
    const TrafficZone* GetZone(uint32_t zone) const
    {
        if (zone >= zoneCount || !zones)
            return nullptr;
        return zones.Get()[zone].Get();
    }
    // The profile a road names: the first word of its 8-byte reference in the profile table;
    // null when the table or the reference is empty.
    const TrafficRoadProfile* GetRoadProfile(uint8_t profile) const
    {
        if (profiles[0] == 0)
            return nullptr;
        const auto* table = reinterpret_cast<const Ptr32<const TrafficRoadProfile>*>(uintptr_t(profiles[0]));
        return table[2u * profile].Get();
    }
    // The mix of an index of the mix table; null when the table or the reference is empty.
    const TrafficVehicleMix* GetVehicleMix(uint32_t mix) const
    {
        if (mixes[0] == 0)
            return nullptr;
        const auto* table = reinterpret_cast<const Ptr32<const TrafficVehicleMix>*>(uintptr_t(mixes[0]));
        return table[2u * mix].Get();
    }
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
              offsetof(TrafficData, zones) == 12 && offsetof(TrafficData, profiles) == 16 &&
              offsetof(TrafficData, mixes) == 24 && offsetof(TrafficData, requestMix) == 32 && offsetof(TrafficData, modelEntryCount) == 36 &&
              offsetof(TrafficData, modelCount) == 38 && offsetof(TrafficData, modelNumbers) == 64);
