#pragma once
// The police helicopter of the test world: its weapon definition and level records and the three
// stage models the weapons manager acquires by name, each model the world entity the helicopter's
// body is made from (its searchlight's tracking controller its one part) and, from its first
// byte, the one-body physics description the vehicle world builds the flying body from.
#include <cstdint>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
// The helicopter's definition resource number (type 1) and its level records, levels 0, 1, 2.
constexpr uint32_t kHelicopterDefinition = 224664;
constexpr uint32_t kHelicopterLevels[3] = {224701, 224702, 224703};
// How long the helicopter stays, in seconds, by level, and its recharge.
constexpr float kHelicopterLifetimes[3] = {30.0f, 40.0f, 50.0f};
constexpr float kHelicopterRecharge = 60.0f;
// One helicopter at a time; the strips it may drop, by level.
constexpr int32_t kHelicopterLiveLimit = 1;
constexpr int32_t kHelicopterDrops[3] = {1, 2, 3};
constexpr uint32_t kHelicopterName = 0x48454C49;
// The stage models, by the names the weapons manager acquires them by.
constexpr const char* kHelicopterModels[3] = {
    "gamedb://vornex/World/Models/Helicopter/COP_HEL_FED_01/COP_HEL_FED_01_WC?ID=405753",
    "gamedb://vornex/World/Models/Helicopter/COP_HEL_02/COP_HEL_FED_01_WC_Stage2?ID=677430",
    "gamedb://vornex/World/Models/Helicopter/COP_HEL_03/COP_HEL_FED_01_WC_Stage3?ID=677444"};
// The body: its mass (kg) and the half extents (m) of the box that is its one shape.
constexpr float kHelicopterMass = 2500.0f;
constexpr float kHelicopterHalfExtents[3] = {1.5f, 1.5f, 6.0f};

// The searchlight: every stage model is also the world object of the helicopter's body, whose
// one part is a tracking controller (the type and id below) that aims the beam down from the
// locator under the nose at the weapon's record; its instance names the beam's effect.
constexpr uint32_t kSearchlightControllerType = 524135;
constexpr uint32_t kSearchlightControllerId = 1;
constexpr uint32_t kSearchlightLocatorKey = 1;
constexpr float kSearchlightLocator[4] = {0.0f, -1.0f, 3.0f, 1.0f};
constexpr char kSearchlightInstanceName[] = "COP_HEL_SEARCHLIGHT";

// The tracking controller's instance (before the models, which import it).
Resource SearchlightInstance(uint8_t tableSlot);
// A stage model resource (the models' table of the weapons bundle).
Resource HelicopterModel(const char* name, uint8_t tableSlot);
} // namespace WorldData
