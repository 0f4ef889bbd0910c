#pragma once
#include <cstdint>

#include <SDL.h>

#include "app/input/input_backend.h"

// The input backend of the desktop window: the keyboard as the window bridge's pumped key events
// leave it, SDL game controllers as the four pads with rumble, every other SDL joystick (wheels
// among them) as a game controller with its force-feedback effects, and the device survey.
//
// SDL's joystick calls stay on the main thread: devices are opened and closed as the bridge pumps
// their added and removed events, and after every pump their states are copied into a snapshot.
// The enumeration thread (enumeration, opening, the pad test) reads that snapshot under the
// backend's lock only; polls and outputs run on the main thread.
namespace desktop
{
class SdlInputBackend final : public input::InputBackend
{
public:
    bool EnumerateGameControllers(input::ControllerVisitor& visitor) override;
    input::InputBackendDevice* CreateDevice(const DeviceGuid& instance) override;
    // The bridge posts every device arrival and removal to the game window already.
    void RegisterDeviceNotifications(platform::WindowHandle window) override;
    bool PadGetState(uint32_t user, input::XInputState& state) override;
    bool PadGetCapabilities(uint32_t user, uint32_t flags, input::XInputCapabilities& capabilities) override;
    bool PadSetVibration(uint32_t user, const input::XInputVibration& vibration) override;
    // From the bridge's key table, so injected events count as real ones.
    bool IsKeyDown(uint32_t virtualKey) override;
    bool SurveyPnpDevices(input::PnpDeviceVisitor& visitor) override;

    // Main thread, from the bridge's pump: a joystick of this device index was added; one of this
    // instance id went away.
    void OnJoystickAdded(int32_t deviceIndex);
    void OnJoystickRemoved(SDL_JoystickID id);
    // Main thread, after every pump: the snapshot of every opened device's state, and the gains
    // and effect releases asked for meanwhile.
    void Refresh();
    // Main thread, before SDL shuts down: every device closed.
    void CloseAll();
};

input::InputBackend& GetSdlInputBackend();
SdlInputBackend& GetSdlDeviceBackend();

// SDL's haptic calls the backend makes. SDL makes no virtual haptic device, so tests put one of
// their own in place.
struct HapticCalls
{
    SDL_Haptic* (*open)(SDL_Joystick* joystick);
    void (*close)(SDL_Haptic* haptic);
    unsigned int (*query)(SDL_Haptic* haptic);
    int (*numAxes)(SDL_Haptic* haptic);
    int (*newEffect)(SDL_Haptic* haptic, SDL_HapticEffect* effect);
    int (*updateEffect)(SDL_Haptic* haptic, int effect, SDL_HapticEffect* data);
    int (*runEffect)(SDL_Haptic* haptic, int effect, Uint32 iterations);
    int (*getEffectStatus)(SDL_Haptic* haptic, int effect);
    void (*destroyEffect)(SDL_Haptic* haptic, int effect);
    int (*setGain)(SDL_Haptic* haptic, int gain);
};
// Null puts SDL's own calls back. Main thread, while no device is open.
void SetHapticCalls(const HapticCalls* calls);

// The conversions between the game's input records and SDL's, on their own for the tests.
// A signed magnitude of ±10000 as SDL's ±32767.
int16_t SdlMagnitude(int32_t magnitude);
// A saturation or dead band of 0 to 10000 as SDL's 0 to 65535.
uint16_t SdlUnsignedMagnitude(int32_t magnitude);
// A device gain of 0 to 10000 as SDL's 0 to 100.
int32_t SdlGain(uint32_t gain);
// A length in microseconds as SDL's milliseconds; the infinite duration as SDL's infinity.
uint32_t SdlLength(uint32_t microseconds);
// The SDL effect of an effect description, its type-specific part from its parameters.
SDL_HapticEffect ToSdlEffect(const input::EffectDescription& description);
// Only the type-specific part of an SDL effect of that kind changes.
void ApplyEffectParameters(SDL_HapticEffect& effect, input::EffectKind kind, uint32_t gain,
                           const input::EffectParameters& parameters);
// A joystick axis (-32768 to 32767) in the joystick state's range 0 to 65535.
int32_t JoystickAxisValue(int16_t axis);
// An SDL hat in hundredths of a degree, clockwise from up; centred 0xFFFF.
uint32_t JoystickHatValue(uint8_t hat);
// A controller trigger (0 to 32767) as a pad trigger byte.
uint8_t PadTriggerValue(int16_t trigger);
// A controller stick's Y axis (down positive) as a pad's (up positive).
int16_t PadStickY(int16_t y);
} // namespace desktop
