/*
 * Holds the quaternion arithmetic and the hierarchy walks that reset, copy and convert a pose and
 * bend a two-bone chain toward a target. The walks that compute positions handle a parent before
 * its children, because a child is placed from its parent's finished translation and rotation.
 * Poses are changed in place: LocalToModel turns local offsets into positions, and the two-bone
 * solver reads such positions, so it has to run afterwards. The solver works out its turns from
 * the positions, then has RotateBranch carry them down the chain.
 */
#include "animation/skeleton_pose.h"

#include <cmath>
#include <xmmintrin.h>

#include "animation/runtime/vector_trig.h"

using KoMathVPU::Load;
using KoMathVPU::Vector4;

namespace
{
Vector4 AsVector(__m128 r)
{
    Vector4 v;
    KoMathVPU::Store(v, r);
    return v;
}

__m128 BindOf(const SkeletonBone& bone)
{
    return _mm_load_ps(bone.bindPosition.v);
}

float Dot3Of(__m128 a, __m128 b)
{
    return _mm_cvtss_f32(KoMathVPU::Dot3(a, b));
}

// v / |v| on three lanes, by the refined reciprocal square root.
__m128 Unit3(__m128 v)
{
    return _mm_mul_ps(v, KoMathVPU::ReciprocalSqrtRefined(KoMathVPU::Dot3(v, v)));
}

// The turn carrying unit u onto unit v, (axis sin(theta / 2), cos(theta / 2)), given cos < 1.
// False when u and v give no axis (parallel to rounding, or opposite): no turn is made then.
bool TurnBetween(Vector4& turn, __m128 u, __m128 v, float cosine)
{
    const __m128 cross = KoMathVPU::Cross3(u, v);
    // Written as a negated comparison so that a NaN cross product also returns false.
    if (!(Dot3Of(cross, cross) > 0.0f))
        return false;
    const float theta = float(std::acos(double(cosine)));
    const __m128 half = _mm_set1_ps(theta * 0.5f);
    const float s = _mm_cvtss_f32(AnimationRuntime::VectorSine(half));
    const float c = _mm_cvtss_f32(AnimationRuntime::VectorCosine(half));
    const Vector4 axis = AsVector(_mm_mul_ps(Unit3(cross), _mm_set1_ps(s)));
    turn = Vector4{axis.x, axis.y, axis.z, c};
    return true;
}

// The rotation of the matrix's upper 3x3, its basis vectors in rows; ties fall to the later case.
Vector4 MatrixRotation(const KoMathVPU::Matrix44& matrix)
{
    const float* r0 = &matrix.rows[0].x;
    const float* r1 = &matrix.rows[1].x;
    const float* r2 = &matrix.rows[2].x;
    const float m00 = r0[0], m01 = r0[1], m02 = r0[2];
    const float m10 = r1[0], m11 = r1[1], m12 = r1[2];
    const float m20 = r2[0], m21 = r2[1], m22 = r2[2];
    // s is twice the component being solved for, here w. A quarter turn about y has trace 1, so s
    // = 1.414, f = 0.354 and y = (1 + 1) * f = 0.707.
    if (m00 + m11 + m22 > 0.0f)
    {
        const float s = std::sqrt(m00 + m11 + m22 + 1.0f);
        const float f = 0.5f / s;
        return Vector4{(m12 - m21) * f, (m20 - m02) * f, (m01 - m10) * f, s / 2.0f};
    }
    // With the trace at or below 0, a rotation matrix has an axis component of at least 0.5 in
    // size; picking the largest diagonal term keeps s at about 1 or more, away from a division by
    // 0.
    if (m00 > m11 && m00 > m22)
    {
        const float s = std::sqrt(m00 - m11 - m22 + 1.0f);
        const float f = 0.5f / s;
        return Vector4{s / 2.0f, (m01 + m10) * f, (m02 + m20) * f, (m12 - m21) * f};
    }
    if (m11 > m22)
    {
        const float s = std::sqrt(m11 - m00 - m22 + 1.0f);
        const float f = 0.5f / s;
        return Vector4{(m01 + m10) * f, s / 2.0f, (m21 + m12) * f, (m20 - m02) * f};
    }
    const float s = std::sqrt(m22 - m00 - m11 + 1.0f);
    const float f = 0.5f / s;
    return Vector4{(m02 + m20) * f, (m12 + m21) * f, s / 2.0f, (m01 - m10) * f};
}
} // namespace

Vector4 QuaternionRotateVector(const Vector4& v, const Vector4& r)
{
    const __m128 vector = Load(v);
    const __m128 axis = _mm_setr_ps(r.x, r.y, r.z, 0.0f);
    const __m128 inner = _mm_add_ps(KoMathVPU::Cross3(axis, vector), _mm_mul_ps(_mm_set1_ps(r.w), vector));
    return AsVector(_mm_add_ps(vector, _mm_mul_ps(_mm_set1_ps(2.0f), KoMathVPU::Cross3(axis, inner))));
}

// Order matters: rotating by the product applies b first and then a, which is why
// LocalToModelBranch puts the parent on the left.
Vector4 QuaternionMultiply(const Vector4& a, const Vector4& b)
{
    return Vector4{a.w * b.x + b.w * a.x + a.y * b.z - a.z * b.y, a.w * b.y + b.w * a.y + a.z * b.x - a.x * b.z,
                   a.w * b.z + b.w * a.z + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vector4 QuaternionInverse(const Vector4& q)
{
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    const __m128 scale = KoMathVPU::ReciprocalRefined(_mm_set1_ps(n));
    return AsVector(_mm_mul_ps(_mm_setr_ps(-q.x, -q.y, -q.z, q.w), scale));
}

void SkeletonPose::Init()
{
    for (uint32_t i = 0; i < kMaxBones; ++i)
    {
        translations[i] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        rotations[i] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    }
    weight = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    poseFlagMask = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    cursor = nullptr;
    skeleton = nullptr;
    modelSpace = 0;
}

void SkeletonPose::Reset()
{
    if (skeleton == nullptr)
        return;
    modelSpace = 0;
    // Clamped so a larger bone count cannot write past the fixed arrays; entries beyond the count
    // keep their old values.
    const uint32_t count = skeleton->boneCount < kMaxBones ? skeleton->boneCount : kMaxBones;
    for (uint32_t i = 0; i < count; ++i)
    {
        translations[i] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        rotations[i] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    }
}

namespace
{
// Siblings are taken by the loop and children by recursion, so stack use follows the depth of the
// hierarchy. Links must end in kNone and stay within the pose arrays.
void CopyBranch(SkeletonPose& to, const SkeletonPose& from, const SkeletonBone* bones, uint32_t b)
{
    for (; b != SkeletonBone::kNone; b = bones[b].nextSibling)
    {
        to.rotations[b] = from.rotations[b];
        to.translations[b] = from.translations[b];
        if (bones[b].firstChild != SkeletonBone::kNone)
            CopyBranch(to, from, bones, bones[b].firstChild);
    }
}
} // namespace

void SkeletonPose::CopyFrom(const SkeletonPose& source)
{
    skeleton = source.skeleton;
    if (skeleton == nullptr)
        return;
    poseFlagMask = source.poseFlagMask;
    modelSpace = source.modelSpace;
    // Bone 0 is copied by hand because the walk starts at its first child; this happens even when
    // the skeleton has no bones.
    rotations[0] = source.rotations[0];
    translations[0] = source.translations[0];
    const SkeletonBone* bones = skeleton->bones.Get();
    if (bones != nullptr && skeleton->boneCount > 0 && bones[0].firstChild != SkeletonBone::kNone)
        CopyBranch(*this, source, bones, bones[0].firstChild);
}

void SkeletonPose::LocalToModel()
{
    // A skeleton without bones (which a bundle may carry) has nothing to convert.
    if (skeleton == nullptr || !skeleton->bones || skeleton->boneCount == 0)
        return;
    const uint32_t child = skeleton->bones.Get()[0].firstChild;
    if (child != SkeletonBone::kNone)
        LocalToModelBranch(child, 0);
}

void SkeletonPose::LocalToModelBranch(uint32_t bone, uint32_t parent)
{
    const SkeletonBone* bones = skeleton->bones.Get();
    const __m128 parentBind = BindOf(bones[parent]);
    for (uint32_t b = bone; b != SkeletonBone::kNone; b = bones[b].nextSibling)
    {
        if (modelSpace == 0)
            rotations[b] = QuaternionMultiply(rotations[parent], rotations[b]);
        // Bind positions share one space, so their difference is the offset from the parent. With
        // bind offset (1, 0, 0), local (0, 0.5, 0) and a parent at (5, 0, 0) turned a quarter
        // about z, (1, 0.5, 0) becomes (-0.5, 1, 0) and the bone lands at (4.5, 1, 0).
        const __m128 offset = _mm_add_ps(_mm_sub_ps(BindOf(bones[b]), parentBind), Load(translations[b]));
        // The position replaces the offset, so a second pass over the same pose would take
        // positions for offsets.
        KoMathVPU::Store(translations[b], _mm_add_ps(Load(translations[parent]),
                                                     Load(QuaternionRotateVector(AsVector(offset), rotations[parent]))));
        if (bones[b].firstChild != SkeletonBone::kNone)
            LocalToModelBranch(bones[b].firstChild, b);
    }
}

void SkeletonPose::RotateBranch(uint32_t bone, uint32_t parent, uint32_t stopBone, const Vector4* rotation,
                                uint32_t depth)
{
    const SkeletonBone* bones = skeleton->bones.Get();
    const __m128 parentBind = BindOf(bones[parent]);
    for (uint32_t j = bone;; j = bones[j].nextSibling)
    {
        if (j != stopBone)
            rotations[j] = QuaternionMultiply(rotations[j], *rotation);
        const __m128 offset = _mm_sub_ps(BindOf(bones[j]), parentBind);
        KoMathVPU::Store(translations[j], _mm_add_ps(Load(translations[parent]),
                                                     Load(QuaternionRotateVector(AsVector(offset), rotations[parent]))));
        if (bones[j].firstChild != SkeletonBone::kNone && j != stopBone)
            RotateBranch(bones[j].firstChild, j, stopBone, rotation, depth + 1);
        // Reaching the stop bone ends this sibling chain only; callers at a depth above 0 still go
        // on to their own later siblings.
        if (depth == 0 || bones[j].nextSibling == SkeletonBone::kNone || j == stopBone)
            return;
    }
}

void SkeletonPose::SolveTwoBoneIK(uint32_t a, uint32_t b, uint32_t c, const Vector4* target,
                                  const KoMathVPU::Matrix44* endRotation)
{
    // Read before any turn is applied, since RotateBranch overwrites the translations of b and c.
    const __m128 A = Load(translations[a]);
    const __m128 B = Load(translations[b]);
    const __m128 C = Load(translations[c]);
    const __m128 T = Load(*target);
    const __m128 d = _mm_sub_ps(T, A);
    // A target at the chain's root gives no direction to reach along.
    if (!(Dot3Of(d, d) > 0.0f))
        return;
    const __m128 n = Unit3(d);
    const __m128 ab = _mm_sub_ps(B, A);
    // The part of ab at right angles to the target direction, which keeps the bend on the side
    // where the middle bone already lies.
    __m128 e = _mm_sub_ps(ab, _mm_mul_ps(KoMathVPU::Dot3(ab, n), n));
    if (std::sqrt(Dot3Of(e, e)) < 1.1920929e-7f)
        e = _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f);
    const __m128 m = Unit3(e);
    const __m128 k = KoMathVPU::Cross3(n, m);
    // The chain in the frame (n, m, k) about A.
    const __m128 ac = _mm_sub_ps(C, A);
    const float b0 = Dot3Of(ab, n), b1 = Dot3Of(ab, m), b2 = Dot3Of(ab, k);
    const float c0 = Dot3Of(ac, n) - b0, c1 = Dot3Of(ac, m) - b1, c2 = Dot3Of(ac, k) - b2;
    const float D = Dot3Of(d, n);
    const float upper2 = b0 * b0 + b1 * b1 + b2 * b2;
    const float L1 = std::sqrt(upper2);
    const float L2 = std::sqrt(c0 * c0 + c1 * c1 + c2 * c2);
    // Law of cosines: x is how far along n the middle joint lies and y how far off it. With L1 =
    // L2 = 1 and D = 1.6, x = 2.56 / 3.2 = 0.8 and y = 0.6.
    float x = (D * D + L1 * L1 - L2 * L2) / (2.0f * D);
    // A target out of reach straightens the chain: D = 5 with unit bones gives x = 2.5, cut to 1,
    // and y = 0.
    x = x > L1 ? L1 : x;
    // A near target with a long lower bone goes negative: L1 = 0.25, L2 = 3 and D = 1 give about
    // -3.97, so the joint moves straight out along m.
    x = x < 0.0f ? 0.0f : x;
    const float y2 = L1 * L1 - x * x;
    const float y = y2 > 0.0f ? std::sqrt(y2) : y2;
    const __m128 Bn = _mm_add_ps(A, _mm_add_ps(_mm_mul_ps(_mm_set1_ps(x), n), _mm_mul_ps(_mm_set1_ps(y), m)));

    const __m128 u = Unit3(ab);
    const __m128 v = Unit3(_mm_sub_ps(Bn, A));
    const float cosine = Dot3Of(u, v);
    Vector4 q;
    if (cosine < 1.0f && TurnBetween(q, u, v, cosine))
        rotations[a] = QuaternionMultiply(rotations[a], q);

    // g comes from the positions before the turn of a, matching rotations[b], which that turn has
    // not touched.
    const __m128 g = Unit3(_mm_sub_ps(C, B));
    const __m128 h = Unit3(_mm_sub_ps(T, Bn));
    const float cosine2 = Dot3Of(g, h);
    Vector4 q2;
    // Stopping at c repositions it without giving it the lower bone's turn; depth 0 leaves the
    // siblings of b alone.
    if (cosine2 < 1.0f && TurnBetween(q2, g, h, cosine2))
        RotateBranch(b, a, c, &q2, 0);
    const Vector4 qm = MatrixRotation(*endRotation);
    // With no stop bone, the descendants of c are turned and repositioned as well.
    RotateBranch(c, b, kNoStopBone, &qm, 0);
}
