// The candidate vehicle pairs the vehicle world hands its physics step.
#include "physics/vehicle_pair_candidates.h"
#include "vehicle/vehicle_world_module.h"

static_assert(VehicleSimWorld::kEntryCount == int32_t(kPhysicsVehicleSlots),
              "entry ids name the table's slots");

void VehicleWorldModule::ListVehiclePairs()
{
    const int32_t count =
        ko::physics::ListAllVehiclePairs(simWorld.entryIds, vehicles.objects, kPhysicsVehicleSlots,
                                         kPhysicsVehicleSlots, vehiclePairEntries, kVehiclePairEntries);
    ko::physics::VehiclePairSource& source = collisionWorld.vehiclePairSource;
    source.entries = vehiclePairEntries;
    source.entryCount = count;
    // The broad phase finds each named vehicle's slot among the entries' ids.
    source.vehicleIds = simWorld.entryIds;
}
