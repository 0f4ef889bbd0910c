#pragma once
// What the UI runtime draws for a layout element: render items with bound position, scale,
// rotation and flag byte, their animation players, draw mode, masks and draw order. Items are
// registered in the element pool's 470-entry item table from Init to Release.
#include <cstdint>

#include "core/math/vector.h"
#include "core/text/fixed_string.h"
#include "resource/loader/resource_handle.h"
#include "ui/layouts/animation_player_list.h"
#include "ui/layouts/layout_services.h"
#include "ui/runtime/animation/bound_value.h"

class TransformProvider;
namespace DovBinding
{
class BindingPath;
}

namespace UILayouts
{
struct ElementPool;

// A value and the binding it is read through every frame (no path: a constant).
template <class T> struct BoundField
{
    T value;
    DovUIAnimation::CachedBoundValue bound;
};

// A shader parameter of an item: four descriptor bytes, the value and its binding.
struct ItemParameter
{
    uint8_t descriptor[4];
    KoMathVPU::Vector4 value;
    DovUIAnimation::CachedBoundValue bound;
};

enum ERenderItemKind : uint32_t
{
    kItemText = 0,
    kItemRichText = 1,
    kItemShape = 2,
    kItemImage = 3,
    kItemMap = 4,
    kItemEmpty = 5,
    kItemNamedImage = 6,
    kItemMask = 7,
};

constexpr uint32_t kDrawModeDefault = 10;
constexpr uint32_t kDrawModeMasked = 11;

class RenderItem
{
public:
    static constexpr uint32_t kMaxParameters = 8;
    static constexpr uint32_t kMaxPairs = 2;
    static constexpr uint32_t kMaxOwned = 16;
    static constexpr uint64_t kFlagFirstExtra = 1;
    static constexpr uint64_t kFlagSecondExtra = 2;
    static constexpr uint64_t kFlagHidden = 4;
    static constexpr uint64_t kFlagInListArea = 8;

    virtual ~RenderItem() = default;
    // Registers the item in the pool's item table and resets every base field; the item-table
    // index, or kNoElement when the table is full (the item is then never drawn).
    virtual uint32_t Init(ElementPool& pool, uint32_t view);
    // Leaves the item table, removes the bindings from the tree, releases the players and
    // returns every owned block to the binding heap.
    virtual void Release(ElementPool& pool, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context);
    virtual void Update(const LayoutServices& frame);
    virtual uint32_t GetKind() const = 0;
    virtual bool IsTextLike() const { return false; }
    virtual void GetColourWord(uint32_t& out) const { out = 0; }

    // Files the item's players under their animations' draw groups.
    void AddToDrawList(DovUIAnimation::AnimationGroupSet& drawList) const;
    // The item's entry is rewritten with its current address; nothing without an entry.
    void Relocate(ElementPool& pool);

    // Binds a field when there is a context and a non-empty text: the path comes from the binding
    // heap and is owned by the item. The value is the caller's. False when nothing was bound.
    bool Bind(DovUIAnimation::CachedBoundValue& field, const char* text, const DovBinding::BindingManager* context,
              DovBinding::BindingTree* tree);
    // A parameter record from the binding heap; its index, or -1 when the item holds eight or the
    // heap has no room.
    int32_t AddParameter(const uint8_t descriptor[4], const KoMathVPU::Vector4& value);
    bool BindParameter(uint32_t index, const char* text, const DovBinding::BindingManager* context,
                       DovBinding::BindingTree* tree);
    // False when both pairs are taken.
    bool AddPair(uint32_t a, uint32_t b);
    void SetHidden(bool hidden);

    KoMathVPU::Vector4 size{0, 0, 0, 0};
    const DovUIAnimation::ElementAnimator* firstPlayer = nullptr;
    BoundField<uint8_t> flagByte{0, {}};
    BoundField<float> rotation{0.0f, {}};
    BoundField<float> x{0.0f, {}};
    BoundField<float> y{0.0f, {}};
    BoundField<float> scaleX{1.0f, {}};
    BoundField<float> scaleY{1.0f, {}};
    ItemParameter* parameters[kMaxParameters] = {};
    uint32_t parameterCount = 0;
    uint32_t pairs[kMaxPairs][2] = {};
    uint32_t pairCount = 0;
    DovResource::THandle resource;
    AnimationPlayerList players;
    uint64_t flags = 0;
    uint64_t nameKeys[3] = {};
    uint32_t tableIndex = kNoElement;
    uint32_t drawMode = kDrawModeDefault;
    uint32_t anchor = 0;
    TransformProvider* provider = nullptr;
    uint32_t maskA = kNoElement;
    uint32_t maskB = kNoElement;
    KoMathVPU::Vector4 colour{0, 0, 0, 0};
    void* owned[kMaxOwned] = {};
    uint32_t ownedCount = 0;
    uint32_t view = 0;
    uint32_t drawOrder = 0;
    UIAllocationPoolRecord* heap = nullptr;
    uint8_t pathsParsed = 0;

protected:
    // A block of the binding heap owned by the item; null when the list of 16 is full or the heap
    // has no room.
    void* AllocateOwned(uint32_t bytes);
};

class ShapeItem final : public RenderItem
{
public:
    enum EShape : uint32_t
    {
        kShapeNone = 0,
        kShapeFrame = 1,
        kShapeBox = 2,
        kShapeCircle = 3,
    };
    uint32_t Init(ElementPool& pool, uint32_t view) override;
    uint32_t GetKind() const override { return kItemShape; }
    void GetColourWord(uint32_t& out) const override { out = colourWord; }
    void SetColourWord(uint32_t value) { colourWord = value; }
    // "FRAME", "BOX", "CIRCLE"; anything else is no shape.
    void ParseShape(const char* text);

    uint32_t colourWord = 0xFF000000u;
    uint32_t shape = kShapeNone;
    float lineWidth = 1.0f;
};

class ImageItem : public RenderItem
{
public:
    uint32_t Init(ElementPool& pool, uint32_t view) override;
    void Release(ElementPool& pool, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context) override;
    uint32_t GetKind() const override { return kItemImage; }
    // The palette colour of the name replaces the colour value.
    void SetColourByName(const char* name, const LayoutServices* services);

    KoMathVPU::Vector4 pivot{0, 0, 0, 0};
    BoundField<uint32_t> colourWord{0xFFFFFFFFu, {}};
    BoundField<float> opacity{1.0f, {}};
    DovUIAnimation::CachedBoundValue imageName;
    uint8_t imageState = 0;
    DovResource::THandle image;
    uint32_t imageWord = 0;
    KoMathVPU::Matrix44 textureTransform{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    float imageFloat = 0.0f;
};

class NamedImageItem final : public ImageItem
{
public:
    uint32_t Init(ElementPool& pool, uint32_t view) override;
    uint32_t GetKind() const override { return kItemNamedImage; }
    FixedStringN<128> imageText;
};

class EmptyItem final : public RenderItem
{
public:
    static constexpr uint32_t kView = 2;
    // Always in view 2, whatever the caller passes.
    uint32_t Init(ElementPool& pool, uint32_t view) override;
    uint32_t GetKind() const override { return kItemEmpty; }
};

class MaskItem final : public RenderItem
{
public:
    uint32_t Init(ElementPool& pool, uint32_t view) override;
    uint32_t GetKind() const override { return kItemMask; }
    KoMathVPU::Vector4 rectangle{0, 0, 0, 0};
};
} // namespace UILayouts
