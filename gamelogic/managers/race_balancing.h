#pragma once
// Keeps the AI racers close to the player while an event runs: every frame each AI racer's lead
// over the player picks a point between two speed profiles of the event's balancing data, the
// time it ought to have needed to come this far follows from that profile, and the AI driver is
// handed a target speed that pushes it back onto the schedule. Every incident of the player's car
// gives the AI more time. Main thread only.
#include <cstdint>

#include "gamelogic/ai_drive_request.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

struct GameLogicModuleData;

class RaceBalancingManager
{
public:
    static constexpr const char* kBundle = "GAMELOGIC\\BALANCINGDATA.BNDL";
    static constexpr uint32_t kBundleFlags = 13;
    static constexpr uint32_t kBundleTable = 13;
    static constexpr uint32_t kDataType = 13;
    static constexpr uint32_t kDataSets = 5;
    static constexpr float kMphToMetresPerSecond = 0.44704f;
    static constexpr float kDefaultGap = 100.0f;
    // An AI this far ahead of its schedule (seconds) may not catch up any more.
    static constexpr float kAheadLimit = -3.0f;
    static constexpr float kLagForFullStrength = 3.0f;
    static constexpr float kSimulatedStrength = 0.1f;
    static constexpr float kOtherStrength = 0.2f;

    enum State : uint32_t
    {
        kIdle = 0,
        kLoading = 1,
        kAcquiring = 2,
        kRunning = 3,
        kUnloading = 4,
    };

    // The fields of the two balancing tables, by name: the rubber-band table's per-rank lists (one
    // list per value, indexed by the AI rank) and its two times, and the speed range.
    struct Fields
    {
        static constexpr const char* kLowerGap = "LowerGap";
        static constexpr const char* kUpperGap = "UpperGap";
        static constexpr const char* kSpeedA0 = "SpeedA0";
        static constexpr const char* kSpeedA1 = "SpeedA1";
        static constexpr const char* kSpeedB0 = "SpeedB0";
        static constexpr const char* kSpeedB1 = "SpeedB1";
        static constexpr const char* kProfileT0 = "ProfileT0";
        static constexpr const char* kProfileT1 = "ProfileT1";
        static constexpr const char* kBaseTime = "BaseTime";
        static constexpr const char* kIncidentTime = "IncidentTime";
        static constexpr const char* kSpeedAtZero = "SpeedAtZero";
        static constexpr const char* kSpeedAtOne = "SpeedAtOne";
    };

    // The drive settings' fields, by name; each is a list indexed by the AI rank (the cop
    // settings' by the cop rank). Speeds are in miles per hour.
    struct DriveFields
    {
        // Racer drive settings: the ram chance and the run time after which it applies.
        static constexpr const char* kRamChance = "RamChance";
        static constexpr const char* kRamChanceAfter = "RamChanceAfter";
        // Cop drive settings: the ram flag (chance 100 or 0), two speeds and two factors.
        static constexpr const char* kCopRams = "CopRams";
        static constexpr const char* kCopSpeed = "CopSpeed";
        static constexpr const char* kCopTopSpeed = "CopTopSpeed";
        static constexpr const char* kCopAwareness = "CopAwareness";
        static constexpr const char* kCopCatchUpGain = "CopCatchUpGain";
        // AI drive settings.
        static constexpr const char* kNitrousMode = "NitrousMode";
        static constexpr const char* kSpeed = "Speed";
        static constexpr const char* kTopSpeed = "TopSpeed";
        static constexpr const char* kPullsAway = "PullsAway";
        static constexpr const char* kAwareness = "Awareness";
        static constexpr const char* kSwerveInterval = "SwerveInterval";
        static constexpr const char* kSwerveTime = "SwerveTime";
    };
    // Where the drive settings go in the request: limits[i] is parameter word i + 5.
    static constexpr uint32_t kRamChanceLimit = 4;      // word 9
    static constexpr uint32_t kRamChanceAfterLimit = 15; // word 20
    static constexpr uint32_t kAwarenessLimit = 6;      // word 11
    static constexpr uint32_t kCatchUpGainLimit = 9;    // word 14
    static constexpr uint32_t kTopSpeedLimit = 14;      // word 19
    static constexpr uint32_t kSwerveIntervalLimit = 0; // word 5
    static constexpr uint32_t kSwerveTimeLimit = 1;     // word 6
    static constexpr uint32_t kPullAwayDriveMode = 3;
    static constexpr uint32_t kPlainDriveMode = 1;
    static constexpr float kCopRamChance = 100.0f;

    // One AI's balancing this frame.
    struct Result
    {
        float gap = 0.0f;
        float scheduledSpeed = 0.0f;
        float scheduledTime = 0.0f;
        float lag = 0.0f;
        float targetSpeed = 0.0f;
        uint8_t allowed = 1;
    };

    void Initialise(GameLogicModuleData* module);
    // The event's five data numbers (0 = none).
    void Setup(const uint32_t (&numbers)[kDataSets]);
    void Release();
    void Update();
    // The balancing of one competitor slot; false when it is not an AI racer that can be balanced.
    bool Balance(int32_t competitor, Result& out) const;
    uint32_t GetState() const { return m_state; }
    int32_t GetIncidentCount() const { return m_incidentCount; }
    bool IsIncidentActive() const { return m_incidentActive != 0; }
    // The competitor's rank among the AI: the active AI competitors in the slots before it.
    int32_t GetAIRank(int32_t competitor) const;
    // The cop's rank: the active cops in the slots before it.
    int32_t GetCopRank(int32_t competitor) const;
    // The event's drive settings for an AI competitor, over the request's defaults. Settings that
    // were not loaded, and ranks their lists do not reach, leave the defaults.
    void FillDriveRequest(int32_t competitor, AIDriveRequest& request) const;

    // The competitor's race clock in microseconds; by default the simulation time since its
    // challenge started.
    int64_t (*raceClock)(const GameLogicModuleData& module, int32_t competitor) = nullptr;
    // What the incidents read of the local competitor's pursuit record: a value above 0 counts.
    int32_t (*pursuitValue)(const GameLogicModuleData& module, int32_t competitor) = nullptr;

    // Race balancing is applied to every competitor, not only to the AI (a script's switch).
    void SetEveryoneUsesRaceBalancing(bool on) { everyoneUsesBalancing = on ? 1 : 0; }
    uint8_t everyoneUsesBalancing = 0;

    BundleLoadList bundleList;
    ResourceAcquireList acquireList;
    BundleUnloadList unloadList;
    uint32_t numbers[kDataSets] = {};
    DovResource::THandle data[kDataSets] = {};

private:
    bool NeedsBundle() const;
    void CountIncidents();

    GameLogicModuleData* m_module = nullptr;
    uint32_t m_state = kIdle;
    uint32_t m_bundleCompletion = 0;
    uint32_t m_unloadCompletion = 0;
    uint8_t m_incidentActive = 0;
    int32_t m_incidentCount = 0;
};
