#include "world/world_vehicle_contacts.h"

#include "vehicle/vehicle_sim_world.h"
#include "vehicle/vehicle_world_services.h"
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
        const VehicleEntryContact* records = contacts.GetEntryContacts(entry);
        const int32_t count = contacts.GetEntryContactCount(entry);
        if (entity == nullptr)
            continue;
        // The vehicle world may have moved the entity's body: its lights follow.
        entity->UpdateChildren();
        if (records == nullptr)
            continue;
        for (int32_t i = 0; i < count; ++i)
        {
            const VehicleEntryContact& c = records[i];
            const uint32_t other = uint16_t(c.idA + c.idB - uint32_t(id));
            entity->OnContact(c.pointA, c.pointB, c.normal, c.relativeVelocity, other);
        }
    }
}
