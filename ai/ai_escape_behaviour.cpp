/*
 * Drives a car that is running from the local player, mixing path steering with a small state
 * machine that reacts to the player's position and speed. Update first settles whether the car can
 * drive at all, keeps a wander path filled, and computes steering along it. With a player present
 * it then advances the timers, lets NextState choose at most one transition, and turns SpeedFactor
 * into a gas limit or a brake. Ramming and swerving adjust the same controls before they are
 * handed to the controller. Enter must run first, since it resets the state and the timers these
 * decisions compare.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/ai_module.h"
#include "ai/road_path_planners.h"
#include "core/math/scalar.h"
#include "resource/ai_data.h"

using ko::math::InverseLerpClamped;

namespace
{
// Speeds below are written in miles per hour and stored in metres per second, so 50 becomes about
// 22.35.
constexpr float kEscapeMph = 0.44704f;
constexpr uint32_t kEscapeHoldFlag = 0x100;
constexpr uint32_t kEscapeSwerveFlag = 0x4;
constexpr int32_t kEscapeRefillBelow = 62;
constexpr float kEscapeWheelLeast = 2.0f;
constexpr float kEscapeRamAfter = 1.0f;
constexpr float kEscapeRamHold = 0.5f;
constexpr float kEscapeHangBackTime = 5.0f;
constexpr float kEscapeEmpTime = 5.0f;
constexpr float kEscapeSlow = 50.0f * kEscapeMph;
constexpr float kEscapePullGap = 40.0f * kEscapeMph;
constexpr float kEscapeTurnSpeed = 120.0f * kEscapeMph;
constexpr float kEscapeTurnDistance = 30.0f;
constexpr float kEscapeMarginOffset = 5.0f;
constexpr float kEscapeBand = 5.0f * kEscapeMph;
constexpr float kEscapeDefaultGain = 50.0f * kEscapeMph;
constexpr float kEscapeFollowBand = 40.0f * kEscapeMph;
constexpr float kEscapeSwerveAheadLeast = 5.0f;
constexpr float kEscapeSwerveAheadMost = 60.0f;
constexpr float kEscapeSwerveTurn = 0.5235988f; // 30 degrees

bool EscapeHit(const AICarSnapshot& car)
{
    return (car.flags & (kEscapeHoldFlag | AICarSnapshot::kHitByEmp)) != 0;
}

// Signed sideways offset of the car from the player's line of travel, on the ground plane. With
// the player heading along +z, a car 3 further along x gives -3.
float EscapeLateral(const AICarSnapshot& own, const AICarSnapshot& player)
{
    return (own.position.x - player.position.x) * -own.flatHeading[1] +
           (own.position.z - player.position.z) * own.flatHeading[0];
}
} // namespace

bool AIEscape::CloseOvertake(const AICarSnapshot& own, const AICarSnapshot& player)
{
    // The sideways test leaves out a car that is straight in front of or behind the player.
    return std::fabs(EscapeLateral(own, player)) > 3.0f && Speed(own) > kEscapeTurnSpeed &&
           Speed(player) > kEscapeTurnSpeed && GroundDistance(own, player) < 20.0f;
}

bool AIEscape::CloseSqueeze(const AICarSnapshot& own, const AICarSnapshot& player)
{
    // The window is 6 wide and moves with the speed difference. At equal speeds the car must be
    // between 6 behind and level; with the player 10 m/s faster, between 1 behind and 5 ahead.
    const float g = (Speed(player) - Speed(own)) * 0.5f;
    const float a = Ahead(own, player);
    return a > g - 6.0f && a < g && GroundDistance(own, player) < 10.0f;
}

void AIEscapeBehaviour::Enter(AIController& controller)
{
    // The base is entered first, so the lateral gains set next are the ones that stay.
    AIPathFollowingBehaviour::Enter(controller);
    steering.lateral.Initialise(AISteering::kGain, 0.0f, kLateralDamping, AISteering::kLimit,
                                AISteering::kLimit);
    weapons.owner = &controller;
    state = kRun;
    pullAwayTimer = 0.0f;
    swerveInterval = 0.0f;
    swerveLeft = 0.0f;
    swerveDirection = 0.0f;
    hitTimer = 0.0f;
    stateTimer = 0.0f;
    runTime = 0.0f;
    hangBackTimer = 0.0f;
    controller.path.Clear();
}

bool AIEscapeBehaviour::TurnAroundTest(const AICarSnapshot& own, const AICarSnapshot& player,
                                       float& steer) const
{
    const AIController& c = *owner;
    const float dx = own.position.x - player.position.x, dy = own.position.y - player.position.y,
                dz = own.position.z - player.position.z;
    // All conditions are negated greater or less tests, so a value that is not a number also
    // refuses the turn. The distance here includes height, unlike GroundDistance. steer is written
    // only when the result is true.
    if (c.parameters.flag == 0 || !(runTime > c.GetParameter(21)) ||
        !(dx * player.forward.x + dy * player.forward.y + dz * player.forward.z > 0.0f) ||
        !(AIEscape::Speed(own) > kEscapeTurnSpeed) ||
        !(std::sqrt(dx * dx + dy * dy + dz * dz) < kEscapeTurnDistance))
        return false;
    // Towards the side of the player's line the car is on.
    steer = Sign(dx * -player.flatHeading[1] + dz * player.flatHeading[0]);
    return true;
}

// Picks the state for this frame without changing anything; Update applies the result and resets
// the timers. The order of the tests within a state is their priority. Word 1 is read as an
// integer mode: 3 permits pulling away and 1 forbids starting a ram.
uint32_t AIEscapeBehaviour::NextState(const AIModule& module, const AICarSnapshot& own,
                                      const AICarSnapshot& player) const
{
    (void)module;
    const AIController& c = *owner;
    const float a = AIEscape::Ahead(own, player);
    const float d = AIEscape::GroundDistance(own, player);
    const uint32_t mode = c.parameters.words[1];
    const float leastOutsideIdle = c.GetParameter(12), leastHitFree = c.GetParameter(13);
    const float breakaway = c.GetParameter(18);
    const bool ram = AIEscape::CloseRam(own, player);
    switch (state)
    {
    case kHold:
        return c.timeOutsideIdle > leastOutsideIdle && hitTimer > leastHitFree && a > 0.0f ? kRun : kHold;
    case kRun:
        // Pulling away outranks the EMP, the ram and the breakaway, so a close overtake wins when
        // several hold at once.
        if (AIEscape::CloseOvertake(own, player) && mode == 3 && pullAwayTimer > c.GetParameter(7))
            return kPullAway;
        if (AIEscape::EmpChance(own, player))
            return kEmpChance;
        if ((ram || AIEscape::CloseSqueeze(own, player)) && mode != 1 && stateTimer > kEscapeRamAfter)
            return kRamFromRun;
        // Exactly at the breakaway distance neither this test nor the one in kBrokenAway passes,
        // so the state stays as it is.
        if (d > breakaway)
            return kBrokenAway;
        if (leastOutsideIdle > c.timeOutsideIdle)
            return kHold;
        if (EscapeHit(own) || a < 0.0f)
            return kHold;
        return kRun;
    case kPullAway:
        return a < 0.0f || AIEscape::Speed(player) - AIEscape::Speed(own) > kEscapePullGap ? kPulledAway
                                                                                           : kPullAway;
    case kPulledAway:
        // hangBackTimer started with the pull-away, not with this state, so time spent pulling
        // away and ramming counts towards the 5 seconds.
        if (((own.flags & kEscapeHoldFlag) != 0 || AIEscape::Speed(player) < kEscapeSlow) &&
            hangBackTimer > kEscapeHangBackTime)
            return kHold;
        if (ram && mode != 1 && stateTimer > kEscapeRamAfter)
            return kRamAfterPull;
        return kPulledAway;
    case kRamAfterPull:
        // A ram lasts about half a second at most. Going back restarts stateTimer, so more than a
        // second passes before the next one.
        return stateTimer > kEscapeRamHold || !ram ? kPulledAway : kRamAfterPull;
    case kRamFromRun:
        // Unlike the ram after a pull-away, this one also ends when the car was hit too recently,
        // and it leads to kHold rather than back to kRun.
        return stateTimer > kEscapeRamHold || leastHitFree > hitTimer || !ram ? kHold : kRamFromRun;
    case kBrokenAway:
        return d < breakaway ? kRun : kBrokenAway;
    case kEmpChance:
        // The 5 seconds count from entering the state, not from when bit 6 went out.
        return (((own.weaponsReady >> 6) & 1u) == 0 && stateTimer > kEscapeEmpTime) ||
                       AIEscape::Speed(own) < kEscapeSlow
                   ? kRun
                   : kEmpChance;
    default:
        return kRun;
    }
}

// A positive result is a ceiling for the gas; zero or less lifts the gas and becomes the brake
// with its sign turned.
float AIEscapeBehaviour::SpeedFactor(const AICarSnapshot& own, const AICarSnapshot& player) const
{
    const AIController& c = *owner;
    const float a = AIEscape::Ahead(own, player);
    const float ownSpeed = AIEscape::Speed(own), playerSpeed = AIEscape::Speed(player);
    switch (state)
    {
    case kPullAway:
    case kEmpChance:
        return AIEscape::HangBackGap(own, player);
    case kHold:
        return 1.0f;
    case kPulledAway:
    {
        const float given = c.GetParameter(14);
        const float gain = given != AIController::kNone ? given : kEscapeDefaultGain;
        // Aims to draw level from behind and to slow down when ahead. With the default gain, a car
        // 40 behind wants (20 + 40) * 22.35 * 0.01, about 13.4 m/s more than the player's speed.
        float desired = playerSpeed + ((a > 0.0f ? 0.0f : 20.0f) - a) * gain * 0.01f;
        desired = std::clamp(desired, playerSpeed - kEscapeFollowBand, playerSpeed + kEscapeFollowBand);
        // The floor comes after the band and wins: beside a standing player the band ends at about
        // 17.9 m/s, yet the car still wants 22.35.
        desired = std::max(desired, kEscapeSlow);
        return SpeedThrottle(desired, ownSpeed);
    }
    default:
    {
        float limit = c.GetParameter(19);
        if (state != kBrokenAway)
        {
            const float least = c.GetParameter(16), marginDistance = c.GetParameter(15);
            // The margin is how much slower than the player the car may run, growing with the
            // player's speed between words 16 and 17. With words 14 to 17 at 10, 50, 20 and 60 and
            // the player at 40, it is 5.
            float m = c.GetParameter(14) * InverseLerpClamped(playerSpeed, least, c.GetParameter(17));
            const float gap = AIEscape::GroundDistance(own, player) - kEscapeMarginOffset;
            // Closer in, the margin shrinks with the gap: at distance 30 the gap is 25 and the
            // margin of 5 becomes 2.5, for a limit of 37.5. Under distance 5 it turns negative, so
            // the limit rises above the player's speed.
            if (gap < marginDistance)
                m = m / marginDistance * gap;
            limit = std::max(least, playerSpeed - m);
        }
        // Fades from 1 at 5 mph under the limit, through 0.5 at the limit, to 0 at 5 mph over it.
        // It never goes negative, so these states coast rather than brake.
        return 1.0f - InverseLerpClamped(ownSpeed, limit - kEscapeBand, limit + kEscapeBand);
    }
    }
}

void AIEscapeBehaviour::Swerve(const AIModule& module, const AICarSnapshot& own, const AICarSnapshot& player,
                               AIFrameContext& context, float dt, AIControls& controls)
{
    const AIController& c = *owner;
    const AIData* data = module.GetAIData();
    swerveInterval += dt;
    swerveLeft = std::max(0.0f, swerveLeft - dt);
    const bool obstacle = data != nullptr && avoidance.IsObstaclePresent(own, *data, context);
    // An obstacle suspends the steering offset while the swerve time keeps running out. Holding
    // the interval at 0 makes the next wait count from the end of the swerve.
    if (swerveLeft > 0.0f && !obstacle)
    {
        swerveInterval = 0.0f;
        controls.steering = std::clamp(controls.steering + swerveDirection, -1.0f, 1.0f);
    }
    const float a = AIEscape::Ahead(own, player);
    // Starting needs the wait over or the flag set, no swerve running, the player 5 to 60 behind,
    // and a nearly straight path. The count and data tests stand before the path call so that it
    // is skipped without them.
    if (!(swerveInterval > c.GetParameter(5) || (own.flags & kEscapeSwerveFlag) != 0) || swerveLeft != 0.0f ||
        !(a > kEscapeSwerveAheadLeast && a < kEscapeSwerveAheadMost) || c.path.count < 2 || data == nullptr ||
        !(c.path.MaxTurnWithin(own.position.x, own.position.z, 150.0f) < kEscapeSwerveTurn) || obstacle)
        return;
    const float s1 = Sign(c.path.LateralOffsetOf(*data, own.position.x, own.position.z));
    const float s2 = Sign(c.path.LateralOffsetOf(*data, player.position.x, player.position.z));
    const uint32_t mode = c.parameters.words[0];
    // Mode 2 swerves regardless of sides, 3 when both cars are on the same side of the path, and 4
    // when they are on opposite sides.
    const bool start = mode == 2 || (mode == 3 && s1 * s2 > 0.0f) || (mode == 4 && s1 * s2 < 0.0f);
    if (!start)
        return;
    // Steers against the sign of the car's own side. The offset is applied at the top of this
    // method, so it is first felt in the next frame.
    swerveDirection = -s1;
    swerveLeft = c.GetParameter(6);
}

void AIEscapeBehaviour::Update(AIModule& module, float dt, AIFrameContext& context)
{
    AIController& c = *owner;
    const AICarSnapshot* car = module.GetSnapshot(c.competitor);
    if (!module.ControllerHasSimulatedCar(c.slotIndex, true) || car == nullptr)
    {
        c.SetBehaviour(&c.unsimulatedDrive);
        // Set after the switch, because SetBehaviour runs Enter first.
        c.unsimulatedDrive.aheadCap = c.GetParameter(19);
        return;
    }
    const AIData* data = module.GetAIData();
    if (data == nullptr)
        return;
    const AICarSnapshot* player = module.GetLocalSnapshot();
    KoMathVPU::Vector4 direction = car->forward;
    // Taken before the path can be cleared below, so a refill still sets out in the old path's
    // direction.
    if (c.path.count >= 2)
        c.path.FirstDirection(direction);
    float turnSteering = 0.0f;
    if (player != nullptr && TurnAroundTest(*car, *player, turnSteering))
    {
        c.SetBehaviour(&c.turnAround);
        c.turnAround.SetTurn(-car->flatHeading[0], -car->flatHeading[1], turnSteering);
    }
    // Has to come before the refill test, so that a dropped path can be replaced in the same
    // frame.
    if (AIRoutePath::IsPushedOff(module, c, *car))
        c.path.Clear();
    const AIRoadExclusions* exclusions =
        module.links.getRoadExclusions != nullptr ? module.links.getRoadExclusions() : nullptr;
    auto refill = [&]
    {
        BuildWanderPath(c.path, *data, module.random, car->position, direction, c.GetParameter(9),
                        c.GetParameter(10), exclusions, nullptr);
    };
    if (c.path.NeedsRefill() || (c.path.count < kEscapeRefillBelow && c.path.points[0].offset == 0))
        refill();
    if (AIRoutePath::IsStuck(c, *car))
    {
        // The old path is thrown away and a new one built from where the car stands before Recover
        // takes over. No controls are written in this frame.
        c.path.Clear();
        refill();
        c.SetBehaviour(&c.recover);
        return;
    }
    avoidance.Run(*car, *data, context);
    // The refill may still leave fewer than two points, which gives nothing to follow.
    if (c.path.count < 2)
    {
        c.SetBehaviour(&c.idle);
        return;
    }
    // Wheels start at FLT_MAX, so one that is not filled in never counts as worn. A single wheel
    // under 2 is enough to drop the cornering limit.
    float wheels[4] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    const int32_t raceCar =
        module.links.getCompetitorRaceCar != nullptr ? module.links.getCompetitorRaceCar(c.competitor) : -1;
    bool worn = false;
    if (module.links.getWheelValues != nullptr && module.links.getWheelValues(raceCar, wheels))
        for (float w : wheels)
            worn = worn || w < kEscapeWheelLeast;
    AIControls controls = steering.ComputeControls(
        *car, nullptr, dt, worn ? SteeringController::kModeNoCorneringLimit : SteeringController::kModeUsual,
        c.path);
    if (player != nullptr)
    {
        // Comes before the ram, speed and swerve steps, which therefore have the last word on
        // pedals and steering.
        weapons.Decide(module, *car, *player, steering, controls);
        runTime += dt;
        stateTimer += dt;
        hitTimer += dt;
        pullAwayTimer += dt;
        hangBackTimer += dt;
        // Cleared after the increments, so NextState sees exactly 0 in a frame with a hit.
        if (EscapeHit(*car))
            hitTimer = 0.0f;
        const uint32_t next = NextState(module, *car, *player);
        if (next != state)
        {
            if (next == kPullAway)
                hangBackTimer = 0.0f;
            // Makes the next pull-away wait the full time of word 7 again.
            if (state == kPulledAway && next == kHold)
                pullAwayTimer = 0.0f;
            state = next;
            stateTimer = 0.0f;
        }
        const float f = std::min(SpeedFactor(*car, *player), 1.0f);
        if (state == kRamAfterPull || state == kRamFromRun)
        {
            // The speed factor below still caps this full gas.
            controls.gas = 1.0f;
            controls.brake = 0.0f;
            controls.steering = AIEscape::RamSteering(*car, *player);
        }
        const float a = AIEscape::Ahead(*car, *player);
        if (f > 0.0f)
        {
            controls.gas = std::min(controls.gas, f);
            // Nitrous is switched on only at full gas with the player level or ahead. At full gas
            // while leading it keeps its earlier value; at less than full gas it is cut.
            if (controls.gas == 1.0f && a <= 0.0f)
                controls.nitrous = 1.0f;
            else if (controls.gas != 1.0f)
                controls.nitrous = 0.0f;
        }
        else
        {
            controls.gas = 0.0f;
            // A factor of -0.4 brakes at 0.4, and a factor of 0 just coasts.
            controls.brake = -f;
            controls.nitrous = 0.0f;
        }
        // Mode 1 skips the call altogether, so the swerve timers stand still too.
        if (c.parameters.words[0] != 1)
            Swerve(module, *car, *player, context, dt, controls);
    }
    else
        runTime += dt;
    c.SetControls(controls);
}
