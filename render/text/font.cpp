#include "render/text/font.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/text/utf8_text.h"

namespace
{
constexpr char kSamplerTag[] = "FontSampler";

// The glyph of the character at p and the bytes it takes (at least one before the terminator,
// so every walk advances).
const Glyph* Next(const Font* font, const char* p, uint32_t* length)
{
    DecodeUtf8Char(p, length);
    if (*length == 0 && *p != 0)
        *length = 1;
    return GlyphForChar(font, p);
}

} // namespace

const KoRaster* Font::GetTexture() const
{
    if (!imports || importCount == 0)
        return nullptr;
    return reinterpret_cast<const KoRaster*>(uintptr_t(imports.Get()[0]));
}

bool CreateFontSampler(Font* font, CoreAllocator* allocator)
{
    if (font == nullptr || allocator == nullptr)
        return false;
    ko::core::MemoryRequirements requirements;
    SamplerState::GetResourceDescriptor(&requirements);
    ko::core::MemoryBlocks blocks = {{nullptr, nullptr, nullptr, nullptr}};
    allocator->AllocateBlocks(&blocks, &requirements, kSamplerTag);
    SamplerState* record = static_cast<SamplerState*>(blocks.blocks[ko::core::MemoryKindMain]);
    if (record == nullptr)
        return false;
    float bias = -0.5f;
    SamplerStateDescription description = {};
    const uint32_t words[8] = {4, 4, 1, 2, 2, 2, 0, 1};
    std::memcpy(description.words, words, sizeof words);
    std::memcpy(&description.words[8], &bias, sizeof bias);
    description.whiteBorder = 0;
    SamplerState::Initialize(record, description);
    font->samplerBlocks[0] = uint32_t(reinterpret_cast<uintptr_t>(blocks.blocks[0]));
    font->samplerBlocks[2] = uint32_t(reinterpret_cast<uintptr_t>(blocks.blocks[2]));
    font->sampler = record;
    return true;
}

const Glyph* FindGlyph(const Font* font, uint16_t code)
{
    const uint32_t b = code & 127u;
    uint32_t lo = font->bounds[b], hi = font->bounds[b + 1];
    const uint16_t* codes = font->codes.Get();
    while (lo < hi)
    {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (codes[mid] == code)
            return font->glyphs.Get() + mid;
        if (codes[mid] < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

const Glyph* GlyphForChar(const Font* font, const char* text)
{
    if (const Glyph* g = FindGlyph(font, DecodeUtf8Char(text)))
        return g;
    if (const Glyph* g = FindGlyph(font, 127))
        return g;
    if (const Glyph* g = FindGlyph(font, '-'))
        return g;
    return font->glyphs.Get();
}

const char* SkipTextMarkup(const char* p, bool* active, int32_t* index)
{
    if (p[0] != '^')
        return p;
    if (IsAsciiDigit(p[1]))
    {
        int64_t number = 0;
        const char* q = p + 1;
        for (; IsAsciiDigit(*q); ++q)
            number = number < 100000000 ? number * 10 + (*q - '0') : number;
        while (*q != 0 && *q != '^')
            ++q;
        if (*q == '^')
            ++q;
        *active = true;
        *index = int32_t(number);
        return q;
    }
    if (p[1] == '^' && *active)
    {
        *active = false;
        return p + 2;
    }
    return p;
}

float MeasureTextWidth(const Font* font, const char* text)
{
    if (text == nullptr || *text == 0)
        return 0.0f;
    uint32_t length;
    const Glyph* g = Next(font, text, &length);
    const char* p = text + length;
    float sum = 0.0f;
    bool active = false;
    int32_t index = 0;
    while (*p != 0 && *p != '\n')
    {
        const char* after = SkipTextMarkup(p, &active, &index);
        if (after != p)
        {
            p = after;
            continue;
        }
        if (*p == '\r')
        {
            ++p;
            continue;
        }
        sum += g->advance;
        g = Next(font, p, &length);
        p += length;
    }
    return (g->xOffset + g->width + sum) * font->scaleX;
}

float MeasureTextLines(const Font* font, const char* text)
{
    if (text == nullptr || *text == 0)
        return 0.0f;
    uint32_t length;
    const Glyph* g = Next(font, text, &length);
    const char* p = text + length;
    float sum = g->xOffset;
    bool active = false;
    int32_t index = 0;
    while (*p != 0)
    {
        const char* after = SkipTextMarkup(p, &active, &index);
        if (after != p)
        {
            p = after;
            continue;
        }
        if (*p == '\n')
        {
            sum += GlyphForChar(font, " ")->advance;
            g = GlyphForChar(font, "\n");
            ++p;
            continue;
        }
        if (*p == '\r')
        {
            ++p;
            continue;
        }
        sum += g->advance;
        g = Next(font, p, &length);
        p += length;
    }
    return (g->xOffset + g->width + sum) * font->scaleX;
}

float FindLineBreak(const Font* font, const char* text, float maxWidth, const char** lineStart,
                    const char** lineEnd, bool breakWords)
{
    const float scale = font->scaleX;
    const float limit = maxWidth / scale;
    const char* p = text;
    while (*p == ' ' || *p == '\n' || *p == '\r')
        ++p;
    *lineStart = p;
    if (*p == 0)
    {
        *lineEnd = p;
        return 0.0f;
    }
    const Glyph* g = GlyphForChar(font, p);
    float running = g->xOffset;
    float breakWidth = 0.0f;
    const char* breakPos = nullptr;
    bool sawSpace = false;
    const char* previous = nullptr; // start of the character before p
    const char* last = p;           // start of the last character met
    for (;;)
    {
        // Markup takes no room; the character after it is examined in its place.
        while (p[0] == '^' && IsAsciiDigit(p[1]))
        {
            const char* q = p + 1;
            while (*q != 0 && *q != '^')
                ++q;
            p = *q == '^' ? q + 1 : q;
        }
        if (*p == 0)
            break;
        const char c = *p;
        if (c == '\n' || c == '\r')
        {
            if (running >= limit && sawSpace)
            {
                *lineEnd = breakPos;
                return breakWidth * scale;
            }
            *lineEnd = p;
            return running * scale;
        }
        if (c == ' ')
        {
            const float w = g->xOffset + g->width + running;
            sawSpace = true;
            if (w >= limit)
            {
                if (breakPos != nullptr)
                {
                    *lineEnd = breakPos;
                    return breakWidth * scale;
                }
                // Overflow at a space without an earlier break.
                *lineEnd = p;
                return (breakWords ? breakWidth : w) * scale;
            }
            breakPos = p;
            breakWidth = w;
        }
        if (breakWords && !sawSpace)
        {
            const float w = g->xOffset + g->width + running;
            if (w < limit)
                breakWidth = w;
        }
        // The first character's glyph is current before and during the first pass, so its
        // advance counts twice; kept, since the wrapped layouts were tuned with it.
        running += g->advance;
        g = GlyphForChar(font, p);
        if (breakWords && !sawSpace && running >= limit)
        {
            *lineEnd = previous != nullptr ? previous : *lineStart;
            return (running - g->advance + g->xOffset + g->width) * scale;
        }
        previous = p;
        last = p;
        p += Utf8CharLength(p);
    }
    const float w = g->xOffset + g->width + running;
    if (breakPos == nullptr && !breakWords)
    {
        *lineEnd = p;
        return w * scale;
    }
    if (w < limit)
    {
        *lineEnd = p;
        return w * scale;
    }
    if (breakPos != nullptr)
    {
        *lineEnd = breakPos;
        return breakWidth * scale;
    }
    *lineEnd = last;
    return breakWidth * scale;
}

void TextBox::Initialize(const uint32_t* paletteColours, uint32_t count)
{
    font = nullptr;
    size = 0.0f;
    fittedSize = 0.0f;
    sizeUsed = &size;
    colour = 0xFF000000u;
    left = top = right = bottom = 0.0f;
    spacing = 1.0f;
    alignment = AlignLeft;
    field44 = 1;
    multiLine = 0;
    wordWrap = 0;
    italic = 0;
    background = 0;
    frame = 0;
    gradient = 0;
    dropShadow = 0;
    largeOutline = 0;
    for (uint32_t& c : backgroundColours)
        c = 0xFF000000u;
    shadowColour = frameColour = gradientTop = gradientBottom = 0xFF000000u;
    palette = paletteColours;
    paletteCount = count;
    measuredWidth = -1.0f;
    text = nullptr;
    cleared = 0;
}

void TextBox::FitFontSize()
{
    const float available = right - left;
    const float needed = measuredWidth * size;
    if (needed <= available)
    {
        fittedSize = size;
        return;
    }
    const float s = size / ((needed + 5.0f) / available);
    // Never below 15, even for a requested size under it: small text stays legible.
    fittedSize = s > 15.0f ? s : 15.0f;
}

const Font* TextBox::GetFont() const
{
    return font != nullptr ? reinterpret_cast<const Font*>(font->GetData()) : nullptr;
}

uint32_t TextBox::CountLines(uint32_t lineNumber, const char** position) const
{
    if (wordWrap == 0 || multiLine == 0)
        return 1;
    const Font* f = GetFont();
    *position = text;
    if (f == nullptr || text == nullptr || *text == 0)
        return 1;
    const float maxWidth = (right - left) / *sizeUsed;
    uint32_t count = 1;
    const char* p = text;
    while (*p != 0)
    {
        const char* start;
        const char* end;
        FindLineBreak(f, p, maxWidth, &start, &end, true);
        if (*start == 0)
            break;
        // A glyph wider than the box still makes a line of its own.
        if (end <= start)
            end = start + Utf8CharLength(start);
        p = end;
        bool sawLineFeed = false;
        while (*p == '\r' || *p == '\n')
        {
            if (*p == '\n')
            {
                sawLineFeed = true;
                ++count;
                if (count == lineNumber)
                    *position = p + 1;
            }
            ++p;
        }
        if (!sawLineFeed && *p != 0)
        {
            ++count;
            if (count == lineNumber)
                *position = end;
        }
    }
    return count;
}
