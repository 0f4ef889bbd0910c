/*
 * Runs one frame of the plainer AI driving behaviours and picks whom a chaser goes after. An
 * Update looks up the car's snapshot where it needs one, then either switches the controller to
 * another behaviour and returns, or writes one set of controls. A switching frame therefore leaves
 * the controls unwritten. A car without a body is moved differently: its behaviour advances a
 * point along the path stored in the controller and leaves a reposition request there. The target
 * choice reads all controllers, so what one chaser picks depends on whom the others are chasing.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/ai_module.h"
#include "ai/road_path_planners.h"
#include "resource/ai_data.h"

namespace
{
float SimpleSpeed3(const KoMathVPU::Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The car's snapshot when the controller's car has a body this frame; null otherwise.
const AICarSnapshot* SimulatedCar(const AIModule& module, const AIController& c)
{
    return module.ControllerHasSimulatedCar(c.slotIndex, true) ? module.GetSnapshot(c.competitor) : nullptr;
}
} // namespace

// ---- Holding, launching, roaming and cruising ------------------------------------------------------

void AIStartingGridBehaviour::Update(AIModule& module, float dt, AIFrameContext& context)
{
    (void)module;
    (void)dt;
    (void)context;
    AIControls controls = {};
    controls.handbrake = 1.0f;
    owner->SetControls(controls);
}

void AIRaceStartBehaviour::Update(AIModule& module, float dt, AIFrameContext& context)
{
    (void)dt;
    (void)context;
    AIController& c = *owner;
    const AICarSnapshot* car = module.HasCar(c.competitor) ? module.GetSnapshot(c.competitor) : nullptr;
    // The comparison is strict, so a car at exactly the launch share keeps launching. Without a
    // car the pointer is null and the launch controls go on being written.
    if (car != nullptr && SimpleSpeed3(car->velocity) > kLaunchedShare * car->topSpeed)
    {
        c.SetBehaviour(&c.race);
        return;
    }
    AIControls controls = {};
    controls.gas = 1.0f;
    // The remainder 0, 1 or 2 becomes minus one step, zero or plus one step. Slot 4 gives 1 and
    // drives straight, slot 5 gives 2 and steers by plus one step.
    controls.steering = float(c.slotIndex % 3) * kSteeringStep - kSteeringStep;
    c.SetControls(controls);
}

void AIFreeRoamBehaviour::Update(AIModule& module, float dt, AIFrameContext& context)
{
    AIController& c = *owner;
    const AICarSnapshot* car = SimulatedCar(module, c);
    if (car == nullptr)
    {
        c.SetBehaviour(&c.unsimulatedDrive);
        return;
    }
    const AIData* data = module.GetAIData();
    if (data != nullptr && c.path.NeedsRefill())
    {
        AIJunctionChoices choices;
        module.LoadJunctionChoices(choices);
        BuildRacePath(c.path, *data, car->position, car->forward, choices);
    }
    // Tested ahead of the path length, so a stuck car goes to recovery even when it has no usable
    // path.
    if (AIRoutePath::IsStuck(c, *car))
    {
        c.SetBehaviour(&c.recover);
        return;
    }
    if (data != nullptr)
        avoidance.Run(*car, *data, context);
    // Following needs a piece between two points. This catches both missing road data and a build
    // that found too little road.
    if (c.path.count < 2)
    {
        c.SetBehaviour(&c.idle);
        return;
    }
    c.SetControls(steering.ComputeControls(*car, nullptr, dt, SteeringController::kModeUsual, c.path));
}

void AIPostRaceBehaviour::Update(AIModule& module, float dt, AIFrameContext& context)
{
    AIController& c = *owner;
    const AICarSnapshot* car = SimulatedCar(module, c);
    if (car == nullptr)
    {
        c.SetBehaviour(&c.unsimulatedDrive);
        return;
    }
    const AIData* data = module.GetAIData();
    // The flag is set whatever the build yields, so a path that comes out too short leads to idle
    // below and not to a new try each frame.
    if (pathBuilt == 0 && data != nullptr)
    {
        BuildStraightPath(c.path, *data, car->position, car->forward);
        pathBuilt = 1;
    }
    if (data != nullptr)
        avoidance.Run(*car, *data, context);
    if (c.path.count < 2)
    {
        c.SetBehaviour(&c.idle);
        return;
    }
    AIControls controls = steering.ComputeControls(*car, nullptr, dt, SteeringController::kModeUsual, c.path);
    controls.gas *= kGasShare;
    c.SetControls(controls);
}

// ---- Turning, busting ------------------------------------------------------------------------------

void AIFreeRoamBehaviour::Enter(AIController& controller)
{
    AIPathFollowingBehaviour::Enter(controller);
    controller.path.Clear();
}

void AITurnAroundBehaviour::Enter(AIController& controller)
{
    AIPathFollowingBehaviour::Enter(controller);
    // Entering wipes the turn, so SetTurn has to be called after SetBehaviour. With the heading
    // left at zero, Update takes the angle as 90 degrees.
    SetTurn(0.0f, 0.0f, 0.0f);
    controller.path.Clear();
}

void AIBustingBehaviour::Enter(AIController& controller)
{
    AIPathFollowingBehaviour::Enter(controller);
    controller.path.Clear();
}

void AITurnAroundBehaviour::Update(AIModule& module, float dt, AIFrameContext& context)
{
    (void)dt;
    (void)context;
    AIController& c = *owner;
    const AICarSnapshot* car = SimulatedCar(module, c);
    if (car == nullptr)
    {
        c.SetBehaviour(&c.unsimulatedDrive);
        return;
    }
    float hx = car->flatHeading[0], hz = car->flatHeading[1];
    float tx = headingX, tz = headingZ;
    const float hl = std::sqrt(hx * hx + hz * hz), tl = std::sqrt(tx * tx + tz * tz);
    // A zero-length heading on either side gives 0 in place of a division by zero.
    const float dot = hl > 0.0f && tl > 0.0f ? (hx * tx + hz * tz) / (hl * tl) : 0.0f;
    // Rounding can push the quotient just past 1, where acos returns NaN; the angle test below
    // would then be false even for a car that already faces the heading.
    const float angle = std::acos(std::clamp(dot, -1.0f, 1.0f));
    // Written as a negated >= so that a NaN speed ends the turn as well. At exactly kLeastSpeed
    // the turn goes on.
    if (angle < kTurnedAngle || !(SimpleSpeed3(car->velocity) >= kLeastSpeed))
    {
        c.ReturnToPreviousBehaviour();
        return;
    }
    AIControls controls = {};
    controls.steering = steering;
    controls.handbrake = 1.0f;
    c.SetControls(controls);
}

void AIBustingBehaviour::Update(AIModule& module, float dt, AIFrameContext& context)
{
    (void)dt;
    (void)context;
    AIController& c = *owner;
    const AICarSnapshot* car = SimulatedCar(module, c);
    const int32_t target = c.parameters.index;
    // Without a body or a target car nothing is written and the behaviour stays current, unlike
    // the others here that hand over.
    if (car == nullptr || !module.HasCar(target))
        return;
    const AICarSnapshot& t = *module.GetSnapshot(target);
    float dx = t.position.x - car->position.x, dz = t.position.z - car->position.z;
    const float l = std::sqrt(dx * dx + dz * dz);
    // Two cars on the same spot give a zero direction, which fails the test for a target in front
    // and leaves the steering at zero.
    dx = l > 0.0f ? dx / l : 0.0f;
    dz = l > 0.0f ? dz / l : 0.0f;
    const float hx = car->flatHeading[0], hz = car->flatHeading[1];
    AIControls controls = {};
    // The steering is the flat cross product of heading and direction. Heading (0, 1) with the
    // target at (10, 10) gives 0 * 0.707 - 1 * 0.707 = -0.707. A target beside or behind leaves it
    // at zero.
    if (hx * dx + hz * dz > 0.0f)
        controls.steering = std::clamp(hx * dz - hz * dx, -1.0f, 1.0f);
    c.SetControls(controls);
}

// ---- Waiting for the chase -------------------------------------------------------------------------

void AIChasingStandbyBehaviour::Update(AIModule& module, float dt, AIFrameContext& context)
{
    (void)dt;
    (void)context;
    AIController& c = *owner;
    if (!module.HasCar(c.competitor))
    {
        c.SetBehaviour(&c.idle);
        return;
    }
    const AICarSnapshot& own = *module.GetSnapshot(c.competitor);
    // The target named in the request wins over a chosen one. Once set it is kept; while it is
    // still -1 a later Update chooses again.
    if (target == -1)
        target = c.parameters.index != -1 ? c.parameters.index : AIChase::ChooseTarget(module, own, -1);
    const AICarSnapshot* t = module.GetSnapshot(target);
    bool waiting = t == nullptr;
    if (t != nullptr)
    {
        const float dx = own.position.x - t->position.x, dz = own.position.z - t->position.z;
        // Waits while the target is at least kStartDistance away and this car is not behind it.
        // The dot product runs from the target to this car: own z 5, target z 105 heading +z gives
        // -100, so the target has passed and the chase begins.
        waiting = std::sqrt(dx * dx + dz * dz) >= kStartDistance &&
                  dx * t->flatHeading[0] + dz * t->flatHeading[1] >= 0.0f;
    }
    if (waiting)
    {
        AIControls controls = {};
        controls.reportCode = kWaitingReport;
        c.SetControls(controls);
        return;
    }
    c.SetBehaviour(&c.chasing);
    // Written after the switch, so that these values stand whatever entering the behaviour does to
    // them.
    c.chasing.target = target;
    c.chasing.changeReason = AIChasingBehaviour::kHandedOver;
    c.chasing.withinRange = 0;
}

// ---- Driving without a body ------------------------------------------------------------------------

void AIUnsimulatedDriveBehaviour::Update(AIModule& module, float dt, AIFrameContext& context)
{
    (void)context;
    AIController& c = *owner;
    const AIDriverRecord* record = module.GetControllerRecord(c.slotIndex);
    if (record == nullptr || !module.HasCar(c.competitor))
    {
        c.SetBehaviour(&c.idle);
        return;
    }
    if (module.ControllerHasSimulatedCar(c.slotIndex, true))
    {
        // The body is back, so control returns to the behaviour that was current before this one.
        c.SetBehaviour(c.previous);
        return;
    }
    const AICarSnapshot& car = *module.GetSnapshot(c.competitor);
    // The route end mark is lent to Maintain as 0 or 1 and stored back afterwards, which carries
    // it from frame to frame.
    uint8_t routeEnd = word != 0 ? 1 : 0;
    AIRoutePath::Maintain(module, c, car, record, 0.0f, &routeEnd);
    word = routeEnd;
    const AIData* data = module.GetAIData();
    if (data == nullptr || c.path.count < 2)
        return;
    const float cap = IsAheadOfLocalPlayer(module, car) ? aheadCap : behindCap;
    // The lowest of three limits holds. A wanted speed of 30 with a cap of 12 gives 12.
    const float speed = std::min(std::min(car.topSpeed * kTopSpeedShare, c.GetDesiredSpeed()), cap);
    DriveAlong(module, c, car, *data, speed, dt);
}

bool AIUnsimulatedDriveBehaviour::IsAheadOfLocalPlayer(const AIModule& module, const AICarSnapshot& car)
{
    const AICarSnapshot* player = module.GetLocalSnapshot();
    if (player == nullptr)
        return false;
    // Race progress decides only when both cars have some. Otherwise the offset from the player is
    // projected on the player's heading, and a positive result means ahead. Without a local player
    // the answer is false, so behindCap applies.
    if (car.raceProgress > 0.0f && player->raceProgress > 0.0f)
        return car.raceProgress > player->raceProgress;
    return (car.position.x - player->position.x) * player->flatHeading[0] +
               (car.position.z - player->position.z) * player->flatHeading[1] >
           0.0f;
}

// Projects the car on the first piece of the path, moves that point on by speed * dt and requests
// the car there. Returns false with no request when a node is missing, the piece has no length or
// another car blocks. The path must hold two points, which Update checks first.
bool AIUnsimulatedDriveBehaviour::DriveAlong(const AIModule& module, AIController& c,
                                             const AICarSnapshot& car, const AIData& data, float speed,
                                             float dt)
{
    AIPath& path = c.path;
    // The sign is tested before the cast, since -1 would turn into 65535 as uint16_t.
    const AIRoadNode* a = path.points[0].node >= 0 ? data.Node(uint16_t(path.points[0].node)) : nullptr;
    const AIRoadNode* b = path.points[1].node >= 0 ? data.Node(uint16_t(path.points[1].node)) : nullptr;
    if (a == nullptr || b == nullptr)
        return false;
    float ux = b->x - a->x, uy = b->y - a->y, uz = b->z - a->z;
    const float length = std::sqrt(ux * ux + uy * uy + uz * uz);
    if (!(length > 0.0f))
        return false;
    ux /= length;
    uy /= length;
    uz /= length;
    const float s =
        (car.position.x - a->x) * ux + (car.position.y - a->y) * uy + (car.position.z - a->z) * uz;
    // Any sideways offset is dropped, because the new point lies on the line itself. From a node
    // at z = 0 with the car at z = 5, 10 m/s for 0.5 s gives a reach of 10.
    const float reach = s + speed * dt;
    const KoMathVPU::Vector4 p = {a->x + ux * reach, a->y + uy * reach, a->z + uz * reach, 1.0f};

    // A faster AI car just ahead of the new point holds this one back.
    for (const AIController& other : module.controllers)
    {
        if (other.active == 0 || &other == &c || !module.HasCar(other.competitor))
            continue;
        const AICarSnapshot& o = *module.GetSnapshot(other.competitor);
        const float dx = o.position.x - p.x, dy = o.position.y - p.y, dz = o.position.z - p.z;
        if (SimpleSpeed3(o.velocity) > speed && dx * dx + dy * dy + dz * dz < kBlockRadius * kBlockRadius &&
            dx * ux + dy * uy + dz * uz > 0.0f)
            return false;
    }
    // Past the second node the first point goes, so the next call measures from the following
    // piece. At most one point is dropped per call, however far the car moved.
    if ((p.x - b->x) * ux + (p.y - b->y) * uy + (p.z - b->z) * uz > 0.0f)
        path.RemovePoint(0);
    c.repositionPosition = p;
    c.repositionDirection = {ux, uy, uz, 0.0f};
    c.repositionSpeed = speed;
    c.repositionRequested = 1;
    return true;
}

// ---- The chase target choice -----------------------------------------------------------------------

bool AIChase::CutOff(const AIModule& module, float& cut)
{
    // The lead is the progress of the first slot of the preferred kind that is no cop, not the
    // highest progress. With no such racer it stays 0 and so does the cut.
    const float length = module.GetRaceLength();
    if (!(length > 0.0f))
        return false;
    float lead = 0.0f;
    for (int32_t i = 0; i < AIModule::kSlots; ++i)
        if (module.HasCar(i) && !module.IsCop(i) && module.GetCompetitorKind(i) == kPreferredKind)
        {
            lead = module.GetRaceProgress(i);
            break;
        }
    cut = std::max(0.0f, length * lead - kBehindLead) / length;
    return true;
}

int32_t AIChase::MostChased(const AIModule& module)
{
    int32_t counts[AIModule::kSlots] = {};
    for (const AIController& c : module.controllers)
    {
        if (c.active == 0)
            continue;
        // Only controllers now chasing or standing by count; a target left over in another
        // behaviour is ignored.
        const int32_t t = c.current == &c.chasing          ? c.chasing.target
                          : c.current == &c.chasingStandby ? c.chasingStandby.target
                                                           : -1;
        if (t >= 0 && t < AIModule::kSlots)
            ++counts[t];
    }
    int32_t most = -1;
    // The strict comparison keeps the lowest index on a tie.
    for (int32_t i = 0; i < AIModule::kSlots; ++i)
        if (counts[i] > 0 && (most < 0 || counts[i] > counts[most]))
            most = i;
    return most;
}

// Takes the nearest eligible competitor at or past the cut-off, then falls back to the first racer
// of the preferred kind, then to the first that is no cop, else -1. The fallbacks look at neither
// skip, the most chased, the cut-off nor the weapons, so they can return a competitor passed over
// before.
int32_t AIChase::ChooseTarget(const AIModule& module, const AICarSnapshot& own, int32_t skip)
{
    float cut = 0.0f;
    if (CutOff(module, cut))
    {
        const int32_t most = MostChased(module);
        int32_t best = -1;
        float bestDistance = 0.0f;
        for (int32_t i = 0; i < AIModule::kSlots; ++i)
        {
            // Leaving out the most chased competitor spreads the chasers over several targets.
            if (!module.HasCar(i) || i == skip || i == own.competitor || i == most ||
                !(module.GetRaceProgress(i) >= cut))
                continue;
            const AICarSnapshot& s = *module.GetSnapshot(i);
            if ((s.weaponsActive & kIneligibleWeapons) != 0 || (s.flags & kIneligibleFlags) != 0)
                continue;
            const float dx = s.position.x - own.position.x, dz = s.position.z - own.position.z;
            const float d = std::sqrt(dx * dx + dz * dz);
            if (best < 0 || d < bestDistance)
            {
                best = i;
                bestDistance = d;
            }
        }
        if (best >= 0)
            return best;
    }
    // A chaser is never its own target, even when it is no cop.
    for (int32_t i = 0; i < AIModule::kSlots; ++i)
        if (i != own.competitor && module.HasCar(i) && !module.IsCop(i) &&
            module.GetCompetitorKind(i) == kPreferredKind)
            return i;
    for (int32_t i = 0; i < AIModule::kSlots; ++i)
        if (i != own.competitor && module.HasCar(i) && !module.IsCop(i))
            return i;
    return -1;
}
