#include "core/text/crc.h"

#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace
{
struct TextCase
{
    const char* text;
    uint32_t expected;
};
} // namespace

TEST(Crc, StringCrc32StoredValues)
{
    const TextCase cases[] = {
        {"", 0},
        {"abcd", 0x61626364u}, // four characters hash to their bytes read big-endian
        {"WXYZ", 0x5758595Au},
        {"abc", 0x0581CF03u},
        {"ABC", 0x86260B52u},
        {"abcde", 0x7BF0FF0Eu},
        {"Hello World", 0xE3A3A157u},
        {"FrontEnd/Options", 0x4A6C3C9Cu},
        {"abcdefghijklmnopqrstuvwxyz", 0xE9627B41u},
    };
    for (const TextCase& c : cases)
    {
        EXPECT_EQ(StringCrc32(c.text), c.expected) << c.text;
        EXPECT_EQ(BufferCrc32(c.text, uint32_t(std::strlen(c.text))), c.expected) << c.text;
    }
}

TEST(Crc, Crc32RawAndNoCase)
{
    EXPECT_EQ(Crc32Raw("abc", 3), 0xCADBBE3Du);
    EXPECT_EQ(Crc32Raw("abc", 0), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32Raw("abc", -1), 0xFFFFFFFFu);

    const TextCase cases[] = {
        {"", 0},
        {"ABC", 0x352441C2u},
        {"abc", 0x352441C2u},
        {"Hello World", 0x0D4A1185u},
        {"FrontEnd/Options", 0xA38C18A3u},
    };
    for (const TextCase& c : cases)
    {
        EXPECT_EQ(Crc32NoCase(c.text), c.expected) << c.text;
        EXPECT_EQ(NameHash64(c.text), uint64_t(c.expected)) << c.text;
    }
}

TEST(Crc, Crc32RawPiecesContinuesAcrossPieces)
{
    const char* text = "abcdefgh";
    const void* bytes[4] = {text, text + 3, nullptr, text + 5};
    const Crc32Piece pieces[4] = {{3, 0}, {2, 0}, {0, 0}, {3, 0}};
    EXPECT_EQ(Crc32RawPieces(bytes, pieces), Crc32Raw(text, 8));
}

TEST(Crc, PathCrc32)
{
    const TextCase cases[] = {
        {"", 0xFFFFFFFFu},
        {"A/B/C", 0x2AC8B79Au},
        {"a/b\\c", 0x2AC8B79Au},
        {"data/world/district_10001.bndl", 0x782A0525u},
        {"c:\\game\\x.bin", 0x77274D82u},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(PathCrc32(c.text), c.expected) << c.text;
}

TEST(Crc, Crc16Family)
{
    // CRC-16/ARC check value.
    EXPECT_EQ(Crc16Update("123456789", 9, 0), 0xBB3Du);
    EXPECT_EQ(Crc16Update("123456789", 0, 0x1234), 0x1234u);

    // With the reflected ARC polynomial the run-time table gives CRC-16/MODBUS.
    Crc16BuildTable(0xA001u);
    EXPECT_EQ(Crc16("123456789", 9), 0x4B37u);
    EXPECT_EQ(Crc16("", 0), 0xFFFFu);

    Crc12BuildTable(0xF01u); // reflected 0x80F
    const uint32_t a = Crc12("123456789", 9);
    // Worked out one bit at a time from the rule (least significant bit first, polynomial 0xF01,
    // register 0xFFF, no final XOR), not with the nibble table.
    EXPECT_EQ(a, 0x222u);
    EXPECT_EQ(Crc12("A", 1), 0x483u);
    EXPECT_NE(a, Crc12("123456788", 9));
    EXPECT_EQ(Crc12("", 0), 0xFFFu);
}

TEST(Crc, LongBlocksMatchTheByteWalkAtEveryAlignment)
{
    // The standard CRC-32 of "123456789" is 0xCBF43926; Crc32Raw is its complement.
    EXPECT_EQ(Crc32Raw("123456789", 9), ~0xCBF43926u);
    uint8_t data[300];
    for (int i = 0; i < 300; ++i)
        data[i] = uint8_t(i * 37 + 11);
    for (int start = 0; start < 8; ++start)
        for (int length = 1; length < 40; ++length)
        {
            uint32_t expected = 0xFFFFFFFFu;
            for (int i = 0; i < length; ++i)
                expected = Crc32RawContinue(expected, data + start + i, 1);
            EXPECT_EQ(Crc32Raw(data + start, length), expected) << start << ' ' << length;
        }
}

namespace
{
// Bytes 1 to 255 in a spread that has letters of both cases, punctuation and high bytes, and no
// NUL, so the same text serves the length-given and the terminated forms.
std::vector<uint8_t> MixedBytes(size_t count)
{
    std::vector<uint8_t> t(count);
    for (size_t i = 0; i < count; ++i)
        t[i] = uint8_t(1 + (i * 37 + i * i * 11) % 255);
    return t;
}
} // namespace

TEST(Crc, LongTextsKeepTheirStoredChecksums)
{
    // Worked out with Python's zlib.crc32: raw is ~crc32(bytes), no-case is crc32(bytes.lower()).
    struct Case
    {
        size_t length;
        size_t offset;
        uint32_t raw;
        uint32_t noCase;
    };
    const Case cases[] = {
        {1, 0, 0x5AFA20E4u, 0xA505DF1Bu},       {1, 3, 0x3227931Cu, 0xCDD86CE3u},
        {15, 0, 0x792A7FDBu, 0x00490FF3u},      {15, 3, 0x8F7AAC59u, 0xBDE12B7Eu},
        {16, 0, 0x5F7CA277u, 0xB8B28670u},      {16, 3, 0x7C53951Bu, 0x0B69547Au},
        {63, 0, 0x78EE7167u, 0x1F10B1E3u},      {63, 3, 0x962ECBC8u, 0x1EACA9B4u},
        {64, 0, 0x2F1792F6u, 0x17A7C482u},      {64, 3, 0xCC9A595Eu, 0x47A309A6u},
        {65, 0, 0x09995BB9u, 0x8CCBB147u},      {65, 3, 0x00CC9A59u, 0x612336AAu},
        {127, 0, 0xFF1AE122u, 0x6845A197u},     {127, 3, 0x1D84CD22u, 0xBF790F9Eu},
        {128, 0, 0x84415B3Fu, 0xEDDFACF1u},     {128, 3, 0x9B79467Du, 0x8B0EAB95u},
        {129, 0, 0x34EA98A7u, 0xA13326A2u},     {129, 3, 0xB826DC49u, 0xFF8B0EABu},
        {1000, 0, 0x933521EBu, 0x1FF52A94u},    {1000, 3, 0x9F89728Cu, 0x47F59F04u},
        {4099, 0, 0x90AD6AAAu, 0x14898F26u},    {4099, 3, 0xE4D558BCu, 0xD4FCC656u},
    };
    const std::vector<uint8_t> text = MixedBytes(5000);
    for (const Case& c : cases)
    {
        // Copies of exactly the bytes checked, so a read past the end shows up under the sanitizer.
        std::vector<uint8_t> exact(text.begin() + c.offset, text.begin() + c.offset + c.length);
        std::string terminated(exact.begin(), exact.end());
        EXPECT_EQ(Crc32Raw(text.data() + c.offset, int(c.length)), c.raw) << c.length << '+' << c.offset;
        EXPECT_EQ(Crc32Raw(exact.data(), int(c.length)), c.raw) << c.length;
        EXPECT_EQ(Crc32NoCase(terminated.c_str()), c.noCase) << c.length << '+' << c.offset;
    }
}

TEST(Crc, ContinuingOverLongPiecesMatchesOneWalk)
{
    const std::vector<uint8_t> text = MixedBytes(5000);
    // Every split of a 1,500-byte run into two pieces gives the one-walk value.
    const uint32_t whole = Crc32Raw(text.data(), 1500);
    for (uint32_t split = 0; split <= 1500; split += 7)
    {
        const uint32_t first = Crc32RawContinue(0xFFFFFFFFu, text.data(), split);
        EXPECT_EQ(Crc32RawContinue(first, text.data() + split, 1500 - split), whole) << split;
    }
    // The byte-at-a-time walk over every length up to 300 and every start up to 16.
    for (int start = 0; start < 16; ++start)
    {
        uint32_t expected = 0xFFFFFFFFu;
        for (int length = 1; length <= 300; ++length)
        {
            expected = Crc32RawContinue(expected, text.data() + start + length - 1, 1);
            ASSERT_EQ(Crc32Raw(text.data() + start, length), expected) << start << ' ' << length;
        }
    }
}
