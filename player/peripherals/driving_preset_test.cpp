/*
 * Checks the generic driving preset from the program's embedded presets against a fake backend
 * holding one wheel and one flight stick. The suite runs once for a wheel without maker words and
 * once for a maker's wheel, with the product GUID as the test parameter. The first two tests load
 * a preset straight from the module and inspect its bindings. The last goes the whole way: raw
 * axis and button state, device assignment, one module update, then the action values.
 */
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
// A wheel of a maker's, and a stick of the same maker's, neither with a preset of its own.
const DeviceGuid kMakersWheel = {0x5A71123B, 0x0000, 0x0000, {0x00, 0x00, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44}};
// Shares the low word 123B with kMakersWheel and differs in the high word, 5A72 against 5A71, so a
// match on the maker alone would wrongly take the stick for the wheel.
const DeviceGuid kMakersStick = {0x5A72123B, 0x0000, 0x0000, {0x00, 0x00, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44}};

// The bindings the generic driving preset gives, as its file lines read.
struct Row
{
    uint32_t action;
    const char* element;
    // The sign picks the half of the axis: X_AXIS appears twice, with -1 for steering left and 1
    // for steering right.
    float maximum;
};
// The first test compares the preset's binding count with the literal 5, so a row added here needs
// that number changed too.
const Row kDrivingRows[] = {{kActionSteerLeft, "X_AXIS", -1.0f},
                            {kActionSteerRight, "X_AXIS", 1.0f},
                            {kActionAccelerate, "Y_AXIS", 1.0f},
                            {kActionBrake, "Z_AXIS", 1.0f},
                            {kActionHandbrake, "BUTTON_1", 1.0f}};

class DrivingPresetTest : public PeripheralsTest, public ::testing::WithParamInterface<DeviceGuid>
{
protected:
    void SetUp() override
    {
        wheel = backend.AddController(kInstance, GetParam(), kWheelType, u"Rally Wheel", 0);
        stick = backend.AddController(kStickInstance, kMakersStick, kStickType, u"Flight Stick", 0);
        PeripheralsTest::SetUp();
        const ProgramResource* resource = FindProgramResource(102, "DATA");
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so a missing
        // resource is never dereferenced.
        ASSERT_NE(resource, nullptr);
        module->embeddedPresets = resource->data;
        module->embeddedPresetsSize = resource->size;
    }
    void Press(int32_t x, int32_t y, int32_t z, bool button1)
    {
        // The state is written under the backend's lock, so the four values change together for a
        // reader that takes the same lock.
        auto hold = backend.Lock();
        wheel->state.x = x;
        wheel->state.y = y;
        wheel->state.z = z;
        // DirectInput marks a held button with the high bit of its byte, hence 0x80. Index 0 is
        // the button that the preset calls BUTTON_1.
        wheel->state.buttons[0] = button1 ? 0x80 : 0;
    }
    const DeviceGuid kInstance = Guid(77, 3);
    const DeviceGuid kStickInstance = Guid(78, 4);
    std::shared_ptr<FakeController> wheel;
    std::shared_ptr<FakeController> stick;
};

// GoogleTest needs a distinct name for each parameter. A second product with a non-zero data1
// would also become "AMakers" and clash.
std::string ProductName(const ::testing::TestParamInfo<DeviceGuid>& info)
{
    return info.param.data1 == 0 ? "NoMaker" : "AMakers";
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Wheels, DrivingPresetTest, ::testing::Values(kGenericWheel, kMakersWheel), ProductName);

TEST_P(DrivingPresetTest, ThePresetBindsAWheelWithoutOneOfItsOwn)
{
    ControllerConfiguration preset;
    ASSERT_TRUE(module->LoadPresetConfiguration(preset, InputDeviceDirectInput, GetParam()));
    EXPECT_EQ(std::u16string(preset.GetName().GetText()), u"Generic Driving Device");
    ASSERT_EQ(preset.GetDeviceCount(), 1u);
    const ControllerDeviceEntry& entry = preset.GetDevice(0);
    EXPECT_EQ(entry.kind, uint32_t(InputDeviceDirectInput));
    EXPECT_TRUE(GuidEquals(entry.product, GetParam())) << "the entry is the wheel's own product";
    // A preset is written for a product, not for one connected device, so its instance stays null
    // until the wheel is assigned to a player.
    EXPECT_TRUE(GuidIsNull(entry.instance));
    for (const Row& r : kDrivingRows)
    {
        const ControllerBinding* b = preset.FindBinding(r.action, entry.id, 0);
        ASSERT_NE(b, nullptr) << r.action;
        EXPECT_EQ(b->element, uint32_t(FindElementByName(InputDeviceDirectInput, r.element))) << r.action;
        // Exact float comparison works here because 0, 1 and -1 have exact binary forms.
        EXPECT_EQ(b->minimum, 0.0f) << r.action;
        EXPECT_EQ(b->maximum, r.maximum) << r.action;
    }
    EXPECT_EQ(preset.GetBindingCount(), 5u) << "the wheel's other buttons stay free";

    // Only a present wheel takes it in place of its own: not a stick, not a product no device
    // has, not a pad of that product.
    ControllerConfiguration other;
    // The stick is connected by SetUp, so its absence can't be the reason for the refusal; its
    // device type must be.
    EXPECT_FALSE(module->LoadPresetConfiguration(other, InputDeviceDirectInput, kMakersStick));
    EXPECT_FALSE(module->LoadPresetConfiguration(other, InputDeviceDirectInput, Guid(0xC29B046D, 4)));
    // In the maker's run this very product is connected, so there the XInput kind alone has to
    // cause the refusal.
    EXPECT_FALSE(module->LoadPresetConfiguration(other, InputDeviceXInput, kMakersWheel));
    // Three refused loads into the same object must leave no bindings behind.
    EXPECT_EQ(other.GetBindingCount(), 0u);
}

TEST_P(DrivingPresetTest, AWheelsOwnPresetWinsOverTheGenericOne)
{
    // The presets file with a configuration of the maker's wheel after the generic one.
    static const char kText[] = "[General]\nVersion=0\n[Configs]\nNumConfigs=2\n0=Generic Driving Device\n1=Own\n"
                                "[Controllers_Generic Driving Device]\nNumControllers=1\n"
                                "0=0,00000000-0000-0000-0000-000000000000,00000000-0000-0000-0000-504944564944,0\n"
                                "[Config_Generic Driving Device]\nACCELERATE=0,Y_AXIS,0.00,1.00\n"
                                "[Controllers_Own]\nNumControllers=1\n"
                                "0=0,00000000-0000-0000-0000-000000000000,5A71123B-0000-0000-0000-504944564944,0\n"
                                "[Config_Own]\nACCELERATE=0,RZ_AXIS,0.00,-1.00\n";
    module->embeddedPresets = kText;
    // The size leaves out the literal's closing zero byte, so the parser is given the text alone.
    module->embeddedPresetsSize = sizeof kText - 1;
    ControllerConfiguration preset;
    ASSERT_TRUE(module->LoadPresetConfiguration(preset, InputDeviceDirectInput, GetParam()));
    // Only the maker's GUID matches the entry under "Own". The two configurations use different
    // axes and opposite signs, so a mix of both would fail one of the checks below.
    const bool own = GetParam().data1 != 0;
    EXPECT_EQ(std::u16string(preset.GetName().GetText()), own ? u"Own" : u"Generic Driving Device");
    ASSERT_EQ(preset.GetBindingCount(), 1u);
    const ControllerBinding& b = preset.GetBinding(0);
    EXPECT_EQ(b.action, uint32_t(kActionAccelerate));
    EXPECT_EQ(b.element, uint32_t(FindElementByName(InputDeviceDirectInput, own ? "RZ_AXIS" : "Y_AXIS")));
    EXPECT_EQ(b.maximum, own ? -1.0f : 1.0f);
}

TEST_P(DrivingPresetTest, ItsPedalDrivesOnceAssigned)
{
    Press(32767, 32767, 32767, false); // every axis centred: each reads 0 at rest
    ASSERT_TRUE(module->AssignDevice(0, kInstance));
    // Matches the player index 0 given to AssignDevice, so that the update reads the configuration
    // just made.
    module->controllerState.playerIndex = 0;
    Press(65535, 65535, 32767, true); // full right, accelerator down, handbrake pulled
    module->Update();
    const ControllerState& s = module->controllerState;
    EXPECT_FLOAT_EQ(s.actions[kActionSteerRight].value, 1.0f);
    // Both steering actions share X_AXIS. With the wheel full right, the left one must read 0, not
    // -1.
    EXPECT_FLOAT_EQ(s.actions[kActionSteerLeft].value, 0.0f);
    EXPECT_FLOAT_EQ(s.actions[kActionAccelerate].value, 1.0f);
    EXPECT_FLOAT_EQ(s.actions[kActionBrake].value, 0.0f);
    // The button was up when the wheel was assigned and is down at the first update, so the action
    // must report a press.
    EXPECT_EQ(s.actions[kActionHandbrake].state, uint32_t(ActionPressed));
    EXPECT_TRUE(s.activeDeviceIsWheel);
    EXPECT_TRUE(GuidEquals(s.activeDeviceInstance, kInstance));
    // The stick beside it got no bindings.
    const ControllerConfiguration& c = *module->GetConfiguration(0);
    EXPECT_EQ(c.FindDeviceByProduct(kMakersStick), nullptr);
    // The preset's null instance must have been replaced by the wheel's own.
    // ForceFeedbackOutput::Step addresses the device by this field.
    const ControllerDeviceEntry* entry = c.FindDeviceByInstance(kInstance);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(GuidEquals(entry->product, GetParam()));
}
