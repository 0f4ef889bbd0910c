#pragma once
// The UI's sounds: seven channel groups (voice pools of the game audio module), sixteen sound
// emitters, the one stream slot that lends the 1 MB stream buffer to the current gameplay stream
// or movie audio, and the noise that drives speech modulation. Main thread only.
#include <cstdint>

#include "audio/audio_module.h"
#include "audio/module/voice_pool.h"
#include "audio/voices/stream_voices.h"
#include "core/math/shake_random.h"
#include "resource/loader/request_lists.h"
#include "ui/runtime/ui_sound_emitter.h"

class ModuleCommandBuffer;
struct EntityIdBlock;
struct ModuleHandle;

// The stream buffers the resource module lends the UI: one of 1 MB for the stream slot, two of
// 512 KB for the speech and music voices, each with its stream record.
struct UIAudioBuffers
{
    static constexpr uint32_t kStreamBytes = 0x100000;
    static constexpr uint32_t kVoiceStreamBytes = 0x80000;

    uint8_t* stream = nullptr;
    uint32_t streamRecord = 0;
    uint8_t* speech = nullptr;
    uint32_t speechRecord = 0;
    uint8_t* music = nullptr;
    uint32_t musicRecord = 0;
};

// What one UI audio update reads of the rest of the game.
struct UIAudioFrame
{
    const AudioModule* audio = nullptr;
    const void* listeners = nullptr;
    bool clockStopped = false;
    // The game logic's pause-sound flag.
    bool pauseSound = false;
    float gameStep = 0.0f;
    float gameScale = 1.0f;
    uint32_t language = 0;
    bool moviePause = false;
    bool musicIdle = false;
    // The audio module's current speech modulation record.
    SpeechModulation modulation;
};

class UIAudio
{
public:
    static constexpr uint32_t kEmitters = 16;
    static constexpr uint32_t kGroups = 7;
    enum Group : int32_t
    {
        UISounds = 0,
        UIPositionalSounds = 1,
        Speech = 2,
        Music = 3,
        UIPause = 4,
        GameplayStream = 5,
        Movie = 6,
    };
    // UIAudio states.
    static constexpr uint32_t kWaitingForBanks = 0;
    static constexpr uint32_t kReady = 1;
    static constexpr uint32_t kRequestsOut = 2;
    static constexpr uint32_t kShutDown = 3;
    // PlaySound's failures.
    static constexpr int32_t kNoSoundId = -1;
    static constexpr int32_t kOutranked = -2;
    static constexpr int32_t kGroupTaken = -3;
    static constexpr int32_t kMovieAudioPlays = -4;
    static constexpr int32_t kNoFreeEmitter = -5;
    static constexpr int32_t kBadGroup = -1;
    // The sound the pause-sound flag stops, by the low word of its id.
    static constexpr uint32_t kPauseStoppedSoundLow = 579715;
    static constexpr uint32_t kVariantModulus = 101080;
    static constexpr uint32_t kSoundType = 9;
    static constexpr uint32_t kSpeechRetryType = 4;
    static constexpr uint32_t kUISoundRetryType = 1;
    // The audio module's channel table entry of the "UI" channel.
    static constexpr uint32_t kUIChannelEntry = 282;
    // The mixer's "Music_UI" channel, the music group's.
    static constexpr uint32_t kMusicChannelEntry = 277;
    // The mixer's "Speech" channel, the speech group's.
    static constexpr uint32_t kSpeechChannelEntry = 302;

    struct GroupInfo
    {
        const char* name;
        uint32_t poolId;
        uint32_t voices;
        uint32_t voiceType;
        uint32_t playerFlag;
    };
    static const GroupInfo kGroupTable[kGroups];

    UIAudio();
    UIAudio(const UIAudio&) = delete;
    UIAudio& operator=(const UIAudio&) = delete;

    // The construction step's entity ids: a block of 16, one per emitter.
    bool TakeEntityIds();
    // Takes the stream buffers, registers the seven voice sets with the audio module and gives
    // each pool its voices. True; skipped when the pools already have their voices.
    bool Prepare(const UIAudioBuffers& buffers, ModuleCommandBuffer* audioInbox);
    // An emitter handle (>= 0) or a negative code.
    int32_t PlaySound(uint64_t soundId, int32_t group, bool unique, const DovResource::THandle& bank,
                      const KoMathVPU::Vector4& position, float level, int32_t priority, int32_t variant,
                      uint8_t flags);
    void StopSound(uint32_t handle, float fadeTime, bool immediate);
    void SetSoundLevel(uint32_t handle, float level);
    void SetSoundTransform(uint32_t handle, const KoMathVPU::Matrix44& transform);
    void ClearSoundFlags(uint32_t handle, uint8_t mask);
    bool IsCuedVoiceReady(uint32_t handle) const;
    void StartCued(uint32_t handle);
    bool IsHandleInUse(uint32_t handle) const;
    bool IsGroupActive(int32_t group) const;
    void Update(const UIAudioFrame& frame);
    bool Shutdown(ModuleCommandBuffer* audioInbox);
    void Release();

    VoicePool& GetPool(uint32_t group) { return groups[group < kGroups ? group : 0]; }
    UISoundEmitter* FindEmitter(uint32_t handle);
    const UISoundEmitter* FindEmitter(uint32_t handle) const;

    uint32_t streamSlotState = 0;
    uint32_t state = kWaitingForBanks;
    UISoundEmitter emitters[kEmitters];
    VoicePool groups[kGroups];
    DovResource::THandle groupBanks[kGroups];
    EntityIdBlock* idBlock = nullptr;
    UiSampleVoice pauseVoices[2];
    UiSampleVoice soundVoices[8];
    SampleVoice positionalVoices[4]{SampleVoice(true), SampleVoice(true), SampleVoice(true), SampleVoice(true)};
    // Gameplay stream, speech, music, movie: the gain of each chain has 8, 1, 2 and 8 channels.
    FileStreamVoice streamVoices[4]{FileStreamVoice(8), FileStreamVoice(1), FileStreamVoice(2), FileStreamVoice(8)};
    // The pools' voice lists: pause, sounds, positional, then the four streams.
    SoundVoice* voicePointers[18] = {};
    UIAudioBuffers buffers;
    UISoundEmitter* currentStream = nullptr;
    UISoundEmitter* pendingStream = nullptr;
    ResourceAcquireList requests;
    uint32_t variantCounter = 0;
    ShakeRandom noise;
    // Requests added during the current update.
    uint32_t addedRequests = 0;

private:
    SoundVoice* VoiceOf(const UISoundEmitter& e);
    void Fill(UISoundEmitter& e, uint64_t soundId, int32_t group, const DovResource::THandle& bank,
              const KoMathVPU::Vector4& position, float level, int32_t priority, int32_t variant, uint8_t flags);
    void HandToStreamSlot(UISoundEmitter& e);
    void StepStreamSlot();
    void StopImmediately(UISoundEmitter& e);
    void AddRequest(UISoundEmitter& e, uint32_t idLow, uint32_t idHigh, uint32_t type);
    void StepEmitter(UISoundEmitter& e, const UIAudioFrame& frame, const DovResource::THandle& bankHandle, bool open);
    bool PickSpeechLine(UISoundEmitter& e, uint32_t language);
    void PlayCompanion(UISoundEmitter& e);
    void Play(UISoundEmitter& e, const DovResource::THandle& bankHandle);
    void SetPauseFlags(const UIAudioFrame& frame, bool clockStopped);
    // The groups' default banks, once the audio module's banks are loaded: the mixer channel
    // each group's voices play on, from the module's channel table.
    void CopyGroupBanks(const AudioModule& audio);
};
