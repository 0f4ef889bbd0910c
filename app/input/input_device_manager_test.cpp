/*
 * Runs a started InputDeviceManager, thread included, against a fake backend, a checking allocator
 * and a game window, and looks at the slots it fills. A test sets up controllers and pads in the
 * backend, calls Start, then steps frames: a posted device message leaves a request, the next
 * Update wakes the thread, and a later Update publishes the finished pass. Results are read after
 * that publication, when the thread sleeps again and the slots hold still. The backend is shared
 * with the thread, so its enumeration counter is read under its lock. Later tests cover pad
 * recognition from id texts, window hook removal and the device-name table.
 */
#include "app/input/input_device_manager.h"

#include "app/input/direct_input_device.h"
#include "app/input/input_test_support.h"
#include "app/input/xinput_device.h"
#include "core/text/crc.h"
#include "platform/clock.h"
#include "resource/vastrel_definition.h"

#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace input;
using namespace input_test;

namespace
{
// Owns one manager and everything it works on. Each test starts the manager itself, so devices can
// be plugged into the backend before the thread first looks.
class ManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { window.SetActive(true); }
    void TearDown() override
    {
        // Shutdown has to come before the counts: until then the slots and devices are still
        // allocated and Live() could not be zero. It also runs after tests whose fixture manager
        // was not started, so it must cope with that.
        manager.Shutdown();
        EXPECT_EQ(allocator.Live(), 0u);
        EXPECT_EQ(allocator.badFrees, 0u);
    }

    // Four slots with the keyboard in the first leave three for controllers and pads; several
    // tests count on exactly that.
    bool StartManager() { return manager.Start(4, &allocator, window.handle, &backend); }

    bool Pass() { return RunPass(manager); }
    // Frames in which no pass may start.
    void IdleFrames(int count = 30)
    {
        // The sleep gives the enumeration thread real time to run. Without it, a pass started by
        // mistake might not be counted before the test reads the counter.
        for (int frame = 0; frame < count; ++frame)
        {
            manager.Update();
            platform::SleepMs(1);
        }
    }
    void Notify(uint32_t type = DBT_DEVTYP_DEVICEINTERFACE, uintptr_t event = DBT_DEVICEARRIVAL)
    {
        // The header lives on this stack frame and only its address is posted, so the hook has to
        // read it before Notify returns.
        DeviceBroadcastHeader header = {sizeof(DeviceBroadcastHeader), type, 0};
        window.Post(WM_DEVICECHANGE, event, reinterpret_cast<intptr_t>(&header));
    }
    uint32_t Enumerations()
    {
        // The counter is raised on the enumeration thread, so it is copied out while the lock is
        // held.
        auto hold = backend.Lock();
        return backend.enumerations;
    }
    uint32_t CountDevices(InputDeviceKind kind)
    {
        uint32_t count = 0;
        // GetConnectedDevice counts non-empty slots only, so a gap left by a removed device does
        // not end the loop early; the first null means there are no more devices.
        for (uint32_t n = 0; InputDevice* d = manager.GetConnectedDevice(n); ++n)
            count += d->GetKind() == kind ? 1 : 0;
        return count;
    }

    // Members are destroyed in reverse order. The manager keeps pointers to the three objects
    // above it, so it stays last and goes first.
    GameWindow window;
    FakeInputBackend backend;
    CheckingAllocator allocator;
    InputDeviceManager manager;
};
} // namespace

// The keyboard comes from Start itself, not from a pass: it is present here although no frame has
// run.
TEST_F(ManagerTest, StartPutsTheKeyboardFirst)
{
    ASSERT_TRUE(StartManager());
    EXPECT_FALSE(StartManager()) << "started once";
    EXPECT_EQ(manager.GetSlotCount(), 4u);
    InputDevice* keyboard = manager.GetSlot(0);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard, manager.GetKeyboard());
    EXPECT_EQ(keyboard->GetKind(), InputDeviceKeyboard);
    EXPECT_TRUE(GuidEquals(keyboard->GetProductId(), KeyboardDevice::kSystemKeyboardGuid));
    EXPECT_TRUE(GuidEquals(keyboard->GetInstanceId(), KeyboardDevice::kSystemKeyboardGuid));
    for (uint32_t slot = 1; slot < 4; ++slot)
        EXPECT_EQ(manager.GetSlot(slot), nullptr);
    // Slots run from 0 to 3; an index equal to the slot count gives null instead of reading past
    // the array.
    EXPECT_EQ(manager.GetSlot(4), nullptr);
    EXPECT_EQ(manager.GetIdentifier(), 255u);
    // The loop below would pass without checking anything if no tag had been recorded.
    ASSERT_FALSE(allocator.tags.empty());
    for (const std::string& tag : allocator.tags)
        EXPECT_EQ(tag, "Input Device Manager");
    // This lock is released at the end of the test body, before TearDown shuts the manager down,
    // so the thread can still finish.
    auto hold = backend.Lock();
    EXPECT_EQ(backend.notificationWindow, window.handle);
    EXPECT_EQ(backend.enumerations, 0u) << "the thread sleeps until the first frame";
}

TEST_F(ManagerTest, StartFailsCleanly)
{
    // A null allocator, a count of zero and a failing allocator are each refused. The last Start
    // succeeds on the same object, which shows that a failed attempt leaves nothing behind that
    // blocks a new one.
    EXPECT_FALSE(manager.Start(4, nullptr, window.handle, &backend));
    EXPECT_FALSE(manager.Start(0, &allocator, window.handle, &backend));
    allocator.failAll = true;
    EXPECT_FALSE(StartManager());
    EXPECT_FALSE(manager.IsStarted());
    allocator.failAll = false;
    EXPECT_TRUE(StartManager());
}

TEST_F(ManagerTest, PassesOnlyWhenAsked)
{
    ASSERT_TRUE(StartManager());
    ASSERT_TRUE(Pass()) << "the first frame asks for a pass";
    EXPECT_EQ(Enumerations(), 1u);
    manager.Update();
    // The finished flag is replaced on every Update, so code that waits for it has to look each
    // frame or it misses the pass.
    EXPECT_FALSE(manager.IsEnumerationFinished()) << "published for one frame";
    IdleFrames();
    EXPECT_EQ(Enumerations(), 1u);

    struct Case
    {
        uint32_t type;
        uintptr_t event;
        bool starts;
    } cases[] = {
        {DBT_DEVTYP_DEVICEINTERFACE, DBT_DEVICEARRIVAL, true},
        {DBT_DEVTYP_DEVICEINTERFACE, DBT_DEVICEREMOVECOMPLETE, true},
        {2, DBT_DEVICEARRIVAL, false},               // a volume
        {3, DBT_DEVICEREMOVECOMPLETE, false},        // a port
        {DBT_DEVTYP_DEVICEINTERFACE, 0x0007, false}, // some other device event
    };
    for (const Case& c : cases)
    {
        // The count is taken anew for each row, because the passes of earlier rows stay in the
        // total.
        const uint32_t before = Enumerations();
        Notify(c.type, c.event);
        if (c.starts)
        {
            ASSERT_TRUE(Pass());
        }
        // Idling follows the starting rows too, so a message that set off two passes would be
        // caught as well as one that wrongly set off any.
        IdleFrames();
        EXPECT_EQ(Enumerations(), before + (c.starts ? 1u : 0u)) << c.type << " " << c.event;
    }
    // A device-change message without its record starts nothing and does no harm.
    window.Post(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    // Reading the count after the post is early enough: a request only wakes the thread in the
    // next Update, and that comes with the idle frames.
    const uint32_t before = Enumerations();
    IdleFrames();
    EXPECT_EQ(Enumerations(), before);
}

// The request is a flag, not a counter, so an arrival and a removal before the same Update merge.
// The total is 2: one pass from the start and one for both messages.
TEST_F(ManagerTest, TwoNotificationsInOneFrameStartOnePass)
{
    ASSERT_TRUE(StartManager());
    ASSERT_TRUE(Pass());
    Notify();
    Notify(DBT_DEVTYP_DEVICEINTERFACE, DBT_DEVICEREMOVECOMPLETE);
    ASSERT_TRUE(Pass());
    IdleFrames();
    EXPECT_EQ(Enumerations(), 2u);
}

TEST_F(ManagerTest, ControllersTakeFreeSlotsOnly)
{
    // Stick B and Stick C share the product Guid(101) and differ only in their instance, so a
    // device has to be recognised by its instance id.
    auto a = backend.AddController(Guid(1), Guid(100), kWheelType, u"Wheel A");
    auto b = backend.AddController(Guid(2), Guid(101), kStickType, u"Stick B");
    auto c = backend.AddController(Guid(3), Guid(101), kStickType, u"Stick C");
    auto d = backend.AddController(Guid(4), Guid(102), kStickType, u"Stick D");
    ASSERT_TRUE(StartManager());
    ASSERT_TRUE(Pass());
    EXPECT_EQ(CountDevices(InputDeviceDirectInput), 3u);
    EXPECT_EQ(manager.FindDevice(Guid(4)), -1) << "no slot for the fourth";
    {
        auto hold = backend.Lock();
        // A controller without a slot is not even opened, so it costs nothing and stays available
        // for a later pass.
        EXPECT_EQ(d->opens, 0u);
        EXPECT_EQ(a->cooperativeFlags, kCooperativeExclusive | kCooperativeForeground);
    }
    EXPECT_EQ(manager.FindDevice(Guid(1)), 1);

    // Known devices stay as they are through another pass.
    Notify();
    ASSERT_TRUE(Pass());
    {
        auto hold = backend.Lock();
        // Still 1 after the second pass: a controller whose instance already has a slot is kept,
        // not opened again.
        EXPECT_EQ(a->opens, 1u);
    }

    // Slots now hold keyboard, A, B and C. In the next pass D is offered while B still sits in
    // slot 2, and B goes only at the end. It takes one more pass for D to get slot 2, hence the
    // second Notify.
    backend.Unplug(b);
    Notify(DBT_DEVTYP_DEVICEINTERFACE, DBT_DEVICEREMOVECOMPLETE);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(manager.FindDevice(Guid(2)), -1);
    EXPECT_EQ(manager.FindDevice(Guid(4)), -1) << "the slot frees only at the end of that pass";
    Notify();
    ASSERT_TRUE(Pass());
    EXPECT_EQ(manager.FindDevice(Guid(4)), 2) << "the freed slot goes to the waiting controller";
    EXPECT_EQ(manager.GetKeyboard(), manager.GetSlot(0)) << "the keyboard is never removed";
    auto hold = backend.Lock();
    EXPECT_EQ(b->openNow, 0u) << "the removed device was released";
}

TEST_F(ManagerTest, ControllersThatCannotBeOpenedAreSkipped)
{
    auto refused = backend.AddController(Guid(1), Guid(100), kWheelType, u"Refused");
    refused->openFails = true;
    // This one opens but then refuses its data format, a later failure than the one above. It must
    // be closed again, which the openNow check at the end confirms.
    auto noFormat = backend.AddController(Guid(2), Guid(100), kWheelType, u"No format");
    noFormat->dataFormatFails = true;
    ASSERT_TRUE(StartManager());
    ASSERT_TRUE(Pass());
    EXPECT_EQ(CountDevices(InputDeviceDirectInput), 0u);
    auto hold = backend.Lock();
    EXPECT_EQ(noFormat->openNow, 0u);
}

TEST_F(ManagerTest, PadsSeenByTheControllerScanAreNotAddedTwice)
{
    // The pad's product word is (PID << 16) | VID.
    auto pad = backend.AddController(Guid(1), {0x028E045E, 0, 0, {}}, kStickType, u"Pad");
    // Vendor 0A00 and product 0007 do match the first id text below, but that text lacks "IG_", so
    // the stick remains an ordinary controller.
    auto stick = backend.AddController(Guid(2), {0x00070A00, 0, 0, {}}, kStickType, u"Stick");
    backend.AddPnpDeviceId(u"USB\\VID_0A00&PID_0007\\5&2B&0&1"); // the stick: no "IG_"
    backend.AddPnpDeviceId(u"HID\\VID_045E&PID_028E&IG_00\\7&1A&0&0000");
    backend.Pad(0).connected = true;
    ASSERT_TRUE(StartManager());
    ASSERT_TRUE(Pass());
    EXPECT_EQ(CountDevices(InputDeviceDirectInput), 1u);
    EXPECT_EQ(CountDevices(InputDeviceXInput), 1u);
    EXPECT_EQ(manager.FindDevice(Guid(1)), -1);
    EXPECT_GE(manager.FindDevice(Guid(2)), 0);
    EXPECT_GE(manager.FindDevice(InputDeviceManager::kPadInstanceIds[0]), 0);

    // When the survey cannot be made the pad counts as an ordinary controller.
    {
        // With the survey failing, the same pad is taken by both scans. Keyboard, stick, pad slot
        // and controller then fill all four slots, so the test needs every one of them.
        auto hold = backend.Lock();
        backend.surveyFails = true;
    }
    Notify();
    ASSERT_TRUE(Pass());
    EXPECT_GE(manager.FindDevice(Guid(1)), 0);
    (void)pad;
    (void)stick;
}

// In the matching first row, VID_045E gives the low half and PID_028E the high half, together
// 0x028E045E. In the VID_12345 row only 1234 is read, and with PID_0001 that makes 0x00011234.
TEST(IsXInputDevice, ReadsVendorAndProductFromTheIdText)
{
    struct Case
    {
        const char16_t* id;
        uint32_t productWord;
        bool expected;
    } cases[] = {
        {u"HID\\VID_045E&PID_028E&IG_00\\7&1A", 0x028E045E, true},
        {u"HID\\VID_045E&PID_028E&IG_00\\7&1A", 0x028E045F, false},
        {u"HID\\VID_045E&PID_028E\\7&1A", 0x028E045E, false}, // not a pad interface
        {u"HID\\VID_045E&IG_01", 0x0000045E, true},           // a missing product id counts as 0
        {u"HID\\VID_ZZZZ&PID_0001&IG_00", 0x00010000, true},  // unparsable as 0
        {u"HID\\VID_12345&PID_0001&IG_00", 0x00011234, true}, // four digits at most
        {u"HID\\vid_045e&pid_028e&IG_00", 0x028E045E, false}, // the markers are upper case
    };
    for (const Case& c : cases)
    {
        // Each row needs a fresh backend. The id of the first row would otherwise still be listed
        // and make the third row, which has the same product word, answer true.
        FakeInputBackend backend;
        // A second id without "IG_" makes the answer depend on going through the list, not on a
        // single entry.
        backend.AddPnpDeviceId(u"ACPI\\PNP0303\\4&1D");
        backend.AddPnpDeviceId(c.id);
        EXPECT_EQ(IsXInputDevice(backend, DeviceGuid{c.productWord, 0, 0, {}}), c.expected)
            << std::string(c.id, c.id + std::char_traits<char16_t>::length(c.id)).c_str();
    }
    FakeInputBackend failing;
    failing.AddPnpDeviceId(cases[0].id);
    failing.surveyFails = true;
    EXPECT_FALSE(IsXInputDevice(failing, DeviceGuid{0x028E045E, 0, 0, {}}));
    EXPECT_FALSE(IsXInputDevice(GetNullInputBackend(), DeviceGuid{0x028E045E, 0, 0, {}}));
}

TEST_F(ManagerTest, PadsComeAndGoByUserIndex)
{
    backend.Pad(1).connected = true;
    backend.Pad(1).subType = 2;
    backend.Pad(2).connected = true;
    backend.Pad(2).subType = 7; // unknown: a gamepad
    backend.Pad(3).connected = true;
    // The pad is connected but its capabilities cannot be read, so no device is made for it and
    // the count below is 2, not 3.
    backend.Pad(3).capabilitiesFail = true;
    ASSERT_TRUE(StartManager());
    ASSERT_TRUE(Pass());
    EXPECT_EQ(CountDevices(InputDeviceXInput), 2u);
    InputDevice* wheel = manager.FindDeviceByInstance(InputDeviceManager::kPadInstanceIds[1]);
    ASSERT_NE(wheel, nullptr);
    EXPECT_TRUE(GuidEquals(wheel->GetProductId(), InputDeviceManager::PadProductId(2)));
    // Subtype 2 decides the product identity only; IsWheel still answers false for a pad.
    EXPECT_FALSE(wheel->IsWheel());
    InputDevice* other = manager.FindDeviceByInstance(InputDeviceManager::kPadInstanceIds[2]);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(GuidEquals(other->GetProductId(), InputDeviceManager::PadProductId(1)));
    EXPECT_EQ(manager.FindDeviceByInstance(InputDeviceManager::kPadInstanceIds[3]), nullptr);

    // The wheel moves from index 1 to index 3.
    {
        auto hold = backend.Lock();
        backend.Pad(1).connected = false;
        // Assigning a new FakePad also clears capabilitiesFail, which would otherwise keep index 3
        // out again.
        backend.Pad(3) = FakePad{};
        backend.Pad(3).connected = true;
        backend.Pad(3).subType = 2;
    }
    Notify(DBT_DEVTYP_DEVICEINTERFACE, DBT_DEVICEREMOVECOMPLETE);
    // One pass handles the removal and the arrival. Keyboard and two pads leave one slot empty, so
    // the pad at index 3 does not have to wait for the slot of index 1.
    ASSERT_TRUE(Pass());
    EXPECT_EQ(manager.FindDeviceByInstance(InputDeviceManager::kPadInstanceIds[1]), nullptr);
    InputDevice* moved = manager.FindDeviceByInstance(InputDeviceManager::kPadInstanceIds[3]);
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(GuidEquals(manager.FindDeviceByProduct(InputDeviceManager::PadProductId(2))->GetInstanceId(),
                           InputDeviceManager::kPadInstanceIds[3]));
}

TEST_F(ManagerTest, FixedPadIdentities)
{
    // The identities are written out as literals and not taken from the manager's table, so an
    // accidental change to that table fails here.
    const DeviceGuid first = {0xAC975B2E, 0xBC09, 0x49B1, {0x9C, 0x58, 0x7D, 0x56, 0xF5, 0x36, 0x3A, 0x78}};
    EXPECT_TRUE(GuidEquals(InputDeviceManager::kPadInstanceIds[0], first));
    EXPECT_EQ(InputDeviceManager::kPadInstanceIds[3].data1, 0x01967E99u);
    const struct
    {
        // Subtypes 0, 7 and 200 have no entry of their own and share the first word of subtype 1,
        // the gamepad.
        uint32_t subType;
        uint32_t firstWord;
    } products[] = {{1, 0xC09E25E5}, {2, 0x0C1B2D45}, {3, 0x4E377258}, {4, 0x48BD0093}, {5, 0xCFCF56E1},
                    {6, 0xCDD2F610}, {8, 0x78348103}, {0, 0xC09E25E5}, {7, 0xC09E25E5}, {200, 0xC09E25E5}};
    for (const auto& p : products)
        EXPECT_EQ(InputDeviceManager::PadProductId(p.subType).data1, p.firstWord) << p.subType;
}

TEST_F(ManagerTest, UpdatePollsAndPublishesText)
{
    ASSERT_TRUE(StartManager());
    {
        auto hold = backend.Lock();
        // Key state reaches the keyboard through the backend and is polled, while text arrives as
        // window messages. One Update has to deliver both, and no enumeration pass is needed for
        // it.
        backend.SetKey('A', true);
    }
    window.Post(WM_CHAR, 'q', 1);
    window.Post(platform::WM_KEYDOWN, 0x0D, 1);
    manager.Update();
    EXPECT_EQ(manager.GetKeyboard()->GetElement('A')->current, 1.0f);
    ASSERT_EQ(manager.GetTextEventCount(), 2u);
    EXPECT_EQ(manager.GetTextEvent(0)->character, 'q');
    EXPECT_EQ(manager.GetTextEvent(1)->kind, uint32_t(TextInputEnter));
    EXPECT_EQ(manager.GetTextEvent(2), nullptr);
}

TEST_F(ManagerTest, LookupsAndElementTypes)
{
    backend.AddController(Guid(1), Guid(100), kWheelType, u"Wheel");
    backend.Pad(0).connected = true;
    ASSERT_TRUE(StartManager());
    ASSERT_TRUE(Pass());
    EXPECT_EQ(manager.GetConnectedDevice(0), manager.GetKeyboard());
    ASSERT_NE(manager.GetConnectedDevice(1), nullptr);
    ASSERT_NE(manager.GetConnectedDevice(2), nullptr);
    // There are three devices in four slots, so n = 3 gives null although slot 3 is a valid index.
    EXPECT_EQ(manager.GetConnectedDevice(3), nullptr);
    EXPECT_EQ(manager.FindDeviceByProduct(Guid(100)), manager.FindDeviceByInstance(Guid(1)));
    EXPECT_EQ(manager.FindDeviceByProduct(Guid(55)), nullptr);
    EXPECT_EQ(manager.FindDevice(Guid(55)), -1);

    EXPECT_EQ(manager.GetElementType(InputDeviceDirectInput, 30), InputElementButton);
    EXPECT_EQ(manager.GetElementType(InputDeviceXInput, 10), InputElementTrigger);
    EXPECT_EQ(manager.GetElementType(InputDeviceKeyboard, 65), InputElementKey);
    // The element type depends on the kind alone: the mouse gets an answer although the manager
    // has no mouse device.
    EXPECT_EQ(manager.GetElementType(InputDeviceMouse, 5), InputElementRelativeAxis);
    EXPECT_EQ(manager.GetElementType(9, 0), InputElementNone);
}

TEST_F(ManagerTest, ShutdownTakesTheHookBack)
{
    {
        // Shutdown is not called, so the destructor has to stop the thread, take the hook out and
        // free the blocks through the fixture's allocator.
        InputDeviceManager scoped;
        ASSERT_TRUE(scoped.Start(4, &allocator, window.handle, &backend));
    }
    EXPECT_EQ(allocator.Live(), 0u);
    // A message after the manager went must not reach it.
    window.Post(WM_CHAR, 'x', 1);
    DeviceBroadcastHeader header = {12, DBT_DEVTYP_DEVICEINTERFACE, 0};
    window.Post(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<intptr_t>(&header));
    // And the hook table has room again for the next lifetime.
    for (int i = 0; i < 6; ++i)
    {
        // Every round ends with the destructor. If it left its hook entry behind, the window could
        // run out of room and Start would return false.
        InputDeviceManager again;
        ASSERT_TRUE(again.Start(4, &allocator, window.handle, &backend)) << i;
    }
}

namespace
{
// The UI's device-name table as loaded data: static storage keeps it below 2 GiB.
struct NameItem
{
    VastrelString value;
    uint32_t displayString;
    char text[32];
};

// Each of the three resources as one block: a definition with its records, and the list data.
struct ListDefinitionResource
{
    VastrelDefinition head;
    VastrelFieldRecord fields[1];
};
struct ItemDefinitionResource
{
    VastrelDefinition head;
    VastrelFieldRecord fields[2];
};
// The header and its items share one block, so sizeof(NameData) is the single limit for the list,
// its items and their texts.
struct NameData
{
    VastrelListHeader header;
    NameItem items[5];
};
ListDefinitionResource g_listDefinition;
ItemDefinitionResource g_itemDefinition;
NameData g_data;
// Short names for parts of the blocks above. They must stay references: copies would lie outside
// the resources whose sizes are passed on.
VastrelFieldRecord (&g_listFields)[1] = g_listDefinition.fields;
VastrelFieldRecord (&g_itemFields)[2] = g_itemDefinition.fields;
NameItem (&g_items)[5] = g_data.items;
VastrelListHeader& g_listData = g_data.header;

void SetItem(NameItem& item, const char* text, uint32_t id)
{
    // The text offset counts from the value field itself, not from the start of the item.
    item.value.textOffset = offsetof(NameItem, text) - offsetof(NameItem, value);
    item.value.capacity = sizeof item.text;
    // At most 31 characters are copied. The static array starts out zeroed, so the last byte
    // remains the terminator even for a longer name.
    std::strncpy(item.text, text, sizeof item.text - 1);
    item.displayString = id;
}

const char16_t* LookUp(void* context, uint32_t id)
{
    // Counts each call, also one that finds no text, so a test can tell whether the string table
    // was asked at all.
    ++*static_cast<int*>(context);
    switch (id)
    {
    case 100:
        return u"Clavier";
    case 200:
        return u"Volant";
    case 300:
        return u"Mein Lenkrad";
    default:
        return nullptr;
    }
}
} // namespace

TEST_F(ManagerTest, DisplayNamesComeFromTheNameTable)
{
    // Fields are found by the checksum of their name, so these strings must match the ones the
    // manager looks for exactly.
    g_listFields[0] = {StringCrc32("Items"), kVastrelListFlag | 8, 1, 0, sizeof(NameItem)};
    g_itemFields[0] = {StringCrc32("Value"), kVastrelTypeString, 1, offsetof(NameItem, value), 8};
    g_itemFields[1] = {StringCrc32("DisplayString"), 7, 1, offsetof(NameItem, displayString), 4};
    SetItem(g_items[0], "Keyboard", 100);
    SetItem(g_items[1], "XInput Wheel", 200);
    SetItem(g_items[2], "Test Wheel \xC3\xA9", 300); // a name beyond ASCII matches in UTF-8
    SetItem(g_items[3], "XInput Guitar", 0);         // no string for it
    SetItem(g_items[4], "XInput Drum Kit", 999);     // unknown to the string table
    g_listData.elements = reinterpret_cast<const uint8_t*>(g_items);
    g_listData.count = 5;
    g_listData.elementSize = sizeof(NameItem);
    g_listDefinition.head = {{0, 0}, g_listFields, 1};
    g_itemDefinition.head = {{0, 0}, g_itemFields, 2};
    // The list only points at the static blocks, so later edits to them take effect without
    // building it again. The three sizes are fixed here and are what the spoiled cases run up
    // against.
    const DeviceNameList list = {&g_listDefinition.head, &g_data,          &g_itemDefinition.head,
                                 sizeof g_listDefinition, sizeof g_data, sizeof g_itemDefinition};

    // The device name is UTF-16 with U+00E9, while the table holds the bytes C3 A9. They match
    // only after conversion to UTF-8.
    backend.AddController(Guid(1), Guid(100), kWheelType, u"Test Wheel \u00E9");
    backend.Pad(0).connected = true;
    backend.Pad(0).subType = 2;
    backend.Pad(1).connected = true;
    backend.Pad(1).subType = 6;
    ASSERT_TRUE(StartManager());
    ASSERT_TRUE(Pass());

    int lookups = 0;
    auto name = [&](const DeviceGuid& product)
    {
        const char16_t* text = manager.GetDeviceDisplayName(product, list, &LookUp, &lookups);
        return std::u16string(text != nullptr ? text : u"(null)");
    };
    EXPECT_EQ(name(KeyboardDevice::kSystemKeyboardGuid), u"Clavier");
    EXPECT_EQ(name(InputDeviceManager::PadProductId(2)), u"Volant");
    EXPECT_EQ(name(Guid(100)), u"Mein Lenkrad");
    EXPECT_EQ(name(InputDeviceManager::PadProductId(6)), u"<Unknown>") << "id 0";
    EXPECT_EQ(name(Guid(77)), u"<Unknown>") << "no such device";
    // Only the three names found went to the string table. The entry with id 0 and the product
    // without a device were answered before any call.
    EXPECT_EQ(lookups, 3);

    backend.Pad(2).connected = true;
    backend.Pad(2).subType = 8;
    Notify();
    ASSERT_TRUE(Pass());
    EXPECT_EQ(name(InputDeviceManager::PadProductId(8)), u"<Unknown>") << "the string table has nothing";

    // A table without the fields, or no table at all.
    g_listDefinition.head.fieldCount = 0;
    EXPECT_EQ(std::u16string(manager.GetDeviceDisplayName(Guid(100), list, &LookUp, &lookups)), u"<Unknown>");
    g_listDefinition.head.fieldCount = 1;
    // A table of nulls is a valid argument and gives the fallback text, so callers need not check
    // for it.
    const DeviceNameList none = {nullptr, nullptr, nullptr, 0, 0, 0};
    EXPECT_EQ(std::u16string(manager.GetDeviceDisplayName(Guid(100), none, &LookUp, &lookups)), u"<Unknown>");

    // Spoiled data: every offset, count and text is checked against its resource, and the
    // list still answers afterwards.
    struct Case
    {
        const char* what;
        // Plain function pointers are enough because the lambdas capture nothing and touch only
        // the static blocks.
        void (*spoil)();
        void (*mend)();
    };
    // Each row breaks one value. A count of 6 claims one item more than the five stored. An item
    // size of 0 needs its own check, since 5 * 0 bytes would fit into any block. Item 2 is the one
    // spoiled in the text rows because its name is the one searched for.
    const Case cases[] = {
        {"list header past the data", [] { g_listFields[0].offset = sizeof(NameData) - 4; },
         [] { g_listFields[0].offset = 0; }},
        {"list header misaligned", [] { g_listFields[0].offset = 2; }, [] { g_listFields[0].offset = 0; }},
        {"more items than the data holds", [] { g_listData.count = 6; }, [] { g_listData.count = 5; }},
        {"a count of 0xFFFFFFFF", [] { g_listData.count = 0xFFFFFFFFu; }, [] { g_listData.count = 5; }},
        {"items of size 0", [] { g_listData.elementSize = 0; },
         [] { g_listData.elementSize = sizeof(NameItem); }},
        {"item text past the data", [] { g_items[2].value.textOffset = 0x10000; },
         [] { g_items[2].value.textOffset = offsetof(NameItem, text) - offsetof(NameItem, value); }},
        {"item text capacity past the data", [] { g_items[2].value.capacity = 0x10000; },
         [] { g_items[2].value.capacity = sizeof g_items[2].text; }},
        {"list field records past the definition", [] { g_listDefinition.head.fieldCount = 2; },
         [] { g_listDefinition.head.fieldCount = 1; }},
        {"item field records past the definition", [] { g_itemDefinition.head.fieldCount = 9; },
         [] { g_itemDefinition.head.fieldCount = 2; }},
    };
    for (const Case& c : cases)
    {
        c.spoil();
        EXPECT_EQ(std::u16string(manager.GetDeviceDisplayName(Guid(100), list, &LookUp, &lookups)), u"<Unknown>")
            << c.what;
        // Mending and asking again proves that the row's own change caused the failure, and gives
        // the next row an intact table to start from.
        c.mend();
        EXPECT_EQ(std::u16string(manager.GetDeviceDisplayName(Guid(100), list, &LookUp, &lookups)),
                  u"Mein Lenkrad")
            << c.what;
    }
}
