#include "physics/physics_object.h"
#include "physics/rigid_body.h"
#include "vehicle/vehicle_world_module.h"

namespace
{
const PhysicsObject* ObjectOfVehicle(const VehicleWorldModule& module, uint16_t vehicleId)
{
    return module.vehicles.Get(module.simWorld.FindEntryById(vehicleId));
}
} // namespace

void VehicleWorldModule::GetVehicleVelocity(KoMathVPU::Vector4* out, uint16_t vehicleId) const
{
    *out = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    const PhysicsObject* object = ObjectOfVehicle(*this, vehicleId);
    const RigidBody* body = object != nullptr ? object->GetMainBody() : nullptr;
    if (body != nullptr && (body->flags & RigidBody::kFlagInactive) == 0)
        *out = body->linearVelocity;
}

void VehicleWorldModule::GetVehicleMatrix(KoMathVPU::Matrix44* out, uint16_t vehicleId) const
{
    const PhysicsObject* object = ObjectOfVehicle(*this, vehicleId);
    if (object != nullptr)
    {
        *out = object->GetWorldMatrix();
        return;
    }
    *out = KoMathVPU::Matrix44{};
    out->rows[0].x = out->rows[1].y = out->rows[2].z = out->rows[3].w = 1.0f;
}
