#pragma once
// The state of one simulated rigid body. Every field is a four-lane vector, and several keep a
// second quantity in lane w so one aligned load brings both: mass rides in force.w, inverse mass
// in torque.w. A physics world keeps its bodies in one array at 256 bytes apiece.
#include "core/math/vector.h"

#include <cstddef>
#include <cstdint>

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
    void AdvanceDirection(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& direction,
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
