/*
 * Keeps an overlay element in step with its page description and submits its textured mesh to a
 * render stage. Update binds a data instance, resolves material, mesh and texture from it, and
 * Rebuild then turns the description and its animators into scale, rotation, position, colour and
 * parameter blocks. The drawing methods read that stored state: GetPlacement joins the element's
 * own matrix to the anchor's, and DrawMesh writes constants and samplers before the submit. A
 * linked draw wraps RenderOverlay between setting the mask constants and clearing them. Initialise
 * has to come first, since it stores the pool record that parameter blocks come from.
 */
#include "ui/runtime/elements/ui_overlay_element.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/math/vpu.h"
#include "core/memory/memory_heap.h"
#include "render/packets/draw_packets.h"
#include "render/resources/render_records.h"
#include "ui/pages/ui_compacting_arena.h"
#include "ui/pages/ui_anchor.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/animation/element_animator.h"
#include "ui/runtime/ui_module.h"
#include "ui/runtime/page_post_fx_block.h"
#include "ui/runtime/ui_colour.h"
#include "ui/runtime/ui_render_context.h"

namespace
{
KoMathVPU::Matrix44 Identity()
{
    KoMathVPU::Matrix44 m = {};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
    return m;
}

// When Reserve gives no room the write is dropped and the caller is not told, so a draw can go on
// without this value.
void SetVector(RenderContext& context, uint32_t id, const KoMathVPU::Vector4& v)
{
    if (uint8_t* p = context.constants.Reserve(id); p != nullptr)
        std::memcpy(p, &v, sizeof v);
}

// The inverse of a rectangle's width and height; a rectangle of no width or height gives 0 there.
KoMathVPU::Vector4 InverseSize(const KoMathVPU::Vector4& r)
{
    // The rectangle (200, 30, 400, 130) is 200 wide and 100 high, which gives (0.005, 0.01, 0, 0).
    const float w = r.z - r.x;
    const float h = r.w - r.y;
    return {w != 0.0f ? 1.0f / w : 0.0f, h != 0.0f ? 1.0f / h : 0.0f, 0.0f, 0.0f};
}

const KoMathVPU::Vector4 kUnitRect = {0.0f, 0.0f, 1.0f, 1.0f};
const KoMathVPU::Vector4 kZero = {0.0f, 0.0f, 0.0f, 0.0f};
} // namespace

// The block count is set to zero without freeing anything, so an element that is used again has to
// pass through Release first, or the blocks it held are never returned to the heap.
void UIOverlayElement::Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* context)
{
    UIElement::Initialise(id, parameterWord, context);
    visible = 0;
    secondColour = 0;
    colour = kOpaqueWhite;
    rotation = 0.0f;
    texture = nullptr;
    materialId = 0;
    technique = kPlainTechnique;
    pivotIndex = 0;
    linkedSlots[0] = linkedSlots[1] = kNoSlot;
    bound = 0;
    resolvePending = 0;
    instanceRef = VastrelInvalidReference;
    meshRef = VastrelInvalidReference;
    textureRef = VastrelInvalidReference;
    material = nullptr;
    meshPrimitive = nullptr;
    parameterBlockCount = 0;
    parameterContext = context;
    extraTextures[0] = extraTextures[1] = VastrelInvalidReference;
    extraTextureCount = 0;
}

void UIOverlayElement::GetViewMatrix(KoMathVPU::Matrix44& out) const
{
    out = Identity();
}

void UIOverlayElement::GetWorldMatrix(KoMathVPU::Matrix44& out) const
{
    if (anchor == nullptr)
    {
        out = Identity();
        return;
    }
    KoMathVPU::Matrix44 a, b;
    anchor->GetParentMatrix(a);
    anchor->GetLocalMatrix(b);
    ko::math::vpu::Matrix44AffineMultiply(out, a, b);
}

// Scales the unit square, turns it by rotation, then moves it. Row 3 takes away p.x times row 0
// and p.y times row 1 before adding position, so the pivot point lands on position whatever the
// angle is.
void UIOverlayElement::GetLocalMatrix(KoMathVPU::Matrix44& out) const
{
    KoMathVPU::Vector4 p;
    DovUI::AnchorPivot(p, pivotIndex);
    const float sx = scale.x;
    const float sy = scale.y;
    const float c = std::cos(rotation);
    const float s = std::sin(rotation);
    out.rows[0] = {sx * c, sx * s, 0.0f, 0.0f};
    out.rows[1] = {-sy * s, sy * c, 0.0f, 0.0f};
    out.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    // With scale 200 by 100, rotation 0, a pivot of (0.5, 0.5) and position (300, 80), the offset
    // is (-100 + 300, -50 + 80) = (200, 30). The last component stays 0 here, so callers that
    // multiply this matrix complete it first.
    out.rows[3] = {-p.x * sx * c + p.y * sy * s + position.x, -p.x * sx * s - p.y * sy * c + position.y, 0.0f, 0.0f};
}

// The corner comes from row 3 and the size from the diagonal terms, which equal scale.x and
// scale.y when rotation is 0. A 200 by 100 element with its corner at (200, 30) gives (200, 30,
// 400, 130). GetLocalMatrix is virtual, so a kind that overrides it changes this rectangle too.
KoMathVPU::Vector4 UIOverlayElement::GetRect() const
{
    KoMathVPU::Matrix44 m;
    GetLocalMatrix(m);
    return {m.rows[3].x, m.rows[3].y, m.rows[3].x + m.rows[0].x, m.rows[3].y + m.rows[1].y};
}

void UIOverlayElement::SetLinkedConstants(RenderContext& context, const KoMathVPU::Vector4& flags,
                                          const KoMathVPU::Vector4& rectA, const KoRaster* textureA,
                                          const KoMathVPU::Vector4* rectB, const KoRaster* textureB,
                                          const KoMathVPU::Matrix44& placement)
{
    SetVector(context, kLinkFlagsConstant, flags);
    SetVector(context, kFirstLinkConstant, rectA);
    SetVector(context, kFirstLinkConstant + 1, kUnitRect);
    SetVector(context, kFirstLinkConstant + 2, InverseSize(rectA));
    context.samplers.SetBinding(kFirstLinkSampler, nullptr, textureA);
    if (rectB != nullptr)
    {
        SetVector(context, kSecondLinkConstant, *rectB);
        SetVector(context, kSecondLinkConstant + 1, kUnitRect);
        SetVector(context, kSecondLinkConstant + 2, InverseSize(*rectB));
        context.samplers.SetBinding(kSecondLinkSampler, nullptr, textureB);
    }
    else
    {
        // Zeroes constants 94 to 96, so that the rectangle of a second mask from an earlier linked
        // draw is not left in them.
        for (uint32_t id = kSecondLinkConstant; id < kSecondLinkConstant + 3; ++id)
            SetVector(context, id, kZero);
        context.samplers.SetBinding(kSecondLinkSampler, nullptr, nullptr);
    }
    KoMathVPU::Matrix44 affine;
    MakeAffineMatrix44(affine, placement);
    context.constants.SetMatrix(kLinkPlacementConstant, affine);
}

// Constants 91 to 96 and 98 keep their last values. The flags go back to zero, and the next linked
// set-up writes the others again before its own draw.
void UIOverlayElement::ResetLinkedConstants(RenderContext& context)
{
    SetVector(context, kLinkFlagsConstant, kZero);
    context.samplers.SetBinding(kFirstLinkSampler, nullptr, nullptr);
    context.samplers.SetBinding(kSecondLinkSampler, nullptr, nullptr);
}

void UIOverlayElement::RenderLinked(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage,
                                    UIElement* first, UIElement* second)
{
    // Linked slots name overlay elements (masks); anything else has no texture to lend.
    auto* a = first != nullptr && first->GetRenderPath() == kOverlayPath ? static_cast<UIOverlayElement*>(first)
                                                                        : nullptr;
    auto* b = second != nullptr && second->GetRenderPath() == kOverlayPath ? static_cast<UIOverlayElement*>(second)
                                                                          : nullptr;
    // The visibility of a is not tested here: a hidden mask with a texture still leads to a draw,
    // with its flag at 0. Without a texture on a, nothing is drawn at all.
    if (visible == 0 || a == nullptr || a->GetTexture() == nullptr)
        return;
    RenderLinkedWith(context, view, stage, a, b);
}

void UIOverlayElement::RenderLinkedWith(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage,
                                        UIOverlayElement* a, UIOverlayElement* b)
{
    // Without a bound context there is nothing to write constants into, so the element goes
    // straight to its own draw and the set-up and reset are both skipped.
    if (!context.IsBound())
    {
        RenderOverlay(context, view, stage);
        return;
    }
    // Being drawn and being textured are kept apart for b. A hidden b with a texture has flag 0,
    // yet its rectangle and texture are still sent; a b without a texture has flag 0 and zeroed
    // constants.
    const bool bDrawn = b != nullptr && b->GetTexture() != nullptr && b->visible != 0;
    const KoMathVPU::Vector4 flags = {a->visible != 0 ? 1.0f : 0.0f, bDrawn ? 1.0f : 0.0f, 0.0f, 0.0f};
    const bool bTextured = b != nullptr && b->GetTexture() != nullptr;
    const KoMathVPU::Vector4 rectA = a->GetRect();
    const KoMathVPU::Vector4 rectB = bTextured ? b->GetRect() : kZero;

    KoMathVPU::Matrix44 placement;
    GetLocalMatrix(placement);
    // GetLocalMatrix leaves the fourth column at zero, so it is completed before the matrix is
    // used in a multiply.
    MakeAffineMatrix44(placement, placement);
    // The index comes from the anchor of a, but the transform is looked up on this element's own
    // anchor, which must exist and be active. In the other cases the placement is the local matrix
    // alone.
    const uint32_t index = a->anchor != nullptr ? a->anchor->attachmentIndex : UIAnchor::kNoAttachment;
    if (index != UIAnchor::kNoAttachment && anchor != nullptr && anchor->active != 0)
    {
        KoMathVPU::Matrix44 attachment;
        anchor->GetAttachmentTransform(index, attachment);
        ko::math::vpu::Matrix44AffineMultiply(placement, placement, attachment);
    }
    SetLinkedConstants(*context.context, flags, rectA, a->GetTexture(), bTextured ? &rectB : nullptr,
                       bTextured ? b->GetTexture() : nullptr, placement);
    // The draw has to sit between the set-up and the reset: the constants must be in place when it
    // submits, and the flags and mask samplers must be cleared before another element draws with
    // the same context.
    RenderOverlay(context, view, stage);
    ResetLinkedConstants(*context.context);
}

// Works in two passes over a local table and writes to the context once at the end, so a block
// changes the components it names while the others keep their defaults. Components that neither
// pass names are written as zero.
void WriteMaterialParameters(RenderContext& context, const UIMaterial* material, uint32_t technique,
                             const UIShaderParameterBlock* const* blocks, uint32_t blockCount)
{
    const UIMaterial::Technique* t = material != nullptr ? material->ForTechnique(technique) : nullptr;
    if (t == nullptr || t->parameters == nullptr)
        return;
    constexpr uint32_t kFirst = UIOverlayElement::kFirstParameterConstant;
    constexpr uint32_t kCount = UIOverlayElement::kParameterConstants;
    float values[kCount][4] = {};
    bool marked[kCount] = {};
    // Source components are read from x onward and stored from the first component onward.
    // Defaults (5, 6, 0, 0) with first 1 and count 2 give (0, 5, 6, 0); a block with first 2,
    // count 1 and value.x 9 then makes it (0, 5, 9, 0).
    const auto fill = [&](uint32_t constant, uint32_t first, uint32_t count, const KoMathVPU::Vector4& v) {
        const float source[4] = {v.x, v.y, v.z, v.w};
        // Components past the fourth are data faults: they are not written.
        for (uint32_t c = 0; c < count && first + c < 4; ++c)
            values[constant - kFirst][first + c] = source[c];
    };
    for (uint32_t i = 0; i < t->count; ++i)
    {
        const UIMaterialParameter& p = t->parameters[i];
        // Ids outside 90 to 96 are passed over, which also keeps the index into values and marked
        // within its seven entries.
        if (p.constantId < kFirst || p.constantId >= kFirst + kCount)
            continue;
        marked[p.constantId - kFirst] = true;
        fill(p.constantId, p.firstComponent, p.componentCount, p.defaults);
    }
    for (uint32_t i = 0; i < blockCount; ++i)
    {
        const UIShaderParameterBlock* b = blocks[i];
        // A block stores its technique counted from kFirstTechnique, hence the subtraction. A
        // block for a constant the material does not list is ignored. Where two blocks name the
        // same component, the later one wins.
        if (b == nullptr || b->techniqueIndex != technique - UIMaterial::kFirstTechnique ||
            b->constantTag < kFirst || b->constantTag >= kFirst + kCount || !marked[b->constantTag - kFirst])
            continue;
        fill(b->constantTag, b->firstComponent, b->componentCount, b->value);
    }
    for (uint32_t c = 0; c < kCount; ++c)
        if (marked[c])
            if (uint8_t* p = context.constants.Reserve(kFirst + c); p != nullptr)
                std::memcpy(p, values[c], sizeof values[c]);
}

// The local matrix comes first in the product, so a point is placed by the element's own size,
// angle and position before the anchor's matrices act on it. The fourth column is completed both
// before and after the multiply.
void UIOverlayElement::GetPlacement(KoMathVPU::Matrix44& out) const
{
    KoMathVPU::Matrix44 local, world;
    GetLocalMatrix(local);
    MakeAffineMatrix44(local, local);
    GetWorldMatrix(world);
    ko::math::vpu::Matrix44AffineMultiply(out, local, world);
    MakeAffineMatrix44(out, out);
}

bool UIOverlayElement::DrawMesh(UIRenderContext& context, const KoMathVPU::Matrix44& view, uint32_t stage)
{
    // All the checks come before the first write, so a false from here leaves the context's
    // constants and samplers untouched. Later on, false can also be the answer of the submit
    // itself.
    if (visible == 0 || materialId == 0 || meshPrimitive == nullptr || meshPrimitive->primitiveCount == 0 ||
        !context.IsBound())
        return false;
    RenderContext& rc = *context.context;
    rc.samplers.SetBinding(kTextureSampler, nullptr, GetTexture());
    // Samplers 4 and 5 are shared with the linked draw. With no extra textures they are not
    // touched here, so masks bound by SetLinkedConstants stay in place for the submit.
    if (extraTextureCount > 0)
        rc.samplers.SetBinding(kFirstLinkSampler, nullptr, ResolveTexture(extraTextures[0]));
    if (extraTextureCount > 1)
        rc.samplers.SetBinding(kSecondLinkSampler, nullptr, ResolveTexture(extraTextures[1]));

    KoMathVPU::Matrix44 placement, transformed;
    GetPlacement(placement);
    rc.constants.SetMatrix(kPlacementConstant, placement);
    TransformView(view, transformed);
    rc.constants.SetMatrix(kViewConstant, transformed);

    const UIShaderParameterBlock* blocks[kMaxParameterBlocks];
    for (uint32_t i = 0; i < parameterBlockCount; ++i)
        blocks[i] = parameterBlocks[i];
    // This writes into constants 90 to 96, the same range the linked draw uses for its flags and
    // rectangles. A constant that the material lists for this technique replaces what was there.
    WriteMaterialParameters(rc, material, technique, blocks, parameterBlockCount);

    KoMathVPU::Vector4 c;
    DovUI::UnpackColour(secondColour, c);
    SetVector(rc, kSecondColourConstant, c);
    DovUI::UnpackColour(colour, c);
    SetVector(rc, kColourConstant, c);
    if (RenderListSet* lists = context.view->ListSet(); lists != nullptr)
        lists->MarkUsed(stage);
    return context.view->SubmitPrimitiveWithContext(&rc, meshPrimitive, stage, technique);
}

// Blocks are matched to records by position, not by tag. Blocks added after the records, such as
// those from the pixelate step in Rebuild, are trimmed or overwritten here. Going from two records
// plus one added block to two records frees the third block.
void UIOverlayElement::FollowParameterRecords(const UIShaderParameterRecord* records, uint32_t count)
{
    const uint32_t wanted = count < kMaxParameterBlocks ? count : kMaxParameterBlocks;
    MemoryHeap* heap = parameterContext != nullptr ? parameterContext->heap : nullptr;
    // The count drops before the call, so the index passed is the last held entry and the list
    // stays without gaps.
    while (parameterBlockCount > wanted)
        FreeParameterBlock(--parameterBlockCount);
    while (parameterBlockCount < wanted)
    {
        // The null entry still counts towards parameterBlockCount. This loop therefore ends even
        // when the heap is exhausted, and the position of each block keeps matching its record.
        void* block = heap != nullptr ? heap->Allocate(sizeof(UIShaderParameterBlock), 16) : nullptr;
        if (block != nullptr)
            ++parameterContext->liveBlocks;
        // A block the heap cannot give is a null entry, skipped wherever blocks are read.
        parameterBlocks[parameterBlockCount++] = static_cast<UIShaderParameterBlock*>(block);
    }
    for (uint32_t i = 0; i < wanted; ++i)
        if (UIShaderParameterBlock* b = parameterBlocks[i])
        {
            *b = UIShaderParameterBlock{};
            b->value = records[i].value;
            b->componentCount = records[i].componentCount;
            b->constantTag = records[i].constantTag;
            b->firstComponent = records[i].firstComponent;
            b->techniqueIndex = records[i].techniqueIndex;
        }
}

// Returns the first match in list order and looks at the tag alone, not at the technique. A block
// with a component count of zero is treated as absent, so a caller may add another one for the
// same tag.
UIShaderParameterBlock* UIOverlayElement::FindParameterBlock(uint8_t tag) const
{
    for (uint32_t i = 0; i < parameterBlockCount; ++i)
        if (UIShaderParameterBlock* b = parameterBlocks[i]; b != nullptr && b->constantTag == tag && b->componentCount != 0)
            return b;
    return nullptr;
}

// Unlike FollowParameterRecords, a refused allocation leaves no null entry here, so the count
// changes only when the caller gets a block it can fill.
UIShaderParameterBlock* UIOverlayElement::AddParameterBlock()
{
    MemoryHeap* heap = parameterContext != nullptr ? parameterContext->heap : nullptr;
    if (parameterBlockCount >= kMaxParameterBlocks || heap == nullptr)
        return nullptr;
    void* block = heap->Allocate(sizeof(UIShaderParameterBlock), 16);
    if (block == nullptr)
        return nullptr;
    ++parameterContext->liveBlocks;
    auto* b = new (block) UIShaderParameterBlock{};
    parameterBlocks[parameterBlockCount++] = b;
    return b;
}

// The caller lowers parameterBlockCount itself. A null entry was not added to liveBlocks when it
// was made, so it is not taken off here either, which keeps that counter in balance.
void UIOverlayElement::FreeParameterBlock(uint32_t index)
{
    UIShaderParameterBlock* b = parameterBlocks[index];
    parameterBlocks[index] = nullptr;
    if (b != nullptr && parameterContext != nullptr && parameterContext->heap != nullptr)
    {
        parameterContext->heap->Free(b);
        --parameterContext->liveBlocks;
    }
}

// Clearing bound lets the next Update bind a new instance, and that step also forgets the material
// id kept here. The blocks go back through parameterContext, which is still set after the base
// release.
void UIOverlayElement::Release(UIModule& module)
{
    UIElement::Release(module);
    texture = nullptr;
    linkedSlots[0] = linkedSlots[1] = kNoSlot;
    meshPrimitive = nullptr;
    meshRef = VastrelInvalidReference;
    textureRef = VastrelInvalidReference;
    instanceRef = VastrelInvalidReference;
    bound = 0;
    extraTextures[0] = extraTextures[1] = VastrelInvalidReference;
    extraTextureCount = 0;
    while (parameterBlockCount > 0)
        FreeParameterBlock(--parameterBlockCount);
}

namespace
{
// The material a described id has no UI material for falls back to.
constexpr uint32_t kFallbackMaterialId = 10240;
constexpr float kDegreesToRadians = 0.017453292f;
// The mesh record's sixth word is its render primitive.
constexpr uint32_t kMeshPrimitiveWord = 5;

// The description holds the reference as raw words, so it is copied out byte by byte instead of
// being read through a cast pointer.
VastrelReference InstanceOf(const UIElementDescription& d)
{
    VastrelReference r;
    std::memcpy(&r, d.instance, sizeof r);
    return r;
}

const RenderPrimitive* MeshPrimitiveOf(const VastrelReference& mesh)
{
    const uint8_t* record = mesh.Resolve();
    if (record == nullptr)
        return nullptr;
    uint32_t word;
    // The word sits 20 bytes into the record. It holds a 32-bit address that is widened to a
    // pointer, so the primitive has to lie within that range.
    std::memcpy(&word, record + kMeshPrimitiveWord * 4, sizeof word);
    return reinterpret_cast<const RenderPrimitive*>(uintptr_t(word));
}

} // namespace

// Works on a copy, so putting in the anchor's parent link does not alter the description's own
// array.
DovUIAnimation::AnimatorArray UIOverlayElement::LinkedAnimators(const UIElementDescription& description,
                                                               const UIAnchor* anchor)
{
    DovUIAnimation::AnimatorArray linked;
    if (description.animators != nullptr)
        linked = *description.animators;
    if (anchor != nullptr && anchor->parentAnimators != nullptr)
        linked.parent = anchor->parentAnimators;
    return linked;
}

const KoRaster* UIOverlayElement::ResolveTexture(const VastrelReference& handle)
{
    const uint8_t* record = handle.Resolve();
    if (record == nullptr)
        return nullptr;
    uint32_t word;
    std::memcpy(&word, record, sizeof word);
    return reinterpret_cast<const KoRaster*>(uintptr_t(word));
}

// Compares the first word of the reference alone. Before anything is bound, that word is the one
// of VastrelInvalidReference.
bool UIOverlayElement::Matches(const UIElementDescription& description) const
{
    return description.GetKind() == GetKind() && description.instance[0] == InstanceWord();
}

uint32_t UIOverlayElement::InstanceWord() const
{
    uint32_t words[2];
    std::memcpy(words, &instanceRef, sizeof words);
    return words[0];
}

void UIOverlayElement::ForgetResources()
{
    materialId = 0;
    material = nullptr;
    meshRef = VastrelInvalidReference;
    textureRef = VastrelInvalidReference;
    meshPrimitive = nullptr;
    texture = nullptr;
}

// Binding happens before the visibility test, so a hidden element already knows its instance and
// Matches can recognise it. Material and mesh are looked up later, once the element is visible or
// a resolution is pending.
void UIOverlayElement::Update(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta)
{
    UIElement::Update(description, module, gameTimeDelta);
    // Visibility values 0 and 1 both count as hidden; from 2 upward the element is shown.
    visible = description.visibility > 1 ? 1 : 0;
    const VastrelReference id = InstanceOf(description);
    // An element that is already bound ignores a different instance in the description until
    // Release has cleared bound.
    if (bound == 0 && id.IsValid())
    {
        instanceRef = id;
        bound = 1;
        ForgetResources();
    }
    if (visible == 0 && resolvePending == 0)
        return;
    if (bound == 0)
        return;
    // The reference was valid when it was bound, so this covers one that has since stopped being
    // valid. Dropping the pointers keeps DrawMesh from submitting a mesh of that instance, as it
    // returns false when materialId is 0.
    if (!instanceRef.IsValid())
    {
        ForgetResources();
        return;
    }
    Resolve(module);
    Rebuild(description, module, gameTimeDelta);
}

void UIOverlayElement::Resolve(UIModule& module)
{
    // Once material and mesh are known, the raster is still read again on each pass, so a new
    // raster in the texture record is picked up without a full resolve.
    if (materialId != 0 && meshRef.IsValid())
    {
        texture = ResolveTexture(textureRef);
        return;
    }
    const VastrelInstance* instance = instanceRef.container.Get();
    // Nothing has been changed at this point, so the full lookup is tried again on the next Update
    // that gets this far. A missing mesh reference leads to the same retry.
    if (instance == nullptr)
        return;
    const UIMaterialTable* table = module.GetUIMaterials();
    materialId = instance->GetHandleField("MaterialRef", 0);
    resolvePending = 0;
    material = table != nullptr ? table->Find(materialId) : nullptr;
    if (material == nullptr)
    {
        // The id becomes 10240 even when there is no table and material stays null. The element
        // can still draw then, and WriteMaterialParameters writes nothing for a null material.
        materialId = kFallbackMaterialId;
        material = table != nullptr ? table->Find(materialId) : nullptr;
    }
    meshRef = instance->GetReferenceField("Meshes", 0);
    textureRef = instance->GetReferenceField("TextureHandle", 0);
    meshPrimitive = MeshPrimitiveOf(meshRef);
    texture = ResolveTexture(textureRef);
}

// Scale, angle, position and sounds use the description's own animators, while opacity and
// pixelate use the copy that carries the anchor's parent link.
void UIOverlayElement::Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta)
{
    (void)gameTimeDelta;
    if (materialId == 0 || !meshRef.IsValid())
        return;
    static const DovUIAnimation::AnimatorArray kNoAnimators;
    const DovUIAnimation::AnimatorArray& animators = description.animators != nullptr ? *description.animators : kNoAnimators;
    float sx = 1.0f, sy = 1.0f;
    DovUIAnimation::Scale(animators, sx, sy);
    // A width of 100 with factorX 2 and an animated scale of 0.5 gives 100.
    const float w = description.width * description.factorX * sx;
    scale = {w, description.height * description.factorY * sy, w, w};
    rotation = DovUIAnimation::Angle(animators, description.baseAngle) * kDegreesToRadians;
    const KoMathVPU::Vector4 p = DovUIAnimation::Position(animators, description.baseX, description.baseY);
    position = {p.x, p.y, p.x, p.x};
    const DovUIAnimation::AnimatorArray linked = LinkedAnimators(description, anchor);
    const float opacity = DovUIAnimation::Opacity(linked);
    // Kept to its low byte, as a byte store would.
    const float scaledAlpha = float(description.tintColour >> 24) * opacity;
    // Alpha 128 at opacity 0.5 becomes 64. Above 255 the value wraps instead of stopping: 255 at
    // opacity 1.5 is 382, whose low byte is 126. Zero and negative products give 0, and the
    // colour's lower 24 bits are kept.
    const uint32_t alpha = scaledAlpha > 0.0f ? uint32_t(int64_t(scaledAlpha)) & 0xFFu : 0u;
    colour = (description.tintColour & 0x00FFFFFFu) | (alpha << 24);
    pivotIndex = description.pivot;

    DovUIAnimation::EffectSoundRequestList requests;
    DovUIAnimation::SoundRequests(animators, requests);
    // The second limit keeps a count larger than the request array from reading past its end.
    for (uint32_t i = 0; i < requests.count && i < DovUIAnimation::EffectSoundRequestList::kCapacity; ++i)
        StartSound(module, requests.requests[i].sound);

    // Has to run before Pixelate below, because it cuts the list back to the records and
    // overwrites them. In the other order it would undo the pixelate values just stored.
    FollowParameterRecords(description.parameterRecords, description.parameterRecordCount);
    const uint32_t extras = description.extraTextureCount < kMaxExtraTextures ? description.extraTextureCount
                                                                             : kMaxExtraTextures;
    if (extras != extraTextureCount)
    {
        for (uint32_t i = 0; i < extras; ++i)
            std::memcpy(&extraTextures[i], description.extraTextures[i], sizeof extraTextures[i]);
        extraTextureCount = extras;
    }

    // The animators' pixelate entry goes into the element's blocks.
    struct Blocks final : DovUIAnimation::PixelateBlocks
    {
        explicit Blocks(UIOverlayElement& e) : element(e) {}
        UIShaderParameterBlock* Find(uint8_t tag) override { return element.FindParameterBlock(tag); }
        UIShaderParameterBlock* Add() override { return element.AddParameterBlock(); }
        UIOverlayElement& element;
    } blocks(*this);
    DovUIAnimation::Pixelate(linked, technique, blocks);
    linkedSlots[0] = description.linkedSlots[0];
    linkedSlots[1] = description.linkedSlots[1];
}
