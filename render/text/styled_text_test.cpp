#include "render/text/styled_text.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>

#include "render/text/font.h"
#include "render/text/font_test_support.h"

using font_test::FixtureFont;
using font_test::GlyphSpec;
using L = StyledTextLayout;

namespace
{
std::vector<GlyphSpec> StyledGlyphs()
{
    std::vector<GlyphSpec> g;
    for (uint16_t c = 'a'; c <= 'h'; ++c)
        g.push_back({c, 1.0f, 0.0f, 1.0f});
    for (uint16_t c = '0'; c <= '9'; ++c)
        g.push_back({c, 0.5f, 0.0f, 0.5f});
    g.push_back({'.', 0.5f, 0.0f, 0.25f});
    g.push_back({' ', 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, Glyph::WordSeparator});
    g.push_back({'\n', 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0});
    g.push_back({'k', 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, Glyph::Visible | Glyph::KeepsTextureColours});
    // Control characters fall back to this invisible glyph.
    g.push_back({127, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0});
    return g;
}

// A layout with its own arrays.
struct Arrays
{
    explicit Arrays(uint32_t n) : pos(n), uv(n), bounds(n), colours(n), attributes(n), left(n), advance(n)
    {
        layout = {reinterpret_cast<float(*)[8]>(pos.data()),
                  reinterpret_cast<float(*)[8]>(uv.data()),
                  reinterpret_cast<float(*)[16]>(bounds.data()),
                  reinterpret_cast<uint32_t(*)[4]>(colours.data()),
                  attributes.data(),
                  left.data(),
                  advance.data(),
                  n,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0};
    }
    struct P8
    {
        float v[8];
    };
    struct P16
    {
        float v[16];
    };
    struct C4
    {
        uint32_t v[4];
    };
    std::vector<P8> pos, uv;
    std::vector<P16> bounds;
    std::vector<C4> colours;
    std::vector<uint32_t> attributes;
    std::vector<float> left, advance;
    StyledTextLayout layout;

    float X(uint32_t i, int corner) const { return layout.positions[i][2 * corner]; }
    float Y(uint32_t i, int corner) const { return layout.positions[i][2 * corner + 1]; }
};

class StyledText : public ::testing::Test
{
protected:
    StyledText() : font(StyledGlyphs())
    {
        entry = new (font.Bytes() + 8192) ResourceEntry{};
        entry->data[MAIN] = font.Address();
        handle.entry = entry;
        style.Set(&handle, 0, 10.0f, 0.0f, 0.0f, 0, 1000.0f, 1000.0f, 0.0f, 0.0f, 0, false, false, false,
                  0.0f, 0xFF102030u, 1.0f);
    }
    FixtureFont font;
    ResourceEntry* entry;
    DovResource::THandle handle;
    TextStyle style;
};
} // namespace

TEST_F(StyledText, StyleSetAndSizeSteps)
{
    EXPECT_EQ(style.colours[0], 0xFF102030u);
    EXPECT_EQ(style.colours[3], 0xFF102030u);
    EXPECT_EQ(style.marginX, 0.0f);
    EXPECT_EQ(style.gradient, 0);
    EXPECT_EQ(style.GetFont(), font.Get());
    const float steps[8] = {0.0f, 0.4f, 0.6f, 0.8f, 1.0f, 1.2f, 1.4f, 1.6f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(StyledTextSizeSteps[i], steps[i]);
}

TEST_F(StyledText, GlyphRunAppliesControlCharacters)
{
    Arrays a(16);
    // Bold on "a" only, then a size step that is never closed, then a palette colour.
    const char16_t text[] = {0xF000, u'a', 0xF001, u'b', 0xF004, u'c', 0xF020, u' ', u'd', 0xF012, u'e', 0};
    LayoutGlyphRun(&a.layout, text, font.Get(), 10.0f);
    ASSERT_EQ(a.layout.count, 5u);
    EXPECT_TRUE(a.layout.boldUsed);
    EXPECT_TRUE(a.layout.sizeStepUsed);
    EXPECT_TRUE(a.layout.paletteUsed);
    EXPECT_FALSE(a.layout.slantUsed);
    EXPECT_TRUE(a.attributes[0] & L::Bold);
    EXPECT_FALSE(a.attributes[1] & L::Bold);
    EXPECT_EQ(L::SizeStep(a.attributes[1]), 4u);
    EXPECT_EQ(L::SizeStep(a.attributes[2]), 1u);
    EXPECT_EQ(L::SizeStep(a.attributes[4]), 1u); // to the end of the text
    EXPECT_EQ(L::PaletteIndex(a.attributes[3]), 13u);
    EXPECT_EQ(L::PaletteIndex(a.attributes[4]), 63u);
    EXPECT_TRUE(a.attributes[3] & L::AfterWordSeparator); // after the space
    EXPECT_FALSE(a.attributes[2] & L::AfterWordSeparator);

    // "a" at the normal size: 10 x 10 from the pen.
    EXPECT_FLOAT_EQ(a.X(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(a.X(0, 3), 10.0f);
    EXPECT_FLOAT_EQ(a.Y(0, 3), 10.0f);
    EXPECT_FLOAT_EQ(a.advance[0], 10.0f);
    // "c" at step 1 (0.4) stays on the baseline (0.8 x 10): top 8 - 8 x 0.4 = 4.8.
    EXPECT_FLOAT_EQ(a.left[2], 20.0f);
    EXPECT_FLOAT_EQ(a.Y(2, 0), 4.8f);
    EXPECT_FLOAT_EQ(a.X(2, 1), 24.0f);
    EXPECT_FLOAT_EQ(a.Y(2, 2), 8.8f);
    EXPECT_FLOAT_EQ(a.advance[2], 4.0f);
    // The space advances at the step too: "d" starts at 24 + 2.
    EXPECT_FLOAT_EQ(a.left[3], 26.0f);
    // Texture coordinates of the corners.
    const Glyph* g = FindGlyph(font.Get(), 'a');
    EXPECT_FLOAT_EQ(a.layout.texCoords[0][0], g->u);
    EXPECT_FLOAT_EQ(a.layout.texCoords[0][6], g->u + g->width);
    EXPECT_FLOAT_EQ(a.layout.texCoords[0][7], g->v + g->height);
}

TEST_F(StyledText, LineFeedsDigitsMarkersAndCapacity)
{
    Arrays a(8);
    const char16_t text[] = {u'a', u'\n',  u'b', u'\n', u'\n',  u'\n', u'\n',
                             u'7', 0xF092, u'c', u'd',  0xF093, 0};
    LayoutGlyphRun(&a.layout, text, font.Get(), 10.0f);
    ASSERT_EQ(a.layout.count, 5u);
    EXPECT_EQ(L::LineFeeds(a.attributes[1]), 1u);
    EXPECT_EQ(L::LineFeeds(a.attributes[2]), 3u); // four feeds stay 3
    EXPECT_TRUE(a.attributes[2] & L::Digit);
    EXPECT_FALSE(a.attributes[1] & L::Digit);
    EXPECT_TRUE(a.attributes[3] & L::Marker);
    EXPECT_TRUE(a.layout.markerUsed);

    Arrays small(3);
    LayoutGlyphRun(&small.layout, u"abcdef", font.Get(), 10.0f);
    EXPECT_EQ(small.layout.count, 3u);

    // A marker switched off that was never on marks nothing.
    Arrays off(4);
    const char16_t offText[] = {u'a', 0xF093, u'b', 0};
    LayoutGlyphRun(&off.layout, offText, font.Get(), 10.0f);
    EXPECT_FALSE(off.layout.markerUsed);
    EXPECT_FALSE(off.attributes[1] & L::Marker);
}

TEST_F(StyledText, SizeStepPushesBeyondThePoolAreIgnored)
{
    Arrays a(4);
    std::u16string text(19, char16_t(0xF004)); // 19 steps of 1 fill the pool of 20
    text += char16_t(0xF010);                  // a push of step 7 finds no room
    text += u'a';
    text += std::u16string(19, char16_t(0xF005));
    text += u'b';
    LayoutGlyphRun(&a.layout, text.c_str(), font.Get(), 10.0f);
    ASSERT_EQ(a.layout.count, 2u);
    EXPECT_EQ(L::SizeStep(a.attributes[0]), 1u);
    EXPECT_EQ(L::SizeStep(a.attributes[1]), 4u);
}

TEST_F(StyledText, WrapLineFeedAndBounds)
{
    Arrays a(16);
    style.wrap = 1;
    style.boxWidth = 25.0f;
    const StyledTextBounds b =
        LayoutStyledText(style, u"ab cd", 0.0f, 0.0f, nullptr, 0, &a.layout, 0.0f, 0.0f);
    ASSERT_EQ(a.layout.count, 4u);
    // "cd" goes to the second line, back at x 0.
    EXPECT_FLOAT_EQ(a.X(2, 0), 0.0f);
    EXPECT_FLOAT_EQ(a.Y(2, 0), 10.0f);
    EXPECT_FLOAT_EQ(a.X(3, 0), 10.0f);
    EXPECT_EQ(L::LineFeeds(a.attributes[2]), 1u);
    EXPECT_FLOAT_EQ(a.Y(1, 0), 0.0f);
    EXPECT_FLOAT_EQ(b.left, 0.0f);
    EXPECT_FLOAT_EQ(b.top, 0.0f);
    EXPECT_FLOAT_EQ(b.right, 20.0f);
    EXPECT_FLOAT_EQ(b.bottom, 30.0f);

    // Line feeds move down by that many lines; the position translates everything.
    style.wrap = 0;
    style.lineSpacing = 2.0f;
    LayoutStyledText(style, u"ab\n\ncd", 100.0f, 50.0f, nullptr, 0, &a.layout, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(a.X(2, 0), 100.0f);
    EXPECT_FLOAT_EQ(a.Y(2, 0), 50.0f + 24.0f);
}

TEST_F(StyledText, AlignmentAndJustification)
{
    Arrays a(16);
    style.alignment = TextStyle::AlignRight;
    LayoutStyledText(style, u"ab", 0.0f, 0.0f, nullptr, 0, &a.layout, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(a.X(0, 0), -20.0f);
    style.alignment = TextStyle::AlignCentre;
    LayoutStyledText(style, u"ab", 0.0f, 0.0f, nullptr, 0, &a.layout, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(a.X(0, 0), -10.0f);

    // Justified lines end at the box width; with 3 the last line keeps its spacing.
    style.boxWidth = 100.0f;
    for (uint32_t alignment : {3u, 4u})
    {
        style.alignment = alignment;
        LayoutStyledText(style, u"ab cd\nef gh", 0.0f, 0.0f, nullptr, 0, &a.layout, 0.0f, 0.0f);
        ASSERT_EQ(a.layout.count, 8u);
        EXPECT_NEAR(a.X(3, 1), 100.0f, 1e-3) << alignment;
        // Weights 1 for the word start "c", 0.15 for "b" and "d": b moves 55 x 0.15 / 1.3.
        EXPECT_NEAR(a.X(1, 0), 10.0f + 55.0f * 0.15f / 1.3f, 1e-3);
        const float lastEnd = a.X(7, 1);
        if (alignment == 3)
            EXPECT_FLOAT_EQ(lastEnd, 45.0f);
        else
            EXPECT_NEAR(lastEnd, 100.0f, 1e-3);
    }
}

TEST_F(StyledText, ColoursGradientAndPacking)
{
    Arrays a(8);
    uint32_t palette[16] = {};
    palette[13] = 0xFFAABBCCu;
    style.opacity = 0.5f;
    const char16_t text[] = {0xF020, u'a', 0xF012, u'b', u'k', 0};
    LayoutStyledText(style, text, 0.0f, 0.0f, palette, 16, &a.layout, 0.0f, 0.0f);
    ASSERT_EQ(a.layout.count, 3u);
    EXPECT_EQ(a.layout.colours[0][0], 0x7FAABBCCu); // alpha 255 x 0.5, truncated
    EXPECT_EQ(a.layout.colours[1][3], 0x7F102030u);
    EXPECT_EQ(a.layout.colours[2][0], 0x7FFFFFFFu); // keeps its texture colours: white
    // An index past the palette gives the style's colour.
    LayoutStyledText(style, text, 0.0f, 0.0f, palette, 8, &a.layout, 0.0f, 0.0f);
    EXPECT_EQ(a.layout.colours[0][0], 0x7F102030u);

    const float half[4] = {0.5f, 0.0f, 0.2f, 1.0f};
    EXPECT_EQ(PackColourVector(half), 0xFF330080u);

    style.gradient = 1;
    style.colours[0] = 0xFF0000FFu; // top-left
    style.colours[1] = 0xFF00FF00u; // top-right
    style.colours[2] = 0x00FF0000u; // bottom-left
    style.colours[3] = 0x00000000u; // bottom-right
    LayoutStyledText(style, u"a", 0.0f, 0.0f, nullptr, 0, &a.layout, 0.0f, 0.0f);
    EXPECT_EQ(a.layout.colours[0][0], 0xFF0000FFu);
    EXPECT_EQ(a.layout.colours[0][1], 0xFF00FF00u);
    EXPECT_EQ(a.layout.colours[0][2], 0x00FF0000u);
    EXPECT_EQ(a.layout.colours[0][3], 0x00000000u);
}

TEST_F(StyledText, SlantRotationDigitsMarkersAndEllipsis)
{
    Arrays a(16);
    style.slantAngle = 45.0f;
    LayoutStyledText(style, u"a", 0.0f, 0.0f, nullptr, 0, &a.layout, 0.0f, 0.0f);
    const float t = std::atan(45.0f * 0.0055555557f * 3.14159265f);
    EXPECT_NEAR(a.X(0, 0), 8.0f * t, 1e-4);  // top, above the baseline 8
    EXPECT_NEAR(a.X(0, 2), -2.0f * t, 1e-4); // bottom, below it
    EXPECT_NEAR(a.advance[0], 10.0f + 8.0f * t, 1e-4);

    // Per-glyph slant: 20 degrees for the flagged glyph only.
    style.slantAngle = 0.0f;
    const char16_t slanted[] = {u'a', 0xF002, u'b', 0xF003, 0};
    LayoutStyledText(style, slanted, 0.0f, 0.0f, nullptr, 0, &a.layout, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(a.X(0, 0), 0.0f);
    EXPECT_NEAR(a.X(1, 0), 10.0f + 8.0f * std::atan(0.349066f), 1e-4);

    // A quarter turn about the origin.
    LayoutStyledText(style, u"a", 0.0f, 0.0f, nullptr, 0, &a.layout, 3.14159265f / 2.0f, 0.0f);
    EXPECT_NEAR(a.X(0, 3), -10.0f, 1e-4);
    EXPECT_NEAR(a.Y(0, 3), 10.0f, 1e-4);

    // Fixed-width digits in cells of 8: "1" (advance 5) is centred in its cell.
    style.fixedDigits = 1;
    style.digitCellWidth = 8.0f;
    LayoutStyledText(style, u"a12b", 0.0f, 0.0f, nullptr, 0, &a.layout, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(a.X(1, 0), 10.0f + 1.5f);
    EXPECT_FLOAT_EQ(a.X(2, 0), 15.0f + 3.0f + 1.5f);
    EXPECT_FLOAT_EQ(a.X(3, 0), 20.0f + 6.0f);
    style.fixedDigits = 0;

    // A marker run's second glyph spans from the first glyph's right edge to the run's end.
    const char16_t marked[] = {0xF092, u'a', u'b', u'c', 0xF093, u'd', 0};
    LayoutStyledText(style, marked, 0.0f, 0.0f, nullptr, 0, &a.layout, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(a.X(1, 0), 10.0f);
    EXPECT_FLOAT_EQ(a.X(1, 2), 10.0f);
    EXPECT_FLOAT_EQ(a.X(1, 1), 30.0f);
    EXPECT_FLOAT_EQ(a.X(3, 0), 30.0f);

    // Overflowing the box height: the text is cut and ends in "...".
    style.ellipsis = 1;
    style.wrap = 1;
    style.boxWidth = 45.0f;
    style.boxHeight = 15.0f;
    LayoutStyledText(style, u"abcd efgh", 0.0f, 0.0f, nullptr, 0, &a.layout, 0.0f, 0.0f);
    ASSERT_EQ(a.layout.count, 4u);
    const Glyph* dot = FindGlyph(font.Get(), '.');
    EXPECT_FLOAT_EQ(a.layout.texCoords[1][0], dot->u);
    EXPECT_FLOAT_EQ(a.layout.texCoords[3][0], dot->u);
    EXPECT_FLOAT_EQ(a.left[1], 10.0f); // after "a", the glyph before them
    EXPECT_FLOAT_EQ(a.left[3], 20.0f);
}

namespace
{
// A glyph placed by hand: a w x h box with its top-left at (left, top).
void PutGlyph(Arrays& a, uint32_t i, float left, float top, float w, float h, uint32_t attributes = 0)
{
    const float p[8] = {left, top, left + w, top, left, top + h, left + w, top + h};
    std::copy(p, p + 8, a.layout.positions[i]);
    const float uv[8] = {0.25f, 0.5f, 0.375f, 0.5f, 0.25f, 0.625f, 0.375f, 0.625f};
    std::copy(uv, uv + 8, a.layout.texCoords[i]);
    a.attributes[i] = attributes;
    a.left[i] = left;
    a.advance[i] = w;
    a.layout.count = i + 1 > a.layout.count ? i + 1 : a.layout.count;
}

constexpr uint32_t NewLine = 1u << L::LineFeedShift;

// Two lines: "ab" from x 0 (width 20) and "cde" from x 0 (width 30) one line down.
void TwoLines(Arrays& a)
{
    a.layout.count = 0;
    PutGlyph(a, 0, 0.0f, 0.0f, 10.0f, 10.0f);
    PutGlyph(a, 1, 10.0f, 0.0f, 10.0f, 10.0f);
    PutGlyph(a, 2, 0.0f, 12.0f, 10.0f, 10.0f, NewLine);
    PutGlyph(a, 3, 10.0f, 12.0f, 10.0f, 10.0f);
    PutGlyph(a, 4, 20.0f, 12.0f, 10.0f, 10.0f);
}
} // namespace

TEST_F(StyledText, LinesAlignRightAndCentre)
{
    struct Case
    {
        const char* name;
        void (*align)(StyledTextLayout*);
        float firstLine, secondLine; // where each line's first glyph starts
    };
    const Case cases[] = {
        {"right", RightAlignLines, -20.0f, -30.0f},
        {"centre", CentreLines, -10.0f, -15.0f},
    };
    for (const Case& c : cases)
    {
        Arrays a(8);
        TwoLines(a);
        c.align(&a.layout);
        EXPECT_FLOAT_EQ(a.X(0, 0), c.firstLine) << c.name;
        EXPECT_FLOAT_EQ(a.left[0], c.firstLine) << c.name;
        EXPECT_FLOAT_EQ(a.X(1, 3), c.firstLine + 20.0f) << c.name;
        EXPECT_FLOAT_EQ(a.X(2, 0), c.secondLine) << c.name;
        EXPECT_FLOAT_EQ(a.X(4, 1), c.secondLine + 30.0f) << c.name;
        EXPECT_FLOAT_EQ(a.Y(4, 1), 12.0f) << c.name; // lines stay on their rows
    }
    // Nothing laid out: nothing to move, nothing read.
    Arrays empty(1);
    RightAlignLines(&empty.layout);
    CentreLines(&empty.layout);
    EXPECT_EQ(empty.layout.count, 0u);
}

TEST_F(StyledText, CentreRotateAndTranslate)
{
    Arrays a(8);
    TwoLines(a);
    // Between the first top (0) and the last bottom (22): up by 11.
    CentreVertically(&a.layout);
    EXPECT_FLOAT_EQ(a.Y(0, 0), -11.0f);
    EXPECT_FLOAT_EQ(a.Y(4, 2), 11.0f);
    EXPECT_FLOAT_EQ(a.X(4, 2), 20.0f);

    TranslateGlyphs(&a.layout, 100.0f, -5.0f);
    EXPECT_FLOAT_EQ(a.X(0, 0), 100.0f);
    EXPECT_FLOAT_EQ(a.Y(0, 0), -16.0f);
    EXPECT_FLOAT_EQ(a.left[4], 120.0f);
    EXPECT_FLOAT_EQ(a.Y(4, 3), 6.0f);

    // x' = x cos r - y sin r, y' = x sin r + y cos r for the corner (10, 10) of a glyph at 0.
    struct Case
    {
        float rotation, x, y;
    };
    const float pi = 3.14159265f;
    const Case turns[] = {{pi / 2.0f, -10.0f, 10.0f}, {pi, -10.0f, -10.0f}, {-pi / 2.0f, 10.0f, -10.0f}};
    for (const Case& c : turns)
    {
        Arrays r(1);
        PutGlyph(r, 0, 0.0f, 0.0f, 10.0f, 10.0f);
        RotateGlyphs(&r.layout, c.rotation);
        EXPECT_NEAR(r.X(0, 3), c.x, 1e-4) << c.rotation;
        EXPECT_NEAR(r.Y(0, 3), c.y, 1e-4) << c.rotation;
        EXPECT_NEAR(r.X(0, 0), 0.0f, 1e-4) << c.rotation; // the origin stays put
    }
}

TEST_F(StyledText, SlantByAngle)
{
    // A 10 x 10 glyph from the top 0, baseline 8.
    struct Case
    {
        float angle;
        float topLeft, bottomLeft, leftX;
    };
    const float t45 = std::atan(45.0f * 0.0055555557f * 3.14159265f);
    const float tm30 = std::atan(-30.0f * 0.0055555557f * 3.14159265f);
    const Case cases[] = {
        {45.0f, 8.0f * t45, -2.0f * t45, 0.0f},
        // A backward slant first moves the glyph right so its top stays at the left x.
        {-30.0f, 0.0f, -10.0f * tm30, -8.0f * tm30},
    };
    for (const Case& c : cases)
    {
        Arrays a(2);
        PutGlyph(a, 0, 0.0f, 0.0f, 10.0f, 10.0f);
        ApplySlant(&a.layout, c.angle, 8.0f);
        EXPECT_NEAR(a.X(0, 0), c.topLeft, 1e-4) << c.angle;
        EXPECT_NEAR(a.X(0, 1), c.topLeft + 10.0f, 1e-4) << c.angle;
        EXPECT_NEAR(a.X(0, 2), c.bottomLeft, 1e-4) << c.angle;
        EXPECT_NEAR(a.left[0], c.leftX, 1e-4) << c.angle;
        EXPECT_NEAR(a.advance[0], 10.0f + std::fabs(std::atan(c.angle * 0.0055555557f * 3.14159265f)) * 8.0f,
                    1e-4)
            << c.angle;
    }
}

TEST_F(StyledText, GrowBoldGlyphsOnly)
{
    Arrays a(2);
    PutGlyph(a, 0, 0.0f, 0.0f, 10.0f, 10.0f, L::Bold);
    PutGlyph(a, 1, 10.0f, 0.0f, 10.0f, 10.0f);
    // Bold size 2 grows by 3 on each side; texture coordinates by 3 x 0.5 / 64.
    GrowBoldGlyphs(&a.layout, 2.0f, 0.5f, 64.0f);
    EXPECT_FLOAT_EQ(a.X(0, 0), -3.0f);
    EXPECT_FLOAT_EQ(a.Y(0, 0), -3.0f);
    EXPECT_FLOAT_EQ(a.X(0, 3), 13.0f);
    EXPECT_FLOAT_EQ(a.Y(0, 3), 13.0f);
    EXPECT_FLOAT_EQ(a.advance[0], 16.0f);
    EXPECT_FLOAT_EQ(a.left[0], 0.0f);
    const float tk = 3.0f * 0.5f / 64.0f;
    EXPECT_FLOAT_EQ(a.layout.texCoords[0][0], 0.25f - tk);
    EXPECT_FLOAT_EQ(a.layout.texCoords[0][1], 0.5f - tk);
    EXPECT_FLOAT_EQ(a.layout.texCoords[0][6], 0.375f + tk);
    EXPECT_FLOAT_EQ(a.layout.texCoords[0][7], 0.625f + tk);
    // The plain glyph is untouched.
    EXPECT_FLOAT_EQ(a.X(1, 0), 10.0f);
    EXPECT_FLOAT_EQ(a.advance[1], 10.0f);
    EXPECT_FLOAT_EQ(a.layout.texCoords[1][0], 0.25f);
    // Without a texture width only the texture coordinates stay.
    GrowBoldGlyphs(&a.layout, 0.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(a.X(0, 0), -4.0f);
    EXPECT_FLOAT_EQ(a.layout.texCoords[0][0], 0.25f - tk);
}

TEST_F(StyledText, CornerGradientMixesEachSide)
{
    style.colours[0] = 0xFF000080u; // top-left
    style.colours[1] = 0xFF00FF00u; // top-right
    style.colours[2] = 0x00FF0000u; // bottom-left
    style.colours[3] = 0x00000000u; // bottom-right
    // Corner y over the height 10, clamped to 0-1.
    struct Case
    {
        float top, height;
        uint32_t topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {0.0f, 10.0f, 0xFF000080u, 0xFF00FF00u, 0x00FF0000u, 0x00000000u},
        {0.0f, 5.0f, 0xFF000080u, 0xFF00FF00u, 0x80800040u, 0x80008000u},
        {-5.0f, 10.0f, 0xFF000080u, 0xFF00FF00u, 0x80800040u, 0x80008000u},
        {5.0f, 20.0f, 0x80800040u, 0x80008000u, 0x00FF0000u, 0x00000000u},
    };
    for (const Case& c : cases)
    {
        Arrays a(2);
        PutGlyph(a, 0, 0.0f, c.top, 10.0f, c.height);
        PutGlyph(a, 1, 10.0f, c.top, 10.0f, c.height, L::KeepsTextureColours);
        ApplyCornerGradient(style, &a.layout, 10.0f);
        EXPECT_EQ(a.layout.colours[0][0], c.topLeft) << c.top << " " << c.height;
        EXPECT_EQ(a.layout.colours[0][1], c.topRight) << c.top << " " << c.height;
        EXPECT_EQ(a.layout.colours[0][2], c.bottomLeft) << c.top << " " << c.height;
        EXPECT_EQ(a.layout.colours[0][3], c.bottomRight) << c.top << " " << c.height;
        for (int corner = 0; corner < 4; ++corner)
            EXPECT_EQ(a.layout.colours[1][corner], 0xFFFFFFFFu);
    }
}

TEST_F(StyledText, TextBounds)
{
    struct Case
    {
        const char* name;
        float shiftX;
        uint32_t firstFeeds;
        StyledTextBounds expected;
    };
    // Two lines of size 10 with line spacing 2: "ab" at the top, "cde" 12 below, moved by shiftX.
    const Case cases[] = {
        {"origin", 0.0f, 0, {0.0f, 0.0f, 30.0f, 34.0f}},
        {"feeds before the first glyph raise the top", 0.0f, 2, {0.0f, -24.0f, 30.0f, 34.0f}},
        // Text wholly left of the origin still reports its own right edge.
        {"left of the origin", -100.0f, 0, {-100.0f, 0.0f, -70.0f, 34.0f}},
    };
    for (const Case& c : cases)
    {
        Arrays a(8);
        TwoLines(a);
        a.attributes[0] = c.firstFeeds << L::LineFeedShift;
        TranslateGlyphs(&a.layout, c.shiftX, 0.0f);
        const StyledTextBounds b = ComputeTextBounds(&a.layout, 10.0f, 2.0f);
        EXPECT_FLOAT_EQ(b.left, c.expected.left) << c.name;
        EXPECT_FLOAT_EQ(b.top, c.expected.top) << c.name;
        EXPECT_FLOAT_EQ(b.right, c.expected.right) << c.name;
        EXPECT_FLOAT_EQ(b.bottom, c.expected.bottom) << c.name;
    }
    // The largest right x may come from a bottom corner (a slanted glyph).
    Arrays s(2);
    PutGlyph(s, 0, 0.0f, 0.0f, 10.0f, 10.0f);
    s.layout.positions[0][6] = 14.0f;
    EXPECT_FLOAT_EQ(ComputeTextBounds(&s.layout, 10.0f, 0.0f).right, 14.0f);
    Arrays empty(1);
    const StyledTextBounds none = ComputeTextBounds(&empty.layout, 10.0f, 2.0f);
    EXPECT_EQ(none.right, 0.0f);
    EXPECT_EQ(none.bottom, 0.0f);
}

// A font with a texture keeps every glyph's sampling half a texel inside its cell, on each axis
// by that axis's own size.
TEST(StyledTextBounds, TextureBoundsReachHalfATexelPastTheGlyph)
{
    auto* raster = static_cast<KoRaster*>(platform::AllocateLow(sizeof(KoRaster)));
    *raster = KoRaster{};
    raster->width = 64;
    raster->height = 32;
    {
        FixtureFont textured(StyledGlyphs(), 1.0f, 1.0f, uint32_t(reinterpret_cast<uintptr_t>(raster)));
        Arrays a(2);
        const char16_t text[] = {u'a', u'b', 0};
        LayoutGlyphRun(&a.layout, text, textured.Get(), 10.0f);
        ASSERT_EQ(a.layout.count, 2u);
        const Glyph* g = FindGlyph(textured.Get(), 'b');
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_FLOAT_EQ(a.layout.texBounds[1][4 * c + 0], g->u - 0.5f / 64.0f) << c;
            EXPECT_FLOAT_EQ(a.layout.texBounds[1][4 * c + 1], g->v - 0.5f / 32.0f) << c;
            EXPECT_FLOAT_EQ(a.layout.texBounds[1][4 * c + 2], g->u + g->width + 0.5f / 64.0f) << c;
            EXPECT_FLOAT_EQ(a.layout.texBounds[1][4 * c + 3], g->v + g->height + 0.5f / 32.0f) << c;
        }
    }
    platform::Release(raster, sizeof(KoRaster));
}
