// Placing a vehicle: the motion reset, the teleport that keeps the wheels' roll, and the wheel
// spins matched to the chassis' new motion so that nothing slips on the first step.
#include "physics/rigid_body.h"
#include "core/math/scalar.h"
#include "vehicle/physics_object_classes.h"
#include "core/math/signed_angle.h"

#include <cmath>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr float kResetContactTime = 0.4f;

// Scales x, y and z only; w becomes 0, as a velocity's w lane holds the body's limit.
Vector4 MotionScaled(const Vector4& v, float k)
{
    return Vector4{v.x * k, v.y * k, v.z * k, 0.0f};
}
Vector4 MotionSum(const Vector4& a, const Vector4& b)
{
    return Vector4{a.x + b.x, a.y + b.y, a.z + b.z, 0.0f};
}
} // namespace

// Clears what the vehicle remembers of its earlier driving along with setting the motion. Without
// a chassis body it returns before touching anything. Once the handling is built, the wheel
// matching takes the yaw part out of the given angular velocity.
void VehiclePhysicsObject::ResetMotion(const Vector4& linear, const Vector4& angular, bool soundOn)
{
    if (chassisBody == nullptr)
        return;
    chassisBody->SetLinearVelocity(linear);
    chassisBody->SetAngularVelocity(angular);
    UpdateSignedSpeed();
    const bool drivingComponents = handling.IsBuilt();
    if (drivingComponents)
        MatchWheelsToChassisMotion(linear);
    timeSinceContact = kResetContactTime;
    isAirborne = wasAirborne = allWheelsTouching = 0;
    if (IsA(&RaceCarPhysicsObject::kTypeToken))
        static_cast<RaceCarPhysicsObject*>(this)->drift.driftActive = 0;
    else if (IsA(&TrafficPhysicsObject::kTypeToken))
        static_cast<TrafficPhysicsObject*>(this)->drifting = 0;
    previousGear = 0;
    chassisContacts = flaggedChassisContacts = vehicleContacts = 0;
    airborneTime = groundedTime = 0.0f;
    previousRevs = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    brakeRamp = frontAirTime = 0.0f;
    ResetComponents(soundOn ? 1u : 0u);
    soundFade = soundOn ? 1.0f : 0.0f;
}

// Works from the chassis body's stored velocity, not from the argument, so the velocity must be
// set before the call.
void VehiclePhysicsObject::MatchWheelsToChassisMotion(const Vector4& ignored)
{
    (void)ignored;
    if (chassisBody == nullptr)
        return;
    RigidBody& chassis = *chassisBody;
    const Vector4 u = chassis.axisY;
    const Vector4& w = chassis.angularVelocity;
    // Subtracts the part of w along the up axis before any wheel velocity is read; pitch and roll
    // stay. With up (0, 1, 0), (1, 0.5, 0) becomes (1, 0, 0).
    chassis.SetAngularVelocity(MotionSum(w, MotionScaled(u, -ko::math::Dot3(w, u))));

    // The forward axis turned by the wheel angle about the chassis up axis, right-handed.
    const float theta = steering.wheelAngle;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    const float k = 1.0f - c;
    // Rows of the rotation matrix, for row vectors: with up (0, 1, 0) and an angle of 0.3, forward
    // (0, 0, 1) becomes (0.296, 0, 0.955), towards +x.
    const Vector4 r0{k * u.x * u.x + c, k * u.x * u.y + s * u.z, k * u.x * u.z - s * u.y, 0.0f};
    const Vector4 r1{k * u.x * u.y - s * u.z, k * u.y * u.y + c, k * u.y * u.z + s * u.x, 0.0f};
    const Vector4 r2{k * u.x * u.z + s * u.y, k * u.y * u.z - s * u.x, k * u.z * u.z + c, 0.0f};
    const Vector4& f = chassis.axisZ;
    const Vector4 steered =
        MotionSum(MotionSum(MotionScaled(r0, f.x), MotionScaled(r1, f.y)), MotionScaled(r2, f.z));

    for (int i = 0; i < 4; ++i)
    {
        VehicleWheel& wheel = wheels[i];
        if (wheel.body == nullptr)
            continue;
        // The chassis velocity at the wheel centre, which is a world point.
        const Vector4 v = chassis.GetPointVelocity(Vehicle::GetBodyPosition(wheel));
        // Only the speed along the rolling direction turns a wheel. Wheels 0 and 1 are the steered
        // front pair; the rear ones use the chassis' forward axis.
        const float speed = ko::math::Dot3(v, i < 2 ? steered : chassis.axisZ);
        const float radius = wheel.shape != nullptr ? Vehicle::GetShapeRadius(wheel).x : 0.0f;
        // A zero radius gives no finite spin; the body's speed limit stores none.
        wheel.body->SetAngularVelocity(MotionScaled(wheel.body->axisX, speed / radius));
        Vehicle::SetBodyLinearVelocity(wheel, v);
    }
}

void VehiclePhysicsObject::Teleport(const Matrix44& world, bool keepWheelRoll)
{
    float roll[4] = {};
    if (keepWheelRoll && chassisBody != nullptr)
    {
        const Vector4 up = chassisBody->axisY;
        for (int i = 0; i < 4; ++i)
            if (const RigidBody* b = wheels[i].body)
            {
                Vector4 angle;
                // The signed angle runs from the wheel's up to the chassis' up, so its negative is
                // the wheel's roll. It is measured before SetPose overwrites the axes.
                Vector4SignedAngleAroundAxis(&angle, b->axisY, up, b->axisX);
                roll[i] = -angle.x;
            }
    }
    SetPose(world);
    PhysicsObject::SetLinearVelocity(Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    PhysicsObject::SetAngularVelocity(Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    if (!keepWheelRoll)
        return;
    for (int i = 0; i < 4; ++i)
        if (RigidBody* b = wheels[i].body)
        {
            const float c = std::cos(roll[i]);
            const float s = std::sin(roll[i]);
            const Vector4 y = b->axisY;
            const Vector4 z = b->axisZ;
            // Turns y and z about the axle, which stays as it is. A roll of 90 degrees puts the
            // wheel's up onto its forward axis and its forward onto minus up.
            b->SetTransform(Matrix44{{b->axisX, MotionSum(MotionScaled(y, c), MotionScaled(z, s)),
                                      MotionSum(MotionScaled(y, -s), MotionScaled(z, c)), b->position}});
            b->UpdateWorldInverseInertia();
        }
}

void VehiclePhysicsObject::SettleStaticLoads(StaticLoadRecord* records, int32_t count)
{
    if (records == nullptr || count < 1 || records[0].body0 == nullptr)
        return;
    constexpr float kGravity = 9.81f;
    constexpr int kIterations = 50;
    constexpr float kRest = 1.1920929e-7f;
    // A time step of 1 makes each force act as an impulse of the same number.
    const Vector4 unitStep = KoMathVPU::Vector4Splat(1.0f);
    RigidBody& body = *records[0].body0;
    const Vector4& v0 = body.linearVelocity;
    body.SetLinearVelocity(Vector4{v0.x, v0.y - kGravity, v0.z, 0.0f});
    body.IntegrateAccumulators(unitStep);
    // Each load starts at 9.81 / count, 2.4525 for four points, and the impulses are added to
    // that.
    const float share =
        kGravity * KoMathVPU::ToVector4(KoMathVPU::ReciprocalRefined(_mm_set1_ps(float(count)))).x;
    for (int32_t k = 0; k < count; ++k)
        records[k].load = KoMathVPU::Vector4Splat(share);
    const auto atRest = [&]()
    {
        const Vector4& v = body.linearVelocity;
        const Vector4& w = body.angularVelocity;
        // The w lanes hold limits, not motion, so they stay out of the test.
        return std::fabs(v.x) <= kRest && std::fabs(v.y) <= kRest && std::fabs(v.z) <= kRest &&
               std::fabs(w.x) <= kRest && std::fabs(w.y) <= kRest && std::fabs(w.z) <= kRest;
    };
    float t = 0.0f;
    for (int iteration = 0; iteration < kIterations; ++iteration)
    {
        t += 1.0f;
        // The gain grows so that early corrections stay gentle.
        const float gain = t / float(kIterations);
        for (int32_t k = 0; k < count; ++k)
        {
            StaticLoadRecord& r = records[k];
            const Vector4 v = body.GetPointVelocity(r.point);
            // Cancels the gain's share of the point's speed along the direction: 2 % in the first
            // pass, all of it in the fiftieth. A point moving along the direction gives a negative
            // j, which lowers its load.
            const float j = -ko::math::Dot3(v, r.direction) * r.effectiveMass.x * gain;
            body.AddForceAtPoint(MotionScaled(r.direction, j), r.point);
            // Applied at once, so the next point already sees the corrected velocity.
            body.IntegrateAccumulators(unitStep);
            r.load = KoMathVPU::Vector4Splat(r.load.x + j);
        }
        if (atRest())
            break;
    }
    body.SetLinearVelocity(Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    body.SetAngularVelocity(Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    body.ClearAccumulators();
}
