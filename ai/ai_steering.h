#pragma once
#include <cstdint>

#include "ai/ai_controls.h"
#include "resource/ai_data.h"

class AIController;
struct AICarSnapshot;
struct AIDriverRecord;
struct AIPath;

namespace AISteering
{
constexpr float kMetresPerSecondPerMph = 0.44704f;
constexpr float Mph(float mph)
{
    return mph * kMetresPerSecondPerMph;
}

// The two PIDs: steering on the look-ahead error, and the one the sliding mode steers with.
constexpr float kGain = 0.2f;
constexpr float kLateralDamping = 0.05f;
constexpr float kSlideDamping = 0.1f;
constexpr float kLimit = 10.0f;

constexpr float kSlideAngle = 0.0872665f; // 5 degrees
constexpr float kSlideVehicleValue = 0.1f;
constexpr float kLookAheadLeast = 20.0f;
constexpr float kLookAheadFactor = 0.75f;
constexpr float kLookAheadFactorShort = 0.25f;
constexpr float kLookAheadExtra = 3.0f;
constexpr float kCorneringSpeed = Mph(80.0f);
constexpr float kCorneringFrom = 0.75f;
constexpr float kCorneringTo = 0.8f;
constexpr float kBendDistance = 150.0f;
constexpr float kBendFrom = 1.0471976f; // 60 degrees
constexpr float kBendTo = 1.7453293f;   // 100 degrees
constexpr float kBendFastSpeed = Mph(160.0f);
constexpr float kBendSlowSpeed = Mph(130.0f);
constexpr float kHardTurnSpeed = Mph(100.0f);
constexpr float kHardTurnSteering = 0.5f;
constexpr float kHardTurnAngle = 0.7853982f; // 45 degrees
constexpr float kNitrousLevel = 0.25f;
constexpr float kNitrousSpeedMargin = Mph(10.0f);
constexpr float kNitrousStartTurn = 0.0872665f; // 5 degrees
constexpr float kNitrousKeepTurn = 0.5235988f;  // 30 degrees
constexpr uint32_t kNitrousForbidden = 2;
constexpr float kCounterSteerFrom = 0.3490658f; // 20 degrees
constexpr float kCounterSteerTo = 0.5235988f;   // 30 degrees
constexpr float kSlideGasFull = 15.0f;
constexpr float kSlideGasNone = 30.0f;
// SpeedThrottle's bands of the speed over the desired one.
constexpr float kFullBrakeOver = Mph(9.0f);
constexpr float kCoastOver = Mph(4.0f);
constexpr float kFullGasUnder = Mph(-1.0f);
} // namespace AISteering

// The pedal for a speed against the wanted one: full gas from 1 mph under, easing to none at
// 4 mph over, then braking to full at 9 mph over. Negative values are brake.
float SpeedThrottle(float desired, float current);

// Turns a controller's path into a frame's controls: steering towards a point ahead on the path,
// gas and brake for the wanted speed held back in tight steering and before bends, a hard-turn
// brake, and nitrous on straights. A sliding car steers into the slide instead.
struct SteeringController
{
    // Mode words: 0 the usual, 2 also from the escape (no cornering limit, no hard-turn brake);
    // anything but 0 looks a shorter way ahead.
    static constexpr uint32_t kModeUsual = 0;
    static constexpr uint32_t kModeNoCorneringLimit = 2;

    PIDController lateral;
    PIDController second;
    AIController* owner;
    uint32_t nitrousOn;
    float throttleLimitedTime;

    // Both PIDs at their gains with no history, the owner, nitrous off and no limited time.
    void Initialise(AIController* controller);
    // The frame's controls; all zero for a path of fewer than two points. The first path point
    // goes once the car is past it.
    AIControls ComputeControls(const AICarSnapshot& car, const AIDriverRecord* record, float dt,
                               uint32_t mode, AIPath& path);
    // The car's velocity points more than 5 degrees off its forward axis while its vehicle value
    // is above 0.1.
    static bool IsSliding(const AICarSnapshot& car);
    // Boost or not this frame, given the throttle, the wanted speed and the last frame's choice.
    bool DecideNitrous(const AICarSnapshot& car, const AIPath& path, float throttle, float desired) const;

private:
    void Drive(const AICarSnapshot& car, float dt, uint32_t mode, const AIPath& path, AIControls& out);
    void Slide(const AICarSnapshot& car, float dt, const AIPath& path, AIControls& out);
};
