#pragma once
#include <cstdint>

class ModuleCommandBuffer;
class WorldObjectValueTable;
struct EnvironmentState;

// What the world controllers read and post to outside their object. A null member is looked up
// in the module directory when it is used (the game-logic values, the graphics module's
// environment, the collision scene's inbox); tests set their own.
struct WorldControllerContext
{
    WorldObjectValueTable* values = nullptr;
    const EnvironmentState* environment = nullptr;
    ModuleCommandBuffer* sceneInbox = nullptr;
    const float* timeOfDay = nullptr; // seconds since midnight

    // The game's time of day in seconds, 0 without the graphics module.
    float GetTimeOfDay() const;

    // The game-logic value of the pair, 0 when there is no table or no value.
    float GetValue(uint32_t objectId, uint32_t controllerId) const;
    // The environment's night-light factor, 0 without an environment.
    float GetLightSwitchFactor(uint32_t flags, uint32_t lightId) const;
    ModuleCommandBuffer* GetSceneInbox() const;
};
