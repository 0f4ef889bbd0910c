/*
 * Tracks groundcover collections in a fixed set of slots and keeps running totals, which Add
 * raises and Remove lowers by figures read from the collection's data.
 */
#include "world/groundcover_registry.h"

#include "resource/zone_resources.h"

namespace
{
const GroundcoverCollection* CollectionOf(const DovResource::THandle& handle)
{
    return reinterpret_cast<const GroundcoverCollection*>(handle.GetData());
}

uint32_t LayerTotals(const GroundcoverCollection& collection)
{
    uint32_t total = 0;
    // Clamped to the layer array's size, so an oversized count cannot read past it.
    const uint32_t layers = collection.layerCount < GroundcoverCollection::kMaxLayers
                                ? collection.layerCount
                                : GroundcoverCollection::kMaxLayers;
    for (uint32_t l = 0; l < layers; ++l)
        total += collection.layers[l].total;
    return total;
}
} // namespace

void GroundcoverRegistry::Reset()
{
    count = 0;
    layerTotal = 0;
    collectionTotal = 0;
}

void GroundcoverRegistry::Add(const DovResource::THandle& handle)
{
    const GroundcoverCollection* collection = CollectionOf(handle);
    if (collection == nullptr)
        return;
    // Counted before the slot search, so a collection that finds no free slot still adds here, but
    // not to count or layerTotal.
    collectionTotal += collection->total;
    for (DovResource::THandle& slot : slots)
    {
        if (!slot.IsNull())
            continue;
        slot = handle;
        ++count;
        layerTotal += LayerTotals(*collection);
        return;
    }
}

void GroundcoverRegistry::Remove(const DovResource::THandle& handle)
{
    // The data must still resolve at this point, as the amounts to subtract are read from it
    // again.
    const GroundcoverCollection* collection = CollectionOf(handle);
    if (collection == nullptr)
        return;
    collectionTotal -= collection->total;
    for (DovResource::THandle& slot : slots)
    {
        // Matches on the entry alone and frees only the first match.
        if (slot.entry.Raw() != handle.entry.Raw())
            continue;
        slot = DovResource::THandle();
        --count;
        layerTotal -= LayerTotals(*collection);
        return;
    }
}
