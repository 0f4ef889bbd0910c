#pragma once
// The UI's font: one small bitmap font drawn by code, covering the printable ASCII characters
// (32 to 126), the letters beyond them the language's texts use ("ç", 231) and a fallback glyph
// (code 127, an empty box) for any other. Its bundle
// "UI/FONTS/<id>.BNDL" holds the font record (glyph table, code table, bucket bounds and one
// import, the atlas) and the atlas as a raster of white texels whose alpha is the glyph's ink, the
// texels in the raster's DISPOSABLE block. No font file is read.
//
// Metrics: every glyph is a 6 x 8 texel cell of a 128 x 64 atlas (5 columns of ink and one of
// space, 7 rows of ink above the baseline and one below). One em is the cell's height, so the
// font's scales are 16 across (6/128 of the texture is 0.75 em) and 8 down (8/64 is 1 em); every
// glyph advances 0.75 em. The baseline lies at 7/8 of the line, and the atlas was made for text 8
// units high.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
// The font every text of the screens uses, by its id.
constexpr uint32_t kUIFontId = 610001;
constexpr uint32_t kFontAtlasWidth = 128;
constexpr uint32_t kFontAtlasHeight = 64;
constexpr uint32_t kGlyphCellWidth = 6;
constexpr uint32_t kGlyphCellHeight = 8;
constexpr uint16_t kFirstFontCode = 32;
constexpr uint16_t kLastFontCode = 126;
constexpr uint16_t kFallbackFontCode = 127;
constexpr uint16_t kCedillaFontCode = 0xE7;

// The bundle's path for a font id: "UI/FONTS/<id>.BNDL".
std::string FontBundlePath(uint32_t fontId);
// The codes the font draws, ascending.
std::vector<uint16_t> FontCodes();
// The atlas: white texels, the alpha 255 where a glyph has ink and 0 elsewhere, row by row.
std::vector<uint32_t> FontAtlasTexels();
// The font record and its atlas, named "<id>" and "<id>.ATLAS".
Bundle BuildFontBundle(uint32_t fontId = kUIFontId);
} // namespace WorldData
