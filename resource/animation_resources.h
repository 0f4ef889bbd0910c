#pragma once
// The keyframe runtime's data as bundles carry it: animation sets (a table of quantised clips),
// skeletons and path animations. Every address field is stored as an offset from the resource's
// first byte and becomes a 32-bit address at load (bundle memory lies below 4 GiB); the clips'
// six block addresses are not stored but computed from their counts. Little-endian throughout.
#include <cstddef>
#include <cstdint>

#include "platform/ptr32.h"

struct alignas(16) AnimationFloat4
{
    float v[4];
};

// One clip: a 64-byte header, then its blocks back to back.
struct AnimationClip
{
    static constexpr uint32_t kHeaderBytes = 64;
    static constexpr int8_t kNoTranslationSlot = -1;

    uint32_t keyCount;               // N, at least 1
    uint32_t channelCount;           // C, one per skeleton bone in bone order
    uint32_t word8;                  // carried, not read
    uint32_t word12;                 // carried, not read
    uint32_t keyStride;              // bytes per key record, at least 4 C
    uint32_t translationBytesPerKey; // 16 x the translation slots
    uint32_t auxBytesPerKey;
    uint32_t clipWord;               // copied into the cursor by its owner
    float keysPerSecond;
    uint16_t word36; // carried, not read
    uint16_t referenceKey;
    Ptr32<const AnimationFloat4> rootTranslations; // 16 N
    Ptr32<const AnimationFloat4> slotTranslations; // N x translationBytesPerKey
    Ptr32<const uint8_t> auxiliary;                // N x auxBytesPerKey
    Ptr32<const AnimationFloat4> channelWeights;   // 16 C
    Ptr32<const int8_t> translationSlots;          // C rounded up to 16
    Ptr32<const uint8_t> keys;                     // N x keyStride

    // The six block addresses from the clip's own address and its counts.
    void LayOutBlocks();
    uint32_t GetTranslationSlotCount() const { return translationBytesPerKey / 16; }
    // The bytes of the header and its blocks, from the counts (no overflow: 64-bit).
    uint64_t GetTotalBytes() const;
};
static_assert(sizeof(AnimationClip) == 64 && offsetof(AnimationClip, keysPerSecond) == 32 &&
              offsetof(AnimationClip, referenceKey) == 38 && offsetof(AnimationClip, rootTranslations) == 40 &&
              offsetof(AnimationClip, keys) == 60);

// An animation set: a table of clip offsets (0: an empty slot).
struct AnimationList
{
    uint16_t word0; // carried, not read
    uint16_t clipCount;
    uint32_t word4; // carried, not read
    Ptr32<Ptr32<AnimationClip>> clips;
    uint32_t table12; // offsets relocated with the others, not read here
    uint32_t table16;
    uint32_t table20;

    AnimationClip* GetClip(uint32_t index) const
    {
        return index < clipCount && clips ? clips.Get()[index].Get() : nullptr;
    }
};
static_assert(sizeof(AnimationList) == 24 && offsetof(AnimationList, clips) == 8);

// One bone: its bind-pose model-space position and its links.
struct alignas(16) SkeletonBone
{
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    AnimationFloat4 bindPosition;
    uint32_t parent;
    uint32_t nextSibling; // kNone when none
    uint32_t firstChild;  // kNone when none
    uint32_t paletteSlot; // kNone when the bone has none
};
static_assert(sizeof(SkeletonBone) == 32 && offsetof(SkeletonBone, paletteSlot) == 28);

struct Skeleton
{
    static constexpr uint32_t kMaxBones = 60;
    Ptr32<const SkeletonBone> bones;
    uint32_t table4; // relocated when not zero, not read here
    Ptr32<const uint32_t> boneNameHashes;
    uint16_t boneCount;
    uint16_t extraFloatCount;
};
static_assert(sizeof(Skeleton) == 16 && offsetof(Skeleton, boneCount) == 12);

// A path animation's header (its contents are read by the path playback).
struct PathAnimationTrack
{
    uint32_t tag; // four characters in memory order
    uint16_t keyCount;
    uint16_t unused;
    uint32_t keys; // 32-byte keys
};
static_assert(sizeof(PathAnimationTrack) == 12);

struct PathAnimationData
{
    static constexpr uint32_t kPointBytes = 32;
    static constexpr uint32_t kKeyBytes = 32;

    uint8_t reserved[32];
    uint32_t word32; // 4 by default
    uint32_t word36;
    float pathLength;
    float duration;
    uint16_t pointCount;
    uint8_t trackCount;
    uint8_t unused51;
    uint32_t points; // 32-byte points
    uint32_t tracks; // trackCount entries

    // The default header.
    void Construct();
};
static_assert(sizeof(PathAnimationData) == 60 && offsetof(PathAnimationData, pathLength) == 40 &&
              offsetof(PathAnimationData, pointCount) == 48 && offsetof(PathAnimationData, trackCount) == 50 &&
              offsetof(PathAnimationData, points) == 52 && offsetof(PathAnimationData, tracks) == 56);

// The load's checks of outside data, with every address field read as base + its value (0 for
// the stored offsets, the resource's address once fixed up). A resource that fails is unusable.
namespace AnimationResourceCheck
{
// The clip table and every clip with all its computed blocks lie inside, and each clip has
// N >= 1, a finite keysPerSecond > 0, keyStride >= 4 C, referenceKey < N, float4 blocks on
// 16-byte boundaries and translation slots below the slot count or -1.
bool List(const void* record, uint32_t size, uint32_t base);
// At most 60 bones inside, links below the count forming a tree from bone 0 (each bone reached
// once), palette slots below 60 or none, the name hash table inside.
bool SkeletonData(const void* record, uint32_t size, uint32_t base);
// At least two points, the points, the track table and every track's keys inside.
bool Path(const void* record, uint32_t size, uint32_t base);
// One clip at `at` (offset from the resource) within `size` bytes.
bool Clip(const uint8_t* resource, uint32_t at, uint32_t size);
} // namespace AnimationResourceCheck
