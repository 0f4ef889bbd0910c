#pragma once
// Joint kinds beside the four wheel lists: a ball joint, a two-direction (slider) joint, the
// angular set-up and alignment kernels, and the type-6 composite that chains a ball joint with
// the alignment. They keep the wheel joints' conventions: the kernel signature (joint, body A,
// body B, dt, 1/dt), impulses through the accumulators, both bodies integrated at once. No pass
// of the island solver runs them.
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "physics/joints.h"

class RigidBody;

// Two anchors, one on each body, held together.
struct alignas(16) BallJoint
{
    static constexpr uint32_t kType = 2;

    Joint header;
    KoMathVPU::Vector4 anchorA; // in body A's frame
    KoMathVPU::Vector4 anchorB; // in body B's frame

    void Init();
    // Both anchors from one world point.
    void Set(const RigidBody& bodyA, const RigidBody& bodyB, int32_t a, int32_t b,
             const KoMathVPU::Vector4& worldPoint, int16_t identifier);
    // Pulls the anchors' predicted positions together over the step.
    static void SolveVelocity(BallJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                              const KoMathVPU::Vector4& invDt);
    // Removes the anchors' relative velocity.
    static void SolveSubStep(BallJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                             const KoMathVPU::Vector4& invDt);
};

// Body B's axle (x axis) held square to both A's up (y) and forward (z) axes, so that it stays
// along A's x axis: two angle joints in one record, the second angle measured from pi/2 off.
struct alignas(16) AngleJointPair
{
    Joint header;
    KoMathVPU::Vector4 target;  // pi/2 in every lane
    KoMathVPU::Vector4 applied; // w adds up the angular impulse the sub-steps applied

    // Bodies and id; target pi/2, nothing applied.
    void Set(int32_t a, int32_t b, int16_t identifier);
    // Each predicted angle's error against the target taken out over the step.
    static void SolveVelocity(AngleJointPair& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                              const KoMathVPU::Vector4& invDt);
    // The relative angular velocity about both correction axes removed.
    static void SolveSubStep(AngleJointPair& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                             const KoMathVPU::Vector4& invDt);
};

// An anchor and an offset point on body A: body B's anchor is held on the line through them, free
// along it. The two reference frames are the rows across the line and their transpose.
struct alignas(16) TwoAxisJoint
{
    Joint header;
    KoMathVPU::Vector4 worldAnchor;  // from A
    KoMathVPU::Vector4 worldAnchorB; // the same anchor carried by B
    KoMathVPU::Vector4 worldOffset;  // anchor + offset, from A
    KoMathVPU::Vector4 anchorA;
    KoMathVPU::Vector4 anchorB;
    KoMathVPU::Vector4 offsetA;
    KoMathVPU::Vector4 payload;
    KoMathVPU::Vector4 frame[3];     // two rows across the line, then (0, 0, 0, 1)
    KoMathVPU::Vector4 transpose[3]; // of frame

    void Init();
    void Set(const RigidBody& bodyA, const RigidBody& bodyB, int32_t a, int32_t b,
             const KoMathVPU::Vector4& anchor, const KoMathVPU::Vector4& offset, int16_t identifier);
    // The rows across d = world offset - world anchor, with (1, 0, 0) as the helper axis, or
    // (0, 1, 0) when |d.x| > 0.999; stored with their transpose and copied to rows.
    static void BuildFrame(TwoAxisJoint& j, KoMathVPU::Vector4 (&rows)[3]);
    // Predicted B anchor minus predicted A anchor over the step.
    static void GetPredictedSeparation(const TwoAxisJoint& j, KoMathVPU::Vector4& out, const RigidBody& a,
                                       const RigidBody& b, const KoMathVPU::Vector4& step);
    static void RefreshWorldPoints(TwoAxisJoint& j, const RigidBody& a, const RigidBody& b);
    // The predicted separation's two components across the line, pulled to zero.
    static void SolveVelocity(TwoAxisJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                              const KoMathVPU::Vector4& invDt);
    // The anchors' relative velocity across the line removed; the rows are rebuilt first when the
    // line has turned away from them (its direction within 0.999 of theirs no longer).
    static void SolveSubStep(TwoAxisJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                             const KoMathVPU::Vector4& invDt);
};
static_assert(sizeof(TwoAxisJoint) == 224);

// The angular part of the composite: an axis on body A kept along body B's z axis. The matrix is
// (W_A + W_B)^-1; lane x of the accumulator switches the alignment on, lane w adds up the impulse
// it applied.
struct alignas(16) AngularAlignment
{
    KoMathVPU::Vector4 matrix[3];
    KoMathVPU::Vector4 accumulator;

    // The matrix of the two bodies' current inertia.
    static void SetUp(AngularAlignment& j, const RigidBody& a, const RigidBody& b);
    // The same, with the accumulator cleared.
    static void SetUpAndClear(AngularAlignment& j, const RigidBody& a, const RigidBody& b);
    // n = (A's rotation of axisA) x B.axisZ; nothing when |n| < 2^-23 or the accumulator is off;
    // otherwise the relative angular velocity about n/|n| removed through the stored matrix.
    static void Align(AngularAlignment& j, const KoMathVPU::Vector4& axisA, RigidBody& a, RigidBody& b,
                      const KoMathVPU::Vector4& dt);
    // The position form: both axes advanced over the step and the angle between them taken out
    // over it, through the stored matrix; the same conditions for doing nothing as Align.
    static void AlignPredicted(AngularAlignment& j, const KoMathVPU::Vector4& axisA, RigidBody& a,
                               RigidBody& b, const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& invDt);
};

// A turn limit about an axis on body A: the signed angle from A's reference direction to B's,
// about the axis, kept within [lower, upper]. Both references are taken from one world direction
// at set-up, so the angle starts at 0. The matrix is (W_A + W_B)^-1, as for the alignment.
struct alignas(16) AngleLimit
{
    KoMathVPU::Vector4 matrix[3];
    KoMathVPU::Vector4 axisA;      // unit, in body A's frame
    KoMathVPU::Vector4 referenceA; // in body A's frame, across the axis
    KoMathVPU::Vector4 referenceB; // in body B's frame
    KoMathVPU::Vector4 limits;     // x lower, y upper, z the angle last measured, w impulse applied

    // The axis and reference are world directions; nothing applied, the matrix of the bodies now.
    void Set(const RigidBody& a, const RigidBody& b, const KoMathVPU::Vector4& worldAxis,
             const KoMathVPU::Vector4& worldReference, float lower, float upper);
    static void SetUp(AngleLimit& j, const RigidBody& a, const RigidBody& b);
    // The angle of the bodies as they stand, in (-pi, pi].
    static float MeasureAngle(const AngleLimit& j, const RigidBody& a, const RigidBody& b);
    // The angle predicted over the step, when past a limit by more than 2^-23, brought back to
    // that limit over the step; the predicted angle is measured again afterwards.
    static void SolveVelocity(AngleLimit& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                              const KoMathVPU::Vector4& invDt);
    // Past a limit by more than 2^-23, the relative turn about the axis that would take it
    // further past is removed; the angle is measured again afterwards.
    static void SolveSubStep(AngleLimit& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                             const KoMathVPU::Vector4& invDt);
};
static_assert(sizeof(AngleLimit) == 112);

// Type 6: the primary record with its body-A direction, a ball joint 128 bytes in, and the
// angular alignment 304 bytes in.
struct alignas(16) BallAlignJoint
{
    static constexpr uint32_t kType = 6;

    Joint header;
    KoMathVPU::Vector4 axisA; // in body A's frame
    uint8_t spare0[96];
    BallJoint ball;
    uint8_t spare1[128];
    AngularAlignment alignment;

    // Primary type 6, the ball part type 2, both without bodies and ids, bit 0 clear; the eight
    // words at 304 cleared.
    void Init();
    // Bodies and id in both records, the ball's anchors at the world point, the body-A direction
    // from a world one, and the three vectors at 304, 320 and 336.
    void Set(const RigidBody& bodyA, const RigidBody& bodyB, int32_t a, int32_t b,
             const KoMathVPU::Vector4& worldPoint, const KoMathVPU::Vector4& worldDirection,
             const KoMathVPU::Vector4& v0, const KoMathVPU::Vector4& v1, const KoMathVPU::Vector4& v2,
             int16_t identifier);
    // The ball joint's kernel, then the alignment's set-up and alignment on the record itself.
    static void SolveVelocity(BallAlignJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                              const KoMathVPU::Vector4& invDt);
    static void SolveSubStep(BallAlignJoint& j, RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                             const KoMathVPU::Vector4& invDt);
};
static_assert(offsetof(BallAlignJoint, ball) == 128 && offsetof(BallAlignJoint, alignment) == 304);
static_assert(offsetof(BallAlignJoint, alignment.matrix[1]) == 320 &&
              offsetof(BallAlignJoint, alignment.matrix[2]) == 336);
