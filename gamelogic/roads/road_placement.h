#pragma once
// Points on the road ahead and heights above the surface, for the weapons, roadblocks, the
// helicopter and the scripts: walks of the AI road graph from a position in a direction, and
// the paint map's surface rules. The weapons manager answers these; they keep no state of their
// own beyond what they are given.
#include <cstdint>

#include "core/math/vector.h"

struct AIData;
struct SectionIdList;
struct GameLogicModuleData;
class ChevronManager;

class RoadPlacementQueries
{
public:
    // The surfaces a placement may not use, by resource number.
    static constexpr uint32_t kRestrictedSurfaces[4] = {224675, 224823, 224824, 224825};
    static constexpr uint32_t kLowClearanceSurface = 224825;
    static constexpr uint32_t kHighClearanceSurface = 224824;
    static constexpr float kLowClearance = 4.5f;
    static constexpr float kHighClearance = 22.0f;
    static constexpr float kMinimumClearance = 4.5f;
    static constexpr float kMaximumBend = 0.17453292f;
    static constexpr int32_t kMaximumSteps = 200;
    static constexpr float kWideRoad = 5.0f;
    static constexpr float kMinimumSpan = 2.0f;
    static constexpr float kRoadblockClearance = 200.0f;
    static constexpr uint16_t kNoNode = 0xFFFF;

    struct RouteRequest
    {
        bool preferEventRoute = false;
        bool requireStraight = false;
        bool requireWide = false;
        bool avoidTraffic = false;
        bool useLeftEdge = false;
        bool requireSpan = false;
        bool requireFreeSurface = false;
        bool nextNodeArgument = false;
    };

    bool IsRestrictedSurface(float x, float z) const;
    uint32_t GetSurfaceId(float x, float z) const;
    void RaiseAboveSurface(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& position, float height) const;
    void ChooseNextNode(uint16_t& out, uint16_t current, uint16_t previous, const KoMathVPU::Vector4& direction,
                        bool avoidTraffic, bool preferEventRoute, bool nextNodeArgument) const;
    bool GetPositionAlongRoute(const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& direction, float distance,
                               const RouteRequest& request, KoMathVPU::Vector4& outPosition,
                               KoMathVPU::Vector4* outDirection = nullptr, float* outEdge = nullptr,
                               float* outSpan = nullptr) const;
    bool WalkAlongRoad(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction, float distance,
                       KoMathVPU::Vector4* outPosition = nullptr, KoMathVPU::Vector4* outDirection = nullptr) const;
    bool GetCompetitorRouteDirection(int32_t competitor, KoMathVPU::Vector4& out) const;

    // The module whose competitors and chevron manager the queries read; null reads none.
    GameLogicModuleData* module = nullptr;
    // The game logic's traffic avoidance data for the link choice; null when there is none.
    const SectionIdList* trafficAvoidance = nullptr;
    // Null: the module's chevron manager.
    const ChevronManager* chevrons = nullptr;

private:
    const AIData* Data() const;
    const ChevronManager* Chevrons() const;
};
