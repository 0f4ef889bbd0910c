/*
 * Sets up three kinds of joint and solves them by impulses. Each solve row reads its bodies'
 * present poses and velocities, turns the speed or stretch to be corrected into an impulse along a
 * working direction, and integrates the bodies before it returns, so a following row sees the new
 * velocities. The point joint has a damper row and a spring row that share the helpers at the top;
 * the other two joints have one row each. Init must come before Set, since it clears what Set
 * fills.
 */
#include "physics/second_pool_joints.h"

#include <cmath>

#include "core/math/vpu.h"
#include "physics/contact_lanes.h"
#include "physics/rigid_body.h"

using ContactLanes::Dot;
using ContactLanes::Xyz;
using KoMathVPU::Vector4;

namespace
{
const Vector4 kPoolJointZero{0.0f, 0.0f, 0.0f, 0.0f};

// 1/k with the estimate refined once.
float PoolJointReciprocalOnce(float k)
{
    // The hardware estimate r is good to about 12 bits, and r(2 - kr) roughly doubles that. k must
    // not be zero: the estimate would be infinite and the product NaN.
    const __m128 x = _mm_set1_ps(k);
    const __m128 r = _mm_rcp_ps(x);
    return _mm_cvtss_f32(_mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(x, r))));
}

// The joint's line: the anchors in the world, their distance and the unit direction from A's
// anchor to B's (zero for anchors that meet).
struct PoolJointLine
{
    Vector4 pA, pB, n;
    float length;
};

PoolJointLine PoolJointMeasure(const PointJoint& j, const RigidBody& a, const RigidBody& b)
{
    PoolJointLine line{};
    line.pA = Xyz(a.LocalToWorldPoint(Xyz(j.anchorA)));
    line.pB = Xyz(b.LocalToWorldPoint(Xyz(j.anchorB)));
    const Vector4 d = line.pB - line.pA;
    const __m128 squared = KoMathVPU::Dot3(KoMathVPU::Load(d), KoMathVPU::Load(d));
    const float s = _mm_cvtss_f32(squared);
    // The length is s x 1/sqrt(s); the guard keeps s = 0 from giving 0 x infinity.
    line.length =
        s > 0.0f ? _mm_cvtss_f32(_mm_mul_ps(squared, KoMathVPU::ReciprocalSqrtRefined(squared))) : 0.0f;
    // Without an axis, a zero n makes the impulse of either row zero whatever the amount, so the
    // rows need no test for anchors that meet.
    line.n = line.length > KoMathVPU::kEpsilon ? (d * (1.0f / line.length)) : kPoolJointZero;
    return line;
}

bool PoolJointHasAxis(const PointJoint& j)
{
    return j.axis.x != 0.0f || j.axis.y != 0.0f || j.axis.z != 0.0f;
}

// -j at pA on A and j at pB on B, both integrated; with an axis, A alone takes -j and the
// accumulator of B's anchor the amount applied times dt.
void PoolJointApply(PointJoint& j, RigidBody& a, RigidBody& b, const PoolJointLine& line,
                    const Vector4& impulse, float amount, const Vector4& subDt, const Vector4& dt)
{
    a.AddImpulseAtPoint(impulse * -1.0f, line.pA);
    a.IntegrateAccumulators(subDt);
    if (PoolJointHasAxis(j))
    {
        j.anchorB.w += amount * dt.x;
        return;
    }
    b.AddImpulseAtPoint(impulse, line.pB);
    b.IntegrateAccumulators(subDt);
}

// The line, or for a joint with an axis the unit axis through A's anchor.
PoolJointLine PoolJointWorkLine(const PointJoint& j, const RigidBody& a, const RigidBody& b)
{
    PoolJointLine line = PoolJointMeasure(j, a, b);
    if (PoolJointHasAxis(j))
    {
        // Normalised at use, as Set keeps the axis at the length it came with. Only n changes:
        // length stays the distance between the anchors.
        const __m128 x = KoMathVPU::Load(Xyz(j.axis));
        line.n = KoMathVPU::ToVector4(_mm_mul_ps(x, KoMathVPU::ReciprocalSqrtRefined(KoMathVPU::Dot3(x, x))));
    }
    return line;
}

float PoolJointInverseMass(const PointJoint& j, const RigidBody& a, const RigidBody& b,
                           const PoolJointLine& line)
{
    const float kA = a.GetInverseMassAtPoint(line.pA, line.n).x;
    // With an axis B takes no impulse, so its mass is left out. Two bodies of mass 1 with anchors
    // at their centres give k = 2, or 1 with an axis.
    return PoolJointHasAxis(j) ? kA : kA + b.GetInverseMassAtPoint(line.pB, line.n).x;
}

float PoolJointSign(float v)
{
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}
} // namespace

void PointJoint::Init()
{
    header.Reset();
    header.type = kType;
    parameters = anchorA = anchorB = axis = kPoolJointZero;
}

void PointJoint::Set(const RigidBody& a, const RigidBody& b, int32_t ia, int32_t ib,
                     const Vector4& worldAnchorA, const Vector4& worldAnchorB,
                     const Vector4& springParameters, float closingDamping, const Vector4& workAxis,
                     int16_t identifier)
{
    header.SetBodies(ia, ib, identifier);
    parameters = springParameters;
    // The anchors are converted with the poses the bodies have now, so both must be placed first.
    // The work axis is not converted: it stays in world axes and does not turn with A.
    const Vector4 la = a.WorldToLocalPoint(worldAnchorA);
    const Vector4 lb = b.WorldToLocalPoint(worldAnchorB);
    anchorA = Vector4{la.x, la.y, la.z, closingDamping};
    anchorB = Vector4{lb.x, lb.y, lb.z, 0.0f};
    axis = Xyz(workAxis);
}

void PointJoint::SolveFirstRow(PointJoint& j, RigidBody& a, RigidBody& b, const Vector4& subDt,
                               const Vector4&, const Vector4& dt, const Vector4&)
{
    const PoolJointLine line = PoolJointWorkLine(j, a, b);
    const float k = PoolJointInverseMass(j, a, b, line);
    const float m = PoolJointReciprocalOnce(k);
    const float refined = m * (2.0f - m * k);
    const float vA = Dot(line.n, a.GetLocalPointVelocity(Xyz(j.anchorA)));
    const float vB = PoolJointHasAxis(j) ? 0.0f : Dot(line.n, b.GetLocalPointVelocity(Xyz(j.anchorB)));
    const float parting = vB - vA;
    const float c = parting > 0.0f ? j.parameters.z : j.anchorA.w;
    // With c = 60, subDt = 1/120 and k = 2 the factor is 0.5: a parting speed of 2 becomes 1, and
    // the amount is -0.5.
    float target = parting * (1.0f - 0.5f * c * subDt.x * k);
    // A strong damper stops the motion; it never turns it round.
    if (PoolJointSign(target) != PoolJointSign(parting))
        target = 0.0f;
    const float amount = (target - parting) * refined;
    PoolJointApply(j, a, b, line, line.n * amount, amount, subDt, dt);
}

void PointJoint::SolveSecondRow(PointJoint& j, RigidBody& a, RigidBody& b, const Vector4& subDt,
                                const Vector4&, const Vector4& dt, const Vector4&)
{
    const PoolJointLine line = PoolJointWorkLine(j, a, b);
    const float k = PoolJointInverseMass(j, a, b, line);
    const float m = PoolJointReciprocalOnce(k);
    const float refined = m * (2.0f - m * k);
    const float stretch = PoolJointMeasure(j, a, b).length - j.parameters.x;
    // k x refined is close to 1, so the impulse does not depend on the masses. A stretch of 0.2 at
    // stiffness 600 and subDt 1/120 gives -0.5, pulling the anchors together.
    const float amount = -0.5f * j.parameters.y * stretch * subDt.x * k * refined;
    PoolJointApply(j, a, b, line, line.n * amount, amount, subDt, dt);
}

void AxisJoint::Init()
{
    header.Reset();
    header.type = kType;
    direction = first = second = kPoolJointZero;
}

void AxisJoint::Set(const RigidBody& a, int32_t ia, int32_t ib, const Vector4& worldDirection,
                    const Vector4& firstVector, const Vector4& secondVector, int16_t identifier)
{
    header.SetBodies(ia, ib, identifier);
    // Unlike a point joint's axis, this direction turns with A from here on.
    direction = a.WorldToLocalDirection(worldDirection);
    first = firstVector;
    second = secondVector;
}

void AxisJoint::SolveRow(AxisJoint& j, RigidBody& a, RigidBody& b, const Vector4& subDt)
{
    const Vector4 n = Xyz(a.LocalToWorldDirection(j.direction));
    const float k = a.torque.w + b.torque.w;
    const float relative = Dot(n, b.linearVelocity - a.linearVelocity);
    // Masses of 1 moving at 1 and 3 along n give 2 / 2 = 1, and both end at 2. Two bodies of zero
    // inverse mass get no impulse.
    const float amount = k > 0.0f ? relative / k : 0.0f;
    a.AddLinearImpulse(n * amount);
    b.AddLinearImpulse(n * -amount);
    a.IntegrateAccumulators(subDt);
    b.IntegrateAccumulators(subDt);
}

void ThreeBodyJoint::Init()
{
    header.Reset();
    header.type = kType;
    bodyC = 0xFFFF;
    lowerAngles = upperAngles = kPoolJointZero;
}

void ThreeBodyJoint::Set(int32_t ia, int32_t ib, int32_t ic, const Vector4& lowerRadians,
                         const Vector4& upperRadians, int16_t identifier)
{
    header.SetBodies(ia, ib, identifier);
    bodyC = uint16_t(ic);
    SetAngles(lowerRadians, upperRadians);
}

void ThreeBodyJoint::SetAngles(const Vector4& lowerRadians, const Vector4& upperRadians)
{
    // Converted once here so that SolveRow can compare its angle in degrees directly; 0.2 radians
    // becomes about 11.46.
    lowerAngles = lowerRadians * kDegreesPerRadian;
    upperAngles = upperRadians * kDegreesPerRadian;
}

void ThreeBodyJoint::SolveRow(ThreeBodyJoint& j, RigidBody& a, RigidBody& b, RigidBody& c,
                              const Vector4& subDt, const Vector4&, const Vector4&, const Vector4&)
{
    RigidBody* ends[2] = {&a, &b};
    const Vector4 up = Xyz(c.axisY);
    for (RigidBody* end : ends)
    {
        // The elevation of the body seen from C, in C's axes.
        const Vector4 r = end->position - c.position;
        const float height = Dot(r, up);
        // hypot is never negative, so the angle stays within -90 to 90 degrees; a body at C's own
        // position counts as level.
        const float across = std::hypot(Dot(r, c.axisX), Dot(r, c.axisZ));
        const float degrees = std::atan2(height, across) * kDegreesPerRadian;
        // Above the band it may not rise further, below it not sink further.
        const float rising = Dot(up, end->linearVelocity - c.linearVelocity);
        // A body on the edge of the band, or already on its way back in, is left free.
        const bool out =
            (degrees > j.upperAngles.x && rising > 0.0f) || (degrees < j.lowerAngles.x && rising < 0.0f);
        const float k = end->torque.w + c.torque.w;
        const float amount = out && k > 0.0f ? rising / k : 0.0f;
        end->AddLinearImpulse(up * -amount);
        c.AddLinearImpulse(up * amount);
    }
    a.IntegrateAccumulators(subDt);
    b.IntegrateAccumulators(subDt);
    c.IntegrateAccumulators(subDt);
}
