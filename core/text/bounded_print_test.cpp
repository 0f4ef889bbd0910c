/*
 * Checks the bounded print functions in two ways: against fixed texts, and against snprintf over
 * many values and formats. The fixed cases pin down cutting, return values and I64 sizes, which
 * snprintf alone doesn't define. Formatted and Printed run the same call through both sides, so a
 * difference in digits, rounding, padding or sign shows up as unequal strings.
 */
#include "core/text/bounded_print.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

TEST(FormatToBuffer, FitsCutsAndExactFills)
{
    char buffer[8];
    EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(buffer, "12-ab");

    // Seven characters fit with their terminator.
    EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%s", "1234567"), 7);
    EXPECT_STREQ(buffer, "1234567");
    // Exactly size characters: the text ends one character early.
    EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%s", "12345678"), 7);
    EXPECT_STREQ(buffer, "1234567");
    EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%s", "123456789abc"), 7);
    EXPECT_STREQ(buffer, "1234567");

    // A size of 1 has room for the terminator alone.
    EXPECT_EQ(FormatToBuffer(buffer, 1, "abc"), 0);
    EXPECT_STREQ(buffer, "");

    // The fill value shows that a size of 0 leaves the buffer untouched.
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(FormatToBuffer(buffer, 0, "abc"), 0); // nothing to write into
    EXPECT_EQ(buffer[0], 'z');
    EXPECT_EQ(FormatToBuffer(nullptr, 8, "abc"), 0);
}

TEST(FormatToBuffer, I64SizesBecomeLongLong)
{
    char buffer[64];
    // The length is 20 + 1 + 12 + 1 + 5 for the numbers and spaces, plus 4 for the literal "%I64",
    // which must not be rewritten: 43.
    EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%I64d %I64X %5I64u%%I64", INT64_MIN,
                             uint64_t(0xABCDEF012345ull), uint64_t(7)),
              43);
    EXPECT_STREQ(buffer, "-9223372036854775808 ABCDEF012345     7%I64");
}

TEST(PlatformBoundedPrint, ReportsMinusOneWhenCut)
{
    // Holds the largest count used here, 3, plus the terminator.
    char buffer[4];
    auto print = [&](size_t count, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int result = PlatformBoundedPrintV(buffer, count, format, args);
        va_end(args);
        return result;
    };
    EXPECT_EQ(print(3, "%d", 123), 3);
    EXPECT_STREQ(buffer, "123");
    EXPECT_EQ(print(3, "%d", 1234), -1);
    EXPECT_STREQ(buffer, "123");
    // An empty text fits in count 0, so the result is its length and not -1.
    EXPECT_EQ(print(0, "%s", ""), 0);
}

namespace
{
// FormatToBuffer into a roomy buffer, as a string.
template <typename... Args> std::string Formatted(const char* format, Args... args)
{
    char buffer[256];
    const int length = FormatToBuffer(buffer, sizeof buffer, format, args...);
    // Every formatted case thus also checks that the returned length matches the text in the
    // buffer.
    EXPECT_EQ(length, int(std::strlen(buffer))) << format;
    return buffer;
}

// The C library's own text for the same call.
template <typename... Args> std::string Printed(const char* format, Args... args)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}
} // namespace

TEST(FormatToBuffer, ConversionsPrintAsTheCLibraryDoes)
{
    // Texts copied from the C library's output for the same calls.
    EXPECT_EQ(Formatted("%d|%i|%u", -42, 7, 4000000000u), "-42|7|4000000000");
    EXPECT_EQ(Formatted("%5d|%-5d|%05d|%+d|% d", 42, 42, -42, 42, 42), "   42|42   |-0042|+42| 42");
    // Zero with precision 0 prints nothing, which leaves the two bars side by side.
    EXPECT_EQ(Formatted("%.3d|%.0d|%8.3d|%-+6d", 7, 0, -5, 9), "007||    -005|+9    ");
    // "%#x" is not printed by the quick path, so this whole format goes through the C library.
    EXPECT_EQ(Formatted("%x|%X|%#x|%o|%08X", 0xbeefu, 0xbeefu, 255u, 8u, 0xabcu), "beef|BEEF|0xff|10|00000ABC");
    // The short sizes keep the low bits: 300 - 256 is 44 and 70000 - 65536 is 4464.
    EXPECT_EQ(Formatted("%hhd|%hd|%ld|%lld|%zu", 300, 70000, -1L, -9000000000LL, size_t(12)),
              "44|4464|-1|-9000000000|12");
    EXPECT_EQ(Formatted("%c|%3c|%-3c|", 'a', 'b', 'c'), "a|  b|c  |");
    EXPECT_EQ(Formatted("%s|%5s|%-5s|%.2s|%*s|%-*s|", "abc", "ab", "ab", "abcdef", 4, "x", 3, "y"),
              "abc|   ab|ab   |ab|   x|y  |");
    // Reals round the exact binary value, halves to even.
    EXPECT_EQ(Formatted("%f|%.2f|%.0f|%.0f|%.0f|%.2f", 1.5, 0.125, 0.5, 1.5, 2.5, 0.375), "1.500000|0.12|0|2|2|0.38");
    EXPECT_EQ(Formatted("%.2f|%8.3f|%-8.1f|%08.2f|%+.1f|% .1f", -0.001, 3.14159, 2.25, -3.5, 1.0, 1.0),
              "-0.00|   3.142|2.2     |-0003.50|+1.0| 1.0");
    EXPECT_EQ(Formatted("%.2f|%.1f|%.3f|%f", 1234.5678, 0.05, 1e-7, 123456789.125), "1234.57|0.1|0.000|123456789.125000");
    EXPECT_EQ(Formatted("%.6f|%.15f|%.0f", 1.0 / 3.0, 0.1, 1e15), "0.333333|0.100000000000000|1000000000000000");
    // 9.995 has no exact binary form and is stored slightly below, so it gives 9.99, while 99.95
    // is stored slightly above and carries up to 100.0.
    EXPECT_EQ(Formatted("%.*f|%*.*f|%%|%5.1f%%", 3, 2.0005, 7, 2, 9.995, 99.95), "2.001|   9.99|%|100.0%");
    EXPECT_EQ(Formatted("%e|%g|%p|%.3e", 1500.0, 0.5, reinterpret_cast<void*>(0x1234), 1e-300),
              "1.500000e+03|0.5|0x1234|1.000e-300");
    EXPECT_EQ(Formatted("%s|%.3s|%5.1s|", static_cast<const char*>(nullptr), "", "xyz"), "(null)||    x|");
}

TEST(FormatToBuffer, MatchesTheCLibraryAcrossValues)
{
    // A spread of reals: halves and quarters that tie, values near powers of ten, large and tiny
    // magnitudes, both signs.
    std::vector<double> reals = {0.0, -0.0, 0.5, 1.5, 2.5, 0.125, 0.375, 0.045, 9.995, 99.5, 1e-5, 1e-320,
                                 4503599627370495.5, 9007199254740993.0, 1e300, -1e22, 123456.789};
    // A fixed start value and unsigned wrap-around give the same sequence on every run, so a
    // failure can be repeated.
    uint64_t bits = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 2000; ++i)
    {
        bits = bits * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits fill a double exactly and give a value from 0 up to but not including 1.
        const double unit = double(bits >> 11) / double(1ull << 53);
        // Powers of ten from -6 to 12.
        const int scale = int(bits % 19) - 6;
        double value = unit;
        for (int k = 0; k < scale; ++k)
            value *= 10;
        for (int k = 0; k > scale; --k)
            value /= 10;
        reals.push_back((bits & 1) ? -value : value);
        reals.push_back(double(int64_t(bits >> 40)) / 64.0); // exact binary fractions, many ties
    }
    // 1e300 needs more than 255 characters, so there both sides are cut at the same place.
    const char* realFormats[] = {"%f", "%.0f", "%.1f", "%.2f", "%.3f", "%.9f", "%.17f", "%12.4f", "%-12.2f|", "%+08.3f"};
    for (double v : reals)
        for (const char* f : realFormats)
            ASSERT_EQ(Formatted(f, v), Printed(f, v)) << f << ' ' << v;

    const int64_t integers[] = {0, 1, -1, 9, 10, -10, 99999, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN, 0x7F, 0x80};
    for (int64_t v : integers)
    {
        // Only the low 32 bits remain: INT64_MAX becomes -1 and INT64_MIN becomes 0.
        const int narrow = int(v);
        for (const char* f : {"%d", "%5d", "%-6i|", "%06d", "%+d", "% d", "%.4d", "%x", "%08X", "%o", "%u", "%hd",
                              "%hhu"})
            ASSERT_EQ(Formatted(f, narrow), Printed(f, narrow)) << f << ' ' << narrow;
        for (const char* f : {"%lld", "%20lld", "%llx", "%llu", "%-+21lld|", "%zd", "%ld"})
            ASSERT_EQ(Formatted(f, (long long)v), Printed(f, (long long)v)) << f << ' ' << v;
        // The expected text uses "%lld" because I64 is not a standard size.
        ASSERT_EQ(Formatted("%I64d", v), Printed("%lld", (long long)v));
    }
}

TEST(FormatToBuffer, CutsLongConversionsAtTheBuffer)
{
    // Every size from 0 to beyond the text: the cut text and the result follow the one rule.
    const char* format = "%s=%08.3f/%-6d|%x";
    char expected[128];
    // The uncut length is 26. At size 10, for example, 9 characters remain: "speed=-01".
    const int full = std::snprintf(expected, sizeof expected, format, "speed", -12.3456, 42, 0xfeedu);
    for (size_t size = 1; size < sizeof expected; ++size)
    {
        char buffer[128];
        std::memset(buffer, '#', sizeof buffer);
        const int result = FormatToBuffer(buffer, size, format, "speed", -12.3456, 42, 0xfeedu);
        const size_t kept = size_t(full) < size - 1 ? size_t(full) : size - 1;
        EXPECT_EQ(result, int(kept)) << size;
        EXPECT_EQ(std::string(buffer), std::string(expected, kept)) << size;
        // The size stops at 127, so this index is still inside the 128 characters.
        EXPECT_EQ(buffer[size], '#') << size; // nothing beyond the buffer
    }
}
