/*
 * Lays out styled text and draws its glyphs as indexed triangle strips. LoadMaterials is polled
 * until the material handles have loaded; styles point at those shared handles. LayoutText fills a
 * GlyphList, a set of parallel arrays over memory the caller supplies, and DrawText sets the
 * shader constants, binds the font and hands the list to DrawGlyphs, which submits it in chunks.
 * Text mixing bold and regular glyphs is first split into two lists in the working arena and drawn
 * in two passes. The LayoutAndDraw functions and DrawBillboardText wrap these steps for single
 * calls.
 */
#include "effects/text/string_renderer.h"

#include <cstring>

#include "app/modules/module_directory.h"
#include "core/memory/stack_arena.h"
#include "core/text/crc.h"
#include "render/device/primitive_types.h"
#include "render/device/raster.h"
#include "render/packets/draw_packets.h"
#include "render/packets/render_camera.h"
#include "render/resources/immediate_primitive_builder.h"
#include "render/text/font.h"

// A name's position is its style index: LoadMaterials stores the handle at the same position, and
// MaterialHandle looks it up by style.
const char* const kTextMaterialNames[kTextMaterialCount] = {
    "gamedb://vornex/GlobalMaterials/Text?ID=298010",
    "gamedb://vornex/GlobalMaterials/Text_Bold?ID=298014",
    "gamedb://vornex/GlobalMaterials/Text_DropShadow?ID=298017",
    "gamedb://vornex/GlobalMaterials/Text_Bold_DropShadow?ID=298022",
    "gamedb://vornex/GlobalMaterials/Text_Outline?ID=298025",
    "gamedb://vornex/GlobalMaterials/Text_Glow?ID=232315",
    "gamedb://vornex/GlobalMaterials/Text_Additive?ID=232578",
};

namespace
{
// The table and the in-flight note; the list itself is reset apart (only once no answer is out).
struct TextMaterials
{
    TextMaterials() { Clear(); }
    void Clear()
    {
        inFlight = 0;
        for (DovResource::THandle& h : handles)
            h = DovResource::THandle{};
    }

    DovResource::THandle handles[kTextMaterialCount];
    ResourceAcquireList list;
    // Set when the list is submitted. It stays set after success, so LoadMaterials goes on
    // returning true without submitting again; failure or ResetMaterials clears it.
    uint8_t inFlight;
};

TextMaterials& Materials()
{
    static TextMaterials materials;
    return materials;
}

// Not owned; null makes WorkingArena fall back to the module directory's arena.
StackArena* g_workingArena = nullptr;

// Six indexes for each four-corner glyph, so one strip can hold many separate quads. Glyph 1 gives
// 4, 4, 5, 6, 7, 7: the doubled ends form zero-area triangles that link it to its neighbours. Six
// is even, so each quad starts at the same parity and keeps the same winding.
struct QuadStrip
{
    uint16_t indexes[StringRenderer::kChunkIndexes];
    QuadStrip()
    {
        for (uint16_t q = 0; q < StringRenderer::kChunkGlyphs; ++q)
        {
            uint16_t* e = indexes + 6 * q;
            e[0] = e[1] = uint16_t(4 * q);
            e[2] = uint16_t(4 * q + 1);
            e[3] = uint16_t(4 * q + 2);
            e[4] = e[5] = uint16_t(4 * q + 3);
        }
    }
};

KoMathVPU::Matrix44 Identity()
{
    KoMathVPU::Matrix44 m = {};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
    return m;
}

// The matrix with its fourth column forced to (0, 0, 0, 1).
KoMathVPU::Matrix44 Affine(const KoMathVPU::Matrix44& source)
{
    KoMathVPU::Matrix44 m = source;
    m.rows[0].w = m.rows[1].w = m.rows[2].w = 0.0f;
    m.rows[3].w = 1.0f;
    return m;
}

void SetVector(RenderContext* context, uint32_t id, const KoMathVPU::Vector4& value)
{
    // When no room can be reserved the value is dropped and drawing goes on.
    if (uint8_t* slot = context->constants.Reserve(id); slot != nullptr)
        std::memcpy(slot, &value, sizeof value);
}

// The font's texture width and height and the scale from text size to font pixels.
struct FontMetrics
{
    const Font* font = nullptr;
    const KoRaster* texture = nullptr;
    float width = 0.0f;
    float height = 0.0f;
    float scale = 0.0f;
};

// A missing font returns with font null, which callers must test before BindFont. A missing
// texture leaves width and height at 0, and a zero text size gives scale 0. An atlas size of 64
// with text size 32 gives scale 2.
FontMetrics MetricsOf(const TextStyle& style)
{
    FontMetrics m;
    m.font = style.GetFont();
    if (m.font == nullptr)
        return m;
    m.texture = m.font->GetTexture();
    if (m.texture != nullptr)
    {
        m.width = float(m.texture->width);
        m.height = float(m.texture->height);
    }
    m.scale = style.size != 0.0f ? float(m.font->atlasSize) / style.size : 0.0f;
    return m;
}

// A zero divisor, such as the width of a missing texture, yields 0 rather than infinity or NaN in
// the constants.
float Ratio(float a, float b)
{
    return b != 0.0f ? a / b : 0.0f;
}

void BindFont(RenderContext* context, const FontMetrics& m)
{
    context->samplers.SetBinding(StringRenderer::kDiffuseSampler, m.font->sampler.Get(), m.texture);
}

// Appends one glyph across all seven arrays, which must stay in step. There is no capacity check
// here; SplitGlyphs makes it before calling.
void CopyGlyph(const StyledTextLayout& from, uint32_t i, StyledTextLayout& to)
{
    const uint32_t j = to.count++;
    std::memcpy(to.positions[j], from.positions[i], sizeof from.positions[i]);
    std::memcpy(to.texCoords[j], from.texCoords[i], sizeof from.texCoords[i]);
    std::memcpy(to.texBounds[j], from.texBounds[i], sizeof from.texBounds[i]);
    std::memcpy(to.colours[j], from.colours[i], sizeof from.colours[i]);
    to.attributes[j] = from.attributes[i];
    to.leftX[j] = from.leftX[i];
    to.advance[j] = from.advance[i];
}

// One chunk of `vertices` corners starting at glyph `first`; false when the drawing ends.
bool DrawChunk(const TextDrawTarget& target, ImmediatePrimitiveBuilder& builder, const Material* material,
               const StyledTextLayout& glyphs, uint32_t first, uint32_t vertices, uint32_t& built)
{
    if (!builder.Begin(material, kTriangleStrip, kImmediateIndexed))
        return false;
    // Four corners take six indexes: 8 vertices are two glyphs and need 12.
    if (builder.BeginVertices(vertices, vertices / 4 * 6))
    {
        // The indexes start from 0 in every chunk, because the sources below already begin at
        // glyph `first`.
        builder.SetIndexSource(StringRenderer::QuadStripIndexes());
        builder.SetFloatSource(StringRenderer::kPositionSource, glyphs.positions[first], 2, 8);
        builder.SetColourSource(StringRenderer::kColourSource, glyphs.colours[first], 4);
        builder.SetFloatSource(StringRenderer::kTexcoordSource, glyphs.texCoords[first], 2, 8);
        builder.SetFloatSource(StringRenderer::kParameterSource, glyphs.texBounds[first], 4, 16);
        builder.EmitVertices();
    }
    const RenderPrimitive* primitive = builder.End();
    // A failed BeginVertices also ends up here: End still closes the primitive, and an empty
    // result stops the drawing.
    if (primitive == nullptr || primitive->primitiveCount == 0)
        return false;
    ++built;
    // The optional second technique is submitted ahead of the main one. The chunk still counts
    // once in `built`.
    if (target.secondTechnique != TextDrawTarget::kNoTechnique)
        target.view->SubmitPrimitiveWithContext(target.context, primitive, target.viewSlot,
                                                uint32_t(target.secondTechnique));
    target.view->SubmitPrimitiveWithContext(target.context, primitive, target.viewSlot, target.technique);
    return true;
}
} // namespace

// An explicit context wins over the view's processor. With neither, the context stays null and the
// draw functions return without drawing.
void TextDrawTarget::Set(TextDrawTarget& target, RenderView* view, uint32_t viewSlot, uint32_t technique,
                         int32_t secondTechnique, RenderContext* context)
{
    target.view = view;
    target.context =
        context != nullptr ? context : view != nullptr ? static_cast<RenderContext*>(view->processor) : nullptr;
    target.viewSlot = viewSlot;
    target.technique = technique;
    target.secondTechnique = secondTechnique;
}

// Lays the seven arrays end to end, each starting where the one before it ends. The block must
// hold capacity times the sum of kArrayBytes, and it still belongs to the caller.
GlyphList GlyphList::Over(void* block, uint32_t capacity)
{
    void* arrays[7];
    auto* at = static_cast<uint8_t*>(block);
    for (uint32_t i = 0; i < 7; ++i)
    {
        arrays[i] = at;
        at += size_t(kArrayBytes[i]) * capacity;
    }
    return OverArrays(arrays, capacity, 0, 0);
}

// The order of the pointers is fixed: positions, texCoords, texBounds, colours, attributes, leftX,
// advance. Nothing is copied, so the arrays must outlive the list.
GlyphList GlyphList::OverArrays(void* const arrays[7], uint32_t capacity, uint32_t count, uint8_t mixed)
{
    GlyphList list;
    list.glyphs.positions = static_cast<float(*)[8]>(arrays[0]);
    list.glyphs.texCoords = static_cast<float(*)[8]>(arrays[1]);
    list.glyphs.texBounds = static_cast<float(*)[16]>(arrays[2]);
    list.glyphs.colours = static_cast<uint32_t(*)[4]>(arrays[3]);
    list.glyphs.attributes = static_cast<uint32_t*>(arrays[4]);
    list.glyphs.leftX = static_cast<float*>(arrays[5]);
    list.glyphs.advance = static_cast<float*>(arrays[6]);
    list.glyphs.capacity = capacity;
    list.glyphs.count = count;
    list.mixed = mixed;
    return list;
}

// Meant to be called repeatedly. The first call submits the requests and returns false; later
// calls return false while the list is pending and true once it is complete.
bool StringRenderer::LoadMaterials()
{
    TextMaterials& m = Materials();
    if (m.inFlight == 0)
    {
        m.list.Reset();
        bool whole = true;
        for (uint32_t i = 0; i < kTextMaterialCount; ++i)
        {
            const uint64_t id = NameHash64(kTextMaterialNames[i]);
            // AddResource stands before the && so that it runs for each name, even after an
            // earlier one has failed.
            whole = m.list.AddResource(uint32_t(id), uint32_t(id >> 32), kMaterialTable, &m.handles[i]) && whole;
        }
        // An empty or cut list would end "loaded" with handles missing.
        if (!whole)
        {
            m.list.Reset();
            return false;
        }
        m.list.Submit();
        m.inFlight = 1;
        return false;
    }
    if (Contract::IsPending(m.list.state))
        return false;
    if (m.list.state == Contract::StateComplete)
        return true;
    // The list ended without completing, so the next call builds and submits it afresh.
    m.inFlight = 0;
    return false;
}

// An index out of range returns a shared empty handle. Callers pass kTextMaterialCount on purpose
// to get it, and the static keeps the reference valid.
const DovResource::THandle& StringRenderer::MaterialHandle(uint32_t style)
{
    static const DovResource::THandle none;
    return style < kTextMaterialCount ? Materials().handles[style] : none;
}

void StringRenderer::ResetMaterials()
{
    TextMaterials& m = Materials();
    m.list.Reset();
    m.Clear();
}

void StringRenderer::SetMaterial(uint32_t style, const DovResource::THandle& handle)
{
    if (style < kTextMaterialCount)
        Materials().handles[style] = handle;
}

ResourceAcquireList& StringRenderer::MaterialList()
{
    return Materials().list;
}

// Wipes the whole style, so bold and effect values have to be set after this call, not before.
void StringRenderer::InitTextStyle(TextStyle& style, const DovResource::THandle* font, int32_t styleIndex,
                                   const TextStyleSettings& s)
{
    // Cleared whole: bold 0, effect 0, effect colour (0, 0), (0, 0) until its last lane.
    std::memset(&style, 0, sizeof style);
    style.style = styleIndex;
    style.effectColour[3] = 1.0f;
    // Stores the address of the shared handle, not a copy, so a style made before loading finishes
    // sees the material once it arrives. A negative index gets the empty handle.
    style.material = styleIndex >= 0 ? &MaterialHandle(uint32_t(styleIndex)) : &MaterialHandle(kTextMaterialCount);
    style.Set(font, 0, s.size, s.letterSpacing, s.lineSpacing, s.verticalAnchor, s.boxWidth, s.boxHeight, 0.0f,
              0.0f, s.alignment, s.wrap, false, false, 0.0f, s.colour, s.opacity);
}

// Fills the list and also changes the caller's style: the margins are set, and the bold styles
// widen the letter spacing by boldAmount.
StyledTextBounds StringRenderer::LayoutText(const char16_t* text, TextStyle& style, GlyphList& list, float x,
                                            float y, float rotation, const uint32_t* palette, uint32_t paletteCount)
{
    float margin = 0.0f;
    switch (style.style)
    {
    case kTextBold:
        // Room for the thickened glyph: a boldAmount of 0.5 gives a margin of 3. The drop shadow
        // case adds effectSize before doubling, so 0.5 with an effect of 2 gives 7.
        margin = (style.boldAmount + 1.0f) * 2.0f;
        style.letterSpacing += style.boldAmount;
        break;
    case kTextBoldDropShadow:
        margin = (style.boldAmount + style.effectSize + 1.0f) * 2.0f;
        style.letterSpacing += style.boldAmount;
        break;
    case kTextDropShadow:
    case kTextOutline:
    case kTextGlow:
        margin = (style.effectSize + 1.0f) * 2.0f;
        break;
    default:
        break;
    }
    style.marginX = margin;
    style.marginY = margin;
    const StyledTextBounds bounds = LayoutStyledText(style, text, x, y, palette, paletteCount, &list.glyphs,
                                                     rotation, style.boldAmount);
    // Tells DrawText whether the glyphs need splitting into regular and bold.
    list.mixed = list.glyphs.boldUsed;
    return bounds;
}

// Constants and the font are set before any glyphs are submitted. Without a view, context or font
// it returns before touching the context.
void StringRenderer::DrawText(const TextDrawTarget& target, const KoMathVPU::Matrix44& world,
                              const KoMathVPU::Matrix44& viewProjection, const TextStyle& style,
                              const GlyphList& list, const KoMathVPU::Vector4& colourShift,
                              const KoMathVPU::Vector4& colourScale)
{
    if (target.view == nullptr || target.context == nullptr)
        return;
    const FontMetrics m = MetricsOf(style);
    if (m.font == nullptr)
        return;
    RenderContext* context = target.context;
    context->constants.SetMatrix(kWorldConstant, Affine(world));
    context->constants.SetMatrix(kViewProjectionConstant, viewProjection);
    SetVector(context, kColourShiftConstant, colourShift);
    SetVector(context, kColourScaleConstant, colourScale);
    SetVector(context, kEffectColourConstant,
              {style.effectColour[0], style.effectColour[1], style.effectColour[2],
               style.effectColour[3] * style.opacity});
    // Converts the effect size to a fraction of the texture width: size 2 at scale 2 on a texture
    // 512 wide gives 4 / 512 = 0.0078.
    const float effect = Ratio(style.effectSize * m.scale, m.width);
    SetVector(context, kTextureDimensionsConstant,
              {m.width, m.height, Ratio(style.boldAmount * m.scale, m.width), -effect});
    BindFont(context, m);
    const DovResource::THandle& own = style.material != nullptr ? *style.material : MaterialHandle(kTextMaterialCount);
    if (list.mixed == 0)
    {
        DrawGlyphs(target, list, own);
        return;
    }
    // Each half gets the full capacity, since all the glyphs may fall on one side.
    const uint32_t n = list.glyphs.capacity;
    const uint32_t bytes = n * kWorkingBytesPerGlyph;
    StackArena& arena = WorkingArena();
    void* first = arena.Allocate(bytes, kWorkingBufferTag);
    if (first == nullptr)
        return;
    void* second = arena.Allocate(bytes, kWorkingBufferTag);
    if (second == nullptr)
    {
        arena.Free(first, bytes);
        return;
    }
    GlyphList a = GlyphList::Over(first, n);
    GlyphList b = GlyphList::Over(second, n);
    SplitGlyphs(list, a, b);
    DrawGlyphs(target, a, own);
    // Must come between the two draws: the regular glyphs use the bold ratio in the third lane,
    // the bold ones use the effect value.
    SetVector(context, kTextureDimensionsConstant, {m.width, m.height, effect, -effect});
    DrawGlyphs(target, b, MaterialHandle(kTextBold));
    // Freed in the reverse of the order of allocation, as a stack arena expects.
    arena.Free(second, bytes);
    arena.Free(first, bytes);
}

// Returns false for zero capacity or when the arena has no room. True means that layout and
// drawing were attempted, not that anything was submitted.
bool StringRenderer::LayoutAndDrawText(const TextDrawTarget& target, const char16_t* text,
                                       const KoMathVPU::Matrix44& world, const KoMathVPU::Matrix44& viewProjection,
                                       TextStyle& style, uint32_t capacity, const KoMathVPU::Vector4& colourShift,
                                       const KoMathVPU::Vector4& colourScale, float x, float y, float rotation)
{
    const uint32_t bytes = capacity * kWorkingBytesPerGlyph;
    StackArena& arena = WorkingArena();
    void* block = capacity != 0 ? arena.Allocate(bytes, kWorkingBufferTag) : nullptr;
    if (block == nullptr)
        return false;
    GlyphList list = GlyphList::Over(block, capacity);
    LayoutText(text, style, list, x, y, rotation);
    DrawText(target, world, viewProjection, style, list, colourShift, colourScale);
    // The list points into this block, so it can be freed only after DrawText has finished with
    // it. Blocks DrawText takes on top are already back by then.
    arena.Free(block, bytes);
    return true;
}

// Maps a 1280 by 720 screen, with the origin at top left and y downwards, to clip space: x / 640 -
// 1 and 1 - y / 360. Thus (640, 360) lands on (0, 0) and (1280, 720) on (1, -1).
KoMathVPU::Matrix44 StringRenderer::ScreenMatrix()
{
    KoMathVPU::Matrix44 m = {};
    m.rows[0].x = 1.0f / 640.0f;
    m.rows[1].y = -1.0f / 360.0f;
    m.rows[3] = {-1.0f, 1.0f, 0.0f, 1.0f};
    return m;
}

bool StringRenderer::LayoutAndDrawScreenText(const TextDrawTarget& target, const char16_t* text,
                                             TextStyle& style, uint32_t capacity,
                                             const KoMathVPU::Vector4& colourShift,
                                             const KoMathVPU::Vector4& colourScale, float x, float y)
{
    // The screen mapping goes in as the world matrix, so the view projection has nothing left to
    // do and is the identity.
    return LayoutAndDrawText(target, text, ScreenMatrix(), Identity(), style, capacity, colourShift, colourScale, x,
                             y);
}

// Works from stack arrays of kBillboardGlyphs entries and needs no arena. It calls the layout
// directly, without LayoutText's margin and spacing changes, and draws all the glyphs in one pass
// with the style's own material.
void StringRenderer::DrawBillboardText(const TextDrawTarget& target, const RenderCamera& camera,
                                       const KoMathVPU::Vector4& position, TextStyle& style, const char16_t* text,
                                       const KoMathVPU::Vector4& colourShift, const KoMathVPU::Vector4& colourScale)
{
    if (target.view == nullptr || target.context == nullptr)
        return;
    const FontMetrics m = MetricsOf(style);
    if (m.font == nullptr)
        return;
    alignas(16) float positions[kBillboardGlyphs][8];
    alignas(16) float texCoords[kBillboardGlyphs][8];
    alignas(16) float texBounds[kBillboardGlyphs][16];
    alignas(16) uint32_t colours[kBillboardGlyphs][4];
    uint32_t attributes[kBillboardGlyphs];
    float leftX[kBillboardGlyphs];
    float advance[kBillboardGlyphs];
    void* const arrays[7] = {positions, texCoords, texBounds, colours, attributes, leftX, advance};
    GlyphList list = GlyphList::OverArrays(arrays, kBillboardGlyphs, 0, 0);
    // No extra spacing: the glyphs as the layout places them.
    LayoutStyledText(style, text, 0.0f, 0.0f, nullptr, 0, &list.glyphs, 0.0f, 0.0f);

    // Layout x along the camera's right, layout y (downwards) against its up, facing the eye.
    const KoMathVPU::Vector4& right = camera.cameraToWorld.rows[0];
    const KoMathVPU::Vector4& up = camera.cameraToWorld.rows[1];
    KoMathVPU::Matrix44 world = {};
    world.rows[0] = {right.x, right.y, right.z, 0.0f};
    world.rows[1] = {-up.x, -up.y, -up.z, 0.0f};
    const KoMathVPU::Vector4& a = world.rows[0];
    const KoMathVPU::Vector4& b = world.rows[1];
    // The cross product completes the basis. With right (1, 0, 0) and up (0, 1, 0), the second row
    // is (0, -1, 0) and this one (0, 0, -1).
    world.rows[2] = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
    world.rows[3] = {position.x, position.y, position.z, 1.0f};
    KoMathVPU::Matrix44 viewProjection;
    camera.GetViewProjectionMatrix(viewProjection);

    RenderContext* context = target.context;
    context->constants.SetMatrix(kWorldConstant, world);
    context->constants.SetMatrix(kViewProjectionConstant, viewProjection);
    SetVector(context, kColourShiftConstant, colourShift);
    SetVector(context, kColourScaleConstant, colourScale);
    SetVector(context, kTextureDimensionsConstant, {m.width, m.height, 0.0f, 0.0f});
    BindFont(context, m);
    DrawGlyphs(target, list, style.material != nullptr ? *style.material : MaterialHandle(kTextMaterialCount));
}

// Glyphs with the bold flag go to b and the others to a, each keeping their relative order. A
// glyph that finds its list full is left out.
void StringRenderer::SplitGlyphs(const GlyphList& list, GlyphList& a, GlyphList& b)
{
    a.glyphs.count = 0;
    b.glyphs.count = 0;
    for (uint32_t i = 0; i < list.glyphs.count; ++i)
    {
        GlyphList& to = (list.glyphs.attributes[i] & kBoldFlag) != 0 ? b : a;
        if (to.glyphs.count < to.glyphs.capacity)
            CopyGlyph(list.glyphs, i, to.glyphs);
    }
    a.mixed = 0;
    b.mixed = 0;
}

// Returns the number of chunks built: 0 when the material has no data yet or there is no builder
// or context, and fewer than needed when a chunk fails partway.
uint32_t StringRenderer::DrawGlyphs(const TextDrawTarget& target, const GlyphList& list,
                                    const DovResource::THandle& material)
{
    const auto* resolved = reinterpret_cast<const Material*>(material.GetData());
    ImmediatePrimitiveBuilder* builder = target.view != nullptr ? target.view->Builder() : nullptr;
    if (resolved == nullptr || builder == nullptr || target.context == nullptr)
        return 0;
    const uint32_t vertices = 4 * list.glyphs.count;
    uint32_t built = 0;
    uint32_t glyph = 0;
    for (uint32_t done = 0; done + kChunkVertices <= vertices; done += kChunkVertices, glyph += kChunkGlyphs)
        if (!DrawChunk(target, *builder, resolved, list.glyphs, glyph, kChunkVertices, built))
            return built;
    // Draws what the full chunks left over; three glyphs beyond the last full chunk make a rest of
    // 12 vertices.
    if (const uint32_t rest = vertices % kChunkVertices; rest != 0)
        DrawChunk(target, *builder, resolved, list.glyphs, glyph, rest, built);
    return built;
}

const uint16_t* StringRenderer::QuadStripIndexes()
{
    // Built on the first call and shared from then on, since the pattern is the same for all text.
    static const QuadStrip strip;
    return strip.indexes;
}

// Keeps the pointer without taking ownership, so the arena must live until it is replaced; null
// restores the default.
void StringRenderer::SetWorkingArena(StackArena* arena)
{
    g_workingArena = arena;
}

StackArena& StringRenderer::WorkingArena()
{
    return g_workingArena != nullptr ? *g_workingArena : GetModuleDirectory().GetUpdateOutput();
}
