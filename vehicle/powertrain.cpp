/*
 * Turns pedals, handbrake and ignition into throttle and brake demands, a clutch engagement and a
 * gear, using a state machine advanced once per step. Step picks the raw demands, lets RunState
 * act on the current state, applies the rev limiter and stores the result in demand. Upshifts pass
 * through declutch, change and engage; downshifts through declutch, gear change, engage and
 * settle. Gear 0 is reverse and gear 1 the first forward gear. One random table, shared by all
 * controllers, varies shift times and shift speeds. Step does nothing until both the controller
 * and the gearbox have a definition.
 */
#include "vehicle/powertrain.h"
#include "core/math/scalar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

using KoMathVPU::Vector4;

using KoMathVPU::Vector4Splat;

namespace
{
constexpr float kLargestFloat = std::numeric_limits<float>::max();

Vector4 PowerMask(bool on)
{
    return on ? KoMathVPU::Vector4Splat(~0u) : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}
} // namespace

void DrivetrainDefinition::Reset()
{
    enabled = 0;
    torqueCurve.SetDefaults();
    brakingCurve.SetDefaults();
    range = Vector4Splat<float>(-1000.0f);
    following = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    for (GearRecord& g : gears)
        g = GearRecord{};
    boost = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    maxRpm = idleRpm = peakTorqueRpm = inverseEngineInertia = idleHold = holdTorque = peakTorque = 0.0f;
    for (int i = 0; i < 3; ++i)
        torqueValues[i] = brakingValues[i] = 0.0f;
    finalDrive = frontDriveShare = shiftTime = crankDuration = limiterCutTime = 0.0f;
    gearCount = 0;
    // Null means that the top gear needs no input; InGear tests the pointer before reading through
    // it.
    topGearNeedsInput = nullptr;
}

void Gearbox::Reset()
{
    inputSpeed = Vector4Splat<float>(definition != nullptr ? definition->idleRpm : 0.0f);
    gear = 1;
}

// Gears count from 0, so with a gearCount of 7 this is true for gears 5 and 6.
bool Gearbox::InTopTwoGears() const
{
    if (definition == nullptr)
        return false;
    return gear == definition->gearCount - 1 || gear == definition->gearCount - 2;
}

void Gearbox::IsInTopTwoGears(Vector4* out) const
{
    *out = PowerMask(InTopTwoGears());
}

// Only the pointer is kept, so the definition must outlive its use here. It is stored before
// Reset, which reads the idle speed from it.
void EngineSpeed::Bind(const DrivetrainDefinition* def)
{
    definition = def;
    Reset();
}

void EngineSpeed::Reset()
{
    rpm = Vector4Splat<float>(definition != nullptr ? definition->idleRpm : 0.0f);
}

// The values one step works with; the demands are written back at its end.
struct PowertrainController::StepContext
{
    float dt;
    float forwardSpeed;
    Vector4 velocity;
    float brakeRamp;
    float tractionLoss;
    float groundedTime;
    DriveControls& controls;
    float rpm;
    ClutchState& clutch;
    Gearbox& gearbox;
    // Both start as the values Step derives from the pedals, and the states change them.
    // ThrottlePedal and BrakePedal still give the driver's own input, without the reverse swap,
    // limits or overrides.
    float throttle; // demands
    float brake;

    float ThrottlePedal() const { return controls.Throttle(); }
    float BrakePedal() const { return controls.Brake(); }
    bool Handbrake() const { return DriveControls::MaskSet(controls.handbrakeMask); }
    bool Ignition() const { return DriveControls::MaskSet(controls.ignitionMask); }
    // This writes to the caller's controls, so the forced handbrake is still set there after the
    // step.
    void ForceHandbrake() { controls.handbrakeMask = PowerMask(true); }
    void SetClutch(float v) { clutch.SetEngagement(Vector4Splat<float>(v)); }
    const GearRecord& Record(int32_t g) const { return gearbox.definition->gears[std::clamp(g, 0, 7)]; }
};

// Each construction reseeds the shared table, which also restarts the sequence for controllers
// that already exist. The largest float as offTime makes the half-second wait in Off count as over
// from the start.
PowertrainController::PowertrainController()
{
    ShakeRandom& spread = Spread();
    std::memcpy(spread.delayLine, kShiftSeed, sizeof(kShiftSeed));
    spread.state = (uint64_t(kSeedHigh) << 32) | kSeedLow;
    spread.index = 0;
    offTime = kLargestFloat;
    reverseHoldTime = kReverseHoldStart;
}

// All controllers draw from this one table, so the order in which they draw decides the values
// each of them gets.
ShakeRandom& PowertrainController::Spread()
{
    static ShakeRandom table;
    return table;
}

void PowertrainController::BindDefinition(const DrivetrainDefinition* def)
{
    definition = def;
    demand = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    state = EPowertrainState::Off;
    limiterActive = limiterHit = drivetrainOpen = 0;
    crankTime = 0.0f;
    ignitionLatch = false;
    standstillTime = kReverseHoldStart;
    reverseHoldTime = kReverseHoldStart;
    // Needs the definition assigned above; with a null one the result is 0.
    shiftRpm = DrawShiftRpm(1);
    offTime = kLargestFloat;
    topGearUnlocked = 0;
}

// Clears the timers, latches and one-step overrides but keeps the definition, the last demand,
// shiftRpm and topGearUnlocked. The gear and the clutch live in other objects and are not touched.
void PowertrainController::Reset(bool running)
{
    shiftDuration = shiftTimer = crankTime = limiterTimer = throttleHeldTime = standstillTime = 0.0f;
    holdBrake = 0.0f;
    ignitionLatch = false;
    blipWindow = false;
    limiterActive = limiterHit = drivetrainOpen = 0;
    brakeOverrideMask = false;
    brakeOverrideValue = 0.0f;
    shiftClock = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    state = running ? EPowertrainState::Idle : EPowertrainState::Off;
    throttleLimit = 1.0f;
    offTime = kLargestFloat;
    reverseHoldTime = kReverseHoldStart;
    shiftStyle = 0;
}

// When already off this returns early, so an offTime still counting after an ignition switch-off
// is not cut short. From any other state the next start skips the half-second wait.
void PowertrainController::SwitchOff()
{
    if (state == EPowertrainState::Off)
        return;
    state = EPowertrainState::Off;
    offTime = kLargestFloat;
}

void PowertrainController::ForceInGear(ClutchState& clutch)
{
    state = EPowertrainState::InGear;
    clutch.SetEngagement(Vector4Splat<float>(1.0f));
}

void PowertrainController::ForceIdle(ClutchState& clutch)
{
    state = EPowertrainState::Idle;
    clutch.SetEngagement(Vector4Splat<float>(0.0f));
}

void PowertrainController::IsInState10Or14(Vector4* out) const
{
    *out = PowerMask(state == EPowertrainState::UpshiftEngage || state == EPowertrainState::DownshiftEngage);
}

// Cranking counts as running here; only Off and IgnitionOn do not.
Vector4 PowertrainController::IsStateRunningMask() const
{
    return PowerMask(state != EPowertrainState::Off && state != EPowertrainState::IgnitionOn);
}

Vector4 PowertrainController::IsState1Mask() const
{
    return PowerMask(state == EPowertrainState::IgnitionOn);
}

// The range test depends on the upshift states being consecutive in the enumeration. A state
// inserted between them would be reported too; the downshift mask below works the same way.
Vector4 PowertrainController::IsStates8To10Mask() const
{
    return PowerMask(state >= EPowertrainState::UpshiftDeclutch && state <= EPowertrainState::UpshiftEngage);
}

Vector4 PowertrainController::IsStates12To14Mask() const
{
    return PowerMask(state >= EPowertrainState::DownshiftDeclutch &&
                     state <= EPowertrainState::DownshiftEngage);
}

Vector4 PowertrainController::IsState15Mask() const
{
    return PowerMask(state == EPowertrainState::ShiftSettle);
}

void PowertrainController::GetIdleRpmSplat(Vector4* out) const
{
    *out = Vector4Splat<float>(definition != nullptr ? definition->idleRpm : 0.0f);
}

void PowertrainController::LimitThrottle(float limit)
{
    throttleLimit = std::min(throttleLimit, limit);
}

// Callers take a fraction of this for each phase. An upshift uses 0.1, 0.5 and 0.4, together one
// whole shift time; a downshift uses 0.01, 0.05 and 0.04, a tenth of it. Each phase draws again,
// so the total varies.
float PowertrainController::DrawShiftTime()
{
    return (1.0f + kJitter * Spread().NextUnitFloat()) * (definition != nullptr ? definition->shiftTime : 0.0f);
}

// A draw of 0.5 gives the record's own shiftUpRpm, and a draw of 0 gives kRpmSpread less. The draw
// comes before the null check, so the shared sequence advances either way.
float PowertrainController::DrawShiftRpm(int32_t gear)
{
    const float r = Spread().NextUnitFloat();
    if (definition == nullptr)
        return 0.0f;
    return definition->gears[std::clamp(gear, 0, 7)].shiftUpRpm.x + (2.0f * kRpmSpread * r - kRpmSpread);
}

// forwardSpeed is negative when the car moves backward: with a threshold of 2, a speed of -3
// counts and -1 does not.
bool PowertrainController::RollingBack(const StepContext& s) const
{
    return -s.forwardSpeed > s.Record(0).speedThreshold.x;
}

int32_t PowertrainController::GearForSpeed(const StepContext& s) const
{
    return s.gearbox.GearForSpeed(s.forwardSpeed);
}

// Can skip gears: the highest gear whose lower neighbour's speedThreshold has been passed wins.
// With thresholds 20, 30 and 40 for gears 3, 4 and 5, a car in gear 2 at speed 35 goes to gear 5.
// If none qualifies, the next gear up is returned.
int32_t PowertrainController::UpshiftTarget(const StepContext& s) const
{
    const int32_t gear = s.gearbox.gear;
    for (int32_t k = definition->gearCount - 1; k >= gear + 1; --k)
        if (s.Record(k - 1).speedThreshold.x < s.forwardSpeed)
            return k;
    return gear + 1;
}

// At a fixed road speed, engine speed scales with the ratio: 2000 rpm in ratio 2 becomes 3000 in
// ratio 3. The highest gear whose projected speed exceeds its own shiftDownRpm wins. A result of 0
// means that no forward gear fits, or that the current ratio is zero and cannot be divided by.
int32_t PowertrainController::DownshiftTarget(const StepContext& s) const
{
    const float current = s.Record(s.gearbox.gear).ratio.x;
    if (current == 0.0f)
        return 0;
    for (int32_t i = definition->gearCount - 1; i >= 0; --i)
        if (s.Record(i).shiftDownRpm.x < s.Record(i).ratio.x * s.rpm / current)
            return i;
    return 0;
}

// A car rolling backward passes the speed test as well. True means the state has changed, and the
// caller must leave its own step.
bool PowertrainController::LaunchCheck(const StepContext& s)
{
    if (s.ThrottlePedal() > 0.5f && s.BrakePedal() > 0.5f && s.forwardSpeed < 0.1f)
    {
        state = EPowertrainState::LaunchHold;
        return true;
    }
    return false;
}

// With an idle speed of 800 the engine counts as stalling below 720. On true the caller must stop,
// because the state is already Idle.
bool PowertrainController::StallToIdleKeepingGear(StepContext& s)
{
    if (s.rpm >= 0.9f * definition->idleRpm)
        return false;
    s.SetClutch(0.0f);
    state = EPowertrainState::Idle;
    return true;
}

// The same test as above, but the gear falls back to first, so shiftRpm has to be drawn again for
// gear 1.
bool PowertrainController::StallToFirst(StepContext& s)
{
    if (s.rpm >= 0.9f * definition->idleRpm)
        return false;
    s.SetClutch(0.0f);
    s.gearbox.gear = 1;
    shiftRpm = DrawShiftRpm(1);
    state = EPowertrainState::Idle;
    return true;
}

// Step chose the demands by the gear held before Idle selected reverse, so the step that makes the
// change swaps them here. In later steps Step does it itself when it sees the negative ratio. An
// active brake override keeps the brake.
void PowertrainController::SwapPedalsForReverse(StepContext& s)
{
    const float formerThrottle = s.throttle;
    s.throttle = ko::math::Clamp01(s.brake * throttleLimit);
    if (!brakeOverrideMask)
        s.brake = formerThrottle;
}

void PowertrainController::UpshiftStart(StepContext& s, int32_t target)
{
    // The change's draws start on a half of the table.
    ShakeRandom& spread = Spread();
    // Rounds the index up to a multiple of four and wraps at the end of the table: 5 becomes 8,
    // while 8 stays 8.
    spread.index = ((spread.index + 3u) & ~3u) % ShakeRandom::kSize;
    targetGear = target;
    shiftDuration = shiftTimer = 0.1f * DrawShiftTime();
    shiftRpm = DrawShiftRpm(target);
    shiftStyle = 1;
    // A draw of 0.6 or more keeps style 1, which has no throttle blip. Otherwise a remainder of 0,
    // 1 or 2 gives style 2, 3 or 4. UpshiftChange shapes the throttle for 2 and 3, UpshiftEngage
    // for 4.
    if (spread.NextUnitFloat() < 0.6f)
        shiftStyle = static_cast<uint8_t>(2 + (uint32_t(spread.state >> 32) % 3u));
    shiftClock.y = spread.NextUnitFloat();
    state = EPowertrainState::UpshiftDeclutch;
    (void)s;
}

void PowertrainController::DownshiftStart(int32_t target)
{
    state = EPowertrainState::DownshiftDeclutch;
    targetGear = target;
    shiftDuration = shiftTimer = 0.01f * DrawShiftTime();
    shiftRpm = DrawShiftRpm(target);
}

void PowertrainController::DownshiftCheck(StepContext& s)
{
    const int32_t gear = s.gearbox.gear;
    if (s.groundedTime > 1.0f && s.rpm < s.Record(gear).shiftDownRpm.x)
    {
        const int32_t target = DownshiftTarget(s);
        if (target < 1)
        {
            // No forward gear fits. Without throttle the clutch opens and the engine idles; with
            // throttle the car stays in its gear.
            if (std::fabs(s.throttle) <= KoMathVPU::kEpsilon)
            {
                s.SetClutch(0.0f);
                state = EPowertrainState::Idle;
            }
        }
        else if (target != gear)
            DownshiftStart(target);
    }
    // Leaves reverse once the driver asks to go forward. The gear stays 0 until Idle sees more
    // than 0.3 of throttle, and a car still rolling back past the threshold is not released.
    if (s.gearbox.gear == 0 && s.ThrottlePedal() > 0.0f && s.BrakePedal() <= 0.0f && !RollingBack(s))
    {
        s.SetClutch(0.0f);
        state = EPowertrainState::Idle;
    }
}

void PowertrainController::Idle(StepContext& s)
{
    if (LaunchCheck(s))
        return;
    Gearbox& box = s.gearbox;
    // The time grows in any forward gear below speed 3, whether or not the brake is pressed. After
    // 0.4 s of slow idling, a brake pedal pressed further than the throttle therefore selects
    // reverse at once. Otherwise brakeRamp makes the time decay.
    if (box.gear != 0 && s.forwardSpeed < 3.0f)
        reverseHoldTime += s.dt;
    else
        reverseHoldTime *= 1.0f - s.brakeRamp;
    const bool reverseRequest =
        (s.BrakePedal() > s.ThrottlePedal() && reverseHoldTime >= 0.4f) || RollingBack(s);
    if (!reverseRequest)
    {
        if (s.ThrottlePedal() > 0.3f)
        {
            shiftRpm = DrawShiftRpm(1);
            box.gear = 1;
        }
    }
    else
    {
        box.gear = 0;
        reverseHoldTime = 0.0f;
        SwapPedalsForReverse(s);
    }

    throttleHeldTime = s.ThrottlePedal() >= 0.3f ? throttleHeldTime + s.dt : 0.0f;
    const bool standstill = std::fabs(s.forwardSpeed) < 1.0f &&
                            std::sqrt(s.velocity.x * s.velocity.x + s.velocity.y * s.velocity.y +
                                      s.velocity.z * s.velocity.z) < 1.0f;
    standstillTime = standstill ? standstillTime + s.dt : 0.0f;

    // The ignition must be seen released before a press counts, so one long press cannot both
    // start and stop the engine. A press while moving keeps the latch and takes effect at
    // standstill if still held. Zeroing offTime starts the half-second wait in Off.
    if (!s.Ignition())
        ignitionLatch = true;
    else if (ignitionLatch && standstill)
    {
        offTime = 0.0f;
        ignitionLatch = false;
        state = EPowertrainState::Off;
        return;
    }
    // Rolling back has already selected reverse above. EngageNow closes the clutch fully in the
    // next step, without the gradual engagement of PullAway.
    if (RollingBack(s))
    {
        state = EPowertrainState::EngageNow;
        return;
    }
    // Record 0 supplies the pull-away engine speed for both directions. PullAway is called
    // directly so that the clutch starts to close in this step.
    if (s.rpm >= s.Record(0).shiftUpRpm.x && !s.Handbrake() &&
        (s.BrakePedal() >= 0.2f || s.ThrottlePedal() >= 0.3f))
    {
        state = EPowertrainState::PullAway;
        PullAway(s);
        return;
    }
    // Idle creep: the hold brake builds up and the car is held by its handbrake when slow.
    holdBrake = std::max(std::min(holdBrake + 0.4f * s.dt, 0.5f), s.BrakePedal());
    if (!brakeOverrideMask)
        s.brake = holdBrake;
    if (std::fabs(s.forwardSpeed) < 0.5f)
        s.ForceHandbrake();
    // Read after the handbrake may have been forced above, so a nearly stationary idling car also
    // reports an open drivetrain.
    drivetrainOpen = s.Handbrake() ? 1 : 0;
}

void PowertrainController::PullAway(StepContext& s)
{
    // Makes the next idle build the brake up from zero again; at 0.4 per second it reaches 0.5
    // after 1.25 s.
    holdBrake = 0.0f;
    if (StallToIdleKeepingGear(s))
        return;
    if (s.Handbrake())
    {
        state = EPowertrainState::Idle;
        return;
    }
    if (LaunchCheck(s))
        return;
    if (s.throttle == 0.0f)
    {
        s.SetClutch(0.0f);
        state = EPowertrainState::Idle;
        return;
    }
    const float ratio = shiftRpm > 0.0f ? ko::math::Clamp01(s.rpm / shiftRpm) : 1.0f;
    // Including the current engagement keeps the clutch from opening again while pulling away.
    // With throttle 0.4, engagement 0.5 and 3600 of 6000 rpm the result is 0.6. From 0.95 on, and
    // above idle speed, the clutch locks.
    const float e = std::max({s.throttle, s.clutch.Engagement(), ratio});
    Vector4 idle;
    GetIdleRpmSplat(&idle);
    if (e >= 0.95f && s.rpm > idle.x)
    {
        s.SetClutch(1.0f);
        state = EPowertrainState::InGear;
    }
    else
        s.SetClutch(e);
}

void PowertrainController::InGear(StepContext& s)
{
    Gearbox& box = s.gearbox;
    // The limit here is the full idle speed, not the 90 percent of the stall checks. Reverse is
    // kept, and any forward gear falls back to first.
    if (s.rpm < definition->idleRpm)
    {
        s.SetClutch(0.0f);
        box.gear = box.gear == 0 ? 0 : 1;
        shiftRpm = DrawShiftRpm(box.gear);
        state = EPowertrainState::Idle;
        return;
    }
    if (LaunchCheck(s))
        return;
    int32_t top = definition->gearCount - 1;
    // With a gearCount of 7, top is normally 6. When the input is needed but there is no nitrous
    // and no unlock, it is 5, and a car in gear 5 does not start an upshift.
    const bool needsInput = definition->topGearNeedsInput != nullptr && *definition->topGearNeedsInput != 0;
    if (needsInput && s.controls.nitrous.x == 0.0f && topGearUnlocked == 0)
        top = definition->gearCount - 2;
    const int32_t gear = box.gear;
    // High engine speed alone is not enough: spinning wheels raise it too, so the car must also
    // have passed the gear's speedThreshold, and strong traction loss blocks the change. The ratio
    // test keeps reverse from shifting up.
    if (gear < top && s.rpm > shiftRpm && s.Record(gear).ratio.x >= 0.0f &&
        !(s.tractionLoss > 0.75f && gear >= 1) && s.forwardSpeed > s.Record(gear).speedThreshold.x)
    {
        // Drops what remains of an earlier limiter cut as the change begins.
        if (limiterActive)
        {
            limiterActive = 0;
            limiterTimer = 0.0f;
        }
        UpshiftStart(s, UpshiftTarget(s));
        return;
    }
    DownshiftCheck(s);
}

void PowertrainController::UpshiftChange(StepContext& s)
{
    if (StallToFirst(s))
        return;
    // The time left before this step is taken off; it runs down to zero, so the curves below are
    // passed from their high end to their low end.
    const float t = shiftTimer;
    float throttle = 0.0f;
    // The throttle rises between 0.2 s and 0.1 s before the end: 0 at 0.2, half the limit at 0.175
    // and the full limit at 0.1, then 0 again. Shorter changes have no room for the blip.
    if (shiftStyle == 2 && shiftDuration > 0.2f)
    {
        if (t >= 0.1f && t <= 0.2f)
            throttle = throttleLimit * std::sqrt(1.0f - ko::math::Clamp01((t - 0.1f) / 0.1f));
        blipWindow = t <= 0.2f;
    }
    else if (shiftStyle == 3 && shiftDuration > 0.25f)
    {
        // The squared sine gives two bursts in the last 0.2 s: about 0.93 of the limit at first, 0
        // near 0.14 s, the full limit near 0.07 s and 0 at the end.
        const float x = ko::math::Clamp01(t / 0.2f);
        if (t <= 0.2f)
        {
            const float sn = std::sin(std::numbers::pi_v<float> * std::numbers::sqrt2_v<float> * x);
            throttle = throttleLimit * sn * sn;
        }
        blipWindow = t <= 0.2f;
    }
    s.throttle = throttle;
    shiftTimer -= s.dt;
    if (shiftTimer <= 0.0f)
    {
        // The gear is worked out again from the present speed, which may have changed since the
        // start; targetGear only gives the direction.
        if (targetGear < s.gearbox.gear)
            s.gearbox.gear = DownshiftTarget(s);
        else if (targetGear > s.gearbox.gear)
            s.gearbox.gear = UpshiftTarget(s);
        shiftDuration = shiftTimer = 0.4f * DrawShiftTime();
        state = EPowertrainState::UpshiftEngage;
    }
}

void PowertrainController::HandbrakeHeldStep(StepContext& s)
{
    if (s.Handbrake())
    {
        s.SetClutch(0.0f);
        return;
    }
    const int32_t target = GearForSpeed(s);
    targetGear = target;
    shiftDuration = shiftTimer = 0.01f * DrawShiftTime();
    shiftRpm = DrawShiftRpm(target);
    // A moving or accelerating car goes through the timed gear change. A slow one without throttle
    // takes the gear at once and idles.
    if (s.throttle > 0.0f || s.forwardSpeed > 3.0f)
    {
        state = EPowertrainState::GearChange;
        return;
    }
    s.gearbox.gear = target;
    s.SetClutch(0.0f);
    shiftRpm = DrawShiftRpm(target);
    state = EPowertrainState::Idle;
    // 1 is already past the 0.4 that Idle asks for, so a car that was rolling backward can take
    // reverse without waiting.
    reverseHoldTime = s.forwardSpeed < 0.0f ? 1.0f : 0.0f;
}

void PowertrainController::RunState(StepContext& s)
{
    switch (state)
    {
    case EPowertrainState::Off:
        offTime += s.dt;
        if (!s.Ignition())
            ignitionLatch = true;
        s.ForceHandbrake();
        drivetrainOpen = 1;
        // Leaving Off takes half a second and a released ignition, so the press that stopped the
        // engine cannot restart it while still held. After that, either pedal works as well as the
        // ignition.
        if (offTime > 0.5f && ignitionLatch &&
            (s.ThrottlePedal() > 0.0f || s.BrakePedal() > 0.0f || s.Ignition()))
        {
            ignitionLatch = false;
            state = EPowertrainState::IgnitionOn;
        }
        break;
    case EPowertrainState::IgnitionOn:
        s.ForceHandbrake();
        drivetrainOpen = 1;
        // offTime keeps its value, so trying again does not bring back the half-second wait.
        if (!(s.ThrottlePedal() > 0.0f) && !(s.BrakePedal() > 0.0f) && !s.Ignition())
            state = EPowertrainState::Off;
        break;
    case EPowertrainState::Cranking:
        s.SetClutch(0.0f);
        s.ForceHandbrake();
        drivetrainOpen = 1;
        if (crankTime >= definition->crankDuration)
        {
            // Undoes the handbrake forced a few lines above, so the first idle step does not begin
            // in HandbrakeHeld on its account.
            s.controls.handbrakeMask = PowerMask(false);
            state = EPowertrainState::Idle;
        }
        else
            crankTime += s.dt;
        break;
    case EPowertrainState::Idle:
        Idle(s);
        break;
    case EPowertrainState::PullAway:
        PullAway(s);
        break;
    case EPowertrainState::EngageNow:
        s.SetClutch(1.0f);
        state = EPowertrainState::InGear;
        break;
    case EPowertrainState::LaunchHold:
        if (StallToIdleKeepingGear(s))
            break;
        if (s.Handbrake())
        {
            state = EPowertrainState::Idle;
            break;
        }
        // Both pedals at half or more keep first gear with the clutch closed, and the state stays.
        // Letting go of either opens the clutch and returns to Idle.
        if (s.ThrottlePedal() >= 0.5f && s.BrakePedal() >= 0.5f)
        {
            shiftRpm = DrawShiftRpm(1);
            s.gearbox.gear = 1;
            s.SetClutch(1.0f);
        }
        else
        {
            s.SetClutch(0.0f);
            state = EPowertrainState::Idle;
        }
        break;
    case EPowertrainState::InGear:
        InGear(s);
        break;
    case EPowertrainState::UpshiftDeclutch:
        if (StallToFirst(s))
            break;
        shiftTimer -= s.dt;
        s.throttle = 0.0f;
        // Opens the clutch linearly: with 0.01 s left of 0.04 s the engagement is 0.25. A zero
        // duration goes straight to the other branch and is never divided by.
        if (shiftTimer > 0.0f)
            s.SetClutch(shiftTimer / shiftDuration);
        else
        {
            s.SetClutch(0.0f);
            shiftDuration = shiftTimer = 0.5f * DrawShiftTime();
            state = EPowertrainState::UpshiftChange;
        }
        break;
    case EPowertrainState::UpshiftChange:
        UpshiftChange(s);
        break;
    case EPowertrainState::UpshiftEngage:
    {
        if (StallToFirst(s))
            break;
        shiftTimer -= s.dt;
        const float c = 1.0f - shiftTimer / shiftDuration;
        if (c < 1.0f)
        {
            s.SetClutch(c);
            // The throttle follows the limit and not the pedal: a quarter of the way through, it
            // is 0.35 of the limit. Style 4 uses the whole limit at once.
            s.throttle = ko::math::Clamp01(throttleLimit * (shiftStyle == 4 ? 1.0f : 0.7f * std::sqrt(c)));
        }
        else
        {
            // From here shiftClock.x counts the time since the last finished upshift, as Step adds
            // dt to it; z does the same for downshifts.
            shiftClock.x = 0.0f;
            s.SetClutch(1.0f);
            state = EPowertrainState::InGear;
        }
        break;
    }
    case EPowertrainState::HandbrakeHeld:
        HandbrakeHeldStep(s);
        break;
    case EPowertrainState::DownshiftDeclutch:
        shiftTimer -= s.dt;
        if (shiftTimer > 0.0f)
        {
            s.SetClutch(shiftTimer / shiftDuration);
            // Unlike in an upshift, throttle is still passed on while the clutch opens, and is cut
            // only once it is fully open.
            s.throttle = ko::math::Clamp01(s.throttle * throttleLimit);
        }
        else
        {
            s.throttle = 0.0f;
            s.SetClutch(0.0f);
            shiftDuration = shiftTimer = 0.05f * DrawShiftTime();
            state = EPowertrainState::GearChange;
        }
        break;
    case EPowertrainState::GearChange:
        if (StallToFirst(s))
            break;
        s.throttle = 0.0f;
        shiftTimer -= s.dt;
        if (shiftTimer <= 0.0f)
        {
            // A handbrake release enters this state directly, without a declutch phase, since the
            // clutch is already open. targetGear is then the gear for the speed at that moment.
            s.gearbox.gear = targetGear;
            shiftDuration = shiftTimer = 0.04f * DrawShiftTime();
            state = EPowertrainState::DownshiftEngage;
        }
        break;
    case EPowertrainState::DownshiftEngage:
    {
        if (StallToFirst(s))
            break;
        shiftTimer -= s.dt;
        const float c = 1.0f - shiftTimer / shiftDuration;
        // Testing the timer and not c means that a zero duration never uses the quotient.
        if (shiftTimer > 0.0f)
        {
            s.SetClutch(c);
            s.throttle = ko::math::Clamp01(0.7f * std::sqrt(c) * s.throttle * throttleLimit);
        }
        else
        {
            shiftClock.z = 0.0f;
            s.SetClutch(1.0f);
            state = EPowertrainState::ShiftSettle;
        }
        break;
    }
    case EPowertrainState::ShiftSettle:
        if (StallToFirst(s))
            break;
        // Without throttle the car keeps checking for a further downshift, so a coasting car can
        // step down several gears in a row.
        if (s.throttle > 0.0f)
            state = EPowertrainState::InGear;
        else
            DownshiftCheck(s);
        break;
    }
}

void PowertrainController::Step(float dt, float forwardSpeed, const Vector4& velocity, float brakeRamp,
                                float tractionLoss, float groundedTime, DriveControls& controls,
                                const EngineSpeed& engineSpeed, ClutchState& clutch, Gearbox& gearbox)
{
    // Returning here leaves demand and any pending throttle limit or brake override as they were.
    if (definition == nullptr || gearbox.definition == nullptr)
        return;
    StepContext s{dt,       forwardSpeed,      velocity, brakeRamp, tractionLoss, groundedTime,
                  controls, engineSpeed.rpm.x, clutch,   gearbox,   0.0f,         0.0f};

    // Pedals.
    const float throttlePedal = controls.Throttle();
    const float brakePedal = controls.Brake();
    if (state == EPowertrainState::Off || state == EPowertrainState::IgnitionOn)
    {
        s.throttle = 0.0f;
        s.brake = 0.0f;
    }
    else if (state == EPowertrainState::Cranking)
    {
        s.throttle = throttleLimit;
        s.brake = 0.0f;
    }
    else if (s.Record(gearbox.gear).ratio.x < 0.0f && !s.Handbrake())
    {
        s.throttle = ko::math::Clamp01(brakePedal * throttleLimit);
        s.brake = throttlePedal;
    }
    else
    {
        s.throttle = ko::math::Clamp01(throttlePedal * throttleLimit);
        s.brake = brakePedal;
    }
    if (brakeOverrideMask)
        s.brake = brakeOverrideValue;
    // A hold asks for full braking, no throttle and an open clutch, but a brake override set for
    // this step still decides the brake.
    if (DriveControls::MaskSet(controls.holdMask))
    {
        if (!brakeOverrideMask)
            s.brake = 1.0f;
        s.throttle = 0.0f;
        s.SetClutch(0.0f);
    }

    blipWindow = false;
    drivetrainOpen = 0;
    shiftClock.x += dt;
    shiftClock.z += dt;
    // States ordered before Idle are left out, because they force the handbrake themselves and
    // would otherwise be pushed out of their own sequence.
    if (s.Handbrake() && static_cast<uint32_t>(state) >= static_cast<uint32_t>(EPowertrainState::Idle))
        state = EPowertrainState::HandbrakeHeld;

    RunState(s);

    // Rev limiter: never in the two highest gears unless the handbrake is held.
    limiterHit = 0;
    const bool exempt = !s.Handbrake() && gearbox.InTopTwoGears();
    // Above 0.98 of traction loss the whole block is skipped, so a cut in progress pauses and its
    // timer keeps its value.
    if (!exempt && tractionLoss <= 0.98f)
    {
        if (limiterTimer > 0.0f)
        {
            const float cut = definition->limiterCutTime;
            // The cut deepens as its timer runs down: with a cut time of 0.1 and 0.05 left, half
            // of the throttle remains.
            s.throttle = cut > 0.0f ? ko::math::Clamp01(limiterTimer / cut * s.throttle * throttleLimit) : 0.0f;
            limiterTimer -= dt;
        }
        else if (s.rpm >= definition->maxRpm)
        {
            // The step that reaches maxRpm only arms the timer; the throttle is reduced from the
            // next step on. limiterHit lasts this one step, limiterActive until a later check
            // finds the timer spent and the speed below maxRpm.
            limiterTimer = definition->limiterCutTime;
            limiterActive = limiterHit = 1;
        }
        else
            limiterActive = 0;
    }

    // Written after the limiter so that its cut is included. The limit and the brake override are
    // then cleared, as they hold for one step only.
    demand.x = s.throttle;
    demand.y = s.brake;
    throttleLimit = 1.0f;
    brakeOverrideMask = false;
    brakeOverrideValue = 0.0f;
}
