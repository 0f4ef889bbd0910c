#include "player/peripherals/peripherals_test_support.h"

#include <gtest/gtest.h>

#include "app/input/input_element_names.h"
#include "app/platform/user_paths.h"
#include "player/peripherals/action_table.h"

using namespace peripherals_test;

namespace
{
// A wheel that tells no maker or model, as the SDL backend names its product: vendor and product
// words 0 and the product signature.
const DeviceGuid kGenericWheel = {0x00000000, 0x0000, 0x0000, {0x00, 0x00, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44}};

class DrivingPresetTest : public PeripheralsTest
{
protected:
    void SetUp() override
    {
        wheel = backend.AddController(kInstance, kGenericWheel, kWheelType, u"Wheel", 0);
        PeripheralsTest::SetUp();
        const ProgramResource* resource = FindProgramResource(102, "DATA");
        ASSERT_NE(resource, nullptr);
        module->embeddedPresets = resource->data;
        module->embeddedPresetsSize = resource->size;
    }
    void Press(int32_t x, int32_t y, int32_t z, bool button1)
    {
        auto hold = backend.Lock();
        wheel->state.x = x;
        wheel->state.y = y;
        wheel->state.z = z;
        wheel->state.buttons[0] = button1 ? 0x80 : 0;
    }
    const DeviceGuid kInstance = Guid(77, 3);
    std::shared_ptr<FakeController> wheel;
};
} // namespace

TEST_F(DrivingPresetTest, ThePresetBindsAGenericWheel)
{
    ControllerConfiguration preset;
    ASSERT_TRUE(module->LoadPresetConfiguration(preset, InputDeviceDirectInput, kGenericWheel));
    EXPECT_EQ(std::u16string(preset.GetName().GetText()), u"Generic Driving Device");
    ASSERT_EQ(preset.GetDeviceCount(), 1u);
    const uint32_t id = preset.GetDevice(0).id;
    EXPECT_EQ(preset.GetDevice(0).kind, uint32_t(InputDeviceDirectInput));
    struct Row
    {
        uint32_t action;
        const char* element;
        float maximum;
    } rows[] = {{kActionSteerLeft, "X_AXIS", -1.0f},
                {kActionSteerRight, "X_AXIS", 1.0f},
                {kActionAccelerate, "Y_AXIS", 1.0f},
                {kActionBrake, "Z_AXIS", 1.0f},
                {kActionHandbrake, "BUTTON_1", 1.0f}};
    for (const Row& r : rows)
    {
        const ControllerBinding* b = preset.FindBinding(r.action, id, 0);
        ASSERT_NE(b, nullptr) << r.action;
        EXPECT_EQ(b->element, uint32_t(FindElementByName(InputDeviceDirectInput, r.element))) << r.action;
        EXPECT_EQ(b->minimum, 0.0f) << r.action;
        EXPECT_EQ(b->maximum, r.maximum) << r.action;
    }
    EXPECT_EQ(preset.GetBindingCount(), 5u) << "the wheel's other buttons stay free";

    // A wheel that names its maker keeps its own configuration or the remap page.
    ControllerConfiguration other;
    EXPECT_FALSE(module->LoadPresetConfiguration(other, InputDeviceDirectInput, Guid(0xC29B046D, 4)));
}

TEST_F(DrivingPresetTest, ItsPedalDrivesOnceAssigned)
{
    Press(32767, 32767, 32767, false); // every axis centred: each reads 0 at rest
    ASSERT_TRUE(module->AssignDevice(0, kInstance));
    module->controllerState.playerIndex = 0;
    Press(65535, 65535, 32767, true); // full right, accelerator down, handbrake pulled
    module->Update();
    const ControllerState& s = module->controllerState;
    EXPECT_FLOAT_EQ(s.actions[kActionSteerRight].value, 1.0f);
    EXPECT_FLOAT_EQ(s.actions[kActionSteerLeft].value, 0.0f);
    EXPECT_FLOAT_EQ(s.actions[kActionAccelerate].value, 1.0f);
    EXPECT_FLOAT_EQ(s.actions[kActionBrake].value, 0.0f);
    EXPECT_EQ(s.actions[kActionHandbrake].state, uint32_t(ActionPressed));
    EXPECT_TRUE(s.activeDeviceIsWheel);
    EXPECT_TRUE(GuidEquals(s.activeDeviceInstance, kInstance));
}
