#pragma once
// Nitrous: a multiplier on the engine's full-throttle torque and a forward push on the body that
// fades out towards the top speed.
#include "core/math/vector.h"

class DrivetrainDefinition;
class RaceCarPhysicsObject;
class RigidBody;

struct NitrousBoost
{
    static constexpr float kPushLimit = 10.0f;

    void Bind(const DrivetrainDefinition* def, const RaceCarPhysicsObject* owner);
    void Reset();
    void Unbind() { definition = nullptr; }
    // nitrous 0..1; nitrousButton the button mask.
    void Step(float dt, float nitrous, bool nitrousButton);
    // The step on explicit vehicle values: the unlimited flag, the signed speed (m/s), the
    // chassis and the two aero speeds.
    void Step(float dt, float nitrous, bool nitrousButton, bool unlimited, float speed, RigidBody& body,
              float topSpeed, float boostTargetSpeed);

    const DrivetrainDefinition* definition = nullptr;
    const RaceCarPhysicsObject* vehicle = nullptr;
    float multiplier = 1.0f;
    KoMathVPU::Vector4 following{};
};
