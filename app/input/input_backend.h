#pragma once
#include <cstdint>

#include "core/text/guid.h"
#include "platform/window_system.h"

// What the input devices ask of the system: game-controller enumeration and access with force
// feedback, the four pad slots with vibration, the keyboard's key state and the survey of plugged
// devices. The game talks to this interface only; tests give it a fake whose states they set.

namespace input
{
// Window messages the input code reads (the window system's own list lacks them).
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uintptr_t DBT_DEVICEARRIVAL = 0x8000;
constexpr uintptr_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;

// Head of the record a device notification points at through lParam.
struct DeviceBroadcastHeader
{
    uint32_t size;
    uint32_t deviceType;
    uint32_t reserved;
};

constexpr uint32_t kDeviceNameCapacity = 260;
// Low byte of a device type: driving controllers are wheels.
constexpr uint32_t kDeviceTypeDriving = 22;

// A game controller as enumeration reports it.
struct DeviceInstanceRecord
{
    DeviceGuid instance;
    DeviceGuid product;
    uint32_t deviceType; // low byte the type, next byte the subtype
    char16_t instanceName[kDeviceNameCapacity];
    char16_t productName[kDeviceNameCapacity];
};

// The extended joystick state: axes, sliders, hats, 128 buttons, then velocity, acceleration and
// force values the game does not read.
struct JoystickState
{
    int32_t x, y, z;
    int32_t rotationX, rotationY, rotationZ;
    int32_t sliders[2];
    uint32_t hats[4]; // hundredths of a degree; centred reads 0xFFFF or more
    uint8_t buttons[128];
    int32_t unused[24];
};
static_assert(sizeof(JoystickState) == 272);

// An object (axis, button, hat) of a device.
constexpr uint32_t kObjectForceFeedbackActuator = 0x01;
struct DeviceObject
{
    uint32_t id;
    uint32_t flags;
};

constexpr uint32_t kCapsForceFeedback = 0x100;
struct DeviceCapabilities
{
    uint32_t flags;
    uint32_t axes;
    uint32_t buttons;
    uint32_t hats;
};

constexpr uint32_t kCooperativeExclusive = 0x1;
constexpr uint32_t kCooperativeForeground = 0x4;

enum class PollResult : uint8_t
{
    Ok,
    InputLost,
    NotAcquired,
    Failed,
};

enum class EffectKind : uint8_t
{
    SquareWave,
    ConstantForce,
    Spring,
};

constexpr uint32_t kEffectCartesian = 0x10;
constexpr uint32_t kEffectPolar = 0x20;
constexpr uint32_t kEffectObjectOffsets = 0x02;
constexpr uint32_t kInfiniteDuration = 0xFFFFFFFFu;
constexpr uint32_t kNoTriggerButton = 0xFFFFFFFFu;
// Axis offsets of the joystick state that effects name.
constexpr uint32_t kAxisOffsetX = 0;
constexpr uint32_t kAxisOffsetY = 4;

struct PeriodicParameters
{
    int32_t magnitude;
    int32_t offset;
    int32_t phase;
    int32_t period; // microseconds
};

struct ConditionParameters
{
    int32_t offset;
    int32_t positiveCoefficient;
    int32_t negativeCoefficient;
    int32_t positiveSaturation;
    int32_t negativeSaturation;
    int32_t deadBand;
};

// The type-specific part of an effect; the field used follows the effect's kind.
struct EffectParameters
{
    PeriodicParameters periodic;
    int32_t constantMagnitude;
    ConditionParameters condition;
};

struct EffectDescription
{
    EffectKind kind;
    uint32_t flags;
    uint32_t axisCount;
    uint32_t axes[2];
    int32_t directions[2];
    uint32_t duration;
    uint32_t gain;
    uint32_t triggerButton;
    EffectParameters parameters;
};

// A created effect; destroying it releases it.
class InputBackendEffect
{
public:
    virtual ~InputBackendEffect() = default;
    // Changes the type-specific parameters only.
    virtual bool SetParameters(const EffectParameters& parameters) = 0;
    virtual bool Start() = 0;
    virtual bool GetStatus(bool& playing) = 0;
};

// An opened game controller; destroying it releases it.
class InputBackendDevice
{
public:
    virtual ~InputBackendDevice() = default;
    virtual bool SetJoystickDataFormat() = 0;
    virtual bool SetCooperativeLevel(platform::WindowHandle window, uint32_t flags) = 0;
    // Fills at most capacity objects; returns how many the device has.
    virtual uint32_t GetObjects(DeviceObject* out, uint32_t capacity) = 0;
    // The range, physical range and logical range of one object.
    virtual bool SetObjectRange(uint32_t objectId, int32_t minimum, int32_t maximum) = 0;
    virtual bool GetCapabilities(DeviceCapabilities& capabilities) = 0;
    // Null when the effect cannot be made; the caller deletes what it gets.
    virtual InputBackendEffect* CreateEffect(const EffectDescription& description) = 0;
    virtual bool SetForceFeedbackGain(uint32_t gain) = 0;
    virtual PollResult Poll() = 0;
    virtual bool Acquire() = 0;
    virtual bool GetState(JoystickState& state) = 0;
};

struct XInputGamepad
{
    uint16_t buttons;
    uint8_t leftTrigger;
    uint8_t rightTrigger;
    int16_t thumbLX, thumbLY, thumbRX, thumbRY;
};

struct XInputState
{
    uint32_t packetNumber;
    XInputGamepad gamepad;
};

struct XInputVibration
{
    uint16_t leftMotor;
    uint16_t rightMotor;
};

struct XInputCapabilities
{
    uint8_t type;
    uint8_t subType;
    uint16_t flags;
    XInputGamepad gamepad;
    XInputVibration vibration;
};

// Pad button bits.
constexpr uint16_t kPadDpadUp = 0x0001;
constexpr uint16_t kPadDpadDown = 0x0002;
constexpr uint16_t kPadDpadLeft = 0x0004;
constexpr uint16_t kPadDpadRight = 0x0008;
constexpr uint16_t kPadStart = 0x0010;
constexpr uint16_t kPadBack = 0x0020;
constexpr uint16_t kPadLeftThumb = 0x0040;
constexpr uint16_t kPadRightThumb = 0x0080;
constexpr uint16_t kPadLeftShoulder = 0x0100;
constexpr uint16_t kPadRightShoulder = 0x0200;
constexpr uint16_t kPadA = 0x1000;
constexpr uint16_t kPadB = 0x2000;
constexpr uint16_t kPadX = 0x4000;
constexpr uint16_t kPadY = 0x8000;

constexpr uint32_t kPadUserCount = 4;

class ControllerVisitor
{
public:
    virtual void Visit(const DeviceInstanceRecord& record) = 0;

protected:
    ~ControllerVisitor() = default;
};

class PnpDeviceVisitor
{
public:
    // The device's id text; true ends the survey.
    virtual bool Visit(const char16_t* deviceId) = 0;

protected:
    ~PnpDeviceVisitor() = default;
};

class InputBackend
{
public:
    virtual ~InputBackend() = default;

    // Attached game controllers; false when enumeration failed.
    virtual bool EnumerateGameControllers(ControllerVisitor& visitor) = 0;
    // Null when the device cannot be opened; the caller deletes what it gets.
    virtual InputBackendDevice* CreateDevice(const DeviceGuid& instance) = 0;
    // Asks for device-interface arrival and removal messages to the window.
    virtual void RegisterDeviceNotifications(platform::WindowHandle window) = 0;

    virtual bool PadGetState(uint32_t user, XInputState& state) = 0;
    virtual bool PadGetCapabilities(uint32_t user, uint32_t flags, XInputCapabilities& capabilities) = 0;
    virtual bool PadSetVibration(uint32_t user, const XInputVibration& vibration) = 0;

    // Whether the key of a virtual-key code is down right now.
    virtual bool IsKeyDown(uint32_t virtualKey) = 0;

    // Walks the plugged devices' id texts; false when the survey cannot be made.
    virtual bool SurveyPnpDevices(PnpDeviceVisitor& visitor) = 0;
};

// The backend of a machine without controllers: nothing attached, no pad, no key down.
InputBackend& GetNullInputBackend();
} // namespace input
