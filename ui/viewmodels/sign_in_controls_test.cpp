/*
 * Runs the sign-in controls against in-memory services, so that the clock, the texts, the
 * collation and the menu moves are plain data a test can set or read. The fixture registers a
 * small gate object and the control types with a binding manager, and conditions and properties
 * are then resolved through real binding paths. A control gets its services from Init before
 * anything else is called on it. After that a test changes fields or moves the clock and calls
 * Update, which refreshes help, the selection state and the date rules. The list and number
 * sources are also driven on their own, without a control around them. The date tests rest on a
 * fixed today, 15 March 2024.
 */
#include "ui/viewmodels/sign_in_controls.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "core/text/crc.h"
#include "ui/managers/ui_message_test_support.h"
#include "ui/viewmodels/sign_in_test_support.h"
#include "ui/viewmodels/sign_in_text_format.h"
#include "ui/viewmodels/view_model_binding.h"

namespace sign_in_controls_test
{
using namespace DovViewModels;
using namespace sign_in_test;
using DovBinding::BindingManager;
using DovBinding::EBindingValueType;

// Two published booleans the conditions read.
struct Gate
{
    // One byte each, because the rows below publish them by offset as Bool values.
    uint8_t open = 1;
    uint8_t shut = 0;
    int32_t lines[3] = {};
};

// Registration hands out the address of the member gate, so a fixture has to stay where it was
// built while its paths are read.
struct Fixture : World
{
    // The body runs after the members are initialised, so gate already holds its 1 and 0 when its
    // address is registered. Failures use EXPECT because the ASSERT macros return from the
    // function, which a constructor does not allow.
    Fixture()
    {
        const ViewModelPropertyRow rows[] = {
            {"Open", nullptr, offsetof(Gate, open), nullptr, 1, EBindingValueType::Bool, 0, "open"},
            {"Shut", nullptr, offsetof(Gate, shut), nullptr, 1, EBindingValueType::Bool, 0, "shut"},
        };
        const ViewModelTypeTable table = {"Gate", sizeof(Gate), "gate", nullptr, 0, rows, 2, "Gate", "the gate"};
        EXPECT_TRUE(RegisterViewModelType(manager, table, &gate));
        EXPECT_TRUE(RegisterSignInControlTypes(manager));
    }
    Gate gate;
};

// Visibility and activity are separate gates. Help follows visibility alone, while selection also
// needs the active condition, so a visible but inactive control can still show its help.
TEST(SignInControls, ConditionsDecideVisibleActiveSelectedAndHelp)
{
    struct Case
    {
        // Null and the empty text both mean that there is no condition, and both read as true.
        const char* visible;
        const char* active;
        bool isVisible;
        bool isActive;
    };
    const Case cases[] = {
        {nullptr, nullptr, true, true},
        {"", "", true, true},
        {"Gate.Open", "Gate.Open", true, true},
        {"Gate.Open", "Gate.Shut", true, false},
        {"Gate.Shut", nullptr, false, false},
        {"Gate.Shut", "Gate.Open", false, false},
        // A path that yields nothing keeps the default.
        {"Gate.NoSuchThing", "Nowhere.AtAll", true, true},
    };
    // A new fixture and control for each case, so no clock value, selection or help state carries
    // over.
    for (const Case& c : cases)
    {
        Fixture f;
        SignInBooleanViewModel b;
        b.Init(&f.services, "Box", c.visible, c.active);
        b.SetSelected(true);
        b.IsTrue = 1;
        // The clock counts microseconds. Three seconds is past the one second help delay, which
        // leaves visibility as the deciding factor for ShowHelp.
        f.clock = 3000000;
        b.Update();
        // A std::string cannot be built from a null pointer, so null conditions are spelled out
        // for the trace.
        SCOPED_TRACE(std::string(c.visible ? c.visible : "null") + " / " + (c.active ? c.active : "null"));
        EXPECT_EQ(b.IsVisible(), c.isVisible);
        EXPECT_EQ(b.IsActive(), c.isActive);
        EXPECT_EQ(b.IsSelected(), c.isActive);
        EXPECT_EQ(b.ShowHelp(), c.isVisible);
        // 4 stands for an invisible control whatever its check mark. The box is checked here, so
        // an active one gives 3 (checked and selected) and an inactive one gives 2, because
        // IsSelected is false without activity.
        EXPECT_EQ(b.GetSelectionState(), !c.isVisible ? 4 : c.isActive ? 3 : 2);
    }
}

// Reads a control the way a page does: the path first reaches a record that yields a pointer to
// the control, then continues into the control's own registered properties.
TEST(SignInControls, BoundPropertiesReadThroughTheControlRecord)
{
    Fixture f;
    SignInEditableTextViewModel text;
    text.Init(&f.services, "EMail", "Gate.Open", nullptr);
    // The keyboard title and description are given to Create as text ids 77 and 78, so the texts
    // must be in place before that call looks them up.
    f.texts[77] = u"Enter your e-mail";
    f.texts[78] = u"Your address";
    text.Create(501, 502, "me@example.org", 77, 78, 256);
    text.Invalid = 1;
    // A record that points at the control, as the keyed getters hand it out.
    struct Holder
    {
        SignInEditableTextViewModel* control;
    } holder{&text};
    // The row names the control's type. The binding needs that name to resolve the rest of a path
    // such as Holder.Control.Title after following the reference.
    const ViewModelPropertyRow rows[] = {
        {"Control", "SignInEditableTextViewModel", 0,
         [](void* o, void* out, uint32_t) {
             // The getter's output is untyped memory, so the pointer value itself is copied there,
             // not the control it points to.
             std::memcpy(out, &static_cast<Holder*>(o)->control, sizeof(void*));
             return true;
         },
         1, EBindingValueType::ObjectReference, 1, "the control"},
    };
    const ViewModelTypeTable table = {"Holder", sizeof(Holder), "holder", nullptr, 0, rows, 1, "Holder", "holder"};
    ASSERT_TRUE(RegisterViewModelType(f.manager, table, &holder));
    EXPECT_EQ(f.ReadInt("Holder.Control.Title"), 501);
    EXPECT_EQ(f.ReadInt("Holder.Control.Help"), 502);
    EXPECT_TRUE(f.ReadBool("Holder.Control.IsVisible"));
    EXPECT_TRUE(f.ReadBool("Holder.Control.IsInvalid"));
    const FixedWideString* shown = f.ReadWide("Holder.Control.GetText");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(SignInNarrow(shown->GetText()), "me@example.org");
    EXPECT_EQ(SignInNarrow(text.KeyboardTitle), "Enter your e-mail");
    EXPECT_EQ(SignInNarrow(text.KeyboardDescription), "Your address");
    EXPECT_EQ(text.MaxLength, 256u);
    text.ReplaceText(u"other@example.org");
    EXPECT_FALSE(f.ReadBool("Holder.Control.IsInvalid")) << "replacing the text clears the mark";
    EXPECT_EQ(SignInNarrow(text.Text.GetText()), "other@example.org");
    text.Invalid = 1;
    // Invalid stays 1 here. IsInvalid combines it with the visible condition on each read, so
    // changing the condition path is enough to turn the answer false.
    text.VisibleCondition = "Gate.Shut";
    EXPECT_FALSE(f.ReadBool("Holder.Control.IsInvalid")) << "an invisible control is never invalid";
}

// Pins what the page data depends on: type names, property names, value codes and counts. Renaming
// a property or changing its code breaks this test even when the control still works.
TEST(SignInControls, TypesRegisterWithTheirDescriptionsAndCodes)
{
    Fixture f;
    struct Expect
    {
        const char* type;
        const char* description;
        const char* property;
        EBindingValueType code;
        const char* propertyDescription;
    };
    const Expect rows[] = {
        {"SignInEditableTextViewModel", "TextBox Bindings", "GetText", EBindingValueType::WideTextPointer,
         "Entered Text"},
        {"SignInEditableTextViewModel", "TextBox Bindings", "IsInvalid", EBindingValueType::Bool,
         "Is the contents of the control invalid"},
        {"SignInBooleanViewModel", "Boolean Bindings", "SelectionState", EBindingValueType::Int32,
         "Selection state of the control"},
        {"SignInBooleanViewModel", "Boolean Bindings", "IsTrue", EBindingValueType::Bool, "Is the control checked"},
        {"SignInCommandViewModel", "Command Bindings", "ShowHelp", EBindingValueType::Bool,
         "Should we be showing the help text"},
        {"SignInListViewModel", "List Bindings", "GetText", EBindingValueType::StringId, "Text string id"},
        {"SignInDateViewModel", "Date Bindings", "GetText", EBindingValueType::WideTextPointer, "Text string id"},
        {"SignInDateViewModel", "Date Bindings", "Help", EBindingValueType::StringId, "Help string id"},
        {"SignInMessageViewModel", "TextBox Bindings", "Prompts", EBindingValueType::StringId, "Help string id"},
        {"SignInMessageViewModel", "TextBox Bindings", "ScrollValue", EBindingValueType::Float,
         "Current scroll value"},
        {"SignInMessageViewModel", "TextBox Bindings", "ScrollDown", EBindingValueType::Bool,
         "Do we want to scroll the message text down?"},
    };
    for (const Expect& e : rows)
    {
        SCOPED_TRACE(std::string(e.type) + "." + e.property);
        // Types and properties are looked up by the CRC of their name, so a misspelt name shows up
        // as a null result.
        const auto* type = f.manager.FindType(StringCrc32(e.type));
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->description, e.description);
        const auto* p = BindingManager::FindProperty(type, StringCrc32(e.property));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->valueCode, e.code);
        EXPECT_STREQ(p->description, e.propertyDescription);
    }
    // Dereferences the lookup without a check, which relies on the loop above having asserted that
    // each of these types exists.
    const auto count = [&f](const char* type) { return f.manager.FindType(StringCrc32(type))->propertyCount; };
    EXPECT_EQ(count("SignInEditableTextViewModel"), 8u);
    EXPECT_EQ(count("SignInBooleanViewModel"), 8u);
    EXPECT_EQ(count("SignInCommandViewModel"), 6u);
    EXPECT_EQ(count("SignInListViewModel"), 7u);
    EXPECT_EQ(count("SignInDateViewModel"), 7u);
    EXPECT_EQ(count("SignInMessageViewModel"), 8u);
    const auto* text = BindingManager::FindProperty(f.manager.FindType(StringCrc32("SignInMessageViewModel")),
                                                    StringCrc32("Text"));
    // Text is an indexed property, and its count is the upper bound of the index, not the number
    // of lines a message holds.
    EXPECT_EQ(text->count, 100000u);
}

TEST(SignInControls, HelpShowsOnlyAfterMoreThanOneSecondSelected)
{
    Fixture f;
    SignInCommandViewModel c;
    c.Init(&f.services, "Login", nullptr, nullptr);
    f.clock = 5000000;
    c.SetSelected(true);
    // SetSelected stores the time in seconds: 5000000 microseconds becomes 5.0.
    EXPECT_FLOAT_EQ(c.SelectedSince, 5.0f);
    f.clock = 6000000;
    c.Update();
    // The comparison is strict: 6.0 - 5.0 equals the delay and shows nothing, while 6.1 - 5.0
    // does.
    EXPECT_FALSE(c.ShowHelp()) << "exactly one second";
    f.clock = 6100000;
    c.Update();
    EXPECT_TRUE(c.ShowHelp());
    c.SetSelected(false);
    EXPECT_EQ(c.SelectedSince, 0.0f);
    c.Update();
    EXPECT_FALSE(c.ShowHelp());
    // A second selection starts the wait again.
    f.clock = 9000000;
    // The wait counts from 9.0, so at 9.5 half a second has passed. Had the first start of 5.0
    // been kept, 4.5 seconds would have passed and help would show at once.
    c.SetSelected(true);
    f.clock = 9500000;
    c.Update();
    EXPECT_FALSE(c.ShowHelp());
}

// The state works out as two for checked plus one for selected, giving 0 to 3 for a visible
// control.
TEST(SignInControls, BooleanSelectionStateByCheckedAndSelected)
{
    Fixture f;
    const struct
    {
        bool checked;
        bool selected;
        int32_t state;
    } cases[] = {{true, true, 3}, {true, false, 2}, {false, true, 1}, {false, false, 0}};
    for (const auto& c : cases)
    {
        SignInBooleanViewModel b;
        b.Init(&f.services, "OtInfo", nullptr, nullptr);
        b.IsTrue = c.checked;
        b.SetSelected(c.selected);
        // IsTrue is a plain field, so writing it does not touch SelectionState. GetSelectionState
        // returns the stored state, which Update brings up to date.
        b.Update();
        EXPECT_EQ(b.GetSelectionState(), c.state) << c.checked << c.selected;
    }
}

TEST(SignInControls, ListSourceOrdersNotesAndSelects)
{
    Fixture f;
    f.texts = {{11, u"Germany"}, {12, u"Austria"}, {13, u"France"}, {14, u"Belgium"}};
    Items countries{{"de", 11}, {"at", 12}, {"fr", 13}, {"be", 14}};
    SignInListSource s;
    // No control surrounds this source, so the owner is set by hand. ItemText and the sort need it
    // to turn display ids into text.
    s.owner = &f.services;
    s.Init(&countries, false, "fr");
    ASSERT_EQ(s.Count(), 4u);
    // Unsorted positions equal definition indices, and "fr" is item 2.
    EXPECT_EQ(s.GetSelectedIndex(), 2);
    EXPECT_EQ(SignInNarrow(s.ItemText(0)), "Germany");
    EXPECT_EQ(s.ItemNameId(3), 14u);

    // Sorting rearranges Order and leaves the definition alone: Austria, Belgium, France, Germany
    // gives the item indices 1, 3, 2, 0.
    s.Init(&countries, true, "fr");
    EXPECT_EQ(SignInNarrow(s.ItemText(0)), "Austria");
    EXPECT_EQ(SignInNarrow(s.ItemText(1)), "Belgium");
    EXPECT_EQ(SignInNarrow(s.ItemText(2)), "France");
    EXPECT_EQ(SignInNarrow(s.ItemText(3)), "Germany");
    EXPECT_EQ(s.GetSelectedIndex(), 2) << "the noted item after sorting";
    // ValueAt takes a display position and goes through Order, so it must agree with the selected
    // position and not with the definition index.
    EXPECT_STREQ(s.ValueAt(2), "fr");

    s.Init(&countries, true, "xx");
    EXPECT_EQ(s.GetSelectedIndex(), 0) << "no match selects position 0";

    // The collation of the language decides the order: here reversed.
    f.services.collate = [](const char16_t* a, const char16_t* b) { return std::u16string(b).compare(a); };
    // Init can be called again on the same source. It rebuilds the order from the start, and the
    // reversed collation now puts Germany first.
    s.Init(&countries, true, "de");
    EXPECT_EQ(SignInNarrow(s.ItemText(0)), "Germany");
    EXPECT_EQ(s.GetSelectedIndex(), 0);
}

TEST(SignInControls, ListSourceNotesTheLastMatchAndSelectsTheFirst)
{
    Fixture f;
    // The value "a" is at items 0 and 2, and the display id 2 is at items 1 and 3, so both kinds
    // of lookup have a duplicate to choose from.
    Items twice{{"a", 1}, {"b", 2}, {"a", 3}, {"c", 2}};
    SignInListSource s;
    s.Init(&twice, false, "a");
    EXPECT_EQ(s.GetSelectedIndex(), 2) << "the last item with the initial value";
    // Init keeps the last match, item 2, whereas SelectByValue stops at the first, item 0. Code
    // that swaps one for the other changes the selection when values repeat.
    s.SelectByValue("a");
    EXPECT_EQ(s.GetSelectedIndex(), 0);
    s.SelectByDisplayId(2);
    EXPECT_EQ(s.GetSelectedIndex(), 1);
    s.SelectByValue("zz");
    EXPECT_EQ(s.GetSelectedIndex(), 1) << "no match changes nothing";
    s.SelectByDisplayId(99);
    EXPECT_EQ(s.GetSelectedIndex(), 1);

    Items none;
    // An empty list has no position 0 to fall back on, so the selection becomes -1, and the 1 left
    // by the earlier list does not survive.
    s.Init(&none, true, "a");
    EXPECT_EQ(s.Count(), 0u);
    EXPECT_EQ(s.GetSelectedIndex(), -1);
    EXPECT_EQ(s.ValueAt(0), nullptr);
}

TEST(SignInControls, ListSourceTakesTheFirst256Items)
{
    Fixture f;
    Items many;
    for (uint32_t i = 0; i < 300; ++i)
        many.items.push_back({std::to_string(i), 1000 + i});
    SignInListSource s;
    // Item 280 exists in the definition but lies past the limit of 256, so it is never noted and
    // the selection falls back to 0.
    s.Init(&many, false, "280");
    EXPECT_EQ(s.Count(), 256u);
    EXPECT_EQ(s.GetSelectedIndex(), 0) << "an item beyond the first 256 is not offered";
    EXPECT_EQ(s.ItemNameId(255), 1255u);
    // Position 256 is one past the order and reads as display id 0, not as an access beyond the
    // array.
    EXPECT_EQ(s.ItemNameId(256), 0u);
    // 255 is the last position offered, the edge just inside the limit.
    s.Init(&many, false, "255");
    EXPECT_EQ(s.GetSelectedIndex(), 255);
}

TEST(SignInControls, ListControlCommitsDisplayIdAndValue)
{
    Fixture f;
    // The last value has 38 characters, more than the 31 that ValueText can hold beside its
    // terminator.
    Items langs{{"en", 21}, {"de", 22}, {"a-very-long-language-value-of-40-chars", 23}};
    SignInListViewModel list;
    list.Init(&f.services, "Language", nullptr, nullptr);
    EXPECT_EQ(list.Source.GetSelectedIndex(), -1);
    list.Create(31, 32, &langs, false, "de");
    EXPECT_EQ(list.Title, 31u);
    EXPECT_EQ(list.Help, 32u);
    // Create commits the initial selection itself, so the display id and value are valid before
    // any menu has been opened.
    EXPECT_EQ(list.CurrentDisplayId, 22u);
    EXPECT_STREQ(list.ValueText.GetText(), "de");

    list.Source.SetSelectedIndex(0);
    // Cancelling leaves the source at position 0. The source and the committed value may differ
    // until PrepareSource selects by the value again.
    list.Commit(false);
    EXPECT_EQ(list.CurrentDisplayId, 22u) << "without commit nothing changes";
    EXPECT_STREQ(list.ValueText.GetText(), "de");
    EXPECT_EQ(list.PrepareSource()->GetSelectedIndex(), 1) << "re-selected by the committed value";

    list.Source.SetSelectedIndex(2);
    list.Commit(true);
    EXPECT_EQ(list.CurrentDisplayId, 23u);
    EXPECT_STREQ(list.ValueText.GetText(), "a-very-long-language-value-of-4") << "31 characters";
}

TEST(SignInControls, NumberSourceClampsAndFormatsItsItems)
{
    Fixture f;
    SignInNumberSource n;
    n.owner = &f.services;
    n.FormatId = 1054039;
    // An initial value outside the range is clamped to the nearer end: 1850 becomes 1900 at index
    // 0, and 2100 becomes 2024 at index 124.
    n.SetRange(1900, 2024, 1850);
    EXPECT_EQ(n.GetSelectedIndex(), 0);
    n.SetRange(1900, 2024, 2100);
    EXPECT_EQ(n.GetSelectedIndex(), 124);
    n.SetRange(1900, 2024, 1987);
    EXPECT_EQ(n.GetSelectedIndex(), 87);
    // Both ends count: 2024 - 1900 + 1 = 125.
    EXPECT_EQ(n.Count(), 125u);
    // An item's number is Min plus its index, 1900 + 3 = 1903, passed to the format text as the
    // parameter %1.
    EXPECT_EQ(SignInNarrow(n.ItemText(3)), "1054039:%1=1903#");
    EXPECT_EQ(n.ItemNameId(3), 0u);
}

// Uses the real text formatter with a test language, where the other tests see the fixture's own
// rendering of ids and parameters.
TEST(SignInControls, TheFormatterBridgeFillsNamedParameters)
{
    MessageTestLanguage language;
    LocalisedTextFormatter formatter;
    formatter.Initialise(&language, nullptr, nullptr);
    language.strings[1054038] = u"Day {%1}";
    language.strings[70] = u"March";
    language.strings[600] = u"{day} {month} {year}";
    FixedWideStringN<64> out;
    const SignInFormatValue day = {"%1", 7, 0, 0, 1};
    FormatSignInText(formatter, out, 1054038, &day, 1);
    EXPECT_EQ(SignInNarrow(out.GetText()), "Day I13:7");
    // The month carries no number. Its text id 70 is looked up in the language and gives "March",
    // while day and year are formatted as integers.
    const SignInFormatValue date[3] = {{"day", 7, 0, 0, 0}, {"month", 0, 70, 1, 0}, {"year", 1999, 0, 0, 1}};
    FormatSignInText(formatter, out, 600, date, 3);
    // The test language groups the digits of its integers.
    EXPECT_EQ(SignInNarrow(out.GetText()), "I13:7 March I13:1,999");
}

// Covers each branch of the leap rule: 2000 divides by 400, 1900 by 100 but not by 400, 2012 by 4,
// and 2023 by none of them.
TEST(SignInControls, DaysInMonthFollowTheLeapRule)
{
    const struct
    {
        int32_t month, year, days;
    } cases[] = {{2, 2000, 29}, {2, 2012, 29}, {2, 1900, 28}, {2, 2023, 28}, {4, 2023, 30}, {6, 2023, 30},
                 {9, 2023, 30}, {11, 2023, 30}, {1, 2023, 31}, {12, 2023, 31}, {7, 2023, 31}, {8, 2023, 31}};
    for (const auto& c : cases)
        EXPECT_EQ(SignInDaysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
}

// The services live in the base and are ready before date.Init uses them. months is declared
// before date and so outlives it, which matters because the month source keeps a pointer to the
// list definition.
struct DateFixture : Fixture
{
    DateFixture()
    {
        months = Months();
        date.Init(&services, "DateOfBirth", nullptr, nullptr);
    }
    Items months;
    SignInDateViewModel date;
};

TEST(SignInControls, DateStartsFromTodayAndSpans126Years)
{
    DateFixture f;
    // Init alone already sets the date to today, before Create supplies an initial one.
    EXPECT_EQ(f.date.Day, 15);
    EXPECT_EQ(f.date.Month, 3);
    EXPECT_EQ(f.date.Year, 2024);
    EXPECT_EQ(f.date.DaySource.FormatId, 1054038u);
    EXPECT_EQ(f.date.YearSource.FormatId, 1054039u);
    f.date.Create(40, 600, 41, &f.months, 9, "7", 1987);
    // The span is 125 years back from today's year with both ends included: 2024 - 125 = 1899, and
    // 1899 to 2024 is 126 items.
    EXPECT_EQ(f.date.YearSource.Count(), 126u);
    EXPECT_EQ(f.date.YearSource.Min, 1899);
    EXPECT_EQ(f.date.YearSource.Max, 2024);
    EXPECT_EQ(f.date.Day, 9);
    EXPECT_EQ(f.date.Month, 7);
    // The month is found by its value "7", and its display id 9007 is kept so that the date text
    // can name the month.
    EXPECT_EQ(f.date.MonthNameId, 9007u);
    EXPECT_EQ(f.date.Year, 1987);
    EXPECT_EQ(SignInNarrow(f.date.DisplayText.GetText()), "600:day=9,month=t9007,year=1987#");
}

// The target index is checked against the last day allowed. A target beyond it goes to the first
// day, unless the selection is already there, in which case it goes to the last allowed day. This
// makes a menu wrap in both directions.
TEST(SignInControls, DayRuleKeepsToTheMonthAndToToday)
{
    DateFixture f;
    f.date.Create(40, 600, 41, &f.months, 1, "2", 2000);
    SignInDaySource& d = f.date.DaySource;
    d.month = 2;
    // Indices count from 0, so index 28 is the 29th. In February 1900 the last index is 27: a move
    // from 27 to 28 gives 0, and a move from 0 to 30 gives 27.
    const struct
    {
        int32_t year;
        int32_t from;
        int32_t to;
        int32_t expected;
    } cases[] = {
        {2000, 27, 28, 28}, // 29 February 2000
        {2012, 27, 28, 28},
        {1900, 27, 28, 0}, // past the end wraps to the first day
        {1900, 0, 30, 27}, // from the first day it goes to the last
        {2023, 5, 28, 0},
    };
    for (const auto& c : cases)
    {
        d.year = c.year;
        // Written straight to the field, because SetSelectedIndex would apply the rule to the
        // starting position as well.
        d.selectedIndex = c.from;
        d.SetSelectedIndex(c.to);
        EXPECT_EQ(d.GetSelectedIndex(), c.expected) << c.year << " " << c.from << "->" << c.to;
    }
    // March 2024 is today's month: nothing after the 15th.
    d.month = 3;
    d.year = 2024;
    d.selectedIndex = 13;
    // Index 14 is the 15th, today itself, which is still allowed.
    d.SetSelectedIndex(14);
    EXPECT_EQ(d.GetSelectedIndex(), 14);
    // Index 15 is tomorrow. The selection was 14, not the first day, so it wraps to 0.
    d.SetSelectedIndex(15);
    EXPECT_EQ(d.GetSelectedIndex(), 0);
    d.SetSelectedIndex(20);
    EXPECT_EQ(d.GetSelectedIndex(), 14) << "from the first day it goes to today";
    d.year = 2023;
    d.SetSelectedIndex(20);
    EXPECT_EQ(d.GetSelectedIndex(), 20) << "the same month a year before is whole";
}

// The same wrap as for days, with the current month as the limit, and applied when the selected
// year is the current one.
TEST(SignInControls, MonthRuleKeepsToTheCurrentMonthInTheCurrentYear)
{
    DateFixture f;
    f.date.Create(40, 600, 41, &f.months, 1, "1", 2024);
    SignInMonthSource& m = f.date.MonthSource;
    m.year = 2024;
    m.selectedIndex = 1;
    m.SetSelectedIndex(2);
    EXPECT_EQ(m.GetSelectedIndex(), 2);
    m.SetSelectedIndex(3);
    EXPECT_EQ(m.GetSelectedIndex(), 0) << "April 2024 is after today";
    m.SetSelectedIndex(11);
    EXPECT_EQ(m.GetSelectedIndex(), 2) << "from January it goes to the current month";
    m.year = 2023;
    m.SetSelectedIndex(11);
    EXPECT_EQ(m.GetSelectedIndex(), 11);
    m.year = 2024;
    // With -1 there is no position to wrap from, so the index is taken as given, even for a month
    // after today's.
    m.selectedIndex = -1;
    m.SetSelectedIndex(11);
    EXPECT_EQ(m.GetSelectedIndex(), 11) << "no rule without a selection";
}

TEST(SignInControls, EditingReappliesTheRulesAndMovesTheMenus)
{
    DateFixture f;
    f.date.Create(40, 600, 41, &f.months, 29, "2", 2000);
    EXPECT_EQ(f.date.Day, 29) << "29 February 2000";
    f.date.Open();
    EXPECT_EQ(f.date.Editing, 1);
    EXPECT_EQ(f.date.MonthSource.GetSelectedIndex(), 1);
    EXPECT_EQ(f.date.DaySource.GetSelectedIndex(), 28);
    EXPECT_EQ(f.date.YearSource.GetSelectedIndex(), 2000 - 1899);
    // 2001 has no 29 February: the day wraps, the month stays.
    f.date.YearSource.SetSelectedIndex(2001 - 1899);
    // The source's selection did not change when the year moved. Update passes the new year on and
    // applies the day rule again: index 28 is past the 28 days of February 2001, so it wraps to 0.
    f.date.Update();
    EXPECT_EQ(f.date.DaySource.GetSelectedIndex(), 0);
    // One entry means that the menu whose selection was corrected is told, and the month menu,
    // which kept its position, is not.
    ASSERT_EQ(f.menuMoves.size(), 1u);
    EXPECT_EQ(f.menuMoves[0].first, "SignInStateDateDay");
    EXPECT_EQ(f.menuMoves[0].second, 0);
    f.date.Update();
    EXPECT_EQ(f.menuMoves.size(), 1u) << "nothing moved, nothing told";
    // Commit converts the positions back into a date: day index 0 + 1, month item "2", and 1899 +
    // 102 = 2001.
    f.date.Commit(true);
    EXPECT_EQ(f.date.Day, 1);
    EXPECT_EQ(f.date.Month, 2);
    EXPECT_EQ(f.date.Year, 2001);

    f.menuMoves.clear();
    f.date.Create(40, 600, 41, &f.months, 31, "12", 2023);
    EXPECT_EQ(f.date.Day, 31);
    f.date.Open();
    EXPECT_EQ(f.date.MonthSource.GetSelectedIndex(), 11);
    EXPECT_EQ(f.date.DaySource.GetSelectedIndex(), 30);
    // The player moves the year to 2024: December is after today's month.
    f.date.YearSource.SetSelectedIndex(2024 - 1899);
    // Index 11 lies past March, the limit for 2024, so the month wraps to January. Day index 30
    // still fits, since January has 31 days and is not today's month.
    f.date.Update();
    EXPECT_EQ(f.date.MonthSource.GetSelectedIndex(), 0);
    ASSERT_EQ(f.menuMoves.size(), 1u);
    EXPECT_EQ(f.menuMoves[0].first, "SignInStateDateMonth");
    EXPECT_EQ(f.menuMoves[0].second, 0);
    EXPECT_EQ(f.date.DaySource.GetSelectedIndex(), 30) << "31 January 2024 is before today";

    // Commit(false) ends the edit without reading the sources, which still hold January 2024 at
    // this point.
    f.date.Commit(false);
    EXPECT_EQ(f.date.Editing, 0);
    EXPECT_EQ(f.date.Month, 12) << "a cancel keeps the date";
    EXPECT_EQ(f.date.Year, 2023);
    // Opening again starts from the date, not from what the cancelled edit left.
    f.date.Open();
    EXPECT_EQ(f.date.MonthSource.GetSelectedIndex(), 11);
    f.date.YearSource.SetSelectedIndex(2024 - 1899);
    f.date.Update();
    f.date.DaySource.SetSelectedIndex(4);
    // The day chosen after the last Update is taken too, because Commit reads the sources at the
    // time of the call. It also rebuilds the display text checked below.
    f.date.Commit(true);
    EXPECT_EQ(f.date.Day, 5);
    EXPECT_EQ(f.date.Month, 1);
    EXPECT_EQ(f.date.Year, 2024);
    EXPECT_EQ(SignInNarrow(f.date.DisplayText.GetText()), "600:day=5,month=t9001,year=2024#");
}

TEST(SignInControls, MessageReadsItsLinesThroughThePath)
{
    Fixture f;
    FixedWideStringN<16> lines[4];
    for (uint32_t i = 0; i < 4; ++i)
        lines[i].AssignNarrow(("line " + std::to_string(i)).c_str());
    struct Book
    {
        FixedWideString* lines[4];
    } book{{&lines[0], &lines[1], &lines[2], &lines[3]}};
    const ViewModelPropertyRow rows[] = {
        {"Line", nullptr, 0,
         [](void* o, void* out, uint32_t i) {
             // Past the four lines the getter succeeds but yields null, so the control sees a
             // resolved path without a text.
             const FixedWideString* line = i < 4 ? static_cast<Book*>(o)->lines[i] : nullptr;
             std::memcpy(out, &line, sizeof line);
             return true;
         },
         100000, EBindingValueType::WideTextPointer, 2, "a line"},
    };
    const ViewModelTypeTable table = {"Book", sizeof(Book), "book", nullptr, 0, rows, 1, "Book", "book"};
    ASSERT_TRUE(RegisterViewModelType(f.manager, table, &book));

    SignInMessageViewModel m;
    m.Init(&f.services, "TofS");
    m.TextPath = "Book.Line";
    m.LineCount = 4;
    // Path indices start at 1 and the getter's at 0: Text(0) with FirstLine 0 asks for
    // Book.Line[1], which reaches the getter as 0.
    EXPECT_EQ(SignInNarrow(m.Text(0)->GetText()), "line 0");
    EXPECT_EQ(SignInNarrow(m.Text(2)->GetText()), "line 2");
    m.Scroll(false);
    EXPECT_EQ(SignInNarrow(m.Text(0)->GetText()), "line 1");
    ASSERT_NE(m.Text(3), nullptr);
    // FirstLine is 1 by now, so Text(3) reaches index 4, one past the array, and the null found
    // there turns into the empty text.
    EXPECT_EQ(m.Text(3)->GetLength(), 0u) << "past the lines: the empty text";
    m.TextPath = "Nothing.Here";
    // A path that resolves to nothing gives the empty text as well, so callers can use the result
    // without a null check.
    ASSERT_NE(m.Text(0), nullptr);
    EXPECT_EQ(m.Text(0)->GetLength(), 0u);
}

TEST(SignInControls, MessageScrollsWithinItsLines)
{
    Fixture f;
    SignInMessageViewModel m;
    m.Init(&f.services, "TofS");
    // With no lines the value is 0, which avoids a division by zero.
    EXPECT_EQ(m.ScrollValue(), 0.0f);
    m.LineCount = 10;
    m.FirstLine = 5;
    EXPECT_FLOAT_EQ(m.ScrollValue(), 0.5f);
    for (int i = 0; i < 8; ++i)
        m.Scroll(false);
    EXPECT_EQ(m.FirstLine, 9);
    EXPECT_EQ(m.ScrollDown, 1);
    EXPECT_EQ(m.ScrollUp, 0);
    for (int i = 0; i < 12; ++i)
        m.Scroll(true);
    EXPECT_EQ(m.FirstLine, 0);
    EXPECT_EQ(m.ScrollUp, 1);
    m.LineCount = 0;
    // With LineCount 0 the last line would be -1, and FirstLine must not follow it below 0.
    m.Scroll(false);
    EXPECT_EQ(m.FirstLine, 0) << "no lines, no scrolling";
    f.clock = 2500000;
    m.SetSelected(true);
    EXPECT_EQ(m.IsSelected, 1);
    EXPECT_FLOAT_EQ(m.SelectedSince, 2.5f);
}
} // namespace sign_in_controls_test
