/*
 * Checks the traffic zone lookups on a zone built by hand in low memory, where its tables can be
 * named by 32-bit addresses. The fixture writes the table addresses into the zone, and each test
 * then fills just the entries, road bytes or map keys it needs. The cases sit on the edges: values
 * equal to a marker, the ends of half-open runs, empty runs and indices at the record count.
 */
#include "resource/traffic_lane_data.h"

#include <gtest/gtest.h>

#include <cstring>

#include "resource/loader/loader_test_support.h"

namespace
{
// A fixed-up zone in low memory: the zone at 0, its tables at fixed places, two 352-byte records.
class TrafficZoneTest : public testing::Test
{
protected:
    // The places leave room for what the tests reach: two records end at 1024 + 704 = 1728, three
    // linked records at 2048 + 1248 = 3296, and 256 map keys at 4352.
    static constexpr uint32_t kThresholds = 256, kRanges = 512, kRecords = 1024, kLinked = 2048, kMap = 4096,
                              kRoad = 6144;

    void SetUp() override
    {
        std::memset(zone, 0, 8192);
        zone[0] = 1;
        zone[2] = 2; // two 352-byte records
        Word(48, kThresholds);
        Word(28, kRanges);
        Word(44, kRecords);
        Word(56, kLinked);
        Word(60, kMap);
    }
    // By default the second argument is an offset in the block and its address is stored, as a
    // fix-up would leave it; with address false the value is stored as it is.
    void Word(uint32_t at, uint32_t offsetOrValue, bool address = true)
    {
        const uint32_t v = address ? uint32_t(uintptr_t(zone + offsetOrValue)) : offsetOrValue;
        std::memcpy(zone + at, &v, 4);
    }
    void Threshold(uint32_t i, uint16_t v) { std::memcpy(zone + kThresholds + 2 * i, &v, 2); }
    uint8_t* Record(uint32_t i) { return zone + kRecords + 352 * i; }
    // A 48-byte road record and the zone as the traffic code passes them.
    static const TrafficRoad& Road(const uint8_t* bytes) { return *reinterpret_cast<const TrafficRoad*>(bytes); }
    const TrafficZone& Zone() const { return *reinterpret_cast<const TrafficZone*>(zone); }

    // Must stay declared before zone, whose initialiser calls block.Base().
    loader_test::LowBlock block{8192};
    uint8_t* zone = block.Base();
};

TEST_F(TrafficZoneTest, TheThresholdLookupIsStrict)
{
    // The road's markers 10, 11, 12 hold 128, 256, 512.
    uint8_t* r = zone + kRoad; // a 48-byte road record
    r[5] = 10;
    r[6] = 3;
    Threshold(10, 128);
    Threshold(11, 256);
    Threshold(12, 512);
    // 0.49 becomes 125, below 128, so marker 10 is next; 0.5 becomes exactly 128 and moves on to
    // marker 11. 2.0 becomes 512, which no marker exceeds, so the position is the count, 3.
    const struct
    {
        float f;
        uint8_t index;
        uint32_t position;
    } cases[] = {{0.0f, 10, 0},
                 {0.49f, 10, 0},
                 {0.5f, 11, 1},
                 {1.0f, 12, 2},
                 {1.99f, 12, 2},
                 {2.0f, 255, 3},
                 {-1.0f, 255, 3} /* -256 kept to 16 bits is 65280 */,
                 {1.0e9f, 255, 3}};
    for (const auto& c : cases)
    {
        // Starts at a value no case expects, so a position left unwritten would fail.
        uint32_t position = 99;
        EXPECT_EQ(TrafficLaneData::FindNextMarker(Road(r), c.f, Zone(), &position), c.index) << c.f;
        EXPECT_EQ(position, c.position) << c.f;
    }
    r[6] = 0;
    uint32_t position = 99;
    EXPECT_EQ(TrafficLaneData::FindNextMarker(Road(r), 0.0f, Zone(), &position), 255);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(TrafficLaneData::FindNextMarker(Road(r), 0.0f, Zone()), 255) << "no position asked for";
    r[6] = 3;
    EXPECT_EQ(TrafficLaneData::FindNextMarker(Road(r), 0.5f, Zone()), 11);
}

TEST_F(TrafficZoneTest, TheRangeLookupIsHalfOpenAndPicksItsSide)
{
    // Entries 4 and 5: [10, 15) and [15, 20); entry 6: [30, 31).
    const uint8_t entries[3][4] = {{0, 5, 10, 0}, {0, 5, 15, 0}, {0, 1, 30, 0}};
    // Entry 4 starts 4 x 4 = 16 bytes into the table; within an entry, byte 1 is the length and
    // byte 2 the first segment.
    std::memcpy(zone + kRanges + 16, entries, sizeof entries);
    uint8_t* r = zone + kRoad; // a 48-byte road record
    const uint16_t first = 4;
    std::memcpy(r + 26, &first, 2);
    r[28] = 2; // side 0: entries 4 and 5
    r[29] = 3; // side 1: 4 to 6
    // Segment 30 lies in entry 6, which only side 1 counts; side 2 reads the same count as side 0
    // and so does not find it.
    const struct
    {
        uint32_t v, side;
        uint16_t index;
    } cases[] = {{10, 0, 4},     {14, 0, 4},      {15, 0, 5}, {19, 0, 5},      {20, 0, 0xFFFF},
                 {9, 0, 0xFFFF}, {30, 0, 0xFFFF}, {30, 1, 6}, {31, 1, 0xFFFF}, {30, 2, 0xFFFF}};
    for (const auto& c : cases)
        EXPECT_EQ(TrafficLaneData::FindLaneLink(Road(r), c.v, c.side, Zone()), c.index) << c.v << " " << c.side;
    r[28] = 0;
    EXPECT_EQ(TrafficLaneData::FindLaneLink(Road(r), 10, 0, Zone()), 0xFFFF);
}

TEST_F(TrafficZoneTest, RecordTablesStayInsideTheZonesCounts)
{
    zone[kMap + 7] = 1;
    // Index 2 equals the count, the first value to be refused. Key 0 was never set and maps to
    // record 0 through the zeroed block.
    zone[kMap + 8] = 2; // past the two records
    EXPECT_EQ(TrafficLaneData::RecordForKey(zone, 7), Record(1));
    EXPECT_EQ(TrafficLaneData::RecordForKey(zone, 0), Record(0));
    EXPECT_EQ(TrafficLaneData::RecordForKey(zone, 8), nullptr);

    uint8_t* lane = Record(0);
    // They land at byte 60 as words 15, 16 and 17: the first link is record 2, and the second
    // skips the unset word 16 and takes record 1.
    const uint32_t words[3] = {2, 0xFFFFFFFFu, 1};
    std::memcpy(lane + 60, words, sizeof words);
    EXPECT_EQ(TrafficLaneData::LinkedRecord(zone, lane, false), zone + kLinked + 2 * 416);
    EXPECT_EQ(TrafficLaneData::LinkedRecord(zone, lane, true), zone + kLinked + 416)
        << "word 16 unset: 17";
    // 0 is a real index and not a mark for unset, so word 16 is used now and word 17 ignored.
    const uint32_t second = 0;
    std::memcpy(lane + 64, &second, 4);
    EXPECT_EQ(TrafficLaneData::LinkedRecord(zone, lane, true), zone + kLinked);
    const uint32_t negative = 0x80000000u;
    std::memcpy(lane + 60, &negative, 4);
    EXPECT_EQ(TrafficLaneData::LinkedRecord(zone, lane, false), nullptr);
}
} // namespace
