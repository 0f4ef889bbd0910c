// A font record comes from a bundle: its fix-up must refuse any record whose tables or buckets
// would lead glyph lookup, measuring, line breaking or the styled layout outside its block, and
// everything a sound record allows must stay inside it. The input is the stored record.
#include "fuzz/fuzz_harness.h"
#include "render/text/font.h"
#include "render/text/font_test_support.h"
#include "render/text/styled_text.h"
#include "resource/font_resource_type.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr size_t kCapacity = 1u << 16;

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(kCapacity);
    static FontResourceType type;
    if (size > kCapacity)
        size = kCapacity;
    uint8_t* record = block.Place(data, size);
    if (record == nullptr)
        return;
    const ResourceDeltas bases = {int32_t(block.Address()), 0, 0, 0};
    type.ResolveWithin(record, bases, uint32_t(size));
    if (!type.FixUpWithin(record, uint32_t(size)))
        return;
    const Font* font = reinterpret_cast<const Font*>(record);
    // Slot 0 of the imports is a texture only once import resolution ran; clear it.
    if (font->importCount > 0)
        const_cast<Font*>(font)->imports.Get()[0] = 0;
    static const char* const texts[] = {"ab cd\nef", "^3^W^^x\r\xC3\xA9\xE2\x82\xAC", "\xF0\x9F\x98\x80 \x80",
                                        "   "};
    for (const char* text : texts)
    {
        (void)MeasureTextWidth(font, text);
        (void)MeasureTextLines(font, text);
        const char* start;
        const char* end;
        (void)FindLineBreak(font, text, 3.0f, &start, &end, true);
        DOV_FUZZ_CHECK(start >= text && end >= text && end <= text + std::strlen(text));
    }
    for (uint32_t code = 0; code < 0x10000; code += 97)
        (void)FindGlyph(font, uint16_t(code));

    static float positions[32][8], coords[32][8], texBounds[32][16], left[32], advance[32];
    static uint32_t colours[32][4], attributes[32];
    StyledTextLayout layout = {positions, coords, texBounds, colours, attributes, left, advance,
                               32,        0,      0,         0,       0,          0,    0};
    const char16_t text[] = {u'a', 0xF000, u'b',   u'\n', 0xF004, u'1', 0xF092,
                             u'c', u'd',   0xF093, u' ',  u'e',   0};
    LayoutGlyphRun(&layout, text, font, 20.0f);
    DOV_FUZZ_CHECK(layout.count <= layout.capacity);
    type.UnresolveWithin(record, bases, uint32_t(size));
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    {
        font_test::FixtureFont font(font_test::BasicGlyphs(), 0.5f, 0.5f, 0, false);
        seeds.emplace_back(reinterpret_cast<const char*>(font.Bytes()), font.Get()->size);
    }
    {
        font_test::FixtureFont font({{'a', 1.0f, 0.0f, 1.0f}, {127, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0}}, 1.0f,
                                    1.0f, 0, false);
        seeds.emplace_back(reinterpret_cast<const char*>(font.Bytes()), font.Get()->size);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(font, Run, Seeds)
