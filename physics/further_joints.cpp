/*
 * Solves constraints between two rigid bodies by sequential impulses. The velocity kernels predict
 * where anchors or directions will be after dt, divide the error by dt and apply the impulse that
 * closes it; the sub-step kernels work on the relative velocity the bodies have now. Linear
 * corrections go through FjPull and angular ones through FjApplyTurn, which give A an impulse and
 * B its negation and integrate both at once, so the next correction reads updated velocities.
 * Errors are taken as B minus A, so a positive correction moves A toward B. Body-frame anchors and
 * axes are recorded by the Set methods and must be in place before a kernel runs.
 */
#include "physics/further_joints.h"

#include <cmath>
#include <cstring>

#include "core/math/vpu.h"
#include "core/math/signed_angle.h"
#include "physics/contact_lanes.h"
#include "physics/rigid_body.h"

using ContactLanes::Dot;
using ContactLanes::Xyz;
using KoMathVPU::Load;
using KoMathVPU::ToVector4;
using KoMathVPU::Vector4;
using ko::math::vpu::Cross;

namespace
{
// Tests each component against the epsilon rather than the length. Callers return on a true result
// because FjUnit has no direction to find in a zero vector.
bool FjStill(const Vector4& v)
{
    return std::fabs(v.x) <= KoMathVPU::kEpsilon && std::fabs(v.y) <= KoMathVPU::kEpsilon &&
           std::fabs(v.z) <= KoMathVPU::kEpsilon;
}

// v over its length, the square-root estimate refined twice.
Vector4 FjUnit(const Vector4& v)
{
    // The caller must rule out a zero length first; nothing here guards the reciprocal square
    // root.
    const __m128 x = Load(Xyz(v));
    return ToVector4(_mm_mul_ps(x, KoMathVPU::ReciprocalSqrtRefined(KoMathVPU::Dot3(x, x))));
}

float FjReciprocal(float v)
{
    return _mm_cvtss_f32(KoMathVPU::ReciprocalRefined(_mm_set1_ps(v)));
}

void FjResetHeader(Joint& header, uint32_t type)
{
    // The type is written after Reset, so it stands whatever Reset leaves in that field.
    header.Reset();
    header.type = type;
}

// J to A at pa, -J to B at pb, both integrated.
void FjApplyLinear(RigidBody& a, RigidBody& b, const Vector4& impulse, const Vector4& pa, const Vector4& pb,
                   const Vector4& dt)
{
    a.AddImpulseAtPoint(impulse, pa);
    b.AddImpulseAtPoint(impulse * -1.0f, pb);
    a.IntegrateAccumulators(dt);
    b.IntegrateAccumulators(dt);
}

// The impulse that takes e out along its own direction: e / (kA + kB) at the two points.
void FjPull(RigidBody& a, RigidBody& b, const Vector4& e, const Vector4& pa, const Vector4& pb, float scale,
            const Vector4& dt)
{
    // Only the direction of e is normalised; the impulse uses e at full length, so its size
    // carries the error. scale turns e into a velocity: 1/dt for a position gap, 1 when e is
    // already a velocity. For two unit masses pulled through their centres with a gap of 0.5 and
    // 1/dt = 60, m = 1 / (1 + 1) = 0.5 and the impulse is 0.5 x 0.5 x 60 = 15 to each side.
    const Vector4 u = FjUnit(e);
    const float m = FjReciprocal(a.GetInverseMassAtPoint(pa, u).x + b.GetInverseMassAtPoint(pb, u).x);
    FjApplyLinear(a, b, Xyz(e) * (m * scale), pa, pb, dt);
}

// The rows' part of v: r0 (r0.v) + r1 (r1.v).
Vector4 FjAcross(const Vector4 (&rows)[3], const Vector4& v)
{
    // The third row is left out on purpose: only the two rows across the line constrain, and
    // whatever lies along the line drops out of the result.
    const float x = Dot(rows[0], v), y = Dot(rows[1], v);
    return (Xyz(rows[0]) * x) + (Xyz(rows[1]) * y);
}

// (W_A + W_B)^-1 from cofactors over the determinant, as rows.
void FjInverseInertia(Vector4 (&out)[3], const RigidBody& a, const RigidBody& b)
{
    // Worked example: two bodies with unit inverse inertia sum to a diagonal of 2, the diagonal
    // cofactors are 4, the determinant is 8, and the inverse has 0.5 on its diagonal.
    float m[3][3];
    for (int r = 0; r < 3; ++r)
    {
        const float* ra = &a.worldInverseInertia[r].x;
        const float* rb = &b.worldInverseInertia[r].x;
        for (int c = 0; c < 3; ++c)
            m[r][c] = ra[c] + rb[c];
    }
    // The alternating cofactor signs are folded into the order of the products, so no separate
    // negation is needed.
    const float c[3][3] = {
        {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
         m[1][0] * m[2][1] - m[1][1] * m[2][0]},
        {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
         m[0][1] * m[2][0] - m[0][0] * m[2][1]},
        {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2],
         m[0][0] * m[1][1] - m[0][1] * m[1][0]},
    };
    const float det = m[0][0] * c[0][0] + m[0][1] * c[0][1] + m[0][2] * c[0][2];
    // A zero determinant, as when neither body can turn, yields an all-zero matrix. FjTurnStored
    // then gets k = 0 and applies nothing instead of dividing by zero.
    const float inv = det != 0.0f ? 1.0f / det : 0.0f;
    // The inverse is the transposed cofactor matrix over the determinant.
    for (int r = 0; r < 3; ++r)
        out[r] = Vector4{c[0][r] * inv, c[1][r] * inv, c[2][r] * inv, 0.0f};
}
} // namespace

// --- Ball joint ----------------------------------------------------------------------------------

void BallJoint::Init()
{
    FjResetHeader(header, kType);
    anchorA = anchorB = Vector4{0, 0, 0, 0};
}

// The anchors are stored in each body's own frame, so they travel with the bodies, and any later
// difference between their world positions is the joint's error.
void BallJoint::Set(const RigidBody& bodyA, const RigidBody& bodyB, int32_t a, int32_t b,
                    const Vector4& worldPoint, int16_t identifier)
{
    header.SetBodies(a, b, identifier);
    anchorA = bodyA.WorldToLocalPoint(worldPoint);
    anchorB = bodyB.WorldToLocalPoint(worldPoint);
}

// Predicted rather than current positions are compared, so the error already contains the drift
// that the present velocities would cause during the step.
void BallJoint::SolveVelocity(BallJoint& j, RigidBody& a, RigidBody& b, const Vector4& dt,
                              const Vector4& invDt)
{
    const Vector4 pa = Xyz(a.PredictLocalPointPosition(j.anchorA, dt));
    const Vector4 pb = Xyz(b.PredictLocalPointPosition(j.anchorB, dt));
    const Vector4 e = pb - pa;
    if (FjStill(e))
        return;
    FjPull(a, b, e, pa, pb, invDt.x, dt);
}

// Works at the anchors' current positions and leaves any gap between them alone; closing it is
// SolveVelocity's part.
void BallJoint::SolveSubStep(BallJoint& j, RigidBody& a, RigidBody& b, const Vector4& dt, const Vector4&)
{
    const Vector4 pa = Xyz(a.LocalToWorldPoint(j.anchorA));
    const Vector4 pb = Xyz(b.LocalToWorldPoint(j.anchorB));
    const Vector4 w = Xyz(b.GetPointVelocity(pb) - a.GetPointVelocity(pa));
    if (FjStill(w))
        return;
    FjPull(a, b, w, pa, pb, 1.0f, dt);
}

// --- Angle pair ------------------------------------------------------------------------------------

namespace
{
// applied x n to A and its negation to B, both integrated; returns applied.
float FjApplyTurn(RigidBody& a, RigidBody& b, const Vector4& n, float applied, const Vector4& dt)
{
    // Equal and opposite angular impulses leave the pair's total angular momentum unchanged.
    const Vector4 l = n * applied;
    a.AddAngularImpulse(l);
    b.AddAngularImpulse(l * -1.0f);
    a.IntegrateAccumulators(dt);
    b.IntegrateAccumulators(dt);
    return applied;
}

// L = k(n) x amount x n to A and its negation to B, both integrated; returns k x amount.
float FjTurn(RigidBody& a, RigidBody& b, const Vector4& n, float amount, const Vector4& dt)
{
    // k is the pair's effective inertia about n, so amount is the wanted change in relative
    // angular velocity. For two unit bodies k = 1/2, and an amount of 2 becomes an impulse of 1 on
    // each.
    return FjApplyTurn(a, b, n, JointAngularInertia(a, b, n) * amount, dt);
}
} // namespace

void AngleJointPair::Set(int32_t a, int32_t b, int16_t identifier)
{
    header.SetBodies(a, b, identifier);
    target = Vector4{AngleJoint::kRightAngle, AngleJoint::kRightAngle, AngleJoint::kRightAngle,
                     AngleJoint::kRightAngle};
    applied = Vector4{0, 0, 0, 0};
}

// With B's axle 0.1 rad short of square to A's up axis, the error is +0.1 and n is z. At 1/dt = 60
// and k = 1/2, A turns at +3 and B at -3, a relative 6 rad/s that makes up 0.1 rad in one step.
// The applied sum is not touched here.
void AngleJointPair::SolveVelocity(AngleJointPair& j, RigidBody& a, RigidBody& b, const Vector4& dt,
                                   const Vector4& invDt)
{
    // Both angles hold at a right angle; the second is measured again after the first has acted.
    const float targets[2] = {j.target.x, j.target.y};
    for (int i = 0; i < 2; ++i)
    {
        Vector4 against{}, axle{};
        a.PredictDirection(against, i == 0 ? a.axisY : a.axisZ, dt);
        b.PredictDirection(axle, b.axisX, dt);
        // Rounding can push the dot product of two unit vectors slightly beyond 1, where acos
        // returns NaN; the clamp prevents that.
        const float c = std::fmax(-1.0f, std::fmin(1.0f, Dot(against, axle)));
        const float error = targets[i] - std::acos(c);
        // The order axle x against makes a turn of A about this axis widen the angle, which
        // matches the sign of error. Swapping the operands would drive the angle away from its
        // target.
        const Vector4 across = Cross(axle, against);
        // Along the axle there is no axis to turn about.
        if (!(std::fabs(error) > KoMathVPU::kEpsilon) || !(Dot(across, across) > KoMathVPU::kEpsilon))
            continue;
        FjTurn(a, b, FjUnit(across), error * invDt.x, dt);
    }
}

// The cross product is taken in the opposite order to SolveVelocity. The impulse is the same
// either way, because delta is measured about the same n and both signs flip together, but the
// sign added to applied.w does depend on it.
void AngleJointPair::SolveSubStep(AngleJointPair& j, RigidBody& a, RigidBody& b, const Vector4& dt,
                                  const Vector4&)
{
    const Vector4* against[2] = {&a.axisY, &a.axisZ};
    for (int i = 0; i < 2; ++i)
    {
        const Vector4 across = Cross(*against[i], b.axisX);
        // Written as a negated comparison so that a NaN is skipped as well as a nearly parallel
        // pair.
        if (!(Dot(across, across) > KoMathVPU::kEpsilon))
            continue;
        const Vector4 n = FjUnit(across);
        // Velocities are read afresh in each pass, so the second axis sees what the first
        // correction did.
        const float delta = Dot(b.angularVelocity, n) - Dot(a.angularVelocity, n);
        if (!(std::fabs(delta) > KoMathVPU::kEpsilon))
            continue;
        j.applied.w += FjTurn(a, b, n, delta, dt);
    }
}

// --- Two-direction joint ---------------------------------------------------------------------------

void TwoAxisJoint::Init()
{
    // Clears everything behind the header in one go, which relies on header being the first
    // member; the header gets its own values from Reset.
    std::memset(reinterpret_cast<uint8_t*>(this) + sizeof(Joint), 0, sizeof(TwoAxisJoint) - sizeof(Joint));
    FjResetHeader(header, Joint::kTypeTwoAxis);
}

void TwoAxisJoint::Set(const RigidBody& bodyA, const RigidBody& bodyB, int32_t a, int32_t b,
                       const Vector4& anchor, const Vector4& offset, int16_t identifier)
{
    header.SetBodies(a, b, identifier);
    worldAnchor = worldAnchorB = anchor;
    // All four lanes are added, so a point with w = 1 and an offset with w = 0 give a point again.
    // This must precede offsetA, which is converted from worldOffset.
    worldOffset = Vector4{anchor.x + offset.x, anchor.y + offset.y, anchor.z + offset.z, anchor.w + offset.w};
    anchorA = bodyA.WorldToLocalPoint(anchor);
    anchorB = bodyB.WorldToLocalPoint(anchor);
    offsetA = bodyA.WorldToLocalPoint(worldOffset);
    for (int i = 0; i < 3; ++i)
    {
        // Identity rows are a starting frame that suits a line along z; for another direction the
        // kernels rebuild it.
        frame[i] = Vector4{i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f, 0.0f};
        transpose[i] = frame[i];
    }
}

// The helper must not be parallel to d, or the first cross product vanishes. For d = (0, 0, 1) the
// helper is x, giving r0 = d x helper = (0, 1, 0) and r1 = d x r0 = (-1, 0, 0).
void TwoAxisJoint::BuildFrame(TwoAxisJoint& j, Vector4 (&rows)[3])
{
    const Vector4 d = Xyz(j.worldOffset - j.worldAnchor);
    const Vector4 helper = std::fabs(d.x) > 0.999f ? Vector4{0, 1, 0, 0} : Vector4{1, 0, 0, 0};
    const Vector4 r0 = FjUnit(Cross(d, helper));
    const Vector4 r1 = FjUnit(Cross(d, r0));
    j.frame[0] = r0;
    j.frame[1] = r1;
    j.frame[2] = Vector4{0, 0, 0, 1};
    j.transpose[0] = Vector4{r0.x, r1.x, 0, 0};
    j.transpose[1] = Vector4{r0.y, r1.y, 0, 0};
    j.transpose[2] = Vector4{r0.z, r1.z, 0, 1};
    for (int i = 0; i < 3; ++i)
        rows[i] = j.frame[i];
}

void TwoAxisJoint::GetPredictedSeparation(const TwoAxisJoint& j, Vector4& out, const RigidBody& a,
                                          const RigidBody& b, const Vector4& step)
{
    out =
        Xyz(b.PredictLocalPointPosition(j.anchorB, step) - a.PredictLocalPointPosition(j.anchorA, step));
}

void TwoAxisJoint::RefreshWorldPoints(TwoAxisJoint& j, const RigidBody& a, const RigidBody& b)
{
    j.worldAnchor = a.LocalToWorldPoint(j.anchorA);
    j.worldAnchorB = b.LocalToWorldPoint(j.anchorB);
    j.worldOffset = a.LocalToWorldPoint(j.offsetA);
}

void TwoAxisJoint::SolveVelocity(TwoAxisJoint& j, RigidBody& a, RigidBody& b, const Vector4& dt,
                                 const Vector4& invDt)
{
    // Must come before BuildFrame, which derives the line from the world points refreshed here.
    RefreshWorldPoints(j, a, b);
    Vector4 rows[3];
    BuildFrame(j, rows);
    Vector4 e;
    GetPredictedSeparation(j, e, a, b, dt);
    // For a line along z and a separation of (0.3, 0, 0.4), this keeps (0.3, 0, 0). The 0.4 along
    // the line is free sliding and gets no impulse.
    const Vector4 across = FjAcross(rows, e);
    if (FjStill(across))
        return;
    const Vector4 pa = Xyz(a.PredictLocalPointPosition(j.anchorA, dt));
    const Vector4 pb = Xyz(b.PredictLocalPointPosition(j.anchorB, dt));
    FjPull(a, b, across, pa, pb, invDt.x, dt);
}

void TwoAxisJoint::SolveSubStep(TwoAxisJoint& j, RigidBody& a, RigidBody& b, const Vector4& dt,
                                const Vector4&)
{
    RefreshWorldPoints(j, a, b);
    Vector4 rows[3] = {j.frame[0], j.frame[1], j.frame[2]};
    const Vector4 line = FjUnit(j.worldOffset - j.worldAnchor);
    // The cross product of the rows is the line direction they were built for. Below 0.999, about
    // 2.6 degrees off, they are rebuilt; the absolute value accepts a line pointing the opposite
    // way, since the same rows are across it.
    if (!(std::fabs(Dot(line, FjUnit(Cross(rows[0], rows[1])))) >= 0.999f))
        BuildFrame(j, rows);
    const Vector4 pa = Xyz(j.worldAnchor), pb = Xyz(j.worldAnchorB);
    const Vector4 w = FjAcross(rows, b.GetPointVelocity(pb) - a.GetPointVelocity(pa));
    if (FjStill(w))
        return;
    FjPull(a, b, w, pa, pb, 1.0f, dt);
}

// --- Angular alignment -------------------------------------------------------------------------------

void AngularAlignment::SetUp(AngularAlignment& j, const RigidBody& a, const RigidBody& b)
{
    // Leaves the accumulator as it is, so the on switch in x and the sum in w survive a refresh of
    // the matrix.
    FjInverseInertia(j.matrix, a, b);
}

// Clearing the accumulator also switches the alignment off, so x has to be set to a nonzero value
// afterwards for Align or AlignPredicted to act.
void AngularAlignment::SetUpAndClear(AngularAlignment& j, const RigidBody& a, const RigidBody& b)
{
    FjInverseInertia(j.matrix, a, b);
    j.accumulator = Vector4{0, 0, 0, 0};
}

namespace
{
// L = k u with k = u . (M u) from the stored matrix, to A, and -L to B, both integrated; returns
// the amount applied.
float FjTurnStored(const Vector4 (&matrix)[3], RigidBody& a, RigidBody& b, const Vector4& u, float amount,
                   const Vector4& dt)
{
    // With 0.5 on the matrix diagonal and u along x, mu is (0.5, 0, 0) and k is 0.5.
    const Vector4 mu{Dot(matrix[0], u), Dot(matrix[1], u), Dot(matrix[2], u), 0};
    return FjApplyTurn(a, b, u, Dot(u, mu) * amount, dt);
}
} // namespace

// u is perpendicular to both axes, so only the relative spin that tilts one against the other is
// removed; spin about the axes themselves stays. An existing angle between them is not corrected
// here.
void AngularAlignment::Align(AngularAlignment& j, const Vector4& axisA, RigidBody& a, RigidBody& b,
                             const Vector4& dt)
{
    const Vector4 n = Cross(a.LocalToWorldDirection(axisA), b.axisZ);
    if (!(std::sqrt(Dot(n, n)) >= KoMathVPU::kEpsilon) || j.accumulator.x == 0.0f)
        return;
    const Vector4 u = FjUnit(n);
    const float delta = Dot(b.angularVelocity, u) - Dot(a.angularVelocity, u);
    j.accumulator.w += FjTurnStored(j.matrix, a, b, u, delta, dt);
}

void AngularAlignment::AlignPredicted(AngularAlignment& j, const Vector4& axisA, RigidBody& a, RigidBody& b,
                                      const Vector4& dt, const Vector4& invDt)
{
    Vector4 da{}, db{};
    a.PredictDirection(da, a.LocalToWorldDirection(axisA), dt);
    b.PredictDirection(db, b.axisZ, dt);
    const Vector4 n = Cross(da, db);
    // s is the sine and the dot product the cosine of the angle, so atan2 gives it over 0 to pi
    // without a clamp. Exactly opposed axes also have s = 0 and are left alone, as there is no
    // single axis to turn about.
    const float s = std::sqrt(Dot(n, n));
    if (!(s >= KoMathVPU::kEpsilon) || j.accumulator.x == 0.0f)
        return;
    // Turning A about n carries its axis onto B's; the angle is taken out over the step.
    const float angle = std::atan2(s, Dot(da, db));
    j.accumulator.w += FjTurnStored(j.matrix, a, b, FjUnit(n), angle * invDt.x, dt);
}

// --- Angle limit -------------------------------------------------------------------------------------

namespace
{
float FjLimitAngle(const Vector4& referenceA, const Vector4& referenceB, const Vector4& axis)
{
    Vector4 out;
    Vector4SignedAngleAroundAxis(&out, referenceA, referenceB, axis);
    return out.x;
}

// The axis belongs to A, so it is advanced with A, then normalised again because an advanced
// direction need not keep unit length.
float FjPredictedLimitAngle(const AngleLimit& j, const RigidBody& a, const RigidBody& b, const Vector4& dt)
{
    Vector4 ra{}, rb{}, axis{};
    a.PredictDirection(ra, a.LocalToWorldDirection(j.referenceA), dt);
    b.PredictDirection(rb, b.LocalToWorldDirection(j.referenceB), dt);
    a.PredictDirection(axis, a.LocalToWorldDirection(j.axisA), dt);
    return FjLimitAngle(ra, rb, FjUnit(axis));
}

// How far past its nearer limit the angle is: 0 within the limits and up to 2^-23 past them.
float FjPastLimit(const AngleLimit& j, float angle)
{
    // The sign tells which side was passed: with limits of -0.5 and 0.5, an angle of 0.8 gives
    // +0.3 and -0.8 gives -0.3. Both kernels use that sign to choose the direction of the
    // correction.
    if (angle - j.limits.y > KoMathVPU::kEpsilon)
        return angle - j.limits.y;
    if (j.limits.x - angle > KoMathVPU::kEpsilon)
        return angle - j.limits.x;
    return 0.0f;
}
} // namespace

// The limits are compared with an angle in (-pi, pi], so an upper limit above pi or a lower one at
// or below -pi is never passed. The zeros clear the measured angle and the applied sum.
void AngleLimit::Set(const RigidBody& a, const RigidBody& b, const Vector4& worldAxis,
                     const Vector4& worldReference, float lower, float upper)
{
    axisA = a.WorldToLocalDirection(FjUnit(worldAxis));
    referenceA = a.WorldToLocalDirection(worldReference);
    referenceB = b.WorldToLocalDirection(worldReference);
    limits = Vector4{lower, upper, 0.0f, 0.0f};
    SetUp(*this, a, b);
}

// The solve kernels use the stored matrix without refreshing it, so this has to be called again
// once the bodies' world inverse inertia has changed.
void AngleLimit::SetUp(AngleLimit& j, const RigidBody& a, const RigidBody& b)
{
    FjInverseInertia(j.matrix, a, b);
}

float AngleLimit::MeasureAngle(const AngleLimit& j, const RigidBody& a, const RigidBody& b)
{
    return FjLimitAngle(a.LocalToWorldDirection(j.referenceA), b.LocalToWorldDirection(j.referenceB),
                        FjUnit(a.LocalToWorldDirection(j.axisA)));
}

void AngleLimit::SolveVelocity(AngleLimit& j, RigidBody& a, RigidBody& b, const Vector4& dt,
                               const Vector4& invDt)
{
    const float angle = FjPredictedLimitAngle(j, a, b, dt);
    const float past = FjPastLimit(j, angle);
    // Stored before the early return, so limits.z holds the latest measurement even when nothing
    // is applied.
    j.limits.z = angle;
    if (past == 0.0f)
        return;
    // The angle grows with B's turn about the axis against A's: A takes the turn toward the limit.
    const Vector4 axis = FjUnit(a.LocalToWorldDirection(j.axisA));
    // For 0.3 past the upper limit, 1/dt = 60 and k = 0.5, A receives 0.3 x 60 x 0.5 = 9 about the
    // axis and B receives -9.
    j.limits.w += FjTurnStored(j.matrix, a, b, axis, past * invDt.x, dt);
    j.limits.z = FjPredictedLimitAngle(j, a, b, dt);
}

void AngleLimit::SolveSubStep(AngleLimit& j, RigidBody& a, RigidBody& b, const Vector4& dt, const Vector4&)
{
    const float angle = MeasureAngle(j, a, b);
    const float past = FjPastLimit(j, angle);
    j.limits.z = angle;
    const Vector4 axis = FjUnit(a.LocalToWorldDirection(j.axisA));
    // A positive rate makes the angle grow, so rate and past share a sign exactly when the turn
    // leads further out. At 0.3 past, a rate of 2 is removed, while a rate of -2 gives a negative
    // product and is kept.
    const float rate = Dot(b.angularVelocity, axis) - Dot(a.angularVelocity, axis);
    // Only a turn that goes further past the limit is stopped; one back toward it is left alone.
    if (past == 0.0f || !(rate * past > 0.0f))
        return;
    j.limits.w += FjTurnStored(j.matrix, a, b, axis, rate, dt);
    j.limits.z = MeasureAngle(j, a, b);
}

// --- Type-6 composite ----------------------------------------------------------------------------------

void BallAlignJoint::Init()
{
    FjResetHeader(header, kType);
    // The ball part carries its own header, with its own type, and needs its own reset.
    ball.Init();
    // Eight words span matrix[0] and matrix[1], four floats each.
    std::memset(&alignment.matrix[0], 0, 8 * sizeof(uint32_t));
}

void BallAlignJoint::Set(const RigidBody& bodyA, const RigidBody& bodyB, int32_t a, int32_t b,
                         const Vector4& worldPoint, const Vector4& worldDirection, const Vector4& v0,
                         const Vector4& v1, const Vector4& v2, int16_t identifier)
{
    header.SetBodies(a, b, identifier);
    // The nested ball gets the same bodies and identifier, keeping the two headers in agreement.
    ball.Set(bodyA, bodyB, a, b, worldPoint, identifier);
    axisA = bodyA.WorldToLocalDirection(worldDirection);
    alignment.matrix[0] = v0;
    alignment.matrix[1] = v1;
    alignment.matrix[2] = v2;
}

// The ball runs first, and its impulses at the anchors can change both spins, so Align must read
// the angular velocities afterwards. SetUp is repeated on each call to match the matrix to the
// bodies' present inertia.
void BallAlignJoint::SolveVelocity(BallAlignJoint& j, RigidBody& a, RigidBody& b, const Vector4& dt,
                                   const Vector4& invDt)
{
    BallJoint::SolveVelocity(j.ball, a, b, dt, invDt);
    AngularAlignment::SetUp(j.alignment, a, b);
    AngularAlignment::Align(j.alignment, j.axisA, a, b, dt);
}

// Same order as SolveVelocity, with the ball's velocity-only kernel in front; the angular half is
// identical in both passes.
void BallAlignJoint::SolveSubStep(BallAlignJoint& j, RigidBody& a, RigidBody& b, const Vector4& dt,
                                  const Vector4& invDt)
{
    BallJoint::SolveSubStep(j.ball, a, b, dt, invDt);
    AngularAlignment::SetUp(j.alignment, a, b);
    AngularAlignment::Align(j.alignment, j.axisA, a, b, dt);
}
