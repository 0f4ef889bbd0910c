/*
 * Turns the velocity of the car's body into drag, downforce and a short pitch kick. Drag and
 * downforce take the world velocity into body axes, apply a square law with the bound definition's
 * coefficients and turn the result back. Each of the three steps ends by integrating the body's
 * accumulators over dt, so the next one starts from the changed velocity and their order matters.
 * Without a definition drag and downforce do nothing, while the kick still works.
 */
#include "vehicle/aero_model.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar.h"
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"

using KoMathVPU::Vector4;

using KoMathVPU::Vector4Splat;

namespace
{
constexpr float kHalfDensity = AeroModel::kAirDensity * 0.5f;

// v |v| per lane: the quadratic law keeps the sign of the motion.
Vector4 SignedSquare(const Vector4& v)
{
    return Vector4{v.x * std::fabs(v.x), v.y * std::fabs(v.y), v.z * std::fabs(v.z), 0.0f};
}
// SetForce replaces the accumulator, so the force already gathered is added in to keep it.
void AddForce(RigidBody& body, const Vector4& f)
{
    body.SetForce(Vector4{body.force.x + f.x, body.force.y + f.y, body.force.z + f.z, 0.0f});
}
void AddTorque(RigidBody& body, const Vector4& t)
{
    body.SetTorque(Vector4{body.torque.x + t.x, body.torque.y + t.y, body.torque.z + t.z, 0.0f});
}
} // namespace

// The definition is not owned and must outlive the binding. The two top speed values are copied,
// so a change to them needs another Bind, while the other coefficients are read afresh each step.
void AeroModel::Bind(const AeroDefinition* def)
{
    definition = def;
    lastDragForce = downforce = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    slipstream = 0.0f;
    topSpeed = def != nullptr ? def->topSpeed : 0.0f;
    topSpeedDrag = def != nullptr ? def->topSpeedDrag : 0.0f;
}

void AeroModel::Reset()
{
    lastDragForce = downforce = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    slipstream = 0.0f;
    dragOverride = 0;
}

void AeroModel::ApplyDrag(float dt, float invDt, float dragScale, float angularDragScale,
                          const VehiclePhysicsObject& vehicle)
{
    if (vehicle.chassisBody == nullptr)
        return;
    ApplyDrag(dt, invDt, dragScale, angularDragScale, *vehicle.chassisBody, vehicle.GetSignedSpeed(),
              vehicle.handling.top.brakeTuning.z);
}

void AeroModel::ApplyDrag(float dt, float invDt, float dragScale, float angularDragScale, RigidBody& body,
                          float speed, float slipstreamDragFactor)
{
    (void)invDt;
    if (definition == nullptr)
        return;
    const AeroDefinition& d = *definition;
    if (dragOverride != 0)
        slipstream = 0.0f;
    Vector4 c = d.dragCoefficients;
    // Only the forward axis gains from a slipstream: with a factor of 0.5 and a full slipstream,
    // 0.4 drops to 0.2.
    c.z *= 1.0f - (1.0f - slipstreamDragFactor) * slipstream;
    if (speed > d.dragRampStartSpeed)
    {
        const float t =
            ko::math::Clamp((speed - d.dragRampStartSpeed) / (topSpeed - d.dragRampStartSpeed), 0.0f, 1.0f);
        // At 60, between 40 and 80, t is 0.5 and 0.4 becomes 0.8 when topSpeedDrag is 1.2. The
        // ramp ends at topSpeedDrag whatever the slipstream was.
        c.z = c.z + t * (topSpeedDrag - c.z);
    }
    const float scale = 1.0f + dragScale;
    // Added after the scaling, so dragScale does not enlarge it: 0.4 becomes 1.9.
    const float extra = dragOverride != 0 ? kOverrideDrag : 0.0f;
    c = Vector4{c.x * scale + extra, c.y * scale + extra, c.z * scale + extra, 0.0f};

    const Vector4 u = SignedSquare(body.WorldToLocalDirection(body.linearVelocity));
    const Vector4 local{-u.x * c.x * kHalfDensity, -u.y * c.y * kHalfDensity, -u.z * c.z * kHalfDensity,
                        0.0f};
    const Vector4 force = body.LocalToWorldDirection(local);
    AddForce(body, force);
    lastDragForce = force;

    const Vector4 w = SignedSquare(body.WorldToLocalDirection(body.angularVelocity));
    const Vector4& a = d.angularDragCoefficients;
    const float k = angularDragScale * kHalfDensity;
    AddTorque(body,
              body.LocalToWorldDirection(Vector4{-w.x * a.x * k, -w.y * a.y * k, -w.z * a.z * k, 0.0f}));
    // Spends the gathered force and torque on the velocities, so the next step does not apply them
    // again.
    body.IntegrateAccumulators(Vector4Splat<float>(dt));
}

void AeroModel::ApplyDownforce(float dt, float invDt, RigidBody& body, bool anyWheelAirborne)
{
    (void)invDt;
    if (definition == nullptr)
        return;
    const AeroDefinition& d = *definition;
    const Vector4 local = body.WorldToLocalDirection(body.linearVelocity);
    // The square without its sign, so reversing gives the same force as driving forward.
    const float f = std::fabs(local.z * std::fabs(local.z));
    const float force = d.downforceCoefficient * f;
    // Along the body's up axis at the centre of pressure, so that it pitches the body too.
    const Vector4 j = body.LocalToWorldDirection(Vector4{0.0f, force, 0.0f, 0.0f});
    const Vector4 r = body.LocalToWorldDirection(Vector4{0.0f, 0.0f, d.pressureCentreOffset, 0.0f});
    // An impulse acts in full whatever dt is: 800 on a mass of 1000 changes the speed by 0.8.
    body.AddLinearImpulse(j);
    body.AddAngularImpulse(KoMathVPU::ToVector4(KoMathVPU::Cross3(KoMathVPU::Load(r), KoMathVPU::Load(j))));
    downforce.z = force;
    downforce.w = std::fabs(force);
    // This lift points along world y, not the body's up axis, and goes in as a force, so dt scales
    // it.
    if (anyWheelAirborne)
        AddForce(body, Vector4{0.0f, d.airborneLiftCoefficient * f, 0.0f, 0.0f});
    body.IntegrateAccumulators(Vector4Splat<float>(dt));
}

void AeroModel::FrontAirborneKick(float dt, float invDt, float frontAirTime, RigidBody& body)
{
    (void)invDt;
    if (frontAirTime < kFrontKickTime)
    {
        // Adds spin about the body's right axis at 1 rad/s for each second, so 1/60 in a step of
        // 1/60 s.
        const Vector4& right = body.axisX;
        body.SetAngularVelocity(Vector4{body.angularVelocity.x + dt * right.x,
                                        body.angularVelocity.y + dt * right.y,
                                        body.angularVelocity.z + dt * right.z, 0.0f});
    }
    body.IntegrateAccumulators(Vector4Splat<float>(dt));
}
