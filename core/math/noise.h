#pragma once
// Procedural variation: a 1-D value noise with cosine interpolation, Perlin's improved 3-D
// gradient noise, and the recorded camera-shake rotation played forwards then backwards. All
// are pure functions of their inputs and constant tables.
#include "core/math/vector.h"

#include <cstdint>

namespace KoMathVPU
{
// Building blocks.
inline float NoiseFade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
inline float NoiseLerp(float t, float a, float b) { return a + (b - a) * t; }
float NoiseGrad(int32_t hash, float x, float y, float z);
// In (-1, 1]; 32-bit wrap-around hashing.
float IntegerNoise(int32_t n);
float CosineInterpolate(float a, float b, float t);

// floor(x) for |x| < 2^23 by the add-and-subtract-2^23 trick; saturates far outside that.
int32_t NoiseFloor(float x);

// Value noise in (-1, 1]: IntegerNoise at the integers, cosine blend between them.
float CosineNoise1D(float x);

// Improved gradient noise, roughly in [-1, 1]; 0 at integer points.
float PerlinNoise3D(float x, float y, float z);

// The 256-entry permutation stored twice, so that indices up to 511 need no wrap.
const int32_t* NoisePermutation();

// The shake curve: 199 samples at 30 a second; x, y, z of each are the vector part of a unit
// quaternion.
constexpr int32_t kShakeCurveSampleCount = 199;
constexpr float kShakeCurveSampleRate = 30.0f;
const Vector4* ShakeCurveSamples();

// The curve forwards then backwards: 398 / 30 seconds, in all four lanes.
Vector4& ShakeCurvePeriod(Vector4& out);

// The shake rotation at the time in lane x of time, each sample scaled lane by lane by the
// amplitude before its scalar part is rebuilt; out gets the quaternion and a zero translation.
void SampledShakeRotation(Transform& out, const void* unused, const Vector4& time, const Vector4& amplitude);
} // namespace KoMathVPU
