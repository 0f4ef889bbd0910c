#pragma once
#include <cstdint>

#include "app/modules/entity_table.h"
#include "audio/voices/sound_voice.h"
#include "resource/loader/resource_handle.h"
#include "resource/zone_resources.h"
#include "world/controllers/world_controller_context.h"
#include "world/world_commands.h"
#include "world/world_containers.h"
#include "world/world_entity.h"
#include "world/world_light_instance.h"

class ModuleCommandBuffer;
class WorldModule;
class WorldEntityPools;
class WorldBodySet;
struct WorldBodyVehicleView;

// A static zone instance or current-zone object: an id and the record it stands for.
struct SmallWorldEntity
{
    static constexpr uint32_t kKind = 0;

    // Stores the id and kind 0, here and in the type table.
    void Initialise(uint32_t entityId);

    uint32_t kindWord = 0;
    uint32_t id = 0;
    uint32_t kind = kKind;
    DovResource::THandle resource;
    uint32_t recordOffset = 0;
};

// The world's controller registry: the fourteen world-object controller types in their fixed
// order on one ControllerTypeRegistry, whose heap the controllers come from and whose context
// word is the world controllers' context.
class WorldControllerRegistry
{
public:
    static constexpr uint32_t kBuiltInTypes = 14;
    // The type ids in registration order.
    static const uint32_t kTypeIds[kBuiltInTypes];
    // The heap of its own the registry keeps when the Resource module offers none.
    static constexpr uint32_t kOwnHeapBytes = 256 * 1024;

    WorldControllerRegistry() = default;
    ~WorldControllerRegistry();
    WorldControllerRegistry(const WorldControllerRegistry&) = delete;
    WorldControllerRegistry& operator=(const WorldControllerRegistry&) = delete;

    // Registers the fourteen types (once) on the heap given, else the Resource module's
    // container heap, else a heap of its own.
    void Initialise(WorldModule* owner, MemoryHeap* heap = nullptr);
    // False when full.
    bool AddType(ControllerType* type) { return types.Add(type); }
    // The controller of the part's type made from its 20-byte reference; null when no type
    // knows it or the heap has no room.
    EntityController* Create(uint32_t partType, const uint8_t* definition, WorldEntity* entity);
    // Removes every component from the entity (always the first) and gives it back to the heap.
    void ReleaseComponents(WorldEntity& entity);

    const ControllerTypeRegistry& GetTypes() const { return types; }
    uint32_t GetCount() const { return types.GetCount(); }
    MemoryHeap* GetHeap() const { return types.GetHeap(); }

    // What the built-in behaviours read and post to; empty members are found through the module
    // directory when used.
    WorldControllerContext controllerContext;

private:
    ControllerTypeRegistry types;
    ControllerType* builtIn[kBuiltInTypes] = {};
    WorldModule* world = nullptr;
    MemoryHeap ownHeap;
    uint8_t* ownBlock = nullptr;
};

// 1 while the world entity of that index has a sound emitter.
struct EmitterFlags
{
    static constexpr uint32_t kEntries = 1024;
    void Reset(uint32_t firstId)
    {
        baseId = firstId;
        for (uint8_t& f : flags)
            f = 0;
    }
    uint8_t* At(uint32_t entityId)
    {
        return entityId - baseId < kEntries ? &flags[entityId - baseId] : nullptr;
    }

    uint32_t baseId = 0;
    uint8_t flags[kEntries] = {};
};
EmitterFlags& GetEmitterFlags();

// Stores the emitter (one per entity; a second is ignored) and sets the entity's flag.
void AddSoundSource(WorldEntity& entity, WorldEntitySoundEmitter* emitter);
void RemoveSoundSource(WorldEntity& entity, WorldEntitySoundEmitter* emitter);

// The world's two entity voices: each frame the two emitters nearest the listener sound, the
// rest are silent.
struct EntitySoundSlot
{
    KoMathVPU::Vector4 position = {0.0f, 0.0f, 0.0f, 0.0f};
    WorldEntitySoundEmitter* emitter = nullptr;
    WorldEntity* entity = nullptr;
};

class EntitySoundPlayer
{
public:
    static constexpr uint32_t kVoices = 2;
    static constexpr uint32_t kMaxCandidates = 64;

    // A voice that keeps its emitter is only moved; a new emitter takes an inactive voice, else
    // the one whose emitter is farther from the listener, but never one another emitter took
    // this frame; an active voice no emitter kept is stopped.
    void Update(WorldEntityPools& pools, SoundVoice* const voices[kVoices],
                const KoMathVPU::Vector4& listener);

    EntitySoundSlot slots[kVoices];
};

// A world light of the pool, with the room an attached light keeps its transform in (right
// after the light, where its inline form looks), its place on the parent and the parent's list
// link.
struct WorldLightSlot
{
    WorldLight light;
    KoMathVPU::Matrix44 transform = {};
    KoMathVPU::Matrix44 local = {};
    WorldLightSlot* next = nullptr;
    // The child whose part the light stands for, and the key it was made under: children move
    // down when one before them leaves, so the key's child index no longer finds them.
    WorldEntityChild* child = nullptr;
    uint32_t key = 0;
    // Low 16 bits of the parent entity's key.
    uint16_t parent = 0;
};

// The world's 1024 lights, keyed by their creators: zone lights by the record's key, attached
// lights by `WorldEntity::MakeChildId`.
class WorldLightPool
{
public:
    static constexpr uint32_t kLights = 1024;

    // Registers every light under the block (none when the block is null).
    void Construct(EntityIdBlock* block);
    // A light under the key for the zone's light record; null when the pool is full or the key
    // is taken.
    WorldLight* CreateZoneLight(const DovResource::THandle& records, uint32_t recordOffset, uint32_t key);
    // A light standing on a world entity: placed by `local` on the parent's transform, bound to
    // its definition record, its transform kept inline.
    WorldLightSlot* CreateAttachedLight(uint32_t key, const DovResource::THandle& definition,
                                        const KoMathVPU::Matrix44& local,
                                        const KoMathVPU::Matrix44& parentTransform, uint16_t parentKey);
    // Frees the light under the key; a light the scene knows is removed from it (command 4).
    // False when no light has the key.
    bool ReleaseLight(uint32_t key, ModuleCommandBuffer* scene);
    // Every active light by the step.
    void UpdateLights(float scaledStep, ModuleCommandBuffer* scene);

    WorldLight* GetLightRecord(uint32_t entityId);
    WorldLightSlot* FindLight(uint32_t key);
    bool IsActive(uint32_t index) const { return map.IsUsed(index); }
    WorldLightSlot& GetSlot(uint32_t index) { return slots[index]; }
    const EntityIdBlock* GetBlock() const { return block; }

    uint32_t updates = 0;
    float lastStep = 0.0f;

private:
    EntityIdBlock* block = nullptr;
    IdSlotMap<kLights> map;
    WorldLightSlot slots[kLights];
};

// The world's small entities, world entities and lights, each pool addressed by its creators'
// keys through a slot map whose used set is the pool's active mask.
class WorldEntityPools
{
public:
    static constexpr uint32_t kSmallEntities = 4096;
    static constexpr uint32_t kWorldEntities = 1024;
    static constexpr uint32_t kLights = 1024;
    // Scene flags of an entity created by command.
    static constexpr uint32_t kCommandEntitySceneFlags = 25792;

    // Takes the three id blocks (small entities, world entities, lights, in that order) and
    // registers the small and world entities under them. A pool whose block could not be taken
    // stays empty: nothing can be created in it.
    void Construct(WorldModule* owner);

    // Command 2: the new entity, or null (the reply then reads done with id -1).
    WorldEntity* CreateWorldEntity(const WorldCreateEntityCommand& command, ModuleCommandBuffer* scene);
    // From a zone's world-object record, keyed by the record's key: no components (the record's
    // definition arrives with the behaviours), the header as its definition handle.
    WorldEntity* CreateZoneEntity(const DovResource::THandle& header, const DynamicInstance& record,
                                  uint32_t recordOffset, ModuleCommandBuffer* scene);
    // A small entity under the key, or null when the pool is full or the key is taken.
    SmallWorldEntity* AcquireSmallEntity(uint32_t key);
    // The released entity's id, or kNoEntity when no small entity has the key.
    static constexpr uint32_t kNoEntity = 0xFFFFFFFF;
    uint32_t ReleaseSmallEntity(uint32_t key);

    // Command 3: nothing when no entity has the key.
    void DestroyWorldEntity(uint32_t key, ModuleCommandBuffer* scene);
    // Command 4.
    void MoveWorldEntity(uint32_t key, const KoMathVPU::Matrix44& transform, ModuleCommandBuffer* scene);
    // Commands 12 and 13.
    void ActivateComponentsByKey(uint32_t key, uint32_t typeWord);
    void DeactivateComponentsByKey(uint32_t key, uint32_t typeWord);
    WorldEntity* FindWorldEntity(uint32_t key);

    WorldEntity* GetEntityRecord(uint32_t entityId);
    bool IsWorldEntityId(uint32_t entityId) const
    {
        return worldBlock != nullptr && worldBlock->Contains(entityId);
    }
    const EntityIdBlock* GetWorldBlock() const { return worldBlock; }
    bool IsActive(uint32_t index) const { return worldMap.IsUsed(index); }
    WorldEntity& GetEntity(uint32_t index) { return entities[index]; }

    // Every active world entity by the step (the drawn sub-step only); a moved one reposts its
    // bounds (scene commands 13 and 10).
    void AdvanceEntities(float stepSeconds, ModuleCommandBuffer* scene);
    // Every active light by the step scaled by the clock's time scale.
    void UpdateLights(float scaledStep, ModuleCommandBuffer* scene)
    {
        lights.UpdateLights(scaledStep, scene);
    }
    WorldLight* GetLightRecord(uint32_t entityId) { return lights.GetLightRecord(entityId); }

    // The body set whose bodies go with destroyed entities.
    void SetBodies(WorldBodySet* bodySet, const WorldBodyVehicleView* vehicleView)
    {
        bodies = bodySet;
        vehicleBodies = vehicleView;
    }

    WorldControllerRegistry components;
    WorldLightPool lights;
    uint32_t entityAdvances = 0;
    float lastEntityStep = 0.0f;

private:
    void AttachComponentsAndPost(WorldEntity& entity, ModuleCommandBuffer* scene);

    EntityIdBlock* smallBlock = nullptr;
    EntityIdBlock* worldBlock = nullptr;
    IdSlotMap<kSmallEntities> smallMap;
    IdSlotMap<kWorldEntities> worldMap;
    SmallWorldEntity smallEntities[kSmallEntities];
    WorldEntity entities[kWorldEntities];
    WorldModule* world = nullptr;
    WorldBodySet* bodies = nullptr;
    const WorldBodyVehicleView* vehicleBodies = nullptr;
};
