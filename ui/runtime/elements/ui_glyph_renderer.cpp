/*
 * Turns a text element's style into the string renderer's TextStyle and either keeps the laid-out
 * glyphs or draws them. A pooled text goes through Build once and then DrawRecord for as long as
 * its record is kept; an unpooled one goes through DrawText, which lays out and draws in one call.
 * Both ways share MakeTextStyle, so they look alike. The draws borrow the text settings' working
 * arena for the length of the call.
 */
#include "ui/runtime/elements/ui_glyph_renderer.h"

#include <cstring>

#include "ui/runtime/elements/glyph_mesh_pool.h"
#include "ui/runtime/ui_colour.h"
#include "ui/runtime/ui_render_context.h"

namespace
{
// Both draws ask this first, because TargetOf reads the view and render context that binding
// supplies.
bool Drawable(const UIRenderContext& context)
{
    return context.IsBound();
}

// The two sides mark "no override" with different values, so the marker is translated and not
// cast.
TextDrawTarget TargetOf(UIRenderContext& context, uint32_t stage, uint32_t technique, uint32_t override)
{
    TextDrawTarget target;
    TextDrawTarget::Set(target, context.view, stage, technique,
                        override == UIStringRenderer::kNoTechniqueOverride ? TextDrawTarget::kNoTechnique
                                                                           : int32_t(override),
                        context.context);
    return target;
}

KoMathVPU::Vector4 Unpacked(uint32_t colour)
{
    KoMathVPU::Vector4 v;
    DovUI::UnpackColour(colour, v);
    return v;
}

// The text settings' working arena for the string renderer's buffers during one draw.
class WorkingArenaScope
{
public:
    // The old arena is read in the initialiser, before the body replaces it.
    WorkingArenaScope() : previous(&StringRenderer::WorkingArena())
    {
        StringRenderer::SetWorkingArena(&GetUIStringRendering().WorkingArena());
    }
    // Runs on each way out of the draw, so the arena in use before is back for the next caller.
    ~WorkingArenaScope() { StringRenderer::SetWorkingArena(previous); }
    WorkingArenaScope(const WorkingArenaScope&) = delete;
    WorkingArenaScope& operator=(const WorkingArenaScope&) = delete;

private:
    StackArena* previous;
};

// The four output words: the laid-out text's left, top, right and bottom.
void WriteBounds(GlyphMeshRecord& record, const StyledTextBounds& bounds)
{
    // The words hold raw float bits; a reader must copy them back into floats, not convert them.
    const float b[4] = {bounds.left, bounds.top, bounds.right, bounds.bottom};
    std::memcpy(record.output, b, sizeof b);
}
} // namespace

void UIGlyphRenderer::MakeTextStyle(const UIStringStyle& from, TextStyle& out)
{
    // The mode picks a material slot, so anything at or past kTextMaterialCount falls back to
    // plain.
    const int32_t index = from.effectMode < kTextMaterialCount ? int32_t(from.effectMode) : kTextPlain;
    TextStyleSettings settings;
    settings.size = from.effectiveSize > 0.0f ? from.effectiveSize : from.size;
    settings.lineSpacing = from.lineSpacing;
    settings.verticalAnchor = from.verticalAlignment;
    settings.boxWidth = from.wrapWidth;
    settings.boxHeight = kUnboundedHeight;
    settings.alignment = from.horizontalAlignment;
    settings.wrap = (from.flags & UIStringStyle::kWrapFlag) != 0;
    settings.colour = from.tintColour;
    settings.opacity = 1.0f;
    StringRenderer::InitTextStyle(out, from.font, index, settings);
    // These follow InitTextStyle, which would otherwise overwrite them with its defaults.
    out.boldAmount = from.firstEffectValue;
    out.effectSize = from.effectValue != 0.0f ? from.effectValue : from.effectWidth;
    const KoMathVPU::Vector4 given = from.effectColour;
    // One non-zero component is enough for the colour to count as given. All zeros mean "not
    // given" and select the second colour.
    const KoMathVPU::Vector4 effect =
        given.x != 0.0f || given.y != 0.0f || given.z != 0.0f || given.w != 0.0f ? given : Unpacked(from.secondColour);
    // Plain text keeps the effect colour InitTextStyle set, whatever the element's style holds.
    if (index != kTextPlain)
    {
        out.effectColour[0] = effect.x;
        out.effectColour[1] = effect.y;
        out.effectColour[2] = effect.z;
        out.effectColour[3] = effect.w;
    }
}

void UIGlyphRenderer::Build(GlyphMeshRecord& record, const UIStringStyle& style, const char16_t* text, uint32_t,
                            float rotation)
{
    TextStyle s;
    MakeTextStyle(style, s);
    // The list starts empty over the record's own arrays, so the layout writes straight into the
    // record. Only the count and the mixed flag have to be copied back.
    GlyphList list = GlyphList::OverArrays(record.arrays, record.capacity, 0, 0);
    const StyledTextBounds bounds = StringRenderer::LayoutText(text, s, list, 0.0f, 0.0f, rotation);
    record.count = list.glyphs.count;
    record.flags[0] = list.mixed;
    WriteBounds(record, bounds);
}

void UIGlyphRenderer::DrawRecord(UIRenderContext& context, const KoMathVPU::Matrix44& world,
                                 const KoMathVPU::Matrix44& view, const GlyphMeshRecord& record,
                                 const UIStringStyle& style, float, uint32_t stage, uint32_t technique,
                                 uint32_t techniqueOverride, const UITextDrawColours& colours)
{
    // An empty record leaves before the arena is swapped.
    if (!Drawable(context) || record.count == 0)
        return;
    TextStyle s;
    MakeTextStyle(style, s);
    // The stored count and mixed flag restore the list as Build left it. The rotation is already
    // in the glyph corners, so that argument goes unused here.
    const GlyphList list = GlyphList::OverArrays(record.arrays, record.capacity, record.count, record.flags[0]);
    const WorkingArenaScope arena;
    StringRenderer::DrawText(TargetOf(context, stage, technique, techniqueOverride), world, view, s, list,
                             Unpacked(colours.shift), Unpacked(colours.scale));
}

void UIGlyphRenderer::DrawText(UIRenderContext& context, const KoMathVPU::Matrix44& world,
                               const KoMathVPU::Matrix44& view, const UIStringStyle& style, const char16_t* text,
                               uint32_t length, float rotation, uint32_t stage, uint32_t technique,
                               uint32_t techniqueOverride, const UITextDrawColours& colours)
{
    if (!Drawable(context) || length == 0)
        return;
    TextStyle s;
    MakeTextStyle(style, s);
    // Must live until the call below has returned, since the layout and the draw both take their
    // buffers from it.
    const WorkingArenaScope arena;
    StringRenderer::LayoutAndDrawText(TargetOf(context, stage, technique, techniqueOverride), text, world, view, s,
                                      length, Unpacked(colours.shift), Unpacked(colours.scale), 0.0f, 0.0f, rotation);
}

UIGlyphRenderer& GetUIGlyphRenderer()
{
    // Made on the first call and kept to the end of the program, so a stored pointer to it stays
    // valid.
    static UIGlyphRenderer renderer;
    return renderer;
}
