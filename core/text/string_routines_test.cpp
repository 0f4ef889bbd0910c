#include "core/text/string_routines.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(MemoryRoutines, Fill32RotatesThePatternPastAnUnalignedStart)
{
    alignas(64) unsigned char buffer[160];
    for (size_t offset : {0u, 1u, 2u, 3u, 4u, 5u})
    {
        for (size_t count : {0u, 1u, 3u, 7u, 16u, 63u, 64u, 65u, 130u})
        {
            std::memset(buffer, 0xEE, sizeof buffer);
            MemFill32(buffer + offset, 0x44332211u, count);
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(buffer[offset + i], 0x11 + 0x11 * (i % 4)) << offset << "/" << count << "@" << i;
            EXPECT_EQ(buffer[offset + count], 0xEE);
            if (offset > 0)
            {
                EXPECT_EQ(buffer[offset - 1], 0xEE);
            }
        }
    }
}

TEST(MemoryRoutines, NarrowFillsAndZero)
{
    unsigned char buffer[11];
    MemFill8(buffer, 0xAB, sizeof buffer);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 11), std::vector<unsigned char>(11, 0xAB));
    MemFill16(buffer + 1, 0x2211, 5);
    EXPECT_EQ(buffer[1], 0x11);
    EXPECT_EQ(buffer[2], 0x22);
    EXPECT_EQ(buffer[5], 0x11);
    EXPECT_EQ(buffer[6], 0xAB);
    MemZero(buffer, 10);
    EXPECT_EQ(buffer[9], 0);
    EXPECT_EQ(buffer[10], 0xAB);
}

TEST(MemoryRoutines, PatternFillsEndWithAPartialPattern)
{
    const unsigned char pattern[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (size_t size : {1u, 2u, 3u, 4u, 5u, 7u, 16u})
    {
        for (size_t count : {0u, 5u, 12u, 13u, 40u})
        {
            unsigned char buffer[48];
            std::memset(buffer, 0xEE, sizeof buffer);
            MemFillPattern(buffer + 1, pattern, count, size);
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(buffer[1 + i], pattern[i % size]) << size << "/" << count << "@" << i;
            EXPECT_EQ(buffer[1 + count], 0xEE);
        }
    }
}

TEST(MemoryRoutines, MoveHandlesOverlapBothWays)
{
    char text[] = "0123456789";
    MemMove(text + 2, text, 5);
    EXPECT_STREQ(text, "0101234789");
    MemMove(text, text + 3, 5);
    EXPECT_STREQ(text, "1234734789");
}

TEST(MemoryRoutines, CompareIsSigned)
{
    EXPECT_EQ(MemCompare("\xE9", "e", 1), -1);
    EXPECT_EQ(MemCompare("ab", "aa", 2), 1);
    EXPECT_EQ(MemCompare("ab", "ac", 0), 0);
    EXPECT_EQ(MemCompare("abc", "abc", 3), 0);
}

TEST(TextRoutines, ComparesSignedBytesAndUnsignedUnits)
{
    EXPECT_EQ(StrCompare("\xE9t\xE9", "ete"), -1);
    EXPECT_EQ(StrCompare(u"\x00E9", u"e"), 1);
    EXPECT_EQ(StrCompare("abc", "abc"), 0);
    EXPECT_EQ(StrCompare("ab", "abc"), -1);
    EXPECT_EQ(StrCompareN("abcx", "abcy", 3), 0);
    EXPECT_EQ(StrCompareN("b", "a", 0), 0);
    EXPECT_EQ(StrCompareNoCase("HeLLo", "hellO", SIZE_MAX), 0);
    EXPECT_EQ(StrCompareNoCase(u"ABx", u"aby", 2), 0);
    EXPECT_EQ(StrICompare("abc", "ABD"), -1);
    EXPECT_EQ(StrICompare(u"b", u"A"), 1);
}

TEST(TextRoutines, CopiesAndAppends)
{
    char out[16];
    std::memset(out, 'z', sizeof out);
    StrCopyN(out, "abc", 3);
    EXPECT_EQ(out[3], 'z'); // count equal to the length leaves it unterminated
    StrCopyN(out, "abc", 5);
    EXPECT_STREQ(out, "abc");
    StrAppendN(out, "defgh", 2);
    EXPECT_STREQ(out, "abcde");
    StrAppend(out, "!");
    EXPECT_STREQ(StrCopy(out + 8, out), "abcde!");
    EXPECT_EQ(StrLength(out), 6u);
    EXPECT_STREQ(StrCopyUpper(out, "MiXed-1"), "MIXED-1");
    EXPECT_STREQ(StrCopyLower(out, "MiXed-1"), "mixed-1");

    char16_t wide[8];
    StrCopy(wide, u"ab");
    StrAppend(wide, u"cd");
    EXPECT_EQ(std::u16string(wide), u"abcd");
    EXPECT_EQ(StrLength(wide), 4u);
    EXPECT_EQ(std::u16string(StrCopyUpper(wide, u"xY")), u"XY");
}

TEST(TextRoutines, TitleCase)
{
    struct Case
    {
        const char* source;
        const char* separators;
        const char* expected;
    };
    const Case cases[] = {
        {"hello-world", "-", "Hello-World"},
        {"ABC", "-", "Abc"},
        {"12abc def", " ", "12Abc Def"}, // non-letters keep the first-letter state
        {"", "-", ""},
    };
    for (const Case& c : cases)
    {
        char out[32];
        EXPECT_STREQ(StrCopyTitle(out, c.source, c.separators), c.expected);
    }
    char16_t wide[16];
    EXPECT_EQ(std::u16string(StrCopyTitle(wide, u"oNE two", u" ")), u"One Two");
}

TEST(TextRoutines, Searches)
{
    const char text[] = "a,b,,c";
    EXPECT_EQ(StrFindChar(text, ','), text + 1);
    EXPECT_EQ(StrFindChar(text, 0), text + 6);
    EXPECT_EQ(StrFindChar(text, 'z'), nullptr);
    EXPECT_EQ(StrFindLastChar(text, ','), text + 4);
    EXPECT_EQ(StrFindLastChar(text, 0), text + 6);
    EXPECT_EQ(StrFindText(text, ",,"), text + 3);
    EXPECT_EQ(StrFindText(text, ",,,"), nullptr);

    const char16_t wide[] = u"abc";
    EXPECT_EQ(StrFindChar(wide, u'\0'), wide + 3);
    EXPECT_EQ(WideFindChar(wide, u'\0'), nullptr);
    EXPECT_EQ(WideFindChar(wide, u'c'), wide + 2);
    EXPECT_EQ(WideFindChar(u"", u'a'), nullptr);
    EXPECT_EQ(StrFindText(wide, u"bc"), wide + 1);
}

TEST(TextRoutines, Tokens)
{
    size_t length = 99;
    const char text[] = "  abc de";
    EXPECT_EQ(StrFindToken(text, " ", &length), text + 2);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(StrNextToken(text + 2, " ", &length), text + 6);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(StrFindToken("   ", " ", &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(StrNextToken("last", " ", &length), nullptr);

    const char16_t wide[] = u";;x;yz";
    EXPECT_EQ(StrFindToken(wide, u";", &length), wide + 2);
    EXPECT_EQ(length, 1u);
}

TEST(TextRoutines, WideExtras)
{
    char narrow[4];
    const char16_t units[] = {0x0141, 0x20AC, u'a', 0};
    EXPECT_STREQ(WideToNarrowLowByte(narrow, units), "\x41\xAC"
                                                     "a");
    char16_t wide[4];
    NarrowToWideZeroExtend(wide, "\xE9z");
    EXPECT_EQ(wide[0], 0x00E9);
    EXPECT_EQ(wide[1], u'z');
    EXPECT_TRUE(WideIsInSet(u'b', u"abc"));
    EXPECT_FALSE(WideIsInSet(u'\0', u"abc"));
    for (char16_t space : {0x0009, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x180E, 0x2000, 0x200A, 0x2028,
                           0x2029, 0x202F, 0x205F, 0x3000})
        EXPECT_TRUE(WideIsSpace(space)) << int(space);
    for (char16_t other : {u'\x08', u'\x0E', u'a', u'\x200B', u'\xA1'})
        EXPECT_FALSE(WideIsSpace(other)) << int(other);
}
