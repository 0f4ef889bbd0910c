#include <algorithm>
#include <cmath>
#include <iterator>

#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"

using KoMathVPU::Vector4;

namespace
{
constexpr float kWreckableDamage = 0.91f;
constexpr float kBurstTrimDegrees = 2.0f;
constexpr float kAssistSpeedMph = 5.0f;
constexpr float kAssistYawGain = -15.0f;

float UpdateDot(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
} // namespace

uint32_t RaceCarPhysicsObject::GetEngineState() const
{
    if (powertrain.state == EPowertrainState::Off)
        return 0;
    return powertrain.state == EPowertrainState::IgnitionOn ? 1 : 2;
}

bool RaceCarPhysicsObject::AreAllWheelsAirborne() const
{
    return std::none_of(std::begin(wheels), std::end(wheels),
                        [](const VehicleWheel& w) { return w.touching != 0; });
}

void RaceCarPhysicsObject::UpdateWreckableAndCountdown(float dt, float damageLevel, bool vulnerableToWrecking)
{
    wreckable = damageLevel >= kWreckableDamage || vulnerableToWrecking ? 1 : 0;
    countdownTimer = std::max(countdownTimer - dt, 0.0f);
}

void RaceCarPhysicsObject::ApplyBurstTyreTrim(uint32_t burstTyreBits)
{
    if (burstTyreBits == 0)
    {
        steering.trim = 0.0f;
        return;
    }
    // The pull only changes side when the driver steers hard against it.
    if (steering.trim >= 0.0f)
        steering.trim = steering.position > 0.5f ? -kBurstTrimDegrees : kBurstTrimDegrees;
    else
        steering.trim = steering.position < -0.5f ? kBurstTrimDegrees : -kBurstTrimDegrees;
}

void RaceCarPhysicsObject::ApplyPin()
{
    if (pinned == 0 || chassisBody == nullptr)
        return;
    RigidBody& body = *chassisBody;
    const Vector4& p = pinnedTransform.rows[3];
    body.SetTransform(
        KoMathVPU::Matrix44{{pinnedTransform.rows[0], pinnedTransform.rows[1], pinnedTransform.rows[2],
                             Vector4{p.x, body.position.y, p.z, body.position.w}}});
    body.UpdateWorldInverseInertia();
    body.SetLinearVelocity(Vector4{0.0f, 0.0f, body.linearVelocity.z, 0.0f});
    body.SetAngularVelocity(Vector4{0.0f, 0.0f, 0.0f, 0.0f});
}

void RaceCarPhysicsObject::LowSpeedTurnAssist(float throttle, float steeringInput, float dt,
                                              bool touchedWorld, const Vector4& worldContactNormal)
{
    if (chassisBody == nullptr)
        return;
    RigidBody& body = *chassisBody;
    bool on = std::fabs(signedSpeedMph.x) < kAssistSpeedMph && recentContact != 0 && throttle > 0.5f &&
              std::fabs(steeringInput) > 0.5f;
    if (on && touchedWorld)
        on = -UpdateDot(worldContactNormal, body.axisZ) > 0.8f;
    lowSpeedTurnRamp = std::min(std::max(lowSpeedTurnRamp + (on ? dt : -dt), 0.0f), 1.0f);
    const float k = steeringInput * lowSpeedTurnRamp * kAssistYawGain * dt;
    const Vector4& up = body.axisY;
    body.SetAngularVelocity(Vector4{body.angularVelocity.x + k * up.x, body.angularVelocity.y + k * up.y,
                                    body.angularVelocity.z + k * up.z, 0.0f});
}

void RaceCarPhysicsObject::WreckBehaviour(float dt)
{
    if (chassisBody == nullptr)
        return;
    RigidBody& body = *chassisBody;
    const Vector4& v = body.linearVelocity;
    const float speed = body.IsInactive() ? 0.0f : std::sqrt(UpdateDot(v, v));
    const float d = speed * 0.00001f;
    DampLocalVelocity(body, Vector4{d, d, d, 0.0f}, dt);
    const float roll = std::fabs(body.GetLocalAngularVelocity().z);
    if (wreckRollLatched != 0)
    {
        const float k = roll * 0.001f;
        body.DampAngularVelocity(Vector4{k, k, k, 0.0f}, KoMathVPU::Vector4Splat(dt));
    }
    EndDrift();
    if (wreckRollActive == 0)
        return;
    if (wreckRollLatched == 0 && body.axisY.y < 0.0f)
        wreckRollArmed = wreckRollLatched = 1;
    const bool anyContact = std::any_of(std::begin(wheels), std::end(wheels),
                                        [](const VehicleWheel& w) { return w.touching != 0; });
    if (roll < 2.0f && (anyContact || body.axisY.y > 0.8660254f) && wreckRollArmed != 0)
    {
        wreckRollArmed = wreckRollActive = 0;
        body.SetCentreOfMass(Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    }
}
