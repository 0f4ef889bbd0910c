#include "traffic/traffic_module.h"

#include "app/modules/module_directory.h"

namespace
{
uint64_t JoinU64(const uint32_t words[2])
{
    return uint64_t(words[0]) | uint64_t(words[1]) << 32;
}
} // namespace

void TrafficModule::UpdateEarly()
{
    Log("UpdateEarly");
    if (ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::Traffic))
        ProcessCommands(*inbox);
}

void TrafficModule::ProcessCommands(ModuleCommandBuffer& inbox)
{
    uint8_t handleFlags = 0;
    TrafficCommandState& s = commandState;
    inbox.Drain(handleFlags, [&s](uint32_t id, const void* data, uint32_t size) {
        switch (id)
        {
        case kTrafficEnableKillAtLocation:
            if (const auto* c = CommandAs<TrafficKillAtLocationCommand>(data, size))
            {
                s.killLocation = c->position;
                s.killEnabled = c->enable;
                s.killFlag = c->flag;
            }
            break;
        case kTrafficSetKillLocation:
            if (const auto* c = CommandAs<TrafficKillLocationCommand>(data, size))
                s.killLocation = c->position;
            break;
        case kTrafficClearInRadius:
            if (const auto* c = CommandAs<TrafficClearInRadiusCommand>(data, size))
            {
                s.clearPending = 1;
                s.clearPosition = c->position;
                s.clearRadius = c->radius;
                s.clearTime = JoinU64(c->time);
                s.clearFlag = c->flag;
            }
            break;
        case kTrafficCommand3:
            if (const auto* c = CommandAs<TrafficTwoValuesCommand>(data, size))
            {
                s.values[0] = c->set != 0 ? c->first : -1.0f;
                s.values[1] = c->set != 0 ? c->second : -1.0f;
            }
            break;
        case kTrafficSetDensity:
            if (const auto* c = CommandAs<TrafficDensityCommand>(data, size))
                s.density = c->set != 0 ? c->density : 1.0f;
            break;
        case kTrafficStop:
            s.running = 0;
            break;
        case kTrafficRestart:
            // Until the network state is read here, a restart is a restart.
            ++s.restarts;
            s.running = 1;
            break;
        case kTrafficReset:
            ++s.resets;
            break;
        case kTrafficStart:
            s.running = 1;
            break;
        case kTrafficSetHitVehicle:
            if (const auto* c = CommandAs<TrafficHitVehicleCommand>(data, size))
            {
                s.hitVehicle[0] = c->first;
                s.hitVehicle[1] = c->second;
            }
            break;
        case kTrafficSpawnRoadblockVehicle:
            if (CommandAs<TrafficRoadblockVehicleCommand>(data, size) != nullptr)
                ++s.roadblocksQueued;
            break;
        case kTrafficCommand12:
            if (CommandAs<TrafficPlacementCommand>(data, size) != nullptr)
                ++s.placementsQueued;
            break;
        case kTrafficCommand13:
            ++s.listRemovals;
            break;
        case kTrafficCommand14:
            if (CommandAs<TrafficWordPlacementCommand>(data, size) != nullptr)
                ++s.placementsQueued;
            break;
        case kTrafficCommand15:
            if (const auto* c = CommandAs<TrafficByteValueCommand>(data, size))
            {
                s.lastFlag = c->flag;
                s.lastValue = JoinU64(c->value);
            }
            break;
        default:
            break;
        }
    });
}
