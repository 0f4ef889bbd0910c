/*
 * Builds animation clips and skeletons in place in raw memory for tests to fill in and read back.
 * LowMemory supplies the bytes, BuildClip and BuildSkeleton lay out a neutral object at a given
 * address, and the small accessors return writable references or pointers into its blocks. The
 * accessors check no index, and what they return is valid only while the memory lives.
 */
#include "animation/animation_test_support.h"

#include <cstring>

#include "animation/runtime/quantised_rotation.h"
#include "platform/virtual_memory.h"

namespace AnimationTestData
{
LowMemory::LowMemory() : bytes(static_cast<uint8_t*>(platform::AllocateLow(kBytes)))
{
    // The memory starts out non-zero, so bytes that no builder writes, such as the extra bytes of
    // a key, do not pass for zeros.
    std::memset(bytes, 0xBE, kBytes);
}

LowMemory::~LowMemory()
{
    platform::Release(bytes, kBytes);
}

AnimationClip* BuildClip(uint8_t* at, const ClipShape& shape)
{
    std::memset(at, 0, sizeof(AnimationClip));
    auto* clip = reinterpret_cast<AnimationClip*>(at);
    clip->keyCount = shape.keys;
    clip->channelCount = shape.channels;
    clip->keyStride = 4 * shape.channels + shape.extraKeyBytes;
    clip->translationBytesPerKey = 16 * shape.translationSlots;
    clip->keysPerSecond = shape.keysPerSecond;
    clip->referenceKey = shape.referenceKey;
    // The counts and strides have to be set before this call, and the loops below need the block
    // pointers it leaves behind.
    clip->LayOutBlocks();
    for (uint32_t k = 0; k < shape.keys; ++k)
    {
        RootTranslation(clip, k) = {};
        for (uint32_t s = 0; s < shape.translationSlots; ++s)
            SlotTranslation(clip, k, s) = {};
        for (uint32_t c = 0; c < shape.channels; ++c)
            std::memcpy(Word(clip, k, c), &AnimationRuntime::kIdentityWord, sizeof(uint32_t));
    }
    for (uint32_t c = 0; c < shape.channels; ++c)
    {
        ChannelWeight(clip, c) = {{1.0f, 1.0f, 1.0f, 1.0f}};
        TranslationSlot(clip, c) = AnimationClip::kNoTranslationSlot;
    }
    return clip;
}

uint32_t* Word(AnimationClip* clip, uint32_t key, uint32_t channel)
{
    // The key offset is in bytes and the channel offset in words. With a stride of 20, key 2 and
    // channel 1 lie at 2 * 20 + 4 = 44.
    return reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(clip->keys.Get()) + key * clip->keyStride) + channel;
}

AnimationFloat4& RootTranslation(AnimationClip* clip, uint32_t key)
{
    return const_cast<AnimationFloat4*>(clip->rootTranslations.Get())[key];
}

AnimationFloat4& SlotTranslation(AnimationClip* clip, uint32_t key, uint32_t slot)
{
    auto* record = const_cast<AnimationFloat4*>(clip->slotTranslations.Get()) + key * clip->GetTranslationSlotCount();
    return record[slot];
}

AnimationFloat4& ChannelWeight(AnimationClip* clip, uint32_t channel)
{
    return const_cast<AnimationFloat4*>(clip->channelWeights.Get())[channel];
}

int8_t& TranslationSlot(AnimationClip* clip, uint32_t channel)
{
    return const_cast<int8_t*>(clip->translationSlots.Get())[channel];
}

Skeleton* BuildSkeleton(uint8_t* at, std::initializer_list<uint32_t> parents)
{
    std::memset(at, 0, 32);
    auto* skeleton = reinterpret_cast<Skeleton*>(at);
    auto* bones = reinterpret_cast<SkeletonBone*>(at + 32);
    skeleton->bones = bones;
    skeleton->boneCount = uint16_t(parents.size());
    uint32_t i = 0;
    for (uint32_t parent : parents)
    {
        bones[i] = SkeletonBone{{{0.0f, 0.0f, 0.0f, 0.0f}}, parent, SkeletonBone::kNone, SkeletonBone::kNone,
                                SkeletonBone::kNone};
        if (i != 0)
        {
            // A new bone goes to the end of its parent's child chain, so siblings keep the list's
            // order. Parents must come before their children, as writing a bone resets its links.
            // The first entry is linked to nothing.
            uint32_t* link = &bones[parent].firstChild;
            while (*link != SkeletonBone::kNone)
                link = &bones[*link].nextSibling;
            *link = i;
        }
        ++i;
    }
    return skeleton;
}

SkeletonBone& Bone(Skeleton* skeleton, uint32_t bone)
{
    return const_cast<SkeletonBone*>(skeleton->bones.Get())[bone];
}
} // namespace AnimationTestData
