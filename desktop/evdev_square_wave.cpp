/*
 * Turns an effect description into a kernel ff_effect and plays it through a wheel's event node.
 * OpenFor yields a shared node only if it reports square waves; MakeEvdevSquareEffect wraps that
 * node and a prepared record in an effect. The record reaches the kernel at the first
 * SetParameters, Start or GetStatus, and its id then tells updates from new uploads. The system
 * calls go through the table g_calls points to.
 */
#include "desktop/evdev_square_wave.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace desktop
{
namespace
{
// The C library's ioctl is variadic, so its address does not fit the table's three-argument
// pointer; open is wrapped in a lambda for the same reason.
int SystemIoctl(int fd, unsigned long request, void* argument)
{
    return ::ioctl(fd, request, argument);
}

const EvdevCalls kSystemCalls = {&SDL_JoystickPath, [](const char* path, int flags) { return ::open(path, flags); },
                                 &::close, &SystemIoctl, &::write};
// Looked up at each call, destructors included, so a table must stay alive while it is installed,
// and a node is closed through whichever table is current then.
const EvdevCalls* g_calls = &kSystemCalls;

bool BitSet(const uint8_t* bits, uint32_t bit)
{
    // Bit 81, for example, is bit 1 of byte 10.
    return (bits[bit / 8] >> (bit % 8)) & 1u;
}

int16_t Magnitude(int32_t value, uint32_t gain)
{
    // Clamping both inputs keeps the result within ±32767, so the narrowing below loses nothing.
    // At full gain 5000 becomes 16383.5, which lround takes away from zero to 16384.
    const int64_t scaled = int64_t(std::clamp(value, -10000, 10000)) * int64_t(std::min<uint32_t>(gain, 10000)) / 10000;
    return int16_t(std::lround(double(scaled) * 32767.0 / 10000.0));
}

class EvdevSquareEffectImpl final : public input::InputBackendEffect
{
public:
    EvdevSquareEffectImpl(std::shared_ptr<EvdevForceFeedback> node, const input::EffectDescription& description)
        : m_node(std::move(node)), m_gain(description.gain), m_effect(EvdevSquareEffect(description))
    {
    }
    ~EvdevSquareEffectImpl() override
    {
        // An id still at -1 means the kernel holds nothing to remove. The member m_node is
        // released only after this body, so the descriptor is still open here.
        if (m_effect.id >= 0)
            m_node->Remove(m_effect.id);
    }
    bool SetParameters(const input::EffectParameters& parameters) override
    {
        // The gain stays the one given at construction. The record keeps the new values even if
        // the upload fails.
        ApplyEvdevSquareParameters(m_effect, m_gain, parameters.periodic);
        return Upload();
    }
    bool Start() override
    {
        if ((m_effect.id < 0 && !Upload()) || !m_node->Play(m_effect.id, true))
            return false;
        m_started = true;
        return true;
    }
    // The kernel keeps no status to read: an endless effect plays from its start on. Asked
    // first, the effect is uploaded as it stands.
    bool GetStatus(bool& playing) override
    {
        if (m_effect.id < 0 && !Upload())
            return false;
        playing = m_started;
        return true;
    }

private:
    // A new effect the first time, an update of it after.
    bool Upload()
    {
        if (m_refused)
            return false;
        // Read before the upload, which writes the new id into m_effect. Only a refused first
        // upload is final; a failed update may be tried again.
        const bool made = m_effect.id >= 0;
        if (m_node->Upload(m_effect) < 0)
        {
            m_refused = !made;
            return false;
        }
        return true;
    }

    std::shared_ptr<EvdevForceFeedback> m_node;
    uint32_t m_gain;
    ff_effect m_effect;
    bool m_started = false;
    bool m_refused = false;
};
} // namespace

void SetEvdevCalls(const EvdevCalls* calls)
{
    g_calls = calls != nullptr ? calls : &kSystemCalls;
}

// One axis with x = 1 gives 9000 (east); turned by 18000 it is 27000, and 27000 * 0x10000 / 36000
// = 0xC000.
uint16_t EvdevDirection(const input::EffectDescription& description)
{
    int32_t degrees = 0; // hundredths, clockwise from north
    if (description.flags & input::kEffectPolar)
        degrees = description.directions[0];
    else
    {
        const double x = description.directions[0];
        const double y = description.axisCount >= 2 ? description.directions[1] : 0.0;
        // A one-axis effect pushes along its axis whatever size its direction has.
        const double east = description.axisCount <= 1 ? (x < 0 ? -1.0 : 1.0) : x;
        // Positive y points south, hence -y as the north part: (1, -1) gives 4500, north-east.
        degrees = int32_t(std::lround(std::atan2(east, -y) * 18000.0 / M_PI));
    }
    // The remainder keeps its sign in C++, so -9000 needs the added turn to become 27000.
    degrees = ((degrees % 36000) + 36000) % 36000;
    // North pushes up: the force comes from below, the kernel's 0.
    return uint16_t(int64_t((degrees + 18000) % 36000) * 0x10000 / 36000);
}

void ApplyEvdevSquareParameters(ff_effect& effect, uint32_t gain, const input::PeriodicParameters& parameters)
{
    ff_periodic_effect& p = effect.u.periodic;
    p.waveform = FF_SQUARE;
    p.magnitude = Magnitude(parameters.magnitude, gain);
    p.offset = Magnitude(parameters.offset, gain);
    p.period = uint16_t(std::clamp(parameters.period, 0, 65535000) / 1000);
    // Uses the period just stored, in milliseconds, so it has to come after it: 9000 of a 50 ms
    // period is 12.5, cut to 12.
    p.phase = uint16_t(int64_t(std::clamp(parameters.phase, 0, 35999)) * p.period / 36000);
}

ff_effect EvdevSquareEffect(const input::EffectDescription& description)
{
    ff_effect effect;
    // Clears the union as well, so the envelope and the replay delay stay zero without being set.
    std::memset(&effect, 0, sizeof effect);
    effect.type = FF_PERIODIC;
    effect.id = -1;
    effect.direction = EvdevDirection(description);
    // The kernel's length 0 plays for ever.
    effect.replay.length = description.duration == input::kInfiniteDuration
                               ? 0
                               : uint16_t(std::min<uint32_t>(description.duration / 1000, 0xFFFF));
    effect.trigger.button = description.triggerButton == input::kNoTriggerButton
                                ? 0
                                : uint16_t(BTN_TRIGGER + std::min<uint32_t>(description.triggerButton, 31));
    ApplyEvdevSquareParameters(effect, description.gain, description.parameters.periodic);
    return effect;
}

std::shared_ptr<EvdevForceFeedback> EvdevForceFeedback::OpenFor(SDL_Joystick* joystick)
{
    const char* path = joystick != nullptr ? g_calls->joystickPath(joystick) : nullptr;
    // Compares the 16 characters of the prefix; other paths, such as a hidraw node, are turned
    // down without being opened.
    if (path == nullptr || std::strncmp(path, "/dev/input/event", 16) != 0)
        return nullptr;
    // Write access is needed because playing an effect is a write to the node.
    const int fd = g_calls->open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    uint8_t bits[(FF_MAX + 8) / 8] = {};
    if (g_calls->ioctl(fd, EVIOCGBIT(EV_FF, sizeof bits), bits) < 0 || !BitSet(bits, FF_PERIODIC) ||
        !BitSet(bits, FF_SQUARE))
    {
        // No object owns the descriptor yet, so it is closed by hand.
        g_calls->close(fd);
        return nullptr;
    }
    return std::shared_ptr<EvdevForceFeedback>(new EvdevForceFeedback(fd));
}

EvdevForceFeedback::~EvdevForceFeedback()
{
    g_calls->close(m_fd);
}

int16_t EvdevForceFeedback::Upload(ff_effect& effect)
{
    // For an id of -1 the kernel picks one and stores it in the caller's record, hence the
    // non-const reference.
    if (g_calls->ioctl(m_fd, EVIOCSFF, &effect) < 0)
        return -1;
    return effect.id;
}

bool EvdevForceFeedback::Play(int16_t id, bool on)
{
    input_event event;
    std::memset(&event, 0, sizeof event);
    event.type = EV_FF;
    event.code = uint16_t(id);
    event.value = on ? 1 : 0;
    return g_calls->write(m_fd, &event, sizeof event) == ssize_t(sizeof event);
}

void EvdevForceFeedback::Remove(int16_t id)
{
    // This request takes the id by value in the pointer-sized argument.
    g_calls->ioctl(m_fd, EVIOCRMFF, reinterpret_cast<void*>(intptr_t(id)));
}

std::unique_ptr<input::InputBackendEffect> MakeEvdevSquareEffect(std::shared_ptr<EvdevForceFeedback> node,
                                                                 const input::EffectDescription& description)
{
    return std::make_unique<EvdevSquareEffectImpl>(std::move(node), description);
}
} // namespace desktop
