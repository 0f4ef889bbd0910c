#pragma once
// The designer-facing attribute records a vehicle's handling definition is built from. The top
// record refers to the others; a null reference means the vehicle has no such record. These are
// the values as the designers set them (times in seconds, angles in degrees, speeds in m/s);
// the handling definition derives what the per-step code uses.
#include "vehicle/tyre_model.h"

#include <cstdint>

struct SteeringResponseAttributes
{
    float curveShape = 1.0f;
};

// The two sensitivity values of the steering remap.
struct SteeringSensitivityAttributes
{
    float a = 0.0f;
    float b = 0.0f;
};

struct EngineSoundConfiguration;

struct EngineAttributes
{
    float maxRpm = 0.0f;
    float idleRpm = 0.0f;
    float inertia = 0.0f;
    // The closed-throttle torque per unit of inverse inertia that holds the engine near idle.
    float idleHold = 0.0f;
    float peakTorqueRpm = 0.0f;
    float torqueAtIdle = 0.0f;
    float torqueAtPeak = 0.0f;
    float torqueAtMax = 0.0f;
    float brakingAtIdle = 0.0f;
    float brakingAtPeak = 0.0f;
    float brakingAtMax = 0.0f;
    float peakTorque = 0.0f;
    float finalDrive = 0.0f;
    float frontDriveShare = 0.0f;
    float shiftTime = 0.0f;
    float crankDuration = 0.0f;
    float limiterCutTime = 0.0f;
    float boostMultiplier = 1.0f;
    float alternativeBoostMultiplier = 1.0f;
    // Withholds the top gear until the driver asks for it.
    uint8_t topGearNeedsInput = 0;
    // The engine's sound tuning; none for a vehicle without engine sound.
    const EngineSoundConfiguration* sound = nullptr;
};

struct GearAttributes
{
    float speedThreshold = 0.0f;
    float shiftUpRpm = 0.0f;
    float ratio = 0.0f;
    float shiftDownRpm = 0.0f;
};

// Entry i of the gear list is forward gear record i (entry 0 is not read); gearCount counts
// reverse too.
struct GearboxAttributes
{
    GearAttributes reverse;
    const GearAttributes* gears = nullptr;
    int32_t gearCount = 0;
};

struct SteeringAttributes
{
    float maxLockDegrees = 0.0f;
    float steeringTime = 0.0f;
    float counterSteerGain = 0.0f;
    float crossOverTime = 0.0f;
    float returnTime = 0.0f;
    // The speed-to-lock curve's control values: three speeds and three locks, and the end of each.
    float speeds[3] = {};
    float speedEnd = 0.0f;
    float locks[3] = {};
    float lockEnd = 0.0f;
    uint8_t counterSteerAssist = 0;
};

// Six curve blocks of twelve values each, referred to from the record, and a second set kept in it.
struct SuspensionAttributes
{
    static constexpr int kCurveBlocks = 6;
    static constexpr int kCurveBlockFloats = 12;

    const float* curveBlocks[kCurveBlocks] = {};
    float secondCurve[kCurveBlockFloats] = {};
    double keptValue = 0.0;
};

struct AeroAttributes
{
    float dragCoefficients[3] = {}; // side, up, forward
    float dragRampStartSpeed = 0.0f;
    float angularDragCoefficients[3] = {};
    float downforceCoefficient = 0.0f;
    float airborneLiftCoefficient = 0.0f;
    float pressureCentreOffset = 0.0f;
    float topSpeed = 0.0f;
    float topSpeedDrag = 0.0f;
    float boostTargetSpeed = 0.0f;
};

struct WheelspinAttributes
{
    float speedFree = 0.0f;
    float counterSteerGain = 0.0f;
    float throttleGain = 0.0f;
    float speedPenalty = 0.0f;
};

struct HandbrakeAttributes
{
    float finishingTime = 0.0f;
    float fadeStart = 0.0f;
    float rotationBias = 0.0f;
    // speedFactor runs from low at 30 m/s to high at 60 m/s.
    float speedFactorLow = 0.0f;
    float speedFactorHigh = 0.0f;
    float biasFadeAngle = 0.0f;
    float biasSpeed = 0.0f;
    float frontBiasLow = 0.0f;
    float frontBiasHigh = 0.0f;
    float rearBiasLow = 0.0f;
    float rearBiasHigh = 0.0f;
};

struct ThrottleResponseAttributes
{
    float threshold = 0.0f;
    float gain = 0.0f;
    float decay = 0.0f;
    float blend = 0.0f;
    float speedWindow[4] = {}; // s0 < s1 <= s2 < s3
};

// The vehicle's top attribute record.
struct VehicleAttributes
{
    // The two base values: the largest brake torques of the front and the rear wheels.
    float frontBrakeTorque = 0.0f;
    float rearBrakeTorque = 0.0f;
    // The share of forward drag left in a full slipstream.
    float slipstreamDragFactor = 1.0f;

    const SteeringResponseAttributes* steeringResponse = nullptr;
    const SteeringSensitivityAttributes* sensitivity = nullptr;
    const void* responseExtra = nullptr;
    const EngineAttributes* engine = nullptr;
    const GearboxAttributes* gearbox = nullptr;
    const SteeringAttributes* steering = nullptr;
    const SuspensionAttributes* frontSuspension = nullptr;
    const SuspensionAttributes* rearSuspension = nullptr;
    const TyreAttributeRecord* tyre = nullptr;
    const AeroAttributes* aero = nullptr;
    const WheelspinAttributes* wheelspin = nullptr;
    const HandbrakeAttributes* handbrake = nullptr;
    const void* optional = nullptr;
    const ThrottleResponseAttributes* throttleResponse = nullptr;
    // The four wheels' emitter records, wheel 0 first, six words apiece.
    static constexpr uint32_t kWheelEmitterWords = 6;
    const uint32_t* wheelEmitters = nullptr;
    // The chassis drive values of the solve, in the loaded record's order (its words at bytes 44,
    // 48, 60 and 64); the second and the fourth are scaled by 10000 when handed over.
    float chassisDriveValues[4] = {};
};
