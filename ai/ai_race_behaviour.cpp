/*
 * Drives a racing controller for one frame: it keeps the path filled, bends it around obstacles,
 * turns it into controls and at times shifts it in front of the player. All steps work on the one
 * path held by the controller, so their order in Update matters. A car that is not simulated or is
 * stuck is handed to another behaviour before any controls are set. The race time gates shortcuts,
 * blocking and the early limit on nitrous.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/ai_module.h"
#include "ai/road_path_planners.h"
#include "resource/ai_data.h"

namespace
{
float RaceSpeed3(const KoMathVPU::Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The route is driven while there is a target and its end is not reached yet.
void BuildAlongRoute(AIModule& module, AIController& controller, const AIData& data,
                     const AIDriverRecord* record, float chance)
{
    if (record != nullptr)
        BuildRoutePath(controller.path, data, module.random, record->route, chance);
}
} // namespace

// ---- Route path upkeep ---------------------------------------------------------------------------

float AIRoutePath::ShortcutChance(const AIController& controller, float runTime)
{
    // A parameter equal to kNone turns shortcuts off for good; otherwise the chance is 0 until the
    // run time has passed it.
    const float after = controller.GetParameter(kChanceAfterWord);
    return after != AIController::kNone && runTime > after ? controller.GetParameter(kChanceWord) : 0.0f;
}

void AIRoutePath::Maintain(AIModule& module, AIController& controller, const AICarSnapshot& car,
                           const AIDriverRecord* record, float chance, uint8_t* routeEnd)
{
    const AIData* data = module.GetAIData();
    AIPath& path = controller.path;
    if (data == nullptr || !path.NeedsRefill())
        return;
    // A null routeEnd means the caller does not track the end, so the route is followed as long as
    // there is a target.
    const bool alongRoute =
        record != nullptr && record->hasTarget != 0 && (routeEnd == nullptr || *routeEnd == 0);
    if (alongRoute)
        BuildAlongRoute(module, controller, *data, record, chance);
    else
        BuildStraightPath(path, *data, car.position, car.forward);
    if (path.count < kExtendBelow)
        path.ExtendStraight(*data);
    // Reached only on a refill. The path just built stays as it is; the flag sends the next refill
    // straight ahead and is not cleared here.
    if (record != nullptr && record->hasTarget != 0 && routeEnd != nullptr &&
        path.IsPointNear(record->target[0], record->target[2], kRouteEndRadius))
        *routeEnd = 1;
}

void AIRoutePath::Rebuild(AIModule& module, AIController& controller, const AICarSnapshot& car,
                          const AIDriverRecord* record, float runTime)
{
    const AIData* data = module.GetAIData();
    // Cleared before the data is tested, so without data the path stays empty, and both
    // IsPushedOff and IsStuck then answer false.
    controller.path.Clear();
    if (data == nullptr)
        return;
    // Without a found route (a racer with no target, as on a circuit's laps) the route gives no
    // path at all, and the car would drive the frame with no controls: the road ahead of the car
    // then, as the upkeep builds it.
    if (record != nullptr && record->IsOnRoute())
        BuildAlongRoute(module, controller, *data, record, ShortcutChance(controller, runTime));
    else
        BuildStraightPath(controller.path, *data, car.position, car.forward);
    controller.path.ExtendStraight(*data);
}

bool AIRoutePath::IsPushedOff(const AIModule& module, const AIController& controller,
                              const AICarSnapshot& car)
{
    if (controller.path.count < 1)
        return false;
    KoMathVPU::Vector4 points[kContactPoints];
    // A negative dot product means the contact lies on the side of the car away from the first
    // path point. With the car at (0, 0), the point at (0, 10) and a contact at (0, -2) it is -20,
    // so the car counts as pushed off.
    const uint32_t count = module.GetContactPoints(controller.competitor, points, kContactPoints);
    const float px = controller.path.points[0].x - car.position.x;
    const float pz = controller.path.points[0].z - car.position.z;
    for (uint32_t i = 0; i < count; ++i)
        if ((points[i].x - car.position.x) * px + (points[i].z - car.position.z) * pz < 0.0f)
            return true;
    return false;
}

bool AIRoutePath::IsStuck(const AIController& controller, const AICarSnapshot& car)
{
    // Low speed alone is not enough: a car standing free of any contact is not stuck.
    return controller.path.count >= 1 && (car.flags & AICarSnapshot::kInContact) != 0 &&
           RaceSpeed3(car.velocity) < kStuckSpeed;
}

// ---- Race ----------------------------------------------------------------------------------------

float AIRaceBehaviour::RestraintFactor(int32_t slot, int32_t active)
{
    // Slot 0 gets x = 0 and the last of the active slots x = 1; with 4 active, slot 1 gets 1/3.
    // The test for more than one keeps the divisor from being 0.
    const float x = active > 1 ? float(slot) / float(active - 1) : 0.0f;
    return kRestraintFirst - kRestraintSpread * x;
}

void AIRaceBehaviour::Update(AIModule& module, float dt, AIFrameContext& context)
{
    AIController& c = *owner;
    const AICarSnapshot* car = module.GetSnapshot(c.competitor);
    if (!module.ControllerHasSimulatedCar(c.slotIndex, true) || car == nullptr)
    {
        c.SetBehaviour(&c.unsimulatedDrive);
        return;
    }
    const AIData* data = module.GetAIData();
    if (data == nullptr)
        return;
    const AIDriverRecord* record = module.GetControllerRecord(c.slotIndex);

    AIRoutePath::Maintain(module, c, *car, record, AIRoutePath::ShortcutChance(c, raceTime), &routeEnd);
    if (AIRoutePath::IsPushedOff(module, c, *car))
        AIRoutePath::Rebuild(module, c, *car, record, raceTime);
    if (AIRoutePath::IsStuck(c, *car))
    {
        // The path belongs to the controller, so the next behaviour starts with this fresh one.
        AIRoutePath::Rebuild(module, c, *car, record, raceTime);
        c.SetBehaviour(&c.recover);
        return;
    }

    // Must come before the steering, which reads the moved points in this same frame.
    avoidance.Run(*car, *data, context);
    AIControls controls = steering.ComputeControls(*car, record, dt, SteeringController::kModeUsual, c.path);
    raceTime += dt;
    // The controls are already computed, so a shift made here is first steered along in the next
    // update. It reads raceTime, which already includes this frame.
    BlockingMove(*data, *car, module.GetLocalSnapshot(), dt);
    if (raceTime < kRestraintTime)
        controls.nitrous *= RestraintFactor(c.slotIndex, module.CountActiveControllers());
    c.SetControls(controls);
}

bool AIRaceBehaviour::BlockingMove(const AIData& data, const AICarSnapshot& own, const AICarSnapshot* player,
                                   float dt)
{
    // Counts on through refused calls and restarts only after a move, so a move can come as soon
    // as the conditions hold once the interval has passed.
    blockTimer += dt;
    AIPath& path = owner->path;
    if (player == nullptr || path.count < 2 || !(raceTime > kBlockAfter) || !(blockTimer > kBlockInterval))
        return false;
    const float dx = own.position.x - player->position.x;
    const float dz = own.position.z - player->position.z;
    // Positive when the own car is in front of the player, measured along the player's heading.
    const float ahead = dx * player->flatHeading[0] + dz * player->flatHeading[1];
    const float distance = std::sqrt(dx * dx + dz * dz);
    // Written as negated comparisons, so a NaN refuses the move.
    if (!(ahead > kBlockAheadLeast && ahead < kBlockAheadMost) || !(distance < kBlockDistance) ||
        !(RaceSpeed3(player->velocity) > RaceSpeed3(own.velocity)))
        return false;
    if (!(path.MaxTurnWithin(own.position.x, own.position.z, kBlockStraightLength) < kBlockStraightTurn))
        return false;
    const AIRoadNode* node = path.points[0].node >= 0 ? data.Node(uint16_t(path.points[0].node)) : nullptr;
    // Without a node the limit is 0 and the offset becomes 0. The lower bound of 0 also keeps
    // -most from exceeding most, which std::clamp requires.
    const float most = std::max(0.0f, kBlockRoomShare * (node != nullptr ? node->width : 0.0f));
    const float offset =
        std::clamp(path.LateralOffsetOf(data, player->position.x, player->position.z), -most, most);
    // The offset was measured from the road's line, so it can be applied as it is. With false,
    // points already moved aside, such as by the avoidance, stay where they are.
    path.ApplyLateralOffset(data, offset, kBlockStart, false);
    blockTimer = 0.0f;
    return true;
}
