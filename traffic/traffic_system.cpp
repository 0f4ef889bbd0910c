/*
 * Holds the traffic system's start state, its restarts and the two forms of its running update. A
 * restart request moves a running phase to stopping and stores start zones and a hold flag, which
 * the next Reset and EnterRunning use up. While running, RunMainUpdate does a full update on a
 * slow tick; on the frames between, a reduced one extrapolates the drivers and senses the road for
 * a share of them. Reset and the free-list shuffles draw from a seeded generator, so the order of
 * those draws is part of the result.
 */
#include "traffic/traffic_system.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "app/modules/module_directory.h"
#include "core/math/vpu.h"
#include "player/system_module.h"

using namespace TrafficLimits;

namespace
{
// The oncoming-racer check looks this far ahead in time.
constexpr float kJobHorizon = 1.5f;

KoMathVPU::Matrix44 FullIdentity()
{
    KoMathVPU::Matrix44 m;
    ko::math::vpu::Matrix44IdentityRotation(m);
    m.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    return m;
}

// j = first + h mod (i - first + 1), h the high word before the step.
template <class T> void ShuffleList(T* list, uint32_t first, uint32_t count, TrafficRandom& random)
{
    // Here count is the end of the list, not a length from first; with first + 1 entries or fewer
    // nothing moves. Each i takes one draw even when j equals i, so the number of draws depends
    // only on the bounds.
    for (uint32_t i = count; i-- > first + 1;)
    {
        const uint32_t j = first + random.Step() % (i - first + 1);
        if (j != i)
        {
            const T swapped = list[i];
            list[i] = list[j];
            list[j] = swapped;
        }
    }
}

uint64_t SimClockTime()
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    SystemModule* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    return system != nullptr ? system->GetSimClock()->timeUs : 0;
}
} // namespace

void TrafficSystem::ShuffleDrivers(uint16_t* list, uint32_t first, uint32_t count, TrafficRandom& random)
{
    ShuffleList(list, first, count, random);
}

void TrafficSystem::ShuffleObjects(uint8_t* list, uint32_t first, uint32_t count, TrafficRandom& random)
{
    ShuffleList(list, first, count, random);
}

// Reset touches none of these except densityInEffect, which it takes from requestedDensity again,
// so later changes to them last across resets.
void TrafficSystem::SetDefaults()
{
    requestedDensity = densityInEffect = 1.0f;
    densityFactor = 1.0f;
    globalSpeedScale = 1.0f;
    killEnabled = 0;
    killFlag = 1;
    killLocation = {0.0f, 0.0f, 0.0f, 0.0f};
    racerZoneDistances[0] = racerZoneDistances[1] = -1.0f;
    noPhysics = 0;
    cleanUpRequests[0] = cleanUpRequests[1] = 0;
    maxRenderRecords = kMaxRenderRecords;
    horizon = kJobHorizon;
    presenceRadius = kPresenceRadius;
}

// Clears the sets without releasing what they name. ReleaseEverything does the releasing and finds
// its work through those same sets, so it has to run before this.
void TrafficSystem::Reset()
{
    // 1. The same seed for both, so every reset and every peer starts the same sequence.
    randomA.Reset();
    randomB.Reset();

    // 2. Frame values, lifecycle words and the command-fed lists.
    densityInEffect = requestedDensity;
    updateCounter = 0;
    slowTickCounter = kFirstSlowTick;
    slowTick = 0;
    slowTickTime = 0.0f;
    hold = -1;
    stopStep = kNoStopStep;
    phase = kWaitingToSpawn;
    spawnStep = 0;
    allClear = 1;
    restartCountdown = kNoCountdown;
    timedReleaseCount = 0;
    releaseTime = 0;
    releaseArmed = releaseImmediate = 0;
    placementCount = cutscenePlacementCount = cutsceneObjectCount = spawnAtCount = 0;
    requestSpawned.count = 0;
    speedSetSelect = nearestRacerEnabled = 0;
    oncomingRacerEnabled = 1;
    racers.Clear();
    localRoadHeading = {1.0f, 0.0f, 0.0f, 0.0f};
    sinceFullUpdate = 0.0f;
    obstacleCount = sensingRequestCount = 0;
    delayedDriverCount = 0;
    taken.Clear();
    frameReleases[0].count = frameReleases[1].count = 0;
    newlyPhysicalCount = 0;
    networkRequested.count = localTakes.count = releasedPhysical.count = 0;

    // 3. Physics slots, driver sets, record sets and owners.
    for (PhysicalTrafficSlot& slot : physicsSlots)
        slot.vehicle = PhysicalTrafficSlot::kFree;
    physicsSlotMask = 0;
    activeDrivers.Clear();
    pendingCleanUp.Clear();
    forcedRelease.Clear();
    for (TrafficRecordSet* set : {&alive, &sphereRegistered, &bodyCreated, &physical, &visible, &scratch[0], &scratch[1]})
        set->Clear();
    for (TrafficRecordSet& set : purpose)
        set.Clear();
    for (int32_t& owner : owners)
        owner = -1;

    // 4. Drivers onto their free list in order, every pooled object onto its own.
    const KoMathVPU::Matrix44 identity = FullIdentity();
    for (uint32_t d = 0; d < kDrivers; ++d)
    {
        motionStates[d] = identity;
        std::memset(&drivers[d], 0, sizeof drivers[d]);
        // Zeroed memory would name road 0 of zone 0, so the previous place is set to -1 for none.
        drivers[d].previousRoad = -1;
        drivers[d].previousZone = -1;
        sensing[d] = {kNoZone, 0xFF, 0, {FLT_MAX, FLT_MAX, FLT_MAX}};
        laneNodes[d] = {0xFFFF, 0xFFFF, 0.0f};
        driverFreeList[d] = uint16_t(d);
    }
    driverFreeCount = kDrivers;
    parkedPool.Reset();
    placedPool.Reset();
    cutscenePool.Reset();

    // 5.
    ShuffleDrivers(driverFreeList, 0, driverFreeCount, randomA);
    // The drivers' 199 draws come first, then 149 for the parked cars, from the same generator;
    // swapping the two calls would give both lists another order. The placed and cutscene pools
    // keep their ascending order.
    ShuffleObjects(parkedPool.freeList, 0, parkedPool.freeCount, randomA);

    // 6. Records and their matrices.
    for (uint32_t r = 0; r < kRecords; ++r)
    {
        vehicles[r].Reset();
        ko::math::vpu::Matrix44IdentityRotation(worldMatrices[r]);
    }
    // Probes start at the origin with an up normal, so the first snap onto a road has a direction
    // to move along.
    for (TrafficGroundProbe& probe : groundProbes)
        for (TrafficGroundProbe::Sample& sample : probe.samples)
            sample = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}};

    // 7. The local player's zones go to the removed list, so the zone update adds them again.
    zonesAdded.count = 0;
    // Has to be copied before localZones is emptied below, or the list of zones would be lost.
    zonesRemoved = localZones;
    loadedZones.count = 0;
    localZones.count = 0;
    std::memset(zoneToSlot, 0xFF, sizeof zoneToSlot);
    for (TrafficZoneSlot& slot : zoneSlots)
        slot.inUse = 0;
    zoneSlotSet[0] = zoneSlotSet[1] = 0;

    // 8. Every light green; they name their world objects again, so lamp commands after a
    // reset reach the lights and not object 0.
    lights.Initialise();
    AssignLightObjects();

    // 9.
    pendingZoneChangeCount = 0;
    emitterCount = 0;
    zoneChangeWarning = 0;
    localCarZone = kNoZone;
    for (TrafficZoneSet& set : carZones)
        set.count = 0;

    // 10. Valid start zones seed each car's zone set. A zone id the data does not hold (it can
    // come from a peer) counts as none.
    if (startZonesValid != 0)
    {
        for (uint32_t car = 0; car < kRaceCars; ++car)
            if (startZones[car] != kNoZone)
                SetCarZoneSet(car, startZones[car]);
        if (localRaceCar >= 0 && localRaceCar < int32_t(kRaceCars))
            localCarZone = startZones[localRaceCar];
        // The start zones serve one reset: they are wiped and marked invalid, so the next reset
        // does not seed from them again.
        for (uint16_t& zone : startZones)
            zone = kNoZone;
        startZonesValid = 0;
    }

    // 11.
    moverBlockCount = 0;
    const float d75 = 75.0f * float(M_PI) / 180.0f, d60 = 60.0f * float(M_PI) / 180.0f;
    directionConstants[0] = {std::sin(d75), std::cos(d75), std::sin(d75), std::cos(d75)};
    directionConstants[1] = {std::sin(d60), std::cos(d60), std::sin(d60), std::cos(d60)};
    eligible.Clear();
    // The first 204 records are the 200 driven vehicles and parked cars 0 to 3.
    eligible.SetFirst(kEligible);
    nearSet.Clear();
    interestMean = {0.0f, 0.0f, 0.0f, 0.0f};
    interestCount = moverLane = 0;
    moverBuilding = {};
    afterTick = 0;
    dtSquaredBroadcast = {0.0f, 0.0f, 0.0f, 0.0f};
    for (auto& record : effectRecords)
        for (uint32_t& word : record)
            word = kNoEffect;
    for (auto& record : skidTrails)
        for (uint32_t& word : record)
            word = kNoEffect;

    // 12.
    netSync.Empty();
    netSync.SetEpoch(SimClockTime());
}

void TrafficSystem::QueueZoneChange(uint32_t car, uint16_t zone, uint16_t due)
{
    // The 16-bit difference survives the counter's wrap: due 5 at counter 65530 is 11 frames
    // ahead, while due 10 at counter 12 gives 65534 and is overdue. An overdue change is only
    // flagged here and still queued.
    if (uint16_t(due - updateCounter) >= kOverdue)
        zoneChangeWarning = kWarningOverdueQueued;
    if (pendingZoneChangeCount < kPendingZoneChanges)
    {
        pendingZoneChanges[pendingZoneChangeCount++] = {car, zone, due};
        return;
    }
    // Full: an overdue entry goes first, else the one due last (the later of equals); the last
    // entry takes its place and the new change goes last.
    if (zoneChangeWarning != 0)
        zoneChangeWarning = kWarningReplaced;
    uint32_t replaced = kPendingZoneChanges;
    for (uint32_t i = 0; i < pendingZoneChangeCount && replaced == kPendingZoneChanges; ++i)
        if (pendingZoneChanges[i].due < updateCounter)
            replaced = i;
    if (replaced == kPendingZoneChanges)
    {
        replaced = 0;
        for (uint32_t i = 1; i < pendingZoneChangeCount; ++i)
            if (pendingZoneChanges[i].due >= pendingZoneChanges[replaced].due)
                replaced = i;
    }
    const uint32_t last = pendingZoneChangeCount - 1;
    // Keeps the list dense at 400 entries. When the replaced entry is itself the last, this copy
    // changes nothing and the next line overwrites it.
    pendingZoneChanges[replaced] = pendingZoneChanges[last];
    pendingZoneChanges[last] = {car, zone, due};
}

// Does nothing outside the running phase, so a second restart request does not send a stop already
// under way back to step 0.
void TrafficSystem::StopRunning()
{
    if (phase != kRunning)
        return;
    phase = kStopping;
    stopStep = 0;
    hold = -1;
}

void TrafficSystem::RestartLocally()
{
    cleanUpRequests[0] = cleanUpRequests[1] = 1;
    startZonesValid = 0;
    holdOnStart = 0;
    StopRunning();
}

// Unlike RestartLocally, this hands the next reset a start zone per car and makes EnterRunning
// begin with hold 1. Both are stored even when the phase is not running.
void TrafficSystem::ResetAroundRacers(const uint16_t zones[kRaceCars])
{
    cleanUpRequests[0] = cleanUpRequests[1] = 1;
    startZonesValid = 0;
    StopRunning();
    holdOnStart = 1;
    for (uint32_t car = 0; car < kRaceCars; ++car)
        startZones[car] = zones[car];
    startZonesValid = 1;
}

void TrafficSystem::ReleasePoolObject(uint32_t object)
{
    if (object >= kCutscene)
        return;
    TrafficObjectRequest& request = cutscenePool.requests[object];
    // Read before the next line, whose mask drops 0x08. Flags 0x29, for example, become 0x22: 0x20
    // is kept, 0x02 set, 0x01 and 0x08 dropped. As 0x08 was set, the vehicle record is then left
    // alone.
    const bool held = (request.flags & TrafficObjectRequest::kHeldElsewhere) != 0;
    request.flags = uint8_t((request.flags & TrafficObjectRequest::kKeptOnRelease) | TrafficObjectRequest::kReleased);
    if (held)
        return;
    const uint32_t record = kCutsceneFirst + object;
    vehicles[record].flags &= ~TrafficVehicle::kReleaseClearedFlags;
    alive.Reset(record);
    NoteRelease(record);
}

void TrafficSystem::ReleaseEverything()
{
    // Not requested releases: a physical entity is kept by its driver's release, then despawned
    // with the other kept entities.
    for (uint32_t d = activeDrivers.FindNext(0); d < kDrivers; d = activeDrivers.FindNext(d + 1))
        ReleaseDriver(d);
    // Comes after the drivers, whose release can leave a physical vehicle orphaned; run earlier,
    // this pass would miss it.
    for (uint32_t r = 0; r < kRecords; ++r)
        if ((vehicles[r].flags & TrafficVehicle::kOrphaned) != 0)
            DespawnVehicle(r);
    for (uint32_t s = 0; s < kParked; ++s)
        if (alive.Test(kParkedFirst + s))
            ReleaseParkedCar(s);
    for (uint32_t s = 0; s < kPlaced; ++s)
        if (alive.Test(kPlacedFirst + s))
            ReleasePlacedObject(s);
    for (uint32_t s = 0; s < kCutscene; ++s)
        if (alive.Test(kCutsceneFirst + s))
            ReleasePoolObject(s);
}

// Skips everything without data, and any light record number beyond the lights' array, which would
// write outside it. A record named by two groups keeps the object of the later one.
void TrafficSystem::AssignLightObjects()
{
    if (data == nullptr)
        return;
    for (uint32_t z = 0; z < data->zoneCount; ++z)
    {
        const TrafficZone* zone = data->GetZone(z);
        if (zone == nullptr)
            continue;
        for (uint32_t j = 0; j < zone->junctionCount; ++j)
        {
            const TrafficJunction& junction = zone->junctions.Get()[j];
            for (uint32_t g = 0; g < junction.groupCount; ++g)
            {
                const TrafficLightGroup& group = junction.groups[g];
                for (uint32_t m = 0; m < group.lightCount; ++m)
                    if (group.lightRecords[m] < TrafficLights::kRecords)
                        lights.records[group.lightRecords[m]].objectId = group.objectIds[m];
            }
        }
    }
}

void TrafficSystem::RunMainUpdate(bool slowTick)
{
    if (slowTick)
        FullUpdate();
    else
        ReducedUpdate();
}

// The zone sets change first, because departed zones give up their traffic and the arrived list
// feeds the emitters. The clears run before the spawning, so a vehicle spawned in this tick first
// meets them in the next one.
void TrafficSystem::FullUpdate()
{
    constexpr float kKillRadius = 500.0f;
    // 1.
    ++updateCounter;
    // 2.
    TrafficZoneList arrived, departed;
    UpdateZoneSet(arrived, departed);
    ReleaseDepartedZones(departed);
    // 3.
    if (killEnabled != 0)
        ClearAroundPoint(killLocation, kKillRadius, killFlag != 0, false);
    // 4.
    UpdateTimedClear();
    UpdateTimedPlacedRelease();
    // 5.
    UpdateSpawnEmitters(arrived);
    SpawnAtRequests();
    // 6.
    TrafficLights::UpdateJunctions(*this, slowTickTime);
    // 7.
    TickVehicles();
    // 8.
    UpdateParkedPool();
    UpdatePlacedPool();
    UpdateNearPlayerPool();
    // 9.
    DispatchTrafficJob(true);
    // 10.
    UpdateParkedPhysics();
    ReadBackNearPlayerObjects();
    // 11. The next tick's sensing starts again from the first driver.
    sensingProgress = 0;
    afterTick = 1;
}

// Sensing 50 of the 200 drivers a frame takes four frames, just what a slow tick on every fifth
// frame leaves between two ticks. A smaller share would leave the last drivers unsensed when
// FullUpdate starts again from driver 0.
void TrafficSystem::ReducedUpdate()
{
    constexpr uint32_t kSensedPerFrame = 50;
    DeadReckon();
    DispatchTrafficJob(false);
    UpdateParkedPhysics();
    ReadBackNearPlayerObjects();
    if (sensingProgress < kDrivers)
        SenseDrivers(sensingProgress, std::min(sensingProgress + kSensedPerFrame, kDrivers));
    // The flag makes this happen once per slow tick, on the first reduced frame after it.
    if (afterTick != 0)
    {
        ThinQueues();
        afterTick = 0;
    }
}

// Row 1 of a motion state holds the direction with the acceleration in w, row 3 the position with
// the speed in w. At speed 10, acceleration -4 and a step of 0.02, the speed becomes 9.92 and the
// position moves 0.1984 along the direction.
void TrafficSystem::DeadReckon()
{
    const float t = dtBroadcast.x;
    for (uint32_t d = activeDrivers.FindNext(0); d < kDrivers; d = activeDrivers.FindNext(d + 1))
    {
        KoMathVPU::Vector4& r1 = motionStates[d].rows[1];
        KoMathVPU::Vector4& r3 = motionStates[d].rows[3];
        // The floor of 0 stops a braking driver instead of letting it roll backwards: 0.05 - 0.08
        // gives 0.
        const float s = std::max(0.0f, r3.w + r1.w * t);
        r3.x += r1.x * s * t;
        r3.y += r1.y * s * t;
        r3.z += r1.z * s * t;
        r3.w = s;
    }
}

// Takes over the hold that the restart asked for and uses the request up, so a later start is not
// held by it.
void TrafficSystem::EnterRunning()
{
    phase = kRunning;
    hold = int32_t(holdOnStart);
    holdOnStart = 0;
    spawnStep = -1;
}

void TrafficSystem::ApplyNewlyPhysical()
{
    const uint32_t count = std::min(newlyPhysicalCount, kNewlyPhysical);
    for (uint32_t k = 0; k < count; ++k)
    {
        NewlyPhysical& entry = newlyPhysical[k];
        if (entry.flag == 0)
            continue;
        // Cleared before the checks, so an entry is handled once even if its vehicle is gone or
        // already taken.
        entry.flag = 0;
        if (entry.vehicle < kRecords && alive.Test(entry.vehicle) && !taken.Test(entry.vehicle))
            taken.Set(entry.vehicle);
    }
}

// Like ResetAroundRacers it keeps the given zones for the next reset, but EnterRunning then starts
// without a hold.
void TrafficSystem::ApplyScheduledRestart(const uint16_t zones[kRaceCars])
{
    cleanUpRequests[0] = cleanUpRequests[1] = 1;
    for (uint32_t car = 0; car < kRaceCars; ++car)
        startZones[car] = zones[car];
    startZonesValid = 1;
    StopRunning();
    holdOnStart = 0;
}
