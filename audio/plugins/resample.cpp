/*
 * Converts a voice's signal from its own rate and pitch to the mix rate, in a cycle of Pull and
 * then Process. Pull turns the pitch and the two rates into a 16.16 step, notes the frames wanted
 * and asks for the source frames still missing. Process joins the held samples with the incoming
 * ones in scratch memory, interpolates as far as source and request allow, and keeps the unread
 * tail and fractional position for the next pass. It relies on the step and request Pull stored,
 * so Pull must come first.
 */
#include "audio/plugins/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/core/voice.h"
#include "audio/dsp/resampler.h"

namespace ko::audio::core
{
namespace
{
const ValueInfo kPitchInfo = {"ATTRIBUTE_SETPITCH", "Pitch", nullptr, 0.0, 32.0, nullptr};
ValueDesc g_resampleValues[] = {Described(MakeValueDesc(0x20100, 1.0, 0.0, 32.0), &kPitchInfo)};
const int8_t kResampleChannels[] = {kChannelsOpen, kChannelsSameOutput, kChannelsEnd, kChannelsEnd};
const ProcessTable kResampleProcess = {nullptr, Resample::Pull, Resample::Process};
PlugInDescriptor g_resample = {"Resample", Resample::GetInstanceSize, Resample::Construct, &kResampleProcess,
                               kResampleChannels, g_resampleValues, nullptr, nullptr, nullptr, PlugInId("Rsp0"),
                               kKindResampler, 0, Resample::kParameterCount, 0, 0, 0, 0};

const EnumValue kMethodValues[] = {{"RESAMPLEMETHOD_LINEAR_INTERPOLATION", "Linear interpolation", nullptr, 0},
                                   {"RESAMPLEMETHOD_CUBIC_INTERPOLATION", "Cubic interpolation", nullptr, 1}};
const EnumDesc kMethodEnum = {"ResampleMethod", nullptr, 2, kMethodValues};
const EnumValue kFilterValues[] = {{"RESAMPLEFILTER_NONE", "None", nullptr, 0},
                                   {"RESAMPLEFILTER_IIR2", "IIR2", nullptr, 1}};
const EnumDesc kFilterEnum = {"ResampleFilter", nullptr, 2, kFilterValues};
const ValueInfo kMethodInfo = {"CONSTRUCTORPARAM_RESAMPLEMETHOD", "Resample Method", nullptr, 0.0, 1.0, &kMethodEnum};
const ValueInfo kFilterInfo = {"CONSTRUCTORPARAM_RESAMPLEFILTER", "Resample Filter", nullptr, 0.0, 1.0, &kFilterEnum};
const ValueInfo kCutoffInfo = {"ATTRIBUTE_SETLPFCUTOFFFREQUENCY", "Frequency", nullptr, 0.0, 96000.0, nullptr};
// Constructor entries come first in the order of ConstructorIndex, then the run-time parameters in
// the order of ParameterIndex; the counts in the descriptor below must match this split.
ValueDesc g_resampleHqValues[] = {
    Described(MakeValueDesc(0x0, 0.0, 0.0, 1.0), &kMethodInfo),              // constructor: the method
    Described(MakeValueDesc(0x0, 0.0, 0.0, 1.0), &kFilterInfo),              // constructor: the filter
    Described(MakeValueDesc(0x20100, 1.0, 0.0, 32.0), &kPitchInfo),          // the pitch
    Described(MakeValueDesc(0x70100, 96000.0, 0.0, 96000.0), &kCutoffInfo),  // the filter's cutoff
};
const ProcessTable kResampleHqProcess = {nullptr, ResampleHQ::Pull, ResampleHQ::Process};
PlugInDescriptor g_resampleHq = {"ResampleHQ", ResampleHQ::GetInstanceSize, ResampleHQ::Construct,
                                 &kResampleHqProcess, kResampleChannels, g_resampleHqValues, nullptr, nullptr,
                                 nullptr, PlugInId("Rsh0"), kKindResampler, 2, ResampleHQ::kParameterCount, 0, 0,
                                 0, 0};

// Read only in ResampleHQ::Construct, so a change reaches instances built later and leaves
// existing ones as they are.
uint32_t g_defaultMethod = ResampleHQ::kLinear;
uint32_t g_defaultFilter = ResampleHQ::kFilterNone;

constexpr uint32_t kZeroStepOutput = 8192;
constexpr float kResampleTwoPi = 6.2831853071795864f;
// Sets the filter corner below half the lower rate: at unity pitch and 48000 Hz, 24000 Hz becomes
// 16000 Hz.
constexpr float kCutoffMargin = 1.5f;

// The pull step both rate changers share: the step for the current pitch and rates, and the
// source frames the wanted output needs.
template <typename R> int32_t PullSourceFrames(R& r, mixer::Mixer* mixer, int32_t frames)
{
    // Index 0 is the pitch in both types. With pitch 0.5, a 24000 Hz source and a 48000 Hz mix the
    // rate is 0.25, which becomes a step of 0x4000.
    const float rate = r.Parameter(0) * r.sourceRate / mixer->OutputRate();
    if (rate != r.cachedRate)
    {
        const double scaled = std::nearbyint(double(rate) * 65536.0);
        // The negated comparison sends a NaN to the limit too, since converting one to an integer
        // would be undefined.
        if (!(scaled <= double(Resample::kMaxStep)))
        {
            r.step = Resample::kMaxStep;
            r.effectiveRatio = Resample::kMaxRatio;
        }
        else
        {
            r.step = scaled > 0.0 ? uint32_t(scaled) : 0u;
            r.effectiveRatio = rate;
        }
        // The unlimited rate is remembered because the next call compares it with an unlimited
        // one; storing the capped ratio would repeat this work on each pass at high pitch.
        r.cachedRate = rate;
    }
    const uint32_t n = uint32_t(std::clamp(frames, 0, int32_t(UINT16_MAX)));
    r.framesRequested = uint16_t(n);
    // Whole source positions the request crosses, less what is held, plus the taps of the last
    // position. For 64 frames at ratio 4 with nothing held and two taps this is 256 - 0 + 2 = 258.
    // The product needs 64 bits, and a surplus in the history gives a negative result that is
    // clamped to 0.
    const int64_t needed = int64_t((uint64_t(r.step) * n + r.phase) >> 16) - r.historyHeld + r.tapsNeeded;
    mixer->rateRatio *= r.effectiveRatio;
    return int32_t(std::clamp<int64_t>(needed, 0, INT32_MAX));
}

// A new format from above: take its rate and deliver nothing this pass.
template <typename R> bool TakeNewSourceRate(R& r, mixer::Mixer* mixer)
{
    // A rate of zero, below zero or NaN leaves the current one in force. A real change skips the
    // pass because Pull sized the request with the old step; the new sourceRate makes the next
    // Pull compute another.
    if (!(mixer->producedRate > 0.0f) || mixer->producedRate == r.sourceRate)
        return false;
    r.sourceRate = mixer->producedRate;
    mixer->producedRate = mixer->OutputRate();
    mixer->framesProduced = 0;
    return true;
}

// Room for the held history, the incoming frames and a guard in the mix scratch area; null
// when the area is too small.
float* ResampleScratch(const mixer::Mixer* mixer, uint32_t samples)
{
    // The 24 bytes leave room for guard samples behind the data, and the sum is rounded up to a
    // multiple of 128: 258 samples need 1056 bytes and claim 1152.
    const uint32_t bytes = (samples * 4u + 24u + 127u) & ~127u;
    auto* at = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(mixer->scratchCurrent) + 15u) & ~uintptr_t(15));
    if (mixer->scratchCurrent == nullptr || reinterpret_cast<uint8_t*>(at) + bytes > mixer->scratchEnd)
        return nullptr;
    return at;
}

// Cubic interpolation from one sample in: positions advance by step in 16.16; returns the
// integer position reached, the phase keeps its 16 bits.
uint32_t InterpolateCubic(const float* x, float* out, uint32_t count, uint32_t& phase, uint32_t step)
{
    // Starts at 1 because each output reads one sample before its position and two after it. The
    // caller must supply that earlier sample, which is why a cubic history begins with one zero
    // held.
    uint32_t i = 1;
    uint32_t f = phase;
    for (uint32_t k = 0; k < count; ++k)
    {
        const float p = x[i - 1], a = x[i], b = x[i + 1], c = x[i + 2];
        const float t = float(f) * (1.0f / 65536.0f);
        // Coefficients of the cubic from a to b with end slopes (b - p) / 2 and (c - a) / 2. At t
        // = 0 the result is a, and halfway it is (9(a + b) - p - c) / 16.
        const float c1 = (b - p) * 0.5f;
        const float c2 = (2.0f * p - 5.0f * a + 4.0f * b - c) * 0.5f;
        const float c3 = (3.0f * (a - b) - p + c) * 0.5f;
        out[k] = ((c3 * t + c2) * t + c1) * t + a;
        f += step;
        i += f >> 16;
        f &= 0xFFFFu;
    }
    phase = f;
    // Steps back to the sample before the current position, so that the history copied from there
    // gives the next pass its p.
    return i - 1;
}
} // namespace

PlugInDescriptor& Resample::Descriptor()
{
    return g_resample;
}

uint32_t Resample::GetInstanceSize(const PlugInSpec*)
{
    return (uint32_t(sizeof(Resample)) + 7u) & ~7u;
}

bool Resample::Construct(PlugIn* instance, const ValueCell*)
{
    auto& r = *static_cast<Resample*>(instance);
    r.operations = &kPlugInBaseOperations;
    r.attributes = r.values;
    CopyParameterDefaults(*r.descriptor, r.values);
    std::fill(r.history, r.history + kMaxChannels * kHistoryLength, 0.0f);
    r.effectiveRatio = 1.0f;
    // No ratio from a pitch in range is negative, so the first Pull is sure to compute a step.
    r.cachedRate = -1.0f;
    r.sourceRate = r.system->sampleRate;
    r.step = 0;
    r.phase = 0;
    r.historyOffset = uint16_t(reinterpret_cast<uint8_t*>(r.history) - reinterpret_cast<uint8_t*>(&r));
    r.framesRequested = 0;
    r.historyHeld = 0;
    r.tapsNeeded = 2;
    SetLatency(&r, float(kHistoryLength));
    SetTail(&r, float(kHistoryLength));
    return true;
}

uint32_t Resample::MaximumOutput(uint32_t sourceSamples, uint32_t taps, uint32_t phase, uint32_t step)
{
    // A zero step never moves through the source, so the source sets no limit and a fixed ceiling
    // is returned, which Process combines with the request.
    if (step == 0)
        return kZeroStepOutput;
    const int64_t usable = int64_t(sourceSamples) - int64_t(taps) + 1;
    if (usable < 1)
        return 0;
    // Largest count for which phase + count * step stays below usable * 65536, so the position
    // reached still has all its taps. Ten samples, two taps, phase 0 and step 1.0 give (9 * 65536
    // - 1) / 65536 = 8, leaving two samples for the next pass.
    return uint32_t((usable * 65536 - int64_t(phase) - 1) / int64_t(step));
}

int32_t Resample::Pull(PlugIn* instance, mixer::Mixer* mixer, uint8_t, int32_t frames)
{
    return PullSourceFrames(*static_cast<Resample*>(instance), mixer, frames);
}

uint32_t Resample::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& r = *static_cast<Resample*>(instance);
    const float outputRate = mixer->OutputRate();
    if (TakeNewSourceRate(r, mixer))
        return 1;
    const uint32_t incoming = std::min<uint32_t>(mixer->framesProduced, kMixBlockFrames);
    const uint32_t available = r.historyHeld + incoming;
    const uint32_t count =
        std::min<uint32_t>(MaximumOutput(available, r.tapsNeeded, r.phase, r.step), r.framesRequested);
    const uint32_t channels = std::min<uint32_t>(mixer->channelCount, kMaxChannels);

    // The held history followed by the incoming frames, in the mix scratch area.
    float* scratch = ResampleScratch(mixer, available);
    if (scratch == nullptr)
        return 0;
    uint32_t reached = 0;
    uint32_t fraction = 0;
    for (uint32_t c = 0; c < channels; ++c)
    {
        float* held = r.history + c * kHistoryLength;
        std::memcpy(scratch, held, r.historyHeld * sizeof(float));
        std::memcpy(scratch + r.historyHeld, mixer->input->Channel(c), incoming * sizeof(float));
        // The interpolation reads one sample past its last position.
        scratch[available] = available > 0 ? scratch[available - 1] : 0.0f;
        uint32_t index = 0;
        fraction = r.phase << 16;
        if (count > 0)
            ResampleLinear(count, scratch, mixer->output->Channel(c), index, fraction, r.step);
        reached = std::min(index, available);
        const uint32_t keep = std::min<uint32_t>(available - reached, kHistoryLength);
        std::memcpy(held, scratch + reached, keep * sizeof(float));
    }
    if (channels > 0)
    {
        // Updated after the loop because each channel has to start from the same held count and
        // phase. With no channels nothing was consumed, and both stay as they were.
        r.historyHeld = uint8_t(std::min<uint32_t>(available - reached, kHistoryLength));
        r.phase = fraction >> 16;
    }
    mixer->ExchangeBuffers();
    mixer->framesProduced = count;
    mixer->producedRate = outputRate;
    return 1;
}
} // namespace ko::audio::core

namespace ko::audio::core
{
PlugInDescriptor& ResampleHQ::Descriptor()
{
    return g_resampleHq;
}

uint32_t ResampleHQ::GetInstanceSize(const PlugInSpec*)
{
    return (uint32_t(sizeof(ResampleHQ)) + 7u) & ~7u;
}

void ResampleHQ::SetDefaultResampleMethod(uint32_t method)
{
    g_defaultMethod = method;
}

void ResampleHQ::SetDefaultResampleLPF(uint32_t filter)
{
    g_defaultFilter = filter;
}

bool ResampleHQ::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto& r = *static_cast<ResampleHQ*>(instance);
    r.operations = &kPlugInBaseOperations;
    r.attributes = r.values;
    CopyParameterDefaults(*r.descriptor, r.values);
    for (BiquadState& f : r.filters)
        BiquadReset(f);
    r.coefficients = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    r.cachedW = -1.0f;
    if (constructorCells != nullptr)
    {
        r.method = constructorCells[kMethodParameter].AsFloat();
        r.filter = constructorCells[kFilterParameter].AsFloat();
    }
    else
    {
        r.method = float(g_defaultMethod);
        r.filter = float(g_defaultFilter);
    }
    // Any non-zero method selects cubic, whereas the filter runs only when its value equals 1
    // exactly.
    const bool cubic = r.method != 0.0f;
    r.startOffset = cubic ? 1 : 0;
    r.tapsNeeded = cubic ? 4 : 2;
    r.historyLength = cubic ? 8 : 6;
    std::fill(r.history, r.history + kMaxChannels * kLongestHistory, 0.0f);
    r.step = 0;
    r.phase = 0;
    r.historyHeld = uint8_t(r.startOffset); // in cubic mode one zero sample leads the input
    r.effectiveRatio = 1.0f;
    r.cachedRate = -1.0f;
    r.sourceRate = r.system->sampleRate;
    r.historyOffset = uint16_t(reinterpret_cast<uint8_t*>(r.history) - reinterpret_cast<uint8_t*>(&r));
    r.framesRequested = 0;
    SetLatency(&r, float(r.historyLength));
    SetTail(&r, float(r.historyLength));
    return true;
}

int32_t ResampleHQ::Pull(PlugIn* instance, mixer::Mixer* mixer, uint8_t, int32_t frames)
{
    return PullSourceFrames(*static_cast<ResampleHQ*>(instance), mixer, frames);
}

uint32_t ResampleHQ::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& r = *static_cast<ResampleHQ*>(instance);
    const float outputRate = mixer->OutputRate();
    if (TakeNewSourceRate(r, mixer))
        return 1;
    const uint32_t incoming = std::min<uint32_t>(mixer->framesProduced, kMixBlockFrames);
    const uint32_t available = r.historyHeld + incoming;
    const uint32_t count =
        std::min<uint32_t>(Resample::MaximumOutput(available, r.tapsNeeded, r.phase, r.step), r.framesRequested);
    const uint32_t channels = std::min<uint32_t>(mixer->channelCount, kMaxChannels);
    float* scratch = ResampleScratch(mixer, available + 2);
    if (scratch == nullptr)
        return 0;

    const bool filtering = r.filter == float(kFilterIir2);
    const float pitch = r.Parameter(kPitch);
    // Equal rates count as downsampling, so an enabled filter still acts at unity. Pitch 0 falls
    // on the other side, which keeps it out of the division below.
    const bool downsampling = outputRate <= pitch * r.sourceRate;
    if (filtering)
    {
        // Half the lower of the two rates, expressed at the rate where the filter runs. Pitch 2
        // with both rates at 48000 Hz gives 12000 Hz before the margin, since source content above
        // that would fold.
        float cutoff = downsampling ? outputRate / (2.0f * pitch) : pitch * r.sourceRate / 2.0f;
        cutoff = std::min(cutoff / kCutoffMargin, r.Parameter(kCutoff));
        const float fs = downsampling ? r.sourceRate : outputRate;
        float w = cutoff * kResampleTwoPi / fs;
        // The floor keeps a cutoff of 0, or a NaN, from reaching the filter design; at 48000 Hz it
        // is 24 Hz.
        if (!(w >= kLowestW))
            w = kLowestW;
        if (w != r.cachedW)
        {
            BiquadDesignLowPass(r.coefficients, w);
            r.cachedW = w;
        }
    }

    uint32_t reached = 0;
    uint32_t phase = r.phase;
    for (uint32_t c = 0; c < channels; ++c)
    {
        float* held = r.history + c * kLongestHistory;
        float* input = mixer->input->Channel(c);
        // Filters just the new frames, in place, before they enter the history. Samples held from
        // a downsampling pass have already been through the filter, and a second run would alter
        // them and disturb its state.
        if (filtering && downsampling && incoming > 0)
            BiquadProcess(r.filters[c], input, input, r.coefficients, incoming);
        std::memcpy(scratch, held, r.historyHeld * sizeof(float));
        std::memcpy(scratch + r.historyHeld, input, incoming * sizeof(float));
        // Guards for the last reads past the end.
        const float last = available > 0 ? scratch[available - 1] : 0.0f;
        scratch[available] = scratch[available + 1] = last;
        float* output = mixer->output->Channel(c);
        phase = r.phase;
        if (r.startOffset == 0)
        {
            uint32_t index = 0;
            uint32_t fraction = phase << 16;
            if (count > 0)
                ResampleLinear(count, scratch, output, index, fraction, r.step);
            reached = index;
            phase = fraction >> 16;
        }
        else
        {
            reached = InterpolateCubic(scratch, output, count, phase, r.step);
        }
        reached = std::min(reached, available);
        const uint32_t keep = std::min<uint32_t>(available - reached, r.historyLength);
        std::memmove(held, scratch + reached, keep * sizeof(float));
        // When upsampling, the images appear only after interpolation, so the filter runs on the
        // output at the mix rate and the history keeps unfiltered samples.
        if (filtering && !downsampling && count > 0)
            BiquadProcess(r.filters[c], output, output, r.coefficients, count);
    }
    if (channels > 0)
    {
        r.historyHeld = uint8_t(std::min<uint32_t>(available - reached, r.historyLength));
        r.phase = phase;
    }
    mixer->ExchangeBuffers();
    mixer->framesProduced = count;
    mixer->producedRate = outputRate;
    return 1;
}
} // namespace ko::audio::core
