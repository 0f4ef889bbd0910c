#pragma once
// The named roads of the world as game logic sees them: loads the road data, finds every frame on
// which road, lane and spline point each locally simulated competitor drives, tells the
// competitor records, and publishes the name of the timed road the local player is on. It also
// answers which road holds a position, whether the local car keeps to its lane band, and how many
// shortcuts exist and have been found. Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "resource/road_data.h"

struct GameLogicModuleData;

// The game's names for the road data's records.
using RoadRecord = RoadNetworkRoad;
using RoadSegment = RoadNetworkLane;

// One competitor slot's road state; -1 is none.
struct CompetitorRoadState
{
    int32_t currentRoad = -1;
    int32_t previousRoad = -1;
    int32_t lastValidRoad = -1;
    int32_t previousLastValidRoad = -1;
    int32_t currentSegment = -1;
    int32_t previousSegment = -1;
    int32_t currentPoint = -1;
};
static_assert(sizeof(CompetitorRoadState) == 28);

// The road data's records checked against the resource that holds them: every array lies inside
// the resource. A road data that fails is treated as empty.
bool IsRoadDataWhole(const RoadNetworkData* data, uint32_t bytes);

class RoadManager
{
public:
    static constexpr const char* kType = "RoadManager";
    static constexpr const char* kObjectName = "CurrentRoad";
    static constexpr const char* kBundle = "GAMELOGIC\\ROADDATA.BNDL";
    static constexpr const char* kSpeechBundle = "ROADSPEECH.BNDL";
    static constexpr const char* kResourceName = "RoadData";
    static constexpr uint32_t kRoadDataCategory = 13;
    static constexpr uint32_t kSpeechCategory = 6;
    static constexpr uint32_t kSpeechType = 6;
    static constexpr uint32_t kSpeechIdHigh = 0x1000000;
    static constexpr uint32_t kTimedSpeechEntry = 8;
    static constexpr uint32_t kShortcutSpeechEntry = 9;
    static constexpr int32_t kSlots = 8;
    // The span test: margin on the radius, height tolerance, convergence limit on squared
    // distances, passes.
    static constexpr float kRadiusMargin = 1.0f;
    static constexpr float kHeightTolerance = 5.0f;
    static constexpr float kConvergence = 1.0f;
    static constexpr int32_t kSpanPasses = 10;

    enum LoadState : uint32_t
    {
        kNotStarted = 0,
        kLoading = 1,
        kLoaded = 2,
    };

    RoadManager() = default;
    RoadManager(const RoadManager&) = delete;
    RoadManager& operator=(const RoadManager&) = delete;

    // Fields to their starting values and the bindings registered with the module's manager.
    void Construct(GameLogicModuleData* owner);
    bool Load();
    // The module's readiness question: one load step.
    bool IsReady() { return Load(); }
    void Update();
    bool Shutdown() { return true; }
    void Release() {}

    // The road holding the position, -1 when none; the segment and point outputs (when given)
    // are -1 first.
    int32_t FindRoad(const KoMathVPU::Vector4& position, int32_t* segment = nullptr, int32_t* point = nullptr) const;
    // The point whose span holds the position, or -1.
    static int32_t FindPointInSegment(const KoMathVPU::Vector4& position, const RoadSegment& segment);
    static bool IsWithinSpan(const KoMathVPU::Vector4& position, const RoadSegment& segment, int32_t span);
    bool IsLocalCarInLaneBand(int32_t road, int32_t segment, int32_t point) const;
    DovResource::THandle GetRoadSpeechHandle(const RoadRecord& road) const;
    uint32_t CountShortcuts(bool onlyFound) const;

    // The loaded road data once it has passed its check; null otherwise.
    const RoadNetworkData* GetRoadData() const;
    int32_t GetRoadCount() const;
    const RoadRecord* GetRoad(int32_t index) const;
    const CompetitorRoadState* GetRoadState(int32_t slot) const
    {
        return slot >= 0 && slot < kSlots ? &roadStates[slot] : nullptr;
    }
    // The first segment with the id, roads and their segments in order, with its road.
    const RoadSegment* FindSegmentById(uint32_t id, const RoadRecord** road) const;
    const RoadJunction* FindJunctionById(int32_t id) const;

    // --- members in their order ---
    uint32_t loadState = kNotStarted;
    BundleResourceRequest request;
    DovResource::THandle roadData = {};
    DovResource::THandle timedRoadSpeech = {};
    DovResource::THandle shortcutSpeech = {};
    CompetitorRoadState roadStates[kSlots];
    uint32_t Name = 0;
    uint8_t Visible = 0;
    GameLogicModuleData* module = nullptr;

    // Tests give their road data here instead of a loaded handle.
    const RoadNetworkData* dataOverride = nullptr;
    uint32_t dataOverrideBytes = 0;

private:
    void UpdateCompetitor(int32_t slot);
    void RegisterBindings();
    // The check's verdict for the data it was last asked about.
    mutable const void* m_checked = nullptr;
    mutable bool m_checkedWhole = false;
};
