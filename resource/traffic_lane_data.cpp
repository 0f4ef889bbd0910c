/*
 * Answers the traffic code's questions about a zone by reading its bytes directly. Each lookup
 * takes a table's 32-bit address from a fixed place in the zone record, then either scans a road's
 * run of entries or indexes one record. The addresses must already be fixed up, and the tables
 * must cover the entries the records name.
 */
#include "resource/traffic_lane_data.h"

#include <cstring>

// --- Zone lookups -------------------------------------------------------------------------------

namespace
{
uint32_t ZoneWord(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

const uint8_t* ZoneTable(const uint8_t* zone, uint32_t at)
{
    return reinterpret_cast<const uint8_t*>(uintptr_t(ZoneWord(zone + at)));
}

// f x 256 to 16 bits: values past the 32-bit range saturate, NaN reads as 0.
uint16_t ThresholdKey(float f)
{
    const float scaled = f * 256.0f;
    if (!(scaled == scaled))
        return 0;
    // The conversion to int32_t below is undefined outside its range, so both ends are caught
    // first; 0 and 0xFFFF are the low 16 bits of the 32-bit limits.
    if (scaled <= -2147483648.0f)
        return 0;
    if (scaled >= 2147483648.0f)
        return 0xFFFF;
    // Values that fit 32 bits but not 16 wrap: -1.0 gives -256 and so 65280, and 300.0 gives 76800
    // and so 11264.
    return uint16_t(int32_t(scaled));
}
} // namespace

uint8_t TrafficLaneData::FindNextMarker(const TrafficRoad& road, float param, const TrafficZone& zoneRecord,
                                        uint32_t* position)
{
    const auto* record = reinterpret_cast<const uint8_t*>(&road);
    const auto* zone = reinterpret_cast<const uint8_t*>(&zoneRecord);
    const uint8_t first = record[5];
    const uint8_t count = record[6];
    uint32_t unused = 0;
    if (position == nullptr)
        position = &unused;
    *position = count;
    if (count == 0)
        return kNoMarker;
    const uint16_t key = ThresholdKey(param);
    const uint8_t* table = ZoneTable(zone, 48);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint16_t threshold;
        std::memcpy(&threshold, table + 2 * (first + i), sizeof threshold);
        // Strictly above, so a marker equal to the key counts as passed. The first hit in table
        // order wins, which is the nearest marker only if the run ascends.
        if (threshold > key)
        {
            *position = i;
            return uint8_t(first + i);
        }
    }
    return kNoMarker;
}

uint16_t TrafficLaneData::FindLaneLink(const TrafficRoad& road, uint32_t v, uint32_t side,
                                       const TrafficZone& zoneRecord)
{
    const auto* record = reinterpret_cast<const uint8_t*>(&road);
    const auto* zone = reinterpret_cast<const uint8_t*>(&zoneRecord);
    uint16_t first;
    std::memcpy(&first, record + 26, sizeof first);
    // Both sides start at the same first link and differ only in how many they count.
    const uint32_t count = side == 1 ? record[29] : record[28];
    const uint8_t* entries = ZoneTable(zone, 28);
    for (uint32_t e = first; e < uint32_t(first) + count; ++e)
    {
        const uint8_t* entry = entries + 4 * e;
        const uint32_t length = entry[1], from = entry[2];
        // Half open: from 10 with length 5 holds 10 to 14, and a length of 0 holds nothing.
        if (from <= v && v < from + length)
            return uint16_t(e);
    }
    return kNoLaneLink;
}

const uint8_t* TrafficLaneData::RecordForKey(const uint8_t* zone, uint8_t key)
{
    const uint8_t index = ZoneTable(zone, 60)[key];
    if (index >= zone[2])
        return nullptr;
    return ZoneTable(zone, 44) + uint32_t(index) * kRecordBytes;
}

const uint8_t* TrafficLaneData::LinkedRecord(const uint8_t* zone, const uint8_t* laneRecord, bool second)
{
    uint32_t index = ZoneWord(laneRecord + 15 * 4);
    if (second)
    {
        index = ZoneWord(laneRecord + 16 * 4);
        if (index == 0xFFFFFFFFu)
            index = ZoneWord(laneRecord + 17 * 4);
    }
    // The sign test also catches a word 17 of 0xFFFFFFFF, so a second link with neither word set
    // gives null.
    if (int32_t(index) < 0)
        return nullptr;
    return ZoneTable(zone, 56) + uint64_t(index) * kLinkedRecordBytes;
}
