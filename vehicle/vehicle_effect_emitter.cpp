/*
 * Adds up update time and, once it passes kWheelPairTime, refreshes the outside wheel pair on each
 * call given a vehicle; Init marks the pair unset with -1.
 */
#include "vehicle/vehicle_effect_emitter.h"

#include "vehicle/physics_object_classes.h"

void VehicleEffectEmitter::Init()
{
    timer = 0.0f;
    updates = 0;
    outsideWheels[0] = outsideWheels[1] = -1;
}

void VehicleEffectEmitter::Update(const void* playSettings, VehiclePhysicsObject* vehicle,
                                  const KoMathVPU::Vector4& dt, int32_t argument)
{
    (void)playSettings;
    (void)argument;
    ++updates;
    timer += dt.x;
    if (timer > kWheelPairTime && vehicle != nullptr)
        vehicle->GetOutsideWheelPair(outsideWheels);
}
