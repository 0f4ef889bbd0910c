#pragma once
// The image (kind 2), which draws its mesh with the animators' colour; the mask (kind 7), which
// never draws: it resolves once even while hidden and lends its texture and rectangle to the
// elements linked to it; the transformed image (kind 3) and the video (kind 6).
#include <cstdint>

#include "ui/runtime/elements/ui_overlay_element.h"

class MovieController;

class UIImageElement final : public UIOverlayElement
{
public:
    static constexpr uint32_t kKind = 2;

    uint32_t GetKind() const override { return kKind; }
    void Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta) override;
    // Its mesh; without one, the geometry its description names.
    void RenderOverlay(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage) override;
    // With a mesh, the linked draw; the geometry is cut to the rectangles of the masks linked
    // instead (both, when there are two).
    void RenderLinked(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage, UIElement* first,
                      UIElement* second) override;
    // The geometry in the generic material, placed on the layout and cut to `clip` when given;
    // false when there is nothing to draw or nothing is bound.
    bool DrawGeometry(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage,
                      const KoMathVPU::Vector4* clip);

    uint32_t geometry = 0;
    float lineWidth = 1.0f;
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

// The transformed image (kind 3): an image that either draws in screen space at its
// description's offset, or, given a placement matrix, lies flat in the x-z plane at the
// description's height, seen through that matrix; with a second texture it draws masked by it
// (technique 11).
class UITransformedImageElement : public UIOverlayElement
{
public:
    static constexpr uint32_t kKind = 3;
    static constexpr uint32_t kMaskedTechnique = 11;

    void Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* allocatorContext) override;
    uint32_t GetKind() const override { return kKind; }
    void Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta) override;
    // Centred on its position before it turns when it has a placement.
    void GetLocalMatrix(KoMathVPU::Matrix44& out) const override;
    // With a placement: turned -90 degrees about x and moved to (x, height, y).
    void GetWorldMatrix(KoMathVPU::Matrix44& out) const override;
    void TransformView(const KoMathVPU::Matrix44& view, KoMathVPU::Matrix44& out) const override;
    void RenderOverlay(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage) override;
    void Release(UIModule& module) override;
    // The stage a draw goes to: without a placement, layers other than 4 and 6 move 25 to 26 and
    // 22 to 23.
    uint32_t StageFor(uint32_t stage) const;

    VastrelReference secondTextureRef = VastrelInvalidReference;
    uint32_t secondTextureBound = 0;
    const KoRaster* secondTexture = nullptr;
    KoMathVPU::Matrix44 placement = {};
    float height = 0.0f;
    uint32_t usesPlacement = 0;
};

// The video (kind 6): a transformed image showing the movie's current frame, its planes in
// samplers 3, 6 and 7; over the fallback material it draws with technique 12.
class UIVideoElement final : public UITransformedImageElement
{
public:
    static constexpr uint32_t kKind = 6;
    static constexpr uint32_t kVideoTechnique = 12;
    static constexpr uint32_t kSecondPlaneSampler = 6;
    static constexpr uint32_t kThirdPlaneSampler = 7;

    void Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* allocatorContext) override;
    uint32_t GetKind() const override { return kKind; }
    void Update(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta) override;
    // Keeps the geometry its description lays out for a video without a mesh of its own.
    void Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta) override;
    // Null while hidden or without a frame: the first plane of the movie's current frame.
    const KoRaster* GetTexture() const override;
    // Its mesh; without one, the geometry its description names, the frame's planes bound alike.
    void RenderOverlay(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage) override;

    const MovieController* player = nullptr;
    uint32_t geometry = 0;
};

// An overlay element's geometry (a box, frame or circle of the line width) laid out in its
// rectangle in the generic material at its technique, cut to `clip` when given; false when there
// is nothing to draw or nothing is bound.
bool DrawOverlayGeometry(const UIOverlayElement& element, uint32_t geometry, float lineWidth,
                         UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage,
                         const KoMathVPU::Vector4* clip);

// The element classes by kind: 0 text, 1 highlight text, 2 image, 3 transformed image, 4 road
// map, 5 trigger, 6 video, 7 mask.
extern const UIElementFactory kUIElementFactories[8];
