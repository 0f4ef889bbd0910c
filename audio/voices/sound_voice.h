#pragma once
// The game-side voice: what to play, where, how loud, a fade, and the state machine that follows
// its core voice. The classes differ in the chain their UpdateCoreVoice drives.
#include <cstdint>

#include "audio/module/listener_state.h"
#include "audio/module/mix_snapshot.h"
#include "audio/voices/stream_buffers.h"
#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

struct CoreVoice;
struct BusChannelList;


// One per core voice of a voice set: shared by the core voice's players and the game voice that
// owns it.
struct VoiceSlotRecord
{
    // The double buffer of a streamed voice set's voice.
    StreamBuffers stream;
    uint32_t batchStamp = 0;
    float playId = 0.0f;
    float readBack[2] = {};
    uint32_t ownerHandle = 0;
    uint8_t paused = 0;
    uint8_t finished = 0;
    // The bus input the voice's output Send was last routed to.
    void* busConnector = nullptr;

    bool IsOwnedBy(uint32_t handle) const { return ownerHandle == handle; }
    bool IsOwned() const { return ownerHandle != 0; }
};

// Handle word: bits 0..23 the number, bit 31 the valid bit; 0 no handle. A pool hands out plain
// numbers (bit 31 clear); a reserved voice starts at 0x80000000 and its owner's plays advance
// the number under the valid bit.
namespace SoundVoiceHandle
{
inline constexpr uint32_t kValid = 0x80000000u;
inline constexpr uint32_t kNumberMask = 0x00FFFFFFu;
inline constexpr uint32_t kReserved = 0x80000000u;
inline constexpr uint32_t Make(uint32_t number) { return (number & kNumberMask) | kValid; }
inline constexpr uint32_t Number(uint32_t word) { return word & kNumberMask; }
} // namespace SoundVoiceHandle

class SoundVoice
{
public:
    enum State : int32_t
    {
        kCleared = 0,
        kIdle = 1,
        kStarting = 3,
        kPrimed = 4,
        kReady = 5,
        kPlaying = 6,
        kPauseRequested = 7,
        kPaused = 8,
        kResumeRequested = 9,
        kStopping = 10,
        kDone = 11,
    };
    enum FadeMode : int32_t
    {
        kFadeNone = 0,
        kFadeIn = 1,
        kFadeOutStop = 2,
        kStopWhenFinished = 3,
    };

    SoundVoice() = default;
    virtual ~SoundVoice() = default;
    SoundVoice(const SoundVoice&) = delete;
    SoundVoice& operator=(const SoundVoice&) = delete;

    virtual bool SetHandle(uint32_t number);
    virtual void Update(VoiceSlotRecord& record, const VoiceMuteList& mute, bool pause, float dt);
    virtual bool ReleaseHandle();
    virtual void Play(const DovResource::THandle& sound, const MixChannelAccessor& channel);
    virtual void Prime(const DovResource::THandle& sound, const MixChannelAccessor& channel);
    virtual int32_t Stop();
    virtual void StopWhenFinished();
    virtual void SetLevel(float value);
    virtual void BlendLevel(float target, float t);
    virtual void SetPlayArgs(const MixChannelAccessor& channel);
    virtual void SetPitch(float value);
    virtual void SetTransform(const KoMathVPU::Matrix44& matrix);
    virtual void SetPosition(const KoMathVPU::Vector4& position);
    virtual void SetVelocity(const KoMathVPU::Vector4& velocity);
    virtual void UpdateCoreVoice(CoreVoice* coreVoice, VoiceSlotRecord& record, const ListenerState& listener,
                                 const SnapshotBlend& blend, const BusChannelList* busLists, uint32_t busCount);
    virtual void ResetParameters();

    // Parameters reset, idle, no handle, channel values and read-back cleared.
    void Reset();
    // A stopped voice whose handle goes back to the pool.
    static void StopAndRelease(SoundVoice* voice);

    uint32_t GetHandle() const { return handle; }
    bool IsActive() const { return state >= kStarting && state <= kStopping; }
    bool IsInactive() const { return !IsActive(); }
    bool IsFadingOutAndPlaying() const { return fadeMode == kFadeOutStop && state == kPlaying; }
    void Start() { state = kStarting; }
    void ClearState() { state = kCleared; }
    const KoMathVPU::Vector4& Position() const { return transform.rows[3]; }
    void BlendPoolGain(float target, float t) { poolGain += (target - poolGain) * t; }

    DovResource::THandle sound;
    MixChannelAccessor channel;
    KoMathVPU::Matrix44 transform = {};
    KoMathVPU::Vector4 velocity = {};
    float readBack[2] = {};
    float level = 1.0f;
    float poolGain = 1.0f;
    float pitch = 1.0f;
    float muteGain = 1.0f;
    float fadeGain = 1.0f;
    float fadeDuration = 0.0f;
    float fadeTimeLeft = 0.0f;
    int32_t state = kIdle;
    int32_t fadeMode = kFadeNone;
    uint32_t handle = 0;
    // Channel values A, B, C and the values their blends started from.
    float channelValues[3] = {};
    float channelStart[3] = {};
};

// A sound as the owners' data names it: the entry word and the offset of its handle, or one
// 64-bit id holding both (the entry word low).
inline DovResource::THandle SoundHandleFromWords(uint32_t entryWord, uint32_t offset)
{
    DovResource::THandle handle;
    handle.entry.SetRaw(entryWord);
    handle.offset = offset;
    return handle;
}
inline DovResource::THandle SoundHandleFromId(uint64_t id) { return SoundHandleFromWords(uint32_t(id), uint32_t(id >> 32)); }

// Degrees in (−180, 180] from a to b about the unit axis n, both projected onto n's plane.
float SignedAngleAroundAxis(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b, const KoMathVPU::Vector4& n);
