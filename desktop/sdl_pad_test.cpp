/*
 * Drives the SDL input backend and the device manager together, with SDL virtual joysticks in
 * place of hardware. A test attaches a joystick, runs Pass until the manager has enumerated it,
 * changes axes, buttons or hats, and runs Frame before it reads the result from the backend or
 * from a device's elements. SdlHapticTest adds a fake haptic call table that records what the
 * backend asks of a wheel; the table has to be in place before the manager starts and stay until
 * it has shut down. ScriptedPad is tested both through the backend and by its trigger arithmetic
 * alone.
 */
#include "desktop/sdl_input_backend.h"
#include "desktop/evdev_fake_node.h"

#include "app/input/direct_input_device.h"
#include "app/input/force_feedback_record.h"
#include "app/input/input_device_manager.h"
#include "app/input/input_test_support.h"
#include "app/input/xinput_device.h"
#include "desktop/desktop_test_support.h"
#include "desktop/scripted_pad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace desktop_test;

namespace
{
// The start values are neither zero nor full strength, so a callback that never ran cannot pass
// for a stop or for a full request.
struct Rumble
{
    uint16_t low = 0xABCD;
    uint16_t high = 0xABCD;
    uint32_t calls = 0;
};

// SDL hands back the descriptor's userdata as the first argument, which is how one function serves
// several pads. The 0 is SDL's success value.
int SDLCALL RecordRumble(void* user, Uint16 low, Uint16 high)
{
    auto* rumble = static_cast<Rumble*>(user);
    rumble->low = low;
    rumble->high = high;
    ++rumble->calls;
    return 0;
}

// A list shorter than eight bytes leaves the rest of data4 zero, and an empty one leaves it all
// zero; more than eight would write past the array.
DeviceGuid MakeGuid(uint32_t a, uint16_t b, uint16_t c, std::initializer_list<uint8_t> rest)
{
    DeviceGuid g = {a, b, c, {}};
    std::copy(rest.begin(), rest.end(), g.data4);
    return g;
}

// Comparing bytes is exact as long as the record has no padding between its fields.
bool SameGuid(const DeviceGuid& a, const DeviceGuid& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Runs the manager on the real backend with a focused window and a checking allocator. Joysticks
// made through Attach are remembered and detached in TearDown, so one test's devices do not reach
// the next.
class SdlDeviceTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        game = MakeWindow();
        Focus(true);
        // Four device slots. The keyboard takes slot 0, so three more devices fit, and
        // PadsComeAndGoByUser counts on that.
        ASSERT_TRUE(manager.Start(4, &allocator, game, &desktop::GetSdlInputBackend()));
    }
    void TearDown() override
    {
        // The manager has to give everything back before the allocator's live count is checked.
        manager.Shutdown();
        EXPECT_EQ(allocator.Live(), 0u);
        // Detach must not forget the id here: erasing from attached would invalidate this loop's
        // iterator.
        for (SDL_JoystickID id : attached)
            Detach(id, false);
        DesktopTest::TearDown();
    }

    // One frame: the pump, then the manager's update. A pass that ends is published for that one
    // frame only, so it is noted here: on a busy machine it can end within a frame of its own.
    void Frame()
    {
        // The pump comes first because it opens joysticks that were just attached; the update then
        // works with what the pump brought in.
        PlatformWindow::PumpMessages();
        manager.Update();
        if (manager.IsEnumerationFinished())
            passEnded = true;
    }
    // Frames until an enumeration pass has ended since the last one waited for.
    bool Pass()
    {
        // The bound turns a pass that never ends into a failed assertion instead of a hang. With a
        // sleep of 1 ms a frame it allows at least some 20 seconds.
        for (int frame = 0; frame < 20000; ++frame)
        {
            Frame();
            // The flag may stem from a Frame the test ran itself; then this returns after a single
            // frame. Clearing it makes the next call wait for a new pass.
            if (passEnded)
            {
                passEnded = false;
                return true;
            }
            platform::SleepMs(1);
        }
        return false;
    }

    // Plugs in a virtual joystick and returns its instance id. The joystick is not open yet: Stick
    // finds it only after a Frame has pumped its added event, so the setters below must wait for
    // that.
    SDL_JoystickID Attach(SDL_JoystickType type, uint16_t vendor, uint16_t product, Rumble* rumble = nullptr)
    {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        // SDL checks the descriptor's version before it reads the rest, so the field has to be set
        // after the zeroing.
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = uint16_t(type);
        d.vendor_id = vendor;
        d.product_id = product;
        if (type == SDL_JOYSTICK_TYPE_GAMECONTROLLER)
        {
            // Every axis and button of a controller, in SDL's own order.
            d.naxes = SDL_CONTROLLER_AXIS_MAX;
            d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
            // One bit for each of SDL's six controller axes: (1 << 6) - 1 is 0x3F.
            d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
            d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
            d.name = "Test Pad";
        }
        else
        {
            d.naxes = 3;
            d.nbuttons = 12;
            d.nhats = 1;
            d.name = "Test Wheel";
        }
        d.userdata = rumble;
        // A pad without a Rumble record gets no callback and so offers SDL no motors.
        d.Rumble = rumble != nullptr ? &RecordRumble : nullptr;
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        // Device indexes shift as joysticks come and go, while the instance id stays with this
        // one, so the id is what gets remembered.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        attached.push_back(id);
        return id;
    }
    void Detach(SDL_JoystickID id, bool forget = true)
    {
        // SDL detaches by index, so the id is looked up anew each time. An id that is already gone
        // matches nothing and the call does no harm.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
        {
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
            {
                EXPECT_EQ(SDL_JoystickDetachVirtual(i), 0) << SDL_GetError();
            }
        }
        if (forget)
            std::erase(attached, id);
    }
    // The opened joystick, to move its axes.
    static SDL_Joystick* Stick(SDL_JoystickID id) { return SDL_JoystickFromInstanceID(id); }
    // The setters only store a value; it takes effect when SDL next updates its joysticks, which
    // is why the tests run a Frame before reading. A failed ASSERT leaves this helper, not the
    // calling test.
    static void SetAxis(SDL_JoystickID id, int axis, int16_t value)
    {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(Stick(id), axis, value), 0) << SDL_GetError();
    }
    static void SetButton(SDL_JoystickID id, int button, bool down)
    {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(Stick(id), button, down ? 1 : 0), 0) << SDL_GetError();
    }
    static void SetHat(SDL_JoystickID id, uint8_t hat)
    {
        ASSERT_EQ(SDL_JoystickSetVirtualHat(Stick(id), 0, hat), 0) << SDL_GetError();
    }

    // Collects the connected devices of one kind, in the manager's order. The pointers belong to
    // the manager and may be stale once a later pass has dropped a device, so tests fetch them
    // again after a Pass.
    std::vector<InputDevice*> Devices(InputDeviceKind kind)
    {
        std::vector<InputDevice*> found;
        // A null from GetConnectedDevice marks the end of the list and ends the loop.
        for (uint32_t n = 0; InputDevice* d = manager.GetConnectedDevice(n); ++n)
        {
            if (d->GetKind() == kind)
                found.push_back(d);
        }
        return found;
    }

    platform::WindowHandle game = nullptr;
    input_test::CheckingAllocator allocator;
    InputDeviceManager manager;
    std::vector<SDL_JoystickID> attached;
    // Set by Frame and cleared by Pass, so a pass that ended in between is not lost.
    bool passEnded = false;
};

// The fixed instance identifiers of the pad users.
const DeviceGuid kUser0 = MakeGuid(0xAC975B2E, 0xBC09, 0x49B1, {0x9C, 0x58, 0x7D, 0x56, 0xF5, 0x36, 0x3A, 0x78});
const DeviceGuid kUser1 = MakeGuid(0x315FFDC5, 0x07E0, 0x4A48, {0xB5, 0xB3, 0xE8, 0x48, 0x56, 0x17, 0x33, 0xF4});
const DeviceGuid kUser2 = MakeGuid(0x6A010184, 0x160C, 0x42D2, {0x96, 0x25, 0xB4, 0x98, 0x0C, 0x01, 0x27, 0x63});
const DeviceGuid kUser3 = MakeGuid(0x01967E99, 0x8172, 0x491F, {0x8C, 0xD3, 0xAC, 0xBE, 0xBD, 0x85, 0x87, 0x43});
// A pad reports this product whatever its vendor and product numbers are; a wheel's product id is
// built from its own numbers.
const DeviceGuid kGamepadProduct =
    MakeGuid(0xC09E25E5, 0xB740, 0x495D, {0xBA, 0x04, 0xC8, 0x2B, 0xD4, 0xA7, 0x87, 0x53});
} // namespace

// Checks one pad at three levels: the backend's raw state, the manager's elements after the dead
// zones, and the capability record. It also checks that a user without a pad answers false.
TEST_F(SdlDeviceTest, APadTakesTheFirstUserAndReadsThroughTheDeadZones)
{
    const SDL_JoystickID pad = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x045E, 0x028E);
    ASSERT_TRUE(Pass());
    const auto pads = Devices(InputDeviceXInput);
    ASSERT_EQ(pads.size(), 1u);
    EXPECT_TRUE(SameGuid(pads[0]->GetInstanceId(), kUser0));
    EXPECT_TRUE(SameGuid(pads[0]->GetProductId(), kGamepadProduct));
    EXPECT_TRUE(Devices(InputDeviceDirectInput).empty()) << "a pad is no DirectInput-kind device";

    // Inside the dead zones: a stick at 6000 and a trigger byte of 25 (SDL's 3212 of 32767).
    SetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 6000);
    // The raw axis runs from -32768, so this is 6426 steps of 65535. SDL scales that to 3212 of
    // 32767, about 25 of 255.
    SetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -26342);
    // Outside: the other stick and trigger fully over, the left stick's Y pushed up.
    SetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    // Up is negative for SDL and positive for the pad state. Negating -32768 would not fit in 16
    // bits, so 32767 is expected below.
    SetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    SetButton(pad, SDL_CONTROLLER_BUTTON_X, true);
    SetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    input::XInputState state = {};
    Frame();
    ASSERT_TRUE(desktop::GetSdlInputBackend().PadGetState(0, state));
    // The backend's state comes before any dead zone: the trigger still reads 25 and the stick
    // 6000 here, while their elements further down read 0.
    EXPECT_EQ(state.gamepad.rightTrigger, 25);
    EXPECT_EQ(state.gamepad.leftTrigger, 255);
    EXPECT_EQ(state.gamepad.thumbLX, 6000);
    EXPECT_EQ(state.gamepad.thumbLY, 32767);
    EXPECT_EQ(state.gamepad.buttons, input::kPadX | input::kPadDpadLeft);

    Frame();
    const InputDevice* d = pads[0];
    EXPECT_FLOAT_EQ(d->GetElement(0)->current, 0.0f) << "left stick X at 6000";
    // Positive travel ends at 32767, one short of the 32768 that gives exactly -1 on the other
    // side, so full up stays a little below 1. The tolerance is tight enough to tell this value
    // from 1.
    EXPECT_NEAR(d->GetElement(1)->current, 0.99996f, 1e-5f) << "left stick up";
    EXPECT_FLOAT_EQ(d->GetElement(2)->current, -1.0f) << "right stick X full left";
    EXPECT_FLOAT_EQ(d->GetElement(10)->current, 1.0f) << "left trigger";
    EXPECT_FLOAT_EQ(d->GetElement(11)->current, 0.0f) << "right trigger at 25";
    EXPECT_FLOAT_EQ(d->GetElement(8)->current, 1.0f) << "d-pad left";
    EXPECT_FLOAT_EQ(d->GetElement(18)->current, 1.0f) << "X";
    EXPECT_FLOAT_EQ(d->GetElement(16)->current, 0.0f) << "A";

    // The whole record: a game pad with every button but the two unused bits, full-range triggers,
    // sticks to 10 bits and both motors to 16.
    input::XInputCapabilities caps;
    // A pattern in place of zeros shows up any field the backend fails to write, such as flags,
    // which is expected to be 0.
    std::memset(&caps, 0x5A, sizeof caps);
    ASSERT_TRUE(desktop::GetSdlInputBackend().PadGetCapabilities(0, 0, caps));
    EXPECT_EQ(caps.type, 1);
    EXPECT_EQ(caps.subType, 1);
    EXPECT_EQ(caps.flags, 0);
    EXPECT_EQ(caps.gamepad.buttons, 0xF3FF);
    EXPECT_EQ(caps.gamepad.leftTrigger, 0xFF);
    EXPECT_EQ(caps.gamepad.rightTrigger, 0xFF);
    // As a 16-bit word -64 is 0xFFC0: the upper ten bits set and the lower six clear.
    EXPECT_EQ(caps.gamepad.thumbLX, -64);
    EXPECT_EQ(caps.gamepad.thumbLY, -64);
    EXPECT_EQ(caps.gamepad.thumbRX, -64);
    EXPECT_EQ(caps.gamepad.thumbRY, -64);
    EXPECT_EQ(caps.vibration.leftMotor, 0xFFFF);
    EXPECT_EQ(caps.vibration.rightMotor, 0xFFFF);
    EXPECT_FALSE(desktop::GetSdlInputBackend().PadGetCapabilities(1, 0, caps));
    EXPECT_FALSE(desktop::GetSdlInputBackend().PadGetState(1, state));
}

// Follows a force feedback record to the motor callback: strengthB arrives as the low motor's
// speed and strengthC as the high one's.
TEST_F(SdlDeviceTest, TheMotorsGetWhatTheOutputAsks)
{
    Rumble rumble;
    Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x045E, 0x028E, &rumble);
    ASSERT_TRUE(Pass());
    const auto pads = Devices(InputDeviceXInput);
    ASSERT_EQ(pads.size(), 1u);

    ForceFeedbackRecord record = {};
    record.strengthB = 0.5f;
    record.strengthC = 1.0f;
    pads[0]->SetOutput(record);
    // The curve is not linear: 65535 x 0.5^1.5 is 23170, so half strength drives the motor at
    // about 35 percent. Strength 1 stays at 65535.
    EXPECT_EQ(rumble.low, 23170);
    EXPECT_EQ(rumble.high, 65535);
    // SDL keeps an unchanged rumble going without calling the motors again; a change reaches them.
    record.strengthB = 1.0f;
    pads[0]->SetOutput(record);
    EXPECT_EQ(rumble.low, 65535);
    EXPECT_EQ(rumble.high, 65535);

    // A zeroed record has to stop both motors, not leave them at their last speed.
    pads[0]->SetOutput(ForceFeedbackRecord{});
    EXPECT_EQ(rumble.low, 0);
    EXPECT_EQ(rumble.high, 0);
}

// Separates two limits: the backend has four users, while the manager has three slots left beside
// the keyboard. Pads beyond the fourth wait for a user, and a user may have a pad without having a
// device slot.
TEST_F(SdlDeviceTest, PadsComeAndGoByUser)
{
    testing::internal::CaptureStderr();
    const SDL_JoystickID first = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x045E, 0x028E);
    const SDL_JoystickID second = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x045E, 0x028E);
    // The result is kept and asserted after the capture has ended. Returning from the test in
    // between would leave stderr captured, and a later CaptureStderr would fail.
    const bool passed = Pass();
    const std::string plugged = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(passed);
    ASSERT_EQ(Devices(InputDeviceXInput).size(), 2u);
    EXPECT_EQ(manager.FindDevice(kUser0), 1) << "the keyboard holds slot 0";
    EXPECT_EQ(manager.FindDevice(kUser1), 2) << "the second controller takes user 1";
    // Each plug-in is told with the pad's user and the device slot the manager gave it.
    for (const char* line : {"input: pad \"Test Pad\" plugged in as user 0\n", "input: pad \"Test Pad\" plugged in as user 1\n",
                             "input: pad user 0 in device slot 1\n", "input: pad user 1 in device slot 2\n"})
        EXPECT_NE(plugged.find(line), std::string::npos) << line << "in:\n" << plugged;

    // The second pad must not move down to user 0 when the first one goes.
    Detach(first);
    ASSERT_TRUE(Pass());
    EXPECT_LT(manager.FindDevice(kUser0), 0) << "gone at the next pass";
    EXPECT_GE(manager.FindDevice(kUser1), 0) << "the other keeps its user";

    // Users 0, 2, 3 and 4 more: the fifth pad waits until a user frees.
    testing::internal::CaptureStderr();
    // User 0 is free and user 1 is taken, so this pad gets user 0, the next two get 2 and 3, and
    // the fifth finds none.
    const SDL_JoystickID third = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x045E, 0x028E);
    Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x045E, 0x028E);
    Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x045E, 0x028E);
    const SDL_JoystickID fifth = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x045E, 0x028E);
    Frame(); // opened as its added event is pumped
    // The held Start button marks the fifth pad, so the state of a user shows whether this pad has
    // been given to it.
    SetButton(fifth, SDL_CONTROLLER_BUTTON_START, true);
    const bool full = Pass();
    const std::string crowded = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(full);
    // User 0 again takes the slot the first pad left, user 2 the last one.
    EXPECT_NE(crowded.find("input: pad user 0 in device slot 1\n"), std::string::npos) << crowded;
    EXPECT_NE(crowded.find("input: pad user 2 in device slot 3\n"), std::string::npos) << crowded;
    EXPECT_EQ(crowded.find("input: pad user 3 in device slot"), std::string::npos) << "user 3 found no slot";
    input::XInputState state = {};
    // All four users answer at the backend, user 3 included, although the manager had no slot for
    // that one.
    for (uint32_t user = 0; user < 4; ++user)
    {
        ASSERT_TRUE(desktop::GetSdlInputBackend().PadGetState(user, state)) << user;
        EXPECT_EQ(state.gamepad.buttons, 0) << "the fifth is on no user yet";
    }
    // The keyboard and three pads fill the manager's four slots.
    EXPECT_EQ(Devices(InputDeviceXInput).size(), 3u);
    EXPECT_GE(manager.FindDevice(kUser2), 0);
    EXPECT_LT(manager.FindDevice(kUser3), 0) << "no slot left for user 3";

    Detach(second);
    // One frame is enough: the backend hands on the freed user during the pump, without waiting
    // for an enumeration pass.
    Frame();
    ASSERT_TRUE(desktop::GetSdlInputBackend().PadGetState(1, state));
    EXPECT_EQ(state.gamepad.buttons, input::kPadStart) << "the waiting pad takes the freed user";

    // User 0 frees too.
    const SDL_JoystickID sixth = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x045E, 0x028E);
    Frame();
    // Back marks the sixth pad as Start marked the fifth. The third pad holds user 0, so detaching
    // it frees that user for the one waiting.
    SetButton(sixth, SDL_CONTROLLER_BUTTON_BACK, true);
    Detach(third);
    Frame();
    ASSERT_TRUE(desktop::GetSdlInputBackend().PadGetState(0, state));
    EXPECT_EQ(state.gamepad.buttons, input::kPadBack) << "the waiting pad takes user 0";
}

// Follows a wheel from its identity through axes, buttons and hat to its removal. Its elements are
// found by position: axes from 0, the first hat at 8 to 11, buttons from 24.
TEST_F(SdlDeviceTest, AWheelIsADirectInputKindDevice)
{
    const SDL_JoystickID wheel = Attach(SDL_JOYSTICK_TYPE_WHEEL, 0x046D, 0xC29B);
    ASSERT_TRUE(Pass());
    ASSERT_TRUE(Devices(InputDeviceXInput).empty());
    const auto wheels = Devices(InputDeviceDirectInput);
    ASSERT_EQ(wheels.size(), 1u);
    auto* d = static_cast<DirectInputDevice*>(wheels[0]);
    EXPECT_EQ(d->GetElementCount(), 152u);
    EXPECT_TRUE(d->IsWheel());
    // The first field holds the product in its upper half and the vendor in its lower half: 0xC29B
    // and 0x046D give 0xC29B046D.
    EXPECT_TRUE(SameGuid(d->GetProductId(),
                         MakeGuid(0xC29B046D, 0, 0, {0x00, 0x00, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44})));
    EXPECT_EQ(d->GetActuatorCount(), 0u) << "no haptics";
    EXPECT_EQ(std::u16string(d->GetInstanceRecord().instanceName), u"Test Wheel");
    // The instance keeps SDL's GUID in its first eight bytes, field by field.
    const SDL_JoystickGUID sdl = SDL_JoystickGetGUID(SDL_JoystickFromInstanceID(wheel));
    const DeviceGuid& instance = d->GetInstanceId();
    uint32_t data1 = 0;
    uint16_t data2 = 0, data3 = 0;
    std::memcpy(&data1, sdl.data, 4);
    std::memcpy(&data2, sdl.data + 4, 2);
    std::memcpy(&data3, sdl.data + 6, 2);
    EXPECT_EQ(instance.data1, data1);
    EXPECT_EQ(instance.data2, data2);
    EXPECT_EQ(instance.data3, data3);

    // Raw values are moved up by 32768, so -1 becomes 32767. That is the middle of the range, and
    // the element reads exactly 0.
    SetAxis(wheel, 0, -1);       // 32767 of 65535
    SetAxis(wheel, 1, 32767);    // 65535
    SetAxis(wheel, 2, -32768);   // 0
    SetButton(wheel, 1, true);
    SetHat(wheel, SDL_HAT_RIGHT);
    Frame();
    EXPECT_FLOAT_EQ(d->GetElement(0)->current, 0.0f);
    EXPECT_FLOAT_EQ(d->GetElement(1)->current, 1.0f);
    EXPECT_FLOAT_EQ(d->GetElement(2)->current, -1.0f);
    EXPECT_FLOAT_EQ(d->GetElement(24 + 1)->current, 1.0f);
    EXPECT_FLOAT_EQ(d->GetElement(24)->current, 0.0f);
    for (uint32_t e = 8; e < 12; ++e)
        EXPECT_FLOAT_EQ(d->GetElement(e)->current, e == 11 ? 1.0f : 0.0f) << "hat 9000 lights right only";

    // Elements 8 to 11 are up, down, left and right, and a hat position lights at most one. A
    // diagonal goes to its clockwise neighbour: right-up lights right, right-down lights down,
    // left-down lights left and left-up lights up.
    struct HatCase
    {
        uint8_t hat;
        int32_t lit; // element of hat 0, -1 for none
    } cases[] = {{SDL_HAT_UP, 8},        {SDL_HAT_RIGHTUP, 11}, {SDL_HAT_RIGHTDOWN, 9}, {SDL_HAT_DOWN, 9},
                 {SDL_HAT_LEFTDOWN, 10}, {SDL_HAT_LEFT, 10},    {SDL_HAT_LEFTUP, 8},     {SDL_HAT_CENTERED, -1}};
    for (const HatCase& c : cases)
    {
        // The hat is not centred between cases, so each step also shows that the element lit
        // before goes dark.
        SetHat(wheel, c.hat);
        Frame();
        for (uint32_t e = 8; e < 12; ++e)
            EXPECT_FLOAT_EQ(d->GetElement(e)->current, int32_t(e) == c.lit ? 1.0f : 0.0f)
                << "hat " << int(c.hat) << " element " << e;
    }

    // No haptics: no effects, and the output changes nothing.
    ForceFeedbackRecord record = {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f, 1.0f, 0.0f, true};
    d->SetOutput(record);

    Detach(wheel);
    ASSERT_TRUE(Pass());
    EXPECT_TRUE(Devices(InputDeviceDirectInput).empty());
}

// Two wheels alike in type, vendor, product and name share a product id, yet need instance ids of
// their own for the manager to keep them apart.
TEST_F(SdlDeviceTest, TwoEqualWheelsAreTwoDevices)
{
    Attach(SDL_JOYSTICK_TYPE_WHEEL, 0x046D, 0xC29B);
    Attach(SDL_JOYSTICK_TYPE_WHEEL, 0x046D, 0xC29B);
    ASSERT_TRUE(Pass());
    const auto wheels = Devices(InputDeviceDirectInput);
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_FALSE(SameGuid(wheels[0]->GetInstanceId(), wheels[1]->GetInstanceId()));
    EXPECT_TRUE(SameGuid(wheels[0]->GetProductId(), wheels[1]->GetProductId()));

    // A second pass finds the same two, not two more.
    const DeviceGuid first = wheels[0]->GetInstanceId();
    Frame();
    // An added event made by hand for a wheel that is already open starts another pass with
    // nothing new plugged in. In this event the field which is a device index, not an instance id.
    SDL_Event event = {};
    event.type = SDL_JOYDEVICEADDED;
    event.jdevice.which = 0;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    ASSERT_TRUE(Pass());
    ASSERT_EQ(Devices(InputDeviceDirectInput).size(), 2u);
    // The first wheel also has to keep its instance id and its place in the list across passes.
    EXPECT_TRUE(SameGuid(Devices(InputDeviceDirectInput)[0]->GetInstanceId(), first));
}

// With vendor and product both 0 the leading field of the product id is 0 too, and the device
// still has to count as a wheel.
TEST_F(SdlDeviceTest, AWheelWithoutMakerHasTheGenericPresetsProduct)
{
    Attach(SDL_JOYSTICK_TYPE_WHEEL, 0, 0);
    ASSERT_TRUE(Pass());
    const auto wheels = Devices(InputDeviceDirectInput);
    ASSERT_EQ(wheels.size(), 1u);
    // The product id the built-in driving preset names.
    EXPECT_TRUE(SameGuid(wheels[0]->GetProductId(),
                         MakeGuid(0, 0, 0, {0x00, 0x00, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44})));
    EXPECT_TRUE(wheels[0]->IsWheel());
}

namespace
{
// Gathers the ids a survey reports, as copies, so they can be compared after the survey has
// returned.
class SurveyList final : public input::PnpDeviceVisitor
{
public:
    bool Visit(const char16_t* id) override
    {
        ids.emplace_back(id);
        // False lets the survey go on; a list with both devices depends on it.
        return false;
    }
    std::vector<std::u16string> ids;
};
} // namespace

// The pad's id carries an IG_ part and the wheel's does not, and IsXInputDevice answers true for
// the pad alone. The survey asks the backend directly, so a Frame that opens the joysticks is
// enough and no pass is needed.
TEST_F(SdlDeviceTest, TheSurveyMarksGameControllersOnly)
{
    Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x045E, 0x028E);
    Attach(SDL_JOYSTICK_TYPE_WHEEL, 0x046D, 0xC29B);
    Frame();
    SurveyList survey;
    ASSERT_TRUE(desktop::GetSdlInputBackend().SurveyPnpDevices(survey));
    EXPECT_EQ(survey.ids, (std::vector<std::u16string>{u"SDL\\VID_045E&PID_028E&IG_00\\0",
                                                        u"SDL\\VID_046D&PID_C29B\\1"}));
    // The product id is matched against the surveyed numbers: 0x028E045E is product 028E with
    // vendor 045E.
    EXPECT_TRUE(IsXInputDevice(desktop::GetSdlInputBackend(), MakeGuid(0x028E045E, 0, 0, {})));
    EXPECT_FALSE(IsXInputDevice(desktop::GetSdlInputBackend(), MakeGuid(0xC29B046D, 0, 0, {})));
}

namespace
{
// A haptic device in SDL's place: what the backend made, ran and set on it.
struct FakeHaptic
{
    unsigned int support = SDL_HAPTIC_SINE | SDL_HAPTIC_SPRING | SDL_HAPTIC_CONSTANT | SDL_HAPTIC_GAIN;
    int axes = 1;
    // While set, creating an effect fails with -1, as on a device that turns an effect down.
    bool refuse = false;
    // An effect's id is its index here. Nothing is taken out when an effect is destroyed, so ids
    // stay valid for the whole test.
    std::vector<SDL_HapticEffect> effects;
    // Effect ids in the order they were started, with an id repeated for each restart.
    std::vector<int> runs;
    std::vector<int> destroyed;
    // Stays -1 until a gain is set, which tells "never asked" from any real gain.
    int gain = -1;
    int closes = 0;
};
// The call table holds plain functions that cannot capture anything, so they reach the current
// test's fake through this pointer.
FakeHaptic* g_fake = nullptr;

// The handle is the fake's own address. It only has to be non-null, since the fake calls ignore
// the handle they are given.
SDL_Haptic* FakeHandle()
{
    return reinterpret_cast<SDL_Haptic*>(g_fake);
}

// The entries are filled in by position, so their order has to follow the members of HapticCalls.
const desktop::HapticCalls kFakeHapticCalls = {
    [](SDL_Joystick*) { return FakeHandle(); },
    [](SDL_Haptic*) { ++g_fake->closes; },
    [](SDL_Haptic*) { return g_fake->support; },
    [](SDL_Haptic*) { return g_fake->axes; },
    [](SDL_Haptic*, SDL_HapticEffect* e) {
        if (g_fake->refuse)
            return -1;
        // The first effect gets id 0 and the second id 1, as SDL numbers effects by slot. The copy
        // keeps the parameters after the caller's structure is gone.
        g_fake->effects.push_back(*e);
        return int(g_fake->effects.size()) - 1;
    },
    [](SDL_Haptic*, int id, SDL_HapticEffect* e) {
        // An update overwrites the stored effect, so tests see the latest parameters; at() throws
        // on an id that was never given out.
        g_fake->effects.at(size_t(id)) = *e;
        return 0;
    },
    [](SDL_Haptic*, int id, Uint32) {
        g_fake->runs.push_back(id);
        return 0;
    },
    [](SDL_Haptic*, int) { return -1; },
    [](SDL_Haptic*, int id) { g_fake->destroyed.push_back(id); },
    [](SDL_Haptic*, int gain) {
        g_fake->gain = gain;
        return 0;
    },
};

// Gives the wheel a fake haptic device. The fake's fields can be changed before a wheel is plugged
// in, to alter what the device supports or whether it accepts effects.
class SdlHapticTest : public SdlDeviceTest
{
protected:
    void SetUp() override
    {
        // The pointer and the table come before the base SetUp, so that no joystick can be opened
        // with SDL's own haptic calls.
        g_fake = &fake;
        desktop::SetHapticCalls(&kFakeHapticCalls);
        SdlDeviceTest::SetUp();
    }
    void TearDown() override
    {
        // The base TearDown shuts the manager down and detaches joysticks, which may still close
        // or destroy something through the fake, so the table and pointer go last.
        SdlDeviceTest::TearDown();
        desktop::SetHapticCalls(nullptr);
        g_fake = nullptr;
    }
    // Returns null unless exactly one wheel is found, so callers have to assert on the result
    // before using it.
    DirectInputDevice* PlugWheel()
    {
        wheel = Attach(SDL_JOYSTICK_TYPE_WHEEL, 0x046D, 0xC29B);
        EXPECT_TRUE(Pass());
        const auto wheels = Devices(InputDeviceDirectInput);
        return wheels.size() == 1 ? static_cast<DirectInputDevice*>(wheels[0]) : nullptr;
    }
    FakeHaptic fake;
    SDL_JoystickID wheel = -1;
};
} // namespace

// Follows one wheel's spring and vibration from the output record to the SDL effects, then through
// a change of parameters and an unplugging.
TEST_F(SdlHapticTest, AWheelsEffectsReachItsHaptics)
{
    DirectInputDevice* d = PlugWheel();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetActuatorCount(), 1u) << "the first axis pushes";
    Frame();
    // The wheel's gain counts to 10000 and SDL's to 100, so full gain arrives as 100.
    EXPECT_EQ(fake.gain, 100) << "the wheel's gain of 10000, set on the main thread";
    EXPECT_TRUE(fake.effects.empty()) << "made at their first use on the main thread";

    // Full vibration and a spring pulled right.
    ForceFeedbackRecord record = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.25f, 1.0f, 0.0f, true};
    d->SetOutput(record);
    ASSERT_EQ(fake.effects.size(), 2u);
    // These references hold while no further effect is made, since a push into the vector could
    // move its contents. The checks after the next output index the vector again.
    const SDL_HapticEffect& spring = fake.effects[0];
    const SDL_HapticEffect& wave = fake.effects[1];
    EXPECT_EQ(spring.type, SDL_HAPTIC_SPRING);
    EXPECT_EQ(spring.condition.length, SDL_HAPTIC_INFINITY);
    // 0.25 x 20000 is 5000, and 5000 of 10000 on SDL's scale of 32767 is 16383.5, rounded to
    // 16384.
    EXPECT_EQ(spring.condition.center[0], 16384) << "offset 5000: centre 0.25, times 20000";
    // Three times 0.7 is 2.1, cut to 1, which is the full coefficient of 32767.
    EXPECT_EQ(spring.condition.right_coeff[0], 32767) << "strength 0.7: min(3s, 1)";
    // Saturation uses SDL's unsigned scale: 5639 / 10000 x 65535 is 36955.
    EXPECT_EQ(spring.condition.right_sat[0], 36955) << "round(8055 x 0.7) = 5639 of 10000";
    EXPECT_EQ(wave.type, SDL_HAPTIC_SINE);
    EXPECT_EQ(wave.periodic.magnitude, 16384) << "5000 of 10000";
    EXPECT_EQ(wave.periodic.period, 50) << "50000 microseconds";
    EXPECT_EQ(fake.runs, (std::vector<int>{0, 1}));

    // The next frame restarts the spring only: the endless wave plays on with new parameters.
    record.strengthA = 0.0f;
    d->SetOutput(record);
    // Id 0 is the spring, made first, and it runs again; the wave's id 1 does not reappear,
    // although its magnitude and period have changed.
    EXPECT_EQ(fake.runs, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(fake.effects[1].periodic.magnitude, 0);
    EXPECT_EQ(fake.effects[1].periodic.period, 125);

    // Unplugged: the haptic device closes with its effects, and nothing is destroyed twice.
    Detach(wheel);
    // A bare pump instead of a Frame keeps the manager from dropping the device, so d can still be
    // used for the output below.
    PlatformWindow::PumpMessages(); // the manager's pass waits for its update
    EXPECT_EQ(fake.closes, 1);
    d->SetOutput(record);
    // The run count stays at three: output to an unplugged wheel reaches no effect.
    EXPECT_EQ(fake.runs.size(), 3u);
    ASSERT_TRUE(Pass());
    EXPECT_TRUE(Devices(InputDeviceDirectInput).empty());
    // Closing the haptic device already frees its effects, so destroying them as well would use
    // ids that no longer exist.
    EXPECT_TRUE(fake.destroyed.empty());
}

// Covers an effect the device turns down and an effect type it does not support. In both cases
// output goes on without the missing effect.
TEST_F(SdlHapticTest, ARefusedEffectIsAbsent)
{
    fake.refuse = true;
    DirectInputDevice* d = PlugWheel();
    ASSERT_NE(d, nullptr);
    ForceFeedbackRecord record = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.25f, 1.0f, 0.0f, true};
    d->SetOutput(record);
    // The second output meets the state a refusal left behind; it must not start an effect that
    // was never made.
    d->SetOutput(record);
    EXPECT_TRUE(fake.effects.empty());
    EXPECT_TRUE(fake.runs.empty());

    // A device without a spring makes the wave only.
    Detach(wheel);
    ASSERT_TRUE(Pass());
    fake.refuse = false;
    fake.support = SDL_HAPTIC_SINE;
    // The first wheel had gain support, so the value is reset to show that the second one is never
    // asked.
    fake.gain = -1;
    d = PlugWheel();
    ASSERT_NE(d, nullptr);
    d->SetOutput(record);
    ASSERT_EQ(fake.effects.size(), 1u);
    EXPECT_EQ(fake.effects[0].type, SDL_HAPTIC_SINE);
    EXPECT_EQ(fake.gain, -1) << "no gain asked of a device without it";
}

// Letting go of a device only marks its effects; the haptic calls that destroy them wait for the
// next pump.
TEST_F(SdlHapticTest, AnEffectLetGoIsDestroyedAtTheNextPump)
{
    DirectInputDevice* d = PlugWheel();
    ASSERT_NE(d, nullptr);
    d->SetOutput(ForceFeedbackRecord{0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, true});
    ASSERT_EQ(fake.effects.size(), 2u);
    // The manager lets the wheel go while SDL still has it open: its effects go with the pump.
    manager.Shutdown();
    EXPECT_TRUE(fake.destroyed.empty());
    PlatformWindow::PumpMessages();
    // Sorted because the order in which the two effects go does not matter.
    std::sort(fake.destroyed.begin(), fake.destroyed.end());
    EXPECT_EQ(fake.destroyed, (std::vector<int>{0, 1}));
    PlatformWindow::PumpMessages();
    // A second pump must not destroy the same ids again, since SDL could have given them to new
    // effects.
    EXPECT_EQ(fake.destroyed.size(), 2u) << "once";
    EXPECT_EQ(fake.closes, 0) << "the wheel is still plugged in";
}

// A wheel whose event device plays square waves gets its wave there, with the parameters SDL's
// sine would have had; its spring stays with SDL. The node goes when the wheel and its wave have.
TEST_F(SdlHapticTest, AWheelsSquareWaveGoesToItsEventDevice)
{
    evdev_fake::FakeNode node;
    evdev_fake::g_node = &node;
    // Set before the wheel is plugged in, because the event device is opened at that moment.
    desktop::SetEvdevCalls(&evdev_fake::kFakeCalls);
    DirectInputDevice* d = PlugWheel();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(node.opens, 1);
    ForceFeedbackRecord record = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.25f, 1.0f, 0.0f, true};
    d->SetOutput(record);
    // A single SDL effect shows that the wave was not made a second time as a sine.
    ASSERT_EQ(fake.effects.size(), 1u);
    EXPECT_EQ(fake.effects[0].type, SDL_HAPTIC_SPRING);
    ASSERT_FALSE(node.uploads.empty());
    EXPECT_EQ(node.uploads.back().u.periodic.waveform, FF_SQUARE);
    EXPECT_EQ(node.uploads.back().u.periodic.magnitude, 16384) << "5000 of 10000";
    EXPECT_EQ(node.uploads.back().u.periodic.period, 50) << "50000 microseconds";
    EXPECT_EQ(node.uploads.back().replay.length, 0) << "endless";
    ASSERT_EQ(node.writes.size(), 1u);
    // The event written to start an effect carries its id as the code, here 4, and 1 as the value
    // to play it.
    EXPECT_EQ(node.writes[0].code, 4);
    EXPECT_EQ(node.writes[0].value, 1);
    record.strengthA = 0.0f;
    d->SetOutput(record);
    EXPECT_EQ(node.writes.size(), 1u) << "the endless wave plays on";
    EXPECT_EQ(node.uploads.back().u.periodic.period, 125);
    // Uploading again under the same id changes the playing effect; a new id would add a second
    // wave beside it.
    EXPECT_EQ(node.uploads.back().id, 4);
    // Shutting down takes the wave off the node while the wheel still holds the node open; it
    // closes after the wheel has gone too. TearDown calls Shutdown again, so a second call has to
    // be harmless.
    manager.Shutdown();
    EXPECT_EQ(node.removed, std::vector<int>{4});
    Detach(wheel);
    PlatformWindow::PumpMessages();
    EXPECT_EQ(node.closes, 1);
    // The node is local to this test, and TearDown runs after it is gone, so the table and pointer
    // are cleared here.
    desktop::SetEvdevCalls(nullptr);
    evdev_fake::g_node = nullptr;
}

// The key file's pad: the backend reads it as the first pad, its triggers from rest to full, its
// sticks as set; the motors' requests are counted.
TEST_F(SdlDeviceTest, TheScriptedPadIsAPadTheBackendReads)
{
    desktop::ScriptedPad pad;
    EXPECT_FALSE(pad.SetAxis(5, 32767)) << "not attached";
    std::string why;
    ASSERT_TRUE(pad.Attach(&why)) << why;
    ASSERT_TRUE(Pass());
    const auto pads = Devices(InputDeviceXInput);
    ASSERT_EQ(pads.size(), 1u);
    input::XInputState state = {};
    Frame();
    ASSERT_TRUE(desktop::GetSdlInputBackend().PadGetState(0, state));
    // Rest is the bottom of the raw axis, -32768. An axis left at 0 would read as a trigger
    // pressed halfway.
    EXPECT_EQ(state.gamepad.leftTrigger, 0) << "triggers start at rest";
    EXPECT_EQ(state.gamepad.rightTrigger, 0);

    EXPECT_TRUE(pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767));
    EXPECT_TRUE(pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16384));
    EXPECT_TRUE(pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, -20000));
    EXPECT_TRUE(pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTY, 32767));
    EXPECT_TRUE(pad.SetButton(SDL_CONTROLLER_BUTTON_A, true));
    EXPECT_TRUE(pad.SetButton(SDL_CONTROLLER_BUTTON_START, true));
    EXPECT_TRUE(pad.SetButton(SDL_CONTROLLER_BUTTON_START, false));
    // The MAX constants are one past the last axis and button, so both calls have to be refused.
    EXPECT_FALSE(pad.SetAxis(SDL_CONTROLLER_AXIS_MAX, 0));
    EXPECT_FALSE(pad.SetButton(SDL_CONTROLLER_BUTTON_MAX, true));
    Frame();
    ASSERT_TRUE(desktop::GetSdlInputBackend().PadGetState(0, state));
    EXPECT_EQ(state.gamepad.rightTrigger, 255);
    // 16384 becomes 0 on the raw axis, which SDL scales to 16383 of 32767, and that is 127 of 255.
    EXPECT_EQ(state.gamepad.leftTrigger, 127);
    EXPECT_EQ(state.gamepad.thumbLX, -20000);
    EXPECT_EQ(state.gamepad.thumbRY, -32767) << "SDL counts down as positive, the pad as negative";
    EXPECT_EQ(state.gamepad.buttons, input::kPadA);

    input::XInputVibration vibration = {30000, 20000};
    EXPECT_TRUE(desktop::GetSdlInputBackend().PadSetVibration(0, vibration));
    vibration = {1000, 40000};
    EXPECT_TRUE(desktop::GetSdlInputBackend().PadSetVibration(0, vibration));
    vibration = {0, 0};
    EXPECT_TRUE(desktop::GetSdlInputBackend().PadSetVibration(0, vibration));
    // All three calls reach the pad, but the closing {0, 0} is a stop and does not count as a
    // request.
    EXPECT_EQ(pad.RumbleCalls(), 3u);
    EXPECT_EQ(pad.RumbleRequests(), 2u);
    // The two peaks are kept apart: the low motor's comes from the first request and the high
    // motor's from the second.
    EXPECT_EQ(pad.StrongestLow(), 30000);
    EXPECT_EQ(pad.StrongestHigh(), 40000);

    pad.Detach();
    EXPECT_FALSE(pad.IsAttached());
    ASSERT_TRUE(Pass());
    EXPECT_TRUE(Devices(InputDeviceXInput).empty());
}

// Values from 0 to 32766 are doubled and lowered by 32768: 1 gives -32766 and 32766 gives 32764.
// Doubling would leave 32767 at 32766, yet full press has to reach the axis's end. Input outside 0
// to 32767 is clamped first, so -5 counts as rest and 40000 as full.
TEST(ScriptedPad, TriggerValuesSpanTheWholeRawAxis)
{
    EXPECT_EQ(desktop::ScriptedPad::TriggerAxis(0), -32768);
    EXPECT_EQ(desktop::ScriptedPad::TriggerAxis(1), -32766);
    EXPECT_EQ(desktop::ScriptedPad::TriggerAxis(16384), 0);
    EXPECT_EQ(desktop::ScriptedPad::TriggerAxis(32766), 32764);
    EXPECT_EQ(desktop::ScriptedPad::TriggerAxis(32767), 32767);
    EXPECT_EQ(desktop::ScriptedPad::TriggerAxis(-5), -32768);
    EXPECT_EQ(desktop::ScriptedPad::TriggerAxis(40000), 32767);
}
