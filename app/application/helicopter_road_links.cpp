#include "app/application/helicopter_road_links.h"

#include <algorithm>

#include "app/modules/module_directory.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/roads/road_placement.h"
#include "gamelogic/roads/road_world.h"
#include "resource/loader/resource_manager.h"
#include "resource/small_resource_types.h"
#include "vehicle/models/helicopter_physics_object.h"

namespace helicopter_road_links_detail
{
using KoMathVPU::Vector4;

constexpr char kRotorDustName[] = "Vfx_RotorDust";

// The queries over the running game logic (its chevrons choose the event route).
RoadPlacementQueries Queries()
{
    RoadPlacementQueries q;
    const auto* state =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    q.module = state != nullptr ? state->module : nullptr;
    return q;
}

const AIData* Roads()
{
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    return l.aiData != nullptr ? l.aiData() : nullptr;
}

// The nearest node of the graph and the other end of its nearest segment (none: no partner).
const AIRoadNode* Nearest(const AIData& data, const Vector4& p, const AIRoadNode** partner)
{
    uint16_t a = RoadPlacementQueries::kNoNode, b = RoadPlacementQueries::kNoNode;
    data.FindNearestNode(&a, p.x, p.y, p.z, nullptr, false, false, &b);
    const AIRoadNode* node = data.Node(a);
    if (partner != nullptr)
        *partner = node != nullptr && b != a ? data.Node(b) : nullptr;
    return node;
}

bool GetPositionAlongRoute(const Vector4& start, const Vector4& direction, float distance, Vector4& position,
                           Vector4& roadDirection)
{
    RoadPlacementQueries::RouteRequest request;
    request.preferEventRoute = true;
    request.requireFreeSurface = true;
    return Queries().GetPositionAlongRoute(start, direction, distance, request, position, &roadDirection);
}

bool WalkAlongRoad(const Vector4& start, const Vector4& direction, float distance, Vector4& out)
{
    return Queries().WalkAlongRoad(start, direction, distance, &out);
}

uint32_t GetSurfaceId(const Vector4& point)
{
    return Queries().GetSurfaceId(point.x, point.z);
}

Vector4 RaiseAboveSurface(const Vector4& point, float height)
{
    Vector4 out{};
    Queries().RaiseAboveSurface(out, point, height);
    return out;
}

bool NearestRoadNode(const Vector4& point, Vector4& node)
{
    const AIData* data = Roads();
    const AIRoadNode* n = data != nullptr ? Nearest(*data, point, nullptr) : nullptr;
    if (n == nullptr)
        return false;
    node = Vector4{n->x, n->y, n->z, 1.0f};
    return true;
}

bool RoadDirectionAt(const Vector4& point, const Vector4& direction, Vector4& out)
{
    const AIData* data = Roads();
    if (data == nullptr)
        return false;
    uint16_t a = RoadPlacementQueries::kNoNode;
    data->FindNearestNode(&a, point.x, point.y, point.z, nullptr, false, false, nullptr);
    const AIRoadNode* node = data->Node(a);
    const AIRoadNode* next = node != nullptr ? data->ChooseLink(a, direction.x, direction.z, false) : nullptr;
    if (next == nullptr || next == node)
        return false;
    out = Vector4{next->x - node->x, next->y - node->y, next->z - node->z, 0.0f};
    return true;
}

// The point brought onto the nearest segment in (x, z) takes the segment's height there.
float RoadHeightAt(const Vector4& point)
{
    const AIData* data = Roads();
    const AIRoadNode* b = nullptr;
    const AIRoadNode* a = data != nullptr ? Nearest(*data, point, &b) : nullptr;
    if (a == nullptr)
        return point.y;
    if (b == nullptr)
        return a->y;
    const float dx = b->x - a->x, dz = b->z - a->z;
    const float lengthSquared = dx * dx + dz * dz;
    const float t =
        lengthSquared > 0.0f ? std::clamp(((point.x - a->x) * dx + (point.z - a->z) * dz) / lengthSquared, 0.0f, 1.0f)
                             : 0.0f;
    return a->y + (b->y - a->y) * t;
}
// The rotor's dust, loaded with the weapons; looked up afresh for each emitter it starts.
DovResource::THandle RotorDust()
{
    const uint64_t id = NameHash64(kRotorDustName);
    ResourceId key;
    key.low = uint32_t(id);
    key.high = uint32_t(id >> 32);
    return FindFixedUpResource(key, QuonEffectTypeId);
}
} // namespace helicopter_road_links_detail

void InstallHelicopterRoadLinks(HelicopterLinks& links)
{
    using namespace helicopter_road_links_detail;
    links.getPositionAlongRoute = GetPositionAlongRoute;
    links.walkAlongRoad = WalkAlongRoad;
    links.getSurfaceId = GetSurfaceId;
    links.raiseAboveSurface = RaiseAboveSurface;
    links.nearestRoadNode = NearestRoadNode;
    links.roadDirectionAt = RoadDirectionAt;
    links.roadHeightAt = RoadHeightAt;
    // The road path the pilot steers along is measured over the AI module's graph it was seeded
    // from.
    links.roadData = Roads;
    // The flying body finds the ground for its rotor dust in the same road graph, and raises the
    // weapons' dust there.
    HelicopterPhysicsObject::roadGraph = Roads;
    HelicopterPhysicsObject::groundEffectSource = RotorDust;
}
