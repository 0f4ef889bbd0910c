#pragma once
#include <cstdint>

#include "core/math/vector.h"

class RigidBody;
struct BodyContactSet;
struct VehicleContactSet;
struct PairContactSet;
struct IslandRecord;
namespace ko::physics
{
class TypedPool;
}

// What one solving thread needs to advance an island by one step: the body array, the contact
// sets of the frame, the two joint pools and the solver's values. The main thread's lives on its
// stack, the solver job's in its scratch buffer; it lives for one frame.
struct SolverContext
{
    RigidBody* bodies = nullptr;
    uint32_t bodyCount = 0;
    BodyContactSet* bodySets = nullptr;
    uint32_t bodySetCount = 0;
    VehicleContactSet* vehicleSets = nullptr;
    uint32_t vehicleSetCount = 0;
    void* chassisSets = nullptr;
    uint32_t chassisSetCount = 0;
    PairContactSet* pairSets = nullptr;
    uint32_t pairSetCount = 0;
    const ko::physics::TypedPool* jointsA = nullptr;
    const ko::physics::TypedPool* jointsB = nullptr;
    int32_t velocityPasses = 1;
    int32_t restitutionSubSteps = 1;
    uint8_t runVelocityPasses = 1;
    KoMathVPU::Vector4 dt{};
    KoMathVPU::Vector4 invDt{};
    KoMathVPU::Vector4 restTime{};
    KoMathVPU::Vector4 linearRestSpeed{};
    KoMathVPU::Vector4 angularRestSpeed{};
    const uint16_t* indexArea = nullptr;

    // The body of an index inside the array, or null.
    RigidBody* GetBody(int32_t index) const;
    // The joint record of pool A's slot, or null.
    void* GetJointA(int32_t slot) const;
};
