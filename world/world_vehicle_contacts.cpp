/*
 * Carries the outcome of a vehicle step over to the world's entities and to the body set. The
 * vehicle entry index ties everything together: contact lists, objects, entity ids and velocities
 * are looked up by the same number. GatherEntryVelocities fills the kind of array that
 * DeliverVehicleContacts takes, so it has to run first when its result is passed in. Entries whose
 * id is not a world entity's are skipped on delivery and stay blank in the view.
 */
#include "world/world_vehicle_contacts.h"

#include "physics/rigid_body.h"
#include "vehicle/vehicle_sim_world.h"
#include "vehicle/vehicle_world_module.h"
#include "vehicle/world/vehicle_contact_lists.h"
#include "world/world_body_set.h"
#include "world/world_entities.h"

namespace
{
KoMathVPU::Vector4 EntryVelocity(const KoMathVPU::Vector4* velocities, uint32_t entry)
{
    // The comparison is unsigned, so an entry stored as 0xFFFFFFFF fails it just as 46 does.
    if (velocities == nullptr || entry >= uint32_t(VehicleSimWorld::kEntryCount))
        return KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    return velocities[entry];
}
} // namespace

KoMathVPU::Vector4 ContactRelativeVelocity(const VehicleContactRecord& record,
                                           const KoMathVPU::Vector4* entryVelocities)
{
    const KoMathVPU::Vector4 own = EntryVelocity(entryVelocities, record.ownEntry);
    const KoMathVPU::Vector4 theirs = EntryVelocity(entryVelocities, record.otherEntry);
    return KoMathVPU::Vector4{own.x - theirs.x, own.y - theirs.y, own.z - theirs.z, record.ClosingSpeed()};
}

void DeliverVehicleContacts(WorldEntityPools& pools, const VehicleSimWorld& vehicles,
                            const VehicleContactLists& contacts, const KoMathVPU::Vector4* entryVelocities)
{
    for (int32_t entry = 0; entry < VehicleSimWorld::kEntryCount; ++entry)
    {
        const int32_t id = vehicles.GetEntryId(entry);
        // The sign is tested before the cast, which would turn -1 into 4294967295.
        if (id < 0 || !pools.IsWorldEntityId(uint32_t(id)))
            continue;
        WorldEntity* entity = pools.GetEntityRecord(uint32_t(id));
        const VehicleContactRecord* records = contacts.GetEntryContacts(entry);
        const uint32_t count = contacts.GetEntryContactCount(entry);
        if (entity == nullptr)
            continue;
        // The vehicle world may have moved the entity's body: its lights follow.
        entity->UpdateChildren();
        // Tested only after UpdateChildren, so an entity without contacts still has its lights
        // moved.
        if (records == nullptr)
            continue;
        for (uint32_t i = 0; i < count; ++i)
        {
            const VehicleContactRecord& c = records[i];
            // The entity may be either side of the record: with ids 5 and 9, entity 9 gets 5 + 9 -
            // 9 = 5 and entity 5 gets 9. The points, normals and velocity keep the record's own
            // and other order in both cases.
            const uint32_t other = uint16_t(c.ownEntityId + c.otherEntityId - uint32_t(id));
            // The record sums points and normals but keeps no velocity: the two bodies give it.
            // The closing speed stays in w, where the controllers read the impact strength.
            entity->OnContact(c.ownPoints, c.otherPoints, c.normals, ContactRelativeVelocity(c, entryVelocities),
                              other);
        }
    }
}

void GatherEntryVelocities(const VehicleWorldModule& module, KoMathVPU::Vector4* out)
{
    for (int32_t e = 0; e < VehicleSimWorld::kEntryCount; ++e)
    {
        out[e] = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        const PhysicsObject* object = module.vehicles.Get(e);
        const RigidBody* body = object != nullptr ? object->GetMainBody() : nullptr;
        if (body != nullptr && !body->IsInactive())
            out[e] = body->linearVelocity;
    }
}

void FillWorldBodyVehicleView(const VehicleWorldModule& module, const WorldEntityPools& pools,
                              WorldBodyVehicleView& view)
{
    static_assert(WorldBodyVehicleView::kEntries == uint32_t(VehicleSimWorld::kEntryCount));
    for (int32_t e = 0; e < VehicleSimWorld::kEntryCount; ++e)
    {
        WorldBodyVehicleEntry& out = view.entries[e];
        // Reset before the filter, so a reused view keeps nothing of an entry that has since
        // emptied.
        out = WorldBodyVehicleEntry{};
        const int32_t id = module.simWorld.GetEntryId(e);
        const PhysicsObject* object = module.vehicles.Get(e);
        if (id < 0 || object == nullptr || !pools.IsWorldEntityId(uint32_t(id)))
            continue;
        out.entityId = uint32_t(id);
        out.worldMatrix = object->GetWorldMatrix();
        if (const RigidBody* body = object->GetMainBody())
        {
            out.bodyAsleep = body->IsInactive() ? 1 : 0;
            // Unlike GatherEntryVelocities, this copies the velocity of a resting body too;
            // bodyAsleep tells the reader which it is.
            out.velocity = body->linearVelocity;
        }
    }
}
