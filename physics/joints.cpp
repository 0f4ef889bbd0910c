/*
 * Solves wheel joints by sequential impulses: a runner walks an island's joint lists, picks one
 * kernel per pass and list from a table, and hands it the record with its two bodies. Velocity
 * kernels predict the pose after dt, measure the remaining gap or angle and divide it by dt, while
 * sub-step kernels cancel the relative velocity the joint forbids. Both turn the error into an
 * equal and opposite impulse and integrate it before returning, so the next joint starts from the
 * changed bodies. The passes share state through the records: Velocity needs the world points that
 * Prepare writes, and SubStep needs the points, world axis and inertia that Summary refreshes.
 */
#include "physics/joints.h"

#include <cmath>
#include <cstring>

#include "core/math/vpu.h"
#include "physics/contact_lanes.h"
#include "physics/island_builder.h"
#include "physics/physics_storage.h"
#include "physics/rigid_body.h"
#include "physics/solver_context.h"

using ContactLanes::Dot;
using ContactLanes::Xyz;
using KoMathVPU::Load;
using KoMathVPU::ToVector4;
using KoMathVPU::Vector4;
using ko::math::vpu::Cross;

namespace
{
const Vector4 kJointZero{0.0f, 0.0f, 0.0f, 0.0f};

// Tests x, y and z one by one and ignores w. Kernels use it to leave before a vector with no
// usable direction is normalised into an impulse axis.
bool JointStill(const Vector4& v)
{
    return std::fabs(v.x) <= KoMathVPU::kEpsilon && std::fabs(v.y) <= KoMathVPU::kEpsilon &&
           std::fabs(v.z) <= KoMathVPU::kEpsilon;
}

// v over its length, the square-root estimate refined twice.
Vector4 JointUnit(const Vector4& v)
{
    const __m128 x = Load(Xyz(v));
    return ToVector4(_mm_mul_ps(x, KoMathVPU::ReciprocalSqrtRefined(KoMathVPU::Dot3(x, x))));
}

// Spreads the scalar over four lanes, so it gets the same refined estimate as the vector code, and
// reads lane 0 back.
float JointReciprocal(float v)
{
    return _mm_cvtss_f32(KoMathVPU::ReciprocalRefined(_mm_set1_ps(v)));
}

// Some records keep a separate scalar in the w lane of a vector. This replaces xyz without losing
// that scalar, or sets w on purpose.
Vector4 JointWithW(const Vector4& v, float w)
{
    return Vector4{v.x, v.y, v.z, w};
}

// L to A, -L to B, both integrated.
void JointApplyAngular(RigidBody& a, RigidBody& b, const Vector4& l, const Vector4& dt)
{
    a.AddAngularImpulse(l);
    b.AddAngularImpulse(l * -1.0f);
    a.IntegrateAccumulators(dt);
    b.IntegrateAccumulators(dt);
}

// The closest point of the segment to q, its region in the return value.
float JointClosestPoint(const Vector4& p1, const Vector4& p2, const Vector4& q, Vector4* point,
                        float* t = nullptr)
{
    // param.x is the fraction of the way from p1 to p2: 0 gives p1, 1 gives p2 and 0.25 a point a
    // quarter of the way along.
    Vector4 param{};
    const Vector4 region = ko::physics::ClosestPointOnSegment(Xyz(p1), Xyz(p2), Xyz(q), &param);
    *point = Xyz(p1) + (Xyz(p2 - p1) * param.x);
    if (t != nullptr)
        *t = param.x;
    return region.x;
}

// Zero yields 0 rather than a side, and so does NaN, since both comparisons fail.
float JointSign(float v)
{
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

// v turned about the unit axis k by angle (Rodrigues).
Vector4 JointRotate(const Vector4& v, const Vector4& k, float angle)
{
    // The angle is in radians. The last term restores the part of v along k, so v equal to k comes
    // back unchanged: c + 0 + (1 - c) = 1.
    const float c = KoMathVPU::CosF(angle);
    const float s = std::sin(angle);
    return ((Xyz(v) * c) + (Cross(k, v) * s)) + (Xyz(k) * (Dot(k, v) * (1.0f - c)));
}

// Reset writes kTypeBase, so the real type has to be stored after it.
void JointResetHeader(Joint& header, uint32_t type)
{
    header.Reset();
    header.type = type;
}

// Gives kernels with different record types one signature for the table. The cast is unchecked:
// the list a record sits in must match J.
template <class J, void (*Kernel)(J&, RigidBody&, RigidBody&, const Vector4&, const Vector4&)>
void JointCall(void* record, RigidBody& a, RigidBody& b, const Vector4& dt, const Vector4& invDt)
{
    Kernel(*static_cast<J*>(record), a, b, dt, invDt);
}

// Fills the table where a list has no work in a pass, so the runner can call the entry without a
// null test.
void JointEmpty(void*, RigidBody&, RigidBody&, const Vector4&, const Vector4&) {}

// Only the strut half of the composite has anything to prepare; the angle half works from the
// bodies' current axes.
void JointPrepareEmbedded(void* record, RigidBody& a, RigidBody& b, const Vector4& dt, const Vector4& invDt)
{
    PointPairJoint::Prepare(static_cast<CamberStrutJoint*>(record)->strut, a, b, dt, invDt);
}

void JointRefreshEmbedded(void* record, RigidBody& a, RigidBody& b, const Vector4& dt, const Vector4& invDt)
{
    Joint::RefreshEmbeddedPointPair(*static_cast<Joint*>(record), a, b, dt, invDt);
}

using JointKernel = void (*)(void*, RigidBody&, RigidBody&, const Vector4&, const Vector4&);

// Pass by list.
const JointKernel kJointKernels[4][JointRunner::kLists] = {
    {JointCall<PointPairJoint, PointPairJoint::Prepare>, JointEmpty, JointEmpty, JointPrepareEmbedded},
    {JointCall<PointPairJoint, PointPairJoint::SolveVelocity>,
     JointCall<AngleJoint, AngleJoint::SolveVelocity>, JointCall<AxisPairJoint, AxisPairJoint::SolveVelocity>,
     JointCall<CamberStrutJoint, CamberStrutJoint::SolveVelocity>},
    {JointCall<PointPairJoint, PointPairJoint::RefreshWorldPoints>, JointEmpty,
     JointCall<AxisPairJoint, AxisPairJoint::PostStep>, JointRefreshEmbedded},
    {JointCall<PointPairJoint, PointPairJoint::SolveSubStep>, JointCall<AngleJoint, AngleJoint::SolveSubStep>,
     JointCall<AxisPairJoint, AxisPairJoint::SolveSubStep>,
     JointCall<CamberStrutJoint, CamberStrutJoint::SolveSubStep>},
};
} // namespace

float JointAngularInertia(const RigidBody& a, const RigidBody& b, const Vector4& n)
{
    // m is the sum of both world inverse inertias and must be invertible, because the result is
    // divided by its determinant. With a sum of 4 on the diagonal and 0 elsewhere, c00 is 16, det
    // is 64 and a unit n gives k = 16 / 64 = 0.25. The result grows with the square of n's length,
    // so callers pass unit axes.
    float m[3][3];
    for (int r = 0; r < 3; ++r)
    {
        // Indexing from x reads y and z as the next two floats, which relies on the vector's
        // members lying side by side.
        const float* ra = &a.worldInverseInertia[r].x;
        const float* rb = &b.worldInverseInertia[r].x;
        for (int c = 0; c < 3; ++c)
            m[r][c] = ra[c] + rb[c];
    }
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    // The inverse is the transposed cofactor matrix over the determinant; it is symmetric here.
    const float inv[3][3] = {
        {c00, m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][1] * m[1][2] - m[0][2] * m[1][1]},
        {c01, m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][2] * m[1][0] - m[0][0] * m[1][2]},
        {c02, m[0][1] * m[2][0] - m[0][0] * m[2][1], m[0][0] * m[1][1] - m[0][1] * m[1][0]},
    };
    const float v[3] = {n.x, n.y, n.z};
    float k = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            k += v[r] * inv[r][c] * v[c];
    return k / det;
}

// --- Headers and set-up ----------------------------------------------------------------------------

int32_t Joint::Reset()
{
    // Only bit 0 is cleared: flags of 0x07 become 0x06, so the other bits survive reuse of a
    // record.
    flags = uint8_t(flags & ~kFlagInactive);
    bodyA = bodyB = -1;
    id = -1;
    type = kTypeBase;
    return -1;
}

void Joint::RefreshEmbeddedPointPair(Joint& joint, RigidBody& a, RigidBody& b, const Vector4& dt,
                                     const Vector4& invDt)
{
    // 256 is the offset of the strut in CamberStrutJoint, held by a static_assert in the header.
    // The joint passed in must therefore be the header of such a record, not a lone one.
    auto* strut = reinterpret_cast<PointPairJoint*>(reinterpret_cast<uint8_t*>(&joint) + 256);
    PointPairJoint::RefreshWorldPoints(*strut, a, b, dt, invDt);
}

void PointPairJoint::Init()
{
    JointResetHeader(header, Joint::kTypePointPair);
    worldPoint1 = worldPoint2 = direction = localPoint1 = localPoint2 = endStopMask = kJointZero;
}

// The body given must be the one at index a, because later passes turn the local points back to
// world space with body A. Type and flags are not touched, so Init has to come first. The
// direction stays zero until RefreshWorldPoints computes it.
void PointPairJoint::Set(const RigidBody& body, int32_t a, int32_t b, const Vector4& point1,
                         const Vector4& point2, int16_t identifier)
{
    header.SetBodies(a, b, identifier);
    worldPoint1 = JointWithW(point1, 0.0f);
    worldPoint2 = JointWithW(point2, 0.0f);
    localPoint1 = body.WorldToLocalPoint(point1);
    localPoint2 = body.WorldToLocalPoint(point2);
    direction = endStopMask = kJointZero;
}

PointPairJoint* PointPairJoint::Allocate(ko::physics::TypedPool& pool)
{
    void* record = nullptr;
    int32_t slot = -1;
    // When Acquire fails the caller gets null and nothing is initialised. On success the body
    // indices are still -1 until Set is called.
    if (!pool.Acquire(Joint::kTypePointPair, &record, &slot))
        return nullptr;
    auto* joint = static_cast<PointPairJoint*>(record);
    joint->Init();
    return joint;
}

void AngleJoint::Init()
{
    JointResetHeader(header, Joint::kTypeAngle);
    target = KoMathVPU::Vector4Splat(kRightAngle);
}

// Also puts the target back to a right angle, so any other target has to be written after this
// call.
void AngleJoint::Set(int32_t a, int32_t b, int16_t identifier)
{
    header.SetBodies(a, b, identifier);
    target = KoMathVPU::Vector4Splat(kRightAngle);
}

void AxisPairJoint::Init()
{
    JointResetHeader(header, Joint::kTypeAxisPair);
    direction1 = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
    direction2 = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    parameter = spin = kJointZero;
}

// Both directions arrive in world space and are stored relative to the body, which must be A since
// the kernels map them back through A. Steering angle and spin return to zero, so set them
// afterwards. The world axis and inertia are left to UpdateAxisInertia.
void AxisPairJoint::Set(const RigidBody& body, int32_t a, int32_t b, const Vector4& worldDirection1,
                        const Vector4& worldDirection2, int16_t identifier)
{
    header.SetBodies(a, b, identifier);
    direction1 = body.WorldToLocalDirection(worldDirection1);
    direction2 = body.WorldToLocalDirection(worldDirection2);
    parameter = spin = kJointZero;
}

void AnchorAxisJoint::Init()
{
    header.Reset();
    header.type = Joint::kTypeAnchorAxis;
}

// The anchor is a world point stored in each body's own coordinates, whereas the axis is already
// local to A and reaches B's frame by way of world space. Of the three scalar arguments only the w
// lane is read. The fifth vector loses its w; the sixth keeps it.
void AnchorAxisJoint::Set(const RigidBody& bodyA, const RigidBody& bodyB, int32_t a, int32_t b,
                          const Vector4& anchor, const Vector4& axis, const Vector4& fifthVector,
                          const Vector4& sixthVector, const Vector4& axisScalar, const Vector4& anchorAScalar,
                          const Vector4& anchorBScalar, int16_t identifier)
{
    header.SetBodies(a, b, identifier);
    anchorA = JointWithW(bodyA.WorldToLocalPoint(anchor), anchorAScalar.w);
    anchorB = JointWithW(bodyB.WorldToLocalPoint(anchor), anchorBScalar.w);
    axisA = JointWithW(axis, axisScalar.w);
    axisB = bodyB.WorldToLocalDirection(bodyA.LocalToWorldDirection(Xyz(axis)));
    fifth = JointWithW(fifthVector, 0.0f);
    sixth = sixthVector;
}

void CamberStrutJoint::Init()
{
    // The embedded joints carry full headers of their own, each needing its own type, so all three
    // are reset.
    Joint* headers[3] = {&header, &angle.header, &strut.header};
    const uint32_t types[3] = {Joint::kTypeCamberStrut, Joint::kTypeAngle, Joint::kTypePointPair};
    for (int i = 0; i < 3; ++i)
        JointResetHeader(*headers[i], types[i]);
    angle.target = KoMathVPU::Vector4Splat(AngleJoint::kRightAngle);
    strut.worldPoint1 = strut.worldPoint2 = strut.direction = kJointZero;
    strut.localPoint1 = strut.localPoint2 = strut.endStopMask = kJointZero;
}

// The three headers get the same bodies and id, but the runner looks only at the outer one when it
// fetches bodies and tests for inactivity.
void CamberStrutJoint::Set(const RigidBody& body, int32_t a, int32_t b, const Vector4& point1,
                           const Vector4& point2, int16_t identifier)
{
    header.SetBodies(a, b, identifier);
    angle.Set(a, b, identifier);
    strut.Set(body, a, b, point1, point2, identifier);
}

// The side is read from the sign of point 1's local x: 0.7 gives -0.0349 rad, -0.7 gives +0.0349,
// and exactly 0 gives no camber.
float CamberStrutJoint::GetCamberAtEnd1() const
{
    return JointSign(strut.localPoint1.x) * kCamberAtEnd1;
}

float CamberStrutJoint::GetCamberAtEnd2() const
{
    return JointSign(strut.localPoint1.x) * kCamberAtEnd2;
}

// --- Point pair -------------------------------------------------------------------------------------

void PointPairJoint::Prepare(PointPairJoint& j, RigidBody& a, RigidBody& b, const Vector4&, const Vector4&)
{
    // The w lanes are carried over while xyz is rebuilt from A's current pose; worldPoint2.w is
    // then overwritten below.
    j.worldPoint1 = JointWithW(a.LocalToWorldPoint(j.localPoint1), j.worldPoint1.w);
    j.worldPoint2 = JointWithW(a.LocalToWorldPoint(j.localPoint2), j.worldPoint2.w);
    j.endStopMask = kJointZero;
    Vector4 c{};
    JointClosestPoint(j.worldPoint1, j.worldPoint2, b.position, &c);
    // B's velocity is taken relative to the point of A nearest to it, so A's own rotation does not
    // count as sliding. The stored speed is positive when B moves toward point 2.
    const Vector4 relative = b.GetPointVelocity(b.position) - a.GetPointVelocity(c);
    j.worldPoint2.w = Dot(JointUnit(j.worldPoint2 - j.worldPoint1), relative);
}

// Pulls B's origin back onto the segment by closing the gap predicted for the end of the step.
void PointPairJoint::SolveVelocity(PointPairJoint& j, RigidBody& a, RigidBody& b, const Vector4& dt,
                                   const Vector4& invDt)
{
    const Vector4 p1 = a.PredictPointPosition(Xyz(j.worldPoint1), dt);
    const Vector4 p2 = a.PredictPointPosition(Xyz(j.worldPoint2), dt);
    const Vector4 q = Xyz(b.PredictPointPosition(b.position, dt));
    Vector4 c{};
    const float region = JointClosestPoint(p1, p2, q, &c);
    const Vector4 e = Xyz(q - c);
    // With no gap there is no direction to push along. This return leaves endStopMask as it was,
    // which is zero if Prepare was the last to write it.
    if (JointStill(e))
        return;
    const Vector4 u = JointUnit(e);
    // The effective mass along u is one over the summed inverse masses at the two contact points.
    // With m = 2, a gap of 0.01 and dt = 1/60 the impulse is 0.01 * 2 * 60 = 1.2, pushing A toward
    // B and B toward A.
    const float m = JointReciprocal(a.GetInverseMassAtPoint(c, u).x + b.GetInverseMassAtPoint(q, u).x);
    const Vector4 impulse = e * (m * invDt.x);
    a.AddImpulseAtPoint(impulse, c);
    b.AddImpulseAtPoint(impulse * -1.0f, q);
    a.IntegrateAccumulators(dt);
    b.IntegrateAccumulators(dt);
    // A float with all 32 bits set is a NaN, so the mask is for bitwise use and never compares
    // equal to itself. The memcpy keeps the bit pattern, where a conversion would store about
    // 4.29e9.
    uint32_t ones = 0xFFFFFFFFu;
    float all = 0.0f;
    std::memcpy(&all, &ones, sizeof all);
    j.endStopMask = region != 0.0f ? Vector4{all, all, all, all} : kJointZero;
}

// Follows body A after its pose has changed. Keeping w preserves the sliding speed that Prepare
// stored in worldPoint2.
void PointPairJoint::RefreshWorldPoints(PointPairJoint& j, RigidBody& a, RigidBody&, const Vector4&,
                                        const Vector4&)
{
    j.worldPoint1 = JointWithW(a.LocalToWorldPoint(j.localPoint1), j.worldPoint1.w);
    j.worldPoint2 = JointWithW(a.LocalToWorldPoint(j.localPoint2), j.worldPoint2.w);
    j.direction = JointUnit(j.worldPoint2 - j.worldPoint1);
}

void PointPairJoint::SolveSubStep(PointPairJoint& j, RigidBody& a, RigidBody& b, const Vector4& dt,
                                  const Vector4&)
{
    const Vector4 q = Xyz(b.position);
    Vector4 c{};
    const float region = JointClosestPoint(j.worldPoint1, j.worldPoint2, q, &c);
    const Vector4 w = Xyz(b.GetPointVelocity(q) - a.GetPointVelocity(c));
    const Vector4 along = JointUnit(j.worldPoint2 - j.worldPoint1);
    // Take along = (0, 1, 0) and w = (0.3, 2, 0), so s = 2. Between the ends region is 0, free is
    // (0, 2, 0) and only (0.3, 0, 0) is removed. At the end with region 1 the signs match, free is
    // zero and the whole of w is removed.
    const float s = Dot(along, w);
    // Sliding along the strut is free, except out through the end B has reached.
    const Vector4 free = JointSign(s) == region ? kJointZero : (along * s);
    const Vector4 rest = Xyz(w - free);
    if (JointStill(rest))
        return;
    const Vector4 n = JointUnit(rest);
    const float m = JointReciprocal(a.GetInverseMassAtPoint(c, n).x + b.GetInverseMassAtPoint(q, n).x);
    const Vector4 impulse = rest * m;
    a.AddImpulseAtPoint(impulse, c);
    b.AddImpulseAtPoint(impulse * -1.0f, q);
    a.IntegrateAccumulators(dt);
    b.IntegrateAccumulators(dt);
}

// --- Angle -----------------------------------------------------------------------------------------

void AngleJoint::SolveVelocity(AngleJoint& j, RigidBody& a, RigidBody& b, const Vector4& dt,
                               const Vector4& invDt)
{
    Vector4 up{}, axle{};
    // Measuring the angle on predicted axes gives the error that would remain after dt, so
    // dividing by dt yields the angular rate that corrects it.
    a.PredictDirection(up, a.axisY, dt);
    b.PredictDirection(axle, b.axisX, dt);
    const float theta = std::acos(Dot(up, axle));
    const float error = j.target.x - theta;
    // The negated test also returns on NaN, which acos yields if rounding takes the dot product
    // just outside -1 to 1.
    if (!(std::fabs(error) > KoMathVPU::kEpsilon))
        return;
    // Turning A about axle x up moves its up axis away from the axle, so a positive error opens
    // the angle. A target of 1.5708 with theta at 1.5608 leaves 0.01, or 0.6 rad/s at dt = 1/60.
    const Vector4 n = JointUnit(Cross(axle, up));
    JointApplyAngular(a, b, n * (JointAngularInertia(a, b, n) * error * invDt.x), dt);
}

void AngleJoint::SolveSubStep(AngleJoint& j, RigidBody& a, RigidBody& b, const Vector4& dt, const Vector4&)
{
    (void)j;
    // This cross product runs the other way round from the one in SolveVelocity, which does no
    // harm: n appears both in delta and in the impulse, so its sign cancels. The target plays no
    // part, as only the rate of change of the angle is removed.
    const Vector4 n = JointUnit(Cross(a.axisY, b.axisX));
    const float delta = Dot(b.angularVelocity, n) - Dot(a.angularVelocity, n);
    if (!(std::fabs(delta) > KoMathVPU::kEpsilon))
        return;
    JointApplyAngular(a, b, n * (JointAngularInertia(a, b, n) * delta), dt);
}

// --- Axis pair ---------------------------------------------------------------------------------------

void AxisPairJoint::UpdateAxisInertia(AxisPairJoint& j, const RigidBody& a, const RigidBody& b)
{
    j.worldAxis = Xyz(a.LocalToWorldDirection(j.direction2));
    j.inertia = KoMathVPU::Vector4Splat(JointAngularInertia(a, b, j.worldAxis));
}

void AxisPairJoint::SolveVelocity(AxisPairJoint& j, RigidBody& a, RigidBody& b, const Vector4& dt,
                                  const Vector4& invDt)
{
    const float pi = 3.14159265f;
    // At a steering angle of 0 direction 1 is turned by -90 degrees. With the directions from
    // Init, (0, 0, 1) turned about (0, 1, 0) gives (-1, 0, 0) as the aim for B's axle.
    const Vector4 turned = JointRotate(j.direction1, j.direction2, -j.parameter.x - 0.5f * pi);
    Vector4 target{}, axle{}, steerAxis{};
    a.PredictDirection(target, Xyz(a.LocalToWorldDirection(turned)), dt);
    b.PredictDirection(axle, b.axisX, dt);
    a.PredictDirection(steerAxis, Xyz(a.LocalToWorldDirection(j.direction2)), dt);
    const Vector4 across = Cross(target, axle);
    // The angle is signed by its sense about the steering axis and wrapped into (-pi, pi]; the
    // correction axis takes the same sign, so the wheel always turns back toward the target.
    const float sense = Dot(across, steerAxis) < 0.0f ? -1.0f : 1.0f;
    float error = sense * std::acos(Dot(target, axle));
    if (error <= -pi)
        error += 2.0f * pi;
    else if (error > pi)
        error -= 2.0f * pi;
    const Vector4 n = JointUnit(across) * sense;
    // When target and axle lie on one line the cross product vanishes and gives no axis to turn
    // about. The n computed above is used only past this test.
    if (JointStill(across))
        return;
    JointApplyAngular(a, b, n * (JointAngularInertia(a, b, n) * error * invDt.x), dt);
}

void AxisPairJoint::PostStep(AxisPairJoint& j, RigidBody& a, RigidBody& b, const Vector4& dt, const Vector4&)
{
    const float rate = j.spin.x;
    // Adds the stored spin back about the axle, then turns the wheel by the angle that spin covers
    // in dt. The axle itself, axisX, is not moved by that turn.
    b.SetAngularVelocity(Xyz(b.angularVelocity) + (Xyz(b.axisX) * rate));
    const float phi = rate * dt.x;
    const float c = KoMathVPU::CosF(phi);
    const float s = std::sin(phi);
    // axisZ needs the old axisY, which the next line overwrites.
    const Vector4 y = b.axisY;
    b.axisY = (y * c) + (b.axisZ * s);
    b.axisZ = (b.axisZ * c) - (y * s);
    // The order matters: the world inverse inertia is built from the cleaned axes, and the joint's
    // cached inertia from that result.
    b.OrthonormaliseAxes();
    b.UpdateWorldInverseInertia();
    UpdateAxisInertia(j, a, b);
}

void AxisPairJoint::SolveSubStep(AxisPairJoint& j, RigidBody& a, RigidBody& b, const Vector4& dt,
                                 const Vector4&)
{
    // Removes the relative turning rate about the steering axis alone, so the wheel's spin about a
    // perpendicular axle is not braked.
    const float delta = Dot(b.angularVelocity, j.worldAxis) - Dot(a.angularVelocity, j.worldAxis);
    JointApplyAngular(a, b, j.worldAxis * (delta * j.inertia.x), dt);
}

// --- Camber strut ------------------------------------------------------------------------------------

void CamberStrutJoint::SolveVelocity(CamberStrutJoint& j, RigidBody& a, RigidBody& b, const Vector4& dt,
                                     const Vector4& invDt)
{
    // The angle is solved with the target left by the previous velocity pass, or the right angle
    // from Set on the first one. The target for the next pass is computed at the end.
    AngleJoint::SolveVelocity(j.angle, a, b, dt, invDt);
    PointPairJoint::SolveVelocity(j.strut, a, b, dt, invDt);
    Vector4 c{};
    float t = 0.0f;
    JointClosestPoint(j.strut.worldPoint1, j.strut.worldPoint2, b.position, &c, &t);
    const float g1 = j.GetCamberAtEnd1();
    const float g2 = j.GetCamberAtEnd2();
    // Blends linearly between the camber at the two ends. On the side with positive local x, t =
    // 0.25 gives 1.5708 - 0.0349 * 0.75 = 1.5446 rad.
    j.angle.target = KoMathVPU::Vector4Splat(AngleJoint::kRightAngle + g1 + (g2 - g1) * t);
}

void CamberStrutJoint::SolveSubStep(CamberStrutJoint& j, RigidBody& a, RigidBody& b, const Vector4& dt,
                                    const Vector4& invDt)
{
    AngleJoint::SolveSubStep(j.angle, a, b, dt, invDt);
    PointPairJoint::SolveSubStep(j.strut, a, b, dt, invDt);
}

// --- Runners -----------------------------------------------------------------------------------------

void JointRunner::Run(Pass pass, uint32_t list, const SolverContext& context, const IslandRecord& island)
{
    if (list >= kLists)
        return;
    // The kind selects both the count and the index array, while the list number selects the table
    // column. kListKinds and the columns of kJointKernels must stay in the same order, as must the
    // rows and the Pass values.
    const uint32_t kind = kListKinds[list];
    const JointKernel kernel = kJointKernels[uint32_t(pass)][list];
    for (int32_t i = 0; i < island.constraintCounts[kind]; ++i)
    {
        // Reading the record as a Joint works for each kind because the header is its first
        // member, and the kernel casts the same address to the full type.
        auto* joint = static_cast<Joint*>(context.GetJointA(int32_t(island.constraints[kind][i])));
        if (joint == nullptr || joint->IsInactive())
            continue;
        RigidBody* a = context.GetBody(joint->bodyA);
        RigidBody* b = context.GetBody(joint->bodyB);
        if (a == nullptr || b == nullptr)
            continue;
        // Copies, so a kernel may change its own without touching the next joint's.
        const Vector4 dt = context.dt;
        const Vector4 invDt = context.invDt;
        kernel(joint, *a, *b, dt, invDt);
    }
}

// List order affects the result, since each joint works on velocities already changed by those
// before it: point pairs, angles, axis pairs, then camber struts.
void JointRunner::RunAll(Pass pass, const SolverContext& context, const IslandRecord& island)
{
    for (uint32_t list = 0; list < kLists; ++list)
        Run(pass, list, context, island);
}
