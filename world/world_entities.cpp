/*
 * Keeps the world's entities, small entities and lights in fixed pools whose slots are registered
 * once for an id and then reused under changing keys. A command or a zone record claims a slot
 * through a key map; a commanded entity then gets its controllers from the registry, and both
 * sorts may be announced to the scene. Each step updates the components, moves child lights with
 * the entity and posts the new bounds. Entity sounds share a small set of voices by distance to
 * the listener. Teardown depends on order, since lights, components and sound sources must let go
 * of an entity before its record and key are freed.
 */
#include "world/world_entities.h"

#include "racecar/vehicle_controller_types.h"
#include "world/controllers/world_object_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "render/device/render_maths.h"
#include "render/resources/render_records.h"
#include "render/resources/render_resources.h"
#include "resource/loader/resource_manager.h"
#include "world/world_drawing.h"
#include "world/controllers/world_object_controller.h"
#include "world/world_body_set.h"
#include "world/stored_object_words.h"
#include "world/world_command_builders.h"
#include "world/world_maths.h"
#include "world/world_module.h"

namespace
{
// A definition as the world reads it: the part count at byte 4 and, at byte 16, the address of
// its 20-byte part entries (a behaviour's instance handle, a spare word, its type word and its
// controller id).
constexpr uint32_t kPartCountAt = 4;
constexpr uint32_t kPartsAt = 16;
constexpr uint32_t kPartBytes = 20;
constexpr uint32_t kPartTypeAt = 12;
// The handle of the model a commanded entity is drawn with, beside the part count.
constexpr uint32_t kModelAt = 8;

uint32_t Word(const uint8_t* at)
{
    // Copied bytewise, so the address need not be aligned for a uint32_t.
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The definition's part entries when they lie whole in its block; null (no parts) otherwise.
const uint8_t* DefinitionParts(const DovResource::THandle& definition, uint32_t* countOut)
{
    *countOut = 0;
    const uint8_t* data = definition.GetData();
    if (data == nullptr)
        return nullptr;
    const uint64_t blockBegin = definition.entry->data[MAIN];
    const uint64_t blockEnd = blockBegin + definition.entry->size[MAIN];
    const uint64_t at = uintptr_t(data);
    // The header is read up to the end of the parts address, 16 + 4 = 20 bytes, so that much must
    // lie before the end of the block.
    if (at + kPartsAt + 4 > blockEnd)
        return nullptr;
    const uint32_t count = Word(data + kPartCountAt);
    // Held in 64 bits so that the range check cannot wrap: a count of 0x10000000 times 20 is more
    // than 32 bits can hold.
    const uint64_t parts = Word(data + kPartsAt);
    if (count == 0 || parts < blockBegin || parts + uint64_t(count) * kPartBytes > blockEnd)
        return nullptr;
    *countOut = count;
    return reinterpret_cast<const uint8_t*>(uintptr_t(parts));
}

// Shared by the whole program: the pools reset it, the two sound source functions write it and
// EntitySoundPlayer::Update reads it.
EmitterFlags g_emitterFlags;
} // namespace

EmitterFlags& GetEmitterFlags()
{
    return g_emitterFlags;
}

// An entity has one sound source at a time, so `emitterCount` is 0 or 1 here and a second source
// is ignored until the first is removed. The emitter is not copied; it must stay alive until
// RemoveSoundSource.
void AddSoundSource(WorldEntity& entity, WorldEntitySoundEmitter* emitter)
{
    if (emitter == nullptr || entity.emitterCount != 0)
        return;
    entity.soundEmitter = emitter;
    entity.emitterCount = 1;
    // At() may give null for an id it does not cover. The entity then keeps its emitter, but the
    // sound player passes over it.
    if (uint8_t* flag = GetEmitterFlags().At(entity.id); flag != nullptr)
        *flag = 1;
}

void RemoveSoundSource(WorldEntity& entity, WorldEntitySoundEmitter* emitter)
{
    // Only the registered source clears the flag: another's removal must not silence it.
    if (entity.emitterCount == 0 || entity.soundEmitter != emitter)
        return;
    entity.soundEmitter = nullptr;
    entity.emitterCount = 0;
    if (uint8_t* flag = GetEmitterFlags().At(entity.id); flag != nullptr)
        *flag = 0;
}

void SmallWorldEntity::Initialise(uint32_t entityId)
{
    id = entityId;
    kind = kKind;
    // The kind is also entered by id, so it can be looked up without having the record.
    GetEntityTypeTable().Set(entityId, uint8_t(kKind));
}

// --- Controller registry ------------------------------------------------------------------------

const uint32_t WorldControllerRegistry::kTypeIds[kBuiltInTypes] = {127002, 272012, 151023, 127006, 151021,
                                                                   226002, 164086, 164244, 224290, 234001,
                                                                   265064, 265065, 332764, 524135};

WorldControllerRegistry::~WorldControllerRegistry()
{
    for (ControllerType* t : builtIn)
        delete t;
    types.Clear();
    // The heap lies inside `ownBlock`, so it is shut down before that memory is freed.
    ownHeap.Shutdown();
    delete[] ownBlock;
}

// Sets up the controller types once. A later call still updates the owner and fills in missing
// voices, then stops at the first built-in type.
void WorldControllerRegistry::Initialise(WorldModule* owner, MemoryHeap* heap)
{
    world = owner;
    // The world's spot and pass-by sounds play on its own voices.
    if (controllerContext.voices == nullptr && owner != nullptr)
        controllerContext.voices = owner->GetVoicePool();
    if (builtIn[0] != nullptr)
        return;
    // The heap is chosen in steps: the caller's, then the one the vehicle controllers use, and a
    // block of the registry's own only when neither exists.
    if (heap == nullptr)
        heap = VehicleControllerTypes::FindControllerHeap();
    if (heap == nullptr)
    {
        ownBlock = new uint8_t[kOwnHeapBytes];
        if (ownHeap.Init(ownBlock, kOwnHeapBytes))
            heap = &ownHeap;
    }
    // The types receive the address of the context, not a copy, so the registry must stay where it
    // is while they are in use.
    types.Init(heap, uintptr_t(&controllerContext));
    for (uint32_t i = 0; i < kBuiltInTypes; ++i)
    {
        builtIn[i] = CreateWorldControllerType(kTypeIds[i]);
        // A type id for which nothing could be created leaves its entry null and is not
        // registered.
        if (builtIn[i] != nullptr)
            types.Add(builtIn[i]);
    }
}

EntityController* WorldControllerRegistry::Create(uint32_t partType, const uint8_t* definition,
                                                  WorldEntity* entity)
{
    if (definition == nullptr)
        return nullptr;
    ControllerInstanceRef ref;
    std::memcpy(&ref, definition, sizeof ref);
    // The type passed by the caller replaces whatever the copied bytes put there.
    ref.typeId = partType;
    return types.CreateForWorldObject(ref, entity);
}

void WorldControllerRegistry::ReleaseComponents(WorldEntity& entity)
{
    // Takes the first component until none is left. Each leaves the entity before it is released,
    // so the entity's list does not hold a component that is already gone.
    while (entity.componentCount > 0)
    {
        EntityController* component = entity.components[0];
        entity.RemoveComponentAt(0);
        types.Release(component);
    }
}

// --- Records ------------------------------------------------------------------------------------

void WorldEntity::InitFromCommand(const WorldCreateEntityCommand& command)
{
    // The id belongs to the pool slot, not to the key. It was given at registration and is passed
    // back in, so it stays the same through each reuse of the slot.
    Initialise(id);
    key = command.key;
    fromCommand = 1;
    definition = command.definition;
    transform = command.transform;
    velocity = command.velocity;
    // This reads `definition`, so it has to follow that assignment.
    TakeDefinitionModel();
}

// Resets the three model fields first, so every early return leaves an entity with no model, no
// draw distance and a radius of 0 rather than values from the slot's last use.
void WorldEntity::TakeDefinitionModel()
{
    model = nullptr;
    maxDrawDistance = 0.0f;
    radius = 0.0f;
    // A definition too short to hold the model handle behind its part count simply has no model.
    if (definition.GetBytes() < kModelAt + sizeof(DovResource::THandle))
        return;
    const DovResource::THandle handle =
        ImportedHandleOfType(definition.entry.Get(), uint64_t(definition.offset) + kModelAt, kTypeModel);
    const uint8_t* data = handle.GetData();
    if (data == nullptr || handle.GetBytes() < sizeof(Model))
        return;
    const auto* m = reinterpret_cast<const Model*>(data);
    model = m;
    maxDrawDistance = LastSquaredDistance(m);
    // The radius comes from the mesh of LOD slot 0. If that slot names no renderable the result is
    // -1 and the radius stays 0, while the model is kept.
    const int32_t first = WorldModelMeshAt(m, 0);
    if (first >= 0)
    {
        uint32_t reference = 0;
        // The renderables are a table of 32-bit addresses, so index 2 is read at byte 8.
        std::memcpy(&reference, reinterpret_cast<const uint8_t*>(uintptr_t(m->renderables)) + 4 * uint32_t(first),
                    sizeof reference);
        if (const auto* mesh = reinterpret_cast<const Renderable*>(uintptr_t(reference)))
            radius = mesh->boundingCube[3];
    }
}

void WorldEntity::InitFromZone(const DovResource::THandle& header, const DynamicInstance& record,
                               uint32_t offset)
{
    Initialise(id);
    key = record.key;
    fromCommand = 0;
    definition = header;
    recordOffset = offset;
    // The transform is the first thing in the record's fields.
    std::memcpy(&transform, record.fields, sizeof transform);
}

// --- Pools --------------------------------------------------------------------------------------

void WorldEntityPools::Construct(WorldModule* owner)
{
    world = owner;
    EntityTable& table = GetEntityTable();
    smallBlock = table.TakeIdBlock(kSmallEntities);
    worldBlock = table.TakeIdBlock(kWorldEntities);
    EntityIdBlock* lightBlock = table.TakeIdBlock(kLights);
    smallMap.Init();
    worldMap.Init();
    if (smallBlock != nullptr)
    {
        // Slots are registered in array order, so an entity's id less the block's first id is its
        // array index. GetEntityRecord and DestroyWorldEntity depend on that.
        table.BeginRegistration(smallBlock);
        for (SmallWorldEntity& e : smallEntities)
        {
            const int32_t id = table.Register(&e);
            // The record is cleared in place, so the address just registered stays valid, and the
            // id is written after the clearing that would wipe it.
            e = SmallWorldEntity{};
            e.Initialise(uint32_t(id));
        }
        table.EndRegistration();
    }
    if (worldBlock != nullptr)
    {
        table.BeginRegistration(worldBlock);
        for (WorldEntity& e : entities)
        {
            const int32_t id = table.Register(&e);
            e.Initialise(uint32_t(id));
            GetEntityTypeTable().Set(uint32_t(id), uint8_t(WorldEntity::kKind));
        }
        table.EndRegistration();
        // The flags are based on the first world entity id, so they can only be reset once the
        // block is known.
        GetEmitterFlags().Reset(worldBlock->firstId);
    }
    lights.Construct(lightBlock);
    // The light pool goes into the context before Initialise builds the controller types that are
    // given it.
    components.controllerContext.lightPool = &lights;
    components.Initialise(owner);
}

WorldEntity* WorldEntityPools::FindWorldEntity(uint32_t key)
{
    // The map turns the key into a slot index. Without an id block the slots were never
    // registered, so nothing can be found.
    uint16_t index = 0;
    if (worldBlock == nullptr || !worldMap.GetSlot(key, &index))
        return nullptr;
    return &entities[index];
}

WorldEntity* WorldEntityPools::GetEntityRecord(uint32_t entityId)
{
    if (!IsWorldEntityId(entityId))
        return nullptr;
    return &entities[entityId - worldBlock->firstId];
}

// Claims a slot, fills it from the command, attaches the controllers and answers the poster: the
// entity id on success, -1 when no slot could be had. The scene may be null, in which case nothing
// is posted.
WorldEntity* WorldEntityPools::CreateWorldEntity(const WorldCreateEntityCommand& command,
                                                 ModuleCommandBuffer* scene)
{
    const uint16_t index =
        worldBlock != nullptr ? worldMap.Add(command.key) : IdSlotMap<kWorldEntities>::kNone;
    if (index == IdSlotMap<kWorldEntities>::kNone)
    {
        // No free index (or the key is taken): nothing is made, but the poster is told so
        // rather than left waiting.
        if (command.head.status != nullptr)
            WorldCommands::SetReplyDone(*command.head.status, -1);
        return nullptr;
    }
    WorldEntity& entity = entities[index];
    entity.InitFromCommand(command);
    // A spawned model may come from a record no fix-up ran over (a weapon's model): its words are
    // made addresses before its parts and keyed records are read.
    if (entity.definition.offset == 0)
        ResolveStoredObjectWords(entity.definition.GetData(), entity.definition.GetBytes());
    AttachComponentsAndPost(entity, scene);
    if (command.head.status != nullptr)
        WorldCommands::SetReplyDone(*command.head.status, int64_t(int32_t(entity.id)));
    // Runs when every part has been attached, not after each one.
    entity.RefreshComponents();
    return &entity;
}

void WorldEntityPools::AttachComponentsAndPost(WorldEntity& entity, ModuleCommandBuffer* scene)
{
    uint32_t partCount = 0;
    const uint8_t* parts = DefinitionParts(entity.definition, &partCount);
    // Parts beyond the entity's room for components are dropped. With no parts the count is 0 and
    // the loop does not run, so the null pointer is not used.
    for (uint32_t i = 0; i < partCount && entity.componentCount < WorldEntity::kMaxComponents; ++i)
    {
        const uint8_t* part = parts + i * kPartBytes;
        entity.AddComponent(components.Create(Word(part + kPartTypeAt), part, &entity));
    }
    if (scene == nullptr)
        return;
    VX::Scene::AddEntityCommand add;
    WorldCommands::BuildAddEntity(add, entity.GetBoundingSphere(), uint16_t(entity.id),
                                  kCommandEntitySceneFlags);
    // Marked only when the post succeeded, because DestroyWorldEntity sends a removal just for
    // entities that carry this mark.
    if (WorldCommands::Post(*scene, add) != nullptr)
        entity.inScene = 1;
}

// Unlike a commanded entity, one from a zone gets no controllers and no model here and has no
// poster to answer. A taken key or a full pool gives null.
WorldEntity* WorldEntityPools::CreateZoneEntity(const DovResource::THandle& header,
                                                const DynamicInstance& record, uint32_t recordOffset,
                                                ModuleCommandBuffer* scene)
{
    const uint16_t index =
        worldBlock != nullptr ? worldMap.Add(record.key) : IdSlotMap<kWorldEntities>::kNone;
    if (index == IdSlotMap<kWorldEntities>::kNone)
        return nullptr;
    WorldEntity& entity = entities[index];
    entity.InitFromZone(header, record, recordOffset);
    if (scene != nullptr)
    {
        VX::Scene::AddEntityCommand add;
        WorldCommands::BuildAddEntity(add, entity.GetBoundingSphere(), uint16_t(entity.id),
                                      kCommandEntitySceneFlags);
        if (WorldCommands::Post(*scene, add) != nullptr)
            entity.inScene = 1;
    }
    return &entity;
}

SmallWorldEntity* WorldEntityPools::AcquireSmallEntity(uint32_t key)
{
    const uint16_t index = smallBlock != nullptr ? smallMap.Add(key) : IdSlotMap<kSmallEntities>::kNone;
    if (index == IdSlotMap<kSmallEntities>::kNone)
        return nullptr;
    SmallWorldEntity& small = smallEntities[index];
    // Clears what the slot's last user left. The id stays, and the caller has to set the resource
    // and the offset.
    small.resource = DovResource::THandle();
    small.recordOffset = 0;
    return &small;
}

// Frees the slot of the key and returns the id it had, or kNoEntity when the key was not in use.
uint32_t WorldEntityPools::ReleaseSmallEntity(uint32_t key)
{
    const uint16_t index = smallBlock != nullptr ? smallMap.Remove(key) : IdSlotMap<kSmallEntities>::kNone;
    if (index == IdSlotMap<kSmallEntities>::kNone)
        return kNoEntity;
    smallEntities[index].resource = DovResource::THandle();
    return smallEntities[index].id;
}

// Takes an entity apart while its record can still be read: controllers are stopped, then the
// child lights, components, body and sound source go, and only then the record and its key. An
// unknown key does nothing.
void WorldEntityPools::DestroyWorldEntity(uint32_t key, ModuleCommandBuffer* scene)
{
    WorldEntity* entity = FindWorldEntity(key);
    if (entity == nullptr)
        return;
    entity->DeactivateAll();
    // The children's lights go with the entity rather than staying taken in the pool.
    while (entity->childCount > 0)
        entity->DetachChild(entity->children[entity->childCount - 1], lights, scene);
    // The components have been deactivated above, so none is still active when it is released.
    components.ReleaseComponents(*entity);
    // Body sets are indexed by pool slot, not by entity id, so the block's first id is taken off.
    const uint32_t index = entity->id - worldBlock->firstId;
    if (bodies != nullptr && bodies->HasBody(index))
        bodies->RemoveBody(scene, GetModuleDirectory().GetInbox(InboxSlot::VehicleWorld), vehicleBodies,
                           index);
    if (entity->emitterCount != 0)
        RemoveSoundSource(*entity, entity->soundEmitter);
    // Both values are copied before Release, as the removal command is built after the record has
    // been given up.
    const bool inScene = entity->inScene != 0;
    const uint16_t sceneIndex = uint16_t(entity->id);
    entity->Release();
    worldMap.Remove(key);
    if (inScene && scene != nullptr)
    {
        VX::Scene::RemoveEntityCommand remove;
        WorldCommands::BuildRemoveEntity(remove, sceneIndex, 0);
        WorldCommands::Post(*scene, remove);
    }
}

void WorldEntityPools::MoveWorldEntity(uint32_t key, const KoMathVPU::Matrix44& transform,
                                       ModuleCommandBuffer* scene)
{
    WorldEntity* entity = FindWorldEntity(key);
    if (entity == nullptr)
        return;
    // The new place is stored even without a scene; the scene only needs telling if there is one.
    // Child lights take on the new transform in UpdateChildren, not here.
    entity->transform = transform;
    if (scene == nullptr)
        return;
    VX::Scene::MoveEntityCommand move;
    WorldCommands::BuildEntityVector(move, transform.rows[3], uint16_t(entity->id));
    WorldCommands::Post(*scene, move);
}

void WorldEntityPools::ActivateComponentsByKey(uint32_t key, uint32_t typeWord)
{
    if (WorldEntity* entity = FindWorldEntity(key); entity != nullptr)
        entity->ActivateByType(typeWord);
}

void WorldEntityPools::DeactivateComponentsByKey(uint32_t key, uint32_t typeWord)
{
    if (WorldEntity* entity = FindWorldEntity(key); entity != nullptr)
        entity->DeactivateByType(typeWord);
}

void WorldEntityPools::AdvanceEntities(float stepSeconds, ModuleCommandBuffer* scene)
{
    // The step and the count are recorded even when the world has no entities to advance.
    lastEntityStep = stepSeconds;
    ++entityAdvances;
    if (worldBlock == nullptr)
        return;
    for (uint32_t i = 0; i < kWorldEntities; ++i)
    {
        if (!worldMap.IsUsed(i))
            continue;
        WorldEntity& entity = entities[i];
        // False means there is no change to pass on, so the child lights are left alone and no
        // command is posted.
        if (!WorldEntity::UpdateComponents(entity, stepSeconds))
            continue;
        entity.UpdateChildren();
        if (scene == nullptr)
            continue;
        // Taken after the components ran, so the centre and radius are those of this step.
        const KoMathVPU::Vector4 sphere = entity.GetBoundingSphere();
        VX::Scene::MoveEntityCommand move;
        WorldCommands::BuildEntityVector(move, sphere, uint16_t(entity.id));
        WorldCommands::Post(*scene, move);
        VX::Scene::UpdateEntityRadiusCommand radius;
        // The radius command is built from a whole vector like the move, so the radius fills all
        // four parts.
        WorldCommands::BuildEntityVector(radius, KoMathVPU::Vector4{sphere.w, sphere.w, sphere.w, sphere.w},
                                         uint16_t(entity.id));
        WorldCommands::Post(*scene, radius);
    }
}

// --- Entity sounds ------------------------------------------------------------------------------

namespace
{
// A source found during one update. Both pointers are borrowed and last only as long as the update
// itself.
struct SoundCandidate
{
    KoMathVPU::Vector4 position; // w: distance to the listener
    WorldEntitySoundEmitter* emitter;
    WorldEntity* entity;
};

// Leaves out w, because the positions compared here may carry a distance in it.
float DistanceBetween(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}
} // namespace

// Gathers the sounding entities, sorts them by distance and gives the nearest ones a voice each.
// An emitter that already has a voice keeps it without a restart; a new one takes an idle voice
// or, failing that, the one farthest from the listener. Voices left unclaimed are stopped.
void EntitySoundPlayer::Update(WorldEntityPools& pools, SoundVoice* const voices[kVoices],
                               const KoMathVPU::Vector4& listener)
{
    SoundCandidate candidates[kMaxCandidates];
    uint32_t count = 0;
    const EntityIdBlock* block = pools.GetWorldBlock();
    EmitterFlags& flags = GetEmitterFlags();
    // Entities are taken in slot order until the array is full; distance counts only among those
    // gathered.
    for (uint32_t i = 0; block != nullptr && i < WorldEntityPools::kWorldEntities && count < kMaxCandidates;
         ++i)
    {
        const uint8_t* flag = flags.At(block->firstId + i);
        WorldEntity& entity = pools.GetEntity(i);
        if (flag == nullptr || *flag == 0 || entity.emitterCount == 0 || entity.soundEmitter == nullptr)
            continue;
        KoMathVPU::Vector4 p = entity.transform.rows[3];
        p.w = DistanceBetween(p, listener);
        candidates[count++] = {p, entity.soundEmitter, &entity};
    }
    // The sort is stable, so sources at equal distance keep their slot order and do not trade
    // places from one update to the next.
    std::stable_sort(candidates, candidates + count,
                     [](const SoundCandidate& a, const SoundCandidate& b)
                     { return a.position.w < b.position.w; });

    // Marks the voices claimed in this update, which keeps a nearer source from losing its voice
    // to a farther one later in the loop.
    bool used[kVoices] = {};
    for (uint32_t c = 0; c < count && c < kVoices; ++c)
    {
        const SoundCandidate& candidate = candidates[c];
        int32_t kept = -1;
        for (uint32_t v = 0; v < kVoices; ++v)
            if (voices[v] != nullptr && slots[v].emitter == candidate.emitter)
                kept = int32_t(v);
        if (kept >= 0)
        {
            // The sound goes on playing and merely follows its entity; calling Play again would
            // start it over.
            voices[kept]->SetPosition(candidate.position);
            voices[kept]->SetVelocity(candidate.entity->velocity);
            used[kept] = true;
            continue;
        }
        int32_t chosen = -1;
        for (uint32_t v = 0; v < kVoices && chosen < 0; ++v)
            if (voices[v] != nullptr && !used[v] && !voices[v]->IsActive())
                chosen = int32_t(v);
        if (chosen < 0)
        {
            // Starts below any real distance, so a voice whose source is exactly at the listener
            // (distance 0) can still be chosen.
            float farthest = -1.0f;
            for (uint32_t v = 0; v < kVoices; ++v)
            {
                if (voices[v] == nullptr || used[v])
                    continue;
                const float d = DistanceBetween(slots[v].position, listener);
                if (d > farthest)
                {
                    farthest = d;
                    chosen = int32_t(v);
                }
            }
        }
        // Reached when the remaining voices are null or already claimed; the source then stays
        // silent for this update.
        if (chosen < 0)
            continue;
        SoundVoice& voice = *voices[chosen];
        // A voice taken over may still be playing another source, so it is stopped first.
        voice.Stop();
        voice.Play(SoundHandleFromId(candidate.emitter->soundId), MixChannelAccessor{});
        voice.SetPosition(candidate.position);
        slots[chosen] = {candidate.position, candidate.emitter, candidate.entity};
        used[chosen] = true;
    }
    for (uint32_t v = 0; v < kVoices; ++v)
    {
        if (used[v] || voices[v] == nullptr || !voices[v]->IsActive())
            continue;
        voices[v]->Stop();
        // Clearing the slot forgets the emitter, so a source that comes back later is started anew
        // instead of matching a stopped voice.
        slots[v] = EntitySoundSlot{};
    }
}

// --- Lights -------------------------------------------------------------------------------------

namespace
{
void PostRemoveLight(ModuleCommandBuffer* scene, uint32_t id)
{
    if (scene == nullptr)
        return;
    VX::Scene::RemoveEntityCommand remove;
    WorldCommands::BuildRemoveEntity(remove, uint16_t(id), 0);
    WorldCommands::Post(*scene, remove);
}
} // namespace

void WorldLightPool::Construct(EntityIdBlock* lightBlock)
{
    block = lightBlock;
    map.Init();
    if (block == nullptr)
        return;
    EntityTable& table = GetEntityTable();
    table.BeginRegistration(block);
    for (WorldLightSlot& slot : slots)
    {
        // Registered in array order, so the id less the block's first id is the slot index, as
        // GetLightRecord needs.
        const int32_t id = table.Register(&slot.light);
        slot.light.Initialise(uint32_t(id));
        slot.next = nullptr;
        slot.parent = 0;
    }
    table.EndRegistration();
}

WorldLight* WorldLightPool::GetLightRecord(uint32_t entityId)
{
    if (block == nullptr || !block->Contains(entityId))
        return nullptr;
    return &slots[entityId - block->firstId].light;
}

WorldLightSlot* WorldLightPool::FindLight(uint32_t key)
{
    uint16_t index = 0;
    if (block == nullptr || !map.GetSlot(key, &index))
        return nullptr;
    return &slots[index];
}

WorldLight* WorldLightPool::CreateZoneLight(const DovResource::THandle& records, uint32_t recordOffset,
                                            uint32_t key)
{
    // Add yields kNone for a key in use or a full pool, and no slot is touched in that case.
    const uint16_t index = block != nullptr ? map.Add(key) : IdSlotMap<kLights>::kNone;
    if (index == IdSlotMap<kLights>::kNone)
        return nullptr;
    WorldLightSlot& slot = slots[index];
    // A zone light stands alone: it is in no entity's list and has no parent.
    slot.next = nullptr;
    slot.parent = 0;
    slot.light.InitFromZone(records, recordOffset);
    return &slot.light;
}

// Claims a slot for a light carried by an entity's child and places it by the local transform
// within the parent's. The caller must link the slot into the entity's list; here it is left
// unlinked.
WorldLightSlot* WorldLightPool::CreateAttachedLight(uint32_t key, const DovResource::THandle& definition,
                                                    const KoMathVPU::Matrix44& local,
                                                    const KoMathVPU::Matrix44& parentTransform,
                                                    uint16_t parentKey)
{
    const uint16_t index = block != nullptr ? map.Add(key) : IdSlotMap<kLights>::kNone;
    if (index == IdSlotMap<kLights>::kNone)
        return nullptr;
    WorldLightSlot& slot = slots[index];
    slot.light.Release();
    slot.light.handle = definition;
    // Assigned as a whole, so flags from the slot's last use, such as kAdded, are gone. The
    // transform is now the one in the slot.
    slot.light.flags = WorldLight::kTransformInline;
    slot.local = local;
    // The local transform applies first, then the parent's. With no rotation, a light at (1, 0, 0)
    // on a parent at (10, 0, 0) ends up at (11, 0, 0).
    MultiplyMatrix(slot.transform, local, parentTransform);
    slot.next = nullptr;
    slot.child = nullptr;
    // DetachChild walks slots, not keys, and needs the key from here to release the light.
    slot.key = key;
    slot.parent = parentKey;
    return &slot;
}

// Frees the light's key and slot, and tells the scene only if the light had been added to it. It
// clears `next` but does not touch the parent's list, so an attached light must be unlinked
// beforehand. Returns false for an unknown key.
bool WorldLightPool::ReleaseLight(uint32_t key, ModuleCommandBuffer* scene)
{
    const uint16_t index = block != nullptr ? map.Remove(key) : IdSlotMap<kLights>::kNone;
    if (index == IdSlotMap<kLights>::kNone)
        return false;
    WorldLightSlot& slot = slots[index];
    // Checked before Release, while the flags still describe the light.
    if ((slot.light.flags & WorldLight::kAdded) != 0)
        PostRemoveLight(scene, slot.light.id);
    slot.light.Release();
    slot.next = nullptr;
    slot.child = nullptr;
    slot.parent = 0;
    return true;
}

void WorldLightPool::UpdateLights(float scaledStep, ModuleCommandBuffer* scene)
{
    lastStep = scaledStep;
    ++updates;
    if (block == nullptr)
        return;
    for (uint32_t i = 0; i < kLights; ++i)
        if (map.IsUsed(i))
            slots[i].light.Update(scaledStep, scene);
}

// --- Children -----------------------------------------------------------------------------------

int32_t WorldEntity::FindChild(const WorldEntityChild* child) const
{
    for (uint32_t i = 0; i < childCount && i < kMaxChildren; ++i)
        if (children[i] == child)
            return int32_t(i);
    return -1;
}

// Lists the child and makes a light for each of its light parts. It fails only for a null child or
// a full list; a part that gets no light does not undo the attachment.
bool WorldEntity::AttachChild(WorldEntityChild* child, WorldLightPool& pool)
{
    if (child == nullptr || childCount >= kMaxChildren)
        return false;
    // The key's child index is the child's place, unless lights of a child that moved down
    // still hold it: then the lowest one no light holds, so no part goes without its light.
    uint32_t held = 0;
    // Bits 24 to 26 of a light's key hold the child index. Take children 0, 1 and 2 and detach the
    // first: two children remain, whose lights hold 1 and 2, so `held` is binary 110. The next
    // child's place would be 2, which is held, and the search finds 0.
    for (const WorldLightSlot* slot = lights; slot != nullptr; slot = slot->next)
        held |= 1u << ((slot->key >> 24) & 7u);
    uint32_t childIndex = childCount;
    if ((held >> childIndex & 1u) != 0)
        for (childIndex = 0; childIndex + 1 < kMaxChildren && (held >> childIndex & 1u) != 0; ++childIndex)
        {
        }
    // The child is listed before its lights are made, so DetachChild can find it however many
    // lights it got.
    children[childCount++] = child;
    WorldLightPart parts[WorldEntityChild::kMaxLightParts];
    // Limited again on this side, so a larger count from the child cannot lead past the end of
    // `parts`.
    const uint32_t count = std::min(child->GetLightParts(parts, WorldEntityChild::kMaxLightParts),
                                    WorldEntityChild::kMaxLightParts);
    for (uint32_t k = 0; k < count; ++k)
    {
        KoMathVPU::Matrix44 local;
        QuaternionToMatrix(local, parts[k].rotation, parts[k].position);
        // The key combines child index, part number and entity id, which keeps the lights of
        // different parts and entities apart in the pool's map.
        WorldLightSlot* slot = pool.CreateAttachedLight(MakeChildId(childIndex, k, id), parts[k].definition,
                                                        local, transform, uint16_t(key));
        // Without a slot this part has no light, and the remaining parts are still tried.
        if (slot == nullptr)
            continue;
        slot->child = child;
        // New lights go to the front of the list, so it runs from the latest to the earliest.
        slot->next = lights;
        lights = slot;
        child->SetLightPart(k, &slot->light);
    }
    return true;
}

// Releases the child's lights and closes the gap it leaves. A child that is not attached is
// ignored, so a repeated call does no harm.
void WorldEntity::DetachChild(WorldEntityChild* child, WorldLightPool& pool, ModuleCommandBuffer* scene)
{
    const int32_t at = FindChild(child);
    if (at < 0)
        return;
    // By the lights' own record of their child: a child that moved down since it was attached
    // no longer matches the child index in its lights' keys.
    for (WorldLightSlot* slot = lights; slot != nullptr;)
    {
        // Read in advance, because unlinking and releasing both clear the slot's own link.
        WorldLightSlot* next = slot->next;
        if (slot->child == child)
        {
            // Unlinked before its release, so the entity's list does not keep a slot the pool may
            // hand out again.
            UnlinkSubEntity(slot);
            pool.ReleaseLight(slot->key, scene);
        }
        slot = next;
    }
    // Later children move down by one and keep their order; their lights keep the keys they were
    // made with.
    for (uint32_t i = uint32_t(at) + 1; i < childCount; ++i)
        children[i - 1] = children[i];
    children[--childCount] = nullptr;
}

void WorldEntity::UnlinkSubEntity(WorldLightSlot* light)
{
    // Walks the links themselves rather than the slots, so removing the first light needs no case
    // of its own. A light that is not in the list changes nothing.
    for (WorldLightSlot** link = &lights; *link != nullptr; link = &(*link)->next)
    {
        if (*link == light)
        {
            *link = light->next;
            light->next = nullptr;
            return;
        }
    }
}

// Recomputes each child light's transform from its stored local one, so small errors do not build
// up from step to step.
void WorldEntity::UpdateChildren()
{
    for (WorldLightSlot* slot = lights; slot != nullptr; slot = slot->next)
    {
        MultiplyMatrix(slot->transform, slot->local, transform);
        // The bit is added to the others, so kTransformInline and kAdded are kept.
        slot->light.flags = uint16_t(slot->light.flags | WorldLight::kMoved);
    }
}
