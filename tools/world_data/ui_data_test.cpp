#include "tools/world_data/ui_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/text/crc.h"

namespace
{
using WorldData::Bundle;
using WorldData::Import;
using WorldData::Resource;

uint32_t Word(const Resource& r, uint32_t at)
{
    uint32_t v = 0;
    if (at + 4 <= r.main.size())
        std::memcpy(&v, r.main.data() + at, 4);
    return v;
}

float Float(const Resource& r, uint32_t at)
{
    const uint32_t w = Word(r, at);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// The text a field points at by its offset from the field itself; "" for offset 0.
std::string Text(const Resource& r, uint32_t field)
{
    const uint32_t rel = Word(r, field);
    std::string out;
    for (uint32_t at = field + rel; rel != 0 && at < r.main.size() && r.main[at] != 0; ++at)
        out += char(r.main[at]);
    return out;
}

const Resource* Find(const Bundle& b, const std::string& name)
{
    for (const Resource& r : b.resources)
        if (r.name == name)
            return &r;
    return nullptr;
}

// "target@site" (with "#" for a handle) for each import, in order.
std::vector<std::string> Imports(const Resource& r)
{
    std::vector<std::string> out;
    for (const Import& im : r.imports)
        out.push_back(im.target + "@" + std::to_string(im.site) + (im.handle ? "#" : ""));
    return out;
}

WorldData::UILayout Layout(uint32_t number)
{
    for (const WorldData::UILayout& l : WorldData::FrontEndLayouts())
        if (l.number == number)
            return l;
    return {};
}

// The screens the flow runs, by number, with what each text shows.
TEST(UIData, TheFiveScreensAndTheirTexts)
{
    const std::vector<WorldData::UILayout> layouts = WorldData::FrontEndLayouts();
    std::map<uint32_t, std::vector<std::string>> shown;
    for (const WorldData::UILayout& l : layouts)
        for (const WorldData::UIText& t : l.texts)
            shown[l.number].push_back(t.path + "#" + std::to_string(t.textId));
    const std::map<uint32_t, std::vector<std::string>> expected = {
        {600100, {"#700001"}},
        {600200, {"Events.Count#0", "Events.All[1101].PlayIt#0", "Events.All[1102].PlayIt#0"}},
        {600300, {"#700002"}},
        {600400,
         {"Players.GetLocalCompetitor.GetPlayerSpeed#0", "ChallengeReporter.LocalPlayer.Position#0",
          "ChallengeReporter.Integer[0]#0"}},
        {600500,
         {"#700003", "ChallengeReporter.LocalPlayer.Position#0", "ChallengeReporter.LocalPlayer.Medal#0",
          "ChallengeReporter.LocalPlayer.TotalTime#0"}},
    };
    EXPECT_EQ(shown, expected);
    const std::vector<Bundle> bundles = WorldData::BuildUIBundles();
    ASSERT_EQ(bundles.size(), 5u);
    EXPECT_EQ(bundles[0].path, "UI/LAYOUTS/600100.BNDL");
    EXPECT_EQ(bundles[3].path, "UI/LAYOUTS/600400.BNDL");
    for (const Bundle& b : bundles)
        EXPECT_FALSE(b.compressed) << b.path;
}

// The definition record: the numbered resource {number, subtype 1} whose element list (address,
// count) at 104 is filled by an import of the list, which imports each element record in order.
TEST(UIData, TheLayoutDefinitionListsItsElementsInOrder)
{
    const WorldData::UILayout hud = Layout(600400);
    const Bundle b = WorldData::BuildLayoutBundle(hud);
    const Resource* def = Find(b, "RaceHud");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(WorldData::ResourceIdOf(*def), WorldData::NumberedIdOf(600400, 1));
    EXPECT_EQ(def->typeId, 0x80u);
    EXPECT_EQ(Word(*def, 104), 0u) << "the address is the import's to write";
    EXPECT_EQ(Word(*def, 108), 3u);
    EXPECT_EQ(Text(*def, 32), "RaceHud");
    EXPECT_EQ(Imports(*def), std::vector<std::string>{"RaceHud.Elements@104"});
    const Resource* list = Find(b, "RaceHud.Elements");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Imports(*list),
              (std::vector<std::string>{"RaceHud.Speed@0", "RaceHud.Position@4", "RaceHud.Checkpoint@8"}));
    EXPECT_GE(list->main.size(), 12u);
}

// A text element: a record of the text element's definition (type id 8114, its base record the
// "BaseElement" field in place), the content record's address at +36, the base record's position
// at +164/+168, its name, and the fade-in track list at +212/+216.
TEST(UIData, ATextElementRecordAndItsContent)
{
    const WorldData::UILayout hud = Layout(600400);
    const Bundle b = WorldData::BuildLayoutBundle(hud);
    const Resource* def = Find(b, "UITextElementDef");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->typeId, 0x12u);
    EXPECT_EQ(Word(*def, 0), 8114u);
    EXPECT_EQ(Word(*def, 8), 16u) << "the field records follow the head";
    EXPECT_EQ(Word(*def, 12), 1u);
    EXPECT_EQ(Word(*def, 16), StringCrc32("BaseElement"));
    EXPECT_EQ(Word(*def, 20), 0u) << "in place, not a list";
    const uint32_t baseOffset = Word(*def, 28);
    EXPECT_GE(baseOffset, 60u) << "behind the text record's own fields";
    EXPECT_EQ(Word(*def, 32), 256u);

    const Resource* speed = Find(b, "RaceHud.Speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->typeId, 0x13u);
    EXPECT_EQ(Word(*speed, 8), 16u) << "the data follows the record head";
    const uint32_t data = 16;
    const uint32_t base = data + baseOffset;
    EXPECT_EQ(Float(*speed, base + 164), 1100.0f);
    EXPECT_EQ(Float(*speed, base + 168), 620.0f);
    EXPECT_EQ(Text(*speed, base + 32), "Speed");
    EXPECT_EQ(Word(*speed, base + 216), 1u) << "one intro track";
    EXPECT_EQ(Imports(*speed), (std::vector<std::string>{"UITextElementDef@0#", "RaceHud.Speed.Content@52",
                                                         "UIIntroList@" + std::to_string(base + 212)}));

    // Every other field of the record and its base is empty: no lists, sub-records, paths or
    // draw mode the builders would follow.
    const uint32_t nameText = base + 32 + Word(*speed, base + 32);
    for (uint32_t at = data; at < base + 256; at += 4)
        if (at != base + 32 && at != base + 164 && at != base + 168 && at != base + 216)
            EXPECT_EQ(Word(*speed, at), 0u) << "record offset " << at - data;
    EXPECT_GE(nameText, base + 256) << "the name lies behind the record";

    const Resource* content = Find(b, "RaceHud.Speed.Content");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(Text(*content, 32), "Players.GetLocalCompetitor.GetPlayerSpeed");
    EXPECT_EQ(Word(*content, 40), 0u);

    // A text without a path shows its text id.
    const Bundle start = WorldData::BuildLayoutBundle(Layout(600100));
    const Resource* prompt = Find(start, "StartScreen.Prompt.Content");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(Word(*prompt, 32), 0u) << "no path";
    EXPECT_EQ(Word(*prompt, 40), 700001u);
}

// The intro every element plays as it is shown: one fade of 100 ms from 0, its value "IN".
TEST(UIData, TheIntroTrackIsAShortFade)
{
    const Bundle b = WorldData::BuildLayoutBundle(Layout(600200));
    const Resource* track = Find(b, "UIIntroTrack");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(Text(*track, 32), "IN");
    EXPECT_EQ(Float(*track, 40), 0.0f);
    EXPECT_EQ(Float(*track, 44), 100.0f);
    EXPECT_EQ(Word(*track, 60), 0u) << "kind code 0: a fade";
    const Resource* list = Find(b, "UIIntroList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Imports(*list), std::vector<std::string>{"UIIntroTrack@0"});
}
} // namespace
