/*
 * Pins down narrow strings of fixed capacity whose text sits directly behind an 8-byte header.
 * Writes are cut to capacity - 1 characters, searches miss with kNotFound, and slices stay inside
 * both texts. The capacities are small, so the cuts happen within short sample texts. The tests
 * share no state, since each one builds its own strings on the stack.
 */
#include "core/text/fixed_string.h"

#include <cstring>
#include <gtest/gtest.h>

#include "core/text/fixed_wide_string.h"

namespace
{
// Hands its variable arguments on as a va_list, which is how AppendFormatV gets exercised. va_end
// has to run before the return, so the result is held in a local.
int AppendFormatHelper(FixedString& s, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = s.AppendFormatV(format, args);
    va_end(args);
    return result;
}
} // namespace

TEST(FixedString, TextFollowsTheHeaderAndSurvivesACopy)
{
    FixedStringN<16> a("hello");
    EXPECT_EQ(a.GetText(), reinterpret_cast<char*>(&a) + 8);
    EXPECT_EQ(a.GetCapacity(), 16u);

    FixedStringN<16> b(a);
    a.Append(" world");
    EXPECT_STREQ(b.GetText(), "hello");
    EXPECT_EQ(b.GetText(), reinterpret_cast<char*>(&b) + 8);

    // A header and storage copied byte for byte, as records are, still read the text.
    alignas(8) unsigned char raw[sizeof(FixedStringN<16>)];
    std::memcpy(raw, &a, sizeof raw);
    EXPECT_STREQ(reinterpret_cast<FixedString*>(raw)->GetText(), "hello world");
}

TEST(FixedString, EqualsIsWholeAndCaseSensitive)
{
    FixedStringN<8> text("IN");
    EXPECT_TRUE(text.Equals("IN"));
    EXPECT_FALSE(text.Equals("in"));
    EXPECT_FALSE(text.Equals("INX"));
    EXPECT_FALSE(text.Equals("I"));
    EXPECT_FALSE(text.Equals(nullptr));
    FixedStringN<8> empty;
    EXPECT_TRUE(empty.Equals(""));
    EXPECT_FALSE(empty.Equals("IN"));
}

TEST(FixedString, AppendTruncatesAtCapacityMinusOne)
{
    FixedStringN<6> s("abc");
    s.Append("defgh");
    EXPECT_STREQ(s.GetText(), "abcde");
    s.Append("x");
    EXPECT_STREQ(s.GetText(), "abcde");
    EXPECT_EQ(s.GetLength(), 5u);
}

TEST(FixedString, AppendFormatReturnsThePrintResultAndStaysTerminated)
{
    FixedStringN<10> s("ab");
    // The result counts only the characters this call prints, 4 for "42-x", and not the total
    // length of 6.
    EXPECT_EQ(s.AppendFormat("%d-%s", 42, "x"), 4);
    EXPECT_STREQ(s.GetText(), "ab42-x");

    // Room for 3 more; a longer print is cut and reported as -1.
    EXPECT_EQ(s.AppendFormat("%s", "12345"), -1);
    EXPECT_STREQ(s.GetText(), "ab42-x123");

    FixedStringN<8> t;
    EXPECT_EQ(t.AppendFormat("%I64d", int64_t(-9000000000)), -1);
    EXPECT_STREQ(t.GetText(), "-900000");

    FixedStringN<32> u;
    // 13 digits, a bar, five characters for " 2.50" and the four of "|I64" make 23. The last I64
    // follows no percent sign and stays plain text.
    EXPECT_EQ(AppendFormatHelper(u, "%I64u|%5.2f|I64", uint64_t(1) << 40, 2.5), 23);
    EXPECT_STREQ(u.GetText(), "1099511627776| 2.50|I64");
}

TEST(FixedString, AssignWideTurnsUnitsAbove127IntoQuestionMarks)
{
    char16_t units[] = {u'a', 0x00E9, u'b', 0x20AC, 0};
    FixedWideString wide(units, 5);
    FixedStringN<4> s("zzz");
    s.AssignWide(wide);
    EXPECT_STREQ(s.GetText(), "a?b");
}

TEST(FixedString, EditsInPlace)
{
    FixedStringN<8> s("mIxed1");
    s.MakeUpper();
    EXPECT_STREQ(s.GetText(), "MIXED1");
    s.Truncate(3);
    EXPECT_STREQ(s.GetText(), "MIX");
    s.Truncate(8); // outside the storage: nothing
    EXPECT_STREQ(s.GetText(), "MIX");
    s.Fill('x');
    EXPECT_STREQ(s.GetText(), "xxxxxxx");
}

TEST(FixedString, SearchesMissWithNotFound)
{
    FixedStringN<32> s("a/b/c");
    EXPECT_EQ(s.FindChar('a', -1), 0u);
    EXPECT_EQ(s.FindChar('/', -1), 1u);
    EXPECT_EQ(s.FindChar('/', 1), 3u);
    EXPECT_EQ(s.FindChar('/', 3), FixedString::kNotFound);
    EXPECT_EQ(s.FindChar('a', 0), FixedString::kNotFound); // searches from after + 1
    // The search would begin at 6, past the length of 5; with -7 it would begin before the text.
    // Both miss.
    EXPECT_EQ(s.FindChar('c', 5), FixedString::kNotFound);
    EXPECT_EQ(s.FindChar('c', -7), FixedString::kNotFound);
    EXPECT_EQ(s.FindLastChar('/'), 3u);
    EXPECT_EQ(s.FindLastChar('z'), FixedString::kNotFound);
    EXPECT_EQ(s.Find("b/", 0), 2u);
    EXPECT_EQ(s.Find("b/", 3), FixedString::kNotFound);
    EXPECT_EQ(s.Find("a", 6), FixedString::kNotFound);
    EXPECT_TRUE(s.StartsWith("a/b"));
    EXPECT_TRUE(s.StartsWith("a/b/c"));
    EXPECT_FALSE(s.StartsWith("a/b/c/"));
}

TEST(FixedString, SubstringAndFieldStayInsideBothTexts)
{
    FixedStringN<32> s("one,two,three");
    FixedStringN<4> out;
    s.Substring(out, 4, 3);
    EXPECT_STREQ(out.GetText(), "two");
    // From 8 only "three" remains, and capacity 4 keeps "thr". A count past the end is cut here,
    // while FixedWideString::Substring empties its output for one.
    s.Substring(out, 8, 20); // cut to the output and to the end of the text
    EXPECT_STREQ(out.GetText(), "thr");
    s.Substring(out, 14, 1);
    EXPECT_STREQ(out.GetText(), "");

    FixedStringN<16> field;
    EXPECT_TRUE(s.Field(0, ',', field));
    EXPECT_STREQ(field.GetText(), "one");
    EXPECT_TRUE(s.Field(2, ',', field));
    EXPECT_STREQ(field.GetText(), "three");
    EXPECT_FALSE(s.Field(3, ',', field));
    EXPECT_STREQ(field.GetText(), "");
}

TEST(FixedString, ByteHelpers)
{
    char text[] = "ABC";
    // Adds 32 to the first two bytes, turning AB into ab; the count limits how far it goes.
    AddToEachByte(text, 2);
    EXPECT_STREQ(text, "abC");
    AddToEachByte(text, 10); // stops at the terminator
    EXPECT_EQ(text[3], 0);

    const char utf8[] = "a\xE2\x82\xAC";
    // Offset 4 is the terminator. Stepping back passes the two continuation bytes to the lead byte
    // 0xE2 at offset 1, then reaches the letter at 0.
    const char* p = utf8 + 4;
    EXPECT_EQ(Utf8StepBack(&p), utf8 + 1);
    EXPECT_EQ(p, utf8 + 1);
    EXPECT_EQ(Utf8StepBack(&p), utf8);

    EXPECT_TRUE(IsAsciiByte(0x7F));
    EXPECT_FALSE(IsAsciiByte(0x80));
}
