/*
 * Checks the header parser, codec tags, bit reader and block boundaries against bytes built by
 * hand. BitWriter packs fields in the order SndBitReader takes them, and Header uses it to build
 * sample headers with the same optional words the parser expects. The boundary cases are a table
 * run through the three boundary functions, comparing both the code and the size.
 */
#include "audio/core/snd_sample_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace ko::audio::core
{
namespace
{
// Bit fields MSB first into bytes.
struct BitWriter
{
    std::vector<uint8_t> bytes;
    uint32_t bit = 0;
    void Put(uint32_t bits, uint32_t value)
    {
        for (uint32_t i = bits; i-- > 0;)
        {
            // A new zero byte is started only when the first bit of it is due, so a field may
            // straddle bytes and only the set bits need writing.
            if (bit % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> (bit % 8));
            ++bit;
        }
    }
};

std::vector<uint8_t> Header(uint32_t version, uint32_t codec, uint32_t channels, uint32_t rate, uint32_t storage,
                            bool loop, uint32_t count, uint32_t loopStart = 0, uint32_t ram = 0, uint32_t loopBytes = 0)
{
    BitWriter w;
    w.Put(4, version);
    w.Put(4, codec);
    // Stored as one less than the count, so 64 channels fit the six bits as 63.
    w.Put(6, channels - 1);
    w.Put(18, rate);
    w.Put(2, storage);
    w.Put(1, loop ? 1 : 0);
    w.Put(29, count);
    if (loop)
        w.Put(32, loopStart);
    if (storage == 2)
        w.Put(32, ram);
    // Has to match the parser's own condition for the last word. If the two differ, the size
    // checks below fail.
    if (loop && (storage == 1 || (storage == 2 && loopStart >= ram)))
        w.Put(32, loopBytes);
    return w.bytes;
}

TEST(SndSampleFormatTest, HeaderFieldsAndOptionalWords)
{
    const std::vector<uint8_t> plain = Header(0, 4, 2, 44100, 0, false, 123456);
    ASSERT_EQ(plain.size(), 8u);
    EXPECT_EQ(plain[0], 0x04) << "version 0, codec 4";
    SndSampleHeader h;
    ASSERT_TRUE(ParseSndSampleHeader(plain.data(), uint32_t(plain.size()), &h));
    EXPECT_EQ(h.version, 0);
    EXPECT_EQ(h.codec, 4);
    EXPECT_EQ(h.channels, 2);
    EXPECT_EQ(h.sampleRate, 44100.0f);
    EXPECT_EQ(h.storageType, 0);
    EXPECT_EQ(h.sampleCount, 123456u);
    EXPECT_EQ(h.loopStart, -1);
    EXPECT_EQ(h.bytes, 8u);
    EXPECT_EQ(h.firstBlock, plain.data() + 8);

    struct Case
    {
        uint32_t storage;
        bool loop;
        uint32_t loopStart, ram;
        uint32_t bytes;
        uint32_t loopBytes;
    };
    const Case cases[] = {
        {1, true, 5000, 0, 16, 777},   // stream loop: loop start and byte offset
        {0, true, 5000, 0, 12, 0},     // RAM loop: loop start only
        {2, true, 100, 4096, 16, 0},   // gigastream loop inside the RAM part: no byte offset
        {2, true, 8000, 4096, 20, 777},
        {2, false, 0, 4096, 12, 0},
    };
    for (const Case& c : cases)
    {
        // 64 channels, rate 262143 and count 0x1FFFFFFF fill their fields with ones, so a field
        // read one bit off would spill into its neighbours. The byte offset 777 is passed each
        // time, but Header writes it only where the layout has room for it.
        const std::vector<uint8_t> b = Header(1, 2, 64, 262143, c.storage, c.loop, 0x1FFFFFFF, c.loopStart, c.ram, 777);
        // Checks the builder first, so that a wrong layout is not blamed on the parser.
        ASSERT_EQ(b.size(), c.bytes);
        ASSERT_TRUE(ParseSndSampleHeader(b.data(), uint32_t(b.size()), &h));
        EXPECT_EQ(h.bytes, c.bytes);
        EXPECT_EQ(h.channels, 64);
        EXPECT_EQ(h.sampleRate, 262143.0f);
        EXPECT_EQ(h.sampleCount, 0x1FFFFFFFu);
        // h is reused from case to case. The parser resets it, so a missing loop start must come
        // back as -1 and not as the previous case's value.
        EXPECT_EQ(h.loopStart, c.loop ? int32_t(c.loopStart) : -1);
        EXPECT_EQ(h.ramSampleCount, c.ram);
        EXPECT_EQ(h.loopByteOffset, c.loopBytes);
        // Cut by one byte: refused.
        EXPECT_FALSE(ParseSndSampleHeader(b.data(), uint32_t(b.size() - 1), &h));
    }
}

TEST(SndSampleFormatTest, WrappedHeaderParsesTheSame)
{
    // Storage type 1 with a loop gives the two optional words, a header of 16 bytes and so a
    // wrapper size of 20.
    const std::vector<uint8_t> plain = Header(1, 5, 1, 32000, 1, true, 900, 10, 0, 64);
    std::vector<uint8_t> wrapped = {'H', 0, 0, uint8_t(4 + plain.size())};
    wrapped.insert(wrapped.end(), plain.begin(), plain.end());
    SndSampleHeader a, b;
    ASSERT_TRUE(ParseSndSampleHeader(plain.data(), uint32_t(plain.size()), &a));
    ASSERT_TRUE(ParseSndSampleHeader(wrapped.data(), uint32_t(wrapped.size()), &b));
    EXPECT_EQ(a.codec, b.codec);
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_EQ(a.sampleRate, b.sampleRate);
    EXPECT_EQ(a.loopStart, b.loopStart);
    EXPECT_EQ(a.loopByteOffset, b.loopByteOffset);
    EXPECT_EQ(b.firstBlock, wrapped.data() + 4 + plain.size());
    // A wrapper with nothing, or less than its own four bytes, behind it.
    const std::vector<uint8_t> stub(wrapped.begin(), wrapped.begin() + 2);
    EXPECT_FALSE(ParseSndSampleHeader(stub.data(), uint32_t(stub.size()), &b));
    // Four bytes are the wrapper alone, which leaves no bits to read. Eleven leave seven bytes,
    // one short of the fixed fields.
    EXPECT_FALSE(ParseSndSampleHeader(wrapped.data(), 4, &b));
    EXPECT_FALSE(ParseSndSampleHeader(wrapped.data(), 11, &b));
}

TEST(SndSampleFormatTest, CodecTable)
{
    // The expected tags are packed here byte by byte, first character highest, without the helper
    // that fills the table under test.
    const char* tags[10] = {nullptr, nullptr, "P6B0", "TXm0", "Xas1", "TL31", "L32P", "L32S", nullptr, "Tsp0"};
    for (uint32_t i = 0; i < 10; ++i)
    {
        const char* t = tags[i];
        const uint32_t expected = t == nullptr ? 0
                                               : uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
                                                     uint32_t(uint8_t(t[2])) << 8 | uint32_t(uint8_t(t[3]));
        EXPECT_EQ(SndCodecTag(i), expected) << i;
    }
    // The header's codec field has four bits, so 10 to 15 can occur and must give no tag.
    for (uint32_t i = 10; i < 16; ++i)
        EXPECT_EQ(SndCodecTag(i), 0u);
}

TEST(SndSampleFormatTest, BitReader)
{
    // In bits this is 10100101 00001111 11110000. Reads of 3, 9 and 12 take 101, 001010000 and
    // 111111110000, which uses up all 24 bits, so one more must fail.
    const uint8_t b[3] = {0xA5, 0x0F, 0xF0};
    SndBitReader r(b, 3);
    // Starts non-zero to show that a read of no bits still clears the result.
    uint32_t v = 1;
    EXPECT_TRUE(r.Read(0, &v));
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(r.Read(3, &v));
    EXPECT_EQ(v, 0x5u);
    EXPECT_TRUE(r.Read(9, &v));
    EXPECT_EQ(v, 0x050u) << "across the byte boundary";
    EXPECT_TRUE(r.Read(12, &v));
    EXPECT_EQ(v, 0xFF0u);
    EXPECT_FALSE(r.Read(1, &v));
}

TEST(SndSampleFormatTest, BlockBoundaries)
{
    struct Case
    {
        int version; // 0, 1, or 2 for the tolerant variant
        std::vector<uint8_t> bytes;
        SndBlockCode code;
        uint32_t size;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 20, 0, 0, 1, 0}, kSndWaitForMore, 20},
        {0, std::vector<uint8_t>(20, 0), kSndLast, 0}, // size 0: below its header
        {0, {0x80, 0, 0, 8, 0, 0, 0, 9}, kSndLast, 8},
        {0, {0, 0, 0, 8, 0, 0, 0, 9}, kSndBlock, 8},
        {0, {0, 0, 0, 8, 0, 0, 0}, kSndWaitForMore, 0},
        {1, {'D', 0, 0, 10, 0, 0, 0, 1, 2, 3}, kSndBlock, 10},
        {1, {'D', 0, 0, 10, 0, 0, 0, 1}, kSndWaitForMore, 10},
        {1, {'E', 0, 0, 4, 0}, kSndLast, 4},
        {1, {'U', 0, 0, 5, 9}, kSndBlock, 5},
        {1, {'D', 0, 0, 4, 0}, kSndLast, 0}, // a data block smaller than its header
        {1, {'X', 0, 0, 4, 0, 7}, kSndLast, 0},
        {2, {'X', 0, 0, 4, 0, 7}, kSndLast, 6},
        {1, {'H', 0, 0}, kSndWaitForMore, 0},
    };
    for (const Case& c : cases)
    {
        // A value no case expects, so a function that failed to write the size would be noticed.
        uint32_t size = 99;
        const uint32_t n = uint32_t(c.bytes.size());
        const SndBlockCode code = c.version == 0   ? SndVersion0Boundary(c.bytes.data(), n, &size)
                                  : c.version == 1 ? SndVersion1Boundary(c.bytes.data(), n, &size)
                                                   : SndVersion1BoundaryTolerant(c.bytes.data(), n, &size);
        EXPECT_EQ(code, c.code) << c.version << " " << int(c.bytes[0]) << " " << n;
        EXPECT_EQ(size, c.size) << c.version << " " << int(c.bytes[0]) << " " << n;
    }
}
} // namespace
} // namespace ko::audio::core
