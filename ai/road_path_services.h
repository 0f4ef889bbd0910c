#pragma once
// What the AI offers other subsystems over its road graph, read through the AI module's
// published handle: a point a distance along the road from a position, and a road spline around
// a position. The graph-taking forms serve the tests and callers that hold the graph.
#include <cstdint>

#include "core/math/hermite_spline.h"
#include "core/math/vector.h"
#include "resource/ai_data.h"

namespace RoadPathServices
{
constexpr float kHeightLimit = 3.0f;
constexpr float kNoLateral = 1.1920929e-7f;
constexpr float kFirstBestDot = -1.1f;
} // namespace RoadPathServices

// The nearest node as the nearest-node search finds it, among nodes less than `heightLimit`
// above or below the position.
uint16_t FindNearestRoadPiece(const AIData& data, uint16_t* out, const KoMathVPU::Vector4& position, float heightLimit,
                              bool skipJunctions, bool skipExcluded, const float* facing = nullptr,
                              uint16_t* neighbour = nullptr);
// The next node from `node` in the direction: the best aligned neighbour, walking on (best
// aligned with the reference) past nodes without a lateral and, when asked, past junctions.
// AINoNode at a dead end or when the walk outlasts the graph.
uint16_t NextRoadNodeInDirection(const AIData& data, uint16_t node, const KoMathVPU::Vector4& direction,
                                 const KoMathVPU::Vector4& reference, bool skipJunctions, bool skipExcluded);

// The point `distance` metres along the road from `from` in the direction (behind it for a
// negative distance), with the road's direction, its lateral and the mean width value of the
// two nodes around the point; false (outputs left alone) when no node is near.
bool RoadPointAtDistance(const AIData& data, const KoMathVPU::Vector4& from, const KoMathVPU::Vector4& direction,
                         float distance, KoMathVPU::Vector4* out, KoMathVPU::Vector4* outDirection = nullptr,
                         KoMathVPU::Vector4* outLateral = nullptr, float* outNodeValue = nullptr,
                         bool skipJunctions = false, bool skipExcluded = false);
// As above on the AI module's graph; false while the module has none.
bool RoadPointAtDistance(const KoMathVPU::Vector4& from, const KoMathVPU::Vector4& direction, float distance,
                         KoMathVPU::Vector4* out, KoMathVPU::Vector4* outDirection = nullptr,
                         KoMathVPU::Vector4* outLateral = nullptr, float* outNodeValue = nullptr,
                         bool skipJunctions = false, bool skipExcluded = false);

// Fills the spline (its points array and capacity given) with the road nodes around the
// position: the piece it lies on, `behind` metres of road before it and `ahead` after, running
// along the direction, and builds the segments. Out: the position's distance along the spline,
// that less `behind` and that plus `ahead`. Relative: points less the position.
bool BuildRoadSpline(const AIData& data, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction,
                     float behind, float ahead, PathSpline& spline, float* outDistance, float* outStart,
                     float* outEnd, bool relative);
bool BuildRoadSpline(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction, float behind,
                     float ahead, PathSpline& spline, float* outDistance, float* outStart, float* outEnd,
                     bool relative);
