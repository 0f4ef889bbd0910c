#pragma once
// Turns the local player's feats into bounty: every rule that rewards the player registers a
// score type here; the type's category in the current game mode scales it, and the scaled amount
// goes to the category's total, the event's bounty, the running pursuit's bounty and the
// player's scoring view model. The manager also scores the feats it sees itself: streaks,
// shortcuts, close passes, the first full nitrous burn and the end of the route. Main thread
// only; nothing here allocates.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "ui/viewmodels/scoring_view_model.h"

struct GameLogicModuleData;
class ScriptHost;
struct lua_State;

class ScoringManager
{
public:
    static constexpr uint32_t kScoreTable = 204495;
    static constexpr uint32_t kSecondRecord = 411760;
    static constexpr uint32_t kTableType = 13;
    static constexpr uint32_t kLoaded = 6;
    static constexpr uint32_t kCategories = 8;
    static constexpr uint32_t kShortcuts = 256;
    static constexpr uint32_t kSlots = 8;

    // Score types the manager awards itself.
    static constexpr uint32_t kRouteComplete = 618440;
    static constexpr uint32_t kFirstNitrous = 618442;
    static constexpr uint32_t kNewShortcut = 618445;
    static constexpr uint32_t kKnownShortcut = 618447;
    static constexpr uint32_t kClosePass = 618486;
    // Telemetry kinds of a shortcut new to the profile, and of one it knows.
    static constexpr uint32_t kShortcutFoundTelemetry = 28;
    static constexpr uint32_t kShortcutUsedTelemetry = 29;

    // Close passes: a competitor's timer must exceed this before it can pass again, the score
    // follows this long after, the local car must be faster and the two closer than these.
    static constexpr float kPassRearm = 10.0f;
    static constexpr float kPassDelay = 2.0f;
    static constexpr float kPassSpeed = 20.0f;
    static constexpr float kPassDistance = 20.0f;
    static constexpr float kMovingSpeed = 2.0f;

    struct StreakStep
    {
        float threshold;
        uint32_t type;
    };
    static constexpr StreakStep kDriftSteps[4] = {{100.0f, 618449}, {250.0f, 618450}, {500.0f, 618451}, {1000.0f, 618454}};
    static constexpr StreakStep kOncomingSteps[4] = {
        {500.0f, 618463}, {1000.0f, 618461}, {1500.0f, 618462}, {2000.0f, 618464}};
    static constexpr StreakStep kSlipstreamSteps[4] = {{10.0f, 618470}, {20.0f, 618472}, {30.0f, 618474}, {60.0f, 618476}};

    // What the scoring reads of the pursuits and the cars; the module installs the readers and
    // tests replace them. A null reader answers "none".
    struct Links
    {
        struct Car
        {
            uint8_t present = 0;
            uint8_t wrecked = 0;
            uint8_t disabled = 0;
            // The moving test: its velocity is above kMovingSpeed with one of the three driving
            // states set, or the fourth state set.
            uint8_t moving = 0;
            float speed = 0.0f;
            KoMathVPU::Vector4 position = {};
        };
        // The competitor's pursuit record's bounty, or null when it has none.
        int32_t* (*pursuitBounty)(GameLogicModuleData& module, int32_t competitor) = nullptr;
        // The running pursuit's bounty.
        int32_t (*currentPursuitBounty)(const GameLogicModuleData& module) = nullptr;
        // The busting manager's engagement pairs, up to capacity; their count.
        uint32_t (*engagementPairs)(const GameLogicModuleData& module, int32_t (*pairs)[2], uint32_t capacity) = nullptr;
        bool (*isHardStop)(const GameLogicModuleData& module, int32_t competitor) = nullptr;
        // The busting manager's current pair (-1 for none).
        void (*currentPair)(const GameLogicModuleData& module, int32_t& first, int32_t& second) = nullptr;
        bool (*readCar)(const GameLogicModuleData& module, int32_t car, Car& out) = nullptr;
        // The cars in contact with the car in the last vehicle-world update, up to capacity.
        uint32_t (*carContacts)(const GameLogicModuleData& module, int32_t car, int32_t* others, uint32_t capacity) = nullptr;
        // The local player's status record's 16-bit score: read, and written (marking the record
        // changed).
        uint16_t (*readStatusScore)(const GameLogicModuleData& module) = nullptr;
        void (*writeStatusScore)(GameLogicModuleData& module, uint16_t score) = nullptr;
        // The simulation step times the time scale while the simulation clock runs, else 0.
        float (*simulationStep)() = nullptr;
        // Sends a telemetry event of the kind with one integer parameter.
        void (*sendTelemetry)(uint32_t kind, const char* tag, int32_t value) = nullptr;
    };
    // The readers over what the game holds today: the cars through the race cars' state, the
    // hard stops and status records through the pursuit managers, telemetry through the
    // network module.
    static Links DefaultLinks();

    ScoringManager() = default;
    ScoringManager(const ScoringManager&) = delete;
    ScoringManager& operator=(const ScoringManager&) = delete;

    void Initialise(GameLogicModuleData* module);
    bool Load();
    // Recorded: the game modes call it as they set up a mode.
    void Reset();
    void EnableBountyEarning(bool on);
    bool IsBountyEarningEnabled() const { return m_earning != 0; }
    void RegisterBountyScore(int32_t competitor, uint32_t typeId, int32_t amount);
    void AwardFirstNitrous();
    void ReportDriftDistance(float metres) { ScoreStreak(kDriftSteps, metres); }
    void ReportOncomingDistance(float metres) { ScoreStreak(kOncomingSteps, metres); }
    void ReportSlipstreamTime(float seconds) { ScoreStreak(kSlipstreamSteps, seconds); }
    void ReportShortcut(int32_t cutId);
    void Update();
    // The score type whose id matches, in table order; the null handle when none.
    DovResource::THandle FindScoreType(uint32_t typeId) const { return ScoreTypeRecord::Find(scoreTable, typeId); }

    // The script functions "RegisterBountyScore" (competitor, score type, [amount]),
    // "GetScoreValue" (score type) and "EnableBountyEarning" (flag), on the module's scoring.
    static void RegisterScriptFunctions(ScriptHost& host);
    // One of those three by name; null for any other.
    static int (*FindScriptFunction(const char* name))(lua_State*);

    // The module's orders.
    void Construct(GameLogicModuleData* module);
    bool IsReady();
    bool Shutdown();
    void Release();

    // What the view model reads.
    uint32_t GetBuiltCount() const { return m_builtCount; }
    uint32_t GetCategoryId(uint32_t i) const { return i < kCategories ? m_categoryIds[i] : 0; }
    int32_t GetCategoryTotal(uint32_t i) const { return i < kCategories ? m_categoryTotals[i] : 0; }
    uint32_t GetCategoryName(uint32_t i) const { return i < kCategories ? m_categoryNames[i] : 0; }
    int32_t GetCategoryMultiplier(uint32_t i) const { return i < kCategories ? m_multipliers[i] : 0; }
    int32_t SumCategoryTotals() const
    {
        int32_t sum = 0;
        for (uint32_t i = 0; i < m_builtCount && i < kCategories; ++i)
            sum += m_categoryTotals[i];
        return sum;
    }
    uint32_t GetShortcutCount() const { return m_shortcutCount; }
    int32_t GetLastShortcut() const { return m_lastShortcut; }
    float GetPassTimer(uint32_t slot) const { return slot < kSlots ? m_passTimers[slot] : 0.0f; }
    bool IsPassPending(uint32_t slot) const { return slot < kSlots && m_passPending[slot] != 0; }
    uint32_t GetLoadState() const { return m_loadState; }
    // The competitor's distance along the route over the route's length; 0 without a route.
    static float GetRouteProgress(const GameLogicModuleData& module, int32_t competitor);

    ResourceAcquireList acquireList;
    DovResource::THandle scoreTable = {};
    DovResource::THandle secondRecord = {};
    Links links;

private:
    void ClearModeState();
    void BuildCategories();
    void ScoreStreak(const StreakStep (&steps)[4], float value);
    void UpdateClosePasses();
    void ClearPass(int32_t slot);
    void ClearAllPasses();
    void SendShortcutTelemetry(uint32_t kind, int32_t cutId);

    uint32_t m_loadState = 0;
    uint32_t m_categoryIds[kCategories] = {};
    int32_t m_categoryTotals[kCategories] = {};
    int32_t m_multipliers[kCategories] = {};
    uint32_t m_categoryNames[kCategories] = {};
    uint32_t m_builtCount = 0;
    GameLogicModuleData* m_module = nullptr;
    uint8_t m_earning = 1;
    uint8_t m_routeAwarded = 0;
    uint8_t m_firstNitrousAwarded = 0;
    uint32_t m_shortcuts[kShortcuts] = {};
    uint32_t m_shortcutCount = 0;
    int32_t m_lastShortcut = -1;
    float m_passTimers[kSlots] = {};
    uint8_t m_passPending[kSlots] = {};
};
