#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/math/vector.h"
#include "physics/body_contact_set.h"
#include "physics/tyre_records.h"

class RigidBody;

// A wheel on the ground. The rows are the wheel body's (A's) contacts with fixed geometry and
// body B is the chassis the wheel hangs from. The ground pushes the wheel through its centre,
// the change of the wheel's speed along the suspension reaches the chassis as a force at the
// mount, restitution uses the wheel's mass and linear velocity alone, and the finish turns the
// tyre's slip into forces on both bodies.
struct alignas(16) ChassisContactSet : BodyContactSet
{
    // Wheel numbers: the main body, wheels 1 to 4, and any other body.
    static constexpr uint8_t kMainBodyWheel = 0;
    static constexpr uint8_t kOtherWheel = 5;
    static constexpr uint32_t kWheelRecords = 5;

    KoMathVPU::Vector4 mountPoint; // xyz the suspension mount in B's coordinates; w the transfer c
    KoMathVPU::Vector4 wheelVelocity;
    KoMathVPU::Vector4 chassisVelocity;
    KoMathVPU::Vector4 chassisSpin;
    TyreStatus tyreStatus;
    TyreState tyreState;
    TyreContactRecord tyreContact;
    int16_t chassisBodyIndex;
    uint8_t useTyreModel;
    // The wheel number given at set-up.
    uint8_t wheelNumber;
    // The rows the set may hold where it was laid out (at most 255).
    uint8_t rowLimit;
    // The contact summary of the last finish: xyz the normal, w the load.
    KoMathVPU::Vector4 result;

    // The one-body header over the rows, no tyre model, the status cleared, the tyre state reset,
    // the contact record cleared, the mount and the result zero, the wheel number stored.
    void Init(ContactRow* rowArray, uint32_t bodyIndex, const KoMathVPU::Vector4& restitutionSource,
              const KoMathVPU::Vector4& staticSource, const KoMathVPU::Vector4& kineticSource, uint8_t wheel,
              uint32_t rowCapacity = kMaxRows);
    // A row of the wheel unless it clearly separates (0.01 in front of the plane and moving
    // away); false when skipped or when the set is full.
    bool AddRow(const RigidBody& wheel, const KoMathVPU::Vector4& normal, const KoMathVPU::Vector4& target,
                const KoMathVPU::Vector4& localPoint, const KoMathVPU::Vector4& flagsSource);

    void Prepare(const RigidBody& wheel, const RigidBody& chassis);
    void SolvePenetration(RigidBody& wheel, RigidBody& chassis, const KoMathVPU::Vector4& dt,
                          const KoMathVPU::Vector4& invDt);
    // Every row's effective mass refreshed; the three velocities saved at prepare restored.
    void Summarise(RigidBody& wheel, RigidBody& chassis);
    void SolveRestitution(RigidBody& wheel, const KoMathVPU::Vector4& dt);
    // The finish with the tyre model. loadFactor turns the summed normal impulses into the load.
    void ApplyWheelForces(RigidBody& wheel, RigidBody& chassis, const KoMathVPU::Vector4& dt,
                          float loadFactor);
    // The finish without it: Coulomb friction against the sliding at the contact.
    void ApplyWheelFriction(RigidBody& wheel, RigidBody& chassis, const KoMathVPU::Vector4& dt,
                            float loadFactor);
    // ApplyWheelForces or ApplyWheelFriction by useTyreModel.
    void Finish(RigidBody& wheel, RigidBody& chassis, const KoMathVPU::Vector4& dt, float loadFactor);

    // The contact summary: false when there is no contact normal.
    bool SummariseContact(const RigidBody& wheel, float loadFactor, KoMathVPU::Vector4* point,
                          KoMathVPU::Vector4* normal, float* load) const;
    // The same, kept in result for the vehicle code.
    bool SummariseContactIntoResult(const RigidBody& wheel, float loadFactor, KoMathVPU::Vector4* point,
                                    KoMathVPU::Vector4* normal, float* load);
};
// The wheel's fields follow the one-body header with no gap: a header of whole 16-byte lanes
// leaves none before the first vector. A derived set is not standard-layout, so the exact offset
// is measured on a real set by the tests.
static_assert(std::is_standard_layout_v<BodyContactSet> &&
              sizeof(BodyContactSet) % alignof(KoMathVPU::Vector4) == 0 && alignof(KoMathVPU::Vector4) == 16);

// The stride of the chassis sets in the island manager's area.
constexpr uint32_t kChassisContactSetStride = uint32_t((sizeof(ChassisContactSet) + 127) / 128 * 128);
static_assert(kChassisContactSetStride <= 1536 * 2, "a chassis set fits its widened stride");
