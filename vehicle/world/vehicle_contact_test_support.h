#pragma once
// A vehicle sim world of 46 entries with one body each, a low arena and hand-built manifolds
// and world contacts: what the contact lists and the collision analyzer read of a step.
#include <gtest/gtest.h>

#include <vector>

#include "core/memory/linear_arena.h"
#include "resource/loader/loader_test_support.h"
#include "vehicle/vehicle_sim_world.h"
#include "vehicle/world/vehicle_contact_input.h"

namespace VehicleContactTestSupport
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

inline Matrix44 Identity()
{
    Matrix44 m = {};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
    return m;
}

} // namespace VehicleContactTestSupport

// A sim world of 46 entries (all in use, entity id 1000 + entry), race cars 0 and 1 on entries
// 10 and 11, and one body per entry (body k on entry k) with identity transforms.
class VehicleContactFixture : public ::testing::Test
{
protected:
    using Matrix44 = KoMathVPU::Matrix44;
    using Vector4 = KoMathVPU::Vector4;

    void SetUp() override
    {
        for (int32_t e = 0; e < VehicleSimWorld::kEntryCount; ++e)
        {
            entries[e].inUse = 1;
            sim.entryIds[e] = 1000 + e;
            bodyEntries[e] = int16_t(e);
            transforms[e] = VehicleContactTestSupport::Identity();
        }
        sim.entries = entries;
        for (int32_t& slot : sim.raceCarSlots)
            slot = -1;
        sim.raceCarSlots[0] = 10;
        sim.raceCarSlots[1] = 11;
        arena.Init(memory.Base(), 1u << 16);
        input.bodyEntries = bodyEntries;
        input.bodyTransforms = transforms;
        input.bodyCount = VehicleSimWorld::kEntryCount;
        input.entryMainBodies = bodyEntries; // body k is entry k's main body
    }
    VehicleContactManifold& Add(uint16_t a, uint16_t b, Vector4 normal, Vector4 relativeVelocity)
    {
        VehicleContactManifold m;
        m.pointA = {1.0f, 0.0f, 0.0f, 0.25f};
        m.pointB = {2.0f, 0.0f, 0.0f, 0.5f};
        m.normal = normal;
        m.relativeVelocity = relativeVelocity;
        m.bodyA = a;
        m.bodyB = b;
        m.active = 1;
        m.flags = 6;
        manifolds.push_back(m);
        return manifolds.back();
    }
    // The manifolds and world contacts built so far become the step's input.
    void Publish()
    {
        input.manifolds = manifolds.data();
        input.manifoldCount = uint32_t(manifolds.size());
        input.raceCarWorldContacts = raceCarWorld.data();
        input.raceCarWorldContactCount = uint32_t(raceCarWorld.size());
        input.otherWorldContacts = otherWorld.data();
        input.otherWorldContactCount = uint32_t(otherWorld.size());
    }

    loader_test::LowBlock memory{1u << 16};
    LinearArena arena;
    VehicleEntry entries[VehicleSimWorld::kEntryCount];
    VehicleSimWorld sim;
    int16_t bodyEntries[VehicleSimWorld::kEntryCount] = {};
    Matrix44 transforms[VehicleSimWorld::kEntryCount] = {};
    std::vector<VehicleContactManifold> manifolds;
    std::vector<WorldContact> raceCarWorld;
    std::vector<WorldContact> otherWorld;
    VehicleContactInput input;
};
