/*
 * Lays out a text box line by line, turns its visible characters into six-vertex glyph quads, and
 * sends them with the box's background, frame, shadow or outline to one of three targets. The
 * three entry points store their target in the shared TextRenderer, run DrawText and clear the
 * target again. DrawText builds a run of vertices, DrawLine orders the effects around it, and
 * FlushGlyphBatch picks the target: the command list if set, then the vertex stream, then the
 * view. Command list draws keep pointers to their vertices, so these are built in the list's own
 * vertex area. The other two targets build in the renderer's stores, which are refilled from run
 * to run.
 */
#include "render/text/text_drawing.h"

#include <cmath>
#include <cstring>

#include "render/device/primitive_types.h"
#include "render/device/raster.h"
#include "render/packets/draw_packets.h"
#include "render/resources/immediate_primitive_builder.h"
#include "render/text/font.h"
#include "render/text/utf8_text.h"

namespace
{
// Share of a line's spare width that goes to its left, indexed by alignment: 0 and 1 start at the
// left edge, 2 is centred, 3 ends at the right edge.
constexpr float kAlignmentFactors[4] = {0.0f, 0.0f, 0.5f, 1.0f};
constexpr float kItalicShear = 0.16f;

// The two bytes C2 A0 are a no-break space in UTF-8. The second byte is read only after a C2, so a
// terminating zero is never stepped over.
bool IsLeadingBlank(const char* p)
{
    return *p == ' ' || *p == '\r' || *p == '\n' || (uint8_t(p[0]) == 0xC2 && uint8_t(p[1]) == 0xA0);
}

// Markup at p in the drawing's own terms: a started colour outside the palette is the text colour.
const char* DrawMarkup(const char* p, int32_t* colour, uint32_t paletteCount)
{
    // The result equals p when there is no markup here, which is how DrawText knows to draw the
    // character instead.
    if (p[0] != '^')
        return p;
    if (IsAsciiDigit(p[1]))
    {
        // Digits are ignored once the number has reached 100000000, so it stays below 1000000000
        // and fits an int32_t however long the digit run is.
        int64_t number = 0;
        const char* q = p + 1;
        for (; IsAsciiDigit(*q); ++q)
            number = number < 100000000 ? number * 10 + (*q - '0') : number;
        // Anything between the digits and the closing '^' is dropped with the markup: "^2^Hi" and
        // "^2ab^Hi" both leave "Hi" in colour 2. Without a closing '^' the skip ends at the
        // terminating zero.
        while (*q != 0 && *q != '^')
            ++q;
        if (*q == '^')
            ++q;
        *colour = number < int64_t(paletteCount) ? int32_t(number) : -1;
        return q;
    }
    // "^^" ends a colour only while one is active. With the colour at -1 the first '^' is returned
    // as an ordinary character.
    if (p[1] == '^' && *colour >= 0)
    {
        *colour = -1;
        return p + 2;
    }
    return p;
}

// Vertices for an effect or a line: from the list's vertex area when recording to a command
// list, else from the renderer's store.
GlyphVertex* AcquireVertices(TextRenderer* r, uint32_t count, GlyphVertex* store, uint32_t storeCapacity)
{
    // The result is null when the vertices don't fit, and callers then skip that effect or line.
    if (r->commandList != nullptr)
        return static_cast<GlyphVertex*>(r->commandList->ReserveVertices(count, sizeof(GlyphVertex)));
    return count <= storeCapacity ? store : nullptr;
}

void SetVertex(GlyphVertex* v, float x, float y, uint32_t colour, float u, float tv)
{
    v->x = x;
    v->y = y;
    v->colour = colour;
    v->u = u;
    v->v = tv;
}

const KoRaster* FontTexture(const Font* font)
{
    return font->GetTexture();
}

// The strip runs top left, top right, bottom left, bottom right, and backgroundColours follows the
// same order. The vertices share one texture coordinate, so only their colours vary across the
// box.
void DrawTextBackground(TextRenderer* r, const TextBox* b, bool immediate, const Font* font)
{
    GlyphVertex* v = AcquireVertices(r, 4, r->effectStore, TextRenderer::InlineVertices + 10);
    if (v == nullptr)
        return;
    SetVertex(&v[0], b->left, b->top, b->backgroundColours[0], 0.5f, 0.5f);
    SetVertex(&v[1], b->right, b->top, b->backgroundColours[1], 0.5f, 0.5f);
    SetVertex(&v[2], b->left, b->bottom, b->backgroundColours[2], 0.5f, 0.5f);
    SetVertex(&v[3], b->right, b->bottom, b->backgroundColours[3], 0.5f, 0.5f);
    RecordSetTexture(r, r->whiteTexture, r->whiteSampler, immediate);
    FlushGlyphBatch(r, kTriangleStrip, v, 4, immediate, font);
}

// A closed ring of ten strip vertices, pairing each box corner with a point 3 units further out on
// both axes: a top left of (10, 10) pairs with (7, 7). The first corner is repeated at the end to
// close the ring.
void DrawTextFrame(TextRenderer* r, const TextBox* b, bool immediate, const Font* font)
{
    GlyphVertex* v = AcquireVertices(r, 10, r->effectStore, TextRenderer::InlineVertices + 10);
    if (v == nullptr)
        return;
    const float corners[5][4] = {{b->left, b->top, b->left - 3.0f, b->top - 3.0f},
                                 {b->right, b->top, b->right + 3.0f, b->top - 3.0f},
                                 {b->right, b->bottom, b->right + 3.0f, b->bottom + 3.0f},
                                 {b->left, b->bottom, b->left - 3.0f, b->bottom + 3.0f},
                                 {b->left, b->top, b->left - 3.0f, b->top - 3.0f}};
    for (int i = 0; i < 5; ++i)
    {
        SetVertex(&v[2 * i], corners[i][0], corners[i][1], b->frameColour, 0.5f, 0.5f);
        SetVertex(&v[2 * i + 1], corners[i][2], corners[i][3], b->frameColour, 0.5f, 0.5f);
    }
    RecordSetTexture(r, r->whiteTexture, r->whiteSampler, immediate);
    FlushGlyphBatch(r, kTriangleStrip, v, 10, immediate, font);
}

// A copy of the line's vertices moved by (dx, dy), each colour made by `recolour`.
template <typename Recolour>
void DrawCopy(TextRenderer* r, const GlyphVertex* line, uint32_t count, float dx, float dy, Recolour recolour,
              bool immediate, const Font* font)
{
    GlyphVertex* v = AcquireVertices(r, count, r->effectStore, TextRenderer::InlineVertices + 10);
    if (v == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        // The source line is left as it was, because DrawLine may still draw it as the text itself
        // after the copy.
        v[i] = line[i];
        v[i].x += dx;
        v[i].y += dy;
        v[i].colour = recolour(line[i].colour);
    }
    RecordSetTexture(r, FontTexture(font), font->sampler.Get(), immediate);
    FlushGlyphBatch(r, kTriangleStrip, v, count, immediate, font);
}

// Replaces every vertex colour, alpha included, so markup and gradient colours don't show in the
// shadow. DrawLine draws it before the text, which then lies on top.
void DrawTextDropShadow(TextRenderer* r, const GlyphVertex* line, uint32_t count, uint32_t shadow,
                        bool immediate, const Font* font)
{
    DrawCopy(
        r, line, count, 3.0f, 3.0f, [shadow](uint32_t) { return shadow; }, immediate, font);
}

// Opaque white first, then the line moved by (2, 3) with inverted colours under reverse
// subtraction; the text is not drawn a third time.
void DrawTextLargeOutline(TextRenderer* r, const GlyphVertex* line, uint32_t count, bool immediate,
                          const Font* font)
{
    DrawCopy(
        r, line, count, 0.0f, 0.0f, [](uint32_t) { return 0xFFFFFFFFu; }, immediate, font);
    RecordSetBlendState(r, r->outlineBlend, immediate);
    // Inverts the three low bytes and forces the top one to FF: 0x80204060 becomes 0xFFDFBF9F.
    // Subtracting an inverted channel from white gives the original back, 255 - (255 - 32) = 32.
    DrawCopy(
        r, line, count, 2.0f, 3.0f, [](uint32_t c) { return (~c & 0x00FFFFFFu) | 0xFF000000u; }, immediate,
        font);
    // Later records in the same list would otherwise still be drawn with the outline's blend
    // state.
    RecordSetBlendState(r, r->normalBlend, immediate);
}

// The effects and the text of one run of a line's vertices, in their drawing order.
void DrawLine(TextRenderer* r, const TextBox* b, const GlyphVertex* line, uint32_t count, float size,
              bool immediate, const Font* font, bool boxEffects)
{
    r->vertexCount = count;
    if (boxEffects && b->background)
        DrawTextBackground(r, b, immediate, font);
    if (boxEffects && b->frame)
        DrawTextFrame(r, b, immediate, font);
    if (b->dropShadow)
        DrawTextDropShadow(r, line, count, b->shadowColour, immediate, font);
    // Below size 35 the flag has no effect and the text is drawn normally.
    if (b->largeOutline && size >= 35.0f)
    {
        DrawTextLargeOutline(r, line, count, immediate, font);
        return;
    }
    // Set again here because the background and frame record the white texture.
    RecordSetTexture(r, FontTexture(font), font->sampler.Get(), immediate);
    FlushGlyphBatch(r, kTriangleStrip, line, count, immediate, font);
}
} // namespace

void Overlay2DCommandList::Init(void* records, uint32_t recordBytes, void* vertexArea, uint32_t vertexBytes)
{
    base = static_cast<uint8_t*>(records);
    used = 0;
    capacity = recordBytes;
    vertexBase = static_cast<uint8_t*>(vertexArea);
    vertexUsed = 0;
    vertexCapacity = vertexBytes;
    lastType1Offset = 0;
}

// Appends a zeroed record with its header filled in and returns its start, or null with the list
// unchanged when it doesn't fit. With 100 bytes of capacity and 80 used, a 24-byte record is
// refused. As used never exceeds capacity, the subtraction can't wrap.
void* Overlay2DCommandList::Reserve(uint32_t type, uint32_t bytes)
{
    const uint32_t size = Overlay2DRecordBytes(bytes);
    if (base == nullptr || size > capacity - used)
        return nullptr;
    uint8_t* at = base + used;
    std::memset(at, 0, size);
    Overlay2DHeader* header = reinterpret_cast<Overlay2DHeader*>(at);
    header->type = type;
    header->size = size;
    // Keeps the offset of the newest type 1 record, counted from base.
    if (type == 1)
        lastType1Offset = used;
    used += size;
    return at;
}

void* Overlay2DCommandList::ReserveVertices(uint32_t count, uint32_t stride)
{
    // The product is taken in 64 bits so that a large count can't wrap to a small size and pass
    // the check.
    const uint64_t bytes = uint64_t(count) * stride;
    if (vertexBase == nullptr || bytes > vertexCapacity - vertexUsed)
        return nullptr;
    void* at = vertexBase + vertexUsed;
    vertexUsed += uint32_t(bytes);
    return at;
}

// Mixes the four bytes separately, alpha included; t = 0 gives a and t = 1 gives b. The result is
// truncated, not rounded: from 0 to 255 at t = 0.5 is 127.5, stored as 127.
void LerpPackedColour(uint32_t* out, uint32_t a, uint32_t b, float t)
{
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i)
    {
        const float fa = float((a >> (8 * i)) & 0xFFu) / 255.0f;
        const float fb = float((b >> (8 * i)) & 0xFFu) / 255.0f;
        float c = std::trunc(((fb - fa) * t + fa) * 255.0f);
        // A mix factor outside 0-1 (tall glyphs in the gradient) stays a byte.
        c = c < 0.0f ? 0.0f : c > 255.0f ? 255.0f : c;
        result |= uint32_t(c) << (8 * i);
    }
    *out = result;
}

// Does nothing unless a command list is being recorded, so the vertex stream gets no texture
// records, though DrawText runs with immediate false for it too.
void RecordSetTexture(TextRenderer* r, const KoRaster* texture, const SamplerState* sampler, bool immediate)
{
    if (immediate || r->commandList == nullptr)
        return;
    if (auto* record = static_cast<Overlay2DTexture*>(r->commandList->Reserve(8, sizeof(Overlay2DTexture))))
    {
        record->texture = texture;
        record->sampler = sampler;
    }
}

void RecordSetBlendState(TextRenderer* r, const BlendState* state, bool immediate)
{
    if (immediate || r->commandList == nullptr)
        return;
    if (auto* record = static_cast<Overlay2DBlend*>(r->commandList->Reserve(3, sizeof(Overlay2DBlend))))
        record->state = state;
}

// The command list is tested first, then the stream, then the view, so a target left set would
// capture later draws meant for another one.
void FlushGlyphBatch(TextRenderer* r, uint32_t primitiveType, const GlyphVertex* vertices, uint32_t count,
                     bool immediate, const Font* font)
{
    if (count == 0)
        return;
    if (r->commandList != nullptr)
    {
        Overlay2DCommandList* list = r->commandList;
        // The draw sits between a variant record with flag 1 and one with flag 0, so the variant
        // applies to this batch and is switched back for whatever is recorded next.
        if (auto* v = static_cast<Overlay2DVariant*>(list->Reserve(13, sizeof(Overlay2DVariant))))
            v->flag = 1;
        if (auto* c = static_cast<Overlay2DTextConstants*>(list->Reserve(17, sizeof(Overlay2DTextConstants))))
        {
            // The constants carry the font texture's size even for background and frame batches,
            // which use the white texture.
            const KoRaster* texture = FontTexture(font);
            c->values[0] = texture != nullptr ? float(texture->width) : 0.0f;
            c->values[1] = texture != nullptr ? float(texture->height) : 0.0f;
        }
        if (auto* d = static_cast<Overlay2DDraw*>(list->Reserve(2, sizeof(Overlay2DDraw))))
        {
            d->primitiveType = primitiveType;
            // Only the pointer is recorded. The vertices must stay unchanged for as long as the
            // list can be played back.
            d->vertices = vertices;
            d->count = count;
        }
        if (auto* v = static_cast<Overlay2DVariant*>(list->Reserve(13, sizeof(Overlay2DVariant))))
            v->flag = 0;
        return;
    }
    if (r->vertexStream != nullptr)
    {
        Overlay2DCommandList* stream = r->vertexStream;
        auto* out = static_cast<StreamVertex*>(stream->ReserveVertices(count, sizeof(StreamVertex)));
        if (out == nullptr)
            return; // a full stream drops the batch
        // Copied into the stream's own area, so the caller may refill its store as soon as this
        // returns.
        for (uint32_t i = 0; i < count; ++i)
            out[i] = {vertices[i].x,      vertices[i].y, 0.0f,          0.0f,
                      vertices[i].colour, vertices[i].u, vertices[i].v, 0};
        if (auto* d = static_cast<Overlay2DDraw*>(stream->Reserve(2, sizeof(Overlay2DDraw))))
        {
            d->primitiveType = primitiveType;
            d->vertices = out;
            d->count = count;
        }
        return;
    }
    (void)immediate;
    RenderView* view = r->view;
    ImmediatePrimitiveBuilder* builder = view != nullptr ? view->Builder() : nullptr;
    // Without a view and material, as when DrawText is called outside the entry points, nothing is
    // drawn.
    if (builder == nullptr || r->material == nullptr)
        return;
    // Whole glyphs per batch: each glyph's six strip vertices join the next through degenerate
    // triangles, so a cut at a multiple of six loses nothing.
    for (uint32_t first = 0; first < count; first += kImmediateTextBatchVertices)
    {
        const uint32_t n =
            count - first < kImmediateTextBatchVertices ? count - first : kImmediateTextBatchVertices;
        const GlyphVertex* batch = vertices + first;
        if (!builder->Begin(r->material, primitiveType, kImmediateNonIndexed))
            return;
        if (builder->BeginVertices(n, 0))
        {
            builder->SetFloatSource(1, &batch->x, 2, sizeof(GlyphVertex));
            builder->SetColourSource(4, &batch->colour, sizeof(GlyphVertex));
            builder->SetFloatSource(6, &batch->u, 2, sizeof(GlyphVertex));
            builder->EmitVertices();
        }
        // End is called even when BeginVertices failed, to close what Begin opened.
        if (const RenderPrimitive* p = builder->End())
            view->SubmitPrimitiveWithContext(p, r->viewSlot, r->technique);
    }
}

// Reaches the view only if the renderer holds no command list or stream, which the other two entry
// points ensure by clearing theirs. View and material are cleared afterwards so that no later call
// draws with stale pointers.
void DrawTextImmediate(TextRenderer* r, RenderView* view, const Material* material, uint32_t viewSlot,
                       uint32_t technique, const TextBox* box)
{
    r->view = view;
    r->material = material;
    r->viewSlot = viewSlot;
    r->technique = technique;
    DrawText(r, box, true);
    r->view = nullptr;
    r->material = nullptr;
}

void DrawTextToCommandList(TextRenderer* r, Overlay2DCommandList* list, const TextBox* box)
{
    r->commandList = list;
    DrawText(r, box, false);
    r->commandList = nullptr;
}

void DrawTextToVertexStream(TextRenderer* r, Overlay2DCommandList* stream, const TextBox* box)
{
    r->vertexStream = stream;
    DrawText(r, box, false);
    r->vertexStream = nullptr;
}

void DrawText(TextRenderer* r, const TextBox* b, bool immediate)
{
    r->vertexCount = 0;
    const Font* font = b->GetFont();
    if (font == nullptr || b->text == nullptr || *b->text == 0 || b->sizeUsed == nullptr)
        return;
    const float s = *b->sizeUsed;
    const float xs = font->scaleX * s, ys = font->scaleY * s;
    // Box width in units of the text size, the unit line widths are compared in: a box 200 wide at
    // size 20 offers 10. A line measuring 6, centred, then starts at (10 - 6) * 0.5 * 20 = 40 from
    // the left edge.
    const float avail = (b->right - b->left) / s;
    // Scales a glyph's vertical position into the gradient's mix factor, where 0 is gradientTop
    // and 1 is gradientBottom.
    const float k = std::fabs(s / font->scaleY * 0.73f);
    const uint32_t align = b->alignment < 4 ? b->alignment : 1;
    const bool singleLine = !b->multiLine && !b->wordWrap;
    float y = b->top;
    // Declared outside the loop, so a colour started on one line carries on to the next until
    // markup changes it.
    int32_t colour = -1;
    bool newLine = true;
    const char* p = b->text;
    while (*p != 0)
    {
        const char* lineStart;
        const char* lineEnd;
        float penX;
        if (singleLine)
        {
            // The whole rest of the string is one line. It uses the width already measured in the
            // box and isn't tested against the bottom edge.
            lineStart = p;
            lineEnd = p + std::strlen(p);
            const float w = b->measuredWidth * (align == 3 ? b->spacing : 1.0f);
            penX = (avail - w) * kAlignmentFactors[align] * s + b->left;
        }
        else
        {
            if (b->multiLine)
            {
                // Each '\n' moves down one text size and '\r' moves nothing, so text starting
                // "\r\n\r\nb" puts b two sizes below the top.
                while (*p == '\r' || *p == '\n')
                {
                    if (*p == '\n')
                    {
                        y += s;
                        newLine = true;
                    }
                    ++p;
                }
                if (*p == 0)
                    break;
            }
            // Only a line that follows a wrap moves down here. After a '\n' the loop above has
            // already moved y, and the first line starts at the top.
            if (b->wordWrap && !newLine)
                y += s;
            newLine = false;
            // Lines are dropped, not clipped, from the first that starts at or below the bottom.
            if (y >= b->bottom)
                break;
            float w = FindLineBreak(font, p, avail, &lineStart, &lineEnd, true);
            if (align == 3)
                w *= b->spacing;
            // A glyph wider than the box still makes progress.
            if (lineEnd <= lineStart && *lineStart != 0)
                lineEnd = lineStart + Utf8CharLength(lineStart);
            penX = (avail - w) * kAlignmentFactors[align] * s + b->left;
            // Takes back the first character's own offset, which x0 adds again below. With a
            // scaleX of 1 the two cancel and the glyph's edge falls exactly on the alignment
            // position.
            if (lineEnd > lineStart)
                penX -= GlyphForChar(font, lineStart)->xOffset * s;
        }
        // Leading blanks are passed over without moving penX, so the first character after them
        // takes the line's start position.
        const char* q = lineStart;
        while (q < lineEnd && IsLeadingBlank(q))
            q += Utf8CharLength(q);
        // Must come before the continues below: a line that is all blanks, or has no room for its
        // vertices, would otherwise be met again forever. If the line didn't move past p, one
        // character is skipped.
        p = lineEnd > p ? lineEnd : p + (*p != 0 ? Utf8CharLength(p) : 0);
        if (q >= lineEnd)
            continue;

        // An upper limit, since markup and invisible characters are counted too: "^1^Hi" counts 5
        // and reserves 30 vertices, of which the two letters use at most 12.
        uint32_t characters = 0;
        for (const char* c = q; c < lineEnd; c += Utf8CharLength(c))
            ++characters;
        const bool inStore = r->commandList == nullptr;
        GlyphVertex* line = inStore ? r->inlineStore : AcquireVertices(r, characters * 6, nullptr, 0);
        if (line == nullptr)
            continue; // the list is full: this line is missing
        uint32_t count = 0;
        bool firstPart = true;
        for (const char* c = q; c < lineEnd;)
        {
            const char* after = DrawMarkup(c, &colour, b->paletteCount);
            if (after != c)
            {
                c = after;
                continue;
            }
            const uint32_t length = Utf8CharLength(c);
            const Glyph* g = GlyphForChar(font, c);
            if (g->IsVisible())
            {
                // A long line in the store is drawn in parts, while a command list has room
                // reserved for the whole line. Only the first part carries the background and
                // frame, which would otherwise cover glyphs of the line already drawn.
                if (inStore && count + 6 > TextRenderer::InlineVertices)
                {
                    DrawLine(r, b, line, count, s, immediate, font, firstPart);
                    firstPart = false;
                    count = 0;
                }
                GlyphVertex* v = line + count;
                const float x0 = penX + g->xOffset * xs, x1 = x0 + g->width * xs;
                const float y0 = y + g->yOffset * ys, y1 = y0 + g->height * ys;
                uint32_t top, bottom;
                if (b->gradient)
                {
                    LerpPackedColour(&top, b->gradientTop, b->gradientBottom, g->yOffset * k);
                    LerpPackedColour(&bottom, b->gradientTop, b->gradientBottom,
                                     (g->yOffset + g->height) * k);
                    // One of the three low channels at or above its value in gradientBottom is
                    // enough for the lower edge to take that colour whole, alpha included.
                    for (int i = 0; i < 3; ++i)
                        if (((bottom >> (8 * i)) & 0xFFu) >= ((b->gradientBottom >> (8 * i)) & 0xFFu))
                        {
                            bottom = b->gradientBottom;
                            break;
                        }
                }
                else
                {
                    // Markup colours apply only without a gradient. An index of -1 or a missing
                    // palette falls back to the box's text colour.
                    top = bottom = colour >= 0 && uint32_t(colour) < b->paletteCount && b->palette != nullptr
                                       ? b->palette[colour]
                                       : b->colour;
                }
                // Order: bottom left twice, bottom right, top left, top right twice. The doubled
                // ends make the triangles linking one glyph to the next have no area, and the
                // middle four vertices form the visible quad.
                SetVertex(&v[0], x0, y1, bottom, g->u, g->v + g->height);
                v[1] = v[0];
                SetVertex(&v[2], x1, y1, bottom, g->u + g->width, g->v + g->height);
                SetVertex(&v[3], x0, y0, top, g->u, g->v);
                SetVertex(&v[4], x1, y0, top, g->u + g->width, g->v);
                v[5] = v[4];
                // Slants around the line's lower edge at y + s: at size 40 a vertex at the line's
                // top moves right by 40 * 0.16 = 6.4, one on the edge stays, and one below it
                // moves left.
                if (b->italic)
                    for (int i = 0; i < 6; ++i)
                        v[i].x += (y + s - v[i].y) * kItalicShear;
                count += 6;
            }
            c += length;
            // Invisible characters such as spaces advance the pen too. Markup never gets here, so
            // it takes up no width.
            if (c < lineEnd)
                penX += g->advance * b->spacing * xs;
        }
        if (count > 0)
            DrawLine(r, b, line, count, s, immediate, font, firstPart);
    }
}
