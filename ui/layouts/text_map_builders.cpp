// The builders of the element records that carry text or a map.
#include <cstring>

#include "core/text/crc.h"
#include "ui/layouts/animation_set.h"
#include "ui/layouts/element_builder.h"
#include "ui/layouts/element_records.h"
#include "ui/layouts/layout_instance.h"
#include "ui/layouts/map_elements.h"
#include "ui/layouts/text_elements.h"
#include "ui/managers/ui_record_reader.h"

namespace UILayouts
{
namespace
{
using Name = FixedStringN<256>;

// Reads four floats in a row, 16 bytes from the offset, and packs them into one colour word. Most
// callers pass the result to ColourPresent() before storing it, so that an absent colour does not
// overwrite an item's default.
uint32_t RecordColour(const uint8_t* record, uint32_t offset)
{
    float c[4];
    for (uint32_t i = 0; i < 4; ++i)
        c[i] = UIRecord::F32(record, offset + 4 * i);
    return PackColour(c);
}

// Turns a record's alignment code into the name SetAlignment() parses. The two numberings differ:
// code 0 "LEFT" and code 3 "FULL" both end as 0, while 1 and 2 keep their numbers. A code of 4 or
// more gives the empty name, which also ends as 0.
const char* AlignmentName(uint32_t code)
{
    static const char* const kNames[4] = {"LEFT", "CENTRE", "RIGHT", "FULL"};
    return code < 4 ? kNames[code] : "";
}

// Tells whether the handle field holds anything, so that a handle is made only from a word that is
// not zero.
bool HasHandle(const uint8_t* record, uint32_t offset) { return record != nullptr && UIRecord::U32(record, offset) != 0; }

// The text colour of a style: the resolved font style's first colour when the style names one,
// else the fallback colour.
uint32_t StyleTextColour(const uint8_t* style, const LayoutServices* services)
{
    const uint32_t fallback = RecordColour(style, TextStyleRecord::kFallbackColour);
    if (!HasHandle(style, TextStyleRecord::kFontStyle) || services == nullptr || services->fontStyleColour == nullptr)
        return fallback;
    const DovResource::THandle handle = UIRecord::Handle(style, TextStyleRecord::kFontStyle);
    const uint8_t* fontStyle = handle.IsNull() ? nullptr : handle.GetData();
    // The callback writes its answer here. When it returns false the fallback is returned instead,
    // so a value it may have written before failing is not used.
    uint32_t colour = fallback;
    if (fontStyle == nullptr || !services->fontStyleColour(services->fontStyles, fontStyle, colour))
        return fallback;
    return colour;
}

// A text field of an element record: with the layout's definition resource known, only a text
// that lies in it is read.
const char* RecordText(const LayoutInstance& instance, const uint8_t* record, uint32_t offset)
{
    // Without the definition's data there are no bounds to compare with, so the text is read
    // straight from the record.
    if (instance.definition == nullptr || instance.definition->GetData() == nullptr)
        return UIRecord::TextOrEmpty(record, offset);
    return UIRecord::TextInOrEmpty(*instance.definition, record, offset);
}

// Passes a record's text through the instance's ResolveName(), so the paths and names the builders
// use are the resolved ones, not the text as stored.
void Resolve(LayoutInstance& instance, const uint8_t* record, uint32_t offset, Name& out)
{
    instance.ResolveName(UIRecord::TextOrEmpty(record, offset), out);
}

// The same for a map record and its icons, whose texts are read only inside the layout's resource.
void ResolveInDefinition(LayoutInstance& instance, const uint8_t* record, uint32_t offset, Name& out)
{
    instance.ResolveName(RecordText(instance, record, offset), out);
}

// What a text item takes from the style record; the colour path is bound unless unbound is asked.
void ApplyStyle(LayoutInstance& instance, TextItem& item, const uint8_t* style, const LayoutServices* services,
                bool bindColour)
{
    // No style leaves the item as its defaults have it, for example font size 20 and white text.
    if (style == nullptr)
        return;
    item.fontSize = float(UIRecord::I32(style, TextStyleRecord::kFontSize));
    item.SetAlignment(AlignmentName(UIRecord::U32(style, TextStyleRecord::kAlignment)));
    item.fontStyle = UIRecord::Handle(style, TextStyleRecord::kFontStyle);
    item.styleFlag1 = UIRecord::U8(style, TextStyleRecord::kFlag1);
    // The flag goes with the colour path: a caller that asks for no binding, as the text list
    // does, also leaves styleFlag2 at its default.
    if (bindColour)
        item.styleFlag2 = UIRecord::U8(style, TextStyleRecord::kFlag2);
    const uint32_t override = RecordColour(style, TextStyleRecord::kOverrideColour);
    // The flag is raised only along with a colour that is present, so a style without an override
    // colour leaves both the flag and colour 1 alone.
    if (ColourPresent(override))
    {
        item.colours[1].value = override;
        item.overrideColour = 1;
    }
    item.colours[0].value = StyleTextColour(style, services);
    if (bindColour)
    {
        Name path;
        Resolve(instance, style, TextStyleRecord::kColourPath, path);
        // Bound after the plain value is stored, so the style's colour stands until an update
        // reads the bound one.
        item.Bind(item.colours[0].bound, path.GetText(), Context(services), Tree(services));
    }
}

void ApplyOffsetEffect(TextItem& item, const uint8_t* effect)
{
    if (effect == nullptr)
        return;
    // The mode is a 32-bit word in the record and a byte in the item, so only its low 8 bits are
    // kept.
    item.offsetMode = uint8_t(UIRecord::U32(effect, OffsetEffectRecord::kMode));
    // The angle and distance are turned into a vector once, here; the item does not keep them. An
    // angle of 90 degrees with distance 2 gives about (2, 0, 2, 2).
    item.SetOffset(UIRecord::F32(effect, OffsetEffectRecord::kAngle), UIRecord::F32(effect, OffsetEffectRecord::kDistance));
    const uint32_t colour = RecordColour(effect, OffsetEffectRecord::kColour);
    if (ColourPresent(colour))
        item.colours[2].value = colour;
}

void ApplyEdgeEffect(TextItem& item, const uint8_t* edge)
{
    // Without an edge record the edge stays off and colour 3 keeps its default.
    if (edge == nullptr)
        return;
    item.edgeOn = UIRecord::U8(edge, EdgeEffectRecord::kOn);
    item.edgeSize = UIRecord::F32(edge, EdgeEffectRecord::kSize);
    const uint32_t colour = RecordColour(edge, EdgeEffectRecord::kColour);
    if (ColourPresent(colour))
        item.colours[3].value = colour;
}

// A template because the plain and the rich text item share no base that has a text block; each
// Item needs a `block` and a BindTextPath() of the same form.
template <class Item>
void ApplyContent(LayoutInstance& instance, Item& item, const uint8_t* content, const LayoutServices* services)
{
    if (content == nullptr)
        return;
    // The id and the path are both handed over, whichever of them the record fills. The choice
    // between them is left to the text block when it resolves the text.
    item.block.SetStringId(UIRecord::U32(content, TextContentRecord::kStringId));
    Name path;
    Resolve(instance, content, TextContentRecord::kPath, path);
    item.BindTextPath(path.GetText(), Context(services), Tree(services));
}

// The text parts shared by the text and the scrolling text.
void ApplyTextParts(LayoutInstance& instance, TextItem& item, const uint8_t* style, const uint8_t* offset,
                    const uint8_t* edge, float spacing, const uint8_t* content, const LayoutServices* services)
{
    // The style writes colours 0 and 1, the offset effect colour 2 and the edge effect colour 3,
    // so none of these steps overwrites the colour of another.
    ApplyStyle(instance, item, style, services, true);
    ApplyOffsetEffect(item, offset);
    ApplyEdgeEffect(item, edge);
    item.spacing = spacing;
    ApplyContent(instance, item, content, services);
}

// Creates an element and enters its id in the instance's list. Null means the list is full or the
// pool gave no usable element, and the builders then return false before they touch any property.
UIElement* MakeListed(LayoutInstance& instance, ElementPool& pool,
                      UIElement* (*create)(ElementPool&, uint32_t&, uint32_t))
{
    // Checked before creation, so that a full list does not take an element from the pool that
    // nothing would then list.
    if (instance.elementCount >= LayoutInstance::kMaxElements)
        return nullptr;
    uint32_t id = kNoElement;
    UIElement* element = create(pool, id, instance.view);
    if (element == nullptr || !IsElementId(id))
        return nullptr;
    instance.AddElementId(id);
    return element;
}

void ApplyOpenMask(LayoutInstance& instance, UIElement& element)
{
    // Mask A decides: without it the draw mode stays as it is and mask B is not looked at, even if
    // B has a valid id.
    if (!IsElementId(instance.maskA))
        return;
    element.SetDrawMode(kDrawModeMasked);
    element.SetMaskItemA(instance.maskA);
    if (IsElementId(instance.maskB))
        element.SetMaskItemB(instance.maskB);
}

// Each state animation record of the base-like record as a state set. With `within` (the
// resource the record lies in) given, only the entries and state records that lie in their
// resources.
template <class Attach> void ForEachStateSet(const uint8_t* base, Attach attach, const DovResource::THandle* within = nullptr)
{
    if (within == nullptr)
    {
        const UIRecord::List states = UIRecord::ListAt(base, BaseRecord::kStateAnimations);
        for (uint32_t i = 0; i < states.count; ++i)
        {
            // A fresh set for each record, so nothing carries over from the state before. The
            // callback gets it by reference and may change it before attaching it.
            AnimationSet set;
            AnimationSet::FromStateRecord(set, UIRecord::PointerAt(states, i));
            attach(set);
        }
        return;
    }
    DovResource::THandle arrayIn;
    // Entries are 4 bytes each. The array may lie in another resource than the record; `arrayIn`
    // receives the one it lies in, and the entries are then checked against that.
    const UIRecord::List states = UIRecord::ListIn(*within, base, BaseRecord::kStateAnimations, 4, &arrayIn);
    for (uint32_t i = 0; i < states.count; ++i)
    {
        // Receives the resource the state record lies in, which FromStateRecord() needs to keep
        // the record's own lists within bounds.
        DovResource::THandle stateIn;
        const uint8_t* state = UIRecord::EntryIn(arrayIn, states, i, StateAnimationRecord::kBytes, &stateIn);
        // Only this entry is dropped; the states after it are still attached.
        if (state == nullptr)
            continue;
        AnimationSet set;
        AnimationSet::FromStateRecord(set, state, &stateIn);
        attach(set);
    }
}
} // namespace

namespace ElementBuilder
{
bool BuildText(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
               const LayoutServices* services)
{
    UIElement* element = MakeListed(instance, pool, CreateTextElement);
    if (element == nullptr)
        return false;
    ApplyBaseProperties(instance, *element, base, services);
    TextElement& text = *static_cast<TextElement*>(element);
    ApplyTextParts(instance, text.item, UIRecord::Pointer(record, TextRecord::kStyle),
                   UIRecord::Pointer(record, TextRecord::kOffsetEffect), UIRecord::Pointer(record, TextRecord::kEdgeEffect),
                   float(UIRecord::I32(record, TextRecord::kSpacing)), UIRecord::Pointer(record, TextRecord::kContent),
                   services);
    // Here the record decides, unlike the scrolling text, which sets the same field to 1 whatever
    // its record says.
    text.sizeFromObject = UIRecord::U8(record, TextRecord::kTextFlag);
    return true;
}

bool BuildRichText(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
                   const LayoutServices* services)
{
    UIElement* element = MakeListed(instance, pool, CreateRichTextElement);
    if (element == nullptr)
        return false;
    ApplyBaseProperties(instance, *element, base, services);
    RichTextItem& item = static_cast<RichTextElement*>(element)->item;
    const uint8_t* style = UIRecord::Pointer(record, RichTextRecord::kStyle);
    if (style != nullptr)
    {
        item.SetAlignment(AlignmentName(UIRecord::U32(style, TextStyleRecord::kAlignment)));
        // The first style sets both sizes. A second style, read further down, replaces fontSize2,
        // so its block must stay after this one; without a second style the two sizes are equal.
        item.fontSize1 = item.fontSize2 = float(UIRecord::I32(style, TextStyleRecord::kFontSize));
        item.fontStyle1 = UIRecord::Handle(style, TextStyleRecord::kFontStyle);
        item.styleFlag1 = UIRecord::U8(style, TextStyleRecord::kFlag1);
        item.styleFlag2 = UIRecord::U8(style, TextStyleRecord::kFlag2);
        item.colourA.value = StyleTextColour(style, services);
        Name path;
        Resolve(instance, style, TextStyleRecord::kColourPath, path);
        item.Bind(item.colourA.bound, path.GetText(), Context(services), Tree(services));
        // The plain override field only decides whether there is an override. The colour stored is
        // read from the rich override field of the same style.
        if (ColourPresent(RecordColour(style, TextStyleRecord::kOverrideColour)))
        {
            item.colours[RichTextItem::kOverride] = RecordColour(style, TextStyleRecord::kRichOverrideColour);
            item.overrideColour = 1;
        }
    }
    if (const uint8_t* second = UIRecord::Pointer(record, RichTextRecord::kSecondStyle))
    {
        // The second style gives size, font and two colours only; alignment, flags and the colour
        // path come from the first. Its colours are stored without a presence test, so they
        // replace the defaults in any case.
        item.fontSize2 = float(UIRecord::I32(second, TextStyleRecord::kFontSize));
        item.fontStyle2 = UIRecord::Handle(second, TextStyleRecord::kFontStyle);
        item.colourB.value = RecordColour(second, RichTextRecord::kSecondStyleColour);
        item.colours[RichTextItem::kSecondStyleSecond] = RecordColour(second, RichTextRecord::kSecondStyleSecondColour);
    }
    // The order matters: entry i fills offsets[i], and GetEffectColour() looks at the mode of
    // effect 0 alone to decide whether the offset colours are used.
    const uint32_t effects[2] = {RichTextRecord::kOffsetEffect0, RichTextRecord::kOffsetEffect1};
    for (uint32_t i = 0; i < 2; ++i)
        if (const uint8_t* e = UIRecord::Pointer(record, effects[i]))
        {
            item.offsets[i].mode = uint8_t(UIRecord::U32(e, OffsetEffectRecord::kMode));
            item.SetEffectOffset(i, UIRecord::F32(e, OffsetEffectRecord::kAngle),
                                 UIRecord::F32(e, OffsetEffectRecord::kDistance));
            const uint32_t colour = RecordColour(e, OffsetEffectRecord::kColour);
            if (ColourPresent(colour))
                item.colours[i == 0 ? RichTextItem::kOffset0 : RichTextItem::kOffset1] = colour;
        }
    // The first edge must come first, since GetEffectColour() asks only edges[0] whether the edge
    // colours apply.
    const uint32_t edges[2] = {RichTextRecord::kFirstEdge, RichTextRecord::kSecondEdge};
    for (uint32_t i = 0; i < 2; ++i)
        if (const uint8_t* e = UIRecord::Pointer(record, edges[i]))
        {
            item.edges[i].on = UIRecord::U8(e, EdgeEffectRecord::kOn);
            item.edges[i].size = UIRecord::F32(e, EdgeEffectRecord::kSize);
            const uint32_t colour = RecordColour(e, EdgeEffectRecord::kColour);
            if (ColourPresent(colour))
                item.colours[i == 0 ? RichTextItem::kFirstEdge : RichTextItem::kSecondEdge] = colour;
        }
    item.spacing = float(UIRecord::I32(record, RichTextRecord::kSpacing));
    ApplyContent(instance, item, UIRecord::Pointer(record, RichTextRecord::kContent), services);
    Name flagPath;
    Resolve(instance, record, RichTextRecord::kFlagPath, flagPath);
    item.Bind(item.flagByte.bound, flagPath.GetText(), Context(services), Tree(services));
    const uint32_t resourceId = UIRecord::U32(UIRecord::Pointer(record, RichTextRecord::kResource), RichTextRecord::kResourceId);
    // The id goes into the low 32 bits below a fixed high word: id 0x2A gives 0x010000000000002A.
    // The cast to 64 bits has to come before the shift, as shifting a 32-bit value by 32 is
    // undefined. Id 0 leaves the key as it was.
    if (resourceId != 0)
        item.nameKeys[0] = (uint64_t(0x1000000) << 32) | resourceId;
    return true;
}

bool BuildScrollingText(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
                        const LayoutServices* services)
{
    UIElement* element = MakeListed(instance, pool, CreateScrollingTextElement);
    if (element == nullptr)
        return false;
    ApplyBaseProperties(instance, *element, base, services);
    ScrollingTextElement& scroll = *static_cast<ScrollingTextElement*>(element);
    ApplyTextParts(instance, scroll.text, UIRecord::Pointer(record, ScrollingTextRecord::kStyle),
                   UIRecord::Pointer(record, ScrollingTextRecord::kOffsetEffect),
                   UIRecord::Pointer(record, ScrollingTextRecord::kEdgeEffect),
                   float(UIRecord::I32(record, ScrollingTextRecord::kSpacing)),
                   UIRecord::Pointer(record, ScrollingTextRecord::kContent), services);
    scroll.sizeFromObject = 1;
    // The three numbered parameters have different types: the first two are read as integers, the
    // third as a float.
    scroll.mode = UIRecord::I32(record, ScrollingTextRecord::kParameter1);
    scroll.axis = UIRecord::I32(record, ScrollingTextRecord::kParameter2);
    scroll.speed = UIRecord::F32(record, ScrollingTextRecord::kParameter3);
    scroll.noLookup = UIRecord::U8(record, ScrollingTextRecord::kScrollFlag);
    if (const uint8_t* image = UIRecord::Pointer(record, ScrollingTextRecord::kImage))
    {
        // The image record only wraps a base record; the size, position and anchor of the
        // indicator are read from that inner base, not from the image record.
        const uint8_t* b = UIRecord::Pointer(image, kSubRecordBase);
        scroll.SetScrollIndicator(UIRecord::Handle(b, BaseRecord::kResource), float(UIRecord::I32(b, BaseRecord::kWidth)),
                                  float(UIRecord::I32(b, BaseRecord::kHeight)), float(UIRecord::I32(b, BaseRecord::kX)),
                                  float(UIRecord::I32(b, BaseRecord::kY)), UIRecord::U32(b, BaseRecord::kAnchor));
        ForEachStateSet(b, [&](AnimationSet& set) {
            Name resolved;
            // Resolved into a separate string because the source is the set's own name. Only then
            // is the old name emptied and the result put in its place.
            instance.ResolveName(set.name.GetText(), resolved);
            set.name.Truncate(0);
            set.name.Append(resolved.GetText());
            // A name index of -1 means there is none. Otherwise it shifts the set's index: 3 in
            // the record with name index 2 gives 5.
            if (instance.nameIndex != -1)
                set.index += instance.nameIndex;
            scroll.indicator.players.AttachSet(set, Context(services));
        });
    }
    Name a, b, c;
    Resolve(instance, record, ScrollingTextRecord::kSourcePath, a);
    Resolve(instance, record, ScrollingTextRecord::kTargetPath, b);
    Resolve(instance, record, ScrollingTextRecord::kThirdPath, c);
    scroll.SetReferenceA(a.GetText(), services);
    scroll.SetReferenceB(b.GetText(), services);
    scroll.SetReferenceC(c.GetText(), services);
    return true;
}

bool BuildTextList(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
                   const LayoutServices* services)
{
    UIElement* element = MakeListed(instance, pool, CreateTextListElement);
    if (element == nullptr)
        return false;
    TextListElement& list = *static_cast<TextListElement*>(element);
    Name listPath;
    Resolve(instance, record, TextListRecord::kListPath, listPath);
    // A list path wins: the items are then built from the bound list and the fixed entries of the
    // record are not read. Those entries are used only when the resolved path is empty.
    if (listPath.GetLength() != 0)
        list.BuildTextList(listPath.GetText(), Context(services), Tree(services), pool, instance.view);
    else
        for (uint32_t i = 0; i < TextListRecord::kItems; ++i)
        {
            // The entries are 4-byte pointers in a row, so entry 2 lies at kFirstItem + 8. An
            // empty slot is passed over and does not end the list.
            const uint8_t* entry = UIRecord::Pointer(record, TextListRecord::kFirstItem + 4 * i);
            if (entry == nullptr)
                continue;
            // When the list takes no more items the loop ends, and the items added so far stay.
            if (!list.AddTextListItem(UIRecord::U32(entry, TextListRecord::kItemStringId), pool, instance.view))
                break;
            Name path;
            Resolve(instance, entry, TextListRecord::kItemPath, path);
            // The item just added is the last one, so its index is itemCount - 1; this holds only
            // because a failed add has already left the loop.
            list.items[list.itemCount - 1].BindTextPath(path.GetText(), Context(services), Tree(services));
        }
    // This builder makes the layout path, animation and mask calls itself where the other text
    // builders call ApplyBaseProperties(). The base's resource and set name go to the items
    // further down.
    ResolveLayoutPaths(instance, list, base, services);
    AddAnimations(instance, list, base, services);
    const uint8_t* style = UIRecord::Pointer(record, TextListRecord::kStyle);
    // Runs after the items exist, for bound and fixed items alike. The false passed to
    // ApplyStyle() keeps the style's colour path from being bound for each item; the items take
    // the plain colour.
    for (uint32_t i = 0; i < list.itemCount; ++i)
    {
        list.items[i].resource = UIRecord::Handle(base, BaseRecord::kResource);
        ApplyStyle(instance, list.items[i], style, services, false);
    }
    Name playerPath;
    Resolve(instance, base, BaseRecord::kSetName, playerPath);
    if (playerPath.GetLength() != 0)
        list.SetItemPlayerPaths(playerPath.GetText(), Context(services));
    list.speed = float(UIRecord::I32(record, TextListRecord::kSpeed));
    list.gap = float(UIRecord::I32(record, TextListRecord::kGap));
    ApplyOpenMask(instance, list);
    return true;
}

namespace
{
// The map record's own fields run to 316; a base record holds 256 bytes, an icon record its
// colour pointer at 56, a colour record its palette name at 56, an opacity record its percent.
constexpr uint32_t kMapRecordBytes = MapRecord::kBytes;
constexpr uint32_t kBaseRecordBytes = 256;
// The offset of the named field plus its own 4 bytes, so 56 + 4 = 60 for this record and the
// colour record. Code that reads a field further on must raise the size with it, or the bounds
// check no longer covers that field.
constexpr uint32_t kIconRecordBytes = MapIconRecord::kColour + 4;
constexpr uint32_t kColourRecordBytes = ColourValueRecord::kPaletteName + 4;
constexpr uint32_t kOpacityRecordBytes = OpacityValueRecord::kPercent + 4;

// With the layout's definition resource known, a record is read only where it lies whole in it.
const uint8_t* InDefinition(const LayoutInstance& instance, const uint8_t* record, uint32_t bytes)
{
    // With no definition data the record comes back unchecked, and null stays null. A null result
    // for a record that was not null therefore means it does not lie whole in the resource.
    if (record == nullptr || instance.definition == nullptr || instance.definition->GetData() == nullptr)
        return record;
    return UIRecord::RecordIn(*instance.definition, record, bytes);
}
} // namespace

// Two ranges overlap when each starts before the other ends. With the record at 0 and its 316
// bytes, a base at 300 is refused, since 300 < 316 and 0 < 556, while a base at 316 passes. These
// checks come before the element is made, so a refused record takes nothing from the pool. `mini`
// only chooses which element is created.
bool BuildMap(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
              const LayoutServices* services, bool mini)
{
    // Outside data: a map record shorter than its fields (its base element lying over them), or
    // one that runs past the layout's resource, builds nothing.
    if (record == nullptr || InDefinition(instance, record, kMapRecordBytes) == nullptr ||
        (base != nullptr && base < record + kMapRecordBytes && record < base + kBaseRecordBytes))
        return false;
    UIElement* element = MakeListed(instance, pool, mini ? CreateMiniMapElement : CreateMapElement);
    if (element == nullptr)
        return false;
    MapElementBase& map = *static_cast<MapElementBase*>(element);
    ResolveLayoutPaths(instance, map, base, services);
    AddAnimations(instance, map, base, services);

    // The offsets come from a table, so the colours need not lie one after another in the record.
    for (uint32_t i = 0; i < MapItem::kColours; ++i)
        map.mapItem.colours[i] = RecordColour(record, MapRecord::kColours[i]);
    Name path;
    ResolveInDefinition(instance, record, MapRecord::kMapColourPath, path);
    map.SetMapColour(RecordColour(record, MapRecord::kMapColour), path.GetText(), services);
    map.keptWord = UIRecord::F32(record, MapRecord::kKeptWord);
    map.mapItem.scaleValue = UIRecord::F32(record, MapRecord::kScale);
    map.headingUp = UIRecord::U8(record, MapRecord::kHeadingUp);
    map.SetEdgeShape(RecordText(instance, record, MapRecord::kEdgeShape));

    // Each row ties a setter to the offsets of its path and its plain value. A new bindable float
    // needs only another row, provided its setter has the same signature.
    const struct
    {
        void (MapElementBase::*set)(float, const char*, const LayoutServices*);
        uint32_t path, value;
    } floats[] = {{&MapElementBase::SetHeight, MapRecord::kHeightPath, MapRecord::kHeight},
                  {&MapElementBase::SetFieldOfView, MapRecord::kFieldOfViewPath, MapRecord::kFieldOfView},
                  {&MapElementBase::SetLookAhead, MapRecord::kLookAheadPath, MapRecord::kLookAhead},
                  {&MapElementBase::SetTilt, MapRecord::kTiltPath, MapRecord::kTilt}};
    for (const auto& f : floats)
    {
        Name p;
        ResolveInDefinition(instance, record, f.path, p);
        (map.*f.set)(UIRecord::F32(record, f.value), p.GetText(), services);
    }
    Name centrePath;
    ResolveInDefinition(instance, record, MapRecord::kCentrePath, centrePath);
    map.SetCentre(KoMathVPU::Vector4{UIRecord::F32(record, MapRecord::kCentre), UIRecord::F32(record, MapRecord::kCentre + 4),
                                     UIRecord::F32(record, MapRecord::kCentre + 8),
                                     UIRecord::F32(record, MapRecord::kCentre + 12)},
                  centrePath.GetText(), services);

    const struct
    {
        uint32_t offset;
        ImageItem* item;
    } overlays[] = {{MapRecord::kOverlayA, &map.overlayA}, {MapRecord::kOverlayB, &map.overlayB}};
    for (const auto& o : overlays)
        if (const uint8_t* sub = UIRecord::Pointer(record, o.offset))
        {
            const uint8_t* b = UIRecord::Pointer(sub, kSubRecordBase);
            const float w = float(UIRecord::I32(b, BaseRecord::kWidth));
            const float h = float(UIRecord::I32(b, BaseRecord::kHeight));
            o.item->resource = UIRecord::Handle(b, BaseRecord::kResource);
            // The third and fourth parts repeat the width. An overlay of 200 by 100 gets size
            // (200, 100, 200, 200) and pivot (100, 50, 100, 100), which is its centre.
            o.item->size = KoMathVPU::Vector4{w, h, w, w};
            o.item->pivot = KoMathVPU::Vector4{w * 0.5f, h * 0.5f, w * 0.5f, w * 0.5f};
        }
    map.FitLayers();
    // The handle is two steps away: the record points to a sub-record, that one to its base
    // record, and the base holds the handle.
    map.mapItem.resource =
        UIRecord::Handle(UIRecord::Pointer(UIRecord::Pointer(record, MapRecord::kResource), kSubRecordBase), BaseRecord::kResource);
    map.mapItem.resource2 = UIRecord::Handle(
        UIRecord::Pointer(UIRecord::Pointer(record, MapRecord::kSecondResource), kSubRecordBase), BaseRecord::kResource);
    map.SetSquareEdgeFraction(UIRecord::F32(record, MapRecord::kSquareEdgeFraction));
    // The count must be 0 before the loop, because BuildMapIcon() takes it as the index of the
    // next definition.
    map.definitionCount = 0;

    // A count past the icon array reads no further than the layout's resource, and an icon whose
    // records do not lie in it is left out.
    const bool bounded = instance.definition != nullptr && instance.definition->GetData() != nullptr;
    const UIRecord::List icons = bounded ? UIRecord::ListIn(*instance.definition, record, MapRecord::kIcons, 4)
                                         : UIRecord::ListAt(record, MapRecord::kIcons);
    for (uint32_t i = 0; i < icons.count; ++i)
    {
        const uint8_t* icon = InDefinition(instance, UIRecord::PointerAt(icons, i), kIconRecordBytes);
        if (icon == nullptr)
            continue;
        // Compares the definitions made, not the position in the list, so icons that were left out
        // do not use up room.
        if (map.definitionCount >= MapElementBase::kMostDefinitions)
            break;
        const uint8_t* iconBase = InDefinition(instance, UIRecord::Pointer(icon, MapIconRecord::kBase), kBaseRecordBytes);
        // The result is not looked at: an icon that cannot be built is missing from the map, but
        // the map itself still counts as built.
        BuildMapIcon(instance, iconBase, icon, services, map);
    }
    return true;
}

bool BuildMapIcon(LayoutInstance& instance, const uint8_t* base, const uint8_t* iconRecord,
                  const LayoutServices* services, MapElementBase& map)
{
    const char* name = RecordText(instance, base, BaseRecord::kName);
    // An icon needs a base record and a name. Without either nothing is added to the map, and the
    // definition count stays where it was.
    if (base == nullptr || *name == 0)
        return false;
    Name rotationPath, widthPath, heightPath;
    ResolveInDefinition(instance, base, BaseRecord::kRotationPath, rotationPath);
    // The icon's width and height follow the scale paths of its base record.
    ResolveInDefinition(instance, base, BaseRecord::kScaleXPath, widthPath);
    ResolveInDefinition(instance, base, BaseRecord::kScaleYPath, heightPath);

    // The icon's base record lies in the layout's resource (when that is known): so do the lists
    // it is read from, or they lie in the resources their imports name.
    const DovResource::THandle* within = instance.IsDefinitionLoaded() ? instance.definition : nullptr;
    AnimationSet set;
    AnimationSet::FromBaseElement(instance, base, set, within);
    // The animations come from the base's lists, but the set goes on without a name and with the
    // index field of the base record.
    set.name.Truncate(0);
    set.index = UIRecord::I32(base, BaseRecord::kSetIndex);

    const uint8_t* colourRecord =
        InDefinition(instance, UIRecord::Pointer(iconRecord, MapIconRecord::kColour), kColourRecordBytes);
    uint32_t colour = RecordColour(colourRecord, ColourValueRecord::kColour);
    const char* palette = RecordText(instance, colourRecord, ColourValueRecord::kPaletteName);
    // A palette name takes the place of the record's own colour altogether; that colour counts
    // only when the name is empty.
    if (*palette != 0)
        colour = FindPaletteColour(services, palette);
    // The record holds a whole percentage: 75 becomes 0.75.
    const float opacity =
        float(UIRecord::I32(InDefinition(instance, UIRecord::Pointer(iconRecord, MapIconRecord::kOpacity),
                                         kOpacityRecordBytes),
                            OpacityValueRecord::kPercent)) *
        0.01f;
    const float w = float(UIRecord::I32(base, BaseRecord::kWidth));
    const float h = float(UIRecord::I32(base, BaseRecord::kHeight));
    // Taken before the definition is added, so it is the slot the new one fills. The state sets
    // below are attached by this index, and reading the count after the add would point them past
    // it.
    const uint32_t index = map.definitionCount;
    // The size repeats the width in its last two parts, as the overlays do. The two flags tell
    // only whether the first and the third animation list of the base have entries.
    MapIconDefinition* definition = map.AddIconDefinition(
        KoMathVPU::Vector4{w, h, w, w}, UIRecord::Handle(base, BaseRecord::kResource), name, rotationPath.GetText(),
        widthPath.GetText(), heightPath.GetText(), float(UIRecord::I32(base, BaseRecord::kRotation)), set,
        UIRecord::ListAt(base, BaseRecord::kFirstList).count != 0, UIRecord::ListAt(base, BaseRecord::kThirdList).count != 0,
        colour, opacity);
    // Without a definition there is no slot at `index`, so the state sets must not be attached.
    if (definition == nullptr)
        return false;
    // `within` is null when the definition is not loaded, and the states are then walked without
    // bounds.
    ForEachStateSet(base, [&](AnimationSet& state) { map.AddIconAnimationSet(state, index); }, within);
    return true;
}
} // namespace ElementBuilder
} // namespace UILayouts
