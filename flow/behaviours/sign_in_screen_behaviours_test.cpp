/*
 * Runs the sign-in screen and the error dialog through the flow machine against a fake online
 * side, then compares what the fake recorded with what the screens' parameters and error records
 * ask for. The fake records loads, acquires and unloads without answering them; a test answers by
 * writing 0 through the recorded completion pointer, so it decides which Update ends a wait. The
 * usual path is Enter, Update to start the load, the two answers, checks on the entered screen,
 * then the way out with the unload answered last. The bundle name and the record lookup are tested
 * directly, without the machine.
 */
#include "flow/behaviours/sign_in_screen_behaviours.h"

#include <gtest/gtest.h>

#include <cstring>

#include "flow/behaviours/fake_flow_online.h"
#include "flow/behaviours/flow_ui_fixture.h"

namespace
{
using hsm_test::Objects;
using hsm_test::ParameterSpec;

class SignInScreenTest : public FlowUITest
{
protected:
    // Reads the member at each call, so it follows the fake that Fresh puts in place; a reference
    // kept across Fresh would dangle.
    FakeFlowOnline& O() { return *online; }
    // Lets the bundle load and then the acquire answer.
    void AnswerLoad()
    {
        // A failed ASSERT leaves just this helper, and the calling test goes on with its own
        // checks.
        ASSERT_FALSE(O().bundleLoads.empty());
        *O().bundleLoads.back().completion = 0;
        // The acquire is asked by an update that finds the load done, so there is no acquire to
        // answer before this one.
        Update();
        ASSERT_NE(O().acquireCompletion, nullptr);
        *O().acquireCompletion = 0;
        // This update sees both answers and lets the state enter, so the controls are there when
        // the helper returns.
        Update();
    }
    // Gives the first control of that name, or null; the pointer refers to the fake's own record
    // and ends with it.
    const FakeFlowOnline::AddedControl* AddedNamed(const std::string& name) const
    {
        for (const FakeFlowOnline::AddedControl& a : online->added)
            if (a.name == name)
                return &a;
        return nullptr;
    }
    // A fresh game side and its stand-ins.
    void Fresh()
    {
        // Both fakes were built on the old game, so they go before it is replaced and are built
        // again on the new one. Lists, error code and recorded calls go with them: a test sets up
        // its data again after this.
        online.reset();
        ui.reset();
        NewGame();
        ui = std::make_unique<FakeFlowUI>(*game);
        online = std::make_unique<FakeFlowOnline>(*game);
    }
    // Initialised after the FlowUITest part, whose game it dereferences, so the base constructor
    // has to have made the game by then.
    std::unique_ptr<FakeFlowOnline> online = std::make_unique<FakeFlowOnline>(*game);
};

// Makes a record whose four texts are numbered on from the title: title 500 gives description 501,
// prompts 502 and icon 503. A button text of 0 means that the button is absent, and the default
// button counts from 1.
FlowSignInErrorRecord Error(int32_t code, uint8_t isDefault, uint32_t title, uint32_t button1 = 0,
                            uint32_t button2 = 0, int32_t defaultButton = 1, const char* exit1 = "",
                            const char* exit2 = "")
{
    FlowSignInErrorRecord r;
    r.errorEnum = code;
    r.defaultError = isDefault;
    r.title = title;
    r.description = title + 1;
    r.prompts = title + 2;
    r.icon = title + 3;
    r.button[0] = button1;
    r.button[1] = button2;
    r.defaultButton = defaultButton;
    // strncpy fills the rest of the field with zeros after a shorter text, and writes no end byte
    // when the text is as long as the field. The test with a 32-character exit point depends on
    // the latter.
    strncpy(r.buttonExit[0], exit1, sizeof r.buttonExit[0]);
    strncpy(r.buttonExit[1], exit2, sizeof r.buttonExit[1]);
    return r;
}

TEST(SignInScreenText, ListBundleIsNamedByTheNode)
{
    char name[48];
    // The id is turned back into its text inside the path. This name takes 18 + 11 + 5 characters
    // and an end byte, 35 bytes in all.
    FlowSignIn::ListBundleName(DovCore::UniqueId::FromString("LOGINSCREEN").Value(), name, sizeof name);
    EXPECT_STREQ(name, "GAMELOGIC\\UILISTS\\LOGINSCREEN.bndl");
    EXPECT_EQ(FlowSignIn::kListTypeTag, 0x1000000u);
    EXPECT_EQ(FlowSignIn::kScreenBundleFlags, 0u);
    EXPECT_EQ(FlowSignIn::kErrorBundleFlags, 16u);
}

TEST_F(SignInScreenTest, ScreenLoadsItsListsAddsItsControlsInOrderAndRemovesThemByName)
{
    // The values behind the bound paths used below: Thing.Flag is 1, Thing.Number is 3 and
    // Thing.Text is the address. The later checks for 3 and 1 come from here.
    Thing thing = {1, 3, "bound@example.test"};
    RegisterThing(thing);
    // Lists 7 and 12 exist and 9 does not, though the Language control asks for it: one missing
    // list must not keep the screen from being entered.
    O().lists[7] = {};
    O().lists[12] = {};
    // Five characters over the limit of a control name, so it is cut after "Z01234".
    const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"; // 36 characters
    const std::vector<ParameterSpec> p = {
        {"Screen", {"CreateAccount"}},
        Objects("Background", {{{"Title", {"11"}}, {"Subtitle", {"12"}}, {"Desc", {"13"}}, {"Prompts", {"14"}},
                                {"Step", {"2"}}, {"StepText", {"21", "22", "23", "24", "25"}}}}),
        Objects("EditText", {{{"Name", {longName}}, {"Title", {"31"}}, {"Help", {"32"}}, {"KeyBTitle", {"33"}},
                              {"KeyBDesc", {"34"}}, {"MaxChar", {"64"}}, {"InitVal", {"Thing.Text"}},
                              {"Visible", {"IsShown"}}, {"Active", {"IsOn"}}}}),
        Objects("Boolean", {{{"Name", {"Remember"}}, {"Title", {"41"}}, {"InitVal", {"Thing.Flag"}}}}),
        Objects("Command", {{{"Name", {"Submit"}}, {"Title", {"51"}}, {"Help", {"52"}}}}),
        Objects("List", {{{"Name", {"Country"}}, {"Items", {"7"}}, {"InitIndex", {"Thing.Number"}}},
                         {{"Name", {"Language"}}, {"Items", {"9"}}, {"Sort", {"false"}}}}),
        Objects("Date", {{{"Name", {"Birth"}}, {"Months", {"12"}}, {"InitDay", {"Thing.Number"}},
                          {"InitMonth", {"Thing.Flag"}}, {"TextFormat", {"5"}}}}),
        Objects("LongMessage", {{{"Name", {"Terms"}}, {"Title", {"61"}}, {"Prompts", {"62"}}, {"InitVal", {"read me"}},
                                 {"LineCount", {"Thing.Number"}}}}),
    };
    Enter("SI_ADD_CNTRL", p);
    // One update starts the load; its completion word stays pending until the test writes it.
    Update();
    ASSERT_EQ(O().bundleLoads.size(), 1u);
    // The bundle is named after the node entered, STATE, and not after the "Screen" parameter.
    EXPECT_EQ(O().bundleLoads[0].name, "GAMELOGIC\\UILISTS\\STATE.bndl");
    EXPECT_EQ(O().bundleLoads[0].flags, 0u);
    Update(2);
    EXPECT_EQ(Phase(), uint32_t(kHSMEntering)) << "held while the bundle loads";
    EXPECT_TRUE(O().acquires.empty());
    *O().bundleLoads[0].completion = 0;
    Update();
    ASSERT_EQ(O().acquires.size(), 1u);
    // One acquire carries the numbers of all controls, the lists' "Items" before the date's
    // "Months". Number 9 is asked for as well, since its absence shows only in the result.
    EXPECT_EQ(O().acquires[0], (std::vector<uint32_t>{7, 9, 12}));
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMEntering)) << "held while the lists are acquired";
    EXPECT_TRUE(O().added.empty());
    *O().acquireCompletion = 0;
    // The update that sees the acquire answered also enters the state and adds the controls, so no
    // further update is needed before the checks.
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMUpdating));
    EXPECT_EQ(O().acquires.size(), 1u) << "the acquire is asked once";

    EXPECT_EQ(O().screens, (std::vector<std::string>{"CreateAccount"}));
    ASSERT_EQ(O().backgrounds.size(), 1u);
    // Title, subtitle, description and prompts come first, then the step texts, then the step
    // itself. Five step texts are given and four are handed on: 25 is left out.
    EXPECT_EQ(O().backgrounds[0], (std::vector<uint32_t>{11, 12, 13, 14, 21, 22, 23, 24, 2}));
    ASSERT_EQ(O().added.size(), 7u);
    // The fake's kind numbers: 0 text field, 1 boolean, 2 command, 3 list, 4 date, 5 long message.
    // Kind 3 stands twice for the two lists, which makes seven controls.
    const uint32_t kinds[] = {0, 1, 2, 3, 3, 4, 5};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(O().added[i].kind, kinds[i]) << i;

    const FakeFlowOnline::AddedControl& edit = O().added[0];
    // Names are cut on adding, and the removal below has to use the same cut name to find the
    // control.
    EXPECT_EQ(edit.name, longName.substr(0, 31));
    // A text field's path is read and its text handed on, unlike the boolean's below, which stays
    // a path.
    EXPECT_EQ(edit.text, "bound@example.test");
    EXPECT_EQ(edit.visible, "IsShown");
    EXPECT_EQ(edit.active, "IsOn");
    EXPECT_EQ(edit.title, 31u);
    EXPECT_EQ(edit.help, 32u);
    EXPECT_EQ(edit.keyboardTitle, 33u);
    EXPECT_EQ(edit.keyboardDescription, 34u);
    EXPECT_EQ(edit.maxCharacters, 64u);
    EXPECT_EQ(O().added[1].text, "Thing.Flag") << "a boolean's initial value is handed on as its path";
    EXPECT_EQ(O().added[1].title, 41u);
    EXPECT_EQ(O().added[2].name, "Submit");
    EXPECT_EQ(O().added[2].help, 52u);

    const FakeFlowOnline::AddedControl* country = AddedNamed("Country");
    const FakeFlowOnline::AddedControl* language = AddedNamed("Language");
    ASSERT_TRUE(country != nullptr && language != nullptr);
    EXPECT_EQ(country->list, O().ListOf(7));
    EXPECT_TRUE(country->sort) << "sorted without \"Sort\"";
    // "InitIndex" is a path, read as Thing.Number; Language has none and starts at 0.
    EXPECT_EQ(country->index, 3);
    EXPECT_EQ(language->list, nullptr) << "list 9 is not in the bundle";
    EXPECT_FALSE(language->sort);
    EXPECT_EQ(language->index, 0);
    const FakeFlowOnline::AddedControl* birth = AddedNamed("Birth");
    ASSERT_NE(birth, nullptr);
    // A date gets its month names from a list of the same bundle, found by the "Months" number.
    EXPECT_EQ(birth->list, O().ListOf(12));
    EXPECT_EQ(birth->format, 5u);
    EXPECT_EQ(birth->day, 3u);
    EXPECT_EQ(birth->month, 1u);
    EXPECT_EQ(birth->year, 0u) << "no path reads 0";
    const FakeFlowOnline::AddedControl* terms = AddedNamed("Terms");
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(terms->title, 61u);
    EXPECT_EQ(terms->prompts, 62u);
    // The long message's "InitVal" arrives as it is written in the parameter.
    EXPECT_EQ(terms->text, "read me");
    EXPECT_EQ(terms->lineCount, 3u);

    Update(3);
    EXPECT_EQ(Phase(), uint32_t(kHSMUpdating)) << "the screen's children run under it";
    Leave();
    Update();
    // Leaving starts one unload, under the name used for the load. The controls stay until it is
    // answered, which is why nothing is removed two updates later.
    ASSERT_EQ(O().bundleUnloads.size(), 1u);
    EXPECT_EQ(O().bundleUnloads[0].name, "GAMELOGIC\\UILISTS\\STATE.bndl");
    Update();
    EXPECT_TRUE(O().removed.empty()) << "held while the bundle unloads";
    EXPECT_NE(Phase(), uint32_t(kHSMFinished));
    *O().bundleUnloads[0].completion = 0;
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMFinished));
    const std::vector<std::pair<uint32_t, std::string>> removed = {
        {0, longName.substr(0, 31)}, {1, "Remember"}, {2, "Submit"}, {3, "Country"},
        {3, "Language"},             {4, "Birth"},    {5, "Terms"},
    };
    // Controls are removed by kind and name in the order they were added, the first under its cut
    // name.
    EXPECT_EQ(O().removed, removed);
    ASSERT_EQ(O().endedScreens.size(), 1u);
    // The second value is true when the screen has no "ShowLoad" parameter; the error dialog's
    // tests show it false for "ShowLoad" "false".
    EXPECT_EQ(O().endedScreens[0], (std::pair<std::string, bool>{"CreateAccount", true}));
    EXPECT_EQ(O().bundleUnloads.size(), 1u);
}

TEST_F(SignInScreenTest, ScreenWithoutListsLoadsNothingAndAtMostTenListsAreLoaded)
{
    // A command needs no list, so there are no entries to wait for: one update enters the state
    // and, after Leave, one update finishes it.
    Enter("SI_ADD_CNTRL", {{"Screen", {"Plain"}}, Objects("Command", {{{"Name", {"Go"}}}})});
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMUpdating));
    EXPECT_TRUE(O().bundleLoads.empty());
    ASSERT_EQ(O().added.size(), 1u);
    Leave();
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMFinished));
    EXPECT_TRUE(O().bundleUnloads.empty());
    EXPECT_EQ(O().removed, (std::vector<std::pair<uint32_t, std::string>>{{2, "Go"}}));

    std::vector<std::vector<ParameterSpec>> many;
    // Eight lists and four dates ask for twelve numbers. The lists are taken first and fill eight
    // entries, 201 and 202 fill the last two, and 203 and 204 are left out.
    for (int i = 1; i <= 8; ++i)
        many.push_back({{"Name", {"L" + std::to_string(i)}}, {"Items", {std::to_string(100 + i)}}});
    std::vector<std::vector<ParameterSpec>> dates;
    for (int i = 1; i <= 4; ++i)
        dates.push_back({{"Name", {"D" + std::to_string(i)}}, {"Months", {std::to_string(200 + i)}}});
    // List 203 exists in the fake, so D3 ends up without a list because of the limit of ten and
    // not because the list is missing.
    O().lists[203] = {};
    Enter("SI_ADD_CNTRL", {{"Screen", {"Many"}}, Objects("List", many), Objects("Date", dates)});
    Update();
    AnswerLoad();
    ASSERT_EQ(O().acquires.size(), 1u);
    EXPECT_EQ(O().acquires[0], (std::vector<uint32_t>{101, 102, 103, 104, 105, 106, 107, 108, 201, 202}));
    // Every control is still added; those past ten entries get no list.
    ASSERT_EQ(O().added.size(), 13u);
    EXPECT_EQ(AddedNamed("D3")->list, nullptr);
    EXPECT_EQ(AddedNamed("D4")->list, nullptr);
}

// The lookup finishes with one list before it looks at the next. An exact code beats a default
// within a list, but a default in an earlier list beats an exact code in a later one.
TEST_F(SignInScreenTest, ErrorRecordIsTheExactCodeElseThatListsDefaultInListOrder)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<FlowSignInErrorRecord>> lists;
        int32_t code;
        bool found;
        uint32_t title;
    };
    // In the second case list 1 holds codes 1, 2 and 3, so code 5 falls to its first default,
    // title 110; its other default, 120, and the exact record in list 2, 300, are not used.
    const Case cases[] = {
        {"the exact code wins over an earlier default", {{Error(1, 1, 100), Error(5, 0, 200)}}, 5, true, 200},
        {"the first list's default before a later exact code",
         {{Error(1, 0, 100), Error(2, 1, 110), Error(3, 1, 120)}, {Error(5, 0, 300)}},
         5,
         true,
         110},
        {"a list without either passes to the next", {{Error(1, 0, 100)}, {Error(5, 0, 300)}}, 5, true, 300},
        {"the first exact record", {{Error(5, 0, 100), Error(5, 0, 150)}}, 5, true, 100},
        {"nothing", {{Error(1, 0, 100)}, {}}, 5, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        O().lists.clear();
        FlowSignIn::ListBundle lists;
        for (uint32_t i = 0; i < c.lists.size(); ++i)
        {
            // List numbers count from 1 and are added in the order of the case, which is the order
            // the lookup follows.
            O().lists[i + 1] = c.lists[i];
            lists.Add(i + 1);
        }
        // The pointer left by the case before belongs to a bundle that has gone out of scope.
        O().acquireCompletion = nullptr;
        lists.Load(1, 0);
        *O().bundleLoads.back().completion = 0;
        // This call finds the load done and asks for the acquire; the next call, after the answer,
        // is the one that returns true.
        lists.IsReady();
        *O().acquireCompletion = 0;
        ASSERT_TRUE(lists.IsReady());
        FlowSignInErrorRecord r;
        EXPECT_EQ(FlowSignIn::FindErrorRecord(lists, c.code, r), c.found);
        // The record's contents mean something only after a find, so the title is left alone
        // otherwise.
        if (c.found)
        {
            EXPECT_EQ(r.title, c.title);
        }
    }
}

TEST_F(SignInScreenTest, ErrorDialogMovesBetweenButtonsWithWrapAndChoosesTheButtonsExit)
{
    // Stands for the layout set that was active before the dialog; it has to be back at the end.
    ui->hudSet = 70;
    O().errorCode = 26;
    // Two buttons with the second as the default. The first has no exit point of its own, the
    // second leads to RETRY.
    O().lists[4] = {Error(26, 0, 500, 601, 602, 2, "", "RETRY")};
    const std::vector<ParameterSpec> p = {{"ErrorList", {"4"}}, {"StdLayout", {"8"}}, {"BtnLayout", {"9"}},
                                          {"ShowLoad", {"false"}}};
    Enter("SI_SHOW_ERR", p, {"RETRY", "CONTINUE", "CANCEL"});
    // Pressed before the first update, so the dialog meets accept already held when it is entered.
    Press(kMenuAccept); // still held from the screen before
    Update();
    ASSERT_EQ(O().bundleLoads.size(), 1u);
    EXPECT_EQ(O().bundleLoads[0].flags, 16u);
    AnswerLoad();
    EXPECT_EQ(O().screens, (std::vector<std::string>{"ShowError"}));
    // With buttons in the record the "BtnLayout" set is made active, not the "StdLayout" one.
    EXPECT_EQ(ui->hudSet, 9u);
    EXPECT_EQ(O().errorBackgrounds, (std::vector<std::vector<uint32_t>>{{500, 501, 502, 503}}));
    ASSERT_EQ(O().added.size(), 2u);
    EXPECT_EQ(O().added[0].name, "Button1");
    EXPECT_EQ(O().added[0].title, 601u);
    EXPECT_EQ(O().added[1].name, "Button2");
    EXPECT_EQ(O().added[1].title, 602u);
    // Default button 2 counts from 1, so the focus starts on the second button.
    EXPECT_EQ(game->Count("focus(Button2,1)"), 1u);

    Update(2);
    EXPECT_EQ(Phase(), uint32_t(kHSMUpdating)) << "an accept held from before does not choose";
    // An update has to see the release before a new press counts, hence the pair of calls before
    // each press that follows.
    ReleaseAll();
    Update();
    // The second of two buttons is selected, so the next one is the first again.
    Press(kMenuDown);
    Update();
    EXPECT_EQ(game->Count("focus(Button1,1)"), 1u) << "next from the last button wraps to the first";
    Update(2);
    EXPECT_EQ(game->Count("focus(Button1,1)"), 1u) << "one move per press";
    ReleaseAll();
    Update();
    Press(kMenuUp, 1);
    Update();
    // The count is 2 because the focus given on entry was the first call with these arguments.
    EXPECT_EQ(game->Count("focus(Button2,1)"), 2u) << "previous from the first wraps to the last";
    ReleaseAll();
    Update();
    // Another layout set takes over while the dialog is up; the next update has to put 9 back.
    ui->hudSet = 3;
    Update();
    EXPECT_EQ(ui->hudSet, 9u) << "the chosen set is made active again every frame";
    // Button2 has the focus again after the two moves, so accept takes its exit point, RETRY.
    Press(kMenuAccept);
    // This update chooses and starts the unload; the state finishes on the update after the unload
    // is answered.
    Update();
    *O().bundleUnloads.at(0).completion = 0;
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMFinished));
    EXPECT_EQ(RootExit(), Out("RETRY"));
    EXPECT_EQ(ui->hudSet, 70u) << "the set active at entry comes back";
}

TEST_F(SignInScreenTest, ErrorDialogFinishRestoresTheLayoutAndRemovesItsButtons)
{
    ui->hudSet = 70;
    O().errorCode = 26;
    // Neither button has an exit point, so the exit comes from the button's own default name.
    O().lists[4] = {Error(26, 0, 500, 601, 602, 1)};
    Enter("SI_SHOW_ERR", {{"ErrorList", {"4"}}, {"StdLayout", {"8"}}, {"BtnLayout", {"9"}}},
          {"CONTINUE", "CANCEL"});
    Update();
    AnswerLoad();
    EXPECT_EQ(game->Count("focus(Button1,1)"), 1u);
    // Lets the dialog see accept released after entry, so that the press below counts as a new
    // one.
    Update();
    Press(kMenuAccept);
    Update();
    Update();
    EXPECT_NE(Phase(), uint32_t(kHSMFinished)) << "held while the bundle unloads";
    EXPECT_TRUE(O().removed.empty());
    *O().bundleUnloads.at(0).completion = 0;
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMFinished));
    EXPECT_EQ(RootExit(), Out("CONTINUE")) << "the first button without an exit point";
    EXPECT_EQ(ui->hudSet, 70u);
    // The dialog's buttons are kind 2, the kind of a screen's commands, and are removed in the
    // order shown.
    EXPECT_EQ(O().removed, (std::vector<std::pair<uint32_t, std::string>>{{2, "Button1"}, {2, "Button2"}}));
    EXPECT_EQ(O().endedScreens, (std::vector<std::pair<std::string, bool>>{{"ShowError", true}}));

    // The second button without an exit point is "CANCEL"; "ShowLoad" "false" hides without.
    Fresh();
    O().errorCode = 3;
    // Same record shape with default button 2: accept without any move chooses the second button.
    O().lists[4] = {Error(3, 0, 500, 601, 602, 2)};
    Enter("SI_SHOW_ERR", {{"ErrorList", {"4"}}, {"ShowLoad", {"false"}}}, {"CONTINUE", "CANCEL"});
    Update();
    AnswerLoad();
    Update();
    Press(kMenuAccept);
    Update();
    *O().bundleUnloads.at(0).completion = 0;
    Update();
    EXPECT_EQ(RootExit(), Out("CANCEL"));
    EXPECT_EQ(O().endedScreens, (std::vector<std::pair<std::string, bool>>{{"ShowError", false}}));
}

TEST_F(SignInScreenTest, ErrorDialogWithoutRecordShowsNothingAndAcceptContinues)
{
    ui->hudSet = 70;
    O().errorCode = 99;
    // Code 99 matches nothing: list 4 holds only code 1, which is no default, and list 5 does not
    // exist. The button text 601 must therefore not appear.
    O().lists[4] = {Error(1, 0, 500, 601)};
    Enter("SI_SHOW_ERR", {{"ErrorList", {"4", "5"}}, {"StdLayout", {"8"}}, {"BtnLayout", {"9"}}},
          {"CONTINUE", "CANCEL"});
    Update();
    AnswerLoad();
    // Both numbers of "ErrorList" are asked for in one acquire, in the order given.
    EXPECT_EQ(O().acquires.at(0), (std::vector<uint32_t>{4, 5}));
    EXPECT_EQ(ui->hudSet, 8u) << "no buttons: the plain layout set";
    EXPECT_TRUE(O().errorBackgrounds.empty());
    EXPECT_TRUE(O().added.empty());
    // With no buttons there is nothing to move between, and a direction must not end the dialog.
    Press(kMenuDown);
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMUpdating));
    ReleaseAll();
    Update();
    // Accept still leads out without a record, through CONTINUE, so the player is not held in an
    // empty dialog.
    Press(kMenuAccept);
    Update();
    *O().bundleUnloads.at(0).completion = 0;
    Update();
    EXPECT_EQ(RootExit(), Out("CONTINUE"));
    EXPECT_TRUE(O().removed.empty());

    // One button: accept chooses it; its exit point names the exit.
    Fresh();
    O().errorCode = 7;
    // The second button text is 0, so one button is shown and it starts selected.
    O().lists[4] = {Error(7, 0, 500, 601, 0, 1, "BACK_TO_MENU")};
    Enter("SI_SHOW_ERR", {{"ErrorList", {"4"}}}, {"BACK_TO_MENU", "CONTINUE"});
    Update();
    AnswerLoad();
    ASSERT_EQ(O().added.size(), 1u);
    Update();
    Press(kMenuAccept);
    Update();
    *O().bundleUnloads.at(0).completion = 0;
    Update();
    EXPECT_EQ(RootExit(), Out("BACK_TO_MENU"));

    // An exit point that fills its whole field, with no end byte, is read within the field.
    Fresh();
    const std::string full(32, 'X');
    O().errorCode = 7;
    // The text takes up all 32 bytes of the exit field. The reader has to stop at the field's
    // size, since no end byte marks the end.
    O().lists[4] = {Error(7, 0, 500, 601, 0, 1, full.c_str())};
    Enter("SI_SHOW_ERR", {{"ErrorList", {"4"}}}, {full, "CONTINUE"});
    Update();
    AnswerLoad();
    Update();
    Press(kMenuAccept);
    Update();
    *O().bundleUnloads.at(0).completion = 0;
    Update();
    EXPECT_EQ(RootExit(), Out(full.c_str()));

    // Only the second button: it is the one shown, focused, chosen and removed.
    Fresh();
    O().errorCode = 7;
    // The first button is absent, so index 0 of the shown buttons maps to field 1, "Button2".
    // Default button 1 still gives it the focus, as it is the only one there.
    O().lists[4] = {Error(7, 0, 500, 0, 602, 1)};
    Enter("SI_SHOW_ERR", {{"ErrorList", {"4"}}}, {"CONTINUE", "CANCEL"});
    Update();
    AnswerLoad();
    ASSERT_EQ(O().added.size(), 1u);
    EXPECT_EQ(O().added[0].name, "Button2");
    EXPECT_EQ(O().added[0].title, 602u);
    EXPECT_EQ(game->Count("focus(Button2,1)"), 1u);
    Update();
    Press(kMenuAccept);
    Update();
    *O().bundleUnloads.at(0).completion = 0;
    Update();
    // The default exit goes with the field and not with the position on screen: Button2 leads to
    // CANCEL even when shown alone.
    EXPECT_EQ(RootExit(), Out("CANCEL"));
    EXPECT_EQ(O().removed, (std::vector<std::pair<uint32_t, std::string>>{{2, "Button2"}}));
}
} // namespace

namespace
{
TEST_F(SignInScreenTest, EmptyLinksLoadNothingAndFindNoRecord)
{
    O().errorCode = 7;
    // The record fits the error code, so the empty count link alone keeps it from being found.
    O().lists[4] = {Error(7, 0, 500, 601)};
    // The lists load, but their records cannot be counted: no record is read.
    GetFlowOnlineLinks().getErrorRecordCount = nullptr;
    Enter("SI_SHOW_ERR", {{"ErrorList", {"4"}}}, {"CONTINUE", "CANCEL"});
    Update();
    AnswerLoad();
    EXPECT_TRUE(O().errorBackgrounds.empty());
    EXPECT_TRUE(O().added.empty());

    // Without the bundle links the screen is entered and left at once with no lists.
    Fresh();
    // Nothing can be started through empty links, so nothing is left pending: one update enters
    // the screen and one finishes it, although it has a list entry.
    GetFlowOnlineLinks().loadListBundle = nullptr;
    GetFlowOnlineLinks().acquireLists = nullptr;
    GetFlowOnlineLinks().unloadListBundle = nullptr;
    Enter("SI_ADD_CNTRL", {{"Screen", {"S"}}, Objects("List", {{{"Name", {"L"}}, {"Items", {"4"}}}})});
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMUpdating));
    ASSERT_EQ(O().added.size(), 1u);
    // The control is added all the same, with a null list.
    EXPECT_EQ(O().added[0].list, nullptr);
    Leave();
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMFinished));
}
} // namespace
