#pragma once
// Block arithmetic of the mixer: constant gains, 64-sample gain ramps, element-wise products,
// the de-click tail, the clamp of the output stage and the gain-fader's fade curves. Each family
// head chooses its path per call from the processor's SSE flag and the arrays' alignment; the
// vector paths compute in single precision, the scalar ones in double, rounded on the store.
#include <cstdint>

#include "audio/core/mixer.h"

namespace ko::audio::core
{
// output[i] = input[i] * gain; output may equal input.
void Scale(float* output, const float* input, float gain, uint32_t count);
void ScaleSse(float* output, const float* input, float gain, uint32_t count);
void ScaleUnrolled16(float* output, const float* input, float gain, uint32_t count);
void ScaleUnrolled4(float* output, const float* input, float gain, uint32_t count);

// output[i] += input[i] * gain.
void MixScaled(float* output, const float* input, float gain, uint32_t count);
void MixScaledSse(float* output, const float* input, float gain, uint32_t count);
void MixScaledUnrolled16(float* output, const float* input, float gain, uint32_t count);
void MixScaledUnrolled4(float* output, const float* input, float gain, uint32_t count);

// Gains startGain + i * step for the first 64 samples, then startGain + 64 * step; count is at
// least 64 (a block of 256 in the mixer).
void ScaleRamp(float* output, const float* input, float startGain, float step, uint32_t count);
void MixScaledRamp(float* output, const float* input, float startGain, float step, uint32_t count);

// The vector paths run whenever SSE is on: callers pass 16-byte aligned arrays and a non-zero
// multiple of 16.
void MultiplyInPlace(float* a, const float* b, uint32_t count);
void Multiply(float* output, const float* a, const float* b, uint32_t count);

// Fades each channel's residue (the last value of a player that stopped or jumped) out over the
// first 16 samples of the block, then zeroes it.
void AddDeclickTail(const SampleBuffer& buffer, float* residues, uint32_t channelCount);

// In place into [low, high]. A value that is not a number stays as it is on the scalar path and
// becomes high on the vector path.
void Clamp(float* samples, float low, float high, uint32_t count);
void ClampSse(float* samples, float low, float high, uint32_t count);
void ClampScalar(float* samples, float low, float high, uint32_t count);

// count gains for fade positions position, position + 1, ...: startGain before 0, endGain from
// length on, the shape in between. Each returns 1.
int32_t GainFadeLinear(float* gains, uint32_t count, float startGain, float endGain, int32_t position,
                       int32_t length);
int32_t GainFadeSqrt(float* gains, uint32_t count, float startGain, float endGain, int32_t position,
                     int32_t length);
int32_t GainFadeSine(float* gains, uint32_t count, float startGain, float endGain, int32_t position,
                     int32_t length);
} // namespace ko::audio::core
