#pragma once
// A vehicle world with its physics world started and its pools built, and a one-box definition
// that race cars and props are made from.
#include <cstdlib>

#include "core/memory/linear_arena.h"
#include "physics/physics_definition.h"
#include "physics/physics_job_set.h"
#include "vehicle/vehicle_world_test_support.h"

class VehiclePhysicsWorldTest : public VehicleWorldTest
{
protected:
    void SetUp() override
    {
        VehicleWorldTest::SetUp();
        physicsMemory = std::aligned_alloc(128, kPhysicsBytes);
        physicsArena.Init(physicsMemory, kPhysicsBytes);
        ASSERT_TRUE(module->PhysicsWorld::Start(&physicsArena, nullptr));
        ASSERT_TRUE(module->simWorld.BuildPools(&worldArena));
        box.local = kUnitMatrix;
        box.dimensions = KoMathVPU::Vector4{1, 0.5f, 2, 0};
        body.pose = kUnitMatrix;
        body.localInverseInertia = KoMathVPU::Vector4{1, 1, 1, 0};
        body.mass = 1000.0f;
        body.boxes = {&box, 1};
        definition.bodies = &body;
        definition.bodyCount = 1;
        definition.mainBody = 0;
        definition.boundsHalfSize = KoMathVPU::Vector4{1, 1, 2, 0};
        definition.chassisExtent = KoMathVPU::Vector4{1, 1, 2, 0};
    }
    void TearDown() override
    {
        ResetPhysicsJobBodies();
        VehicleWorldTest::TearDown();
        std::free(physicsMemory);
    }

    // Race car `car` at the origin, unrotated and at rest, from the one-box definition.
    RaceCarPhysicsObject* MakeCar(int32_t car)
    {
        return module->simWorld.CreateRaceCarVehicle(car, nullptr, &definition, 0, kUnitMatrix,
                                                     KoMathVPU::Vector4{}, KoMathVPU::Vector4{}, false,
                                                     100 + uint32_t(car), 5);
    }

    static constexpr KoMathVPU::Matrix44 kUnitMatrix = {
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    static constexpr uint32_t kPhysicsBytes = 4u << 20;
    void* physicsMemory = nullptr;
    LinearArena physicsArena;
    PhysicsShapeDefinition box;
    PhysicsBodyDefinition body;
    PhysicsDefinition definition;
};
