#pragma once
// What the roadblock manager reads of the rest of the game: the road-following query, the world's
// and the vehicle world's readiness, the current event, and the scene module's query buffer and
// results. Each is one link of a table whose defaults read the running modules; tests put their
// own answers in its place. Commands go out through the module's posters.
#include <cstdint>

#include "core/math/vector.h"

namespace VX::Scene
{
class SceneQueryBuffer;
class SceneOutput;
} // namespace VX::Scene
struct GameLogicModuleData;

namespace RoadblockWorld
{
struct Links
{
    // The point the distance along the road from the start, walking the way of the direction,
    // and the road's direction there; false when the road gives none.
    bool (*roadPoint)(GameLogicModuleData* module, const KoMathVPU::Vector4& start,
                      const KoMathVPU::Vector4& direction, float distance, KoMathVPU::Vector4& outPosition,
                      KoMathVPU::Vector4& outDirection) = nullptr;
    // The world module has its global resources in (its lifecycle and reload steps done).
    bool (*isWorldReady)() = nullptr;
    // The vehicle world holds an entry of that id.
    bool (*vehicleWorldHas)(uint16_t vehicleId) = nullptr;
    // The module's current event record is loaded.
    bool (*isEventLoaded)(const GameLogicModuleData* module) = nullptr;
    VX::Scene::SceneQueryBuffer* (*sceneQueries)() = nullptr;
    const VX::Scene::SceneOutput* (*sceneResults)() = nullptr;
};

Links& GetLinks();
Links DefaultLinks();
void ResetLinks();
} // namespace RoadblockWorld
