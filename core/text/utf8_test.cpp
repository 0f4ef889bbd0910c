#include "core/text/utf8.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(Utf8, DecodesOneUnitPerCharacter)
{
    // a, e-acute, euro sign, and a four-byte character that keeps its low 16 bits.
    const char text[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    char16_t out[8];
    Utf8ToUtf16(text, out, 8);
    EXPECT_EQ(std::u16string(out), (std::u16string{u'a', 0x00E9, 0x20AC, char16_t(0xF600)}));
    EXPECT_EQ(Utf8Length(text), 4u);
}

TEST(Utf8, DecodeStopsAtCapacityAndAlwaysTerminates)
{
    char16_t out[4] = {1, 1, 1, 1};
    Utf8ToUtf16("abcdef", out, 1);
    EXPECT_EQ(out[0], 0);
    Utf8ToUtf16("abcdef", out, 4);
    EXPECT_EQ(std::u16string(out), u"abc");
    Utf8ToUtf16("", out, 4);
    EXPECT_EQ(out[0], 0);
}

TEST(Utf8, CutSequenceAtTheEndIsNotReadPastTheTerminator)
{
    // A lead byte promising two continuation bytes, then the terminator.
    const char text[] = "a\xE2";
    char16_t out[4];
    Utf8ToUtf16(text, out, 4);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], char16_t(0xE2));
    EXPECT_EQ(out[2], 0);
}

TEST(Utf8, EncodeNeverSplitsACharacter)
{
    const char16_t text[] = {u'a', 0x00E9, 0x20AC, 0};
    char out[8];
    Utf16ToUtf8(text, out, 8);
    EXPECT_STREQ(out, "a\xC3\xA9\xE2\x82\xAC");
    Utf16ToUtf8(text, out, 4);
    EXPECT_STREQ(out, "a\xC3\xA9");
    Utf16ToUtf8(text, out, 3); // the two bytes of e-acute would reach the capacity
    EXPECT_STREQ(out, "a");
    Utf16ToUtf8(text, out, 1);
    EXPECT_STREQ(out, "");
}
