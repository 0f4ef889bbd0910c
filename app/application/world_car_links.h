#pragma once
// What the trigger module and the chevrons read of game logic, the race cars and the vehicle
// world, copied in each sub-step by the application before the two run.
#include "world/chevron_set.h"
#include "world/trigger_module.h"

struct GameLogicModuleState;
class RaceCarModule;
class VehicleWorldModule;
class CachedTriangleList;

// The local player's car, each competitor's kind and car, and per race car whether the vehicle
// world holds its vehicle, its entity's activity and transform, the vehicle's matrix, local box
// and main body velocity (held still while that body is at rest). A missing module reads as no
// car at all.
void FillTriggerCars(TriggerLinks& links, const GameLogicModuleState* logic, const RaceCarModule* raceCars,
                     const VehicleWorldModule* vehicles);

// Per race car: active, its vehicle held, that vehicle's world-collision flag, its vehicle slot
// (its entry in the vehicle world) and whether that slot is in use in the scene's triangle
// cache, and its position.
void FillChevronCars(ChevronCarView (&cars)[ChevronSet::kCars], const RaceCarModule* raceCars,
                     const VehicleWorldModule* vehicles, const CachedTriangleList* cache);
