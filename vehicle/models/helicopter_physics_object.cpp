/*
 * Flies a helicopter as a single rigid body driven by forces and torques, on commands read from a
 * weapon record that is looked up by id whenever it is needed. Update moves the stored controls
 * towards the record's targets, then turns them into hover, attitude, thrust and yaw on the body.
 * EndStep applies a requested jump first and then places the dust effect, so the ground lookup
 * starts from the final position. The controls and the effect handle carry over from step to step.
 * SetUp has to supply the weapon id before the commands can be found.
 */
#include "vehicle/models/helicopter_physics_object.h"

#include <algorithm>
#include <cmath>

#include "app/modules/module_directory.h"
#include "effects/effect_run_totals.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/weapon_data.h"
#include "physics/rigid_body.h"
#include "racecar/vehicle_controller_services.h"
#include "resource/ai_data.h"
#include "vehicle/vehicle_pool_build.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// IsA compares the address of this variable, not its text, so another token with the same string
// does not match.
PhysicsTypeToken HelicopterPhysicsObject::kTypeToken = "HelicopterPhysicsObject";
HelicopterPhysicsObject::RoadGraphSource HelicopterPhysicsObject::roadGraph = nullptr;
HelicopterPhysicsObject::GroundEffectSource HelicopterPhysicsObject::groundEffectSource = nullptr;

namespace
{
const Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Clears w, so the result is always a direction or force, never a point.
Vector4 Scale(const Vector4& v, float k)
{
    return Vector4{v.x * k, v.y * k, v.z * k, 0.0f};
}

// The axis laid flat and made unit length; zero when it points straight up or down.
Vector4 Horizontal(const Vector4& axis)
{
    // The length is tested before dividing, since a vertical axis would give 0/0 and spread NaN
    // into the body's force. For example (3, 4, 4) has a flat length of 5 and becomes (0.6, 0,
    // 0.8).
    const float length = std::sqrt(axis.x * axis.x + axis.z * axis.z);
    return length > 0.0f ? Vector4{axis.x / length, 0.0f, axis.z / length, 0.0f}
                         : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

// Lands exactly on the target once it is within maxStep, so there is no overshoot. maxStep must
// not be negative, because std::clamp needs its lower bound at or below its upper one.
float MoveTowards(float current, float target, float maxStep)
{
    return std::clamp(target, current - maxStep, current + maxStep);
}
} // namespace

HelicopterPhysicsObject* HelicopterPhysicsObject::Create(const VehiclePoolHandle& pool)
{
    // A null result means no object was built, so Init is skipped and the caller has to handle
    // null.
    HelicopterPhysicsObject* object = BuildInVehiclePool<HelicopterPhysicsObject>(pool);
    if (object != nullptr)
        object->Init();
    return object;
}

void HelicopterPhysicsObject::Init()
{
    InitBase();
    orientationBlocks[0] = kIdentity;
    orientationBlocks[1] = kIdentity;
    effectHandle = kEffectHandleNone;
}

void HelicopterPhysicsObject::SetUp(uint16_t weapon, const Matrix44& pose, const Vector4& velocity)
{
    SetPose(pose);
    SetLinearVelocity(velocity);
    Activate();
    if (RigidBody* body = GetMainBody())
    {
        // Follows SetPose because the world inverse inertia depends on the body's orientation as
        // well as on the local values. The update has to come after the local values are set, or
        // the world ones would still reflect the old inertia.
        body->SetLocalInverseInertia(kLocalInverseInertia);
        body->UpdateWorldInverseInertia();
    }
    weaponId = weapon;
}

// The object's own table wins over the game logic module. Callers must accept null; the record
// pointer is not kept between calls.
WeaponData* HelicopterPhysicsObject::FindRecord() const
{
    if (weapons != nullptr)
        return weapons->FindWeaponDataById(weaponId);
    const auto* state =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    return state != nullptr ? state->FindWeaponDataById(weaponId) : nullptr;
}

// With axisZ.y at -0.5 the nose points 30 degrees down and the result is about +0.52. The clamp
// keeps asin from returning NaN when rounding pushes the component just past 1.
float HelicopterPhysicsObject::GetForwardTilt() const
{
    const RigidBody* body = GetMainBody();
    return body != nullptr ? -std::asin(std::clamp(body->axisZ.y, -1.0f, 1.0f)) : 0.0f;
}

float HelicopterPhysicsObject::GetRightTilt() const
{
    const RigidBody* body = GetMainBody();
    return body != nullptr ? -std::asin(std::clamp(body->axisX.y, -1.0f, 1.0f)) : 0.0f;
}

void HelicopterPhysicsObject::Update(const Vector4& dt, uint32_t stepArgument, void* world)
{
    PhysicsObject::Update(dt, stepArgument, world);
    RigidBody* body = GetMainBody();
    if (body == nullptr)
        return;
    frame = Matrix44{{body->axisX, body->axisY, body->axisZ, body->position}};
    Activate();

    const float step = dt.x;
    // Without a record the controls keep their last values and the helicopter flies on with them.
    // With a step of 1/60 s the heading control moves at most 0.05, so going from 0 to 1 takes
    // about 20 updates. Yaw is taken over at once, without a ramp.
    if (const WeaponData* record = FindRecord())
    {
        rightControl = MoveTowards(rightControl, record->controlTargets[0], kRightRate * step);
        headingControl = MoveTowards(headingControl, record->controlTargets[1], kHeadingRate * step);
        axialControl = MoveTowards(axialControl, record->controlTargets[2], kAxialRate * step);
        yawControl = record->yawTarget;
    }

    // The forces and torques below are multiplied by the mass, so the gains act as accelerations
    // and a heavier body gets the same linear response.
    const float mass = body->GetMass().x;
    const Vector4 centre = body->GetWorldCentreOfMass();
    body->AddForceAtPoint(Vector4{0.0f, kGravity * mass, 0.0f, 0.0f},
                          Vector4{centre.x, centre.y + kHoverHeight, centre.z, 0.0f});
    body->DampLinearVelocity(KoMathVPU::Vector4Splat(kDamping), dt);
    body->DampAngularVelocityUniform(KoMathVPU::Vector4Splat(kDamping), dt);
    body->IntegrateAccumulators(dt);

    // Attitude: each tilt is steered towards its commanded angle, never more than 15 degrees
    // from where it is, and pulled back towards level. A positive turn about the right axis
    // dips the nose; about the forward axis it lifts the right side.
    const float forward = GetForwardTilt();
    const float right = GetRightTilt();
    // From level, a full heading control asks for 35 degrees but is cut to 15, giving a pitch of
    // 0.2618 * 37.5 = 9.8 times the mass. The levelling term grows with the tilt, so the two
    // balance short of the command: 37.5 * (0.611 - f) = 20 * f gives about 0.40 rad, or 23
    // degrees.
    const float forwardTarget =
        std::clamp(headingControl * kHeadingTilt, forward - kMaxTiltChange, forward + kMaxTiltChange);
    const float rightTarget =
        std::clamp(rightControl * kRightTilt, right - kMaxTiltChange, right + kMaxTiltChange);
    const float pitch = ((forwardTarget - forward) * kTiltGain - forward * kLevelGain) * mass;
    const float roll = -((rightTarget - right) * kTiltGain - right * kLevelGain) * mass;
    Vector4 torque = {body->axisX.x * pitch + body->axisZ.x * roll,
                      body->axisX.y * pitch + body->axisZ.y * roll,
                      body->axisX.z * pitch + body->axisZ.z * roll, 0.0f};

    // Thrust: sideways (harder to the right the further it leans), along the heading, and
    // along the rotor.
    const float tiltFactor = std::clamp(right / kMaxTiltChange, 0.0f, 1.0f);
    // Pushing left needs no lean and uses 60 per unit of mass. Pushing right at full control gives
    // nothing while level or leaning left, 170 at 7.5 degrees of right lean and the full 340 from
    // 15 degrees on.
    const float side =
        mass * rightControl * (rightControl <= 0.0f ? kRightForceBack : kRightForce * tiltFactor);
    const Vector4 rightFlat = Scale(Horizontal(body->axisX), side);
    const Vector4 headingFlat = Scale(Horizontal(body->axisZ), mass * headingControl * kHeadingForce);
    // The axial thrust is the rotor's: along the body's up axis. Along the nose it would push a
    // nose-down helicopter backwards and up when it is told to sink.
    const Vector4 axial = Scale(body->axisY, mass * axialControl * kAxialForce);
    body->force.x += rightFlat.x + headingFlat.x + axial.x;
    body->force.y += rightFlat.y + headingFlat.y + axial.y;
    body->force.z += rightFlat.z + headingFlat.z + axial.z;

    const Vector4& up = body->axisY;
    const float yawRate =
        body->angularVelocity.x * up.x + body->angularVelocity.y * up.y + body->angularVelocity.z * up.z;
    // The limit of one turn per second only blocks torque that would speed up the current spin. A
    // command against the spin still passes, so a helicopter turning too fast can be slowed.
    if ((yawControl > 0.0f && yawRate < kYawRateLimit) || (yawControl < 0.0f && yawRate > -kYawRateLimit))
    {
        const float k = kYawTorque * yawControl * mass;
        torque = Vector4{torque.x + up.x * k, torque.y + up.y * k, torque.z + up.z * k, 0.0f};
    }
    body->torque.x += torque.x;
    body->torque.y += torque.y;
    body->torque.z += torque.z;
    body->IntegrateAccumulators(dt);
}

void HelicopterPhysicsObject::EndStep(const Vector4& dt, const Vector4& dtArgument, void* world)
{
    PhysicsObject::EndStep(dt, dtArgument, world);
    RigidBody* body = GetMainBody();
    if (body != nullptr)
        body->SetInactive(false);
    const WeaponData* record = FindRecord();
    // The flag is read and not cleared here, so the pose and velocity are applied at the end of
    // each step while it stays set.
    if (record != nullptr && record->teleport != 0)
    {
        SetPose(record->pose);
        SetLinearVelocity(record->velocity);
    }
    PlaceGroundEffect();
}

EffectEmitterTable* HelicopterPhysicsObject::Emitters() const
{
    return effects != nullptr ? effects : VehicleControllers::GetEmitters();
}

bool HelicopterPhysicsObject::FindGround(Vector4& ground) const
{
    // The object's own graph comes first, then the installed source; with neither there is no
    // ground.
    const AIData* graph = roads != nullptr ? roads : roadGraph != nullptr ? roadGraph() : nullptr;
    const RigidBody* body = GetMainBody();
    if (graph == nullptr || body == nullptr)
        return false;
    const Vector4 here = body->position;
    const Vector4& v = body->linearVelocity;
    const Vector4 ahead = {here.x + v.x * kGroundLookAhead, here.y + v.y * kGroundLookAhead,
                           here.z + v.z * kGroundLookAhead, 0.0f};
    bool found = false;
    for (const Vector4& p : {here, ahead})
    {
        // The index starts afresh for each point, so a result from the first search cannot pass as
        // one from the second.
        uint16_t index = AINoNode;
        graph->FindNearestNode(&index, p.x, p.y, p.z, nullptr, false, false, nullptr, kGroundReach);
        const AIRoadNode* node = graph->Node(index);
        if (!found && node != nullptr)
        {
            // Only the height comes from the node. A helicopter at (10, 40, 5) near a node at
            // height 2 gets (10, 2, 5). The current position is tried first and wins over the one
            // ahead; w is 1 because this becomes the translation row of the effect's transform.
            ground = Vector4{p.x, node->y, p.z, 1.0f};
            found = true;
        }
    }
    return found;
}

void HelicopterPhysicsObject::PlaceGroundEffect()
{
    EffectEmitterTable* table = Emitters();
    if (table == nullptr)
        return;
    // Raised only once a table is known to exist, and lowered at the end on both the ground and
    // the no-ground path; an early return added between the two would leave it set.
    VehicleControllers::SetEmittersBusy(true);
    Vector4 ground;
    if (FindGround(ground))
    {
        // Needs no null test, as FindGround returns true only when there is a body.
        const RigidBody* body = GetMainBody();
        const Vector4 velocity = {body->linearVelocity.x, 0.0f, body->linearVelocity.z, 0.0f};
        Matrix44 place = kIdentity;
        place.rows[3] = ground;
        // A live emitter is moved along rather than created again. If it has stopped emitting, the
        // next step with ground in reach creates a new one and overwrites the handle.
        if (table->IsEmitting(effectHandle))
        {
            EffectEmitterRecord* record = table->GetRecord(effectHandle);
            record->body.moving.transform = place;
            record->body.moving.velocity = velocity;
        }
        else
        {
            const DovResource::THandle effect = !groundEffect.IsNull() || groundEffectSource == nullptr
                                                    ? groundEffect
                                                    : groundEffectSource();
            table->Create(&effectHandle, place, velocity, effect, 0);
        }
        // The run's report counts the frames in which the rotor raised its dust.
        if (table->IsEmitting(effectHandle) && table->GetRecord(effectHandle)->effect.GetData() != nullptr)
            MarkEffectPass(EffectPass::RotorDust);
    }
    else
        StopEffect();
    VehicleControllers::SetEmittersBusy(false);
}

void HelicopterPhysicsObject::StopEffect()
{
    EffectEmitterTable* table = Emitters();
    if (table == nullptr || !table->IsEmitting(effectHandle))
        return;
    EffectEmitterRecord* record = table->GetRecord(effectHandle);
    // Clears just the emitting bit and leaves the record's other state bits alone. Forgetting the
    // handle makes the next placement create a new emitter.
    record->state = uint8_t(record->state & ~kEmitterEmitting);
    effectHandle = kEffectHandleNone;
}

bool HelicopterPhysicsObject::IsEffectEmitting() const
{
    const EffectEmitterTable* table = Emitters();
    return table != nullptr && table->IsEmitting(effectHandle);
}
