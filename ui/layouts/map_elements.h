#pragma once
// The map elements: the road network around a point seen from above through the element's own
// perspective camera, with an icon for each map icon the road map holds. The minimap follows the
// local car and pins icons that leave its view to its edge; the full map takes the blended UI
// camera while one is selected. Main thread only.
#include <cstdint>

#include "core/text/fixed_string.h"
#include "render/packets/render_camera.h"
#include "resource/binding/binding_path.h"
#include "ui/layouts/animation_set.h"
#include "ui/layouts/layout_elements.h"
#include "ui/layouts/transform_provider.h"
#include "ui/managers/ui_road_map_data.h"

namespace UILayouts
{
// A bound value whose path lives in place (no heap block); re-pointed when its owner moves.
template <class T> struct InPlaceBound
{
    T value;
    DovBinding::BindingPath path;
    DovUIAnimation::CachedBoundValue bound;
    uint8_t added;

    void Reset(T v)
    {
        value = v;
        path = DovBinding::BindingPath();
        bound = DovUIAnimation::CachedBoundValue();
        added = 0;
    }
    // Stores the value; a non-empty path with a context is parsed in place and added to the tree.
    void Set(T v, const char* text, const DovBinding::BindingManager* context, DovBinding::BindingTree* tree);
    void Evaluate(const DovBinding::BindingManager* context);
    void Repoint();
    void Release(DovBinding::BindingTree* tree);
};

class MapItem final : public RenderItem
{
public:
    static constexpr uint32_t kColours = 7;
    uint32_t Init(ElementPool& pool, uint32_t view) override;
    void Release(ElementPool& pool, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context) override;
    uint32_t GetKind() const override { return kItemMap; }

    uint8_t viewBytes[3] = {};
    KoMathVPU::Vector4 viewVectors[2] = {};
    uint32_t viewWords[2] = {};
    RoadSegmentEntry segments[UIRoadMapData::kSegments] = {};
    uint32_t spare = 0;
    KoMathVPU::Vector4 viewSize{0, 0, 0, 0};
    float scaleValue = 0.0f;
    uint32_t colours[kColours] = {};
    uint32_t edgeShape = 2;
    uint32_t edgeClamping = 2;
    DovResource::THandle resource2;
    InPlaceBound<uint32_t> mapColour{0, {}, {}, 0};
};

struct MapIconDefinition
{
    static constexpr uint32_t kMostFurtherSets = 5;
    KoMathVPU::Vector4 size;
    DovResource::THandle resource;
    uint32_t key;
    float rotationOffset;
    FixedStringN<96> rotationPath;
    FixedStringN<96> widthPath;
    FixedStringN<96> heightPath;
    AnimationSet set;
    AnimationSet* further[kMostFurtherSets];
    int32_t furtherCount;
    uint8_t flag1;
    uint8_t flag2;
    uint32_t colour;
    float opacity;
};

struct PlacedMapIcon
{
    uint8_t offRoad;
    ImageItem item;
    InPlaceBound<float> rotation;
    InPlaceBound<float> width;
    InPlaceBound<float> height;
    uint32_t id;
    uint8_t atEdge;
};

class MapElementBase : public UIElement, public TransformProvider
{
public:
    static constexpr uint32_t kMostIcons = 24;
    static constexpr uint32_t kMostDefinitions = 16;
    static constexpr uint32_t kMostOwned = 16;
    static constexpr uint32_t kEdgeRound = 0, kEdgeSquare = 1, kEdgeUnset = 2;
    static constexpr float kRadiansToDegrees = 57.29578f;
    static constexpr uint32_t kEdgeDrawOffset = 34;
    static constexpr uint32_t kOverlayBDrawOffset = 99;
    static constexpr uint32_t kFirstIconDrawOffset = 10;

    void Init(ElementPool& pool, uint32_t view) override;
    void Release(ElementPool& pool, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context) override;
    float GetAnimationProgress() const override { return mapItem.players.FirstProgress(); }
    void Update(const LayoutServices& frame) override { CommonUpdate(frame); }
    void Relocate(ElementPool& pool) override;
    void SetLayout(float x, float y, const char* pathX, const char* pathY, uint32_t anchor, float width, float height,
                   const char* pathScaleX, const char* pathScaleY, const DovBinding::BindingManager* context,
                   DovBinding::BindingTree* tree) override;
    KoMathVPU::Vector4 GetScaledSize() override;
    KoMathVPU::Vector4 GetPosition() override { return KoMathVPU::Vector4{mapItem.x.value, mapItem.y.value, 0, 0}; }
    void SetColour(const KoMathVPU::Vector4& colour) override;
    void SetHidden(bool hidden) override;
    void SetTransformProvider(TransformProvider* provider) override;
    void AttachAnimationSet(const AnimationSet& set, const DovBinding::BindingManager* context) override;
    void SetMaskItemA(uint32_t) override {}
    void SetMaskItemB(uint32_t) override {}
    void SetDrawMode(uint32_t) override {}
    void ApplyDrawOrder() override;

    virtual void SetDefaultEdgeClamping() = 0;
    virtual bool GetCentre(KoMathVPU::Vector4& out, const LayoutServices& frame, const KoMathVPU::Vector4& direction) = 0;
    virtual float GetRange() const = 0;

    // The transform provider part: the map item's position before the parent's.
    void GetTransformRelativeTo(KoMathVPU::Matrix44& out, uint32_t ancestorId) override;
    void GetWorldTransform(KoMathVPU::Matrix44& out) override;
    AnimationPlayerList* GetAnimationPlayers() override { return &mapItem.players; }

    // "ROUND" 0, "SQUARE" 1, anything else 0; to the element and the map item.
    void SetEdgeShape(const char* name);
    // Kept within [0, 0.5].
    void SetSquareEdgeFraction(float fraction);
    void SetMapColour(uint32_t colour, const char* path, const LayoutServices* services);
    void SetTilt(float v, const char* path, const LayoutServices* s) { tilt.Set(v, path, Context(s), Tree(s)); }
    void SetLookAhead(float v, const char* path, const LayoutServices* s) { lookAhead.Set(v, path, Context(s), Tree(s)); }
    void SetHeight(float v, const char* path, const LayoutServices* s) { height.Set(v, path, Context(s), Tree(s)); }
    void SetFieldOfView(float v, const char* path, const LayoutServices* s)
    {
        fieldOfView.Set(v, path, Context(s), Tree(s));
    }
    void SetCentre(const KoMathVPU::Vector4& v, const char* path, const LayoutServices* s)
    {
        centre.Set(v, path, Context(s), Tree(s));
    }
    // The next definition; null (nothing changes) when sixteen are held.
    MapIconDefinition* AddIconDefinition(const KoMathVPU::Vector4& size, const DovResource::THandle& resource,
                                         const char* name, const char* rotationPath, const char* widthPath,
                                         const char* heightPath, float rotationOffset, const AnimationSet& set,
                                         bool flag1, bool flag2, uint32_t colour, float opacity);
    // A copy of the set in a block of the binding heap, appended to the definition's further sets;
    // false when the definition holds five, the element sixteen blocks, or the heap has none.
    bool AddIconAnimationSet(const AnimationSet& set, uint32_t definition);
    // Places the three layers over the largest extent per axis.
    void FitLayers();
    // The point clamped to the view's edge circle; outside tells whether it was outside.
    KoMathVPU::Vector4 ClampToView(const KoMathVPU::Vector4& p, bool& outside) const;
    void SetUpCamera(const LayoutServices& frame);

    MapItem mapItem;
    InPlaceBound<KoMathVPU::Vector4> centre{{0, 0, 0, 0}, {}, {}, 0};
    InPlaceBound<float> lookAhead{0.0f, {}, {}, 0};
    uint32_t cameraFromContext = 0;
    RenderCamera camera = {};
    PlacedMapIcon icons[kMostIcons];
    uint32_t iconCount = 0;
    MapIconDefinition definitions[kMostDefinitions];
    uint32_t definitionCount = 0;
    KoMathVPU::Vector4 eye{0, 0, 0, 0};
    KoMathVPU::Vector4 target{0, 0, 0, 0};
    KoMathVPU::Vector4 position{0, 0, 0, 0};
    KoMathVPU::Vector4 mapSize{0, 0, 0, 0};
    ImageItem overlayA;
    ImageItem overlayB;
    InPlaceBound<float> tilt{0.0f, {}, {}, 0};
    InPlaceBound<float> height{250.0f, {}, {}, 0};
    InPlaceBound<float> fieldOfView{1.42f, {}, {}, 0};
    uint8_t headingUp = 0;
    uint32_t edgeShape = kEdgeUnset;
    uint32_t edgeClamping = 0;
    float squareEdgeFraction = 0.0f;
    void* owned[kMostOwned] = {};
    uint32_t ownedCount = 0;
    UIAllocationPoolRecord* heap = nullptr;
    // Kept from the record for the map drawing.
    float keptWord = 0.0f;
    // The pool the icons' items register in.
    ElementPool* itemPool = nullptr;

protected:
    void CommonUpdate(const LayoutServices& frame);
    void UpdateIcons(const LayoutServices& frame);
    void SetUpIcon(PlacedMapIcon& icon, const MapIconDefinition& definition, int32_t variant, uint32_t viewIndex,
                   const LayoutServices& frame);
    void PlaceIcon(PlacedMapIcon& icon, const LayoutServices& frame, bool world, const KoMathVPU::Vector4& at,
                   float rotation);
    const MapIconDefinition* FindDefinition(uint32_t key) const;
    // The road map data's icons (none without one).
    const UIRoadMapData* RoadMap(const LayoutServices& frame) const;
};

class MiniMapElement final : public MapElementBase
{
public:
    uint32_t GetKind() const override { return kElementMiniMap; }
    void Init(ElementPool& pool, uint32_t view) override;
    void SetDefaultEdgeClamping() override;
    bool GetCentre(KoMathVPU::Vector4& out, const LayoutServices& frame, const KoMathVPU::Vector4& direction) override;
    float GetRange() const override { return 1500.0f; }
    // The last point the minimap followed, kept while there is nothing to follow.
    KoMathVPU::Vector4 lastCentre{0, 0, 0, 0};
};

class MapElement final : public MapElementBase
{
public:
    uint32_t GetKind() const override { return kElementMap; }
    void Init(ElementPool& pool, uint32_t view) override;
    void Update(const LayoutServices& frame) override;
    void SetDefaultEdgeClamping() override;
    bool GetCentre(KoMathVPU::Vector4& out, const LayoutServices& frame, const KoMathVPU::Vector4& direction) override;
    float GetRange() const override { return 7500.0f; }
};

UIElement* CreateMiniMapElement(ElementPool& pool, uint32_t& outId, uint32_t view);
UIElement* CreateMapElement(ElementPool& pool, uint32_t& outId, uint32_t view);
} // namespace UILayouts
