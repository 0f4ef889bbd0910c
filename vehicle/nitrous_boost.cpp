/*
 * Turns the nitrous level and the button into a torque multiplier and a forward force on the
 * chassis. The short Step gathers the vehicle's values and passes them to the explicit one, which
 * starts from a multiplier of 1 each time, so no boost carries over from the step before. Without
 * a definition it stops there and adds no force.
 */
#include "vehicle/nitrous_boost.h"

#include <algorithm>

#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"

void NitrousBoost::Bind(const DrivetrainDefinition* def, const RaceCarPhysicsObject* owner)
{
    definition = def;
    vehicle = owner;
    multiplier = 1.0f;
}

void NitrousBoost::Reset()
{
    if (definition == nullptr)
        return;
    multiplier = 1.0f;
    following = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

void NitrousBoost::Step(float dt, float nitrous, bool nitrousButton)
{
    if (vehicle == nullptr || vehicle->chassisBody == nullptr)
    {
        multiplier = 1.0f;
        return;
    }
    const AeroDefinition& aero = vehicle->handling.aero;
    Step(dt, nitrous, nitrousButton, vehicle->hasSiren != 0, vehicle->GetSignedSpeed(), *vehicle->chassisBody,
         aero.topSpeed, aero.boostTargetSpeed);
}

void NitrousBoost::Step(float dt, float nitrous, bool nitrousButton, bool unlimited, float speed,
                        RigidBody& body, float topSpeed, float boostTargetSpeed)
{
    (void)dt;
    multiplier = 1.0f;
    if (definition == nullptr)
        return;
    const float boost = definition->boost.x;
    float push = 0.0f;
    if (unlimited)
    {
        multiplier = definition->boost.z;
        if (nitrous > 0.0f)
            push = std::min(std::max(boostTargetSpeed - speed, 0.0f), kPushLimit) * nitrous;
    }
    else if (nitrousButton)
    {
        multiplier = boost;
        // At half of topSpeed with nitrous at 1 the push is (1 - 0.5) * 10 = 5. Reversing is
        // clamped to the full 10, and from topSpeed upwards nothing is left.
        push = (1.0f - std::min(std::max(speed / topSpeed, 0.0f), 1.0f)) * kPushLimit * nitrous;
    }
    else if (nitrous > 0.0f)
        multiplier = 1.0f + (boost - 1.0f) * nitrous;
    if (push != 0.0f)
    {
        const float f = push * body.force.w;
        body.SetForce(KoMathVPU::Vector4{body.force.x + f * body.axisZ.x, body.force.y + f * body.axisZ.y,
                                         body.force.z + f * body.axisZ.z, 0.0f});
    }
}
