#include "core/text/crc.h"

#include <cstring>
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
