#pragma once
// What the road code reads of the other modules beyond the cars (which come through the pursuit
// world's links): the world's streaming state, the triggers, the scene's query volumes, the AI
// road graph and its drivers' routes, the live weapons, the audio speech table, the profile's
// shortcuts and the paint map. Each goes through one link of a table that reads the real
// modules by default; tests put their own world in its place. Commands are posted straight into
// the modules' inboxes.
#include <cstdint>

#include "core/math/vector.h"

struct AIData;
struct WorldPaintMap;
struct ResourceImportTable;
namespace ko::collision
{
struct TriangleBatch4;
}

namespace RoadWorld
{
// A live weapon as the placement code sees it: its type and where it is.
struct LiveWeapon
{
    uint32_t type = 0;
    KoMathVPU::Vector4 position{};
};

// The scene's entry for one query volume: its current centre and its collected batches.
struct QueryVolume
{
    KoMathVPU::Vector4 centre{};
    const ko::collision::TriangleBatch4* batches = nullptr;
    int32_t batchCount = 0;
};

struct Links
{
    bool (*isAreaLoaded)(const KoMathVPU::Vector4& position, float radius) = nullptr;
    bool (*isWorldReady)() = nullptr;
    // The first trigger with the id, any kind: its position.
    bool (*findTriggerPosition)(uint32_t id, KoMathVPU::Vector4& position) = nullptr;
    // A trigger with the id in the grid cells around the position: its centre and bounding radius.
    bool (*findTriggerNear)(uint32_t id, const KoMathVPU::Vector4& position, KoMathVPU::Vector4& centre,
                            float& radius) = nullptr;
    // The scene module's running state (9 running).
    uint32_t (*sceneState)() = nullptr;
    bool (*getQueryVolume)(uint32_t id, QueryVolume& out) = nullptr;
    // The AI module's loaded road graph; null when none.
    const AIData* (*aiData)() = nullptr;
    // The AI driver's route vector and route direction; false when it has none.
    bool (*driverRoutePoint)(int32_t driver, KoMathVPU::Vector4& out) = nullptr;
    bool (*driverRouteDirection)(int32_t driver, KoMathVPU::Vector4& out) = nullptr;
    // Up to capacity of the weapons manager's live weapons; the count written.
    uint32_t (*liveWeapons)(LiveWeapon* out, uint32_t capacity) = nullptr;
    // The live roadblock's position; false when none is live.
    bool (*liveRoadblock)(KoMathVPU::Vector4& position) = nullptr;
    // Entry n of the audio module's speech id table; false when there is none.
    bool (*speechId)(uint32_t entry, uint32_t& id) = nullptr;
    uint32_t (*language)() = nullptr;
    bool (*hasShortcutBeenFound)(uint32_t roadId) = nullptr;
    // The game modes' paint map, its size in bytes and its import table with its value count.
    bool (*paintMap)(const WorldPaintMap*& map, uint32_t& mapBytes, const ResourceImportTable*& imports,
                     uint32_t& importCount) = nullptr;
};

// The table in use, and the one that reads the real modules.
Links& GetLinks();
Links DefaultLinks();
void ResetLinks();
} // namespace RoadWorld
