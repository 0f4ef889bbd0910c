// The chase view's set-up and update.
#include "camera/behaviours/camera_behaviours.h"
#include "camera/effects/camera_shake.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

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
    // The view itself comes in the following steps; until then the base pose stands.
}
