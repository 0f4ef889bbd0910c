#pragma once
#include <cstddef>
#include <cstdint>

struct BlendState;
struct DepthStencilState;
struct Font;
struct RasterizerState;
struct RenderTargetSet;
struct ShaderSet;
struct SurfaceSet;
struct KoRaster;
struct Material;
struct RenderView;
struct SamplerState;
struct TextBox;

// One glyph corner: position, packed colour (passed through as the box gives it) and texture
// coordinate.
struct GlyphVertex
{
    float x, y;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(GlyphVertex) == 20);

// The vertex-stream form of a corner: x, y, 0, 0, then colour, u, v.
struct StreamVertex
{
    float x, y, z, w;
    uint32_t colour;
    float u, v;
    uint32_t unused;
};
static_assert(sizeof(StreamVertex) == 32);

// A list of 2D commands and the vertices they draw, played later. A record that does not fit
// its area's remaining capacity is dropped.
struct Overlay2DCommandList
{
    uint8_t* base;
    uint32_t used;
    uint32_t capacity;
    uint8_t* vertexBase;
    uint32_t vertexUsed;
    uint32_t vertexCapacity;
    uint32_t lastType1Offset; // of the last "forget the shader set" record

    void Init(void* records, uint32_t recordBytes, void* vertices, uint32_t vertexBytes);
    // A record of `bytes` (rounded up to 16) with its type and size written; null when full.
    void* Reserve(uint32_t type, uint32_t bytes);
    // Room for count vertices of stride bytes; null when full.
    void* ReserveVertices(uint32_t count, uint32_t stride);
};

// The 2D command records. Pointers are native, so sizes come from sizeof, rounded to 16.
struct Overlay2DHeader
{
    uint32_t type;
    uint32_t size;
};
struct Overlay2DDraw // type 2
{
    Overlay2DHeader header;
    uint32_t primitiveType;
    uint32_t count;
    const void* vertices;
};
struct Overlay2DBlend // type 3
{
    Overlay2DHeader header;
    const BlendState* state;
};
struct Overlay2DTexture // type 8
{
    Overlay2DHeader header;
    const KoRaster* texture;
    const SamplerState* sampler;
};
struct Overlay2DVariant // type 13
{
    Overlay2DHeader header;
    uint8_t flag;
};
struct Overlay2DTextConstants // type 17
{
    Overlay2DHeader header;
    float values[4];
};

// The records only the player reads (their writers are the UI's and the passes').
struct Overlay2DBegin // type 0: make a shader set current (null: the player's own)
{
    Overlay2DHeader header;
    ShaderSet* set;
};
struct Overlay2DDepthStencil // type 4
{
    Overlay2DHeader header;
    const DepthStencilState* state;
};
struct Overlay2DTargetSet // type 5
{
    Overlay2DHeader header;
    RenderTargetSet* set;
    uint32_t level;
};
struct Overlay2DRasterizer // type 6
{
    Overlay2DHeader header;
    const RasterizerState* state;
};
struct Overlay2DTargets // type 7
{
    Overlay2DHeader header;
    const SurfaceSet* targets;
};
struct Overlay2DRectangle // types 9 (viewport) and 10 (scissor)
{
    Overlay2DHeader header;
    int32_t x, y, width, height;
};
struct Overlay2DClear // type 11
{
    Overlay2DHeader header;
    float colour[4];
};
struct Overlay2DConstants // type 14
{
    Overlay2DHeader header;
    float rows[4][4];
};
struct Overlay2DTransform // type 15
{
    Overlay2DHeader header;
    float position[3];
    float right[2];
    float up[2];
    float scale;
};
struct Overlay2DQuad // type 16: constants, then a texture (flag bit 0) and a blend (bit 1), then a draw
{
    Overlay2DHeader header;
    float rows[4][4];
    const KoRaster* texture;
    const SamplerState* sampler;
    const BlendState* blend;
    uint32_t flags;
    uint32_t primitiveType;
    uint32_t count;
    const void* vertices;
};

constexpr uint32_t Overlay2DRecordBytes(size_t bytes)
{
    return uint32_t((bytes + 15) / 16 * 16);
}

// The drawing context of the text code. One line of glyph vertices goes through its inline
// store when no recording target is set; a longer line is drawn in store-sized parts.
struct TextRenderer
{
    // A multiple of the 30 glyphs of an immediate batch, so a long line's batches stay full.
    static constexpr uint32_t InlineGlyphs = 120;
    static constexpr uint32_t InlineVertices = InlineGlyphs * 6;

    RenderView* view;
    const Material* material;
    uint32_t viewSlot;
    uint32_t technique;
    Overlay2DCommandList* commandList;
    Overlay2DCommandList* vertexStream;
    uint32_t vertexCount;
    GlyphVertex* vertices;
    uint32_t inlineInUse;
    GlyphVertex inlineStore[InlineVertices];
    GlyphVertex effectStore[InlineVertices + 10];
    // The white texture and its sampler that backgrounds and frames bind, and the two blend
    // states of the large outline (reverse subtract, then normal alpha blending).
    const KoRaster* whiteTexture;
    const SamplerState* whiteSampler;
    const BlendState* outlineBlend;
    const BlendState* normalBlend;
};

// Draws at once through the view's immediate builder, submitting with the view's render context.
void DrawTextImmediate(TextRenderer* renderer, RenderView* view, const Material* material, uint32_t viewSlot,
                       uint32_t technique, const TextBox* box);
void DrawTextToCommandList(TextRenderer* renderer, Overlay2DCommandList* list, const TextBox* box);
void DrawTextToVertexStream(TextRenderer* renderer, Overlay2DCommandList* stream, const TextBox* box);
void DrawText(TextRenderer* renderer, const TextBox* box, bool immediate);

// Immediate glyph batches hold at most this many vertices (30 glyphs).
constexpr uint32_t kImmediateTextBatchVertices = 180;

void FlushGlyphBatch(TextRenderer* renderer, uint32_t primitiveType, const GlyphVertex* vertices,
                     uint32_t count, bool immediate, const Font* font);
void RecordSetTexture(TextRenderer* renderer, const KoRaster* texture, const SamplerState* sampler,
                      bool immediate);
void RecordSetBlendState(TextRenderer* renderer, const BlendState* state, bool immediate);

// Each byte: trunc(((b / 255 - a / 255) x t + a / 255) x 255).
void LerpPackedColour(uint32_t* out, uint32_t a, uint32_t b, float t);
