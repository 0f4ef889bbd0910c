#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/manager_call_log.h"
#include "app/modules/module_directory.h"
#include "core/text/crc.h"
#include "core/text/unique_id.h"
#include "gamelogic/game_logic_module.h"
#include "network/network_module.h"

namespace game_logic_module_test
{
using Strings = std::vector<std::string>;

Strings Calls(const char* only = nullptr)
{
    Strings out;
    for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
    {
        const ManagerCallLog::Entry& e = ManagerCallLog::GetEntry(i);
        if (only == nullptr || std::string(e.operation) == only)
            out.push_back(std::string(e.manager) + "." + e.operation);
    }
    return out;
}

// A module on the heap with its state and inbox published, the slots put back afterwards.
class GameLogicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        m_state = d.GetHandleSlot(HandleSlot::GameLogic);
        m_inbox = d.GetInboxSlot(InboxSlot::GameLogic);
        m_traffic = d.GetInboxSlot(InboxSlot::Traffic);
        m_network = d.GetInboxSlot(InboxSlot::NetworkHandle);
        ManagerCallLog::Clear();
        ManagerCallLog::Enable(true);
        module = std::make_unique<GameLogicModule>();
        state = GameLogicModuleState(module.get());
        inbox = std::make_unique<GameLogicInbox>();
        traffic = std::make_unique<ModuleCommandBufferStorage<64, 8192>>();
        d.SetHandleSlot(HandleSlot::GameLogic, &state);
        d.SetInboxSlot(InboxSlot::GameLogic, inbox.get());
        d.SetInboxSlot(InboxSlot::Traffic, traffic.get());
        d.SetInboxSlot(InboxSlot::NetworkHandle, nullptr);
    }
    void TearDown() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        d.SetHandleSlot(HandleSlot::GameLogic, m_state);
        d.SetInboxSlot(InboxSlot::GameLogic, m_inbox);
        d.SetInboxSlot(InboxSlot::Traffic, m_traffic);
        d.SetInboxSlot(InboxSlot::NetworkHandle, m_network);
        module.reset();
        ManagerCallLog::Enable(false);
        ManagerCallLog::Clear();
    }

    template <class Command> void Post(const Command& command, uint32_t size = sizeof(Command))
    {
        void* memory = inbox->AllocateCommand(size);
        ASSERT_NE(memory, nullptr);
        std::memcpy(memory, &command, size);
    }

    std::unique_ptr<GameLogicModule> module;
    GameLogicModuleState state;
    std::unique_ptr<GameLogicInbox> inbox;
    std::unique_ptr<ModuleCommandBufferStorage<64, 8192>> traffic;

private:
    void* m_state = nullptr;
    void* m_inbox = nullptr;
    void* m_traffic = nullptr;
    void* m_network = nullptr;
};

TEST_F(GameLogicTest, ConstructionFollowsItsOwnOrderAndPublishesTheSingleton)
{
    const Strings expected = {
        "FlowStateMachine.Init", "ScriptHost.Construct", "BindingManager.Construct", "SaveGame.Construct",
        "Challenges.Construct", "Progression.Construct", "Milestones.Construct", "Roads.Construct",
        "RoadTimes.Construct", "PursuitHud.Construct", "DrivingFacts.Construct", "SynchronisedEvents.Construct",
        "RoadResets.Construct", "CarSelect.Construct", "EventData.Construct", "TargetCheckpoint.Init",
        "EventLoadState.Construct", "Cutscenes.Construct", "GameplayTables.Construct", "AmbienceSound.Construct",
        "RoadReverb.Construct", "HelicopterSound.Construct", "UISystem.Construct", "WorldScripts.Construct",
        "WorldEffects.Construct", "Rivals.Construct", "Images.Construct", "WeaponsState.Construct",
        "Nitrous.Construct", "TimeScale.Construct", "Unlocks.Construct", "Scoring.Construct",
        "PlayerList.Construct", "ImageMemory.Construct", "TrafficCommands.Construct", "Lobby.Construct",
        "ContentReporting.Construct", "CameraCommands.Construct", "LocalPlayer.Construct",
        "PhotoRequests.Construct", "RaceCarInterface.Construct", "PendingUIValues.Construct",
        "AICommands.Construct", "MessageObjects.Construct", "TimeOfDayCommands.Construct",
        "ControlGroups.Construct", "HandlingWizard.Construct", "SelectedEvent.Construct",
        "Competitors.Construct", "Modes.Construct", "ItemTables.Construct", "SpeechEvents.Construct",
        "ProfilePictures.Construct", "ViewModels.Construct"};
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(GameLogicModule::GetInstance(), module.get());
    EXPECT_EQ(state.flags, 1u);
    EXPECT_EQ(state.uiSystem, &module->uiSystem);
    EXPECT_EQ(state.module, module.get());
    EXPECT_EQ(module->schedulerValue, -1);
    EXPECT_EQ(module->timeScale.result, 1.0f);
    EXPECT_EQ(GameLogicInbox::kCommands, 64);
    EXPECT_EQ(GameLogicInbox::kNominalBytes, 8192u);
    module.reset();
    EXPECT_EQ(GameLogicModule::GetInstance(), nullptr);
}

TEST_F(GameLogicTest, StateFiveAsksEveryManagerEvenAfterARefusal)
{
    module->modes.ready = 0;
    ManagerCallLog::Clear();
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->lifecycleState, 5u);
    const Strings asked = Calls("IsReady");
    // Image memory, UI system (also asked in state 1), the bundles and the 26 after them.
    EXPECT_EQ(asked.size(), 29u);
    EXPECT_EQ(asked.back(), "GameplayTables.IsReady") << "the last manager is asked after the refusal";
    EXPECT_EQ(module->uiSystem.loadingScreens.reasonFlags, 1u << 8);
    EXPECT_EQ(state.flags & 0x08u, 0u) << "the busy bits are cleared on return";
    EXPECT_EQ(inbox->flags & ModuleCommandBuffer::kDraining, 0);

    module->modes.ready = 1;
    module->uiSystem.loadingScreens.reasonFlags = 0;
    ManagerCallLog::Clear();
    EXPECT_TRUE(module->Prepare()) << "the remaining states run in the same call";
    EXPECT_TRUE(module->IsRunning());
    const Strings screens = Calls("ShowRandomLoadingScreen");
    EXPECT_EQ(screens.size(), 1u) << "reason 8 again when state 5 completes";
    EXPECT_EQ(module->uiSystem.loadingScreens.reasonFlags, 0u) << "running clears reason 8";
    EXPECT_NE(Calls("EnterState").size(), 0u);
}

TEST_F(GameLogicTest, StatesEightAndAboveElevenDoNothing)
{
    for (uint32_t s : {8u, 12u, 40u})
    {
        module->lifecycleState = s;
        ManagerCallLog::Clear();
        EXPECT_FALSE(module->Prepare());
        EXPECT_EQ(ManagerCallLog::GetCount(), 0u) << s;
        EXPECT_EQ(module->lifecycleState, s);
    }
}

TEST_F(GameLogicTest, CommandsRunInPostingOrderAndShortOrBadOnesAreIgnored)
{
    RequestStatus status{RequestStatus::kPosted, 99};
    AddCompetitorCommand add{};
    add.head = {kAddCompetitorCommand, &status};
    add.type = kCompetitorLocalPlayer;
    add.player = 0;
    Post(add);
    PlaySpeechCommand speech{};
    speech.head.id = kPlaySpeechCommand;
    speech.speaker = 9; // no such competitor
    speech.speechEvent = 4;
    Post(speech);
    RemoveCompetitorCommand remove{};
    remove.head.id = kRemoveCompetitorCommand;
    remove.competitor = 0;
    Post(remove, 16); // cut short: the competitor word is missing
    ChangeCompetitorCarCommand car{};
    car.head.id = kChangeCompetitorCarCommand;
    car.competitor = 0;
    car.car = 6;
    Post(car);
    PostedCommand report{kFrameCountReportCommand, 0};
    Post(report);
    PostedCommand unknown{7, 0};
    Post(unknown);
    module->ProcessCommands();

    EXPECT_EQ(status.state, RequestStatus::kDone);
    EXPECT_EQ(status.result, 0);
    EXPECT_EQ(Calls("PlaySpeech").size(), 0u) << "speaker 9 names no competitor";
    EXPECT_EQ(state.IsCompetitorActive(0), true) << "the short remove is never read";
    EXPECT_EQ(state.GetLocalPlayerRaceCarIndex(), 6);
    EXPECT_EQ(Calls("FrameReport").size(), 1u) << "the 8-byte report is passed on unread";
    EXPECT_EQ(inbox->GetCount(), 0);
    EXPECT_EQ(inbox->list.used, 0);
    // The competitor came with traffic command 5 on.
    ASSERT_EQ(traffic->GetCount(), 1);
    uint32_t word[5];
    std::memcpy(word, traffic->GetEntry(0).data, sizeof word);
    EXPECT_EQ(word[0], 5u);
}

TEST_F(GameLogicTest, RemovingAnInactiveCompetitorDoesNothing)
{
    RemoveCompetitorCommand remove{};
    remove.head.id = kRemoveCompetitorCommand;
    remove.competitor = 3;
    Post(remove);
    module->ProcessCommands();
    EXPECT_EQ(Calls("OnCompetitorRemoved").size(), 0u);
    EXPECT_EQ(traffic->GetCount(), 0);
}

TEST_F(GameLogicTest, ShutdownRepeatsItsStepsUntilEveryOneIsDone)
{
    module->images.shutdownPending = 1;
    ManagerCallLog::Clear();
    EXPECT_FALSE(module->Shutdown());
    EXPECT_EQ(module->shutdownState, 2u);
    const Strings first = Calls("Shutdown");
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first.back(), "Images.Shutdown");
    ManagerCallLog::Clear();
    EXPECT_TRUE(module->Shutdown());
    const Strings second = Calls("Shutdown");
    EXPECT_EQ(second.front(), "GameplayTables.Shutdown") << "the list starts again";
    EXPECT_EQ(second.back(), "ImageMemory.Shutdown");
    EXPECT_TRUE(module->Shutdown());
}

TEST_F(GameLogicTest, ControlGroupsByNameAndThroughTheBoundMethod)
{
    module->controlGroups.Disable(2, 1);
    EXPECT_TRUE(state.IsControlGroupEnabledByName(StringCrc32("CAR")));
    EXPECT_FALSE(state.IsControlGroupEnabledByName(StringCrc32("MENU")));
    EXPECT_FALSE(state.IsControlGroupEnabledByName(StringCrc32("NOT A GROUP")));
    EXPECT_EQ(GameLogicModuleState::FindControlGroup(StringCrc32("DEBUG")), 3);
    module->lifecycleState = 0;
    module->Prepare();
    const DovBinding::BindingTypeRecord* type = module->bindingManager.FindType(StringCrc32("GameLogicModuleState"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->size, 24u);
    EXPECT_NE(module->bindingManager.FindObject(StringCrc32("GameLogicState")), nullptr);
    const DovBinding::BindingPropertyRecord* method =
        DovBinding::BindingManager::FindProperty(type, StringCrc32("IsControlGroupEnabled"));
    ASSERT_NE(method, nullptr);
    bool enabled = true;
    // A path's argument counts from 1: the getter is handed it less one.
    ASSERT_TRUE(module->bindingManager.CallGetter(&state, &enabled, method->arity, method->location,
                                                  StringCrc32("MENU")));
    EXPECT_FALSE(enabled);
    module->controlGroups.Enable(2, 1);
    ASSERT_TRUE(module->bindingManager.CallGetter(&state, &enabled, method->arity, method->location,
                                                  StringCrc32("MENU")));
    EXPECT_TRUE(enabled);
}

TEST_F(GameLogicTest, TheFlowScriptFunctionsRunInARealLuaState)
{
    module->Prepare();
    lua_State* L = module->scriptHost.GetState();
    ASSERT_NE(L, nullptr);
    ASSERT_EQ(luaL_dostring(L, "return ExitState('TO_GARAGE'), ExitState(12), ExitState()"), 0);
    EXPECT_STREQ(lua_tostring(L, -3), "TO_GARAGE");
    EXPECT_STREQ(lua_tostring(L, -2), "<invalid>") << "a number is not a text";
    EXPECT_STREQ(lua_tostring(L, -1), "<invalid>");
    lua_settop(L, 0);
    module->flowStateMachine.running[0] = DovCore::UniqueId::FromString("FRONTEND").Value();
    module->flowStateMachine.running[1] = DovCore::UniqueId::FromString("<invalid>").Value();
    module->flowStateMachine.runningCount = 1;
    ASSERT_EQ(luaL_dostring(L, "return IsHsmStateRunning('FRONTEND'), IsHsmStateRunning('RACE'), "
                               "IsHsmStateRunning({})"),
              0);
    EXPECT_TRUE(lua_toboolean(L, -3));
    EXPECT_FALSE(lua_toboolean(L, -2));
    EXPECT_FALSE(lua_toboolean(L, -1));
    module->flowStateMachine.runningCount = 2;
    ASSERT_EQ(luaL_dostring(L, "return IsHsmStateRunning(false)"), 0);
    EXPECT_TRUE(lua_toboolean(L, -1)) << "a non-text asks for the id of \"<invalid>\"";
}

TEST_F(GameLogicTest, QueriesOverTheRealMembers)
{
    GameLogicModuleData& m = *module;
    m.competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    m.competitors.AddCompetitor(kCompetitorAI, -1, 0, false);
    EXPECT_FALSE(state.IsSpectating());
    m.competitors.cameraTargetIndex = 1;
    EXPECT_TRUE(state.IsSpectating());
    EXPECT_EQ(state.GetParticipantCount(), 2);
    m.challenges.active = 1;
    m.challenges.racerCount = 3;
    m.challenges.otherParticipantCount = 2;
    EXPECT_EQ(state.GetParticipantCount(), 5);
    // Kinds 2 and 6 count as any weapon.
    m.modes.weapons.weapons.Add(40)->kind = 1;
    EXPECT_TRUE(state.HasWeaponOfKind(40));
    EXPECT_FALSE(state.HasWeaponOfKind(41));
    m.modes.weapons.weapons.Add(42)->kind = 6;
    EXPECT_TRUE(state.HasWeaponOfKind(41));
    // The opponent group opposite the local competitor's, near and about to be wrecked.
    m.modes.statusTable.pursuitMode = 1;
    m.modes.pursuit.groups[1] = {1, {0}};
    m.modes.pursuit.groups[0] = {1, {1}};
    m.drivingFacts.distance[1] = 19.5f;
    float damage = 0.9f;
    bool warning = false;
    auto car = [&](int32_t, float& d, bool& w)
    {
        d = damage;
        w = warning;
    };
    EXPECT_FALSE(state.IsNearbyOpponentAboutToBeWrecked(car));
    damage = 0.91f;
    EXPECT_TRUE(state.IsNearbyOpponentAboutToBeWrecked(car));
    m.drivingFacts.distance[1] = 20.0f;
    EXPECT_FALSE(state.IsNearbyOpponentAboutToBeWrecked(car)) << "20.0 is not below 20.0";
    m.drivingFacts.distance[1] = 5.0f;
    damage = 0.0f;
    warning = true;
    EXPECT_TRUE(state.IsNearbyOpponentAboutToBeWrecked(car));
}
} // namespace game_logic_module_test
