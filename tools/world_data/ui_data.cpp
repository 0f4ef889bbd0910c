#include "tools/world_data/ui_data.h"
#include "tools/world_data/game_logic_data.h"

#include "tools/world_data/ui_sound_data.h"

#include "core/text/crc.h"
#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/flow_data.h"
#include "tools/world_data/font_data.h"
#include "tools/world_data/render_data.h"
#include "tools/world_data/ui_screen_layouts.h"
#include "ui/pages/ui_material.h"

namespace WorldData
{
namespace ui_data
{
// Resource types: a data definition, a record of one, and plain bytes whose only addresses are
// the imports the loader writes.
constexpr uint32_t kDefinitionType = 0x12;
constexpr uint32_t kRecordType = 0x13;
constexpr uint32_t kPlainType = 0x80;
// The element type id of a text element's data definition, and the field every element record
// holds: its base record, in place.
constexpr uint32_t kTextElementType = 8114;
const char kBaseElementField[] = "BaseElement";
constexpr uint32_t kBaseElementTypeCode = 0;      // plain words: nothing in it is moved
// A record: its definition's handle, the address of its data (an offset until loaded), the data.
constexpr uint32_t kRecordHead = 16;
// The text element's own record: the content sub-record's address at 36; its base record in
// place behind its own fields, 256 bytes, with the name at 32 and the position (i32) at 164 and 168.
constexpr uint32_t kContentSite = 36;
constexpr uint32_t kBaseAt = 64;
constexpr uint32_t kBaseBytes = 256;
constexpr uint32_t kBaseName = 32;
constexpr uint32_t kBaseX = 164;
constexpr uint32_t kBaseY = 168;
// The base record's intro track list (address, count) at 212: every element fades in as it is
// shown, and shows its text once it has started.
constexpr uint32_t kBaseIntroList = 212;
// A track record: the effect's value text at 32, start and duration in milliseconds (f32) at 40
// and 44, its kind code at 60 (0: a fade).
constexpr uint32_t kTrackTarget = 32;
constexpr uint32_t kTrackStart = 40;
constexpr uint32_t kTrackDuration = 44;
constexpr uint32_t kTrackKind = 60;
constexpr uint32_t kTrackBytes = 64;
constexpr uint32_t kFadeKind = 0;
constexpr float kIntroMilliseconds = 100.0f;
const char kIntroTrack[] = "UIIntroTrack";
const char kIntroList[] = "UIIntroList";
// The base record's loop track list at 148, and its one track: a move by nothing (kind code 1),
// a second long.
constexpr uint32_t kBaseLoopList = 148;
constexpr uint32_t kStillMoveKind = 1;
constexpr float kLoopMilliseconds = 1000.0f;
const char kLoopTrack[] = "UILoopTrack";
const char kLoopList[] = "UILoopList";
// The text element's style sub-record's address at 52, and its base record's render instance (a
// handle) at 88.
constexpr uint32_t kStyleSite = 52;
constexpr uint32_t kBaseResource = 88;
// The style sub-record: the handle of its font style at 88, the alignment code at 96, the size
// (i32) at 100, the colour the text falls back to (four floats) at 48.
constexpr uint32_t kStyleFallbackColour = 48;
constexpr uint32_t kStyleFontStyle = 88;
constexpr uint32_t kStyleAlignment = 96;
constexpr uint32_t kStyleSize = 100;
constexpr uint32_t kStyleBytes = 112;
// A font style record: its high- and low-definition font ids at 60 and 64, its colour (four
// floats) at 68, its size at 84, its line spacing at 88, its alignment code at 112.
constexpr uint32_t kFontStyleHighFont = 60;
constexpr uint32_t kFontStyleLowFont = 64;
constexpr uint32_t kFontStyleColour = 68;
constexpr uint32_t kFontStyleSize = 84;
constexpr uint32_t kFontStyleSpacing = 88;
constexpr uint32_t kFontStyleBytes = 128;
// A line is this much taller than its text.
constexpr float kLineGap = 2.0f;
// The render instance every text draws with: its material by number (the generic UI material),
// and its mesh reference (the instance itself: a text lays its glyphs out on its own).
constexpr uint32_t kRenderDefinitionType = 8115;
const char kRenderDefinition[] = "UITextRenderDef";
const char kMaterialField[] = "MaterialRef";
const char kMeshesField[] = "Meshes";
constexpr uint32_t kRenderMaterial = 0;
constexpr uint32_t kRenderMeshes = 8;
constexpr uint32_t kRenderBytes = 32;
constexpr uint32_t kGenericUIMaterial = 10240;
// The content sub-record: the bound path at 32, the text id at 40.
constexpr uint32_t kContentPath = 32;
constexpr uint32_t kContentTextId = 40;
constexpr uint32_t kContentBytes = 48;
// The layout definition record: its name at 32, the element list (address, count) at 104.
constexpr uint32_t kLayoutName = 32;
constexpr uint32_t kLayoutElements = 104;
constexpr uint32_t kLayoutBytes = 128;
// A layout shown through a page's group is placed by its definition's own transform: with no
// transform list, the scale, position and rotation parameters it points at (at 76, 92 and 72).
// A pointer left empty reads as zeros, and a zero scale folds every element onto one point.
// A transform parameter: its binding path at 32, its kind at 40, x, y and z at 44, 48 and 52.
constexpr uint32_t kLayoutRotation = 72;
constexpr uint32_t kLayoutScale = 76;
constexpr uint32_t kLayoutPosition = 92;
constexpr uint32_t kTransformKind = 40;
constexpr uint32_t kTransformValue = 44;
constexpr uint32_t kTransformBytes = 64;

// The text, zero-ended, after the bytes; the field at `field` holds its offset from the field.
void PutText(std::vector<uint8_t>& bytes, uint32_t field, const std::string& text)
{
    const uint32_t at = uint32_t(bytes.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    Put32(bytes, field, at - field);
}

Resource TextElementDefinition()
{
    Resource r{"UITextElementDef", kDefinitionType, 0, {}, {}, {}, {}};
    r.main.assign(16 + 20, 0);
    Put32(r.main, 0, kTextElementType);
    Put32(r.main, 8, 16);
    Put32(r.main, 12, 1);
    Put32(r.main, 16, StringCrc32(kBaseElementField));
    Put32(r.main, 20, kBaseElementTypeCode);
    Put32(r.main, 24, 1);
    Put32(r.main, 28, kBaseAt);
    Put32(r.main, 32, kBaseBytes);
    return r;
}

// The shape's and the mask's data definitions: the base record in the same place as a text's.
// A shape's own fields: its colour (four floats) at 32, line width (i32) at 52, shape code at 56;
// a mask's: the byte at 40 that closes the open mask.
constexpr uint32_t kShapeElementType = 8116;
constexpr uint32_t kMaskElementType = 367187;
constexpr uint32_t kShapeColour = 32;
constexpr uint32_t kShapeLineWidth = 52;
constexpr uint32_t kShapeCode = 56;
constexpr uint32_t kMaskClose = 40;
// The base record's width and height (i32) at 244 and 144, and its y path at 64.
constexpr uint32_t kBaseWidth = 244;
constexpr uint32_t kBaseHeight = 144;
constexpr uint32_t kBaseYPath = 64;
const char kShapeDefinition[] = "UIShapeElementDef";
const char kMaskDefinition[] = "UIMaskElementDef";
// The named image's: no fields of its own, the base record in the same place.
constexpr uint32_t kNamedImageElementType = 232006;
const char kNamedImageDefinition[] = "UINamedImageElementDef";

// A map's data definitions: its base record behind the map's own fields, which run to 316. Its
// own fields: the centre (four floats) at 32, the colour of each of the seven road types (four
// floats each; type 0 at 48, type 1 at 96), the map colour at 80, the edge shape's name at 224, the camera's
// height, field of view, look-ahead and tilt (f32) at 240 to 252, the square edge's fraction at
// 304 and the heading-up byte at 312.
constexpr uint32_t kMiniMapElementType = 10243;
constexpr uint32_t kMapElementType = 249415;
constexpr uint32_t kMapBaseAt = 320;
constexpr uint32_t kMapCentre = 32;
// The colours of road types 0 and 1, the classes the district's roads have.
constexpr uint32_t kMapRoadColours[2] = {48, 96};
constexpr uint32_t kMapColour = 80;
constexpr uint32_t kMapEdgeShape = 224;
constexpr uint32_t kMapCameraHeight = 240;
constexpr uint32_t kMapFieldOfView = 244;
constexpr uint32_t kMapSquareEdge = 304;
const char kMiniMapDefinition[] = "UIMiniMapElementDef";
const char kMapDefinition[] = "UIMapElementDef";
// The camera of a map whose edge is square is placed by the map itself.
const char kSquareEdge[] = "SQUARE";

Resource ElementDefinition(const char* name, uint32_t type)
{
    Resource r = TextElementDefinition();
    r.name = name;
    Put32(r.main, 0, type);
    return r;
}

std::string ElementName(const UILayout& layout, const UIText& text)
{
    return layout.name + "." + text.name;
}

// The element record: definition handle and data address, then its own fields and the base.
// The names of a look's style records in a layout's bundle: the plain look's have no number.
std::string LookSuffix(UITextLook look)
{
    return look == kPlainLook ? std::string() : std::to_string(uint32_t(look));
}

Resource TextElement(const UILayout& layout, const UIText& text)
{
    Resource r{ElementName(layout, text), kRecordType, 0, {}, {}, {}, {}};
    r.main.assign(kRecordHead + kBaseAt + kBaseBytes, 0);
    Put32(r.main, 8, kRecordHead);
    const uint32_t base = kRecordHead + kBaseAt;
    // The layouts read the position as whole canvas units.
    Put32(r.main, base + kBaseX, uint32_t(int32_t(text.x)));
    Put32(r.main, base + kBaseY, uint32_t(int32_t(text.y)));
    PutText(r.main, base + kBaseName, text.name);
    r.main.resize(Align16(uint32_t(r.main.size())), 0);
    Put32(r.main, base + kBaseIntroList + 4, 1);
    r.imports = {{"UITextElementDef", 0, true},
                 {ElementName(layout, text) + ".Content", kRecordHead + kContentSite},
                 {kIntroList, base + kBaseIntroList},
                 {layout.name + ".TextStyle" + LookSuffix(text.look), kRecordHead + kStyleSite},
                 {layout.name + ".TextRender", base + kBaseResource, true}};
    return r;
}

void PutColour(std::vector<uint8_t>& bytes, uint32_t at, float r, float g, float b, float a)
{
    PutF32(bytes, at, r);
    PutF32(bytes, at + 4, g);
    PutF32(bytes, at + 8, b);
    PutF32(bytes, at + 12, a);
}

Resource MapElementDefinition(bool mini)
{
    Resource r = ElementDefinition(mini ? kMiniMapDefinition : kMapDefinition,
                                   mini ? kMiniMapElementType : kMapElementType);
    Put32(r.main, 28, kMapBaseAt);
    return r;
}

// A map's element record: its definition's handle and the address of its data, its own fields,
// then its base record with its name and rectangle; its texts follow.
Resource MapElement(const UILayout& layout, const UIMap& map)
{
    Resource r{layout.name + "." + map.name, kRecordType, 0, {}, {}, {}, {}};
    std::vector<uint8_t>& b = r.main;
    b.assign(kRecordHead + kMapBaseAt + kBaseBytes, 0);
    Put32(b, 8, kRecordHead);
    const uint32_t own = kRecordHead;
    PutF32(b, own + kMapCentre, map.centre[0]);
    PutF32(b, own + kMapCentre + 8, map.centre[1]);
    for (uint32_t at : kMapRoadColours)
        PutColour(b, own + at, map.roadColour[0], map.roadColour[1], map.roadColour[2], map.roadColour[3]);
    PutColour(b, own + kMapColour, map.mapColour[0], map.mapColour[1], map.mapColour[2], map.mapColour[3]);
    PutF32(b, own + kMapCameraHeight, map.cameraHeight);
    PutF32(b, own + kMapFieldOfView, map.fieldOfView);
    PutF32(b, own + kMapSquareEdge, 0.5f);
    const uint32_t base = own + kMapBaseAt;
    Put32(b, base + kBaseX, uint32_t(int32_t(map.x)));
    Put32(b, base + kBaseY, uint32_t(int32_t(map.y)));
    Put32(b, base + kBaseWidth, uint32_t(int32_t(map.width)));
    Put32(b, base + kBaseHeight, uint32_t(int32_t(map.height)));
    PutText(b, base + kBaseName, map.name);
    PutText(b, own + kMapEdgeShape, kSquareEdge);
    b.resize(Align16(uint32_t(b.size())), 0);
    r.imports = {{map.mini ? kMiniMapDefinition : kMapDefinition, 0, true}};
    return r;
}

// A shape's or a mask's element record: its own fields, then the base with its name, rectangle
// and path, drawn with the layout's render instance.
Resource ShapeElement(const UILayout& layout, const UIShape& shape)
{
    Resource r{layout.name + "." + shape.name, kRecordType, 0, {}, {}, {}, {}};
    r.main.assign(kRecordHead + kBaseAt + kBaseBytes, 0);
    Put32(r.main, 8, kRecordHead);
    const bool mask = shape.kind == UIShapeKind::kMask || shape.kind == UIShapeKind::kMaskEnd;
    const bool video = shape.kind == UIShapeKind::kVideo;
    if (mask)
        r.main[kRecordHead + kMaskClose] = shape.kind == UIShapeKind::kMaskEnd ? 1 : 0;
    else if (!video)
    {
        PutColour(r.main, kRecordHead + kShapeColour, shape.colour[0], shape.colour[1], shape.colour[2],
                  shape.colour[3]);
        Put32(r.main, kRecordHead + kShapeLineWidth, uint32_t(shape.lineWidth));
        Put32(r.main, kRecordHead + kShapeCode, uint32_t(shape.kind));
    }
    const uint32_t base = kRecordHead + kBaseAt;
    Put32(r.main, base + kBaseX, uint32_t(int32_t(shape.x)));
    Put32(r.main, base + kBaseY, uint32_t(int32_t(shape.y)));
    Put32(r.main, base + kBaseWidth, uint32_t(int32_t(shape.width)));
    Put32(r.main, base + kBaseHeight, uint32_t(int32_t(shape.height)));
    PutText(r.main, base + kBaseName, shape.name);
    if (!shape.yPath.empty())
        PutText(r.main, base + kBaseYPath, shape.yPath);
    r.main.resize(Align16(uint32_t(r.main.size())), 0);
    r.imports = {{mask ? kMaskDefinition : video ? kNamedImageDefinition : kShapeDefinition, 0, true},
                 {layout.name + ".TextRender", base + kBaseResource, true}};
    // A layout reads a bound position only while the element's animation runs: one that follows
    // its path fades in, then keeps a still loop running.
    if (!shape.yPath.empty())
    {
        Put32(r.main, base + kBaseIntroList + 4, 1);
        Put32(r.main, base + kBaseLoopList + 4, 1);
        r.imports.push_back({kIntroList, base + kBaseIntroList});
        r.imports.push_back({kLoopList, base + kBaseLoopList});
    }
    return r;
}

// A font style of the screens: the UI font in the look's colour and size.
Resource FontStyle(const std::string& name, UITextLook look = kPlainLook)
{
    const UITextLookValues& v = LookValues(look);
    Resource r{name, kPlainType, 0, std::vector<uint8_t>(kFontStyleBytes, 0), {}, {}, {}};
    Put32(r.main, kFontStyleHighFont, kUIFontId);
    Put32(r.main, kFontStyleLowFont, kUIFontId);
    PutColour(r.main, kFontStyleColour, v.colour[0], v.colour[1], v.colour[2], v.colour[3]);
    PutF32(r.main, kFontStyleSize, v.size);
    PutF32(r.main, kFontStyleSpacing, v.size + kLineGap);
    return r;
}

Resource TextStyle(const UILayout& layout, UITextLook look)
{
    const UITextLookValues& v = LookValues(look);
    const std::string suffix = LookSuffix(look);
    Resource r{layout.name + ".TextStyle" + suffix, kPlainType, 0, std::vector<uint8_t>(kStyleBytes, 0), {}, {}, {}};
    PutColour(r.main, kStyleFallbackColour, v.colour[0], v.colour[1], v.colour[2], v.colour[3]);
    Put32(r.main, kStyleAlignment, v.alignment);
    Put32(r.main, kStyleSize, uint32_t(int32_t(v.size)));
    r.imports = {{layout.name + ".FontStyle" + suffix, kStyleFontStyle, true}};
    return r;
}

Resource RenderDefinition()
{
    Resource r{kRenderDefinition, kDefinitionType, 0, {}, {}, {}, {}};
    r.main.assign(16 + 40, 0);
    Put32(r.main, 0, kRenderDefinitionType);
    Put32(r.main, 8, 16);
    Put32(r.main, 12, 2);
    const uint32_t fields[2][3] = {{StringCrc32(kMaterialField), kRenderMaterial, 4},
                                   {StringCrc32(kMeshesField), kRenderMeshes, 8}};
    for (uint32_t i = 0; i < 2; ++i)
    {
        Put32(r.main, 16 + 20 * i, fields[i][0]);
        Put32(r.main, 16 + 20 * i + 4, kBaseElementTypeCode);
        Put32(r.main, 16 + 20 * i + 8, 1);
        Put32(r.main, 16 + 20 * i + 12, fields[i][1]);
        Put32(r.main, 16 + 20 * i + 16, fields[i][2]);
    }
    return r;
}

Resource TextRender(const UILayout& layout)
{
    const std::string name = layout.name + ".TextRender";
    Resource r{name, kRecordType, 0, std::vector<uint8_t>(kRecordHead + kRenderBytes, 0), {}, {}, {}};
    Put32(r.main, 8, kRecordHead);
    Put32(r.main, kRecordHead + kRenderMaterial, kGenericUIMaterial);
    r.imports = {{kRenderDefinition, 0, true}, {name, kRecordHead + kRenderMeshes}};
    return r;
}

Resource IntroTrack()
{
    Resource r{kIntroTrack, kPlainType, 0, {}, {}, {}, {}};
    r.main.assign(kTrackBytes, 0);
    PutF32(r.main, kTrackStart, 0.0f);
    PutF32(r.main, kTrackDuration, kIntroMilliseconds);
    Put32(r.main, kTrackKind, kFadeKind);
    PutText(r.main, kTrackTarget, "IN");
    r.main.resize(Align16(uint32_t(r.main.size())), 0);
    return r;
}

Resource LoopTrack()
{
    Resource r{kLoopTrack, kPlainType, 0, {}, {}, {}, {}};
    r.main.assign(kTrackBytes, 0);
    PutF32(r.main, kTrackStart, 0.0f);
    PutF32(r.main, kTrackDuration, kLoopMilliseconds);
    Put32(r.main, kTrackKind, kStillMoveKind);
    PutText(r.main, kTrackTarget, "0,0");
    r.main.resize(Align16(uint32_t(r.main.size())), 0);
    return r;
}

Resource LoopList()
{
    Resource r{kLoopList, kPlainType, 0, std::vector<uint8_t>(16, 0), {}, {}, {}};
    r.imports = {{kLoopTrack, 0}};
    return r;
}

Resource IntroList()
{
    Resource r{kIntroList, kPlainType, 0, std::vector<uint8_t>(16, 0), {}, {}, {}};
    r.imports = {{kIntroTrack, 0}};
    return r;
}

Resource TextContent(const UILayout& layout, const UIText& text)
{
    Resource r{ElementName(layout, text) + ".Content", kPlainType, 0, {}, {}, {}, {}};
    r.main.assign(kContentBytes, 0);
    Put32(r.main, kContentTextId, text.textId);
    if (!text.path.empty())
        PutText(r.main, kContentPath, text.path);
    r.main.resize(Align16(uint32_t(r.main.size())), 0);
    return r;
}

Resource ElementList(const UILayout& layout)
{
    Resource r{layout.name + ".Elements", kPlainType, 0, {}, {}, {}, {}};
    const uint32_t shapes = uint32_t(layout.shapes.size()), maps = uint32_t(layout.maps.size());
    r.main.assign(Align16(4 * (shapes + maps + uint32_t(layout.texts.size())) + 4), 0);
    for (uint32_t i = 0; i < shapes; ++i)
        r.imports.push_back({layout.name + "." + layout.shapes[i].name, 4 * i});
    for (uint32_t i = 0; i < maps; ++i)
        r.imports.push_back({layout.name + "." + layout.maps[i].name, 4 * (shapes + i)});
    for (size_t i = 0; i < layout.texts.size(); ++i)
        r.imports.push_back({ElementName(layout, layout.texts[i]), 4 * (shapes + maps + uint32_t(i))});
    return r;
}

Resource LayoutDefinition(const UILayout& layout)
{
    Resource r{layout.name, kPlainType, 0, {}, {}, {}, {}};
    r.id = NumberedIdOf(layout.number, kLayoutDefinitionSubtype);
    r.main.assign(kLayoutBytes, 0);
    Put32(r.main, kLayoutElements + 4, uint32_t(layout.shapes.size() + layout.maps.size() + layout.texts.size()));
    PutText(r.main, kLayoutName, layout.name);
    r.main.resize(Align16(uint32_t(r.main.size())), 0);
    r.imports = {{layout.name + ".Elements", kLayoutElements},
                 {layout.name + ".LayoutScale", kLayoutScale},
                 {layout.name + ".LayoutPosition", kLayoutPosition},
                 {layout.name + ".LayoutRotation", kLayoutRotation}};
    return r;
}

// The layout's placement when a page shows it: unscaled, at the canvas's origin, unturned. Named
// apart from any element ("<layout>.Position" may be one), as two resources of one bundle may not
// share an id.
std::vector<Resource> LayoutTransforms(const UILayout& layout)
{
    const struct
    {
        const char* name;
        uint32_t kind;
        float value;
    } parts[] = {{".LayoutScale", 3, 1.0f}, {".LayoutPosition", 1, 0.0f}, {".LayoutRotation", 2, 0.0f}};
    std::vector<Resource> out;
    for (const auto& part : parts)
    {
        Resource r{layout.name + part.name, kPlainType, 0, std::vector<uint8_t>(kTransformBytes, 0), {}, {}, {}};
        Put32(r.main, kTransformKind, part.kind);
        for (uint32_t axis = 0; axis < 3; ++axis)
            PutF32(r.main, kTransformValue + 4 * axis, part.value);
        out.push_back(std::move(r));
    }
    return out;
}
// A list of 32-bit record addresses, one import per target.
Resource PointerList(const std::string& name, const std::vector<Import>& targets)
{
    Resource r{name, kPlainType, 0, {}, {}, {}, {}};
    r.main.assign(Align16(4 * uint32_t(targets.size()) + 4), 0);
    for (size_t i = 0; i < targets.size(); ++i)
    {
        Import im = targets[i];
        im.site = 4 * uint32_t(i);
        r.imports.push_back(im);
    }
    return r;
}

// --- The UI configuration ---
// The record: the language table's handle at 64, the loading layouts of lists B, A and C
// (address, count) at 88, 116 and 128. A language entry: its code at 40 (also the bundle's base
// name), the name of its text resource at 44, its id at 64, its flags at 68..70 (69: subtitles).
constexpr uint32_t kConfigLanguages = 64;
constexpr uint32_t kConfigLoadingB = 88;
constexpr uint32_t kConfigLoadingA = 116;
constexpr uint32_t kConfigLoadingC = 128;
// The font styles (address, count) at 140: an array of handles inside the record, at 160.
constexpr uint32_t kConfigFontStyles = 140;
constexpr uint32_t kConfigFontStyleArray = 160;
constexpr uint32_t kConfigBytes = 176;
constexpr uint32_t kLanguageListAt = 32;
constexpr uint32_t kLanguageCodeAt = 40;
constexpr uint32_t kLanguageTextsAt = 44;
constexpr uint32_t kLanguageIdAt = 64;
constexpr uint32_t kLanguageSubtitlesAt = 69;
constexpr uint32_t kLanguageEntryBytes = 80;
const char kLoadingLayouts[] = "UILoadingLayouts";
const char kConfigFontStyle[] = "UIConfig.FontStyle";
const char kLanguageTable[] = "UILanguageTable";
const char kLanguageEntries[] = "UILanguageTable.Entries";
const char kLanguageEntry[] = "UILanguage.ENUS";

// --- The language's texts ---
// A texts resource: language id, count, the offsets of the id array and of the entry array; each
// entry is the offset of its UTF-16 text and a word kept as stored.
constexpr uint32_t kTextsType = 0x201;
constexpr uint32_t kTextsHead = 16;

// --- The main menu page ---
// Page resources go to the bundle's third memory category; the layout group's records to its
// first, where the layout manager acquires the group record by its number.
constexpr uint8_t kPageTableSlot = 2;
// The group record: its number at 16, its screen list (address, count) at 36, each entry's handle
// of its screen record at 32. A screen record: its number at 16, its layout references (address,
// count) at 52. A layout reference: the definition's handle at 32, the layout's number at 40.
constexpr uint32_t kGroupNumberAt = 16;
constexpr uint32_t kGroupScreensAt = 36;
constexpr uint32_t kEntryHandleAt = 32;
constexpr uint32_t kScreenNumberAt = 16;
constexpr uint32_t kScreenLayoutsAt = 52;
constexpr uint32_t kReferenceHandleAt = 32;
constexpr uint32_t kReferenceNumberAt = 40;
constexpr uint32_t kGroupRecordBytes = 48;
constexpr uint32_t kScreenRecordBytes = 80;
constexpr uint32_t kReferenceBytes = 48;

// A page resource: the byte count of its text, the text, and a closing zero.
std::vector<uint8_t> CountedText(const std::string& text)
{
    std::vector<uint8_t> bytes;
    Put32(bytes, 0, uint32_t(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}
} // namespace ui_data

const UITextLookValues& LookValues(UITextLook look)
{
    static const UITextLookValues kLooks[kLookCount] = {
        {{1.0f, 1.0f, 1.0f, 1.0f}, 28.0f, 0},   {{1.0f, 1.0f, 1.0f, 1.0f}, 28.0f, 1},
        {{1.0f, 0.72f, 0.2f, 1.0f}, 56.0f, 1},  {{1.0f, 0.72f, 0.2f, 1.0f}, 28.0f, 0},
        {{0.55f, 0.75f, 1.0f, 1.0f}, 28.0f, 0}, {{0.55f, 0.75f, 1.0f, 1.0f}, 20.0f, 1},
    };
    return kLooks[look < kLookCount ? look : kPlainLook];
}

Bundle BuildLayoutBundle(const UILayout& layout)
{
    using namespace ui_data;
    Bundle bundle{"UI/LAYOUTS/" + std::to_string(layout.number) + ".BNDL", false, {}};
    bundle.resources.push_back(LayoutDefinition(layout));
    for (Resource& r : LayoutTransforms(layout))
        bundle.resources.push_back(std::move(r));
    bundle.resources.push_back(ElementList(layout));
    bundle.resources.push_back(TextElementDefinition());
    for (bool mini : {true, false})
        for (const UIMap& map : layout.maps)
            if (map.mini == mini)
            {
                bundle.resources.push_back(MapElementDefinition(mini));
                break;
            }
    bundle.resources.push_back(IntroTrack());
    bundle.resources.push_back(IntroList());
    if (!layout.shapes.empty())
    {
        bundle.resources.push_back(ElementDefinition(kShapeDefinition, kShapeElementType));
        bundle.resources.push_back(ElementDefinition(kMaskDefinition, kMaskElementType));
        for (const UIShape& shape : layout.shapes)
            if (shape.kind == UIShapeKind::kVideo)
            {
                bundle.resources.push_back(ElementDefinition(kNamedImageDefinition, kNamedImageElementType));
                break;
            }
        bundle.resources.push_back(LoopTrack());
        bundle.resources.push_back(LoopList());
        for (const UIShape& shape : layout.shapes)
            bundle.resources.push_back(ShapeElement(layout, shape));
    }
    for (const UIMap& map : layout.maps)
        bundle.resources.push_back(MapElement(layout, map));
    if (!layout.texts.empty() || !layout.shapes.empty())
    {
        // The plain look's styles always, every other look's where a text takes it.
        for (uint32_t look = kPlainLook; look < kLookCount; ++look)
        {
            bool used = look == kPlainLook;
            for (const UIText& text : layout.texts)
                used = used || text.look == look;
            if (!used)
                continue;
            const auto l = UITextLook(look);
            bundle.resources.push_back(FontStyle(layout.name + ".FontStyle" + LookSuffix(l), l));
            bundle.resources.push_back(TextStyle(layout, l));
        }
        bundle.resources.push_back(RenderDefinition());
        bundle.resources.push_back(TextRender(layout));
    }
    for (const UIText& text : layout.texts)
    {
        bundle.resources.push_back(TextElement(layout, text));
        bundle.resources.push_back(TextContent(layout, text));
    }
    return bundle;
}

Bundle BuildUIConfigBundle()
{
    using namespace ui_data;
    Bundle bundle{"UI/UICONFIG.BNDL", false, {}};
    Resource config{"UIConfig", kPlainType, 0, {}, {}, {}, {}};
    config.id = NumberedIdOf(kUIConfigNumber);
    config.main.assign(kConfigBytes, 0);
    config.imports = {{kLanguageTable, kConfigLanguages, true}};
    // Every list draws the one loading screen.
    for (uint32_t list : {kConfigLoadingB, kConfigLoadingA, kConfigLoadingC})
    {
        Put32(config.main, list + 4, 1);
        config.imports.push_back({kLoadingLayouts, list});
    }
    // The font table: the one style, whose font the managers' font records name.
    Put32(config.main, kConfigFontStyles, kConfigFontStyleArray);
    Put32(config.main, kConfigFontStyles + 4, 1);
    config.references = {kConfigFontStyles};
    config.imports.push_back({kConfigFontStyle, kConfigFontStyleArray, true});
    bundle.resources.push_back(config);
    bundle.resources.push_back(FontStyle(kConfigFontStyle));

    Resource layouts{kLoadingLayouts, kPlainType, 0, std::vector<uint8_t>(16, 0), {}, {}, {}};
    Put32(layouts.main, 0, kLoadingScreenLayout);
    bundle.resources.push_back(layouts);

    Resource table{kLanguageTable, kPlainType, 0, std::vector<uint8_t>(48, 0), {}, {}, {}};
    Put32(table.main, kLanguageListAt + 4, 1);
    table.imports = {{kLanguageEntries, kLanguageListAt}};
    bundle.resources.push_back(table);
    bundle.resources.push_back(PointerList(kLanguageEntries, {{kLanguageEntry, 0}}));

    Resource entry{kLanguageEntry, kPlainType, 0, {}, {}, {}, {}};
    entry.main.assign(kLanguageEntryBytes, 0);
    Put32(entry.main, kLanguageIdAt, kEnglishLanguage);
    entry.main[kLanguageSubtitlesAt] = 1;
    PutText(entry.main, kLanguageCodeAt, kLanguageCode);
    PutText(entry.main, kLanguageTextsAt, kLanguageCode);
    entry.main.resize(Align16(uint32_t(entry.main.size())), 0);
    bundle.resources.push_back(entry);
    return bundle;
}

std::vector<LanguageText> LanguageTexts()
{
    // In ascending id order, as the texts resource keeps them; the screens' own words last.
    std::vector<LanguageText> texts = {
        // A friend's presence on the friends screen: online, in an online game, offline.
        {8232, u"ONLINE"},
        {8416, u"%1 mph"},
        {114004, u"."},
        {114005, u","},
        {114006, u"%1%"},
        {114009, u"%1"},
        {114010, u"%2/%1/%3"},
        {114011, u"%1:%2:%3"},
        {114013, u"%1:%2.%3"},
        {114018, u"1:%1"},
        {114019, u"%1:%2"},
        {180174, u"-"},
        // The audio settings page: its name, each option's name and the values shown as words.
        {220827, u"AUDIO"},
        {220897, u"SHUFFLED"},
        {220898, u"IN ORDER"},
        {220899, u"MUSIC VOLUME"},
        {220900, u"EFFECTS VOLUME"},
        {220901, u"SPEECH VOLUME"},
        {220904, u"PLAYBACK ORDER"},
        {224013, u"English"},
        {232285, u"%1.%2"},
        // The lobby's phases.
        {251291, u"WAITING FOR PLAYERS"},
        {251293, u"THE RACE STARTS SOON"},
        {251294, u"STARTING THE RACE"},
        {251893, u"IN AN ONLINE RACE"},
        {kDefaultPlayerNameText, u"Racer"},
        {262439, u"WAITING FOR THE HOST"},
        {349492, u"OFFLINE"},
        {559149, u"%1:%2"},
        // The game errors: an online race whose online game is gone, and a race ended by an error.
        {590506, u"THE CONNECTION TO THE ONLINE GAME WAS LOST"},
        {623736, u"THE RACE WAS ENDED BY AN ERROR"},
        {623991, u"SPEAKERS"},
        {623992, u"SET-UP 1"},
        {623993, u"SET-UP 2"},
        {623994, u"SET-UP 3"},
        {kPressStartText, u"PRESS START"},
        {kLoadingText, u"LOADING"},
        {kResultsTitleText, u"RESULTS"},
        {kSignInTitleText, u"SIGN IN"},
        {kEMailText, u"E-MAIL ADDRESS"},
        {kPasswordText, u"PASSWORD"},
        {kIncorrectPasswordText, u"THE PASSWORD IS NOT RIGHT: TYPE IT AGAIN"},
        {kSignedInText, u"SIGNED IN"},
        {kNotConnectedText, u"DISCONNECTED"},
        {kNotConnectedHelpText, u"The online service cannot be reached. The game goes on offline."},
        {kSignInFailedText, u"The sign-in did not go through."},
        {kContinueText, u"CONTINUE"},
        {kNoPersonaText, u"CHOOSE THE NAME OTHER PLAYERS SEE"},
        {kPersonaText, u"PERSONA"},
        {kAccountDetailsText, u"ABOUT YOU"},
        {kCountryText, u"COUNTRY"},
        {kLanguageText, u"LANGUAGE"},
        {kDateOfBirthText, u"DATE OF BIRTH"},
        {kTermsText, u"TERMS OF SERVICE AND PRIVACY POLICY"},
        {kAcceptText, u"ACCEPT"},
        {kNewAccountText, u"CREATE AN ACCOUNT"},
        {kUnitedKingdomText, u"United Kingdom"},
        {kFranceText, u"France"},
        {kGermanyText, u"Germany"},
        {kUnitedStatesText, u"United States"},
        {kEnglishText, u"English"},
        {kFrenchText, u"Fran\u00e7ais"},
        {kGermanText, u"Deutsch"},
        {kJanuaryText, u"January"},
        {kJanuaryText + 1, u"February"},
        {kJanuaryText + 2, u"March"},
        {kJanuaryText + 3, u"April"},
        {kJanuaryText + 4, u"May"},
        {kJanuaryText + 5, u"June"},
        {kJanuaryText + 6, u"July"},
        {kJanuaryText + 7, u"August"},
        {kJanuaryText + 8, u"September"},
        {kJanuaryText + 9, u"October"},
        {kJanuaryText + 10, u"November"},
        {kJanuaryText + 11, u"December"},
        {kPlayerLeftText, u"{PlayerName} LEFT THE RACE"},
        {747000, u"%1 km/h"},
        {747726, u"%1:%2:%3"},
        {931376, u"HIGH QUALITY FILTERS"},
        // The birth date's days and years, as its menus list them.
        {1054038, u"{%1}"},
        {1054039, u"{%1(RAW)}"},
    };
    for (LanguageText& t : ScreenLanguageTexts())
        texts.push_back(std::move(t));
    return texts;
}

Bundle BuildLanguageBundle()
{
    using namespace ui_data;
    const std::vector<LanguageText> texts = LanguageTexts();
    const uint32_t count = uint32_t(texts.size());
    const uint32_t ids = kTextsHead;
    const uint32_t entries = ids + 4 * count;
    std::vector<uint8_t> bytes(entries + 8 * count, 0);
    Put32(bytes, 0, kEnglishLanguage);
    Put32(bytes, 4, count);
    Put32(bytes, 8, ids);
    Put32(bytes, 12, entries);
    for (uint32_t i = 0; i < count; ++i)
    {
        Put32(bytes, ids + 4 * i, texts[i].id);
        Put32(bytes, entries + 8 * i, uint32_t(bytes.size()));
        for (char16_t c : texts[i].text)
            Put16(bytes, uint32_t(bytes.size()), uint16_t(c));
        Put16(bytes, uint32_t(bytes.size()), 0);
    }
    bytes.resize(Align16(uint32_t(bytes.size())), 0);
    Resource r{std::string(kLanguageCode) + ".lang", kTextsType, 0, bytes, {}, {}, {}};
    return {std::string("UI/LANGUAGE/") + kLanguageCode + ".BNDL", false, {r}};
}

std::string MainMenuDocument()
{
    return std::string(R"({
  "layoutgroup": )") + std::to_string(kMainMenuGroup) + R"(,
  "layoutset": )" + std::to_string(kMainMenuScreen) + R"(,
  "viewmodels": {},
  "scripts": { ")" + kMainMenuScript + R"(": ")" + kMainMenuPage + R"(" },
  "controls": {
    "menu": { "type": "lua", "script": ")" + kMainMenuScript + R"(" }
  }
}
)";
}

std::string MainMenuScript()
{
    std::string events, sides;
    for (uint32_t id : kMenuEvents)
        events += (events.empty() ? "" : ", ") + std::to_string(id);
    for (const char* side : kMenuSides)
        sides += std::string(sides.empty() ? "" : ", ") + "\"" + side + "\"";
    return "-- The main menu: up and down step through the events and the options item after them, accept\n"
           "-- starts the event chosen or opens the options, the\n"
           "-- profile key goes online to sign in, the photo key into photo mode; signed in, the right\n"
           "-- shift key makes an online race of the event chosen, the back key finds one to join and F1\n"
           "-- goes back to the lobby of the online race it is in, right opens the friends screen. Every press\n"
           "-- plays the button sound. An\n"
           "-- item with a side puts the player on it before its event starts.\n" +
           std::string(kMainMenuScript) + " = { events = { " + events + " }, sides = { " + sides + " }, chosen = 1 }\n" + R"(
local menu = )" + kMainMenuScript + R"(

function menu.Construct()
    ReserveInputMappings(9)
    AddMappedInput("menu_up", -1, false, true)
    AddMappedInput("menu_down", 1, false, true)
    AddMappedInput("accept", 0, false, false)
    AddMappedInput("view_profile", 2, false, false)
    AddMappedInput("fullscreen_photo", 3, false, false)
    AddMappedInput("tab_right", 4, false, false)
    AddMappedInput("alt", 5, false, false)
    AddMappedInput("to_main_menu", 6, false, false)
    AddMappedInput("menu_right", 7, false, false)
    menu.Mark()
end

-- The chosen item carries the mark, the others none.
function menu.Mark()
    SetIntVariable("Chosen", menu.events[menu.chosen] or )" + std::to_string(kOptionsItem) + R"()
    SetDoubleVariable(")" + std::string(kChosenBarVariable) + R"(", )" + std::to_string(int(kFirstMenuItemY - kChosenBarAbove)) + R"( + )" + std::to_string(int(kMenuItemStep)) + R"( * (menu.chosen - 1))
    for i in ipairs(menu.events) do
        SetStringVariable(")" + std::string(kMarkVariable) + R"(" .. i, i == menu.chosen and ")" + kChosenMark + R"(" or "")
    end
    SetStringVariable(")" + std::string(kMarkVariable) + std::to_string(kOptionsItem) + R"(", menu.chosen > #menu.events and ")" + kChosenMark + R"(" or "")
end

function menu.HandleInputPressed(step)
    StartUIAudio()" + std::to_string(kMenuButtonSound) + R"()
    if step == 2 then
        ExitContextViaHsmPoint(")" + std::string(kMainMenuSignInExit) + R"(")
        return true
    end
    if step == 3 then
        ExitContextViaHsmPoint(")" + std::string(kMainMenuPhotoExit) + R"(")
        return true
    end
    if step == 4 then
        WriteIntToOnlineSession("Action_ChangeEvent", menu.events[menu.chosen] or menu.events[1])
        CreateGame()" + std::to_string(kRacePlaylist) + ", " + std::to_string(kOnlineRaceCarTier) + R"()
        return true
    end
    if step == 5 then
        QuickJoin()" + std::to_string(kRacePlaylist) + ", " + std::to_string(kOnlineRaceCarTier) + R"()
        return true
    end
    if step == 6 then
        ExitContextViaHsmPoint(")" + std::string(kLaunchGameExit) + R"(")
        return true
    end
    if step == 7 then
        ExitContextViaHsmPoint(")" + std::string(kMainMenuFriendsExit) + R"(")
        return true
    end
    if step == 0 then
        if menu.chosen > #menu.events then
            ExitContextViaHsmPoint(")" + std::string(kMainMenuOptionsExit) + R"(")
        else
            if menu.sides[menu.chosen] ~= "" then
                SetTeam(menu.sides[menu.chosen])
            end
            StartOfflineEvent(menu.events[menu.chosen])
        end
        return true
    end
    local next = menu.chosen + step
    if next >= 1 and next <= #menu.events + 1 then
        menu.chosen = next
    end
    menu.Mark()
    return true
end
)";
}

namespace
{
// A page's screen bundle: its document (and its script, when it has one) under the page's name,
// and its layout group: the group record, its one screen and that screen's layouts, which live
// with the group.
Bundle PageScreenBundle(const std::string& pageName, const std::string& documentText, const std::string& code,
                        const std::string& group, uint32_t groupNumber, uint32_t screenNumber,
                        const std::vector<const UILayout*>& layouts)
{
    using namespace ui_data;
    const std::string page = Upper(pageName);
    Bundle bundle{"UI/SCREENS/" + page + ".BNDL", false, {}};
    bundle.resources.push_back({page + ".JSON", kPlainType, kPageTableSlot, CountedText(documentText), {}, {}, {}});
    if (!code.empty())
        bundle.resources.push_back({page + ".LUA", kPlainType, kPageTableSlot, {code.begin(), code.end()}, {}, {}, {}});

    Resource record{group, kPlainType, 0, std::vector<uint8_t>(kGroupRecordBytes, 0), {}, {}, {}};
    record.id = groupNumber;
    Put32(record.main, kGroupNumberAt, groupNumber);
    Put32(record.main, kGroupScreensAt + 4, 1);
    record.imports = {{group + ".Screens", kGroupScreensAt}};
    bundle.resources.push_back(record);
    bundle.resources.push_back(PointerList(group + ".Screens", {{group + ".ScreenEntry", 0}}));
    Resource entry{group + ".ScreenEntry", kPlainType, 0, std::vector<uint8_t>(48, 0), {}, {}, {}};
    entry.imports = {{group + ".Screen", kEntryHandleAt, true}};
    bundle.resources.push_back(entry);
    Resource screen{group + ".Screen", kPlainType, 0, std::vector<uint8_t>(kScreenRecordBytes, 0), {}, {}, {}};
    Put32(screen.main, kScreenNumberAt, screenNumber);
    Put32(screen.main, kScreenLayoutsAt + 4, uint32_t(layouts.size()));
    screen.imports = {{group + ".Layouts", kScreenLayoutsAt}};
    bundle.resources.push_back(screen);
    std::vector<Import> references;
    for (const UILayout* layout : layouts)
        references.push_back({group + "." + layout->name, 0});
    bundle.resources.push_back(PointerList(group + ".Layouts", references));
    for (const UILayout* layout : layouts)
    {
        Resource reference{group + "." + layout->name, kPlainType, 0, std::vector<uint8_t>(kReferenceBytes, 0), {}, {}, {}};
        Put32(reference.main, kReferenceNumberAt, layout->number);
        reference.imports = {
            {layout->name, kReferenceHandleAt, true, NumberedIdOf(layout->number, kLayoutDefinitionSubtype)}};
        bundle.resources.push_back(reference);
        for (Resource& r : BuildLayoutBundle(*layout).resources)
            bundle.resources.push_back(std::move(r));
    }
    return bundle;
}
} // namespace

Bundle BuildMainMenuScreenBundle()
{
    const std::vector<UILayout> layouts = FrontEndLayouts();
    const UILayout* menu = nullptr;
    for (const UILayout& l : layouts)
        if (l.number == kMainMenuLayout)
            menu = &l;
    return PageScreenBundle(kMainMenuPage, MainMenuDocument(), MainMenuScript(), "MainMenuGroup", kMainMenuGroup,
                            kMainMenuScreen, {menu});
}

std::string FriendsDocument()
{
    return std::string(R"({
  "layoutgroup": )") + std::to_string(kFriendsGroup) + R"(,
  "layoutset": )" + std::to_string(kFriendsScreen) + R"(,
  "viewmodels": {},
  "scripts": { ")" + kFriendsScript + R"(": ")" + kFriendsPage + R"(" },
  "controls": {
    "friends": { "type": "lua", "script": ")" + kFriendsScript + R"(" }
  }
}
)";
}

std::string FriendsScript()
{
    return std::string("-- The friends screen: it lists the online friends and the friend requests while it is up.\n"
                       "-- Enter asks for a friend's persona, typed on the keyboard, and sends that player a friend\n"
                       "-- request; right accepts the first request; right shift invites the first friend on the\n"
                       "-- list to the online race the player is in; left accepts the first friend's invite and\n"
                       "-- goes into its race; escape goes back to the menu. Every press plays the button sound.\n") +
           kFriendsScript + R"( = { typing = false }

local friends = )" + kFriendsScript + R"(

function friends.Construct()
    ReserveInputMappings(5)
    AddMappedInput("accept", 0, false, false)
    AddMappedInput("menu_right", 1, false, false)
    AddMappedInput("tab_right", 2, false, false)
    AddMappedInput("menu_left", 3, false, false)
    AddMappedInput("cancel", 4, false, false)
    SetFriendsViewModelActive(true)
end

function friends.Destruct()
    SetFriendsViewModelActive(false)
end

-- The persona typed: once the keyboard is done, the request goes to that player.
function friends.PreInputUpdate(seconds)
    if friends.typing and IsTextEntryFinished() == 1 then
        friends.typing = false
        StartFriendRequest(GetEnteredText())
    elseif friends.typing and IsTextEntryFinished() == 2 then
        friends.typing = false
    end
end

-- The online id at that path: of a friend on the list, or of a friend request; nil for none.
function friends.Id(path)
    local id = tonumber(ResolveStringBinding(path))
    if id == nil or id <= 0 then
        return nil
    end
    return id
end

-- The path of the first friend on the list (the online ones come first), or nil without one.
function friends.First()
    for _, list in ipairs({ "FriendsOnline.OnlineFriendsList[1].", "FriendsOnline.OfflineFriendsList[1]." }) do
        if friends.Id(list .. "FenraId") ~= nil then
            return list
        end
    end
    return nil
end

function friends.HandleInputPressed(step)
    StartUIAudio()" + std::to_string(kMenuButtonSound) + R"()
    if step == 0 and not friends.typing then
        friends.typing = true
        StartTextEntry("", "", "", 19)
    elseif step == 1 then
        local id = friends.Id("FriendRequests.FriendRequestsList[1].FenraId")
        if id ~= nil then
            HandleFriendRequestDecision(id, true)
        end
    elseif step == 2 and friends.First() ~= nil then
        StartGameInvite(friends.Id(friends.First() .. "FenraId"))
    elseif step == 3 and friends.First() ~= nil then
        local first = friends.First()
        if ResolveBoolBinding(first .. "HasInvitedPlayer") then
            HandleGameInviteDecision(friends.Id(first .. "FenraId"), true)
            ExitContextViaHsmPoint(")" + kFriendsJoinExit + R"(")
        end
    elseif step == 4 then
        ExitContextViaHsmPoint(")" + kFriendsBackExit + R"(")
    end
    return true
end
)";
}

Bundle BuildFriendsScreenBundle()
{
    const std::vector<UILayout> layouts = FrontEndLayouts();
    const UILayout* screen = nullptr;
    for (const UILayout& l : layouts)
        if (l.number == kFriendsLayout)
            screen = &l;
    return PageScreenBundle(kFriendsPage, FriendsDocument(), FriendsScript(), "FriendsGroup", kFriendsGroup,
                            kFriendsScreen, {screen});
}

std::string ResultsDocument()
{
    return std::string(R"({
  "layoutgroup": )") + std::to_string(kResultsGroup) + R"(,
  "layoutset": )" + std::to_string(kResultsScreen) + R"(,
  "viewmodels": {},
  "controls": {}
}
)";
}

Bundle BuildResultsScreenBundle()
{
    return PageScreenBundle(kResultsPage, ResultsDocument(), "", "ResultsGroup", kResultsGroup, kResultsScreen, {});
}

Bundle BuildCopResultsScreenBundle()
{
    return PageScreenBundle(kCopResultsPage, ResultsDocument(), "", "ResultsGroup", kResultsGroup, kResultsScreen, {});
}

const std::vector<UIMaterialSource>& UIMaterials()
{
    const UIMaterialParameterSource noMask = {10, 90, 0, 4, {0.0f, 0.0f, 0.0f, 0.0f}};
    static const std::vector<UIMaterialSource> materials = {
        {"gamedb://vornex/GlobalMaterials/PliskGenericMaterial?ID=10240", 10240, {noMask}},
        {"gamedb://vornex/GlobalMaterials/PliskGenericMaterial3D?ID=249150", 249150, {noMask}},
        {"gamedb://vornex/GlobalMaterials/PliskMaskedTextMaterial?ID=249197", 249197, {noMask}},
    };
    return materials;
}

std::vector<Resource> UIMaterialRecords()
{
    std::vector<Resource> out;
    for (const UIMaterialSource& m : UIMaterials())
    {
        Resource r = MaterialRecord(m.name, "GLOBAL_UI_MESH_SHADER", NumberedIdOf(m.number));
        // The parameter table after the record: its header, then each technique's entries.
        constexpr uint32_t kTable = UIMaterialRecord::kTableOffset;
        r.main.resize(kTable + UIMaterialRecord::kHeaderBytes, 0);
        Put32(r.main, kTable, UIMaterialRecord::kTag);
        uint32_t at = Align16(uint32_t(r.main.size()));
        for (uint32_t t = 0; t < UIMaterial::kTechniques; ++t)
        {
            uint32_t count = 0;
            const uint32_t first = at;
            for (const UIMaterialParameterSource& p : m.parameters)
            {
                if (p.technique != UIMaterial::kFirstTechnique + t)
                    continue;
                Put32(r.main, at, p.constant);
                Put32(r.main, at + 4, p.firstComponent);
                Put32(r.main, at + 8, p.componentCount);
                Put32(r.main, at + 12, 0);
                for (uint32_t c = 0; c < 4; ++c)
                    PutF32(r.main, at + 16 + 4 * c, p.defaults[c]);
                at += UIMaterialRecord::kEntryBytes;
                ++count;
            }
            Put32(r.main, kTable + 4 + 8 * t, count);
            Put32(r.main, kTable + 8 + 8 * t, count > 0 ? first : 0);
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<Bundle> BuildUIBundles()
{
    std::vector<Bundle> bundles;
    for (const UILayout& layout : FrontEndLayouts())
        if (layout.number != kMainMenuLayout && layout.number != kFriendsLayout)
            bundles.push_back(BuildLayoutBundle(layout));
    bundles.push_back(BuildLayoutBundle({kPersistentLoadingLayout, "LoadingPersistent", {}}));
    bundles.push_back(BuildMainMenuScreenBundle());
    bundles.push_back(BuildFriendsScreenBundle());
    bundles.push_back(BuildResultsScreenBundle());
    bundles.push_back(BuildCopResultsScreenBundle());
    bundles.push_back(BuildUIConfigBundle());
    bundles.push_back(BuildFontBundle(kUIFontId));
    bundles.push_back(BuildLanguageBundle());
    bundles.push_back(BuildGameModeSoundsBundle());
    return bundles;
}

bool WriteUIData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, BuildUIBundles(), error);
}
} // namespace WorldData
