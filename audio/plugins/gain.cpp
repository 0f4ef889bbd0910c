/*
 * Registers five plug-in descriptors and supplies the code behind them. Gain and MultiChannelGain
 * scale the mixer's input into its output with a 64-sample ramp, exchange the two buffers, and
 * remember the gain reached as the start of the next ramp. GainFader multiplies the input buffer
 * in place by a curve; a fade reaches it as a command record, becomes a pending request, and is
 * taken up by the next Process call, which moves it through waiting, fading and idle. HwGain and
 * HwFxReturn leave the buffers alone. Construct has to run before Process, since it sets the gains
 * that Process starts from.
 */
#include "audio/plugins/gain.h"

#include <algorithm>
#include <cmath>

#include "audio/dsp/gain_kernels.h"
#include "audio/plugins/parameter_command.h"

namespace ko::audio::core
{
namespace
{
// Channel configurations are pairs of input and output counts, closed by a pair of kChannelsEnd.
// This one leaves the input count open and ties the output count to it.
const int8_t kAnySameChannels[] = {kChannelsOpen, kChannelsSameOutput, kChannelsEnd, kChannelsEnd};

const ValueInfo kGainInfo = {"ATTRIBUTE_SETGAIN", "Gain", nullptr, 0.0, 1.0, nullptr};
// Two ranges are kept apart here: the ValueDesc holds the wide one, -100000 to 100000, so negative
// gains fit, while the ValueInfo above holds the suggested 0 to 1.
ValueDesc g_gainValues[] = {Described(MakeValueDesc(0x10100, 1.0, -100000.0, 100000.0), &kGainInfo)};
const ProcessTable kGainProcess = {nullptr, nullptr, Gain::Process};
PlugInDescriptor g_gain = {"Gain", Gain::GetInstanceSize, Gain::Construct, &kGainProcess, kAnySameChannels,
                           g_gainValues, nullptr, nullptr, nullptr, PlugInId("Gai0"), kKindEffect, 0,
                           Gain::kParameterCount, 0, 0, 0, 0};

constexpr double kLatestStartTime = 2251799813685248.0; // 2^51 seconds
// The last number in a row is the value a fade request carries, so it has to agree with the
// FadeType enum that GainFader::Process switches on.
const EnumValue kFadeTypeValues[] = {
    {"FADETYPE_LINEARAMPLITUDE", "Linear amplitude",
     "This value specifies that the amplitude will change linearly over the duration of the fade.", 0},
    {"FADETYPE_LINEARPOWER", "Linear power",
     "This value specifies that the power will change linearly over the duration of the fade.", 1},
    {"FADETYPE_SINAMPLITUDE", "Sine amplitude",
     "This value specifies that the amplitude will change according to a sine wave characteristic.", 2},
};
const EnumDesc kFadeTypeEnum = {"FadeType", "The FadeType indicates the profile of the fade that has been requested.",
                                3, kFadeTypeValues};
const ValueInfo kCurrentGainInfo = {"ATTRIBUTE_GETCURRENTGAIN", "Current gain", nullptr, 0.0, 1.0, nullptr};
const ValueInfo kStartTimeInfo = {"STARTFADEPARAM_STARTTIME", "Gain fade start time", nullptr, 0.0,
                                  kLatestStartTime, nullptr};
const ValueInfo kFadeTimeInfo = {"STARTFADEPARAM_FADETIME", "Gain fade duration",
                                 "This parameter specifies the gain fade duration.", 0.0, 20.0, nullptr};
const ValueInfo kEndGainInfo = {"STARTFADEPARAM_ENDGAIN", "End gain value for the fade",
                                "This parameter specifies the end gain value for the fade.", 0.0, 1.0, nullptr};
const ValueInfo kFadeTypeInfo = {"STARTFADEPARAM_FADETYPE", "Fade type",
                                 "This parameter specifies the amplitude profile of the gain change or fade.", 0.0,
                                 2.0, &kFadeTypeEnum};
const EventInfo kStartFadeInfo = {"EVENT_STARTFADE", "StartFadeParam", "Start Gain Fade",
                                  "This event results in the scheduling of a gain fade."};
// The attribute comes first and the event's parameters follow it, so parameter i of event 0 is
// entry 1 + i. FaderEvent reads its arguments in the same order, so moving a row means changing it
// as well.
ValueDesc g_faderValues[] = {
    Described(MakeValueDesc(0x10101, 1.0, 0.0, 100000.0), &kCurrentGainInfo), // the current gain (read)
    // event 0: start time, fade time, end gain, fade type
    Described(MakeValueDesc(0x50200, 0.0, 0.0, kLatestStartTime), &kStartTimeInfo),
    Described(MakeValueDesc(0x50100, 1.0, 0.0, 100.0), &kFadeTimeInfo),
    Described(MakeValueDesc(0x10100, 0.0, 0.0, 100000.0), &kEndGainInfo),
    Described(MakeValueDesc(0x0, 0.0, 0.0, 2.0), &kFadeTypeInfo),
};
// The 4 is the number of parameter records the event owns in g_faderValues.
const EventDesc kFaderEvents[] = {{4, &kStartFadeInfo}};
const ProcessTable kFaderProcess = {nullptr, nullptr, GainFader::Process};
PlugInDescriptor g_fader = {"GainFader", GainFader::GetInstanceSize, GainFader::Construct, &kFaderProcess,
                            kAnySameChannels, g_faderValues, kFaderEvents, nullptr, nullptr, PlugInId("GaF0"),
                            kKindEffect, 0, GainFader::kParameterCount, 1, 0, 0, 0};

// Indexed by MultiChannelGain::ParameterIndex. The order is that of the attributes, not of the
// buffer channels; PositionOf translates between the two.
const ValueInfo kMultiInfos[8] = {
    {"ATTRIBUTE_SETGAIN_FRONTLEFT", "Gain - Front Left", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_SETGAIN_CENTER", "Gain - Center", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_SETGAIN_FRONTRIGHT", "Gain - Front Right", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_SETGAIN_REARLEFT", "Gain - Rear Left", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_SETGAIN_REARRIGHT", "Gain - Rear Right", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_SETGAIN_LFE", "Gain - LFE", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_SETGAIN_FARREARLEFT", "Gain - Side Left", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_SETGAIN_FARREARRIGHT", "Gain - Side Right", nullptr, 0.0, 1.0, nullptr},
};
constexpr ValueDesc kMultiGain = MakeValueDesc(0x10100, 1.0, -100000.0, 100000.0);
ValueDesc g_multiValues[] = {
    Described(kMultiGain, &kMultiInfos[0]), Described(kMultiGain, &kMultiInfos[1]),
    Described(kMultiGain, &kMultiInfos[2]), Described(kMultiGain, &kMultiInfos[3]),
    Described(kMultiGain, &kMultiInfos[4]), Described(kMultiGain, &kMultiInfos[5]),
    Described(kMultiGain, &kMultiInfos[6]), Described(kMultiGain, &kMultiInfos[7]),
};
const int8_t kMultiChannels[] = {2, 2, 4, 4, kChannelsEnd, kChannelsEnd};
const ProcessTable kMultiProcess = {nullptr, nullptr, MultiChannelGain::Process};
PlugInDescriptor g_multi = {"MultiChannelGain", MultiChannelGain::GetInstanceSize, MultiChannelGain::Construct,
                            &kMultiProcess, kMultiChannels, g_multiValues, nullptr, nullptr, nullptr,
                            PlugInId("MCG0"), kKindEffect, 0, MultiChannelGain::kParameterCount, 0, 0, 0, 0};

const ValueInfo kHwGainInfo = {"ATTRIBUTE_SETGAIN", "Gain", nullptr, 0.0, 2.0, nullptr};
ValueDesc g_hwGainValues[] = {Described(MakeValueDesc(0x10100, 1.0, 0.0, 2.0), &kHwGainInfo)};
const int8_t kHwGainChannels[] = {1, 1, 2, 2, kChannelsEnd, kChannelsEnd};
const ProcessTable kHwGainProcess = {nullptr, nullptr, HwGain::Process};
PlugInDescriptor g_hwGain = {"HwGain", HwGain::GetInstanceSize, HwGain::Construct, &kHwGainProcess,
                             kHwGainChannels, g_hwGainValues, nullptr, nullptr, nullptr, PlugInId("HGa0"),
                             kKindEffect, 0, 1, 0, 0, 0, 0};

const ValueInfo kFxBusInfo = {"CONSTRUCTORPARAM_FXBUS", "Fx Bus", nullptr, 0.0, 7.0, nullptr};
// This value is a constructor parameter and not an attribute: the descriptor below counts one of
// the former and none of the latter, and Construct reads it from its cells.
ValueDesc g_fxReturnValues[] = {Described(MakeValueDesc(0x100, 0.0, 0.0, 7.0), &kFxBusInfo)};
// No input and one output channel, as the plug-in is of the player kind.
const int8_t kFxReturnChannels[] = {0, 1, kChannelsEnd, kChannelsEnd};
const ProcessTable kFxReturnProcess = {nullptr, HwFxReturn::Pull, HwFxReturn::Process};
PlugInDescriptor g_fxReturn = {"HwFxReturn", HwFxReturn::GetInstanceSize, HwFxReturn::Construct,
                               &kFxReturnProcess, kFxReturnChannels, g_fxReturnValues, nullptr, nullptr, nullptr,
                               PlugInId("HFx0"), kKindPlayer, 1, 0, 0, 0, 0, 0};

// Declared ahead of its definition because the operations table below needs its address.
void FaderEvent(PlugIn* instance, uint32_t event, ValueCell* arguments);
// The fader has its own table because it answers an event; the other plug-ins here use
// kPlugInBaseOperations.
const PlugInOperations kFaderOperations = {PlugInReleaseNothing, FaderEvent, PlugInQueryZero, PlugInDestroyBase};

// Must not exceed kMixBlockFrames: the Process methods record the target as reached after one
// block, so a longer ramp would be cut off with a jump at the next block.
constexpr float kGainRampFrames = 64.0f;

// Holds the request by value, so the caller's arguments need not outlive the post. The fader is
// held by pointer and must still exist when the record is run.
struct StartFadeCommand
{
    CommandHandler handler;
    GainFader* fader;
    GainFader::Request request;
    uint32_t pad;
};
// StartFadeHandler returns this size, so a multiple of 8 keeps a record placed behind this one
// aligned for its pointers and doubles.
static_assert(sizeof(StartFadeCommand) % 8 == 0);

// Carries out a posted fade. A request with neither start time nor duration takes effect here,
// without waiting for Process; any other is parked in pending. There is one pending slot, so of
// two such requests run between two Process calls the later one wins.
uint32_t StartFadeHandler(void* record)
{
    auto* command = static_cast<StartFadeCommand*>(record);
    GainFader& f = *command->fader;
    const GainFader::Request& r = command->request;
    if (r.startTime == 0.0 && r.fadeTime == 0.0f)
    {
        // At once: no ramp, and whatever was waiting or running is dropped.
        f.currentGain = f.lowerBound = f.upperBound = r.endGain;
        // Without this, a request parked earlier and not yet taken up would still start in the
        // next Process and undo the gain just set. The bounds are moved along with the gain above
        // for a similar reason: Process clamps the reported value to them, and bounds left at 1.0
        // would report 1.0 for a new gain of 0.5.
        f.requestPending = 0;
        f.state = GainFader::kIdle;
    }
    else
    {
        f.pending = r;
        f.requestPending = 1;
    }
    return sizeof(StartFadeCommand);
}

// Turns an event into a command, so the fader's own state is not touched here. Unknown event
// numbers and a null argument list are ignored. The start time is read as a double, the other
// three arguments as floats.
void FaderEvent(PlugIn* instance, uint32_t event, ValueCell* arguments)
{
    if (event != GainFader::kEventStartFade || arguments == nullptr)
        return;
    GainFader::PostStartFade(static_cast<GainFader*>(instance), arguments[0].AsDouble(), arguments[1].AsFloat(),
                             arguments[2].AsFloat(), arguments[3].AsFloat());
}

// Ramps buffer channel c between the gains at index[c], so from and to stay in attribute order.
// Sample 0 still has the old gain and sample 64 is the first at the new one: going from 1 to 0,
// sample 32 is scaled by 0.5.
void RampChannels(const mixer::Mixer& mixer, uint32_t channels, const float* from, const float* to,
                  const uint32_t* index)
{
    for (uint32_t c = 0; c < channels; ++c)
    {
        const float old = from[index[c]];
        ScaleRamp(mixer.output->Channel(c), mixer.input->Channel(c), old, (to[index[c]] - old) / kGainRampFrames,
                  kMixBlockFrames);
    }
}
} // namespace

PlugInDescriptor& Gain::Descriptor()
{
    return g_gain;
}

// Rounds the size up to a multiple of 8: 52 bytes would become 56, while 56 stays 56.
uint32_t Gain::GetInstanceSize(const PlugInSpec*)
{
    return (uint32_t(sizeof(Gain)) + 7u) & ~7u;
}

// The defaults must be copied before previousGain is read from them. Starting with the two equal
// means that a first block without reset does not ramp from an undefined gain.
bool Gain::Construct(PlugIn* instance, const ValueCell*)
{
    auto& g = *static_cast<Gain*>(instance);
    g.operations = &kPlugInBaseOperations;
    g.attributes = g.values;
    CopyParameterDefaults(*g.descriptor, g.values);
    g.previousGain = g.Parameter(kGain);
    return true;
}

uint32_t Gain::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset)
{
    auto& g = *static_cast<Gain*>(instance);
    const float target = g.Parameter(kGain);
    // On reset there is no earlier signal to join smoothly, so the step becomes zero and the block
    // starts at the target.
    if (reset != 0)
        g.previousGain = target;
    for (uint32_t c = 0; c < g.outputChannels; ++c)
        ScaleRamp(mixer->output->Channel(c), mixer->input->Channel(c), g.previousGain,
                  (target - g.previousGain) / kGainRampFrames, kMixBlockFrames);
    // The result was written to the output buffer; the exchange makes it the input for whatever
    // runs next.
    mixer->ExchangeBuffers();
    g.previousGain = target;
    return 1;
}

PlugInDescriptor& GainFader::Descriptor()
{
    return g_fader;
}

uint32_t GainFader::GetInstanceSize(const PlugInSpec*)
{
    return (uint32_t(sizeof(GainFader)) + 7u) & ~7u;
}

// Starts idle with the gains and both bounds at the default of 1.0, so that Process leaves the
// signal unchanged and the clamp at its end has a valid range before any fade was requested.
bool GainFader::Construct(PlugIn* instance, const ValueCell*)
{
    auto& f = *static_cast<GainFader*>(instance);
    f.operations = &kFaderOperations;
    f.attributes = f.values;
    CopyParameterDefaults(*f.descriptor, f.values);
    f.pending = {0.0, 0.0f, 0.0f, 0};
    f.activeStartTime = 0.0;
    f.activeFadeTime = 0.0f;
    f.length = 1;
    f.position = 0;
    f.currentGain = f.lowerBound = f.upperBound = f.startGain = f.endGain = f.Parameter(kCurrentGain);
    f.requestPending = 0;
    f.state = kIdle;
    f.activeType = kFadeLinearAmplitude;
    return true;
}

// Takes up a request, decides whether its start falls in this block, then applies either a
// constant gain or a stretch of curve. The reset flag is ignored, so a running fade carries on
// across a reset.
uint32_t GainFader::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& f = *static_cast<GainFader*>(instance);
    const float rate = mixer->OutputRate();
    // The type is capped before it is narrowed to a byte, as 257 would otherwise wrap to 1 and
    // select the power curve; capped to 255 it falls to the linear default.
    if (f.requestPending != 0)
    {
        // A fade in progress stops where it is and the new one starts from there.
        f.activeType = uint8_t(std::min<uint32_t>(f.pending.type, 255));
        f.activeStartTime = f.pending.startTime;
        f.activeFadeTime = f.pending.fadeTime;
        f.endGain = f.pending.endGain;
        f.startGain = f.currentGain;
        // At least one sample, so the curve functions do not get a zero length: 0.3 s at 1000 Hz
        // gives 300, while 0.0001 s truncates to 0 and is raised to 1.
        f.length = std::max(int32_t(f.activeFadeTime * rate), 1);
        // Both bounds depend on startGain, so it has to be taken from currentGain first.
        f.lowerBound = std::min(f.startGain, f.endGain);
        f.upperBound = std::max(f.startGain, f.endGain);
        f.state = kWaiting;
        f.requestPending = 0;
    }
    if (f.state == kWaiting)
    {
        // Samples from the start of this block to the start of the fade, negative when that moment
        // has passed. A start time of 0 means now, whatever the mixer's clock says.
        const int32_t toStart =
            f.activeStartTime == 0.0 ? 0 : int32_t(double(rate) * (f.activeStartTime - mixer->time));
        if (toStart < int32_t(kMixBlockFrames))
        {
            // A negative position counts the samples still to go inside this block. With a start
            // 0.1005 s ahead at 1000 Hz, toStart is 100 and position is -100, so the curve holds
            // the start gain for 100 samples first.
            f.position = -toStart;
            if (f.position > f.length - 1)
            {
                f.state = kIdle; // wholly in the past: cancelled, the gain stays
            }
            else
            {
                // A fade that is late but not yet over is not joined midway; it runs its full
                // length from the start of this block. Being 500 samples late with a length of
                // 1000 gives position 0, not 500.
                f.position = std::min(f.position, 0);
                f.state = kFading;
            }
        }
    }

    alignas(16) float curve[kMixBlockFrames];
    // Idle and waiting blocks hold the gain last reached. At exactly 1.0 the multiplication would
    // change nothing and is skipped.
    if (f.state != kFading)
    {
        if (f.currentGain != 1.0f)
        {
            std::fill(curve, curve + kMixBlockFrames, f.currentGain);
            for (uint32_t c = 0; c < f.outputChannels; ++c)
                MultiplyInPlace(mixer->input->Channel(c), curve, kMixBlockFrames);
        }
    }
    else
    {
        switch (f.activeType)
        {
        case kFadeLinearPower:
            GainFadeSqrt(curve, kMixBlockFrames, f.startGain, f.endGain, f.position, f.length);
            break;
        case kFadeSineAmplitude:
            GainFadeSine(curve, kMixBlockFrames, f.startGain, f.endGain, f.position, f.length);
            break;
        // Covers the linear type and any number without a curve of its own.
        default:
            GainFadeLinear(curve, kMixBlockFrames, f.startGain, f.endGain, f.position, f.length);
            break;
        }
        // The curve for this block is already built, so the state may go idle now; samples past
        // the end of the fade hold the end gain. With length 300 and position -100, the first
        // block leaves 156 and the second 412, which ends the fade.
        f.position += int32_t(kMixBlockFrames);
        if (f.position >= f.length)
            f.state = kIdle;
        for (uint32_t c = 0; c < f.outputChannels; ++c)
            MultiplyInPlace(mixer->input->Channel(c), curve, kMixBlockFrames);
        // The last sample is the gain that idle blocks hold and that a new fade starts from, so an
        // interruption causes no jump.
        f.currentGain = curve[kMixBlockFrames - 1];
    }
    // Clamps the published value only, so that rounding in a curve cannot report a gain outside
    // the range of the fade; currentGain itself keeps the curve's value.
    f.SetParameter(kCurrentGain, std::clamp(f.currentGain, f.lowerBound, f.upperBound));
    return 1;
}

bool GainFader::PostStartFade(GainFader* fader, double startTime, float fadeTime, float endGain, float type)
{
    auto* command = fader->system->commandBuffer.Append<StartFadeCommand>();
    if (command == nullptr)
        return false;
    // Zero, negative and NaN types all become 0, since the comparison is false for them; this
    // avoids turning a negative number into a huge unsigned one. 1.5 rounds to 2.
    const uint32_t rounded = type > 0.0f ? uint32_t(std::lround(type)) : 0u;
    *command = {StartFadeHandler, fader, {startTime, fadeTime, endGain, rounded}, 0};
    return true;
}

PlugInDescriptor& MultiChannelGain::Descriptor()
{
    return g_multi;
}

uint32_t MultiChannelGain::GetInstanceSize(const PlugInSpec*)
{
    return (uint32_t(sizeof(MultiChannelGain)) + 7u) & ~7u;
}

bool MultiChannelGain::Construct(PlugIn* instance, const ValueCell*)
{
    auto& g = *static_cast<MultiChannelGain*>(instance);
    g.operations = &kPlugInBaseOperations;
    g.attributes = g.values;
    CopyParameterDefaults(*g.descriptor, g.values);
    for (uint32_t a = 0; a < kParameterCount; ++a)
        g.previousGains[a] = g.Parameter(a);
    return true;
}

// Maps buffer order to attribute order. In stereo, channel 1 takes attribute 2, skipping the
// centre; with eight channels, 5 and 6 take the far rear pair and channel 7 the LFE gain. An
// unlisted channel count, or a channel outside the count, falls back to attribute 0, the front
// left gain.
uint32_t MultiChannelGain::PositionOf(uint32_t channels, uint32_t c)
{
    static const uint8_t kTwo[] = {0, 2};
    static const uint8_t kFour[] = {0, 2, 3, 4};
    static const uint8_t kSix[] = {0, 1, 2, 3, 4, 5};
    static const uint8_t kEight[] = {0, 1, 2, 3, 4, 6, 7, 5};
    if (c >= channels)
        return 0;
    switch (channels)
    {
    case 2:
        return kTwo[c];
    case 4:
        return kFour[c];
    case 6:
        return kSix[c];
    case 8:
        return kEight[c];
    default:
        return 0;
    }
}

uint32_t MultiChannelGain::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset)
{
    auto& g = *static_cast<MultiChannelGain*>(instance);
    // The gains are read once into a local copy, so the ramp's end and the value stored in
    // previousGains below are the same numbers.
    float targets[kParameterCount];
    for (uint32_t a = 0; a < kParameterCount; ++a)
    {
        targets[a] = g.Parameter(a);
        if (reset != 0)
            g.previousGains[a] = targets[a];
    }
    uint32_t index[kParameterCount];
    // The cap keeps index within its eight entries.
    const uint32_t channels = std::min<uint32_t>(g.outputChannels, kParameterCount);
    for (uint32_t c = 0; c < channels; ++c)
        index[c] = PositionOf(g.outputChannels, c);
    RampChannels(*mixer, channels, g.previousGains, targets, index);
    mixer->ExchangeBuffers();
    // Stores gains without a channel in this layout too, and must come after RampChannels, which
    // needs the old values.
    std::copy(targets, targets + kParameterCount, g.previousGains);
    return 1;
}

// The gains change when the command runs, not on this call; the next Process then ramps towards
// them together. The count in SetAllCommand has to match the array posted here.
bool MultiChannelGain::PostSetAll(MultiChannelGain* gain, const float (&gains)[kParameterCount])
{
    return PostParameterCommand(gain->system, gain, SetAllCommand, gains);
}

uint32_t MultiChannelGain::SetAllCommand(void* record)
{
    return ApplyParameterCommand<kParameterCount>(record);
}

PlugInDescriptor& HwGain::Descriptor()
{
    return g_hwGain;
}

uint32_t HwGain::GetInstanceSize(const PlugInSpec*)
{
    return (uint32_t(sizeof(HwGain)) + 7u) & ~7u;
}

bool HwGain::Construct(PlugIn* instance, const ValueCell*)
{
    auto& g = *static_cast<HwGain*>(instance);
    g.operations = &kPlugInBaseOperations;
    g.attributes = g.values;
    CopyParameterDefaults(*g.descriptor, g.values);
    return true;
}

// No buffer exchange here: nothing was written to the output, so the input must remain the current
// signal.
uint32_t HwGain::Process(PlugIn*, mixer::Mixer*, uint8_t)
{
    return 1;
}

PlugInDescriptor& HwFxReturn::Descriptor()
{
    return g_fxReturn;
}

uint32_t HwFxReturn::GetInstanceSize(const PlugInSpec*)
{
    return (uint32_t(sizeof(HwFxReturn)) + 7u) & ~7u;
}

bool HwFxReturn::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto& r = *static_cast<HwFxReturn*>(instance);
    r.operations = &kPlugInBaseOperations;
    // There are no attributes, hence no value storage to point to.
    r.attributes = nullptr;
    // Without constructor cells the bus is 0. The cell holds a float and is rounded to the nearest
    // integer, so 4.6 selects bus 5.
    r.effectBus = constructorCells != nullptr ? int32_t(std::lround(constructorCells[0].AsFloat())) : 0;
    return true;
}

int32_t HwFxReturn::Pull(PlugIn*, mixer::Mixer*, uint8_t, int32_t)
{
    return 0;
}

uint32_t HwFxReturn::Process(PlugIn*, mixer::Mixer*, uint8_t)
{
    return 1;
}
} // namespace ko::audio::core
