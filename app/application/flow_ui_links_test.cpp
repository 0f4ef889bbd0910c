#include "app/application/flow_ui_links.h"
#include "gamelogic/game_logic_module_ui.h"

#include <gtest/gtest.h>

#include "app/application/game_application_test_support.h"
#include "gamelogic/game_logic_module.h"

TEST_F(GameApplicationTest, FlowUILinksReachTheWizardControlGroupsAndLoadingScreens)
{
    {
        Initialise();
        GameLogicModule& logic = app->gameLogic;
        const FlowUILinks& links = GetFlowUILinks();
        ASSERT_NE(links.setHandlingWizardPage, nullptr);

        logic.handlingWizard.Reset();
        EXPECT_EQ(links.getHandlingWizardPage(), 12);
        EXPECT_EQ(links.getHandlingWizardTransition(12), nullptr) << "before the first step: no page exit";
        logic.handlingWizard.runScript = 1;
        links.setHandlingWizardPage(3);
        EXPECT_EQ(logic.handlingWizard.selectedControl, 3);
        EXPECT_STREQ(logic.handlingWizard.direction, "NEXT");
        EXPECT_EQ(logic.handlingWizard.runScript, 0u);
        links.setHandlingWizardPage(1);
        EXPECT_STREQ(logic.handlingWizard.direction, "PREVIOUS");
        logic.handlingWizard.runScript = 1;
        links.setHandlingWizardPage(1);
        EXPECT_STREQ(logic.handlingWizard.direction, "PREVIOUS") << "the same page keeps the direction";
        EXPECT_EQ(logic.handlingWizard.runScript, 0u);
        EXPECT_STREQ(links.getHandlingWizardTransition(0), "TO_PROFILE");
        EXPECT_STREQ(links.getHandlingWizardTransition(11), "EXIT");

        EXPECT_FALSE(links.takeHandlingWizardExit());
        logic.handlingWizard.exitRequest = 1;
        EXPECT_TRUE(links.takeHandlingWizardExit());
        EXPECT_EQ(logic.handlingWizard.exitRequest, 0u);
        EXPECT_FALSE(links.takeHandlingWizardExit());

        links.disableControlGroup(1, 0);
        EXPECT_FALSE(logic.controlGroups.IsEnabled(1));
        EXPECT_TRUE(logic.controlGroups.IsEnabled(0));
        links.enableControlGroup(1, 0);
        EXPECT_TRUE(logic.controlGroups.IsEnabled(1));

        ShowUILoadingScreen(logic.uiManagers, 5);
        EXPECT_EQ(links.getLoadingScreenMask() & (1u << 5), 1u << 5);

        links.setBindRequest(0, true, false);
        EXPECT_TRUE(app->peripherals.gameLogic.assignDevice);
        EXPECT_EQ(app->peripherals.gameLogic.assignPlayerIndex, 0u);
        links.setBindRequest(1, false, false);
        EXPECT_FALSE(app->peripherals.gameLogic.assignDevice);
        EXPECT_EQ(app->peripherals.gameLogic.assignPlayerIndex, 1u);
    }
    app->~GameApplication();
    EXPECT_EQ(GetFlowUILinks().setHandlingWizardPage, nullptr) << "the links go with the application";
    new (app) GameApplication();
}

TEST_F(GameApplicationTest, FlowUILinksReachTheBlocksMenusQueuesAndGroups)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    const FlowUILinks& links = GetFlowUILinks();
    ASSERT_NE(links.ensureMenu, nullptr);

    // Menus by name: created on demand, items by their text, the highlight wrapping round.
    EXPECT_FALSE(links.menuExists("EventList"));
    EXPECT_EQ(links.addMenuItem("EventList", u"Dunmoor Sprint"), -1) << "no such menu";
    ASSERT_TRUE(links.ensureMenu("EventList"));
    EXPECT_TRUE(links.menuExists("EventList"));
    EXPECT_FALSE(links.menuExists("eventlist")) << "names are exact";
    EXPECT_EQ(links.addMenuItem("EventList", u"Dunmoor Sprint"), 0);
    EXPECT_EQ(links.addMenuItem("EventList", u"Harbour Run"), 1);
    EXPECT_EQ(links.addMenuItem("EventList", u"Quarry Loop"), 2);
    EXPECT_EQ(links.findMenuItem("EventList", u"Harbour Run"), 1);
    EXPECT_EQ(links.findMenuItem("EventList", u"Harbour"), -1);
    links.selectMenuItem("EventList", 2);
    EXPECT_EQ(logic.uiManagers->menus.GetFocusedIndex("EventList"), 2);
    links.selectNextMenuItem("EventList");
    EXPECT_EQ(logic.uiManagers->menus.GetFocusedIndex("EventList"), 0) << "wraps past the last item";
    links.selectPreviousMenuItem("EventList");
    EXPECT_EQ(logic.uiManagers->menus.GetFocusedIndex("EventList"), 2);
    EXPECT_FALSE(links.isHighlightedMenuItemBlocked("EventList"));
    links.setMenuTitle("EventList", 61234);
    EXPECT_EQ(logic.uiManagers->menus.FindMenu("EventList")->MenuTitle, 61234u);
    EXPECT_FALSE(links.isMenuComplete("EventList"));
    links.setMenuComplete("EventList", true);
    EXPECT_TRUE(links.isMenuComplete("EventList"));
    links.clearMenuItems("EventList");
    EXPECT_EQ(links.findMenuItem("EventList", u"Harbour Run"), -1);
    EXPECT_FALSE(links.isMenuComplete("Nowhere"));

    // No language texts are loaded: no text, and the output untouched.
    char16_t text[8] = {u'x', 0};
    EXPECT_FALSE(links.getLanguageText(5123, text, 8));
    EXPECT_EQ(text[0], u'x');

    // Queues: the block's named queues; a definition no loaded group holds queues nothing.
    EXPECT_TRUE(links.hasMessageQueue("Hud"));
    EXPECT_FALSE(links.hasMessageQueue("NoSuchQueue"));
    uint32_t handle = 77;
    EXPECT_FALSE(links.pushQueueMessage("Hud", 618430, "ONLINE", handle));
    EXPECT_EQ(handle, 77u);
    EXPECT_FALSE(links.pushQueueMessage("NoSuchQueue", 618430, "ONLINE", handle));
    EXPECT_FALSE(links.queueContainsMessage("Hud", 1));

    // A feedback group asked for is not loaded until its bundle is in.
    links.loadFeedbackGroup(41);
    EXPECT_FALSE(links.isFeedbackGroupLoaded(41));
    ASSERT_NE(logic.uiManagers->feedbackGroups.FindLoadedGroup(41), nullptr) << "taken into a slot";
    links.releaseFeedbackGroup(41);

    // No competitor drives a car; the car-select choice is the manager's.
    float xyz[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_FALSE(links.getCompetitorCarPosition(0, xyz));
    EXPECT_FALSE(links.getCompetitorCarPosition(8, xyz));
    EXPECT_FALSE(links.getLocalCompetitorCarPosition(xyz));
    EXPECT_EQ(links.getSelectedVehicleId(), logic.carSelect.GetSelectedVehicleId());
    EXPECT_TRUE(links.getCameraPosition(xyz)) << "the main camera";
    EXPECT_FALSE(links.isSequenceRunning(1));
    EXPECT_FALSE(links.isMovieRequested());
}
