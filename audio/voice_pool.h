#pragma once
#include <cstdint>

#include "audio/audio_module.h"
#include "audio/module/mix_snapshot.h"
#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

namespace LeastAudio
{

// One sound voice of a pool; its state word is 3 to 9 while it sounds. A started voice holds
// the sound object the mixer plays it through. What the parameters mean inside the mixer is the
// mixer's; the voice keeps what the game code gives it and notes its calls, so the sound models
// can be checked against it.
struct SoundVoice
{
    static constexpr uint32_t kStateStarted = 3;
    static constexpr uint32_t kPlaying = kStateStarted;
    static constexpr uint32_t kParameters = 8;
    static constexpr uint32_t kScalars = 12;
    static constexpr uint32_t kDspDefaults = 10;

    uint32_t state = 0;
    void* soundObject = nullptr;

    // The voice as a pool hands it out: silent, nothing bound. The pool's handle and the call
    // counts stay, so a voice given back and taken again is still told apart.
    void Reset()
    {
        state = 0;
        soundObject = nullptr;
        level = 0.0f;
        levelTarget = 0.0f;
        blendRate = 0.0f;
        fadeOutTime = 0.0f;
        fadeInTime = 0.0f;
        pitch = 1.0f;
        progress = 0.0f;
        playPosition = 0.0f;
        length = 0.0f;
        fadeMode = 0;
        bus = {};
    }
    bool IsActive() const { return state >= 3 && state < 10; }
    bool HasSoundObject() const { return soundObject != nullptr; }
    void Stop()
    {
        state = 0;
        ++stops;
    }
    // A sample pair with the two play arguments.
    void Play(uint32_t sampleA, uint32_t sampleB, uint32_t argument0, uint32_t argument1)
    {
        samplePair[0] = sampleA;
        samplePair[1] = sampleB;
        playArgs[0] = argument0;
        playArgs[1] = argument1;
        lastSound = uint64_t(sampleB) << 32 | sampleA;
        state = kPlaying;
        fadeOutTime = 0.0f;
        fadeMode = 0;
        playPosition = 0.0f;
        progress = 0.0f;
        ++plays;
    }
    // A sound named by one 64-bit id (the pair's two words, low first), no play arguments.
    void Play(uint64_t sound) { Play(uint32_t(sound), uint32_t(sound >> 32), 0, 0); }
    void SetLevel(float value)
    {
        level = value;
        levelTarget = value;
    }
    // The level moves toward target at rate; the mixer steps it.
    void BlendLevel(float target, float rate)
    {
        levelTarget = target;
        blendRate = rate;
    }
    // Playback rate relative to the sample's own.
    void SetPitch(float value) { pitch = value; }
    void SetPlayArgs(uint32_t argument0, uint32_t argument1)
    {
        playArgs[0] = argument0;
        playArgs[1] = argument1;
    }
    // Scalar slot `slot`; the engine code uses slot 10 as the voice's second scalar.
    void SetScalar(uint32_t slot, float value)
    {
        if (slot < kScalars)
            scalars[slot] = value;
    }
    void SetTransform(const KoMathVPU::Matrix44& pose)
    {
        transform = pose;
        position = pose.rows[3];
    }
    void SetPosition(const KoMathVPU::Vector4& p) { position = p; }
    void SetVelocity(const KoMathVPU::Vector4& v) { velocity = v; }
    // Four floats the voice follows; the engine voices take a velocity here.
    void SetVector(const KoMathVPU::Vector4& v) { velocity = v; }
    // Which processing voices this voice is routed through.
    void SetRoutingA(SoundVoice* voice) { routingA = voice; }
    void SetRoutingB(SoundVoice* voice) { routingB = voice; }
    // The playable range of the bound sample (set when a sample is bound).
    float GetRangeLow() const { return rangeLow; }
    float GetRangeHigh() const { return rangeHigh; }
    // A processing voice's defaults.
    void ResetDspDefaults()
    {
        static constexpr float kDefaults[kDspDefaults] = {1.0f,      3.0f, 96000.0f, 96000.0f, 192000.0f,
                                                          192000.0f, 0.0f, 0.0f,     1e-5f,    0.0f};
        for (uint32_t i = 0; i < kDspDefaults; ++i)
            dspDefaults[i] = kDefaults[i];
    }
    // The impulse-response reverb voice's pair: both responses kept, the voice starting, the two
    // words as its play arguments.
    void SetImpulseResponses(const DovResource::THandle& first, const DovResource::THandle& second,
                             uint32_t word0, uint32_t word1)
    {
        impulseResponses[0] = first;
        impulseResponses[1] = second;
        state = kStateStarted;
        SetPlayArgs(word0, word1);
    }
    // Parameter n counted from 1, as the sound code names them.
    float& Parameter(uint32_t n) { return parameters[n - 1]; }
    float Parameter(uint32_t n) const { return parameters[n - 1]; }

    // Parameter fields after the voice header; a submix voice calls them its controls.
    float parameters[kParameters] = {};
    uint8_t mode = 0;
    SoundVoice* routingA = nullptr;
    SoundVoice* routingB = nullptr;
    float rangeLow = 0.0f;
    float rangeHigh = 0.0f;
    float level = 0.0f;
    float levelTarget = 0.0f;
    float blendRate = 0.0f;
    float fadeOutTime = 0.0f;
    float fadeInTime = 0.0f;
    float pitch = 1.0f;
    // How far through its sample the voice has played, 0 to 1 (the mixer's).
    float progress = 0.0f;
    // Seconds played so far and the sample's length in seconds, 0 while unknown (the mixer's).
    float playPosition = 0.0f;
    float length = 0.0f;
    // 2 while the voice fades out to its end.
    uint8_t fadeMode = 0;
    uint32_t samplePair[2] = {};
    uint32_t playArgs[2] = {};
    DovResource::THandle impulseResponses[2];
    float scalars[kScalars] = {};
    float dspDefaults[kDspDefaults] = {};
    // A processing voice feeds this submix voice.
    SoundVoice* submix = nullptr;
    // The mixer bus the voice plays on; the null handle when none was given.
    MixChannelAccessor bus;
    // 24-bit handle the pool gave the voice when it last played it; 0 none.
    uint32_t handle = 0;
    // Play order within the pool; the smallest is the oldest.
    uint32_t startSerial = 0;

    uint64_t lastSound = 0;
    uint32_t stops = 0;
    uint32_t plays = 0;
    KoMathVPU::Matrix44 transform = {};
    KoMathVPU::Vector4 position = {0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 velocity = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Least version of a voice pool: the bank it plays from, its voices and the reservations made
// on it. The bank counts as loaded once the audio module runs, or when a test sets `bankLoaded`.
// `deferSoundObjects`: 0 a started voice has its sound object at once, 1 at the pool's next
// update, 2 never.
class VoicePool
{
public:
    // Mode 2: the pool has its voices.
    static constexpr uint32_t kModeWithVoices = 2;

    void InitForBank(uint32_t bank)
    {
        bankId = bank;
        mode = 0;
        voices = nullptr;
        voiceCount = 0;
        reservedCount = 0;
    }
    void SetVoices(SoundVoice* voiceArray, uint32_t count, uint8_t voiceFlag)
    {
        voices = voiceArray;
        voiceCount = voiceArray != nullptr ? count : 0;
        flag = voiceFlag;
        mode = kModeWithVoices;
    }
    bool HasVoices() const { return mode == kModeWithVoices; }
    bool IsBankLoaded(const AudioModule* audio) const
    {
        return bankLoaded == 1 || (bankLoaded == 0 && audio != nullptr && audio->IsRunning());
    }
    bool AreAllVoicesIdle() const
    {
        for (uint32_t i = 0; i < voiceCount; ++i)
            if (voices[i].IsActive())
                return false;
        return true;
    }
    void StopAll()
    {
        ++stopAllCalls;
        for (uint32_t i = 0; i < voiceCount; ++i)
            voices[i].Reset();
    }
    // The next voice not reserved yet, or null.
    SoundVoice* ReserveVoice()
    {
        if (reservedCount >= voiceCount)
            return nullptr;
        return &voices[reservedCount++];
    }
    // A voice of the pool going back: it stops and is no longer reserved.
    void ReleaseVoice(SoundVoice* voice)
    {
        if (voice == nullptr)
            return;
        voice->Reset();
        ++releaseCalls;
    }
    // Voice start (state 3). The mixer hands the voice its sound object at once, or at the next
    // update while `deferSoundObjects` is set.
    void StartVoice(SoundVoice* voice)
    {
        if (voice == nullptr)
            return;
        voice->state = SoundVoice::kStateStarted;
        if (deferSoundObjects == 0)
            voice->soundObject = SoundObjectStandIn();
    }
    void Update(const AudioModule* audio, const void* listeners, bool clockStopped)
    {
        (void)audio;
        (void)listeners;
        lastClockStopped = clockStopped ? 1 : 0;
        ++updateCalls;
        HandOutSoundObjects();
    }
    // The update of a pool whose voices follow one vector (a submix's position), with an integer
    // setting of the current configuration.
    void UpdateVoices(const KoMathVPU::Vector4& vector, int32_t setting = 0)
    {
        lastVector = vector;
        lastSetting = setting;
        ++updateCalls;
        HandOutSoundObjects();
    }

    // A distortion or equaliser voice feeding a submix voice.
    static void RouteIntoSubmix(SoundVoice* voice, SoundVoice* submixVoice)
    {
        if (voice != nullptr)
            voice->submix = submixVoice;
    }

    // The sample pair on a free voice, else on the one that started longest ago; the voices
    // reserved for fixed roles are not taken. The voice's 24-bit handle (never 0), or 0 when the
    // pool has no voice to give.
    uint32_t Play(uint32_t sampleA, uint32_t sampleB, uint32_t argument0, uint32_t argument1)
    {
        SoundVoice* chosen = nullptr;
        for (uint32_t i = reservedCount; i < voiceCount; ++i)
        {
            SoundVoice& v = voices[i];
            if (!v.IsActive())
            {
                chosen = &v;
                break;
            }
            if (chosen == nullptr || int32_t(v.startSerial - chosen->startSerial) < 0)
                chosen = &v;
        }
        if (chosen == nullptr)
            return 0;
        chosen->Reset();
        chosen->Play(sampleA, sampleB, argument0, argument1);
        chosen->soundObject = deferSoundObjects == 0 ? SoundObjectStandIn() : nullptr;
        chosen->startSerial = ++m_serial;
        const uint32_t index = uint32_t(chosen - voices);
        // Index in the low byte, a play count above it, so a stale handle no longer matches.
        m_handleCount = (m_handleCount + 1) & 0xFFFF;
        if (m_handleCount == 0)
            m_handleCount = 1;
        chosen->handle = (m_handleCount << 8 | (index & 0xFF)) & 0xFFFFFF;
        ++playCalls;
        return chosen->handle;
    }
    // The same on a mixer bus (its two-word handle; the null handle plays unrouted): the voice
    // keeps the bus it plays on.
    uint32_t Play(uint32_t sampleA, uint32_t sampleB, const MixChannelAccessor& bus)
    {
        const uint32_t handle = Play(sampleA, sampleB, 0, 0);
        if (SoundVoice* v = FindVoice(handle))
            v->bus = bus;
        return handle;
    }
    // The sounding voice that handle names; null for 0, an unknown handle or a voice that ended.
    SoundVoice* FindVoice(uint32_t handle) const
    {
        if (handle == 0 || voices == nullptr)
            return nullptr;
        const uint32_t index = handle & 0xFF;
        if (index >= voiceCount)
            return nullptr;
        SoundVoice& v = voices[index];
        return v.handle == handle && v.IsActive() ? &v : nullptr;
    }
    void Stop(uint32_t handle)
    {
        if (SoundVoice* v = FindVoice(handle))
            v->Stop();
    }
    void SetVoiceLevel(uint32_t handle, float level)
    {
        if (SoundVoice* v = FindVoice(handle))
            v->SetLevel(level);
    }
    void SetVoiceTransform(uint32_t handle, const KoMathVPU::Matrix44& pose)
    {
        if (SoundVoice* v = FindVoice(handle))
            v->SetTransform(pose);
    }
    void SetVoicePosition(uint32_t handle, const KoMathVPU::Vector4& position)
    {
        if (SoundVoice* v = FindVoice(handle))
            v->SetPosition(position);
    }
    void SetVoiceVector(uint32_t handle, const KoMathVPU::Vector4& vector)
    {
        if (SoundVoice* v = FindVoice(handle))
            v->SetVector(vector);
    }
    void SetVoicePitch(uint32_t handle, float pitch)
    {
        if (SoundVoice* v = FindVoice(handle))
            v->SetPitch(pitch);
    }
    // The voice rises from silence to its level over seconds (the mixer's work).
    void StartVoiceFadeIn(uint32_t handle, float seconds)
    {
        if (SoundVoice* v = FindVoice(handle))
            v->fadeInTime = seconds;
    }
    // The voice fades out over seconds and then ends (the mixer's work).
    void StartVoiceFadeOut(uint32_t handle, float seconds)
    {
        if (SoundVoice* v = FindVoice(handle))
        {
            v->fadeOutTime = seconds;
            v->fadeMode = 2;
        }
    }
    void BlendVoiceLevel(uint32_t handle, float target, float factor)
    {
        if (SoundVoice* v = FindVoice(handle))
            v->BlendLevel(target, factor);
    }
    // A voice's one scalar is its playback rate.
    void SetVoiceScalar(uint32_t handle, float value) { SetVoicePitch(handle, value); }

    uint32_t bankId = 0;
    uint32_t mode = 0;
    SoundVoice* voices = nullptr;
    uint32_t voiceCount = 0;
    uint32_t reservedCount = 0;
    uint8_t flag = 0;
    // 0: follows the audio module; 1: loaded; 2: held back.
    uint8_t bankLoaded = 0;
    uint8_t lastClockStopped = 0;
    uint8_t deferSoundObjects = 0;
    uint32_t stopAllCalls = 0;
    uint32_t updateCalls = 0;
    uint32_t releaseCalls = 0;
    uint32_t playCalls = 0;
    int32_t lastSetting = 0;
    KoMathVPU::Vector4 lastVector = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    uint32_t m_serial = 0;
    uint32_t m_handleCount = 0;

    static void* SoundObjectStandIn()
    {
        static uint32_t object;
        return &object;
    }
    void HandOutSoundObjects()
    {
        if (deferSoundObjects > 1)
            return;
        for (uint32_t i = 0; i < voiceCount; ++i)
            if (voices[i].IsActive() && voices[i].soundObject == nullptr)
                voices[i].soundObject = SoundObjectStandIn();
    }
};
} // namespace LeastAudio
using LeastAudio::SoundVoice;
using LeastAudio::VoicePool;
