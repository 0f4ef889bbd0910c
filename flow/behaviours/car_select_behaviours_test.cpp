/*
 * Checks the car-select states against a fake set of online links that stores what it is told and
 * logs calls on the game. A test sets the fake's answers, enters a node, and uses Update and Leave
 * to move it through entering, updating and finishing. Checks between those steps matter, since
 * they show in which phase a request is sent or withdrawn.
 */
#include "flow/behaviours/car_select_behaviours.h"

#include <gtest/gtest.h>

#include "flow/behaviours/fake_flow_online.h"
#include "flow/behaviours/flow_ui_fixture.h"

namespace
{
class CarSelectTest : public FlowUITest
{
protected:
    FakeFlowOnline& O() { return *online; }
    // Built by a member initializer, which runs before SetUp, so the base constructor must already
    // have created the game. It is also destroyed before the base and the game it refers to.
    std::unique_ptr<FakeFlowOnline> online = std::make_unique<FakeFlowOnline>(*game);
};

TEST_F(CarSelectTest, PreloadHoldsTheRequestWhileUpdatingAndWaitsForBothLoads)
{
    Enter("PRELOADCARSE");
    O().loadingA = 3;
    O().loadingB = 0;
    Update();
    EXPECT_TRUE(O().preload);
    Leave();
    // The first update after leaving withdraws the request, although the first load is still at 3
    // and the state cannot finish.
    Update();
    EXPECT_FALSE(O().preload);
    Update(3);
    EXPECT_FALSE(Finished()); // word A still loading
    // Swaps which load is pending, so that each one is seen to hold the state back by itself.
    O().loadingA = 0;
    O().loadingB = 9;
    Update(2);
    EXPECT_FALSE(Finished());
    O().loadingB = 0;
    Update(2);
    EXPECT_TRUE(Finished());
    // One call each way over all these updates: the request is not repeated on every step.
    EXPECT_EQ(game->CallsStartingWith("preload"), (std::vector<std::string>{"preload(1)", "preload(0)"}));
}

TEST_F(CarSelectTest, StartStatesHandTheirDataToTheManager)
{
    O().onlineEventId = 4242;
    Enter("STARTCARSELE", {{"CarSelctData", {"649109"}}});
    Update();
    EXPECT_TRUE(game->Called("beginCarSelect(4242,649109)"));

    game->selectedCarTier = 3;
    Enter("STARTONLINEC", {{"CarSelctData", {"17"}}});
    Update();
    EXPECT_TRUE(game->Called("selectDefaultVehicle(3,17)"));
}

TEST_F(CarSelectTest, UnlockCopiesTheIdsInOrderAndPointsTheNoticeAtTheFirst)
{
    O().unlockedCars = {0xA1B2C3D4u, 77u, 5u};
    Enter("STARTCARUNLO", {{"CarSelctData", {"8"}}});
    Update();
    EXPECT_EQ(O().unlockList, (std::vector<uint32_t>{0xA1B2C3D4u, 77u, 5u}));
    EXPECT_EQ(O().noticeCar, 0xA1B2C3D4u);
    // The logged numbers are the count of ids, 3, and the node's own data value, 8.
    EXPECT_EQ(game->CallsStartingWith("beginCarUnlock"), (std::vector<std::string>{"beginCarUnlockSelect(3,8)"}));
}

TEST_F(CarSelectTest, UnlockListIsCutAt256AndAnEmptyListBuildsAnEmptyOne)
{
    // The ids run from 1000 to 1299; the cut keeps the first 256, so the last one kept is 1000 +
    // 255 = 1255.
    for (uint32_t i = 0; i < 300; ++i)
        O().unlockedCars.push_back(1000 + i);
    Enter("STARTCARUNLO", {{"CarSelctData", {"1"}}});
    Update();
    ASSERT_EQ(O().unlockList.size(), 256u);
    EXPECT_EQ(O().unlockList[255], 1255u);

    O().unlockedCars.clear();
    // A value other than 0 beforehand proves that an empty list overwrites the notice instead of
    // leaving it alone.
    O().noticeCar = 99;
    Enter("STARTCARUNLO", {{"CarSelctData", {"1"}}});
    Update();
    EXPECT_TRUE(O().unlockList.empty());
    EXPECT_TRUE(game->Called("beginCarUnlockSelect(0,1)"));
    EXPECT_EQ(O().noticeCar, 0u);
}

TEST_F(CarSelectTest, ShouldShowAlwaysTakesTrue)
{
    Enter("SHOULDSHOWCA", {}, {"TRUE", "FALSE"});
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(RootExit(), Out("TRUE"));
}

struct ShowCase
{
    const char* name;
    bool hasParameter;
    const char* value;
    uint32_t loadingScreens; // on open and on close together
};

TEST_F(CarSelectTest, ShowOpensAndClosesWithALoadingScreenUnlessAskedNot)
{
    // A count of 2 is one loading screen on opening and one on closing. No parameter means yes,
    // and case does not matter, but a text such as "yes" is not "true" and turns both off.
    const ShowCase cases[] = {
        {"absent", false, "", 2},
        {"FALSE", true, "FALSE", 0},
        {"True any case", true, "True", 2},
        {"other text", true, "yes", 0},
    };
    for (const ShowCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The log grows across cases, and the count below is meant for one case only.
        game->calls.clear();
        O().screenState = 0;
        O().currentCar = true;
        std::vector<hsm_test::ParameterSpec> p;
        if (c.hasParameter)
            p.push_back({"ShowLoading", {c.value}});
        Enter("SHOWCARSELEC", p);
        Update();
        EXPECT_EQ(O().screenState, 2u);
        Leave();
        Update(2);
        EXPECT_EQ(O().screenState, 1u);
        EXPECT_TRUE(Finished());
        EXPECT_EQ(game->Count("loadingScreen(15)"), c.loadingScreens);
    }
}

TEST_F(CarSelectTest, ShowWaitsForACarListAndRefreshesTheListOnce)
{
    Enter("SHOWCARSELEC");
    // Without a current car the state stays in its entering phase. The screen is still requested,
    // once, because that belongs to the first entry and not to the repeated check.
    Update(4);
    EXPECT_EQ(Phase(), uint32_t(kHSMEntering));
    EXPECT_EQ(O().listRefreshes, 0u);
    EXPECT_EQ(game->Count("showCarSelect(1)"), 1u);
    O().currentCar = true;
    Update(3);
    EXPECT_EQ(Phase(), uint32_t(kHSMUpdating));
    EXPECT_EQ(O().listRefreshes, 1u);
}

TEST_F(CarSelectTest, ShowDoesNotHideAgainWhenTheScreenIsAlreadyHidden)
{
    O().currentCar = true;
    Enter("SHOWCARSELEC");
    Update();
    // Stands for a screen that something else closed while the state was running; leaving must
    // then send no hide request.
    O().screenState = 1;
    Leave();
    Update(2);
    EXPECT_TRUE(Finished());
    EXPECT_EQ(game->CallsStartingWith("hideCarSelect").size(), 0u);
}

TEST_F(CarSelectTest, ShowFinishesWhenPreloadOrWordAIsDoneAndWordBIsDone)
{
    struct Case
    {
        bool preload;
        uint32_t a, b;
        // The third case passes because the preload flag replaces the first load, and the fourth
        // fails because nothing replaces the second.
        bool finished;
    } cases[] = {
        {false, 0, 0, true}, {false, 1, 0, false}, {true, 1, 0, true}, {true, 0, 1, false}, {false, 0, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.preload << c.a << c.b);
        O().currentCar = true;
        Enter("SHOWCARSELEC");
        Update();
        O().preload = c.preload;
        O().loadingA = c.a;
        O().loadingB = c.b;
        Leave();
        Update(3);
        EXPECT_EQ(Finished(), c.finished);
    }
}

TEST_F(CarSelectTest, ChooseCarRunsTheLobbyKindsTimeDownAndThenExits)
{
    O().onlineEventId = 31;
    // The time is looked up by event and lobby kind together, so event 31 gives 45 seconds in a
    // public lobby and 90 in a private one.
    O().choiceSeconds[{31, true}] = 45;
    O().choiceSeconds[{31, false}] = 90;
    for (bool pub : {true, false})
    {
        SCOPED_TRACE(pub);
        O().publicGame = pub;
        // Both flags start opposite to the expected result, so the checks below cannot pass on old
        // values.
        O().lobbyChoiceFlag = false;
        O().gameLogicChoiceFlag = true;
        Enter("CHOOSECAR");
        Update();
        EXPECT_FLOAT_EQ(O().countdown, pub ? 45.0f : 90.0f);
        EXPECT_TRUE(O().lobbyChoiceFlag);
        EXPECT_FALSE(O().gameLogicChoiceFlag);
        EXPECT_TRUE(O().choosingCar);
        Update(3);
        EXPECT_FALSE(Finished());
        // The state does not lower the countdown itself; it waited through three updates at the
        // full time and leaves only when the value is brought to 0.
        O().countdown = 0.0f;
        Update(2);
        EXPECT_TRUE(Finished());
        EXPECT_EQ(RootExit(), Out("EXIT"));
        EXPECT_FALSE(O().choosingCar);
    }
}

TEST_F(CarSelectTest, ChooseCarWithATimeOfZeroOrNoDefinitionExitsInTheFirstStep)
{
    O().onlineEventId = 5;
    // A definition of zero seconds is a successful lookup, unlike event 6 below, which has none;
    // both end in the first update.
    O().choiceSeconds[{5, false}] = 0;
    Enter("CHOOSECAR");
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(RootExit(), Out("EXIT"));

    O().onlineEventId = 6; // no definition
    // An old countdown of 30 must be replaced by 0 when the lookup fails, or the state would wait
    // on it.
    O().countdown = 30.0f;
    Enter("CHOOSECAR");
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_FLOAT_EQ(O().countdown, 0.0f);
}
TEST_F(CarSelectTest, EmptyLinksMeanNothingLoadingNoUnlocksAndAPrivateLobby)
{
    // The reference is to the table the states read, so clearing entries here takes effect on the
    // next call.
    FlowOnlineLinks& links = GetFlowOnlineLinks();
    links.getUnlockedCars = nullptr;
    links.getCarSelectLoadingA = nullptr;
    links.getCarSelectLoadingB = nullptr;
    links.isPublicGame = nullptr;

    // Filled beforehand so that finding it empty shows the state did hand over an empty list.
    O().unlockList = {1, 2};
    Enter("STARTCARUNLO", {{"CarSelctData", {"2"}}});
    Update();
    EXPECT_TRUE(O().unlockList.empty());

    Enter("PRELOADCARSE");
    Update();
    Leave();
    Update(2);
    EXPECT_TRUE(Finished());

    O().onlineEventId = 8;
    // Both lobby kinds have a time; 12 rather than 40 shows that the missing lobby link was taken
    // as private.
    O().choiceSeconds[{8, false}] = 12;
    O().choiceSeconds[{8, true}] = 40;
    Enter("CHOOSECAR");
    Update();
    EXPECT_FLOAT_EQ(O().countdown, 12.0f);
}
} // namespace
