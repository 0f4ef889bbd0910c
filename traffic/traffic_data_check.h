#pragma once
// The checks a loaded "TrafficData" must pass before the traffic code reads it: every table a
// zone, road or junction indexes lies inside the resource, and every count fits the fixed arrays
// of the traffic system. Data from a modified or damaged bundle is refused, never read past.
#include <cstdint>

struct TrafficData;

namespace TrafficDataCheck
{
constexpr uint32_t kMaxZones = 2000;
constexpr uint32_t kMaxNeighbours = 9;
constexpr uint32_t kMaxJunctions = 16;
constexpr uint32_t kMaxPhases = 16;
constexpr uint32_t kMaxGroups = 8;
constexpr uint32_t kMaxMarkers = 64;
constexpr uint32_t kMaxLights = 2;
constexpr uint32_t kMaxLanes = 6;
constexpr uint32_t kLightRecords = 600;
constexpr uint32_t kMaxModels = 20;

// The resource of `bytes` bytes at `data`, its pointers fixed up. Null when it passes, else a
// short text of the first fault found.
const char* Check(const TrafficData* data, uint32_t bytes);
} // namespace TrafficDataCheck
