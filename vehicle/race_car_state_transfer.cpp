// A race car's network state taken from its vehicle and put back on it. It lives with the
// vehicle code because it reaches into the vehicle's bodies, wheels and joints.
#include "physics/joints.h"
#include "core/math/scalar.h"
#include "physics/rigid_body.h"
#include "racecar/race_car_physics_state.h"
#include "vehicle/physics_object_classes.h"

#include <xmmintrin.h>

using KoMathVPU::Vector4;

namespace
{
Vector4 TransferScaled(const Vector4& v, float s)
{
    return Vector4{v.x * s, v.y * s, v.z * s, 0.0f};
}

Vector4 TransferAdd(const Vector4& a, const Vector4& b)
{
    return Vector4{a.x + b.x, a.y + b.y, a.z + b.z, 0.0f};
}

Vector4 TransferSub(const Vector4& a, const Vector4& b)
{
    return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}

// One estimate and one Newton step, as the wheels' measurements have always used.
float TransferReciprocalSqrt(float x)
{
    const float y = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
    return y * (1.5f - 0.5f * x * y * y);
}

// The two world-space ends of a wheel's suspension travel: its attachment point on the chassis
// (the wheel's rest position in the chassis frame) and the point the travel's length below it
// along the chassis' up axis.
struct WheelTravel
{
    Vector4 top;
    Vector4 bottom;
    Vector4 unit; // top to bottom, zero for a wheel without travel
    float length;
    Vector4 attachment; // chassis space
};

WheelTravel MeasureTravel(const RaceCarPhysicsObject& vehicle, const RigidBody& chassis, int32_t wheel)
{
    WheelTravel t{};
    const Vector4& rest = vehicle.wheels[wheel].restPosition;
    t.attachment = Vector4{rest.x, rest.y, rest.z, 0.0f};
    t.top = chassis.LocalToWorldPoint(t.attachment);
    t.top.w = 0.0f;
    t.bottom = TransferSub(t.top, TransferScaled(chassis.axisY, vehicle.suspensionTravel[wheel]));
    const Vector4 span = TransferSub(t.bottom, t.top);
    const float squared = ko::math::Dot3(span, span);
    if (squared > 0.0f)
    {
        const float inverse = TransferReciprocalSqrt(squared);
        t.unit = TransferScaled(span, inverse);
        t.length = squared * inverse;
    }
    return t;
}

// The parameter of p's closest point on the travel, 0 at the top and 1 at the bottom.
float TravelFraction(const WheelTravel& t, const Vector4& p)
{
    if (t.length <= 0.0f)
        return 0.0f;
    const float along = ko::math::Dot3(TransferSub(p, t.top), t.unit) / t.length;
    return along < 0.0f ? 0.0f : (along > 1.0f ? 1.0f : along);
}

const RigidBody* StateChassis(const RaceCarPhysicsObject& vehicle)
{
    return vehicle.chassisBody != nullptr ? vehicle.chassisBody : vehicle.GetMainBody();
}

// A body's pose expressed in frame `from` and re-expressed in frame `to` (rows and positions of
// two chassis poses).
void CarryRigidly(RigidBody& body, const KoMathVPU::Matrix44& from, const RigidBody& to)
{
    auto carry = [&](const Vector4& direction)
    {
        const float a = ko::math::Dot3(direction, from.rows[0]);
        const float b = ko::math::Dot3(direction, from.rows[1]);
        const float c = ko::math::Dot3(direction, from.rows[2]);
        return TransferAdd(TransferAdd(TransferScaled(to.axisX, a), TransferScaled(to.axisY, b)),
                           TransferScaled(to.axisZ, c));
    };
    const Vector4 x = carry(body.axisX);
    const Vector4 y = carry(body.axisY);
    const Vector4 z = carry(body.axisZ);
    const Vector4 p = TransferAdd(carry(TransferSub(body.position, from.rows[3])), to.position);
    body.axisX = Vector4{x.x, x.y, x.z, body.axisX.w};
    body.axisY = Vector4{y.x, y.y, y.z, body.axisY.w};
    body.axisZ = Vector4{z.x, z.y, z.z, body.axisZ.w};
    body.position = Vector4{p.x, p.y, p.z, body.position.w};
}
} // namespace

namespace RaceCarStateFlags
{
// The six bytes of a full state, in the order peers send them: B, C, D, A, F, E. A is the
// tumble centre-of-mass byte (its setter moves the chassis' centre of mass); E and F are the two
// impact-disable bytes.
void Read(const RaceCarPhysicsObject& v, uint8_t out[6])
{
    out[0] = v.contactFlagA;
    out[1] = v.contactFlagB;
    out[2] = v.knockedA;
    out[3] = v.centreOfMassOffset;
    out[4] = v.impactDisabled[1];
    out[5] = v.impactDisabled[0];
}

void Write(RaceCarPhysicsObject& v, const uint8_t in[6])
{
    v.contactFlagA = in[0];
    v.contactFlagB = in[1];
    v.knockedA = in[2];
    v.SetCentreOfMassOffset(in[3] != 0);
    v.impactDisabled[1] = in[4];
    v.impactDisabled[0] = in[5];
}
} // namespace RaceCarStateFlags

void RaceCarPhysicsState::Capture(const RaceCarPhysicsObject& vehicle, uint64_t stamp, bool isFull)
{
    full = isFull ? 1 : 0;
    time = stamp;
    const RigidBody* active = vehicle.GetMainBody();
    inactive = active != nullptr && active->IsInactive() ? 1 : 0;
    const RigidBody* chassis = StateChassis(vehicle);
    if (chassis == nullptr)
        return;
    transform.rows[0] = Vector4{chassis->axisX.x, chassis->axisX.y, chassis->axisX.z, 0.0f};
    transform.rows[1] = Vector4{chassis->axisY.x, chassis->axisY.y, chassis->axisY.z, 0.0f};
    transform.rows[2] = Vector4{chassis->axisZ.x, chassis->axisZ.y, chassis->axisZ.z, 0.0f};
    transform.rows[3] = Vector4{chassis->position.x, chassis->position.y, chassis->position.z, 1.0f};
    linearVelocity =
        Vector4{chassis->linearVelocity.x, chassis->linearVelocity.y, chassis->linearVelocity.z, 0.0f};
    angularVelocity =
        Vector4{chassis->angularVelocity.x, chassis->angularVelocity.y, chassis->angularVelocity.z, 0.0f};
    if (full == 0)
        return;
    for (int32_t i = 0; i < 4; ++i)
    {
        WheelNetState& w = wheels[i];
        w = WheelNetState{};
        const RigidBody* body = vehicle.wheels[i].body;
        const WheelTravel travel = MeasureTravel(vehicle, *chassis, i);
        if (body != nullptr)
        {
            w.suspensionFraction = TravelFraction(travel, body->position);
            w.spinRate = ko::math::Dot3(body->angularVelocity, body->axisX);
            const Vector4 relative =
                TransferSub(body->linearVelocity, chassis->GetLocalPointVelocity(travel.attachment));
            w.suspensionSpeed = ko::math::Dot3(travel.unit, relative);
        }
        const AxisPairJoint* joint = vehicle.axleJoints[i];
        w.steerAngle = joint != nullptr ? joint->parameter.x : 0.0f;
    }
    driveState = vehicle.driveState;
    RaceCarStateFlags::Read(vehicle, flags);
    countdownActive = vehicle.countdownTimer > 0.0f ? 1 : 0;
}

void RaceCarPhysicsState::ApplyToVehicle(RaceCarPhysicsObject& vehicle) const
{
    RigidBody* chassis = vehicle.chassisBody != nullptr ? vehicle.chassisBody : vehicle.GetMainBody();
    if (chassis == nullptr)
        return;
    // 1: awake, and where the chassis was, for dragging the wheels along.
    vehicle.Activate();
    KoMathVPU::Matrix44 old{};
    old.rows[0] = chassis->axisX;
    old.rows[1] = chassis->axisY;
    old.rows[2] = chassis->axisZ;
    old.rows[3] = chassis->position;
    // 2: the chassis, velocities through the limiting setters first.
    chassis->SetLinearVelocity(Vector4{linearVelocity.x, linearVelocity.y, linearVelocity.z, 0.0f});
    chassis->SetAngularVelocity(Vector4{angularVelocity.x, angularVelocity.y, angularVelocity.z, 0.0f});
    const Vector4* r = transform.rows;
    chassis->axisX = Vector4{r[0].x, r[0].y, r[0].z, chassis->axisX.w};
    chassis->axisY = Vector4{r[1].x, r[1].y, r[1].z, chassis->axisY.w};
    chassis->axisZ = Vector4{r[2].x, r[2].y, r[2].z, chassis->axisZ.w};
    chassis->position = Vector4{r[3].x, r[3].y, r[3].z, chassis->position.w};
    chassis->UpdateWorldInverseInertia();
    if (full != 0)
    {
        // 3: the wheels where the sender measured them.
        for (int32_t i = 0; i < 4; ++i)
        {
            const WheelNetState& w = wheels[i];
            const WheelTravel travel = MeasureTravel(vehicle, *chassis, i);
            if (RigidBody* body = vehicle.wheels[i].body)
            {
                const Vector4 p = TransferAdd(
                    travel.top, TransferScaled(TransferSub(travel.bottom, travel.top), w.suspensionFraction));
                body->position = Vector4{p.x, p.y, p.z, body->position.w};
                body->SetAngularVelocity(TransferScaled(body->axisX, w.spinRate));
                body->SetLinearVelocity(TransferAdd(chassis->GetLocalPointVelocity(travel.attachment),
                                                    TransferScaled(travel.unit, w.suspensionSpeed)));
            }
            if (AxisPairJoint* joint = vehicle.axleJoints[i])
                joint->SetParameter(KoMathVPU::Vector4Splat(w.steerAngle));
        }
        vehicle.SetDriveState(driveState);
        RaceCarStateFlags::Write(vehicle, flags);
        vehicle.countdownTimer = countdownActive != 0 ? 0.1f : 0.0f;
    }
    else
    {
        // 4: the wheels keep their place on the chassis; the drive state and flags stay.
        for (int32_t wheel = 1; wheel <= 4; ++wheel)
            if (RigidBody* body = vehicle.GetWheelBody(wheel))
            {
                CarryRigidly(*body, old, *chassis);
                body->UpdateWorldInverseInertia();
                body->SetLinearVelocity(chassis->GetPointVelocity(body->position));
            }
    }
    // 5.
    if (inactive != 0)
        vehicle.Deactivate();
    else
        vehicle.Activate();
}
