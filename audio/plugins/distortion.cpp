/*
 * Shapes the samples of each output channel through a clipping curve. Process reads drive and
 * curve from the cells that Construct filled with defaults, then runs HardClip or SoftClip from
 * the mixer's input buffer into its output buffer. ExchangeBuffers makes that output the input of
 * what follows, so a path that writes nothing must not exchange.
 */
#include "audio/plugins/distortion.h"

#include <algorithm>
#include <cmath>

namespace ko::audio::core
{
namespace
{
ValueDesc g_distortionValues[] = {
    MakeValueDesc(0x100, 1.0, 0.00001, 1000.0),
    MakeValueDesc(0x0, 0.0, 0.0, 3.0),
};
const int8_t kDistortionChannels[] = {kChannelsOpen, kChannelsSameOutput, kChannelsEnd, kChannelsEnd};
const ProcessTable kDistortionProcess = {nullptr, nullptr, Distortion::Process};
PlugInDescriptor g_distortion = {"Distortion", Distortion::GetInstanceSize, Distortion::Construct,
                                 &kDistortionProcess, kDistortionChannels, g_distortionValues, nullptr, nullptr,
                                 nullptr, PlugInId("Dst0"), kKindEffect, 0, Distortion::kParameterCount, 0, 0, 0, 0};

constexpr float kHardClipBias = 0.9999899864196777f; // 0.99999 in single precision
// Any other curve value is the soft clip.
enum DistortionCurve : uint32_t
{
    kCurveOffA = 1,
    kCurveHard = 2,
    kCurveOffB = 3,
};
} // namespace

PlugInDescriptor& Distortion::Descriptor()
{
    return g_distortion;
}

uint32_t Distortion::GetInstanceSize(const PlugInSpec*)
{
    return sizeof(Distortion);
}

bool Distortion::Construct(PlugIn* instance, const ValueCell*)
{
    auto* p = static_cast<Distortion*>(instance);
    p->operations = &kPlugInBaseOperations;
    // The pointer leads into the instance itself, so a byte copy at another address would still
    // refer to the old cells.
    p->attributes = p->values;
    CopyParameterDefaults(*p->descriptor, p->values);
    return true;
}

// With the default drive of 1 the gain is 1.99999, so 0.3 becomes about 0.6 and 0.6 is held at 1.
void Distortion::HardClip(float* out, const float* in, float drive, uint32_t count)
{
    const float gain = drive + kHardClipBias;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = std::clamp(in[i] * gain, -1.0f, 1.0f);
}

// Drive must not be 0, because atan(0) would make the reciprocal infinite. The result is not
// bounded by 1: at drive 1 an input of 2 gives 1.107 / 0.785, about 1.41.
void Distortion::SoftClip(float* out, const float* in, float drive, uint32_t count)
{
    // Formed in double and rounded once, so a drive of 1 maps +-1 to +-1 exactly.
    const double reciprocal = 1.0 / std::atan(double(drive));
    for (uint32_t i = 0; i < count; ++i)
        out[i] = float(std::atan(double(in[i] * drive)) * reciprocal);
}

uint32_t Distortion::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    const auto& p = *static_cast<Distortion*>(instance);
    const float drive = p.Parameter(kDrive);
    const float curve = p.Parameter(kCurve);
    // The comparison is exact, so a curve of 1.5 is not off but soft.
    if (curve == float(kCurveOffA) || curve == float(kCurveOffB))
        return 1; // the block passes unchanged
    for (uint32_t c = 0; c < p.outputChannels; ++c)
    {
        if (curve == float(kCurveHard))
            HardClip(mixer->output->Channel(c), mixer->input->Channel(c), drive, kMixBlockFrames);
        else
            SoftClip(mixer->output->Channel(c), mixer->input->Channel(c), drive, kMixBlockFrames);
    }
    mixer->ExchangeBuffers();
    return 1;
}
} // namespace ko::audio::core
