/*
 * Reads a DirectInput controller into a fixed array of elements and drives its force feedback
 * effects. Initialise sets the object ranges that ReadState's scaling relies on and creates the
 * effects that suit the device, so it has to run before the first Poll. Poll regains a lost
 * device, stores one reading per element and, after a number of good reads, takes the current
 * position as rest. SetOutput turns a feedback record into parameters for whichever of the spring
 * and square wave exist.
 */
#include "app/input/direct_input_device.h"

#include <algorithm>
#include <cmath>

#include "app/input/force_feedback_record.h"

using namespace input;

namespace
{
constexpr uint32_t kMaxObjects = 512;
constexpr float kAxisCentre = 32767.0f;

// Which of a hat's four elements a reading lights: 0 up, 1 down, 2 left, 3 right, -1 none.
int32_t HatDirection(uint32_t reading)
{
    // Readings are hundredths of a degree clockwise from up, so the up sector wraps around zero. A
    // diagonal lights one element only: 4500 counts as right and 31500 as up.
    if ((reading >= 31500 && reading <= 36000) || reading < 4500)
        return 0;
    if (reading < 13500)
        return 3;
    if (reading < 22500)
        return 1;
    if (reading < 31500)
        return 2;
    return -1; // centred
}

// The mixer's values feed integer fields; a value that is no number would make them meaningless.
float Finite(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

// Settings shared by all effects: axes named by their offsets, full gain, no trigger button and no
// end, so a started effect plays until it is stopped or lost.
EffectDescription BaseEffect(EffectKind kind, uint32_t flags)
{
    EffectDescription d = {};
    d.kind = kind;
    d.flags = flags | kEffectObjectOffsets;
    d.duration = kInfiniteDuration;
    d.gain = 10000;
    d.triggerButton = kNoTriggerButton;
    return d;
}
} // namespace

DirectInputDevice::DirectInputDevice(const DeviceInstanceRecord& record, InputBackendDevice* device)
    : InputDevice(InputDeviceDirectInput, record.product, record.instance, m_storage, kElementCount),
      m_device(device), m_record(record)
{
    // Names come from outside; keep them terminated whatever the system handed us.
    m_record.instanceName[kDeviceNameCapacity - 1] = 0;
    m_record.productName[kDeviceNameCapacity - 1] = 0;
}

DirectInputDevice::~DirectInputDevice() = default;

void DirectInputDevice::Initialise()
{
    if (m_device)
    {
        DeviceObject objects[kMaxObjects];
        // The count is capped again here, so the loop stays inside the array even if the backend
        // reports more objects than fit.
        const uint32_t count = std::min(m_device->GetObjects(objects, kMaxObjects), kMaxObjects);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (objects[i].flags & kObjectForceFeedbackActuator)
                ++m_actuatorCount;
            m_device->SetObjectRange(objects[i].id, 0, kRangeMaximum);
        }

        DeviceCapabilities caps = {};
        if (m_device->GetCapabilities(caps) && (caps.flags & kCapsForceFeedback) && m_actuatorCount > 0)
        {
            if (IsWheel())
            {
                EffectDescription square = BaseEffect(EffectKind::SquareWave, kEffectCartesian);
                square.axisCount = 1;
                square.axes[0] = kAxisOffsetX;
                square.directions[0] = 0;
                // Creation may leave the pointer empty, so later uses test it first. Nothing is
                // started here.
                m_squareWave.reset(m_device->CreateEffect(square));

                EffectDescription spring = BaseEffect(EffectKind::Spring, kEffectCartesian);
                spring.axisCount = 1;
                spring.axes[0] = kAxisOffsetX;
                spring.directions[0] = 1;
                spring.parameters.condition = {0, 10000, 10000, 10000, 10000, 0};
                m_spring.reset(m_device->CreateEffect(spring));

                m_device->SetForceFeedbackGain(10000);
            }
            else
            {
                EffectDescription constant = BaseEffect(EffectKind::ConstantForce, kEffectPolar);
                // One axis for a single actuator, otherwise X and Y; further actuators are not
                // used.
                constant.axisCount = std::min<uint32_t>(m_actuatorCount, 2);
                constant.axes[0] = kAxisOffsetX;
                constant.axes[1] = kAxisOffsetY;
                constant.directions[0] = 18000;
                constant.directions[1] = 18000;
                constant.parameters.constantMagnitude = 0;
                m_constantForce.reset(m_device->CreateEffect(constant));
            }
        }
    }
    // A wheel gets no dead zone, so small turns around the centre still register.
    m_axisDeadZone = IsWheel() ? 0.0f : kPadDeadZone;
    // -1 means that no good reading has come in yet; the first one starts the countdown in Poll.
    m_settleCounter = -1;
}

// The tests must stay in ascending order, since each one relies on the earlier ones having taken
// the lower indices.
InputElementType DirectInputDevice::ElementType(uint32_t element)
{
    if (element < kFirstSlider)
        return InputElementAxis;
    if (element < kFirstHat)
        return InputElementTrigger;
    if (element < kFirstButton)
        return InputElementDirection;
    if (element < kElementCount)
        return InputElementButton;
    return InputElementNone;
}

void DirectInputDevice::GetElementRange(uint32_t element, float& minimum, float& maximum) const
{
    minimum = 0.0f;
    // An unknown element gets the empty range 0 to 0.
    maximum = element < kElementCount ? 1.0f : 0.0f;
    if (element < kFirstSlider)
        minimum = -1.0f;
}

bool DirectInputDevice::IsWheel() const
{
    // The low byte holds the device type; the bits above it, such as the subtype, must not affect
    // the comparison.
    return (m_record.deviceType & 0xFFu) == kDeviceTypeDriving;
}

void DirectInputDevice::RestartEffects()
{
    for (auto* effect : {m_squareWave.get(), m_constantForce.get(), m_spring.get()})
    {
        if (effect != nullptr)
            effect->Start();
    }
}

void DirectInputDevice::Poll()
{
    if (!m_device)
    {
        RestAllElements();
        return;
    }
    PollResult result = m_device->Poll();
    if (result == PollResult::InputLost || result == PollResult::NotAcquired)
    {
        // Effects do not keep playing through a loss of the device, so they are started again
        // after acquiring. The second poll tells whether the device is really back.
        m_device->Acquire();
        RestartEffects();
        result = m_device->Poll();
    }
    if (result != PollResult::Ok)
    {
        RestAllElements();
        return;
    }

    JoystickState state = {};
    if (!m_device->GetState(state))
        return;
    ReadState(state);

    if (m_settleCounter < 0)
        m_settleCounter = kSettlePolls;
    // Runs down once and then stays at 0, so rest is taken a single time, on good read number
    // kSettlePolls. Failed polls return earlier and do not count.
    if (m_settleCounter > 0 && --m_settleCounter == 0)
    {
        // Where a wheel sits untouched is only known once it has settled.
        for (uint32_t i = 0; i < kElementCount; ++i)
            m_storage[i].rest = m_storage[i].current;
    }
}

// Sets every element on every read, changed or not, because the previous reading must move on too;
// otherwise a held button would look newly pressed again.
void DirectInputDevice::ReadState(const JoystickState& state)
{
    const int32_t axes[6] = {state.x, state.y, state.z, state.rotationX, state.rotationY, state.rotationZ};
    for (uint32_t i = 0; i < 6; ++i)
    {
        // 65535 gives 32768 / 32767, slightly more than 1, which the clamp brings back into range.
        const float v = std::clamp((float(axes[i]) - kAxisCentre) / kAxisCentre, -1.0f, 1.0f);
        m_storage[i].Set(ApplyDeadZone(v, 1.0f, m_axisDeadZone));
    }
    for (uint32_t i = 0; i < 2; ++i)
    {
        const float v = float(state.sliders[i]) / float(kRangeMaximum);
        m_storage[kFirstSlider + i].Set(ApplyDeadZone(v, 1.0f, kSliderDeadZone));
    }
    for (uint32_t h = 0; h < 4; ++h)
    {
        const int32_t direction = HatDirection(state.hats[h]);
        for (int32_t d = 0; d < 4; ++d)
            m_storage[kFirstHat + 4 * h + d].Set(d == direction ? 1.0f : 0.0f);
    }
    for (uint32_t b = 0; b < 128; ++b)
        m_storage[kFirstButton + b].Set((state.buttons[b] & 0x80) ? 1.0f : 0.0f);
}

void DirectInputDevice::SetOutput(const ForceFeedbackRecord& output)
{
    const float vibration = Finite(output.strengthA);
    const float strength = Finite(output.carFeedback0);
    const float centre = Finite(output.carFeedback1);
    const float width = Finite(output.carFeedback2);
    const float direction = Finite(output.carFeedback3);

    if (m_spring)
    {
        // The width moves the centre towards the side given by the sign of direction, where 0
        // counts as negative. With centre 0, width 0.25 and direction 1, c is 0.25 and the offset
        // 5000; the offset reaches its limit at c = 0.5.
        const float c = std::clamp(width * (direction > 0.0f ? 1.0f : -1.0f) + centre, -1.0f, 1.0f);
        const float s = std::clamp(std::max(strength * 0.7f, width), 0.0f, 1.0f);
        EffectParameters p = {};
        p.condition.offset = int32_t(std::clamp(c * 20000.0f, -10000.0f, 10000.0f));
        // The coefficient is at its full 10000 once s reaches a third, while saturation keeps
        // growing with s: s = 0.25 gives 7500 and 2014.
        p.condition.positiveCoefficient = int32_t(std::min(3.0f * s, 1.0f) * 10000.0f);
        p.condition.negativeCoefficient = p.condition.positiveCoefficient;
        p.condition.positiveSaturation = int32_t(std::lround(8055.0f * s));
        p.condition.negativeSaturation = p.condition.positiveSaturation;
        p.condition.deadBand = 0;
        m_spring->SetParameters(p);
        m_spring->Start();
    }

    if (m_squareWave)
    {
        // A negative base with a fractional exponent gives no number, so the power is taken of the
        // magnitude and the sign put back afterwards.
        float a = std::pow(std::fabs(vibration), 1.4f);
        if (vibration < 0.0f)
            a = -a;
        a = std::clamp(a, -1.0f, 1.0f);
        EffectParameters p = {};
        p.periodic.magnitude = int32_t(a * 5000.0f);
        p.periodic.offset = 0;
        p.periodic.phase = 0;
        // Stronger vibration is also faster: in microseconds, the period is 125000 at a = 0, 50000
        // at 1 and 200000 at -1.
        p.periodic.period = int32_t(125000.0f - 75000.0f * a);
        bool playing = false;
        const bool known = m_squareWave->GetStatus(playing);
        m_squareWave->SetParameters(p);
        // Started only when known to be stopped, since starting a playing effect would begin its
        // wave anew on each call.
        if (known && !playing)
            m_squareWave->Start();
    }
}
