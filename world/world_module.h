#pragma once
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_handle.h"
#include "audio/module/voice_pool.h"
#include "audio/voices/stream_voices.h"
#include "core/math/vector.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "world/groundcover_registry.h"
#include "world/slot_streamer.h"
#include "world/world_body_set.h"
#include "world/world_drawing.h"
#include "world/world_entities.h"
#include "world/world_maths.h"
#include "world/world_members.h"
#include "world/world_zone_streaming.h"

class DynamicLightList;
namespace VX::Scene
{
class SceneOutput;
}

struct RenderList;
struct RenderContext;
struct RenderView;

// Module 5: loads one named world (its global resources, surface list and sound banks) and
// streams its zones around a focus. Other code reaches it through its handle and its inbox only.
// Main thread only.
class WorldModule
{
public:
    static constexpr int32_t kRunning = 9;
    static constexpr uint32_t kNameBytes = 128;
    static constexpr uint32_t kVoiceBank = 23;
    static constexpr uint32_t kVoices = 4;
    static constexpr uint32_t kReservedVoices = 2;
    static constexpr uint32_t kSurfaceListNumber = 101051;
    static constexpr uint32_t kSurfaceListTable = 13;

    void Construct();
    bool Prepare();
    // Where the world's step begins in the frame, whether or not the world runs yet: the
    // streamed-in list starts again.
    void BeginStep();
    void Update();
    void UpdateBodies();
    void PostUpdate();
    bool Shutdown();
    void Release();

    bool IsRunning() const { return state == kRunning; }
    bool IsWorldReady() const;
    bool IsWorldLoaded() const { return worldName != nullptr; }
    // The first bundle of the world that failed to load, or null: a world with a hole in it,
    // which an event cannot be played in. Its surface list, without which the world never
    // starts, comes before its zones.
    const char* GetFailedBundle() const
    {
        return failedGlobalBundle[0] != 0 ? failedGlobalBundle : zoneStreamer.GetFailedBundle();
    }
    bool GetGlobalResourcesReady() const { return globalResourceStep == 9 && reloadUnloadStep == 4; }
    ModelLibrary* GetModelLibrary() { return &modelLibrary; }
    bool HasModelLibrary() const { return modelLibrary.HasData(); }
    VoicePool* GetVoicePool() { return &voicePool; }
    bool AreVoicesIdle() const { return voicePool.AreAllVoicesIdle(); }
    // The world objects zone loads and unloads spawned and removed since the last streaming step.
    uint32_t GetSpawnedObjectCount() const { return spawnedObjects.count; }
    uint32_t GetRemovedObjectCount() const { return removedObjects.count; }
    const uint32_t* GetSpawnedObjectIds() const { return spawnedObjects.words; }
    const uint32_t* GetRemovedObjectIds() const { return removedObjects.words; }
    // The placements streamed in during the current frame, in the order they came: every object
    // the zone loads (and rebuilds) spawned since the world's step last began, over all its
    // streaming steps, whoever ran them. Game logic, whose step comes before the world's, reads
    // them once; up to 1024 kept.
    uint32_t GetStreamedInCount() const { return streamedInPlacements.count; }
    const uint32_t* GetStreamedInPlacements() const { return streamedInPlacements.words; }

    // Step functions, true when done; called again each frame until then.
    bool LoadGlobalResources();
    bool UnloadForReload();
    // Runs the inbox in posting order and empties it.
    void ProcessCommands();
    void SetStreamingFocus(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction);
    // One streaming step: publish collision, request the listed zones, run the streamer, switch
    // the current zone.
    void UpdateZoneStreaming();
    // A district outranks every zone below 200; the last district wins; zones only when strictly
    // higher than the best so far.
    int32_t ChooseZoneToLoad(const SlotStreamEntry* candidates, int32_t count);
    // Entity records by id: null outside the block.
    WorldEntity* GetEntityRecord(uint32_t entityId) { return pools.GetEntityRecord(entityId); }
    bool IsWorldEntityId(uint32_t entityId) const { return pools.IsWorldEntityId(entityId); }
    WorldLight* GetLightRecord(uint32_t entityId) { return pools.GetLightRecord(entityId); }
    // Lights for children of world entities, and zone lights, under their keys; null when the
    // pool is full or the key is taken. The handle forms reach the module behind the handle.
    WorldLightSlot* CreateAttachedLight(uint32_t key, const DovResource::THandle& definition,
                                        const KoMathVPU::Matrix44& local,
                                        const KoMathVPU::Matrix44& parentTransform, uint16_t parentKey);
    static WorldLightSlot* AddAttachedLight(ModuleHandle* handle, uint32_t key,
                                            const DovResource::THandle& definition,
                                            const KoMathVPU::Matrix44& local,
                                            const KoMathVPU::Matrix44& parentTransform, uint16_t parentKey);
    bool ReleaseLight(uint32_t key);
    static bool RemoveAttachedLight(ModuleHandle* handle, uint32_t key);
    WorldLight* CreateZoneLight(const DovResource::THandle& records, uint32_t recordOffset, uint32_t key)
    {
        return pools.lights.CreateZoneLight(records, recordOffset, key);
    }

    // Zone content of a slot as its bundle arrives or starts to leave.
    void OnZoneLoaded(int32_t slot);
    void OnZoneUnloadStarted(int32_t slot);
    void ActivateCurrentZone(int32_t slot);
    // Current-zone object i of the slot: a small entity for its instance record, its bit in the
    // active mask, and the scene told (12480 for a replicated model, else 4160).
    void SpawnZoneObject(int32_t slot, uint32_t i, const DovResource::THandle& records, const uint8_t* record,
                         uint32_t recordOffset, ModuleCommandBuffer* scene);
    void DeactivateCurrentZone(int32_t slot);
    // Hands every loaded slot's collision to the scene once the zone set changed.
    void PublishZoneCollision();
    // Command 20: every active zone's world objects destroyed and made again.
    void RebuildZoneEntities();

    // Area tests. Hints -1 and -2 take the request list's cell.
    bool IsAreaLoaded(const KoMathVPU::Vector4& position, float radius, int32_t cellHint);
    bool IsAreaLoadedAt(const KoMathVPU::Vector4& position, float radius, int32_t cellHint);
    // A radius x of 0 or less asks for every cell of the second list.
    bool IsPositionStreamedInAt(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& radius);
    int32_t FindZoneAt(const KoMathVPU::Vector4& position, int32_t* cellHint) const;
    bool IsZonePublished(int32_t zoneId) const;
    // The slot holding the zone, or -1.
    int32_t FindZoneSlot(int32_t zoneId) const;
    // The two nearest entity sounds get the two reserved voices.
    void UpdateEntitySounds();

    // Drawing, from the graphics module's collation. Kinds 4 and 0 only; nothing past the
    // drawable's maximum distance, nothing for a LOD slot without a renderable.
    void DrawEntities(RenderContext* context, const WorldVisibleList* visible, const WorldDrawPass& pass);
    // True when a packet went out.
    bool DrawModelInstance(RenderContext* context, const WorldDrawable& drawable, bool reflection,
                           const WorldDrawPass& pass);
    // Each listed world entity (kind 4) adds itself to the render list; other kinds add nothing.
    void AddEntitiesToRenderList(const WorldVisibleList* visible, RenderList* list);
    // Marks the chevrons' view slot used, clears the context's change lists and draws the set.
    void DrawChevrons(RenderContext* context, RenderView* view, const ChevronDrawInputs& inputs);
    // The lights the controllers of each listed world entity (kind 4) publish, placed on the
    // entity, into view `view` of the light list as `AddVisibleLights` adds a light of the same
    // kind at full scale; sources whose definition is no light kind add nothing.
    static constexpr uint32_t kLightSourcesPerController = 16;
    static void AddEntityLightSources(const WorldVisibleList* visible, DynamicLightList* lights, uint32_t view);
    // The visible world lights (ids in the first u16 of each pair) into view `view` of the light
    // list (none: no lights): spot lights for the two spot kinds, point lights for the point kind,
    // the radius scaled by the light's scale and taken as the attenuation; other kinds and ids
    // that name no light add nothing.
    // Spot and point lights whose flag bit 1 is clear and that have a corona sprite also add a
    // corona point to the render list, sized by the light's scale over the sprite's reference
    // size.
    void AddVisibleLights(const WorldVisibleList* visible, RenderList* renderList, DynamicLightList* lights,
                          uint32_t view);
    // Where a light record's corona sprite and its reference size are found; none while unset.
    struct CoronaSprites
    {
        void* context = nullptr;
        bool (*find)(void* context, const uint8_t* lightRecord, DovResource::THandle& sprite,
                     float& referenceSize) = nullptr;
    };
    CoronaSprites coronaSprites;
    GroundcoverRegistry* GetGroundcoverRegistry() { return &groundcover; }

    // A world name every file name can be made from: not cut short in the name buffers, no
    // "..", not starting at a separator.
    static bool IsUsableWorldName(const char* name);

    // --- State, in the module's order ---
    int32_t state = 0;
    int32_t globalResourceStep = 0;
    int32_t reloadUnloadStep = 4;
    BundleLoadList globalResourceList;
    uint32_t globalResourceStatus = 0;
    BundleResourceRequest surfaceListRequest;
    uint32_t surfaceListStatus = 0;
    DovResource::THandle surfaceList;
    BundleUnloadList globalUnloadList;
    ModelLibrary modelLibrary;
    const char* worldName = nullptr;
    // The surface list's bundle when its load failed (the world's start then waits for good);
    // empty while none.
    char failedGlobalBundle[kNameBytes] = {};
    WorldVisibilitySet visibility;
    WorldEntityPools pools;
    GroundcoverRegistry groundcover;
    WorldBodySet bodies;
    // The vehicle world's entries for the bodies it holds; filled by the vehicle world.
    WorldBodyVehicleView vehicleBodies;
    // The scene's published output, whose overlap pairs wake the bodies; set by the application.
    const VX::Scene::SceneOutput* sceneOutput = nullptr;
    uint8_t createPhysicsParts = 1;
    WorldZoneStreamer zoneStreamer;
    KoMathVPU::Vector4 focusPosition = {0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 focusDirection = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t streamPhase = 0;
    int32_t savedStreamPhase = 0;
    uint64_t lastSimTime = 0;
    float lastEntityStep = 0.0f;
    VoicePool voicePool;
    WorldStreamVoice voices[kVoices];
    SoundVoice* voicePointers[kVoices] = {};
    SoundVoice* reservedVoices[kReservedVoices] = {};
    BundleLoadList soundList;
    uint32_t soundListStatus[3] = {};
    ChevronSet chevrons;
    EntitySoundPlayer entitySounds;
    // The LOD slot the fixed-level path starts from.
    int32_t fixedDrawLevel = 2;
    uint32_t focusSteps = 0;

    // Zone streaming.
    static constexpr uint32_t kLoadedZoneCapacity = 64;
    static constexpr uint32_t kObjectListCapacity = 1024;
    ZoneRequestList requestList;
    int32_t currentZoneId = -1;
    int32_t lastLoadedCurrentZoneId = -1;
    int32_t currentDistrictId = -1;
    uint8_t currentZoneActive = 0;
    uint8_t zoneSetChanged = 0;
    uint8_t zoneSlotLoaded[WorldZoneStreamer::kSlots] = {};
    uint8_t zoneSlotPublished[WorldZoneStreamer::kSlots] = {};
    WorldBitSet activeZoneObjects;
    WorldWordList<kLoadedZoneCapacity> loadedZones;
    WorldWordList<kObjectListCapacity> spawnedObjects;
    WorldWordList<kObjectListCapacity> removedObjects;
    WorldWordList<kObjectListCapacity> streamedInPlacements;

private:
    // The position's cell zone and the zones of its second list (near the position within the
    // radius, or all of them) have published slots.
    bool AreZonesAroundPublished(const KoMathVPU::Vector4& position, float radius, int32_t cellHint,
                                 bool nearOnly);
    void RunCommand(uint32_t id, const void* data, uint32_t size);
    void AddCommandBody(WorldEntity& e, uint32_t collisionKind, ModuleCommandBuffer* scene);
    static constexpr float kCommandBodyHalfExtent = 0.5f;
    // True when the request list is done and every bundle in it arrived.
    static bool Arrived(int32_t listState, const uint32_t* statuses, uint32_t count);
};

using WorldInbox = ModuleCommandBufferStorage<1024, 32768>;

// What game logic and scripts ask of the published world module; false while none is published.
struct WorldStreamingInterface
{
    static bool IsWorldReady();
    // The zone under the position and those of its second neighbour list near it within radius.x
    // (all of them for radius.x <= 0) are loaded and handed to the scene.
    static bool IsPositionStreamedIn(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& radius);
};
