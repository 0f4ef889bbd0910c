/*
 * Checks that the road data can be read in place: the tables and indices it covers must lie inside
 * the resource's bytes and the traffic system's limits. Check returns null when all tests pass,
 * otherwise a short text for the first one that fails. It goes from the root to the zone shapes,
 * then to the zone records with their tables, and last to the roads, junctions and parking spots
 * inside them. Each step reads only through pointers an earlier step has placed inside the data,
 * so the order of the tests matters.
 */
#include "traffic/traffic_data_check.h"

#include <algorithm>
#include <cstring>

#include "traffic/traffic_data.h"

using namespace TrafficDataCheck;

namespace
{
// The zone holds its parking spots as plain bytes, so this size has to be multiplied in by hand
// wherever a spot is addressed.
constexpr uint32_t kParkingSpotBytes = 80;

// The resource's byte range, and whether a table of count records of T starting at a 32-bit
// address lies inside it.
class DataSpan
{
public:
    // The range is half open: m_end is one past the last byte.
    DataSpan(const void* base, uint32_t bytes) : m_begin(uintptr_t(base)), m_end(uintptr_t(base) + bytes) {}

    // 64-bit, so a table address plus a large index cannot wrap back into the data.
    bool Holds(uint64_t address, uint64_t bytes) const
    {
        // The address is compared with m_end before the subtraction, which therefore cannot wrap.
        // With data from 1000 to 1100, 10 bytes at 1090 fit and 11 do not.
        return address >= m_begin && address <= m_end && bytes <= m_end - address;
    }
    // Records are read in place, so a table must also be aligned for its records.
    template <class T> bool Holds(const Ptr32<T>& p, uint64_t count) const
    {
        // An empty table passes whatever its pointer holds, null included, so a caller that needs
        // a pointer has to test for it separately.
        return count == 0 || (p.Raw() % alignof(T) == 0 && Holds(p.Raw(), count * sizeof(T)));
    }
    // How many whole records of T lie between the address and the end; none when misaligned.
    template <class T> uint64_t RecordsFrom(const Ptr32<T>& p) const
    {
        // Serves tables whose zone stores no count, so the end of the data is the only bound. The
        // division rounds down: 70 bytes left hold two 32-byte points.
        if (!p || p.Raw() < m_begin || p.Raw() > m_end || p.Raw() % alignof(T) != 0)
            return 0;
        return (m_end - p.Raw()) / sizeof(T);
    }

private:
    uintptr_t m_begin;
    uintptr_t m_end;
};

const char* CheckShapes(const TrafficData& data, const DataSpan& span)
{
    // A missing shape table is accepted only when there are no zones at all.
    if (!data.zoneShapes)
        return data.zoneCount == 0 ? nullptr : "no zone shapes";
    if (!span.Holds(data.zoneShapes, 1))
        return "zone shape table outside the data";
    const TrafficZoneShapeTable& table = *data.zoneShapes;
    if (!span.Holds(table.shapes, table.count))
        return "zone shapes outside the data";
    for (uint32_t i = 0; i < table.count; ++i)
    {
        const TrafficZoneShape& shape = table.shapes.Get()[i];
        // The count is signed; at zero or below the outline pointer is not looked at, and the cast
        // sees positive values only.
        if (shape.vertexCount > 0 && !span.Holds(shape.vertices, uint32_t(shape.vertexCount)))
            return "zone outline outside the data";
        // A car's zone set is the zone and its neighbours in ten places.
        if (shape.neighbourCount > kMaxNeighbours)
            return "more than nine neighbours";
        // A neighbour only has to be an id below the zone count; its entry in the zone table may
        // still be empty.
        for (uint32_t n = 0; n < shape.neighbourCount; ++n)
            if (shape.neighbours[n] >= data.zoneCount)
                return "neighbour not a zone";
    }
    return nullptr;
}

// The zone record itself and the tables it owns.
const char* CheckZoneTables(const TrafficZone& zone, const DataSpan& span)
{
    if (zone.markerCount > kMaxMarkers)
        return "more than 64 stop markers";
    if (zone.junctionCount > kMaxJunctions)
        return "more than 16 junctions";
    // The lights are a half-open range, so endLight may equal the size of the light set, and equal
    // ends mean no lights.
    if (zone.firstLight > zone.endLight || zone.endLight > kLightRecords)
        return "light records outside the light set";
    if (!span.Holds(zone.roads, zone.roadCount) || !span.Holds(zone.markers, zone.markerCount) ||
        !span.Holds(zone.junctions, zone.junctionCount))
        return "zone table outside the data";
    // Points and lengths have no count in the zone, so only their presence is tested here;
    // CheckRoads measures how far the roads reach into them.
    if (zone.roadCount > 0 && (!zone.roads || !zone.points || !zone.lengths))
        return "roads without points";
    if (zone.parkingCount > 0 && !span.Holds(zone.parkingSpots.Raw(), uint64_t(zone.parkingCount) * kParkingSpotBytes))
        return "parking spots outside the data";
    // The model slot numbers have no pointer: they are the bytes directly behind the 64-byte
    // record, one per slot.
    if (!span.Holds(uint64_t(uintptr_t(&zone)) + sizeof(TrafficZone), zone.modelSlotCount))
        return "zone model slots outside the data";
    return nullptr;
}

// Whether (zone, road) names a road of the data; road 255 names none.
bool IsRoad(const TrafficData& data, uint16_t zoneId, uint8_t road)
{
    // Tested before the zone, so the zone id beside a 255 may hold anything.
    if (road == TrafficRoad::kNoRoad)
        return true;
    const TrafficZone* zone = data.GetZone(zoneId);
    return zone != nullptr && road < zone->roadCount;
}

// A table address of 0 passes because the lookups in TrafficData return null for it. Otherwise the
// eight bytes of the indexed reference must lie inside, for index 3 those at 24 to 31; the
// reference itself is not followed.
bool HoldsReference(const DataSpan& span, uint32_t table, uint32_t index)
{
    return table == 0 || span.Holds(table + uint64_t(index) * 8, 8);
}

// The mix a parking spot offers its cars from (u16 at 64 of the 80-byte spot).
const char* CheckParkingSpots(const TrafficData& data, const TrafficZone& zone, const DataSpan& span)
{
    for (uint32_t k = 0; k < zone.parkingCount; ++k)
    {
        uint16_t mix = 0;
        // Copied out because the spots are raw bytes; for spot 2 the mix is at 2 x 80 + 64 = 224.
        std::memcpy(&mix, zone.parkingSpots.Get() + k * kParkingSpotBytes + 64, sizeof mix);
        if (!HoldsReference(span, data.mixes[0], mix))
            return "parking spot mix outside the mix table";
    }
    return nullptr;
}

const char* CheckRoads(const TrafficData& data, const TrafficZone& zone, const DataSpan& span)
{
    // A road uses the same indices for its points and its lengths, so the shorter of the two runs
    // is the limit.
    const uint64_t points = std::min(span.RecordsFrom(zone.points), span.RecordsFrom(zone.lengths));
    const uint64_t links = span.RecordsFrom(zone.laneLinks);
    // A class takes two floats, hence half the number of floats.
    const uint64_t classes = span.RecordsFrom(zone.classWeights) / 2;
    for (uint32_t r = 0; r < zone.roadCount; ++r)
    {
        const TrafficRoad& road = zone.roads.Get()[r];
        // Two points make the smallest road, a single segment. The sum is 64-bit, so a firstPoint
        // close to 2^32 cannot wrap round to a small index.
        if (road.pointCount < 2 || uint64_t(road.firstPoint) + road.pointCount > points)
            return "road points outside the data";
        for (uint32_t k = 0; k < TrafficRoad::kLinks; ++k)
            if (!IsRoad(data, road.successorZones[k], road.successorRoads[k]) ||
                !IsRoad(data, road.predecessorZones[k], road.predecessorRoads[k]))
                return "road link to no road";
        if (uint32_t(road.firstMarker) + road.markerCount > zone.markerCount)
            return "road markers outside the zone's";
        // The larger of the two side counts is tested from firstLaneLink: with 3 and 5, five links
        // must exist. A road with neither may leave firstLaneLink at any value.
        const uint32_t linkCount = std::max(road.sideOneLinks, road.sideTwoLinks);
        if (linkCount > 0)
        {
            if (uint64_t(road.firstLaneLink) + linkCount > links)
                return "lane links outside the data";
            for (uint32_t l = 0; l < linkCount; ++l)
                if (zone.laneLinks.Get()[road.firstLaneLink + l].targetRoad >= zone.roadCount)
                    return "lane link to no road";
        }
        // Class weights are optional; without the table the road's class is not tested.
        if (zone.classWeights && road.roadClass >= classes)
            return "road class outside the class weights";
        if (!HoldsReference(span, data.profiles[0], road.profile) || !HoldsReference(span, data.mixes[0], road.mix))
            return "profile or mix outside its table";
    }
    return nullptr;
}

const char* CheckJunctions(const TrafficData& data, const TrafficZone& zone)
{
    for (uint32_t j = 0; j < zone.junctionCount; ++j)
    {
        const TrafficJunction& junction = zone.junctions.Get()[j];
        // At least one phase is required, and the upper limit keeps a phase index inside the
        // durations and stop masks.
        if (junction.phaseCount == 0 || junction.phaseCount > kMaxPhases)
            return "junction phase count not 1 to 16";
        if (junction.groupCount > kMaxGroups)
            return "more than eight light groups";
        for (uint32_t g = 0; g < junction.groupCount; ++g)
        {
            const TrafficLightGroup& group = junction.groups[g];
            // These limits come first because the loops below index the group's fixed arrays by
            // the two counts. Entries past a count are ignored.
            if (group.lightCount > kMaxLights || group.laneCount > kMaxLanes)
                return "light group past two lights or six lanes";
            for (uint32_t m = 0; m < group.lightCount; ++m)
                if (group.lightRecords[m] >= kLightRecords)
                    return "light record past the light set";
            for (uint32_t l = 0; l < group.laneCount; ++l)
                if (group.laneZones[l] >= data.zoneCount || group.laneMarkers[l] >= kMaxMarkers)
                    return "lane past the zones or the stop markers";
        }
    }
    return nullptr;
}
} // namespace

const char* TrafficDataCheck::Check(const TrafficData* data, uint32_t bytes)
{
    // The size is tested before any field is read, since even the counts are part of the root.
    if (data == nullptr || bytes < sizeof(TrafficData))
        return "shorter than its root";
    if (uintptr_t(data) % alignof(TrafficData) != 0)
        return "root misaligned";
    const DataSpan span(data, bytes);
    if (data->zoneCount > kMaxZones)
        return "more than 2000 zones";
    if (!span.Holds(data->zones, data->zoneCount))
        return "zone table outside the data";
    // A model count above kMaxModels is not refused; it is cut to the limit, and only that many
    // numbers need to lie inside the data.
    if (!span.Holds(data->modelNumbers, std::min<uint32_t>(data->modelCount, kMaxModels)))
        return "model numbers outside the data";
    if (!HoldsReference(span, data->mixes[0], data->requestMix))
        return "request mix outside the mix table";
    if (const char* fault = CheckShapes(*data, span))
        return fault;
    // Every zone record first, so the roads' links can look at the zones they name.
    for (uint32_t z = 0; z < data->zoneCount; ++z)
    {
        const Ptr32<const TrafficZone>& entry = data->zones.Get()[z];
        // An empty entry is a valid zone id without a record; GetZone returns null for it, and the
        // second pass skips it in the same way.
        if (!entry)
            continue;
        if (!span.Holds(entry, 1))
            return "zone outside the data";
        if (const char* fault = CheckZoneTables(*entry, span))
            return fault;
    }
    // By now the zone records and their road, marker, junction and parking tables are known to lie
    // inside the data, which the three checks below rely on when they read them.
    for (uint32_t z = 0; z < data->zoneCount; ++z)
        if (const TrafficZone* zone = data->GetZone(z))
        {
            if (const char* fault = CheckRoads(*data, *zone, span))
                return fault;
            if (const char* fault = CheckJunctions(*data, *zone))
                return fault;
            if (const char* fault = CheckParkingSpots(*data, *zone, span))
                return fault;
        }
    return nullptr;
}
