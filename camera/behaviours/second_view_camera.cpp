// The second view: fixed to the followed car, looking back.
#include <cmath>

#include "camera/behaviours/camera_behaviours.h"
#include "camera/effects/camera_math.h"
#include "core/math/vpu_rotation.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// lastPose is left invalid here, so a view switched off before its first full update shows an
// invalid pose rather than one from an earlier use.
void SecondViewCameraBehaviour::Initialise(CameraContext* ctx, SecondViewSettings* viewSettings)
{
    CameraBehaviour::Initialise(ctx);
    settings = viewSettings;
    leanOutput = lean = {};
    heightAverage = CameraUtilities::FloatRing8{};
    lastPose.Reset();
}

void SecondViewCameraBehaviour::Update()
{
    pose.Reset();
    disabled = 0;
    if (settings == nullptr || settings->placed == 0 || settings->set == 0)
    {
        pose.Copy(lastPose);
        return;
    }
    if (context == nullptr)
        return;
    const int32_t player = context->activePlayer >= 0 ? context->activePlayer : 0;
    const int32_t car = context->targetCar;
    const CameraVehicleLinks& v = context->vehicles;
    const Matrix44* carFrame = v.ActiveCarMatrix(car);
    // lastPose is not written on this path, so a later switch-off still freezes on the last view
    // computed from a car.
    if (carFrame == nullptr)
    {
        pose.Copy(context->storedPose[player]);
        return;
    }
    const Matrix44 m = *carFrame;
    float h = 0.0f;
    if (v.carInVehicleWorld != nullptr && v.carInVehicleWorld(car))
    {
        Vector4 motion{};
        if (v.carMotionVector != nullptr)
            v.carMotionVector(car, &motion);
        // An update closes a fixed share of the gap to motion times gain, with no time step
        // involved. With motion.y -3, gain 0.02 and rate 0.25 the target is -0.06, and lean.x goes
        // 0, -0.015, -0.02625.
        lean.x += (motion.y * settings->lean[0].x - lean.x) * settings->lean[1].x;
        lean.z += (-motion.x * settings->lean[2].x - lean.z) * settings->lean[3].x;
        const float first = v.carSubModelValue != nullptr ? v.carSubModelValue(car, 0) : 0.0f;
        const float second = v.carSubModelValue != nullptr ? v.carSubModelValue(car, 1) : 0.0f;
        heightAverage.Push((first + second) / 2.0f);
        h = heightAverage.Mean().x;
    }
    else
    {
        // The lean drops to zero at once, while the height samples are kept and count again when
        // the car is back in the vehicle world.
        lean = {};
    }

    const Vector4& offset = settings->offset;
    const float a = settings->angle.x;
    // h raises the eye but not the target, so a higher eye looks down more steeply.
    const Vector4 eye{offset.x, offset.y + h, offset.z, offset.w};
    const Vector4 target{offset.x, offset.y - 2.0f * std::sin(a), offset.z + 2.0f * std::cos(a), offset.w};
    Matrix44 frame;
    CameraMath::BuildLookFrameYUp(frame, eye, target);
    ko::math::vpu::Matrix44RotateByEuler(frame, Vector4{lean.x, 0.0f, lean.z, 0.0f});

    // The car's frame turned half a turn about its up axis.
    const Vector4 back = m.rows[0] * -1.0f, up = m.rows[1], behind = m.rows[2] * -1.0f;
    for (int32_t r = 0; r < 4; ++r)
    {
        const Vector4& f = frame.rows[r];
        Vector4 out = back * f.x + up * f.y + behind * f.z;
        if (r == 3)
            out = out + m.rows[3];
        // w is set outright, making the first three rows directions and the last a point, whatever
        // w the sums gave.
        out.w = r == 3 ? 1.0f : 0.0f;
        pose.matrix.rows[r] = out;
    }
    pose.fieldOfView = settings->lens[0];
    pose.aspect = settings->lens[1];
    pose.nearPlane = settings->lens[2];
    pose.farPlane = settings->lens[3];
    pose.flags |= CameraPose::kValid;
    leanOutput = lean;
    pose.fitToVerticalOn = 0;
    lastPose.Copy(pose);
}
