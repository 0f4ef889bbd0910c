/*
 * Checks the UTF-8 helpers, along with the decoder and encoder they build on, against fixed byte
 * strings. Conversions, validation and number formatting run through tables of cases, while
 * copying and editing use small buffers whose sizes are chosen to hit a limit exactly. Some tests
 * reuse one buffer from step to step, most of all the one for editing by index, so their lines
 * depend on order.
 */
#include "render/text/utf8_text.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
// One character each of one, two and three bytes: 3 characters in 6 bytes, starting at offsets 0,
// 1 and 3.
const char kAEuro[] = "a\xC3\xA9\xE2\x82\xAC"; // U+0061 U+00E9 U+20AC
}

TEST(Utf8Text, DecodeAndEncodeOneCharacter)
{
    struct Case
    {
        const char* bytes;
        char16_t code;
        uint32_t length;
    };
    const Case cases[] = {
        {"A", 0x41, 1},
        {"\xC3\xA9", 0x00E9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", char16_t(0x1F600 & 0xFFFF), 4}, // low 16 bits of U+1F600
        {"\x80", 0x80, 1},                                   // a stray continuation byte
        {"\xFF", 0xFF, 1},
        {"\xE2\x82", 0xE2, 1}, // cut by the terminator: never read past it
        {"", 0, 0},
    };
    for (const Case& c : cases)
    {
        // None of the cases has length 99, so a decoder that leaves the length unwritten is
        // noticed.
        uint32_t length = 99;
        EXPECT_EQ(DecodeUtf8Char(c.bytes, &length), c.code) << c.bytes;
        EXPECT_EQ(length, c.length) << c.bytes;
    }
    struct Encode
    {
        char16_t unit;
        const char* bytes;
    };
    // The last entry is a lone surrogate unit, which is expected to encode as three bytes like
    // other units of its size.
    const Encode encodes[] = {{0x41, "A"},
                              {0xE9, "\xC3\xA9"},
                              {0x7FF, "\xDF\xBF"},
                              {0x20AC, "\xE2\x82\xAC"},
                              {0xD800, "\xED\xA0\x80"}};
    for (const Encode& e : encodes)
    {
        // The array starts with ones so that the loop below can prove the unused bytes were set to
        // zero.
        char out[4] = {1, 1, 1, 1};
        const uint32_t n = EncodeUtf8Unit(e.unit, out);
        ASSERT_EQ(n, std::strlen(e.bytes));
        EXPECT_EQ(std::string(out, n), e.bytes);
        for (uint32_t i = n; i < 4; ++i)
            EXPECT_EQ(out[i], 0);
    }
}

TEST(Utf8Text, LengthsCopiesAndConverters)
{
    EXPECT_EQ(Utf8Length(kAEuro), 3u);
    EXPECT_EQ(Utf8ByteLength(kAEuro), 6u);
    const char16_t wide[] = {0x61, 0xE9, 0x20AC, 0};
    EXPECT_EQ(Utf16Length(wide), 3u);

    char buffer[16];
    char* end = Utf8Copy(buffer, "ab");
    EXPECT_EQ(end, buffer + 2);
    // Append looks for the terminator that the copy before it wrote, and 2 + 6 bytes put the new
    // one at offset 8.
    end = Utf8Append(buffer, kAEuro);
    EXPECT_EQ(end, buffer + 8);
    EXPECT_STREQ(buffer, "aba\xC3\xA9\xE2\x82\xAC");
    EXPECT_TRUE(Utf8Equal("abc", "abc"));
    EXPECT_FALSE(Utf8Equal("abc", "ab"));

    char16_t units[8];
    Utf8ToUtf16Unbounded(kAEuro, units);
    EXPECT_EQ(std::u16string(units), std::u16string(wide));
    // Three units need at most 3 * 3 + 1 = 10 bytes, the capacity the unbounded conversion passes
    // on.
    char back[10];
    Utf16ToUtf8Unbounded(wide, back);
    EXPECT_STREQ(back, kAEuro);

    // A capacity of 1 has room for the terminator alone; the 7 shows that it was really written.
    char16_t one[1] = {7};
    Utf8ToUtf16(kAEuro, one, 1);
    EXPECT_EQ(one[0], 0);
    // 1 + 2 bytes and the terminator fill 4, so the euro sign is left out. With 3 the second
    // character no longer fits either.
    Utf16ToUtf8(wide, back, 4);
    EXPECT_STREQ(back, "a\xC3\xA9");
    Utf16ToUtf8(wide, back, 3);
    EXPECT_STREQ(back, "a");
}

TEST(Utf8Text, TruncatingCopiesRemoveACutCharacterWhole)
{
    char out[8];
    Utf8CopyTruncate(out, "abcdef", 4);
    EXPECT_STREQ(out, "abc");
    Utf8CopyTruncate(out, "a\xC3\xA9", 3); // the source ends exactly at the capacity
    EXPECT_STREQ(out, "a");
    Utf8CopyTruncate(out, "a\xC3\xA9", 4);
    EXPECT_STREQ(out, "a\xC3\xA9");
    // Both copied bytes belong to a cut character, so nothing remains.
    Utf8CopyTruncate(out, "\xE2\x82\xAC", 2);
    EXPECT_STREQ(out, "");

    char cut[4] = {'a', 'b', '\xE2', '\x82'};
    Utf8TerminateAtCharBoundary(cut, 4);
    EXPECT_STREQ(cut, "ab");
    char whole[4] = {'a', 0, '\x82', '\xAC'}; // a terminator before any first byte: unchanged
    Utf8TerminateAtCharBoundary(whole, 4);
    // Comparing all four bytes, not the C string, also proves that those behind the terminator are
    // untouched.
    EXPECT_EQ(std::string(whole, 4), std::string("a\0\x82\xAC", 4));
    char letters[3] = {'a', 'b', 'c'};
    Utf8TerminateAtCharBoundary(letters, 3); // the last character reaches the last byte
    EXPECT_STREQ(letters, "ab");
    // Size 0 must not write at all, so the "ab" of the previous call is still there.
    Utf8TerminateAtCharBoundary(letters, 0);
    EXPECT_STREQ(letters, "ab");

    Utf8CopyUpperAscii(out, "ab\xC3\xA9z!", 8);
    EXPECT_STREQ(out, "AB\xC3\xA9Z!");
    Utf8CopyUpperAscii(out, "abcdef", 4);
    EXPECT_STREQ(out, "ABC");
}

TEST(Utf8Text, EditingByCharacterIndex)
{
    // Four bytes for the longest character and one for the terminator.
    char out[5];
    char* end = Utf8CharAt(kAEuro, out, 2, 1);
    EXPECT_STREQ(out, "\xE2\x82\xAC");
    EXPECT_EQ(end, out + 3);
    // With terminate 0 the third byte of the earlier euro sign stays behind the new character, so
    // just the pointer is checked.
    end = Utf8CharAt(kAEuro, out, 1, 0);
    EXPECT_EQ(end, out + 2);
    EXPECT_EQ(Utf8CharAt(kAEuro, out, 3, 1), nullptr);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(Utf8CharAt("a\xF8", out, 1, 1), out); // a first byte of class 255 copies nothing
    EXPECT_STREQ(out, "");
    // A sequence cut by the terminator copies only what is there.
    EXPECT_EQ(Utf8CharAt("a\xE2\x82", out, 1, 1), out + 2);
    EXPECT_STREQ(out, "\xE2\x82");

    // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
    // the escape before it.
    char text[12] = "a\xE2\x82\xAC"
                    "b";
    EXPECT_TRUE(Utf8InsertChar(text, sizeof text, "\xC3\xA9", 1));
    EXPECT_STREQ(text, "a\xC3\xA9\xE2\x82\xAC"
                       "b");
    EXPECT_TRUE(Utf8InsertChar(text, sizeof text, "z", 4)); // at the character count: appended
    EXPECT_STREQ(text, "a\xC3\xA9\xE2\x82\xAC"
                       "bz");
    // The text now has five characters: index 5 would append, 6 lies past the end.
    EXPECT_FALSE(Utf8InsertChar(text, sizeof text, "q", 6));
    // Eight bytes held: three more and the terminator fill the twelve exactly.
    EXPECT_TRUE(Utf8InsertChar(text, sizeof text, "\xE2\x82\xAC", 0));
    EXPECT_STREQ(text, "\xE2\x82\xAC"
                       "a\xC3\xA9\xE2\x82\xAC"
                       "bz");
    // Eleven bytes are held, and two more with the terminator would need 14 of the 12.
    EXPECT_FALSE(Utf8InsertChar(text, sizeof text, "\xC3\xA9", 0));
    EXPECT_STREQ(text, "\xE2\x82\xAC"
                       "a\xC3\xA9\xE2\x82\xAC"
                       "bz");

    Utf8RemoveChar(text, 2);
    EXPECT_STREQ(text, "\xE2\x82\xAC"
                       "a\xE2\x82\xAC"
                       "bz");
    // Five characters are left after the removal above, so index 5 names the terminator and
    // changes nothing.
    Utf8RemoveChar(text, 5);
    EXPECT_STREQ(text, "\xE2\x82\xAC"
                       "a\xE2\x82\xAC"
                       "bz");
    Utf8RemoveChar(text, 4);
    EXPECT_STREQ(text, "\xE2\x82\xAC"
                       "a\xE2\x82\xAC"
                       "b");
}

TEST(Utf8Text, ReplaceAll)
{
    char out[32];
    // The result counts bytes without the terminator: three letters and two times two colons.
    EXPECT_EQ(Utf8ReplaceAll("a-b-c", out, "-", "::", sizeof out), 7u);
    EXPECT_STREQ(out, "a::b::c");
    EXPECT_EQ(Utf8ReplaceAll("abc", out, "", "x", sizeof out), 3u);
    EXPECT_STREQ(out, "abc");
    // Capacity 5 is filled exactly by "a", then the three bytes of the euro sign and the first
    // of the next: the cut character goes whole.
    EXPECT_EQ(Utf8ReplaceAll("a-bc", out, "-", "\xE2\x82\xAC", 5), 5u);
    EXPECT_STREQ(out, "a\xE2\x82\xAC");
    // Three bytes are counted, "a" and two of the euro sign, though just "a" survives the cut.
    EXPECT_EQ(Utf8ReplaceAll("a-", out, "-", "\xE2\x82\xAC", 3), 3u);
    EXPECT_STREQ(out, "a");
}

TEST(Utf8Text, Validation)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    // The invalid entries cover a stray continuation byte, a sequence ended by the terminator or
    // by a plain letter, and first bytes that cannot start a character.
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {kAEuro, true},
        {"\xF0\x9F\x98\x80", true},
        {"\x80", false},
        {"a\xBF", false},
        {"\xC3", false},
        {"\xE2\x82", false},
        {"\xC3"
         "A",
         false},
        {"\xF8\x80", false},
        {"\xFF", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
    EXPECT_TRUE(IsLegalUtf8Char(""));
    EXPECT_TRUE(IsLegalUtf8Char("\xC3\xA9"));
    EXPECT_FALSE(IsLegalUtf8Char("\xA9"));
}

TEST(Utf8Text, FormatInteger)
{
    struct Case
    {
        int64_t value;
        uint32_t minDigits;
        const char* separator;
        const char* expected;
    };
    const Case cases[] = {
        {-5, 3, nullptr, "-005"},
        {999, 0, ",", "999"},
        {1000, 0, ",", "1,000"},
        {1234567, 0, ",", "1,234,567"},
        {1234567, 0, "", "1234567"},
        {0, 0, ",", "0"},
        {42, 5, ",", "00042"},       // zeros are not grouped
        {-1000, 6, ",", "-001,000"}, // separators are not counted
        {1234, 0, "\xC2\xA0",
         "1\xC2\xA0"
         "234"},
        {INT64_MIN, 0, ",", "-9,223,372,036,854,775,808"},
        {7, 40, nullptr, "00000000000000000000000000000007"}, // 32 digits at most
    };
    for (const Case& c : cases)
    {
        // Using the exact capacity constant ties the buffer to the room promised in the header.
        char out[FormatIntegerCapacity];
        char* end = FormatInteger(out, c.value, c.minDigits, c.separator);
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(end, out + std::strlen(c.expected));
    }
}

TEST(Utf8Text, FormatFloat)
{
    struct Case
    {
        double value;
        uint32_t decimals;
        const char* expected;
    };
    // Fraction digits are cut, not rounded, so 12345.5 without decimals stays 12,345 and gets no
    // decimal separator.
    const Case cases[] = {
        {1.05, 2, "1.05"},
        {12345.5, 0, "12,345"},
        {-0.5, 1, "0.5"},
        {-2.25, 2, "-2.25"},
        {3.0, 3, "3.000"},
        {0.000001, 9, "0.000001000"},
        // Beyond the integer range the integer part is pinned; the fraction stays in range.
        {2.6e194, 2, "9,200,000,000,000,000,000.00"},
    };
    for (const Case& c : cases)
    {
        char out[64];
        FormatFloat(out, c.value, c.decimals, ",", ".");
        EXPECT_STREQ(out, c.expected) << c.value;
    }
}

TEST(Utf8Text, SubstituteArguments)
{
    const char* const arguments[] = {"one", "two"};
    char out[32];
    // The last percent sign has no digit after it and is copied as it stands.
    char* end = SubstituteArguments(out, "%2 after %1%", sizeof out, arguments, 2);
    EXPECT_STREQ(out, "two after one%");
    EXPECT_EQ(end, out + std::strlen(out));
    SubstituteArguments(out, "%0 %3", sizeof out, arguments, 2); // no such arguments
    EXPECT_STREQ(out, "%0 %3");
    // Cut at the capacity: the last character goes whole.
    const char* const euro[] = {"\xE2\x82\xAC\xE2\x82\xAC"};
    // "ab" and four of the argument's six bytes fill the capacity. The fourth is the lone first
    // byte of the second euro sign; dropping it leaves five bytes and the terminator.
    end = SubstituteArguments(out, "ab%1", 6, euro, 1);
    EXPECT_STREQ(out, "ab\xE2\x82\xAC");
    EXPECT_EQ(end, out + 5);
    // "%1" is recognised only while two more bytes fit.
    SubstituteArguments(out, "abc%1", 4, arguments, 2);
    EXPECT_STREQ(out, "abc");
}
