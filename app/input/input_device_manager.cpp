/*
 * Keeps a fixed array of slots filled with the attached input devices and polls them on each
 * Update. A worker thread finds the controllers: a device-change message sets m_reenumerate, the
 * next Update posts m_wake, and the thread runs one EnumerationPass and reports through
 * m_threadFinished. m_lock guards the slots between that thread and the callers; some methods take
 * it again while their caller holds it, so it must let its owner re-enter. Start has to succeed
 * before devices appear, and Shutdown joins the thread before it frees anything. The remaining
 * code turns a device into a display name by looking up its English name in a data list.
 */
#include "app/input/input_device_manager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/input/direct_input_device.h"
#include "app/input/mouse_device.h"
#include "app/input/xinput_device.h"
#include "app/platform/platform_window.h"
#include "core/memory/allocator.h"
#include "core/text/utf8.h"
#include "platform/debug_output.h"
#include "resource/vastrel_definition.h"

using namespace input;

// The index is the pad's user number. EnumerationPass recognises a pad that already has a slot by
// this id alone, so the four must differ from each other.
const DeviceGuid InputDeviceManager::kPadInstanceIds[kPadUserCount] = {
    {0xAC975B2E, 0xBC09, 0x49B1, {0x9C, 0x58, 0x7D, 0x56, 0xF5, 0x36, 0x3A, 0x78}},
    {0x315FFDC5, 0x07E0, 0x4A48, {0xB5, 0xB3, 0xE8, 0x48, 0x56, 0x17, 0x33, 0xF4}},
    {0x6A010184, 0x160C, 0x42D2, {0x96, 0x25, 0xB4, 0x98, 0x0C, 0x01, 0x27, 0x63}},
    {0x01967E99, 0x8172, 0x491F, {0x8C, 0xD3, 0xAC, 0xBE, 0xBD, 0x85, 0x87, 0x43}},
};

namespace
{
// The name is also a lookup key: GetDeviceDisplayName compares it byte for byte with the list's
// texts, so changing one here breaks its match there.
struct PadKind
{
    uint32_t subType;
    DeviceGuid product;
    const char* name;
};

// The first row serves every subtype not listed.
const PadKind kPadKinds[] = {
    {1, {0xC09E25E5, 0xB740, 0x495D, {0xBA, 0x04, 0xC8, 0x2B, 0xD4, 0xA7, 0x87, 0x53}}, "XInput Controller"},
    {2, {0x0C1B2D45, 0xF43D, 0x499A, {0x99, 0x69, 0xA5, 0x4C, 0x0E, 0x67, 0xDA, 0x88}}, "XInput Wheel"},
    {3,
     {0x4E377258, 0xA4CF, 0x4692, {0x95, 0x2E, 0xE6, 0x30, 0x9B, 0x47, 0x41, 0x5E}},
     "XInput Arcade Stick"},
    {4,
     {0x48BD0093, 0x7BB3, 0x4010, {0x81, 0x6D, 0xF1, 0x00, 0x3B, 0x6B, 0x55, 0xE7}},
     "XInput Flight Stick"},
    {5, {0xCFCF56E1, 0xE758, 0x4236, {0xA1, 0x5F, 0x08, 0x50, 0xFF, 0x98, 0x59, 0x51}}, "XInput Dance Pad"},
    {6, {0xCDD2F610, 0xA1D9, 0x42E6, {0xA5, 0xE3, 0xC6, 0x7B, 0x35, 0x9A, 0x09, 0x67}}, "XInput Guitar"},
    {8, {0x78348103, 0x17C9, 0x4CDF, {0xB2, 0x04, 0x11, 0x2D, 0x3A, 0x82, 0x4B, 0x6C}}, "XInput Drum Kit"},
};

// Subtype 2 gives the wheel row; 7 is not listed and gives the first row, the plain controller.
const PadKind& PadKindOf(uint32_t subType)
{
    for (const PadKind& kind : kPadKinds)
    {
        if (kind.subType == subType)
            return kind;
    }
    return kPadKinds[0];
}

const char16_t kUnknownName[] = u"<Unknown>";

// Up to four hexadecimal digits behind the marker; 0 when the marker or the digits are missing.
uint32_t ParseHexAfter(const char16_t* text, const char16_t* marker)
{
    const size_t markerLength = std::char_traits<char16_t>::length(marker);
    for (const char16_t* p = text; *p != 0; ++p)
    {
        // Only the first marker in the text counts; if no digit follows it, the result is 0 and
        // later markers are not tried.
        if (std::char_traits<char16_t>::compare(p, marker, markerLength) != 0)
            continue;
        uint32_t value = 0;
        const char16_t* digit = p + markerLength;
        for (int i = 0; i < 4 && digit[i] != 0; ++i)
        {
            const char16_t c = digit[i];
            uint32_t d;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            else if (c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else
                break;
            value = value * 16 + d;
        }
        return value;
    }
    return 0;
}

bool Contains(const char16_t* text, const char16_t* part)
{
    const size_t partLength = std::char_traits<char16_t>::length(part);
    for (const char16_t* p = text; *p != 0; ++p)
    {
        if (std::char_traits<char16_t>::compare(p, part, partLength) == 0)
            return true;
    }
    return false;
}

// Looks for a plugged device whose id text carries the wanted vendor and product numbers together
// with the IG_ mark.
class PadSurvey final : public PnpDeviceVisitor
{
public:
    explicit PadSurvey(uint32_t productWord) : m_productWord(productWord) {}

    bool Visit(const char16_t* deviceId) override
    {
        // An id without IG_ never matches, even with equal numbers; false lets the survey go on to
        // the next device.
        if (deviceId == nullptr || !Contains(deviceId, u"IG_"))
            return false;
        const uint32_t vid = ParseHexAfter(deviceId, u"VID_");
        const uint32_t pid = ParseHexAfter(deviceId, u"PID_");
        // The product number fills the high half and the vendor number the low half: VID_1234 with
        // PID_ABCD gives 0xABCD1234, the layout of the product id's data1.
        if (((pid << 16) | vid) == m_productWord)
            found = true;
        return found;
    }

    bool found = false;

private:
    uint32_t m_productWord;
};

// Bytes of the list's data resource; every item, text and header lies inside it.
struct DataBlock
{
    const uint8_t* begin;
    uint32_t size;

    bool Holds(const uint8_t* p, uint64_t bytes) const
    {
        // Compares against what is left after p instead of adding bytes to p, so a huge length
        // cannot wrap. With size 100 and p at 90, 10 bytes fit and 11 do not.
        return p >= begin && uint64_t(p - begin) <= size && bytes <= size - uint64_t(p - begin);
    }
};

// A text field of an item: within the item, its text within the data and terminated within its
// capacity, else null.
const char* ItemText(const DataBlock& block, const uint8_t* item, uint32_t itemSize, const VastrelFieldRecord* field)
{
    // The offset is tested against the item size before the subtraction, which would otherwise
    // wrap to a large unsigned number and pass.
    if (field == nullptr || (field->type & kVastrelTypeCodeMask) != kVastrelTypeString ||
        field->offset > itemSize || itemSize - field->offset < sizeof(VastrelString))
        return nullptr;
    const uint8_t* at = item + field->offset;
    VastrelString text;
    // Copied out because nothing guarantees that the field is aligned inside the item.
    std::memcpy(&text, at, sizeof text);
    // textOffset counts from the field itself, not from the start of the data. The first test
    // proves that the text's start lies in the block, the second that its whole capacity does.
    if (text.capacity == 0 || !block.Holds(at, text.textOffset) ||
        !block.Holds(at + text.textOffset, text.capacity))
        return nullptr;
    const char* chars = reinterpret_cast<const char*>(at + text.textOffset);
    // A terminator within the capacity is what lets the caller run strcmp on the result without
    // leaving the block.
    if (std::memchr(chars, 0, text.capacity) == nullptr)
        return nullptr;
    return chars;
}
} // namespace

// When the survey cannot be made the answer is false, so OnDirectInputDevice goes on to open the
// controller itself.
bool IsXInputDevice(InputBackend& backend, const DeviceGuid& product)
{
    PadSurvey survey(product.data1);
    if (!backend.SurveyPnpDevices(survey))
        return false;
    return survey.found;
}

const DeviceGuid& InputDeviceManager::PadProductId(uint32_t subType)
{
    return PadKindOf(subType).product;
}

// Lives on the stack for one pass, so a backend must not keep the visitor after
// EnumerateGameControllers returns.
class InputDeviceManager::EnumerationVisitor final : public ControllerVisitor
{
public:
    explicit EnumerationVisitor(InputDeviceManager& manager) : m_manager(manager) {}
    void Visit(const DeviceInstanceRecord& record) override { m_manager.OnDirectInputDevice(record); }

private:
    InputDeviceManager& m_manager;
};

InputDeviceManager::~InputDeviceManager()
{
    Shutdown();
}

// Returns raw memory or null. The caller constructs the device in it and must give StoreDevice the
// same size, because RemoveDevice frees the block with that size.
void* InputDeviceManager::AllocateDevice(uint32_t size, uint32_t alignment)
{
    return m_allocator->Allocate(size, kAllocationTag, 0, alignment, 0);
}

// Fails when already started, without an allocator or with zero slots; a null backend selects the
// null one. Failures after the arrays exist go through Shutdown, which copes with a partly
// finished start.
bool InputDeviceManager::Start(uint32_t slotCount, IAllocator* allocator, platform::WindowHandle window,
                               InputBackend* backend)
{
    if (IsStarted() || allocator == nullptr || slotCount == 0)
        return false;
    m_allocator = allocator;
    m_backend = backend != nullptr ? backend : &GetNullInputBackend();
    m_window = window;

    m_slots = static_cast<InputDevice**>(
        allocator->Allocate(sizeof(InputDevice*) * slotCount, kAllocationTag, 0, alignof(InputDevice*), 0));
    m_slotSizes = static_cast<uint32_t*>(
        allocator->Allocate(sizeof(uint32_t) * slotCount, kAllocationTag, 0, alignof(uint32_t), 0));
    m_seen = static_cast<uint8_t*>(allocator->Allocate(slotCount, kAllocationTag, 0, 1, 0));
    // Shutdown cannot clean up at this stage: m_slotCount is not set and the slots hold no defined
    // values yet. Whatever was allocated is freed here by hand.
    if (m_slots == nullptr || m_slotSizes == nullptr || m_seen == nullptr)
    {
        if (m_slots != nullptr)
            allocator->Free(m_slots, sizeof(InputDevice*) * slotCount);
        if (m_slotSizes != nullptr)
            allocator->Free(m_slotSizes, sizeof(uint32_t) * slotCount);
        if (m_seen != nullptr)
            allocator->Free(m_seen, slotCount);
        m_slots = nullptr;
        m_slotSizes = nullptr;
        m_seen = nullptr;
        return false;
    }
    m_slotCount = slotCount;
    // Must be done before the first Shutdown call below, which walks the slots and destroys every
    // non-null pointer.
    for (uint32_t i = 0; i < slotCount; ++i)
    {
        m_slots[i] = nullptr;
        m_slotSizes[i] = 0;
        m_seen[i] = 0;
    }

    // Makes the first Update request a pass, so controllers plugged in before the start are found
    // without a device message.
    m_reenumerate = true;
    m_enumerationFinished = false;
    m_threadFinished.store(0);
    // Shutdown leaves this at 1; without the reset, the thread of a second Start would quit at its
    // first wake.
    m_stop.store(0);

    // The semaphore has to exist before the thread, whose first act is to wait on it. Its count
    // starts at 0, so no pass runs until Update posts.
    SemaphoreParameters semaphore;
    SemaphoreParametersInit(semaphore, 0, true, kSemaphoreName);
    m_semaphoreMade = SemaphoreInit(m_wake, &semaphore, false);
    ThreadParameters thread;
    ThreadParametersInit(thread);
    thread.name = kThreadName;
    if (!m_semaphoreMade || ThreadStart(m_thread, &ThreadEntry, this, &thread, nullptr) == 0)
    {
        Shutdown();
        return false;
    }

    void* keyboard = AllocateDevice(sizeof(KeyboardDevice), alignof(KeyboardDevice));
    if (keyboard == nullptr)
    {
        Shutdown();
        return false;
    }
    m_keyboard = new (keyboard) KeyboardDevice(*m_backend);
    // All slots are still empty and there is at least one, so FirstFreeSlot gives 0 here and
    // cannot give -1.
    StoreDevice(uint32_t(FirstFreeSlot()), m_keyboard, sizeof(KeyboardDevice));

    // Hooked once the keyboard is stored, since OnWindowMessage forwards messages to it. Device
    // notifications are requested after that, when the hook can receive them.
    m_hookAdded = PlatformWindow::AddMessageHook(&OnWindowMessage, this);
    if (!m_hookAdded)
    {
        Shutdown();
        return false;
    }
    m_backend->RegisterDeviceNotifications(window);
    return true;
}

// Runs from the destructor and from failed starts too, so each step first checks that its part
// exists. The order matters: stop messages, stop the thread, then destroy what both of them use.
void InputDeviceManager::Shutdown()
{
    if (m_hookAdded)
    {
        PlatformWindow::RemoveMessageHook(&OnWindowMessage, this);
        m_hookAdded = false;
    }
    if (ThreadGetHandle(m_thread) != 0)
    {
        // The stop flag is set before the post, because the thread reads it right after waking.
        // Posting first could let it run a pass and go back to sleep, and the wait below would
        // never end.
        m_stop.store(1);
        SemaphorePost(m_wake, 1);
        ThreadWaitForEnd(m_thread);
        ThreadRelease(m_thread);
    }
    if (m_semaphoreMade)
    {
        SemaphoreDestroy(m_wake);
        m_semaphoreMade = false;
    }
    if (m_slots != nullptr)
    {
        {
            // RemoveDevice takes m_lock again inside this hold.
            AutoMutex hold(m_lock);
            for (uint32_t i = 0; i < m_slotCount; ++i)
                RemoveDevice(i);
        }
        // The allocator wants the size back with each block, so m_slotCount may only be cleared
        // after these calls.
        m_allocator->Free(m_slots, sizeof(InputDevice*) * m_slotCount);
        m_allocator->Free(m_slotSizes, sizeof(uint32_t) * m_slotCount);
        m_allocator->Free(m_seen, m_slotCount);
        m_slots = nullptr;
        m_slotSizes = nullptr;
        m_seen = nullptr;
    }
    m_slotCount = 0;
    m_keyboard = nullptr;
    m_mouse = nullptr;
    m_enumerationFinished = false;
}

// Overwrites the slot without freeing an occupant, so the slot must be empty. Pass only a fully
// built device: from here on Update may poll it.
void InputDeviceManager::StoreDevice(uint32_t slot, InputDevice* device, uint32_t size)
{
    AutoMutex hold(m_lock);
    m_slots[slot] = device;
    m_slotSizes[slot] = size;
}

// Empty slots are left alone. The lock is held until the slot is null again, so Update cannot poll
// a device that is being destroyed.
void InputDeviceManager::RemoveDevice(uint32_t slot)
{
    AutoMutex hold(m_lock);
    InputDevice* device = m_slots[slot];
    if (device == nullptr)
        return;
    if (device == m_keyboard)
        m_keyboard = nullptr;
    // The device was made by placement new in allocator memory, so its destructor is called
    // explicitly and the block is freed with the size kept from StoreDevice.
    device->~InputDevice();
    m_allocator->Free(device, m_slotSizes[slot]);
    m_slots[slot] = nullptr;
    m_slotSizes[slot] = 0;
}

// Only observes: handled stays untouched. Every message is passed on to the keyboard, including
// the device changes handled here.
int32_t InputDeviceManager::FirstFreeSlot() const
{
    for (uint32_t i = 0; i < m_slotCount; ++i)
    {
        if (m_slots[i] == nullptr)
            return int32_t(i);
    }
    return -1;
}

int32_t InputDeviceManager::OnWindowMessage(void* userData, platform::WindowHandle window, uint32_t message,
                                            uintptr_t wParam, intptr_t lParam, uint8_t* handled)
{
    (void)window;
    (void)handled;
    InputDeviceManager* self = static_cast<InputDeviceManager*>(userData);
    // lParam is read as a pointer only for arrival and removal with a non-zero value; for other
    // messages it can be a plain number.
    if (message == WM_DEVICECHANGE && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) &&
        lParam != 0)
    {
        const DeviceBroadcastHeader* header = reinterpret_cast<const DeviceBroadcastHeader*>(lParam);
        if (header->deviceType == DBT_DEVTYP_DEVICEINTERFACE)
            self->m_reenumerate = true;
    }
    if (self->m_keyboard != nullptr)
        self->m_keyboard->OnWindowMessage(message, wParam, lParam);
    return 0;
}

// m_enumerationFinished is true only from the first Update after a completed pass until the next
// Update.
void InputDeviceManager::ProcessEnumerationFlags()
{
    m_enumerationFinished = false;
    if (m_reenumerate)
    {
        // A notice that comes while a pass is running finds the count back at 0 and queues another
        // pass, so a device plugged in midway is still picked up.
        m_reenumerate = false;
        // The wake semaphore holds at most one request: many notices fold into one pass.
        if (m_semaphoreMade && SemaphoreGetCount(m_wake) < 1)
            SemaphorePost(m_wake, 1);
    }
    // The exchange reads and clears in one step, so a pass that ends at this moment is reported
    // now or next time, but not lost.
    m_enumerationFinished = m_threadFinished.exchange(0) != 0;
}

void InputDeviceManager::Update()
{
    if (!IsStarted())
        return;
    ProcessEnumerationFlags();
    // Held through all polls, so the worker thread cannot remove a device while its Poll runs.
    AutoMutex hold(m_lock);
    for (uint32_t i = 0; i < m_slotCount; ++i)
    {
        if (m_slots[i] != nullptr)
            m_slots[i]->Poll();
    }
}

// The context is the manager that Start passed to ThreadStart.
uint32_t InputDeviceManager::ThreadEntry(void* context)
{
    static_cast<InputDeviceManager*>(context)->EnumerationLoop();
    return 0;
}

void InputDeviceManager::EnumerationLoop()
{
    for (;;)
    {
        // A negative result means the wait did not take a post, so it is simply repeated.
        if (SemaphoreWait(m_wake, WaitForever) < 0)
            continue;
        if (m_stop.load() != 0)
            return;
        EnumerationPass();
        m_threadFinished.store(1);
    }
}

// Marks and sweeps the game controllers: clear the marks, let the visits set them for what is
// still attached, then remove unmarked ones. Pads are handled afterwards by asking each user
// number directly.
void InputDeviceManager::EnumerationPass()
{
    {
        // Released before the enumeration, so Update is not held up while the backend searches.
        AutoMutex hold(m_lock);
        for (uint32_t i = 0; i < m_slotCount; ++i)
            m_seen[i] = 0;
    }

    EnumerationVisitor visitor(*this);
    m_backend->EnumerateGameControllers(visitor);

    {
        AutoMutex hold(m_lock);
        for (uint32_t i = 0; i < m_slotCount; ++i)
        {
            // The kind test spares the keyboard and the pads, which no visit ever marks.
            if (m_slots[i] != nullptr && m_slots[i]->GetKind() == InputDeviceDirectInput && m_seen[i] == 0)
                RemoveDevice(i);
        }
    }

    for (uint32_t user = 0; user < kPadUserCount; ++user)
    {
        XInputState state = {};
        const bool answered = m_backend->PadGetState(user, state);
        const DeviceGuid& instance = kPadInstanceIds[user];
        const int32_t slot = FindDevice(instance);
        // A pad that answers but has no slot is added; one that has a slot but no longer answers
        // is removed further down. In the other two cases nothing changes.
        if (slot < 0 && answered)
        {
            XInputCapabilities caps = {};
            // A pad skipped here or for want of a slot or memory is tried again only when another
            // pass runs.
            if (!m_backend->PadGetCapabilities(user, 0, caps))
                continue;
            int32_t free;
            {
                AutoMutex hold(m_lock);
                free = FirstFreeSlot();
            }
            if (free < 0)
                continue;
            void* block = AllocateDevice(sizeof(XInputDevice), alignof(XInputDevice));
            if (block == nullptr)
                continue;
            XInputDevice* pad = new (block)
                XInputDevice(*m_backend, PadProductId(caps.subType), instance, user, caps.subType);
            StoreDevice(uint32_t(free), pad, sizeof(XInputDevice));
            char line[64];
            std::snprintf(line, sizeof line, "input: pad user %u in device slot %d\n", user, free);
            platform::DebugOutput(line);
        }
        else if (slot >= 0 && !answered)
        {
            RemoveDevice(uint32_t(slot));
        }
    }
}

// Called for each controller the backend reports, on the worker thread. It either marks a known
// device as seen or opens the new one and puts it in a slot.
void InputDeviceManager::OnDirectInputDevice(const DeviceInstanceRecord& record)
{
    if (IsXInputDevice(*m_backend, record.product))
        return; // the pad slots serve it
    int32_t free;
    {
        AutoMutex hold(m_lock);
        for (uint32_t i = 0; i < m_slotCount; ++i)
        {
            // Matched by instance, not product, so two controllers of the same model get a slot
            // each. A known one is not opened a second time.
            if (m_slots[i] != nullptr && GuidEquals(m_slots[i]->GetInstanceId(), record.instance))
            {
                m_seen[i] = 1;
                return;
            }
        }
        free = FirstFreeSlot();
    }
    if (free < 0)
        return; // no room until a device goes

    // Only this thread fills slots after start, so the free slot stays free while the device opens.
    InputBackendDevice* opened = m_backend->CreateDevice(record.instance);
    if (opened == nullptr)
        return;
    // Until a DirectInputDevice is built around it, opened belongs to this method, so each early
    // return must delete it.
    if (!opened->SetJoystickDataFormat())
    {
        delete opened;
        return;
    }
    opened->SetCooperativeLevel(m_window, kCooperativeExclusive | kCooperativeForeground);
    void* block = AllocateDevice(sizeof(DirectInputDevice), alignof(DirectInputDevice));
    if (block == nullptr)
    {
        delete opened;
        return;
    }
    DirectInputDevice* device = new (block) DirectInputDevice(record, opened);
    // Must finish before StoreDevice, which makes the device visible to Update.
    device->Initialise();
    StoreDevice(uint32_t(free), device, sizeof(DirectInputDevice));
    AutoMutex hold(m_lock);
    // Without this mark, the sweep at the end of the same pass would remove the device just added.
    m_seen[free] = 1;
}

int32_t InputDeviceManager::FindDevice(const DeviceGuid& instance)
{
    AutoMutex hold(m_lock);
    for (uint32_t i = 0; i < m_slotCount; ++i)
    {
        if (m_slots[i] != nullptr && GuidEquals(m_slots[i]->GetInstanceId(), instance))
            return int32_t(i);
    }
    return -1;
}

// Null for an empty slot and for an index past the end. The manager keeps ownership, here and in
// the finders below.
InputDevice* InputDeviceManager::GetSlot(uint32_t slot)
{
    AutoMutex hold(m_lock);
    return slot < m_slotCount ? m_slots[slot] : nullptr;
}

InputDevice* InputDeviceManager::FindDeviceByInstance(const DeviceGuid& instance)
{
    AutoMutex hold(m_lock);
    for (uint32_t i = 0; i < m_slotCount; ++i)
    {
        if (m_slots[i] != nullptr && GuidEquals(m_slots[i]->GetInstanceId(), instance))
            return m_slots[i];
    }
    return nullptr;
}

// With several devices of the same product, the one in the lowest slot is returned.
InputDevice* InputDeviceManager::FindDeviceByProduct(const DeviceGuid& product)
{
    AutoMutex hold(m_lock);
    for (uint32_t i = 0; i < m_slotCount; ++i)
    {
        if (m_slots[i] != nullptr && GuidEquals(m_slots[i]->GetProductId(), product))
            return m_slots[i];
    }
    return nullptr;
}

InputDevice* InputDeviceManager::GetConnectedDevice(uint32_t n)
{
    AutoMutex hold(m_lock);
    for (uint32_t i = 0; i < m_slotCount; ++i)
    {
        // n counts down on filled slots only. With slots 0 and 2 filled, n = 0 gives slot 0, n = 1
        // gives slot 2 and n = 2 gives null.
        if (m_slots[i] != nullptr && n-- == 0)
            return m_slots[i];
    }
    return nullptr;
}

// Without a keyboard, as before Start or after Shutdown, there are no events.
uint32_t InputDeviceManager::GetTextEventCount() const
{
    return m_keyboard != nullptr ? m_keyboard->GetTextEventCount() : 0;
}

const TextInputEvent* InputDeviceManager::GetTextEvent(uint32_t index) const
{
    return m_keyboard != nullptr ? m_keyboard->GetTextEvent(index) : nullptr;
}

// Asks the classes rather than a device, so a type can be told for a kind that has no device
// attached.
InputElementType InputDeviceManager::GetElementType(uint32_t deviceKind, uint32_t element) const
{
    switch (deviceKind)
    {
    case InputDeviceDirectInput:
        return DirectInputDevice::ElementType(element);
    case InputDeviceXInput:
        return XInputDevice::ElementType(element);
    case InputDeviceKeyboard:
        return KeyboardDevice::ElementType(element);
    case InputDeviceMouse:
        return MouseDevice::ElementType(element);
    default:
        return InputElementNone;
    }
}

// Capacity must be at least 1, since capacity - 1 is unsigned. False leaves out unwritten, and the
// caller has to supply a text.
bool InputDeviceManager::EnglishName(const InputDevice& device, char* out, uint32_t capacity) const
{
    const char* fixed = nullptr;
    switch (device.GetKind())
    {
    case InputDeviceDirectInput:
        Utf16ToUtf8(static_cast<const DirectInputDevice&>(device).GetInstanceRecord().instanceName, out,
                    capacity);
        return true;
    case InputDeviceXInput:
        fixed = PadKindOf(static_cast<const XInputDevice&>(device).GetSubType()).name;
        break;
    case InputDeviceKeyboard:
        fixed = "Keyboard";
        break;
    case InputDeviceMouse:
        fixed = "Mouse";
        break;
    default:
        return false;
    }
    std::strncpy(out, fixed, capacity - 1);
    // strncpy writes no terminator when the name fills the space, so one is always set.
    out[capacity - 1] = 0;
    return true;
}

// Finds the product's English name, searches the list for the item whose Value equals it and
// passes that item's DisplayString id to lookup. Whatever fails on the way yields the unknown
// name, so the result is never null.
const char16_t* InputDeviceManager::GetDeviceDisplayName(const DeviceGuid& product,
                                                         const DeviceNameList& list,
                                                         DisplayStringLookup lookup, void* lookupContext)
{
    // A name of 260 UTF-16 units takes at most three bytes a unit.
    char name[kDeviceNameCapacity * 3 + 1];
    {
        // Keeps the device alive while its name is copied; the search below works on the copy and
        // needs no lock.
        AutoMutex hold(m_lock);
        InputDevice* device = FindDeviceByProduct(product);
        if (device == nullptr || !EnglishName(*device, name, sizeof name))
            std::strcpy(name, "<Unknown>");
    }
    if (list.definition == nullptr || list.data == nullptr || list.itemDefinition == nullptr ||
        lookup == nullptr)
        return kUnknownName;

    const VastrelFieldRecord* items = list.definition->FindField("Items", list.definitionSize);
    if (items == nullptr || (items->type & kVastrelListFlag) == 0 || items->count == 0)
        return kUnknownName;
    const DataBlock block = {static_cast<const uint8_t*>(list.data), list.dataSize};
    // Checked before the pointer is formed, so headerAt cannot point beyond the end of the data.
    if (items->offset > block.size)
        return kUnknownName;
    const uint8_t* headerAt = block.begin + items->offset;
    // The header is read in place through a cast, so it must be aligned as well as inside the
    // block.
    if (!block.Holds(headerAt, sizeof(VastrelListHeader)) ||
        reinterpret_cast<uintptr_t>(headerAt) % alignof(VastrelListHeader) != 0)
        return kUnknownName;
    const VastrelListHeader* header = reinterpret_cast<const VastrelListHeader*>(headerAt);
    const uint8_t* elements = header->elements.Get();
    const uint32_t count = header->count;
    const uint32_t elementSize = header->elementSize;
    // Multiplied in 64 bits: 0x10000 items of 0x10000 bytes would come to 0 in 32 bits and pass
    // the test.
    if (elements == nullptr || elementSize == 0 || !block.Holds(elements, uint64_t(count) * elementSize))
        return kUnknownName;

    const VastrelFieldRecord* value = list.itemDefinition->FindField("Value", list.itemDefinitionSize);
    const VastrelFieldRecord* display = list.itemDefinition->FindField("DisplayString", list.itemDefinitionSize);
    // Only display needs a null test here; ItemText returns null for a missing value field, so no
    // item would match.
    if (display == nullptr || display->offset > elementSize || elementSize - display->offset < sizeof(uint32_t))
        return kUnknownName;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* item = elements + size_t(i) * elementSize;
        const char* text = ItemText(block, item, elementSize, value);
        // Items with an unusable text are skipped, not treated as an error. The first equal text
        // decides, even if its id turns out to be 0.
        if (text == nullptr || std::strcmp(text, name) != 0)
            continue;
        uint32_t id;
        std::memcpy(&id, item + display->offset, sizeof id);
        if (id == 0)
            return kUnknownName;
        const char16_t* shown = lookup(lookupContext, id);
        return shown != nullptr ? shown : kUnknownName;
    }
    return kUnknownName;
}
