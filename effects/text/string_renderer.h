#pragma once
// Text drawing for the user interface and the world: the seven text materials, the drawing
// fields of a text style and their glyph margins, glyph lists over a working buffer, the split of
// bold glyphs into a second pass, glyph quads drawn through the view's immediate builder in
// strips of 30, and text drawn in the world facing the camera. Main thread only: the working
// buffers come from a last-in first-out stack arena, so calls must not interleave.
#include <cstdint>

#include "core/math/vector.h"
#include "render/text/styled_text.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

class StackArena;
struct RenderCamera;
struct RenderContext;
struct RenderView;

// The text materials, indexed by text style.
enum TextStyleIndex : int32_t
{
    kTextPlain = 0,
    kTextBold = 1,
    kTextDropShadow = 2,
    kTextBoldDropShadow = 3,
    kTextOutline = 4,
    kTextGlow = 5,
    kTextAdditive = 6,
};
inline constexpr uint32_t kTextMaterialCount = 7;
extern const char* const kTextMaterialNames[kTextMaterialCount];


// The layout values InitTextStyle hands the layout's set-up.
struct TextStyleSettings
{
    float size = 0.0f;
    float letterSpacing = 0.0f;
    float lineSpacing = 0.0f;
    // 1 centred, 2 the last glyph's bottom at 0, other values none.
    uint32_t verticalAnchor = 0;
    float boxWidth = 0.0f;
    float boxHeight = 0.0f;
    // 1 right, 2 centre, 3 and 4 justified, other values left.
    uint32_t alignment = 0;
    bool wrap = false;
    uint32_t colour = 0xffffffffu;
    float opacity = 1.0f;
};

// Where text is drawn: the view, the render context whose constants and samplers the draws carry,
// the view slot, the technique, and a second technique drawn first (-1: none).
struct TextDrawTarget
{
    static constexpr int32_t kNoTechnique = -1;

    RenderView* view = nullptr;
    RenderContext* context = nullptr;
    uint32_t viewSlot = 0;
    uint32_t technique = 0;
    int32_t secondTechnique = kNoTechnique;

    // A null context means the one the view holds.
    static void Set(TextDrawTarget& target, RenderView* view, uint32_t viewSlot, uint32_t technique,
                    int32_t secondTechnique, RenderContext* context = nullptr);
};

// Laid-out glyphs: the layout's seven per-glyph arrays with their capacity and count, and the
// mixed flag (set when the list needs the bold split).
struct GlyphList
{
    // Bytes per glyph of the seven arrays, in order: positions, texture coordinates, per-corner
    // parameters, colours, flags, the two floats.
    static constexpr uint32_t kArrayBytes[7] = {32, 32, 64, 16, 4, 4, 4};
    static constexpr uint32_t kUsedBytesPerGlyph = 156;

    StyledTextLayout glyphs = {};
    uint8_t mixed = 0;

    // A list of `capacity` glyphs over `block` (at least kUsedBytesPerGlyph x capacity bytes,
    // 16-byte aligned), carved in array order; count 0, mixed 0.
    static GlyphList Over(void* block, uint32_t capacity);
    // A list over seven arrays laid out elsewhere.
    static GlyphList OverArrays(void* const arrays[7], uint32_t capacity, uint32_t count, uint8_t mixed);
};

class StringRenderer
{
public:
    static constexpr uint32_t kWorkingBytesPerGlyph = 192;
    static constexpr const char* kWorkingBufferTag = "StringRendererWorkingBuffer";
    static constexpr uint32_t kChunkGlyphs = 30;
    static constexpr uint32_t kChunkVertices = 120;
    static constexpr uint32_t kChunkIndexes = 180;
    static constexpr uint32_t kBillboardGlyphs = 256;
    static constexpr uint32_t kMaterialTable = 17;
    static constexpr uint32_t kBoldFlag = 1u << 3;
    // The constants and the sampler text drawing sets.
    static constexpr uint32_t kWorldConstant = 0;
    static constexpr uint32_t kViewProjectionConstant = 10;
    static constexpr uint32_t kColourShiftConstant = 87;
    static constexpr uint32_t kColourScaleConstant = 88;
    static constexpr uint32_t kEffectColourConstant = 89;
    static constexpr uint32_t kTextureDimensionsConstant = 97;
    static constexpr uint32_t kDiffuseSampler = 3;
    // The builder's source slots.
    static constexpr uint32_t kPositionSource = 1;
    static constexpr uint32_t kColourSource = 4;
    static constexpr uint32_t kTexcoordSource = 6;
    static constexpr uint32_t kParameterSource = 7;

    // Called every frame until it answers true: the first call submits the acquire of the seven
    // materials; while it is in flight false; loaded true; failed false, and the next call
    // submits again. A list the loader could not take whole is not submitted (false, retried).
    static bool LoadMaterials();
    static const DovResource::THandle& MaterialHandle(uint32_t style);
    // The table emptied and the in-flight note cleared; only once no answer is outstanding.
    static void ResetMaterials();
    // One entry of the table set directly (a material already at hand, and the tests).
    static void SetMaterial(uint32_t style, const DovResource::THandle& handle);
    static ResourceAcquireList& MaterialList();

    // The record cleared; style index, bold 0, effect 0, effect colour (0, 0), (0, 1); then the
    // layout's set-up with the style's material.
    static void InitTextStyle(TextStyle& style, const DovResource::THandle* font, int32_t styleIndex,
                              const TextStyleSettings& settings);
    // The style's glyph margin, then the layout into the list (at most its capacity glyphs);
    // the mixed flag follows the layout's bold use. Returns the text's bounds.
    static StyledTextBounds LayoutText(const char16_t* text, TextStyle& style, GlyphList& list,
                                       float x = 0.0f, float y = 0.0f, float rotation = 0.0f,
                                       const uint32_t* palette = nullptr, uint32_t paletteCount = 0);
    // Draws a laid-out list: the constants and the font's sampler, then the glyphs, split into
    // the style's material and the bold material when the list is mixed.
    static void DrawText(const TextDrawTarget& target, const KoMathVPU::Matrix44& world,
                         const KoMathVPU::Matrix44& viewProjection, const TextStyle& style,
                         const GlyphList& list, const KoMathVPU::Vector4& colourShift,
                         const KoMathVPU::Vector4& colourScale);
    // A working buffer of `capacity` glyphs, the layout, the draw, the buffer freed. False when
    // the arena has no room (nothing drawn).
    static bool LayoutAndDrawText(const TextDrawTarget& target, const char16_t* text, const KoMathVPU::Matrix44& world,
                                  const KoMathVPU::Matrix44& viewProjection, TextStyle& style, uint32_t capacity,
                                  const KoMathVPU::Vector4& colourShift, const KoMathVPU::Vector4& colourScale,
                                  float x = 0.0f, float y = 0.0f, float rotation = 0.0f);
    // The same on the 1280 x 720 canvas, y downwards.
    static bool LayoutAndDrawScreenText(const TextDrawTarget& target, const char16_t* text, TextStyle& style,
                                        uint32_t capacity, const KoMathVPU::Vector4& colourShift,
                                        const KoMathVPU::Vector4& colourScale, float x = 0.0f, float y = 0.0f);
    // Text at a world position facing the camera, laid out into a list of 256 glyphs of its own.
    static void DrawBillboardText(const TextDrawTarget& target, const RenderCamera& camera,
                                  const KoMathVPU::Vector4& position, TextStyle& style, const char16_t* text,
                                  const KoMathVPU::Vector4& colourShift, const KoMathVPU::Vector4& colourScale);

    // Each glyph goes to b when its bold flag is set, else to a, with all its data.
    static void SplitGlyphs(const GlyphList& list, GlyphList& a, GlyphList& b);
    // The glyph quads in primitives of at most 30, each submitted with the second technique
    // (when there is one) and then the technique. Returns the primitives built.
    static uint32_t DrawGlyphs(const TextDrawTarget& target, const GlyphList& list,
                               const DovResource::THandle& material);

    // The strip of 30 quads joined by repeated indexes: 4q, 4q, 4q+1, 4q+2, 4q+3, 4q+3.
    static const uint16_t* QuadStripIndexes();
    // The canvas matrix of screen text: x / 640 - 1, 1 - y / 360.
    static KoMathVPU::Matrix44 ScreenMatrix();
    // The program's stack arena the working buffers come from (null: the frame's output arena).
    static void SetWorkingArena(StackArena* arena);
    static StackArena& WorkingArena();
};
