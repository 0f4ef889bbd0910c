// Received remote-car states posted into the vehicle world's list, under its posting bit.
#include "racecar/race_car_physics_state.h"
#include "app/modules/inbox_posting_mark.h"
#include "vehicle/vehicle_world_module.h"

#include <cstring>

bool VehicleWorldInbox::PostRemoteCarState(int32_t car, const RaceCarPhysicsState& state)
{
    InboxPostingMark posting(&vehicleStates.flags);
    void* memory = vehicleStates.AllocateCommand(sizeof(RemoteCarStateRecord));
    if (memory == nullptr)
        return false;
    RemoteCarStateRecord record;
    record.car = car;
    record.state = state;
    std::memcpy(memory, static_cast<const void*>(&record), sizeof record);
    return true;
}
