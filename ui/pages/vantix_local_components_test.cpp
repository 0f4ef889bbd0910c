#include "ui/pages/vantix_local_components.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/pages/page_runner_test_support.h"
#include "ui/pages/vantix_test_support.h"

namespace
{
using page_test::TestHeap;
using vantix_test::Dump;

// GoogleTest makes a new fixture for each TEST_F, so the heap and the game start afresh every
// time.
class VantixLocalTest : public ::testing::Test
{
protected:
    // The answer of a request of text members, as compact text; the tree is freed again.
    std::string Answer(const char* component, std::vector<std::pair<const char*, const char*>> members = {},
                       bool online = false)
    {
        JsonObject* request = JsonObject::Create(&heap.heap);
        for (const auto& m : members)
        {
            // The members are all made as strings, the one kind TextMember reads, so numbers such
            // as a requestId are passed as text too. The copy is made on the same heap because it
            // goes with the string when the request is destroyed.
            JsonString* text = JsonString::Create(&heap.heap, heap.heap.StrDup(m.second));
            EXPECT_TRUE(request->SetMember(m.first, text, &heap.heap));
        }
        VantixLocalComponents::Context context;
        context.services = &game;
        context.onlineDataAvailable = online;
        JsonObject* answer = VantixLocalComponents::Build(component, request, &heap.heap, context);
        // The text must be taken before the tree is destroyed on the next line.
        const std::string text = Dump(answer);
        // Reached with null as well, for components that give no answer.
        JsonValue::Destroy(answer, &heap.heap);
        JsonValue::Destroy(request, &heap.heap);
        return text;
    }

    TestHeap heap;
    vantix_test::Game game;
};

// Needs no heap or game, hence a plain TEST.
TEST(VantixLocalNames, TheElevenComponentsMatchExactly)
{
    // Written out again rather than taken from kComponentNames, so that a change of order in that
    // table fails here.
    const char* const names[11] = {"landing_page_menu", "carousel2", "main_header", "vantix_recommends",
                                   "feedback", "live_data", "main_menu", "config", "online_offline_selection",
                                   "type_of_play", "speedwall"};
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_EQ(VantixLocalComponents::FindComponent(names[i]), i) << names[i];
    // Near misses: another case, a trailing space, a prefix, the empty text and a name one letter
    // too long.
    for (const char* other : {"Main_menu", "main_menu ", "main", "", "speedwalls"})
        EXPECT_EQ(VantixLocalComponents::FindComponent(other), -1) << other;
    EXPECT_EQ(VantixLocalComponents::FindComponent(nullptr), -1);
}

TEST_F(VantixLocalTest, FixedAnswersAsTabled)
{
    EXPECT_EQ(Answer("landing_page_menu"),
              "{\"Cop\":#262319,\"Racer\":#262320,\"Items\":[{\"Perspective\":\"cop\",\"AltLink\":\"offline_c\","
              "\"FriendsLink\":\"online_c\",\"Command\":\"Perspective?IsCop=1\"},{\"Perspective\":\"racer\","
              "\"AltLink\":\"offline_r\",\"FriendsLink\":\"online_r\",\"Command\":\"Perspective?IsCop=0\"}]}");
    EXPECT_EQ(Answer("main_menu"),
              "{\"GotoSettings\":#800177,\"Items\":["
              "{\"Name\":\"Photos\",\"Title\":#349388,\"Link\":\"photos\",\"NeedsConnection\":true,\"Icon\":\"!pal:photos\",\"Text1\":\"\",\"Text2\":\"\",\"Text3\":\"\"},"
              "{\"Name\":\"Wall\",\"Title\":#349389,\"Link\":\"wall\",\"NeedsConnection\":true,\"Icon\":\"!pal:wall\",\"Text1\":\"\",\"Text2\":\"\",\"Text3\":\"\"},"
              "{\"Name\":\"Online\",\"Title\":#251524,\"Link\":\"online\",\"NeedsConnection\":true,\"Icon\":\"!pal:friends\",\"Text1\":\"\",\"Text2\":\"\",\"Text3\":\"\"},"
              "{\"Name\":\"Career\",\"Title\":#349391,\"Link\":\"event_map\",\"NeedsConnection\":false,\"Icon\":\"!pal:career\",\"Text1\":\"\",\"Text2\":\"\",\"Text3\":\"\"},"
              "{\"Name\":\"VantixRecommends\",\"Title\":#349392,\"Link\":\"vt_recommends\",\"NeedsConnection\":true,\"Icon\":\"!pal:recommends\",\"Text1\":\"\",\"Text2\":\"\",\"Text3\":\"\"},"
              "{\"Name\":\"News\",\"Title\":#349394,\"Link\":\"news\",\"NeedsConnection\":true,\"Icon\":\"!pal:news\",\"Text1\":\"\",\"Text2\":\"\",\"Text3\":\"\"},"
              "{\"Name\":\"Settings\",\"Title\":#508277,\"Link\":\"settings\",\"NeedsConnection\":false,\"Icon\":\"!pal:settings\",\"Text1\":\"\",\"Text2\":\"\",\"Text3\":\"\"}]}");
    // The request id goes in as the text "42" and comes out as the number 42, after the items.
    EXPECT_EQ(Answer("online_offline_selection", {{"requestId", "42"}}),
              "{\"Items\":[{\"Title\":\"SOLO\",\"Text\":\"Solo\",\"Enabled\":true},{\"Title\":\"CREATE\",\"Text\":"
              "\"Create\",\"Enabled\":false},{\"Title\":\"JOIN\",\"Text\":\"Join\",\"Enabled\":false}],\"RequestId\":42}");
    // Without a requestId the member is left out altogether, not written as 0.
    EXPECT_EQ(Answer("online_offline_selection").find("RequestId"), std::string::npos);
    EXPECT_EQ(Answer("vantix_recommends"), "{}");
    EXPECT_EQ(Answer("live_data"), "{}");
    // carousel2 is a known name, yet its answer is null like that of the unknown name below, while
    // the two components above give an empty object.
    EXPECT_EQ(Answer("carousel2"), "<none>") << "no answer: the data requests make it an empty object";
    EXPECT_EQ(Answer("elsewhere"), "<none>");
}

TEST_F(VantixLocalTest, TypeOfPlaySendsTheCopToTheCopTiers)
{
    // The last three rows are the same for both sides; just the first row's destination changes
    // with the competitor.
    const std::string rest = ",{\"Headline\":#260489,\"Strapline\":#260490,\"NeedsConnection\":true,\"Destination\":\"\"},"
                             "{\"Headline\":#260491,\"Strapline\":#260492,\"NeedsConnection\":true,\"Destination\":\"\"},"
                             "{\"Headline\":#633381,\"Strapline\":#633382,\"NeedsConnection\":false,\"Destination\":\"\"}]}";
    EXPECT_EQ(Answer("type_of_play"), "{\"Items\":[{\"Headline\":#260493,\"Strapline\":#260494,\"NeedsConnection\":false,"
                                      "\"Destination\":\"tier_select_r\"}" + rest);
    game.activeCop = true;
    EXPECT_EQ(Answer("type_of_play"), "{\"Items\":[{\"Headline\":#260493,\"Strapline\":#260494,\"NeedsConnection\":false,"
                                      "\"Destination\":\"tier_select_c\"}" + rest);
}

TEST_F(VantixLocalTest, MainHeaderByPerspective)
{
    // Two different ranks, so an entry that asked for the wrong side's rank would show.
    game.racerRank = 7;
    game.copRank = 12;
    const std::string racer = "{\"IsCop\":false,\"Fraction\":\"{Progression.RankFraction[\\\"Racer\\\"]}\","
                              "\"RankName\":\"{Progression.RankStringID[\\\"Racer\\\"]}\",\"RankNumber\":7,"
                              "\"RecordTitle\":[#568150,#789653]}";
    const std::string cop = "{\"IsCop\":true,\"Fraction\":\"{Progression.RankFraction[\\\"Cop\\\"]}\","
                            "\"RankName\":\"{Progression.RankStringID[\\\"Cop\\\"]}\",\"RankNumber\":12,"
                            "\"RecordTitle\":[#568149,#789654]}";
    // Dump writes the texts as they are, so the quotes inside them appear unescaped.
    auto plain = [](std::string s)
    {
        std::string out;
        // Drops a backslash only where a quote follows. The expected strings above hold a real
        // backslash before each inner quote, so [\"Racer\"] becomes ["Racer"], as Dump gives it.
        for (size_t i = 0; i < s.size(); ++i)
            if (!(s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '"'))
                out += s[i];
        return out;
    };
    const std::string tail = ",\"ProfilePic\":\"!pp:big\",\"NotifyPermissions\":#568468}";
    struct Case
    {
        const char* perspective;
        std::string info;
    };
    // A null perspective means the member is not sent. "Both" with a capital counts as no
    // perspective, and "both" must list the racer first.
    const Case cases[] = {
        {nullptr, "[]"},
        {"racer", "[" + plain(racer) + "]"},
        {"cop", "[" + plain(cop) + "]"},
        {"both", "[" + plain(racer) + "," + plain(cop) + "]"},
        {"Both", "[]"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::pair<const char*, const char*>> members;
        if (c.perspective != nullptr)
            members.push_back({"perspective", c.perspective});
        EXPECT_EQ(Answer("main_header", members), "{\"Info\":" + c.info + tail) << (c.perspective ? c.perspective : "none");
    }
}

TEST_F(VantixLocalTest, CareerColoursByActionAndPerspective)
{
    const std::string copList = "[44,45,46,47,48,52]";
    const std::string racerList = "[39,40,41,42,43,51]";
    struct Case
    {
        const char* action;
        const char* perspective;
        std::string answer;
    };
    // Covers the order of precedence: action "cop" wins over perspective "racer", while with no
    // action the perspective decides. An unknown perspective such as "police" gives an empty
    // object, the same as none.
    const Case cases[] = {
        {nullptr, "cop", "{\"CareerColours\":" + copList + "}"},
        {nullptr, "racer", "{\"CareerColours\":" + racerList + "}"},
        {nullptr, "both", "{\"CareerColoursCop\":" + copList + ",\"CareerColoursRacer\":" + racerList + "}"},
        {nullptr, "police", "{}"},
        {nullptr, nullptr, "{}"},
        {"cop", "racer", "{\"CareerColours\":" + copList + "}"},
        {"racer", "racer", "{\"CareerColours\":" + racerList + "}"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::pair<const char*, const char*>> members;
        if (c.action != nullptr)
            members.push_back({"action", c.action});
        if (c.perspective != nullptr)
            members.push_back({"perspective", c.perspective});
        EXPECT_EQ(Answer("config", members), c.answer) << (c.action ? c.action : "-") << "/"
                                                        << (c.perspective ? c.perspective : "-");
    }
}

// Runs with online data off, the default of Answer, so each kOnline element is expected as an
// empty text, such as the fourth of the event list's Navigation. The expected texts are written
// out in full, so an edit to a table has to be made here too. The last two cases are an unknown
// action and a known one in the wrong case.
TEST_F(VantixLocalTest, FeedbackTablesAsTranscribed)
{
    struct Case
    {
        const char* action;
        const char* answer;
    };
    const Case cases[] = {
        {"GetMainPageFeedback",
         "{\"DialogNav\":[\"\",#349758,#349757,#262515],\"DialogText\":[#220785,#220784,#260656,#260657,#729459,"
         "#729460,#684183,#684184,#684186,#684185,#684189,#684190,#0,#0,#684188,#684187,#734820,#734821,#684193,"
         "#684194]}"},
        {"GetWallFeedback",
         "{\"DialogNav\":[\"\",#349758,#349757,#262515,#262392],\"DialogText\":[#349795,#349796,#517648],"
         "\"Navigation\":[#262384,\"\",#262386,#262387,#262388,#262389,#262390,\"\",\"\",#262392,\"\",#349658,"
         "#729238,#734485,#734486],\"Message\":[#260809,#260808,#801586,#801587]}"},
        {"GetPhotoGalleryFeedback",
         "{\"PhotoInfo\":[#349614,#349735,#349610,#349611,#349646,#729547,#729546],\"DialogNav\":[\"\",#349758,"
         "#349757,#262515,#262392],\"DialogText\":[#349759,#349760,#349795,#349796,#517648],\"Navigation\":[#262386,"
         "\"\",#262390,#262392,#633084,\"\",#349660,\"\",\"\",\"\",\"\",#559707,#729027,#860098],\"Message\":[#801585,"
         "#801588]}"},
        {"GetEventListFeedback",
         "{\"DialogNav\":[\"\",#349758,#349757],\"DialogText\":[#260656,#260657],\"Navigation\":[#262392,#264721,"
         "#264722,\"\",#264720,#264588,#568325,#568441,#559981]}"},
        {"GetEventMapFeedback",
         "{\"Navigation\":[#262392,#264721,#264588,\"\",#559981,#729322,#789684,#734807,#734814],\"DialogText\":"
         "[#517648],\"DialogNav\":[\"\",#349758,#349757,#262515,#262392]}"},
        {"GetVtRecommendsFeedback",
         "{\"Navigation\":[#568324,#568323,#262392,#264721,#734814,#262390],\"DialogNav\":[\"\",#349758,#349757,"
         "#262515,#262392,#476001,#262516],\"DialogText\":[#568625,#568622,#568623,#568624,#568626,#801604,#517648]}"},
        {"GetVantixShareFeedback",
         "{\"Navigation\":[#262392,#264573,#264574],\"Message\":[#264575,#264576,#801605,#264580,#264581]}"},
        {"GetOfflineInterceptorFeedback", "{\"Navigation\":[#476001,#264588]}"},
        {"GetRaceResultsFeedback", "{\"Navigation\":[#476001]}"},
        {"GetResultsFeedback", "{\"Navigation\":[#476001,#264588,#559711]}"},
        {"GetCarSelectFeedback",
         "{\"Navigation\":[#683924,#262392,#683925,#249992,#683954,#747704,#559718,#729463,#729462,#729465,#729464]}"},
        {"ChangeProfilePic",
         "{\"Feedback\":[#568580,#568581,#568582,#568583,#568584,#568585],\"Navigation\":[#262392,#476001,#262516,"
         "#262515,#262517]}"},
        {"GetStandardFeedback", "{\"Navigation\":[#262383,#262392,#262404,#264721]}"},
        {"GetDriverDetailsFeedback", "{\"Navigation\":[#262383,#262392,#476001,#743427]}"},
        {"GetOnlineFeedback", "{\"Navigation\":[\"\",#262392,#476001]}"},
        {"GetLumivistasFeedback", "{\"Navigation\":[#559719,#559718,#729463,#729462,#729465,#729464,#729476]}"},
        {"GetControllerFeedback", "{\"Navigation\":[#262392,#800179,#800180]}"},
        {"GetSettingsFeedback", "{\"Navigation\":[#262392,#262404,#800178]}"},
        {"GetOtherFeedback", "{}"},
        {"getonlinefeedback", "{}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Answer("feedback", {{"action", c.action}}), c.answer) << c.action;
    // With no action the feedback answer is an empty object, not null.
    EXPECT_EQ(Answer("feedback"), "{}") << "no action";
}

TEST_F(VantixLocalTest, TheOnlineElementFollowsOnlineData)
{
    // The same request as in the table test, now with online data: the first element changes from
    // an empty text to #262390 and the rest stays.
    EXPECT_EQ(Answer("feedback", {{"action", "GetOnlineFeedback"}}, true), "{\"Navigation\":[#262390,#262392,#476001]}");
    EXPECT_EQ(Answer("feedback", {{"action", "GetEventListFeedback"}}, true),
              "{\"DialogNav\":[\"\",#349758,#349757],\"DialogText\":[#260656,#260657],\"Navigation\":[#262392,#264721,"
              "#264722,#262390,#264720,#264588,#568325,#568441,#559981]}");
    // Fifty characters are enough to reach past the fourth element, where the marker stands: 15 up
    // to the bracket, 32 for four ids with their commas, and 3 of the next id.
    EXPECT_EQ(Answer("feedback", {{"action", "GetEventMapFeedback"}}, true).substr(0, 50),
              "{\"Navigation\":[#262392,#264721,#264588,#262390,#55");
}

TEST_F(VantixLocalTest, SpeedwallsOfALocation)
{
    // One location with two events and no results yet, so both walls must come out with IsEmpty.
    game.locations[1201] = {301, 302};
    game.defaultEvents = {9};
    game.texts.table = {{289254, u"Bounty"}, {349666, u"Time"},   {646118, u"Attempts"}, {646119, u"Vehicle"},
                        {646120, u"Escapes"}, {646121, u"Busts"}, {646122, u"Wins"}};
    const std::string heading = "\"Heading\":{\"Bounty\":\"Bounty\",\"Time\":\"Time\",\"Attempts\":\"Attempts\","
                                "\"Vehicle\":\"Vehicle\",\"Escapes\":\"Escapes\",\"Busts\":\"Busts\",\"Wins\":\"Wins\"}";
    EXPECT_EQ(Answer("speedwall", {{"action", "locationSpeedwalls"}, {"locationId", "1201"}}),
              "{\"301\":{\"Heading\":#559750,\"IsEmpty\":true},\"302\":{\"Heading\":#559750,\"IsEmpty\":true}," +
                  heading + ",\"SpeedwallsDownloaded\":true}");
    // The game must have been asked with the number 1201, parsed from the request's text.
    EXPECT_EQ(game.lastLocation, 1201);

    // A result row: its time in milliseconds and as race time, the competitor's name as UTF-8.
    game.results[302] = {83456789, 5};
    // Event 302 alone is marked as a cop event and has a result, so its wall changes while that of
    // 301 stays empty.
    game.copEvents[302] = 1;
    game.competitorName = u"D\u00e9e";
    // 83456789 microseconds are 83456 whole milliseconds and show as 1:23.45, both cut and not
    // rounded. The accented letter becomes the two bytes c3 a9; the literal is split after them
    // because the following e would otherwise be read as part of the hex escape. The negative
    // request id shows that the sign is kept.
    EXPECT_EQ(Answer("speedwall", {{"action", "locationSpeedwalls"}, {"locationId", "1201"}, {"requestId", "-3"}}),
              "{\"301\":{\"Heading\":#559750,\"IsEmpty\":true},\"302\":{\"Heading\":#559750,\"Items\":[{\"Attempts\":5,"
              "\"Gamertag\":\"D\xc3\xa9" "e\",\"IsCopSpeedwall\":true,\"IsPoster\":true,\"Position\":1,\"TimeMs\":83456,"
              "\"Comparison\":[{\"2LineHeading\":#727411,\"Value\":\"1:23.45\"}]}]}," +
                  heading + ",\"SpeedwallsDownloaded\":true,\"RequestId\":-3}");

    // An unknown location falls back to the default one; texts without an entry are empty.
    game.texts.table.clear();
    // The heading members stay in place with empty texts once the table is cleared, and event 9
    // has no result, so its wall is empty.
    const std::string fallback = Answer("speedwall", {{"action", "locationSpeedwalls"}, {"locationId", "77"}});
    EXPECT_EQ(fallback, "{\"9\":{\"Heading\":#559750,\"IsEmpty\":true},\"Heading\":{\"Bounty\":\"\",\"Time\":\"\","
                        "\"Attempts\":\"\",\"Vehicle\":\"\",\"Escapes\":\"\",\"Busts\":\"\",\"Wins\":\"\"},"
                        "\"SpeedwallsDownloaded\":true}");
    // Another action gives an empty object even with a valid location, and so does a request
    // without an action.
    EXPECT_EQ(Answer("speedwall", {{"action", "otherSpeedwalls"}, {"locationId", "1201"}}), "{}");
    EXPECT_EQ(Answer("speedwall"), "{}");
}

TEST_F(VantixLocalTest, TheRaceTimeTextStopsAtSixtyThreeCharacters)
{
    game.locations[5] = {1};
    // 61000000 microseconds are 61 seconds, shown as 1:01.00 and given as 61000 milliseconds.
    game.results[1] = {61000000, 1};
    // Makes the formatted time longer than the 63 characters that kRaceTimeChars allows.
    game.texts.padding = std::string(80, 'x');
    const std::string answer = Answer("speedwall", {{"action", "locationSpeedwalls"}, {"locationId", "5"}});
    // 1:01.00 takes 7 characters, which leaves room for 56 of the 80 padding letters. The closing
    // quote in the expected text makes the match fail if even one more gets through.
    const std::string value = "\"Value\":\"1:01.00" + std::string(63 - 7, 'x') + "\"";
    EXPECT_NE(answer.find(value), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"TimeMs\":61000,"), std::string::npos);
}

// Builds each component on a very small heap and destroys whatever comes back. What is checked is
// the memory, not the answers, which may be null or lack members.
TEST_F(VantixLocalTest, AFullHeapGivesNoAnswerAndLeavesNothing)
{
    TestHeap tiny(256);
    VantixLocalComponents::Context context;
    context.services = &game;
    // Serves as the measure of the untouched heap. The size comes back to it only if the blocks
    // were freed and joined up again.
    const uint32_t before = tiny.heap.GetLargestFreeBlock(1);
    for (const char* name : VantixLocalComponents::kComponentNames)
    {
        // With a null request, feedback and speedwall stop at their empty object, so the fixed
        // answers such as main_menu and landing_page_menu put the most load on the heap.
        JsonObject* answer = VantixLocalComponents::Build(name, nullptr, &tiny.heap, context);
        // A partial tree is freed here by its top object; values that found no parent must already
        // have been destroyed by Builder.
        JsonValue::Destroy(answer, &tiny.heap);
    }
    EXPECT_EQ(tiny.heap.GetLargestFreeBlock(1), before) << "every partial answer was freed";
}
} // namespace
