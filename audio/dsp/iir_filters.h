#pragma once
// Recursive filters of the mixer: biquad design (low and high pass, band pass, shelves), the
// biquad and first-order runs, and the Butterworth filter of order 1 to 4. Every recursive sum
// adds a tiny guard once per sample so that a silent input never decays into denormal numbers.
#include <cstdint>

#include "audio/core/mixer.h"

namespace ko::audio::core
{
// Normalised by a0: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct BiquadCoefficients
{
    float a1, a2, b0, b1, b2;
};
struct BiquadState
{
    float x1, x2, y1, y2;
};
struct FirstOrderCoefficients
{
    float a1, b0, b1;
};
struct FirstOrderState
{
    float x1, y1;
};

// The float 1e-18, added once per output sample.
inline constexpr double kDenormalGuard = double(1e-18f);

// w0 = 2 pi f / fs in radians per sample, clamped by the callers to [0.003141593, 3.138451].
void BiquadDesignLowPass(BiquadCoefficients& c, float w0);
void BiquadDesignHighPass(BiquadCoefficients& c, float w0);
// bandwidth in radians per sample; Q = w0 / bandwidth, at most 20.
void BiquadDesignBandPass(BiquadCoefficients& c, float w0, float bandwidth);
// gain is a linear amplitude factor; shelf slope 1.
void BiquadDesignLowShelf(BiquadCoefficients& c, float w0, float gain);
void BiquadDesignHighShelf(BiquadCoefficients& c, float w0, float gain);

void BiquadReset(BiquadState& state);
// output may be input. Returns one past the last output sample written.
float* BiquadProcess(BiquadState& state, float* output, const float* input, const BiquadCoefficients& c,
                     uint32_t count);
// The same, eight samples a step; other counts go to BiquadProcess.
float* BiquadProcessBlock(BiquadState& state, float* output, const float* input, const BiquadCoefficients& c,
                          uint32_t count);

void FirstOrderReset(FirstOrderState& state);
// Exactly one mixer block (256 samples). Returns one past the last input sample read.
const float* FirstOrderProcessBlock(FirstOrderState& state, float* output, const float* input,
                                    const FirstOrderCoefficients& c);

// A record followed in its allocation by two arrays of five floats per channel (the last four
// inputs, the last four outputs), at byte offsets counted from the record's start.
struct ButterworthFilter
{
    float b[5];
    float a[5];
    uint32_t channelCount;
    uint16_t inputHistoryOffset;
    uint16_t outputHistoryOffset;

    float* InputHistory(uint32_t channel);
    float* OutputHistory(uint32_t channel);
};
inline constexpr uint32_t kButterworthHistoryFloats = 5;

enum ButterworthType : uint32_t
{
    kButterworthLowPass = 0,
    kButterworthHighPass = 1,
};
// cutoff and sampleRate in Hz, order 1..4.
void ButterworthDesign(ButterworthFilter& filter, float cutoff, int32_t order, float sampleRate,
                       uint32_t type);
void ButterworthReset(ButterworthFilter& filter);
// One block of every channel from the mixer's input into its output buffer; then the two are
// exchanged, so the filtered block is the next stage's input.
void ButterworthProcess(ButterworthFilter& filter, mixer::Mixer& mixer);

// The design tables, order N = 1..4 at index N - 1.
extern const float kButterworthBinomials[4][5];
extern const float kButterworthPrototypes[4][5];
// [N - 1][i][j]: the coefficient of z^-i in (1 - z^-1)^j (1 + z^-1)^(N - j).
extern const float kButterworthExpansion[4][5][5];
} // namespace ko::audio::core
