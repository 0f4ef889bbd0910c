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
