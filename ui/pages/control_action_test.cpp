/*
 * Tests control actions from document text to their effect on the page runner. The table tests
 * cover the name lookups on their own. The fixture parses a JSON text, reads it into one reused
 * action and leaves the parsed entry alive until the next read or the teardown; the tests then
 * check the result together with the runner's page error, or run the action and look at the
 * runner's contexts, command, session and text entry.
 */
#include "ui/pages/control_action.h"

#include <gtest/gtest.h>

#include <string>

#include "player/save/json_document.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/page_runner_test_support.h"

namespace
{
using page_test::TestHeap;

TEST(ControlAction, KindsFromTexts)
{
    const struct
    {
        const char* text;
        // "AdvancePage" gives 6 because the match respects case. Null is checked apart from the
        // table, since the loop also prints the text.
        uint32_t kind;
    } cases[] = {{"advancePage", 0}, {"changePage", 1}, {"goBackAPage", 2}, {"command", 3},
                 {"writeToSession", 4}, {"textEntry", 5}, {"AdvancePage", 6}, {"", 6}, {"jump", 6}};
    for (const auto& c : cases)
        EXPECT_EQ(ControlAction::KindFromText(c.text), c.kind) << c.text;
    EXPECT_EQ(ControlAction::KindFromText(nullptr), 6u);
}

TEST(ControlInputTable, NamesCodesAndNavigationInputs)
{
    const struct
    {
        const char* name;
        uint32_t code;
        bool navigation;
    } rows[] = {
        {"menu_left", 33, true},     {"menu_right", 34, true},        {"menu_up", 35, true},
        {"menu_down", 36, true},     {"scroll_up", 37, true},         {"scroll_down", 38, true},
        {"accept", 39, false},       {"cancel", 40, false},           {"settings", 41, false},
        {"alt", 42, false},          {"tab_left", 43, false},         {"tab_right", 44, false},
        {"view_profile", 45, false}, {"start", 46, false},            {"to_main_menu", 47, false},
        {"play_it", 48, false},      {"friend_recommends", 50, false}, {"fullscreen_photo", 49, false},
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(ControlInputTable::CodeFromName(r.name), r.code) << r.name;
        EXPECT_EQ(ControlInputTable::IsNavigationInput(r.code), r.navigation) << r.name;
    }
    EXPECT_EQ(ControlInputTable::CodeFromName("jump"), 68u);
    EXPECT_EQ(ControlInputTable::CodeFromName("Accept"), 68u);
    EXPECT_EQ(ControlInputTable::CodeFromName(nullptr), 68u);
    EXPECT_FALSE(ControlInputTable::IsNavigationInput(68));
    // 32 lies just below the first code in the table, 33.
    EXPECT_FALSE(ControlInputTable::IsNavigationInput(32));
}

class ControlActionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runner.Init(nullptr, &heap.heap));
        // Without a runner, ReadParameters could not raise the page error and Run would return at
        // once.
        action.runner = &runner;
    }
    void TearDown() override
    {
        // The entry must go back to the heap it was parsed from, which is docs and not the
        // runner's heap.
        JsonValue::Destroy(entry, &docs.heap);
        runner.Reset();
    }
    // Reads the entry text as the control entry of the kind; also resets the page error.
    bool Read(uint32_t kind, const std::string& json)
    {
        // Frees the entry of the previous read. The action holds its own copies of the texts, so
        // it does not depend on that entry.
        JsonValue::Destroy(entry, &docs.heap);
        JsonParser parser(&docs.heap);
        // The length passed to the parser includes the terminating zero.
        entry = parser.Parse(json.c_str(), uint32_t(json.size() + 1));
        EXPECT_NE(entry, nullptr) << json;
        runner.pageError = 0;
        // The kind has to be set first, because ReadParameters chooses the keys by it.
        action.kind = kind;
        return action.ReadParameters(static_cast<JsonObject*>(entry));
    }

    TestHeap heap;
    // Parsed documents get a heap of their own, apart from the one the runner works with.
    TestHeap docs;
    PageRunner runner;
    ControlAction action;
    JsonValue* entry = nullptr;
};

std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

TEST_F(ControlActionTest, ParametersAndTheirLimits)
{
    const struct
    {
        uint32_t kind;
        std::string json;
        bool ok;
    } cases[] = {
        {0, R"({"destination": "garage"})", true},
        {1, R"({"destination": ")" + Repeat('d', 511) + R"("})", true},
        {0, R"({"destination": ")" + Repeat('d', 512) + R"("})", false},
        {0, R"({"destination": 5})", false},
        {0, R"({})", false},
        {2, R"({})", true},
        {3, R"({"command": "go"})", true},
        {3, R"({"destination": "go"})", false},
        {4, R"({"name": ")" + Repeat('n', 63) + R"(", "value": "v"})", true},
        {4, R"({"name": ")" + Repeat('n', 64) + R"(", "value": "v"})", false},
        {4, R"({"name": "n"})", false},
        {4, R"({"name": "n", "value": ")" + Repeat('v', 512) + R"("})", false},
        {5, R"({"destination": "d", "title": "t", "description": "s", "initText": "i", "maxChars": 512})", true},
        {5, R"({"destination": "d", "title": "t", "description": "s", "initText": "i", "maxChars": 513})", false},
        {5, R"({"destination": "d", "title": "t", "description": "s", "initText": "i", "maxChars": -3})", true},
        {5, R"({"destination": "d", "title": "t", "description": "s", "initText": "i", "maxChars": "9"})", false},
        {5, R"({"title": "t", "description": "s", "initText": "i", "maxChars": 9})", false},
        {5, R"({"destination": "d", "title": "t", "description": "s", "initText": ")" + Repeat('i', 2047) +
                R"(", "maxChars": 9})", true},
        {5, R"({"destination": "d", "title": "t", "description": "s", "initText": ")" + Repeat('i', 2048) +
                R"(", "maxChars": 9})", false},
        {6, R"({"destination": "garage"})", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Read(c.kind, c.json), c.ok) << c.kind << " " << c.json.substr(0, 60);
        // The page error must agree with the result in both directions: raised on a failure and
        // still 0 after a success.
        EXPECT_EQ(runner.pageError, c.ok ? 0 : 1) << c.kind << " " << c.json.substr(0, 60);
    }
}

TEST_F(ControlActionTest, RunningTheActionsDrivesTheRunner)
{
    // The context starts with page p1, so advancing to p2 makes two pages.
    runner.OpenContext("A", "p1");
    ASSERT_TRUE(Read(ControlAction::kAdvancePage, R"({"destination": "p2"})"));
    action.Run();
    EXPECT_STREQ(runner.contexts.GetTop()->Top()->name.GetText(), "p2");
    EXPECT_EQ(runner.contexts.GetTop()->pageCount, 2u);
    ASSERT_TRUE(Read(ControlAction::kChangePage, R"({"destination": "p3"})"));
    action.Run();
    EXPECT_STREQ(runner.contexts.GetTop()->Top()->name.GetText(), "p3");
    EXPECT_EQ(runner.contexts.GetTop()->Top()->method, uint32_t(kPageChange));
    // Going back needs no keys, so an empty object is enough. The change put p3 in place of p2, so
    // one step back leaves a single page; had it added a page, two would remain.
    ASSERT_TRUE(Read(ControlAction::kGoBackAPage, "{}"));
    action.Run();
    EXPECT_EQ(runner.contexts.GetTop()->pageCount, 1u);
    ASSERT_TRUE(Read(ControlAction::kCommand, R"({"command": "quit"})"));
    action.Run();
    // The command is not carried out here; the runner keeps its text and marks it as set.
    EXPECT_STREQ(runner.text, "quit");
    EXPECT_EQ(runner.textSet, 1);
    ASSERT_TRUE(Read(ControlAction::kWriteToSession, R"({"name": "car", "value": "red"})"));
    action.Run();
    JsonValue* car = runner.session.root->FindMemberByName("car");
    // Stops before the cast below if the variable was not written.
    ASSERT_NE(car, nullptr);
    EXPECT_STREQ(static_cast<JsonString*>(car)->text, "red");
    ASSERT_TRUE(Read(ControlAction::kTextEntry,
                     R"({"destination": "d", "title": "Name", "description": "Your name", "initText": "Al", "maxChars": 12})"));
    action.Run();
    EXPECT_EQ(runner.textEntry.state, uint32_t(TextEntry::kKeyboardOpen));
    // The action holds these texts as char, while the text entry keeps them as UTF-16, so the
    // comparison also covers the conversion.
    EXPECT_EQ(std::u16string(runner.textEntry.title), u"Name");
    EXPECT_EQ(std::u16string(runner.textEntry.description), u"Your name");
    EXPECT_EQ(std::u16string(runner.textEntry.initialText), u"Al");
    // The entry asks for 12 characters, but the text entry raises the limit to 19.
    EXPECT_EQ(runner.textEntry.limit, 19u) << "never below 19 characters";
}
} // namespace
