/*
 * Drives the peripherals module through a fake input backend and checks what it publishes. The
 * common path is to bind actions in player 0's configuration, set keys or pad buttons on the
 * backend, run Update and read controllerState; commands reach the module through its inbox and
 * are carried out by the next Update. Actions move on by one state per Update, so the number and
 * order of updates in a test are part of what it checks. Force feedback leaves through AfterLoop
 * instead, after an Update has settled which device is active. A second fixture adds a wheel, for
 * rest positions, merging and saving.
 */
#include "player/peripherals/peripherals_module.h"
#include "player/peripherals/peripherals_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "app/input/force_feedback_player.h"
#include "app/input/input_element_names.h"
#include "app/input/input_test_support.h"
#include "app/modules/module_directory.h"
#include "core/text/crc.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "platform/profile_ini.h"
#include "platform/scoped_temp_folder.h"
#include "core/text/fixed_string.h"
#include "app/platform/user_paths.h"
#include "resource/binding/binding_manager.h"
#include "core/memory/memory_heap.h"

using namespace input;
using namespace input_test;

namespace
{
using peripherals_test::PeripheralsTest;
} // namespace

// With no player assigned, Update clears deviceConnected but neither reads the devices into the
// action records nor resets them. Whoever reads actions must look at the assignment first, since
// old values stay in place.
TEST_F(PeripheralsTest, UnassignedStateLeavesActionsAndReportsNoDevice)
{
    BindKey(kActionAccelerate, 'A');
    // Has to follow BindKey, which leaves player 0 assigned: tests that read a key straight after
    // it need no assignment of their own, while a fresh fixture starts unassigned.
    module->controllerState.playerIndex = ControllerState::kUnassigned;
    // A record that no device here could have given (0.75, held, entry 3), so finding it unchanged
    // after the update proves that nothing wrote to it.
    module->controllerState.actions[kActionBrake] = {0.75f, 1, 3};
    module->controllerState.deviceConnected = true;
    backend.SetKey('A', true);
    module->Update();
    EXPECT_FALSE(module->controllerState.deviceConnected);
    EXPECT_EQ(module->controllerState.actions[kActionAccelerate].state, 0u);
    EXPECT_EQ(module->controllerState.actions[kActionBrake].value, 0.75f);
    EXPECT_EQ(module->controllerState.actions[kActionBrake].state, 1u);
    EXPECT_EQ(module->controllerState.actions[kActionBrake].deviceId, 3);
}

// The whole path of one key: the backend's key state, the binding in configuration 0, the action
// record, then the active device taken from the entry that gave the input.
TEST_F(PeripheralsTest, KeyReadsIntoActionAndActiveDevice)
{
    BindKey(kActionAccelerate, 'A');
    backend.SetKey('A', true);
    module->Update();
    const ControllerState& s = *module->GetControllerState(0);
    // The module keeps a single slot, so callers that loop over controllers must expect null for
    // the others.
    EXPECT_EQ(module->GetControllerState(1), nullptr);
    EXPECT_EQ(s.actions[kActionAccelerate].state, uint32_t(ActionPressed));
    EXPECT_EQ(s.actions[kActionAccelerate].value, 1.0f);
    // The keyboard is the first device entry and has id 0, which is also the field's starting
    // value. The instance and deviceConnected are therefore what prove that the device was really
    // chosen.
    EXPECT_EQ(s.activeDeviceId, 0);
    EXPECT_TRUE(GuidEquals(s.activeDeviceInstance, KeyboardDevice::kSystemKeyboardGuid));
    EXPECT_TRUE(s.deviceConnected);
    EXPECT_TRUE(s.anyActionHeld);
    EXPECT_FALSE(s.activeDeviceIsWheel);
    EXPECT_TRUE(module->IsActiveControllerKeyboard());
    // Starts at a number other than the expected action, so the check below fails unless
    // DetectInput wrote to it.
    uint32_t event = 99;
    EXPECT_TRUE(module->DetectInput(0u, &event, 1));
    EXPECT_EQ(event, uint32_t(kActionAccelerate));
}

// Auto-repeat is counted in simulation time: the clock's step times its scale. The press itself
// gives no repeat; holding does, and letting go clears the timer and both flags, so one press
// never shortens the wait of the next.
TEST_F(PeripheralsTest, RepeatFiresAfterTwoTenthsThenEveryTenthAndResetsOnRelease)
{
    BindKey(kActionKeyboardEnter, 0x0D);
    // Halving is exact in binary floating point, so a frame equals kNextRepeat and two frames add
    // up to kFirstRepeat without rounding. Other numbers could let a repeat slip by one frame.
    system->gameClock.step = 0.2f;
    system->gameClock.scale = 0.5f; // 0.1 s a frame
    const ControllerState& s = module->controllerState;
    backend.SetKey(0x0D, true);
    // Pressed, held, held, held: the first repeat at 0.2 s, then every 0.1 s.
    const bool fires[] = {false, true, true, true};
    // The press frame brings 0.1 s, still under 0.2. The second frame reaches 0.2 and fires, and
    // from then on every frame is one whole 0.1 s interval, so repeatFired stays true from frame
    // to frame.
    for (bool expected : fires)
    {
        module->Update();
        EXPECT_EQ(s.repeatFired[kActionKeyboardEnter], expected);
    }
    EXPECT_TRUE(s.repeating[kActionKeyboardEnter]);
    backend.SetKey(0x0D, false);
    module->Update();
    // Released lasts one frame, and anyActionHeld is already false in it: a released action does
    // not count as held.
    EXPECT_EQ(s.actions[kActionKeyboardEnter].state, uint32_t(ActionReleased));
    EXPECT_FALSE(s.repeatFired[kActionKeyboardEnter]);
    EXPECT_FALSE(s.repeating[kActionKeyboardEnter]);
    EXPECT_EQ(s.repeatTimer[kActionKeyboardEnter], 0.0f);
    EXPECT_FALSE(s.anyActionHeld);
    // A new press waits the full 0.2 s again.
    backend.SetKey(0x0D, true);
    module->Update();
    EXPECT_FALSE(s.repeatFired[kActionKeyboardEnter]);
    module->Update();
    EXPECT_TRUE(s.repeatFired[kActionKeyboardEnter]);
    // A stopped clock never repeats.
    system->gameClock.scale = 0.0f;
    // The key is still down and had just repeated, so this also shows that repeatFired is worked
    // out anew each frame. Left as it was, it would stay true while the clock stands still.
    for (int i = 0; i < 5; ++i)
    {
        module->Update();
        EXPECT_FALSE(s.repeatFired[kActionKeyboardEnter]);
    }
}

// A group is switched off where the actions are read, not in the configuration: the bindings stay
// and work again as soon as the byte is set. The two keys belong to different groups, so one can
// be silenced while the other goes on as the control.
TEST_F(PeripheralsTest, SwitchedOffGroupReadsNothing)
{
    BindKey(kActionAccelerate, 'A'); // driving
    BindKey(kActionPause, 0x1B);     // menu
    backend.SetKey('A', true);
    backend.SetKey(0x1B, true);
    // Game logic's three enable bytes, read where they lie every frame.
    uint8_t enables[kActionGroupCount] = {1, 1, 1};
    // The module keeps the address, not the bytes, so a write here takes effect at the next Update
    // without any command.
    enables[kActionGroupDriving] = 0;
    module->gameLogic.groupEnables = enables;
    module->Update();
    const ControllerState& s = module->controllerState;
    EXPECT_EQ(s.actions[kActionAccelerate].value, 0.0f);
    EXPECT_EQ(s.actions[kActionAccelerate].state, 0u);
    EXPECT_EQ(s.actions[kActionPause].state, uint32_t(ActionPressed));
    EXPECT_EQ(s.actions[kActionPause].value, 1.0f);
    enables[kActionGroupDriving] = 1;
    // The key has been down the whole time. Its value returns at once, without a new press.
    module->Update();
    EXPECT_EQ(s.actions[kActionAccelerate].value, 1.0f) << "the group is read again each frame";
    // The array lives on this test's stack while the module goes on until the fixture is torn
    // down, so the pointer must be taken back before the function returns.
    module->gameLogic.groupEnables = nullptr;
}

// Input from a device that has no entry in the configuration raises unboundInputSeen. Holding
// detection moves that into a latch, which hides the same input afterwards until a frame without
// any, so a button kept down through the hold is not reported when the hold ends.
TEST_F(PeripheralsTest, UnboundInputIsSeenLatchedWhileHeldAndClearedWithoutInput)
{
    BindKey(kActionAccelerate, 'A');
    module->Update();
    EXPECT_FALSE(module->unboundInputSeen);
    backend.SetKey('A', true); // the configured keyboard: never unbound
    module->Update();
    EXPECT_FALSE(module->unboundInputSeen);
    // The pad is plugged in, but BindKey gave the configuration a keyboard entry only, so this
    // press counts as unbound.
    PressPad(kPadA);
    module->Update();
    EXPECT_TRUE(module->unboundInputSeen);

    // The command is posted before the Update that must obey it. The inbox is emptied ahead of the
    // detection, so the flag already holds in the same frame.
    PeripheralsFlagCommand hold{ModuleCommandHeader(kPeripheralsHoldUnboundInputDetection), 1};
    Post(&hold, sizeof(hold));
    module->Update();
    EXPECT_FALSE(module->unboundInputSeen);
    EXPECT_TRUE(module->unboundInputLatched);
    // Lifting the hold does not drop the latch: the pad button is still down.
    hold.flag = 0;
    Post(&hold, sizeof(hold));
    module->Update();
    EXPECT_FALSE(module->unboundInputSeen) << "latched until a frame without such input";
    // No buttons at all. This is the quiet frame that drops the latch, and without it the press of
    // B below would stay hidden.
    PressPad(0);
    module->Update();
    EXPECT_FALSE(module->unboundInputLatched);
    PressPad(kPadB);
    module->Update();
    EXPECT_TRUE(module->unboundInputSeen);

    // No device entries at all: nothing is unbound.
    module->GetConfiguration(0)->Clear();
    // B is still pressed from before, so it is the emptied configuration alone that turns the flag
    // off.
    module->Update();
    EXPECT_FALSE(module->unboundInputSeen);
}

// Four commands are posted and one Update takes them all. Their records differ in size, so the
// inbox has to step by the size of each, and a kind it does not know must be passed over without
// stopping the ones around it.
TEST_F(PeripheralsTest, InboxCommandsSetTheirFlagsAndUnknownKindsAreIgnored)
{
    PeripheralsFlagCommand suppress{ModuleCommandHeader(kPeripheralsSetForceFeedbackSuppressed), 1};
    // 0.375 has an exact binary form, so the gain can be compared for equality after its trip
    // through the inbox.
    PeripheralsGainCommand gain{ModuleCommandHeader(kPeripheralsSetForceFeedbackGain), 0.375f};
    PeripheralsFlagCommand invert{ModuleCommandHeader(kPeripheralsSetForceFeedbackInverted), 1};
    // One past the highest command id, 8, so no handler matches.
    PeripheralsPlainCommand unknown{ModuleCommandHeader(9)};
    Post(&suppress, sizeof(suppress));
    Post(&gain, sizeof(gain));
    Post(&invert, sizeof(invert));
    Post(&unknown, sizeof(unknown));
    module->Update();
    EXPECT_TRUE(module->forceFeedbackOutput.suppressed);
    EXPECT_EQ(module->forceFeedbackOutput.gain, 0.375f);
    EXPECT_TRUE(module->forceFeedbackOutput.inverted);
    // The unknown command is used up as well. If it stayed, it would fill the inbox a little more
    // each time.
    EXPECT_EQ(inbox->GetCount(), 0);
    // Neither the handle nor the inbox may keep its flag once Update is over.
    EXPECT_EQ(handle.flags & ModuleHandle::kBusy, 0);
    EXPECT_EQ(inbox->flags & ModuleCommandBuffer::kDraining, 0);
}

// Assignment starts from game logic's switch and a device with something pressed. The module then
// builds the active configuration out of the present devices' defaults and ties the entries to
// real instances.
TEST_F(PeripheralsTest, PressedPadIsAssignedWithTheActiveConfiguration)
{
    module->gameLogic.assignDevice = true;
    module->gameLogic.assignPlayerIndex = 1; // only player 0 is kept
    PressPad(kPadA);
    module->Update();
    EXPECT_EQ(module->controllerState.playerIndex, ControllerState::kUnassigned);

    // The pad button is still down from the refused attempt and is enough: assignment looks at
    // what is pressed now, not at a fresh press.
    module->gameLogic.assignPlayerIndex = 0;
    module->Update();
    const ControllerState& s = module->controllerState;
    // Stops the test here on failure, since every check below reads the configuration that the
    // assignment builds.
    ASSERT_EQ(s.playerIndex, 0u);
    EXPECT_TRUE(GuidEquals(s.activeDeviceInstance, PadInstance()));
    const ControllerConfiguration& c = *module->GetConfiguration(0);
    EXPECT_EQ(std::u16string(c.GetName().GetText()), u"Active Configuration");
    // The keyboard's and the pad's defaults, the pad tied to the one pressed.
    ASSERT_EQ(c.GetDeviceCount(), 2u);
    // Defaults name a product with a null instance, so finding the entry by instance shows that
    // the assignment filled it in.
    const ControllerDeviceEntry* pad = c.FindDeviceByInstance(PadInstance());
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->kind, uint32_t(InputDeviceXInput));
    // Bindings are looked up by the entry's id within this configuration, not by the device's
    // GUID, so the entry has to be found first.
    const ControllerBinding* accept = c.FindBinding(39, pad->id, 0);
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->element, uint32_t(FindElementByName(InputDeviceXInput, "BUTTON_A")));

    // The pressed button drives the pad's actions and the pad becomes the active device.
    module->gameLogic.assignDevice = false;
    module->Update();
    // Held rather than pressed, because the button went down before the assignment and has stayed
    // down since.
    EXPECT_EQ(s.actions[39].state, uint32_t(ActionHeld));
    EXPECT_EQ(s.activeDeviceId, int32_t(pad->id));
    EXPECT_TRUE(s.deviceConnected);
    EXPECT_FALSE(module->IsActiveControllerKeyboard());

    // Clearing works within a single update: the slot is unassigned and its device disconnected in
    // the same frame.
    module->gameLogic.clearAssignment = true;
    module->Update();
    EXPECT_EQ(s.playerIndex, ControllerState::kUnassigned);
    EXPECT_FALSE(s.deviceConnected);
}

// A device counts as unconfigured when it is present but has no entry in the player's
// configuration. The list shrinks as entries are added, so an index is good only until the
// configuration or the devices change.
TEST_F(PeripheralsTest, UnconfiguredDevicesInListOrderAndNothingWrittenPastTheEnd)
{
    // The keyboard and the pad: the configuration is still empty.
    EXPECT_EQ(module->CountUnconfiguredDevices(0), 2u);
    BindKey(kActionAccelerate, 'A');
    // Binding one key adds the keyboard's entry, which takes the whole device off the list and
    // leaves the pad at index 0.
    EXPECT_EQ(module->CountUnconfiguredDevices(0), 1u);
    DeviceGuid product{}, instance{};
    uint32_t type = 99;
    ASSERT_TRUE(module->GetUnconfiguredDevice(0, 0, &product, &instance, &type));
    EXPECT_TRUE(GuidEquals(instance, PadInstance()));
    EXPECT_EQ(type, uint32_t(InputDeviceXInput));
    EXPECT_TRUE(module->IsDevicePresent(product));
    // Marks all three outputs with values that no device here has, to show that a failed call
    // leaves the caller's variables alone.
    const DeviceGuid marker = Guid(0x5A5A5A5A, 7);
    product = instance = marker;
    type = 42;
    // One device is left, so index 1 is the first one past the end.
    EXPECT_FALSE(module->GetUnconfiguredDevice(0, 1, &product, &instance, &type));
    EXPECT_TRUE(GuidEquals(product, marker));
    EXPECT_TRUE(GuidEquals(instance, marker));
    EXPECT_EQ(type, 42u);
    // A player number outside those kept gives 0, not the full list of devices.
    EXPECT_EQ(module->CountUnconfiguredDevices(4), 0u);
    EXPECT_FALSE(module->IsDevicePresent(Guid(77)));
}

// This overload asks the devices directly and needs no configuration or assigned player. That lets
// a remapping screen hear a device before anything is bound to it.
TEST_F(PeripheralsTest, DetectInputFindsHalfDeflectionOfTheProduct)
{
    DetectedInput hits[4] = {};
    // A null product asks about any present device. Nothing is pressed yet, so axes at rest must
    // not count as input.
    EXPECT_FALSE(module->DetectInput(static_cast<const DeviceGuid*>(nullptr), hits, 4));
    PressPad(kPadB);
    // The press has to go through an Update before the question, as the detection works on the
    // device layer's element values.
    module->Update();
    EXPECT_TRUE(module->DetectInput(static_cast<const DeviceGuid*>(nullptr), hits, 4));
    EXPECT_EQ(hits[0].element, uint32_t(FindElementByName(InputDeviceXInput, "BUTTON_B")));
    // B is still down, so only the product filter can turn the answer to false.
    const DeviceGuid other = Guid(55);
    EXPECT_FALSE(module->DetectInput(&other, hits, 4));
}

namespace
{
// Answers both UI links and notes the last question, so a test can see which device type, which
// table and which element name the module asked for, besides the text that came back.
struct LabelTables
{
    uint32_t askedType = 99;
    bool askedPrompt = false;
    std::string askedElement;
    // Only KEY_A has an item. Any other name gets -1, the answer for an element missing from the
    // table.
    static int32_t Find(void* context, uint32_t type, bool prompt, const char* element)
    {
        auto* t = static_cast<LabelTables*>(context);
        t->askedType = type;
        t->askedPrompt = prompt;
        t->askedElement = element;
        return std::string(element) == "KEY_A" ? 4242 : -1;
    }
    // Found, default and unknown ids give three different results ("[A]", "?" and null), so the
    // text alone tells which way the module took.
    static const char16_t* Lookup(void*, uint32_t id)
    {
        return id == 4242 ? u"[A]" : id == PeripheralsModule::kDefaultLabelString ? u"?" : nullptr;
    }
};
} // namespace

// A label is found in steps: name hash to action, action to its binding on the active device,
// element to its name, name to a string id, id to text. A step that finds nothing ends in the
// default label, so the UI gets a text to draw in each of these cases.
TEST_F(PeripheralsTest, BindingLabelFromTheActiveDevicesTableElseTheDefault)
{
    LabelTables tables;
    module->uiLinks = {LabelTables::Find, LabelTables::Lookup, &tables};
    BindKey(kActionAccelerate, 'A');
    BindKey(kActionBrake, 'Z');
    // Labels are asked for by the CRC-32 of the action's name, not by its index.
    const uint32_t accelerate = StringCrc32("ACCELERATE");
    EXPECT_EQ(std::u16string(module->GetBindingLabel(accelerate, true)), u"?") << "no local player";
    players.localPlayers[0].active = 1;
    // The player's controllerIndex says which configuration to look in. Until a local player is
    // active, even a bound action gives the default.
    players.localPlayers[0].controllerIndex = 0;
    EXPECT_EQ(std::u16string(module->GetBindingLabel(accelerate, true)), u"[A]");
    EXPECT_EQ(tables.askedType, uint32_t(InputDeviceKeyboard));
    EXPECT_TRUE(tables.askedPrompt);
    EXPECT_EQ(tables.askedElement, "KEY_A");
    // The same binding and the same text, but the recorded flag shows that the button-text table
    // was asked this time.
    EXPECT_EQ(std::u16string(module->GetBindingLabel(accelerate, false)), u"[A]");
    EXPECT_FALSE(tables.askedPrompt);
    // BRAKE is bound to Z, whose name has no item: the search gets as far as the table and then
    // falls back.
    EXPECT_EQ(std::u16string(module->GetBindingLabel(StringCrc32("BRAKE"), true)), u"?") << "no table item";
    EXPECT_EQ(std::u16string(module->GetBindingLabel(StringCrc32("SIRENS"), true)), u"?") << "no binding";
    EXPECT_EQ(std::u16string(module->GetBindingLabel(accelerate + 1, true)), u"?") << "no action";
    // Works without an action or a player. It has no flag for the table and asks the prompt table.
    EXPECT_EQ(module->GetElementPrompt('A', InputDeviceKeyboard), 4242);
    EXPECT_TRUE(tables.askedPrompt);
    EXPECT_EQ(module->GetElementPrompt('Z', InputDeviceKeyboard), -1);
    // Without an element name there is nothing to look up, and the answer is the same -1 as for a
    // missing item.
    EXPECT_EQ(module->GetElementPrompt(0, InputDeviceMouse), -1) << "no name";
}

// Shutdown may be called twice and Update may come after it, so callers need no flag of their own.
// Prepare then brings the devices back on the same module object.
TEST_F(PeripheralsTest, ShutdownStopsTheDevicesOnceAndPrepareStartsThemAgain)
{
    EXPECT_TRUE(module->Shutdown());
    EXPECT_FALSE(module->running);
    // The pointer is null after shutdown, so code that keeps the device manager across a restart
    // has to fetch it again.
    EXPECT_EQ(module->GetDeviceManager(), nullptr);
    EXPECT_TRUE(module->Shutdown());
    module->Update(); // not running: nothing happens
    EXPECT_TRUE(module->Prepare());
    EXPECT_TRUE(module->deviceManagerStarted);
    EXPECT_EQ(handle.flags & ModuleHandle::kBusy, 0);
    EXPECT_EQ(inbox->flags & ModuleCommandBuffer::kDraining, 0);
}

// Compares the built-in bindings with tables written out by hand, action by action. Changing a
// default means changing the table here too, along with any count or sign that moves.
TEST_F(PeripheralsTest, BuiltInDefaultsAsTabled)
{
    const DeviceGuid& padProduct = InputDeviceManager::PadProductId(1);
    ControllerConfiguration pad, keys, none;
    ASSERT_TRUE(module->BuildDefaults(pad, InputDeviceXInput, padProduct));
    ASSERT_TRUE(module->BuildDefaults(keys, InputDeviceKeyboard, KeyboardDevice::kSystemKeyboardGuid));
    // Defaults exist for XInput pads and the keyboard; for these other two types the call reports
    // failure, and the caller has to find a configuration elsewhere.
    EXPECT_FALSE(module->BuildDefaults(none, InputDeviceDirectInput, padProduct));
    EXPECT_FALSE(module->BuildDefaults(none, InputDeviceMouse, padProduct));
    EXPECT_EQ(pad.GetBindingCount(), 68u);
    // The pad has one binding for each of the 68 actions. The keyboard leaves out the nine from 22
    // to 30, and 68 - 9 = 59.
    EXPECT_EQ(keys.GetBindingCount(), 59u);
    ASSERT_EQ(pad.GetDeviceCount(), 1u);
    // Defaults belong to a product. The instance stays null until the configuration is bound to a
    // plugged-in device.
    EXPECT_TRUE(GuidIsNull(pad.GetDevice(0).instance));
    EXPECT_TRUE(GuidEquals(pad.GetDevice(0).product, padProduct));
    for (uint32_t a = 22; a <= 30; ++a)
        EXPECT_EQ(keys.CountBindings(a), 0u) << a;
    // The pad's reversed axes; every other binding of both runs 0 to 1.
    const std::set<uint32_t> reversed = {0, 7, 10, 38, 52, 53, 58, 59};
    // Two actions can share one axis, each taking half. Actions 0 and 1 both read X_AXIS (LS), 0
    // with maximum -1 and 1 with maximum 1, so a stick at -0.5 gives action 0 the value (-0.5 - 0)
    // / (-1 - 0) = 0.5.
    for (uint32_t a = 0; a < kActionCount; ++a)
    {
        const ControllerBinding* b = pad.FindBinding(a, pad.GetDevice(0).id, 0);
        ASSERT_NE(b, nullptr) << a;
        EXPECT_EQ(b->maximum, reversed.count(a) != 0 ? -1.0f : 1.0f) << a;
        EXPECT_EQ(b->minimum, 0.0f) << a;
        // The lookup gives null for the actions the keyboard leaves unbound, hence the test before
        // the limit is read.
        if (const ControllerBinding* k = keys.FindBinding(a, keys.GetDevice(0).id, 0))
        {
            EXPECT_EQ(k->maximum, 1.0f) << a;
        }
    }
    // Spot checks that tie element and limits together, mostly on reversed axes and on keys whose
    // names are easily mixed up. The two full tables below compare elements only.
    const struct
    {
        const ControllerConfiguration* c;
        uint32_t type;
        uint32_t action;
        const char* element;
        float maximum;
    } cases[] = {
        {&pad, InputDeviceXInput, 0, "X_AXIS (LS)", -1.0f},  {&pad, InputDeviceXInput, 1, "X_AXIS (LS)", 1.0f},
        {&pad, InputDeviceXInput, 10, "Y_AXIS (RS)", -1.0f}, {&pad, InputDeviceXInput, 21, "START", 1.0f},
        {&pad, InputDeviceXInput, 27, "BACK", 1.0f},         {&pad, InputDeviceXInput, 30, "BUTTON_B", 1.0f},
        {&pad, InputDeviceXInput, 53, "X_AXIS (RS)", -1.0f}, {&pad, InputDeviceXInput, 58, "Y_AXIS (LS)", -1.0f},
        {&pad, InputDeviceXInput, 63, "DPAD_DOWN", 1.0f},    {&pad, InputDeviceXInput, 67, "BUTTON_A", 1.0f},
        {&keys, InputDeviceKeyboard, 3, "KEY_Z", 1.0f},      {&keys, InputDeviceKeyboard, 8, "KEY_NEXT", 1.0f},
        {&keys, InputDeviceKeyboard, 42, "KEY_BACK", 1.0f},  {&keys, InputDeviceKeyboard, 44, "KEY_RSHIFT", 1.0f},
        {&keys, InputDeviceKeyboard, 49, "KEY_RCONTROL", 1.0f}, {&keys, InputDeviceKeyboard, 56, "KEY_PRIOR", 1.0f},
        {&keys, InputDeviceKeyboard, 65, "KEY_M", 1.0f},     {&keys, InputDeviceKeyboard, 66, "KEY_ESCAPE", 1.0f},
    };
    // The whole keyboard table: one key per action, none for 22 to 30.
    static const char* const kKeys[kActionCount] = {
        "KEY_LEFT",    "KEY_RIGHT",   "KEY_A",      "KEY_Z",      "KEY_SPACE",   "KEY_LSHIFT",  "KEY_C",
        "KEY_DELETE",  "KEY_NEXT",    "KEY_HOME",   "KEY_END",    "KEY_P",       "KEY_RETURN",  "KEY_UP",
        "KEY_NUMPAD4", "KEY_NUMPAD6", "KEY_NUMPAD8", "KEY_NUMPAD2", "KEY_DOWN",   "KEY_I",       "KEY_ESCAPE",
        "KEY_RETURN",  nullptr,       nullptr,      nullptr,      nullptr,       nullptr,       nullptr,
        nullptr,       nullptr,       nullptr,      "KEY_LSHIFT", "KEY_RETURN",  "KEY_LEFT",    "KEY_RIGHT",
        "KEY_UP",      "KEY_DOWN",    "KEY_NUMPAD8", "KEY_NUMPAD2", "KEY_RETURN", "KEY_ESCAPE",  "KEY_RCONTROL",
        "KEY_BACK",    "KEY_RSHIFT",  "KEY_RSHIFT", "KEY_TAB",    "KEY_RETURN",  "KEY_F1",      "KEY_A",
        "KEY_RCONTROL", "KEY_A",      "KEY_HOME",   "KEY_END",    "KEY_DELETE",  "KEY_NEXT",    "KEY_INSERT",
        "KEY_PRIOR",   "KEY_UP",      "KEY_DOWN",   "KEY_LEFT",   "KEY_RIGHT",   "KEY_A",       "KEY_Z",
        "KEY_NUMPAD8", "KEY_NUMPAD2", "KEY_M",      "KEY_ESCAPE", "KEY_RETURN",
    };
    // A null name in the table means that the action must have no key, which is as much a part of
    // the defaults as the keys are.
    for (uint32_t a = 0; a < kActionCount; ++a)
    {
        if (kKeys[a] == nullptr)
        {
            EXPECT_EQ(keys.CountBindings(a), 0u) << a;
            continue;
        }
        // With exactly one binding, asking for number 0 below sees everything the action has.
        ASSERT_EQ(keys.CountBindings(a), 1u) << a;
        const ControllerBinding* b = keys.FindBinding(a, keys.GetDevice(0).id, 0);
        ASSERT_NE(b, nullptr) << a;
        // A name that is not found comes back negative, and the cast turns it into a huge number
        // that no binding holds, so a misspelt table entry fails here too.
        EXPECT_EQ(b->element, uint32_t(FindElementByName(InputDeviceKeyboard, kKeys[a]))) << a << " " << kKeys[a];
    }
    // The whole pad table: one element per action.
    static const char* const kPadElements[kActionCount] = {
        "X_AXIS (LS)",  "X_AXIS (LS)",  "TRIGGER (R)",  "TRIGGER (L)",  "BUTTON_X",     "SHOULDER (L)", "SHOULDER (R)",
        "X_AXIS (RS)",  "X_AXIS (RS)",  "Y_AXIS (RS)",  "Y_AXIS (RS)",  "RIGHT_STICK",  "BUTTON_A",     "BUTTON_B",
        "DPAD_LEFT",    "DPAD_RIGHT",   "DPAD_UP",      "DPAD_DOWN",    "BUTTON_Y",     "LEFT_STICK",   "START",
        "START",        "SHOULDER (L)", "TRIGGER (L)",  "SHOULDER (R)", "TRIGGER (R)",  "START",        "BACK",
        "TRIGGER (L)",  "TRIGGER (R)",  "BUTTON_B",     "BUTTON_A",     "BUTTON_A",     "DPAD_LEFT",    "DPAD_RIGHT",
        "DPAD_UP",      "DPAD_DOWN",    "Y_AXIS (RS)",  "Y_AXIS (RS)",  "BUTTON_A",     "BUTTON_B",     "BUTTON_Y",
        "BUTTON_X",     "SHOULDER (L)", "SHOULDER (R)", "BACK",         "START",        "START",        "TRIGGER (R)",
        "TRIGGER (R)",  "TRIGGER (R)",  "Y_AXIS (RS)",  "Y_AXIS (RS)",  "X_AXIS (RS)",  "X_AXIS (RS)",  "SHOULDER (L)",
        "SHOULDER (R)", "Y_AXIS (LS)",  "Y_AXIS (LS)",  "X_AXIS (LS)",  "X_AXIS (LS)",  "TRIGGER (L)",  "TRIGGER (R)",
        "DPAD_DOWN",    "DPAD_UP",      "SHOULDER (L)", "BUTTON_B",     "BUTTON_A",
    };
    // No null entries this time: the pad covers every action, several of them sharing a button
    // because they belong to different parts of the game.
    for (uint32_t a = 0; a < kActionCount; ++a)
    {
        ASSERT_EQ(pad.CountBindings(a), 1u) << a;
        const ControllerBinding* b = pad.FindBinding(a, pad.GetDevice(0).id, 0);
        ASSERT_NE(b, nullptr) << a;
        EXPECT_EQ(b->element, uint32_t(FindElementByName(InputDeviceXInput, kPadElements[a]))) << a << " "
                                                                                                << kPadElements[a];
    }
    for (const auto& c : cases)
    {
        const ControllerBinding* b = c.c->FindBinding(c.action, c.c->GetDevice(0).id, 0);
        ASSERT_NE(b, nullptr) << c.action;
        EXPECT_EQ(b->element, uint32_t(FindElementByName(c.type, c.element))) << c.action;
        EXPECT_EQ(b->minimum, 0.0f) << c.action;
        EXPECT_EQ(b->maximum, c.maximum) << c.action;
        EXPECT_EQ(c.c->CountBindings(c.action), 1u) << c.action;
    }
}

namespace
{
// The same, with a wheel plugged in as well.
class PeripheralsWheelTest : public PeripheralsTest
{
protected:
    // The wheel is plugged in before the base fixture's SetUp, so it is there from the start and
    // no device change has to be played out.
    void SetUp() override
    {
        wheel = backend.AddController(kWheelInstance, kWheelProduct, kWheelType, u"Wheel", 1);
        PeripheralsTest::SetUp();
    }
    // Looks the device up again at each call and keeps no pointer. It needs a running device
    // manager, so it cannot be used after Shutdown.
    InputElement* WheelElement(uint32_t element)
    {
        InputDevice* d = module->GetDeviceManager()->FindDeviceByInstance(kWheelInstance);
        return d != nullptr ? d->GetElement(element) : nullptr;
    }
    const DeviceGuid kWheelInstance = Guid(31, 9);
    const DeviceGuid kWheelProduct = Guid(0xC29B046D, 4);
    std::shared_ptr<FakeController> wheel;
};
} // namespace

// A pedal or wheel need not rest at 0. Binding a configuration to present devices moves each
// controller binding's minimum to the element's rest and works out reciprocalRange as 1 / (maximum
// - minimum), so that rest reads 0 and full travel reads 1.
TEST_F(PeripheralsWheelTest, BindingInstancesRecalibratesControllerAxesToTheirRest)
{
    ASSERT_NE(WheelElement(5), nullptr);
    // Three cases: a rest between the ends, a rest on the negative side for a reversed binding,
    // and a rest lying exactly on the maximum.
    WheelElement(5)->rest = 0.25f;
    WheelElement(0)->rest = -0.5f;
    WheelElement(2)->rest = 1.0f;
    ControllerConfiguration c;
    c.Initialise(u"Wheel");
    // The bindings name only the product at first. BindDeviceInstances has to find the plugged-in
    // wheel for them.
    const DeviceGuid none{};
    c.AddBinding(kActionAccelerate, kWheelProduct, none, InputDeviceDirectInput, 5, 0.0f, 1.0f);
    c.AddBinding(kActionSteerLeft, kWheelProduct, none, InputDeviceDirectInput, 0, 0.0f, -1.0f);
    c.AddBinding(kActionBrake, kWheelProduct, none, InputDeviceDirectInput, 2, 0.0f, 1.0f);
    c.AddBinding(kActionHandbrake, KeyboardDevice::kSystemKeyboardGuid, none, InputDeviceKeyboard, 'H', 0.0f, 1.0f);
    module->BindDeviceInstances(0, c, nullptr);
    // Four bindings, but two entries: the three with the wheel's product share one.
    ASSERT_EQ(c.GetDeviceCount(), 2u);
    EXPECT_TRUE(GuidEquals(c.FindDeviceByProduct(kWheelProduct)->instance, kWheelInstance));
    EXPECT_TRUE(GuidEquals(c.FindDeviceByProduct(KeyboardDevice::kSystemKeyboardGuid)->instance,
                           KeyboardDevice::kSystemKeyboardGuid));
    const uint32_t id = c.FindDeviceByProduct(kWheelProduct)->id;
    const ControllerBinding* accelerate = c.FindBinding(kActionAccelerate, id, 0);
    EXPECT_EQ(accelerate->minimum, 0.25f);
    // 1 / (1 - 0.25) = 1.3333, so a pedal half way at 0.625 reads (0.625 - 0.25) * 1.3333 = 0.5.
    EXPECT_FLOAT_EQ(accelerate->reciprocalRange, 1.0f / 0.75f);
    const ControllerBinding* steer = c.FindBinding(kActionSteerLeft, id, 0);
    EXPECT_EQ(steer->minimum, -0.5f);
    // 1 / (-1 - -0.5) = -2. Full left then reads (-1 + 0.5) * -2 = 1: the sign of the range turns
    // the axis round.
    EXPECT_EQ(steer->reciprocalRange, -2.0f);
    const ControllerBinding* brake = c.FindBinding(kActionBrake, id, 0);
    EXPECT_EQ(brake->minimum, 1.0f);
    // Rest and maximum are both 1, so the range is 0. The factor 1 takes the place of a division
    // by zero.
    EXPECT_EQ(brake->reciprocalRange, 1.0f) << "no range: 1";
    const ControllerBinding* handbrake = c.FindBinding(kActionHandbrake, c.FindDeviceByProduct(KeyboardDevice::kSystemKeyboardGuid)->id, 0);
    EXPECT_EQ(handbrake->reciprocalRange, 1.0f);
    EXPECT_EQ(handbrake->minimum, 0.0f) << "only controller entries are recalibrated";

    // Bound again with an instance: recalibrated from the device's rest now.
    WheelElement(5)->rest = 0.5f;
    // The minimum is set from the rest, not added to, so binding again is harmless: 1 / (1 - 0.5)
    // = 2, with no trace of the earlier 0.25.
    module->BindDeviceInstances(0, c, nullptr);
    EXPECT_EQ(c.FindBinding(kActionAccelerate, id, 0)->minimum, 0.5f);
    EXPECT_EQ(c.FindBinding(kActionAccelerate, id, 0)->reciprocalRange, 2.0f);
}

// Applying a configuration replaces, for each device it names, all of that device's bindings in
// the player's configuration, then writes the applied configuration to the controls file. Devices
// it does not name keep theirs.
TEST_F(PeripheralsWheelTest, AppliedConfigurationMergesIntoThePlayersAndIsSaved)
{
    // A reference into the module, not a copy, so the checks below see what the commands did.
    ControllerConfiguration& player = *module->GetConfiguration(0);
    player.Initialise(u"Active Configuration");
    player.AddBinding(kActionAccelerate, kWheelProduct, kWheelInstance, InputDeviceDirectInput, 5, 0.0f, 1.0f);
    player.AddBinding(kActionBrake, kWheelProduct, kWheelInstance, InputDeviceDirectInput, 2, 0.0f, 1.0f);
    player.AddBinding(kActionPause, KeyboardDevice::kSystemKeyboardGuid, KeyboardDevice::kSystemKeyboardGuid,
                      InputDeviceKeyboard, 0x1B, 0.0f, 1.0f);
    ControllerConfiguration edited;
    edited.Initialise(u"Wheel");
    edited.AddBinding(kActionAccelerate, kWheelProduct, kWheelInstance, InputDeviceDirectInput, 1, 0.0f, -1.0f);
    // The command carries a pointer, so the edited configuration has to stay alive and unchanged
    // until the Update below has read it.
    PeripheralsApplyConfigurationCommand apply{ModuleCommandHeader(kPeripheralsApplyControllerConfiguration), &edited,
                                               0};
    Post(&apply, sizeof(apply));
    module->Update();
    // A controller's old bindings go; the keyboard's stay.
    ASSERT_EQ(player.GetBindingCount(), 2u);
    // Three bindings less the wheel's two, plus the new one, make two.
    const ControllerDeviceEntry* w = player.FindDeviceByInstance(kWheelInstance);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(player.FindBinding(kActionAccelerate, w->id, 0), nullptr);
    EXPECT_EQ(player.FindBinding(kActionAccelerate, w->id, 0)->element, 1u);
    // Brake is gone although the edited configuration never mentions it: the merge goes by device,
    // not by action.
    EXPECT_EQ(player.FindBinding(kActionBrake, w->id, 0), nullptr);
    // The section is named after the configuration. The fallback -1 tells a section that was never
    // written from one with a count of 0.
    EXPECT_EQ(platform::ReadProfileInt("Controllers_Wheel", "NumControllers", -1, controls.c_str()), 1);

    // No bindings: the entry's bindings are removed, and it is saved all the same.
    ControllerConfiguration cleared;
    cleared.Initialise(u"Cleared");
    // The device is added by hand, since AddBinding would bring a binding along with the entry.
    ControllerDeviceEntry e{0, InputDeviceDirectInput, kWheelProduct, kWheelInstance};
    cleared.AddDevice(e);
    module->ApplyConfiguration(0, cleared);
    // Only Pause on the keyboard is left. The wheel's entry went with its last binding, as the
    // next check shows.
    EXPECT_EQ(player.GetBindingCount(), 1u);
    EXPECT_EQ(player.FindDeviceByInstance(kWheelInstance), nullptr);
    // "Wheel" from the first part and "Cleared" from this one: another name adds a configuration
    // and does not overwrite.
    EXPECT_EQ(platform::ReadProfileInt("Configs", "NumConfigs", -1, controls.c_str()), 2);

    // A device that is not here: only saved.
    ControllerConfiguration absent;
    absent.Initialise(u"Absent");
    // Neither GUID belongs to a plugged-in device, so there is nothing to merge, but the file
    // still gains its third configuration.
    absent.AddBinding(kActionBrake, Guid(90), Guid(91), InputDeviceDirectInput, 2, 0.0f, 1.0f);
    module->ApplyConfiguration(0, absent);
    EXPECT_EQ(player.GetBindingCount(), 1u);
    EXPECT_EQ(platform::ReadProfileInt("Configs", "NumConfigs", -1, controls.c_str()), 3);
}

// Without a path of its own the user's controls file lies in the save folder, which a first
// start has not made yet: the save makes it rather than losing the remap, and the next load of
// the user's file finds the configuration there.
TEST_F(PeripheralsWheelTest, AConfigurationSavedBeforeTheSaveFolderExistsIsKept)
{
    platform::ScopedTempFolder home;
    // Declared after the folder, so it is destroyed first and the environment no longer names the
    // folder when that is removed.
    platform::ScopedEnvironment environment{"XDG_CONFIG_HOME", home.Path().c_str()};
    FixedStringN<UserPaths::kPathCapacity> saveFolder, file;
    ASSERT_TRUE(UserPaths::GetSaveFolder(saveFolder));
    ASSERT_TRUE(UserPaths::GetSaveFilePath("controls", file));
    // Getting the path must not create the folder; otherwise the save below would not be tested at
    // all.
    ASSERT_FALSE(std::filesystem::exists(saveFolder.GetText()));
    // The fixture gives the module a controls file of its own. Null sends it to the user's save
    // folder instead.
    module->controlsPath = nullptr;
    ControllerConfiguration edited;
    edited.Initialise(u"Wheel");
    edited.AddBinding(kActionAccelerate, kWheelProduct, kWheelInstance, InputDeviceDirectInput, 1, 0.0f, -1.0f);
    EXPECT_TRUE(module->SaveConfiguration(edited));
    EXPECT_TRUE(std::filesystem::is_directory(saveFolder.GetText()));
    // Reads the file at the path worked out beforehand, which shows where the save went without
    // relying on the module's own loader.
    EXPECT_EQ(platform::ReadProfileInt("Controllers_Wheel", "NumControllers", -1, file.GetText()), 1);
    ControllerConfiguration loaded;
    // Loading goes by device type and product and not by name, so a remap is found again whichever
    // configuration name it was saved under.
    ASSERT_TRUE(module->LoadUserConfiguration(loaded, InputDeviceDirectInput, kWheelProduct));
    ASSERT_EQ(loaded.GetBindingCount(), 1u);
    EXPECT_EQ(loaded.GetBinding(0).action, kActionAccelerate);
    EXPECT_EQ(loaded.GetBinding(0).element, 1u);
    EXPECT_EQ(loaded.GetBinding(0).maximum, -1.0f);
}

// After a device change the player's configuration is put in step with what is plugged in: entries
// of absent products are dropped, and present devices without an entry get a configuration if one
// can be found for them.
TEST_F(PeripheralsWheelTest, DeviceChangeDropsMissingProductsAndAddsWhatIsPresent)
{
    ControllerConfiguration& player = *module->GetConfiguration(0);
    player.Initialise(u"Active Configuration");
    player.AddBinding(kActionBrake, Guid(90), Guid(91), InputDeviceDirectInput, 2, 0.0f, 1.0f);
    // Called first without a player. The stale entry must survive, as there is no one to keep a
    // configuration for.
    module->RefreshAfterDeviceChange();
    EXPECT_EQ(player.GetBindingCount(), 1u) << "unassigned: nothing happens";
    module->controllerState.playerIndex = 0;
    module->RefreshAfterDeviceChange();
    EXPECT_EQ(player.FindDeviceByProduct(Guid(90)), nullptr);
    // The keyboard's and the pad's defaults; the wheel has neither presets nor defaults.
    ASSERT_EQ(player.GetDeviceCount(), 2u);
    EXPECT_NE(player.FindDeviceByInstance(KeyboardDevice::kSystemKeyboardGuid), nullptr);
    EXPECT_NE(player.FindDeviceByInstance(PadInstance()), nullptr);
    // The wheel is plugged in but gets no entry, so being present is not enough: a configuration
    // has to be found for the product.
    EXPECT_EQ(player.FindDeviceByProduct(kWheelProduct), nullptr);
}

// The UI reaches the module by name: a type with four properties, and one object, "Controls". The
// names, codes and arities are what UI data depends on, so a change to one of them breaks the
// lookup there, not the build.
TEST_F(PeripheralsTest, BindsItsStateAsControls)
{
    // The block backs the heap and the heap backs the manager. Destruction runs in the reverse
    // order of declaration, so they have to be declared in this one.
    std::vector<unsigned char> block(64 * 1024);
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), uint32_t(block.size())));
    DovBinding::BindingManager manager("Game Logic Module", &heap);
    ASSERT_TRUE(PeripheralsModule::RegisterWithBindingManager(manager, &handle));
    using DovBinding::EBindingValueType;
    const auto* type = manager.FindType(StringCrc32("PeripheralsModuleState"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "The Peripherals (ie controllers) Module.");
    // The two labels take an index besides the object, hence arity 2 and the open count of -1. The
    // two flags take the object alone and have count 1.
    const struct
    {
        const char* name;
        uint32_t count, code, arity;
        const char* description;
    } properties[] = {
        {"ButtonPrompt", uint32_t(-1), 13, 2, "Gets the button prompt for the specified action "},
        {"ButtonText", uint32_t(-1), 13, 2, "Gets the button text for the specified action "},
        {"NoBindingsControllerUsed", 1, 6, 1, "Are the active local player's controllers connected?"},
        {"IsActiveControllerKeyboard", 1, 6, 1, "Is the active controller a keyboard?"},
    };
    for (const auto& p : properties)
    {
        const auto* property = manager.FindProperty(type, StringCrc32(p.name));
        ASSERT_NE(property, nullptr) << p.name;
        EXPECT_EQ(property->count, p.count) << p.name;
        EXPECT_EQ(uint32_t(property->valueCode), p.code) << p.name;
        EXPECT_EQ(property->arity, p.arity) << p.name;
        EXPECT_STREQ(property->description, p.description);
    }
    const auto* object = manager.FindObject(StringCrc32("Controls"));
    ASSERT_NE(object, nullptr);
    // The object is the module's handle, not the module, so the getters have to find the state
    // through the handle.
    EXPECT_EQ(object->object, &handle);
    EXPECT_EQ(object->type, type);
    EXPECT_STREQ(object->description, "Control mappings from buttons to custom font characters");

    // The getters: the manager hands over the path's index less one, and the getter asks for the
    // label of that plus one, so the path names the action by its hash.
    LabelTables tables;
    module->uiLinks = {LabelTables::Find, LabelTables::Lookup, &tables};
    BindKey(kActionAccelerate, 'A');
    players.localPlayers[0].active = 1;
    players.localPlayers[0].controllerIndex = 0;
    const char16_t* text = nullptr;
    ASSERT_TRUE(manager.CallGetter(&handle, &text, 2, manager.FindProperty(type, StringCrc32("ButtonPrompt"))->location,
                                   StringCrc32("ACCELERATE")));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"[A]");
    EXPECT_TRUE(tables.askedPrompt);
    ASSERT_TRUE(manager.CallGetter(&handle, &text, 2, manager.FindProperty(type, StringCrc32("ButtonText"))->location,
                                   StringCrc32("ACCELERATE")));
    EXPECT_EQ(std::u16string(text), u"[A]");
    EXPECT_FALSE(tables.askedPrompt);
    // A hash that matches no action still succeeds and gives the default label; the UI sees no
    // error.
    ASSERT_TRUE(manager.CallGetter(&handle, &text, 2, manager.FindProperty(type, StringCrc32("ButtonText"))->location,
                                   StringCrc32("ACCELERATE") + 1));
    EXPECT_EQ(std::u16string(text), u"?");
    // Set by hand with no Update before the getter, because an update would work the flag out
    // again.
    module->unboundInputSeen = true;
    uint8_t flag = 0;
    ASSERT_TRUE(manager.CallGetter(&handle, &flag, 1,
                                   manager.FindProperty(type, StringCrc32("NoBindingsControllerUsed"))->location, 0));
    EXPECT_EQ(flag, 1);
    backend.SetKey('A', true);
    module->Update();
    // Cleared, so that the 1 below must come from this getter and not from the one before.
    flag = 0;
    ASSERT_TRUE(manager.CallGetter(&handle, &flag, 1,
                                   manager.FindProperty(type, StringCrc32("IsActiveControllerKeyboard"))->location, 0));
    EXPECT_EQ(flag, 1);
}

namespace
{
// The four players the output gathers (the UI's, then the race cars' three) and the car values,
// each recording the order it was asked in.
struct FeedbackSources
{
    ForceFeedbackPlayer players[4];
    // Four different values, two of them off to either side, with exact binary forms: a swapped,
    // scaled or wrongly negated value shows up in a plain comparison.
    float carValues[4] = {0.25f, 0.5f, -0.75f, 0.125f};
    std::vector<int> order;

    // The lambdas capture nothing, so that they convert to plain function pointers, and find this
    // object through the context instead. It must therefore outlive the links and not move while
    // they are in use.
    ForceFeedbackSources Links()
    {
        ForceFeedbackSources s;
        s.context = this;
        s.getPlayer = [](void* c, uint32_t n) -> ForceFeedbackPlayer* {
            auto* self = static_cast<FeedbackSources*>(c);
            self->order.push_back(int(n));
            return n < 4 ? &self->players[n] : nullptr;
        };
        s.copyCarFeedback = [](void* c, ForceFeedbackRecord& r) {
            auto* self = static_cast<FeedbackSources*>(c);
            // -1 stands for the car values, which keeps it apart from the player numbers 0 to 3.
            self->order.push_back(-1);
            r.carFeedback0 = self->carValues[0];
            r.carFeedback1 = self->carValues[1];
            r.carFeedback2 = self->carValues[2];
            r.carFeedback3 = self->carValues[3];
        };
        return s;
    }
};

// A player whose one slot holds fixed channel values (no curves): what Evaluate mixes.
void Hold(ForceFeedbackPlayer& p, float a, float b, float c, float d, bool active)
{
    // Init and Play come first, so that neither can replace the channel values written after them.
    p.Init(0);
    p.Play(1, 0);
    p.slots[0].values[0].value = a;
    p.slots[0].values[1].value = b;
    p.slots[0].values[2].value = c;
    p.slots[0].values[3].value = d;
    p.slots[0].step.stepValue = active ? 1 : 0;
}
} // namespace

// For each strength channel the output takes the strongest player, then applies the gain. The car
// values are copied past the gain, and inversion touches only the second and fourth of them.
TEST_F(PeripheralsTest, ForceFeedbackGathersThePlayersAndCarValuesThenAppliesGainAndInversion)
{
    FeedbackSources sources;
    // The overlaps tell a maximum from a sum: channel A has 0.2 and 0.1, which gives 0.2 * 0.5 =
    // 0.1, where a sum would give 0.15. Only the third player is active, and that is enough for
    // the whole record.
    Hold(sources.players[0], 0.2f, 0.0f, 0.0f, 0.0f, false);
    Hold(sources.players[1], 0.1f, 0.6f, 0.0f, 0.0f, false);
    Hold(sources.players[2], 0.0f, 0.3f, 0.8f, 0.0f, true);
    Hold(sources.players[3], 0.0f, 0.0f, 0.0f, 0.4f, false);
    ForceFeedbackOutput& out = module->forceFeedbackOutput;
    out.sources = sources.Links();
    out.gain = 0.5f;

    ForceFeedbackRecord r = out.Build();
    EXPECT_EQ(sources.order, (std::vector<int>{0, 1, 2, 3, -1})) << "players in order, then the car values";
    EXPECT_NEAR(r.strengthA, 0.1f, 1e-6f) << "the strongest of 0.2 and 0.1, halved";
    EXPECT_NEAR(r.strengthB, 0.3f, 1e-6f);
    EXPECT_NEAR(r.strengthC, 0.4f, 1e-6f);
    EXPECT_NEAR(r.strengthD, 0.2f, 1e-6f);
    EXPECT_TRUE(r.active);
    EXPECT_EQ(r.carFeedback0, 0.25f) << "the car values are not scaled by the gain";
    EXPECT_EQ(r.carFeedback1, 0.5f);
    EXPECT_EQ(r.carFeedback2, -0.75f);
    EXPECT_EQ(r.carFeedback3, 0.125f);

    out.inverted = true;
    r = out.Build();
    EXPECT_EQ(r.carFeedback0, 0.25f);
    EXPECT_EQ(r.carFeedback1, -0.5f) << "the second and fourth values only turn round";
    EXPECT_EQ(r.carFeedback2, -0.75f);
    EXPECT_EQ(r.carFeedback3, -0.125f);

    // Gain 0 or suppression: the neutral record (inversion still applies to its zeros).
    for (const auto& [gain, suppressed] : {std::pair{0.0f, false}, std::pair{1.0f, true}})
    {
        // Each pair switches the output off by one means alone, gain 0 or suppression, and
        // inverted is still set from above.
        out.gain = gain;
        out.suppressed = suppressed;
        sources.order.clear();
        r = out.Build();
        // The sources are not asked at all, so nothing in them needs to be valid while the output
        // is off.
        EXPECT_TRUE(sources.order.empty()) << gain;
        EXPECT_EQ(r.strengthA, 0.0f);
        EXPECT_EQ(r.strengthC, 0.0f);
        // The neutral first car value is 1, not 0, so a record filled with zeros is not the same
        // as the neutral one.
        EXPECT_EQ(r.carFeedback0, 1.0f);
        EXPECT_EQ(r.carFeedback2, 0.0f);
        EXPECT_FALSE(r.active);
    }
}

// A record goes out only while the module runs, local player 0 is active and the active device has
// an entry in configuration 0. When one of these fails, lastSent is false and the device hears
// nothing.
TEST_F(PeripheralsTest, ForceFeedbackGoesToTheActiveDeviceOfLocalPlayerZeroOnly)
{
    FeedbackSources sources;
    Hold(sources.players[1], 0.0f, 1.0f, 0.5f, 0.0f, true);
    module->forceFeedbackOutput.sources = sources.Links();
    // The pad becomes player 0's active device.
    module->gameLogic.assignDevice = true;
    module->gameLogic.assignPlayerIndex = 0;
    PressPad(kPadA);
    // This update assigns the pad; the one after it, with the switch off, settles the pad as the
    // active device.
    module->Update();
    module->gameLogic.assignDevice = false;
    module->Update();
    ASSERT_TRUE(module->controllerState.deviceConnected);
    // Later checks count from here, so sends made while the pad was being set up do not matter.
    const uint32_t sendsBefore = backend.Pad(0).vibrationSends;

    // Local player 0 not active: nothing is sent.
    module->AfterLoop();
    EXPECT_FALSE(module->forceFeedbackOutput.lastSent);
    EXPECT_EQ(backend.Pad(0).vibrationSends, sendsBefore);

    players.localPlayers[0].active = 1;
    players.localPlayers[0].controllerIndex = 0;
    module->AfterLoop();
    EXPECT_TRUE(module->forceFeedbackOutput.lastSent);
    EXPECT_EQ(backend.Pad(0).vibrationSends, sendsBefore + 1);
    EXPECT_EQ(backend.Pad(0).vibration.leftMotor, 65535) << "strengthB 1";
    // The strength is scaled to the motor's 16-bit range and cut off, not rounded: 0.5 * 65535 =
    // 32767.5 becomes 32767.
    EXPECT_EQ(backend.Pad(0).vibration.rightMotor, 32767) << "strengthC 0.5";

    // Suppressed: the neutral record still goes out and stops the motors.
    module->forceFeedbackOutput.suppressed = true;
    module->AfterLoop();
    // A motor keeps its last speed until told otherwise, so silence would leave the pad shaking.
    // The count proves that the zeros were really sent.
    EXPECT_EQ(backend.Pad(0).vibrationSends, sendsBefore + 2);
    EXPECT_EQ(backend.Pad(0).vibration.leftMotor, 0);
    EXPECT_EQ(backend.Pad(0).vibration.rightMotor, 0);

    // An active device id with no entry in configuration 0: nothing is sent.
    module->controllerState.activeDeviceId = 77;
    module->AfterLoop();
    EXPECT_FALSE(module->forceFeedbackOutput.lastSent);
    EXPECT_EQ(backend.Pad(0).vibrationSends, sendsBefore + 2);

    // Shutdown's stop puts the gain back to 1 and lifts suppression.
    module->forceFeedbackOutput.gain = 0.25f;
    // A restart thus begins with full strength, whatever gain or suppression was set before.
    EXPECT_TRUE(module->Shutdown());
    EXPECT_EQ(module->forceFeedbackOutput.gain, 1.0f);
    EXPECT_FALSE(module->forceFeedbackOutput.suppressed);
    module->AfterLoop();
    EXPECT_FALSE(module->forceFeedbackOutput.lastSent) << "not running";
    ASSERT_TRUE(module->Prepare());
}

// The game flow's menu view is the state of each menu action's action: accept is "VANTIX_ACCEPT"
// (39), cancel 40, pause 20, to the main menu 47, up 35, down 36, left 33, right 34, snapshot 11,
// photo 49; 2 the frame it goes down, 1 while held, 3 the frame it comes up. The directions'
// pulses are their auto-repeats.
TEST_F(PeripheralsTest, TheMenuActionsFollowTheirActionsStates)
{
    // Written out again rather than taken from kMenuActionSource, so that a changed table entry
    // fails here.
    const uint32_t sources[kMenuActionCount] = {39, 40, 20, 47, 35, 36, 33, 34, 11, 49};
    for (uint32_t m = 0; m < kMenuActionCount; ++m)
        BindKey(sources[m], 'A' + m);
    system->gameClock.step = 0.2f;
    system->gameClock.scale = 0.5f; // 0.1 s a frame
    const ControllerState& s = module->controllerState;
    // One key at a time goes through the whole cycle: 2 pressed, 1 held, 3 released, 0 up. Each
    // must be back at 0 before the next key, or the check on the other actions would fail.
    for (uint32_t m = 0; m < kMenuActionCount; ++m)
    {
        backend.SetKey('A' + m, true);
        module->Update();
        for (uint32_t other = 0; other < kMenuActionCount; ++other)
            EXPECT_EQ(s.menuActions[other], other == m ? 2u : 0u) << "menu action " << other << " with " << m << " down";
        module->Update();
        EXPECT_EQ(s.menuActions[m], 1u) << m;
        EXPECT_TRUE(s.IsMenuActionDown(MenuAction(m)));
        // The second held frame reaches 0.2 s: the direction's pulse fires.
        module->Update();
        // Pulse d belongs to menu action 4 + d. While accept, cancel or another action that is no
        // direction is held, all four must stay 0, although its key is held just as long.
        for (uint32_t d = 0; d < ControllerState::kRepeatDirections; ++d)
            EXPECT_EQ(s.repeatPulses[d], m == kMenuUp + d ? 1u : 0u) << "pulse " << d << " with " << m << " down";
        backend.SetKey('A' + m, false);
        module->Update();
        EXPECT_EQ(s.menuActions[m], 3u) << m;
        // State 3 is not 0, yet it does not count as down: test menuActions through this method
        // and not for being non-zero.
        EXPECT_FALSE(s.IsMenuActionDown(MenuAction(m)));
        module->Update();
        EXPECT_EQ(s.menuActions[m], 0u) << m;
    }
}

// The weapon buttons 0 to 3 are the states of the weapon actions left, right, up and down, which
// the default configurations bind to the keyboard's numeric pad keys 4, 6, 8 and 2 and to the
// pad's direction buttons left, right, up and down.
TEST_F(PeripheralsTest, TheWeaponButtonsFollowTheWeaponActionsOfTheDefaultConfigurations)
{
    module->gameLogic.assignDevice = true;
    module->gameLogic.assignPlayerIndex = 0;
    PressPad(kPadA);
    module->Update();
    module->gameLogic.assignDevice = false;
    // Lets go of A and runs a frame, so that the button used for the assignment is out of the way
    // before the loop.
    PressPad(0);
    module->Update();
    const ControllerState& s = module->controllerState;
    ASSERT_EQ(s.playerIndex, 0u);
    // The order must be that of kWeaponButtonSource: left, right, up, down. The pad's list below
    // follows the same order, so one index serves both.
    const char* const keys[kWeaponButtonCount] = {"KEY_NUMPAD4", "KEY_NUMPAD6", "KEY_NUMPAD8", "KEY_NUMPAD2"};
    const uint16_t pads[kWeaponButtonCount] = {kPadDpadLeft, kPadDpadRight, kPadDpadUp, kPadDpadDown};
    for (uint32_t b = 0; b < kWeaponButtonCount; ++b)
    {
        // The element index of a key is also the key code the backend takes. A name that is not
        // found would be negative, which the check stops before it is cast.
        const int32_t key = FindElementByName(InputDeviceKeyboard, keys[b]);
        ASSERT_GE(key, 0) << keys[b];
        backend.SetKey(uint32_t(key), true);
        module->Update();
        for (uint32_t other = 0; other < kWeaponButtonCount; ++other)
            EXPECT_EQ(s.weaponButtons[other], other == b ? 2u : 0u) << keys[b] << " down, button " << other;
        module->Update();
        EXPECT_EQ(s.weaponButtons[b], 1u) << keys[b] << " held";
        backend.SetKey(uint32_t(key), false);
        module->Update();
        EXPECT_EQ(s.weaponButtons[b], 3u) << keys[b] << " up";
        module->Update();
        EXPECT_EQ(s.weaponButtons[b], 0u) << keys[b];

        // PressPad sets the pad's whole button state, so no earlier button stays down beside this
        // one.
        PressPad(pads[b]);
        module->Update();
        for (uint32_t other = 0; other < kWeaponButtonCount; ++other)
            EXPECT_EQ(s.weaponButtons[other], other == b ? 2u : 0u) << "pad " << b << " down, button " << other;
        PressPad(0);
        module->Update();
        EXPECT_EQ(s.weaponButtons[b], 3u) << "pad " << b << " up";
        // Takes the button from released back to 0. Without this frame the next round would still
        // find a 3 where it expects 0.
        module->Update();
    }
    // A disabled driving group takes the weapon buttons with it.
    uint8_t enables[kActionGroupCount] = {1, 1, 1};
    enables[kActionGroupDriving] = 0;
    module->gameLogic.groupEnables = enables;
    PressPad(kPadDpadLeft);
    module->Update();
    // The weapon buttons copy the action states after the group check, so they need no switch of
    // their own.
    EXPECT_EQ(s.weaponButtons[0], 0u);
    // The enable bytes are local to this test, so the module must let go of them before it ends.
    module->gameLogic.groupEnables = nullptr;
}
