// The in-car views' update: one frame of look, bounce, shake and lens from the followed car.
#include <cmath>

#include "camera/behaviours/camera_behaviours.h"
#include "camera/behaviours/driving_camera_steps.h"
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
} // namespace

// Zeroing the bounce filter clears its ring, index and count together. Step averages by count, so
// the first sample after this is its own mean.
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

// Ends a frame early for Step, with the bit telling which input was missing: 0 settings, 1
// followed car, 2 car state. The smoothed state is left as the last good frame had it.
void InternalDrivingCameraBehaviour::Fail(uint32_t bit)
{
    pose.failureMask |= uint64_t(1) << bit;
    pose.flags &= ~CameraPose::kValid;
    disabled = 1;
}

// Takes a unit direction, dx positive to the right and dy positive up, and picks a quarter of the
// stick's circle. The comparisons are strict, so a direction exactly on the upper bound counts as
// up. The numbers differ per view: back, left and right are 2, 3, 4 in the first and 1, 2, 3 in
// the second, which has no free look and keeps its current state for up.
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

// One frame for either view, with v holding what differs between them. The early returns come
// before any smoothed state changes, so a failed frame does not disturb the easing.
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
    // With a zero step the time-based ramps hold. Look, tilt and bounce ease per call instead and
    // go on while the clock is stopped.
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
    // Eases from last frame's stored angles toward whatever look holds at the call, so the goal
    // must be written first.
    auto smooth = [&]() { look = lookAngles + (look - lookAngles) * s.LookSmoothing; };
    if (m > kLookDeflection)
    {
        // A new look is picked only if the last frame ended at rest. A held stick swept to another
        // side keeps the look it began with.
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
        // Uses the raw stick, not the unit direction: x = -0.4 with a left yaw of 1.3 gives 1.3 *
        // 0.4 / 0.7071 = 0.735 radians before easing.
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
        // The next frame eases from this negated value. With a goal of 0.4 and smoothing of 0.5
        // the stored roll goes 0, -0.2, -0.1.
        tiltOffset.z = -r;
    }
    else
    {
        tiltOffset = Vector4{};
    }
    look = look + tiltOffset;
    // The pitch offset goes into a copy. In look it would be stored in lookAngles and feed the
    // next frame's easing.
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
        // Slots not yet written are zero, so summing the whole ring and dividing by count gives
        // the mean of the samples so far.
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
    // In the car's frame z is ahead and x is to the left.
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
        // Negating both rows is a half turn about the car's up axis. The first view therefore
        // looks along +z and still faces back, and its rear eye offset is measured in the turned
        // frame.
        frame.rows[0] = Vector4{} - frame.rows[0];
        frame.rows[2] = Vector4{} - frame.rows[2];
    }
    Matrix44 camera = DrivingCameraSteps::ExpressInFrame(l, frame);

    // Speed factor.
    speedFactor = DrivingCameraSteps::StepSpeedFactor(speedFactor, *context, car, *carMatrix, boost, dt);

    // Collision and speed shakes.
    if (inWorld && running)
    {
        DrivingCameraSteps::CollisionShake(shakeIntensity, impactOscillator, camera, s.ImpactShake, *context, car,
                                           speed, dt, DrivingCameraSteps::kInCarCollisionShake);
        const Vector4 pivot{};
        CameraShake::ApplyRandomShake(speedOscillator, camera, s.SpeedShake, pivot, context->random, dt,
                                      1.5f * speedFactor);
    }

    // A broken matrix shows the last pose instead.
    const int32_t player = context->activePlayer >= 0 ? context->activePlayer : 0;
    // Runs after the shakes so that it also sees what they did to the matrix.
    DrivingCameraSteps::GuardMatrix(camera, context->storedPose[player].matrix);

    // Lens, boost and the push along the view.
    const float fov =
        DrivingCameraSteps::SpeedFieldOfView(s.FovSlow, s.FovFast, s.FovSpeedLow, s.FovSpeedHigh, speed) +
        5.0f * speedFactor;
    boostRamp = DrivingCameraSteps::StepBoostRamp(boostRamp, boost, dt);
    context->renderValue = 5.0f * boostRamp;
    // Zero while the lens is at FovSlow and growing as it widens. From 60 to 80 degrees it is 1 -
    // 0.577 / 0.839 = 0.312, times the view's push factor.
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
    // An entity of -1 becomes 0xFFFF here.
    pose.renderTag = uint16_t(entity);
    pose.nearPlane = kNearPlane;
    pose.flags |= kPoseFlags;
    // Holds the tilt but not the pitch offset. The first view eases from this sum next frame.
    lookAngles = look;
    previousLookState = lookState;
}
