#include "tools/world_data/traffic_data.h"

#include "racecar/race_car_physics_data.h"
#include "tools/world_data/race_car_data.h"
#include "tools/world_data/race_loop.h"
#include "tools/world_data/record_image.h"
#include "tools/world_data/traffic_car_data.h"

#include <cmath>
#include <cstddef>

#include "core/text/crc.h"
#include "tools/world_data/bundle_bytes.h"

namespace WorldData
{
namespace traffic_data
{
// Resource types: the traffic road data, the AI road graph, the vehicle sound record, data
// definitions and their records, and plain data whose only pointers are imports.
constexpr uint32_t kTrafficDataType = 0x701;
constexpr uint32_t kAIDataType = 0x200;
constexpr uint32_t kVehicleSoundType = 0x207;
constexpr uint32_t kDefinitionType = 0x12;
constexpr uint32_t kRecordType = 0x13;
constexpr uint32_t kPlainType = 0x80;
// Every resource goes into the first table its bundle request names.
constexpr uint8_t kTrafficTable = 0;
constexpr uint8_t kModelTable = 0;
constexpr uint8_t kSoundTable = 0;
constexpr uint8_t kVehicleSoundTable = 0;
constexpr uint8_t kAITable = 0;
// The model resources' variants and the traffic sounds' number.
constexpr uint16_t kModelVariantA = 0;
constexpr uint16_t kModelVariantB = 2;
constexpr uint32_t kTrafficSoundsNumber = 248166;

constexpr uint16_t kNoZone = 0xFFFF;
constexpr uint8_t kNoRoad = 255;

// Room taken from the end of a growing payload, 16-byte aligned and zeroed.
uint32_t Take(std::vector<uint8_t>& b, uint32_t bytes)
{
    const uint32_t at = Align16(uint32_t(b.size()));
    b.resize(at + bytes, 0);
    return at;
}

struct Point
{
    float x, z;
};

// A lane: its centre points, all on the ground, and how wide it is.
struct Lane
{
    std::vector<Point> centre;
    // Which roads come before and after it: {zone, road}.
    uint16_t successorZone = kNoZone;
    uint8_t successorRoad = kNoRoad;
    uint16_t predecessorZone = kNoZone;
    uint8_t predecessorRoad = kNoRoad;
    uint8_t profile = 0;
    // The stop marker's road position; < 0 none.
    float stopAt = -1.0f;
};

std::vector<Point> Straight(float x0, float z0, float dx, float dz, uint32_t count)
{
    std::vector<Point> points;
    for (uint32_t i = 0; i < count; ++i)
        points.push_back({x0 + dx * float(i), z0 + dz * float(i)});
    return points;
}

std::vector<std::vector<Lane>> Lanes()
{
    std::vector<std::vector<Lane>> zones(kTrafficZoneCount);
    Lane east, west, south;
    east.centre = Straight(-kCrossLaneEndX, kEastLaneZ, kCrossLaneSpacing, 0.0f, kCrossLanePoints);
    east.stopAt = kEastStopAt;
    west.centre = Straight(kCrossLaneEndX, kWestLaneZ, -kCrossLaneSpacing, 0.0f, kCrossLanePoints);
    west.stopAt = kWestStopAt;
    south.centre = Straight(kSouthLaneX, kSouthLaneStartZ, 0.0f, -kSouthLaneSpacing, kSouthLanePoints);
    south.stopAt = kSouthStopAt;
    south.profile = 1;
    south.successorZone = 1;
    south.successorRoad = 0;
    zones[0] = {east, west, south};

    const float zoneOneStart = kSouthLaneStartZ - kSouthLaneSpacing * float(kSouthLanePoints - 1);
    Lane southOne;
    southOne.centre = Straight(kSouthLaneX, zoneOneStart, 0.0f, -kFarSouthSpacing, kZoneOneSouthPoints);
    southOne.profile = 1;
    southOne.predecessorZone = 0;
    southOne.predecessorRoad = kSouthRoad;
    southOne.successorZone = 2;
    southOne.successorRoad = 0;
    zones[1] = {southOne};

    const float zoneTwoStart = zoneOneStart - kFarSouthSpacing * float(kZoneOneSouthPoints - 1);
    Lane southTwo;
    southTwo.centre = Straight(kSouthLaneX, zoneTwoStart, 0.0f, -kFarSouthSpacing, kZoneTwoSouthPoints);
    southTwo.profile = 1;
    southTwo.predecessorZone = 1;
    southTwo.predecessorRoad = 0;
    zones[2] = {southTwo};
    return zones;
}

// A zone record (64 bytes) and its tables; every table word holds an offset in the payload.
void WriteZone(std::vector<uint8_t>& b, uint32_t zoneAt, uint16_t zoneId, const std::vector<Lane>& lanes)
{
    uint32_t pointCount = 0, markerCount = 0;
    for (const Lane& lane : lanes)
    {
        pointCount += uint32_t(lane.centre.size());
        markerCount += lane.stopAt >= 0.0f ? 1 : 0;
    }
    const uint32_t junctions = zoneId == 0 ? 1 : 0;
    const uint32_t roads = Take(b, 48 * uint32_t(lanes.size()));
    const uint32_t points = Take(b, 32 * pointCount);
    const uint32_t lengths = Take(b, 4 * pointCount);
    const uint32_t classes = Take(b, 8);
    const uint32_t markers = Take(b, 2 * (markerCount > 0 ? markerCount : 1));
    const uint32_t junction = Take(b, 352 * (junctions > 0 ? junctions : 1));
    b[zoneAt + 0] = uint8_t(lanes.size());
    b[zoneAt + 2] = uint8_t(junctions);
    b[zoneAt + 3] = uint8_t(markerCount);
    // One model slot, its number after the record: model 0.
    b[zoneAt + 6] = 1;
    b[zoneAt + 64] = 0;
    Put16(b, zoneAt + 10, 0);
    Put16(b, zoneAt + 12, zoneId == 0 ? 3 : 0);
    // Every table word the fix-up moves holds an offset; those without a table name the payload's
    // start.
    for (uint32_t at = 16; at < 64; at += 4)
        Put32(b, zoneAt + at, 0);
    Put32(b, zoneAt + 16, roads);
    Put32(b, zoneAt + 20, points);
    Put32(b, zoneAt + 24, lengths);
    Put32(b, zoneAt + 32, classes);
    Put32(b, zoneAt + 44, junction);
    Put32(b, zoneAt + 48, markers);
    // Road class 0, weight 1.
    PutF32(b, classes + 4, 1.0f);

    uint32_t firstPoint = 0, marker = 0;
    for (size_t r = 0; r < lanes.size(); ++r)
    {
        const Lane& lane = lanes[r];
        const uint32_t road = roads + 48 * uint32_t(r);
        const uint32_t n = uint32_t(lane.centre.size());
        Put32(b, road + 0, firstPoint);
        b[road + 4] = uint8_t(n);
        b[road + 5] = uint8_t(marker);
        b[road + 6] = lane.stopAt >= 0.0f ? 1 : 0;
        b[road + 7] = 0;
        for (uint32_t k = 0; k < 3; ++k)
        {
            Put16(b, road + 8 + 2 * k, k == 0 ? lane.successorZone : kNoZone);
            Put16(b, road + 14 + 2 * k, k == 0 ? lane.predecessorZone : kNoZone);
            b[road + 20 + k] = k == 0 ? lane.successorRoad : kNoRoad;
            b[road + 23 + k] = k == 0 ? lane.predecessorRoad : kNoRoad;
        }
        float length = 0.0f;
        for (uint32_t i = 0; i < n; ++i)
        {
            const Point& p = lane.centre[i];
            if (i > 0)
                length += std::hypot(p.x - lane.centre[i - 1].x, p.z - lane.centre[i - 1].z);
            PutF32(b, lengths + 4 * (firstPoint + i), length);
            // The edges either side of the centre, across the lane's direction.
            const Point& a = lane.centre[i == 0 ? 0 : i - 1];
            const Point& c = lane.centre[i == 0 ? 1 : i];
            const float dx = c.x - a.x, dz = c.z - a.z;
            const float d = std::hypot(dx, dz);
            const float lx = -dz / d * kLaneHalfWidth, lz = dx / d * kLaneHalfWidth;
            const uint32_t at = points + 32 * (firstPoint + i);
            PutF32(b, at + 0, p.x - lx);
            PutF32(b, at + 8, p.z - lz);
            PutF32(b, at + 12, 1.0f);
            PutF32(b, at + 16, p.x + lx);
            PutF32(b, at + 24, p.z + lz);
            PutF32(b, at + 28, 1.0f);
        }
        PutF32(b, road + 32, length);
        b[road + 36] = lane.profile;
        b[road + 37] = 0;
        if (lane.stopAt >= 0.0f)
            Put16(b, markers + 2 * marker++, uint16_t(std::lround(lane.stopAt * 256.0f)));
        firstPoint += n;
    }
    if (junctions == 0)
        return;
    // The junction: two phases; group 0 holds the east and west lanes (markers 0 and 1) under
    // lights 0 and 1, group 1 the southbound lane (marker 2) under light 2.
    for (uint32_t p = 0; p < 2; ++p)
    {
        Put16(b, junction + 4 + 2 * p, kJunctionPhases[p]);
        b[junction + 36 + p] = kJunctionStopMasks[p];
    }
    b[junction + 52] = 2;
    b[junction + 53] = 2;
    const uint32_t group0 = junction + 72, group1 = junction + 72 + 32;
    Put32(b, group0 + 0, kLightObjects[0]);
    Put32(b, group0 + 4, kLightObjects[1]);
    Put16(b, group0 + 8, 0);
    Put16(b, group0 + 10, 1);
    b[group0 + 12] = 0;
    b[group0 + 13] = 1;
    Put16(b, group0 + 18, 0);
    Put16(b, group0 + 20, 0);
    b[group0 + 30] = 2;
    b[group0 + 31] = 2;
    Put32(b, group1 + 0, kLightObjects[2]);
    Put16(b, group1 + 8, 2);
    b[group1 + 12] = 2;
    Put16(b, group1 + 18, 0);
    b[group1 + 30] = 1;
    b[group1 + 31] = 1;
}

// A road profile: lane-change weights none, the flow a minute, the speed in mph, successor
// weights 1.
Resource Profile(const std::string& name, float flow, float speed)
{
    Resource r{name, kPlainType, kTrafficTable, {}, {}, {}, {}};
    r.main.assign(64, 0);
    PutF32(r.main, 48, flow);
    PutF32(r.main, 52, speed);
    PutF32(r.main, 56, 1.0f);
    PutF32(r.main, 60, 1.0f);
    return r;
}

// The vehicle description: a record of one field, "VehicleComponent", the model number.
Resource DescriptionDefinition()
{
    Resource r{"TrafficVehicleDef", kDefinitionType, kTrafficTable, {}, {}, {}, {}};
    r.main.assign(16 + 20, 0);
    Put32(r.main, 8, 16);
    Put32(r.main, 12, 1);
    Put32(r.main, 16, StringCrc32("VehicleComponent"));
    Put32(r.main, 20, 0);  // a whole number
    Put32(r.main, 24, 1);  // one
    Put32(r.main, 28, 0);  // at the data's start
    Put32(r.main, 32, 4);  // four bytes
    r.references = {8};
    return r;
}

Resource Description()
{
    Resource r{"TrafficVehicle_" + std::to_string(kTrafficModelNumber), kRecordType, kTrafficTable, {}, {}, {}, {}};
    r.main.assign(16 + 4, 0);
    Put32(r.main, 8, 16);
    Put32(r.main, 16, kTrafficModelNumber);
    r.references = {8};
    r.imports = {{"TrafficVehicleDef", 0, true}};
    return r;
}

// The mix: one entry with weight 1 whose type is the description's handle; the entry list and
// the entry are their own resources, each reached through an import.
std::vector<Resource> Mix()
{
    Resource entry{"TrafficMixEntry0", kPlainType, kTrafficTable, {}, {}, {}, {}};
    entry.main.assign(48, 0);
    Put32(entry.main, 40, 0); // the model's default paint
    PutF32(entry.main, 44, 1.0f);
    entry.imports = {{Description().name, 32, true}};
    Resource list{"TrafficMixEntries", kPlainType, kTrafficTable, {}, {}, {}, {}};
    list.main.assign(16, 0);
    list.imports = {{entry.name, 0, false}};
    Resource mix{"TrafficMix", kPlainType, kTrafficTable, {}, {}, {}, {}};
    mix.main.assign(48, 0);
    Put32(mix.main, 36, 1);
    mix.imports = {{list.name, 32, false}};
    return {DescriptionDefinition(), Description(), entry, list, mix};
}

// The model's data A: its id, lamps on, no paints, its box, and the race cars' physics after its
// physics head (racecar/race_car_physics_data.h); data B: the identity local matrix and the
// probe distances (front at 104, rear at 136) and the wheels' places (traffic_car_data.h); no
// geometry block.
std::vector<Resource> ModelRecords()
{
    Resource a{"TrafficModelA", kPlainType, kModelTable, {}, {}, {}, {}};
    a.id = NumberedIdOf(kTrafficModelNumber, kModelVariantA);
    RecordImage image;
    image.Reserve(kVehiclePhysicsHeadAt + uint32_t(sizeof(VehiclePhysicsHead)));
    Put32(image.bytes, 0, kTrafficModelNumber);
    image.bytes[4] = 1;
    for (uint32_t k = 0; k < 3; ++k)
        PutF32(image.bytes, 16 + 4 * k, kTrafficModelHalfExtents[k]);
    // The physics the race cars have.
    PlaceVehiclePhysics(image);
    a.main = std::move(image.bytes);
    Resource b{"TrafficModelB", kPlainType, kModelTable, {}, {}, {}, {}};
    b.id = NumberedIdOf(kTrafficModelNumber, kModelVariantB);
    b.main.assign(176, 0);
    for (uint32_t k = 0; k < 4; ++k)
        PutF32(b.main, 20 * k, 1.0f);
    PutF32(b.main, 104, kTrafficModelFrontProbe);
    PutF32(b.main, 136, kTrafficModelRearProbe);
    Resource sound{std::to_string(kTrafficModelNumber) + "_VEHICLESOUND", kVehicleSoundType, kVehicleSoundTable,
                   {}, {}, {}, {}};
    sound.main.assign(160, 0);
    // The wheels' places come with the record, after the locators it names.
    NameTrafficWheelLocators(b);
    std::vector<Resource> out = TrafficWheelLocatorRecords();
    for (const Resource* r : {&a, &b, &sound})
        out.push_back(*r);
    return out;
}
} // namespace traffic_data

Resource TrafficRoadData()
{
    using namespace traffic_data;
    Resource r{"TrafficData", kTrafficDataType, kTrafficTable, {}, {}, {}, {}};
    std::vector<uint8_t>& b = r.main;
    b.assign(72, 0);
    const auto lanes = Lanes();
    Put16(b, 2, kTrafficZoneCount);
    b[36] = 1;
    b[38] = 1;
    // The zone shapes: each outline a rectangle, its neighbours the zones next to it.
    const uint32_t table = Take(b, 8);
    const uint32_t shapes = Take(b, 40 * kTrafficZoneCount);
    Put32(b, 8, table);
    Put32(b, table, kTrafficZoneCount);
    Put32(b, table + 4, shapes);
    const std::vector<std::vector<uint16_t>> neighbours = {{1}, {0, 2}, {1}};
    for (uint16_t z = 0; z < kTrafficZoneCount; ++z)
    {
        const uint32_t shape = shapes + 40 * z;
        const uint32_t outline = Take(b, 16 * 4);
        const float* q = kTrafficZoneBounds[z];
        const float corners[4][2] = {{q[0], q[1]}, {q[2], q[1]}, {q[2], q[3]}, {q[0], q[3]}};
        for (uint32_t k = 0; k < 4; ++k)
        {
            PutF32(b, outline + 16 * k, corners[k][0]);
            PutF32(b, outline + 16 * k + 4, corners[k][1]);
        }
        Put32(b, shape, outline);
        for (size_t n = 0; n < neighbours[z].size(); ++n)
            Put16(b, shape + 4 + 2 * uint32_t(n), neighbours[z][n]);
        Put32(b, shape + 24, uint32_t(neighbours[z].size()));
        Put16(b, shape + 36, 4);
    }
    const uint32_t zones = Take(b, 4 * kTrafficZoneCount);
    Put32(b, 12, zones);
    for (uint16_t z = 0; z < kTrafficZoneCount; ++z)
    {
        const uint32_t zone = Take(b, 64 + 16);
        Put32(b, zones + 4 * z, zone);
        WriteZone(b, zone, z, lanes[z]);
    }
    // The profile and mix tables: 8-byte references whose first word the loader fills.
    const uint32_t profiles = Take(b, 16);
    const uint32_t mixes = Take(b, 8);
    Put32(b, 16, profiles);
    Put32(b, 24, mixes);
    r.imports = {{"TrafficProfileCross", profiles, false},
                 {"TrafficProfileSouth", profiles + 8, false},
                 {"TrafficMix", mixes, false}};
    // The model numbers.
    const uint32_t models = Take(b, 4);
    Put32(b, 64, models);
    Put32(b, models, kTrafficModelNumber);
    // The remaining words the fix-up moves name the payload's start.
    r.references = {8, 12, 16, 24, 44, 48, 52, 56, 60, 64, 68};
    return r;
}

Resource AIRoadGraph()
{
    using namespace traffic_data;
    Resource r{"AIData", kAIDataType, kAITable, {}, {}, {}, {}};
    std::vector<uint8_t>& b = r.main;
    b.assign(56, 0);
    // The ring first, then the grid's road from its top down to the ring's first node.
    const std::vector<LoopPoint> ring = LoopPoints(kAIRoadSpacing, false);
    const uint32_t n = uint32_t(ring.size());
    const uint32_t total = n + kAIGridRoadNodes;
    const uint32_t nodes = Take(b, 40 * total);
    const uint32_t cells = Take(b, 4);
    const uint32_t segments = Take(b, 36 * total);
    const uint32_t infos = Take(b, 16 * total);
    Put32(b, 0, 12);
    Put32(b, 4, nodes);
    Put32(b, 8, cells);
    Put32(b, 12, total);
    // One cell over the whole district.
    Put32(b, 16, 1);
    Put32(b, 20, 1);
    PutF32(b, 24, -kCellHalfSize);
    PutF32(b, 28, -kCellHalfSize);
    PutF32(b, 32, 2.0f * kCellHalfSize);
    PutF32(b, 36, 2.0f * kCellHalfSize);
    Put32(b, 40, segments);
    Put32(b, 44, infos);
    Put32(b, 48, total);
    Put32(b, 52, total);
    Put16(b, cells, uint16_t(total));
    Put16(b, cells + 2, 0);
    const float length = LoopLength();
    const uint16_t gridRoadEnd = uint16_t(total - 1);
    for (uint32_t i = 0; i < total; ++i)
    {
        const uint32_t node = nodes + 40 * i;
        uint16_t links[3] = {};
        float costs[3] = {};
        uint32_t count = 2;
        float x = 0.0f, z = 0.0f, dx = 0.0f, dz = 0.0f;
        if (i < n)
        {
            // The next node first: a chain that reaches its goal both ways round is driven the
            // way the race goes.
            links[0] = uint16_t((i + 1) % n);
            links[1] = uint16_t((i + n - 1) % n);
            // How far each neighbour lies along the loop.
            costs[0] = (i + 1 < n ? ring[i + 1].distance : length) - ring[i].distance;
            costs[1] = i > 0 ? ring[i].distance - ring[i - 1].distance : length - ring[n - 1].distance;
            // The loop's start is a junction: the grid's road joins it there.
            if (i == 0)
            {
                links[2] = gridRoadEnd;
                costs[2] = kAIRoadSpacing;
                count = 3;
            }
            x = ring[i].x;
            z = ring[i].z;
            dx = ring[i].dx;
            dz = ring[i].dz;
        }
        else
        {
            // Down the grid's road towards the loop, the last one before the loop's start; the
            // first (its top) is a dead end.
            const uint32_t k = i - n;
            links[0] = i == gridRoadEnd ? 0 : uint16_t(i + 1);
            links[1] = uint16_t(i - 1);
            costs[0] = costs[1] = kAIRoadSpacing;
            count = k == 0 ? 1 : 2;
            x = kLoopStart[0];
            z = kLoopStart[1] + kAIRoadSpacing * float(kAIGridRoadNodes - k);
            dz = -1.0f;
        }
        for (uint32_t k = 0; k < count; ++k)
            Put16(b, node + 2 * k, links[k]);
        PutF32(b, node + 8, x);
        PutF32(b, node + 12, 0.0f);
        PutF32(b, node + 16, z);
        // The lateral runs across the road, to the right of its way round.
        PutF32(b, node + 20, -dz);
        PutF32(b, node + 24, dx);
        PutF32(b, node + 28, kAIRoadWidth);
        PutF32(b, node + 32, kAIRoadRoom);
        b[node + 36] = uint8_t(count);
        // One segment per node, linked to its neighbours' segments at their distance's cost.
        const uint32_t segment = segments + 36 * i;
        for (uint32_t k = 0; k < count; ++k)
        {
            PutF32(b, segment + 4 * k, costs[k]);
            Put16(b, segment + 16 + 2 * k, links[k]);
        }
        Put32(b, segment + 24, 7001);
        Put32(b, segment + 28, 0);
        Put16(b, segment + 32, uint16_t(i));
        b[segment + 34] = uint8_t(count);
        const uint32_t info = infos + 16 * i;
        PutF32(b, info, 0.0f);
        Put16(b, info + 8, uint16_t(i));
        b[info + 12] = 1;
    }
    r.references = {4, 8, 40, 44};
    return r;
}

std::vector<Bundle> BuildTrafficDataSet()
{
    using namespace traffic_data;
    std::vector<Resource> road = {TrafficRoadData(), Profile("TrafficProfileCross", kCrossLaneFlow, kCrossLaneSpeedMph),
                                  Profile("TrafficProfileSouth", kSouthLaneFlow, kSouthLaneSpeedMph)};
    for (const Resource& m : Mix())
        road.push_back(m);
    Resource sounds{"TrafficSounds", kPlainType, kSoundTable, std::vector<uint8_t>(16, 0), {}, {}, {}};
    sounds.id = NumberedIdOf(kTrafficSoundsNumber);
    return {{"DUNMOOR/TRAFFIC.BNDL", false, road},
            {"VEHICLES/TRAFFICATTRIBS.BNDL", false, ModelRecords()},
            {"VEHICLES/TRAFFICSOUNDS.BNDL", false, {sounds}},
            {kAIRoadGraphBundle, false, {AIRoadGraph()}}};
}

bool WriteTrafficData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, BuildTrafficDataSet(), error);
}
} // namespace WorldData
