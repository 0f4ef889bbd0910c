// The whole game, run twice with one user folder: in the first run the player takes the keyboard,
// opens the controls screen, rebinds "accelerate" to another key by pressing it and saves; the
// controls file holds the new key, and in the second run the keyboard the player takes drives
// the car's throttle with that key and no longer with the old one.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"
#include "integration/profile_run_support.h"

#include "app/application/game_application.h"
#include "app/input/fake_input_backend.h"
#include "app/input/keyboard_device.h"
#include "app/platform/platform_window.h"
#include "app/platform/user_paths.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "player/peripherals/peripherals_module.h"
#include "tools/world_data/world_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace profile_controls_test
{
namespace fs = std::filesystem;

constexpr uint32_t kFrameLimit = 400;
constexpr uint32_t kAccelerate = 2;
// The key that takes the device (enter), the default accelerate key "KEY_A" and the new one.
constexpr uint32_t kKeyEnter = 0x0D;
constexpr uint32_t kKeyA = 0x41;
constexpr uint32_t kKeyQ = 0x51;
// The controls screen's row of "accelerate".
constexpr uint32_t kAccelerateRow = 2;

int32_t QuietBox(void*, const char*, const char*, uint32_t style)
{
    return platform::DefaultMessageBoxAnswer(style);
}

struct ControlsRun
{
    enum Phase
    {
        Assigning,
        Released,
        OpenScreen,
        Binding,
        Driving,
        Finished,
    };
    bool rebind = false;
    Phase phase = Assigning;
    uint32_t frames = 0;
    uint32_t phaseFrames = 0;
    input::FakeInputBackend* keyboard = nullptr;
    // What the run saw.
    bool assigned = false;
    int32_t configurations = -1;
    uint32_t deviceType = 99;
    int32_t bindingReason = -1;
    uint32_t workingElement = 0;
    // The accelerate binding of the player's configuration, and the throttle as each key drives it.
    int32_t acceleratorElement = -1;
    uint32_t acceleratorCount = 0;
    float throttleWithQ = -1.0f;
    float throttleWithA = -1.0f;
    float throttleWithNone = -1.0f;
};

void Keys(ControlsRun& run, uint32_t key)
{
    auto hold = run.keyboard->Lock();
    for (uint32_t k : {kKeyEnter, kKeyA, kKeyQ})
        run.keyboard->SetKey(k, k == key);
}

void Next(ControlsRun& run, ControlsRun::Phase phase)
{
    run.phase = phase;
    run.phaseFrames = 0;
}

void WatchControls(GameApplication& app, void* context)
{
    ControlsRun& run = *static_cast<ControlsRun*>(context);
    ++run.frames;
    ++run.phaseFrames;
    platform::SetForegroundWindow(PlatformWindow::GetWindowHandle());
    PeripheralsModule& peripherals = app.peripherals;
    DovViewModels::ControllerSettingsViewModel& screen = app.gameLogic.GetViewModelSet().settings.controllerSettings;
    switch (run.phase)
    {
    case ControlsRun::Assigning:
        // What the game flow's controller binding does: the device the player presses becomes
        // player 0's.
        peripherals.gameLogic.assignPlayerIndex = 0;
        peripherals.gameLogic.assignDevice = true;
        Keys(run, kKeyEnter);
        if (peripherals.controllerState.playerIndex == 0)
        {
            peripherals.gameLogic.assignDevice = false;
            run.assigned = true;
            Keys(run, 0);
            Next(run, run.rebind ? ControlsRun::Released : ControlsRun::Driving);
        }
        break;
    case ControlsRun::Released:
        if (run.phaseFrames > 2)
            Next(run, ControlsRun::OpenScreen);
        break;
    case ControlsRun::OpenScreen:
        app.gameLogic.GetViewModelSet().settings.StartSettingsScreen("CONTROLLERS");
        run.configurations = screen.configurationCount;
        if (DovViewModels::InputConfigurationViewModel* c = screen.InputConfiguration(0))
            run.deviceType = c->device.type;
        if (!screen.StartBinding(0, kAccelerateRow))
        {
            Next(run, ControlsRun::Finished);
            break;
        }
        Next(run, ControlsRun::Binding);
        break;
    case ControlsRun::Binding:
        // The binding waits for every key to be let go; then the player presses the new key.
        if (!screen.waitingForRelease)
            Keys(run, kKeyQ);
        if (!screen.bindInProgress)
        {
            run.bindingReason = screen.bindingFinishedReason;
            if (const DovViewModels::InputConfigurationViewModel* c = screen.InputConfiguration(0))
                if (const ControllerBinding* b = c->working.FindBinding(kAccelerate, 0u))
                    run.workingElement = b->element;
            Keys(run, 0);
            // The player saves and leaves the screen in one frame; the peripherals apply and
            // store the configuration in the next.
            screen.SaveConfiguration(0);
            app.gameLogic.GetViewModelSet().settings.EndSettingsScreen("CONTROLLERS");
            Next(run, ControlsRun::Driving);
        }
        break;
    case ControlsRun::Driving:
    {
        const ControllerConfiguration* own = peripherals.GetConfiguration(0);
        if (own != nullptr)
        {
            run.acceleratorCount = own->CountBindings(kAccelerate);
            if (const ControllerBinding* b = own->FindBinding(kAccelerate, 0u))
                run.acceleratorElement = b->element;
        }
        // One key at a time, each held for a few frames.
        const uint32_t step = run.phaseFrames / 4;
        const float throttle = peripherals.controllerState.actions[kAccelerate].value;
        if (run.phaseFrames % 4 == 3)
        {
            if (step == 0)
                run.throttleWithNone = throttle;
            else if (step == 1)
                run.throttleWithQ = throttle;
            else if (step == 2)
                run.throttleWithA = throttle;
        }
        Keys(run, step == 1 ? kKeyQ : step == 2 ? kKeyA : 0);
        if (step >= 3)
            Next(run, ControlsRun::Finished);
        break;
    }
    case ControlsRun::Finished:
        break;
    }
    if (run.phase == ControlsRun::Finished || run.frames >= kFrameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

class ProfileControls : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sandbox.Enter("dovgame-controls", QuietBox));
        const fs::path game = m_sandbox.Root() / "game";
        fs::create_directories(game);
        m_previousFolder = fs::current_path();
        fs::current_path(game);
        std::string error;
        ASSERT_TRUE(WorldData::WriteDataFolder(game.string(), WorldData::Fault::None, "", &error)) << error;
        PeripheralsModule::SetInputBackend(&m_keyboard);
        FixedStringN<UserPaths::kPathCapacity> path;
        ASSERT_TRUE(UserPaths::GetSaveFilePath("controls", path));
        m_controls = path.GetText();
    }

    void TearDown() override
    {
        PeripheralsModule::SetInputBackend(nullptr);
        fs::current_path(m_previousFolder);
        m_sandbox.Leave();
    }

    ControlsRun Run(bool rebind)
    {
        ControlsRun run;
        run.rebind = rebind;
        run.keyboard = &m_keyboard;
        Keys(run, 0);
        EXPECT_EQ(profile_run_support::RunGame(WatchControls, &run), kExitSuccess);
        EXPECT_TRUE(run.assigned) << "the keyboard was never taken in " << run.frames << " frames";
        EXPECT_EQ(run.phase, ControlsRun::Finished) << "stopped in phase " << run.phase;
        return run;
    }

    fs::path m_controls;

private:
    input::FakeInputBackend m_keyboard;
    GameRunSandbox m_sandbox;
    fs::path m_previousFolder;
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ProfileControls, AKeyRemappedInTheControlsScreenIsSavedAndDrivesTheCarInTheNextRun)
{
    // Before any remap: the keyboard's own defaults, "accelerate" on A.
    const ControlsRun before = Run(false);
    EXPECT_FALSE(fs::exists(m_controls)) << "nothing remapped, nothing written";
    EXPECT_EQ(before.acceleratorElement, int32_t(kKeyA));
    EXPECT_EQ(before.throttleWithA, 1.0f);
    EXPECT_EQ(before.throttleWithQ, 0.0f);

    const ControlsRun first = Run(true);
    EXPECT_EQ(first.configurations, 1) << "the keyboard the player took";
    EXPECT_EQ(first.deviceType, 2u) << "a keyboard";
    EXPECT_EQ(first.bindingReason, 0) << "bound to the key pressed";
    EXPECT_EQ(first.workingElement, kKeyQ);
    // In the running game the remap takes effect at once.
    EXPECT_EQ(first.acceleratorElement, int32_t(kKeyQ));
    EXPECT_EQ(first.throttleWithQ, 1.0f);
    ASSERT_TRUE(fs::exists(m_controls)) << "the controls file was not written";
    const std::string text = ReadText(m_controls);
    EXPECT_NE(text.find("ACCELERATE=0,KEY_Q,0.00,1.00"), std::string::npos) << text;
    EXPECT_NE(text.find("NumConfigs=1"), std::string::npos) << text;
    EXPECT_NE(text.find("BRAKE=0,KEY_Z,0.00,1.00"), std::string::npos) << "the other keys as they were:\n" << text;

    // The next start reads the file back when the player takes the keyboard.
    const ControlsRun second = Run(false);
    EXPECT_EQ(second.acceleratorElement, int32_t(kKeyQ));
    EXPECT_EQ(second.acceleratorCount, 1u) << "the old key is replaced, not kept beside it";
    EXPECT_EQ(second.throttleWithNone, 0.0f);
    EXPECT_EQ(second.throttleWithQ, 1.0f);
    EXPECT_EQ(second.throttleWithA, 0.0f) << "A no longer accelerates";
    EXPECT_EQ(ReadText(m_controls), text) << "reading changes nothing";
}
} // namespace profile_controls_test
