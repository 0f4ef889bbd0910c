/*
 * Drives the user interface states through the fixture: each test enters a state by its id with
 * parameters and exit names, changes the fake pad, UI or game, and steps updates. UpdatesToExit
 * gives the number of the update, counted from one within that call, on which an exit was taken,
 * or 0 when the given updates pass without one. Consecutive calls therefore carry on from where
 * the last one stopped. The fakes' records, such as sounds, movie stops and logged calls, build up
 * across the states entered within a test, so later counts include earlier ones.
 */
#include "flow/behaviours/ui_sequence_behaviours.h"

#include <gtest/gtest.h>

#include "flow/behaviours/flow_ui_fixture.h"
#include "player/system_module.h"

namespace
{
class UISequenceTest : public FlowUITest
{
protected:
    const std::vector<std::string> kAllInputs = {"ACCEPT", "PAUSE", "CANCEL", "UP", "DOWN", "RIGHT", "LEFT", "TO_MAIN"};
    // A fresh input state past its release wait.
    void EnterInput(std::vector<std::string> exits, const char* autoRepeat = "false")
    {
        // The update with nothing pressed lets the state see a release, which ends its wait.
        // Without it, a press made right after entry would still be ignored.
        ReleaseAll();
        Enter("HSB_WAIT4IN", {{"AutoRepeat", {autoRepeat}}}, exits);
        Update();
    }
};

TEST_F(UISequenceTest, WaitForInputTakesTheFirstListedInputInItsOrder)
{
    struct Case
    {
        std::vector<std::pair<MenuAction, uint32_t>> inputs;
        std::vector<std::string> exits; // empty: all eight
        const char* taken;             // null: none
    };
    // Where two inputs count, the order of the checks decides and not the press state: UP in state
    // 1 beats DOWN in state 2. The directions count in state 1 as well as 2, while accept, cancel,
    // pause and to-main in state 1 do nothing, and neither does accept in state 3. An input whose
    // exit is not listed is passed over, so CANCEL wins over a pressed accept when only CANCEL and
    // UP are listed.
    const Case cases[] = {
        {{{kMenuAccept, 2}, {kMenuCancel, 2}}, {}, "ACCEPT"},
        {{{kMenuAccept, 2}, {kMenuCancel, 2}}, {"CANCEL", "UP"}, "CANCEL"},
        {{{kMenuPause, 2}, {kMenuCancel, 2}}, {}, "PAUSE"},
        {{{kMenuUp, 1}, {kMenuDown, 2}}, {}, "UP"},
        {{{kMenuDown, 1}, {kMenuRight, 1}}, {}, "DOWN"},
        {{{kMenuLeft, 1}, {kMenuRight, 1}}, {}, "RIGHT"},
        {{{kMenuLeft, 2}, {kMenuToMain, 2}}, {}, "LEFT"},
        {{{kMenuLeft, 2}, {kMenuToMain, 2}}, {"TO_MAIN"}, "TO_MAIN"},
        {{{kMenuAccept, 1}, {kMenuCancel, 1}, {kMenuPause, 1}, {kMenuToMain, 1}}, {}, nullptr},
        {{{kMenuAccept, 3}}, {}, nullptr},
        {{{kMenuAccept, 2}}, {"CANCEL"}, nullptr},
    };
    for (const Case& c : cases)
    {
        EnterInput(c.exits.empty() ? kAllInputs : c.exits);
        for (const auto& [action, state] : c.inputs)
            Press(action, state);
        // Two updates are allowed so that a case expecting no exit also rules out one that comes
        // an update late.
        const uint32_t updates = UpdatesToExit(2);
        if (c.taken == nullptr)
        {
            EXPECT_EQ(updates, 0u) << c.inputs.size();
            continue;
        }
        EXPECT_EQ(updates, 1u) << c.taken;
        EXPECT_EQ(RootExit(), Out(c.taken)) << c.taken;
    }
}

TEST_F(UISequenceTest, AcceptAndCancelRequestTheirSounds)
{
    EnterInput(kAllInputs);
    Press(kMenuAccept);
    ASSERT_EQ(UpdatesToExit(1), 1u);
    EnterInput(kAllInputs);
    Press(kMenuCancel);
    ASSERT_EQ(UpdatesToExit(1), 1u);
    EnterInput({"ACCEPT"});
    Press(kMenuCancel);
    ASSERT_EQ(UpdatesToExit(2), 0u) << "an unlisted cancel makes no sound";
    // Three states were entered but only two took their input, so two requests are expected. The
    // assertion also guards the indexing below.
    ASSERT_EQ(ui->sounds.size(), 2u);
    EXPECT_EQ(ui->sounds[0].id, 0x1234u);
    EXPECT_EQ(ui->sounds[1].id, 0x5678u);
    for (const FakeFlowUI::SoundRequest& s : ui->sounds)
    {
        EXPECT_EQ(s.tag, 0x1000000u);
        EXPECT_EQ(s.requester, "HSMBehaviourWaitForUIInput");
        EXPECT_EQ(s.volume, 1.0f);
    }
}

TEST_F(UISequenceTest, RepeatPulsesCountOnlyWithAutoRepeat)
{
    // This order matches the indices of repeatPulses, where LEFT is 2 and RIGHT is 3. It differs
    // from the order in which the inputs are checked, where RIGHT comes before LEFT.
    const char* exits[] = {"UP", "DOWN", "LEFT", "RIGHT"};
    for (uint32_t d = 0; d < 4; ++d)
    {
        // The mixed spellings "FALSE" and "True" also check that the flag is read without regard
        // to case.
        EnterInput(kAllInputs, "FALSE");
        Pad().repeatPulses[d] = 1;
        EXPECT_EQ(UpdatesToExit(2), 0u) << exits[d];
        EnterInput(kAllInputs, "True");
        Pad().repeatPulses[d] = 1;
        EXPECT_EQ(UpdatesToExit(1), 1u) << exits[d];
        EXPECT_EQ(RootExit(), Out(exits[d]));
    }
}

TEST_F(UISequenceTest, WaitForInputIgnoresTheInputThatLedToItUntilReleaseOrAQuarterSecond)
{
    SystemModule& system = *game->system;
    // With 0.1 s steps the 0.25 s wait runs down to 0.15, 0.05 and then below zero on the third
    // update. That update only ends the wait, so the held accept is taken on the fourth.
    system.gameClock.step = 0.1f;
    Press(kMenuAccept);
    Enter("HSB_WAIT4IN", {}, kAllInputs);
    EXPECT_EQ(UpdatesToExit(2), 0u) << "0.2 s";
    EXPECT_EQ(UpdatesToExit(2), 2u) << "the third step ends the wait, the fourth takes it";

    // The wait counts game time: at double speed two steps of 0.1 s use it up.
    system.gameClock.scale = 2.0f;
    Enter("HSB_WAIT4IN", {}, kAllInputs);
    EXPECT_EQ(UpdatesToExit(2), 0u);
    EXPECT_EQ(UpdatesToExit(1), 1u);
    system.gameClock.scale = 1.0f;

    // With the clock stopped only the release ends the wait.
    system.gameClock.running = 0;
    Enter("HSB_WAIT4IN", {}, kAllInputs);
    EXPECT_EQ(UpdatesToExit(20), 0u);
    // The update between release and press is needed: the state has to see the pad empty once
    // before a new press counts.
    ReleaseAll();
    Update();
    Press(kMenuAccept);
    EXPECT_EQ(UpdatesToExit(1), 1u);

    // A held direction counts as input for the wait, and so does a pulse.
    system.gameClock.running = 1;
    system.gameClock.scale = 0.5f;
    ReleaseAll();
    Pad().repeatPulses[2] = 1;
    Enter("HSB_WAIT4IN", {}, kAllInputs);
    EXPECT_EQ(UpdatesToExit(4), 0u) << "0.25 s at half speed takes five steps";
    Pad().repeatPulses[2] = 0;
    Press(kMenuLeft, 1);
    // Four updates have used 0.2 s of the 0.25 s. Three more leave room for the wait to end on the
    // fifth or sixth and the exit to follow, so the check does not hang on float rounding.
    EXPECT_NE(UpdatesToExit(3), 0u);
    EXPECT_EQ(RootExit(), Out("LEFT"));
}

TEST_F(UISequenceTest, LoadingScreenWaitsFollowTheRequestMask)
{
    // One set bit is enough to hold HSB_WAIT4NL and release HSB_WAIT4LS; a zero mask does the
    // reverse.
    game->loadingMask = 1u << 5;
    Enter("HSB_WAIT4NL");
    EXPECT_EQ(UpdatesToExit(2), 0u);
    Enter("HSB_WAIT4LS");
    EXPECT_EQ(UpdatesToExit(1), 1u);
    game->loadingMask = 0;
    Enter("HSB_WAIT4LS");
    EXPECT_EQ(UpdatesToExit(2), 0u);
    Enter("HSB_WAIT4NL");
    EXPECT_EQ(UpdatesToExit(1), 1u);
}

TEST_F(UISequenceTest, AFeedbackGroupStateHoldsAndReleasesOnlyItsOwnReference)
{
    // The group starts in state 3, loaded, with one reference. The state raises the count to 2 and
    // gives back only its own, so the other holder's group stays loaded.
    ui->feedbackGroups[9] = {3, 1}; // loaded by someone else
    Enter("LOAD_FDBK_GR", {{"Group", {"9"}}, {"UnloadOnExit", {"true"}}});
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMUpdating)) << "already loaded: ready at once";
    EXPECT_EQ(ui->feedbackGroups[9].references, 2u);
    Leave();
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(ui->feedbackGroups[9].references, 1u);

    ui->groupsLoadAtOnce = false;
    Enter("LOAD_FDBK_GR", {{"Group", {"4"}}, {"UnloadOnExit", {"no"}}});
    Update(3);
    EXPECT_EQ(Phase(), uint32_t(kHSMEntering)) << "waits for the load";
    Enter("WAIT4FEEDBK", {{"Group", {"4"}}});
    EXPECT_EQ(UpdatesToExit(2), 0u);
    ui->feedbackGroups[4].state = 3;
    EXPECT_EQ(UpdatesToExit(1), 1u);
    Enter("LOAD_FDBK_GR", {{"Group", {"4"}}, {"UnloadOnExit", {"no"}}});
    Update();
    Leave();
    Update();
    EXPECT_TRUE(Finished());
    // Group 4 was entered twice by LOAD_FDBK_GR, and neither entry gave its reference back.
    EXPECT_EQ(ui->feedbackGroups[4].references, 2u) << "kept loaded without UnloadOnExit";
}

TEST_F(UISequenceTest, PlayFeedbackWaitsForItsMessageAndPassesWithoutItsQueue)
{
    ui->queues["Ticker"] = {};
    Enter("PLAYFEEDBACK", {{"Queue", {"Ticker"}}, {"Message", {"812"}}});
    EXPECT_EQ(UpdatesToExit(3), 0u);
    EXPECT_TRUE(game->Called("pushQueueMessage(Ticker,812,HSMPlayFeedbackMessage)"));
    ASSERT_EQ(ui->queues["Ticker"].size(), 1u);
    ui->queues["Ticker"].push_back(99); // another message stays
    // Removing the state's own message while 99 remains shows that it waits for that message and
    // not for an empty queue.
    ui->queues["Ticker"].erase(ui->queues["Ticker"].begin());
    EXPECT_EQ(UpdatesToExit(1), 1u);

    Enter("PLAYFEEDBACK", {{"Queue", {"Nowhere"}}, {"Message", {"812"}}});
    EXPECT_EQ(UpdatesToExit(1), 1u) << "nothing to wait for";
    EXPECT_EQ(game->CallsStartingWith("pushQueueMessage").size(), 1u);
}

TEST_F(UISequenceTest, PlaySequenceRunsToItsEndOrIsStoppedWhenEndedEarly)
{
    Enter("HSB_PLAYSEQ", {{"SEQUENCE", {"61"}}}, {"Exit"});
    EXPECT_EQ(UpdatesToExit(3), 0u);
    EXPECT_EQ(ui->sequencesStarted, std::vector<uint32_t>{61});
    // A running sequence of -1 means that none plays. The state then leaves by itself and has
    // nothing to stop.
    ui->runningSequence = -1;
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("Exit"));
    EXPECT_FALSE(game->Called("stopSequence()"));

    Enter("HSB_PLAYSEQ", {{"SEQUENCE", {"62"}}}, {"Exit"});
    Update();
    const int32_t mine = ui->runningSequence;
    Leave();
    Update();
    EXPECT_EQ(game->Count("stopSequence()"), 1u);

    Enter("HSB_PLAYSEQ", {{"SEQUENCE", {"63"}}}, {"Exit"});
    Update();
    // The state compares the running handle with the one it started, so a different handle must
    // not lead to a second stop.
    ui->runningSequence = mine + 100; // another sequence took the slot
    Leave();
    Update();
    EXPECT_EQ(game->Count("stopSequence()"), 1u) << "someone else's sequence is left alone";
}

TEST_F(UISequenceTest, PlayMovieWithItsSoundIdLoopsOnRequestAndStopsOnFinish)
{
    // The tag fills the upper 32 bits and the sound number the lower 32: 0x01000000 and 0x2B,
    // which is the 43 passed as SOUND below.
    EXPECT_EQ(FlowSequencing::MovieSoundId(true, 0x2B), 0x010000000000002Bull);
    EXPECT_EQ(FlowSequencing::MovieSoundId(false, 0), 0ull) << "the empty text's name hash";

    Enter("HSB_PLAYMOV", {{"MOVIE", {"14"}}, {"SOUND", {"43"}}, {"LOOP", {"false"}}});
    Update(2);
    EXPECT_EQ(ui->moviesPlayed, std::vector<uint32_t>{14});
    EXPECT_EQ(ui->movieSoundId, 0x010000000000002Bull);
    // Clearing the requested movie plays the part of the movie reaching its end.
    ui->requestedMovie = 0;
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(ui->movieStops, 1u);

    ui->moviesPlayed.clear();
    Enter("HSB_PLAYMOV", {{"MOVIE", {"15"}}, {"SOUND", {}}, {"LOOP", {"TRUE"}}});
    Update();
    EXPECT_EQ(ui->movieSoundId, 0ull);
    for (int loop = 0; loop < 3; ++loop)
    {
        ui->requestedMovie = 0;
        Update();
    }
    EXPECT_FALSE(Finished());
    // One play on entry and one for each of the three endings make four.
    EXPECT_EQ(ui->moviesPlayed, (std::vector<uint32_t>{15, 15, 15, 15}));
    Leave();
    Update();
    EXPECT_EQ(ui->movieStops, 2u);

    Enter("STOPMOVIE");
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(ui->movieStops, 3u);
}

TEST_F(UISequenceTest, SongListAndLoadingBoard)
{
    Enter("HSB_PLAYSNG", {{"SONG_LIST", {"3"}}});
    EXPECT_EQ(UpdatesToExit(3), 0u) << "the children decide";
    EXPECT_EQ(ui->musicPlayed, std::vector<uint32_t>{3});

    // The count starts at 1 so that the 6 seen later must come from ITEM_COUNT. Finishing clears
    // only the active flag and leaves the count.
    owner->loadingBoard.itemCount = 1;
    Enter("HSB_LDR_BRD", {{"ITEM_COUNT", {"6"}}});
    Update(2);
    EXPECT_EQ(owner->loadingBoard.active, 1u);
    EXPECT_EQ(owner->loadingBoard.itemCount, 6u);
    Leave();
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(owner->loadingBoard.active, 0u);
    EXPECT_EQ(owner->loadingBoard.itemCount, 6u);
}
} // namespace
