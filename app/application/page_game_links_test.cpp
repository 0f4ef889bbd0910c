/*
 * Runs the installed page links against a headless game application, mostly by calling an
 * interface on the module's page runner and then reading the manager, view model or record behind
 * it. Each test initialises the application first, since that creates the runner and fills in its
 * links. Little game content is loaded, so many checks expect the empty answers, and records or
 * states are set by hand to reach the other branches. Some tests take a longer route, through Lua
 * scripts, routed screen commands or the players module's command inbox.
 */
#include "app/application/page_game_links.h"
#include "gamelogic/game_logic_module_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/application/game_application_test_support.h"
#include "core/text/crc.h"
#include "flow/behaviours/flow_game_links.h"
#include "network/network_request_pool.h"
#include "racecar/car_lamps.h"
#include "racecar/vehicle_controller_services.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/view_model_links.h"
#include "player/player_module.h"
#include "player/save/json_document.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/managers/ui_road_map_data.h"
#include "ui/viewmodels/view_model_set.h"
#include "ui/pages/page_runner_host.h"
#include "ui/pages/page_runner_test_support.h"
#include "ui/pages/ui_action_table.h"

#include <lua.hpp>

namespace
{
// The runner belongs to game logic's page runner host, so the application must be initialised
// before this is called.
PageRunner& Runner(GameApplication& app)
{
    return app.gameLogic.pageRunner->runner;
}

// An award service that is on and remembers what it granted.
class GrantedAwards final : public AwardService
{
public:
    bool IsEnabled() const override { return true; }
    int32_t Query() const override { return 0; }
    // Stores repeats as they come, so an award granted twice would show as a second entry in the
    // test's comparison.
    void Grant(uint32_t award) override { granted.push_back(award); }
    bool IsGranted(uint32_t award) const override
    {
        return std::find(granted.begin(), granted.end(), award) != granted.end();
    }
    std::vector<uint32_t> granted;
};
} // namespace

TEST_F(GameApplicationTest, TheSaveGameBlockBuildsStartsUpdatesAndStopsTheModulesPageRunner)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    ASSERT_NE(logic.pageRunner, nullptr);
    // The save-game block and the module must share one host; a second one would be started and
    // updated while the links sat in the first.
    EXPECT_EQ(logic.saveGame.pageRunner, logic.pageRunner);
    PageRunner& runner = Runner(*app);
    EXPECT_EQ(logic.bindingManager.FindObject(StringCrc32("PageRunner"))->object, &runner)
        << "built with the block, in the module's binding manager";
    EXPECT_NE(runner.session.GetRoot(), nullptr) << "its session variables in the module's heap";
    EXPECT_EQ(runner.session.GetAllocator(), logic.objectHeap);

    ASSERT_TRUE(logic.saveGame.Prepare());
    EXPECT_EQ(runner.active, 1u) << "started as game logic prepares";
    // Raised by hand so that the update has something to take back.
    runner.online = 1;
    logic.saveGameOnline.Update(0.25f);
    EXPECT_EQ(runner.online, 0u) << "updated first in the block's frame: no connection";

    // The pending UI values become the pages' session texts.
    ASSERT_TRUE(logic.pendingUIValues.Set("Rank", "4"));
    // Brings the pending text into the session. The "0" given here must not win over the pending
    // "4".
    logic.pendingUIValues.Apply("Rank", "0");
    EXPECT_STREQ(runner.session.ReadString("Rank", ""), "4");

    int steps = 0;
    // Shutdown works in steps and returns true when it has finished. The counter turns a shutdown
    // that never ends into a failure instead of a hang.
    while (!logic.saveGame.Shutdown())
        ASSERT_LT(++steps, 100000);
    EXPECT_EQ(runner.active, 0u) << "stopped as game logic shuts down";
}

TEST_F(GameApplicationTest, PageGameLinksAreInstalledWithTheApplicationAndGoWithIt)
{
    {
        Initialise();
        PageRunner& runner = Runner(*app);
        EXPECT_NE(runner.game, nullptr);
        EXPECT_NE(runner.screen, nullptr);
        EXPECT_NE(runner.trainingLinks, nullptr);
    }
    // The host is kept because it stays with the module when the links go; only the pointers
    // inside its runner are cleared.
    PageRunnerHost* pages = app->gameLogic.pageRunner;
    InstallPageGameLinks(nullptr);
    EXPECT_EQ(pages->runner.game, nullptr);
    EXPECT_EQ(pages->runner.screen, nullptr);
    EXPECT_EQ(pages->runner.trainingLinks, nullptr);
    // Restores what start-up had set, and shows that taking the links away is not final.
    InstallPageGameLinks(&app->gameLogic);
    EXPECT_NE(pages->runner.game, nullptr);
}

TEST_F(GameApplicationTest, PageGameLinksFillTheSelectedEventAndTheStartOrigin)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    PageGameLinks& game = *Runner(*app).game;

    // The two flags differ here and are reversed for the second event below, so swapped arguments
    // would be noticed.
    game.SetSelectedEvent(7712, true, false);
    EXPECT_EQ(logic.selectedEvent.eventId, 7712u);
    EXPECT_EQ(logic.selectedEvent.asCop, 1u);
    EXPECT_EQ(logic.selectedEvent.fromParameters, 0u);
    // The time is in microseconds: 61500000 is 61.5 seconds.
    game.SetSelectedEventTimeToBeat(61500000, u"Vex Marlow", 3);
    // The text arrives as UTF-8 and is kept as UTF-16, so the two bytes C3 A9 must come out as the
    // single unit 00E9.
    game.SetSecondText("Harbour \xC3\xA9tape");
    EXPECT_EQ(logic.selectedEvent.timeToBeat, 61500000);
    EXPECT_TRUE(logic.selectedEvent.rivalName.Equals(u"Vex Marlow"));
    EXPECT_EQ(logic.selectedEvent.extraValue, 3u);
    EXPECT_TRUE(logic.selectedEvent.detailText.Equals(u"Harbour \u00e9tape"));
    game.SetSelectedEvent(18, false, true);
    EXPECT_EQ(logic.selectedEvent.eventId, 18u);
    EXPECT_EQ(logic.selectedEvent.asCop, 0u);
    EXPECT_EQ(logic.selectedEvent.fromParameters, 1u);
    EXPECT_FALSE(logic.selectedEvent.HasTimeToBeat()) << "a new event forgets the old time";
    EXPECT_TRUE(logic.selectedEvent.rivalName.Equals(u"<INVALID NAME>"));

    // No challenge table is loaded: the event names no car.
    EXPECT_EQ(game.GetEventCopSide(18), 2u);
    game.SetStartOrigin("garage", "restart");
    EXPECT_STREQ(logic.challenges.startOriginWhere, "garage");
    EXPECT_STREQ(logic.challenges.startOriginHow, "restart");

    // No local competitor: never a cop, and nothing to change sides.
    EXPECT_FALSE(game.IsLocalCompetitorCop());
    game.SetLocalCompetitorCop(true);
    EXPECT_FALSE(game.IsLocalCompetitorCop());
    const int32_t local = logic.competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    ASSERT_GE(local, 0);
    // The links find the local record through this index, so the checks that follow would mean
    // nothing if it did not point to the new competitor.
    ASSERT_EQ(logic.competitors.localIndex, local);
    // The earlier call for the cop side found no competitor and must not have been saved up for
    // this one.
    EXPECT_FALSE(game.IsLocalCompetitorCop());
    game.SetLocalCompetitorCop(true);
    EXPECT_TRUE(game.IsLocalCompetitorCop());
    EXPECT_EQ(logic.competitors.records[local].isCop, 1u);
    game.SetLocalCompetitorCop(false);
    EXPECT_EQ(logic.competitors.records[local].isCop, 0u);

    // The car select's choice is the local competitor's.
    game.SetSelectedVehicleId(31);
    game.SetSelectedColourId(4);
    EXPECT_EQ(logic.carSelect.GetSelectedVehicleId(), 31u);
    EXPECT_EQ(logic.carSelect.GetSelectedColourId(), 4u);
    game.SetSelectedVehicleId(-1);
    game.SetSelectedColourId(-2);
    EXPECT_EQ(logic.carSelect.GetSelectedVehicleId(), 31u) << "no vehicle below 0";
    EXPECT_EQ(logic.carSelect.GetSelectedColourId(), 4u);
}

TEST_F(GameApplicationTest, PageGameLinksReachTheBlocksQueuesSequenceSlotsAndThePhotoCamera)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    UIManagers& block = *logic.uiManagers;
    PageGameLinks& game = *Runner(*app).game;

    bool empty = false;
    ASSERT_TRUE(game.FindQueueEmpty("Vantix", &empty));
    EXPECT_TRUE(empty);
    // Starts as false so that a stray write of true for the unknown queue would be seen.
    empty = false;
    EXPECT_FALSE(game.FindQueueEmpty("NoSuchQueue", &empty));
    EXPECT_FALSE(empty) << "left alone";
    game.PushVantixMessage(618430);
    EXPECT_EQ(block.messages.FindQueue("Vantix")->Count(), 0u) << "no loaded group holds the definition";
    game.ClearVantixQueue();
    // The queue is empty, so there is no head message to prolong, and the call must not add one.
    game.ExtendTransitionHeadTime(2000000);
    EXPECT_EQ(block.messages.FindQueue("Transition")->Count(), 0u);

    // Slots by name without regard to case; unknown names are slot 0.
    EXPECT_EQ(game.FindSequenceSlot("weapons"), 1);
    EXPECT_EQ(game.FindSequenceSlot("Background"), 4);
    EXPECT_EQ(game.FindSequenceSlot("Elsewhere"), 0);
    EXPECT_EQ(game.FindSequenceSlot(nullptr), -1);
    // A handle comes back even though nothing can play, so scripts have to ask IsSequenceRunning
    // and not rely on the number.
    const uint32_t handle = game.StartSequence(1, 440012);
    EXPECT_FALSE(game.IsSequenceRunning(1, handle)) << "no loaded group holds the definition";
    EXPECT_FALSE(game.HasRequestedSequence(1));
    EXPECT_FALSE(game.IsSequenceRunning(5, handle)) << "no sixth slot";

    // The photo-mode camera's reason is bit 4 of control group 0.
    game.DisableLumivistasCamera();
    // Bit 4 alone gives 1 << 4 = 16. The group counts as enabled again once its mask is back at 0.
    EXPECT_EQ(logic.controlGroups.reasonMask[0], 16u);
    EXPECT_FALSE(logic.controlGroups.IsEnabled(0));
    game.EnableLumivistasCamera();
    EXPECT_EQ(logic.controlGroups.reasonMask[0], 0u);
    EXPECT_TRUE(logic.controlGroups.IsEnabled(0));
}

TEST_F(GameApplicationTest, PageScreenLinksReachTheLayoutGroupLoadingScreensAndDefaultPages)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    UILayoutManager& layouts = logic.uiManagers->layouts;
    PageScreenLinks& screen = *Runner(*app).screen;

    screen.SetRequestedGroup(31);
    screen.SetRequestedScreen(2);
    EXPECT_EQ(layouts.RequestedGroup, 31u);
    EXPECT_EQ(layouts.RequestedScreen, 2u);
    screen.SetColourCubeNumber(7);
    EXPECT_EQ(logic.uiManagers->colourCubes.ColourCubeNumber, 7u) << "the page's post-processing number";
    screen.SetColourCubeNumber(0);
    EXPECT_EQ(logic.uiManagers->colourCubes.ColourCubeNumber, 0u);
    // Both flags are raised first, because clearing flags that were already 0 would prove nothing.
    layouts.LoadGroupBundle = layouts.ShowLoadingScreenForGroup = 1;
    screen.ClearGroupLoadFlags();
    EXPECT_EQ(layouts.LoadGroupBundle, 0u);
    EXPECT_EQ(layouts.ShowLoadingScreenForGroup, 0u);
    EXPECT_EQ(screen.GetGroupState(), 0u);
    layouts.GroupState = 2; // a group on its way: the link reads the manager's word, not a default
    EXPECT_EQ(screen.GetGroupState(), 2u);
    // Group 31 is the requested one, but its record is empty and the state is 2 instead of 5, so
    // two of the three conditions fail.
    EXPECT_FALSE(screen.IsGroupRunning(31)) << "no group record loaded";

    screen.ShowRandomLoadingScreen(6);
    EXPECT_TRUE(IsUILoadingReasonRaised(logic.uiManagers, 6));
    screen.ClearLoadingReason(6);
    EXPECT_FALSE(IsUILoadingReasonRaised(logic.uiManagers, 6));
    EXPECT_EQ(screen.GetVideoMovieNumber(), 0u);

    EXPECT_TRUE(screen.SetDefaultPageOverride("results", "cop_results"));
    EXPECT_TRUE(screen.SetDefaultPageOverride("garage", "front"));
    EXPECT_TRUE(screen.SetDefaultPageOverride("shop", "sale"));
    EXPECT_TRUE(screen.SetDefaultPageOverride("lobby", "teams"));
    EXPECT_FALSE(screen.SetDefaultPageOverride("career", "map")) << "four overrides";
    // Replacing a page needs no free place, so this succeeds although all four are taken.
    EXPECT_TRUE(screen.SetDefaultPageOverride("results", "racer_results")) << "a known context is replaced";
    EXPECT_EQ(screen.GetTextSource(), logic.saveGame.texts);
}

TEST_F(GameApplicationTest, TrainingLinksReadTheProfileAndPlayOnTheNonInteractiveSlot)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    // The training marks are part of the profile, so a fresh one gives them a place to be stored.
    ASSERT_TRUE(logic.saveGame.StartFreshProfile());
    TrainingSequenceLinks& training = *Runner(*app).trainingLinks;

    EXPECT_FALSE(training.HasSeenTrainingSequence(5101));
    training.MarkTrainingSequenceSeen(5101, true);
    EXPECT_TRUE(training.HasSeenTrainingSequence(5101));
    // The profile is asked as well as the link, so a link that merely remembered the mark by
    // itself would fail.
    EXPECT_TRUE(logic.saveGame.profile.HasSeenTrainingSequence(5101));
    EXPECT_FALSE(training.HasSeenTrainingSequence(5102));
    training.MarkTrainingSequenceSeen(5101, false);
    EXPECT_FALSE(training.HasSeenTrainingSequence(5101));

    EXPECT_FALSE(training.HasSequenceDefinition(5101)) << "no feedback group is loaded";
    // The slot takes the start and hands out a new handle, but nothing plays.
    const UIMessageSequenceInstance& slot = logic.uiManagers->sequences.slots[0];
    // Noted beforehand because the failed start returns -1 and so does not tell which handle the
    // slot gave out.
    const int32_t before = slot.handle;
    EXPECT_EQ(training.StartNonInteractiveSequence(5101), -1);
    EXPECT_NE(slot.handle, before) << "started on the NONINTERACTIVE slot";
    EXPECT_FALSE(training.IsNonInteractiveRunning(slot.handle));
    // -1 is what a failed start returns, so a caller that passes it back must hear that nothing is
    // running.
    EXPECT_FALSE(training.IsNonInteractiveRunning(-1));

    // Stopping a slot lets its request go only for the slot's own handle.
    PageGameLinks& game = *Runner(*app).game;
    UIRecordBuilder held;
    UIMessageSequenceInstance& weapons = logic.uiManagers->sequences.slots[2];
    // StopSequence acts only on a slot whose handle matches and which has a sequence requested, so
    // both are set by hand: a record built by the test and handle 5.
    weapons.requested = held.HandleOf(held.Record(64));
    weapons.handle = 5;
    game.StopSequence(2, 6);
    EXPECT_NE(weapons.requested.GetData(), nullptr) << "another handle";
    game.StopSequence(2, 5);
    EXPECT_EQ(weapons.requested.GetData(), nullptr);

    // Running is the first slot's own handle with a sequence requested; another slot's is not.
    UIRecordBuilder records;
    UIMessageSequenceInstance* slots = logic.uiManagers->sequences.slots;
    // Both slots get the same record but different handles, 41 and 42, so only the handle can make
    // the answers differ.
    slots[0].requested = records.HandleOf(records.Record(64));
    slots[0].handle = 41;
    slots[1].requested = slots[0].requested;
    slots[1].handle = 42;
    EXPECT_TRUE(training.IsNonInteractiveRunning(41));
    EXPECT_FALSE(training.IsNonInteractiveRunning(42));
    // The application outlives the test body, so its slots must not keep handles to records that
    // belong to the local builder.
    slots[0].requested = slots[1].requested = DovResource::THandle();
}

TEST_F(GameApplicationTest, PageGameLinksPlaceIconsOnTheRoadMapAndColourTheMapsRoads)
{
    Initialise();
    PageGameLinks& game = *Runner(*app).game;
    UIRoadMapData& map = GetUIRoadMapData();
    // The road map is reached through a global function and not through the application, so icons
    // left by another test are cleared first.
    map.ClearIcons();

    const float harbour[4] = {120.5f, 3.0f, -48.25f, 1.0f};
    const uint32_t id = game.AddMapIcon("Rival", "Kerbside", "RivalStyle", harbour, 1.5f, true);
    // 0 is the links' sign for no icon, so a real id must differ from it.
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(game.HasMapIcon(id));
    const MapIcon* icon = map.FindIcon(id);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->position.x, 120.5f);
    EXPECT_EQ(icon->position.z, -48.25f);
    EXPECT_EQ(icon->heading, 1.5f);
    EXPECT_EQ(icon->typeHash, StringCrc32("Rival"));
    EXPECT_EQ(icon->styleHash, StringCrc32("RivalStyle"));
    const float quarry[4] = {-7.0f, 0.5f, 300.0f, 1.0f};
    // The update must replace the position and the heading: the heading goes from 1.5 to 0, so one
    // left behind would show.
    game.UpdateMapIcon(id, quarry, 0.0f);
    EXPECT_EQ(map.FindIcon(id)->position.x, -7.0f);
    EXPECT_EQ(map.FindIcon(id)->heading, 0.0f);
    // An icon of a second type shows that removing by type spares the others.
    const uint32_t other = game.AddMapIcon("Shop", "Paint", "Paint", harbour, 0.0f, true);
    game.RemoveMapIconsOfType("Rival");
    EXPECT_FALSE(game.HasMapIcon(id));
    EXPECT_TRUE(game.HasMapIcon(other));
    game.RemoveMapIcon(other);
    EXPECT_EQ(map.GetIconCount(), 0u);

    // The map holds 32 icons: the 33rd gets no id.
    for (uint32_t i = 0; i < 32; ++i)
        ASSERT_NE(game.AddMapIcon("Shop", "Paint", "Paint", harbour, 0.0f, true), 0u) << i;
    EXPECT_EQ(game.AddMapIcon("Shop", "Paint", "Paint", harbour, 0.0f, true), 0u);
    // Emptied again so that a later test does not start with a full map.
    map.ClearIcons();

    // The map screen's road colours: the road takes an entry of its own.
    ASSERT_NE(app->gameLogic.viewModelSet, nullptr);
    DovViewModels::MapViewModel& screen = app->gameLogic.viewModelSet->map;
    game.SetRoadColour(412, "Highlight");
    bool found = false;
    // The test does not rely on which entry the road takes, so it searches the whole list for road
    // 412.
    for (const DovViewModels::MapViewModel::RoadIcon& road : screen.roadIcons)
        found = found || road.road == 412u;
    EXPECT_TRUE(found);
    game.SetRoadColour(-1, "Highlight");
}

TEST_F(GameApplicationTest, PageGameLinksAskTheCareersRankListForBounties)
{
    Initialise();
    PageGameLinks& game = *Runner(*app).game;
    // No rank list is loaded: neither side has a largest bounty, and every bounty is rank 0.
    EXPECT_EQ(game.GetMaxRankBounty(true), -1);
    // The answer is -1 and not 0 because the search through an empty list finds no rank of the
    // side, so the list is not asked for a maximum.
    EXPECT_EQ(game.GetMaxRankBounty(false), -1);
    EXPECT_EQ(game.GetRankForBounty(250000, false), 0);
}

// The UI's statistics actions work on the event report: the bonus bounty grows and asks for the
// unlocks again, the record goes into the profile, and clearing empties the record and the bonus.
TEST_F(GameApplicationTest, PageGameLinksKeepTheEventsStatisticsInTheReport)
{
    Initialise();
    PageGameLinks& game = *Runner(*app).game;
    VantixGameReport& report = app->gameLogic.saveGameOnline.report;
    // The bonus starts from a known value, which makes the later total 0 + 1500 + 250 = 1750.
    report.extraBounty = 0;
    ASSERT_TRUE(app->gameLogic.saveGame.StartFreshProfile());
    // Looking at the unlocks brings them up to date.
    app->gameLogic.unlocks.MarkNewUnlocksSeen(false);
    // The unlocks have to be up to date here, or the staleness check below would pass without
    // AddBonusBounty having done anything.
    ASSERT_FALSE(app->gameLogic.unlocks.IsStale());
    game.AddBonusBounty(1500);
    game.AddBonusBounty(250);
    EXPECT_EQ(report.extraBounty, 1750u);
    EXPECT_TRUE(app->gameLogic.unlocks.IsStale()) << "the unlocks are looked at again";

    report.stats.Clear();
    // The record is filed in the profile under this id, which HasEventRecord asks for below.
    report.stats.eventId = 1101;
    report.stats.busts = 3;
    report.stats.distance = 420.0f;
    game.SaveStatsToProfile();
    const SaveGameInterface& profile = app->gameLogic.saveGame.profile;
    EXPECT_TRUE(profile.HasEventRecord(1101));
    // The report keeps the distance as a float, 420.0, and the profile gives it back as the whole
    // number 420.
    EXPECT_EQ(profile.GetDriveStat(1), 420u) << "the distance driven";
    EXPECT_TRUE(app->gameLogic.saveGame.saveRequested) << "and a save is asked for";

    // Cleared only after saving; in the other order there would be no statistics left to put into
    // the profile.
    game.ClearStatTracker();
    EXPECT_EQ(report.extraBounty, 0u);
    EXPECT_EQ(report.stats.eventId, 0u);
    EXPECT_EQ(report.stats.busts, 0);
    EXPECT_EQ(report.stats.distance, 0.0f);
}

TEST_F(GameApplicationTest, PageGameLinksHandTheContentReportsComplaintTypeCountedFromOne)
{
    Initialise();
    PageGameLinks& game = *Runner(*app).game;
    ContentReportingManager& reports = app->gameLogic.contentReporting;
    ServiceUrlSeam pool{app->network};
    // The report services get test addresses so that a report can be prepared. Nothing is sent,
    // because startRequest is replaced below.
    pool.SetServiceUrl("content_petition", "https://petition.test/complain");
    pool.SetServiceUrl("content_rep_view", "https://petition.test/view");
    pool.SetServiceUrl("content_rep_hide", "https://petition.test/hide");
    pool.SetServiceUrl("content_rep_show", "https://petition.test/show");
    // The lambdas below capture nothing, so the counter they raise has to be static. Its value
    // would survive a repeated run in the same process, hence the reset on the next line.
    static uint32_t starts = 0;
    starts = 0;
    reports.links.locale = [](void*) { return "enGB"; };
    reports.links.sessionKey = [](void*) { return "key"; };
    reports.links.startRequest = [](void*, NetworkRequest& request, const void*, uint32_t) -> uint32_t
    {
        ++starts;
        // Marks the request as done on the spot, so the first report is not still under way when
        // the second one is made.
        request.state = NetworkRequest::kDone;
        return 0;
    };
    // The body is copied into a string at once, since GetBody() gives the manager's current body
    // and the next report changes it.
    const std::string body = [&]
    {
        // The page's type 0 becomes complaint type 1, which the body spells out by name. In the
        // same way 5 becomes 6 further down, the last type that is accepted, and 6 becomes 7 and
        // is refused.
        game.ReportContent("FeedPost", 987654321, 0, 77, 0, "");
        return std::string(reports.GetBody());
    }();
    EXPECT_EQ(starts, 1u);
    EXPECT_NE(body.find("complaintType=VulgarContent"), std::string::npos) << body;
    EXPECT_NE(body.find("target1accountId=987654321"), std::string::npos) << body;
    EXPECT_NE(body.find("subject=FeedPost"), std::string::npos) << body;

    game.ReportContent("LockerContent", 5, 5, 12, 0, "photo");
    EXPECT_EQ(starts, 2u);
    EXPECT_NE(std::string(reports.GetBody()).find("complaintType=ChildSolicitation"), std::string::npos);
    // The subject joins the kind and the text with a colon, which percent-encoding writes as %3A.
    EXPECT_NE(std::string(reports.GetBody()).find("LockerContent%3Aphoto"), std::string::npos) << reports.GetBody();

    game.ReportContent("LockerContent", 5, 6, 12, 0, "photo");
    game.ReportContent("Elsewhere", 5, 0, 12, 0, "photo");
    EXPECT_EQ(starts, 2u) << "no seventh type, no other content";
    pool.Release();
}

TEST_F(GameApplicationTest, PageGameLinksReachTheImageManagersWebcamAndTheSequenceTracks)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    PageGameLinks& game = *Runner(*app).game;

    // The headless game has no webcam: nothing streams, and no picture is saved before the
    // image manager has loaded.
    EXPECT_FALSE(game.IsWebcamAvailable());
    EXPECT_FALSE(game.StartWebcamStream());
    EXPECT_FALSE(game.RequestProfilePicSave());
    // The capture's own states go to the page action, which maps 5 and 4.
    for (uint32_t state : {4u, 5u, 0u})
    {
        // Written straight into the image manager, because without a webcam no capture would reach
        // these states.
        logic.images.captureState = state;
        EXPECT_EQ(game.GetProfilePicUploadState(), state);
    }
    logic.images.captureState = ImageManager::kCaptureIdle;

    // The first sequence slot's tracks are the queues its running sequence claimed: none yet.
    UIMessageSequenceInstance& slot = logic.uiManagers->sequences.slots[0];
    ASSERT_EQ(slot.queueCount, 0u);
    EXPECT_FALSE(game.HasTrackQueue(0));
    EXPECT_TRUE(game.IsTrackQueueEmpty(0)) << "a track that does not exist is empty";
    // With no queue claimed, this push and the clear after it have nothing to act on and only need
    // to return.
    game.PushTrackMessage(0, 618430);
    game.ClearTrackQueue(0);
    // One claimed track: that queue, and nothing past it.
    UIMessageQueue* hud = logic.uiManagers->messages.FindQueue("Hud");
    ASSERT_NE(hud, nullptr);
    // A queue and a count set by hand give the slot the state of a sequence that has claimed one
    // track. The two must agree, because a track at or above queueCount is refused: track 0 is
    // found and track 1 is not.
    slot.queues[0] = hud;
    slot.queueCount = 1;
    EXPECT_TRUE(game.HasTrackQueue(0));
    EXPECT_TRUE(game.IsTrackQueueEmpty(0));
    EXPECT_FALSE(game.HasTrackQueue(1));
    EXPECT_FALSE(game.HasTrackQueue(-1));
    game.PushTrackMessage(0, 618430);
    EXPECT_TRUE(game.IsTrackQueueEmpty(0)) << "no loaded group holds the definition";
    // No sequence made this claim, so it is taken back before the application goes on with the
    // slot.
    slot.queues[0] = nullptr;
    slot.queueCount = 0;
}

TEST_F(GameApplicationTest, PageGameLinksReachTheCarSelectUnlocksExtrasAndSettingsViewModels)
{
    Initialise();
    PageGameLinks& game = *Runner(*app).game;
    GameLogicModule& logic = app->gameLogic;
    ASSERT_NE(logic.viewModelSet, nullptr);
    DovViewModels::ViewModelSet& set = *logic.viewModelSet;

    // The car select: the showroom's mode is the state; stopping hides it.
    EXPECT_EQ(game.GetCarSelectState(), 0u);
    logic.carSelect.Show(false);
    // The manager's mode reaches the script as a plain number: 0 before anything was shown, 2
    // while shown and 1 once hidden.
    EXPECT_EQ(game.GetCarSelectState(), 2u);
    game.StopCarSelect();
    EXPECT_EQ(game.GetCarSelectState(), 1u);
    EXPECT_EQ(logic.carSelect.GetMode(), CarSelectManager::kModeHidden);
    game.SetFocusedTier(3);
    EXPECT_EQ(set.carSelect.focusedTier, 3u);
    game.SetFocusedVehicleId(4711, true);
    EXPECT_EQ(set.carSelect.focusedVehicle, 4711u);
    EXPECT_EQ(logic.carSelect.GetShownVehicle(), 4711u) << "shown as well";
    // With show false only the focus moves: 4712 is focused while 4711 stays on display.
    game.SetFocusedVehicleId(4712, false);
    EXPECT_EQ(set.carSelect.focusedVehicle, 4712u);
    EXPECT_EQ(logic.carSelect.GetShownVehicle(), 4711u);
    game.SetFocusedVehicleId(-1, true);
    EXPECT_EQ(set.carSelect.focusedVehicle, 4712u) << "no vehicle -1";
    game.SetFocusedColourId(6);
    EXPECT_EQ(set.carSelect.currentColour, 6u);
    game.SetFocusedColourId(-2);
    EXPECT_EQ(set.carSelect.currentColour, 6u);
    // Compared with the manager's own answer and not with a fixed value, since the link only has
    // to pass it on.
    EXPECT_EQ(game.IsCarSelectSequenceComplete(), logic.carSelect.IsPresentationDone());
    // The chosen car is shown; vehicle 0 is a vehicle, -1 none.
    game.SetSelectedVehicleId(5);
    EXPECT_EQ(logic.carSelect.GetShownVehicle(), 5u);
    game.SetSelectedVehicleId(0);
    EXPECT_EQ(logic.carSelect.GetShownVehicle(), 0u);
    game.SetSelectedVehicleId(-1);
    EXPECT_EQ(logic.carSelect.GetShownVehicle(), 0u);

    // The unlocks view model's shown assets; a negative asset changes nothing.
    game.SetCurrentRankUnlock(31);
    game.SetCurrentTierUnlock(32);
    game.SetCurrentWeaponUnlock(33);
    game.SetCurrentVehicleUnlock(34);
    EXPECT_EQ(set.unlocks.shownRank, 31u);
    EXPECT_EQ(set.unlocks.shownTier, 32u);
    EXPECT_EQ(set.unlocks.shownWeapon, 33u);
    EXPECT_EQ(set.unlocks.vehicleUnlock, 34u);
    game.SetCurrentRankUnlock(-5);
    EXPECT_EQ(set.unlocks.shownRank, 31u);
    EXPECT_EQ(game.GetUnlocksCount(false, 0), uint32_t(set.unlocks.GetUnlocksCount(false, 0)));

    // Extras entries count from 1, and handles are the slots' 32-bit ones.
    EXPECT_EQ(game.StartExtrasSequence(0, 0), 0u);
    // The low 32 bits of 1 << 40 are all 0, so a plain cast would ask about handle 0. The link has
    // to refuse the number instead.
    EXPECT_FALSE(game.IsExtrasSequenceRunning(0, uint64_t(1) << 40));

    // The account pages' flags, by page; a fourth page is none.
    DovViewModels::AccountManagementViewModel& account = set.settings.accountManagement;
    struct Case
    {
        uint32_t page;
        // The flags expected after the page is switched on. When it is switched off from an
        // all-true start, the expected values are the opposite of these.
        bool terms, profile, account;
    };
    for (const Case c : {Case{0, true, false, false}, Case{1, false, true, false}, Case{2, false, false, true},
                         Case{3, false, false, false}})
    {
        // The flags start all false before switching on and all true before switching off, so a
        // change can be seen from either side. Page 1 switched on gives false, true, false, and
        // page 3 leaves all three false.
        account.termsVisible = account.profileVisible = account.accountVisible = false;
        game.SetAccountPageFlag(c.page, true);
        EXPECT_EQ(account.termsVisible, c.terms) << c.page;
        EXPECT_EQ(account.profileVisible, c.profile) << c.page;
        EXPECT_EQ(account.accountVisible, c.account) << c.page;
        account.termsVisible = account.profileVisible = account.accountVisible = true;
        game.SetAccountPageFlag(c.page, false);
        EXPECT_EQ(account.termsVisible, !c.terms) << c.page;
        EXPECT_EQ(account.accountVisible, !c.account) << c.page;
    }
    // The controller settings, with one configuration listed.
    DovViewModels::ControllerSettingsViewModel& controllers = set.settings.controllerSettings;
    controllers.pendingChanges = true;
    game.ClearControllerModified(0);
    EXPECT_FALSE(controllers.pendingChanges);
    // Resetting and saving work on a listed configuration, so the count is set to 1 to let
    // controller 0 exist.
    controllers.configurationCount = 1;
    game.ResetControllerConfiguration(0);
    // Resetting counts as an edit, so the pending flag goes up and stays up until the
    // configuration is saved.
    EXPECT_TRUE(controllers.pendingChanges) << "the defaults copied over the edits";
    game.SaveControllerConfiguration(0);
    EXPECT_FALSE(controllers.pendingChanges) << "saved";
    game.StartControllerBinding(0, -1);
    EXPECT_FALSE(controllers.bindInProgress);
    game.StartControllerBinding(0, 2);
    EXPECT_TRUE(controllers.bindInProgress);
    EXPECT_EQ(controllers.bindingController, 0u);
    EXPECT_EQ(controllers.bindingOption, 2u);
    // The binding begun above is ended by hand, since no controller input will come to finish it.
    controllers.bindInProgress = false;
    // A marker value: a lower count afterwards shows that the lists were built again.
    controllers.configurationCount = 99;
    game.ReloadControllerConfigurations();
    EXPECT_LT(controllers.configurationCount, 99) << "listed again from the peripherals module";
}

// The pages' online actions leave their values in game logic's fields, the friends carousel
// rebuilds only while a page says it is shown, and the social achievements go to the award
// service.
TEST_F(GameApplicationTest, PageGameLinksFillTheOnlineFieldsTheFriendsCarouselAndTheAwards)
{
    Initialise();
    PageGameLinks& game = *Runner(*app).game;
    GameLogicModule& logic = app->gameLogic;
    ASSERT_NE(logic.viewModelSet, nullptr);

    // Ids that use the upper 32 bits as well show that neither half is lost on the way.
    game.SetFriendInviteUserId(0x1234567890ABCDEFull);
    EXPECT_EQ(logic.friendInviteUserId, 0x1234567890ABCDEFull);
    EXPECT_EQ(logic.joinFriendRequest, 0u) << "inviting asks for no join";
    game.SetJoinFriendUserId(0xFEDCBA9876543210ull);
    EXPECT_EQ(logic.joinFriendUserId, 0xFEDCBA9876543210ull);
    EXPECT_EQ(logic.joinFriendRequest, 1u);
    EXPECT_EQ(logic.friendInviteUserId, 0x1234567890ABCDEFull) << "the invite is kept";
    // The page's create-game numbers are what the flow's create and quick join send: the
    // playlist and the car tier.
    game.SetCreateGameParameters(3, 7);
    // Read back through the flow's links and not from the module's fields, which covers the path
    // that creating and quick joining use.
    EXPECT_EQ(GetFlowGameLinks().getSelectedPlaylist(), 3u);
    EXPECT_EQ(GetFlowGameLinks().getSelectedCarTier(), 7u);
    // A second pair shows that the flow reads the current selection and does not hold on to the
    // first.
    game.SetCreateGameParameters(41, 2);
    EXPECT_EQ(GetFlowGameLinks().getSelectedPlaylist(), 41u);
    EXPECT_EQ(GetFlowGameLinks().getSelectedCarTier(), 2u);
    game.SetPhotoModeWord(2);
    EXPECT_EQ(logic.photoModeWord, 2u);
    game.SetPhotoModeWord(0);
    EXPECT_EQ(logic.photoModeWord, 0u);

    DovViewModels::FriendsCarouselViewModel& carousel = logic.viewModelSet->friendsCarousel;
    carousel.active = false;
    game.SetFriendsViewModelActive(true);
    EXPECT_TRUE(carousel.active);
    game.SetFriendsViewModelActive(false);
    EXPECT_FALSE(carousel.active);

    logic.progression.recommendationIsNew = 1;
    game.MarkRecommendedEventAsOld();
    EXPECT_EQ(logic.progression.recommendationIsNew, 0);

    // With the game's disabled service nothing is granted; with an enabled one each award once.
    game.AwardAchievement(2);
    GrantedAwards service;
    // The service is a local object, so it has to be taken out again with SetService(nullptr)
    // before the test body ends.
    logic.awards.SetService(&service);
    // Award 2 is granted now although it was asked for before: the request made while the service
    // was disabled left nothing behind that would block this one.
    game.AwardAchievement(2);
    game.AwardAchievement(40);
    game.AwardAchievement(2);
    EXPECT_EQ(service.granted, (std::vector<uint32_t>{2, 40}));
    logic.awards.SetService(nullptr);
}

TEST_F(GameApplicationTest, PageGameLinksPutTheControlsScreenBackInItsFirstState)
{
    Initialise();
    PageGameLinks& game = *Runner(*app).game;
    ASSERT_NE(app->gameLogic.viewModelSet, nullptr);
    DovViewModels::ControllerSettingsViewModel& controllers = app->gameLogic.viewModelSet->settings.controllerSettings;
    game.ReloadControllerConfigurations();
    // The fields are moved off their first values so that the reset has something to undo.
    controllers.configurationCount = 2;
    controllers.pendingChanges = true;
    controllers.bindInProgress = true;
    controllers.waitingForRelease = true;
    controllers.bindingController = 1;
    controllers.bindingOption = 12;
    game.ResetControllerSettingsMenu();
    EXPECT_EQ(controllers.configurationCount, 0u);
    EXPECT_FALSE(controllers.pendingChanges);
    EXPECT_FALSE(controllers.bindInProgress);
    EXPECT_FALSE(controllers.waitingForRelease);
    EXPECT_EQ(controllers.bindingController, 0u);
    EXPECT_EQ(controllers.bindingOption, 0u);
    EXPECT_EQ(uint32_t(controllers.bindingFinishedReason), 3u) << "no binding has finished";
}

namespace
{
// Answers null for a missing value and for one that is not a JSON object, so calls can be chained
// without checks in between. The kind is tested first because static_cast itself checks nothing.
const JsonValue* Member(const JsonValue* object, const char* name)
{
    const JsonObject* o = object != nullptr && object->kind == kJsonObject ? static_cast<const JsonObject*>(object)
                                                                           : nullptr;
    return o != nullptr ? o->FindMemberByName(name) : nullptr;
}
} // namespace

TEST_F(GameApplicationTest, TheRivalryPagesReadTheGameThroughItsServices)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    PageRunner& runner = Runner(*app);
    // Preparing the save-game block starts the page runner, and with it the data requests and the
    // image cache checked next.
    ASSERT_TRUE(logic.saveGame.Prepare());
    ASSERT_NE(runner.dataRequests.services, nullptr) << "started over the game's services";
    ASSERT_NE(runner.imageCache.profilePictures, nullptr);

    // A local answer built as a page asks for it: the career header of both sides. No rank
    // data is loaded: both careers stand at rank 0.
    MemoryHeap* heap = logic.objectHeap;
    JsonParser parser(heap);
    const char request[] = R"({"getComponent": "main_header", "perspective": "both"})";
    // For a char array, sizeof includes the closing zero byte, so the length given to the parser
    // counts it too.
    JsonValue* asked = parser.Parse(request, sizeof request);
    ASSERT_NE(asked, nullptr);
    // The cast relies on the request text being a JSON object. The answer is built in the same
    // heap as the request, and both are destroyed with that heap below.
    JsonObject* answer = runner.dataRequests.BuildLocal(static_cast<JsonObject*>(asked), heap);
    ASSERT_NE(answer, nullptr);
    const JsonValue* info = Member(answer, "Info");
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->kind, uint32_t(kJsonArray));
    const auto* careers = static_cast<const JsonArray*>(info);
    // The perspective "both" asks for one entry for each side, hence two.
    ASSERT_EQ(careers->count, 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const JsonValue* rank = Member(careers->GetElement(i), "RankNumber");
        // This has to hold before the next line casts to JsonInteger and reads its value. The
        // const_cast is there because AsInteger takes a pointer to a non-const value.
        ASSERT_NE(JsonValue::AsInteger(const_cast<JsonValue*>(rank)), nullptr);
        EXPECT_EQ(static_cast<const JsonInteger*>(rank)->value, 0);
    }
    JsonValue::Destroy(answer, heap);
    JsonValue::Destroy(asked, heap);

    // The game's services: no local competitor, no profile, nobody signed in.
    VantixGameServices& game = *runner.dataRequests.services;
    EXPECT_EQ(game.GetLocalPlayerName(), nullptr);
    EXPECT_FALSE(game.IsLocalCompetitorActiveCop());
    EXPECT_EQ(game.GetLocalCompetitorName(), nullptr);
    // Given values other than 0, so that a failed read that wrote to the outputs would show.
    int64_t time = 5;
    int32_t attempts = 6;
    EXPECT_FALSE(game.ReadEventResult(7712, &time, &attempts));
    EXPECT_EQ(time, 5);
    EXPECT_EQ(attempts, 6);
    // With a profile: the event's row gives its time and the attempts counted.
    ASSERT_TRUE(logic.saveGame.StartFreshProfile());
    // The row is filled in two ways: success and time are set by this update, while the attempts
    // are counted by the two calls after it.
    ProfileQuery row("events");
    row.AddKey("event_id", 0, 7712);
    row.AddUpdate("success", 0, 1, kProfileSet);
    row.AddUpdate("time", 0, 81234567, kProfileSet);
    ASSERT_TRUE(logic.saveGame.profile.RunUpdate(row));
    logic.saveGame.profile.IncrementAttempts(7712);
    logic.saveGame.profile.IncrementAttempts(7712);
    EXPECT_TRUE(game.ReadEventResult(7712, &time, &attempts));
    EXPECT_EQ(time, 81234567);
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(game.ReadEventResult(7712, nullptr, nullptr)) << "either output may be left out";
    // Event 7713 has no row, so the result stored for 7712 must not answer for it.
    EXPECT_FALSE(game.ReadEventResult(7713, &time, &attempts));
    int32_t events[4] = {};
    EXPECT_EQ(game.GetSpeedwallEvents(1, events, 4), 0u);
    EXPECT_FALSE(game.IsCopEvent(18)) << "no challenge table: the event names no car";
    EXPECT_EQ(game.GetTexts(), logic.saveGame.texts);
    EXPECT_STREQ(game.GetLanguageName(), "") << "no UI configuration names the language";

    // The profile pictures: big, medium and small are the manager's full, preview and
    // thumbnail slots, each only once it is shown.
    VantixProfilePictures& pictures = *runner.imageCache.profilePictures;
    ProfilePicManager& manager = logic.profilePictures;
    const int32_t slots[3] = {ProfilePicManager::kLocalFull, ProfilePicManager::kLocalPreview,
                              ProfilePicManager::kLocalThumbnail};
    for (uint32_t size = 0; size < 3; ++size)
    {
        ProfilePicSlot& slot = manager.slots[slots[size]];
        // The slot is changed by hand below, so its whole state is saved here and put back at the
        // end of each round.
        const ProfilePicSlot saved = slot;
        EXPECT_EQ(pictures.GetLocalPicture(size), manager.GetSlotTexture(slots[size]));
        slot.hasRaster = true;
        // A slot with a raster is handed out in state 2 but not in state 1, so having a raster is
        // not enough by itself.
        slot.state = 2;
        EXPECT_EQ(pictures.GetLocalPicture(size), &slot.raster) << size;
        slot.state = 1;
        EXPECT_EQ(pictures.GetLocalPicture(size), nullptr) << "not shown yet: " << size;
        slot = saved;
    }
    // The sizes run from 0 to 2, so 3 names no slot and gives null.
    EXPECT_EQ(pictures.GetLocalPicture(3), nullptr);

    InstallPageGameLinks(nullptr);
    EXPECT_EQ(runner.vantixServices, nullptr);
    EXPECT_EQ(runner.profilePictures, nullptr);
    InstallPageGameLinks(&logic);
}

TEST_F(GameApplicationTest, TheOptionsPagesChangeTheGamesSettingsFileAndSongs)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    DovViewModels::ViewModelSet& set = logic.GetViewModelSet();
    auto* options = set.Links().options;
    ASSERT_NE(options, nullptr);
    // The module's load reads the options' links again once the other modules are published.
    static_cast<GameLogicOptionsHost*>(options)->RefreshLinks();
    EXPECT_EQ(options->config, &settings) << "the system module's settings file";
    EXPECT_NE(options->gameClock, nullptr);

    // The graphics page, as its script drives it: opened, the fourth row (high-resolution
    // textures) chosen and switched on, then off.
    settings.hiResTextures = false;
    // A routed command names the screen, the action and its argument as text. SetSelectedItemValue
    // carries no row number, so a row has to be selected before a value is set.
    set.DispatchRoutedCommand("GRAPHICS", "PrepareScreen", "");
    set.DispatchRoutedCommand("GRAPHICS", "SetSelectedItem", "4");
    set.DispatchRoutedCommand("GRAPHICS", "SetSelectedItemValue", "1");
    EXPECT_TRUE(settings.hiResTextures);
    set.DispatchRoutedCommand("GRAPHICS", "SetSelectedItemValue", "0");
    EXPECT_FALSE(settings.hiResTextures);
    // A setting changed behind the page shows when the screen opens again.
    settings.motionBlur = true;
    set.DispatchRoutedCommand("GRAPHICS", "PrepareScreen", "");
    EXPECT_EQ(set.settings.graphics.motionBlur.value, 1u);

    // The audio page: the playback order rebuilds the UI song manager's order, music at 0 stops
    // the songs.
    UISongManager& songs = logic.uiManagers->songs;
    // Row 4 is the playback order and row 1 the music volume. The selected row stays selected, so
    // the value commands that follow act on it until another is chosen.
    set.DispatchRoutedCommand("AUDIO_SETTINGS", "SetSelectedItem", "4");
    set.DispatchRoutedCommand("AUDIO_SETTINGS", "SetSelectedItemValue", "0");
    EXPECT_EQ(songs.shuffle, 0u);
    EXPECT_FALSE(options->SongsShuffled());
    set.DispatchRoutedCommand("AUDIO_SETTINGS", "SetSelectedItemValue", "1");
    EXPECT_EQ(songs.shuffle, 1u);
    EXPECT_TRUE(options->SongsShuffled());
    set.DispatchRoutedCommand("AUDIO_SETTINGS", "SetSelectedItem", "1");
    set.DispatchRoutedCommand("AUDIO_SETTINGS", "SetSelectedItemValue", "0");
    EXPECT_EQ(songs.enabled, 0u);
    set.DispatchRoutedCommand("AUDIO_SETTINGS", "SetSelectedItemValue", "7");
    // The volume 7 turns the songs on again; enabled is a switch with 0 or 1 and does not hold the
    // volume.
    EXPECT_EQ(songs.enabled, 1u);

    // The extras play in the background slot; a definition no loaded group holds starts nothing.
    EXPECT_EQ(options->StartExtrasSequence(0), 0u);
    EXPECT_EQ(options->StartExtrasSequence(880021), 0u);
    EXPECT_FALSE(options->IsExtrasSequenceRunning(0));
    EXPECT_EQ(options->SkuRegion(), 1u);
}

TEST_F(GameApplicationTest, ThePageScriptsOptionsActionsReachTheGamesSettingsMenu)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    PageRunner& runner = Runner(*app);
    ASSERT_TRUE(logic.saveGame.Prepare());
    // No memory budget is built here, so the runner's feature memory has no script pool: the
    // script host starts over heaps of the test's, with the game's UI action table.
    page_test::TestHeap scripts{786432 * 2};
    page_test::TestHeap shared{1u << 20};
    // The host is stopped and its started mark cleared before Start is called, so that it begins
    // afresh on the test's own heaps.
    runner.scriptHost.Stop();
    runner.scriptHost.started = 0;
    runner.scriptHost.Start(&scripts.heap, &shared.heap);
    lua_State* L = runner.scriptHost.GetState();
    ASSERT_NE(L, nullptr);
    // A page control's script call, as the page controls make it.
    auto run = [&](const char* code)
    {
        // The scope makes the runner the current context while the script runs. The UI actions
        // work only inside such a scope, as the end of this test shows.
        UiActionContext::Scope scope(&runner, nullptr);
        // luaL_dostring gives 0 on success. Results or an error message may be left on the Lua
        // stack, and lua_settop(L, 0) drops them so that they do not pile up over the calls.
        const bool ran = luaL_dostring(L, code) == 0;
        lua_settop(L, 0);
        return ran;
    };
    DovViewModels::SettingsViewModel& settings = logic.GetViewModelSet().settings;
    DovViewModels::AccountManagementViewModel& account = settings.accountManagement;
    ASSERT_TRUE(run("StartSettingsScreen('TOS') StartSettingsScreen('PRV_PROFILE')"));
    EXPECT_TRUE(account.termsVisible);
    EXPECT_TRUE(account.profileVisible);
    EXPECT_FALSE(account.accountVisible);
    // Only the terms page is left here, so the profile flag raised by the same earlier chunk must
    // stay up.
    ASSERT_TRUE(run("EndSettingsScreen('TOS')"));
    EXPECT_FALSE(account.termsVisible);
    EXPECT_TRUE(account.profileVisible);

    // Leaving the settings screen asks the save game for a save of the changed profile.
    logic.saveGame.profile.modified = true;
    // Cleared first so that the check below sees the request made by this action and not an older
    // one.
    logic.saveGame.saveRequested = false;
    ASSERT_TRUE(run("EndSettingsScreen('SETTINGS')"));
    EXPECT_TRUE(logic.saveGame.saveRequested);

    // The controls screen: its lists are built from the peripherals and dropped on leaving.
    DovViewModels::ControllerSettingsViewModel& controls = settings.controllerSettings;
    // Moved off 3, so that finding 3 afterwards shows that leaving the screen ran the reset.
    controls.bindingFinishedReason = 0;
    ASSERT_TRUE(run("StartSettingsScreen('CONTROLLERS') EndSettingsScreen('CONTROLLERS')"));
    EXPECT_EQ(controls.configurationCount, 0);
    EXPECT_EQ(controls.bindingFinishedReason, 3) << "the menu's reset";
    // Outside a page control's call the actions do nothing.
    ASSERT_EQ(luaL_dostring(L, "StartSettingsScreen('TOS')"), 0);
    // The chunk runs without an error because the function exists; with no context set, the call
    // just has no effect.
    EXPECT_FALSE(account.termsVisible);
    // The host runs on the two heaps of this test, so it must stop before they are destroyed at
    // the end of the body.
    runner.scriptHost.Stop();
}

// The application's start-up installs the vehicle controllers' services, and the car lighting's
// world-lamp lookup with them: nothing is left as the empty defaults.
TEST_F(GameApplicationTest, StartUpInstallsTheVehicleControllerServices)
{
    // Both service tables are global and may have been filled by an earlier test, so they are
    // emptied to show that this start-up fills them.
    GetVehicleControllerServices() = VehicleControllerServices();
    GetCarLightingServices().getWorldLamp = nullptr;
    Initialise();
    const VehicleControllerServices& s = GetVehicleControllerServices();
    EXPECT_NE(s.getVehicle, nullptr);
    EXPECT_NE(s.getCompetitorValue, nullptr);
    EXPECT_NE(s.isCompetitorListedForLocalPlayer, nullptr);
    EXPECT_NE(s.getLocalPlayerRaceCarIndex, nullptr);
    EXPECT_NE(GetCarLightingServices().getWorldLamp, nullptr);
}

// The friends carousel's actions reach the players module as the commands it runs for them:
// removing a friend is 14 and a game invite 11 (the players module removes or invites whoever
// the command names), a friend-request answer 12 and an invite answer 13 with the decision.
TEST_F(GameApplicationTest, PageGameLinksPostTheFriendAndInviteCommandsThePlayersModuleRuns)
{
    Initialise();
    PageGameLinks& game = *Runner(*app).game;
    struct Case
    {
        const char* what;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*call)(PageGameLinks&);
        uint32_t command;
        uint64_t id;
        // -1 marks a command that carries no decision and skips the last check of the loop.
        int32_t decision;
    };
    const Case cases[] = {
        {"remove", [](PageGameLinks& g) { g.RemoveFriend(0x1122334455667788ull); }, 14, 0x1122334455667788ull, -1},
        {"invite", [](PageGameLinks& g) { g.SendGameInvite(0x0000000900000003ull); }, 11, 0x0000000900000003ull, -1},
        {"accept friend", [](PageGameLinks& g) { g.AnswerFriendRequest(77, true); }, 12, 77, 1},
        {"refuse friend", [](PageGameLinks& g) { g.AnswerFriendRequest(76, false); }, 12, 76, 0},
        {"accept invite", [](PageGameLinks& g) { g.AnswerGameInvite(79, true); }, 13, 79, 1},
        {"refuse invite", [](PageGameLinks& g) { g.AnswerGameInvite(78, false); }, 13, 78, 0},
    };
    ModuleCommandBuffer& inbox = app->playerInbox;
    for (const Case& c : cases)
    {
        // Emptied before each case, so the one entry counted below is the one this case posted.
        inbox.list.Reset();
        c.call(game);
        ASSERT_EQ(inbox.GetCount(), 1) << c.what;
        const RecordEntry& entry = inbox.GetEntry(0);
        // A command without a decision may be shorter than one with it, so only the part with the
        // id is required of every entry.
        ASSERT_GE(entry.size, sizeof(VX::Player::PlayerIdCommand)) << c.what;
        // Starts zeroed, and the copy below is limited to the smaller of the two sizes. A short
        // entry therefore leaves the decision at 0, and a long one cannot write past the struct.
        VX::Player::PlayerIdDecisionCommand posted{};
        std::memcpy(&posted, entry.data, std::min<size_t>(entry.size, sizeof posted));
        EXPECT_EQ(posted.header.id, c.command) << c.what;
        // The id travels as two 32-bit words, low word first: 3 and 9 give 9 << 32 | 3, which is
        // 0x0000000900000003. The cast to 64 bits has to come before the shift, since shifting a
        // 32-bit value by 32 is undefined.
        EXPECT_EQ(uint64_t(posted.id[0]) | uint64_t(posted.id[1]) << 32, c.id) << c.what;
        if (c.decision >= 0)
        {
            EXPECT_EQ(int32_t(posted.decision), c.decision) << c.what;
        }
    }
    // The commands were posted only to be read here, so none is left for the players module to
    // run.
    inbox.list.Reset();
}
