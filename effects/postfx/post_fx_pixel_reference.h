#pragma once
#include "core/math/vector.h"

// The pixel arithmetic of the chain's programs, on the CPU: what one texel of each pass comes
// to, for checking the numbers the programs are written from.

// The bloom downsample of sample s with kBlurControl k: channels below k.w cut to 0, alpha the
// mask k.z (1 - m) + m with m = saturate(Y sqrt(k.y) k.x).
KoMathVPU::Vector4 BloomDownsampleTexel(const KoMathVPU::Vector4& s, const KoMathVPU::Vector4& k);
// The threshold: rgb x saturate(Y gain - bias), alpha kept.
KoMathVPU::Vector4 BloomThresholdTexel(const KoMathVPU::Vector4& s, float gain, float bias);
// The depth-of-field downsample's weight of one tap at raw depth d.
float DepthOfFieldTapWeight(float d, float k4, float k5);
// The composite with every effect off: saturate(source x headroom) screen-blended with the bloom
// texel and multiplied by its alpha, times the contrast, alpha 1.
KoMathVPU::Vector4 CompositeEverythingOff(const KoMathVPU::Vector4& source, const KoMathVPU::Vector4& bloom,
                                          float contrast, float headroom);
// The heat-haze programs' spread at depth d from q.w: saturate(q.w), none on the sky (d >= 1).
float HeatHazeSpread(float qw, float d);
