#pragma once
// Handbrake turns: a pull locks the rear wheels (the brake step) and sends the drive forward
// (the driveline); these small state machines track how far the car has turned since the pull,
// help the rotation along and settle the car afterwards. The race cars have the full model, the
// traffic the simple one.
#include "vehicle/response_curves.h"

#include <cstdint>

class RigidBody;
struct Gearbox;
class PowertrainController;
struct HandbrakeAttributes;

class HandbrakeDefinition final : public DrivingModelComponent
{
public:
    void Reset() override
    {
        enabled = 0;
        present = 0;
    }

    const HandbrakeAttributes* record = nullptr;
    // Set only when the vehicle has a handbrake record; it switches the full model on.
    uint8_t present = 0;
};

// Lane 0 rotationFactor, lane 1 totalRotation in degrees, lane 2 lastHeading in radians.
struct HandbrakeRotation
{
    float rotationFactor = 0.0f;
    float totalRotation = 0.0f;
    float lastHeading = 0.0f;
};

// The heading of the body's forward axis in the ground plane, the turned angle accumulated, and
// the rotation factor over [lowDegrees, highDegrees].
void TrackHeading(HandbrakeRotation& rotation, const RigidBody& body, float lowDegrees, float highDegrees);

// The body's velocity in its own axes times (1 - k)^(60 dt) per axis: the same damping however
// the time is cut into steps.
void DampLocalVelocity(RigidBody& body, const KoMathVPU::Vector4& k, float dt);

struct HandbrakeTurn
{
    static constexpr float kTimeCap = 10000.0f;
    static constexpr float kPullThreshold = 0.1f;

    enum : uint32_t
    {
        Released = 0,
        Pulled = 1,
        Turning = 2,
        Finishing = 3,
    };

    void Bind(const HandbrakeDefinition* def, RigidBody* chassis)
    {
        definition = def;
        body = chassis;
        Reset();
    }
    void Reset();
    // carAxes: right, up and forward rows. flagged marks the caller's special pull (mode 3);
    // steering and helpScale shape the rotation help. powertrain is not read.
    void Step(float dt, float handbrakeInput, float speed, const KoMathVPU::Vector4& groundNormal,
              const KoMathVPU::Vector4 carAxes[3], const PowertrainController& powertrain,
              const Gearbox& gearbox, bool flagged, float steering, float helpScale);
    void Settle(float throttle, float brake, float steering, float dt, bool drifting, bool airborne,
                float speed);
    float GetWheelBias(uint32_t wheelIndex, float speed) const;
    // sin of the turned angle, clamped to [0, pi].
    float GetTurnSideFactor() const;
    bool Engaged() const { return state == Pulled || state == Turning; }
    bool Suspended() const { return state >= Pulled && state <= Finishing; }

    const HandbrakeDefinition* definition = nullptr;
    float engagedTime = 0.0f;
    float releasedTime = kTimeCap;
    float pullValue = 0.0f;
    float turnTime = 0.0f;
    KoMathVPU::Vector4 surfaceNormal{0.0f, 1.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 turnAxis{1.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 turnSide{0.0f, 0.0f, 1.0f, 0.0f};
    float speedFactor = 0.0f;
    float fade = 1.0f;
    HandbrakeRotation rotation;
    RigidBody* body = nullptr;
    uint32_t state = Released;
    uint32_t mode = 1;
    uint8_t completing = 0;
    float completionBrake = 0.0f;

private:
    void Restart();
    void TakeTurnFrame(float speed, const KoMathVPU::Vector4 carAxes[3]);
    bool TurnFrameHolds() const;
    void DampAlongTurnSide(float k, float dt);
};

struct SimpleHandbrakeTurn
{
    static constexpr float kTimeCap = 10000.0f;
    static constexpr float kPullThreshold = 0.1f;
    static constexpr float kLongPull = 0.275f;
    static constexpr float kImpulse = 0.05f;

    enum : uint32_t
    {
        Released = 0,
        Pulled = 1,
        Ending = 2,
    };

    void Bind(const HandbrakeDefinition* def, RigidBody* chassis)
    {
        definition = def;
        body = chassis;
        Reset();
    }
    void Reset();
    // hold: the caller's flag that keeps a short pull going while the wheel is turned.
    void Step(float dt, float handbrakeInput, bool flagged, float steering, bool hold);
    void ApplyForces(float dt);
    // Returns the assist force per unit of mass that was applied.
    float Settle(float throttle, float brake, float steering, float dt, bool holdA, bool holdB, float speed);
    float GetTurnSideFactor() const;
    bool Engaged() const { return state != Released; }

    float assistLevel = 0.0f;
    const HandbrakeDefinition* definition = nullptr;
    float engagedTime = 0.0f;
    float releasedTime = kTimeCap;
    float pullValue = 0.0f;
    float fade = 1.0f;
    HandbrakeRotation rotation;
    RigidBody* body = nullptr;
    uint32_t state = Released;
    uint32_t mode = 1;
};
