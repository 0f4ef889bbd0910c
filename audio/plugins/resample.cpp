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
ValueDesc g_resampleValues[] = {MakeValueDesc(0x20100, 1.0, 0.0, 32.0)};
const int8_t kResampleChannels[] = {kChannelsOpen, kChannelsSameOutput, kChannelsEnd, kChannelsEnd};
const ProcessTable kResampleProcess = {nullptr, Resample::Pull, Resample::Process};
PlugInDescriptor g_resample = {"Resample", Resample::GetInstanceSize, Resample::Construct, &kResampleProcess,
                               kResampleChannels, g_resampleValues, nullptr, nullptr, nullptr, PlugInId("Rsp0"),
                               kKindResampler, 0, Resample::kParameterCount, 0, 0, 0, 0};

constexpr uint32_t kStepOne = 0x10000;
constexpr uint32_t kZeroStepOutput = 8192;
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
    r.cachedRate = -1.0f;
    r.sourceRate = r.system->sampleRate;
    r.step = 0;
    r.phase = 0;
    r.historyOffset = uint16_t(offsetof(Resample, history));
    r.framesRequested = 0;
    r.historyHeld = 0;
    r.tapsNeeded = 2;
    SetLatency(&r, float(kHistoryLength));
    SetTail(&r, float(kHistoryLength));
    return true;
}

uint32_t Resample::MaximumOutput(uint32_t sourceSamples, uint32_t taps, uint32_t phase, uint32_t step)
{
    if (step == 0)
        return kZeroStepOutput;
    const int64_t usable = int64_t(sourceSamples) - int64_t(taps) + 1;
    if (usable < 1)
        return 0;
    return uint32_t((usable * 65536 - int64_t(phase) - 1) / int64_t(step));
}

int32_t Resample::Pull(PlugIn* instance, mixer::Mixer* mixer, uint8_t, int32_t frames)
{
    auto& r = *static_cast<Resample*>(instance);
    const float rate = r.Parameter(kPitch) * r.sourceRate / mixer->OutputRate();
    if (rate != r.cachedRate)
    {
        const double scaled = std::nearbyint(double(rate) * 65536.0);
        if (!(scaled <= double(kMaxStep)))
        {
            r.step = kMaxStep;
            r.effectiveRatio = kMaxRatio;
        }
        else
        {
            r.step = scaled > 0.0 ? uint32_t(scaled) : 0u;
            r.effectiveRatio = rate;
        }
        r.cachedRate = rate;
    }
    const uint32_t n = uint32_t(std::clamp(frames, 0, int32_t(UINT16_MAX)));
    r.framesRequested = uint16_t(n);
    const int64_t needed = int64_t((uint64_t(r.step) * n + r.phase) >> 16) - r.historyHeld + r.tapsNeeded;
    mixer->rateRatio *= r.effectiveRatio;
    return int32_t(std::clamp<int64_t>(needed, 0, INT32_MAX));
}

uint32_t Resample::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& r = *static_cast<Resample*>(instance);
    const float outputRate = mixer->OutputRate();
    if (mixer->producedRate > 0.0f && mixer->producedRate != r.sourceRate)
    {
        // A new format from above: take its rate, deliver nothing this pass.
        r.sourceRate = mixer->producedRate;
        mixer->producedRate = outputRate;
        mixer->framesProduced = 0;
        return 1;
    }
    const uint32_t incoming = std::min<uint32_t>(mixer->framesProduced, kMixBlockFrames);
    const uint32_t available = r.historyHeld + incoming;
    const uint32_t count =
        std::min<uint32_t>(MaximumOutput(available, r.tapsNeeded, r.phase, r.step), r.framesRequested);
    const uint32_t channels = std::min<uint32_t>(mixer->channelCount, kMaxChannels);

    // The held history followed by the incoming frames, in the mix scratch area.
    const uint32_t scratchBytes = (available * 4u + 24u + 127u) & ~127u;
    auto* scratch = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(mixer->scratchCurrent) + 15u) & ~uintptr_t(15));
    if (mixer->scratchCurrent == nullptr ||
        reinterpret_cast<uint8_t*>(scratch) + scratchBytes > mixer->scratchEnd)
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
        r.historyHeld = uint8_t(std::min<uint32_t>(available - reached, kHistoryLength));
        r.phase = fraction >> 16;
    }
    mixer->ExchangeBuffers();
    mixer->framesProduced = count;
    mixer->producedRate = outputRate;
    return 1;
}
} // namespace ko::audio::core
