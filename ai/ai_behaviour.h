#pragma once
#include <cstdint>

#include "ai/ai_path_avoidance.h"
#include "ai/ai_steering.h"
#include "ai/ai_weapon_use.h"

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

// Holds the car on the grid: the handbrake and nothing else.
class AIStartingGridBehaviour : public AIPathFollowingBehaviour
{
public:
    void Update(AIModule& module, float dt, AIFrameContext& context) override;
};

// Launches at full gas, each slot a little to its own side, until the car has a fifth of its top
// speed; then races.
class AIRaceStartBehaviour : public AIPathFollowingBehaviour
{
public:
    static constexpr float kLaunchedShare = 0.2f;
    static constexpr float kSteeringStep = 0.05f;
    void Update(AIModule& module, float dt, AIFrameContext& context) override;
};

// Drives the race route's junction choices, recovering when stuck.
class AIFreeRoamBehaviour : public AIPathFollowingBehaviour
{
public:
    void Enter(AIController& controller) override;
    void Update(AIModule& module, float dt, AIFrameContext& context) override;
};
// A racer fleeing from the local player along wandering roads: holds, runs, pulls away, rams,
// hangs back or drives at a set speed, keeps the chase close, swerves now and then, may spin
// round to face the player, and uses its weapons and nitrous.
class AIEscapeBehaviour : public AIPathFollowingBehaviour
{
public:
    enum State : uint32_t
    {
        kHold = 0,
        kRun = 1,
        kPullAway = 2,
        kPulledAway = 3,
        kRamAfterPull = 4,
        kRamFromRun = 5,
        kBrokenAway = 6,
        kEmpChance = 7,
    };
    static constexpr float kLateralDamping = 0.075f;
    void Enter(AIController& controller) override;
    void Update(AIModule& module, float dt, AIFrameContext& context) override;
    uint32_t NextState(const AIModule& module, const AICarSnapshot& own, const AICarSnapshot& player) const;
    float SpeedFactor(const AICarSnapshot& own, const AICarSnapshot& player) const;
    // Whether to spin round to face the player, with the steering to do it with.
    bool TurnAroundTest(const AICarSnapshot& own, const AICarSnapshot& player, float& steering) const;
    void Swerve(const AIModule& module, const AICarSnapshot& own, const AICarSnapshot& player,
                AIFrameContext& context, float dt, AIControls& controls);

    AIWeaponUse weapons = {};
    uint32_t state = kRun;
    float pullAwayTimer = 0.0f;
    float swerveInterval = 0.0f;
    float swerveLeft = 0.0f;
    float swerveDirection = 0.0f;
    float hitTimer = 0.0f;
    float stateTimer = 0.0f;
    float runTime = 0.0f;
    float hangBackTimer = 0.0f;
};

// One racer of a group fleeing from the local player along its planned route: waits until
// enough of the group is under way, then runs at a speed tied to the player's, drops back when
// behind or hit, rams when the player comes alongside and looks for an EMP chance.
class AIGroupEscapeBehaviour : public AIPathFollowingBehaviour
{
public:
    enum State : uint32_t
    {
        kWait = 0,
        kRun = 1,
        kDropBack = 2,
        kRam = 3,
        kEmpChance = 4,
    };
    void Enter(AIController& controller) override;
    void Update(AIModule& module, float dt, AIFrameContext& context) override;
    void Reset() override { routeEnd = 0; }
    // The state of the frame after `state`, by the rules of the current one.
    uint32_t NextState(const AIModule& module, const AICarSnapshot& own, const AICarSnapshot& player) const;
    // The speed factor of the state before it is held to 1.
    float SpeedFactor(const AIModule& module, const AICarSnapshot& own, const AICarSnapshot& player) const;

    AIWeaponUse weapons = {};
    uint32_t state = kWait;
    float hitFree = 0.0f;
    float runTime = 0.0f;
    float stateTimer = 0.0f;
    uint8_t routeEnd = 0;
};

class AITurnAroundBehaviour : public AIPathFollowingBehaviour
{
public:
    static constexpr float kTurnedAngle = 0.34906585f; // 20 degrees
    static constexpr float kLeastSpeed = 2.2352f;      // 5 mph
    void Enter(AIController& controller) override;
    void Update(AIModule& module, float dt, AIFrameContext& context) override;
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

// Rolls into the competitor of drive parameter word 1, steering only.
class AIBustingBehaviour : public AIPathFollowingBehaviour
{
public:
    void Enter(AIController& controller) override;
    void Update(AIModule& module, float dt, AIFrameContext& context) override;
};

// Cruises on along the road at half gas once the race is over.
class AIPostRaceBehaviour : public AIPathFollowingBehaviour
{
public:
    static constexpr float kGasShare = 0.5f;
    void Update(AIModule& module, float dt, AIFrameContext& context) override;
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

// Moves a car that has no physics body along its path through the repositioning request, and
// hands back as soon as the body is there again.
class AIUnsimulatedDriveBehaviour : public AIBehaviour
{
public:
    static constexpr float kNoCap = 3.4028235e38f;
    static constexpr float kTopSpeedShare = 1.2f;
    static constexpr float kBlockRadius = 10.0f;
    void Update(AIModule& module, float dt, AIFrameContext& context) override;
    // Ahead of the local player by race progress when both have some, else along the player's
    // heading; false without a local player.
    static bool IsAheadOfLocalPlayer(const AIModule& module, const AICarSnapshot& car);
    // The repositioning request that moves the car `speed x dt` on along its path's first piece,
    // unless a faster AI car stands within 10 m ahead of the new point; true when it was written.
    static bool DriveAlong(const AIModule& module, AIController& controller, const AICarSnapshot& car,
                           const AIData& data, float speed, float dt);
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

// The pursuing police driver: keeps its target, heads its path for it, runs the pursuit modes
// (approach, pursue, ram, hold, catch up, roadblock, no body, EMP, spike strip), uses its weapons
// and posts the pursuit events.
class AIChasingBehaviour : public AIPathFollowingBehaviour
{
public:
    enum Mode : uint32_t
    {
        kApproach = 0,
        kPursue = 1,
        kRam = 2,
        kHold = 3,
        kCatchUp = 4,
        kRoadblock = 5,
        kNoBody = 6,
        kEmp = 7,
        kSpikeStrip = 8,
    };
    // Why the target last changed.
    static constexpr int32_t kNoReason = -1;
    static constexpr int32_t kFirstChoice = 0;
    static constexpr int32_t kTargetLostCar = 1;
    static constexpr int32_t kTargetFlagged = 2;
    static constexpr int32_t kTargetBehind = 3;
    static constexpr int32_t kPlayerTouched = 4;
    static constexpr int32_t kTargetEscaped = 5;
    static constexpr int32_t kHandedOver = 6;
    static constexpr int32_t kTargetRequested = 7;
    // The game logic's pursuit events.
    static constexpr uint32_t kEventClosingIn = 744104;
    static constexpr uint32_t kEventRam = 755804;
    static constexpr uint32_t kEventAcquired = 744191;
    static constexpr uint32_t kEventAcquiredLocalA = 695919;
    static constexpr uint32_t kEventAcquiredLocalB = 695979;

    void Enter(AIController& controller) override;
    void Update(AIModule& module, float dt, AIFrameContext& context) override;

    // Keeps or changes the target for the frame.
    void UpkeepTarget(AIModule& module, const AICarSnapshot& own, float dt);
    void UpkeepPath(const AIModule& module, const AICarSnapshot& own, const AICarSnapshot& target);
    void StepModes(AIModule& module, const AICarSnapshot& own, const AICarSnapshot& target, float dt);
    // g - 10.5 < a < g + 3.5 with g half the target's speed over the own, and closer than 10 m.
    static bool RamTest(const AICarSnapshot& own, const AICarSnapshot& target);
    static bool IsRoadblockAhead(const AIModule& module, const AICarSnapshot& own,
                                 const AICarSnapshot& target);
    // The speed factor of the follow gap (modes 0 and 1).
    float FollowGap(const AICarSnapshot& own, const AICarSnapshot& target) const;
    // The report state of the frame: 5 early in the chase, else 2, 3 or 4 by the ram window.
    uint32_t StepReport(const AIModule& module, const AICarSnapshot& own, float dt);
    void StepEvents(AIModule& module, float dt);
    // Posts the event to game logic unless one went out within the last 5 s.
    void PostEvent(AIModule& module, uint32_t event);
    // Far behind both the player and a target on a route: jump to a spot on the target's road
    // ahead and wait there (the repositioning request, the path emptied).
    bool Ambush(AIModule& module, const AICarSnapshot& own, const AICarSnapshot& target);
    // The first acceptable road node `distance` metres on from the start along the road in the
    // direction, with the spot beside it and the direction along the road; false when none is.
    static bool FindAmbushSpot(const AIModule& module, const KoMathVPU::Vector4& start, float dx, float dz,
                               float distance, KoMathVPU::Vector4& spot, KoMathVPU::Vector4& direction);
    // The acquisition event's choice for the local competitor: bit 32 of the stepped clock.
    static bool AcquisitionBit(uint64_t clockUs);

    AIWeaponUse weapons = {};
    uint32_t mode = kPursue;
    float modeTimer = 0.0f;
    int32_t target = -1;
    uint8_t targetOnFlagged = 0;
    uint8_t withinRange = 0;
    uint8_t engaged = 1;
    float eventTimer = 0.0f;
    float eventCooldown = 0.0f;
    float chaseTime = 0.0f;
    uint32_t reportState = 0;
    float ramWindow = 0.0f;
    float ramTimer = 6.0f;
    uint32_t eventState = 0;
    int32_t eventTarget = -1;
    int32_t changeReason = kNoReason;

private:
    void SetTarget(int32_t next, int32_t reason);
};

// Waits for the target to come by: while it is 50 m away or more and not yet past, nothing but
// the waiting report; then the chase.
class AIChasingStandbyBehaviour : public AIBehaviour
{
public:
    static constexpr float kStartDistance = 50.0f;
    static constexpr uint32_t kWaitingReport = 1;
    void Update(AIModule& module, float dt, AIFrameContext& context) override;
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
void Maintain(AIModule& module, AIController& controller, const AICarSnapshot& car,
              const AIDriverRecord* record, float chance, uint8_t* routeEnd);
// The path emptied and built again along the record's route, then extended.
void Rebuild(AIModule& module, AIController& controller, const AICarSnapshot& car,
             const AIDriverRecord* record, float runTime);
// Some contact of the car lies on its far side from the path's first point.
bool IsPushedOff(const AIModule& module, const AIController& controller, const AICarSnapshot& car);
// A path to follow, a contact, and below 10 mph.
bool IsStuck(const AIController& controller, const AICarSnapshot& car);
} // namespace AIRoutePath

// Which competitor a chaser goes after.
namespace AIChase
{
constexpr int32_t kPreferredKind = 1;
constexpr float kBehindLead = 400.0f;
// Overdrive and Jammer active make a competitor no target; so do the cop flag and flag bit 6.
constexpr uint64_t kIneligibleWeapons = (uint64_t(1) << 5) | (uint64_t(1) << 8);
constexpr uint32_t kIneligibleFlags = 0x10 | 0x40;

// The race progress 400 m behind the lead racer's; false when the race has no length.
bool CutOff(const AIModule& module, float& cut);
// The competitor the most active controllers chase or wait for (the lowest index on a tie); -1
// when none is.
int32_t MostChased(const AIModule& module);
// The nearest eligible competitor at or past the cut-off, other than `skip` and the most chased;
// else the first racer of the preferred kind, else the first that is no cop; -1 when none.
int32_t ChooseTarget(const AIModule& module, const AICarSnapshot& own, int32_t skip);
} // namespace AIChase

// The tests and speed rules the escaping behaviours share; the player is the local player's car.
namespace AIEscape
{
// How far the own car is ahead of the player along the player's flat heading.
float Ahead(const AICarSnapshot& own, const AICarSnapshot& player);
float GroundDistance(const AICarSnapshot& a, const AICarSnapshot& b);
float Speed(const AICarSnapshot& car);
// The player beside the car within reach, at about the car's speed.
bool CloseRam(const AICarSnapshot& own, const AICarSnapshot& player);
// Both fast, close and not in line, with the racer EMP ready.
bool EmpChance(const AICarSnapshot& own, const AICarSnapshot& player);
// +1 from 10 m behind the player on, -1 from 5 m behind.
float HangBackGap(const AICarSnapshot& own, const AICarSnapshot& player);
// The player and the car off each other's line, both fast and close.
bool CloseOvertake(const AICarSnapshot& own, const AICarSnapshot& player);
// The player just behind the car, within reach.
bool CloseSqueeze(const AICarSnapshot& own, const AICarSnapshot& player);
// Steering into the player: 0.2 x its offset to the left, held to full lock.
float RamSteering(const AICarSnapshot& own, const AICarSnapshot& player);
} // namespace AIEscape
