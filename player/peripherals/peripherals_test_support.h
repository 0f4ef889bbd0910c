/*
 * Gives each test a started peripherals module that reads a fake backend instead of real devices.
 * SetUp puts the module, inbox, system and player objects into the shared module directory, starts
 * the module and runs one device pass. Tests then bind keys, press pad buttons or post commands,
 * and TearDown shuts down and puts the old slots back. The directory and the backend pointer are
 * shared, so two of these fixtures must not be live at once in one process.
 */
#pragma once
// A peripherals module running on a fake input backend for tests, published with its inbox, a
// system module and a players module.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/input/fake_input_backend.h"
#include "app/input/input_test_support.h"
#include "app/input/keyboard_device.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system_module.h"

namespace peripherals_test
{
using namespace input;
using namespace input_test;

// A peripherals module running on a fake backend (keyboard first, one pad), published with its
// inbox and a system module whose game clock sets the frame time.
class PeripheralsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old values are read before any slot is replaced, and TearDown relies on the same
        // indexes: 0 handle, 1 inbox, 2 system, 3 player.
        ModuleDirectory& d = GetModuleDirectory();
        saved[0] = d.GetHandleSlot(HandleSlot::Peripherals);
        saved[1] = d.GetInboxSlot(InboxSlot::Peripherals);
        saved[2] = d.GetHandleSlot(HandleSlot::System);
        saved[3] = d.GetHandleSlot(HandleSlot::Player);
        // The process id and test name keep the save files apart when several test processes run
        // at once.
        folder = std::filesystem::temp_directory_path() /
                 ("dov-peripherals-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        controls = (folder / "controls.PRV11Save").string();
        presets = (folder / "presets.PRV11Save").string();
        window.SetActive(true);
        backend.Pad(0).connected = true;
        system->gameClock.step = 0.1f;
        system->gameClock.scale = 1.0f;
        inbox->Construct();
        d.SetHandleSlot(HandleSlot::Peripherals, &handle);
        d.SetInboxSlot(InboxSlot::Peripherals, inbox.get());
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        d.SetHandleSlot(HandleSlot::Player, &playerHandle);
        // The backend belongs to the class, not the object, so TearDown clears it before the
        // backend member is destroyed.
        PeripheralsModule::SetInputBackend(&backend);
        module->Construct();
        module->controlsPath = controls.c_str();
        module->presetsPath = presets.c_str();
        ASSERT_TRUE(module->Prepare());
        ASSERT_TRUE(module->deviceManagerStarted);
        ASSERT_TRUE(RunPass(*module->GetDeviceManager()));
    }
    void TearDown() override
    {
        // EXPECT rather than ASSERT lets the clean-up below go on after a failed shutdown.
        EXPECT_TRUE(module->Shutdown());
        module->Release();
        PeripheralsModule::SetInputBackend(nullptr);
        ModuleDirectory& d = GetModuleDirectory();
        d.SetHandleSlot(HandleSlot::Peripherals, saved[0]);
        d.SetInboxSlot(InboxSlot::Peripherals, saved[1]);
        d.SetHandleSlot(HandleSlot::System, saved[2]);
        d.SetHandleSlot(HandleSlot::Player, saved[3]);
        std::filesystem::remove_all(folder);
    }
    // Player 0 reads configuration 0, which binds the action to a key of the keyboard.
    void BindKey(uint32_t action, uint32_t key)
    {
        ControllerConfiguration& c = *module->GetConfiguration(0);
        ASSERT_NE(c.AddBinding(action, KeyboardDevice::kSystemKeyboardGuid, KeyboardDevice::kSystemKeyboardGuid,
                               InputDeviceKeyboard, key, 0.0f, 1.0f),
                  nullptr);
        module->controllerState.playerIndex = 0;
    }
    void PressPad(uint16_t buttons)
    {
        // The lock is held across the write. The mask replaces the previous one, so PressPad(0)
        // lets go of every button.
        auto hold = backend.Lock();
        backend.Pad(0).gamepad.buttons = buttons;
    }
    void Post(const void* command, uint32_t size) { ASSERT_NE(inbox->PostCopy(command, size), nullptr); }
    const DeviceGuid& PadInstance() const { return InputDeviceManager::kPadInstanceIds[0]; }

    GameWindow window;
    FakeInputBackend backend;
    // Each object stands before its handle because members are initialised in order of declaration
    // and the handle takes the object's address.
    std::unique_ptr<PeripheralsModule> module = std::make_unique<PeripheralsModule>();
    ModuleHandle handle{module.get()};
    std::unique_ptr<PeripheralsInbox> inbox = std::make_unique<PeripheralsInbox>();
    std::unique_ptr<SystemModule> system = std::make_unique<SystemModule>();
    ModuleHandle systemHandle{system.get()};
    VX::Player::PlayerModule players;
    ModuleHandle playerHandle{&players};
    void* saved[4] = {};
    std::filesystem::path folder;
    std::string controls, presets;
};
} // namespace peripherals_test
