// TagField records: the writers' texts, replacing fields, fields that do not fit, the readers
// and the record operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "netsdk/proto/tag_field.h"

namespace
{
// Holds another divider for the length of one test. The divider is shared by the whole module, so
// the destructor puts the old one back even when a failed ASSERT leaves the test early; otherwise
// the later tests that expect newlines would see the wrong one.
struct DividerScope
{
    explicit DividerScope(char divider) : old(TagFieldDivider(divider)) {}
    ~DividerScope() { TagFieldDivider(old); }
    char old;
};

TEST(TagField, WritersWriteTheirForms)
{
    // Zeroed because the writers append to the text already there: an uninitialised buffer would
    // have no terminator to start from.
    char record[512] = {};
    const uint8_t bytes[3] = {0x00, 0x7f, 0xab};
    // A raw value is copied without quotes or escapes and ends at the first blank, so "abc def"
    // leaves just "abc". The string writer below instead escapes '=' as %3d, '%' as %25, the quote
    // as %22 and the byte 1 as %01.
    TagFieldSetRaw(record, sizeof record, "RAW", "abc def");
    TagFieldSetString(record, sizeof record, "STR", "a=b%c\"d\x01");
    TagFieldSetNumber(record, sizeof record, "NUM", -42);
    TagFieldSetNumber64(record, sizeof record, "BIG", -70000);
    // '@' stands for bit 0, 'A' for bit 1 and so on, with '-' for bit 31. 0x80000003 has bits 0, 1
    // and 31 set, which gives "@A-".
    TagFieldSetFlags(record, sizeof record, "FLG", 0x80000003u);
    // Addresses and tokens are taken from the highest byte down: 0xC0 is the 192 in front. In the
    // token 0x41422043 the third byte is a blank, which would end the value, so it is written as
    // %20.
    TagFieldSetAddress(record, sizeof record, "ADR", 0xC0A80102u);
    TagFieldSetToken(record, sizeof record, "TOK", 0x41422043u);
    TagFieldSetBinary(record, sizeof record, "BIN", bytes, 3);
    TagFieldSetFloat(record, sizeof record, "FLT", -3.25f);
    // A whole number keeps one decimal, so 2 is written as "2.0".
    TagFieldSetFloat(record, sizeof record, "FL2", 2.0f);
    TagFieldSetDate(record, sizeof record, "DAT", 1234567890u);
    EXPECT_STREQ(record, "RAW=abc\n"
                         "STR=a%3db%25c%22d%01\n"
                         "NUM=-42\n"
                         "BIG=-$11170\n"
                         "FLG=@A-\n"
                         "ADR=192.168.1.2\n"
                         "TOK=AB%20C\n"
                         "BIN=$007fab\n"
                         "FLT=-3.25\n"
                         "FL2=2.0\n"
                         "DAT=2009.2.13-23:31:30\n");
}

TEST(TagField, Number64SwitchesToHexPast9999)
{
    struct Case
    {
        int64_t value;
        const char* text;
    };
    // The sign goes before the '$' and the digits are those of the magnitude: -10000 becomes
    // -$2710. INT64_MIN is the edge, as its magnitude 2^63 does not fit an int64_t.
    const Case cases[] = {{9999, "N=9999\n"},           {10000, "N=$2710\n"},          {-9999, "N=-9999\n"},
                          {-10000, "N=-$2710\n"},       {0, "N=0\n"},                  {0x123456789abLL, "N=$123456789ab\n"},
                          {INT64_MIN, "N=-$8000000000000000\n"}};
    for (const Case& c : cases)
    {
        char record[64] = {};
        EXPECT_EQ(TagFieldSetNumber64(record, sizeof record, "N", c.value), int32_t(std::strlen(c.text)));
        EXPECT_STREQ(record, c.text);
        // The reader gives 32 bits, so the 0x123456789ab and INT64_MIN cases are checked as text
        // alone. The default 7 is none of the values, so a field that was not found would show up.
        if (c.value >= INT32_MIN && c.value <= INT32_MAX)
        {
            EXPECT_EQ(TagFieldGetNumber(TagFieldFind(record, "n"), 7), int32_t(c.value));
        }
    }
}

TEST(TagField, RewritingAFieldMovesItToTheEnd)
{
    char record[128] = {};
    TagFieldSetNumber(record, sizeof record, "A", 1);
    TagFieldSetNumber(record, sizeof record, "B", 2);
    TagFieldSetNumber(record, sizeof record, "C", 3);
    // Removing "B=2\n" takes 12 characters down to 8 and "b=20\n" adds 5, hence 13. The field also
    // takes the new spelling of its name.
    EXPECT_EQ(TagFieldSetNumber(record, sizeof record, "b", 20), 13);
    EXPECT_STREQ(record, "A=1\nC=3\nb=20\n");
    // A null value removes the field and writes nothing in its place: 13 less the 4 characters of
    // "A=1\n" is 9.
    EXPECT_EQ(TagFieldSetString(record, sizeof record, "A", nullptr), 9);
    EXPECT_STREQ(record, "C=3\nb=20\n");
    // A name that starts with '=' is refused, since no reader could find it again.
    EXPECT_EQ(TagFieldSetString(record, sizeof record, "=X", "1"), -1);
}

TEST(TagField, AFieldThatDoesNotFitLeavesTheRecord)
{
    char record[16] = {};
    ASSERT_EQ(TagFieldSetNumber(record, sizeof record, "AB", 12), 6);
    ASSERT_EQ(TagFieldSetNumber(record, sizeof record, "CD", 34), 12);
    // "EF=5\n" and the terminator need 6 bytes, 4 are left.
    EXPECT_EQ(TagFieldSetNumber(record, sizeof record, "EF", 5), -1);
    EXPECT_STREQ(record, "AB=12\nCD=34\n");
    // Replacing a field with one that does not fit keeps the old one too.
    EXPECT_EQ(TagFieldSetString(record, sizeof record, "AB", "a long value"), -1);
    EXPECT_STREQ(record, "AB=12\nCD=34\n");
    // The shortest named field still needs 5 bytes, "E=1\n" and the terminator, against the 4 that
    // are left.
    EXPECT_EQ(TagFieldSetNumber(record, sizeof record, "E", 1), -1);
    // A value alone needs no name, '=' or newline.
    EXPECT_EQ(TagFieldSetRaw(record, sizeof record, nullptr, "7"), 13);
    EXPECT_STREQ(record, "AB=12\nCD=34\n7");
    // A field whose terminator lands on the last byte fits; one byte less does not.
    for (const int32_t size : {16, 15})
    {
        char exact[16] = {};
        ASSERT_EQ(TagFieldSetNumber(exact, size, "AB", 12), 6);
        // 6 characters and the 9 of "CDE=1234\n" make 15, so the terminator goes to index 15 and
        // needs a size of 16.
        EXPECT_EQ(TagFieldSetNumber(exact, size, "CDE", 1234), size == 16 ? 15 : -1) << size;
        EXPECT_STREQ(exact, size == 16 ? "AB=12\nCDE=1234\n" : "AB=12\n") << size;
    }
}

TEST(TagField, QuotedStringsReadBackWhole)
{
    char record[128] = {};
    // The blanks would end a bare value, so the writer puts the text in double quotes. The reader
    // drops them again, and the lengths below count 14 characters, not 16.
    TagFieldSetString(record, sizeof record, "NAME", "one, two three");
    TagFieldSetNumber(record, sizeof record, "AFTER", 5);
    EXPECT_STREQ(record, "NAME=\"one, two three\"\nAFTER=5\n");
    char text[64];
    EXPECT_EQ(TagFieldGetString(TagFieldFind(record, "name"), text, sizeof text, "x"), 14);
    EXPECT_STREQ(text, "one, two three");
    EXPECT_EQ(TagFieldGetString(TagFieldFind(record, "name"), nullptr, 0, "x"), 14);
    // For an absent field the default is copied and its length given, here 4.
    EXPECT_EQ(TagFieldGetString(TagFieldFind(record, "none"), text, sizeof text, "dflt"), 4);
    EXPECT_STREQ(text, "dflt");
    // Escapes come back as the bytes, and "%%" as one '%'.
    TagFieldSetRaw(record, sizeof record, "ESC", "a%3db%%c%2");
    // "%3d" gives '=' and "%%" gives '%', but the last "%2" has one digit too few and stays as it
    // is: a=b%c%2 is 7 characters.
    EXPECT_EQ(TagFieldGetString(TagFieldFind(record, "ESC"), text, sizeof text, ""), 7);
    EXPECT_STREQ(text, "a=b%c%2");
    // The copy is cut to the buffer and terminated.
    EXPECT_EQ(TagFieldGetString(TagFieldFind(record, "NAME"), text, 4, ""), 3);
    EXPECT_STREQ(text, "one");
}

TEST(TagField, NamesMatchWholeAndWithoutCase)
{
    const char* record = "XA=1\nA=2 BA=3\nba=4";
    // "a" must skip XA, where it is the end of a longer name, and stop at the A after the newline.
    EXPECT_EQ(TagFieldGetNumber(TagFieldFind(record, "a"), -1), 2);
    // BA and ba are the same name, and the first in the record wins: 3, not 4.
    EXPECT_EQ(TagFieldGetNumber(TagFieldFind(record, "BA"), -1), 3);
    EXPECT_EQ(TagFieldFind(record, "X"), nullptr);
    EXPECT_EQ(TagFieldFind(record, ""), nullptr);
    // The prefix and the name are joined before the search, so "X" and "a" find XA.
    EXPECT_EQ(TagFieldGetNumber(TagFieldFind2(record, "X", "a"), -1), 1);
    const char* indexed = "P0=a\nP1=b\nP12=c\n";
    char text[8];
    // The index is added to the name in decimal, giving P12. A match on the start of the name
    // would have stopped at P1 and read "b".
    TagFieldGetRaw(TagFieldFindIdx(indexed, "P", 12), text, sizeof text, "");
    EXPECT_STREQ(text, "c");
}

TEST(TagField, ReadersDecodeTheirForms)
{
    const char* record = "N=-$1f\nP=+17\nE=$\nF=@B-q\nA=10.0.300.4\nT=ab%0a\nB=$00ff10\nX=2.5\nY=-0.125\n";
    EXPECT_EQ(TagFieldGetNumber(TagFieldFind(record, "N"), 0), -31);
    EXPECT_EQ(TagFieldGetNumber(TagFieldFind(record, "P"), 0), 17);
    // A '$' without digits is still a value and reads as 0; the default 9 is for absent fields.
    EXPECT_EQ(TagFieldGetNumber(TagFieldFind(record, "E"), 9), 0);
    EXPECT_EQ(TagFieldGetNumber(TagFieldFind(record, "none"), 9), 9);
    // '@' is bit 0, 'B' bit 2 and '-' bit 31; the lower-case 'q' adds nothing.
    EXPECT_EQ(TagFieldGetFlags(TagFieldFind(record, "F"), 0), (1u << 0) | (1u << 2) | (1u << 31));
    // 300 is no byte value and counts as 0, while the other three parts are kept: 10.0.0.4.
    EXPECT_EQ(TagFieldGetAddress(TagFieldFind(record, "A"), 1), 0x0A000004u);
    // A token has four characters. The control byte from %0a and the missing fourth one both come
    // out as blanks, 0x20.
    EXPECT_EQ(TagFieldGetToken(TagFieldFind(record, "T"), 0), 0x61622020u);
    EXPECT_EQ(TagFieldGetToken(TagFieldFind(record, "none"), 77), 77u);
    uint8_t bytes[4] = {};
    EXPECT_EQ(TagFieldGetBinary(TagFieldFind(record, "B"), nullptr, 0), 3);
    // With room for two of the three bytes the reader stops at two, and the zero left in bytes[2]
    // shows that it wrote no further.
    EXPECT_EQ(TagFieldGetBinary(TagFieldFind(record, "B"), bytes, 2), 2);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0xff);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_FLOAT_EQ(TagFieldGetFloat(TagFieldFind(record, "X"), 0), 2.5f);
    EXPECT_FLOAT_EQ(TagFieldGetFloat(TagFieldFind(record, "Y"), 0), -0.125f);
}

TEST(TagField, Binary7RoundTrip)
{
    uint8_t data[20];
    for (int i = 0; i < 20; ++i)
        data[i] = uint8_t(i * 29 + 200);
    char record[128] = {};
    ASSERT_GT(TagFieldSetBinary7(record, sizeof record, "B7", data, 20), 0);
    const char* value = TagFieldFind(record, "B7");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value[0], '^');
    // Seven bits go into each character: 20 bytes are 160 bits, which need 23 characters. Around
    // them stand "B7=", the '^' that marks this form and the newline.
    EXPECT_EQ(std::strlen(record), size_t(3 + 1 + 23 + 1));
    uint8_t back[20] = {};
    EXPECT_EQ(TagFieldGetBinary(value, back, sizeof back), 20);
    EXPECT_EQ(std::memcmp(back, data, 20), 0);
}

TEST(TagField, Dates)
{
    struct Case
    {
        const char* value;
        uint32_t expected;
    };
    const uint32_t fallback = 77777u;
    // Dotted, ISO, hex and plain decimal forms give the same second. A month 13, an hour 24, a
    // minute 60, a year before 1970, a bare 0 and a date without a day give the fallback.
    const Case cases[] = {
        {"2009.2.13-23:31:30", 1234567890u}, {"2009-02-13T23:31:30", 1234567890u}, {"$499602d2", 1234567890u},
        {"1234567890", 1234567890u},         {"2009.13.13-23:31:30", fallback},      {"1969.1.1-0:0:0", fallback},
        {"2009.2.13-24:00:00", fallback},    {"2009.2.13-23:60:00", fallback},       {"0", fallback},
        {"2009.2", fallback},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TagFieldGetDate(c.value, fallback), c.expected) << c.value;
    EXPECT_EQ(TagFieldGetDate(nullptr, fallback), fallback);
    // A default of 0 means the current time, so the test can only ask that it is not 0.
    EXPECT_NE(TagFieldGetDate(nullptr, 0), 0u);

    int32_t parts[6] = {};
    // The 3600 seconds are added before the split into parts, so 23:31:30 on the 13th becomes
    // 0:31:30 on the 14th.
    EXPECT_EQ(TagFieldGetDateParts("2009.2.13-23:31:30", &parts[0], &parts[1], &parts[2], &parts[3], &parts[4],
                                   &parts[5], 3600),
              0);
    const int32_t expected[6] = {2009, 2, 14, 0, 31, 30};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(parts[i], expected[i]) << i;
    EXPECT_EQ(TagFieldGetDateParts("2009.13.1-0:0:0", &parts[0], &parts[1], &parts[2], &parts[3], &parts[4],
                                   &parts[5], 0),
              -1);

    char record[64] = {};
    // Taking 20 seconds from ten past midnight on 1 March 2024 crosses into 29 February, as 2024
    // is a leap year.
    TagFieldSetDateParts(record, sizeof record, "D", 2024, 3, 1, 0, 0, 10, 20);
    EXPECT_STREQ(record, "D=2024.2.29-23:59:50\n");
}

TEST(TagField, RecordOperations)
{
    char record[128] = "AA=1\n  BB=two words\nCC=\"x y\" DD=4\n";
    char name[8];
    const char* value = TagFieldFindNext(record, name, sizeof name);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(name, "AA");
    value = TagFieldFindNext(value, name, sizeof name);
    EXPECT_STREQ(name, "BB");
    // The search goes on from the value given, so it must pass over "words", which has no '=' and
    // is no field.
    value = TagFieldFindNext(value, name, sizeof name);
    EXPECT_STREQ(name, "CC");
    value = TagFieldFindNext(value, name, sizeof name);
    EXPECT_STREQ(name, "DD");
    EXPECT_EQ(TagFieldFindNext(value, name, sizeof name), nullptr);

    // The whole text up to the next field goes, "words" and the newline included, but the blanks
    // before BB stay.
    EXPECT_EQ(TagFieldDelete(record, "bb"), 1);
    EXPECT_STREQ(record, "AA=1\n  CC=\"x y\" DD=4\n");
    EXPECT_EQ(TagFieldDelete(record, "bb"), 0);
    EXPECT_EQ(TagFieldRename(record, sizeof record, "cc", "LONGER"), 1);
    EXPECT_STREQ(record, "AA=1\n  LONGER=\"x y\" DD=4\n");
    char tight[12] = "A=1\nB=2\n";
    // The longer name adds 5 characters to 8; 13 and a terminator do not fit in 12 bytes, and the
    // record stays as it was.
    EXPECT_EQ(TagFieldRename(tight, sizeof tight, "A", "ABCDEF"), -1);
    EXPECT_STREQ(tight, "A=1\nB=2\n");
    EXPECT_EQ(TagFieldDeleteList(record, "AA, DD"), 2);
    EXPECT_STREQ(record, "LONGER=\"x y\"");

    char messy[64] = "A=1\r\n\n\tB=2\n\n";
    // A run at the end is dropped when the divider is a blank, but with newline, as below, the
    // record keeps a closing one.
    EXPECT_EQ(TagFieldNormalize(messy, ' '), 7);
    EXPECT_STREQ(messy, "A=1 B=2");
    char messy2[64] = "A=1\r\nB=2\r\n";
    TagFieldNormalize(messy2, '\n');
    EXPECT_STREQ(messy2, "A=1\nB=2\n");
}

TEST(TagField, OtherDividers)
{
    DividerScope divider(' ');
    char record[64] = {};
    TagFieldSetNumber(record, sizeof record, "A", 1);
    TagFieldSetNumber(record, sizeof record, "B", 2);
    TagFieldSetNumber(record, sizeof record, "A", 3);
    // A blank divider stands between fields with none after the last, unlike newline, which closes
    // each field.
    EXPECT_STREQ(record, "B=2 A=3");
    EXPECT_EQ(TagFieldDivider(' '), ' ');
}

TEST(TagField, FormatWritesSeveralFields)
{
    char input[] = "KEY=abc\nOTHER=1\n";
    char record[128] = {};
    // Nothing checks these arguments against the format, so their order and types must match it.
    // %i writes nothing: it takes the record in which the following %x looks up "KEY". Two blanks
    // in the format still give one divider.
    const int32_t written = TagFieldFormat(record, sizeof record, "NAME=%s  ID=# AD=%a T=%t F=%f%i K=%x R=%r", "a b",
                                           12, 0x7F000001u, 0x52414345u, 6u, input, "KEY", "\"raw\"");
    EXPECT_STREQ(record, "NAME=\"a b\"\nID=12\nAD=127.0.0.1\nT=RACE\nF=AB\nK=abc\nR=\"raw\"\n");
    EXPECT_EQ(written, int32_t(std::strlen(record)));
    // '~' keeps the fields already there, and the result counts just the 5 new characters of
    // "N=-5\n", not the whole record.
    EXPECT_EQ(TagFieldFormat(record, sizeof record, "~N=%d", -5), 5);
    EXPECT_STREQ(record, "NAME=\"a b\"\nID=12\nAD=127.0.0.1\nT=RACE\nF=AB\nK=abc\nR=\"raw\"\nN=-5\n");
    char list[32] = "L=1\n";
    // The continued text goes before the closing newline. In the next case the value is still
    // empty, so the comma is left out.
    TagFieldFormat(list, sizeof list, ",2");
    EXPECT_STREQ(list, "L=1,2\n");
    char open[32] = "L=";
    TagFieldFormat(open, sizeof open, ",2");
    EXPECT_STREQ(open, "L=2\n");
    // What does not fit goes back to the last whole field.
    char small[16] = {};
    TagFieldFormat(small, sizeof small, "A=1 B=%s", "a longer text");
    EXPECT_STREQ(small, "A=1\n");
}

TEST(TagField, StructuresRoundTrip)
{
    struct Sample
    {
        uint8_t kind;
        uint8_t pad;
        uint16_t width;
        uint32_t count;
        int32_t offset;
        char name[8];
        uint32_t values[3];
    };
    // The format describes the bytes in order, so the structure must have no hidden padding:
    // 1+1+2+4+4+8+12 is 32.
    static_assert(sizeof(Sample) == 32);
    Sample in{};
    in.kind = 0x0c;
    in.pad = 0xee;
    in.width = 0x1234;
    in.count = 0;
    in.offset = -2;
    std::memcpy(in.name, "a,b=c", 6);
    in.values[0] = 0xabcdef;
    in.values[1] = 5;
    in.values[2] = 0;
    char record[256] = {};
    // "a1" passes over the pad byte without writing an item, "8s" is the 8-byte name and "l*"
    // repeats for the remaining 12 bytes, three values. Commas inside the name are escaped so that
    // they do not split it.
    ASSERT_GT(TagFieldSetStructure(record, sizeof record, "S", "#sample=ba1wll8sl*", &in, sizeof in), 0);
    EXPECT_STREQ(record, "S=c,1234,0,-2,a%2cb%3dc,abcdef,5,0\n");
    Sample out;
    // Filled with a pattern so that a byte the reader leaves alone would show: pad must come back
    // as 0, neither 0x77 nor the 0xee it had in the source.
    std::memset(&out, 0x77, sizeof out);
    EXPECT_EQ(TagFieldGetStructure(TagFieldFind(record, "S"), "#sample=ba1wll8sl*", &out, sizeof out), 8);
    EXPECT_EQ(out.kind, 0x0c);
    EXPECT_EQ(out.pad, 0);
    EXPECT_EQ(out.width, 0x1234);
    EXPECT_EQ(out.count, 0u);
    EXPECT_EQ(out.offset, -2);
    EXPECT_STREQ(out.name, "a,b=c");
    EXPECT_EQ(out.values[0], 0xabcdefu);
    EXPECT_EQ(out.values[1], 5u);
    EXPECT_EQ(out.values[2], 0u);
}

TEST(TagField, DelimitedItems)
{
    // A comma within quotes or written as %2c does not split. The two commas in a row make item 3
    // empty, which reads as "" and not as the default; index 5 is past the end and gives "none".
    const char* value = "one,\"t,w o\",th%2cree,,last";
    char item[16];
    const char* expected[] = {"one", "t,w o", "th,ree", "", "last"};
    for (int i = 0; i < 5; ++i)
    {
        TagFieldGetDelim(value, item, sizeof item, i, ',', "none");
        EXPECT_STREQ(item, expected[i]) << i;
    }
    TagFieldGetDelim(value, item, sizeof item, 5, ',', "none");
    EXPECT_STREQ(item, "none");
}
} // namespace
