#include "tools/world_data/road_map_data.h"

#include <cmath>

#include "tools/world_data/bundle_bytes.h"

namespace WorldData
{
static_assert(kMapListsAt >= kMapIndexesAt + 4 * kMapRoadCount, "each road's index fits before the lists");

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
    for (uint32_t i = 0; i < kMapRoadCount; ++i)
    {
        const MapRoad& road = kMapRoads[i];
        const uint32_t roadAt = kMapRoadsAt + 32 * i, segmentAt = kMapSegmentsAt + 48 * i;
        const uint32_t indexAt = kMapIndexesAt + 4 * i;
        Put32(b, roadAt + 16, road.roadId);
        Put32(b, roadAt + 24, indexAt);
        Put32(b, roadAt + 28, 1);
        Put32(b, indexAt, i);
        const float box[4] = {std::fmin(road.from[0], road.to[0]) - road.halfWidth,
                              std::fmin(road.from[1], road.to[1]) - road.halfWidth,
                              std::fmax(road.from[0], road.to[0]) + road.halfWidth,
                              std::fmax(road.from[1], road.to[1]) + road.halfWidth};
        for (uint32_t k = 0; k < 4; ++k)
            PutF32(b, segmentAt + 4 * k, box[k]);
        Put32(b, segmentAt + 16, road.segmentId);
        PutF32(b, segmentAt + 20, road.halfWidth);
        Put32(b, segmentAt + 24, pointsAt);
        b[segmentAt + 28] = uint8_t(road.points);
        // Joined to no list at either end.
        Put16(b, segmentAt + 32, 0xFFFF);
        Put16(b, segmentAt + 34, 0xFFFF);
        b[segmentAt + 36] = road.roadClass;
        r.references.insert(r.references.end(), {roadAt + 24, segmentAt + 24});
        for (uint32_t p = 0; p < road.points; ++p)
        {
            const float t = float(p) / float(road.points - 1);
            PutF32(b, pointsAt, road.from[0] + t * (road.to[0] - road.from[0]));
            PutF32(b, pointsAt + 4, 0.0f);
            PutF32(b, pointsAt + 8, road.from[1] + t * (road.to[1] - road.from[1]));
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
