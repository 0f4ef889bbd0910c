#pragma once
// The road map the map screens and the minimap draw, "UI\ROADMAP.BNDL": one road data record of
// the roads the district has, each drawn as one segment along its points: the race loop and the
// three traffic lanes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kRoadMapBundle[] = "UI/ROADMAP.BNDL";
constexpr char kRoadMapResource[] = "RoadMapData";
constexpr uint32_t kRoadMapType = 0x208;

// One map road: its group key (the road's id), its segment's id, the segment's half width, its
// points from the first to the last on the ground (y = 0), and its road class, which the map
// sorts and colours the roads by.
struct MapRoad
{
    uint32_t roadId;
    uint32_t segmentId;
    float halfWidth;
    std::vector<std::array<float, 2>> points; // x, z
    uint8_t roadClass;
};
// The race loop (road 7001): the grid's road from the wall down to the loop's start, then the loop
// from its start round to it again, a point at least every 20 m and at each piece's ends, 6 m
// either side; the eastbound and westbound lanes from x = -280 to 280 (and
// back) every 20 m, and the southbound lane from z = 50 to z = -490 every 20 m, each 2 m either
// side. The lanes' ids are those of the traffic roads' order (1, 2, 3). The race loop is of class
// 0 (the map keeps two of those), the lanes of the common class 1.
constexpr uint32_t kMapRoadCount = 4;
constexpr float kMapLoopSpacing = 20.0f;
std::vector<MapRoad> MapRoads();
// The record: its 28-byte header {0, roads, road count, segments, segment count, lists, list
// count}, then the 32-byte roads, the 48-byte segments (each with its box on the ground: least x,
// least z, greatest x, greatest z, its points' and half width's reach), each road's one segment index, an empty
// list array (no junctions are drawn), and the segments' points, 16 bytes each on 16 bytes.
constexpr uint32_t kMapRoadsAt = 32;
constexpr uint32_t kMapSegmentsAt = kMapRoadsAt + 32 * kMapRoadCount;
constexpr uint32_t kMapIndexesAt = kMapSegmentsAt + 48 * kMapRoadCount;
constexpr uint32_t kMapListsAt = kMapIndexesAt + 16;
constexpr uint32_t kMapPointsAt = kMapListsAt + 16;

Resource BuildRoadMapRecord();
Bundle BuildRoadMapBundle();
bool WriteRoadMapData(const std::string& folder, std::string* error);
} // namespace WorldData
