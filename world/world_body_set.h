#pragma once
#include <cstdint>

#include "collision/volumes/collision_volume.h"
#include "collision/volumes/scene_commands.h"
#include "core/math/vector.h"
#include "world/world_command_builders.h"
#include "world/world_containers.h"
#include "world/world_entity.h"

class ModuleCommandBuffer;
class WorldModule;

// What the body set reads of the vehicle world's entries for world entities, filled from the
// vehicle world before each use (FillWorldBodyVehicleView).
struct WorldBodyVehicleEntry
{
    uint32_t entityId = 0xFFFFFFFF;
    uint8_t bodyAsleep = 0;
    KoMathVPU::Matrix44 worldMatrix = {};
    KoMathVPU::Vector4 velocity = {0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 scale = {1.0f, 1.0f, 1.0f, 1.0f};
};

struct WorldBodyVehicleView
{
    static constexpr uint32_t kEntries = 46;

    // The entry holding the entity, or null.
    const WorldBodyVehicleEntry* Find(uint32_t entityId) const
    {
        for (const WorldBodyVehicleEntry& e : entries)
            if (e.entityId == entityId)
                return &e;
        return nullptr;
    }

    WorldBodyVehicleEntry entries[kEntries];
};

// The scene bodies of world entities with a collision model: one shared scene volume per model,
// and the choice each sub-step of which bodies the vehicle world simulates.
class WorldBodySet
{
public:
    static constexpr uint32_t kVolumes = 64;
    static constexpr uint32_t kBodies = 1024;

    void Initialise(WorldModule* world);
    // Once: 64 volume ids and 1024 body ids from the scene's counters.
    void ReserveSceneIds(uint32_t* nextVolumeId, uint32_t* nextBodyId);

    // False (no body) when the model word is 0, the kind is 0, or all 64 volumes hold other
    // models. The volume image is the model's box, used when the model's volume is new.
    bool AddBody(ModuleCommandBuffer* scene, WorldEntity* entity, uint32_t index, uint32_t kind,
                 uint32_t extra, uint32_t modelWord, const VolumeImage& box);
    void RemoveBody(ModuleCommandBuffer* scene, ModuleCommandBuffer* vehicleWorld,
                    const WorldBodyVehicleView* view, uint32_t index);
    void Force(uint32_t index) { forced.Set(index); }
    void MarkTouched(uint32_t index) { touched.Set(index); }
    // Of a held body and another, the other is touched.
    void MarkPairTouched(uint32_t a, uint32_t b);

    // The scene's overlap pairs (two scene ids each) decide who is touched this sub-step.
    void Update(const VX::Scene::ScenePair* pairs, uint32_t pairCount, ModuleCommandBuffer* vehicleWorld,
                const WorldBodyVehicleView* view);
    // The vehicle world's motion back into the entities and the scene.
    void Simulate(ModuleCommandBuffer* scene, ModuleCommandBuffer* vehicleWorld,
                  const WorldBodyVehicleView* view, const KoMathVPU::Vector4& step);

    bool HasBody(uint32_t index) const { return index < kBodies && entity[index] != nullptr; }
    uint16_t SceneBodyId(uint32_t index) const { return uint16_t(bodyIdBase + index); }
    uint16_t VolumeId(uint32_t slot) const { return uint16_t(volumeIdBase + slot); }

    uint32_t shapeModel[kVolumes] = {};
    uint32_t shapeRefs[kVolumes] = {};
    SceneVolumeReference volumeReferences[kVolumes] = {};
    WorldEntity* entity[kBodies] = {};
    uint32_t collisionKind[kBodies] = {};
    uint16_t shapeIndex[kBodies] = {};
    WorldBitSet touched, held, dynamic, forced, awake, previouslyAwake;
    // The transform the vehicle world last gave each held body. A held body whose entity still
    // stands there is the vehicle world's to move: placing it again would throw its momentum away.
    KoMathVPU::Matrix44 simulated[kBodies] = {};
    WorldModule* owner = nullptr;
    uint16_t volumeIdBase = 0;
    uint16_t bodyIdBase = 0;
    uint8_t idsReserved = 0;

private:
    int32_t BodyOfSceneId(uint16_t sceneId) const;
};
