#pragma once
// The image (kind 2), which draws its mesh with the animators' colour, and the mask (kind 7),
// which never draws: it resolves once even while hidden and lends its texture and rectangle to
// the elements linked to it.
#include <cstdint>

#include "ui/runtime/elements/ui_overlay_element.h"

class UIImageElement final : public UIOverlayElement
{
public:
    static constexpr uint32_t kKind = 2;

    uint32_t GetKind() const override { return kKind; }
    void Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta) override;
    void RenderOverlay(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage) override
    {
        DrawMesh(context, view, stage);
    }
};

class UIMaskElement final : public UIOverlayElement
{
public:
    static constexpr uint32_t kKind = 7;

    void Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* allocatorContext) override;
    uint32_t GetKind() const override { return kKind; }
    void Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta) override;
    void RenderOverlay(UIRenderContext&, const KoMathVPU::Matrix44&, uint32_t) override {}
    void RenderLinked(UIRenderContext&, const KoMathVPU::Matrix44&, uint32_t, UIElement*, UIElement*) override {}
};

// The element classes by kind: the image and the mask; the other kinds keep their least
// versions until their classes land.
extern const UIElementFactory kUIElementFactories[8];
