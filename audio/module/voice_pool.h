/*
 * Declares a pool whose callers hold plain numbers instead of voice pointers, so a number whose
 * voice has gone to another sound finds nothing. Setters then return 0, while stops and fades do
 * nothing. The pool borrows its voices and knows its voice set by id, which it looks up anew in
 * the graph passed to it.
 */
#pragma once
// The voices a sound-making module plays through, handed out by 24-bit handle. The audio module
// pairs each voice with a core voice of the pool's voice set every frame.
#include <cstdint>

#include "audio/voices/sound_voice.h"
#include "core/math/vector.h"

class AudioMixGraph;
struct VoiceSetRecord;

class alignas(16) VoicePool
{
public:
    // InitForBank, SetVoices, Release and Clear set the mode. BindToVoiceSet is the one method
    // that tests it; the loops elsewhere go by voiceCount.
    enum Mode : uint32_t
    {
        kCleared = 0,
        kBound = 1,
        kReady = 2,
        kReleased = 3,
    };

    void InitForBank(uint32_t id);
    void SetVoices(SoundVoice** voiceArray, uint32_t count, bool distance);
    void Release();
    // Changes the mode alone; voices and voiceCount stay as they are unless Release has run.
    void Clear() { mode = kCleared; }
    bool IsBankLoaded(const AudioMixGraph& module) const;
    bool AreAllVoicesIdle() const;
    void StopAll();
    void StopFinishedLoops();
    SoundVoice* FindVoice(uint32_t number) const;
    SoundVoice* TakeVoice();
    uint32_t Play(const DovResource::THandle& sound, const MixChannelAccessor& channel);
    uint32_t PlayCopy(const DovResource::THandle& sound, const MixChannelAccessor& channel)
    {
        return Play(sound, channel);
    }
    uint32_t PlayAlternate(const DovResource::THandle& sound, const MixChannelAccessor& channel);
    SoundVoice* ReserveVoice();
    void Stop(uint32_t number);
    void StartVoiceFadeOut(uint32_t number, float seconds);
    void StartVoiceFadeIn(uint32_t number, float seconds);
    uint32_t SetVoiceLevel(uint32_t number, float value);
    uint32_t BlendVoiceLevel(uint32_t number, float target, float t);
    uint32_t SetVoiceScalar(uint32_t number, float value);
    uint32_t SetVoiceTransform(uint32_t number, const KoMathVPU::Matrix44& matrix);
    uint32_t SetVoicePosition(uint32_t number, const KoMathVPU::Vector4& position);
    uint32_t SetVoiceVector(uint32_t number, const KoMathVPU::Vector4& vector);
    // Tells whether the number still belongs to a voice; the voice's state is not tested.
    bool IsVoicePlaying(uint32_t number) const { return FindVoice(number) != nullptr; }
    void BindToVoiceSet(CoreVoice* const* coreVoices, VoiceSetRecord& record, const ListenerState& listener,
                        const SnapshotBlend& blend, const BusChannelList* busLists, uint32_t busCount);
    void UpdateVoices(const AudioMixGraph& module, const VoiceMuteList& mute, const KoMathVPU::Vector4& listenerAt,
                      uint32_t audibleCount, bool paused);
    // Sets listenerPosition to zero. With an audibleCount of 0, a pool using distance priority
    // moves its ranked gains toward 0.5.
    void Update(const AudioMixGraph& module, const VoiceMuteList& mute, bool paused)
    {
        UpdateVoices(module, mute, KoMathVPU::Vector4{}, 0, paused);
    }

    uint32_t mode = kCleared;
    KoMathVPU::Vector4 listenerPosition = {};
    SoundVoice** voices = nullptr;
    uint32_t voiceCount = 0;
    // The last number given out; it is raised before use.
    uint32_t counter = 1;
    uint32_t voiceSetId = 0;
    uint8_t distancePriority = 0;

private:
    // 1 after calling f on the voice the number finds; 0 when none.
    template <class F> uint32_t WithVoice(uint32_t number, F f)
    {
        SoundVoice* voice = FindVoice(number);
        if (voice == nullptr)
            return 0;
        f(voice);
        return 1;
    }
};
