/*
 * Checks animation sets, skeletons and path animations held as raw resource bytes, and works out
 * where a clip's blocks lie. List, SkeletonData and Path subtract a base from each stored address,
 * so one set of checks serves both offsets and fixed-up addresses. List hands each filled table
 * entry to Clip, which measures the clip through GetTotalBytes. LayOutBlocks does no bounds
 * checks, so it relies on counts that Clip has accepted, and its block order must stay in step
 * with GetTotalBytes and with Clip's own slot offset.
 */
#include "resource/animation_resources.h"

#include <cmath>
#include <cstring>

namespace
{
uint64_t RoundUp16(uint64_t n)
{
    // Adding 15 and clearing the low four bits takes 17 to 32 and leaves 16 at 16.
    return (n + 15) & ~uint64_t(15);
}

template <class T> T ReadAt(const uint8_t* bytes, uint64_t at)
{
    // Copying the bytes out lets a value be read at any alignment. The caller must have checked
    // the range.
    T value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

// [offset, offset + bytes) inside a resource of `size` bytes.
bool Inside(uint64_t offset, uint64_t bytes, uint32_t size)
{
    // The left test runs first, so size - offset cannot wrap, as offset + bytes could.
    return offset <= size && bytes <= size - offset;
}
} // namespace

uint64_t AnimationClip::GetTotalBytes() const
{
    const uint64_t n = keyCount;
    const uint64_t c = channelCount;
    // With 2 keys, 3 channels, 16 translation bytes, 8 auxiliary bytes and a stride of 12 this is
    // 64 + 32 + 32 + 16 + 48 + 16 + 24 = 232.
    return kHeaderBytes + 16 * n + n * translationBytesPerKey + n * auxBytesPerKey + 16 * c + RoundUp16(c) +
           n * keyStride;
}

// Works from the clip's own address, so the clip must already be where it will stay; after a move
// the addresses must be computed again.
void AnimationClip::LayOutBlocks()
{
    const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(this));
    const uint32_t n = keyCount;
    uint32_t at = base + kHeaderBytes;
    rootTranslations.SetRaw(at);
    at += 16 * n;
    slotTranslations.SetRaw(at);
    at += n * translationBytesPerKey;
    auxiliary.SetRaw(at);
    at += n * auxBytesPerKey;
    channelWeights.SetRaw(at);
    at += 16 * channelCount;
    translationSlots.SetRaw(at);
    at += uint32_t(RoundUp16(channelCount));
    keys.SetRaw(at);
}

// With no points yet, the default header does not pass AnimationResourceCheck::Path, which wants
// at least two.
void PathAnimationData::Construct()
{
    std::memset(reserved, 0, sizeof reserved);
    word32 = 4;
    word36 = 0;
    pathLength = 0.0f;
    duration = 0.0f;
    pointCount = 0;
    trackCount = 0;
    unused51 = 0;
    points = 0;
    tracks = 0;
}

namespace AnimationResourceCheck
{
bool Clip(const uint8_t* resource, uint32_t at, uint32_t size)
{
    // Clips lie after the list's header, which their layout must not overwrite.
    if (at % 16 != 0 || at < sizeof(AnimationList) || !Inside(at, AnimationClip::kHeaderBytes, size))
        return false;
    AnimationClip clip;
    std::memcpy(&clip, resource + at, sizeof clip);
    const uint64_t n = clip.keyCount;
    const uint64_t c = clip.channelCount;
    // Each term on its own within the resource first, so the sums below cannot overflow.
    if (n < 1 || c < 1 || 16 * n > size || 16 * c > size || clip.translationBytesPerKey > size ||
        clip.auxBytesPerKey > size || clip.keyStride > size)
        return false;
    // The auxiliary block is tested as a whole because its total size decides where the next
    // float4 block starts: 2 keys of 8 bytes pass, 3 keys make 24 and fail.
    if (!std::isfinite(clip.keysPerSecond) || !(clip.keysPerSecond > 0.0f) || clip.keyStride < 4 * c ||
        clip.referenceKey >= n || clip.translationBytesPerKey % 16 != 0 || (n * clip.auxBytesPerKey) % 16 != 0)
        return false;
    if (!Inside(at, clip.GetTotalBytes(), size))
        return false;
    // The same running sum as LayOutBlocks up to translationSlots. The total-size check above
    // already puts these c bytes inside the resource.
    const uint64_t slotsAt = at + AnimationClip::kHeaderBytes + 16 * n + n * clip.translationBytesPerKey +
                             n * clip.auxBytesPerKey + 16 * c;
    const uint32_t slots = clip.GetTranslationSlotCount();
    for (uint64_t b = 0; b < c; ++b)
    {
        const int8_t slot = ReadAt<int8_t>(resource, slotsAt + b);
        // With 32 translation bytes per key there are two slots, so -1, 0 and 1 pass and 2 fails.
        if (slot != AnimationClip::kNoTranslationSlot && (slot < 0 || uint32_t(slot) >= slots))
            return false;
    }
    return true;
}

bool List(const void* record, uint32_t size, uint32_t base)
{
    const auto* bytes = static_cast<const uint8_t*>(record);
    if (record == nullptr || size < sizeof(AnimationList))
        return false;
    const uint32_t count = ReadAt<uint16_t>(bytes, offsetof(AnimationList, clipCount));
    const uint32_t table = ReadAt<uint32_t>(bytes, offsetof(AnimationList, clips)) - base;
    // An empty set passes whatever its table address holds.
    if (count == 0)
        return true;
    if (table % 4 != 0 || table < sizeof(AnimationList) || !Inside(table, uint64_t(count) * 4, size))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t entry = ReadAt<uint32_t>(bytes, table + uint64_t(i) * 4);
        if (entry == 0)
            continue;
        // A clip's layout writes its header: it must not land on the table being walked.
        const uint64_t at = entry - base;
        // With a table of 4 entries at 96, a clip at 32 ends exactly at 96 and passes, one at 112
        // passes, and one at 48 fails.
        const bool apart = at + AnimationClip::kHeaderBytes <= table || at >= table + uint64_t(count) * 4;
        if (!apart || !Clip(bytes, uint32_t(at), size))
            return false;
    }
    return true;
}

bool SkeletonData(const void* record, uint32_t size, uint32_t base)
{
    const auto* bytes = static_cast<const uint8_t*>(record);
    if (record == nullptr || size < sizeof(Skeleton))
        return false;
    Skeleton s;
    std::memcpy(&s, bytes, sizeof s);
    const uint32_t count = s.boneCount;
    // This limit also bounds the fixed arrays below, so it must be tested before they are filled.
    if (count > Skeleton::kMaxBones)
        return false;
    if (s.table4 != 0 && s.table4 - base >= size)
        return false;
    if (s.boneNameHashes.Raw() != 0)
    {
        const uint32_t at = s.boneNameHashes.Raw() - base;
        if (at % 4 != 0 || !Inside(at, uint64_t(count) * 4, size))
            return false;
    }
    if (count == 0)
        return true;
    const uint32_t bonesAt = s.bones.Raw() - base;
    if (s.bones.Raw() == 0 || bonesAt % 16 != 0 || !Inside(bonesAt, uint64_t(count) * sizeof(SkeletonBone), size))
        return false;
    SkeletonBone bones[Skeleton::kMaxBones];
    std::memcpy(bones, bytes + bonesAt, count * sizeof(SkeletonBone));
    auto link = [count](uint32_t b) { return b == SkeletonBone::kNone || b < count; };
    for (uint32_t i = 0; i < count; ++i)
    {
        // Bone 0 is the root, so its parent link is exempt from the range test.
        const SkeletonBone& b = bones[i];
        if (!link(b.firstChild) || !link(b.nextSibling) || (i != 0 && b.parent >= count) ||
            (b.paletteSlot != SkeletonBone::kNone && b.paletteSlot >= Skeleton::kMaxBones))
            return false;
    }
    // The root stands alone at the top level; every other bone must hang below it.
    if (bones[0].nextSibling != SkeletonBone::kNone)
        return false;
    // Every bone reached once from bone 0 through first children and next siblings, so every
    // walk of the hierarchy ends.
    bool reached[Skeleton::kMaxBones] = {};
    uint32_t stack[Skeleton::kMaxBones];
    uint32_t depth = 0;
    uint32_t reachedCount = 1;
    reached[0] = true;
    if (bones[0].firstChild != SkeletonBone::kNone)
        stack[depth++] = bones[0].firstChild;
    while (depth > 0)
    {
        const uint32_t b = stack[--depth];
        // A second visit means a loop or a bone linked from two places. Refusing it also bounds
        // the loop, since each bone is expanded at most once.
        if (reached[b])
            return false;
        reached[b] = true;
        ++reachedCount;
        // The child is pushed last and so popped first, which makes the walk depth-first.
        for (uint32_t next : {bones[b].nextSibling, bones[b].firstChild})
            if (next != SkeletonBone::kNone)
            {
                if (depth >= Skeleton::kMaxBones)
                    return false;
                stack[depth++] = next;
            }
    }
    // A bone that no link leads to leaves the count short: 4 bones with only 0, 1 and 2 linked
    // give 3 and fail.
    return reachedCount == count;
}

bool Path(const void* record, uint32_t size, uint32_t base)
{
    const auto* bytes = static_cast<const uint8_t*>(record);
    if (record == nullptr || size < sizeof(PathAnimationData))
        return false;
    PathAnimationData p;
    std::memcpy(&p, bytes, sizeof p);
    const uint32_t pointsAt = p.points - base;
    if (p.pointCount < 2 || pointsAt % 16 != 0 ||
        !Inside(pointsAt, uint64_t(p.pointCount) * PathAnimationData::kPointBytes, size))
        return false;
    if (p.trackCount == 0)
        return true;
    const uint32_t tracksAt = p.tracks - base;
    if (p.tracks == 0 || tracksAt % 4 != 0 || tracksAt < sizeof(PathAnimationData) || !Inside(tracksAt, uint64_t(p.trackCount) * sizeof(PathAnimationTrack), size))
        return false;
    for (uint32_t t = 0; t < p.trackCount; ++t)
    {
        const auto track = ReadAt<PathAnimationTrack>(bytes, tracksAt + uint64_t(t) * sizeof(PathAnimationTrack));
        const uint32_t keysAt = track.keys - base;
        // A track without keys may hold any key address, since nothing is read through it.
        if (track.keyCount != 0 &&
            (keysAt % 16 != 0 || !Inside(keysAt, uint64_t(track.keyCount) * PathAnimationData::kKeyBytes, size)))
            return false;
    }
    return true;
}
} // namespace AnimationResourceCheck
