#pragma once
#include <cstdint>

#include "resource/loader/resource_handle.h"

// The groundcover collections of the loaded zones (and of the current zone's own list), with the
// sums of their layer totals and collection totals that the groundcover job sizes itself by.
class GroundcoverRegistry
{
public:
    static constexpr uint32_t kSlots = 64;

    // Count and totals to 0; the slots stay as they are.
    void Reset();
    // Nothing to give back: the collections are the resource manager's.
    void Release() {}
    // The collection total is counted first, so a collection that finds no slot (all 64 taken)
    // still changes the second total, and its removal undoes exactly that.
    void Add(const DovResource::THandle& collection);
    void Remove(const DovResource::THandle& collection);

    const DovResource::THandle& GetSlot(uint32_t i) const { return slots[i]; }
    uint32_t GetCount() const { return count; }
    uint32_t GetLayerTotal() const { return layerTotal; }
    uint32_t GetCollectionTotal() const { return collectionTotal; }

    DovResource::THandle slots[kSlots];
    uint32_t count = 0;
    uint32_t layerTotal = 0;
    uint32_t collectionTotal = 0;
};
