/*
 * Grows and shrinks a strip's box volume over time and keeps a sliding effect attached to it.
 * Deploy and Retract only set the timer and the phase flags; Update then moves the timer, and
 * EndStep turns it into currentExtents. The volume picks those extents up on the following Update,
 * so its size trails them by one step. SetUp has to run once the shape is attached, because it
 * captures the scale that Update multiplies by. EndStep finishes by creating, moving or stopping
 * the effect.
 */
#include "vehicle/models/spike_strip_physics_object.h"

#include <algorithm>
#include <cmath>

#include "physics/physics_shape.h"
#include "physics/rigid_body.h"
#include "vehicle/vehicle_pool_build.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// IsA compares the address of this variable, not its text, so the class's identity rests on there
// being a single definition.
PhysicsTypeToken SpikeStripPhysicsObject::kTypeToken = "SpikeStripPhysicsObject";

SpikeStripPhysicsObject* SpikeStripPhysicsObject::Create(const VehiclePoolHandle& pool)
{
    SpikeStripPhysicsObject* object = BuildInVehiclePool<SpikeStripPhysicsObject>(pool);
    // A null from the pool goes straight back to the caller, without Init.
    if (object != nullptr)
        object->Init();
    return object;
}

void SpikeStripPhysicsObject::Init()
{
    InitBase();
    currentExtents = kCollapsedExtents;
    effectHandle = kEffectHandleNone;
}

// The shape must already be attached and hold its full dimensions. Without a shape extentScale
// stays zero, and a volume added later would be sized to zero by Update.
void SpikeStripPhysicsObject::SetUp(const Matrix44& pose, const Vector4& velocity)
{
    Vector4 v = {velocity.x, velocity.y, velocity.z, 0.0f};
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Scaling all three lanes by one factor keeps the direction: (0, 60, -80) has length 100 and
    // becomes about (0, 32.2, -42.9). A zero velocity never reaches the division.
    if (length > kMaxSpeed)
    {
        const float k = kMaxSpeed / length;
        v = Vector4{v.x * k, v.y * k, v.z * k, 0.0f};
    }
    SetPose(pose);
    SetLinearVelocity(v);
    SetAngularVelocity(Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    Activate();
    if (shapeCount > 0 && shapes[0] != nullptr)
    {
        PhysicsShape& volume = *shapes[0];
        extentScale = volume.dimensions;
        // Lane w of the dimensions is left as it was; only x, y and z are scaled.
        volume.dimensions.x = extentScale.x * currentExtents.x;
        volume.dimensions.y = extentScale.y * currentExtents.y;
        volume.dimensions.z = extentScale.z * currentExtents.z;
    }
}

void SpikeStripPhysicsObject::Deploy(float duration, const Vector4& full)
{
    fullExtents = full;
    deployDuration = KoMathVPU::Vector4Splat(duration);
    deployTime = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    deploying = 1;
}

void SpikeStripPhysicsObject::Retract(float duration)
{
    if (deploying == 0)
    {
        deployTime = KoMathVPU::Vector4Splat(duration);
    }
    else
    {
        // An interrupted deployment keeps its time, cut to the new duration so that the share
        // cannot start above 1.
        deployTime = Vector4{std::min(deployTime.x, duration), std::min(deployTime.y, duration),
                             std::min(deployTime.z, duration), std::min(deployTime.w, duration)};
        deploying = 0;
    }
    deployDuration = KoMathVPU::Vector4Splat(duration);
    retracting = 1;
}

void SpikeStripPhysicsObject::Update(const Vector4& dt, uint32_t stepArgument, void* world)
{
    (void)stepArgument;
    (void)world;
    if (RigidBody* body = GetMainBody())
        body->DampAngularVelocity(kAngularDamping, dt);
    // Uses the extents of the last EndStep, before the timer moves below.
    if (shapeCount > 0 && shapes[0] != nullptr)
    {
        PhysicsShape& volume = *shapes[0];
        volume.dimensions.x = extentScale.x * currentExtents.x;
        volume.dimensions.y = extentScale.y * currentExtents.y;
        volume.dimensions.z = extentScale.z * currentExtents.z;
    }
    if (deploying != 0)
    {
        deployTime =
            Vector4{deployTime.x + dt.x, deployTime.y + dt.x, deployTime.z + dt.x, deployTime.w + dt.x};
    }
    else if (retracting != 0)
    {
        const auto down = [&](float t) { return std::max(t - dt.x, 0.0f); };
        deployTime = Vector4{down(deployTime.x), down(deployTime.y), down(deployTime.z), down(deployTime.w)};
    }
}

void SpikeStripPhysicsObject::EndStep(const Vector4& dt, const Vector4& dtArgument, void* world)
{
    PhysicsObject::EndStep(dt, dtArgument, world);
    if (deploying != 0 || retracting != 0)
    {
        stripTransform = GetWorldMatrix();
        // Walks the four lanes through pointers, which relies on x, y, z and w lying next to each
        // other in Vector4.
        const float* t = &deployTime.x;
        const float* d = &deployDuration.x;
        const float* c = &kCollapsedExtents.x;
        const float* f = &fullExtents.x;
        float* e = &currentExtents.x;
        for (int i = 0; i < 4; ++i)
        {
            // A zero duration is a jump to the end the phase runs to, not a 0/0.
            float share = d[i] > 0.0f ? t[i] / d[i] : (deploying != 0 ? 1.0f : 0.0f);
            // The last step may overshoot: 1.2 s of a 1 s deployment counts as 1, giving exactly
            // the full extents.
            share = std::clamp(share, 0.0f, 1.0f);
            e[i] = c[i] + (f[i] - c[i]) * share;
        }
        // Tested after the extents are written, so the final step still lands on the end value.
        // Lane x can speak for all four because every lane gets the same start and the same dt.x.
        if (deploying != 0 && deployDuration.x <= deployTime.x)
            deploying = 0;
        if (retracting != 0 && deployTime.x <= 0.0f)
            retracting = 0;
    }
    UpdateSlidingEffect();
}

bool SpikeStripPhysicsObject::IsSliding() const
{
    const RigidBody* body = GetMainBody();
    if (body == nullptr || body->IsInactive())
        return false;
    const Vector4 v = {body->linearVelocity.x * kSlideWeights.x, body->linearVelocity.y * kSlideWeights.y,
                       body->linearVelocity.z * kSlideWeights.z, 0.0f};
    const float vertical = v.y * v.y;
    // Compares the squared weighted horizontal speed with the fourth power of the vertical speed.
    // For (2, -3, 0) that is 0.25 against 81, so not sliding. With no linear motion 0 <= 0 also
    // returns false, whatever the spin.
    if (v.x * v.x + v.z * v.z <= vertical * vertical)
        return false;
    return !IsAtRest(KoMathVPU::Vector4Splat(kRestLinearLimit), KoMathVPU::Vector4Splat(kRestAngularLimit));
}

void SpikeStripPhysicsObject::UpdateSlidingEffect()
{
    if (effects == nullptr)
        return;
    const bool sliding = IsSliding();
    const bool emitting = effects->IsEmitting(effectHandle);
    // A strip that has stopped still goes on while its emitter runs, so that the emitter can be
    // moved and told to stop.
    if (!sliding && !emitting)
        return;
    const RigidBody* body = GetMainBody();
    // Lane w of the body's velocity is its speed limit, not part of the velocity.
    const Vector4 velocity =
        body != nullptr && !body->IsInactive()
            ? Vector4{body->linearVelocity.x, body->linearVelocity.y, body->linearVelocity.z, 0.0f}
            : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    const Matrix44 world = GetWorldMatrix();
    // The effect's up is the strip's down: sparks fly from under it.
    Matrix44 place = world;
    // Only this row is flipped, so the placement is a mirror image rather than a rotation.
    place.rows[1] = Vector4{-world.rows[1].x, -world.rows[1].y, -world.rows[1].z, world.rows[1].w};
    if (emitting)
    {
        EffectEmitterRecord* record = effects->GetRecord(effectHandle);
        record->body.moving.transform = place;
        record->body.moving.velocity = velocity;
        if (!sliding)
            record->state = uint8_t(record->state & ~kEmitterEmitting);
        return;
    }
    // Reached only when sliding with no running emitter. The handle's address is passed so that
    // later steps can find the new emitter.
    effects->Create(&effectHandle, place, velocity, slidingEffect, 0);
}
