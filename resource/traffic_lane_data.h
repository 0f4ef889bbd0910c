#pragma once
#include <cstdint>

// The traffic code's views of a zone record and of one of its 48-byte road records
// (traffic/traffic_data.h); the lookups below read them by their byte layout.
struct TrafficZone;
struct TrafficRoad;

// Lookups over a fixed-up traffic zone of the "TrafficLaneData" payload (its references are
// 32-bit addresses). The caller has checked that every table entry a road can reach lies inside
// the resource (the payload's own check only places the zones).
struct TrafficLaneData
{
    static constexpr uint32_t kRecordBytes = 352;
    static constexpr uint32_t kLinkedRecordBytes = 416;
    static constexpr uint8_t kNoMarker = 255;
    static constexpr uint16_t kNoLaneLink = 0xFFFF;

    // The road's stop markers are its run of the zone's u16 markers (zone +48) in 8.8 fixed point,
    // from its first marker (road +5) for its marker count (road +6). The zone-wide index of the
    // first marker above param x 256 truncated to 16 bits; 255 when none is (also for a road
    // without markers). `position`, when given, gets the marker's place in the road's run (the
    // count when none is; 0 without markers).
    static uint8_t FindNextMarker(const TrafficRoad& road, float param, const TrafficZone& zone,
                                  uint32_t* position = nullptr);
    // The road's lane links are 4-byte records of the zone's link array (zone +28) from its first
    // link (road +26): side 1 counts road +29 of them, any other side road +28. The index of the
    // first link whose segment run (first segment at +2, count at +1) holds the segment; 0xFFFF
    // when none does.
    static uint16_t FindLaneLink(const TrafficRoad& road, uint32_t segment, uint32_t side, const TrafficZone& zone);
    // The 352-byte record the byte key maps to; null when the map names an index past the zone's
    // record count (byte 2).
    static const uint8_t* RecordForKey(const uint8_t* zone, uint8_t key);
    // The 416-byte record a lane record names: word 15, or for the second one word 16 unless it
    // is 0xFFFFFFFF, then word 17. A negative index gives null.
    static const uint8_t* LinkedRecord(const uint8_t* zone, const uint8_t* laneRecord, bool second);
};
