#pragma once
// A pose: per bone a translation and a rotation, bound to the skeleton whose bones it describes.
// Samplers blend clips into it in local form; LocalToModel turns it into model space, where the
// two-bone reach can bend a limb toward a target.
#include <cstdint>

#include "animation/animation_cursor.h"
#include "core/math/vector.h"
#include "resource/animation_resources.h"

// What a sampler writes into: up to 60 translations and rotations, one per bone of the skeleton
// that the walk follows. A pose that keeps no sampling state leaves the last three null.
struct PoseTarget
{
    KoMathVPU::Vector4* translations = nullptr;
    KoMathVPU::Vector4* rotations = nullptr;
    const Skeleton* skeleton = nullptr;
    KoMathVPU::Vector4* weight = nullptr;
    const AnimationCursor** cursor = nullptr;
    uint32_t* modelSpace = nullptr;
};

struct alignas(16) SkeletonPose
{
    static constexpr uint32_t kMaxBones = Skeleton::kMaxBones;
    static constexpr uint32_t kNoStopBone = 0xFFFFFFFFu;

    // Before LocalToModel an offset from the bind pose in the parent's frame, after it the
    // model-space position.
    KoMathVPU::Vector4 translations[kMaxBones];
    // Quaternions (x, y, z, w); parent-accumulated when modelSpace is set.
    KoMathVPU::Vector4 rotations[kMaxBones];
    KoMathVPU::Vector4 weight;       // of the sampling in progress
    KoMathVPU::Vector4 poseFlagMask; // four all-one or all-zero lanes, copied with the pose
    const AnimationCursor* cursor;   // of the sampling in progress
    const Skeleton* skeleton;
    uint32_t modelSpace;

    // Zero translations, identity rotations, no weight, cursor or skeleton, local form.
    void Init();
    void SetSkeleton(const Skeleton* s) { skeleton = s; }
    // With a skeleton: local form, and each bone of it at zero translation and no turn.
    void Reset();
    // The source's skeleton, then (when it has one) its flag mask, form and every bone its
    // hierarchy reaches from bone 0; weight and cursor stay.
    void CopyFrom(const SkeletonPose& source);

    // Local to model space: each bone's rotation accumulated with its parent's (unless the pose
    // already holds accumulated rotations) and its position from the bind offset. Bone 0 stays.
    void LocalToModel();
    void LocalToModelBranch(uint32_t bone, uint32_t parent);
    // Bends the chain a, b, c (c the end bone) of a model-space pose so that c reaches the
    // target, then turns c by the rotation of the matrix's upper 3x3 (basis vectors in rows). A
    // target at a's position leaves the pose unchanged.
    void SolveTwoBoneIK(uint32_t a, uint32_t b, uint32_t c, const KoMathVPU::Vector4* target,
                        const KoMathVPU::Matrix44* endRotation);
    // Turns the branch from bone by the rotation and rebuilds its positions from the bind
    // offsets; the stop bone is repositioned but keeps its rotation and ends the walk there.
    // Depth 0 visits no siblings of bone.
    void RotateBranch(uint32_t bone, uint32_t parent, uint32_t stopBone, const KoMathVPU::Vector4* rotation,
                      uint32_t depth);

    PoseTarget GetTarget() { return {translations, rotations, skeleton, &weight, &cursor, &modelSpace}; }
};

// v rotated by the unit quaternion r: v + 2 cross(r.v, cross(r.v, v) + r.w v).
KoMathVPU::Vector4 QuaternionRotateVector(const KoMathVPU::Vector4& v, const KoMathVPU::Vector4& r);
// The Hamilton product a (x) b.
KoMathVPU::Vector4 QuaternionMultiply(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b);
// (-x, -y, -z, w) / |q|^2.
KoMathVPU::Vector4 QuaternionInverse(const KoMathVPU::Vector4& q);

// Blend the cursor's clip at its key pair and fraction into the pose, from the root down the
// skeleton: A toward the clip's pose, B adding the clip's motion since its reference key. Mode
// 0 keeps local rotations, any other value accumulates them along the walk. The weight of a
// bone is its channel weight times the caller's. A clip with fewer channels than the skeleton
// has bones, or a pose without a skeleton, samples nothing.
void SampleQuantisedChannelsA(const PoseTarget& pose, const AnimationCursor* cursor,
                              const KoMathVPU::Vector4* weight, uint32_t mode);
void SampleQuantisedChannelsB(const PoseTarget& pose, const AnimationCursor* cursor,
                              const KoMathVPU::Vector4* weight, uint32_t mode);
void SampleQuantisedChannelsA(SkeletonPose* pose, const AnimationCursor* cursor, const KoMathVPU::Vector4* weight,
                              uint32_t mode);
void SampleQuantisedChannelsB(SkeletonPose* pose, const AnimationCursor* cursor, const KoMathVPU::Vector4* weight,
                              uint32_t mode);
// The branch walks over a bone, its descendants and its later siblings, with the cursor and
// weight the root sampler left in the pose; the parent is carried, not used, by the local forms.
void SampleQuantisedBranchA(SkeletonPose* pose, uint32_t bone, uint32_t parent);
void SampleQuantisedBranchB(SkeletonPose* pose, uint32_t bone, uint32_t parent);
void SampleQuantisedBranchAModel(SkeletonPose* pose, uint32_t bone, uint32_t parent,
                                 const KoMathVPU::Vector4* parentRotation);
void SampleQuantisedBranchBModel(SkeletonPose* pose, uint32_t bone, uint32_t parent,
                                 const KoMathVPU::Vector4* parentRotation);
