// The traffic inbox's commands, applied to the traffic system in posting order.
#include "app/modules/module_directory.h"
#include "network/network_module.h"
#include "racecar/race_car_module.h"
#include "traffic/traffic_system.h"

using namespace TrafficLimits;

namespace
{
// The low word comes first: {5, 1} gives 4294967301. Each word is widened before the shift, since
// shifting a 32-bit value by 32 is undefined.
uint64_t CommandU64(const uint32_t words[2])
{
    return uint64_t(words[0]) | uint64_t(words[1]) << 32;
}

// May be null; both users then treat every car as inactive.
const RaceCarModule* CommandRaceCars()
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    return handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
}

// Null when the slot is empty, which the restart command takes as not being in an online game.
const NetworkModuleState* CommandNetwork()
{
    return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}
} // namespace

// Each command takes full effect before the next is looked at, so a later one sees what an earlier
// one changed. A command too short for its record changes nothing.
void TrafficSystem::ProcessCommands(ModuleCommandBuffer& inbox)
{
    ModuleHandle* own = GetModuleDirectory().GetHandle(HandleSlot::Traffic);
    // Stands in for the module's own flag byte when its handle is not published, so the commands
    // are applied either way.
    uint8_t unpublished = 0;
    inbox.Drain(own != nullptr ? own->flags : unpublished, [this](uint32_t kind, const void* data, uint32_t size) {
        switch (kind)
        {
        // A later kTrafficSetKillLocation moves the location and leaves the enable and flag values
        // set here.
        case kTrafficEnableKillAtLocation:
            if (const auto* c = CommandAs<TrafficKillAtLocationCommand>(data, size))
            {
                killEnabled = c->enable;
                killFlag = c->flag;
                killLocation = c->position;
            }
            break;
        case kTrafficSetKillLocation:
            if (const auto* c = CommandAs<TrafficKillLocationCommand>(data, size))
                killLocation = c->position;
            break;
        case kTrafficClearInRadius:
            if (const auto* c = CommandAs<TrafficClearInRadiusCommand>(data, size))
            {
                // Kept as a pending request and not carried out here; a second command overwrites
                // one still waiting.
                clearArea = *c;
                clearPending = 1;
            }
            break;
        case kTrafficCommand3:
            if (const auto* c = CommandAs<TrafficTwoValuesCommand>(data, size))
            {
                // With set at 0 both distances become -1 and the values sent along are ignored.
                racerZoneDistances[0] = c->set != 0 ? c->first : -1.0f;
                racerZoneDistances[1] = c->set != 0 ? c->second : -1.0f;
            }
            break;
        case kTrafficSetDensity:
            // Withdrawing the density means 1, not 0.
            if (const auto* c = CommandAs<TrafficDensityCommand>(data, size))
                requestedDensity = c->set != 0 ? c->density : 1.0f;
            break;
        case kTrafficCompetitorChanged:
            // A competitor gone: the cars no longer active lose their zone sets.
            if (const auto* c = CommandAs<TrafficCompetitorCommand>(data, size); c != nullptr && c->on == 0)
            {
                // The command does not choose the car: all are checked, and each inactive one has
                // its set emptied by zeroing the count. Without the race car module that means
                // every car.
                const RaceCarModule* cars = CommandRaceCars();
                for (uint32_t car = 0; car < kRaceCars; ++car)
                    if (cars == nullptr || !cars->IsCarActive(int32_t(car)))
                        carZones[car].count = 0;
            }
            break;
        case kTrafficStop:
            StopRunning();
            holdOnStart = 1;
            break;
        case kTrafficRestart:
        {
            // Offline, or with no network state, the restart happens at once. In an online game
            // the host only marks a request in netSync, and any other machine ignores the command.
            const NetworkModuleState* network = CommandNetwork();
            if (network == nullptr || !network->IsInOnlineGame())
                RestartLocally();
            else if (network->IsHost())
                netSync.restartRequested = 1;
            break;
        }
        case kTrafficReset:
        {
            uint16_t zones[kRaceCars];
            const RaceCarModule* cars = CommandRaceCars();
            for (uint32_t car = 0; car < kRaceCars; ++car)
            {
                // A car keeps kNoZone unless it is active, its position can be read and that
                // position lies in a zone. The sign is tested before narrowing, because uint16_t
                // would turn -1 into 65535.
                zones[car] = kNoZone;
                KoMathVPU::Vector4 position;
                if (cars != nullptr && cars->IsCarActive(int32_t(car)) && cars->GetCarPosition(position, int32_t(car)))
                {
                    const int32_t zone = FindZone(position);
                    zones[car] = zone >= 0 ? uint16_t(zone) : kNoZone;
                }
            }
            ResetAroundRacers(zones);
            break;
        }
        case kTrafficStart:
            // Only hold is cleared; the holdOnStart mark from kTrafficStop is left as it is.
            hold = 0;
            break;
        case kTrafficSetHitVehicle:
            // The set number comes from a script: a set or an entity outside the ranges is ignored.
            if (const auto* c = CommandAs<TrafficHitVehicleCommand>(data, size))
            {
                // An id below firstEntityId wraps round to a huge number, so one upper bound
                // catches both ends: with a first id of 100, id 99 gives 4294967295.
                const uint32_t record = c->first - firstEntityId;
                const uint32_t set = c->second;
                if (record >= kRecords || set >= kPurposeSets)
                    break;
                purpose[set].Set(record);
                // Timed releases count their objects from kPlacedFirst, so object 4 belongs to
                // record kPlacedFirst + 4. The loop runs on after a match, marking every release
                // of that object.
                if (record >= kPlacedFirst && record < kPlacedFirst + kPlaced)
                    for (uint32_t i = 0; i < timedReleaseCount; ++i)
                        if (timedReleases[i].object + kPlacedFirst == record)
                            timedReleases[i].flags[set] = 1;
            }
            break;
        case kTrafficSpawnRoadblockVehicle:
            // A full list drops the command: nothing past the 35 entries is written.
            if (const auto* c = CommandAs<TrafficRoadblockVehicleCommand>(data, size); c != nullptr && placementCount < kPlaced)
                placements[placementCount++] = *c;
            break;
        // Once kCutscene entries are waiting, further ones are dropped, as in the roadblock list.
        case kTrafficCommand12:
            if (const auto* c = CommandAs<TrafficPlacementCommand>(data, size); c != nullptr && cutscenePlacementCount < kCutscene)
                cutscenePlacements[cutscenePlacementCount++] = *c;
            break;
        case kTrafficCommand13:
            // The slots go back to the pool before the count is cleared, since the count is what
            // tells which entries are live. Placements still waiting in cutscenePlacements are not
            // touched.
            for (uint32_t i = 0; i < cutsceneObjectCount && i < kCutscene; ++i)
                ReleasePoolObject(cutsceneObjects[i].slot);
            cutsceneObjectCount = 0;
            break;
        case kTrafficCommand14:
            // One spawn request waits at a time; another is refused until it has been served.
            if (const auto* c = CommandAs<TrafficSpawnAtCommand>(data, size); c != nullptr && spawnAtCount == 0)
            {
                spawnAt = *c;
                spawnAtCount = 1;
            }
            break;
        case kTrafficCommand15:
            if (const auto* c = CommandAs<TrafficByteValueCommand>(data, size))
            {
                // A repeated command replaces the time and leaves the release armed.
                releaseTime = CommandU64(c->value);
                releaseArmed = 1;
            }
            break;
        // The take is queued as a record number, not as an entity id.
        case kTrafficTakeObject:
            if (const auto* c = CommandAs<TrafficTakeObjectCommand>(data, size))
            {
                const uint16_t record = uint16_t(c->entityId - firstEntityId);
                if (record < kRecords)
                    localTakes.Push(record);
            }
            break;
        default:
            break;
        }
    });
}
