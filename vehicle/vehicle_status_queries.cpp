/*
 * Answers questions about a race car's vehicle by its slot number. Each query fetches the vehicle
 * through one helper, which gives null for a slot out of range, and then only reads fields; a null
 * vehicle becomes false or a zero vector.
 */
#include "vehicle/vehicle_status_queries.h"

#include <algorithm>

#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"

namespace
{
// Every race car's vehicle is built as a race-car physics object.
const RaceCarPhysicsObject* RaceCarVehicleOf(const VehicleWorldModule& world, int32_t car)
{
    // The slot is signed, so both ends are tested before the lookup. The static_cast below checks
    // nothing at run time and relies on the slot being a race car's.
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

KoMathVPU::Vector4 Vehicle::GetSpeedRatio(const VehicleWorldModule& world, int32_t car)
{
    const RaceCarPhysicsObject* vehicle = RaceCarVehicleOf(world, car);
    // The top speed is in m/s, so the signed speed is taken in m/s too.
    const float scale = vehicle != nullptr ? vehicle->handling.aero.topSpeed : 0.0f;
    // Written as a negated compare so that NaN is caught along with zero, a negative top speed and
    // a missing vehicle.
    if (!(scale > 0.0f))
        return {};
    const KoMathVPU::Vector4& mph = vehicle->signedSpeedMph;
    auto lane = [scale](float v)
    { return std::clamp(v * VehicleWheel::kMphToMetresPerSecond / scale, 0.0f, 1.0f); };
    return {lane(mph.x), lane(mph.y), lane(mph.z), lane(mph.w)};
}
