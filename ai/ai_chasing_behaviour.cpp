/*
 * Runs a police driver's chase of one competitor. Each frame Update settles the target, counts how
 * many others are engaged with it, refills the path, steps the mode machine, and then turns mode
 * and distance into controls, a report code and speech events. The order matters: the modes need a
 * target that has a car, and the controls need the mode of this frame. Chasers also share state
 * through the module's slotPairs and by reading each other's target and engaged flag. Losing the
 * car, the target or the path ends in Idle, and a successful ambush hands over to the standby
 * behaviour.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/ai_module.h"
#include "ai/road_path_planners.h"
#include "app/modules/module_directory.h"
#include "core/math/scalar.h"
#include "gamelogic/game_logic_commands.h"
#include "resource/ai_data.h"

using ko::math::InverseLerpClamped;

namespace
{
// Metres per second in one mile per hour; the speeds below are written in mph and used in m/s, so
// 40 mph becomes about 17.9.
constexpr float kChaseMph = 0.44704f;
constexpr float kChaseApproachDistance = 30.0f;
constexpr float kChaseApproachTime = 10.0f;
constexpr float kChaseSlowSpeed = 40.0f * kChaseMph;
constexpr float kChaseRamSpeedGap = 30.0f * kChaseMph;
constexpr float kChaseRamSlowSpeed = 50.0f * kChaseMph;
constexpr float kChaseRamHold = 0.75f;
constexpr float kChaseHoldTime = 5.0f;
constexpr float kChaseCatchUpTime = 1.0f;
constexpr float kChaseRange = 300.0f;
constexpr float kChaseBehindTime = 5.0f;
// With this many other chasers already engaged on the target, a further one hangs back.
constexpr int32_t kChaseEngagedMost = 2;
constexpr uint32_t kChaseHoldFlag = 0x100;
constexpr uint32_t kChaseFlaggedTarget = 0x40;
constexpr float kChaseRoadblockRange = 200.0f;
constexpr float kChaseDefaultRamDelay = 1.0f;
constexpr float kChaseDefaultCatchUp = 20.0f;
// Multiplied by 0.01 in FollowGap, this adds about 0.45 m/s for each metre of gap error.
constexpr float kChaseFollowGain = 100.0f * kChaseMph;
constexpr float kChaseFollowBand = 80.0f * kChaseMph;
constexpr float kChaseNitrousPlayerSpeed = 100.0f * kChaseMph;
constexpr float kChaseReportEarly = 6.0f;
constexpr float kChaseRamWindow = 1.2f;
// The timer also starts at this value, and the test is strictly greater, so a report of a ram
// becomes possible from the second reported frame on.
constexpr float kChaseRamTimerStart = 6.0f;
constexpr float kChaseRamTimerMost = 12.0f;
constexpr float kChaseEventWait = 3.0f;
constexpr float kChaseEventHoldOff = 30.0f;
constexpr float kChaseEventCooldown = 5.0f;
constexpr uint32_t kChaseRamDelayWord = 8;
constexpr uint32_t kChasePredictionWord = 9;
constexpr uint32_t kChaseFollowGainWord = 14;
constexpr uint32_t kChaseCatchUpWord = 15;
constexpr uint32_t kChaseTopSpeedWord = 17;
constexpr float kChaseAmbushPlayer = 250.0f;
constexpr float kChaseAmbushTarget = 500.0f;
constexpr float kChaseAmbushAhead = 250.0f;
constexpr float kChaseSpotClearCars = 500.0f;
constexpr float kChaseSpotClearBlock = 100.0f;
constexpr float kChaseSpotClearPlayer = 150.0f;
constexpr float kChaseSpotRoadWidth = 2.0f;
constexpr float kChaseSpotMostAside = 3.0f;

float ChaseSpeed3(const KoMathVPU::Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// How far X is ahead of Y along Y's flat heading.
float AheadOf(const AICarSnapshot& x, const AICarSnapshot& y)
{
    return (x.position.x - y.position.x) * y.flatHeading[0] +
           (x.position.z - y.position.z) * y.flatHeading[1];
}

float ChaseGround(const AICarSnapshot& a, const AICarSnapshot& b)
{
    const float dx = a.position.x - b.position.x, dz = a.position.z - b.position.z;
    return std::sqrt(dx * dx + dz * dz);
}

bool HasWeapon(uint64_t mask, uint32_t type)
{
    return ((mask >> type) & 1u) != 0;
}

// Tells a word that was not given from a real value, so 0 counts as given and is not replaced by
// the default.
float WordOr(const AIController& c, uint32_t word, float otherwise)
{
    const float v = c.GetParameter(word);
    return v != AIController::kNone ? v : otherwise;
}
} // namespace

// Starts a chase from nothing, including the controller's path, whose old points may lead away
// from the target. The mode starts as kPursue, but StepModes turns that into kApproach at once if
// nobody has opened the pursuit of this target yet. The time behind the cut-off lives in the
// module's slotPairs and is not reset here.
void AIChasingBehaviour::Enter(AIController& controller)
{
    AIPathFollowingBehaviour::Enter(controller);
    weapons.owner = &controller;
    mode = kPursue;
    modeTimer = 0.0f;
    target = -1;
    targetOnFlagged = 0;
    withinRange = 0;
    engaged = 1;
    eventTimer = 0.0f;
    eventCooldown = 0.0f;
    chaseTime = 0.0f;
    reportState = 0;
    ramWindow = 0.0f;
    ramTimer = kChaseRamTimerStart;
    eventState = 0;
    eventTarget = -1;
    changeReason = kNoReason;
    controller.path.Clear();
}

void AIChasingBehaviour::SetTarget(int32_t next, int32_t reason)
{
    // Having been within range belongs to one target, so it is forgotten only when the target
    // really changes. Choosing the same target again still overwrites the reason.
    if (next != target)
        withinRange = 0;
    target = next;
    changeReason = reason;
}

// ---- Target ----------------------------------------------------------------------------------------

void AIChasingBehaviour::UpkeepTarget(AIModule& module, const AICarSnapshot& own, float dt)
{
    // The first rule that applies decides the frame, so their order is their priority. A requested
    // target comes before everything and is taken without checking its car; if it has none, Update
    // falls back to Idle.
    AIController& c = *owner;
    if (c.parameters.index != -1)
    {
        SetTarget(c.parameters.index, kTargetRequested);
        withinRange = 0;
        return;
    }
    if (target == -1)
    {
        SetTarget(AIChase::ChooseTarget(module, own, -1), kFirstChoice);
        withinRange = 0;
        return;
    }
    if (!module.HasCar(target))
    {
        // The old target is passed as the one to skip, otherwise the nearest choice could be the
        // same competitor again. The result can be -1.
        SetTarget(AIChase::ChooseTarget(module, own, target), kTargetLostCar);
        return;
    }
    const AICarSnapshot& t = *module.GetSnapshot(target);
    if ((t.flags & kChaseFlaggedTarget) != 0)
    {
        SetTarget(AIChase::ChooseTarget(module, own, target), kTargetFlagged);
        return;
    }
    float cut = 0.0f;
    if (c.competitor >= 0 && c.competitor < AIModule::kSlots)
    {
        // The two halves of a slot pair have different keys: value is this chaser's own time and
        // is indexed by its competitor, while word in StepModes is indexed by the target.
        float& behind = module.slotPairs[c.competitor].value;
        if (AIChase::CutOff(module, cut) && module.GetRaceProgress(target) < cut)
            behind += dt;
        else
            behind = 0.0f;
        if (behind > kChaseBehindTime)
        {
            SetTarget(AIChase::ChooseTarget(module, own, target), kTargetBehind);
            return;
        }
    }
    const int32_t local =
        module.links.getLocalPlayerCompetitor != nullptr ? module.links.getLocalPlayerCompetitor() : -1;
    const int32_t touching = module.FindCarInContact(c.competitor);
    // The contact is a car while local is a competitor, so the player is translated into its car
    // before comparing. The player is not taken when it is already the most chased, which keeps a
    // touch from drawing further chasers onto it.
    if (local >= 0 && touching >= 0 && module.HasCar(local) &&
        touching == module.links.getCompetitorRaceCar(local) && AIChase::MostChased(module) != local)
    {
        SetTarget(local, kPlayerTouched);
        return;
    }
    // Escape counts only after the target has once been nearer than 300 m. One picked at 800 m is
    // therefore kept while the chaser closes in, and dropped only if it gets under 300 m and then
    // out again.
    if (ChaseGround(own, t) < kChaseRange)
        withinRange = 1;
    else if (withinRange != 0)
    {
        SetTarget(AIChase::ChooseTarget(module, own, target), kTargetEscaped);
        // Cleared here as well because SetTarget leaves it alone if the choice falls on the same
        // target.
        withinRange = 0;
    }
}

// ---- Path ------------------------------------------------------------------------------------------

void AIChasingBehaviour::UpkeepPath(const AIModule& module, const AICarSnapshot& own, const AICarSnapshot& t)
{
    const AIData* data = module.GetAIData();
    if (data == nullptr)
        return;
    AIController& c = *owner;
    const uint16_t nearest = data->FindNearestNode(nullptr, t.position.x, t.position.y, t.position.z, nullptr,
                                                   false, false, nullptr);
    const AIRoadNode* node = nearest != AINoNode ? data->Node(nearest) : nullptr;
    const uint8_t flagged = node != nullptr && node->IsFlagged() ? 1 : 0;
    // Besides a normal refill, the path is rebuilt in the frame the target moves onto a flagged
    // node. targetOnFlagged remembers the last frame, so staying on the stretch does not trigger a
    // rebuild every time.
    if (!c.path.NeedsRefill() && !(flagged != 0 && targetOnFlagged == 0))
    {
        targetOnFlagged = flagged;
        return;
    }
    AIJunctionChoices choices;
    module.LoadJunctionChoices(choices);
    const float predict = c.GetParameter(kChasePredictionWord);
    if (predict != AIController::kNone && predict > 0.0f)
    {
        // Where the target leaves the flagged stretch it is on: the junction past its end, left
        // the way the target comes into it.
        if (flagged != 0)
        {
            uint16_t previous = nearest;
            uint16_t next = AINoNode;
            data->ChooseLinkByHeading(&next, nearest, t.flatHeading[0], t.flatHeading[1], false, nullptr,
                                      nullptr);
            // Walks through flagged nodes with two links, which leave no choice of way, and stops
            // at the first other node. The step limit ends the walk on a closed loop.
            for (uint32_t step = 0; next != AINoNode && step < data->nodeCount; ++step)
            {
                const AIRoadNode* n = data->Node(next);
                if (n == nullptr)
                    break;
                if (n->IsFlagged() && n->linkCount == 2)
                {
                    const uint16_t after = data->GetOtherLinkIndex(next, previous);
                    previous = next;
                    next = after;
                    continue;
                }
                const AIRoadNode* from = data->Node(previous);
                if (n->linkCount >= 3 && !n->IsFlagged() && from != nullptr && from->IsFlagged() &&
                    choices.count < AIJunctionChoices::kCapacity)
                {
                    // Looks for the link that leads back to where the walk came from. Choosing it
                    // at the junction sends the chaser into the stretch from its far end, towards
                    // the oncoming target.
                    int32_t slot = -1;
                    for (int8_t l = 0; l < n->linkCount; ++l)
                        if (uint16_t(n->links[l]) == previous)
                            slot = l;
                    choices.entries[choices.count++] = {next, uint8_t(slot), {}};
                }
                break;
            }
        }
        // The points laid down so far ignore the new junction choice, so they are dropped. Without
        // prediction they stay and BuildRacePath receives them.
        c.path.Clear();
    }
    BuildRacePath(c.path, *data, own.position, own.forward, choices);
    targetOnFlagged = flagged;
}

// ---- Modes -----------------------------------------------------------------------------------------

bool AIChasingBehaviour::RamTest(const AICarSnapshot& own, const AICarSnapshot& t)
{
    // The window moves with the speed difference. With the target at 20 m/s and the chaser at 30,
    // g is -5 and a must lie between -15.5 and -1.5, so a faster chaser starts from further back.
    // With the speeds swapped, g is 5 and the window runs from -5.5 to 8.5.
    const float g = (ChaseSpeed3(t.velocity) - ChaseSpeed3(own.velocity)) * 0.5f;
    const float a = AheadOf(own, t);
    return a > g - 10.5f && a < g + 3.5f && ChaseGround(own, t) < 10.0f;
}

bool AIChasingBehaviour::IsRoadblockAhead(const AIModule& module, const AICarSnapshot& own,
                                          const AICarSnapshot& t)
{
    AIWeaponObjectView block{};
    uint8_t flag = 0;
    if (module.links.findWeaponByType == nullptr ||
        !module.links.findWeaponByType(AIWeapons::kRoadBlock, block, flag))
        return false;
    const float dx = block.position.x - own.position.x, dy = block.position.y - own.position.y,
                dz = block.position.z - own.position.z;
    // Written as a negated comparison so that a distance that is not a number also counts as out
    // of range.
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) <= kChaseRoadblockRange))
        return false;
    const float v = ChaseSpeed3(own.velocity);
    const float ahead = dx * own.forward.x + dy * own.forward.y + dz * own.forward.z;
    // The look-ahead grows with speed like a stopping distance: 80 m at 20 m/s and 160 m at 40
    // m/s. From about 47 m/s on, the 200 m limit above is the tighter one.
    if (!(ahead > 0.0f && ahead < 0.05f * v * v + v + 40.0f))
        return false;
    if (flag != 0)
    {
        // With the flag set, the block matters only while the target has yet to reach it; once the
        // target is past, the chaser need not stop for it.
        const float beyond = (block.position.x - t.position.x) * t.forward.x +
                             (block.position.y - t.position.y) * t.forward.y +
                             (block.position.z - t.position.z) * t.forward.z;
        return beyond > 0.0f;
    }
    return true;
}

void AIChasingBehaviour::StepModes(AIModule& module, const AICarSnapshot& own, const AICarSnapshot& t,
                                   float dt)
{
    const AIController& c = *owner;
    const float a = AheadOf(own, t);
    const float d = ChaseGround(own, t);
    const float targetSpeed = ChaseSpeed3(t.velocity), ownSpeed = ChaseSpeed3(own.velocity);
    const float catchUp = WordOr(c, kChaseCatchUpWord, kChaseDefaultCatchUp);
    const float ramDelay = WordOr(c, kChaseRamDelayWord, kChaseDefaultRamDelay);
    AIModule::SlotPair* pair = target >= 0 && target < AIModule::kSlots ? &module.slotPairs[target] : nullptr;
    // While approaching, time runs only within 30 m, so the 10 s limit of that mode measures time
    // spent close and not the drive up to the target.
    if (mode != kApproach || d <= kChaseApproachDistance)
        modeTimer += dt;
    chaseTime += dt;
    // The one way modes change in this function. It restarts the timer, because the time limits
    // below count from the entry into a mode.
    auto go = [this](uint32_t next)
    {
        mode = next;
        modeTimer = 0.0f;
    };
    switch (mode)
    {
    case kApproach:
        if (d <= kChaseApproachDistance && ownSpeed > kChaseSlowSpeed)
            PostEvent(module, kEventClosingIn);
        // Ends after 10 s close to the target, or at once when the target drops below 40 mph.
        if (modeTimer > kChaseApproachTime || targetSpeed < kChaseSlowSpeed)
        {
            go(kPursue);
            // Opens the pursuit for the target and not just for this chaser: others after the same
            // competitor find the word set and remain in kPursue without an approach of their own.
            if (pair != nullptr)
                pair->word = 1;
        }
        break;
    case kPursue:
        // The tests run from most to least urgent and one switch is made per call, so a roadblock
        // wins over a weapon, and a weapon over catching up or ramming.
        if (pair == nullptr || pair->word == 0)
            go(kApproach);
        else if ((own.flags & kChaseHoldFlag) != 0)
            go(kHold);
        else if (IsRoadblockAhead(module, own, t))
            go(kRoadblock);
        else if (HasWeapon(own.weaponsActive, AIWeapons::kCopEmp))
            go(kEmp);
        else if (HasWeapon(own.weaponsReady, AIWeapons::kCopSpikeStrip))
            go(kSpikeStrip);
        else if (a < -catchUp && targetSpeed > kChaseSlowSpeed)
            go(kCatchUp);
        else if (modeTimer > ramDelay && RamTest(own, t) &&
                 (std::fabs(ownSpeed - targetSpeed) < kChaseRamSpeedGap || targetSpeed < kChaseRamSlowSpeed))
        {
            // Needs more than the ram delay in this mode, the position window, and either speeds
            // within 30 mph of each other or a target below 50 mph.
            go(kRam);
            PostEvent(module, kEventRam);
        }
        break;
    case kRam:
        // A ram lasts at most about 0.75 s. The next one has to wait for catching up, over 1 s
        // unless the target is below 40 mph, and then for the ram delay in kPursue.
        if (!(RamTest(own, t) && modeTimer <= kChaseRamHold))
            go(kCatchUp);
        break;
    case kHold:
        // If the hold flag is still set by then, kPursue sends the chaser straight back here for
        // another 5 s.
        if (modeTimer > kChaseHoldTime)
            go(kPursue);
        break;
    case kCatchUp:
        if (IsRoadblockAhead(module, own, t))
            go(kRoadblock);
        else if (modeTimer > kChaseCatchUpTime && a > -catchUp)
            go(kPursue);
        else if (targetSpeed < kChaseSlowSpeed)
            go(kPursue);
        else if (HasWeapon(own.weaponsActive, AIWeapons::kCopEmp))
            go(kEmp);
        break;
    case kRoadblock:
        if (!IsRoadblockAhead(module, own, t))
            go(kCatchUp);
        break;
    case kNoBody:
        // Update forces this mode in each frame without a simulated car, just before this function
        // runs, so leaving it lasts only once the body is really back.
        if ((own.flags & AICarSnapshot::kHasVehicle) != 0)
            go(kPursue);
        break;
    case kEmp:
        if (IsRoadblockAhead(module, own, t))
            go(kRoadblock);
        else if (!HasWeapon(own.weaponsActive, AIWeapons::kCopEmp))
            go(kPursue);
        break;
    case kSpikeStrip:
        if (IsRoadblockAhead(module, own, t))
            go(kRoadblock);
        else if (!HasWeapon(own.weaponsReady, AIWeapons::kCopSpikeStrip))
            go(kPursue);
        else if (HasWeapon(own.weaponsActive, AIWeapons::kCopEmp))
            go(kEmp);
        break;
    default:
        // The cases above cover the whole Mode enum, so this catches only a value outside it.
        go(kPursue);
        break;
    }
}

float AIChasingBehaviour::FollowGap(const AICarSnapshot& own, const AICarSnapshot& t) const
{
    const float a = AheadOf(own, t);
    // An engaged chaser aims 5 m past the target from whichever side it is on, so it keeps closing
    // instead of settling alongside. One that is not engaged aims for 50 m behind.
    const float gap = engaged != 0 ? (a > 0.0f ? -5.0f : 5.0f) : -50.0f;
    const float given = owner->GetParameter(kChaseFollowGainWord);
    const float gain = given != AIController::kNone && a < 0.0f ? given : kChaseFollowGain;
    const float targetSpeed = ChaseSpeed3(t.velocity);
    // With the target at 30 m/s and the chaser 15 m behind, an engaged chaser wants 30 + 20 x
    // 0.447, about 38.9 m/s. One that is not engaged gets 30 - 35 x 0.447, about 14.4 m/s, and
    // drops back.
    float desired = targetSpeed + (gap - a) * gain * 0.01f;
    desired = std::clamp(desired, targetSpeed - kChaseFollowBand, targetSpeed + kChaseFollowBand);
    // For a target slower than 80 mph the lower end of the band is negative, hence the floor at
    // standstill.
    desired = std::max(desired, 0.0f);
    return SpeedThrottle(desired, ChaseSpeed3(own.velocity));
}

// ---- Reports and events ----------------------------------------------------------------------------

uint32_t AIChasingBehaviour::StepReport(const AIModule& module, const AICarSnapshot& own, float dt)
{
    const int32_t local =
        module.links.getLocalPlayerCompetitor != nullptr ? module.links.getLocalPlayerCompetitor() : -1;
    // A ram opens the window only when it is aimed at the local player and more than 6 s have
    // passed since the last window, so a string of rams gives one report.
    if (mode == kRam && target >= 0 && target == local && ramTimer > kChaseRamTimerStart)
    {
        ramWindow = kChaseRamWindow;
        ramTimer = 0.0f;
    }
    ramWindow = std::max(0.0f, ramWindow - dt);
    ramTimer = std::min(ramTimer + dt, kChaseRamTimerMost);
    if (chaseTime < kChaseReportEarly)
        return 5;
    // The exact comparison holds because the max above lands on 0 itself when the window runs out.
    if (ramWindow == 0.0f)
    {
        const AICarSnapshot* player = module.GetLocalSnapshot();
        return player != nullptr && AheadOf(own, *player) > 0.0f ? 3 : 2;
    }
    return 4;
}

bool AIChasingBehaviour::AcquisitionBit(uint64_t clockUs)
{
    // A linear congruential generator run on from the clock, with unsigned arithmetic wrapping at
    // 64 bits. The same clock gives the same answer. Bit 32 is taken because the lowest bits of
    // such a generator repeat after very few steps.
    constexpr uint64_t kM = 0x5851F42D4C957F2Dull;
    uint64_t x = clockUs * 0x685F98A2018FADE9ull + 0x5851F42D4C957F2Eull;
    x = x * kM;
    for (int i = 0; i < 7; ++i)
        x = (x + 1) * kM;
    return (((x + 1) >> 32) & 1u) != 0;
}

void AIChasingBehaviour::PostEvent(AIModule& module, uint32_t event)
{
    // An event that comes during the cooldown is dropped, not kept for later. The callers in
    // StepModes rely on this: kApproach asks in every frame that the chaser is close and fast.
    if (eventCooldown > 0.0f)
        return;
    PlaySpeechCommand command{};
    command.head.id = kPlaySpeechCommand;
    command.speaker = uint32_t(owner->competitor);
    command.secondCompetitor = uint32_t(target);
    command.speechEvent = event;
    if (ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::GameLogic))
        inbox->PostCopy(&command, sizeof command, true);
    (void)module;
    // Starts even when there was no inbox to post to, so the attempts are spaced out as well.
    eventCooldown = kChaseEventCooldown;
}

void AIChasingBehaviour::StepEvents(AIModule& module, float dt)
{
    // Three states: 0 waits for a new target, 1 waits until it has been kept for 3 s, 2 stays
    // quiet for 30 s. Both timers stand still in frames where Update returns early, for instance
    // without a body.
    eventTimer += dt;
    eventCooldown -= dt;
    switch (eventState)
    {
    case 0:
        if (target != eventTarget)
        {
            eventTarget = target;
            eventTimer = 0.0f;
            eventState = 1;
        }
        break;
    case 1:
        // Changed again before the 3 s were up: nothing is announced, and state 0 picks up the
        // newer target in the next frame.
        if (target != eventTarget)
            eventState = 0;
        else if (eventTimer >= kChaseEventWait)
        {
            // Lets the acquisition through even if a ram or closing-in event has just gone out.
            eventCooldown = 0.0f;
            const int32_t local = module.links.getLocalPlayerCompetitor != nullptr
                                      ? module.links.getLocalPlayerCompetitor()
                                      : -1;
            const uint64_t clock = module.links.getGameClockUs != nullptr ? module.links.getGameClockUs() : 0;
            // The check for 0 or more keeps a missing local player, -1, from matching a missing
            // target.
            const uint32_t event = target == local && local >= 0
                                       ? (AcquisitionBit(clock) ? kEventAcquiredLocalA : kEventAcquiredLocalB)
                                       : kEventAcquired;
            PostEvent(module, event);
            eventState = 2;
            eventTimer = 0.0f;
        }
        break;
    default:
        if (eventTimer >= kChaseEventHoldOff)
            eventState = 0;
        break;
    }
}

// ---- The ambush ------------------------------------------------------------------------------------

bool AIChasingBehaviour::FindAmbushSpot(const AIModule& module, const KoMathVPU::Vector4& start, float dx,
                                        float dz, float distance, KoMathVPU::Vector4& spot,
                                        KoMathVPU::Vector4& direction)
{
    const AIData* data = module.GetAIData();
    if (data == nullptr)
        return false;
    const uint16_t first =
        data->FindNearestNode(nullptr, start.x, start.y, start.z, nullptr, false, false, nullptr);
    if (first == AINoNode)
        return false;
    // A negative distance searches the road the other way. The same sign is applied to the result
    // further down, so the direction returned still points the way the caller asked for.
    const float sign = distance < 0.0f ? -1.0f : 1.0f;
    uint16_t next = AINoNode;
    data->ChooseLinkByHeading(&next, first, dx * sign, dz * sign, false, nullptr, nullptr);
    AIJunctionChoices choices;
    module.LoadJunctionChoices(choices);
    const AICarSnapshot* player = module.GetLocalSnapshot();
    AIWeaponObjectView block{};
    uint8_t flag = 0;
    const bool blocked = module.links.findWeaponByType != nullptr &&
                         module.links.findWeaponByType(AIWeapons::kRoadBlock, block, flag);
    const float reach = std::fabs(distance);
    uint16_t previous = first;
    float travelled = 0.0f;
    for (uint32_t step = 0; next != AINoNode && step < data->nodeCount; ++step)
    {
        const AIRoadNode* a = data->Node(previous);
        const AIRoadNode* n = data->Node(next);
        if (a == nullptr || n == nullptr)
            return false;
        // Adds up the flat length of the road from node to node, starting at the node nearest the
        // start and not at the start itself.
        travelled += std::sqrt((n->x - a->x) * (n->x - a->x) + (n->z - a->z) * (n->z - a->z));
        if (travelled >= reach)
        {
            // From the wanted distance on, nodes are tried one after another until one passes. The
            // road must be unflagged there and leave at least 2 m between its width and its room.
            bool acceptable = !n->IsFlagged() && n->room - n->width >= kChaseSpotRoadWidth;
            // Covers every slot, the target and the chaser included. So although Ambush asks for
            // 250 m ahead, the spot found is at least 500 m from the target in a straight line.
            for (int32_t i = 0; acceptable && i < AIModule::kSlots; ++i)
            {
                if (!module.HasCar(i))
                    continue;
                const AICarSnapshot& s = *module.GetSnapshot(i);
                const float cx = s.position.x - n->x, cy = s.position.y - n->y, cz = s.position.z - n->z;
                acceptable = cx * cx + cy * cy + cz * cz >= kChaseSpotClearCars * kChaseSpotClearCars;
            }
            if (acceptable && blocked)
            {
                const float bx = block.position.x - n->x, by = block.position.y - n->y,
                            bz = block.position.z - n->z;
                acceptable = bx * bx + by * by + bz * bz >= kChaseSpotClearBlock * kChaseSpotClearBlock;
            }
            if (acceptable && player != nullptr)
            {
                const float px = player->position.x - n->x, py = player->position.y - n->y,
                            pz = player->position.z - n->z;
                acceptable = px * px + py * py + pz * pz > kChaseSpotClearPlayer * kChaseSpotClearPlayer;
            }
            if (acceptable)
            {
                float ux = n->x - a->x, uy = n->y - a->y, uz = n->z - a->z;
                const float l = std::sqrt(ux * ux + uy * uy + uz * uz);
                // Two nodes in the same place give no direction, and dividing by their distance
                // would spoil the spot.
                if (!(l > 0.0f))
                    return false;
                ux = ux / l * sign;
                uy = uy / l * sign;
                uz = uz / l * sign;
                const float sl = std::sqrt(ux * ux + uz * uz);
                // Places the car in the middle of the space beside the road, counting at most 3 m
                // of it. Width 6 and room 8 give 6 + 1 = 7 m from the node; room 12 gives 6 + 1.5
                // = 7.5 m.
                const float side = n->width + std::min(n->room - n->width, kChaseSpotMostAside) * 0.5f;
                // The road direction turned by a quarter on the ground. A vertical piece has no
                // such side, and the spot then stays on the node.
                const float sx = sl > 0.0f ? -uz / sl : 0.0f, sz = sl > 0.0f ? ux / sl : 0.0f;
                spot = {n->x + sx * side, n->y, n->z + sz * side, 1.0f};
                direction = {ux, uy, uz, 0.0f};
                return true;
            }
        }
        const uint16_t after = data->NextNodeOnRoute(next, previous, &choices);
        previous = next;
        next = after;
    }
    return false;
}

bool AIChasingBehaviour::Ambush(AIModule& module, const AICarSnapshot& own, const AICarSnapshot& t)
{
    const AICarSnapshot* player = module.GetLocalSnapshot();
    // Only a chaser more than 250 m from the player and more than 500 m from the target may jump.
    if (player == nullptr || !(ChaseGround(own, *player) > kChaseAmbushPlayer) ||
        !(ChaseGround(own, t) > kChaseAmbushTarget))
        return false;
    const int32_t record =
        module.links.getCompetitorRecord != nullptr ? module.links.getCompetitorRecord(target) : -1;
    const AIDriverRecord* r = module.planner.GetRecord(record);
    KoMathVPU::Vector4 routeDirection{};
    // The route tells which way the target will go, and without that there is no "ahead" to wait
    // at.
    if (r == nullptr || r->route.result != RoutePath::kFound ||
        !module.GetDriverRoutePoint(record, routeDirection))
        return false;
    KoMathVPU::Vector4 spot{}, direction{};
    if (!FindAmbushSpot(module, t.position, routeDirection.x, routeDirection.z, kChaseAmbushAhead, spot,
                        direction))
        return false;
    AIController& c = *owner;
    // Written only after every test has passed, so a false return leaves the controller's request
    // and path as they were.
    c.repositionPosition = spot;
    c.repositionDirection = direction;
    c.repositionSpeed = 0.0f;
    c.repositionRequested = 1;
    c.path.Clear();
    return true;
}

// ---- The frame -------------------------------------------------------------------------------------

void AIChasingBehaviour::Update(AIModule& module, float dt, AIFrameContext& context)
{
    AIController& c = *owner;
    if (!module.HasCar(c.competitor))
    {
        c.SetBehaviour(&c.idle);
        return;
    }
    const AICarSnapshot& own = *module.GetSnapshot(c.competitor);
    UpkeepTarget(module, own, dt);
    if (!module.HasCar(target))
    {
        // Nobody to chase.
        c.SetBehaviour(&c.idle);
        return;
    }
    const AICarSnapshot& t = *module.GetSnapshot(target);
    // Counts the other chasers engaged with the same target. With two found, this one becomes the
    // third and FollowGap holds it back; when one of them leaves, the next count is one and it
    // closes in.
    int32_t others = 0;
    for (const AIController& other : module.controllers)
        if (&other != &c && other.active != 0 && other.current == &other.chasing &&
            other.chasing.engaged != 0 && other.chasing.target == target)
            ++others;
    engaged = others < kChaseEngagedMost ? 1 : 0;
    // Set before StepModes so that the same call can already leave the mode if the vehicle is
    // there.
    if (!module.ControllerHasSimulatedCar(c.slotIndex, true))
    {
        modeTimer = 0.0f;
        mode = kNoBody;
    }
    UpkeepPath(module, own, t);
    const AIData* data = module.GetAIData();
    // Avoidance would steer the path around the very car a ram is meant to hit. The mode tested
    // here is still last frame's, as StepModes comes later.
    if (mode != kRam && data != nullptr)
        avoidance.Run(own, *data, context);
    // Fewer than two points make no piece of path to follow.
    if (c.path.count < 2)
    {
        c.SetBehaviour(&c.idle);
        return;
    }
    StepModes(module, own, t, dt);
    if (Ambush(module, own, t))
    {
        const int32_t waitFor = target;
        c.SetBehaviour(&c.chasingStandby);
        // Has to come after the switch, because the standby's Enter sets its target to -1.
        c.chasingStandby.target = waitFor;
        return;
    }
    const float a = AheadOf(own, t);
    const float ownSpeed = ChaseSpeed3(own.velocity);
    if (mode == kNoBody)
    {
        // Behind the target the car moves at top speed, up to 50 m ahead it matches the target,
        // and further ahead it takes three quarters of that: 30 m/s for a target doing 40.
        float speed = own.topSpeed;
        if (a > 0.0f)
            speed = ChaseSpeed3(t.velocity) * (a >= 50.0f ? 0.75f : 1.0f);
        speed = std::min({own.topSpeed, c.GetDesiredSpeed(), speed});
        if (data != nullptr)
            AIUnsimulatedDriveBehaviour::DriveAlong(module, c, own, *data, speed, dt);
        // No controls, report or event in this frame; the movement comes from the repositioning
        // request.
        return;
    }

    AIControls controls = steering.ComputeControls(own, nullptr, dt, SteeringController::kModeUsual, c.path);
    switch (mode)
    {
    case kApproach:
        // Steps every half second through 2, 1, 1 and repeats after 1.5 s. Beyond 30 m modeTimer
        // stands still in this mode, and the pattern with it.
        controls.carStateRequest = int32_t(std::floor(2.0f * modeTimer)) % 3 != 0 ? 1 : 2;
        break;
    case kHold:
        controls.gas = 0.0f;
        controls.nitrous = 0.0f;
        break;
    case kRam:
    {
        const float hx = own.flatHeading[0], hz = own.flatHeading[1];
        // The target's offset to the left of the car's heading; 5 m or more gives full lock.
        const float side = (t.position.x - own.position.x) * -hz + (t.position.z - own.position.z) * hx;
        controls.gas = 1.0f;
        controls.brake = 0.0f;
        controls.steering = std::clamp(0.2f * side, -1.0f, 1.0f);
        break;
    }
    case kRoadblock:
        controls.gas = 0.0f;
        controls.brake = 1.0f;
        controls.handbrake = 1.0f;
        break;
    default:
        break;
    }
    weapons.Decide(module, own, t, steering, controls);

    float f = 1.0f;
    if (mode == kApproach || mode == kPursue)
        f = FollowGap(own, t);
    else if (mode == kEmp)
        f = a < -30.0f ? 1.0f : 2.0f * InverseLerpClamped(a, -5.0f, -30.0f) - 1.0f;
    else if (mode == kSpikeStrip)
        f = a < 50.0f ? 1.0f : 2.0f * (1.0f - InverseLerpClamped(a, 50.0f, 120.0f)) - 1.0f;
    // Taking the smaller value means the top speed word can slow the car but never push it.
    // Without the word the limit is FLT_MAX.
    f = std::min(f, SpeedThrottle(WordOr(c, kChaseTopSpeedWord, FLT_MAX), ownSpeed));
    // One signed factor carries both pedals: from 0 up it caps the gas already chosen, so a mode
    // that cut the gas keeps it cut; below 0 it becomes the brake.
    if (f >= 0.0f)
        controls.gas = std::min(controls.gas, f);
    else
    {
        controls.gas = 0.0f;
        controls.brake = -f;
    }
    const AICarSnapshot* player = module.GetLocalSnapshot();
    const bool far = a < -5.0f || a > 15.0f || ChaseGround(own, t) > 20.0f;
    // Asks for gas at exactly full, so any cut made above rules nitrous out. The player must also
    // be above 100 mph without Overdrive running.
    const bool boost = controls.gas == 1.0f && far && own.vehicleValue == 0.0f && player != nullptr &&
                       !HasWeapon(player->weaponsActive, AIWeapons::kOverdrive) &&
                       ChaseSpeed3(player->velocity) > kChaseNitrousPlayerSpeed;
    // Replaces whatever nitrous value was set earlier in the frame.
    controls.nitrous = boost ? 1.0f : 0.0f;

    const uint32_t report = StepReport(module, own, dt);
    // The code is sent only in the frame it changes. reportState starts at 0, which StepReport
    // does not return, so the first frame sends one.
    if (report != reportState)
    {
        reportState = report;
        controls.reportCode = report;
    }
    c.SetControls(controls);
    // Comes after StepModes, so a ram or closing-in event of this frame has already gone out when
    // an acquisition event overrides the cooldown.
    StepEvents(module, dt);
}
