// The in-car views' update: one frame of look, bounce, shake and lens from the followed car.
#include <cmath>

#include "camera/behaviours/camera_behaviours.h"
#include "camera/effects/camera_math.h"
#include "camera/effects/camera_shake.h"
#include "core/math/rotation_utilities.h"
#include "core/math/scalar.h"
#include "core/math/vpu_rotation.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
using ko::math::vpu::kDegreesToRadians;

constexpr float kTiny = 1.1920929e-7f;
constexpr float kMilesPerHourQuiet = 40.0f;
constexpr float kImpactPerImpulse = 0.15f;
constexpr float kMostImpact = 5.0f;
constexpr uint32_t kNoScrape = 3;

bool RowsHaveNaN(const Matrix44& m)
{
    for (const Vector4& r : m.rows)
        if (std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.z))
            return true;
    return false;
}

float MoveToward(float value, float goal, float up, float down)
{
    if (goal > value)
        return value + up < goal ? value + up : goal;
    return value - down > goal ? value - down : goal;
}

// The local-space frame L (rows right, up, forward, position) expressed in the car's frame.
Matrix44 InCarFrame(const Matrix44& l, const Matrix44& car)
{
    Matrix44 out;
    for (int i = 0; i < 4; ++i)
    {
        const Vector4& r = l.rows[i];
        out.rows[i] = car.rows[0] * r.x + car.rows[1] * r.y + car.rows[2] * r.z;
    }
    out.rows[0].w = out.rows[1].w = out.rows[2].w = 0.0f;
    out.rows[3] = out.rows[3] + car.rows[3];
    out.rows[3].w = 1.0f;
    return out;
}

// The largest impulse the shake weighs: race-car contacts, contacts with entity types 6 and 7
// and the static-world collision.
float ImpactPeak(const CameraCarImpacts& impacts)
{
    float peak = 0.0f;
    const uint32_t extended =
        impacts.extendedCount < CameraCarImpacts::kMost ? impacts.extendedCount : CameraCarImpacts::kMost;
    for (uint32_t i = 0; i < extended; ++i)
        peak = std::fmax(peak, std::fabs(impacts.extended[i]));
    const uint32_t contacts =
        impacts.contactCount < CameraCarImpacts::kMost ? impacts.contactCount : CameraCarImpacts::kMost;
    for (uint32_t i = 0; i < contacts; ++i)
        if (impacts.contactEntityType[i] == 6 || impacts.contactEntityType[i] == 7)
            peak = std::fmax(peak, std::fabs(impacts.contacts[i]));
    if (impacts.worldCollision != 0)
        peak = std::fmax(peak, std::fabs(impacts.worldImpulse));
    return peak;
}
} // namespace

void InternalDrivingCameraBehaviour::Initialise(CameraContext* ctx)
{
    DrivingCameraBehaviour::Initialise(ctx);
    for (int i = 0; i < 4; ++i)
        impactOscillator[i] = speedOscillator[i] = 0.0f;
    shakeIntensity = speedFactor = boostRamp = 0.0f;
    lookAngles = tiltOffset = Vector4{};
    bounceFilter = BounceFilter{};
    lookState = previousLookState = 0;
}

void InternalDrivingCameraBehaviour::Fail(uint32_t bit)
{
    pose.failureMask |= uint64_t(1) << bit;
    pose.flags &= ~CameraPose::kValid;
    disabled = 1;
}

int32_t InternalDrivingCameraBehaviour::ChooseLookState(const Variant& v, float dx, float dy) const
{
    if (!v.second)
    {
        if (dy < -kSectorBound)
            return 2;
        if (dy < kSectorBound && dx < 0.0f)
            return 3;
        if (dy < kSectorBound && dx > 0.0f)
            return 4;
        return 1;
    }
    if (dy < -kSectorBound)
        return 1;
    if (dy < kSectorBound && dx < 0.0f)
        return 2;
    if (dy < kSectorBound && dx > 0.0f)
        return 3;
    return lookState;
}

void InternalDrivingCameraBehaviour::Step(const Variant& v)
{
    pose.Reset();
    disabled = 0;
    if (settings == nullptr || settings->Loaded == 0)
        return Fail(0);
    const int32_t car = context != nullptr ? context->targetCar : -1;
    if (car == -1)
        return Fail(1);
    const CameraVehicleLinks& links = context->vehicles;
    const Matrix44* carMatrix = links.carWorldMatrix != nullptr ? links.carWorldMatrix(car) : nullptr;
    if (links.carActive == nullptr || !links.carActive(car) || carMatrix == nullptr)
        return Fail(2);
    const InternalCameraSettings& s = *settings;
    const bool inWorld = links.carInVehicleWorld != nullptr && links.carInVehicleWorld(car);
    float dt = 0.0f;
    const bool running = links.simulationStep != nullptr && links.simulationStep(&dt);
    if (!running)
        dt = 0.0f;
    float speed = 0.0f;
    if (inWorld && links.carVector != nullptr)
    {
        Vector4 vector{};
        links.carVector(car, &vector);
        speed = vector.x;
    }
    const float boost = links.boostControl != nullptr ? links.boostControl(car) : 0.0f;

    // Look.
    Vector4 axes{};
    if (links.lookAxes == nullptr || !links.lookAxes(&axes))
        axes = Vector4{};
    const float x = axes.x - axes.y;
    const float y = axes.z - axes.w;
    float m = 0.0f, dx = 0.0f, dy = 0.0f;
    if (x != 0.0f || y != 0.0f)
    {
        const float length = std::sqrt(x * x + y * y);
        m = ko::math::Clamp(length, 0.0f, 1.0f);
        dx = x / length;
        dy = y / length;
    }
    Vector4 look{};
    auto smooth = [&]() { look = lookAngles + (look - lookAngles) * s.LookSmoothing; };
    if (m > kLookDeflection)
    {
        if (previousLookState == 0)
            lookState = ChooseLookState(v, dx, dy);
    }
    else
    {
        lookState = 0;
        if (!v.second)
            smooth();
    }
    if (!v.second && lookState == 1)
    {
        look.y = (x < 0.0f ? s.LookYawLeft : s.LookYawRight) * (-x / kSectorBound);
        smooth();
    }
    if (v.second)
        look = Vector4{};
    if (inWorld)
    {
        Vector4 b{};
        if (links.bodyTilt == nullptr || !links.bodyTilt(car, &b))
            b = Vector4{};
        tiltOffset.x += (b.y * s.TiltPitchGain - tiltOffset.x) * s.TiltPitchSmoothing;
        const float r = tiltOffset.z + (b.x * s.TiltRollGain - tiltOffset.z) * s.TiltRollSmoothing;
        tiltOffset.z = -r;
    }
    else
    {
        tiltOffset = Vector4{};
    }
    look = look + tiltOffset;
    Vector4 aim = look;
    if (!v.second && (lookState == 0 || lookState == 1))
        aim.x -= s.PitchOffset;
    if (v.second && lookState == 0)
        aim.x -= 5.0f * kDegreesToRadians;

    // Bounce.
    Vector4 bounce{};
    if (inWorld)
    {
        const float sample = links.wheelSuspension != nullptr
                                 ? 0.5f * (links.wheelSuspension(car, 0) + links.wheelSuspension(car, 1))
                                 : 0.0f;
        BounceFilter& f = bounceFilter;
        f.ring[f.index] = sample;
        f.index = (f.index + 1) % v.bounceSamples;
        if (f.count < float(v.bounceSamples))
            f.count += 1.0f;
        float sum = 0.0f;
        for (int32_t i = 0; i < v.bounceSamples; ++i)
            sum += f.ring[i];
        bounce.y = 1.5f * (sum / f.count);
    }

    // Camera matrix.
    const int32_t back = v.second ? 1 : 2;
    const int32_t left = v.second ? 2 : 3;
    const int32_t right = v.second ? 3 : 4;
    Vector4 eye = s.EyeOffset;
    Vector4 target = eye + Vector4{0.0f, 0.0f, 2.0f, 0.0f};
    if (lookState == left)
        target = eye + Vector4{2.0f, 0.0f, 0.0f, 0.0f};
    else if (lookState == right)
        target = eye - Vector4{2.0f, 0.0f, 0.0f, 0.0f};
    else if (lookState == back)
    {
        eye = s.RearEyeOffset;
        target = v.second ? eye - Vector4{0.0f, 0.0f, 2.0f, 0.0f} : eye + Vector4{0.0f, 0.0f, 2.0f, 0.0f};
    }
    Matrix44 l;
    CameraMath::BuildLookFrameYUp(l, eye + bounce, target);
    // The aim turns the view about its eye: the seat stays where it is.
    const Vector4 seat = l.rows[3];
    ko::math::vpu::Matrix44RotateByEuler(l, aim);
    l.rows[3] = seat;
    Matrix44 frame = *carMatrix;
    if (!v.second && lookState == back)
    {
        frame.rows[0] = Vector4{} - frame.rows[0];
        frame.rows[2] = Vector4{} - frame.rows[2];
    }
    Matrix44 camera = InCarFrame(l, frame);

    // Speed factor.
    Vector4 acc{};
    const int32_t player = context->activePlayer >= 0 ? context->activePlayer : 0;
    context->effects[player].GetAcceleration(acc);
    Vector4 velocity{};
    if (links.carVelocity != nullptr)
        links.carVelocity(car, &velocity);
    Vector4 dir;
    ko::math::vpu::Vector3SafeNormalise(dir, velocity, carMatrix->rows[2]);
    float goal = 0.0f;
    const bool accelerating =
        std::fabs(acc.x) > kTiny || std::fabs(acc.y) > kTiny || std::fabs(acc.z) > kTiny;
    if (boost > 0.0f && accelerating)
    {
        const float along = acc.x * dir.x + acc.y * dir.y + acc.z * dir.z;
        goal = 0.2f + 0.8f * ko::math::Clamp(along / 5.0f, 0.0f, 1.0f);
    }
    speedFactor = MoveToward(speedFactor, goal, dt / 0.5f, dt / 2.0f);

    // Collision and speed shakes.
    if (inWorld && running)
    {
        shakeIntensity -= shakeIntensity * 0.1f;
        CameraCarImpacts impacts;
        if (links.carImpacts != nullptr)
            links.carImpacts(car, &impacts);
        const float peak = ImpactPeak(impacts);
        if (peak > 0.0f)
        {
            float a = kImpactPerImpulse * peak;
            if (speed <= kMilesPerHourQuiet)
                a *= ko::math::Clamp(speed / kMilesPerHourQuiet, 0.0f, 1.0f);
            a = ko::math::Clamp(a, 0.0f, kMostImpact);
            shakeIntensity = std::fmax(shakeIntensity, a);
        }
        uint32_t kind = kNoScrape;
        float strength = 0.0f;
        if (links.scrapeEvent != nullptr && links.scrapeEvent(car, &kind, &strength) && kind != kNoScrape)
            shakeIntensity = std::fmax(shakeIntensity, 1.0f + (15.0f - 1.0f) * strength);
        const Vector4 pivot{};
        CameraShake::ApplyRandomShake(impactOscillator, camera, s.ImpactShake, pivot, context->random,
                                      dt * 5.0f, 4.0f * shakeIntensity);
        CameraShake::ApplyRandomShake(speedOscillator, camera, s.SpeedShake, pivot, context->random, dt,
                                      1.5f * speedFactor);
    }

    // A broken matrix shows the last pose instead.
    const Matrix44& stored = context->storedPose[player].matrix;
    if (RowsHaveNaN(camera))
        camera = stored;
    Matrix44 repaired;
    ko::math::vpu::Matrix33Orthonormalise(repaired, camera);
    camera = RowsHaveNaN(repaired) ? stored : repaired;

    // Lens, boost and the push along the view.
    // Speeds that bound no range (bad data) switch at the lower speed instead of dividing by zero.
    const float range = s.FovSpeedHigh - s.FovSpeedLow;
    const float t = range > 0.0f ? ko::math::Clamp((speed - s.FovSpeedLow) / range, 0.0f, 1.0f)
                                 : (speed > s.FovSpeedLow ? 1.0f : 0.0f);
    const float fov =
        (s.FovFast - s.FovSlow) * std::pow(t, s.FovFast / s.FovSlow) + s.FovSlow + 5.0f * speedFactor;
    boostRamp = ko::math::Clamp(boost > 0.0f ? boostRamp + dt * 2.0f : boostRamp - dt * 0.5f, 0.0f, 1.0f);
    context->renderValue = 5.0f * boostRamp;
    const float push = v.pushFactor * (1.0f - std::tan(0.5f * s.FovSlow * kDegreesToRadians) /
                                                  std::tan(0.5f * fov * kDegreesToRadians));
    camera.rows[3] = camera.rows[3] + camera.rows[2] * push;
    camera.rows[3].w = 1.0f;

    // Output.
    pose.matrix = camera;
    pose.fieldOfView = fov;
    pose.spare = context->flagBytes[2];
    pose.renderFlag = !v.second && lookState != 3 && lookState != 4 ? 1 : 0;
    int32_t tagCar = -1;
    if (v.second)
        tagCar = car;
    else if (links.localPlayerCar != nullptr)
        tagCar = links.localPlayerCar();
    const int32_t entity = tagCar != -1 && links.carEntityId != nullptr ? links.carEntityId(tagCar) : -1;
    pose.renderTag = uint16_t(entity);
    pose.nearPlane = kNearPlane;
    pose.flags |= kPoseFlags;
    lookAngles = look;
    previousLookState = lookState;
}
