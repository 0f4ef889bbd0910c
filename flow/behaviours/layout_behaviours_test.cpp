/*
 * Drives the layout states poll by poll through the state machine, with a fake UI and a fake game
 * standing behind the link functions. A test enters a state by its type name and parameters, steps
 * it with Update, and then either leaves it or lets it exit by itself. What the states did is read
 * back from the fake's instances and from the game's ordered call log. Unless readyAtOnce or
 * hideAtOnce is set, a test plays the layout manager itself by setting an instance's ready and
 * hidden flags, which is how the waiting polls are pinned down.
 */
#include "flow/behaviours/layout_behaviours.h"

#include <gtest/gtest.h>

#include "flow/behaviours/flow_ui_fixture.h"

namespace
{
class LayoutBehaviourTest : public FlowUITest
{
protected:
    // The log entries read "show(layout,binding index)" and keep their call order, so comparing
    // the whole list checks sequence, repeats and absence together.
    std::vector<std::string> Shows() const { return game->CallsStartingWith("show("); }
};

TEST_F(LayoutBehaviourTest, TheRunLayoutFamilyRunsWithItsModeOriginIndexAndPriority)
{
    struct Case
    {
        const char* type;
        std::vector<hsm_test::ParameterSpec> parameters;
        uint32_t bindingIndex;
        const char* mode;
        const char* origin;
        uint32_t priority;
    };
    // RUN_HIGHEST counts only when it spells "true" in whatever letter case: "TrUe" gives priority
    // 39, while "yes" gives 0, the same as leaving it out. The world layout is the one type here
    // that takes its binding index and origin from parameters.
    const Case cases[] = {
        {"HSB_RNLAYOUT", {{"LAYOUT", {"4711"}}}, 0, "", "", 0},
        {"HSB_RNLAYOUT", {{"LAYOUT", {"4711"}}, {"RUN_HIGHEST", {"TrUe"}}}, 0, "", "", 39},
        {"HSB_RNLAYOUT", {{"LAYOUT", {"4711"}}, {"RUN_HIGHEST", {"yes"}}}, 0, "", "", 0},
        {"HSB_RBLAYOUT", {{"LAYOUT", {"4711"}}, {"RUN_HIGHEST", {"true"}}}, 0, "BILLBOARD", "", 39},
        {"HSB_RILAYOUT",
         {{"LAYOUT", {"4711"}}, {"BindingIndx", {"3"}}, {"Origin", {"Players.GetCompetitor[3].GetPosition"}}},
         3,
         "WORLD",
         "Players.GetCompetitor[3].GetPosition",
         0},
        {"HSB_RLAYOUTM", {{"LAYOUT", {"4711"}}, {"MENUNAME", {"Side"}}, {"MENUENTRIES", {"5"}}}, 0, "", "", 0},
    };
    for (const Case& c : cases)
    {
        // Emptied for each case, so that instances[0] below is the layout this case ran and the
        // size check catches a second run.
        ui->instances.clear();
        Enter(c.type, c.parameters);
        Update();
        ASSERT_EQ(ui->instances.size(), 1u) << c.type;
        const FakeFlowUI::Instance& i = ui->instances[0];
        EXPECT_EQ(i.layoutId, 4711u) << c.type;
        EXPECT_EQ(i.bindingIndex, c.bindingIndex) << c.type;
        EXPECT_EQ(i.mode, c.mode) << c.type;
        EXPECT_EQ(i.origin, c.origin) << c.type;
        EXPECT_EQ(i.flag, 1u) << c.type;
        EXPECT_EQ(i.priority, c.priority) << c.type;
    }
}

TEST_F(LayoutBehaviourTest, ARunLayoutEntersWhenReadyAndFinishesOnlyOnceItsHidingHasFinished)
{
    Enter("HSB_RNLAYOUT", {{"LAYOUT", {"12"}}});
    Update(3);
    EXPECT_EQ(Phase(), uint32_t(kHSMEntering)) << "the layout is still loading";
    ui->instances[0].ready = true;
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMUpdating));
    EXPECT_TRUE(ui->instances[0].visible);

    // Leaving takes several polls. The first two each send a hide request, and later ones only
    // watch for the hidden flag, so the count stays at 2 however long the hiding lasts. The
    // instance must not be released before that flag is set.
    Leave();
    Update();
    EXPECT_FALSE(ui->instances[0].visible) << "the first leaving poll hides";
    EXPECT_EQ(game->Count("hide(12,0)"), 1u);
    Update();
    EXPECT_EQ(game->Count("hide(12,0)"), 2u) << "the next asks again";
    Update(3);
    EXPECT_EQ(Phase(), uint32_t(kHSMLeaving)) << "waits for the hiding to finish";
    EXPECT_EQ(game->Count("hide(12,0)"), 2u);
    EXPECT_FALSE(ui->instances[0].released);
    ui->instances[0].hidden = true;
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_TRUE(ui->instances[0].released);
}

TEST_F(LayoutBehaviourTest, ARunLayoutWithoutAnInstanceEntersAtOnceAndAGoneInstanceCountsAsHidden)
{
    // A run that yields handle 0 leaves no instance to wait for, so neither entering nor leaving
    // may block on a ready or hidden flag that would never come.
    GetFlowUILinks().runLayout = [](uint32_t, uint32_t, const char*, const char*, uint32_t, uint32_t) { return 0u; };
    Enter("HSB_RNLAYOUT", {{"LAYOUT", {"12"}}});
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMUpdating));
    Leave();
    Update(3);
    EXPECT_TRUE(Finished()) << "nothing is left to hide";

    // The old fake is destroyed before its successor is built. Assigning directly would construct
    // the new one first and destroy the old one afterwards. The second half needs a working
    // runLayout again in place of the one that returned 0.
    ui.reset();
    ui = std::make_unique<FakeFlowUI>(*game);
    ui->readyAtOnce = true;
    Enter("HSB_RBLAYOUT", {{"LAYOUT", {"13"}}});
    Update();
    Leave();
    Update(2);
    EXPECT_EQ(Phase(), uint32_t(kHSMLeaving));
    // The hidden flag stays unset here, so the finish on the next poll can only come from the
    // instance being gone.
    ui->instances[0].released = true; // the layout manager dropped it
    Update();
    EXPECT_TRUE(Finished());
}

TEST_F(LayoutBehaviourTest, AMenuLayoutSetsItsMenusVisibleEntriesAndGivesTheCapacityBack)
{
    ui->readyAtOnce = true;
    ui->hideAtOnce = true;
    Enter("HSB_RLAYOUTM", {{"LAYOUT", {"12"}}, {"MENUNAME", {"Side"}}, {"MENUENTRIES", {"5"}}});
    Update();
    ASSERT_EQ(ui->menus.count("Side"), 1u) << "the menu is made when missing";
    EXPECT_EQ(ui->menus["Side"].visibleEntries, 5u);
    Leave();
    Update(3);
    EXPECT_TRUE(Finished());
    // What comes back on finishing is the fixed capacity kMenuCapacity, not a count remembered
    // from before the state set 5.
    EXPECT_EQ(ui->menus["Side"].visibleEntries, 231u);
    EXPECT_TRUE(ui->instances[0].released);

    Enter("HSB_RLAYOUTM", {{"LAYOUT", {"12"}}, {"MENUENTRIES", {"3"}}});
    Update();
    EXPECT_EQ(ui->menus["UIMenu"].visibleEntries, 3u) << "no name: the default menu";
}

TEST_F(LayoutBehaviourTest, ASequenceShowsTheFirstForItsLifetimeThenTheSecondUntilAccept)
{
    ui->readyAtOnce = true;
    ui->hideAtOnce = true;
    // The parameter lists are matched by position: layout 100 gets the 2 second lifetime, and
    // layout 200 gets lifetime 0 with the exit control MENU_ACCEPT.
    Enter("HSB_RNLAYSEQ",
          {{"LAYOUTS", {"100", "200"}}, {"LIFETIMES", {"2", "0"}}, {"EXITCTRLS", {"", "MENU_ACCEPT"}},
           {"ITERBINDING", {""}}});
    Update(2);
    ASSERT_EQ(ui->instances.size(), 2u) << "both slots start at once";
    EXPECT_EQ(ui->instances[0].layoutId, 100u);
    EXPECT_EQ(ui->instances[1].layoutId, 200u);
    EXPECT_EQ(ui->instances[0].bindingIndex, 1u) << "the iteration + 1";
    EXPECT_TRUE(ui->instances[0].visible);
    EXPECT_FALSE(ui->instances[1].visible) << "the second loads hidden";

    Update(100); // 102 steps of 1/60 s: not yet two seconds
    EXPECT_TRUE(ui->instances[0].visible);
    EXPECT_FALSE(ui->instances[1].visible);
    // Now 132 steps have run, or 2.2 seconds. That is past the 2 second lifetime and leaves some
    // polls for hiding the first layout, releasing it and showing the second.
    Update(30);
    EXPECT_FALSE(ui->instances[0].visible);
    EXPECT_TRUE(ui->instances[1].visible);
    EXPECT_TRUE(ui->instances[0].released) << "the hidden first layout is released";

    Update(300);
    EXPECT_FALSE(Finished()) << "the second waits for Accept, however long";
    // The second argument is the button state: 1 is held and 2 is newly pressed. Only the press
    // ends the layout, so a button still held from an earlier screen does not skip it.
    Press(kMenuAccept, 1);
    Update();
    EXPECT_FALSE(Finished()) << "held is not pressed";
    Press(kMenuAccept, 2);
    Update(3);
    EXPECT_TRUE(Finished());
    EXPECT_EQ(RootExit(), Out("EXIT"));
    EXPECT_TRUE(ui->instances[1].released);
}

TEST_F(LayoutBehaviourTest, AnAcceptWhileTheNextLayoutStillLoadsHandsOverOnceItIsReady)
{
    ui->hideAtOnce = true;
    Enter("HSB_RNLAYSEQ",
          {{"LAYOUTS", {"100", "200"}}, {"LIFETIMES", {"0", "0"}}, {"EXITCTRLS", {"MENU_ACCEPT", ""}},
           {"ITERBINDING", {""}}});
    Update(2);
    // Only the first slot becomes ready. The second stays loading, so the accept below arrives
    // when there is nothing to hand over to.
    ui->instances[0].ready = true;
    Update();
    ASSERT_TRUE(ui->instances[0].visible);
    Press(kMenuAccept, 2);
    Update();
    // The button is let go after a single poll, so the later handover must rest on a remembered
    // accept and not on the button's current state.
    ReleaseAll();
    Update(3);
    EXPECT_TRUE(ui->instances[0].visible) << "the second is not ready yet";
    EXPECT_FALSE(game->Called("show(200,1)"));
    ui->instances[1].ready = true;
    Update(2);
    EXPECT_FALSE(ui->instances[0].visible) << "the accept was kept";
    EXPECT_TRUE(game->Called("show(200,1)"));
}

TEST_F(LayoutBehaviourTest, ASequenceRepeatsPerBoundIterationWithTheNextLayoutAlwaysLoadingHidden)
{
    // The bound number is 2, so the two layouts are walked twice. The binding index is the
    // iteration + 1, giving 1 for the first round and 2 for the second.
    Thing thing{0, 2, ""};
    RegisterThing(thing);
    ui->readyAtOnce = true;
    ui->hideAtOnce = true;
    Enter("HSB_RNLAYSEQ",
          {{"LAYOUTS", {"100", "200"}}, {"LIFETIMES", {"0", "0"}}, {"EXITCTRLS", {"", ""}},
           {"ITERBINDING", {"Thing.Number"}}});
    EXPECT_NE(UpdatesToExit(40), 0u);
    EXPECT_EQ(RootExit(), Out("EXIT"));
    EXPECT_EQ(Shows(), (std::vector<std::string>{"show(100,1)", "show(200,1)", "show(100,2)", "show(200,2)"}));
    // Every layout was run (hidden) before the one ahead of it was shown.
    const std::vector<std::string> calls = game->calls;
    // The very first layout, 100 with index 1, is left out because no other layout is on screen
    // while it loads.
    for (const char* next : {"runLayout(200,1)", "runLayout(100,2)", "runLayout(200,2)"})
    {
        const auto run = std::find(calls.begin(), calls.end(), next);
        ASSERT_NE(run, calls.end()) << next;
        // "runLayout(" is ten characters long, so "runLayout(200,1)" leaves "200,1)" and the entry
        // looked up is "show(200,1)". Each layout's own run is thus compared with its own showing.
        const std::string shown = std::string("show(") + std::string(next).substr(10);
        const auto show = std::find(calls.begin(), calls.end(), shown);
        ASSERT_NE(show, calls.end()) << shown;
        EXPECT_LT(run, show) << next;
    }
    EXPECT_TRUE(ui->LiveHandles().empty()) << "every layout is released by the end";
}

TEST_F(LayoutBehaviourTest, ASequenceOfOneLayoutShowsItAndLeaves)
{
    ui->readyAtOnce = true;
    ui->hideAtOnce = true;
    Enter("HSB_RNLAYSEQ", {{"LAYOUTS", {"100"}}, {"LIFETIMES", {"0"}}, {"EXITCTRLS", {""}}, {"ITERBINDING", {""}}});
    EXPECT_NE(UpdatesToExit(10), 0u);
    EXPECT_EQ(Shows(), std::vector<std::string>{"show(100,1)"});
    // With one layout and one iteration the second slot has nothing to load, so it must stay empty
    // instead of running layout 100 again.
    EXPECT_EQ(ui->instances.size(), 1u);

    ui->instances.clear();
    Enter("HSB_RNLAYSEQ", {{"LAYOUTS", {}}, {"LIFETIMES", {}}, {"EXITCTRLS", {}}, {"ITERBINDING", {""}}});
    EXPECT_NE(UpdatesToExit(3), 0u) << "nothing to show";
    EXPECT_TRUE(ui->instances.empty());
}

TEST_F(LayoutBehaviourTest, ASequenceUsesOnlyAsManyLayoutsAsEveryListHolds)
{
    ui->readyAtOnce = true;
    ui->hideAtOnce = true;
    // LIFETIMES is the shortest list with two entries, so layout 300 is never reached although the
    // other two lists cover it.
    Enter("HSB_RNLAYSEQ",
          {{"LAYOUTS", {"100", "200", "300"}}, {"LIFETIMES", {"0", "0"}}, {"EXITCTRLS", {"", "", ""}},
           {"ITERBINDING", {""}}});
    EXPECT_NE(UpdatesToExit(20), 0u);
    EXPECT_EQ(Shows(), (std::vector<std::string>{"show(100,1)", "show(200,1)"}));
}

TEST_F(LayoutBehaviourTest, ASequenceEndedFromOutsideReleasesWhatItStillHolds)
{
    ui->readyAtOnce = true;
    Enter("HSB_RNLAYSEQ",
          {{"LAYOUTS", {"100", "200"}}, {"LIFETIMES", {"5", "5"}}, {"EXITCTRLS", {"", ""}}, {"ITERBINDING", {""}}});
    // Three polls are 0.05 seconds, far short of the 5 second lifetimes, so both slots still hold
    // a layout when the state is left.
    Update(3);
    ui->instances[0].hidden = ui->instances[1].hidden = false;
    Leave();
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMLeaving)) << "the first leaving poll waits";
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMLeaving)) << "the layouts have not hidden";
    ui->instances[0].hidden = ui->instances[1].hidden = true;
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_TRUE(ui->LiveHandles().empty());
}

TEST_F(LayoutBehaviourTest, HideLayoutHidesARunningLayoutForTheLengthOfTheState)
{
    // The instance is put in directly, as if another state had started it: this state changes the
    // visibility of a layout it does not run or own.
    ui->instances.push_back({});
    ui->instances[0].layoutId = 55;
    Enter("HSB_HDLAYOUT", {{"LAYOUT", {"55"}}});
    Update();
    EXPECT_FALSE(ui->instances[0].visible);
    Leave();
    // IsFinished tests pollCounter++ > 0, so the first leaving poll sees 0 and waits, and the
    // second sees 1 and finishes.
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMLeaving)) << "finishes from its second poll";
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_TRUE(ui->instances[0].visible);

    Enter("HSB_HDLAYOUT", {{"LAYOUT", {"56"}}});
    Update();
    Leave();
    Update(2);
    EXPECT_TRUE(Finished());
    // The two entries are the hide and the show of layout 55 from above. Layout 56 has no running
    // instance and adds none, neither on entry nor on finish.
    EXPECT_EQ(ui->visibilityById.size(), 2u) << "a layout that does not run is left alone";
}

TEST_F(LayoutBehaviourTest, ToggleLoadingScreenRaisesOrWithdrawsReasonFive)
{
    Enter("HSB_TOG_LS", {{"SHOW", {"True"}}});
    EXPECT_NE(UpdatesToExit(4), 0u);
    EXPECT_EQ(game->loadingMask, 1u << 5);
    EXPECT_TRUE(game->Called("showRandomLoadingScreen(5)"));
    // Another reason is raised beside reason 5, making the mask 8 + 32 = 40. Withdrawing must
    // clear bit 5 alone and leave 8, so that other reason keeps its loading screen.
    game->loadingMask |= 1u << 3;
    Enter("HSB_TOG_LS", {{"SHOW", {"no"}}});
    EXPECT_NE(UpdatesToExit(4), 0u);
    EXPECT_EQ(game->loadingMask, 1u << 3);
    EXPECT_TRUE(game->Called("withdrawLoadingScreen(5)"));
}

TEST_F(LayoutBehaviourTest, CompetitorLayoutsFollowEveryCompetitorNearestFirst)
{
    ui->loadedGroupValid = true;
    ui->loadedCompetitorLayout = 900;
    ui->camera[0] = 10.0f;
    ui->camera[1] = 500.0f; // height does not count
    ui->camera[2] = -4.0f;
    // Competitor k at x offsets that make the order 3, 0, 6, 1 among the active; 2, 4, 5, 7 off.
    const float offsets[8][3] = {{3, 0, 0}, {0, 0, 9}, {1, 0, 1}, {0, -900, 1}, {0, 0, 0}, {2, 0, 2}, {-5, 0, 4}, {0, 0, 0}};
    const bool active[8] = {true, true, false, true, false, false, true, false};
    // Horizontal distances of the active ones are 1 for competitor 3, 3 for 0, about 6.4 for 6
    // (offsets -5 and 4) and 9 for 1. Competitors 4 and 7 stand at distance 0 but are inactive, so
    // they must still sort behind all four.
    for (int c = 0; c < 8; ++c)
    {
        ui->competitors[c].active = active[c];
        ui->competitors[c].position[0] = ui->camera[0] + offsets[c][0];
        // The height is not taken relative to the camera at 500. Competitor 3 is 1400 below it, so
        // it would come last among the active ones if height counted.
        ui->competitors[c].position[1] = offsets[c][1];
        ui->competitors[c].position[2] = ui->camera[2] + offsets[c][2];
    }
    Enter("HSB_ACLAY");
    Update();
    ASSERT_EQ(ui->instances.size(), 8u);
    // Bindings and origin names count competitors from 1, while the fake's arrays count from 0:
    // instances[3] carries index 4 and belongs to competitors[3].
    for (uint32_t k = 1; k <= 8; ++k)
    {
        const FakeFlowUI::Instance& i = ui->instances[k - 1];
        EXPECT_EQ(i.layoutId, 900u);
        EXPECT_EQ(i.bindingIndex, k);
        EXPECT_EQ(i.mode, "WORLD");
        EXPECT_EQ(i.origin, "Players.GetCompetitor[" + std::to_string(k) + "].GetPosition");
        EXPECT_EQ(i.priority, 0u);
    }
    EXPECT_EQ(ui->instances[3].drawOrder, 0);
    EXPECT_EQ(ui->instances[0].drawOrder, 1);
    EXPECT_EQ(ui->instances[6].drawOrder, 2);
    EXPECT_EQ(ui->instances[1].drawOrder, 3);
    for (int c : {2, 4, 5, 7})
        EXPECT_GE(ui->instances[c].drawOrder, 4) << c;

    // Competitor 2 comes on nearest of all: the next poll puts it first.
    ui->competitors[2].active = true;
    ui->competitors[2].position[0] = ui->camera[0];
    ui->competitors[2].position[2] = ui->camera[2];
    Update();
    EXPECT_EQ(ui->instances[2].drawOrder, 0);
    EXPECT_EQ(ui->instances[3].drawOrder, 1);

    // A changed layout id takes two polls: one releases all eight old instances and the next runs
    // the new ones. Released instances stay in the fake's list, so the new ones start at index 8,
    // and a total still at 16 after another poll shows they are not run again.
    ui->loadedCompetitorLayout = 901;
    Update();
    EXPECT_TRUE(ui->LiveHandles().empty()) << "all eight go in one poll";
    EXPECT_EQ(ui->instances.size(), 8u);
    Update();
    EXPECT_EQ(ui->LiveHandles().size(), 8u) << "and the new ones come in the next";
    EXPECT_EQ(ui->instances[8].layoutId, 901u);
    Update();
    EXPECT_EQ(ui->instances.size(), 16u) << "the new id is the current one";

    Leave();
    Update(2);
    EXPECT_TRUE(Finished());
    EXPECT_TRUE(ui->LiveHandles().empty());
}

TEST_F(LayoutBehaviourTest, LayoutGroupIsChosenForTheStateAndGivenBack)
{
    ui->hudGroup = 3;
    Enter("SET_LAY_GRP", {{"LAYOUTGRP", {"8"}}});
    Update();
    EXPECT_EQ(ui->hudGroup, 8u);
    EXPECT_EQ(ui->groupChangeMarks, 1u);
    Leave();
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(ui->hudGroup, 3u);
    // Both the change to 8 on entry and the return to 3 on finishing are marked as group changes.
    EXPECT_EQ(ui->groupChangeMarks, 2u);
}

TEST_F(LayoutBehaviourTest, LayoutSetIsForcedAndRestoredAsItsFlagsSay)
{
    struct Case
    {
        std::vector<hsm_test::ParameterSpec> flags;
        uint32_t setsWhileRunning; // over three polls
        uint32_t afterwards;
    };
    // FORCE_SET sets the layout set on entry and again on each of the three polls, hence 4;
    // otherwise it is set once. The old set 6 comes back unless RESTORE_OLD is given as false, so
    // leaving the flag out means restoring.
    const Case cases[] = {
        {{}, 1, 6},
        {{{"RESTORE_OLD", {"true"}}}, 1, 6},
        {{{"RESTORE_OLD", {"false"}}}, 1, 9},
        {{{"FORCE_SET", {"TRUE"}}}, 4, 6},
        {{{"FORCE_SET", {"false"}}, {"RESTORE_OLD", {"TRUE"}}}, 1, 6},
    };
    for (const Case& c : cases)
    {
        // The log is cleared so that the count of sets belongs to this case alone, since every
        // case chooses the same set 9.
        game->calls.clear();
        ui->hudSet = 6;
        std::vector<hsm_test::ParameterSpec> parameters = c.flags;
        parameters.push_back({"LAYOUTSET", {"9"}});
        Enter("SET_LAY_SET", parameters);
        Update(3);
        EXPECT_EQ(ui->hudSet, 9u);
        EXPECT_EQ(game->Count("setHudLayoutSet(9)"), c.setsWhileRunning);
        Leave();
        Update();
        EXPECT_TRUE(Finished());
        EXPECT_EQ(ui->hudSet, c.afterwards);
    }
}

TEST_F(LayoutBehaviourTest, ReportLayoutsKeepsTheModesGroupAndShowsItsLayoutsOnlyWithoutALoadingScreen)
{
    // The mode's group and set differ from the HUD's current 1 and 1, so the first poll has to
    // change both and mark the group change once.
    ui->modeHudGroup = 4;
    ui->activeLayoutSet = 2;
    ui->hudGroup = 1;
    ui->hudSet = 1;
    ui->loadedGroupValid = true;
    ui->loadedGroupLayouts = {31, 32};
    Enter("RPT_LAYOUTS");
    Update();
    EXPECT_EQ(ui->hudGroup, 4u);
    EXPECT_EQ(ui->hudSet, 2u);
    EXPECT_EQ(ui->groupChangeMarks, 1u);
    Update();
    EXPECT_EQ(ui->groupChangeMarks, 1u) << "an unchanged group is not marked again";
    EXPECT_EQ(ui->visibilityById.back(), (std::pair<uint32_t, bool>{32, true}));
    // Reason 7 is neither raised nor withdrawn by this state; a loading screen up for another
    // reason is enough to hide every layout of the group.
    game->loadingMask = 1u << 7;
    ui->visibilityById.clear();
    Update();
    EXPECT_EQ(ui->visibilityById,
              (std::vector<std::pair<uint32_t, bool>>{{31, false}, {32, false}}));
    // Without a valid loaded group the state makes no visibility calls at all, not even to hide,
    // although the loading screen is still up.
    ui->loadedGroupValid = false;
    ui->visibilityById.clear();
    Update();
    EXPECT_TRUE(ui->visibilityById.empty());
    // Without the list's link there are no layouts to show.
    GetFlowUILinks().getLoadedGroupLayouts = nullptr;
    game->loadingMask = 0;
    Update();
    EXPECT_TRUE(ui->visibilityById.empty());
}
} // namespace
