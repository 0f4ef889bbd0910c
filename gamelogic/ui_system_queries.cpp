#include "gamelogic/ui_system_queries.h"

#include <cstring>

#include "core/text/fixed_wide_string.h"
#include "gamelogic/game_logic_managers.h"
#include "resource/loader/request_lists.h"
#include "ui/layouts/map_elements.h"
#include "ui/layouts/render_items.h"
#include "ui/layouts/text_items.h"
#include "ui/managers/ui_managers.h"
#include "ui/layouts/transform_provider.h"
#include "ui/pages/ui_anchor.h"
#include "ui/pages/ui_element_description.h"
#include "ui/pages/ui_material.h"
#include "ui/pages/ui_text_style.h"
#include "ui/runtime/elements/ui_road_map_element.h"

namespace
{
constexpr uint32_t kSlots = GameUISystem::kElementSlots;
static_assert(UILayouts::ElementPool::kItems == kSlots, "the layouts' item table is the UI module's slot table");

// The runtime's element classes the layouts' text items become.
constexpr uint32_t kTextDescriptionKind = 0;
// The UI module's element class of an image, shape, mask or map item; kNoElementKind for the
// items it has none for (empty items). A shape is an image that lays out its own geometry. A
// named image is the game's video: the UI module's video element, showing the movie's frame (no
// other picture of the game is found by a name).
constexpr uint32_t kNoElementKind = 0xffffffffu;
constexpr uint32_t kImageDescriptionKind = 2;
constexpr uint32_t kMapDescriptionKind = 4;
constexpr uint32_t kMaskDescriptionKind = 7;
constexpr uint32_t kVideoDescriptionKind = 6;
constexpr uint32_t OverlayKindOf(uint32_t itemKind)
{
    switch (itemKind)
    {
    case UILayouts::kItemImage:
    case UILayouts::kItemShape:
        return kImageDescriptionKind;
    case UILayouts::kItemNamedImage:
        return kVideoDescriptionKind;
    case UILayouts::kItemMap:
        return kMapDescriptionKind;
    case UILayouts::kItemMask:
        return kMaskDescriptionKind;
    default:
        return kNoElementKind;
    }
}
// The alpha byte of a colour word scaled by an opacity (0 to 1), as the image items keep them.
uint32_t WithOpacity(uint32_t colour, float opacity)
{
    const float a = float(colour >> 24) * (opacity < 0.0f ? 0.0f : opacity > 1.0f ? 1.0f : opacity);
    return (colour & 0x00FFFFFFu) | uint32_t(a + 0.5f) << 24;
}
// The count word of a shown and of a hidden element.
constexpr uint32_t kShownVisibility = 2;
constexpr uint32_t kHiddenVisibility = 0;

uint32_t LengthOf(const char16_t* text)
{
    uint32_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

// The two words of a reference to the record behind the handle (data below 2 GiB), offset 0.
void InstanceWords(const DovResource::THandle& handle, uint32_t (&out)[2])
{
    const uint8_t* data = handle.IsNull() ? nullptr : handle.GetData();
    out[0] = uint32_t(reinterpret_cast<uintptr_t>(data));
    out[1] = 0;
}
} // namespace

// The text styles the descriptions name, resolved from each item's font-style record at the
// fill: instance {slot + 1, tag}.
class QueryTextStyles final : public UITextStyleSource
{
public:
    bool Fill(const uint32_t instance[2], UITextStyle& out) const override
    {
        if (instance[1] != UISystemQueries::kStyleInstanceTag || instance[0] == 0 || instance[0] > kSlots)
            return false;
        const FontStyle& s = styles[instance[0] - 1];
        if (s.valid == 0)
            return false;
        out.fontId = s.font;
        out.font = nullptr;
        out.size = s.size;
        out.colour = s.colour;
        out.secondColour = s.secondColour;
        out.lineSpacing = s.float88;
        out.lineSpacingSwitch = s.byte121;
        out.caretIndex = s.last;
        return true;
    }
    FontStyle styles[kSlots];
};

// The UI materials by number, each read from its acquired material's parameter table at the fill;
// one whose table is missing or spoiled is no UI material.
class QueryMaterials final : public UIMaterialTable
{
public:
    const UIMaterial* Find(uint32_t materialId) const override
    {
        for (uint32_t i = 0; i < UISystemQueries::kUIMaterials; ++i)
            if (materialId == UISystemQueries::kUIMaterialNumbers[i] && valid[i])
                return &records[i].material;
        return nullptr;
    }

    void Update(bool active)
    {
        if (!active)
        {
            requests.Reset();
            for (uint32_t i = 0; i < UISystemQueries::kUIMaterials; ++i)
            {
                handles[i] = DovResource::THandle();
                valid[i] = false;
                records[i].Clear();
            }
            requested = false;
            return;
        }
        bool missing = false;
        for (const DovResource::THandle& h : handles)
            missing = missing || h.IsNull();
        // A list that finished without all of them asks again, as the materials may load later.
        if (!requested || (missing && !Contract::IsPending(requests.state)))
        {
            requests.Reset();
            for (uint32_t i = 0; i < UISystemQueries::kUIMaterials; ++i)
                requests.AddResourceByNumber(UISystemQueries::kUIMaterialNumbers[i], UISystemQueries::kMaterialType,
                                             &handles[i], 0, 0);
            requests.Submit();
            requested = true;
        }
        for (uint32_t i = 0; i < UISystemQueries::kUIMaterials; ++i)
        {
            const DovResource::THandle& h = handles[i];
            valid[i] = !h.IsNull() && records[i].Read(h.GetData(), h.GetBytes());
        }
    }

    ResourceAcquireList requests;
    DovResource::THandle handles[UISystemQueries::kUIMaterials];
    UIMaterialRecord records[UISystemQueries::kUIMaterials];
    bool valid[UISystemQueries::kUIMaterials] = {};
    bool requested = false;
};

// What places a description's element: the world matrix of the layout that holds its item (with
// the layout view's scale from canvas units), taken at the fill; no attachment of its own.
class QueryAnchor final : public UIAnchor
{
public:
    void GetAttachmentTransform(uint32_t, KoMathVPU::Matrix44& out) const override { out = TransformProvider::Identity(); }
    void GetParentMatrix(KoMathVPU::Matrix44& out) const override { out = parent; }
    void GetLocalMatrix(KoMathVPU::Matrix44& out) const override { out = TransformProvider::Identity(); }

    KoMathVPU::Matrix44 parent = TransformProvider::Identity();
};

// What a map item adds to its description: its element's camera, the road colours and the map
// colour, whether it draws every road, the UI's road map and the route flag of each segment.
struct QueryMap
{
    UIRoadMapDescription map;
    uint32_t segmentFlags[UIRoadMapData::kSegments];
};

struct UISystemQueries::Tables
{
    static constexpr uint32_t kMostMaps = 4;
    QueryMap maps[kMostMaps];
    UIElementDescription descriptions[kSlots];
    QueryAnchor anchors[kSlots];
    FixedWideString texts[kSlots];
    QueryTextStyles textStyles;
    QueryMaterials materials;
};

UISystemQueries::UISystemQueries() : m_tables(new Tables()) {}
UISystemQueries::~UISystemQueries() = default;

DovResource::THandle* UISystemQueries::MaterialHandles() { return m_tables->materials.handles; }

namespace
{
// A style from the item's font-style record, read only inside its resource; invalid without one.
FontStyle ResolveItemStyle(const DovResource::THandle& fontStyle)
{
    FontStyle s;
    constexpr uint32_t kFontStyleBytes = 122;
    if (fontStyle.IsNull() || fontStyle.GetData() == nullptr || fontStyle.GetBytes() < kFontStyleBytes)
        return s;
    const UIEnvironment env;
    UIConfigManager::ResolveFontStyle(fontStyle.GetData(), s, env, &fontStyle);
    s.valid = 1;
    return s;
}

void DescribeItem(const UILayouts::RenderItem& item, UIElementDescription& d, QueryAnchor& anchor)
{
    d = UIElementDescription{};
    // An item outside any layout is placed in canvas units as it stands.
    anchor.parent = TransformProvider::Identity();
    if (item.provider != nullptr)
        item.provider->GetWorldTransform(anchor.parent);
    d.anchor = &anchor;
    d.kind = kTextDescriptionKind;
    d.sortKey = int32_t(item.drawOrder);
    d.visibility = (item.flags & UILayouts::RenderItem::kFlagHidden) != 0 ? kHiddenVisibility : kShownVisibility;
    d.layer = item.view;
    InstanceWords(item.resource, d.instance);
    d.width = item.size.x;
    d.height = item.size.y;
    d.factorX = item.scaleX.value;
    d.factorY = item.scaleY.value;
    d.baseX = item.x.value;
    d.baseY = item.y.value;
    d.baseAngle = item.rotation.value;
    d.pivot = item.anchor;
}
} // namespace

namespace
{
// The map part of a map item's description, from the map element that holds the item: its
// camera, its colours, its clamping (the full map's 0 draws every road) and the road map.
void DescribeMap(const UILayouts::MapItem& item, QueryMap& out)
{
    out.map = UIRoadMapDescription{};
    const auto* element = static_cast<const UILayouts::MapElementBase*>(item.provider);
    out.map.camera = element != nullptr ? &element->camera : nullptr;
    std::memcpy(out.map.colours, item.colours, sizeof out.map.colours);
    out.map.baseColour = item.mapColour.value;
    out.map.windowMode = item.edgeClamping;
    UIRoadMapData& roads = GetUIRoadMapData();
    out.map.roadMap = &roads;
    if (const RoadMapData* data = roads.GetRoadData(); data != nullptr)
        out.map.roadMapId[0] = uint32_t(reinterpret_cast<uintptr_t>(data));
    for (uint32_t i = 0; i < UIRoadMapData::kSegments; ++i)
        out.segmentFlags[i] = item.segments[i].flags;
    out.map.segmentFlags = out.segmentFlags;
    out.map.segmentFlagCount = UIRoadMapData::kSegments;
}
} // namespace

void UISystemQueries::Fill(const UIManagers* block, GameUISystem& out)
{
    Tables& t = *m_tables;
    uint32_t maps = 0;
    for (uint32_t slot = 0; slot < kSlots; ++slot)
    {
        out.elementDescriptions[slot] = nullptr;
        t.textStyles.styles[slot] = FontStyle{};
        const UILayouts::RenderItem* item = block != nullptr ? block->layoutElements.items[slot] : nullptr;
        if (item == nullptr)
            continue;
        const uint32_t kind = item->GetKind();
        const char16_t* text = nullptr;
        const DovResource::THandle* fontStyle = nullptr;
        UIElementDescription& d = t.descriptions[slot];
        if (kind == UILayouts::kItemText)
        {
            const auto& textItem = static_cast<const UILayouts::TextItem&>(*item);
            DescribeItem(*item, d, t.anchors[slot]);
            text = textItem.GetText();
            fontStyle = &textItem.fontStyle;
            d.textSize = textItem.fontSize;
            d.textColour = textItem.overrideColour != 0 ? textItem.colours[1].value : textItem.colours[0].value;
            d.alignment = textItem.alignment;
        }
        else if (kind == UILayouts::kItemRichText)
        {
            const auto& rich = static_cast<const UILayouts::RichTextItem&>(*item);
            DescribeItem(*item, d, t.anchors[slot]);
            text = rich.GetText();
            fontStyle = &rich.fontStyle1;
            d.textSize = rich.fontSize1;
            d.textColour = rich.colourA.value;
            d.alignment = rich.alignment;
        }
        else if (const uint32_t element = OverlayKindOf(kind); element != kNoElementKind)
        {
            // Images, shapes, masks and the map: the item's common fields, its render instance
            // (whose material they draw with) and the masks it draws through. An image or a
            // shape lays out its own geometry in its rectangle, in its colour.
            DescribeItem(*item, d, t.anchors[slot]);
            d.kind = element;
            if (item->drawMode == UILayouts::kDrawModeMasked && UILayouts::IsElementId(item->maskA))
            {
                d.linkedSlots[0] = int32_t(item->maskA);
                if (UILayouts::IsElementId(item->maskB))
                    d.linkedSlots[1] = int32_t(item->maskB);
            }
            if (kind == UILayouts::kItemShape)
            {
                const auto& shape = static_cast<const UILayouts::ShapeItem&>(*item);
                d.geometry = shape.shape;
                d.lineWidth = shape.lineWidth;
                d.tintColour = shape.colourWord;
            }
            else if (kind == UILayouts::kItemImage)
            {
                const auto& image = static_cast<const UILayouts::ImageItem&>(*item);
                d.geometry = UIElementDescription::kBoxGeometry;
                d.tintColour = WithOpacity(image.colourWord.value, image.opacity.value);
            }
            else if (kind == UILayouts::kItemNamedImage)
            {
                // The movie's picture fills the item's box, in the transformed image's colour
                // and opacity, in screen space.
                const auto& image = static_cast<const UILayouts::ImageItem&>(*item);
                d.geometry = UIElementDescription::kBoxGeometry;
                d.colour = image.colourWord.value;
                d.opacityFactor = image.opacity.value;
            }
            else if (kind == UILayouts::kItemMap && maps < Tables::kMostMaps)
            {
                // The map element's own transform places the rectangle's top left corner.
                d.baseX = d.baseY = 0.0f;
                d.pivot = 0;
                DescribeMap(static_cast<const UILayouts::MapItem&>(*item), t.maps[maps]);
                d.roadMap = &t.maps[maps++].map;
            }
            out.elementDescriptions[slot] = &d;
            continue;
        }
        else
            // An empty item has no element class of the UI module's.
            continue;
        const char16_t* shown = text != nullptr ? text : UILayouts::kEmptyText;
        t.texts[slot] = FixedWideString(const_cast<char16_t*>(shown), LengthOf(shown) + 1);
        d.text = &t.texts[slot];
        t.textStyles.styles[slot] = ResolveItemStyle(*fontStyle);
        if (t.textStyles.styles[slot].valid != 0)
        {
            d.textStyles[0][0] = slot + 1;
            d.textStyles[0][1] = kStyleInstanceTag;
        }
        out.elementDescriptions[slot] = &d;
    }
    out.textStyles = block != nullptr ? &t.textStyles : nullptr;

    const UICameraManager* cameras = block != nullptr ? &block->cameras : nullptr;
    out.currentCamera = cameras != nullptr ? cameras->GetActiveCamera() : nullptr;
    out.defaultCamera = cameras != nullptr ? cameras->GetDefaultCamera() : nullptr;
    out.sceneCamera = cameras != nullptr ? cameras->GetMainCamera() : nullptr;
    out.fieldOfViewScale = cameras != nullptr ? cameras->GetFovScale() : 1.0f;
    out.cameraLetterbox = cameras != nullptr && cameras->IsMainCameraReshaped() ? 1 : 0;

    t.materials.Update(block != nullptr);
    out.materials = block != nullptr ? &t.materials : nullptr;

    // No page of ours supplies its own background behind a loading screen; the overlays that do
    // keep the loading screen's cover off are the "Transition" and "Vantix" feedback messages.
    out.pageDrawsOwnBackground = 0;
    const char* const overlayQueues[2] = {"Transition", "Vantix"};
    for (uint32_t q = 0; q < 2; ++q)
    {
        const UIMessageQueue* queue = block != nullptr ? block->messages.FindQueue(overlayQueues[q]) : nullptr;
        out.overlayQueueCounts[q] = queue != nullptr ? queue->Count() : 0;
    }
    // The movie's sound is paused with the game only when the sound manager stops keeping the
    // UI's sound group audible; the music pauses while the song manager holds it.
    out.moviePause = block != nullptr && block->sounds.KeepUISoundGroup == 0 ? 1 : 0;
    out.musicIdle = block != nullptr && block->songs.IsMusicHeld() ? 1 : 0;

    // The configuration's font table: each record's font id, in record order.
    out.fontCount = 0;
    std::memset(out.fontIds, 0, sizeof out.fontIds);
    const uint32_t styles = block != nullptr ? block->config.GetFontStyleCount() : 0;
    const UIEnvironment env;
    for (uint32_t i = 0; i < styles && out.fontCount < GameUISystem::kFontRecords; ++i)
    {
        FontStyle s;
        if (block->config.GetFontStyle(i, s, env))
            out.fontIds[out.fontCount++] = s.font;
    }
}
