/*
 * Turns one bone's rotation, or moves one vector, in place. The six public rotation functions
 * differ only in the axis and side they hand to RotateBone, which builds a quaternion from the
 * half angle, multiplies it onto the stored rotation and blends from the old rotation towards that
 * product.
 */
#include "animation/job/bone_adjustment.h"

#include <xmmintrin.h>

#include "animation/runtime/quantised_rotation.h"
#include "animation/runtime/vector_trig.h"

using KoMathVPU::Load;
using KoMathVPU::Vector4;

namespace
{
enum class Side
{
    Pre,
    Post
};

void RotateBone(SkeletonPose* pose, const Vector4* angle, const Vector4* weight, uint32_t bone,
                const Vector4& axis, Side side)
{
    const __m128 half = _mm_mul_ps(Load(*angle), _mm_set1_ps(0.5f));
    Vector4 s, c;
    KoMathVPU::Store(s, AnimationRuntime::VectorSine(half));
    KoMathVPU::Store(c, AnimationRuntime::VectorCosine(half));
    // Lanes are read separately: an X turn takes its sine from angle.x and its cosine from
    // angle.w, so those lanes must hold the same angle for q to have unit length. A quarter turn
    // about X in all lanes gives roughly (0.707, 0, 0, 0.707).
    const Vector4 q{axis.x * s.x, axis.y * s.y, axis.z * s.z, c.w};
    const Vector4 r = pose->rotations[bone];
    const Vector4 target = side == Side::Pre ? QuaternionMultiply(q, r) : QuaternionMultiply(r, q);
    pose->rotations[bone] = AnimationRuntime::InterpolateRotation(r, target, *weight);
}

constexpr Vector4 kAxisX{1.0f, 0.0f, 0.0f, 0.0f};
constexpr Vector4 kAxisY{0.0f, 1.0f, 0.0f, 0.0f};
constexpr Vector4 kAxisZ{0.0f, 0.0f, 1.0f, 0.0f};
} // namespace

void PreRotateBoneX(SkeletonPose* pose, const Vector4* angle, const Vector4* weight, uint32_t bone)
{
    RotateBone(pose, angle, weight, bone, kAxisX, Side::Pre);
}

void PreRotateBoneY(SkeletonPose* pose, const Vector4* angle, const Vector4* weight, uint32_t bone)
{
    RotateBone(pose, angle, weight, bone, kAxisY, Side::Pre);
}

void PreRotateBoneZ(SkeletonPose* pose, const Vector4* angle, const Vector4* weight, uint32_t bone)
{
    RotateBone(pose, angle, weight, bone, kAxisZ, Side::Pre);
}

void PostRotateBoneX(SkeletonPose* pose, const Vector4* angle, const Vector4* weight, uint32_t bone)
{
    RotateBone(pose, angle, weight, bone, kAxisX, Side::Post);
}

void PostRotateBoneY(SkeletonPose* pose, const Vector4* angle, const Vector4* weight, uint32_t bone)
{
    RotateBone(pose, angle, weight, bone, kAxisY, Side::Post);
}

void PostRotateBoneZ(SkeletonPose* pose, const Vector4* angle, const Vector4* weight, uint32_t bone)
{
    RotateBone(pose, angle, weight, bone, kAxisZ, Side::Post);
}

void AddScaledVectorInPlace(Vector4* vectors, const Vector4* offset, const Vector4* weight, uint32_t index)
{
    const __m128 t = Load(vectors[index]);
    // Not a redundant subtraction: it yields the offset as rounded by the addition to t, so
    // cancelling t would change results where t is much larger than the offset.
    const __m128 moved = _mm_sub_ps(_mm_add_ps(t, Load(*offset)), t);
    KoMathVPU::Store(vectors[index], _mm_add_ps(_mm_mul_ps(moved, Load(*weight)), t));
}
