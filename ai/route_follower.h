#pragma once
// Walks along the road graph's chains, the route lengths and directions of the route records,
// and the per-update following of a record's route as its car drives it.
#include <cstdint>

#include "ai/ai_driver_record.h"
#include "core/math/vector.h"

struct AIData;
struct AIRoadNode;

namespace AIRouteFollower
{
constexpr float kTurnBackRange = 100.0f;
constexpr float kSamePosition = 1.5258789e-5f;

// Ground-plane distance between two nodes.
float FlatDistance(const AIRoadNode& a, const AIRoadNode& b);

// From `from` through its neighbour `slot` (0 or 1) along nodes of two neighbours to `to`:
// true with the length when the walk ends at `to` and `to` is a chain node itself. A chain that
// comes back on itself ends after as many steps as the graph has nodes.
bool WalkChain(const AIData& data, uint16_t from, uint32_t slot, uint16_t to, float& length);
// The distance along the road between two nodes and the first node to drive to (none for the
// same node); false when neither chain direction reaches `to`.
bool RoadDistance(const AIData& data, uint16_t from, uint16_t to, float& length, uint16_t& first);
// The length of a found route from its current node over its segments' nodes to the goal node,
// and the first node to drive to.
bool RouteLength(const AIData& data, const RoutePath& route, float& length, const AIRoadNode*& next);
// The unit direction in which the route leaves its current node.
bool RouteDirection(const AIData& data, const RoutePath& route, KoMathVPU::Vector4& direction);
// The route's first two segments lie within 100 m of the current node and lead back.
bool RouteTurnsBack(const AIData& data, const RoutePath& route);
// One update of a record on its route, with its car at (x, z): the current node moves on, the
// route is dropped when the car took another branch, and the distance to the target follows.
void Follow(const AIData& data, AIDriverRecord& record, float carX, float carZ);
} // namespace AIRouteFollower
