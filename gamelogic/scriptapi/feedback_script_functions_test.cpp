#include "gamelogic/scriptapi/feedback_script_functions.h"

#include <memory>
#include <string>
#include <vector>

#include "core/text/crc.h"
#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/scriptapi/script_api_test_world.h"
#include "player/save/profile_database.h"
#include "app/modules/module_command_buffer.h"
#include "ui/managers/ui_road_map_data.h"
#include "ui/runtime/ui_commands.h"

namespace feedback_script_functions_test
{
using script_api_test::ScriptWorldTest;

class FeedbackScriptsTest : public ScriptWorldTest
{
};

TEST_F(FeedbackScriptsTest, EveryBuiltRowIsRegistered)
{
    // The built rows in the table's order.
    const char* const expected[] = {"ShowFeedbackMessage", "ShowForcedFeedBackMessage", "IsMessageInQueue",
                                    "RemoveMessage", "IsHudMessageQueueEmpty", "ClearAllFeedbackQueues",
                                    "ClearAllNonBackgroundFeedbackQueues", "SetNormalMessageMode",
                                    "EnableOnlineMessages", "PlayDebugFeedbackSequence",
                                    "IsFeedbackSequenceActive", "IsFeedbackSequenceLoaded",
                                    "IsFeedbackSequenceTriggerActive", "StopFeedbackSequence",
                                    "EndBackgroundSequence", "RequestSkipSequence", "IsCutsceneReady", "IsCutsceneRunning",
                                    "LoadFeedbackGroup", "UnloadFeedbackGroup", "IsFeedbackGroupLoaded",
                                    "AddMapIcon", "RemoveMapIcon", "UpdateMapIcon", "SetMapIconVisibilty",
                                    "SetMapParameters", "ResetMapParameters", "SetLayoutSet",
                                    "SetLayoutSetOverride", "ClearLayoutSetOverride", "GetCurrentLayoutSet",
                                    "ShowLoadingScreen", "IsLoadingScreenShowing",
                                    "ShouldLoadingScreenBeShowing", "ClearLoadingScreenLayout",
                                    "TryPopPageFromHistory", "PlaySound", "PlaySoundAtPlayer",
                                    "PlayGameplayStream", "StopSound", "StopAllSounds", "StopSpeech",
                                    "StopGameplayStream", "IsSoundInQueue", "PlayMusic", "StopMusic",
                                    "GetPersonalBest", "IsWebcamAvailable", "AreUnitsMetric"};
    const char* names[64] = {};
    const uint32_t n = FeedbackScripts::GetNames(names, 64);
    ASSERT_EQ(n, std::size(expected));
    for (uint32_t i = 0; i < n; ++i)
    {
        EXPECT_STREQ(names[i], expected[i]);
        EXPECT_TRUE(IsCFunction(names[i])) << names[i];
    }
    Run("return TryPopPageFromHistory('Options')");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_type(L, 1), LUA_TBOOLEAN);
    EXPECT_FALSE(Bool(1));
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
    const Case cases[] = {{1, 60.0f, 700.0f, 50.0f, 150.0f}, {0, 0.0f, 3500.0f, 120.0f, 0.0f}};
    for (const Case& c : cases)
    {
        MiniMapData& map = c.index == 1 ? status().miniMap : status().mainMap;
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
    RunChallenge(12, 0x01);
    Run("return GetPersonalBest()");
    EXPECT_EQ(Text(1), "") << "no best time of this challenge";
    // The profile's successful result of challenge 12.
    ProfileQuery query("events");
    query.AddKey("event_id", kProfileInt32, 12u);
    query.AddUpdate("success", kProfileBool, 1, kProfileSet);
    query.AddUpdate("time", kProfileInt64, uint64_t(83456000), kProfileSet);
    ASSERT_TRUE(module->saveGame.profile.RunUpdate(query));
    Run("return GetPersonalBest()");
    EXPECT_EQ(Text(1), "83.46");
}
} // namespace feedback_script_functions_test

namespace feedback_script_functions_test
{
class FeedbackMessageScriptsTest : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        feedback = std::make_unique<FeedbackTestMessages>(*module);
        feedback->Define(500, u"{Laps} laps on {Road}");
        feedback->Define(501, u"forced");
        feedback->language.strings[900] = u"Dunmoor Road";
    }
    void TearDown() override
    {
        feedback.reset();
        ScriptWorldTest::TearDown();
    }
    UIMessageQueue& Hud() { return feedback->Queue("Hud"); }
    std::unique_ptr<FeedbackTestMessages> feedback;
};

TEST_F(FeedbackMessageScriptsTest, AMessageGoesToTheHudOrItsQueueWithItsParameters)
{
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
    EXPECT_EQ(feedback->Ids("Hud"), std::vector<uint32_t>{501});
    Run("RemoveMessage('Race')");
    EXPECT_TRUE(feedback->Ids("Hud").empty());
    EXPECT_TRUE(feedback->Ids("Notifications").empty());
    Run((std::string("return IsMessageInQueue(") + std::to_string(handle) + ")").c_str());
    EXPECT_FALSE(Bool(1));
    Run("return IsHudMessageQueueEmpty()");
    EXPECT_TRUE(Bool(1));
}

TEST_F(FeedbackMessageScriptsTest, AnAbsentCompetitorOrAFullQueueGivesNil)
{
    ASSERT_EQ(ScriptApi::ActiveCompetitor(7), nullptr);
    Run("return ShowFeedbackMessage('Race', 500, nil, {GamerTagParameters = {Who = 7}})");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_TRUE(IsNil(1));
    EXPECT_TRUE(feedback->Ids("Hud").empty());

    UIMessageQueue& hud = Hud();
    for (uint32_t i = 0; i < hud.Capacity(); ++i)
        Run("ShowFeedbackMessage('Race', 501)");
    ASSERT_TRUE(hud.IsFull());
    Run("return ShowFeedbackMessage('Race', 500)");
    EXPECT_TRUE(IsNil(1));

    // The forced message takes the head's place.
    const uint32_t before = hud.Count();
    Run("ShowForcedFeedBackMessage('Race', 500)");
    EXPECT_EQ(hud.Count(), before);
    EXPECT_EQ(hud.At(hud.Count() - 1)->definitionId, 500u);

    Run("ClearAllNonBackgroundFeedbackQueues()");
    EXPECT_EQ(hud.Count(), 0u);
    Run("ShowFeedbackMessage('Race', 501)");
    ASSERT_EQ(hud.Count(), 1u);
    Run("ClearAllFeedbackQueues()");
    EXPECT_EQ(hud.Count(), 0u);
}

TEST_F(FeedbackMessageScriptsTest, GamerTagsNameCompetitorsInTheEvent)
{
    std::u16string(u"Ana").copy(Racer(2).name, 3);
    std::u16string(u"Bo").copy(Racer(5).name, 2);
    feedback->Define(502, u"{First} beat {Second} by {Gap}");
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
    Run("LoadFeedbackGroup(77)");
    EXPECT_EQ(groups.FindLoadedGroup(77)->refCount, 2);
    Run("UnloadFeedbackGroup(77)");
    EXPECT_EQ(groups.FindLoadedGroup(77)->refCount, 1);
    Run("LoadFeedbackGroup(31)");
    ASSERT_NE(groups.FindLoadedGroup(31), nullptr);
    Run("return IsFeedbackGroupLoaded(31)");
    EXPECT_FALSE(Bool(1)) << "asked for, not yet loaded";
}

TEST_F(FeedbackMessageScriptsTest, MapIconsAddMoveHideAndGo)
{
    UIRoadMapData& map = GetUIRoadMapData();
    map.ClearIcons();
    Run("return AddMapIcon('Start', 'Event', {x = 10, y = 2, z = -30})");
    const uint32_t first = uint32_t(Number(1));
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
    Run("SetMapIconVisibilty(9999, false)");
    Run("RemoveMapIcon('Start')");
    ASSERT_EQ(map.GetIconCount(), 1u) << "every icon of that name";
    EXPECT_EQ(map.GetIcon(0).nameHash, StringCrc32("Cop"));
    Run((std::string("RemoveMapIcon(") + std::to_string(map.GetIcon(0).id) + ")").c_str());
    EXPECT_EQ(map.GetIconCount(), 0u);
    map.ClearIcons();
}

TEST_F(FeedbackMessageScriptsTest, LoadingScreensUseReasonTwo)
{
    LoadingScreenManager& screens = feedback->Block().loadingScreens;
    screens.ShowLoadingScreen(0, 5);
    screens.ShowLoadingScreen(1, 6);
    Run("ShowLoadingScreen(true, 42)");
    EXPECT_TRUE(screens.IsReasonRaised(2));
    EXPECT_FALSE(screens.IsReasonRaised(0)) << "the script's screen replaces reason 0";
    EXPECT_TRUE(screens.IsReasonRaised(1));
    Run("return ShouldLoadingScreenBeShowing()");
    EXPECT_TRUE(Bool(1));
    Run("ClearLoadingScreenLayout()");
    EXPECT_FALSE(screens.IsReasonRaised(1));
    Run("ShowLoadingScreen(false, 42)");
    EXPECT_FALSE(screens.IsReasonRaised(2));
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
    sounds.inboxes.ui = &inbox;
    const auto slotOf = [&](int32_t handle) -> const UISoundRequestManager::Slot* {
        for (const auto& slot : sounds.slots)
            if (slot.handle == handle && slot.state != UISoundRequestManager::Free)
                return &slot;
        return nullptr;
    };

    Run("return PlaySound('Menu', 4097)");
    const int32_t click = int32_t(Number(1));
    ASSERT_NE(slotOf(click), nullptr);
    EXPECT_EQ(slotOf(click)->category, 0u);
    EXPECT_EQ(slotOf(click)->soundId, 4097u);
    EXPECT_EQ(slotOf(click)->nameHash, StringCrc32("Menu"));

    Run("return PlaySoundAtPlayer('Crowd', 4098, 7)");
    const int32_t crowd = int32_t(Number(1));
    ASSERT_NE(slotOf(crowd), nullptr);
    EXPECT_EQ(slotOf(crowd)->category, 1u);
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

    // Stopping by kind leaves the other kinds alone.
    Run("StopSpeech()");
    EXPECT_EQ(slotOf(click)->state, UISoundRequestManager::Requested);
    Run("StopAllSounds()");
    EXPECT_NE(slotOf(click) != nullptr ? slotOf(click)->state : 0u, UISoundRequestManager::Requested);
    EXPECT_EQ(slotOf(stream)->state, UISoundRequestManager::Requested);
    Run("StopSound('Radio')");
    EXPECT_NE(slotOf(stream) != nullptr ? slotOf(stream)->state : 0u, UISoundRequestManager::Requested);

    // With every slot taken a stream is refused and gives nil.
    for (uint32_t i = 0; i < UISoundRequestManager::kSlots; ++i)
        Run("PlaySound('Menu', 1)");
    Run("return PlayGameplayStream('Radio', 4099)");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_TRUE(IsNil(1));

    Run("PlayMusic(3)");
    EXPECT_EQ(feedback->Block().songs.RequestedTrack, 3u);
    Run("StopMusic()");
    EXPECT_EQ(feedback->Block().songs.RequestedTrack, 0u);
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
    for (UIMessageSequenceInstance& slot : sequences.slots)
        slot.requested = held;
    sequences.slots[0].state = UIMessageSequenceInstance::Running;
    Run("return IsFeedbackSequenceLoaded()");
    EXPECT_TRUE(Bool(1));
    Run("StopFeedbackSequence()");
    EXPECT_EQ(sequences.slots[0].requested.GetData(), nullptr);
    EXPECT_NE(sequences.slots[4].requested.GetData(), nullptr);
    Run("return IsFeedbackSequenceLoaded()");
    EXPECT_FALSE(Bool(1));
    Run("EndBackgroundSequence()");
    EXPECT_EQ(sequences.slots[4].requested.GetData(), nullptr);
    EXPECT_NE(sequences.slots[1].requested.GetData(), nullptr);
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
