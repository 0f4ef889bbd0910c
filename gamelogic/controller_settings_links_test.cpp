/*
 * Exercises the controls screen's host against a peripherals module driven by a fake input
 * backend, and once with no module published. The fixture tests change the backend or the module
 * directly, then check what the host reports, so they cover the path from a key press or a new
 * binding to the screen's answer. The host's own module pointer stays null throughout, which means
 * the lookup through the module directory is tested as well. The last test empties that global
 * directory slot and must put it back for the tests that follow.
 */
#include "gamelogic/controller_settings_links.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/modules/module_directory.h"
#include "player/peripherals/peripherals_test_support.h"

namespace controller_settings_links_test
{
using namespace input;
using namespace input_test;

constexpr uint32_t kKeyA = 0x41, kKeyQ = 0x51;

// The controls screen's host over a running peripherals module on a fake keyboard and pad.
class ControllerSettingsHostTest : public peripherals_test::PeripheralsTest
{
protected:
    // Sets the fake key and runs one module update, since the host reads the module's state and
    // not the backend's.
    void Press(uint32_t key, bool down)
    {
        {
            // The inner block ends the lock's lifetime before Update runs.
            auto hold = backend.Lock();
            backend.SetKey(key, down);
        }
        module->Update();
    }
    const InputDevice& Keyboard() { return *module->GetDeviceManager()->GetKeyboard(); }

    // Left without a module of its own, so it finds the one published in the directory.
    GameLogicControllerSettingsHost host;
};

TEST_F(ControllerSettingsHostTest, ListsThePlayersDevicesThenTheOthers)
{
    // Nothing assigned: no configured device; the keyboard and the pad are the connected ones.
    EXPECT_EQ(host.ConfigurationCount(), 0u);
    // Pointer equality: the screen is handed the live configuration of player 0, not a copy.
    EXPECT_EQ(host.CurrentMappings(), module->GetConfiguration(0));
    const uint32_t connected = host.ConnectedDeviceCount();
    // An assertion that stops the test, because the loop and the past-the-end query below build on
    // this count.
    ASSERT_EQ(connected, 2u);
    bool keyboardListed = false;
    for (uint32_t n = 0; n < connected; ++n)
    {
        DovViewModels::ControllerDevice device;
        ASSERT_TRUE(host.ConnectedDevice(n, &device)) << n;
        ASSERT_NE(device.name, nullptr);
        if (device.type == InputDeviceKeyboard)
        {
            keyboardListed = true;
            EXPECT_TRUE(GuidEquals(device.instance, Keyboard().GetInstanceId()));
            EXPECT_TRUE(GuidEquals(device.product, Keyboard().GetProductId()));
        }
    }
    // The order of connected devices is not assumed, so the loop only records that the keyboard
    // turned up somewhere.
    EXPECT_TRUE(keyboardListed);
    DovViewModels::ControllerDevice none;
    // Indexes run from 0 to connected - 1, so the count itself is the first one refused.
    EXPECT_FALSE(host.ConnectedDevice(connected, &none));

    // The keyboard in player 0's configuration: listed there, no longer among the others.
    ControllerConfiguration& own = *module->GetConfiguration(0);
    // Adding a single binding is enough to give the configuration a device entry: the count goes
    // from 0 to 1, and the unconfigured count drops from 2 to 1.
    own.AddBinding(2, Keyboard().GetProductId(), Keyboard().GetInstanceId(), InputDeviceKeyboard, kKeyA, 0.0f, 1.0f);
    ASSERT_EQ(host.ConfigurationCount(), 1u);
    DovViewModels::ControllerDevice device;
    ASSERT_TRUE(host.ConfigurationDevice(0, &device));
    EXPECT_EQ(device.type, uint32_t(InputDeviceKeyboard));
    EXPECT_TRUE(GuidEquals(device.instance, Keyboard().GetInstanceId()));
    EXPECT_NE(device.name, nullptr);
    // Index 1 is refused before anything is written, so the variable still describes the keyboard
    // when the stored configuration is requested with it below.
    EXPECT_FALSE(host.ConfigurationDevice(1, &device));
    EXPECT_EQ(host.ConnectedDeviceCount(), 1u) << "the pad alone";

    // The keyboard's stored configuration: its built-in defaults, "accelerate" on A.
    ControllerConfiguration stored;
    ASSERT_TRUE(host.StoredConfiguration(device, &stored));
    // Action 2 is the one named ACCELERATE, as the actions test checks.
    const ControllerBinding* accelerate = stored.FindBinding(2u, 0u);
    ASSERT_NE(accelerate, nullptr);
    EXPECT_EQ(accelerate->element, kKeyA);
}

TEST_F(ControllerSettingsHostTest, TheInputPressedOnTheDeviceIsWhatABindingTakes)
{
    const DeviceGuid product = Keyboard().GetProductId();
    const DeviceGuid instance = Keyboard().GetInstanceId();
    DovViewModels::BindInput input;
    EXPECT_FALSE(host.AnyInputHeld());
    // Runs before any press, so it shows that a resting keyboard yields no input to bind.
    EXPECT_FALSE(host.DetectInput(product, instance, &input)) << "nothing pressed";
    Press(kKeyQ, true);
    EXPECT_TRUE(host.AnyInputHeld());
    ASSERT_TRUE(host.DetectInput(product, instance, &input));
    EXPECT_EQ(input.element, kKeyQ);
    EXPECT_EQ(input.minimum, 0.0f) << "where the key rests";
    EXPECT_EQ(input.maximum, 1.0f) << "where it was pressed to";
    // Another device of the same product is not this one.
    DeviceGuid other = instance;
    // XOR with a non-zero value always changes the byte, so this instance differs from the
    // keyboard's while the product stays the same.
    other.data4[7] ^= 0x5A;
    EXPECT_FALSE(host.DetectInput(product, other, &input));
    EXPECT_FALSE(host.HasDevice(product, other));
    // The release needs its own update as well; after it both queries must fall back to "nothing
    // held".
    Press(kKeyQ, false);
    EXPECT_FALSE(host.AnyInputHeld());
    EXPECT_FALSE(host.DetectInput(product, instance, &input));

    EXPECT_TRUE(host.HasDevice(product, instance));
    EXPECT_TRUE(host.HasDevice(product, DeviceGuid{})) << "any device of the product";
    EXPECT_TRUE(host.IsBindable(product, instance, kKeyQ));
    // An element number the keyboard does not have is refused even though the device itself is
    // found.
    EXPECT_FALSE(host.IsBindable(product, instance, 100000));
    EXPECT_FALSE(host.IsBindable(product, other, kKeyQ));
}

TEST_F(ControllerSettingsHostTest, ActionsAndPromptsAsThePeripheralsKnowThem)
{
    EXPECT_EQ(std::string(host.ActionName(2)), "ACCELERATE");
    EXPECT_EQ(std::string(host.ActionName(0)), "STEERLEFT");
    // Action 68 has no entry in the action table: its name is null and it cannot be configured.
    EXPECT_EQ(host.ActionName(68), nullptr);
    EXPECT_TRUE(host.IsConfigurableAction(2));
    EXPECT_FALSE(host.IsConfigurableAction(68));
    // Without the UI's prompt tables no element has a text.
    EXPECT_EQ(host.ElementTextId(kKeyQ, InputDeviceKeyboard), 0u);
    // Stands in for the UI's text lookup: it answers 4711 for the keyboard prompt KEY_Q alone and
    // -1 for everything else, which the host reports as 0.
    module->uiLinks.findDisplayString = [](void*, uint32_t type, bool prompt, const char* name) {
        return prompt && type == InputDeviceKeyboard && std::string(name) == "KEY_Q" ? 4711 : -1;
    };
    EXPECT_EQ(host.ElementTextId(kKeyQ, InputDeviceKeyboard), 4711u);
    // The A key reaches the same lookup and gets -1, which shows that a failed lookup does not
    // leak out as a huge unsigned id.
    EXPECT_EQ(host.ElementTextId(kKeyA, InputDeviceKeyboard), 0u);
    EXPECT_EQ(host.ControlsDisplayString("ACCELERATE"), 0u);
    EXPECT_FALSE(host.BackgroundSequenceRunning());
}

// Runs without the fixture, so the directory slot is the only place the host could find a module.
TEST(ControllerSettingsHostAlone, WithoutThePeripheralsEveryQueryAnswersNone)
{
    ModuleDirectory& d = GetModuleDirectory();
    // The directory is shared by the whole process, so the previous slot value is kept for the end
    // of the test.
    void* saved = d.GetHandleSlot(HandleSlot::Peripherals);
    d.SetHandleSlot(HandleSlot::Peripherals, nullptr);
    GameLogicControllerSettingsHost host;
    DovViewModels::ControllerDevice device;
    DovViewModels::BindInput input;
    ControllerConfiguration out;
    // The checks are EXPECT and not ASSERT: a failing ASSERT would return at once and skip the
    // restoring of the slot.
    EXPECT_EQ(host.ConfigurationCount(), 0u);
    EXPECT_FALSE(host.ConfigurationDevice(0, &device));
    EXPECT_EQ(host.CurrentMappings(), nullptr);
    EXPECT_FALSE(host.StoredConfiguration(device, &out));
    EXPECT_EQ(host.ConnectedDeviceCount(), 0u);
    EXPECT_FALSE(host.ConnectedDevice(0, &device));
    EXPECT_FALSE(host.AnyInputHeld());
    // Null GUIDs must be harmless too: the missing module is noticed before any device search
    // starts.
    EXPECT_FALSE(host.HasDevice({}, {}));
    EXPECT_FALSE(host.DetectInput({}, {}, &input));
    EXPECT_FALSE(host.IsBindable({}, {}, 0));
    EXPECT_EQ(host.ElementTextId(0, 2), 0u);
    d.SetHandleSlot(HandleSlot::Peripherals, saved);
}
} // namespace controller_settings_links_test
