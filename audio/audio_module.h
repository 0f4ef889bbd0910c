#pragma once
// The game audio module: it loads the mixer data, creates the audio system, the master chain and
// the buses, hosts the voice sets the other modules play into, keeps the listener, fades the game
// buses out and in while the game pauses its sound and reads the messages other modules post
// into its inbox. Other modules reach it through its published handle and its inbox. Main
// thread only; the audio system's lock is held across the frame step and load states 7 and 8.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_handle.h"
#include "audio/audio_global_data.h"
#include "audio/audio_global_record.h"
#include "audio/camera_audio_sets.h"
#include "audio/module/audio_messages.h"
#include "audio/module/mixer_data.h"
#include "audio/module/pause_fade.h"
#include "audio/module/listener_state.h"
#include "audio/module/mixer_bus.h"
#include "audio/sound_tuning.h"
#include "audio/speech_modulation.h"
#include "audio/vehicle_audio_values.h"
#include "core/math/vector.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

struct GameClock;
class AudioMixGraph;
class LinearArena;

// What the module reads of modules above it in the library stack; the application fills them in.
// Any left null reads as "none": no camera (identity matrix, zero offset, outside view), clocks
// stopped with no step, no reverb extra, the game-logic condition flag set, no settings.
struct AudioModuleLinks
{
    // The active camera behaviour's listener offset; false without one.
    bool (*listenerOffset)(KoMathVPU::Vector4* out) = nullptr;
    // The four rows of the current camera's world matrix; false without a camera.
    bool (*cameraMatrix)(KoMathVPU::Matrix44* out) = nullptr;
    // True while the player camera is one of the two internal driving views.
    bool (*isInternalDrivingCam)() = nullptr;
    const GameClock* (*gameClock)() = nullptr;
    const GameClock* (*simClock)() = nullptr;
    // The frame's last module-update sub-step (the graphics module's latched-time flag).
    bool (*isLastSubStep)() = nullptr;
    // The float of the race cars' impulse-reverb voice that the mix blend takes as its extra.
    float (*reverbExtra)() = nullptr;
    // The game-logic module's condition flag.
    bool (*gameLogicConditionFlag)() = nullptr;
    // The "Sound" settings: "SpeakerSetup" and "HighQualFilters".
    uint32_t (*speakerSetup)() = nullptr;
    uint8_t (*highQualityFilters)() = nullptr;
    // The audio system: made from the audio heap with the command buffer's size, and released
    // at shutdown.
    AudioOutput::CoreFactory createCore = nullptr;
    void (*releaseCore)(MixCore* core) = nullptr;
    // The memory layout's audio heap and audio stream allocator.
    void* (*audioHeap)() = nullptr;
    LinearArena* (*streamAllocator)() = nullptr;
};

// The "HighQualFilters" setting as the core voices read it: both 1 at program start, written at
// the end of loading and by the audio settings screen.
inline uint8_t g_highQualityFilters[2] = {1, 1};

class AudioModule
{
public:
    static constexpr uint32_t kRunning = 9;
    static constexpr uint32_t kShutDown = 10;
    static constexpr uint32_t kSnapshotSlots = 5;
    static constexpr uint32_t kRootNumber = 105068;
    static constexpr uint32_t kMixerTable = 6;
    static constexpr uint32_t kMusicTable = 9;
    static constexpr uint32_t kMasterChannelEntry = 275;
    // The mixer data's bundles, in loading order, with their bundle kinds.
    static constexpr const char* kMixerBundles[3] = {"SOUND\\MIXER_CHANNELS.BIN", "SOUND\\GLOBAL.BIN",
                                                     "SOUND\\MUSIC.BIN"};
    static constexpr uint32_t kMixerBundleKinds[3] = {kMixerTable, kMixerTable, kMusicTable};

    AudioModule();
    ~AudioModule();
    AudioModule(const AudioModule&) = delete;
    AudioModule& operator=(const AudioModule&) = delete;

    // Back to the state of construction, keeping the links, handle and inbox.
    void Initialise();
    // The inbox the module reads and the handle whose busy bit it sets; the application gives them.
    void SetInboxAndHandle(ModuleCommandBuffer* messages, ModuleHandle* published);

    // The load state machine; true once running. The argument is handed to the audio system.
    bool Prepare(const void* platformWindow);
    void Update();
    // Releases everything when running; always ends in state 10 and returns true.
    bool Shutdown();
    void Release();

    bool IsRunning() const { return state == kRunning; }
    uint32_t GetRunningValue() const { return kRunning; }
    uint32_t GetState() const { return state; }
    static AudioModule* GetState(const ModuleHandle& moduleHandle) { return moduleHandle.Module<AudioModule>(); }
    const VoiceMuteList& GetVoiceMuteList() const { return muteList; }
    uint32_t GetSpeakerSetup() const { return output.speakerSetup; }
    bool AreLuxurySoundsEnabled() const;
    void SetTimeSteps(float gameStepSeconds, float simulationStepSeconds);

    // --- the inbox's messages (the poster sets the inbox's posting bit around its posts); each
    // returns false, with nothing written, when the inbox is full ---
    static bool PostRegisterVoiceSet(ModuleCommandBuffer& inbox, uint32_t voiceType, uint32_t route,
                                     uint32_t voiceSetId, uint32_t voiceCount, const char* name);
    static bool PostUnregisterVoiceSet(ModuleCommandBuffer& inbox, uint32_t voiceSetId);
    static bool PostSetPaused(ModuleCommandBuffer& inbox, bool paused);
    static bool PostSetSpeakerSetup(ModuleCommandBuffer& inbox, uint32_t speakerSetup);
    static bool PostSetMixSnapshotSet(ModuleCommandBuffer& inbox, const DovResource::THandle& set,
                                      uint32_t resourceNumber, uint8_t apply, uint32_t slot);
    static bool PostSetMixerParameter(ModuleCommandBuffer& inbox, uint32_t bus, float level);
    static bool PostSetLuxurySounds(ModuleCommandBuffer& inbox, uint8_t enabled);
    static bool PostPlaySoundEvent(ModuleCommandBuffer& inbox, uint64_t soundId, uint32_t value, uint8_t flag,
                                   uint32_t channel);

    // --- the frame step's parts ---
    void ProcessMessages();
    void HandleMessage(uint32_t kind, const void* payload, uint32_t size);
    // The channel table from the default set's outside snapshot.
    void BuildChannelTable(const DovResource::THandle& outsideSnapshot) { channelTable.Build(outsideSnapshot); }
    void SelectMixSnapshot();
    void UpdateSnapshotSetLoad();
    // The "Master" channel record in the snapshot data; null when absent.
    const uint8_t* GetMasterChannelRecord(const uint8_t* snapshot) const
    {
        return GetChannelRecordData(channelTable.entries[kMasterChannelEntry], snapshot);
    }
    // The mixer root as loaded, its fields checked against the resource; re-read every frame.
    const MixerRootRecord& GetRoot() const;
    // The mixing graph: buses, reverb bus and voice sets.
    AudioMixGraph& Graph() { return *m_graph; }
    const AudioMixGraph& Graph() const { return *m_graph; }

    // --- what the vehicle, race-car and world sound code reads of the module ---
    // What the current configuration gives the vehicle sounds: the resource number of the
    // competitor sound set and an integer setting the vehicle voices are updated with.
    struct Configuration
    {
        static constexpr uint32_t kAmbienceRecordOffset = 220;
        static constexpr uint32_t kHlBundleListOffset = 260;
        static constexpr uint32_t kSpeedRecordOffset = 376;
        static constexpr uint32_t kSpeedNumberOffset = 32;

        uint32_t competitorSoundsNumber = 0;
        int32_t vehicleSetting = 0;
        // How many competitor engines may sound at once.
        uint32_t engineChannelCount = 2;
        AudioDelaySettings delaySettings;
        // The audio configuration record (loaded data, its references 32-bit): the ambience
        // record at byte 220, the list of HL bundle numbers at byte 260 and, at byte 376, the
        // record whose word at byte 32 is the speed sound data's resource number.
        DovResource::THandle record;

        // Null when there is no record, it is too short for the reference or the reference is 0.
        const uint8_t* AmbienceRecord() const;
        // The list and its entries: those up to the end of the record's block when the list lies
        // in it, else the first only (the record gives no count).
        const uint32_t* HlBundleList(uint32_t& count) const;
        // 0 when there is none.
        uint32_t SpeedDataNumber() const;
    };
    const Configuration& GetConfiguration() const { return configuration; }
    const KoMathVPU::Vector4& GetListenerPosition() const { return listener.position; }
    // The listener the voice pools are updated with.
    const ListenerState* GetListeners() const { return &listener; }
    // The listener's rows with its position as the fourth.
    KoMathVPU::Matrix44 GetListenerMatrix() const
    {
        const ListenerState& l = listener;
        return {{l.rows[0], l.rows[1], l.rows[2], l.position}};
    }
    // The player's sound setting: false while sound is off.
    bool IsSoundEnabled() const { return soundEnabled != 0; }
    const SoundTuning* GetSoundTuning() const { return &soundTuning; }
    const SirenTuning& GetSirenTuning() const { return sirenTuning; }
    // The current speech modulation record: the radio's, from construction on.
    const SpeechModulation& GetSpeechModulation() const { return speechModulation; }
    const AudioDelaySettings& GetDelaySettings() const { return configuration.delaySettings; }
    // The module's sound data and the bytes of the block it starts; null and 0 until it is loaded.
    const AudioSoundData* GetSoundData() const { return soundData; }
    uint32_t GetSoundDataBytes() const { return soundData != nullptr ? soundDataBytes : 0; }
    // The play arguments of the vehicles heard from outside: one record the race cars share and
    // one the traffic shares.
    const SoundPlaySettings* GetVehiclePlaySettings(bool raceCar) const
    {
        return raceCar ? &raceCarPlaySettings : &trafficPlaySettings;
    }

    // The play-argument pair of a traffic voice: kind 0 a vehicle model's own sound, kind 1 the
    // shared traffic sound. Null while the pair is not given (both words 0).
    const uint32_t* TrafficVoiceSettings(uint32_t kind) const
    {
        const uint32_t* pair = kind == 0 ? trafficVoiceSettings[0] : kind == 1 ? trafficVoiceSettings[1] : nullptr;
        return pair != nullptr && (pair[0] != 0 || pair[1] != 0) ? pair : nullptr;
    }

    // --- members ---
    AudioModuleLinks links;
    ListenerState listener;
    VoiceMuteList muteList;
    AudioOutput output;
    DovResource::THandle rootHandle;
    DovResource::THandle snapshotSets[kSnapshotSlots];
    AudioMixerChannelTable channelTable;
    ResourceAcquireList snapshotSetLoader;
    DovResource::THandle targetSnapshot;
    DovResource::THandle currentSnapshot;
    // Four equal lanes each, seconds.
    KoMathVPU::Vector4 blendElapsed = {};
    KoMathVPU::Vector4 blendDuration = {};
    BundleLoadList bundleLoader;
    ResourceAcquireList resourceLoader;
    uint32_t state = 1;
    const void* platformWindow = nullptr;
    uint32_t pendingSlot = 0;
    int32_t pendingNumber = -1;
    PauseFade pauseFade;
    uint32_t snapshotSetLoadInProgress = 0;
    uint8_t luxurySounds = 1;
    // Set once the missing root has been reported.
    uint8_t rootErrorLogged = 0;
    ModuleCommandBuffer* inbox = nullptr;
    ModuleHandle* handle = nullptr;

    Configuration configuration;
    SoundTuning soundTuning;
    SirenTuning sirenTuning;
    SpeechModulation speechModulation = kRadioSpeechModulation;
    const AudioSoundData* soundData = nullptr;
    uint32_t soundDataBytes = 0;
    // The listener words of a sound heard from the default listener.
    uint32_t defaultListener[2] = {};
    // The traffic vehicles' listener.
    uint32_t secondDefaultListener[2] = {};
    // What the camera views hear through: the chase and outside views the exterior set, the in-car
    // views the interior one.
    CameraAudioSets cameraAudioSets;
    // The race cars' single engine layer plays entry (race-car slot modulo the count).
    const uint32_t* raceCarEngineSounds = nullptr;
    uint32_t raceCarEngineSoundCount = 0;
    // The siren wobble depths of a light, medium and heavy car hit, and of a hit on the world.
    float vehicleImpactValues[3] = {};
    // What the race cars' hit sounds are tuned by.
    VehicleAudioValues vehicleAudio;
    float surfaceImpactValue = 0.0f;
    // How far the car sounds drift in a second.
    KoMathVPU::Vector4 soundDrift = {};
    // The environment data the race cars' listener reads; null until it is loaded.
    const AudioGlobalRecord* globalRecord = nullptr;
    // The global record in "SOUND/AUDIOGLOBAL.BNDL", asked for at the first prepare call and
    // named by globalRecord from the first update after it has loaded (or failed, leaving the
    // defaults).
    AudioGlobalData globalData;
    uint8_t globalDataTaken = 0;
    SoundPlaySettings raceCarPlaySettings;
    SoundPlaySettings trafficPlaySettings;
    uint32_t trafficVoiceSettings[2][2] = {};
    uint8_t soundEnabled = 1;

private:
    // The graph's voice records hand the mixer addresses in 32-bit cells (the stream packets among
    // them), so the graph lives in low memory.
    struct LowGraphDeleter
    {
        void operator()(AudioMixGraph* graph) const;
    };
    std::unique_ptr<AudioMixGraph, LowGraphDeleter> m_graph;

    void PollGlobalData();
    void ResetPauseFade() { pauseFade.Reset(); }
    void RefreshRoot();
    void ReleaseAudio();
};

// One tag per message: the kind.
using AudioInbox = ModuleCommandBufferStorage<32, 1024, true>;
