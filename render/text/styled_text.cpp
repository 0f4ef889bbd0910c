/*
 * Turns a string with embedded control codes into positioned, coloured, textured glyph quads in
 * arrays the caller owns. LayoutGlyphRun first sets the text on one endless line and records each
 * glyph's state in an attribute word; the later passes read those bits instead of the text.
 * LayoutStyledText runs the passes, and their order matters: colour and slant measure y from the
 * first line, LayoutLines then breaks the run and marks line starts, and the alignment passes find
 * lines by those marks. Rotation, translation, margins and bold growth follow, as they disturb the
 * values that line handling depends on.
 */
#include "render/text/styled_text.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "render/device/raster.h"
#include "render/text/font.h"

// The index must fit the three step bits of the attribute word. The control codes yield steps 1 to
// 7, and 4 leaves a glyph unscaled.
const float StyledTextSizeSteps[8] = {0.0f, 0.4f, 0.6f, 0.8f, 1.0f, 1.2f, 1.4f, 1.6f};

namespace
{
using L = StyledTextLayout;

// The open size steps, most recent last; the pool holds 20 entries with the initial step 4.
class StyleStack
{
public:
    static constexpr uint32_t Capacity = 20;
    // The stack can run empty, because code 0xF00B pops step 4 and that may be the initial entry;
    // the normal step is then still the answer.
    uint32_t Top() const { return m_count > 0 ? m_steps[m_count - 1] : 4; }
    void Push(uint8_t step)
    {
        // A push beyond the pool is ignored rather than overrunning it.
        if (m_count < Capacity)
            m_steps[m_count++] = step;
    }
    // Removes the most recent entry equal to step, which need not be the top one. With 4, 1, 7
    // open, Pop(1) leaves 4, 7 and the current step stays 7. A step that isn't open changes
    // nothing.
    void Pop(uint8_t step)
    {
        for (uint32_t i = m_count; i-- > 0;)
        {
            if (m_steps[i] == step)
            {
                std::memmove(&m_steps[i], &m_steps[i + 1], m_count - i - 1);
                --m_count;
                return;
            }
        }
    }

private:
    uint8_t m_steps[Capacity] = {4};
    // Starts at 1 to count the initial step, so 19 pushes fit before further ones are dropped.
    uint32_t m_count = 1;
};

// Moves leftX along with the corners, so leftX + advance remains usable as the glyph's right end
// in the line passes. Writing the corners alone would make wrapping and alignment measure old
// places.
void MoveGlyph(L* l, uint32_t i, float dx, float dy)
{
    for (int c = 0; c < 4; ++c)
    {
        l->positions[i][2 * c] += dx;
        l->positions[i][2 * c + 1] += dy;
    }
    l->leftX[i] += dx;
}

void MoveGlyphs(L* l, uint32_t from, uint32_t to, float dx, float dy)
{
    for (uint32_t i = from; i < to; ++i)
        MoveGlyph(l, i, dx, dy);
}

// Corners in order top-left, top-right, bottom-left, bottom-right.
float& X(L* l, uint32_t i, int corner)
{
    return l->positions[i][2 * corner];
}
float& Y(L* l, uint32_t i, int corner)
{
    return l->positions[i][2 * corner + 1];
}

uint32_t WithAlpha(uint32_t colour, float opacity)
{
    // The product is truncated, not rounded: alpha 255 at opacity 0.5 gives 127.
    const uint32_t alpha = uint32_t(float(colour >> 24) * opacity) & 0xFFu;
    return (colour & 0x00FFFFFFu) | alpha << 24;
}

void Unpack(uint32_t colour, float out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = float((colour >> (8 * c)) & 0xFFu) / 255.0f;
}

// Blends all four bytes, alpha included; f = 0 gives upper and f = 1 gives lower. For example,
// 0xFF000080 and 0x00FF0000 at 0.5 give 0x80800040.
uint32_t Mix(uint32_t upper, uint32_t lower, float f)
{
    float a[4], b[4], v[4];
    Unpack(upper, a);
    Unpack(lower, b);
    for (int c = 0; c < 4; ++c)
        v[c] = a[c] * (1.0f - f) + b[c] * f;
    return PackColourVector(v);
}

// Lines by their line-feed bits: a glyph whose bits are set starts one.
uint32_t LineEnd(const L* l, uint32_t start)
{
    // The search begins after start, whose own feed bits mark the line being measured. The result
    // is at least start + 1, so loops that continue from it advance. Needs start < count.
    uint32_t e = start + 1;
    while (e < l->count && L::LineFeeds(l->attributes[e]) == 0)
        ++e;
    return e;
}

float TextureScale(const Font* font, float size)
{
    const KoRaster* texture = font->GetTexture();
    // With a scale of 0 the margin and bold steps still enlarge the quads but leave the texture
    // coordinates alone.
    if (texture == nullptr || texture->width == 0 || size == 0.0f)
        return 0.0f;
    return float(font->atlasSize) / (size * float(texture->width));
}

// Shears about the baseline: corners above it move by t times their height over it, corners below
// move the other way. The baseline is a y of the first line, so this has to run before LayoutLines
// moves glyphs down.
void Slant(L* l, uint32_t i, float t, float baseline)
{
    if (t < 0.0f)
    {
        // A backward slant would push the top past the glyph's left edge, so the glyph is first
        // moved right by that amount. With t = -0.5, baseline 8 and top 0 the shift is 4; the
        // shear then takes the top-left corner 4 back to where it began.
        const float shift = (baseline - Y(l, i, 0)) * -t;
        for (int c = 0; c < 4; ++c)
            X(l, i, c) += shift;
        l->leftX[i] += shift;
    }
    for (int c = 0; c < 4; ++c)
        X(l, i, c) += (baseline - Y(l, i, c)) * t;
    // The advance grows by the lean over the full baseline height, whatever the glyph's own
    // height, so wrapping and alignment count the slant in a line's width.
    l->advance[i] += std::fabs(t) * baseline;
}

// Copies glyph j of `from` into glyph i of `to`, moved by (dx, dy).
void CopyGlyph(const L* from, uint32_t j, L* to, uint32_t i, float dx, float dy)
{
    std::memcpy(to->positions[i], from->positions[j], sizeof to->positions[i]);
    std::memcpy(to->texCoords[i], from->texCoords[j], sizeof to->texCoords[i]);
    std::memcpy(to->texBounds[i], from->texBounds[j], sizeof to->texBounds[i]);
    std::memcpy(to->colours[i], from->colours[j], sizeof to->colours[i]);
    to->attributes[i] = from->attributes[j];
    to->leftX[i] = from->leftX[j];
    to->advance[i] = from->advance[j];
    MoveGlyph(to, i, dx, dy);
}

// Breaks the single run into lines. Glyphs from lineStart on keep their unbroken x until their
// line is complete, and then the whole line moves at once by (dx, dy). That is why limit and dx
// are built from leftX of the line's first glyph.
void LayoutLines(L* l, const TextStyle& s, const L* ellipsis)
{
    const float lineHeight = s.size + s.lineSpacing;
    float dx = 0.0f, dy = 0.0f;
    float limit = s.boxWidth;
    uint32_t lines = 0;
    uint32_t lineStart = 0;
    uint32_t wordStart = 0;
    uint32_t i = 0;
    while (i < l->count)
    {
        // Remembers the latest place where a break would not split a word.
        if (l->attributes[i] & L::AfterWordSeparator)
            wordStart = i;
        // end == count stands for "no break here"; a real break lies at or before i and so is
        // below count.
        uint32_t end = l->count;
        // The test i > lineStart keeps at least one glyph on a line, even one wider than the box,
        // so the loop gets on. It also means that feeds ahead of the very first glyph move nothing
        // here.
        if (i > lineStart && L::LineFeeds(l->attributes[i]) != 0)
            end = i;
        else if (s.wrap && i > lineStart && l->leftX[i] + l->advance[i] > limit)
            end = wordStart > lineStart ? wordStart : i;
        if (end == l->count)
        {
            ++i;
            continue;
        }
        MoveGlyphs(l, lineStart, end, dx, dy);
        ++lines;
        const uint32_t feedBits = L::LineFeeds(l->attributes[end]);
        // A line broken by width has no feed bits of its own and counts as one feed.
        const uint32_t feeds = feedBits > 1 ? feedBits : 1;
        const float nextDy = dy + float(feeds) * lineHeight;
        if (ellipsis != nullptr && ellipsis->count > 0 && nextDy + s.size > s.boxHeight)
        {
            // Cut: the last glyphs of the kept text become the ellipsis, after the glyph
            // before them on the last kept line.
            const uint32_t n = ellipsis->count;
            // The ellipsis replaces glyphs and adds none: with 4 glyphs kept and 3 dots, at is 1
            // and the count stays 4. Only when fewer glyphs than dots are kept can the dots exceed
            // the capacity, and the text is then cut without them.
            const uint32_t at = end >= n ? end - n : 0;
            if (at + n <= l->capacity)
            {
                // The kept line has already been moved, so this right end is in final line
                // coordinates and the dots need only dy added.
                const float x = at > 0 ? l->leftX[at - 1] + l->advance[at - 1] : l->leftX[0];
                for (uint32_t j = 0; j < n; ++j)
                    CopyGlyph(ellipsis, j, l, at + j, x, dy);
                l->count = at + n;
            }
            else
            {
                l->count = end;
            }
            return;
        }
        dy = nextDy;
        // leftX[end] is still the unbroken x, so subtracting it starts the new line at 0, less the
        // shift that grows with each line.
        dx = -(float(lines) * lineHeight * s.lineShift + l->leftX[end]);
        // Writes the feed count back, so that a wrapped line also carries a mark. LineEnd would
        // otherwise join it to the line above, and alignment would treat both as one.
        l->attributes[end] = (l->attributes[end] & ~(3u << L::LineFeedShift)) | (feeds << L::LineFeedShift);
        // The box edge in unbroken coordinates: in a box 25 wide, a line whose first glyph has
        // leftX 25 may reach 50.
        limit = s.boxWidth + l->leftX[end];
        lineStart = end;
        wordStart = end;
        // After a break at a word start this goes back, and the glyphs carried over are tested
        // again against the new limit.
        i = end + 1;
    }
    // The last line meets no break, so it is moved here.
    MoveGlyphs(l, lineStart, l->count, dx, dy);
}

} // namespace

// Leaves material, effectColour, boldAmount, effectSize and style as they were; a caller that
// needs them sets them separately.
void TextStyle::Set(const DovResource::THandle* fontHandle, uint32_t word4, float textSize, float letter,
                    float line, uint32_t anchor, float width, float height, float slant, float shift,
                    uint32_t align, bool wrapLines, bool ellipsisOnOverflow, bool fixedWidthDigits,
                    float cellWidth, uint32_t colour, float alpha)
{
    font = fontHandle;
    field4 = word4;
    size = textSize;
    letterSpacing = letter;
    lineSpacing = line;
    verticalAnchor = anchor;
    boxWidth = width;
    boxHeight = height;
    slantAngle = slant;
    lineShift = shift;
    marginX = marginY = 0.0f;
    alignment = align;
    wrap = wrapLines ? 1 : 0;
    ellipsis = ellipsisOnOverflow ? 1 : 0;
    fixedDigits = fixedWidthDigits ? 1 : 0;
    digitCellWidth = cellWidth;
    for (uint32_t& c : colours)
        c = colour;
    opacity = alpha;
    gradient = 0;
}

const Font* TextStyle::GetFont() const
{
    return font != nullptr ? reinterpret_cast<const Font*>(font->GetData()) : nullptr;
}

uint32_t PackColourVector(const float vector[4])
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
    {
        float v = std::nearbyint(vector[c] * 255.0f);
        // Clamped before the cast, since converting a float outside the range of uint32_t is
        // undefined.
        v = v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
        out |= uint32_t(v) << (8 * c);
    }
    return out;
}

// Tries the code itself, then 127, then '-', and at last the start of the glyph table. The control
// codes depend on this: LayoutGlyphRun obeys one only if the glyph found for it is invisible,
// otherwise that glyph is drawn.
const Glyph* GlyphForCode(const Font* font, uint16_t code)
{
    if (const Glyph* g = FindGlyph(font, code))
        return g;
    if (const Glyph* g = FindGlyph(font, 127))
        return g;
    if (const Glyph* g = FindGlyph(font, '-'))
        return g;
    return font->glyphs.Get();
}

void LayoutGlyphRun(StyledTextLayout* l, const char16_t* text, const Font* font, float size)
{
    l->count = 0;
    l->boldUsed = l->slantUsed = l->sizeStepUsed = l->paletteUsed = l->markerUsed = 0;
    // Offsets use the normal scale, while width, height and advance use the one with the size step
    // (xs2, ys2).
    const float xs = font->scaleX * size, ys = font->scaleY * size;
    float halfU = 0.0f, halfV = 0.0f;
    bool halfKnown = false;
    float pen = 0.0f;
    bool bold = false, slanted = false, marker = false, afterSeparator = false;
    uint32_t palette = L::DefaultPalette;
    uint32_t feeds = 0;
    StyleStack steps;
    // Stops at the terminator or when the arrays are full; codes after the last glyph that fits
    // are not read.
    for (const char16_t* p = text; *p != 0 && l->count < l->capacity; ++p)
    {
        const char16_t unit = *p;
        const Glyph* g = GlyphForCode(font, unit);
        const uint32_t k = steps.Top();
        const float f = StyledTextSizeSteps[k];
        const float xs2 = font->scaleX * f * size, ys2 = font->scaleY * f * size;
        if (g->IsVisible())
        {
            if (!halfKnown)
            {
                const KoRaster* texture = font->GetTexture();
                if (texture != nullptr && texture->width != 0 && texture->height != 0)
                {
                    halfU = 0.5f / float(texture->width);
                    halfV = 0.5f / float(texture->height);
                }
                halfKnown = true;
            }
            const uint32_t i = l->count;
            const float x0 = pen + g->xOffset * xs;
            float y0 = g->yOffset * ys;
            if (k != 4)
            {
                // Scaled glyphs stay on the baseline.
                const float d = (font->baseline - g->yOffset * font->scaleY) * size;
                // d is the distance from the glyph's top to the baseline at normal size. Scaling
                // shortens it to d * f, so the top drops by the difference.
                y0 -= d * f - d;
            }
            const float q = g->GetQuadScale();
            const float x1 = x0 + g->width * xs2 * q;
            const float y1 = y0 + g->height * ys2 * q;
            const float corners[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
            std::memcpy(l->positions[i], corners, sizeof corners);
            const float u0 = g->u, v0 = g->v, u1 = g->u + g->width, v1 = g->v + g->height;
            const float uv[8] = {u0, v0, u1, v0, u0, v1, u1, v1};
            std::memcpy(l->texCoords[i], uv, sizeof uv);
            for (int c = 0; c < 4; ++c)
            {
                l->texBounds[i][4 * c + 0] = u0 - halfU;
                l->texBounds[i][4 * c + 1] = v0 - halfV;
                l->texBounds[i][4 * c + 2] = u1 + halfU;
                l->texBounds[i][4 * c + 3] = v1 + halfV;
            }
            uint32_t a = 0;
            a |= afterSeparator ? L::AfterWordSeparator : 0;
            a |= g->KeepsColours() ? L::KeepsTextureColours : 0;
            a |= bold ? L::Bold : 0;
            a |= slanted ? L::Slanted : 0;
            a |= feeds << L::LineFeedShift;
            a |= (k & 7u) << L::SizeStepShift;
            a |= (palette & 63u) << L::PaletteShift;
            a |= unit >= u'0' && unit <= u'9' ? L::Digit : 0;
            a |= marker ? L::Marker : 0;
            l->attributes[i] = a;
            // The pen position without the glyph's xOffset, so leftX + advance is where the pen
            // goes next, not the edge of the drawn quad.
            l->leftX[i] = pen;
            l->advance[i] = g->advance * xs2;
            for (uint32_t& c : l->colours[i])
                c = 0xFFFFFFFFu;
            ++l->count;
            // Feeds pile up across invisible characters until a visible glyph takes them; feeds at
            // the end of the text leave no mark.
            feeds = 0;
        }
        else if (unit == 0xF000 || unit == 0xF001)
        {
            bold = unit == 0xF000;
            l->boldUsed |= bold ? 1 : 0;
        }
        else if (unit == 0xF002 || unit == 0xF003)
        {
            slanted = unit == 0xF002;
            l->slantUsed |= slanted ? 1 : 0;
        }
        else if (unit >= 0xF004 && unit <= 0xF011)
        {
            // Codes come in pairs, even offsets opening a step and odd ones closing it: 0xF004 and
            // 0xF005 are step 1, 0xF010 and 0xF011 step 7.
            const uint8_t step = uint8_t((unit - 0xF004) / 2 + 1);
            if ((unit - 0xF004) % 2 == 0)
            {
                steps.Push(step);
                l->sizeStepUsed = 1;
            }
            else
            {
                steps.Pop(step);
            }
        }
        else if (unit == 0xF012)
        {
            palette = L::DefaultPalette;
        }
        else if (unit >= 0xF013 && unit <= 0xF091)
        {
            // Held to the six palette bits: 0xF020 gives 13, while 0xF052 gives 63, which reads as
            // the default colour.
            palette = uint32_t(unit - 0xF013) & 63u;
            l->paletteUsed = 1;
        }
        else if (unit == 0xF092 || unit == 0xF093)
        {
            marker = unit == 0xF092;
            l->markerUsed |= marker ? 1 : 0;
        }
        else if (unit == 0x000A)
        {
            // Held at 3, since a fourth feed would spill out of the two feed bits into the size
            // step.
            feeds = feeds < 3 ? feeds + 1 : 3;
        }
        // Runs for invisible characters too, which is how a space makes its gap.
        pen += g->advance * xs2;
        // Replaced at every character, so only the one directly before a glyph decides whether it
        // starts a word.
        afterSeparator = g->SeparatesWords();
    }
}

// Without a font or text the layout is emptied and the bounds are zero. The palette may be null,
// in which case glyphs take the style's first colour.
StyledTextBounds LayoutStyledText(const TextStyle& s, const char16_t* text, float x, float y,
                                  const uint32_t* palette, uint32_t paletteCount, StyledTextLayout* l,
                                  float rotation, float boldSize)
{
    StyledTextBounds bounds = {0.0f, 0.0f, 0.0f, 0.0f};
    const Font* font = s.GetFont();
    if (font == nullptr || text == nullptr || l == nullptr)
    {
        if (l != nullptr)
            l->count = 0;
        return bounds;
    }
    // 1. The run.
    LayoutGlyphRun(l, text, font, s.size);

    // 2. Letter and word spacing (one value for both).
    ApplyLetterSpacing(l, s.letterSpacing, s.letterSpacing, boldSize);

    // 3. Colours, while every glyph still lies on the first line.
    if (s.gradient)
        ApplyCornerGradient(s, l, s.size);
    else
    {
        for (uint32_t i = 0; i < l->count; ++i)
        {
            uint32_t colour;
            if (l->attributes[i] & L::KeepsTextureColours)
            {
                // White keeps the texture's own colours, while the alpha still comes from the
                // style: 0xFF102030 at opacity 0.5 becomes 0x7FFFFFFF.
                colour = WithAlpha(s.colours[0] | 0x00FFFFFFu, s.opacity);
            }
            else
            {
                const uint32_t index = L::PaletteIndex(l->attributes[i]);
                const bool fromPalette =
                    index != L::DefaultPalette && palette != nullptr && index < paletteCount;
                colour = WithAlpha(fromPalette ? palette[index] : s.colours[0], s.opacity);
            }
            for (uint32_t& c : l->colours[i])
                c = colour;
        }
    }

    // 4. Slant.
    const float baseline = font->baseline * s.size;
    // An angle in the style slants the whole text and takes the place of the per-glyph flags, so
    // no glyph is sheared twice.
    if (s.slantAngle != 0.0f)
    {
        ApplySlant(l, s.slantAngle, baseline);
    }
    else if (l->slantUsed)
    {
        static const float t = std::atan(0.349066f);
        for (uint32_t i = 0; i < l->count; ++i)
            if (l->attributes[i] & L::Slanted)
                Slant(l, i, t, baseline);
    }

    // 5. Fixed-width digits.
    if (s.fixedDigits)
    {
        const float cell = s.digitCellWidth;
        float o = 0.0f;
        for (uint32_t i = 1; i < l->count; ++i)
        {
            if (l->attributes[i] & L::Digit)
            {
                // The digit moves by half the spare width and everything after it by all of it.
                // With cell 8 and advance 5, the digit moves 1.5 and the next glyph 3.
                const float spare = cell - l->advance[i];
                for (int c = 0; c < 4; ++c)
                    X(l, i, c) += o + spare * 0.5f;
                o += spare;
            }
            else
            {
                for (int c = 0; c < 4; ++c)
                    X(l, i, c) += o;
            }
            // A digit's leftX takes the full spare, so that leftX plus the unchanged advance gives
            // the right edge of its cell: from 10, 13 + 5 = 18.
            l->leftX[i] += o;
        }
    }

    // 6 and 7. The ellipsis and the lines.
    float ellipsisPositions[4][8], ellipsisCoords[4][8], ellipsisBounds[4][16];
    uint32_t ellipsisColours[4][4], ellipsisAttributes[4];
    float ellipsisLeft[4], ellipsisAdvance[4];
    StyledTextLayout dots = {ellipsisPositions,
                             ellipsisCoords,
                             ellipsisBounds,
                             ellipsisColours,
                             ellipsisAttributes,
                             ellipsisLeft,
                             ellipsisAdvance,
                             4,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0};
    if (s.ellipsis)
    {
        LayoutGlyphRun(&dots, u"...", font, s.size);
        // The dots take the first glyph's corner colours, which step 3 has already set, so they
        // follow a gradient or a palette colour. Empty text falls back to the style's colour.
        for (uint32_t j = 0; j < dots.count; ++j)
            for (int c = 0; c < 4; ++c)
                dots.colours[j][c] = l->count > 0 ? l->colours[0][c] : WithAlpha(s.colours[0], s.opacity);
    }
    // Passing null turns off the cut at boxHeight, and lines then run on below the box.
    LayoutLines(l, s, s.ellipsis ? &dots : nullptr);

    // 8. Horizontal alignment.
    if (s.alignment == TextStyle::AlignRight)
        RightAlignLines(l);
    else if (s.alignment == TextStyle::AlignCentre)
        CentreLines(l);
    else if (s.alignment == TextStyle::AlignJustify || s.alignment == TextStyle::AlignJustifyAll)
    {
        JustifyLines(l, s.alignment == TextStyle::AlignJustifyAll, s.boxWidth);
    }

    // 9. Anchor, rotation and position.
    if (s.verticalAnchor == TextStyle::AnchorCentre)
        CentreVertically(l);
    else if (l->count > 0 && s.verticalAnchor == TextStyle::AnchorLastBottom)
    {
        // Puts the last line's bottom at y 0. The sideways part makes up for lineShift: with
        // bottom 20 and lineShift 0.1 the text goes 20 up and 2 right.
        const float bottom = Y(l, l->count - 1, 2);
        MoveGlyphs(l, 0, l->count, bottom * s.lineShift, -bottom);
    }
    // Turned before the translation, so the text rotates about its own origin and not about that
    // of the target.
    if (rotation != 0.0f)
        RotateGlyphs(l, rotation);
    TranslateGlyphs(l, x, y);

    // 10. Margins.
    const float k = TextureScale(font, s.size);
    if (s.marginX != 0.0f || s.marginY != 0.0f)
    {
        // Half the margin goes to each side, so leftX drops by half while the advance grows by all
        // of it.
        const float hx = s.marginX * 0.5f, hy = s.marginY * 0.5f;
        for (uint32_t i = 0; i < l->count; ++i)
        {
            X(l, i, 0) -= hx, X(l, i, 2) -= hx, X(l, i, 1) += hx, X(l, i, 3) += hx;
            Y(l, i, 0) -= hy, Y(l, i, 1) -= hy, Y(l, i, 2) += hy, Y(l, i, 3) += hy;
            l->leftX[i] -= hx;
            l->advance[i] += s.marginX;
            float* t = l->texCoords[i];
            t[0] -= hx * k, t[4] -= hx * k, t[2] += hx * k, t[6] += hx * k;
            t[1] -= hy * k, t[3] -= hy * k, t[5] += hy * k, t[7] += hy * k;
        }
    }

    // 11. Bold growth.
    if (l->boldUsed)
    {
        const KoRaster* texture = font->GetTexture();
        GrowBoldGlyphs(l, boldSize, k, texture != nullptr ? float(texture->width) : 0.0f);
    }

    // 12. Markers: a run's second glyph stretches from the first glyph's right edge to the
    // run's last right edge.
    if (l->markerUsed)
    {
        for (uint32_t i = 0; i < l->count;)
        {
            if (!(l->attributes[i] & L::Marker))
            {
                ++i;
                continue;
            }
            uint32_t end = i + 1;
            while (end < l->count && (l->attributes[end] & L::Marker))
                ++end;
            // A single marked glyph has no second one to stretch and stays as it is.
            if (end - i >= 2)
            {
                const float from = X(l, i, 1), to = X(l, end - 1, 1);
                X(l, i + 1, 0) = X(l, i + 1, 2) = from;
                X(l, i + 1, 1) = X(l, i + 1, 3) = to;
            }
            i = end;
        }
    }

    // 13. Bounds.
    return ComputeTextBounds(l, s.size, s.lineSpacing);
}

// The offset accumulates: a letter spacing of 2 moves the glyphs by 0, 2, 4 and so on. It must
// come before LayoutLines, so that wrapping measures the spaced widths.
void ApplyLetterSpacing(L* l, float letter, float word, float bold)
{
    float offset = 0.0f;
    for (uint32_t i = 1; i < l->count; ++i)
    {
        offset += ((l->attributes[i] & L::Bold) ? bold : 0.0f) +
                  ((l->attributes[i] & L::AfterWordSeparator) ? word : letter);
        MoveGlyph(l, i, offset, 0.0f);
    }
}

void JustifyLines(L* l, bool lastLineToo, float boxWidth)
{
    for (uint32_t start = 0; start < l->count;)
    {
        const uint32_t end = LineEnd(l, start);
        const bool last = end >= l->count;
        if (!last || lastLineToo)
        {
            const float width = l->leftX[end - 1] + l->advance[end - 1] - l->leftX[start];
            const float spare = boxWidth - width;
            float total = 0.0f;
            for (uint32_t i = start + 1; i < end; ++i)
                total += (l->attributes[i] & L::AfterWordSeparator) ? 1.0f : 0.15f;
            // A line of one glyph has no gaps, which would make the division below one by zero,
            // and a line wider than the box is not squeezed.
            if (total > 0.0f && spare > 0.0f)
            {
                float shift = 0.0f;
                for (uint32_t i = start + 1; i < end; ++i)
                {
                    // A gap at a word start weighs 1 and any other 0.15. For "ab cd" with 55 to
                    // spare the total is 1.3, so b moves about 6.3, c about 48.7 and d the full
                    // 55, which brings the line's end to the box width.
                    shift += spare * ((l->attributes[i] & L::AfterWordSeparator) ? 1.0f : 0.15f) / total;
                    MoveGlyph(l, i, shift, 0.0f);
                }
            }
        }
        start = end;
    }
}

void ApplyCornerGradient(const TextStyle& s, StyledTextLayout* l, float height)
{
    for (uint32_t i = 0; i < l->count; ++i)
    {
        if (l->attributes[i] & L::KeepsTextureColours)
        {
            for (uint32_t& c : l->colours[i])
                c = 0xFFFFFFFFu;
            continue;
        }
        for (int c = 0; c < 4; ++c)
        {
            // A zero height would divide into NaN; such text takes its upper colours.
            float f = height != 0.0f ? Y(l, i, c) / height : 0.0f;
            f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
            const bool right = c == 1 || c == 3;
            l->colours[i][c] = Mix(s.colours[right ? 1 : 0], s.colours[right ? 3 : 2], f);
        }
    }
}

void ApplySlant(StyledTextLayout* l, float angle, float baseline)
{
    // The angle goes to radians and then through atan, so 45 degrees shears by about 0.666 per
    // unit of height.
    const float t = std::atan(angle * 0.0055555557f * 3.14159265358979f);
    for (uint32_t i = 0; i < l->count; ++i)
        Slant(l, i, t, baseline);
}

// Each line's right end lands on x 0, so the x given to LayoutStyledText is the right edge.
// Measuring from the end also cancels any lineShift.
void RightAlignLines(StyledTextLayout* l)
{
    for (uint32_t start = 0; start < l->count;)
    {
        const uint32_t end = LineEnd(l, start);
        MoveGlyphs(l, start, end, -(l->leftX[end - 1] + l->advance[end - 1]), 0.0f);
        start = end;
    }
}

void CentreLines(StyledTextLayout* l)
{
    for (uint32_t start = 0; start < l->count;)
    {
        const uint32_t end = LineEnd(l, start);
        const float width = l->leftX[end - 1] + l->advance[end - 1] - l->leftX[start];
        // Moves by half the width only, so a start set off by lineShift keeps that offset, unlike
        // in RightAlignLines.
        MoveGlyphs(l, start, end, -width * 0.5f, 0.0f);
        start = end;
    }
}

void CentreVertically(StyledTextLayout* l)
{
    // With no glyphs, count - 1 would wrap round to a huge index.
    if (l->count == 0)
        return;
    MoveGlyphs(l, 0, l->count, 0.0f, -(Y(l, 0, 0) + Y(l, l->count - 1, 2)) * 0.5f);
}

// Only the corners turn; leftX and advance keep their unrotated values, so passes that measure
// lines have to come first.
void RotateGlyphs(StyledTextLayout* l, float rotation)
{
    const float cr = std::cos(rotation), sr = std::sin(rotation);
    for (uint32_t i = 0; i < l->count; ++i)
        for (int c = 0; c < 4; ++c)
        {
            // Both values are read before either is written, as the new y needs the old x.
            const float px = X(l, i, c), py = Y(l, i, c);
            X(l, i, c) = px * cr - py * sr;
            Y(l, i, c) = px * sr + py * cr;
        }
}

void TranslateGlyphs(StyledTextLayout* l, float x, float y)
{
    MoveGlyphs(l, 0, l->count, x, y);
}

// LayoutStyledText calls this after wrapping and alignment, so the growth widens the quads without
// moving neighbours or line breaks.
void GrowBoldGlyphs(StyledTextLayout* l, float boldSize, float textureScale, float textureWidth)
{
    const float grow = boldSize + 1.0f;
    const float tk = textureWidth != 0.0f ? grow * textureScale / textureWidth : 0.0f;
    for (uint32_t i = 0; i < l->count; ++i)
    {
        if (!(l->attributes[i] & L::Bold))
            continue;
        X(l, i, 0) -= grow, X(l, i, 2) -= grow, X(l, i, 1) += grow, X(l, i, 3) += grow;
        Y(l, i, 0) -= grow, Y(l, i, 1) -= grow, Y(l, i, 2) += grow, Y(l, i, 3) += grow;
        l->advance[i] += 2.0f * grow;
        float* t = l->texCoords[i];
        t[0] -= tk, t[4] -= tk, t[2] += tk, t[6] += tk;
        t[1] -= tk, t[3] -= tk, t[5] += tk, t[7] += tk;
    }
}

StyledTextBounds ComputeTextBounds(const StyledTextLayout* l, float size, float lineSpacing)
{
    StyledTextBounds bounds = {0.0f, 0.0f, 0.0f, 0.0f};
    // Returns zeros before the first and last glyphs are read, since there are none.
    if (l->count == 0)
        return bounds;
    const float lineHeight = size + lineSpacing;
    const float(*p)[8] = l->positions;
    bounds.left = p[0][0];
    // LayoutLines does not move the text down for feeds ahead of the first glyph, so their height
    // is added above it here: two feeds with a line height of 12 raise the top by 24.
    bounds.top = p[0][1] - float(L::LineFeeds(l->attributes[0])) * lineHeight;
    // From the lowest float, not the smallest positive one: text lying wholly left of the
    // origin would otherwise report a right edge of 0.
    bounds.right = -FLT_MAX;
    for (uint32_t i = 0; i < l->count; ++i)
    {
        bounds.right = p[i][2] > bounds.right ? p[i][2] : bounds.right;
        // The bottom-right corner is checked as well, because on a slanted or rotated glyph it can
        // lie further right than the top one.
        bounds.right = p[i][6] > bounds.right ? p[i][6] : bounds.right;
    }
    bounds.bottom = p[l->count - 1][5] + lineHeight;
    return bounds;
}
