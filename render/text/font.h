#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/ptr32.h"
#include "resource/loader/resource_handle.h"

class CoreAllocator;
struct KoRaster;
struct SamplerState;

// One glyph of a bitmap-atlas font, in normalised texture units.
struct Glyph
{
    float u;
    float v;
    float width; // texture extent and quad width before scaling
    float height;
    float xOffset; // of the quad from the pen
    float yOffset; // of the quad from the line top
    float advance;
    int16_t quadScale; // thousandths
    uint8_t flags;
    uint8_t unused;

    static constexpr uint8_t KeepsTextureColours = 1;
    static constexpr uint8_t Visible = 2;
    static constexpr uint8_t WordSeparator = 4;

    float GetQuadScale() const { return float(quadScale) * 0.001f; }
    bool KeepsColours() const { return (flags & KeepsTextureColours) != 0; }
    bool IsVisible() const { return (flags & Visible) != 0; }
    bool SeparatesWords() const { return (flags & WordSeparator) != 0; }
};
static_assert(sizeof(Glyph) == 32);

// A font as it lies in memory after fix-up: one contiguous record from a bundle. Its table
// fields hold offsets from the record's start while stored and addresses once resolved.
struct Font
{
    static constexpr uint32_t BucketCount = 128;
    static constexpr uint32_t NameCapacity = 128;

    uint32_t unused0;
    uint32_t size; // of the whole record, used when it is moved
    float scaleX;  // texture units to em, for every width
    float scaleY;
    uint32_t unused16;
    float baseline; // used by the styled layout
    uint8_t unused24[8];
    Ptr32<Glyph> glyphs;
    Ptr32<uint16_t> codes; // parallel to glyphs
    // Bucket b (code & 127) covers code-table entries [bounds[b], bounds[b + 1]), ascending.
    uint16_t bounds[BucketCount + 1];
    uint16_t unused298;
    uint32_t importCount;
    // Addresses of imported resources; slot 0 is the font's texture.
    Ptr32<uint32_t> imports;
    Ptr32<SamplerState> sampler; // null until CreateFontSampler runs, cleared at every fix-up
    uint32_t samplerBlocks[4];   // the sampler allocation's blocks (the first and third kept)
    uint32_t atlasSize;          // the text size the atlas was made for
    char name[NameCapacity];

    uint32_t GetGlyphCount() const { return bounds[BucketCount]; }
    // The texture of import slot 0, or null before the imports are resolved.
    const KoRaster* GetTexture() const;
};
static_assert(offsetof(Font, glyphs) == 32 && offsetof(Font, codes) == 36 && offsetof(Font, bounds) == 40);
static_assert(offsetof(Font, importCount) == 300 && offsetof(Font, imports) == 304 &&
              offsetof(Font, sampler) == 308 && offsetof(Font, samplerBlocks) == 312 &&
              offsetof(Font, atlasSize) == 328 && offsetof(Font, name) == 332);
static_assert(sizeof(Font) == 460);

// The sampler a font is drawn with (border addressing in u and v, linear filtering, mip bias
// -0.5), from allocator's block operation, which must hand out memory below 2 GiB. False when
// the allocator has nothing.
bool CreateFontSampler(Font* font, CoreAllocator* allocator);

// The glyph of a code within its bucket, or null.
const Glyph* FindGlyph(const Font* font, uint16_t code);
// The glyph of the UTF-8 character at text, else of code 127, else of "-", else the first glyph.
const Glyph* GlyphForChar(const Font* font, const char* text);

// Palette markup: "^" digits "^" starts a colour, "^^" ends an active one. Returns the text after
// the markup at p (p itself when there is none); *index gets a started colour's number.
const char* SkipTextMarkup(const char* p, bool* active, int32_t* index);

// Width of the first line at size 1, markup and carriage returns skipped; 0 for "".
float MeasureTextWidth(const Font* font, const char* text);
// The same measure across line feeds, each counting as a space.
float MeasureTextLines(const Font* font, const char* text);
// The next line of at most maxWidth (word breaks preferred; inside a word too with breakWords).
// Returns its width and sets where it starts and ends.
float FindLineBreak(const Font* font, const char* text, float maxWidth, const char** lineStart,
                    const char** lineEnd, bool breakWords);

// A block of text to draw, as a caller describes it after Initialize.
struct TextBox
{
    enum Alignment : uint32_t
    {
        AlignLeft0 = 0,
        AlignLeft = 1,
        AlignCentre = 2,
        AlignRight = 3,
    };

    const DovResource::THandle* font;
    float size;       // requested line height in screen units
    float fittedSize; // written by FitFontSize
    float* sizeUsed;  // &size by default; callers point it at fittedSize after fitting
    uint32_t colour;
    float left, top, right, bottom;
    float spacing; // applied to every advance
    uint32_t alignment;
    uint32_t field44;
    uint32_t multiLine;
    uint32_t wordWrap;
    uint32_t italic;
    uint32_t background;
    uint32_t frame;
    uint8_t gradient;
    uint8_t dropShadow;
    uint8_t largeOutline;
    uint32_t backgroundColours[4]; // top-left, top-right, bottom-left, bottom-right
    uint32_t shadowColour;
    uint32_t frameColour;
    uint32_t gradientTop;
    uint32_t gradientBottom;
    const uint32_t* palette;
    uint32_t paletteCount;
    float measuredWidth; // of the whole text at size 1 (MeasureTextWidth)
    const char* text;
    uint32_t cleared;

    void Initialize(const uint32_t* palette, uint32_t count);
    void FitFontSize();
    // 1 unless word wrap and multi-line are both set; else the lines of the text, and *position
    // the start of line lineNumber (counted from 1) when the text has it.
    uint32_t CountLines(uint32_t lineNumber, const char** position) const;
    const Font* GetFont() const;
};
