#pragma once
// The car's ignition, clutch and automatic gearbox: a state machine that turns the pedals into
// throttle and brake demands, works the clutch, picks gears and times the changes with a small
// random spread so that no two shifts feel alike. Engine speed comes from the engine step; the
// controller only reads it.
#include "core/math/shake_random.h"
#include "vehicle/drive_controls.h"
#include "vehicle/response_curves.h"

#include <cstdint>

struct EngineAttributes;
struct GearboxAttributes;

// Per gear index (0 reverse, 1 first ...). speedThreshold: for g >= 1 the forward speed above
// which gear g + 1 may be selected; for 0 the backward speed at which the car counts as rolling
// back.
struct GearRecord
{
    KoMathVPU::Vector4 speedThreshold{};
    KoMathVPU::Vector4 shiftUpRpm{};
    KoMathVPU::Vector4 ratio{}; // negative for reverse
    KoMathVPU::Vector4 shiftDownRpm{};
};

class DrivetrainDefinition final : public DrivingModelComponent
{
public:
    static constexpr int32_t kMaxGears = 8; // reverse and up to seven forward gears

    void Reset() override;
    void Bind(const EngineAttributes* engine, const GearboxAttributes* gearbox)
    {
        engineRecord = engine;
        gearboxRecord = gearbox;
    }
    // The derived values from the two records; nothing without an engine record.
    void Refresh();

    // Every engine lookup sets their points anew, so they hold no state of their own.
    mutable PeakCurve torqueCurve;
    mutable PeakCurve brakingCurve;
    KoMathVPU::Vector4 range{};     // (0, maxRpm) once built
    KoMathVPU::Vector4 following{}; // (0, 1, 0, 0) after a reset
    GearRecord gears[kMaxGears];
    // The engine and gearbox records; the values below are derived from them.
    const EngineAttributes* engineRecord = nullptr;
    const GearboxAttributes* gearboxRecord = nullptr;
    KoMathVPU::Vector4 boost{}; // x the boost torque multiplier, z the alternative multiplier
    float maxRpm = 0.0f;
    float idleRpm = 0.0f;
    float peakTorqueRpm = 0.0f;
    float torqueValues[3] = {};  // full throttle at idle, at peak, at maximum rpm
    float brakingValues[3] = {}; // engine braking likewise
    float inverseEngineInertia = 0.0f;
    float idleHold = 0.0f;
    float holdTorque = 0.0f;
    float peakTorque = 0.0f;
    float finalDrive = 0.0f;
    float frontDriveShare = 0.0f;
    float shiftTime = 0.0f;
    float crankDuration = 0.0f;
    float limiterCutTime = 0.0f;
    int32_t gearCount = 0;
    // The attribute flag that withholds the top gear until the driver asks for it.
    const uint8_t* topGearNeedsInput = nullptr;
};

struct Gearbox
{
    void Bind(const DrivetrainDefinition* def) { definition = def; }
    void Reset();
    // All lanes all-ones in the two highest gears.
    void IsInTopTwoGears(KoMathVPU::Vector4* out) const;
    bool InTopTwoGears() const;
    // The current gear's ratio; 0 without a definition.
    float Ratio() const;
    // The gear for a forward speed: reverse when rolling back past record 0's threshold, else the
    // highest gear whose lower neighbour's threshold the speed exceeds, at least first.
    int32_t GearForSpeed(float forwardSpeed) const;

    KoMathVPU::Vector4 inputSpeed{}; // rpm on the engine side: driveline speed x ratio
    KoMathVPU::Vector4 torque{};     // drive torque of the step on the wheel side
    int32_t gear = 1;
    const DrivetrainDefinition* definition = nullptr;
};

struct Driveline;

struct EngineSpeed
{
    static constexpr float kRadiansPerSecondToRpm = 9.549296f;

    void Bind(const DrivetrainDefinition* def);
    void Reset();
    // The free-revving step: the masks are the powertrain's upshift and downshift phases.
    void Integrate(float dt, float invDt, float throttleDemand, float clutchEngagement, bool zeroBase,
                   bool upshiftPhaseMask, bool downshiftPhaseMask, float torqueScale);
    // The curve lookups; each sets its curve's three points first.
    float FullTorque(float atRpm) const;
    float BrakingTorque(float atRpm) const;

    KoMathVPU::Vector4 rpm{};
    KoMathVPU::Vector4 torque{}; // engine torque of the step
    const DrivetrainDefinition* definition = nullptr;
};

// state lane 0: the clutch engagement, 0 open to 1 closed; lane 1 the clutch load of the step.
struct ClutchState
{
    void Bind(const DrivetrainDefinition* def)
    {
        definition = def;
        state = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    void Reset() { state = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f}; }
    void SetEngagement(const KoMathVPU::Vector4& v) { state.x = v.x; }
    float Engagement() const { return state.x; }
    float Load() const { return state.y; }
    // The clutch exchange of the step between the engine and the gearbox.
    void Couple(float dt, float invDt, EngineSpeed& engineSpeed, Gearbox& gearbox,
                const Driveline& driveline);

    const DrivetrainDefinition* definition = nullptr;
    KoMathVPU::Vector4 first{};
    KoMathVPU::Vector4 state{};
};

enum class EPowertrainState : uint32_t
{
    Off = 0,
    IgnitionOn = 1,
    Cranking = 2,
    Idle = 3,
    PullAway = 4,
    EngageNow = 5,
    LaunchHold = 6,
    InGear = 7,
    UpshiftDeclutch = 8,
    UpshiftChange = 9,
    UpshiftEngage = 10,
    HandbrakeHeld = 11,
    DownshiftDeclutch = 12,
    GearChange = 13,
    DownshiftEngage = 14,
    ShiftSettle = 15,
};

class PowertrainController
{
public:
    static constexpr float kJitter = 0.15f;
    static constexpr float kRpmSpread = 50.0f;
    static constexpr float kReverseHoldStart = 2.0f;
    static constexpr float kShiftSeed[8] = {1.19288969f, 1.70421982f, 1.76656675f, 1.73375201f,
                                            1.22346330f, 1.14250064f, 1.71049786f, 1.93718958f};
    static constexpr uint32_t kSeedLow = 641076120u;
    static constexpr uint32_t kSeedHigh = 3914865238u;

    // Construction also reseeds the shared spread.
    PowertrainController();

    // Shared by every vehicle; vehicles step on one thread, so it is not locked.
    static ShakeRandom& Spread();

    void BindDefinition(const DrivetrainDefinition* def);
    void Reset(bool running);
    void SwitchOff();
    void SetIgnitionOn() { state = EPowertrainState::IgnitionOn; }
    void StartCranking()
    {
        state = EPowertrainState::Cranking;
        crankTime = 0.0f;
    }
    void ForceInGear(ClutchState& clutch);
    void ForceIdle(ClutchState& clutch);
    void IsInState10Or14(KoMathVPU::Vector4* out) const;
    // The state tests the per-lane blends use: all lanes all-ones when the state is in the set.
    // Running is any state but off (0) and ignition on (1).
    KoMathVPU::Vector4 IsStateRunningMask() const;
    KoMathVPU::Vector4 IsState1Mask() const;
    KoMathVPU::Vector4 IsStates8To10Mask() const;
    KoMathVPU::Vector4 IsStates12To14Mask() const;
    KoMathVPU::Vector4 IsState15Mask() const;
    bool IsState6() const { return state == EPowertrainState::LaunchHold; }
    // The idle revs of the bound definition in every lane; 0 without one.
    void GetIdleRpmSplat(KoMathVPU::Vector4* out) const;
    // Lowers the throttle cap for this step; the lowest value given wins.
    void LimitThrottle(float limit);

    // controls: the step's controls; the handbrake mask may be forced on for later code.
    void Step(float dt, float forwardSpeed, const KoMathVPU::Vector4& velocity, float brakeRamp,
              float tractionLoss, float groundedTime, DriveControls& controls, const EngineSpeed& engineSpeed,
              ClutchState& clutch, Gearbox& gearbox);

    const DrivetrainDefinition* definition = nullptr;
    KoMathVPU::Vector4 demand{}; // x throttle, y brake
    float throttleLimit = 1.0f;
    float shiftDuration = 0.0f;
    float shiftTimer = 0.0f;
    float crankTime = 0.0f;
    float limiterTimer = 0.0f;
    float throttleHeldTime = 0.0f;
    bool ignitionLatch = false;
    float standstillTime = 0.0f;
    KoMathVPU::Vector4 shiftClock{}; // x since upshift, y upshift draw, z since downshift
    bool blipWindow = false;
    float offTime = 0.0f;
    float reverseHoldTime = 0.0f;
    float holdBrake = 0.0f;
    int32_t targetGear = 0;
    EPowertrainState state = EPowertrainState::Off;
    uint8_t limiterActive = 0;
    uint8_t limiterHit = 0;
    uint8_t drivetrainOpen = 0;
    uint8_t topGearUnlocked = 0;
    float shiftRpm = 0.0f;
    uint8_t shiftStyle = 0;
    bool brakeOverrideMask = false;
    float brakeOverrideValue = 0.0f;

private:
    struct StepContext;
    void RunState(StepContext& s);
    void Idle(StepContext& s);
    void PullAway(StepContext& s);
    void InGear(StepContext& s);
    void UpshiftChange(StepContext& s);
    void HandbrakeHeldStep(StepContext& s);
    void DownshiftCheck(StepContext& s);
    void UpshiftStart(StepContext& s, int32_t target);
    void DownshiftStart(int32_t target);
    bool StallToIdleKeepingGear(StepContext& s);
    bool StallToFirst(StepContext& s);
    float DrawShiftTime();
    float DrawShiftRpm(int32_t gear);
    int32_t GearForSpeed(const StepContext& s) const;
    int32_t UpshiftTarget(const StepContext& s) const;
    int32_t DownshiftTarget(const StepContext& s) const;
    bool RollingBack(const StepContext& s) const;
    bool LaunchCheck(const StepContext& s);
    void SwapPedalsForReverse(StepContext& s);
};
