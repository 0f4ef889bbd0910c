/*
 * Checks UTF-16 fixed strings against known results: bounded copies, edits at full capacity,
 * number output and parsing, slicing, conversions and allocated buffers. Small capacities bring
 * the cuts into short texts. The group separator and decimal point are shared state, so the test
 * that changes them does so through Separators, whose destructor restores the defaults.
 * TestAllocator counts live blocks and can refuse requests, which covers both the balance of
 * allocation and release and the failure path.
 */
#include "core/text/fixed_wide_string.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "core/memory/allocator.h"
#include "core/text/fixed_string.h"

namespace
{
std::u16string Text(const FixedWideString& s)
{
    return std::u16string(s.GetText());
}

// Records what passes through it; can be told to fail.
class TestAllocator : public IAllocator
{
public:
    void* Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t alignment,
                   uint32_t alignmentOffset) override
    {
        (void)tag;
        (void)flags;
        (void)alignmentOffset;
        // The request is recorded before the fail check, so refused calls show up too; live counts
        // only blocks handed out.
        lastSize = size;
        lastAlignment = alignment;
        if (fail)
            return nullptr;
        ++live;
        // aligned_alloc wants a size that is a multiple of the alignment, so 12 bytes are rounded
        // up to 16.
        return std::aligned_alloc(16, (size + 15) & ~15u);
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override
    {
        return Allocate(size, tag, flags, 4, 0);
    }
    void Free(void* pointer, uint32_t size) override
    {
        freedSize = size;
        --live;
        std::free(pointer);
    }

    bool fail = false;
    int live = 0;
    uint32_t lastSize = 0;
    uint32_t lastAlignment = 0;
    uint32_t freedSize = 0;
};

// Sets the separators for one test and puts the defaults back.
class Separators
{
public:
    Separators(char16_t group, char16_t point)
    {
        SetGroupSeparator(group);
        SetDecimalPoint(point);
    }
    // Runs also when an ASSERT returns early from the test, so later tests see the defaults.
    ~Separators()
    {
        SetGroupSeparator(u',');
        SetDecimalPoint(u'.');
    }
};
} // namespace

TEST(FixedWideString, BoundedCopies)
{
    // Filled with non-zero units, so a missing terminator would show.
    char16_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(WideStringCopyN(out, 4, u"abcdef", 10), out + 3);
    EXPECT_EQ(std::u16string(out), u"abc");
    EXPECT_EQ(WideStringCopyN(out, 4, u"abcdef", 2), out + 2);
    EXPECT_EQ(std::u16string(out), u"ab");
    WideStringCopyN(out, 4, u"", 3);
    EXPECT_EQ(out[0], 0);

    NarrowToWideCopy(out, 4, "a\x80\xFF");
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], char16_t(0xFF80));
    EXPECT_EQ(out[2], char16_t(0xFFFF));

    char narrow[4];
    const char16_t wide[] = {u'x', 0x0080, u'y', u'z', 0};
    EXPECT_EQ(WideToNarrowCopy(narrow, 4, wide), narrow);
    EXPECT_STREQ(narrow, "x?y");

    EXPECT_EQ(WideUnitCompareNoCase(u'A', u'a'), 0);
    EXPECT_EQ(WideUnitCompareNoCase(u'b', u'A'), 1);
    // 1 - 0xFFFF is -65534, whose low 16 bits are 2.
    EXPECT_EQ(WideUnitCompareNoCase(0x0001, 0xFFFF), 2); // a 16-bit difference
}

TEST(FixedWideString, WritesTruncateAndStayTerminated)
{
    FixedWideStringN<5> s;
    // Capacity 5 fits four units, so a length of 4 is the longest that is not reported.
    EXPECT_FALSE(s.AssignReportTruncation(u"abcd"));
    EXPECT_TRUE(s.AssignReportTruncation(u"abcde"));
    EXPECT_EQ(Text(s), u"abcd");
    s.Assign(u"ab");
    s.AppendText(u"cdef");
    EXPECT_EQ(Text(s), u"abcd");
    s.AppendChar(u'x');
    EXPECT_EQ(Text(s), u"abcd");
    s.Clear(1);
    EXPECT_EQ(Text(s), u"abcd");
    s.Clear(0);
    EXPECT_EQ(Text(s), u"");

    s.AssignNarrow("\x80z");
    EXPECT_EQ(s.GetText()[0], char16_t(0xFF80));
    // Two units are in use, so two of the four y fit.
    s.AppendNarrow("yyyy");
    EXPECT_EQ(s.GetLength(), 4u);
    // The literal is split because the hexadecimal escape would otherwise swallow the letters a to
    // f. The three bytes decode to one unit, leaving room for three letters.
    s.AssignUtf8("\xE2\x82\xAC"
                 "abcdef");
    EXPECT_EQ(Text(s), (std::u16string{0x20AC, u'a', u'b', u'c'}));
    s.Assign(u"a");
    s.AppendUtf8("\xC3\xA9zzz");
    EXPECT_EQ(Text(s), (std::u16string{u'a', 0x00E9, u'z', u'z'}));

    s.Assign(u"ab");
    s.AppendText(s); // from itself
    EXPECT_EQ(Text(s), u"abab");
    s << u"more";
    EXPECT_EQ(Text(s), u"abab");
}

TEST(FixedWideString, InsertAndEraseKeepTheText)
{
    FixedWideStringN<5> s(u"ac");
    s.InsertChar(u'b', 1);
    EXPECT_EQ(Text(s), u"abc");
    s.InsertChar(u'd', 3);
    EXPECT_EQ(Text(s), u"abcd");
    s.InsertChar(u'e', 0); // full
    EXPECT_EQ(Text(s), u"abcd");
    s.EraseChar(0);
    EXPECT_EQ(Text(s), u"bcd");
    s.InsertChar(u'z', 4); // past the end
    EXPECT_EQ(Text(s), u"bcd");
    // Position 3 is the terminator, which is never erased.
    s.EraseChar(3);
    EXPECT_EQ(Text(s), u"bcd");
    s.EraseChar(2);
    EXPECT_EQ(Text(s), u"bc");
}

TEST(FixedWideString, CopiesOwnTheirStorage)
{
    FixedWideStringN<8> a(u"one");
    FixedWideStringN<8> b(a);
    a.Assign(u"two");
    EXPECT_EQ(Text(b), u"one");
    // Assignment copies the text and not the pointer; otherwise b would follow later changes to a.
    b = a;
    EXPECT_NE(b.GetText(), a.GetText());
    EXPECT_EQ(Text(b), u"two");
}

TEST(FixedWideString, TerminateOnlyInsideTheBuffer)
{
    FixedWideStringN<4> s(u"abc");
    s.Terminate(-1);
    s.Terminate(4);
    EXPECT_EQ(Text(s), u"abc");
    s.Terminate(2);
    EXPECT_EQ(Text(s), u"ab");
    s.Terminate(0);
    EXPECT_EQ(Text(s), u"");
}

struct IntCase
{
    int64_t value;
    bool group;
    uint32_t signMode;
    int minimumDigits;
    uint32_t capacity;
    const char16_t* expected;
};

TEST(FixedWideString, SetIntCases)
{
    // Padding counts digits and not separators, so 42 with a minimum of 5 gives "00,042" when
    // grouped. A short capacity keeps the sign and the leading digits. Grouped INT64_MIN takes 19
    // digits and 6 separators, 25 of the 26 places, while a minimum of 40 stops at 26.
    const IntCase cases[] = {
        {1234567, true, 0, 0, 32, u"1,234,567"},
        {123, true, 0, 0, 32, u"123"},
        {1000, true, 0, 0, 32, u"1,000"},
        {42, false, 0, 5, 32, u"00042"},
        {42, true, 0, 5, 32, u"00,042"},
        {0, false, 0, 0, 32, u"0"},
        {-5, false, 2, 0, 32, u"+5"},
        {5, false, 1, 0, 32, u"-5"},
        {-5, false, 0, 0, 32, u"-5"},
        {123456, false, 0, 0, 4, u"123"},
        {-123456, false, 0, 0, 4, u"-12"},
        {7, false, 2, 0, 2, u"+"},
        {7, false, 0, 0, 1, u""},
        {INT64_MIN, false, 0, 0, 32, u"-9223372036854775808"},
        {INT64_MIN, true, 0, 0, 32, u"-9,223,372,036,854,775,808"},
        {1, false, 0, 40, 64, u"00000000000000000000000001"}, // 26 places at most
    };
    for (const IntCase& c : cases)
    {
        char16_t buffer[64];
        FixedWideString s(buffer, c.capacity);
        s.SetInt(c.value, c.group, c.signMode, c.minimumDigits);
        EXPECT_EQ(Text(s), std::u16string(c.expected)) << c.value << " capacity " << c.capacity;
    }
}

struct FloatCase
{
    float value;
    int decimals;
    bool group;
    const char16_t* expected;
};

TEST(FixedWideString, SetFloatTruncatesWithoutRounding)
{
    // 1.999 scales to about 99.9 and prints 99; 0.05 scales to 5 and is padded to "05". For -0.5
    // the whole part is 0, so the sign has to come from the float code. Ten decimals go beyond the
    // power table and multiply its last entry once more.
    const FloatCase cases[] = {
        {-2.5f, 2, false, u"-2.50"},           {3.0f, 0, false, u"3"},
        {1.999f, 2, false, u"1.99"},           {0.05f, 2, false, u"0.05"},
        {1234.5f, 2, true, u"1,234.50"},       {-0.5f, 1, false, u"-0.5"},
        {12.25f, 10, false, u"12.2500000000"},
    };
    for (const FloatCase& c : cases)
    {
        FixedWideStringN<32> s;
        s.SetFloat(c.value, c.decimals, c.group, 0, 0);
        EXPECT_EQ(Text(s), std::u16string(c.expected)) << c.value;
    }

    FixedWideStringN<5> small;
    // "123." fills capacity 5, so the point stays without a digit behind it; at capacity 4 there
    // is no room for the point either.
    small.SetFloat(123.456f, 2, false, 0, 0);
    EXPECT_EQ(Text(small), u"123.");
    FixedWideStringN<4> tiny;
    tiny.SetFloat(123.456f, 2, false, 0, 0);
    EXPECT_EQ(Text(tiny), u"123");

    FixedWideStringN<32> huge;
    huge.SetFloat(std::numeric_limits<float>::quiet_NaN(), 2, false, 0, 0);
    EXPECT_EQ(Text(huge), u"0.00");
    huge.SetFloat(1e30f, 0, false, 0, 0);
    EXPECT_EQ(Text(huge), u"9223372036854775807");
}

TEST(FixedWideString, LanguageSeparators)
{
    Separators language(u'.', u',');
    FixedWideStringN<32> s;
    s.SetFloat(1234.5f, 2, true, 0, 0);
    EXPECT_EQ(Text(s), u"1.234,50");

    int32_t value = 0;
    int32_t first = 0;
    uint32_t used = 0;
    s.Assign(u"x 12.345 y");
    s.ParseNumber(value, first, used);
    EXPECT_EQ(value, 12345);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(used, 6u);
}

TEST(FixedWideString, AppendNumbersUseTheFormat)
{
    FixedWideStringN<32> s(u"n=");
    s.AppendInt(-1234);
    s << u" " << int64_t(5000000000) << u" " << 2.5f << u" " << uint8_t(200);
    EXPECT_EQ(Text(s), u"n=-1,234 5,000,000,000 2.50 200");

    NumberFormat format;
    format.groupDigits = 0;
    // The minimum applies to the digits of the whole part and leaves out the sign: 7.25 gives
    // "007.2" and -9 gives "-009".
    format.minimumDigits = 3;
    format.decimals = 1;
    s.Assign(u"");
    s.AppendFloat(7.25f, format);
    s.AppendInt64(-9, format);
    EXPECT_EQ(Text(s), u"007.2-009");
}

TEST(FixedWideString, CompareAndEquals)
{
    FixedWideStringN<8> a(u"Abc");
    EXPECT_EQ(a.Compare(u"Abc", false), 0);
    EXPECT_LT(a.Compare(u"abc", false), 0);
    EXPECT_EQ(a.Compare(u"aBC", true), 0);
    EXPECT_EQ(a.Compare(u"Ab", false), u'c');
    const char16_t high[] = {u'A', u'b', 0xFFFF, 0};
    // 0x63 - 0xFFFF keeps the low 16 bits 0x0064, so the result is 100 although 0xFFFF is the
    // larger unit.
    EXPECT_EQ(a.Compare(high, false), int(int16_t(uint16_t(u'c' - 0xFFFF))));
    FixedWideStringN<16> b(u"Abc");
    EXPECT_TRUE(a.Equals(b));
    EXPECT_TRUE(a.NotEquals(u"Abcd"));
}

TEST(FixedWideString, SubstringAndFieldGiveEmptyOutputForBadRanges)
{
    FixedWideStringN<16> s(u"red;green;blue");
    FixedWideStringN<4> out(u"old");
    s.Substring(out, 4, 5);
    EXPECT_EQ(Text(out), u"gre");
    // The text has 14 units: 10 + 5 runs past its end, and 15 starts past it even with a count of
    // 0. Starting from "old" shows that the output is emptied.
    for (auto range : {std::pair{-1, 2}, std::pair{0, -1}, std::pair{10, 5}, std::pair{15, 0}})
    {
        out.Assign(u"old");
        s.Substring(out, range.first, range.second);
        EXPECT_EQ(Text(out), u"") << range.first << "," << range.second;
    }

    FixedWideStringN<8> appended(u"ab");
    EXPECT_EQ(s.AppendSubstringTo(appended, 0, 3), 5u);
    EXPECT_EQ(Text(appended), u"abred");
    // An invalid range returns the length of s, 14, and appends nothing.
    EXPECT_EQ(s.AppendSubstringTo(appended, 4, 20), 14u);
    EXPECT_EQ(Text(appended), u"abred");
    EXPECT_EQ(s.AppendSubstringTo(appended, 10, 4), 9u); // counted in full, cut to the room
    EXPECT_EQ(Text(appended), u"abredbl");

    FixedWideStringN<16> field;
    EXPECT_TRUE(s.Field(1, u';', field));
    EXPECT_EQ(Text(field), u"green");
    EXPECT_TRUE(s.Field(2, u';', field));
    EXPECT_EQ(Text(field), u"blue");
    EXPECT_FALSE(s.Field(3, u';', field));
    EXPECT_EQ(Text(field), u"");
}

TEST(FixedWideString, Narrowings)
{
    const char16_t units[] = {u'o', 0x00FC, u'k', 0x4E2D, 0};
    FixedWideStringN<8> s(units);
    FixedStringN<4> fixed;
    EXPECT_STREQ(s.ToFixedString(fixed), "o?k");
    char narrow[8];
    // Both units above 127 turn into question marks; ToFixedString above stops after three
    // characters because of its capacity of 4.
    EXPECT_STREQ(s.ToNarrow(narrow, 8), "o?k?");
    char utf8[16];
    s.ToUtf8(utf8, sizeof utf8);
    EXPECT_STREQ(utf8, "o\xC3\xBCk\xE4\xB8\xAD");
}

TEST(FixedWideString, ParseNumber)
{
    struct Case
    {
        const char16_t* text;
        int32_t value;
        int32_t first;
        uint32_t used;
    };
    // "7," uses 2 units because a separator after a digit is consumed even at the end; in
    // "ab12,,3" the second comma stops the parse.
    const Case cases[] = {
        {u"abc", 0, -1, 0},     {u"", 0, -1, 0},  {u"1,234,567 m", 1234567, 0, 9},
        {u"ab12,,3", 12, 2, 3}, {u"7,", 7, 0, 2}, {u"0042x", 42, 0, 4},
    };
    for (const Case& c : cases)
    {
        FixedWideStringN<32> s(c.text);
        // None of these starting values appears in a row, so an output left unwritten fails.
        int32_t value = -7;
        int32_t first = -7;
        uint32_t used = 99;
        s.ParseNumber(value, first, used);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(used, c.used);
    }
}

TEST(FixedWideString, AllocateCopyAndRelease)
{
    TestAllocator allocator;
    FixedWideString s;
    // ASSERT leaves the test on failure, since Text would then read through a null pointer.
    ASSERT_TRUE(s.AllocateCopy(u"hello", allocator));
    EXPECT_EQ(s.GetCapacity(), 6u);
    EXPECT_EQ(allocator.lastSize, 12u);
    EXPECT_EQ(allocator.lastAlignment, 4u);
    EXPECT_EQ(Text(s), u"hello");
    s.Release(allocator);
    EXPECT_EQ(s.GetText(), nullptr);
    EXPECT_EQ(s.GetCapacity(), 0u);
    EXPECT_EQ(allocator.freedSize, 12u);

    // The Release before this call keeps live balanced, because AllocateCopy does not free a block
    // it replaces.
    ASSERT_TRUE(s.AllocateCopy("a\xE2\x82\xAC", allocator));
    EXPECT_EQ(s.GetCapacity(), 3u);
    EXPECT_EQ(Text(s), (std::u16string{u'a', 0x20AC}));
    s.Release(allocator);
    EXPECT_EQ(allocator.live, 0);

    allocator.fail = true;
    EXPECT_FALSE(s.AllocateCopy(u"x", allocator));
    EXPECT_EQ(s.GetText(), nullptr);
    // A bufferless string ignores writes and reads as empty.
    s.AppendText(u"x");
    s.SetInt(5, false, 0, 0);
    EXPECT_EQ(s.GetLength(), 0u);
    s.Release(allocator);
}

TEST(FixedWideString, FindNumberTakesTheFirstDigitRun)
{
    struct Case
    {
        const char16_t* text;
        bool found;
        int32_t value, start, length;
    };
    // "1,250" counts its comma in the length of 5. "12, 3" leaves its comma out because a space
    // follows. "-7" starts at the digit, and the overlong row is held at 0x7FFFFFFF with all 11
    // digits counted.
    const Case cases[] = {{u"Score 1,250 pts", true, 1250, 6, 5}, {u"x42y7", true, 42, 1, 2},
                          {u"1.5.6", true, 15, 0, 3},           {u"12, 3", true, 12, 0, 2},
                          {u"none", false, 0, -1, 0},           {u"", false, 0, -1, 0},
                          {u"99999999999", true, 0x7FFFFFFF, 0, 11}, {u"-7", true, 7, 1, 1}};
    for (const Case& c : cases)
    {
        char16_t buffer[32];
        FixedWideString s(buffer, 32);
        s.Assign(c.text);
        int32_t value = -5, start = 9, length = 9;
        EXPECT_EQ(s.FindNumber(value, start, length), c.found);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(length, c.length);
    }
}
