#pragma once
// What the text elements hand the renderer's text functions: the style a text is laid out with,
// the effect fields SetTextEffect fills, and the text builder and draws behind one interface. The
// text elements decide when a text is laid out again (see ui_text_elements.h); the renderer lays
// it out into a glyph mesh record and draws it.
#include <cstdint>

#include "core/math/vector.h"

namespace DovResource
{
struct THandle;
}
class StackArena;
class UIRenderContext;
struct GlyphMeshRecord;

// The style a text is laid out with. The elements keep the last one they built with and lay the
// text out again when the new one differs.
struct UIStringStyle
{
    static constexpr uint32_t kWrapFlag = 1u << 0;
    static constexpr uint32_t kSecondFlag = 1u << 1;
    static constexpr uint32_t kLineSpacingFlag = 1u << 2;

    const DovResource::THandle* font = nullptr;
    float wrapWidth = 0.0f;
    float lineSpacing = 0.0f;
    float size = 0.0f;
    uint32_t colour = 0;
    uint32_t secondColour = 0;
    uint32_t flags = 0;
    uint32_t horizontalAlignment = 0;
    uint32_t verticalAlignment = 0;
    float effectiveSize = 0.0f;
    uint32_t tintColour = 0;
    float effectWidth = 0.0f;
    int32_t caretIndex = -1;
    // 0 plain, 1 bold, 2 drop shadow, 4 outline, 5 glow.
    uint32_t effectMode = 0;
    // The bold amount (kind 1), the shadow, outline or glow width (kinds 2, 4, 5), and the value
    // of the plain and additive kinds (0 and 6).
    float firstEffectValue = 0.0f;
    float effectValue = 0.0f;
    float secondEffectValue = 0.0f;
    KoMathVPU::Vector4 effectColour = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Field by field, floats compared as numbers (so a NaN never equals anything).
bool operator==(const UIStringStyle& a, const UIStringStyle& b);
inline bool operator!=(const UIStringStyle& a, const UIStringStyle& b)
{
    return !(a == b);
}

// The style's effect fields by effect kind: 0 and 6 the second value; 1 the first value and mode
// 1; 2, 4 and 5 the value, that mode and the colour unpacked (bytes / 255); 3 and any other
// kind nothing.
void SetTextEffect(UIStringStyle& style, uint32_t kind, uint32_t colour, float value);

// The element's colours a text draws with (RGBA8, byte 0 red).
struct UITextDrawColours
{
    uint32_t scale = 0xffffffffu;
    uint32_t shift = 0;
};

// The renderer's text functions as the text elements use them.
class UIStringRenderer
{
public:
    // Bytes per glyph the builder writes into each of a record's seven arrays: a working buffer
    // is cut to these, and the pool's arrays are at least as wide.
    static constexpr uint32_t kArrayStride[7] = {32, 32, 64, 16, 4, 4, 4};
    // The first array holds four corners of (x, y) per glyph, top-left first; the seventh the
    // glyph's advance.
    static constexpr uint32_t kPositionArray = 0;
    static constexpr uint32_t kAdvanceArray = 6;
    static constexpr uint32_t kNoTechniqueOverride = 0xffffffffu;

    // Lays the text out into the record's arrays, at most its capacity glyphs; sets the glyphs
    // built and the four output words. The text is terminated at `length`.
    virtual void Build(GlyphMeshRecord& record, const UIStringStyle& style, const char16_t* text, uint32_t length,
                       float rotation) = 0;
    // Draws a record built before, or lays the text out and draws it at once, with the transform
    // (world matrix, then the view) into the stage; the element's colour scales what is drawn and
    // its second colour shifts it, as the overlay's mesh draws.
    virtual void DrawRecord(UIRenderContext& context, const KoMathVPU::Matrix44& world,
                            const KoMathVPU::Matrix44& view, const GlyphMeshRecord& record,
                            const UIStringStyle& style, float rotation, uint32_t stage, uint32_t technique,
                            uint32_t techniqueOverride, const UITextDrawColours& colours) = 0;
    virtual void DrawText(UIRenderContext& context, const KoMathVPU::Matrix44& world, const KoMathVPU::Matrix44& view,
                          const UIStringStyle& style, const char16_t* text, uint32_t length, float rotation,
                          uint32_t stage, uint32_t technique, uint32_t techniqueOverride,
                          const UITextDrawColours& colours) = 0;

protected:
    ~UIStringRenderer() = default;
};

// The program's text settings: the renderer (null: text is neither laid out nor drawn), the
// stack arena working buffers come from (null: the frame's output arena), and whether built
// meshes are kept in the glyph mesh pool (on by default).
struct UIStringRendering
{
    static constexpr uint32_t kWorkingBytesPerGlyph = 192;
    static constexpr const char* kWorkingBufferTag = "StringRendererWorkingBuffer";

    UIStringRenderer* renderer = nullptr;
    StackArena* workingArena = nullptr;
    uint8_t usePool = 1;

    StackArena& WorkingArena() const;
};
UIStringRendering& GetUIStringRendering();
