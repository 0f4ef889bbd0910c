#pragma once
// The nitrous reserve of the eight competitor slots: what each earns every frame (eleven ways,
// each switched on and tuned by data), what a boost drains, and the boosting questions the rest
// of the game asks. Competitors far ahead of the trailing pack drain faster and earn less while
// balancing is on. What it reads of the world beyond the competitor records (the vehicle world,
// traffic, roads, route distances, scoring) goes through one settable table of links.
// Main thread only, inside the game-logic module's update.
#include <cstdint>

#include "core/math/vector.h"
#include "core/time/game_clock.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

struct GameLogicModuleData;

enum class NitrousEarnKind : uint32_t
{
    Speed = 0,
    SpeedRatio = 1,
    Shortcut = 2,
    Oncoming = 3,
    Slipstream = 4,
    Drift = 5,
    Airborne = 6,
    NearMiss = 7,
    OncomingNearMiss = 8,
    CarContact = 9,
    Bust = 10,
};

namespace NitrousWorld
{
// A traffic vehicle near the road: its entity id, position and forward axis.
struct TrafficVehicle
{
    uint32_t id = 0;
    KoMathVPU::Vector4 position{};
    KoMathVPU::Vector4 forward{};
};

// Where a competitor is on the road network: the element (-1 unknown), its flag byte and
// identifier word, the lane word (-1 no lane) and whether it drives against the traffic.
struct RoadPlace
{
    int32_t element = -1;
    uint8_t flags = 0;
    uint32_t elementId = 0;
    int32_t lane = -1;
    uint8_t oncoming = 0;
};

// One busted pair: first busted second.
struct BustPair
{
    int32_t first = -1;
    int32_t second = -1;
};

struct Links
{
    // The simulation clock: running, and its step times its scale.
    bool (*clockRunning)() = nullptr;
    float (*stepSeconds)() = nullptr;
    bool (*isOnline)() = nullptr;
    // The game-logic module's game data is in (its load-phase word reads 2); when empty the
    // manager reads the word of its own module.
    bool (*gameDataReady)() = nullptr;
    bool (*carActive)(int32_t car) = nullptr;
    // The car is registered in the vehicle world.
    bool (*carInWorld)(int32_t car) = nullptr;
    bool (*carPosition)(int32_t car, KoMathVPU::Vector4& out) = nullptr;
    // The velocity of the car's state block, metres per second.
    bool (*carVelocity)(int32_t car, KoMathVPU::Vector4& out) = nullptr;
    // Byte 44 and the class flags of the car model's vehicle-list entry.
    float (*carTopSpeed)(int32_t car) = nullptr;
    uint32_t (*carClassFlags)(int32_t car) = nullptr;
    // 0..1.
    float (*slipstreamLevel)(int32_t car) = nullptr;
    bool (*isDrifting)(int32_t car) = nullptr;
    // Seconds without wheel contact.
    float (*airTime)(int32_t car) = nullptr;
    // The vehicle world's set membership test, and the car's contact record count.
    bool (*inContactSet)(int32_t car) = nullptr;
    uint32_t (*contactCount)(int32_t car) = nullptr;
    // One of its contact records is with a traffic vehicle; with another race car.
    bool (*touchingTraffic)(int32_t car) = nullptr;
    bool (*inContactWithRaceCar)(int32_t car) = nullptr;
    // Up to capacity active traffic vehicles; the count written.
    uint32_t (*trafficVehicles)(TrafficVehicle* out, uint32_t capacity) = nullptr;
    // The competitor's route distance; false when it has none.
    bool (*routeDistance)(int32_t competitor, float& out) = nullptr;
    bool (*roadPlace)(int32_t competitor, RoadPlace& out) = nullptr;
    // The game-logic module's per-competitor exclusion flag.
    bool (*excluded)(int32_t competitor) = nullptr;
    // Up to capacity pairs of the busting manager's busted queue.
    uint32_t (*bustedPairs)(BustPair* out, uint32_t capacity) = nullptr;
};

Links& GetLinks();
Links DefaultLinks();
void ResetLinks();
} // namespace NitrousWorld

struct NitrousRecord
{
    static constexpr uint32_t kKinds = 11;
    static constexpr uint32_t kMostNearMisses = 8;
    static constexpr float kFull = 100.0f;
    static constexpr int64_t kNearMissWindowUs = 500000;
    static constexpr int64_t kOffLaneGraceUs = 3000000;

    uint8_t earning[kKinds] = {};
    float amount = 0.0f;
    float boostStrength = 0.0f;
    float boostTime = 0.0f;
    float overdrive = 0.0f;
    uint32_t competitorIndex = 0;
    MicrosecondTimer driftDelay;
    MicrosecondTimer nearMissWindow;
    MicrosecondTimer oncomingDelay;
    MicrosecondTimer oncomingGraceLane;
    MicrosecondTimer oncomingGraceOffLane;
    MicrosecondTimer contactDelay;
    MicrosecondTimer minimumBoost;
    float startAmount = 0.0f;
    uint8_t boostHeld = 0;
    uint8_t nearMissWindowOpen = 0;
    uint8_t touchingTraffic = 0;
    uint32_t nearMissIds[kMostNearMisses] = {};
    uint32_t nearMissCount = 0;
    uint32_t oncomingNearMissIds[kMostNearMisses] = {};
    uint32_t oncomingNearMissCount = 0;
    uint8_t boostContact = 0;
    float earnScale = 1.0f;
    float drainScale = 1.0f;
    uint8_t infinite = 0;

    // Everything but the slot index and the infinite flag.
    void Reset();
    // amount = min(amount + points, 100), never below 0.
    void AddNitrous(float points);
    bool IsBoosting() const { return boostHeld != 0 || minimumBoost.count > 0; }
};

class NitrousManager
{
public:
    static constexpr uint32_t kSlots = 8;
    static constexpr uint32_t kTuningType = 13;
    static constexpr uint32_t kOfflineRacer = 411153;
    static constexpr uint32_t kOnlineRacer = 591010;
    static constexpr uint32_t kOfflineCop = 256762;
    static constexpr uint32_t kOnlineCop = 591011;
    static constexpr float kNoDistance = 3.4028235e38f;
    static constexpr float kMetresPerSecondToMph = 2.2369363f;
    static constexpr float kMphToMetresPerSecond = 0.44704f;
    static constexpr float kFullBurnEpsilon = 1.5258789e-5f;
    static constexpr float kNearMissRadiusSquared = 25.0f;
    static constexpr uint32_t kLoaded = 3;
    static constexpr uint32_t kActive = 2;

    // Tuning record bytes.
    struct Tuning
    {
        static constexpr uint32_t kBalancing = 32;
        static constexpr uint32_t kDrainRate = 40;
        static constexpr uint32_t kMinimumReserve = 64;
        static constexpr uint32_t kMinimumSpeed = 68;
        static constexpr uint32_t kMinimumBoost = 72;
        static constexpr uint32_t kRamp = 76;
        static constexpr uint32_t kFullMessage = 80;
        static constexpr uint32_t kBytes = 104;
        // The rule reference of each kind.
        static uint32_t RuleByte(NitrousEarnKind kind);
    };

    void Construct(GameLogicModuleData* owner);
    // One step of the load; true once the four records are in.
    bool Load();
    void Update();
    // Nothing to do; the module's call orders are recorded.
    bool Shutdown();
    void Release();
    void OnCompetitorAdded(int32_t competitor);
    void OnCompetitorRemoved(int32_t competitor);

    bool IsEnabled(int32_t competitor) const;
    bool CanUseNitrous(int32_t competitor) const;
    // Inline: the modules below game logic ask through its published state.
    bool IsBoosting(int32_t competitor) const
    {
        const NitrousRecord* r = GetRecord(competitor);
        return r != nullptr && r->IsBoosting();
    }
    void SetBoostInput(int32_t competitor, bool pressed);
    float GetAmount(int32_t competitor) const
    {
        const NitrousRecord* r = GetRecord(competitor);
        return r != nullptr ? r->amount : 0.0f;
    }
    float GetAmountFraction(int32_t competitor) const { return GetAmount(competitor) * 0.01f; }
    float GetBoostStrength(int32_t competitor) const;
    const DovResource::THandle* GetTuning(int32_t competitor) const;
    // The feedback message of the competitor's tuning shown when the reserve becomes full, and
    // the one shown while the kind earns; 0 for none.
    uint32_t GetFullMessage(int32_t competitor) const;
    uint32_t GetRuleMessage(int32_t competitor, NitrousEarnKind kind) const;
    void AwardNitrous(int32_t competitor, float percent);
    void ResetRecord(int32_t competitor);
    void ResetAll();
    void SetInfinite(int32_t competitor, bool on);
    const NitrousRecord* GetRecord(int32_t competitor) const
    {
        return competitor >= 0 && uint32_t(competitor) < kSlots ? &records[competitor] : nullptr;
    }
    NitrousRecord* GetRecord(int32_t competitor)
    {
        return competitor >= 0 && uint32_t(competitor) < kSlots ? &records[competitor] : nullptr;
    }

    // The overdrive weapon's boost, kept as the record's overdrive level.
    float GetBoostValue(int32_t competitor) const;
    void SetBoostValue(int32_t competitor, float value);
    // The float the overdrive reads of a tuning record for a weapon level: element 8 + level of
    // the array at word 19. 0 while the record is not in.
    static constexpr uint32_t kBoostArrayWord = 19;
    static constexpr uint32_t kFirstBoostElement = 8;
    float GetLevelBoost(bool cop, bool online, uint32_t level) const;

    GameLogicModuleData* module = nullptr;
    uint32_t loadState = 0;
    uint32_t mode = kActive;
    ResourceAcquireList acquireList;
    DovResource::THandle tuningOfflineRacer;
    DovResource::THandle tuningOnlineRacer;
    DovResource::THandle tuningOfflineCop;
    DovResource::THandle tuningOnlineCop;
    NitrousRecord records[kSlots];
    uint8_t earningEnabled = 0;
    float balanceReference = kNoDistance;
    uint8_t balancingEnabled = 0;

    // A loaded tuning record and the block it lies in: sub-records outside it are not read.
    struct TuningView
    {
        const uint8_t* begin = nullptr;
        const uint8_t* data = nullptr;
        const uint8_t* end = nullptr;
        float Float(uint32_t byte) const;
        uint32_t Word(uint32_t byte) const;
        // The sub-record the reference at the byte names when the whole of it lies in the block.
        const uint8_t* Sub(uint32_t byte, uint32_t bytes) const;
    };

private:
    void UpdateCompetitor(NitrousRecord& r, const TuningView& tuning);
    void Earn(NitrousRecord& r, const TuningView& tuning, int32_t car, bool nearMissEnded, float dt);
    bool DetectNearMiss(NitrousRecord& r, int32_t car, float dt);
    float SpeedMph(int32_t car) const;
    float SpeedMetres(int32_t car) const;
    TuningView TuningData(bool cop, bool online) const;
    TuningView TuningOf(int32_t competitor) const;
    int32_t CarOf(int32_t competitor) const;
};
