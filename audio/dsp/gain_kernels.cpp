/*
 * Multiplies float blocks by gains, either replacing the output or adding to it; the kMix flag
 * picks between the two at compile time, so both share their loops. Gain chooses a loop for each
 * call, and Ramp runs 64 samples with a moving gain before it hands the rest to Gain. The public
 * scale and mix functions only instantiate these templates. Products, the de-click tail and
 * clamping have their own loops, and the three fade curves pass a lambda to FillFade, which
 * evaluates it only inside the fade.
 */
#include "audio/dsp/gain_kernels.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <xmmintrin.h>

#include "core/memory/align.h"

namespace ko::audio::core
{
namespace
{
// As a multiple of 16 it keeps the tail on the block's path: 64 floats are 256 bytes, so alignment
// carries over, and 256 - 64 = 192 is still a multiple of 16.
constexpr uint32_t kRampLength = 64;
constexpr uint32_t kDeclickLength = 16;

// Both arrays on a 16-byte boundary and whole steps of 16.
bool VectorEligible(const float* a, const float* b, uint32_t count)
{
    return IsAligned(a, 16) && IsAligned(b, 16) && count % 16 == 0;
}

float ScaledSample(float x, double gain)
{
    return float(double(x) * gain);
}

float MixedSample(float out, float x, double gain)
{
    // The product of two floats is exact in double, so only the sum gets rounded here. The vector
    // path rounds product and sum, and the two can differ in the last bit.
    return float(double(out) + double(x) * gain);
}

// The four lane gains of a ramp's first group, each rounded once from double.
void RampStartGains(float (&g)[4], float startGain, float step)
{
    for (int k = 0; k < 4; ++k)
        g[k] = float(double(startGain) + double(k) * double(step));
}

// The gain from sample 64 on.
float RampEndGain(float startGain, float step)
{
    // Taken from the start value and not from the running lanes, so their rounding errors do not
    // carry into the constant part: 0 with a step of 1/64 gives exactly 1.
    return float(double(startGain) + double(kRampLength) * double(step));
}

// Handles exactly 64 samples with unaligned loads, which is why Ramp needs only the SSE flag to
// choose it.
template <bool kMix> void RampSse(float* output, const float* input, float startGain, float step)
{
    float g[4];
    RampStartGains(g, startGain, step);
    __m128 gains = _mm_loadu_ps(g);
    const __m128 advance = _mm_set1_ps(4.0f * step);
    for (uint32_t i = 0; i < kRampLength; i += 4)
    {
        __m128 v = _mm_mul_ps(_mm_loadu_ps(input + i), gains);
        if constexpr (kMix)
            v = _mm_add_ps(_mm_loadu_ps(output + i), v);
        _mm_storeu_ps(output + i, v);
        gains = _mm_add_ps(gains, advance);
    }
}

// Keeps the same four running gains as RampSse; a single gain advanced sample by sample would
// collect rounding differently, and the gains of the two paths would part.
template <bool kMix> void RampScalar(float* output, const float* input, float startGain, float step)
{
    float g[4];
    RampStartGains(g, startGain, step);
    const double advance = double(4.0f * step);
    for (uint32_t i = 0; i < kRampLength; i += 4)
    {
        for (int k = 0; k < 4; ++k)
        {
            if constexpr (kMix)
                output[i + k] = MixedSample(output[i + k], input[i + k], double(g[k]));
            else
                output[i + k] = ScaledSample(input[i + k], double(g[k]));
            g[k] = float(double(g[k]) + advance);
        }
    }
}
} // namespace

namespace
{
// One sample of the scalar paths: the product (and sum) in double, rounded on the store.
template <bool kMix> void ScalarSample(float* output, const float* input, double gain, uint32_t i)
{
    if constexpr (kMix)
        output[i] = MixedSample(output[i], input[i], gain);
    else
        output[i] = ScaledSample(input[i], gain);
}

// Needs 16-byte alignment and a multiple of 16, both checked by Gain: the aligned loads fault on
// other addresses, and a count of 20 would run on to sample 31.
template <bool kMix> void GainSse(float* output, const float* input, float gain, uint32_t count)
{
    const __m128 g = _mm_set1_ps(gain);
    for (uint32_t i = 0; i < count; i += 16)
        for (uint32_t k = 0; k < 16; k += 4)
        {
            __m128 v = _mm_mul_ps(_mm_load_ps(input + i + k), g);
            if constexpr (kMix)
                v = _mm_add_ps(_mm_load_ps(output + i + k), v);
            _mm_store_ps(output + i + k, v);
        }
}

// Groups of 16 while at least 16 remain, then groups of 4.
template <bool kMix> void GainUnrolled16(float* output, const float* input, float gain, uint32_t count)
{
    uint32_t i = 0;
    for (; count - i >= 16; i += 16)
        for (uint32_t k = 0; k < 16; ++k)
            ScalarSample<kMix>(output, input, gain, i + k);
    // One to three samples left over stay unwritten, so 22 gives 20 results; Gain only sends
    // multiples of 16 here.
    for (; count - i >= 4; i += 4)
        for (uint32_t k = 0; k < 4; ++k)
            ScalarSample<kMix>(output, input, gain, i + k);
}

// Groups of 4 while at least 4 remain, then single samples.
template <bool kMix> void GainUnrolled4(float* output, const float* input, float gain, uint32_t count)
{
    uint32_t i = 0;
    for (; count - i >= 4; i += 4)
        for (uint32_t k = 0; k < 4; ++k)
            ScalarSample<kMix>(output, input, gain, i + k);
    for (; i < count; ++i)
        ScalarSample<kMix>(output, input, gain, i);
}

template <bool kMix> void Gain(float* output, const float* input, float gain, uint32_t count)
{
    const bool aligned = VectorEligible(output, input, count);
    if (aligned && GlobalCpuFeatures.sse)
        GainSse<kMix>(output, input, gain, count);
    else if (aligned)
        GainUnrolled16<kMix>(output, input, gain, count);
    else
        GainUnrolled4<kMix>(output, input, gain, count);
}

template <bool kMix> void Ramp(float* output, const float* input, float startGain, float step, uint32_t count)
{
    // A constant gain needs no ramp, and this branch puts no lower bound on count.
    if (step == 0.0f)
    {
        Gain<kMix>(output, input, startGain, count);
        return;
    }
    if (GlobalCpuFeatures.sse)
        RampSse<kMix>(output, input, startGain, step);
    else
        RampScalar<kMix>(output, input, startGain, step);
    // count must be at least 64 here, as the unsigned subtraction would wrap below that; exactly
    // 64 leaves an empty tail.
    Gain<kMix>(output + kRampLength, input + kRampLength, RampEndGain(startGain, step), count - kRampLength);
}
} // namespace

void ScaleSse(float* output, const float* input, float gain, uint32_t count)
{
    GainSse<false>(output, input, gain, count);
}

void ScaleUnrolled16(float* output, const float* input, float gain, uint32_t count)
{
    GainUnrolled16<false>(output, input, gain, count);
}

void ScaleUnrolled4(float* output, const float* input, float gain, uint32_t count)
{
    GainUnrolled4<false>(output, input, gain, count);
}

void Scale(float* output, const float* input, float gain, uint32_t count)
{
    Gain<false>(output, input, gain, count);
}

void MixScaledSse(float* output, const float* input, float gain, uint32_t count)
{
    GainSse<true>(output, input, gain, count);
}

void MixScaledUnrolled16(float* output, const float* input, float gain, uint32_t count)
{
    GainUnrolled16<true>(output, input, gain, count);
}

void MixScaledUnrolled4(float* output, const float* input, float gain, uint32_t count)
{
    GainUnrolled4<true>(output, input, gain, count);
}

void MixScaled(float* output, const float* input, float gain, uint32_t count)
{
    Gain<true>(output, input, gain, count);
}

void ScaleRamp(float* output, const float* input, float startGain, float step, uint32_t count)
{
    Ramp<false>(output, input, startGain, step, count);
}

void MixScaledRamp(float* output, const float* input, float startGain, float step, uint32_t count)
{
    Ramp<true>(output, input, startGain, step, count);
}

// The vector loops take whole steps of 16 and leave any remainder to the scalar loop, so a
// caller that breaks the rule still stays inside its arrays.
void MultiplyInPlace(float* a, const float* b, uint32_t count)
{
    Multiply(a, a, b, count);
}

void Multiply(float* output, const float* a, const float* b, uint32_t count)
{
    uint32_t i = 0;
    // The index runs on through all three loops: with SSE a count of 23 splits into 16, 4 and 3.
    // Unaligned loads make an alignment test needless.
    if (GlobalCpuFeatures.sse)
        for (; count - i >= 16; i += 16)
            for (uint32_t k = 0; k < 16; k += 4)
                _mm_storeu_ps(output + i + k, _mm_mul_ps(_mm_loadu_ps(a + i + k), _mm_loadu_ps(b + i + k)));
    for (; count - i >= 4; i += 4)
        for (uint32_t k = 0; k < 4; ++k)
            output[i + k] = float(double(a[i + k]) * double(b[i + k]));
    for (; i < count; ++i)
        output[i] = float(double(a[i]) * double(b[i]));
}

void AddDeclickTail(const SampleBuffer& buffer, float* residues, uint32_t channelCount)
{
    for (uint32_t c = 0; c < channelCount; ++c)
    {
        float* samples = buffer.Channel(c);
        // Weights fall from 16/17 to 1/17, so a residue of 0.5 adds about 0.47 to the first sample
        // and 0.03 to the sixteenth. The channel must hold 16 samples.
        for (uint32_t k = 0; k < kDeclickLength; ++k)
            samples[k] += residues[c] * (float(kDeclickLength - k) / 17.0f);
        residues[c] = 0.0f;
    }
}

// Steps by 8 with aligned access, so samples must lie on a 16-byte boundary and count must be a
// multiple of 8.
void ClampSse(float* samples, float low, float high, uint32_t count)
{
    const __m128 lo = _mm_set1_ps(low);
    const __m128 hi = _mm_set1_ps(high);
    for (uint32_t i = 0; i < count; i += 8)
    {
        // minps gives its second operand when the first is not a number.
        _mm_store_ps(samples + i, _mm_max_ps(_mm_min_ps(_mm_load_ps(samples + i), hi), lo));
        _mm_store_ps(samples + i + 4, _mm_max_ps(_mm_min_ps(_mm_load_ps(samples + i + 4), hi), lo));
    }
}

void ClampScalar(float* samples, float low, float high, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (samples[i] < low)
            samples[i] = low;
        else if (samples[i] > high)
            samples[i] = high;
    }
}

void Clamp(float* samples, float low, float high, uint32_t count)
{
    if (GlobalCpuFeatures.sse && IsAligned(samples, 16) && count % 16 == 0)
        ClampSse(samples, low, high, count);
    else
        ClampScalar(samples, low, high, count);
}

namespace
{
// Fills the constant runs before and after the fade and asks shape(u) for the positions inside,
// u = k + 1, so that the last fade position gives the end gain.
template <class Shape>
int32_t FillFade(float* gains, uint32_t count, float startGain, float endGain, int32_t position,
                 int32_t length, Shape shape)
{
    // With a length of 0 or less the shape is never called: positions from 0 on take endGain at
    // once, so the callers' divisions by the length do not reach the output.
    for (uint32_t i = 0; i < count; ++i)
    {
        // Widened first, because int32 plus uint32 would turn position -2 into a huge unsigned
        // value.
        const int64_t k = int64_t(position) + i;
        if (k < 0)
            gains[i] = startGain;
        else if (k >= length)
            gains[i] = endGain;
        else
            gains[i] = shape(double(k + 1));
    }
    return 1;
}
} // namespace

int32_t GainFadeLinear(float* gains, uint32_t count, float startGain, float endGain, int32_t position,
                       int32_t length)
{
    const float d = endGain - startGain;
    const double L = length;
    const double slope = float(double(d) / L);
    return FillFade(gains, count, startGain, endGain, position, length,
                    [&](double u) {
                        // A falling fade is measured back from endGain, so at u = L the product
                        // vanishes and endGain comes out exactly. From 1 to 0 over 4, u = 1 gives
                        // 0 - 3 * -0.25 = 0.75.
                        return d >= 0.0f ? float(double(startGain) + u * slope)
                                         : float(double(endGain) - (L - u) * slope);
                    });
}

int32_t GainFadeSqrt(float* gains, uint32_t count, float startGain, float endGain, int32_t position,
                     int32_t length)
{
    const float d = endGain - startGain;
    const double L = length;
    // Scaled so that sqrt(L) * c spans the whole difference. Rising from 0 to 1 over 4 gives 0.5,
    // 0.707, 0.866, 1; the fall from 1 to 0 mirrors it in time, and the squares of both add up to
    // 1 at each position.
    const double c = float(double(d) / std::sqrt(L));
    return FillFade(gains, count, startGain, endGain, position, length,
                    [&](double u)
                    {
                        return d >= 0.0f ? float(double(startGain) + std::sqrt(u) * c)
                                         : float(double(endGain) - std::sqrt(L - u) * c);
                    });
}

int32_t GainFadeSine(float* gains, uint32_t count, float startGain, float endGain, int32_t position,
                     int32_t length)
{
    const float d = endGain - startGain;
    const double L = length;
    // A quarter period over the fade: for length 4, w is pi/8 and u = 2 gives sin(pi/4), about
    // 0.707 of the way.
    const double w = float(std::numbers::pi / (2.0 * L));
    return FillFade(gains, count, startGain, endGain, position, length,
                    [&](double u)
                    {
                        return d >= 0.0f ? float(double(startGain) + double(d) * std::sin(u * w))
                                         : float(double(endGain) - double(d) * std::sin((L - u) * w));
                    });
}
} // namespace ko::audio::core
