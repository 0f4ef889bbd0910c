/*
 * Runs each page-runner state through the flow fixture and checks its exit, the calls it made and
 * the values left in the fake game and UI. A test enters a state by name with its parameters,
 * steps it with Update or UpdatesToExit, and changes the fakes between steps to play the part of
 * the page runner. Waiting is tested by changing one condition at a time and checking that the
 * state has not finished too early.
 */
#include "flow/behaviours/page_context_behaviours.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "flow/behaviours/flow_ui_fixture.h"

namespace
{
// The override table is a single static object that outlives each test, so it is cleared on both
// sides to keep one test's start pages out of the next.
class PageContextTest : public FlowUITest
{
protected:
    void SetUp() override
    {
        FlowUITest::SetUp();
        FlowPages::GetPageStartOverrides().Clear();
    }
    void TearDown() override
    {
        FlowPages::GetPageStartOverrides().Clear();
        FlowUITest::TearDown();
    }
    // Closing is played by hand: the state's closeContext call is only recorded, and the context
    // stays in the list until this removes it. A name that is not listed changes nothing.
    void CloseOpened(const char* context)
    {
        auto& open = game->openContexts;
        open.erase(std::remove(open.begin(), open.end(), std::string(context)), open.end());
    }
};

TEST_F(PageContextTest, RunContextLeavesByThePagesExitOnceItIsClosedAndTheDisplaySettled)
{
    Enter("RUNPRCONTEXT", {{"CONTEXT_NAME", {"Shop"}}, {"DEF_PG_NAME", {"Front"}}, {"SUSPEND", {"false"}}},
          {"BUY", "EXIT"});
    // Removed before the first Update, so the state's open request reaches nothing and it has to
    // wait in its entering phase until the context is pushed below.
    GetFlowGameLinks().openContext = nullptr; // the page runner opens it later
    Update(2);
    EXPECT_EQ(Phase(), uint32_t(kHSMEntering)) << "no context yet";
    game->openContexts.push_back("Shop");
    Update(3);
    EXPECT_EQ(Phase(), uint32_t(kHSMUpdating));
    ui->contextExits["Shop"] = hsm_test::Id("BUY");
    // Any value but 2 counts as unsettled, which lets the test hold the state back after the
    // context itself has closed.
    ui->displayState = 1;
    Update();
    EXPECT_EQ(ui->contextExits["Shop"], 0u) << "taken and cleared";
    EXPECT_EQ(game->Count("closeContext(Shop)"), 1u);
    Update(3);
    EXPECT_FALSE(Finished()) << "still open";
    CloseOpened("Shop");
    Update(2);
    EXPECT_FALSE(Finished()) << "the display has not settled";
    ui->displayState = 2;
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(RootExit(), Out("BUY"));
    EXPECT_EQ(game->Count("closeContext(Shop)"), 1u) << "closed once";
}

TEST_F(PageContextTest, RunContextOpensTheOverridePageAndLeavesWhenThePageClosesItsContext)
{
    ASSERT_TRUE(FlowPages::GetPageStartOverrides().Set("Shop", "Sale"));
    // Group 5 is what the state should save on entry. The later change to 9 makes the restore
    // visible.
    ui->hudGroup = 5;
    Enter("RUNPRCONTEXT",
          {{"CONTEXT_NAME", {"Shop"}}, {"DEF_PG_NAME", {"Front"}}, {"SUSPEND", {"no"}}, {"RESTOREGRP", {"TRUE"}}});
    Update();
    EXPECT_TRUE(game->Called("openContext(Shop,Sale)"));
    ui->hudGroup = 9;
    CloseOpened("Shop"); // the page closed its own context
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(RootExit(), Out("EXIT"));
    EXPECT_FALSE(game->Called("closeContext(Shop)")) << "nothing left to close";
    EXPECT_EQ(ui->hudGroup, 5u) << "the saved group is back";
    EXPECT_EQ(ui->groupChangeMarks, 1u);
}

TEST_F(PageContextTest, ASuspendedContextIsStillWaitedForUntilItIsNoLongerOpen)
{
    Enter("RUNPRCONTEXT", {{"CONTEXT_NAME", {"Map"}}, {"DEF_PG_NAME", {"Main"}}, {"SUSPEND", {"TRUE"}}});
    Update();
    // The page has chosen no exit here, so the state is made to leave from outside; the suspend
    // must still be sent.
    Leave();
    Update(2);
    EXPECT_EQ(game->Count("suspendContext(Map)"), 1u);
    EXPECT_FALSE(game->Called("closeContext(Map)"));
    EXPECT_FALSE(Finished());
    // Moving the context from the open list to the suspended one is enough to finish, so suspended
    // does not count as open.
    CloseOpened("Map");
    ui->suspendedContexts.push_back("Map");
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(ui->hudGroup, 0u);
    EXPECT_EQ(ui->groupChangeMarks, 0u) << "no RESTOREGRP: the group is left alone";
}

TEST_F(PageContextTest, OverridesHoldFourContextsWithNamesCutToSixteenCharacters)
{
    PageStartOverrides table;
    EXPECT_TRUE(table.Set("One", "a"));
    EXPECT_TRUE(table.Set("Two", "b"));
    // Both names are longer than 16 characters and are stored as ThreeThreeThreeT and
    // PagePagePagePage. Looking up any name with the same first 16 characters finds this entry.
    EXPECT_TRUE(table.Set("ThreeThreeThreeThree", "PagePagePagePageXYZ"));
    EXPECT_TRUE(table.Set("Four", "d"));
    EXPECT_FALSE(table.Set("Five", "e"));
    EXPECT_EQ(table.Find("Five"), nullptr);
    EXPECT_TRUE(table.Set("Two", "b2")) << "a known context is replaced, even when full";
    EXPECT_STREQ(table.Find("Two"), "b2");
    EXPECT_STREQ(table.Find("ThreeThreeThreeT"), "PagePagePagePage");
    EXPECT_STREQ(table.Find("ThreeThreeThreeThreeMore"), "PagePagePagePage");
    EXPECT_EQ(table.Find("one"), nullptr) << "names compare exactly";
    EXPECT_EQ(table.count, 4u);

    // The local table above leaves the shared one untouched; this part shows that the state writes
    // to the shared one.
    Enter("OVERRIDEPAGE", {{"CONTEXT_NAME", {"Garage"}}, {"PAGE_NAME", {"Paint"}}});
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_STREQ(FlowPages::GetPageStartOverrides().Find("Garage"), "Paint");
}

TEST_F(PageContextTest, TheSingleStepPageRunnerStates)
{
    game->openContexts.push_back("Lobby");
    Enter("IsPRCtxtOpen", {{"Context Name", {"Lobby"}}}, {"YES", "NO"});
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("YES"));
    Enter("IsPRCtxtOpen", {{"Context Name", {"Shop"}}}, {"YES", "NO"});
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("NO"));

    Enter("RESETPRCNTXT", {{"Context Name", {"Lobby"}}});
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_TRUE(game->Called("resetContext(Lobby)"));

    for (const char* value : {"TRUE", "false"})
    {
        Enter("WRT_PR_SESSN", {{"NAME", {"Action_LeaveGame"}}, {"BOOL_VALUE", {value}}});
        EXPECT_EQ(UpdatesToExit(1), 1u);
        EXPECT_EQ(ui->session["Action_LeaveGame"], value[0] == 'T');
    }
    Enter("WRT_PR_SESSN", {{"NAME", {""}}, {"BOOL_VALUE", {"true"}}});
    EXPECT_EQ(UpdatesToExit(1), 1u);
    // Uses count because indexing the map would itself insert the empty key.
    EXPECT_EQ(ui->session.count(""), 0u) << "an empty name writes nothing";
    // A second variable shows that the delete removes only the named one, and leaves the wipe
    // something to clear.
    ui->session["Keep"] = true;
    Enter("DEL_PR_SESS", {{"NAME", {"Action_LeaveGame"}}});
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(ui->session.count("Action_LeaveGame"), 0u);
    EXPECT_EQ(ui->session.count("Keep"), 1u);
    Enter("WipePRSessn");
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_TRUE(ui->session.empty());
    Enter("RECONNECT VT");
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(ui->reconnects, 1u);
}

TEST_F(PageContextTest, RefreshManifestAsksOrAcknowledgesAndWaitsForTheRunner)
{
    struct Case
    {
        uint32_t before;
        uint32_t after;
        bool waits;
    };
    // Entering at 0 or 2 moves the state on by one, while 1 and 3 stay as they are. All four must
    // then wait.
    for (const Case& c : {Case{0, 1, true}, Case{2, 3, true}, Case{1, 1, true}, Case{3, 3, true}})
    {
        ui->manifestState = c.before;
        Enter("RFRSHVTMANIF");
        EXPECT_EQ(UpdatesToExit(2), 0u) << c.before;
        EXPECT_EQ(ui->manifestState, c.after) << c.before;
        // Plays the runner's answer: a requested refresh goes from 1 to 2, and an acknowledged one
        // from 3 to 0. Either value lets the state exit.
        ui->manifestState = c.after == 1 ? 2 : 0;
        EXPECT_EQ(UpdatesToExit(1), 1u) << c.before;
    }
    // With no state to read, the state counts as 0: a refresh is asked for and the state exits.
    GetFlowUILinks().getManifestRefreshState = nullptr;
    // 7 is outside the values the state handles, so finding 1 afterwards proves that the write
    // came from the fallback reading of 0.
    ui->manifestState = 7;
    Enter("RFRSHVTMANIF");
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(ui->manifestState, 1u);
}

TEST_F(PageContextTest, DisableControlGroupMatchesGroupNamesAsPrefixes)
{
    struct Case
    {
        const char* name;
        int32_t group;
    };
    const Case cases[] = {{"NONE", 0}, {"CARS", 1}, {"CAR", 1}, {"MENU_X", 2}, {"DEBUG", 3},
                          {"X", -1},   {"car", -1}, {"", -1},   {"CA", -1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(FlowPages::ControlGroupByName(c.name), c.group) << c.name;
        // Bit 6 stands for a disable made for another reason. The flow's reason 0 adds bit 0, so a
        // matched group goes from 64 to 65 and back to 64, and the other bit must survive both
        // steps.
        for (uint32_t& m : ui->groupMasks)
            m = 1u << 6;
        Enter("HSB_DISCONGP", {{"GROUP", {c.name}}});
        Update(2);
        for (int32_t g = 0; g < 4; ++g)
            EXPECT_EQ(ui->groupMasks[g], g == c.group ? (1u << 6 | 1u) : 1u << 6) << c.name << g;
        // The state never chooses an exit, so it has to be made to leave before OnFinish can
        // enable the group.
        Leave();
        Update();
        EXPECT_TRUE(Finished());
        for (int32_t g = 0; g < 4; ++g)
            EXPECT_EQ(ui->groupMasks[g], 1u << 6) << c.name << g;
    }
}
} // namespace
