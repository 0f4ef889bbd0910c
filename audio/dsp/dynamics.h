#pragma once
// The shared engine of the compressor, expander and limiter: a one-pole envelope of the mean
// magnitude per channel, a power-law gain above the threshold, and a gain smoother with separate
// attack and release times.
#include <cstdint>

namespace ko::audio::core
{
inline constexpr uint32_t kDynamicsMaxChannels = 8;
inline constexpr uint32_t kDynamicsBlockFrames = 256;

struct DynamicsState
{
    float coefficient; // the envelope's a
    float envelope[kDynamicsMaxChannels];
    float smoothedGain[kDynamicsMaxChannels];
    float threshold;
    float exponent;
    int32_t attackSamples;
    int32_t releaseSamples;
    float exponentPerAttackSample;
    float exponentPerReleaseSample;
    uint8_t linked;

    void Init();
    void ResetEnvelopes();
    void SetParams(float newThreshold, float newExponent, int32_t attack, int32_t release, uint8_t newLinked,
                   float sampleRate);
    float EnvelopeStep(float x, float previous) const;
    float GainExponentFor(float envelopeValue) const;
    // Smooths the 256 target gains of one channel in place.
    void SmoothGains(float* gains, float fallFeedback, float fallGain, float riseFeedback, float riseGain,
                     uint32_t channel);
};

// 1 - e^(-2.2 / samples) with the single-precision e: the smoother's attack and release
// coefficients (2.2 time constants are the 10 %-90 % rise).
float DynamicsRiseCoefficient(float samples);

// Envelopes (into envelope[0..255]) and gains (into gains[0..255]) of one channel block; the
// channel's envelope is carried in the state. The vector form needs 16-byte aligned arrays.
void DynamicsGainBlock(DynamicsState& state, const float* input, float* gains, float* envelope,
                       uint32_t channel);
void DynamicsGainBlockScalar(DynamicsState& state, const float* input, float* gains, float* envelope,
                             uint32_t channel);

// output = sign(v) * |v|^exponent with v = values * scale, 0 where v is 0; count a non-zero
// multiple of 8, arrays 16-byte aligned.
void VectorPow(const float* values, float scale, const float* exponents, float* output, uint32_t count);
} // namespace ko::audio::core
