// The chase view's set-up and update.
#include "camera/behaviours/camera_behaviours.h"
#include "camera/effects/camera_math.h"
#include "camera/effects/camera_shake.h"
#include "core/math/vpu.h"

#include <cmath>
#include <cstring>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr float kCutsceneRampSeconds = 4.0f;
constexpr float kChasePi = 3.14159265f;
constexpr float kChaseTiny = 1.1920929e-7f;
constexpr float kOrbitDeflection = 0.3f;
constexpr float kOrbitLookBack = 2.3561945f; // 135 degrees
constexpr float kOrbitRate = 3.0f;
constexpr float kOrbitMostRate = 9.0f;

// 1/sqrt(x) with one Newton step on the estimate.
float ChaseReciprocalLength(float squared)
{
    const float r = 1.0f / std::sqrt(squared);
    return r + (1.0f - r * r * squared) * (0.5f * r);
}

Vector4 ChaseNormalised(const Vector4& v)
{
    const float r = ChaseReciprocalLength(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x * r, v.y * r, v.z * r, 0.0f};
}

Vector4 ChaseCross(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

float ChaseClamp01(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// The car frame kept level: the car's forward, a right across the world's up, and an up across
// the two.
Matrix44 ChaseLevelledFrame(const Matrix44& m)
{
    Matrix44 c = {};
    c.rows[2] = m.rows[2];
    c.rows[2].w = 0.0f;
    c.rows[0] = ChaseNormalised(ChaseCross(Vector4{0.0f, 1.0f, 0.0f, 0.0f}, c.rows[2]));
    c.rows[1] = ChaseNormalised(ChaseCross(c.rows[2], c.rows[0]));
    c.rows[3] = m.rows[3];
    c.rows[3].w = 1.0f;
    return c;
}
// The record a reference word of the chase record leads to: the loaded block of the entry the
// word names, when that block holds `words` words; null otherwise.
const uint8_t* ReferencedRecord(const DovResource::THandle& chase, uint32_t word, uint32_t words)
{
    const uint8_t* data = chase.GetData();
    if (data == nullptr || uint64_t(word + 1) * 4 > chase.GetBytes())
        return nullptr;
    uint32_t raw;
    std::memcpy(&raw, data + 4 * word, sizeof raw);
    DovResource::THandle referenced;
    referenced.entry.SetRaw(raw);
    if (referenced.GetData() == nullptr || uint64_t(words) * 4 > referenced.GetBytes())
        return nullptr;
    return referenced.GetData();
}

float ChaseReal(const uint8_t* w, uint32_t n)
{
    float v;
    std::memcpy(&v, w + 4 * n, sizeof v);
    return v;
}

Vector4 ChaseRead(void (*link)(int32_t, Vector4*), int32_t car)
{
    Vector4 v{};
    if (link != nullptr)
        link(car, &v);
    return v;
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
            const float ramp = ChaseClamp01(since / kCutsceneRampSeconds);
            velocity = velocity * ramp;
            speed = speed * ramp;
            if (since >= kCutsceneRampSeconds)
                cutsceneEndTime = kNoTime;
        }
    }
    velocity.w = 0.0f;
    const Matrix44 levelled = ChaseLevelledFrame(m);
    const float u2 = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z;
    const float u = u2 > 0.0f ? u2 * ChaseReciprocalLength(u2) : 0.0f;
    const Vector4 direction = u > 0.0f ? velocity * (1.0f / u) : Vector4{};

    if (entered != 0)
        Orbit(stick, dt);
    if (inWorld)
        TurnRate(car, m);
    (void)scalar, (void)levelled, (void)direction;
    // The rest of the view comes in the following steps; until then the base pose stands.
}

void ChaseCameraBehaviour::Orbit(const Vector4& stick, float dt)
{
    const float length = std::sqrt(stick.x * stick.x + stick.y * stick.y);
    const float m = ChaseClamp01(length);
    const bool active = m >= kOrbitDeflection;
    float goal = 0.0f;
    if (!active)
    {
        // Let go from beyond the look-back angle: spring back behind the car at once.
        if (std::fabs(orbitYaw) > kOrbitLookBack)
        {
            cut = 1;
            orbitYaw = orbitStep = 0.0f;
        }
    }
    else
    {
        const float ny = stick.y / length;
        goal = std::acos(ny < -1.0f ? -1.0f : (ny > 1.0f ? 1.0f : ny));
        if (stick.x > 0.0f)
            goal = -goal;
        if (std::fabs(goal) < kOrbitLookBack)
            goal *= m;
    }
    if (active && orbitActive == 0 && std::fabs(orbitYaw) < 0.025f * kChasePi && std::fabs(goal) > kOrbitLookBack)
        orbitYaw = goal; // pulled back from rest: look back without sweeping round
    else
    {
        float delta = CameraMath::WrapAngleDelta(orbitYaw, goal);
        if (active)
        {
            // Past a quarter turn the sweep keeps its direction rather than reversing the short way.
            if (std::fabs(orbitStep) > 0.5f * kChasePi && delta * orbitStep < 0.0f)
                delta += (orbitStep > 0.0f ? 1.0f : -1.0f) * 2.0f * kChasePi;
            else
                orbitStep = delta;
        }
        if (std::fabs(delta) > kChaseTiny)
        {
            float step = delta * dt * kOrbitRate;
            const float most = kOrbitMostRate * dt;
            step = step < -most ? -most : (step > most ? most : step);
            orbitYaw += step;
            if (orbitYaw > kChasePi)
                orbitYaw -= 2.0f * kChasePi;
            else if (orbitYaw < -kChasePi)
                orbitYaw += 2.0f * kChasePi;
        }
    }
    orbitActive = active ? 1 : 0;
}

void ChaseCameraBehaviour::TurnRate(int32_t car, const Matrix44& vehicle)
{
    // A turn record that is not loaded, or too short, leaves the rate as it was.
    const uint8_t* w = ReferencedRecord(settings->record, kTurnRecordWord, 15);
    if (w == nullptr)
        return;
    const CameraVehicleLinks& links = context->vehicles;
    const Vector4 body = ChaseRead(links.carBodyVector, car);
    const Vector4& up = vehicle.rows[1];
    const float h = body.x * up.x + body.y * up.y + body.z * up.z;
    const float a = ChaseRead(links.carMotionVector, car).x;
    const float b = ChaseRead(links.carModelVector, car).x;
    const float verticalTerm = 1.0f - ChaseClamp01((std::fabs(h) - ChaseReal(w, 12)) / (ChaseReal(w, 9) - ChaseReal(w, 12)));
    const float most = ChaseReal(w, 8);
    const float change = verticalTerm - vertical;
    vertical += change > most ? most : (change < -most ? -most : change);
    const float motionTerm = ChaseClamp01((std::fabs(a) - ChaseReal(w, 13)) / (ChaseReal(w, 10) - ChaseReal(w, 13)));
    const float slow = ChaseReal(w, 11);
    const float base = slow + (ChaseReal(w, 14) - slow) * (vertical < motionTerm ? vertical : motionTerm);
    yawSmoothing = base + (settings->YawSmoothingFast - base) * ChaseClamp01(std::fabs(b) / 45.0f);
}
