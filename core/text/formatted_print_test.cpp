/*
 * Pins down the exact text, return value and parsed number that the conversion and formatting
 * functions give for chosen inputs, in their 8-bit and 16-bit forms. The real-number tests print
 * through small helpers that turn a local buffer into a std::string, so results compare by
 * content. The formatter tests reuse one buffer and check the stored text together with the
 * returned count, since a cut output leaves valid text but returns -1. Many expected strings
 * differ from what the C library's printf would give, so they can't be checked against it.
 */
#include "core/text/formatted_print.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace
{
// The string is built from the returned pointer while the buffer is still alive, so the function
// under test must return the start of its text. The array leaves room for the '?' form, which
// grows with the precision.
std::string Fixed(double value, int precision)
{
    char buffer[160];
    return FloatToFixed(buffer, value, precision);
}

std::string Exponent(double value, int precision)
{
    char buffer[160];
    return FloatToExponent(buffer, value, precision, false);
}

std::string General(double value, int precision)
{
    char buffer[160];
    return FloatToGeneral(buffer, value, precision, false);
}

// Keeps the low byte of each unit, so it suits ASCII results only. A char16_t pointer converts to
// the parameter by reading up to its terminator.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t unit : text)
        out += char(unit);
    return out;
}
} // namespace

TEST(NumberToText, Integers)
{
    char buffer[72];
    EXPECT_STREQ(IntToString(INT32_MIN, buffer, 10), "-2147483648");
    EXPECT_STREQ(IntToString(0, buffer, 10), "0");
    // Outside base 10 the value is read as unsigned: -7 becomes 2^32 - 7, whose low bits are 1001.
    EXPECT_STREQ(IntToString(-7, buffer, 2), "11111111111111111111111111111001");
    EXPECT_STREQ(IntToString(255, buffer, 16), "??"); // '0' + 15, twice
    EXPECT_STREQ(IntToString(5, buffer, 1), "");
    EXPECT_STREQ(Int64ToString(INT64_MIN, buffer, 10, false), "-9223372036854775808");
    EXPECT_STREQ(Int64ToString(-1, buffer, 10, true), "18446744073709551615");
    // The sign is dropped here even without the unsigned flag. -8 is 2^64 - 8: its lowest octal
    // digit is 0, and the leading 1 is the 64th bit left over after 21 groups of three.
    EXPECT_STREQ(Int64ToString(-8, buffer, 8, false), "1777777777777777777770");
    EXPECT_STREQ(HexToString(0xBEEF, buffer, true), "beef");
    EXPECT_STREQ(HexToString(0, buffer, false), "0");
    EXPECT_STREQ(Hex64ToString(0xABCDEF0123456789ull, buffer, false), "ABCDEF0123456789");

    char16_t wide[24];
    EXPECT_EQ(std::u16string(IntToString(-42, wide, 10)), u"-42");
    EXPECT_EQ(std::u16string(Hex64ToString(0x1Full, wide, true)), u"1f");
}

TEST(TextToNumber, SkipsToTheFirstNumber)
{
    EXPECT_EQ(ParseInt32("abc-12x"), -12);
    EXPECT_EQ(ParseInt32("x5"), 5);
    EXPECT_EQ(ParseInt32("none"), 0);
    EXPECT_EQ(ParseInt32("-"), 0);
    EXPECT_EQ(ParseInt32(u"  77 "), 77);
    // The magnitude is one more than INT64_MAX, so it does not fit a positive int64_t before the
    // sign is applied.
    EXPECT_EQ(ParseInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(ParseInt32("4294967297"), 1); // cut to 32 bits

    EXPECT_EQ(ParseHex("0x1F"), 0u); // the '0' is a digit and the 'x' ends the number
    EXPECT_EQ(ParseHex("#1F"), 0x1Fu);
    EXPECT_EQ(ParseHex("zz-1F"), 0u);
    // 'g' and the space are not hex digits, so they are skipped; in the line above, the '-' ends
    // the search before its digits are reached.
    EXPECT_EQ(ParseHex("gg ff"), 0xFFu);
    EXPECT_EQ(ParseHex(u"Cafe!"), 0xCAFEu);
}

TEST(TextToNumber, Reals)
{
    EXPECT_FLOAT_EQ(ParseFloat("-1.25e2"), -125.0f);
    EXPECT_FLOAT_EQ(ParseFloat("3.5e+2"), 3.5f);
    EXPECT_FLOAT_EQ(ParseFloat("1e+3"), 1.0f);
    EXPECT_FLOAT_EQ(ParseFloat("x .5"), 0.5f);
    EXPECT_FLOAT_EQ(ParseFloat("2e-2"), 0.02f);
    EXPECT_FLOAT_EQ(ParseFloat("1e5"), 100000.0f);
    EXPECT_FLOAT_EQ(ParseFloat(u"12.5"), 12.5f);
    // These exponents do not fit in 32 bits. They must still end at infinity and 0; a wrapped
    // exponent could give some ordinary number instead.
    EXPECT_TRUE(std::isinf(ParseFloat("1e99999999999999")));
    EXPECT_EQ(ParseFloat("1e-99999999999999"), 0.0f);
    EXPECT_EQ(ParseFloat("abc"), 0.0f);
}

TEST(RealToText, FixedNotation)
{
    EXPECT_EQ(Fixed(3.14159, 2), "3.14");
    EXPECT_EQ(Fixed(2.675, 0), "3");
    // A following digit of 5 rounds up, so halves do not go to the even neighbour: 0.5 gives 1
    // here, and 2.5 gives 3 in the formatter test below.
    EXPECT_EQ(Fixed(0.5, 0), "1");
    EXPECT_EQ(Fixed(-1.5, 3), "-1.500");
    EXPECT_EQ(Fixed(0.0012, 2), "0.00");
    EXPECT_EQ(Fixed(0.0, 6), "0.000000");
    // The carry runs through all the nines and adds an integer digit, so the text is one character
    // longer than the input's digit count suggests.
    EXPECT_EQ(Fixed(9.9999, 2), "10.00");
    EXPECT_EQ(Fixed(1e20, 1), "100000000000000000000.0");
    EXPECT_EQ(Fixed(1e44, 0), "100000000000000008821361405306422640701865984");
    // The double nearest to 1e45 lies just below it, which keeps it at 45 digits; 1e46 is over the
    // limit.
    EXPECT_EQ(Fixed(1e45, 0), "999999999999999929757289024535551219930759168"); // 45 digits
    EXPECT_EQ(Fixed(1e46, 0), "?");
    // The limit counts fraction digits too: 41 integer digits and 6 fraction digits make 47. The
    // '.' keeps its place among the '?' characters.
    EXPECT_EQ(Fixed(1e40, 6), "?.??????");
    EXPECT_EQ(Fixed(std::numeric_limits<double>::quiet_NaN(), 2), "#NAN");
    // 1.7e308 is finite but above 2^1023 (about 8.99e307), so it gets the same text as a NaN.
    // Infinities take the '?' form instead and keep their sign.
    EXPECT_EQ(Fixed(1.7e308, 2), "#NAN"); // the top binade
    EXPECT_EQ(Fixed(std::numeric_limits<double>::infinity(), 2), "?.??");
    EXPECT_EQ(Fixed(-std::numeric_limits<double>::infinity(), 0), "-?");
}

TEST(RealToText, ExponentAndGeneralNotation)
{
    int exponent = 0;
    // The mantissa keeps the sign of the value, so only its magnitude lies in [1, 10): -1500 is
    // -1.5 with exponent 3.
    EXPECT_DOUBLE_EQ(NormaliseDecimal(-1500.0, exponent), -1.5);
    EXPECT_EQ(exponent, 3);
    EXPECT_EQ(NormaliseDecimal(0.0, exponent), 0.0);
    EXPECT_EQ(exponent, 0);
    EXPECT_EQ(NormaliseDecimal(std::numeric_limits<double>::infinity(), exponent), 0.0);
    EXPECT_EQ(exponent, 999);

    EXPECT_EQ(Exponent(1500.0, 6), "1.500000e3");
    EXPECT_EQ(Exponent(0.00002, 6), "2.000000e-5");
    EXPECT_EQ(Exponent(1.0, 2), "1.00e0");
    EXPECT_EQ(Exponent(-2.5e-300, 1), "-2.5e-300");
    EXPECT_EQ(Exponent(std::numeric_limits<double>::quiet_NaN(), 3), "0.000e??");
    char upper[32];
    EXPECT_STREQ(FloatToExponent(upper, 12345.0, 2, true), "1.23E4");

    // The exponent 6 is above precision - 1 = 5, so the exponent form is used. Precision counts
    // fraction digits there, which leaves seven significant digits, one more than C's %g.
    EXPECT_EQ(General(1234567.0, 6), "1.234567e6");
    EXPECT_EQ(General(0.5, 6), "0.5");
    EXPECT_EQ(General(100.0, 6), "100");
    EXPECT_EQ(General(0.0001, 6), "0.0001");
    // The exponent is -5, just below the fixed range; 0.0001 above has -4 and stays fixed.
    EXPECT_EQ(General(0.00001234, 6), "1.234e-5");
    EXPECT_EQ(General(0.0, 6), "0");
    EXPECT_EQ(General(0.25, 0), "0"); // precision 0 keeps its one digit
    // Precision 0: the fixed form of a small value keeps its one digit, and a mantissa that
    // rounds up to ten moves the exponent on instead of printing two integer digits.
    EXPECT_EQ(General(0.01, 0), "0");
    EXPECT_EQ(General(9.6, 0), "1e1");
    EXPECT_EQ(General(96.0, 0), "1e2");
    EXPECT_EQ(General(-9.6, 0), "-1e1");
    // The mantissa 9.9999996 rounds to 10.000000 at six fraction digits, so it becomes 1 and the
    // exponent goes from 6 to 7.
    EXPECT_EQ(General(9999999.6, 6), "1e7");

    char16_t wide[32];
    EXPECT_EQ(Narrow(FloatToGeneral(wide, 2.5, 6, false)), "2.5");
}

struct FormatCase
{
    const char* expected;
    int result;
};

TEST(Formatter, Conversions)
{
    char buffer[64];
    // The formatter call is an argument of check, so the buffer is filled before the body reads
    // it. It fits only outputs that were not cut, because the result must equal the text length.
    auto check = [&](int result, const char* expected)
    {
        EXPECT_STREQ(buffer, expected);
        EXPECT_EQ(result, int(std::strlen(expected)));
    };
    // Zero padding goes between the sign and the digits, and the sign counts towards the width.
    check(StrFormatN(buffer, 64, "%05d", -42), "-0042");
    check(StrFormatN(buffer, 64, "%-4s|", "ab"), "ab  |");
    // Pointers print in upper case with at least eight digits; larger values take as many as they
    // need.
    check(StrFormatN(buffer, 64, "%p", reinterpret_cast<void*>(0x1234)), "00001234");
    check(StrFormatN(buffer, 64, "%p", reinterpret_cast<void*>(0x123456789AULL)), "123456789A");
    check(StrFormatN(buffer, 64, "%I64d", INT64_MIN), "-9223372036854775808");
    check(StrFormatN(buffer, 64, "%I64x|%X", 0xFFFFFFFFFull, 0xABu), "fffffffff|AB");
    check(StrFormatN(buffer, 64, "%u %o %i", 4294967295u, 8u, -3), "4294967295 10 -3");
    check(StrFormatN(buffer, 64, "%c%c", 'o', 'k'), "ok");
    check(StrFormatN(buffer, 64, "[%s][%5s]", static_cast<const char*>(nullptr), ""), "[(null)][     ]");
    // %S takes 16-bit text in the 8-bit formatter and keeps the low byte of each unit: 0x0141
    // becomes 0x41, 'A'.
    check(StrFormatN(buffer, 64, "%S", u"w\x0141"), "wA");
    check(StrFormatN(buffer, 64, "%*d|%-*d|", 4, 7, 3, 8), "   7|8  |");
    check(StrFormatN(buffer, 64, "%f %.2f %.f", 1.5, 2.346, 2.5), "1.500000 2.35 3");
    check(StrFormatN(buffer, 64, "%e %g %G", 1500.0, 0.5, 1e-7), "1.500000e3 0.5 1E-7");
    // These three flags are accepted but change nothing in the output.
    check(StrFormatN(buffer, 64, "%+d % d %#x", 5, 6, 255u), "5 6 ff");
    check(StrFormatN(buffer, 64, "100%%"), "100%");
    check(StrFormatN(buffer, 64, "%06s", "ab"), "0000ab");
    check(StrFormatN(buffer, 64, "%.3d", 7), "7"); // precision is for reals only
    // Unknown conversions take one 32-bit argument and print nothing.
    check(StrFormatN(buffer, 64, "a%yb%dc", 99, 5), "ab5c");
}

TEST(Formatter, PercentNStoresNothingAndKeepsTheArgumentsInStep)
{
    char buffer[32];
    int stored = -1;
    // The pointer must still be taken from the argument list, or %d would read it instead of the
    // 7.
    EXPECT_EQ(StrFormatN(buffer, 32, "ab%ncd%d", &stored, 7), 5);
    EXPECT_STREQ(buffer, "abcd7");
    EXPECT_EQ(stored, -1);
}

TEST(Formatter, BoundedResults)
{
    char buffer[8];
    // The fill makes a write visible when size is 0, where not even a terminator may be stored.
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(StrFormatN(buffer, 0, "abc"), -1);
    EXPECT_EQ(buffer[0], 'z');

    EXPECT_EQ(StrFormatN(buffer, 4, "abc"), -1); // no room after the last character
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(StrFormatN(buffer, 5, "abc"), 3);
    EXPECT_EQ(StrFormatN(buffer, 4, "abcdef"), -1);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(StrFormatN(buffer, 8, "ab%s", "cdefghijkl"), -1);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(StrFormatN(buffer, 8, "%100000000d", 1), -1); // a huge width stops early
    EXPECT_STREQ(buffer, "       ");
    // An empty format is the exception to the full-buffer rule: there are 0 places and 0 are used,
    // yet the result is 0, not -1.
    EXPECT_EQ(StrFormatN(buffer, 1, ""), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(StrFormatN(buffer, 8, "ab%"), -1); // unfinished conversion
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(StrFormatN(buffer, 8, "ab%-"), -1);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(StrFormatN(buffer, 8, "%.150f", 1.0), -1); // more than 45 digits once scaled
    EXPECT_STREQ(buffer, "?.?????");
}

TEST(Formatter, WideFormsBehaveAlike)
{
    char16_t buffer[32];
    // In the wide form %s takes 16-bit text and %S 8-bit text. The byte 0xE9 must widen to 0x00E9
    // without sign extension. The count is 5 + 1 + 3 + 1 + 1 + 1 + 1 = 13.
    EXPECT_EQ(WideFormatN(buffer, 32, u"%05d|%-3s|%S|%c", -42, u"ab", "\xE9", int(0x20AC)), 13);
    EXPECT_EQ(std::u16string(buffer),
              (std::u16string(u"-0042|ab |") + char16_t(0x00E9) + u"|" + char16_t(0x20AC)));
    EXPECT_EQ(WideFormatN(buffer, 32, u"%.2f %x", 2.5, 255u), 7);
    EXPECT_EQ(Narrow(buffer), "2.50 ff");
    EXPECT_EQ(WideFormatN(buffer, 4, u"abc"), -1);
    EXPECT_EQ(Narrow(buffer), "abc");
    EXPECT_EQ(WideFormatN(buffer, 32, u"%s", static_cast<const char16_t*>(nullptr)), 6);
    EXPECT_EQ(Narrow(buffer), "(null)");
}
