/*
 * Exercises the installed link table against a real, initialised application: a test calls a link
 * and inspects the module or block member behind it, or sets the member and reads it back through
 * the link. The table comes from GetFlowUILinks() and is filled and emptied along with the
 * application, so the fixture's Initialise() has to run before any link is used. Steps inside a
 * test build on the state left by earlier ones, so their order matters. Start values are often
 * planted first, to tell a real write from a value that was already there.
 */
#include "app/application/flow_ui_links.h"
#include "gamelogic/game_logic_module_ui.h"

#include <gtest/gtest.h>

#include "app/application/game_application_test_support.h"
#include "flow/behaviours/photo_behaviours.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/photo/photo_world.h"
#include "ui/managers/ui_layout_manager.h"
#include "ui/managers/ui_managers.h"
#include "ui/pages/page_runner_host.h"
#include "ui/runtime/ui_commands.h"
#include "core/text/crc.h"

#include <tuple>

TEST_F(GameApplicationTest, FlowUILinksReachTheWizardControlGroupsAndLoadingScreens)
{
    {
        Initialise();
        // These references belong to the inner scope because the application is destroyed after
        // it; nothing below may use them.
        GameLogicModule& logic = app->gameLogic;
        const FlowUILinks& links = GetFlowUILinks();
        // An assertion that stops the test, since calling an empty link would crash it. One link
        // stands for the whole table, which is filled in one go.
        ASSERT_NE(links.setHandlingWizardPage, nullptr);

        logic.handlingWizard.Reset();
        EXPECT_EQ(links.getHandlingWizardPage(), 12);
        EXPECT_EQ(links.getHandlingWizardTransition(12), nullptr) << "before the first step: no page exit";
        // Raised by hand so that the 0 expected after the step proves that the step cleared it.
        logic.handlingWizard.runScript = 1;
        // Leaving the reset value 12 for page 3 counts as NEXT although the number falls. The
        // later step from 3 to 1 is a real step back and gives PREVIOUS.
        links.setHandlingWizardPage(3);
        EXPECT_EQ(logic.handlingWizard.selectedControl, 3);
        EXPECT_STREQ(logic.handlingWizard.direction, "NEXT");
        EXPECT_EQ(logic.handlingWizard.runScript, 0u);
        links.setHandlingWizardPage(1);
        EXPECT_STREQ(logic.handlingWizard.direction, "PREVIOUS");
        // Raised again because the step to page 1 follows the first check; going to the page
        // already selected must still clear it.
        logic.handlingWizard.runScript = 1;
        links.setHandlingWizardPage(1);
        EXPECT_STREQ(logic.handlingWizard.direction, "PREVIOUS") << "the same page keeps the direction";
        EXPECT_EQ(logic.handlingWizard.runScript, 0u);
        EXPECT_STREQ(links.getHandlingWizardTransition(0), "TO_PROFILE");
        EXPECT_STREQ(links.getHandlingWizardTransition(11), "EXIT");

        EXPECT_FALSE(links.takeHandlingWizardExit());
        // Sets the request once and takes it twice: the first take sees it and the second does
        // not.
        logic.handlingWizard.exitRequest = 1;
        EXPECT_TRUE(links.takeHandlingWizardExit());
        EXPECT_EQ(logic.handlingWizard.exitRequest, 0u);
        EXPECT_FALSE(links.takeHandlingWizardExit());

        links.disableControlGroup(1, 0);
        EXPECT_FALSE(logic.controlGroups.IsEnabled(1));
        // Group 0 is checked as well, to show that disabling group 1 leaves its neighbour alone.
        // Both calls give reason 0, so the enable undoes the disable.
        EXPECT_TRUE(logic.controlGroups.IsEnabled(0));
        links.enableControlGroup(1, 0);
        EXPECT_TRUE(logic.controlGroups.IsEnabled(1));

        ShowUILoadingScreen(logic.uiManagers, 5);
        // Compares bit 5 alone (1 << 5 is 32), so other loading reasons that may already be in the
        // mask do not disturb the check.
        EXPECT_EQ(links.getLoadingScreenMask() & (1u << 5), 1u << 5);

        links.setBindRequest(0, true, false);
        EXPECT_TRUE(app->peripherals.gameLogic.assignDevice);
        EXPECT_EQ(app->peripherals.gameLogic.assignPlayerIndex, 0u);
        // Ending a request with another slot number shows that the slot is stored even when the
        // device flag goes off.
        links.setBindRequest(1, false, false);
        EXPECT_FALSE(app->peripherals.gameLogic.assignDevice);
        EXPECT_EQ(app->peripherals.gameLogic.assignPlayerIndex, 1u);
    }
    // Runs the destructor in place and keeps the storage. The table is read once more afterwards,
    // so it must live outside the application object.
    app->~GameApplication();
    EXPECT_EQ(GetFlowUILinks().setHandlingWizardPage, nullptr) << "the links go with the application";
    // Builds a new application in the same storage, because the fixture still owns that object and
    // would otherwise destroy it a second time.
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
    // Adding to a missing menu must fail and not create it; the items added after ensureMenu
    // therefore start at index 0.
    EXPECT_EQ(links.addMenuItem("EventList", u"Dunmoor Sprint"), -1) << "no such menu";
    ASSERT_TRUE(links.ensureMenu("EventList"));
    EXPECT_TRUE(links.menuExists("EventList"));
    EXPECT_FALSE(links.menuExists("eventlist")) << "names are exact";
    EXPECT_EQ(links.addMenuItem("EventList", u"Dunmoor Sprint"), 0);
    EXPECT_EQ(links.addMenuItem("EventList", u"Harbour Run"), 1);
    EXPECT_EQ(links.addMenuItem("EventList", u"Quarry Loop"), 2);
    EXPECT_EQ(links.findMenuItem("EventList", u"Harbour Run"), 1);
    // A leading part of an item's text is no match: the whole text has to agree.
    EXPECT_EQ(links.findMenuItem("EventList", u"Harbour"), -1);
    links.selectMenuItem("EventList", 2);
    EXPECT_EQ(logic.uiManagers->menus.GetFocusedIndex("EventList"), 2);
    // With three items, next goes from index 2 to 0, and previous then goes from 0 back to 2.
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
    // The menu itself is still there, so this -1 comes from the item search and not from the
    // missing-menu guard.
    EXPECT_EQ(links.findMenuItem("EventList", u"Harbour Run"), -1);
    EXPECT_FALSE(links.isMenuComplete("Nowhere"));

    // No language texts are loaded: no text, and the output untouched.
    char16_t text[8] = {u'x', 0};
    EXPECT_FALSE(links.getLanguageText(5123, text, 8));
    EXPECT_EQ(text[0], u'x');

    // Queues: the block's named queues; a definition no loaded group holds queues nothing.
    EXPECT_TRUE(links.hasMessageQueue("Hud"));
    EXPECT_FALSE(links.hasMessageQueue("NoSuchQueue"));
    // 77 is a marker for the same purpose: a refused message must not change the caller's handle.
    uint32_t handle = 77;
    // This queue exists, so the refusal comes from the check that the message really arrived. The
    // call on the unknown queue below is refused earlier, before anything is pushed.
    EXPECT_FALSE(links.pushQueueMessage("Hud", 618430, "ONLINE", handle));
    EXPECT_EQ(handle, 77u);
    EXPECT_FALSE(links.pushQueueMessage("NoSuchQueue", 618430, "ONLINE", handle));
    EXPECT_FALSE(links.queueContainsMessage("Hud", 1));

    // A feedback group asked for is not loaded until its bundle is in.
    links.loadFeedbackGroup(41);
    EXPECT_FALSE(links.isFeedbackGroupLoaded(41));
    // The group occupies a slot although it is not loaded yet, which shows that the two questions
    // have different answers while the bundle is awaited.
    ASSERT_NE(logic.uiManagers->feedbackGroups.FindLoadedGroup(41), nullptr) << "taken into a slot";
    links.releaseFeedbackGroup(41);

    // No competitor drives a car; the car-select choice is the manager's.
    float xyz[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_FALSE(links.getCompetitorCarPosition(0, xyz));
    // The slots run from 0 to 7, so 8 is the first number outside them, while 0 is a valid slot
    // without a car.
    EXPECT_FALSE(links.getCompetitorCarPosition(8, xyz));
    // Numbers past the eight slots, also those that read as negative, find no competitor.
    for (uint32_t competitor : {9u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_FALSE(links.getCompetitorCarPosition(competitor, xyz)) << competitor;
    EXPECT_EQ(xyz[0], 1.0f) << "untouched";
    EXPECT_FALSE(links.getLocalCompetitorCarPosition(xyz));
    EXPECT_EQ(links.getSelectedVehicleId(), logic.carSelect.GetSelectedVehicleId());
    // Overwrites xyz, so it has to follow the check that the failed look-ups left it untouched.
    EXPECT_TRUE(links.getCameraPosition(xyz)) << "the main camera";
    EXPECT_FALSE(links.isSequenceRunning(1));
    EXPECT_FALSE(links.isMovieRequested());
}

TEST_F(GameApplicationTest, FlowUILinksRunLayoutsInTheLayoutManagersSlotsCountedFromOne)
{
    Initialise();
    UIManagers& block = *app->gameLogic.uiManagers;
    const FlowUILinks& links = GetFlowUILinks();
    ASSERT_NE(links.runLayout, nullptr);
    // Runs before SetArena on purpose: without memory for layouts the manager makes none, and the
    // link turns that into handle 0.
    EXPECT_EQ(links.runLayout(4401, 0, nullptr, nullptr, 1, 0), 0u) << "no layout memory: nothing runs";

    // Static storage keeps these 262144 bytes off the stack and valid after the test body returns,
    // while the fixture's application still exists.
    alignas(16) static uint8_t arena[256 * 1024];
    ASSERT_TRUE(block.layouts.SetArena(arena, sizeof arena));
    // A code-made layout in slot 0 stays the game's own; the flow's first run takes slot 1.
    const uint32_t first = links.runLayout(4401, 2, "MAIN", nullptr, 1, 39);
    ASSERT_EQ(first, 1u) << "slot 0 is handle 1";
    const uint32_t second = links.runLayout(4402, 0, nullptr, nullptr, 0, 0);
    ASSERT_EQ(second, 2u);
    const LayoutInstance* layout = block.layouts.GetLayoutAt(0);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->definitionId, 4401u);
    EXPECT_EQ(layout->nameIndex, 2);
    EXPECT_EQ(layout->orderIndex, 39u);
    // The instance exists as soon as it has a slot, even though it is not built; having an
    // instance and being ready are separate answers.
    EXPECT_TRUE(links.hasLayoutInstance(first));
    EXPECT_FALSE(links.hasLayoutInstance(0)) << "0 is none";
    EXPECT_FALSE(links.hasLayoutInstance(3));
    EXPECT_FALSE(links.isLayoutInstanceReady(first)) << "its definition never loaded";
    EXPECT_EQ(links.findLayoutInstance(4402), second);
    EXPECT_EQ(links.findLayoutInstance(4403), 0u);

    links.setLayoutDrawOrder(second, 7);
    EXPECT_EQ(block.layouts.GetLayoutAt(1)->orderIndex, 7u);
    // If the sign were not tested before the cast, this would store 0xFFFFFFFF; the 7 has to
    // remain.
    links.setLayoutDrawOrder(second, -1);
    EXPECT_EQ(block.layouts.GetLayoutAt(1)->orderIndex, 7u) << "a negative order is no order";
    // This layout was started with flag 0, so it is made active here first; only then does hiding
    // it below show a change.
    links.setLayoutInstanceVisible(second, true);
    EXPECT_EQ(block.layouts.GetLayoutAt(1)->IsActive(), 1u);
    EXPECT_FALSE(links.isLayoutInstanceHidden(second));
    // Hides by definition id, whereas the call above used the handle. Both reach the instance in
    // slot 1.
    links.setLayoutVisible(4402, false);
    EXPECT_EQ(block.layouts.GetLayoutAt(1)->IsActive(), 0u);
    EXPECT_TRUE(links.isLayoutInstanceHidden(second)) << "inactive with no element still animating";
    EXPECT_FALSE(links.isLayoutInstanceHidden(9)) << "no instance";

    links.releaseLayoutInstance(first);
    EXPECT_FALSE(links.hasLayoutInstance(first));
    EXPECT_EQ(block.layouts.GetLayoutAt(0), nullptr);
    EXPECT_EQ(links.findLayoutInstance(4401), 0u);
    // Slot 0 was freed above, so handle 1 now stands for layout 4403 instead of 4401. A handle
    // kept after its release can thus name a different layout.
    EXPECT_EQ(links.runLayout(4403, 0, nullptr, nullptr, 1, 0), 1u) << "the lowest free slot again";
    links.releaseLayoutInstance(1);
    links.releaseLayoutInstance(second);
    // The second release of the same handle finds no instance and does nothing; the count of 0
    // below confirms that nothing was upset.
    links.releaseLayoutInstance(second);
    EXPECT_EQ(block.layouts.LayoutCount(), 0u);
}

TEST_F(GameApplicationTest, FlowUILinksSetTheHudGroupWithItsMarksTheSetAndTheModesLayoutSet)
{
    Initialise();
    UILayoutManager& layouts = app->gameLogic.uiManagers->layouts;
    const FlowUILinks& links = GetFlowUILinks();
    ASSERT_NE(links.setHudLayoutGroup, nullptr);
    // Both marks are put to 0 first, because start-up may have raised them and a link that failed
    // to set them would go unnoticed.
    layouts.LoadGroupBundle = 0;
    layouts.ShowLoadingScreenForGroup = 0;
    links.setHudLayoutGroup(12);
    EXPECT_EQ(layouts.RequestedGroup, 12u);
    EXPECT_EQ(links.getHudLayoutGroup(), 12u);
    EXPECT_EQ(layouts.LoadGroupBundle, 1u);
    EXPECT_EQ(layouts.ShowLoadingScreenForGroup, 1u);
    // Cleared again so that the next check can tell whether choosing a set raises a mark of its
    // own.
    layouts.LoadGroupBundle = 0;
    layouts.ShowLoadingScreenForGroup = 0;
    links.setHudLayoutSet(3);
    EXPECT_EQ(layouts.RequestedScreen, 3u);
    EXPECT_EQ(links.getHudLayoutSet(), 3u);
    EXPECT_EQ(layouts.LoadGroupBundle, 0u) << "a set changes no group";
    EXPECT_EQ(layouts.RequestedGroup, 12u);

    LayoutSetState& sets = app->gameLogic.layoutSets;
    sets.SetLayoutSet(5);
    EXPECT_EQ(links.getActiveLayoutSet(), 5u);
    // The override 9 lies on top of the base set 5, so the link must report the set in force and
    // not the one stored first.
    ASSERT_TRUE(sets.PushLayoutSetOverride(9));
    EXPECT_EQ(links.getActiveLayoutSet(), 9u) << "the top override";

    // The mode's HUD group: the challenge mode's layout, none for the lobby or without a mode.
    ModeManager& modes = app->gameLogic.modes;
    ASSERT_NE(links.getModeHudLayoutGroup, nullptr);
    ASSERT_NE(modes.challengeMode, nullptr);
    // A number that no other part of this test uses, so a 612 from the link can only be the
    // challenge mode's own layout.
    modes.challengeMode->layoutSet = 612;
    struct Case
    {
        int32_t kind;
        uint32_t group;
    };
    // The challenge mode comes twice, with the lobby in between: its group must return after the
    // lobby's 0, which shows that the answer follows the current mode and is not kept from an
    // earlier one.
    for (const Case c : {Case{ModeManager::kNoMode, 0}, Case{ModeManager::kChallengeMode, 612},
                         Case{ModeManager::kLobbyMode, 0}, Case{ModeManager::kChallengeMode, 612}})
    {
        modes.SetMode(c.kind);
        EXPECT_EQ(links.getModeHudLayoutGroup(), c.group) << c.kind;
    }
    // Leaves the manager without a mode before the fixture takes the application down.
    modes.SetMode(ModeManager::kNoMode);
}

TEST_F(GameApplicationTest, FlowUILinksReachTheSongsTheSoundPermitAndThePhotoRequests)
{
    Initialise();
    UIManagers& block = *app->gameLogic.uiManagers;
    const FlowUILinks& links = GetFlowUILinks();
    ASSERT_NE(links.setRivalryPlayback, nullptr);
    block.songs.hold = 0;
    links.setRivalryPlayback(true);
    EXPECT_EQ(block.songs.hold, 1u);
    links.setRivalryPlayback(false);
    EXPECT_EQ(block.songs.hold, 0u);
    // Reads the permit through a separate handle on the same block, so the check covers what a
    // user of that handle sees and not just the field the link writes.
    UIManagersHandle handle;
    handle.Set(&block);
    links.setPausedGroup6Permit(false);
    EXPECT_FALSE(handle.KeepsUISoundGroup());
    links.setPausedGroup6Permit(true);
    EXPECT_TRUE(handle.KeepsUISoundGroup());
    links.requestSong(17);
    EXPECT_EQ(block.songs.RequestedTrack, 17u);
    links.requestSong(0);
    EXPECT_EQ(block.songs.RequestedTrack, 0u) << "0 stops the song";
    // Lands in the same RequestedTrack as requestSong, so the later of the two calls decides what
    // is asked for.
    links.playMusic(23);
    EXPECT_EQ(block.songs.RequestedTrack, 23u);
    // No mixer bundle is loaded: no accept or back sound.
    EXPECT_EQ(links.getAcceptSoundId(), 0u);
    EXPECT_EQ(links.getBackSoundId(), 0u);
    // A flow sound request: the tag is the id's high word, the sound goes to the UI Sounds group
    // at the volume asked, under the requester's name; a second request takes the next slot.
    // The block's update points its sounds at the UI module's inbox; no update runs here.
    block.sounds.inboxes.ui = &app->uiInbox;
    // Two rounds: sound 610001 at full volume takes slot 0 and sound 4097 at half volume takes
    // slot 1, as the first request still holds its slot.
    for (const auto& [sound, volume, slot] : {std::tuple{610001u, 1.0f, 0u}, std::tuple{4097u, 0.5f, 1u}})
    {
        SCOPED_TRACE(slot);
        // Emptied in each round, so that the count of 1 and entry 0 below belong to this round's
        // request.
        app->uiInbox.list.Reset();
        links.requestUISound(sound, 0x01000000u, "HSMBehaviourWaitForUIInput", volume);
        const UISoundRequestManager::Slot& s = block.sounds.GetSlot(slot);
        // Tag 0x01000000 fills the upper 32 bits and the sound number the lower, so for 4097 the
        // id is 0x0100000000001001.
        EXPECT_EQ(s.soundId, 0x0100000000000000ull | sound);
        EXPECT_EQ(s.category, 0u);
        EXPECT_EQ(s.state, uint32_t(UISoundRequestManager::Requested));
        EXPECT_EQ(s.nameHash, StringCrc32("HSMBehaviourWaitForUIInput"));
        ASSERT_EQ(app->uiInbox.GetCount(), 1);
        const auto& play = *static_cast<const UIPlaySoundCommand*>(app->uiInbox.GetEntry(0).data);
        EXPECT_EQ(play.header.id, UICommand::PlaySound);
        EXPECT_EQ(play.soundId, 0x0100000000000000ull | sound);
        EXPECT_EQ(play.group, 0);
        EXPECT_EQ(play.level, volume);
    }

    PhotoRequestManager& photos = app->gameLogic.photoRequests;
    // The expected value is worked out from the manager's present state, so the check holds
    // whether start-up left it idle (1) or merely constructed (0).
    EXPECT_EQ(links.getPhotoRequestState(), photos.GetState() == PhotoRequestManager::kIdle ? 1u : 0u);
    float xyz[3] = {4.0f, 5.0f, 6.0f};
    EXPECT_FALSE(links.getLocalRaceCarPosition(xyz)) << "no local competitor";
    EXPECT_EQ(xyz[0], 4.0f);
}

TEST_F(GameApplicationTest, FlowUILinksDriveThePageRunnerOfTheSaveGameBlock)
{
    Initialise();
    ASSERT_NE(app->gameLogic.pageRunner, nullptr);
    PageRunner& runner = app->gameLogic.pageRunner->runner;
    const FlowUILinks& links = GetFlowUILinks();
    ASSERT_NE(links.hasContext, nullptr);

    EXPECT_FALSE(links.hasContext("Garage"));
    // 2 is the settled display state, and the page-change word derived from it is therefore 0.
    // Once a page is waiting to load, they become 1 and 1.
    EXPECT_EQ(links.getPageDisplayState(), 2u) << "nothing to show: settled";
    EXPECT_EQ(links.getPageChangeWord(), 0u);
    ASSERT_TRUE(runner.OpenContext("Garage", "front"));
    EXPECT_TRUE(links.hasContext("Garage"));
    EXPECT_FALSE(links.hasContext("garage"));
    EXPECT_EQ(links.getPageDisplayState(), 1u) << "a page to load";
    EXPECT_EQ(links.getPageChangeWord(), 1u);

    // Exit points go to the lowest loaded context.
    runner.contexts.GetTop()->loaded = 1;
    runner.SetContextExitPoint(0x1234ABCDull);
    EXPECT_TRUE(links.hasContextExit("Garage"));
    EXPECT_FALSE(links.hasContextExit("Lobby"));
    EXPECT_EQ(links.takeContextExit("Garage"), 0x1234ABCDull);
    EXPECT_FALSE(links.hasContextExit("Garage")) << "taken and cleared";
    // 0 is what taking gives when no exit is left, so an exit value of 0 could not be told from
    // none.
    EXPECT_EQ(links.takeContextExit("Garage"), 0u);

    ASSERT_TRUE(runner.OpenContext("Shop", "sale"));
    // Shop was opened last and is on top, so naming Garage must change nothing; the top context's
    // flag proves it.
    links.suspendContext("Garage");
    EXPECT_EQ(runner.contexts.GetTop()->suspended, 0u) << "Garage is not the top context";
    links.suspendContext("Shop");
    EXPECT_EQ(runner.contexts.GetTop()->suspended, 1u);
    EXPECT_EQ(runner.contexts.GetTop()->hide_req, 1u);
    // Garage is open but covered by Shop, so this close has no effect. After Shop is closed,
    // Garage is the context that resetContext removes.
    links.closeContext("Garage");
    EXPECT_TRUE(links.hasContext("Shop")) << "only the top context closes";
    links.closeContext("Shop");
    EXPECT_FALSE(links.hasContext("Shop"));
    links.resetContext("Garage");
    EXPECT_FALSE(links.hasContext("Garage")) << "discarded at once";
    // No value to check: the point is that a null name returns without touching the runner.
    links.resetContext(nullptr);

    // Session variables: the global ones.
    links.setSessionVariableBool("seenIntro", true);
    bool value = false;
    EXPECT_TRUE(runner.session.ReadBool("seenIntro", &value, ""));
    EXPECT_TRUE(value);
    links.deleteSessionVariable("seenIntro");
    EXPECT_FALSE(runner.session.ReadBool("seenIntro", &value, ""));
    // Two variables with different values, so that clearing the session is shown to remove both
    // and not just those that are true.
    links.setSessionVariableBool("a", false);
    links.setSessionVariableBool("b", true);
    links.clearSession();
    EXPECT_FALSE(runner.session.ReadBool("a", &value, ""));
    EXPECT_FALSE(runner.session.ReadBool("b", &value, ""));

    // The manifest refresh state is the runner's manifest state word.
    EXPECT_EQ(links.getManifestRefreshState(), 0u);
    links.setManifestRefreshState(1);
    EXPECT_EQ(runner.serverManifestState, uint32_t(PageRunner::kManifestFetching));
    links.setManifestRefreshState(3);
    EXPECT_EQ(links.getManifestRefreshState(), 3u);
    // 3 is the highest state accepted, so 4 is dropped and the state stays at 3.
    links.setManifestRefreshState(4);
    EXPECT_EQ(links.getManifestRefreshState(), 3u) << "no such state";

    EXPECT_EQ(runner.reconnectRequested, 0u);
    links.requestReconnect();
    EXPECT_EQ(runner.reconnectRequested, 1u);

    // Offline: resuming the rivalry pages leaves them offline.
    runner.offline = 0;
    links.pauseVantix();
    EXPECT_EQ(runner.rivalryPaused, 1u);
    links.resumeVantix();
    EXPECT_EQ(runner.rivalryPaused, 0u);
    EXPECT_EQ(runner.offline, 1u);
}

TEST_F(GameApplicationTest, FlowUILinksGiveThePhotoModeStateAndTheRequestStatesOfTheFlow)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    const FlowUILinks& links = GetFlowUILinks();
    ASSERT_NE(links.setPhotoModeState, nullptr);

    // The flow's photo mode is the module's photo-mode word for as long as it runs.
    HSMBehaviourPhotoInput input;
    logic.photoModeWord = 0;
    // The behaviour reaches the word through the same link table, so entering and finishing it
    // tests the link from the caller's side.
    input.OnFirstEnter();
    EXPECT_EQ(logic.photoModeWord, 1u);
    input.OnFinish();
    EXPECT_EQ(logic.photoModeWord, 0u);
    links.setPhotoModeState(2);
    EXPECT_EQ(logic.photoModeWord, 2u) << "the car select's value passes as it stands";
    links.setPhotoModeState(0);

    // The photo manager's states onto the flow's: 1 complete (idle), 2 while a request runs;
    // the photo-complete state waits until the request is done.
    PhotoRequestManager& photos = logic.photoRequests;
    // Start brings the manager to idle, the state from which the requests below are made.
    ASSERT_TRUE(photos.Start());
    ASSERT_EQ(photos.GetState(), uint32_t(PhotoRequestManager::kIdle));
    EXPECT_EQ(links.getPhotoRequestState(), 1u);
    HSMBehaviourPhotoComplete complete;
    // Exit 1 means the state may be left as complete; 0, expected further down, means it goes on
    // waiting.
    EXPECT_EQ(complete.ChooseExit(), 1u) << "nothing running: complete";

    PhotoWorld::Links& world = PhotoWorld::GetLinks();
    // GetLinks returns a reference to a shared table, so a copy is kept here. Without putting it
    // back, the pretended login would leak into the rest of this test and into later ones.
    const PhotoWorld::Links saved = world;
    world.isLoggedIn = [] { return true; };
    HSMBehaviourTakePhoto take;
    take.OnFirstEnter();
    EXPECT_EQ(photos.GetState(), uint32_t(PhotoRequestManager::kWaitingForMemory));
    EXPECT_EQ(links.getPhotoRequestState(), 2u) << "waiting for memory is running";
    EXPECT_EQ(complete.ChooseExit(), 0u) << "waits while the request runs";
    // Must come before the second half, which depends on nobody being logged in.
    world = saved;

    // Not logged in: the request completes at once.
    photos.Construct(&logic);
    ASSERT_TRUE(photos.Start());
    take.OnFirstEnter();
    EXPECT_EQ(photos.GetState(), uint32_t(PhotoRequestManager::kIdle));
    EXPECT_EQ(links.getPhotoRequestState(), 1u);
    EXPECT_EQ(complete.ChooseExit(), 1u);
}
