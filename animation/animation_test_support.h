#pragma once
// Clips and skeletons built in memory below 2 GiB, where their 32-bit address fields can point,
// for the tests of everything that plays them.
#include <cstdint>
#include <initializer_list>

#include "resource/animation_resources.h"

namespace AnimationTestData
{
// One block of low memory, filled with 0xBE at first.
class LowMemory
{
public:
    static constexpr uint32_t kBytes = 1u << 16;
    LowMemory();
    ~LowMemory();
    LowMemory(const LowMemory&) = delete;
    LowMemory& operator=(const LowMemory&) = delete;
    uint8_t* At(uint32_t offset) const { return bytes + offset; }

private:
    uint8_t* bytes;
};

struct ClipShape
{
    uint32_t keys;
    uint32_t channels;
    uint32_t translationSlots = 0;
    float keysPerSecond = 10.0f;
    uint16_t referenceKey = 0;
    uint32_t extraKeyBytes = 0; // past the rotation words of each key
};

// A clip at `at` (16-byte aligned) laid out from the shape: every key the identity rotation,
// every channel weight 1, no channel a translation slot, every track zero.
AnimationClip* BuildClip(uint8_t* at, const ClipShape& shape);
// Writable views of the clip's blocks (a word of a stride off four bytes is written with memcpy).
uint32_t* Word(AnimationClip* clip, uint32_t key, uint32_t channel);
AnimationFloat4& RootTranslation(AnimationClip* clip, uint32_t key);
AnimationFloat4& SlotTranslation(AnimationClip* clip, uint32_t key, uint32_t slot);
AnimationFloat4& ChannelWeight(AnimationClip* clip, uint32_t channel);
int8_t& TranslationSlot(AnimationClip* clip, uint32_t channel);

// A skeleton at `at` (16-byte aligned) whose bone i has parents[i] (bone 0 its own): children
// linked in bone order, bind positions zero, no palette slots.
Skeleton* BuildSkeleton(uint8_t* at, std::initializer_list<uint32_t> parents);
SkeletonBone& Bone(Skeleton* skeleton, uint32_t bone);
} // namespace AnimationTestData
