#pragma once
#include <cstdint>

#include "ai/ai_path_avoidance.h"
#include "ai/ai_steering.h"

class AIController;
class AIModule;
struct AICarSnapshot;
struct AIData;
struct AIFrameContext;

// One driving behaviour of a controller. Every controller owns one of each; exactly one is
// current. Enter runs on every switch to it (also onto itself) and resets its own state, Update
// is the current behaviour's decision of one frame, Reset answers a KeepBehaviour request.
class AIBehaviour
{
public:
    virtual ~AIBehaviour() = default;
    virtual void Enter(AIController& controller) { owner = &controller; }
    virtual void Update(AIModule& module, float dt, AIFrameContext& context)
    {
        (void)module;
        (void)dt;
        (void)context;
    }
    virtual void Reset() {}

    AIController* owner = nullptr;
};

// A behaviour that follows the controller's path: its steering controller and its path
// avoidance, both set up afresh on every Enter.
class AIPathFollowingBehaviour : public AIBehaviour
{
public:
    void Enter(AIController& controller) override
    {
        AIBehaviour::Enter(controller);
        steering.Initialise(&controller);
        avoidance.owner = &controller;
    }
    SteeringController steering = {};
    AIPathAvoidance avoidance = {};
};

// Drives nothing: the base's Update.
class AIIdleBehaviour : public AIBehaviour
{
};

// Races along the planned route: keeps the path filled from it, rebuilds it when pushed off,
// recovers when stuck, holds its nitrous back in grid order at the start, and blocks a faster
// player coming up behind on a straight.
class AIRaceBehaviour : public AIPathFollowingBehaviour
{
public:
    static constexpr float kRestraintTime = 30.0f;
    static constexpr float kRestraintFirst = 0.5f;
    static constexpr float kRestraintSpread = 0.4f;
    static constexpr float kBlockAfter = 30.0f;
    static constexpr float kBlockAheadLeast = 5.0f;
    static constexpr float kBlockAheadMost = 50.0f;
    static constexpr float kBlockDistance = 50.0f;
    static constexpr float kBlockInterval = 5.0f;
    static constexpr float kBlockStraightLength = 150.0f;
    static constexpr float kBlockStraightTurn = 0.6981317f; // 40 degrees
    static constexpr float kBlockRoomShare = 0.75f;
    static constexpr float kBlockStart = 100.0f;

    void Enter(AIController& controller) override
    {
        AIPathFollowingBehaviour::Enter(controller);
        routeEnd = 0;
        raceTime = 0.0f;
        blockTimer = 0.0f;
    }
    void Update(AIModule& module, float dt, AIFrameContext& context) override;
    void Reset() override { routeEnd = 0; }
    // Moves the path across in front of a faster player close behind on a straight; true when it
    // did.
    bool BlockingMove(const AIData& data, const AICarSnapshot& own, const AICarSnapshot* player, float dt);
    // The share of its nitrous request slot `slot` of `active` controllers keeps at the start.
    static float RestraintFactor(int32_t slot, int32_t active);

    uint8_t routeEnd = 0;
    float raceTime = 0.0f;
    float blockTimer = 0.0f;
};

class AIStartingGridBehaviour : public AIPathFollowingBehaviour
{
};
class AIRaceStartBehaviour : public AIPathFollowingBehaviour
{
};
class AIFreeRoamBehaviour : public AIPathFollowingBehaviour
{
};
class AIEscapeBehaviour : public AIPathFollowingBehaviour
{
};

class AIGroupEscapeBehaviour : public AIPathFollowingBehaviour
{
public:
    void Enter(AIController& controller) override
    {
        AIPathFollowingBehaviour::Enter(controller);
        routeEnd = 0;
    }
    void Reset() override { routeEnd = 0; }
    uint8_t routeEnd = 0;
};

class AITurnAroundBehaviour : public AIPathFollowingBehaviour
{
public:
    // The heading to turn to (x, z) and the steering to turn with.
    void SetTurn(float x, float z, float steeringValue)
    {
        headingX = x;
        headingZ = z;
        steering = steeringValue;
    }
    float headingX = 0.0f;
    float headingZ = 0.0f;
    float steering = 0.0f;
};

class AIBustingBehaviour : public AIPathFollowingBehaviour
{
};

class AIPostRaceBehaviour : public AIPathFollowingBehaviour
{
public:
    void Enter(AIController& controller) override
    {
        AIPathFollowingBehaviour::Enter(controller);
        pathBuilt = 0;
    }
    uint32_t pathBuilt = 0;
};

// Entered when the car is stuck: turns towards the road, rocking between gas and reverse.
class AIRecoverBehaviour : public AIPathFollowingBehaviour
{
public:
    static constexpr float kAlignedAngle = 0.5235988f; // 30 degrees
    static constexpr float kMovingSpeed = 4.4704f;     // 10 mph
    static constexpr float kFlipTime = 3.0f;
    static constexpr float kBounceTime = 1.0f;

    void Enter(AIController& controller) override;
    void Update(AIModule& module, float dt, AIFrameContext& context) override;

    float timer = 0.0f;
    float gasSign = 1.0f;
    uint32_t bounced = 0;
};

class AIUnsimulatedDriveBehaviour : public AIBehaviour
{
public:
    static constexpr float kNoCap = 3.4028235e38f;
    void Enter(AIController& controller) override
    {
        AIBehaviour::Enter(controller);
        word = 0;
        aheadCap = kNoCap;
        behindCap = kNoCap;
    }
    void Reset() override { word = 0; }
    uint32_t word = 0;
    float aheadCap = kNoCap;
    float behindCap = kNoCap;
};

class AIChasingBehaviour : public AIPathFollowingBehaviour
{
public:
    int32_t target = -1;
};

class AIChasingStandbyBehaviour : public AIBehaviour
{
public:
    void Enter(AIController& controller) override
    {
        AIBehaviour::Enter(controller);
        target = -1;
    }
    int32_t target = -1;
};

// The route path upkeep Race, GroupEscape and UnsimulatedDrive share.
namespace AIRoutePath
{
constexpr float kRouteEndRadius = 50.0f;
constexpr int32_t kExtendBelow = 32;
constexpr float kStuckSpeed = 4.4704f; // 10 mph
constexpr uint32_t kChanceWord = 9;
constexpr uint32_t kChanceAfterWord = 20;
constexpr uint32_t kContactPoints = 64;

// Drive parameter word 9 once the run time has passed word 20 (when given), else 0.
float ShortcutChance(const AIController& controller, float runTime);
// When the path needs a refill: along the record's route until its end is near (taking a
// shortcut by the chance), else straight along the road; extended below 32 points; the route-end
// flag set once the path comes within 50 m of the target.
void Maintain(AIModule& module, AIController& controller, const AICarSnapshot& car, const AIDriverRecord* record,
              float chance, uint8_t* routeEnd);
// The path emptied and built again along the record's route, then extended.
void Rebuild(AIModule& module, AIController& controller, const AICarSnapshot& car, const AIDriverRecord* record,
             float runTime);
// Some contact of the car lies on its far side from the path's first point.
bool IsPushedOff(const AIModule& module, const AIController& controller, const AICarSnapshot& car);
// A path to follow, a contact, and below 10 mph.
bool IsStuck(const AIController& controller, const AICarSnapshot& car);
} // namespace AIRoutePath
