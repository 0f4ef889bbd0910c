/*
 * Turns a UI description into styled text, lays it out into a glyph mesh and draws it. A rebuild
 * takes the style and font, applies the animators' opacity, scale and colour, writes the
 * characters into a block the element owns, then lays them out if text, style or rotation changed.
 * The mesh goes into a pooled record when one can be had; otherwise a temporary buffer yields the
 * measurements and the text is laid out again at draw time. The highlight kind also blends two
 * styles by transition state. Release gives back font references and the pool record.
 */
#include "ui/runtime/elements/ui_text_elements.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/memory/stack_arena.h"
#include "core/text/crc.h"
#include "core/text/fixed_wide_string.h"
#include "resource/loader/resource_handle.h"
#include "ui/pages/ui_anchor.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/animation/element_animator.h"
#include "ui/runtime/elements/glyph_mesh_pool.h"
#include "ui/runtime/ui_colour.h"
#include "ui/runtime/ui_module.h"

namespace
{
// Multiplies the top byte and leaves the other three alone. Alpha 200 at factor 0.5 gives 100; a
// factor above 1 can wrap rather than saturate, as 200 at 1.5 gives 300, kept as 44. Zero,
// negative and NaN products give alpha 0.
uint32_t ScaleAlpha(uint32_t colour, float factor)
{
    // Kept to its low byte, as a byte store would.
    const float a = float(colour >> 24) * factor;
    const uint32_t alpha = a > 0.0f ? uint32_t(int64_t(a)) & 0xFFu : 0u;
    return (colour & 0x00FFFFFFu) | (alpha << 24);
}

bool FontLoaded(const DovResource::THandle* font)
{
    return font != nullptr && font->GetData() != nullptr;
}

// The stride is in bytes while component counts floats. Copying the bytes avoids any demand on the
// array's alignment or type.
float ReadFloat(const void* array, uint32_t index, uint32_t stride, uint32_t component)
{
    float f;
    std::memcpy(&f, static_cast<const uint8_t*>(array) + index * stride + component * 4, sizeof f);
    return f;
}

// Where the caret stands: at glyph i's top-left corner, as wide as its advance; past the last
// glyph at that glyph's right edge; at the text origin without glyphs.
KoMathVPU::Vector4 CaretRect(const GlyphMeshRecord& built, int32_t caret, float height)
{
    if (built.count == 0)
        return {0.0f, 0.0f, 0.0f, height};
    const void* positions = built.arrays[UIStringRenderer::kPositionArray];
    const void* advances = built.arrays[UIStringRenderer::kAdvanceArray];
    const uint32_t p = UIStringRenderer::kArrayStride[UIStringRenderer::kPositionArray];
    const uint32_t a = UIStringRenderer::kArrayStride[UIStringRenderer::kAdvanceArray];
    // An index past the text is clamped to the end. With 5 glyphs, caret 9 becomes 5, and the
    // position is read from the second corner of glyph 4 with width 0.
    const uint32_t i = uint32_t(caret) < built.count ? uint32_t(caret) : built.count;
    if (i == built.count)
        return {ReadFloat(positions, i - 1, p, 2), ReadFloat(positions, i - 1, p, 3), 0.0f, height};
    return {ReadFloat(positions, i, p, 0), ReadFloat(positions, i, p, 1), ReadFloat(advances, i, a, 0), height};
}

// The offset sits in the fourth row, which suits row vectors: in a product the left matrix is
// applied first.
KoMathVPU::Matrix44 Translation(float x, float y)
{
    KoMathVPU::Matrix44 m = {};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
    m.rows[3].x = x;
    m.rows[3].y = y;
    return m;
}

// Reads each matrix as 16 consecutive floats, row by row. The product is built in a local, so the
// caller may assign it over an operand, as RenderOverlay does with world.
KoMathVPU::Matrix44 Multiply(const KoMathVPU::Matrix44& a, const KoMathVPU::Matrix44& b)
{
    const float* x = &a.rows[0].x;
    const float* y = &b.rows[0].x;
    KoMathVPU::Matrix44 out;
    float* o = &out.rows[0].x;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            o[r * 4 + c] = x[r * 4 + 0] * y[0 * 4 + c] + x[r * 4 + 1] * y[1 * 4 + c] + x[r * 4 + 2] * y[2 * 4 + c] +
                           x[r * 4 + 3] * y[3 * 4 + c];
    return out;
}
} // namespace

// Pointers are overwritten, not freed, so an element that still holds a font, text block or pool
// record has to go through Release first.
void UITextElementBase::Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* context)
{
    UIOverlayElement::Initialise(id, parameterWord, context);
    text = nullptr;
    style = UITextStyle{};
    effectiveSize = 0.0f;
    tintColour = 0;
    effectColour = 0;
    opacity = 1.0f;
    styleId[0] = styleId[1] = 0;
    horizontalAlignment = 0;
    verticalAlignment = 0;
    wrap = 0;
    secondFlag = 0;
    styleFromInstance = 0;
    std::memset(meshInfo, 0, sizeof meshInfo);
    caretRect = {0.0f, 0.0f, 0.0f, 0.0f};
    poolRecord = nullptr;
    hasPoolRecord = 0;
    cachedStyle = UIStringStyle{};
    cachedTextHash = 0;
    cachedLength = 0;
    cachedRotation = 0.0f;
    skipBaseBuild = 0;
}

// The derived kinds set skipBaseBuild beforehand, because their style and characters are not yet
// updated at this point; they build through FinishKindRebuild instead.
void UITextElementBase::Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta)
{
    UIOverlayElement::Rebuild(description, module, gameTimeDelta);
    if (skipBaseBuild == 0)
        BuildTextMesh(module, 0, 1.0f);
}

// Drops the record pointer without giving it back to the pool, so a caller that still owns the
// record frees it first, as Release does. The zero length makes the next build of a non-empty text
// count as changed.
void UITextElementBase::ForgetCache()
{
    poolRecord = nullptr;
    hasPoolRecord = 0;
    cachedLength = 0;
    cachedTextHash = 0;
}

void UITextElementBase::OnArenaCompacted()
{
    ForgetCache();
}

// Clearing the id makes a second call release nothing. It has to run while owner still has its
// font, since a null font skips the release.
void UITextElementBase::ReleaseStyleFont(UIModule& module, uint32_t (&id)[2], const UITextStyle& owner)
{
    // Only a font the style's own id requested holds a reference.
    if (id[0] != 0 && owner.font != nullptr && owner.fontId != 0)
        module.fonts.ReleaseFont(owner.fontId);
    id[0] = id[1] = 0;
}

// The order matters: the font is released before its pointer is cleared, and the record is freed
// before ForgetCache drops it.
void UITextElementBase::Release(UIModule& module)
{
    ReleaseStyleFont(module, styleId, style);
    if (hasPoolRecord != 0 && poolRecord != nullptr)
        GetGlyphMeshPool().Free(this, poolRecord);
    ForgetCache();
    style.font = nullptr;
    // The block itself goes back with the element's blocks.
    text = nullptr;
    UIOverlayElement::Release(module);
}

// Leaves the effect values and effect colour at their defaults; SetTextEffect fills them
// afterwards and may replace effectMode. scaleFactor affects the effect width alone, as the
// animated text size comes in through effectiveSize.
UIStringStyle UITextElementBase::MakeStringStyle(float scaleFactor) const
{
    UIStringStyle s;
    s.font = style.font;
    s.wrapWidth = wrap != 0 ? scale.x : kUnwrappedWidth;
    s.lineSpacing = style.lineSpacingSwitch != 0 ? style.lineSpacing : 0.0f;
    s.size = style.size;
    s.colour = style.colour;
    s.secondColour = style.secondColour;
    s.flags = (wrap != 0 ? UIStringStyle::kWrapFlag : 0u) | (secondFlag != 0 ? UIStringStyle::kSecondFlag : 0u) |
              (style.lineSpacingSwitch != 0 ? UIStringStyle::kLineSpacingFlag : 0u);
    s.horizontalAlignment = horizontalAlignment;
    s.verticalAlignment = verticalAlignment;
    s.effectiveSize = effectiveSize;
    s.tintColour = tintColour;
    s.effectWidth = style.effectWidth * scaleFactor;
    s.caretIndex = style.caretIndex;
    s.effectMode = style.effectMode;
    return s;
}

// Works in two stages: it first brings the cached length, hash, style and rotation up to date and
// tries to secure a pool record, then lays the text out if one of them differed. The early returns
// at the top leave the previous mesh and cache as they were. minimumGlyphs can raise the record's
// capacity above the text length but not lower it.
void UITextElementBase::BuildTextMesh(const UIModule& module, uint32_t minimumGlyphs, float scaleFactor)
{
    if (module.drawFrame == 0 || visible == 0 || text == nullptr)
        return;
    const uint32_t n = text->GetLength();
    if (n == 0 || materialId == 0 || !meshRef.IsValid() || !FontLoaded(style.font))
        return;
    const uint32_t capacity = n > minimumGlyphs ? n : minimumGlyphs;
    const bool lengthChanged = n != cachedLength;
    // Two bytes per UTF-16 unit. The hash is there for edits that keep the length, such as "10"
    // becoming "11".
    const uint32_t hash = BufferCrc32(text->GetText(), 2 * n);
    const bool textChanged = lengthChanged || hash != cachedTextHash;
    // A NaN on either side never compares equal, so it always counts as a change.
    const bool rotationChanged = !(rotation == cachedRotation);

    GlyphMeshPool& pool = GetGlyphMeshPool();
    // A record is sized for the text it was allocated for, so a new length gives it back and
    // another is requested below. textChanged was worked out before this reset, so the text is
    // still laid out in this call.
    if (hasPoolRecord != 0 && lengthChanged)
    {
        pool.Free(this, poolRecord);
        hasPoolRecord = 0;
        poolRecord = nullptr;
        cachedTextHash = 0;
        cachedLength = 0;
    }

    UIStringStyle built = MakeStringStyle(scaleFactor);
    SetTextEffect(built, style.effectKind, effectColour, style.effectValue);
    // The effect has to be in the style before this comparison, or a change of effect colour or
    // value alone would go unnoticed.
    const bool styleChanged = built != cachedStyle;
    if (styleChanged)
        cachedStyle = built;
    if (textChanged)
    {
        cachedTextHash = hash;
        cachedLength = n;
    }
    cachedRotation = rotation;

    const UIStringRendering& rendering = GetUIStringRendering();
    if (rendering.usePool != 0 && hasPoolRecord == 0)
    {
        poolRecord = pool.Allocate(this, capacity);
        // Without the reset, a record gained at the next build would stay empty, because an
        // unchanged text returns before the layout. If something changed in this call, it carries
        // on with the working buffer.
        if (poolRecord == nullptr)
        {
            // Tried again at the next build.
            cachedTextHash = 0;
            cachedLength = 0;
        }
        else
            hasPoolRecord = 1;
    }
    if (!styleChanged && !textChanged && !rotationChanged)
        return;
    UIStringRenderer* renderer = rendering.renderer;
    if (renderer == nullptr)
        return;

    // Size 24 with line spacing 4 gives a caret 28 high. The spacing is already 0 when its switch
    // is off.
    const float caretHeight = cachedStyle.size + cachedStyle.lineSpacing;
    if (hasPoolRecord != 0)
    {
        // The record may hold an earlier layout of the same length, so its count and flags are
        // cleared before the builder writes.
        poolRecord->count = 0;
        std::memset(poolRecord->flags, 0, sizeof poolRecord->flags);
        renderer->Build(*poolRecord, cachedStyle, text->GetText(), n, rotation);
        std::memcpy(meshInfo, poolRecord->output, sizeof meshInfo);
        if (cachedStyle.caretIndex >= 0)
            caretRect = CaretRect(*poolRecord, cachedStyle.caretIndex, caretHeight);
        return;
    }
    // A working buffer of the string's capacity, cut into the seven arrays.
    const uint32_t glyphs = text->GetCapacity();
    const uint32_t bytes = glyphs * UIStringRendering::kWorkingBytesPerGlyph;
    StackArena& arena = rendering.WorkingArena();
    auto* block = static_cast<uint8_t*>(arena.Allocate(bytes, UIStringRendering::kWorkingBufferTag));
    if (block == nullptr)
        return;
    GlyphMeshRecord working = {};
    // The seven widths add up to the 192 bytes per glyph allocated above, so the last array ends
    // exactly where the block does. For 10 glyphs the arrays start at 0, 320, 640, 1280, 1440,
    // 1480 and 1520, and end at 1920. A changed width needs a matching kWorkingBytesPerGlyph.
    const uint32_t cut[GlyphMeshRecord::kArrays] = {32, 32, 64, 16, 4, 4, 40};
    uint32_t offset = 0;
    for (uint32_t i = 0; i < GlyphMeshRecord::kArrays; ++i)
    {
        working.arrays[i] = block + offset;
        offset += cut[i] * glyphs;
    }
    working.capacity = glyphs;
    renderer->Build(working, cachedStyle, text->GetText(), n, rotation);
    // Measurements and caret are copied out before the buffer is freed. The glyphs are dropped
    // with it, and RenderOverlay has the text laid out anew through DrawText.
    std::memcpy(meshInfo, working.output, sizeof meshInfo);
    if (cachedStyle.caretIndex >= 0)
        caretRect = CaretRect(working, cachedStyle.caretIndex, caretHeight);
    arena.Free(block, bytes);
}

// Finds the x the text is aligned on: the right edge for alignment 1, the centre for 2, otherwise
// the left edge. position.x is where the pivot stands, so the step depends on the pivot's column.
// With x 100, width 40 and pivot 4 (middle column), the left edge is 80, the centre 100 and the
// right edge 120.
KoMathVPU::Vector4 UITextElementBase::AnchorPoint() const
{
    float x = position.x;
    const float w = scale.x;
    // Pivots run row by row over a 3 by 3 grid, so pivot 5 is in column 2; anything above 8 counts
    // as column 0.
    const uint32_t column = pivotIndex > 8 ? 0 : pivotIndex % 3;
    switch (horizontalAlignment)
    {
    case 1:
        x += column == 0 ? w : column == 1 ? w * 0.5f : 0.0f;
        break;
    case 2:
        x += column == 0 ? w * 0.5f : column == 2 ? -w * 0.5f : 0.0f;
        break;
    default:
        x -= column == 1 ? w * 0.5f : column == 2 ? w : 0.0f;
        break;
    }
    return {x, position.y, 0.0f, 0.0f};
}

// Draws with cachedStyle, the style of the last build, so that a pooled mesh and the style it was
// laid out with agree. The opening tests repeat those of BuildTextMesh apart from drawFrame.
void UITextElementBase::RenderOverlay(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage)
{
    if (visible == 0 || text == nullptr || text->GetLength() == 0 || materialId == 0 || !meshRef.IsValid() ||
        !FontLoaded(style.font))
        return;
    UIStringRenderer* renderer = GetUIStringRendering().renderer;
    if (renderer == nullptr)
        return;
    uint32_t drawTechnique = technique;
    if (drawTechnique == kMaskedTechnique && materialId == kMaskedTextMaterial)
        drawTechnique = kMaskedTextTechnique;
    const KoMathVPU::Vector4 at = AnchorPoint();
    KoMathVPU::Matrix44 world, transformed;
    GetWorldMatrix(world);
    // The anchor offset goes on the left so that it is applied first, before the world matrix
    // rotates or scales it.
    world = Multiply(Translation(at.x, at.y), world);
    TransformView(view, transformed);
    const uint32_t override =
        cachedStyle.effectMode == kGlowEffectMode ? kGlowTechnique : UIStringRenderer::kNoTechniqueOverride;
    UITextDrawColours colours;
    colours.scale = colour;
    colours.shift = secondColour;
    if (hasPoolRecord != 0 && poolRecord != nullptr)
        renderer->DrawRecord(context, world, transformed, *poolRecord, cachedStyle, rotation, stage, drawTechnique,
                             override, colours);
    else
        renderer->DrawText(context, world, transformed, cachedStyle, text->GetText(), text->GetLength(), rotation,
                           stage, drawTechnique, override, colours);
}

void UITextElementBase::RenderLinked(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage,
                                     UIElement* first, UIElement* second)
{
    // Linked slots name overlay elements (masks); a text draws against them even when a lends
    // no texture.
    auto* a = first != nullptr && first->GetRenderPath() == kOverlayPath ? static_cast<UIOverlayElement*>(first)
                                                                        : nullptr;
    // The render path is checked before the cast, since static_cast itself checks nothing. An
    // unsuitable second element is passed on as null, whereas an unsuitable first one ends the
    // draw.
    auto* b = second != nullptr && second->GetRenderPath() == kOverlayPath ? static_cast<UIOverlayElement*>(second)
                                                                          : nullptr;
    if (visible == 0 || a == nullptr)
        return;
    RenderLinkedWith(context, view, stage, a, b);
}

// The id is recorded only once the style has been filled, because ReleaseStyleFont reads a
// non-zero id as a sign that a font was requested. On false the id is unchanged and the callers
// fall back to the description's values.
bool UITextElementBase::FillStyle(UIModule& module, const uint32_t instance[2], uint32_t (&id)[2], UITextStyle& out)
{
    if (instance[0] == 0 || module.textStyles == nullptr || !module.textStyles->Fill(instance, out))
        return false;
    id[0] = instance[0];
    id[1] = instance[1];
    out.font = out.fontId != 0 ? module.fonts.RequestFont(out.fontId) : FirstLoadedFont(module);
    return true;
}

// Takes no reference on the font, so it must not be released; ReleaseStyleFont passes over it
// because the style's id or fontId is 0.
const DovResource::THandle* UITextElementBase::FirstLoadedFont(const UIModule& module)
{
    for (uint32_t i = 0; i < module.fonts.fontCount; ++i)
        if (FontLoaded(module.fonts.fonts[i].handle))
            return module.fonts.fonts[i].handle;
    // The renderer has no default font of its own: no font until a font bundle has loaded.
    return nullptr;
}

// AnchorPoint takes 1 as right and 2 as centre, while the description's code has them the other
// way round, so the two trade places; any other code means left.
uint32_t UITextElementBase::HorizontalAlignmentOf(uint32_t code)
{
    return code == 1 ? 2u : code == 2 ? 1u : 0u;
}

// The pivot's row in the 3 by 3 grid: pivot 7 gives 2.
uint32_t UITextElementBase::VerticalAlignmentOf(uint32_t pivot)
{
    return pivot > 8 ? 0u : pivot / 3;
}

void UITextElementBase::FreeTextBlock()
{
    if (text != nullptr)
        FreeBlock(text);
    text = nullptr;
}

// The old block is freed first, so its characters are lost, and text stays null if the allocation
// fails. capacity must be at least 1, as the terminator is written at once.
bool UITextElementBase::MakeTextBlock(uint32_t capacity)
{
    FreeTextBlock();
    // The characters follow the string's two words in the same block.
    void* block = AllocateBlock(uint32_t(sizeof(FixedWideString) + 2 * capacity));
    if (block == nullptr)
        return false;
    auto* characters = reinterpret_cast<char16_t*>(static_cast<uint8_t*>(block) + sizeof(FixedWideString));
    characters[0] = 0;
    text = new (block) FixedWideString(characters, capacity);
    return true;
}

// Needs a text block to exist already. The animators get the first go at the string; the plain
// text is copied only when RewriteText returns false.
void UITextElementBase::WriteText(const UIElementDescription& description, const UIModule& module,
                                  uint64_t gameTimeDelta)
{
    (void)module;
    if (description.text == nullptr)
    {
        text->Terminate(0);
        return;
    }
    const DovUIAnimation::AnimatorArray linked = LinkedAnimators(description, anchor);
    DovUIAnimation::TextRewriteInputs inputs;
    inputs.seed = entityId;
    inputs.step = int64_t(gameTimeDelta);
    if (!DovUIAnimation::RewriteText(linked, *description.text, *text, inputs, nullptr))
        text->Assign(*description.text);
}

// The flag is set before the base rebuild, which reads it. On false the outputs are untouched, and
// the callers return without taking a style or writing text, since BuildTextMesh would refuse the
// element anyway.
bool UITextElementBase::BeginKindRebuild(const UIElementDescription& description, UIModule& module,
                                         uint64_t gameTimeDelta, DovUIAnimation::AnimatorArray& linked, float& o,
                                         float& sx, float& sy)
{
    skipBaseBuild = 1;
    UITextElementBase::Rebuild(description, module, gameTimeDelta);
    if (materialId == 0 || !meshRef.IsValid())
        return false;
    linked = LinkedAnimators(description, anchor);
    o = DovUIAnimation::Opacity(linked);
    DovUIAnimation::Scale(linked, sx, sy);
    return true;
}

// The font pointer doubles as the mark that a style was taken: later rebuilds return at once and
// keep wrap, secondFlag and the style until Release clears the font. While no font has loaded, the
// fallback leaves the pointer null and the next rebuild tries again.
void UITextElementBase::TakeFirstStyle(const UIElementDescription& description, UIModule& module, UITextStyle& into)
{
    if (into.font != nullptr)
        return;
    wrap = description.wrap;
    secondFlag = description.secondSwitch;
    styleFromInstance = FillStyle(module, description.textStyles[0], styleId, into) ? 1 : 0;
    if (styleFromInstance == 0)
    {
        into.Clear();
        into.font = FirstLoadedFont(module);
    }
}

// The kinds call this once a text block exists and the style is complete, as the layout reads
// both. The length is taken after WriteText, since a rewrite may change it.
void UITextElementBase::FinishKindRebuild(const UIElementDescription& description, const UIModule& module,
                                          uint64_t gameTimeDelta, float sx)
{
    WriteText(description, module, gameTimeDelta);
    // Set before the build: kind 1 takes its working style afresh at every rebuild.
    style.caretIndex = description.caretIndex;
    BuildTextMesh(module, text->GetLength(), sx);
}

void UITextElement::Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta)
{
    DovUIAnimation::AnimatorArray linked;
    float o = 1.0f, sx = 1.0f, sy = 1.0f;
    if (!BeginKindRebuild(description, module, gameTimeDelta, linked, o, sx, sy))
        return;

    TakeFirstStyle(description, module, style);
    if (styleFromInstance == 0)
    {
        // The first effect wins when both switches are on.
        if (description.firstEffectSwitch != 0)
        {
            style.effectMode = 2;
            style.secondColour = description.firstEffectColour;
        }
        else if (description.secondEffectSwitch != 0)
        {
            style.effectMode = 5;
            style.secondColour = description.secondEffectColour;
        }
        else
            style.effectMode = 0;
        style.size = description.textSize;
        style.colour = description.textColour;
    }
    colour = description.tintColour;

    // The scaled size is kept apart from style.size because an instance style survives between
    // rebuilds. Multiplying in place would compound: size 20 at scale 1.5 would be 30, then 45.
    effectiveSize = style.size * sy;
    colour = ScaleAlpha(colour, o);
    tintColour = DovUIAnimation::Colour(linked, style.colour);
    effectColour = style.secondColour;
    opacity = o;
    horizontalAlignment = HorizontalAlignmentOf(description.alignment);
    verticalAlignment = VerticalAlignmentOf(description.pivot);

    const uint32_t n = description.text != nullptr ? description.text->GetLength() : 0;
    const uint32_t wide = n > kMinimumCharacters ? n : kMinimumCharacters;
    const uint32_t needed = wide + kSpareCharacters;
    // The block is kept while its capacity lies between needed and twice needed, so small changes
    // of length do not reallocate. With needed at 100, capacities 100 to 200 stay.
    if (text != nullptr && (text->GetCapacity() < needed || text->GetCapacity() > 2 * needed))
        FreeTextBlock();
    if (text == nullptr && !MakeTextBlock(needed))
        return;
    FinishKindRebuild(description, module, gameTimeDelta, sx);
}

void UIHighlightTextElement::Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* context)
{
    UITextElementBase::Initialise(id, parameterWord, context);
    highlightStyle = UITextStyle{};
    normalStyle = UITextStyle{};
    highlightStyleId[0] = highlightStyleId[1] = 0;
    highlightFromInstance = 0;
}

// The normal style's font reference is not released here: style is a copy of normalStyle with the
// same font and fontId, so the base Release gives it back through styleId.
void UIHighlightTextElement::Release(UIModule& module)
{
    ReleaseStyleFont(module, highlightStyleId, highlightStyle);
    highlightStyle.font = nullptr;
    normalStyle.font = nullptr;
    UITextElementBase::Release(module);
}

// Writes size and the two text colours to out, and the element's own colour as well. Font, spacing
// and the other fields stay as the caller set them, which here means the normal style's. Going
// from size 20 to 24 at progress 0.25, the intro gives 21 and the outro, running from highlight to
// normal, gives 23.
void UIHighlightTextElement::BlendStyles(const UIElementDescription& description, const UITextStyle& normal,
                                         const UITextStyle& highlight, UITextStyle& out)
{
    const float t = GetTransitionProgress();
    const UITextStyle* from = &normal;
    const UITextStyle* to = &highlight;
    uint32_t fromColour = description.normalColour;
    uint32_t toColour = description.highlightColour;
    switch (transitionState)
    {
    case IntroHeld:
        out.size = highlight.size;
        out.colour = highlight.colour;
        out.secondColour = highlight.secondColour;
        colour = description.highlightColour;
        return;
    case IntroRunning:
        break;
    case OutroRunning:
        from = &highlight;
        to = &normal;
        fromColour = description.highlightColour;
        toColour = description.normalColour;
        break;
    // In the remaining states the normal look applies in full, without reading the progress.
    default:
        out.size = normal.size;
        out.colour = normal.colour;
        out.secondColour = normal.secondColour;
        colour = description.normalColour;
        return;
    }
    DovUI::LerpPackedColour(out.colour, from->colour, to->colour, t);
    DovUI::LerpPackedColour(out.secondColour, from->secondColour, to->secondColour, t);
    out.size = from->size + (to->size - from->size) * t;
    DovUI::LerpPackedColour(colour, fromColour, toColour, t);
}

void UIHighlightTextElement::Rebuild(const UIElementDescription& description, UIModule& module,
                                     uint64_t gameTimeDelta)
{
    DovUIAnimation::AnimatorArray linked;
    float o = 1.0f, sx = 1.0f, sy = 1.0f;
    if (!BeginKindRebuild(description, module, gameTimeDelta, linked, o, sx, sy))
        return;

    TakeFirstStyle(description, module, normalStyle);
    if (highlightStyle.font == nullptr)
    {
        highlightFromInstance = FillStyle(module, description.textStyles[1], highlightStyleId, highlightStyle) ? 1 : 0;
        if (highlightFromInstance == 0)
        {
            highlightStyle.Clear();
            // Borrowed without a reference; highlightStyleId stays 0, so Release does not give it
            // back.
            highlightStyle.font = normalStyle.font;
        }
    }
    const uint32_t effectColourOfDescription =
        description.firstEffectSwitch != 0 ? description.firstEffectColour : description.secondEffectColour;
    // Description values are copied at each rebuild, so changes to them show up; a style filled
    // from an instance is left as it was taken.
    if (styleFromInstance == 0)
    {
        normalStyle.colour = description.normalTextColour;
        normalStyle.secondColour = effectColourOfDescription;
        normalStyle.effectMode = 0;
        normalStyle.size = description.textSize;
    }
    if (highlightFromInstance == 0)
    {
        highlightStyle.colour = description.highlightTextColour;
        highlightStyle.secondColour = effectColourOfDescription;
        highlightStyle.effectMode = 0;
        highlightStyle.size = description.textSize;
    }

    // Starting from a fresh copy lets the scale and opacity below be multiplied in place without
    // building up over rebuilds.
    style = normalStyle;
    BlendStyles(description, normalStyle, highlightStyle, style);
    if (styleFromInstance == 0)
        style.effectMode = description.firstEffectSwitch != 0 ? 2u : description.secondEffectSwitch != 0 ? 5u : 0u;
    style.size *= sy;
    horizontalAlignment = HorizontalAlignmentOf(description.alignment);
    verticalAlignment = VerticalAlignmentOf(description.pivot);
    colour = ScaleAlpha(colour, o);
    // Opacity goes into the style colours before tintColour and effectColour are taken from them,
    // so both start from the faded alpha.
    style.colour = ScaleAlpha(style.colour, o);
    style.secondColour = ScaleAlpha(style.secondColour, o);
    effectiveSize = style.size;
    tintColour = DovUIAnimation::Colour(linked, style.colour);
    effectColour = style.secondColour;
    opacity = o;

    const uint32_t n = description.text != nullptr ? description.text->GetLength() : 0;
    const uint32_t wide = n > kMinimumCharacters ? n : kMinimumCharacters;
    // Grown when the text outgrows it, never shrunk.
    if (text != nullptr && text->GetCapacity() < n + 1)
        FreeTextBlock();
    // One character more than the text needs, for the terminator. If this fails, text stays null,
    // which RenderOverlay tests before drawing.
    if (text == nullptr && !MakeTextBlock(wide + 1))
        return;
    FinishKindRebuild(description, module, gameTimeDelta, sx);
}
