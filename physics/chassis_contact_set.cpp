#include "physics/chassis_contact_set.h"

#include <cmath>
#include <cstring>

#include "core/math/vpu.h"
#include "core/math/rotation_utilities.h"
#include "physics/contact_lanes.h"
#include "physics/physics_constants.h"
#include "physics/rigid_body.h"

using ContactLanes::Dot;
using ContactLanes::Xyz;
using KoMathVPU::Load;
using KoMathVPU::ToVector4;
using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace
{
constexpr float kChassisEpsilon = 1.1920929e-07f;

float ChassisSign(float x)
{
    return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f;
}

Vector4 ChassisSub(const Vector4& a, const Vector4& b)
{
    return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}

// 1 / k with two Newton steps; 0 for a NaN lane (a body of infinite mass).
float ChassisReciprocal(float k)
{
    const float r = _mm_cvtss_f32(KoMathVPU::ReciprocalRefined(_mm_set1_ps(k)));
    return std::isnan(r) ? 0.0f : r;
}

// The force split between the wheel and the chassis by their masses, so the pair gains the
// momentum of the force once; a chassis of no mass leaves it all to the wheel and the other way.
void ChassisApplySplit(RigidBody& wheel, RigidBody& chassis, const Vector4& force, const Vector4& point,
                       const Vector4& dt)
{
    const float mw = wheel.GetMass().x;
    const float mc = chassis.GetMass().x;
    const float total = mw + mc;
    const float wheelShare = total > 0.0f ? mw / total : 0.5f;
    wheel.AddForceAtPoint(force * wheelShare, point);
    chassis.AddForceAtPoint(force * (1.0f - wheelShare), point);
    wheel.IntegrateAccumulators(dt);
    chassis.IntegrateAccumulators(dt);
}
// The tyre's force at the contact: its push split between wheel and chassis by their masses, as
// the friction's is, and its whole turning moment about the wheel's centre on the wheel. The
// ground's grip is what holds a driven wheel to the road speed and what spins a braked or rolling
// one, so a wheel that felt only its mass share of the moment would spin up under power to the
// limiter and keep pushing the car long after the throttle is gone. The moment never turns the
// wheel further in one step than its slip against the ground (`slip`, m/s at the tread of radius
// `radius`): the grip brings the tread to the road's speed and not past it.
void ChassisApplyTyreForce(RigidBody& wheel, RigidBody& chassis, const Vector4& force, const Vector4& point,
                           float slip, float radius, const Vector4& dt)
{
    const float mw = wheel.GetMass().x;
    const float mc = chassis.GetMass().x;
    const float total = mw + mc;
    const float wheelShare = total > 0.0f ? mw / total : 0.5f;
    const Vector4 centre = wheel.GetWorldCentreOfMass();
    const Vector4 arm{point.x - centre.x, point.y - centre.y, point.z - centre.z, 0.0f};
    const Vector4 moment{arm.y * force.z - arm.z * force.y, arm.z * force.x - arm.x * force.z,
                         arm.x * force.y - arm.y * force.x, 0.0f};
    const Vector4 turn = ToVector4(wheel.ApplyWorldInverseInertia(Load(moment)));
    const float spin = std::fabs(Dot(turn, wheel.axisX)) * dt.x;
    const float most = radius > 0.0f ? std::fabs(slip) / radius : 0.0f;
    const float scale = spin > most ? most / spin : 1.0f;
    wheel.AddForceAtPoint(force * wheelShare, centre);
    chassis.AddForceAtPoint(force * (1.0f - wheelShare), point);
    // The moment, scaled, as a couple of forces that push nothing.
    wheel.AddForceAtPoint(force * scale, point);
    wheel.AddForceAtPoint(force * -scale, centre);
    wheel.IntegrateAccumulators(dt);
    chassis.IntegrateAccumulators(dt);
}
} // namespace

void ChassisContactSet::Init(ContactRow* rowArray, uint32_t bodyIndex, const Vector4& restitutionSource,
                             const Vector4& staticSource, const Vector4& kineticSource, uint8_t wheel,
                             uint32_t rowCapacity)
{
    InitHeader(rowArray, bodyIndex, restitutionSource, staticSource, kineticSource);
    useTyreModel = 0;
    tyreStatus.Clear();
    tyreState.Reset();
    tyreContact.Clear();
    mountPoint = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    wheelVelocity = chassisVelocity = chassisSpin = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    result = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    chassisBodyIndex = -1;
    wheelNumber = wheel;
    rowLimit = uint8_t(rowCapacity < kMaxRows ? rowCapacity : kMaxRows);
}

bool ChassisContactSet::AddRow(const RigidBody& wheel, const Vector4& normal, const Vector4& target,
                               const Vector4& localPoint, const Vector4& flagsSource)
{
    if (rowCount >= rowLimit)
        return false;
    const Vector4 n = Xyz(normal);
    const Vector4 p = wheel.LocalToWorldPoint(localPoint);
    const float separation = Dot(n, ChassisSub(p, target));
    const float approach = Dot(n, wheel.GetLocalPointVelocity(localPoint));
    if (separation >= GetPhysicsConstants().hundredth.x && approach > 0.0f)
        return false;
    return BodyContactSet::AddRow(wheel, normal, target, localPoint, flagsSource);
}

void ChassisContactSet::Prepare(const RigidBody& wheel, const RigidBody& chassis)
{
    const Vector4& v = wheel.linearVelocity;
    savedVelocity = Vector4{v.x, v.y, v.z, savedVelocity.w};
    wheelVelocity = v;
    chassisVelocity = chassis.linearVelocity;
    chassisSpin = chassis.angularVelocity;
}

void ChassisContactSet::SolvePenetration(RigidBody& wheel, RigidBody& chassis, const Vector4& dt,
                                         const Vector4& invDt)
{
    const float reach = GetPhysicsConstants().hundredth.x;
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        ContactRow& row = rows[i];
        // 1-2: rows within 0.01 of the plane become active; only those behind it push.
        const Vector4 predicted = wheel.PredictPointPosition(wheel.LocalToWorldPoint(row.localPoint), dt);
        const float d = Dot(row.normal, ChassisSub(row.target, predicted));
        if (d < -reach)
            continue;
        MarkRowActive(row, i);
        if (d < 0.0f)
            continue;
        // 3: the suspension direction from the wheel to its mount.
        const Vector4 q = chassis.LocalToWorldPoint(Xyz(mountPoint));
        Vector4 u;
        ko::math::vpu::Vector3SafeNormalise(u, ChassisSub(q, wheel.position),
                                            Vector4{0.0f, 1.0f, 0.0f, 0.0f});
        u.w = 0.0f;
        const float s0 = Dot(u, ChassisSub(chassis.GetPointVelocity(q), wheel.linearVelocity));
        // 4: the wheel pushed out through its centre.
        wheel.AddLinearImpulse(Xyz(row.normal) * (row.speeds.y * invDt.x * d));
        wheel.IntegrateAccumulators(dt);
        // 5-6: what the push changed of the wheel's speed along the suspension.
        const float s1 = Dot(u, ChassisSub(chassis.GetPointVelocity(q), wheel.linearVelocity));
        float delta = 0.0f;
        if (ChassisSign(s1) != ChassisSign(s0))
            delta = s1;
        else if (std::fabs(s0) < std::fabs(s1))
            delta = s1 - s0;
        // 7-8: passed to the chassis at the mount, never more than would cancel s1 in the step.
        const float m = ChassisReciprocal(chassis.GetInverseMassAtPoint(wheel.position, u).x);
        const float limit = std::fabs(m * s1 * invDt.x);
        const float lambda = std::fmax(-limit, std::fmin(limit, -mountPoint.w * delta));
        chassis.AddForceAtPoint(u * lambda, q);
        chassis.IntegrateAccumulators(dt);
    }
}

void ChassisContactSet::Summarise(RigidBody& wheel, RigidBody& chassis)
{
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        ContactRow& row = rows[i];
        const Vector4 p = wheel.LocalToWorldPoint(row.localPoint);
        row.speeds.y = ChassisReciprocal(wheel.GetInverseMassAtPoint(p, row.normal).x);
    }
    wheel.SetLinearVelocity(wheelVelocity);
    chassis.SetLinearVelocity(chassisVelocity);
    chassis.SetAngularVelocity(chassisSpin);
}

void ChassisContactSet::SolveRestitution(RigidBody& wheel, const Vector4& dt)
{
    wheel.IntegrateAccumulators(dt);
    const float e = meanPoint.w;
    const float mass = wheel.GetMass().x;
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        ContactRow& row = rows[i];
        // The first inactive row ends the walk.
        if (!row.IsActive())
            break;
        const float vn = Dot(row.normal, wheel.linearVelocity);
        const float lambda = mass * (e * row.speeds.x - vn);
        wheel.AddLinearImpulse(Xyz(row.normal) * lambda);
        wheel.IntegrateAccumulators(dt);
        row.normal.w += lambda;
        savedVelocity.w += lambda;
    }
}

bool ChassisContactSet::SummariseContact(const RigidBody& wheel, float loadFactor, Vector4* point,
                                         Vector4* normal, float* load) const
{
    float sum = 0.0f;
    const ContactRow* last = nullptr;
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        sum += rows[i].normal.w;
        if (rows[i].IsActive())
            last = &rows[i];
    }
    Vector4 n{};
    float radius = 0.0f;
    if (last != nullptr)
    {
        n = Xyz(last->normal);
        radius = std::sqrt(Dot(last->localPoint, last->localPoint));
    }
    else if (tyreState.limit.flag != 0)
    {
        n = Xyz(tyreState.limit.first);
        radius = tyreState.limit.second.x;
    }
    if (std::fabs(n.x) <= kChassisEpsilon && std::fabs(n.y) <= kChassisEpsilon &&
        std::fabs(n.z) <= kChassisEpsilon)
        return false;
    const Vector4 centre = wheel.GetWorldCentreOfMass();
    *point = Vector4{centre.x - n.x * radius, centre.y - n.y * radius, centre.z - n.z * radius, 0.0f};
    *normal = n;
    *load = sum * loadFactor;
    return true;
}

bool ChassisContactSet::SummariseContactIntoResult(const RigidBody& wheel, float loadFactor, Vector4* point,
                                                   Vector4* normal, float* load)
{
    if (!SummariseContact(wheel, loadFactor, point, normal, load))
        return false;
    result = Vector4{normal->x, normal->y, normal->z, *load};
    return true;
}

void ChassisContactSet::ApplyWheelForces(RigidBody& wheel, RigidBody& chassis, const Vector4& dt,
                                         float loadFactor)
{
    Vector4 point{};
    Vector4 normal{};
    float load = 0.0f;
    if (!SummariseContactIntoResult(wheel, loadFactor, &point, &normal, &load))
        return;
    tyreContact.Clear();
    // The vehicle code's scale of the blend inputs is the status's second vector, and its first
    // byte switches set B to its second reference.
    tyreState.EvaluateSlip(wheel, chassis, point, normal, load, tyreStatus.second, tyreStatus.bytes[0] != 0,
                           &tyreContact);
    const Vector4& fl = tyreContact.longitudinalForce;
    const Vector4& ft = tyreContact.lateralForce;
    ChassisApplyTyreForce(wheel, chassis, Vector4{fl.x + ft.x, fl.y + ft.y, fl.z + ft.z, 0.0f}, point,
                          tyreContact.rollingSpeed.x - tyreContact.forwardSpeed.x, tyreState.GetRadius(), dt);
}

void ChassisContactSet::ApplyWheelFriction(RigidBody& wheel, RigidBody& chassis, const Vector4& dt,
                                           float loadFactor)
{
    Vector4 point{};
    Vector4 normal{};
    float load = 0.0f;
    if (!SummariseContactIntoResult(wheel, loadFactor, &point, &normal, &load))
        return;
    // The sliding of the wheel's contact point along the ground; a rolling wheel has none.
    const Vector4 v = wheel.GetPointVelocity(point);
    const float vn = Dot(v, normal);
    const Vector4 slide{v.x - vn * normal.x, v.y - vn * normal.y, v.z - vn * normal.z, 0.0f};
    const float speed = std::sqrt(Dot(slide, slide));
    if (!(speed > kChassisEpsilon) || !(load > 0.0f) || !(dt.x > 0.0f))
        return;
    // The force that stops the sliding of wheel and chassis within the step sticks while static
    // friction holds it; past that the kinetic force acts, both along the sliding.
    const float stop = speed * (wheel.GetMass().x + chassis.GetMass().x) / dt.x;
    const float magnitude = stop <= meanTarget.w * load ? stop : std::fmin(stop, meanNormal.w * load);
    ChassisApplySplit(wheel, chassis, slide * (-magnitude / speed), point, dt);
}

void ChassisContactSet::Finish(RigidBody& wheel, RigidBody& chassis, const Vector4& dt, float loadFactor)
{
    if (useTyreModel != 0)
        ApplyWheelForces(wheel, chassis, dt, loadFactor);
    else
        ApplyWheelFriction(wheel, chassis, dt, loadFactor);
}
