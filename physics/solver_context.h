#pragma once
#include <cstdint>

#include "core/math/vector.h"

class RigidBody;
struct BodyContactSet;
struct VehicleContactSet;
struct ChassisContactSet;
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
    ChassisContactSet* chassisSets = nullptr;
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

    // The saved velocity of a speed limit that the velocity passes may not reach: 447.04 / 60
    // per step of 1/60 s, scaled by 1/dt.
    static constexpr float kPassSpeedLimitPerInvDt = 7.4506669f;
    // Islands of more bodies than this are solved on the main thread.
    static constexpr uint32_t kJobIslandBodies = 15;

    // The body of an index inside the array, or null.
    RigidBody* GetBody(int32_t index) const;
    // The joint record of pool A's (B's) slot, or null.
    void* GetJointA(int32_t slot) const;
    void* GetJointB(int32_t slot) const;

    // One step of the island: penetrations removed by moving the bodies, velocities restored,
    // then restitution, joints, gravity and friction, and the rest test. The two arrays hold the
    // saved velocities of up to capacity moving bodies; an island with more is not solved.
    bool SolveIsland(const IslandRecord& island, KoMathVPU::Vector4* savedLinear,
                     KoMathVPU::Vector4* savedAngular, uint32_t capacity) const;

    // Island constraint kinds of the second pool's point and three-body joints (pool kind + 17);
    // the axis joints (18) are not solved.
    static constexpr uint32_t kPointJointKind = 17;
    static constexpr uint32_t kThreeBodyJointKind = 19;

private:
    template <class J, class F>
    void ForEachSecondPoolJoint(const IslandRecord& island, uint32_t kind, F&& f) const;
    void SolveSecondPoolRows(const IslandRecord& island, const KoMathVPU::Vector4& subDt,
                             const KoMathVPU::Vector4& invSubDt) const;
    template <class F> void ForEachBody(const IslandRecord& island, F&& f) const;
    void SetJointsInactive(const IslandRecord& island, bool inactive) const;
};
