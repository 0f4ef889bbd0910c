/*
 * Turns each block into a row of per-sample gains and multiplies the input buffer by it in place.
 * Process refreshes the smoothing coefficients if a time changed, uses the output buffer's first
 * channel as scratch for peaks and then gains, and finally applies them. The envelope, the last
 * gain and one sample for each channel carry over between blocks, so blocks must arrive in order.
 * Parameter changes can be posted as a command, which writes the first five values when the
 * command buffer runs.
 */
#include "audio/plugins/limiter.h"

#include <algorithm>
#include <cmath>

#include "audio/plugins/parameter_command.h"

namespace ko::audio::core
{
namespace
{
// Entries follow ParameterIndex, because parameters are addressed by position. Each gives packed
// flags, type and unit, then default, minimum and maximum.
ValueDesc g_limiterValues[] = {
    MakeValueDesc(0x10100, 1.0, 0.0, 1000.0),  MakeValueDesc(0x100, 1.0, 0.0, 1.0),
    MakeValueDesc(0x60100, 0.04, 0.02, 10.0),  MakeValueDesc(0x60100, 100.0, 1.0, 5000.0),
    MakeValueDesc(0x0, 0.0, 0.0, 3.0),         MakeValueDesc(0x10101, 0.0, 0.0, 100000.0),
    MakeValueDesc(0x10101, 0.0, 0.0, 100000.0), MakeValueDesc(0x10101, 0.0, 0.0, 100000.0),
};
const int8_t kLimiterChannels[] = {kChannelsOpen, kChannelsSameOutput, kChannelsEnd, kChannelsEnd};
const ProcessTable kLimiterProcess = {nullptr, nullptr, Limiter::Process};
PlugInDescriptor g_limiter = {"Limiter", Limiter::GetInstanceSize, Limiter::Construct, &kLimiterProcess,
                              kLimiterChannels, g_limiterValues, nullptr, nullptr, nullptr, PlugInId("PML0"),
                              kKindEffect, 0, Limiter::kParameterCount, 0, 0, 0, 0};

// 2.2 time constants cover about 89 % of a step within the given time.
constexpr float kTimeConstants = 2.2f;
constexpr float kUnitSlopeTolerance = 1.1920929e-7f; // 2^-23

enum LimiterMode : uint32_t
{
    kModePeakUnsmoothed = 0,
    kModePeak = 1,
    kModeLeaky = 2,
    kModeInstant = 3,
    kModeOther = 4,
};

// Matches whole values exactly: 2.0 is leaky, while 1.5 or 7 becomes kModeOther, which Process
// treats like mode 0.
uint32_t ModeOf(float value)
{
    for (uint32_t m = 0; m <= kModeInstant; ++m)
        if (value == float(m))
            return m;
    return kModeOther;
}

// The share of the remaining distance covered in one sample. At 48000 Hz, 0.04 ms is 1.92 samples,
// giving 1 - exp(-2.2 / 1.92) = 0.68. The time must be above zero, which the table's minimums
// provide.
float Coefficient(float rate, float seconds)
{
    return 1.0f - std::exp(-kTimeConstants / (rate * seconds));
}

// Maps an envelope to a gain; the threshold's logarithm is taken once for the whole block. With
// threshold 0.5 and slope 1, an envelope of 2 gives 0.25, so the level lands on the threshold.
struct GainLaw
{
    float threshold;
    float slope;
    float lnThreshold;

    float operator()(float envelope) const
    {
        // Also keeps a zero envelope away from the division and the logarithm below.
        if (envelope <= threshold)
            return 1.0f;
        if (std::fabs(slope - 1.0f) <= kUnitSlopeTolerance)
            return threshold / envelope;
        return std::exp(-(std::log(envelope) - lnThreshold) * slope);
    }
};
} // namespace

PlugInDescriptor& Limiter::Descriptor()
{
    return g_limiter;
}

uint32_t Limiter::GetInstanceSize(const PlugInSpec*)
{
    return sizeof(Limiter);
}

bool Limiter::Construct(PlugIn* instance, const ValueCell*)
{
    auto* p = static_cast<Limiter*>(instance);
    p->operations = &kPlugInBaseOperations;
    p->attributes = p->values;
    CopyParameterDefaults(*p->descriptor, p->values);
    p->attackCoefficient = p->releaseCoefficient = -1.0f;
    // No valid time is negative, so these markers make the first Process call compute both
    // coefficients.
    p->attackTime = p->releaseTime = -1.0f;
    std::fill(p->delayed, p->delayed + kMaxChannels, 0.0f);
    p->envelope = 0.0f;
    return true;
}

uint32_t Limiter::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& p = *static_cast<Limiter*>(instance);
    const float rate = mixer->OutputRate();
    const float attackTime = p.Parameter(kAttackMs) * 0.001f;
    if (attackTime != p.attackTime)
    {
        p.attackCoefficient = Coefficient(rate, attackTime);
        p.attackTime = attackTime;
    }
    const float releaseTime = p.Parameter(kReleaseMs) * 0.001f;
    if (releaseTime != p.releaseTime)
    {
        p.releaseCoefficient = Coefficient(rate, releaseTime);
        p.releaseTime = releaseTime;
    }
    const uint32_t mode = ModeOf(p.Parameter(kMode));

    // The loudest sample of all channels, in the output buffer's first channel.
    const uint32_t channels = std::min<uint32_t>(p.outputChannels, kMaxChannels);
    float* work = mixer->output->Channel(0);
    std::fill(work, work + kMixBlockFrames, 0.0f);
    for (uint32_t c = 0; c < channels; ++c)
    {
        const float* x = mixer->input->Channel(c);
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            work[i] = std::max(work[i], std::fabs(x[i]));
    }

    const GainLaw gain = {p.Parameter(kThreshold), p.Parameter(kSlope), std::log(p.Parameter(kThreshold))};
    const float a = p.attackCoefficient;
    const float r = p.releaseCoefficient;
    float env = p.envelope;
    // The last gain is a parameter that doubles as state. Its default is 0, so the smoothed modes
    // fade in from silence after construction.
    float prev = p.Parameter(kLastGain);
    auto smooth = [&](float g) {
        // A rising gain recovers at the release rate and a falling one drops at the attack rate.
        // With attack 0.68, going from 1 towards 0.5 gives 0.66 after one sample.
        const float c = g > prev ? r : a;
        prev = (1.0f - c) * prev + c * g;
        return prev;
    };
    for (uint32_t i = 0; i < kMixBlockFrames; ++i)
    {
        const float peak = work[i];
        float rise = peak - env;
        if (std::signbit(rise))
            rise = 0.0f;
        switch (mode)
        {
        case kModePeak:
            env = (1.0f - r) * env + a * rise;
            work[i] = smooth(gain(env));
            break;
        case kModeLeaky:
            // Attack and release both drain the envelope here, so a constant peak settles at peak
            // * a / (a + r), a little below the peak.
            env = (1.0f - a - r) * env + a * peak;
            work[i] = smooth(gain(env));
            break;
        case kModeInstant:
            env = peak;
            work[i] = smooth(gain(env));
            break;
        default:
            env = (1.0f - r) * env + a * rise;
            prev = gain(env);
            work[i] = prev;
            break;
        }
    }
    p.SetParameter(kOutputA, p.Parameter(kOutputA));
    p.SetParameter(kLastGain, prev);
    p.SetParameter(kOutputB, p.Parameter(kOutputB));
    p.envelope = env;

    // One sample late: the gain of index i meets the sample before it.
    for (uint32_t c = 0; c < channels; ++c)
    {
        float* x = mixer->input->Channel(c);
        float d = p.delayed[c];
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        {
            // Input 1, 2, 3 after a stored 0 comes out as 0, 1, 2 times the gains, and 3 is kept
            // for the next block. The sample must be saved before its place is overwritten.
            const float y = work[i] * d;
            d = x[i];
            x[i] = y;
        }
        p.delayed[c] = d;
    }
    return 1;
}

bool Limiter::PostSetParameters(PlugIn* instance, System* system, float threshold, float slope, float attackMs,
                                float releaseMs, int32_t mode)
{
    // The order must match the first five parameter indices, since the command carries values
    // without names.
    const float values[5] = {threshold, slope, attackMs, releaseMs, float(mode)};
    return PostParameterCommand(system, instance, SetParametersCommand, values);
}

uint32_t Limiter::SetParametersCommand(void* record)
{
    return ApplyParameterCommand<5>(record);
}
} // namespace ko::audio::core
