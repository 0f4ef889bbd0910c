// An animation set and a skeleton as they arrive in a bundle, their pointers offsets from their
// first bytes: each handler's sized fix-up and check, then on accepted ones every clip played on
// the skeleton as the animation job plays it (both samplers in both forms, the model-space
// conversion and a two-bone reach), and the set's un-fix.
#include "animation/skeleton_pose.h"
#include "fuzz/fuzz_harness.h"
#include "resource/animation_resource_types.h"

#include <cstring>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock listBlock(1 << 20);
    static dovfuzz::LowBlock skeletonBlock(1 << 16);
    static AnimationListResourceType listType;
    static AnimSkelResourceType skeletonType;
    dovfuzz::Input input(data, size);
    const float time = input.Float();
    const float w = input.Float();
    const uint32_t listSize = input.U16();
    size_t listTaken = 0;
    const uint8_t* listBytes = input.Take(listSize, &listTaken);
    const std::string skeletonBytes = input.Rest();
    if (listTaken < sizeof(AnimationList) || skeletonBytes.size() < sizeof(Skeleton))
        return;
    uint8_t* list = listBlock.Place(listBytes, listTaken);
    const uint32_t listBytesPlaced = uint32_t(listBlock.Used());
    const ResourceDeltas listDeltas = {int32_t(listBlock.Address()), 0, 0, 0};
    listType.ResolvePointersWithin(listDeltas, list, listBytesPlaced);
    if (!listType.FixUpWithin(list, listBytesPlaced))
        return;
    uint8_t* skeleton = skeletonBlock.Place(skeletonBytes.data(), skeletonBytes.size());
    const uint32_t skeletonBytesPlaced = uint32_t(skeletonBlock.Used());
    const ResourceDeltas skeletonDeltas = {int32_t(skeletonBlock.Address()), 0, 0, 0};
    skeletonType.ResolvePointersWithin(skeletonDeltas, skeleton, skeletonBytesPlaced);
    if (!skeletonType.FixUpWithin(skeleton, skeletonBytesPlaced))
        return;
    const auto* set = reinterpret_cast<const AnimationList*>(list);
    static SkeletonPose pose;
    const KoMathVPU::Vector4 weight = {w, w, w, w};
    for (uint32_t c = 0; c < set->clipCount && c < 8; ++c)
    {
        const AnimationClip* clip = set->GetClip(c);
        if (clip == nullptr)
            continue;
        AnimationCursor cursor;
        cursor.clip = clip;
        cursor.keysPerSecond = clip->keysPerSecond;
        cursor.secondsPerKey = 1.0f / clip->keysPerSecond;
        cursor.Restart(0.0f);
        cursor.SetTime(time);
        cursor.Advance(time);
        pose.Init();
        pose.SetSkeleton(reinterpret_cast<const Skeleton*>(skeleton));
        pose.Reset();
        for (uint32_t mode : {0u, 1u})
        {
            SampleQuantisedChannelsA(&pose, &cursor, &weight, mode);
            SampleQuantisedChannelsB(&pose, &cursor, &weight, mode);
        }
        pose.modelSpace = 0;
        pose.LocalToModel();
        const Skeleton& s = *pose.skeleton;
        // A reach on the first chain of three from bone 0, when there is one.
        const SkeletonBone* bones = s.bones.Get();
        if (s.boneCount >= 3 && bones[0].firstChild != SkeletonBone::kNone &&
            bones[bones[0].firstChild].firstChild != SkeletonBone::kNone)
        {
            const uint32_t b = bones[0].firstChild;
            const uint32_t end = bones[b].firstChild;
            const KoMathVPU::Vector4 target = {time, w, 1.0f, 0.0f};
            KoMathVPU::Matrix44 m = {};
            m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
            pose.SolveTwoBoneIK(0, b, end, &target, &m);
        }
        SkeletonPose copy;
        copy.Init();
        copy.CopyFrom(pose);
    }
    listType.UnresolvePointersWithin(listDeltas, list, listBytesPlaced);
}

// One clip of two keys and three channels (bone 1 on slot 0) and a skeleton 0 -> 1 -> 2.
std::vector<std::string> Seeds()
{
    std::vector<uint8_t> list(512, 0);
    const uint16_t clipCount = 1;
    std::memcpy(list.data() + 2, &clipCount, 2);
    const uint32_t tableAt = 32, clipAt = 64;
    std::memcpy(list.data() + 8, &tableAt, 4);
    std::memcpy(list.data() + tableAt, &clipAt, 4);
    const uint32_t header[8] = {2, 3, 0, 0, 12, 16, 0, 0};
    std::memcpy(list.data() + clipAt, header, sizeof header);
    const float keysPerSecond = 4.0f;
    std::memcpy(list.data() + clipAt + 32, &keysPerSecond, 4);
    // Blocks: roots at +64 (32), slots at +96 (32), weights at +128 (48), slot indexes at +176, keys at +192.
    const float ones[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::memcpy(list.data() + clipAt + 128, ones, sizeof ones);
    const int8_t slots[3] = {-1, 0, -1};
    std::memcpy(list.data() + clipAt + 176, slots, 3);
    const uint32_t words[6] = {0xDFF7FDFFu, 0xFFF7FDFFu, 0xDFF7FDFFu, 0xDFF7FDFFu, 0xDFF7FDFFu, 0xDFF7FDFFu};
    std::memcpy(list.data() + clipAt + 192, words, sizeof words);

    std::vector<uint8_t> skeleton(128, 0);
    const uint32_t bonesAt = 16;
    std::memcpy(skeleton.data(), &bonesAt, 4);
    const uint16_t boneCount = 3;
    std::memcpy(skeleton.data() + 12, &boneCount, 2);
    const uint32_t links[3][4] = {{0, 0xFFFFFFFFu, 1, 0}, {0, 0xFFFFFFFFu, 2, 1}, {1, 0xFFFFFFFFu, 0xFFFFFFFFu, 2}};
    for (int b = 0; b < 3; ++b)
        std::memcpy(skeleton.data() + bonesAt + 32 * b + 16, links[b], 16);

    std::string seed;
    dovfuzz::PutRaw(seed, 0.3f);  // the time
    dovfuzz::PutRaw(seed, 0.75f); // the weight
    dovfuzz::PutU16(seed, uint16_t(list.size()));
    seed.append(list.begin(), list.end());
    seed.append(skeleton.begin(), skeleton.end());
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(animation_clip_playback, Run, Seeds)
