/*
 * Checks the view-model set that a GameLogicModule builds when it is constructed: what its members
 * point at, what its hosts and services answer, and how it loads and updates. The fixture makes a
 * fresh module per test, and the tests reach the set, the options host and the sign-in services
 * through it. Some tests change state that outlives the module: directory slots and the
 * GameWorldEntered flag are saved and put back in the test body, while the map screen links are
 * reset by the fixture. The "none" answers are provoked by taking a manager, text source or
 * directory slot away before the call.
 */
#include "gamelogic/view_model_links.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "core/text/crc.h"
#include "core/text/language.h"
#include "gamelogic/game_logic_module.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/pages/route_command_action.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/challenge_test_support.h"
#include "ui/viewmodels/map_view_model.h"
#include "flow/game_world_entered.h"
#include "gamelogic/sounds/ambience_sounds.h"

namespace view_model_links_test
{
using DovViewModels::RoutedCommandTarget;
using DovViewModels::ViewModelSet;
using challenge_test::ChallengeData;
using challenge_test::InstanceValues;

// Owns the module under test. Constructing the module is enough to have a built set, so a test
// needs no further step before calling Set() or Options(). A test may also destroy the module
// early, since resetting the empty pointer again in TearDown does nothing.
class ViewModelLinksTest : public ::testing::Test
{
protected:
    void SetUp() override { module = std::make_unique<GameLogicModule>(); }
    void TearDown() override
    {
        // The module goes first, so its destructor still runs with the map links in place. The
        // reset afterwards also drops any road data function a test has put there, which would
        // otherwise carry over into the next test.
        module.reset();
        MapScreenWorld::ResetLinks();
    }

    ViewModelSet& Set() { return module->GetViewModelSet(); }
    // The set's links hold the host as a pointer to its base, so the downcast relies on the module
    // having built its set over a GameLogicOptionsHost. Another kind of host there would make this
    // cast undefined behaviour.
    GameLogicOptionsHost& Options() { return *static_cast<GameLogicOptionsHost*>(Set().Links().options); }

    std::unique_ptr<GameLogicModule> module;
};

TEST_F(ViewModelLinksTest, TheModuleBuildsItsSetAtConstruction)
{
    ViewModelSet& set = Set();
    const GameLogicModuleState state(module.get());
    EXPECT_EQ(state.GetViewModelSet(), &set);
    EXPECT_EQ(module->viewModelSet, &set);
    EXPECT_EQ(ViewModelSet::GameLogic(), static_cast<GameLogicModuleData*>(module.get()));
    const auto* root = module->bindingManager.FindObject(StringCrc32("ProfileSync"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object, &set.profileSync);
    EXPECT_EQ(set.profileSync.valid, 0);
    // An assertion that ends the test, because the lines below index targets up to 4 and need five
    // of them to exist.
    ASSERT_EQ(set.CommandTargetCount(), 5u);
    EXPECT_EQ(set.CommandTarget(0), static_cast<RoutedCommandTarget*>(&set.settings));
    EXPECT_EQ(set.CommandTarget(2), static_cast<RoutedCommandTarget*>(&set.playerList));
    EXPECT_EQ(set.CommandTarget(4), static_cast<RoutedCommandTarget*>(&set.lumivistasPostFx));
    // The members stand over the module's own managers.
    EXPECT_EQ(set.map.gameLogic, static_cast<GameLogicModuleData*>(module.get()));
    EXPECT_EQ(set.carSelect.manager, &module->carSelect);
    EXPECT_EQ(set.signIn.owner->bindings, &module->bindingManager);
    EXPECT_EQ(module->saveGame.account, &set.signIn.Params) << "the sign-in parameters keep the remembered account";
    // The penalties show in the UI block's "Hud" queue: the block has no queue of their own.
    ASSERT_NE(GetUIMessageManager(module->uiManagers), nullptr);
    EXPECT_EQ(set.penalties.queue, &GetUIMessageManager(module->uiManagers)->hud);
    // The module is converted to its GameLogicModuleData base before it becomes a void pointer. A
    // void pointer carries no type, so the compiler can't adjust the address later, and the two
    // sides agree only when both started from the same base.
    EXPECT_EQ(set.penalties.module, static_cast<void*>(static_cast<GameLogicModuleData*>(module.get())));
    EXPECT_EQ(module->challengeViewModel.module, static_cast<GameLogicModuleData*>(module.get()));
    EXPECT_EQ(module->challengeViewModel.challenges, &module->challenges);
    // The page scripts' "RouteCommand" reaches this set until the module goes.
    EXPECT_EQ(RouteCommandAction::GetContext(), &set);
    // Destroying the module here ends the life of the set too, so the reference above must not be
    // used past this point. That is why the next check compares the context with null.
    module.reset();
    EXPECT_EQ(RouteCommandAction::GetContext(), nullptr);
}

TEST_F(ViewModelLinksTest, TheOptionsHostReadsTheModulesManagers)
{
    GameLogicOptionsHost& host = Options();
    // Rumble suppression is the UI system's, reason by reason.
    host.SetRumbleSuppressed(1, 2);
    // The flag comes first and the reason second when setting, and both are integers, so a swapped
    // call still compiles. Setting flag 1 for reason 2 and then finding reason 1 clear catches
    // such a mix-up.
    EXPECT_TRUE(host.IsRumbleSuppressed(2));
    EXPECT_FALSE(host.IsRumbleSuppressed(1));
    EXPECT_TRUE(IsUIRumbleSuppressed(module->uiManagers)) << "the block's own flag";
    EXPECT_FALSE(host.IsRumbleSuppressed(6)) << "past the reasons";
    // Reason 2 is the one reason raised here, so clearing it must also bring down the block's
    // overall flag.
    host.SetRumbleSuppressed(0, 2);
    EXPECT_FALSE(IsUIRumbleSuppressed(module->uiManagers));

    // Binding paths are read from the module's own bindings.
    bool zoomed = true;
    // The variable starts as true, so reading false proves that the call wrote the result and did
    // not merely return success.
    EXPECT_TRUE(host.EvaluateBool("Map.IsZoomed", &zoomed));
    EXPECT_FALSE(zoomed);
    Set().map.IsZoomed = true;
    EXPECT_TRUE(host.EvaluateBool("Map.IsZoomed", &zoomed));
    EXPECT_TRUE(zoomed);
    int32_t mode = 0;
    // A bool binding can also be read as an integer: the true set above arrives as 1.
    EXPECT_TRUE(host.EvaluateInt("Map.IsZoomed", &mode));
    EXPECT_EQ(mode, 1);
    bool active = false;
    // An unknown root and a null path are both reported by the return value, so callers must check
    // it before using the output.
    EXPECT_FALSE(host.EvaluateBool("NoSuchRoot.Value", &active));
    EXPECT_FALSE(host.EvaluateInt(nullptr, &mode));

    // Numbers are written out in full and cut to the room given.
    char16_t text[8];
    // The room given includes the terminator: "-1234" takes five characters plus one, which fits
    // in 8.
    EXPECT_TRUE(host.FormatNumber(-1234, text, 8));
    EXPECT_EQ(std::u16string(text), u"-1234");
    // With room for 4, three digits and the terminator are written, so 123456789 becomes "123".
    // The call still returns true, so its result does not tell a caller that the number was cut.
    EXPECT_TRUE(host.FormatNumber(123456789, text, 4));
    EXPECT_EQ(std::u16string(text), u"123");
    // With no room even for a terminator the call fails.
    EXPECT_FALSE(host.FormatNumber(1, text, 0));

    // Without a profile, settings read as the profile's absent value and no texts are found.
    EXPECT_EQ(host.HasProfile(), module->saveGame.HasProfile());
    EXPECT_EQ(host.GetText(220827), nullptr);
    // A save is asked of the save game, which takes it when the profile changed.
    module->saveGame.profile.modified = true;
    // Cleared first, so that finding it set afterwards can be put down to RequestSave.
    module->saveGame.saveRequested = false;
    host.RequestSave();
    EXPECT_TRUE(module->saveGame.saveRequested);

    // What the module has no manager for answers "none", an empty text included.
    char16_t formatted[4] = {u'x', u'x', u'x', 0};
    // The buffer is filled with 'x' beforehand and offered as one character long. The zero found
    // afterwards shows that the host ends the text even though it returns false, so a caller that
    // ignores the result reads an empty string.
    EXPECT_FALSE(host.FormatTwo(220827, "a", 1, "b", 2, formatted, 1));
    EXPECT_EQ(formatted[0], 0);
    EXPECT_FALSE(host.AllowsFirstInterfaceSwitch());
    EXPECT_FALSE(host.HasServerSettings());
    EXPECT_EQ(host.ServerSetting("shift_trailer"), nullptr);
    EXPECT_EQ(host.EnumerateWebcams(nullptr, 10), 0u);
    EXPECT_EQ(host.SkuRegion(), 1u) << "no system module: NA";
    // The playback order is the UI song manager's.
    ASSERT_NE(module->uiManagers, nullptr);
    // The same call rebuilds the order and sets the shuffle state that SongsShuffled reports.
    // After the unshuffled rebuild below, the current position is 0.
    host.RebuildPlayOrder(true);
    EXPECT_TRUE(host.SongsShuffled());
    EXPECT_EQ(module->uiManagers->songs.shuffle, 1u);
    host.RebuildPlayOrder(false);
    EXPECT_FALSE(host.SongsShuffled());
    EXPECT_EQ(module->uiManagers->songs.currentPosition, 0);
    host.SetSongVolume(0.0f, 0);
    EXPECT_EQ(module->uiManagers->songs.enabled, 0u);
    EXPECT_EQ(module->uiManagers->songs.volume, 0.0f);
    // The volume is compared exactly, which holds because the song manager is expected to keep the
    // very float it was given, without scaling.
    host.SetSongVolume(0.7f, 1);
    EXPECT_EQ(module->uiManagers->songs.enabled, 1u);
    EXPECT_EQ(module->uiManagers->songs.volume, 0.7f);
    // Training sequences seen are the profile's; without one none is.
    EXPECT_FALSE(host.HasSeenTrainingSequence(3));
}

TEST_F(ViewModelLinksTest, TheSetsUpdateRunsTheModulesChallengeViewModel)
{
    // The current challenge refers to this record by pointer. Being static, it stays valid however
    // the test ends.
    static const VastrelInstance record{};
    module->challenges.currentChallenge = {12, &record};
    module->modes.results.notFinishedText = 4242;
    // Starts at 0 so that the 4242 read below must have been carried from the results' text by the
    // set's Update, without the test calling the challenge view model itself.
    module->challengeViewModel.finishPositionString = 0;
    Set().Update();
    EXPECT_EQ(module->challengeViewModel.finishPositionString, 4242u);
    module->challenges.currentChallenge = {};
}

TEST_F(ViewModelLinksTest, TheSignInServicesAndTheControllerHostAreTheModules)
{
    const DovViewModels::ViewModelSetLinks& links = Set().Links();
    ASSERT_NE(links.controllers, nullptr);
    EXPECT_EQ(Set().settings.controllerSettings.peripherals, links.controllers);
    EXPECT_EQ(links.controllers->ConfigurationCount(), 0u);
    const DovViewModels::SignInServices& signIn = *Set().signIn.owner;
    ASSERT_TRUE(signIn.gameClockMicroseconds);
    ModuleDirectory& d = GetModuleDirectory();
    // The module directory outlives this test, so the slot's old value is kept and put back. The
    // check in between is an EXPECT, which lets the restoring line run even when it fails.
    void* saved = d.GetHandleSlot(HandleSlot::System);
    d.SetHandleSlot(HandleSlot::System, nullptr);
    EXPECT_EQ(signIn.gameClockMicroseconds(), 0) << "no system module: the clock reads 0";
    d.SetHandleSlot(HandleSlot::System, saved);
    ASSERT_TRUE(signIn.requestSave);
    module->saveGame.profile.modified = true;
    module->saveGame.saveRequested = false;
    signIn.requestSave();
    EXPECT_TRUE(module->saveGame.saveRequested);
}

// What the sign-in screens ask of the module: a text id's text (none without the language), a
// move in a menu of the UI (only one that exists; none without the UI managers), a server
// setting and the signed-in state (none without the network module), and the heap the legal
// documents' texts take.
TEST_F(ViewModelLinksTest, TheSignInServicesReachTheModulesTextsMenusAndNetwork)
{
    const DovViewModels::SignInServices& signIn = *Set().signIn.owner;
    ASSERT_TRUE(signIn.lookUpText);
    DovBinding::ILocalisedTextSource* texts = module->saveGame.texts;
    // The text source is looked up at the time of the call, so removing it here takes effect
    // without rebuilding the services.
    module->saveGame.texts = nullptr;
    EXPECT_EQ(signIn.lookUpText(700010), nullptr);
    module->saveGame.texts = texts;

    ASSERT_TRUE(signIn.selectMenuItem);
    ASSERT_NE(module->uiManagers, nullptr);
    UIMenuManager& menus = module->uiManagers->menus;
    ASSERT_NE(menus.CreateMenu("SignInStateDateDay"), nullptr);
    for (const char16_t* day : {u"1", u"2", u"3"})
        menus.AddMenuItemWithoutImage("SignInStateDateDay", day, false, false);
    // Indexes count from 0, so 2 picks the last of the three items, "3".
    EXPECT_TRUE(signIn.selectMenuItem("SignInStateDateDay", 2));
    EXPECT_EQ(menus.GetFocusedIndex("SignInStateDateDay"), 2);
    EXPECT_FALSE(signIn.selectMenuItem("SignInStateDateMonth", 0)) << "no such menu";
    UIManagers* ui = module->uiManagers;
    // Only the pointer is taken away; the managers themselves stay alive, so the menus reference
    // remains usable. The focus read after the pointer is back is still 2, showing that the
    // refused move changed nothing.
    module->uiManagers = nullptr;
    EXPECT_FALSE(signIn.selectMenuItem("SignInStateDateDay", 0)) << "no UI managers";
    module->uiManagers = ui;
    EXPECT_EQ(menus.GetFocusedIndex("SignInStateDateDay"), 2);

    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetInboxSlot(InboxSlot::NetworkHandle);
    d.SetInboxSlot(InboxSlot::NetworkHandle, nullptr);
    ASSERT_TRUE(signIn.serverSetting);
    // A failed lookup must leave the output alone, so a caller can put a default there beforehand.
    // The 77 stands for such a default.
    int32_t value = 77;
    EXPECT_FALSE(signIn.serverSetting("tos_buffer", &value));
    EXPECT_EQ(value, 77);
    ASSERT_TRUE(signIn.isUserSignedIn);
    EXPECT_FALSE(signIn.isUserSignedIn());
    d.SetInboxSlot(InboxSlot::NetworkHandle, saved);
    EXPECT_EQ(Set().signIn.Params.TextHeap, module->objectHeap);
}

// The sign-in's own screens: no wait screen goes up for a request (nothing would take it down
// after the sign-in's last one); its sorted lists collate in the game's language.
TEST_F(ViewModelLinksTest, TheSignInPutsUpNoWaitScreenAndItsListsCollateInTheLanguage)
{
    DovViewModels::SignInViewModel& signIn = Set().signIn;
    UIManagers* ui = module->uiManagers;
    ASSERT_NE(ui, nullptr);
    signIn.OnPageLeft("Login", true);
    EXPECT_EQ(GetUILoadingReasons(ui), 0u) << "a page left for a request";

    const DovViewModels::SignInServices& services = *signIn.owner;
    ASSERT_TRUE(services.collate);
    const locale_t language = GetLanguageLocaleCache().Get(1);
    // Collation results carry meaning in their sign, not their size, so both sides are reduced to
    // -1, 0 or 1 before they are compared.
    const auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    // The last two pairs tell apart ways of comparing. By code unit, U+00C9 (201) comes after "Z"
    // (90), whereas many languages sort it with E. U+1F600 is stored as a surrogate pair starting
    // with 0xD83D, which is below 0xFFFD, although its code point is above it.
    const struct
    {
        const char16_t* a;
        const char16_t* b;
    } pairs[] = {
        {u"b", u"a"}, {u"a", u"b"}, {u"same", u"same"}, {u"\u00C9mile", u"Zoe"}, {u"\U0001F600", u"\uFFFD"},
    };
    for (const auto& p : pairs)
        EXPECT_EQ(sign(services.collate(p.a, p.b)), sign(CompareWideByLocale(p.a, p.b, language)))
            << "the game's language collates the list";
}

TEST_F(ViewModelLinksTest, TheLoadStepWaitsForTheRoadManagerNotForRoadData)
{
    // The UI configuration is not held by the module yet: the extras resolve without lists.
    EXPECT_TRUE(Options().UiDataLoaded());
    module->roads.loadState = RoadManager::kLoading;
    EXPECT_FALSE(Set().Load()) << "no road data while the road manager loads";
    // Static, so that the lambda can use it without a capture; a lambda without captures converts
    // to a plain function pointer.
    static const RoadNetworkData noRoads{};
    MapScreenWorld::GetLinks().roadData = [] { return &noRoads; };
    EXPECT_TRUE(Set().Load()) << "road data arrived";
    // The cast gives the lambda the pointer return type the link needs; a bare nullptr would make
    // it return nullptr_t.
    MapScreenWorld::GetLinks().roadData = [] { return static_cast<const RoadNetworkData*>(nullptr); };
    module->roads.loadState = RoadManager::kLoaded;
    EXPECT_TRUE(Set().Load()) << "the road manager is done without road data: the list stays empty";
    EXPECT_EQ(Set().roadList.roadCount, 0);
    EXPECT_EQ(Set().lumivistasPostFx.itemCount, 7);
}

TEST_F(ViewModelLinksTest, TheOptionsHostsLinksAreReadFromTheModuleDirectory)
{
    GameLogicOptionsHost& host = Options();
    ModuleDirectory& d = GetModuleDirectory();
    void* savedAudio = d.GetInboxSlot(InboxSlot::Audio);
    void* savedPeripherals = d.GetInboxSlot(InboxSlot::Peripherals);
    ModuleCommandBufferStorage<4, 256> audio, peripherals;
    d.SetInboxSlot(InboxSlot::Audio, &audio);
    d.SetInboxSlot(InboxSlot::Peripherals, &peripherals);
    host.RefreshLinks();
    EXPECT_EQ(host.audioInbox, &audio);
    EXPECT_EQ(host.peripheralsInbox, &peripherals);
    EXPECT_EQ(host.resourceHeap, module->objectHeap);
    d.SetInboxSlot(InboxSlot::Audio, savedAudio);
    d.SetInboxSlot(InboxSlot::Peripherals, savedPeripherals);
    // The two buffers are locals of this test. Restoring the slots is not enough, since the host
    // keeps the pointers it last read; refreshing again makes it let go of them before they are
    // destroyed.
    host.RefreshLinks();
    EXPECT_EQ(host.audioInbox, savedAudio);
}
TEST_F(ViewModelLinksTest, TheMapScreensReadEventNamesTimedRoadEventsAndNamesOfTheModule)
{
    ChallengeData data;
    std::vector<InstanceValues> events(5);
    // Numbers out of order and two timed events on one road: the first in the table answers.
    events[0].number = 310;
    // This event comes first in the table and starts on road 4002, but its type is not 1, so the
    // timed lookup must pass over it.
    events[0].type = 0;
    events[0].name = 71001;
    events[0].roads = {4002};
    events[0].checkpointIds = {91};
    events[1].number = 204;
    events[1].type = 1;
    events[1].name = 71002;
    // Road 4002 is second here, so this event answers for 4003 and not for 4002.
    events[1].roads = {4003, 4002};
    events[1].checkpointIds = {92, 93};
    events[2].number = 187;
    events[2].type = 1;
    events[2].name = 71003;
    events[2].roads = {4002, 4003};
    events[2].checkpointIds = {94, 95};
    events[3].number = 150;
    // Also a timed event on 4002, with a lower number than 187. It loses because it stands later
    // in the table, which shows that table order decides and not the number.
    events[3].type = 1;
    events[3].roads = {4002};
    events[3].checkpointIds = {96};
    events[4].number = 151;
    events[4].type = 2;
    events[4].roads = {4005};
    events[4].checkpointIds = {97};
    ASSERT_TRUE(module->challenges.instanceIndex.Build(data.Table(events)));
    const MapScreenWorld::Links& l = MapScreenWorld::GetLinks();
    ASSERT_NE(l.eventName, nullptr);
    ASSERT_NE(l.timedRoadEvent, nullptr);
    EXPECT_EQ(l.eventName(204), 0u) << "nothing is read before the instances are loaded";
    EXPECT_EQ(l.timedRoadEvent(4002), 0u);
    // The index is already built by now, so the zeros above came from the state alone. With 3 set,
    // the same lookups give their answers.
    module->challenges.state = 3;

    EXPECT_EQ(l.eventName(204), 71002u);
    EXPECT_EQ(l.eventName(187), 71003u);
    EXPECT_EQ(l.eventName(999), 0u) << "an event the data does not know";

    EXPECT_EQ(l.timedRoadEvent(4002), 187u) << "the first timed event in the data whose first road it is";
    EXPECT_EQ(l.timedRoadEvent(4003), 204u);
    EXPECT_EQ(l.timedRoadEvent(4005), 0u) << "an event of another type";
    EXPECT_EQ(l.timedRoadEvent(0), 0u);

    // No UI configuration and no texts loaded: unknown colours and no names.
    ASSERT_NE(l.colourNumber, nullptr);
    EXPECT_EQ(l.colourNumber("RED"), -1);
    RoadNetworkRoad road{};
    road.property = 5123;
    ASSERT_NE(l.roadName, nullptr);
    EXPECT_EQ(l.roadName(road), nullptr);

    ASSERT_NE(l.compareNames, nullptr);
    EXPECT_LT(l.compareNames(u"Ashford Lane", u"Barrow Road"), 0);
    EXPECT_GT(l.compareNames(u"Barrow Road", u"Ashford Lane"), 0);
    EXPECT_EQ(l.compareNames(u"Barrow Road", u"Barrow Road"), 0);
}
TEST_F(ViewModelLinksTest, TheAmbienceReadsTheModuleUntilItGoes)
{
    const AmbienceWorld::Links& l = AmbienceWorld::GetLinks();
    ASSERT_NE(l.worldStarted, nullptr);
    // The flag is a global shared beyond this module, so its value is kept and put back. The link
    // reads it at each call, which is why changing it between the two checks changes the answer.
    const uint8_t saved = GameWorldEntered;
    GameWorldEntered = 0;
    EXPECT_FALSE(l.worldStarted());
    GameWorldEntered = 1;
    EXPECT_TRUE(l.worldStarted());
    GameWorldEntered = saved;
    uint32_t road = 9, lanes = 9;
    int32_t lane = 9;
    ASSERT_NE(l.localRoadElement, nullptr);
    EXPECT_FALSE(l.localRoadElement(road, lanes, lane)) << "no road data: on no road";
    // The block has no UI inbox here: every request is refused and nothing is held.
    ASSERT_NE(l.requestSound, nullptr);
    EXPECT_EQ(l.requestSound("Ambience", 5, 5, 4, 0, 1.0f, -1, 1), AmbienceSoundManager::kNoSound);
    // The value returned for a refused request can be passed straight back in as a handle and
    // reads as not queued.
    EXPECT_FALSE(l.isSoundInQueue(AmbienceSoundManager::kNoSound));
    // Every sound operation and the clock reach the game.
    EXPECT_NE(l.stopSound, nullptr);
    EXPECT_NE(l.setSoundVolume, nullptr);
    EXPECT_NE(l.isSoundPlaying, nullptr);
    EXPECT_NE(l.clockStep, nullptr);
    EXPECT_NE(l.isNight, nullptr);
    EXPECT_FALSE(l.isNight()) << "no graphics module";
    // Compared with the address of the whole module, with no step through its GameLogicModuleData
    // base, unlike the penalties' module pointer.
    EXPECT_EQ(module->ambienceSound.gameLogic, static_cast<void*>(module.get()));
    module.reset();
    EXPECT_EQ(AmbienceWorld::GetLinks().worldStarted, nullptr) << "emptied with the module";
}
} // namespace view_model_links_test
