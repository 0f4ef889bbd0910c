/*
 * Serves the game's joystick and pad calls from a snapshot of SDL's devices, all behind one mutex.
 * The plug and unplug handlers open and close devices, and Refresh copies their current values
 * into the snapshot, from which game threads read without touching SDL. Devices and effects handed
 * to the game share ownership of the device record, so they outlive an unplug and then simply
 * fail. Work that must wait for the main thread is left in the record: gains and released effects
 * for Refresh, new effects for their first use. Pads, opened as SDL game controllers, go through
 * the Pad calls; other joysticks go through enumeration and CreateDevice.
 */
#include "desktop/sdl_input_backend.h"

#include "desktop/evdev_square_wave.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/window_bridge.h"
#include "platform/debug_output.h"

namespace desktop
{
namespace
{
// A rumble lasts a few frames, so a game that stops sending leaves the motors still soon after.
constexpr uint32_t kRumbleMilliseconds = 250;
// Marks that no gain waits. Zero could not serve, as it is a real request to silence the device.
constexpr uint32_t kNoPendingGain = 0xFFFFFFFFu;
// An object id is its base plus the index, so button 3 is 0x103. The gaps of 0x100 keep the three
// kinds apart up to 256 objects of a kind.
constexpr uint32_t kAxisObjectBase = 0x000;
constexpr uint32_t kButtonObjectBase = 0x100;
constexpr uint32_t kHatObjectBase = 0x200;
// The limits of one joystick state. ReadJoystick fills at most this many, even when a device
// reports more.
constexpr uint32_t kStateAxes = 8; // X, Y, Z, the three rotations and the two sliders
constexpr uint32_t kStateHats = 4;
constexpr uint32_t kStateButtons = 128;

// Filled by position, so the order has to follow the members of HapticCalls.
const HapticCalls kSdlHapticCalls = {&SDL_HapticOpenFromJoystick, &SDL_HapticClose,       &SDL_HapticQuery,
                                     &SDL_HapticNumAxes,          &SDL_HapticNewEffect,    &SDL_HapticUpdateEffect,
                                     &SDL_HapticRunEffect,        &SDL_HapticGetEffectStatus, &SDL_HapticDestroyEffect,
                                     &SDL_HapticSetGain};
// The haptic code calls through this table rather than SDL directly, which lets SetHapticCalls put
// other functions in its place.
const HapticCalls* g_haptic = &kSdlHapticCalls;

const HapticCalls& Haptic()
{
    return *g_haptic;
}

void SayInput(const char* line)
{
    platform::DebugOutput(line);
}

// An opened SDL device as the snapshot keeps it. Every field is guarded by the backend's lock.
struct SdlDevice
{
    // SDL's instance id, which stays with the device while connected, unlike the device index used
    // to open it.
    SDL_JoystickID id = -1;
    SDL_Joystick* joystick = nullptr;
    // Set for pads alone, and the test used throughout to tell pads from joysticks. When it is
    // set, joystick is borrowed from it and must not be closed separately.
    SDL_GameController* controller = nullptr;
    SDL_Haptic* haptic = nullptr;
    // The wheel's event device when it plays square waves, which SDL cannot.
    std::shared_ptr<EvdevForceFeedback> evdev;
    // The bit mask from the haptic query: effect types and features such as gain and status. It
    // keeps its value after an unplug, so haptic has to be checked first.
    uint32_t hapticSupport = 0;
    int32_t hapticAxes = 0;
    // Cleared by Close and not set again; a device plugged back in gets a new record.
    bool attached = true;
    // These two keep a refusal to one log line per device. The effect flag is shared by
    // CreateEffect and by the effects themselves.
    bool effectRefusalSaid = false;
    bool rumbleRefusalSaid = false;
    SDL_JoystickGUID sdlGuid = {};
    // Tells apart devices with the same GUID when SDL knows no path for them; it stays 0 where
    // there is a path.
    uint32_t occurrence = 0;
    bool hasPath = false;
    uint16_t vendor = 0;
    uint16_t product = 0;
    int32_t user = -1; // pads only; -1 while waiting for a free user
    input::DeviceInstanceRecord record = {};
    // The counts as SDL reported them at plug-in, not cut to the limits of the state.
    uint32_t axes = 0, buttons = 0, hats = 0;
    input::JoystickState state = {};
    input::XInputGamepad pad = {};
    // Goes up when a refresh finds the pad changed, so a game can skip a state it has already
    // seen.
    uint32_t packet = 0;
    uint32_t pendingGain = kNoPendingGain;
    // Ids of effects the game has deleted, kept until Refresh can destroy them on the main thread.
    std::vector<int> releasedEffects;
};

// Guards the device list and the records in it. The mutex is not recursive: a method that holds it
// must not call one that takes it. FindPad, FirstFreeUser, ReadPad, ReadJoystick, Close and
// SdlEffect::Made take no lock and expect the caller to hold it.
std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

// The devices in connection order.
std::vector<std::shared_ptr<SdlDevice>>& Devices()
{
    static std::vector<std::shared_ptr<SdlDevice>> devices;
    return devices;
}

// A missing name becomes an empty one. The last unit is kept back and set to zero, so the text
// ends within the array however long the name is.
void CopyName(const char* name, char16_t* out)
{
    const char* text = name != nullptr ? name : "";
    Utf8ToUtf16Units(text, input::kDeviceNameCapacity - 1, out);
    out[input::kDeviceNameCapacity - 1] = 0;
}

// The 64-bit FNV-1a hash. Passing an earlier result as the start value continues it, so hashing
// two blocks in turn equals hashing them joined.
uint64_t Fnv1a(const void* data, size_t size, uint64_t hash = 14695981039346656037ull)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// SDL's joystick GUID with the device's place folded into its second half: the device path, or,
// where SDL knows none, which occurrence of that GUID the device is.
DeviceGuid InstanceGuid(const SDL_JoystickGUID& guid, const char* path, uint32_t occurrence)
{
    uint64_t hash = Fnv1a(guid.data, sizeof guid.data);
    // A path gives the same GUID again when the device returns to the same place. The occurrence
    // number does so only if equal devices come back in the same order.
    if (path != nullptr)
        hash = Fnv1a(path, std::strlen(path), hash);
    else
        hash = Fnv1a(&occurrence, sizeof occurrence, hash);
    DeviceGuid out = {};
    // The first half is copied byte for byte, so it still shows SDL's own GUID in memory.
    std::memcpy(&out.data1, guid.data, 4);
    std::memcpy(&out.data2, guid.data + 4, 2);
    std::memcpy(&out.data3, guid.data + 6, 2);
    // Byte i of the second half is mixed with bits 8i to 8i+7 of the hash, the lowest byte first.
    // Two equal devices therefore differ here and nowhere else.
    for (uint32_t i = 0; i < 8; ++i)
        out.data4[i] = uint8_t(guid.data[8 + i] ^ uint8_t(hash >> (8 * i)));
    return out;
}

// Follows DirectInput's form for product GUIDs: vendor in the low half of data1, product in the
// high half, and PIDVID at the end. Vendor 0x1234 with product 0x5678 gives 0x56781234.
DeviceGuid ProductGuid(uint16_t vendor, uint16_t product)
{
    DeviceGuid out = {};
    out.data1 = uint32_t(vendor) | (uint32_t(product) << 16);
    const char signature[] = "\0\0PIDVID";
    // Two zero bytes and six letters make up the eight; the string's terminator is left out.
    std::memcpy(out.data4, signature, 8);
    return out;
}

// Finds the attached pad that holds this user number, or null. The caller holds the lock.
std::shared_ptr<SdlDevice> FindPad(uint32_t user)
{
    for (const auto& device : Devices())
    {
        if (device->attached && device->controller != nullptr && device->user == int32_t(user))
            return device;
    }
    return nullptr;
}

// Takes the lowest number no attached pad holds, or -1 when they are all in use, which leaves the
// new pad waiting.
int32_t FirstFreeUser()
{
    for (uint32_t user = 0; user < input::kPadUserCount; ++user)
    {
        if (!FindPad(user))
            return int32_t(user);
    }
    return -1;
}

// The format takes the name first and may take the number after it; printf ignores the number
// where the format has no place for it. The name is read from the open joystick, so call this
// before Close.
void SayDevice(const char* format, const SdlDevice& device, int32_t number = 0)
{
    const char* name = device.joystick != nullptr ? SDL_JoystickName(device.joystick) : nullptr;
    char line[512];
    std::snprintf(line, sizeof line, format, name != nullptr ? name : "?", number);
    SayInput(line);
}

void ReadPad(SdlDevice& device)
{
    SDL_GameController* c = device.controller;
    struct ButtonBit
    {
        SDL_GameControllerButton button;
        uint16_t bit;
    };
    static constexpr ButtonBit kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, input::kPadDpadUp},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, input::kPadDpadDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, input::kPadDpadLeft},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, input::kPadDpadRight},
        {SDL_CONTROLLER_BUTTON_START, input::kPadStart},
        {SDL_CONTROLLER_BUTTON_BACK, input::kPadBack},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, input::kPadLeftThumb},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, input::kPadRightThumb},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, input::kPadLeftShoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, input::kPadRightShoulder},
        {SDL_CONTROLLER_BUTTON_A, input::kPadA},
        {SDL_CONTROLLER_BUTTON_B, input::kPadB},
        {SDL_CONTROLLER_BUTTON_X, input::kPadX},
        {SDL_CONTROLLER_BUTTON_Y, input::kPadY},
    };
    // Built from zero on each call, so a released button needs no clearing of its own.
    input::XInputGamepad pad = {};
    for (const ButtonBit& b : kButtons)
    {
        if (SDL_GameControllerGetButton(c, b.button) != 0)
            pad.buttons = uint16_t(pad.buttons | b.bit);
    }
    pad.leftTrigger = PadTriggerValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    pad.rightTrigger = PadTriggerValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    pad.thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    // SDL's Y grows downwards and XInput's upwards, hence the flip on both sticks; X is the same
    // in both.
    pad.thumbLY = PadStickY(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    pad.thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    pad.thumbRY = PadStickY(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    // Several changes within one refresh raise the number by one, and an unchanged pad leaves it
    // alone.
    if (std::memcmp(&pad, &device.pad, sizeof pad) != 0)
        ++device.packet;
    device.pad = pad;
}

// Fills the whole state even for a small device: missing axes rest at the centre (32768), missing
// hats read as centred (0xFFFF) and missing buttons as up. A game that reads an axis the device
// lacks thus sees no deflection.
void ReadJoystick(SdlDevice& device)
{
    input::JoystickState state = {};
    // SDL's axis index picks the place in this order, so axis 3 lands in rotationX whatever the
    // device uses it for.
    int32_t* axes[kStateAxes] = {&state.x,         &state.y,         &state.z,          &state.rotationX,
                                 &state.rotationY, &state.rotationZ, &state.sliders[0], &state.sliders[1]};
    for (uint32_t i = 0; i < kStateAxes; ++i)
        *axes[i] = i < device.axes ? JoystickAxisValue(SDL_JoystickGetAxis(device.joystick, int(i)))
                                   : JoystickAxisValue(0);
    for (uint32_t i = 0; i < kStateHats; ++i)
        state.hats[i] = JoystickHatValue(i < device.hats ? SDL_JoystickGetHat(device.joystick, int(i)) : 0);
    // A pressed button is 0x80, the high bit that DirectInput games test.
    for (uint32_t i = 0; i < kStateButtons && i < device.buttons; ++i)
        state.buttons[i] = SDL_JoystickGetButton(device.joystick, int(i)) != 0 ? 0x80 : 0;
    device.state = state;
}

// Leaves a record that the game's devices and effects may still hold: attached is false and the
// handles are null, which is what they check. The haptic device goes before the joystick it was
// opened from. A second call finds nothing left to close.
void Close(SdlDevice& device)
{
    device.attached = false;
    // Closing the haptic device frees its effects, so their ids must not be destroyed again later.
    device.releasedEffects.clear();
    if (device.haptic != nullptr)
        Haptic().close(device.haptic); // takes its effects with it
    device.haptic = nullptr;
    device.evdev.reset(); // closed once the last of its effects has gone
    // Closing the controller also closes the joystick borrowed from it; closing both would release
    // that joystick twice.
    if (device.controller != nullptr)
        SDL_GameControllerClose(device.controller);
    else if (device.joystick != nullptr)
        SDL_JoystickClose(device.joystick);
    device.controller = nullptr;
    device.joystick = nullptr;
}

// An effect as the game made it; SDL makes it on the main thread at its first use, since the
// game creates effects on its enumeration thread.
class SdlEffect final : public input::InputBackendEffect
{
public:
    // Converts the description and makes no SDL call, so it can run on the thread that creates
    // effects.
    SdlEffect(std::shared_ptr<SdlDevice> device, const input::EffectDescription& description)
        : m_device(std::move(device)), m_kind(description.kind), m_gain(description.gain),
          m_effect(ToSdlEffect(description))
    {
    }
    // May run on a game thread, so it queues the id for Refresh instead of destroying the effect
    // here. An effect that was never made, or whose haptic device is closed, leaves nothing to
    // destroy.
    ~SdlEffect() override
    {
        std::lock_guard<std::mutex> hold(Lock());
        if (m_id >= 0 && m_device->haptic != nullptr)
            m_device->releasedEffects.push_back(m_id);
    }

    bool SetParameters(const input::EffectParameters& parameters) override
    {
        std::lock_guard<std::mutex> hold(Lock());
        // Applied before Made, so an effect not yet in SDL is created with the new values. They
        // are also kept when the call then fails.
        ApplyEffectParameters(m_effect, m_kind, m_gain, parameters);
        if (!Made())
            return false;
        return Haptic().updateEffect(m_device->haptic, m_id, &m_effect) == 0;
    }
    bool Start() override
    {
        std::lock_guard<std::mutex> hold(Lock());
        // The count 1 plays the effect once through; an endless effect keeps going because of its
        // length.
        if (!Made() || Haptic().runEffect(m_device->haptic, m_id, 1) != 0)
            return false;
        m_started = true;
        return true;
    }
    bool GetStatus(bool& playing) override
    {
        std::lock_guard<std::mutex> hold(Lock());
        if (!Made())
            return false;
        // This branch serves devices that cannot report a status.
        if ((m_device->hapticSupport & SDL_HAPTIC_STATUS) == 0)
        {
            // Most drivers keep no status; an endless effect plays from its start on.
            playing = m_started;
            return true;
        }
        const int status = Haptic().getEffectStatus(m_device->haptic, m_id);
        if (status < 0)
            return false;
        playing = status == 1;
        return true;
    }

private:
    // Under the lock, on the main thread.
    bool Made()
    {
        // Once made, the effect is usable as long as the haptic device is open; after an unplug
        // the id remains but the device pointer is null.
        if (m_id >= 0)
            return m_device->haptic != nullptr;
        // A refused effect stays refused, so repeated calls do not ask the driver again.
        if (m_refused || m_device->haptic == nullptr)
            return false;
        m_id = Haptic().newEffect(m_device->haptic, &m_effect);
        if (m_id < 0)
        {
            m_refused = true;
            if (!m_device->effectRefusalSaid)
            {
                m_device->effectRefusalSaid = true;
                char line[512];
                std::snprintf(line, sizeof line, "input: \"%s\" refused a force-feedback effect (%s)\n",
                              SDL_JoystickName(m_device->joystick), SDL_GetError());
                SayInput(line);
            }
            return false;
        }
        return true;
    }

    // Keeps the record alive after an unplug, so the checks above never read freed memory.
    std::shared_ptr<SdlDevice> m_device;
    input::EffectKind m_kind;
    uint32_t m_gain;
    // The complete record is kept because SDL's update takes a whole effect, not the changed
    // fields alone.
    SDL_HapticEffect m_effect;
    int m_id = -1;
    bool m_refused = false;
    bool m_started = false;
};

// The result is used both as the effect's type and as the bit looked up in hapticSupport. A kind
// outside the switch gives 0, which matches no bit, so CreateEffect refuses it.
uint16_t SdlEffectType(input::EffectKind kind)
{
    switch (kind)
    {
    case input::EffectKind::SquareWave:
        return SDL_HAPTIC_SINE; // SDL 2 has no square wave; its sine is the nearest periodic effect
    case input::EffectKind::ConstantForce:
        return SDL_HAPTIC_CONSTANT;
    case input::EffectKind::Spring:
        return SDL_HAPTIC_SPRING;
    }
    return 0;
}

// A joystick that is no game controller, as the enumeration thread opens it.
class SdlJoystickDevice final : public input::InputBackendDevice
{
public:
    // Shares the record without owning the SDL handles; deleting this object does not close the
    // device.
    explicit SdlJoystickDevice(std::shared_ptr<SdlDevice> device) : m_device(std::move(device)) {}

    // The snapshot has one fixed format and SDL has no cooperative level, so both calls just
    // report whether the device is still there.
    bool SetJoystickDataFormat() override { return Attached(); }
    bool SetCooperativeLevel(platform::WindowHandle, uint32_t) override { return Attached(); }

    // Returns the full count even when it exceeds the capacity; what does not fit is counted but
    // not written.
    uint32_t GetObjects(input::DeviceObject* out, uint32_t capacity) override
    {
        std::lock_guard<std::mutex> hold(Lock());
        const SdlDevice& d = *m_device;
        uint32_t count = 0;
        auto add = [&](uint32_t id, uint32_t flags) {
            if (count < capacity)
                out[count] = {id, flags};
            ++count;
        };
        // The first hapticAxes axes count as force-feedback actuators: with 3 axes and 1 haptic
        // axis, axis 0 alone gets the flag.
        for (uint32_t i = 0; i < d.axes; ++i)
            add(kAxisObjectBase + i, int32_t(i) < d.hapticAxes ? input::kObjectForceFeedbackActuator : 0);
        for (uint32_t i = 0; i < d.buttons; ++i)
            add(kButtonObjectBase + i, 0);
        for (uint32_t i = 0; i < d.hats; ++i)
            add(kHatObjectBase + i, 0);
        return count;
    }

    // Axes always read 0 to 65535 here; that is the only range the game asks for.
    bool SetObjectRange(uint32_t objectId, int32_t minimum, int32_t maximum) override
    {
        std::lock_guard<std::mutex> hold(Lock());
        return minimum == 0 && maximum == 65535 && objectId >= kAxisObjectBase &&
               objectId < kAxisObjectBase + m_device->axes;
    }

    bool GetCapabilities(input::DeviceCapabilities& capabilities) override
    {
        std::lock_guard<std::mutex> hold(Lock());
        const SdlDevice& d = *m_device;
        // Filled in even for an unplugged device, with the counts from plug-in; the return value
        // tells whether it is still attached.
        capabilities = {};
        capabilities.flags = d.haptic != nullptr ? input::kCapsForceFeedback : 0;
        capabilities.axes = d.axes;
        capabilities.buttons = d.buttons;
        capabilities.hats = d.hats;
        return d.attached;
    }

    // Returns null when the device is gone, has no force feedback or lacks this kind of effect.
    // Otherwise the caller owns the result, which SDL has not seen yet.
    input::InputBackendEffect* CreateEffect(const input::EffectDescription& description) override
    {
        std::lock_guard<std::mutex> hold(Lock());
        SdlDevice& d = *m_device;
        if (!d.attached || d.haptic == nullptr)
            return nullptr;
        // Checked before the support mask, since a true square wave here does not depend on the
        // driver offering SDL's sine.
        if (description.kind == input::EffectKind::SquareWave && d.evdev != nullptr)
            return MakeEvdevSquareEffect(d.evdev, description).release();
        if ((d.hapticSupport & SdlEffectType(description.kind)) == 0)
        {
            if (!d.effectRefusalSaid)
            {
                d.effectRefusalSaid = true;
                SayDevice("input: \"%s\" lacks a force-feedback effect the game plays (%d)\n", d,
                          int32_t(description.kind));
            }
            return nullptr;
        }
        return new SdlEffect(m_device, description);
    }

    bool SetForceFeedbackGain(uint32_t gain) override
    {
        std::lock_guard<std::mutex> hold(Lock());
        if (!m_device->attached || m_device->haptic == nullptr || (m_device->hapticSupport & SDL_HAPTIC_GAIN) == 0)
            return false;
        // Held in the game's units and converted later. Of several gains set between two
        // refreshes, the last one wins.
        m_device->pendingGain = gain; // set by the main thread's next refresh
        return true;
    }

    // Polling and acquiring do no reading; Refresh does that for the whole list.
    input::PollResult Poll() override { return Attached() ? input::PollResult::Ok : input::PollResult::Failed; }
    bool Acquire() override { return Attached(); }

    bool GetState(input::JoystickState& state) override
    {
        std::lock_guard<std::mutex> hold(Lock());
        if (!m_device->attached)
            return false;
        // A copy from the last refresh, so calls between two refreshes see the same values.
        state = m_device->state;
        return true;
    }

private:
    // Takes the lock itself, so it must not be called where the lock is already held.
    bool Attached()
    {
        std::lock_guard<std::mutex> hold(Lock());
        return m_device->attached;
    }

    std::shared_ptr<SdlDevice> m_device;
};

void AppendAscii(std::u16string& out, const char* text)
{
    // The step through uint8_t keeps a byte above 0x7F from turning into a negative char and then
    // a wrong unit.
    for (; *text != 0; ++text)
        out.push_back(char16_t(uint8_t(*text)));
}
} // namespace

// Clamps to 10000 either way, then scales to 32767 and rounds to nearest with halves away from
// zero. Clamping first keeps the result within int16_t.
int16_t SdlMagnitude(int32_t magnitude)
{
    const int64_t scaled = std::lround(double(std::clamp(magnitude, -10000, 10000)) * 32767.0 / 10000.0);
    return int16_t(scaled);
}

// Like SdlMagnitude, but on SDL's 0 to 65535 scale, as saturations and dead bands have no sign.
uint16_t SdlUnsignedMagnitude(int32_t magnitude)
{
    return uint16_t(std::lround(double(std::clamp(magnitude, 0, 10000)) * 65535.0 / 10000.0));
}

// From 0 to 10000 down to SDL's 0 to 100, cut and not rounded: 9999 gives 99.
int32_t SdlGain(uint32_t gain)
{
    return int32_t(std::min<uint32_t>(gain, 10000) / 100);
}

// Microseconds to milliseconds, cut, so anything below 1000 gives 0. The largest uint32_t would
// give 4294967, so a finite length cannot turn into SDL_HAPTIC_INFINITY.
uint32_t SdlLength(uint32_t microseconds)
{
    if (microseconds == input::kInfiniteDuration)
        return SDL_HAPTIC_INFINITY;
    return microseconds / 1000;
}

// Writes the part that depends on the kind and leaves type, direction, length and button as they
// are. ToSdlEffect uses it for a new record, SdlEffect::SetParameters for an existing one. The
// kind must be the one the record was built for.
void ApplyEffectParameters(SDL_HapticEffect& effect, input::EffectKind kind, uint32_t gain,
                           const input::EffectParameters& parameters)
{
    // SDL has no gain of its own per effect; it scales the magnitudes instead.
    const auto scaled = [gain](int32_t value) {
        // The product is taken in 64 bits because a large value times 10000 overflows 32. Gain is
        // applied before SdlMagnitude clamps, so 20000 at half gain still comes out at full
        // strength.
        return int32_t(int64_t(value) * int64_t(std::min<uint32_t>(gain, 10000)) / 10000);
    };
    switch (kind)
    {
    case input::EffectKind::SquareWave:
    {
        const input::PeriodicParameters& p = parameters.periodic;
        effect.periodic.magnitude = SdlMagnitude(scaled(p.magnitude));
        effect.periodic.offset = SdlMagnitude(scaled(p.offset));
        // Hundredths of a degree in both systems, so the value is limited to one turn but not
        // converted.
        effect.periodic.phase = uint16_t(std::clamp(p.phase, 0, 35999));
        // The upper limit of 65535000 microseconds is 65535 milliseconds, the most the 16-bit
        // field holds.
        effect.periodic.period = uint16_t(std::clamp(p.period, 0, 65535000) / 1000);
        break;
    }
    case input::EffectKind::ConstantForce:
        effect.constant.level = SdlMagnitude(scaled(parameters.constantMagnitude));
        break;
    case input::EffectKind::Spring:
    {
        const input::ConditionParameters& c = parameters.condition;
        // The game gives one condition, while SDL keeps one per axis for up to three; they get
        // equal values.
        for (uint32_t axis = 0; axis < 3; ++axis)
        {
            // Gain scales the coefficients, which set the force. The centre is a position, and
            // saturation and dead band pass unscaled too.
            effect.condition.center[axis] = SdlMagnitude(c.offset);
            effect.condition.right_coeff[axis] = SdlMagnitude(scaled(c.positiveCoefficient));
            effect.condition.left_coeff[axis] = SdlMagnitude(scaled(c.negativeCoefficient));
            effect.condition.right_sat[axis] = SdlUnsignedMagnitude(c.positiveSaturation);
            effect.condition.left_sat[axis] = SdlUnsignedMagnitude(c.negativeSaturation);
            effect.condition.deadband[axis] = SdlUnsignedMagnitude(c.deadBand);
        }
        break;
    }
    }
}

SDL_HapticEffect ToSdlEffect(const input::EffectDescription& description)
{
    SDL_HapticEffect effect;
    // The record is a union, so its whole memory is cleared; fields not set below, such as delay,
    // then read 0 for each kind.
    std::memset(&effect, 0, sizeof effect);
    effect.type = SdlEffectType(description.kind);

    SDL_HapticDirection direction = {};
    if (description.flags & input::kEffectPolar)
    {
        // Hundredths of a degree from north on both sides.
        direction.type = SDL_HAPTIC_POLAR;
        // One angle is the whole direction, so the second entry of the description is not used.
        direction.dir[0] = description.directions[0];
    }
    else
    {
        direction.type = SDL_HAPTIC_CARTESIAN;
        // At most two axes are copied, and entries beyond axisCount are ignored.
        for (uint32_t i = 0; i < 2 && i < description.axisCount; ++i)
            direction.dir[i] = description.directions[i];
        // A one-axis effect pushes along its axis whatever direction it names.
        if (description.axisCount <= 1)
            direction.dir[0] = description.directions[0] < 0 ? -1 : 1;
    }
    const uint32_t length = SdlLength(description.duration);
    // SDL keeps 0 for no button, so the game's button 0 becomes 1. The cap at 65534 lets the added
    // 1 still fit 16 bits.
    const uint16_t button = description.triggerButton == input::kNoTriggerButton
                                ? 0
                                : uint16_t(std::min<uint32_t>(description.triggerButton, 65534) + 1);
    switch (description.kind)
    {
    case input::EffectKind::SquareWave:
        effect.periodic.direction = direction;
        effect.periodic.length = length;
        effect.periodic.button = button;
        break;
    case input::EffectKind::ConstantForce:
        effect.constant.direction = direction;
        effect.constant.length = length;
        effect.constant.button = button;
        break;
    case input::EffectKind::Spring:
        effect.condition.direction = direction;
        effect.condition.length = length;
        effect.condition.button = button;
        break;
    }
    // Comes after the common fields and uses the same code as later updates, so a new effect and a
    // changed one get the same scaling.
    ApplyEffectParameters(effect, description.kind, description.gain, description.parameters);
    return effect;
}

// Moves the signed range to 0 to 65535, the range that SetObjectRange accepts. Widening comes
// first, as 32767 + 32768 does not fit int16_t.
int32_t JoystickAxisValue(int16_t axis)
{
    return int32_t(axis) + 32768;
}

// Hundredths of a degree clockwise from up. A centred hat and impossible combinations fall to the
// default, 0xFFFF, DirectInput's value for a centred hat.
uint32_t JoystickHatValue(uint8_t hat)
{
    switch (hat)
    {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return 0xFFFF;
    }
}

uint8_t PadTriggerValue(int16_t trigger)
{
    const int32_t v = std::clamp<int32_t>(trigger, 0, 32767);
    // Adding 16383, half the divisor, turns the integer division into rounding to nearest; full
    // travel of 32767 still gives exactly 255.
    return uint8_t((v * 255 + 16383) / 32767);
}

// Negated in 32 bits, since -32768 has no positive counterpart in 16; that one value is held at
// 32767.
int16_t PadStickY(int16_t y)
{
    return int16_t(std::min<int32_t>(-int32_t(y), 32767));
}

// Lists the attached joysticks and leaves out the pads. The records are copied under the lock and
// visited after its release, so the visitor may call CreateDevice, which takes the same lock.
bool SdlInputBackend::EnumerateGameControllers(input::ControllerVisitor& visitor)
{
    std::vector<input::DeviceInstanceRecord> records;
    {
        std::lock_guard<std::mutex> hold(Lock());
        for (const auto& device : Devices())
        {
            if (device->attached && device->controller == nullptr)
                records.push_back(device->record);
        }
    }
    for (const input::DeviceInstanceRecord& record : records)
        visitor.Visit(record);
    return true;
}

// Matches the instance GUID that enumeration handed out. A device unplugged in between gives null;
// otherwise the caller owns the new object, and several may share one device.
input::InputBackendDevice* SdlInputBackend::CreateDevice(const DeviceGuid& instance)
{
    std::lock_guard<std::mutex> hold(Lock());
    for (const auto& device : Devices())
    {
        if (device->attached && device->controller == nullptr &&
            std::memcmp(&device->record.instance, &instance, sizeof instance) == 0)
            return new SdlJoystickDevice(device);
    }
    return nullptr;
}

// Nothing to register: plugging and unplugging arrive through OnJoystickAdded and
// OnJoystickRemoved.
void SdlInputBackend::RegisterDeviceNotifications(platform::WindowHandle) {}

// Returns the last refreshed state with its packet number. Without a pad on this user the output
// is left untouched.
bool SdlInputBackend::PadGetState(uint32_t user, input::XInputState& state)
{
    std::lock_guard<std::mutex> hold(Lock());
    const auto pad = FindPad(user);
    if (!pad)
        return false;
    state.packetNumber = pad->packet;
    state.gamepad = pad->pad;
    return true;
}

bool SdlInputBackend::PadGetCapabilities(uint32_t user, uint32_t, input::XInputCapabilities& capabilities)
{
    std::lock_guard<std::mutex> hold(Lock());
    const auto pad = FindPad(user);
    if (!pad)
        return false;
    // The same answer for any connected pad, since nothing is asked of the device. The button mask
    // has 14 bits set, as many as the buttons ReadPad maps.
    capabilities = {};
    capabilities.type = 1; // a game pad
    capabilities.subType = 1;
    capabilities.gamepad.buttons = 0xF3FF;
    capabilities.gamepad.leftTrigger = 0xFF;
    capabilities.gamepad.rightTrigger = 0xFF;
    capabilities.gamepad.thumbLX = capabilities.gamepad.thumbLY = int16_t(0xFFC0);
    capabilities.gamepad.thumbRX = capabilities.gamepad.thumbRY = int16_t(0xFFC0);
    capabilities.vibration = {0xFFFF, 0xFFFF};
    return true;
}

bool SdlInputBackend::PadSetVibration(uint32_t user, const input::XInputVibration& vibration)
{
    std::lock_guard<std::mutex> hold(Lock());
    const auto pad = FindPad(user);
    if (!pad)
        return false;
    const bool still = vibration.leftMotor == 0 && vibration.rightMotor == 0;
    // The new rumble replaces the one still running, so zero on both motors stops it at once and a
    // steady one must be sent again before it runs out. Failure is logged once.
    if (SDL_GameControllerRumble(pad->controller, vibration.leftMotor, vibration.rightMotor,
                                 still ? 0 : kRumbleMilliseconds) != 0 &&
        !pad->rumbleRefusalSaid)
    {
        pad->rumbleRefusalSaid = true;
        SayDevice("input: pad \"%s\" on user %d does not rumble\n", *pad, pad->user);
    }
    // A pad that cannot rumble still counts as success; false means that no pad holds this user.
    return true;
}

bool SdlInputBackend::IsKeyDown(uint32_t virtualKey)
{
    return IsBridgeKeyDown(virtualKey);
}

// Makes up device ids in the Windows form, such as SDL\VID_1234&PID_5678&IG_00\0 for a pad. IG_ is
// the mark by which games recognise XInput devices and skip them in their joystick list. As in the
// enumeration, visitors run after the lock is released.
bool SdlInputBackend::SurveyPnpDevices(input::PnpDeviceVisitor& visitor)
{
    std::vector<std::u16string> ids;
    {
        std::lock_guard<std::mutex> hold(Lock());
        uint32_t n = 0;
        for (const auto& device : Devices())
        {
            if (!device->attached)
                continue;
            char text[64];
            // The running number counts attached devices, so two of the same model still get
            // different ids.
            std::snprintf(text, sizeof text, "SDL\\VID_%04X&PID_%04X%s\\%u", device->vendor, device->product,
                          device->controller != nullptr ? "&IG_00" : "", n++);
            std::u16string id;
            AppendAscii(id, text);
            ids.push_back(std::move(id));
        }
    }
    for (const std::u16string& id : ids)
    {
        // A visitor that returns true ends the survey early.
        if (visitor.Visit(id.c_str()))
            break;
    }
    return true;
}

// Opens the device, gives it an identity, takes a first reading and then adds it to the list. The
// index is good for opening only; later events name the device by its instance id. A device that
// cannot be opened is logged and not kept.
void SdlInputBackend::OnJoystickAdded(int32_t deviceIndex)
{
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    std::lock_guard<std::mutex> hold(Lock());
    for (const auto& device : Devices())
    {
        if (device->attached && device->id == id)
            return; // told twice
    }
    auto device = std::make_shared<SdlDevice>();
    device->id = id;
    if (SDL_IsGameController(deviceIndex))
    {
        device->controller = SDL_GameControllerOpen(deviceIndex);
        // The joystick belongs to the controller and is taken for names, ids and counts, which are
        // read the same way for both kinds.
        device->joystick = device->controller != nullptr ? SDL_GameControllerGetJoystick(device->controller) : nullptr;
    }
    else
        device->joystick = SDL_JoystickOpen(deviceIndex);
    if (device->joystick == nullptr)
    {
        char line[512];
        std::snprintf(line, sizeof line, "input: SDL cannot open joystick %d (%s)\n", deviceIndex, SDL_GetError());
        SayInput(line);
        return;
    }
    SDL_Joystick* j = device->joystick;
    device->sdlGuid = SDL_JoystickGetGUID(j);
    device->vendor = SDL_JoystickGetVendor(j);
    device->product = SDL_JoystickGetProduct(j);
    // SDL answers a failed count with a negative number, which would become a huge unsigned one
    // without the limit at 0.
    device->axes = uint32_t(std::max(SDL_JoystickNumAxes(j), 0));
    device->buttons = uint32_t(std::max(SDL_JoystickNumButtons(j), 0));
    device->hats = uint32_t(std::max(SDL_JoystickNumHats(j), 0));

    // Equal devices without a path tell apart by which of them they are.
    const char* path = SDL_JoystickPath(j);
    device->hasPath = path != nullptr;
    if (path == nullptr)
    {
        // Repeats until a full pass finds no clash, since raising the number may hit a device
        // already passed. With 1 and 0 taken in that order, the first pass goes from 0 to 1, the
        // second from 1 to 2, and the third ends it.
        for (bool taken = true; taken; )
        {
            taken = false;
            for (const auto& other : Devices())
            {
                if (other->attached && !other->hasPath && other->occurrence == device->occurrence &&
                    std::memcmp(&other->sdlGuid, &device->sdlGuid, sizeof device->sdlGuid) == 0)
                {
                    ++device->occurrence;
                    taken = true;
                }
            }
        }
    }
    input::DeviceInstanceRecord& r = device->record;
    r.instance = InstanceGuid(device->sdlGuid, path, device->occurrence);
    r.product = ProductGuid(device->vendor, device->product);
    const SDL_JoystickType type = SDL_JoystickGetType(j);
    // Type in the low byte, subtype 1 in the next.
    r.deviceType = (type == SDL_JOYSTICK_TYPE_WHEEL ? input::kDeviceTypeDriving : 20u) | (1u << 8);
    CopyName(SDL_JoystickName(j), r.instanceName);
    CopyName(SDL_JoystickName(j), r.productName);

    if (device->controller != nullptr)
    {
        // The new pad is not in the list yet, so the search sees the other pads alone.
        device->user = FirstFreeUser();
        ReadPad(*device);
        if (device->user >= 0)
            SayDevice("input: pad \"%s\" plugged in as user %d\n", *device, device->user);
        else
            SayDevice("input: pad \"%s\" waits for a free user (%d in use)\n", *device, int32_t(input::kPadUserCount));
    }
    else
    {
        // Read now, so the device shows real values even before the next refresh.
        ReadJoystick(*device);
        // Opening needs SDL's haptic subsystem running, unless another table has replaced SDL's
        // calls.
        if (g_haptic != &kSdlHapticCalls || SDL_WasInit(SDL_INIT_HAPTIC) != 0)
            device->haptic = Haptic().open(j);
        if (device->haptic != nullptr)
        {
            device->hapticSupport = Haptic().query(device->haptic);
            device->hapticAxes = std::max(Haptic().numAxes(device->haptic), 0);
            // Tried only where SDL has force feedback; null means that square waves fall back to
            // SDL's sine.
            device->evdev = EvdevForceFeedback::OpenFor(j);
            SayDevice(device->evdev != nullptr
                          ? "input: \"%s\" plugged in with force feedback on %d axes, square waves on its event device\n"
                          : "input: \"%s\" plugged in with force feedback on %d axes\n",
                      *device, device->hapticAxes);
        }
        else
            SayDevice("input: \"%s\" plugged in without force feedback\n", *device);
    }
    Devices().push_back(std::move(device));
}

// Closes the device and passes its user number on to a waiting pad. An id that is not in the list
// is ignored.
void SdlInputBackend::OnJoystickRemoved(SDL_JoystickID id)
{
    std::lock_guard<std::mutex> hold(Lock());
    auto& devices = Devices();
    for (auto it = devices.begin(); it != devices.end(); ++it)
    {
        SdlDevice& device = **it;
        if (device.id != id)
            continue;
        // Copied because erasing may free the record that the reference points to.
        const int32_t user = device.user;
        // Must come before Close, which takes away the joystick the name is read from.
        SayDevice("input: \"%s\" unplugged\n", device);
        Close(device);
        devices.erase(it);
        if (user >= 0)
        {
            // The first pad that waits takes the freed user.
            for (const auto& waiting : devices)
            {
                if (waiting->controller != nullptr && waiting->user < 0)
                {
                    waiting->user = user;
                    SayDevice("input: pad \"%s\" takes user %d\n", *waiting, user);
                    break;
                }
            }
        }
        // The erase has invalidated the iterator, so the loop must not go on.
        return;
    }
}

// Belongs on the main thread: it copies SDL's current values into each record and then does the
// haptic work left by other threads. It does not pump SDL's events, so the values are as fresh as
// SDL's last update.
void SdlInputBackend::Refresh()
{
    std::lock_guard<std::mutex> hold(Lock());
    for (const auto& device : Devices())
    {
        if (device->controller != nullptr)
            ReadPad(*device);
        else
            ReadJoystick(*device);
        if (device->haptic != nullptr)
        {
            for (int effect : device->releasedEffects)
                Haptic().destroyEffect(device->haptic, effect);
            if (device->pendingGain != kNoPendingGain)
                Haptic().setGain(device->haptic, SdlGain(device->pendingGain));
        }
        // Cleared even without a haptic device, so nothing left over is carried into a later
        // refresh.
        device->releasedEffects.clear();
        device->pendingGain = kNoPendingGain;
    }
}

// Call it while SDL is still running. Objects the game still holds stay valid and report failure
// from then on.
void SdlInputBackend::CloseAll()
{
    std::lock_guard<std::mutex> hold(Lock());
    for (const auto& device : Devices())
        Close(*device);
    Devices().clear();
}

// Null brings SDL's own functions back. Swap with no device open, since a handle from one table
// would otherwise be closed through the other, and note that the pointer is not under the lock.
void SetHapticCalls(const HapticCalls* calls)
{
    g_haptic = calls != nullptr ? calls : &kSdlHapticCalls;
}

// Created at first use. GetSdlInputBackend returns this same object through its base interface,
// while this form also gives access to the plug events, Refresh and CloseAll.
SdlInputBackend& GetSdlDeviceBackend()
{
    static SdlInputBackend backend;
    return backend;
}

input::InputBackend& GetSdlInputBackend()
{
    return GetSdlDeviceBackend();
}
} // namespace desktop
