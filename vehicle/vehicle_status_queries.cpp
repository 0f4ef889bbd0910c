#include "vehicle/vehicle_status_queries.h"

#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"

namespace
{
// Every race car's vehicle is built as a race-car physics object.
const RaceCarPhysicsObject* RaceCarVehicleOf(const VehicleWorldModule& world, int32_t car)
{
    if (car < 0 || car >= VehicleWorldInbox::kRaceCars)
        return nullptr;
    return static_cast<const RaceCarPhysicsObject*>(world.GetCarVehicle(car));
}
} // namespace

bool Vehicle::IsWrecked(const VehicleWorldModule& world, int32_t car)
{
    const RaceCarPhysicsObject* vehicle = RaceCarVehicleOf(world, car);
    return vehicle != nullptr && vehicle->driveState != 0;
}

bool Vehicle::HasStatusFlag(const VehicleWorldModule& world, int32_t car)
{
    const RaceCarPhysicsObject* vehicle = RaceCarVehicleOf(world, car);
    return vehicle != nullptr && (vehicle->impactDisabled[0] != 0 || vehicle->impactDisabled[1] != 0);
}

bool Vehicle::AllWheelFlagsSet(const VehicleWorldModule& world, int32_t car)
{
    const RaceCarPhysicsObject* vehicle = RaceCarVehicleOf(world, car);
    if (vehicle == nullptr)
        return false;
    for (const VehicleWheel& wheel : vehicle->wheels)
        if (wheel.probeFlag == 0)
            return false;
    return true;
}
