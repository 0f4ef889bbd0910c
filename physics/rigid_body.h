#pragma once
// The state of one simulated rigid body. Every field is a four-lane vector, and several keep a
// second quantity in lane w so one aligned load brings both: mass rides in force.w, inverse mass
// in torque.w. A physics world keeps its bodies in one array at 256 bytes apiece.
#include "core/math/vector.h"

#include <cstddef>
#include <cstdint>

namespace ko::physics
{
class FixedPool;
}

class alignas(16) RigidBody
{
public:
    KoMathVPU::Vector4 force{};           // xyz accumulator; w mass
    KoMathVPU::Vector4 torque{};          // xyz accumulator; w inverse mass
    KoMathVPU::Vector4 linearImpulse{};   // xyz accumulator; w vertical acceleration
    KoMathVPU::Vector4 angularImpulse{};  // xyz accumulator; w rest time
    KoMathVPU::Vector4 linearVelocity{};  // xyz m/s; w speed limit
    KoMathVPU::Vector4 angularVelocity{}; // xyz rad/s; w speed limit
    KoMathVPU::Vector4 axisX{};           // body axes in world coordinates
    KoMathVPU::Vector4 axisY{};
    KoMathVPU::Vector4 axisZ{};
    KoMathVPU::Vector4 position{};               // world position of the body origin
    KoMathVPU::Vector4 worldInverseInertia[3]{}; // rows
    KoMathVPU::Vector4 localInverseInertia{};    // xyz diagonal in the body frame
    KoMathVPU::Vector4 centreOfMass{};           // body coordinates
    uint32_t index = 0;
    uint8_t flags = 0; // bit 0 inactive; bits 1 and 2 further state

    static constexpr uint8_t kFlagInactive = 1u << 0;
    static constexpr uint8_t kFlagBit1 = 1u << 1;
    static constexpr uint8_t kFlagBit2 = 1u << 2;
    static constexpr float kLinearSpeedLimit = 447.04f;
    static constexpr float kAngularSpeedLimit = 1490.13f;

    // A body from the pool, reset; null when the pool is full.
    static RigidBody* AllocateAndReset(ko::physics::FixedPool& pool);

    // --- Set-up ---
    // Identity axes, zero position, velocities, inertia and accumulators (mass 0), the speed
    // limits, flag bits 0 to 2 clear.
    void Reset();
    // Accumulators zeroed, the pose, the inertia, the mass and gravity, zero velocities through
    // the limit test, flags 0 to 2 clear and the index; the limits and centreOfMass stay.
    void Init(uint32_t slot, const KoMathVPU::Matrix44& pose, const KoMathVPU::Vector4& localInertia,
              const KoMathVPU::Vector4& mass, const KoMathVPU::Vector4& gravity);
    // Inertia of a solid box of full edge lengths (x, y, z) and the body's mass.
    void SetBoxInertia(const KoMathVPU::Vector4& size);
    void SetTransform(const KoMathVPU::Matrix44& pose);
    void SetPose(const KoMathVPU::Matrix44& pose)
    {
        SetTransform(pose);
        UpdateWorldInverseInertia();
    }
    void SetCentreOfMass(const KoMathVPU::Vector4& c) { centreOfMass = c; }
    void SetLocalInverseInertia(const KoMathVPU::Vector4& v) { localInverseInertia = v; }
    void SetLocalInverseInertiaAndUpdate(const KoMathVPU::Vector4& v)
    {
        localInverseInertia = v;
        UpdateWorldInverseInertia();
    }
    // The two limits from the w lanes of the arguments.
    void SetSpeedLimits(const KoMathVPU::Vector4& linear, const KoMathVPU::Vector4& angular)
    {
        linearVelocity.w = linear.w;
        angularVelocity.w = angular.w;
    }
    void SetLinearVelocityRaw(const KoMathVPU::Vector4& v)
    {
        linearVelocity = KoMathVPU::Vector4SetXYZ(linearVelocity, v.x, v.y, v.z);
    }
    void SetAngularVelocityRaw(const KoMathVPU::Vector4& v)
    {
        angularVelocity = KoMathVPU::Vector4SetXYZ(angularVelocity, v.x, v.y, v.z);
    }
    void SetForce(const KoMathVPU::Vector4& v) { force = KoMathVPU::Vector4SetXYZ(force, v.x, v.y, v.z); }
    void SetTorque(const KoMathVPU::Vector4& v) { torque = KoMathVPU::Vector4SetXYZ(torque, v.x, v.y, v.z); }
    void SetLinearImpulse(const KoMathVPU::Vector4& v)
    {
        linearImpulse = KoMathVPU::Vector4SetXYZ(linearImpulse, v.x, v.y, v.z);
    }
    void SetAngularImpulse(const KoMathVPU::Vector4& v)
    {
        angularImpulse = KoMathVPU::Vector4SetXYZ(angularImpulse, v.x, v.y, v.z);
    }
    void SetRestTime(float seconds) { angularImpulse.w = seconds; }
    void SetInactive(bool on)
    {
        flags = static_cast<uint8_t>(on ? (flags | kFlagInactive) : (flags & ~kFlagInactive));
    }
    bool IsInactive() const { return (flags & kFlagInactive) != 0; }
    // False clears bit 0; true sets it, then stops both velocities and clears the accumulators.
    void SetInactiveAndStop(bool on);

    uint32_t GetIndex() const { return index; }
    KoMathVPU::Vector4 GetLinearSpeedLimit() const { return KoMathVPU::Vector4Splat(linearVelocity.w); }
    KoMathVPU::Vector4 GetAngularSpeedLimit() const { return KoMathVPU::Vector4Splat(angularVelocity.w); }

    // --- Velocities: a value whose length reaches the limit in lane w (NaN too) stores zero ---
    void SetLinearVelocity(const KoMathVPU::Vector4& v);
    void SetAngularVelocity(const KoMathVPU::Vector4& w);
    void AddLinearVelocity(const KoMathVPU::Vector4& dv);
    void AddAngularVelocity(const KoMathVPU::Vector4& dw);
    KoMathVPU::Vector4 GetLocalLinearVelocity() const;
    KoMathVPU::Vector4 GetLocalAngularVelocity() const;
    // v + w x (p - world centre of mass).
    KoMathVPU::Vector4 GetPointVelocity(const KoMathVPU::Vector4& p) const;
    // The velocity of a body-local point: v + w x R (l - centreOfMass).
    KoMathVPU::Vector4 GetLocalPointVelocity(const KoMathVPU::Vector4& l) const;

    // --- Frames ---
    // (axisX.d, axisY.d, axisZ.d, axisZ.d).
    KoMathVPU::Vector4 WorldToLocalDirection(const KoMathVPU::Vector4& d) const;
    KoMathVPU::Vector4 WorldToLocalPoint(const KoMathVPU::Vector4& p) const;
    KoMathVPU::Vector4 LocalToWorldPoint(const KoMathVPU::Vector4& p) const;
    KoMathVPU::Vector4 LocalToWorldDirection(const KoMathVPU::Vector4& d) const;

    // --- Accumulators and integration ---
    void AddLinearImpulse(const KoMathVPU::Vector4& j);
    void AddAngularImpulse(const KoMathVPU::Vector4& l);
    void AddImpulseAtPoint(const KoMathVPU::Vector4& j, const KoMathVPU::Vector4& p);
    // force += f, torque += r x f with r = p - world centre of mass; w lanes kept.
    void AddForceAtPoint(const KoMathVPU::Vector4& f, const KoMathVPU::Vector4& p);
    // (j, r x j) without applying them.
    void GetImpulsePairAtPoint(const KoMathVPU::Vector4& j, const KoMathVPU::Vector4& p,
                               KoMathVPU::Vector4* linear, KoMathVPU::Vector4* angular) const;
    // One Coulomb friction impulse at a contact point against its sliding, with the contact's
    // accumulated normal impulse as the load: the point sticks when |load * static| is above
    // the impulse that stops it, else the kinetic impulse, never more than that.
    void ApplyContactFriction(const KoMathVPU::Vector4& n, const KoMathVPU::Vector4& p,
                              const KoMathVPU::Vector4& normalImpulse,
                              const KoMathVPU::Vector4& staticCoefficient,
                              const KoMathVPU::Vector4& kineticCoefficient, const KoMathVPU::Vector4& dt);
    // The impulse given in body axes.
    void AddLocalImpulseAtPoint(const KoMathVPU::Vector4& jLocal, const KoMathVPU::Vector4& p);
    void IntegrateAccumulators(const KoMathVPU::Vector4& dt);
    // xyz of the four accumulators zeroed, their w lanes kept.
    void ClearAccumulators();
    // W = A^T diag(localInverseInertia) A, A the axis rows.
    void UpdateWorldInverseInertia();
    // Per body axis (1 - d)^(60 dt); nothing for a step within 2^-23 in every lane.
    void DampAngularVelocity(const KoMathVPU::Vector4& damping, const KoMathVPU::Vector4& dt);
    // Frame-rate independent damping of the whole velocity: v (1 - k.x)^(60 dt.x).
    void DampLinearVelocity(const KoMathVPU::Vector4& damping, const KoMathVPU::Vector4& dt);
    void DampAngularVelocityUniform(const KoMathVPU::Vector4& damping, const KoMathVPU::Vector4& dt);
    // The three axis rows made orthonormal again (the position stays).
    void OrthonormaliseAxes();
    // First-order turn of the axes, re-orthonormalised, the centre of mass landing on c + v dt.
    void IntegratePose(const KoMathVPU::Vector4& dt);

    // --- Impulse queries ---
    KoMathVPU::Vector4 GetInverseMassAtPoint(const KoMathVPU::Vector4& p, const KoMathVPU::Vector4& n) const;
    KoMathVPU::Vector4 GetPointVelocityAfterImpulse(const KoMathVPU::Vector4& r,
                                                    const KoMathVPU::Vector4& j) const;
    KoMathVPU::Vector4 ComputeCollisionImpulse(const KoMathVPU::Vector4& p, const KoMathVPU::Vector4& n,
                                               const KoMathVPU::Vector4& e) const;
    KoMathVPU::Vector4 ComputeCollisionImpulseAndMass(const KoMathVPU::Vector4& p,
                                                      const KoMathVPU::Vector4& n,
                                                      const KoMathVPU::Vector4& e,
                                                      KoMathVPU::Vector4* k) const;
    KoMathVPU::Vector4 PredictPointPosition(const KoMathVPU::Vector4& p,
                                            const KoMathVPU::Vector4& step) const;
    KoMathVPU::Vector4 PredictLocalPointPosition(const KoMathVPU::Vector4& l,
                                                 const KoMathVPU::Vector4& step) const;
    // Coulomb friction at a contact point, into the accumulators.
    void ApplyFrictionImpulse(const KoMathVPU::Vector4& p, const KoMathVPU::Vector4& n,
                              const KoMathVPU::Vector4& mu);
    // The 4x4 transform with its position at the world centre of mass.
    KoMathVPU::Matrix44 GetCentreOfMassTransform() const;

    // Lane w of force takes the mass (lane w of the argument) and lane w of torque its
    // reciprocal, from the hardware estimate and two Newton steps. Lanes x, y, z are kept.
    void SetMass(const KoMathVPU::Vector4& mass);

    // Mass and inverse mass in all four lanes.
    KoMathVPU::Vector4 GetMass() const { return KoMathVPU::Vector4Splat(force.w); }
    KoMathVPU::Vector4 GetInverseMass() const { return KoMathVPU::Vector4Splat(torque.w); }

    void SetFlag1(bool on) { flags = static_cast<uint8_t>(on ? (flags | kFlagBit1) : (flags & ~kFlagBit1)); }
    void SetFlag2(bool on) { flags = static_cast<uint8_t>(on ? (flags | kFlagBit2) : (flags & ~kFlagBit2)); }
    bool TestFlagBit1() const { return (flags & kFlagBit1) != 0; }
    bool TestFlagBit2() const { return (flags & kFlagBit2) != 0; }

    // centreOfMass mapped through the axes and position.
    KoMathVPU::Vector4 GetWorldCentreOfMass() const;

    // A direction turned by the angular velocity over one step and made unit length again:
    // w = angularVelocity * step, out = normalise(direction - direction x w).
    void PredictDirection(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& direction,
                          const KoMathVPU::Vector4& step) const;

    // W * v with W the world inverse inertia rows.
    __m128 ApplyWorldInverseInertia(__m128 v) const;
};

static_assert(sizeof(RigidBody) == 256);
static_assert(offsetof(RigidBody, torque) == 16);
static_assert(offsetof(RigidBody, angularVelocity) == 80);
static_assert(offsetof(RigidBody, position) == 144);
static_assert(offsetof(RigidBody, worldInverseInertia) == 160);
static_assert(offsetof(RigidBody, centreOfMass) == 224);
static_assert(offsetof(RigidBody, index) == 240);
static_assert(offsetof(RigidBody, flags) == 244);
