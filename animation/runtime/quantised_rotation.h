#pragma once
// Packed rotation words of the quantised clips and the rotation blend every sampler uses. A word
// holds a unit quaternion in smallest-three form: bits 31..30 name the component left out, then
// three 10-bit codes of the others in x, y, z, w order; the omitted one is rebuilt as the
// non-negative root of what the three leave of 1.
#include <cstdint>

#include "core/math/vector.h"

namespace AnimationRuntime
{
// sqrt(2) / 1023 to single precision (bits 0x3AB53240): the step of one code.
inline constexpr uint32_t kCodeStepBits = 0x3AB53240u;
// cos 5 degrees (bits 0x3F7F069E): closer rotations blend linearly.
inline constexpr uint32_t kLinearBlendDotBits = 0x3F7F069Eu;
inline constexpr uint32_t kIdentityWord = 0xDFF7FDFFu;

void DecodeQuantisedRotation(KoMathVPU::Vector4& out, const uint32_t* word);

// From p toward q by the weight (four lanes): along the shorter arc; rotations closer than 10
// degrees by a lane-wise lerp made unit length, others by a spherical blend with the weight's
// first lane, not renormalised.
KoMathVPU::Vector4 InterpolateRotation(const KoMathVPU::Vector4& p, const KoMathVPU::Vector4& q,
                                       const KoMathVPU::Vector4& w);
} // namespace AnimationRuntime
