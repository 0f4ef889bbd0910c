#pragma once
// The driving facts: once per simulation frame, what many parts share about the local player's
// vicinity - where every other competitor is relative to the local car, which cop, racer and
// rival is closest (in any direction and ahead), who touched traffic or another car, how far the
// local car moved, and a short timer after it crashed - and the geometric queries of the pursuit
// rules, the weapons and the race cars. Published as the root "DrivingFacts". Main thread only.
#include <cfloat>
#include <cstdint>

#include "app/modules/manager_call_log.h"
#include "core/math/vector.h"

struct GameLogicModuleData;
class CompetitorsManager;

class DrivingFactsManager
{
public:
    static constexpr const char* kType = "DrivingFactsManager";
    static constexpr const char* kRootName = "DrivingFacts";
    static constexpr int32_t kSlots = 8;
    static constexpr uint32_t kNoTraffic = 0xFFFFFFFFu;
    static constexpr float kAheadCosine = 0.8f;
    static constexpr float kCrashSeconds = 2.0f;
    // A local move faster than this many metres per second is a teleport.
    static constexpr float kJumpSpeed = 223.52f;
    static constexpr float kWakeRange = 80.0f;
    static constexpr float kWakeThreshold = 0.95f;
    static constexpr float kWakeScale = 19.999996f;
    static constexpr float kDegreesPerRadian = 57.29578f;
    // Hit sides in a car's own frame.
    enum HitSide : uint32_t
    {
        kNoSide = 0,
        kFrontLeft = 1,
        kFrontRight = 2,
        kRearLeft = 3,
        kRearRight = 4,
    };

    // The module's calls.
    void Construct(GameLogicModuleData* owner);
    bool IsReady() const
    {
        ManagerCallLog::Record("DrivingFacts", "IsReady");
        return true;
    }
    void Update();
    bool Shutdown()
    {
        ManagerCallLog::Record("DrivingFacts", "Shutdown");
        return true;
    }
    void Release();

    // The four steps of a frame, in their order.
    void UpdateContacts();
    void UpdateClosestCompetitors();
    void UpdateLocalDistance();
    void UpdateStatistics();

    // |position a - position b| in every lane; -1 in every lane when either has no active car.
    KoMathVPU::Vector4 GetCompetitorDistance(int32_t a, int32_t b) const;
    // Radians from the local car's heading to the competitor, -pi..pi; 0 for -1.
    float GetRelativeAngle(int32_t c) const;
    float GetOpponentBearing() const;
    float GetClosestRivalBearing() const { return GetRelativeAngle(closestRival); }
    float GetClosestRivalDistance() const;
    int32_t FindTargetInCone(int32_t shooter, float maxDegrees, float maxDistance, float forwardOffset) const;
    bool IsTargetInCone(int32_t shooter, int32_t target, float maxDegrees, float maxDistance,
                        float forwardOffset) const;
    int32_t GetRecentCollider(int32_t c, float seconds) const;
    float GetWakeFactor(int32_t c) const;
    // The stored distance to the slot; FLT_MAX for an empty slot or an index outside 0..7.
    float GetDistance(int32_t c) const { return c >= 0 && c < kSlots ? distances[c].x : FLT_MAX; }
    // A side of a car-frame point: 1 to 4 from the signs of its x and z.
    static uint32_t HitSideOf(float x, float z);

    // --- members in their order ---
    float crashTimer = 0.0f;
    uint8_t touchedCompetitor = 0;
    uint8_t touchedTraffic[kSlots] = {};
    uint32_t trafficTouched[kSlots] = {kNoTraffic, kNoTraffic, kNoTraffic, kNoTraffic,
                                       kNoTraffic, kNoTraffic, kNoTraffic, kNoTraffic};
    uint32_t localHitSide = kNoSide;
    uint32_t otherHitSide = kNoSide;
    uint32_t touchedCompetitorIndex = 0;
    uint8_t touchedNamesLocal = 0;
    KoMathVPU::Vector4 previousPosition{};
    float distanceMoved = 0.0f;
    uint8_t hasPreviousPosition = 0;
    KoMathVPU::Vector4 offsets[kSlots] = {};
    KoMathVPU::Vector4 directions[kSlots] = {};
    KoMathVPU::Vector4 forwardAxes[kSlots] = {};
    KoMathVPU::Vector4 distances[kSlots] = {
        {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}, {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}, {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX},
        {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}, {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}, {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX},
        {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}, {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}};
    int32_t closestAhead = -1;
    int32_t mostVisibleRival = -1;
    int32_t closestCopAhead = -1;
    int32_t closestRacerAhead = -1;
    int32_t closestRival = -1;
    int32_t closestCop = -1;
    int32_t closestRacer = -1;
    uint8_t wakeIncludesCops = 1;
    GameLogicModuleData* module = nullptr;
    CompetitorsManager* competitors = nullptr;

private:
    void ClearContactFacts();
    void ClearSlot(int32_t c);
    void RegisterBindings();
    // The local competitor's forward axis, zero without a local car.
    KoMathVPU::Vector4 LocalForward() const;
    bool IsActiveWithCar(int32_t c, int32_t* car = nullptr) const;
};
