#pragma once
#include <cfloat>
#include <cstdint>

#include "ai/ai_behaviour.h"
#include "ai/ai_controls.h"
#include "ai/ai_path.h"
#include "core/math/vector.h"
#include "gamelogic/ai_drive_request.h"


// The computer driver of one competitor: its behaviours (one of them current), the drive
// parameters of the last request, its path and the outputs of the frame.
class AIController
{
public:
    static constexpr float kNone = FLT_MAX;
    static constexpr float kRecoverRequestTime = 5.0f;
    static constexpr float kRecoverCooling = 0.25f;
    // Drive parameter words the module itself reads.
    static constexpr uint32_t kSpeedWord = 0;
    static constexpr uint32_t kAwarenessWord = 11;
    static constexpr float kDefaultAwareness = 100.0f;
    static constexpr int32_t kCompetitorSlots = 8;

    AIController() = default;
    AIController(const AIController&) = delete;
    AIController& operator=(const AIController&) = delete;

    // As at start-up, with the slot index: inactive, no competitor or record, every behaviour
    // entered once (ChasingStandby only when first asked for), the request's defaults, no path,
    // no outputs, Idle current with no previous behaviour.
    void Construct(uint8_t slot);

    // Enters `next`, clears the requested flag, and makes it current (the old current becoming
    // the previous) unless it is current already. Returns the behaviour current before.
    AIBehaviour* SetBehaviour(AIBehaviour* next);
    // Back to the previous behaviour: entered, and swapped with the current when they differ.
    void ReturnToPreviousBehaviour();
    // The request's words, an emptied path, then the type: 0 resets the current behaviour, 1..12
    // switch (and mark the behaviour requested), anything else only marks it requested.
    void ApplyDriveRequest(AIModule& module, uint32_t type, const AIDriveRequest& parameters);
    // Clears the outputs, runs the current behaviour, keeps the timers.
    void Step(AIModule& module, float dt, AIFrameContext& context);

    // The behaviour a drive request of that type switches to; null for KeepBehaviour or a type
    // past the table.
    AIBehaviour* BehaviourOfType(uint32_t type);
    // The awareness percentage obstacle candidates are filtered by.
    float GetAwareness() const;
    float GetParameter(uint32_t word) const;
    void ClearOutputs();
    // The behaviour's decision of the frame: the controls, and the flag that says so.
    void SetControls(const AIControls& value);
    void ClearControls();
    void ClearReposition();
    // Drive parameter word 0, or the catch-up speed when the word is not given (itself
    // FLT_MAX when game logic gave none).
    float GetDesiredSpeed() const;
    // The target competitor of Chasing or ChasingStandby while one of them is current; -1.
    int32_t GetChaseTarget() const;

    uint8_t slotIndex = 0;
    int32_t competitor = -1;
    int32_t routeRecord = -1;
    uint8_t active = 0;

    AIIdleBehaviour idle;
    AIRaceBehaviour race;
    AIStartingGridBehaviour startingGrid;
    AIRaceStartBehaviour raceStart;
    AIFreeRoamBehaviour freeRoam;
    AIEscapeBehaviour escape;
    AIGroupEscapeBehaviour groupEscape;
    AITurnAroundBehaviour turnAround;
    AIBustingBehaviour busting;
    AIPostRaceBehaviour postRace;
    AIRecoverBehaviour recover;
    AIUnsimulatedDriveBehaviour unsimulatedDrive;
    AIChasingBehaviour chasing;
    AIChasingStandbyBehaviour chasingStandby;

    AIBehaviour* current = nullptr;
    AIBehaviour* previous = nullptr;
    AIDriveRequest parameters = DefaultAIDriveRequest();
    AIPath path = {};
    float catchUpSpeed = kNone;

    AIControls controls = {};
    KoMathVPU::Vector4 repositionPosition = {};
    KoMathVPU::Vector4 repositionDirection = {};
    float repositionSpeed = 0.0f;
    uint8_t repositionRequested = 0;
    uint8_t controlsWritten = 0;
    uint8_t recoverRequested = 0;
    float timeOutsideIdle = 0.0f;
    float recoverTimer = 0.0f;
    uint8_t requested = 0;
    uint8_t avoidTraffic = 1;
};

// -1 for x below 0 or not a number, else 1.
float Sign(float x);
