#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

class RigidBody;
struct IslandRecord;
struct SolverContext;
namespace ko::physics
{
class TypedPool;
}

// The joints that hold a car's wheels to its chassis. Each record starts with the same 16-byte
// header; the solver walks an island's four joint lists once per pass and each list has its
// own kernel per pass. Body A is the chassis, body B the wheel; every impulse goes through the
// bodies' accumulators and is integrated at once.

// The first 16 bytes of every joint record.
struct Joint
{
    static constexpr uint8_t kFlagInactive = 1u << 0;
    static constexpr uint32_t kTypeTwoAxis = 0;
    static constexpr uint32_t kTypePointPair = 1;
    static constexpr uint32_t kTypeAngle = 4;
    static constexpr uint32_t kTypeAxisPair = 5;
    static constexpr uint32_t kTypeCamberStrut = 7;
    static constexpr uint32_t kTypeAnchorAxis = 8;
    static constexpr uint32_t kTypeBase = 9;

    uint32_t type;
    int32_t bodyA;
    int32_t bodyB;
    uint8_t flags;
    uint8_t spare;
    int16_t id;

    // Type 9, no bodies, id -1, bit 0 clear (bits 1-7 kept); returns -1.
    int32_t Reset();
    void SetBodies(int32_t a, int32_t b, int16_t identifier)
    {
        bodyA = a;
        bodyB = b;
        id = identifier;
    }
    bool IsInactive() const { return (flags & kFlagInactive) != 0; }
    // The point pair 256 bytes into a composite record, refreshed from body A.
    static void RefreshEmbeddedPointPair(Joint& joint, RigidBody& a, RigidBody& b,
                                         const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& invDt);
};
static_assert(sizeof(Joint) == 16);
static_assert(offsetof(Joint, flags) == 12 && offsetof(Joint, id) == 14);

// Two points fixed on body A: body B's origin slides on the segment between them, held at both
// ends.
struct alignas(16) PointPairJoint
{
    Joint header;
    KoMathVPU::Vector4 worldPoint1;
    KoMathVPU::Vector4 worldPoint2; // w the sliding speed along the strut at prepare
    KoMathVPU::Vector4 direction;
    KoMathVPU::Vector4 localPoint1;
    KoMathVPU::Vector4 localPoint2;
    KoMathVPU::Vector4 endStopMask; // all ones when the last velocity pass found B past an end

    void Init();
    // Both points taken on one body.
    void Set(const RigidBody& body, int32_t a, int32_t b, const KoMathVPU::Vector4& point1,
             const KoMathVPU::Vector4& point2, int16_t identifier);
    // A record of the pool's point-pair kind, initialised; null when the kind is full.
    static PointPairJoint* Allocate(ko::physics::TypedPool& pool);

    static void Prepare(PointPairJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                        const KoMathVPU::Vector4& invDt);
    static void SolveVelocity(PointPairJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                              const KoMathVPU::Vector4& invDt);
    static void RefreshWorldPoints(PointPairJoint& j, RigidBody& a, RigidBody& b,
                                   const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& invDt);
    static void SolveSubStep(PointPairJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                             const KoMathVPU::Vector4& invDt);
};

// Holds the angle between A's up axis and B's axle at the target.
struct alignas(16) AngleJoint
{
    static constexpr float kRightAngle = 1.5707964f;

    Joint header;
    KoMathVPU::Vector4 target;

    void Init();
    void Set(int32_t a, int32_t b, int16_t identifier);

    static void SolveVelocity(AngleJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                              const KoMathVPU::Vector4& invDt);
    static void SolveSubStep(AngleJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                             const KoMathVPU::Vector4& invDt);
};

// The steered axle: B's axle is aimed along direction 1 turned about direction 2 (both on A) by
// the steering angle; the wheel's spin is kept in the joint and given back after the pose step.
struct alignas(16) AxisPairJoint
{
    Joint header;
    KoMathVPU::Vector4 inertia;   // the axis inertia in every lane
    KoMathVPU::Vector4 worldAxis; // direction 2 in world coordinates
    KoMathVPU::Vector4 direction1;
    KoMathVPU::Vector4 direction2;
    KoMathVPU::Vector4 parameter; // the steering angle in every lane
    KoMathVPU::Vector4 spin;      // the wheel's spin rate about its axle in every lane

    void Init();
    void Set(const RigidBody& body, int32_t a, int32_t b, const KoMathVPU::Vector4& worldDirection1,
             const KoMathVPU::Vector4& worldDirection2, int16_t identifier);
    void SetParameter(const KoMathVPU::Vector4& value) { parameter = value; }

    // The world axis and k = a^T (W_A + W_B)^-1 a.
    static void UpdateAxisInertia(AxisPairJoint& j, const RigidBody& a, const RigidBody& b);
    static void SolveVelocity(AxisPairJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                              const KoMathVPU::Vector4& invDt);
    static void PostStep(AxisPairJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                         const KoMathVPU::Vector4& invDt);
    static void SolveSubStep(AxisPairJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                             const KoMathVPU::Vector4& invDt);
};

// One anchor and one axis shared by two bodies.
struct alignas(16) AnchorAxisJoint
{
    Joint header;
    KoMathVPU::Vector4 anchorA;
    KoMathVPU::Vector4 anchorB;
    KoMathVPU::Vector4 axisA;
    KoMathVPU::Vector4 axisB;
    KoMathVPU::Vector4 fifth;
    KoMathVPU::Vector4 sixth;

    void Init();
    void Set(const RigidBody& bodyA, const RigidBody& bodyB, int32_t a, int32_t b,
             const KoMathVPU::Vector4& anchor, const KoMathVPU::Vector4& axis,
             const KoMathVPU::Vector4& fifthVector, const KoMathVPU::Vector4& sixthVector,
             const KoMathVPU::Vector4& axisScalar, const KoMathVPU::Vector4& anchorAScalar,
             const KoMathVPU::Vector4& anchorBScalar, int16_t identifier);
};

// An angle joint and a strut in one record, the angle target following the strut's travel: the
// wheel's camber, mirrored between the two sides of the car.
struct alignas(16) CamberStrutJoint
{
    // -2 degrees at strut end 1, none at end 2.
    static constexpr float kCamberAtEnd1 = -0.034906585f;
    static constexpr float kCamberAtEnd2 = 0.0f;

    Joint header;
    uint8_t spare0[112];
    AngleJoint angle;
    uint8_t spare1[96];
    PointPairJoint strut;
    uint8_t spare2[16];

    void Init();
    void Set(const RigidBody& body, int32_t a, int32_t b, const KoMathVPU::Vector4& point1,
             const KoMathVPU::Vector4& point2, int16_t identifier);
    // The camber at each end for the strut's side of the car.
    float GetCamberAtEnd1() const;
    float GetCamberAtEnd2() const;

    static void SolveVelocity(CamberStrutJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                              const KoMathVPU::Vector4& invDt);
    static void SolveSubStep(CamberStrutJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                             const KoMathVPU::Vector4& invDt);
};
static_assert(sizeof(PointPairJoint) <= 128 && sizeof(AngleJoint) <= 128 && sizeof(AxisPairJoint) <= 128);
static_assert(sizeof(AnchorAxisJoint) <= 128);
static_assert(offsetof(CamberStrutJoint, angle) == 128 && offsetof(CamberStrutJoint, strut) == 256);
static_assert(sizeof(CamberStrutJoint) == 384);

// k(n) = n . (W_A + W_B)^-1 . n, the inverse from cofactors over the determinant.
float JointAngularInertia(const RigidBody& a, const RigidBody& b, const KoMathVPU::Vector4& n);

// Walks one joint list of an island for one pass, in list order; an inactive joint, or one
// whose bodies are not in the body array, is skipped. The count is read again after each joint.
struct JointRunner
{
    enum class Pass
    {
        Prepare,
        Velocity,
        Summary,
        SubStep
    };
    static constexpr uint32_t kLists = 4;
    // The island constraint kind of each list: the pool kinds of the point pairs (1), angle
    // joints (4), axis pairs (5) and camber struts (7), plus one.
    static constexpr uint32_t kListKinds[kLists] = {2, 5, 6, 8};

    static void Run(Pass pass, uint32_t list, const SolverContext& context, const IslandRecord& island);
    // The four lists in order.
    static void RunAll(Pass pass, const SolverContext& context, const IslandRecord& island);
};
