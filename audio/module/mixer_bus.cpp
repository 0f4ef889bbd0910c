/*
 * Builds the nine-plug-in voice of a mixing bus and steers it from snapshot records, and builds
 * and drives the master voice that ends in the output. A bus keeps two arrays: start holds the
 * values a blend began from, current the values last computed. Update blends from start towards
 * the record's targets, stores the result in current and posts it to the plug-ins.
 * AudioOutput::Create comes first, since it makes the core that the buses are created on and
 * registers the plug-in types their chains name. Both Update methods return early on a null voice,
 * so a failed creation leaves them without effect.
 */
#include "audio/module/mixer_bus.h"

#include <cmath>

#include "app/platform/platform_window.h"

// The tags of both chains below are in this list. A plug-in type added to a chain belongs here
// too, with kDescriptorCount raised to match.
const uint32_t AudioOutput::kDescriptorTags[kDescriptorCount] = {
    PlugInId("BI20"), PlugInId("Co10"), PlugInId("Dac0"), PlugInId("Del0"), PlugInId("Gai0"), PlugInId("GaF0"),
    PlugInId("Tvr0"), PlugInId("HPB0"), PlugInId("HS20"), PlugInId("Li10"), PlugInId("LPB0"), PlugInId("LS20"),
    PlugInId("MtP0"), PlugInId("MCG0"), PlugInId("Pn21"), PlugInId("Pau0"), PlugInId("PI20"), PlugInId("Rch0"),
    PlugInId("Rsp0"), PlugInId("RIR1"), PlugInId("RM10"), PlugInId("Rou0"), PlugInId("Sen0"), PlugInId("Sub0"),
    PlugInId("SnP1"), PlugInId("VuM0"), PlugInId("Dst0"), PlugInId("PML0"), PlugInId("EPP0"), PlugInId("PNNR"),
    PlugInId("PHSR"), PlugInId("SUBH"),
};

namespace
{
// A channel record's speaker levels by value, in the bus's value order.
constexpr uint32_t kLevelOffsets[9] = {0x38, 0x3c, 0x34, 0x50, 0x54, 0x44, 0x48, 0x40, 0x4c};
constexpr uint32_t kCompressorAttributeThreshold = 0;
// Takes the inverse of a record's mode: mode 0 is written as 1.0, any other mode as 0.0.
constexpr uint32_t kCompressorAttributeChannelMode = 4;
// The shelving and peaking filters' attributes: frequency, gain, then the peaking filter's Q.
constexpr uint32_t kFilterAttributeFrequency = 0;
constexpr uint32_t kFilterAttributeGain = 1;
constexpr uint32_t kFilterAttributeQ = 2;
} // namespace

// The target connector has to exist already, so a bus is created after the bus it feeds. On
// failure the method returns false with voice null and the other members untouched.
bool MixerBus::Create(MixCore& core, uint8_t priority, uint8_t subMixChannels, uint8_t otherChannels, void* target,
                      const char* name, float maximumDelay, const MixChannelAccessor& accessor)
{
    const AttributeValue delayInitial[1] = {AttributeValue::FromFloat(maximumDelay)};
    // The order must match the PlugIn enumerators, because later calls address a plug-in by its
    // position: kCompressor is 5, the index of the Co10 entry. The Sen0 at 6 feeds a side-chain,
    // the one at 8 carries the bus's output.
    const CorePlugInEntry list[kPlugInCount] = {
        {nullptr, 0, PlugInId("Sub0"), subMixChannels}, {nullptr, 0, PlugInId("LS20"), subMixChannels},
        {nullptr, 0, PlugInId("PI20"), subMixChannels}, {nullptr, 0, PlugInId("HS20"), subMixChannels},
        {nullptr, 0, PlugInId("PNNR"), otherChannels},  {nullptr, 0, PlugInId("Co10"), otherChannels},
        {nullptr, 0, PlugInId("Sen0"), otherChannels},  {delayInitial, 1, PlugInId("Del0"), otherChannels},
        {nullptr, 0, PlugInId("Sen0"), otherChannels},
    };
    voice = core.CreateVoice(list, kPlugInCount, priority);
    if (voice == nullptr)
        return false;
    core.SetVoiceName(voice, name);
    // Only the output send is connected here. The side-chain send gets its destination from
    // outside, if the bus has one.
    core.SetSendDestination(voice, kOutputSend, target);
    // Kept so that another bus's side-chain send can be pointed at this compressor.
    sideChainConnector = core.GetConnector(voice, kCompressor);
    // This 0.0 is what a non-zero mode writes, so it pairs with lastMode = 1 below. A first record
    // of mode 1 then changes nothing, and one of mode 0 writes 1.0.
    core.SetAttribute(voice, kCompressor, kCompressorAttributeChannelMode, 0.0f);
    // The equaliser starts where its plug-ins start (flat), so a channel record without band
    // records leaves the bus's signal as it is rather than posting zero gains and frequencies.
    current[kHighShelfFrequency] = core.GetAttribute(voice, kHighShelf, kFilterAttributeFrequency);
    current[kHighShelfGain] = core.GetAttribute(voice, kHighShelf, kFilterAttributeGain);
    current[kPeakingFrequency] = core.GetAttribute(voice, kPeaking, kFilterAttributeFrequency);
    current[kPeakingGain] = core.GetAttribute(voice, kPeaking, kFilterAttributeGain);
    current[kPeakingQ] = core.GetAttribute(voice, kPeaking, kFilterAttributeQ);
    current[kLowShelfFrequency] = core.GetAttribute(voice, kLowShelf, kFilterAttributeFrequency);
    current[kLowShelfGain] = core.GetAttribute(voice, kLowShelf, kFilterAttributeGain);
    // Relies on the equaliser values being the last ones in Value, from kHighShelfFrequency to
    // kPeakingQ. The compressor values and levels before them are not copied; on a new bus they
    // stay 0, and Update reads a start ratio of 0 as no compressor yet.
    for (uint32_t i = kHighShelfFrequency; i < kValueCount; ++i)
        start[i] = current[i];
    channelCount = 8;
    lastMode = 1;
    channel = accessor;
    return true;
}

// The gain is the caller's factor for this frame. It is multiplied by the compressor's gain and
// the bus's own level before it reaches the panner.
void MixerBus::Update(MixCore& core, const SnapshotBlend& blend, float gain)
{
    const uint8_t* record = GetChannelRecordData(channel, blend.snapshot);
    // A bus channel the snapshot lacks keeps its settings this frame.
    if (record == nullptr || voice == nullptr)
        return;
    // A new blend sets out from wherever the last one got to, so a snapshot change halfway through
    // causes no jump. This must come before current is overwritten below.
    if (blend.IsStarting())
        for (uint32_t i = 0; i < kValueCount; ++i)
            start[i] = current[i];

    MixCompressorSettings compressor;
    if (ReadCompressorSettings(record, &compressor))
    {
        // In Value order, so index i fits both start and current.
        const float targets[5] = {compressor.ratio, compressor.threshold, compressor.attack, compressor.release,
                                  compressor.gain};
        // With no earlier compressor to blend from, the settings are taken over at once instead of
        // sweeping up from a ratio of 0. Start then equals the target, so the blend stays on it.
        if (start[kRatio] == 0.0f && blend.rise[0] < 1.0f)
            for (uint32_t i = 0; i < 5; ++i)
                start[i] = targets[i];
        for (uint32_t i = 0; i < 5; ++i)
            current[i] = blend.Blend(start[i], targets[i]);
        // The command wants the threshold before the ratio, the reverse of the Value order.
        const float parameters[4] = {current[kThreshold], current[kRatio], current[kAttack], current[kRelease]};
        core.PostCommand(voice, kCompressor, CoreCommand::Compressor1, parameters, 4);
        gain *= current[kCompressorGain];
        if (compressor.mode != lastMode)
        {
            core.SetAttribute(voice, kCompressor, kCompressorAttributeChannelMode, compressor.mode == 0 ? 1.0f : 0.0f);
            lastMode = compressor.mode;
        }
    }
    else
    {
        // The ratio, attack and release of the plug-in are left alone; only the threshold moves,
        // and gain is not scaled by a compressor gain.
        core.SetAttribute(voice, kCompressor, kCompressorAttributeThreshold, 20.0f);
        // Going back to the start values keeps a ratio of 0 at 0, so the next snapshot with a
        // compressor is still recognised as the first one.
        for (uint32_t i = 0; i < 5; ++i)
            current[i] = start[i];
    }

    for (uint32_t i = 0; i < 9; ++i)
        current[kFrontLeft + i] = blend.Blend(start[kFrontLeft + i], MixFloat(record, kLevelOffsets[i]));
    const float l = level * gain;
    // The seven speaker levels are scaled by l, while the LFE and lateral values go out as
    // blended. The last two entries are constants.
    const float panner[11] = {current[kFrontLeft] * l,   current[kFrontRight] * l,   current[kCentre] * l,
                              current[kRearLeft] * l,    current[kRearRight] * l,    current[kFarRearLeft] * l,
                              current[kFarRearRight] * l, current[kLfe],             current[kLateral],
                              0.785f,                    2.356f};
    core.PostCommand(voice, kPanner, CoreCommand::Panner, panner, 11);

    // Bands: low shelf at 0x28, peaking at 0x2c, high shelf at 0x30; a missing band keeps its values.
    struct Band
    {
        uint32_t pointer;
        uint32_t frequency;
        uint32_t gainValue;
    };
    const Band bands[3] = {{0x30, kHighShelfFrequency, kHighShelfGain},
                           {0x2c, kPeakingFrequency, kPeakingGain},
                           {0x28, kLowShelfFrequency, kLowShelfGain}};
    for (const Band& band : bands)
    {
        const uint8_t* data = MixPointer(record, band.pointer);
        if (data == nullptr)
            continue;
        current[band.frequency] = blend.Blend(start[band.frequency], MixFloat(data, 0x20));
        current[band.gainValue] = blend.Blend(start[band.gainValue], MixFloat(data, 0x24));
        // Only the peaking band's record is read at 0x28 for a Q.
        if (band.pointer == 0x2c)
            current[kPeakingQ] = blend.Blend(start[kPeakingQ], MixFloat(data, 0x28));
    }
    const float highShelf[2] = {current[kHighShelfFrequency], current[kHighShelfGain]};
    const float peaking[3] = {current[kPeakingFrequency], current[kPeakingGain], current[kPeakingQ]};
    const float lowShelf[2] = {current[kLowShelfFrequency], current[kLowShelfGain]};
    // Posted on each update, even without band records; the kept values are then sent again.
    core.PostCommand(voice, kHighShelf, CoreCommand::HighShelf, highShelf, 2);
    core.PostCommand(voice, kPeaking, CoreCommand::Peaking, peaking, 3);
    core.PostCommand(voice, kLowShelf, CoreCommand::LowShelf, lowShelf, 2);
}

// Returns the core even if the master voice could not be made; master is then null and Update does
// nothing. The settings pointer is stored, so the block must outlive its use through settings.
MixCore* AudioOutput::Create(CoreFactory factory, void* allocator, const void* window, const uint8_t* globalSettings)
{
    core = factory(allocator, kCommandBufferBytes);
    if (core == nullptr)
        return nullptr;
    MixCore::SetInstance(core);
    core->Lock();
    core->SetLoadBudget(100.0f);
    core->SetPlatformWindow(window);
    // Registration precedes CreateMasterVoice, which builds its chain from these tags.
    for (uint32_t tag : kDescriptorTags)
        core->RegisterDescriptor(tag);
    core->RegisterSampleReaderFactories();

    if (CreateMasterVoice())
        StartOutput();
    if (globalSettings != nullptr)
        core->SetPan2DSpeakerAngles(MixFloat(globalSettings, 0x2c), MixFloat(globalSettings, 0x44),
                                    MixFloat(globalSettings, 0x28));
    core->Unlock();
    settings = globalSettings;
    speakerSetup = 1;
    speakerSetupChanged = 0;
    return core;
}

bool AudioOutput::CreateMasterVoice()
{
    // The SubMix's defaults with its name in front.
    AttributeValue subMixInitial[MixCore::kMaxGroupValues] = {};
    uint32_t initialCount = core->GetInitialDefaults(PlugInId("Sub0"), subMixInitial);
    // The name below takes slot 0 even when the SubMix reports no defaults, so the count must be
    // at least 1.
    if (initialCount == 0)
        initialCount = 1;
    subMixInitial[0] = AttributeValue::FromText("Master");
    // Positions match AudioOutput::PlugIn, as in the bus chain.
    const CorePlugInEntry list[5] = {
        {subMixInitial, initialCount, PlugInId("Sub0"), 8},
        {nullptr, 0, PlugInId("Co10"), 8},
        {nullptr, 0, PlugInId("MCG0"), 8},
        {nullptr, 0, PlugInId("PML0"), 8},
        {nullptr, 0, PlugInId("Dac0"), 0},
    };
    master = core->CreateVoice(list, 5, 255);
    if (master == nullptr)
        return false;
    core->SetVoiceName(master, "Master");
    return true;
}

// Needs a non-null master. Clearing outputStopped lets the next Update stop the output again if
// the application is inactive.
void AudioOutput::StartOutput()
{
    core->SetMasterSubmix(master, kSubMix);
    AttributeValue start[MixCore::kMaxGroupValues] = {};
    core->GetDefaults(master, kDac, CoreValueGroup::Start, start);
    core->OnEvent(master, kDac, CoreEvent::Start, start);
    outputStopped = 0;
}

void ConnectSendToSubMix(MixCore& core, CoreVoice* sendVoice, uint32_t send, CoreVoice* targetVoice, uint32_t target)
{
    core.SetSendDestination(sendVoice, send, core.GetConnector(targetVoice, target));
}

// Either pointer may be null: without a master record the gains are not posted, and without global
// settings the limiter is not.
void AudioOutput::Update(const uint8_t* masterRecord, const uint8_t* globalSettings)
{
    if (core == nullptr || master == nullptr)
        return;
    float m = 1.0f;
    MixCompressorSettings compressor;
    if (masterRecord != nullptr && ReadCompressorSettings(masterRecord, &compressor))
    {
        // The master takes its compressor settings straight from the record, without a blend.
        const float parameters[4] = {compressor.threshold, compressor.ratio, compressor.attack, compressor.release};
        core->PostCommand(master, kCompressor, CoreCommand::Compressor1, parameters, 4);
        if (compressor.mode != lastMode)
        {
            core->SetAttribute(master, kCompressor, kCompressorAttributeChannelMode, compressor.mode == 0 ? 1.0f : 0.0f);
            lastMode = compressor.mode;
        }
        m = compressor.gain;
    }
    else
        core->SetAttribute(master, kCompressor, kCompressorAttributeThreshold, 20.0f);

    const float outputMode = core->GetAttribute(master, kDac, 0);
    // The factor k applies to the four rear channels only, in output modes 0 and 1.
    const float k = outputMode == 0.0f || outputMode == 1.0f ? 1.1220185f : 1.0f;
    if (masterRecord != nullptr)
    {
        // The centre sits between front left and front right here, unlike the panner's order.
        const float gains[8] = {MixFloat(masterRecord, 0x38) * m,     MixFloat(masterRecord, 0x34) * m,
                                MixFloat(masterRecord, 0x3c) * m,     MixFloat(masterRecord, 0x50) * k * m,
                                MixFloat(masterRecord, 0x54) * k * m, MixFloat(masterRecord, 0x40) * m,
                                MixFloat(masterRecord, 0x44) * k * m, MixFloat(masterRecord, 0x48) * k * m};
        core->PostCommand(master, kGains, CoreCommand::MultiChannelGain, gains, 8);
    }
    if (globalSettings != nullptr)
    {
        // The first value is converted from decibels to a linear factor: -6 gives 10^(-0.3), about
        // 0.501.
        const float limiter[5] = {std::pow(10.0f, MixFloat(globalSettings, 0x40) * 0.05f), MixFloat(globalSettings, 0x3c),
                                  MixFloat(globalSettings, 0x34), MixFloat(globalSettings, 0x38),
                                  MixFloat(globalSettings, 0x30)};
        core->PostCommand(master, kLimiter, CoreCommand::Limiter, limiter, 5);
    }
    if (speakerSetupChanged != 0)
    {
        speakerSetupChanged = 0;
        AttributeValue values[MixCore::kMaxGroupValues] = {};
        core->GetDefaults(master, kDac, CoreValueGroup::SetMode, values);
        // Setup 0 becomes mode 1, setup 2 becomes mode 4 and any other value mode 3. Only slot 0
        // is replaced; the rest keep the set-mode defaults.
        const float mode = speakerSetup == 0 ? 1.0f : (speakerSetup == 2 ? 4.0f : 3.0f);
        values[0] = AttributeValue::FromFloat(mode);
        core->OnEvent(master, kDac, CoreEvent::SetMode, values);
    }
    const bool active = PlatformWindow::IsApplicationActive();
    // The events are sent on a change of focus only; outputStopped remembers which one went out
    // last.
    if (!active && outputStopped == 0)
    {
        AttributeValue values[MixCore::kMaxGroupValues] = {};
        core->OnEvent(master, kDac, CoreEvent::Stop, values);
        outputStopped = 1;
    }
    else if (active && outputStopped != 0)
    {
        AttributeValue values[MixCore::kMaxGroupValues] = {};
        core->GetDefaults(master, kDac, CoreValueGroup::Start, values);
        core->OnEvent(master, kDac, CoreEvent::Start, values);
        outputStopped = 0;
    }
}
