/*
 * Draws the picture-like overlay elements: images, transformed images, video and masks. Update and
 * Rebuild copy what a draw needs from the description into the element, and the render methods
 * read only that copy and the context. An element with a mesh goes through DrawMesh; an image or
 * video without one goes through DrawOverlayGeometry, which lays out triangles on the CPU and
 * submits them. Derived methods call the base first and then override its results, so that order
 * matters. The table at the end constructs elements in storage the caller supplies.
 */
#include "ui/runtime/elements/ui_image_elements.h"
#include "ui/runtime/elements/ui_road_map_element.h"
#include "ui/runtime/elements/ui_text_elements.h"
#include "ui/runtime/elements/ui_trigger_element.h"

#include <cmath>
#include <cstring>
#include <new>

#include "render/packets/draw_packets.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/animation/element_animator.h"
#include "ui/runtime/elements/ui_element_geometry.h"
#include "ui/runtime/ui_colour.h"
#include "ui/runtime/ui_module.h"
#include "ui/runtime/ui_render_context.h"

namespace
{
// Far past any layout: the clip of a linked draw before its masks cut it.
constexpr float kUnbounded = 1.0e9f;

// Declared early because DrawOverlayGeometry uses it. The unnamed namespace further down is the
// same one, so its definition matches.
KoMathVPU::Matrix44 IdentityMatrix();

// When Reserve gives no room the value is dropped without an error and the draw goes on.
void SetConstant(RenderContext& context, uint32_t id, const KoMathVPU::Vector4& v)
{
    if (uint8_t* p = context.constants.Reserve(id); p != nullptr)
        std::memcpy(p, &v, sizeof v);
}
} // namespace

void UIImageElement::Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta)
{
    UIOverlayElement::Rebuild(description, module, gameTimeDelta);
    // Without a material or a valid mesh reference the fields below keep their earlier values.
    if (materialId == 0 || !meshRef.IsValid())
        return;
    // The animators start from the colour the base Rebuild left, so this has to follow it.
    colour = DovUIAnimation::Colour(LinkedAnimators(description, anchor), colour);
    geometry = description.geometry;
    lineWidth = description.lineWidth;
}

void UIImageElement::RenderOverlay(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage)
{
    // The mesh wins; the described geometry only stands in when there is none.
    if (meshPrimitive != nullptr)
        DrawMesh(context, view, stage);
    else
        DrawGeometry(context, view, stage, nullptr);
}

void UIImageElement::RenderLinked(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage,
                                  UIElement* first, UIElement* second)
{
    if (meshPrimitive != nullptr)
    {
        UIOverlayElement::RenderLinked(context, view, stage, first, second);
        return;
    }
    // Starts wider than any layout, and each mask can only shrink it. Masks spanning x 0 to 100
    // and 40 to 200 leave 40 to 100; without masks nothing is cut.
    KoMathVPU::Vector4 clip = {-kUnbounded, -kUnbounded, kUnbounded, kUnbounded};
    // The render path check is what makes the cast below valid. Elements on other paths, like null
    // ones, do not cut.
    for (UIElement* e : {first, second})
        if (e != nullptr && e->GetRenderPath() == kOverlayPath)
        {
            KoMathVPU::Matrix44 placement;
            static_cast<const UIOverlayElement*>(e)->GetPlacement(placement);
            // A mask cuts by the upright rectangle around it, so a turned mask lets through more
            // than its own shape.
            clip = DovUI::Intersect(clip, DovUI::PlacedBounds(placement));
        }
    DrawGeometry(context, view, stage, &clip);
}

bool UIImageElement::DrawGeometry(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage,
                                  const KoMathVPU::Vector4* clip)
{
    return DrawOverlayGeometry(*this, geometry, lineWidth, context, view, stage, clip);
}

// A free function, so that images and videos can share it though neither derives from the other.
// False means nothing was submitted.
bool DrawOverlayGeometry(const UIOverlayElement& e, uint32_t geometry, float lineWidth, UIRenderContext& context,
                         const KoMathVPU::Matrix44& view, uint32_t stage, const KoMathVPU::Vector4* clip)
{
    // All of these are checked before any constant is written, so a skipped draw leaves the
    // context as it was.
    if (e.visible == 0 || e.materialId == 0 || geometry == UIElementDescription::kNoGeometry ||
        !context.IsBound() || context.geometryMaterial == nullptr)
        return false;
    KoMathVPU::Matrix44 placement;
    e.GetPlacement(placement);
    // Sized for the worst case, 32 x 3 x 5 = 480 vertices, so a clipped circle fits.
    UIQuadVertex vertices[DovUI::kMaxGeometryVertices];
    // The colour is the draw's tint, over white corners.
    const uint32_t count = DovUI::BuildElementGeometry(geometry, lineWidth, e.scale.x, e.scale.y, placement, clip,
                                                       UIOverlayElement::kOpaqueWhite, vertices,
                                                       DovUI::kMaxGeometryVertices);
    // A clip that removes everything ends here, before the constants are touched.
    if (count == 0)
        return false;
    RenderContext& rc = *context.context;
    KoMathVPU::Matrix44 identity = IdentityMatrix();
    KoMathVPU::Matrix44 transformed;
    e.TransformView(view, transformed);
    // The vertices are already in layout space. The element's placement here would move them a
    // second time, so the constant is the identity.
    rc.constants.SetMatrix(UIOverlayElement::kPlacementConstant, identity);
    rc.constants.SetMatrix(UIOverlayElement::kViewConstant, transformed);
    KoMathVPU::Vector4 c;
    DovUI::UnpackColour(e.secondColour, c);
    SetConstant(rc, UIOverlayElement::kSecondColourConstant, c);
    DovUI::UnpackColour(e.colour, c);
    SetConstant(rc, UIOverlayElement::kColourConstant, c);
    // The stage is marked before the triangles go in; a view without a list set skips the mark.
    if (RenderListSet* lists = context.view->ListSet(); lists != nullptr)
        lists->MarkUsed(stage);
    return context.SubmitTriangles(stage, context.geometryMaterial, vertices, count, e.technique);
}

void UIMaskElement::Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* context)
{
    UIOverlayElement::Initialise(id, parameterWord, context);
    // Set after the base's Initialise so that the base cannot undo it.
    resolvePending = 1;
}

void UIMaskElement::Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta)
{
    UIOverlayElement::Rebuild(description, module, gameTimeDelta);
    if (materialId == 0 || !meshRef.IsValid())
        return;
    // The offset goes on top of the position the base Rebuild leaves, and is skipped when there is
    // nothing to draw with.
    position.x += description.offset.x;
    position.y += description.offset.y;
    position.z += description.offset.z;
    position.w += description.offset.w;
}

namespace
{
KoMathVPU::Matrix44 IdentityMatrix()
{
    KoMathVPU::Matrix44 m = {};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
    return m;
}

// Compares bytes, not values: a -0.0 or a rounding error in one entry already makes a matrix count
// as not the identity.
bool IsIdentity(const KoMathVPU::Matrix44& m)
{
    const KoMathVPU::Matrix44 i = IdentityMatrix();
    return std::memcmp(&m, &i, sizeof m) == 0;
}

// The product is cut to a whole number and keeps its low eight bits: 128 x 0.5 gives 64, but 200 x
// 1.5 = 300 gives 44. Negative and NaN products give 0.
uint8_t ScaledAlpha(uint32_t colour, float factor)
{
    const float a = float(colour >> 24) * factor;
    return a > 0.0f ? uint8_t(int64_t(a) & 0xFF) : 0;
}

// The second texture's rectangle in its own space, and what the linked draw reads of it.
const KoMathVPU::Vector4 kSecondTextureRect = {-1.0f, 1.0f, 1.0f, -1.0f};
const KoMathVPU::Vector4 kBothFlags = {1.0f, 1.0f, 0.0f, 0.0f};
} // namespace

void UITransformedImageElement::Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* context)
{
    UIOverlayElement::Initialise(id, parameterWord, context);
    // Starts as an ordinary layout element with no second texture; Rebuild switches either on from
    // the description.
    placement = IdentityMatrix();
    height = 0.0f;
    usesPlacement = 0;
    secondTextureRef = VastrelInvalidReference;
    secondTextureBound = 0;
    secondTexture = nullptr;
}

void UITransformedImageElement::Rebuild(const UIElementDescription& description, UIModule& module,
                                        uint64_t gameTimeDelta)
{
    UIOverlayElement::Rebuild(description, module, gameTimeDelta);
    if (materialId == 0 || !meshRef.IsValid())
        return;
    // Gives the reference below something to bind to when the description has no animators; an
    // empty list can be shared by all elements.
    static const DovUIAnimation::AnimatorArray kNoAnimators;
    const DovUIAnimation::AnimatorArray& animators =
        description.animators != nullptr ? *description.animators : kNoAnimators;
    const float opacity = DovUIAnimation::Opacity(animators);
    // Starts from the description's colour, not the member, so opacity is not applied again on top
    // of the last rebuild's result.
    const uint32_t c = DovUIAnimation::Colour(animators, description.colour);
    // Only the alpha byte is replaced: 0x80112233 at a combined factor of 0.5 becomes 0x40112233.
    colour = (c & 0x00FFFFFFu) | uint32_t(ScaledAlpha(c, description.opacityFactor * opacity)) << 24;

    if (description.secondTextureSwitch == 1)
    {
        // The reference is taken once. An invalid one leaves the flag at 0, so the next rebuild
        // tries again; after a valid one, changes in the description are not read.
        if (secondTextureBound == 0)
        {
            VastrelReference r;
            std::memcpy(&r, description.secondTexture, sizeof r);
            if (r.IsValid())
            {
                secondTextureRef = r;
                secondTextureBound = 1;
            }
        }
        // Plain until the second texture resolves, so the element can draw before that texture is
        // there.
        technique = kPlainTechnique;
        const VastrelInstance* instance = secondTextureRef.container.Get();
        const KoRaster* second =
            instance != nullptr ? ResolveTexture(instance->GetReferenceField("TextureHandle", 0)) : nullptr;
        secondTexture = second;
        if (second != nullptr)
            technique = kMaskedTechnique;
    }
    placement = description.placement;
    height = description.placementHeight;
    // An identity placement means the element lies in the layout and takes the offset. Any other
    // matrix replaces the view, and the offset is left out.
    if (IsIdentity(placement))
    {
        usesPlacement = 0;
        position.x += description.offset.x;
        position.y += description.offset.y;
        position.z += description.offset.z;
        position.w += description.offset.w;
    }
    else
        usesPlacement = 1;
    // Comes last, so it wins over the texture found by the base. The description stores it as an
    // integer address, 0 for none.
    if (description.textureOverride != 0)
        texture = reinterpret_cast<const KoRaster*>(uintptr_t(description.textureOverride));
}

// A placed element is centred on its origin: row 3 subtracts half of rows 0 and 1, so (0.5, 0.5)
// lands on zero and the turn is about the middle. Unturned at 4 x 2, the corners are at x -2 and
// 2, y -1 and 1.
void UITransformedImageElement::GetLocalMatrix(KoMathVPU::Matrix44& out) const
{
    if (usesPlacement == 0)
    {
        UIOverlayElement::GetLocalMatrix(out);
        return;
    }
    const float sx = scale.x;
    const float sy = scale.y;
    const float c = std::cos(rotation);
    const float s = std::sin(rotation);
    out.rows[0] = {sx * c, sx * s, 0.0f, 0.0f};
    out.rows[1] = {-sy * s, sy * c, 0.0f, 0.0f};
    out.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    out.rows[3] = {-0.5f * sx * c + 0.5f * sy * s, -0.5f * sx * s - 0.5f * sy * c, 0.0f, 0.0f};
}

void UITransformedImageElement::GetWorldMatrix(KoMathVPU::Matrix44& out) const
{
    if (usesPlacement == 0)
    {
        UIOverlayElement::GetWorldMatrix(out);
        return;
    }
    // x stays, y goes to -z: the element lies flat, facing up.
    out = {};
    out.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    out.rows[1] = {0.0f, 0.0f, -1.0f, 0.0f};
    out.rows[2] = {0.0f, 1.0f, 0.0f, 0.0f};
    // The layout's y becomes depth, and the separate height becomes y: position (3, 5) at height 2
    // puts the origin at (3, 2, 5), and a local y of 1 gives z = 4.
    out.rows[3] = {position.x, height, position.y, 1.0f};
}

void UITransformedImageElement::TransformView(const KoMathVPU::Matrix44& view, KoMathVPU::Matrix44& out) const
{
    // A placed element ignores the caller's view entirely.
    out = usesPlacement != 0 ? placement : view;
}

uint32_t UITransformedImageElement::StageFor(uint32_t stage) const
{
    if (usesPlacement != 0 || layer == 4 || layer == 6)
        return stage;
    // Stages 25 and 22 move on by one; other stages pass through. Placed elements and layers 4 and
    // 6 keep the stage they were given.
    return stage == 25 ? 26 : (stage == 22 ? 23 : stage);
}

void UITransformedImageElement::RenderOverlay(UIRenderContext& context, const KoMathVPU::Matrix44& view,
                                              uint32_t stage)
{
    if (GetTexture() == nullptr)
        return;
    // Decided once, so that the constants set before the draw are reset after it under the same
    // condition.
    const bool masked = secondTexture != nullptr && context.IsBound();
    if (masked)
    {
        KoMathVPU::Matrix44 local;
        GetLocalMatrix(local);
        // The linked draw's constants are used with only the second texture; the two null
        // arguments leave out the rest.
        SetLinkedConstants(*context.context, kBothFlags, kSecondTextureRect, secondTexture, nullptr, nullptr, local);
    }
    DrawMesh(context, view, StageFor(stage));
    // Without the reset, the next draw would still see this element's second texture and flags.
    if (masked)
        ResetLinkedConstants(*context.context);
}

void UITransformedImageElement::Release(UIModule& module)
{
    // The element's own reference goes before the base releases the rest.
    secondTextureRef = VastrelInvalidReference;
    secondTexture = nullptr;
    UIOverlayElement::Release(module);
}

void UIVideoElement::Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* context)
{
    UITransformedImageElement::Initialise(id, parameterWord, context);
    // Null until the first Update, and until then the element has no texture and draws nothing.
    player = nullptr;
}

void UIVideoElement::Update(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta)
{
    UITransformedImageElement::Update(description, module, gameTimeDelta);
    // Points into the module and is not owned, so the module must outlive the element's draws.
    player = &module.movie;
    // The fallback material: the one the movie's planes draw with.
    if (materialId == 10240)
        technique = kVideoTechnique;
}

// The first plane stands for the whole frame. Null while the element is hidden or the player has
// no frame.
const KoRaster* UIVideoElement::GetTexture() const
{
    KoRaster* planes[3];
    if (visible == 0 || player == nullptr || !player->GetCurrentFrame(planes))
        return nullptr;
    return planes[0];
}

void UIVideoElement::Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta)
{
    UITransformedImageElement::Rebuild(description, module, gameTimeDelta);
    if (materialId == 0 || !meshRef.IsValid())
        return;
    // Read only by a draw without a mesh.
    geometry = description.geometry;
}

void UIVideoElement::RenderOverlay(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage)
{
    KoRaster* planes[3];
    if (visible == 0 || player == nullptr || !player->GetCurrentFrame(planes) || planes[0] == nullptr)
        return;
    // A frame with only a first plane leaves the other two samplers alone. The second and third
    // planes are bound together.
    if (planes[1] != nullptr && context.IsBound())
    {
        context.context->samplers.SetBinding(kSecondPlaneSampler, nullptr, planes[1]);
        context.context->samplers.SetBinding(kThirdPlaneSampler, nullptr, planes[2]);
    }
    if (meshPrimitive != nullptr)
    {
        // Uses the given stage as it is and sets no second texture, unlike the class it derives
        // from.
        DrawMesh(context, view, stage);
        return;
    }
    // Without a mesh of its own the frame fills the geometry its description lays out, its
    // first plane where the mesh draw binds the texture.
    if (context.IsBound())
        context.context->samplers.SetBinding(kTextureSampler, nullptr, planes[0]);
    DrawOverlayGeometry(*this, geometry, 1.0f, context, view, stage, nullptr);
}

namespace
{
// Builds the element in the caller's storage, which must be large enough and aligned for T. The
// memory stays the caller's, so the element must not be deleted.
template <class T> UIElement* Construct(void* storage)
{
    return new (storage) T();
}
} // namespace

// Each size belongs to the type its constructor builds, and storage is only big enough if the two
// stay paired. Position is the key: moving an entry would make the same index build another type.
const UIElementFactory kUIElementFactories[8] = {
    {sizeof(UITextElement), Construct<UITextElement>},
    {sizeof(UIHighlightTextElement), Construct<UIHighlightTextElement>},
    {sizeof(UIImageElement), Construct<UIImageElement>},
    {sizeof(UITransformedImageElement), Construct<UITransformedImageElement>},
    {sizeof(UIRoadMapElement), Construct<UIRoadMapElement>},
    {sizeof(UITriggerElement), Construct<UITriggerElement>},
    {sizeof(UIVideoElement), Construct<UIVideoElement>},
    {sizeof(UIMaskElement), Construct<UIMaskElement>},
};
