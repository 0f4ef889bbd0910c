#include "world/world_vehicle_contacts.h"

#include "vehicle/vehicle_sim_world.h"
#include "vehicle/world/vehicle_contact_lists.h"
#include "world/world_entities.h"

void DeliverVehicleContacts(WorldEntityPools& pools, const VehicleSimWorld& vehicles,
                            const VehicleContactLists& contacts)
{
    for (int32_t entry = 0; entry < VehicleSimWorld::kEntryCount; ++entry)
    {
        const int32_t id = vehicles.GetEntryId(entry);
        if (id < 0 || !pools.IsWorldEntityId(uint32_t(id)))
            continue;
        WorldEntity* entity = pools.GetEntityRecord(uint32_t(id));
        const VehicleContactRecord* records = contacts.GetEntryContacts(entry);
        const uint32_t count = contacts.GetEntryContactCount(entry);
        if (entity == nullptr)
            continue;
        // The vehicle world may have moved the entity's body: its lights follow.
        entity->UpdateChildren();
        if (records == nullptr)
            continue;
        for (uint32_t i = 0; i < count; ++i)
        {
            const VehicleContactRecord& c = records[i];
            const uint32_t other = uint16_t(c.ownEntityId + c.otherEntityId - uint32_t(id));
            // The record keeps no relative velocity: only the closing speed along the normal, in
            // the w of the other side's points.
            const KoMathVPU::Vector4 closing = {0.0f, 0.0f, 0.0f, c.ClosingSpeed()};
            entity->OnContact(c.ownPoints, c.otherPoints, c.normals, closing, other);
        }
    }
}
