#pragma once
// The steering: the driver's input shaped, limited by speed (with room for counter-steering a
// slide) and followed at a speed-dependent rate; the road-wheel angle from it; and the
// steering-wheel position the presentation shows, driven by the input at its own rate.
#include "vehicle/response_curves.h"

struct SteeringAttributes;
class ResponseDefinition;

class SteeringDefinition final : public DrivingModelComponent
{
public:
    static constexpr float kDefaultShape = 0.8f;

    void Reset() override;
    // The derived values and the lock curve from the steering record; nothing without one.
    void Refresh();

    const SteeringAttributes* record = nullptr;
    PiecewiseLinearCurve speedToLock; // degrees of lock by speed (m/s)
    // Each step sets its shape anew, so it holds no state of its own.
    mutable InputShapeCurve response;
    float shapeParameter = kDefaultShape;
    float maxLockDegrees = 0.0f;
    float rateScale = 0.0f;
    float counterSteerGain = 0.0f;
    float crossingRate = 0.0f;
    float returningRate = 0.0f;
    uint8_t counterSteerAssist = 0;
};

struct SteeringState
{
    static constexpr float kDegreesToRadians = 0.017453292f;
    static constexpr float kRadiansToDegrees = 57.29578f;
    static constexpr float kWheelReturnThreshold = 0.1f;

    // tuning: the handling block that holds the two sensitivity values.
    void Bind(const SteeringDefinition* def, const ResponseDefinition* tuningBlock);
    void Reset();
    // bodyAxes: the chassis' right, up and forward rows. instant marks a digital input.
    // rearFlagsMask and angularVelocity are not read.
    void Step(float input, float speed, const KoMathVPU::Vector4& velocity,
              const KoMathVPU::Vector4& angularVelocity, const KoMathVPU::Vector4 bodyAxes[3],
              bool rearFlagsMask, bool sensitivityMask, float sensitivitySign, float rate, bool instant);
    // A push of the position from outside, with the wheel angle recomputed.
    void NudgeSteering(float offset);

    const SteeringDefinition* definition = nullptr;
    const ResponseDefinition* tuning = nullptr;
    float position = 0.0f;
    float previousPosition = 0.0f; // unclamped after a step, the position before a nudge
    float lockDegrees = 0.0f;
    float wheelAngle = 0.0f; // radians
    float wheelPosition = 0.0f;
    float target = 0.0f;
    float trim = 0.0f; // degrees
    float rateScale = 0.0f;
    bool returningMask = false;
    bool crossingMask = false;
};
