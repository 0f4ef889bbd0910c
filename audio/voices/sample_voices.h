#pragma once
// The voice classes of the sample-player, engine, submix and reverb chains. Each drives one
// chain of plug-ins of its voice-set type from the voice's state, channel values and position.
#include <cstdint>

#include "audio/module/mix_core.h"
#include "audio/module/voice_channel.h"
#include "audio/voices/sound_voice.h"

// The words of a sound entry: 0 data, 1 the player's second argument, 2 a file name, 4 the
// gain, 6 the in-memory stream size, 8 the stream kind.
struct SoundEntryView
{
    static constexpr uint32_t kBytes = 36;
    const uint8_t* data = nullptr;

    explicit SoundEntryView(const DovResource::THandle& handle);
    bool IsValid() const { return data != nullptr; }
    uint32_t Word(uint32_t i) const;
    float Float(uint32_t i) const;
};

// What every chain voice shares: the core, the entry and the pause of its chain.
class ChainVoice : public SoundVoice
{
public:
    // The two "HighQualFilters" flags of the sound settings: 1 lets the low-pass follow distance.
    static inline uint8_t s_highQualityFilters[2] = {0, 0};

protected:
    static MixCore* Core() { return MixCore::Instance(); }
    float EntryGain() const;
    // Pause on or off on the chain's Pause plug-in, with the record's flag.
    static void SetPaused(CoreVoice* voice, uint32_t pausePlugIn, VoiceSlotRecord& record, bool on);
    // The product of the voice's gains the sample chains apply.
    float SampleGain() const;
    // Player events 1 (stop) and 5 (play) with the entry's first two words; keeps the play id.
    void StartPlayer(CoreVoice* voice, VoiceSlotRecord& record) const;
    // Keeps the record owned while the player answers 0.0 for the play id; reads back 1 and 2.
    void FollowPlayer(CoreVoice* voice, VoiceSlotRecord& record) const;
};

// Types 0 (with the phaser), 1 and 2.
class SampleVoice : public ChainVoice
{
public:
    explicit SampleVoice(bool withPhaser = false) : m_phaser(withPhaser) {}
    void UpdateCoreVoice(CoreVoice* coreVoice, VoiceSlotRecord& record, const ListenerState& listener,
                         const SnapshotBlend& blend, const BusChannelList* busLists, uint32_t busCount) override;
    void ResetParameters() override;

    float phaserRate = 0.0f;
    float phaserCentre = 3000.0f;
    float phaserMix = 0.0f;
    float phaserDepth = 1.0f;

private:
    bool m_phaser;
};

// Type 4: the user interface's sounds, gain and pan from the channel, no position.
class UiSampleVoice : public ChainVoice
{
public:
    void UpdateCoreVoice(CoreVoice* coreVoice, VoiceSlotRecord& record, const ListenerState& listener,
                         const SnapshotBlend& blend, const BusChannelList* busLists, uint32_t busCount) override;
    void ResetParameters() override;
    void StopWhenFinished() override;
    void SetTransform(const KoMathVPU::Matrix44&) override {}
    void SetVelocity(const KoMathVPU::Vector4&) override {}

    float unused[2] = {};
    float pannerValue = 1.0f;
};

// Type 5: the engines, fed rpm and jitter by their owner every frame.
class EngineVoice : public ChainVoice
{
public:
    void Play(const DovResource::THandle& sound, const MixChannelAccessor& channel) override;
    void UpdateCoreVoice(CoreVoice* coreVoice, VoiceSlotRecord& record, const ListenerState& listener,
                         const SnapshotBlend& blend, const BusChannelList* busLists, uint32_t busCount) override;
    void ResetParameters() override;

    float highestRpm = 8000.0f;
    float lowestRpm = 1000.0f;
    float rpm = 1000.0f;
    float jitter = 5.0f;
    void* sendTargets[2] = {};

private:
    void CopyRpmRange();
};

// Types 7 (delay line), 8 (distortion), 9 (equaliser) and 10 (engine submix): a SubMix fed by
// other voices; the class's values go one to one into the chain's plug-ins.
class SubmixVoice : public ChainVoice
{
public:
    enum Kind : uint8_t
    {
        kDelayLine = 7,
        kDistortion = 8,
        kEqualiser = 9,
        kEngineSubmix = 10,
    };
    static constexpr uint32_t kValues = 10;

    explicit SubmixVoice(Kind kind) : m_kind(kind) { ResetParameters(); }
    void UpdateCoreVoice(CoreVoice* coreVoice, VoiceSlotRecord& record, const ListenerState& listener,
                         const SnapshotBlend& blend, const BusChannelList* busLists, uint32_t busCount) override;
    void ResetParameters() override;
    // Clears the source, then the base reset.
    void ResetSubmix();
    Kind GetKind() const { return m_kind; }

    // By kind, in chain order:
    // 7: low-pass cutoff, high-pass cutoff, delay value;
    // 8: drive, curve, low-pass cutoff, peaking frequency, gain, Q;
    // 9: low-pass cutoff, low-pass attribute 1, peaking frequency, gain, Q;
    // 10: peaking gain, Q, frequency, low-pass cutoff, band-pass frequencies (two), pan, send
    //     level, drive, curve.
    float values[kValues] = {};
    void* sendTarget = nullptr;
    void* extraTargets[2] = {};
    // The SubMix's input, which the voices routed into this one send to; taken at the start.
    void* source = nullptr;

private:
    Kind m_kind;
};

// Type 13: the impulse-response reverb, its levels set by the race cars every frame.
class ReverbVoice : public ChainVoice
{
public:
    ReverbVoice() { ResetParameters(); }
    // The pair of responses its owner chose: the first is played, the second kept with it.
    void SetImpulseResponses(const DovResource::THandle& first, const DovResource::THandle& second,
                             const MixChannelAccessor& channelAccessor)
    {
        Play(first, channelAccessor);
        secondResponse = second;
    }
    void Update(VoiceSlotRecord& record, const VoiceMuteList& mute, bool pause, float dt) override;
    void UpdateCoreVoice(CoreVoice* coreVoice, VoiceSlotRecord& record, const ListenerState& listener,
                         const SnapshotBlend& blend, const BusChannelList* busLists, uint32_t busCount) override;
    void ResetParameters() override;

    // The blend's extra value the audio module reads.
    float blendValue = 0.0f;
    float sendLevel = 1.0f;
    float gain = 1.0f;
    float lowShelf[2] = {100.0f, 1.0f};
    float highShelf[2] = {8000.0f, 1.0f};
    void* sendTarget = nullptr;
    DovResource::THandle secondResponse;
};
