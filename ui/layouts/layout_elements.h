#pragma once
// The live elements of layout instances and the pool they live in: 450 element slots whose
// blocks come from the pool's compacting heap, the 470-entry table of render items the UI runtime
// draws, and the binding heap every item takes its binding paths from.
#include <cstdint>
#include <new>

#include "core/math/vector.h"
#include "ui/layouts/render_items.h"
#include "ui/pages/ui_compacting_arena.h"

class TransformProvider;

namespace UILayouts
{
struct AnimationSet;
class UIElement;

// Binding paths come from the binding heap. Its size is given for paths of 120 bytes and grows
// by this factor, since a path here holds a native pointer; the start-up check fails when a path
// outgrows that room.
constexpr uint32_t kReferencePathBytes = 120;
constexpr uint32_t kBindingHeapScale = 2;
uint32_t ScaleBindingHeapBytes(uint32_t referenceBytes);
bool BindingHeapScaleHolds();

struct ElementPool
{
    static constexpr uint32_t kElements = 450;
    static constexpr uint32_t kItems = 470;

    UIElement* elements[kElements] = {};
    RenderItem* items[kItems] = {};
    UICompactingArena* blocks = nullptr;
    UIAllocationPoolRecord* bindingHeap = nullptr;

    // The first free slot, or kNoElement.
    uint32_t FindFreeSlot() const;
    UIElement* Get(uint32_t id) const { return IsElementId(id) && id < kElements ? elements[id] : nullptr; }
    // Releases the element, frees its block and clears the slot.
    void Free(uint32_t id, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context);
    // Squeezes freed element blocks out and has every moved element re-register its items.
    bool Compact();
    void UpdateAll(const LayoutServices& frame);
    // Every registered item's players go to the draw list, in table order.
    void RebuildDrawList(DovUIAnimation::AnimationGroupSet& drawList) const;
    uint32_t ElementCount() const;
    uint32_t ItemCount() const;
};

enum EElementKind : uint32_t
{
    kElementText = 0,
    kElementScrollingText = 1,
    kElementRichText = 2,
    kElementShape = 3,
    kElementImage = 4,
    kElementMiniMap = 5,
    kElementMap = 6,
    kElementEmpty = 7,
    kElementNamedImage = 8,
    kElementTextList = 9,
    kElementMask = 10,
};

// The interface every layout element implements.
class UIElement
{
public:
    virtual ~UIElement() = default;
    virtual void Init(ElementPool& pool, uint32_t view) = 0;
    virtual void Release(ElementPool& pool, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context) = 0;
    virtual uint32_t GetKind() const = 0;
    // The first player's progress of the main item; 1.0 once settled.
    virtual float GetAnimationProgress() const = 0;
    virtual void Update(const LayoutServices& frame) = 0;
    virtual void Relocate(ElementPool& pool) = 0;
    virtual void SetLayout(float x, float y, const char* pathX, const char* pathY, uint32_t anchor, float width,
                           float height, const char* pathScaleX, const char* pathScaleY,
                           const DovBinding::BindingManager* context, DovBinding::BindingTree* tree) = 0;
    virtual KoMathVPU::Vector4 GetScaledSize() = 0;
    virtual KoMathVPU::Vector4 GetPosition() = 0;
    virtual void SetColour(const KoMathVPU::Vector4& colour) = 0;
    virtual void SetHidden(bool hidden) = 0;
    virtual void SetTransformProvider(TransformProvider* provider) = 0;
    virtual void AttachAnimationSet(const AnimationSet& set, const DovBinding::BindingManager* context) = 0;
    virtual void SetMaskItemA(uint32_t index) = 0;
    virtual void SetMaskItemB(uint32_t index) = 0;
    virtual void SetDrawMode(uint32_t mode) = 0;
    virtual void ApplyDrawOrder() = 0;

    uint32_t drawKey = 0;
    uint32_t view = 0;
};

// An element whose operations all go to one main render item.
class UIItemElement : public UIElement
{
public:
    virtual RenderItem* GetItem() = 0;
    RenderItem* GetDrawable() { return GetItem(); }
    // The address of the block behind the main item's resource handle.
    const uint8_t* GetResourceBlockBase() { return GetItem()->resource.GetData(); }

    void Init(ElementPool& pool, uint32_t viewIndex) override;
    void Release(ElementPool& pool, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context) override;
    float GetAnimationProgress() const override;
    void Update(const LayoutServices& frame) override { GetItem()->Update(frame); }
    void Relocate(ElementPool& pool) override { GetItem()->Relocate(pool); }
    void SetLayout(float x, float y, const char* pathX, const char* pathY, uint32_t anchor, float width, float height,
                   const char* pathScaleX, const char* pathScaleY, const DovBinding::BindingManager* context,
                   DovBinding::BindingTree* tree) override;
    KoMathVPU::Vector4 GetScaledSize() override;
    KoMathVPU::Vector4 GetPosition() override;
    void SetColour(const KoMathVPU::Vector4& colour) override { GetItem()->colour = colour; }
    void SetHidden(bool hidden) override { GetItem()->SetHidden(hidden); }
    void SetTransformProvider(TransformProvider* p) override { GetItem()->provider = p; }
    void AttachAnimationSet(const AnimationSet& set, const DovBinding::BindingManager* context) override;
    void SetMaskItemA(uint32_t index) override { GetItem()->maskA = index; }
    void SetMaskItemB(uint32_t index) override { GetItem()->maskB = index; }
    void SetDrawMode(uint32_t mode) override { GetItem()->drawMode = mode; }
    void ApplyDrawOrder() override { GetItem()->drawOrder = drawKey; }

protected:
    const RenderItem* MainItem() const { return const_cast<UIItemElement*>(this)->GetItem(); }
};

template <class Item, uint32_t Kind> class SingleItemElement final : public UIItemElement
{
public:
    uint32_t GetKind() const override { return Kind; }
    RenderItem* GetItem() override { return &item; }
    Item item;
};

using ShapeElement = SingleItemElement<ShapeItem, kElementShape>;
using ImageElement = SingleItemElement<ImageItem, kElementImage>;
using EmptyElement = SingleItemElement<EmptyItem, kElementEmpty>;
using NamedImageElement = SingleItemElement<NamedImageItem, kElementNamedImage>;
using MaskElement = SingleItemElement<MaskItem, kElementMask>;

// The layout of one item: position (bound to the paths), anchor, size and bound scales.
void ApplyItemLayout(RenderItem& item, float x, float y, const char* pathX, const char* pathY, uint32_t anchor,
                     float width, float height, const char* pathScaleX, const char* pathScaleY,
                     const DovBinding::BindingManager* context, DovBinding::BindingTree* tree);

// A new element of the class in the first free slot; null (out id kNoElement) when every slot is
// taken or the block heap has no room.
// The slot and block a new element of `size` bytes takes; false when there is none.
bool CreateElementBlock(ElementPool& pool, uint32_t& outId, uint32_t size, uint32_t& slot, void*& block);
template <class Element> UIElement* CreateElement(ElementPool& pool, uint32_t& outId, uint32_t view)
{
    uint32_t slot = 0;
    void* block = nullptr;
    if (!CreateElementBlock(pool, outId, uint32_t(sizeof(Element)), slot, block))
        return nullptr;
    Element* element = new (block) Element();
    pool.elements[slot] = element;
    element->Init(pool, view);
    outId = slot;
    return element;
}

// The creators: the first free of the 450 slots gets a new element of the kind, initialised for
// the view. The out id is kNoElement, and nothing changes, when every slot is taken or the block
// heap has no room.
UIElement* CreateShapeElement(ElementPool& pool, uint32_t& outId, uint32_t view);
UIElement* CreateImageElement(ElementPool& pool, uint32_t& outId, uint32_t view);
UIElement* CreateEmptyElement(ElementPool& pool, uint32_t& outId, uint32_t view);
UIElement* CreateNamedImageElement(ElementPool& pool, uint32_t& outId, uint32_t view);
UIElement* CreateMaskElement(ElementPool& pool, uint32_t& outId, uint32_t view);
} // namespace UILayouts
