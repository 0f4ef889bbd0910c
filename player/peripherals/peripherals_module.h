#pragma once
// The peripherals module: turns controller, keyboard and wheel input into the game actions,
// keeps the local player's controller configuration and its files.
#include <cstddef>
#include <cstdint>

#include "app/input/controller_input.h"
#include "app/input/keyboard_device.h"
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_command_header.h"
#include "app/modules/module_stand_in.h"
#include "core/memory/memory_heap.h"
#include "player/peripherals/action_table.h"
#include "player/peripherals/force_feedback_output.h"
#include "player/peripherals/motion_seat_feed.h"
#include "player/peripherals/webcam_capture.h"

// One action this frame: value 0..1, state (0 up, 1 held, 2 pressed, 3 released) and the device
// entry that gave it (-1 none). The device layer's record.
using ActionValue = ActionState;

// The menu actions the game flow reads, by their place in the controller record.
enum MenuAction : uint32_t
{
    kMenuAccept = 0,
    kMenuCancel = 1,
    kMenuPause = 2,
    kMenuToMain = 3,
    kMenuUp = 4,
    kMenuDown = 5,
    kMenuLeft = 6,
    kMenuRight = 7,
    kMenuSnapshot = 8,
    kMenuPhoto = 9,
    kMenuActionCount = 10,
};

// The action each menu action reads, in the menu actions' order: accept, cancel, pause, to the
// main menu, up, down, left, right, snapshot and photo.
inline constexpr uint32_t kMenuActionSource[kMenuActionCount] = {39, 40, 20, 47, 35, 36, 33, 34, 11, 49};

// The four weapon buttons the weapon code reads, by their place in the controller record, and
// the action each reads: left, right, up and down of the weapon actions.
inline constexpr uint32_t kWeaponButtonCount = 4;
inline constexpr uint32_t kWeaponButtonSource[kWeaponButtonCount] = {kActionWeaponLeft, kActionWeaponRight,
                                                                     kActionWeaponUp, kActionWeaponDown};

// The actions of the one controller slot the module keeps (that of player 0).
struct ControllerState
{
    // 1: no player configuration assigned; only 0 is ever assigned.
    static constexpr uint32_t kUnassigned = 1;
    static constexpr float kFirstRepeat = 0.2f;
    static constexpr float kNextRepeat = 0.1f;

    uint32_t playerIndex = kUnassigned;
    int32_t activeDeviceId = 0;
    DeviceGuid activeDeviceInstance = {};
    ActionValue actions[kActionCount] = {};
    bool deviceConnected = false;
    bool anyActionHeld = false;
    float repeatTimer[kActionCount] = {};
    bool repeatFired[kActionCount] = {};
    bool repeating[kActionCount] = {};
    bool activeDeviceIsWheel = false;

    // The game flow's menu view of the record (the states of the actions kMenuActionSource names:
    // 1 held, 2 pressed this frame) and the auto-repeat pulses of Up, Down, Left and Right. The
    // module fills them each update; the game flow reads them.
    static constexpr uint32_t kMenuPressed = 1;
    static constexpr uint32_t kMenuHeld = 2;
    static constexpr uint32_t kRepeatDirections = 4;
    uint32_t menuActions[kMenuActionCount] = {};
    uint8_t repeatPulses[kRepeatDirections] = {};
    // The weapon buttons: each the state of its action (0 up, 1 held, 2 pressed this frame, 3
    // released this frame), filled with the menu view.
    uint32_t weaponButtons[kWeaponButtonCount] = {};

    bool IsMenuActionDown(MenuAction action) const
    {
        return menuActions[action] == kMenuPressed || menuActions[action] == kMenuHeld;
    }
};

using PeripheralsInbox = ModuleCommandBufferStorage<5, 256>;

enum PeripheralsCommandId : uint32_t
{
    kPeripheralsStartWebcamStream = 0,
    kPeripheralsPauseWebcamStream = 1,
    kPeripheralsRestartWebcam = 2,
    kPeripheralsApplyControllerConfiguration = 3,
    kPeripheralsApplyProfileControllerConfiguration = 4,
    kPeripheralsSetForceFeedbackSuppressed = 5,
    kPeripheralsSetForceFeedbackGain = 6,
    kPeripheralsHoldUnboundInputDetection = 7,
    kPeripheralsSetForceFeedbackInverted = 8,
    // The webcam image code's names for the first two.
    kPeripheralsCommand0 = kPeripheralsStartWebcamStream,
    kPeripheralsCommand1 = kPeripheralsPauseWebcamStream,
};

// 0, 1, 2.
struct PeripheralsPlainCommand
{
    ModuleCommandHeader header;
};

// 3: the configuration stays the poster's until the next update has read it.
struct PeripheralsApplyConfigurationCommand
{
    ModuleCommandHeader header;
    const ControllerConfiguration* configuration;
    uint32_t playerIndex;
};

// 4.
struct PeripheralsPlayerCommand
{
    ModuleCommandHeader header;
    uint32_t playerIndex;
};

// 5, 7, 8.
struct PeripheralsFlagCommand
{
    ModuleCommandHeader header;
    uint8_t flag;
};

// 6.
struct PeripheralsGainCommand
{
    ModuleCommandHeader header;
    float gain;
};
static_assert(offsetof(PeripheralsPlayerCommand, playerIndex) == 16);
static_assert(offsetof(PeripheralsFlagCommand, flag) == 16);
static_assert(offsetof(PeripheralsGainCommand, gain) == 16);

// What the module asks of game logic: the device-assignment switches, the address of its three
// action-group enable bytes and the configuration stored in the profile. The application points
// them at game logic.
struct PeripheralsGameLogicSwitches
{
    bool assignDevice = false;
    bool clearAssignment = false;
    uint32_t assignPlayerIndex = 0;
    // Groups 0, 1 and 2 in order, a group's actions read as nothing while its byte is 0; null:
    // every group enabled.
    const uint8_t* groupEnables = nullptr;
    // Copies the configuration stored with the profile; false (or null) when there is none.
    bool (*profileConfiguration)(ControllerConfiguration& out) = nullptr;

    bool IsGroupEnabled(uint32_t group) const { return groupEnables == nullptr || groupEnables[group] != 0; }
};

// The UI system's tables, reached through links the application installs: the "DisplayString"
// string id of the item whose "Value" is the element name in the device type's prompt-glyph
// (prompt true) or button-text table (-1 when none), and a string of the UI string table (null
// when it has none; the default lookup when `withDefault` is set).
struct PeripheralsUiLinks
{
    int32_t (*findDisplayString)(void* context, uint32_t deviceType, bool prompt, const char* elementName) = nullptr;
    const char16_t* (*lookupString)(void* context, uint32_t stringId) = nullptr;
    void* context = nullptr;
};

namespace DovBinding
{
class BindingManager;
}
struct ModuleHandle;

class PeripheralsModule : public ModuleStandIn
{
public:
    static constexpr uint32_t kDeviceHeapSize = 32768;
    static constexpr uint32_t kDeviceCapacity = 4;
    static constexpr float kDetectThreshold = 0.5f;
    static constexpr uint32_t kDefaultLabelString = 800162;
    static constexpr uint32_t kMaxDetections = 16;
    // The webcam's renderer and two frame buffers of up to 640 x 480 pixels.
    static constexpr uint32_t kWebcamHeapSize = 2 * 640 * 480 * 4 + 65536;

    PeripheralsModule() : ModuleStandIn("Peripherals", 1) {}
    // The webcam's thread ends before its heap goes.
    ~PeripheralsModule();
    PeripheralsModule(const PeripheralsModule&) = delete;
    PeripheralsModule& operator=(const PeripheralsModule&) = delete;

    void Construct();
    bool Prepare();
    void Update();
    void AfterLoop();
    bool Shutdown();
    void Release();

    // The published state (the module's handle) as "Controls", with its four getters.
    static bool RegisterWithBindingManager(DovBinding::BindingManager& manager, ModuleHandle* handle);

    // The machine's input (none: no controllers) unless a test hands in its own; read by Prepare.
    static void SetInputBackend(input::InputBackend* backend);
    static input::InputBackend* GetInputBackend();

    // The state of a controller slot; null for any slot but 0.
    const ControllerState* GetControllerState(uint32_t controller) const
    {
        return controller == 0 ? &controllerState : nullptr;
    }
    ControllerConfiguration* GetConfiguration(uint32_t player) { return m_input.GetConfigurations().Get(player); }
    ControllerInput& GetControllerInput() { return m_input; }
    InputDeviceManager* GetDeviceManager() { return deviceManager; }

    // True when any element of a present device of that product (any device when null) moved
    // past half its range; the detections as the device layer writes them.
    bool DetectInput(const DeviceGuid* product, DetectedInput* detections, uint32_t capacity);
    // The game flow's question: is player 0 pressing or holding any action?
    bool DetectInput(uint32_t player, uint32_t* events, uint32_t capacity) const;
    const char16_t* GetDeviceDisplayName(const DeviceGuid& product);
    uint32_t CountUnconfiguredDevices(uint32_t player);
    bool GetUnconfiguredDevice(uint32_t player, uint32_t n, DeviceGuid* product, DeviceGuid* instance,
                               uint32_t* type);
    bool IsDevicePresent(const DeviceGuid& product);
    bool IsActiveControllerKeyboard() const;
    uint32_t GetTextEventCount() const;
    const TextInputEvent* GetTextEvent(uint32_t n) const;
    // The prompt (or button text) of the action whose name hash is the key.
    const char16_t* GetBindingLabel(uint32_t key, bool prompt) const;
    // The "DisplayString" string id the UI's prompt table gives for the element's name; -1 none.
    int32_t GetElementPrompt(uint32_t element, uint32_t deviceType) const;
    // The first detection's instance of a button or key pressed past half on a present device.
    bool FindPressedDevice(DeviceGuid* instance);

    // Controller configurations and their files.
    bool BuildDefaults(ControllerConfiguration& out, uint32_t type, const DeviceGuid& product);
    bool BuildActiveConfiguration(ControllerConfiguration& out);
    bool AssignDevice(uint32_t player, const DeviceGuid& instance);
    void BindDeviceInstances(uint32_t player, ControllerConfiguration& configuration, const InputDevice* device);
    void RefreshAfterDeviceChange();
    void ApplyConfiguration(uint32_t player, const ControllerConfiguration& configuration);
    bool LoadUserConfiguration(ControllerConfiguration& out, uint32_t type, const DeviceGuid& product);
    // The presets file's best configuration for the product; a present wheel without one of its
    // own takes the generic driving device's.
    bool LoadPresetConfiguration(ControllerConfiguration& out, uint32_t type, const DeviceGuid& product);
    // The product the presets file's generic driving device names: a wheel that tells no maker or
    // model.
    static constexpr DeviceGuid kGenericDrivingProduct = {0, 0, 0, {0x00, 0x00, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44}};
    bool LoadConfigurationForDevice(ControllerConfiguration& out, uint32_t type, const DeviceGuid& product);
    bool SaveConfiguration(const ControllerConfiguration& configuration);

    ControllerState controllerState;
    PeripheralsGameLogicSwitches gameLogic;
    PeripheralsUiLinks uiLinks;
    // The files; empty: the user's save folder.
    const char* controlsPath = nullptr;
    const char* presetsPath = nullptr;
    // The embedded presets written over the presets file before it is read (null: none).
    const void* embeddedPresets = nullptr;
    uint32_t embeddedPresetsSize = 0;

    InputDeviceManager* deviceManager = nullptr;
    bool deviceManagerStarted = false;
    bool running = false;
    bool unboundInputSeen = false;
    bool holdUnboundDetection = false;
    bool unboundInputLatched = false;
    void* deviceHeap = nullptr;

    WebcamCapture webcam;
    ForceFeedbackOutput forceFeedbackOutput{this};
    MotionSeatFeed motionFeed;

private:
    void RunCommand(uint32_t id, const void* data, uint32_t size);
    void UpdateControllerState(float dt);
    void DetectUnboundInput();
    bool MatchesConfiguration(const ControllerConfiguration& c, const InputDevice& device) const;
    bool AnyElementMoved(const InputDevice& device, uint32_t typeMask);
    float FrameTime() const;
    // The simulation clock: running, and its step times its scale.
    bool SimulationClock(float* dt) const;
    const char16_t* DefaultLabel() const;
    const char16_t* WebcamPath() const;
    bool MakeWebcamHeap();

    // The heap goes after the device layer: the layer gives its devices back to it.
    HeapOwningAllocator m_heap;
    bool m_heapMade = false;
    ControllerInput m_input;
    MemoryHeap m_webcamHeap;
    bool m_webcamHeapMade = false;
    void* m_webcamBlock = nullptr;
    bool m_webcamBlockOwned = false;
};
