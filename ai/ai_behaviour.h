#pragma once
#include <cstdint>

class AIController;
class AIModule;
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

// The behaviours whose decisions are still to come drive nothing: their Update is the base's.
class AIIdleBehaviour : public AIBehaviour
{
};

class AIRaceBehaviour : public AIBehaviour
{
public:
    void Enter(AIController& controller) override
    {
        AIBehaviour::Enter(controller);
        routeEnd = 0;
        raceTime = 0.0f;
        blockTimer = 0.0f;
    }
    void Reset() override { routeEnd = 0; }
    uint8_t routeEnd = 0;
    float raceTime = 0.0f;
    float blockTimer = 0.0f;
};

class AIStartingGridBehaviour : public AIBehaviour
{
};
class AIRaceStartBehaviour : public AIBehaviour
{
};
class AIFreeRoamBehaviour : public AIBehaviour
{
};
class AIEscapeBehaviour : public AIBehaviour
{
};

class AIGroupEscapeBehaviour : public AIBehaviour
{
public:
    void Enter(AIController& controller) override
    {
        AIBehaviour::Enter(controller);
        routeEnd = 0;
    }
    void Reset() override { routeEnd = 0; }
    uint8_t routeEnd = 0;
};

class AITurnAroundBehaviour : public AIBehaviour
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

class AIBustingBehaviour : public AIBehaviour
{
};

class AIPostRaceBehaviour : public AIBehaviour
{
public:
    void Enter(AIController& controller) override
    {
        AIBehaviour::Enter(controller);
        pathBuilt = 0;
    }
    uint32_t pathBuilt = 0;
};

// Entered when the car is stuck: turns towards the road, rocking between gas and reverse.
class AIRecoverBehaviour : public AIBehaviour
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

class AIChasingBehaviour : public AIBehaviour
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
