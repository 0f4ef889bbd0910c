#pragma once
// The layout elements that show text: a plain or rich text, the ticker that scrolls the entries of
// a bound text array past in a ring of twelve items, and the scrolling text that moves a text too
// long for its area to and fro, by two bound controls, or to keep its marker in view. Main thread
// only.
#include <cstdint>

#include "core/text/fixed_string.h"
#include "resource/binding/binding_path.h"
#include "ui/layouts/layout_elements.h"
#include "ui/layouts/text_items.h"

namespace DovUIAnimation
{
class BoundValueWatcher;
}

namespace UILayouts
{
class TextElement final : public UIItemElement
{
public:
    void Init(ElementPool& pool, uint32_t view) override;
    uint32_t GetKind() const override { return kElementText; }
    RenderItem* GetItem() override { return &item; }
    TextItem item;
    // The size comes from the drawn text.
    uint8_t sizeFromObject = 0;
};

class RichTextElement final : public UIItemElement
{
public:
    uint32_t GetKind() const override { return kElementRichText; }
    RenderItem* GetItem() override { return &item; }
    RichTextItem item;
};

class TextListElement final : public UIElement
{
public:
    static constexpr uint32_t kMostItems = 12;
    static constexpr float kUnmeasured = -1.0f;
    static constexpr uint64_t kNoClockTime = UINT64_MAX;
    enum EDirection : uint32_t
    {
        kTowardsPlusY = 1,
        kTowardsPlusX = 3,
        kTowardsMinusX = 5,
        kTowardsMinusY = 7,
    };

    void Init(ElementPool& pool, uint32_t view) override;
    void Release(ElementPool& pool, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context) override;
    uint32_t GetKind() const override { return kElementTextList; }
    float GetAnimationProgress() const override;
    void Update(const LayoutServices& frame) override;
    void Relocate(ElementPool& pool) override;
    void SetLayout(float x, float y, const char* pathX, const char* pathY, uint32_t direction, float width,
                   float height, const char* pathScaleX, const char* pathScaleY,
                   const DovBinding::BindingManager* context, DovBinding::BindingTree* tree) override;
    KoMathVPU::Vector4 GetScaledSize() override;
    KoMathVPU::Vector4 GetPosition() override { return KoMathVPU::Vector4{x, y, 0.0f, 0.0f}; }
    void SetColour(const KoMathVPU::Vector4& colour) override;
    void SetHidden(bool hidden) override;
    void SetTransformProvider(TransformProvider* provider) override;
    void AttachAnimationSet(const AnimationSet& set, const DovBinding::BindingManager* context) override;
    void SetMaskItemA(uint32_t index) override;
    void SetMaskItemB(uint32_t index) override;
    void SetDrawMode(uint32_t mode) override;
    void ApplyDrawOrder() override;

    // The next item with the string id; false when the list holds twelve.
    bool AddTextListItem(uint32_t stringId, ElementPool& pool, uint32_t view);
    // Twelve items bound to base[0] .. base[11].
    void BuildTextList(const char* base, const DovBinding::BindingManager* context, DovBinding::BindingTree* tree,
                       ElementPool& pool, uint32_t view);
    void SetItemPlayerPaths(const char* text, const DovBinding::BindingManager* context);
    // The anchor code items take for a direction (3 for an unknown one, as for the default).
    static uint32_t AnchorOf(uint32_t direction);
    bool MovesAlongX() const { return direction == kTowardsPlusX || direction == kTowardsMinusX; }

    TextItem items[kMostItems];
    uint32_t itemCount = 0;
    float widths[kMostItems] = {};
    uint32_t widthCount = 0;
    float heights[kMostItems] = {};
    uint32_t heightCount = 0;
    FixedStringN<128> basePath;
    uint32_t nextIndex = 0;
    uint32_t leading = 0;
    float x = 0.0f;
    float y = 0.0f;
    const char* pathX = nullptr;
    const char* pathY = nullptr;
    uint32_t direction = kTowardsPlusX;
    float areaWidth = 0.0f;
    float areaHeight = 0.0f;
    uint64_t lastClockTime = kNoClockTime;
    float speed = 0.0f;
    float gap = 0.0f;

private:
    // base + "[" + (index + 1) + "]": the list counts its entries from 0, bindings name an
    // array's entries from [1] ([0] is no entry), so entry 0 is base[1].
    void IndexedPath(char* out, uint32_t capacity, uint32_t index) const;
};

class ScrollingTextElement final : public UIItemElement
{
public:
    static constexpr int32_t kNoMode = -1;
    static constexpr int32_t kModePingPong = 0;
    static constexpr int32_t kModeDriven = 1;
    static constexpr int32_t kModeKeepMarker = 2;
    static constexpr float kPauseSeconds = 5.0f;
    static constexpr float kHeldThreshold = 0.3f;
    static constexpr int32_t kNoWatch = -1;

    struct Reference
    {
        DovBinding::BindingPath path;
        DovUIAnimation::CachedBoundValue bound;
        int32_t watch = kNoWatch;
        uint8_t added = 0;
    };

    void Init(ElementPool& pool, uint32_t view) override;
    void Release(ElementPool& pool, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context) override;
    uint32_t GetKind() const override { return kElementScrollingText; }
    RenderItem* GetItem() override { return &text; }
    void Update(const LayoutServices& frame) override;
    void Relocate(ElementPool& pool) override;
    void SetLayout(float x, float y, const char* pathX, const char* pathY, uint32_t anchor, float width, float height,
                   const char* pathScaleX, const char* pathScaleY, const DovBinding::BindingManager* context,
                   DovBinding::BindingTree* tree) override;
    void SetColour(const KoMathVPU::Vector4& colour) override;
    void SetHidden(bool hidden) override;
    void SetTransformProvider(TransformProvider* provider) override;
    void AttachAnimationSet(const AnimationSet& set, const DovBinding::BindingManager* context) override;

    void SetScrollIndicator(const DovResource::THandle& resource, float width, float height, float offsetX,
                            float offsetY, uint32_t anchor);
    // References A (scroll back) and B (scroll forward) are watched as truths unless no-lookup is set.
    void SetReferenceA(const char* text, const LayoutServices* services) { SetWatched(referenceA, text, services); }
    void SetReferenceB(const char* text, const LayoutServices* services) { SetWatched(referenceB, text, services); }
    void SetReferenceC(const char* text, const LayoutServices* services);

    // The step along the axis this update; dt in seconds.
    float ComputeStep(const LayoutServices& frame, float dt, float position, float extent);
    // The text's extent along the axis: the drawn text's when the size comes from it.
    KoMathVPU::Vector4 MeasureText(const LayoutServices* frame) const;

    TextItem text;
    uint8_t sizeFromObject = 0;
    ImageItem indicator;
    float areaX = 0.0f, areaY = 0.0f, areaWidth = 0.0f, areaHeight = 0.0f;
    float indicatorX = 0.0f, indicatorY = 0.0f;
    float indicatorWidth = 0.0f, indicatorHeight = 0.0f;
    int32_t mode = kNoMode;
    int32_t axis = -1;
    float speed = 0.0f;
    float velocity = 0.0f;
    float slantCorrection = 0.0f;
    uint32_t state = 0;
    float timer = 0.0f;
    Reference referenceA;
    Reference referenceB;
    Reference referenceC;
    uint8_t noLookup = 0;
    // The watch table the watches were registered with.
    DovUIAnimation::BoundValueWatcher* watchTable = nullptr;
    // The slant angle of the font style record, in degrees, at this offset.
    static constexpr uint32_t kFontStyleSlant = 108;

private:
    void SetWatched(Reference& r, const char* text, const LayoutServices* services);
    bool Held(Reference& r, const LayoutServices& frame);
    float Continuous(Reference& r, const LayoutServices& frame, bool& held);
    float SlantTangent() const;
};

UIElement* CreateTextElement(ElementPool& pool, uint32_t& outId, uint32_t view);
UIElement* CreateRichTextElement(ElementPool& pool, uint32_t& outId, uint32_t view);
UIElement* CreateTextListElement(ElementPool& pool, uint32_t& outId, uint32_t view);
UIElement* CreateScrollingTextElement(ElementPool& pool, uint32_t& outId, uint32_t view);
} // namespace UILayouts
