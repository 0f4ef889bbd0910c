/*
 * Runs one driver as a state machine whose states are behaviour objects held by value in the
 * controller. A drive request stores its parameters, empties the path and picks the behaviour
 * through SetBehaviour, which enters it before making it current. Step then clears the frame's
 * outputs, lets the current behaviour update, and advances the timers. Behaviours work on the
 * controller's shared path and parameters, and may switch the controller to another behaviour from
 * inside their own update. Construct has to run first, because it gives the controller its first
 * current behaviour.
 */
#include "ai/ai_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_commands.h"
#include "ai/ai_module.h"

void AIController::Construct(uint8_t slot)
{
    slotIndex = slot;
    competitor = -1;
    routeRecord = -1;
    active = 0;
    // Every behaviour back to its first state before it is entered.
    idle = AIIdleBehaviour();
    race = AIRaceBehaviour();
    startingGrid = AIStartingGridBehaviour();
    raceStart = AIRaceStartBehaviour();
    freeRoam = AIFreeRoamBehaviour();
    escape = AIEscapeBehaviour();
    groupEscape = AIGroupEscapeBehaviour();
    turnAround = AITurnAroundBehaviour();
    busting = AIBustingBehaviour();
    postRace = AIPostRaceBehaviour();
    recover = AIRecoverBehaviour();
    unsimulatedDrive = AIUnsimulatedDriveBehaviour();
    chasing = AIChasingBehaviour();
    chasingStandby = AIChasingStandbyBehaviour();
    AIBehaviour* const entered[] = {&idle,     &race,    &startingGrid, &raceStart,        &freeRoam,
                                    &escape,   &groupEscape, &turnAround, &postRace,      &recover,
                                    &unsimulatedDrive, &busting, &chasing};
    // Enter may write to the controller, as Escape's does to the path, so the parameters, path and
    // outputs are set after this loop.
    for (AIBehaviour* b : entered)
        b->Enter(*this);
    parameters.SetDefaults();
    path.count = 0;
    catchUpSpeed = kNone;
    ClearOutputs();
    timeOutsideIdle = 0.0f;
    recoverTimer = 0.0f;
    avoidTraffic = 1;
    current = nullptr;
    previous = nullptr;
    idle.Enter(*this);
    current = &idle;
    requested = 0;
}

AIBehaviour* AIController::SetBehaviour(AIBehaviour* next)
{
    AIBehaviour* const before = current;
    if (next == nullptr)
        return before;
    // Enter also runs when next is already current, so asking for the same behaviour again
    // restarts it. During the call, current still points at the old behaviour.
    next->Enter(*this);
    requested = 0;
    if (next != current)
    {
        previous = current;
        current = next;
    }
    return before;
}

void AIController::ReturnToPreviousBehaviour()
{
    // Nothing was current before the first switch; Idle stands in for it.
    AIBehaviour* const back = previous != nullptr ? previous : &idle;
    back->Enter(*this);
    if (back != current)
    {
        previous = current;
        current = back;
        requested = 0;
    }
}

AIBehaviour* AIController::BehaviourOfType(uint32_t type)
{
    switch (type)
    {
    case kAIRace:
        return &race;
    case kAIRaceStart:
        return &raceStart;
    case kAIFreeRoam:
        return &freeRoam;
    case kAIEscape:
        return &escape;
    case kAIGroupEscape:
        return &groupEscape;
    case kAITurnAround:
        return &turnAround;
    case kAIPostRace:
        return &postRace;
    case kAIStartingGrid:
        return &startingGrid;
    case kAIIdle:
        return &idle;
    case kAIBusting:
        return &busting;
    case kAIChasing:
        return &chasing;
    case kAIChasingStandby:
        return &chasingStandby;
    default:
        return nullptr;
    }
}

void AIController::ApplyDriveRequest(AIModule& module, uint32_t type, const AIDriveRequest& request)
{
    parameters = request;
    // Scripts give the target competitor unchecked: anything but a competitor slot is none.
    if (parameters.index < -1 || parameters.index >= kCompetitorSlots)
        parameters.index = -1;
    path.count = 0;
    if (type == kAIKeepBehaviour)
    {
        if (current != nullptr)
            current->Reset();
        return;
    }
    if (AIBehaviour* next = BehaviourOfType(type))
    {
        SetBehaviour(next);
        if (type == kAITurnAround)
        {
            // Turn to face away from where the local player's car is heading.
            float x = 0.0f, z = 0.0f;
            if (const AICarSnapshot* s = module.GetLocalSnapshot())
            {
                x = s->flatHeading[0];
                z = s->flatHeading[1];
            }
            turnAround.SetTurn(-x, -z, -1.0f);
        }
    }
    // Must follow SetBehaviour, which clears the flag.
    requested = 1;
}

// Reads the parameters as an array of 32-bit words. The request takes 96 bytes, so words 0 to 23
// exist; word 24 and up give 0, not kNone.
float AIController::GetParameter(uint32_t word) const
{
    float value = 0.0f;
    if (word < sizeof parameters / 4)
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(&parameters) + word * 4, sizeof value);
    return value;
}

float AIController::GetAwareness() const
{
    const float given = GetParameter(kAwarenessWord);
    return given != kNone ? given : kDefaultAwareness;
}

void AIController::ClearOutputs()
{
    ClearControls();
    ClearReposition();
    recoverRequested = 0;
}

void AIController::Step(AIModule& module, float dt, AIFrameContext& context)
{
    // Clearing first means that a behaviour returning early leaves controlsWritten at 0 for the
    // frame.
    ClearOutputs();
    if (current != nullptr)
        current->Update(module, dt, context);
    // The tests from here on see the behaviour that Update left current, which may not be the one
    // that ran.
    if (current != &idle)
        timeOutsideIdle += dt;
    if (current == &recover)
    {
        recoverTimer += dt;
        // The request lasts one Step, as the next ClearOutputs drops it; staying in Recover asks
        // again after another 5 seconds.
        if (recoverTimer > kRecoverRequestTime)
        {
            recoverRequested = 1;
            recoverTimer = 0.0f;
        }
    }
    else
        recoverTimer = std::max(0.0f, recoverTimer - dt * kRecoverCooling);
}

void AIController::SetControls(const AIControls& value)
{
    controls = value;
    controlsWritten = 1;
}

void AIController::ClearControls()
{
    controls = AIControls{};
    controlsWritten = 0;
}

void AIController::ClearReposition()
{
    repositionPosition = {};
    repositionDirection = {};
    repositionSpeed = 0.0f;
    repositionRequested = 0;
}

float AIController::GetDesiredSpeed() const
{
    const float speed = GetParameter(kSpeedWord);
    return speed != kNone ? speed : catchUpSpeed;
}

int32_t AIController::GetChaseTarget() const
{
    if (current == &chasingStandby)
        return chasingStandby.target;
    if (current == &chasing)
        return chasing.target;
    return -1;
}

float Sign(float x)
{
    // Zero gives 1, so the result is never 0 and a product of two signs always tells same side
    // from opposite sides.
    return x < 0.0f || std::isnan(x) ? -1.0f : 1.0f;
}
