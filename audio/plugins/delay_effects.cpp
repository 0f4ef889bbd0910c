/*
 * Implements a multichannel feedback delay and a mono single-sideband frequency shifter as
 * plug-ins of the audio core. The delay keeps its history in a line taken from the system's
 * allocator: Construct sizes it, a timer client grows it in Tick, and Process moves between off,
 * running and waiting according to how much history the line can serve. The shifter keeps
 * everything inside its own instance, so GetInstanceSize and Construct must agree on whether a FIR
 * state follows the struct. Its Process optionally band-limits the block, splits it into two
 * allpass chains and mixes them with an oscillator whose phase carries over between blocks.
 */
#include "audio/plugins/delay_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/core/voice.h"
#include "audio/plugins/parameter_command.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
// In each section b0 repeats a2, b1 repeats a1 and b2 is 1. This mirrored numerator gives unit
// gain at every frequency, so a section alters phase only; changing one coefficient without its
// twin would colour the signal.
const BiquadCoefficients kSsbAllpassI1 = {-1.92287505f, 0.92365128f, 0.92365128f, -1.92287505f, 1.0f};
const BiquadCoefficients kSsbAllpassI2 = {-0.40179494f, -0.21314885f, -0.21314885f, -0.40179494f, 1.0f};
const BiquadCoefficients kSsbAllpassQ1 = {-1.96776736f, 0.96786267f, 0.96786267f, -1.96776736f, 1.0f};
const BiquadCoefficients kSsbAllpassQ2 = {-1.26275718f, 0.34741214f, 0.34741214f, -1.26275718f, 1.0f};

namespace
{
constexpr double kDelayTwoPi = 6.283185307179586;
const int8_t kDelayChannels[] = {kChannelsAnyInput, kChannelsSameOutput, kChannelsEnd, kChannelsEnd};
const int8_t kShiftChannels[] = {1, 1, kChannelsEnd, kChannelsEnd};

const ValueInfo kMaxDelayInfo = {"CONSTRUCTORPARAM_MAXDELAY", "Max delay time", nullptr, 0.0, 5.0, nullptr};
const ValueInfo kDelayTimeInfo = {"ATTRIBUTE_SETDELAYTIME", "Delay Time",
                                  "This attribute specifies the delay amount in seconds. The delay is in the feed "
                                  "forward path of the PlugIn, and as such all audio passing through the PlugIn will "
                                  "be delayed by this amount.",
                                  0.0, 5.0, nullptr};
const ValueInfo kFeedbackInfo = {"ATTRIBUTE_SETFEEDBACK", "Feedback", nullptr, -0.99, 0.99, nullptr};
// The constructor value comes first, then the attributes in ParameterIndex order; the counts 1 and
// 2 in the descriptor below split the table. Feedback stays under 1 in magnitude so that the
// echoes die away.
ValueDesc g_delay1Values[] = {
    Described(MakeValueDesc(0x50100, 0.0, 0.0, 20.0), &kMaxDelayInfo),
    Described(MakeValueDesc(0x50100, 0.0, 0.0, 20.0), &kDelayTimeInfo),
    Described(MakeValueDesc(0x10100, 0.0, -0.99, 0.99), &kFeedbackInfo),
};
const char* const kDelayText[] = {"The Delay PlugIn allows for the application of delay to the audio signal.",
                                  "This cross fade currently occurs over a 128 sample period.", nullptr};
const ProcessTable kDelayProcess = {nullptr, nullptr, DelayPlugIn::Process};
PlugInDescriptor g_delay1 = {"Delay", DelayPlugIn::GetInstanceSize, DelayPlugIn::Construct, &kDelayProcess,
                            kDelayChannels, g_delay1Values, nullptr, kDelayText, nullptr, PlugInId("Del0"),
                            kKindEffect, 1, 2, 0, 0, 0, 0};

const EnumValue kShiftFilterValues[] = {
    {"FREQUENCYSHIFTSSBFILTER_NONE", "No Filter", nullptr, 0},
    {"FREQUENCYSHIFTSSBFILTER_FIR64", "FIR64 Filter", nullptr, 1},
};
const EnumDesc kShiftFilterEnum = {"Frequency Shift Filter", nullptr, 2, kShiftFilterValues};
const ValueInfo kShiftFilterInfo = {"CONSTRUCTORPARAM_FREQUENCYSHIFTSSBFILTER", "Frequency Shift Filter", nullptr,
                                    0.0, 1.0, &kShiftFilterEnum};
const ValueInfo kShiftInfo = {"ATTRIBUTE_SETFREQUENCY", "Frequency",
                              "This attribute specifies the shift frequency in Hertz. A positive value will shift "
                              "the entire spectrum up by the specified amount, and a negative value will shift the "
                              "entire spectrum down by the magnitude of that amount.",
                              -24000.0, 24000.0, nullptr};
// The filter defaults to 1, the same value GetInstanceSize and Construct fall back to when they
// get no constructor cells.
ValueDesc g_shift1Values[] = {
    Described(MakeValueDesc(0x0, 1.0, 0.0, 1.0), &kShiftFilterInfo),
    Described(MakeValueDesc(0x70100, 0.0, -96000.0, 96000.0), &kShiftInfo),
};
const char* const kShiftText[] = {"The FrequencyShiftSSB PlugIn allows the user to shift all component frequencies "
                                  "(i.e., the spectrum) of the input signal up or down.",
                                  nullptr};
const ProcessTable kShiftProcess = {nullptr, nullptr, FrequencyShiftSsb::Process};
PlugInDescriptor g_shift1 = {"FrequencyShiftSsb", FrequencyShiftSsb::GetInstanceSize, FrequencyShiftSsb::Construct,
                            &kShiftProcess, kShiftChannels, g_shift1Values, nullptr, kShiftText, nullptr,
                            PlugInId("FSS0"), kKindEffect, 1, 1, 0, 0, 0, 0};

// The flag keeps an instance that never registered its timer client from removing it. Clearing the
// slot afterwards makes DelayQuery return 0 instead of reading the client.
void DelayRelease(PlugIn* instance)
{
    auto& d = *static_cast<DelayPlugIn*>(instance);
    d.line.Release(*d.system->allocator);
    if (d.clientRegistered != 0)
    {
        d.system->RemoveTimerClient(&d.client);
        d.clientRegistered = 0;
        AddTimerClientSlot(&d, nullptr);
    }
}

uint32_t DelayQuery(PlugIn* instance)
{
    return instance->timerClient != nullptr ? instance->timerClient->cycles : 0u;
}

const PlugInOperations kDelayOperations = {DelayRelease, PlugInEventNothing, DelayQuery, PlugInDestroyBase};

// Rounds instead of truncating because a time in seconds is rarely exact as a float: 0.005f *
// 48000 is just under 240 and would otherwise become 239. The cap of 2000000000 keeps the
// conversion within int32_t.
int32_t DelaySamples(float seconds, float rate)
{
    const double samples = std::round(double(seconds) * double(rate));
    return samples > 2.0e9 ? 2000000000 : int32_t(samples);
}

// The line's frames of history that a delay can use now.
int32_t UsableHistory(const DelayLine& line)
{
    return std::min(line.ReadLimit(), line.capacity);
}

// A restart sets the delay outright, while a change on a running line goes through ChangeDelay.
// Feedback is passed on only when it differs, except on a restart, which sets it regardless.
void ApplyDelay(DelayPlugIn& d, int32_t samples, float feedback, bool restart)
{
    if (restart)
        d.line.SetDelay(samples);
    else
        d.line.ChangeDelay(samples);
    if (feedback != d.tapProcessor.feedbackDelay.feedback || restart)
        FeedbackDelaySetFeedback(&d.tapProcessor, feedback);
}
} // namespace

PlugInDescriptor& DelayPlugIn::Descriptor()
{
    return g_delay1;
}

uint32_t DelayPlugIn::GetInstanceSize(const PlugInSpec*)
{
    // Rounded up to a multiple of 8. The line's samples are allocated separately, so the size does
    // not depend on the constructor cells.
    return (uint32_t(sizeof(DelayPlugIn)) + 7u) & ~7u;
}

// Fails when the line cannot be allocated or the timer client cannot be added. The flag is set
// only after registration succeeded, so DelayRelease knows how far construction got.
bool DelayPlugIn::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto& d = *static_cast<DelayPlugIn*>(instance);
    d.operations = &kDelayOperations;
    d.attributes = d.values;
    CopyParameterDefaults(*d.descriptor, d.values);
    DelayNode::Init(&d.tapProcessor);
    d.tapProcessor.process = FeedbackDelayProcess;
    d.tapProcessor.reset = FeedbackDelayReset;
    d.line.Init();
    d.client = TimerClient{};
    d.clientRegistered = 0;
    d.rate = d.system->sampleRate;
    d.state = kOff;
    // Negative maximums count as 0. Without cells the line starts from a request for no delay and
    // relies on Tick to grow it once a delay time is set.
    d.largestDelay = constructorCells != nullptr ? std::max(constructorCells[0].AsFloat(), 0.0f) : 0.0f;
    if (!d.line.Init(*d.system->allocator, d.outputChannels, DelaySamples(d.largestDelay, d.rate), 1))
        return false;
    d.line.SetNode(&d.tapProcessor);
    // AddTimerClient returns true on failure.
    if (d.system->AddTimerClient(&d.client, Tick, &d, "Delay", 0, 0))
        return false;
    d.clientRegistered = 1;
    AddTimerClientSlot(&d, &d.client);
    return true;
}

void DelayPlugIn::Tick(void* context, float)
{
    auto& d = *static_cast<DelayPlugIn*>(context);
    // The maximum only rises, so shortening the delay never shrinks the line, and returning to an
    // earlier length needs no new allocation.
    d.largestDelay = std::max(d.largestDelay, d.Parameter(kDelayTime));
    if (d.system->sampleRate != d.rate)
    {
        d.rate = d.system->sampleRate;
        // With the state off, the next Process call sets the delay afresh for the new rate instead
        // of fading from the old one.
        d.state = kOff;
    }
    const int32_t wanted = DelaySamples(d.largestDelay, d.rate);
    // A failed growth keeps the old line and is tried again on the next tick.
    if (d.line.capacity < wanted)
        d.line.Resize(*d.system->allocator, wanted);
}

uint32_t DelayPlugIn::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& d = *static_cast<DelayPlugIn*>(instance);
    const float rate = mixer->OutputRate();
    const int32_t samples = DelaySamples(d.Parameter(kDelayTime), rate);
    const float feedback = d.Parameter(kFeedback);
    // A delay longer than the line leaves the state off, and the signal passes undelayed until
    // Tick has made room.
    if (d.state == kOff && samples >= 1 && samples <= d.line.capacity)
    {
        ApplyDelay(d, samples, feedback, true);
        d.state = kRunning;
    }
    else if (d.state != kOff && samples < 1)
        d.state = kOff;
    else if (d.state == kRunning)
    {
        // The requested delay may reach back further than the line can serve. While waiting,
        // ApplyDelay is not called, so the old delay and feedback keep sounding.
        if (UsableHistory(d.line) < samples)
            d.state = kWaiting;
        else
            ApplyDelay(d, samples, feedback, false);
    }
    else if (d.state == kWaiting && UsableHistory(d.line) >= samples)
    {
        ApplyDelay(d, samples, feedback, false);
        d.state = kRunning;
    }
    const float latency = d.state == kRunning ? float(d.line.delay) : 0.0f;
    float tail = latency;
    // Taken from the tap processor rather than the parameter, so the tail matches the feedback in
    // effect even while a change waits.
    const float fb = d.tapProcessor.feedbackDelay.feedback;
    if (d.state == kRunning && fb != 0.0f)
        tail = float(double(latency) * (1.0 - 5.0 / std::log10(std::fabs(double(fb)))));
    SetLatency(&d, latency);
    SetTail(&d, tail);
    if (d.state == kOff)
        return 1;
    // The scratch start is rounded up to 16 bytes, so the room check has to use the aligned
    // address. The mixer's scratch pointer is not advanced: the area is borrowed for this call
    // only and taken back from the line below.
    auto* area = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(mixer->scratchCurrent) + 15u) & ~uintptr_t(15));
    if (mixer->scratchCurrent == nullptr || reinterpret_cast<uint8_t*>(area) + kScratchBytes > mixer->scratchEnd)
        return 1;
    d.line.SetScratch(area, int32_t(kScratchBytes / sizeof(float)));
    d.line.ProcessDelay(int32_t(kMixBlockFrames), *mixer->input, *mixer->output, 0);
    d.line.SetScratch(nullptr, 0);
    mixer->ExchangeBuffers();
    return 1;
}

// Sends both values together so that no block runs with the new time and the old feedback. Their
// order must follow ParameterIndex.
bool DelayPlugIn::Set(DelayPlugIn* delay, float time, float feedback)
{
    const float values[2] = {time, feedback};
    return PostParameterCommand(delay->system, delay, ApplyParameterCommand<2>, values);
}

PlugInDescriptor& FrequencyShiftSsb::Descriptor()
{
    return g_shift1;
}

// Must make the same choice as Construct, which places the FIR state right behind the rounded
// struct; a smaller size here would let FirInit write past the instance.
uint32_t FrequencyShiftSsb::GetInstanceSize(const PlugInSpec* plugInSpec)
{
    const uint32_t head = (uint32_t(sizeof(FrequencyShiftSsb)) + 7u) & ~7u;
    const float mode = plugInSpec->constructorCells != nullptr ? plugInSpec->constructorCells[0].AsFloat() : 1.0f;
    return mode > 0.0f ? head + FirStateSize(1, kFirHistory) : head;
}

bool FrequencyShiftSsb::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto& s = *static_cast<FrequencyShiftSsb*>(instance);
    s.operations = &kPlugInBaseOperations;
    s.attributes = s.values;
    CopyParameterDefaults(*s.descriptor, s.values);
    for (BiquadState& h : s.sections)
        BiquadReset(h);
    s.phase = 0.0f;
    s.filterMode = constructorCells != nullptr ? constructorCells[0].AsFloat() : 1.0f;
    // Lies outside the parameter's range of -96000 to 96000, so the first filtered block always
    // computes a design.
    s.designShift = -100000.0f;
    std::memset(s.coefficients, 0, sizeof(s.coefficients));
    s.firOffset = 0;
    if (s.filterMode > 0.0f)
    {
        s.firOffset = (uint32_t(sizeof(FrequencyShiftSsb)) + 7u) & ~7u;
        FirInit(s.Fir(), 1, kFirHistory);
        // The filter adds 32 to the latency and 64 to the tail, 754 against 690.
        SetLatency(&s, 32.0f);
        SetTail(&s, 754.0f);
    }
    else
    {
        SetLatency(&s, 0.0f);
        SetTail(&s, 690.0f);
    }
    return true;
}

uint32_t FrequencyShiftSsb::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& s = *static_cast<FrequencyShiftSsb*>(instance);
    const float f = s.Parameter(kFrequency);
    const float r = mixer->OutputRate();
    if (s.firOffset != 0)
    {
        // The pass band is half the sample rate wide and centred on a quarter of the rate minus
        // the shift. At 48000 Hz a shift of 1000 centres it on 11000 Hz, so it ends at 23000 and
        // the shifted signal stops at 24000.
        if (f != s.designShift)
            FirDesignBandPass(float(kDelayTwoPi * (double(r) / 4.0 - double(f)) / double(r)), 3.14159265f, 64, 65,
                              s.coefficients);
        FirProcess(s.Fir(), *mixer, s.coefficients);
    }
    alignas(16) float in[kMixBlockFrames];
    alignas(16) float quadrature[kMixBlockFrames];
    std::memcpy(in, mixer->input->Channel(0), sizeof(in));
    // The quadrature chain has to run first, since the in-phase chain below overwrites its own
    // source.
    BiquadProcessBlock(s.sections[2], quadrature, in, kSsbAllpassQ1, kMixBlockFrames);
    BiquadProcessBlock(s.sections[3], quadrature, quadrature, kSsbAllpassQ2, kMixBlockFrames);
    BiquadProcessBlock(s.sections[0], in, in, kSsbAllpassI1, kMixBlockFrames);
    BiquadProcessBlock(s.sections[1], in, in, kSsbAllpassI2, kMixBlockFrames);
    float* out = mixer->output->Channel(0);
    const float step = float(kDelayTwoPi * double(f) / double(r));
    float phase = s.phase;
    for (uint32_t k = 0; k < kMixBlockFrames; ++k)
    {
        // Subtracting the quadrature product keeps the sideband moved by f and cancels its mirror
        // image. A negative shift turns the phase backwards and moves the spectrum down.
        out[k] = float(std::cos(double(phase)) * in[k] - std::sin(double(phase)) * quadrature[k]);
        phase += step;
    }
    // Whole turns are removed once per block to keep the float phase small and precise. At 1000 Hz
    // and 48000 Hz a block starting at 0 advances 33.51 radians; five turns go and 2.09 remain.
    // Truncation is towards zero, so a negative shift leaves a phase between -2 pi and 0.
    const double turns = std::trunc(double(phase) / kDelayTwoPi);
    s.phase = float(double(phase) - kDelayTwoPi * turns);
    mixer->ExchangeBuffers();
    s.designShift = f;
    return 1;
}
} // namespace ko::audio::core
