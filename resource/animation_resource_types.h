#pragma once
// The handlers of the keyframe runtime's three resource types. Each adds (fix-up) or subtracts
// (un-fix) only the first of the relocation amounts, as all their data lies in the first memory
// kind; only the animation set has an un-fix. The load checks a resource before it writes
// anything: one that fails is left as it came and reported unusable at the finishing check.
#include <cstdint>

#include "resource/resource_type.h"

constexpr uint32_t AnimationListTypeId = 176;
constexpr uint32_t PathAnimationTypeId = 177;
constexpr uint32_t SkeletonTypeId = 178;

class AnimationListResourceType : public ResourceType
{
public:
    AnimationListResourceType() { Initialise(); }
    void Initialise() { SetInfo(AnimationListTypeId, 0, "AnimationList", 7); }

    // The offsets at 12, 16, 20 and 8, then every non-zero clip entry with its clip laid out; the
    // un-fix the other way round, the clips' blocks left as they are. Only for a list that holds
    // together in its `size` bytes (the slots without a size walk nothing).
    void ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    void UnresolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    void RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                        const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, void* record,
                        uint32_t kind, const uint32_t sizes[ko::core::MemoryKindCount]) override;
    bool FixUpWithin(void* record, uint32_t size) override;
};

class PathAnimationResourceType : public ResourceType
{
public:
    PathAnimationResourceType() { Initialise(); }
    void Initialise() { SetInfo(PathAnimationTypeId, 0, "PathAnimation", 7); }

    // The track table when not zero, the points always, and each track's keys, for a path that
    // holds together in its `size` bytes.
    void ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    void UnresolvePointersWithin(const ResourceDeltas&, void*, uint32_t) override {}
    void RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                        const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, void* record,
                        uint32_t kind, const uint32_t sizes[ko::core::MemoryKindCount]) override;
    bool FixUpWithin(void* record, uint32_t size) override;
};

class AnimSkelResourceType : public ResourceType
{
public:
    AnimSkelResourceType() { Initialise(); }
    void Initialise() { SetInfo(SkeletonTypeId, 0, "Skeleton", 7); }

    // The offsets at 0, 8 and 4 that are not zero, for a skeleton that holds together in its
    // `size` bytes.
    void ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    void UnresolvePointersWithin(const ResourceDeltas&, void*, uint32_t) override {}
    void RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                        const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, void* record,
                        uint32_t kind, const uint32_t sizes[ko::core::MemoryKindCount]) override;
    bool FixUpWithin(void* record, uint32_t size) override;
};

static_assert(sizeof(AnimationListResourceType) == sizeof(ResourceType) &&
              sizeof(PathAnimationResourceType) == sizeof(ResourceType) &&
              sizeof(AnimSkelResourceType) == sizeof(ResourceType));
