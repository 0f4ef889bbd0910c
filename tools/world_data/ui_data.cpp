#include "tools/world_data/ui_data.h"

#include "core/text/crc.h"
#include "tools/world_data/bundle_bytes.h"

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
// place behind its own fields, 256 bytes, with the name at 32 and the position at 164 and 168.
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
// The content sub-record: the bound path at 32, the text id at 40.
constexpr uint32_t kContentPath = 32;
constexpr uint32_t kContentTextId = 40;
constexpr uint32_t kContentBytes = 48;
// The layout definition record: its name at 32, the element list (address, count) at 104.
constexpr uint32_t kLayoutName = 32;
constexpr uint32_t kLayoutElements = 104;
constexpr uint32_t kLayoutBytes = 128;

uint32_t Align16(uint32_t n)
{
    return (n + 15u) & ~15u;
}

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

std::string ElementName(const UILayout& layout, const UIText& text)
{
    return layout.name + "." + text.name;
}

// The element record: definition handle and data address, then its own fields and the base.
Resource TextElement(const UILayout& layout, const UIText& text)
{
    Resource r{ElementName(layout, text), kRecordType, 0, {}, {}, {}, {}};
    r.main.assign(kRecordHead + kBaseAt + kBaseBytes, 0);
    Put32(r.main, 8, kRecordHead);
    const uint32_t base = kRecordHead + kBaseAt;
    PutF32(r.main, base + kBaseX, text.x);
    PutF32(r.main, base + kBaseY, text.y);
    PutText(r.main, base + kBaseName, text.name);
    r.main.resize(Align16(uint32_t(r.main.size())), 0);
    Put32(r.main, base + kBaseIntroList + 4, 1);
    r.imports = {{"UITextElementDef", 0, true},
                 {ElementName(layout, text) + ".Content", kRecordHead + kContentSite},
                 {kIntroList, base + kBaseIntroList}};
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
    r.main.assign(Align16(4 * uint32_t(layout.texts.size()) + 4), 0);
    for (size_t i = 0; i < layout.texts.size(); ++i)
        r.imports.push_back({ElementName(layout, layout.texts[i]), 4 * uint32_t(i)});
    return r;
}

Resource LayoutDefinition(const UILayout& layout)
{
    Resource r{layout.name, kPlainType, 0, {}, {}, {}, {}};
    r.id = NumberedIdOf(layout.number, kLayoutDefinitionSubtype);
    r.main.assign(kLayoutBytes, 0);
    Put32(r.main, kLayoutElements + 4, uint32_t(layout.texts.size()));
    PutText(r.main, kLayoutName, layout.name);
    r.main.resize(Align16(uint32_t(r.main.size())), 0);
    r.imports = {{layout.name + ".Elements", kLayoutElements}};
    return r;
}
} // namespace ui_data

std::vector<UILayout> FrontEndLayouts()
{
    return {
        {600100, "StartScreen", {{"Prompt", "", kPressStartText, 640.0f, 600.0f}}},
        {600200,
         "MainMenu",
         {{"EventCount", "Events.Count", 0, 100.0f, 100.0f},
          {"Race", "Events.All[1101].PlayIt", 0, 100.0f, 160.0f},
          {"Pursuit", "Events.All[1102].PlayIt", 0, 100.0f, 220.0f}}},
        {kLoadingScreenLayout, "Loading", {{"Title", "", kLoadingText, 640.0f, 360.0f}}},
        {kRaceHudLayout,
         "RaceHud",
         {{"Speed", "Players.GetLocalCompetitor.GetPlayerSpeed", 0, 1100.0f, 620.0f},
          {"Position", "ChallengeReporter.LocalPlayer.Position", 0, 80.0f, 60.0f},
          {"Checkpoint", "ChallengeReporter.Integer[0]", 0, 80.0f, 120.0f}}},
        {kResultsLayout,
         "Results",
         {{"Title", "", kResultsTitleText, 640.0f, 80.0f},
          {"Position", "ChallengeReporter.LocalPlayer.Position", 0, 200.0f, 200.0f},
          {"Medal", "ChallengeReporter.LocalPlayer.Medal", 0, 200.0f, 260.0f},
          {"Time", "ChallengeReporter.LocalPlayer.TotalTime", 0, 800.0f, 200.0f}}},
    };
}

Bundle BuildLayoutBundle(const UILayout& layout)
{
    using namespace ui_data;
    Bundle bundle{"UI/LAYOUTS/" + std::to_string(layout.number) + ".BNDL", false, {}};
    bundle.resources.push_back(LayoutDefinition(layout));
    bundle.resources.push_back(ElementList(layout));
    bundle.resources.push_back(TextElementDefinition());
    bundle.resources.push_back(IntroTrack());
    bundle.resources.push_back(IntroList());
    for (const UIText& text : layout.texts)
    {
        bundle.resources.push_back(TextElement(layout, text));
        bundle.resources.push_back(TextContent(layout, text));
    }
    return bundle;
}

std::vector<Bundle> BuildUIBundles()
{
    std::vector<Bundle> bundles;
    for (const UILayout& layout : FrontEndLayouts())
        bundles.push_back(BuildLayoutBundle(layout));
    return bundles;
}

bool WriteUIData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, BuildUIBundles(), error);
}
} // namespace WorldData
