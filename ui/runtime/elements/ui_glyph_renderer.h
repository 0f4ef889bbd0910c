#pragma once
// The game's text renderer for the text elements: their style turned into a text style of the
// string renderer, laid out into a glyph mesh record or a working buffer, and drawn through the
// UI render context's view into the element's stage.
#include <cstdint>

#include "effects/text/string_renderer.h"
#include "ui/runtime/elements/ui_string_renderer.h"

class UIGlyphRenderer final : public UIStringRenderer
{
public:
    // Laid-out text is not cut at a box height.
    static constexpr float kUnboundedHeight = 1.0e9f;

    void Build(GlyphMeshRecord& record, const UIStringStyle& style, const char16_t* text, uint32_t length,
               float rotation) override;
    void DrawRecord(UIRenderContext& context, const KoMathVPU::Matrix44& world, const KoMathVPU::Matrix44& view,
                    const GlyphMeshRecord& record, const UIStringStyle& style, float rotation, uint32_t stage,
                    uint32_t technique, uint32_t techniqueOverride, const UITextDrawColours& colours) override;
    void DrawText(UIRenderContext& context, const KoMathVPU::Matrix44& world, const KoMathVPU::Matrix44& view,
                  const UIStringStyle& style, const char16_t* text, uint32_t length, float rotation, uint32_t stage,
                  uint32_t technique, uint32_t techniqueOverride, const UITextDrawColours& colours) override;

    // The element's style as the string renderer lays it out and draws it: the effect mode is the
    // text style (0 plain, 1 bold, 2 drop shadow, 4 outline, 5 glow); the drawn size is the
    // effective size when there is one; the glyphs take the tint colour (the animated style
    // colour); the effect colour is the one SetTextEffect gave, else the style's second colour,
    // and the effect size SetTextEffect's value, else the style's effect width.
    static void MakeTextStyle(const UIStringStyle& from, TextStyle& out);
};

// The program's one text renderer.
UIGlyphRenderer& GetUIGlyphRenderer();
