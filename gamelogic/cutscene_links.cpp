/*
 * Connects the cutscene manager to the rest of the game through a table of callbacks, so that it
 * can load resources, move cars, place props, aim cameras and probe the ground without knowing
 * those modules. LinkCutscenes fills the table, with the game logic data as the shared context,
 * and hands it over before constructing the manager. Requests go out as commands or scene queries,
 * while answers are read back separately by polling a request state or the scene's results.
 * ApplyCutsceneDrive turns a scene's car inputs into car controls, and CutsceneRoad finds a
 * stretch of road and then yields positions along it.
 */
#include "gamelogic/cutscene_links.h"

#include <algorithm>
#include <cstring>

#include "ai/road_path_services.h"
#include "app/modules/module_directory.h"
#include "collision/volumes/scene_queries.h"
#include "flow/game_world_entered.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/hud/hud_world.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/module_interfaces.h"
#include "player/system_module.h"
#include "vehicle/world_object_commands.h"
#include "world/world_module.h"

namespace
{
using DovViewModels::CutsceneActor;
using DovViewModels::CutsceneCarState;
using DovViewModels::CutsceneManager;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// The context must be the module data that LinkCutscenes stored in the table; the cast cannot
// check it.
GameLogicModuleData& Owner(void* context)
{
    return *static_cast<GameLogicModuleData*>(context);
}

// Null while the system module is not there, so callers need an answer for a missing clock.
const GameClock* CutsceneSimClock()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    SystemModule* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    return system != nullptr ? system->GetSimClock() : nullptr;
}

// Fetched on each call and null without a world module; a found module may still have no world
// loaded.
const WorldModule* CutsceneWorld()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::World);
    return handle != nullptr ? handle->Module<WorldModule>() : nullptr;
}

uint32_t RequestState(int32_t state)
{
    // A negative state becomes a large unsigned number, -1 becoming 4294967295, so compare it with
    // the same conversion in mind.
    return uint32_t(state);
}

// The replies of the world objects' spawns, by instance id.
RequestStatus g_spawnReplies[CutsceneManager::kLastInstanceId + 1];

// The scene's answers to the actors' probes: hits tagged with the probe kind.
uint32_t ReadContacts(void*, DovViewModels::CutsceneGroundContact* out, uint32_t capacity)
{
    const VX::Scene::SceneOutput* output = HudWorld::SceneResults();
    // No scene output means no contacts, the same answer as an output without matching hits.
    if (output == nullptr)
        return 0;
    const auto& stream = output->results;
    uint32_t n = 0;
    // Only accepted hits count towards the capacity; other results are stepped over until the
    // stream ends or the caller's array is full.
    for (int32_t at = stream.First(); at >= 0 && n < capacity; at = stream.Next(at))
    {
        // The size is checked before the copy below, which reads a whole ResultHit from the
        // payload.
        if (stream.Kind(at) != VX::Scene::kResultHit || stream.Size(at) < sizeof(VX::Scene::ResultHit))
            continue;
        VX::Scene::ResultHit hit;
        std::memcpy(&hit, stream.Payload(at), sizeof hit);
        // The upper 16 bits of a tag hold the probe kind, so results of other users of the same
        // stream are skipped. A kind of 3 would match tags 0x00030000 to 0x0003FFFF.
        if ((hit.tag >> 16) != CutsceneManager::kGroundProbeKind)
            continue;
        out[n].point = hit.point;
        out[n].normal = hit.normal;
        out[n].tag = hit.tag;
        // A probe that struck nothing is still returned, marked invalid, so its sender can tell a
        // miss from a result that has not come.
        out[n].valid = hit.hit != 0 ? 1 : 0;
        ++n;
    }
    return n;
}
} // namespace

// The callbacks capture nothing: each reaches the module through the context pointer, so the
// module data must outlive the links.
void LinkCutscenes(GameLogicModuleData& module)
{
    CutsceneManager& m = module.cutscenes;
    CutsceneManager::Links l;
    l.context = &module;
    l.worldReady = [](void*) { return GameWorldEntered != 0; };
    // All three conditions are needed: a world module can exist with no world loaded, and a loaded
    // world can be stopped.
    l.worldRunning = [](void*) {
        const WorldModule* world = CutsceneWorld();
        return world != nullptr && world->IsWorldLoaded() && world->IsRunning();
    };
    l.clockRuns = [](void*) {
        const GameClock* clock = CutsceneSimClock();
        return clock != nullptr && clock->running != 0;
    };
    l.frameStep = [](void* c) {
        const GameClock* clock = CutsceneSimClock();
        // Slow motion slows the scene with the game: a step of 0.02 at a scale of 0.5 advances it
        // by 0.01. Without a clock the scene stands still.
        return clock != nullptr ? clock->step * Owner(c).timeScale.GetEffectiveScale() : 0.0f;
    };
    l.requestBundle = [](void* c) {
        CutsceneManager& cutscenes = Owner(c).cutscenes;
        // The request writes the list handle into the manager, so the manager has to stay in place
        // while the request is pending. Progress is read through bundleRequestState.
        cutscenes.bundleRequest.ResetAndAddByName(CutsceneManager::kBundleName, 0, CutsceneManager::kListName, 0,
                                                  nullptr, &cutscenes.cutsceneList, 0);
        cutscenes.bundleRequest.Submit();
    };
    l.bundleRequestState = [](void* c) { return RequestState(Owner(c).cutscenes.bundleRequest.state); };
    l.requestModels = [](void* c) {
        CutsceneManager& cutscenes = Owner(c).cutscenes;
        // Clears the entries of an earlier load first, so the request holds exactly the prop
        // models and the helicopter, submitted together and tracked by one state.
        cutscenes.modelRequest.Reset();
        for (uint32_t i = 0; i < CutsceneManager::kPropModels; ++i)
            cutscenes.modelRequest.AddResourceByNumber(CutsceneManager::kPropModelIds[i], 1, &cutscenes.propModels[i],
                                                       0, 0);
        cutscenes.modelRequest.AddResourceByName(CutsceneManager::kHelicopterModelPath, 1, &cutscenes.helicopterModel);
        cutscenes.modelRequest.Submit();
    };
    l.modelsRequestState = [](void* c) { return RequestState(Owner(c).cutscenes.modelRequest.state); };
    l.isActiveCompetitor = [](void* c, int32_t k) { return Owner(c).competitors.GetActive(k) != nullptr; };
    l.isCopCompetitor = [](void* c, int32_t k) { return Owner(c).competitors.IsCop(k); };
    l.localCompetitor = [](void* c) { return Owner(c).competitors.localIndex; };
    // The loader resolved the scene's path handles in place.
    l.resolvePath = [](void*, uint64_t words, DovResource::THandle* out) {
        // The entry is the low word, the offset the high one.
        out->entry.SetRaw(uint32_t(words));
        // For the words 0x0000001000000002 the entry is 2 and the offset 0x10. The result is false
        // when the handle built from them is null.
        out->offset = uint32_t(words >> 32);
        return !out->IsNull();
    };
    l.followPlayback = [](void* c, bool follow) {
        // Stopping passes a null playback, which takes away the pointer into the manager that
        // following had handed out.
        CameraCommands::Command15(0, follow ? Owner(c).cutscenes.MutablePlayback() : nullptr);
    };
    l.startCamera = [](void* c, uint32_t camera) {
        const int32_t local = Owner(c).competitors.localIndex;
        return Owner(c).cameraCommands.SwitchToTakCamera(0, camera, uint32_t(local), 0, 0);
    };
    l.endCamera = [](void* c, int32_t request) { Owner(c).cameraCommands.StopUsingTakCamera(0, request); };
    l.clearTrafficAround = [](void*, const Vector4& position) {
        TrafficCommands::EnableKillTrafficAtLocation(position, 1, 0);
    };
    l.releaseTraffic = [](void*) {
        TrafficCommands::Command13();
        // The same call as in clearTrafficAround, with 0 in place of 1; the position is just a
        // zero vector here.
        TrafficCommands::EnableKillTrafficAtLocation(Vector4{}, 0, 0);
    };
    l.carOf = [](void* c, int32_t competitor) {
        // A negative competitor number stands for the showroom car, so it is handled before the
        // competitor table is asked. An inactive competitor gives -1, meaning no car.
        if (competitor < 0)
            return Owner(c).carSelect.GetShowroomCar();
        const Competitor* k = Owner(c).competitors.GetActive(competitor);
        return k != nullptr ? k->car : -1;
    };
    l.carState = [](void*, int32_t car, CutsceneCarState* out) {
        out->values[0] = RaceCarInterface::GetDamageLevel(car);
        // The three values fill slots 1 to 3, after the damage level in slot 0.
        for (uint32_t n = 0; n < 3; ++n)
            out->values[1 + n] = RaceCarInterface::GetCutsceneValue(car, n);
        out->sirenOn = RaceCarInterface::GetSiren(car) != 0;
        out->sirenSecond = RaceCarInterface::GetSirenPattern(car) != 0;
        return true;
    };
    l.sendCarValue = [](void*, int32_t car, uint32_t which, float value) {
        // Index 0 is the damage level, as in carState; 3 and anything above it share the default
        // branch.
        switch (which)
        {
        case 0:
            RaceCarCommands::SetCarDamageLevel(uint32_t(car), value, 0);
            break;
        case 1:
            RaceCarCommands::Command30(uint32_t(car), value);
            break;
        case 2:
            RaceCarCommands::Command31(uint32_t(car), value);
            break;
        default:
            RaceCarCommands::Command32(uint32_t(car), value);
            break;
        }
    };
    l.sendSiren = [](void*, int32_t car, int32_t on, int32_t second) {
        RaceCarCommands::SetSirenState(uint8_t(on), uint8_t(second), uint32_t(car));
    };
    l.teleportCar = [](void*, int32_t car, const Matrix44& transform, float speed) {
        RaceCarCommands::SetCarTransform(transform, uint32_t(car), speed, 0, 0);
    };
    l.moveCar = [](void* c, int32_t car, const Matrix44& from, const Matrix44& to) {
        // Velocity is the distance between the two positions divided by the last step: moving 2
        // along x in a step of 0.5 gives 4. A step of zero, as when the clock is missing, gives no
        // velocity instead of a division by zero.
        const float step = Owner(c).cutscenes.LastStep();
        const Vector4 velocity =
            step > 0.0f ? Vector4{(to.rows[3].x - from.rows[3].x) / step, (to.rows[3].y - from.rows[3].y) / step,
                                  (to.rows[3].z - from.rows[3].z) / step, 0.0f}
                        : Vector4{};
        RaceCarCommands::Command5(from, to, velocity, uint32_t(car));
    };
    l.postGroundProbe = [](void*, uint32_t tag, const Vector4& from, const Vector4& to) {
        VX::Scene::SceneQueryBuffer* queries = HudWorld::SceneQueries();
        if (queries == nullptr)
            return;
        // The buffer is marked busy for as long as the segment is being added, and both calls must
        // stay paired around it. The tag comes back with the result, so its upper half has to
        // carry the ground probe kind for ReadContacts to accept it.
        VX::Scene::SetBusy(&queries->state);
        VX::Scene::SceneQueryList::AddSegment(queries->segmentNearest, tag, VX::Scene::kFilterWorld, 255, from, to,
                                              VX::Scene::kNoObject, 0);
        VX::Scene::ClearBusy(&queries->state);
    };
    l.readGroundContacts = ReadContacts;
    l.spawnModel = [](void*, const DovResource::THandle& model, uint32_t id, const Matrix44& transform,
                      uint32_t modelClass) {
        // The reply is cleared before the command goes out, so the outcome of an earlier spawn
        // under this id cannot be taken for the new one. Ids index the reply array and may not
        // exceed kLastInstanceId.
        g_spawnReplies[id] = RequestStatus{};
        WorldCommands::CreateProp(g_spawnReplies[id], model, id, transform, 5, modelClass);
    };
    // Passes the same 5 as the spawn, together with the instance id.
    l.removeModel = [](void*, uint32_t id) { WorldCommands::RemoveProp(id, 5); };
    l.setModelEffect = [](void*, uint32_t id) {
        VehicleWorldCommands::SetEffectCommand c;
        // The command holds the id in 16 bits, so instance ids have to stay below 65536.
        c.entryId = uint16_t(id);
        c.strength = 0.1f;
        c.colour = {0.66f, 1.0f, 1.0f, 0.66f};
        GameLogicPost::Post(InboxSlot::VehicleWorld, c, false);
    };
    l.placeSmallProp = [](void*, const Matrix44& transform, uint32_t slot, uint32_t type) {
        TrafficCommands::Command12(transform, slot, type);
    };
    // One scene plays at a time, on the main thread: one road serves them all.
    static CutsceneRoad road;
    // Must succeed before routePoint gives anything; each new search replaces the road found
    // before.
    l.findRoute = [](void*, const Vector4& start, const Vector4& direction, float behind, float reach, float* length) {
        return road.Find(start, direction, behind, reach, length);
    };
    l.routePoint = [](void*, float distance, Vector4* out) { return road.Point(distance, out); };
    // The links go in ahead of Construct, so they are already available while the manager is being
    // constructed.
    m.SetLinks(l);
    m.Construct(&module.bindingManager);
}

void ApplyCutsceneDrive(const DovViewModels::CutsceneCarDrive& drive, CarControls& controls)
{
    controls.values[0] = drive.throttle;
    controls.values[1] = drive.brake;
    controls.values[2] = drive.handbrake;
    // The scene moves the car itself: no steering of its own.
    controls.values[3] = 0.0f;
    controls.values[4] = drive.nitrous;
    // Mode 0 leaves the control source as it was; any other value replaces it.
    if (drive.headlightMode != 0)
        controls.controlSource = drive.headlightMode;
}

// Builds the road spline around a start point and keeps the usable stretch for Point. On failure
// found stays false, so an earlier road can no longer be read, and the caller's length is not
// written.
bool CutsceneRoad::Find(const Vector4& start, const Vector4& direction, float behind, float reach, float* outLength)
{
    found = false;
    from = length = 0.0f;
    spline = PathSpline{};
    // The spline works in buffers supplied here, and their capacities must be set before
    // BuildRoadSpline fills them.
    spline.points = points;
    spline.pointCapacity = kPoints;
    spline.lengthTable = table;
    spline.samplesPerSegment = kTableEntries;
    float at = 0.0f, first = 0.0f, last = 0.0f;
    // Fewer than two points make no segment, so such a spline counts as no road.
    if (!BuildRoadSpline(start, direction, behind, reach, spline, &at, &first, &last, false) || spline.pointCount < 2)
        return false;
    float total = 0.0f;
    // N points have N - 1 segments, so the last point's segment length is left out of the sum.
    for (int32_t i = 0; i + 1 < spline.pointCount; ++i)
        total += spline.points[i].segmentLength;
    // The stretch asked for, on the road the graph has.
    from = std::max(0.0f, first);
    // Cuts the requested range to the road that exists: with first -5, last 120 and a total of
    // 100, from is 0 and length 100. With first 10 and last 60 it is 10 and 50.
    length = std::min(last, total) - from;
    // A range lying wholly beyond the road gives a zero or negative length and counts as not
    // found.
    found = length > 0.0f;
    if (found && outLength != nullptr)
        *outLength = length;
    return found;
}

bool CutsceneRoad::Point(float distance, Vector4* out)
{
    if (!found || out == nullptr)
        return false;
    // Distances are measured from the start of the stretch, not of the spline, and held to its
    // ends: with from 10 and length 50, a distance of 70 is evaluated at 60.
    spline.EvaluatePosition(*out, from + std::clamp(distance, 0.0f, length));
    return true;
}
