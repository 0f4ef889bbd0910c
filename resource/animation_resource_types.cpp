/*
 * Turns the offsets stored in three kinds of resource into 32-bit addresses by adding the main
 * block's amount and, for the list, back again. Each load handler first checks the record against
 * base 0, as its fields still hold offsets, and writes only if that passes. FixUpWithin writes
 * nothing: it repeats the check against the record's own address. A move runs the same writers
 * with the difference between two bases, after a check against the old one.
 */
#include "resource/animation_resource_types.h"

#include "resource/animation_resources.h"

#include <cstring>

namespace
{
// Keeps the low 32 bits, so the result is the real address only for a record below 4 GiB.
uint32_t OwnAddress(const void* record)
{
    return uint32_t(reinterpret_cast<uintptr_t>(record));
}

// Adds the amount to a 32-bit field, modulo 2^32, also when it is zero.
void Add(uint32_t& field, int32_t amount)
{
    // A negative amount becomes its two's complement, so the same addition also subtracts: 0x1010
    // with -16 adds 0xFFFFFFF0 and gives 0x1000.
    field = field + uint32_t(amount);
}

// Works on the raw value, so the amount counts bytes and not elements of T.
template <class T> void Add(Ptr32<T>& field, int32_t amount)
{
    field.SetRaw(field.Raw() + uint32_t(amount));
}

// The table is found once, before anything is written, so a laid-out clip that lands on the
// table cannot send the walk elsewhere (the finishing check then refuses the list).
void RelocateList(AnimationList& list, int32_t amount)
{
    const uint32_t count = list.clipCount;
    Add(list.table12, amount);
    Add(list.table16, amount);
    Add(list.table20, amount);
    Add(list.clips, amount);
    // Has to follow the Add on clips: before it the field holds an offset, not an address that can
    // be read.
    Ptr32<AnimationClip>* table = list.clips.Get();
    for (uint32_t i = 0; i < count; ++i)
    {
        Ptr32<AnimationClip>& entry = table[i];
        // Zero marks an empty slot. Adding to it would make the slot look like a clip at the start
        // of the block.
        if (entry.Raw() == 0)
            continue;
        Add(entry, amount);
        // The entry must be relocated first, as this call goes through it. The clip's block
        // addresses are worked out anew from where the clip lies, so they need no Add of their
        // own, on a move either.
        entry->LayOutBlocks();
    }
}

void UnfixList(AnimationList& list, int32_t amount)
{
    const uint32_t count = list.clipCount;
    // Taken while clips still holds an address; after the subtraction below it would be an offset
    // again.
    Ptr32<AnimationClip>* table = list.clips.Get();
    for (uint32_t i = 0; i < count; ++i)
    {
        Ptr32<AnimationClip>& entry = table[i];
        if (entry.Raw() != 0)
            Add(entry, -amount);
    }
    Add(list.clips, -amount);
    Add(list.table20, -amount);
    Add(list.table16, -amount);
    Add(list.table12, -amount);
}

void RelocatePath(PathAnimationData& path, int32_t amount)
{
    if (path.tracks != 0)
        Add(path.tracks, amount);
    Add(path.points, amount);
    // Read after the Add, so it is the table's address. Without a table it is null, and the loop
    // relies on the check having refused a track count with no table.
    auto* tracks = reinterpret_cast<PathAnimationTrack*>(uintptr_t(path.tracks));
    const uint32_t count = path.trackCount;
    for (uint32_t t = 0; t < count; ++t)
        Add(tracks[t].keys, amount);
}

void RelocateSkeleton(Skeleton& skeleton, int32_t amount)
{
    // A table at zero is absent and must stay zero; the three are tested one by one, since one may
    // be there without the others.
    if (skeleton.bones.Raw() != 0)
        Add(skeleton.bones, amount);
    if (skeleton.boneNameHashes.Raw() != 0)
        Add(skeleton.boneNameHashes, amount);
    if (skeleton.table4 != 0)
        Add(skeleton.table4, amount);
}

// A move of the main block: the resource, checked at its old address, follows it.
template <class Check, class Move>
void RelocateChecked(const uint32_t oldBases[ko::core::MemoryKindCount],
                     const uint32_t newBases[ko::core::MemoryKindCount], void* record, uint32_t kind,
                     const uint32_t sizes[ko::core::MemoryKindCount], Check check, Move move)
{
    if (kind != ko::core::MemoryKindMain || record == nullptr)
        return;
    // The record already lies in its new place but its fields still point into the old block,
    // hence the old base. The unsigned difference may wrap: from 0x20000 to 0x10000 it gives
    // -0x10000.
    if (check(record, sizes[kind], oldBases[kind]))
        move(int32_t(newBases[kind] - oldBases[kind]));
}
} // namespace

// ---- AnimationList ----------------------------------------------------------------------------

void AnimationListResourceType::ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    if (AnimationResourceCheck::List(record, size, 0))
        RelocateList(*static_cast<AnimationList*>(record), deltas[0]);
}

void AnimationListResourceType::UnresolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    // After the fix-up the fields hold offset plus amount, so the amount is the base to check
    // against.
    if (AnimationResourceCheck::List(record, size, uint32_t(deltas[0])))
        UnfixList(*static_cast<AnimationList*>(record), deltas[0]);
}

void AnimationListResourceType::RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                                               const uint32_t newBases[ko::core::MemoryKindCount], uint32_t,
                                               void* record, uint32_t kind,
                                               const uint32_t sizes[ko::core::MemoryKindCount])
{
    RelocateChecked(oldBases, newBases, record, kind, sizes, AnimationResourceCheck::List,
                    [record](int32_t amount) { RelocateList(*static_cast<AnimationList*>(record), amount); });
}

bool AnimationListResourceType::FixUpWithin(void* record, uint32_t size)
{
    return AnimationResourceCheck::List(record, size, OwnAddress(record));
}

// ---- PathAnimation ----------------------------------------------------------------------------

void PathAnimationResourceType::ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    if (AnimationResourceCheck::Path(record, size, 0))
        RelocatePath(*static_cast<PathAnimationData*>(record), deltas[0]);
}

void PathAnimationResourceType::RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                                               const uint32_t newBases[ko::core::MemoryKindCount], uint32_t,
                                               void* record, uint32_t kind,
                                               const uint32_t sizes[ko::core::MemoryKindCount])
{
    RelocateChecked(oldBases, newBases, record, kind, sizes, AnimationResourceCheck::Path,
                    [record](int32_t amount) { RelocatePath(*static_cast<PathAnimationData*>(record), amount); });
}

bool PathAnimationResourceType::FixUpWithin(void* record, uint32_t size)
{
    return AnimationResourceCheck::Path(record, size, OwnAddress(record));
}

// ---- Skeleton ---------------------------------------------------------------------------------

void AnimSkelResourceType::ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    if (AnimationResourceCheck::SkeletonData(record, size, 0))
        RelocateSkeleton(*static_cast<Skeleton*>(record), deltas[0]);
}

void AnimSkelResourceType::RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                                          const uint32_t newBases[ko::core::MemoryKindCount], uint32_t,
                                          void* record, uint32_t kind,
                                          const uint32_t sizes[ko::core::MemoryKindCount])
{
    RelocateChecked(oldBases, newBases, record, kind, sizes, AnimationResourceCheck::SkeletonData,
                    [record](int32_t amount) { RelocateSkeleton(*static_cast<Skeleton*>(record), amount); });
}

bool AnimSkelResourceType::FixUpWithin(void* record, uint32_t size)
{
    return AnimationResourceCheck::SkeletonData(record, size, OwnAddress(record));
}
