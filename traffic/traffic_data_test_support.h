#pragma once
// Builds a fixed-up "TrafficData" resource in low memory for the traffic tests: the root, the
// zone shapes and their neighbours, laid out by a bump allocator with real 32-bit addresses.
#include <cstring>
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
        m_used = 0;
        m_root = Take<TrafficData>(1);
        m_root->zoneCount = zones;
        auto* table = Take<TrafficZoneShapeTable>(1);
        table->count = zones;
        m_shapes = Take<TrafficZoneShape>(zones);
        table->shapes = m_shapes;
        m_root->zoneShapes = table;
        return m_root;
    }
    void SetNeighbours(uint16_t zone, std::vector<uint16_t> neighbours)
    {
        TrafficZoneShape& shape = m_shapes[zone];
        shape.neighbourCount = uint32_t(neighbours.size());
        for (size_t i = 0; i < neighbours.size() && i < TrafficZoneShape::kMaxNeighbours; ++i)
            shape.neighbours[i] = neighbours[i];
    }
    TrafficZoneShape* Shapes() { return m_shapes; }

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
};
} // namespace traffic_test
