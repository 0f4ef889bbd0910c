#pragma once
// The driver half of a driven traffic vehicle: where it is on the road network, its planned
// route, its speed and control state, and what it has driven over lately.
#include <cstddef>
#include <cstdint>

#include "traffic/traffic_data.h"

struct TrafficRouteEntry
{
    // Kinds.
    static constexpr uint8_t kNone = 0;
    static constexpr uint8_t kLaneChange = 1;
    static constexpr uint8_t kNextRoad = 2;

    uint8_t kind;
    // The successor slot taken (next road) or the side 1 or 2 (lane change).
    uint8_t choice;
    // The next road's zone (0xFFFF none), or the lane link of a lane change.
    uint16_t zoneOrLink;
    uint8_t road;
    // A lane change is due at this segment.
    uint8_t segment;
};
static_assert(sizeof(TrafficRouteEntry) == 6);

// What a spawn hands the new driver.
struct TrafficDriverStart
{
    uint16_t zone;
    uint8_t road;
    float param;
    // The mix entry spawned from: its 32-bit address, then a spare word.
    TrafficResourceReference type;
    // The road's profile speed, miles an hour.
    float profileSpeed;
    float personality;
    // The vehicle type's attribute value, before scaling.
    float typeAttribute;
    // The road's first point in its zone's points.
    uint32_t roadFirstPoint;
};

struct TrafficDriver
{
    // stateFlags.
    static constexpr uint8_t kBrakeLights = 0x01;
    static constexpr uint8_t kNewOnLaneList = 0x02;
    static constexpr uint8_t kRemovedFromLaneLists = 0x04;
    static constexpr uint8_t kRoadChanged = 0x08;
    static constexpr uint8_t kPlanRoute = 0x10;
    // releaseFlags.
    static constexpr uint8_t kActive = 0x01;
    static constexpr uint8_t kCleanUpPending = 0x02;
    static constexpr uint8_t kReleaseRequested = 0x04;
    static constexpr uint8_t kReleasedNearRacerA = 0x08;
    static constexpr uint8_t kReleasedNearRacerB = 0x10;
    static constexpr uint8_t kDelayedFree = 0x20;
    static constexpr uint8_t kHasVehicle = 0x40;
    // stopMarker.
    static constexpr uint8_t kFindStopMarker = 254;
    static constexpr uint8_t kNoStopMarker = 255;
    static constexpr uint8_t kCruise = 6;
    static constexpr uint8_t kNoLaneLinkEnd = 255;
    static constexpr uint16_t kLaneLinkUnknown = 0xFFFE;
    static constexpr uint32_t kRecentPoints = 6;
    // The share of the type's attribute value the driver keeps.
    static constexpr float kTypeAttributeScale = 0.24f;

    uint16_t zone;
    uint8_t road;
    uint8_t segment;
    float param;
    TrafficRouteEntry route[2];
    float speed;
    uint8_t stopMarker;
    uint8_t spare0[3];
    TrafficResourceReference mixEntry;
    uint8_t stateFlags;
    uint8_t controlMode;
    uint8_t spare1[2];
    float controlDistance;
    float controlTargetSpeed;
    float controlCleared;
    float stopMarkerParam;
    float personality;
    float lastAcceleration;
    float lastSpeed;
    float typeAttribute;
    float gapOffset;
    uint8_t releaseFlags;
    uint8_t lastTurn;
    uint8_t laneLinkEnd[2];
    uint16_t laneLink[2];
    uint16_t physicsTarget;
    uint16_t recentPoints[kRecentPoints];
    uint16_t recentZones[kRecentPoints];
    uint8_t recentNext;
    int8_t previousRoad;
    int16_t previousZone;
    uint8_t spare2[2];
    float rearOffset;
    uint8_t spare3[8];

    // A freshly spawned driver cruising at its road's speed, new on its lane list and wanting a
    // route, with every recent point its own.
    void Init(const TrafficDriverStart& start);
    // Appends to the recent-point ring unless the point is the newest entry already.
    void PushVisitedPoint(uint32_t point, uint16_t pointZone);
    // Route entry 1 moves up, and the route is planned again.
    void DropRouteEntry();
    // Per side, the lane link covering the segment and the end of its run of segments, kept
    // while the cached one still covers it.
    void UpdateLaneLinkCache(const TrafficRoad& onRoad, const TrafficZone& inZone);
    // Whether the driver signals for choice 1 (the indicator) or 2 (the second blink): the turn
    // taken at the last junction, else the first planned entry's choice, else the second
    // entry's when it is a next road.
    bool WantsSignal1() const { return WantsSignal(1); }
    bool WantsSignal2() const { return WantsSignal(2); }
    bool WantsSignal(uint8_t n) const;
    // The slot of the newest recent point.
    uint32_t NewestRecentSlot() const { return (recentNext + kRecentPoints - 1) % kRecentPoints; }
};
static_assert(sizeof(TrafficDriver) == 128);
static_assert(offsetof(TrafficDriver, param) == 4 && offsetof(TrafficDriver, route) == 8 &&
              offsetof(TrafficDriver, speed) == 20 && offsetof(TrafficDriver, stopMarker) == 24 &&
              offsetof(TrafficDriver, mixEntry) == 28 && offsetof(TrafficDriver, stateFlags) == 36 &&
              offsetof(TrafficDriver, controlMode) == 37 && offsetof(TrafficDriver, controlDistance) == 40 &&
              offsetof(TrafficDriver, stopMarkerParam) == 52 && offsetof(TrafficDriver, personality) == 56 &&
              offsetof(TrafficDriver, lastAcceleration) == 60 && offsetof(TrafficDriver, gapOffset) == 72 &&
              offsetof(TrafficDriver, releaseFlags) == 76 && offsetof(TrafficDriver, laneLinkEnd) == 78 &&
              offsetof(TrafficDriver, laneLink) == 80 && offsetof(TrafficDriver, physicsTarget) == 84 &&
              offsetof(TrafficDriver, recentPoints) == 86 && offsetof(TrafficDriver, recentZones) == 98 &&
              offsetof(TrafficDriver, recentNext) == 110 && offsetof(TrafficDriver, previousRoad) == 111 &&
              offsetof(TrafficDriver, previousZone) == 112 && offsetof(TrafficDriver, rearOffset) == 116);
