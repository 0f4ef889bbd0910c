/*
 * Scales or clamps a block according to its level. Three descriptors share DynamicsPlugIn and
 * differ by the member that Construct derives from the descriptor id. For each block Process
 * checks whether the settings have an effect, calls Configure when an attribute or the rate
 * differs from the last applied one, and lets ComputeDynamics do the work, with the connector's
 * buffer as detector input if there are senders. That buffer is made by a command that the
 * connector event queues. DistortionClip is separate and keeps no state but its level.
 */
#include "audio/plugins/dynamics_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/plugins/parameter_command.h"

namespace ko::audio::core
{
namespace
{
const int8_t kAnySameChannelsD[] = {kChannelsAnyInput, kChannelsSameOutput, kChannelsEnd, kChannelsEnd};

const EnumValue kChannelModeValuesD[] = {
    {"CHANNELMODE_INDEPENDENT", "Independent", nullptr, 0},
    {"CHANNELMODE_GROUPED", "Grouped", nullptr, 1},
};
const EnumDesc kChannelModeEnumD = {"ChannelMode", nullptr, 2, kChannelModeValuesD};

const ValueInfo kThresholdInfoD = {"ATTRIBUTE_SETTHRESHOLD", "Threshold", nullptr, -120.0, 12.0, nullptr};
const ValueInfo kRatioInfoD = {"ATTRIBUTE_SETRATIO", "Ratio", nullptr, 1.0, 20.0, nullptr};
const ValueInfo kAttackInfoD = {"ATTRIBUTE_SETATTACKTIME", "Attack time", nullptr, 0.0, 10.0, nullptr};
const ValueInfo kReleaseInfoD = {"ATTRIBUTE_SETRELEASETIME", "Release time", nullptr, 0.0, 30.0, nullptr};
const ValueInfo kLimiterReleaseInfoD = {"ATTRIBUTE_SETRELEASETIME", "Release time", nullptr, 0.0, 10.0, nullptr};
const ValueInfo kChannelModeInfoD = {"ATTRIBUTE_SETCHANNELMODE", "Channel mode", nullptr, 0.0, 1.0,
                                    &kChannelModeEnumD};
const ValueInfo kConnectorInfoD = {"GETSUBMIXCONNECTORPARAM_CONNECTOR", "Submix Connector", nullptr, 0.0, 0.0,
                                  nullptr};
const EventInfo kGetConnectorInfoD = {
    "EVENT_GETSUBMIXCONNECTOR", "GetSubmixConnector", "Get Submix Connector",
    "This event returns a pointer to a submix connector which should be used by the calling send or route PlugIn "
    "when using the corresponding EVENT_CONNECTBYSUBMIXCONNECTOR event to establish a connection to this PlugIn."};
const EventDesc kDetectorEventsD[] = {{1, &kGetConnectorInfoD}};

// The default of 20 is also the off value: Process acts only below 20, so a new instance leaves
// the signal alone until the threshold is lowered.
constexpr ValueDesc ThresholdD()
{
    return Described(MakeValueDesc(0x40100, 20.0, -500.0, 20.0), &kThresholdInfoD);
}
constexpr ValueDesc ChannelModeD()
{
    return Described(MakeValueDesc(0x0, 1.0, 0.0, 1.0), &kChannelModeInfoD);
}
// This cell belongs to the connector event. It stands after the attributes and is not part of the
// descriptors' attribute counts of 5 and 3.
constexpr ValueDesc ConnectorOutD()
{
    return Described(MakeValueDesc(0x401, 0.0, 0.0, 0.0), &kConnectorInfoD);
}

ValueDesc g_compressorValues[] = {
    ThresholdD(),
    Described(MakeValueDesc(0x100, 1.0, 1.0, 100.0), &kRatioInfoD),
    Described(MakeValueDesc(0x50100, 0.1, 0.0, 10.0), &kAttackInfoD),
    Described(MakeValueDesc(0x50100, 0.5, 0.0, 30.0), &kReleaseInfoD),
    ChannelModeD(),
    ConnectorOutD(),
};
ValueDesc g_expanderValues[] = {
    ThresholdD(),
    Described(MakeValueDesc(0x100, 1.0, 1.0, 100.0), &kRatioInfoD),
    Described(MakeValueDesc(0x50100, 0.1, 0.0, 10.0), &kAttackInfoD),
    Described(MakeValueDesc(0x50100, 0.5, 0.0, 30.0), &kReleaseInfoD),
    ChannelModeD(),
    ConnectorOutD(),
};
// Without ratio and attack the indices shift: release time is 1 and channel mode is 2, so kRatio
// read on a limiter would yield its release time.
ValueDesc g_limiter1Values[] = {
    ThresholdD(),
    Described(MakeValueDesc(0x50100, 0.1, 0.0, 10.0), &kLimiterReleaseInfoD),
    ChannelModeD(),
    ConnectorOutD(),
};

const char* const kCompressorText[] = {
    "The Compressor1 PlugIn provides a means for dynamic range reduction of the signal.", nullptr};
const char* const kExpanderText[] = {"The Expander PlugIn provides a means for dynamic range expansion of the signal.",
                                     nullptr};
const char* const kLimiterText[] = {
    "The Limiter1 PlugIn provides a means for limiting the signal level.",
    "This gain will cut in quickly, currently over a fixed attack time of 50 milliseconds.",
    "The gain amount is based on a fixed ratio of 10:1, whereby a 10 dB change in input signal level will result in "
    "a 1 dB change in output signal level.",
    nullptr};
const char* const kClip1Text[] = {"The clip PlugIn clamps the signal to a specific range.", nullptr};

const ProcessTable kDetectorProcess = {nullptr, nullptr, DynamicsPlugIn::Process};
PlugInDescriptor g_compressor1 = {"Compressor1", DynamicsPlugIn::GetInstanceSize, DynamicsPlugIn::Construct,
                                 &kDetectorProcess, kAnySameChannelsD, g_compressorValues, kDetectorEventsD,
                                 kCompressorText, nullptr, PlugInId("Co10"), kKindEffect, 0, 5, 1, 0, 0, 0};
PlugInDescriptor g_expander1 = {"Expander", DynamicsPlugIn::GetInstanceSize, DynamicsPlugIn::Construct,
                               &kDetectorProcess, kAnySameChannelsD, g_expanderValues, kDetectorEventsD, kExpanderText,
                               nullptr, PlugInId("Exp0"), kKindEffect, 0, 5, 1, 0, 0, 0};
PlugInDescriptor g_limiter1 = {"Limiter1", DynamicsPlugIn::GetInstanceSize, DynamicsPlugIn::Construct,
                              &kDetectorProcess, kAnySameChannelsD, g_limiter1Values, kDetectorEventsD, kLimiterText,
                              nullptr, PlugInId("Li10"), kKindEffect, 0, 3, 1, 0, 0, 0};

const ValueInfo kClipLevelInfoD = {"ATTRIBUTE_SETCLIPLEVEL", "Level", nullptr, 0.0, 1.0, nullptr};
ValueDesc g_clip1Values[] = {Described(MakeValueDesc(0x10100, 100.0, 0.0, 1000.0), &kClipLevelInfoD)};
const ProcessTable kClip1Process = {nullptr, nullptr, DistortionClip::Process};
PlugInDescriptor g_clip1 = {"DistortionClip", DistortionClip::GetInstanceSize, DistortionClip::Construct,
                           &kClip1Process, kAnySameChannelsD, g_clip1Values, nullptr, kClip1Text, nullptr,
                           PlugInId("DCl0"), kKindEffect, 0, 1, 0, 0, 0, 0};

// The record holds only the connector's address, so the plug-in must still exist when the command
// runs.
uint32_t CreateConnectorBufferD(void* record)
{
    auto* command = static_cast<WordCommand*>(record);
    auto* connector = static_cast<SubMixConnector*>(command->word);
    connector->CreateBuffer(connector->owner->system);
    return sizeof(WordCommand);
}

void DetectorEventD(PlugIn* instance, uint32_t event, ValueCell* arguments)
{
    auto& d = *static_cast<DynamicsPlugIn*>(instance);
    if (event != DynamicsPlugIn::kEventGetSubmixConnector || arguments == nullptr)
        return;
    // The address is handed out at once, but the buffer follows when the command runs. Until then
    // the caller holds a connector whose mpSubMixBuffer is null.
    arguments[0] = ValueCell::FromPointer(&d.connector);
    if (d.connector.mpSubMixBuffer == nullptr)
        d.system->commandBuffer.AppendWord(CreateConnectorBufferD, &d.connector);
}

void DetectorReleaseD(PlugIn* instance)
{
    auto& d = *static_cast<DynamicsPlugIn*>(instance);
    d.connector.Release(d.system);
}

const PlugInOperations kDetectorOperationsD = {DetectorReleaseD, DetectorEventD, PlugInQueryZero, PlugInDestroyBase};

uint32_t AttributeCountD(uint8_t member)
{
    return member == DynamicsPlugIn::kLimiter ? 3u : 5u;
}

// Rounding matters because 0.7f is slightly below 0.7: at 48000 the product is 33599.9994, which
// truncation would turn into 33599. The minimum of 1 keeps a time of 0 usable as a divisor, as in
// the exponent per attack sample.
int32_t LengthInSamplesD(float seconds, float rate)
{
    return std::max<int32_t>(int32_t(std::lround(double(seconds) * double(rate))), 1);
}
} // namespace

PlugInDescriptor& DynamicsPlugIn::Compressor()
{
    return g_compressor1;
}
PlugInDescriptor& DynamicsPlugIn::Expander()
{
    return g_expander1;
}
PlugInDescriptor& DynamicsPlugIn::Limiter()
{
    return g_limiter1;
}

uint32_t DynamicsPlugIn::GetInstanceSize(const PlugInSpec*)
{
    return (uint32_t(sizeof(DynamicsPlugIn)) + 7u) & ~7u;
}

bool DynamicsPlugIn::Construct(PlugIn* instance, const ValueCell*)
{
    auto& d = *static_cast<DynamicsPlugIn*>(instance);
    d.operations = &kDetectorOperationsD;
    d.attributes = d.values;
    // An id other than the expander's or the limiter's makes a compressor. The member must be set
    // before AttributeCountD is used below.
    d.member = d.descriptor->id == g_expander1.id ? kExpander : d.descriptor->id == g_limiter1.id ? kLimiter : kCompressor;
    CopyParameterDefaults(*d.descriptor, d.values);
    // Everything is zeroed first; Init then sets the start values that are not zero, such as the
    // unit gains.
    std::memset(&d.dynamics, 0, sizeof(d.dynamics));
    d.dynamics.Init();
    d.connector.Init(&d, d.outputChannels);
    for (uint32_t i = 0; i < 5; ++i)
        d.applied[i] = i < AttributeCountD(d.member) ? d.Parameter(i) : 0.0f;
    // A real output rate differs from 0, so the first active block calls Configure even if the
    // attributes still match applied.
    d.appliedRate = 0.0f;
    d.active = 0;
    return true;
}

// Turns decibels, ratio and seconds into the terms of the gain computer. Above the threshold T the
// gain settles at (level / T)^slope, so a slope of -0.5 and a level of 4 T give 0.5.
void DynamicsPlugIn::Configure(float rate)
{
    float threshold = Parameter(kThreshold);
    float slope;
    int32_t attackLength;
    float release;
    uint8_t grouped;
    if (member == kLimiter)
    {
        // The ratio of 10:1 in the same form as below: 1 / 10 - 1.
        slope = -0.9f;
        attackLength = LengthInSamplesD(0.05f, rate);
        release = std::clamp(Parameter(kLimiterReleaseTime), 0.0f, 10.0f);
        grouped = Parameter(kLimiterChannelMode) == 1.0f;
    }
    else
    {
        if (threshold < -500.0f)
        {
            threshold = -500.0f;
            SetParameter(kThreshold, threshold);
        }
        const float ratio = Parameter(kRatio);
        // Ratio 4 gives -0.75 for the compressor, ratio 3 gives 2 for the expander. Process gets
        // here only with a ratio above 1, so the divisor is positive.
        slope = member == kExpander ? ratio - 1.0f : 1.0f / ratio - 1.0f;
        attackLength = LengthInSamplesD(std::clamp(Parameter(kAttackTime), 0.0f, 10.0f), rate);
        release = std::clamp(Parameter(kReleaseTime), 0.0f, 30.0f);
        grouped = Parameter(kChannelMode) == 1.0f;
    }
    // -20 dB gives 0.1, and -500 dB gives 1e-25, which a float still holds.
    const float linear = float(std::pow(10.0, double(threshold) / 20.0));
    dynamics.SetParams(linear, slope, attackLength, LengthInSamplesD(release, rate), grouped, rate);
    // This must come after the threshold was limited: with -600 stored here and -500 in the cell,
    // the next block would configure again.
    for (uint32_t i = 0; i < AttributeCountD(member); ++i)
        applied[i] = Parameter(i);
    appliedRate = rate;
}

uint32_t DynamicsPlugIn::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& d = *static_cast<DynamicsPlugIn*>(instance);
    const bool on = d.Parameter(kThreshold) < 20.0f && (d.member == kLimiter || d.Parameter(kRatio) > 1.0f);
    if (!on)
    {
        // The reset happens once, on the change to off. applied and appliedRate stay as they are,
        // so a return to the same values does not call Configure again.
        if (d.active != 0)
        {
            // Back to the state of a new instance: no level, unit gains.
            d.dynamics.Init();
            d.active = 0;
        }
        return 1;
    }
    d.active = 1;
    const float rate = mixer->OutputRate();
    bool changed = rate != d.appliedRate;
    for (uint32_t i = 0; i < AttributeCountD(d.member); ++i)
        changed = changed || d.applied[i] != d.Parameter(i);
    if (changed)
        d.Configure(rate);
    SubMixConnector& c = d.connector;
    // The key takes the place of the plug-in's own input in the detector. It is used only with a
    // sender, as a buffer nobody fills would read as silence and hide the signal's own level.
    const bool keyed = c.senders != nullptr && c.mpSubMixBuffer != nullptr;
    // The lock is held across the whole computation, because ComputeDynamics reads the key and
    // also clears it.
    if (keyed)
        MutexLock(*c.lock);
    // ComputeDynamics also exchanges the mixer's buffers, so no ExchangeBuffers call follows here.
    ComputeDynamics(d.dynamics, *mixer, d.outputChannels, keyed ? c.Channel(0) : nullptr,
                    d.member == kExpander ? kDynamicsExpand : kDynamicsCompress);
    if (keyed)
        MutexUnlock(*c.lock);
    return 1;
}

// The order must match parameter indices 0 to 3; channel mode is left alone. The cells change when
// the command runs, and the next Process call notices the difference from applied.
bool DynamicsPlugIn::SetCompressor(DynamicsPlugIn* compressor, float threshold, float ratio, float attack,
                                   float release)
{
    const float values[4] = {threshold, ratio, attack, release};
    return PostParameterCommand(compressor->system, compressor, ApplyParameterCommand<4>, values);
}

PlugInDescriptor& DistortionClip::Descriptor()
{
    return g_clip1;
}

uint32_t DistortionClip::GetInstanceSize(const PlugInSpec*)
{
    return (uint32_t(sizeof(DistortionClip)) + 7u) & ~7u;
}

bool DistortionClip::Construct(PlugIn* instance, const ValueCell*)
{
    auto& d = *static_cast<DistortionClip*>(instance);
    d.operations = &kPlugInBaseOperations;
    d.attributes = d.values;
    CopyParameterDefaults(*d.descriptor, d.values);
    return true;
}

uint32_t DistortionClip::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& d = *static_cast<DistortionClip*>(instance);
    const float level = d.Parameter(0);
    // The default of 100 is the off value; nothing is written, so the buffers are not exchanged.
    if (level >= 100.0f)
        return 1;
    for (uint32_t c = 0; c < d.outputChannels; ++c)
    {
        const float* in = mixer->input->Channel(c);
        float* out = mixer->output->Channel(c);
        // A level of 0.5 turns 0.8 into 0.5, and a level of 0 gives silence. The level must not be
        // negative, or clamp's lower bound would exceed its upper one.
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            out[i] = std::clamp(in[i], -level, level);
    }
    mixer->ExchangeBuffers();
    return 1;
}
} // namespace ko::audio::core
