#pragma once
#include <cstdint>

#include "resource/loader/resource_handle.h"

struct Font;
struct Glyph;

// The style of a UI text field; its control characters switch bold, slant, size steps,
// palette colours and markers inside the text.
struct TextStyle
{
    enum Anchor : uint32_t
    {
        AnchorNone = 0,
        AnchorCentre = 1,
        AnchorLastBottom = 2,
    };
    enum Alignment : uint32_t
    {
        AlignLeft = 0,
        AlignRight = 1,
        AlignCentre = 2,
        AlignJustify = 3,    // all lines but the last
        AlignJustifyAll = 4, // the last too
    };

    const DovResource::THandle* font;
    uint32_t field4;
    float size;
    float letterSpacing; // also the word spacing
    float lineSpacing;   // added to the size
    uint32_t verticalAnchor;
    float boxWidth;
    float boxHeight;
    float slantAngle; // degrees; 0 leaves slant to the per-glyph flag
    float lineShift;  // each further line moves left by lines x line height x this
    float marginX;    // extra glyph margins of the bold, shadow, outline and glow materials
    float marginY;
    uint32_t alignment;
    uint8_t wrap;
    uint8_t ellipsis;
    uint8_t fixedDigits;
    float digitCellWidth;
    uint32_t colours[4]; // top-left, top-right, bottom-left, bottom-right
    float opacity;       // applied to the alpha of single-colour fills
    uint8_t gradient;    // the four corner colours as a gradient
    // What the string renderer draws the text with: the style's entry of the text material
    // table; gEffectColour's first pair and second pair (the second's y times the opacity); the
    // bold amount and the drop-shadow offset, outline or glow width, in font pixels; the style.
    const DovResource::THandle* material;
    float effectColour[4];
    float boldAmount;
    float effectSize;
    int32_t style;

    // All four corner colours take `colour`; margins and the gradient are cleared.
    void Set(const DovResource::THandle* fontHandle, uint32_t word4, float textSize, float letter, float line,
             uint32_t anchor, float width, float height, float slant, float shift, uint32_t align,
             bool wrapLines, bool ellipsisOnOverflow, bool fixedWidthDigits, float cellWidth, uint32_t colour,
             float alpha);
    const Font* GetFont() const;
    static void Copy(TextStyle& destination, const TextStyle& source) { destination = source; }
};

// Per-glyph output of the styled layout; the caller owns the arrays, `capacity` entries each.
struct StyledTextLayout
{
    // Attribute word bits.
    static constexpr uint32_t AfterWordSeparator = 1u << 0;
    static constexpr uint32_t KeepsTextureColours = 1u << 2;
    static constexpr uint32_t Bold = 1u << 3;
    static constexpr uint32_t Slanted = 1u << 4;
    static constexpr uint32_t LineFeedShift = 5; // 2 bits, at most 3
    static constexpr uint32_t SizeStepShift = 7; // 3 bits
    static constexpr uint32_t PaletteShift = 10; // 6 bits, 63 the default colour
    static constexpr uint32_t Digit = 1u << 16;
    static constexpr uint32_t Marker = 1u << 17;
    static constexpr uint32_t DefaultPalette = 63;

    float (*positions)[8]; // x, y of top-left, top-right, bottom-left, bottom-right
    float (*texCoords)[8];
    float (*texBounds)[16]; // per corner: left u, top v, right u, bottom v, half a texel out
    uint32_t (*colours)[4];
    uint32_t* attributes;
    float* leftX; // pen position where the glyph starts
    float* advance;
    uint32_t capacity;
    uint32_t count;
    uint8_t boldUsed;
    uint8_t slantUsed;
    uint8_t sizeStepUsed;
    uint8_t paletteUsed;
    uint8_t markerUsed;

    static uint32_t LineFeeds(uint32_t attributes) { return (attributes >> LineFeedShift) & 3u; }
    static uint32_t SizeStep(uint32_t attributes) { return (attributes >> SizeStepShift) & 7u; }
    static uint32_t PaletteIndex(uint32_t attributes) { return (attributes >> PaletteShift) & 63u; }
};

// Bounds of laid-out text: left, top, right, bottom.
struct StyledTextBounds
{
    float left, top, right, bottom;
};

// Size steps scale a glyph by this table, indexed by step; step 4 is the normal size.
extern const float StyledTextSizeSteps[8];

// The glyph of a 16-bit code with the fallbacks of the glyph lookup.
const Glyph* GlyphForCode(const Font* font, uint16_t code);

// Glyphs of text in one run from pen x 0, control characters applied; count set.
void LayoutGlyphRun(StyledTextLayout* layout, const char16_t* text, const Font* font, float size);

// The whole layout of text in style at position (x, y), rotated by rotation radians; bold
// glyphs grow by boldSize. Returns the bounds of the result.
StyledTextBounds LayoutStyledText(const TextStyle& style, const char16_t* text, float x, float y,
                                  const uint32_t* palette, uint32_t paletteCount, StyledTextLayout* layout,
                                  float rotation, float boldSize);

// Walking from the second glyph, each glyph moves right by a growing offset: (bold ? bold : 0)
// plus the word spacing after a word separator, else the letter spacing.
void ApplyLetterSpacing(StyledTextLayout* layout, float letter, float word, float bold);

// Each corner mixes its side's upper and lower style colours by its y over height, clamped to
// 0-1; glyphs that keep their texture colours get white.
void ApplyCornerGradient(const TextStyle& style, StyledTextLayout* layout, float height);

// Shears every glyph by atan(angle in degrees) about the baseline.
void ApplySlant(StyledTextLayout* layout, float angle, float baseline);

// Lines are found by their line-feed bits; each is moved left by its end x, by half its
// width, or has its spare width to boxWidth shared out (the last line only when lastLineToo).
void RightAlignLines(StyledTextLayout* layout);
void CentreLines(StyledTextLayout* layout);
void JustifyLines(StyledTextLayout* layout, bool lastLineToo, float boxWidth);

// Centres the text between the first glyph's top and the last glyph's bottom.
void CentreVertically(StyledTextLayout* layout);
// Rotates every corner about the origin by rotation radians.
void RotateGlyphs(StyledTextLayout* layout, float rotation);
void TranslateGlyphs(StyledTextLayout* layout, float x, float y);

// Bold glyphs grow by boldSize + 1 on each side; their texture coordinates by that times
// textureScale / textureWidth.
void GrowBoldGlyphs(StyledTextLayout* layout, float boldSize, float textureScale, float textureWidth);

// The first glyph's left and top (raised by its line feeds), the largest right x and the last
// glyph's bottom plus a line.
StyledTextBounds ComputeTextBounds(const StyledTextLayout* layout, float size, float lineSpacing);

// Each component x 255 rounded; component 0 in bits 0-7 up to component 3 in bits 24-31.
uint32_t PackColourVector(const float vector[4]);
