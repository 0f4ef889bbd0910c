#pragma once
// The voice sets the sound-making modules register, the buses and reverb bus they route into,
// and the per-frame pass that pairs every pool's voices with their core voices.
#include <cstdint>

#include "audio/module/listener_state.h"
#include "audio/module/mix_core.h"
#include "audio/module/mix_snapshot.h"
#include "audio/module/mixer_bus.h"
#include "audio/module/mixer_data.h"
#include "audio/voices/sound_voice.h"

class LinearArena;
class ModuleCommandBuffer;
class VoicePool;
struct RegisterVoiceSetCommand;

// Which two Sends a set binds at registration, and to what.
struct VoiceRouting
{
    uint32_t sendA;
    void* targetA;
    uint32_t sendB;
    void* targetB;
};

struct VoiceSetRecord
{
    static constexpr uint32_t kMaxVoices = 17;

    void Init();
    // False when a core voice cannot be built; the voices built so far stay counted.
    bool Create(MixCore& core, const CorePlugInEntry* list, uint32_t listLength, uint8_t priority, uint32_t voices,
                uint32_t setId, const char* setName, LinearArena* streamAllocator, bool streamed);
    void ApplyRouting(MixCore& core, const VoiceRouting& routing);

    VoiceSlotRecord slots[kMaxVoices];
    CoreVoice* coreVoices[kMaxVoices] = {};
    uint32_t count = 0;
    uint32_t id = 0;
    const char* name = nullptr;
};


// One voice type of a registration: its chain, priority, streamed flag and routing.
struct VoiceTypeInfo
{
    enum Target : uint8_t
    {
        kNone,
        kBusA,
        kBusB,
        kReverb,
    };
    struct Entry
    {
        uint32_t tag;
        uint8_t channels;
        // 0 the type's own; 1 the player's 1.0; 2 a maximum delay; 3 the "ReverbUnit" name;
        // 4 the reverb's 1.1 over its defaults.
        uint8_t initial;
        float value;
    };
    const Entry* chain;
    uint8_t length;
    uint8_t priority;
    uint8_t streamed;
    uint8_t sendA;
    Target targetA;
    uint8_t sendB;
    Target targetB;
};
// Types 0 to 14; null for any other.
const VoiceTypeInfo* FindVoiceType(uint32_t type);

// The pools the binding pass reaches, by voice set id (1..28), filled in by the application from
// the owners' module handles; null where an owner has no pool.
struct VoicePoolTable
{
    static constexpr uint32_t kSetCount = 28;
    VoicePool* pools[kSetCount + 1] = {};
};

class AudioMixGraph
{
public:
    static constexpr uint32_t kSetCount = 28;
    static constexpr uint32_t kStreamBufferBytes = 32768;
    // The binding order of the voice sets.
    static const uint32_t kBindingOrder[kSetCount];
    static const char* const kBusNames[kBusCount];

    // The reverb bus: SubMix "Reverb Bus" and three Sends, one channel each.
    CoreVoice* CreateReverbBus();
    bool CreateBuses(LinearArena* allocator, void* reverb, const MixChannelAccessor (&accessors)[kBusCount],
                     uint32_t channels);
    void ConnectReverbReturns();
    void BuildBusChannelLists();
    void UpdateBuses(float pauseFadeGain);

    // Message kind 0 and 1.
    void HandleRegister(const RegisterVoiceSetCommand& command);
    bool RegisterVoiceSet(uint32_t route, uint32_t voices, uint32_t id, const char* name, const VoiceTypeInfo& type);
    void UnregisterVoiceSet(uint32_t id);
    VoiceSetRecord* FindVoiceSet(uint32_t id);
    VoiceSetRecord* FindFreeVoiceSet();
    const VoiceSetRecord* FindVoiceSet(uint32_t id) const;

    // Once per update sub-step. lastSubStep: the graphics module's latched-time flag.
    void UpdateVoiceSets(bool lastSubStep, float reverbExtra, float pauseFadeGain);
    void ReleaseAll();

    MixCore* core = nullptr;
    MixerBus buses[kBusCount];
    BusChannelList busLists[kBusCount];
    VoiceSetRecord sets[kSetCount];
    CoreVoice* reverbBus = nullptr;
    void* reverbConnector = nullptr;
    LinearArena* streamAllocator = nullptr;
    uint8_t reverbReturnsConnected = 0;
    uint8_t lastUpdateFlag = 0;
    float gameStep = 0.0f;
    float simulationStep = 0.0f;
    // The mixer root record (channel lists, delay record).
    MixerRootRecord root;
    const uint8_t* currentSnapshot = nullptr;
    const uint8_t* targetSnapshot = nullptr;
    float blendElapsed = 0.0f;
    float blendDuration = 0.0f;
    SnapshotBlend blend;
    // The listener the voices are placed around (the module's); a default one when null.
    const ListenerState* listener = nullptr;
    VoicePoolTable poolTable;
    ModuleCommandBuffer* inbox = nullptr;
};
