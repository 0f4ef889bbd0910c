#include "audio/voices/sample_voices.h"

#include <cmath>
#include <cstring>

#include "audio/module/mixer_bus.h"
#include "audio/plugins/reverb_ir.h"
#include "audio/plugins/snd_player.h"

namespace
{
constexpr uint32_t kPlayEvent = 5;
constexpr uint32_t kStopEvent = 1;
constexpr uint32_t kQueryEvent = 2;

AttributeValue EntryPointer(uint32_t word)
{
    AttributeValue v;
    v.low = word;
    v.high = AttributeValue::kPointerTag;
    return v;
}

// The bytes from an entry word's address to the end of the bank block the entry lies in; 0 when
// the word is 0 or points outside that block (the bank's fix-up keeps its words inside it).
uint32_t BytesInBlock(const DovResource::THandle& sound, uint32_t word)
{
    const uint8_t* data = sound.GetData();
    if (data == nullptr || word == 0)
        return 0;
    const uintptr_t base = uintptr_t(data) - sound.offset;
    const uintptr_t end = base + sound.entry->size[MAIN];
    return word >= base && word < end ? uint32_t(end - word) : 0;
}
} // namespace

SoundEntryView::SoundEntryView(const DovResource::THandle& handle)
{
    if (handle.GetBytes() >= kBytes)
        data = handle.GetData();
}

uint32_t SoundEntryView::Word(uint32_t i) const
{
    if (data == nullptr || i >= kBytes / 4)
        return 0;
    uint32_t w;
    std::memcpy(&w, data + 4 * i, 4);
    return w;
}

float SoundEntryView::Float(uint32_t i) const
{
    const uint32_t w = Word(i);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

float ChainVoice::EntryGain() const { return SoundEntryView(sound).Float(4); }

void ChainVoice::SetPaused(CoreVoice* voice, uint32_t pausePlugIn, VoiceSlotRecord& record, bool on)
{
    const float value = on ? 1.0f : 0.0f;
    Core()->PostCommand(voice, pausePlugIn, CoreCommand::Pause, &value, 1);
    record.paused = on ? 1 : 0;
}

float ChainVoice::SampleGain() const
{
    return EntryGain() * channelValues[0] * muteGain * fadeGain * poolGain * level;
}

void ChainVoice::StartPlayer(CoreVoice* voice, VoiceSlotRecord& record) const
{
    MixCore& core = *Core();
    AttributeValue values[MixCore::kMaxGroupValues] = {};
    core.GetDefaults(voice, 0, kStopEvent, values);
    core.OnEvent(voice, 0, kStopEvent, values);
    // The player keeps its own start time (now) and file offset; the entry's sound data goes in as
    // its RAM data, bounded by the bank block it lies in, and the second word as its seek table.
    using ko::audio::core::SndPlayer1;
    AttributeValue play[MixCore::kMaxGroupValues] = {};
    core.GetDefaults(voice, 0, kPlayEvent, play);
    const SoundEntryView entry(sound);
    const uint32_t data = entry.Word(0), second = entry.Word(1);
    const uint32_t dataBytes = BytesInBlock(sound, data), secondBytes = BytesInBlock(sound, second);
    play[SndPlayer1::kPlayRamData] = EntryPointer(dataBytes != 0 ? data : 0);
    play[SndPlayer1::kPlayRamDataSize] = AttributeValue::FromUnsigned(dataBytes);
    play[SndPlayer1::kPlaySeekTable] = EntryPointer(secondBytes != 0 ? second : 0);
    play[SndPlayer1::kPlaySeekTableSize] = AttributeValue::FromUnsigned(secondBytes);
    core.OnEvent(voice, 0, kPlayEvent, play);
    record.playId = play[SndPlayer1::kPlayRequestHandle].AsFloat();
}

void ChainVoice::FollowPlayer(CoreVoice* voice, VoiceSlotRecord& record) const
{
    MixCore& core = *Core();
    AttributeValue query[MixCore::kMaxGroupValues] = {};
    core.GetDefaults(voice, 0, kQueryEvent, query);
    query[0] = AttributeValue::FromFloat(record.playId);
    core.OnEvent(voice, 0, kQueryEvent, query);
    record.ownerHandle = query[1].AsFloat() == 0.0f ? handle : 0;
    record.readBack[0] = core.GetAttribute(voice, 0, 1);
    record.readBack[1] = core.GetAttribute(voice, 0, 2);
}

// ---- types 0, 1 and 2 ----------------------------------------------------------------------

void SampleVoice::ResetParameters()
{
    ChainVoice::ResetParameters();
    phaserRate = 0.0f;
    phaserCentre = 3000.0f;
    phaserMix = 0.0f;
    phaserDepth = 1.0f;
}

void SampleVoice::UpdateCoreVoice(CoreVoice* coreVoice, VoiceSlotRecord& record, const ListenerState& listener,
                                  const SnapshotBlend& blend, const BusChannelList* busLists, uint32_t busCount)
{
    MixCore* core = Core();
    if (core == nullptr || coreVoice == nullptr)
        return;
    // Type 0: low-pass 4, phaser 5, panner 6, reverb send 8; types 1 and 2: reverb send 5,
    // panner 6; both route send 7 to the bus.
    const uint32_t panner = 6, output = 7, reverb = m_phaser ? 8 : 5, lowPass = 4;
    switch (state)
    {
    case kStarting:
        VoiceChannel::RouteSend(*core, *this, record, coreVoice, output, blend.snapshot, busLists, busCount);
        StartPlayer(coreVoice, record);
        core->SetAttribute(coreVoice, panner, 2, 1.0f);
        core->SetAttribute(coreVoice, lowPass, 1, 1.0f);
        record.ownerHandle = handle;
        [[fallthrough]];
    case kPlaying:
    {
        VoiceChannel channelState;
        channelState.Blend(blend, *this);
        PositionalValues p;
        VoiceChannel::Compute3D(*this, &p, listener, channelState.record, blend);
        const float pan[3] = {p.azimuth, 1.0f - p.filterValue, channelValues[1]};
        core->PostCommand(coreVoice, panner, CoreCommand::Pan2DThree, pan, 3);
        core->SetAttribute(coreVoice, 2, 0, pitch * p.doppler);
        const uint8_t hq = s_highQualityFilters[m_phaser ? 0 : 1];
        core->SetAttribute(coreVoice, lowPass, 0, hq != 0 ? p.lowPassCutoff : 24000.0f);
        if (m_phaser)
        {
            const float phaser[5] = {phaserDepth, phaserRate, phaserMix, 1.0f, phaserCentre * p.doppler};
            core->PostCommand(coreVoice, 5, CoreCommand::Phaser, phaser, 5);
        }
        const float g = SampleGain();
        core->SetAttribute(coreVoice, reverb, 0, channelValues[2] * p.reverbSend * g);
        core->SetAttribute(coreVoice, output, 0, p.directGain * g);
        FollowPlayer(coreVoice, record);
        return;
    }
    case kPauseRequested: SetPaused(coreVoice, 3, record, true); return;
    case kResumeRequested: SetPaused(coreVoice, 3, record, false); return;
    case kStopping:
    {
        SetPaused(coreVoice, 3, record, false);
        AttributeValue values[MixCore::kMaxGroupValues] = {};
        core->GetDefaults(coreVoice, 0, kStopEvent, values);
        core->OnEvent(coreVoice, 0, kStopEvent, values);
        record.readBack[0] = record.readBack[1] = 0.0f;
        record.ownerHandle = 0;
        return;
    }
    default: return;
    }
}

// ---- type 4 --------------------------------------------------------------------------------

void UiSampleVoice::ResetParameters()
{
    ChainVoice::ResetParameters();
    unused[0] = unused[1] = 0.0f;
    pannerValue = 1.0f;
}

void UiSampleVoice::StopWhenFinished()
{
    if (state == kPlaying)
        fadeMode = kStopWhenFinished;
    else
        Stop();
}

void UiSampleVoice::UpdateCoreVoice(CoreVoice* coreVoice, VoiceSlotRecord& record, const ListenerState&,
                                    const SnapshotBlend& blend, const BusChannelList*, uint32_t)
{
    MixCore* core = Core();
    if (core == nullptr || coreVoice == nullptr)
        return;
    constexpr uint32_t kGain = 4, kFader = 5, kPanner = 6;
    switch (state)
    {
    case kStarting:
    {
        StartPlayer(coreVoice, record);
        core->SetAttribute(coreVoice, kPanner, 2, pannerValue);
        AttributeValue fade[MixCore::kMaxGroupValues] = {};
        core->GetDefaults(coreVoice, kFader, 0, fade);
        fade[1] = AttributeValue::FromFloat(0.0f);
        fade[2] = AttributeValue::FromFloat(1.0f);
        core->OnEvent(coreVoice, kFader, 0, fade);
        record.finished = 0;
        record.ownerHandle = handle;
        [[fallthrough]];
    }
    case kPlaying:
    {
        VoiceChannel channelState;
        channelState.Blend(blend, *this);
        const float p = channelState.record != nullptr ? MixFloat(channelState.record, 0x38) : 0.0f;
        core->SetAttribute(coreVoice, kGain, 0, level * 2.4494898f * EntryGain() * channelValues[0]);
        const float pan[4] = {0.0f, 2.0f * (p - 0.5f), 0.0f, channelValues[1] * 0.40824828f};
        core->PostCommand(coreVoice, kPanner, CoreCommand::Pan2DFour, pan, 4);
        core->SetAttribute(coreVoice, 2, 0, pitch);
        FollowPlayer(coreVoice, record);
        if (fadeMode == kStopWhenFinished && record.finished == 0)
        {
            // Silence within one 256-frame block at 48 kHz, then stop once it has run.
            AttributeValue fade[MixCore::kMaxGroupValues] = {};
            core->GetDefaults(coreVoice, kFader, 0, fade);
            fade[1] = AttributeValue::FromFloat(0.005333333f);
            fade[2] = AttributeValue::FromFloat(0.0f);
            core->OnEvent(coreVoice, kFader, 0, fade);
            record.batchStamp = core->ExecutedBatchCount();
            record.finished = 1;
        }
        return;
    }
    case kPauseRequested: SetPaused(coreVoice, 3, record, true); return;
    case kResumeRequested: SetPaused(coreVoice, 3, record, false); return;
    case kStopping:
    {
        SetPaused(coreVoice, 3, record, false);
        AttributeValue values[MixCore::kMaxGroupValues] = {};
        core->GetDefaults(coreVoice, 0, kStopEvent, values);
        core->OnEvent(coreVoice, 0, kStopEvent, values);
        record.readBack[0] = record.readBack[1] = 0.0f;
        record.ownerHandle = 0;
        return;
    }
    default: return;
    }
}

// ---- type 5 --------------------------------------------------------------------------------

void EngineVoice::ResetParameters()
{
    ChainVoice::ResetParameters();
    highestRpm = 8000.0f;
    lowestRpm = 1000.0f;
    rpm = 1000.0f;
    jitter = 5.0f;
    sendTargets[0] = sendTargets[1] = nullptr;
}

void EngineVoice::CopyRpmRange()
{
    // The entry: its gain, then the engine data whose lowest and highest rpm lie at 12 and 16.
    const DovResource::THandle& h = sound;
    if (h.GetBytes() < 20)
        return;
    std::memcpy(&highestRpm, h.GetData() + 16, 4);
    std::memcpy(&lowestRpm, h.GetData() + 12, 4);
}

void EngineVoice::Play(const DovResource::THandle& soundHandle, const MixChannelAccessor& channelAccessor)
{
    sound = soundHandle;
    CopyRpmRange();
    ChainVoice::Play(soundHandle, channelAccessor);
}

void EngineVoice::UpdateCoreVoice(CoreVoice* coreVoice, VoiceSlotRecord& record, const ListenerState& listener,
                                  const SnapshotBlend& blend, const BusChannelList*, uint32_t)
{
    MixCore* core = Core();
    if (core == nullptr || coreVoice == nullptr)
        return;
    constexpr uint32_t kPlayer = 0, kResample = 1, kPause = 2, kSend = 3, kGain = 4, kSecondSend = 5;
    switch (state)
    {
    case kStarting:
    {
        AttributeValue values[MixCore::kMaxGroupValues] = {};
        core->OnEvent(coreVoice, kPlayer, 1, values);
        CopyRpmRange();
        AttributeValue bind[MixCore::kMaxGroupValues] = {};
        const uint8_t* entry = sound.GetBytes() >= 4 ? sound.GetData() : nullptr;
        bind[0] = AttributeValue::FromPointer(entry != nullptr ? entry + 4 : nullptr);
        core->OnEvent(coreVoice, kPlayer, 0, bind);
        core->SetSendDestination(coreVoice, kSend, sendTargets[0]);
        core->SetSendDestination(coreVoice, kSecondSend, sendTargets[1]);
        record.ownerHandle = handle;
        [[fallthrough]];
    }
    case kPlaying:
    {
        VoiceChannel channelState;
        channelState.Blend(blend, *this);
        PositionalValues p;
        VoiceChannel::Compute3D(*this, &p, listener, channelState.record, blend);
        core->SetAttribute(coreVoice, kResample, 0, pitch * p.doppler);
        float entryGain = 0.0f;
        if (sound.GetBytes() >= 4)
            std::memcpy(&entryGain, sound.GetData(), 4);
        // Engines take neither the channel's value A nor the pool's gain.
        // A gain, rpm or jitter that is not a number (a level from a division by zero) silences
        // this voice instead of reaching the mix: its send would poison the submix for good.
        const bool playable = std::isfinite(rpm) && std::isfinite(jitter);
        float g = entryGain * muteGain * fadeGain * level;
        if (!std::isfinite(g) || !playable)
            g = 0.0f;
        core->SetAttribute(coreVoice, kSend, 0, g);
        core->SetAttribute(coreVoice, kGain, 0, g);
        if (playable)
        {
            const float rpmValues[2] = {rpm, jitter};
            core->PostCommand(coreVoice, kPlayer, CoreCommand::TavriRpm, rpmValues, 2);
        }
        return;
    }
    case kPauseRequested: SetPaused(coreVoice, kPause, record, true); return;
    case kResumeRequested: SetPaused(coreVoice, kPause, record, false); return;
    case kStopping:
    {
        SetPaused(coreVoice, kPause, record, false);
        AttributeValue values[MixCore::kMaxGroupValues] = {};
        core->OnEvent(coreVoice, kPlayer, 1, values);
        record.ownerHandle = 0;
        return;
    }
    default: return;
    }
}

// ---- submix chains -------------------------------------------------------------------------

void SubmixVoice::ResetParameters()
{
    ChainVoice::ResetParameters();
    for (float& v : values)
        v = 0.0f;
    switch (m_kind)
    {
    case kDelayLine: values[0] = 96000.0f; break;
    case kDistortion:
        values[0] = 0.00001f;
        values[2] = 24000.0f;
        values[3] = 96000.0f;
        values[4] = 1.0f;
        values[5] = 3.0f;
        break;
    case kEqualiser:
        values[0] = 96000.0f;
        values[1] = 4.0f;
        values[2] = 96000.0f;
        values[3] = 1.0f;
        values[4] = 3.0f;
        break;
    case kEngineSubmix:
    {
        static constexpr float kDefaults[kValues] = {1.0f,      3.0f, 96000.0f, 96000.0f, 192000.0f,
                                                     192000.0f, 0.0f, 0.0f,     0.00001f, 0.0f};
        std::memcpy(values, kDefaults, sizeof values);
        break;
    }
    }
}

void SubmixVoice::ResetSubmix()
{
    source = nullptr;
    Reset();
}

void SubmixVoice::UpdateCoreVoice(CoreVoice* coreVoice, VoiceSlotRecord& record, const ListenerState& listener,
                                  const SnapshotBlend& blend, const BusChannelList*, uint32_t)
{
    MixCore* core = Core();
    if (core == nullptr || coreVoice == nullptr)
        return;
    // The chain's send to the class's target, by kind.
    const uint32_t send = m_kind == kDelayLine ? 6 : (m_kind == kDistortion ? 5 : (m_kind == kEqualiser ? 3 : 10));
    switch (state)
    {
    case kStarting:
    {
        AttributeValue start[MixCore::kMaxGroupValues] = {};
        core->GetDefaults(coreVoice, 0, 0, start);
        core->OnEvent(coreVoice, 0, 0, start);
        // The start answers with the SubMix's input.
        source = start[0].AsPointer();
        core->SetSendDestination(coreVoice, send, sendTarget);
        if (m_kind == kDelayLine)
        {
            core->SetAttribute(coreVoice, 1, 1, 4.0f);
            core->SetAttribute(coreVoice, 2, 1, 4.0f);
        }
        if (m_kind == kEngineSubmix)
        {
            core->SetSendDestination(coreVoice, 2, extraTargets[0]);
        }
        record.ownerHandle = handle;
        [[fallthrough]];
    }
    case kPlaying:
        switch (m_kind)
        {
        case kDelayLine:
        {
            VoiceChannel channelState;
            channelState.Blend(blend, *this);
            PositionalValues p;
            VoiceChannel::Compute3D(*this, &p, listener, channelState.record, blend);
            core->SetAttribute(coreVoice, 1, 0, values[0]);
            core->SetAttribute(coreVoice, 2, 0, values[1]);
            const float delay[2] = {values[2], p.nearFactor};
            core->PostCommand(coreVoice, 4, CoreCommand::DelayTwo, delay, 2);
            core->SetAttribute(coreVoice, 3, 0, p.directGain);
            const float pan[3] = {p.azimuth, 1.0f - p.filterValue, channelValues[1]};
            core->PostCommand(coreVoice, 5, CoreCommand::Pan2DThree, pan, 3);
            break;
        }
        case kDistortion:
        {
            VoiceChannel channelState;
            channelState.Blend(blend, *this);
            core->SetAttribute(coreVoice, 1, 0, values[0]);
            core->SetAttribute(coreVoice, 1, 1, values[1]);
            core->SetAttribute(coreVoice, 2, 0, values[2]);
            core->PostCommand(coreVoice, 3, CoreCommand::Peaking, values + 3, 3);
            core->SetAttribute(coreVoice, 4, 0, level * channelValues[0]);
            break;
        }
        case kEqualiser:
            core->SetAttribute(coreVoice, 1, 0, values[0]);
            core->SetAttribute(coreVoice, 1, 1, values[1]);
            core->PostCommand(coreVoice, 2, CoreCommand::Peaking, values + 2, 3);
            break;
        case kEngineSubmix:
        {
            const float peaking[3] = {values[2], values[0], values[1]};
            core->PostCommand(coreVoice, 1, CoreCommand::Peaking, peaking, 3);
            core->SetAttribute(coreVoice, 4, 0, values[3]);
            core->SetAttribute(coreVoice, 5, 0, values[4]);
            core->SetAttribute(coreVoice, 8, 0, values[5]);
            const float pan[3] = {values[6], 1.0f, 1.0f};
            core->PostCommand(coreVoice, 6, CoreCommand::Pan2DThree, pan, 3);
            core->SetAttribute(coreVoice, 7, 0, level);
            core->SetAttribute(coreVoice, 3, 0, values[7]);
            core->SetAttribute(coreVoice, 9, 0, values[8]);
            core->SetAttribute(coreVoice, 9, 1, values[9]);
            break;
        }
        }
        return;
    case kStopping: record.ownerHandle = 0; return;
    default: return;
    }
}

// ---- type 13 -------------------------------------------------------------------------------

void ReverbVoice::ResetParameters()
{
    ChainVoice::ResetParameters();
    sendLevel = 1.0f;
    gain = 1.0f;
    lowShelf[0] = 100.0f;
    lowShelf[1] = 1.0f;
    highShelf[0] = 8000.0f;
    highShelf[1] = 1.0f;
}

void ReverbVoice::Update(VoiceSlotRecord& record, const VoiceMuteList& mute, bool pause, float dt)
{
    if (state == kStopping)
    {
        // Done only once the record is free and a batch after its stamp has run.
        const MixCore* core = Core();
        if (record.ownerHandle == 0 && core != nullptr && core->HasRunBatchAfter(record.batchStamp))
        {
            ResetParameters();
            state = kDone;
        }
        return;
    }
    ChainVoice::Update(record, mute, pause, dt);
}

void ReverbVoice::UpdateCoreVoice(CoreVoice* coreVoice, VoiceSlotRecord& record, const ListenerState&,
                                  const SnapshotBlend&, const BusChannelList*, uint32_t)
{
    MixCore* core = Core();
    if (core == nullptr || coreVoice == nullptr)
        return;
    switch (state)
    {
    case kStarting:
    {
        AttributeValue impulse[MixCore::kMaxGroupValues] = {};
        core->GetDefaults(coreVoice, 1, 0, impulse);
        // The file goes in with the bytes it may take up, bounded by the bank block it lies in, as
        // the reverb reads nothing past what it is told.
        using ko::audio::core::ReverbIR1;
        const uint32_t file = SoundEntryView(sound).Word(0);
        const uint32_t fileBytes = BytesInBlock(sound, file);
        impulse[ReverbIR1::kApplyFile] = EntryPointer(fileBytes != 0 ? file : 0);
        impulse[ReverbIR1::kApplyFileSize] = AttributeValue::FromUnsigned(fileBytes);
        core->OnEvent(coreVoice, 1, 0, impulse);
        core->SetSendDestination(coreVoice, 4, sendTarget);
        record.ownerHandle = handle;
        [[fallthrough]];
    }
    case kPlaying:
        core->SetAttribute(coreVoice, 4, 0, sendLevel);
        core->SetAttribute(coreVoice, 0, 0, gain);
        core->PostCommand(coreVoice, 2, CoreCommand::LowShelf, lowShelf, 2);
        core->PostCommand(coreVoice, 3, CoreCommand::HighShelf, highShelf, 2);
        return;
    case kStopping:
        record.batchStamp = core->ExecutedBatchCount();
        record.ownerHandle = 0;
        return;
    default: return;
    }
}
