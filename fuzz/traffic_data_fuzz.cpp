// A traffic road-data resource as it arrives in a bundle, its pointers offsets from its first
// byte: the loader's pointer resolution, then the traffic system's own checks alone (not the
// payload check before them), and on data they accept the traffic code that reads it: the light
// objects, the zone lookups, the cars' zone sets, the loaded zones and their slots, the
// junction cycle and a reset around start zones.
#include "fuzz/fuzz_harness.h"
#include "resource/world_payload_types.h"
#include "traffic/traffic_data_check.h"
#include "traffic/traffic_system.h"

#include <cstring>
#include <memory>

namespace
{
void Exercise(TrafficSystem& s, const TrafficData& data, uint32_t seed)
{
    s.SetData(&data);
    s.AssignLightObjects();
    volatile int32_t sink = 0;
    for (uint32_t i = 0; i < 4; ++i)
    {
        const float x = float(int32_t((seed >> (8 * i)) & 0xFF) - 64);
        sink = sink + s.FindZone({x, 0.0f, float(i) * 7.0f - 10.0f, 1.0f});
    }
    for (uint32_t car = 0; car < TrafficLimits::kRaceCars; ++car)
        s.SetCarZoneSet(car, uint16_t(data.zoneCount != 0 ? (seed + car * 131) % (data.zoneCount + 1) : car));
    s.localRaceCar = int32_t(seed % 8);
    TrafficZoneList arrived, departed;
    s.UpdateZoneSet(arrived, departed);
    for (uint32_t tick = 0; tick < 20; ++tick)
        TrafficLights::UpdateJunctions(s, tick % 3 == 0 ? 0.0f : 0.7f);
    s.carZones[seed % 8].count = 0;
    s.UpdateZoneSet(arrived, departed);
    s.ReleaseDepartedZones(departed);
    s.phase = TrafficSystem::kRunning;
    sink = sink + int32_t(s.IsAreaReady({1.0f, 0.0f, 1.0f, 1.0f}));
    for (uint32_t car = 0; car < TrafficLimits::kRaceCars; ++car)
        s.startZones[car] = uint16_t(seed * (car + 3));
    s.startZonesValid = 1;
    s.Reset();
    (void)sink;
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 20);
    static std::unique_ptr<TrafficSystem> system = std::make_unique<TrafficSystem>();
    static WorldPayloadResourceType type(WorldPayload::Format::TrafficLaneData, 0, 1, "Fuzz", 7);
    if (size < sizeof(TrafficData) + 4)
        return;
    uint32_t seed = 0;
    std::memcpy(&seed, data, 4);
    uint8_t* resource = block.Place(data + 4, size - 4);
    if (resource == nullptr)
        return;
    const uint32_t bytes = uint32_t(block.Used());
    const ResourceDeltas bases = {int32_t(block.Address()), 0, 0, 0};
    type.ResolvePointersWithin(bases, resource, bytes);
    const auto* traffic = reinterpret_cast<const TrafficData*>(resource);
    if (TrafficDataCheck::Check(traffic, bytes) != nullptr)
        return;
    Exercise(*system, *traffic, seed);
    system->SetData(nullptr);
}

void Put(std::string& s, uint32_t at, uint32_t v)
{
    if (s.size() < at + 4)
        s.resize(at + 4, '\0');
    std::memcpy(&s[at], &v, 4);
}

// Offsets below are from the resource's first byte; the input starts with the seed word.
std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    {
        // Two zones: shapes at 80 (the second a square), zone table at 200, zone 1 at 208 with
        // two roads at 272, points at 368, lengths at 560, four markers at 592, a junction at
        // 608.
        std::string s(4 + 1024, '\0');
        const uint32_t o = 4;
        Put(s, o + 0, 2u << 16);
        Put(s, o + 8, 80);
        Put(s, o + 80, 2);
        Put(s, o + 84, 96);
        Put(s, o + 96 + 4, 1);          // zone 0: neighbour 1
        Put(s, o + 96 + 24, 1);
        Put(s, o + 136 + 0, 160);        // zone 1: four corners
        Put(s, o + 136 + 36, 4);
        const float corners[8] = {0, 0, 10, 0, 10, 10, 0, 10};
        for (uint32_t i = 0; i < 4; ++i)
            std::memcpy(&s[o + 160 + 16 * i], &corners[2 * i], 8);
        Put(s, o + 12, 200);
        Put(s, o + 204, 208);
        Put(s, o + 208 + 0, 0x04010002u); // two roads, one junction, four markers
        Put(s, o + 208 + 12, 0);
        Put(s, o + 208 + 16, 272);
        Put(s, o + 208 + 20, 368);
        Put(s, o + 208 + 24, 560);
        Put(s, o + 208 + 44, 608);
        Put(s, o + 208 + 48, 592);
        for (uint32_t r = 0; r < 2; ++r)
        {
            const uint32_t road = o + 272 + 48 * r;
            Put(s, road + 0, 3 * r);
            Put(s, road + 4, 3 | (2 * r) << 8 | 2 << 16);
            Put(s, road + 8, 0xFFFFFFFFu);
            Put(s, road + 12, 0xFFFFFFFFu);
            Put(s, road + 16, 0xFFFFFFFFu);
            Put(s, road + 20, 0xFFFFFFFFu);
            Put(s, road + 24, 0x0000FFFFu);
        }
        Put(s, o + 608 + 52, 0x0102);   // two phases, one group
        Put(s, o + 608 + 4, 0x0005000A);
        Put(s, o + 608 + 36, 0x0201);
        Put(s, o + 608 + 72 + 28, 0x02010001); // lanes in zone 1, one lane, one light
        Put(s, o + 608 + 72 + 8, 5);
        seeds.push_back(s);
    }
    {
        std::string s(4 + 128, '\0');
        Put(s, 4 + 0, 0);
        seeds.push_back(s);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(traffic_data, Run, Seeds)
