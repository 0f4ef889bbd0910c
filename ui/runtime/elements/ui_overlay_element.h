#pragma once
// What every overlay element shares: a textured mesh of a data instance drawn over the screen
// (render path 1) with its placement matrix built from its size, angle, pivot and position, and
// the linked draw against two mask elements, whose textures and rectangles it reads. The kinds
// (image, transformed image, video, mask, text) build on it.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/vastrel_definition.h"
#include "ui/pages/ui_material.h"
#include "ui/runtime/animation/element_animator.h"
#include "ui/runtime/ui_element.h"

struct KoRaster;
struct RenderContext;
struct RenderPrimitive;

// Constants 90 to 96 from the material's parameters of the technique: every listed constant
// from its defaults, then the blocks of that technique (null entries skipped) over the
// components they name; each listed constant is written once.
void WriteMaterialParameters(RenderContext& context, const UIMaterial* material, uint32_t technique,
                             const UIShaderParameterBlock* const* blocks, uint32_t blockCount);

class UIOverlayElement : public UIElement
{
public:
    static constexpr uint32_t kPlainTechnique = 10;
    static constexpr uint32_t kMaskedTechnique = 11;
    static constexpr uint32_t kOpaqueWhite = 0xffffffffu;
    static constexpr int32_t kNoSlot = 0x7fffffff;
    // The linked draw's constants: flags, then rectangle, unit rectangle and inverse size of
    // element a (91 to 93) and of element b (94 to 96), and the mask's placement (98).
    static constexpr uint32_t kLinkFlagsConstant = 90;
    static constexpr uint32_t kFirstLinkConstant = 91;
    static constexpr uint32_t kSecondLinkConstant = 94;
    static constexpr uint32_t kLinkPlacementConstant = 98;
    static constexpr uint32_t kFirstLinkSampler = 4;
    static constexpr uint32_t kSecondLinkSampler = 5;
    // The mesh draw's: placement (L x W), view, the two colours, the texture.
    static constexpr uint32_t kPlacementConstant = 0;
    static constexpr uint32_t kViewConstant = 10;
    static constexpr uint32_t kSecondColourConstant = 87;
    static constexpr uint32_t kColourConstant = 88;
    static constexpr uint32_t kTextureSampler = 3;
    static constexpr uint32_t kFirstParameterConstant = 90;
    static constexpr uint32_t kParameterConstants = 7;
    static constexpr uint32_t kMaxParameterBlocks = 8;

    // The base defaults, then the overlay's: colour opaque white, technique 10, pivot 0, no
    // linked elements, nothing bound or resolved.
    void Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* allocatorContext) override;
    uint32_t GetRenderPath() const override { return kOverlayPath; }
    virtual uint32_t GetKind() const = 0;
    // The same kind, and the description's data instance is the one bound.
    bool Matches(const UIElementDescription& description) const override;
    // The base update; the data instance bound once; then, while visible (or a resolution is
    // pending), the material, mesh and texture resolved and the rebuild from the description.
    void Update(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta) override;
    // Size, angle, position, colour, pivot, the animators' sounds, the parameter blocks and the
    // linked slots from the description and its animators, while material and mesh are set.
    virtual void Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta);
    void RenderScene(UIRenderContext&, const UISceneMaterials&, uint32_t) override {}
    void GetViewMatrix(KoMathVPU::Matrix44& out) const override;
    // Nothing unless this element is visible and element a has a texture; then the linked
    // constants and samplers, the element's own draw and the reset of the flags and samplers.
    void RenderLinked(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage, UIElement* first,
                      UIElement* second) override;

    // The texture the element draws with (null: the renderer's default).
    virtual const KoRaster* GetTexture() const { return texture; }
    // Identity without an anchor, else the anchor's two matrices multiplied.
    virtual void GetWorldMatrix(KoMathVPU::Matrix44& out) const;
    // The view the element draws with: the one it is given.
    virtual void TransformView(const KoMathVPU::Matrix44& view, KoMathVPU::Matrix44& out) const { out = view; }
    // Size and angle about the pivot of the 3 x 3 grid, then the position; the fourth column is
    // left for MakeAffineMatrix44.
    virtual void GetLocalMatrix(KoMathVPU::Matrix44& out) const;
    // The rectangle the local matrix covers: (min x, min y, max x, max y).
    KoMathVPU::Vector4 GetRect() const;
    // The local matrix, then the world matrix: the unit square's placement on the layout.
    void GetPlacement(KoMathVPU::Matrix44& out) const;
    // The base release, then what the overlay holds: its texture, mesh, links and parameter
    // blocks (the material id is kept).
    void Release(UIModule& module) override;

    // The mesh with the UI material into the stage: texture, placement, view, material
    // parameters and colours, then the primitive with the element's technique. False when the
    // element is invisible, has no material or mesh, the mesh draws nothing or nothing is bound.
    bool DrawMesh(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage);
    // One 32-byte block per record of the description (at most eight), added or freed until the
    // counts match, each overwritten from its record. A block the heap cannot give stays null.
    void FollowParameterRecords(const UIShaderParameterRecord* records, uint32_t count);
    // The enabled block of a constant tag, or null.
    UIShaderParameterBlock* FindParameterBlock(uint8_t tag) const;
    // A new block at the end of the list; null when eight are held or the heap refuses (nothing
    // is added then).
    UIShaderParameterBlock* AddParameterBlock();

    uint8_t visible = 0;
    uint32_t secondColour = 0;
    uint32_t colour = kOpaqueWhite;
    float rotation = 0.0f;
    const KoRaster* texture = nullptr;
    uint32_t materialId = 0;
    uint32_t technique = kPlainTechnique;
    uint32_t pivotIndex = 0;
    uint8_t bound = 0;
    uint8_t resolvePending = 0;
    const UIMaterial* material = nullptr;
    const RenderPrimitive* meshPrimitive = nullptr;
    UIShaderParameterBlock* parameterBlocks[kMaxParameterBlocks] = {};
    uint32_t parameterBlockCount = 0;
    // The description's second and third textures (references to texture handles), drawn in
    // samplers 4 and 5.
    static constexpr uint32_t kMaxExtraTextures = 2;
    VastrelReference extraTextures[kMaxExtraTextures] = {VastrelInvalidReference, VastrelInvalidReference};
    uint32_t extraTextureCount = 0;
    // Where the parameter blocks come from; kept apart from the base's, which its release clears.
    UIAllocationPoolRecord* parameterContext = nullptr;
    VastrelReference instanceRef = VastrelInvalidReference;
    VastrelReference meshRef = VastrelInvalidReference;
    VastrelReference textureRef = VastrelInvalidReference;

protected:
    // The description's animators with the anchor's parent link: the parent element's animators
    // the anchor names, else the array's own.
    static DovUIAnimation::AnimatorArray LinkedAnimators(const UIElementDescription& description,
                                                         const UIAnchor* anchor);
    // RenderLinked past its check of this element and element a: the linked set-up, the draw and
    // the reset. a is an overlay element.
    void RenderLinkedWith(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage,
                          UIOverlayElement* a, UIOverlayElement* b);
    // The linked set-up of RenderLinked: flags, both elements' rectangles and textures and the
    // placement constant. b is null when it has no texture.
    static void SetLinkedConstants(RenderContext& context, const KoMathVPU::Vector4& flags,
                                   const KoMathVPU::Vector4& rectA, const KoRaster* textureA,
                                   const KoMathVPU::Vector4* rectB, const KoRaster* textureB,
                                   const KoMathVPU::Matrix44& placement);
    static void ResetLinkedConstants(RenderContext& context);
    // The raster a "TextureHandle" reference names, or null.
    static const KoRaster* ResolveTexture(const VastrelReference& handle);

private:
    void FreeParameterBlock(uint32_t index);
    // "MaterialRef" (with the fallback material), "Meshes" and "TextureHandle" of the instance,
    // or only the texture again once material and mesh are known.
    void Resolve(UIModule& module);
    void ForgetResources();
    uint32_t InstanceWord() const;
};
