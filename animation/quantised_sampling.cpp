// The samplers: clips of packed rotation words blended into a pose along its skeleton.
#include <cstring>
#include <xmmintrin.h>

#include "animation/runtime/quantised_rotation.h"
#include "animation/skeleton_pose.h"

namespace
{
using KoMathVPU::Load;
using KoMathVPU::Vector4;

// InterpolateRotation takes its weight as a Vector4, while the walk computes weights in registers.
Vector4 ToVector(__m128 r)
{
    Vector4 v;
    KoMathVPU::Store(v, r);
    return v;
}

Vector4 LoadFloat4(const AnimationFloat4& f)
{
    return Vector4{f.v[0], f.v[1], f.v[2], f.v[3]};
}

// a + (b - a) x w, lane by lane.
__m128 Lerp(__m128 a, __m128 b, __m128 w)
{
    // For finite lanes a weight of 0 gives back a exactly, which is how a zero weight leaves a
    // translation untouched.
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), w));
}

// One sampling: the pose written, the clip played and the weight the walk multiplies by.
struct Walk
{
    // References, not copies: target, cursor and clip must outlive the walk. The methods are
    // const, yet they write the pose through this target.
    const PoseTarget& pose;
    const AnimationCursor& cursor;
    const AnimationClip& clip;
    __m128 weight;
    const SkeletonBone* bones;

    Vector4 Word(const uint8_t* key, uint32_t bone) const
    {
        // A key stride need not be a multiple of four: the word is read unaligned.
        uint32_t word;
        std::memcpy(&word, key + 4 * uint64_t(bone), sizeof word);
        Vector4 q;
        AnimationRuntime::DecodeQuantisedRotation(q, &word);
        return q;
    }
    const uint8_t* ReferenceKey() const
    {
        return clip.keys.Get() + uint64_t(clip.referenceKey) * clip.keyStride;
    }
    // The clip's rotation of the bone between its keys.
    Vector4 Sampled(uint32_t bone) const
    {
        return AnimationRuntime::InterpolateRotation(Word(cursor.keyA, bone), Word(cursor.keyB, bone),
                                                     ToVector(_mm_set1_ps(cursor.fraction)));
    }
    __m128 BoneWeight(uint32_t bone) const
    {
        // Lane by lane: a channel weight of 0.5 under a caller's weight of 0.5 moves the bone a
        // quarter of the way.
        return _mm_mul_ps(Load(LoadFloat4(clip.channelWeights.Get()[bone])), weight);
    }
    // The translation of slot k between the keys.
    __m128 SlotAt(uint32_t key, int32_t slot) const
    {
        // Steps by bytes to the key's record, then by slot inside it. The slot must be a real one;
        // the callers turn kNoTranslationSlot away first.
        const auto* record = reinterpret_cast<const uint8_t*>(clip.slotTranslations.Get()) +
                             uint64_t(key) * clip.translationBytesPerKey;
        return Load(LoadFloat4(reinterpret_cast<const AnimationFloat4*>(record)[slot]));
    }
    __m128 Slot(int32_t slot) const
    {
        // Rotations go by the cursor's key pointers and translations by its key indices, so both
        // pairs must name the same two keys.
        return Lerp(SlotAt(cursor.keyIndexA, slot), SlotAt(cursor.keyIndexB, slot), _mm_set1_ps(cursor.fraction));
    }
    // The clip's motion since its reference key applied over the rotation R.
    Vector4 Relative(uint32_t bone, const Vector4& r) const
    {
        const Vector4 q = Sampled(bone);
        const Vector4 qK = Word(ReferenceKey(), bone);
        // The inverse takes the reference key's rotation out of the sampled one, and the rest
        // turns r from the left. At the reference key with fraction 0 the two cancel and r comes
        // back. Quaternion products do not commute, so the order must stay.
        return QuaternionMultiply(QuaternionMultiply(q, QuaternionInverse(qK)), r);
    }

    void BlendTranslationA(uint32_t b, __m128 w) const
    {
        const int32_t k = clip.translationSlots.Get()[b];
        if (k == AnimationClip::kNoTranslationSlot)
            return;
        const __m128 t = Load(pose.translations[b]);
        KoMathVPU::Store(pose.translations[b], Lerp(t, Slot(k), w));
    }
    void BlendTranslationB(uint32_t b, __m128 w) const
    {
        const int32_t k = clip.translationSlots.Get()[b];
        if (k == AnimationClip::kNoTranslationSlot)
            return;
        const __m128 motion = _mm_sub_ps(Slot(k), SlotAt(clip.referenceKey, k));
        const __m128 t = Load(pose.translations[b]);
        // Comes to t + motion x w. With a slot z of 2 now and 8 at the reference key, w 0.5 and
        // t.z -2, the result is -2 + (2 - 8) x 0.5 = -5.
        KoMathVPU::Store(pose.translations[b], Lerp(t, _mm_add_ps(t, motion), w));
    }

    // Visits b, its later siblings and everything below them. Siblings loop and children recurse,
    // so the call depth follows the depth of the skeleton.
    void BranchA(uint32_t b) const
    {
        for (; b != SkeletonBone::kNone; b = bones[b].nextSibling)
        {
            const __m128 w = BoneWeight(b);
            pose.rotations[b] = AnimationRuntime::InterpolateRotation(pose.rotations[b], Sampled(b), ToVector(w));
            BlendTranslationA(b, w);
            if (bones[b].firstChild != SkeletonBone::kNone)
                BranchA(bones[b].firstChild);
        }
    }
    void BranchAModel(uint32_t b, const Vector4& parentRotation) const
    {
        for (; b != SkeletonBone::kNone; b = bones[b].nextSibling)
        {
            const __m128 w = BoneWeight(b);
            // The clip's accumulated rotation before blending. The children receive this r and not
            // the blended pose, so a parent's weight has no effect on the target of its child.
            const Vector4 r = QuaternionMultiply(parentRotation, Sampled(b));
            pose.rotations[b] = AnimationRuntime::InterpolateRotation(pose.rotations[b], r, ToVector(w));
            BlendTranslationA(b, w);
            if (bones[b].firstChild != SkeletonBone::kNone)
                BranchAModel(bones[b].firstChild, r);
        }
    }
    void BranchB(uint32_t b) const
    {
        for (; b != SkeletonBone::kNone; b = bones[b].nextSibling)
        {
            const __m128 w = BoneWeight(b);
            const Vector4 r = pose.rotations[b];
            pose.rotations[b] = AnimationRuntime::InterpolateRotation(r, Relative(b, r), ToVector(w));
            BlendTranslationB(b, w);
            if (bones[b].firstChild != SkeletonBone::kNone)
                BranchB(bones[b].firstChild);
        }
    }
    void BranchBModel(uint32_t b, const Vector4& parentRotation) const
    {
        for (; b != SkeletonBone::kNone; b = bones[b].nextSibling)
        {
            const __m128 w = BoneWeight(b);
            const Vector4 r = pose.rotations[b];
            const Vector4 blended = AnimationRuntime::InterpolateRotation(r, Relative(b, r), ToVector(w));
            // The blend happens in the bone's own space and the parent's rotation goes on
            // afterwards, in full even at weight 0. Unlike BranchAModel, the children receive the
            // stored result, with the weights already in it.
            const Vector4 accumulated = QuaternionMultiply(parentRotation, blended);
            pose.rotations[b] = accumulated;
            BlendTranslationB(b, w);
            if (bones[b].firstChild != SkeletonBone::kNone)
                BranchBModel(bones[b].firstChild, accumulated);
        }
    }

    // The root's own sample, then the branch walk.
    void Root(bool relative, uint32_t mode) const
    {
        const Vector4 q = Sampled(0);
        const AnimationFloat4* root = clip.rootTranslations.Get();
        // The root takes its translation from its own track and does not consult translationSlots.
        __m128 target = Lerp(Load(LoadFloat4(root[cursor.keyIndexA])), Load(LoadFloat4(root[cursor.keyIndexB])),
                             _mm_set1_ps(cursor.fraction));
        const __m128 w = BoneWeight(0);
        const __m128 t = Load(pose.translations[0]);
        if (relative)
        {
            // With t.x 1, a track x of 0.5 now and 2 at the reference key, the target is 1 + (0.5
            // - 2) = -0.5; half weight then stores 0.25.
            target = _mm_add_ps(t, _mm_sub_ps(target, Load(LoadFloat4(root[clip.referenceKey]))));
            const Vector4 r = pose.rotations[0];
            pose.rotations[0] = AnimationRuntime::InterpolateRotation(r, Relative(0, r), ToVector(w));
        }
        else
        {
            pose.rotations[0] = AnimationRuntime::InterpolateRotation(pose.rotations[0], q, ToVector(w));
        }
        KoMathVPU::Store(pose.translations[0], Lerp(t, target, w));
        if (pose.modelSpace != nullptr)
            *pose.modelSpace = mode;
        // The mode is already recorded by now, but a root without children leaves the pose's
        // cursor and weight as they were.
        const uint32_t child = bones[0].firstChild;
        if (child == SkeletonBone::kNone)
            return;
        // Only the address is kept, so the caller's cursor must still be alive when a branch
        // sampler reads it through the pose.
        if (pose.cursor != nullptr)
            *pose.cursor = &cursor;
        // The caller's weight alone, without the root's channel weight: BoneWeight multiplies in
        // each bone's own.
        if (pose.weight != nullptr)
            KoMathVPU::Store(*pose.weight, weight);
        // Mode 0 is the local form, any other value the accumulated one. The relative walk starts
        // from the root rotation just stored, so the root must be blended before this point; the
        // other starts from the clip's unblended q.
        if (!relative)
            mode == 0 ? BranchA(child) : BranchAModel(child, q);
        else
            mode == 0 ? BranchB(child) : BranchBModel(child, pose.rotations[0]);
    }
};

// The clip must name a channel for every bone of the skeleton it is sampled on.
bool Playable(const PoseTarget& pose, const AnimationCursor* cursor)
{
    if (pose.skeleton == nullptr || cursor == nullptr || cursor->clip == nullptr)
        return false;
    const Skeleton& s = *pose.skeleton;
    // Root reads bone 0 unconditionally, hence at least one bone. Bone numbers also index the key
    // words, channel weights and slots, hence the channel count; extra channels go unread.
    return s.boneCount > 0 && s.bones && cursor->clip->channelCount >= s.boneCount;
}

void Sample(const PoseTarget& pose, const AnimationCursor* cursor, const Vector4* weight, uint32_t mode,
            bool relative)
{
    // A refused sampling leaves the pose unwritten. The weight is dereferenced only past this
    // test.
    if (!Playable(pose, cursor))
        return;
    const Walk walk{pose, *cursor, *cursor->clip, Load(*weight), pose.skeleton->bones.Get()};
    walk.Root(relative, mode);
}

// A branch walk of a pose by the cursor and weight its root sampler left.
bool BranchPlayable(SkeletonPose* pose)
{
    return Playable(pose->GetTarget(), pose->cursor);
}
} // namespace

void SampleQuantisedChannelsA(const PoseTarget& pose, const AnimationCursor* cursor, const Vector4* weight,
                              uint32_t mode)
{
    Sample(pose, cursor, weight, mode, false);
}

void SampleQuantisedChannelsB(const PoseTarget& pose, const AnimationCursor* cursor, const Vector4* weight,
                              uint32_t mode)
{
    Sample(pose, cursor, weight, mode, true);
}

void SampleQuantisedChannelsA(SkeletonPose* pose, const AnimationCursor* cursor, const Vector4* weight,
                              uint32_t mode)
{
    Sample(pose->GetTarget(), cursor, weight, mode, false);
}

void SampleQuantisedChannelsB(SkeletonPose* pose, const AnimationCursor* cursor, const Vector4* weight,
                              uint32_t mode)
{
    Sample(pose->GetTarget(), cursor, weight, mode, true);
}

// Covers the bone, its later siblings and their descendants. The last parameter is ignored, since
// the function called already fixes the form.
void SampleQuantisedBranchA(SkeletonPose* pose, uint32_t bone, uint32_t)
{
    if (BranchPlayable(pose))
        Walk{pose->GetTarget(), *pose->cursor, *pose->cursor->clip, Load(pose->weight), pose->skeleton->bones.Get()}
            .BranchA(bone);
}

void SampleQuantisedBranchB(SkeletonPose* pose, uint32_t bone, uint32_t)
{
    if (BranchPlayable(pose))
        Walk{pose->GetTarget(), *pose->cursor, *pose->cursor->clip, Load(pose->weight), pose->skeleton->bones.Get()}
            .BranchB(bone);
}

// To continue a walk as BranchAModel would, parentRotation is the clip's accumulated rotation of
// the parent before blending. It must not be null once the pose is playable.
void SampleQuantisedBranchAModel(SkeletonPose* pose, uint32_t bone, uint32_t, const Vector4* parentRotation)
{
    if (BranchPlayable(pose))
        Walk{pose->GetTarget(), *pose->cursor, *pose->cursor->clip, Load(pose->weight), pose->skeleton->bones.Get()}
            .BranchAModel(bone, *parentRotation);
}

// Here parentRotation is the parent's accumulated rotation after blending, which is what
// BranchBModel hands down.
void SampleQuantisedBranchBModel(SkeletonPose* pose, uint32_t bone, uint32_t, const Vector4* parentRotation)
{
    if (BranchPlayable(pose))
        Walk{pose->GetTarget(), *pose->cursor, *pose->cursor->clip, Load(pose->weight), pose->skeleton->bones.Get()}
            .BranchBModel(bone, *parentRotation);
}
