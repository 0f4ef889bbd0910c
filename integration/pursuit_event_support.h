#pragma once
// What the event tests (the race and the pursuit) share: a fixture that writes the world data
// tool's folder with the race cars and the game-logic data and runs the game's entry in it with a
// scripted keyboard, the wait for the test district to stream in, the binding reads they check
// what a player sees by, and the keyboard the local player drives on.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"

#include "app/application/game_application.h"
#include "gamelogic/challenge_instances.h"
#include "app/input/controller_input.h"
#include "app/input/fake_input_backend.h"
#include "app/input/keyboard_device.h"
#include "app/platform/platform_window.h"
#include "flow/global_load_all_flag.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"
#include "tools/world_data/game_logic_data.h"
#include "tools/world_data/traffic_data.h"
#include "tools/world_data/weapon_data.h"
#include "tools/world_data/world_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

namespace event_test_support
{
// The keys the scripted player holds.
constexpr uint32_t kKeyAccelerate = 0x26; // up
constexpr uint32_t kKeyBrake = 0x28;      // down
constexpr uint32_t kKeyLeft = 0x25;
constexpr uint32_t kKeyRight = 0x27;

inline int32_t QuietBox(void*, const char*, const char*, uint32_t style)
{
    return platform::DefaultMessageBoxAnswer(style);
}

// A value through the game-logic module's binding framework, as the UI reads it.
template <class Reader, class Value> Value ReadBinding(GameApplication& app, const char* text, Value start)
{
    DovBinding::BindingManager& bindings = app.gameLogic.bindingManager;
    DovBinding::BindingPath path;
    path.Parse(text, &bindings);
    Reader reader(&path, &bindings);
    Value value = start;
    reader.Read(&value);
    return value;
}
inline int32_t ReadInt(GameApplication& app, const char* text)
{
    return ReadBinding<DovBinding::IntBindingReader>(app, text, DovBinding::IntBindingReader::kNull);
}

// Each frame before the event's own step: the test world's name and one simulation step a frame
// on the first, the window in front, the visibility cells loaded and the streaming focus on the
// grid. True once the test district and all its requests are in.
struct DistrictStreaming
{
    bool cellsLoaded = false;
    bool districtLoaded = false;

    bool Step(GameApplication& app, uint32_t frame)
    {
        WorldModule& world = app.world;
        if (frame == 1)
        {
            world.worldName = WorldData::kWorldName;
            app.m_minimumStepsSetting = 1;
            app.m_maximumStepsSetting = 1;
        }
        platform::SetForegroundWindow(PlatformWindow::GetWindowHandle());
        const KoMathVPU::Vector4 grid{WorldData::kGridX, 0.5f, WorldData::kGridZ, 1.0f};
        if (!cellsLoaded)
            cellsLoaded = world.visibility.Load();
        else
            world.SetStreamingFocus(grid, {0.0f, 0.0f, -1.0f, 0.0f});
        if (cellsLoaded && !districtLoaded)
        {
            const int32_t slot = world.zoneStreamer.FindSlotById(uint64_t(WorldData::kDistrictNumber));
            districtLoaded = slot >= 0 && world.zoneStreamer.slots[slot].slotState == 3 &&
                             world.zoneStreamer.AreAllRequestsLoaded();
        }
        return districtLoaded;
    }
};

// Game logic has started with its challenge data and game-mode lists.
inline bool GameLogicReady(GameApplication& app)
{
    return app.gameLogic.IsRunning() && app.gameLogic.challenges.state == 3 &&
           !app.gameLogic.modes.gameModeLists[0].IsNull();
}

// The first controller's keyboard: accelerate, brake and steer on the arrow keys. False when a
// binding does not fit.
inline bool BindDrivingKeys(GameApplication& app)
{
    ControllerConfiguration& keys = *app.peripherals.GetConfiguration(0);
    keys.Clear();
    const DeviceGuid keyboard = KeyboardDevice::kSystemKeyboardGuid;
    const std::pair<uint32_t, uint32_t> bindings[] = {{kActionAccelerate, kKeyAccelerate},
                                                      {kActionBrake, kKeyBrake},
                                                      {kActionSteerLeft, kKeyLeft},
                                                      {kActionSteerRight, kKeyRight}};
    for (const auto& [action, key] : bindings)
        if (keys.AddBinding(action, keyboard, {}, InputDeviceKeyboard, key, 0.0f, 1.0f) == nullptr)
            return false;
    app.peripherals.controllerState.playerIndex = 0;
    return true;
}

// The event asks for `racers` AI racers and `cops` AI cops, as another event's data would.
inline void SetEventDrivers(GameApplication& app, uint32_t racers, uint32_t cops)
{
    const ChallengeInstance instance = app.gameLogic.challenges.GetChallengeInstance(WorldData::kPursuitChallenge);
    if (instance.IsEmpty() || !instance.record->data)
        return;
    auto set = [&](const char* name, uint32_t value)
    {
        if (const VastrelFieldRecord* field = instance.record->FindField(name))
            std::memcpy(const_cast<uint8_t*>(instance.record->data.Get()) + field->offset, &value, sizeof value);
    };
    set("AIRacers", racers);
    set("AICops", cops);
}

// The first local player on the first controller, driving the competitor; player 0 is game
// logic's local player, as the flow's controller binding makes it.
inline void MakeLocalPlayer(GameApplication& app, int32_t competitor)
{
    VX::Player::LocalPlayer& local = app.player.localPlayers[0];
    local.active = 1;
    local.controllerIndex = 0;
    local.competitorIndex = competitor;
    app.gameLogic.localPlayer.localPlayerIndex = 0;
}

// The game run through its entry in a fresh sandbox whose game folder the world data tool wrote,
// with the keyboard as the input backend and Watch called after every frame with the run.
template <class RunState, void (*Watch)(GameApplication&, void*)> class EventTest : public testing::Test
{
protected:
    // With the road graph, the AI drivers the event adds drive; without it they stand.
    explicit EventTest(const char* sandboxName, bool withRoadGraph = false)
        : m_sandboxName(sandboxName), m_withRoadGraph(withRoadGraph)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_sandbox.Enter(m_sandboxName, QuietBox));
        const std::filesystem::path game = m_sandbox.Root() / "game";
        std::filesystem::create_directories(game);
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(game);
        std::string error;
        ASSERT_TRUE(WorldData::WriteDataFolder(game.string(), WorldData::Fault::None, "", &error)) << error;
        ASSERT_TRUE(WorldData::WriteRaceCarData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteGameLogicData(game.string(), &error)) << error;
        // The pursuit gives its player weapons: it waits for their data.
        ASSERT_TRUE(WorldData::WriteWeaponData(game.string(), &error)) << error;
        // The AI drivers' road graph, as the traffic's data writes it (without the traffic).
        if (m_withRoadGraph)
        {
            const std::vector<WorldData::Bundle> graph = {
                {WorldData::kAIRoadGraphBundle, false, {WorldData::AIRoadGraph()}}};
            ASSERT_TRUE(WorldData::WriteBundles(game.string(), graph, &error)) << error;
        }
        PeripheralsModule::SetInputBackend(&m_keyboard);
        run.keyboard = &m_keyboard;
        options.afterFrame = Watch;
        options.afterFrameContext = &run;
    }

    void TearDown() override
    {
        PeripheralsModule::SetInputBackend(nullptr);
        GlobalLoadAllFlag = 0;
        std::filesystem::current_path(m_previousFolder);
        m_sandbox.Leave();
    }

    // The same event again in a fresh game and sandbox.
    void Restart()
    {
        TearDown();
        run = RunState();
        SetUp();
    }

    int Run()
    {
        char16_t program[] = u"dovgame";
        char16_t* argv[] = {program, nullptr};
        // The test plays the game flow's part itself: no flow data.
        options.withoutFlow = true;
        return GameMain(1, argv, int(platform::SW_SHOWNORMAL), options);
    }

    GameEntryOptions options;
    RunState run;

private:
    const char* m_sandboxName;
    bool m_withRoadGraph;
    input::FakeInputBackend m_keyboard;
    GameRunSandbox m_sandbox;
    std::filesystem::path m_previousFolder;
};
} // namespace event_test_support
