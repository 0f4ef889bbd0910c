#include "gamelogic/pursuit/role_world.h"

#include <cfloat>
#include <cstring>

#include "app/modules/manager_call_log.h"
#include "camera/camera_entity_module.h"
#include "collision/volumes/scene_queries.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/hud/hud_world.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/pursuit/role_host.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/roads/road_placement.h"
#include "gamelogic/roads/road_world.h"
#include "resource/ai_data.h"
#include "gamelogic/pursuit/weapons/weapon_class_world.h"
#include "traffic/traffic_module.h"
#include "vehicle/damage_commands.h"
#include "vehicle/vehicle_status_queries.h"
#include "vehicle/vehicle_world_module.h"

namespace role_world_detail
{
RoleWorld::Links& RoleTable()
{
    static RoleWorld::Links links = RoleWorld::DefaultLinks();
    return links;
}

void RoleLog(const char* operation, uint64_t value)
{
    ManagerCallLog::Record("RoleWorld", operation, value);
}

// The game logic the published state names; null before it is published.
GameLogicModuleData* PublishedLogic()
{
    const auto* state =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    return state != nullptr ? state->module : nullptr;
}

bool PlannerHasRequest(int32_t competitor)
{
    const GameLogicModuleData* m = PublishedLogic();
    return m != nullptr && m->roadResets.IsRequestPending(competitor);
}
void PlaceThroughPlanner(int32_t competitor, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction,
                         float speed, uint32_t trafficOption, uint32_t flags)
{
    RoleLog("TeleportVehicle", uint64_t(uint32_t(competitor)) << 32 | flags);
    if (GameLogicModuleData* m = PublishedLogic())
        m->roadResets.TeleportVehicle(competitor, position, direction, speed, trafficOption, flags);
}
// The road placement queries over the published game logic's roads, with the options as asked.
bool RoadPositionAlongRoute(const KoMathVPU::Vector4& from, const KoMathVPU::Vector4& direction, float distance,
                            uint32_t options, RoleWorld::RoadPosition& out)
{
    RoadPlacementQueries queries;
    queries.module = PublishedLogic();
    RoadPlacementQueries::RouteRequest request;
    request.preferEventRoute = (options & RoleWorld::kPreferEventRoute) != 0;
    request.requireStraight = (options & RoleWorld::kRequireStraight) != 0;
    request.requireWide = (options & RoleWorld::kRequireWide) != 0;
    request.useLeftEdge = (options & RoleWorld::kUseLeftEdge) != 0;
    request.requireSpan = (options & RoleWorld::kRequireSpan) != 0;
    request.requireFreeSurface = (options & RoleWorld::kRequireFreeSurface) != 0;
    RoleWorld::RoadPosition found;
    if (!queries.GetPositionAlongRoute(from, direction, distance, request, found.position, &found.direction,
                                       &found.edgeOffset, &found.span))
        return false;
    out = found;
    return true;
}
// The current game mode's results.
int32_t ModeFinishPosition(int32_t competitor)
{
    GameLogicModuleData* m = PublishedLogic();
    GameModeBase* mode = m != nullptr ? m->modes.currentMode : nullptr;
    return mode != nullptr ? mode->GetRules().GetFinishPosition(competitor) : -1;
}
// The weapon definitions' level records.
float DefinedLifetime(uint32_t type, int32_t level)
{
    const GameLogicModuleData* m = PublishedLogic();
    const WeaponsManager* weapons = m != nullptr ? m->modes.weaponsManager : nullptr;
    return weapons != nullptr ? weapons->GetLifetime(type, level) : 0.0f;
}

const VehicleWorldModule* PublishedVehicleWorld()
{
    return FindModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
}
// The vehicle world's wrecked flag: the car's vehicle left its driving state.
bool VehicleWrecked(int32_t car)
{
    const VehicleWorldModule* world = PublishedVehicleWorld();
    return world != nullptr && Vehicle::IsWrecked(*world, car);
}
// Either of the vehicle's two impact-disable flags.
bool VehicleDisabled(int32_t car)
{
    const VehicleWorldModule* world = PublishedVehicleWorld();
    return world != nullptr && Vehicle::HasStatusFlag(*world, car);
}
void PostDrivenByAICommand(int32_t car, uint8_t flag)
{
    RoleLog("DrivenByAI", uint64_t(uint32_t(car)) << 8 | flag);
    VehicleWorldCommands::SetDrivenByAICommand c;
    c.drivenByAI = flag;
    c.car = car;
    GameLogicPost::Post(InboxSlot::VehicleWorld, c, false);
}
// The way the route of the competitor's AI record leaves its current point; none without a
// record or off its route.
bool CompetitorRouteDirection(int32_t competitor, KoMathVPU::Vector4& out)
{
    const GameLogicModuleData* m = PublishedLogic();
    const Competitor* c = m != nullptr ? m->competitors.Get(competitor) : nullptr;
    return c != nullptr && c->aiRecordId != -1 && AIInterface::GetRouteDirection(c->aiRecordId, out);
}
// The race-distance tracker's distance still to drive; unknown before it measured one.
float TrackedDistanceToFinish(int32_t competitor)
{
    const GameLogicModuleData* m = PublishedLogic();
    return m != nullptr ? m->raceDistances.GetRemainingDistance(competitor) : FLT_MAX;
}
// The traffic module's mark of the vehicle in the competitor's set of hit vehicles.
bool TrafficMarkedHit(int32_t competitor, uint32_t vehicle)
{
    const TrafficModule* traffic = FindModule<TrafficModule>(HandleSlot::Traffic);
    return traffic != nullptr && competitor >= 0 && traffic->IsVehicleMarked(uint32_t(competitor), vehicle);
}
void PostTouched(uint32_t vehicle, int32_t competitor)
{
    RoleLog("TrafficTouched", uint64_t(vehicle) << 32 | uint32_t(competitor));
    TrafficCommands::SetHitTrafficVehicle(vehicle, uint32_t(competitor));
}
void ResetDamage(int32_t car)
{
    RoleLog("ResetCarDamage", uint64_t(int64_t(car)));
    if (car >= 0)
        RaceCarCommands::ResetCarDamageLevel(uint32_t(car));
}
float RaceCarDamage(int32_t car)
{
    return RaceCarInterface::GetDamageLevel(car);
}
void PostTracked(int32_t victimCar, int32_t attackerCar, uint32_t level)
{
    RoleLog("TrackedHit", uint64_t(uint32_t(victimCar)) << 32 | level);
    VehicleWorldCommands::TrackedHitCommand c;
    c.victim = victimCar;
    c.attacker = attackerCar;
    c.level = level;
    GameLogicPost::Post(InboxSlot::VehicleWorld, c, false);
}
// The car's vehicle at rest: its main body's velocity and every body's spin within 0.5 on each
// axis.
bool VehicleAtRest(int32_t car)
{
    constexpr float kRest = 0.5f;
    const VehicleWorldModule* world = PublishedVehicleWorld();
    const VehiclePhysicsObject* vehicle = world != nullptr ? world->GetCarVehicle(car) : nullptr;
    const KoMathVPU::Vector4 limit{kRest, kRest, kRest, 0.0f};
    return vehicle != nullptr && vehicle->IsAtRest(limit, limit);
}
// The vehicle world's motion summary: the point its ground probe found under the car, which is
// both the road point and the summary's position; none while the probe found nothing.
bool VehicleMotionSummary(int32_t car, KoMathVPU::Vector4& roadPoint, KoMathVPU::Vector4& position)
{
    const VehicleWorldModule* world = PublishedVehicleWorld();
    if (world == nullptr)
        return false;
    CarMotionInfo info;
    world->GetCarMotionInfo(&info, car);
    if (info.valid == 0)
        return false;
    roadPoint = KoMathVPU::Vector4{info.point.x, info.point.y, info.point.z, 1.0f};
    position = roadPoint;
    return true;
}
// The car is in the vehicle world's impact set (it touched the static world in this update); the
// impact is the speed that contact took out of it.
bool VehicleImpact(int32_t car, float& impact)
{
    const VehicleWorldModule* world = PublishedVehicleWorld();
    if (world == nullptr || !world->IsVehicleInSet(car))
        return false;
    impact = world->GetCarContactImpulse(car).x;
    return true;
}
// The main camera's position and forward rows. The camera module keeps no paused state of its
// own (the simulation clock is asked apart), so it is never paused.
bool MainCamera(KoMathVPU::Vector4& position, KoMathVPU::Vector4& forward, bool& paused)
{
    const auto* camera =
        static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
    const KoMathVPU::Vector4* p = camera != nullptr ? camera->GetCameraPosition() : nullptr;
    const KoMathVPU::Vector4* f = camera != nullptr ? camera->GetCameraDirection() : nullptr;
    if (p == nullptr || f == nullptr)
        return false;
    position = *p;
    forward = *f;
    paused = false;
    return true;
}
// The half extents of the chassis box the vehicle was set up with.
bool VehicleBox(int32_t car, KoMathVPU::Vector4& halfExtents)
{
    const VehicleWorldModule* world = PublishedVehicleWorld();
    const VehiclePhysicsObject* vehicle = world != nullptr ? world->GetCarVehicle(car) : nullptr;
    if (vehicle == nullptr)
        return false;
    halfExtents = vehicle->chassisHalfExtents;
    return true;
}
// The walk along the AI road graph; the side vector (across the road, along direction x up) and
// the half width are those of the segment nearest the point reached, between its two nodes.
bool WalkTheRoads(const KoMathVPU::Vector4& from, const KoMathVPU::Vector4& direction, float distance,
                  RoleWorld::RoadWalk& out)
{
    RoadPlacementQueries queries;
    queries.module = PublishedLogic();
    RoleWorld::RoadWalk walk;
    if (!queries.WalkAlongRoad(from, direction, distance, &walk.point, &walk.direction))
        return false;
    const RoadWorld::Links& roads = RoadWorld::GetLinks();
    const AIData* data = roads.aiData != nullptr ? roads.aiData() : nullptr;
    uint16_t a = RoadPlacementQueries::kNoNode, b = RoadPlacementQueries::kNoNode;
    if (data != nullptr)
        data->FindNearestNode(&a, walk.point.x, walk.point.y, walk.point.z, nullptr, false, false, &b);
    const AIRoadNode* nodeA = data != nullptr ? data->Node(a) : nullptr;
    const AIRoadNode* nodeB = data != nullptr && b != a ? data->Node(b) : nullptr;
    if (nodeA != nullptr)
    {
        if (nodeB == nullptr)
            nodeB = nodeA;
        const float dx = nodeB->x - nodeA->x, dz = nodeB->z - nodeA->z;
        const float lengthSquared = dx * dx + dz * dz;
        float f = lengthSquared > 0.0f ? ((walk.point.x - nodeA->x) * dx + (walk.point.z - nodeA->z) * dz) / lengthSquared
                                       : 0.0f;
        f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
        // Each node's side vector turned to point along direction x up.
        auto side = [&](const AIRoadNode& n, float& x, float& z)
        {
            const bool flip = walk.direction.x * n.lateralZ - walk.direction.z * n.lateralX < 0.0f;
            x = flip ? -n.lateralX : n.lateralX;
            z = flip ? -n.lateralZ : n.lateralZ;
        };
        float ax, az, bx, bz;
        side(*nodeA, ax, az);
        side(*nodeB, bx, bz);
        walk.side = KoMathVPU::Vector4{ax + (bx - ax) * f, 0.0f, az + (bz - az) * f, 0.0f};
        walk.halfWidth = (nodeA->width + (nodeB->width - nodeA->width) * f) * 0.5f;
    }
    out = walk;
    return true;
}
// The scene's nearest-hit segment query: the id's high half (the asker) and its low half (the
// subject) go into the high and low halves of the scene's 32-bit tag; the kind is its filter.
void PostSceneSegment(const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& end, uint64_t tag, uint32_t kind)
{
    VX::Scene::SceneQueryBuffer* queries = HudWorld::SceneQueries();
    if (queries == nullptr)
        return;
    RoleLog("SegmentProbe", tag);
    const uint32_t sceneTag = uint32_t(tag >> 32 & 0xFFFFu) << 16 | uint32_t(tag & 0xFFFFu);
    VX::Scene::SetBusy(&queries->state);
    VX::Scene::SceneQueryList::AddSegment(queries->segmentNearest, sceneTag, kind, 0xFF, start, end,
                                          VX::Scene::kNoObject, 0);
    VX::Scene::ClearBusy(&queries->state);
}
// The scene's hit records of the frame: the record kind, the asker from its tag's high half as
// the volume type, its hit byte, the surface byte of its word and the hit point.
uint32_t SceneHits(RoleWorld::SceneResult* out, uint32_t capacity)
{
    const VX::Scene::SceneOutput* output = HudWorld::SceneResults();
    if (output == nullptr || out == nullptr)
        return 0;
    uint32_t n = 0;
    const auto& stream = output->results;
    for (int32_t at = stream.First(); at >= 0 && n < capacity; at = stream.Next(at))
    {
        if (stream.Kind(at) != VX::Scene::kResultHit || stream.Size(at) < sizeof(VX::Scene::ResultHit))
            continue;
        VX::Scene::ResultHit hit;
        std::memcpy(&hit, stream.Payload(at), sizeof hit);
        RoleWorld::SceneResult& r = out[n++];
        r.kind = VX::Scene::kResultHit;
        r.volumeType = hit.tag >> 16 & 0xFFFFu;
        r.flag = hit.hit;
        r.flags = uint8_t(hit.word);
        r.position = hit.point;
    }
    return n;
}
} // namespace role_world_detail
using namespace role_world_detail;

namespace RoleWorld
{
Links DefaultLinks()
{
    Links l;
    l.isCarCrashed = VehicleWrecked;
    // Left empty, each answering "none": the vehicle world keeps no event record, wreck cause,
    // crashed-into flags or kept velocity for a car, and the race car record no no-bust byte.
    l.findCarInContact = CompetitorServices::FindCarInContact;
    l.postDrivenByAI = PostDrivenByAICommand;
    l.isResetPending = PlannerHasRequest;
    l.teleportVehicle = PlaceThroughPlanner;
    l.getCompetitorRouteDirection = CompetitorRouteDirection;
    l.getPositionAlongRoute = RoadPositionAlongRoute;
    l.getFinishPosition = ModeFinishPosition;
    l.getDistanceToFinish = TrackedDistanceToFinish;
    l.isTrafficTouched = TrafficMarkedHit;
    l.postTrafficTouched = PostTouched;
    l.resetCarDamage = ResetDamage;
    l.findLiveRoadblock = WeaponClassWorld::FindPublishedRoadblock;
    l.getCarDamage = RaceCarDamage;
    l.isCarDisabled = VehicleDisabled;
    l.getWeaponLifetime = DefinedLifetime;
    l.postTrackedHit = PostTracked;
    // The bust camera's queries; the road reset stays empty: the module's own planner takes it.
    l.walkRoad = WalkTheRoads;
    l.isCarAtRest = VehicleAtRest;
    l.getMotionSummary = VehicleMotionSummary;
    l.getCarImpact = VehicleImpact;
    l.getFirstViewCamera = MainCamera;
    l.getCarBox = VehicleBox;
    l.postSegmentProbe = PostSceneSegment;
    l.getSceneResults = SceneHits;
    return l;
}

Links& GetLinks()
{
    return RoleTable();
}

void ResetLinks()
{
    RoleTable() = DefaultLinks();
}

bool IsCarCrashed(int32_t car)
{
    return car != -1 && RoleTable().isCarCrashed != nullptr && RoleTable().isCarCrashed(car);
}
int32_t GetCurrentEventKind(int32_t car)
{
    return car != -1 && RoleTable().getCurrentEventKind != nullptr ? RoleTable().getCurrentEventKind(car) : 0;
}
int32_t FindCarInContact(int32_t car)
{
    return car != -1 && RoleTable().findCarInContact != nullptr ? RoleTable().findCarInContact(car) : -1;
}
void PostDrivenByAI(int32_t car, uint8_t flag)
{
    if (car != -1 && RoleTable().postDrivenByAI != nullptr)
        RoleTable().postDrivenByAI(car, flag);
}
bool IsResetPending(int32_t competitor)
{
    return RoleTable().isResetPending != nullptr && RoleTable().isResetPending(competitor);
}
void TeleportVehicle(int32_t competitor, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction,
                     float speed, uint32_t trafficOption, uint32_t flags)
{
    if (RoleTable().teleportVehicle != nullptr)
        RoleTable().teleportVehicle(competitor, position, direction, speed, trafficOption, flags);
}
bool GetCompetitorRouteDirection(int32_t competitor, KoMathVPU::Vector4& out)
{
    return RoleTable().getCompetitorRouteDirection != nullptr && RoleTable().getCompetitorRouteDirection(competitor, out);
}
bool GetPositionAlongRoute(const KoMathVPU::Vector4& from, const KoMathVPU::Vector4& direction, float distance,
                           uint32_t options, RoadPosition& out)
{
    return RoleTable().getPositionAlongRoute != nullptr &&
           RoleTable().getPositionAlongRoute(from, direction, distance, options, out);
}
int32_t GetFinishPosition(int32_t competitor)
{
    return RoleTable().getFinishPosition != nullptr ? RoleTable().getFinishPosition(competitor) : -1;
}
float GetDistanceToFinish(int32_t competitor)
{
    return RoleTable().getDistanceToFinish != nullptr ? RoleTable().getDistanceToFinish(competitor) : FLT_MAX;
}
bool IsTrafficTouched(int32_t competitor, uint32_t vehicle)
{
    return RoleTable().isTrafficTouched != nullptr && RoleTable().isTrafficTouched(competitor, vehicle);
}
void PostTrafficTouched(uint32_t vehicle, int32_t competitor)
{
    if (RoleTable().postTrafficTouched != nullptr)
        RoleTable().postTrafficTouched(vehicle, competitor);
}
bool IsNoBustCar(int32_t car)
{
    return car != -1 && RoleTable().isNoBustCar != nullptr && RoleTable().isNoBustCar(car);
}
void ResetCarDamage(int32_t car)
{
    if (car != -1 && RoleTable().resetCarDamage != nullptr)
        RoleTable().resetCarDamage(car);
}
bool FindLiveRoadblock(KoMathVPU::Vector4& position, int32_t& owner)
{
    return RoleTable().findLiveRoadblock != nullptr && RoleTable().findLiveRoadblock(position, owner);
}
int32_t GetWreckCause(int32_t car)
{
    return car != -1 && RoleTable().getWreckCause != nullptr ? RoleTable().getWreckCause(car) : 0;
}
int32_t GetCrashKind(int32_t car)
{
    return car != -1 && RoleTable().getCrashKind != nullptr ? RoleTable().getCrashKind(car) : 0;
}
bool GetKeptVelocity(int32_t car, KoMathVPU::Vector4& out)
{
    return car != -1 && RoleTable().getKeptVelocity != nullptr && RoleTable().getKeptVelocity(car, out);
}
float GetCarDamage(int32_t car)
{
    return car != -1 && RoleTable().getCarDamage != nullptr ? RoleTable().getCarDamage(car) : 0.0f;
}
bool IsCarDisabled(int32_t car)
{
    return car != -1 && RoleTable().isCarDisabled != nullptr && RoleTable().isCarDisabled(car);
}
float GetWeaponLifetime(uint32_t type, int32_t level)
{
    return RoleTable().getWeaponLifetime != nullptr ? RoleTable().getWeaponLifetime(type, level) : 0.0f;
}
void PostTrackedHit(int32_t victimCar, int32_t attackerCar, uint32_t level)
{
    if (victimCar != -1 && RoleTable().postTrackedHit != nullptr)
        RoleTable().postTrackedHit(victimCar, attackerCar, level);
}
} // namespace RoleWorld

void RoleHost::SetLocalCompetitorController(int32_t kind, uint32_t requestKind, const AIDriveRequest* request)
{
    ManagerCallLog::Record("RoleHost", "SetLocalCompetitorController", uint64_t(uint32_t(kind)) << 32 | requestKind);
    localControllerKind = kind;
    localControllerRequestKind = requestKind;
    localControllerHasRequest = request != nullptr ? 1 : 0;
    localControllerRequest = request != nullptr ? *request : DefaultAIDriveRequest();
}
