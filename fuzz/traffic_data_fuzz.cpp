// A traffic road-data resource as it arrives in a bundle, its pointers offsets from its first
// byte: the loader's pointer resolution, then the traffic system's own checks alone (not the
// payload check before them), and on data they accept the traffic code that reads it: the light
// objects, the zone lookups, the cars' zone sets, the loaded zones and their slots, the
// junction cycle, the spawning (population, emitters and a spawn request), the drivers' tick,
// their sensing, the creation pass and the traffic job, the route offset, and a reset around
// start zones. The road profiles and
// vehicle mixes are other resources the loader links in: the harness links records of its own.
#include "fuzz/fuzz_harness.h"
#include "resource/world_payload_types.h"
#include "core/jobs/job_manager.h"
#include "core/jobs/job_scratch_buffers.h"
#include "traffic/traffic_data_check.h"
#include "traffic/traffic_route_geometry.h"
#include "traffic/traffic_system.h"

#include <cstring>
#include <memory>

namespace
{
// A job manager that runs every job where it is added, and the job scratch buffers.
Ot::Jobs::JobManager* JobsInline()
{
    static Ot::Jobs::JobManager* manager = nullptr;
    if (manager == nullptr)
    {
        static Ot::Jobs::JobManager jobs;
        JobSchedulerParameters parameters;
        parameters.runJobsInline = true;
        if (jobs.CreateScheduler(parameters) == nullptr || !InitJobScratchBuffers(262144))
            return nullptr;
        manager = &jobs;
    }
    return manager;
}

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
    s.slowTickTime = 0.1f + float(seed % 7);
    s.spawnAt.placement.rows[3] = {float(seed % 64), 0.5f, float((seed >> 6) % 64), 1.0f};
    s.spawnAtCount = 1;
    for (uint32_t tick = 0; tick < 6; ++tick)
    {
        TrafficZoneList none{};
        s.UpdateSpawnEmitters(tick == 0 ? arrived : none);
        s.SpawnAtRequests();
        s.TickVehicles();
        s.SenseDrivers(0, TrafficLimits::kDrivers);
    }
    // The creation pass and the job: the drivers without a description go; the others' vehicles
    // are put on their route frames by hand and driven a few frames, the jobs run inline.
    s.jobManager = JobsInline();
    s.phase = TrafficSystem::kWaitingToSpawn;
    s.DispatchTrafficJob(true);
    s.phase = TrafficSystem::kRunning;
    s.dt = 1.0f / 30.0f;
    for (uint32_t d = s.activeDrivers.FindNext(0); d < TrafficLimits::kDrivers; d = s.activeDrivers.FindNext(d + 1))
    {
        TrafficVehicle& v = s.vehicles[d];
        v.Reset();
        v.flags = TrafficVehicle::kInUse | TrafficVehicle::kDriven;
        v.model = uint8_t(seed % 3 == 0 ? TrafficVehicle::kNoModel : 0);
        v.speedVector = {s.drivers[d].speed, 0.1f, 0.0f, 0.0f};
        const KoMathVPU::Matrix44& frame = s.motionStates[d];
        s.worldMatrices[d] = {{{0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, frame.rows[1], frame.rows[3]}};
        s.groundProbes[d].samples[0] = {frame.rows[3], {0.0f, 1.0f, 0.0f, 0.0f}};
        s.groundProbes[d].samples[0].point.w = 0.35f;
        s.groundProbes[d].samples[1] = s.groundProbes[d].samples[0];
        s.groundProbes[d].samples[1].point.x -= 3.0f;
    }
    for (uint32_t frame = 0; frame < 3; ++frame)
        s.DispatchTrafficJob(false);
    s.jobManager = nullptr;
    for (uint32_t d = s.activeDrivers.FindNext(0); d < TrafficLimits::kDrivers; d = s.activeDrivers.FindNext(d + 1))
    {
        KoMathVPU::Vector4 centre;
        const KoMathVPU::Matrix44& frame = s.motionStates[d];
        const KoMathVPU::Vector4 ahead = {frame.rows[3].x + 40.0f * frame.rows[1].x, frame.rows[3].y,
                                          frame.rows[3].z + 40.0f * frame.rows[1].z, 1.0f};
        sink = sink + int32_t(TrafficJob::RouteLateralOffset(data, s.drivers[d], frame, frame.rows[1], ahead, centre));
    }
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

// The profile and mix tables the data names become the harness's own: every entry of one names
// one of two profiles, every entry of the other one mix of two entries. They cover every index
// the checks let through (an index reaches at most the data's size in 8-byte steps).
void LinkReferences(TrafficData& data, uint32_t seed)
{
    constexpr size_t kEntries = (1u << 20) / 8;
    static dovfuzz::LowBlock records(1024);
    static dovfuzz::LowBlock profileTable(kEntries * 8);
    static dovfuzz::LowBlock mixTable(kEntries * 8);
    static TrafficRoadProfile* profiles = nullptr;
    if (profiles == nullptr)
    {
        // One zeroed block, carved in 64-byte steps.
        uint8_t* at = records.Zeros(1024);
        profiles = reinterpret_cast<TrafficRoadProfile*>(at);
        auto* entries = reinterpret_cast<TrafficVehicleMixEntry*>(at + 256);
        auto* list = reinterpret_cast<Ptr32<const TrafficVehicleMixEntry>*>(at + 512);
        auto* mix = reinterpret_cast<TrafficVehicleMix*>(at + 576);
        for (uint32_t i = 0; i < 2; ++i)
        {
            entries[i].weight = 0.5f * float(i + 1);
            // No vehicle description: the creation pass lets such drivers go.
            entries[i].type.words[0] = 0;
            list[i] = &entries[i];
        }
        mix->entries = list;
        mix->entryCount = 2;
        auto* p = reinterpret_cast<uint32_t*>(profileTable.Zeros(kEntries * 8));
        auto* m = reinterpret_cast<uint32_t*>(mixTable.Zeros(kEntries * 8));
        for (size_t e = 0; e < kEntries; ++e)
        {
            p[2 * e] = uint32_t(uintptr_t(&profiles[e % 2]));
            m[2 * e] = uint32_t(uintptr_t(mix));
        }
    }
    profiles[0].flow = float(seed % 97);
    profiles[0].speed = float((seed >> 8) % 80);
    profiles[1].flow = 60.0f;
    profiles[1].speed = 30.0f;
    if (data.profiles[0] != 0)
        data.profiles[0] = profileTable.Address();
    if (data.mixes[0] != 0)
        data.mixes[0] = mixTable.Address();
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
    LinkReferences(*reinterpret_cast<TrafficData*>(resource), seed);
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
        // The same with road geometry (points 10 m apart, 20 m roads) and the profile and mix
        // tables at 700 and 720, so spawning and the drivers run.
        for (uint32_t i = 0; i < 6; ++i)
        {
            const float x = 10.0f * float(i % 3), z = i < 3 ? 2.0f : 6.0f;
            const float point[8] = {x, 0, z - 1.0f, 1, x, 0, z + 1.0f, 1};
            std::memcpy(&s[o + 368 + 32 * i], point, sizeof point);
            const float length = 10.0f * float(i % 3);
            std::memcpy(&s[o + 560 + 4 * i], &length, 4);
        }
        const float roadLength = 20.0f;
        std::memcpy(&s[o + 272 + 32], &roadLength, 4);
        std::memcpy(&s[o + 272 + 48 + 32], &roadLength, 4);
        Put(s, o + 16, 700);
        Put(s, o + 24, 720);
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
