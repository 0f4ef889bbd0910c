#pragma once
// The planners that keep a controller's road path filled: straight along the road, wandering
// with chances at junctions, following a race route's junction choices, or along a planned
// route. Each keeps what is still valid of the path, extends it to 64 points and shapes the
// finished path into a driving line that cuts the corners within the road's width.
#include <cstdint>

#include "ai/ai_path.h"
#include "core/math/vector.h"
#include "resource/ai_data.h"

struct AIRandom;
struct RoutePath;

// Segment word-A values a wandering driver does not take at a junction.
struct AIRoadExclusions
{
    static constexpr uint32_t kCapacity = 16;
    uint32_t values[kCapacity];
    uint32_t count;

    bool Contains(uint32_t value) const;
};

namespace RoadPathPlanners
{
constexpr float kSideRoadAngle = 1.3962634f;      // 80 degrees
constexpr float kStraightAheadAngle = 0.6981317f; // 40 degrees
constexpr float kWideAngle = 2.0943951f;          // 120 degrees
constexpr float kCornerStart = 0.0872665f;        // 5 degrees
constexpr float kCornerKept = 0.7853982f;         // 45 degrees
constexpr int32_t kCorners = 16;
constexpr float kCornerWidening = 50.0f;
constexpr float kHalfWidthShare = 0.666f;
constexpr float kHalfWidthMost = 6.0f;
constexpr float kEasedStretch = 150.0f;
constexpr float kEasedGap = 250.0f;
} // namespace RoadPathPlanners

void BuildStraightPath(AIPath& path, const AIData& data, const KoMathVPU::Vector4& position,
                       const KoMathVPU::Vector4& direction);
void BuildWanderPath(AIPath& path, const AIData& data, AIRandom& random, const KoMathVPU::Vector4& position,
                     const KoMathVPU::Vector4& direction, float sideRoadChance, float leaveStraightChance,
                     const AIRoadExclusions* exclusions, AIJunctionChoices* record);
void BuildRacePath(AIPath& path, const AIData& data, const KoMathVPU::Vector4& position,
                   const KoMathVPU::Vector4& direction, const AIJunctionChoices& choices);
// Rebuilds the path along a found route, taking a marked shortcut when the chance draws it;
// a route not found leaves the path as it was (still finished).
void BuildRoutePath(AIPath& path, const AIData& data, AIRandom& random, const RoutePath& route, float shortcutChance);
// The driving line over the path's nodes: tangents, turns, corners and the offsets through them.
void FinishPath(AIPath& path, const AIData& data);
// Tangents of the points as they lie: half the end pieces, and inner points along the mean
// direction scaled by half the two pieces' lengths.
void ComputePathTangents(AIPath& path);
// From the last point on, straight along the road in `headingX, headingZ` (flat unit) until the
// path is full or a node has fewer than two neighbours. Bounded by the node count.
void ExtendPathStraight(AIPath& path, const AIData& data, float headingX, float headingZ);
