/*
 * Checks the text, colour and image readers by evaluating paths on a sample object and comparing
 * the output with what the fake language, palette and image table recorded or returned. Most tests
 * set a field of the sample and then call Format or Colour, which build a fresh reader for the
 * path. Tests about state kept between reads, or about characters that a narrow string cannot
 * hold, build their own reader. The fakes and the sample belong to the fixture object, so values
 * set for one check stay in force for the following ones in the same test.
 */
#include "resource/binding/ui_binding_readers.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text/crc.h"
#include "core/text/number_format.h"
#include "resource/binding/binding_operators.h"
#include "resource/binding/binding_test_fixture.h"

namespace
{
using namespace BindingTest;
using DovBinding::BindingPath;

// Adds the UI fakes and the two helpers to the common binding fixture.
struct UiFixture : Fixture
{
    // The sample holds only a pointer, so the string has to outlive the reads. Tests that put
    // another string there keep it alive themselves.
    UiFixture() { sample.wide = &wide; }

    std::string Format(const char* text, bool* failed = nullptr)
    {
        BindingPath path = Path(text);
        // A new reader for every call means that no cached string and no earlier failure can
        // affect the result.
        DovBinding::FormattedTextBindingReader reader(&path, &manager, &language);
        // The old text lets a test tell an emptied output from an untouched one: a failure returns
        // "", a null UTF-8 text returns "old".
        FixedWideStringN<64> out(u"old");
        reader.Read(out, 0);
        if (failed != nullptr)
            *failed = reader.HasFailed();
        return Narrow(out);
    }
    uint32_t Colour(const char* text, bool* failed = nullptr)
    {
        BindingPath path = Path(text);
        DovBinding::ColourBindingReader reader(&path, &manager, &palette);
        // Starts at 0 so that the white of a failed read must have been written by the reader.
        uint32_t out = 0;
        reader.Read(&out);
        if (failed != nullptr)
            *failed = reader.HasFailed();
        return out;
    }

    Language language;
    Palette palette;
    FixedWideStringN<32> wide{u"Wide"};
};

// Covers the formatter chosen, the format code and the number handed over. (CUR, SPEED) expects
// 17, the currency code, because the first keyword wins.
TEST(FormattedTextBindingReader, TheFirstKeywordPicksTheFormat)
{
    UiFixture f;
    // Rows that end in a time formatter expect code 0, as those functions take no format code, and
    // their handed value is in microseconds.
    struct
    {
        const char* path;
        float value; // written into the float or the int field
        const char* kind;
        uint32_t code;
        double handed;
    } const cases[] = {
        {"Sample.Float", 2.5f, "float", 12, 2.5},
        {"Sample.Float(TIME)", 12.5f, "race", 0, 12500000},
        {"Sample.Float(TIME, SPLIT)", 1.0f, "split", 0, 1000000},
        {"Sample.Float(TIME:MED)", 1.0f, "med", 0, 1000000},
        {"Sample.Float(TIME, SECS)", 1.0f, "secs", 0, 1000000},
        {"Sample.Float(TIME, HOURS)", 1.0f, "hours", 0, 1000000},
        {"Sample.Float(TIME, HOURS_STRING)", 1.0f, "hstr", 0, 1000000},
        {"Sample.Float(TIME, HRS_MINS_SECS)", 1.0f, "hms", 0, 1000000},
        {"Sample.Float(TIME, OFDAY)", 1.0f, "ofday", 0, 1000000},
        {"Sample.Float(DIST)", 1500.0f, "float", 23, 1500},
        {"Sample.Float(DIST, LONG)", 1500.0f, "float", 27, 1500},
        {"Sample.Float(DIST, LONG_FULLWORD)", 1.0f, "float", 28, 1},
        {"Sample.Float(DIST, LONG_ROUNDED)", 1.0f, "float", 29, 1},
        {"Sample.Float(DIST, FULLWORD)", 1.0f, "float", 24, 1},
        {"Sample.Float(DIST, NOWORD)", 1.0f, "float", 25, 1},
        {"Sample.Float(DIST, LONG_NOWORD)", 1.0f, "float", 30, 1},
        {"Sample.Float(INT)", -2.5f, "int", 13, -2},
        {"Sample.Float(INT, POS)", -2.5f, "int", 13, 2},
        {"Sample.Float(ADD:1, SPEED)", 2.5f, "float", 19, 3.5},
        {"Sample.Float(CUR, SPEED)", 1.0f, "float", 17, 1},
        {"Sample.Float(PCT)", 1.0f, "float", 16, 1},
        {"Sample.Float(YEAR)", 1.0f, "float", 33, 1},
        {"Sample.Float(WEIGHT)", 1.0f, "float", 34, 1},
        {"Sample.Float(PRICE)", 1.0f, "float", 18, 1},
        {"Sample.Float(NOT)", 1.0f, "float", 12, 1},
        {"Sample.I32", 7, "int", 13, 7},
        {"Sample.I32(GEAR)", 3, "int", 20, 3},
        {"Sample.I32(SPEED)", 3, "int", 19, 3},
        {"Sample.I32(CUR)", 3, "int", 17, 3},
        {"Sample.I32(PCT)", 3, "int", 16, 3},
        {"Sample.I32(ASORDINAL)", 3, "int", 31, 3},
        {"Sample.I32(WITHORDINAL)", 3, "int", 32, 3},
        {"Sample.I32(RAW)", 3, "int", 15, 3},
        {"Sample.I32(YEAR)", 3, "int", 33, 3},
        {"Sample.I32(BOUNTY)", 3, "int", 35, 3},
        {"Sample.I32(MULT:2.5)", 3, "int", 13, 7},
        {"Sample.I32(TIME)", 2, "race", 0, 2000000},
        {"Sample.I32(DIST, LONG)", 2, "float", 27, 2},
    };
    for (const auto& c : cases)
    {
        // Both fields are set and the path decides which one is read, so one table serves floats
        // and integers.
        f.sample.flt = c.value;
        f.sample.i32 = int32_t(c.value);
        // Cleared so that a case in which no formatter runs cannot pass on the kind left by the
        // previous one.
        f.language.lastKind.clear();
        const std::string text = f.Format(c.path);
        // The output shows that the formatted text reached the caller; lastKind shows which
        // formatter was asked.
        EXPECT_EQ(text, c.kind) << c.path;
        EXPECT_EQ(f.language.lastKind, c.kind) << c.path;
        EXPECT_EQ(f.language.lastCode, c.code) << c.path;
        // The number after arithmetic and conversion: 12.5 seconds arrive as 12500000, and 3 with
        // MULT:2.5 arrives as 7.
        EXPECT_DOUBLE_EQ(f.language.lastValue, c.handed) << c.path;
    }
}

// Near 123456789 neighbouring floats are 8 apart, so a detour through float would show in the
// value handed over.
TEST(FormattedTextBindingReader, IntegersOutsideAFloatsPrecisionStayExact)
{
    UiFixture f;
    // A double holds these numbers exactly, even 123456789000000, so the comparison itself loses
    // nothing.
    struct
    {
        const char* path;
        int32_t value;
        uint32_t code;
        double handed;
    } const cases[] = {
        {"Sample.I32", 123456789, 13, 123456789},
        {"Sample.I32(RAW)", -123456789, 15, -123456789},
        {"Sample.I32(BOUNTY)", 2147483647, 35, 2147483647},
        {"Sample.I32(TIME)", 123456789, 0, 123456789000000.0},
        {"Sample.I16", 0, 13, 0},
        // An arithmetic modifier still works on the float, as it does for every other value.
        {"Sample.I32(ADD:0)", 123456789, 13, 123456792},
    };
    for (const auto& c : cases)
    {
        f.sample.i32 = c.value;
        // Narrowing changes the larger values, but the only row that reads this field holds 0.
        f.sample.i16 = int16_t(c.value);
        f.Format(c.path);
        EXPECT_EQ(f.language.lastCode, c.code) << c.path;
        EXPECT_DOUBLE_EQ(f.language.lastValue, c.handed) << c.path;
    }
}

TEST(FormattedTextBindingReader, Medals)
{
    UiFixture f;
    f.sample.i32 = 2;
    EXPECT_EQ(f.Format("Sample.I32(AS_COPMEDAL)"), "Silver");
    // 597727 is medal 1, so medal 2 is the next identifier.
    EXPECT_EQ(f.language.lastId, 597728u);
    f.sample.i32 = 1;
    f.Format("Sample.I32(AS_RACERMEDAL)");
    EXPECT_EQ(f.language.lastId, 597807u);
    f.sample.i32 = 3;
    f.Format("Sample.I32(AS_RACERMEDAL)");
    // The last of the three racer strings, 597807 + 2.
    EXPECT_EQ(f.language.lastId, 597809u);
    f.Format("Sample.I32(AS_COPMEDAL)");
    EXPECT_EQ(f.language.lastId, 597729u);
    bool failed = false;
    // The right identifier is asked for, but the fake has no text for it. For a medal that is a
    // failure, unlike for a plain string identifier.
    EXPECT_EQ(f.Format("Sample.I32(AS_COPMEDAL)", &failed), ""); // no such string
    EXPECT_TRUE(failed);
    // One above the last medal: the read fails on the range and shows no number instead.
    f.sample.i32 = 4;
    EXPECT_EQ(f.Format("Sample.I32(AS_COPMEDAL)", &failed), "");
    EXPECT_TRUE(failed);
    // The other integer widths have handlers of their own, and each has to try the medal before
    // formatting.
    f.sample.i16 = 2;
    EXPECT_EQ(f.Format("Sample.I16(AS_COPMEDAL)"), "Silver");
    f.sample.u32 = 2;
    EXPECT_EQ(f.Format("Sample.U32(AS_COPMEDAL)"), "Silver");
    f.sample.i64 = 0x100000002LL; // the low word
    EXPECT_EQ(f.Format("Sample.I64(AS_COPMEDAL)"), "Silver");
}

// Both keys on one value: the police medal wins, whichever order the attributes come in.
TEST(FormattedTextBindingReader, WithBothMedalKeysTheValuesShowAsPoliceMedals)
{
    // Path modifiers are matched by hash, so the constants must equal the CRC of the keywords as
    // they are written in a path.
    EXPECT_EQ(DovBinding::copMedalKey, StringCrc32("AS_COPMEDAL"));
    EXPECT_EQ(DovBinding::racerMedalKey, StringCrc32("AS_RACERMEDAL"));
    EXPECT_NE(DovBinding::copMedalKey, DovBinding::racerMedalKey);
    UiFixture f;
    // Indexed by value - 1, since medals count from 1.
    const uint32_t police[] = {597728u - 1, 597728u, 597729u};
    for (int32_t value = 1; value <= 3; ++value)
    {
        f.sample.i32 = value;
        for (const char* path : {"Sample.I32(AS_RACERMEDAL, AS_COPMEDAL)", "Sample.I32(AS_COPMEDAL, AS_RACERMEDAL)"})
        {
            f.Format(path);
            EXPECT_EQ(f.language.lastId, police[value - 1]) << path << " " << value;
        }
    }
}

TEST(FormattedTextBindingReader, OtherValues)
{
    UiFixture f;
    // The texts expected below contain commas, so a different separator is reported here first.
    EXPECT_EQ(GetGroupSeparator(), u',');
    EXPECT_EQ(f.Format("Sample.U32"), "1,234,567");
    EXPECT_EQ(f.Format("Sample.U32(RAW)"), "1234567");
    EXPECT_EQ(f.Format("Sample.I64"), "5,000,000,000");
    // The operand adds 1, not 1.9, and RAW drops the separators. In float the sum would be lost,
    // as neighbouring values near 5000000000 are 512 apart.
    EXPECT_EQ(f.Format("Sample.I64(ADD:1.9, RAW)"), "5000000001");
    // 365 days after the start of 1970, which is no leap year, is the first day of 1971.
    f.sample.u32 = 86400 * 365;
    EXPECT_EQ(f.Format("Sample.U32(DATE)"), "date");
    EXPECT_EQ(f.language.lastValue, 1971);
    EXPECT_EQ(f.Format("Sample.Time"), "deftime");
    // Code 3 is kRaceTime, which the fake records for the default time.
    EXPECT_EQ(f.language.lastCode, 3u);
    EXPECT_EQ(f.Format("Sample.Time(TIME, SECS)"), "secs");
    EXPECT_EQ(f.Format("Sample.Date"), "defdate");
    EXPECT_EQ(f.language.lastCode, 36u);
    EXPECT_EQ(f.Format("Sample.Date(DATE)"), "date");
    EXPECT_EQ(f.Format("Sample.V3"), "vector");
    EXPECT_EQ(f.language.lastValue, 6);
    EXPECT_EQ(f.Format("Sample.Text"), "abc");
    EXPECT_EQ(f.Format("Sample.Inline"), "abc");
    EXPECT_EQ(f.Format("Sample.Utf8"), "caf\xe9");
    {
        // The game's 8-bit text is UTF-8: its bytes are decoded, never widened as signed bytes
        // (which gave U+FFC3 U+FFA9 for the e acute).
        f.sample.text = "caf\xc3\xa9 \xe2\x82\xac";
        BindingPath path = f.Path("Sample.Text");
        DovBinding::FormattedTextBindingReader reader(&path, &f.manager, &f.language);
        // Read as wide text here, because the euro sign U+20AC does not fit into one narrow
        // character as Format returns it.
        FixedWideStringN<16> out(u"old");
        reader.Read(out, 0);
        EXPECT_EQ(std::u16string(out.GetText()), u"caf\u00e9 \u20ac");
        f.sample.text = "abc";
    }
    EXPECT_EQ(f.Format("Sample.Wide"), "Wide");
    // Raw floats keep two decimals, unlike raw integers.
    EXPECT_EQ(f.Format("Sample.Float(RAW)"), "2.50");
    bool failed = false;
    EXPECT_EQ(f.Format("Sample.Missing", &failed), "");
    EXPECT_TRUE(failed);
    // The text reader has no handler for this type, so it fails like a missing object and the old
    // text is removed.
    EXPECT_EQ(f.Format("Sample.V4", &failed), "");
    EXPECT_TRUE(failed);
    f.sample.utf8 = nullptr;
    EXPECT_EQ(f.Format("Sample.Utf8", &failed), "old"); // left as it was
    EXPECT_FALSE(failed);
    // A null wide string fails, whereas the null UTF-8 text above does not.
    f.sample.wide = nullptr;
    EXPECT_EQ(f.Format("Sample.Wide", &failed), "");
    EXPECT_TRUE(failed);
}

TEST(FormattedTextBindingReader, PasswordsKeepTheTwoFontGlyphs)
{
    UiFixture f;
    EXPECT_EQ(f.Format("Sample.Text(PASSWORD)"), "***");
    // One ordinary letter, the two kept glyphs and the code point right after them, which must be
    // masked: the exception covers two values and not a whole range.
    FixedWideStringN<8> glyphs;
    glyphs.AppendChar(u'a');
    glyphs.AppendChar(char16_t(0xE045));
    glyphs.AppendChar(char16_t(0xE046));
    glyphs.AppendChar(char16_t(0xE047));
    f.sample.wide = &glyphs;
    BindingPath path = f.Path("Sample.Wide(PASSWORD)");
    DovBinding::FormattedTextBindingReader reader(&path, &f.manager, &f.language);
    FixedWideStringN<16> out;
    reader.Read(out, 0);
    // Masking must not change the length, and the indexing below relies on four units being there.
    ASSERT_EQ(out.GetLength(), 4u);
    EXPECT_EQ(out.GetText()[0], u'*');
    EXPECT_EQ(out.GetText()[1], char16_t(0xE045));
    EXPECT_EQ(out.GetText()[2], char16_t(0xE046));
    EXPECT_EQ(out.GetText()[3], u'*');
}

// Uses one reader for the whole test, since the cache lives in the reader.
TEST(FormattedTextBindingReader, TheLastStringIsCached)
{
    UiFixture f;
    BindingPath path = f.Path("Sample.StringId");
    DovBinding::FormattedTextBindingReader reader(&path, &f.manager, &f.language);
    FixedWideStringN<16> out;
    reader.Read(out, 1);
    reader.Read(out, 2);
    EXPECT_EQ(Narrow(out), "Hello");
    // Two reads of the same identifier need one lookup, although their extra words differ.
    EXPECT_EQ(f.language.lookups, 1);
    EXPECT_EQ(reader.GetCachedStringId(), 597000u);
    f.sample.stringId = 5;
    reader.Read(out, 0);
    EXPECT_EQ(Narrow(out), ""); // no such string: empty, not a failure
    EXPECT_FALSE(reader.HasFailed());
    EXPECT_EQ(f.language.lookups, 2);

    // The cache has a single entry, so going back to the first string looks it up again.
    f.sample.stringId = 597000;
    reader.Read(out, 0);
    EXPECT_EQ(f.language.lookups, 3);
    // A read that looks nothing up forgets the cached identifier.
    f.manager.UnregisterObject("Sample");
    reader.Read(out, 0);
    EXPECT_EQ(reader.GetCachedStringId(), 0u);
    f.manager.RegisterObject("Sample", "Sample", &f.sample, "");
    reader.Read(out, 0);
    // The string is the same as before the failed read, yet it takes a fourth lookup because that
    // read emptied the cache.
    EXPECT_EQ(f.language.lookups, 4);
    EXPECT_EQ(Narrow(out), "Hello");
}

TEST(ColourBindingReader, PaletteColoursAndBlends)
{
    UiFixture f;
    EXPECT_EQ(f.Colour("Sample.Colour"), 0x80FF4020u);
    f.sample.i32 = 1;
    EXPECT_EQ(f.Colour("Sample.I32"), 0x80FF0000u);
    f.sample.i32 = 7;
    // An index outside the palette gives the palette's default, not the reader's white.
    EXPECT_EQ(f.Colour("Sample.I32"), Palette::kDefault);
    f.sample.i16 = 0;
    EXPECT_EQ(f.Colour("Sample.I16"), 0xFF0000FFu);
    // Only the low 32 bits are used, so this is index 1 again.
    f.sample.i64 = 0x700000001LL;
    EXPECT_EQ(f.Colour("Sample.I64"), 0x80FF0000u);
    f.sample.flag = 1;
    EXPECT_EQ(f.Colour("Sample.Bool(red, blue)"), 0xFF0000FFu);
    f.sample.flag = 0;
    EXPECT_EQ(f.Colour("Sample.Bool(red, blue)"), 0x80FF0000u);
    // The fake palette has no green, so the hash lookup falls back to the palette's default.
    EXPECT_EQ(f.Colour("Sample.Bool(red, green)"), Palette::kDefault);
    // One name is not enough for both states, so the result is white.
    EXPECT_EQ(f.Colour("Sample.Bool(red)"), 0xFFFFFFFFu);

    f.sample.flt = 0.5f;
    // Halfway, red falls from 255 and blue rises from 0, both to 127.5, cut to 0x7F. Alpha goes
    // from 255 to 128, and 191.5 is cut to 0xBF.
    EXPECT_EQ(f.Colour("Sample.Float(LERP, 0, 1, RED, BLUE)"), 0xBF7F007Fu);
    f.sample.flt = 2.0f;
    // A value above the upper bound stops at the second colour instead of running past it.
    EXPECT_EQ(f.Colour("Sample.Float(LERP, 0, 1, RED, BLUE)"), 0x80FF0000u);
    f.sample.flt = 0.5f;
    EXPECT_EQ(f.Colour("Sample.Float(HSVLERP, 0, 1, RED, BLUE)"), 0xBF00FF00u); // red to blue through green
    bool failed = false;
    // A float needs a blend keyword to become a colour; without one the read fails to white.
    EXPECT_EQ(f.Colour("Sample.Float", &failed), 0xFFFFFFFFu);
    EXPECT_TRUE(failed);
    EXPECT_EQ(f.Colour("Sample.Text", &failed), 0xFFFFFFFFu);
    EXPECT_TRUE(failed);
    EXPECT_EQ(f.Colour("Sample.Missing", &failed), 0xFFFFFFFFu);
    EXPECT_TRUE(failed);
}

TEST(ColourBindingReader, BlendsClampAndKeepTheEnds)
{
    // At both ends the result must be exactly the input colour, in the byte-wise blend and after
    // the trip through HSV and back.
    EXPECT_EQ(DovBinding::LerpColour(0x00000000u, 0xFFFFFFFFu, 0.0f), 0u);
    EXPECT_EQ(DovBinding::LerpColour(0x00000000u, 0xFFFFFFFFu, 1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(DovBinding::HsvLerpColour(0xFF0000FFu, 0x80FF0000u, 0.0f), 0xFF0000FFu);
    EXPECT_EQ(DovBinding::HsvLerpColour(0xFF0000FFu, 0x80FF0000u, 1.0f), 0x80FF0000u);
    EXPECT_EQ(DovBinding::HsvLerpColour(0xFF808080u, 0xFF808080u, 0.5f), 0xFF808080u); // grey has no hue
    // Red to pink keeps the hue and halves the saturation's step: (255, 64, 64).
    const uint32_t mid = DovBinding::HsvLerpColour(0xFF0000FFu, 0xFF8080FFu, 0.5f);
    EXPECT_EQ(mid & 0xFFu, 0xFFu);
    // Saturation goes from 1 to 127/255, halfway about 0.749, so the lower channels are 255 *
    // 0.251, about 64. The tolerance allows for a float just below 64 being cut to 63.
    EXPECT_NEAR(double(mid >> 8 & 0xFFu), 64.0, 1.0);
    EXPECT_NEAR(double(mid >> 16 & 0xFFu), 64.0, 1.0);
    EXPECT_EQ(mid >> 24, 0xFFu);
    // Full to half brightness of one colour: the value alone moves.
    const uint32_t dim = DovBinding::HsvLerpColour(0xFF00FF00u, 0xFF008000u, 0.5f);
    // Green runs from 255 to 128; the middle is 191.5, which is cut to a whole number.
    EXPECT_NEAR(double(dim >> 8 & 0xFFu), 191.5, 1.0);
    EXPECT_EQ(dim & 0xFFu, 0u);
    EXPECT_EQ(dim >> 16 & 0xFFu, 0u);
}

TEST(ImageBindingReader, TexturesByValueIdOrName)
{
    UiFixture f;
    Images images;
    // Only its address is compared.
    KoRaster raster;
    f.sample.texture = &raster;
    // Builds a new reader for each path, so no texture is carried over from the read before.
    auto read = [&](const char* text, bool* failed = nullptr) {
        BindingPath path = f.Path(text);
        DovBinding::ImageBindingReader reader(&path, &f.manager, &images);
        const KoRaster* out = nullptr;
        reader.Read(&out);
        if (failed != nullptr)
            *failed = reader.HasFailed();
        EXPECT_EQ(reader.GetKind(), 3u);
        return out;
    };
    EXPECT_EQ(read("Sample.Texture"), &raster);
    f.sample.stringId = 9;
    // A string identifier and a text take different ways into the image table, and the fake
    // returns a different raster for each.
    EXPECT_EQ(read("Sample.StringId"), &images.byId);
    EXPECT_EQ(read("Sample.Text"), &images.byName);
    f.sample.text = "zzz";
    // A name the table does not know gives no texture.
    EXPECT_EQ(read("Sample.Text"), nullptr);
    bool failed = false;
    // An integer is neither a texture nor a key into the image table, so the read fails.
    EXPECT_EQ(read("Sample.I32", &failed), nullptr);
    EXPECT_TRUE(failed);
}
} // namespace
