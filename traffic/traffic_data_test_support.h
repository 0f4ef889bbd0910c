#pragma once
// Builds a fixed-up "TrafficData" resource in low memory for the traffic tests: the root, the
// zone shapes and their neighbours, laid out by a bump allocator with real 32-bit addresses.
#include <cstring>
#include <utility>
#include <vector>

#include "resource/loader/loader_test_support.h"
#include "traffic/traffic_data.h"

namespace traffic_test
{
class TrafficDataBuilder
{
public:
    static constexpr size_t kBytes = 1 << 20;

    TrafficDataBuilder() { std::memset(m_block.Base(), 0, kBytes); }

    // `zones` zones, each with its shape; the neighbours are set afterwards.
    TrafficData* Build(uint16_t zones)
    {
        std::memset(m_block.Base(), 0, m_used);
        m_used = 0;
        m_root = Take<TrafficData>(1);
        m_root->zoneCount = zones;
        auto* table = Take<TrafficZoneShapeTable>(1);
        table->count = zones;
        m_shapes = Take<TrafficZoneShape>(zones);
        table->shapes = m_shapes;
        m_root->zoneShapes = table;
        m_zones = Take<Ptr32<const TrafficZone>>(zones);
        m_root->zones = m_zones;
        return m_root;
    }
    // A zone record with its roads, stop markers and junctions, all zero.
    TrafficZone* AddZone(uint16_t id, uint8_t roads, uint8_t markers, uint8_t junctions)
    {
        auto* zone = Take<TrafficZone>(1);
        zone->roadCount = roads;
        zone->markerCount = markers;
        zone->junctionCount = junctions;
        zone->roads = Take<TrafficRoad>(roads);
        zone->markers = Take<uint16_t>(markers);
        zone->junctions = Take<TrafficJunction>(junctions);
        m_zones[id] = zone;
        return zone;
    }
    // A convex outline of (x, z) corners.
    void SetOutline(uint16_t zone, std::vector<std::pair<float, float>> corners)
    {
        auto* points = Take<ZonePoint>(corners.size());
        for (size_t i = 0; i < corners.size(); ++i)
            points[i] = {corners[i].first, corners[i].second, {0.0f, 0.0f}};
        m_shapes[zone].vertices = points;
        m_shapes[zone].vertexCount = int16_t(corners.size());
    }
    // The axis-aligned square [x0, x1] x [z0, z1].
    void SetSquare(uint16_t zone, float x0, float z0, float x1, float z1)
    {
        SetOutline(zone, {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}});
    }
    TrafficJunction* Junctions(TrafficZone* zone) { return const_cast<TrafficJunction*>(zone->junctions.Get()); }
    TrafficRoad* Roads(TrafficZone* zone) { return const_cast<TrafficRoad*>(zone->roads.Get()); }
    // The bytes used so far, from the root.
    uint32_t Used() const { return uint32_t(m_used); }
    uint8_t* Base() const { return m_block.Base(); }
    void SetNeighbours(uint16_t zone, std::vector<uint16_t> neighbours)
    {
        TrafficZoneShape& shape = m_shapes[zone];
        shape.neighbourCount = uint32_t(neighbours.size());
        for (size_t i = 0; i < neighbours.size() && i < TrafficZoneShape::kMaxNeighbours; ++i)
            shape.neighbours[i] = neighbours[i];
    }
    TrafficZoneShape* Shapes() { return m_shapes; }
    // Vehicle mixes, each a list of {weight, value}; an entry's type reference holds its value
    // plus 1000.
    void SetMixes(std::vector<std::vector<std::pair<float, uint32_t>>> mixes)
    {
        auto* table = Take<Ptr32<const TrafficVehicleMix>>(2 * mixes.size());
        for (size_t i = 0; i < mixes.size(); ++i)
        {
            auto* mix = Take<TrafficVehicleMix>(1);
            auto* entries = Take<Ptr32<const TrafficVehicleMixEntry>>(mixes[i].size());
            for (size_t j = 0; j < mixes[i].size(); ++j)
            {
                auto* entry = Take<TrafficVehicleMixEntry>(1);
                entry->weight = mixes[i][j].first;
                entry->value = mixes[i][j].second;
                entry->type.words[0] = mixes[i][j].second + 1000;
                entries[j] = entry;
            }
            mix->entries = entries;
            mix->entryCount = int32_t(mixes[i].size());
            table[2 * i] = mix;
        }
        m_root->mixes[0] = uint32_t(uintptr_t(table));
    }
    // The road profiles, each {flow a minute, speed in mph}, behind 8-byte references.
    void SetProfiles(std::vector<std::pair<float, float>> profiles)
    {
        auto* table = Take<Ptr32<const TrafficRoadProfile>>(2 * profiles.size());
        for (size_t i = 0; i < profiles.size(); ++i)
        {
            auto* profile = Take<TrafficRoadProfile>(1);
            profile->flow = profiles[i].first;
            profile->speed = profiles[i].second;
            table[2 * i] = profile;
        }
        m_root->profiles[0] = uint32_t(uintptr_t(table));
    }

    // count records of T, 16-byte aligned and zeroed.
    template <class T> T* Take(size_t count)
    {
        m_used = (m_used + 15) & ~size_t(15);
        T* at = reinterpret_cast<T*>(m_block.Base() + m_used);
        m_used += sizeof(T) * count;
        if (m_used > kBytes)
            std::abort();
        return at;
    }

private:
    loader_test::LowBlock m_block{kBytes};
    size_t m_used = 0;
    TrafficData* m_root = nullptr;
    TrafficZoneShape* m_shapes = nullptr;
    Ptr32<const TrafficZone>* m_zones = nullptr;
};
} // namespace traffic_test
