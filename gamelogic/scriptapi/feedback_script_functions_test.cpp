/*
 * Runs small Lua chunks against the feedback, map, loading screen, sound and sequence functions,
 * then checks both what the chunk returned and what changed in the module behind it. Three
 * fixtures build on each other: the plain script world, one with message definitions and UI
 * managers, and one that adds a sequence definition, checkpoints and the local car. Values
 * returned by a chunk are read from the Lua stack starting at index 1, and the stack height tells
 * "returns nothing" from "returns nil". Some tests swap an inbox, a module slot or a record for a
 * local object and put the saved one back at the end. Map icons are reached through a free
 * function, so their test clears them itself.
 */
#include "gamelogic/scriptapi/feedback_script_functions.h"

#include <memory>
#include <string>
#include <vector>

#include "core/text/crc.h"
#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/challenge_test_support.h"
#include "gamelogic/scriptapi/script_api_test_world.h"
#include "gamelogic/scriptapi/vehicle_script_functions.h"
#include "audio/module/audio_messages.h"
#include "player/peripherals/peripherals_module.h"
#include "ui/managers/ui_managers_test_support.h"
#include "world/trigger_module.h"
#include "world/trigger_test_support.h"
#include "player/save/profile_database.h"
#include "app/modules/module_command_buffer.h"
#include "ui/managers/ui_road_map_data.h"
#include "ui/runtime/ui_commands.h"

namespace feedback_script_functions_test
{
using script_api_test::ScriptWorldTest;

// Adds nothing to the script world; it gives the tests that need no feedback messages a suite of
// their own.
class FeedbackScriptsTest : public ScriptWorldTest
{
};

TEST_F(FeedbackScriptsTest, EveryRowIsRegistered)
{
    // The table's 63 rows in its order.
    const char* const expected[] = {
        "ShowFeedbackMessage", "ShowForcedFeedBackMessage", "IsMessageInQueue", "RemoveMessage",
        "IsHudMessageQueueEmpty", "ClearAllFeedbackQueues", "ClearAllNonBackgroundFeedbackQueues",
        "SetNormalMessageMode", "EnableOnlineMessages", "PlayDebugFeedbackSequence", "PrepareFeedbackSequence",
        "StartFeedbackSequence", "IsFeedbackSequenceActive", "IsFeedbackSequenceLoaded",
        "IsFeedbackSequenceTriggerActive", "StopFeedbackSequence", "StartBackgroundSequence",
        "EndBackgroundSequence", "RequestSkipSequence", "IsCutsceneReady", "IsCutsceneRunning",
        "GetCutsceneStartPosition", "GetCutsceneStartDirection", "IsSkipCutsceneButtonPressed",
        "LoadFeedbackGroup", "UnloadFeedbackGroup", "IsFeedbackGroupLoaded", "AddMapIcon", "RemoveMapIcon",
        "UpdateMapIcon", "SetMapIconVisibilty", "SetMapParameters", "ResetMapParameters",
        "SetCurrentEventRouteHighlighted", "SetLayoutSet", "SetLayoutSetOverride", "ClearLayoutSetOverride",
        "GetCurrentLayoutSet", "HasLayoutGroupLoaded", "ShowLoadingScreen", "IsLoadingScreenShowing",
        "ShouldLoadingScreenBeShowing", "ClearLoadingScreenLayout", "GetChallengeLoadingScreenID",
        "GetChallengeOutroScreenID", "TryPopPageFromHistory", "PlaySound", "PlaySoundAtPlayer",
        "PlayGameplayStream", "StopSound", "StopAllSounds", "StopSpeech", "StopGameplayStream", "IsSoundInQueue",
        "PlayMusic", "StopMusic", "PlaySpeech", "StopUnwantedSound", "ApplyMixSnapshotSet", "ClearMixSnapshotSet",
        "GetPersonalBest", "IsWebcamAvailable", "AreUnitsMetric"};
    // Adding or dropping a name in the list stops the build until the count here is changed too.
    static_assert(std::size(expected) == 63);
    // There is room for one name more than expected, so a 64th row can show up as a wrong count
    // instead of being cut off at the end of the buffer.
    const char* names[64] = {};
    const uint32_t n = FeedbackScripts::GetNames(names, 64);
    // This has to stop the test on a mismatch, because the loop below indexes the expected list
    // with the returned count.
    ASSERT_EQ(n, std::size(expected));
    for (uint32_t i = 0; i < n; ++i)
    {
        EXPECT_STREQ(names[i], expected[i]);
        EXPECT_TRUE(IsCFunction(names[i])) << names[i];
    }
    // The cutscene start rows are the vehicle table's functions.
    for (const char* name : {"GetCutsceneStartPosition", "GetCutsceneStartDirection"})
    {
        lua_getglobal(L, name);
        // Comparing the function pointers shows that the global is the very same C function, not
        // another one registered under an equal name.
        EXPECT_EQ(lua_tocfunction(L, -1), VehicleScripts::Find(name)) << name;
        lua_pop(L, 1);
    }
    Run("return TryPopPageFromHistory('Options')");
    ASSERT_EQ(lua_gettop(L), 1);
    // In Lua nil also counts as false, so the type is checked before the value.
    EXPECT_EQ(lua_type(L, 1), LUA_TBOOLEAN);
    EXPECT_FALSE(Bool(1));
    // The chunk returns whatever the function returns, so a height of 0 means that it pushes no
    // result, not even nil. The extra argument must be accepted as well.
    Run("return SetNormalMessageMode(1, 2)");
    EXPECT_EQ(lua_gettop(L), 0);
    Run("return PlayDebugFeedbackSequence('x')");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(FeedbackScriptsTest, MapDefaultsForTheMiniMapAndTheOthers)
{
    struct Case
    {
        int index;
        float angle, distance, fov, lookAhead;
    };
    // Each row holds the index passed from the script and the defaults expected for it. Index 1
    // resets the mini map to angle 60, distance 700, field of view 50 and look-ahead 150, while
    // index 0 resets the main map to 0, 3500, 120 and 0.
    const Case cases[] = {{1, 60.0f, 700.0f, 50.0f, 150.0f}, {0, 0.0f, 3500.0f, 120.0f, 0.0f}};
    for (const Case& c : cases)
    {
        MiniMapData& map = c.index == 1 ? status().miniMap : status().mainMap;
        // The starting values differ from both sets of defaults, so a field that the reset leaves
        // alone still holds its 9 or 1 and fails the check.
        map = MiniMapData{{1.0f, 2.0f, 3.0f, 1.0f}, 9.0f, 9.0f, 9.0f, 9.0f, 1};
        Run((std::string("ResetMapParameters(") + std::to_string(c.index) + ")").c_str());
        EXPECT_EQ(map.cameraProjectionAngle, c.angle) << c.index;
        EXPECT_EQ(map.cameraDistance, c.distance) << c.index;
        EXPECT_EQ(map.cameraFieldOfView, c.fov) << c.index;
        EXPECT_EQ(map.cameraLookAhead, c.lookAhead) << c.index;
        EXPECT_EQ(map.cameraLookAt.x, 0.0f) << c.index;
        EXPECT_EQ(map.lookAtFixed, 0u) << c.index;
    }
}

TEST_F(FeedbackScriptsTest, PersonalBestWithTwoDecimalsOrEmpty)
{
    Run("return GetPersonalBest()");
    EXPECT_EQ(Text(1), "") << "no challenge, no time";
    // From here a challenge runs but the profile has no result for it, which must give the same
    // empty text as having no challenge.
    RunChallenge(12, 0x01);
    Run("return GetPersonalBest()");
    EXPECT_EQ(Text(1), "") << "no best time of this challenge";
    // The profile's successful result of challenge 12.
    ProfileQuery query("events");
    // The key has to equal the number of the running challenge, 12, or the lookup would still find
    // nothing.
    query.AddKey("event_id", kProfileInt32, 12u);
    query.AddUpdate("success", kProfileBool, 1, kProfileSet);
    // The time is stored in millionths of a second: 83456000 is 83.456 s, shown as "83.46". The
    // third decimal is a 6 so that rounding can be told from cutting off, which would give
    // "83.45".
    query.AddUpdate("time", kProfileInt64, uint64_t(83456000), kProfileSet);
    ASSERT_TRUE(module->saveGame.profile.RunUpdate(query));
    Run("return GetPersonalBest()");
    EXPECT_EQ(Text(1), "83.46");
}
} // namespace feedback_script_functions_test

namespace feedback_script_functions_test
{
// Adds message definitions, their strings and the UI managers to the script world. The tests reach
// the managers through the feedback helper, whose block holds the groups, sequences, sounds,
// songs, layouts and loading screens.
class FeedbackMessageScriptsTest : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        // The base goes first because the helper below is built on the module it sets up.
        ScriptWorldTest::SetUp();
        feedback = std::make_unique<FeedbackTestMessages>(*module);
        // Definition 500 has two named places for parameters and 501 has none, so 501 can be shown
        // without a parameter table. String 900 is what a string parameter of 900 turns into.
        feedback->Define(500, u"{Laps} laps on {Road}");
        feedback->Define(501, u"forced");
        feedback->language.strings[900] = u"Dunmoor Road";
    }
    void TearDown() override
    {
        // The helper was built on the module, so it is released before the base takes the world
        // down.
        feedback.reset();
        ScriptWorldTest::TearDown();
    }
    UIMessageQueue& Hud() { return feedback->Queue("Hud"); }
    std::unique_ptr<FeedbackTestMessages> feedback;
};

TEST_F(FeedbackMessageScriptsTest, AMessageGoesToTheHudOrItsQueueWithItsParameters)
{
    // With nil as the queue the message goes to the HUD. Laps = 3 fills its place as a number,
    // which the test language writes as "I13:3", and Road = 900 is looked up as a string, giving
    // "I13:3 laps on Dunmoor Road".
    Run("return ShowFeedbackMessage('Race', 500, nil, {NumberParameters = {Laps = 3}, "
        "StringIDParameters = {Road = 900}})");
    ASSERT_EQ(lua_gettop(L), 1);
    ASSERT_TRUE(lua_isnumber(L, 1));
    const int32_t handle = int32_t(Number(1));
    ASSERT_EQ(feedback->Ids("Hud"), std::vector<uint32_t>{500});
    EXPECT_EQ(feedback->Texts("Hud")[0], u"I13:3 laps on Dunmoor Road");
    Run((std::string("return IsMessageInQueue(") + std::to_string(handle) + ")").c_str());
    EXPECT_TRUE(Bool(1));
    Run("return IsHudMessageQueueEmpty()");
    EXPECT_FALSE(Bool(1));

    // A named queue; a name no queue has falls back to the HUD.
    Run("return ShowFeedbackMessage('Race', 501, 'Notifications')");
    EXPECT_TRUE(lua_isnumber(L, 1));
    EXPECT_EQ(feedback->Ids("Notifications"), std::vector<uint32_t>{501});
    Run("return ShowFeedbackMessage('Race', 501, 'NoSuchQueue')");
    EXPECT_EQ(feedback->Ids("Hud"), (std::vector<uint32_t>{500, 501}));

    // Removal by handle, then by sender.
    Run((std::string("RemoveMessage(") + std::to_string(handle) + ")").c_str());
    // A handle takes out just its own message: 501 has the same sender and stays.
    EXPECT_EQ(feedback->Ids("Hud"), std::vector<uint32_t>{501});
    // A text argument is matched against the sender and reaches across queues, so the 501 in the
    // HUD and the one in Notifications both go.
    Run("RemoveMessage('Race')");
    EXPECT_TRUE(feedback->Ids("Hud").empty());
    EXPECT_TRUE(feedback->Ids("Notifications").empty());
    // The handle of a message already removed gives false and raises no error.
    Run((std::string("return IsMessageInQueue(") + std::to_string(handle) + ")").c_str());
    EXPECT_FALSE(Bool(1));
    Run("return IsHudMessageQueueEmpty()");
    EXPECT_TRUE(Bool(1));
}

TEST_F(FeedbackMessageScriptsTest, AnAbsentCompetitorOrAFullQueueGivesNil)
{
    // The nil expected below must come from the missing competitor, so the test first makes sure
    // that 7 really is absent.
    ASSERT_EQ(ScriptApi::ActiveCompetitor(7), nullptr);
    Run("return ShowFeedbackMessage('Race', 500, nil, {GamerTagParameters = {Who = 7}})");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_TRUE(IsNil(1));
    // The message is dropped whole; it is not queued with a gap where the name should be.
    EXPECT_TRUE(feedback->Ids("Hud").empty());

    UIMessageQueue& hud = Hud();
    // Filling up to the queue's own capacity keeps the test valid if that size changes.
    for (uint32_t i = 0; i < hud.Capacity(); ++i)
        Run("ShowFeedbackMessage('Race', 501)");
    ASSERT_TRUE(hud.IsFull());
    Run("return ShowFeedbackMessage('Race', 500)");
    EXPECT_TRUE(IsNil(1));

    // The forced message takes the head's place.
    const uint32_t before = hud.Count();
    // The queue is still full here, so a forced message can only get in by replacing one. The
    // count stays the same, and the head, at index Count() - 1, becomes 500.
    Run("ShowForcedFeedBackMessage('Race', 500)");
    EXPECT_EQ(hud.Count(), before);
    EXPECT_EQ(hud.At(hud.Count() - 1)->definitionId, 500u);

    // For plain messages both clearing functions do the same. They differ in the background
    // sequence, which TheSequenceSlotsStopOneByOne covers.
    Run("ClearAllNonBackgroundFeedbackQueues()");
    EXPECT_EQ(hud.Count(), 0u);
    Run("ShowFeedbackMessage('Race', 501)");
    ASSERT_EQ(hud.Count(), 1u);
    Run("ClearAllFeedbackQueues()");
    EXPECT_EQ(hud.Count(), 0u);
}

TEST_F(FeedbackMessageScriptsTest, GamerTagsNameCompetitorsInTheEvent)
{
    // The copy writes no terminator, so this relies on the name buffer already holding a zero
    // after the copied letters.
    std::u16string(u"Ana").copy(Racer(2).name, 3);
    std::u16string(u"Bo").copy(Racer(5).name, 2);
    feedback->Define(502, u"{First} beat {Second} by {Gap}");
    // Tags are competitor indices, and the higher index is named first: First = 5 gives "Bo" and
    // Second = 2 gives "Ana". Filling the names in index order would swap them.
    Run("return ShowFeedbackMessage('Race', 502, nil, {GamerTagParameters = {First = 5, Second = 2}, "
        "NumberParameters = {Gap = 4}})");
    ASSERT_TRUE(lua_isnumber(L, 1));
    ASSERT_EQ(feedback->Texts("Hud").size(), 1u);
    EXPECT_EQ(feedback->Texts("Hud")[0], u"Bo beat Ana by I13:4");
}

TEST_F(FeedbackMessageScriptsTest, GroupsLoadByReference)
{
    UIFeedbackGroups& groups = feedback->Block().feedbackGroups;
    Run("return IsFeedbackGroupLoaded(77)");
    EXPECT_TRUE(Bool(1)) << "the test's own group";
    // Loading a group that is already there only raises its count, here from 1 to 2, and one
    // unload brings it back to 1, so the group stays for its other user.
    Run("LoadFeedbackGroup(77)");
    EXPECT_EQ(groups.FindLoadedGroup(77)->refCount, 2);
    Run("UnloadFeedbackGroup(77)");
    EXPECT_EQ(groups.FindLoadedGroup(77)->refCount, 1);
    Run("LoadFeedbackGroup(31)");
    // A group that has merely been asked for is already found by this lookup, so finding an entry
    // does not mean its data has arrived. Scripts have to ask IsFeedbackGroupLoaded for that.
    ASSERT_NE(groups.FindLoadedGroup(31), nullptr);
    Run("return IsFeedbackGroupLoaded(31)");
    EXPECT_FALSE(Bool(1)) << "asked for, not yet loaded";
}

TEST_F(FeedbackMessageScriptsTest, MapIconsAddMoveHideAndGo)
{
    UIRoadMapData& map = GetUIRoadMapData();
    // The map data does not belong to the fixture, so icons left by other code are cleared first
    // and this test's own are cleared at the end.
    map.ClearIcons();
    Run("return AddMapIcon('Start', 'Event', {x = 10, y = 2, z = -30})");
    const uint32_t first = uint32_t(Number(1));
    // This icon shares the name of the first one, so that removal by name has two icons to take
    // later. It also gives the optional heading and style, which the first icon leaves to their
    // defaults.
    Run("return AddMapIcon('Start', 'Event', {x = 1, y = 0, z = 1}, 0.5, 'Gold')");
    const uint32_t second = uint32_t(Number(1));
    Run("return AddMapIcon('Cop', 'Pursuit', {x = 0, y = 0, z = 0})");
    ASSERT_EQ(map.GetIconCount(), 3u);
    const MapIcon* a = map.FindIcon(first);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nameHash, StringCrc32("Start"));
    EXPECT_EQ(a->typeHash, StringCrc32("Event"));
    EXPECT_EQ(a->styleHash, StringCrc32("Event")) << "the kind stands in for the third text";
    EXPECT_EQ(a->position.x, 10.0f);
    EXPECT_EQ(a->position.z, -30.0f);
    EXPECT_EQ(a->heading, 0.0f);
    EXPECT_EQ(a->visible, 1);
    const MapIcon* b = map.FindIcon(second);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->styleHash, StringCrc32("Gold"));
    EXPECT_EQ(b->heading, 0.5f);

    Run((std::string("UpdateMapIcon(") + std::to_string(first) + ", {x = 4, y = 5, z = 6})").c_str());
    EXPECT_EQ(map.FindIcon(first)->position.y, 5.0f);
    Run((std::string("SetMapIconVisibilty(") + std::to_string(first) + ", false)").c_str());
    EXPECT_EQ(map.FindIcon(first)->visible, 0);
    // An id that no icon has must pass without a script error and leave the icons as they are.
    Run("SetMapIconVisibilty(9999, false)");
    Run("RemoveMapIcon('Start')");
    ASSERT_EQ(map.GetIconCount(), 1u) << "every icon of that name";
    EXPECT_EQ(map.GetIcon(0).nameHash, StringCrc32("Cop"));
    // The same function takes a number as an icon's id and a text as a name, so this call removes
    // one icon where the call above removed two.
    Run((std::string("RemoveMapIcon(") + std::to_string(map.GetIcon(0).id) + ")").c_str());
    EXPECT_EQ(map.GetIconCount(), 0u);
    map.ClearIcons();
}

TEST_F(FeedbackMessageScriptsTest, LoadingScreensUseReasonTwo)
{
    LoadingScreenManager& screens = feedback->Block().loadingScreens;
    // Two other reasons are raised beforehand, so that the test can see which of them each script
    // call lowers.
    screens.ShowLoadingScreen(0, 5);
    screens.ShowLoadingScreen(1, 6);
    Run("ShowLoadingScreen(true, 42)");
    EXPECT_TRUE(screens.IsReasonRaised(2));
    EXPECT_FALSE(screens.IsReasonRaised(0)) << "the script's screen replaces reason 0";
    EXPECT_TRUE(screens.IsReasonRaised(1));
    Run("return ShouldLoadingScreenBeShowing()");
    EXPECT_TRUE(Bool(1));
    // This lowers reason 1, which showing the script's screen had left up. The script's own reason
    // 2 has its separate call with false below.
    Run("ClearLoadingScreenLayout()");
    EXPECT_FALSE(screens.IsReasonRaised(1));
    Run("ShowLoadingScreen(false, 42)");
    EXPECT_FALSE(screens.IsReasonRaised(2));
    // With reasons 0, 1 and 2 all lowered nothing asks for a loading screen any more.
    Run("return ShouldLoadingScreenBeShowing()");
    EXPECT_FALSE(Bool(1));
    Run("return IsLoadingScreenShowing()");
    EXPECT_FALSE(Bool(1));
}

TEST_F(FeedbackMessageScriptsTest, TheCurrentLayoutSetIsTheTopOverride)
{
    module->layoutSets.SetLayoutSet(12);
    Run("return GetCurrentLayoutSet()");
    EXPECT_EQ(Number(1), 12.0);
    // The base set is 12 and two overrides are pushed over it, so the answer must be the last one
    // pushed, 31, and neither 12 nor 30.
    module->layoutSets.PushLayoutSetOverride(30);
    module->layoutSets.PushLayoutSetOverride(31);
    Run("return GetCurrentLayoutSet()");
    EXPECT_EQ(Number(1), 31.0);
    Run("return IsCutsceneReady(), IsCutsceneRunning()");
    EXPECT_FALSE(Bool(1));
    EXPECT_FALSE(Bool(2));
}

TEST_F(FeedbackMessageScriptsTest, SoundsAreRequestedByKindAndStoppedByKindOrRequester)
{
    ModuleCommandBufferStorage<64, 4096> inbox;
    UISoundRequestManager& sounds = feedback->Block().sounds;
    ModuleCommandBuffer* const savedInbox = sounds.inboxes.ui;
    // Requests now post into a local buffer that the test can read. The saved pointer has to go
    // back before the buffer goes out of scope.
    sounds.inboxes.ui = &inbox;
    // Finds the slot in use for a handle, or null if there is none. Free slots are passed over so
    // that a handle left behind in one does not count as a live sound.
    const auto slotOf = [&](int32_t handle) -> const UISoundRequestManager::Slot* {
        for (const auto& slot : sounds.slots)
            if (slot.handle == handle && slot.state != UISoundRequestManager::Free)
                return &slot;
        return nullptr;
    };

    Run("return PlaySound('Menu', 4097)");
    const int32_t click = int32_t(Number(1));
    ASSERT_NE(slotOf(click), nullptr);
    // The category tells the kinds apart, and the stop functions work by it: 0 for a plain sound,
    // 1 for one at a player, 2 for speech and 5 for a gameplay stream.
    EXPECT_EQ(slotOf(click)->category, 0u);
    EXPECT_EQ(slotOf(click)->soundId, 4097u);
    EXPECT_EQ(slotOf(click)->nameHash, StringCrc32("Menu"));

    // No competitor 7 is in the event, yet the sound is still requested and just placed at the
    // origin.
    Run("return PlaySoundAtPlayer('Crowd', 4098, 7)");
    const int32_t crowd = int32_t(Number(1));
    ASSERT_NE(slotOf(crowd), nullptr);
    EXPECT_EQ(slotOf(crowd)->category, 1u);
    // The newest entry in the inbox belongs to the request just made; the earlier sound posted
    // before it.
    const RecordEntry& e = inbox.GetEntry(inbox.GetCount() - 1);
    const auto* posted = CommandAs<UIPlaySoundCommand>(e.data, e.size);
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(posted->flags, 8u);
    EXPECT_EQ(posted->position.x, 0.0f) << "a competitor not in the event: the origin";
    EXPECT_EQ(posted->level, 1.0f);

    Run("return PlayGameplayStream('Radio', 4099)");
    const int32_t stream = int32_t(Number(1));
    ASSERT_NE(slotOf(stream), nullptr);
    EXPECT_EQ(slotOf(stream)->category, 5u);
    Run(("return IsSoundInQueue(" + std::to_string(stream) + ")").c_str());
    EXPECT_TRUE(Bool(1));

    // Stopping by kind leaves the other kinds alone: a speech line (kind 2) stops, the click stays.
    int32_t line = UISoundRequestManager::kNoHandle;
    // The speech line is requested straight from the manager because PlaySpeech works through
    // speech events and returns no handle to look up.
    sounds.RequestSound(line, "Speech Event", 4100, 2, 20, 0, KoMathVPU::Vector4{0, 0, 0, 1}, 1.0f, -1, 0);
    ASSERT_NE(slotOf(line), nullptr);
    Run("StopSpeech()");
    // A stopped sound may have left its slot or may still hold it in another state. Both count as
    // stopped, so a missing slot is read as 0, which is not Requested.
    EXPECT_NE(slotOf(line) != nullptr ? slotOf(line)->state : 0u, UISoundRequestManager::Requested);
    EXPECT_EQ(slotOf(click)->state, UISoundRequestManager::Requested);
    Run("StopAllSounds()");
    EXPECT_NE(slotOf(click) != nullptr ? slotOf(click)->state : 0u, UISoundRequestManager::Requested);
    // Despite its name StopAllSounds leaves the gameplay stream running; that one is stopped next
    // through the name of its requester.
    EXPECT_EQ(slotOf(stream)->state, UISoundRequestManager::Requested);
    Run("StopSound('Radio')");
    EXPECT_NE(slotOf(stream) != nullptr ? slotOf(stream)->state : 0u, UISoundRequestManager::Requested);

    // With every slot taken a stream is refused and gives nil.
    for (uint32_t i = 0; i < UISoundRequestManager::kSlots; ++i)
        Run("PlaySound('Menu', 1)");
    // As many requests as there are slots fill whatever was still free, and the surplus ones find
    // no place. The stream then has none either and must return nil, not a handle.
    Run("return PlayGameplayStream('Radio', 4099)");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_TRUE(IsNil(1));

    Run("PlayMusic(3)");
    EXPECT_EQ(feedback->Block().songs.RequestedTrack, 3u);
    Run("StopMusic()");
    // Track 0 stands for no music, so stopping is a request for track 0.
    EXPECT_EQ(feedback->Block().songs.RequestedTrack, 0u);
    // The slots are still full of this test's sounds, so they are reset before the manager gets
    // its real inbox back.
    for (auto& slot : sounds.slots)
        slot = UISoundRequestManager::Slot();
    sounds.inboxes.ui = savedInbox;
}

TEST_F(FeedbackMessageScriptsTest, TheSequenceSlotsStopOneByOne)
{
    UIMessageSequenceManager& sequences = feedback->Block().sequences;
    feedback->Define(600);
    DovResource::THandle held = feedback->Block().feedbackGroups.FindMessageDefinition(600, nullptr);
    ASSERT_NE(held.GetData(), nullptr);
    Run("return IsFeedbackSequenceActive(), IsFeedbackSequenceLoaded()");
    EXPECT_FALSE(Bool(1));
    EXPECT_FALSE(Bool(2));
    // Each slot gets the same definition, so a slot whose request is null afterwards was emptied
    // by the call under test. Slot 4 is the background sequence.
    for (UIMessageSequenceInstance& slot : sequences.slots)
        slot.requested = held;
    sequences.slots[0].state = UIMessageSequenceInstance::Running;
    Run("return IsFeedbackSequenceLoaded()");
    EXPECT_TRUE(Bool(1));
    // Only slot 0 is emptied, which also turns IsFeedbackSequenceLoaded false although the other
    // slots still hold requests: the question is about slot 0.
    Run("StopFeedbackSequence()");
    EXPECT_EQ(sequences.slots[0].requested.GetData(), nullptr);
    EXPECT_NE(sequences.slots[4].requested.GetData(), nullptr);
    Run("return IsFeedbackSequenceLoaded()");
    EXPECT_FALSE(Bool(1));
    Run("EndBackgroundSequence()");
    EXPECT_EQ(sequences.slots[4].requested.GetData(), nullptr);
    EXPECT_NE(sequences.slots[1].requested.GetData(), nullptr);
    // The background slot is filled again to show the difference between the two clearing
    // functions: the first empties slots 0 to 3 and spares 4, the second takes 4 as well.
    sequences.slots[4].requested = held;
    Run("ClearAllNonBackgroundFeedbackQueues()");
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(sequences.slots[i].requested.GetData(), nullptr) << i;
    EXPECT_NE(sequences.slots[4].requested.GetData(), nullptr) << "the background sequence plays on";
    Run("ClearAllFeedbackQueues()");
    EXPECT_EQ(sequences.slots[4].requested.GetData(), nullptr);
    for (UIMessageSequenceInstance& slot : sequences.slots)
    {
        slot.requested = DovResource::THandle();
        slot.state = UIMessageSequenceInstance::Idle;
    }
}

TEST_F(FeedbackMessageScriptsTest, TheUnitsAreThePlayersSetting)
{
    module->unitsMetric = 1;
    Run("return AreUnitsMetric()");
    EXPECT_TRUE(Bool(1));
    module->unitsMetric = 0;
    Run("return AreUnitsMetric()");
    EXPECT_FALSE(Bool(1));
}
} // namespace feedback_script_functions_test

namespace feedback_script_functions_test
{
// A sequence definition in the test's group, a trigger module with the challenge's first and last
// checkpoints, and the local competitor's car.
class FeedbackSequenceScriptsTest : public FeedbackMessageScriptsTest, protected script_api_test::ScriptTriggers
{
protected:
    void SetUp() override
    {
        FeedbackMessageScriptsTest::SetUp();
        feedback->Define(600);
        held = feedback->Block().feedbackGroups.FindMessageDefinition(600, nullptr);
        // Each point gives its place, its checkpoint id and its axis. The two share no place or
        // axis, so the position a sequence ends up with tells which checkpoint was used. The list
        // is filled before the triggers are installed from it.
        payload.points = {{3.0f, 4.0f, 12.0f, 20, 0, {0.6f, 0.0f, 0.8f}},
                          {-1.0f, 2.0f, 9.0f, 30, 0, {0.0f, 0.0f, -1.0f}}};
        InstallTriggers();
    }
    void TearDown() override
    {
        // The slots are emptied while the feedback helper still exists, since the base's teardown
        // releases it and the managers are reached through it.
        for (UIMessageSequenceInstance& slot : Sequences().slots)
            slot.Empty();
        RestoreTriggers();
        FeedbackMessageScriptsTest::TearDown();
    }
    UIMessageSequenceManager& Sequences() { return feedback->Block().sequences; }
    // The local competitor in slot 2, its car 3 at (5, 1, 7) heading (0, 0, -1).
    void LocalCar()
    {
        Racer(2, kCompetitorLocalPlayer, 0);
        // Competitor 2 drives car 3; the numbers differ so that mixing up a competitor's slot with
        // its car would read the wrong matrix.
        module->competitors.records[2].car = 3;
        SetCar(3, 0.0f, {5.0f, 1.0f, 7.0f, 1.0f});
        raceCars->cars[3].worldMatrix.rows[2] = {0.0f, 0.0f, -1.0f, 0.0f};
    }
    // The challenge runs with checkpoints 20 (first) and 30 (last).
    void ChallengeOnCheckpoints()
    {
        challenge_test::InstanceValues v;
        v.number = 12;
        // Checkpoint 25 has no trigger among the points, so only the first and last ids can be
        // found in the world.
        v.checkpointIds = {20, 25, 30};
        data.Table({v});
        RunChallengeWithRecord(12, 0x04, data.Record(0));
    }
    // Gives x, y and z of the sequence's place followed by x, y and z of its axis, leaving out the
    // fourth component of both.
    static std::vector<float> Where(const UIMessageSequenceInstance& slot)
    {
        float first[4], second[4];
        std::memcpy(first, slot.context.first, sizeof first);
        std::memcpy(second, slot.context.second, sizeof second);
        return {first[0], first[1], first[2], second[0], second[1], second[2]};
    }

    DovResource::THandle held;
    challenge_test::ChallengeData data;
};

TEST_F(FeedbackSequenceScriptsTest, APreparedSequenceWaitsInTheFirstSlotForItsStart)
{
    ASSERT_NE(held.GetData(), nullptr);
    UIMessageSequenceInstance& slot = Sequences().slots[0];
    Run("StartFeedbackSequence()");
    EXPECT_EQ(slot.startFlag, 0) << "nothing to start";

    LocalCar();
    // After the id come the start flag, whether it runs with time, and whether it is placed at the
    // challenge's first part. Here it is not started, runs with time and stands at the local car.
    Run("PrepareFeedbackSequence(600, false, true, false)");
    EXPECT_EQ(slot.requested.GetData(), held.GetData());
    EXPECT_EQ(slot.startFlag, 0);
    EXPECT_EQ(slot.runWithTime, 1);
    EXPECT_EQ(slot.context.signedValue, -1);
    EXPECT_EQ(slot.context.flag, 0) << "placed at the car, not following it";
    EXPECT_EQ(Where(slot), (std::vector<float>{5.0f, 1.0f, 7.0f, 0.0f, 0.0f, -1.0f}));
    EXPECT_EQ(Sequences().slots[4].requested.GetData(), nullptr);
    Run("return StartFeedbackSequence()");
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(slot.startFlag, 1);

    // The flags as given; at the first part: checkpoint 20's place and axis.
    ChallengeOnCheckpoints();
    // The local car is still there, so it is the last argument that moves the sequence to the
    // checkpoint. The start flag is set at once, so no StartFeedbackSequence call is needed.
    Run("PrepareFeedbackSequence(600, true, false, true)");
    EXPECT_EQ(slot.startFlag, 1);
    EXPECT_EQ(slot.runWithTime, 0);
    EXPECT_EQ(Where(slot), (std::vector<float>{3.0f, 4.0f, 12.0f, 0.6f, 0.0f, 0.8f}));

    // No local car: the sequence follows the local car itself.
    module->competitors.records[2].active = 0;
    Run("PrepareFeedbackSequence(600, false, false, false)");
    EXPECT_EQ(slot.context.flag, 1);
    // An unknown id does not leave the earlier request in place: the slot held 600 and holds
    // nothing after this call.
    Run("PrepareFeedbackSequence(601, false, false, false)");
    EXPECT_EQ(slot.requested.GetData(), nullptr) << "no loaded group holds 601";
}

TEST_F(FeedbackSequenceScriptsTest, AFinishedSequenceLetsItsSlotGoBeforeTheNextPlays)
{
    UIMessageSequenceInstance& slot = Sequences().slots[0];
    struct Case
    {
        uint32_t runner;
        bool emptied;
    };
    // Waiting out its last wait, the sequence is finishing; running, it is not.
    const Case cases[] = {{UIMessageSequenceInstance::RunnerWaiting, true},
                          {UIMessageSequenceInstance::RunnerRunning, false}};
    for (const Case& c : cases)
    {
        // Both the requested and the current definition are set, because emptying the slot clears
        // the current one while the new call fills the requested one again.
        slot.requested = slot.current = held;
        slot.state = UIMessageSequenceInstance::Running;
        slot.timeline.state = c.runner;
        // With no wait left, a waiting timeline has come to its end, so its slot is emptied before
        // the new request goes in. A running timeline keeps its state and current definition, and
        // only the request is written.
        slot.timeline.wait = 0;
        Run("PrepareFeedbackSequence(600, false, true, false)");
        EXPECT_EQ(slot.requested.GetData(), held.GetData()) << c.runner;
        EXPECT_EQ(slot.state, c.emptied ? uint32_t(UIMessageSequenceInstance::Idle)
                                        : uint32_t(UIMessageSequenceInstance::Running))
            << c.runner;
        EXPECT_EQ(slot.current.GetData(), c.emptied ? nullptr : held.GetData()) << c.runner;
        slot.Empty();
    }
}

TEST_F(FeedbackSequenceScriptsTest, TheBackgroundSequencePlaysAtAPartOrTheLocalCar)
{
    // The car and the checkpoints are both present, so the place depends on the script's arguments
    // alone.
    LocalCar();
    ChallengeOnCheckpoints();
    UIMessageSequenceInstance& slot = Sequences().slots[4];
    struct Case
    {
        const char* chunk;
        std::vector<float> where;
    };
    // The second argument chooses the place: true is the first checkpoint (3, 4, 12), false the
    // last one (-1, 2, 9), and nil or nothing the local car (5, 1, 7). False and nil therefore
    // must not be treated alike.
    const Case cases[] = {
        {"StartBackgroundSequence(600, true, true)", {3.0f, 4.0f, 12.0f, 0.6f, 0.0f, 0.8f}},
        {"StartBackgroundSequence(600, false, true)", {-1.0f, 2.0f, 9.0f, 0.0f, 0.0f, -1.0f}},
        {"StartBackgroundSequence(600, nil, false)", {5.0f, 1.0f, 7.0f, 0.0f, 0.0f, -1.0f}},
        {"StartBackgroundSequence(600)", {5.0f, 1.0f, 7.0f, 0.0f, 0.0f, -1.0f}},
    };
    for (const Case& c : cases)
    {
        // Without this a row could pass on what the row before it left in the slot.
        slot.Empty();
        Run(c.chunk);
        EXPECT_EQ(slot.requested.GetData(), held.GetData()) << c.chunk;
        EXPECT_EQ(Where(slot), c.where) << c.chunk;
        EXPECT_EQ(slot.startFlag, 0) << c.chunk;
        EXPECT_EQ(slot.runWithTime, 1) << c.chunk;
        EXPECT_EQ(slot.context.signedValue, -1) << c.chunk;
        EXPECT_EQ(Sequences().slots[0].requested.GetData(), nullptr) << c.chunk;
    }
    // A part whose trigger is not in the world: the sequence follows the local car.
    triggers->activeHandle = DovResource::THandle();
    slot.Empty();
    Run("StartBackgroundSequence(600, true, false)");
    EXPECT_EQ(slot.context.flag, 1);
}

TEST_F(FeedbackSequenceScriptsTest, TheChallengesScreensAndRouteAreItsOwnOrItsDefinitions)
{
    Run("return GetChallengeLoadingScreenID(), GetChallengeOutroScreenID()");
    EXPECT_EQ(Number(1), 0.0) << "no challenge";
    EXPECT_EQ(Number(2), 0.0);

    challenge_test::InstanceValues definition;
    definition.number = 40;
    definition.loadingScreen = 71;
    definition.timedLoadingScreen = 72;
    definition.outroScreen = 73;
    definition.route = 74;
    challenge_test::InstanceValues own = definition;
    own.number = 41;
    own.loadingScreen = 81;
    own.timedLoadingScreen = 82;
    own.outroScreen = 83;
    own.route = 84;
    challenge_test::InstanceValues bare;
    bare.number = 42;
    // The table is built once so that record 0 exists to be named as a parent, and then again with
    // that link in place.
    data.Table({definition, own, bare});
    // The bare instance names the definition as its parent.
    challenge_test::InstanceValues bareWithParent = bare;
    bareWithParent.parent = data.Record(0);
    data.Table({definition, own, bareWithParent});

    struct Case
    {
        size_t record;
        bool timed;
        double loading, outro, route;
    };
    // Record 1 has values of its own and never shows the definition's. Record 2 has none, so it
    // takes them from its parent, for example 71 untimed and 72 timed for the loading screen.
    const Case cases[] = {{1, false, 81, 83, 84}, {1, true, 82, 83, 84}, {2, false, 71, 73, 74}, {2, true, 72, 73, 74}};
    for (const Case& c : cases)
    {
        RunChallengeWithRecord(int32_t(40 + c.record), 0x01, data.Record(c.record));
        // A time to beat selects the timed loading screen, and kNoTime the ordinary one. The outro
        // screen and the route do not depend on it.
        module->modes.results.beatIt.time = c.timed ? 61000000 : ModeResultList::kNoTime;
        // The progress starts at 9 so that its return to 0 on a newly highlighted route can be
        // seen.
        module->highlightedRouteProgress = 9;
        Run("SetCurrentEventRouteHighlighted(true) return GetChallengeLoadingScreenID(), GetChallengeOutroScreenID()");
        EXPECT_EQ(Number(1), c.loading) << c.record << c.timed;
        EXPECT_EQ(Number(2), c.outro) << c.record;
        EXPECT_EQ(module->highlightedRouteId, uint32_t(c.route)) << c.record;
        EXPECT_EQ(module->highlightedRouteProgress, 0u) << c.record;
        Run("SetCurrentEventRouteHighlighted(false)");
        EXPECT_EQ(module->highlightedRouteId, 0u);
    }
    // The last case leaves a time to beat behind, so it is taken out again.
    module->modes.results.beatIt.time = ModeResultList::kNoTime;
}

TEST_F(FeedbackSequenceScriptsTest, ALayoutGroupIsLoadedOnceItRuns)
{
    UILayoutManager& layouts = feedback->Block().layouts;
    UIRecordBuilder records;
    uint8_t* group = records.Record(64);
    // The group's id, 9, lies at byte 16 of the record, where the loaded check compares it with
    // the script's argument.
    UIRecordBuilder::U32(group, 16, 9);
    const DovResource::THandle savedRecord = layouts.groupRecord;
    const uint32_t savedState = layouts.GroupState;
    layouts.groupRecord = records.HandleOf(group);
    struct Case
    {
        uint32_t state;
        const char* chunk;
        bool loaded;
    };
    // Only state 5 together with the matching id gives true. The neighbouring states 4 and 6 fail
    // even for id 9, and a missing or nil id gives false, not an error.
    const Case cases[] = {{5, "return HasLayoutGroupLoaded(9)", true}, {5, "return HasLayoutGroupLoaded(8)", false},
                          {4, "return HasLayoutGroupLoaded(9)", false}, {6, "return HasLayoutGroupLoaded(9)", false},
                          {5, "return HasLayoutGroupLoaded()", false},  {5, "return HasLayoutGroupLoaded(nil)", false}};
    for (const Case& c : cases)
    {
        layouts.GroupState = c.state;
        Run(c.chunk);
        ASSERT_EQ(lua_gettop(L), 1) << c.chunk;
        EXPECT_EQ(Bool(1), c.loaded) << c.chunk << " in state " << c.state;
    }
    // State 5 without a record must give false; the record may only be read when there is one.
    layouts.groupRecord = DovResource::THandle();
    layouts.GroupState = 5;
    Run("return HasLayoutGroupLoaded(9)");
    EXPECT_FALSE(Bool(1)) << "no group record";
    layouts.groupRecord = savedRecord;
    layouts.GroupState = savedState;
}

TEST_F(FeedbackSequenceScriptsTest, TheSkipButtonCountsOnlyInTheFrameItIsPressed)
{
    Run("return IsSkipCutsceneButtonPressed()");
    EXPECT_FALSE(Bool(1)) << "no peripherals module";
    auto peripherals = std::make_unique<PeripheralsModule>();
    ModuleHandle peripheralsHandle(peripherals.get());
    ModuleDirectory& d = GetModuleDirectory();
    // The directory will point at a handle local to this test, so the earlier pointer is kept and
    // put back before that handle goes.
    void* const saved = d.GetHandleSlot(HandleSlot::Peripherals);
    d.SetHandleSlot(HandleSlot::Peripherals, &peripheralsHandle);
    // Only the Pressed state counts. Held gives false, so a script polling every frame sees one
    // press once, however long the button is down.
    const std::pair<uint32_t, bool> cases[] = {{ActionUp, false}, {ActionHeld, false}, {ActionPressed, true},
                                               {ActionReleased, false}};
    for (const auto& [state, pressed] : cases)
    {
        peripherals->controllerState.actions[kActionSkipCutscene].state = state;
        Run("return IsSkipCutsceneButtonPressed()");
        EXPECT_EQ(Bool(1), pressed) << state;
    }
    // Another action pressed is not the skip.
    peripherals->controllerState.actions[kActionSkipCutscene].state = ActionUp;
    peripherals->controllerState.actions[kActionNitrous].state = ActionPressed;
    Run("return IsSkipCutsceneButtonPressed()");
    EXPECT_FALSE(Bool(1));
    d.SetHandleSlot(HandleSlot::Peripherals, saved);
}

// The mix snapshot requests the audio inbox received: {resource number, slot, apply}.
std::vector<std::vector<uint32_t>> SnapshotRequests(const ModuleCommandBuffer& inbox)
{
    std::vector<std::vector<uint32_t>> out;
    for (int32_t i = 0; i < inbox.GetCount(); ++i)
    {
        const RecordEntry& e = inbox.GetEntry(i);
        // The inbox can carry other commands, and the size is what picks out the snapshot requests
        // here.
        if (e.size != sizeof(SetMixSnapshotSetCommand))
            continue;
        SetMixSnapshotSetCommand c;
        // The command is copied out of the record's raw bytes instead of being read in place.
        std::memcpy(static_cast<void*>(&c), e.data, sizeof c);
        EXPECT_TRUE(c.set.IsNull());
        out.push_back({c.resourceNumber, c.slot, c.apply});
    }
    return out;
}

TEST_F(FeedbackSequenceScriptsTest, SpeechPlaysForACompetitorAndUnwantedSoundStops)
{
    SpeechLineEntry line{0, 1, 0x1234};
    std::vector<SpeechEventData> events(2);
    events[0].id = 695842;
    events[1].id = 695901;
    for (SpeechEventData& e : events)
    {
        // Both events share one line entry, so each has something to say and the event id alone
        // decides which is played.
        e.main.entries = &line;
        e.main.entryCount = 1;
    }
    SpeechEventManager& speech = module->speechEvents;
    struct Case
    {
        const char* chunk;
        int64_t event, speaker, second;
    };
    // The first two rows are accepted, and a second competitor of -1 is passed on as it is. Event
    // 0 and the speakers 8 and -1 are refused, leaving no current event.
    const Case cases[] = {{"PlaySpeech(695901, 3, 6)", 695901, 3, 6},
                          {"PlaySpeech(695842, 0, -1)", 695842, 0, -1},
                          {"PlaySpeech(0, 3, 6)", 0, 0, 0},
                          {"PlaySpeech(695842, 8, 1)", 0, 0, 0},
                          {"PlaySpeech(695842, -1, 1)", 0, 0, 0}};
    for (const Case& c : cases)
    {
        // The events are loaded anew for each row, so that the event started by the row before
        // cannot be taken for this row's result.
        speech.Load(events.data(), uint32_t(events.size()));
        Run(c.chunk);
        EXPECT_EQ(lua_gettop(L), 0);
        const SpeechEvent* e = speech.GetCurrent();
        if (c.event == 0)
        {
            EXPECT_EQ(e, nullptr) << c.chunk;
            continue;
        }
        ASSERT_NE(e, nullptr) << c.chunk;
        EXPECT_EQ(int64_t(e->data->id), c.event) << c.chunk;
        EXPECT_EQ(e->speaker, c.speaker) << c.chunk;
        EXPECT_EQ(e->second, c.second) << c.chunk;
    }

    ModuleCommandBufferStorage<16, 1024> audio;
    audio.Construct();
    UISoundRequestManager& sounds = feedback->Block().sounds;
    ModuleCommandBuffer* const savedAudio = sounds.inboxes.audio;
    sounds.inboxes.audio = &audio;
    // The mode and the speech flag start at 1 so that their reset to 0 can be seen.
    sounds.snapshotMode = 1;
    module->speechFlag = 1;
    speech.Load(events.data(), uint32_t(events.size()));
    Run("PlaySpeech(695901, 3, 6)");
    ASSERT_NE(speech.GetCurrent(), nullptr);
    Run("StopUnwantedSound()");
    EXPECT_EQ(speech.GetCurrent(), nullptr);
    EXPECT_EQ(module->speechFlag, 0);
    EXPECT_EQ(sounds.snapshotMode, 0);
    // Slots 2 and 3 are cleared, with number 0 and apply 0. Slot 1, which ApplyMixSnapshotSet
    // uses, is not touched, so a script's own snapshot outlasts this call.
    EXPECT_EQ(SnapshotRequests(audio), (std::vector<std::vector<uint32_t>>{{0, 2, 0}, {0, 3, 0}}));
    sounds.inboxes.audio = savedAudio;
}

TEST_F(FeedbackSequenceScriptsTest, MixSnapshotSetsGoToTheScriptsSlot)
{
    ModuleCommandBufferStorage<16, 1024> audio;
    audio.Construct();
    UISoundRequestManager& sounds = feedback->Block().sounds;
    ModuleCommandBuffer* const savedAudio = sounds.inboxes.audio;
    sounds.inboxes.audio = &audio;
    const uint32_t flags = audio.flags;
    Run("return ApplyMixSnapshotSet(604417)");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_TRUE(IsNil(1));
    EXPECT_EQ(SnapshotRequests(audio), (std::vector<std::vector<uint32_t>>{{604417, 1, 1}}));
    // The first request is dropped from the list, so the next check sees only what clearing posts.
    audio.list.Reset();
    Run("return ClearMixSnapshotSet()");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_TRUE(IsNil(1));
    // Clearing goes further than undoing the script's own set in slot 1: slots 2 and 3 are cleared
    // too, in rising order.
    EXPECT_EQ(SnapshotRequests(audio), (std::vector<std::vector<uint32_t>>{{0, 1, 0}, {0, 2, 0}, {0, 3, 0}}));
    EXPECT_EQ(audio.flags, flags) << "the posting mark is given back";
    sounds.inboxes.audio = savedAudio;
}
} // namespace feedback_script_functions_test
