#pragma once
// Slow-moving values derived from the drive controls each step, after the powertrain: a lagging
// throttle with a spool level, a brake-pedal follower and a speed window; and how strongly the
// driver is asking the driven wheels to spin, which the powertrain reads next step.
#include "vehicle/drive_controls.h"
#include "vehicle/response_curves.h"

class RigidBody;
struct ThrottleResponseAttributes;
struct WheelspinAttributes;

// params: threshold, gain, decay, blend. speedWindow: s0 < s1 <= s2 < s3 in m/s.
class ThrottleResponseDefinition final : public DrivingModelComponent
{
public:
    void Reset() override
    {
        enabled = 0;
        params = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        speedWindow = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    void Refresh();

    const ThrottleResponseAttributes* record = nullptr;
    KoMathVPU::Vector4 params{};
    KoMathVPU::Vector4 speedWindow{};
};

// values: speedFree (m/s), counterSteerGain, throttleGain, speedPenalty.
class WheelspinDefinition final : public DrivingModelComponent
{
public:
    void Reset() override
    {
        enabled = 0;
        values = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    void Refresh();

    const WheelspinAttributes* record = nullptr;
    KoMathVPU::Vector4 values{};
};

struct ThrottleResponse
{
    static constexpr float kBrakeFollowGain = 0.001f;
    static constexpr float kBrakeFollowDrag = 0.0001f;

    // output.w takes the value the vehicle hands over from its handling data.
    void Bind(const ThrottleResponseDefinition* def, float value);
    void Reset();
    // Suspended: only the spool increment, the follower and the speed window are cleared.
    void Step(const DriveControls& controls, const KoMathVPU::Vector4& velocity,
              const KoMathVPU::Vector4& forwardSpeed, float dt, bool suspended);

    const ThrottleResponseDefinition* definition = nullptr;
    KoMathVPU::Vector4 lastThrottle{};
    // x filtered throttle, y spool increment of the step, z speed-window factor, w bound value.
    KoMathVPU::Vector4 output{};
    float spool = 0.0f;
    float brakeFollower = 0.0f;
    float brakeFollowerRate = 0.0f;
};

struct WheelspinDemand
{
    static constexpr float kReverseCutoff = 16.0f; // m/s backwards

    void Bind(const WheelspinDefinition* def) { definition = def; }
    void Reset()
    {
        wheelspin = 0.0f;
        launchSpin = 0.0f;
    }
    // speed: lane 0 the signed forward speed in m/s.
    void Step(const DriveControls& controls, const RigidBody& body, const KoMathVPU::Vector4& speed, float dt,
              bool suspended);

    const WheelspinDefinition* definition = nullptr;
    float wheelspin = 0.0f; // the powertrain's traction-loss input
    float launchSpin = 0.0f;
};
