#pragma once
// The race car's drift: when it enters and leaves one, and while it drifts the yaw damping, the
// speed hold, the drift amount, the steering and brake yaw torques and the side force on the
// chassis. Cameras, sounds and game logic read the drift amount and angle.
#include "vehicle/response_curves.h"

// The vehicle's tuning block: the drift and yaw values, with the values of the handling records
// the drift reads.
struct DrivingTuning
{
    float driftMinSpeed = 0.0f; // mph
    uint8_t driftEntryByBrake = 0;
    uint8_t driftEntryBySlip = 0;
    float driftTorqueDecay = 0.0f;
    float driftThrottleSteerBias = 0.0f;
    float driftBrakeTorqueGain = 0.0f;
    float driftThrottleTorqueGain = 0.0f;
    float driftSteerTorqueGain = 0.0f;
    float driftCounterSteerTorqueGain = 0.0f;
    QuadraticResponse driftYawCurve;
    float driftBrakeYawTorque = 0.0f;
    float driftThrottleYawGain = 0.0f;
    float driftSideForceAmount = 1.0f;
    float driftSideForceSpeed = 1.0f; // mph
    float driftSideForceStartAngle = 0.0f;
    float driftSideForceFullAngle = 1.0f;
    float driftSideForceScale = 1.0f;
    float driftSideForceFalloffBase = 0.0f;
    float driftLateralDamping = 0.0f;
    float driftYawBoostGain = 0.0f;
    float driftCounterSteerFactor = 0.0f;
    float driftYawDampingGain = 0.0f;
    float driftMaxYawAngle = 180.0f;
    float driftHoldGainTravelTuning = 0.0f;
    float driftHoldGainHeadingTuning = 0.0f;
    float driftEndAngle = 0.0f;
    float driftEndSteerScale = 1.0f;
    float yawRateDamping = 0.0f;
    float yawDampingFullSpeed = 1.0f; // mph
    float counterSteerGainLow = 0.0f;
    float counterSteerGainHigh = 0.0f;
    float sideForceFalloffStart = 0.0f;
    float sideForceFalloffRate = 0.0f;
    float yawTorqueScale = 0.0f;
};

struct RaceCarDriftState
{
    uint8_t driftActive = 0;
    float driftAmount = 0.0f; // -1..1, its sign the drift's direction
    float driftTime = 0.0f;
    float timeSinceDrift = 0.0f;
    float driftReferenceSpeed = 0.0f;
    float driftYawDamping = 0.0f;
    KoMathVPU::Vector4 slipAngle{}; // x degrees
    float driftAngle = 0.0f;        // degrees, 0..180
    float driftYawBoost = 0.0f;
    float maxThrottleLift = 0.0f;
    float driftHoldGainHeading = 0.0f;
    float driftHoldGainTravel = 0.0f;
    KoMathVPU::Vector4 driftYawTorque{};         // x steering, y brake
    KoMathVPU::Vector4 driftForce{};             // x speed hold / 60, y side force
    KoMathVPU::Vector4 driftYawDampingApplied{}; // x
    float lateralForce = 0.0f;
    float driftEndMarker = 0.0f;

    // The telemetry the driving update clears before its steering step.
    void ClearTelemetry()
    {
        slipAngle = driftYawTorque = driftForce = driftYawDampingApplied =
            KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
};
