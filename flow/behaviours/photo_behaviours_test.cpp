/*
 * Runs the photo and rivalry flow states by name on a faked game and UI, then checks what they
 * posted, reported and changed. The photo tests read telemetry back from the network input as
 * plain text, so they pin the order of the parameters as well as their values. The tests set the
 * fake's fields first, enter a state and step it with updates; several go on to change a field
 * midway to show which condition held the state back.
 */
#include "flow/behaviours/photo_behaviours.h"

#include <gtest/gtest.h>

#include <cstring>

#include "camera/camera_entity_module.h"
#include "core/text/crc.h"
#include "flow/behaviours/flow_ui_fixture.h"
#include "network/telemetry_event.h"
#include "network/online_state_seam.h"

namespace
{
class PhotoBehaviourTest : public FlowUITest
{
protected:
    void SetUp() override
    {
        FlowUITest::SetUp();
        // Telemetry is switched on after the base set-up, which provides the network module this
        // touches.
        OnlineStateSeam::Telemetry(Net().module).telemetryEnabled = 1;
    }
    // Null past the recorded count, so a test sees a missing event instead of a stale record left
    // in the array.
    const TelemetryEventRecord* Event(uint32_t i) const
    {
        return i < game->network.input.telemetry.count ? &game->network.input.telemetry.events[i] : nullptr;
    }
    static std::string Fields(const TelemetryEventRecord* e) { return e != nullptr ? e->parameters : "<none>"; }
};

TEST_F(PhotoBehaviourTest, PositionsAreTruncatedTowardZeroAndHeldToTheIntegerRange)
{
    struct Case
    {
        float xyz[3];
        const char* text;
    };
    // The last row covers both ends of the integer range and a NaN, which reads 0; the second
    // shows that -0.9 gives 0 without a minus sign.
    const Case cases[] = {
        {{-12.7f, 3.2f, 1005.9f}, "-12.3.1005"},
        {{0.0f, -0.9f, 0.99f}, "0.0.0"},
        {{3e9f, -3e9f, std::nanf("")}, "2147483647.-2147483648.0"},
    };
    for (const Case& c : cases)
    {
        char text[48];
        FlowPhoto::FormatPosition(c.xyz, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(PhotoBehaviourTest, PhotoInputTurnsThePhotoCameraOnReportsAndUndoesItAllOnCancel)
{
    game->challengeActive = true;
    game->currentChallengeId = 3301;
    ui->competitorCar[0] = -12.7f;
    ui->competitorCar[1] = 3.2f;
    ui->competitorCar[2] = 1005.9f;
    ui->vehicleId = 42;
    ui->colourId = 7;
    // Bit 4 is photo mode's own reason and bit 9 stands for some other holder, which has to
    // survive the exit.
    ui->groupMasks[0] = (1u << 4) | (1u << 9);
    Bind(true);
    Enter("PHOTO_INPUT");
    Update();
    ASSERT_EQ(game->PostedIds(InboxSlot::CameraEntity), std::vector<uint32_t>{11});
    const auto* on = game->Posted<CameraFlagCommand>(InboxSlot::CameraEntity, 0);
    EXPECT_EQ(on->player, 0u);
    EXPECT_EQ(on->on, 1u);
    EXPECT_EQ(ui->photoModeState, 1u);
    EXPECT_EQ(ui->photoFlagClears, 1u);
    EXPECT_EQ(ui->postFxResets, 1u);
    const TelemetryEventRecord* e = Event(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->moduleTag, TelemetryTag("GAME"));
    EXPECT_EQ(e->groupTag, TelemetryTag("EVNT"));
    EXPECT_EQ(e->stringTag, TelemetryTag("PHTO"));
    EXPECT_EQ(Fields(e), "vhsl=no\nposn=-12.3.1005\nevid=3301\nvhid=42\nvhco=7\n");

    // Value 1 is a button held down and 2 a fresh press; the exit accepts the fresh press alone.
    Press(kMenuCancel, 1);
    Update(3);
    EXPECT_FALSE(Finished()) << "held cancel is no press";
    Bind(false);
    Press(kMenuCancel, 2);
    Update(2);
    EXPECT_FALSE(Finished()) << "no controller bound";
    // The press is still set on the pad, so binding the controller is enough for the next update
    // to leave.
    Bind(true);
    Update();
    EXPECT_TRUE(Finished());
    // The same command is posted twice, first with the flag 1 and then with 0.
    ASSERT_EQ(game->PostedIds(InboxSlot::CameraEntity), (std::vector<uint32_t>{11, 11}));
    EXPECT_EQ(game->Posted<CameraFlagCommand>(InboxSlot::CameraEntity, 1)->on, 0u);
    EXPECT_EQ(ui->photoModeState, 0u);
    EXPECT_EQ(ui->groupMasks[0], 1u << 9) << "only photo mode's reason is cleared";
}

TEST_F(PhotoBehaviourTest, PhotoModeLeavesOutTheEventIdWithoutAChallenge)
{
    Enter("PHOTO_INPUT");
    Update();
    EXPECT_EQ(Fields(Event(0)), "vhsl=no\nposn=0.0.0\nvhid=0\nvhco=0\n");
}

TEST_F(PhotoBehaviourTest, PhotoListenTakesOnlyTheButtonsOfItsPhotoType)
{
    struct Case
    {
        uint32_t type;
        MenuAction button;
        const char* fields; // empty: no photo taken
    };
    // Types 0, 3 and 7 count as snapshots, which ignore the photo button. Both car rows expect
    // 0.0.0 although the race car has a position, because a car photo does not ask for it.
    const Case cases[] = {
        {2, kMenuSnapshot, "type=car\nposn=0.0.0\nvhid=5\nvhco=6\n"},
        {2, kMenuPhoto, "type=car\nposn=0.0.0\nvhid=5\nvhco=6\n"},
        {1, kMenuPhoto, "type=lumi\nposn=-12.3.1005\nvhid=5\nvhco=6\n"},
        {0, kMenuSnapshot, "type=snap\nposn=-12.3.1005\nvhid=5\nvhco=6\n"},
        {7, kMenuSnapshot, "type=snap\nposn=-12.3.1005\nvhid=5\nvhco=6\n"},
        {0, kMenuPhoto, ""},
        {3, kMenuPhoto, ""},
    };
    ui->raceCar[0] = -12.7f;
    ui->raceCar[1] = 3.2f;
    ui->raceCar[2] = 1005.9f;
    ui->vehicleId = 5;
    ui->colourId = 6;
    Bind(true);
    for (const Case& c : cases)
    {
        // Emptied for each case, so that event 0 is the one this case sent.
        game->network.input.telemetry.count = 0;
        ui->photoType = c.type;
        // A button still down from the case before would hold the state in its entering phase.
        ReleaseAll();
        Enter("PHOTO_LISTEN");
        Update();
        Press(c.button, 2);
        const bool taken = UpdatesToExit(2) != 0;
        EXPECT_EQ(taken, c.fields[0] != '\0') << c.type << " " << c.button;
        if (!taken)
            continue;
        const TelemetryEventRecord* e = Event(0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->stringTag, TelemetryTag("SNAP"));
        EXPECT_EQ(Fields(e), c.fields) << c.type << " " << c.button;
    }
}

TEST_F(PhotoBehaviourTest, PhotoListenWaitsForTheReleaseAndWhileTheLocalCompetitorIsOut)
{
    Bind(true);
    // Pressed before the state is entered, as when the same press opened photo mode.
    Press(kMenuSnapshot, 2);
    Enter("PHOTO_LISTEN");
    Update(3);
    EXPECT_EQ(Phase(), uint32_t(kHSMEntering)) << "the press that led here";
    ReleaseAll();
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMUpdating));

    game->challengeActive = true;
    game->currentChallengeId = 12;
    ui->eliminated = true;
    Press(kMenuSnapshot, 2);
    EXPECT_EQ(UpdatesToExit(3), 0u) << "eliminated in a challenge";
    // The press was never released, so ending the challenge alone lets the photo through.
    game->challengeActive = false;
    EXPECT_EQ(UpdatesToExit(1), 1u) << "out of a challenge the elimination does not count";

    game->network.input.telemetry.count = 0;
    game->challengeActive = true;
    ui->eliminated = false;
    // Without a controller the state enters despite the button still being pressed; with one bound
    // it would wait for the release first. Binding it afterwards makes that press count.
    Bind(false);
    Enter("PHOTO_LISTEN");
    EXPECT_EQ(UpdatesToExit(3), 0u) << "no controller bound";
    Bind(true);
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(Fields(Event(0)), "type=snap\nposn=0.0.0\nevid=12\nvhid=0\nvhco=0\n");
}

TEST_F(PhotoBehaviourTest, TakePhotoStartsTheRequestAndPhotoCompleteWaitsForIt)
{
    Enter("TAKEPHOTO");
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(ui->photosTaken, 1u);
    // Any state other than 1 keeps PHOTO_COMPL waiting.
    ui->photoRequestState = 2;
    Enter("PHOTO_COMPL");
    EXPECT_EQ(UpdatesToExit(3), 0u);
    ui->photoRequestState = 1;
    EXPECT_EQ(UpdatesToExit(1), 1u);
}

TEST_F(PhotoBehaviourTest, TakeProfilePicPassesThroughAndDropsTheBoundPicture)
{
    Thing thing{0, 0, ""};
    // A registered type is set up first, since the picture is bound as a "Thing"; the type's own
    // entry must outlast the picture's removal.
    RegisterThing(thing);
    int32_t picture = 0;
    DovBinding::BindingManager& m = owner->bindingManager;
    ASSERT_TRUE(m.RegisterObject("TakePic", "Thing", &picture, "HSMBehaviourTakeProfilePic"));
    ASSERT_NE(m.FindObject(StringCrc32("TakePic")), nullptr);
    Enter("TAKEPPIC");
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(m.FindObject(StringCrc32("TakePic")), nullptr);
    EXPECT_NE(m.FindObject(StringCrc32("Thing")), nullptr) << "only the picture goes";
    // The second run finds no picture bound, and the state must still leave in one update.
    Enter("TAKEPPIC");
    EXPECT_EQ(UpdatesToExit(1), 1u) << "nothing registered: still passes";
}

class RivalryBehaviourTest : public FlowUITest
{
};

TEST_F(RivalryBehaviourTest, PlaybackFollowsTheMusicSuppressedFlagUntilLeaving)
{
    Enter("PLAYVANTIXS");
    ui->musicSuppressed = false;
    Update();
    EXPECT_TRUE(ui->rivalryPlayback);
    EXPECT_FALSE(ui->group6Permit);
    // The flag goes both ways and repeats a value, so playback has to follow its current state and
    // not just the first change.
    for (bool suppressed : {true, false, true, true, false})
    {
        ui->musicSuppressed = suppressed;
        Update();
        EXPECT_EQ(ui->rivalryPlayback, !suppressed);
    }
    Leave();
    // Music is not suppressed here, yet playback ends: leaving takes precedence over the flag.
    ui->musicSuppressed = false;
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_FALSE(ui->rivalryPlayback);
    EXPECT_TRUE(ui->group6Permit);
}

TEST_F(RivalryBehaviourTest, TheSongIsAskedForWhileTheStateRunsAndStoppedAsItLeaves)
{
    Enter("PLAYSVANTXS", {{"Song", {"7"}}});
    Update(2);
    EXPECT_EQ(ui->song.pending, 1u);
    EXPECT_EQ(ui->song.track, 7u);
    // Clearing the pending mark lets the next check tell the stop request, track 0, from the
    // earlier request for track 7.
    ui->song.pending = 0; // the song manager took it
    Leave();
    Update();
    EXPECT_EQ(ui->song.pending, 1u);
    EXPECT_EQ(ui->song.track, 0u);
}

TEST_F(RivalryBehaviourTest, PauseWaitsOutAPageChangeAndResumesOnFinish)
{
    // A page change in progress holds the state in its entering phase, while the pause itself
    // already applies.
    ui->pageChangeWord = 1;
    Enter("PAUSEVANTIX");
    Update(3);
    EXPECT_EQ(Phase(), uint32_t(kHSMEntering));
    EXPECT_TRUE(ui->vantixPaused) << "paused from the first run";
    ui->pageChangeWord = 0;
    Update(3);
    EXPECT_EQ(Phase(), uint32_t(kHSMUpdating));
    // Reaching the running phase must not resume anything; the single resume belongs to the
    // finish.
    EXPECT_EQ(ui->vantixResumes, 0u);
    Leave();
    Update();
    EXPECT_TRUE(Finished());
    EXPECT_FALSE(ui->vantixPaused);
    EXPECT_EQ(ui->vantixResumes, 1u);
}
} // namespace
