/*
 * Sets up the data the traffic job reads, so that a test can run the job on one vehicle by hand or
 * through a job manager. Block points the job parameters at the system's arrays, Vehicle writes
 * into those same arrays, and At then moves the context to one vehicle. The dispatch fixture
 * builds on this: Start supplies the manager and its workers, Traffic fills the vehicles, and
 * TearDown stops the manager.
 */
#pragma once
// The traffic job's tests' world: the module among its neighbours, one zone with one straight
// road, and vehicles driving along it.
#include <gtest/gtest.h>

#include "core/jobs/job_scheduler.h"
#include "core/jobs/job_scratch_buffers.h"
#include "core/jobs/job_test_support.h"
#include "traffic/traffic_data_test_support.h"
#include "traffic/traffic_job.h"
#include "traffic/traffic_test_support.h"

namespace traffic_test
{
// One zone: road 0 runs 100 m along +x in ten 10 m segments, 4 m wide, flat at y = 0.
class TrafficJobTest : public traffic_test::TrafficModuleFixture
{
protected:
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        TrafficData* data = builder.Build(1);
        builder.SetProfiles({{6.0f, 30.0f}});
        zone = builder.AddZone(0, 1, 0, 0);
        // Eleven points bound ten segments. lengths[i] is the distance from the road's start to
        // point i, so the last one has to agree with road.length.
        auto* points = builder.Take<TrafficRoadPoint>(11);
        auto* lengths = builder.Take<float>(11);
        for (uint32_t i = 0; i < 11; ++i)
        {
            const float x = 10.0f * float(i);
            // The first edge on the left of the way along +x, so the sections face up.
            points[i] = {{KoMathVPU::Vector4{x, 0.0f, 2.0f, 1.0f}, KoMathVPU::Vector4{x, 0.0f, -2.0f, 1.0f}}};
            lengths[i] = x;
        }
        zone->points = points;
        zone->lengths = lengths;
        TrafficRoad& road = builder.Roads(zone)[0];
        road.pointCount = 11;
        road.length = 100.0f;
        S().SetData(data);
        S().modelCount = 1;
        S().models[0].probes = {0.0f, 0.0f, -1.5f, 2.0f};
        S().models[0].probeVector = {0.0f, 0.35f, 0.0f, 0.0f};
        S().dt = 1.0f / 30.0f;
        Block(0, 200);
    }
    // The array pointers see later changes to the system, but dt is copied, so a test that changes
    // S().dt has to call Block again, which also clears fields it set in the block.
    void Block(uint16_t first, uint16_t end)
    {
        TrafficSystem& s = S();
        block = {};
        block.first = first;
        block.end = end;
        block.zones = s.GetData()->zones.Get();
        block.trafficDataWord = s.GetData()->zoneCount;
        block.drivers = s.drivers;
        block.routeFrames = s.motionStates;
        block.vehicles = s.vehicles;
        block.matrices = s.worldMatrices;
        block.groundProbes = s.groundProbes;
        block.models = s.models;
        block.racers = &s.racers;
        block.dt = s.dt;
        block.random = s.randomB;
        block.targetRacer = -1;
        block.oncomingRacerEnabled = 1;
        block.zoneAheadSq = block.zoneBehindSq = -1.0f;
        block.reference = {0.0f, 0.0f, 0.0f, 1.0f};
        block.output = &output;
    }
    // The context at vehicle i.
    void At(uint16_t i)
    {
        TrafficJob::Begin(c, &block);
        // One before i, so that NextVehicle steps onto i; for i = 0 the cast wraps to 65535.
        c.index = uint16_t(i - 1);
        ASSERT_TRUE(TrafficJob::NextVehicle(c));
    }
    // Vehicle i in use, its driver at the road position with the given speed.
    void Vehicle(uint16_t i, float param, float speed)
    {
        // param counts 10 m segments, so 2.5 means x = 25. Frame, matrix and ground samples are
        // all placed from it and must agree.
        TrafficSystem& s = S();
        TrafficVehicle& v = s.vehicles[i];
        v.Reset();
        v.flags = TrafficVehicle::kInUse | TrafficVehicle::kDriven;
        v.model = 0;
        v.speedVector = {speed, 0.0f, 0.0f, 0.0f};
        TrafficDriverStart start{};
        start.param = param;
        start.profileSpeed = speed / 0.44704f;
        s.drivers[i].Init(start);
        // Has to follow Init, which leaves flags set, such as the one for a driver new on the lane
        // lists.
        s.drivers[i].stateFlags = 0;
        KoMathVPU::Matrix44& frame = s.motionStates[i];
        frame.rows[0] = {10.0f * param, 0.0f, 0.0f, 1.0f};
        frame.rows[1] = {1.0f, 0.0f, 0.0f, 0.0f};
        frame.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        frame.rows[3] = {10.0f * param, 0.0f, 0.0f, speed};
        KoMathVPU::Matrix44& w = s.worldMatrices[i];
        w.rows[0] = {0.0f, 0.0f, -1.0f, 0.0f};
        w.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        w.rows[2] = {1.0f, 0.0f, 0.0f, 0.0f};
        w.rows[3] = {10.0f * param, 0.0f, 0.0f, 1.0f};
        TrafficGroundProbe& probe = s.groundProbes[i];
        // The offsets 2 and -1.5 and the height 0.35 repeat the model's probe values from SetUp;
        // param 2.5 gives x = 27 and 23.5.
        probe.samples[0] = {{10.0f * param + 2.0f, 0.0f, 0.0f, 0.35f}, {0.0f, 1.0f, 0.0f, 0.0f}};
        probe.samples[1] = {{10.0f * param - 1.5f, 0.0f, 0.0f, 0.35f}, {0.0f, 1.0f, 0.0f, 0.0f}};
    }

    traffic_test::TrafficDataBuilder builder;
    TrafficZone* zone = nullptr;
    TrafficJobParams block = {};
    TrafficJobOutput output = {};
    TrafficVehicleJobContext c = {};
};


// A real job manager with workers and the scratch buffers.
class TrafficDispatchTest : public TrafficJobTest
{
protected:
    void Start(uint32_t workers)
    {
        // A failed ASSERT leaves only Start, before jobManager is set; the calling test still goes
        // on.
        ASSERT_TRUE(InitJobScratchBuffers(262144));
        JobSchedulerParameters parameters;
        parameters.allocator = &allocator;
        ASSERT_NE(manager.CreateScheduler(parameters), nullptr);
        Ot::Jobs::JobThreadParameters worker;
        Ot::Jobs::JobThreadParametersInit(worker);
        for (uint32_t i = 0; i < workers; ++i)
            ASSERT_GE(manager.AddThread(worker).slot, 0);
        S().jobManager = &manager;
    }
    void TearDown() override
    {
        // Comes before the buffers are freed, since jobs on the workers may use them.
        manager.Shutdown();
        FreeJobScratchBuffers();
        S().jobManager = nullptr;
        TrafficJobTest::TearDown();
    }
    // Every fourth of the 200 vehicles driving along the road at its own place and speed.
    void Traffic()
    {
        for (uint16_t i = 0; i < 200; ++i)
        {
            // Skips 3, 7, 11 and so on, which leaves 150 vehicles driving.
            if (i % 4 == 3)
                continue;
            // Positions run from 0.5 to 8.4 segments. The call comes first because it resets the
            // vehicle and overwrites speedVector.
            Vehicle(i, 0.5f + float(i % 80) * 0.1f, 4.0f + float(i % 13));
            S().drivers[i].controlMode = i % 7 == 0 ? 0 : 6;
            S().vehicles[i].variant = float(i % 10) * 0.1f;
            S().vehicles[i].speedVector.y = float(i % 5) * 0.1f - 0.2f;
        }
        S().vehicles[3].flags = TrafficVehicle::kInUse; // visited, not driven
        S().worldMatrices[3].rows[3] = {1.0f, 2.0f, 3.0f, 1.0f};
        S().phase = TrafficSystem::kRunning;
    }

    // Declared first and so destroyed last, as the two members below are given its address.
    jobs_test::RecordingAllocator allocator;
    jobs_test::ScopedJobAllocator installed{&allocator};
    Ot::Jobs::JobManager manager;
};
} // namespace traffic_test
