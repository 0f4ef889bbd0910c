#include "tools/world_data/ui_data.h"
#include "tools/world_data/global_render_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/text/crc.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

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

// The screens the flow runs, by number, with what each text shows (its bound path, or its text
// id) and how it is drawn.
TEST(UIData, TheScreensAndTheirTexts)
{
    const std::vector<WorldData::UILayout> layouts = WorldData::FrontEndLayouts();
    std::map<uint32_t, std::vector<std::string>> shown;
    for (const WorldData::UILayout& l : layouts)
        for (const WorldData::UIText& t : l.texts)
            shown[l.number].push_back(t.path + "#" + std::to_string(t.textId) + "/" + std::to_string(t.look));
    // Where each text stands on the 1280 x 720 canvas, screen by screen in text order.
    std::map<uint32_t, std::vector<std::pair<int32_t, int32_t>>> places;
    for (const WorldData::UILayout& l : layouts)
        for (const WorldData::UIText& t : l.texts)
            places[l.number].emplace_back(int32_t(t.x), int32_t(t.y));
    const std::map<uint32_t, std::vector<std::pair<int32_t, int32_t>>> expectedPlaces = {
        {600100, {{640, 260}, {640, 600}}},
        {600200,
         {{640, 120}, {560, 300}, {600, 300}, {560, 350}, {600, 350}, {560, 400}, {600, 400}, {560, 450}, {600, 450},
          {560, 500}, {600, 500}, {600, 560}, {760, 560}, {640, 660}}},
        {600300, {{640, 360}}},
        {600400,
         {{1100, 620}, {200, 60}, {200, 120}, {1100, 60}, {40, 60}, {40, 120}, {990, 60}, {970, 620}, {1100, 660},
          {200, 180}, {40, 180}}},
        // The pursuit's HUD: the race HUD's rows but the checkpoint's and the lap's.
        {600410, {{1100, 620}, {200, 60}, {1100, 60}, {40, 60}, {990, 60}, {970, 620}, {1100, 660}}},
        {600500,
         {{640, 80}, {200, 180}, {420, 180}, {860, 180}, {200, 240}, {420, 240}, {860, 240}, {200, 300}, {420, 300},
          {860, 300}, {200, 360}, {420, 360}, {860, 360}, {200, 420}, {420, 420}, {860, 420}, {640, 660}}},
        {600600,
         {{640, 80}, {160, 200}, {560, 200}, {160, 256}, {560, 256}, {160, 312}, {560, 312}, {160, 368}, {560, 368},
          {160, 424}, {560, 424}, {160, 480}, {560, 480}, {360, 560}, {640, 560}, {920, 560}, {640, 160}, {640, 620},
          {640, 670}}},
        {600700, {{640, 60}, {640, 670}}},
        {600800,
         {{640, 80}, {640, 160}, {200, 220}, {760, 220}, {200, 276}, {760, 276}, {200, 332}, {760, 332}, {200, 388},
          {760, 388}, {200, 444}, {760, 444}, {200, 500}, {760, 500}, {640, 670}}},
        {600900,
         {{640, 40}, {640, 110}, {200, 170}, {760, 170}, {200, 220}, {200, 264}, {200, 308}, {200, 352}, {200, 420},
          {760, 420}, {640, 680}}},
        {601000, {{640, 540}, {200, 590}, {760, 590}}},
        {601200, {{640, 260}, {640, 380}}},
        {601300,
         {{640, 60}, {200, 170}, {760, 170}, {200, 218}, {760, 218}, {200, 266}, {760, 266}, {200, 314}, {760, 314},
          {200, 400}, {200, 450}, {200, 494}, {200, 538}, {640, 680}}},
    };
    EXPECT_EQ(places, expectedPlaces);
    // The player list's entries by place, the first place at 1.
    const std::string row[4] = {"ChallengeReporter.PlayerList.ListEntry[1].", "ChallengeReporter.PlayerList.ListEntry[2].",
                                "ChallengeReporter.PlayerList.ListEntry[3].", "ChallengeReporter.PlayerList.ListEntry[4]."};
    const std::string si = "SignInState.";
    // The audio settings page's options, the first at 1.
    const auto item = [](int i) { return "SettingsMenu.AudioSettings.ItemList.GetItem[" + std::to_string(i) + "]."; };
    const auto slot = [](int i) { return "LobbyState.PlayerList[" + std::to_string(i) + "]."; };
    const auto friend_ = [](int i) { return "~FriendsOnline.OnlineFriendsList[" + std::to_string(i) + "]."; };
    const std::map<uint32_t, std::vector<std::string>> expected = {
        {600100, {"#1200001/2", "#700001/1"}},
        {600200,
         {"#1200002/2", "~Vantix.Controls.menu.Mark1#0/3", "#1200003/0", "~Vantix.Controls.menu.Mark2#0/3",
          "#1200004/0", "~Vantix.Controls.menu.Mark3#0/3", "#1200007/0", "~Vantix.Controls.menu.Mark4#0/3",
          "#1200008/0", "~Vantix.Controls.menu.Mark0#0/3", "#1200040/0", "#1200006/4", "~Events.Count#0/0",
          "#1200005/5"}},
        {600300, {"#700002/1"}},
        {600400,
         {"Players.GetLocalCompetitor.GetPlayerSpeed#0/0", "ChallengeReporter.LocalPlayer.Position#0/0",
          "ChallengeReporter.Integer[\"Checkpoint\"]#0/0", "ChallengeReporter.TotalTime#0/0", "#1200010/4",
          "#1200011/4", "#1200012/4", "#1200013/4", "#1200014/4", "ChallengeReporter.Integer[\"Lap\"]#0/0",
          "#1200017/4"}},
        {600410,
         {"Players.GetLocalCompetitor.GetPlayerSpeed#0/0", "ChallengeReporter.LocalPlayer.Position#0/0",
          "ChallengeReporter.TotalTime#0/0", "#1200010/4", "#1200012/4", "#1200013/4", "#1200014/4"}},
        {600500,
         {"#700003/2", "#1200010/4", "#1200015/4", "#1200012/4", row[0] + "Position#0/0", row[0] + "Name#0/0",
          row[0] + "TotalTime#0/0", row[1] + "Position#0/0", row[1] + "Name#0/0", row[1] + "TotalTime#0/0",
          row[2] + "Position#0/0", row[2] + "Name#0/0", row[2] + "TotalTime#0/0", row[3] + "Position#0/0",
          row[3] + "Name#0/0", row[3] + "TotalTime#0/0", "#1200016/5"}},
        {600600,
         {si + "GeneralBackground.Title#0/2", si + "EditableText[\"EMail\"].Title#0/4",
          si + "EditableText[\"EMail\"].GetText#0/0", si + "EditableText[\"Password\"].Title#0/4",
          si + "EditableText[\"Password\"].GetText#0/0", si + "EditableText[\"Persona\"].Title#0/4",
          si + "EditableText[\"Persona\"].GetText#0/0", si + "ListValue[\"Country\"].Title#0/4",
          si + "ListValue[\"Country\"].GetText#0/0", si + "ListValue[\"Language\"].Title#0/4",
          si + "ListValue[\"Language\"].GetText#0/0", si + "DateValue[\"DateOfBirth\"].Title#0/4",
          si + "DateValue[\"DateOfBirth\"].GetText#0/0", si + "CommandValue[\"Login\"].Title#0/1",
          si + "CommandValue[\"Accept\"].Title#0/1", si + "CommandValue[\"Continue\"].Title#0/1",
          si + "ErrorBackground.Title#0/1", si + "ErrorBackground.Description#0/5", "#1200020/5"}},
        {600700, {"#1200030/1", "#1200031/5"}},
        {600800,
         {"#1200041/2", "SettingsMenu.AudioSettings.ItemList.ListName#0/1", item(1) + "GetName#0/4",
          item(1) + "GetValue#0/0", item(2) + "GetName#0/4", item(2) + "GetValue#0/0", item(3) + "GetName#0/4",
          item(3) + "GetValue#0/0", item(4) + "GetName#0/4", item(4) + "GetValue#0/0", item(5) + "GetName#0/4",
          item(5) + "GetValue#0/0", item(6) + "GetName#0/4", item(6) + "GetValue#0/0", "#1200042/5"}},
        // The lobby's slots, the first at 1.
        {600900,
         {"#1200050/2", "LobbyState.PhaseStringId#0/1", "#1200051/4", "LobbyState.PlayerCount#0/0",
          slot(1) + "Name#0/0", slot(2) + "Name#0/0", slot(3) + "Name#0/0", slot(4) + "Name#0/0", "#1200055/4",
          "LobbyState.PhaseCountdown#0/0", "#1200056/5"}},
        {601000, {"#1200060/1", "#1200062/4", "LobbyState.PhaseCountdown#0/0"}},
        {601200, {"#1200070/2", "System.GameError#0/1"}},
        // The friends (a page's layout, so read from the root): the online friends' rows, then the
        // friend requests', the first at 1.
        {601300,
         {"#1200080/2", friend_(1) + "Name#0/0", friend_(1) + "Presence#0/4", friend_(2) + "Name#0/0",
          friend_(2) + "Presence#0/4", friend_(3) + "Name#0/0", friend_(3) + "Presence#0/4", friend_(4) + "Name#0/0",
          friend_(4) + "Presence#0/4", "#1200081/4", "~FriendRequests.FriendRequestsList[1].Name#0/0",
          "~FriendRequests.FriendRequestsList[2].Name#0/0", "~FriendRequests.FriendRequestsList[3].Name#0/0",
          "#1200082/5"}},
    };
    EXPECT_EQ(shown, expected);
    // The main menu's and the friends screen's layouts go with their pages; the others are bundles
    // of their own.
    const std::vector<Bundle> bundles = WorldData::BuildUIBundles();
    std::vector<std::string> paths;
    for (const Bundle& b : bundles)
    {
        paths.push_back(b.path);
        EXPECT_FALSE(b.compressed) << b.path;
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"UI/LAYOUTS/600100.BNDL", "UI/LAYOUTS/600300.BNDL",
                                               "UI/LAYOUTS/600400.BNDL", "UI/LAYOUTS/600410.BNDL",
                                               "UI/LAYOUTS/600500.BNDL",
                                               "UI/LAYOUTS/600600.BNDL", "UI/LAYOUTS/600700.BNDL",
                                               "UI/LAYOUTS/600800.BNDL", "UI/LAYOUTS/600900.BNDL",
                                               "UI/LAYOUTS/601000.BNDL", "UI/LAYOUTS/601200.BNDL",
                                               "UI/LAYOUTS/601100.BNDL", "UI/LAYOUTS/535296.BNDL",
                                               "UI/SCREENS/MAINMENU.BNDL", "UI/SCREENS/FRIENDS.BNDL",
                                               "UI/SCREENS/RACER_RESULTS.BNDL", "UI/SCREENS/COP_RESULTS.BNDL",
                                               "UI/UICONFIG.BNDL", "UI/FONTS/610001.BNDL",
                                               "UI/LANGUAGE/ENUS.BNDL", "SOUND/GAMEMODESOUNDS.BIN"}));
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
    EXPECT_EQ(Word(*def, 108), 13u);
    EXPECT_EQ(Text(*def, 32), "RaceHud");
    EXPECT_EQ(Imports(*def), (std::vector<std::string>{"RaceHud.Elements@104", "RaceHud.LayoutScale@76",
                                                        "RaceHud.LayoutPosition@92", "RaceHud.LayoutRotation@72"}));
    EXPECT_EQ(Word(*def, 64), 0u) << "no transform list: the three parameters place the layout";
    const Resource* list = Find(b, "RaceHud.Elements");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Imports(*list),
              (std::vector<std::string>{"RaceHud.MapPanel@0", "RaceHud.RoadMap@4", "RaceHud.Speed@8",
                                        "RaceHud.Position@12", "RaceHud.Checkpoint@16", "RaceHud.Time@20",
                                        "RaceHud.PositionLabel@24", "RaceHud.CheckpointLabel@28", "RaceHud.TimeLabel@32",
                                        "RaceHud.SpeedLabel@36", "RaceHud.SpeedUnit@40", "RaceHud.Lap@44",
                                        "RaceHud.LapLabel@48"}));
    EXPECT_GE(list->main.size(), 52u);
}

// The race HUD's road map, and the pursuit's HUD's alike: a full map's record (its definition's type 249415, its base record
// behind its own fields at 320) on a panel of its size, its camera 450 m over (0, -220) with a
// field of view of 90 degrees and a square edge, so the map places its camera itself; classes 0
// and 1 in white, the map's colour added, its rectangle at (40, 440), 360 by 240.
TEST(UIData, TheHudsDrawTheRoadMapOnAPanel)
{
    for (const auto& [number, name] :
         {std::pair<uint32_t, std::string>{600400, "RaceHud"}, {600410, "PursuitHud"}})
    {
        SCOPED_TRACE(name);
        const Bundle b = WorldData::BuildLayoutBundle(Layout(number));
        const Resource* d = Find(b, "UIMapElementDef");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Word(*d, 0), 249415u);
        EXPECT_EQ(Word(*d, 16), StringCrc32("BaseElement"));
        EXPECT_EQ(Word(*d, 28), 320u);
        EXPECT_EQ(Find(b, "UIMiniMapElementDef"), nullptr) << "no minimap";
        const Resource* map = Find(b, name + ".RoadMap");
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->typeId, 0x13u);
        EXPECT_EQ(Word(*map, 8), 16u);
        EXPECT_EQ(Imports(*map), (std::vector<std::string>{"UIMapElementDef@0#"}));
        const uint32_t own = 16, base = 16 + 320;
        ASSERT_GE(map->main.size(), base + 256u);
        const float centre[4] = {0.0f, 0.0f, -220.0f, 0.0f};
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_EQ(Float(*map, own + 32 + 4 * c), centre[c]) << c;
        // The seven road types' colours at 48, 96, 128, 64, 144, 112 and 160: types 0 and 1 white.
        const struct
        {
            uint32_t at;
            float colour[4];
        } colours[] = {
            {48, {1, 1, 1, 1}},  {96, {1, 1, 1, 1}},  {128, {0, 0, 0, 0}}, {64, {0, 0, 0, 0}},
            {144, {0, 0, 0, 0}}, {112, {0, 0, 0, 0}}, {160, {0, 0, 0, 0}}, {80, {0.55f, 0.6f, 0.7f, 0.0f}}};
        for (const auto& row : colours)
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_EQ(Float(*map, own + row.at + 4 * c), row.colour[c]) << row.at << " " << c;
        EXPECT_EQ(Text(*map, own + 224), "SQUARE");
        const float camera[4] = {450.0f, 90.0f, 0.0f, 0.0f}; // height, field of view, look-ahead, tilt
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(Float(*map, own + 240 + 4 * k), camera[k]) << k;
        EXPECT_EQ(Float(*map, own + 304), 0.5f);
        EXPECT_EQ(map->main[own + 312], 0u) << "north up";
        for (uint32_t at : {176u, 184u, 192u, 200u, 208u, 216u, 232u, 256u, 264u, 276u, 300u})
            EXPECT_EQ(Word(*map, own + at), 0u) << "no path, overlay, icon or resource at " << at;
        EXPECT_EQ(Text(*map, base + 32), "RoadMap");
        const int32_t rect[4] = {40, 440, 360, 240};
        EXPECT_EQ(int32_t(Word(*map, base + 164)), rect[0]);
        EXPECT_EQ(int32_t(Word(*map, base + 168)), rect[1]);
        EXPECT_EQ(int32_t(Word(*map, base + 244)), rect[2]);
        EXPECT_EQ(int32_t(Word(*map, base + 144)), rect[3]);
        const Resource* panel = Find(b, name + ".MapPanel");
        ASSERT_NE(panel, nullptr);
        const uint32_t panelBase = 16 + 64;
        EXPECT_EQ(int32_t(Word(*panel, panelBase + 164)), rect[0]);
        EXPECT_EQ(int32_t(Word(*panel, panelBase + 168)), rect[1]);
        EXPECT_EQ(int32_t(Word(*panel, panelBase + 244)), rect[2]);
        EXPECT_EQ(int32_t(Word(*panel, panelBase + 144)), rect[3]);
    }
}

// A layout a page shows is placed by its definition's scale, position and rotation parameters:
// each its kind at +40 (3 scale, 1 position, 2 rotation) and x, y, z at +44, +48, +52. A scale
// of zero would fold the page's texts onto one point.
TEST(UIData, ALayoutDefinitionPlacesItsLayoutUnscaledAtTheOrigin)
{
    for (const WorldData::UILayout& layout : WorldData::FrontEndLayouts())
    {
        SCOPED_TRACE(layout.name);
        const Bundle b = WorldData::BuildLayoutBundle(layout);
        const struct
        {
            const char* part;
            uint32_t kind;
            float value;
        } expected[] = {{".LayoutScale", 3, 1.0f}, {".LayoutPosition", 1, 0.0f}, {".LayoutRotation", 2, 0.0f}};
        for (const auto& e : expected)
        {
            const Resource* r = Find(b, layout.name + e.part);
            ASSERT_NE(r, nullptr) << e.part;
            EXPECT_EQ(r->typeId, 0x80u);
            EXPECT_EQ(Word(*r, 32), 0u) << "no binding path";
            EXPECT_EQ(Word(*r, 40), e.kind) << e.part;
            for (uint32_t axis = 0; axis < 3; ++axis)
                EXPECT_EQ(Float(*r, 44 + 4 * axis), e.value) << e.part << " axis " << axis;
        }
    }
}

// No two resources of a UI bundle share an id (the loader refuses the whole bundle): a layout's
// placement records are named apart from its elements, a "Position" text among them.
TEST(UIData, NoTwoResourcesOfAUIBundleShareAnId)
{
    for (const Bundle& b : WorldData::BuildUIBundles())
    {
        std::map<uint64_t, std::string> seen;
        for (const Resource& r : b.resources)
        {
            const auto [at, added] = seen.emplace(WorldData::ResourceIdOf(r), r.name);
            EXPECT_TRUE(added) << b.path << ": " << r.name << " and " << at->second;
        }
    }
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
    // Whole canvas units, as the layouts read them (a float's bits would put the text far off).
    EXPECT_EQ(int32_t(Word(*speed, base + 164)), 1100);
    EXPECT_EQ(int32_t(Word(*speed, base + 168)), 620);
    EXPECT_EQ(Text(*speed, base + 32), "Speed");
    EXPECT_EQ(Word(*speed, base + 216), 1u) << "one intro track";
    EXPECT_EQ(Imports(*speed), (std::vector<std::string>{"UITextElementDef@0#", "RaceHud.Speed.Content@52",
                                                         "UIIntroList@" + std::to_string(base + 212),
                                                         "RaceHud.TextStyle@68",
                                                         "RaceHud.TextRender@" + std::to_string(base + 88) + "#"}));

    // Every other field of the record and its base is empty: no lists, sub-records, paths or
    // draw mode the builders would follow.
    const uint32_t nameText = base + 32 + Word(*speed, base + 32);
    for (uint32_t at = data; at < base + 256; at += 4)
        if (at != base + 32 && at != base + 164 && at != base + 168 && at != base + 216)
        {
            EXPECT_EQ(Word(*speed, at), 0u) << "record offset " << at - data;
        }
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

// The lobby's panel behind its players, and the car choice's band below it with its amber frame,
// each record as the bundle holds it: rectangle, colour, frame width and shape code.
TEST(UIData, TheLobbyAndTheCarChoiceDrawTheirPanelAndBand)
{
    const struct
    {
        uint32_t layout;
        const char* name;
        int32_t x, y, w, h;
        float colour[4];
        uint32_t lineWidth;
        uint32_t code;
    } rows[] = {
        {600900, "Lobby.Panel", 120, 150, 1040, 320, {0.01f, 0.015f, 0.04f, 0.6f}, 0, 0},
        {601000, "CarSelect.Band", 120, 524, 1040, 110, {0.01f, 0.015f, 0.04f, 0.7f}, 0, 0},
        {601000, "CarSelect.Frame", 120, 524, 1040, 110, {1.0f, 0.72f, 0.2f, 1.0f}, 4, 1},
        {601200, "GameError.Band", 0, 220, 1280, 220, {0.01f, 0.015f, 0.04f, 0.7f}, 0, 0},
    };
    const uint32_t base = 16 + 64;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Bundle b = WorldData::BuildLayoutBundle(Layout(row.layout));
        const Resource* r = Find(b, row.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(int32_t(Word(*r, base + 164)), row.x);
        EXPECT_EQ(int32_t(Word(*r, base + 168)), row.y);
        EXPECT_EQ(int32_t(Word(*r, base + 244)), row.w);
        EXPECT_EQ(int32_t(Word(*r, base + 144)), row.h);
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_EQ(Float(*r, 16 + 32 + 4 * c), row.colour[c]) << c;
        EXPECT_EQ(Word(*r, 16 + 52), row.lineWidth);
        EXPECT_EQ(Word(*r, 16 + 56), row.code);
    }
    EXPECT_EQ(Layout(600900).shapes.size(), 1u);
    EXPECT_EQ(Layout(601000).shapes.size(), 2u);
}

// The opening movie's screen: black over the whole canvas, and the movie's picture as high as
// the canvas at its 5:3, centred (40, 0, 1200 by 720): a named image record (type 232006, its
// base record at 64 like every other's, no fields of its own) drawn with the layout's render
// instance, which the game shows as its video.
TEST(UIData, TheMovieScreenShowsThePictureCentredOnBlack)
{
    const Bundle b = WorldData::BuildLayoutBundle(Layout(601100));
    const Resource* list = Find(b, "Movie.Elements");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Imports(*list), (std::vector<std::string>{"Movie.Black@0", "Movie.Picture@4"}));
    const Resource* d = Find(b, "UINamedImageElementDef");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Word(*d, 0), 232006u);
    EXPECT_EQ(Word(*d, 16), StringCrc32("BaseElement"));
    EXPECT_EQ(Word(*d, 28), 64u);
    const Resource* picture = Find(b, "Movie.Picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->typeId, 0x13u);
    EXPECT_EQ(Imports(*picture), (std::vector<std::string>{"UINamedImageElementDef@0#", "Movie.TextRender@168#"}));
    const uint32_t base = 16 + 64;
    EXPECT_EQ(int32_t(Word(*picture, base + 164)), 40);
    EXPECT_EQ(int32_t(Word(*picture, base + 168)), 0);
    EXPECT_EQ(int32_t(Word(*picture, base + 244)), 1200);
    EXPECT_EQ(int32_t(Word(*picture, base + 144)), 720);
    EXPECT_EQ(Text(*picture, base + 32), "Picture");
    // Nothing of a shape's own fields: no colour, line width or shape code.
    for (uint32_t at = 16 + 32; at < base; at += 4)
        EXPECT_EQ(Word(*picture, at), 0u) << at;
    const Resource* black = Find(b, "Movie.Black");
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(int32_t(Word(*black, base + 244)), 1280);
    EXPECT_EQ(int32_t(Word(*black, base + 144)), 720);
    const float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (uint32_t c = 0; c < 4; ++c)
        EXPECT_EQ(Float(*black, 16 + 32 + 4 * c), colour[c]) << c;
    EXPECT_EQ(Find(WorldData::BuildLayoutBundle(Layout(600900)), "UINamedImageElementDef"), nullptr)
        << "only a layout with a video carries its definition";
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

uint16_t UnitAt(const std::vector<uint8_t>& bytes, uint32_t at)
{
    return at + 2 <= bytes.size() ? uint16_t(bytes[at] | bytes[at + 1] << 8) : 0;
}

// The UI configuration: the numbered record 249075 with the language table's handle at 64 and the
// loading layouts' lists B, A and C (address, count) at 88, 116 and 128, each drawing the loading
// screen; the table's entry list at 32 leads to the one language: code "ENUS" at 40 (also its
// bundle's base name), its texts' name at 44, id 1 at 64, subtitles on (byte 69).
TEST(UIData, TheConfigurationNamesTheLoadingScreenAndTheLanguage)
{
    const Bundle b = WorldData::BuildUIConfigBundle();
    EXPECT_EQ(b.path, "UI/UICONFIG.BNDL");
    const Resource* config = Find(b, "UIConfig");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(WorldData::ResourceIdOf(*config), 0x010000000003CCF3ull) << "249075, numbered";
    EXPECT_EQ(config->tableSlot, 0u);
    EXPECT_EQ(Imports(*config), (std::vector<std::string>{"UILanguageTable@64#", "UILoadingLayouts@88",
                                                          "UILoadingLayouts@116", "UILoadingLayouts@128",
                                                          "UIConfig.FontStyle@160#"}));
    for (uint32_t list : {88u, 116u, 128u})
        EXPECT_EQ(Word(*config, list + 4), 1u) << list;
    // Nothing else is set but the font table (140, 144): no colours, cameras or pairs.
    for (uint32_t at = 0; at < config->main.size(); at += 4)
        if (at != 92 && at != 120 && at != 132 && at != 140 && at != 144)
        {
            EXPECT_EQ(Word(*config, at), 0u) << "offset " << at;
        }
    const Resource* layouts = Find(b, "UILoadingLayouts");
    ASSERT_NE(layouts, nullptr);
    EXPECT_EQ(Word(*layouts, 0), 600300u);

    const Resource* table = Find(b, "UILanguageTable");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Imports(*table), std::vector<std::string>{"UILanguageTable.Entries@32"});
    EXPECT_EQ(Word(*table, 36), 1u);
    const Resource* entries = Find(b, "UILanguageTable.Entries");
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(Imports(*entries), std::vector<std::string>{"UILanguage.ENUS@0"});
    const Resource* entry = Find(b, "UILanguage.ENUS");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Text(*entry, 40), "ENUS");
    EXPECT_EQ(Text(*entry, 44), "ENUS");
    EXPECT_EQ(Word(*entry, 64), 1u);
    EXPECT_EQ(entry->main[68], 0u);
    EXPECT_EQ(entry->main[69], 1u);
    EXPECT_EQ(entry->main[70], 0u);
}

// The language's texts: "UI/LANGUAGE/ENUS.BNDL" holding "ENUS.lang" of type 0x201: language id,
// count, the ascending id array and the entries (offset of each UTF-16 text from the start).
TEST(UIData, TheLanguageTextsAreATableOfAscendingIds)
{
    const Bundle b = WorldData::BuildLanguageBundle();
    EXPECT_EQ(b.path, "UI/LANGUAGE/ENUS.BNDL");
    ASSERT_EQ(b.resources.size(), 1u);
    const Resource& r = b.resources[0];
    EXPECT_EQ(r.name, "ENUS.lang");
    EXPECT_EQ(r.typeId, 0x201u);
    EXPECT_EQ(Word(r, 0), 1u);
    const uint32_t count = Word(r, 4);
    const uint32_t ids = Word(r, 8);
    const uint32_t entries = Word(r, 12);
    EXPECT_EQ(ids, 16u);
    EXPECT_EQ(entries, ids + 4 * count);
    std::map<uint32_t, std::u16string> texts;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t id = Word(r, ids + 4 * i);
        EXPECT_GT(id, previous) << "ascending";
        previous = id;
        std::u16string text;
        for (uint32_t at = Word(r, entries + 8 * i); at < r.main.size() && UnitAt(r.main, at) != 0; at += 2)
            text += char16_t(UnitAt(r.main, at));
        EXPECT_EQ(Word(r, entries + 8 * i + 4), 0u);
        texts[id] = text;
    }
    // The separators (every language needs both), the race time with its filler, the medium
    // time, the seconds, the speeds, the screens' words and the default player name.
    const std::map<uint32_t, std::u16string> expected = {
        {114004, u"."},       {114005, u","},          {114013, u"%1:%2.%3"}, {180174, u"-"},
        {114018, u"1:%1"},    {114019, u"%1:%2"},      {232285, u"%1.%2"},    {747000, u"%1 km/h"},
        {8416, u"%1 mph"},    {700001, u"PRESS START"}, {700002, u"LOADING"}, {700003, u"RESULTS"},
        {260929, u"Racer"},
        // The lobby's phases: waiting for players, the countdown, the launch, waiting for the host.
        {251291, u"WAITING FOR PLAYERS"}, {251293, u"THE RACE STARTS SOON"}, {251294, u"STARTING THE RACE"},
        {262439, u"WAITING FOR THE HOST"},
    };
    for (const auto& [id, text] : expected)
        EXPECT_EQ(texts[id], text) << id;
    EXPECT_EQ(count, texts.size());
}

// The main menu page's screen bundle: its document and script in the third memory category, its
// layout group record in the first under the group's number, with one screen that shows the main
// menu's layout, whose records travel with it.
TEST(UIData, TheMainMenuPageBundleHoldsItsDocumentScriptAndGroup)
{
    const Bundle b = WorldData::BuildMainMenuScreenBundle();
    EXPECT_EQ(b.path, "UI/SCREENS/MAINMENU.BNDL");
    const Resource* document = Find(b, "MAINMENU.JSON");
    const Resource* script = Find(b, "MAINMENU.LUA");
    ASSERT_NE(document, nullptr);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(document->tableSlot, 2u);
    EXPECT_EQ(script->tableSlot, 2u);
    const std::string text = WorldData::MainMenuDocument();
    EXPECT_EQ(Word(*document, 0), text.size()) << "the text's byte count first";
    EXPECT_EQ(std::string(document->main.begin() + 4, document->main.begin() + 4 + text.size()), text);
    EXPECT_EQ(document->main.back(), 0u);
    EXPECT_EQ(std::string(script->main.begin(), script->main.end()), WorldData::MainMenuScript());

    const Resource* group = Find(b, "MainMenuGroup");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->tableSlot, 0u);
    EXPECT_EQ(WorldData::ResourceIdOf(*group), 600210u) << "acquired by its number alone";
    EXPECT_EQ(Word(*group, 16), 600210u);
    EXPECT_EQ(Word(*group, 32), 0u) << "no palette";
    EXPECT_EQ(Word(*group, 40), 1u);
    EXPECT_EQ(Imports(*group), std::vector<std::string>{"MainMenuGroup.Screens@36"});
    EXPECT_EQ(Imports(*Find(b, "MainMenuGroup.Screens")), std::vector<std::string>{"MainMenuGroup.ScreenEntry@0"});
    EXPECT_EQ(Imports(*Find(b, "MainMenuGroup.ScreenEntry")), std::vector<std::string>{"MainMenuGroup.Screen@32#"});
    const Resource* screen = Find(b, "MainMenuGroup.Screen");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Word(*screen, 16), 1u);
    EXPECT_EQ(Word(*screen, 56), 1u);
    EXPECT_EQ(screen->main[73], 0u) << "its layouts hide at once";
    EXPECT_EQ(Imports(*screen), std::vector<std::string>{"MainMenuGroup.Layouts@52"});
    EXPECT_EQ(Imports(*Find(b, "MainMenuGroup.Layouts")), std::vector<std::string>{"MainMenuGroup.MainMenu@0"});
    const Resource* reference = Find(b, "MainMenuGroup.MainMenu");
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(Word(*reference, 40), 600200u);
    ASSERT_EQ(reference->imports.size(), 1u);
    EXPECT_EQ(reference->imports[0].site, 32u);
    EXPECT_TRUE(reference->imports[0].handle);
    EXPECT_EQ(reference->imports[0].id, WorldData::NumberedIdOf(600200, 1));
    const Resource* layout = Find(b, "MainMenu");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(WorldData::ResourceIdOf(*layout), WorldData::NumberedIdOf(600200, 1));
    EXPECT_NE(Find(b, "MainMenu.Race.Content"), nullptr);
}

// The results page's screen bundle: its document, no script, and its layout group 600510 with
// one screen of no layouts; the document as Python's json reads it has the required keys.
TEST(UIData, TheResultsPageBundleHoldsItsDocumentAndAnEmptyGroup)
{
    const Bundle b = WorldData::BuildResultsScreenBundle();
    EXPECT_EQ(b.path, "UI/SCREENS/RACER_RESULTS.BNDL");
    const Resource* document = Find(b, "RACER_RESULTS.JSON");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->tableSlot, 2u);
    EXPECT_EQ(Find(b, "RACER_RESULTS.LUA"), nullptr);
    const Resource* group = Find(b, "ResultsGroup");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(WorldData::ResourceIdOf(*group), 600510u);
    EXPECT_EQ(Word(*group, 16), 600510u);
    EXPECT_EQ(Word(*group, 40), 1u);
    const Resource* screen = Find(b, "ResultsGroup.Screen");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Word(*screen, 16), 1u);
    EXPECT_EQ(Word(*screen, 56), 0u) << "no layouts";
    EXPECT_TRUE(Find(b, "ResultsGroup.Layouts")->imports.empty());

    char path[] = "/tmp/ui_data_results_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = WorldData::ResultsDocument();
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    const std::string command = std::string("python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); "
                                            "print(sorted(d), d[\"layoutgroup\"], d[\"layoutset\"])' ") +
                                path;
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    std::remove(path);
    EXPECT_EQ(out, "['controls', 'layoutgroup', 'layoutset', 'viewmodels'] 600510 1\n");
}

// The page's document as Python's json reads it: the required keys, the layout group and screen,
// the script "MainMenu" from the file "mainmenu", and the one control, the script's. (The game's
// own reading of it is the flow tests' main menu.)
TEST(UIData, TheMainMenuDocumentIsJsonAsPythonReadsIt)
{
    char path[] = "/tmp/ui_data_page_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = WorldData::MainMenuDocument();
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    const std::string command =
        std::string("python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); "
                    "print(sorted(d), d[\"layoutgroup\"], d[\"layoutset\"], d[\"scripts\"], d[\"controls\"], "
                    "d[\"viewmodels\"])' ") +
        path;
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    std::remove(path);
    EXPECT_EQ(out, "['controls', 'layoutgroup', 'layoutset', 'scripts', 'viewmodels'] 600210 1 "
                   "{'MainMenu': 'mainmenu'} {'menu': {'type': 'lua', 'script': 'MainMenu'}} {}\n");
}

// The page's script: the global table named after the control's script, its nine mappings (up
// and down repeat, accept, the profile key, the photo key, the three online keys and the friends
// key do not), every
// press asking for the button sound 610001 first, accept starting the chosen event, the profile
// key leaving the menu for the sign-in, the photo key for photo mode, and the online keys making
// or joining a race of playlist 7 with car tier 1 (making one picks the chosen event for its
// lobby) and going back into the lobby, and the friends key (right) opening the friends screen.
TEST(UIData, TheMainMenuScriptMapsTheMenuInputs)
{
    const std::string code = WorldData::MainMenuScript();
    for (const char* line : {"MainMenu = { events = { 1101, 1102, 1102, 1103 }, sides = { \"\", \"racer\", \"cop\", \"\" }, chosen = 1 }",
                             "ReserveInputMappings(9)",
                             "AddMappedInput(\"menu_up\", -1, false, true)",
                             "AddMappedInput(\"menu_down\", 1, false, true)",
                             "AddMappedInput(\"accept\", 0, false, false)",
                             "if menu.sides[menu.chosen] ~= \"\" then\n                SetTeam(menu.sides[menu.chosen])\n"
                             "            end\n            StartOfflineEvent(menu.events[menu.chosen])",
                              // The item after the events opens the options screen.
                              "if menu.chosen > #menu.events then\n            ExitContextViaHsmPoint(\"OPTIONS\")",
                              "if next >= 1 and next <= #menu.events + 1 then",
                             "AddMappedInput(\"view_profile\", 2, false, false)",
                             "if step == 2 then\n        ExitContextViaHsmPoint(\"SIGNIN\")\n        return true\n    end\n",
                             "AddMappedInput(\"fullscreen_photo\", 3, false, false)",
                             "if step == 3 then\n        ExitContextViaHsmPoint(\"PHOTO\")\n        return true\n    end\n",
                             "AddMappedInput(\"tab_right\", 4, false, false)",
                             "if step == 4 then\n        WriteIntToOnlineSession(\"Action_ChangeEvent\", menu.events[menu.chosen] or menu.events[1])\n        CreateGame(7, 1)\n        return true\n    end\n",
                             "AddMappedInput(\"alt\", 5, false, false)",
                             "if step == 5 then\n        QuickJoin(7, 1)\n        return true\n    end\n",
                             "AddMappedInput(\"to_main_menu\", 6, false, false)",
                             "if step == 6 then\n        ExitContextViaHsmPoint(\"LAUNCH_GAME\")\n        return true\n    end\n",
                             "AddMappedInput(\"menu_right\", 7, false, false)",
                             "if step == 7 then\n        ExitContextViaHsmPoint(\"FRIENDS\")\n        return true\n    end\n",
                             "function menu.HandleInputPressed(step)\n    StartUIAudio(610001)\n",
                             "function menu.Construct()"})
        EXPECT_NE(code.find(line), std::string::npos) << line;
}
} // namespace

namespace
{
const Bundle* UIBundleAt(const std::vector<Bundle>& bundles, const std::string& path)
{
    for (const Bundle& b : bundles)
        if (b.path == path)
            return &b;
    return nullptr;
}

// The font style every text is drawn with: the UI font as both its high- and low-definition font
// (60, 64), white (68..80), 28 high (84), line spacing 30 (88).
void ExpectTheUIFontStyle(const Resource& style)
{
    EXPECT_EQ(Word(style, 60), 610001u);
    EXPECT_EQ(Word(style, 64), 610001u);
    for (uint32_t c = 0; c < 4; ++c)
        EXPECT_EQ(Float(style, 68 + 4 * c), 1.0f);
    EXPECT_EQ(Float(style, 84), 28.0f);
    EXPECT_EQ(Float(style, 88), 30.0f);
    EXPECT_EQ(Word(style, 112), 0u) << "alignment code 0";
}
} // namespace

// The managers' font records come from the configuration's font table (its handles inside the
// record, address and count at 140); each screen's text style names a font style with the same
// font, and its size as a whole number.
TEST(UIData, TheFontTableAndEveryTextStyleNameTheUIFont)
{
    const Bundle config = WorldData::BuildUIConfigBundle();
    const Resource* record = Find(config, "UIConfig");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Word(*record, 140), 160u);
    EXPECT_EQ(Word(*record, 144), 1u);
    EXPECT_EQ(record->references, (std::vector<uint32_t>{140}));
    const std::vector<std::string> imports = Imports(*record);
    EXPECT_NE(std::find(imports.begin(), imports.end(), "UIConfig.FontStyle@160#"), imports.end());
    const Resource* style = Find(config, "UIConfig.FontStyle");
    ASSERT_NE(style, nullptr);
    ExpectTheUIFontStyle(*style);

    for (const WorldData::UILayout& layout : WorldData::FrontEndLayouts())
    {
        SCOPED_TRACE(layout.name);
        const Bundle b = WorldData::BuildLayoutBundle(layout);
        const Resource* textStyle = Find(b, layout.name + ".TextStyle");
        ASSERT_NE(textStyle, nullptr);
        EXPECT_EQ(Imports(*textStyle), (std::vector<std::string>{layout.name + ".FontStyle@88#"}));
        EXPECT_EQ(int32_t(Word(*textStyle, 100)), 28);
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_EQ(Float(*textStyle, 48 + 4 * c), 1.0f);
        const Resource* fontStyle = Find(b, layout.name + ".FontStyle");
        ASSERT_NE(fontStyle, nullptr);
        ExpectTheUIFontStyle(*fontStyle);
        // The render instance: the generic UI material by number, and a mesh reference to itself.
        const Resource* render = Find(b, layout.name + ".TextRender");
        ASSERT_NE(render, nullptr);
        EXPECT_EQ(render->typeId, 0x13u);
        EXPECT_EQ(Word(*render, 16), 10240u);
        EXPECT_EQ(Imports(*render), (std::vector<std::string>{"UITextRenderDef@0#", layout.name + ".TextRender@24"}));
    }
    const Bundle start = WorldData::BuildLayoutBundle(Layout(600100));
    const Resource* def = Find(start, "UITextRenderDef");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(Word(*def, 12), 2u);
    EXPECT_EQ(Word(*def, 16), StringCrc32("MaterialRef"));
    EXPECT_EQ(Word(*def, 28), 0u);
    EXPECT_EQ(Word(*def, 32), 4u);
    EXPECT_EQ(Word(*def, 36), StringCrc32("Meshes"));
    EXPECT_EQ(Word(*def, 48), 8u);
    EXPECT_EQ(Word(*def, 52), 8u);
}

// The front end's bundles carry the font and the loading screens' persistent layout, whose
// definition record is {535296, 1} with no elements.
TEST(UIData, TheFrontEndCarriesTheFontAndThePersistentLoadingLayout)
{
    const std::vector<Bundle> bundles = WorldData::BuildUIBundles();
    EXPECT_NE(UIBundleAt(bundles, "UI/FONTS/610001.BNDL"), nullptr);
    const Bundle* persistent = UIBundleAt(bundles, "UI/LAYOUTS/535296.BNDL");
    ASSERT_NE(persistent, nullptr);
    const Resource& definition = persistent->resources.front();
    EXPECT_EQ(definition.id, WorldData::NumberedIdOf(535296, 1));
    EXPECT_EQ(Word(definition, 104 + 4), 0u) << "no elements";
}

// The UI's materials in the global material dictionary, row by row: each under its number, a
// material record drawn by the UI shader.
TEST(UIData, TheUIMaterialsAreInTheMaterialDictionaryByNumber)
{
    const std::vector<Resource> records = WorldData::UIMaterialRecords();
    const std::vector<std::pair<std::string, uint32_t>> want = {
        {"gamedb://vornex/GlobalMaterials/PliskGenericMaterial?ID=10240", 10240},
        {"gamedb://vornex/GlobalMaterials/PliskGenericMaterial3D?ID=249150", 249150},
        {"gamedb://vornex/GlobalMaterials/PliskMaskedTextMaterial?ID=249197", 249197},
    };
    ASSERT_EQ(records.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
    {
        SCOPED_TRACE(want[i].first);
        EXPECT_EQ(records[i].name, want[i].first);
        EXPECT_EQ(WorldData::ResourceIdOf(records[i]), (uint64_t(0x01000000) << 32) | want[i].second);
        EXPECT_EQ(records[i].typeId, 2u);
        EXPECT_EQ(Imports(records[i]), (std::vector<std::string>{"GLOBAL_UI_MESH_SHADER@8"}));
    }
    const Bundle dictionary = WorldData::BuildGlobalRenderDataSet()[1];
    for (const Resource& r : records)
        EXPECT_NE(Find(dictionary, r.name), nullptr) << r.name;
}

// Each UI material's parameter table after its record, word by word: the tag "UIMP" at 48, then
// per technique 10, 11, 12 its count and first entry; technique 10 clears the mask flags
// (constant 90, components 0 to 3, defaults 0); the masked techniques list nothing.
TEST(UIData, EachUIMaterialCarriesItsParameterTable)
{
    const uint32_t want[] = {
        0x504D4955u, 1, 80, 0, 0, 0, 0, // the header, 48 to 75
        0,                            // padding to 80
        90, 0, 4, 0,                  // the entry: constant, first, count, a zero word
        0, 0, 0, 0,                   // its defaults (f32 0.0)
    };
    for (const Resource& r : WorldData::UIMaterialRecords())
    {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(r.main.size(), 112u);
        for (uint32_t i = 0; i < std::size(want); ++i)
            EXPECT_EQ(Word(r, 48 + 4 * i), want[i]) << "at " << 48 + 4 * i;
    }
}

namespace
{
// The start screen's title and prompt each import the text style of their look, which names the
// font style of the same look: the prompt centred (code 1 at +96), white, 28 high; the title
// centred, amber, 56 high, its lines 58 apart. The plain look's styles are there as well.
TEST(UIData, EachLookIsATextStyleNamingAFontStyleOfItsColourAndSize)
{
    const Bundle b = WorldData::BuildLayoutBundle(Layout(600100));
    const std::vector<std::string> prompt = Imports(*Find(b, "StartScreen.Prompt"));
    EXPECT_NE(std::find(prompt.begin(), prompt.end(), "StartScreen.TextStyle1@68"), prompt.end());
    const std::vector<std::string> title = Imports(*Find(b, "StartScreen.Title"));
    EXPECT_NE(std::find(title.begin(), title.end(), "StartScreen.TextStyle2@68"), title.end());
    const struct
    {
        const char* suffix;
        uint32_t alignment;
        int32_t size;
        float colour[4];
        float spacing;
    } looks[] = {{"", 0, 28, {1.0f, 1.0f, 1.0f, 1.0f}, 30.0f},
                 {"1", 1, 28, {1.0f, 1.0f, 1.0f, 1.0f}, 30.0f},
                 {"2", 1, 56, {1.0f, 0.72f, 0.2f, 1.0f}, 58.0f}};
    for (const auto& look : looks)
    {
        SCOPED_TRACE(look.suffix);
        const Resource* text = Find(b, std::string("StartScreen.TextStyle") + look.suffix);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(Word(*text, 96), look.alignment);
        EXPECT_EQ(int32_t(Word(*text, 100)), look.size);
        EXPECT_EQ(Imports(*text), (std::vector<std::string>{std::string("StartScreen.FontStyle") + look.suffix + "@88#"}));
        const Resource* font = Find(b, std::string("StartScreen.FontStyle") + look.suffix);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(Word(*font, 60), 610001u);
        EXPECT_EQ(Word(*font, 64), 610001u);
        for (uint32_t c = 0; c < 4; ++c)
        {
            EXPECT_EQ(Float(*font, 68 + 4 * c), look.colour[c]) << "channel " << c;
            EXPECT_EQ(Float(*text, 48 + 4 * c), look.colour[c]) << "channel " << c;
        }
        EXPECT_EQ(Float(*font, 84), float(look.size));
        EXPECT_EQ(Float(*font, 88), look.spacing);
    }
    // No look the screen does not use.
    EXPECT_EQ(Find(b, "StartScreen.TextStyle3"), nullptr);
    EXPECT_EQ(Find(b, "StartScreen.FontStyle4"), nullptr);
}

// The main menu's script marks the chosen item: each "Mark<item number>" page variable holds
// ">" for the chosen one and nothing for the others, set at construction and after every step.
TEST(UIData, TheMainMenuScriptMarksTheChosenItem)
{
    const std::string script = WorldData::MainMenuScript();
    EXPECT_NE(script.find("SetStringVariable(\"Mark\" .. i, i == menu.chosen and \">\" or \"\")"), std::string::npos)
        << script;
    EXPECT_NE(script.find("SetStringVariable(\"Mark0\", menu.chosen > #menu.events and \">\" or \"\")"),
              std::string::npos)
        << "the options item's mark";
    size_t marks = 0;
    for (size_t at = script.find("\n    menu.Mark()"); at != std::string::npos;
         at = script.find("\n    menu.Mark()", at + 1))
        ++marks;
    EXPECT_EQ(marks, 2u) << "in Construct and after each step";
}
// The main menu's shapes, drawn before its texts: the mask that opens over the panel, the panel
// it cuts, the record that closes it, the frame and the chosen item's bar, which follows the
// page's variable and keeps an animation running so the layout reads it. Each is an element
// record of the layouts' own format: the shape type 8116 with its colour (floats) at +32, line
// width (i32) at +52 and code at +56 (0 box, 1 frame); the mask type 367187 with its close byte
// at +40; the base at +64 with its position and size.
TEST(UIData, TheMainMenuDrawsItsPanelFrameAndChosenBarBehindItsTexts)
{
    const Bundle b = WorldData::BuildLayoutBundle(Layout(600200));
    const Resource* list = Find(b, "MainMenu.Elements");
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> imports = Imports(*list);
    ASSERT_GE(imports.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(imports.begin(), imports.begin() + 6),
              (std::vector<std::string>{"MainMenu.PanelMask@0", "MainMenu.Panel@4", "MainMenu.PanelMaskEnd@8",
                                        "MainMenu.PanelFrame@12", "MainMenu.ChosenBar@16", "MainMenu.Title@20"}));
    const Resource* def = Find(b, "MainMenu");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(Word(*def, 108), uint32_t(imports.size()));
    for (const auto& [name, type] : std::vector<std::pair<std::string, uint32_t>>{{"UIShapeElementDef", 8116},
                                                                                   {"UIMaskElementDef", 367187}})
    {
        const Resource* d = Find(b, name);
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(Word(*d, 0), type);
        EXPECT_EQ(Word(*d, 16), StringCrc32("BaseElement"));
        EXPECT_EQ(Word(*d, 28), 64u);
    }

    const struct
    {
        const char* name;
        const char* definition;
        int32_t x, y, w, h;
        float colour[4];
        uint32_t lineWidth, code, close;
    } rows[] = {
        {"PanelMask", "UIMaskElementDef", 480, 240, 560, 360, {0, 0, 0, 0}, 0, 0, 0},
        {"Panel", "UIShapeElementDef", 400, 200, 720, 440, {0.01f, 0.015f, 0.04f, 0.6f}, 0, 0, 0},
        {"PanelMaskEnd", "UIMaskElementDef", 0, 0, 0, 0, {0, 0, 0, 0}, 0, 0, 1},
        {"PanelFrame", "UIShapeElementDef", 480, 240, 560, 360, {0.3f, 0.5f, 1.0f, 1.0f}, 4, 1, 0},
        {"ChosenBar", "UIShapeElementDef", 540, 292, 440, 44, {1.0f, 0.5f, 0.05f, 0.35f}, 0, 0, 0},
    };
    const uint32_t base = 16 + 64;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Resource* r = Find(b, std::string("MainMenu.") + row.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->typeId, 0x13u);
        EXPECT_EQ(Word(*r, 8), 16u);
        EXPECT_EQ(int32_t(Word(*r, base + 164)), row.x);
        EXPECT_EQ(int32_t(Word(*r, base + 168)), row.y);
        EXPECT_EQ(int32_t(Word(*r, base + 244)), row.w);
        EXPECT_EQ(int32_t(Word(*r, base + 144)), row.h);
        EXPECT_EQ(Text(*r, base + 32), row.name);
        if (std::string(row.definition) == "UIMaskElementDef")
        {
            EXPECT_EQ(r->main[16 + 40], row.close);
            EXPECT_EQ(Word(*r, 16 + 32), 0u);
        }
        else
        {
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_EQ(Float(*r, 16 + 32 + 4 * c), row.colour[c]) << c;
            EXPECT_EQ(Word(*r, 16 + 52), row.lineWidth);
            EXPECT_EQ(Word(*r, 16 + 56), row.code);
        }
        const std::vector<std::string> own = Imports(*r);
        ASSERT_GE(own.size(), 2u);
        EXPECT_EQ(own[0], std::string(row.definition) + "@0#");
        EXPECT_EQ(own[1], "MainMenu.TextRender@" + std::to_string(base + 88) + "#");
    }
    const Resource* bar = Find(b, "MainMenu.ChosenBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Text(*bar, base + 64), "~Vantix.Controls.menu.ChosenBarY");
    EXPECT_EQ(Imports(*bar).size(), 4u);
    EXPECT_EQ(Imports(*bar)[2], "UIIntroList@" + std::to_string(base + 212));
    EXPECT_EQ(Imports(*bar)[3], "UILoopList@" + std::to_string(base + 148));
    EXPECT_EQ(Word(*bar, base + 216), 1u);
    EXPECT_EQ(Word(*bar, base + 152), 1u);
    const Resource* loop = Find(b, "UILoopTrack");
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(Word(*loop, 60), 1u) << "a move";
    EXPECT_EQ(Float(*loop, 44), 1000.0f);
    EXPECT_EQ(Text(*loop, 32), "0,0");
    EXPECT_EQ(Imports(*Find(b, "MainMenu.Panel")).size(), 2u) << "a still shape runs no loop";

    // The script keeps the bar's top at the chosen item: 292 for the first, 60 lower for each after.
    EXPECT_NE(WorldData::MainMenuScript().find("SetDoubleVariable(\"ChosenBarY\", 292 + 50 * (menu.chosen - 1))"),
              std::string::npos);
}
} // namespace
