#pragma once
// The road times: the local player's runs along timed roads. A run starts when the car leaves one
// of a timed road's two end triggers onto the road and finishes once it has also reached the far
// one; it is cancelled when it grows too slow, when the car jumps, or when it leaves a trigger
// away from the road. The time shows while driving and for three seconds after, and a run faster
// than the player's best goes into the profile with a bounty award. Scripts switch it on and off,
// keep it to a list of roads and read the result; the UI reads the bound values. Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "core/text/fixed_string.h"
#include "network/network_request.h"

struct GameLogicModuleData;
class ScriptHost;
struct lua_State;
namespace DovBinding
{
class BindingManager;
}

class RoadTimesManager
{
public:
    static constexpr int64_t kNoTime = INT64_MIN;
    static constexpr uint32_t kLockedRoads = 3;
    static constexpr uint32_t kCheckpoints = 2;
    static constexpr uint32_t kTextCapacity = 64;
    // A run longer than this without a limit of its own is given up.
    static constexpr int64_t kDefaultLimitUs = 300000000;
    static constexpr int64_t kHoldUs = 3000000;
    // A move of this many metres per second of step or more is a jump.
    static constexpr float kJumpSpeed = 200.0f;
    // The time limit over the best time; the float nearest 1.2.
    static constexpr float kBestTimeFactor = 1.2f;
    static constexpr float kBlinkRate = 2.0f;
    static constexpr uint32_t kBountyScoreType = 224543;
    // Bit 0 of a road's flags: a timed road.
    static constexpr uint32_t kTimedRoad = 1;
    // Result states.
    static constexpr int32_t kNoResult = -1;
    static constexpr int32_t kRunStarted = 0;
    static constexpr int32_t kSucceeded = 1;
    static constexpr int32_t kFailed = 2;
    static constexpr const char* kType = "RoadTimesManager";
    static constexpr const char* kRootName = "CurrentTimedRoad";

    // A road as the manager reads it.
    struct Road
    {
        uint32_t roadId = 0;
        uint32_t triggerA = 0;
        uint32_t triggerB = 0;
        uint32_t flags = 0;
    };
    struct Checkpoint
    {
        uint32_t trigger = 0;
        uint8_t reached = 0;
    };
    // What it reads of the rest of the game; the module installs readers of the real modules
    // (DefaultLinks), tests their own. A null link answers nothing (false, -1, no road).
    struct Links
    {
        void* context = nullptr;
        // The simulation clock runs, its step × time scale, and the game clock's step × scale.
        bool (*simulationRunning)(void* context) = nullptr;
        float (*simulationStep)(void* context) = nullptr;
        float (*gameStep)(void* context) = nullptr;
        // The local player's race car (-1 none), whether it is loaded, and where it is.
        int32_t (*localRaceCar)(void* context) = nullptr;
        bool (*carLoaded)(void* context, int32_t car) = nullptr;
        KoMathVPU::Vector4 (*carPosition)(void* context, int32_t car) = nullptr;
        // Value 1..7 of a competitor's road state (5 the segment, 3 the last valid road, 4 its
        // value last frame); -1 none.
        int32_t (*roadState)(void* context, int32_t competitor, uint32_t value) = nullptr;
        uint32_t (*roadCount)(void* context) = nullptr;
        bool (*road)(void* context, int32_t index, Road& out) = nullptr;
        // The car is in a trigger of the id (any kind); the trigger's position and third axis.
        bool (*carInTrigger)(void* context, int32_t car, uint32_t trigger) = nullptr;
        bool (*triggerPlace)(void* context, uint32_t trigger, KoMathVPU::Vector4& position,
                             KoMathVPU::Vector4& axis) = nullptr;
        // The vehicle reset planner holds a request for the competitor.
        bool (*resetPending)(void* context, int32_t competitor) = nullptr;
        // The current challenge's road targets: whether its definition sets the flag, and the
        // whole seconds of target i.
        bool (*hasRoadTargets)(void* context) = nullptr;
        uint32_t (*roadTargetCount)(void* context) = nullptr;
        uint32_t (*roadTargetSeconds)(void* context, uint32_t index) = nullptr;
        // The road ids of the current challenge's road list (the script function LockRoadRule).
        uint32_t (*challengeRoadCount)(void* context) = nullptr;
        uint32_t (*challengeRoadId)(void* context, uint32_t index) = nullptr;
        // The local player's vehicle id and the bounty award of a score type at its default amount.
        uint32_t (*localVehicleId)(void* context) = nullptr;
        void (*awardScore)(void* context, int32_t competitor, uint32_t scoreType) = nullptr;
    };
    static Links DefaultLinks(GameLogicModuleData* module);

    RoadTimesManager() = default;
    RoadTimesManager(const RoadTimesManager&) = delete;
    RoadTimesManager& operator=(const RoadTimesManager&) = delete;

    // The defaults, the module's links and the bindings in the module's binding manager.
    void Construct(GameLogicModuleData* owner = nullptr);
    bool RegisterBindings(DovBinding::BindingManager& manager);
    bool Load();
    bool IsReady() { return Load(); }
    void Update();
    void SetEnabled(bool on);
    // False (nothing added) when the road is listed already or the list holds three.
    bool LockRoadRule(int32_t road);
    // Locks every road whose id is in the current challenge's road list.
    void LockChallengeRoads();
    void UnlockRoadRules() { lockedCount = 0; }
    void MarkSucceeded();
    void MarkFailed();
    // The script reads.
    bool HasRoadRuleFinished() const { return runRoad == -1; }
    // Seconds; false (nothing) while no time shows.
    bool GetCurrentRoadTime(double& seconds) const;
    bool WasRoadRuleSuccessful() const { return resultState == kSucceeded; }
    // "EnableRoadTimes" (on, flag), "LockRoadRule" (the challenge's road list), "UnlockRoadRules",
    // "HasRoadRuleFinished", "GetCurrentRoadTime", "WasRoadRuleSuccessful".
    static void RegisterScriptFunctions(ScriptHost& host);
    // One of those six by name; null for any other.
    static int (*FindScriptFunction(const char* name))(lua_State*);

    bool IsEnabled() const { return enabled != 0; }
    bool IsRoadLocked(int32_t road) const;
    // The blink phase 0..9 of this frame's display.
    int32_t GetBlinkPhase() const;

    // --- Fields, in order ---
    int32_t lockedRoads[kLockedRoads] = {-1, -1, -1};
    uint32_t lockedCount = 0;
    NetworkRequest syncRequest;
    uint32_t pendingSyncRoad = 0;
    uint8_t pendingSyncCop = 0;
    GameLogicModuleData* module = nullptr;
    int32_t runRoad = -1;
    int32_t runSegment = -1;
    int64_t runTime = 0;
    int64_t timeLimit = kNoTime;
    int64_t timeToBeat = kNoTime;
    int64_t playersBestTime = kNoTime;
    int64_t friendsBestTime = kNoTime;
    FixedStringN<kTextCapacity> friendsBestName;
    FixedStringN<kTextCapacity> secondName;
    uint32_t enteredTrigger = 0;
    int32_t candidateRoad = -1;
    uint8_t inStartTrigger = 0;
    uint8_t hasTimeToBeat = 0;
    uint8_t enabled = 1;
    uint8_t roadTimeVisible = 0;
    uint8_t playersBestTimeVisible = 0;
    uint8_t friendsBestTimeVisible = 0;
    int64_t holdTimer = 0;
    int64_t currentTime = kNoTime;
    int32_t resultState = kNoResult;
    Checkpoint checkpoints[kCheckpoints];
    uint32_t checkpointCount = 0;
    KoMathVPU::Vector4 position = {};
    KoMathVPU::Vector4 lastPosition = {};
    uint8_t loaded = 0;
    uint8_t secondScriptFlag = 0;
    // The display's blink accumulator (one manager per module, so one accumulator).
    float blinkAccumulator = 0.0f;

    Links links;

private:
    void TimingStep(float dt);
    void JumpCheck(float dt);
    void TimeLimitCheck();
    void CheckpointStep(int32_t car);
    void TriggerStep(int32_t car);
    void RoadChangeStep();
    void DisplayStep(float dt);
    void PollSyncRequest();
    void Cancel();
    void StartRun(int32_t road);
    void FinishRun(int32_t road, int64_t time);
    void ComputeTimeLimit();
    // The side's best time of the road from the profile, when the road is known.
    void LoadPlayersBest(int32_t road);
    bool GetRoad(int32_t index, Road& out) const;
    int32_t LocalCompetitor() const;
    bool LocalIsCop() const;
};
