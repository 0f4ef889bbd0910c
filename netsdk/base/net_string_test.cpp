/*
 * Pins down the exact text and return value of the formatters, copies, comparisons and search,
 * mostly at their limits. Format and FormatInto turn a variable argument list into the va_list
 * that NetVsnPrintf takes; the first uses a roomy buffer and also checks the returned length, the
 * second lets a test choose the size. Buffers are often filled with Z beforehand, so a missing
 * terminator or a stray write does not go unnoticed behind zeros.
 */
#include "netsdk/base/net_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
std::string Format(const char* format, ...)
{
    char buffer[128];
    std::memset(buffer, 'Z', sizeof buffer);
    va_list args;
    va_start(args, format);
    const int32_t length = NetVsnPrintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The reported length must agree with the terminator in every use of this helper.
    EXPECT_EQ(length, int32_t(std::strlen(buffer))) << format;
    return buffer;
}

int32_t FormatInto(char* buffer, int32_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32_t length = NetVsnPrintf(buffer, size, format, args);
    va_end(args);
    return length;
}

TEST(NetVsnPrintf, NetworkConversions)
{
    EXPECT_EQ(Format("%a", 0xC0A80101u), "192.168.1.1");
    EXPECT_EQ(Format("[%a]", 0x0A00FF05u), "[10.0.255.5]");
    EXPECT_EQ(Format("%C", 0x61626364u), "abcd");
    EXPECT_EQ(Format("%C", 0x41000042u), "A**B");
    // The bytes sit on both sides of each limit: 0x7F and 0x1F become stars, while 0x20 and 0x7E
    // are printed as they are.
    EXPECT_EQ(Format("%C", 0x7F1F207Eu), "** ~");
    // The address has 9 characters, so a width of 12 puts 3 spaces in front.
    EXPECT_EQ(Format("%12a|", 0x7F000001u), "   127.0.0.1|");
}

TEST(NetVsnPrintf, IntegersFlagsWidthsAndLengths)
{
    struct Case
    {
        std::string got;
        const char* expected;
    };
    // Each row calls Format while the table is built, so a mismatch in length is reported before
    // the texts are compared. The rows include the smallest 32-bit and 64-bit values, whose
    // negation would overflow, and arguments too wide for their h or hh modifier.
    const Case cases[] = {
        {Format("%d %i %d", 42, -42, 0), "42 -42 0"},
        {Format("%+d %+d", 7, -7), "+7 -7"},
        {Format("%5d|%-5d|%05d", 42, 42, 42), "   42|42   |00042"},
        {Format("%6d|%06d|%-6d|", -42, -42, -42), "   -42|-00042|-42   |"},
        {Format("%x %X %o %u", 0xBEEFu, 0xBEEFu, 8u, 4294967295u), "beef BEEF 10 4294967295"},
        {Format("%#x", 255u), "ff"},
        {Format("%*d|", 6, 42), "    42|"},
        {Format("%.3d|%8.2d|", 42, 42), "42|      42|"},
        {Format("%9.*d|", 3, 42), " 42|"},
        {Format("%ld", 1099511627776L), "1099511627776"},
        {Format("%lld %llu", -1LL, 18446744073709551615ULL), "-1 18446744073709551615"},
        {Format("%hd %hhd %hhu", 0x18000, 0x1FF, 0x1FF), "-32768 -1 255"},
        {Format("%zu %jd %td", size_t(1) << 33, intmax_t(-9), ptrdiff_t(-3)), "8589934592 -9 -3"},
        {Format("%d", int32_t(0x80000000u)), "-2147483648"},
        {Format("%lld", static_cast<long long>(0x8000000000000000ull)), "-9223372036854775808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(NetVsnPrintf, TextsPointersAndTheRest)
{
    EXPECT_EQ(Format("<%s|%8s|%-4s>", "ab", "right", "l"), "<ab|   right|l   >");
    EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "(null)");
    EXPECT_EQ(Format("%c%c", 'o', 'k'), "ok");
    EXPECT_EQ(Format("%p", static_cast<void*>(nullptr)), "(null)");
    EXPECT_EQ(Format("%p", reinterpret_cast<void*>(uintptr_t(0x1234))), "$0000000000001234");
    EXPECT_EQ(Format("%p", reinterpret_cast<void*>(uintptr_t(0x7FABCDEF01234567ull))), "$7fabcdef01234567");
    // Floating point is not printed, but its argument is taken.
    EXPECT_EQ(Format("%f|%e|%G|%d", 1.5, 2.5, 3.5, 9), "(unsupported)|(unsupported)|(unsupported)|9");
    // The unknown %q takes no argument, so the 5 still belongs to the %d after it.
    EXPECT_EQ(Format("100%% %q%d", 5), "100% 5");
    EXPECT_EQ(Format("tail%"), "tail");
}

TEST(NetVsnPrintf, CountConversionTakesItsArgumentAndWritesNothing)
{
    int32_t count = 77;
    EXPECT_EQ(Format("ab%ncd%d", &count, 5), "abcd5");
    EXPECT_EQ(count, 77);
}

TEST(NetVsnPrintf, OutputThatReachesTheSizeEmptiesTheBuffer)
{
    char buffer[6];
    std::memset(buffer, 'Z', sizeof buffer);
    // Five characters and the terminator fill the six bytes exactly; one character more empties
    // the buffer.
    EXPECT_EQ(FormatInto(buffer, 6, "%s", "12345"), 5);
    EXPECT_STREQ(buffer, "12345");
    EXPECT_EQ(FormatInto(buffer, 6, "%s", "123456"), 0);
    EXPECT_STREQ(buffer, "");
    // Here the padding alone reaches the size, before the digit is written.
    EXPECT_EQ(FormatInto(buffer, 6, "%40d", 1), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(FormatInto(buffer, 6, "%a", 0xC0A80101u), 0);
    buffer[0] = 'Q';
    EXPECT_EQ(FormatInto(buffer, 0, "x"), 0);
    // A size of zero leaves no room even for a terminator, so the buffer must stay untouched.
    EXPECT_EQ(buffer[0], 'Q');
}

TEST(NetSnzPrintf, ATextThatDoesNotFitLeavesNothing)
{
    char buffer[8];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(NetSnzPrintf(buffer, 8, "%s", "123456789"), 0);
    EXPECT_STREQ(buffer, "");
    // Eight characters need nine bytes with the terminator, so this just fails, while the seven of
    // the next call just fit.
    EXPECT_EQ(NetSnzPrintf(buffer, 8, "%s", "12345678"), 0);
    EXPECT_EQ(NetSnzPrintf(buffer, 8, "%d-%s", 12, "abcd"), 7);
    EXPECT_STREQ(buffer, "12-abcd");
    buffer[0] = 'Q';
    EXPECT_EQ(NetSnzPrintf(buffer, 0, "%d", 1), 0);
    EXPECT_EQ(buffer[0], 'Q');
}

TEST(NetStrCopy, BoundedCopiesAndAppends)
{
    // Twice as large as the size passed in, so the fifth byte can show a write past the limit.
    char small[4 + 4];
    std::memset(small, 'Z', sizeof small);
    EXPECT_EQ(NetStrNzCpy(small, "0123456789", 4), small);
    // Compares all four bytes, the terminator included, which a comparison of C strings would not
    // do.
    EXPECT_EQ(std::string(small, 4), std::string("012\0", 4));
    EXPECT_EQ(small[4], 'Z');

    char padded[8];
    std::memset(padded, 'Z', sizeof padded);
    NetStrNzCpy(padded, "ab", 8);
    // Everything behind the text must be zero as well, not just the first byte after it.
    EXPECT_EQ(std::string(padded, 8), std::string("ab\0\0\0\0\0\0", 8));

    char sub[8];
    EXPECT_EQ(NetStrSubzCpy(sub, 8, "abcdef", 3), 3);
    EXPECT_STREQ(sub, "abc");
    // The size is the tighter limit here and the count in the call before; three characters remain
    // either way.
    EXPECT_EQ(NetStrSubzCpy(sub, 4, "abcdef", 10), 3);
    EXPECT_STREQ(sub, "abc");
    EXPECT_EQ(NetStrSubzCpy(sub, 8, "ab", 10), 2);
    EXPECT_STREQ(sub, "ab");

    char full[6] = "abcde";
    // No room is left, so the text stays as it is and its own length comes back.
    EXPECT_EQ(NetStrNzCat(full, "xyz", 6), 5);
    EXPECT_STREQ(full, "abcde");
    char room[8] = "ab";
    EXPECT_EQ(NetStrNzCat(room, "cdefghij", 8), 7);
    EXPECT_STREQ(room, "abcdefg");
    char part[8] = "ab";
    EXPECT_EQ(NetStrSubzCat(part, 8, "cdef", 2), 4);
    EXPECT_STREQ(part, "abcd");
}

TEST(NetStrCompare, FoldsOnlyAsciiLetters)
{
    struct Case
    {
        const char* a;
        const char* b;
        int32_t result;
    };
    // The results are exact differences of folded characters, so a function that returned just -1,
    // 0 or 1 would fail some rows.
    const Case cases[] = {
        {"Content-Length", "content-length", 0},
        {"abc", "abd", -1},
        {"Hello", "help", 'l' - 'p'},
        {"abc", "ab", 'c'},
        {"\xC9", "\xE9", 0xC9 - 0xE9}, // outside A-Z nothing folds
        {"[", "{", '[' - '{'},
        {"", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetStrICmp(c.a, c.b), c.result) << c.a << " / " << c.b;
    EXPECT_EQ(NetStrNICmp("ABCx", "abcy", 3), 0);
    EXPECT_EQ(NetStrNICmp("ABCx", "abcy", 4), 'x' - 'y');
    EXPECT_EQ(NetStrNICmp("a", "b", 0), 0);
    // Both texts end long before the count of 10, and the comparison must stop at their
    // terminators.
    EXPECT_EQ(NetStrNICmp("ab", "AB", 10), 0);
}

TEST(NetStrIStr, FindsThePatternWhateverItsCase)
{
    const char* text = "X-Header: Content-LENGTH: 5";
    // The prefix with its colon and space is 10 characters long.
    EXPECT_EQ(NetStrIStr(text, "content-length"), text + 10);
    EXPECT_EQ(NetStrIStr(text, "x-h"), text);
    // The colon at index 8 matches two characters and then meets a C, so the search has to go on
    // to the one at 24.
    EXPECT_EQ(NetStrIStr(text, ": 5"), text + 24);
    // The text runs out after a partial match, which must not count as a hit.
    EXPECT_EQ(NetStrIStr(text, ": 55"), nullptr);
    EXPECT_EQ(NetStrIStr(text, ""), nullptr);
    EXPECT_EQ(NetStrIStr("", "a"), nullptr);
    EXPECT_EQ(NetStrIStr(nullptr, "a"), nullptr);
    EXPECT_EQ(NetStrIStr(text, nullptr), nullptr);
}
} // namespace
