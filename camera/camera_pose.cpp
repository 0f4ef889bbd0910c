/*
 * Builds camera poses and carries them into render cameras. SetLookAt writes the position row and
 * passes its direction on to SetOrientation; ComputeVelocities then compares the finished matrix
 * with an earlier pose's. ApplyPose pushes the lens, matrix, clip vector and effect values into
 * the RenderCamera and fields a CameraEntity owns, while Sees sets up a temporary RenderCamera and
 * touches no entity. Poses hold their angle in degrees, so both paths convert to radians before
 * SetFieldOfView.
 */
#include "camera/camera_pose.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/frustum.h"
#include "core/math/vpu.h"

namespace
{
// Below this a time step is no step: dividing by it gives inf or NaN.
constexpr float kSmallestStep = 1.0f / 8388608.0f;

// w takes no part, so only the direction held in a row counts.
float Dot3(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void SetIdentityRotation(KoMathVPU::Matrix44& m)
{
    m.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    // w is 0 here, not 1, so this is no full identity; SetLookAt replaces the whole row, w
    // included.
    m.rows[3] = {0.0f, 0.0f, 0.0f, 0.0f};
}
} // namespace

void CameraPose::Reset()
{
    SetIdentityRotation(matrix);
    SetIdentityRotation(alternateMatrix);
    fieldOfView = 90.0f;
    aspect = 1.7777778f;
    nearPlane = 0.15f;
    farPlane = 15000.0f;
    blendWeight = 1.0f;
    blurIntensity = farFocus = blurFalloff = worldMotionBlur = vehicleMotionBlur = 0.0f;
    exposureBias = fisheyeWarp = fisheyeScale = fisheyePower = 0.0f;
    renderTag = 0xFFFF;
    clipVector = {0.0f, 0.0f, 0.0f, 0.0f};
    renderFlag = 1;
    alternateOn = 0;
    spare = 0;
    fitToVerticalOn = 1;
    flags = 0;
    failureMask = 0;
    moreFlags = 0;
}

// forward must come in at unit length, because row 2 takes it unchanged while the other two rows
// are normalised. up need not be perpendicular: with forward (0, 0, 1) an up of (0, 1, 1) gives
// right (1, 0, 0) and a new up of (0, 1, 0).
void CameraPose::SetOrientation(const KoMathVPU::Vector4& forward, const KoMathVPU::Vector4& up)
{
    const double f[3] = {forward.x, forward.y, forward.z};
    const double u[3] = {up.x, up.y, up.z};
    double right[3], newUp[3];
    ko::math::vpu::Double3Cross(u, f, right);
    ko::math::vpu::Double3Normalise(right, right);
    ko::math::vpu::Double3Cross(f, right, newUp);
    ko::math::vpu::Double3Normalise(newUp, newUp);
    matrix.rows[0] = {float(right[0]), float(right[1]), float(right[2]), 0.0f};
    matrix.rows[1] = {float(newUp[0]), float(newUp[1]), float(newUp[2]), 0.0f};
    matrix.rows[2] = {forward.x, forward.y, forward.z, 0.0f};
}

void CameraPose::SetLookAt(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& up,
                           const KoMathVPU::Vector4& target)
{
    matrix.rows[3] = position;
    double d[3] = {double(target.x) - double(position.x), double(target.y) - double(position.y),
                   double(target.z) - double(position.z)};
    ko::math::vpu::Double3Normalise(d, d);
    SetOrientation({float(d[0]), float(d[1]), float(d[2]), 0.0f}, up);
}

// Only dt.x is tested, so the other lanes must hold the same step; written as a negated
// greater-than, the test also turns away NaN and negative steps.
void CameraPose::ComputeVelocities(const CameraPose& previous, const KoMathVPU::Vector4& dt)
{
    // A running clock at time scale 0 gives a zero step; the previous values stand.
    if (!(dt.x > kSmallestStep))
        return;
    const KoMathVPU::Vector4& p = matrix.rows[3];
    const KoMathVPU::Vector4& q = previous.matrix.rows[3];
    velocity = {(p.x - q.x) / dt.x, (p.y - q.y) / dt.y, (p.z - q.z) / dt.z, (p.w - q.w) / dt.w};
    float angle[3];
    for (int i = 0; i < 3; ++i)
    {
        // Rounding can take the dot of two unit rows just past 1.
        const float d = std::clamp(Dot3(matrix.rows[i], previous.matrix.rows[i]), -1.0f, 1.0f);
        angle[i] = std::acos(d);
    }
    angularSpeed = {angle[0] / dt.x, angle[1] / dt.y, angle[2] / dt.z, angularSpeed.w / dt.w};
}

void CameraEntity::Initialise(uint32_t entityId)
{
    renderCamera.Initialize(90.0f, 1.7777778f, 0.15f, 15000.0f);
    viewTag = 0xFFFF;
    viewFlag = 1;
    // The three default vectors as eye, target and up (LookAt takes eye, up, target).
    renderCamera.LookAt({1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f});
    pointWeight = 1.0f;
    viewScale = 0.95f;
    ConstructHead(kEntityType, entityId);
}

void CameraEntity::ApplyPose(const CameraPose& pose, bool fitToVertical)
{
    float f;
    if (pose.fitToVerticalOn != 0 && fitToVertical)
    {
        // Keep the vertical angle the pose's horizontal one has on a 16:9 screen.
        float t = std::tan(pose.fieldOfView * 3.14159265f / 180.0f * 0.5f);
        // At 90 degrees t goes from 1 to 0.592 here; a 4:3 pose then scales it to 0.75, so f is
        // about 73.7 degrees, while 16:9 returns to 90. viewScale cancels out.
        t *= 1.0f / (viewScale * 1.7777778f);
        const float vertical = std::atan(t) * 2.0f;
        t = std::tan(vertical * 0.5f) * (viewScale * pose.aspect);
        f = std::atan(t) * 2.0f;
    }
    else
    {
        f = pose.fieldOfView * 0.017453292f;
    }
    renderCamera.SetFieldOfView(f);
    renderCamera.aspect = viewScale * pose.aspect;
    // The aspect was assigned directly, so the angle is set again to derive the vertical one from
    // the new aspect.
    renderCamera.SetFieldOfView(renderCamera.fieldOfView);
    renderCamera.SetPerspective();
    renderCamera.SetWorldMatrix(pose.alternateOn != 0 ? pose.alternateMatrix : pose.matrix);
    renderCamera.clipPlaneEnabled = pose.alternateOn;
    renderCamera.SetClipVector(pose.clipVector);
    renderCamera.nearPlane = pose.nearPlane;
    renderCamera.SetPerspective();
    renderCamera.farPlane = pose.farPlane;
    renderCamera.SetPerspective();
    viewFlag = pose.renderFlag;
    viewTag = pose.renderTag;
    // Copies nine floats in one go, from blurIntensity to fisheyePower; a field put between them
    // or reordered would shift the entity's effects.
    std::memcpy(effects, &pose.blurIntensity, sizeof effects);
}

bool CameraPose::Sees(const KoMathVPU::Vector4& point) const
{
    RenderCamera camera;
    camera.Initialize(fieldOfView, aspect, nearPlane, farPlane);
    // Neither viewScale nor the vertical fit is applied here, so this view can differ from the one
    // ApplyPose sets.
    camera.SetFieldOfView(fieldOfView * 0.017453292f);
    camera.SetAspect(aspect);
    camera.SetWorldMatrix(alternateOn != 0 ? alternateMatrix : matrix);
    camera.SetClipVector(clipVector);
    camera.clipPlaneEnabled = alternateOn;
    camera.nearPlane = nearPlane;
    camera.farPlane = farPlane;
    camera.SetPerspective();
    KoMathVPU::Vector4 planes[Frustum::kVectors];
    camera.GetFrustumPlanes(planes);
    return Frustum::TestSphere(planes, KoMathVPU::Vector4{point.x, point.y, point.z, 1.0f});
}
