#include "gamelogic/ui_system_queries.h"

#include <cstring>

#include "core/text/fixed_wide_string.h"
#include "gamelogic/game_logic_managers.h"
#include "ui/layouts/text_items.h"
#include "ui/managers/ui_managers.h"
#include "ui/pages/ui_element_description.h"
#include "ui/pages/ui_text_style.h"

namespace
{
constexpr uint32_t kSlots = GameUISystem::kElementSlots;
static_assert(UILayouts::ElementPool::kItems == kSlots, "the layouts' item table is the UI module's slot table");

// The runtime's element classes the layouts' text items become.
constexpr uint32_t kTextDescriptionKind = 0;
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

struct UISystemQueries::Tables
{
    UIElementDescription descriptions[kSlots];
    FixedWideString texts[kSlots];
    QueryTextStyles textStyles;
};

UISystemQueries::UISystemQueries() : m_tables(new Tables()) {}
UISystemQueries::~UISystemQueries() = default;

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

void DescribeItem(const UILayouts::RenderItem& item, UIElementDescription& d)
{
    d = UIElementDescription{};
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

void UISystemQueries::Fill(const UIManagers* block, GameUISystem& out)
{
    Tables& t = *m_tables;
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
            DescribeItem(*item, d);
            text = textItem.GetText();
            fontStyle = &textItem.fontStyle;
            d.textSize = textItem.fontSize;
            d.textColour = textItem.overrideColour != 0 ? textItem.colours[1].value : textItem.colours[0].value;
            d.alignment = textItem.alignment;
        }
        else if (kind == UILayouts::kItemRichText)
        {
            const auto& rich = static_cast<const UILayouts::RichTextItem&>(*item);
            DescribeItem(*item, d);
            text = rich.GetText();
            fontStyle = &rich.fontStyle1;
            d.textSize = rich.fontSize1;
            d.textColour = rich.colourA.value;
            d.alignment = rich.alignment;
        }
        else
            // The other items have no element class of the UI module's yet.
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
