#pragma once
// The square wave of a force-feedback wheel straight through the kernel's event device, since SDL
// 2 plays no square wave: the wheel's node (SDL's joystick path, /dev/input/eventN) is opened for
// writing when it reports periodic effects with the square waveform, the effect is uploaded and
// updated in place, and played and removed as the kernel's force-feedback interface asks.
#include <linux/input.h>

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <sys/types.h>

#include "app/input/input_backend.h"

namespace desktop
{
// The system calls made on the node, and where a joystick's node is; tests put their own.
struct EvdevCalls
{
    const char* (*joystickPath)(SDL_Joystick* joystick);
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void* argument);
    ssize_t (*write)(int fd, const void* data, size_t size);
};
// Null puts the system's own calls back.
void SetEvdevCalls(const EvdevCalls* calls);

// The kernel's record of a square wave from the game's description: its direction, length,
// trigger button and its periodic part from the parameters (see ApplyEvdevSquareParameters).
ff_effect EvdevSquareEffect(const input::EffectDescription& description);
// The periodic part: magnitude and offset of ±10000 scaled by the effect's gain as ±32767, the
// period in milliseconds and the phase (hundredths of a degree) as the part of the period it shifts.
void ApplyEvdevSquareParameters(ff_effect& effect, uint32_t gain, const input::PeriodicParameters& parameters);
// The game's direction (hundredths of a degree, clockwise from north, or the axes' signs) in the
// kernel's: a turn of 0x10000, 0 the force from below, 0x4000 from the left.
uint16_t EvdevDirection(const input::EffectDescription& description);

// A wheel's node open for force feedback, when it plays square waves.
class EvdevForceFeedback
{
public:
    // Null when the joystick has no node, it cannot be opened for writing, or it plays no square wave.
    static std::shared_ptr<EvdevForceFeedback> OpenFor(SDL_Joystick* joystick);
    ~EvdevForceFeedback();
    EvdevForceFeedback(const EvdevForceFeedback&) = delete;
    EvdevForceFeedback& operator=(const EvdevForceFeedback&) = delete;

    // Uploads a new effect (its id -1) or updates the uploaded one; the kernel's id, or -1.
    int16_t Upload(ff_effect& effect);
    bool Play(int16_t id, bool on);
    void Remove(int16_t id);

private:
    explicit EvdevForceFeedback(int fd) : m_fd(fd) {}
    int m_fd;
};

// An effect of the game played on the node.
std::unique_ptr<input::InputBackendEffect> MakeEvdevSquareEffect(std::shared_ptr<EvdevForceFeedback> node,
                                                                 const input::EffectDescription& description);
} // namespace desktop
