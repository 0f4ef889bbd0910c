// The transition view: one pose moved to another over time or by an outside weight.
#include <cmath>

#include "camera/behaviours/camera_behaviours.h"
#include "camera/effects/camera_math.h"
#include "core/math/hermite_spline.h"
#include "core/math/rotation_utilities.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// How far the live end moves toward its source: the matrix interpolation's Matrix44 form.
Matrix44 TransitionToward(const Matrix44& from, const Matrix44& to, float t)
{
    Matrix44 out;
    Vector4 remaining;
    ko::math::vpu::InterpolateOrientation(out, from, to, Vector4{t, t, t, t}, remaining);
    return out;
}

// The tangent scale of the curved path: one four-lane constant, made once.
const Vector4& TransitionHalf()
{
    static const Vector4 half{0.5f, 0.5f, 0.5f, 0.5f};
    return half;
}
} // namespace

void TransitionCameraBehaviour::Initialise(CameraContext* ctx)
{
    mode = kLinear;
    CameraBehaviour::Initialise(ctx);
    ResetTransition();
    weights = 0.0f;
}

void TransitionCameraBehaviour::Update()
{
    pose.Reset();
    disabled = 0;
    if (running == 0)
    {
        pose.flags &= ~CameraPose::kValid;
        return;
    }
    // Weights: the progress while it is time-driven, else the outside weight.
    if (external == 0)
    {
        float dt = 0.0f;
        const CameraVehicleLinks* links = context != nullptr ? &context->vehicles : nullptr;
        if (links != nullptr && links->simulationStep != nullptr && links->simulationStep(&dt))
            progress = std::fmin(progress + rate * dt, 1.0f);
        weights = progress;
    }
    else
    {
        weights = externalProgress;
    }
    // A live start follows its source fully at weight 0 and freezes at 1; a live end the other way.
    if (source != nullptr)
    {
        const Matrix44 kept = startPose.matrix;
        startPose.Copy(source->pose);
        startPose.matrix = TransitionToward(kept, source->pose.matrix, 1.0f - weights);
    }
    if (target != nullptr)
    {
        const Matrix44 kept = endPose.matrix;
        endPose.Copy(target->pose);
        endPose.matrix = TransitionToward(kept, target->pose.matrix, weights);
    }
    float w = weights;
    if (mode == kEasedLinear || mode == kEasedCurved)
    {
        Vector4 eased;
        CameraMath::CosineEase(eased, Vector4{}, Vector4{1.0f, 1.0f, 1.0f, 1.0f}, Vector4{w, w, w, w});
        w = eased.x;
    }

    Matrix44 rows = {};
    float fov = 0.0f;
    Vector4 position{0.0f, 0.0f, 0.0f, 1.0f};
    const Matrix44& a = startPose.matrix;
    const Matrix44& b = endPose.matrix;
    if (mode == kCut)
    {
        rows = b;
        fov = endPose.fieldOfView;
        position = b.rows[3];
    }
    else if (mode <= kEasedCurved)
    {
        ko::math::vpu::Matrix33 from, to, slerped;
        ko::math::vpu::Matrix33FromRows(from, a.rows[0], a.rows[1], a.rows[2]);
        ko::math::vpu::Matrix33FromRows(to, b.rows[0], b.rows[1], b.rows[2]);
        KoMathVPU::Vector3 axis{extra.x, extra.y, extra.z, 0.0f};
        ko::math::vpu::Matrix33Slerp(slerped, from, to, Vector4{w, w, w, w}, axis, extraByte);
        extra = {axis.x, axis.y, axis.z, 0.0f};
        rows.rows[0] = slerped.rows[0];
        rows.rows[1] = slerped.rows[1];
        rows.rows[2] = slerped.rows[2];
        fov = startPose.fieldOfView + (endPose.fieldOfView - startPose.fieldOfView) * w;
        const Vector4& p0 = a.rows[3];
        const Vector4& p1 = b.rows[3];
        if (mode == kLinear || mode == kEasedLinear)
            position = {p0.x + (p1.x - p0.x) * w, p0.y + (p1.y - p0.y) * w, p0.z + (p1.z - p0.z) * w, p0.w};
        else
        {
            const float dx = p0.x - p1.x, dy = p0.y - p1.y, dz = p0.z - p1.z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            const Vector4& h = TransitionHalf();
            const Vector4 t0{a.rows[2].x * d * h.x, a.rows[2].y * d * h.y, a.rows[2].z * d * h.z, 0.0f};
            const Vector4 t1{b.rows[2].x * d * h.x, b.rows[2].y * d * h.y, b.rows[2].z * d * h.z, 0.0f};
            CubicCurve curve;
            Spline::BuildHermiteSegment(curve, p0, p1, t0, t1);
            curve.Evaluate(position, Vector4{w, w, w, w});
            position.w = p0.w;
        }
    }
    else
    {
        // A mode outside the five: identity rows at the origin and no lens.
        rows.rows[0].x = rows.rows[1].y = rows.rows[2].z = 1.0f;
    }

    // The other members: the side the outside weight moves toward, else the end's.
    if (external != 0)
    {
        if (externalProgress > previousExternalProgress)
            pose.Copy(startPose);
        else if (externalProgress < previousExternalProgress)
            pose.Copy(endPose);
    }
    else
    {
        pose.Copy(endPose);
    }
    pose.matrix.rows[0] = rows.rows[0];
    pose.matrix.rows[1] = rows.rows[1];
    pose.matrix.rows[2] = rows.rows[2];
    pose.matrix.rows[3] = position;
    pose.fieldOfView = fov;
    pose.alternateOn = 0;
    pose.flags |= CameraPose::kValid;
}
