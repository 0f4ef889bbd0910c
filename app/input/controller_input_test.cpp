/*
 * Checks binding evaluation on a device fed by hand, then the whole path from fake controllers
 * through the manager to action states, rebinding results and force feedback. The EvaluateBinding
 * tests need no manager, since HandDevice sets element readings directly. The fixture tests change
 * the fake backend's raw state, call Update to have it read, and then look at the results, so a
 * change shows up only after the next update.
 */
#include "app/input/controller_input.h"

#include "app/input/direct_input_device.h"
#include "app/input/input_test_support.h"
#include "app/input/force_feedback_record.h"

#include <gtest/gtest.h>

using namespace input;
using namespace input_test;

namespace
{
// A device whose elements the test sets by hand.
struct HandDevice
{
    // Declared before the device because the device's constructor reads it. The null backend
    // device means readings come only from Feed.
    input::DeviceInstanceRecord record = {};
    DirectInputDevice device{record, nullptr};

    // Each call also moves the former reading into the previous one, so two calls set up any pair
    // of previous and current.
    void Feed(uint32_t element, float value) { device.GetElement(element)->Set(value); }
};

// Element 6 is the first one after the six axes. Device id 3 is what the tests expect to find in a
// state that a binding has written.
ControllerBinding Binding(float minimum, float maximum, uint16_t element = 6, uint8_t deviceId = 3)
{
    return ControllerBinding{
        1, deviceId, 1, element, minimum, maximum, BindingReciprocalRange(minimum, maximum)};
}
} // namespace

TEST(EvaluateBinding, TriggerPressHoldRelease)
{
    HandDevice hand;
    const ControllerBinding binding = Binding(0.0f, 1.0f);
    const struct
    {
        float reading;
        uint32_t state;
        float value;
        int32_t deviceId;
    } frames[] = {{0.5f, ActionPressed, 0.5f, 3},
                  {0.7f, ActionHeld, 0.7f, 3},
                  {0.0f, ActionReleased, 0.0f, 3},
                  {0.0f, ActionUp, 0.0f, -1}};
    for (const auto& f : frames)
    {
        hand.Feed(6, f.reading);
        // A fresh state every frame shows that held and released come from the element's previous
        // reading and not from the last state: 0.7 after 0.5 is held, 0 after 0.7 is released.
        ActionState state = {0.0f, ActionUp, -1};
        ControllerInput::EvaluateBinding(binding, hand.device, state);
        EXPECT_EQ(state.state, f.state) << f.reading;
        EXPECT_FLOAT_EQ(state.value, f.value) << f.reading;
        EXPECT_EQ(state.deviceId, f.deviceId) << f.reading;
    }
}

TEST(EvaluateBinding, RangesScaleAndClampBelowOnly)
{
    HandDevice hand;
    struct Case
    {
        float minimum, maximum, reading, value;
    } cases[] = {
        {0.0f, -1.0f, -0.5f, 0.5f},                            // an axis's left half
        {0.0f, -1.0f, -1.0f, 1.0f}, {0.0f, -1.0f, 0.6f, 0.0f}, // its right half reads nothing
        {0.5f, 0.5f, 0.8f, 0.3f},                              // no range: reciprocal 1
        {0.2f, 0.6f, 1.0f, 2.0f},                              // no upper clamp
    };
    for (const Case& c : cases)
    {
        // Separates the cases, so that no case sees the reading of the one before it as its
        // previous value.
        hand.Feed(0, 0.0f);
        hand.Feed(0, c.reading);
        ActionState state = {0.0f, ActionUp, -1};
        // For the last case the reciprocal is 1 / (0.6 - 0.2) = 2.5, so a reading of 1.0 gives
        // (1.0 - 0.2) * 2.5 = 2.0.
        ControllerInput::EvaluateBinding(Binding(c.minimum, c.maximum, 0), hand.device, state);
        EXPECT_NEAR(state.value, c.value, 1e-6f) << c.minimum << " " << c.maximum << " " << c.reading;
    }
    // The action keeps the largest value of its bindings.
    ActionState state = {0.9f, ActionHeld, 1};
    hand.Feed(0, 0.2f);
    ControllerInput::EvaluateBinding(Binding(0.0f, 1.0f, 0), hand.device, state);
    EXPECT_FLOAT_EQ(state.value, 0.9f);
}

TEST(EvaluateBinding, EventByStateTable)
{
    // Element readings (previous, current) giving each event.
    const float readings[4][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}}; // idle, held, pressed, released
    // Written out again on purpose as plain numbers, because the table in the implementation is
    // local to its file. Rows are events and columns are the state before, so a change to either
    // table has to be made in both.
    const uint32_t expected[4][4] = {{0, 1, 2, 3}, {1, 1, 1, 1}, {2, 1, 2, 1}, {3, 1, 1, 3}};
    HandDevice hand;
    for (uint32_t event = 0; event < 4; ++event)
    {
        for (uint32_t from = 0; from < 4; ++from)
        {
            hand.Feed(6, readings[event][0]);
            hand.Feed(6, readings[event][1]);
            // Id 7 differs from the binding's 3, which shows whether the id was overwritten; only
            // the idle event leaves it alone.
            ActionState state = {0.0f, from, 7};
            ControllerInput::EvaluateBinding(Binding(0.0f, 1.0f), hand.device, state);
            EXPECT_EQ(state.state, expected[event][from]) << "event " << event << " from " << from;
            EXPECT_EQ(state.deviceId, event == 0 ? 7 : 3);
        }
    }
}

TEST(EvaluateBinding, ElementsTheDeviceLacksDoNothing)
{
    HandDevice hand;
    // Starts from values other than the defaults, so that a reset would be noticed as well as a
    // write. Element 152 is the first index past the last button, and 65535 is the largest a
    // binding can hold.
    ActionState state = {0.25f, ActionHeld, 2};
    ControllerInput::EvaluateBinding(Binding(0.0f, 1.0f, 152), hand.device, state);
    ControllerInput::EvaluateBinding(Binding(0.0f, 1.0f, 65535), hand.device, state);
    EXPECT_FLOAT_EQ(state.value, 0.25f);
    EXPECT_EQ(state.state, uint32_t(ActionHeld));
    EXPECT_EQ(state.deviceId, 2);
}

namespace
{
// Starts a ControllerInput on a fake backend with two sticks, a wheel and a pad, and lets one
// enumeration pass connect what fits in the slots.
class ControllerInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.SetActive(true);
        // Both sticks share product Guid(100) and differ only by instance, which is what the tests
        // of product entries and filters depend on.
        a = backend.AddController(Guid(1), Guid(100), kStickType, u"Stick A");
        b = backend.AddController(Guid(2), Guid(100), kStickType, u"Stick B");
        wheel = backend.AddController(Guid(3), Guid(200), 0x0116, u"Wheel", 1);
        backend.Pad(0).connected = true;
        // The controllers are added before the start, so the single pass below is enough to find
        // them. ASSERT stops the setup at once if either step fails.
        ASSERT_TRUE(input.Start(&allocator, window.handle, &backend));
        ASSERT_TRUE(RunPass(input.GetManager()));
    }
    void TearDown() override
    {
        // The manager has to be stopped first, since the check expects every block taken from the
        // allocator to be back.
        input.Stop();
        EXPECT_EQ(allocator.Live(), 0u);
    }
    void Press(const std::shared_ptr<FakeController>& c, uint32_t button, bool down)
    {
        auto hold = backend.Lock();
        // ReadState tests only the 0x80 bit of a button byte, so this is what down looks like to
        // the device.
        c->state.buttons[button] = down ? 0x80 : 0;
    }
    void Steer(const std::shared_ptr<FakeController>& c, int32_t x)
    {
        auto hold = backend.Lock();
        // A raw axis position: 0 reads as -1, 32767 as 0 and 65535 as 1.
        c->state.x = x;
    }
    int32_t Frame(ActionState* states, uint32_t count, uint32_t place = 0)
    {
        // One update per frame matters: a second one would turn a fresh press into held before it
        // was evaluated.
        input.Update();
        return input.EvaluateConfiguration(place, states, count);
    }

    GameWindow window;
    FakeInputBackend backend;
    CheckingAllocator allocator;
    std::shared_ptr<FakeController> a, b, wheel;
    // Declared last and so destroyed first, while the window, backend and allocator it was started
    // with still exist.
    ControllerInput input;
};
} // namespace

TEST_F(ControllerInputTest, ProductEntriesReadEveryDeviceOfTheProduct)
{
    ControllerConfiguration config;
    config.Initialise(u"Active Configuration");
    config.AddBinding(2, Guid(100), kNone, 0, 24, 0.0f, 1.0f);   // any stick: button 0
    config.AddBinding(3, Guid(200), Guid(3), 0, 0, 0.0f, 1.0f);  // this wheel: steering right
    config.AddBinding(4, Guid(100), Guid(9), 0, 24, 0.0f, 1.0f); // a stick that is not plugged in
    config.AddBinding(60, Guid(100), kNone, 0, 25, 0.0f, 1.0f);  // an action beyond the count
    input.GetConfigurations().CopyInto(0, config);

    ActionState states[8];
    // Every action is idle, so there is no device to answer with.
    EXPECT_EQ(Frame(states, 8), -1);
    for (const ActionState& s : states)
    {
        EXPECT_EQ(s.state, uint32_t(ActionUp));
        EXPECT_EQ(s.deviceId, -1);
        EXPECT_EQ(s.value, 0.0f);
    }

    Press(b, 0, true);
    // Button 1 is bound only to action 60, which lies outside the eight states, so this press is
    // skipped and cannot change the answer.
    Press(a, 1, true);
    // The 0 is the id of the configuration's device entry, not the number of a stick; the wheel's
    // entry has id 1.
    EXPECT_EQ(Frame(states, 8), 0) << "the second stick drives the product's entry";
    EXPECT_EQ(states[2].state, uint32_t(ActionPressed));
    EXPECT_EQ(states[2].value, 1.0f);
    EXPECT_EQ(states[2].deviceId, 0);
    EXPECT_EQ(states[4].state, uint32_t(ActionUp));

    // Stick B still holds the button, so in this frame one stick gives a press and the other a
    // hold. The table yields held whichever of the two is read first.
    Press(a, 0, true);
    Frame(states, 8);
    EXPECT_EQ(states[2].state, uint32_t(ActionHeld)) << "one pressed and one held read held";

    // Both sticks let go in the same frame, and two releases together stay a release. That action
    // is still active, but the wheel's binding comes later and so decides the answer.
    Press(a, 0, false);
    Press(b, 0, false);
    Steer(wheel, 65535);
    EXPECT_EQ(Frame(states, 8), 1) << "the wheel's action is the last one active";
    EXPECT_EQ(states[2].state, uint32_t(ActionReleased));
    EXPECT_EQ(states[3].state, uint32_t(ActionPressed));
    EXPECT_EQ(states[3].deviceId, 1);

    // Places out of range and missing state arrays give nothing.
    EXPECT_EQ(input.EvaluateConfiguration(4, states, 8), -1);
    EXPECT_EQ(input.EvaluateConfiguration(0, nullptr, 8), -1);
}

TEST_F(ControllerInputTest, BindingsWithoutEntriesOrElementsDoNothing)
{
    // Given to CopyFrom as raw records, so a binding can name a device id for which there is no
    // entry, as loaded data might.
    const ControllerBinding bindings[] = {
        {1, 9, 1, 24, 0.0f, 1.0f, 1.0f},  // no entry 9
        {2, 0, 1, 400, 0.0f, 1.0f, 1.0f}, // no element 400 on a stick
        {3, 0, 1, 24, 0.0f, 1.0f, 1.0f},
    };
    const ControllerDeviceEntry devices[] = {{0, 0, Guid(100), kNone}};
    ControllerConfiguration config;
    ASSERT_TRUE(config.CopyFrom(u"Loaded", bindings, 3, devices, 1));
    input.GetConfigurations().CopyInto(1, config);
    Press(a, 0, true);
    ActionState states[4];
    // Only the third binding gets through: the first stops at the missing entry, the second at the
    // missing element. The answer 0 is the id of the only entry.
    EXPECT_EQ(Frame(states, 4, 1), 0);
    EXPECT_EQ(states[1].state, uint32_t(ActionUp));
    EXPECT_EQ(states[2].state, uint32_t(ActionUp));
    EXPECT_EQ(states[3].state, uint32_t(ActionPressed));
}

TEST_F(ControllerInputTest, DetectInputFindsWhatMoved)
{
    Steer(a, 0);         // axis X full left
    Press(b, 5, true);   // button 5
    // Reads as (40000 - 32767) / 32767, about 0.22, which lies between the two ratios used below,
    // 0.1 and 0.5.
    Steer(wheel, 40000); // a small turn
    input.Update();

    DetectedInput results[8];
    // Everything: stick A's axis, stick B's button and the wheel's turn (ratio 0.1).
    EXPECT_EQ(input.DetectInput(kAnyDeviceKind, nullptr, nullptr, 0, kAnyElement, 0.1f, results, 8), 3u);
    EXPECT_EQ(results[0].element, 0u);
    EXPECT_FLOAT_EQ(results[0].current, -1.0f);
    EXPECT_FLOAT_EQ(results[0].extreme, -1.0f);
    EXPECT_FLOAT_EQ(results[0].rest, 0.0f);
    EXPECT_EQ(results[0].device, input.GetManager().FindDeviceByInstance(Guid(1)));
    // Buttons start at element 24, after six axes, two sliders and sixteen hat directions, so
    // button 5 is element 29.
    EXPECT_EQ(results[1].element, 24u + 5u);
    EXPECT_FLOAT_EQ(results[1].extreme, 1.0f);
    EXPECT_EQ(results[2].device, input.GetManager().FindDeviceByInstance(Guid(3)));

    // A larger ratio leaves out the small turn.
    EXPECT_EQ(input.DetectInput(kAnyDeviceKind, nullptr, nullptr, 0, kAnyElement, 0.5f, results, 8), 2u);
    // Only axes; only buttons.
    EXPECT_EQ(
        input.DetectInput(kAnyDeviceKind, nullptr, nullptr, InputElementAxis, kAnyElement, 0.1f, results, 8),
        2u);
    EXPECT_EQ(input.DetectInput(kAnyDeviceKind, nullptr, nullptr, InputElementButton, kAnyElement, 0.1f,
                                results, 8),
              1u);
    // Filters by product and instance.
    const DeviceGuid stickProduct = Guid(100);
    const DeviceGuid stickB = Guid(2);
    EXPECT_EQ(input.DetectInput(kAnyDeviceKind, &stickProduct, nullptr, 0, kAnyElement, 0.1f, results, 8),
              2u);
    EXPECT_EQ(input.DetectInput(kAnyDeviceKind, &stickProduct, &stickB, 0, kAnyElement, 0.1f, results, 8),
              1u);
    // The pad is connected in the backend but found no free slot, so the manager has no device of
    // this kind.
    EXPECT_EQ(input.DetectInput(InputDeviceXInput, nullptr, nullptr, 0, kAnyElement, 0.1f, results, 8), 0u);
    // A single element with a filter: only that one is tested.
    EXPECT_EQ(input.DetectInput(InputDeviceDirectInput, nullptr, nullptr, 0, 29, 0.1f, results, 8), 1u);
    // Element 30 is button 6, which nobody pressed; the pressed button 5 is not reported in its
    // place.
    EXPECT_EQ(input.DetectInput(InputDeviceDirectInput, nullptr, nullptr, 0, 30, 0.1f, results, 8), 0u);
    EXPECT_EQ(input.DetectInput(InputDeviceDirectInput, nullptr, nullptr, 0, 500, 0.1f, results, 8), 0u)
        << "an element no device has";
    // Without a filter the element is not a limit.
    EXPECT_EQ(input.DetectInput(kAnyDeviceKind, nullptr, nullptr, 0, 30, 0.1f, results, 8), 3u);

    // Results stop at the maximum; the count does not.
    results[1].element = 12345;
    EXPECT_EQ(input.DetectInput(kAnyDeviceKind, nullptr, nullptr, 0, kAnyElement, 0.1f, results, 1), 3u);
    // The marker written above is intact, so nothing was stored past the first result.
    EXPECT_EQ(results[1].element, 12345u);
    EXPECT_EQ(input.DetectInput(kAnyDeviceKind, nullptr, nullptr, 0, kAnyElement, 0.1f, nullptr, 0), 3u);
}

TEST_F(ControllerInputTest, OutputGoesToTheDeviceOfThatInstance)
{
    // Make room for the pad: the keyboard and three controllers fill the four slots.
    backend.Unplug(b);
    // Unplug changes only the backend. The removal is then announced by a window message, as
    // Windows does it, before the next pass runs.
    DeviceBroadcastHeader header = {sizeof header, DBT_DEVTYP_DEVICEINTERFACE, 0};
    window.Post(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<intptr_t>(&header));
    ASSERT_TRUE(RunPass(input.GetManager()));
    ASSERT_NE(input.GetManager().FindDeviceByInstance(InputDeviceManager::kPadInstanceIds[0]), nullptr);

    ForceFeedbackRecord out = {};
    out.strengthB = 1.0f;
    out.strengthC = 0.5f;
    input.SetDeviceOutput(InputDeviceManager::kPadInstanceIds[0], out);
    input.SetDeviceOutput(Guid(77), out); // nobody: nothing happens
    // The wheel's square wave takes its size from strengthA: 0.5 to the power 1.4 is about 0.379,
    // and times 5000 that gives a magnitude of 1894.
    out.strengthA = 0.5f;
    input.SetDeviceOutput(Guid(3), out);
    auto hold = backend.Lock();
    // Exactly one send shows that neither the unknown instance nor the wheel's record reached the
    // pad.
    EXPECT_EQ(backend.Pad(0).vibrationSends, 1u);
    EXPECT_EQ(backend.Pad(0).vibration.leftMotor, 65535);
    // Half of 65535 is 32767.5, and the fraction is dropped.
    EXPECT_EQ(backend.Pad(0).vibration.rightMotor, 32767);
    ASSERT_NE(wheel->Effect(EffectKind::SquareWave), nullptr);
    EXPECT_GT(wheel->Effect(EffectKind::SquareWave)->parameters.periodic.magnitude, 0);
}
