/*
 * Creates, frees, moves and updates the live layout elements in the pool's fixed slots, and
 * forwards element operations to an element's main render item. Creation finds a free slot, takes
 * a block from the arena, constructs the element there and runs Init, which enters the item in the
 * pool's item table. Compaction can move blocks, so other code should hold slot ids and fetch the
 * element through the pool again. Updates walk the element slots, while the draw list is gathered
 * from the item table.
 */
#include "ui/layouts/layout_elements.h"

#include <new>

#include "resource/binding/binding_path.h"
#include "ui/layouts/animation_set.h"

namespace UILayouts
{
uint32_t ScaleBindingHeapBytes(uint32_t referenceBytes)
{
    // The product is taken in 64 bits so it cannot wrap: 1000 gives 2000, while 0xFFFFFFFF doubles
    // past 32 bits and is held at 0xFFFFFFF0.
    const uint64_t scaled = uint64_t(referenceBytes) * kBindingHeapScale;
    return scaled > 0xFFFFFFF0ull ? 0xFFFFFFF0u : uint32_t(scaled);
}

bool BindingHeapScaleHolds() { return sizeof(DovBinding::BindingPath) <= kReferencePathBytes * kBindingHeapScale; }

uint32_t ElementPool::FindFreeSlot() const
{
    for (uint32_t i = 0; i < kElements; ++i)
        if (elements[i] == nullptr)
            return i;
    return kNoElement;
}

void ElementPool::Free(uint32_t id, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context)
{
    UIElement* element = Get(id);
    // An id out of range or an empty slot ends here, so freeing the same id twice does nothing the
    // second time.
    if (element == nullptr)
        return;
    // Release comes first, while the item still exists to leave the table and give back its
    // binding blocks. The destructor is called by hand because the element was built with
    // placement new.
    element->Release(*this, tree, context);
    element->~UIElement();
    if (blocks != nullptr)
        blocks->Free(element);
    elements[id] = nullptr;
}

bool ElementPool::Compact()
{
    if (blocks == nullptr || !blocks->Compact(reinterpret_cast<void**>(elements), kElements))
        return false;
    // Live elements all relocate, moved or not, because the item table stores addresses inside
    // their blocks.
    for (UIElement* element : elements)
        if (element != nullptr)
            element->Relocate(*this);
    return true;
}

void ElementPool::UpdateAll(const LayoutServices& frame)
{
    for (UIElement* element : elements)
        if (element != nullptr)
            element->Update(frame);
}

void ElementPool::RebuildDrawList(DovUIAnimation::AnimationGroupSet& drawList) const
{
    // An item that found no table entry is not drawn, even though its element still updates it.
    for (const RenderItem* item : items)
        if (item != nullptr)
            item->AddToDrawList(drawList);
}

uint32_t ElementPool::ElementCount() const
{
    uint32_t n = 0;
    for (const UIElement* e : elements)
        n += e != nullptr ? 1 : 0;
    return n;
}

uint32_t ElementPool::ItemCount() const
{
    uint32_t n = 0;
    for (const RenderItem* i : items)
        n += i != nullptr ? 1 : 0;
    return n;
}

void UIItemElement::Init(ElementPool& pool, uint32_t viewIndex)
{
    view = viewIndex;
    GetItem()->Init(pool, viewIndex);
}

void UIItemElement::Release(ElementPool& pool, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context)
{
    GetItem()->Release(pool, tree, context);
}

float UIItemElement::GetAnimationProgress() const { return MainItem()->players.FirstProgress(); }

void UIItemElement::SetLayout(float x, float y, const char* pathX, const char* pathY, uint32_t anchor, float width,
                              float height, const char* pathScaleX, const char* pathScaleY,
                              const DovBinding::BindingManager* context, DovBinding::BindingTree* tree)
{
    ApplyItemLayout(*GetItem(), x, y, pathX, pathY, anchor, width, height, pathScaleX, pathScaleY, context, tree);
}

void ApplyItemLayout(RenderItem& item, float x, float y, const char* pathX, const char* pathY, uint32_t anchor,
                     float width, float height, const char* pathScaleX, const char* pathScaleY,
                     const DovBinding::BindingManager* context, DovBinding::BindingTree* tree)
{
    // Constants go in before the paths are bound and the Bind results are ignored, so a value
    // whose path is empty or finds no room keeps its constant. The scales get no constant here and
    // keep what they held.
    item.x.value = x;
    item.Bind(item.x.bound, pathX, context, tree);
    item.y.value = y;
    item.Bind(item.y.bound, pathY, context, tree);
    item.anchor = anchor;
    item.size = KoMathVPU::Vector4{width, height, width, width};
    item.Bind(item.scaleX.bound, pathScaleX, context, tree);
    item.Bind(item.scaleY.bound, pathScaleY, context, tree);
}

KoMathVPU::Vector4 UIItemElement::GetScaledSize()
{
    const RenderItem* item = GetDrawable();
    const float w = item->size.x * item->scaleX.value;
    return KoMathVPU::Vector4{w, item->size.y * item->scaleY.value, w, w};
}

KoMathVPU::Vector4 UIItemElement::GetPosition()
{
    const RenderItem* item = GetItem();
    return KoMathVPU::Vector4{item->x.value, item->y.value, 0.0f, 0.0f};
}

void UIItemElement::AttachAnimationSet(const AnimationSet& set, const DovBinding::BindingManager* context)
{
    RenderItem* item = GetItem();
    // The first player's state is cached by the next update.
    item->players.AttachSet(set, context);
}

bool CreateElementBlock(ElementPool& pool, uint32_t& outId, uint32_t size, uint32_t& slot, void*& block)
{
    // Cleared first so that both failure returns leave the caller with no id and no block. The
    // slot is found here but not reserved: it counts as free until CreateElement stores the
    // pointer.
    outId = kNoElement;
    block = nullptr;
    slot = pool.FindFreeSlot();
    if (slot == kNoElement || pool.blocks == nullptr)
        return false;
    block = pool.blocks->Allocate(size, slot);
    return block != nullptr;
}

namespace
{
template <class Element> UIElement* Create(ElementPool& pool, uint32_t& outId, uint32_t view)
{
    return CreateElement<Element>(pool, outId, view);
}
} // namespace

UIElement* CreateShapeElement(ElementPool& pool, uint32_t& outId, uint32_t view)
{
    return Create<ShapeElement>(pool, outId, view);
}
UIElement* CreateImageElement(ElementPool& pool, uint32_t& outId, uint32_t view)
{
    return Create<ImageElement>(pool, outId, view);
}
UIElement* CreateEmptyElement(ElementPool& pool, uint32_t& outId, uint32_t view)
{
    return Create<EmptyElement>(pool, outId, view);
}
UIElement* CreateNamedImageElement(ElementPool& pool, uint32_t& outId, uint32_t view)
{
    return Create<NamedImageElement>(pool, outId, view);
}
UIElement* CreateMaskElement(ElementPool& pool, uint32_t& outId, uint32_t view)
{
    return Create<MaskElement>(pool, outId, view);
}
} // namespace UILayouts
