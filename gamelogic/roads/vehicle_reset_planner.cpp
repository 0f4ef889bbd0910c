/*
 * Carries each competitor's reset request from TeleportVehicle to a PlaceCar command, over as many
 * frames as it needs. TeleportVehicle or ResetAlongRoad fills the competitor's slot and marks it
 * pending, then Update advances it through area wait, clear-spot search, deferral, ground snap and
 * placement. Ground triangles come from one scene volume per competitor, which is moved by posted
 * commands and read back later through RoadWorld's links. Load must have acquired those volumes
 * before a snap can find ground. A single waitingForArea flag, driven by the local car, holds up
 * search, snap and placement for all competitors.
 */
#include "gamelogic/roads/vehicle_reset_planner.h"
#include "gamelogic/game_logic_module_ui.h"

#include <cmath>
#include <cstring>

#include "app/modules/manager_call_log.h"
#include "app/modules/module_directory.h"
#include "collision/queries/triangle_batch4.h"
#include "collision/volumes/scene_commands.h"
#include "core/time/game_clock.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/roads/road_world.h"
#include "racecar/race_car_commands.h"
#include "resource/ai_data.h"
#include "world/world_commands.h"

using KoMathVPU::Vector4;

namespace reset_planner_detail
{
// A negative car index or an absent link gives default facts, so callers may pass the -1 of a
// competitor without a car and test the result's fields.
PursuitWorld::CarFacts RpReadCar(int32_t car)
{
    const PursuitWorld::Links& l = PursuitWorld::GetLinks();
    return l.readCar != nullptr && car >= 0 ? l.readCar(car) : PursuitWorld::CarFacts{};
}

// Stays squared to spare the root, so the limits compared with it are squares too: kCarClearance2
// of 25 means 5 units. The w component is ignored.
float RpDistance2(const Vector4& a, const Vector4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

VX::Scene::SceneCommandBuffer* RpSceneInbox()
{
    return static_cast<VX::Scene::SceneCommandBuffer*>(GetModuleDirectory().GetInboxSlot(InboxSlot::SceneCommands));
}

// Appends to one of the scene's request lists with the posting bit set while writing; a full
// list drops the request.
template <class List, class Fill> void RpPostToScene(List VX::Scene::SceneCommandBuffer::*list, Fill fill)
{
    VX::Scene::SceneCommandBuffer* scene = RpSceneInbox();
    // Without a scene inbox the request is dropped silently; callers get no sign of it.
    if (scene == nullptr)
        return;
    scene->flags = uint8_t(scene->flags | ModuleCommandBuffer::kPosting);
    if (auto* entry = (scene->*list).Append())
        fill(*entry);
    scene->flags = uint8_t(scene->flags & ~ModuleCommandBuffer::kPosting);
}

// The fourth sphere component is the radius. SnapToGround compares the volume's centre with the
// request's position, so each change of that position needs a move posted with the same value.
void RpPostVolumeMove(uint32_t id, const Vector4& position)
{
    RpPostToScene(&VX::Scene::SceneCommandBuffer::slotMoves,
                [&](VX::Scene::SlotMove& m)
                {
                    m = VX::Scene::SlotMove{};
                    m.slot = id;
                    m.sphere = {position.x, position.y, position.z, VehicleResetPlanner::kVolumeRadius};
                });
}

void RpPostPlainWorld(uint32_t id)
{
    WorldPlainCommand c{{id, nullptr}};
    GameLogicPost::Post(InboxSlot::World, c, true);
}
} // namespace reset_planner_detail
using namespace reset_planner_detail;

// The radius covers three seconds of travel, but at least 200 metres. At 100 mph the product is
// about 134, so 200 is returned; at 200 mph it is about 268 and is used as it stands. The minimum
// gives way at roughly 149 mph.
float VehicleResetPlanner::AreaRadius(float speedMph)
{
    const float r = speedMph * kMphToMetresPerSecond * kAreaSeconds;
    return r > kMinimumAreaRadius ? r : kMinimumAreaRadius;
}

const AIData* VehicleResetPlanner::Data() const
{
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    return l.aiData != nullptr ? l.aiData() : nullptr;
}

const ChevronManager* VehicleResetPlanner::Chevrons() const
{
    if (chevrons != nullptr)
        return chevrons;
    return module != nullptr ? &module->chevrons : nullptr;
}

bool VehicleResetPlanner::IsLocal(int32_t competitor) const
{
    // The sign test keeps a competitor of -1 from matching a local index that is itself -1.
    return module != nullptr && competitor >= 0 && module->competitors.localIndex == competitor;
}

bool VehicleResetPlanner::IsAI(int32_t competitor) const
{
    return module != nullptr && module->competitors.IsAI(competitor);
}

// ---- Lifecycle -------------------------------------------------------------------------------

void VehicleResetPlanner::Init(GameLogicModuleData* owner)
{
    ManagerCallLog::Record("RoadResets", "Construct");
    module = owner;
    for (int32_t c = 0; c < kCompetitors; ++c)
    {
        pending[c] = 0;
        requests[c].Reset();
        batches[c] = nullptr;
        batchCounts[c] = 0;
    }
    loadingScreenShown = waitingForArea = loaded = 0;
}

void VehicleResetPlanner::Shutdown()
{
    // No volume release is posted here, and clearing loaded makes a later Unload return at once.
    // Unload therefore has to come before Shutdown if the volumes are to be given back.
    for (int32_t c = 0; c < kCompetitors; ++c)
    {
        pending[c] = 0;
        requests[c].Reset();
    }
    loadingScreenShown = waitingForArea = loaded = 0;
    module = nullptr;
}

// Returns false until the scene reports the running state, so the caller has to ask again. Once
// loaded, further calls return true without acquiring the volumes a second time.
bool VehicleResetPlanner::Load()
{
    ManagerCallLog::Record("RoadResets", "IsReady");
    if (loaded != 0)
        return true;
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    if (l.sceneState == nullptr || l.sceneState() != kSceneRunning)
        return false;
    for (int32_t c = 0; c < kCompetitors; ++c)
    {
        // Competitor 0 to 7 owns volume 71 to 78; the same sum addresses the volume in moves,
        // refreshes, queries and the release.
        const uint32_t id = kFirstVolume + uint32_t(c);
        RpPostToScene(&VX::Scene::SceneCommandBuffer::slotAcquisitions,
                    [&](VX::Scene::SlotAcquisition& a) { a = {id, kVolumeRadius, kVolumeKind}; });
        // The acquisition has only been posted, so there may be nothing to read yet. Update
        // repeats this for every pending request.
        RefreshBatches(c);
        pending[c] = 0;
        requests[c].Reset();
    }
    loadingScreenShown = waitingForArea = 0;
    loaded = 1;
    return true;
}

bool VehicleResetPlanner::Unload()
{
    if (loaded == 0)
        return true;
    for (int32_t c = 0; c < kCompetitors; ++c)
    {
        const uint32_t id = kFirstVolume + uint32_t(c);
        RpPostToScene(&VX::Scene::SceneCommandBuffer::slotReleases, [&](uint32_t& r) { r = id; });
        // The batch pointers are borrowed from the volume being released, so they are cleared
        // along with it.
        batches[c] = nullptr;
        batchCounts[c] = 0;
        pending[c] = 0;
        requests[c].Reset();
    }
    loadingScreenShown = waitingForArea = loaded = 0;
    return true;
}

// Copies the pointer and count of the volume's triangles, not the triangles. A failed query clears
// both, which SnapToGround treats as a volume without ground.
void VehicleResetPlanner::RefreshBatches(int32_t competitor)
{
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    RoadWorld::QueryVolume v;
    if (l.getQueryVolume != nullptr && l.getQueryVolume(kFirstVolume + uint32_t(competitor), v))
    {
        batches[competitor] = v.batches;
        batchCounts[competitor] = v.batchCount;
    }
    else
    {
        batches[competitor] = nullptr;
        batchCounts[competitor] = 0;
    }
}

void VehicleResetPlanner::WithdrawLoadingScreen()
{
    if (module != nullptr)
        ClearUILoadingReason(module->uiManagers, kLoadingScreenReason);
    loadingScreenShown = 0;
}

// Cancels a request in any stage. The loading screen is withdrawn only for the local competitor,
// since no other competitor's request raises it.
void VehicleResetPlanner::ClearResetOnRoad(int32_t competitor)
{
    ManagerCallLog::Record("RoadResets", "ClearResetOnRoad", uint64_t(int64_t(competitor)));
    if (!IsSlot(competitor))
        return;
    if (loadingScreenShown != 0 && IsLocal(competitor))
        WithdrawLoadingScreen();
    pending[competitor] = 0;
    requests[competitor].Reset();
}

// ---- Requests ----------------------------------------------------------------------------------

bool VehicleResetPlanner::TeleportVehicle(int32_t competitor, const Vector4& position, const Vector4& direction,
                                          float speed, bool trafficOption, uint32_t flags)
{
    // False has two meanings for the caller: the request was refused here, or it was accepted but
    // the local car's area is still loading. In the second case the slot is pending and Update
    // finishes the job.
    if (!IsSlot(competitor) || module == nullptr)
        return false;
    const float radius = AreaRadius(speed);
    VehicleResetRequest& r = requests[competitor];
    // A new request replaces an unfinished one completely, including its elapsed time and its
    // teleport path.
    r.Reset();
    r.position = position;
    r.direction = direction;
    r.speed = speed;
    r.trafficOption = trafficOption ? 1 : 0;
    r.flags = flags;
    r.snapPending = 1;
    r.trafficWait = 0;
    r.searchPending = r.HasFlags(SearchClearSpot) ? 1 : 0;
    bool result = true;
    if (IsLocal(competitor))
    {
        const Competitor* local = module->competitors.GetActive(competitor);
        // An index of -1 is not a failure: Update keeps looking the car up until it is active and
        // loaded.
        r.raceCarIndex = local != nullptr ? local->car : -1;
        const RoadWorld::Links& l = RoadWorld::GetLinks();
        // Without the link the area counts as not loaded, so the request waits.
        waitingForArea = l.isAreaLoaded != nullptr && l.isAreaLoaded(position, radius) ? 0 : 1;
        if (waitingForArea != 0)
        {
            RpPostPlainWorld(kWorldStopVoices);
            WorldCommands::Command5(position, direction);
            // The shown flag prevents a second request for the screen when the local car is
            // teleported again while still waiting.
            if (!r.HasFlags(NoLoadingScreen) && loadingScreenShown == 0)
            {
                ShowUILoadingScreen(module->uiManagers, kLoadingScreenReason);
                loadingScreenShown = 1;
            }
            result = false;
        }
    }
    else
    {
        const Competitor* c = module->competitors.Get(competitor);
        r.raceCarIndex = c != nullptr ? c->car : -1;
        // Only AI cars can be held back; for other competitors the flag has no effect.
        r.deferred = r.HasFlags(DeferNearPlayer) && IsAI(competitor) ? 1 : 0;
    }
    RpPostVolumeMove(kFirstVolume + uint32_t(competitor), position);
    pending[competitor] = 1;
    return result;
}

bool VehicleResetPlanner::ResetAlongRoad(int32_t competitor, const Vector4& position, const Vector4& direction,
                                         float speed, float distance, bool trafficOption, uint32_t flags)
{
    // The logged value holds the competitor in the upper 32 bits and the flags in the lower:
    // competitor 2 with flags 0x05 gives 0x0000000200000005.
    ManagerCallLog::Record("RoadResets", "ResetAlongRoad", uint64_t(uint32_t(competitor)) << 32 | flags);
    Vector4 p{}, d{};
    ProjectAlongRoad(competitor, flags, position, direction, distance, p, d);
    return TeleportVehicle(competitor, p, d, speed, trafficOption, flags);
}

// ---- Checks ------------------------------------------------------------------------------------

bool VehicleResetPlanner::IsSpotClear(int32_t competitor) const
{
    if (!IsSlot(competitor) || module == nullptr)
        return true;
    const Vector4& target = requests[competitor].position;
    // Looks at where each other active competitor's car is and also at where its pending request
    // will put it. Without the second test, two cars reset at the same time could be given the
    // same spot.
    for (int32_t j = 0; j < kCompetitors; ++j)
    {
        const Competitor* other = j == competitor ? nullptr : module->competitors.GetActive(j);
        if (other == nullptr)
            continue;
        const PursuitWorld::CarFacts car = RpReadCar(other->car);
        if (car.active != 0 && RpDistance2(car.transform.rows[3], target) < kCarClearance2)
            return false;
        if (pending[j] != 0 && RpDistance2(requests[j].position, target) < kCarClearance2)
            return false;
    }
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    RoadWorld::LiveWeapon weapons[64];
    const uint32_t n = l.liveWeapons != nullptr ? l.liveWeapons(weapons, 64) : 0;
    // The second bound keeps the loop inside the array even if the link reports more weapons than
    // it was given room for.
    for (uint32_t i = 0; i < n && i < 64; ++i)
    {
        bool blocks = false;
        for (uint32_t type : kBlockingWeaponTypes)
            blocks = blocks || weapons[i].type == type;
        // The limit of 2500 is 50 units squared, ten times the distance demanded from cars.
        if (blocks && RpDistance2(weapons[i].position, target) < kWeaponClearance2)
            return false;
    }
    return true;
}

// Casts a ray straight down through the triangles gathered by the competitor's volume, moves the
// request onto the nearest hit and tilts its direction to the surface. It may return with
// snapPending still set, in which case Update calls it again on a later frame.
void VehicleResetPlanner::SnapToGround(int32_t competitor)
{
    if (!IsSlot(competitor))
        return;
    VehicleResetRequest& r = requests[competitor];
    if (r.snapPending == 0)
        return;
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    RoadWorld::QueryVolume volume;
    const bool known = l.getQueryVolume != nullptr && l.getQueryVolume(kFirstVolume + uint32_t(competitor), volume);
    const Vector4& T = r.position;
    // The move has not been carried out yet while the volume sits elsewhere.
    if (!known || std::fabs(volume.centre.x - T.x) > kCentreTolerance ||
        std::fabs(volume.centre.y - T.y) > kCentreTolerance || std::fabs(volume.centre.z - T.z) > kCentreTolerance)
        return;
    if (batchCounts[competitor] < 1 || batches[competitor] == nullptr)
    {
        // A volume that gathered no triangle at all has no ground under it either: once the world
        // is ready the snap is given up as for a miss, or the car would never be placed.
        if (l.isWorldReady != nullptr && l.isWorldReady())
            r.snapPending = 0;
        return;
    }
    // The ray runs from 3 above the target to 10 below it. D holds the whole length of 13, so t is
    // a fraction of the ray: 3/13 is the original height and 1 the lower end.
    const float O[3] = {T.x, T.y + kRayAbove, T.z};
    const float D[3] = {0.0f, -(kRayAbove + kRayBelow), 0.0f};
    float best = 3.4028235e38f;
    float normal[3] = {0.0f, 1.0f, 0.0f};
    bool hit = false;
    for (int32_t b = 0; b < batchCounts[competitor]; ++b)
    {
        const ko::collision::TriangleBatch4& batch = batches[competitor][b];
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            // The lane's presence word is read as raw bits; zero marks a lane without a triangle.
            uint32_t mask;
            std::memcpy(&mask, &batch.presence.x + lane, sizeof mask);
            if (mask == 0)
                continue;
            // Coordinates are stored by component, four lanes to a vector, so one lane's values
            // lie four floats apart. For lane 2, c[4] is coordinates[1].z, the y of corner A; B
            // starts at coordinates[3] and C at coordinates[6].
            const float* c = &batch.coordinates[0].x + lane;
            const float A[3] = {c[0], c[4], c[8]};
            const float B[3] = {c[12], c[16], c[20]};
            const float C[3] = {c[24], c[28], c[32]};
            const float e1[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
            const float e2[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
            const float P[3] = {D[1] * e2[2] - D[2] * e2[1], D[2] * e2[0] - D[0] * e2[2], D[0] * e2[1] - D[1] * e2[0]};
            const float det = e1[0] * P[0] + e1[1] * P[1] + e1[2] * P[2];
            // With a ray pointing straight down, det is 13 times the y of the unnormalised normal
            // e1 x e2. Only triangles facing upwards pass; undersides, vertical walls and
            // degenerate triangles are skipped. The negated form also rejects NaN.
            if (!(det > kRayMinimumDeterminant))
                continue;
            const float S[3] = {O[0] - A[0], O[1] - A[1], O[2] - A[2]};
            const float u = S[0] * P[0] + S[1] * P[1] + S[2] * P[2];
            const float Q[3] = {S[1] * e1[2] - S[2] * e1[1], S[2] * e1[0] - S[0] * e1[2], S[0] * e1[1] - S[1] * e1[0]};
            const float v = D[0] * Q[0] + D[1] * Q[1] + D[2] * Q[2];
            const float w = e2[0] * Q[0] + e2[1] * Q[1] + e2[2] * Q[2];
            // u, v and w are still multiplied by det, so they are compared with 0 and det instead
            // of 0 and 1, which saves the division for misses. The small margin keeps a ray from
            // slipping through the shared edge of two triangles.
            const float low = -kRayEpsilon * det, high = det * (1.0f + kRayEpsilon);
            if (!(u >= low && u <= high && v >= low && u + v <= high && w >= low && w <= high))
                continue;
            const float t = w / det;
            // Keeping the smallest t selects the highest surface below the ray's start. An
            // overpass more than 3 above the target is not seen, as the ray begins beneath it.
            if (!(t < best))
                continue;
            best = t;
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
            // The length cannot be zero here, because a positive det requires a positive y in n.
            const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            normal[0] = n[0] / len;
            normal[1] = n[1] / len;
            normal[2] = n[2] / len;
            hit = true;
        }
    }
    if (hit)
    {
        r.position = {O[0] + D[0] * best, O[1] + D[1] * best, O[2] + D[2] * best, r.position.w};
        // direction x up = (-d.z, 0, d.x); n x that keeps the heading and lays it in the surface.
        const Vector4& d = r.direction;
        const float side[3] = {-d.z, 0.0f, d.x};
        float f[3] = {normal[1] * side[2] - normal[2] * side[1], normal[2] * side[0] - normal[0] * side[2],
                      normal[0] * side[1] - normal[1] * side[0]};
        const float len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        // A direction pointing straight up or down gives a zero side vector and so no heading; the
        // old direction is then kept.
        if (len > 0.0f)
            r.direction = {f[0] / len, f[1] / len, f[2] / len, r.direction.w};
        r.snapPending = 0;
    }
    // After a miss the snap stays pending while the world is still loading, as the ground may yet
    // arrive. Once the world is ready a miss is final and the car keeps its requested height.
    if (l.isWorldReady != nullptr && l.isWorldReady())
        r.snapPending = 0;
}

// Returns true while the car has to wait. It can also replace the request altogether, so the
// caller must look at the slot again afterwards.
bool VehicleResetPlanner::IsDeferredNearPlayer(int32_t competitor)
{
    if (!IsSlot(competitor) || module == nullptr)
        return false;
    const Competitor* local = module->competitors.GetLocalCompetitor();
    const PursuitWorld::CarFacts localCar = local != nullptr ? RpReadCar(local->car) : PursuitWorld::CarFacts{};
    // Without an active local car there is nobody to keep clear of, and the request goes on.
    if (local == nullptr || local->car == -1 || localCar.active == 0)
        return false;
    const Vector4 F = localCar.transform.rows[2];
    const Vector4 Lp = localCar.transform.rows[3];
    const bool sequencePlaying = module->uiSystem.feedbackSequenceRunning != 0;
    VehicleResetRequest& r = requests[competitor];
    // A running feedback sequence prolongs the wait past the three seconds. Elapsed time grows
    // only while the simulation clock runs, so a pause does not use it up.
    if (r.elapsed > kDeferSeconds && !sequencePlaying)
    {
        // Put it behind the local car instead; the route gives the direction.
        const float speed = r.speed;
        const bool option = r.trafficOption != 0;
        // With this bit removed, the replacement request is not deferred again; otherwise it could
        // be held back and replaced over and over.
        const uint32_t flags = r.flags & ~uint32_t(DeferNearPlayer);
        ResetAlongRoad(competitor, Lp, {-kDeferBand, -kDeferBand, -kDeferBand, -kDeferBand}, speed, -kDeferBand,
                       option, flags);
        return false;
    }
    // Measures the distance ahead of the local car, negative when behind. Sideways distance does
    // not count, so a point far off to one side can still be inside the band.
    auto along = [&](const Vector4& p) { return (p.x - Lp.x) * F.x + (p.y - Lp.y) * F.y + (p.z - Lp.z) * F.z; };
    const Competitor* own = module->competitors.Get(competitor);
    const PursuitWorld::CarFacts car = own != nullptr ? RpReadCar(own->car) : PursuitWorld::CarFacts{};
    const float target = along(r.position);
    const float carAlong = along(car.transform.rows[3]);
    // Either end of the teleport is enough to hold it: a target 80 ahead still waits if the car
    // itself is 30 behind. Exactly 50 is outside the band.
    if ((-kDeferBand < target && target < kDeferBand) || (-kDeferBand < carAlong && carAlong < kDeferBand))
        return true;
    return sequencePlaying;
}

bool VehicleResetPlanner::HasTeleportCrossedTrigger(uint32_t triggerId, int32_t competitor) const
{
    if (!IsSlot(competitor) || module == nullptr)
        return false;
    const VehicleResetRequest& r = requests[competitor];
    const Competitor* c = module->competitors.GetActive(competitor);
    // The path is valid only from the Update that placed the car until the next Update clears it,
    // so this has to be asked in between.
    if (r.pathValid == 0 || c == nullptr || c->car == -1)
        return false;
    const PursuitWorld::CarFacts car = RpReadCar(c->car);
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    Vector4 centre{};
    float radius = 0.0f;
    if (l.findTriggerNear == nullptr || !l.findTriggerNear(triggerId, car.transform.rows[3], centre, radius))
        return false;
    const Vector4 M = {(r.pathStart.x + r.pathEnd.x) * 0.5f, (r.pathStart.y + r.pathEnd.y) * 0.5f,
                       (r.pathStart.z + r.pathEnd.z) * 0.5f, 1.0f};
    const float h = std::sqrt(RpDistance2(r.pathStart, r.pathEnd)) * 0.5f;
    // The path is treated as a sphere around its midpoint, not as a line. A jump from x = 0 to x =
    // 100 gives a centre of 50 and h of 50; a trigger of radius 10 at x = 105 is 55 away, within
    // 60, and counts as crossed.
    return radius + h >= std::sqrt(RpDistance2(centre, M));
}

// ---- The frame ---------------------------------------------------------------------------------

void VehicleResetPlanner::SearchForClearSpot(int32_t competitor)
{
    VehicleResetRequest& r = requests[competitor];
    if (!IsSpotClear(competitor))
    {
        // Each step is projected from these copies, not from the previous result, and r.position
        // is overwritten as the output. Step 3 therefore lies 21 along the road from the start,
        // and the last one 448.
        const Vector4 p0 = r.position;
        const Vector4 d0 = r.direction;
        // Bounded: with no road near or the road ending, the point stops moving; the car goes to
        // the last point tried.
        for (int32_t k = 1; k <= kSearchSteps; ++k)
        {
            const Vector4 before = r.position;
            ProjectAlongRoad(competitor, r.flags, p0, d0, kSearchStep * float(k), r.position, r.direction);
            if (IsSpotClear(competitor))
                break;
            // An unmoved point means further steps gain nothing. The first step is exempt, so a
            // projection that lands on the start itself does not end the search.
            if (k > 1 && RpDistance2(before, r.position) == 0.0f)
                break;
        }
        // The volume has to follow to the new spot, or its centre would never match the position
        // and SnapToGround would keep returning early.
        RpPostVolumeMove(kFirstVolume + uint32_t(competitor), r.position);
    }
    r.searchPending = 0;
}

void VehicleResetPlanner::Update()
{
    ManagerCallLog::Record("RoadResets", "Update");
    if (module == nullptr)
        return;
    const GameClock* clock = PursuitWorld::SimClock();
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    for (int32_t c = 0; c < kCompetitors; ++c)
    {
        VehicleResetRequest& r = requests[c];
        // Done for idle slots too, so that a teleport path lasts for one frame only.
        r.ClearTeleportPath();
        if (pending[c] == 0)
            continue;
        const bool isLocal = IsLocal(c);
        const bool isAI = IsAI(c);
        if (clock != nullptr && clock->running != 0)
            r.elapsed += clock->step * clock->scale;
        RefreshBatches(c);
        if (r.snapPending != 0)
        {
            const uint32_t id = kFirstVolume + uint32_t(c);
            // Asks the scene to refresh the volume every frame while the snap is pending.
            RpPostToScene(&VX::Scene::SceneCommandBuffer::slotRefreshes, [&](uint32_t& e) { e = id; });
        }
        if (waitingForArea != 0 && isLocal)
            waitingForArea = l.isAreaLoaded != nullptr && l.isAreaLoaded(r.position, AreaRadius(r.speed)) ? 0 : 1;
        // The request stays pending until its car exists, is active and has loaded; placement
        // needs a valid index.
        if (r.raceCarIndex == -1)
        {
            const Competitor* record = module->competitors.Get(c);
            const int32_t car = record != nullptr ? record->car : -1;
            const PursuitWorld::CarFacts facts = RpReadCar(car);
            if (car == -1 || facts.active == 0 || facts.loaded == 0)
                continue;
            r.raceCarIndex = car;
        }
        // The search comes before the deferral test so that the distance to the local car is
        // judged for the spot finally chosen.
        if (waitingForArea == 0 && r.searchPending != 0)
            SearchForClearSpot(c);
        if (r.deferred != 0)
        {
            // This may rebuild requests[c] in place, and r then refers to the new request. If that
            // one asks for a clear spot, the conditions below hold it until the next Update has
            // searched.
            r.deferred = IsDeferredNearPlayer(c) ? 1 : 0;
            if (r.deferred != 0 || pending[c] == 0)
                continue;
        }
        if (r.snapPending != 0 && waitingForArea == 0 && r.searchPending == 0)
        {
            if (isAI)
            {
                const Competitor* local = module->competitors.GetLocalCompetitor();
                const PursuitWorld::CarFacts localCar = local != nullptr ? RpReadCar(local->car) : PursuitWorld::CarFacts{};
                // The limit is 400 units squared. AI cars farther away than that, or whose
                // surroundings are not loaded, are placed at the requested height without a snap.
                if (RpDistance2(r.position, localCar.transform.rows[3]) > kSnapDistance2)
                    r.snapPending = 0;
                else if (l.isAreaLoaded != nullptr && l.isAreaLoaded(r.position, kSnapAreaRadius))
                    SnapToGround(c);
                else
                    r.snapPending = 0;
            }
            else
                SnapToGround(c);
        }
        // Tested again after the snap, so a request whose last step has just finished is placed in
        // the same frame.
        if (waitingForArea == 0 && r.snapPending == 0 && r.searchPending == 0)
        {
            // Read before PlaceCar, so that the path starts where the car stood.
            const Vector4 from = RpReadCar(r.raceCarIndex).transform.rows[3];
            RaceCarCommands::PlaceCar(r.position, r.direction, uint32_t(r.raceCarIndex), r.speed, 1, 0);
            r.SetTeleportPath(from, r.position);
            r.trafficWait = r.trafficOption;
            r.placed = 1;
        }
        if (r.placed != 0)
        {
            if (isLocal)
            {
                CameraCommands::SnapCameraToBehindCar(0);
                WorldCommands::Command6();
            }
            if (module->raceDistances.IsDone())
                module->raceDistances.UpdateTargetFromRoad(c);
            if (r.HasFlags(SetResetTimer))
            {
                RaceCarCommands::ExtendInvulnerabilityCommand e{};
                e.head = {RaceCarCommands::kExtendInvulnerability, 0};
                e.seconds = kResetTimerSeconds;
                e.car = r.raceCarIndex;
                GameLogicPost::Post(InboxSlot::RaceCar, e, false);
            }
            // Only the pending mark goes; the request's contents stay readable, which
            // HasTeleportCrossedTrigger relies on for the path.
            pending[c] = 0;
            r.placed = 0;
            if (loadingScreenShown != 0 && !r.HasFlags(NoLoadingScreen))
                WithdrawLoadingScreen();
        }
    }
}
