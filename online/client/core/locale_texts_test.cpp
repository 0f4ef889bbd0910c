/*
 * Checks the locale formatter, the currency and record tables, and the small version, environment,
 * address and UTF-8 helpers against literal expected results. Locale codes and selectors are
 * written as four-letter strings and packed by Code, so the tables below read like the codes they
 * test. Format runs one call on a temporary Locale and hands back status and text together, while
 * the table-driven tests loop over rows and name the failing row in the message. Date checks
 * depend on the process time zone, so that test fixes the zone before it formats anything.
 */
#include "online/client/core/locale_texts.h"

#include "core/time/zone_scope_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace Fenra::Testing
{
namespace
{
// Packs the first letter into the highest byte, so "enUS" becomes 0x656E5553, the same value as
// Locale::kEnUs. The array reference of five accepts just a four-letter literal with its
// terminator. The uint8_t casts keep a negative char from spreading sign bits over the other
// letters.
constexpr uint32_t Code(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint8_t(text[3]);
}

// Holds the text as a std::string because the buffer it was written to is gone once Format
// returns.
struct Formatted
{
    int32_t status;
    std::string text;
};

// The size is the limit told to the formatter, not the real buffer's, so small outputs can be
// tried without a separate array; it must stay within the 128 bytes. The buffer starts
// uninitialised, so building the string relies on the formatter terminating it even when the
// status is an error.
Formatted Format(uint32_t locale, const char (&selector)[5], const char* value, size_t size = 64)
{
    char output[128];
    const int32_t status = Locale(locale).format(Code(selector), value, output, size);
    return {status, output};
}

} // namespace

TEST(LocaleFormat, NumbersPercentagesAndAmountsAsEachLanguageWritesThem)
{
    struct Case
    {
        const char* locale;
        const char* selector;
        const char* value;
        int32_t status;
        const char* text;
    };
    // Values are plain text with a point as decimal mark, and the locale's marks replace it:
    // "1234567.5" in deDE is grouped in threes from the right with '.' and gets ',' before the 5.
    // The pound row is split into two literals because a hex escape takes in every hex digit that
    // follows, and the 5 would become part of it.
    const Case cases[] = {
        {"deDE", "~sep", "1234567.5", 0, "1.234.567,5"},
        {"deDE", "~num", "1234567.5", 0, "1234567,5"},
        {"enUS", "~sep", "-123456", 0, "-123,456"},
        {"enUS", "~sep", "123", 0, "123"},
        {"enUS", "~sep", "1000.25", 0, "1,000.25"},
        {"frFR", "~sep", "1234567", 0, "1 234 567"},
        {"frFR", "~pct", "50", 0, "50 %"},
        {"trTR", "~pct", "50", 0, "%50"},
        {"enUS", "~pct", "12.5", 0, "12.5%"},
        {"deDE", "~pct", "12.5", 0, "12,5 %"},
        {"enUS", "~pct", "-", 0, "-"},
        {"enUS", "~pct", "", 0, ""},
        {"enUS", "~cur", "9.99", 0, "$9.99"},
        {"enUS", "~cur", "-9.99", 0, "-$9.99"},
        {"deDE", "~cur", "9,99", 0, "9,99 \xE2\x82\xAC"},
        {"enGB", "~cur", "5", 0,
         "\xC2\xA3"
         "5"},
        {"itIT", "~cur", "5", 0, "\xE2\x82\xAC 5"},
        {"xxXX", "~cur", "5", 0, "$5"},
        {"enUS", "~str", "any text", 0, "any text"},
        {"enUS", "~raw", "1.5", 0, "1.5"},
        {"enUS", "~zzz", "kept", -4, "kept"},
        {"enUS", "~tim", "0", 0, "12:00:00 AM"},
        {"enUS", "~tim", "43199", 0, "11:59:59 AM"},
        {"enUS", "~tim", "43200", 0, "12:00:00 PM"},
        {"enUS", "~tim", "82800", 0, "11:00:00 PM"},
        {"fiFI", "~tim", "82800", 0, "23.00.00"},
        {"xxXX", "~tim", "3723", 0, "01:02:03"},
        {"enUS", "~tim", "86399", 0, "11:59:59 PM"},
        {"enUS", "~tim", "86400", -7, ""},
        {"enUS", "~tim", "-1", -7, ""},
    };
    for (const Case& c : cases)
    {
        char output[64] = "";
        // The table holds plain pointers while Code wants an array of five chars, hence the casts.
        // They require each locale and selector in the table to be exactly four letters plus the
        // terminator.
        const int32_t status = Locale(Code(*reinterpret_cast<const char(*)[5]>(c.locale)))
                                   .format(Code(*reinterpret_cast<const char(*)[5]>(c.selector)), c.value,
                                           output, sizeof(output));
        EXPECT_EQ(status, c.status) << c.locale << " " << c.selector << " " << c.value;
        // For a time outside 0 to 86399 just the status is compared; the text column of those rows
        // is not used.
        if (c.status != -7)
        {
            EXPECT_STREQ(output, c.text) << c.locale << " " << c.selector << " " << c.value;
        }
    }
}

TEST(LocaleFormat, TooSmallOutputsAreCutOrLeftEmpty)
{
    // A copied text or a number is cut and terminated.
    EXPECT_EQ(Format(Code("deDE"), "~sep", "1234567", 5).status, -5);
    // The full text would be "1.234.567"; five bytes leave room for four characters and the
    // terminator, and the separator counts as one of them.
    EXPECT_EQ(Format(Code("deDE"), "~sep", "1234567", 5).text, "1.23");
    EXPECT_EQ(Format(Code("enUS"), "~str", "abcdef", 4).text, "abc");
    EXPECT_EQ(Format(Code("enUS"), "~str", "abcdef", 4).status, -5);
    // A pattern that does not fit leaves nothing.
    EXPECT_EQ(Format(Code("enUS"), "~cur", "1234", 4).status, -5);
    // "$1234" needs six bytes with its terminator and "12:00:00 AM" needs twelve, so neither fits
    // and no partial amount or time may appear.
    EXPECT_EQ(Format(Code("enUS"), "~cur", "1234", 4).text, "");
    EXPECT_EQ(Format(Code("enUS"), "~tim", "0", 8).text, "");
}

TEST(LocaleFormat, DatesInTheOrderOfTheLocaleAndInLocalTime)
{
    // In this notation the number is what must be added to local time to reach UTC, so -1 means
    // one hour ahead. The scope has to be alive for all the formatting below, or the hours would
    // follow the machine's own zone.
    ZoneScope zone("CET-1"); // Central European time, no daylight saving
    // 2001-09-09 01:46:40 UTC is 02:46:40 in the fixed zone.
    struct Case
    {
        const char* locale;
        const char* selector;
        const char* text;
    };
    // Day and month are both 9 here, so these rows prove the separators, the place of the year and
    // the clock, but not which of day and month comes first.
    const Case cases[] = {
        {"enGB", "~dat", "09/09/2001"},          {"enUS", "~dat", "09/09/2001"},
        {"svSE", "~dat", "2001-09-09"},          {"deDE", "~dat", "09.09.2001"},
        {"xxXX", "~dat", "09/09/2001"},          {"enUS", "~dtm", "09/09/2001 02:46:40 AM"},
        {"deDE", "~dtm", "09.09.2001 02:46:40"},
    };
    for (const Case& c : cases)
    {
        const Formatted got = Format(Code(*reinterpret_cast<const char(*)[5]>(c.locale)),
                                     *reinterpret_cast<const char(*)[5]>(c.selector), "1000000000");
        EXPECT_EQ(got.status, 0) << c.locale;
        EXPECT_EQ(got.text, c.text) << c.locale << " " << c.selector;
    }
    // A day above 12 tells the orders apart: 2001-02-13 12:00 UTC.
    EXPECT_EQ(Format(Code("enGB"), "~dat", "982065600").text, "13/02/2001");
    EXPECT_EQ(Format(Code("enUS"), "~dat", "982065600").text, "02/13/2001");
    EXPECT_EQ(Format(Code("huHU"), "~dat", "982065600").text, "2001/02/13");
}

TEST(LocaleFormat, RecordsCurrenciesAndNames)
{
    // No record has the language 'xx', so the lookup ends at the default one, which combines
    // month-first dates with a 24-hour clock.
    Locale fallback(Code("xxXX"));
    EXPECT_EQ(fallback.getRecord().clock24, 1u);
    EXPECT_EQ(fallback.getRecord().dateOrder, 2u);
    Locale none(0);
    char text[8];
    none.toString(text, sizeof(text));
    EXPECT_STREQ(text, "enUS");
    Locale shouting(Code("DEde"));
    shouting.toString(text, sizeof(text));
    EXPECT_STREQ(text, "deDE") << "written in the usual case";
    // The record is looked up by the letters as given: 'DE' is no language of the table.
    EXPECT_EQ(shouting.getRecord().language, 0x7A7Au);
    // Language and country are used separately: 'de' picks the record with '.' for grouping, and
    // 'AT' picks the euro sign.
    Locale german(Code("deAT"));
    EXPECT_EQ(german.getCurrency(), 0x20AC);
    EXPECT_EQ(german.getRecord().groupingMark, '.');
    EXPECT_EQ(Locale(Code("enUS"), 0x00A3).getCurrency(), 0x00A3) << "a given symbol wins";

    struct Row
    {
        const char* country;
        uint16_t symbol;
        int32_t result;
    };
    // The last two rows show that a failed lookup still writes a symbol. Sweden is among them
    // although Swedish has a record, since the currency table goes by country and not by language.
    const Row currencies[] = {
        {"FR", 0x20AC, 0},  {"DE", 0x20AC, 0},  {"NL", 0x20AC, 0}, {"GR", 0x20AC, 0}, {"FI", 0x20AC, 0},
        {"IE", 0x20AC, 0},  {"IT", 0x20AC, 0},  {"PT", 0x20AC, 0}, {"ES", 0x20AC, 0}, {"AT", 0x20AC, 0},
        {"LU", 0x20AC, 0},  {"BE", 0x20AC, 0},  {"HU", 0x20AC, 0}, {"PL", 0x20AC, 0}, {"US", 0x0024, 0},
        {"GB", 0x00A3, 0},  {"CA", 0x0024, 0},  {"KR", 0x20A9, 0}, {"CN", 0x570E, 0}, {"MX", 0x20B1, 0},
        {"SE", 0x0024, -2}, {"ZZ", 0x0024, -2},
    };
    for (const Row& row : currencies)
    {
        // Starts at 0, which no row expects, so a call that leaves the symbol unwritten fails the
        // comparison below.
        uint16_t symbol = 0;
        EXPECT_EQ(
            Locale::currencyOf(uint16_t((uint8_t(row.country[0]) << 8) | uint8_t(row.country[1])), &symbol),
            row.result)
            << row.country;
        EXPECT_EQ(symbol, row.symbol) << row.country;
    }

    // The whole table, row by row: language, decimal, grouping, order, date and time separators,
    // 24-hour, currency space, percent first, percent space, currency after.
    const char* expected[] = {
        "en . , 2 / : 0 0 0 0 0 AM PM", "de , . 1 . : 1 1 0 1 1 - -", "fr ,   1 / : 1 1 0 1 1 - -",
        "fi ,   1 . . 1 1 0 1 1 - -",   "da ,   1 . . 1 1 0 1 1 - -", "sv ,   0 - : 1 1 0 1 1 - -",
        "no ,   1 . . 1 1 0 1 1 - -",   "es , . 1 / : 1 1 0 0 1 - -", "it , . 1 / : 1 1 0 0 0 - -",
        "pt ,   1 / : 1 1 0 0 1 - -",   "hu ,   0 / : 1 1 0 0 1 - -", "ru ,   1 . : 1 1 0 0 1 - -",
        "cs ,   1 / : 1 1 0 1 1 - -",   "pl ,   1 . : 1 1 0 0 1 - -", "nl , . 1 - : 1 1 0 0 0 - -",
        "el , . 1 / : 1 1 0 0 1 - -",   "tr , . 1 / : 1 1 1 0 1 - -", "zz . , 2 / : 1 0 0 0 0 AM PM",
    };
    uint32_t count = 0;
    const Locale::Record* records = Locale::records(&count);
    // Asserted rather than expected, because the loop indexes the expected rows by this count and
    // must not run past them.
    ASSERT_EQ(count, 18u);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Locale::Record& r = records[i];
        char row[64];
        // Flattens a record into one line so that a mismatch shows the whole row. A grouping mark
        // that is a space appears as three spaces in a row, and empty AM and PM texts are printed
        // as "-".
        std::snprintf(row, sizeof(row), "%c%c %c %c %u %c %c %u %u %u %u %u %s %s", char(r.language >> 8),
                      char(r.language & 0xFF), r.decimalMark, r.groupingMark, r.dateOrder, r.dateSeparator,
                      r.timeSeparator, r.clock24, r.currencySpace, r.percentFirst, r.percentSpace,
                      r.currencyAfter, r.amText[0] != 0 ? r.amText : "-", r.pmText[0] != 0 ? r.pmText : "-");
        EXPECT_STREQ(row, expected[i]);
        // Checked apart because the printed row leaves this field out.
        EXPECT_EQ(r.minusAfter, 0u);
    }
}

TEST(LocaleTexts, VersionsEnvironmentsAddressesAndUtf8)
{
    EXPECT_STREQ(sdkVersionText(), "3.5.1.0");
    // Compares the two pointers, not the characters, so it holds only if both calls return the
    // same buffer.
    EXPECT_EQ(sdkVersionText(), sdkVersionText()) << "formatted once";
    EXPECT_EQ(sdkVersion(), 0x03050100u);
    EXPECT_EQ(sdkMajorVersion(), 3u);
    EXPECT_EQ(sdkMinorVersion(), 5u);
    char text[64];
    sdkBuildDateText(text, sizeof(text));
    EXPECT_STREQ(text, "Sep 20 2010 22:04:32");
    networkSdkVersionText(text, sizeof(text));
    EXPECT_STREQ(text, "8.5.2.0");
    const char* names[] = {"ENVIRONMENT_SDEV", "ENVIRONMENT_STEST", "ENVIRONMENT_SCERT", "ENVIRONMENT_PROD",
                           "ENVIRONMENT_UNKNOWN"};
    const char* shortNames[] = {"sdev", "stest", "scert", "prod", ""};
    // Runs one past the four known values, so 4 covers the first unknown one.
    for (uint32_t environment = 0; environment < 5; ++environment)
    {
        EXPECT_STREQ(environmentName(environment), names[environment]);
        EXPECT_STREQ(environmentShortName(environment), shortNames[environment]);
    }
    EXPECT_STREQ(environmentName(0xFFFFFFFFu), "ENVIRONMENT_UNKNOWN");

    InetAddress dotted("192.168.10.200", 42127);
    // 192, 168, 10 and 200 are C0, A8, 0A and C8, with the first part in the highest byte.
    EXPECT_EQ(dotted.getAddress(), 0xC0A80AC8u);
    EXPECT_EQ(dotted.getPort(), 42127);
    dotted.toString(text, sizeof(text));
    EXPECT_STREQ(text, "192.168.10.200");
    InetAddress(0x0A000001u, 1).toString(text, sizeof(text));
    EXPECT_STREQ(text, "10.0.0.1");
    InetAddress(0xC0A80AC8u, 1).toString(text, 8);
    EXPECT_STREQ(text, "") << "too small: nothing";
    EXPECT_EQ(InetAddress("race.dov.test", 1).getAddress(), 0u);

    struct Unit
    {
        uint16_t unit;
        uint32_t count;
        uint8_t bytes[3];
    };
    // The pairs 0x7F/0x80 and 0x7FF/0x800 sit on both sides of each change in length. For 0x20AC
    // the top four bits give E2, the middle six give 82 and the low six give AC.
    const Unit units[] = {{0x0041, 1, {0x41}},
                          {0x007F, 1, {0x7F}},
                          {0x0080, 2, {0xC2, 0x80}},
                          {0x00A3, 2, {0xC2, 0xA3}},
                          {0x07FF, 2, {0xDF, 0xBF}},
                          {0x0800, 3, {0xE0, 0xA0, 0x80}},
                          {0x20AC, 3, {0xE2, 0x82, 0xAC}},
                          {0xFFFF, 3, {0xEF, 0xBF, 0xBF}}};
    for (const Unit& u : units)
    {
        uint8_t out[3] = {};
        ASSERT_EQ(encodeUtf8(out, u.unit), u.count) << u.unit;
        for (uint32_t i = 0; i < u.count; ++i)
            EXPECT_EQ(out[i], u.bytes[i]) << u.unit << " byte " << i;
    }
}
} // namespace Fenra::Testing
