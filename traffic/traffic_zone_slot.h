#pragma once
// The runtime state of one loaded traffic zone: its junctions' phases, the head of each road's
// vehicle list, the stop flag of each stop marker and the vehicles counted per road class.
#include <cstdint>

struct TrafficZoneSlot
{
    static constexpr uint32_t kJunctions = 16;
    static constexpr uint32_t kRoads = 256;
    static constexpr uint32_t kMarkers = 64;
    static constexpr uint32_t kClasses = 256;
    static constexpr uint16_t kNoVehicle = 0xFFFF;

    float phaseTimer[kJunctions];
    uint8_t phase[kJunctions];
    uint16_t laneHead[kRoads];
    uint8_t stopFlag[kMarkers];
    uint16_t classCount[kClasses];
    uint16_t zone;
    uint8_t inUse;
    uint8_t roadCount;
    uint8_t markerCount;
};
