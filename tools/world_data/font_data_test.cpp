#include "tools/world_data/font_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>
#include <string>

#include "platform/virtual_memory.h"
#include "render/text/font.h"
#include "resource/font_resource_type.h"
#include "tools/world_data/ui_data.h"

namespace
{
using WorldData::Bundle;
using WorldData::Resource;

const Resource* FontResourceNamed(const Bundle& b, const std::string& name)
{
    for (const Resource& r : b.resources)
        if (r.name == name)
            return &r;
    return nullptr;
}

// The font record as the loader leaves it: in low memory, its tables resolved against its address
// and its atlas import filled in with a stand-in address.
class LoadedFont
{
public:
    static constexpr size_t kBytes = 1u << 16;
    explicit LoadedFont(const Resource& r)
    {
        m_block = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
        std::memcpy(m_block, r.main.data(), r.main.size());
        Font* f = Get();
        const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(m_block));
        f->glyphs.SetRaw(f->glyphs.Raw() + base);
        f->codes.SetRaw(f->codes.Raw() + base);
        f->imports.SetRaw(f->imports.Raw() + base);
        const uint32_t atlas = base + kBytes / 2;
        std::memcpy(m_block + (f->imports.Raw() - base), &atlas, 4);
    }
    ~LoadedFont() { platform::Release(m_block, kBytes); }
    LoadedFont(const LoadedFont&) = delete;
    LoadedFont& operator=(const LoadedFont&) = delete;
    Font* Get() const { return reinterpret_cast<Font*>(m_block); }

private:
    uint8_t* m_block = nullptr;
};

// The bundle: the atlas raster (texels in its DISPOSABLE block) and the font record, which imports
// it into slot 0; named after the font id, at UI/FONTS/<id>.BNDL.
TEST(FontData, TheBundleHoldsTheFontAndItsAtlas)
{
    const Bundle b = WorldData::BuildFontBundle(610001);
    EXPECT_EQ(b.path, "UI/FONTS/610001.BNDL");
    const Resource* font = FontResourceNamed(b, "610001");
    const Resource* atlas = FontResourceNamed(b, "610001.ATLAS");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(font->typeId, 0x30u);
    EXPECT_EQ(atlas->typeId, 0x1u);
    EXPECT_EQ(font->tableSlot, 0u);
    EXPECT_EQ(atlas->tableSlot, 0u);
    EXPECT_EQ(atlas->disposable.size(), 128u * 64u * 4u) << "128 x 64 texels of 4 bytes";
    ASSERT_EQ(font->imports.size(), 1u);
    EXPECT_EQ(font->imports[0].target, "610001.ATLAS");
    uint32_t importTable = 0;
    std::memcpy(&importTable, font->main.data() + offsetof(Font, imports), 4);
    EXPECT_EQ(font->imports[0].site, importTable) << "slot 0 of the import table";
}

// The game's own checks pass, and its measures and lookups give the metrics the font is drawn to:
// 6/128 of the atlas a glyph, 0.75 em at the scale of 16.
TEST(FontData, TheGamesChecksMeasuresAndLookupsAcceptTheFont)
{
    const Bundle b = WorldData::BuildFontBundle(WorldData::kUIFontId);
    LoadedFont loaded(*FontResourceNamed(b, std::to_string(WorldData::kUIFontId)));
    const Font* font = loaded.Get();
    ASSERT_TRUE(FontResourceType::IsSound(*font));
    EXPECT_EQ(font->GetGlyphCount(), 97u) << "ASCII, the fallback and the c with a cedilla";
    EXPECT_EQ(font->size, uint32_t(b.resources[1].main.size()));
    EXPECT_FLOAT_EQ(font->scaleX, 16.0f);
    EXPECT_FLOAT_EQ(font->scaleY, 8.0f);
    EXPECT_EQ(font->atlasSize, 8u);
    EXPECT_STREQ(font->name, "610001");

    // "PRESS START": ten advances and the last glyph's width, (10 + 1) x 6/128 x 16.
    const float glyph = 6.0f / 128.0f;
    EXPECT_FLOAT_EQ(MeasureTextWidth(font, "PRESS START"), 11.0f * glyph * 16.0f);
    EXPECT_FLOAT_EQ(MeasureTextWidth(font, "0:04.42"), 8.25f - 4.0f * 0.75f);

    const Glyph* a = FindGlyph(font, 'A');
    ASSERT_NE(a, nullptr);
    // 'A' is code 65, cell 33: column 33 % 21 = 12, row 1.
    EXPECT_FLOAT_EQ(a->u, 12.0f * glyph);
    EXPECT_FLOAT_EQ(a->v, 8.0f / 64.0f);
    EXPECT_FLOAT_EQ(a->width, glyph);
    EXPECT_FLOAT_EQ(a->height, 0.125f);
    EXPECT_FLOAT_EQ(a->advance, glyph);
    EXPECT_EQ(a->quadScale, 1000);
    EXPECT_TRUE(a->IsVisible());
    const Glyph* space = FindGlyph(font, ' ');
    ASSERT_NE(space, nullptr);
    EXPECT_FALSE(space->IsVisible());
    EXPECT_TRUE(space->SeparatesWords());

    // A character the font lacks draws its fallback, the box of code 127.
    const Glyph* box = FindGlyph(font, 127);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GlyphForChar(font, "\xC3\xA9"), box);
    EXPECT_EQ(FindGlyph(font, 0xE9), nullptr);
    // "ç" (231) has a glyph of its own, in cell 96 behind the box: column 96 % 21 = 12, row 4.
    const Glyph* cedilla = GlyphForChar(font, "\xC3\xA7");
    ASSERT_NE(cedilla, nullptr);
    EXPECT_NE(cedilla, box);
    EXPECT_EQ(cedilla, FindGlyph(font, 0xE7));
    EXPECT_FLOAT_EQ(cedilla->u, 12.0f * glyph);
    EXPECT_FLOAT_EQ(cedilla->v, 4.0f * 8.0f / 64.0f);
    EXPECT_TRUE(cedilla->IsVisible());
}

// Every character of every language text has a glyph of its own.
TEST(FontData, EveryLanguageTextIsInTheFont)
{
    const Bundle b = WorldData::BuildFontBundle(WorldData::kUIFontId);
    LoadedFont loaded(*FontResourceNamed(b, std::to_string(WorldData::kUIFontId)));
    for (const WorldData::LanguageText& t : WorldData::LanguageTexts())
        for (char16_t c : t.text)
            EXPECT_NE(FindGlyph(loaded.Get(), uint16_t(c)), nullptr) << "text " << t.id << " character " << int(c);
}

// The atlas holds the glyphs' ink: "-" (code 45, cell 13 at texel 78, 0) is one row of five at
// row 3, with nothing above or below it and nothing in the cell's sixth column.
TEST(FontData, TheAtlasHoldsEachGlyphsInkInItsCell)
{
    const std::vector<uint32_t> texels = WorldData::FontAtlasTexels();
    ASSERT_EQ(texels.size(), 128u * 64u);
    auto at = [&](uint32_t x, uint32_t y) { return texels[y * 128 + x]; };
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 6; ++x)
        {
            const bool ink = y == 3 && x < 5;
            EXPECT_EQ(at(78 + x, y), ink ? 0xFFFFFFFFu : 0x00FFFFFFu) << x << ", " << y;
        }
    // The space has no ink at all.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            EXPECT_EQ(at(x, y), 0x00FFFFFFu);
}
// The glyphs as pictures: code c's 6 x 8 cell of the atlas, a row of six booleans a line.
std::vector<std::vector<bool>> Cell(const std::vector<uint32_t>& texels, char c)
{
    const uint32_t cell = uint32_t(c - 32), left = cell % 21 * 6, top = cell / 21 * 8;
    std::vector<std::vector<bool>> rows(8, std::vector<bool>(6));
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            rows[y][x] = texels[(top + y) * 128 + left + x] == 0xFFFFFFFFu;
    return rows;
}

std::vector<std::vector<bool>> Mirrored(std::vector<std::vector<bool>> rows)
{
    // The ink's five columns mirrored; the sixth is the gap.
    for (std::vector<bool>& r : rows)
        std::reverse(r.begin(), r.begin() + 5);
    return rows;
}

// Every printable glyph but the space has ink, inside five columns and the seven rows above the
// baseline; no two glyphs look alike; the letters that are their own mirror image are drawn so,
// and the mirrored pairs mirror each other.
TEST(FontData, TheGlyphsAreLegible)
{
    const std::vector<uint32_t> texels = WorldData::FontAtlasTexels();
    std::set<std::vector<std::vector<bool>>> seen;
    for (char c = 33; c <= 126; ++c)
    {
        SCOPED_TRACE(std::string(1, c));
        const std::vector<std::vector<bool>> rows = Cell(texels, c);
        bool ink = false;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 6; ++x)
            {
                ink = ink || rows[y][x];
                if (x == 5 || y == 7)
                {
                    EXPECT_FALSE(rows[y][x]) << x << ", " << y;
                }
            }
        EXPECT_TRUE(ink);
        EXPECT_TRUE(seen.insert(rows).second) << "looks like another glyph";
    }
    for (char c : std::string("!\"#*+-8=AHIMOTUVWXY^_ovwx|"))
        EXPECT_EQ(Cell(texels, c), Mirrored(Cell(texels, c))) << c;
    for (const char* pair : {"()", "[]", "<>", "/\\", "bd", "{}"})
        EXPECT_EQ(Cell(texels, pair[0]), Mirrored(Cell(texels, pair[1]))) << pair;
}
} // namespace

// The "ç" is the "c" with a cedilla: the same ink above the baseline, and one texel below it in
// the middle column where the "c" has none. "c" is cell 67 (texel 24, 24), "ç" cell 96 (72, 32).
TEST(FontData, TheCedillaIsTheCWithInkBelowTheBaseline)
{
    const std::vector<uint32_t> texels = WorldData::FontAtlasTexels();
    auto inked = [&](uint32_t x, uint32_t y) { return texels[y * 128 + x] == 0xFFFFFFFFu; };
    for (uint32_t y = 0; y < 7; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            EXPECT_EQ(inked(72 + x, 32 + y), inked(24 + x, 24 + y)) << x << ", " << y;
    for (uint32_t x = 0; x < 6; ++x)
    {
        EXPECT_FALSE(inked(24 + x, 31)) << "the c has nothing below the baseline, column " << x;
        EXPECT_EQ(inked(72 + x, 39), x == 2) << "column " << x;
    }
}
