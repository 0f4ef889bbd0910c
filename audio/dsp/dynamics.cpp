/*
 * Turns blocks of 256 samples into an envelope and a gain per sample, and smooths such gains.
 * SetParams derives the envelope coefficient; DynamicsGainBlock then follows the level and raises
 * its ratio to the threshold to a power, through VectorPow or, when the SSE flag is clear, through
 * the scalar form. SmoothGains works in place on a gain array with separate rise and fall
 * coefficients. Envelope and smoothed gain live in DynamicsState per channel and carry over
 * between calls, so the blocks of a channel must be processed in order.
 */
#include "audio/dsp/dynamics.h"

#include <cmath>
#include <emmintrin.h>

#include "audio/core/mixer.h"
#include "audio/dsp/iir_filters.h"

namespace ko::audio::core
{
namespace
{
// The single-precision e, as the coefficients are defined with it.
constexpr double kSingleE = 2.7182817459106445;
// Added in the recursions so that a decaying state settles at a tiny positive value instead of
// sinking into slow denormal numbers.
constexpr double kGuard = kDenormalGuard;

// The feedback factor of a one-pole filter for a length in samples: 22 gives e^-0.1, about 0.905.
// The quotient is rounded to float before the power is taken, which affects the last digits.
float ExpOfMinus2Point2Over(float length)
{
    const float x = float(-2.2 / double(length));
    return float(std::pow(kSingleE, double(x)));
}
} // namespace

// The complement of the feedback factor, so 22 samples give about 0.095. A length of 0 makes the
// exponent minus infinity and the result 1, an immediate step.
float DynamicsRiseCoefficient(float samples)
{
    return float(1.0 - double(ExpOfMinus2Point2Over(samples)));
}

// Smoothed gains start at 1 so that the first block is not faded in from silence. The parameters
// are not set here; SetParams has to run before a block is processed.
void DynamicsState::Init()
{
    ResetEnvelopes();
    for (float& g : smoothedGain)
        g = 1.0f;
}

void DynamicsState::ResetEnvelopes()
{
    for (float& e : envelope)
        e = 0.0f;
}

// Leaves envelopes and smoothed gains untouched, so parameters can change between blocks without
// restarting the levels.
void DynamicsState::SetParams(float newThreshold, float newExponent, int32_t attack, int32_t release,
                              uint8_t newLinked, float sampleRate)
{
    threshold = newThreshold;
    exponent = newExponent;
    attackSamples = attack;
    releaseSamples = release;
    linked = newLinked;
    exponentPerAttackSample = newExponent / float(attack);
    exponentPerReleaseSample = newExponent / float(release);
    const float milliseconds = float(double(attack) / double(sampleRate) * 1000.0);
    // The envelope length is a fifth of the attack, capped at 15 ms; the branches meet at 75 ms.
    // At 48000 Hz an attack of 480 samples is 10 ms and gives 96 samples, while anything above
    // 3600 gives 720.
    const float length = milliseconds <= 75.0f ? float(attack) * 0.2f : sampleRate * 0.015f;
    // A zero length gives coefficient 0, an envelope without memory that follows the rectified
    // input.
    coefficient = length > 0.0f ? ExpOfMinus2Point2Over(length) : 0.0f;
}

// With coefficient 0.75, a sample of -0.4 and a previous value of 0.2, the result is 0.4 * 0.25 +
// 0.75 * 0.2 = 0.25, plus the guard.
float DynamicsState::EnvelopeStep(float x, float previous) const
{
    const float magnitude = std::fabs(x);
    return float(double(magnitude) * (1.0 - double(coefficient)) + double(coefficient) * double(previous) +
                 kGuard);
}

// The comparison is strict: an envelope exactly at the threshold gets exponent 0 and so a gain of
// 1.
float DynamicsState::GainExponentFor(float envelopeValue) const
{
    return threshold < envelopeValue ? exponent : 0.0f;
}

void DynamicsState::SmoothGains(float* gains, float fallFeedback, float fallGain, float riseFeedback,
                                float riseGain, uint32_t channel)
{
    float s = smoothedGain[channel];
    for (uint32_t k = 0; k < kDynamicsBlockFrames; ++k)
    {
        const double x = gains[k];
        double y;
        // The feedback terms are subtracted, so a smoother that settles on its input needs
        // feedback = gain - 1. With gain 0.25 and feedback -0.75, going from 1 towards 2 gives 0.5
        // + 0.75 = 1.25.
        if (x >= s)
            y = x * riseGain + kGuard - double(s) * riseFeedback;
        else
            y = x * fallGain + kGuard - double(s) * fallFeedback;
        s = float(y);
        gains[k] = s;
    }
    smoothedGain[channel] = s;
}

// The gain is (envelope / threshold)^exponent above the threshold and 1 otherwise. With threshold
// 0.25, envelope 0.5 and exponent -0.5 it is 2^-0.5, about 0.707; a positive exponent would boost
// instead.
void DynamicsGainBlockScalar(DynamicsState& state, const float* input, float* gains, float* envelope,
                             uint32_t channel)
{
    float env = state.envelope[channel];
    const double inverseThreshold = 1.0 / double(state.threshold);
    for (uint32_t k = 0; k < kDynamicsBlockFrames; ++k)
    {
        env = state.EnvelopeStep(input[k], env);
        envelope[k] = env;
        gains[k] = state.threshold < env
                       ? float(std::pow(double(env) * inverseThreshold, double(state.exponent)))
                       : 1.0f;
    }
    state.envelope[channel] = env;
}

void DynamicsGainBlock(DynamicsState& state, const float* input, float* gains, float* envelope,
                       uint32_t channel)
{
    if (!GlobalCpuFeatures.sse)
    {
        DynamicsGainBlockScalar(state, input, gains, envelope, channel);
        return;
    }
    const float a = state.coefficient;
    // Rectification of the whole block, four lanes at a time.
    const __m128 rest = _mm_set1_ps(1.0f - a);
    const __m128 guard = _mm_set1_ps(float(kGuard));
    const __m128 magnitudeMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    for (uint32_t k = 0; k < kDynamicsBlockFrames; k += 4)
    {
        // The envelope array first serves as scratch for the weighted, rectified input. The loop
        // below overwrites it with the envelope itself.
        const __m128 t = _mm_add_ps(_mm_mul_ps(rest, _mm_load_ps(input + k)), guard);
        _mm_store_ps(envelope + k, _mm_and_ps(t, magnitudeMask));
    }
    alignas(16) float exponents[32];
    float env = state.envelope[channel];
    const float threshold = state.threshold;
    const __m128 vthreshold = _mm_set1_ps(threshold);
    for (uint32_t group = 0; group < kDynamicsBlockFrames; group += 32)
    {
        float* e = envelope + group;
        for (uint32_t k = 0; k < 32; ++k)
        {
            // This step stays scalar because each envelope value depends on the one before it.
            env = env * a + e[k];
            e[k] = env;
            exponents[k] = threshold < env ? state.exponent : 0.0f;
        }
        // Raised to the threshold, an envelope at or below it gives exactly 1.
        alignas(16) float raised[32];
        // Without the maximum, an envelope of 0 would give gain 0, because VectorPow returns 0 for
        // a zero value even when the exponent is 0.
        for (uint32_t k = 0; k < 32; k += 4)
            _mm_store_ps(raised + k, _mm_max_ps(_mm_load_ps(e + k), vthreshold));
        VectorPow(raised, 1.0f / threshold, exponents, gains + group, 32);
    }
    state.envelope[channel] = env;
}

// Computes 2^(exponent * log2|v|) in four lanes, with polynomials for the logarithm and the power,
// then restores the sign and forces zero inputs to 0.
void VectorPow(const float* values, float scale, const float* exponents, float* output, uint32_t count)
{
    const __m128 vscale = _mm_set1_ps(scale);
    const __m128 zero = _mm_setzero_ps();
    const __m128 signMask = _mm_castsi128_ps(_mm_set1_epi32(int32_t(0x80000000u)));
    const __m128i mantissaMask = _mm_set1_epi32(0x007FFFFF);
    const __m128i oneBits = _mm_set1_epi32(0x3F800000);
    const __m128 one = _mm_set1_ps(1.0f);
    for (uint32_t i = 0; i < count; i += 4)
    {
        const __m128 v = _mm_mul_ps(_mm_load_ps(values + i), vscale);
        const __m128 negative = _mm_and_ps(_mm_cmplt_ps(v, zero), signMask);
        const __m128 nonZero = _mm_cmpneq_ps(v, zero);
        const __m128i m = _mm_castps_si128(_mm_andnot_ps(signMask, v));
        // Splits |v| into 2^e * (1 + f) using the float's bit fields: 6 gives e = 2 and f = 0.5.
        const __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(m, 23), _mm_set1_epi32(127)));
        const __m128 f =
            _mm_sub_ps(_mm_castsi128_ps(_mm_or_si128(_mm_and_si128(m, mantissaMask), oneBits)), one);
        // log2(1 + f) as two Horner chains.
        __m128 low = _mm_add_ps(_mm_set1_ps(-0.7211659f), _mm_mul_ps(f, _mm_set1_ps(0.4786848f)));
        low = _mm_mul_ps(f, _mm_add_ps(_mm_set1_ps(1.4426899f), _mm_mul_ps(f, low)));
        __m128 high = _mm_add_ps(_mm_set1_ps(0.05206469f), _mm_mul_ps(f, _mm_set1_ps(-0.009310496f)));
        high = _mm_add_ps(_mm_set1_ps(-0.13753124f), _mm_mul_ps(f, high));
        high = _mm_add_ps(_mm_set1_ps(0.2418737f), _mm_mul_ps(f, high));
        high = _mm_add_ps(_mm_set1_ps(-0.34730548f), _mm_mul_ps(f, high));
        const __m128 f2 = _mm_mul_ps(f, f);
        high = _mm_mul_ps(_mm_mul_ps(f2, f2), high);
        const __m128 log2 = _mm_add_ps(e, _mm_add_ps(low, high));
        const __m128 y = _mm_mul_ps(log2, _mm_loadu_ps(exponents + i));
        // The integer part, rounded to nearest as the unit does by default.
        const __m128 biased = _mm_add_ps(y, _mm_and_ps(_mm_cmplt_ps(y, zero), _mm_set1_ps(0.99999994f)));
        const __m128i n = _mm_cvtps_epi32(biased);
        // Uses 2^y = 2^n * e^-z with z = (n - y) * ln 2. For y = 2.25, n is 2 and z is about
        // -0.173, so the result is 4 * 1.189 = 4.757.
        const __m128 z = _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(n), y), _mm_set1_ps(0.6931472f));
        __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-0.1666653f), z), _mm_set1_ps(0.4999999f));
        p = _mm_sub_ps(_mm_mul_ps(p, z), one);
        p = _mm_add_ps(_mm_mul_ps(p, z), one);
        __m128 q = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-0.0001413161f), z), _mm_set1_ps(0.001329882f));
        q = _mm_sub_ps(_mm_mul_ps(q, z), _mm_set1_ps(0.00830136f));
        q = _mm_add_ps(_mm_mul_ps(q, z), _mm_set1_ps(0.041657347f));
        const __m128 z2 = _mm_mul_ps(z, z);
        const __m128 expMinusZ = _mm_add_ps(p, _mm_mul_ps(_mm_mul_ps(z2, z2), q));
        // Builds 2^n by placing n + 127 in the exponent field, which holds for n from -126 to 127.
        const __m128 power = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23));
        const __m128 result = _mm_or_ps(_mm_mul_ps(power, expMinusZ), negative);
        // A zero input has no meaningful logarithm, so whatever its lane computed is masked to 0.
        _mm_store_ps(output + i, _mm_and_ps(result, nonZero));
    }
}
} // namespace ko::audio::core
