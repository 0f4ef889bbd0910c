/*
 * Drives a racer that escapes from the player as part of a group, and supplies the stateless
 * geometry tests it relies on. Each Update keeps the route in order, takes path-following controls
 * from the steering, advances the timers, picks a state with NextState and then reshapes the
 * controls with SpeedFactor. NextState and SpeedFactor change nothing themselves; they read the
 * state and timers that Update owns, so the timers must move first. A car that is not simulated,
 * or is stuck, is handed to another behaviour before any of this.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/ai_module.h"
#include "core/math/scalar.h"
#include "resource/ai_data.h"

using ko::math::InverseLerpClamped;

namespace
{
constexpr float kGroupMph = 0.44704f;
constexpr float kGroupHitReach = 10.0f;
// The same bit as AICarSnapshot::kEntryState4; the two must stay equal.
constexpr uint32_t kGroupHoldFlag = 0x100;
constexpr float kGroupDropBehind = -5.0f;
constexpr float kGroupLeastOutsideIdle = 5.0f;
constexpr float kGroupRamHold = 0.5f;
constexpr float kGroupEmpChanceTime = 5.0f;
constexpr float kGroupEmpChanceSpeed = 50.0f * kGroupMph;
constexpr float kGroupDefaultRamDelay = 1.0f;
constexpr float kGroupWaitPerCar = 40.0f;
constexpr float kGroupWaitNear = 100.0f;
constexpr float kGroupWaitFar = 150.0f;
constexpr float kGroupRunMargin = 10.0f;
constexpr float kGroupRunNear = 100.0f;
constexpr float kGroupAheadMargin = 50.0f * kGroupMph;
constexpr float kGroupSpeedBand = 5.0f * kGroupMph;
constexpr float kGroupNitrousFaster = 25.0f * kGroupMph;
constexpr float kGroupNitrousDistance = 25.0f;
} // namespace

// ---- Shared escape tests ---------------------------------------------------------------------------

float AIEscape::Ahead(const AICarSnapshot& own, const AICarSnapshot& player)
{
    // The offset from the player projected on the player's flat heading: positive when the own car
    // is in front. With the player at the origin heading +z, a car at x = 3, z = 20 is 20 ahead. A
    // heading of (0, 0) gives 0.
    return (own.position.x - player.position.x) * player.flatHeading[0] +
           (own.position.z - player.position.z) * player.flatHeading[1];
}

float AIEscape::GroundDistance(const AICarSnapshot& a, const AICarSnapshot& b)
{
    // Height is left out, so cars on roads one above the other count as close, whereas Speed
    // includes the vertical part.
    const float dx = a.position.x - b.position.x, dz = a.position.z - b.position.z;
    return std::sqrt(dx * dx + dz * dz);
}

float AIEscape::Speed(const AICarSnapshot& car)
{
    const KoMathVPU::Vector4& v = car.velocity;
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

bool AIEscape::CloseRam(const AICarSnapshot& own, const AICarSnapshot& player)
{
    const float ownSpeed = Speed(own), playerSpeed = Speed(player);
    // The window slides by half the speed difference. At equal speeds the own car may be from 2.5
    // behind to 3.5 ahead; with the player 4 m/s faster, from 0.5 behind to 5.5 ahead.
    const float g = (playerSpeed - ownSpeed) * 0.5f;
    const float a = Ahead(own, player);
    return a > g - 2.5f && a < g + 3.5f && GroundDistance(own, player) < 10.0f &&
           std::fabs(ownSpeed - playerSpeed) < 20.0f * kGroupMph;
}

bool AIEscape::EmpChance(const AICarSnapshot& own, const AICarSnapshot& player)
{
    // The sideways distance between the cars, measured across the own car's heading; the sign is
    // dropped below, so either side will do.
    const float l = (own.position.x - player.position.x) * -own.flatHeading[1] +
                    (own.position.z - player.position.z) * own.flatHeading[0];
    return std::fabs(l) > 3.0f && ((own.weaponsReady >> 6) & 1u) != 0 && Speed(own) > 100.0f * kGroupMph &&
           Speed(player) > 100.0f * kGroupMph && GroundDistance(own, player) < 30.0f;
}

float AIEscape::HangBackGap(const AICarSnapshot& own, const AICarSnapshot& player)
{
    // Falls from 1 at 10 m or more behind the player, through 0 at 7.5 m behind, to -1 from 5 m
    // behind onwards. Update turns the negative part into braking.
    return 2.0f * (1.0f - std::clamp((Ahead(own, player) + 10.0f) * 0.2f, 0.0f, 1.0f)) - 1.0f;
}

float AIEscape::RamSteering(const AICarSnapshot& own, const AICarSnapshot& player)
{
    const float hx = own.flatHeading[0], hz = own.flatHeading[1];
    // The player's offset across the own heading, so the car steers towards the player. It reaches
    // full lock at 5 m; 3 m gives 0.6.
    const float side = (player.position.x - own.position.x) * -hz + (player.position.z - own.position.z) * hx;
    return std::clamp(0.2f * side, -1.0f, 1.0f);
}

// ---- Group escape ----------------------------------------------------------------------------------

void AIGroupEscapeBehaviour::Enter(AIController& controller)
{
    AIPathFollowingBehaviour::Enter(controller);
    weapons.owner = &controller;
    state = kWait;
    // Starting from 0 means that a car which drops back has to build up its hit-free time before
    // it may run again.
    hitFree = 0.0f;
    runTime = 0.0f;
    stateTimer = 0.0f;
    routeEnd = 0;
}

// Works out the next state without storing it, and returns the current one when no rule applies.
// The owner must be set, because the rules read its parameters.
uint32_t AIGroupEscapeBehaviour::NextState(const AIModule& module, const AICarSnapshot& own,
                                           const AICarSnapshot& player) const
{
    const AIController& c = *owner;
    const float a = AIEscape::Ahead(own, player);
    const float d = AIEscape::GroundDistance(own, player);
    const int32_t startCount = c.parameters.lastIndex;
    const uint32_t groupMode = c.parameters.words[1];
    const float leastHitFree = c.GetParameter(13);
    const float ramDelayWord = c.GetParameter(8);
    const float ramDelay = ramDelayWord != AIController::kNone ? ramDelayWord : kGroupDefaultRamDelay;
    const bool overdrive = ((own.weaponsActive >> 5) & 1u) != 0;
    // Update uses the same condition to clear hitFree, so a change here has to be made there as
    // well.
    const bool hit = (own.flags & AICarSnapshot::kHitByEmp) != 0 ||
                     ((own.flags & kGroupHoldFlag) != 0 && d < kGroupHitReach);
    uint32_t next = state;
    switch (state)
    {
    case kWait:
        if (startCount != -1 && module.GetStatusCount() >= startCount)
            next = kRun;
        break;
    case kRun:
        // Later tests overrule earlier ones. An EMP chance replaces the overdrive drop-back, being
        // behind, hit or early in the run replaces the EMP chance, and a ram replaces them all.
        if (overdrive)
            next = kDropBack;
        if (AIEscape::EmpChance(own, player))
            next = kEmpChance;
        if (a < kGroupDropBehind)
            next = kDropBack;
        else if (hit)
            next = kDropBack;
        else if (c.timeOutsideIdle < kGroupLeastOutsideIdle)
            next = kDropBack;
        if (groupMode != 0 && groupMode != 1 && stateTimer > ramDelay && AIEscape::CloseRam(own, player))
            next = kRam;
        break;
    case kDropBack:
        // Without a least hit-free time there is no way from here back to running; the car stays
        // dropped back until Enter is called again.
        if (!overdrive && a > kGroupDropBehind && leastHitFree != AIController::kNone &&
            hitFree > leastHitFree && c.timeOutsideIdle > kGroupLeastOutsideIdle)
            next = kRun;
        break;
    case kRam:
        if (stateTimer > kGroupRamHold || leastHitFree > hitFree)
            next = kDropBack;
        else if (!AIEscape::CloseRam(own, player))
            next = kDropBack;
        break;
    case kEmpChance:
        // The timer counts from entering the state, not from firing. While the weapon is ready the
        // state has no time limit, and just a speed below 50 mph ends it.
        if ((((own.weaponsReady >> 6) & 1u) == 0 && stateTimer > kGroupEmpChanceTime) ||
            AIEscape::Speed(own) < kGroupEmpChanceSpeed)
            next = kRun;
        break;
    default:
        next = kWait;
        break;
    }
    return next;
}

// Gives the gas limit for the current state: 1 leaves the steering's gas alone, 0 lets the car
// coast, and a negative value asks for braking.
float AIGroupEscapeBehaviour::SpeedFactor(const AIModule& module, const AICarSnapshot& own,
                                          const AICarSnapshot& player) const
{
    const AIController& c = *owner;
    const float a = AIEscape::Ahead(own, player);
    const float d = AIEscape::GroundDistance(own, player);
    const float ownSpeed = AIEscape::Speed(own), playerSpeed = AIEscape::Speed(player);
    const float leastSpeed = c.GetParameter(16);
    switch (state)
    {
    case kWait:
    {
        if ((leastSpeed != AIController::kNone && ownSpeed < leastSpeed) || a <= 0.0f)
            return 1.0f;
        const int32_t startCount = c.parameters.lastIndex;
        // Each car still missing moves the slow-down 40 m further out. With 4 wanted and 2 present
        // the factor falls from 1 at 180 m to 0 at 230 m, so 205 m gives 0.5.
        const float k =
            startCount != -1 ? float(startCount - module.GetStatusCount()) * kGroupWaitPerCar : 0.0f;
        return 1.0f - InverseLerpClamped(d, k + kGroupWaitNear, k + kGroupWaitFar);
    }
    case kRun:
    {
        const uint32_t groupMode = c.parameters.words[1];
        const float gap = d - kGroupRunMargin;
        float margin = a <= 0.0f || groupMode == 1 ? c.GetParameter(14) : kGroupAheadMargin;
        // The margin shrinks with the gap: 60 m away leaves a gap of 50 and half the margin.
        // Closer than 10 m the gap is negative, so the desired speed rises above the player's.
        if (gap < kGroupRunNear)
            margin = margin * gap * 0.01f;
        const float desired = std::max(leastSpeed, playerSpeed - margin);
        if (groupMode == 1)
            return SpeedThrottle(desired, ownSpeed);
        // The limit is 1 at 5 mph below the desired speed, 0.5 at it and 0 at 5 mph above.
        return 1.0f - InverseLerpClamped(ownSpeed, desired - kGroupSpeedBand, desired + kGroupSpeedBand);
    }
    case kEmpChance:
        return AIEscape::HangBackGap(own, player);
    default:
        return 1.0f;
    }
}

void AIGroupEscapeBehaviour::Update(AIModule& module, float dt, AIFrameContext& context)
{
    AIController& c = *owner;
    const AICarSnapshot* car = module.GetSnapshot(c.competitor);
    if (!module.ControllerHasSimulatedCar(c.slotIndex, true) || car == nullptr)
    {
        c.SetBehaviour(&c.unsimulatedDrive);
        c.unsimulatedDrive.aheadCap = c.GetParameter(16);
        return;
    }
    const AIData* data = module.GetAIData();
    if (data == nullptr)
        return;
    const AIDriverRecord* record = module.GetControllerRecord(c.slotIndex);
    AIRoutePath::Maintain(module, c, *car, record, AIRoutePath::ShortcutChance(c, runTime), &routeEnd);
    if (AIRoutePath::IsPushedOff(module, c, *car))
        AIRoutePath::Rebuild(module, c, *car, record, runTime);
    // Being pushed off the path just rebuilds it and drives on; being stuck also hands over to
    // recovery and leaves before any controls are set.
    if (AIRoutePath::IsStuck(c, *car))
    {
        AIRoutePath::Rebuild(module, c, *car, record, runTime);
        c.SetBehaviour(&c.recover);
        return;
    }
    avoidance.Run(*car, *data, context);
    // Read after the route work above, which can change the path. With fewer than two points there
    // is no stretch to follow, so the state and speed rules are skipped.
    const bool hasPath = c.path.count >= 2;
    AIControls controls = steering.ComputeControls(*car, record, dt, SteeringController::kModeUsual, c.path);

    runTime += dt;
    hitFree += dt;
    stateTimer += dt;
    const AICarSnapshot* player = module.GetLocalSnapshot();
    if (player != nullptr && hasPath)
    {
        const float d = AIEscape::GroundDistance(*car, *player);
        // Cleared after the time was added, so on a frame with a hit NextState sees exactly 0.
        if ((car->flags & AICarSnapshot::kHitByEmp) != 0 ||
            ((car->flags & kGroupHoldFlag) != 0 && d < kGroupHitReach))
            hitFree = 0.0f;
        const uint32_t next = NextState(module, *car, *player);
        if (next != state)
        {
            // The change takes effect at once: the speed rule below already works with the new
            // state.
            state = next;
            stateTimer = 0.0f;
        }
        float f = std::min(SpeedFactor(module, *car, *player), 1.0f);
        if (state == kRam)
        {
            controls.gas = 1.0f;
            controls.brake = 0.0f;
            controls.steering = AIEscape::RamSteering(*car, *player);
        }
        // A factor of -0.4 becomes a brake of 0.4 with no gas, and 0 lets the car roll. Above 0
        // the factor can lower the steering's gas but not raise it.
        if (f <= 0.0f)
        {
            controls.gas = 0.0f;
            controls.brake = -f;
        }
        else
            controls.gas = std::min(controls.gas, f);
        bool boost = false;
        // Nitrous needs completely full gas. While running, the player must also be more than 25
        // mph faster and more than 25 m away.
        if (controls.gas == 1.0f)
            boost = state == kWait || state == kDropBack || state == kEmpChance ||
                    (AIEscape::Speed(*player) - AIEscape::Speed(*car) > kGroupNitrousFaster &&
                     d > kGroupNitrousDistance);
        controls.nitrous = boost ? 1.0f : 0.0f;
        if (state == kRun || state == kEmpChance)
            weapons.Decide(module, *car, *player, steering, controls);
    }
    c.SetControls(controls);
}
