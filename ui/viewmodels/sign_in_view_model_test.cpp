/*
 * Drives one sign-in model through gtest cases, checking its own fields as well as the values that
 * binding paths under "SignInState" return. Each case builds a fresh fixture, so no control,
 * selection or page carries over between cases; within a case the order counts, since later checks
 * rely on what earlier calls left behind. Controls are added by name, changed through the model,
 * then read back directly or by path. The support header's World supplies the services, the
 * binding manager, the clock, the text table and the records of menu moves and wait-screen calls.
 */
#include "ui/viewmodels/sign_in_view_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/text/crc.h"
#include "ui/viewmodels/sign_in_test_support.h"

namespace sign_in_view_model_test
{
using namespace DovViewModels;
using namespace sign_in_test;
using DovBinding::BindingManager;
using DovBinding::EBindingValueType;

// World is a base rather than a member because bases are built first: its services exist before
// the model is initialised, and they outlive the model on destruction.
struct Fixture : World
{
    // Init registers the types and the root object, so every case can read binding paths without
    // further setup.
    Fixture() { model.Init(&services); }
    SignInViewModel model;
};

// Property names, value codes and descriptions form the contract with whatever binds to the model,
// so renaming or retyping one has to be matched in this table.
TEST(SignInViewModel, InitRegistersTheRootAndItsProperties)
{
    Fixture f;
    const auto* type = f.manager.FindType(StringCrc32("SignInViewModel"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "Sign In State");
    EXPECT_EQ(type->propertyCount, 10u);
    const auto* root = f.manager.FindObject(StringCrc32("SignInState"));
    ASSERT_NE(root, nullptr);
    struct Expect
    {
        const char* name;
        EBindingValueType code;
        const char* description;
    };
    // The two backgrounds and the parameters are records embedded in the root. The six control
    // getters are object references, because the key picks the control at read time.
    const Expect rows[] = {
        {"Params", EBindingValueType::Record, "SignIn Params Bindings"},
        {"GeneralBackground", EBindingValueType::Record, "General Background Bindings"},
        {"ErrorBackground", EBindingValueType::Record, "Error Background Bindings"},
        {"EditableText", EBindingValueType::ObjectReference, "The object representing the specified editable value"},
        {"BooleanValue", EBindingValueType::ObjectReference, "The object representing the specified boolean value"},
        {"CommandValue", EBindingValueType::ObjectReference, "The object representing the specified command value"},
        {"ListValue", EBindingValueType::ObjectReference, "The object representing the specified list value"},
        {"DateValue", EBindingValueType::ObjectReference, "The object representing the specified date value"},
        {"MessageValue", EBindingValueType::ObjectReference, "The object representing the specified message value"},
        {"StateResult", EBindingValueType::Int32, "The value of the given state of the sign in flow"},
    };
    // The name goes into the failure text, since a failed row would otherwise not show which
    // property it concerns.
    for (const Expect& e : rows)
    {
        const auto* p = BindingManager::FindProperty(type, StringCrc32(e.name));
        ASSERT_NE(p, nullptr) << e.name;
        EXPECT_EQ(p->valueCode, e.code) << e.name;
        EXPECT_STREQ(p->description, e.description) << e.name;
    }
    EXPECT_EQ(BindingManager::FindProperty(type, StringCrc32("StateResult"))->count, 4u);
    // Both backgrounds share this one type. Its properties include IsSDKErrorCodeValid, for which
    // the struct has no field.
    const auto* background = f.manager.FindType(StringCrc32("SignInGeneralBackgroundViewModel"));
    ASSERT_NE(background, nullptr);
    EXPECT_STREQ(background->description, "GeneralBackground Bindings");
    EXPECT_EQ(background->propertyCount, 8u);
    EXPECT_STREQ(BindingManager::FindProperty(background, StringCrc32("SDKErrorCode"))->description,
                 "The SDK Error Code for the error message we're displaying");
    EXPECT_EQ(BindingManager::FindProperty(background, StringCrc32("StepText"))->count, 4u);
    // 4 is kNoProgress, one past the last state index of 3, so a new model reports no progress on
    // either track.
    EXPECT_EQ(f.model.StateProgress[0], 4);
    EXPECT_EQ(f.model.StateProgress[1], 4);
    EXPECT_EQ(f.model.ReturnPage.GetLength(), 0u);
}

// A path such as EditableText["EMail"].Title first resolves the key to a control of that kind,
// then reads the property from the record found.
TEST(SignInViewModel, KeyedGettersFindControlsByName)
{
    Fixture f;
    f.model.AddEditableText("EMail", nullptr, nullptr, 501, 502, "me@example.org", 0, 0, 256);
    f.model.AddBoolean("OtInfo", nullptr, nullptr, true, 503, 504);
    f.model.AddCommand("Login", nullptr, nullptr, 505, 506);
    EXPECT_EQ(SignInNarrow(f.ReadWide("SignInState.EditableText[\"EMail\"].GetText")->GetText()), "me@example.org");
    EXPECT_EQ(f.ReadInt("SignInState.EditableText[\"EMail\"].Title"), 501);
    EXPECT_TRUE(f.ReadBool("SignInState.BooleanValue[\"OtInfo\"].IsTrue"));
    EXPECT_EQ(f.ReadInt("SignInState.BooleanValue[\"OtInfo\"].Title"), 503);
    EXPECT_EQ(f.ReadInt("SignInState.BooleanValue[\"OtInfo\"].Help"), 504);
    EXPECT_EQ(f.ReadInt("SignInState.CommandValue[\"Login\"].Help"), 506);
    // The flag tells a path that reached nothing from a property that is really false; the
    // returned bool alone could not.
    bool failed = false;
    f.ReadBool("SignInState.EditableText[\"Password\"].IsVisible", &failed);
    EXPECT_TRUE(failed) << "a name the page lacks reaches no record";
    // "EMail" exists as an editable text, yet the command getter searches only the commands.
    f.ReadBool("SignInState.CommandValue[\"EMail\"].IsVisible", &failed);
    EXPECT_TRUE(failed) << "names are per kind";
}

// A page can be entered again with its controls still present, so a second Add has to reuse the
// record instead of taking another slot.
TEST(SignInViewModel, AddingANameTwiceUpdatesItInPlace)
{
    Fixture f;
    SignInViewModel& m = f.model;
    EXPECT_TRUE(m.AddEditableText("EMail", nullptr, nullptr, 1, 2, "first@example.org", 0, 0, 256));
    // Typed text, the invalid mark and the selection are set between the two Adds to show which of
    // them the second one overwrites: the text is replaced, the other two stay.
    m.SetEditableText("EMail", true, u"typed@example.org");
    m.SetEditableTextInvalid("EMail", true);
    m.SetControlSelected("EMail", true);
    EXPECT_TRUE(m.AddEditableText("EMail", nullptr, nullptr, 3, 4, "second@example.org", 0, 0, 128));
    EXPECT_EQ(m.EditableTextCount, 1u);
    const SignInEditableTextViewModel* c = m.FindEditableText("EMail");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(SignInNarrow(c->Text.GetText()), "second@example.org");
    EXPECT_EQ(c->Title, 3u);
    EXPECT_EQ(c->MaxLength, 128u);
    EXPECT_EQ(c->Selected, 1) << "an update keeps the control's state";
    EXPECT_EQ(c->Invalid, 1);
    EXPECT_EQ(c->NameCrc, StringCrc32("EMail"));

    // Each item pairs a stored value with a display text id. Adding "Country" again with "fr"
    // therefore has to change ValueText to "fr" and CurrentDisplayId to 13 together.
    Items countries{{"de", 11}, {"fr", 13}, {"gb", 14}};
    EXPECT_TRUE(m.AddList("Country", nullptr, nullptr, 0, 0, &countries, false, "gb"));
    EXPECT_TRUE(m.AddList("Country", nullptr, nullptr, 0, 0, &countries, false, "fr"));
    EXPECT_EQ(m.ListCount, 1u);
    EXPECT_STREQ(m.FindList("Country")->ValueText.GetText(), "fr");
    EXPECT_EQ(m.FindList("Country")->CurrentDisplayId, 13u);
}

TEST(SignInViewModel, EachKindRefusesAControlBeyondItsCapacity)
{
    Fixture f;
    SignInViewModel& m = f.model;
    Items items{{"a", 1}};
    Items months = Months();
    // The order of kinds here must match both the counts array and the switch below, as one index
    // drives all three.
    const uint32_t capacities[6] = {3, 3, 5, 3, 1, 1};
    const uint32_t* counts[6] = {&m.EditableTextCount, &m.BooleanCount, &m.CommandCount,
                                 &m.ListCount,         &m.DateCount,    &m.MessageCount};
    for (uint32_t kind = 0; kind < 6; ++kind)
    {
        // The bound is inclusive to try one control too many: for commands, c0 to c4 are accepted
        // and c5 is refused, leaving the count at 5. The same names serve every kind because names
        // are looked up per kind.
        for (uint32_t i = 0; i <= capacities[kind]; ++i)
        {
            const std::string name = "c" + std::to_string(i);
            bool added = false;
            switch (kind)
            {
            case 0: added = m.AddEditableText(name.c_str(), nullptr, nullptr, 0, 0, "", 0, 0, 8); break;
            case 1: added = m.AddBoolean(name.c_str(), nullptr, nullptr, false, 0, 0); break;
            case 2: added = m.AddCommand(name.c_str(), nullptr, nullptr, 0, 0); break;
            case 3: added = m.AddList(name.c_str(), nullptr, nullptr, 0, 0, &items, false, "a"); break;
            case 4: added = m.AddDate(name.c_str(), nullptr, nullptr, 0, 600, 0, &months, 1, "1", 2000); break;
            case 5: added = m.AddMessage(name.c_str(), 0, 0, "Nothing", 3); break;
            }
            EXPECT_EQ(added, i < capacities[kind]) << kind << " " << i;
        }
        EXPECT_EQ(*counts[kind], capacities[kind]) << kind;
    }
    // An existing name still updates in a full kind.
    EXPECT_TRUE(m.AddMessage("c0", 7, 8, "Nothing", 4));
    EXPECT_EQ(m.FindMessage("c0")->LineCount, 4);
}

// Removal does not keep the order, so an index or pointer to a control must not be held across it;
// look the control up by name again.
TEST(SignInViewModel, RemovingMovesTheLastIntoTheSlot)
{
    Fixture f;
    SignInViewModel& m = f.model;
    // Each title derives from its own name, so the check after the removal can tell that the whole
    // record moved and not just its name.
    for (const char* name : {"Login", "Create", "Back", "Help"})
        m.AddCommand(name, nullptr, nullptr, StringCrc32(name) & 0xFFFF, 0);
    // Login, Create, Back, Help becomes Login, Help, Back: the last record fills slot 1 and the
    // others stay where they were.
    m.RemoveCommand("Create");
    ASSERT_EQ(m.CommandCount, 3u);
    EXPECT_EQ(m.Commands[0].NameCrc, StringCrc32("Login"));
    EXPECT_EQ(m.Commands[1].NameCrc, StringCrc32("Help"));
    EXPECT_EQ(m.Commands[1].Title, StringCrc32("Help") & 0xFFFF);
    EXPECT_EQ(m.Commands[2].NameCrc, StringCrc32("Back"));
    EXPECT_EQ(m.FindCommand("Create"), nullptr);
    m.RemoveCommand("Nobody");
    EXPECT_EQ(m.CommandCount, 3u);
    // Back is itself the last record here, so nothing has to move; the count drops to 2 and slot 2
    // is cleared.
    m.RemoveCommand("Back");
    EXPECT_EQ(m.CommandCount, 2u);
    EXPECT_EQ(m.Commands[2].NameCrc, 0u) << "the freed slot is cleared";
    EXPECT_NE(m.FindCommand("Help"), nullptr);
}

// The visible and active arguments are binding paths, evaluated when the question is asked, not
// fixed states.
TEST(SignInViewModel, VisibilityAndActivityByName)
{
    Fixture f;
    SignInViewModel& m = f.model;
    // A minimal bound object whose one flag stays 0, giving the controls a path that resolves and
    // reads false.
    struct Gate
    {
        uint8_t shut = 0;
    } gate;
    const ViewModelPropertyRow rows[] = {
        {"Shut", nullptr, 0, nullptr, 1, EBindingValueType::Bool, 0, "shut"},
    };
    const ViewModelTypeTable table = {"Gate", sizeof(Gate), "gate", nullptr, 0, rows, 1, "Gate", "gate"};
    ASSERT_TRUE(RegisterViewModelType(f.manager, table, &gate));
    // With no visible path the command counts as visible, while its active path reads 0 and makes
    // it inactive. The next control uses the same path for visibility instead.
    m.AddCommand("Login", nullptr, "Gate.Shut", 0, 0);
    m.AddBoolean("Remember", "Gate.Shut", nullptr, false, 0, 0);
    m.AddMessage("TofS", 0, 0, "Nothing", 0);
    EXPECT_TRUE(m.IsControlVisible("Login"));
    EXPECT_FALSE(m.IsControlActive("Login"));
    EXPECT_FALSE(m.IsControlVisible("Remember"));
    EXPECT_TRUE(m.IsControlVisible("TofS")) << "a message is always visible";
    EXPECT_FALSE(m.IsControlActive("TofS"));
    EXPECT_FALSE(m.IsControlVisible("Nobody"));
    // Toggling works by name alone: this control is hidden, and its value still flips.
    m.ToggleBoolean("Remember");
    EXPECT_EQ(m.FindBoolean("Remember")->IsTrue, 1);
    m.ToggleBoolean("Remember");
    EXPECT_EQ(m.FindBoolean("Remember")->IsTrue, 0);
}

// A single Update has to reach several kinds of control, so the case prepares a boolean, a
// command, a message and an open date before calling it.
TEST(SignInViewModel, UpdateRunsTheControlsAndClearsTheScrollFlags)
{
    Fixture f;
    SignInViewModel& m = f.model;
    m.AddBoolean("Remember", nullptr, nullptr, true, 0, 0);
    m.AddCommand("Login", nullptr, nullptr, 0, 0);
    m.AddMessage("TofS", 0, 0, "Nothing", 10);
    Items months = Months();
    // 29 February 2000 is valid only because 2000 is a leap year, which makes it break once the
    // year changes.
    m.AddDate("DateOfBirth", nullptr, nullptr, 0, 600, 0, &months, 29, "2", 2000);
    SignInDateViewModel* date = m.FindDate("DateOfBirth");
    date->Open();
    // The year list is indexed by year minus 1899, so 2001 is entry 102. February then has 28 days
    // and the selected 29th no longer exists.
    date->YearSource.SetSelectedIndex(2001 - 1899);
    m.SetControlSelected("Remember", true);
    m.SetControlSelected("Login", true);
    // False scrolls down: the first line goes from 0 to 1 and the ScrollDown flag is raised.
    m.ScrollMessage("TofS", false);
    EXPECT_EQ(m.FindMessage("TofS")->ScrollDown, 1);
    EXPECT_EQ(m.FindMessage("TofS")->FirstLine, 1);
    f.clock = 2000000;
    m.Update();
    EXPECT_EQ(m.FindBoolean("Remember")->SelectionState, 3);
    EXPECT_EQ(m.FindCommand("Login")->HelpShown, 1);
    // The flag lasts only until the next Update, while the scroll position it announced remains.
    EXPECT_EQ(m.FindMessage("TofS")->ScrollDown, 0);
    EXPECT_EQ(m.FindMessage("TofS")->FirstLine, 1);
    // Day entries count from 0, so index 0 is the 1st: the lost 29th falls back to the start of
    // the list, not to the 28th. The menu is told as well, so that its highlight follows.
    EXPECT_EQ(date->DaySource.GetSelectedIndex(), 0) << "the date being edited re-applies its rules";
    ASSERT_EQ(f.menuMoves.size(), 1u);
    EXPECT_EQ(f.menuMoves[0].first, "SignInStateDateDay");
}

TEST(SignInViewModel, KeyboardEntryAndDates)
{
    Fixture f;
    SignInViewModel& m = f.model;
    // The keyboard texts are passed to Add as ids and come back from GetKeyboardEntry as resolved
    // strings, so the text table needs entries for 70 and 71.
    f.texts[70] = u"E-mail";
    f.texts[71] = u"Type your address";
    m.AddEditableText("EMail", nullptr, nullptr, 0, 0, "a@b.c", 70, 71, 100);
    FixedWideStringN<257> text;
    const char16_t* title = nullptr;
    const char16_t* description = nullptr;
    uint32_t length = 0;
    EXPECT_TRUE(m.GetKeyboardEntry("EMail", &text, &title, &description, &length));
    EXPECT_EQ(SignInNarrow(text.GetText()), "a@b.c");
    EXPECT_EQ(SignInNarrow(title), "E-mail");
    EXPECT_EQ(SignInNarrow(description), "Type your address");
    EXPECT_EQ(length, 100u);
    // The result is the only sign that a name is unknown, so callers must test it before using the
    // outputs.
    EXPECT_FALSE(m.GetKeyboardEntry("Password", &text, &title, &description, &length));
    m.SetEditableText("EMail", false, u"ignored");
    EXPECT_EQ(SignInNarrow(m.GetEditableText("EMail")->GetText()), "a@b.c") << "without apply nothing changes";

    Items months = Months();
    // The month is given as the list value "11", and GetDate returns it as the number 11.
    m.AddDate("DateOfBirth", nullptr, nullptr, 0, 600, 0, &months, 17, "11", 1990);
    int32_t d = 0, mo = 0, y = 0;
    EXPECT_TRUE(m.GetDate("DateOfBirth", &d, &mo, &y));
    EXPECT_EQ(d, 17);
    EXPECT_EQ(mo, 11);
    EXPECT_EQ(y, 1990);
    EXPECT_FALSE(m.GetDate("Birthday", &d, &mo, &y));
    // The displayed date comes from format text 600 with named day, month and year. The month is
    // inserted as its own text, not as a number.
    EXPECT_EQ(SignInNarrow(f.ReadWide("SignInState.DateValue[\"DateOfBirth\"].GetText")->GetText()),
              "600:day=17,month=t9011,year=1990#");
}

// These calls take no name: they act on whichever list or date is selected, so the selection has
// to be set first.
TEST(SignInViewModel, SelectedListAndDateCommit)
{
    Fixture f;
    SignInViewModel& m = f.model;
    Items countries{{"de", 11}, {"fr", 13}, {"gb", 14}};
    m.AddList("Country", nullptr, nullptr, 0, 0, &countries, false, "gb");
    m.AddList("Language", nullptr, nullptr, 0, 0, &countries, false, "de");
    EXPECT_EQ(m.GetSelectedListSource(), nullptr) << "nothing selected";
    m.SetControlSelected("Language", true);
    SignInListSource* source = m.GetSelectedListSource();
    ASSERT_EQ(source, &m.FindList("Language")->Source);
    // Moving the index only changes the highlighted entry. The commit copies entry 1, "fr", into
    // the selected list and leaves Country at "gb".
    source->SetSelectedIndex(1);
    m.CommitSelectedList(true);
    EXPECT_STREQ(m.FindList("Language")->ValueText.GetText(), "fr");
    EXPECT_EQ(f.ReadInt("SignInState.ListValue[\"Language\"].GetText"), 13);
    EXPECT_STREQ(m.FindList("Country")->ValueText.GetText(), "gb");

    Items months = Months();
    m.AddDate("DateOfBirth", nullptr, nullptr, 0, 600, 0, &months, 1, "1", 2000);
    m.SetControlSelected("DateOfBirth", true);
    SignInDateViewModel* date = m.GetSelectedDate();
    ASSERT_NE(date, nullptr);
    date->Open();
    // Index 9 stands for the 10th. Committing with false drops it: Day stays 1 and editing ends.
    date->DaySource.SetSelectedIndex(9);
    m.CommitSelectedDate(false);
    EXPECT_EQ(date->Day, 1);
    EXPECT_EQ(date->Editing, 0);
    // The cancelled edit is closed, so the date is opened and the day picked again before the
    // accepting commit stores 10.
    date->Open();
    date->DaySource.SetSelectedIndex(9);
    m.CommitSelectedDate(true);
    EXPECT_EQ(date->Day, 10);
}

// The first progress value takes precedence over the second, and the unset value must be tested
// before any comparison.
TEST(SignInViewModel, StateResultByProgress)
{
    Fixture f;
    SignInViewModel& m = f.model;
    // Both values are 4 here. Comparing i with 4 directly would make every state report 1, so the
    // unset value has to be excluded first.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(m.StateResult(i), 0) << i;
    // The range includes the progress value itself: with 2, states 0, 1 and 2 report 1, and state
    // 3 reports 0.
    m.StateProgress[0] = 2;
    const int32_t expected[4] = {1, 1, 1, 0};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(m.StateResult(i), expected[i]) << i;
    m.StateProgress[0] = 4;
    m.StateProgress[1] = 1;
    const int32_t second[4] = {2, 2, 0, 0};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(m.StateResult(i), second[i]) << i;
    // Both are set now, to 0 and 1. State 0 lies within both and takes the first's 1; state 1 lies
    // only within the second.
    m.StateProgress[0] = 0;
    EXPECT_EQ(m.StateResult(0), 1);
    EXPECT_EQ(m.StateResult(1), 2) << "the second progress covers what the first does not";
    // Binding indices start at 1, so StateResult[1] reads state 0 and StateResult[2] reads state
    // 1.
    EXPECT_EQ(f.ReadInt("SignInState.StateResult[1]"), 1);
    EXPECT_EQ(f.ReadInt("SignInState.StateResult[2]"), 2);
}

TEST(SignInViewModel, BackgroundsAndTheErrorCode)
{
    Fixture f;
    SignInViewModel& m = f.model;
    const uint32_t steps[4] = {31, 32, 33, 34};
    m.SetGeneralBackground(21, 22, 23, 24, steps, 2);
    EXPECT_EQ(f.ReadInt("SignInState.GeneralBackground.SubTitle"), 22);
    // Index 3 in the path is the third step, steps[2], which holds 33.
    EXPECT_EQ(f.ReadInt("SignInState.GeneralBackground.StepText[3]"), 33);
    EXPECT_EQ(f.ReadInt("SignInState.GeneralBackground.CurrentStep"), 2);
    // The error form takes neither a subtitle nor step texts, so marker values are written
    // straight into the fields to show that it leaves them alone.
    m.ErrorBackground.SubTitle = 99;
    m.ErrorBackground.StepText[0] = 98;
    // 26 is 16 + 10, hence "1a", with no prefix or padding.
    m.SetErrorBackground(41, 42, 43, 26, 1);
    EXPECT_STREQ(m.ErrorBackground.SdkErrorText, "1a");
    EXPECT_TRUE(f.ReadBool("SignInState.ErrorBackground.IsSDKErrorCodeValid"));
    EXPECT_EQ(f.ReadInt("SignInState.ErrorBackground.Title"), 41);
    EXPECT_EQ(f.ReadInt("SignInState.ErrorBackground.Description"), 42);
    EXPECT_EQ(f.ReadInt("SignInState.ErrorBackground.Prompts"), 43);
    EXPECT_EQ(m.ErrorBackground.SubTitle, 99u) << "the error form keeps the subtitle";
    EXPECT_EQ(m.ErrorBackground.StepText[0], 98u);
    // Negative codes print as their unsigned 32-bit pattern, so -2 gives "fffffffe"; only -1 means
    // no code.
    m.SetErrorBackground(41, 42, 43, -2, 1);
    EXPECT_STREQ(m.ErrorBackground.SdkErrorText, "fffffffe");
    // -1 also has to erase the text left by the previous error, otherwise the old code would still
    // show as valid.
    m.SetErrorBackground(41, 42, 43, -1, 1);
    EXPECT_STREQ(m.ErrorBackground.SdkErrorText, "");
    EXPECT_FALSE(f.ReadBool("SignInState.ErrorBackground.IsSDKErrorCodeValid"));
    EXPECT_FALSE(f.ReadBool("SignInState.GeneralBackground.IsSDKErrorCodeValid"));
}

// ReturnPage remembers the page beneath an error or a terms display, so closing the overlay
// neither clears it nor raises the wait screen.
TEST(SignInViewModel, ReturnPageAcrossPagesAndOverlays)
{
    // returnPage and waitShown are the values expected after the step; waitShown is a running
    // total, not a count for that step.
    struct Step
    {
        bool enter;
        const char* page;
        bool showWait;
        const char* returnPage;
        int32_t waitShown;
    };
    // The rows form one continuous story, so inserting or moving one shifts the expectations after
    // it. ShowError appears twice on purpose: over PCLogin it leaves ReturnPage alone, but with
    // ReturnPage empty it becomes the return page and its leaving shows the wait screen.
    // AccountDetails, UnlockKeyEntry and ReviewT&C show none although showWait is true. The last
    // name is cut to 31 characters, the room left beside the terminator in 32.
    const Step steps[] = {
        {true, "PCLogin", false, "PCLogin", 0},
        {true, "ShowError", false, "PCLogin", 0},
        {false, "ShowError", true, "PCLogin", 0}, // an error over PCLogin returns to it
        {true, "TofSDisplay", false, "PCLogin", 0},
        {false, "TofSDisplay", true, "PCLogin", 0},
        {false, "PrivacyDisplay", true, "PCLogin", 0},
        {false, "PCLogin", true, "", 1},
        {true, "ShowError", false, "ShowError", 1},
        {false, "ShowError", true, "", 2}, // an error of its own
        {true, "AccountDetails", false, "AccountDetails", 2},
        {false, "AccountDetails", true, "", 2},
        {true, "UnlockKeyEntry", false, "UnlockKeyEntry", 2},
        {false, "UnlockKeyEntry", true, "", 2},
        {true, "ReviewT&C", false, "ReviewT&C", 2},
        {false, "ReviewT&C", true, "", 2},
        {true, "CreateNewAccount", false, "CreateNewAccount", 2},
        {false, "CreateNewAccount", false, "", 2}, // no wait screen asked
        {true, "AVeryLongPageNameOfMoreThanThirtyOneCharacters", false, "AVeryLongPageNameOfMoreThanThir", 2},
    };
    // One fixture serves all rows, because each step depends on the page state left by the one
    // before.
    Fixture f;
    int32_t withdrawn = 0;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(std::string(s.enter ? "enter " : "leave ") + s.page);
        if (s.enter)
        {
            f.model.OnPageEntered(s.page);
            // The expected count rises by one per entry, overlays included, so a missed or doubled
            // withdrawal fails at the step that caused it.
            EXPECT_EQ(f.waitWithdrawn, ++withdrawn) << "entering takes the wait screen down";
        }
        else
            f.model.OnPageLeft(s.page, s.showWait);
        EXPECT_STREQ(f.model.ReturnPage.GetText(), s.returnPage);
        EXPECT_EQ(f.waitShown, s.waitShown);
    }
}

// Entering a page prepares the parameters, and leaving it gathers what the player typed into them.
TEST(SignInViewModel, PageHooksReachTheParameters)
{
    Fixture f;
    SignInViewModel& m = f.model;
    m.OnPageEntered("CreateAccountStep2");
    EXPECT_EQ(m.Params.Status, 2);
    EXPECT_STREQ(m.Params.DefaultControl.GetText(), "ShowToS");
    m.AddEditableText("Persona", nullptr, nullptr, 0, 0, "Speedy", 0, 0, 19);
    // Leaving copies the control's text into Params.Persona, so the control must still exist at
    // this point; controls are to be removed only after the page is left.
    m.OnPageLeft("NoPersona", false);
    EXPECT_EQ(SignInNarrow(m.Params.Persona.GetText()), "Speedy");
}
} // namespace sign_in_view_model_test
