/*
 * Builds the road map record in memory and writes it as a bundle of its own. MapRoads gives the
 * roads as plain points, and BuildRoadMapRecord lays them out in one byte block: a fixed part
 * sized up front, then each road's points appended in turn. Addresses inside the block are stored
 * as offsets from its start, and the places that hold them are collected in the record's
 * references.
 */
#include "tools/world_data/road_map_data.h"

#include <cmath>

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/race_loop.h"
#include "tools/world_data/world_data.h"

namespace WorldData
{
// The header reserves a fixed 16 bytes for the indexes, which four roads fill exactly (352 + 16 =
// 368); a fifth road stops the build here until that space grows.
static_assert(kMapListsAt >= kMapIndexesAt + 4 * kMapRoadCount, "each road's index fits before the lists");

namespace
{
// Both ends are included, so 29 points over 560 m lie 20 m apart. The count must be at least 2,
// since 1 would divide zero by zero.
std::vector<std::array<float, 2>> Line(float x0, float z0, float x1, float z1, uint32_t count)
{
    std::vector<std::array<float, 2>> points;
    for (uint32_t p = 0; p < count; ++p)
    {
        const float t = float(p) / float(count - 1);
        points.push_back({x0 + t * (x1 - x0), z0 + t * (z1 - z0)});
    }
    return points;
}
} // namespace

std::vector<MapRoad> MapRoads()
{
    // The grid's road from the wall down to the loop's start, then the loop.
    std::vector<std::array<float, 2>> loop = {{kLoopStart[0], SoupCoordinate(kWallQuantum)}};
    for (const LoopPoint& p : LoopPoints(kMapLoopSpacing, true))
        loop.push_back({p.x, p.z});
    return {{7001, 1, kLoopHalfWidth, loop, 0},
            {1, 2, 2.0f, Line(-280.0f, -100.0f, 280.0f, -100.0f, 29), 1},
            {2, 3, 2.0f, Line(280.0f, -94.0f, -280.0f, -94.0f, 29), 1},
            {3, 4, 2.0f, Line(-40.0f, 50.0f, -40.0f, -490.0f, 28), 1}};
}

Resource BuildRoadMapRecord()
{
    Resource r{kRoadMapResource, kRoadMapType, 0, std::vector<uint8_t>(kMapPointsAt, 0), {}, {}, {}};
    std::vector<uint8_t>& b = r.main;
    Put32(b, 4, kMapRoadsAt);
    Put32(b, 8, kMapRoadCount);
    Put32(b, 12, kMapSegmentsAt);
    Put32(b, 16, kMapRoadCount);
    Put32(b, 20, kMapListsAt);
    Put32(b, 24, 0);
    r.references = {4, 12, 20};
    uint32_t pointsAt = kMapPointsAt;
    const std::vector<MapRoad> roads = MapRoads();
    for (uint32_t i = 0; i < kMapRoadCount; ++i)
    {
        const MapRoad& road = roads[i];
        const uint32_t roadAt = kMapRoadsAt + 32 * i, segmentAt = kMapSegmentsAt + 48 * i;
        const uint32_t indexAt = kMapIndexesAt + 4 * i;
        Put32(b, roadAt + 16, road.roadId);
        Put32(b, roadAt + 24, indexAt);
        Put32(b, roadAt + 28, 1);
        Put32(b, indexAt, i);
        // The box starts at the first point, not at zero, so a road away from the origin isn't
        // stretched to it; every road therefore needs a point. The first lane ends with -282,
        // -102, 282, -98.
        float box[4] = {road.points[0][0], road.points[0][1], road.points[0][0], road.points[0][1]};
        for (const auto& p : road.points)
            for (uint32_t k = 0; k < 2; ++k)
            {
                box[k] = std::fmin(box[k], p[k]);
                box[k + 2] = std::fmax(box[k + 2], p[k]);
            }
        for (uint32_t k = 0; k < 2; ++k)
        {
            box[k] -= road.halfWidth;
            box[k + 2] += road.halfWidth;
        }
        for (uint32_t k = 0; k < 4; ++k)
            PutF32(b, segmentAt + 4 * k, box[k]);
        Put32(b, segmentAt + 16, road.segmentId);
        PutF32(b, segmentAt + 20, road.halfWidth);
        Put32(b, segmentAt + 24, pointsAt);
        // The count is stored in one byte, so a road can have at most 255 points.
        b[segmentAt + 28] = uint8_t(road.points.size());
        // Joined to no list at either end.
        Put16(b, segmentAt + 32, 0xFFFF);
        Put16(b, segmentAt + 34, 0xFFFF);
        b[segmentAt + 36] = road.roadClass;
        r.references.insert(r.references.end(), {roadAt + 24, segmentAt + 24});
        // The block always ends at pointsAt here, so growing it by 16 bytes a point makes room for
        // exactly this road; 29 points add 464 bytes.
        b.resize(pointsAt + 16 * road.points.size(), 0);
        for (const auto& p : road.points)
        {
            PutF32(b, pointsAt, p[0]);
            PutF32(b, pointsAt + 4, 0.0f);
            PutF32(b, pointsAt + 8, p[1]);
            PutF32(b, pointsAt + 12, 0.0f);
            pointsAt += 16;
        }
    }
    return r;
}

Bundle BuildRoadMapBundle()
{
    return {kRoadMapBundle, false, {BuildRoadMapRecord()}};
}

bool WriteRoadMapData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, {BuildRoadMapBundle()}, error);
}
} // namespace WorldData
