#pragma once
// The sound banks' resource types: engine recordings ("Tavri", no pointers inside) and sound
// entries ("Wave"), whose first four words are offsets from the start of the resource, 0 for
// none, made addresses by the fix-up.
#include <cstdint>

#include "resource/resource_type.h"

class TavriResourceType : public ResourceType
{
public:
    static constexpr uint32_t kTypeId = 0x80;
    TavriResourceType() { SetInfo(kTypeId, 0, "Tavri", 5); }
};

class WaveResourceType : public ResourceType
{
public:
    static constexpr uint32_t kTypeId = 0x81;
    static constexpr uint32_t kPointerWords = 4;
    WaveResourceType() { SetInfo(kTypeId, 0, "Wave", 5); }

    // At load the fix-up does the work; the block bases are not added here.
    void ResolvePointersInBlocks(const ResourceDeltas& bases, void* record,
                                 const uint32_t sizes[ko::core::MemoryKindCount]) override;
    // A moved resource: the words follow the main block's delta.
    void ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    void UnresolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    // Offsets become addresses; an offset outside the resource is refused (the word becomes 0).
    bool FixUpWithin(void* record, uint32_t size) override;
    bool FixUp(void* record) override { return FixUpWithin(record, 0); }
    // The un-fix-up: addresses back to offsets.
    void Release(void* record) override;
};
