#pragma once
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_handle.h"
#include "audio/voice_pool.h"
#include "core/math/vector.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "world/groundcover_registry.h"
#include "world/slot_streamer.h"
#include "world/world_entities.h"
#include "world/world_members.h"

// The world's zone slots. Choosing and naming zones is the zone streaming's; until it lands the
// streamer asks for nothing of its own.
class WorldZoneStreamer : public SlotStreamer
{
public:
    static constexpr int32_t kSlots = 32;

    void Construct();

    void GetBundleName(uint64_t* resourceIdOut, uint64_t id, char name[kNameBytes], int32_t* kindIndexOut, uint32_t a,
                       uint32_t b) override;
    int32_t ChooseLoad(const SlotStreamEntry* candidates, int32_t count) override;
    int32_t ChooseUnload(const SlotStreamEntry* candidates, int32_t count) override;
    void OnLoadStarted(int32_t slot) override;
    void OnUnloadStarted(int32_t slot) override;
    void OnLoaded(const SlotCompletion* completion, int32_t slot, uint64_t id) override;
    void OnUnloaded(int32_t slot, uint64_t id) override;

    SlotStreamEntry requestArray[kSlots];
    SlotStreamEntry scratchArray[kSlots];
    SlotStreamEntry slotArray[kSlots];
    int32_t pendingArray[kSlots];
    int32_t batchArray[kSlots];
    DovResource::THandle zoneHeaders[kSlots];
    DovResource::THandle zoneCollision[kSlots];
};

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
    void Update();
    void UpdateBodies();
    void PostUpdate();
    bool Shutdown();
    void Release();

    bool IsRunning() const { return state == kRunning; }
    bool IsWorldReady() const;
    bool IsWorldLoaded() const { return worldName != nullptr; }
    bool GetGlobalResourcesReady() const { return globalResourceStep == 9 && reloadUnloadStep == 4; }
    ModelLibrary* GetModelLibrary() { return &modelLibrary; }
    bool HasModelLibrary() const { return modelLibrary.HasData(); }
    VoicePool* GetVoicePool() { return &voicePool; }
    bool AreVoicesIdle() const { return voicePool.AreAllVoicesIdle(); }

    // Step functions, true when done; called again each frame until then.
    bool LoadGlobalResources();
    bool UnloadForReload();
    // Runs the inbox in posting order and empties it.
    void ProcessCommands();
    void SetStreamingFocus(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction);
    void UpdateZoneStreaming();
    // The two nearest entity sounds get the two reserved voices.
    void UpdateEntitySounds();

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
    WorldVisibilitySet visibility;
    WorldEntityPools pools;
    GroundcoverRegistry groundcover;
    WorldBodySet bodies;
    uint8_t createPhysicsParts = 1;
    WorldZoneStreamer zoneStreamer;
    KoMathVPU::Vector4 focusPosition = {0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 focusDirection = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t streamPhase = 0;
    int32_t savedStreamPhase = 0;
    uint64_t lastSimTime = 0;
    float lastEntityStep = 0.0f;
    VoicePool voicePool;
    SoundVoice voices[kVoices];
    SoundVoice* reservedVoices[kReservedVoices] = {};
    BundleLoadList soundList;
    uint32_t soundListStatus[3] = {};
    ChevronSet chevrons;
    EntitySoundPlayer entitySounds;
    uint32_t focusSteps = 0;

private:
    void RunCommand(uint32_t id, const void* data, uint32_t size);
    // True when the request list is done and every bundle in it arrived.
    static bool Arrived(int32_t listState, const uint32_t* statuses, uint32_t count);
};

using WorldInbox = ModuleCommandBufferStorage<1024, 32768>;
