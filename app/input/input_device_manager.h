#pragma once
#include <atomic>
#include <cstdint>

#include "app/input/input_backend.h"
#include "app/input/input_device.h"
#include "app/input/keyboard_device.h"
#include "core/threads/mutex.h"
#include "core/threads/semaphore.h"
#include "core/threads/thread.h"

class IAllocator;
class VastrelDefinition;

// The UI's device-name table: a list definition and its data, whose "Items" list holds records
// laid out by the item definition, each with a "Value" text and a "DisplayString" string id.
// The sizes are those of the three loaded resources: every read stays inside them.
struct DeviceNameList
{
    const VastrelDefinition* definition;
    const void* data;
    const VastrelDefinition* itemDefinition;
    uint32_t definitionSize;
    uint32_t dataSize;
    uint32_t itemDefinitionSize;
};

// The caller's string table: the text of a string id, or null when it has none.
using DisplayStringLookup = const char16_t* (*)(void* context, uint32_t stringId);

// Whether a controller product is one of the pads the four fixed pad slots already serve. The
// product's first word holds the USB vendor id in its low half and the product id in its high
// half; the plugged devices' id texts mark such pads with "IG_". Any failure answers false.
bool IsXInputDevice(input::InputBackend& backend, const DeviceGuid& product);

// The list of plugged input devices: the keyboard, game controllers and pads. Finding controllers
// is slow, so it runs on "InputDeviceThread", which sleeps until the main thread asks for a new
// pass (at start and whenever a device interface arrives or goes away).
class InputDeviceManager
{
public:
    static constexpr uint32_t kDefaultSlotCount = 4;
    static constexpr const char* kAllocationTag = "Input Device Manager";
    static constexpr const char* kThreadName = "InputDeviceThread";
    static constexpr const char* kSemaphoreName = "EnumControllers";
    static const DeviceGuid kPadInstanceIds[input::kPadUserCount];

    // The product identity of a pad of this subtype (unknown subtypes count as gamepads).
    static const DeviceGuid& PadProductId(uint32_t subType);

    InputDeviceManager() = default;
    InputDeviceManager(const InputDeviceManager&) = delete;
    InputDeviceManager& operator=(const InputDeviceManager&) = delete;
    // Shuts down when still running.
    virtual ~InputDeviceManager();
    // Once a frame on the main thread: wakes the thread when asked, publishes a finished pass and
    // polls every device.
    virtual void Update();
    // Answers 255; nothing in the game reads it.
    virtual uint32_t GetIdentifier() const { return 255; }
    virtual uint32_t GetTextEventCount() const;
    virtual const TextInputEvent* GetTextEvent(uint32_t index) const;
    // The element type of a device kind's element; 255 for an unknown kind.
    virtual InputElementType GetElementType(uint32_t deviceKind, uint32_t element) const;
    // The first step of Update: the re-enumerate request and the finished flag.
    virtual void ProcessEnumerationFlags();

    // False when the slots cannot be had, the thread does not start or the window takes no hook.
    // A null backend means the machine's own (none yet: no controllers).
    bool Start(uint32_t slotCount, IAllocator* allocator, platform::WindowHandle window,
               input::InputBackend* backend = nullptr);
    void Shutdown();
    bool IsStarted() const { return m_slots != nullptr; }

    // True in the frame after an enumeration pass ended.
    bool IsEnumerationFinished() const { return m_enumerationFinished; }

    // Slot of the device with that instance, or -1.
    int32_t FindDevice(const DeviceGuid& instance);
    uint32_t GetSlotCount() const { return m_slotCount; }
    InputDevice* GetSlot(uint32_t slot);
    // These take the lock for the look-up only. A device found may go at the end of the next pass,
    // so code that keeps using it holds the lock (GetLock) around look-up and use.
    InputDevice* FindDeviceByInstance(const DeviceGuid& instance);
    InputDevice* FindDeviceByProduct(const DeviceGuid& product);
    // The n-th non-empty slot, counting from 0.
    InputDevice* GetConnectedDevice(uint32_t n);
    Mutex& GetLock() { return m_lock; }
    KeyboardDevice* GetKeyboard() const { return m_keyboard; }

    // The shown name of a connected device of that product, through the device-name table and
    // the string table; "<Unknown>" when either has nothing for it.
    const char16_t* GetDeviceDisplayName(const DeviceGuid& product, const DeviceNameList& list,
                                         DisplayStringLookup lookup, void* lookupContext);

    // The window hook: notices device arrival and removal and feeds the keyboard.
    static int32_t OnWindowMessage(void* userData, platform::WindowHandle window, uint32_t message,
                                   uintptr_t wParam, intptr_t lParam, uint8_t* handled);

private:
    class EnumerationVisitor;
    static uint32_t ThreadEntry(void* context);
    void EnumerationLoop();
    void EnumerationPass();
    void OnDirectInputDevice(const input::DeviceInstanceRecord& record);
    void RemoveDevice(uint32_t slot);
    int32_t FirstFreeSlot() const;
    void* AllocateDevice(uint32_t size, uint32_t alignment);
    void StoreDevice(uint32_t slot, InputDevice* device, uint32_t size);
    bool EnglishName(const InputDevice& device, char* out, uint32_t capacity) const;

    IAllocator* m_allocator = nullptr;
    input::InputBackend* m_backend = nullptr;
    platform::WindowHandle m_window = nullptr;
    uint32_t m_slotCount = 0;
    InputDevice** m_slots = nullptr;
    uint32_t* m_slotSizes = nullptr; // what each device's block takes, for Free
    uint8_t* m_seen = nullptr;
    Mutex m_lock;
    KeyboardDevice* m_keyboard = nullptr;
    InputDevice* m_mouse = nullptr; // never made
    Thread m_thread;
    Semaphore m_wake;
    bool m_semaphoreMade = false;
    bool m_hookAdded = false;
    bool m_reenumerate = false;         // main thread only
    bool m_enumerationFinished = false; // published copy, main thread only
    std::atomic<uint8_t> m_threadFinished{0};
    std::atomic<uint8_t> m_stop{0};
};
