#pragma once
// Puts a competitor's car at a new place: spawns, teleports and respawns cars, puts cars that
// left the road back onto it, and moves a car a distance along the road before placing it. Over
// one or more frames a request is walked along the AI road graph, pushed to a road edge, moved
// on until its spot is free, held until the world has streamed in around it, dropped onto the
// ground, held back near the local player (AI cars), and finally handed to the race cars as a
// teleport. Main thread only.
#include <cstdint>

#include "app/modules/manager_call_log.h"
#include "core/math/vector.h"

struct AIData;
struct GameLogicModuleData;
class ChevronManager;
namespace ko::collision
{
struct TriangleBatch4;
}

// Bits of a request's flags.
enum VehicleResetFlags : uint32_t
{
    OffsetToLeftEdge = 0x01,
    OffsetToRightEdge = 0x02,
    SearchClearSpot = 0x04,
    NoLoadingScreen = 0x08,
    SetResetTimer = 0x10,
    DeferNearPlayer = 0x20,
    UseRouteDirection = 0x40,
};

struct VehicleResetRequest
{
    KoMathVPU::Vector4 pathStart{};
    KoMathVPU::Vector4 pathEnd{};
    uint8_t pathValid = 0;
    KoMathVPU::Vector4 position{0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 direction{0.0f, 0.0f, 1.0f, 0.0f};
    float speed = 0.0f;
    uint8_t snapPending = 0;
    uint8_t searchPending = 0;
    uint8_t placed = 0;
    uint8_t trafficWait = 0;
    uint8_t trafficOption = 0;
    uint8_t deferred = 0;
    int32_t raceCarIndex = -1;
    uint32_t flags = 0;
    float elapsed = 0.0f;

    void Reset() { *this = VehicleResetRequest{}; }
    bool HasFlags(uint32_t mask) const { return (flags & mask) != 0; }
    void SetTeleportPath(const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& end)
    {
        pathStart = start;
        pathEnd = end;
        pathValid = 1;
    }
    void ClearTeleportPath()
    {
        pathStart = pathEnd = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        pathValid = 0;
    }
    const KoMathVPU::Vector4& GetTeleportPathEnd() const { return pathEnd; }
};

// Held by value in the module's published data, so it has no virtual operation: the AI step reaches
// it through the module's requester.
class VehicleResetPlanner
{
public:
    static constexpr int32_t kCompetitors = 8;
    static constexpr uint32_t kFirstVolume = 71;
    static constexpr float kVolumeRadius = 3.0f;
    static constexpr uint8_t kVolumeKind = 3;
    static constexpr uint32_t kSceneRunning = 9;
    static constexpr uint32_t kLoadingScreenReason = 12;
    static constexpr float kMinimumAreaRadius = 200.0f;
    static constexpr float kMphToMetresPerSecond = 0.44704f;
    static constexpr float kAreaSeconds = 3.0f;
    static constexpr float kSearchStep = 7.0f;
    // The clear-spot search gives up after this many steps and keeps the last point tried.
    static constexpr int32_t kSearchSteps = 64;
    static constexpr float kCarClearance2 = 25.0f;
    static constexpr float kWeaponClearance2 = 2500.0f;
    static constexpr float kSnapDistance2 = 160000.0f;
    static constexpr float kSnapAreaRadius = 10.0f;
    static constexpr float kCentreTolerance = 1.5258789e-5f;
    static constexpr float kRayAbove = 3.0f;
    static constexpr float kRayBelow = 10.0f;
    static constexpr float kRayEpsilon = 1e-05f;
    static constexpr float kRayMinimumDeterminant = 1e-08f;
    static constexpr float kDeferBand = 50.0f;
    static constexpr float kDeferSeconds = 3.0f;
    static constexpr float kResetTimerSeconds = 2.0f;
    static constexpr float kFirstTolerance = 3.0f;
    static constexpr float kSecondTolerance = 6.0f;
    static constexpr float kNoTolerance = 3.4028235e38f;
    static constexpr float kFlaggedPenalty = 225.0f;
    static constexpr float kNoSideVector = 1.1920929e-7f;
    static constexpr uint16_t kNoNode = 0xFFFF;
    // The weapons a spot must stay clear of: the racers', the cops' and the helicopter's spike
    // strips and the roadblock.
    static constexpr uint32_t kBlockingWeaponTypes[4] = {3, 4, 11, 9};

    void Init(GameLogicModuleData* owner);
    void Shutdown();
    bool Load();
    bool Unload();
    // The module's readiness question: one load step.
    bool IsReady() { return Load(); }
    void Update();
    // The module's step after the scene's synchronisation: nothing is due there.
    void PostStep() { ManagerCallLog::Record("RoadResets", "PostStep"); }

    void ClearResetOnRoad(int32_t competitor);
    bool TeleportVehicle(int32_t competitor, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction,
                         float speed, bool trafficOption, uint32_t flags);
    bool ResetAlongRoad(int32_t competitor, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction,
                        float speed, float distance, bool trafficOption, uint32_t flags);
    void ProjectAlongRoad(int32_t competitor, uint32_t flags, const KoMathVPU::Vector4& position,
                          const KoMathVPU::Vector4& direction, float distance, KoMathVPU::Vector4& outPosition,
                          KoMathVPU::Vector4& outDirection) const;
    bool HasTeleportCrossedTrigger(uint32_t triggerId, int32_t competitor) const;
    bool IsRequestPending(int32_t competitor) const { return IsSlot(competitor) && pending[competitor] != 0; }
    bool IsRequestDeferred(int32_t competitor) const
    {
        return IsRequestPending(competitor) && requests[competitor].deferred != 0;
    }
    const VehicleResetRequest* GetRequest(int32_t competitor) const
    {
        return IsSlot(competitor) ? &requests[competitor] : nullptr;
    }

    // The road walk.
    bool FindNearestRoadSegment(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction,
                                uint16_t& nodeA, uint16_t& nodeB, float heightTolerance) const;
    uint16_t NextRoadNode(uint16_t fromNode, uint16_t toNode, const KoMathVPU::Vector4& direction) const;
    uint16_t FindJunctionOverride(uint16_t node, uint16_t arrivedFrom) const;
    // The point at f on the road curve from a to b.
    static KoMathVPU::Vector4 GetSegmentCurvePoint(const AIData& data, uint16_t a, uint16_t b, float f);

    // The internal steps, open to the tests.
    void SnapToGround(int32_t competitor);
    bool IsSpotClear(int32_t competitor) const;
    bool IsDeferredNearPlayer(int32_t competitor);
    static float AreaRadius(float speedMph);

    // --- members in their order ---
    GameLogicModuleData* module = nullptr;
    uint8_t pending[kCompetitors] = {};
    VehicleResetRequest requests[kCompetitors];
    const ko::collision::TriangleBatch4* batches[kCompetitors] = {};
    int32_t batchCounts[kCompetitors] = {};
    uint8_t loadingScreenShown = 0;
    uint8_t waitingForArea = 0;
    uint8_t loaded = 0;
    // Null: the module's chevron manager.
    const ChevronManager* chevrons = nullptr;

private:
    static bool IsSlot(int32_t competitor) { return competitor >= 0 && competitor < kCompetitors; }
    const AIData* Data() const;
    const ChevronManager* Chevrons() const;
    bool IsLocal(int32_t competitor) const;
    bool IsAI(int32_t competitor) const;
    void WithdrawLoadingScreen();
    void RefreshBatches(int32_t competitor);
    void SearchForClearSpot(int32_t competitor);
};
