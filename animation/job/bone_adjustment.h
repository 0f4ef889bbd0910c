#pragma once
// Hand adjustments of single bones after sampling: a turn about a fixed axis, blended by a weight,
// either in the frame the bone's rotation is expressed in (pre) or about the bone's own axis
// (post), and a weighted move of a bone's translation. Angles and weights are four-lane values;
// the sines and cosines come from the runtime's polynomial.
#include <cstdint>

#include "animation/skeleton_pose.h"
#include "core/math/vector.h"

// The turn q about the axis, then rotations[bone] := InterpolateRotation(R, q (x) R, weight).
void PreRotateBoneX(SkeletonPose* pose, const KoMathVPU::Vector4* angle, const KoMathVPU::Vector4* weight,
                    uint32_t bone);
void PreRotateBoneY(SkeletonPose* pose, const KoMathVPU::Vector4* angle, const KoMathVPU::Vector4* weight,
                    uint32_t bone);
void PreRotateBoneZ(SkeletonPose* pose, const KoMathVPU::Vector4* angle, const KoMathVPU::Vector4* weight,
                    uint32_t bone);
// The same with the target R (x) q.
void PostRotateBoneX(SkeletonPose* pose, const KoMathVPU::Vector4* angle, const KoMathVPU::Vector4* weight,
                     uint32_t bone);
void PostRotateBoneY(SkeletonPose* pose, const KoMathVPU::Vector4* angle, const KoMathVPU::Vector4* weight,
                     uint32_t bone);
void PostRotateBoneZ(SkeletonPose* pose, const KoMathVPU::Vector4* angle, const KoMathVPU::Vector4* weight,
                     uint32_t bone);

// vectors[index] := ((t + offset) - t) x weight + t, lane by lane and in that order.
void AddScaledVectorInPlace(KoMathVPU::Vector4* vectors, const KoMathVPU::Vector4* offset,
                            const KoMathVPU::Vector4* weight, uint32_t index);
