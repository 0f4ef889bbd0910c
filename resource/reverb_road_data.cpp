/*
 * Puts reverb roads and their entries into an empty state and finds them by linear scan, by id,
 * key or value range. A road found by id is then searched for its own entries. The first match
 * wins, and null means there was none.
 */
#include "resource/reverb_road_data.h"

#include <cstring>

void ReverbRoad::Init(ReverbRoad& road, uint32_t id)
{
    for (DovResource::THandle& h : road.variants)
        h = DovResource::THandle{};
    road.roadId = id;
    road.entries.SetRaw(0);
    road.entryCount = 0;
}

void InitReverbRoadEntry(ReverbRoadEntry& entry, uint32_t key)
{
    entry = ReverbRoadEntry{};
    entry.key = key;
}

const ReverbRoad* ReverbRoadData::FindRoad(uint32_t roadId) const
{
    // A null array or a count of zero or less ends the scan before a record is read.
    for (int32_t i = 0; roads.Get() != nullptr && i < roadCount; ++i)
        if (roads.Get()[i].roadId == roadId)
            return roads.Get() + i;
    return nullptr;
}

const ReverbRoadEntry* ReverbRoad::FindEntry(uint32_t key) const
{
    for (int32_t i = 0; entries.Get() != nullptr && i < entryCount; ++i)
        if (entries.Get()[i].key == key)
            return entries.Get() + i;
    return nullptr;
}

const ReverbRangeEntry* FindReverbRangeEntry(const ReverbRangeEntry* entries, int32_t count, uint32_t value)
{
    for (int32_t i = 0; entries != nullptr && i < count; ++i)
        if (entries[i].low <= value && value < entries[i].high)
            return entries + i;
    return nullptr;
}
