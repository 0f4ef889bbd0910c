#include "core/text/bounded_print.h"

#include <cstring>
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

    EXPECT_EQ(FormatToBuffer(buffer, 1, "abc"), 0);
    EXPECT_STREQ(buffer, "");

    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(FormatToBuffer(buffer, 0, "abc"), 0); // nothing to write into
    EXPECT_EQ(buffer[0], 'z');
    EXPECT_EQ(FormatToBuffer(nullptr, 8, "abc"), 0);
}

TEST(FormatToBuffer, I64SizesBecomeLongLong)
{
    char buffer[64];
    EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%I64d %I64X %5I64u%%I64", INT64_MIN,
                             uint64_t(0xABCDEF012345ull), uint64_t(7)),
              43);
    EXPECT_STREQ(buffer, "-9223372036854775808 ABCDEF012345     7%I64");
}

TEST(PlatformBoundedPrint, ReportsMinusOneWhenCut)
{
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
    EXPECT_EQ(print(0, "%s", ""), 0);
}
