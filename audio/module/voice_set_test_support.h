#pragma once
// For the sound-making modules' tests: a voice set the audio module holds, as a registration
// would leave it, without building core voices. Its slots are free, so voices that start wait
// for their core voice and voices that stop end at the next pool update.
#include <cstdint>

#include "audio/audio_module.h"
#include "audio/module/voice_pool.h"
#include "audio/module/voice_sets.h"
#include "audio/voices/sample_voices.h"

inline VoiceSetRecord* HoldTestVoiceSet(AudioModule& audio, uint32_t id, uint32_t voices)
{
    AudioMixGraph& graph = audio.Graph();
    VoiceSetRecord* record = graph.FindVoiceSet(id);
    if (record == nullptr)
        record = graph.FindFreeVoiceSet();
    if (record == nullptr)
        return nullptr;
    record->Init();
    record->id = id;
    record->count = voices < VoiceSetRecord::kMaxVoices ? voices : VoiceSetRecord::kMaxVoices;
    return record;
}

inline void DropTestVoiceSet(AudioModule& audio, uint32_t id)
{
    if (VoiceSetRecord* record = audio.Graph().FindVoiceSet(id))
        record->Init();
}

// What the pool update does for a voice whose sound ended and whose core voice is free: it stops,
// ends and, unless reserved, gives its handle back.
inline void FinishTestVoice(SoundVoice& voice)
{
    voice.Stop();
    VoiceSlotRecord free;
    free.stream.Init();
    const VoiceMuteList none;
    voice.Update(free, none, false, 0.0f);
}

// Hands a test's voice array to a pool through its pointer list.
template <class V, size_t N>
void GiveTestVoices(VoicePool& pool, V (&voices)[N], SoundVoice* (&pointers)[N], bool distance = false)
{
    for (size_t i = 0; i < N; ++i)
        pointers[i] = &voices[i];
    pool.SetVoices(pointers, uint32_t(N), distance);
}

// The sound a voice plays, as its owner's 64-bit id (the entry word low).
inline uint64_t TestVoiceSoundId(const SoundVoice& voice)
{
    return uint64_t(voice.sound.offset) << 32 | voice.sound.entry.Raw();
}

// A sample voice that keeps the last level blend it was asked for.
class BlendRecordingVoice : public SampleVoice
{
public:
    void BlendLevel(float target, float t) override
    {
        levelTarget = target;
        blendRate = t;
        SampleVoice::BlendLevel(target, t);
    }
    float levelTarget = 0.0f;
    float blendRate = 0.0f;
};
inline float BlendTargetOf(const SoundVoice* voice) { return static_cast<const BlendRecordingVoice*>(voice)->levelTarget; }
inline float BlendRateOf(const SoundVoice* voice) { return static_cast<const BlendRecordingVoice*>(voice)->blendRate; }

// A voice that still plays or starts: not stopping, ended or idle.
inline bool StillSounds(const SoundVoice& voice)
{
    return voice.state >= SoundVoice::kStarting && voice.state < SoundVoice::kStopping;
}
