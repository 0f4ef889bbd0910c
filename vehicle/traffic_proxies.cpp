// Traffic proxies woken by contact: the vehicle world's half of handing a struck traffic car from
// the traffic lanes to the physics.
#include "vehicle/vehicle_world_module.h"

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "vehicle/physics_object_classes.h"

namespace
{
// True when the contact's other vehicle keeps the proxy as it is: a race car a remote player
// drives (that player's machine takes the car), or a traffic body simulated elsewhere.
bool ContactLeavesProxy(const VehicleSimWorld& simWorld, const PhysicsVehicleSlots& slots, uint32_t otherEntry)
{
    for (int32_t car = 0; car < VehicleSimWorld::kRaceCars; ++car)
    {
        if (simWorld.raceCarSlots[car] < 0 || uint32_t(simWorld.raceCarSlots[car]) != otherEntry)
            continue;
        const auto* logic =
            static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
        return logic != nullptr &&
               logic->GetCompetitorType(logic->FindCompetitorByRaceCar(car)) == int32_t(kCompetitorRemotePlayer);
    }
    for (int32_t s = 0; s < PhysicsVehicleSlots::kSlots; ++s)
    {
        const TrafficVehicleSlot& slot = slots.slots[s];
        if (slots.IsUsed(s) && slot.vehicle != nullptr && slot.vehicle->entryIndex >= 0 &&
            uint32_t(slot.vehicle->entryIndex) == otherEntry)
            return slot.hold == 0;
    }
    return false;
}
} // namespace

void VehicleWorldModule::WakeTrafficProxies()
{
    PhysicsVehicleSlots& slots = simWorld.trafficSlots;
    for (int32_t s = 0; s < PhysicsVehicleSlots::kSlots; ++s)
    {
        TrafficVehicleSlot& slot = slots.slots[s];
        TrafficPhysicsObject* vehicle = slot.vehicle;
        if (!slots.IsUsed(s) || vehicle == nullptr || vehicle->parked == 0 || vehicle->entryIndex < 0)
            continue;
        const uint32_t count = contactLists.GetEntryContactCount(vehicle->entryIndex);
        const VehicleContactRecord* contacts = contactLists.GetEntryContacts(vehicle->entryIndex);
        if (count == 0 || contacts == nullptr)
        {
            slot.noContact = 1;
            continue;
        }
        for (uint32_t k = 0; k < count; ++k)
        {
            if (ContactLeavesProxy(simWorld, slots, contacts[k].otherEntry))
                continue;
            vehicle->SetParked(false);
            slot.noContact = 0;
            const uint32_t partner = contacts[k].otherEntityId;
            slot.contactPartner = partner != VehicleContactLists::kNoEntity ? int32_t(partner) : -1;
            break;
        }
    }
}
