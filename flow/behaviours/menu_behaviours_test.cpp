/*
 * Drives the menu states through a flow machine against a fake UI and checks the menus they leave
 * behind. A test enters one state with parameters, updates the machine until the state exits or is
 * shown to stay, and reads items, selection, focus and title from the fake's menus. The ring tests
 * load a small graph of three item states instead, because building and skipping depend on which
 * exit leads to which entry. The menu list tests feed controller actions between updates, so the
 * order of press, update and release is part of what they check.
 */
#include "flow/behaviours/menu_behaviours.h"

#include <gtest/gtest.h>

#include "flow/behaviours/flow_ui_fixture.h"

namespace
{
class MenuBehaviourTest : public FlowUITest
{
protected:
    // Indexing creates a menu that is not there yet, so a test that must prove a state made the
    // menu has to count it before calling this.
    std::vector<std::u16string>& Items(const char* menu) { return ui->menus[menu].items; }
};

// The large id is the highest 32-bit value, which would read as -1 if it were printed signed. Id 0
// has no text here and still gives a digit, not an empty item.
TEST_F(MenuBehaviourTest, AnItemTextIsItsLanguageTextOrTheIdInDecimal)
{
    ui->languageTexts[17] = u"Quick race";
    char16_t text[FlowMenus::kItemTextChars];
    FlowMenus::BuildItemText(17, text);
    EXPECT_EQ(std::u16string(text), u"Quick race");
    FlowMenus::BuildItemText(4294967295u, text);
    EXPECT_EQ(std::u16string(text), u"4294967295");
    FlowMenus::BuildItemText(0, text);
    EXPECT_EQ(std::u16string(text), u"0");
}

// Items are compared by their text, not by id. Ids 1 and 2 both read "Race", so the second is
// dropped; 4 is hidden while the flag is 0; 5 has no language text and appears as its number.
TEST_F(MenuBehaviourTest, AddMenuAddsVisibleItemsOnceByText)
{
    Thing thing{0, 0, ""};
    RegisterThing(thing);
    ui->languageTexts[1] = u"Race";
    ui->languageTexts[2] = u"Race"; // a second id with the same text
    ui->languageTexts[3] = u"Pursuit";
    ui->menus["Main"] = {};
    // The 5 after the item list is its value type, kIntegerList; the next test shows what another
    // type does.
    Enter("HSB_ADD_MENU",
          {{"MenuName", {"Main"}},
           {"MenuItem", {"1", "2", "3", "4", "5"}, 5},
           {"Visibility", {"", "", "", "Thing.Flag", "Not.A.Thing"}}});
    EXPECT_NE(UpdatesToExit(2), 0u);
    EXPECT_EQ(Items("Main"), (std::vector<std::u16string>{u"Race", u"Pursuit", u"5"}))
        << "a false visibility skips, an unreadable one shows";
    EXPECT_FALSE(ui->menus["Main"].hasTitle);

    thing.flag = 1;
    // The visibility list is shorter than the item list here. Item 4 is now visible and goes to
    // the end, while item 3 has no visibility entry but is already in the menu as "Pursuit", so
    // the earlier three items keep their places.
    Enter("HSB_ADD_MENU", {{"MenuName", {"Main"}}, {"MenuItem", {"4", "3"}, 5}, {"Visibility", {"Thing.Flag"}}});
    EXPECT_NE(UpdatesToExit(2), 0u);
    EXPECT_EQ(Items("Main"), (std::vector<std::u16string>{u"Race", u"Pursuit", u"5", u"4"}));
}

// A list whose type is not kIntegerList adds no items, yet the title is still applied. The count
// comes before the first access to the menu, since that access would create it.
TEST_F(MenuBehaviourTest, AddMenuWithItemsOfAnotherTypeOnlySetsTheTitle)
{
    Enter("HSB_ADD_MENU", {{"MenuTitle", {"77"}}, {"MenuItem", {"1", "2"}, 1}});
    EXPECT_NE(UpdatesToExit(2), 0u);
    ASSERT_EQ(ui->menus.count("UIMenu"), 1u) << "the title makes the default menu";
    EXPECT_TRUE(ui->menus["UIMenu"].hasTitle);
    EXPECT_EQ(ui->menus["UIMenu"].title, 77u);
    EXPECT_TRUE(Items("UIMenu").empty());

    Enter("HSB_ADD_MENU", {{"MenuName", {""}}, {"MenuItem", {"9"}, 5}});
    EXPECT_NE(UpdatesToExit(2), 0u);
    EXPECT_EQ(Items("UIMenu"), std::vector<std::u16string>{u"9"}) << "an empty name is the default menu";
}

// A ring of three item states: each EXIT_NEXT enters the next through ENTER_NEXT and each
// EXIT_PREV the previous through ENTER_PREV; the middle one is active only while Thing.Flag is.
class MenuRingTest : public MenuBehaviourTest
{
protected:
    // Loads and starts the ring afresh. An ASSERT in here returns from this helper alone, so the
    // calling test still runs on after a failed load.
    void StartRing()
    {
        using namespace hsm_test;
        auto item = [](const char* id, const char* text, const char* active) {
            NodeSpec n{"HSB_ME_ITEM", id, 0, {}, {}, {{"Menu Text", {text}}, {"MenuName", {"Ring"}}}};
            // A null `active` leaves IsActive out of the node, so A has no test at all, while B
            // depends on the flag.
            if (active != nullptr)
                n.parameters.push_back({"IsActive", {active}});
            return n;
        };
        const char* ids[] = {"A", "B", "C"};
        ChildSpec children[3];
        // The modulo closes the ring: for A (0) the next is B (1) and the previous is (0 + 2) % 3
        // = C, and for C (2) the next is (2 + 1) % 3 = A.
        for (int i = 0; i < 3; ++i)
            children[i] = {ids[i],
                           {{"EXIT_NEXT", 1, "", {{"ENTER_NEXT", ids[(i + 1) % 3]}}},
                            {"EXIT_PREV", 1, "", {{"ENTER_PREV", ids[(i + 2) % 3]}}}}};
        std::vector<NodeSpec> nodes = {
            {"HSB_RUNCHILD", "ROOT", 0, {{"GO", 1, {{"", "A"}}}}, {children[0], children[1], children[2]}, {}},
            item("A", "1", nullptr), item("B", "2", "Thing.Flag"), item("C", "3", "")};
        machine = HierarchicalStateMachine();
        graph = std::make_unique<LoadedGraph>();
        ASSERT_TRUE(graph->Load(nodes, "ROOT", "HSB_RUNCHILD"));
        graph->Start(machine, owner.get());
    }
    // The state the machine is in hangs directly under the root, so this changes with each
    // transition and must be read again after an update.
    const HSMBehaviour* Current() const { return machine.GetRoot()->firstChild; }
    std::string CurrentName() const
    {
        char name[64] = {};
        if (Current() != nullptr)
            Current()->GetNodeName(name, sizeof name);
        return name;
    }
};

// The first lap adds the three items and the return to A marks the menu complete. From then on
// entering a state means selecting its item, and the selected index follows the order in which the
// items were added.
TEST_F(MenuRingTest, TheRingBuildsTheMenuThenSelectsAndSkipsInTheDirectionOfTravel)
{
    Thing thing{1, 0, ""};
    RegisterThing(thing);
    ui->menus["Ring"] = {};
    StartRing();
    Update(6);
    EXPECT_EQ(Items("Ring"), (std::vector<std::u16string>{u"1", u"2", u"3"}));
    EXPECT_TRUE(ui->menus["Ring"].complete) << "the chain came round to A";
    EXPECT_EQ(CurrentName(), "A");
    EXPECT_EQ(ui->menus["Ring"].selected, 0) << "A selects itself and stays";

    // B goes inactive; moving on from A passes B and stops at C.
    thing.flag = 0;
    HSMBehaviour* a = machine.GetRoot()->firstChild;
    // An active item picks no exit by itself, so the test puts the state into leaving and names
    // the exit by hand, as navigation would.
    a->runState = kHSMLeaving;
    a->exitId = hsm_test::Id("EXIT_NEXT");
    Update(4);
    EXPECT_EQ(CurrentName(), "C");
    EXPECT_EQ(ui->menus["Ring"].selected, 2);
    EXPECT_GE(ui->menus["Ring"].selectionResets, 1u);

    // And back from C: B is skipped backwards to A.
    HSMBehaviour* c = machine.GetRoot()->firstChild;
    // The current state is now C, a different object from the one moved before. Leaving by
    // EXIT_PREV enters B through ENTER_PREV, and B has to pass that direction on to reach A.
    c->runState = kHSMLeaving;
    c->exitId = hsm_test::Id("EXIT_PREV");
    Update(4);
    EXPECT_EQ(CurrentName(), "A");
    EXPECT_EQ(ui->menus["Ring"].selected, 0);
}

// An inactive item must carry on the way the ring was already moving; a fixed exit would bounce a
// backward move forward again. Entered by neither direction, it goes forward.
TEST_F(MenuBehaviourTest, AnInactiveItemTakesTheExitOfItsDirectionOfTravel)
{
    Thing thing{0, 0, ""};
    RegisterThing(thing);
    // A complete menu puts the item in its selecting phase; while the menu was still building the
    // state would add itself instead.
    ui->menus["UIMenu"].complete = true;
    struct Case
    {
        const char* entry;
        const char* exit;
    };
    for (const Case& c : {Case{"ENTER_PREV", "EXIT_PREV"}, Case{"ENTER_NEXT", "EXIT_NEXT"}, Case{"", "EXIT_NEXT"}})
    {
        Enter("HSB_ME_ITEM", {{"Menu Text", {"5"}}, {"IsActive", {"Thing.Flag"}}}, {"EXIT_NEXT", "EXIT_PREV"}, c.entry);
        EXPECT_NE(UpdatesToExit(2), 0u) << c.entry;
        EXPECT_EQ(RootExit(), Out(c.exit)) << c.entry;
    }
    // An active test that cannot be read leaves the item active: it selects itself and stays.
    ui->menus["UIMenu"].items = {u"5"};
    Enter("HSB_ME_ITEM", {{"Menu Text", {"5"}}, {"IsActive", {"Not.A.Thing"}}}, {"EXIT_NEXT", "EXIT_PREV"},
          "ENTER_PREV");
    EXPECT_EQ(UpdatesToExit(3), 0u);
    EXPECT_EQ(ui->menus["UIMenu"].selected, 0);

    // Without its menu an active item stays (nothing to select), an inactive one passes on.
    ui->menus.clear();
    Enter("HSB_ME_ITEM", {{"Menu Text", {"5"}}}, {"EXIT_NEXT", "EXIT_PREV"});
    EXPECT_EQ(UpdatesToExit(3), 0u);
    // Looking for the menu must not create it as a side effect.
    EXPECT_TRUE(ui->menus.empty());
    Enter("HSB_ME_ITEM", {{"Menu Text", {"5"}}, {"IsActive", {"Thing.Flag"}}}, {"EXIT_NEXT", "EXIT_PREV"}, "ENTER_PREV");
    EXPECT_NE(UpdatesToExit(2), 0u);
    EXPECT_EQ(RootExit(), Out("EXIT_PREV"));
}

// Clearing also resets the complete mark, without which item states entered later would try to
// select from an empty menu instead of filling it. B is not named and must keep its items, mark
// and title.
TEST_F(MenuBehaviourTest, MenuClearEmptiesTheNamedMenusAndTheDefaultTitle)
{
    for (const char* m : {"UIMenu", "A", "B"})
    {
        ui->menus[m].items = {u"x", u"y"};
        ui->menus[m].complete = true;
        ui->menus[m].hasTitle = true;
        ui->menus[m].title = 3;
    }
    Enter("HSB_ME_CLEAR", {{"MenuName", {"A", ""}}});
    EXPECT_NE(UpdatesToExit(2), 0u);
    for (const char* m : {"A", "UIMenu"})
    {
        EXPECT_TRUE(Items(m).empty()) << m;
        EXPECT_FALSE(ui->menus[m].complete) << m;
    }
    EXPECT_EQ(Items("B").size(), 2u);
    EXPECT_TRUE(ui->menus["B"].complete);
    EXPECT_TRUE(ui->menus["B"].hasTitle);
    EXPECT_FALSE(ui->menus["UIMenu"].hasTitle);

    ui->menus["UIMenu"].items = {u"z"};
    ui->menus["UIMenu"].complete = true;
    Enter("HSB_ME_CLEAR");
    EXPECT_NE(UpdatesToExit(2), 0u);
    EXPECT_TRUE(Items("UIMenu").empty());
    EXPECT_FALSE(ui->menus["UIMenu"].complete);
}

// Three menus of three items each, with the first focused at the start. The orientation decides
// which pair of directions changes the menu and which moves inside it.
class RunMenuListTest : public MenuBehaviourTest
{
protected:
    void StartThree(const char* horizontal, const char* slots = "4")
    {
        for (const char* m : {"M1", "M2", "M3"})
            ui->menus[m].items = {u"a", u"b", u"c"};
        Enter("HSB_RUNMENL", {{"HORIZONTAL", {horizontal}}, {"MENU_NAME", {"M1", "M2", "M3"}}, {"SLOT_COUNT", {slots}}},
              {"ACCEPT", "CANCEL"});
    }
    // Joins the names of the focused menus, so a comparison with one name also proves that no
    // second menu kept the focus: two would give "M1M2".
    std::string Focused()
    {
        std::string f;
        for (auto& [name, menu] : ui->menus)
            if (menu.focused)
                f += name;
        return f;
    }
    // One press of an action: down for an update, then released for one.
    void Tap(MenuAction action)
    {
        // A value of 2 is a new press and 1 a button still held. The update after the release is
        // needed too, since the state ignores further navigation until it has seen the buttons up.
        Press(action, 2);
        Update();
        ReleaseAll();
        Update();
    }
};

TEST_F(RunMenuListTest, MenusAreSetUpWithTheirEntriesAndTheFirstFocused)
{
    StartThree("false");
    Update();
    EXPECT_EQ(Focused(), "M1");
    for (const char* m : {"M1", "M2", "M3"})
        EXPECT_EQ(ui->menus[m].visibleEntries, 4u) << m;
    // The slot count is raised to at least one in the horizontal layout only; the vertical menus
    // below keep 0.
    StartThree("TRUE", "0");
    Update();
    EXPECT_EQ(ui->menus["M2"].visibleEntries, 1u) << "0 slots in a row is one";
    StartThree("false", "0");
    Update();
    EXPECT_EQ(ui->menus["M2"].visibleEntries, 0u);
}

TEST_F(RunMenuListTest, MenusWrapRoundInBothOrientations)
{
    StartThree("false");
    Update();
    Tap(kMenuLeft);
    EXPECT_EQ(Focused(), "M3") << "left of the first is the last";
    Tap(kMenuRight);
    EXPECT_EQ(Focused(), "M1") << "right of the last is the first";
    Tap(kMenuRight);
    Tap(kMenuRight);
    EXPECT_EQ(Focused(), "M3");
    // Menu M3 starts at item 0, so one step up wraps to index 2 and one step down returns to 0.
    Tap(kMenuUp);
    EXPECT_EQ(ui->menus["M3"].highlighted, 2) << "up from the first item wraps to the last";
    Tap(kMenuDown);
    EXPECT_EQ(ui->menus["M3"].highlighted, 0);

    StartThree("true");
    Update();
    Tap(kMenuUp);
    EXPECT_EQ(Focused(), "M3") << "horizontal: up moves between menus";
    Tap(kMenuRight);
    EXPECT_EQ(ui->menus["M3"].highlighted, 1) << "and right between items";
    Tap(kMenuDown);
    EXPECT_EQ(Focused(), "M1");
}

// Even a held value moves the highlight once; five updates with the button down still give one
// step, from 0 to 1. The update between release and second press lets the state see the button up.
TEST_F(RunMenuListTest, ANavigationWaitsForTheReleaseBeforeTheNextOne)
{
    StartThree("false");
    Update();
    Press(kMenuDown, 1);
    Update(5);
    EXPECT_EQ(ui->menus["M1"].highlighted, 1) << "held: one step, then the wait for its release";
    ReleaseAll();
    Update();
    Press(kMenuDown, 1);
    Update();
    EXPECT_EQ(ui->menus["M1"].highlighted, 2);
}

TEST_F(RunMenuListTest, AcceptWaitsForANewPressAndABlockedItemDoesNotAccept)
{
    // Pressed before the state is entered, so its first update already finds Accept down.
    Press(kMenuAccept, 2);
    StartThree("false");
    Update(3);
    EXPECT_FALSE(Finished()) << "the press that led here is ignored";
    Press(kMenuAccept, 1);
    Update(3);
    EXPECT_FALSE(Finished()) << "held is no new press";
    ReleaseAll();
    Update();
    // Blocked holds item indices, and 0 is the highlighted item. After the tap down the highlight
    // is on 1, which is free, so the same press then accepts.
    ui->menus["M1"].blocked = {0};
    Press(kMenuAccept, 2);
    Update(2);
    EXPECT_FALSE(Finished()) << "a blocked item does not accept";
    ReleaseAll();
    Tap(kMenuDown);
    Press(kMenuAccept, 2);
    Update(2);
    EXPECT_TRUE(Finished());
    EXPECT_EQ(RootExit(), Out("ACCEPT"));

    ReleaseAll();
    StartThree("false");
    Update();
    // With all three items blocked the result does not depend on the highlight. Both buttons go
    // down in the same update, so a refused accept must still let the cancel be read.
    ui->menus["M1"].blocked = {0, 1, 2};
    Press(kMenuAccept, 2);
    Press(kMenuCancel, 2);
    Update(2);
    EXPECT_TRUE(Finished());
    EXPECT_EQ(RootExit(), Out("CANCEL")) << "a blocked accept leaves the cancel";
}
} // namespace
