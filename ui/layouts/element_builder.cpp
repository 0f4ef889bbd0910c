#include "ui/layouts/element_builder.h"

#include <cstring>

#include "ui/layouts/animation_set.h"
#include "ui/layouts/element_records.h"
#include "ui/layouts/layout_elements.h"
#include "ui/layouts/layout_instance.h"
#include "ui/layouts/repeating_list.h"
#include "ui/managers/ui_record_reader.h"
#include "ui/runtime/ui_colour.h"

namespace UILayouts
{
namespace
{
using Work = FixedStringN<256>;
constexpr float kColourLimit = 100000.0f;


void ReadColour(const uint8_t* record, uint32_t offset, float out[4])
{
    for (uint32_t i = 0; i < 4; ++i)
        out[i] = UIRecord::F32(record, offset + 4 * i);
}

RenderItem* MainItem(UIElement& element) { return static_cast<UIItemElement&>(element).GetItem(); }

// A new element of the kind listed in the instance; null when none could be made.
UIElement* MakeListed(LayoutInstance& instance, ElementPool& pool,
                      UIElement* (*create)(ElementPool&, uint32_t&, uint32_t))
{
    if (instance.elementCount >= LayoutInstance::kMaxElements)
        return nullptr;
    uint32_t id = kNoElement;
    UIElement* element = create(pool, id, instance.view);
    if (element == nullptr || !IsElementId(id))
        return nullptr;
    instance.AddElementId(id);
    return element;
}
} // namespace

uint32_t PackColour(const float colour[4])
{
    // Bundle colours are outside input: a NaN or a channel so large that its byte would not fit
    // an integer is held first; in range the runtime's packing (wrapping past 1) is kept.
    float c[4];
    for (int i = 0; i < 4; ++i)
    {
        const float v = colour[i];
        c[i] = !(v == v) ? 0.0f : (v > kColourLimit ? kColourLimit : (v < -kColourLimit ? -kColourLimit : v));
    }
    uint32_t packed = 0;
    DovUI::LinearToSrgbColour(packed, c[0], c[1], c[2], c[3]);
    return packed;
}

namespace ElementBuilder
{
void ResolveLayoutPaths(LayoutInstance& instance, UIElement& element, const uint8_t* base,
                        const LayoutServices* services)
{
    Work x, y, sx, sy;
    instance.ResolveName(UIRecord::TextOrEmpty(base, BaseRecord::kXPath), x);
    instance.ResolveName(UIRecord::TextOrEmpty(base, BaseRecord::kYPath), y);
    instance.ResolveName(UIRecord::TextOrEmpty(base, BaseRecord::kScaleXPath), sx);
    instance.ResolveName(UIRecord::TextOrEmpty(base, BaseRecord::kScaleYPath), sy);
    element.SetLayout(float(UIRecord::I32(base, BaseRecord::kX)), float(UIRecord::I32(base, BaseRecord::kY)),
                      x.GetText(), y.GetText(), UIRecord::U32(base, BaseRecord::kAnchor),
                      float(UIRecord::I32(base, BaseRecord::kWidth)), float(UIRecord::I32(base, BaseRecord::kHeight)),
                      sx.GetText(), sy.GetText(), Context(services), Tree(services));
}

void AddAnimations(LayoutInstance& instance, UIElement& element, const uint8_t* base, const LayoutServices* services)
{
    AnimationSet set;
    AnimationSet::FromBaseElement(instance, base, set);
    element.AttachAnimationSet(set, Context(services));
    const UIRecord::List states = UIRecord::ListAt(base, BaseRecord::kStateAnimations);
    for (uint32_t i = 0; i < states.count; ++i)
    {
        AnimationSet::FromStateRecord(set, UIRecord::PointerAt(states, i));
        Work name;
        instance.ResolveName(set.name.GetText(), name);
        set.name.Truncate(0);
        set.name.Append(name.GetText());
        // A state index from the record near the top of the range wraps round like the
        // two's-complement add it is, instead of overflowing.
        if (instance.nameIndex != -1)
            set.index = int32_t(uint32_t(set.index) + uint32_t(instance.nameIndex));
        element.AttachAnimationSet(set, Context(services));
    }
}

void ApplyExtraResources(UIElement& element, const uint8_t* base)
{
    RenderItem* item = MainItem(element);
    const uint32_t first = UIRecord::U32(base, BaseRecord::kFirstExtraResource);
    const uint32_t second = UIRecord::U32(base, BaseRecord::kSecondExtraResource);
    if (first != 0)
    {
        item->flags |= RenderItem::kFlagFirstExtra;
        item->nameKeys[1] = (uint64_t(0x1000000) << 32) | first;
    }
    if (second != 0)
    {
        item->flags |= RenderItem::kFlagSecondExtra;
        item->nameKeys[2] = (uint64_t(0x1000000) << 32) | second;
    }
}

void ApplyBaseProperties(LayoutInstance& instance, UIElement& element, const uint8_t* base,
                         const LayoutServices* services)
{
    ResolveLayoutPaths(instance, element, base, services);
    AddAnimations(instance, element, base, services);
    ApplyExtraResources(element, base);
    RenderItem* item = MainItem(element);
    item->resource = UIRecord::Handle(base, BaseRecord::kResource);
    element.SetDrawMode(UIRecord::U32(base, BaseRecord::kDrawMode));

    const UIRecord::List parameters = UIRecord::ListAt(base, BaseRecord::kShaderParameters);
    for (uint32_t i = 0; i < parameters.count; ++i)
    {
        const uint8_t* p = UIRecord::PointerAt(parameters, i);
        const uint8_t descriptor[4] = {uint8_t(UIRecord::U32(p, ShaderParameterRecord::kByte0)),
                                       uint8_t(UIRecord::U32(p, ShaderParameterRecord::kRegister) - 6u),
                                       uint8_t(UIRecord::U32(p, ShaderParameterRecord::kByte2)),
                                       uint8_t(UIRecord::U32(p, ShaderParameterRecord::kByte3))};
        float v[4];
        ReadColour(p, ShaderParameterRecord::kValue, v);
        const int32_t index = item->AddParameter(descriptor, KoMathVPU::Vector4{v[0], v[1], v[2], v[3]});
        if (index < 0)
            break;
        item->BindParameter(uint32_t(index), UIRecord::Text(p, ShaderParameterRecord::kPath), Context(services),
                            Tree(services));
    }

    const uint8_t* pairs = UIRecord::Pointer(base, BaseRecord::kPairs);
    const uint32_t pairCount = pairs != nullptr ? UIRecord::U32(base, BaseRecord::kPairs + 4) : 0;
    for (uint32_t i = 0; i < pairCount; ++i)
        if (!item->AddPair(UIRecord::U32(pairs, i * 8), UIRecord::U32(pairs, i * 8 + 4)))
            break;

    Work rotationPath;
    instance.ResolveName(UIRecord::TextOrEmpty(base, BaseRecord::kRotationPath), rotationPath);
    item->rotation.value = float(UIRecord::I32(base, BaseRecord::kRotation));
    if (rotationPath.GetLength() != 0)
        item->Bind(item->rotation.bound, rotationPath.GetText(), Context(services), Tree(services));

    if (IsElementId(instance.maskA))
    {
        element.SetDrawMode(kDrawModeMasked);
        element.SetMaskItemA(instance.maskA);
        if (IsElementId(instance.maskB))
            element.SetMaskItemB(instance.maskB);
    }
}

bool BuildShape(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
                const LayoutServices* services)
{
    UIElement* element = MakeListed(instance, pool, CreateShapeElement);
    if (element == nullptr)
        return false;
    ApplyBaseProperties(instance, *element, base, services);
    ShapeItem* item = static_cast<ShapeItem*>(MainItem(*element));
    float c[4];
    ReadColour(record, ShapeRecord::kColour, c);
    item->SetColourWord(PackColour(c));
    static const char* const kShapeNames[3] = {"BOX", "FRAME", "CIRCLE"};
    const uint32_t code = UIRecord::U32(record, ShapeRecord::kShape);
    item->ParseShape(code < 3 ? kShapeNames[code] : "");
    item->lineWidth = float(UIRecord::I32(record, ShapeRecord::kLineWidth));
    return true;
}

bool BuildImage(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
                const LayoutServices* services)
{
    UIElement* element = MakeListed(instance, pool, CreateImageElement);
    if (element == nullptr)
        return false;
    ApplyBaseProperties(instance, *element, base, services);
    ImageItem* item = static_cast<ImageItem*>(MainItem(*element));

    const uint8_t* colour = UIRecord::Pointer(record, ImageRecord::kColour);
    if (colour != nullptr)
    {
        Work path;
        instance.ResolveName(UIRecord::TextOrEmpty(colour, ColourValueRecord::kPath), path);
        float c[4];
        ReadColour(colour, ColourValueRecord::kColour, c);
        item->colourWord.value = PackColour(c);
        if (path.GetLength() != 0)
            item->Bind(item->colourWord.bound, path.GetText(), Context(services), Tree(services));
        const char* paletteName = UIRecord::TextOrEmpty(colour, ColourValueRecord::kPaletteName);
        if (*paletteName != 0)
            item->SetColourByName(paletteName, services);
    }
    const uint8_t* opacity = UIRecord::Pointer(record, ImageRecord::kOpacity);
    if (opacity != nullptr)
    {
        item->opacity.value = float(UIRecord::I32(opacity, OpacityValueRecord::kPercent)) * 0.01f;
        item->Bind(item->opacity.bound, UIRecord::Text(opacity, OpacityValueRecord::kPath), Context(services),
                   Tree(services));
    }
    Work image;
    instance.ResolveName(UIRecord::TextOrEmpty(record, ImageRecord::kImagePath), image);
    if (image.GetLength() != 0)
        item->Bind(item->imageName, image.GetText(), Context(services), Tree(services));
    return true;
}

bool BuildNamedImage(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t*,
                     const LayoutServices* services)
{
    UIElement* element = MakeListed(instance, pool, CreateNamedImageElement);
    if (element == nullptr)
        return false;
    ApplyBaseProperties(instance, *element, base, services);
    return true;
}

bool BuildEmpty(LayoutInstance& instance, ElementPool& pool, const uint8_t*, const uint8_t*, const LayoutServices*)
{
    return MakeListed(instance, pool, CreateEmptyElement) != nullptr;
}

bool BuildMask(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
               const LayoutServices* services)
{
    if (UIRecord::U8(record, MaskRecord::kClose) != 0)
    {
        if (IsElementId(instance.maskB))
            instance.maskB = kNoElement;
        else if (IsElementId(instance.maskA))
            instance.maskA = kNoElement;
        return true;
    }
    UIElement* element = MakeListed(instance, pool, CreateMaskElement);
    if (element == nullptr)
        return false;
    ApplyBaseProperties(instance, *element, base, services);
    const uint32_t index = MainItem(*element)->tableIndex;
    if (!IsElementId(instance.maskA))
        instance.maskA = index;
    else if (!IsElementId(instance.maskB))
        instance.maskB = index;
    return true;
}

bool BuildRepeatingList(LayoutInstance& instance, UIRepeatingListManager* lists, const uint8_t* base,
                        const uint8_t* record, const LayoutServices* services)
{
    if (lists == nullptr)
        return false;
    Work path;
    const bool direct = instance.definitionId == kDirectDefinitionId;
    const char* text = UIRecord::TextOrEmpty(record, RepeatingListRecord::kCollectionPath);
    if (direct)
        instance.ResolveName(text, path);
    else if (*text == 0)
        path.Append(instance.prefix.GetText());
    else if (std::strcmp(text, "~") == 0)
    {
        path.Append("~");
        path.Append(instance.prefix.GetText());
    }
    else
        path.Append(text);

    RepeatingListArgs args;
    args.owner = instance.ownerId;
    args.templateId = UIRecord::U32(record, RepeatingListRecord::kTemplate);
    args.path = path.GetText();
    args.alongGap = UIRecord::I32(record, RepeatingListRecord::kSpacingX);
    args.crossStep = UIRecord::I32(record, RepeatingListRecord::kSpacingY);
    args.orientation = UIRecord::U32(record, RepeatingListRecord::kOrientation) == 0 ? 1u : 0u;
    args.initialCount = int32_t(UIRecord::U32(record, RepeatingListRecord::kPathFlags));
    args.countPath = UIRecord::Text(record, RepeatingListRecord::kCountPath);
    args.firstIndex = UIRecord::U32(record, RepeatingListRecord::kFirstIndex);
    args.scrollSpeed = float(UIRecord::I32(record, RepeatingListRecord::kScrollSpeed));
    args.forwardTrigger = UIRecord::Text(record, RepeatingListRecord::kForwardTrigger);
    args.backwardTrigger = UIRecord::Text(record, RepeatingListRecord::kBackwardTrigger);
    args.context = Context(services);
    args.maskA = instance.maskA;
    args.maskB = instance.maskB;
    UIRepeatingList* list = direct ? lists->CreateList(args) : lists->CreateRegisteredList(args);
    if (list == nullptr)
        return false;
    const float x = float(UIRecord::I32(base, BaseRecord::kX));
    const float y = float(UIRecord::I32(base, BaseRecord::kY));
    const float w = float(UIRecord::I32(base, BaseRecord::kWidth));
    const float h = float(UIRecord::I32(base, BaseRecord::kHeight));
    list->origin = KoMathVPU::Vector4{x, y, x, x};
    list->extent = KoMathVPU::Vector4{w, h, w, w};
    return true;
}
} // namespace ElementBuilder
} // namespace UILayouts
