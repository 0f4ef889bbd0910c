/*
 * Runs the sign-in states one at a time against a fake online service and checks the exit they
 * take and what they leave behind in that service. A test sets up named controls, levels or data
 * sources in the fake, enters a state by its type name with parameters and exits, runs some
 * updates, and compares the root's exit with the fake's records. Those records and the game's call
 * log grow within a test, so some loops clear them before entering the state again.
 */
#include "flow/behaviours/sign_in_behaviours.h"

#include <gtest/gtest.h>

#include <cstring>

#include "flow/behaviours/fake_flow_online.h"
#include "flow/behaviours/flow_ui_fixture.h"

namespace
{
class SignInTest : public FlowUITest
{
protected:
    FakeFlowOnline& O() { return *online; }
    // Looking a name up also creates its control, so a test registers a control by mentioning it,
    // as the scroll test does with "Terms".
    FakeFlowOnline::Control& Control(const char* name) { return O().controls[name]; }
    std::unique_ptr<FakeFlowOnline> online = std::make_unique<FakeFlowOnline>(*game);
};

TEST(SignInText, StateResultFollowsTheSuccessThenTheFailureLevel)
{
    struct Case
    {
        // Four is the unset level, so {2, 4, 3} gives 0: success 2 falls short of step 3 and an
        // unset failure reaches no step. In {1, 3, 2} success 1 falls short but failure 3 covers
        // step 2, giving 2. In {3, 3, 3} both reach the step and success wins with 1.
        uint32_t success, failure, n, result;
    } cases[] = {
        {4, 4, 0, 0}, {2, 4, 2, 1}, {2, 4, 3, 0}, {0, 4, 0, 1}, {1, 3, 2, 2},
        {1, 3, 4, 0}, {4, 2, 2, 2}, {4, 2, 3, 0}, {3, 3, 3, 1}, {4, 0, 0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlowSignIn::StateResult(c.success, c.failure, c.n), c.result)
            << c.success << "," << c.failure << "," << c.n;
}

TEST(SignInText, ZeroWidthSpacesAreRemovedAndCopiesCutAtWholeCharacters)
{
    char text[64];
    strcpy(text, "\xE2\x80\x8B" "Sign\xE2\x80\x8B" "in \xE2\x80\x8B\xE2\x80\x8B" "now\xE2\x80\x8B");
    FlowSignIn::RemoveZeroWidthSpaces(text);
    EXPECT_STREQ(text, "Signin now");
    // U+200A differs from the removed character in its last byte only, 8A against 8B, so a match
    // on the first two bytes would fail here. The literal is split because b is a hex digit and
    // would otherwise be taken into the \x8A escape.
    strcpy(text, "a\xE2\x80\x8A" "b"); // U+200A stays
    FlowSignIn::RemoveZeroWidthSpaces(text);
    EXPECT_STREQ(text, "a\xE2\x80\x8A" "b");

    char out[8];
    FlowSignIn::CopyCharacters(out, sizeof out, "h\xC3\xA9llo world", 4);
    EXPECT_STREQ(out, "h\xC3\xA9ll");
    // A two-byte character that would not fit with its end is left out whole.
    FlowSignIn::CopyCharacters(out, 4, "ab\xC3\xA9", 10);
    EXPECT_STREQ(out, "ab");
    FlowSignIn::CopyCharacters(out, sizeof out, nullptr, 3);
    EXPECT_STREQ(out, "");
}

struct ModeCase
{
    const char* password;
    const char* email;    // nullptr: absent
    const char* gamerTag; // nullptr: absent
    uint32_t mode;
};

TEST_F(SignInTest, KeyboardModeTakesPasswordFirstThenEmailThenGamerTag)
{
    // A missing flag counts as off, "TRUE" works like "true", and "no" is off. In the first row
    // all three flags are on and the password mode, 4, wins; the modes are not added up to 14.
    const ModeCase cases[] = {
        {"true", "true", "true", 4}, {"false", "true", "true", 2}, {"false", "false", "true", 8},
        {"false", nullptr, nullptr, 0}, {"TRUE", nullptr, nullptr, 4}, {"no", "no", "TRUE", 8},
    };
    Control("Email").text = "me@example.test";
    for (const ModeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.password << (c.email ? c.email : "-") << (c.gamerTag ? c.gamerTag : "-"));
        O().keyboards.clear();
        std::vector<hsm_test::ParameterSpec> p = {{"DataContext", {"Email"}}, {"IsPassword", {c.password}}};
        if (c.email != nullptr)
            p.push_back({"IsEMail", {c.email}});
        if (c.gamerTag != nullptr)
            p.push_back({"IsGamerTag", {c.gamerTag}});
        Enter("HSM_KEYB_ENT", p);
        Update();
        ASSERT_EQ(O().keyboards.size(), 1u);
        EXPECT_EQ(O().keyboards[0].mode, c.mode);
    }
}

TEST_F(SignInTest, KeyboardOpensWithTheControlsTextsCutAndTakesTheResultBackOnClose)
{
    FakeFlowOnline::Control& c = Control("Tag");
    c.text = std::string(300, 'x');
    // The zero-width space has to go before the cut: 70 letters cut to 63 leave 63, whereas
    // cutting first would spend one character on the space and leave 62. The description works the
    // same way, with 10 + 245 letters making up its 255.
    c.keyboardTitle = "\xE2\x80\x8B" + std::string(70, 'T');
    c.keyboardDescription = std::string(10, 'D') + "\xE2\x80\x8B" + std::string(260, 'd');
    c.maxLength = 16;
    Enter("HSM_KEYB_ENT", {{"DataContext", {"Tag"}}, {"IsPassword", {"false"}}});
    Update(3);
    ASSERT_EQ(O().keyboards.size(), 1u);
    const FakeFlowOnline::Keyboard& k = O().keyboards[0];
    EXPECT_EQ(k.text, std::string(256, 'x'));
    EXPECT_EQ(k.title, std::string(63, 'T'));
    EXPECT_EQ(k.description, std::string(10, 'D') + std::string(245, 'd'));
    EXPECT_EQ(k.maxLength, 16u);
    EXPECT_FALSE(Finished());
    EXPECT_EQ(O().dismissals, 0u);

    O().keyboardState = 1;
    O().keyboardText = "Racer_7";
    O().keyboardClosed = true;
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(RootExit(), Out("EXIT"));
    ASSERT_EQ(O().keyboardResults.size(), 1u);
    EXPECT_EQ(O().keyboardResults[0], (std::pair<uint32_t, std::string>{1, "Racer_7"}));
    EXPECT_EQ(c.text, "Racer_7");
    EXPECT_EQ(game->CallsStartingWith("keyboardResult(Tag)").size(), 1u);
    // The last two entries of the call log prove the order: the control gets the result first, and
    // the keyboard is dismissed after that.
    const std::vector<std::string> order = {game->calls.end()[-2], game->calls.end()[-1]};
    EXPECT_EQ(order, (std::vector<std::string>{"keyboardResult(Tag)", "dismissKeyboard"}));
}

struct ControlCase
{
    const char* entry;
    bool visible;
    bool active;
    const char* exit; // nullptr: the state keeps running
};

TEST_F(SignInTest, ControlKeepsTheFocusWhileUsableAndPassesOnInTheDirectionOfEntry)
{
    // Of these entry names only ENTER_PREV leads back; an empty or unknown one such as OTHER goes
    // forward. One of the two flags being off is enough to pass the focus on.
    const ControlCase cases[] = {
        {"ENTER_PREV", false, true, "EXIT_PREV"}, {"ENTER_NEXT", false, true, "EXIT_NEXT"},
        {"", true, false, "EXIT_NEXT"},           {"ENTER_PREV", true, false, "EXIT_PREV"},
        {"OTHER", false, false, "EXIT_NEXT"},     {"ENTER_PREV", true, true, nullptr},
    };
    for (const ControlCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.entry << c.visible << c.active);
        game->calls.clear();
        Control("Password").visible = c.visible;
        Control("Password").active = c.active;
        Enter("SIGNIN_CNTRL", {{"DataContext", {"Password"}}}, {"EXIT_NEXT", "EXIT_PREV"}, c.entry);
        Update(2);
        if (c.exit == nullptr)
        {
            EXPECT_FALSE(Finished());
            EXPECT_TRUE(Control("Password").focused);
            continue;
        }
        EXPECT_TRUE(Finished());
        EXPECT_EQ(RootExit(), Out(c.exit));
        EXPECT_FALSE(Control("Password").focused);
        EXPECT_EQ(game->CallsStartingWith("focus"), (std::vector<std::string>{"focus(Password,1)", "focus(Password,0)"}));
    }
}

TEST_F(SignInTest, ControlWithoutANameWaitsAndTouchesNoFocus)
{
    // With no DataContext there is no control to test, so the state picks no exit. Leaving it must
    // not send a focus change for a nameless control either.
    Enter("SIGNIN_CNTRL", {}, {"EXIT_NEXT", "EXIT_PREV"}, "ENTER_PREV");
    Update(4);
    EXPECT_FALSE(Finished());
    Leave();
    Update(2);
    EXPECT_TRUE(game->CallsStartingWith("focus").empty());
}

TEST_F(SignInTest, ToggleScrollAndVisibleTests)
{
    Control("Remember").value = false;
    Enter("TGL_SI_B_VAL", {{"DataContext", {"Remember"}}});
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_TRUE(Control("Remember").value);

    Control("Terms");
    Enter("SIGNINSCROLL", {{"Name", {"Terms"}}, {"Up", {"true"}}}, {"Exit"});
    Update();
    Enter("SIGNINSCROLL", {{"Name", {"Terms"}}, {"Up", {"false"}}}, {"Exit"});
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(RootExit(), Out("Exit"));
    EXPECT_EQ(Control("Terms").scrolls, (std::vector<bool>{true, false}));

    for (bool visible : {true, false})
    {
        Control("Age").visible = visible;
        Enter("SI_CNT_VIS", {{"DataContext", {"Age"}}}, {"TRUE", "FALSE"});
        Update();
        EXPECT_EQ(RootExit(), Out(visible ? "TRUE" : "FALSE"));
    }
    Enter("SI_CNT_VIS", {{"DataContext", {"Missing"}}}, {"TRUE", "FALSE"});
    Update();
    EXPECT_EQ(RootExit(), Out("FALSE"));
}

TEST_F(SignInTest, EditEmptyMarksTheControlAndCompareMarksTheSecond)
{
    struct Case
    {
        const char* text;
        const char* exit;
        bool error;
    } cases[] = {{"", "TRUE", true}, {"abc", "FALSE", false}};
    for (const Case& c : cases)
    {
        Control("User").text = c.text;
        // The error flag starts as the opposite of what is expected, so the state has to write it
        // in both cases: an old error is cleared when the text is not empty.
        Control("User").error = !c.error;
        Enter("SI_EDT_EMPT", {{"DataContext", {"User"}}}, {"TRUE", "FALSE"});
        Update();
        EXPECT_EQ(RootExit(), Out(c.exit)) << c.text;
        EXPECT_EQ(Control("User").error, c.error) << c.text;
    }

    // Case counts, and so does length: Secret12 merely begins with Secret1. Two empty texts match,
    // so emptiness has to be tested separately, as SI_EDT_EMPT does.
    struct Compare
    {
        const char* first;
        const char* second;
        const char* exit;
        bool error;
    } compares[] = {{"Secret1", "Secret1", "MATCH", false},
                    {"Secret1", "secret1", "NOT_MATCH", true},
                    {"Secret1", "Secret12", "NOT_MATCH", true},
                    {"", "", "MATCH", false}};
    for (const Compare& c : compares)
    {
        SCOPED_TRACE(testing::Message() << c.first << "/" << c.second);
        Control("Pass").text = c.first;
        Control("Pass").error = false;
        Control("Confirm").text = c.second;
        Control("Confirm").error = !c.error;
        Enter("SI_EDT_CHK", {{"DataContxt1", {"Pass"}}, {"DataContxt2", {"Confirm"}}}, {"MATCH", "NOT_MATCH"});
        Update();
        EXPECT_EQ(RootExit(), Out(c.exit));
        EXPECT_EQ(Control("Confirm").error, c.error);
        EXPECT_FALSE(Control("Pass").error);
    }
}

TEST_F(SignInTest, FirstPartAndStartFlow)
{
    Enter("SI_FIRST_PRT", {}, {"SUCCESS"});
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(RootExit(), Out("SUCCESS"));

    Enter("SI_STRT_FLOW");
    Update(3);
    EXPECT_FALSE(Finished());
}

TEST_F(SignInTest, SuccessAndFailureLevelsComeFromTheFirstParameterWhateverItsName)
{
    O().successLevel = 4;
    O().failureLevel = 3;
    Enter("SETSUCCESSLO", {{"Level", {"2"}}, {"Other", {"9"}}});
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(O().successLevel, 2u);
    EXPECT_EQ(O().failureLevel, 3u);

    // A success level of 0 also resets the failure level from 3 to 0, whereas the level of 2 above
    // left it alone.
    Enter("SETSUCCESSLO", {{"Anything", {"0"}}});
    Update();
    EXPECT_EQ(O().successLevel, 0u);
    EXPECT_EQ(O().failureLevel, 0u);

    // Position decides, not the name: Step comes first and gives 3, while the second parameter is
    // ignored although it is called Level.
    Enter("SETFAILLOGIN", {{"Step", {"3"}}, {"Level", {"1"}}});
    Update();
    EXPECT_EQ(RootExit(), Out("EXIT"));
    EXPECT_EQ(O().failureLevel, 3u);
    EXPECT_EQ(O().successLevel, 0u);
}

TEST_F(SignInTest, ListChoiceFillsEveryMenuAndReportsAcceptance)
{
    int list = 0;
    O().listSource = &list;
    for (const char* exit : {"ACCEPT", "BACK"})
    {
        SCOPED_TRACE(exit);
        O().released.clear();
        // Four names are given but the state keeps at most three menus, so "D" gets no source.
        Enter("SI_DISP_LIST", {{"MENU_NAME", {"A", "B", "C", "D"}}}, {"ACCEPT", "BACK"});
        Update();
        EXPECT_EQ(O().menuSources, (std::map<std::string, void*>{{"A", &list}, {"B", &list}, {"C", &list}}));
        // The state picks no exit of its own, so the test puts it into leaving with the exit id
        // already chosen; the finish then reports whether that exit was ACCEPT.
        State()->runState = kHSMLeaving;
        State()->exitId = hsm_test::Id(exit);
        Update(2);
        EXPECT_TRUE(O().menuSources.empty());
        // The one list is shown in three menus and is given back once per menu, not once in all.
        EXPECT_EQ(O().released, (std::vector<void*>{&list, &list, &list}));
    }
    EXPECT_EQ(O().listEnds, (std::vector<bool>{true, false}));
}

TEST_F(SignInTest, DateChoiceShowsDayMonthAndYearInTheirMenus)
{
    int day = 0, month = 0, year = 0;
    O().dateSources[0] = &day;
    O().dateSources[1] = &month;
    O().dateSources[2] = &year;
    Enter("SI_DISP_DATE", {{"MENU_NAME", {"Day", "Month", "Year"}}}, {"ACCEPT"});
    Update();
    EXPECT_EQ(O().menuSources,
              (std::map<std::string, void*>{{"Day", &day}, {"Month", &month}, {"Year", &year}}));
    State()->runState = kHSMLeaving;
    State()->exitId = hsm_test::Id("ACCEPT");
    Update(2);
    EXPECT_TRUE(O().menuSources.empty());
    EXPECT_EQ(O().released, (std::vector<void*>{&day, &month, &year}));
    EXPECT_EQ(O().dateEnds, (std::vector<bool>{true}));
}
} // namespace
