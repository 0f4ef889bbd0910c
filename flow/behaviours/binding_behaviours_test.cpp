/*
 * Runs the controller-binding, handling-wizard and bound-value states through the flow machine and
 * checks what they leave in the recorded UI and game. Each test sets the world up with Bind, the
 * wizard page or a registered Thing, enters a node by its type name with parameters and exits,
 * then steps it with Update or UpdatesToExit. The effects are read back from the bind request, the
 * posted player commands and the chosen root exit. UpdatesToExit gives the number of the update
 * that exited, or 0 when none did within its limit.
 */
#include "flow/behaviours/binding_behaviours.h"

#include <gtest/gtest.h>

#include "flow/behaviours/flow_ui_fixture.h"
#include "player/player_module.h"
#include "player/player_test_support.h"

namespace
{
using VX::Player::PlayerTwoWordCommand;

class BindingBehaviourTest : public FlowUITest
{
};

TEST_F(BindingBehaviourTest, Player1BindTearsDownArmsTheRequestAndCreatesPlayerZero)
{
    // Slots 1 and 4 are taken so that the teardown has two players to remove, with a gap between
    // them that shows it goes by occupied slots.
    player_test::OccupySlots(*game->players, {1, 4});
    Bind(true);
    Enter("HSB_P1BIND", {{"AnyButton", {"TRUE"}}});
    Update(2);
    EXPECT_EQ(Phase(), uint32_t(kHSMEntering)) << "a bound controller is unbound first";
    EXPECT_TRUE(game->requestUnbind);
    EXPECT_TRUE(game->PostedIds(InboxSlot::Player).empty());

    // The teardown starts only once the old controller is gone. That one step withdraws the unbind
    // request, removes the players in slots 1 and 4 with reason 2 and arms the request for slot 0.
    Bind(false);
    Update();
    EXPECT_FALSE(game->requestUnbind);
    EXPECT_EQ(game->localPlayerIndex, -1);
    EXPECT_TRUE(game->Called("deactivateAllCompetitors()"));
    ASSERT_EQ(game->PostedIds(InboxSlot::Player), (std::vector<uint32_t>{2, 2}));
    for (uint32_t i = 0; i < 2; ++i)
    {
        const auto* c = game->Posted<PlayerTwoWordCommand>(InboxSlot::Player, i);
        EXPECT_EQ(c->first, i == 0 ? 1u : 4u);
        EXPECT_EQ(c->second, 2u);
    }
    EXPECT_EQ(ui->bindRequest.slot, 0u);
    EXPECT_TRUE(ui->bindRequest.active);
    EXPECT_TRUE(ui->bindRequest.anyButton);
    EXPECT_TRUE(ui->sounds.empty());
    // Drops the two removals, so the list checked after the bind holds the create command alone.
    game->ClearPosts();

    // A bound controller disarms the request, which shows as slot 1 with both flags off, and only
    // now are player 0, the world name and the sound requested.
    Bind(true);
    Update();
    EXPECT_EQ(ui->bindRequest.slot, 1u);
    EXPECT_FALSE(ui->bindRequest.active);
    EXPECT_FALSE(ui->bindRequest.anyButton);
    ASSERT_EQ(game->PostedIds(InboxSlot::Player), std::vector<uint32_t>{0});
    const auto* create = game->Posted<PlayerTwoWordCommand>(InboxSlot::Player, 0);
    EXPECT_EQ(create->first, 0u);
    EXPECT_EQ(create->second, 0u);
    EXPECT_EQ(ui->worldName, "DUNMOOR");
    ASSERT_EQ(ui->sounds.size(), 1u);
    EXPECT_EQ(ui->sounds[0].id, 0x1234u);
    EXPECT_EQ(ui->sounds[0].tag, 0x1000000u);
    EXPECT_EQ(ui->sounds[0].requester, "HSMBehaviourPlayer1Bind");
    EXPECT_EQ(ui->sounds[0].volume, 1.0f);

    // Posting the create command is not enough to finish: the state keeps waiting, with the local
    // index still -1, until local player 0 is active, and then sets the index to 0.
    Update(3);
    EXPECT_FALSE(Finished()) << "waits for local player 0";
    EXPECT_EQ(game->localPlayerIndex, -1);
    ui->localPlayerActive = true;
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(game->localPlayerIndex, 0);
}

TEST_F(BindingBehaviourTest, WithoutAnyButtonOnlyTheConfirmingButtonIsAskedFor)
{
    // An empty text counts the same as "false": the request is armed, but without the any-button
    // option.
    for (const char* any : {"false", ""})
    {
        Bind(false);
        Enter("HSB_P1BIND", {{"AnyButton", {any}}});
        Update(2);
        EXPECT_TRUE(ui->bindRequest.active) << any;
        EXPECT_FALSE(ui->bindRequest.anyButton) << any;
    }
    Enter("BINDCONTROLL");
    Update(2);
    EXPECT_TRUE(ui->bindRequest.active);
    EXPECT_FALSE(ui->bindRequest.anyButton) << "absent: the confirming button";
}

TEST_F(BindingBehaviourTest, Player1BindEndedOtherwiseDisarmsTheRequest)
{
    Bind(false);
    Enter("HSB_P1BIND");
    Update(2);
    ASSERT_TRUE(ui->bindRequest.active);
    // Forces the state out through another exit while the request is still armed and no controller
    // is bound. The request must not outlive the state, so leaving has to disarm it as a
    // successful bind does.
    State()->runState = kHSMLeaving;
    State()->exitId = hsm_test::Id("CANCEL");
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMFinished));
    EXPECT_FALSE(ui->bindRequest.active);
    EXPECT_EQ(ui->bindRequest.slot, 1u);
}

TEST_F(BindingBehaviourTest, BindControllerEndedOtherwiseDisarmsTheRequest)
{
    Bind(false);
    Enter("BINDCONTROLL");
    Update(2);
    ASSERT_TRUE(ui->bindRequest.active);
    // The same forced exit for the state that creates no player; its cleanup has to give the same
    // disarmed request, slot 1 and inactive.
    State()->runState = kHSMLeaving;
    State()->exitId = hsm_test::Id("BACK");
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMFinished));
    EXPECT_FALSE(ui->bindRequest.active);
    EXPECT_EQ(ui->bindRequest.slot, 1u);
}

TEST_F(BindingBehaviourTest, BindControllerArmsUntilAControllerIsBoundAndCreatesNoPlayer)
{
    Bind(true);
    Enter("BINDCONTROLL", {{"AnyButton", {"true"}}});
    Update(2);
    EXPECT_EQ(Phase(), uint32_t(kHSMEntering));
    EXPECT_TRUE(game->requestUnbind);
    Bind(false);
    // Three updates without a controller leave the request armed, so the state waits as long as it
    // must.
    Update(3);
    EXPECT_FALSE(game->requestUnbind);
    EXPECT_TRUE(ui->bindRequest.active);
    EXPECT_TRUE(ui->bindRequest.anyButton);
    Bind(true);
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_FALSE(ui->bindRequest.active);
    EXPECT_EQ(ui->bindRequest.slot, 1u);
    EXPECT_TRUE(game->PostedIds(InboxSlot::Player).empty());
    EXPECT_TRUE(ui->sounds.empty());
}

TEST_F(BindingBehaviourTest, TheHubLeavesByThePagesExitAndWaitsOutsideThePageTable)
{
    // The order is the page number: page 0 leaves by TO_PROFILE, page 3 by TO_ENGINE and page 11
    // by EXIT.
    const char* exits[] = {"TO_PROFILE", "TO_REGIS", "TO_CAMERAS", "TO_ENGINE", "TO_DIMEN", "TO_STEER",
                           "TO_BRAKES",  "TO_DRIFT", "TO_TYRES",   "TO_AERO",   "TO_ABIL",  "EXIT"};
    const std::vector<std::string> all(std::begin(exits), std::end(exits));
    for (int32_t page = 0; page < 12; ++page)
    {
        ui->wizardPage = page;
        Enter("HSB_HANWIZH", {}, all);
        EXPECT_NE(UpdatesToExit(2), 0u) << page;
        EXPECT_EQ(RootExit(), Out(exits[page])) << page;
    }
    // Page 12 is the first past the table and -1 lies before it; both must keep the hub waiting
    // instead of indexing outside the twelve names.
    for (int32_t page : {12, -1, 13})
    {
        ui->wizardPage = page;
        Enter("HSB_HANWIZH", {}, all);
        EXPECT_EQ(UpdatesToExit(3), 0u) << page;
    }
    // Page 3 asks for TO_ENGINE, but this node offers only TO_PROFILE, so the hub stays where it
    // is.
    ui->wizardPage = 3;
    Enter("HSB_HANWIZH", {}, {"TO_PROFILE"});
    EXPECT_EQ(UpdatesToExit(3), 0u) << "a page exit the node does not list";
}

TEST_F(BindingBehaviourTest, SelectMovesThePageByItsEntryWithWrapRound)
{
    struct Case
    {
        const char* entry;
        int32_t from;
        int32_t to;
    };
    // The wrap covers pages 0 to 10, so NEXT from 10 gives 0 and PREVIOUS from 0 gives 10. Page 11
    // is reached here by FINISHED. An entry with another name, or none, sets the page it already
    // had, which still counts as one set.
    const Case cases[] = {
        {"NEXT", 10, 0}, {"PREVIOUS", 0, 10}, {"FINISHED", 4, 11}, {"NEXT", 3, 4},
        {"PREVIOUS", 7, 6}, {"OTHER", 5, 5},  {"", 9, 9},
    };
    for (const Case& c : cases)
    {
        ui->wizardPage = c.from;
        // The list gathers pages across cases, and the check expects exactly one entry.
        ui->wizardPagesSet.clear();
        Enter("HSB_HANWZSEL", {}, {"EXIT"}, c.entry);
        EXPECT_NE(UpdatesToExit(2), 0u) << c.entry << c.from;
        EXPECT_EQ(ui->wizardPagesSet, std::vector<int32_t>{c.to}) << c.entry << c.from;
    }
}

TEST_F(BindingBehaviourTest, WaitScriptConsumesTheExitPendingFlagOnce)
{
    Enter("HSB_HANWZWSC");
    EXPECT_EQ(UpdatesToExit(3), 0u);
    ui->wizardExitPending = true;
    EXPECT_NE(UpdatesToExit(1), 0u);
    EXPECT_FALSE(ui->wizardExitPending);
    // A second entry must wait again; if the first had left the flag set, this one would exit at
    // once.
    Enter("HSB_HANWZWSC");
    EXPECT_EQ(UpdatesToExit(3), 0u) << "the flag was consumed";
}

TEST_F(BindingBehaviourTest, SelectExitByBindingTakesTheBoundTextCutToTwelveCharacters)
{
    Thing thing{1, 0, "TO_GARAGE_LONG_NAME"};
    RegisterThing(thing);
    struct Case
    {
        const char* path;
        const char* exit;
    };
    // The buffer of 13 holds 12 characters and the terminator, so "TO_GARAGE_LONG_NAME" becomes
    // "TO_GARAGE_LO". A flag reads as the text "true" or "false", which then serves as the exit
    // name.
    for (const Case& c : {Case{"Thing.Text", "TO_GARAGE_LO"}, Case{"Thing.Flag", "true"}})
    {
        Enter("HSB_SEL_EX_B", {{"Binding Path", {c.path}}}, {"TO_GARAGE_LO", "true", "false"});
        EXPECT_EQ(UpdatesToExit(1), 1u) << c.path;
        EXPECT_EQ(RootExit(), Out(c.exit)) << c.path;
    }
    thing.flag = 0;
    Enter("HSB_SEL_EX_B", {{"Binding Path", {"Thing.Flag"}}}, {"true", "false"});
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("false"));
}

TEST_F(BindingBehaviourTest, ExitOnBindingChangeLeavesTheStepAfterTheTextDiffers)
{
    Thing thing{1, 5, "same"};
    RegisterThing(thing);
    Enter("HSB_EX_BI_CH", {{"Binding Path", {"Thing.Flag"}}});
    EXPECT_EQ(UpdatesToExit(10), 0u) << "a value that never changes";
    thing.flag = 0;
    EXPECT_EQ(UpdatesToExit(2), 1u);

    Enter("HSB_EX_BI_CH", {{"Binding Path", {"Thing.Text"}}});
    // Lets the state take its first reading before the text is written again; the comparison is by
    // content, so the same characters do not count as a change.
    Update(2);
    std::strcpy(thing.text, "same");
    EXPECT_EQ(UpdatesToExit(3), 0u) << "rewritten with the same text";
    std::strcpy(thing.text, "samf");
    EXPECT_EQ(UpdatesToExit(1), 1u);

    // Changed before the first read: that read is the initial value.
    thing.number = 5;
    Enter("HSB_EX_BI_CH", {{"Binding Path", {"Thing.Number"}}});
    thing.number = 6;
    EXPECT_EQ(UpdatesToExit(4), 0u);

    // Neither path yields a value to compare, so the state never leaves, even when another member
    // of the same object changes.
    for (const char* bad : {"Thing.Missing", "((("})
    {
        Enter("HSB_EX_BI_CH", {{"Binding Path", {bad}}});
        EXPECT_EQ(UpdatesToExit(3), 0u) << bad;
        thing.flag ^= 1;
        EXPECT_EQ(UpdatesToExit(3), 0u) << bad;
    }
}
} // namespace
