/*
 * Copies per-car state out of game logic, the race car module and the vehicle world into plain
 * view structs for the trigger module and the chevrons. Both fill functions reset a view to its
 * defaults before writing it, so a car that has lost its vehicle since the last call leaves no old
 * values behind. The source pointers may be null. The chevron path also turns a car into its
 * vehicle world entry, which then indexes both the registration flags and the triangle cache.
 */
#include "app/application/world_car_links.h"

#include "collision/queries/triangle_cache.h"
#include "gamelogic/game_logic_module.h"
#include "physics/rigid_body.h"
#include "racecar/race_car_module.h"
#include "vehicle/vehicle_world_module.h"

namespace
{
// The race car's entry in the vehicle world while it holds the car's vehicle; -1 otherwise.
int32_t CarEntry(const VehicleWorldModule* vehicles, uint32_t car)
{
    // The index is not range-checked here before it reaches raceCarSlots; the caller's loop keeps
    // it below kCars.
    if (vehicles == nullptr || vehicles->GetCarVehicle(int32_t(car)) == nullptr)
        return -1;
    return vehicles->simWorld.raceCarSlots[car];
}
} // namespace

void FillTriggerCars(TriggerLinks& links, const GameLogicModuleState* logic, const RaceCarModule* raceCars,
                     const VehicleWorldModule* vehicles)
{
    links.localPlayerRaceCar = logic != nullptr ? logic->GetLocalPlayerRaceCarIndex() : -1;
    for (uint32_t c = 0; c < TriggerLinks::kCars; ++c)
    {
        // Here c counts competitors, further down it counts race cars. The two numberings meet
        // only in competitor.raceCar: competitor 1 may drive car 3.
        TriggerCompetitorView& competitor = links.competitors[c];
        competitor = TriggerCompetitorView{};
        if (const Competitor* source = logic != nullptr ? logic->GetCompetitor(int32_t(c)) : nullptr)
        {
            competitor.active = source->active;
            competitor.type = uint8_t(source->type);
            competitor.raceCar = source->car;
        }

        TriggerCarView& view = links.cars[c];
        view = TriggerCarView{};
        const VehiclePhysicsObject* vehicle = vehicles != nullptr ? vehicles->GetCarVehicle(int32_t(c)) : nullptr;
        if (vehicle != nullptr)
        {
            const PhysicsObject& object = *vehicle;
            view.hasVehicle = 1;
            view.carMatrix = object.GetWorldMatrix();
            view.boundsMin = object.localBoundsMin;
            view.boundsMax = object.localBoundsMax;
            // Without a main body the two body fields keep their defaults, while the matrix and
            // the box are still filled.
            if (const RigidBody* body = object.GetMainBody())
            {
                view.bodyHeldStill = body->IsInactive() ? 1 : 0;
                view.bodyVelocity = body->linearVelocity;
            }
        }
        if (Entity* entity = raceCars != nullptr ? raceCars->GetCarEntity(int32_t(c)) : nullptr)
        {
            view.entityActive = entity->IsActive() ? 1 : 0;
            view.entityTransform = *entity->GetWorldMatrix();
        }
    }
}

void FillChevronCars(ChevronCarView (&cars)[ChevronSet::kCars], const RaceCarModule* raceCars,
                     const VehicleWorldModule* vehicles, const CachedTriangleList* cache)
{
    for (uint32_t c = 0; c < ChevronSet::kCars; ++c)
    {
        ChevronCarView& view = cars[c];
        view = ChevronCarView{};
        view.active = raceCars != nullptr && raceCars->IsCarActive(int32_t(c)) ? 1 : 0;
        const int32_t entry = CarEntry(vehicles, c);
        // A skipped car keeps the active flag set above and defaults for the rest. The upper bound
        // protects the read of sceneRegistered.
        if (entry < 0 || entry >= VehicleSimWorld::kEntryCount)
            continue;
        // Dereferenced without a check because CarEntry gives -1 when GetCarVehicle returns null.
        const PhysicsObject& object = *vehicles->GetCarVehicle(int32_t(c));
        view.hasVehicle = 1;
        view.vehicleSlot = uint32_t(entry);
        view.worldCollision = vehicles->simWorld.sceneRegistered[entry];
        const CachedObjectSlot* slot = cache != nullptr ? cache->GetSlot(uint32_t(entry)) : nullptr;
        view.slotInUse = slot != nullptr && slot->kind != CachedTriangleList::kNoKind ? 1 : 0;
        view.position = object.GetWorldMatrix().rows[3];
    }
}
