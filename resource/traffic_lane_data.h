#pragma once
#include <cstdint>

// Lookups over a fixed-up traffic zone (its references are 32-bit addresses). `record` is one of
// the zone's records; the caller has checked that every table entry such a record can reach lies
// inside the resource (the payload's own check only places the zones).
struct TrafficZoneLookups
{
    static constexpr uint32_t kRecordBytes = 352;
    static constexpr uint32_t kLinkedRecordBytes = 416;
    static constexpr uint8_t kNoThreshold = 255;
    static constexpr uint16_t kNoRange = 0xFFFF;

    // The first i below the record's count (byte 6) whose threshold entry (first index at byte 5,
    // plus i) is above f x 256 truncated to 16 bits: returns first + i with i in *position; when
    // none is, 255 with the count; with a count of 0, 255 (and 0).
    static uint8_t FindThreshold(const uint8_t* record, float f, const uint8_t* zone, uint32_t* position);
    // The first of the record's range entries (first entry u16 at 26; count at 29 for side 1,
    // else at 28) with first value <= v < first value + length; 0xFFFF when none.
    static uint16_t FindRange(const uint8_t* record, uint32_t v, uint32_t side, const uint8_t* zone);
    // The 352-byte record the byte key maps to; null when the map names an index past the zone's
    // record count (byte 2).
    static const uint8_t* RecordForKey(const uint8_t* zone, uint8_t key);
    // The 416-byte record a lane record names: word 15, or for the second one word 16 unless it
    // is 0xFFFFFFFF, then word 17. A negative index gives null.
    static const uint8_t* LinkedRecord(const uint8_t* zone, const uint8_t* laneRecord, bool second);
};
