/*
 * Drives the controller, pad, mouse and keyboard devices against a fake backend and checks the
 * element values, text events and force feedback that come out. A test places raw input or a
 * queued result in the fake, calls Poll, then reads each element's current, previous and rest
 * value; output goes the other way, through SetOutput into the effects or motors the fake
 * recorded. Element numbers are fixed per device kind, and the expected values rely on them. Order
 * matters throughout: the fake must be set up before the call that reads it, and one more poll
 * moves current into previous.
 */
#include "app/input/direct_input_device.h"
#include "app/input/input_test_support.h"
#include "app/input/keyboard_device.h"
#include "app/input/mouse_device.h"
#include "app/input/xinput_device.h"
#include "app/input/force_feedback_record.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace input;
using namespace input_test;

// Beyond the zone the remaining range is stretched back to the full one, so there is no jump at
// the edge: 0.55 with a zone of 0.1 gives (0.55 - 0.1) / (1 - 0.1) = 0.5. The sign is kept, a
// value exactly on the edge still reads 0, and input past the maximum is clamped to 1 or -1.
TEST(ApplyDeadZone, ScalesWhatLiesBeyondTheZone)
{
    struct Case
    {
        float v, m, d, expected;
    } cases[] = {
        {0.0f, 1.0f, 0.1f, 0.0f},  {0.05f, 1.0f, 0.1f, 0.0f},   {-0.1f, 1.0f, 0.1f, 0.0f},
        {0.55f, 1.0f, 0.1f, 0.5f}, {-0.55f, 1.0f, 0.1f, -0.5f}, {1.0f, 1.0f, 0.1f, 1.0f},
        {1.5f, 1.0f, 0.1f, 1.0f},  {-2.0f, 1.0f, 0.2f, -1.0f},  {0.3f, 1.0f, 0.0f, 0.3f},
        {0.5f, 1.0f, 1.0f, 0.0f}, // a zone as wide as the range reads nothing rather than dividing by 0
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ApplyDeadZone(c.v, c.m, c.d), c.expected, 1e-6f) << c.v << " " << c.d;
}

// Checks the first and last element of the blocks in each device's numbering, plus the first
// number past the end, which must answer None with an empty range. Moving a block shifts the
// meaning of the numbers behind it, so a failure here means that bindings would point elsewhere.
TEST(InputElementModels, TypesAndRangesPerKind)
{
    struct Case
    {
        uint32_t element;
        InputElementType type;
        float lo, hi;
    };
    const Case directInput[] = {{0, InputElementAxis, -1, 1},     {5, InputElementAxis, -1, 1},
                                {6, InputElementTrigger, 0, 1},   {7, InputElementTrigger, 0, 1},
                                {8, InputElementDirection, 0, 1}, {23, InputElementDirection, 0, 1},
                                {24, InputElementButton, 0, 1},   {151, InputElementButton, 0, 1},
                                {152, InputElementNone, 0, 0},    {60000, InputElementNone, 0, 0}};
    FakeInputBackend backend;
    DeviceInstanceRecord record = {};
    // No underlying device is handed over: type, range and count depend on the element number
    // alone and must work before anything is opened.
    DirectInputDevice stick(record, nullptr);
    for (const Case& c : directInput)
    {
        // The 9s match no expected bound, so a range call that leaves its outputs unwritten fails,
        // even for None, where 0 and 0 are expected.
        float lo = 9, hi = 9;
        stick.GetElementRange(c.element, lo, hi);
        EXPECT_EQ(stick.GetElementType(c.element), c.type) << c.element;
        EXPECT_EQ(lo, c.lo) << c.element;
        EXPECT_EQ(hi, c.hi) << c.element;
    }
    // 6 axes + 2 sliders + 4 hats of 4 directions + 128 buttons = 152, so 151 is the last valid
    // element.
    EXPECT_EQ(stick.GetElementCount(), 152u);

    const Case pad[] = {{0, InputElementAxis, -1, 1},     {3, InputElementAxis, -1, 1},
                        {4, InputElementButton, 0, 1},    {6, InputElementDirection, 0, 1},
                        {9, InputElementDirection, 0, 1}, {10, InputElementTrigger, 0, 1},
                        {11, InputElementTrigger, 0, 1},  {12, InputElementButton, 0, 1},
                        {19, InputElementButton, 0, 1},   {20, InputElementNone, 0, 0}};
    XInputDevice xinput(backend, Guid(1), Guid(2), 0, 1);
    for (const Case& c : pad)
    {
        float lo = 9, hi = 9;
        xinput.GetElementRange(c.element, lo, hi);
        EXPECT_EQ(xinput.GetElementType(c.element), c.type) << c.element;
        EXPECT_EQ(lo, c.lo) << c.element;
        EXPECT_EQ(hi, c.hi) << c.element;
    }

    const Case mouse[] = {{0, InputElementButton, 0, 1},        {2, InputElementButton, 0, 1},
                          {3, InputElementRelativeAxis, -1, 1}, {5, InputElementRelativeAxis, -1, 1},
                          {6, InputElementAxis, -1, 1},         {7, InputElementAxis, -1, 1},
                          {8, InputElementNone, 0, 0}};
    MouseDevice mouseDevice(Guid(3), Guid(3));
    for (const Case& c : mouse)
    {
        float lo = 9, hi = 9;
        mouseDevice.GetElementRange(c.element, lo, hi);
        EXPECT_EQ(mouseDevice.GetElementType(c.element), c.type) << c.element;
        EXPECT_EQ(lo, c.lo) << c.element;
        EXPECT_EQ(hi, c.hi) << c.element;
    }

    KeyboardDevice keyboard(backend);
    EXPECT_EQ(keyboard.GetElementCount(), 256u);
    EXPECT_EQ(keyboard.GetElementType(255), InputElementKey);
    EXPECT_EQ(keyboard.GetElementType(256), InputElementNone);
    // The codes sit on the edges of the bindable ranges: 90 and 94 enclose the refused 91 to 93,
    // and 231 is the last accepted before 232. Code 300 lies outside the 256 elements and must be
    // refused as well.
    for (uint32_t vk : {8u, 65u, 90u, 94u, 231u})
        EXPECT_TRUE(keyboard.IsElementBindable(vk)) << vk;
    for (uint32_t vk : {91u, 92u, 93u, 232u, 255u, 300u})
        EXPECT_FALSE(keyboard.IsElementBindable(vk)) << vk;
    // None of these devices has been given an identifier, and 255 is what they report until then.
    for (InputDevice* d : {static_cast<InputDevice*>(&stick), static_cast<InputDevice*>(&xinput),
                           static_cast<InputDevice*>(&mouseDevice), static_cast<InputDevice*>(&keyboard)})
        EXPECT_EQ(d->GetIdentifier(), 255u);
}

namespace
{
// A controller opened and initialised as the manager does it.
struct OpenedController
{
    // The instance is built from the type and actuator count, so two controllers in one backend
    // need to differ in at least one of them. The controller has to be added before CreateDevice,
    // because the instance is all that ties the new device to this fake.
    OpenedController(FakeInputBackend& backend, uint32_t type, uint32_t actuators = 0)
    {
        // Each gets an instance of its own.
        const DeviceGuid instance = Guid(10 + type, uint8_t(actuators));
        fake = backend.AddController(instance, Guid(20), type, u"Test Stick", actuators);
        device = std::make_unique<DirectInputDevice>(fake->record, backend.CreateDevice(instance));
        device->Initialise();
    }
    // The state goes into the fake first, since the device fetches it during Poll. Results queued
    // in the fake's pollResults apply to this same call.
    void Poll(const JoystickState& state)
    {
        fake->state = state;
        device->Poll();
    }
    // A zeroed state is not neutral: axis 0 is full negative and hat 0 points up. Axes therefore
    // get 32767, the middle of 0..65535, and hats 65535, which lights no direction. Sliders and
    // buttons rest at 0 already.
    JoystickState Centred() const
    {
        JoystickState s = {};
        s.x = s.y = s.z = s.rotationX = s.rotationY = s.rotationZ = 32767;
        for (uint32_t& h : s.hats)
            h = 65535;
        return s;
    }
    // The element pointer is used unchecked, so pass only numbers below 152.
    float Value(uint32_t element) const { return device->GetElement(element)->current; }

    std::shared_ptr<FakeController> fake;
    std::unique_ptr<DirectInputDevice> device;
};
} // namespace

TEST(DirectInputDevice, AxesSlidersAndButtons)
{
    FakeInputBackend backend;
    OpenedController pad(backend, kGamepadType);
    OpenedController wheel(backend, kWheelType);
    EXPECT_FALSE(pad.device->IsWheel());
    EXPECT_TRUE(wheel.device->IsWheel());
    EXPECT_FLOAT_EQ(pad.device->GetAxisDeadZone(), 0.1f);
    EXPECT_FLOAT_EQ(wheel.device->GetAxisDeadZone(), 0.0f);
    // Every object was given the 0..65535 range.
    ASSERT_EQ(pad.fake->rangeMaxima.size(), 12u);
    EXPECT_EQ(pad.fake->rangeMaxima[0], 65535);

    // 35000 tells the two kinds apart: (35000 - 32767) / 32767 is about 0.068, which the pad's 0.1
    // dead zone swallows and the wheel, having none, reports. A raw value below the range, such as
    // -5, is held at -1.
    struct Case
    {
        int32_t raw;
        float onPad, onWheel;
    } axes[] = {{32767, 0, 0}, {65535, 1, 1}, {0, -1, -1}, {35000, 0, 0.068147f}, {-5, -1, -1}};
    for (const Case& c : axes)
    {
        JoystickState s = pad.Centred();
        s.x = c.raw;
        // X and rotation Z are the first and last axes, elements 0 and 5, so both ends of the axis
        // block are covered.
        s.rotationZ = c.raw;
        pad.Poll(s);
        wheel.Poll(s);
        EXPECT_NEAR(pad.Value(0), c.onPad, 1e-4f) << c.raw;
        EXPECT_NEAR(pad.Value(5), c.onPad, 1e-4f) << c.raw;
        EXPECT_NEAR(wheel.Value(0), c.onWheel, 1e-4f) << c.raw;
    }

    JoystickState s = pad.Centred();
    s.sliders[0] = 65535;
    // 6553 / 65535 is just under 0.1. Sliders map onto 0..1 rather than -1..1, so a raw 0 is their
    // rest.
    s.sliders[1] = 6553; // just inside the slider dead zone
    s.buttons[0] = 0x80;
    s.buttons[5] = 0x7F; // only the high bit counts
    // Button n is element 24 + n: button 5 is read back as 29 and button 127 as 151, the last
    // element.
    s.buttons[127] = 0xFF;
    pad.Poll(s);
    EXPECT_FLOAT_EQ(pad.Value(6), 1.0f);
    EXPECT_FLOAT_EQ(pad.Value(7), 0.0f);
    EXPECT_FLOAT_EQ(pad.Value(24), 1.0f);
    EXPECT_FLOAT_EQ(pad.Value(29), 0.0f);
    EXPECT_FLOAT_EQ(pad.Value(151), 1.0f);
    // The poll before this one had the button up, so previous still holds 0 while current is 1.
    EXPECT_FLOAT_EQ(pad.device->GetElement(24)->previous, 0.0f);
}

// A hat reading is an angle in hundredths of a degree, clockwise from up, and lights the nearest
// single direction. Each sector is 9000 wide and starts 4500 before its direction: 4499 is still
// up, 4500 already right. 31500 and above wraps round to up, through 36000 inclusive; anything
// larger counts as centred.
TEST(DirectInputDevice, HatDirections)
{
    FakeInputBackend backend;
    OpenedController pad(backend, kGamepadType);
    // Elements of hat 1: up, down, left, right.
    struct Case
    {
        uint32_t reading;
        int lit; // -1 none
    } cases[] = {{0, 0},     {4499, 0},  {4500, 3},  {9000, 3},   {13500, 1},  {18000, 1},       {22500, 2},
                 {27000, 2}, {31500, 0}, {36000, 0}, {36001, -1}, {65535, -1}, {0xFFFFFFFFu, -1}};
    for (const Case& c : cases)
    {
        JoystickState s = pad.Centred();
        s.hats[1] = c.reading;
        pad.Poll(s);
        // Hat 1 starts at element 8 + 1 x 4 = 12. All four directions are compared, so a diagonal
        // that lit two of them would fail.
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(pad.Value(12 + d), d == c.lit ? 1.0f : 0.0f) << c.reading << " direction " << d;
        for (uint32_t other : {8u, 16u, 20u})
            EXPECT_EQ(pad.Value(other), 0.0f);
    }
}

// Walks one wheel through the poll outcomes in sequence; each step starts from the values the step
// before left behind, so the blocks cannot be reordered freely.
TEST(DirectInputDevice, LostDeviceReacquiresOrRests)
{
    FakeInputBackend backend;
    OpenedController wheel(backend, kWheelType, 1);
    JoystickState s = wheel.Centred();
    s.x = 65535;
    // A rest of 0.25 differs from both the centre and the 1.0 being polled, which makes a rested
    // axis recognisable.
    for (InputElement* e : {wheel.device->GetElement(0)})
        e->rest = 0.25f;

    // Input lost once: acquired again, effects restarted, and this frame is still read.
    wheel.fake->pollResults = {PollResult::InputLost, PollResult::Ok};
    wheel.Poll(s);
    EXPECT_EQ(wheel.fake->acquires, 1u);
    ASSERT_EQ(wheel.fake->effects.size(), 2u);
    for (const auto& effect : wheel.fake->effects)
        EXPECT_EQ(effect->starts, 1u);
    EXPECT_FLOAT_EQ(wheel.Value(0), 1.0f);

    // Still failing after acquiring: everything rests.
    wheel.fake->pollResults = {PollResult::NotAcquired, PollResult::NotAcquired};
    wheel.Poll(s);
    EXPECT_FLOAT_EQ(wheel.Value(0), 0.25f);
    EXPECT_FLOAT_EQ(wheel.device->GetElement(0)->previous, 1.0f);

    // Another failure is not retried.
    wheel.fake->pollResults = {PollResult::Failed};
    // The count is taken beforehand because earlier steps have already acquired; only the
    // difference matters.
    const uint32_t acquires = wheel.fake->acquires;
    wheel.Poll(s);
    EXPECT_EQ(wheel.fake->acquires, acquires);
    EXPECT_FLOAT_EQ(wheel.Value(0), 0.25f);

    // A state that cannot be read changes nothing at all.
    wheel.Poll(s);
    wheel.fake->stateFails = true;
    JoystickState other = s;
    other.x = 0;
    wheel.Poll(other);
    EXPECT_FLOAT_EQ(wheel.Value(0), 1.0f);
    EXPECT_FLOAT_EQ(wheel.device->GetElement(0)->previous, 0.25f);
}

// The rest position is taken from the 200th successful poll. 49151 reads as (49151 - 32767) /
// 32767, about 0.5.
TEST(DirectInputDevice, RestIsLearnedOnceSettled)
{
    FakeInputBackend backend;
    OpenedController wheel(backend, kWheelType);
    JoystickState s = wheel.Centred();
    s.x = 49151; // the wheel rests off centre
    // A failed poll does not count towards settling.
    wheel.fake->pollResults = {PollResult::Failed};
    wheel.Poll(s);
    // Starting at 1 gives 199 good polls. If the failed one counted, rest would already be learned
    // here.
    for (int i = 1; i < 200; ++i)
        wheel.Poll(s);
    EXPECT_FLOAT_EQ(wheel.device->GetElement(0)->rest, 0.0f) << "199 good polls";
    wheel.Poll(s);
    EXPECT_NEAR(wheel.device->GetElement(0)->rest, 0.5f, 1e-4f);
    // Learned once only.
    s.x = 65535;
    // 300 polls exceed the 200 needed to settle, so a device that learned again would now have a
    // rest of 1.
    for (int i = 0; i < 300; ++i)
        wheel.Poll(s);
    EXPECT_NEAR(wheel.device->GetElement(0)->rest, 0.5f, 1e-4f);
}

// Initialise picks the effects by device kind: a wheel gets a square wave and a spring, another
// controller one constant force, and a controller without actuators nothing. Magnitudes and gains
// use DirectInput's scale, where 10000 is full strength.
TEST(DirectInputDevice, EffectsMadeByKind)
{
    FakeInputBackend backend;
    OpenedController wheel(backend, kWheelType, 1);
    ASSERT_EQ(wheel.fake->effects.size(), 2u);
    const auto square = wheel.fake->Effect(EffectKind::SquareWave);
    const auto spring = wheel.fake->Effect(EffectKind::Spring);
    ASSERT_TRUE(square && spring);
    EXPECT_EQ(square->description.flags, kEffectCartesian | kEffectObjectOffsets);
    EXPECT_EQ(square->description.axisCount, 1u);
    EXPECT_EQ(square->description.directions[0], 0);
    EXPECT_EQ(square->description.duration, kInfiniteDuration);
    EXPECT_EQ(square->description.gain, 10000u);
    EXPECT_EQ(square->description.triggerButton, kNoTriggerButton);
    EXPECT_EQ(spring->description.directions[0], 1);
    EXPECT_EQ(spring->description.parameters.condition.positiveCoefficient, 10000);
    EXPECT_EQ(spring->description.parameters.condition.negativeSaturation, 10000);
    EXPECT_EQ(wheel.fake->gain, 10000u);

    FakeInputBackend other;
    // Three actuators are requested to reach the limit of two axes. The polar directions are in
    // hundredths of a degree, so 18000 is 180 degrees.
    OpenedController stick(other, kGamepadType, 3);
    ASSERT_EQ(stick.fake->effects.size(), 1u);
    const auto constant = stick.fake->Effect(EffectKind::ConstantForce);
    ASSERT_TRUE(constant);
    EXPECT_EQ(constant->description.flags, kEffectPolar | kEffectObjectOffsets);
    EXPECT_EQ(constant->description.axisCount, 2u) << "at most two axes";
    EXPECT_EQ(constant->description.directions[0], 18000);
    EXPECT_EQ(constant->description.directions[1], 18000);
    EXPECT_EQ(constant->description.parameters.constantMagnitude, 0);
    EXPECT_EQ(stick.fake->gain, 0u);

    FakeInputBackend none;
    OpenedController plain(none, kWheelType, 0); // no actuators: no effects
    EXPECT_TRUE(plain.fake->effects.empty());
}

// Follows the numbers from a feedback record into the spring and square wave parameters, over
// three SetOutput calls on one wheel. Fields not reassigned carry over: the width of 0.25 set at
// the start still applies in the later calls.
TEST(DirectInputDevice, OutputFormulas)
{
    FakeInputBackend backend;
    OpenedController wheel(backend, kWheelType, 1);
    const auto square = wheel.fake->Effect(EffectKind::SquareWave);
    const auto spring = wheel.fake->Effect(EffectKind::Spring);

    ForceFeedbackRecord out = {};
    out.strengthA = 0.5f;     // vibration
    out.carFeedback0 = 0.2f;  // spring strength
    out.carFeedback1 = 0.3f;  // centre
    out.carFeedback2 = 0.25f; // width
    out.carFeedback3 = -1.0f; // direction
    wheel.device->SetOutput(out);

    // c = 0.25 x -1 + 0.3 = 0.05; s = max(0.14, 0.25) = 0.25.
    EXPECT_EQ(spring->parameters.condition.offset, 1000);
    EXPECT_EQ(spring->parameters.condition.positiveCoefficient, 7500);
    EXPECT_EQ(spring->parameters.condition.negativeCoefficient, 7500);
    EXPECT_EQ(spring->parameters.condition.positiveSaturation, 2014); // round(2013.75)
    EXPECT_EQ(spring->parameters.condition.negativeSaturation, 2014);
    EXPECT_EQ(spring->parameters.condition.deadBand, 0);
    EXPECT_EQ(spring->starts, 1u);

    // a is about 0.379, giving a magnitude of 1894 and a period of 96580: stronger vibration is
    // also faster. These two are truncated, unlike the rounded saturation.
    const float a = std::pow(0.5f, 1.4f);
    EXPECT_EQ(square->parameters.periodic.magnitude, int32_t(a * 5000.0f));
    EXPECT_EQ(square->parameters.periodic.period, int32_t(125000.0f - 75000.0f * a));
    EXPECT_EQ(square->starts, 1u) << "not playing: started";

    // Playing now: only the parameters change. A strong spring clamps offset and coefficients.
    out.strengthA = -1.0f;
    out.carFeedback0 = 1.0f;
    out.carFeedback1 = 0.9f;
    out.carFeedback3 = 1.0f;
    wheel.device->SetOutput(out);
    EXPECT_EQ(square->starts, 1u);
    EXPECT_EQ(square->parameters.periodic.magnitude, -5000);
    EXPECT_EQ(square->parameters.periodic.period, 200000);
    EXPECT_EQ(spring->parameters.condition.offset, 10000);
    EXPECT_EQ(spring->parameters.condition.positiveCoefficient, 10000);
    EXPECT_EQ(spring->parameters.condition.positiveSaturation, 5639); // round(8055 x 0.7)

    // A status that cannot be read: parameters only.
    square->playing = false;
    square->statusFails = true;
    wheel.device->SetOutput(out);
    EXPECT_EQ(square->starts, 1u);
    EXPECT_EQ(square->parameterChanges, 3u);

    // Absent effects ignore output.
    FakeInputBackend failing;
    auto fake = failing.AddController(Guid(1), Guid(2), kWheelType, u"Wheel", 1);
    // Set before Initialise, because that is where the effects are created. SetOutput must then
    // cope with having neither of them.
    fake->effectsFail = true;
    DirectInputDevice bare(fake->record, failing.CreateDevice(Guid(1)));
    bare.Initialise();
    bare.SetOutput(out);
    EXPECT_TRUE(fake->effects.empty());
}

// Pads and keyboards rest their elements while the game window is inactive, although no window is
// passed to them. The fixture therefore activates one before each test, and a test can deactivate
// it to see the resting behaviour.
class DeviceWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { window.SetActive(true); }
    GameWindow window;
    FakeInputBackend backend;
};

TEST_F(DeviceWindowTest, PadSticksTriggersButtons)
{
    XInputDevice pad(backend, Guid(1), Guid(2), 2, 1);
    FakePad& fake = backend.Pad(2);
    fake.connected = true;
    // 6000 / 32768 is about 0.18, below the zone. The trigger value 25 / 255, about 0.098, is
    // likewise small enough to read 0.
    fake.gamepad.thumbLX = 6000;   // inside the 0.2 zone
    fake.gamepad.thumbLY = -32768; // full left
    fake.gamepad.thumbRX = 32767;
    fake.gamepad.thumbRY = 16384; // (0.5 - 0.2) / 0.8
    fake.gamepad.leftTrigger = 25;
    fake.gamepad.rightTrigger = 255;
    fake.gamepad.buttons = kPadA | kPadDpadLeft | kPadStart | kPadRightShoulder | kPadLeftThumb;
    pad.Poll();
    auto v = [&](uint32_t e) { return pad.GetElement(e)->current; };
    EXPECT_FLOAT_EQ(v(0), 0.0f);
    EXPECT_FLOAT_EQ(v(1), -1.0f);
    // Sticks are divided by 32768, so -32768 is exactly -1 but 32767 falls a hair short of 1;
    // hence the wider tolerance here than for 16384, which is exactly 0.5.
    EXPECT_NEAR(v(2), 1.0f, 1e-4f);
    EXPECT_NEAR(v(3), 0.375f, 1e-6f);
    EXPECT_FLOAT_EQ(v(10), 0.0f);
    EXPECT_FLOAT_EQ(v(11), 1.0f);
    const uint32_t lit[] = {4, 8, 13, 15, 16};
    for (uint32_t e = 4; e < 20; ++e)
    {
        const bool on = std::find(std::begin(lit), std::end(lit), e) != std::end(lit);
        // Elements 10 and 11 are the triggers, which sit in the middle of the button numbers and
        // are checked above.
        if (e != 10 && e != 11)
        {
            EXPECT_EQ(v(e), on ? 1.0f : 0.0f) << e;
        }
    }

    // A failed state read keeps the values; an inactive game rests them.
    fake.connected = false;
    pad.Poll();
    EXPECT_FLOAT_EQ(v(1), -1.0f);
    // Connected again, so that the zeros below can only come from the inactive window and not from
    // a failed read.
    fake.connected = true;
    window.SetActive(false);
    pad.Poll();
    for (uint32_t e = 0; e < 20; ++e)
        EXPECT_EQ(v(e), 0.0f) << e;
}

// Pins both halves of the mapping: the constants must equal the literal bits, and each bit must
// light its element and no other button. With one bit set at a time, a swapped or shared element
// shows up at once.
TEST_F(DeviceWindowTest, EachPadButtonBitLightsItsOwnElement)
{
    // The system's button bits and the element each one is saved under in configurations.
    struct Case
    {
        uint16_t bit;
        uint16_t stored; // the header's name for it
        uint32_t element;
    } cases[] = {
        {0x0001, kPadDpadUp, 6},        {0x0002, kPadDpadDown, 7},     {0x0004, kPadDpadLeft, 8},
        {0x0008, kPadDpadRight, 9},     {0x0010, kPadStart, 15},       {0x0020, kPadBack, 14},
        {0x0040, kPadLeftThumb, 4},     {0x0080, kPadRightThumb, 5},   {0x0100, kPadLeftShoulder, 12},
        {0x0200, kPadRightShoulder, 13}, {0x1000, kPadA, 16},          {0x2000, kPadB, 17},
        {0x4000, kPadX, 18},            {0x8000, kPadY, 19},
    };
    EXPECT_EQ(kPadUserCount, 4u);
    XInputDevice pad(backend, Guid(1), Guid(2), 0, 1);
    FakePad& fake = backend.Pad(0);
    fake.connected = true;
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.stored, c.bit) << "element " << c.element;
        fake.gamepad.buttons = c.bit;
        pad.Poll();
        for (uint32_t e = 4; e < 20; ++e)
        {
            if (e != 10 && e != 11)
            {
                EXPECT_EQ(pad.GetElement(e)->current, e == c.element ? 1.0f : 0.0f)
                    << "bit " << std::hex << c.bit << std::dec << ", element " << e;
            }
        }
    }
}

TEST_F(DeviceWindowTest, PadMotors)
{
    XInputDevice pad(backend, Guid(1), Guid(2), 1, 1);
    backend.Pad(1).connected = true;
    // A left strength of 0.25 arrives as 0.125 of full, truncated to 8191, while the right 0.5
    // stays 0.5, or 32767. Limiting has to come before the conversion to 16 bits, and NaN needs
    // handling of its own because it has no integer value.
    struct Case
    {
        float left, right;
        uint16_t leftMotor, rightMotor;
    } cases[] = {{0.0f, 0.0f, 0, 0},
                 {1.0f, 1.0f, 65535, 65535},
                 {0.25f, 0.5f, uint16_t(0.125f * 65535.0f), uint16_t(0.5f * 65535.0f)},
                 // Outside 0..1 the motors stop at their ends instead of wrapping.
                 {1.5f, 2.0f, 65535, 65535},
                 {-0.5f, -1.0f, 0, 0},
                 {NAN, NAN, 0, 0}};
    for (const Case& c : cases)
    {
        ForceFeedbackRecord out = {};
        out.strengthB = c.left;
        out.strengthC = c.right;
        pad.SetOutput(out);
        EXPECT_EQ(backend.Pad(1).vibration.leftMotor, c.leftMotor) << c.left;
        EXPECT_EQ(backend.Pad(1).vibration.rightMotor, c.rightMotor) << c.right;
    }
    // An unplugged pad takes no vibration.
    backend.Pad(1).connected = false;
    // This part calls the backend directly. It relies on the last row above having left the motor
    // at 0, so the refused 7 would be noticed. kPadUserCount is the first index past the valid
    // pads 0 to 3.
    const uint32_t sends = backend.Pad(1).vibrationSends;
    XInputVibration v = {};
    v.leftMotor = 7;
    EXPECT_FALSE(backend.PadSetVibration(1, v));
    EXPECT_EQ(backend.Pad(1).vibrationSends, sends);
    EXPECT_EQ(backend.Pad(1).vibration.leftMotor, 0u);
    EXPECT_FALSE(backend.PadSetVibration(kPadUserCount, v));
}

// Messages are only queued as they arrive; Poll publishes them as this frame's list, replacing the
// previous one. In lParam the low 16 bits hold the repeat count and bit 30 says whether the key
// was already down.
TEST_F(DeviceWindowTest, KeyboardTextEvents)
{
    KeyboardDevice keyboard(backend);
    // Repeat count 3, key already down.
    const intptr_t lParam = intptr_t(3 | (1u << 30));
    // The value has a bit above the low 16, which must be dropped: the event carries 0x41.
    keyboard.OnWindowMessage(WM_CHAR, 0x10041, lParam);
    keyboard.OnWindowMessage(platform::WM_KEYDOWN, 0x08, 1);
    keyboard.OnWindowMessage(platform::WM_KEYDOWN, 0x41, 1); // not an editing key
    keyboard.OnWindowMessage(platform::WM_SYSKEYDOWN, 0x08, 1);
    EXPECT_EQ(keyboard.GetTextEventCount(), 0u) << "published at the poll";
    keyboard.Poll();
    ASSERT_EQ(keyboard.GetTextEventCount(), 2u);
    const TextInputEvent* typed = keyboard.GetTextEvent(0);
    EXPECT_EQ(typed->kind, uint32_t(TextInputCharacter));
    EXPECT_EQ(typed->character, 0x41);
    EXPECT_EQ(typed->repeatCount, 3u);
    EXPECT_EQ(typed->keyWasDown, 1);
    EXPECT_EQ(keyboard.GetTextEvent(1)->kind, uint32_t(TextInputBackspace));
    EXPECT_EQ(keyboard.GetTextEvent(1)->character, 0);
    EXPECT_EQ(keyboard.GetTextEvent(2), nullptr);

    const struct
    {
        uintptr_t vk;
        TextInputKind kind;
    } editing[] = {{0x08, TextInputBackspace}, {0x2E, TextInputDelete}, {0x24, TextInputHome},
                   {0x23, TextInputEnd},       {0x21, TextInputPageUp}, {0x22, TextInputPageDown},
                   {0x25, TextInputLeft},      {0x27, TextInputRight},  {0x28, TextInputDown},
                   {0x26, TextInputUp},        {0x0D, TextInputEnter},  {0x1B, TextInputEscape}};
    for (const auto& e : editing)
        keyboard.OnWindowMessage(platform::WM_KEYDOWN, e.vk, 0);
    keyboard.Poll();
    ASSERT_EQ(keyboard.GetTextEventCount(), 12u);
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(keyboard.GetTextEvent(i)->kind, uint32_t(editing[i].kind)) << i;

    // Thirty-two characters in one frame deliver the first 31.
    for (uint32_t i = 0; i < 32; ++i)
        keyboard.OnWindowMessage(WM_CHAR, 'a' + i, 1);
    keyboard.Poll();
    ASSERT_EQ(keyboard.GetTextEventCount(), 31u);
    EXPECT_EQ(keyboard.GetTextEvent(30)->character, 'a' + 30);
    // The 32nd character was dropped, not held back for the next frame, so this poll publishes an
    // empty list.
    keyboard.Poll();
    EXPECT_EQ(keyboard.GetTextEventCount(), 0u);
}

TEST_F(DeviceWindowTest, KeyboardKeysAndModifiers)
{
    KeyboardDevice keyboard(backend);
    backend.SetKey('W', true);
    backend.SetKey(7, true); // a mouse button code: never read
    backend.SetKey(255, true);
    keyboard.Poll();
    EXPECT_EQ(keyboard.GetElement('W')->current, 1.0f);
    EXPECT_EQ(keyboard.GetElement(255)->current, 1.0f);
    EXPECT_EQ(keyboard.GetElement(7)->current, 0.0f);

    // AltGr: generic Control and Alt down, Right Alt down, no Control key.
    backend.SetKey(17, true);
    backend.SetKey(18, true);
    backend.SetKey(165, true);
    // More than one frame is needed: a Control value set and then cleared within a poll could
    // leave a 1 in previous, which would look like a release.
    for (int frame = 0; frame < 3; ++frame)
    {
        keyboard.Poll();
        const InputElement* control = keyboard.GetElement(17);
        EXPECT_EQ(control->current, 0.0f) << frame;
        EXPECT_EQ(control->previous, 0.0f) << "no release is reported, frame " << frame;
        EXPECT_EQ(keyboard.GetElement(18)->current, 1.0f) << "Alt is backed by Right Alt";
    }
    // With Left Control down the generic key counts.
    backend.SetKey(162, true);
    keyboard.Poll();
    EXPECT_EQ(keyboard.GetElement(17)->current, 1.0f);
    // Shift without either Shift key rests too.
    backend.SetKey(16, true);
    keyboard.Poll();
    EXPECT_EQ(keyboard.GetElement(16)->current, 0.0f);

    // Another application in front: keys rest, the queue and the published list empty, and the
    // characters typed meanwhile never arrive.
    keyboard.OnWindowMessage(WM_CHAR, 'x', 1);
    keyboard.Poll();
    ASSERT_EQ(keyboard.GetTextEventCount(), 1u);
    // 'y' is queued but not yet published when the window goes inactive, while 'z' arrives during
    // the inactivity. Both must be gone afterwards. W was never released in the backend, so it
    // reads 1 again as soon as the window is active.
    keyboard.OnWindowMessage(WM_CHAR, 'y', 1);
    window.SetActive(false);
    keyboard.Poll();
    EXPECT_EQ(keyboard.GetTextEventCount(), 0u);
    EXPECT_EQ(keyboard.GetQueuedEventCount(), 0u);
    EXPECT_EQ(keyboard.GetElement('W')->current, 0.0f);
    keyboard.OnWindowMessage(WM_CHAR, 'z', 1);
    keyboard.Poll();
    window.SetActive(true);
    keyboard.Poll();
    EXPECT_EQ(keyboard.GetTextEventCount(), 0u);
    EXPECT_EQ(keyboard.GetElement('W')->current, 1.0f);
}
