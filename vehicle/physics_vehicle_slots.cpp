#include "vehicle/physics_vehicle_slots.h"

#include <bit>

namespace
{
KoMathVPU::Matrix44 IdentityMatrix()
{
    KoMathVPU::Matrix44 m = {};
    m.rows[0].x = 1.0f;
    m.rows[1].y = 1.0f;
    m.rows[2].z = 1.0f;
    m.rows[3].w = 1.0f;
    return m;
}
} // namespace

void VehicleNetState::Reset()
{
    transform = IdentityMatrix();
    linearVelocity = {};
    angularVelocity = {};
    age = 0.0f;
    quality = kNoQuality;
    newData = 0;
}

void TrafficVehicleSlot::Free()
{
    index = -1;
    vehicle = nullptr;
    netState.Reset();
    updateByte = 0;
    key = -1;
    handle = -1;
    spare = -1;
    removePending = 0;
    hold = 0;
    recyclable = 1;
}

void PhysicsVehicleSlots::Construct(VehicleSimWorld* owner)
{
    world = owner;
    occupancy = 0;
    pendingCount = 0;
    evictedCount = 0;
    evictions = 0;
    for (int32_t i = 0; i < kSlots; ++i)
    {
        corrections[i] = IdentityMatrix();
        correctionCounters[i] = 0;
        slots[i].Free();
    }
    for (int32_t& slot : handleMap)
        slot = -1;
}

TrafficPhysicsObject* PhysicsVehicleSlots::Find(int32_t key) const
{
    for (uint64_t left = occupancy; left != 0; left &= left - 1)
    {
        const int32_t i = std::countr_zero(left);
        if (i >= kSlots)
            break;
        if (slots[i].key == key)
            return slots[i].vehicle;
    }
    return nullptr;
}
