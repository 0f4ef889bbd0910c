#pragma once
// Text elements: a line or block of wide text of the page drawn as a glyph mesh. Kind 0 has one
// style; kind 1 keeps a normal and a highlight style and blends between them while its
// description is selected or deselected. The text comes from the description, is rewritten by
// its animators' text effects, and is laid out again only when its CRC, length, angle or style
// changes; up to 256 built meshes are kept in the glyph mesh pool.
#include <cstdint>

#include "core/math/vector.h"
#include "ui/pages/ui_text_style.h"
#include "ui/runtime/elements/ui_overlay_element.h"
#include "ui/runtime/elements/ui_string_renderer.h"

class FixedWideString;
struct GlyphMeshRecord;

class UITextElementBase : public UIOverlayElement
{
public:
    // Laid-out text wraps here when the element does not wrap at its width.
    static constexpr float kUnwrappedWidth = 3840.0f;
    // The UI material whose masked technique draws text with technique 12.
    static constexpr uint32_t kMaskedTextMaterial = 249197;
    static constexpr uint32_t kMaskedTextTechnique = 12;
    static constexpr uint32_t kGlowEffectMode = 5;
    static constexpr uint32_t kGlowTechnique = 12;

    void Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* allocatorContext) override;
    // The overlay rebuild, then the glyph mesh (unless a kind builds its own).
    void Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta) override;
    // The style's font back when it came from a style instance, the pooled mesh freed, then the
    // overlay release (the text block goes with the element's blocks).
    void Release(UIModule& module) override;
    // The pool was reset: the record and the cache are forgotten, so the next build allocates.
    void OnArenaCompacted() override;
    // The glyphs at the anchor point the alignment and pivot column give: the pooled mesh, or
    // the text laid out and drawn at once.
    void RenderOverlay(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage) override;
    // The linked set-up with the text box's placement, the text draw and the reset.
    void RenderLinked(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage, UIElement* first,
                      UIElement* second) override;

    // The string renderer: lays the text out when its CRC, length, rotation or style changed,
    // into the element's pool record or a working buffer. Nothing without the frame flag, a
    // visible element, text, material, mesh and a loaded font.
    void BuildTextMesh(const UIModule& module, uint32_t minimumGlyphs, float scale);
    // The style BuildTextMesh lays the text out with.
    UIStringStyle MakeStringStyle(float scale) const;
    // The anchor point of the text: the position moved by the alignment and the pivot column.
    KoMathVPU::Vector4 AnchorPoint() const;

    FixedWideString* text = nullptr;
    UITextStyle style;
    float effectiveSize = 0.0f;
    uint32_t tintColour = 0;
    uint32_t effectColour = 0;
    float opacity = 1.0f;
    uint32_t styleId[2] = {};
    uint32_t horizontalAlignment = 0;
    uint32_t verticalAlignment = 0;
    uint8_t wrap = 0;
    uint8_t secondFlag = 0;
    // The style came from its instance (not from the description).
    uint8_t styleFromInstance = 0;
    // The string renderer's cache.
    uint32_t meshInfo[4] = {};
    KoMathVPU::Vector4 caretRect = {0.0f, 0.0f, 0.0f, 0.0f};
    GlyphMeshRecord* poolRecord = nullptr;
    uint8_t hasPoolRecord = 0;
    UIStringStyle cachedStyle;
    uint32_t cachedTextHash = 0;
    uint32_t cachedLength = 0;
    float cachedRotation = 0.0f;
    uint8_t skipBaseBuild = 0;

protected:
    // Step 4 of the kinds' rebuild for one style: filled from its instance (the font requested)
    // or false when the description names none.
    static bool FillStyle(UIModule& module, const uint32_t instance[2], uint32_t (&id)[2], UITextStyle& out);
    // The UI module's first loaded font, or null while none has loaded.
    static const DovResource::THandle* FirstLoadedFont(const UIModule& module);
    // The kinds' rebuild: the overlay rebuild without the base build, then the animators (with
    // the anchor's parent link), their opacity and scale; false without material or mesh.
    bool BeginKindRebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta,
                          DovUIAnimation::AnimatorArray& linked, float& o, float& sx, float& sy);
    // Until the element has a font: the switches, and the first style from its instance, else
    // cleared with the first loaded font.
    void TakeFirstStyle(const UIElementDescription& description, UIModule& module, UITextStyle& into);
    // The text into the block, the caret, then the glyph mesh.
    void FinishKindRebuild(const UIElementDescription& description, const UIModule& module, uint64_t gameTimeDelta,
                           float sx);
    // The description's text through the animators' text effects into the block, else copied.
    void WriteText(const UIElementDescription& description, const UIModule& module, uint64_t gameTimeDelta);
    // The block freed, and a new one of `capacity` characters made; false when the heap refuses.
    bool MakeTextBlock(uint32_t capacity);
    void FreeTextBlock();
    void ForgetCache();
    void ReleaseStyleFont(UIModule& module, uint32_t (&id)[2], const UITextStyle& owner);
    static uint32_t VerticalAlignmentOf(uint32_t pivot);
    static uint32_t HorizontalAlignmentOf(uint32_t code);
};

class UITextElement final : public UITextElementBase
{
public:
    static constexpr uint32_t kMinimumCharacters = 16;
    static constexpr uint32_t kSpareCharacters = 8;

    uint32_t GetKind() const override { return 0; }
    void Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta) override;
};

class UIHighlightTextElement final : public UITextElementBase
{
public:
    static constexpr uint32_t kMinimumCharacters = 16;

    uint32_t GetKind() const override { return 1; }
    void Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* allocatorContext) override;
    void Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta) override;
    // The highlight style's font back first, then the base release.
    void Release(UIModule& module) override;
    // Size and both colours by the transition: the normal style at rest, the highlight style
    // held, blended by the progress on the way in and on the way out; the element colour alike
    // from the description's normal and highlight colours.
    void BlendStyles(const UIElementDescription& description, const UITextStyle& normal, const UITextStyle& highlight,
                     UITextStyle& out);

    UITextStyle highlightStyle;
    UITextStyle normalStyle;
    uint32_t highlightStyleId[2] = {};
    uint8_t highlightFromInstance = 0;
};
