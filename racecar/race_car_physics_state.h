#pragma once
// The snapshot of one race car's motion that peers exchange and the network extrapolation
// buffers: chassis transform and velocities, and in a full state the wheels, the drive state and
// the vehicle flags.
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

class BitStream;
class RaceCarPhysicsObject;
class SystemModule;

struct WheelNetState
{
    float suspensionFraction; // 0 at the travel's first end point, 1 at its second
    float suspensionSpeed;    // along the unit suspension direction, relative to the chassis
    float spinRate;           // about the wheel's axle (its first orientation row)
    float steerAngle;         // held by the wheel's joint
};

struct RaceCarPhysicsState
{
    static constexpr float kBlendFactor = 0.15f;

    uint64_t time;                 // simulation-clock microseconds
    uint8_t full;                  // wheels, driveState, flags and countdownActive are valid
    KoMathVPU::Matrix44 transform; // rows right, up, forward, then the position
    KoMathVPU::Vector4 linearVelocity;
    KoMathVPU::Vector4 angularVelocity;
    WheelNetState wheels[4];
    uint8_t inactive;    // the vehicle is parked out of the simulation
    uint32_t driveState; // 0 drivable, 1..6 the kind of wreck
    uint8_t flags[6];    // the vehicle's flag bytes B, C, D, A, F, E
    uint8_t countdownActive;

    // Identity orientation, everything else zero.
    void Reset();
    // The vehicle's motion at `time`: the chassis body, the active body's inactive bit and, when
    // full, the wheels, the drive state, the flag bytes and the countdown. Built with the vehicle
    // code, which links the race cars' state.
    void Capture(const RaceCarPhysicsObject& vehicle, uint64_t time, bool full);
    // Puts the state on the vehicle: the chassis first; a full state also places the wheels and
    // sets the drive state and flags, a non-full one carries the wheels rigidly with the chassis.
    void ApplyToVehicle(RaceCarPhysicsObject& vehicle) const;
    // Integrates the transform by microseconds with the state's own velocities and moves `time`
    // on by as much.
    void AdvanceBy(uint64_t microseconds);
    // Both directions of the stream. Writing removes the system module's network offset from the
    // time stamp on the wire only; reading adds the reader's offset. No system module: no offset.
    void Serialise(BitStream& stream, const SystemModule* system);
};

// current moves f of the way toward target: transform, velocities, wheel fractions and steering;
// the rest is copied. current stays full only when both are.
void Blend(RaceCarPhysicsState& current, const RaceCarPhysicsState& target, float f);

// First-order step: each orientation row r becomes r - r x (angularVelocity dt), the position
// moves by linearVelocity dt, then the rows are orthonormalised.
KoMathVPU::Matrix44 IntegrateTransform(const KoMathVPU::Matrix44& transform,
                                       const KoMathVPU::Vector4& linearVelocity,
                                       const KoMathVPU::Vector4& angularVelocity, float dt);

// Rigid-transform interpolation from `from` toward `to` by factor: the rotation about the
// relative rotation's axis, the position along the straight line; `to` itself from factor 1.
KoMathVPU::Matrix44 InterpolateRigidTransform(const KoMathVPU::Matrix44& from, const KoMathVPU::Matrix44& to,
                                              float factor);

// An update received for a remote car, as the race cars post it into the vehicle world's
// remote-state list: {0, 0, car, the state}.
struct RemoteCarStateRecord
{
    uint32_t id = 0;
    uint32_t zero = 0;
    int32_t car = -1;
    RaceCarPhysicsState state;
};
static_assert(offsetof(RemoteCarStateRecord, car) == 8 && offsetof(RemoteCarStateRecord, state) == 16);
