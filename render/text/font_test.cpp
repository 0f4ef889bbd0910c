/*
 * Checks glyph lookup, text measuring, line breaking, the text box and the font's sampler against
 * small fonts built in memory. The fonts come from FixtureFont and mostly carry the glyphs of
 * BasicGlyphs, so the expected widths are sums of those advances and widths, times the font's
 * scale. Tables of cases hold inputs beside exact results, and a failing row prints its input. The
 * tests share no state: each builds its own fonts, and LowBlocks serves as the allocator for the
 * sampler test.
 */
#include "render/text/font.h"

#include <cstring>
#include <gtest/gtest.h>
#include <new>
#include <string>

#include "core/memory/allocator.h"
#include "render/device/render_states.h"
#include "render/text/font_test_support.h"

using font_test::BasicGlyphs;
using font_test::FixtureFont;
using font_test::GlyphSpec;

namespace
{
// Blocks below 2 GiB from a bump pointer, as the UI's arenas hand them out.
class LowBlocks final : public CoreAllocator
{
public:
    LowBlocks() : m_base(static_cast<uint8_t*>(platform::AllocateLow(kBytes))) {}
    ~LowBlocks() override { platform::Release(m_base, kBytes); }
    ko::core::MemoryBlocks* AllocateBlocks(ko::core::MemoryBlocks* out, const ko::core::MemoryRequirements* r,
                                           const char*) override
    {
        // Each kind's slot is written, with null for a kind of size 0 or while refuse is set, so a
        // caller can tell from a null block that it got no memory.
        for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
        {
            out->blocks[k] = nullptr;
            if (r->kinds[k].size == 0 || refuse)
                continue;
            // Rounds the next free offset up to a multiple of 16: after a first block of 20 bytes
            // m_used is 20, and the next block starts at 32.
            m_used = (m_used + 15) & ~size_t(15);
            out->blocks[k] = m_base + m_used;
            m_used += r->kinds[k].size;
        }
        return out;
    }
    // Single blocks are not given back; the destructor releases the whole range at once, so
    // pointers handed out die with this object.
    void FreeBlocks(ko::core::MemoryBlocks) override {}
    bool refuse = false;

private:
    static constexpr size_t kBytes = 1 << 16;
    uint8_t* m_base;
    size_t m_used = 0;
};

const char* At(const char* text, size_t offset)
{
    return text + offset;
}
} // namespace

TEST(Font, RecordLayout)
{
    // Offsets as bundles store them.
    EXPECT_EQ(offsetof(Font, size), 4u);
    EXPECT_EQ(offsetof(Font, scaleX), 8u);
    EXPECT_EQ(offsetof(Font, scaleY), 12u);
    EXPECT_EQ(offsetof(Font, baseline), 20u);
    EXPECT_EQ(offsetof(Glyph, advance), 24u);
    EXPECT_EQ(offsetof(Glyph, quadScale), 28u);
    EXPECT_EQ(offsetof(Glyph, flags), 30u);
    Glyph g = {};
    // The scale is stored in thousandths, so 1250 reads back as 1.25. Flags 7 sets the three low
    // bits, which satisfies all three predicates below together.
    g.quadScale = 1250;
    g.flags = 7;
    EXPECT_FLOAT_EQ(g.GetQuadScale(), 1.25f);
    EXPECT_TRUE(g.KeepsColours() && g.IsVisible() && g.SeparatesWords());
}

TEST(Font, GlyphLookupAndFallbacks)
{
    FixtureFont font(BasicGlyphs());
    const Font* f = font.Get();
    // 0x41 and 0xC1 share bucket 0x41.
    ASSERT_NE(FindGlyph(f, 'A'), nullptr);
    EXPECT_FLOAT_EQ(FindGlyph(f, 'A')->advance, 1.5f);
    EXPECT_FLOAT_EQ(FindGlyph(f, 0xC1)->advance, 1.25f);
    // The text is decoded before the lookup: C3 81 is the UTF-8 form of 0xC1 (3 << 6 | 1), so this
    // finds the same glyph as the line above.
    EXPECT_FLOAT_EQ(GlyphForChar(f, "\xC3\x81")->advance, 1.25f);
    // Two ways to miss: the bucket of 'B' is empty, while 0x141 & 127 is 0x41, a bucket that has
    // entries but none with that full code.
    EXPECT_EQ(FindGlyph(f, 'B'), nullptr);
    EXPECT_EQ(FindGlyph(f, 0x141), nullptr);
    // Missing codes fall back to 127, then "-", then the first glyph.
    EXPECT_FLOAT_EQ(GlyphForChar(f, "B")->advance, 3.0f);
    std::vector<GlyphSpec> noDel = BasicGlyphs();
    // BasicGlyphs adds code 127 last, so this removes exactly that glyph and leaves "-" as the
    // next choice.
    noDel.pop_back();
    FixtureFont dash(noDel);
    EXPECT_FLOAT_EQ(GlyphForChar(dash.Get(), "B")->advance, 0.75f);
    // Neither 127 nor "-" exists here. The buckets put 'q' (0x71) before 'r' (0x72), so the first
    // glyph is 'q' with advance 4.
    FixtureFont bare({{'q', 4.0f, 0.0f, 1.0f}, {'r', 5.0f, 0.0f, 1.0f}});
    EXPECT_FLOAT_EQ(GlyphForChar(bare.Get(), "B")->advance, 4.0f);
}

TEST(Font, MeasuresSkipMarkupAndCarriageReturns)
{
    FixtureFont font(BasicGlyphs(), 0.5f);
    const Font* f = font.Get();
    struct Case
    {
        const char* text;
        float width;
    };
    // The last glyph counts with its offset and width instead of its advance: "aW" is 2.75 x 0.5,
    // where advances alone would give 3 x 0.5.
    const Case widths[] = {
        {"", 0.0f},          {"abc", 1.5f}, // (1 + 1 + 1) x 0.5
        {"a^2^bc", 1.5f},                   // markup takes no room
        {"a^12^b^^c", 1.5f},                // "^^" ends the colour
        {"^2^ab", 3.0f}, // at the very start "^" is a glyph: .5 + 3 (the "2" as 127) + .5 + 1 + 1
        {"a\rb", 1.0f},      {"ab\ncd", 1.0f}, // the first line only
        {"aW", 1.375f},                        // 1 + .25 + 1.5
    };
    for (const Case& c : widths)
        EXPECT_FLOAT_EQ(MeasureTextWidth(f, c.text), c.width) << c.text;
    // Lines: a line feed counts as a space's advance and makes the line-feed glyph current.
    EXPECT_FLOAT_EQ(MeasureTextLines(f, "ab\ncd"), 1.75f);
    EXPECT_FLOAT_EQ(MeasureTextLines(f, "ab"), 1.0f);
    EXPECT_FLOAT_EQ(MeasureTextLines(f, ""), 0.0f);
}

TEST(Font, FindLineBreak)
{
    FixtureFont font(BasicGlyphs());
    const Font* f = font.Get();
    struct Case
    {
        const char* text;
        float maxWidth;
        bool breakWords;
        size_t start, end;
        float width;
    };
    const char* spaces = "  \n \r ";
    const Case cases[] = {
        {spaces, 5.0f, false, 6, 6, 0.0f},
        // The first advance counts twice: "ab" reports 3.
        {"ab cd", 3.5f, false, 0, 2, 3.0f},
        {"abc", 10.0f, false, 0, 3, 4.0f},
        {"  abc", 10.0f, true, 2, 5, 4.0f},
        // A word wider than the box: broken before the character preceding the one at which
        // the running width reached the limit, or kept whole.
        {"abcdef", 3.5f, true, 0, 2, 4.0f},
        {"abcdef", 3.5f, false, 0, 6, 7.0f},
        {"ab\ncd", 10.0f, false, 0, 2, 2.0f},
        {"ab cd\nef", 3.5f, true, 0, 2, 3.0f},
        // Overflow at a space without an earlier break.
        {"abcd ef", 3.0f, false, 0, 4, 5.0f},
        {"abcd ef", 3.0f, true, 0, 1, 3.0f},
        // Markup takes no room here either.
        {"a^3^b", 10.0f, false, 0, 5, 3.0f},
    };
    for (const Case& c : cases)
    {
        const char* start = nullptr;
        const char* end = nullptr;
        const float w = FindLineBreak(f, c.text, c.maxWidth, &start, &end, c.breakWords);
        EXPECT_EQ(start, At(c.text, c.start)) << c.text;
        EXPECT_EQ(end, At(c.text, c.end)) << c.text << " " << c.breakWords;
        EXPECT_FLOAT_EQ(w, c.width) << c.text << " " << c.breakWords;
    }
    // Widths come out in screen units.
    FixtureFont half(BasicGlyphs(), 0.5f);
    const char* start;
    const char* end;
    // The same text reports 4 at scale 1, hence 4 x 0.5 here.
    EXPECT_FLOAT_EQ(FindLineBreak(half.Get(), "abc", 5.0f, &start, &end, false), 2.0f);
}

TEST(TextBox, InitializeFitAndCountLines)
{
    const uint32_t palette[2] = {0xFF0000FF, 0xFF00FF00};
    TextBox box;
    // Fills the box with a non-zero pattern first, so a field that Initialize leaves alone fails
    // below instead of passing as zero.
    std::memset(&box, 0x5A, sizeof box);
    box.Initialize(palette, 2);
    EXPECT_EQ(box.font, nullptr);
    EXPECT_EQ(box.size, 0.0f);
    // The box points into itself here, so a bytewise copy would still refer to the first box's
    // size.
    EXPECT_EQ(box.sizeUsed, &box.size);
    EXPECT_EQ(box.colour, 0xFF000000u);
    EXPECT_EQ(box.spacing, 1.0f);
    EXPECT_EQ(box.alignment, 1u);
    EXPECT_EQ(box.field44, 1u);
    EXPECT_EQ(box.multiLine | box.wordWrap | box.italic | box.background | box.frame, 0u);
    EXPECT_EQ(box.gradient | box.dropShadow | box.largeOutline, 0);
    for (uint32_t c : box.backgroundColours)
        EXPECT_EQ(c, 0xFF000000u);
    EXPECT_EQ(box.shadowColour & box.frameColour & box.gradientTop & box.gradientBottom, 0xFF000000u);
    EXPECT_EQ(box.palette, palette);
    EXPECT_EQ(box.paletteCount, 2u);
    EXPECT_EQ(box.measuredWidth, -1.0f);
    EXPECT_EQ(box.text, nullptr);
    EXPECT_EQ(box.left + box.top + box.right + box.bottom, 0.0f);

    struct Fit
    {
        float size, measured, boxWidth, fitted;
    };
    // The text's width is size x measured. 40 x 10 = 400 exceeds 300, so the size is divided by
    // (400 + 5) / 300 = 1.35, giving about 29.6. 12 x 10 = 120 in a box of 100 would give 9.6 and
    // is raised to 15, more than was asked for. 10 x 1 just fills its box and stays 10, so the
    // floor applies only when the text has to shrink.
    const Fit fits[] = {
        {20.0f, 10.0f, 300.0f, 20.0f},
        {40.0f, 10.0f, 300.0f, 40.0f / (405.0f / 300.0f)},
        {12.0f, 10.0f, 100.0f, 15.0f}, // never below 15
        {10.0f, 1.0f, 10.0f, 10.0f},
    };
    for (const Fit& f : fits)
    {
        box.size = f.size;
        box.measuredWidth = f.measured;
        box.left = 0.0f;
        box.right = f.boxWidth;
        box.FitFontSize();
        EXPECT_FLOAT_EQ(box.fittedSize, f.fitted) << f.size;
    }

    FixtureFont font(BasicGlyphs());
    // A handle's entry lies in low memory: here in the font's block, beyond the record.
    ResourceEntry* lowEntry = new (font.Bytes() + 8192) ResourceEntry{};
    // With these 34 glyphs the record ends at byte 1624, so the entry at 8192 overwrites none of
    // it. Both go when the font releases its block.
    lowEntry->data[MAIN] = font.Address();
    DovResource::THandle handle;
    handle.entry = lowEntry;
    box.font = &handle;
    EXPECT_EQ(box.GetFont(), font.Get());
    box.size = 1.0f;
    box.left = 0.0f;
    box.right = 3.5f;
    const char* text = "ab cd\nef";
    box.text = text;
    const char* position = nullptr;
    EXPECT_EQ(box.CountLines(3, &position), 1u); // word wrap off
    box.wordWrap = 1;
    EXPECT_EQ(box.CountLines(3, &position), 1u); // multi-line off
    box.multiLine = 1;
    EXPECT_EQ(box.CountLines(3, &position), 3u);
    EXPECT_EQ(position, text + 6);
    EXPECT_EQ(box.CountLines(2, &position), 3u);
    EXPECT_EQ(position, text + 2);
    box.text = "";
    EXPECT_EQ(box.CountLines(1, &position), 1u);
    // A glyph wider than the box still ends: one line per character.
    box.text = "WWW";
    box.right = 0.5f;
    EXPECT_EQ(box.CountLines(9, &position), 3u);
}

TEST(Font, CreateFontSampler)
{
    FixtureFont font(BasicGlyphs());
    LowBlocks blocks;
    blocks.refuse = true;
    EXPECT_FALSE(CreateFontSampler(font.Get(), &blocks));
    EXPECT_FALSE(font.Get()->sampler);
    blocks.refuse = false;
    ASSERT_TRUE(CreateFontSampler(font.Get(), &blocks));
    const SamplerState* s = font.Get()->sampler.Get();
    ASSERT_NE(s, nullptr);
    const float bias = -0.5f;
    uint32_t biasBits;
    std::memcpy(&biasBits, &bias, 4);
    // The comparison is on raw words, so the bias goes in as the bits of the float: -0.5 is
    // 0xBF000000.
    const uint32_t expected[12] = {4, 4, 1, 2, 2, 2, 0, 1, biasBits, 0, 0, 1};
    EXPECT_EQ(std::memcmp(s, expected, sizeof expected), 0);
    // The record keeps the block's address in 32 bits, which loses nothing because LowBlocks hands
    // out memory below 2 GiB.
    EXPECT_EQ(font.Get()->samplerBlocks[0], uint32_t(reinterpret_cast<uintptr_t>(s)));
    EXPECT_EQ(font.Get()->samplerBlocks[1], 0u);
    EXPECT_EQ(font.Get()->samplerBlocks[2], 0u);
}
