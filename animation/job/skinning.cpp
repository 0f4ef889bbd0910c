/*
 * Turns bone rotations and translations into the matrices that carry bind-pose points to the pose.
 * BuildSkinningMatrices picks the slot, has QuaternionToRotationRows fill it, then replaces the
 * zeroed row 3 using the rows just written.
 */
#include "animation/job/skinning.h"

#include <xmmintrin.h>

using KoMathVPU::Load;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

Matrix44* QuaternionToRotationRows(const SkeletonPose& pose, Matrix44* out, uint32_t bone)
{
    Vector4 s;
    KoMathVPU::Store(s, _mm_mul_ps(Load(pose.rotations[bone]), _mm_set1_ps(1.41421356f)));
    const float xx = s.x * s.x, yy = s.y * s.y, zz = s.z * s.z;
    const float xy = s.x * s.y, xz = s.x * s.z, yz = s.y * s.z;
    const float wx = s.w * s.x, wy = s.w * s.y, wz = s.w * s.z;
    out->rows[0] = Vector4{1.0f - yy - zz, xy + wz, xz - wy, 0.0f};
    out->rows[1] = Vector4{xy - wz, 1.0f - xx - zz, yz + wx, 0.0f};
    out->rows[2] = Vector4{xz + wy, yz - wx, 1.0f - xx - yy, 0.0f};
    out->rows[3] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    return out;
}

void BuildSkinningMatrices(Matrix44* matrices, const SkeletonPose& pose, const Skeleton& skeleton)
{
    const SkeletonBone* bones = skeleton.bones.Get();
    // Bones from index kMaxBones on are not visited and write no slot.
    const uint32_t count =
        skeleton.boneCount < SkeletonPose::kMaxBones ? skeleton.boneCount : SkeletonPose::kMaxBones;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t slot = bones[i].paletteSlot;
        if (slot == SkeletonBone::kNone)
            continue;
        Matrix44& m = matrices[slot];
        // Has to run before the sum below, which reads these rows. With no rotation and b equal to
        // the translation, say both (1, 2, 3), row 3 comes out as zero and points stay where they
        // are.
        QuaternionToRotationRows(pose, &m, i);
        const float* b = bones[i].bindPosition.v;
        const __m128 bound = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(b[0]), Load(m.rows[0])),
                                                   _mm_mul_ps(_mm_set1_ps(b[1]), Load(m.rows[1]))),
                                        _mm_mul_ps(_mm_set1_ps(b[2]), Load(m.rows[2])));
        KoMathVPU::Store(m.rows[3], _mm_sub_ps(Load(pose.translations[i]), bound));
    }
}
