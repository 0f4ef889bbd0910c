// The chase view's set-up and update.
#include "camera/behaviours/camera_behaviours.h"
#include "camera/effects/camera_shake.h"
#include "core/math/vpu.h"

#include <cmath>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr float kCutsceneRampSeconds = 4.0f;

// 1/sqrt(x) with one Newton step on the estimate.
float ReciprocalLength(float squared)
{
    const float r = 1.0f / std::sqrt(squared);
    return r + (1.0f - r * r * squared) * (0.5f * r);
}

Vector4 Normalised(const Vector4& v)
{
    const float r = ReciprocalLength(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x * r, v.y * r, v.z * r, 0.0f};
}

Vector4 Cross(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

float Clamp01(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// The car frame kept level: the car's forward, a right across the world's up, and an up across
// the two.
Matrix44 LevelledFrame(const Matrix44& m)
{
    Matrix44 c = {};
    c.rows[2] = m.rows[2];
    c.rows[2].w = 0.0f;
    c.rows[0] = Normalised(Cross(Vector4{0.0f, 1.0f, 0.0f, 0.0f}, c.rows[2]));
    c.rows[1] = Normalised(Cross(c.rows[2], c.rows[0]));
    c.rows[3] = m.rows[3];
    c.rows[3].w = 1.0f;
    return c;
}
} // namespace

void ChaseCameraBehaviour::Initialise(CameraContext* ctx)
{
    DrivingCameraBehaviour::Initialise(ctx);
    for (int i = 0; i < 4; ++i)
        impactOscillator[i] = speedOscillator[i] = rumbleOscillator[i] = speedShakeOscillator[i] = 0.0f;
    shakeIntensity = speedFactor = 0.0f;
    freeLook.Initialise();
    CameraShake::Initialise(handheld);
    frame = Matrix44{};
    frame.rows[0].x = frame.rows[1].y = frame.rows[2].z = frame.rows[3].w = 1.0f;
    lookAheadVelocity = lookAhead = lookAngles = Vector4{};
    eyeOffset = lookOffset = targetOffset = Vector4{};
    pitchSmoothing = yawSmoothing = rollSmoothing = 1.0f;
    vertical = airTime = rumbleLevel = 0.0f;
    orbitYaw = orbitStep = 0.0f;
    orbitActive = 0;
    boostRamp = 0.0f;
    stationaryBlend = 1.0f;
    frameBlendWeight = 0.5f;
    entered = 1;
    cut = 1;
    airborne = inCutscene = 0;
    cutsceneEndTime = kNoTime;
}

void ChaseCameraBehaviour::Fail(uint32_t bit)
{
    pose.failureMask |= uint64_t(1) << bit;
    pose.flags &= ~CameraPose::kValid;
    disabled = 1;
}

void ChaseCameraBehaviour::Update()
{
    pose.Reset();
    disabled = 0;
    if (settings == nullptr || settings->Loaded == 0)
        return Fail(0);
    const int32_t car = context != nullptr ? context->targetCar : -1;
    if (car == -1)
        return Fail(1);
    const CameraVehicleLinks& links = context->vehicles;
    if (links.carActive == nullptr || !links.carActive(car))
        return Fail(2);
    const Matrix44* carMatrix = links.carWorldMatrix != nullptr ? links.carWorldMatrix(car) : nullptr;
    if (carMatrix == nullptr)
        return Fail(2);
    float dt = 0.0f;
    if (links.simulationStep == nullptr || !links.simulationStep(&dt))
        dt = 0.0f;

    Matrix44 m = *carMatrix;
    Vector4 stick{};
    if (links.lookAxes != nullptr && links.lookAxes(&stick))
        stick = {stick.x - stick.y, stick.z - stick.w, 0.0f, 0.0f};
    else
        stick = Vector4{};

    // A cutscene's end starts the ramp the speeds come back on.
    bool playing = false;
    if (links.cutscenePlaying != nullptr && links.cutscenePlaying(&playing))
    {
        if (inCutscene != 0 && !playing)
        {
            uint64_t now = 0;
            if (links.simulationTime != nullptr && links.simulationTime(&now))
                cutsceneEndTime = now;
        }
        inCutscene = playing ? 1 : 0;
    }

    const bool inWorld = links.carInVehicleWorld != nullptr && links.carInVehicleWorld(car);
    const bool driving = inWorld && inCutscene == 0;
    Vector4 velocity{};
    Vector4 speed{};
    float scalar = 1.0f;
    if (driving)
    {
        if (links.carVelocity != nullptr)
            links.carVelocity(car, &velocity);
        if (links.carVector != nullptr)
            links.carVector(car, &speed);
        speed = {std::fabs(speed.x), std::fabs(speed.y), std::fabs(speed.z), std::fabs(speed.w)};
        if (links.carVehicleScalar != nullptr)
            scalar = links.carVehicleScalar(car);
        uint64_t now = 0;
        if (cutsceneEndTime != kNoTime && links.simulationTime != nullptr && links.simulationTime(&now))
        {
            const float since = now >= cutsceneEndTime ? float(now - cutsceneEndTime) * 1e-6f : 0.0f;
            const float ramp = Clamp01(since / kCutsceneRampSeconds);
            velocity = velocity * ramp;
            speed = speed * ramp;
            if (since >= kCutsceneRampSeconds)
                cutsceneEndTime = kNoTime;
        }
    }
    velocity.w = 0.0f;
    const Matrix44 levelled = LevelledFrame(m);
    const float u2 = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z;
    const float u = u2 > 0.0f ? u2 * ReciprocalLength(u2) : 0.0f;
    const Vector4 direction = u > 0.0f ? velocity * (1.0f / u) : Vector4{};
    (void)dt, (void)scalar, (void)levelled, (void)direction, (void)stick;
    // The rest of the view comes in the following steps; until then the base pose stands.
}
