/*
 * Looks up a vehicle by its id and reports where its centre of mass is and how fast it turns. Both
 * getters share one helper that goes from id to entry, from the entry's kind to a typed object,
 * and from there to the chassis body. The output is written only once a body has been found.
 */
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_sim_world.h"

namespace
{
// The chassis body of the vehicle entry holding the id, or null.
const RigidBody* VehicleBody(const VehicleSimWorld& sim, uint16_t id)
{
    const int32_t entry = sim.FindEntryById(id);
    if (entry == VehicleSimWorld::kEntryCount || sim.entries == nullptr || sim.entries[entry].inUse == 0)
        return nullptr;
    void* object = sim.entries[entry].object;
    const VehiclePhysicsObject* vehicle = nullptr;
    // The entry stores a void pointer, so it must be cast to the exact class of its kind before it
    // converts to the shared base.
    if (sim.entries[entry].kind == VehicleSimWorld::kKindRaceCar)
        vehicle = static_cast<const RaceCarPhysicsObject*>(object);
    else if (sim.entries[entry].kind == VehicleSimWorld::kKindTraffic)
        vehicle = static_cast<const TrafficPhysicsObject*>(object);
    return vehicle != nullptr ? vehicle->chassisBody : nullptr;
}
} // namespace

bool VehicleSimWorld::GetVehicleCentreOfMass(KoMathVPU::Vector4& out, uint16_t id) const
{
    const RigidBody* body = VehicleBody(*this, id);
    if (body == nullptr)
        return false;
    out = body->GetWorldCentreOfMass();
    return true;
}

bool VehicleSimWorld::GetVehicleAngularVelocity(KoMathVPU::Vector4& out, uint16_t id) const
{
    const RigidBody* body = VehicleBody(*this, id);
    if (body == nullptr)
        return false;
    out = body->IsInactive() ? KoMathVPU::Vector4{}
                             : KoMathVPU::Vector4{body->angularVelocity.x, body->angularVelocity.y,
                                                  body->angularVelocity.z, 0.0f};
    return true;
}
