#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "physics/joints.h"

class RigidBody;

// The joints of the island manager's second pool, solved by rows of their own once per
// restitution sub-step: the point joint that springs and damps a wheel's suspension (kind 17),
// an axis joint that is set up but never solved (kind 18) and a three-body joint (kind 19).
// Every row integrates its bodies over the sub-step before the next row runs.

// Pool kind 0: a spring and a damper between an anchor on each body.
struct alignas(16) PointJoint
{
    static constexpr uint32_t kPoolKind = 0;
    static constexpr uint32_t kType = 0;

    Joint header;
    KoMathVPU::Vector4 parameters; // rest length L, stiffness s, damping while parting, preload
    KoMathVPU::Vector4 anchorA;    // in A's coordinates; w the damping while closing
    KoMathVPU::Vector4 anchorB;    // in B's coordinates; w the accumulator of an axis joint
    KoMathVPU::Vector4 axis;       // zero: along the line between the anchors

    void Init();
    void Set(const RigidBody& a, const RigidBody& b, int32_t ia, int32_t ib,
             const KoMathVPU::Vector4& worldAnchorA, const KoMathVPU::Vector4& worldAnchorB,
             const KoMathVPU::Vector4& springParameters, float closingDamping,
             const KoMathVPU::Vector4& workAxis, int16_t identifier);

    // The damper: the relative speed along the joint eased toward zero, never reversed.
    static void SolveFirstRow(PointJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& subDt,
                              const KoMathVPU::Vector4& invSubDt, const KoMathVPU::Vector4& dt,
                              const KoMathVPU::Vector4& invDt);
    // The spring: -0.5 s (l - L) subDt along the joint; nothing at the rest length.
    static void SolveSecondRow(PointJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& subDt,
                               const KoMathVPU::Vector4& invSubDt, const KoMathVPU::Vector4& dt,
                               const KoMathVPU::Vector4& invDt);
};

// Pool kind 1: a direction on A and the creator's vectors; never solved.
struct alignas(16) AxisJoint
{
    static constexpr uint32_t kPoolKind = 1;
    static constexpr uint32_t kType = 0;

    Joint header;
    KoMathVPU::Vector4 direction; // in A's coordinates
    KoMathVPU::Vector4 first;
    KoMathVPU::Vector4 second;

    void Init();
    void Set(const RigidBody& a, int32_t ia, int32_t ib, const KoMathVPU::Vector4& worldDirection,
             const KoMathVPU::Vector4& firstVector, const KoMathVPU::Vector4& secondVector,
             int16_t identifier);
    // A pair impulse along the joint's axis that stops the bodies' relative motion along it,
    // then both bodies integrated.
    static void SolveRow(AxisJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& subDt);
};

// Pool kind 2: bodies A and B held within an elevation band seen from body C.
struct alignas(16) ThreeBodyJoint
{
    static constexpr uint32_t kPoolKind = 2;
    static constexpr uint32_t kType = 2;
    static constexpr float kDegreesPerRadian = 57.29578f;

    Joint header;
    uint16_t bodyC;
    uint8_t spare[14];
    KoMathVPU::Vector4 lowerAngles; // degrees
    KoMathVPU::Vector4 upperAngles; // degrees

    void Init();
    void Set(int32_t ia, int32_t ib, int32_t ic, const KoMathVPU::Vector4& lowerRadians,
             const KoMathVPU::Vector4& upperRadians, int16_t identifier);
    void SetAngles(const KoMathVPU::Vector4& lowerRadians, const KoMathVPU::Vector4& upperRadians);
    // Each of A and B seen from C above or below the band stops moving further out of it.
    static void SolveRow(ThreeBodyJoint& j, RigidBody& a, RigidBody& b, RigidBody& c,
                         const KoMathVPU::Vector4& subDt, const KoMathVPU::Vector4& invSubDt,
                         const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& invDt);
};
static_assert(sizeof(PointJoint) <= 128 && sizeof(AxisJoint) <= 128 && sizeof(ThreeBodyJoint) <= 128);
static_assert(offsetof(ThreeBodyJoint, bodyC) == 16);
