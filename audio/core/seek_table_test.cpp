#include "audio/core/seek_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace ko::audio::core
{
namespace
{
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

struct FixedEntry
{
    int32_t a, b, c, d;
};

// A version-0 table: header, entries, then dataBytes of data.
std::vector<uint8_t> Version0(uint16_t preRoll, uint8_t lowBits, const std::vector<FixedEntry>& entries,
                              bool withData = true)
{
    std::vector<uint8_t> t = {0, lowBits, uint8_t(preRoll >> 8), uint8_t(preRoll)};
    const uint32_t dataOffset = withData ? uint32_t(8 + 16 * entries.size()) : 0;
    Put32(t, dataOffset);
    for (const FixedEntry& e : entries)
    {
        Put32(t, uint32_t(e.a));
        Put32(t, uint32_t(e.b));
        Put32(t, uint32_t(e.c));
        Put32(t, uint32_t(e.d));
    }
    return t;
}

TEST(SeekVarintTest, Lengths)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        int32_t value;
    };
    const Case cases[] = {
        {{0x00}, 0},
        {{0x01}, -1},
        {{0xBE}, 95},
        {{0xBF}, -96},
        {{0xC0, 0x00}, 96},
        {{0xC0, 0x03}, -98},
        {{0xEF, 0xFE}, 96 + (0x2F << 7 | 0x7F)},
        {{0xF0, 0x00, 0x00}, 6240},
        {{0xF1, 0x02, 0x05}, -(6240 + (1 << 15 | 2 << 7 | 2)) - 1},
        {{0xFC, 0x00, 0x00, 0x00}, 399456},
        {{0xFE, 0x01, 0x02, 0x06}, 399456 + (2 << 23 | 1 << 15 | 2 << 7 | 3)},
        {{0xFF, 0x00, 0x00, 0x01, 0x00}, 256},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, -2},
    };
    for (const Case& c : cases)
    {
        SeekVarintReader r(c.bytes.data(), c.bytes.data() + c.bytes.size());
        int32_t v = 12345;
        ASSERT_TRUE(r.Read(&v)) << int(c.bytes[0]);
        EXPECT_EQ(v, c.value) << int(c.bytes[0]);
        EXPECT_FALSE(r.Read(&v)) << "all bytes taken";
    }
    const uint8_t cut[2] = {0xF0, 0x00};
    SeekVarintReader r(cut, cut + 2);
    int32_t v = 0;
    EXPECT_FALSE(r.Read(&v));
}

TEST(SeekTableTest, FixedEntries)
{
    // Blocks of 100, 200 and 50 samples, 10, 20 and 30 bytes; A values 1, 2, 3.
    const std::vector<uint8_t> t = Version0(0, 7, {{1, 10, 100, 0}, {2, 20, 200, 0}, {3, 30, 50, 0}, {0, 0, -1, 0}});
    const uint8_t* data = t.data() + 8 + 16 * 4;
    SeekPosition r;
    FindSeekPosition(&r, t.data(), uint32_t(t.size()), 40);
    EXPECT_EQ(r.header, nullptr);
    EXPECT_EQ(r.data, data);
    EXPECT_EQ(r.firstSample, 0);
    EXPECT_EQ(r.drop, 40);
    EXPECT_EQ(r.preRoll, 0);
    EXPECT_EQ(r.aSum, 0);
    EXPECT_EQ(r.lowBits, 7);
    FindSeekPosition(&r, t.data(), uint32_t(t.size()), 320);
    EXPECT_EQ(r.data, data + 30);
    EXPECT_EQ(r.firstSample, 300);
    EXPECT_EQ(r.drop, 20);
    EXPECT_EQ(r.aSum, 3);
    EXPECT_EQ(r.last, 0);
    // Beyond the last block: cleared.
    FindSeekPosition(&r, t.data(), uint32_t(t.size()), 350);
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(r.firstSample, 0);
    EXPECT_EQ(r.aSum, 0);
    EXPECT_EQ(r.lowBits, 0);
}

TEST(SeekTableTest, PreRollAndDropAcrossABlockBoundary)
{
    const std::vector<uint8_t> t = Version0(64, 0, {{0, 10, 100, 0}, {0, 20, 100, 0}, {0, 0, -1, 0}});
    SeekPosition r;
    // 130 − 64 = 66 lies in the first block: start there with 64 samples of pre-roll.
    FindSeekPosition(&r, t.data(), uint32_t(t.size()), 130);
    EXPECT_EQ(r.firstSample, 0);
    EXPECT_EQ(r.preRoll, 64);
    EXPECT_EQ(r.drop, 130 - 64);
    EXPECT_EQ(r.headerPreRoll, 64);
    // 180 − 64 = 116 is in the second block: only 80 samples of it come before the position.
    FindSeekPosition(&r, t.data(), uint32_t(t.size()), 180);
    EXPECT_EQ(r.firstSample, 100);
    EXPECT_EQ(r.preRoll, 64);
    EXPECT_EQ(r.drop, 16);
    // A position before the pre-roll: target 0.
    FindSeekPosition(&r, t.data(), uint32_t(t.size()), 10);
    EXPECT_EQ(r.firstSample, 0);
    EXPECT_EQ(r.preRoll, 10);
    EXPECT_EQ(r.drop, 0);
}

TEST(SeekTableTest, EndsAndMarkedEntries)
{
    SeekPosition r;
    const std::vector<uint8_t> empty = Version0(0, 3, {{0, 0, -1, 0}});
    FindSeekPosition(&r, empty.data(), uint32_t(empty.size()), 0);
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(r.lowBits, 0) << "a first C of −1 clears the result";
    // An entry marked D = 1 is taken on the way, but a position past the end still clears it.
    const std::vector<uint8_t> marked = Version0(0, 0, {{5, 10, 100, 1}, {0, 0, -1, 0}});
    FindSeekPosition(&r, marked.data(), uint32_t(marked.size()), 500);
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(r.firstSample, 0);
    // Inside the marked block it counts.
    FindSeekPosition(&r, marked.data(), uint32_t(marked.size()), 50);
    EXPECT_EQ(r.last, 1);
    // A block without bytes, and a table without data, give no data pointer.
    const std::vector<uint8_t> noBytes = Version0(0, 0, {{0, 0, 100, 0}, {0, 0, -1, 0}});
    FindSeekPosition(&r, noBytes.data(), uint32_t(noBytes.size()), 5);
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(r.drop, 5);
    const std::vector<uint8_t> noData = Version0(0, 0, {{0, 10, 100, 0}, {0, 0, -1, 0}}, false);
    FindSeekPosition(&r, noData.data(), uint32_t(noData.size()), 5);
    EXPECT_EQ(r.data, nullptr);
    // No end marker: the table's size ends the walk, clearing the result.
    std::vector<uint8_t> unterminated = Version0(0, 1, {{0, 10, 100, 0}});
    FindSeekPosition(&r, unterminated.data(), uint32_t(unterminated.size()), 150);
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(r.lowBits, 0);
    // Not a table.
    unterminated[0] = 2;
    FindSeekPosition(&r, unterminated.data(), uint32_t(unterminated.size()), 5);
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(GetEmbeddedHeader(unterminated.data(), uint32_t(unterminated.size())), nullptr);
}

TEST(SeekTableTest, RunCodedStreams)
{
    // Version 1 with the entries at 20. Values are the streams' accumulators: A repeats 7 (a run
    // of 3, then a run of 1 with delta 0); B is a delta run of 4 (10, +20, +30, +0); C repeats 100
    // (a run of 3), then a run of 1 with delta −201 ends the table; D repeats 0 (a run of 4).
    std::vector<uint8_t> t = {1, 0x12, 0, 0};
    Put32(t, 20);  // entries
    Put32(t, 100); // data
    for (int i = 0; i < 8; ++i)
        t.push_back(0xAB); // the sample header copy
    const std::vector<uint8_t> entries = {
        0x04, 0x0E,       // A: h = 2, delta 7
        0x05, 0x14,       // B: h = −3, delta 10
        0x04, 0xC0, 0x08, // C: h = 2, delta 100
        0x06, 0x00,       // D: h = 3, delta 0
        0x28,             // entry 2, B: delta 20
        0x3C,             // entry 3, B: delta 30
        0x00, 0x00,       // entry 4, A: h = 0, delta 0
        0x00,             // B: delta 0
        0x00, 0xC0, 0xD1, // C: h = 0, delta −201
    };
    t.insert(t.end(), entries.begin(), entries.end());
    SeekPosition r;
    FindSeekPosition(&r, t.data(), uint32_t(t.size()), 250);
    EXPECT_EQ(r.header, t.data() + 12);
    EXPECT_EQ(GetEmbeddedHeader(t.data(), uint32_t(t.size())), t.data() + 12);
    EXPECT_EQ(r.lowBits, 2);
    EXPECT_EQ(r.firstSample, 200);
    EXPECT_EQ(r.drop, 50);
    EXPECT_EQ(r.aSum, 14);
    EXPECT_EQ(r.data, t.data() + 100 + 10 + 30) << "the B values before: 10 and 30";
    FindSeekPosition(&r, t.data(), uint32_t(t.size()), 300);
    EXPECT_EQ(r.data, nullptr) << "past the end";
    // Cut inside the streams: cleared.
    FindSeekPosition(&r, t.data(), 24, 250);
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(r.header, nullptr);
}
TEST(SeekTableTest, EndlessRepeatRunsEnd)
{
    // Every stream repeats its value for 2^31 entries, C staying 0: the walk must still end.
    std::vector<uint8_t> t = {1, 0x10, 0, 0};
    Put32(t, 12);
    Put32(t, 0);
    for (int s = 0; s < 4; ++s)
    {
        t.insert(t.end(), {0xFF, 0x7F, 0xFF, 0xFF, 0xFE}); // h = 2^31 − 2
        t.push_back(0x00);                                 // delta 0
    }
    SeekPosition r;
    FindSeekPosition(&r, t.data(), uint32_t(t.size()), 10);
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(r.firstSample, 0);
}
} // namespace
} // namespace ko::audio::core
