/*
 * Reads members of a sample object by path through the three text readers and compares the
 * resulting strings. The helpers in TextFixture build a path and a reader for each call and start
 * from a dirty output, which makes replacing, appending and emptying distinguishable. A table
 * covers the value types; the other tests cover null values, modifiers, capacities and failures.
 */
#include "resource/binding/text_binding_readers.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text/fixed_string.h"
#include "resource/binding/binding_test_fixture.h"

namespace
{
using namespace BindingTest;
using DovBinding::BindingPath;

bool RasterSize(const KoRaster* raster, uint32_t* width, uint32_t* height)
{
    *width = raster->width;
    *height = raster->height;
    return true;
}

// The size query is global, so the fixture installs it for its own lifetime and removes it again,
// leaving none behind for other tests.
struct TextFixture : Fixture
{
    TextFixture()
    {
        sample.wide = &wide;
        sample.texture = &raster;
        DovBinding::SetRasterSizeQuery(RasterSize);
    }
    ~TextFixture() { DovBinding::SetRasterSizeQuery(nullptr); }

    std::string Value(const char* text, bool* failed = nullptr)
    {
        BindingPath path = Path(text);
        DovBinding::ValueTextBindingReader reader(&path, &manager);
        // The old content must be gone from every expected value, which proves that Read empties
        // the output.
        FixedStringN<160> out("old");
        reader.Read(out);
        if (failed != nullptr)
            *failed = reader.HasFailed();
        return out.GetText();
    }
    std::string Buffer(const char* text, uint32_t capacity = 64)
    {
        BindingPath path = Path(text);
        DovBinding::BufferTextBindingReader reader(&path, &manager);
        char buffer[64];
        // Filling with a non-zero byte exposes a missing terminator. The capacity passed in must
        // not exceed the 64 bytes of this array.
        std::memset(buffer, 'z', sizeof(buffer));
        reader.Read(buffer, capacity);
        return buffer;
    }
    std::string Argument(const char* text)
    {
        BindingPath path = Path(text);
        DovBinding::ArgumentTextBindingReader reader(&path, &manager);
        // The seed tells the outcomes apart: "A5" means 5 was appended, while an empty result
        // means a failure wiped the seed as well.
        FixedStringN<64> out("A");
        reader.Read(out);
        return out.GetText();
    }

    FixedWideStringN<32> wide{u"Wide\u00e9"};
    KoRaster raster{5, 256, 128};
};

TEST(TextBindingReaders, EveryTextReaderOverEveryValueCode)
{
    TextFixture f;
    const char* const kType = "<INVALID PROPERTY BINDING TYPE>";
    struct
    {
        const char* path;
        const char* value;
        const char* buffer;
        const char* argument;
    } const rows[] = {
        {"Sample.I16", "-12", "-12", "A-12"},
        {"Sample.I32", "5", "5", "A5"},
        {"Sample.I64", "5000000000", "5000000000", "A5000000000"},
        {"Sample.Double", "2.00", "2.00", "A2.00"},
        {"Sample.U32", "1234567", "1234567", ""},
        {"Sample.Float", "2.50", "2.50", "A2.50"},
        {"Sample.Bool", "TRUE", "true", "Atrue"},
        {"Sample.Inline", "abc", "abc", "Aabc"},
        {"Sample.Text", "abc", "abc", "Aabc"},
        {"Sample.Utf8", "caf\xc3\xa9", "caf\xc3\xa9", ""},
        {"Sample.Inner", kType, "", ""},
        {"Sample.StringId", "597000", "597000", "A597000"},
        {"Sample.Wide", "Wide?", "Wide\xc3\xa9", ""},
        {"Sample.Time", "90.50", "90.50", "A90.50"},
        {"Sample.Date", "1/1/1971", "", ""},
        {"Sample.V2", "(1.00, 2.00)", "", ""},
        {"Sample.V3", "(1.00, 2.00, 3.00)", "", ""},
        {"Sample.V4", "(1.00, 2.00, 3.00, 4.00)", "", ""},
        {"Sample.M44", "\n(1.00, 2.00, 3.00)\n(5.00, 6.00, 7.00)\n(9.00, 10.00, 11.00)\n(13.00, 14.00, 15.00)\n", "",
         ""},
        {"Sample.Texture", "Texture 256x128", "", ""},
        {"Sample.Colour", "Red:32 Green:64 Blue:255 Alpha:128", "", ""},
        {"Sample.Pair", kType, "", ""},
        {"Sample.Missing", "<NULL>", "", ""},
        {"Sample.List[0]", "<INVALID ARRAY INDEX>", "", ""},
    };
    // The path is streamed into each check because the rows share the same three lines, and a
    // mismatch would not show which row it came from.
    for (const auto& r : rows)
    {
        EXPECT_EQ(f.Value(r.path), r.value) << r.path;
        EXPECT_EQ(f.Buffer(r.path), r.buffer) << r.path;
        EXPECT_EQ(f.Argument(r.path), r.argument) << r.path;
    }
    bool failed = false;
    f.Value("Sample.Missing", &failed);
    EXPECT_TRUE(failed);
    f.Value("Sample.I32", &failed);
    EXPECT_FALSE(failed);
}

TEST(TextBindingReaders, SpecialTexts)
{
    TextFixture f;
    f.sample.texture = nullptr;
    EXPECT_EQ(f.Value("Sample.Texture"), "NULL Texture Pointer");
    f.sample.flt = 2.0f;
    EXPECT_EQ(f.Value("Sample.Float"), "2.00");
    // As a float this is exactly 0.125, a tie that rounds to the even digit, 0.12. Printed as a
    // double it would lie above the tie and give 0.13.
    f.sample.dbl = 0.125000001; // printed in single precision
    EXPECT_EQ(f.Value("Sample.Double"), "0.12");
    EXPECT_EQ(f.Value("Sample.Text(UPPERCASE, POSTFIX)"), "ABC:POSTFIX");
    f.sample.text = nullptr;
    // Starts as true, so the check below passes only if the reader really reported success.
    bool failed = true;
    EXPECT_EQ(f.Value("Sample.Text", &failed), "");
    EXPECT_FALSE(failed);
    EXPECT_EQ(f.Buffer("Sample.Text"), "");
    f.sample.wide = nullptr;
    EXPECT_EQ(f.Value("Sample.Wide"), "<NULL>");
}

TEST(TextBindingReaders, TheBufferReaderKeepsToItsCapacity)
{
    TextFixture f;
    // Capacity counts the terminator, so 4 bytes leave room for three characters.
    EXPECT_EQ(f.Buffer("Sample.Bool", 4), "tru");
    EXPECT_EQ(f.Buffer("Sample.I64", 4), "500");
    // UTF-8 characters are not split at the capacity.
    EXPECT_EQ(f.Buffer("Sample.Utf8", 5), "caf");
    // "caf" takes three bytes and the accented letter two, so with the terminator 6 is the
    // smallest capacity that holds it all.
    EXPECT_EQ(f.Buffer("Sample.Utf8", 6), "caf\xc3\xa9");
    // The wide text needs six bytes as UTF-8 plus the terminator. With one byte less, the whole
    // last character goes.
    EXPECT_EQ(f.Buffer("Sample.Wide", 6), "Wide");
    EXPECT_EQ(f.Buffer("Sample.Wide", 7), "Wide\xc3\xa9");
    BindingPath path = f.Path("Sample.I32");
    DovBinding::BufferTextBindingReader reader(&path, &f.manager);
    // The evaluation still runs and finds the value, so a missing buffer alone is not a failure.
    reader.Read(nullptr, 0); // nothing to write to
    EXPECT_FALSE(reader.HasFailed());
}

TEST(TextBindingReaders, TheArgumentReaderAppendsOrEmptiesAll)
{
    TextFixture f;
    f.sample.i32 = 12;
    EXPECT_EQ(f.Argument("Sample.I32"), "A12");
    // The missing member reads as null, and that failure removes the "A" too.
    EXPECT_EQ(f.Argument("Sample.Missing"), "");
}
} // namespace
